// The catalogue's own threads and what they serve: the rotation worker (rewrite marks and the commit of a
// transaction that stayed open too long), the folder-scan worker over the pending set, the per-picture locks,
// and the closing and reopening of the connections for the folder-monitor program.

#include "DB/COvideraDB.h"

#include <QThread>

#include <vector>

#include "platform/ThreadPriority.h"
#include "tools/CLogger.h"

namespace
{
constexpr quint32 g_nCleanIntervalMs = 1000;
constexpr unsigned long g_nRotateSleepMs = 100;
constexpr unsigned long g_nScanSleepMs = 10;
// A mark lives until it is one second old.
constexpr qint64 g_nMarkLifeTicks = c_nFileTimeTicksPerSecond;

// Milliseconds since the mark, modulo 2^32: one wrap of the 32-bit tick counter does not stop the timers.
quint32 elapsedSince(quint32 nMark)
{
    return g_tickCount() - nMark;
}

// Both workers: a running worker is left alone; the stop flag is cleared before the thread exists.
void startWorker(std::mutex& rLock, std::thread& rThread, std::atomic<bool>& rStop, platform::EThreadPriority ePriority,
                 std::function<void()> fnLoop)
{
    std::lock_guard<std::mutex> locker(rLock);
    if (rThread.joinable())
        return;
    rStop = false;
    rThread = std::thread(
        [ePriority, fnLoop = std::move(fnLoop)]
        {
            platform::setCurrentThreadPriority(ePriority);
            fnLoop();
        });
}

// Waits without a time-out: each loop looks at its flag at least every 100 ms.
void stopWorker(std::mutex& rLock, std::thread& rThread, std::atomic<bool>& rStop)
{
    std::lock_guard<std::mutex> locker(rLock);
    rStop = true;
    if (rThread.joinable())
        rThread.join();
}
} // namespace

void COvideraDB::startWorkers()
{
    startRotateWorker();
    // The folder-monitor program keeps the catalogue current through its watcher alone.
    if (!m_oOptions.bMonitor)
        startScanWorker();
}

void COvideraDB::stopWorkers()
{
    stopScanWorker();
    {
        // Only the catalogue's end frees the picture locks; nothing may hold one any more.
        std::lock_guard<std::mutex> locker(m_oImageLocksLock);
        m_mapImageLocks.clear();
    }
    stopRotateWorker();
}

// ---- Rotation worker ----

void COvideraDB::startRotateWorker()
{
    startWorker(m_oWorkersLock, m_oRotateThread, m_bRotateStop, platform::EThreadPriority::Lowest,
                [this] { rotateWorker(); });
}

void COvideraDB::stopRotateWorker()
{
    stopWorker(m_oWorkersLock, m_oRotateThread, m_bRotateStop);
}

void COvideraDB::rotateWorker()
{
    quint32 nCleanMark = g_tickCount();
    while (!m_bRotateStop)
    {
        if (elapsedSince(nCleanMark) > g_nCleanIntervalMs)
        {
            removeOldRotateImages();
            nCleanMark = g_tickCount();
        }
        // Writers cut their own transactions as they write; this catches one whose caller went quiet.
        flushIfDue();
        QThread::msleep(g_nRotateSleepMs);
    }
}

void COvideraDB::removeOldRotateImages()
{
    // Each single statement here takes the connection's lock itself and lets it go while it waits for
    // another program's lock: held around the call, it would stay held through that wait, and a read of the
    // GUI thread would queue behind it for the worker's whole budget instead of its own short one.
    std::vector<std::pair<quint64, qint64>> vecMarks;
    execW(DBC_MAIN, QStringLiteral("SELECT ID, LastUpdateTime FROM RotateImages"), {}, DBREAD::append(vecMarks));
    const qint64 nNow = g_currentFileTime();
    for (const auto& [nId, nStamp] : vecMarks)
    {
        if (nStamp + g_nMarkLifeTicks < nNow)
            removeRotateImage(nId);
    }
}

// ---- Rewrite marks ----

bool COvideraDB::addRotateImage(quint64 nId)
{
    // The file is rewritten as soon as this answers: the mark cannot wait in the GUI thread's write queue,
    // and a GUI thread that cannot store it within its bound leaves the file alone.
    return run(DBC_MAIN, QByteArrayLiteral("INSERT OR REPLACE INTO RotateImages (ID, LastUpdateTime) VALUES(?1, ?2)"),
               {nId, g_currentFileTime()}, {}, busyBudgetMs(), false, false, true) == SQLITE_OK;
}

bool COvideraDB::touchRotateImage(quint64 nId)
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    quint64 nFound = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM RotateImages WHERE ID=?1"), {nId}, DBREAD::value(nFound));
    if (nFound == 0)
        return false;
    execW(DBC_MAIN, QStringLiteral("UPDATE RotateImages SET LastUpdateTime=?1 WHERE ID=?2"),
          {g_currentFileTime(), nId});
    return true;
}

void COvideraDB::removeRotateImage(quint64 nId)
{
    // One statement: a wait for another program's lock lets the connection go meanwhile.
    execW(DBC_MAIN, QStringLiteral("DELETE FROM RotateImages WHERE ID=?1"), {nId});
}

// ---- Folder-scan worker ----

void COvideraDB::startScanWorker()
{
    startWorker(m_oWorkersLock, m_oScanThread, m_bScanStop, platform::EThreadPriority::BelowNormal,
                [this] { scanWorker(); });
}

void COvideraDB::stopScanWorker()
{
    stopWorker(m_oWorkersLock, m_oScanThread, m_bScanStop);
}

void COvideraDB::setScanStep(FScanStep fnStep)
{
    CCriticalSectionLocker locker(&m_oScanLock);
    m_fnScanStep = std::move(fnStep);
}

void COvideraDB::scanWorker()
{
    while (!m_bScanStop)
    {
        std::vector<quint64> vecSnapshot;
        FScanStep fnStep;
        {
            CCriticalSectionLocker locker(&m_oScanLock);
            vecSnapshot.assign(m_setScanPending.begin(), m_setScanPending.end());
            fnStep = m_fnScanStep;
        }
        // The highest id of the snapshot first. The pending-set lock is never held during a pass, so that
        // setScanFolders and isScanPending (asked by the pass itself) never wait for one.
        while (!vecSnapshot.empty())
        {
            const quint64 nFolderId = vecSnapshot.back();
            if (fnStep)
                fnStep(nFolderId);
            else
                scanPendingFolder(nFolderId);
            {
                CCriticalSectionLocker locker(&m_oScanLock);
                m_setScanPending.erase(nFolderId);
            }
            vecSnapshot.pop_back();
        }
        QThread::msleep(g_nScanSleepMs);
    }
}

// The full pass of the folder synchronisation comes here; it returns at once while the worker is stopping
// and ends early when the folder leaves the pending set.
void COvideraDB::scanPendingFolder(quint64 nFolderId)
{
    syncFolder(nFolderId, 1, nullptr);
}

void COvideraDB::setScanFolders(const std::set<quint64>& setFolders)
{
    std::vector<quint64> vecPending;
    {
        CCriticalSectionLocker locker(&m_oScanLock);
        vecPending.assign(m_setScanPending.begin(), m_setScanPending.end());
    }
    for (const quint64 nFolderId : vecPending)
    {
        if (setFolders.count(nFolderId) == 0)
        {
            CCriticalSectionLocker locker(&m_oScanLock);
            m_setScanPending.erase(nFolderId);
        }
    }
    for (const quint64 nFolderId : setFolders)
    {
        CCriticalSectionLocker locker(&m_oScanLock);
        m_setScanPending.insert(nFolderId);
    }
}

bool COvideraDB::isScanPending(quint64 nFolderId)
{
    CCriticalSectionLocker locker(&m_oScanLock);
    return m_setScanPending.count(nFolderId) != 0;
}

// ---- Per-picture locks ----

CCriticalSection* COvideraDB::imageLock(quint64 nId)
{
    std::lock_guard<std::mutex> locker(m_oImageLocksLock);
    std::unique_ptr<CCriticalSection>& pLock = m_mapImageLocks[nId];
    if (!pLock)
        pLock = std::make_unique<CCriticalSection>();
    return pLock.get();
}

// ---- Closing and reopening ----

void COvideraDB::closeConnections()
{
    // What the open transaction holds would be rolled back by closing: it is committed first. Closed, the
    // connections hold no lock of any kind on the files, so the main program never waits for this one.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    commitOpenTransactions();
    closeConnection(DBC_MAIN);
    closeConnection(DBC_THUMBS);
    closeConnection(DBC_STORAGE);
}

void COvideraDB::reopenConnections()
{
    // openConnection registers the collation and ovsearch on main: without them every collated insert and
    // every search of the reopened catalogue would fail.
    for (const DB_CONNECTION eConnection : {DBC_MAIN, DBC_THUMBS, DBC_STORAGE})
        VERIFY(openConnection(eConnection) == SQLITE_OK);
}
