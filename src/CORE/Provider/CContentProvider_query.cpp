/*
 * Turns a choice of folders, filter and search texts into a list of picture items. Folder ids go
 * to the catalogue on a stack, picture ids come back on another, and each id becomes an item whose
 * list values are then filled in bulk. The import root chosen alone bypasses the catalogue and is
 * served from the import list. Lookup by file path and two checks on folder lists complete it.
 */
#include "Provider/CContentProvider.h"

#include <QDir>
#include <QMutexLocker>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "Monitoring/CMonitoring.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace
{
// The catalogue takes no map for "no criteria": an empty hash must not become an empty map.
std::optional<std::map<int, QString>> mapOf(const QHash<int, QString>* pHash)
{
    if (!pHash || pHash->isEmpty())
        return std::nullopt;
    std::map<int, QString> map;
    for (auto it = pHash->cbegin(); it != pHash->cend(); ++it)
        map.emplace(it.key(), it.value());
    return map;
}

// The import folder picked together with others does not count: that selection goes through the
// catalogue query.
bool isImportRootAlone(const QList<FolderItemContainer>& lstFolders)
{
    return lstFolders.size() == 1 && !lstFolders.first().isEmpty() &&
           lstFolders.first()->type() == COvideraDB::FT_IMPORT;
}
} // namespace

// Empties the caller's stack. The id pushed last comes first in the list: pushed 3, 2, 1 gives
// items 1, 2, 3.
QList<ImageItemContainer> CContentProvider::_imageItems(std::stack<quint64>& stackIds)
{
    QList<ImageItemContainer> lstItems;
    lstItems.reserve(int(stackIds.size()));
    while (!stackIds.empty())
    {
        lstItems << imageItem(stackIds.top());
        stackIds.pop();
    }
    return lstItems;
}

QList<ImageItemContainer> CContentProvider::metaFolderImages(const QList<FolderItemContainer>& lstFolders,
                                                             int nSortType, const QHash<int, QString>* pFilter,
                                                             const QHash<int, QString>* pSearch, bool bAscending)
{
    if (isImportRootAlone(lstFolders))
        return importListImages(nSortType, bAscending);

    std::stack<quint64> stackFolders;
    std::set<quint64> setFileFolders;
    bool bFileFolderGiven = false;
    for (const FolderItemContainer& folder : lstFolders)
    {
        if (folder.isEmpty())
            continue;
        // Read for every folder: the setting may change while a long list is walked, and the query must
        // match what the tree showed when each folder was picked.
        if (CSettings::getInstance().value(CSettings::SETTING_QUERY_FLAG_66, QString()).toBool())
            m_pCatalog->folderSubtree(folder->id(), stackFolders);
        else
            stackFolders.push(folder->id());
        // Only the picked file-system folders are collected here, not the subfolders that
        // folderSubtree may have added to the stack.
        if (folder->type() == COvideraDB::FT_DESKTOP)
        {
            bFileFolderGiven = true;
            setFileFolders.insert(folder->id());
        }
    }

    // A search may run without any folder, over an empty folder stack. A filter alone may not: it
    // gives an empty list.
    if (stackFolders.empty() && (!pSearch || pSearch->isEmpty()))
        return {};

    // With no file-system folder in the selection, the scan folders set earlier stay as they are.
    if (bFileFolderGiven && !setFileFolders.empty())
        m_pCatalog->setScanFolders(setFileFolders);

    // These must live until images() returns, since it gets plain pointers into them; a null
    // pointer stands for no criteria.
    std::optional<std::map<int, QString>> optSearch = mapOf(pSearch);
    std::optional<std::map<int, QString>> optFilter = mapOf(pFilter);
    std::stack<quint64> stackOut;
    m_pCatalog->images(stackFolders, stackOut, QLM::SORTING_TYPE(nSortType), optSearch ? &*optSearch : nullptr,
                       optFilter ? &*optFilter : nullptr, bAscending);
    const QList<ImageItemContainer> lstItems = _imageItems(stackOut);
    seedListRows(lstItems);
    return lstItems;
}

void CContentProvider::seedListRows(const QList<ImageItemContainer>& lstImages)
{
    // Read here, on the query's thread, in one statement: a list grouping by name, size or date and
    // painting its first screen asks the items, and each would otherwise ask the catalogue on the GUI
    // thread one picture at a time.
    QList<quint64> lstIds;
    lstIds.reserve(lstImages.size());
    // Temporary ids, such as those of the import list, are left out of the catalogue query.
    for (const ImageItemContainer& item : lstImages)
        if (!item.isEmpty() && !isTemporaryId(item->id()))
            lstIds << item->id();
    if (lstIds.isEmpty())
        return;
    const QHash<quint64, COvideraDB::SImageListRow> hashRows = m_pCatalog->imageListRows(lstIds);
    if (hashRows.isEmpty())
        return;
    for (const ImageItemContainer& item : lstImages)
    {
        if (item.isEmpty())
            continue;
        const auto it = hashRows.constFind(item->id());
        // A picture without a row keeps its item unseeded.
        if (it == hashRows.constEnd())
            continue;
        CImageItem* pItem = item.getIface();
        pItem->seedCachedTexts(it->strName, QString());
        pItem->seedListValues(it->nFileSize, it->nDateTaken, it->nWidth, it->nHeight);
    }
}

// The path is normalised before the lookup, so "/a/b/../c.jpg" is searched as "/a/c.jpg". The
// items are not seeded here, unlike those of metaFolderImages.
QList<ImageItemContainer> CContentProvider::imageItemsByPath(const QString& strPath, int nSortType)
{
    std::stack<quint64> stackOut;
    m_pCatalog->imagesForFile(QDir::cleanPath(strPath), stackOut, QLM::SORTING_TYPE(nSortType));
    return _imageItems(stackOut);
}

// Only file-system folders are checked; the first one out of date settles the answer. A list
// without such folders, or an empty one, gives true.
bool CContentProvider::allFileFoldersPresent(const QList<FolderItemContainer>& lstFolders)
{
    for (const FolderItemContainer& folder : lstFolders)
    {
        if (!folder.isEmpty() && folder->type() == COvideraDB::FT_DESKTOP &&
            !m_pCatalog->isFolderUpToDate(folder->id()))
            return false;
    }
    return true;
}

// A folder stays watched as long as the catalogue has pictures for it; empty handles are skipped.
void CContentProvider::unwatchEmptyFolders(const QList<FolderItemContainer>& lstFolders)
{
    for (const FolderItemContainer& folder : lstFolders)
    {
        if (!folder.isEmpty() && !m_pCatalog->folderHasImages(folder->id()))
            TWindowsSingleton<CMonitoring>::getInstance().removeWatch(folder->id());
    }
}
