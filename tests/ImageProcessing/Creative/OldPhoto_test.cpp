// The old photo filter: the tone tables, the age mix and the OK button, the scratch variants, tiles against
// one whole call, the checks, previews racing the variant button, a scratch picture that cannot be read,
// and a look at the panel and the result.

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <thread>

#include "CImageProcessor.h"
#include "Creative/COldPictureFilter.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

// Both fixtures here hand this number to the provider's createFilter, which makes the filter under
// test.
const QLM::CMD_IDS c_eOldPhoto = QLM::CMD_IDS(1018);

// The base SetUp makes a filter before each test, with the normal scratch picture. A test that
// needs another source calls withoutOverlay(), which swaps that filter for a new one.
class OldPhotoTest : public tz::test::CPanelTest<COldPictureFilter>
{
protected:
    QLM::CMD_IDS command() const override { return c_eOldPhoto; }
    // The scratch source is set on the class and not on one filter, so a path left in place would
    // reach the filters of later tests. It is cleared here before the base drops the panel and the
    // filter.
    void TearDown() override
    {
        COldPictureFilter::setScratchSourceForTest(QString());
        tz::test::CPanelTest<COldPictureFilter>::TearDown();
    }

    // A filter whose scratch picture is unreadable: no overlay.
    void withoutOverlay()
    {
        // The file exists and starts with the two bytes that open a JPEG, but plain text follows,
        // so opening works and decoding fails. The space after \xD8 also ends the hex escape.
        const QString strBroken = m_oDir.filePath(QStringLiteral("broken.jpg"));
        QFile file(strBroken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8 not a picture");
        file.close();
        // The path has to be set before makeFilter(): the filter from SetUp was made under the
        // former source, and the assertion below looks at the new one.
        COldPictureFilter::setScratchSourceForTest(strBroken);
        makeFilter();
        ASSERT_TRUE(m_pFilter->overlay().isNull());
    }
};
} // namespace

TEST_F(OldPhotoTest, TablesToneGreyIntoBrown)
{
    ASSERT_EQ(m_pFilter->prepare(nullptr), 0);
    struct SCase
    {
        int i;
        QRgb toned;
    };
    // Each channel is the brown for white scaled by i / 255 and rounded to nearest. For 128 that
    // is 75.3, 60.2 and 42.7, hence (75, 60, 43); cutting off the fraction would give 42 for blue.
    for (const SCase& c : {SCase{255, qRgb(150, 120, 85)}, SCase{128, qRgb(75, 60, 43)}, SCase{0, qRgb(0, 0, 0)}})
        EXPECT_EQ(m_pFilter->toned(c.i), c.toned) << c.i;
    // Without an overlay and at age 100 the result is the toned grey: white becomes (150, 120, 85).
    withoutOverlay();
    QImage white(8, 6, QImage::Format_ARGB32);
    // The source alpha of 40 is there to show that the result comes out opaque: the pixel expected
    // below has alpha 255.
    white.fill(qRgba(255, 255, 255, 40));
    TIfaceContainer<CFIBitmap> source = bitmapOf(white);
    TIfaceContainer<CFIBitmap> target = bitmapOf(white);
    ASSERT_EQ(m_pFilter->prepare(source.getIface()), 0);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 8, 6)), QLM::REZ_OK);
    EXPECT_EQ(target->toQImage(false).pixel(3, 3), qRgba(150, 120, 85, 255));
}

TEST_F(OldPhotoTest, AgeMixesTheSourceBackAndDrivesOK)
{
    withoutOverlay();
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(qRgb(255, 255, 255));
    TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    m_pFilter->prepare(source.getIface());
    // Each run filters into a fresh copy of the white picture, so no age builds on the result of
    // the one before. The return of changeParam is ignored because it is false when the age is
    // already set.
    const auto run = [&](int nAge)
    {
        m_pFilter->changeParam(QStringLiteral("sl_Transparent"), nAge);
        TIfaceContainer<CFIBitmap> target = bitmapOf(image);
        EXPECT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 10, 10)), QLM::REZ_OK);
        return target->toQImage(false).pixel(5, 5);
    };
    // x = age * 0.7 / 100 + 0.3: the source comes back with 1 - x.
    for (const int nAge : {0, 50, 100})
    {
        const double x = nAge * 0.7 / 100 + 0.3;
        const QRgb p = run(nAge);
        // Age 0 gives x = 0.3, so red is 45 + 178.5 = 223.5 and blue 25.5 + 178.5 = 204: even the
        // lowest age still tones the picture. At 100 x is 1 and nothing of the source is left. The
        // tolerance of 1.5 takes up rounding.
        EXPECT_NEAR(qRed(p), 150 * x + 255 * (1 - x), 1.5) << nAge;
        EXPECT_NEAR(qBlue(p), 85 * x + 255 * (1 - x), 1.5) << nAge;
    }
    // The loop above ended on age 100, which the checks below start from. openPanel() begins
    // recording commands before setupGUI(), so the empty list shows that the setup sent none.
    ASSERT_NE(openPanel({sized(1, QSize(300, 200))}), nullptr);
    EXPECT_TRUE(m_bSetup) << "a first preview at once";
    EXPECT_TRUE(m_lstCommands.isEmpty());
    auto* pOK = control<QPushButton>("ButtonOK");
    EXPECT_EQ(m_pFilter->age(), 100);
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 100)) << "the current value";
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 0));
    EXPECT_FALSE(pOK->isEnabled());
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 1));
    EXPECT_TRUE(pOK->isEnabled());
    // Out of range is clamped, not refused: the age goes from 1 to 100, which is a change, hence
    // true.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 250));
    EXPECT_EQ(m_pFilter->age(), 100);
    // A name that differs only in its prefix is not taken, and the age stays.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sp_Transparent"), 40));
    EXPECT_EQ(m_pFilter->age(), 100);
}

TEST_F(OldPhotoTest, AnotherVariantIsAlwaysANewOne)
{
    const QImage scratch(QStringLiteral(":/filters/old_photo.jpg"));
    ASSERT_FALSE(scratch.isNull());
    EXPECT_NEAR(scratch.width(), 1466, 50);
    EXPECT_NEAR(scratch.height(), 1155, 50);
    // The position in this array is the variant number: as it is, flipped top to bottom, flipped
    // left to right, turned by 90 and by 180 degrees. The fast transformation does no smoothing,
    // so whole pictures can be compared for equality.
    const QImage variants[] = {scratch, scratch.mirrored(false, true), scratch.mirrored(true, false),
                               scratch.transformed(QTransform().rotate(90), Qt::FastTransformation),
                               scratch.transformed(QTransform().rotate(180), Qt::FastTransformation)};
    bool seen[5] = {};
    for (int i = 0; i < 50; ++i)
    {
        const int nBefore = m_pFilter->variant();
        ASSERT_TRUE(m_pFilter->changeParam(QStringLiteral("pb_Other"), true));
        const int nAfter = m_pFilter->variant();
        ASSERT_NE(nAfter, nBefore);
        // The range is asserted before the number is used as an index into seen and variants.
        ASSERT_GE(nAfter, 0);
        ASSERT_LT(nAfter, 5);
        // A variant's overlay is compared the first time it turns up. Nothing here demands that
        // all five turn up in the 50 presses.
        if (!seen[nAfter])
            EXPECT_EQ(m_pFilter->overlay(), variants[nAfter]) << nAfter;
        seen[nAfter] = true;
    }
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramAnything"), 1));
}

TEST_F(OldPhotoTest, TilesJoinWithoutSeamsAndChecksRefuse)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1100, 760));
    ImageItemContainer item = picture(2, image);
    tz::test::CRecordingFrame frame;
    frame.m_bUndo = true;
    // The processor gets the fixture's own filter, so the tiled run and the whole call below share
    // one variant and one age. Two filters could differ in their scratches, and the pictures would
    // then differ for that reason.
    TIfaceContainer<CAbstractImageFilter> base(m_pFilter.getIface());
    {
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, base.getIface(), &frame), false);
        ASSERT_EQ(processor->applyFilterSync(), QLM::REZ_OK);
    }
    TIfaceContainer<CFIBitmap> tiled(new CFIBitmap, false);
    // The result is read back from the item's file, a PNG, so saving loses nothing and the
    // comparison can ask for equal pixels.
    ASSERT_EQ(tiled->loadImage(item->name(true)), QLM::REZ_OK);
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> whole(source->clone(), false);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), whole.getIface(), QRect(0, 0, 1100, 760)), QLM::REZ_OK);
    const QImage t = tiled->toQImage(false), w = whole->toQImage(false);
    // The count decides the test; the largest difference and its place go into the failure
    // message. A place of -1,-1 means that no pixel differed.
    int nMax = 0, nCount = 0, nx = -1, ny = -1;
    for (int y = 0; y < 760; ++y)
        for (int x = 0; x < 1100; ++x)
        {
            const QRgb p = t.pixel(x, y), q = w.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d > 0) { ++nCount; if (d > nMax) { nMax = d; nx = x; ny = y; } }
        }
    EXPECT_EQ(nCount, 0) << "max " << nMax << " at " << nx << "," << ny;
    // Without this a filter that changed nothing would pass, as both results would equal the
    // source.
    EXPECT_FALSE(samePixels(tiled.getIface(), source.getIface()));
    if (!tz::test::grabFolder().isEmpty())
        tiled->toQImage(false).save(tz::test::grabFolder() + QStringLiteral("/old_photo_after.png"));

    // The checks, dst untouched.
    QImage small(20, 10, QImage::Format_ARGB32);
    small.fill(qRgb(1, 2, 3));
    TIfaceContainer<CFIBitmap> a = bitmapOf(small);
    TIfaceContainer<CFIBitmap> b = bitmapOf(small);
    TIfaceContainer<CFIBitmap> deep(b->clone(), false);
    TIfaceContainer<CFIBitmap> rgb(new CFIBitmap, false);
    // Same size as the others, so the 24-bit depth alone is wrong. It has its own code, 10, while
    // null bitmaps and areas outside the picture give 9.
    rgb->setBitmap(FreeImage_Allocate(20, 10, 24));
    EXPECT_EQ(m_pFilter->filter(nullptr, b.getIface(), QRect(0, 0, 20, 10)), 9);
    EXPECT_EQ(m_pFilter->filter(a.getIface(), nullptr, QRect(0, 0, 20, 10)), 9);
    EXPECT_EQ(m_pFilter->filter(rgb.getIface(), b.getIface(), QRect(0, 0, 20, 10)), 10);
    // One column too wide for a picture of 20, then one column too far left.
    EXPECT_EQ(m_pFilter->filter(a.getIface(), b.getIface(), QRect(0, 0, 21, 10)), 9);
    EXPECT_EQ(m_pFilter->filter(a.getIface(), b.getIface(), QRect(-1, 0, 5, 5)), 9);
    EXPECT_TRUE(samePixels(b.getIface(), deep.getIface()));
}

TEST_F(OldPhotoTest, PreviewsAndTheVariantButtonTogether)
{
    const QImage section = tz::test::cameraLikeImage(QSize(400, 300));
    std::atomic<bool> bStop{false};
    // The worker has its own images and shares just the filter with this thread. No ASSERT may
    // stand between here and join(): it would return from the test, and destroying a joinable
    // std::thread ends the program.
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 40 && !bStop.load(); ++i)
            {
                QImage source = section;
                QImage target = section;
                m_pFilter->prepare(nullptr);
                m_pFilter->makePreview(&source, &target, QRectF(0, 0, 400, 300));
            }
        });
    for (int i = 0; i < 40; ++i)
    {
        m_pFilter->changeParam(QStringLiteral("pb_Other"), true);
        // Alternating 80 and 30 makes each call a real change, since the current value would be
        // ignored.
        m_pFilter->changeParam(QStringLiteral("sl_Transparent"), i % 2 ? 30 : 80);
    }
    bStop = true;
    worker.join();
    // The preview covers the whole preview picture.
    QImage source = section;
    QImage target = section;
    // The area starts at (10, 10), yet (5, 295) must change too: the offset does not shift or cut
    // what is drawn within the preview picture.
    m_pFilter->makePreview(&source, &target, QRectF(10, 10, 400, 300));
    ASSERT_EQ(target.size(), section.size());
    EXPECT_NE(target.pixel(5, 295), section.pixel(5, 295));
    EXPECT_NE(target.pixel(399, 299), section.pixel(399, 299));
}

TEST_F(OldPhotoTest, AnUnreadableScratchPictureLeavesOnlyTheOverlayOut)
{
    withoutOverlay();
    const QImage image = tz::test::cameraLikeImage(QSize(64, 48));
    TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> target = bitmapOf(image);
    m_pFilter->prepare(source.getIface());
    ASSERT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(0, 0, 64, 48)), QLM::REZ_OK);
    const QRgb p = target->toQImage(false).pixel(20, 20);
    EXPECT_GE(qRed(p), qGreen(p));
    EXPECT_GE(qGreen(p), qBlue(p)) << "brown";
    // The button still counts as a change when there is no picture to turn.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("pb_Other"), true));
    EXPECT_TRUE(m_pFilter->overlay().isNull());
}

TEST_F(OldPhotoTest, Screenshot)
{
    // An item without a file is enough here, because the preview is made from an image of the
    // test's own.
    ASSERT_NE(openPanel({sized(3, QSize(1200, 800))}), nullptr);
    EXPECT_EQ(control<QSlider>("sl_Transparent")->value(), 100);
    EXPECT_EQ(control<QPushButton>("pb_Other")->text(), QStringLiteral("Другой вариант"));
    const QImage image = tz::test::cameraLikeImage(QSize(900, 600));
    QImage source = image;
    QImage preview = image;
    m_pFilter->prepare(nullptr);
    m_pFilter->makePreview(&source, &preview, QRectF(0, 0, 900, 600));
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(preview));
    grabBeside(&shown, QStringLiteral("old_photo_panel"));
}

namespace
{
class OldPhotoFrameTest : public tz::test::TProcessorPanelTest<COldPictureFilter>
{
protected:
    QLM::CMD_IDS command() const override { return QLM::CMD_IDS(1018); }
};
} // namespace

// The panel beside the test frame over a camera-like photo, an age change laying its preview on the view:
// a brown print (red above blue) with scratches. Grabbed under xvfb-run with TZ_GRAB_DIR.
TEST_F(OldPhotoFrameTest, APreviewOnTheTestFrameBesideThePanel)
{
    ASSERT_NE(openProcessorPanel(tz::test::cameraLikeImage(QSize(1200, 800)), QSize(900, 600)), nullptr);
    auto* pAge = control<QSlider>("sl_Transparent");
    ASSERT_NE(pAge, nullptr);
    // Watched on the view (the GUI thread's side): the frame's record of previews is written by the worker.
    const qint64 nBefore = m_pFrame->view()->previewImage().cacheKey();
    // The new value must differ from the slider's present one, or Qt emits no valueChanged and no
    // preview follows.
    pAge->setValue(90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->view()->previewImage().cacheKey() != nBefore; }, 20000));
    // The processor has to be idle before previews() is read below, as its worker writes that
    // list.
    settle();
    EXPECT_TRUE(m_pFrame->view()->isPreviewShown());
    const QImage preview = m_pFrame->previews().last().first;
    const QRgb middle = preview.pixel(preview.width() / 2, preview.height() / 2);
    EXPECT_GT(qRed(middle), qBlue(middle)) << "toned brown";
    m_pFrame->panelColumn()->adjustSize();
    settle();
    if (!tz::test::grabFolder().isEmpty())
        m_pFrame->grabWithPanel().save(tz::test::grabFolder() + QStringLiteral("/old_photo_frame.png"));
}
