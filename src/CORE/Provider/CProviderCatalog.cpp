/*
 * Passes the provider's calls on to the one COvideraDB instance and fits the types between them.
 * It holds no state: each method fetches the instance through db(), and most return its answer
 * unchanged. Where the catalogue fills a std::stack, some methods empty it into a Qt list or map,
 * while others let the caller's own stack through. Locking, transactions and failure results are
 * therefore the catalogue's and the caller's concern, as nothing is added here.
 */
#include "Provider/CProviderCatalog.h"

#include "tools/WinUtils.h"

namespace
{
// Every access goes through this one function, so all methods work on the same instance. The
// reference is fetched anew on each call and not kept.
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

// Takes ids from the top, so the list runs opposite to the order of pushing: 1, 2, 3 pushed come
// out as 3, 2, 1. An empty stack gives an empty list.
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

// Same reversal as popAll, for any element type; the stack is left empty.
template <typename T> QList<T> popList(std::stack<T>& stack)
{
    QList<T> lst;
    for (; !stack.empty(); stack.pop())
        lst << stack.top();
    return lst;
}

// Keys the texts by field number, so the stack's order is lost and the map runs by ascending
// number. If a number occurs twice, the entry pushed first wins, since it is popped last and
// insert overwrites.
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

// nParentType and nSortType are cast to the catalogue's enums without a range check, so callers
// must pass valid values. A null pFilter becomes an empty string, which means the catalogue can't
// tell a missing filter from an empty one.
void CProviderCatalog::childFolders(quint64 nParentId, int nParentType, std::stack<quint64>& stackIds, int nSortType,
                                    const QString* pFilter)
{
    db().childFolders(nParentId, COvideraDB::DB_FOLDER_TYPES(nParentType), stackIds, QLM::SORTING_TYPE(nSortType),
                      pFilter ? *pFilter : QString());
}

// The list begins with the id the catalogue pushed last. parentChain, by contrast, hands over the
// caller's stack with its order untouched.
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

// Answered by the free helper without touching the catalogue, unlike isNetworkName, which asks the
// database object.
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

// The unsigned id is returned as signed; a value above the qint64 maximum would turn negative, so
// compare it with other ids only after casting back.
qint64 CProviderCatalog::defaultFolderID()
{
    return qint64(db().defaultFolderID());
}

QHash<quint64, COvideraDB::SChildFolderRow> CProviderCatalog::childFolderRows(quint64 nParentId)
{
    return db().childFolderRows(nParentId);
}

int CProviderCatalog::imageCount(quint64 nFolderId)
{
    return db().imageCount(nFolderId);
}

// Returns a map from field number to text; a field the catalogue doesn't push is simply absent, so
// look up with a default rather than assume a key.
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

QHash<quint64, QString> CProviderCatalog::imageFileSizes(const QList<quint64>& lstImageIds)
{
    return db().imageFileSizes(lstImageIds);
}

QHash<quint64, COvideraDB::SImageListRow> CProviderCatalog::imageListRows(const QList<quint64>& lstImageIds)
{
    return db().imageListRows(lstImageIds);
}

void CProviderCatalog::setMetadataW(quint64 nId, COvideraDB::DB_ITEM eItem, QLM::METADATA_FIELDS eField,
                                    const QString& strValue, quint64 nSortingValue)
{
    db().setMetadataW(nId, eItem, eField, strValue, nSortingValue);
}

// nField must be a valid METADATA_FIELDS number, because the cast doesn't check it.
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

// Only hands out the pointer: the section is not entered here, so the caller has to enter and
// leave it around its own work.
CCriticalSection* CProviderCatalog::imageLock(quint64 nImageId)
{
    return db().imageLock(nImageId);
}

FIBITMAP* CProviderCatalog::thumbnail(quint64 nImageId)
{
    return db().thumbnail(nImageId);
}

// The references become pointers for the catalogue, so it never gets null here. Check the returned
// bool before using the sizes.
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

// Both stacks go by reference, so the catalogue works on the caller's own objects: pass a copy of
// stackFolders if its content is needed afterwards. The two maps are handed on as pointers, null
// included.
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

bool CProviderCatalog::addRotateImage(quint64 nImageId)
{
    return db().addRotateImage(nImageId);
}

void CProviderCatalog::removeRotateImage(quint64 nImageId)
{
    db().removeRotateImage(nImageId);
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

// Nothing here ties the two calls together, so a caller that begins a transaction must reach
// endTransaction on every path, early returns included.
void CProviderCatalog::beginTransaction()
{
    db().beginTransaction();
}

void CProviderCatalog::endTransaction()
{
    db().endTransaction();
}

void CProviderCatalog::finishChanges()
{
    db().finishQueue();
}

// Both functions are taken by value and moved on, so the caller's objects are free after the call.
// changeNow takes its function by const reference instead and has no second one to run afterwards.
// Either way the catalogue's result code comes back as it is and needs checking by the caller.
COvideraDB::CHANGE_RESULT CProviderCatalog::change(COvideraDB::FChange fnChange, COvideraDB::FAfterChange fnMade)
{
    return db().change(std::move(fnChange), std::move(fnMade));
}

COvideraDB::CHANGE_RESULT CProviderCatalog::changeNow(const COvideraDB::FChange& fnChange)
{
    return db().changeNow(fnChange);
}

// Pairs of tag id and name, last pushed first: (3, "a") then (8, "b") on the stack give a list
// that starts with 8. A picture for which nothing is pushed gives an empty list.
QList<QPair<quint64, QString>> CProviderCatalog::imageKeywords(quint64 nImageId)
{
    std::stack<std::pair<quint64, QString>> stackTags;
    db().imageKeywords(nImageId, stackTags);
    QList<QPair<quint64, QString>> lstTags;
    for (; !stackTags.empty(); stackTags.pop())
        lstTags << qMakePair(stackTags.top().first, stackTags.top().second);
    return lstTags;
}

QStringList CProviderCatalog::allKeywordNames()
{
    std::stack<QString> stackNames;
    db().allKeywordNames(stackNames);
    return popList(stackNames);
}

quint64 CProviderCatalog::keywordID(const QString& strName, bool bCreate)
{
    return db().keywordID(strName, bCreate);
}

quint64 CProviderCatalog::findKeyword(const QString& strName)
{
    return db().findKeyword(strName);
}

// pbExisted goes on as the pointer it is, here and in addEvent; nothing is written to it at this
// level.
quint64 CProviderCatalog::addKeyword(const QString& strName, bool* pbExisted)
{
    return db().addKeyword(strName, pbExisted);
}

void CProviderCatalog::addToKeyword(quint64 nTagId, quint64 nImageId)
{
    db().addToKeyword(nTagId, nImageId);
}

void CProviderCatalog::writeKeywords(quint64 nImageId)
{
    db().writeKeywords(nImageId);
}

bool CProviderCatalog::fileKeywords(quint64 nImageId, QStringList& lstNames)
{
    return db().fileKeywords(nImageId, lstNames);
}

QList<quint64> CProviderCatalog::allEvents()
{
    std::stack<quint64> stackIds;
    db().allEvents(stackIds);
    return popAll(stackIds);
}

quint64 CProviderCatalog::addEvent(quint64 nParent, const QString& strName, bool* pbExisted)
{
    return db().addEvent(nParent, strName, pbExisted);
}

void CProviderCatalog::setEventPlace(quint64 nEventId, const QString& strPlace)
{
    db().setEventPlace(nEventId, strPlace);
}

// The names are not sorted here, only reversed from the stack, as in allKeywordNames; a view that
// needs an order must sort them itself.
QStringList CProviderCatalog::allEventPlaces()
{
    std::stack<QString> stackPlaces;
    db().allEventPlaces(stackPlaces);
    return popList(stackPlaces);
}

void CProviderCatalog::addToFolder(quint64 nFolderId, quint64 nImageId, int nType)
{
    db().addToFolder(nFolderId, nImageId, nType);
}

void CProviderCatalog::removeFromFolder(quint64 nFolderId, quint64 nImageId)
{
    db().removeFromFolder(nFolderId, nImageId);
}

// stackImages is passed by non-const reference, so don't count on it being unchanged afterwards;
// the result arrives in out, which is not emptied here first.
void CProviderCatalog::commonFolders(std::stack<quint64>& stackImages, int nType, std::stack<quint64>& out)
{
    db().commonFolders(stackImages, nType, out);
}

int CProviderCatalog::folderType(quint64 nFolderId)
{
    return db().folderType(nFolderId);
}

// nType is cast to DB_FOLDER_TYPES unchecked, whereas addToFolder passes its type on as a plain
// int.
quint64 CProviderCatalog::addFolder(quint64 nParent, int nType, const QString& strName, const QString& strPath)
{
    return db().addFolder(nParent, COvideraDB::DB_FOLDER_TYPES(nType), strName, strPath);
}

bool CProviderCatalog::renameFolder(quint64 nFolderId, const QString& strName)
{
    return db().renameFolder(nFolderId, strName);
}

bool CProviderCatalog::setFolderName(quint64 nFolderId, const QString& strName)
{
    return db().setFolderName(nFolderId, strName);
}

bool CProviderCatalog::removeFolder(quint64 nFolderId)
{
    return db().removeFolder(nFolderId);
}

// pFolders is handed on as a pointer to the caller's set, so the set must live until the call
// returns.
bool CProviderCatalog::removeFolderWithImages(quint64 nFolderId, std::set<quint64>* pFolders, bool bRemoveFolders)
{
    return db().removeFolderWithImages(nFolderId, pFolders, bRemoveFolders);
}

// The three calendar calls return the catalogue's int and let it fill out directly. None of them
// clears out beforehand, so a stack reused between calls keeps its earlier entries unless the
// catalogue removes them. Years, months and days are not range-checked here.
int CProviderCatalog::calendarYears(int nFirst, int nLast, std::stack<quint64>& out)
{
    return db().calendarYears(nFirst, nLast, out);
}

int CProviderCatalog::calendarMonth(int nYear, int nMonth, std::stack<quint64>& out)
{
    return db().calendarMonth(nYear, nMonth, out);
}

int CProviderCatalog::calendarDay(int nYear, int nMonth, int nDay, std::stack<quint64>& out)
{
    return db().calendarDay(nYear, nMonth, nDay, out);
}

void CProviderCatalog::parentChain(quint64 nFolderId, std::stack<quint64>& out)
{
    db().parentChain(nFolderId, out);
}

quint64 CProviderCatalog::folderID(const QString& strPath)
{
    return db().folderID(strPath);
}
