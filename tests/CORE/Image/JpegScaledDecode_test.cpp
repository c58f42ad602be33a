// JPEG pictures decoded at a size hint by the decoder's own scales: which scale a hint picks, and what the
// decoded bitmap holds (32 bits, FreeImage's row order, the picture's colours); and the decode that reduces
// as it goes, against the scaled decode reduced afterwards.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <vector>

#include "BitmapTestTools.h"
#include "Image/FIBitmapPtr.h"
#include "Image/JpegScaledDecode.h"
#include "Image/ThumbnailMaker.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using namespace bitmap_test;

namespace
{
// Noise in every pixel over slow gradients: a row or a stripe out of place changes what the reduction
// averages, where a smooth picture would hide it.
QImage noisyImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    quint32 nState = 12345;
    for (int y = 0; y < size.height(); ++y)
    {
        QRgb* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
        {
            nState = nState * 1664525u + 1013904223u;
            const int nNoise = int(nState >> 26); // 0 .. 63
            pLine[x] =
                qRgb(40 + x * 150 / size.width() + nNoise, 40 + y * 150 / size.height() + nNoise / 2, 200 - nNoise);
        }
    }
    return image;
}

// The other way to the same pixels: the scaled decode, then the area reduction of the whole picture, then
// the rows turned top first.
TFIBitmapPtr reducedAfterwards(const QByteArray& baJpeg, int nLonger)
{
    TFIBitmapPtr pScaled(g_decodeJpegScaled(baJpeg, nLonger).pBitmap);
    if (!pScaled)
        return nullptr;
    const bool bLonger = int(qMax(FreeImage_GetWidth(pScaled.get()), FreeImage_GetHeight(pScaled.get()))) > nLonger;
    TFIBitmapPtr pReduced(bLonger ? g_makeThumbnail(pScaled.get(), nLonger) : FreeImage_Clone(pScaled.get()));
    if (pReduced)
        FreeImage_FlipVertical(pReduced.get());
    return pReduced;
}

// The largest difference of any byte in the first nRows rows of two 32-bit bitmaps of one size.
int largestDifference(FIBITMAP* pA, FIBITMAP* pB, int nRows)
{
    const unsigned nLine = FreeImage_GetLine(pA);
    int nLargest = 0;
    for (int y = 0; y < nRows; ++y)
    {
        const BYTE* pLineA = FreeImage_GetScanLine(pA, y);
        const BYTE* pLineB = FreeImage_GetScanLine(pB, y);
        for (unsigned i = 0; i < nLine; ++i)
            nLargest = qMax(nLargest, qAbs(int(pLineA[i]) - int(pLineB[i])));
    }
    return nLargest;
}

QSize sizeOf(FIBITMAP* pBitmap)
{
    return QSize(int(FreeImage_GetWidth(pBitmap)), int(FreeImage_GetHeight(pBitmap)));
}
} // namespace

TEST(JpegScaledSize, TheSmallestScaleThatStaysAtOrAboveTheHint)
{
    const struct
    {
        QSize picture;
        int nLonger;
        QSize scaled;
    } cases[] = {
        {{6000, 4000}, 1920, {2250, 1500}}, // 3/8
        {{6000, 4000}, 2250, {2250, 1500}}, // exactly at the hint
        {{6000, 4000}, 2251, {3000, 2000}}, // 4/8
        {{4000, 3000}, 400, {500, 375}},    // 1/8, the smallest there is
        {{4000, 3000}, 100, {500, 375}},    {{4000, 3000}, 1920, {2000, 1500}},
        {{3000, 4000}, 1920, {1500, 2000}}, // the longer side counts, whichever it is
        {{1001, 333}, 126, {126, 42}},      // sides rounded up: 1001 / 8 = 125.1
        {{640, 480}, 1000, {640, 480}},     // never enlarged
        {{640, 480}, 0, {640, 480}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.picture.width()) + " at " + std::to_string(c.nLonger));
        EXPECT_EQ(g_jpegScaledSize(c.picture, c.nLonger), c.scaled);
    }
}

TEST(JpegScaledDecode, ThirtyTwoBitsBottomRowFirstInThePicturesColours)
{
    QTemporaryDir dir(processRoot() + QStringLiteral("/scaled-XXXXXX"));
    const QString strColour = dir.filePath(QStringLiteral("colour.jpg"));
    ASSERT_TRUE(writePicture(quadrantImage(QSize(800, 600), g_red, g_green, g_blue, g_white), strColour, FIF_JPEG, 95));
    // A grey picture decodes to the same layout.
    const QString strGrey = dir.filePath(QStringLiteral("grey.jpg"));
    {
        TFIBitmapPtr pColour(
            freeImageFromQImage(quadrantImage(QSize(800, 600), Qt::black, Qt::white, Qt::white, Qt::black)));
        TFIBitmapPtr pGrey(FreeImage_ConvertToGreyscale(pColour.get()));
        ASSERT_TRUE(pGrey);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, pGrey.get(), QFile::encodeName(strGrey).constData(), 95));
    }
    const struct
    {
        QString strPath;
        int nLonger;
        QSize size;
        QColor topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {strColour, 200, {200, 150}, g_red, g_green, g_blue, g_white},
        {strColour, 300, {300, 225}, g_red, g_green, g_blue, g_white},
        {strColour, 301, {400, 300}, g_red, g_green, g_blue, g_white},
        {strGrey, 100, {100, 75}, Qt::black, Qt::white, Qt::white, Qt::black},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strPath.toStdString() + " " + std::to_string(c.nLonger));
        QFile file(c.strPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const SJpegDecodeResult result = g_decodeJpegScaled(file.readAll(), c.nLonger);
        TFIBitmapPtr pBitmap(result.pBitmap);
        ASSERT_TRUE(pBitmap);
        EXPECT_FALSE(result.bTruncated);
        EXPECT_EQ(FreeImage_GetBPP(pBitmap.get()), 32u);
        EXPECT_EQ(FreeImage_GetImageType(pBitmap.get()), FIT_BITMAP);
        const QSize size(int(FreeImage_GetWidth(pBitmap.get())), int(FreeImage_GetHeight(pBitmap.get())));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(int(FreeImage_GetPitch(pBitmap.get())), 4 * size.width());
        // FreeImage's scan line 0 is the bottom row.
        const auto pixel = [&](int x, int yFromTop)
        {
            const BYTE* pLine = FreeImage_GetScanLine(pBitmap.get(), size.height() - 1 - yFromTop);
            return QColor(pLine[4 * x + FI_RGBA_RED], pLine[4 * x + FI_RGBA_GREEN], pLine[4 * x + FI_RGBA_BLUE],
                          pLine[4 * x + FI_RGBA_ALPHA]);
        };
        EXPECT_TRUE(nearColour(pixel(2, 2), c.topLeft)) << pixel(2, 2).name().toStdString();
        EXPECT_TRUE(nearColour(pixel(size.width() - 3, 2), c.topRight));
        EXPECT_TRUE(nearColour(pixel(2, size.height() - 3), c.bottomLeft));
        EXPECT_TRUE(nearColour(pixel(size.width() - 3, size.height() - 3), c.bottomRight));
        EXPECT_EQ(pixel(2, 2).alpha(), 255);
    }

    // Not a JPEG the decoder can read: no bitmap, so that the caller decodes it some other way.
    EXPECT_EQ(g_decodeJpegScaled(QByteArray("\xff\xd8\xff\xdb") + QByteArray(2000, '\x13'), 100).pBitmap, nullptr);
    EXPECT_EQ(g_decodeJpegScaled(QByteArray(), 100).pBitmap, nullptr);
}

TEST(JpegReducedDecode, GivesTheScaledDecodeReducedAfterwardsTopRowFirst)
{
    QTemporaryDir dir(processRoot() + QStringLiteral("/reduced-XXXXXX"));
    const struct
    {
        QSize picture;
        int nLonger;
        QSize reduced;
        bool bReduced;
    } cases[] = {
        {{2400, 1600}, 960, {960, 640}, true},    // rows meet every 5 of 4: stripes on a second thread
        {{1600, 2400}, 960, {640, 960}, true},    // the same upright
        {{2400, 1600}, 1000, {1000, 667}, true},  // rows that never meet: the whole picture at once
        {{2400, 1600}, 1200, {1200, 800}, false}, // the decoder's half scale is the size asked
        {{1001, 333}, 100, {100, 33}, true},      // odd sides, rounded up by the decoder
        {{1001, 333}, 126, {126, 42}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.picture.width()) + " x " + std::to_string(c.picture.height()) + " at " +
                     std::to_string(c.nLonger));
        const QString strPath = dir.filePath(QStringLiteral("noise.jpg"));
        ASSERT_TRUE(writePicture(noisyImage(c.picture), strPath, FIF_JPEG, 90));
        const QByteArray baJpeg = fileBytes(strPath);
        const SJpegDecodeResult result = g_decodeJpegReduced(baJpeg, c.nLonger);
        TFIBitmapPtr pBitmap(result.pBitmap);
        ASSERT_TRUE(pBitmap);
        EXPECT_FALSE(result.bTruncated);
        EXPECT_EQ(result.bReduced, c.bReduced);
        EXPECT_EQ(FreeImage_GetBPP(pBitmap.get()), 32u);
        EXPECT_EQ(FreeImage_GetImageType(pBitmap.get()), FIT_BITMAP);
        ASSERT_EQ(sizeOf(pBitmap.get()), c.reduced);
        EXPECT_EQ(int(FreeImage_GetPitch(pBitmap.get())), 4 * c.reduced.width());
        TFIBitmapPtr pExpected(reducedAfterwards(baJpeg, c.nLonger));
        ASSERT_TRUE(pExpected);
        ASSERT_EQ(sizeOf(pExpected.get()), c.reduced);
        // Rounding may differ by one where a stripe starts; nothing more.
        EXPECT_LE(largestDifference(pBitmap.get(), pExpected.get(), c.reduced.height()), 1);
    }
}

TEST(JpegReducedDecode, TruncatedGreyAndCmykPictures)
{
    QTemporaryDir dir(processRoot() + QStringLiteral("/reduced-XXXXXX"));
    const QString strWhole = dir.filePath(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(writePicture(noisyImage(QSize(2400, 1600)), strWhole, FIF_JPEG, 90));
    const QByteArray baWhole = fileBytes(strWhole);

    // Truncated: shown as far as it decodes, the top rows as the whole file gives them.
    {
        const SJpegDecodeResult result = g_decodeJpegReduced(baWhole.left(baWhole.size() / 3), 960);
        TFIBitmapPtr pBitmap(result.pBitmap);
        ASSERT_TRUE(pBitmap);
        EXPECT_TRUE(result.bTruncated) << result.strMessage.toStdString();
        ASSERT_EQ(sizeOf(pBitmap.get()), QSize(960, 640));
        TFIBitmapPtr pWhole(g_decodeJpegReduced(baWhole, 960).pBitmap);
        ASSERT_TRUE(pWhole);
        EXPECT_LE(largestDifference(pBitmap.get(), pWhole.get(), 100), 1);
    }

    // Grey: 32 bits all the same.
    {
        const QString strGrey = dir.filePath(QStringLiteral("grey.jpg"));
        TFIBitmapPtr pColour(freeImageFromQImage(noisyImage(QSize(1200, 800))));
        TFIBitmapPtr pGrey(FreeImage_ConvertToGreyscale(pColour.get()));
        ASSERT_TRUE(pGrey);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, pGrey.get(), QFile::encodeName(strGrey).constData(), 90));
        const QByteArray baGrey = fileBytes(strGrey);
        TFIBitmapPtr pBitmap(g_decodeJpegReduced(baGrey, 480).pBitmap);
        ASSERT_TRUE(pBitmap);
        ASSERT_EQ(sizeOf(pBitmap.get()), QSize(480, 320));
        TFIBitmapPtr pExpected(reducedAfterwards(baGrey, 480));
        ASSERT_TRUE(pExpected);
        EXPECT_LE(largestDifference(pBitmap.get(), pExpected.get(), 320), 1);
    }

    // CMYK is left to FreeImage, as are bytes that are no JPEG and hints below one pixel.
    {
        std::vector<unsigned char> vecCmyk(size_t(64) * 48 * 4, 0x40);
        tjhandle hEncoder = tjInitCompress();
        unsigned char* pJpeg = nullptr;
        unsigned long nJpeg = 0;
        ASSERT_EQ(tjCompress2(hEncoder, vecCmyk.data(), 64, 0, 48, TJPF_CMYK, &pJpeg, &nJpeg, TJSAMP_444, 90, 0), 0);
        const QByteArray baCmyk(reinterpret_cast<const char*>(pJpeg), int(nJpeg));
        tjFree(pJpeg);
        tjDestroy(hEncoder);
        EXPECT_EQ(g_decodeJpegReduced(baCmyk, 20).pBitmap, nullptr);
    }
    EXPECT_EQ(g_decodeJpegReduced(QByteArray("\xff\xd8\xff\xdb") + QByteArray(2000, '\x13'), 100).pBitmap, nullptr);
    EXPECT_EQ(g_decodeJpegReduced(QByteArray(), 100).pBitmap, nullptr);
    EXPECT_EQ(g_decodeJpegReduced(baWhole, 0).pBitmap, nullptr);
}
