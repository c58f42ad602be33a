// What the editor gives a running filter: the visible part of the picture and the preview laid back over
// it, a new preview whenever the visible part changes, the commands that repaint, turn and scroll the
// view, the apply dialog and the busy indicator.

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPolygon>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

#include "Editor/Frame/CFrame.h"
#include "Gui/CProgress.h"
#include "Viewer/Frame/CViewScene.h"
#include "tools/CLogger.h"
#include "ui_CEditorFrameClass.h"

namespace EDITOR
{
namespace
{
bool fuzzyEqual(double a, double b)
{
    // qFuzzyCompare never holds for a zero against anything but itself.
    if (qFuzzyIsNull(a) || qFuzzyIsNull(b))
        return qFuzzyIsNull(a) && qFuzzyIsNull(b);
    return qFuzzyCompare(a, b);
}

bool fuzzyEqual(const QRectF& a, const QRectF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width()) &&
           fuzzyEqual(a.height(), b.height());
}
} // namespace

bool CFrame::_previewRefused()
{
    QMutexLocker locker(&frameLock());
    return m_bGone || m_bCheckingChanges || m_pProgressDialog != nullptr;
}

QImage CFrame::previewImage(QRectF* pRect)
{
    if (_previewRefused())
        return QImage();
    QImage image;
    QRectF rect;
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    // The scene is the GUI thread's: a worker has the view render it there and waits.
    if (QThread::currentThread() == pView->thread())
        pView->slot_getPreviewImage(&image, &rect);
    else
        emit signal_getPreviewImage(&image, &rect);
    if (pRect)
        *pRect = rect;
    return image;
}

void CFrame::setPreviewImage(QImage image, QRectF rect)
{
    if (_previewRefused())
        return;
    emit signal_setPreviewImage(image, rect);
    emit signal_checkButtonStates();
    emit signal_updateLater(QRectF());
}

void CFrame::deliverWorkerRequests()
{
    // A worker may wait for the view's capture while the GUI thread waits for that worker.
    if (m_pui)
        QCoreApplication::sendPostedEvents(m_pui->graphicsView_editor, QEvent::MetaCall);
}

void CFrame::slot_update(QRectF rect)
{
    // The preview and a filter's marks are the editor view's own drawing: only that view repaints (the
    // navigator's view of the same scene would draw the whole picture again, unchanged).
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    if (pView->scene())
        pView->repaintSceneRect(rect);
}

void CFrame::slot_ViewportChanged(QRectF rect)
{
    const double dScale = m_pui->graphicsView_editor->viewportTransform().m11();
    if (fuzzyEqual(rect, m_rcLastViewport) && fuzzyEqual(dScale, m_dLastScale))
        return;
    m_rcLastViewport = rect;
    m_dLastScale = dScale;
    emit signal_setPreviewImage(QImage(), QRectF());
    emit signal_ViewportChanged(rect);
}

void CFrame::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload)
{
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    ASSERT(m_pui->graphicsView_editor->scene());
    switch (id)
    {
    case QLM::RC_UPDATE_RECT:
        emit signal_updateLater(payload.toRectF());
        break;
    case QLM::RC_CLEAR_PREVIEW:
        setPreviewImage(QImage(), QRectF());
        [[fallthrough]];
    case QLM::RC_UPDATE_VIEW_RECT:
    {
        // The view's scale with the turn taken out: |m11 / cos a| wherever the cosine is not 0, and right
        // at a quarter turn too.
        const QTransform t = pView->viewportTransform();
        const double dScale = std::hypot(t.m11(), t.m12());
        const QRectF rcView = payload.toRectF();
        QRectF rcScene(0, 0, dScale > 0 ? rcView.width() / dScale : 0, dScale > 0 ? rcView.height() / dScale : 0);
        rcScene.moveCenter(rcView.center());
        emit signal_updateLater(rcScene);
        break;
    }
    case QLM::RC_ROTATE_VIEW:
    {
        const QLM::ROTATION_ANGLE turn = payload.value<QLM::ROTATION_ANGLE>();
        pView->setAngle(turn.angle, QRectF(turn.rect).center());
        break;
    }
    case QLM::RC_ENSURE_VISIBLE:
    {
        const QRect r = pView->transform().map(payload.value<QPolygon>()).boundingRect();
        const int w = pView->viewport()->width();
        const int h = pView->viewport()->height();
        QScrollBar* pHorizontal = pView->horizontalScrollBar();
        QScrollBar* pVertical = pView->verticalScrollBar();
        // Both tests of a pair read the value from before the first.
        const int hs = pHorizontal->value();
        const int vs = pVertical->value();
        if (r.left() <= hs && r.width() < w)
            pHorizontal->setValue(r.left());
        if (r.right() >= hs + w && r.width() < w)
            pHorizontal->setValue(r.right() - w);
        if (r.top() <= vs && r.height() < h)
            pVertical->setValue(r.top());
        if (r.bottom() >= vs + h && r.height() < h)
            pVertical->setValue(r.bottom() - h);
        break;
    }
    case QLM::RC_RESET_ROTATION:
        pView->setAngle(0, QRectF(0, 0, 0, 0).center());
        break;
    default:
        break;
    }
}

void CFrame::slot_showProgress(bool bShow, QString strToolName)
{
    LOG(1, "slot_showProgress %d", int(bShow));
    CMainWindow::slot_showProgress(bShow, strToolName);
    m_pui->graphicsView_editor->lockPreview(bShow);
    LOG(1, "slot_showProgress  after %d", int(bShow));
}

void CFrame::slot_Progress(qreal dProgress)
{
    LOG(1, "slot_Progress %f", double(dProgress));
    CMainWindow::slot_Progress(dProgress);
}

void CFrame::slot_showActivityInternal()
{
    VIEWER::CMainView* pView = m_pui->graphicsView_editor;
    if (!m_pProgress && isActivityWanted())
    {
        m_pProgress = new CProgress(pView);
        if (auto* pLayout = qobject_cast<QVBoxLayout*>(pView->layout()))
        {
            pLayout->addStretch();
            pLayout->addWidget(m_pProgress);
        }
        else
            ASSERT(qobject_cast<QVBoxLayout*>(pView->layout()));
        m_pProgress->setValue(0);
        m_pProgress->setMaximum(0);
        m_pProgress->show();
    }
    else if (!isActivityWanted() && m_pProgress)
    {
        if (QLayout* pLayout = pView->layout())
        {
            pLayout->removeWidget(m_pProgress);
            // The stretch that held it down goes with it.
            while (pLayout->count() > 0)
                delete pLayout->takeAt(0);
        }
        m_pProgress->hide();
        m_pProgress->setParent(nullptr);
        if (QCoreApplication* pApp = QCoreApplication::instance())
            m_pProgress->moveToThread(pApp->thread());
        m_pProgress->deleteLater();
        m_pProgress = nullptr;
        pView->viewport()->update();
    }
}
} // namespace EDITOR
