// The accelerated effects' two ways of running, with the plain fade: its steps on its own timer and on the
// shared clock, the renderer handed from fade to fade with the last picture, equal pictures, pausing, the
// frames' opacities, the painted path and the trace lines. The surface's device is a recording one.

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "D3D9/CD3D9SlideShow.h"
#include "SlideShowEffects.h"
#include "SlideShowFixture.h"
#include "support/RecordingSlideShowDevice.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using SLIDESHOW::CFade;

namespace
{
// Counts what the base asks of the fade.
class CCountingFade : public CFade
{
public:
    using CFade::CFade;
    int nRunning = 0;
    int nFinal = 0;
    int nFinished = 0;
    int nResumed = 0;

protected:
    void renderRunningState() override
    {
        ++nRunning;
        CFade::renderRunningState();
    }
    void renderFinalState() override
    {
        ++nFinal;
        CFade::renderFinalState();
    }
    void _onFinished() override { ++nFinished; }
    void _onResume() override { ++nResumed; }
};

// An accelerated effect of any length (the fade's is fixed).
class CShortEffect : public SLIDESHOW::CAcceleratedEffect
{
public:
    CShortEffect(CImageViewer* pPrev, CImageViewer* pNext) : CAcceleratedEffect(pPrev, pNext, true, 0) {}
    int nFinished = 0;

protected:
    void renderRunningState() override {}
    void renderFinalState() override {}
    void _onFinished() override { ++nFinished; }
};

class FadeTest : public CSlideShowTest
{
protected:
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        m_surface.resize(640, 360);
        m_a = solid(1, QSize(640, 360), Qt::red);
        m_b = solid(2, QSize(640, 360), Qt::blue);
        m_c = solid(3, QSize(640, 360), Qt::green);
    }
    static void tickOwn(SLIDESHOW::CEffect& effect)
    {
        ASSERT_NE(effect.stepTimer(), nullptr);
        QMetaObject::invokeMethod(effect.stepTimer(), "timeout", Qt::DirectConnection);
    }
    // The diffuse alpha the last frame gave a picture's first tile.
    quint32 alphaOf(int nBuffer) const
    {
        const auto* pV =
            reinterpret_cast<const SCustomVertex*>(m_factory.last()->buffers[size_t(nBuffer)]->bytes.data());
        return pV[0].diffuse >> 24;
    }

    CRecordingDeviceFactory m_factory;
    QWidget m_surface;
    ImageItemContainer m_a, m_b, m_c;
};

TEST_F(FadeTest, WithoutASurfaceItStepsOnItsOwnTimerAndFinishesOnce)
{
    CCountingFade fade(viewer(m_a), viewer(m_b));
    fade.initFromLastEffect(nullptr, 11500, nullptr);
    EXPECT_FALSE(fade.timeLine().isRunning());
    EXPECT_EQ(fade.steps(), 37);
    ASSERT_NE(fade.stepTimer(), nullptr);
    EXPECT_EQ(fade.stepTimer()->interval(), 20);
    EXPECT_TRUE(fade.stepTimer()->isActive());
    EXPECT_FALSE(fade.isAccelerated());
    for (int i = 0; i < 37; ++i)
        tickOwn(fade);
    EXPECT_DOUBLE_EQ(fade.progress(), 1.0);
    EXPECT_EQ(fade.nFinished, 0);
    EXPECT_TRUE(fade.stepTimer()->isActive());
    tickOwn(fade);
    EXPECT_DOUBLE_EQ(fade.progress(), 1.0);
    EXPECT_EQ(fade.nFinished, 1);
    EXPECT_FALSE(fade.stepTimer()->isActive());
    EXPECT_EQ(fade.nRunning, 0);
    EXPECT_EQ(m_factory.made(), 0);
}

TEST_F(FadeTest, WithASurfaceItDrawsAFrameAtOnceThenOnePerTick)
{
    CCountingFade fade(viewer(m_a), viewer(m_b));
    fade.initFromLastEffect(nullptr, 0, &m_surface);
    ASSERT_TRUE(fade.isAccelerated());
    EXPECT_TRUE(fade.followsClock());
    EXPECT_EQ(fade.stepTimer(), nullptr);
    EXPECT_EQ(fade.nRunning, 1);
    EXPECT_DOUBLE_EQ(fade.progress(), 0.0);
    EXPECT_EQ(m_factory.last()->pSurface, &m_surface);
    EXPECT_EQ(m_factory.last()->surfaceSize, QSize(640, 360));
    EXPECT_EQ(fade.renderer()->clearColor(), 0u);
    EXPECT_NE(fade.renderer()->pixelShader(), nullptr);
    for (int i = 0; i < 36; ++i)
        tickAnimationClock();
    EXPECT_EQ(fade.nRunning, 37);
    EXPECT_EQ(fade.nFinal, 0);
    tickAnimationClock();
    tickAnimationClock();
    EXPECT_EQ(fade.nRunning, 37);
    EXPECT_EQ(fade.nFinal, 2);
    // The last frame: previous at 0, next at 255.
    EXPECT_EQ(alphaOf(0), 0u);
    EXPECT_EQ(alphaOf(1), 255u);
}

TEST_F(FadeTest, FramesCarryBothOpacities)
{
    CCountingFade fade(viewer(m_a), viewer(m_b));
    fade.initFromLastEffect(nullptr, 0, &m_surface);
    // The first frame is at step 1 of 37.
    const double p = 1.0 / 37;
    EXPECT_EQ(alphaOf(0), quint32(int(255 * (1 - p))));
    EXPECT_EQ(alphaOf(1), quint32(int(255 * p)));
    for (int i = 0; i < 17; ++i)
        tickAnimationClock();
    const double q = 18.0 / 37;
    EXPECT_EQ(alphaOf(0), quint32(int(255 * (1 - q))));
    EXPECT_EQ(alphaOf(1), quint32(int(255 * q)));
}

TEST_F(FadeTest, ThreeFadesShareOneRendererAndHandOnTheLastPicture)
{
    auto* pFirst = new CFade(viewer(m_a), viewer(m_b));
    pFirst->initFromLastEffect(nullptr, 0, &m_surface);
    SLIDESHOW::CD3D9SlideShow* pRenderer = pFirst->renderer();
    ASSERT_NE(pRenderer, nullptr);
    EXPECT_EQ(m_factory.last()->textures.size(), 2u);
    CD3D9Picture* pHeld = pRenderer->nextPicture();
    auto* pSecond = new CFade(pFirst->takeNextViewer(), viewer(m_c));
    pSecond->initFromLastEffect(pFirst, 0, &m_surface);
    EXPECT_EQ(pSecond->renderer(), pRenderer);
    EXPECT_EQ(pFirst->renderer(), nullptr);
    EXPECT_EQ(pSecond->prevImage().getIface(), pFirst->nextImage().getIface());
    // The held next picture became the previous one as it was: only the new picture was made.
    EXPECT_EQ(pRenderer->prevPicture(), pHeld);
    EXPECT_EQ(m_factory.last()->textures.size(), 3u);
    delete pFirst;
    pHeld = pRenderer->nextPicture();
    auto* pThird = new CFade(pSecond->takeNextViewer(), viewer(m_a));
    pThird->initFromLastEffect(pSecond, 0, &m_surface);
    EXPECT_EQ(pThird->renderer(), pRenderer);
    EXPECT_EQ(pThird->prevImage().getIface(), pSecond->nextImage().getIface());
    EXPECT_EQ(pRenderer->prevPicture(), pHeld);
    EXPECT_EQ(m_factory.last()->textures.size(), 4u);
    delete pSecond;
    EXPECT_EQ(m_factory.made(), 1);
    // Two pictures' textures live.
    EXPECT_EQ(m_factory.last()->liveObjects(), 2 * 2 + 1);
    delete pThird;
    EXPECT_EQ(m_factory.last(), nullptr);
}

TEST_F(FadeTest, AfterAZoomAndFadeThePreviousPictureIsGivenAgainAtTheCentre)
{
    // The zoom-and-fade holds its next picture off the centre: the fade cannot draw that one as it is.
    auto* pZoom = new SLIDESHOW::CZoomFade(viewer(m_a), viewer(m_b), 3000);
    pZoom->initFromLastEffect(nullptr, 0, &m_surface);
    SLIDESHOW::CD3D9SlideShow* pRenderer = pZoom->renderer();
    ASSERT_NE(pRenderer, nullptr);
    const size_t nMade = m_factory.last()->textures.size();
    auto* pFade = new CFade(pZoom->takeNextViewer(), viewer(m_c));
    pFade->initFromLastEffect(pZoom, 0, &m_surface);
    ASSERT_EQ(pFade->renderer(), pRenderer);
    EXPECT_EQ(m_factory.last()->textures.size(), nMade + 2);
    ASSERT_EQ(pRenderer->prevPicture()->tiles().size(), 1u);
    EXPECT_FLOAT_EQ(pRenderer->prevPicture()->tiles()[0]->center().x, 0.0f);
    EXPECT_FLOAT_EQ(pRenderer->prevPicture()->tiles()[0]->center().y, 0.0f);
    delete pZoom;
    delete pFade;
}

TEST_F(FadeTest, EqualPicturesTakeNothingOverAndANullSurfaceLeavesTheRendererBehind)
{
    auto* pFirst = new CFade(viewer(m_a), viewer(m_b));
    pFirst->initFromLastEffect(nullptr, 0, &m_surface);
    ASSERT_TRUE(pFirst->isAccelerated());
    // Equal pictures: finished at once, no renderer, no timer; the renderer goes with the first fade.
    auto* pSame = new CFade(pFirst->takeNextViewer(), viewer(m_b));
    pSame->initFromLastEffect(pFirst, 0, &m_surface);
    EXPECT_DOUBLE_EQ(pSame->progress(), 1.0);
    EXPECT_EQ(pSame->renderer(), nullptr);
    EXPECT_EQ(pSame->stepTimer(), nullptr);
    EXPECT_FALSE(pSame->followsClock());
    EXPECT_NE(pFirst->renderer(), nullptr);
    delete pFirst;
    EXPECT_EQ(m_factory.last(), nullptr);
    // The following effect makes a new renderer.
    auto* pNext = new CFade(pSame->takeNextViewer(), viewer(m_c));
    pNext->initFromLastEffect(pSame, 0, &m_surface);
    EXPECT_NE(pNext->renderer(), nullptr);
    EXPECT_EQ(m_factory.made(), 2);
    delete pSame;

    // No surface while the replaced effect holds a renderer: none here, and it goes with the replaced one.
    auto* pSoft = new CFade(pNext->takeNextViewer(), viewer(m_a));
    pSoft->initFromLastEffect(pNext, 0, nullptr);
    EXPECT_EQ(pSoft->renderer(), nullptr);
    EXPECT_NE(pSoft->stepTimer(), nullptr);
    EXPECT_NE(pNext->renderer(), nullptr);
    delete pNext;
    EXPECT_EQ(m_factory.last(), nullptr);
    delete pSoft;
}

TEST_F(FadeTest, PausingJumpsToTheEndAndResumingRunsOnce)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    CCountingFade fade(viewer(m_a), viewer(m_b));
    fade.initFromLastEffect(nullptr, 0, &m_surface);
    const size_t nTextures = m_factory.last()->textures.size();
    fade.setPause(true);
    EXPECT_EQ(fade.step(), fade.steps());
    EXPECT_DOUBLE_EQ(fade.progress(), 1.0);
    // The next picture got the white mask.
    EXPECT_EQ(m_factory.last()->textures.size(), nTextures + 1);
    EXPECT_EQ(m_factory.last()->textures.back()->pixel(0, 0), 0xFFFFFFFFu);
    fade.setPause(true);
    EXPECT_EQ(m_factory.last()->textures.size(), nTextures + 1);
    tickAnimationClock();
    EXPECT_EQ(fade.nFinal, 1);
    fade.setPause(false);
    fade.setPause(false);
    EXPECT_EQ(fade.nResumed, 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("CAcceleratedEffect::setPause( true ) this = ")))
        << capture.lines().join('\n').toStdString();
    fade.renderCurrentScene();
    EXPECT_EQ(fade.nFinal, 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("CAcceleratedEffect::renderCurrentScene this = ")));
    EXPECT_TRUE(capture.contains(QStringLiteral("CAcceleratedEffect::initFromLastEffect this = ")));
    EXPECT_TRUE(capture.contains(QStringLiteral("CAcceleratedEffect::initFromLastEffect  1500")));

    // Without a renderer nothing happens.
    CCountingFade soft(viewer(m_a), viewer(m_c));
    soft.initFromLastEffect(nullptr, 0, nullptr);
    soft.setPause(true);
    EXPECT_EQ(soft.step(), 0);
    soft.setPause(false);
    EXPECT_EQ(soft.nResumed, 0);
}

TEST_F(FadeTest, ALengthUnderFortyMillisecondsMakesEveryStepFinal)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    CShortEffect effect(viewer(m_a), viewer(m_b));
    effect.initFromLastEffect(nullptr, 30, nullptr);
    EXPECT_EQ(effect.steps(), 0);
    tickOwn(effect);
    EXPECT_DOUBLE_EQ(effect.progress(), 1.0);
    EXPECT_EQ(effect.nFinished, 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
}

TEST_F(FadeTest, PaintBlendsBothPicturesOnlyInThePaintedPath)
{
    ASSERT_FALSE(m_a->image(QSize(640, 360), false).isEmpty());
    ASSERT_FALSE(m_b->image(QSize(640, 360), false).isEmpty());
    auto paintOf = [](CFade& fade)
    {
        QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        fade.paint(&painter, nullptr, nullptr);
        return image.pixelColor(320, 180);
    };
    CFade fade(viewer(m_a), viewer(m_b));
    fade.setRect(QRectF(0, 0, 640, 360));
    fade.initFromLastEffect(nullptr, 0, nullptr);
    for (int i = 0; i < 18; ++i)
        tickOwn(fade);
    // p = 18 / 37: red at 1 - p, then blue at p over it.
    const QColor half = paintOf(fade);
    // Red at 1 - p, then blue at p over it: red 255 (1 - p)^2, blue 255 p.
    EXPECT_NEAR(half.red(), 255 * (19.0 / 37) * (19.0 / 37), 4);
    EXPECT_NEAR(half.blue(), 255 * (18.0 / 37), 4);
    for (int i = 0; i < 20; ++i)
        tickOwn(fade);
    EXPECT_TRUE(nearColour(paintOf(fade), Qt::blue, 8));

    // With a renderer the view shows the next picture alone.
    CFade accelerated(viewer(m_a), viewer(m_b));
    accelerated.setRect(QRectF(0, 0, 640, 360));
    accelerated.initFromLastEffect(nullptr, 0, &m_surface);
    EXPECT_TRUE(nearColour(paintOf(accelerated), Qt::blue, 8));
}

TEST_F(FadeTest, MissingPicturesGiveEmptyBitmapsThatTheRendererNeverSees)
{
    ImageItemContainer gone = missing(9, QSize(640, 360));
    CFade fade(viewer(m_a), viewer(gone));
    fade.initFromLastEffect(nullptr, 0, &m_surface);
    ASSERT_TRUE(fade.isAccelerated());
    EXPECT_TRUE(fade.nextImage().isEmpty());
    // Only the previous picture reached the renderer: it is the next one there, the previous slot is empty.
    EXPECT_TRUE(fade.renderer()->prevPicture()->tiles().empty());
    EXPECT_EQ(fade.renderer()->nextPicture()->tiles().size(), 1u);
    for (int i = 0; i < 40; ++i)
        tickAnimationClock();
    EXPECT_DOUBLE_EQ(fade.progress(), 1.0);

    // A renderer that cannot start leaves the painted path running.
    m_factory.bNone = true;
    CFade soft(viewer(m_a), viewer(m_b));
    soft.initFromLastEffect(nullptr, 0, &m_surface);
    EXPECT_FALSE(soft.isAccelerated());
    EXPECT_NE(soft.stepTimer(), nullptr);
    m_factory.bNone = false;
}
} // namespace
