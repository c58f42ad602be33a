// The write queue of the GUI thread: a user's change that met another program's lock for longer than the
// GUI thread may wait is not dropped but kept here, whole, and made by the catalogue's writer thread with
// the whole busy budget, in the order the GUI thread made its changes. Only the GUI thread adds entries.

#include "DB/COvideraDB.h"

#include <QDir>
#include <QElapsedTimer>

#include <chrono>

#include "tools/CLogger.h"

namespace
{
// The catalogue's writer thread, which tells the user itself what it could not make.
thread_local bool t_bQueueWriter = false;
} // namespace

COvideraDB::CHANGE_RESULT COvideraDB::change(FChange fnChange, FAfterChange fnMade)
{
    if (!fnChange)
        return CR_DONE;
    CHANGE_RESULT eResult = CR_FAILED;
    if ((onGuiThread() && !guiInLevel()) || t_bQueueWriter)
    {
        // Behind earlier changes that wait, a change waits too: made before them it could be undone by them.
        const int nBegun = t_bQueueWriter             ? beginLevel(busyBudgetMs(), true)
                           : m_nQueuedWrites.load() > 0 ? -1
                                                        : beginLevel(qMin(m_oOptions.nGuiBusyMs, busyBudgetMs()), true);
        if (nBegun < 0 && t_bQueueWriter)
            return CR_FAILED;
        if (nBegun < 0)
        {
            LOG(1, "the catalogue is busy: a change of the GUI thread waits in the queue");
            enqueueWrite({DBC_MAIN, {}, {}, std::move(fnChange), std::move(fnMade)});
            reportBusy();
            return CR_QUEUED;
        }
        const bool bMade = nBegun == 1 && fnChange();
        eResult = endTransaction() && bMade ? CR_DONE : CR_FAILED;
    }
    else
    {
        const bool bMade = beginTransaction() && fnChange();
        eResult = endTransaction() && bMade ? CR_DONE : CR_FAILED;
    }
    if (eResult == CR_DONE && fnMade)
        fnMade();
    return eResult;
}

COvideraDB::CHANGE_RESULT COvideraDB::changeNow(const FChange& fnChange)
{
    if (!fnChange)
        return CR_DONE;
    if (!onGuiThread() || guiInLevel())
    {
        const bool bMade = beginTransaction() && fnChange();
        return endTransaction() && bMade ? CR_DONE : CR_FAILED;
    }
    QElapsedTimer waited;
    waited.start();
    const qint64 nBound = qMin(m_oOptions.nGuiBusyMs, busyBudgetMs());
    // After the changes that wait in the queue, or it could be undone by them; the writer needs the main
    // lock, so a caller above holding it cannot wait for them.
    const bool bQueueEmpty =
        m_nQueuedWrites.load() == 0 || (m_aoLocks[DBC_MAIN].heldByCurrentThread() == 0 && waitForQueue(int(nBound)));
    const int nBegun = bQueueEmpty ? beginLevel(qMax<qint64>(nBound - waited.elapsed(), 0), true) : -1;
    if (nBegun < 0)
    {
        LOG(1, "the catalogue is busy: a change of the GUI thread that needs its outcome is not made");
        reportBusy();
        return CR_BUSY;
    }
    const bool bMade = nBegun == 1 && fnChange();
    return endTransaction() && bMade ? CR_DONE : CR_FAILED;
}

void COvideraDB::enqueueWrite(SQueuedWrite write)
{
    std::lock_guard<std::mutex> locker(m_oQueueLock);
    m_queWrites.push_back(std::move(write));
    ++m_nQueuedWrites;
    if (!m_oQueueThread.joinable())
    {
        m_bQueueStop = false;
        m_oQueueThread = std::thread([this] { queueWorker(); });
    }
    m_oQueueChanged.notify_all();
}

bool COvideraDB::waitForQueue(int nMs)
{
    std::unique_lock<std::mutex> locker(m_oQueueLock);
    return m_oQueueChanged.wait_for(locker, std::chrono::milliseconds(qMax(nMs, 0)),
                                    [this] { return m_nQueuedWrites.load() == 0; });
}

void COvideraDB::queueWorker()
{
    t_bQueueWriter = true;
    std::unique_lock<std::mutex> locker(m_oQueueLock);
    for (;;)
    {
        m_oQueueChanged.wait(locker, [this] { return m_bQueueStop || !m_queWrites.empty(); });
        // A stop still makes every entry left: the user's changes outlive the program's end.
        if (m_queWrites.empty())
            return;
        SQueuedWrite write = std::move(m_queWrites.front());
        m_queWrites.pop_front();
        locker.unlock();
        // Not the GUI thread: each entry waits the whole budget for the other program. One that cannot be
        // made is told below, not as a refused write.
        const bool bMade = write.fnChange ? change(std::move(write.fnChange), std::move(write.fnMade)) == CR_DONE
                                          : run(write.eConnection, write.baSql, write.values, {}, busyBudgetMs(),
                                                true) == SQLITE_OK;
        locker.lock();
        int nEnded = 1;
        if (!bMade)
        {
            // The changes behind it were made on top of this one: made without it they could say what the
            // user never did.
            nEnded += int(m_queWrites.size());
            m_queWrites.clear();
            // Told before the queue reads as empty, so that whoever waits for it finds the user told.
            locker.unlock();
            reportQueueFailure(nEnded);
            locker.lock();
        }
        m_nQueuedWrites -= nEnded;
        if (m_nQueuedWrites.load() == 0)
            m_bQueueWaitGaveUp = false;
        m_oQueueChanged.notify_all();
    }
}

void COvideraDB::stopQueueWorker()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> locker(m_oQueueLock);
        m_bQueueStop = true;
        thread = std::move(m_oQueueThread);
        m_oQueueChanged.notify_all();
    }
    if (thread.joinable())
        thread.join();
}

void COvideraDB::reportQueueFailure(int nLost)
{
    qCritical("catalogue %s: %d changes that waited for another program were not saved",
              qPrintable(m_astrPaths[DBC_MAIN]), nLost);
    const QString strMessage = QStringLiteral("Не удалось сохранить в каталоге «%1» изменения, отложенные, пока он был "
                                              "занят другой программой (не сохранено изменений: %2). Повторите их.")
                                   .arg(QDir::toNativeSeparators(m_astrPaths[DBC_MAIN]))
                                   .arg(nLost);
    FProblemReporter fnReporter;
    {
        std::lock_guard<std::mutex> locker(m_oReporterLock);
        fnReporter = m_fnReporter;
    }
    if (fnReporter)
        fnReporter(strMessage);
}
