#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include "BitmapTestTools.h"
#include "Image/CFIBitmap.h"
#include "Image/ThumbnailMaker.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

using namespace tz::test;
using namespace bitmap_test;

namespace
{
// A top-down bitmap as loadImage makes it, from a QImage.
CFIBitmap* topDownBitmap(const QImage& image)
{
    CFIBitmap* pBitmap = new CFIBitmap(freeImageFromQImage(image));
    pBitmap->flipVertical();
    return pBitmap;
}

// A bitmap with metadata of a JPEG file: format, file pixel size, Exif and IPTC.
class BitmapGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString strFile = m_dir.filePath("m.jpg");
        ASSERT_TRUE(writePicture(quadrantImage(QSize(60, 40), g_red, g_green, g_blue, g_white), strFile, FIF_JPEG, 95));
        ASSERT_TRUE(setExifOrientation(strFile, 1));
        ASSERT_TRUE(addIptcKeyword(strFile, "лес"));
        ASSERT_EQ(m_hSource->loadImage(strFile, QSize()), QLM::REZ_OK);
    }
    QTemporaryDir m_dir;
    TIfaceContainer<CFIBitmap> m_hSource{new CFIBitmap, false};
};
} // namespace

TEST(BitmapRotate, NinetyTurnsTheShownPictureClockwise)
{
    TIfaceContainer<CFIBitmap> hBitmap(topDownBitmap(quadrantImage(QSize(40, 20), g_red, g_green, g_blue, g_white)),
                                       false);
    hBitmap->rotate(90);
    EXPECT_EQ(hBitmap->size(), QSize(20, 40));
    EXPECT_EQ(hBitmap->filePixelSize(), QSize(20, 40));
    EXPECT_EQ(hBitmap->pitch(), 4 * 20);
    // Clockwise: the bottom left comes to the top left.
    expectCorners(*hBitmap.getIface(), g_blue, g_red, g_white, g_green);

    hBitmap->rotate(-90);
    expectCorners(*hBitmap.getIface(), g_red, g_green, g_blue, g_white);
    hBitmap->rotate(180);
    expectCorners(*hBitmap.getIface(), g_white, g_blue, g_green, g_red);
}

TEST_F(BitmapGeometry, RotateFromTakesTheSourceMetadataAndTheTurnedSize)
{
    CFIBitmap target;
    target.rotateFrom(*m_hSource.getIface(), 270);
    EXPECT_EQ(target.size(), QSize(40, 60));
    EXPECT_EQ(target.filePixelSize(), QSize(40, 60));
    EXPECT_EQ(target.format(), FIF_JPEG);
    ASSERT_NE(target.iptcData(), nullptr);
    EXPECT_EQ(target.iptcData()->count(), 1u);
    expectCorners(target, g_green, g_white, g_red, g_blue);
    EXPECT_EQ(m_hSource->size(), QSize(60, 40));
}

TEST_F(BitmapGeometry, ResizeResamplesAndCopiesTheMetadata)
{
    TIfaceContainer<CFIBitmap> hSmall(m_hSource->resize(QSize(30, 20)), false);
    EXPECT_EQ(hSmall->size(), QSize(30, 20));
    EXPECT_EQ(hSmall->bpp(), 32);
    EXPECT_EQ(hSmall->pitch(), 4 * 30);
    EXPECT_EQ(hSmall->format(), FIF_JPEG);
    EXPECT_EQ(hSmall->filePixelSize(), QSize(60, 40));
    ASSERT_NE(hSmall->exifData(), nullptr);
    ASSERT_NE(hSmall->iptcData(), nullptr);
    expectCorners(*hSmall.getIface(), g_red, g_green, g_blue, g_white);

    CFIBitmap target;
    target.resizeFrom(*m_hSource.getIface(), QSize(120, 80));
    EXPECT_EQ(target.size(), QSize(120, 80));
    EXPECT_EQ(target.filePixelSize(), QSize(60, 40));
    EXPECT_EQ(target.format(), FIF_JPEG);
    ASSERT_NE(target.iptcData(), nullptr);
    expectCorners(target, g_red, g_green, g_blue, g_white);
    // Bilinear filtering blends across the border between two quadrants.
    const QColor border = at(target, 59, 10);
    EXPECT_GT(border.green(), 20);
    EXPECT_GT(border.red(), 20);
}

TEST_F(BitmapGeometry, SameSizeGivesACloneAndNullSizeOnePixel)
{
    TIfaceContainer<CFIBitmap> hSame(m_hSource->resize(QSize(60, 40)), false);
    EXPECT_NE(hSame.getIface(), m_hSource.getIface());
    EXPECT_NE(hSame->bits(), m_hSource->bits());
    EXPECT_EQ(std::memcmp(hSame->bits(), m_hSource->bits(), size_t(m_hSource->pitch() * 40)), 0);
    ASSERT_NE(hSame->iptcData(), nullptr);

    CMessageCapture capture;
    CLoggingOn on;
    TIfaceContainer<CFIBitmap> hTiny(m_hSource->resize(QSize(0, 0)), false);
    EXPECT_EQ(hTiny->size(), QSize(1, 1));
    CFIBitmap target;
    target.resizeFrom(*m_hSource.getIface(), QSize(0, 0));
    EXPECT_EQ(target.size(), QSize(1, 1));
    EXPECT_EQ(target.format(), FIF_JPEG);
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}

TEST_F(BitmapGeometry, ChangeSizeKeepsTheMetadata)
{
    const QImage cached = m_hSource->toQImage(false);
    m_hSource->changeSize(QSize(7, 9));
    EXPECT_EQ(m_hSource->size(), QSize(7, 9));
    EXPECT_EQ(m_hSource->bpp(), 32);
    EXPECT_EQ(m_hSource->pitch(), 28);
    EXPECT_NE(m_hSource->exifData(), nullptr);
    EXPECT_NE(m_hSource->iptcData(), nullptr);
    EXPECT_EQ(m_hSource->format(), FIF_JPEG);
    EXPECT_NE(m_hSource->toQImage(false).cacheKey(), cached.cacheKey());
    EXPECT_EQ(m_hSource->toQImage(false).size(), QSize(7, 9));

    CMessageCapture capture;
    CLoggingOn on;
    m_hSource->changeSize(QSize(0, 5));
    EXPECT_EQ(m_hSource->size(), QSize(1, 5));
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}

TEST_F(BitmapGeometry, CopyMetadataReplacesOrClearsTheCopies)
{
    CFIBitmap target(QSize(3, 3));
    target.copyMetadata(*m_hSource.getIface(), false);
    EXPECT_NE(target.exifData(), nullptr);
    EXPECT_NE(target.exifData(), m_hSource->exifData());
    EXPECT_EQ(target.format(), FIF_JPEG);
    EXPECT_EQ(target.filePixelSize(), QSize(-1, -1));
    const int nWithMetadata = target.memorySize();
    EXPECT_GT(nWithMetadata, 0);

    CFIBitmap bare;
    target.copyMetadata(bare, true);
    EXPECT_EQ(target.exifData(), nullptr);
    EXPECT_EQ(target.iptcData(), nullptr);
    EXPECT_EQ(target.format(), FIF_UNKNOWN);
}

TEST(ThumbnailMaker, SidesFollowTheLongerOne)
{
    const struct
    {
        QSize source;
        int bpp;
        int n;
        QSize expected;
    } cases[] = {
        {QSize(400, 300), 32, 100, QSize(100, 75)},  {QSize(300, 400), 32, 100, QSize(75, 100)},
        {QSize(333, 333), 32, 100, QSize(100, 100)}, {QSize(1000, 1), 32, 10, QSize(10, 1)},
        {QSize(50, 40), 32, 100, QSize(50, 40)},     {QSize(100, 40), 32, 100, QSize(100, 40)},
        {QSize(401, 300), 32, 200, QSize(200, 150)}, {QSize(400, 300), 24, 100, QSize(100, 75)},
        {QSize(400, 300), 8, 100, QSize(100, 75)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.source.width()) + "x" + std::to_string(c.source.height()) +
                     " n=" + std::to_string(c.n) + " bpp=" + std::to_string(c.bpp));
        FIBITMAP* pSource = FreeImage_Allocate(c.source.width(), c.source.height(), c.bpp);
        FIBITMAP* pThumb = g_makeThumbnail(pSource, c.n);
        ASSERT_NE(pThumb, nullptr);
        EXPECT_NE(pThumb, pSource);
        EXPECT_EQ(QSize(int(FreeImage_GetWidth(pThumb)), int(FreeImage_GetHeight(pThumb))), c.expected);
        if (c.bpp == 32)
        {
            EXPECT_EQ(FreeImage_GetBPP(pThumb), 32u);
        }
        FreeImage_Unload(pThumb);
        FreeImage_Unload(pSource);
    }
    FIBITMAP* pSource = FreeImage_Allocate(10, 10, 32);
    EXPECT_EQ(g_makeThumbnail(nullptr, 10), nullptr);
    EXPECT_EQ(g_makeThumbnail(pSource, 0), nullptr);
    EXPECT_EQ(g_makeThumbnail(pSource, -3), nullptr);
    FreeImage_Unload(pSource);
}

TEST(ThumbnailMaker, AreaResamplingAveragesPixels)
{
    // Alternating black and white columns average to grey; a point sampler would give black or white.
    QImage stripes(40, 40, QImage::Format_ARGB32);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y)
            stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
    FIBITMAP* pSource = freeImageFromQImage(stripes);
    FIBITMAP* pThumb = g_makeThumbnail(pSource, 10);
    ASSERT_NE(pThumb, nullptr);
    const QColor grey = pixelOf(FreeImage_GetBits(pThumb), int(FreeImage_GetPitch(pThumb)), 5, 5);
    EXPECT_NEAR(grey.red(), 128, 2);
    EXPECT_EQ(grey.alpha(), 255);
    FreeImage_Unload(pThumb);
    FreeImage_Unload(pSource);
}
