/*
 * Keeps a queue of picture ids and runs one write per task tick. enqueue fills the queue and hands
 * the object to the action processor unless a task is already scheduled; each tick takes an id
 * through takeNext, writes with the lock released and signals its share. cancel only raises a
 * flag, which the next takeNext turns into a list of leftovers for the leave function. The window
 * is reached from the worker through queued signals alone.
 */
#include "Provider/CKeywordWriter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMutexLocker>
#include <QThread>

#include "CMainWindow.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// The maker lives in a function static, so it exists from the first call on, whichever code asks
// first.
CKeywordWriter::FWindowMaker& windowMaker()
{
    static CKeywordWriter::FWindowMaker s_fnMaker;
    return s_fnMaker;
}

IProgressWindow* makeWindow()
{
    if (windowMaker())
        return windowMaker()();
    const QString strButton = CSettings::getInstance().value(CSettings::SETTING_TEXT_ABORT, QString()).toString();
    return CMainWindow::makeProgressWindow(QStringLiteral("Запись меток в файлы"), strButton,
                                           QApplication::activeWindow());
}
} // namespace

// Both signals are emitted on the worker, so the connections are queued: their slots touch the
// window and must run in this object's thread.
CKeywordWriter::CKeywordWriter(FWrite fnWrite, FWrite fnLeave)
    : m_fnWrite(std::move(fnWrite)), m_fnLeave(std::move(fnLeave))
{
    VERIFY(g_connect(this, SIGNAL(signal_Progress(double)), this, SLOT(slot_Progress(double)), Qt::QueuedConnection));
    VERIFY(g_connect(this, SIGNAL(signal_Finished()), this, SLOT(slot_Finished()), Qt::QueuedConnection));
}

CKeywordWriter::~CKeywordWriter()
{
    closeWindow();
}

void CKeywordWriter::setWindowMaker(FWindowMaker fnMaker)
{
    windowMaker() = std::move(fnMaker);
}

void CKeywordWriter::enqueue(const QList<quint64>& lstImageIds)
{
    bool bStart = false;
    bool bWindow = false;
    {
        QMutexLocker locker(&m_oLock);
        // A new batch starts only when nothing waits or runs; otherwise the added files join the
        // current one and the share can drop.
        if (m_lstQueue.isEmpty() && m_nRunning == 0)
        {
            m_nBatch = 0;
            m_nDone = 0;
        }
        for (const quint64 nId : lstImageIds)
        {
            // 0 is what takeNext returns for "none", so it must never enter the queue. Ids 5, 5, 7
            // queue two files, and the first one done gives a share of 1/2 = 0.5.
            if (nId == 0 || m_setQueued.contains(nId))
                continue;
            m_setQueued.insert(nId);
            m_lstQueue << nId;
            ++m_nBatch;
        }
        if (!m_lstQueue.isEmpty() && !m_bScheduled)
        {
            m_bScheduled = true;
            bStart = true;
        }
        // The file being written counts too: 19 queued and 1 running reach the limit of 20.
        bWindow = m_lstQueue.size() + m_nRunning >= c_nWindowedFiles;
    }
    // A change made from the catalogue's write queue queues its files from the catalogue's writer thread:
    // the window is then shown by the GUI thread as soon as it gets there.
    if (bWindow && QThread::currentThread() == thread())
    {
        if (!m_pWindow)
            showWindow();
    }
    else if (bWindow)
        QMetaObject::invokeMethod(this, &CKeywordWriter::slot_ShowWindow, Qt::QueuedConnection);
    if (bStart)
        CActionProcessor::getInstance().addTask(this, nullptr, false);
}

// On an empty queue the request is dropped, as a flag left standing would cancel the next batch.
void CKeywordWriter::cancel()
{
    QMutexLocker locker(&m_oLock);
    if (!m_lstQueue.isEmpty())
        m_bCancel = true;
}

int CKeywordWriter::pending()
{
    QMutexLocker locker(&m_oLock);
    return int(m_lstQueue.size()) + m_nRunning;
}

bool CKeywordWriter::waitIdle(int nTimeoutMs)
{
    // A deadline, unlike a timeout renewed at each wait, keeps early wake-ups from stretching the
    // total time.
    QDeadlineTimer deadline(nTimeoutMs);
    QMutexLocker locker(&m_oLock);
    while (!m_lstQueue.isEmpty() || m_nRunning > 0 || m_bScheduled)
    {
        if (!m_oIdle.wait(&m_oLock, deadline))
            return false;
    }
    return true;
}

void CKeywordWriter::flush()
{
    // The running tick writes its file; then nothing is taken from the queue but here.
    QList<quint64> lstLeft;
    while (const quint64 nId = takeNext(&lstLeft))
    {
        m_fnWrite(nId);
        QMutexLocker locker(&m_oLock);
        --m_nRunning;
        ++m_nDone;
    }
    for (const quint64 nId : std::as_const(lstLeft))
        m_fnLeave(nId);
    QMutexLocker locker(&m_oLock);
    m_oIdle.wakeAll();
}

// Under one lock it either empties a cancelled queue into pLeft and lowers the flag, or moves one
// id from queued to running. The caller must lower m_nRunning after the write, or waitIdle never
// sees the end.
quint64 CKeywordWriter::takeNext(QList<quint64>* pLeft)
{
    QMutexLocker locker(&m_oLock);
    if (m_bCancel)
    {
        *pLeft << m_lstQueue;
        m_lstQueue.clear();
        m_setQueued.clear();
        m_bCancel = false;
        return 0;
    }
    if (m_lstQueue.isEmpty())
        return 0;
    const quint64 nId = m_lstQueue.takeFirst();
    // Dropped from the set before the write, so a picture changed meanwhile can be queued again.
    m_setQueued.remove(nId);
    ++m_nRunning;
    return nId;
}

bool CKeywordWriter::onStart(void* /*pContext*/)
{
    return true;
}

int CKeywordWriter::onTick(void* /*pContext*/)
{
    QList<quint64> lstLeft;
    const quint64 nId = takeNext(&lstLeft);
    if (nId == 0)
    {
        // Cancelled: the files not written keep what they hold, and so does the catalogue for them.
        for (const quint64 nLeft : std::as_const(lstLeft))
            m_fnLeave(nLeft);
        QMutexLocker locker(&m_oLock);
        // enqueue may have added files since takeNext let go of the lock, and started no task
        // because m_bScheduled was still set. This check and the clearing share one lock, so such
        // files aren't stranded.
        if (!m_lstQueue.isEmpty())
            return 1;
        m_bScheduled = false;
        m_oIdle.wakeAll();
        locker.unlock();
        emit signal_Finished();
        return 0;
    }
    m_fnWrite(nId);
    double dShare = 0;
    {
        QMutexLocker locker(&m_oLock);
        --m_nRunning;
        ++m_nDone;
        dShare = m_nBatch > 0 ? double(m_nDone) / m_nBatch : 1.0;
    }
    emit signal_Progress(dShare);
    return 1;
}

void CKeywordWriter::onEnd(void* /*pContext*/)
{
    // A runner that stops with the entry still queued ends it here: the next enqueue starts it again.
    QMutexLocker locker(&m_oLock);
    m_bScheduled = false;
    m_oIdle.wakeAll();
}

void CKeywordWriter::slot_Progress(double dShare)
{
    if (m_pWindow)
        m_pWindow->updateValue(dShare);
}

// New files may have been queued before this slot runs; the window then stays for them.
void CKeywordWriter::slot_Finished()
{
    if (pending() == 0)
        closeWindow();
}

void CKeywordWriter::slot_Cancel()
{
    cancel();
}

void CKeywordWriter::slot_ShowWindow()
{
    // The files may all be written by now; the end of the batch closes a window shown before it.
    if (!m_pWindow && pending() > 0)
        showWindow();
}

void CKeywordWriter::showWindow()
{
    m_pWindow = makeWindow();
    if (!m_pWindow)
        return;
    QDialog* pDialog = m_pWindow->dialog();
    VERIFY(g_connect(pDialog, SIGNAL(canceled()), this, SLOT(slot_Cancel())));
    VERIFY(g_connect(pDialog, SIGNAL(rejected()), this, SLOT(slot_Cancel())));
    m_pWindow->updateValue(0.0);
    m_pWindow->start();
}

void CKeywordWriter::closeWindow()
{
    if (!m_pWindow)
        return;
    IProgressWindow* pWindow = m_pWindow;
    // Cleared and disconnected before stop, so that closing the dialog can't come back as a
    // cancel.
    m_pWindow = nullptr;
    QDialog* pDialog = pWindow->dialog();
    QObject::disconnect(pDialog, nullptr, this, nullptr);
    pWindow->stop();
    pDialog->deleteLater();
}
