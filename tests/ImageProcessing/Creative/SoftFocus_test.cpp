// The soft focus filters (1026 colour, 1027 black and white): the focus geometry, the composition at the
// slider ends, the blur's cache, tiles against one whole call, the view's preview against the applied
// result, the mouse and the marker on the test frame, the panel, bad input, the parameter lock under
// concurrent use, and grabs of the panel beside the view.

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Creative/CDesaturateFilter.h"
#include "Creative/CSoftFocusFilter.h"
#include "Image/CFIBitmap.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;

// Mode 0 gives command 1026, colour, and mode 1 gives 1027, black and white. Command and mode must
// agree, so the tests take their filters from here.
TIfaceContainer<CSoftFocusFilter> newFilter(int nMode)
{
    return TIfaceContainer<CSoftFocusFilter>(new CSoftFocusFilter(nMode, QLM::CMD_IDS(1026 + nMode), nullptr), false);
}

// Delivers posted events by type, without an event loop. Queued calls go first because they may
// themselves post a deleteLater; the deletions follow. A deferred deletion would otherwise wait
// for a loop that a plain TEST does not run.
void pumpDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The largest difference of a colour channel between two pictures of one size (alpha left out).
int maxChannelDifference(const QImage& a, const QImage& b, QPoint* pWhere = nullptr)
{
    // Both go to one format first, so that a difference in storage, such as premultiplied alpha,
    // is not taken for a difference in colour.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // 256 is more than two channel values can differ by, so pictures of unequal size fail each
    // upper bound in the tests.
    if (x.size() != y.size())
        return 256;
    int nMax = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
        {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            // Only a strictly larger difference moves pWhere, so it names the first of several
            // equal places in row order. For equal pictures it is left as the caller set it.
            if (d > nMax)
            {
                nMax = d;
                if (pWhere)
                    *pWhere = QPoint(i, j);
            }
        }
    return nMax;
}

// The mean difference of all colour channels.
double meanChannelDifference(const QImage& a, const QImage& b)
{
    // The size of the first picture rules and the second is read at the same coordinates, so it
    // must be as large, and neither may be empty.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double fSum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
        {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            fSum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Divides by three channels per pixel: one pixel that is off by 3 in red alone gives a mean of
    // 1. The 3.0 keeps the division in floating point.
    return fSum / (3.0 * x.width() * x.height());
}

// A release at a picture point, with that button.
void release(CSoftFocusFilter* pFilter, const QPointF& scene, Qt::MouseButton eButton = Qt::LeftButton,
             QWidget* pWidget = nullptr, bool* pAccepted = nullptr)
{
    // The event lives on the stack and travels as a pointer, so the filter has to be done with it
    // before slot_RemoteEvent returns.
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
    event.setScenePos(scene);
    event.setButton(eButton);
    event.setWidget(pWidget);
    // Qt creates events as accepted. Clearing the flag makes a later true mean that the filter
    // itself accepted it.
    event.setAccepted(false);
    pFilter->slot_RemoteEvent(QLM::RE_MOUSE_RELEASE, QVariant::fromValue(&event));
    if (pAccepted)
        *pAccepted = event.isAccepted();
}

// The filter prepared on the picture with item index nIndex, as the processor prepares it.
void prepareOn(CSoftFocusFilter* pFilter, CFIBitmap* pPicture, int nIndex = 0)
{
    // The index must be set before prepare, which compares it with the one last prepared to decide
    // on a new blur.
    pFilter->setItemIndex(nIndex);
    pFilter->prepare(pPicture);
}

// One whole call over the picture: the composition the filter gives with its current settings.
QImage wholeCall(CSoftFocusFilter* pFilter, const QImage& image, int nIndex = 0)
{
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> target(source->clone(), false);
    prepareOn(pFilter, source.getIface(), nIndex);
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that has a
    // result.
    EXPECT_EQ(pFilter->filter(source.getIface(), target.getIface(), QRect(QPoint(0, 0), image.size())), QLM::REZ_OK);
    // The deep copy gives the caller pixels of its own, independent of the target, which is
    // released on return.
    return target->toQImage(false).copy();
}

// The blurred background alone over the whole picture (what sharp 0 leaves).
QImage background(const CSoftFocusFilter::SWork& work, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Undoes the reduction: with dSoftScale 0.25 the painter enlarges by 4, so the quarter copy
    // covers the picture again. Smooth sampling and the Source mode matter, since the tests allow
    // one level of difference at most.
    painter.scale(1 / work.dSoftScale, 1 / work.dSoftScale);
    painter.drawImage(QPointF(0, 0), work.imgSoft);
    return image;
}

// The expected background in black and white, made by the desaturate filter itself rather than by
// a formula written again here; the composition test requires equality with it.
QImage grey(const QImage& image)
{
    QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size(), QImage::Format_ARGB32);
    CDesaturateFilter desaturate(QLM::CMD_IDS(1014), nullptr);
    // The row lengths are given in pixels. Width serves for both, because a 32-bit format needs no
    // padding at the end of a row.
    desaturate.desaturate(source.width(), source.height(), reinterpret_cast<const quint32*>(source.constBits()),
                          source.width(), reinterpret_cast<quint32*>(result.bits()), result.width(), 255);
    return result;
}

QImage flat(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Serves both commands with one class: m_nCommand holds the one that command() reports, so a test
// can open the colour and the grey panel in turn.
class SoftFocusTest : public tz::test::TProcessorPanelTest<CSoftFocusFilter>
{
protected:
    QLM::CMD_IDS command() const override { return QLM::CMD_IDS(m_nCommand); }
    // The command's filter with its panel opened by the processor on the test frame over the picture.
    CSoftFocusFilter* openPanel(int nCommand, const QImage& image, const QSize& viewport = QSize(800, 600))
    {
        // Has to be set before the panel is opened, since that is when the base needs the command.
        m_nCommand = nCommand;
        return openProcessorPanel(image, viewport);
    }
    // Reads the item's file into a bitmap of its own, so the tests see what was saved and not what
    // some filter still holds in memory.
    QImage fileOf(ImageItemContainer item)
    {
        TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap, false);
        EXPECT_EQ(bitmap->loadImage(item->name(true)), QLM::REZ_OK);
        return bitmap->toQImage(false).copy();
    }
    // A click on the view's viewport at a picture point.
    void click(const QPointF& scene, Qt::MouseButton eButton = Qt::LeftButton)
    {
        // mapFromScene rounds to whole viewport pixels. When zoomed out, the picture point that
        // arrives may therefore be off: at 0.25 one viewport pixel stands for 4 picture pixels.
        QTest::mouseClick(m_pFrame->view()->viewport(), eButton, Qt::NoModifier, m_pFrame->view()->mapFromScene(scene));
        QCoreApplication::processEvents();
    }

    int m_nCommand = 1026;
};
} // namespace

// Checks the numbers behind the focus without looking at pixels. The radius is the shorter side
// times sharp / 100, the inner stop is soft / 100 but at most 0.999, and the centre is the last
// click or the middle.
TEST(SoftFocusGeometryTest, RadiusCentreAndStopsFollowTheSlidersAndTheClick)
{
    struct SCase
    {
        QSize size;
        int nSharp, nSoft;
        QPointF click; // (-1, -1): none, the centre
        double fRadius;
        QPointF centre;
        double fStop;
    };
    // Worked through: 401 x 301 with sharp 25 gives 301 x 0.25 = 75.25, and 1000 x 20 with 70
    // gives 14 although the picture is long. Soft 100 is held at 0.999, which keeps the inner stop
    // apart from the one at 1. The third row has radius 0 with the focus on the far corner.
    const SCase cases[] = {
        {{400, 300}, 50, 0, {-1, -1}, 150, {200, 150}, 0.0}, {{300, 400}, 100, 100, {75, 300}, 300, {75, 300}, 0.999},
        {{640, 480}, 0, 30, {640, 480}, 0, {640, 480}, 0.3}, {{401, 301}, 25, 99, {100, 7}, 75.25, {100, 7}, 0.99},
        {{1000, 20}, 70, 50, {-1, -1}, 14, {500, 10}, 0.5},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " " << c.nSharp << "/"
                                        << c.nSoft);
        for (const int nMode : {0, 1})
        {
            TIfaceContainer<CSoftFocusFilter> filter = newFilter(nMode);
            filter->changeParam(QStringLiteral("sl_Sharp"), c.nSharp);
            filter->changeParam(QStringLiteral("sl_Soft"), c.nSoft);
            const TIfaceContainer<CFIBitmap> picture = bitmapOf(flat(c.size, QColor(90, 120, 150)));
            // The first preparation tells the filter the picture's size. Without it the release
            // below would be ignored.
            prepareOn(filter.getIface(), picture.getIface());
            // A negative x marks a row without a click.
            if (c.click.x() >= 0)
            {
                release(filter.getIface(), c.click);
                // Prepared again so that work() holds the radius, centre and gradient for the new
                // focus.
                prepareOn(filter.getIface(), picture.getIface());
            }
            const CSoftFocusFilter::SWork work = filter->work();
            EXPECT_DOUBLE_EQ(work.dRadius, c.fRadius);
            EXPECT_NEAR(work.ptCenter.x(), c.centre.x(), 1e-9);
            EXPECT_NEAR(work.ptCenter.y(), c.centre.y(), 1e-9);
            EXPECT_EQ(filter->params().szImage, c.size);
            EXPECT_EQ(filter->params().ptCenter, work.ptCenter);
            EXPECT_EQ(work.oGradient.center(), work.ptCenter);
            EXPECT_EQ(work.oGradient.focalPoint(), work.ptCenter);
            EXPECT_DOUBLE_EQ(work.oGradient.radius(), c.fRadius);
            // The gradient is opaque from the centre to the inner stop and fades to transparent at
            // the radius; the colour stays black throughout. With two stops, size() - 2 is the
            // first stop itself, so the checks below fit both cases.
            const QGradientStops stops = work.oGradient.stops();
            ASSERT_EQ(stops.size(), c.fStop == 0.0 ? 2 : 3) << "a stop at 0 twice is one stop";
            EXPECT_EQ(stops.first().first, 0.0);
            EXPECT_NEAR(stops[stops.size() - 2].first, c.fStop, 1e-12);
            EXPECT_EQ(stops.last().first, 1.0);
            EXPECT_EQ(stops.first().second, QColor::fromRgbF(0, 0, 0, 1));
            EXPECT_EQ(stops[stops.size() - 2].second, QColor::fromRgbF(0, 0, 0, 1));
            EXPECT_EQ(stops.last().second, QColor::fromRgbF(0, 0, 0, 0));
        }
    }
    // The filters let go in the loop may have left posted deletions, which are carried out here.
    pumpDeletes();
}

// First compares the ends of the sharp slider with a separately made background and with the
// source, then measures the fade between them on a flat colour, where each pixel tells its share
// of source and background.
TEST(SoftFocusCompositionTest, TheSliderEndsGiveBackgroundSourceAndTheirTransitions)
{
    const QImage photo = tz::test::cameraLikeImage(QSize(400, 300)).convertToFormat(QImage::Format_ARGB32);
    for (const int nMode : {0, 1})
    {
        SCOPED_TRACE(nMode);
        // Sharp 0: all background (grey with alpha 255, or the blurred picture).
        TIfaceContainer<CSoftFocusFilter> filter = newFilter(nMode);
        filter->changeParam(QStringLiteral("sl_Sharp"), 0);
        // Has to run before work() is read in the next line: the preparation inside it makes the
        // blurred copy that background() draws.
        const QImage none = wholeCall(filter.getIface(), photo);
        const QImage expected = nMode == 1 ? grey(photo) : background(filter->work(), photo.size());
        // Grey must match exactly; the enlarged blur may be off by one level from interpolation.
        EXPECT_LE(maxChannelDifference(none, expected), nMode == 1 ? 0 : 1);
        EXPECT_EQ(qAlpha(none.pixel(123, 45)), 255);
        if (nMode == 0)
        {
            // Guards against a background that is just the source, which the comparison above
            // could not tell.
            EXPECT_GT(maxChannelDifference(none, photo), 20) << "blurred";
            // Blurred strongly: the fine detail is gone.
            EXPECT_LT(std::abs(qRed(none.pixel(200, 150)) - qRed(none.pixel(203, 150))), 3);
        }

        // Sharp 1.00 centred on a landscape picture twice as wide as high (its corners lie beyond the
        // radius, the shorter side): the centre is the source's, the corners background.
        const QImage wide = tz::test::cameraLikeImage(QSize(600, 300)).convertToFormat(QImage::Format_ARGB32);
        filter->changeParam(QStringLiteral("sl_Sharp"), 100);
        // Index 1 marks this as another picture. Under index 0 the colour mode would keep the
        // blurred copy of the 400 x 300 photo.
        const QImage full = wholeCall(filter.getIface(), wide, 1);
        EXPECT_EQ(filter->work().dRadius, 300);
        const QImage wideBackground = nMode == 1 ? grey(wide) : background(filter->work(), wide.size());
        EXPECT_EQ(full.pixel(300, 150), wide.pixel(300, 150));
        // The corners are about 335 pixels from the centre at (300, 150), beyond the radius of
        // 300, so the background must show there unmixed.
        for (const QPoint corner : {QPoint(0, 0), QPoint(599, 0), QPoint(0, 299), QPoint(599, 299)})
            EXPECT_EQ(full.pixel(corner), wideBackground.pixel(corner)) << corner.x() << "," << corner.y();
        filter = nullptr;
    }

    // The transition on a flat colour over its grey: soft 1.00 an edge at 0.999 x radius, soft 0 half way
    // out half and half.
    const QImage red = flat(QSize(400, 300), QColor(220, 40, 40));
    // One pixel is enough, because the picture is flat and so is its grey.
    const QRgb greyRed = grey(red).pixel(0, 0);
    TIfaceContainer<CSoftFocusFilter> filter = newFilter(1);
    filter->changeParam(QStringLiteral("sl_Soft"), 100);
    // The sharp slider was not touched, so its first value, 50, gives the radius 300 x 0.5 = 150.
    QImage hard = wholeCall(filter.getIface(), red);
    // Radius 150 about (200, 150): an edge at 149.85.
    EXPECT_EQ(hard.pixel(200 + 148, 150), red.pixel(0, 0));
    EXPECT_EQ(hard.pixel(200 - 149, 150), red.pixel(0, 0));
    EXPECT_EQ(hard.pixel(200 + 151, 150), greyRed);
    EXPECT_EQ(hard.pixel(200 - 152, 150), greyRed);
    filter->changeParam(QStringLiteral("sl_Soft"), 0);
    const QImage soft = wholeCall(filter.getIface(), red);
    // 75 pixels out is half the radius. With soft 0 the fade begins at the centre, so source and
    // grey have equal shares here.
    const QRgb half = soft.pixel(200 + 75, 150);
    EXPECT_NEAR(qRed(half), (220 + qRed(greyRed)) / 2.0, 3);
    EXPECT_NEAR(qGreen(half), (40 + qGreen(greyRed)) / 2.0, 3);
    EXPECT_EQ(qAlpha(half), 255);
    // Linear: a quarter out three quarters source, three quarters out a quarter.
    EXPECT_NEAR(qRed(soft.pixel(200 + 37, 150)), 0.75 * 220 + 0.25 * qRed(greyRed), 3);
    // 112 of 150 is 0.747, which leaves about a quarter of the source.
    EXPECT_NEAR(qRed(soft.pixel(200 + 112, 150)), 0.25 * 220 + 0.75 * qRed(greyRed), 3);
    EXPECT_NEAR(qRed(soft.pixel(200, 150)), 220, 1);
    filter = nullptr;
    pumpDeletes();
}

// Counts the blurs through nBlurs and compares cache keys. The key for a new blur is the item
// index alone, so slider and focus changes must leave the blurred copy untouched.
TEST(SoftFocusCacheTest, TheColourModeBlursOncePerItemIndexAndTheGreyModeNever)
{
    // The sides are chosen so that rounding shows: 402 / 4 = 100.5 becomes 101 and 301 / 4 = 75.25
    // becomes 75.
    const QImage photo = tz::test::cameraLikeImage(QSize(402, 301));
    TIfaceContainer<CFIBitmap> picture = bitmapOf(photo);
    TIfaceContainer<CSoftFocusFilter> colour = newFilter(0);
    prepareOn(colour.getIface(), picture.getIface(), 0);
    CSoftFocusFilter::SWork work = colour->work();
    EXPECT_EQ(work.nBlurs, 1);
    EXPECT_EQ(work.iPreparedIndex, 0);
    EXPECT_EQ(work.dSoftScale, 0.25);
    EXPECT_EQ(work.imgSoft.size(), QSize(101, 75)) << "qRound(W / 4) x qRound(H / 4)";
    EXPECT_EQ(work.imgSoft.format(), QImage::Format_ARGB32);
    // The quarter copy sampled without smoothing, then blurred with sigma 10 (aperture 61) in place.
    QImage quarter(101, 75, QImage::Format_ARGB32);
    // The matrix uses the image's own memory, so what OpenCV writes below ends up in quarter.
    cv::Mat m = CFIBitmap::qImageToMat(&quarter);
    // The destination size is the matrix's own. OpenCV keeps an existing buffer when size and type
    // fit; a new one would leave quarter unfilled.
    cv::resize(picture->toMat(), m, m.size(), 0, 0, cv::INTER_NEAREST);
    // The aperture 61 is 6 x 10 + 1, three sigmas to each side and the middle. It is given
    // explicitly, along with the border mode, so that the comparison for equality can hold.
    cv::GaussianBlur(m, m, cv::Size(61, 61), 10, 10, cv::BORDER_REPLICATE);
    EXPECT_EQ(work.imgSoft, quarter);
    // Copies of a QImage share the key until one is changed, so an equal key later means the very
    // same blurred copy.
    const qint64 nKey = work.imgSoft.cacheKey();

    // Another preview of the same picture (sliders and focus moved): no new blur.
    colour->changeParam(QStringLiteral("sl_Sharp"), 80);
    release(colour.getIface(), QPointF(10, 10));
    prepareOn(colour.getIface(), picture.getIface(), 0);
    work = colour->work();
    EXPECT_EQ(work.nBlurs, 1);
    EXPECT_EQ(work.imgSoft.cacheKey(), nKey);
    // The new slider value did arrive: 301 x 0.8 = 240.8. The radius is worked out anew while the
    // blur is kept.
    EXPECT_DOUBLE_EQ(work.dRadius, 301 * 0.8);
    // The second picture of a run does.
    prepareOn(colour.getIface(), picture.getIface(), 1);
    EXPECT_EQ(colour->work().nBlurs, 2);
    EXPECT_EQ(colour->work().iPreparedIndex, 1);

    // Black and white: the grey filter's prepare, never a blur, the index never kept.
    TIfaceContainer<CSoftFocusFilter> bw = newFilter(1);
    EXPECT_FALSE(bw->greyPrepared());
    prepareOn(bw.getIface(), picture.getIface(), 0);
    prepareOn(bw.getIface(), picture.getIface(), 1);
    EXPECT_TRUE(bw->greyPrepared());
    EXPECT_EQ(bw->work().nBlurs, 0);
    EXPECT_TRUE(bw->work().imgSoft.isNull());
    // -1 stays for "nothing blurred" although two indices were prepared.
    EXPECT_EQ(bw->work().iPreparedIndex, -1);
    colour = nullptr;
    bw = nullptr;
    pumpDeletes();
}

TEST(SoftFocusPreviewTest, ThePreviewsBandsJoinIntoOneWholeCall)
{
    // A preview of the whole picture at scale 1 is the whole call's composition; it is made in bands.
    const QImage photo = tz::test::cameraLikeImage(QSize(900, 1300)).convertToFormat(QImage::Format_ARGB32);
    for (const int nMode : {0, 1})
    {
        SCOPED_TRACE(nMode);
        TIfaceContainer<CSoftFocusFilter> filter = newFilter(nMode);
        filter->changeParam(QStringLiteral("sl_Soft"), 20);
        // This also prepares the filter; the previews below rely on that preparation and do no
        // other.
        const QImage whole = wholeCall(filter.getIface(), photo);
        QImage src = photo;
        // The preview is drawn into a picture of its own, so src stays as the source for all
        // bands.
        QImage dst = photo.copy();
        filter->makePreview(&src, &dst, QRectF(0, 0, 900, 1300));
        QPoint where;
        // Allows two levels for rounding; a band drawn with the circle in the wrong place would
        // differ far more. The place of the worst pixel is printed to show which band it is in.
        EXPECT_LE(maxChannelDifference(dst, whole, &where), 2) << where.x() << "," << where.y();
        // A part of the picture at half scale: the circle where the part puts it.
        QImage part = photo.copy(100, 200, 600, 800).scaled(300, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage shown = part.copy();
        // The rectangle is in picture coordinates and twice the size of the image, which tells the
        // filter the scale. The radius of 900 x 0.5 = 450 picture pixels becomes 225 here, and the
        // fade begins at a fifth of that, 45.
        filter->makePreview(&part, &shown, QRectF(100, 200, 600, 800));
        // The centre (450, 650) is at (175, 225) of the half-scale part: sharp there.
        EXPECT_LE(maxChannelDifference(shown.copy(170, 220, 10, 10), part.copy(170, 220, 10, 10)), 1);
        // The patch covers the picture from (100, 200) to about (140, 240). Even its nearest point
        // is over 500 pixels from the centre, beyond the radius of 450.
        EXPECT_GT(maxChannelDifference(shown.copy(0, 0, 20, 20), part.copy(0, 0, 20, 20)), 5) << "background";
        filter = nullptr;
    }
    pumpDeletes();
}

// Runs the processor over two different pictures and compares each saved file with a separate
// filter's single call, both in all pixels and along the tile lines.
TEST_F(SoftFocusTest, ARunOverTwoPicturesBlursEachAndTilesAgreeWithOneWholeCall)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1230, 760)).convertToFormat(QImage::Format_ARGB32);
    for (const int nMode : {0, 1})
    {
        SCOPED_TRACE(nMode);
        ImageItemContainer first = picture(m_nNextId++, image);
        // Mirrored, so that the first picture's blurred copy would be plainly wrong for it.
        ImageItemContainer second = picture(m_nNextId++, image.mirrored(true, false));
        TIfaceContainer<CSoftFocusFilter> filter = newFilter(nMode);
        filter->changeParam(QStringLiteral("sl_Sharp"), 45);
        filter->changeParam(QStringLiteral("sl_Soft"), 30);
        // The focus near a tile corner, so that the circle and its transition cross the tile lines.
        filter->setImages({first, second});
        // setupGUI takes the picture size from the images, so setImages comes before it and the
        // release after it. A release before any size is known would be ignored.
        ASSERT_TRUE(filter->setupGUI());
        release(filter.getIface(), QPointF(520, 480));
        tz::test::CRecordingFrame frame;
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor({first, second}, filter.getIface(), &frame),
                                                   false);
        ASSERT_EQ(processor->applyFilterSync(), QLM::REZ_OK);
        // One blur for each picture and not one for each tile; black and white needs none.
        EXPECT_EQ(filter->work().nBlurs, nMode == 0 ? 2 : 0);

        for (const auto& [item, source] : {std::pair{first, image}, std::pair{second, image.mirrored(true, false)}})
        {
            const QImage tiled = fileOf(item);
            TIfaceContainer<CSoftFocusFilter> one = newFilter(nMode);
            one->changeParam(QStringLiteral("sl_Sharp"), 45);
            one->changeParam(QStringLiteral("sl_Soft"), 30);
            // Gives the new filter its size, so that the release in the next line counts.
            // wholeCall then prepares again with the focus in place.
            prepareOn(one.getIface(), bitmapOf(source).getIface());
            release(one.getIface(), QPointF(520, 480));
            const QImage whole = wholeCall(one.getIface(), source);
            QPoint where;
            EXPECT_LE(maxChannelDifference(tiled, whole, &where), 2) << where.x() << "," << where.y();
            // No seam: across each tile line the step is the whole call's step.
            for (const int nLine : {500, 1000})
            {
                // Adds up the green step from the column before the tile line to the column on it,
                // over all rows, for both results. The picture's own edges appear in both sums, so
                // a difference between the averages comes from the tiling.
                double fTiled = 0, fWhole = 0;
                for (int y = 0; y < 760; ++y)
                {
                    fTiled += std::abs(qGreen(tiled.pixel(nLine, y)) - qGreen(tiled.pixel(nLine - 1, y)));
                    fWhole += std::abs(qGreen(whole.pixel(nLine, y)) - qGreen(whole.pixel(nLine - 1, y)));
                }
                EXPECT_NEAR(fTiled / 760, fWhole / 760, 0.5) << "column " << nLine;
            }
            // Exact equality: the focus point lies in the fully opaque part, where no background
            // may be mixed in.
            EXPECT_EQ(tiled.pixel(520, 480), source.pixel(520, 480)) << "the focus point is sharp";
            EXPECT_GT(maxChannelDifference(tiled, source), 20);
            if (!tz::test::grabFolder().isEmpty() && item == first)
                tiled.save(tz::test::grabFolder() + (nMode == 0 ? QStringLiteral("/softfocus_after.png")
                                                                : QStringLiteral("/bwfocus_after.png")));
            one = nullptr;
        }
        processor = nullptr;
        filter = nullptr;
        pumpDeletes();
    }
}

// Compares what the view shows at a reduced scale with the file after applying, reduced in the
// same way. Both must have the circle and the fade in the same place although the preview works on
// far fewer pixels.
TEST_F(SoftFocusTest, APreviewAtAQuarterShowsTheFinalRunsComposition)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1600, 1200)).convertToFormat(QImage::Format_ARGB32);
    for (const int nMode : {0, 1})
    {
        SCOPED_TRACE(nMode);
        CSoftFocusFilter* pFilter = openPanel(1026 + nMode, image, QSize(600, 450));
        ASSERT_NE(pFilter, nullptr);
        // At 0.25 the picture is 400 x 300 and fits the viewport of 600 x 450, so the preview
        // covers all of it.
        m_pFrame->view()->scale(0.25, false);
        settle();
        ASSERT_NEAR(m_pFrame->view()->transform().m11(), 0.25, 1e-9);
        pFilter->changeParam(QStringLiteral("sl_Soft"), 40);
        // Both coordinates are multiples of 4, so at this zoom the click falls on a whole viewport
        // pixel and the centre can be compared exactly below.
        click(QPointF(1000, 500));
        settle();
        // Stops here when there is no preview, since last() may not be called on an empty list.
        ASSERT_FALSE(m_pFrame->previews().isEmpty());
        const auto [preview, rect] = m_pFrame->previews().last();
        // The whole picture at the view's scale (the view's grid may add a pixel).
        EXPECT_TRUE(rect.contains(QRectF(0, 0, 1600, 1200)));
        ASSERT_NEAR(preview.width(), 400, 2);
        ASSERT_NEAR(preview.height(), 300, 2);
        EXPECT_EQ(pFilter->params().ptCenter, QPointF(1000, 500));
        apply();
        // The applied picture drawn the way the view draws its preview's part.
        QImage reduced(preview.size(), QImage::Format_ARGB32);
        reduced.fill(Qt::black);
        {
            QPainter painter(&reduced);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(0, 0, preview.width(), preview.height()), fileOf(m_oItem), rect);
        }
        // The preview is reduced first and composed after, the file the other way round, so small
        // differences are expected and only the mean is bounded tightly.
        EXPECT_LT(meanChannelDifference(preview, reduced), 2.0);
        // Inside the circle and far outside alike.
        for (const QPoint at : {QPoint(250, 125), QPoint(20, 280), QPoint(380, 20), QPoint(300, 125)})
        {
            const QRgb p = preview.pixel(at), q = reduced.pixel(at);
            EXPECT_NEAR(qRed(p), qRed(q), 6) << at.x() << "," << at.y();
            EXPECT_NEAR(qGreen(p), qGreen(q), 6) << at.x() << "," << at.y();
        }
        reset();
    }
}

// Sends the events mostly by hand, so that the accepted flag can be read, and once through a real
// click. Releases change the focus and issue commands, moves touch the cursor only, and presses
// change nothing.
TEST_F(SoftFocusTest, AReleaseMovesTheFocusAMoveSetsTheMarkerCursorAPressIsOnlyAccepted)
{
    CSoftFocusFilter* pFilter = openPanel(1026, tz::test::cameraLikeImage(QSize(640, 480)));
    ASSERT_NE(pFilter, nullptr);
    QWidget* pViewport = m_pFrame->view()->viewport();
    struct SCase
    {
        QPointF scene;
        Qt::MouseButton eButton;
        QPointF expected;
    };
    // The point is rounded to whole pixels and then held inside the picture: 100.4 becomes 100 and
    // 200.6 becomes 201, and (5000, -30) becomes (640, 0). The far edges themselves are allowed.
    // The button makes no difference.
    const SCase cases[] = {
        {{100.4, 200.6}, Qt::LeftButton, {100, 201}}, {{5000, -30}, Qt::RightButton, {640, 0}},
        {{-7, 900}, Qt::MiddleButton, {0, 480}},      {{640, 480}, Qt::LeftButton, {640, 480}},
        {{320, 240}, Qt::RightButton, {320, 240}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scene.x() << "," << c.scene.y());
        // Commands pile up over the cases, so the check below looks at the first two after this
        // count.
        const int nBefore = int(m_pFrame->commands().size());
        bool bAccepted = false;
        release(pFilter, c.scene, c.eButton, pViewport, &bAccepted);
        // Lets queued commands arrive before they are read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(bAccepted);
        EXPECT_EQ(pFilter->params().ptCenter, c.expected);
        // The relative point is the rounded and bounded one divided by the size: (100, 201) gives
        // 100 / 640 = 0.15625 and 201 / 480 = 0.41875.
        EXPECT_EQ(pFilter->params().ptRelCenter, QPointF(c.expected.x() / 640, c.expected.y() / 480));
        EXPECT_EQ(commandIds().mid(nBefore).mid(0, 2), (QList<int>{0, 8}));
    }
    // A real click on the view does the same.
    click(QPointF(200, 100), Qt::RightButton);
    EXPECT_NEAR(pFilter->params().ptCenter.x(), 200, 1);
    EXPECT_NEAR(pFilter->params().ptCenter.y(), 100, 1);
    settle();
    // The panel's set-up again: the point in pixels to the middle, the lasting relative point kept for the
    // next preparation.
    const QPointF relative = pFilter->params().ptRelCenter;
    EXPECT_TRUE(pFilter->setupGUI());
    EXPECT_EQ(pFilter->params().ptCenter, QPointF(320, 240));
    EXPECT_EQ(pFilter->params().ptRelCenter, relative);
    TIfaceContainer<CFIBitmap> bitmap = bitmapOf(tz::test::cameraLikeImage(QSize(640, 480)));
    // Preparing works the pixels out of the relative point again: about 200 / 640 of a width of
    // 640 brings the clicked 200 back in place of the middle, 320.
    prepareOn(pFilter, bitmap.getIface());
    EXPECT_NEAR(pFilter->params().ptCenter.x(), 200, 1);

    // A move: the marker as the cursor, hot spot in its centre, one cursor for the process; logged.
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        tz::test::sendSceneMouse(QLM::RE_MOUSE_MOVE, QPointF(50, 50), pViewport, nullptr,
                                 [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { pFilter->slot_RemoteEvent(e, payload); });
        EXPECT_TRUE(capture.contains(QStringLiteral("CSoftFocusFilter::onMouseMove setCursor")));
    }
    const QCursor cursor = pViewport->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    // 23 is odd, so pixel 11 has 11 pixels on each side and the hot spot is the exact middle.
    EXPECT_EQ(cursor.hotSpot(), QPoint(11, 11));
    EXPECT_EQ(cursor.pixmap().size(), QSize(23, 23));
    EXPECT_EQ(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32), pFilter->marker());
    // A second filter, in the other mode and on another widget, shows that the cursor does not
    // belong to one filter.
    TIfaceContainer<CSoftFocusFilter> other = newFilter(1);
    QWidget elsewhere;
    tz::test::sendSceneMouse(QLM::RE_MOUSE_MOVE, QPointF(5, 5), &elsewhere, nullptr,
                             [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                             { other->slot_RemoteEvent(e, payload); });
    EXPECT_EQ(elsewhere.cursor().pixmap().cacheKey(), cursor.pixmap().cacheKey()) << "built once per process";
    // A move without a widget, logging off: nothing, and nothing said.
    {
        tz::test::CMessageCapture capture;
        tz::test::sendSceneMouse(QLM::RE_MOUSE_MOVE, QPointF(5, 5), nullptr, nullptr,
                                 [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { other->slot_RemoteEvent(e, payload); });
        tz::test::sendSceneMouse(QLM::RE_MOUSE_MOVE, QPointF(5, 5), &elsewhere, nullptr,
                                 [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { other->slot_RemoteEvent(e, payload); });
        EXPECT_FALSE(capture.contains(QStringLiteral("setCursor")));
    }

    // A press: accepted, nothing else.
    const CSoftFocusFilter::SParams before = pFilter->params();
    const int nCommands = int(m_pFrame->commands().size());
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(QPointF(10, 10));
    press.setAccepted(false);
    pFilter->slot_RemoteEvent(QLM::RE_MOUSE_PRESS, QVariant::fromValue(&press));
    QCoreApplication::processEvents();
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(pFilter->params().ptCenter, before.ptCenter);
    EXPECT_EQ(int(m_pFrame->commands().size()), nCommands);

    // Before any size is known a release does nothing.
    bool bAccepted = true;
    // bAccepted starts as true, so false can only come from the release having been left
    // unaccepted.
    release(other.getIface(), QPointF(3, 3), Qt::LeftButton, nullptr, &bAccepted);
    EXPECT_FALSE(bAccepted);
    // The relative point keeps its first value, the middle.
    EXPECT_EQ(other->params().ptRelCenter, QPointF(0.5, 0.5));
    other = nullptr;
}

// Finds the marker in a grab of the viewport as the box around all pixels that are not the ground
// colour. The size must stay the same at each zoom, so the marker is drawn in view pixels and not
// scaled with the picture.
TEST_F(SoftFocusTest, TheMarkerIsTwentyThreePixelsOnTheFocusAtAnyZoom)
{
    // A flat picture stays flat through blur and composition: every other pixel on it is the marker's.
    const QColor ground(120, 160, 90);
    CSoftFocusFilter* pFilter = openPanel(1026, flat(QSize(1200, 900), ground), QSize(700, 500));
    ASSERT_NE(pFilter, nullptr);
    VIEWER::CMainView* pView = m_pFrame->view();
    for (const double fZoom : {0.25, 1.0, 2.0})
    {
        SCOPED_TRACE(fZoom);
        pView->scale(fZoom, false);
        settle();
        ASSERT_NEAR(pView->transform().m11(), fZoom, 1e-9);
        // The focus in the middle of what the view shows.
        const QPointF focus = pView->mapToScene(pView->viewport()->rect().center()).toPoint();
        release(pFilter, focus, Qt::LeftButton, pView->viewport());
        settle();
        pView->viewport()->repaint();
        const QImage shot = pView->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QPoint at = pView->mapFromScene(pFilter->params().ptCenter);
        // Starts as a null rectangle; uniting it with the first pixel gives that pixel, and each
        // further one widens the box.
        QRect marked;
        // Searches 40 pixels around the expected place, cut at the borders of the grab. That
        // leaves room to notice a marker that is too large or moved.
        for (int y = std::max(0, at.y() - 40); y < std::min(shot.height(), at.y() + 40); ++y)
            for (int x = std::max(0, at.x() - 40); x < std::min(shot.width(), at.x() + 40); ++x)
                if (!tz::test::nearColour(QColor(shot.pixel(x, y)), ground, 2))
                    marked |= QRect(x, y, 1, 1);
        EXPECT_EQ(marked.size(), QSize(23, 23));
        // Two pixels of slack for rounding between picture and view coordinates.
        EXPECT_LE((marked.center() - at).manhattanLength(), 2)
            << marked.center().x() << "," << marked.center().y() << " for " << at.x() << "," << at.y();
        // The box is 23 wide and high, so center() is its true middle pixel and not one beside it.
        EXPECT_EQ(QColor(shot.pixel(marked.center())), QColor(89, 89, 89)) << "the centre dot";
        if (!tz::test::grabFolder().isEmpty())
            shot.save(tz::test::grabFolder() + QStringLiteral("/softfocus_marker_%1.png").arg(int(fZoom * 100)));
    }
}

// Runs the same checks on both forms, which differ in title, one tool tip and word wrap. Then it
// follows a slider change into the filter, and last the filter's values into a slider that is not
// part of the panel.
TEST_F(SoftFocusTest, ANewFilterShowsItsSliderValuesAndTellsChangesApart)
{
    struct SForm
    {
        int nCommand;
        const char* szTitle;
        const char* szSoftTip;
        bool bWrap;
    };
    // The texts are compared word for word with the forms, so a change of wording there has to be
    // made here too.
    for (const SForm& f : {SForm{1026, "Мягкий фокус", "Изменение резкости перехода", false},
                           SForm{1027, "Черно-белый фокус", "Изменение коэффициента резкости перехода", true}})
    {
        SCOPED_TRACE(f.nCommand);
        CSoftFocusFilter* pFilter = openPanel(f.nCommand, tz::test::cameraLikeImage(QSize(500, 400)));
        ASSERT_NE(pFilter, nullptr);
        QWidget* pPanel = m_pFrame->panel();
        ASSERT_NE(pPanel, nullptr);
        EXPECT_EQ(pPanel->objectName(), QStringLiteral("Frame"));
        EXPECT_TRUE(pPanel->property("isFilterFrame").toBool());
        auto* pSharp = pPanel->findChild<QSlider*>(QStringLiteral("sl_Sharp"));
        auto* pSoft = pPanel->findChild<QSlider*>(QStringLiteral("sl_Soft"));
        ASSERT_NE(pSharp, nullptr);
        ASSERT_NE(pSoft, nullptr);
        EXPECT_EQ(pSharp->value(), 50);
        EXPECT_EQ(pSoft->value(), 0);
        EXPECT_EQ(pPanel->findChild<QSpinBox*>(QStringLiteral("sp_Sharp"))->value(), 50);
        EXPECT_EQ(pSharp->maximum(), 100);
        EXPECT_EQ(pSoft->minimum(), 0);
        EXPECT_EQ(pSharp->toolTip(), QStringLiteral("Изменение радиуса глубины резкости"));
        EXPECT_EQ(pSoft->toolTip(), QString::fromUtf8(f.szSoftTip));
        const QLabel* pTitle = pPanel->findChild<QLabel*>(QStringLiteral("label_5"));
        ASSERT_NE(pTitle, nullptr);
        EXPECT_EQ(pTitle->text(), QString::fromUtf8(f.szTitle));
        EXPECT_EQ(pTitle->wordWrap(), f.bWrap);
        EXPECT_EQ(pPanel->findChild<QLabel*>(QStringLiteral("label_Sharp"))->text(),
                  QStringLiteral("Радиус глубины резкости"));
        EXPECT_EQ(pPanel->findChild<QLabel*>(QStringLiteral("label_Soft"))->text(),
                  QStringLiteral("Резкость перехода"));
        EXPECT_EQ(pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->text(), QStringLiteral("Применить"));
        EXPECT_EQ(pPanel->findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->text(),
                  QStringLiteral("Отказаться"));
        EXPECT_EQ(pFilter->params().szImage, QSize(500, 400)) << "setupGUI took the catalogue size";
        EXPECT_FALSE(m_pFrame->previews().isEmpty()) << "setupGUI asked for a first preview";
        // The spin box follows the slider; the slider's change reaches the filter.
        pSharp->setValue(70);
        EXPECT_EQ(pPanel->findChild<QSpinBox*>(QStringLiteral("sp_Sharp"))->value(), 70);
        settle();
        EXPECT_DOUBLE_EQ(pFilter->params().dSharp, 0.7);

        struct SCase
        {
            const char* szName;
            int nValue;
            bool bExpected;
        };
        // The order matters, as each row builds on the ones before. 70 is what the slider has just
        // set, so it is no change; 100 is a change the first time and not the second. The last two
        // names are not sliders of this filter.
        const SCase cases[] = {
            {"sl_Sharp", 70, false}, {"sl_Sharp", 71, true}, {"sl_Soft", 0, false}, {"sl_Soft", 100, true},
            {"sl_Soft", 100, false}, {"sp_Soft", 3, false},  {"paramX", 1, false},
        };
        for (const SCase& c : cases)
            EXPECT_EQ(pFilter->changeParam(QString::fromLatin1(c.szName), c.nValue), c.bExpected)
                << c.szName << " " << c.nValue;
        EXPECT_DOUBLE_EQ(pFilter->params().dSoft, 1.0);
        // setGUISettings hands the filter's values to its sliders only.
        QSlider other;
        other.setObjectName(QStringLiteral("sl_Soft"));
        pFilter->setGUISettings(&other);
        EXPECT_EQ(other.value(), 99) << "the slider's own maximum bounds it";
        other.setMaximum(100);
        pFilter->setGUISettings(&other);
        EXPECT_EQ(other.value(), 100);
        other.setObjectName(QStringLiteral("sl_Other"));
        other.setValue(3);
        // The name decides: a slider the filter does not know keeps its value, here 3.
        pFilter->setGUISettings(&other);
        EXPECT_EQ(other.value(), 3);
        reset();
    }
}

// Uses a filter without a panel and without pictures, where slots and view events must do no harm,
// then gives it a panel and takes it away again to see that the connections go too.
TEST_F(SoftFocusTest, TheSlotsNothingConnectsReportAndAGonePanelIsDisconnected)
{
    TIfaceContainer<CSoftFocusFilter> filter = newFilter(0);
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        // The slots are called by name, and invokeMethod returns true only if one with this name
        // and argument type exists. Renaming a slot or changing int to double therefore fails
        // here.
        for (const char* szSlot : {"slot_SliderSharp", "slot_SliderSoft"})
            EXPECT_TRUE(QMetaObject::invokeMethod(filter.getIface(), szSlot, Q_ARG(int, 40)));
        for (const char* szSlot : {"slot_SpinSharp", "slot_ChangeSharp", "slot_SpinSoft", "slot_ChangeSoft"})
            EXPECT_TRUE(QMetaObject::invokeMethod(filter.getIface(), szSlot, Q_ARG(double, 0.4)));
        // Two slots taking int and four taking double, each logging one line.
        EXPECT_EQ(capture.lines().filter(QStringLiteral("ASSERT(0) == 0")).size(), 6);
    }
    // No pictures at the set-up: logged, the size stays unknown, and the view's events do nothing.
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        EXPECT_TRUE(filter->setupGUI());
        EXPECT_EQ(capture.lines().filter(QStringLiteral("ASSERT(0) == 0")).size(), 1);
    }
    EXPECT_FALSE(filter->params().szImage.isValid());
    QImage canvas(60, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    const QImage blank = canvas.copy();
    {
        // The inner scope ends the painter before the canvas is compared.
        QPainter painter(&canvas);
        filter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(canvas, blank);
    bool bAccepted = true;
    release(filter.getIface(), QPointF(5, 5), Qt::LeftButton, nullptr, &bAccepted);
    EXPECT_FALSE(bAccepted);
    const QMetaObject* pMeta = filter->metaObject();
    // Looked up by its written signature, as string-based connections do.
    EXPECT_GE(pMeta->indexOfSignal("signal_ChangeSharp(double)"), 0);
    EXPECT_GE(pMeta->indexOfSignal("signal_ChangeSoft(double)"), 0);

    std::unique_ptr<QWidget> pPanel = tz::test::loadPanelForm(filter.getIface());
    ASSERT_NE(pPanel, nullptr);
    filter->setQWidget(pPanel.get());
    auto* pLabel = pPanel->findChild<QLabel*>(QStringLiteral("label_5"));
    ASSERT_NE(pLabel, nullptr);
    // A slot of the panel's connected the way the spin boxes once were: the slider moved by the slot.
    QMetaObject::invokeMethod(filter.getIface(), "slot_ChangeSharp", Q_ARG(double, 0.3));
    // The slot takes a fraction and the slider counts in hundredths, so 0.3 arrives as 30. Before
    // setQWidget the same slot had no slider to move.
    EXPECT_EQ(pPanel->findChild<QSlider*>(QStringLiteral("sl_Sharp"))->value(), 30);
    // Any later emission would now overwrite the label's text, which makes the label a witness for
    // the disconnection.
    QObject::connect(filter.getIface(), SIGNAL(signal_WantSetupControll(QString)), pLabel, SLOT(setText(QString)));
    // Taking the panel away must also cut connections to widgets inside it, not only those to the
    // panel itself. The label is still alive, so only a disconnect can keep its text.
    filter->setQWidget(nullptr);
    emit filter->signal_WantSetupControll(QStringLiteral("gone"));
    EXPECT_NE(pLabel->text(), QStringLiteral("gone"));
    filter = nullptr;
    pumpDeletes();
}

// With such a picture the filter has no blurred copy to compose with, so preview, direct call and
// processor run must all hand the picture back unchanged and still report success.
TEST_F(SoftFocusTest, APictureOfTenPixelsOrLessGetsNoBlur)
{
    const QImage tiny = tz::test::cameraLikeImage(QSize(10, 7)).convertToFormat(QImage::Format_ARGB32);
    // A large picture first, whose blur must not serve the tiny one.
    TIfaceContainer<CSoftFocusFilter> filter = newFilter(0);
    prepareOn(filter.getIface(), bitmapOf(tz::test::cameraLikeImage(QSize(300, 200))).getIface(), 0);
    ASSERT_FALSE(filter->work().imgSoft.isNull());
    const TIfaceContainer<CFIBitmap> source = bitmapOf(tiny);
    // Under the new index the old copy has to be dropped even though no new one takes its place;
    // otherwise the large picture's blur would be drawn into the tiny one.
    prepareOn(filter.getIface(), source.getIface(), 1);
    EXPECT_TRUE(filter->work().imgSoft.isNull());
    // The preview stays as it came, at any view size.
    for (const QSize size : {QSize(10, 7), QSize(400, 280)})
    {
        // Scaling changes only the view's image; the rectangle below still names the 10 x 7
        // picture. The limit therefore goes by the picture and not by what is shown.
        QImage src = tiny.scaled(size);
        QImage dst = src.copy();
        filter->makePreview(&src, &dst, QRectF(0, 0, 10, 7));
        EXPECT_EQ(dst, src);
    }
    TIfaceContainer<CFIBitmap> target(source->clone(), false);
    // Having no background is not an error: the call returns REZ_OK, and the target, a clone,
    // keeps the source's pixels.
    EXPECT_EQ(filter->filter(source.getIface(), target.getIface(), QRect(0, 0, 10, 7)), QLM::REZ_OK);
    EXPECT_TRUE(tz::test::samePixels(target.getIface(), source.getIface()));
    filter = nullptr;

    // Through the processor: the file keeps its pixels.
    ImageItemContainer item = picture(m_nNextId++, tiny);
    TIfaceContainer<CSoftFocusFilter> run = newFilter(0);
    tz::test::CRecordingFrame frame;
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, run.getIface(), &frame), false);
    ASSERT_EQ(processor->applyFilterSync(), QLM::REZ_OK);
    EXPECT_EQ(fileOf(item), tiny);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    processor = nullptr;
    run = nullptr;
    pumpDeletes();
}

// Under ./test --threads: the panel and the mouse write the focus and the sliders while previews and an
// apply read them on workers.
TEST_F(SoftFocusTest, PanelAndMouseWhilePreviewsAndAnApplyRun)
{
    for (const int nMode : {0, 1})
    {
        SCOPED_TRACE(nMode);
        CSoftFocusFilter* pFilter =
            openPanel(1026 + nMode, tz::test::cameraLikeImage(QSize(1100, 800)), QSize(600, 450));
        ASSERT_NE(pFilter, nullptr);
        QSlider* pSharp = m_pFrame->panel()->findChild<QSlider*>(QStringLiteral("sl_Sharp"));
        QWidget* pViewport = m_pFrame->view()->viewport();
        // Each round moves slider and focus together, from 20 to 75 and from (0, 0) to (880, 660),
        // inside the picture. The repaint draws the marker while a worker may be reading the same
        // values.
        for (int i = 0; i < 12; ++i)
        {
            pSharp->setValue(20 + 5 * i);
            release(pFilter, QPointF(80 * i, 60 * i), Qt::LeftButton, pViewport);
            QCoreApplication::processEvents();
            pViewport->repaint();
        }
        m_pFrame->panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
        m_pFrame->slot_showProgress(true, pFilter->name());
        // applyFilter returns while the work goes on, unlike applyFilterSync, so the loop below
        // can write parameters during the run.
        ASSERT_EQ(m_pProcessor->applyFilter(), QLM::REZ_OK);
        for (int i = 0; i < 5; ++i)
        {
            pFilter->changeParam(QStringLiteral("sl_Soft"), 10 + i);
            release(pFilter, QPointF(100 + 10 * i, 100), Qt::LeftButton, pViewport);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_pFrame->doneCount() > 0; }, 30000));
        // The processor must have finished before reset(), as its worker still uses the filter
        // until then.
        EXPECT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
        reset();
    }
}

// Under xvfb-run with TZ_GRAB_DIR: the panel beside the view after a click, colour and grey.
TEST_F(SoftFocusTest, GrabThePanelBesideTheView)
{
    // The values go into the filter first and into the sliders after, so the panel shows what the
    // filter holds and the sliders bring it no new value.
    for (const int nMode : {0, 1})
    {
        SCOPED_TRACE(nMode);
        CSoftFocusFilter* pFilter =
            openPanel(1026 + nMode, tz::test::cameraLikeImage(QSize(3000, 2000)), QSize(900, 600));
        ASSERT_NE(pFilter, nullptr);
        pFilter->changeParam(QStringLiteral("sl_Sharp"), 35);
        pFilter->changeParam(QStringLiteral("sl_Soft"), 30);
        m_pFrame->panel()->findChild<QSlider*>(QStringLiteral("sl_Sharp"))->setValue(35);
        m_pFrame->panel()->findChild<QSlider*>(QStringLiteral("sl_Soft"))->setValue(30);
        // Away from the middle of the 3000 x 2000 picture, so that the moved circle can be seen in
        // the grab.
        click(QPointF(1900, 800));
        settle();
        // The column is fitted to its contents and settled again before the grab, so that the
        // layout is complete in the picture.
        m_pFrame->panelColumn()->adjustSize();
        settle();
        EXPECT_TRUE(m_pFrame->view()->isPreviewShown());
        if (!tz::test::grabFolder().isEmpty())
            m_pFrame->grabWithPanel().save(tz::test::grabFolder() + (nMode == 0
                                                                         ? QStringLiteral("/softfocus_panel.png")
                                                                         : QStringLiteral("/bwfocus_panel.png")));
        reset();
    }
}
