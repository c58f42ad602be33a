// The viewer's events: the wheel, the mouse activity that brings the panels back, activation and
// deactivation of a full-screen viewer, the picture area's double click and right click, and the remote
// commands of a filter running on the viewer.

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTransform>
#include <QWheelEvent>

#include "Gui/CToolButton.h"
#include "QLM.h"
#include "Viewer/Frame/CFrame.h"
#include "Viewer/Frame/CViewScene.h"
#include "platform/ForegroundWindow.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace VIEWER
{
// Apart from the wheel, which ends here, events are only observed and then go on to the base
// class, which needs them for laying out panels and for the normal window handling.
bool CFrame::event(QEvent* pEvent)
{
    if (!pEvent)
        return CFrame_Base::event(pEvent);
    switch (pEvent->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::HoverMove:
        _mouseActivity();
        break;
    case QEvent::Enter:
        m_bPointerOutside = false;
        break;
    case QEvent::Leave:
        m_bPointerOutside = true;
        break;
    case QEvent::WindowActivate:
    {
        // Deleting the old timer drops its pending timeout, so the bars follow 300 ms after the
        // latest activation. A deactivation within that time cancels them.
        delete m_pTimerWindowActivated;
        m_pTimerWindowActivated = new QTimer(this);
        m_pTimerWindowActivated->setSingleShot(true);
        m_pTimerWindowActivated->setInterval(300);
        VERIFY(g_connect(m_pTimerWindowActivated, SIGNAL(timeout()), this, SLOT(_slot_delayedShowBars())));
        m_pTimerWindowActivated->start();
        // The counterpart of showMinimized() under WindowDeactivate: a viewer that gave way comes
        // back to full screen, with the keyboard focus on the picture area.
        if (isFullScreen() && isMinimized())
        {
            showFullScreen();
            if (m_pMainView)
                m_pMainView->viewport()->setFocus(Qt::MouseFocusReason);
        }
        break;
    }
    case QEvent::WindowDeactivate:
    {
        delete m_pTimerWindowActivated;
        m_pTimerWindowActivated = nullptr;
        const std::optional<QRect> rcFront = g_foregroundWindowRect();
        // A window in front that does not overlap the viewer, for example on another monitor,
        // leaves it as it is.
        if (!rcFront || !rcFront->intersects(frameGeometry()))
            break;
        // Climbs from the active window to its topmost parent. A dialog of the viewer leads back
        // to this frame and changes nothing. When another program is active, activeWindow() is
        // null, which differs from this and so minimises a full-screen viewer.
        QWidget* pTop = QApplication::activeWindow();
        while (pTop && pTop->parentWidget())
            pTop = pTop->parentWidget();
        // A full-screen viewer gives way to a window that is not its own coming in front of it.
        if (pTop != this && isFullScreen())
            showMinimized();
        break;
    }
    case QEvent::Wheel:
    {
        auto* pWheel = dynamic_cast<QWheelEvent*>(pEvent);
        if (!pWheel)
        {
            ASSERT(pWheel);
            break;
        }
        const int nDelta = pWheel->angleDelta().y();
        // With Ctrl the wheel zooms; without it a negative delta, such as -120 for one notch
        // towards the user, goes to the next picture.
        if (pWheel->modifiers().testFlag(Qt::ControlModifier))
        {
            if (m_pMainView)
                m_pMainView->wheelZoom(nDelta >= 0, true);
        }
        else if (nDelta < 0)
            slot_showNext();
        else
            slot_showPrev();
        // Returning here keeps the base class from handling the same wheel step again.
        pWheel->accept();
        return true;
    }
    case QEvent::WindowStateChange:
        // Qt sends this for changes made through the window system as well as by the program, so
        // the buttons follow both.
        if (m_pui)
            _updateFullScreenButtons();
        break;
    default:
        break;
    }
    return CFrame_Base::event(pEvent);
}

// Installed for the viewport of the picture area alone; another object trips the assertion.
// Returning true consumes the event, false lets the view handle it as usual.
bool CFrame::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (!pObject || !pEvent || !m_pMainView || pObject != m_pMainView->viewport())
    {
        ASSERT(pObject && pEvent && m_pMainView && pObject == m_pMainView->viewport());
        return false;
    }
    switch (pEvent->type())
    {
    case QEvent::MouseButtonDblClick:
        slot_backToBrowser();
        pEvent->accept();
        close();
        return true;
    case QEvent::ContextMenu:
    {
        auto* pMenuEvent = dynamic_cast<QContextMenuEvent*>(pEvent);
        if (!pMenuEvent)
        {
            ASSERT(pMenuEvent);
            return false;
        }
        QMenu* pMenu = _createContextMenu();
        if (!pMenu)
        {
            ASSERT(pMenu);
            return false;
        }
        // Runs its own event loop and returns once the menu has closed. Entries connected directly
        // have done their work by then.
        pMenu->exec(pMenuEvent->globalPos());
        // The menu is a child of the frame, so without this each right click would leave one
        // behind until the frame is destroyed.
        delete pMenu;
        activateWindow();
        return true;
    }
    // The picture area tracks the mouse; its moves count as activity for the panels.
    case QEvent::MouseMove:
        // The move is passed on, because the view still needs it for its own mouse handling.
        _mouseActivity();
        return false;
    default:
        return false;
    }
}

// Wires a filter in both directions: its commands come to slot_RemoteCommand, and the events of
// the scene, the view and the frame go to its slot_RemoteEvent.
void CFrame::connectFilter(QObject* pFilter)
{
    if (!pFilter)
    {
        ASSERT(pFilter);
        return;
    }
    // Queued, so a command is carried out in a later pass of the event loop and not inside the
    // filter's emit. The argument types must be known to Qt's meta-type system for that.
    VERIFY(g_connect(pFilter, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), this,
                     SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), Qt::QueuedConnection));
    if (m_pMainView && m_pMainView->scene())
    {
        // Direct, so the filter has dealt with a scene event before the scene's emit returns.
        if (auto* pScene = qobject_cast<CScene*>(m_pMainView->scene()))
            VERIFY(g_connect(pScene, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                             SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), Qt::DirectConnection));
        VERIFY(g_connect(m_pMainView, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                         SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant))));
    }
    VERIFY(g_connect(this, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                     SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant))));
}

void CFrame::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload)
{
    if (!m_pMainView)
        return;
    QGraphicsScene* pScene = m_pMainView->scene();
    switch (id)
    {
    case QLM::RC_UPDATE_RECT:
        if (pScene)
            pScene->update(QRectF(payload.toRect()));
        break;
    case QLM::RC_ZOOM:
    {
        const double z = payload.toDouble();
        // Only two values act: 1 shows the real size and 0 fits the picture. The tolerance absorbs
        // rounding in the double, and other values are ignored.
        if (std::abs(z - 1.0) < 0.0001)
            m_pMainView->slot_zoomReal();
        else if (std::abs(z) < 0.0001)
        {
            if (pScene)
            {
                // Fits into an area 50 pixels smaller each way, so a viewport of 1050 by 850 gives
                // 1000 by 800 to fit into.
                const QSize szArea = m_pMainView->viewport()->size() - QSize(50, 50);
                m_pMainView->scale(g_calcZoom(szArea, pScene->sceneRect().size(), 0), false);
            }
            else
                m_pMainView->slot_zoomFitFull();
        }
        break;
    }
    case QLM::RC_SET_TRANSFORM:
        // The false means that the new matrix replaces the view's current one instead of being
        // multiplied with it.
        m_pMainView->setTransform(payload.value<QTransform>(), false);
        if (pScene)
            pScene->update();
        break;
    case QLM::RC_ROTATE_VIEW:
    {
        if (!payload.canConvert<QLM::ROTATION_ANGLE>())
            break;
        const QLM::ROTATION_ANGLE turn = payload.value<QLM::ROTATION_ANGLE>();
        // The sender names the turned area; the turn goes about its centre.
        const QPointF ptCenter = QRectF(turn.rect).center();
        QTransform t = m_pMainView->transform();
        t.translate(ptCenter.x(), ptCenter.y());
        // The requested angle is absolute, so the turn already applied is taken back first. With
        // m_fAngle 30 and a request for 45 the view turns by 15 more, and the same request again
        // changes nothing.
        t.rotate(-m_fAngle);
        t.rotate(turn.angle);
        m_fAngle = turn.angle;
        t.translate(-ptCenter.x(), -ptCenter.y());
        m_pMainView->setTransform(t, false);
        // Sent after the view has taken the matrix, so listeners get the transform that is in
        // force.
        emit signal_RemoteEvent(QLM::RE_TRANSFORM_CHANGED, QVariant(m_pMainView->transform()));
        if (pScene)
            pScene->update();
        break;
    }
    case QLM::RC_ENSURE_VISIBLE:
    {
        if (!payload.canConvert<QPolygon>())
            break;
        // The polygon comes in scene coordinates; the transform maps it to the space in which the
        // scroll bars count, so its edges can be compared with their values.
        const QRect r = m_pMainView->transform().map(payload.value<QPolygon>()).boundingRect();
        const int w = m_pMainView->viewport()->width();
        const int h = m_pMainView->viewport()->height();
        QScrollBar* pHorizontal = m_pMainView->horizontalScrollBar();
        QScrollBar* pVertical = m_pMainView->verticalScrollBar();
        const int hs = pHorizontal->value();
        const int vs = pVertical->value();
        // Each axis scrolls on its own and only if the area fits into it. With hs at 100, an area
        // whose left edge is at 60 moves the bar to 60; one lying inside the view moves nothing.
        if (r.width() < w)
        {
            if (r.left() <= hs)
                pHorizontal->setValue(r.left());
            else if (r.right() >= hs + w)
                pHorizontal->setValue(r.right() - w);
        }
        if (r.height() < h)
        {
            if (r.top() <= vs)
                pVertical->setValue(r.top());
            else if (r.bottom() >= vs + h)
                pVertical->setValue(r.bottom() - h);
        }
        break;
    }
    case QLM::RC_RESET_ROTATION:
    {
        if (!payload.canConvert<QLM::ROTATION_ANGLE>())
            break;
        // Only the rectangle of the payload is used. The angle to undo is the remembered m_fAngle,
        // so a second reset in a row turns nothing.
        const QPointF ptCenter = QRectF(payload.value<QLM::ROTATION_ANGLE>().rect).center();
        QTransform t = m_pMainView->transform();
        t.translate(ptCenter.x(), ptCenter.y());
        t.rotate(-m_fAngle);
        m_fAngle = 0;
        t.translate(-ptCenter.x(), -ptCenter.y());
        m_pMainView->setTransform(t, false);
        break;
    }
    default:
        break;
    }
}

void CFrame::_slot_delayedActivation()
{
    // Brings the window in front without leaving it on top.
    raise();
    activateWindow();
}
} // namespace VIEWER
