#pragma once

// The slide show (frame 6): the pictures of an open request full screen, one after another on the slide
// timer (display time + 1500 ms), each change a transition of the kind the settings choose. A click, a key
// or a move of the mouse pauses it and brings the controls panel, the close corner and the pause symbol
// in; resuming fades them out. The frame manager shows it full screen on the screen of the window that was
// active; closing it goes back to the browser or the viewer it was opened from. GUI thread.

#include <QPoint>
#include <QTimer>

#include "Viewer/Frame/CFrame_Base.h"

class QAction;
class QActionGroup;
class CAccWidget;

namespace Ui
{
class ss_panels;
}

namespace SLIDESHOW
{
class CPauseFrame;
class CView;

class CFrame : public VIEWER::CFrame_Base
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);
    ~CFrame() override;

    bool event(QEvent* pEvent) override;

    // ---- State, for the frame manager and the tests ----
    Ui::ss_panels* form() const { return m_pui; }
    QWidget* controlsPanel() const { return m_pControlsPanel; }
    QWidget* closeCorner() const { return m_pCloseCorner; }
    CView* view() const { return m_pView; }
    CAccWidget* accWidget() const { return m_pAccWidget; }
    CPauseFrame* pauseWidget() const { return m_pPauseWidget; }
    const QTimer& slideTimer() const { return m_oTimerSS; }
    bool isPaused() const { return m_oTimerSS.property("__timer_paused").toBool(); }
    bool isMousePauseLocked() const { return m_bMousePauseLocked; }
    QLM::FRAMEID lastFrameId() const { return m_eLastFrameID; }
    QList<QAction*> effectActions() const { return m_lstEffectActions; }
    QSize preloadSize() const { return m_szCache; }
    int preloadCount() const { return m_nCacheCount; }
    int panelAnimations() const { return m_nPanelAnimation; }
    bool isPreparingFollowing() const { return m_oPrepareTimer.isActive(); }

public slots:
    void slot_pause();
    void slot_resume();
    void slot_switch();
    void slot_changeSS(int msec);
    void slot_showNext() override;
    void slot_ImageLoaded();
    void slot_panelAnimation(bool bStart);

private slots:
    void slot_Fade(bool b);
    void slot_Random(bool b);
    bool slot_showImage(int idx) override;
    void _slot_resetTimer();
    void _slot_enablePauseByMouse();
    void _slot_hideMouseCursor();
    void _slot_prepareFollowing();

protected:
    void _placePanels() override;
    bool _resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev) override;

private:
    void _showPanels(bool bShow);
    void _setAccAllowed(bool bAllowed);
    void _tryRealShowAccWidget();
    void _lockPauseByMouse(int nMs);
    void _showMouseCursor();
    void _setEffectMode(bool bChecked, bool bExplicit);

    Ui::ss_panels* m_pui = nullptr;
    QWidget* m_pControlsPanel = nullptr;
    CAccWidget* m_pAccWidget = nullptr;
    QWidget* m_pCloseCorner = nullptr;
    QPoint m_ptLastCursor;
    CView* m_pView = nullptr;
    CPauseFrame* m_pPauseWidget = nullptr;
    QTimer m_oTimerSS;
    // Looks for the next picture's decode after each advance on the accelerated surface.
    QTimer m_oPrepareTimer;
    bool m_bReady = true;
    bool m_bNextPending = false;
    bool m_bMousePauseLocked = false;
    QLM::FRAMEID m_eLastFrameID = QLM::FRAME_BROWSER;
    bool m_bAccAllowed = false;
    int m_nPanelAnimation = 0;
    // The window left the minimised state since the last activation.
    bool m_bRestoredFromMinimised = false;
    QTimer* m_pTimerShowCursor = nullptr;
    bool m_bFirstImage = true;
    QList<QAction*> m_lstEffectActions;
};
} // namespace SLIDESHOW
