// The three transitions half-way between two catalogued pictures, on the OpenGL surface and painted in a
// graphics view: each grab is a blend, neither picture alone (and is saved for a person to look at under
// TZ_GRAB_DIR).

#include <QGraphicsView>
#include <QTest>

#include <functional>
#include <memory>

#include "SlideShow/SlideShowFixture.h"
#include "SlideShowEffects.h"
#include "platform/SlideShowGLDevice.h"
#include "resources/Resources.h"
#include "support/WidgetGrab.h"
#include "tools/CRuntimeRandom.h"

using namespace tz::test;
using namespace SLIDESHOW;

namespace
{
using Factory = std::function<CAcceleratedEffect*(CImageViewer*, CImageViewer*)>;

// The mean difference of the two pictures over a grid of points, per channel.
double difference(const QImage& a, const QImage& b)
{
    // The loops are bounded by the first image alone, so the second must be at least as large. A
    // 1920 x 1080 grab gives 11 rows of 19 points, so 627 channel values.
    double d = 0;
    int n = 0;
    for (int y = 20; y < a.height(); y += 97)
        for (int x = 20; x < a.width(); x += 101)
        {
            const QColor ca = a.pixelColor(x, y);
            const QColor cb = b.pixelColor(x, y);
            d += std::abs(ca.red() - cb.red()) + std::abs(ca.green() - cb.green()) + std::abs(ca.blue() - cb.blue());
            n += 3;
        }
    // Zero for an image without a sampled point makes the "greater than" checks fail, so an empty
    // grab cannot pass for a changed picture.
    return n ? d / n : 0;
}

// Holds two different pictures and runs a transition over them twice, once per drawing path. The
// factory builds a fresh effect for each run, since a finished one cannot serve for the next first
// frame.
class TransitionsTest : public CSlideShowTest
{
protected:
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        g_initResources();
        m_a = photo(1, cameraLikeImage(QSize(1920, 1080)));
        // Turned upside down and with red and blue exchanged, so that the start and the end of a
        // transition differ at most sampled points.
        m_b = photo(2, cameraLikeImage(QSize(1920, 1080)).mirrored(true, true).rgbSwapped());
        ASSERT_FALSE(m_a->image(QSize(1920, 1080), false).isEmpty());
        ASSERT_FALSE(m_b->image(QSize(1920, 1080), false).isEmpty());
    }
    void TearDown() override
    {
        g_setCrtRandSequence({});
        CSlideShowTest::TearDown();
    }

    // The transition on the surface at its first frame, half-way and at its end.
    void onSurface(const Factory& fnMake, const QString& strName, int nInterval = 1500)
    {
        // Declared before the effect, so the effect is destroyed while the surface it draws on
        // still exists.
        platform::CSlideShowSurface surface;
        surface.setFixedSize(1920, 1080);
        surface.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
        std::unique_ptr<CAcceleratedEffect> pEffect(fnMake(viewer(m_a), viewer(m_b)));
        pEffect->setRect(QRectF(0, 0, 1920, 1080));
        // Passing the surface selects the accelerated path. The assertion after it matters:
        // without it a fall-back to painting would go unnoticed and the grabs would prove nothing
        // about the surface.
        pEffect->initFromLastEffect(nullptr, nInterval, &surface);
        ASSERT_TRUE(pEffect->isAccelerated());
        const QImage first = surface.grabFramebuffer();
        // Moves the animation clock by hand until half the steps are done. With 150 steps this
        // loop ends at 75, and the later one runs on until the count has passed 150, so the end
        // state is reached.
        while (pEffect->step() < pEffect->steps() / 2)
            tickAnimationClock();
        const QImage half = surface.grabFramebuffer();
        while (pEffect->step() <= pEffect->steps())
            tickAnimationClock();
        const QImage last = surface.grabFramebuffer();
        if (!grabFolder().isEmpty())
            half.save(grabFolder() + QStringLiteral("/%1_gl.png").arg(strName));
        // The half-way frame must differ from both ends by more than 8 levels on average, which
        // rules out either picture shown alone. The last check makes sure that the ends themselves
        // are clearly different.
        EXPECT_GT(difference(half, first), 8) << strName.toStdString();
        EXPECT_GT(difference(half, last), 8) << strName.toStdString();
        EXPECT_GT(difference(first, last), 20) << strName.toStdString();
    }
    // The same painted in a graphics view.
    void painted(const Factory& fnMake, const QString& strName, int nInterval = 1500)
    {
        // Scene and view have the same size, and the view has neither frame nor scroll bars, so
        // one scene unit is one pixel of the grab.
        QGraphicsScene scene(0, 0, 1920, 1080);
        scene.setBackgroundBrush(Qt::black);
        QGraphicsView view(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFixedSize(1920, 1080);
        auto* pEffect = fnMake(viewer(m_a), viewer(m_b));
        pEffect->setRect(QRectF(0, 0, 1920, 1080));
        // No surface is given here, which selects painting through the graphics view.
        pEffect->initFromLastEffect(nullptr, nInterval, nullptr);
        ASSERT_FALSE(pEffect->isAccelerated());
        // The scene takes ownership of the effect, which is why it is held by a plain pointer here
        // and by a unique_ptr in the surface run.
        scene.addItem(pEffect);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Emits the timer's signal directly, so a step is complete when the call returns and no
        // real time has to pass.
        auto step = [pEffect] { QMetaObject::invokeMethod(pEffect->stepTimer(), "timeout", Qt::DirectConnection); };
        // One step is taken before the first grab, unlike on the surface, where the first frame is
        // grabbed right after initialisation.
        step();
        const QImage first = view.grab().toImage();
        while (pEffect->step() < pEffect->steps() / 2)
            step();
        const QImage half = view.grab().toImage();
        while (pEffect->step() <= pEffect->steps())
            step();
        const QImage last = view.grab().toImage();
        if (!grabFolder().isEmpty())
            half.save(grabFolder() + QStringLiteral("/%1_painted.png").arg(strName));
        EXPECT_GT(difference(half, first), 8) << strName.toStdString();
        EXPECT_GT(difference(half, last), 8) << strName.toStdString();
    }

    ImageItemContainer m_a, m_b;
};

TEST_F(TransitionsTest, TheFadeHalfWayIsABlend)
{
    const Factory fn = [](CImageViewer* p, CImageViewer* n) -> CAcceleratedEffect* { return new CFade(p, n); };
    onSurface(fn, QStringLiteral("slideshow_fade"));
    painted(fn, QStringLiteral("slideshow_fade"));
}

TEST_F(TransitionsTest, TheZoomAndFadeHalfWayIsABlend)
{
    // The 1500 given to the constructor matches the default interval of both runs; change them
    // together.
    const Factory fn = [](CImageViewer* p, CImageViewer* n) -> CAcceleratedEffect*
    { return new CZoomFade(p, n, 1500); };
    // An enlarged start at the bottom-right corner.
    g_setCrtRandSequence({0, 1, 1, 10, 40});
    onSurface(fn, QStringLiteral("slideshow_zoomfade"));
    // Queued again so that the painted run starts from the same numbers as the surface run.
    g_setCrtRandSequence({0, 1, 1, 10, 40});
    painted(fn, QStringLiteral("slideshow_zoomfade"));
}

TEST_F(TransitionsTest, EachMirrorOfTheAlphaMaskHalfWayIsABlend)
{
    for (int nMirror = 0; nMirror < 4; ++nMirror)
    {
        // Pairs the mirrors 0, 1, 2, 3 with the sequences 0, 1, 2, 0, so four runs cover each
        // mirror and each of the three sequences.
        const int nSequence = nMirror % 3;
        const Factory fn = [nMirror, nSequence](CImageViewer* p, CImageViewer* n) -> CAcceleratedEffect*
        { return new CAlphaMask(p, n, nMirror, nSequence); };
        // The names keep the pairs apart: mirror 3 saves as slideshow_mask_m3_s0, with _gl or
        // _painted added by the run.
        onSurface(fn, QStringLiteral("slideshow_mask_m%1_s%2").arg(nMirror).arg(nSequence));
        painted(fn, QStringLiteral("slideshow_mask_m%1_s%2").arg(nMirror).arg(nSequence));
    }
}
} // namespace
