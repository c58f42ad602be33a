#include "Tasks/CActionProcessor.h"

#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>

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
    return int(m_lstQueue.size());
}

QList<CActionProcessor::STaskEntry> CActionProcessor::CActionConveyor::waitingEntries()
{
    QMutexLocker locker(&m_oMutex);
    return m_lstQueue;
}

void CActionProcessor::CActionConveyor::addTask(CAbstractTask* pTask, void* pContext, bool bReplace)
{
    pTask->addRef();
    pTask->setConveyorIndex(m_nIndex);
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
                for (qsizetype i = 0; i < m_lstQueue.size();)
                {
                    if (m_lstQueue.at(i).pTask == pTask)
                        lstReplaced << m_lstQueue.takeAt(i);
                    else
                        ++i;
                }
                // Every entry counts in m_nArrival until it ends, so this never goes below 0; with nothing
                // arrived in between, the new entry takes the first replaced one's number.
                m_nArrival -= unsigned(lstReplaced.size());
            }
            m_lstQueue.append(STaskEntry{pTask, pContext, false, m_nArrival++});
            m_oWake.wakeAll();
        }
    }
    dropEntries(lstReplaced);
    if (bRefused)
    {
        pTask->setConveyorIndex(-1);
        pTask->onDrop(pContext);
        pTask->release();
    }
}

QList<CActionProcessor::STaskEntry>
CActionProcessor::CActionConveyor::takeEntries(const std::function<bool(const CAbstractTask*)>& test)
{
    QList<STaskEntry> lstTaken;
    QMutexLocker locker(&m_oMutex);
    for (qsizetype i = 0; i < m_lstQueue.size();)
    {
        if (test(m_lstQueue.at(i).pTask))
            lstTaken << m_lstQueue.takeAt(i);
        else
            ++i;
    }
    return lstTaken;
}

int CActionProcessor::CActionConveyor::selectNext()
{
    // The order of the queue is: higher priority first; at equal priority the lower arrival number, except
    // that for kinds other than 1 an entry not yet started goes before a started one of the same kind.
    // Where kinds meet, those rules can form a cycle (a started kind-0 entry with arrival 1, a new kind-0
    // with 5, a kind-1 with 3), so rather than sorting, the entry is chosen: the earliest arrival among the
    // highest priority, replaced by the earliest fresh entry of its kind when it is a started entry of a
    // kind other than 1. Whenever one entry goes before all others, that is the one chosen.
    const qsizetype nCount = m_lstQueue.size();
    m_vecPriorities.resize(size_t(nCount));
    qsizetype nBest = 0;
    for (qsizetype i = 0; i < nCount; ++i)
    {
        const STaskEntry& entry = m_lstQueue.at(i);
        const int nPriority = entry.pTask->priority(entry.pContext);
        m_vecPriorities[size_t(i)] = nPriority;
        if (i == 0)
            continue;
        const int nBestPriority = m_vecPriorities[size_t(nBest)];
        if (nPriority > nBestPriority || (nPriority == nBestPriority && entry.nArrival < m_lstQueue.at(nBest).nArrival))
            nBest = i;
    }
    const STaskEntry& best = m_lstQueue.at(nBest);
    if (best.bStarted)
    {
        const int nKind = best.pTask->taskKind();
        if (nKind != 1)
        {
            const int nTop = m_vecPriorities[size_t(nBest)];
            qsizetype nFresh = -1;
            for (qsizetype i = 0; i < nCount; ++i)
            {
                const STaskEntry& entry = m_lstQueue.at(i);
                if (entry.bStarted || m_vecPriorities[size_t(i)] != nTop || entry.pTask->taskKind() != nKind)
                    continue;
                if (nFresh < 0 || entry.nArrival < m_lstQueue.at(nFresh).nArrival)
                    nFresh = i;
            }
            if (nFresh >= 0)
                nBest = nFresh;
        }
    }
    return int(nBest);
}

bool CActionProcessor::CActionConveyor::step()
{
    STaskEntry entry;
    {
        QMutexLocker locker(&m_oMutex);
        if (m_lstQueue.isEmpty())
        {
            m_nArrival = 0;
            return false;
        }
        entry = m_lstQueue.takeAt(selectNext());
    }
    if (!entry.bStarted)
    {
        if (!entry.pTask->onStart(entry.pContext))
        {
            entry.pTask->setConveyorIndex(-1);
            entry.pTask->release();
            return true;
        }
        entry.bStarted = true;
    }
    if (entry.pTask->onTick(entry.pContext) != 0)
    {
        QMutexLocker locker(&m_oMutex);
        m_lstQueue.append(entry);
        return true;
    }
    entry.pTask->setConveyorIndex(-1);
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
        if (!m_bStop.load() && m_lstQueue.isEmpty())
            m_oWake.wait(&m_oMutex, s_nIdleWaitMs);
    }
    drain();
}

void CActionProcessor::CActionConveyor::drain()
{
    QList<STaskEntry> lstWaiting;
    {
        QMutexLocker locker(&m_oMutex);
        lstWaiting.swap(m_lstQueue);
    }
    for (const STaskEntry& entry : lstWaiting)
    {
        entry.pTask->onEnd(entry.pContext);
        entry.pTask->release();
    }
}

// ---------------------------------------------------------------------------------------------------------
// CActionProcessor

CActionProcessor::CActionProcessor() : CActionProcessor(QThread::idealThreadCount(), true) {}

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

void CActionProcessor::addTask(CAbstractTask* pTask, void* pContext, bool bReplace)
{
    if (!VERIFY(pTask))
        return;
    pTask->addRef();
    {
        QReadLocker locker(&m_oConveyorsLock);
        const int nIndex = pTask->conveyorIndex();
        CActionConveyor* pTarget = nullptr;
        if (nIndex >= 0 && nIndex < m_nWorkers)
            pTarget = m_vecConveyors[size_t(nIndex)];
        if (!pTarget)
            pTarget = leastLoaded();
        if (pTarget)
            pTarget->addTask(pTask, pContext, bReplace);
        else
            pTask->onDrop(pContext); // every worker has been stopped
    }
    pTask->release();
}

void CActionProcessor::addDedicatedTask(CAbstractTask* pTask, void* pContext)
{
    if (!VERIFY(pTask))
        return;
    m_oDedicated.addTask(pTask, pContext, false);
}

void CActionProcessor::removeImageItemTasks()
{
    QReadLocker locker(&m_oConveyorsLock);
    for (CActionConveyor* pConveyor : m_vecConveyors)
    {
        if (!pConveyor)
            continue;
        const QList<STaskEntry> lstTaken =
            pConveyor->takeEntries([](const CAbstractTask* pTask) { return pTask->isImageItemTask(); });
        for (const STaskEntry& entry : lstTaken)
            entry.pTask->setConveyorIndex(-1);
        dropEntries(lstTaken);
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
