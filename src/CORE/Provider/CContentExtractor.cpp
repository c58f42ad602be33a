#include "Provider/CContentExtractor.h"

#include <QMutexLocker>

#include "Cache/CacheHooks.h"
#include "QLM.h"
#include "Tasks/CActionProcessor.h"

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
}

CActionProcessor& CContentExtractor::processor()
{
    return m_pProcessor ? *m_pProcessor : CActionProcessor::getInstance();
}

void CContentExtractor::scheduleLocked()
{
    if (conveyorIndex() >= 0)
        return;
    if (!m_lstUrgent.isEmpty())
        processor().addTask(this, nullptr, false);
}

void CContentExtractor::request(const QList<ImageItemContainer>& lstItems, const QSize& size)
{
    QMutexLocker locker(&m_oMutex);
    m_oSize = size;
    m_lstUrgent = lstItems;
    m_lstNormal.clear();
    scheduleLocked();
}

bool CContentExtractor::onStart(void* /*pContext*/)
{
    QMutexLocker locker(&m_oMutex);
    return !m_lstUrgent.isEmpty();
}

int CContentExtractor::onTick(void* /*pContext*/)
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

void CContentExtractor::onEnd(void* /*pContext*/)
{
    // A request that came after the last tick looked, while the conveyor index was still set.
    QMutexLocker locker(&m_oMutex);
    if (!m_lstUrgent.isEmpty())
        processor().addTask(this, nullptr, false);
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
