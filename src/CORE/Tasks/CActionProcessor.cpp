#include "Tasks/CActionProcessor.h"

#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ThreadPriority.h"

namespace
{
// An idle worker looks at its queue again after this long even when nothing woke it.
constexpr unsigned long s_nIdleWaitMs = 100;

platform::EThreadPriority platformPriority(QThread::Priority ePriority)
{
    switch (ePriority)
    {
    case QThread::IdlePriority:
        return platform::EThreadPriority::Idle;
    case QThread::LowestPriority:
        return platform::EThreadPriority::Lowest;
    case QThread::LowPriority:
        return platform::EThreadPriority::BelowNormal;
    default:
        return platform::EThreadPriority::Normal;
    }
}

void dropEntries(const QList<CActionProcessor::STaskEntry>& lstEntries)
{
    for (const CActionProcessor::STaskEntry& entry : lstEntries)
    {
        entry.pTask->releaseConveyor();
        entry.pTask->onDrop(entry.pContext);
        entry.pTask->release();
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// CActionConveyor

CActionProcessor::CActionConveyor::~CActionConveyor()
{
    stop();
}

void CActionProcessor::CActionConveyor::startConveyor(QThread::Priority ePriority)
{
    m_ePriority = ePriority;
    m_bStop.store(false);
    setObjectName(QStringLiteral("CActionConveyor %1").arg(m_nIndex));
    start();
}

void CActionProcessor::CActionConveyor::stop()
{
    {
        // Set under the queue lock: an addTask either queues before the final drain or sees the flag.
        QMutexLocker locker(&m_oMutex);
        m_bStop.store(true);
        m_oWake.wakeAll();
    }
    wait();
    // The thread drains on its way out; this catches a conveyor that never ran.
    drain();
}

int CActionProcessor::CActionConveyor::queueSize()
{
    QMutexLocker locker(&m_oMutex);
    return int(m_mapQueue.size());
}

QList<CActionProcessor::STaskEntry> CActionProcessor::CActionConveyor::waitingEntries()
{
    QMutexLocker locker(&m_oMutex);
    QList<STaskEntry> lstEntries;
    lstEntries.reserve(qsizetype(m_mapQueue.size()));
    for (const auto& [key, slot] : m_mapQueue)
        lstEntries << slot.entry;
    return lstEntries;
}

void CActionProcessor::CActionConveyor::insertLocked(const STaskEntry& entry, quint64 nSeq)
{
    const int nPriority = entry.pTask->priority(entry.pContext);
    const int nKind = entry.pTask->taskKind();
    m_mapQueue.emplace(SOrder{nPriority, entry.nArrival, nSeq}, SSlot{entry, nKind});
    if (!entry.bStarted && nKind != 1)
        m_setFresh.insert(SFresh{nPriority, nKind, entry.nArrival, nSeq});
}

CActionProcessor::CActionConveyor::QUEUE::iterator CActionProcessor::CActionConveyor::eraseLocked(QUEUE::iterator it)
{
    const SSlot& slot = it->second;
    if (!slot.entry.bStarted && slot.nKind != 1)
        m_setFresh.erase(SFresh{it->first.nPriority, slot.nKind, it->first.nArrival, it->first.nSeq});
    return m_mapQueue.erase(it);
}

void CActionProcessor::CActionConveyor::addTask(CAbstractTask* pTask, void* pContext, bool bReplace)
{
    const int nIndex = m_nIndex;
    pTask->claimConveyor([nIndex](int) { return nIndex; });
    addClaimed(pTask, pContext, bReplace);
}

void CActionProcessor::CActionConveyor::addClaimed(CAbstractTask* pTask, void* pContext, bool bReplace)
{
    pTask->addRef();
    QList<STaskEntry> lstReplaced;
    bool bRefused = false;
    {
        QMutexLocker locker(&m_oMutex);
        if (m_bStop.load())
        {
            bRefused = true;
        }
        else
        {
            if (bReplace)
            {
                for (auto it = m_mapQueue.begin(); it != m_mapQueue.end();)
                {
                    if (it->second.entry.pTask == pTask)
                    {
                        lstReplaced << it->second.entry;
                        it = eraseLocked(it);
                    }
                    else
                        ++it;
                }
                // Every entry counts in m_nArrival until it ends, so this never goes below 0; with nothing
                // arrived in between, the new entry takes the first replaced one's number.
                m_nArrival -= unsigned(lstReplaced.size());
            }
            insertLocked(STaskEntry{pTask, pContext, false, m_nArrival++}, m_nSeq++);
            m_oWake.wakeAll();
        }
    }
    dropEntries(lstReplaced);
    if (bRefused)
        dropEntries({STaskEntry{pTask, pContext, false, 0}});
}

QList<CActionProcessor::STaskEntry>
CActionProcessor::CActionConveyor::takeEntries(const std::function<bool(const CAbstractTask*)>& test)
{
    QList<STaskEntry> lstTaken;
    QMutexLocker locker(&m_oMutex);
    for (auto it = m_mapQueue.begin(); it != m_mapQueue.end();)
    {
        if (test(it->second.entry.pTask))
        {
            lstTaken << it->second.entry;
            it = eraseLocked(it);
        }
        else
            ++it;
    }
    return lstTaken;
}

void CActionProcessor::CActionConveyor::refreshPrioritiesLocked()
{
    // Priorities change rarely (a task's own setPriority); between changes the order kept is the order
    // that asking every entry would give.
    const quint64 nEpoch = CAbstractTask::priorityEpoch();
    if (nEpoch == m_nSeenEpoch)
        return;
    m_nSeenEpoch = nEpoch;
    QUEUE mapOld;
    mapOld.swap(m_mapQueue);
    m_setFresh.clear();
    for (const auto& [key, slot] : mapOld)
        insertLocked(slot.entry, key.nSeq);
}

CActionProcessor::CActionConveyor::QUEUE::iterator CActionProcessor::CActionConveyor::selectNext()
{
    // The order of the queue is: higher priority first; at equal priority the lower arrival number, except
    // that for kinds other than 1 an entry not yet started goes before a started one of the same kind.
    // Where kinds meet, those rules can form a cycle (a started kind-0 entry with arrival 1, a new kind-0
    // with 5, a kind-1 with 3), so rather than sorting by all of them, the entry is chosen: the earliest
    // arrival among the highest priority, replaced by the earliest fresh entry of its kind when it is a
    // started entry of a kind other than 1. Whenever one entry goes before all others, that is the one chosen.
    refreshPrioritiesLocked();
    auto best = m_mapQueue.begin();
    const SSlot& slot = best->second;
    if (slot.entry.bStarted && slot.nKind != 1)
    {
        const int nPriority = best->first.nPriority;
        const auto fresh = m_setFresh.lower_bound(SFresh{nPriority, slot.nKind, 0, 0});
        if (fresh != m_setFresh.end() && fresh->nPriority == nPriority && fresh->nKind == slot.nKind)
            best = m_mapQueue.find(SOrder{fresh->nPriority, fresh->nArrival, fresh->nSeq});
    }
    return best;
}

bool CActionProcessor::CActionConveyor::step()
{
    STaskEntry entry;
    {
        QMutexLocker locker(&m_oMutex);
        if (m_mapQueue.empty())
        {
            m_nArrival = 0;
            return false;
        }
        const auto it = selectNext();
        entry = it->second.entry;
        eraseLocked(it);
    }
    if (!entry.bStarted)
    {
        if (!entry.pTask->onStart(entry.pContext))
        {
            entry.pTask->releaseConveyor();
            entry.pTask->release();
            return true;
        }
        entry.bStarted = true;
    }
    if (entry.pTask->onTick(entry.pContext) != 0)
    {
        QMutexLocker locker(&m_oMutex);
        insertLocked(entry, m_nSeq++);
        return true;
    }
    // Out of the count before onEnd, so that work arriving from here on is queued afresh (an onEnd that
    // looks for late requests queues its task again).
    entry.pTask->releaseConveyor();
    entry.pTask->onEnd(entry.pContext);
    entry.pTask->release();
    return true;
}

void CActionProcessor::CActionConveyor::run()
{
    platform::setCurrentThreadPriority(platformPriority(m_ePriority));
    while (!m_bStop.load())
    {
        if (step())
            continue;
        QMutexLocker locker(&m_oMutex);
        if (!m_bStop.load() && m_mapQueue.empty())
            m_oWake.wait(&m_oMutex, s_nIdleWaitMs);
    }
    drain();
}

void CActionProcessor::CActionConveyor::drain()
{
    QUEUE mapWaiting;
    {
        QMutexLocker locker(&m_oMutex);
        mapWaiting.swap(m_mapQueue);
        m_setFresh.clear();
    }
    // Ended in the order they were queued (an entry that ticked again counts from its last tick).
    std::vector<std::pair<quint64, STaskEntry>> vecWaiting;
    vecWaiting.reserve(mapWaiting.size());
    for (const auto& [key, slot] : mapWaiting)
        vecWaiting.emplace_back(key.nSeq, slot.entry);
    std::sort(vecWaiting.begin(), vecWaiting.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [nSeq, entry] : vecWaiting)
    {
        entry.pTask->releaseConveyor();
        entry.pTask->onEnd(entry.pContext);
        entry.pTask->release();
    }
}

// ---------------------------------------------------------------------------------------------------------
// CActionProcessor

CActionProcessor::CActionProcessor() : CActionProcessor(QThread::idealThreadCount(), true)
{
    // The process-wide runner joins its conveyors at exit before any service they use is destroyed.
    m_bProcessWide = true;
    SINGLETON::setExitHook([] { getInstance().stopAll(); });
}

CActionProcessor::CActionProcessor(int nIdealThreadCount, bool bStartThreads)
    : m_nWorkers(workerCountFor(nIdealThreadCount))
{
    m_vecConveyors.reserve(size_t(m_nWorkers));
    for (int i = 0; i < m_nWorkers; ++i)
    {
        auto* pConveyor = new CActionConveyor;
        pConveyor->setIndex(i);
        m_vecConveyors.push_back(pConveyor);
        if (bStartThreads)
            pConveyor->startConveyor(QThread::LowPriority);
    }
    m_oDedicated.setIndex(m_nWorkers);
    if (bStartThreads)
        m_oDedicated.startConveyor(QThread::LowPriority);
}

CActionProcessor::~CActionProcessor()
{
    stopAll();
    if (m_bProcessWide)
        SINGLETON::setExitHook(nullptr);
}

int CActionProcessor::workerCountFor(int nIdealThreadCount)
{
    const int nWorkers = nIdealThreadCount - 1;
    return nWorkers > 0 ? nWorkers : 1;
}

CActionProcessor::CActionConveyor* CActionProcessor::conveyor(int nIndex)
{
    if (nIndex == m_nWorkers)
        return &m_oDedicated;
    QReadLocker locker(&m_oConveyorsLock);
    if (nIndex < 0 || nIndex >= m_nWorkers)
        return nullptr;
    return m_vecConveyors[size_t(nIndex)];
}

CActionProcessor::CActionConveyor* CActionProcessor::leastLoaded()
{
    CActionConveyor* pBest = nullptr;
    int nBestSize = 0;
    for (CActionConveyor* pConveyor : m_vecConveyors)
    {
        if (!pConveyor)
            continue;
        const int nSize = pConveyor->queueSize();
        if (!pBest || nSize < nBestSize)
        {
            pBest = pConveyor;
            nBestSize = nSize;
        }
    }
    return pBest;
}

CActionProcessor::CActionConveyor* CActionProcessor::liveConveyor(int nIndex)
{
    if (nIndex == m_nWorkers)
        return &m_oDedicated;
    if (nIndex < 0 || nIndex >= m_nWorkers)
        return nullptr;
    return m_vecConveyors[size_t(nIndex)];
}

void CActionProcessor::route(CAbstractTask* pTask, void* pContext, bool bReplace, CActionConveyor* pFallback)
{
    CActionConveyor* pTarget = nullptr;
    pTask->claimConveyor(
        [&](int nHome)
        {
            // A home worker that stopAll took out no longer runs anything: its entries are being ended.
            pTarget = nHome >= 0 ? liveConveyor(nHome) : nullptr;
            if (!pTarget)
                pTarget = pFallback;
            return pTarget ? pTarget->index() : -1;
        });
    if (pTarget)
        pTarget->addClaimed(pTask, pContext, bReplace);
    else
        pTask->onDrop(pContext); // every worker has been stopped
}

void CActionProcessor::addTask(CAbstractTask* pTask, void* pContext, bool bReplace)
{
    if (!VERIFY(pTask))
        return;
    pTask->addRef();
    {
        QReadLocker locker(&m_oConveyorsLock);
        route(pTask, pContext, bReplace, leastLoaded());
    }
    pTask->release();
}

void CActionProcessor::addTaskTo(CAbstractTask* pTask, void* pContext, int nWorker)
{
    if (!VERIFY(pTask))
        return;
    pTask->addRef();
    {
        QReadLocker locker(&m_oConveyorsLock);
        CActionConveyor* pWorker = nWorker >= 0 && nWorker < m_nWorkers ? liveConveyor(nWorker) : nullptr;
        route(pTask, pContext, false, pWorker ? pWorker : leastLoaded());
    }
    pTask->release();
}

void CActionProcessor::addDedicatedTask(CAbstractTask* pTask, void* pContext)
{
    if (!VERIFY(pTask))
        return;
    pTask->addRef();
    {
        QReadLocker locker(&m_oConveyorsLock);
        route(pTask, pContext, false, &m_oDedicated);
    }
    pTask->release();
}

void CActionProcessor::removeImageItemTasks()
{
    QReadLocker locker(&m_oConveyorsLock);
    for (CActionConveyor* pConveyor : m_vecConveyors)
    {
        if (!pConveyor)
            continue;
        dropEntries(pConveyor->takeEntries([](const CAbstractTask* pTask) { return pTask->isImageItemTask(); }));
    }
}

void CActionProcessor::stopAll()
{
    for (int i = 0; i < m_nWorkers; ++i)
    {
        CActionConveyor* pConveyor = nullptr;
        {
            QWriteLocker locker(&m_oConveyorsLock);
            std::swap(pConveyor, m_vecConveyors[size_t(i)]);
        }
        if (!pConveyor)
            continue;
        // Stopped outside the list lock: its onEnd calls may queue their tasks again on the workers left.
        pConveyor->stop();
        delete pConveyor;
    }
    m_oDedicated.stop();
}
