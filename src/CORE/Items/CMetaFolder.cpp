#include "Items/CMetaFolder.h"

#include <QMutexLocker>

#include <map>
#include <stack>

#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

bool SMetaFolderData::isValid() const
{
    const int n = (lstFolders.isEmpty() ? 0 : 1) + (mapSearchData.isEmpty() ? 0 : 1);
    ASSERT(n == 1 || n == 0);
    return n != 0;
}

bool SMetaFolderData::operator==(const SMetaFolderData& other) const
{
    return eSortType == other.eSortType && bAscending == other.bAscending && lstFolders == other.lstFolders &&
           mapSearchData == other.mapSearchData && mapFilterData == other.mapFilterData && bFlag == other.bFlag;
}

CMetaFolder::CMetaFolder(const SMetaFolderData& data)
{
    ASSERT(data.isValid());
    m_oData = data;
    setPriority(c_nTaskPriority);
    // An explicit list is the answer as given: nothing to query, loaded from the start.
    if (!m_oData.lstImages.isEmpty())
        m_bLoaded = true;
    for (const FolderItemContainer& folder : m_oData.lstFolders)
    {
        if (!folder.isEmpty())
            VERIFY(g_connect(folder.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(slot_ItemUpdated())));
    }
}

CMetaFolder::~CMetaFolder()
{
    CContentProvider::getInstance().unwatchEmptyFolders(m_oData.lstFolders);
    QMutexLocker locker(&m_oLock);
    m_lstCache.clear();
}

bool CMetaFolder::isImportRootAlone() const
{
    return m_oData.lstFolders.size() == 1 && !m_oData.lstFolders.first().isEmpty() &&
           m_oData.lstFolders.first()->type() == COvideraDB::FT_IMPORT;
}

QList<TIfaceContainer<CImageItem>> CMetaFolder::images(bool bAsync, bool* pbPending, quint64* pnAnswer)
{
    if (pnAnswer)
        *pnAnswer = 0;
    if (!m_oData.lstImages.isEmpty())
    {
        if (pbPending)
            *pbPending = false;
        return m_oData.lstImages;
    }

    CContentProvider& provider = CContentProvider::getInstance();
    // The import list changes under the import window without any folder signal: always asked afresh.
    if (!isImportRootAlone())
    {
        QMutexLocker locker(&m_oLock);
        // An asynchronous caller takes the answer of the last query as it stands until a folder changes:
        // a folder still waiting for its scan announces the scan's changes itself, and asking again here
        // would only queue the same query over and over.
        if (pnAnswer)
            *pnAnswer = m_nAnswer;
        if (bAsync && m_bFresh && !m_lstCache.isEmpty())
            return m_lstCache;
        if (!m_lstCache.isEmpty())
        {
            // The folders are stat'ed with the lock released, and the copy is taken again under it.
            const QList<TIfaceContainer<CFolderItem>> lstFolders = m_oData.lstFolders;
            locker.unlock();
            const bool bCurrent = provider.allFileFoldersPresent(lstFolders);
            locker.relock();
            if (pnAnswer)
                *pnAnswer = m_nAnswer;
            if (bCurrent && !m_lstCache.isEmpty())
                return m_lstCache;
        }
        else if (m_bEmptyResult)
            return m_lstCache;
        if (pnAnswer)
            *pnAnswer = 0;
    }

    m_bLoaded = false;

    if (bAsync)
    {
        QMutexLocker locker(&m_oLock);
        if (m_bQueued)
        {
            if (pbPending)
                *pbPending = true;
            return {};
        }
        m_bQueued = true;
        CActionProcessor::getInstance().addDedicatedTask(this, nullptr);
        return {};
    }

    // No lock while the catalogue is asked: a request meanwhile queues or runs a query of its own.
    const quint64 nChanges = m_nChanges;
    const QList<TIfaceContainer<CImageItem>> lstImages = provider.metaFolderImages(
        m_oData.lstFolders, m_oData.eSortType, &m_oData.mapFilterData, &m_oData.mapSearchData, m_oData.bAscending);
    const bool bBusy = lstImages.isEmpty() && provider.catalog().lastQueryBusy();
    // The count the filters hide comes with the list, before the list is published.
    const int nCount = isSearch() || isFiltered() ? countWithoutFilter() : -1;
    {
        QMutexLocker locker(&m_oLock);
        // A folder changed while the query ran: its answer may miss the change, so it is handed to this
        // caller only; the change's own signal brings the query that counts.
        if (nChanges == m_nChanges)
        {
            if (nCount >= 0)
                m_nCount = nCount;
            m_lstCache = lstImages;
            m_bEmptyResult = lstImages.isEmpty();
            m_bBusyAnswer = bBusy;
            m_bLoaded = true;
            m_bFresh = true;
            ++m_nAnswer;
            if (pnAnswer)
                *pnAnswer = m_nAnswer;
        }
    }
    if (pbPending)
        *pbPending = false;
    return lstImages;
}

int CMetaFolder::numberOfImagesWithoutFilter()
{
    const int nCached = m_nCount;
    if (nCached >= 0)
        return nCached;
    const quint64 nChanges = m_nChanges;
    const int nCount = countWithoutFilter();
    QMutexLocker locker(&m_oLock);
    if (nChanges == m_nChanges)
        m_nCount = nCount;
    return nCount;
}

int CMetaFolder::countWithoutFilter()
{
    int nCount = 0;
    if (!m_oData.lstImages.isEmpty())
        nCount = int(m_oData.lstImages.size());
    else if (!m_oData.lstFolders.isEmpty())
    {
        for (const FolderItemContainer& folder : m_oData.lstFolders)
        {
            if (!folder.isEmpty())
                nCount += folder.getIface()->imagesCount();
        }
    }
    else if (!m_oData.mapSearchData.isEmpty())
    {
        std::map<int, QString> mapSearch;
        for (auto it = m_oData.mapSearchData.cbegin(); it != m_oData.mapSearchData.cend(); ++it)
            mapSearch.emplace(it.key(), it.value());
        std::stack<quint64> stackFolders;
        std::stack<quint64> stackOut;
        CContentProvider::getInstance().catalog().images(stackFolders, stackOut, QLM::SORT_BY_NAME, &mapSearch, nullptr,
                                                         true);
        nCount = int(stackOut.size());
    }
    else
    {
        ASSERT(0);
        return 0;
    }
    return nCount;
}

bool CMetaFolder::isComplete()
{
    if (!m_bLoaded)
        return false;
    if (m_oData.lstFolders.isEmpty() || m_oData.lstFolders.first().isEmpty() ||
        m_oData.lstFolders.first()->type() != COvideraDB::FT_DESKTOP)
        return true;
    IProviderCatalog& catalog = CContentProvider::getInstance().catalog();
    for (const FolderItemContainer& folder : m_oData.lstFolders)
    {
        if (!folder.isEmpty() && catalog.isScanPending(folder->id()))
            return false;
    }
    return true;
}

bool CMetaFolder::onStart(void* /*pContext*/)
{
    return true;
}

int CMetaFolder::onTick(void* /*pContext*/)
{
    {
        QMutexLocker locker(&m_oLock);
        m_bQueued = false;
    }
    images(false, nullptr);
    emit signal_ItemUpdated();
    return 0;
}

void CMetaFolder::onEnd(void* /*pContext*/) {}

void CMetaFolder::slot_ItemUpdated()
{
    {
        QMutexLocker locker(&m_oLock);
        ++m_nChanges;
        m_bFresh = false;
        m_bEmptyResult = false;
        m_bBusyAnswer = false;
        m_lstCache.clear();
        m_nCount = -1;
    }
    emit signal_ItemUpdated();
}
