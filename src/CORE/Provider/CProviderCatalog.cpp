#include "Provider/CProviderCatalog.h"

#include "tools/WinUtils.h"

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

QList<quint64> popAll(std::stack<quint64>& stackIds)
{
    QList<quint64> lstIds;
    while (!stackIds.empty())
    {
        lstIds << stackIds.top();
        stackIds.pop();
    }
    return lstIds;
}

QMap<int, QString> popFields(std::stack<_SIDFullPath>& stackFields)
{
    QMap<int, QString> mapFields;
    while (!stackFields.empty())
    {
        mapFields.insert(int(stackFields.top().ID), stackFields.top().FullPath);
        stackFields.pop();
    }
    return mapFields;
}
} // namespace

QString CProviderCatalog::fullPath(quint64 nId, COvideraDB::DB_ITEM eItem)
{
    return db().fullPath(nId, eItem);
}

QString CProviderCatalog::name(quint64 nId, COvideraDB::DB_ITEM eItem)
{
    return db().name(nId, eItem);
}

void CProviderCatalog::setName(quint64 nId, COvideraDB::DB_ITEM eItem, const QString& strName)
{
    db().setName(nId, eItem, strName);
}

void CProviderCatalog::childFolders(quint64 nParentId, int nParentType, std::stack<quint64>& stackIds, int nSortType,
                                    const QString* pFilter)
{
    db().childFolders(nParentId, COvideraDB::DB_FOLDER_TYPES(nParentType), stackIds, QLM::SORTING_TYPE(nSortType),
                      pFilter ? *pFilter : QString());
}

QList<quint64> CProviderCatalog::parentIDs(quint64 nFolderId)
{
    std::stack<quint64> stackIds;
    db().parentIDs(nFolderId, stackIds);
    return popAll(stackIds);
}

quint64 CProviderCatalog::parentID(quint64 nFolderId)
{
    return db().parentID(nFolderId);
}

bool CProviderCatalog::folderExists(quint64 nFolderId)
{
    return db().folderExists(nFolderId);
}

// Folder mode: only the subfolders are brought in line with the disk; the scan worker adds the pictures.
void CProviderCatalog::syncFolder(quint64 nFolderId)
{
    db().syncFolder(nFolderId, 0);
}

bool CProviderCatalog::isNetworkPath(const QString& strPath)
{
    return g_isNetworkPath(strPath);
}

bool CProviderCatalog::isNetworkName(const QString& strPath)
{
    return db().isNetworkName(strPath);
}

bool CProviderCatalog::hasSubfolders(const QString& strPath)
{
    return db().hasSubfolders(strPath);
}

qint64 CProviderCatalog::defaultFolderID()
{
    return qint64(db().defaultFolderID());
}

int CProviderCatalog::imageCount(quint64 nFolderId)
{
    return db().imageCount(nFolderId);
}

QMap<int, QString> CProviderCatalog::folderMetadataList(quint64 nFolderId)
{
    std::stack<_SIDFullPath> stackFields;
    db().folderMetadataList(nFolderId, stackFields);
    return popFields(stackFields);
}

QString CProviderCatalog::eventPlace(quint64 nFolderId)
{
    return db().eventPlace(nFolderId);
}

QMap<int, QString> CProviderCatalog::imageMetadataList(quint64 nImageId)
{
    std::stack<_SIDFullPath> stackFields;
    db().imageMetadataList(nImageId, stackFields);
    return popFields(stackFields);
}

void CProviderCatalog::setMetadataW(quint64 nId, COvideraDB::DB_ITEM eItem, QLM::METADATA_FIELDS eField,
                                    const QString& strValue, quint64 nSortingValue)
{
    db().setMetadataW(nId, eItem, eField, strValue, nSortingValue);
}

qint64 CProviderCatalog::sortingValue(quint64 nImageId, int nField)
{
    return db().sortingValue(nImageId, QLM::METADATA_FIELDS(nField));
}

QList<quint64> CProviderCatalog::imageFolders(quint64 nImageId)
{
    std::stack<quint64> stackIds;
    db().imageFolders(nImageId, stackIds);
    return popAll(stackIds);
}

void CProviderCatalog::removeEmptyCalendarFolders()
{
    db().removeEmptyCalendarFolders();
}

void CProviderCatalog::removeEmptyEvents()
{
    db().removeEmptyEvents();
}

void CProviderCatalog::removeEmptyKeywords()
{
    db().removeEmptyKeywords();
}

qint64 CProviderCatalog::lastUpdateTime()
{
    return db().lastUpdateTime();
}

void CProviderCatalog::setLastUpdateTime(qint64 nFileTime)
{
    db().setLastUpdateTime(nFileTime);
}

bool CProviderCatalog::hasImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken)
{
    return db().hasImageHash(strName, nSize, nDateTaken);
}

// Removal drops the thumbnail too; the two marks of the catalogue may keep the picture.
void CProviderCatalog::removeImage(quint64 nImageId)
{
    db().removeImage(nImageId);
}

CCriticalSection* CProviderCatalog::imageLock(quint64 nImageId)
{
    return db().imageLock(nImageId);
}

FIBITMAP* CProviderCatalog::thumbnail(quint64 nImageId)
{
    return db().thumbnail(nImageId);
}

bool CProviderCatalog::thumbnailSize(quint64 nImageId, int& nWidth, int& nHeight)
{
    return db().thumbnailSize(nImageId, &nWidth, &nHeight);
}

// The provider hands over its decoded bitmaps, already upright and top row first.
void CProviderCatalog::setThumbnail(quint64 nImageId, FIBITMAP* pBitmap, FREE_IMAGE_FORMAT eFormat)
{
    db().setThumbnail(nImageId, pBitmap, eFormat, false);
}

void CProviderCatalog::createThumbnail(quint64 nImageId, QString& strWidth, QString& strHeight)
{
    db().createThumbnail(nImageId, &strWidth, &strHeight);
}

unsigned int CProviderCatalog::images(std::stack<quint64>& stackFolders, std::stack<quint64>& stackOut,
                                      QLM::SORTING_TYPE eSort, std::map<int, QString>* pSearchMap,
                                      std::map<int, QString>* pFilterMap, bool bAscending)
{
    return db().images(stackFolders, stackOut, eSort, pSearchMap, pFilterMap, bAscending);
}

int CProviderCatalog::folderSubtree(quint64 nFolderId, std::stack<quint64>& stackOut)
{
    return db().folderSubtree(nFolderId, stackOut);
}

bool CProviderCatalog::folderHasImages(quint64 nFolderId)
{
    return db().folderHasImages(nFolderId);
}

void CProviderCatalog::setScanFolders(const std::set<quint64>& setFolders)
{
    db().setScanFolders(setFolders);
}

bool CProviderCatalog::isScanPending(quint64 nFolderId)
{
    return db().isScanPending(nFolderId);
}

unsigned int CProviderCatalog::imagesForFile(const QString& strPath, std::stack<quint64>& stackOut,
                                             QLM::SORTING_TYPE eSort)
{
    return db().imagesForFile(strPath, stackOut, eSort);
}

bool CProviderCatalog::isFolderUpToDate(quint64 nFolderId)
{
    return db().isFolderUpToDate(nFolderId);
}

void CProviderCatalog::addRotateImage(quint64 nImageId)
{
    db().addRotateImage(nImageId);
}

bool CProviderCatalog::renameImage(quint64 nImageId, const QString& strNewName)
{
    return db().renameImage(nImageId, strNewName);
}

// The caller reports the change to the views itself, once its own work on the picture is done.
bool CProviderCatalog::updateImage(bool bNoTagsAndCalendar, quint64 nImageId, const QString& strPath,
                                   bool bRefillMetadata, bool bForce)
{
    return db().updateImage(bNoTagsAndCalendar, nImageId, strPath, nullptr, bRefillMetadata, false, bForce);
}

int CProviderCatalog::origFormat(quint64 nImageId)
{
    return db().origFormat(nImageId);
}
