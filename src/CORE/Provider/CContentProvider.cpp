#include "Provider/CContentProvider.h"

#include <QMutexLocker>

#include "Cache/CacheHooks.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CProviderCatalog.h"
#include "tools/CLogger.h"

CContentProvider::CContentProvider() : m_pCatalog(std::make_unique<CProviderCatalog>())
{
    m_oFolderCache.setMaxCost(c_nCacheSize);
    m_oImageCache.setMaxCost(c_nCacheSize);
    qRegisterMetaType<ImageItemContainer>("ImageItemContainer");
    qRegisterMetaType<FolderItemContainer>("FolderItemContainer");
    // A picture whose decoded bitmap left CCache makes its views ask again; an uncached item has no view.
    g_setImageChangedHook(
        [this](quint64 nImageId)
        {
            const ImageItemContainer item = _cachedImage(nImageId);
            if (!item.isEmpty())
                item.getIface()->emitUpdated();
        });
    // The catalogue exists from here on, and tells the provider what it changes.
    TWindowsSingleton<COvideraDB>::getInstance().setNotifier(this);
}

CContentProvider::~CContentProvider()
{
    stopImportUpdater();
    g_setImageChangedHook({});
    TWindowsSingleton<COvideraDB>::getInstance().setNotifier(nullptr);
}

void CContentProvider::setCatalog(std::unique_ptr<IProviderCatalog> pCatalog)
{
    ASSERT(pCatalog);
    if (pCatalog)
        m_pCatalog = std::move(pCatalog);
}

void CContentProvider::destroy()
{
    // The updater works on the provider's caches and the catalogue, which shutdown takes down next.
    stopImportUpdater();
    // The user's changes that wait for another program's lock are made first: they tell the views and
    // may give the keyword writer files to write.
    if (m_pCatalog)
        m_pCatalog->finishChanges();
    // The files still waiting for their tags are written now: the end of the program loses no tag.
    TIfaceContainer<CKeywordWriter> writer;
    {
        QMutexLocker locker(&m_oWriterMutex);
        writer = m_pKeywordWriter;
        m_pKeywordWriter = nullptr;
    }
    if (!writer.isEmpty())
    {
        writer->flush();
        if (!writer->waitIdle(60000))
            LOG(1, "the keyword writer did not finish");
    }
    m_oFolderCache.clear();
    m_oImageCache.clear();
    m_hashShellIcons.clear();
}

void CContentProvider::clearImageCache()
{
    m_oImageCache.clear();
}

FolderItemContainer CContentProvider::_cachedFolder(const QString& strKey)
{
    return m_oFolderCache.object(strKey);
}

FolderItemContainer CContentProvider::_cacheFolder(const FolderItemContainer& folder)
{
    if (folder.isEmpty())
        return folder;
    return m_oFolderCache.insertIfAbsent(g_folderKeyOfIds(folder.getIface()->id(), folder.getIface()->parentId()),
                                         folder, 1);
}

ImageItemContainer CContentProvider::_cachedImage(quint64 nId)
{
    return m_oImageCache.object(nId);
}

ImageItemContainer CContentProvider::_cacheImage(const ImageItemContainer& item)
{
    if (item.isEmpty())
        return item;
    return m_oImageCache.insertIfAbsent(item.getIface()->id(), item, 1);
}

FolderItemContainer CContentProvider::makeFolderItem(quint64 nId, int nType, const FolderItemContainer& parent)
{
    // The new item carries its creator's reference: the handle adopts it instead of adding one.
    const FolderItemContainer created(new CFolderItem(nId, nType, parent.getIface()), false);
    return _cacheFolder(created);
}

ImageItemContainer CContentProvider::imageItem(quint64 nId)
{
    const ImageItemContainer cached = _cachedImage(nId);
    if (!cached.isEmpty())
        return cached;
    const ImageItemContainer created(new CImageItem(nId), false);
    return _cacheImage(created);
}

FolderItemContainer CContentProvider::rootFolders(int nType)
{
    const FolderItemContainer cached = _cachedFolder(g_folderKeyOfIds(quint64(nType), 0));
    if (!cached.isEmpty())
        return cached;
    if (nType < COvideraDB::FT_DESKTOP || nType > COvideraDB::FT_PELTO_FILES)
    {
        ASSERT(nType >= COvideraDB::FT_DESKTOP && nType <= COvideraDB::FT_PELTO_FILES);
        return FolderItemContainer();
    }
    return makeFolderItem(quint64(nType), nType, FolderItemContainer());
}

QList<FolderItemContainer> CContentProvider::folders(FolderItemContainer parent, bool bSynchronise, int nSortType,
                                                     const QString& /*strUnused1*/, const QString& /*strUnused2*/)
{
    if (parent.isEmpty())
    {
        ASSERT(!parent.isEmpty());
        return {};
    }
    CFolderItem* pParent = parent.getIface();
    const quint64 nParentId = pParent->id();
    if (nParentId == COvideraDB::FT_FAVORITES)
        return {};
    const int nType = pParent->type();

    if (bSynchronise && nType == COvideraDB::FT_DESKTOP)
    {
        m_pCatalog->syncFolder(nParentId);
        const QString strPath = m_pCatalog->fullPath(nParentId, COvideraDB::DBI_FOLDER);
        // The watcher does not follow network folders: their change reports are unreliable and slow.
        if (!strPath.isEmpty() && !m_pCatalog->isNetworkPath(strPath))
            TWindowsSingleton<CMonitoring>::getInstance().addWatch(nParentId, strPath);
    }

    const QString strFilter = pParent->filter();
    const bool bFiltered =
        (nType == COvideraDB::FT_KEYWORDS || nType == COvideraDB::FT_PELTO_FILES) && !strFilter.isEmpty();

    int nSort = nSortType;
    if (nType == COvideraDB::FT_EVENTS)
        nSort = m_nAlbumSortType;
    else if (nType == COvideraDB::FT_KEYWORDS)
        nSort = m_nTagSortType;

    std::stack<quint64> stackIds;
    m_pCatalog->childFolders(nParentId, nType, stackIds, nSort, bFiltered ? &strFilter : nullptr);
    // Favourites is pushed last so that it is popped, and listed, first.
    if (nParentId == COvideraDB::FT_KEYWORDS && !bFiltered)
        stackIds.push(COvideraDB::FT_FAVORITES);
    const QList<FolderItemContainer> lstItems = _folderItems(parent, nType, stackIds);
    // A disk folder's row shows its name and picture count at once: read for the whole level in one go
    // rather than row by row as the tree measures and paints it.
    if (nType == COvideraDB::FT_DESKTOP && !lstItems.isEmpty())
    {
        const QHash<quint64, COvideraDB::SChildFolderRow> hashRows = m_pCatalog->childFolderRows(nParentId);
        for (const FolderItemContainer& item : lstItems)
        {
            CFolderItem* pItem = item.getIface();
            const auto it = hashRows.constFind(pItem->id());
            if (it == hashRows.constEnd())
                continue;
            pItem->seedCachedTexts(it->strName, it->strFullPath);
            pItem->seedImagesCount(it->nImages);
        }
    }
    return lstItems;
}

QList<FolderItemContainer> CContentProvider::_folderItems(const FolderItemContainer& parent, int nType,
                                                          std::stack<quint64>& stackIds)
{
    QList<FolderItemContainer> lstItems;
    lstItems.reserve(int(stackIds.size()));
    while (!stackIds.empty())
    {
        const quint64 nId = stackIds.top();
        stackIds.pop();
        FolderItemContainer item = _cachedFolder(g_folderKey(nId, parent));
        if (item.isEmpty())
            item = makeFolderItem(nId, nType, parent);
        lstItems << item;
    }
    return lstItems;
}

FolderItemContainer CContentProvider::folderItem(quint64 nId, FolderItemContainer parent)
{
    const FolderItemContainer cached = _cachedFolder(g_folderKey(nId, parent));
    if (!cached.isEmpty())
        return cached;
    // A folder item takes its type from the parent it is listed under, never from the catalogue.
    const int nType = parent.isEmpty() ? int(nId) : parent.getIface()->type();
    return makeFolderItem(nId, nType, parent);
}

void CContentProvider::setRootSelection(int nSortType, int nTreeType)
{
    if (nTreeType == COvideraDB::FT_EVENTS)
        m_nAlbumSortType = nSortType;
    else if (nTreeType == COvideraDB::FT_KEYWORDS)
        m_nTagSortType = nSortType;
    else
        return;
    notifyFolder(quint64(nTreeType));
}
