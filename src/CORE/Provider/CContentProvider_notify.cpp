/*
 * Passes catalogue changes on to the folder and picture items that are already cached. Folder
 * refreshes find their items through one shared lookup and then drop counts or invalidate. Picture
 * refreshes touch a single cached item. The file check ties both together: when a picture's file
 * is really gone it removes the picture from the catalogue and then refreshes the folders that
 * held it.
 */
#include <QDir>
#include <QFileInfo>

#include "Cache/CCache.h"
#include "Provider/CContentProvider.h"
#include "tools/CLogger.h"

// A folder listed under several parents has one cached item per parent, keyed by both ids: folder
// 7 under parents 2 and 5 is looked up as (7, 2) and (7, 5). Pairs not in the cache are skipped.
QList<FolderItemContainer> CContentProvider::cachedFolderItems(quint64 nFolderId)
{
    QList<quint64> lstParents = m_pCatalog->parentIDs(nFolderId);
    // A folder without parents is keyed with parent 0, so it still gets one lookup.
    if (lstParents.isEmpty())
        lstParents << 0;
    QList<FolderItemContainer> lstItems;
    for (const quint64 nParentId : std::as_const(lstParents))
    {
        const FolderItemContainer item = _cachedFolder(g_folderKeyOfIds(nFolderId, nParentId));
        if (item.isEmpty())
            LOG(3, "CContentProvider::notifyFolder Not in cache");
        else
            lstItems << item;
    }
    return lstItems;
}

int CContentProvider::notifyFolder(quint64 nFolderId)
{
    const QList<FolderItemContainer> lstItems = cachedFolderItems(nFolderId);
    for (const FolderItemContainer& item : lstItems)
    {
        CFolderItem* pItem = item.getIface();
        if (g_bLogging)
            LOG(3, "CContentProvider::notifyFolder: %s", qUtf8Printable(pItem->displayName(false, false)));
        // The count goes first: a view on another thread that hears the signal must not read the old one.
        pItem->resetImagesCount();
        pItem->invalidate();
    }
    return 0;
}

// Drops the counts without invalidating the items, unlike notifyFolder.
void CContentProvider::resetFolder(quint64 nFolderId)
{
    const QList<FolderItemContainer> lstItems = cachedFolderItems(nFolderId);
    for (const FolderItemContainer& item : lstItems)
        item.getIface()->resetImagesCount();
}

// A picture that is not cached needs no refresh. A date of 0 means "leave the date text alone".
void CContentProvider::notifyImage(quint64 nImageId, bool bReload, qint64 nDateTaken)
{
    const ImageItemContainer item = _cachedImage(nImageId);
    if (item.isEmpty())
        return;
    CImageItem* pItem = item.getIface();
    if (bReload)
    {
        // The cached bitmap supplies the size to ask for again; without one there is nothing to
        // reload.
        const TIfaceContainer<CFIBitmap> cached = CCache::getInstance().getImage(nImageId);
        if (!cached.isEmpty() && !cached.getIface()->isEmpty())
        {
            pItem->setNeedReload();
            pItem->image(cached.getIface()->size(), false);
        }
    }
    if (nDateTaken != 0)
        pItem->setDateTakenText(QString::number(nDateTaken));
    pItem->invalidate();
}

void CContentProvider::reloadImage(ImageItemContainer item)
{
    if (!item.isEmpty())
        item.getIface()->reloadImage();
}

// False means the file can't be used now, whether the picture was removed or its folder is merely
// unreachable. An empty path is replaced by the item's own.
bool CContentProvider::checkImageFile(quint64 nImageId, QString strPath)
{
    if (isTemporaryId(nImageId))
        return true;
    const ImageItemContainer item = imageItem(nImageId);
    if (strPath.isEmpty())
        strPath = item.getIface()->name(true);
    if (!strPath.isEmpty() && QFileInfo::exists(strPath))
        return true;
    // A file whose folder is gone too is most likely offline (an unplugged card, an unmounted share), not
    // deleted: its row, tags, albums and rating stay until the folder is back.
    const QString strFolder = QFileInfo(strPath).absolutePath();
    if (strPath.isEmpty() || !QFileInfo(strFolder).isDir())
        return false;

    // Must be read before the removal, which takes the picture out of these folders.
    const QList<quint64> lstFolders = m_pCatalog->imageFolders(nImageId);
    m_pCatalog->removeImage(nImageId);
    m_pCatalog->removeEmptyCalendarFolders();
    m_pCatalog->removeEmptyEvents();
    m_pCatalog->removeEmptyKeywords();
    for (const quint64 nFolderId : lstFolders)
    {
        // The clean-up above may have deleted a folder that this picture was the last to fill.
        if (m_pCatalog->folderExists(nFolderId))
            notifyFolder(nFolderId);
    }
    notifyFolder(COvideraDB::FT_CALENDAR);
    notifyFolder(COvideraDB::FT_EVENTS);
    notifyFolder(COvideraDB::FT_KEYWORDS);
    m_oImageCache.remove(nImageId);
    return false;
}
