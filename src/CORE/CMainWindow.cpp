/*
 * Gives a frame neutral answers to its contract and does real work in one place, the life of a
 * filter run's progress window. slot_showProgress builds that window through the registered maker
 * and wires its signals to slot_Progress_Cancel, which runs the stop command. The progress, label
 * and cancel-switch methods feed the window and do nothing while m_pProgressDialog is null; they
 * reach it under the recursive m_mutex. The busy indicator works apart from this, on a timer and a
 * flag without the lock.
 */
#include "CMainWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QMutexLocker>

#include <mutex>

#include "CCmdManager.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Set once at start-up on the GUI thread, read there too.
FProgressWindowMaker& progressWindowMaker()
{
    // Built at the first call, so a maker can be registered whatever the order in which static
    // objects are initialised.
    static FProgressWindowMaker s_fnMaker;
    return s_fnMaker;
}
} // namespace

void g_registerMainWindowMetaType()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { qRegisterMetaType<CMainWindow*>("CMainWindow*"); });
}

CMainWindow::CMainWindow(QWidget* pParent) : QMainWindow(pParent)
{
    g_registerMainWindowMetaType();
    // One start gives one call of slot_showActivityInternal, not a call every 250 ms.
    m_ActivityTimer.setSingleShot(true);
    VERIFY(g_connect(&m_ActivityTimer, SIGNAL(timeout()), this, SLOT(slot_showActivityInternal())));
}

CMainWindow::~CMainWindow()
{
    setProperty("__MainWindow_closed", true);
    QMutexLocker locker(&m_mutex);
    if (m_pProgressDialog)
    {
        // Deleting the dialog releases the whole window: the interface pointer is owned through it
        // and gets no delete of its own.
        delete m_pProgressDialog->dialog();
        m_pProgressDialog = nullptr;
    }
}

void CMainWindow::setProgressWindowMaker(FProgressWindowMaker fnMaker)
{
    progressWindowMaker() = std::move(fnMaker);
}

IProgressWindow* CMainWindow::makeProgressWindow(const QString& strLabel, const QString& strButton, QWidget* pParent)
{
    // The result is not kept in m_pProgressDialog, so the frame's progress slots and destructor do
    // not touch it.
    const FProgressWindowMaker& fnMaker = progressWindowMaker();
    return fnMaker ? fnMaker(strLabel, strButton, pParent, Qt::WindowFlags()) : nullptr;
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

void CMainWindow::deliverWorkerRequests() {}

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
    if (m_pProgressDialog)
        m_pProgressDialog->updateValue(dProgress);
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
    if (bShow)
    {
        // Shows are not counted: a second one keeps the first window and its label, and a single
        // hide then removes it.
        if (m_pProgressDialog)
            return;
        const FProgressWindowMaker& fnMaker = progressWindowMaker();
        if (!fnMaker)
        {
            LOG(1, "no progress window maker registered");
            return;
        }
        // A disable left over from the previous run would make slot_Progress_Cancel ignore this
        // one.
        m_bCancelDisabled = false;
        const QString strLabel = tr("Применение инструмента") + QStringLiteral(" \"%1\"").arg(strToolName);
        const QString strButton = CSettings::getInstance().value(CSettings::SETTING_TEXT_ABORT, QString()).toString();
        m_pProgressDialog = fnMaker(strLabel, strButton, this, Qt::WindowFlags());
        if (!m_pProgressDialog)
        {
            ASSERT(m_pProgressDialog);
            return;
        }
        QDialog* pDialog = m_pProgressDialog->dialog();
        // It blocks its own frame only, not the other frames.
        pDialog->setWindowModality(Qt::WindowModal);
        m_pProgressDialog->updateValue(0.0);
        // Escape rejects the window: that is a cancel too.
        VERIFY(g_connect(pDialog, SIGNAL(canceled()), this, SLOT(slot_Progress_Cancel())));
        VERIFY(g_connect(pDialog, SIGNAL(rejected()), this, SLOT(slot_Progress_Cancel())));
        // setWindowFlags hides a widget that is already shown, so the flags are settled before
        // start().
        pDialog->setWindowFlags((pDialog->windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::WindowMaximizeButtonHint);
        m_pProgressDialog->start();
        return;
    }
    if (!m_pProgressDialog)
        return;
    m_pProgressDialog->stop();
    // Stopping may have come back here through the cancel path and removed it already.
    if (m_pProgressDialog)
    {
        QDialog* pDialog = m_pProgressDialog->dialog();
        pDialog->moveToThread(QCoreApplication::instance()->thread());
        // Not a plain delete: the call may come from the dialog's own cancel signal, and the
        // dialog must outlive that. The pointer is cleared at once, so later updates find no
        // window while the deletion is pending.
        pDialog->deleteLater();
        m_pProgressDialog = nullptr;
    }
}

void CMainWindow::slot_disableCancelProgress(bool bDisable)
{
    QMutexLocker locker(&m_mutex);
    if (!m_pProgressDialog)
        return;
    // The flag is kept beside the window's own switch because Escape also reaches
    // slot_Progress_Cancel, which checks it.
    m_bCancelDisabled = bDisable;
    m_pProgressDialog->disableProgressCancel(bDisable);
}

void CMainWindow::slot_setProgressLabel(QString strText)
{
    QMutexLocker locker(&m_mutex);
    if (m_pProgressDialog)
        m_pProgressDialog->setLabelText(strText);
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
        // Work of 100 ms stops the timer before it fires, so overrides get one call, with the flag
        // false. Work of 400 ms gives a call with true at 250 ms and one with false at the end.
        // The flag must change before the call, since overrides read it there.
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
    if (!m_pProgressDialog)
        return;
    // Cut towards zero, then held to a percentage (the window's own ticks round instead).
    const double dPercent = dProgress * 100.0;
    // 0.999 gives 99, 1.2 gives 100 and -0.1 gives 0. A NaN fails both comparisons and stays 0, so
    // it never reaches the cast.
    int nPercent = 0;
    if (dPercent >= 100.0)
        nPercent = 100;
    else if (dPercent > 0.0)
        nPercent = static_cast<int>(dPercent);
    m_pProgressDialog->setValue(nPercent);
}

void CMainWindow::slot_Progress_Cancel()
{
    qDebug() << "CMainWindow::slot_Progress_Cancel()";
    bool bStop = false;
    {
        QMutexLocker locker(&m_mutex);
        bStop = !m_bCancelDisabled && m_pProgressDialog;
    }
    // Outside the lock: stopping the run waits for its worker, which may be inside updateProgress.
    if (bStop)
        CCmdManager::getInstance().runCommand(QLM::CMD_STOP_FILTER, true, this, false);
}

void CMainWindow::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload) {}

void CMainWindow::slot_FilterDone(CMainWindow* pFrame) {}
