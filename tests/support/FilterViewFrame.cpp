#include "support/FilterViewFrame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

#include "CImageProcessor.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"

namespace tz::test
{
namespace
{
// The commands whose panels take the mouse for themselves: a drag moves the filter's marks, not the picture.
bool locksDrag(int nCmd)
{
    for (const int n : {1004, 1008, 1009, 1010, 1011, 1016, 1020, 1022, 1026, 1027})
        if (n == nCmd)
            return true;
    return false;
}

bool fuzzyEqual(double a, double b)
{
    // Qt's fuzzy compare fails for zero against zero; both zero counts as equal.
    return (qFuzzyIsNull(a) && qFuzzyIsNull(b)) || qFuzzyCompare(a, b);
}

bool fuzzyEqual(const QRectF& a, const QRectF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width()) &&
           fuzzyEqual(a.height(), b.height());
}
} // namespace

CFilterViewFrame::CFilterViewFrame(QWidget* pParent) : CViewHostFrame(pParent), m_pColumn(std::make_unique<QWidget>())
{
    auto* pLayout = new QVBoxLayout(m_pColumn.get());
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pColumn->setWindowTitle(QStringLiteral("Редактирование"));
}

CFilterViewFrame::~CFilterViewFrame()
{
    delete m_pShownPanel.data();
}

bool CFilterViewFrame::showPicture(ImageItemContainer item, const QSize& viewport)
{
    m_rcLastViewport = QRectF();
    m_dLastScale = 0;
    const bool bShown = CViewHostFrame::showPicture(item, viewport);
    if (view())
    {
        VERIFY(g_connect(view(), SIGNAL(signal_viewChanged(QRectF)), this, SLOT(slot_viewChanged(QRectF))));
        m_pColumn->setFixedHeight(viewport.height());
        m_pColumn->move(view()->pos() - QPoint(m_pColumn->sizeHint().width() + 260, 0));
    }
    return bShown;
}

bool CFilterViewFrame::waitForProcessor(CImageProcessor* pProcessor, int nTimeoutMs)
{
    if (!pProcessor)
        return true;
    std::atomic<bool> bDone{false};
    QThread* pWaiter = QThread::create(
        [&]
        {
            pProcessor->waitFilter();
            bDone.store(true);
        });
    pWaiter->start();
    const bool bIdle = QTest::qWaitFor([&] { return bDone.load(); }, nTimeoutMs);
    pWaiter->wait();
    delete pWaiter;
    return bIdle;
}

QImage CFilterViewFrame::grabWithPanel() const
{
    const QImage column = m_pColumn->isVisible() ? m_pColumn->grab().toImage() : QImage();
    const QImage picture = view() ? view()->grab().toImage() : QImage();
    QImage both(column.width() + picture.width(), qMax(column.height(), picture.height()), QImage::Format_RGB32);
    both.fill(QColor(236, 236, 236));
    QPainter painter(&both);
    painter.drawImage(0, 0, column);
    painter.drawImage(column.width(), 0, picture);
    return both;
}

void CFilterViewFrame::showFilterGUI(QLM::CMD_IDS id, QWidget* pPanel)
{
    CRecordingFrame::showFilterGUI(id, pPanel);
    VIEWER::CMainView* pView = view();
    bool bNavigation = id != QLM::CMD_IDS(1023) || !pPanel;
    if (pView)
    {
        pView->setDragDisabled(pPanel && locksDrag(int(id)));
        pView->setFitMargin(0);
        if (pPanel)
            pView->slot_zoomFitFull();
        else
        {
            if (id != QLM::CMD_IDS(1003))
                pView->viewport()->setCursor(CSettings::getInstance().cursor(CSettings::SETTING_ID(114)));
            slot_RemoteCommand(QLM::RC_RESET_ROTATION, QVariant());
        }
    }
    // The editor replaces the panel it holds and lets it go on a later pass of the event loop, once the
    // processor that built it is done with it.
    if (m_pShownPanel && (pPanel || id != QLM::CMD_IDS(1003)))
    {
        m_pColumn->layout()->removeWidget(m_pShownPanel);
        m_pShownPanel->hide();
        m_pShownPanel->moveToThread(QCoreApplication::instance()->thread());
        m_pShownPanel->deleteLater();
        m_pShownPanel = nullptr;
    }
    if (pPanel)
    {
        m_pShownPanel = pPanel;
        m_pColumn->layout()->addWidget(pPanel);
        pPanel->show();
        if (pView && pView->isVisible())
            m_pColumn->show();
    }
    else
        m_pColumn->hide();
    if (pView)
        pView->setZoomEnabled(bNavigation);
}

QImage CFilterViewFrame::previewImage(QRectF* pRect)
{
    {
        QMutexLocker locker(&frameLock());
        if (!view() || m_bApplying)
            return QImage();
    }
    if (QThread::currentThread() == view()->thread())
        return view()->getPreviewImage(pRect);
    // The lock is not held across the view's capture, and the worker does not wait for the GUI thread once
    // an apply is under way: the processor's apply waits on the GUI thread for this very preview. The
    // capture's result lives in shared state, so a capture served after the worker gave up writes nothing
    // that is gone.
    struct SCapture
    {
        QImage image;
        QRectF rect;
        QSemaphore done;
    };
    auto pCapture = std::make_shared<SCapture>();
    QPointer<VIEWER::CMainView> pView = view();
    QMetaObject::invokeMethod(
        view(),
        [pCapture, pView]
        {
            if (pView)
                pCapture->image = pView->getPreviewImage(&pCapture->rect);
            pCapture->done.release();
        },
        Qt::QueuedConnection);
    while (!pCapture->done.tryAcquire(1, 20))
    {
        QMutexLocker locker(&frameLock());
        if (m_bApplying)
            return QImage();
    }
    if (pRect)
        *pRect = pCapture->rect;
    // Taken out, so the GUI thread's copy of the shared state never holds the picture's last reference.
    return std::move(pCapture->image);
}

void CFilterViewFrame::slot_showProgress(bool bShow, QString strToolName)
{
    {
        QMutexLocker locker(&frameLock());
        m_bApplying = bShow;
    }
    CViewHostFrame::slot_showProgress(bShow, strToolName);
}

void CFilterViewFrame::setPreviewImage(QImage image, QRectF rect)
{
    {
        QMutexLocker locker(&frameLock());
        if (m_bApplying)
            return;
    }
    CRecordingFrame::setPreviewImage(image, rect);
    if (!view())
        return;
    QMetaObject::invokeMethod(view(), "setPreviewImage", Qt::QueuedConnection, Q_ARG(QImage, image),
                              Q_ARG(QRectF, rect));
    QMetaObject::invokeMethod(
        this, [this] { answerCommand(QLM::RC_UPDATE_RECT, QVariant()); }, Qt::QueuedConnection);
}

void CFilterViewFrame::clearViewPreview()
{
    if (view())
        view()->setPreviewImage(QImage(), QRectF());
}

void CFilterViewFrame::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload)
{
    CRecordingFrame::slot_RemoteCommand(id, payload);
    switch (id)
    {
    case QLM::RC_CLEAR_PREVIEW:
        clearViewPreview();
        answerCommand(QLM::RC_UPDATE_VIEW_RECT, payload);
        break;
    case QLM::RC_UPDATE_RECT:
    case QLM::RC_UPDATE_VIEW_RECT:
    case QLM::RC_ROTATE_VIEW:
    case QLM::RC_ENSURE_VISIBLE:
    case QLM::RC_RESET_ROTATION:
        answerCommand(id, payload);
        break;
    default:
        // 3, 4, 8 and unknown numbers: recorded only, as the editor leaves them.
        break;
    }
}

void CFilterViewFrame::slot_viewChanged(QRectF rect)
{
    const double dScale = view() ? view()->viewportTransform().m11() : 0;
    if (fuzzyEqual(rect, m_rcLastViewport) && fuzzyEqual(dScale, m_dLastScale))
        return;
    m_rcLastViewport = rect;
    m_dLastScale = dScale;
    ++m_nViewportReports;
    clearViewPreview();
    emit signal_ViewportChanged(rect);
}
} // namespace tz::test
