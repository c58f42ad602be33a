#include "Provider/CContentExtractor.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>

#include "Cache/CacheHooks.h"
#include "QLM.h"
#include "Tasks/CActionProcessor.h"

// A further lane: a task of the extractor's priority whose steps are the extractor's own. Queued entries
// can outlive the extractor in a runner that stops later; they then find no owner and do nothing.
class CContentExtractor::CLane : public CAbstractTask
{
public:
    explicit CLane(CContentExtractor* pOwner) : m_pOwner(pOwner) { setPriority(c_nTaskPriority); }
    void detach() { m_pOwner.store(nullptr); }

    bool onStart(void* /*pContext*/) override
    {
        CContentExtractor* pOwner = m_pOwner.load();
        return pOwner && pOwner->laneStart();
    }
    int onTick(void* /*pContext*/) override
    {
        CContentExtractor* pOwner = m_pOwner.load();
        return pOwner ? pOwner->laneTick() : 0;
    }
    void onEnd(void* /*pContext*/) override
    {
        if (CContentExtractor* pOwner = m_pOwner.load())
            pOwner->laneEnd();
    }

private:
    std::atomic<CContentExtractor*> m_pOwner;
};

CContentExtractor::CContentExtractor() : m_bHookOwner(true)
{
    setPriority(c_nTaskPriority);
    // A picture too large for the cache would push out what is being extracted: drop it all.
    g_setExtractionRequestHook([](const QSize& size) { CContentExtractor::getInstance().request({}, size); });
}

CContentExtractor::CContentExtractor(CActionProcessor* pProcessor) : m_pProcessor(pProcessor)
{
    setPriority(c_nTaskPriority);
}

CContentExtractor::~CContentExtractor()
{
    if (m_bHookOwner)
        g_setExtractionRequestHook({});
    for (CLane* pLane : m_vecLanes)
    {
        pLane->detach();
        pLane->release();
    }
}

CActionProcessor& CContentExtractor::processor()
{
    return m_pProcessor ? *m_pProcessor : CActionProcessor::getInstance();
}

void CContentExtractor::makeLanesLocked()
{
    if (m_bLanesMade)
        return;
    m_bLanesMade = true;
    for (int i = 1; i < processor().workerCount(); ++i)
        m_vecLanes.push_back(new CLane(this));
}

CAbstractTask* CContentExtractor::lane(int nIndex)
{
    return nIndex == 0 ? static_cast<CAbstractTask*>(this) : m_vecLanes[size_t(nIndex - 1)];
}

void CContentExtractor::scheduleLocked()
{
    makeLanesLocked();
    // One lane per waiting picture at most: a lane with nothing to load would only be refused its start.
    const int nLanes = int(m_vecLanes.size()) + 1;
    int nScheduled = 0;
    for (int i = 0; i < nLanes; ++i)
        nScheduled += lane(i)->conveyorIndex() >= 0 ? 1 : 0;
    const int nWanted = std::min<int>(nLanes, int(m_lstUrgent.size() + m_lstNormal.size()));
    for (int i = 0; i < nLanes && nScheduled < nWanted; ++i)
    {
        CAbstractTask* pLane = lane(i);
        if (pLane->conveyorIndex() >= 0)
            continue;
        processor().addTaskTo(pLane, nullptr, i);
        ++nScheduled;
    }
}

void CContentExtractor::request(const QList<ImageItemContainer>& lstItems, const QSize& size)
{
    QMutexLocker locker(&m_oMutex);
    m_oSize = size;
    m_lstUrgent = lstItems;
    m_lstNormal.clear();
    if (!m_lstUrgent.isEmpty())
        scheduleLocked();
}

bool CContentExtractor::laneStart()
{
    QMutexLocker locker(&m_oMutex);
    return !m_lstUrgent.isEmpty() || !m_lstNormal.isEmpty();
}

int CContentExtractor::laneTick()
{
    QMutexLocker locker(&m_oMutex);
    ImageItemContainer item;
    bool bQuick = false;
    if (!m_lstUrgent.isEmpty())
    {
        item = m_lstUrgent.takeFirst();
        m_lstNormal.append(item);
        bQuick = true;
    }
    else if (!m_lstNormal.isEmpty())
        item = m_lstNormal.takeFirst();
    // The size of this moment: a view that changed its thumbnail size wants the new one.
    const QSize size = m_oSize;
    locker.unlock();

    if (!item.isEmpty())
    {
        item->image(size, false, bQuick);
        // Read here so that the view does not read the file's metadata on the GUI thread later.
        item->metadata(QLM::MF_DATE_TAKEN);
        item = ImageItemContainer();
    }

    locker.relock();
    return (!m_lstUrgent.isEmpty() || !m_lstNormal.isEmpty()) ? 1 : 0;
}

void CContentExtractor::laneEnd()
{
    // A request that came after this lane's last tick looked, while the lane still counted as scheduled.
    QMutexLocker locker(&m_oMutex);
    if (!m_lstUrgent.isEmpty())
        scheduleLocked();
}

bool CContentExtractor::onStart(void* /*pContext*/)
{
    return laneStart();
}

int CContentExtractor::onTick(void* /*pContext*/)
{
    return laneTick();
}

void CContentExtractor::onEnd(void* /*pContext*/)
{
    laneEnd();
}

void CContentExtractor::destroy()
{
    QMutexLocker locker(&m_oMutex);
    m_lstUrgent.clear();
}

int CContentExtractor::pendingCount()
{
    QMutexLocker locker(&m_oMutex);
    return int(m_lstUrgent.size() + m_lstNormal.size());
}

QSize CContentExtractor::requestedSize()
{
    QMutexLocker locker(&m_oMutex);
    return m_oSize;
}

int CContentExtractor::laneCount()
{
    QMutexLocker locker(&m_oMutex);
    makeLanesLocked();
    return int(m_vecLanes.size()) + 1;
}

int CContentExtractor::scheduledLanes()
{
    QMutexLocker locker(&m_oMutex);
    int n = conveyorIndex() >= 0 ? 1 : 0;
    for (CLane* pLane : m_vecLanes)
        n += pLane->conveyorIndex() >= 0 ? 1 : 0;
    return n;
}
