// The grain and the sepia filters: what the opening removes and keeps, its element, alpha and the source
// left unread, its refusals, tiles against one whole call; the sepia's mix, its brown, its progress and
// checks, its rectangle, tiles against one whole call.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Creative/CGranularityFilter.h"
#include "Creative/CSepiaFilter.h"
#include "Image/CFIBitmap.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

// Gives a bitmap in which every pixel holds the given value unchanged. QImage::fill on an unsigned
// value writes it as it is, so an alpha such as 7 is kept and can be checked later.
TIfaceContainer<CFIBitmap> filled(int nWidth, int nHeight, QRgb rgb)
{
    QImage image(nWidth, nHeight, QImage::Format_ARGB32);
    image.fill(rgb);
    return bitmapOf(image);
}

// Row y starts y pitches after bits(), and x counts 32-bit pixels. The bitmap must therefore be 32
// bits deep with x and y inside it, as nothing here checks that. The qint64 keeps the row offset
// out of int arithmetic.
QRgb pixelAt(CFIBitmap* pBitmap, int x, int y)
{
    return reinterpret_cast<const quint32*>(pBitmap->bits() + qint64(y) * pBitmap->pitch())[x];
}

void setPixel(CFIBitmap* pBitmap, int x, int y, QRgb rgb)
{
    reinterpret_cast<quint32*>(pBitmap->bits() + qint64(y) * pBitmap->pitch())[x] = rgb;
}

// Stands in for the event loop, which a plain TEST does not run. Queued calls go first because one
// of them may itself post a deferred delete, which the second line then carries out.
void pumpDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the factory's filter through the processor on a catalogued picture and answers the rewritten file's
// pixels.
class CreativeTilesTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        // Folder 650 is the one throughProcessor puts its pictures in, so it has to be in the
        // catalogue before any test body runs.
        catalog().addFolder(650, QStringLiteral("Плитки"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
    }
    void TearDown() override { tz::test::releaseFilterTestState(); }

    // The picture makes a full round trip: written as PNG, catalogued, filtered in place by the
    // processor, then read back from the same path. PNG is lossless, so the pixels can be compared
    // exactly with a direct filter call. The id also forms the file name, so two pictures in one
    // test need different ids.
    TIfaceContainer<CFIBitmap> throughProcessor(int nCmd, const QImage& image, quint64 nId)
    {
        const QString strName = QStringLiteral("t%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, 650);
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        ImageItemContainer item = provider().imageItem(nId);
        TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(nCmd)),
                                                     false);
        // The processor gets the filter and this frame as plain pointers, so both are declared
        // outside its block and outlive it.
        tz::test::CRecordingFrame frame;
        frame.m_bUndo = true;
        {
            TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, filter.getIface(), &frame), false);
            EXPECT_EQ(processor->applyFilterSync(), QLM::REZ_OK);
        }
        TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
        // Loaded only after the processor's block has ended, so what is compared is the file on
        // disk and not a bitmap still in memory.
        EXPECT_EQ(result->loadImage(strPath), QLM::REZ_OK);
        return result;
    }
};
} // namespace

// The filter works in place on the second argument, so cases that expect no change clone the
// bitmap first. Comparisons take the whole 32-bit value, which means the alpha of 7 has to survive
// as well.
TEST(GrainFilterTest, TheOpeningRemovesLightDetailsUpToFourPixelsAndKeepsDarkOnes)
{
    TIfaceContainer<CGranularityFilter> filter(new CGranularityFilter(QLM::CMD_IDS(1017), nullptr), false);
    EXPECT_EQ(filter->name(), QStringLiteral("фильтр"));
    ASSERT_EQ(filter->prepare(nullptr), 0);
    // The element is the five-pixel cross.
    const cv::Mat element = filter->element();
    ASSERT_EQ(element.size(), cv::Size(3, 3));
    const uchar cross[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
    // Index i walks the 3 x 3 matrix row by row: i = 5 is row 1, column 2. Only zero or non-zero
    // counts, not the value stored.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(element.at<uchar>(i / 3, i % 3) != 0, cross[i] == 1) << i;

    const QRect all(0, 0, 40, 40);
    // A flat colour stays, and the destination's alpha (7) too.
    TIfaceContainer<CFIBitmap> flat = filled(40, 40, qRgba(30, 140, 220, 7));
    TIfaceContainer<CFIBitmap> flatCopy(flat->clone(), false);
    ASSERT_EQ(filter->filter(nullptr, flat.getIface(), all), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(flat.getIface(), flatCopy.getIface()));

    const QRgb dark = qRgba(20, 20, 20, 7), light = qRgba(240, 240, 240, 7);
    // A single bright pixel vanishes.
    TIfaceContainer<CFIBitmap> dot = filled(40, 40, dark);
    setPixel(dot.getIface(), 20, 20, light);
    ASSERT_EQ(filter->filter(nullptr, dot.getIface(), all), QLM::REZ_OK);
    EXPECT_EQ(pixelAt(dot.getIface(), 20, 20), dark);
    // Bright vertical lines: 1 to 4 px wide vanish, 5 px stays.
    for (int nWidth = 1; nWidth <= 5; ++nWidth)
    {
        TIfaceContainer<CFIBitmap> line = filled(40, 40, dark);
        for (int y = 0; y < 40; ++y)
            for (int x = 18; x < 18 + nWidth; ++x)
                setPixel(line.getIface(), x, y, light);
        ASSERT_EQ(filter->filter(nullptr, line.getIface(), all), QLM::REZ_OK);
        // Samples the middle of the line: column 18 for width 1, 19 for 2 and 3, 20 for 4 and 5.
        // The limit fits a reach of two pixels from each side: 5 - 2 * 2 leaves one column to grow
        // back from, while 4 - 2 * 2 leaves none.
        EXPECT_EQ(pixelAt(line.getIface(), 18 + nWidth / 2, 20) == light, nWidth == 5) << nWidth;
    }
    // A dark dot keeps its size.
    TIfaceContainer<CFIBitmap> hole = filled(40, 40, light);
    // An opening takes the minimum first, which widens dark areas, and then the maximum, which
    // brings them back. The 3 x 3 dot, narrower than the lines that vanish above, must therefore
    // come out exactly as it was.
    for (int y = 18; y < 21; ++y)
        for (int x = 18; x < 21; ++x)
            setPixel(hole.getIface(), x, y, dark);
    TIfaceContainer<CFIBitmap> holeCopy(hole->clone(), false);
    ASSERT_EQ(filter->filter(nullptr, hole.getIface(), all), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(hole.getIface(), holeCopy.getIface()));
    // The source is never read.
    TIfaceContainer<CFIBitmap> a = filled(40, 40, dark);
    TIfaceContainer<CFIBitmap> b = filled(40, 40, dark);
    setPixel(b.getIface(), 5, 5, light);
    // A light source is passed for one bitmap and none for the other. Both must end up equally
    // dark, since the only difference between them, one bright dot, is removed by the opening.
    TIfaceContainer<CFIBitmap> other = filled(40, 40, light);
    filter->filter(other.getIface(), a.getIface(), all);
    filter->filter(nullptr, b.getIface(), all);
    EXPECT_TRUE(samePixels(a.getIface(), b.getIface()));
    // The reference is dropped before pumping, so that a deletion posted by the release is still
    // delivered inside this test.
    filter = nullptr;
    pumpDeletes();
}

TEST(GrainFilterTest, RefusalsLeaveTheDestinationAlone)
{
    TIfaceContainer<CGranularityFilter> filter(new CGranularityFilter(QLM::CMD_IDS(1017), nullptr), false);
    TIfaceContainer<CFIBitmap> target = bitmapOf(tz::test::cameraLikeImage(QSize(30, 20)));
    TIfaceContainer<CFIBitmap> copy(target->clone(), false);
    // Without prepare the answer is 1, distinct from the 9 for unsuitable bitmaps below, so this
    // call has to come before prepare.
    EXPECT_EQ(filter->filter(nullptr, target.getIface(), QRect(0, 0, 30, 20)), 1) << "before prepare";
    EXPECT_TRUE(samePixels(target.getIface(), copy.getIface()));
    filter->prepare(nullptr);
    TIfaceContainer<CFIBitmap> rgb(new CFIBitmap, false);
    rgb->setBitmap(FreeImage_Allocate(30, 20, 24));
    // Code 9 stands both for a destination that is 24 bits deep and for no destination at all.
    EXPECT_EQ(filter->filter(nullptr, rgb.getIface(), QRect(0, 0, 30, 20)), 9);
    EXPECT_EQ(filter->filter(nullptr, nullptr, QRect(0, 0, 30, 20)), 9);
    filter = nullptr;
    pumpDeletes();
}

// An opening looks at neighbouring pixels, so results may differ where a tile ends. Everywhere
// else the tiled file must match the single call exactly.
TEST_F(CreativeTilesTest, GrainTilesAgreeWithOneCallAwayFromTheTileLines)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1200, 800));
    TIfaceContainer<CFIBitmap> tiled = throughProcessor(1017, image, 1);
    TIfaceContainer<CGranularityFilter> whole(new CGranularityFilter(QLM::CMD_IDS(1017), nullptr), false);
    TIfaceContainer<CFIBitmap> expected = bitmapOf(image);
    whole->prepare(nullptr);
    ASSERT_EQ(whole->filter(nullptr, expected.getIface(), QRect(0, 0, 1200, 800)), QLM::REZ_OK);
    // Differences are counted and checked once, as an expectation for each of the 960,000 pixels
    // could flood the log.
    int nDiffering = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1200; ++x)
        {
            // A tile line lies between pixels 499 and 500 (and 999 and 1000): 4 px each side left out.
            const auto nearLine = [](int v, int nSize)
            {
                for (int nLine = 500; nLine < nSize; nLine += 500)
                    if (v >= nLine - 4 && v < nLine + 4)
                        return true;
                return false;
            };
            if (nearLine(x, 1200) || nearLine(y, 800))
                continue;
            nDiffering += pixelAt(tiled.getIface(), x, y) != pixelAt(expected.getIface(), x, y);
        }
    EXPECT_EQ(nDiffering, 0);
    // Guards against an empty success: two runs that changed nothing would also agree with each
    // other.
    EXPECT_FALSE(samePixels(tiled.getIface(), bitmapOf(image).getIface()));
    if (!tz::test::grabFolder().isEmpty())
        tiled->toQImage(false).save(tz::test::grabFolder() + QStringLiteral("/grain_after.png"));
    whole = nullptr;
}

TEST(SepiaFilterTest, MixToneProgressAndChecks)
{
    struct SMix
    {
        int nToned;
        int nGrey;
        int nResult;
    };
    // The expected values fit six tenths of the toned byte plus four tenths of the grey one: 200
    // and 100 give 120 + 40 = 160. Equal inputs of 0 or 255 stay as they are, so the ends of the
    // range do not drift.
    for (const SMix& c : {SMix{255, 0, 153}, SMix{0, 255, 102}, SMix{200, 100, 160}, SMix{0, 0, 0}, SMix{255, 255, 255}})
        EXPECT_EQ(CSepiaFilter::mix(c.nToned, c.nGrey), c.nResult) << c.nToned << " " << c.nGrey;
    // The tiles' integer mix is the same for every pair of bytes.
    int nDiffering = 0;
    // All 65,536 pairs are tried, so any rounding difference between the two versions shows up.
    for (int t = 0; t < 256; ++t)
        for (int g = 0; g < 256; ++g)
            nDiffering += int(CSepiaFilter::mixBytes(quint32(t), quint32(g))) != CSepiaFilter::mix(t, g);
    EXPECT_EQ(nDiffering, 0);

    TIfaceContainer<CSepiaFilter> filter(new CSepiaFilter(QLM::CMD_IDS(1015), nullptr), false);
    EXPECT_EQ(filter->name(), QStringLiteral("Сепия"));
    // A grey input comes out brown; alpha 255; outside rect untouched.
    QImage grey(60, 40, QImage::Format_ARGB32);
    // The grey rises by 4 per column and ends at 59 * 4 = 236, within a byte. The source alpha of
    // 9 and the target's 4 both differ from 255, so an alpha of 255 can only come from the filter.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            grey.setPixel(x, y, qRgba(x * 4, x * 4, x * 4, 9));
    TIfaceContainer<CFIBitmap> source = bitmapOf(grey);
    TIfaceContainer<CFIBitmap> target = filled(60, 40, qRgba(1, 2, 3, 4));
    // The spy records only what is emitted after it is connected, so it is set up before the
    // filter call whose first report is checked.
    QSignalSpy progress(filter.getIface(), SIGNAL(signal_Progress(qreal)));
    filter->prepare(source.getIface());
    // Covers columns 10 to 49 and rows 5 to 34, leaving a border on all four sides to show writes
    // outside the rectangle.
    const QRect rect(10, 5, 40, 30);
    ASSERT_EQ(filter->filter(source.getIface(), target.getIface(), rect), QLM::REZ_OK);
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(progress.first().first().toDouble(), 0.0);
    EXPECT_EQ(progress.last().first().toDouble(), 1.0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const QRgb p = pixelAt(target.getIface(), x, y);
            if (!rect.contains(x, y))
                ASSERT_EQ(p, qRgba(1, 2, 3, 4)) << x << "," << y;
            else
                ASSERT_EQ(qAlpha(p), 255);
        }
    // Column 30 had the grey 120, far enough from black and white for the brown tint to show as
    // red over green over blue.
    const QRgb mid = pixelAt(target.getIface(), 30, 20);
    EXPECT_GT(qRed(mid), qGreen(mid));
    EXPECT_GT(qGreen(mid), qBlue(mid)) << "brown";
    // Progress 0.0 comes first also when a check refuses.
    for (const auto& [pSource, nExpected] : {std::pair{(CFIBitmap*)nullptr, 9}})
    {
        // The spy keeps adding to its list, so it is emptied before each refused call; otherwise
        // the earlier reports would be counted too.
        progress.clear();
        EXPECT_EQ(filter->filter(pSource, target.getIface(), rect), nExpected);
        ASSERT_EQ(progress.size(), 1);
        EXPECT_EQ(progress.first().first().toDouble(), 0.0);
    }
    TIfaceContainer<CFIBitmap> rgb(new CFIBitmap, false);
    rgb->setBitmap(FreeImage_Allocate(60, 40, 24));
    progress.clear();
    // A source that is 24 bits deep gives 10, while a missing one gives 9 above.
    EXPECT_EQ(filter->filter(rgb.getIface(), target.getIface(), rect), 10);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress.first().first().toDouble(), 0.0);
    filter = nullptr;
    pumpDeletes();
}

// Unlike the grain test, no strip along the tile lines is left out: the tiled result has to match
// at every pixel.
TEST_F(CreativeTilesTest, SepiaTilesEqualOneWholeCall)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1200, 800));
    TIfaceContainer<CFIBitmap> tiled = throughProcessor(1015, image, 2);
    TIfaceContainer<CSepiaFilter> whole(new CSepiaFilter(QLM::CMD_IDS(1015), nullptr), false);
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    // Starts as a copy of the picture only to have the right size and depth; the rectangle covers
    // all of it. The source is a separate bitmap, so the filter does not read pixels it has
    // already written.
    TIfaceContainer<CFIBitmap> expected = bitmapOf(image);
    whole->prepare(source.getIface());
    ASSERT_EQ(whole->filter(source.getIface(), expected.getIface(), QRect(0, 0, 1200, 800)), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(tiled.getIface(), expected.getIface()));
    if (!tz::test::grabFolder().isEmpty())
        tiled->toQImage(false).save(tz::test::grabFolder() + QStringLiteral("/sepia_after.png"));
    whole = nullptr;
}
