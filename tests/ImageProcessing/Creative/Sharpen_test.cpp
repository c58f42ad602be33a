// The sharpen filter: the per-value rule, the blur's size, tiles against one whole call, the parameters,
// the panel's set-up, the frame on the view with the panel's crop, the preview calls, bad input, the
// parameter lock under concurrent use, and a grab of the panel beside the view.

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "Creative/CSharpFilter.h"
#include "Image/CFIBitmap.h"
#include "Settings/CSettings.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

// Builds the filter directly, without factory or panel, under the number 1016 that command() and
// the factory call in the broken-picture test also use. Its parameters are then the struct's
// defaults until changeParam is called.
TIfaceContainer<CSharpFilter> newFilter()
{
    return TIfaceContainer<CSharpFilter>(new CSharpFilter(QLM::CMD_IDS(1016), nullptr), false);
}

// Reads one 32-bit pixel. Rows lie pitch bytes apart, so y is applied to the byte address first
// and only then is the sum cast and indexed by x; indexing by y * width would go wrong on padded
// rows. The bitmap must hold four bytes per pixel.
QRgb pixelAt(CFIBitmap* pBitmap, int x, int y)
{
    return reinterpret_cast<const quint32*>(pBitmap->bits() + qint64(y) * pBitmap->pitch())[x];
}

// The filter's own result over the whole picture.
TIfaceContainer<CFIBitmap> wholeCall(const QImage& image, const CSharpFilter::SParams& params)
{
    // The result starts as a clone, so whatever the mask leaves alone, such as alpha, keeps the
    // source's bytes. Source and destination are separate buffers, so no value is blurred from
    // neighbours that were already sharpened.
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> result(source->clone(), false);
    const cv::Mat src = source->toMat();
    // The sharpened pixels are read back through result, never through dst, so this relies on
    // toMat() giving a view of the bitmap's own memory. The view must not be used after its bitmap
    // is gone.
    cv::Mat dst = result->toMat();
    const cv::Rect all(0, 0, image.width(), image.height());
    CSharpFilter::unSharpMask(src, all, dst, all, params);
    return result;
}

class SharpenTest : public tz::test::TProcessorPanelTest<CSharpFilter>
{
protected:
    // openPanel passes on only the picture and the viewport size, so the command number reaches
    // the base class through this override.
    QLM::CMD_IDS command() const override { return QLM::CMD_IDS(1016); }
    // The filter's panel opened by the processor on the test frame over the picture.
    CSharpFilter* openPanel(const QImage& image, const QSize& viewport = QSize(800, 600))
    {
        return openProcessorPanel(image, viewport);
    }
    // Looks the label up by its object name on each call and gives null when the panel has none.
    // The panel itself must exist, so a test that may have no panel checks that first.
    QLabel* display() { return m_pFrame->panel()->findChild<QLabel*>(QStringLiteral("l_Display")); }
    QImage displayed()
    {
        // A missing label and a label without a pixmap both end as a null image. The conversion to
        // ARGB32 matters because QImage counts images of different formats as unequal, and the
        // expected crops are converted the same way.
        QLabel* pLabel = display();
        return pLabel ? pLabel->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    }
    void mouse(QLM::REMOTE_EVENTS id, const QPointF& scene, CSharpFilter* pFilter)
    {
        // The event goes straight into the filter's slot with a scene position, not through the
        // view's own mouse handling. That lets a test send points far outside the picture, such as
        // x = 5000.
        QWidget* pViewport = m_pFrame->view()->viewport();
        tz::test::sendSceneMouse(id, scene, pViewport, nullptr,
                                 [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { pFilter->slot_RemoteEvent(e, payload); });
    }
};
} // namespace

TEST(SharpenRuleTest, EachValueMovesAwayFromItsBlurAboveTheThreshold)
{
    struct SCase
    {
        int s, b, nAmount, nThreshold, nExpected;
    };
    // The expected values fit s + (s - b) * (1 + amount / 100), clamped to 0..255: 100 over 90 at
    // amount 50 gives 100 + 10 * 1.5 = 115, and 250 over 200 at 100 would be 350 and stops at 255.
    // The threshold is not counted in raw levels: at 2 a difference of 5 is left alone, while 6
    // moves 100 to 109.
    const SCase cases[] = {
        {100, 90, 100, 0, 120}, {250, 200, 100, 0, 255}, {10, 60, 100, 0, 0},    {100, 90, 50, 0, 115},
        {100, 95, 50, 2, 100},  {100, 94, 50, 2, 109},   {100, 0, 50, 100, 100}, {7, 7, 100, 0, 7},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CSharpFilter::sharpened(c.s, c.b, c.nAmount, c.nThreshold), c.nExpected)
            << c.s << " over " << c.b << " at " << c.nAmount << "/" << c.nThreshold;
}

TEST(SharpenRuleTest, PicturesThresholdFlatnessAndAlpha)
{
    const QImage photo = tz::test::cameraLikeImage(QSize(120, 90));
    CSharpFilter::SParams params;
    // The highest threshold must switch the filter off: the result has to equal the source in
    // every pixel, although the default amount and radius are still set.
    params.nThreshold = 100;
    const TIfaceContainer<CFIBitmap> source = bitmapOf(photo);
    EXPECT_TRUE(samePixels(wholeCall(photo, params).getIface(), source.getIface())) << "threshold 100";

    QImage flat(60, 40, QImage::Format_ARGB32);
    // On one flat colour the blur equals the picture, so every difference is 0 and no amount may
    // move it. At radius 100 the kernel is 201 wide, far more than the 60 by 40 picture, so this
    // also shows that the replicated borders bring in no other colour.
    flat.fill(qRgba(90, 140, 200, 255));
    for (const int nAmount : {1, 50, 100})
        for (const int nRadius : {1, 50, 100})
        {
            CSharpFilter::SParams p;
            p.nAmount = nAmount;
            p.nRadius = nRadius;
            EXPECT_TRUE(samePixels(wholeCall(flat, p).getIface(), bitmapOf(flat).getIface())) << nAmount << nRadius;
        }

    // The destination's alpha bytes are never written.
    TIfaceContainer<CFIBitmap> target = bitmapOf(photo);
    const cv::Mat src = source->toMat();
    cv::Mat dst = target->toMat();
    // Marks the destination's alpha with 7. A mask that wrote or copied alpha would replace the
    // mark, which the loop after the call checks pixel by pixel.
    for (int y = 0; y < dst.rows; ++y)
        for (int x = 0; x < dst.cols; ++x)
            dst.ptr<uchar>(y)[x * 4 + 3] = 7;
    CSharpFilter::unSharpMask(src, cv::Rect(0, 0, 120, 90), dst, cv::Rect(0, 0, 120, 90), CSharpFilter::SParams());
    int nChanged = 0;
    for (int y = 0; y < dst.rows; ++y)
        for (int x = 0; x < dst.cols; ++x)
        {
            ASSERT_EQ(dst.ptr<uchar>(y)[x * 4 + 3], 7);
            // Compares colours only: the source pixel gets its alpha replaced by the mark, so
            // 0xFF102030 becomes 0x07102030, and what still differs was changed by the sharpening.
            // The & binds tighter than the |, so the old alpha is cleared before the 7 is set.
            nChanged +=
                pixelAt(target.getIface(), x, y) != (pixelAt(source.getIface(), x, y) & 0x00FFFFFF | 0x07000000u);
        }
    // Without this check a mask that wrote nothing at all would pass the alpha test too.
    EXPECT_GT(nChanged, 0) << "the defaults do sharpen";
    // Regions of different sizes: nothing written.
    TIfaceContainer<CFIBitmap> untouched = bitmapOf(photo);
    cv::Mat other = untouched->toMat();
    // Source and destination regions must have the same size. Here 20 columns face 21, and the
    // call has to leave the whole target as it was.
    CSharpFilter::unSharpMask(src, cv::Rect(0, 0, 20, 20), other, cv::Rect(0, 0, 21, 20), CSharpFilter::SParams());
    EXPECT_TRUE(samePixels(untouched.getIface(), source.getIface()));
}

TEST(SharpenRuleTest, EveryPixelFollowsTheRuleOverTheWholePicturesBlur)
{
    // The reference: the whole picture blurred at once, all four channels, its edges replicated; then the
    // rule per value. Parts at the corners, on the edges and inside, and the whole, must match it exactly,
    // however the filter cuts, narrows or views the region it blurs.
    const QImage photo = tz::test::cameraLikeImage(QSize(160, 120));
    const TIfaceContainer<CFIBitmap> source = bitmapOf(photo);
    const cv::Mat src = source->toMat();
    // In order: the whole picture, the top left corner, the bottom right corner (120 + 40 = 160,
    // 90 + 30 = 120), a strip of full height, an inner part with odd sizes and a narrow one on the
    // right edge. At radius 100 the blur reaches well beyond the smaller parts, so each depends on
    // pixels outside itself.
    const cv::Rect parts[] = {{0, 0, 160, 120}, {0, 0, 40, 30},   {120, 90, 40, 30},
                              {60, 0, 40, 120}, {55, 47, 33, 21}, {150, 10, 10, 100}};
    for (const int nRadius : {1, 20, 100})
    {
        CSharpFilter::SParams params;
        params.nRadius = nRadius;
        params.nAmount = 80;
        params.nThreshold = 2;
        // Radius r means 2r + 1 taps with sigma r, so 20 gives 41 taps. The match below is exact,
        // so size, sigma and the kernel's float type all count.
        const cv::Mat kernel = cv::getGaussianKernel(2 * nRadius + 1, nRadius, CV_32F);
        cv::Mat blurred;
        // Depth -1 keeps the blur in 8 bits, so it is rounded to whole levels before the rule sees
        // it. A blur kept in floating point could differ from this reference by a level after
        // sharpening.
        cv::sepFilter2D(src, blurred, -1, kernel, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        for (const cv::Rect& part : parts)
        {
            SCOPED_TRACE(testing::Message() << "radius " << nRadius << " part " << part);
            // A new target for each part, so pixels written for an earlier part cannot pass for
            // this one's result.
            TIfaceContainer<CFIBitmap> target = bitmapOf(photo);
            cv::Mat dst = target->toMat();
            CSharpFilter::unSharpMask(src, part, dst, part, params);
            // Mismatches are counted and reported once per part instead of once per value. The
            // innermost loop stops at three channels because alpha is not the mask's to write.
            int nWrong = 0;
            for (int y = part.y; y < part.br().y; ++y)
                for (int x = part.x; x < part.br().x; ++x)
                    for (int c = 0; c < 3; ++c)
                        nWrong +=
                            dst.ptr<uchar>(y)[4 * x + c] != CSharpFilter::sharpened(src.ptr<uchar>(y)[4 * x + c],
                                                                                    blurred.ptr<uchar>(y)[4 * x + c],
                                                                                    params.nAmount, params.nThreshold);
            EXPECT_EQ(nWrong, 0);
        }
    }
}

TEST(SharpenRuleTest, TheBlurGrowsWithTheRadiusAndIsLogged)
{
    struct SCase
    {
        int nRadius;
        const char* szRadius;
        const char* szSigma;
    };
    const QImage photo = tz::test::cameraLikeImage(QSize(40, 30));
    // The logged size is 2 * radius + 1 and the sigma is the radius itself: 50 gives 101 and 50,
    // 100 gives 201 and 100.
    for (const SCase& c : {SCase{50, "Radius = 101", "Sigma = 50"}, SCase{100, "Radius = 201", "Sigma = 100"}})
    {
        CSharpFilter::SParams params;
        params.nRadius = c.nRadius;
        // Switch and capture are made anew in each pass, so the second case cannot be satisfied by
        // lines logged during the first.
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        wholeCall(photo, params);
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.szRadius))) << capture.lines().join('\n').toStdString();
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.szSigma)));
    }
    // Other tests build on these defaults: the panel test expects them to survive the opening of
    // the form, and the tile test changes the radius alone.
    EXPECT_EQ(CSharpFilter::SParams().nAmount, 50);
    EXPECT_EQ(CSharpFilter::SParams().nRadius, 50);
    EXPECT_EQ(CSharpFilter::SParams().nThreshold, 0);
}

TEST(SharpenParamsTest, ChangeParamTakesInRangeSliderValuesOnly)
{
    struct SCase
    {
        const char* szName;
        int nValue;
        bool bExpected;
    };
    // All cases run on one filter, so the order counts: what is accepted last for a name is what
    // the checks after the loop find. Zero is refused for amount and radius but is a valid
    // threshold, and 101 is too much. A spin box name such as sp_Amount is refused even with a
    // good value.
    const SCase cases[] = {
        {"sl_Radius", 0, false},  {"sl_Tresh", 0, true},    {"sl_Amount", 101, false},
        {"sl_Amount", 0, false},  {"sl_Amount", 50, true},  {"sl_Radius", 100, true},
        {"sl_Tresh", 101, false}, {"sp_Amount", 30, false}, {"paramOther", 3, false},
    };
    TIfaceContainer<CSharpFilter> filter = newFilter();
    for (const SCase& c : cases)
        EXPECT_EQ(filter->changeParam(QString::fromLatin1(c.szName), c.nValue), c.bExpected)
            << c.szName << " " << c.nValue;
    // The radius was first offered 0 and later 100, so 100 shows that the accepted value is
    // stored. The preview checks below run with this radius.
    EXPECT_EQ(filter->params().nRadius, 100) << "the refused 0 kept nothing";
    EXPECT_EQ(filter->params().nAmount, 50);
    EXPECT_EQ(filter->params().nThreshold, 0);

    // In preview mode filter writes nothing; makePreview with the null rectangle does nothing.
    const QImage photo = tz::test::cameraLikeImage(QSize(50, 40));
    const TIfaceContainer<CFIBitmap> source = bitmapOf(photo);
    TIfaceContainer<CFIBitmap> target = bitmapOf(QImage(50, 40, QImage::Format_ARGB32));
    // The target's image is never filled, so its pixels may hold anything. It is therefore
    // compared with its own clone and not with a known colour.
    TIfaceContainer<CFIBitmap> before(target->clone(), false);
    filter->setPreviewMode(true);
    // Writing nothing in preview mode counts as success, so a caller cannot tell from the return
    // code that the target was left alone.
    EXPECT_EQ(filter->filter(source.getIface(), target.getIface(), QRect(0, 0, 50, 40)), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(target.getIface(), before.getIface()));
    QImage src = photo.convertToFormat(QImage::Format_ARGB32);
    QImage dst = src.copy();
    filter->makePreview(&src, &dst, QRectF());
    EXPECT_EQ(dst, src);
    filter->makePreview(&src, &dst, QRectF(0, 0, 50, 40));
    EXPECT_NE(dst, src);
    // A part larger than one tile: the preview's tiles give the pixels of one whole call.
    const QImage large = tz::test::cameraLikeImage(QSize(1100, 700)).convertToFormat(QImage::Format_ARGB32);
    QImage largeSrc = large;
    QImage largeDst = large.copy();
    // The filter still has amount 50, radius 100 and threshold 0 from the table. A pixel then
    // draws on neighbours up to 100 away, so a tile blurred without its surroundings would show a
    // seam and fail the comparison.
    filter->makePreview(&largeSrc, &largeDst, QRectF(0, 0, 1100, 700));
    EXPECT_EQ(largeDst, wholeCall(large, filter->params())->toQImage(false).convertToFormat(QImage::Format_ARGB32));
    // Letting go of the filter may only queue its deletion. No event loop is running here, so the
    // queued deletions are delivered by asking for their event type.
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SharpenTest, TilesGiveThePixelsOfOneWholeCall)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1200, 700));
    for (const int nRadius : {1, 50, 100})
    {
        SCOPED_TRACE(nRadius);
        // The apply leaves its result in the picture's own file, which is loaded again below. Each
        // radius therefore needs a new catalogued picture, or it would sharpen the previous pass's
        // output.
        ImageItemContainer item = picture(m_nNextId++, image);
        TIfaceContainer<CSharpFilter> filter = newFilter();
        ASSERT_TRUE(filter->changeParam(QStringLiteral("sl_Radius"), nRadius));
        tz::test::CRecordingFrame frame;
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, filter.getIface(), &frame), false);
        processor->applyFilterSync();
        TIfaceContainer<CFIBitmap> tiled(new CFIBitmap, false);
        ASSERT_EQ(tiled->loadImage(item->name(true)), QLM::REZ_OK);
        const TIfaceContainer<CFIBitmap> whole = wholeCall(image, filter->params());
        EXPECT_TRUE(samePixels(tiled.getIface(), whole.getIface()));
        // Tiled and whole results would also agree if neither had sharpened anything; this rules
        // that out.
        EXPECT_FALSE(samePixels(tiled.getIface(), bitmapOf(image).getIface()));
        if (!tz::test::grabFolder().isEmpty() && nRadius == 50)
            tiled->toQImage(false).save(tz::test::grabFolder() + QStringLiteral("/sharpen_after.png"));
        // The processor was given the filter's bare pointer, so it is released before the filter.
        processor = nullptr;
        filter = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SharpenTest, ThePanelOpensOnItsFormValuesWhileTheFilterKeepsItsOwn)
{
    CSharpFilter* pFilter = openPanel(tz::test::cameraLikeImage(QSize(1000, 800)));
    ASSERT_NE(pFilter, nullptr);
    ASSERT_NE(m_pFrame->panel(), nullptr);
    const auto value = [this](const char* szName)
    { return m_pFrame->panel()->findChild<QSlider*>(QString::fromLatin1(szName))->value(); };
    // The form shows 1, 1 and 0 while the filter works with 50, 50 and 0. Opening the panel must
    // not push the form's values into the filter; a parameter changes only once its control is
    // moved.
    EXPECT_EQ(value("sl_Amount"), 1);
    EXPECT_EQ(value("sl_Radius"), 1);
    EXPECT_EQ(value("sl_Tresh"), 0);
    EXPECT_EQ(m_pFrame->panel()->findChild<QSpinBox*>(QStringLiteral("sp_Radius"))->value(), 1);
    EXPECT_EQ(pFilter->params().nAmount, 50);
    EXPECT_EQ(pFilter->params().nRadius, 50);
    EXPECT_EQ(pFilter->params().nThreshold, 0);
    EXPECT_EQ(pFilter->previewSide(), 150);
    // The square of side 150 sits in the middle of the 1000 by 800 picture: (1000 - 150) / 2 = 425
    // and (800 - 150) / 2 = 325.
    EXPECT_EQ(pFilter->params().rcPreview, QRectF(425, 325, 150, 150)) << "centred";
    const QList<int> lstIds = commandIds();
    // The zoom command is searched for, not expected at a fixed place, because only its payload of
    // 0 and the rectangle update right after it matter.
    const int nZoom = int(lstIds.indexOf(int(QLM::RC_ZOOM)));
    ASSERT_GE(nZoom, 0);
    EXPECT_EQ(m_pFrame->commands()[nZoom].second.toDouble(), 0.0);
    ASSERT_GT(lstIds.size(), nZoom + 1);
    EXPECT_EQ(lstIds[nZoom + 1], int(QLM::RC_UPDATE_RECT));
    EXPECT_FALSE(m_pFrame->previews().isEmpty()) << "setupGUI asked for a first preview";
    // The user's first move counts.
    m_pFrame->panel()->findChild<QSlider*>(QStringLiteral("sl_Amount"))->setValue(80);
    settle();
    EXPECT_EQ(pFilter->params().nAmount, 80);
    const QLabel* pTitle = m_pFrame->panel()->findChild<QLabel*>(QStringLiteral("label_5"));
    ASSERT_NE(pTitle, nullptr);
    EXPECT_EQ(pTitle->text(), QStringLiteral("Настройка резкости"));
}

TEST_F(SharpenTest, ASmallPictureGetsAFrameOfItsOwnSize)
{
    TIfaceContainer<CSharpFilter> filter = newFilter();
    ImageItemContainer item = picture(90, tz::test::cameraLikeImage(QSize(100, 80)));
    filter->setImages({item});
    tz::test::CRecordingFrame frame;
    frame.connectFilter(filter.getIface());
    // Connected before setupGUI, or its commands would be missed. String-based connections are
    // matched by their text at run time, so a changed signature in the filter or the frame still
    // compiles and shows up only in the command count below.
    QObject::connect(filter.getIface(), SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), &frame,
                     SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)));
    EXPECT_TRUE(filter->setupGUI());
    // The usual side of 150 does not fit into 100 by 80, so the frame shrinks to the whole picture
    // in both directions.
    EXPECT_EQ(filter->params().rcPreview, QRectF(0, 0, 100, 80));
    ASSERT_EQ(frame.commands().size(), 2);
    EXPECT_EQ(frame.commands()[0].first, QLM::RC_ZOOM);
    EXPECT_EQ(frame.commands()[0].second, QVariant(0.0));
    EXPECT_EQ(frame.commands()[1].first, QLM::RC_UPDATE_RECT);
    filter = nullptr;
    QCoreApplication::processEvents();
}

TEST_F(SharpenTest, TheFrameFollowsTheMouseAndTheLabelShowsItsSharpenedCrop)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1000, 800));
    CSharpFilter* pFilter = openPanel(image);
    ASSERT_NE(pFilter, nullptr);
    ASSERT_EQ(display()->width(), 150);
    QWidget* pViewport = m_pFrame->view()->viewport();
    const auto click = [&](const QPointF& scene)
    { QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, m_pFrame->view()->mapFromScene(scene)); };
    // This click goes through the real viewport. Centred on (10, 10) the square would start at
    // -65, so it is pushed back to the picture's corner at 0, 0.
    click(QPointF(10, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(pFilter->params().rcPreview, QRectF(0, 0, 150, 150));
    EXPECT_EQ(commandIds().last(), int(QLM::RC_PARAMS_CHANGED));
    settle();
    CSharpFilter::SParams params = pFilter->params();
    // The expectation sharpens the whole picture and cuts the crop afterwards. The displayed crop
    // can match only if its blur also took in the pixels around the square; a crop blurred on its
    // own would differ near its inner edges.
    TIfaceContainer<CFIBitmap> whole = wholeCall(image, params);
    const QImage expected = whole->toQImage(false).copy(0, 0, 150, 150).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(displayed().size(), QSize(150, 150));
    EXPECT_EQ(displayed(), expected) << "the sharpened crop at full resolution";

    // A drag from inside the frame moves it, repainting at each move; past the right edge it stops on it.
    const int nCommands = int(m_pFrame->commands().size());
    // The press at (75, 75) lies inside the square at 0, 0. The move to (175, 125) is 100 right
    // and 50 down, so the square goes to (100, 50) and keeps its distance to the cursor.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(75, 75), pFilter);
    mouse(QLM::RE_MOUSE_MOVE, QPointF(175, 125), pFilter);
    EXPECT_EQ(pFilter->params().rcPreview, QRectF(100, 50, 150, 150));
    mouse(QLM::RE_MOUSE_MOVE, QPointF(5000, 125), pFilter);
    // The square stops with its left edge at 850. For a QRectF right() is x plus width, hence 1000
    // and not 999 as with the integer QRect.
    EXPECT_EQ(pFilter->params().rcPreview.right(), 1000);
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(5000, 125), pFilter);
    QCoreApplication::processEvents();
    // The list is exact: press, two moves and release together send these three commands, so one
    // more or one fewer fails here.
    EXPECT_EQ(commandIds().mid(nCommands), (QList<int>{0, 0, 8}));
    // A press outside the frame starts no drag: the move only sets the cursor.
    const QRectF frame = pFilter->params().rcPreview;
    mouse(QLM::RE_MOUSE_PRESS, QPointF(10, 700), pFilter);
    mouse(QLM::RE_MOUSE_MOVE, QPointF(30, 720), pFilter);
    EXPECT_EQ(pFilter->params().rcPreview, frame);
    EXPECT_EQ(pViewport->cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114).shape());
    // The cursor depends on where the mouse is: one shape outside the square, another over it.
    // Both are compared by shape with the cursors held in the settings.
    mouse(QLM::RE_MOUSE_MOVE, frame.center(), pFilter);
    EXPECT_EQ(pViewport->cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_119).shape());
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(500, 400), pFilter);
    // No drag was started, so the release acts as a click and centres the square on (500, 400):
    // 500 - 75 = 425 and 400 - 75 = 325.
    EXPECT_EQ(pFilter->params().rcPreview, QRectF(425, 325, 150, 150)) << "a click centres it";
    settle();
    params = pFilter->params();
    EXPECT_EQ(
        displayed(),
        wholeCall(image, params)->toQImage(false).copy(425, 325, 150, 150).convertToFormat(QImage::Format_ARGB32));
    // The view shows the frame.
    EXPECT_TRUE(m_pFrame->view()->isPreviewShown());
}

TEST_F(SharpenTest, APictureThatCannotBeLoadedForAPreviewGetsTheBoxAndNothingFails)
{
    // A file that is no picture, nothing cached: the processor's box, the label without a crop.
    const QString strPath = m_oDir.filePath(QStringLiteral("broken.png"));
    {
        // The inner block closes the file, so its bytes are on disk before the picture is
        // catalogued and loaded.
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a picture at all");
    }
    catalog().addImage(77, QStringLiteral("broken.png"), strPath, c_nFolder);
    // The catalogue still states a size of 600 by 400 although the file cannot be decoded, so the
    // failure comes from loading the pixels and not from a missing size.
    catalog().setSortValue(77, QLM::MF_WIDTH, 600);
    catalog().setSortValue(77, QLM::MF_HEIGHT, 400);
    m_oItem = provider().imageItem(77);
    m_pFrame = std::make_unique<tz::test::CFilterViewFrame>();
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1016)),
                                                 false);
    auto* pFilter = dynamic_cast<CSharpFilter*>(filter.getIface());
    ASSERT_NE(pFilter, nullptr);
    m_pProcessor =
        TIfaceContainer<CImageProcessor>(new CImageProcessor({m_oItem}, filter.getIface(), m_pFrame.get()), false);
    m_pProcessor->prepareFilter();
    // The box need not be there when prepareFilter returns, so the test lets events run for up to
    // ten seconds until its text arrives.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_lstBoxes.isEmpty(); }, 10000));
    settle();
    EXPECT_EQ(m_lstBoxes.first(),
              QStringLiteral("Невозможно загрузить изображение\nПрименение инструмента будут прервано"));
    EXPECT_TRUE(pFilter->crop().isNull());
    if (m_pFrame->panel())
        EXPECT_TRUE(displayed().isNull());
}

// Under ./test --threads: the panel and the mouse write the parameters while previews and an apply read
// them on a worker.
TEST_F(SharpenTest, PanelAndMouseWhilePreviewsAndAnApplyRun)
{
    CSharpFilter* pFilter = openPanel(tz::test::cameraLikeImage(QSize(900, 700)), QSize(600, 450));
    ASSERT_NE(pFilter, nullptr);
    QSlider* pRadius = m_pFrame->panel()->findChild<QSlider*>(QStringLiteral("sl_Radius"));
    for (int i = 0; i < 12; ++i)
    {
        // The values run through 1 to 5, so from the second pass on every setValue is a real
        // change that writes the radius. Small radii keep the kernels at 11 taps or fewer and the
        // previews quick.
        pRadius->setValue(1 + i % 5);
        mouse(QLM::RE_MOUSE_RELEASE, QPointF(100 + 50 * i, 300), pFilter);
        QCoreApplication::processEvents();
        // repaint() draws at once, while update() would only queue a paint that could be merged
        // with later ones.
        m_pFrame->view()->viewport()->repaint();
    }
    QPushButton* pOk = m_pFrame->panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    ASSERT_NE(pOk, nullptr);
    pOk->click();
    // As the command manager: the apply dialog first (the frame refuses previews from then on), then the
    // apply, which waits for a running preview.
    m_pFrame->slot_showProgress(true, pFilter->name());
    ASSERT_EQ(m_pProcessor->applyFilter(), QLM::REZ_OK);
    // Amounts 10 to 14 are valid, so each call really writes a parameter after the apply was
    // started. No pixels are checked; the test asks only that the apply comes to its end.
    for (int i = 0; i < 5; ++i)
    {
        pFilter->changeParam(QStringLiteral("sl_Amount"), 10 + i);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_pFrame->doneCount() > 0; }, 30000));
    // A finished apply is not yet an idle processor, so the test also waits for that before the
    // fixture takes the panel and the frame down.
    EXPECT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
}

// Under xvfb-run with TZ_GRAB_DIR: the panel beside the view, the inverted square and its sharpened crop.
TEST_F(SharpenTest, GrabThePanelBesideTheView)
{
    CSharpFilter* pFilter = openPanel(tz::test::cameraLikeImage(QSize(3000, 2000)), QSize(900, 600));
    ASSERT_NE(pFilter, nullptr);
    // A release without a press counts as a click, so the square is centred on this point and
    // starts at (1825, 625).
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(1900, 700), pFilter);
    settle();
    // Resizing the column can trigger new layout and paint events, so everything settles once more
    // before the label is measured and the picture taken.
    m_pFrame->panelColumn()->adjustSize();
    settle();
    EXPECT_EQ(displayed().size(), QSize(150, 150));
    if (!tz::test::grabFolder().isEmpty())
        m_pFrame->grabWithPanel().save(tz::test::grabFolder() + QStringLiteral("/sharpen_panel.png"));
}
