// The slide-show frame over five catalogued pictures: what it opens with, the display time, stepping by the
// timer, the keys and the buttons, pausing and resuming by click, key and pointer movement with the locks,
// where the panel and the close corner sit, the gear's menu of transition kinds, the pre-load and bad input.

#include <QActionGroup>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CFrame.h"
#include "CFrameManager.h"
#include "CMainWindow.h"
#include "CSlideShowScene.h"
#include "CSpinBoxPopup.h"
#include "QLM.h"
#include "SlideShowFixture.h"
#include "CToolButton.h"
#include "platform/ForegroundWindow.h"
#include "platform/PointerState.h"
#include "platform/SlideShowGLDevice.h"
#include "support/TestEnvironment.h"
#include "ui_CSlideShowForm.h"

using namespace tz::test;

namespace
{
// The frame that was current when the slide show opened.
class CFakeFrame : public CMainWindow
{
public:
    explicit CFakeFrame(int nId)
    {
        // Carries its frame id in the same property that the slide show's own frame uses.
        setProperty(QLM::FRAMEID_PROPERTY, nId);
        setAttribute(Qt::WA_DeleteOnClose);
    }
};

class FrameTest : public CSlideShowTest
{
protected:
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
        // Ids start at 1, so index n holds id n + 1: opening at the default index 2 shows id 3.
        for (int i = 0; i < 5; ++i)
            m_lstImages << solid(quint64(i + 1), QSize(64, 48), colours[i]);
        // The frame reads the pointer from m_ptCursor instead of the real mouse, with no button
        // held. The lambda captures this, so TearDown must take the source away again.
        g_setPointerStateSource([this] { return SPointerState{m_ptCursor, Qt::NoButton}; });
        CCmdManager& commands = CCmdManager::getInstance();
        ASSERT_NE(commands.frameManager(), nullptr);
        commands.frameManager()->setCreator(QLM::FRAME_BROWSER, [] { return new CFakeFrame(QLM::FRAME_BROWSER); });
        commands.frameManager()->setCreator(QLM::FRAME_VIEWER, [] { return new CFakeFrame(QLM::FRAME_VIEWER); });
        // Both ways back are recorded instead of carried out, as the command and the index it was
        // given.
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, QLM::CMD_SWITCH_TO_FRAME_VIEWER})
            commands.setCommandHandler(eCmd,
                                       [this, eCmd](bool, void* pData)
                                       {
                                           const auto* pRequest = static_cast<VIEWER::OPEN_DATA*>(pData);
                                           // -2 stands for a command without data, so that it
                                           // cannot be mistaken for a picture index.
                                           m_lstBack << std::make_pair(int(eCmd), pRequest ? pRequest->nCurrent : -2);
                                           return 1;
                                       });
        // A fresh installation: no saved window state of the slide show.
        CSettings::getInstance().setValue(CSettings::SETTING_WND_SLIDESHOW, QString(), QVariant());
    }
    void TearDown() override
    {
        // The show goes first, while the command handlers and the pointer source it may use are
        // still there. The pointer is null when a test has already closed or deleted its show, and
        // deleting null does nothing.
        delete m_pFrame.data();
        CCmdManager& commands = CCmdManager::getInstance();
        for (QLM::FRAMEID eId : {QLM::FRAME_BROWSER, QLM::FRAME_VIEWER})
        {
            delete commands.frameManager()->frame<QWidget>(eId);
            // The command manager outlives the fixture, so creators and handlers are emptied, or
            // they would carry over to the next test.
            commands.frameManager()->setCreator(eId, {});
        }
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, QLM::CMD_SWITCH_TO_FRAME_VIEWER})
            commands.setCommandHandler(eCmd, {});
        // Lets queued events run while the pointer source is still in place.
        QCoreApplication::processEvents();
        g_setPointerStateSource({});
        // A sink set by a test writes to that test's local list, so it must not stay for the next
        // one.
        VIEWER::CFrame_Base::setPreloadSink({});
        CSlideShowTest::TearDown();
    }

    // The slide show opened from that frame on the five pictures at index n, shown at 800 x 600.
    SLIDESHOW::CFrame* open(QLM::FRAMEID eFrom = QLM::FRAME_BROWSER, int n = 2)
    {
        // Must come before the frame is made: the new show notes which frame is current, and that
        // decides where closing it leads back to.
        EXPECT_TRUE(CCmdManager::getInstance().frameManager()->activate(eFrom, true));
        m_pFrame = new SLIDESHOW::CFrame();
        // Size and exposure come before loadImages, so the pictures are asked for at the size the
        // tests expect.
        m_pFrame->resize(800, 600);
        m_pFrame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
        VIEWER::OPEN_DATA data;
        data.lstImages = m_lstImages;
        data.nCurrent = n;
        EXPECT_TRUE(m_pFrame->loadImages(&data));
        return m_pFrame;
    }
    static quint64 current(SLIDESHOW::CFrame* pFrame)
    {
        const ImageItemContainer item = pFrame->currentImage();
        // 0 means no picture; the catalogue's ids start at 1, so the two cannot be confused.
        return item.isEmpty() ? 0 : item->id();
    }
    // The opening lock on pauses by the mouse, let go at once.
    static void unlockMouse(SLIDESHOW::CFrame* pFrame)
    {
        // Called by name through the meta-object; the direct connection runs the slot before this
        // returns. Without it presses and moves are ignored for about 2000 ms after opening.
        QMetaObject::invokeMethod(pFrame, "_slot_enablePauseByMouse", Qt::DirectConnection);
    }
    static void press(QWidget* pWidget)
    {
        // A press alone, without a release, is enough for the frame to react to. It is sent
        // straight to the widget, so window focus and the real mouse play no part.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pWidget, &event);
    }
    void hoverTo(QWidget* pWidget, const QPoint& pt)
    {
        // Set before the event is sent, so that a handler that asks the pointer source sees the
        // same point as the event carries.
        m_ptCursor = pt;
        QHoverEvent event(QEvent::HoverMove, QPointF(pt), QPointF(pt), QPointF(pt));
        QCoreApplication::sendEvent(pWidget, &event);
    }
    static void timeout(SLIDESHOW::CFrame* pFrame)
    {
        // Emits the timer's signal at once in place of waiting for it. The timer itself is neither
        // stopped nor restarted by this.
        QMetaObject::invokeMethod(const_cast<QTimer*>(&pFrame->slideTimer()), "timeout", Qt::DirectConnection);
    }

    QList<ImageItemContainer> m_lstImages;
    // Clears itself when the frame is deleted on close, so tests can check for that and TearDown
    // cannot delete it twice.
    QPointer<SLIDESHOW::CFrame> m_pFrame;
    QPoint m_ptCursor{400, 300};
    QList<std::pair<int, int>> m_lstBack;
};
} // namespace

TEST_F(FrameTest, OpenedFromTheBrowserOnFivePicturesAtTheThird)
{
    SLIDESHOW::CFrame* pFrame = open();
    EXPECT_EQ(current(pFrame), 3u);
    EXPECT_EQ(pFrame->property(QLM::FRAMEID_PROPERTY).toInt(), 6);
    EXPECT_TRUE(pFrame->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Слайдшоу"));
    EXPECT_EQ(pFrame->lastFrameId(), QLM::FRAME_BROWSER);
    for (QPalette::ColorGroup eGroup : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(pFrame->palette().brush(eGroup, QPalette::Window), QBrush(Qt::gray, Qt::SolidPattern));
    // The interval is the display time plus 1500 ms: 10 s give 11500. List entry 3 is the one that
    // stands for 10 s.
    EXPECT_EQ(pFrame->slideTimer().interval(), 11500);
    EXPECT_TRUE(pFrame->slideTimer().isActive());
    EXPECT_FALSE(pFrame->isPaused());
    EXPECT_EQ(pFrame->form()->widget_popup_list->currentIndex(), 3);
    EXPECT_EQ(pFrame->form()->pushButton_timeout_ss->text(), QStringLiteral("10 сек"));
    EXPECT_FALSE(pFrame->controlsPanel()->isVisible());
    EXPECT_FALSE(pFrame->closeCorner()->isVisible());
    EXPECT_EQ(pFrame->controlsPanel()->parentWidget(), pFrame);
    EXPECT_EQ(pFrame->closeCorner()->parentWidget(), pFrame);
    ASSERT_NE(pFrame->view(), nullptr);
    EXPECT_EQ(pFrame->view()->slideScene()->interval(), 11500);
    // The surface exists only where OpenGL can draw the transitions (never under the offscreen platform).
    EXPECT_EQ(pFrame->accWidget() != nullptr, platform::g_canMakeSlideShowSurface());
    // The lock on pausing by the mouse holds from the moment of opening, so tests that click at
    // once have to release it first.
    EXPECT_TRUE(pFrame->isMousePauseLocked());
    EXPECT_FALSE(pFrame->styleSheet().isEmpty());
}

TEST_F(FrameTest, TheDisplayTimeSetsTheTimerTheButtonAndTheView)
{
    SLIDESHOW::CFrame* pFrame = open();
    QPushButton* pButton = pFrame->form()->pushButton_timeout_ss;
    struct SCase
    {
        int msec;
        int nInterval;
        QString strText;
    };
    // Each interval is the time plus 1500 ms, with the time capped at 99 s: 120000 becomes 99000,
    // and 99000 + 1500 = 100500. The text on the button shows the capped value as well.
    const SCase cases[] = {
        {3000, 4500, QStringLiteral("3 сек")},
        {20000, 21500, QStringLiteral("20 сек")},
        {120000, 100500, QStringLiteral("99 сек")},
        {1000, 2500, QStringLiteral("1 сек")},
    };
    for (const SCase& c : cases)
    {
        pFrame->slot_changeSS(c.msec);
        EXPECT_EQ(pFrame->slideTimer().interval(), c.nInterval) << c.msec;
        EXPECT_TRUE(pFrame->slideTimer().isActive()) << c.msec;
        EXPECT_EQ(pButton->text(), c.strText);
        EXPECT_EQ(pButton->font().pixelSize(), 11);
        EXPECT_EQ(pFrame->view()->slideScene()->interval(), c.nInterval);
    }
    // The list's "3" entry gives 3000 ms.
    pFrame->form()->widget_popup_list->slot_setCurrentIndex(7);
    EXPECT_EQ(pFrame->slideTimer().interval(), 4500);

    // Infinity: the timer stops, nothing advances by itself and a resume does not start it again.
    pFrame->form()->widget_popup_list->slot_setCurrentIndex(0);
    // Checked besides the interval because a running timer with interval 0 would fire on each turn
    // of the event loop, the opposite of infinity.
    EXPECT_FALSE(pFrame->slideTimer().isActive());
    EXPECT_EQ(pFrame->slideTimer().interval(), 0);
    EXPECT_EQ(pButton->text(), QString(QChar(0x221E)));
    EXPECT_EQ(pButton->font().pixelSize(), 16);
    EXPECT_EQ(pFrame->view()->slideScene()->interval(), 0);
    pFrame->slot_pause();
    pFrame->slot_resume();
    EXPECT_FALSE(pFrame->slideTimer().isActive());

    // While paused a new time does not start the timer; resuming does.
    pFrame->slot_pause();
    pFrame->slot_changeSS(5000);
    EXPECT_FALSE(pFrame->slideTimer().isActive());
    // The new time, 5000 + 1500, is kept in the stopped timer, so that the resume below starts
    // with it.
    EXPECT_EQ(pFrame->slideTimer().interval(), 6500);
    pFrame->slot_resume();
    EXPECT_TRUE(pFrame->slideTimer().isActive());
}

TEST_F(FrameTest, EachTimeoutShowsTheNextThroughANewTransitionAndTheLastWrapsToTheFirst)
{
    SLIDESHOW::CFrame* pFrame = open(QLM::FRAME_BROWSER, 3);
    SLIDESHOW::CScene* pScene = pFrame->view()->slideScene();
    // Kept for comparing addresses only; it is not dereferenced after the timeout, when the scene
    // may already have dropped that effect.
    SLIDESHOW::CEffect* pFirst = pScene->effect();
    ASSERT_NE(pFirst, nullptr);
    // Opened at index 3, which is id 4: the first timeout leads to 5, the last one, and the second
    // wraps to 1.
    timeout(pFrame);
    EXPECT_EQ(current(pFrame), 5u);
    EXPECT_NE(pScene->effect(), nullptr);
    EXPECT_NE(pScene->effect(), pFirst);
    timeout(pFrame);
    EXPECT_EQ(current(pFrame), 1u);
}

TEST_F(FrameTest, KeysAndButtonsStepAndNextOrPreviousRestartTheTimer)
{
    SLIDESHOW::CFrame* pFrame = open();
    pFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame));
    QTest::keyClick(pFrame, Qt::Key_PageDown);
    EXPECT_EQ(current(pFrame), 4u);
    QTest::keyClick(pFrame, Qt::Key_PageUp);
    QTest::keyClick(pFrame, Qt::Key_PageUp);
    EXPECT_EQ(current(pFrame), 2u);

    // A step restarts the running timer: a full interval follows it.
    pFrame->slot_changeSS(3000);
    QTest::qWait(1000);
    int nBefore = pFrame->slideTimer().remainingTime();
    // Of 4500 ms about 3500 are left after the wait. A restart brings it back to about 4500,
    // clearly above nBefore + 400; a step that left the timer alone would stay below.
    EXPECT_LT(nBefore, 4000);
    pFrame->form()->toolButton_image_next->click();
    EXPECT_EQ(current(pFrame), 3u);
    EXPECT_GT(pFrame->slideTimer().remainingTime(), nBefore + 400);
    QTest::qWait(1000);
    nBefore = pFrame->slideTimer().remainingTime();
    pFrame->form()->toolButton_image_prev->click();
    EXPECT_EQ(current(pFrame), 2u);
    EXPECT_GT(pFrame->slideTimer().remainingTime(), nBefore + 400);

    // Ctrl++ and Ctrl+= click plus (towards longer times), Ctrl+- clicks minus.
    CWidgetBoxPopup* pList = pFrame->form()->widget_popup_list;
    pList->slot_setCurrentIndex(5);
    QTest::keyClick(pFrame, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(pList->currentIndex(), 4);
    QTest::keyClick(pFrame, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(pList->currentIndex(), 3);
    QTest::keyClick(pFrame, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(pList->currentIndex(), 4);
    // Three key presses lead from 5 over 4 and 3 back to 4, the entry for 6 s: 6000 + 1500 = 7500.
    EXPECT_EQ(pFrame->slideTimer().interval(), 7500);

    // A wheel turn towards the user is the next picture, away the previous.
    QWheelEvent towards(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pFrame, &towards);
    EXPECT_EQ(current(pFrame), 3u);
    QWheelEvent away(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pFrame, &away);
    EXPECT_EQ(current(pFrame), 2u);
}

TEST_F(FrameTest, AClickPausesAndAnotherResumesWithTheNextPictureLater)
{
    SLIDESHOW::CFrame* pFrame = open();
    // Otherwise the lock from opening would swallow the press below.
    unlockMouse(pFrame);
    press(pFrame);
    EXPECT_FALSE(pFrame->slideTimer().isActive());
    EXPECT_TRUE(pFrame->isPaused());
    EXPECT_TRUE(pFrame->slideTimer().property("__timer_paused").toBool());
    EXPECT_TRUE(pFrame->controlsPanel()->isVisible());
    EXPECT_TRUE(pFrame->closeCorner()->isVisible());
    EXPECT_NE(pFrame->pauseWidget()->state(), 0);
    // Pausing sets the lock anew, so that the same burst of clicks cannot pause and resume in one
    // go.
    EXPECT_TRUE(pFrame->isMousePauseLocked());
    EXPECT_TRUE(pFrame->view()->isVisible());

    // Locked for 500 ms: a press changes nothing.
    press(pFrame);
    EXPECT_TRUE(pFrame->isPaused());
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!pFrame->isMousePauseLocked(), 3000);
    // The clock starts a little after the lock does, so slightly less than 500 ms may be measured;
    // 400 leaves room for that.
    EXPECT_GE(clock.elapsed(), 400);

    press(pFrame);
    clock.restart();
    EXPECT_FALSE(pFrame->isPaused());
    EXPECT_TRUE(pFrame->slideTimer().isActive());
    EXPECT_FALSE(pFrame->controlsPanel()->isVisible());
    EXPECT_FALSE(pFrame->closeCorner()->isVisible());
    // Resuming does not change the picture at once; the next one follows after a delay.
    EXPECT_EQ(current(pFrame), 3u);
    // The slide timer's interval is 11500 ms, so a change within 3000 ms must come from the resume
    // itself and not from a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(current(pFrame), quint64(4), 3000);
    EXPECT_GE(clock.elapsed(), 600);
}

TEST_F(FrameTest, AClickOnThePictureReachesTheFrame)
{
    SLIDESHOW::CFrame* pFrame = open();
    unlockMouse(pFrame);
    // The view covers the frame, so a real click lands on the viewport and has to be passed on for
    // the frame to pause.
    QTest::mouseClick(pFrame->view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_TRUE(pFrame->isPaused());
}

TEST_F(FrameTest, APointerMoveOverThePictureReachesTheFrame)
{
    SLIDESHOW::CFrame* pFrame = open();
    unlockMouse(pFrame);
    QWidget* pViewport = pFrame->view()->viewport();
    // The pointer source speaks in screen coordinates, so the viewport's point is mapped before it
    // is stored.
    m_ptCursor = pViewport->mapToGlobal(QPoint(300, 300));
    QTest::mouseMove(pViewport, QPoint(300, 300));
    EXPECT_FALSE(pFrame->isPaused());
    // The first move only sets the reference point; this one is 100 px from it, over the limit of
    // 50.
    m_ptCursor = pViewport->mapToGlobal(QPoint(400, 300));
    QTest::mouseMove(pViewport, QPoint(400, 300));
    EXPECT_TRUE(pFrame->isPaused());
}

TEST_F(FrameTest, SpaceReturnAndEnterSwitchByThePanelsVisibility)
{
    SLIDESHOW::CFrame* pFrame = open();
    pFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame));
    // The mouse lock is still on here and is not released: it holds back presses and moves, but
    // not keys. Each key is tried twice, to pause with the panel hidden and to resume with it
    // shown.
    for (Qt::Key eKey : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
    {
        QTest::keyClick(pFrame, eKey);
        EXPECT_TRUE(pFrame->isPaused()) << eKey;
        EXPECT_TRUE(pFrame->controlsPanel()->isVisible());
        QTest::keyClick(pFrame, eKey);
        EXPECT_FALSE(pFrame->isPaused()) << eKey;
        EXPECT_FALSE(pFrame->controlsPanel()->isVisible());
    }
}

TEST_F(FrameTest, AMoveOfMoreThanFiftyPixelsPauses)
{
    SLIDESHOW::CFrame* pFrame = open();
    // Within 2000 ms of opening moves and presses do nothing.
    hoverTo(pFrame, QPoint(400, 300));
    // 200 px from the last point, far over the limit, so it is the lock alone that keeps the show
    // running.
    hoverTo(pFrame, QPoint(600, 300));
    press(pFrame);
    EXPECT_FALSE(pFrame->isPaused());
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!pFrame->isMousePauseLocked(), 5000);
    // Part of the 2000 ms has already gone by when the clock starts, hence the lower bound of
    // 1500.
    EXPECT_GE(clock.elapsed(), 1500);

    hoverTo(pFrame, QPoint(400, 300)); // the reference point
    // 30 px across and 40 down make sqrt(900 + 1600) = 50. The limit itself does not pause; 51 px
    // from the same reference point, below, do.
    hoverTo(pFrame, QPoint(430, 340)); // exactly 50 px away
    EXPECT_FALSE(pFrame->isPaused());
    hoverTo(pFrame, QPoint(451, 300));
    EXPECT_TRUE(pFrame->isPaused());
    EXPECT_TRUE(pFrame->controlsPanel()->isVisible());

    // With the panel shown moves do nothing, not even after the lock.
    QTRY_VERIFY_WITH_TIMEOUT(!pFrame->isMousePauseLocked(), 3000);
    hoverTo(pFrame, QPoint(0, 0));
    hoverTo(pFrame, QPoint(700, 500));
    EXPECT_TRUE(pFrame->isPaused());
}

TEST_F(FrameTest, ThePanelSitsOnTheBottomEdgeAndTheCornerTopRightAfterAResize)
{
    SLIDESHOW::CFrame* pFrame = open();
    // The fades run to their end on the clock; the widgets are where the frame put them only after.
    CAnimationTimer::getInstance().start();
    pFrame->slot_pause();
    QTRY_COMPARE_WITH_TIMEOUT(pFrame->panelAnimations(), 0, 5000);
    CAnimationTimer::getInstance().stop();
    for (const QSize& size : {QSize(800, 600), QSize(1024, 700)})
    {
        pFrame->resize(size);
        QCoreApplication::processEvents();
        const QRect R(QPoint(0, 0), size);
        const QRect panel = pFrame->controlsPanel()->geometry();
        EXPECT_EQ(panel.size(), QSize(520, 48));
        // QRect::bottom() is top + height - 1: at height 600 both are 599 and the panel starts at
        // 552.
        EXPECT_EQ(panel.bottom(), R.bottom()) << size.width();
        // One pixel of slack for rounding, since both the placing and QRect::center() work in
        // whole pixels. At width 800 the panel spans 140 to 659 and both centres are 399.
        EXPECT_LE(std::abs(panel.center().x() - R.center().x()), 1);
        const QRect corner = pFrame->closeCorner()->geometry();
        EXPECT_EQ(corner.size(), QSize(16, 18));
        EXPECT_EQ(corner.right(), R.right());
        EXPECT_EQ(corner.top(), 0);
        EXPECT_EQ(pFrame->view()->geometry(), R);
        // The surface is made only where OpenGL can draw the transitions; where it exists it must
        // cover the same area as the view.
        if (pFrame->accWidget())
        {
            EXPECT_EQ(pFrame->accWidget()->geometry(), R);
        }
        EXPECT_EQ(pFrame->preloadSize(), size);
    }
}

TEST_F(FrameTest, TheGearsMenuOfTransitionKinds)
{
    SLIDESHOW::CFrame* pFrame = open();
    QMenu* pMenu = pFrame->form()->pushButton_settings->menu();
    ASSERT_NE(pMenu, nullptr);
    const QList<QAction*> actions = pMenu->actions();
    // Fatal, as the loops below index four actions.
    ASSERT_EQ(actions.size(), 4);
    // In the order of the menu: the entry's text and the setting that triggering it switches on.
    const std::pair<QString, QString> entries[] = {
        {QStringLiteral("Волна"), QStringLiteral("subprop_slideshow_mask")},
        {QStringLiteral("Затухание в движении"), QStringLiteral("subprop_slideshow_fade")},
        {QStringLiteral("Затухание"), QStringLiteral("subprop_slideshow_one_fade")},
        {QStringLiteral("Случайно"), QStringLiteral("subprop_slideshow_random")},
    };
    CSettings& settings = CSettings::getInstance();
    for (int i = 0; i < 4; ++i)
    {
        QAction* pAction = actions[i];
        EXPECT_EQ(pAction->text(), entries[i].first);
        EXPECT_TRUE(pAction->isCheckable());
        ASSERT_NE(pAction->actionGroup(), nullptr);
        EXPECT_TRUE(pAction->actionGroup()->isExclusive());
        pAction->trigger();
        EXPECT_TRUE(pAction->isChecked());
        EXPECT_TRUE(settings.value(CSettings::SETTING_WND_SLIDESHOW, entries[i].second).toBool()) << i;
        // The group is exclusive, so triggering one entry must clear the other three.
        for (int j = 0; j < 4; ++j)
        {
            if (j != i)
            {
                EXPECT_FALSE(actions[j]->isChecked()) << i << j;
            }
        }
    }
    // "Случайно" (just triggered) drew a kind; an explicit entry clears it.
    SLIDESHOW::CScene* pScene = pFrame->view()->slideScene();
    EXPECT_NE(pScene->forcedEffect(), SLIDESHOW::CScene::EK_NONE);
    // Each explicit kind is chosen right after a random draw, because a drawn kind that stayed in
    // force would override the choice.
    actions[2]->trigger();
    EXPECT_EQ(pScene->forcedEffect(), SLIDESHOW::CScene::EK_NONE);
    actions[3]->trigger();
    EXPECT_NE(pScene->forcedEffect(), SLIDESHOW::CScene::EK_NONE);
    actions[1]->trigger();
    EXPECT_EQ(pScene->forcedEffect(), SLIDESHOW::CScene::EK_NONE);
}

TEST_F(FrameTest, EachPictureChangePreloadsTheShownAndTheNextAtTheViewsSize)
{
    QList<std::pair<QList<quint64>, QSize>> lstPreloads;
    VIEWER::CFrame_Base::setPreloadSink(
        [&lstPreloads](const QList<ImageItemContainer>& lstItems, const QSize& size)
        {
            QList<quint64> lstIds;
            for (const ImageItemContainer& item : lstItems)
                lstIds << item->id();
            lstPreloads << std::make_pair(lstIds, size);
        });
    SLIDESHOW::CFrame* pFrame = open();
    // Opening pre-loads too; clearing leaves only what the step to the next picture asks for.
    lstPreloads.clear();
    pFrame->slot_showNext();
    EXPECT_EQ(pFrame->preloadCount(), 2);
    EXPECT_EQ(pFrame->preloadSize(), pFrame->view()->size());
    ASSERT_FALSE(lstPreloads.isEmpty());
    // The show opened on id 3, so after the step it shows 4 and has 5 as the next. The last
    // request is checked because a single change may send more than one.
    EXPECT_EQ(lstPreloads.last().first, (QList<quint64>{4, 5}));
    EXPECT_EQ(lstPreloads.last().second, QSize(800, 600));
}

TEST_F(FrameTest, BadInput)
{
    // Turns logging on, so that the failed assertions below leave lines the captures can find.
    CLoggingSwitch logging;
    {
        // A request without pictures opens nothing.
        CMessageCapture capture;
        // Lives on the stack although such a frame deletes itself on close; that holds because it
        // is never closed here.
        SLIDESHOW::CFrame frame;
        VIEWER::OPEN_DATA empty;
        EXPECT_FALSE(frame.loadImages(&empty));
        EXPECT_EQ(frame.view(), nullptr);
        // Made while no browser or viewer is current.
        EXPECT_TRUE(capture.contains(
            QStringLiteral("m_eLastFrameID == QLM::FRAME_BROWSER || m_eLastFrameID == QLM::FRAME_VIEWER")));
        // No next picture to wait for.
        CMessageCapture second;
        frame.slot_ImageLoaded();
        EXPECT_TRUE(second.contains(QStringLiteral("ASSERT(")));
    }
    // A picture whose file went during the show: the show goes on over it.
    m_lstImages[3] = missing(9, QSize(64, 48));
    SLIDESHOW::CFrame* pFrame = open();
    timeout(pFrame);
    EXPECT_EQ(current(pFrame), 9u);
    EXPECT_NE(pFrame->view()->slideScene()->effect(), nullptr);
    timeout(pFrame);
    EXPECT_EQ(current(pFrame), 5u);
}

TEST_F(FrameTest, TheDisplayTimeIsKeptForTheNextShow)
{
    SLIDESHOW::CFrame* pFrame = open();
    pFrame->form()->widget_popup_list->slot_setCurrentIndex(8);
    // Deleted, not closed: the chosen time has to survive without the way back through close.
    // Entry 8 is 2 s, so the new show runs at 2000 + 1500 = 3500.
    delete pFrame;
    SLIDESHOW::CFrame* pAgain = open();
    EXPECT_EQ(pAgain->form()->widget_popup_list->currentIndex(), 8);
    EXPECT_EQ(pAgain->slideTimer().interval(), 3500);
}

TEST_F(FrameTest, TheCursorGoesWhileRunningStaysWhilePausedAndAMoveBringsItBack)
{
    SLIDESHOW::CFrame* pFrame = open();
    EXPECT_NE(pFrame->cursor().shape(), Qt::BlankCursor);
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(pFrame->cursor().shape(), Qt::BlankCursor, 5000);
    // A lower bound for the delay: the cursor must not go right after opening.
    EXPECT_GE(clock.elapsed(), 1200);
    EXPECT_EQ(pFrame->cursor().shape(), Qt::BlankCursor);

    // A move shows it again.
    hoverTo(pFrame, QPoint(400, 300));
    EXPECT_NE(pFrame->cursor().shape(), Qt::BlankCursor);
    // Paused, it stays.
    pFrame->slot_pause();
    // Long enough for the cursor to have gone had the show been running; the wait above needed at
    // least 1200 ms.
    QTest::qWait(2000);
    EXPECT_NE(pFrame->cursor().shape(), Qt::BlankCursor);
    pFrame->slot_resume();
    QTRY_COMPARE_WITH_TIMEOUT(pFrame->cursor().shape(), Qt::BlankCursor, 5000);
}

TEST_F(FrameTest, ClosingGoesBackToTheBrowserWithTheShownPicture)
{
    SLIDESHOW::CFrame* pFrame = open(QLM::FRAME_BROWSER, 1);
    pFrame->slot_showNext();
    pFrame->form()->toolButton_exit->click();
    // Closing only posts the frame's deletion. Deferred deletes are delivered here by hand, so
    // that the QPointer is null when it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_pFrame.isNull());
    ASSERT_EQ(m_lstBack.size(), 1);
    EXPECT_EQ(m_lstBack[0].first, int(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER));
    // The index counts from 0: opened at 1, one step on gives 2, so the browser gets the picture
    // shown last and not the one the show began with.
    EXPECT_EQ(m_lstBack[0].second, 2);
}

TEST_F(FrameTest, ClosingGoesBackToTheViewerAtTheShownPicture)
{
    SLIDESHOW::CFrame* pFrame = open(QLM::FRAME_VIEWER, 4);
    pFrame->slot_showNext();
    static_cast<CToolButton*>(pFrame->closeCorner())->click();
    ASSERT_EQ(m_lstBack.size(), 1);
    EXPECT_EQ(m_lstBack[0].first, int(QLM::CMD_SWITCH_TO_FRAME_VIEWER));
    // Opened on the last picture, so the step wrapped to the first and the viewer gets index 0.
    EXPECT_EQ(m_lstBack[0].second, 0);
}

TEST_F(FrameTest, AShowFromAnotherFrameSendsNothingAtClose)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    // Made without open(), so no browser or viewer frame is current and there is nowhere to go
    // back to. Closing then logs the assertion and sends no command.
    auto* pFrame = new SLIDESHOW::CFrame();
    // Kept so that TearDown can delete the frame if its deletion on close is still waiting.
    m_pFrame = pFrame;
    pFrame->close();
    EXPECT_TRUE(m_lstBack.isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
}

TEST_F(FrameTest, ActivationKeepsTheDisplayOnAndAForeignWindowOverTheShowMinimisesIt)
{
    std::optional<QRect> rcForeign;
    // An empty optional means that the foreground window cannot be read. The lambda refers to the
    // local variable, so the source is taken away at the end of the test.
    g_setForegroundWindowSource([&rcForeign] { return rcForeign; });
    SLIDESHOW::CFrame* pFrame = open();
    pFrame->showFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(pFrame->isFullScreen(), 5000);
    CSettings& settings = CSettings::getInstance();

    QEvent activate(QEvent::WindowActivate);
    // Sent by hand, so the test does not depend on how the platform passes activation between
    // windows.
    QCoreApplication::sendEvent(pFrame, &activate);
    EXPECT_TRUE(settings.isKeepDisplayOn());

    // The foreground window cannot be read, or lies elsewhere: nothing but the display.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(pFrame, &deactivate);
    EXPECT_FALSE(settings.isKeepDisplayOn());
    EXPECT_FALSE(pFrame->isMinimized());
    // Starts 10 px past the show's right edge, so the two rectangles do not meet.
    rcForeign = QRect(pFrame->geometry().right() + 10, 0, 100, 100);
    QCoreApplication::sendEvent(pFrame, &deactivate);
    EXPECT_FALSE(pFrame->isMinimized());

    // Over the show: it steps aside, and comes back full screen with the keys on the picture.
    rcForeign = QRect(100, 100, 300, 200);
    QCoreApplication::sendEvent(pFrame, &deactivate);
    QTRY_VERIFY_WITH_TIMEOUT(pFrame->isMinimized(), 5000);
    // Full screen and minimised are separate flags of the window state; keeping the first is what
    // lets the show come back full screen.
    EXPECT_TRUE(pFrame->isFullScreen());
    QCoreApplication::sendEvent(pFrame, &activate);
    EXPECT_TRUE(settings.isKeepDisplayOn());
    QTRY_VERIFY_WITH_TIMEOUT(!pFrame->isMinimized(), 5000);
    EXPECT_TRUE(pFrame->isFullScreen());
    EXPECT_EQ(pFrame->focusWidget(), pFrame->view()->viewport());
    // The settings object is shared by the tests, so the switch is put back.
    settings.setKeepDisplayOn(false);
    g_setForegroundWindowSource({});
}

TEST_F(FrameTest, AWheelTypeEventThatIsNoWheelEventIsLogged)
{
    SLIDESHOW::CFrame* pFrame = open();
    CLoggingSwitch logging;
    CMessageCapture capture;
    // Has the type of a wheel event but is a plain QEvent, with no angle to read. The frame has to
    // check the class before it uses the event; it logs the mismatch and stays on picture 3.
    QEvent odd(QEvent::Wheel);
    QCoreApplication::sendEvent(pFrame, &odd);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(current(pFrame), 3u);
}
