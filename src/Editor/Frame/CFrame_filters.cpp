// How the editor hosts filters: a button's command after the last click, the pending changes of the open
// filter resolved first, the panel in the left column and the view adapted to the filter, the end of a run.

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QMessageBox>
#include <QMutexLocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

#include "CCmdManager.h"
#include "ImageProcessing/CImageProcessor.h"
#include "Editor/Frame/CCropSliderSurface.h"
#include "Editor/Frame/CFrame.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "Viewer/Frame/CViewScene.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_CEditorFrameClass.h"

namespace EDITOR
{
namespace
{
// Each click restarts this wait, so a burst of clicks runs one command: clicks at 0 and 200 ms
// start the filter at 500 ms.
constexpr int c_nCmdDelayMs = 300;
constexpr int c_nLightCorrection = 1003;
constexpr int c_nCrop = 1009;
constexpr int c_nPerspective = 1010;
constexpr int c_nRedEye = 1011;
constexpr int c_nFrames = 1023;
constexpr int c_nFitMargin = 50;

CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

// Filters whose panel locks the hand drag: the picture is their working surface.
bool locksDrag(int nCmd)
{
    // A command that is not listed keeps the hand drag, for example 1003 and 1023.
    switch (nCmd)
    {
    case 1004:
    case 1008:
    case c_nCrop:
    case c_nPerspective:
    case c_nRedEye:
    case 1016:
    case 1020:
    case 1022:
    case 1026:
    case 1027:
        return true;
    default:
        return false;
    }
}

// Objects that other threads may still hold go on the application's thread, later.
void dropLater(QObject* pObject)
{
    if (!pObject)
        return;
    // A deferred delete runs in the event loop of the object's own thread, hence the move first.
    // Qt refuses to move an object that has a parent, so callers detach it before.
    if (QCoreApplication* pApp = QCoreApplication::instance())
        pObject->moveToThread(pApp->thread());
    pObject->deleteLater();
}
} // namespace

// One variable serves both ways: the frame's address goes in and the bus command puts the
// processor in its place. The cast to CMainWindow* comes before void* because the address of that
// base may differ from that of CFrame.
CImageProcessor* CFrame::_processor()
{
    void* pSlot = static_cast<CMainWindow*>(this);
    bus().runCommand(QLM::CMD_GET_FRAME_PROCESSOR, false, &pSlot, false);
    return static_cast<CImageProcessor*>(pSlot);
}

// The progress dialog's pointer is itself the apply state; there is no separate flag.
bool CFrame::isApplying()
{
    QMutexLocker locker(&frameLock());
    return m_pProgressDialog != nullptr;
}

bool CFrame::isCheckingChanges()
{
    QMutexLocker locker(&frameLock());
    return m_bCheckingChanges;
}

// Takes the flag by reference so that the write happens under the same lock the workers read it
// with. The lock is released on return.
void CFrame::_setFlag(bool& bFlag, bool bValue)
{
    QMutexLocker locker(&frameLock());
    bFlag = bValue;
}

// ---- Activation ----

void CFrame::slot_itemActivated()
{
    // sender() is null when the slot is called directly instead of through a signal; the check
    // below then refuses the call.
    QObject* pSender = sender();
    const QVariant command = pSender ? pSender->property(DYNPROP_EDITOR_PLUGIN_ID) : QVariant();
    if (!qobject_cast<QWidget*>(pSender) || command.typeId() != QMetaType::Int)
    {
        ASSERT(qobject_cast<QWidget*>(pSender) && command.typeId() == QMetaType::Int);
        return;
    }
    const auto eCmd = QLM::CMD_IDS(command.toInt());
    ASSERT(m_eQueuedCmd == QLM::CMD_INVALID || m_eQueuedCmd == eCmd);
    m_eQueuedCmd = eCmd;
    // Made on demand, since slot_runDelayedCmd() gives the timer up after each firing.
    if (!m_pTimerCmd)
    {
        m_pTimerCmd = new QTimer;
        m_pTimerCmd->setInterval(c_nCmdDelayMs);
        m_pTimerCmd->setSingleShot(true);
        VERIFY(g_connect(m_pTimerCmd, SIGNAL(timeout()), this, SLOT(slot_runDelayedCmd())));
    }
    m_pTimerCmd->start();
}

void CFrame::slot_runDelayedCmd()
{
    if (!m_pTimerCmd)
    {
        ASSERT(m_pTimerCmd);
        return;
    }
    // The timer is this call's sender: it goes once control has left it.
    dropLater(m_pTimerCmd);
    // Forgotten before the filter is activated, so a later click makes a new timer and the
    // destructor does not delete this one a second time.
    m_pTimerCmd = nullptr;
    if (m_eQueuedCmd == QLM::CMD_INVALID)
    {
        ASSERT(m_eQueuedCmd != QLM::CMD_INVALID);
        return;
    }
    // Copied and cleared before the activation, because _activateFilter() may queue the same
    // command again to wait for an apply. Clearing afterwards would lose it.
    const QLM::CMD_IDS eCmd = m_eQueuedCmd;
    m_eQueuedCmd = QLM::CMD_INVALID;
    _activateFilter(eCmd, false);
}

// Starts a filter at once, or leaves it in m_eQueuedCmd for filterFinished() when an apply has to
// end first. bForce skips both the wait and the save question; filterFinished() uses it because
// the run has just ended.
void CFrame::_activateFilter(QLM::CMD_IDS eCmd, bool bForce)
{
    if (eCmd < QLM::CMD_IP_FIRST || eCmd > QLM::CMD_IP_LAST)
    {
        ASSERT(eCmd >= QLM::CMD_IP_FIRST && eCmd <= QLM::CMD_IP_LAST);
        return;
    }
    if (!bForce)
    {
        if (isApplying())
        {
            // The apply's end opens it.
            m_eQueuedCmd = eCmd;
            return;
        }
        ImageItemContainer current = currentImage();
        bool bStarted = false;
        // False means the user chose to stay with the open filter: the new command is dropped, not
        // queued.
        if (!check_changes(current, false, false, &bStarted))
            return;
        // The answer was Yes and the apply is now running, so the command is parked until
        // filterFinished() picks it up.
        if (bStarted)
        {
            m_eQueuedCmd = eCmd;
            return;
        }
    }
    // A command left here would be started once more at the end of the next run.
    m_eQueuedCmd = QLM::CMD_INVALID;
    bus().runCommand(eCmd, true, static_cast<CMainWindow*>(this), false);
}

void CFrame::_activateDefaultFilter()
{
    _activateFilter(QLM::CMD_IDS(c_nLightCorrection), false);
}

// ---- Pending changes ----

bool CFrame::check_changes(ImageItemContainer& img, bool bClosing)
{
    // Without the out-parameter, a Yes makes filterFinished() drop the picture's undo history once
    // the apply is over.
    return check_changes(img, bClosing, true, nullptr);
}

bool CFrame::check_changes(ImageItemContainer& img, bool bClosing, bool bClearUndo)
{
    return check_changes(img, bClosing, bClearUndo, nullptr);
}

// Returns true when the caller may go on and false when it must stop. Yes gives true for a filter
// change but false for a close, No gives true, and Cancel gives false. True does not mean the
// apply is over: pbApplyStarted tells that one has begun.
bool CFrame::check_changes(ImageItemContainer& img, bool bClosing, bool bClearUndo, bool* pbApplyStarted)
{
    _setFlag(m_bCheckingChanges, true);
    // Cleared at every return; the lock is held only around the writes, never across the box or a cancel.
    struct SClear
    {
        CFrame* pFrame;
        ~SClear() { pFrame->_setFlag(pFrame->m_bCheckingChanges, false); }
    } clear{this};

    if (pbApplyStarted)
        *pbApplyStarted = false;
    if (m_bClosing)
    {
        // A close that waited for its apply goes through now.
        if (!img.isEmpty())
            CUndoRedo::getInstance().clear(img);
        return true;
    }
    if (img.isEmpty())
        return true;
    // Set before the question so that a Yes leaves it standing: filterFinished() then calls
    // close(), and the second pass takes the early return above without asking again.
    m_bClosing = bClosing;

    CImageProcessor* pProcessor = _processor();
    // A canceled processor is neither asked about nor stopped again.
    if (pProcessor && !pProcessor->isCanceled() && pProcessor->hasChanges())
    {
        QMessageBox box(QMessageBox::Information, tr("Сохранить изменения?"),
                        tr("Изображение было изменено. Сохранить изменения?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Yes);
        const int nAnswer = CCmdManager::runBox(box);
        if (nAnswer == QMessageBox::Yes)
        {
            slot_showProgress(true, pProcessor->filterName());
            pProcessor->slot_PressOKButton(true);
            // A caller that passes the pointer keeps the history. Otherwise the picture is
            // remembered and its history cleared after the apply, since clearing it now would
            // leave the entry the apply records.
            if (pbApplyStarted)
                *pbApplyStarted = true;
            else
                m_imgDropHistory = img;
            // A close waits for the apply; its end repeats the close.
            return !bClosing;
        }
        // Closing the box with Esc counts as Cancel too.
        if (nAnswer != QMessageBox::No)
        {
            // Left set, it would make the next close skip the question and the end of the next run
            // close the window.
            m_bClosing = false;
            return false;
        }
        bus().runCommand(QLM::CMD_STOP_FILTER, false, static_cast<CMainWindow*>(this), false);
        if (!bClearUndo)
            check_button_states();
    }
    else if (pProcessor && !pProcessor->isCanceled())
        bus().runCommand(QLM::CMD_STOP_FILTER, false, static_cast<CMainWindow*>(this), false);

    // Reached after No or when nothing was pending; a Yes has already returned.
    if (bClearUndo)
        CUndoRedo::getInstance().clear(img);
    return true;
}

// ---- The panel ----

void CFrame::showFilterGUI(QLM::CMD_IDS eCmd, QWidget* pPanel)
{
    // A null pPanel means that the filter eCmd is taking its panel away. Page 0 of the left column
    // holds the filter groups, page 1 the panel of a filter.
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    QWidget* pHost = m_pui->page_plugins;
    int nPage = pPanel ? 1 : 0;
    bool bNavigation = true;

    // Unlocked first, so a lock set for the previous filter does not outlive it.
    pView->setDragDisabled(false);
    if (pPanel && locksDrag(eCmd))
        pView->setDragDisabled(true);

    switch (int(eCmd))
    {
    case c_nLightCorrection:
        // This panel sits inside the groups' own page, so page 0 stays in front and the rotation
        // buttons stay enabled.
        pHost = m_pui->widget_light_correction;
        if (pPanel)
        {
            nPage = 0;
            check_button_states();
        }
        break;
    case c_nCrop:
        if (pPanel)
        {
            auto* pPerspective = pPanel->findChild<QSlider*>(QStringLiteral("sl_Perspective"));
            if (!pPerspective)
            {
                ASSERT(pPerspective);
                return;
            }
            QSlider* pStrip = m_pui->horizontalSlider_crop;
            // Range and value are copied before the connection is made, so the copying does not
            // move the filter's own slider. From then on the strip drives the hidden slider, and
            // the connection ends when that slider is deleted.
            pStrip->setMaximum(pPerspective->maximum());
            pStrip->setMinimum(pPerspective->minimum());
            pStrip->setValue(pPerspective->value());
            VERIFY(g_connect(pStrip, SIGNAL(valueChanged(int)), pPerspective, SLOT(setValue(int))));
            m_pui->frame_slider_surface->show();
            pPerspective->hide();
            bNavigation = false;
            pView->setShadowEnabled(false);
            pView->setFitMargin(c_nFitMargin);
        }
        else
            m_pui->frame_slider_surface->hide();
        break;
    case c_nPerspective:
        // Also runs when the panel goes; the block for a null panel below then restores margin and
        // shadow.
        pView->setFitMargin(c_nFitMargin);
        pView->setShadowEnabled(false);
        bNavigation = false;
        break;
    case c_nRedEye:
        bNavigation = true;
        break;
    case c_nFrames:
        bNavigation = false;
        break;
    default:
        break;
    }

    // Undoes what any filter may have changed in the view, so the cases above need no clean-up of
    // their own for margin, shadow and zoom.
    if (!pPanel)
    {
        pView->setFitMargin(0);
        pView->setShadowEnabled(true);
        bNavigation = true;
        check_button_states();
        if (int(eCmd) != c_nLightCorrection)
            pView->viewport()->setCursor(CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114));
        slot_RemoteCommand(QLM::RC_RESET_ROTATION, QVariant());
    }
    else if (int(eCmd) != c_nLightCorrection)
    {
        // Comes after the switch so that the fit follows the margin set there. Undo and redo stay
        // off while such a panel is open, and check_button_states() decides about them again when
        // it goes.
        pView->slot_zoomFitFull();
        m_pui->pushButton_undo->setEnabled(false);
        m_pui->pushButton_redo->setEnabled(false);
        m_pui->stackedWidget_stacked_widget->setCurrentIndex(0);
    }
    pView->viewport()->update();

    QLayout* pLayout = pHost->layout();
    if (!pLayout)
    {
        ASSERT(pLayout);
        return;
    }
    // A new panel replaces the old one, and a closing filter takes its panel out. The light
    // correction is the exception: when it ends, its panel stays in place until the next one
    // arrives.
    if (pLayout->count() > 0 && (pPanel || int(eCmd) != c_nLightCorrection))
    {
        QLayoutItem* pItem = pLayout->itemAt(0);
        QWidget* pw = pItem ? pItem->widget() : nullptr;
        ASSERT(pw && pw->property(DYNPROP_IS_FILTER_FRAME).toBool());
        // After removeItem() the layout item belongs to this code, and deleting it does not delete
        // its widget. The widget is detached before dropLater(), which could not move it
        // otherwise.
        pLayout->removeItem(pItem);
        delete pItem;
        if (pw)
        {
            pw->hide();
            pw->setParent(nullptr);
            dropLater(pw);
        }
    }
    if (pPanel)
        pLayout->addWidget(pPanel);
    else
        ASSERT(!m_pui->frame_slider_surface->isVisible());

    m_pui->stackedWidget_left_panel->setCurrentIndex(nPage);
    pView->setZoomEnabled(bNavigation);

    if (pPanel && nPage == 1)
    {
        // slot_enter() clicks OK when it has the focus, so the first Enter after opening applies
        // the filter.
        if (auto* pOk = pPanel->findChild<QWidget*>(QStringLiteral("ButtonOK")))
            pOk->setFocus(Qt::OtherFocusReason);
    }

    for (QWidget* pw : {static_cast<QWidget*>(m_pui->pushButton_zoom_in), static_cast<QWidget*>(m_pui->pushButton_zoom_out),
                        static_cast<QWidget*>(m_pui->pushButton_zoom_fit), static_cast<QWidget*>(m_pui->pushButton_zoom_real)})
        pw->setEnabled(bNavigation);
    // True for no panel and for the light correction; with the crop panel on page 1, for example,
    // rotation and the one-click fix are off.
    const bool bIdle = m_pui->stackedWidget_left_panel->currentIndex() == 0;
    for (QWidget* pw : {static_cast<QWidget*>(m_pui->toolButton_run_browser),
                        static_cast<QWidget*>(m_pui->toolButton_make_kolvant),
                        static_cast<QWidget*>(m_pui->pushButton_rotate_cw), static_cast<QWidget*>(m_pui->pushButton_rotate_ccw)})
        pw->setEnabled(bIdle);
}

void CFrame::connectFilter(QObject* pFilter)
{
    if (!pFilter)
    {
        ASSERT(pFilter);
        return;
    }
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    auto* pScene = qobject_cast<VIEWER::CScene*>(pView->scene());
    ASSERT(pScene);
    // Queued, so a command sent from a worker runs later on the GUI thread.
    VERIFY(g_connect(pFilter, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), this,
                     SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), Qt::QueuedConnection));
    if (pScene)
        VERIFY(g_connect(pScene, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                         SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), Qt::DirectConnection));
    // Direct, so the filter has handled an event of the view or the scene before the emit returns.
    VERIFY(g_connect(pView, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                     SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), Qt::DirectConnection));
    VERIFY(g_connect(this, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                     SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant))));
}

void CFrame::disconnectFilter(QObject* pFilter)
{
    if (!pFilter)
    {
        ASSERT(pFilter);
        return;
    }
    // Drops everything the frame sends to the filter; the opposite direction needs its own call.
    g_disconnect(this, nullptr, pFilter, nullptr);
    // Commands the filter still sends (or has queued) no longer reach the frame.
    g_disconnect(pFilter, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), this,
                 SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)));
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    auto* pScene = qobject_cast<VIEWER::CScene*>(pView->scene());
    ASSERT(pScene);
    if (pScene)
        g_disconnect(pScene, nullptr, pFilter, nullptr);
    g_disconnect(pView, nullptr, pFilter, nullptr);
}

// ---- The end of a run ----

void CFrame::filterFinished()
{
    LOG(1, "CFrame::filterFinished setCursor");
    m_pui->graphicsView_editor->viewport()->setCursor(CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114));
    // The apply has recorded its result by now, so this clears that entry as well.
    if (!m_imgDropHistory.isEmpty())
    {
        CUndoRedo::getInstance().clear(m_imgDropHistory);
        m_imgDropHistory = ImageItemContainer();
    }
    // closeEvent() finds m_bClosing set and lets the window go without a question. The close
    // deletes the frame later, not here, so the emit at the end still has a living sender.
    if (m_bClosing)
        close();
    else
    {
        // Runs the filter that waited for this end, or else returns to the light correction.
        if (m_eQueuedCmd != QLM::CMD_INVALID)
            _activateFilter(m_eQueuedCmd, true);
        else
            _activateFilter(QLM::CMD_IDS(c_nLightCorrection), true);
        check_button_states();
    }
    emit signal_setPreviewImage(QImage(), QRectF());
}

void CFrame::slot_FilterDone(CMainWindow* pFrame) {}

// A close is refused in two cases: the user chose to stay, or an apply has just started. In the
// second case filterFinished() repeats the close.
void CFrame::closeEvent(QCloseEvent* pEvent)
{
    ImageItemContainer current = currentImage();
    if (check_changes(current, true, true))
    {
        emit signal_WindowClosed();
        pEvent->accept();
    }
    else
        pEvent->ignore();
}
} // namespace EDITOR
