/*
 * Tests CFIBitmap in memory, with no picture file involved: the answers of an empty bitmap, the
 * layout of allocated and wrapped FreeImage bitmaps, and the sharing of pixels with QImage and
 * cv::Mat. Sharing is proved by comparing data pointers and row strides, and a reused QImage by
 * its cache key. g_toCvRect, which clips a rectangle to an image, is tested without a bitmap.
 */
#include <QImage>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "Image/CFIBitmap.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

TEST(BitmapCore, EmptyBitmapAnswersNeutralValues)
{
    TIfaceContainer<CFIBitmap> hBitmap(new CFIBitmap, false);
    EXPECT_TRUE(hBitmap->isEmpty());
    EXPECT_EQ(hBitmap->width(), 0);
    EXPECT_EQ(hBitmap->height(), 0);
    EXPECT_TRUE(hBitmap->size().isEmpty());
    EXPECT_EQ(hBitmap->bpp(), 0);
    EXPECT_EQ(hBitmap->pitch(), 0);
    EXPECT_EQ(hBitmap->bits(), nullptr);
    EXPECT_EQ(hBitmap->format(), FIF_UNKNOWN);
    EXPECT_EQ(hBitmap->memorySize(), 0);
    EXPECT_TRUE(hBitmap->toQImage(false).isNull());
    EXPECT_TRUE(hBitmap->toMat().empty());
}

TEST(BitmapCore, SizeConstructorAllocates32BitsWithPitchOfFourTimesWidth)
{
    CFIBitmap bitmap(QSize(13, 7));
    EXPECT_EQ(bitmap.size(), QSize(13, 7));
    EXPECT_EQ(bitmap.bpp(), 32);
    EXPECT_EQ(bitmap.pitch(), 4 * 13);
    EXPECT_EQ(FreeImage_GetImageType(bitmap.fiBitmap()), FIT_BITMAP);
    EXPECT_EQ(bitmap.memorySize(), int(FreeImage_GetDIBSize(bitmap.fiBitmap())) + 4);
}

TEST(BitmapCore, WrappingConstructorTakesTheBitmapUnchanged)
{
    FIBITMAP* pRaw = FreeImage_Allocate(5, 3, 24);
    CFIBitmap bitmap(pRaw);
    EXPECT_EQ(bitmap.fiBitmap(), pRaw);
    EXPECT_EQ(bitmap.bpp(), 24);
    EXPECT_EQ(bitmap.size(), QSize(5, 3));
    // FreeImage_GetLine counts the pixel bytes of a row, 5 x 3 = 15, without the padding FreeImage
    // adds to stored rows; at 32 bits the two lengths are equal.
    EXPECT_EQ(bitmap.pitch(), int(FreeImage_GetLine(pRaw)));
}

TEST(BitmapCore, MemorySizeCountsMetadataTags)
{
    CFIBitmap bitmap(QSize(4, 4));
    // Measured before the tag is set, so that the later difference is the tag's share alone.
    const int nBare = bitmap.memorySize();
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.fiBitmap(), "Comment", "twelve bytes");
    EXPECT_EQ(bitmap.memorySize(), nBare + g_metadataLength(bitmap.fiBitmap(), FIMD_COMMENTS));
    EXPECT_GT(g_metadataLength(bitmap.fiBitmap(), FIMD_COMMENTS), 0);
}

TEST(BitmapCore, CachedQImageIsSharedUntilThePixelsChange)
{
    CFIBitmap bitmap(QSize(8, 8));
    const QImage first = bitmap.toQImage(false);
    const QImage second = bitmap.toQImage(false);
    EXPECT_EQ(first.constBits(), second.constBits());
    EXPECT_EQ(first.constBits(), bitmap.bits());
    EXPECT_EQ(first.bytesPerLine(), bitmap.pitch());
    EXPECT_EQ(first.format(), QImage::Format_ARGB32);
    EXPECT_EQ(bitmap.toQImage(false).cacheKey(), first.cacheKey());
    // Passing true yields a QImage with a new key even though the pixels did not change.
    EXPECT_NE(bitmap.toQImage(true).cacheKey(), first.cacheKey());

    // After this replacement the test reads only the cache key of first, not its pixels.
    bitmap.setBitmap(FreeImage_Allocate(8, 8, 32));
    const QImage third = bitmap.toQImage(false);
    EXPECT_NE(third.cacheKey(), first.cacheKey());
    EXPECT_EQ(third.constBits(), bitmap.bits());
}

TEST(BitmapCore, MatHeaderSharesThePixels)
{
    CFIBitmap bitmap(QSize(9, 4));
    const cv::Mat mat = bitmap.toMat();
    EXPECT_EQ(mat.data, bitmap.bits());
    EXPECT_EQ(int(mat.step), bitmap.pitch());
    EXPECT_EQ(mat.rows, 4);
    EXPECT_EQ(mat.cols, 9);
    EXPECT_EQ(mat.channels(), 4);
}

TEST(BitmapCore, NullQImageGivesAnEmptyMatAndTheAssertion)
{
    tz::test::CMessageCapture capture;
    // g_bLogging is global, so its old value is put back straight after the two calls that should
    // report.
    const bool bOld = g_bLogging;
    g_bLogging = true;
    QImage null;
    EXPECT_TRUE(CFIBitmap::qImageToMat(&null).empty());
    EXPECT_TRUE(CFIBitmap::qImageToMat(nullptr).empty());
    g_bLogging = bOld;
    EXPECT_TRUE(capture.contains("ASSERT(pImage && !pImage->isNull()) == 0"));

    QImage image(6, 2, QImage::Format_ARGB32);
    const cv::Mat mat = CFIBitmap::qImageToMat(&image);
    EXPECT_EQ(mat.data, image.bits());
    EXPECT_EQ(int(mat.step), int(image.bytesPerLine()));
}

TEST(BitmapCore, CvRectIsClippedToTheImage)
{
    const cv::Size image(100, 50);
    EXPECT_EQ(g_toCvRect(QRect(10, 5, 20, 10), image), cv::Rect(10, 5, 20, 10));
    // 90 + 20 passes the width of 100 by 10 and 40 + 20 passes the height of 50 by 10, which
    // leaves 10 x 10.
    EXPECT_EQ(g_toCvRect(QRect(90, 40, 20, 20), image), cv::Rect(90, 40, 10, 10));
    EXPECT_EQ(g_toCvRect(QRect(-5, -5, 10, 10), image), cv::Rect(0, 0, 5, 5));
    EXPECT_TRUE(g_toCvRect(QRect(200, 0, 10, 10), image).empty());
}

TEST(BitmapCore, CopyKeepsFormatAndFilePixelSizeWithOwnPixels)
{
    CFIBitmap bitmap(QSize(3, 3));
    bitmap.setFormat(FIF_PNG);
    // Differs from the 3 x 3 pixels on purpose: a copy that derived the file size from its own
    // pixels would fail.
    bitmap.setFilePixelSize(QSize(30, 30));
    TIfaceContainer<CFIBitmap> hCopy(bitmap.clone(), false);
    EXPECT_EQ(hCopy->format(), FIF_PNG);
    EXPECT_EQ(hCopy->filePixelSize(), QSize(30, 30));
    EXPECT_EQ(hCopy->size(), QSize(3, 3));
    EXPECT_NE(hCopy->bits(), bitmap.bits());
}
