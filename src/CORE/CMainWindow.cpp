#include "CMainWindow.h"

#include <QDebug>
#include <QMutexLocker>

#include <mutex>

#include "CCmdManager.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

void g_registerMainWindowMetaType()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { qRegisterMetaType<CMainWindow*>("CMainWindow*"); });
}

CMainWindow::CMainWindow(QWidget* pParent) : QMainWindow(pParent)
{
    g_registerMainWindowMetaType();
    m_ActivityTimer.setSingleShot(true);
    VERIFY(g_connect(&m_ActivityTimer, SIGNAL(timeout()), this, SLOT(slot_showActivityInternal())));
}

CMainWindow::~CMainWindow()
{
    setProperty("__MainWindow_closed", true);
}

bool CMainWindow::isUndoSupported()
{
    return false;
}

QList<TIfaceContainer<CImageItem>> CMainWindow::selectedImages()
{
    return {};
}

void CMainWindow::connectFilter(QObject* pFilter) {}

void CMainWindow::disconnectFilter(QObject* pFilter) {}

void CMainWindow::showFilterGUI(QLM::CMD_IDS id, QWidget* pPanel)
{
    // Later, not now: the image processor still tunes and hands over the panel after this call.
    if (pPanel)
        pPanel->deleteLater();
}

QImage CMainWindow::previewImage(QRectF* pRect)
{
    return QImage();
}

void CMainWindow::setPreviewImage(QImage image, QRectF rect) {}

void CMainWindow::enableActions(bool bEnable) {}

void CMainWindow::filterFinished() {}

void CMainWindow::updateProgress(double dProgress)
{
    QMutexLocker locker(&m_mutex);
}

bool CMainWindow::tryEnableAcceleration()
{
    return false;
}

bool CMainWindow::eventFilter(QObject* pObject, QEvent* pEvent)
{
    return false;
}

void CMainWindow::slot_showProgress(bool bShow, QString strToolName)
{
    QMutexLocker locker(&m_mutex);
    if (bShow && !m_bProgressShown)
    {
        m_bCancelDisabled = false;
        m_bProgressShown = true;
    }
    else if (!bShow)
        m_bProgressShown = false;
}

void CMainWindow::slot_disableCancelProgress(bool bDisable)
{
    QMutexLocker locker(&m_mutex);
    if (m_bProgressShown)
        m_bCancelDisabled = bDisable;
}

void CMainWindow::slot_setProgressLabel(QString strText)
{
    QMutexLocker locker(&m_mutex);
}

void CMainWindow::slot_showActivity(bool bOn)
{
    if (bOn)
    {
        if (!m_ActivityTimer.isActive())
        {
            m_bActivity = true;
            m_ActivityTimer.start(250);
        }
    }
    else if (m_bActivity)
    {
        m_ActivityTimer.stop();
        m_bActivity = false;
        slot_showActivityInternal();
    }
}

void CMainWindow::slot_showActivityInternal() {}

void CMainWindow::slot_lockUptadeViews(bool bLock)
{
    m_bLockUpdateViews = bLock;
}

void CMainWindow::slot_Progress(qreal dProgress)
{
    QMutexLocker locker(&m_mutex);
}

void CMainWindow::slot_Progress_Cancel()
{
    qDebug() << "CMainWindow::slot_Progress_Cancel()";
    bool bStop = false;
    {
        QMutexLocker locker(&m_mutex);
        bStop = !m_bCancelDisabled && m_bProgressShown;
    }
    // Outside the lock: stopping the run waits for its worker, which may be inside updateProgress.
    if (bStop)
        CCmdManager::getInstance().runCommand(QLM::CMD_STOP_FILTER, true, this, false);
}

void CMainWindow::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload) {}

void CMainWindow::slot_FilterDone(CMainWindow* pFrame) {}
