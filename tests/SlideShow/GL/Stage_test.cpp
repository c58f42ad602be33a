// The slide show's stage on a real display: the accelerated surface's paints (nothing first, then the view's
// picture, then the renderer's frame), and a full-screen grab half-way through a zoom-and-fade with the pause
// symbol shown.

#include <QTest>

#include <memory>

#include "CGuiTools.h"
#include "CSlideShowScene.h"
#include "D3D9/CD3D9SlideShow.h"
#include "SlideShow/SlideShowFixture.h"
#include "SlideShowEffects.h"
#include "resources/Resources.h"
#include "support/WidgetGrab.h"
#include "tools/CRuntimeRandom.h"

using namespace tz::test;
using namespace SLIDESHOW;

namespace
{
// Averages the absolute red, green and blue differences over a sparse grid, bounded by the smaller
// image. For two 800 x 450 grabs that is 12 rows of 20 points, so 720 channel values.
double difference(const QImage& a, const QImage& b)
{
    double d = 0;
    int n = 0;
    for (int y = 10; y < std::min(a.height(), b.height()); y += 37)
        for (int x = 10; x < std::min(a.width(), b.width()); x += 41)
        {
            const QColor ca = a.pixelColor(x, y);
            const QColor cb = b.pixelColor(x, y);
            d += std::abs(ca.red() - cb.red()) + std::abs(ca.green() - cb.green()) + std::abs(ca.blue() - cb.blue());
            n += 3;
        }
    // 1000 lies above the largest possible mean of 255, so when no point was sampled, as with a
    // null grab, a "less than" check fails instead of passing.
    return n ? d / n : 1000;
}

class StageTest : public CSlideShowTest
{
protected:
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        g_initResources();
        // Remembers the fade setting, because the zoom-and-fade test overwrites it and writes this
        // value back at its end.
        m_bFade = CSettings::getInstance()
                      .value(CSettings::SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_fade"))
                      .toBool();
        m_a = photo(1, cameraLikeImage(QSize(1920, 1080)));
        // The second picture is the first turned upside down with red and blue exchanged, so the
        // two differ in layout as well as in colour.
        m_b = photo(2, cameraLikeImage(QSize(1920, 1080)).mirrored(true, true).rgbSwapped());
        ASSERT_FALSE(m_a->image(QSize(1920, 1080), false).isEmpty());
        ASSERT_FALSE(m_b->image(QSize(1920, 1080), false).isEmpty());
    }
    void TearDown() override
    {
        // Replaces the queued random numbers with an empty sequence, so one test's numbers are not
        // left for the next.
        g_setCrtRandSequence({});
        CSlideShowTest::TearDown();
    }
    ImageItemContainer m_a, m_b;
    bool m_bFade = true;
};

TEST_F(StageTest, TheSurfaceShowsNothingFirstThenTheViewsPictureThenTheFrame)
{
    CView view;
    view.setFixedSize(800, 450);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ImageItemContainer a = m_a;
    ImageItemContainer same = m_a;
    ASSERT_TRUE(view.setNextImage(a, same, nullptr));
    QCoreApplication::processEvents();
    // The reference has to be grabbed before the surface exists: the surface becomes a child of
    // the view, and a grab includes visible children.
    const QImage shown = view.grab().toImage();

    CAccWidget surface(&view);
    surface.setFixedSize(800, 450);
    EXPECT_TRUE(surface.testAttribute(Qt::WA_NoSystemBackground));
    EXPECT_TRUE(surface.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(surface.autoFillBackground());
    EXPECT_TRUE(surface.skipsNextPaint());
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // The grab paints, so by now at least one paint has used up the skip set at construction. Its
    // image is dropped; what counts is that no renderer's frame was shown.
    surface.grabFramebuffer();
    EXPECT_FALSE(surface.skipsNextPaint());
    EXPECT_FALSE(surface.lastPaintShowedFrame());

    // With the skip off and no renderer started, the surface has to fall back on the view's
    // picture. A mean difference below 3 levels leaves room for rounding.
    surface.setSkipNextPaint(false);
    const QImage picture = surface.grabFramebuffer();
    EXPECT_FALSE(surface.lastPaintShowedFrame());
    EXPECT_LT(difference(picture, shown), 3) << difference(picture, shown);

    // With a renderer's frame: that frame.
    CD3D9SlideShow renderer;
    renderer.setClearColor(0);
    ASSERT_TRUE(renderer.initialize(&surface, 800, 450));
    std::vector<quint32> red(size_t(800) * 450, 0xFFFF0000u);
    // Added twice so that both the previous and the next slot hold a picture. The frame below
    // draws the previous one at alpha 0 and the next at 255, which leaves opaque red at the
    // centre.
    ASSERT_TRUE(renderer.addPicture(red.data(), {800, 450}, {0, 0}));
    ASSERT_TRUE(renderer.addPicture(red.data(), {800, 450}, {0, 0}));
    ASSERT_TRUE(renderer.render({0, 0, 1, 0}, {0, 0, 1, 255}));
    const QImage frame = surface.grabFramebuffer();
    EXPECT_TRUE(surface.lastPaintShowedFrame());
    EXPECT_TRUE(nearColour(frame.pixelColor(400, 225), Qt::red, 2));
}

TEST_F(StageTest, HalfWayThroughAZoomAndFadeWithThePauseSymbol)
{
    CSettings::getInstance().setValue(CSettings::SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_fade"), true);
    QWidget frame;
    frame.setFixedSize(1920, 1080);
    auto* pView = new CView(&frame);
    pView->setGeometry(frame.rect());
    // Declared after the frame, so it is destroyed before it.
    CPauseFrame pause(&frame);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ImageItemContainer a = m_a;
    ImageItemContainer same = m_a;
    ASSERT_TRUE(pView->setNextImage(a, same, nullptr));
    ImageItemContainer none;
    ImageItemContainer b = m_b;
    // Fixed numbers make the transition repeatable; they are queued right before the call that
    // creates the effect examined below.
    g_setCrtRandSequence({10, 1, 0, 10, 40});
    ASSERT_TRUE(pView->setNextImage(b, none, nullptr));
    // The cast gives null for any other effect, and the check then stops the test before the steps
    // reach for its timer.
    auto* pZoom = dynamic_cast<CZoomFade*>(pView->slideScene()->effect());
    ASSERT_NE(pZoom, nullptr);
    // Half-way: 75 of its 150 steps.
    for (int i = 0; i < 75; ++i)
        QMetaObject::invokeMethod(pZoom->stepTimer(), "timeout", Qt::DirectConnection);
    CManualTickClock clock;
    pause.show();
    // Ends as soon as the state leaves 1. The limit of 40 ticks of 30 keeps a fade that never
    // finishes from hanging the test.
    for (int i = 0; i < 40 && pause.state() == 1; ++i)
        advanceAndTick(clock, 30);
    EXPECT_EQ(pause.state(), 2);
    EXPECT_EQ(pause.fadeWidget()->geometry().center(), frame.rect().center());
    QCoreApplication::processEvents();
    grabWidget(&frame, QStringLiteral("slideshow_stage_paused"));
    const QImage shot = frame.grab().toImage();
    // The symbol's white bars at the centre over the picture.
    EXPECT_GT(qGray(shot.pixel(frame.rect().center() + QPoint(-10, 0))), 200);
    // Puts back the value read in SetUp, so later tests see the setting as it was.
    CSettings::getInstance().setValue(CSettings::SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_fade"),
                                      m_bFade);
}
} // namespace
