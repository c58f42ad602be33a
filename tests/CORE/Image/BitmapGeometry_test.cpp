/*
 * Tests how CFIBitmap turns, resamples and reallocates its pixels, what happens to the metadata on
 * the way, and how g_makeThumbnail shrinks a raw FreeImage bitmap. Pictures are four coloured
 * quadrants, so the colours at the corners, given as top left, top right, bottom left, bottom
 * right, reveal a turn, a flip or a misplaced row. Tests that need metadata start from a JPEG file
 * that the fixture writes, tags and loads; the others build their bitmap from a QImage in memory.
 * Calls with unusable sizes or sources are checked through the assertion text they log.
 */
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
    // The flip brings the top row to the front of the memory. The new object passes to the caller,
    // and the tests here put it into a TIfaceContainer at once.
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
        // Orientation 1 means upright: the file gains Exif data while the loaded bitmap stays 60 x
        // 40 with its corners in place.
        ASSERT_TRUE(setExifOrientation(strFile, 1));
        ASSERT_TRUE(addIptcKeyword(strFile, "лес"));
        ASSERT_EQ(m_hSource->loadImage(strFile, QSize()), QLM::REZ_OK);
    }
    QTemporaryDir m_dir;
    // Created anew for each test with the fixture, so a test may change the source, as the
    // changeSize test does.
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

    // The turns build on one another: -90 undoes the first one, and 180 then starts from the
    // original picture and swaps the opposite corners.
    hBitmap->rotate(-90);
    expectCorners(*hBitmap.getIface(), g_red, g_green, g_blue, g_white);
    hBitmap->rotate(180);
    expectCorners(*hBitmap.getIface(), g_white, g_blue, g_green, g_red);
}

TEST_F(BitmapGeometry, RotateFromTakesTheSourceMetadataAndTheTurnedSize)
{
    CFIBitmap target;
    // 270 clockwise is a quarter turn to the left, so the top right green arrives at the top left
    // and the top left red at the bottom left.
    target.rotateFrom(*m_hSource.getIface(), 270);
    EXPECT_EQ(target.size(), QSize(40, 60));
    // A turn swaps the sides of the file pixel size as well, from 60 x 40 to 40 x 60; resizing
    // leaves it alone.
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
    // The file pixel size still describes the picture in the file, not the 30 x 20 pixels now
    // held.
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
    // Column 59 of 120 has its centre at source position 59.5 / 2 - 0.5 = 29.25, a quarter of the
    // way from the last red column 29 to the first green column 30, so both colours must show.
    EXPECT_GT(border.green(), 20);
    EXPECT_GT(border.red(), 20);
}

TEST(BitmapResample, BilinearAtPixelCentresAndEveryPixelWritten)
{
    // A ramp of 16 per column, enlarged four times: bilinear filtering with pixel centres aligned gives
    // 4 x - 6 between the outer half columns (a nearest-pixel filter would give steps, a shifted grid
    // another offset); the edges hold the outer values.
    QImage ramp(16, 12, QImage::Format_ARGB32);
    // Green falls as red rises and blue stays at 100, so a blend of any two columns keeps red +
    // green at 255. The count of unwritten pixels below relies on this.
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgba(16 * x, 255 - 16 * x, 100, 255));
    TIfaceContainer<CFIBitmap> hRamp(topDownBitmap(ramp), false);
    TIfaceContainer<CFIBitmap> hWide(hRamp->resize(QSize(64, 48)), false);
    ASSERT_EQ(hWide->size(), QSize(64, 48));
    // The two outer columns on either side are left out because their centres lie beyond the
    // outermost source centres: column 61 gives 4 x 61 - 6 = 238, but 62 would give 242, more than
    // the 240 the ramp reaches.
    for (int x = 2; x < 62; ++x)
    {
        SCOPED_TRACE(x);
        const QColor colour = at(*hWide.getIface(), x, 20);
        EXPECT_NEAR(colour.red(), 4 * x - 6, 1);
        EXPECT_NEAR(colour.green(), 255 - (4 * x - 6), 1);
    }
    EXPECT_EQ(at(*hWide.getIface(), 0, 0).red(), 0);
    EXPECT_EQ(at(*hWide.getIface(), 63, 47).red(), 240);

    // The result's pixels are not cleared before the resampling: every one of them must be drawn.
    TIfaceContainer<CFIBitmap> hLarge(hRamp->resize(QSize(1000, 700)), false);
    ASSERT_EQ(hLarge->size(), QSize(1000, 700));
    int nUnwritten = 0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
        {
            const QColor colour = at(*hLarge.getIface(), x, y);
            // A pixel counts as unwritten when it breaks what the ramp guarantees: opaque, blue
            // 100, red + green 255 with 2 allowed for rounding. Counting first gives one failure
            // instead of up to 700000.
            nUnwritten +=
                colour.alpha() != 255 || colour.blue() != 100 || std::abs(colour.red() + colour.green() - 255) > 2;
        }
    EXPECT_EQ(nUnwritten, 0);
}

TEST(BitmapResample, TransparentPixelsLendNoColourToTheirNeighbours)
{
    // Left half fully transparent with a red that nobody sees, right half opaque blue: across the border the
    // alpha rises while the colour stays blue; straight interpolation would tint it with the hidden red.
    QImage picture(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.setPixel(x, y, x < 4 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 255, 255));
    TIfaceContainer<CFIBitmap> hSource(topDownBitmap(picture), false);
    CFIBitmap target;
    target.resizeFrom(*hSource.getIface(), QSize(32, 16));
    ASSERT_EQ(target.size(), QSize(32, 16));
    int nBlended = 0;
    for (int x = 0; x < 32; ++x)
    {
        SCOPED_TRACE(x);
        const QColor colour = at(target, x, 8);
        // The scale is 4, so column 13 lies at source position 13.5 / 4 - 0.5 = 2.875, still
        // between transparent columns, and column 18 at 4.125, between opaque ones. Columns 14 to
        // 17 fall between source columns 3 and 4 and are the blended ones.
        if (x < 14)
        {
            EXPECT_EQ(colour.alpha(), 0);
        }
        if (x > 17)
        {
            EXPECT_EQ(colour, QColor(0, 0, 255));
        }
        // Colour is compared only where something is visible; what a fully transparent pixel holds
        // is left open.
        if (colour.alpha() > 0)
        {
            EXPECT_LE(colour.red(), 1);
            EXPECT_GE(colour.blue(), 254);
        }
        nBlended += colour.alpha() > 0 && colour.alpha() < 255;
    }
    EXPECT_GE(nBlended, 2) << "the border is filtered, not cut";
}

TEST(BitmapResample, AResultOwnsItsPixelsThroughCopiesReplacementAndSaving)
{
    const QImage picture = quadrantImage(QSize(40, 30), g_red, g_green, g_blue, g_white);
    TIfaceContainer<CFIBitmap> hSource(topDownBitmap(picture), false);
    TIfaceContainer<CFIBitmap> hCopy;
    {
        TIfaceContainer<CFIBitmap> hResult(hSource->resize(QSize(80, 60)), false);
        // Taken before the replacements and kept outside the block, so the copy is examined after
        // hResult and its later pixels are gone.
        hCopy = TIfaceContainer<CFIBitmap>(hResult->clone(), false);
        // Replaced twice: each earlier result goes with its pixels.
        hResult->resizeFrom(*hSource.getIface(), QSize(20, 15));
        hResult->resizeFrom(*hSource.getIface(), QSize(30, 20));
        EXPECT_EQ(hResult->size(), QSize(30, 20));
        hResult->setBitmap(FreeImage_Allocate(5, 5, 32));
        EXPECT_EQ(hResult->size(), QSize(5, 5));
    }
    // The copy has pixels of its own that outlive the result.
    ASSERT_EQ(hCopy->size(), QSize(80, 60));
    expectCorners(*hCopy.getIface(), g_red, g_green, g_blue, g_white, 0);

    QTemporaryDir dir;
    TIfaceContainer<CFIBitmap> hResult(hSource->resize(QSize(80, 60)), false);
    ASSERT_EQ(hResult->saveImage(dir.filePath("r.png"), FIF_PNG), QLM::REZ_OK);
    CFIBitmap loaded;
    ASSERT_EQ(loaded.loadImage(dir.filePath("r.png")), QLM::REZ_OK);
    ASSERT_EQ(loaded.size(), QSize(80, 60));
    // PNG is lossless, so the bytes must agree exactly. The size check above has to come first,
    // because the comparison reads 320 x 60 bytes from both bitmaps.
    EXPECT_EQ(std::memcmp(loaded.bits(), hResult->bits(), size_t(hResult->pitch()) * 60), 0);
}

TEST_F(BitmapGeometry, ResizeFromNothingLeavesTheBitmapAsItWas)
{
    CFIBitmap target(QSize(3, 2));
    target.setFormat(FIF_PNG);
    CFIBitmap empty;
    CMessageCapture capture;
    CLoggingOn on;
    // The target must keep its format too: metadata copied from the empty source would turn
    // FIF_PNG into FIF_UNKNOWN.
    target.resizeFrom(empty, QSize(10, 10));
    EXPECT_EQ(target.size(), QSize(3, 2));
    EXPECT_EQ(target.format(), FIF_PNG);
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}

TEST_F(BitmapGeometry, SameSizeGivesACloneAndNullSizeOnePixel)
{
    TIfaceContainer<CFIBitmap> hSame(m_hSource->resize(QSize(60, 40)), false);
    // Even with nothing to resample the caller gets a separate object with pixels of its own, so
    // changing or releasing one does not touch the other.
    EXPECT_NE(hSame.getIface(), m_hSource.getIface());
    EXPECT_NE(hSame->bits(), m_hSource->bits());
    // Equal bytes show that the picture was copied and not filtered.
    EXPECT_EQ(std::memcmp(hSame->bits(), m_hSource->bits(), size_t(m_hSource->pitch() * 40)), 0);
    ASSERT_NE(hSame->iptcData(), nullptr);

    CMessageCapture capture;
    CLoggingOn on;
    TIfaceContainer<CFIBitmap> hTiny(m_hSource->resize(QSize(0, 0)), false);
    // A null size is reported but still yields a usable bitmap: both sides are raised to 1, and
    // the caller gets no null pointer.
    EXPECT_EQ(hTiny->size(), QSize(1, 1));
    CFIBitmap target;
    target.resizeFrom(*m_hSource.getIface(), QSize(0, 0));
    EXPECT_EQ(target.size(), QSize(1, 1));
    EXPECT_EQ(target.format(), FIF_JPEG);
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}

TEST_F(BitmapGeometry, ChangeSizeKeepsTheMetadata)
{
    // Fetched before the change so that a QImage exists whose key can go stale; without it the
    // comparison below would prove nothing.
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
    // Only the side that was 0 is raised to 1; the 5 stays.
    EXPECT_EQ(m_hSource->size(), QSize(1, 5));
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}

TEST_F(BitmapGeometry, CopyMetadataReplacesOrClearsTheCopies)
{
    CFIBitmap target(QSize(3, 3));
    target.copyMetadata(*m_hSource.getIface(), false);
    EXPECT_NE(target.exifData(), nullptr);
    // Different pointers: the target has its own Exif data and does not depend on the source's.
    EXPECT_NE(target.exifData(), m_hSource->exifData());
    EXPECT_EQ(target.format(), FIF_JPEG);
    // The source's file pixel size is 60 x 40, yet after a call with false the target still has
    // the -1 x -1 it started with.
    EXPECT_EQ(target.filePixelSize(), QSize(-1, -1));
    const int nWithMetadata = target.memorySize();
    EXPECT_GT(nWithMetadata, 0);

    CFIBitmap bare;
    // A source without metadata clears what the target had instead of leaving it behind.
    target.copyMetadata(bare, true);
    EXPECT_EQ(target.exifData(), nullptr);
    EXPECT_EQ(target.iptcData(), nullptr);
    EXPECT_EQ(target.format(), FIF_UNKNOWN);
}

TEST(ThumbnailMaker, SidesFollowTheLongerOne)
{
    // The longer side becomes n and the other follows in proportion, rounded: 300 x 200 / 401 =
    // 149.6 gives 150. It does not drop below 1, as 1000 x 1 at 10 shows, and a source whose
    // longer side is n or less keeps its size.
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
        // A new bitmap is returned even when the size stays the same; otherwise the two unloads
        // below would free one bitmap twice.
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
    // A null source or a side of 0 or less gives null, and the source still belongs to the caller,
    // who unloads it.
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
    // No flip is needed here, since the rows of the stripes are identical and their order does not
    // matter.
    FIBITMAP* pSource = freeImageFromQImage(stripes);
    FIBITMAP* pThumb = g_makeThumbnail(pSource, 10);
    ASSERT_NE(pThumb, nullptr);
    const QColor grey = pixelOf(FreeImage_GetBits(pThumb), int(FreeImage_GetPitch(pThumb)), 5, 5);
    // From 40 to 10 columns each result pixel covers four source columns, two black and two white:
    // 2 x 255 / 4 = 127.5.
    EXPECT_NEAR(grey.red(), 128, 2);
    EXPECT_EQ(grey.alpha(), 255);
    FreeImage_Unload(pThumb);
    FreeImage_Unload(pSource);
}
