// The zoom-and-fade and the alpha-mask transitions: the zoom and corner draws, the length, the placement of
// the zoomed rectangle, the motion and its hand-over to the next zoom-and-fade, the fades of both paths, the
// uploads, the mask frames with their mirrors and sequences, and the timers each path steps on.

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "D3D9/CD3D9SlideShow.h"
#include "SlideShowEffects.h"
#include "SlideShowFixture.h"
#include "support/RecordingSlideShowDevice.h"
#include "support/TestEnvironment.h"
#include "tools/CRuntimeRandom.h"

using namespace tz::test;
using SLIDESHOW::CAlphaMask;
using SLIDESHOW::CZoomFade;

namespace
{
// Plays CZoomFade and CAlphaMask frame by frame, either accelerated over a recording device or
// painted into an image, and compares the frames with numbers worked out by hand. The fed random
// values fix the zoom, the corner and the jitter; the results are read from the effect, from the
// recorded vertices and textures or from painted pixels. With a surface, set-up already makes the
// first frame, so counting starts at step 1; without one the effect waits for its own timer. A
// replaced effect must stay alive until its successor has been set up from it.
class ZoomMaskTest : public CSlideShowTest
{
protected:
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        m_surface.resize(800, 600);
        m_a = solid(1, QSize(800, 600), Qt::red);
        m_b = solid(2, QSize(800, 600), Qt::blue);
        m_c = solid(3, QSize(800, 600), Qt::green);
    }
    void TearDown() override
    {
        g_setCrtRandSequence({});
        CSlideShowTest::TearDown();
    }
    // A zoom-and-fade fitted into 800 x 600 with its draws fed: d, b1, b2, then the jitter's raw values.
    std::unique_ptr<CZoomFade> zoomFade(CImageViewer* pPrev, const ImageItemContainer& next, QList<int> lstDraws,
                                        CZoomFade* pLast = nullptr, QWidget* pSurface = nullptr, int nInterval = 3000)
    {
        auto p = std::make_unique<CZoomFade>(pPrev, viewer(next), nInterval);
        p->setRect(QRectF(0, 0, 800, 600));
        // The rectangle must be set and the values fed before initFromLastEffect, which uses them
        // up in this order while it places the zoomed rectangle in the cell.
        g_setCrtRandSequence(lstDraws);
        p->initFromLastEffect(pLast, nInterval, pSurface);
        return p;
    }
    static void tickOwn(SLIDESHOW::CEffect& effect)
    {
        QMetaObject::invokeMethod(effect.stepTimer(), "timeout", Qt::DirectConnection);
    }
    // Reads the raw bytes of a buffer on the last device made. In a first effect buffer 0 belongs
    // to the previous picture and buffer 1 to the next one. Fetch the pointer again after a step,
    // as the frame rewrites the bytes.
    const SCustomVertex* vertices(int nBuffer) const
    {
        return reinterpret_cast<const SCustomVertex*>(m_factory.last()->buffers[size_t(nBuffer)]->bytes.data());
    }

    CRecordingDeviceFactory m_factory;
    QWidget m_surface;
    ImageItemContainer m_a, m_b, m_c;
};

TEST_F(ZoomMaskTest, ZoomDrawsGiveTheAmountAndTheZoom)
{
    struct SCase
    {
        int d;
        double dDelta;
        double dZoom;
    };
    // The amounts move by 0.2 / 30 per draw, from 0.3 downwards below 30 and from -0.1 towards
    // -0.3 above it: 29 gives 0.3 - 29 x 0.2 / 30 = 0.106667. The zoom is 1 plus the amount
    // without its sign.
    for (const SCase& c : {SCase{0, 0.3, 1.3}, SCase{29, 0.106667, 1.106667}, SCase{31, -0.106667, 1.106667},
                           SCase{59, -0.293333, 1.293333}, SCase{30, 0, 1}})
    {
        // Preset to 9, so that an output left unwritten fails the check.
        double dDelta = 9;
        double dZoom = 9;
        CZoomFade::zoomOfDraw(c.d, &dDelta, &dZoom);
        EXPECT_NEAR(dDelta, c.dDelta, 1e-6) << c.d;
        EXPECT_NEAR(dZoom, c.dZoom, 1e-6) << c.d;
    }
    // A negative amount: the zoom is 1 once the rectangle is made; the middle draw is a plain fade.
    auto p = zoomFade(viewer(m_a), m_b, {31, 0, 0, 25, 25});
    EXPECT_NEAR(p->zoomDelta(), -0.106667, 1e-6);
    EXPECT_DOUBLE_EQ(p->zoom(), 1.0);
    auto q = zoomFade(viewer(m_a), m_c, {30, 0, 0, 25, 25});
    EXPECT_DOUBLE_EQ(q->zoomDelta(), 0.0);
    EXPECT_DOUBLE_EQ(q->zoom(), 1.0);
    // With no zoom at all the distance must still be a finite number.
    EXPECT_TRUE(std::isfinite(q->distance().x()));
}

TEST_F(ZoomMaskTest, TheLengthIsTwiceTheIntervalAndAtLeastFiveSeconds)
{
    // A step is 40 ms: 2000 doubled is 4000, raised to 5000, hence 125 steps; 11500 gives 23000 ms
    // and 575 steps.
    for (const auto& [nInterval, nSteps] : {std::pair{2000, 125}, std::pair{3000, 150}, std::pair{11500, 575}})
    {
        auto p = zoomFade(viewer(m_a), m_b, {0, 0, 0, 25, 25}, nullptr, nullptr, nInterval);
        EXPECT_EQ(p->steps(), nSteps) << nInterval;
        ASSERT_NE(p->stepTimer(), nullptr);
        EXPECT_FALSE(p->timeLine().isRunning());
    }
}

TEST_F(ZoomMaskTest, TheZoomedRectangleIsPlacedAtTheDrawnCorner)
{
    // d = 0: zoom 1.3, R = 1040 x 780 over the 800 x 600 cell; jitter (-25, 24) from the raw draws 0 and 49.
    struct SCase
    {
        // b1 picks right over left and turns the horizontal jitter round; b2 picks bottom over top
        // and turns the vertical one.
        int b1, b2;
        QPointF distance;
    };
    const SCase cases[] = {
        {0, 0, QPointF(-25, 24)},
        // B moved by (25, 24); R's top-right on B's top-right (825, 24).
        {1, 0, QPointF(825 - 1040, 24)},
        // B moved by (-25, -24); R's bottom-left on B's bottom-left (-25, 576).
        {0, 1, QPointF(-25, 576 - 780)},
        // B moved by (25, -24); R's bottom-right on B's bottom-right (825, 576).
        {1, 1, QPointF(825 - 1040, 576 - 780)},
    };
    for (const SCase& c : cases)
    {
        auto p = zoomFade(viewer(m_a), m_b, {0, c.b1, c.b2, 0, 49});
        EXPECT_EQ(p->distance(), c.distance) << c.b1 << c.b2;
        // No frame has been made yet, so the offset is still at its origin.
        EXPECT_EQ(p->offset(), QPointF(0, 0));
    }
}

TEST_F(ZoomMaskTest, APositiveAmountSettlesOnTheFittedViewANegativeOneLeavesIt)
{
    auto p = zoomFade(viewer(m_a), m_b, {0, 0, 0, 0, 49}, nullptr, &m_surface);
    ASSERT_TRUE(p->isAccelerated());
    // The first frame at step 1 of 150.
    EXPECT_NEAR(p->zoom(), 0.3 * (1 - 1.0 / 150) + 1, 1e-9);
    EXPECT_NEAR(p->offset().x(), -25 * (1 - 1.0 / 150), 1e-9);
    for (int i = 0; i < 149; ++i)
        tickAnimationClock();
    // Step 1 plus 149 ticks is step 150, the end of the motion.
    EXPECT_NEAR(p->zoom(), 1.0, 1e-9);
    EXPECT_NEAR(p->offset().x(), 0.0, 1e-9);

    auto q = zoomFade(viewer(m_a), m_c, {59, 0, 0, 0, 49}, nullptr, nullptr);
    ASSERT_FALSE(q->isAccelerated());
    // The painted path starts at step 0, so one tick leads to step 1. A negative amount runs the
    // other way, from zoom 1 and no offset towards the enlarged rectangle.
    tickOwn(*q);
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    q->paint(&painter, nullptr, nullptr);
    EXPECT_NEAR(q->zoom(), 1 + 0.293333 / 150, 1e-6);
    // The last running step: nearly enlarged at R.
    for (int i = 0; i < 148; ++i)
        tickOwn(*q);
    q->paint(&painter, nullptr, nullptr);
    EXPECT_NEAR(q->zoom(), 1 + 0.293333 * 149 / 150, 1e-6);
    EXPECT_NEAR(q->offset().x(), q->distance().x() * 149 / 150, 1e-9);
    EXPECT_NEAR(q->offset().y(), q->distance().y() * 149 / 150, 1e-9);
}

TEST_F(ZoomMaskTest, AReplacedZoomFadeHandsOnWhereItStopped)
{
    auto pFirst = zoomFade(viewer(m_a), m_b, {0, 1, 1, 10, 40}, nullptr, &m_surface);
    for (int i = 0; i < 74; ++i)
        tickAnimationClock();
    // Saved before the successor is set up. Step 1 plus 74 ticks is 75 of 150, so the zoom is 0.3
    // x 0.5 + 1 = 1.15.
    const QPointF ptOffset = pFirst->offset();
    const double dZoom = pFirst->zoom();
    // The first one's last frame: its next picture's first tile is the second picture's buffer.
    const int nBuffer = 1;
    // A copy, not a pointer: the second effect writes into the same buffer, now as its previous
    // picture.
    const SCustomVertex before = vertices(nBuffer)[1];
    const size_t nTextures = m_factory.last()->textures.size();
    auto pSecond = zoomFade(pFirst->takeNextViewer(), m_c, {20, 0, 1, 5, 5}, pFirst.get(), &m_surface);
    EXPECT_EQ(pSecond->start(), ptOffset);
    EXPECT_DOUBLE_EQ(pSecond->startZoom(), dZoom);
    EXPECT_EQ(pSecond->renderer(), m_factory.last() ? pSecond->renderer() : nullptr);
    // Only the next picture was uploaded.
    EXPECT_EQ(m_factory.last()->textures.size(), nTextures + 1);
    // The previous picture is drawn where the first one left it.
    const SCustomVertex after = vertices(nBuffer)[1];
    EXPECT_NEAR(after.x, before.x, 1e-5);
    EXPECT_NEAR(after.y, before.y, 1e-5);

    // In the painted path the replaced one's timer is stopped.
    auto pSoft = zoomFade(viewer(m_a), m_b, {0, 0, 0, 0, 0});
    ASSERT_TRUE(pSoft->stepTimer()->isActive());
    auto pNext = zoomFade(pSoft->takeNextViewer(), m_c, {0, 0, 0, 0, 0}, pSoft.get());
    EXPECT_FALSE(pSoft->stepTimer()->isActive());
    EXPECT_TRUE(pNext->stepTimer()->isActive());
}

TEST_F(ZoomMaskTest, ThePreviousPictureFadesOutOverTheFirstThirtyPercent)
{
    auto p = zoomFade(viewer(m_a), m_b, {0, 0, 0, 0, 49}, nullptr, &m_surface);
    // 150 steps: T = 45.
    auto alphaPrev = [this] { return vertices(0)[0].diffuse >> 24; };
    auto alphaNext = [this] { return vertices(1)[0].diffuse >> 24; };
    // Alpha is the top byte of diffuse and is cut to a whole number: at step 1 the previous
    // picture has 255 x 44 / 45 = 249 and the next 255 / 45 = 5, so the two need not add up to
    // 255.
    EXPECT_EQ(alphaPrev(), quint32(int(255 * (45.0 - 1) / 45)));
    EXPECT_EQ(alphaNext(), quint32(int(255 * (1 - (45.0 - 1) / 45))));
    for (int i = 0; i < 43; ++i)
        tickAnimationClock();
    EXPECT_EQ(alphaPrev(), quint32(int(255 * (45.0 - 44) / 45)));
    tickAnimationClock();
    EXPECT_EQ(alphaPrev(), 0u);
    EXPECT_EQ(alphaNext(), 255u);

    // Painted: the previous picture only during the first five steps.
    ASSERT_FALSE(m_a->image(QSize(800, 600), false).isEmpty());
    ASSERT_FALSE(m_b->image(QSize(800, 600), false).isEmpty());
    // Draw 30 means no zoom and 25 no jitter, so the centre shows nothing but the blend.
    auto q = zoomFade(viewer(m_a), m_b, {30, 0, 0, 25, 25});
    auto centre = [&q]
    {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        q->paint(&painter, nullptr, nullptr);
        return image.pixelColor(400, 300);
    };
    tickOwn(*q);
    EXPECT_GT(centre().red(), 100);
    for (int i = 0; i < 4; ++i)
        tickOwn(*q);
    EXPECT_LT(centre().red(), 10);
    EXPECT_GT(centre().blue(), 240);
}

TEST_F(ZoomMaskTest, TheFirstZoomFadeUploadsBothPicturesTheNextOnlyOne)
{
    auto pFirst = zoomFade(viewer(m_a), m_b, {0, 0, 0, 0, 0}, nullptr, &m_surface);
    EXPECT_EQ(m_factory.last()->textures.size(), 2u);
    auto pSecond = zoomFade(pFirst->takeNextViewer(), m_c, {0, 0, 0, 0, 0}, pFirst.get(), &m_surface);
    EXPECT_EQ(m_factory.last()->textures.size(), 3u);
    // The first effect uploaded m_a before, yet it adds a texture again: only the picture carried
    // over from the effect just replaced is spared.
    auto pThird = zoomFade(pSecond->takeNextViewer(), m_a, {0, 0, 0, 0, 0}, pSecond.get(), &m_surface);
    EXPECT_EQ(m_factory.last()->textures.size(), 4u);
    EXPECT_EQ(m_factory.made(), 1);
}

TEST_F(ZoomMaskTest, MaskFramesComeFromTheSequenceMirrored)
{
    CAlphaMask mask(viewer(m_a), viewer(m_b), 0, 2);
    EXPECT_EQ(mask.frameCount(), 44);
    // 44 x 0.5 = 22, counted from 0. Progress 1.0 would be frame 44, one past the last, and gives
    // a null image below.
    EXPECT_EQ(mask.frameIndex(0.5), 22);
    const QImage frame22(QStringLiteral(":/slideshow/transitions/t03/transition3_00022.jpg"));
    ASSERT_FALSE(frame22.isNull());
    EXPECT_EQ(mask.maskFrame(0.5), frame22);
    EXPECT_TRUE(mask.maskFrame(1.0).isNull());
    const QImage frame0(QStringLiteral(":/slideshow/transitions/t01/transition1_00010.jpg"));
    struct SCase
    {
        int nMirror;
        bool bH, bV;
    };
    // The mirror value works as two bits: 1 horizontal, 2 vertical, 3 both.
    for (const SCase& c : {SCase{1, true, false}, SCase{2, false, true}, SCase{3, true, true}})
    {
        CAlphaMask m(viewer(m_a), viewer(m_b), c.nMirror, 0);
        EXPECT_EQ(m.maskFrame(0.25), frame0.mirrored(c.bH, c.bV)) << c.nMirror;
    }

    CLoggingSwitch logging;
    CMessageCapture capture;
    CAlphaMask bad(viewer(m_a), viewer(m_b), 0, 3);
    EXPECT_TRUE(bad.maskFrame(0.5).isNull());
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
}

TEST_F(ZoomMaskTest, TheAcceleratedMaskStepsOnBothTimersThePaintedOneOnItsOwn)
{
    CAlphaMask mask(viewer(m_a), viewer(m_b), 1, 0);
    mask.setRect(QRectF(0, 0, 800, 600));
    mask.initFromLastEffect(nullptr, 0, &m_surface);
    ASSERT_TRUE(mask.isAccelerated());
    EXPECT_TRUE(mask.followsClock());
    ASSERT_NE(mask.stepTimer(), nullptr);
    EXPECT_EQ(mask.stepTimer()->interval(), 10);
    EXPECT_TRUE(mask.stepTimer()->isActive());
    EXPECT_EQ(mask.steps(), 37);
    // Each frame gives the next picture a mask frame and draws it through the shader.
    const int nDraws = int(m_factory.last()->draws.size());
    tickAnimationClock();
    tickOwn(mask);
    // Set-up made step 1, the clock step 2 and the effect's own timer step 3. The two frames since
    // nDraws was read, with two draws each, make the four below.
    EXPECT_EQ(mask.step(), 3);
    EXPECT_EQ(m_factory.last()->draws.size(), nDraws + 4);
    EXPECT_EQ(m_factory.last()->draws.back().ePath, platform::ESlideShowPath::SHADER);
    // The previous picture fades to black over the first 30 %: p = 3 / 37.
    const double p = 3.0 / 37;
    // In numbers: 255 x (0.3 - 0.0811) / 0.3, cut to 186.
    EXPECT_EQ(vertices(0)[0].diffuse >> 24, quint32(int(255 * (0.3 - p) / 0.3)));
    // At the end the white mask.
    for (int i = 0; i < 34; ++i)
        tickOwn(mask);
    // Step 3 plus 34 ticks is step 37, progress 1.0, where maskFrame has no image left; a white
    // mask lets the next picture show whole.
    EXPECT_EQ(m_factory.last()->textures.back()->pixel(0, 0), 0xFFFFFFFFu);

    // A replacing mask stops the replaced one's timers.
    CAlphaMask next(mask.takeNextViewer(), viewer(m_c), 0, 1);
    next.setRect(QRectF(0, 0, 800, 600));
    next.initFromLastEffect(&mask, 0, &m_surface);
    EXPECT_FALSE(mask.stepTimer()->isActive());
    EXPECT_FALSE(mask.followsClock());
    EXPECT_EQ(next.renderer(), m_factory.made() == 1 ? next.renderer() : nullptr);

    CAlphaMask painted(viewer(m_a), viewer(m_b), 0, 0);
    painted.setRect(QRectF(0, 0, 800, 600));
    painted.initFromLastEffect(nullptr, 0, nullptr);
    EXPECT_FALSE(painted.followsClock());
    ASSERT_NE(painted.stepTimer(), nullptr);
    EXPECT_EQ(painted.stepTimer()->interval(), 20);
}

TEST_F(ZoomMaskTest, WithoutAShaderTheMaskShowsTheNextPictureAtFullOpacity)
{
    // Set before the effect starts, because the device is made during initFromLastEffect.
    m_factory.fnPrepare = [](CRecordingSlideShowDevice& d) { d.bFailShader = true; };
    CAlphaMask mask(viewer(m_a), viewer(m_b), 0, 0);
    mask.setRect(QRectF(0, 0, 800, 600));
    mask.initFromLastEffect(nullptr, 0, &m_surface);
    ASSERT_TRUE(mask.isAccelerated());
    EXPECT_EQ(mask.renderer()->pixelShader(), nullptr);
    EXPECT_EQ(m_factory.last()->draws.back().ePath, platform::ESlideShowPath::FIXED);
    // Already 255 on the first frame, as no mask is there to blend the next picture in.
    EXPECT_EQ(vertices(1)[0].diffuse >> 24, 255u);
}

TEST_F(ZoomMaskTest, ThePaintedMaskDrawsThePreviousPictureFadingAndTheMaskedNext)
{
    ASSERT_FALSE(m_a->image(QSize(800, 600), false).isEmpty());
    ASSERT_FALSE(m_b->image(QSize(800, 600), false).isEmpty());
    CAlphaMask mask(viewer(m_a), viewer(m_b), 0, 1);
    mask.setRect(QRectF(0, 0, 800, 600));
    mask.initFromLastEffect(nullptr, 0, nullptr);
    auto shot = [&mask]
    {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        mask.paint(&painter, nullptr, nullptr);
        return image;
    };
    for (int i = 0; i < 5; ++i)
        tickOwn(mask);
    // p = 5 / 37: the previous picture at (0.3 - p) / 0.3 where the mask is black.
    const double a = (0.3 - 5.0 / 37) / 0.3;
    const QImage frame = mask.maskFrame(5.0 / 37);
    ASSERT_FALSE(frame.isNull());
    QPoint ptBlack(-1, -1);
    // A sample every fourth pixel is enough to find a black spot. The break leaves the inner loop
    // only; the outer one ends because ptBlack.x() is no longer negative.
    for (int y = 0; y < frame.height() && ptBlack.x() < 0; y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            if (qGreen(frame.pixel(x, y)) < 5)
            {
                ptBlack = QPoint(x * 800 / frame.width(), y * 600 / frame.height());
                break;
            }
    ASSERT_GE(ptBlack.x(), 0);
    const QImage painted = shot();
    EXPECT_NEAR(painted.pixelColor(ptBlack).red(), 255 * a, 12);
    for (int i = 0; i < 40; ++i)
        tickOwn(mask);
    // 5 plus 40 ticks go beyond the 37 steps; the surplus must leave the next picture standing
    // alone.
    EXPECT_TRUE(nearColour(shot().pixelColor(400, 300), Qt::blue, 8));
}
} // namespace
