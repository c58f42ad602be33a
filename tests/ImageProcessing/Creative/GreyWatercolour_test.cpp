// The grey conversion and the watercolour: the luma table, the block conversion, what the median keeps and
// removes, the tiles through the processor against one whole call, progress, and the factory's rows.

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "Creative/CAquaFilter.h"
#include "Creative/CDesaturateFilter.h"
#include "Image/CFIBitmap.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

// Catalogue folder that every picture of the processor tests is registered under; SetUp has to add
// it before picture() refers to it.
constexpr quint64 c_nFolder = 520;

// The whole QRgb goes in, alpha included, so a target filled with 0 starts fully transparent and a
// pixel the filter skipped cannot pass for an opaque result.
TIfaceContainer<CFIBitmap> filled(int nWidth, int nHeight, QRgb rgb)
{
    QImage image(nWidth, nHeight, QImage::Format_ARGB32);
    image.fill(rgb);
    return bitmapOf(image);
}

QRgb pixelAt(CFIBitmap* pBitmap, int x, int y)
{
    // pitch() counts bytes, so the row offset is applied before the cast to 32-bit pixels and x is
    // indexed after it. Coordinates are not checked; callers stay inside the bitmap.
    return reinterpret_cast<const quint32*>(pBitmap->bits() + qint64(y) * pBitmap->pitch())[x];
}

// The order matters: a queued call delivered by the first pass may itself post a deferred delete,
// which the second pass then carries out. Deferred deletes are requested by type because no event
// loop runs in these tests to deliver them.
void pumpDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TEST(DesaturateFilterTest, ColoursTurnIntoTheirLumaWithAlpha255)
{
    struct SCase
    {
        QRgb source;
        int nGrey;
    };
    // The last row spells out the fixed-point formula. The weights 4899, 9617 and 1868 add up to
    // 16384, which is 1 << 14, so white stays 255 and equal channels keep their value; 8192 is the
    // half that rounds. Pure red gives (4899 * 255 + 8192) >> 14 = 76, and (200, 100, 50) gives
    // 2043092 >> 14 = 124. That row also has alpha 0, while the expected pixel is opaque.
    const SCase cases[] = {
        {qRgba(255, 0, 0, 255), 76},    {qRgba(0, 255, 0, 255), 150},   {qRgba(0, 0, 255, 255), 29},
        {qRgba(255, 255, 255, 255), 255}, {qRgba(0, 0, 0, 255), 0},     {qRgba(128, 128, 128, 255), 128},
        {qRgba(200, 100, 50, 0), (4899 * 200 + 9617 * 100 + 1868 * 50 + 8192) >> 14},
    };
    TIfaceContainer<CDesaturateFilter> filter(new CDesaturateFilter(QLM::CMD_IDS(1014), nullptr), false);
    for (const SCase& c : cases)
    {
        TIfaceContainer<CFIBitmap> source = filled(3, 2, c.source);
        TIfaceContainer<CFIBitmap> target = filled(3, 2, 0);
        ASSERT_EQ(filter->prepare(source.getIface()), 0);
        ASSERT_EQ(filter->filter(source.getIface(), target.getIface(), QRect(0, 0, 3, 2)), QLM::REZ_OK);
        // (2, 1) is the last pixel of the 3 x 2 picture, so a loop that stops one row or column
        // short leaves the target's 0 here.
        EXPECT_EQ(pixelAt(target.getIface(), 2, 1), qRgba(c.nGrey, c.nGrey, c.nGrey, 255)) << std::hex << c.source;
    }
    // The release only schedules the deletion, so the events are pumped before the test ends;
    // otherwise the filter would outlive it.
    filter = nullptr;
    pumpDeletes();
}

TEST(DesaturateFilterTest, BlockConversionBuildsItsTableConvertsInPlaceAndStaysInsideItsBlock)
{
    TIfaceContainer<CDesaturateFilter> filter(new CDesaturateFilter(QLM::CMD_IDS(1014), nullptr), false);
    std::vector<quint32> picture(40 * 30, 0xFF00FF00u);
    // Row 7, column 12 of a picture 40 pixels wide. The stride handed over with it is 40, so it
    // counts pixels and not bytes, and source and target are the same memory.
    quint32* pBlock = picture.data() + 7 * 40 + 12;
    // Never prepared: the first call builds the table itself.
    filter->desaturate(10, 10, pBlock, 40, pBlock, 40, 17);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const bool bInside = x >= 12 && x < 22 && y >= 7 && y < 17;
            // Opaque green has luma 150, and the last argument, 17, becomes the alpha byte.
            // Everything outside the 10 x 10 block must keep its green, which catches a wrong
            // stride as well as an overrun.
            const quint32 expected = bInside ? (17u << 24 | 150u << 16 | 150u << 8 | 150u) : 0xFF00FF00u;
            ASSERT_EQ(picture[size_t(y * 40 + x)], expected) << x << "," << y;
        }
    filter = nullptr;
    pumpDeletes();
}

// Exercises filter() without a prior prepare(): a good rectangle is converted and reported once,
// and bad arguments return 9 before anything is written.
TEST(DesaturateFilterTest, WritesOnlyItsRectangleAndChecksItsArguments)
{
    TIfaceContainer<CDesaturateFilter> filter(new CDesaturateFilter(QLM::CMD_IDS(1014), nullptr), false);
    TIfaceContainer<CFIBitmap> source = filled(20, 10, qRgb(255, 0, 0));
    TIfaceContainer<CFIBitmap> target = filled(20, 10, qRgba(1, 2, 3, 4));
    QSignalSpy progress(filter.getIface(), SIGNAL(signal_Progress(qreal)));
    EXPECT_EQ(filter->filter(source.getIface(), target.getIface(), QRect(5, 2, 6, 4)), QLM::REZ_OK);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
        {
            // QRect(5, 2, 6, 4) holds a position and a size, so it covers columns 5 to 10 and rows
            // 2 to 5; the upper bounds here are exclusive.
            const bool bInside = x >= 5 && x < 11 && y >= 2 && y < 6;
            ASSERT_EQ(pixelAt(target.getIface(), x, y), bInside ? qRgba(76, 76, 76, 255) : qRgba(1, 2, 3, 4));
        }
    // The grey conversion reports once for the whole rectangle, unlike the watercolour, which
    // reports row by row.
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress.first().first().toDouble(), 1.0);
    // A copy of the target as the good call left it, to show that the refused calls below change
    // no pixel.
    TIfaceContainer<CFIBitmap> untouched(target->clone(), false);
    // Columns 15 to 20 would be needed, but the picture ends at column 19. A rectangle one pixel
    // too wide is refused and not clipped.
    EXPECT_EQ(filter->filter(source.getIface(), target.getIface(), QRect(15, 0, 6, 4)), 9);
    EXPECT_EQ(filter->filter(source.getIface(), nullptr, QRect(0, 0, 6, 4)), 9);
    EXPECT_TRUE(samePixels(target.getIface(), untouched.getIface()));
    filter = nullptr;
    pumpDeletes();
}

// Tells the channels apart by their effect: a lone pixel differing in luma must disappear into its
// surroundings, while one differing only in Cb must survive.
TEST(AquaFilterTest, SmoothsLumaAndCrAndKeepsCb)
{
    TIfaceContainer<CAquaFilter> filter(new CAquaFilter(QLM::CMD_IDS(1012), nullptr), false);
    const QRect all(0, 0, 31, 31);

    // A grey gradient stays exactly grey, and alpha 0 comes out 255.
    QImage grey(31, 31, QImage::Format_ARGB32);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 31; ++x)
            grey.setPixel(x, y, qRgba(x * 8, x * 8, x * 8, 0));
    TIfaceContainer<CFIBitmap> greySource = bitmapOf(grey);
    TIfaceContainer<CFIBitmap> greyTarget = filled(31, 31, 0);
    ASSERT_EQ(filter->filter(greySource.getIface(), greyTarget.getIface(), all), QLM::REZ_OK);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 31; ++x)
        {
            const QRgb p = pixelAt(greyTarget.getIface(), x, y);
            // Equal channels mean neutral Cr and Cb everywhere. Smoothing a constant Cr leaves it
            // constant, so only the luma may change and no tint may appear.
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
            ASSERT_EQ(qAlpha(p), 255);
        }

    // On a flat ground: one pixel of another luma vanishes; one of another Cb alone stays.
    cv::Mat ycrcb(1, 2, CV_8UC3);
    // OpenCV stores these as Y, Cr, Cb. The two colours share Y 120 and Cr 128 and differ only in
    // Cb, 128 against 170.
    ycrcb.at<cv::Vec3b>(0, 0) = cv::Vec3b(120, 128, 128);
    ycrcb.at<cv::Vec3b>(0, 1) = cv::Vec3b(120, 128, 170);
    cv::Mat bgr;
    cv::cvtColor(ycrcb, bgr, cv::COLOR_YCrCb2BGR);
    cv::Mat back;
    // The 8-bit conversion rounds, so the colours are converted back to make sure they still agree
    // in luma and Cr. Without that, the Cb check below could pass or fail because of another
    // channel.
    cv::cvtColor(bgr, back, cv::COLOR_BGR2YCrCb);
    const cv::Vec3b ground = bgr.at<cv::Vec3b>(0, 0);
    const cv::Vec3b blueish = bgr.at<cv::Vec3b>(0, 1);
    ASSERT_EQ(back.at<cv::Vec3b>(0, 0)[0], back.at<cv::Vec3b>(0, 1)[0]) << "the same luma";
    ASSERT_EQ(back.at<cv::Vec3b>(0, 0)[1], back.at<cv::Vec3b>(0, 1)[1]) << "the same Cr";

    // The colours came out of OpenCV in B, G, R order, hence index 2 for red.
    TIfaceContainer<CFIBitmap> spot = filled(31, 31, qRgb(ground[2], ground[1], ground[0]));
    reinterpret_cast<quint32*>(spot->bits() + 15 * spot->pitch())[15] = qRgb(250, 250, 250);
    TIfaceContainer<CFIBitmap> spotTarget = filled(31, 31, 0);
    ASSERT_EQ(filter->filter(spot.getIface(), spotTarget.getIface(), all), QLM::REZ_OK);
    // One outlier among the 121 values of an 11 x 11 window cannot be the median. (3, 3) is 12
    // pixels away on both axes, beyond the window's reach of 5, so it shows the undisturbed
    // ground.
    EXPECT_EQ(pixelAt(spotTarget.getIface(), 15, 15), pixelAt(spotTarget.getIface(), 3, 3)) << "the bright pixel vanished";

    TIfaceContainer<CFIBitmap> cb = filled(31, 31, qRgb(ground[2], ground[1], ground[0]));
    reinterpret_cast<quint32*>(cb->bits() + 15 * cb->pitch())[15] = qRgb(blueish[2], blueish[1], blueish[0]);
    TIfaceContainer<CFIBitmap> cbTarget = filled(31, 31, 0);
    ASSERT_EQ(filter->filter(cb.getIface(), cbTarget.getIface(), all), QLM::REZ_OK);
    const QRgb kept = pixelAt(cbTarget.getIface(), 15, 15);
    const QRgb around = pixelAt(cbTarget.getIface(), 3, 3);
    // A Cb step of 42 moves blue by roughly 1.77 * 42, about 74. The limit of 20 leaves room for
    // rounding, yet a smoothed Cb would bring the difference down to 0.
    EXPECT_GT(qBlue(kept), qBlue(around) + 20) << "Cb is not smoothed";
    filter = nullptr;
    pumpDeletes();
}

// Compares the filter's own median with cv::medianBlur at window size 11. The sizes below 11 make
// the window hang over opposite edges at once, so they pin down the border handling, where OpenCV
// repeats the edge pixels.
TEST(AquaFilterTest, ItsMedianIsOpenCvsToThePixel)
{
    struct SCase
    {
        const char* szWhat;
        cv::Size size;
        bool bNoise;
    };
    const SCase cases[] = {
        {"a tile with its margins", {510, 510}, false}, {"noise", {123, 77}, true},
        {"narrower than the window", {7, 40}, true},     {"a few pixels", {3, 2}, true},
        {"a flat row", {64, 1}, false},
    };
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    cv::RNG rng(7);
    for (const SCase& c : cases)
    {
        cv::Mat source(c.size, CV_8UC1);
        if (c.bNoise)
            rng.fill(source, cv::RNG::UNIFORM, 0, 256);
        else
        {
            const QImage image = tz::test::cameraLikeImage(QSize(c.size.width, c.size.height))
                                     .convertToFormat(QImage::Format_Grayscale8);
            // Copied row by row because QImage pads its scan lines to a multiple of 4 bytes: a row
            // of 510 grey pixels takes 512, while the matrix rows are packed.
            for (int y = 0; y < c.size.height; ++y)
                std::memcpy(source.ptr<uchar>(y), image.constScanLine(y), size_t(c.size.width));
        }
        cv::Mat expected, ours;
        cv::medianBlur(source, expected, 11);
        CAquaFilter::median(source, ours);
        // The comparison yields a mask that is nonzero wherever the two differ, so the count is
        // the number of wrong pixels.
        EXPECT_EQ(cv::countNonZero(expected != ours), 0) << c.szWhat;
    }
}

TEST(AquaFilterTest, ProgressPerRowEdgeTilesAndAnEmptyRectangle)
{
    TIfaceContainer<CAquaFilter> filter(new CAquaFilter(QLM::CMD_IDS(1012), nullptr), false);
    const QImage image = tz::test::cameraLikeImage(QSize(60, 40));
    TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> target = filled(60, 40, qRgba(1, 2, 3, 4));
    QSignalSpy progress(filter.getIface(), SIGNAL(signal_Progress(qreal)));
    const QRect corner(0, 0, 20, 8);
    ASSERT_EQ(filter->filter(source.getIface(), target.getIface(), corner), QLM::REZ_OK);
    // Eight rows give eight reports, k / 8 each, and a closing one follows. The value 1.0
    // therefore arrives twice, from the last row and from the end of the call.
    ASSERT_EQ(progress.size(), 9);
    for (int k = 1; k <= 8; ++k)
        EXPECT_NEAR(progress.at(k - 1).first().toDouble(), k / 8.0, 1e-9) << k;
    EXPECT_EQ(progress.last().first().toDouble(), 1.0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (!corner.contains(x, y))
                ASSERT_EQ(pixelAt(target.getIface(), x, y), qRgba(1, 2, 3, 4)) << x << "," << y;
            else
                ASSERT_EQ(qAlpha(pixelAt(target.getIface(), x, y)), 255);

    TIfaceContainer<CFIBitmap> untouched(target->clone(), false);
    progress.clear();
    // An empty rectangle is refused with 9 before the first report, so the caller sees neither
    // progress nor a changed pixel.
    EXPECT_EQ(filter->filter(source.getIface(), target.getIface(), QRect(0, 0, 0, 0)), 9);
    EXPECT_TRUE(samePixels(target.getIface(), untouched.getIface()));
    EXPECT_TRUE(progress.isEmpty());
    filter = nullptr;
    pumpDeletes();
}

// Runs filters through CImageProcessor on real picture files. The undo singleton and the image
// cache are shared by the whole process, so both are reset around each test to keep one test's
// pictures out of the next.
class CreativeProcessorTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        clearCache();
        catalog().addFolder(c_nFolder, QStringLiteral("Акварели"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
    }
    void TearDown() override
    {
        // The processor is released first and its queued calls are delivered while CUndoRedo still
        // exists; only then are the undo state and the cache taken down. The last pump removes
        // what these steps left for deferred deletion.
        m_pProcessor = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        CUndoRedo::getInstance().destroy();
        clearCache();
        pumpDeletes();
    }
    static void clearCache()
    {
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
    }
    // Writes the file and registers it with its size before asking the provider for the item. PNG
    // is lossless, so the file holds exactly the pixels that the tests later compare with. The
    // write is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. Each call needs its own id, which also forms the file name.
    ImageItemContainer picture(quint64 nId, const QImage& image)
    {
        const QString strName = QStringLiteral("a%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        return provider().imageItem(nId);
    }

    // Declared before the processor, which is given its address, so the frame is destroyed after
    // it.
    tz::test::CRecordingFrame m_oFrame;
    TIfaceContainer<CImageProcessor> m_pProcessor;
};

TEST_F(CreativeProcessorTest, WatercolourTilesGiveThePixelsOfOneWholeCall)
{
    // Well over the 510 pixels of a tile with its margins, so seams between tiles fall inside the
    // compared area.
    const QImage image = tz::test::cameraLikeImage(QSize(1200, 700));
    ImageItemContainer item = picture(61, image);
    TIfaceContainer<CAbstractImageFilter> filter(
        CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1012)), false);
    ASSERT_FALSE(filter.isEmpty());
    m_pProcessor = TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, filter.getIface(), &m_oFrame), false);
    ASSERT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    // The result is read back from the item's file, so the comparison covers the saving as well as
    // the filter.
    TIfaceContainer<CFIBitmap> tiled(new CFIBitmap, false);
    ASSERT_EQ(tiled->loadImage(item->name(true)), QLM::REZ_OK);

    TIfaceContainer<CAquaFilter> whole(new CAquaFilter(QLM::CMD_IDS(1012), nullptr), false);
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> expected(source->clone(), false);
    ASSERT_EQ(whole->filter(source.getIface(), expected.getIface(), QRect(0, 0, 1200, 700)), QLM::REZ_OK);
    ASSERT_EQ(tiled->size(), expected->size());
    int nDiffering = 0;
    // The outer 5 pixels are left out: there the 11-pixel window crosses the picture's edge.
    // Everywhere else each window lies wholly inside the picture, and a tile with enough margin
    // must give the identical pixel.
    for (int y = 5; y < 695; ++y)
        for (int x = 5; x < 1195; ++x)
            if (pixelAt(tiled.getIface(), x, y) != pixelAt(expected.getIface(), x, y))
                ++nDiffering;
    EXPECT_EQ(nDiffering, 0);
    // Guards against an empty success: without it, a filter that changed nothing would also agree
    // with itself.
    EXPECT_FALSE(samePixels(tiled.getIface(), source.getIface()));
    // Saves before and after pictures for viewing when a grab folder is set; no check depends on
    // them.
    if (!tz::test::grabFolder().isEmpty())
    {
        image.save(tz::test::grabFolder() + QStringLiteral("/watercolour_before.png"));
        tiled->toQImage(false).save(tz::test::grabFolder() + QStringLiteral("/watercolour_after.png"));
    }
    whole = nullptr;
    filter = nullptr;
}

TEST_F(CreativeProcessorTest, GreyConversionThroughTheProcessorIsTheWholeCall)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1100, 620));
    ImageItemContainer item = picture(62, image);
    TIfaceContainer<CAbstractImageFilter> filter(
        CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1014)), false);
    ASSERT_FALSE(filter.isEmpty());
    // Turns on undo in the test frame, so that the apply leaves a named state for the check below.
    m_oFrame.m_bUndo = true;
    m_pProcessor = TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, filter.getIface(), &m_oFrame), false);
    ASSERT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    EXPECT_EQ(CUndoRedo::getInstance().currentStateName(item), QStringLiteral("Обесцвечивание"));
    TIfaceContainer<CFIBitmap> tiled(new CFIBitmap, false);
    ASSERT_EQ(tiled->loadImage(item->name(true)), QLM::REZ_OK);
    TIfaceContainer<CDesaturateFilter> whole(new CDesaturateFilter(QLM::CMD_IDS(1014), nullptr), false);
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> expected(source->clone(), false);
    ASSERT_EQ(whole->filter(source.getIface(), expected.getIface(), QRect(0, 0, 1100, 620)), QLM::REZ_OK);
    // Each grey value depends on its own pixel alone, so tiles need no margin and the comparison
    // includes the picture's edges.
    EXPECT_TRUE(samePixels(tiled.getIface(), expected.getIface()));
    if (!tz::test::grabFolder().isEmpty())
        tiled->toQImage(false).save(tz::test::grabFolder() + QStringLiteral("/grey_after.png"));
    whole = nullptr;
    filter = nullptr;
}

// The creative rows that have a class: no panel answers as a panel-less filter, every one connects by the
// signatures the processor and the frames use.
TEST(CreativeRowsTest, FiltersWithoutAPanelAnswerAsSuchAndConnect)
{
    ASSERT_TRUE(tz::test::prepareUndoServices());
    int nMade = 0;
    // An id without a class yields an empty container and is skipped. The final count keeps the
    // test from passing with no filter made at all; 1012 and 1014, used above, already satisfy it.
    for (int nId = 1012; nId <= 1027; ++nId)
    {
        SCOPED_TRACE(nId);
        TIfaceContainer<CAbstractImageFilter> filter(
            CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(nId)), false);
        if (filter.isEmpty())
            continue;
        ++nMade;
        QObject* pObject = filter->getQObject();
        ASSERT_NE(pObject, nullptr);
        EXPECT_EQ(dynamic_cast<CAbstractImageFilter*>(pObject), filter.getIface());
        // A parent would delete the filter on its own schedule, while here the container's release
        // decides its end.
        EXPECT_EQ(pObject->parent(), nullptr);
        EXPECT_FALSE(filter->changesGeometry());
        EXPECT_FALSE(filter->worksOnFile());
        // Only the connecting is tested. String-based connects are matched at run time and return
        // false on a wrong signature, and deleteLater() takes no arguments, so it fits every
        // signal.
        QObject receiver;
        EXPECT_TRUE(QObject::connect(pObject, SIGNAL(signal_Progress(qreal)), &receiver, SLOT(deleteLater())));
        EXPECT_TRUE(QObject::connect(pObject, SIGNAL(signal_WantSetupControll(QString)), &receiver,
                                     SLOT(deleteLater())));
        EXPECT_TRUE(QObject::connect(pObject, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)),
                                     &receiver, SLOT(deleteLater())));
        // indexOfSlot() wants the normalized signature, so there is no space after the comma; it
        // returns -1 when the slot is missing.
        EXPECT_GE(pObject->metaObject()->indexOfSlot("slot_RemoteEvent(QLM::REMOTE_EVENTS,QVariant)"), 0);
        if (!filter->hasGUI())
        {
            EXPECT_EQ(filter->uiFile(), nullptr);
            EXPECT_FALSE(filter->setupGUI());
            EXPECT_FALSE(filter->changeParam(QStringLiteral("paramAnything"), 1));
            EXPECT_FALSE(filter->changeParam(QString(), QVariant()));
        }
        // A QPointer turns null when its object is destroyed, so it can be read after the filter
        // is gone, where pObject would dangle.
        QPointer<QObject> pWatch = pObject;
        filter = nullptr;
        pumpDeletes();
        EXPECT_TRUE(pWatch.isNull()) << "released, deleted later on the GUI thread";
    }
    EXPECT_GE(nMade, 2);
}
