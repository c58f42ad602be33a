/*
 * Answers the provider's questions about pictures and folders: names, metadata, sort values,
 * thumbnails, and whether a folder may be edited. Where a picture's id is temporary, its data
 * comes from the import list; for other ids it comes from the catalogue. The import list is shared
 * state guarded by a mutex, and lookups go through importRecord, which hands out a copy. An empty
 * item handle gives an empty, zero or false result, or no action. The two checks at the end are
 * what renaming and removing folders rely on before they touch the disk.
 */
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QMutexLocker>

#include <algorithm>

#include "Provider/CContentProvider.h"
#include "platform/MountTable.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

namespace
{
// Stored thumbnails are at most this large; one of that size is never replaced unless forced.
constexpr int c_nThumbnailSide = 300;

// The catalogue's name and path calls take this kind along with the id. The item must not be
// empty, since its interface is used unchecked.
COvideraDB::DB_ITEM itemKind(const AbstractItemContainer& item)
{
    return item.getIface()->isFolder() ? COvideraDB::DBI_FOLDER : COvideraDB::DBI_IMAGE;
}
} // namespace

// Copies the record out while the lock is held, so callers can use it freely after the return. On
// a miss info is left as it was.
bool CContentProvider::importRecord(quint64 nId, SImportItemInfo& info)
{
    QMutexLocker locker(&m_oImportMutex);
    const auto it = m_hashImportList.constFind(nId);
    if (it == m_hashImportList.cend())
        return false;
    info = it.value();
    return true;
}

void CContentProvider::replaceImportListForTests(const QHash<quint64, SImportItemInfo>& hashList)
{
    QMutexLocker locker(&m_oImportMutex);
    m_hashImportList = hashList;
}

// Zero stands both for a field that is not listed here and for a picture without an import record,
// so callers cannot tell these from a stored zero.
qint64 CContentProvider::importItemValue(ImageItemContainer item, int nField)
{
    SImportItemInfo info;
    if (item.isEmpty() || !importRecord(item.getIface()->id(), info))
        return 0;
    switch (nField)
    {
    case QLM::MF_FILE_SIZE:
        return info.nSize;
    case QLM::MF_WIDTH:
        return info.nWidth;
    case QLM::MF_HEIGHT:
        return info.nHeight;
    case QLM::MF_DATE_TAKEN:
        return info.nTaken;
    case QLM::MF_CREATED:
        return info.nCreated;
    case QLM::MF_MODIFIED:
        return info.nModified;
    default:
        return 0;
    }
}

QString CContentProvider::itemName(AbstractItemContainer item, bool bFullPath)
{
    if (item.isEmpty())
        return QString();
    const CAbstractItem* pItem = item.getIface();
    // A temporary id without an import record ends in an empty name; it is not tried in the
    // catalogue.
    if (isTemporaryId(pItem->id()))
    {
        SImportItemInfo info;
        if (!importRecord(pItem->id(), info))
            return QString();
        return bFullPath ? info.strPath : info.strName;
    }
    // The favourites root has a translated name instead of its catalogue one, even when the full
    // path is asked for. The folder test keeps a picture with the same number from getting that
    // name.
    if (pItem->isFolder() && pItem->id() == COvideraDB::FT_FAVORITES)
        return QCoreApplication::translate("CContentProvider", "Любимые");
    return bFullPath ? m_pCatalog->fullPath(pItem->id(), itemKind(item))
                     : m_pCatalog->name(pItem->id(), itemKind(item));
}

// Picks the catalogue kind by the item's class name; an item of another class is silently ignored.
// Only the catalogue is told: nothing here renames a file or invalidates the item.
void CContentProvider::setItemName(AbstractItemContainer item, const QString& strName)
{
    if (item.isEmpty())
        return;
    const QString strClass = item.getIface()->objectName();
    if (strClass == QLatin1String("CFolderItem"))
        m_pCatalog->setName(item.getIface()->id(), COvideraDB::DBI_FOLDER, strName);
    else if (strClass == QLatin1String("CImageItem"))
        m_pCatalog->setName(item.getIface()->id(), COvideraDB::DBI_IMAGE, strName);
}

// Fetches the missing size texts with one catalogue call for the whole list instead of one per
// picture. The raw pointers in the hash stay valid because lstImages holds the items for the whole
// call.
void CContentProvider::seedFileSizes(const QList<ImageItemContainer>& lstImages)
{
    QHash<quint64, CImageItem*> hashWanted;
    for (const ImageItemContainer& item : lstImages)
    {
        CImageItem* pItem = item.getIface();
        if (pItem && !isTemporaryId(pItem->id()) && !pItem->hasFileSizeText())
            hashWanted.insert(pItem->id(), pItem);
    }
    if (hashWanted.isEmpty())
        return;
    const QHash<quint64, QString> hashSizes = m_pCatalog->imageFileSizes(hashWanted.keys());
    for (auto it = hashSizes.cbegin(); it != hashSizes.cend(); ++it)
        if (CImageItem* pItem = hashWanted.value(it.key()))
            pItem->setFileSizeText(it.value());
}

QMap<int, QString> CContentProvider::itemMetadata(ImageItemContainer item, bool bWithSize)
{
    QMap<int, QString> mapMetadata;
    if (item.isEmpty())
        return mapMetadata;
    const quint64 nId = item.getIface()->id();
    if (isTemporaryId(nId))
    {
        SImportItemInfo info;
        if (!importRecord(nId, info))
            return mapMetadata;
        mapMetadata.insert(QLM::MF_FILE_SIZE, QString::number(info.nSize));
        // A zero dimension counts as unknown and is left out, so a record with width 0 and height
        // 600 gives only the height. The file size and the dates are entered even when zero.
        if (info.nWidth != 0)
            mapMetadata.insert(QLM::MF_WIDTH, QString::number(info.nWidth));
        if (info.nHeight != 0)
            mapMetadata.insert(QLM::MF_HEIGHT, QString::number(info.nHeight));
        mapMetadata.insert(QLM::MF_DATE_TAKEN, QString::number(info.nTaken));
        mapMetadata.insert(QLM::MF_CREATED, QString::number(info.nCreated));
        mapMetadata.insert(QLM::MF_MODIFIED, QString::number(info.nModified));
        return mapMetadata;
    }
    mapMetadata = m_pCatalog->imageMetadataList(nId);
    if (bWithSize)
    {
        // createThumbnail is called here for the dimensions it reports. They replace the
        // catalogue's values only when not empty, so a failed reading does not wipe what is
        // already in the map.
        QString strWidth;
        QString strHeight;
        m_pCatalog->createThumbnail(nId, strWidth, strHeight);
        if (!strWidth.isEmpty())
            mapMetadata.insert(QLM::MF_WIDTH, strWidth);
        if (!strHeight.isEmpty())
            mapMetadata.insert(QLM::MF_HEIGHT, strHeight);
    }
    return mapMetadata;
}

QMap<int, QString> CContentProvider::folderMetadata(FolderItemContainer folder)
{
    if (folder.isEmpty())
        return {};
    return m_pCatalog->folderMetadataList(folder.getIface()->id());
}

// The result is 0 whatever the catalogue did, so it says nothing about success.
int CContentProvider::setMetadata(quint64 nId, bool bFolder, QLM::METADATA_FIELDS eField, const QString& strText,
                                  qint64 nSortValue)
{
    m_pCatalog->setMetadataW(nId, bFolder ? COvideraDB::DBI_FOLDER : COvideraDB::DBI_IMAGE, eField, strText,
                             quint64(nSortValue));
    return 0;
}

qint64 CContentProvider::sortingValue(ImageItemContainer item, int nField)
{
    if (item.isEmpty())
        return 0;
    if (isTemporaryId(item.getIface()->id()))
        return importItemValue(item, nField);
    return m_pCatalog->sortingValue(item.getIface()->id(), nField);
}

TIfaceContainer<CFIBitmap> CContentProvider::thumbnail(quint64 nImageId)
{
    if (isTemporaryId(nImageId))
    {
        SImportItemInfo info;
        if (!importRecord(nImageId, info))
            return TIfaceContainer<CFIBitmap>();
        return info.preview;
    }
    FIBITMAP* pBitmap = m_pCatalog->thumbnail(nImageId);
    if (!pBitmap)
        return TIfaceContainer<CFIBitmap>();
    // The new bitmap owns the decoded thumbnail; the handle adopts the bitmap's one reference.
    return TIfaceContainer<CFIBitmap>(new CFIBitmap(pBitmap), false);
}

// Without bForce a stored thumbnail gives way only to a larger one. The bitmap is passed on as it
// is, with no scaling here.
void CContentProvider::storeThumbnail(quint64 nImageId, TIfaceContainer<CFIBitmap> bitmap, bool bForce)
{
    if (isTemporaryId(nImageId) || bitmap.isEmpty() || bitmap.getIface()->isEmpty())
        return;
    if (!bForce)
    {
        int nStoredWidth = 0;
        int nStoredHeight = 0;
        if (m_pCatalog->thumbnailSize(nImageId, nStoredWidth, nStoredHeight))
        {
            // Longer sides are compared, so orientation does not matter. A stored 160x120 is
            // replaced by a 200x150 (160 < 200 and 160 < 300), while a stored 300x200 stays even
            // if a 400x300 arrives.
            const int nStored = std::max(nStoredWidth, nStoredHeight);
            const int nNew = std::max(bitmap.getIface()->width(), bitmap.getIface()->height());
            if (nStored >= nNew || nStored >= c_nThumbnailSide)
                return;
        }
    }
    m_pCatalog->setThumbnail(nImageId, bitmap.getIface()->fiBitmap(), bitmap.getIface()->format());
}

int CContentProvider::imageCount(FolderItemContainer folder)
{
    if (folder.isEmpty())
        return 0;
    return m_pCatalog->imageCount(folder.getIface()->id());
}

bool CContentProvider::folderExists(FolderItemContainer folder)
{
    if (folder.isEmpty())
        return false;
    return m_pCatalog->folderExists(folder.getIface()->id());
}

qint64 CContentProvider::defaultFolderId()
{
    return m_pCatalog->defaultFolderID();
}

// Apart from the desktop root, the answer is simply whether the catalogue reports subfolders for
// the folder's path.
bool CContentProvider::isShellSpecialFolder(FolderItemContainer folder)
{
    if (folder.isEmpty())
        return false;
    // The desktop root always holds the computer, whatever lies in the desktop folder.
    if (folder.getIface()->id() == COvideraDB::FT_DESKTOP)
        return true;
    return m_pCatalog->hasSubfolders(folder.getIface()->displayName(true, false));
}

int CContentProvider::daysSinceLastUpdate()
{
    // Zero means no update was recorded, and is reported as 100 days. Otherwise calendar dates are
    // compared, not elapsed hours: an update at 23:50 yesterday is one day old at 00:10 today.
    const qint64 nLast = m_pCatalog->lastUpdateTime();
    if (nLast == 0)
        return 100;
    // The stored number holds the local date and time as calendar fields, with no time zone either way.
    return int(g_fileTimeToDateTime(nLast).date().daysTo(QDate::currentDate()));
}

void CContentProvider::touchLastUpdateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTime time = now.time();
    // The local clock fields are labelled UTC so that the conversion does not shift them:
    // 15:30:10.250 local time is stored as 15:30:10. daysSinceLastUpdate reads the date back on
    // the same terms.
    const QDateTime fields(now.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
    m_pCatalog->setLastUpdateTime(g_dateTimeToFileTime(fields));
}

bool CContentProvider::isEditableFolder(FolderItemContainer folder)
{
    if (folder.isEmpty())
        return false;
    CFolderItem* pFolder = folder.getIface();
    // The roots (favourites among them) are the catalogue's first rows, whatever tree shows them.
    if (pFolder->id() <= COvideraDB::FT_FAVORITES)
        return false;
    if (pFolder->type() == COvideraDB::FT_CALENDAR || pFolder->type() == COvideraDB::FT_PELTO_FILES)
        return false;
    // In the file-system tree the path decides. What passes all the checks, such as an album or a
    // tag, is editable.
    if (pFolder->type() == COvideraDB::FT_DESKTOP)
        return !isFixedShellFolder(pFolder->displayName(true, false));
    return true;
}

bool CContentProvider::isFixedShellFolder(const QString& strPath)
{
    // Pseudo-folders ("::{...}") have no directory behind them; a mount root is a whole volume, which
    // a rename cannot move and a deletion would empty for good.
    if (strPath.startsWith(QLatin1String("::")))
        return true;
    if (strPath.isEmpty() || !strPath.startsWith(QLatin1Char('/')))
        return false;
    // Cleaning drops a trailing slash, without which "/mnt/usb/" would not equal the mount root
    // "/mnt/usb" below and would pass for an ordinary folder.
    const QString strClean = QDir::cleanPath(strPath);
    if (strClean == QLatin1String("/"))
        return true;
    platform::SMount mount;
    // The containing mount is found for ordinary folders too, so the roots must also be equal:
    // with a volume at "/mnt/usb", that path is fixed but "/mnt/usb/photos" is not.
    return platform::containingMount(platform::mountTable(), strClean, mount) && mount.strRoot == strClean;
}
