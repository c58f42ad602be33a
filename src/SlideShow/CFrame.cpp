/*
 * Runs the slide show window. m_oTimerSS drives slot_showNext(), the base class does the stepping,
 * and _resetCurrentImage() hands the new picture to a view made with the first one. Where OpenGL
 * is usable, an accelerated surface takes turns with that view: _tryRealShowAccWidget() decides
 * which of the two is visible from the effect, the panels and the running fades. Pausing stops the
 * timer and brings up the panels, resuming reverses that, and closing hands the picture list and
 * position back to the frame that was current before.
 */
#include "CFrame.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>

#include <cmath>

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "CGuiTools.h"
#include "CSlideShowScene.h"
#include "CSpinBoxPopup.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "SlideShowEffects.h"
#include "Tasks/CActionProcessor.h"
#include "platform/ForegroundWindow.h"
#include "platform/PointerState.h"
#include "platform/SlideShowGLDevice.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_CSlideShowForm.h"

namespace SLIDESHOW
{
namespace
{
// Kept as a property of m_oTimerSS because a stopped timer alone does not mean a pause: a display
// time without limit stops it too.
const char c_szPaused[] = "__timer_paused";
const char c_szTimeoutIdx[] = "__slideshow_timeout_idx";
} // namespace

CFrame::CFrame(QWidget* pParent) : VIEWER::CFrame_Base(pParent)
{
    // Read once here: the close event uses it to choose the frame that gets the pictures back.
    m_eLastFrameID = CCmdManager::getInstance().currentFrameId();
    ASSERT(m_eLastFrameID == QLM::FRAME_BROWSER || m_eLastFrameID == QLM::FRAME_VIEWER);
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_SLIDESHOW));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Слайдшоу"));
    m_nCacheCount = 0;
    m_oTimerSS.setProperty(c_szPaused, false);
    m_oPrepareTimer.setInterval(100);
    VERIFY(connect(&m_oPrepareTimer, &QTimer::timeout, this, &CFrame::_slot_prepareFollowing));
    tryEnableAcceleration();

    auto* pCentral = new QWidget(this);
    setCentralWidget(pCentral);
    // The surface comes with the first picture, once the frame is shown full screen.
    platform::g_prepareWindowForSlideShowSurface(this);

    // The form is built on a temporary frame: the panel and the close corner move to this frame, the rest goes.
    m_pui = new Ui::ss_panels();
    {
        // The temporary frame deletes what is still its child at the end of this block, so later
        // code may use only those m_pui widgets that lie inside the panel or the close corner. Its
        // style sheet is copied to this frame because the moved widgets would otherwise lose it.
        QFrame temporary(pCentral);
        m_pui->setupUi(&temporary);
        setStyleSheet(temporary.styleSheet());
        m_pControlsPanel = m_pui->frame_bottom_pane_slide_show;
        m_pCloseCorner = m_pui->toolButton_topright_close;
        m_pControlsPanel->setParent(this);
        m_pCloseCorner->setParent(this);
        m_pControlsPanel->hide();
        m_pCloseCorner->hide();
    }

    auto* pPanelFade = new GUITOOLS::CShowFadeEffectFilter(m_pControlsPanel);
    auto* pCornerFade = new GUITOOLS::CShowFadeEffectFilter(m_pCloseCorner);
    // The fades report their start and end, which slot_panelAnimation() counts to keep the surface
    // away while one runs.
    VERIFY(g_connect(pPanelFade, SIGNAL(signal_runAnimation(bool)), this, SLOT(slot_panelAnimation(bool))));
    VERIFY(g_connect(pCornerFade, SIGNAL(signal_runAnimation(bool)), this, SLOT(slot_panelAnimation(bool))));
    VERIFY(g_connect(m_pui->widget_popup_list, SIGNAL(signal_changedValue(int)), this, SLOT(slot_changeSS(int))));
    VERIFY(g_connect(m_pui->toolButton_image_next, SIGNAL(clicked()), this, SLOT(slot_showNext())));
    // Connected after the step, so a running countdown starts afresh and the chosen picture gets
    // its full time.
    VERIFY(g_connect(m_pui->toolButton_image_next, SIGNAL(clicked()), this, SLOT(_slot_resetTimer())));
    VERIFY(g_connect(m_pui->toolButton_image_prev, SIGNAL(clicked()), this, SLOT(slot_showPrev())));
    VERIFY(g_connect(m_pui->toolButton_image_prev, SIGNAL(clicked()), this, SLOT(_slot_resetTimer())));
    VERIFY(g_connect(m_pui->toolButton_topright_close, SIGNAL(clicked()), this, SLOT(close())));
    VERIFY(g_connect(m_pui->toolButton_exit, SIGNAL(clicked()), this, SLOT(close())));
    VERIFY(g_connect(m_pui->pushButton_resume, SIGNAL(clicked()), this, SLOT(slot_resume())));

    auto shortcut = [this](const QList<QKeySequence>& keys, const std::function<void()>& fn)
    {
        auto* pAction = new QAction(this);
        pAction->setShortcuts(keys);
        pAction->setShortcutContext(Qt::WindowShortcut);
        // The shortcut works only once the action belongs to a widget; with the window context it
        // then answers whichever child has the focus.
        addAction(pAction);
        VERIFY(connect(pAction, &QAction::triggered, this, fn));
    };
    shortcut({QKeySequence(Qt::Key_Escape)}, [this] { close(); });
    shortcut({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Space)},
             [this] { slot_switch(); });
    shortcut({QKeySequence(Qt::Key_PageUp)}, [this] { slot_showPrev(); });
    shortcut({QKeySequence(Qt::Key_PageDown)}, [this] { slot_showNext(); });
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
             [this] { m_pui->pushButton_plus_ss->click(); });
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { m_pui->pushButton_minus_ss->click(); });

    m_pPauseWidget = new CPauseFrame(this);
    VERIFY(g_connect(m_pPauseWidget, SIGNAL(signal_runAnimation(bool)), this, SLOT(slot_panelAnimation(bool))));
    m_oTimerSS.setInterval(10000);
    VERIFY(g_connect(&m_oTimerSS, SIGNAL(timeout()), this, SLOT(slot_showNext())));

    auto* pMenu = new QMenu(m_pui->pushButton_settings);
    auto* pGroup = new QActionGroup(m_pui->pushButton_settings);
    pGroup->setExclusive(true);
    m_pui->pushButton_settings->setMenu(pMenu);
    const std::pair<const char*, QString> entries[] = {
        {"subprop_slideshow_mask", tr("Волна")},
        {"subprop_slideshow_fade", tr("Затухание в движении")},
        {"subprop_slideshow_one_fade", tr("Затухание")},
        {"subprop_slideshow_random", tr("Случайно")},
    };
    for (const auto& [szKey, strText] : entries)
    {
        QAction* pAction =
            g_addSettingAction(pMenu, QString::fromLatin1(szKey), strText, pGroup, CSettings::SETTING_WND_SLIDESHOW);
        m_lstEffectActions << pAction;
        // Only the random entry has a slot of its own; the three named effects share slot_Fade().
        if (QByteArray(szKey) == "subprop_slideshow_random")
            VERIFY(g_connect(pAction, SIGNAL(triggered(bool)), this, SLOT(slot_Random(bool))));
        else
            VERIFY(g_connect(pAction, SIGNAL(triggered(bool)), this, SLOT(slot_Fade(bool))));
    }

    // For the first two seconds mouse movement and clicks do not pause the show.
    _lockPauseByMouse(2000);
    _showMouseCursor();

    g_gui_tuneChilds(this, CSettings::SETTING_WND_SLIDESHOW);
    CGuiStateRestore state(this, CSettings::SETTING_WND_SLIDESHOW);
    const int nIndex = state.value(QLatin1String(c_szTimeoutIdx), 3).toInt();
    m_pui->widget_popup_list->slot_setCurrentIndex(nIndex);

    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::gray, Qt::SolidPattern));
    setPalette(pal);
}

CFrame::~CFrame()
{
    {
        // The index is read from a widget of the form, so this has to come before m_pui is
        // deleted.
        CGuiStateSave state(this, CSettings::SETTING_WND_SLIDESHOW);
        state.add(QLatin1String(c_szTimeoutIdx), m_pui->widget_popup_list->currentIndex());
    }
    delete m_pui;
    m_pui = nullptr;
}

// ---- Display time and stepping ----

void CFrame::slot_changeSS(int msec)
{
    // Sets the display time in milliseconds, at most 99000; zero or less means no automatic
    // advance and shows the infinity sign. The timer runs 1500 ms longer than the label says: 5000
    // gives an interval of 6500 and the label 5.
    if (msec > 99000)
        msec = 99000;
    QPushButton* pButton = m_pui->pushButton_timeout_ss;
    QFont font = pButton->font();
    if (msec <= 0)
    {
        // Stopped before the interval becomes 0, since a running timer with a zero interval would
        // fire without pause. slot_resume() tests for this 0 and leaves such a timer stopped.
        m_oTimerSS.stop();
        m_oTimerSS.setInterval(0);
        font.setPixelSize(16);
        pButton->setFont(font);
        pButton->setText(QString(QChar(0x221E)));
    }
    else
    {
        font.setPixelSize(11);
        pButton->setFont(font);
        m_oTimerSS.setInterval(msec + 1500);
        // During a pause only the interval changes; slot_resume() starts the timer with it.
        if (!m_oTimerSS.isActive() && !m_oTimerSS.property(c_szPaused).toBool())
            m_oTimerSS.start();
        pButton->setText(tr("%1 сек").arg(msec / 1000, 0));
    }
    if (m_pView)
        m_pView->setInterval(m_oTimerSS.interval());
}

bool CFrame::slot_showImage(int idx)
{
    // Brought up to date before the base runs, because slot_ImageLoaded() and
    // _slot_prepareFollowing() measure decoded pictures against this size.
    if (m_pView)
        m_szCache = m_pView->size();
    // The shown picture and the next one: the base counts the shown one among those it pre-loads.
    m_nCacheCount = 2;
    const bool bResult = VIEWER::CFrame_Base::slot_showImage(idx);
    m_bReady = true;
    return bResult;
}

void CFrame::slot_showNext()
{
    // While the next picture is not ready the request is only noted, and slot_ImageLoaded()
    // carries it out. Several requests in that time come to a single step.
    if (m_bReady)
        VIEWER::CFrame_Base::slot_showNext();
    else
        m_bNextPending = true;
}

// Checks whether the picture after the current one is decoded well enough to be shown, and if so
// makes the step that was waiting for it. An update that comes too early changes nothing, and the
// connection stays for the next one.
void CFrame::slot_ImageLoaded()
{
    const int nNext = _genNextIdx(m_stcData.nCurrent, true);
    if (nNext < 0 || nNext >= m_stcData.lstImages.size() || m_stcData.lstImages.at(nNext).isEmpty())
    {
        ASSERT(0);
        return;
    }
    ImageItemContainer item = m_stcData.lstImages.at(nNext);
    TIfaceContainer<CFIBitmap> bitmap = item->image(m_szCache, true, false);
    const int w = item->width();
    const int h = item->height();
    // Reaching the stage on one side is enough, as is the picture's full size. On a 1920x1080
    // stage a 4000x3000 picture passes as 1440x1080 through its height, and an 800x600 picture
    // passes at 800x600 though it is smaller than the stage.
    if (!bitmap.isEmpty() && (bitmap->width() >= m_szCache.width() || bitmap->height() >= m_szCache.height() ||
                              (bitmap->width() == w && bitmap->height() == h)))
    {
        m_bReady = true;
        // sender() is null when the method is called directly. Otherwise the item is disconnected,
        // so that its later updates do not come here again.
        if (sender())
            g_disconnect(sender(), SIGNAL(signal_ItemUpdated()), this, SLOT(slot_ImageLoaded()));
        if (m_bNextPending)
        {
            // Cleared before the step, so a request noted while the step runs is not wiped out
            // afterwards.
            m_bNextPending = false;
            VIEWER::CFrame_Base::slot_showNext();
        }
    }
}

// Puts the new picture on the stage. The view, the surface and their placing wait for the first
// call; later calls reuse them. On that first call the same picture is passed as both incoming and
// outgoing, since there is none to leave.
bool CFrame::_resetCurrentImage(ImageItemContainer& next, ImageItemContainer&)
{
    CActionProcessor::getInstance().removeImageItemTasks();
    const bool bFirst = !m_pView;
    if (bFirst)
    {
        m_pView = new CView(centralWidget());
        m_pView->setInterval(m_oTimerSS.interval());
        m_pView->show();
        // Without a usable OpenGL context every transition is painted in the view; there is no surface.
        if (platform::g_canMakeSlideShowSurface())
        {
            m_pAccWidget = new CAccWidget(m_pView, centralWidget());
            // Hidden at first: showing it is left to _tryRealShowAccWidget(), which hides the view
            // in the same move.
            m_pAccWidget->hide();
        }
        _placePanels();
    }
    // Read after _placePanels(), which may have just given the view its size.
    m_szCache = m_pView->size();
    ImageItemContainer incoming = next;
    ImageItemContainer outgoing = bFirst ? next : ImageItemContainer();
    m_pView->setNextImage(incoming, outgoing, m_pAccWidget);
    // Allowed even during a pause, because _tryRealShowAccWidget() still refuses the surface while
    // the controls panel is visible.
    _setAccAllowed(true);
    // The picture after this one is being decoded (the pre-load): once it is, the renderer makes it ahead.
    if (m_pAccWidget)
        m_oPrepareTimer.start();
    return true;
}

// Polled every 100 ms after a picture change until the following picture is decoded, then gives it
// to the effect once and stops. It also stops when there is nothing to prepare: no accelerated
// effect with a renderer, fewer than two pictures, a current index out of range or an empty item.
void CFrame::_slot_prepareFollowing()
{
    auto* pEffect = m_pView ? dynamic_cast<CAcceleratedEffect*>(m_pView->slideScene()->effect()) : nullptr;
    const int nCount = int(m_stcData.lstImages.size());
    if (!pEffect || !pEffect->renderer() || nCount < 2 || m_stcData.nCurrent < 0 || m_stcData.nCurrent >= nCount)
    {
        m_oPrepareTimer.stop();
        return;
    }
    ImageItemContainer item = m_stcData.lstImages.at(_genNextIdx(m_stcData.nCurrent, true));
    if (item.isEmpty())
    {
        m_oPrepareTimer.stop();
        return;
    }
    // What the next transition will take from the cache: the whole picture, or one at least as long as
    // the stage on its longer side.
    const TIfaceContainer<CFIBitmap> bitmap = item->cachedImage();
    // The bound is taken side by side, without keeping proportions. For a 4000x3000 picture on a
    // 1920x1080 stage it is 1920x1080, so a decode of 1920x1440 is accepted, while one of
    // 1440x1080 is too short on its longer side and the timer keeps polling.
    const QSize wanted = m_szCache.boundedTo(item->size());
    if (bitmap.isEmpty() ||
        (bitmap->size() != item->size() &&
         std::max(bitmap->width(), bitmap->height()) < std::max(wanted.width(), wanted.height())))
        return;
    pEffect->prepareFollowing(bitmap);
    m_oPrepareTimer.stop();
}

void CFrame::_slot_resetTimer()
{
    // A stopped timer stays stopped, so a step by button neither ends a pause nor starts a show
    // that has no time limit.
    if (m_oTimerSS.isActive())
    {
        m_oTimerSS.stop();
        m_oTimerSS.start();
    }
}

// ---- Pause ----

void CFrame::slot_pause()
{
    m_oTimerSS.stop();
    if (m_oTimerSS.property(c_szPaused).toBool())
        return;
    m_oTimerSS.setProperty(c_szPaused, true);
    // A null point makes the next mouse movement the new starting point for the distance measured
    // in event().
    m_ptLastCursor = QPoint();
    _showPanels(true);
    // Gives the mouse half a second in which a further click cannot undo the pause at once.
    _lockPauseByMouse(500);
    if (m_pPauseWidget)
        m_pPauseWidget->show();
}

void CFrame::slot_resume()
{
    if (!m_oTimerSS.property(c_szPaused).toBool())
        return;
    // With a zero interval the timer must stay off, or it would fire continuously.
    if (m_oTimerSS.interval() != 0)
        m_oTimerSS.start();
    m_oTimerSS.setProperty(c_szPaused, false);
    m_ptLastCursor = QPoint();
    _showPanels(false);
    _lockPauseByMouse(500);
    if (m_pPauseWidget)
        m_pPauseWidget->forceHide();
    // The step comes 700 ms after resuming whatever the interval is, so the show moves on once
    // even without a display time.
    QTimer::singleShot(700, this, SLOT(slot_showNext()));
}

void CFrame::slot_switch()
{
    if (m_pControlsPanel->isVisible())
        slot_resume();
    else
        slot_pause();
}

void CFrame::_lockPauseByMouse(int nMs)
{
    // A lock already running is neither extended nor replaced: a 500 ms request during the initial
    // 2000 ms leaves the longer one in force. Each lock therefore has exactly one timer shot that
    // ends it.
    if (m_bMousePauseLocked)
        return;
    m_bMousePauseLocked = true;
    QTimer::singleShot(nMs, this, SLOT(_slot_enablePauseByMouse()));
}

void CFrame::_slot_enablePauseByMouse()
{
    m_bMousePauseLocked = false;
}

// ---- Events ----

bool CFrame::event(QEvent* pEvent)
{
    // The base handles the event first, and its result is returned whatever the cases below do.
    const bool bResult = VIEWER::CFrame_Base::event(pEvent);
    switch (pEvent->type())
    {
    case QEvent::MouseButtonPress:
        if (m_bMousePauseLocked)
            break;
        if (m_oTimerSS.isActive())
            slot_pause();
        else
            slot_resume();
        // The press goes on to bring the cursor back. The lock that a pause or resume has just set
        // then ends the branch before the distance is measured.
        [[fallthrough]];
    case QEvent::MouseButtonRelease:
    case QEvent::HoverMove:
    {
        _showMouseCursor();
        if (m_bMousePauseLocked || m_pControlsPanel->isVisible())
            break;
        const QPoint pt = g_pointerState().ptGlobal;
        // The starting point stays fixed while the mouse moves, so slow movement adds up too. From
        // (100,100) to (130,140) is exactly 50 and does not pause; (131,140) is about 50.6 and
        // does.
        if (m_ptLastCursor.isNull())
            m_ptLastCursor = pt;
        const int dx = pt.x() - m_ptLastCursor.x();
        const int dy = pt.y() - m_ptLastCursor.y();
        if (std::sqrt(double(dx) * dx + double(dy) * dy) > 50.0)
            slot_pause();
        break;
    }
    case QEvent::Close:
    {
        VIEWER::OPEN_DATA copy;
        copy.lstImages = m_stcData.lstImages;
        copy.nCurrent = m_stcData.nCurrent;
        if (m_eLastFrameID == QLM::FRAME_BROWSER)
            CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, true, &copy, false);
        else if (m_eLastFrameID == QLM::FRAME_VIEWER)
        {
            // The viewer is switched to only when there are pictures to give it; the browser is
            // switched to even with an empty list.
            if (!copy.lstImages.isEmpty())
                CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_VIEWER, true, &copy, false);
        }
        else
            ASSERT(0);
        break;
    }
    case QEvent::WindowStateChange:
        // An X11 window manager lifts the minimised state before it activates the window again: that the
        // frame was minimised is kept for the activation.
        if ((static_cast<QWindowStateChangeEvent*>(pEvent)->oldState() & Qt::WindowMinimized) && !isMinimized())
            m_bRestoredFromMinimised = true;
        break;
    case QEvent::WindowActivate:
        CSettings::getInstance().setKeepDisplayOn(true);
        // Minimised under a foreign window and brought back: full screen again, the keys to the picture.
        if (isFullScreen() && (isMinimized() || m_bRestoredFromMinimised))
        {
            showFullScreen();
            if (m_pView)
                m_pView->viewport()->setFocus(Qt::MouseFocusReason);
        }
        // Cleared at every activation, so an old restore cannot force full screen at a later one.
        m_bRestoredFromMinimised = false;
        break;
    case QEvent::WindowDeactivate:
    {
        CSettings::getInstance().setKeepDisplayOn(false);
        // Another program's window over the show: the show steps aside instead of covering it.
        const std::optional<QRect> rcForeground = g_foregroundWindowRect();
        // A foreign window that does not touch the frame, such as one on another monitor, leaves
        // the show where it is.
        if (!rcForeground || !rcForeground->intersects(geometry()))
            break;
        QWidget* pActive = QApplication::activeWindow();
        if (pActive && pActive->window() == this)
            break;
        if (isFullScreen())
            showMinimized();
        break;
    }
    case QEvent::Wheel:
    {
        auto* pWheel = dynamic_cast<QWheelEvent*>(pEvent);
        if (!pWheel)
        {
            ASSERT(0);
            break;
        }
        if (pWheel->angleDelta().y() < 0)
            slot_showNext();
        else
            slot_showPrev();
        break;
    }
    default:
        break;
    }
    return bResult;
}

// ---- Cursor ----

void CFrame::_showMouseCursor()
{
    // The timer exists only while the cursor is shown, so its absence means the cursor has to be
    // brought back. Each call restarts the 1500 ms, and the cursor goes only after the mouse has
    // been still that long.
    if (!m_pTimerShowCursor)
    {
        m_pTimerShowCursor = new QTimer(this);
        m_pTimerShowCursor->setInterval(1500);
        VERIFY(g_connect(m_pTimerShowCursor, SIGNAL(timeout()), this, SLOT(_slot_hideMouseCursor())));
        unsetCursor();
    }
    m_pTimerShowCursor->start();
}

void CFrame::_slot_hideMouseCursor()
{
    // The timer is left running during a pause, so it asks again every 1.5 seconds and hides the
    // cursor at the first timeout after the show resumes.
    if (m_oTimerSS.property(c_szPaused).toBool())
        return;
    if (m_pTimerShowCursor)
    {
        m_pTimerShowCursor->disconnect(this);
        delete m_pTimerShowCursor;
        // The null pointer tells _showMouseCursor() that the cursor is hidden and a new timer is
        // needed.
        m_pTimerShowCursor = nullptr;
    }
    setCursor(Qt::BlankCursor);
}

// ---- Panels and the accelerated surface ----

void CFrame::_showPanels(bool bShow)
{
    // The order differs by direction. The surface gives way before the panels appear, but is
    // allowed again only after they are hidden, because _tryRealShowAccWidget() refuses it while
    // the controls panel is visible.
    if (bShow)
        _setAccAllowed(false);
    if (m_pCloseCorner)
        m_pCloseCorner->setVisible(bShow);
    m_pControlsPanel->setVisible(bShow);
    if (!bShow)
        _setAccAllowed(true);
}

void CFrame::_setAccAllowed(bool bAllowed)
{
    m_bAccAllowed = bAllowed;
    _tryRealShowAccWidget();
}

void CFrame::slot_panelAnimation(bool bStart)
{
    // Counts the fades in progress, so each start needs its matching end. With two running the
    // count is 2; the first end leaves 1 and the view stays, and the second brings 0 and lets the
    // surface return.
    m_nPanelAnimation += bStart ? 1 : -1;
    ASSERT(m_nPanelAnimation >= 0);
    if (m_nPanelAnimation < 0)
        m_nPanelAnimation = 0;
    _tryRealShowAccWidget();
}

void CFrame::_tryRealShowAccWidget()
{
    ASSERT(m_nPanelAnimation >= 0);
    if (!m_pAccWidget)
        return;
    // All the conditions must hold at once, so whoever changes one of them has to call this method
    // again for the change to show.
    const bool bWanted = m_pView && m_pView->isAccelerated() && m_bAccAllowed && m_nPanelAnimation <= 0 &&
                         !m_pControlsPanel->isVisible();
    // Nothing to swap: this makes repeated calls harmless and keeps the effect's pause state as it
    // is.
    if (m_pAccWidget->isVisible() == bWanted)
        return;
    _placePanels();
    m_pAccWidget->update();
    CEffect* pEffect = m_pView ? m_pView->slideScene()->effect() : nullptr;
    if (bWanted)
    {
        if (pEffect)
            pEffect->setPause(false);
        // The incoming widget is shown before the other is hidden, here and in the other branch,
        // so the bare window is not exposed between them.
        m_pAccWidget->show();
        m_pView->hide();
    }
    else
    {
        m_pAccWidget->setSkipNextPaint(false);
        if (m_pView)
            m_pView->show();
        m_pAccWidget->hide();
        if (pEffect)
            pEffect->setPause(true);
    }
}

// Fits the view and the surface to the frame, the controls panel to the middle of the bottom edge
// and the close corner to the top right. In a 1920x1080 frame the last column is 1919 and the last
// row 1079, so a corner 40 wide starts at x 1880 and a panel 100 high at y 980.
void CFrame::_placePanels()
{
    const QRect R(QPoint(0, 0), size());
    if (m_pAccWidget && m_pAccWidget->geometry() != R)
        m_pAccWidget->setGeometry(R);
    if (m_pView && m_pView->geometry() != R)
    {
        m_pView->setGeometry(R);
        // Keeps the size used for judging decoded pictures equal to the view's.
        m_szCache = m_pView->size();
    }
    if (m_pControlsPanel)
    {
        QRect rc(QPoint(0, 0), m_pControlsPanel->size());
        rc.moveCenter(R.center());
        rc.moveBottom(R.bottom());
        m_pControlsPanel->move(rc.topLeft());
    }
    if (m_pCloseCorner)
    {
        QRect rc(QPoint(0, 0), m_pCloseCorner->size());
        rc.moveRight(R.right());
        rc.moveTop(0);
        m_pCloseCorner->move(rc.topLeft());
    }
}

// ---- The effect menu ----

void CFrame::slot_Fade(bool b)
{
    _setEffectMode(b, true);
}

void CFrame::slot_Random(bool b)
{
    _setEffectMode(b, false);
}

// Applies a menu choice to the running scene. A named effect only lifts the forced one, and which
// name was chosen is not passed in; the random entry has the scene pick an effect. Unchecking, or
// choosing before the first picture has made the view, does nothing here.
void CFrame::_setEffectMode(bool bChecked, bool bExplicit)
{
    if (!bChecked || !m_pView)
        return;
    auto* pScene = qobject_cast<CScene*>(m_pView->scene());
    if (!pScene)
        return;
    if (bExplicit)
        pScene->clearForcedEffect();
    else
        pScene->pickRandomEffect();
}
} // namespace SLIDESHOW
