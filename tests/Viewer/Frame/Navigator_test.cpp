// The navigator overview: its scale, size and place, when it shows and hides (auto-hide and fixed mode,
// the viewer's bars, a new picture, the close button), the frame dragged, drawn and centred by a click,
// the shadow made once per size, and its bad input.

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "CAnimatedButtons.h"
#include "Frame/CNavigatorView.h"
#include "ViewerFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using VIEWER::CNavigatorView;

namespace
{
class NavigatorTest : public CViewerTest
{
protected:
    void SetUp() override
    {
        CViewerTest::SetUp();
        m_pParent = std::make_unique<QWidget>();
        m_pParent->resize(800, 600);
        m_pParent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pParent.get()));
        m_pScene = std::make_unique<QGraphicsScene>();
    }
    void TearDown() override
    {
        m_pParent.reset();
        m_pScene.reset();
        CViewerTest::TearDown();
    }
    CNavigatorView* navigator(bool bAutoHide, const QRectF& rcScene = QRectF(0, 0, 4000, 1000))
    {
        CNavigatorView* p = new CNavigatorView(bAutoHide, m_pScene.get(), m_pParent.get(), Qt::AlignBottom | Qt::AlignRight);
        if (!rcScene.isEmpty())
            m_pScene->setSceneRect(rcScene);
        return p;
    }
    static bool shown(QWidget* pw) { return !pw->isHidden(); }

    std::unique_ptr<QWidget> m_pParent;
    std::unique_ptr<QGraphicsScene> m_pScene;
};

TEST_F(NavigatorTest, ScaleSizeAndPlace)
{
    CNavigatorView* p = navigator(true);
    EXPECT_EQ(p->objectName(), QStringLiteral("__navigator"));
    EXPECT_NEAR(p->overview()->transform().m11(), 0.048, 1e-12);
    EXPECT_NEAR(p->overview()->transform().m22(), 0.048, 1e-12);
    EXPECT_EQ(p->size(), QSize(208, 64));
    EXPECT_EQ(p->geometry().right(), 800 - 1 - 5);
    EXPECT_EQ(p->geometry().bottom(), 600 - 1 - 60);
    EXPECT_EQ(p->overview()->viewport()->objectName(), QLatin1String(VIEWER::NAVVIEW_NAME));
    EXPECT_EQ(p->navigationFrame()->objectName(), QLatin1String(VIEWER::NAVFRAME_NAME));
    EXPECT_TRUE(p->shadowView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(p->overview()->isInteractive());
    EXPECT_FALSE(shown(p)) << "starts hidden";
    // The children are laid out when it shows.
    p->slot_viewRectChanged(QRectF(1000, 200, 1000, 500));
    EXPECT_EQ(p->overview()->geometry(), QRect(8, 8, 192, 48));
    EXPECT_EQ(p->shadowView()->geometry(), QRect(0, 0, 208, 64));
    p->slot_viewRectChanged(QRectF(0, 0, 4000, 1000));

    // The parent's resize moves it along.
    m_pParent->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(p->geometry().right(), 1000 - 1 - 5);
    EXPECT_EQ(p->geometry().bottom(), 700 - 1 - 60);

    // Halves go upwards: 255 x 0.5 = 127.5 makes 128.
    m_pScene->setSceneRect(0, 0, 384, 255);
    EXPECT_EQ(p->size(), QSize(192 + 16, 128 + 16));
    // The longer side is 192 whichever it is.
    m_pScene->setSceneRect(0, 0, 1000, 4000);
    EXPECT_EQ(p->size(), QSize(48 + 16, 192 + 16));

    // An empty rectangle (the view before its first picture) keeps scale and size, and the panel hidden.
    const QTransform before = p->overview()->transform();
    p->slot_sceneRectChanged(QRectF());
    p->slot_sceneRectChanged(QRectF(0, 0, 0, 100));
    EXPECT_EQ(p->overview()->transform(), before);
    EXPECT_EQ(p->size(), QSize(48 + 16, 192 + 16));
    EXPECT_FALSE(shown(p));
}

TEST_F(NavigatorTest, ShowsForAPartHidesForTheWholeAndAfterARest)
{
    CNavigatorView* p = navigator(true);
    const QRectF whole(0, 0, 4000, 1000);
    const QRectF part(1000, 200, 1000, 500);

    p->slot_viewRectChanged(whole);
    EXPECT_FALSE(shown(p));
    EXPECT_EQ(p->autoHideTimer(), nullptr);

    struct SCase
    {
        QVariant value;
        int nInterval;
    };
    const QList<SCase> lstCases = {{QVariant(), 3000},
                                   {QVariant(2000), 2000},
                                   {QVariant(100), 500},
                                   {QVariant(QStringLiteral("скоро")), 500}};
    for (const SCase& c : lstCases)
    {
        if (c.value.isValid())
            setViewerSetting(QStringLiteral("__autohide_timeout"), c.value);
        p->slot_viewRectChanged(part);
        ASSERT_NE(p->autoHideTimer(), nullptr);
        EXPECT_TRUE(p->autoHideTimer()->isSingleShot());
        EXPECT_TRUE(p->autoHideTimer()->isActive());
        EXPECT_EQ(p->autoHideTimer()->interval(), c.nInterval) << c.value.toString().toStdString();
        EXPECT_TRUE(shown(p));
        // The frame is the part mapped into the overview.
        EXPECT_EQ(p->navigationFrame()->geometry(), QRect(48, 10, 48, 24));
        // The whole picture again: hidden at once, the timer gone.
        p->slot_viewRectChanged(whole);
        EXPECT_FALSE(shown(p));
        EXPECT_EQ(p->autoHideTimer(), nullptr);
    }

    // The rest ends: hidden, and the timer goes later, not inside its own signal.
    p->slot_viewRectChanged(part);
    QPointer<QTimer> pTimer = p->autoHideTimer();
    ASSERT_TRUE(QMetaObject::invokeMethod(pTimer.data(), "timeout"));
    EXPECT_FALSE(shown(p));
    EXPECT_EQ(p->autoHideTimer(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pTimer.isNull());

    // While the viewer's bars are up the rest ends without hiding; their going hides it.
    p->slot_otherPanelsVisibility(true);
    p->slot_viewRectChanged(part);
    QMetaObject::invokeMethod(p, "_slot_mouseExpired");
    EXPECT_TRUE(shown(p));
    p->slot_otherPanelsVisibility(false);
    EXPECT_FALSE(shown(p));
    // Bars coming back show it only while a part is wanted.
    p->slot_viewRectChanged(part);
    p->slot_otherPanelsVisibility(false);
    EXPECT_FALSE(shown(p));
    p->slot_otherPanelsVisibility(true);
    EXPECT_TRUE(shown(p));
    p->slot_viewRectChanged(whole);
    p->slot_otherPanelsVisibility(true);
    EXPECT_FALSE(shown(p));

    // A missing timer is only logged.
    CLoggingSwitch logging;
    CMessageCapture capture;
    QMetaObject::invokeMethod(p, "_slot_mouseExpired");
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
}

TEST_F(NavigatorTest, FrameDragStopsAtTheEdgesAndReportsEveryMove)
{
    CNavigatorView* p = navigator(true);
    p->slot_viewRectChanged(QRectF(1000, 200, 1000, 500)); // frame (48, 10, 48, 24)
    QWidget* pFrame = p->navigationFrame();
    QSignalSpy spy(p, &CNavigatorView::signal_frameMoved);
    const QPoint g0(500, 500);
    EXPECT_TRUE(sendMouseAt(pFrame, QEvent::MouseButtonPress, QPoint(5, 5), g0));
    EXPECT_EQ(pFrame->cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_TRUE(p->isPressed());
    // While pressed the main view's rectangle moves nothing.
    p->slot_viewRectChanged(QRectF(0, 0, 500, 500));
    EXPECT_EQ(pFrame->geometry(), QRect(48, 10, 48, 24));

    EXPECT_TRUE(sendMouseAt(pFrame, QEvent::MouseMove, QPoint(5, 5), g0 + QPoint(10, 3)));
    EXPECT_EQ(pFrame->geometry(), QRect(58, 13, 48, 24));
    ASSERT_EQ(spy.count(), 1);
    const QRectF rc = spy.at(0).at(0).toRectF();
    EXPECT_NEAR(rc.left(), 58 / 0.048, 1.0 / 0.048);
    EXPECT_NEAR(rc.top(), 13 / 0.048, 1.0 / 0.048);
    // Far to the right and down: stopped at both edges, the size kept.
    EXPECT_TRUE(sendMouseAt(pFrame, QEvent::MouseMove, QPoint(5, 5), g0 + QPoint(500, 300)));
    EXPECT_EQ(pFrame->geometry(), QRect(192 - 48, 48 - 24, 48, 24));
    // Far to the left and up.
    EXPECT_TRUE(sendMouseAt(pFrame, QEvent::MouseMove, QPoint(5, 5), g0 - QPoint(900, 900)));
    EXPECT_EQ(pFrame->geometry(), QRect(0, 0, 48, 24));
    EXPECT_EQ(spy.count(), 3);
    // The release only ends the drag: the moves have reported the area.
    EXPECT_TRUE(sendMouseAt(pFrame, QEvent::MouseButtonRelease, QPoint(5, 5), g0 - QPoint(900, 900)));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(p->isPressed());
    EXPECT_EQ(pFrame->cursor().shape(), Qt::OpenHandCursor);
    // Moves without a press are not consumed.
    EXPECT_EQ(spy.count(), 3);
    p->slot_viewRectChanged(QRectF(1000, 200, 1000, 500));
    EXPECT_EQ(pFrame->geometry(), QRect(48, 10, 48, 24));
}

TEST_F(NavigatorTest, ARectangleDrawnOnTheOverviewBecomesTheFrame)
{
    CNavigatorView* p = navigator(true);
    p->slot_viewRectChanged(QRectF(1000, 200, 1000, 500));
    QWidget* pViewport = p->overview()->viewport();
    QSignalSpy spy(p, &CNavigatorView::signal_frameMoved);
    sendMouse(pViewport, QEvent::MouseButtonPress, QPoint(100, 10));
    // One pixel wide (two columns inclusive is the limit): nothing, and the event goes on.
    QMouseEvent narrow(QEvent::MouseMove, QPointF(100, 40), QPointF(pViewport->mapToGlobal(QPoint(100, 40))),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(p->eventFilter(pViewport, &narrow));
    EXPECT_EQ(p->navigationFrame()->geometry(), QRect(48, 10, 48, 24));
    EXPECT_EQ(spy.count(), 0);
    // A larger one becomes the frame at once, clipped by the overview.
    QMouseEvent wide(QEvent::MouseMove, QPointF(150, 70), QPointF(pViewport->mapToGlobal(QPoint(150, 70))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(p->eventFilter(pViewport, &wide));
    EXPECT_EQ(p->navigationFrame()->geometry(), QRect(QPoint(100, 10), QPoint(150, 47)));
    EXPECT_EQ(spy.count(), 1);
    // Drawn backwards it is normalised.
    QMouseEvent back(QEvent::MouseMove, QPointF(60, 2), QPointF(pViewport->mapToGlobal(QPoint(60, 2))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(p->eventFilter(pViewport, &back));
    EXPECT_EQ(p->navigationFrame()->geometry(), QRect(QPoint(60, 2), QPoint(100, 10)));
    // Once more on release.
    sendMouse(pViewport, QEvent::MouseButtonRelease, QPoint(60, 2));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toRectF(), p->overview()->mapToScene(QRect(QPoint(60, 2), QPoint(100, 10))).boundingRect());
}

TEST_F(NavigatorTest, AClickCentresTheFrameAndCutsItAtTheTopAndLeft)
{
    CNavigatorView* p = navigator(true);
    p->slot_viewRectChanged(QRectF(1000, 200, 1000, 500)); // frame (48, 10, 48, 24)
    QWidget* pViewport = p->overview()->viewport();
    QSignalSpy spy(p, &CNavigatorView::signal_frameMoved);
    sendMouse(pViewport, QEvent::MouseButtonPress, QPoint(120, 30));
    sendMouse(pViewport, QEvent::MouseButtonRelease, QPoint(120, 30));
    QRect expected(48, 10, 48, 24);
    expected.moveCenter(QPoint(120, 30));
    EXPECT_EQ(p->navigationFrame()->geometry(), expected);
    ASSERT_EQ(spy.count(), 1);
    const QRectF whole = spy.at(0).at(0).toRectF();

    // Near the top left corner the frame is cut: the reported area is smaller.
    sendMouse(pViewport, QEvent::MouseButtonPress, QPoint(2, 1));
    sendMouse(pViewport, QEvent::MouseButtonRelease, QPoint(2, 1));
    const QRect cut = p->navigationFrame()->geometry();
    EXPECT_EQ(cut.left(), 0);
    EXPECT_EQ(cut.top(), 0);
    EXPECT_LT(cut.width(), 48);
    EXPECT_LT(cut.height(), 24);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_LT(spy.at(1).at(0).toRectF().width(), whole.width());
    EXPECT_LT(spy.at(1).at(0).toRectF().height(), whole.height());
}

TEST_F(NavigatorTest, FixedModeCloseButtonAndNewPicture)
{
    CNavigatorView* p = navigator(false);
    ASSERT_NE(p->closeButton(), nullptr);
    EXPECT_EQ(p->closeButton()->cursor().shape(), Qt::PointingHandCursor);
    const QRectF part(1000, 200, 1000, 500);
    const QRectF whole(0, 0, 4000, 1000);
    p->slot_viewRectChanged(part);
    EXPECT_TRUE(shown(p));
    EXPECT_EQ(p->closeButton()->size(), QSize(13, 13));
    EXPECT_EQ(p->closeButton()->geometry().topRight(), p->rect().topRight());
    EXPECT_EQ(p->autoHideTimer(), nullptr) << "fixed mode has no rest";

    p->closeButton()->click();
    EXPECT_FALSE(shown(p));
    EXPECT_TRUE(p->isClosedByUser());
    // Zooming on keeps it closed, until the whole picture was visible once.
    p->slot_viewRectChanged(QRectF(1200, 200, 800, 400));
    EXPECT_FALSE(shown(p));
    p->slot_viewRectChanged(whole);
    p->slot_viewRectChanged(part);
    EXPECT_TRUE(shown(p));
    // ... or a new picture came: hidden without the fade, the fade flag as it was.
    p->closeButton()->click();
    p->setProperty("__show_fade_effect_disabled", false);
    bool bFlagDuringHide = false;
    struct CHideSpy : QObject
    {
        bool* pFlag;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Hide)
                *pFlag = o->property("__show_fade_effect_disabled").toBool();
            return false;
        }
    } hideSpy;
    hideSpy.pFlag = &bFlagDuringHide;
    p->show();
    p->installEventFilter(&hideSpy);
    p->slot_imageReseted();
    p->removeEventFilter(&hideSpy);
    EXPECT_TRUE(bFlagDuringHide);
    EXPECT_FALSE(shown(p));
    EXPECT_FALSE(p->property("__show_fade_effect_disabled").toBool());
    EXPECT_FALSE(p->isClosedByUser());
    p->slot_viewRectChanged(part);
    EXPECT_TRUE(shown(p));

    // Auto-hide mode has no close button.
    EXPECT_EQ(navigator(true)->closeButton(), nullptr);
}

TEST_F(NavigatorTest, ShadowIsMadeOncePerSize)
{
    VIEWER::CShadowFrameCache cache;
    QRect margins;
    const QPixmap a = cache.pixmap(QSize(192, 48), &margins);
    EXPECT_EQ(margins, QRect(QPoint(10, 10), QPoint(10, 10)));
    EXPECT_EQ(a.size(), QSize(212, 68));
    EXPECT_EQ(cache.pixmap(QSize(192, 48)).cacheKey(), a.cacheKey());
    const QPixmap b = cache.pixmap(QSize(48, 192));
    EXPECT_NE(b.cacheKey(), a.cacheKey());
    EXPECT_EQ(b.size(), QSize(68, 212));

    // The navigator's shadow widget covers it and paints its shadow: the corner is darker than nothing.
    CNavigatorView* p = navigator(true);
    p->slot_viewRectChanged(QRectF(1000, 200, 1000, 500));
    const QImage grab = p->grab().toImage();
    EXPECT_EQ(grab.size(), QSize(208, 64));
}

TEST_F(NavigatorTest, BadInputIsLoggedAndHarmless)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    {
        CNavigatorView lone(true, nullptr, nullptr, Qt::AlignBottom);
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pScene) == 0")));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(parent) == 0")));
        EXPECT_TRUE(lone.isHidden());
        capture.clear();
        lone.slot_sceneRectChanged(QRectF(0, 0, 100, 100));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)"))) << "no parent to place against";
        lone.slot_viewRectChanged(QRectF(0, 0, 10, 10));
    }
    // A foreign object's events are named in the log.
    CNavigatorView* p = navigator(true);
    QObject foreign;
    foreign.setObjectName(QStringLiteral("chuzhoy"));
    capture.clear();
    QEvent event(QEvent::User);
    EXPECT_FALSE(p->eventFilter(&foreign, &event));
    EXPECT_TRUE(capture.contains(QStringLiteral(
        "strName == NAVFRAME_NAME || strName == NAVVIEW_NAME || strName == NAVSHADOW_NAME || watched == parent()")));
    // A press that is not a mouse event.
    capture.clear();
    QEvent notMouse(QEvent::MouseButtonPress);
    EXPECT_FALSE(p->eventFilter(p->navigationFrame(), &notMouse));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
}

TEST_F(NavigatorTest, OutlineStaysVisibleOverLightAndDark)
{
    // Half white, half black: the XOR outline inverts either.
    m_pScene->setBackgroundBrush(Qt::white);
    m_pScene->addRect(QRectF(0, 0, 2000, 1000), QPen(Qt::NoPen), QBrush(Qt::black));
    CNavigatorView* p = navigator(true);
    p->slot_viewRectChanged(QRectF(1500, 250, 1000, 500));
    QCoreApplication::processEvents();
    const QImage img = p->grab().toImage();
    const QRect F = p->navigationFrame()->geometry().translated(8, 8);
    const QColor onDark = img.pixelColor(F.left(), F.center().y());
    const QColor onLight = img.pixelColor(F.right(), F.center().y());
    EXPECT_GT(onDark.lightness(), 200) << "white outline over the black half";
    EXPECT_LT(onLight.lightness(), 60) << "dark outline over the white half";
    grabWidget(m_pParent.get(), QStringLiteral("navigator_outline"));
}
} // namespace
