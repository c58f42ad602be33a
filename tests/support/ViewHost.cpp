/*
 * Hosts a filter on a real view: showPicture builds the view, connectFilter wires the filter to
 * the frame, the view and its scene, and the filter's commands come back through
 * slot_RemoteCommand, which lets the base take them first and then applies them in answerCommand.
 * The view has to exist before connectFilter, because its signals and the scene's are joined only
 * when both are there. m_fAngle keeps the turn last applied, so that the next rotation can take it
 * out again.
 */
#include "support/ViewHost.h"

#include <QPolygon>
#include <QScrollBar>
#include <QTest>
#include <QTransform>

#include <cmath>

#include "CToolButton.h"
#include "tools/CConnectionsCatcher.h"

namespace tz::test
{
CViewHostFrame::CViewHostFrame(QWidget* pParent) : CRecordingFrame(pParent) {}

CViewHostFrame::~CViewHostFrame() = default;

// A second call replaces the view and destroys the former one, so a filter connected earlier must
// be connected again to hear the new one.
bool CViewHostFrame::showPicture(ImageItemContainer item, const QSize& viewport)
{
    m_pView = std::make_unique<VIEWER::CMainView>();
    m_pView->setEditorMode();
    m_pView->setFixedSize(viewport);
    m_pView->show();
    if (!QTest::qWaitForWindowExposed(m_pView.get()))
        return false;
    return m_pView->setupImage(item, nullptr);
}

void CViewHostFrame::connectFilter(QObject* pFilter)
{
    CRecordingFrame::connectFilter(pFilter);
    if (!pFilter)
        return;
    // Queued, so the filter's emit returns before the command is answered; the answer needs the
    // event loop to run.
    VERIFY(g_connect(pFilter, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), this,
                     SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), Qt::QueuedConnection));
    // Direct, so the filter has handled a scene event by the time the scene's emit returns.
    if (m_pView && m_pView->viewScene())
        VERIFY(g_connect(m_pView->viewScene(), SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                         SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), Qt::DirectConnection));
    if (m_pView)
        VERIFY(g_connect(m_pView.get(), SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                         SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant))));
    VERIFY(g_connect(this, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)), pFilter,
                     SLOT(slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant))));
}

void CViewHostFrame::disconnectFilter(QObject* pFilter)
{
    CRecordingFrame::disconnectFilter(pFilter);
    if (!pFilter)
        return;
    g_disconnect(pFilter, nullptr, this, nullptr);
    g_disconnect(this, nullptr, pFilter, nullptr);
    if (m_pView)
    {
        g_disconnect(m_pView.get(), nullptr, pFilter, nullptr);
        if (m_pView->viewScene())
            g_disconnect(m_pView->viewScene(), nullptr, pFilter, nullptr);
    }
}

void CViewHostFrame::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload)
{
    CRecordingFrame::slot_RemoteCommand(id, payload);
    answerCommand(id, payload);
}

void CViewHostFrame::answerCommand(QLM::CMD_REMOTE_IDS id, const QVariant& payload)
{
    QGraphicsScene* pScene = m_pView ? m_pView->scene() : nullptr;
    if (!pScene)
        return;
    switch (id)
    {
    case QLM::RC_UPDATE_RECT:
        // Without a payload the null rectangle repaints the whole scene.
        pScene->update(payload.isValid() ? payload.toRectF() : QRectF());
        break;
    case QLM::RC_UPDATE_VIEW_RECT:
    {
        // The size in view pixels becomes scene units at the view's scale, the turn taken out; the area
        // stays centred where it was.
        const QRectF rect = payload.toRectF();
        const QTransform t = m_pView->transform();
        // At scale 2 turned by 90 degrees m11 is 0 and m12 is 2, so hypot still gives 2 and a
        // width of 100 pixels becomes 50 units. The lower bound keeps the division away from zero.
        const double fScale = std::max(std::hypot(t.m11(), t.m12()), 1e-9);
        QRectF area(0, 0, rect.width() / fScale, rect.height() / fScale);
        area.moveCenter(rect.center());
        pScene->update(area);
        break;
    }
    case QLM::RC_ZOOM:
    {
        // Only two values act: 1 shows the real size, 0 fits the scene into the viewport less 50
        // pixels each way (800x600 leaves 750x550). Others are ignored.
        const double z = payload.toDouble();
        if (std::abs(z - 1.0) < 0.0001)
            m_pView->slot_zoomReal();
        else if (std::abs(z) < 0.0001)
        {
            const QSize target = m_pView->viewport()->size() - QSize(50, 50);
            m_pView->scale(g_calcZoom(target, pScene->sceneRect().size(), 0), false);
        }
        break;
    }
    case QLM::RC_ROTATE_VIEW:
    case QLM::RC_RESET_ROTATION:
    {
        const QLM::ROTATION_ANGLE angle = payload.value<QLM::ROTATION_ANGLE>();
        const bool bReset = id == QLM::RC_RESET_ROTATION;
        const QPointF centre = QRectF(angle.rect).center();
        QTransform t = m_pView->transform();
        // The payload's angle is absolute: the old turn is undone and the new one applied about
        // the same centre, so going from 30 to 45 degrees turns the view by 15.
        t.translate(centre.x(), centre.y());
        t.rotate(-m_fAngle);
        m_fAngle = bReset ? 0 : angle.angle;
        if (!bReset)
            t.rotate(m_fAngle);
        t.translate(-centre.x(), -centre.y());
        m_pView->setTransform(t, false);
        if (!bReset)
        {
            emit signal_RemoteEvent(QLM::REMOTE_EVENTS(7), QVariant(m_pView->transform()));
            pScene->update();
        }
        break;
    }
    case QLM::RC_ENSURE_VISIBLE:
    {
        // Scroll bar values count in the same transformed coordinates. With a viewport 800 wide
        // scrolled to 100, a right edge at 950 lies beyond 900 and moves the bar to 150. An axis
        // on which the area does not fit is left alone.
        const QRect r = m_pView->transform().map(payload.value<QPolygon>()).boundingRect();
        const int w = m_pView->viewport()->width(), h = m_pView->viewport()->height();
        QScrollBar* pH = m_pView->horizontalScrollBar();
        QScrollBar* pV = m_pView->verticalScrollBar();
        const int hs = pH->value(), vs = pV->value();
        if (r.width() < w)
        {
            if (r.left() <= hs)
                pH->setValue(r.left());
            else if (r.right() >= hs + w)
                pH->setValue(r.right() - w);
        }
        if (r.height() < h)
        {
            if (r.top() <= vs)
                pV->setValue(r.top());
            else if (r.bottom() >= vs + h)
                pV->setValue(r.bottom() - h);
        }
        break;
    }
    default:
        break;
    }
}
} // namespace tz::test
