/*
 * Answers the content provider's catalogue calls from maps in memory, so tests need no database. A
 * test fills folders, images and canned answers through the setters, the provider then queries or
 * changes them, and the test reads back the counters and logs. One non-recursive mutex guards this
 * state, so a method that holds it must not call another that takes it, and observers are run with
 * it released. SProviderSetup puts the fake into the provider singleton and its destructor takes
 * everything down again.
 */
#include "support/FakeProviderCatalog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

#include "Cache/CCache.h"
#include "Monitoring/CMonitoring.h"
#include "support/PictureFixtures.h"

namespace tz::test
{
// Links both ways: the folder keeps its parents, and every parent gets the folder as its last
// child. A parent that is not known yet is created without a name, so hasFolder then answers true
// for it. Adding the same id again replaces its name, path and parents but appends it to the
// parents' children once more.
void CFakeProviderCatalog::addFolder(quint64 nId, const QString& strName, const QString& strPath,
                                     const QList<quint64>& lstParents)
{
    QMutexLocker locker(&m_oMutex);
    SFakeFolder& folder = m_mapFolders[nId];
    folder.strName = strName;
    folder.strPath = strPath;
    folder.lstParents = lstParents;
    for (const quint64 nParent : lstParents)
        m_mapFolders[nParent].lstChildren << nId;
}

// Calling this again with the same id and another folder puts the picture in both folders, while
// the name and path are replaced.
void CFakeProviderCatalog::addImage(quint64 nId, const QString& strName, const QString& strPath, quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    SFakeImage& image = m_mapImages[nId];
    image.strName = strName;
    image.strPath = strPath;
    image.lstFolders << nFolderId;
}

void CFakeProviderCatalog::setImageMetadata(quint64 nId, int nField, const QString& strText)
{
    QMutexLocker locker(&m_oMutex);
    m_mapImages[nId].mapMetadata.insert(nField, strText);
}

void CFakeProviderCatalog::setSortValue(quint64 nId, int nField, qint64 nValue)
{
    QMutexLocker locker(&m_oMutex);
    m_mapImages[nId].mapSortValues.insert(nField, nValue);
}

// An unset size is invalid: thumbnailSize then fails and thumbnail gives null. A size of 0x0 is
// valid but empty, so thumbnailSize succeeds while thumbnail still gives null.
void CFakeProviderCatalog::setThumbnailSize(quint64 nId, const QSize& size)
{
    QMutexLocker locker(&m_oMutex);
    m_mapImages[nId].thumbnailSize = size;
}

void CFakeProviderCatalog::setCreatedSize(const QString& strWidth, const QString& strHeight)
{
    QMutexLocker locker(&m_oMutex);
    m_strCreatedWidth = strWidth;
    m_strCreatedHeight = strHeight;
}

void CFakeProviderCatalog::setImageCount(quint64 nFolderId, int nCount)
{
    QMutexLocker locker(&m_oMutex);
    m_mapFolders[nFolderId].nImageCount = nCount;
}

void CFakeProviderCatalog::setNetworkName(const QString& strPath)
{
    QMutexLocker locker(&m_oMutex);
    m_strNetworkName = strPath;
}

// Only folders entered here are tracked as albums, and so only these can be dropped by
// removeEmptyEvents. A picture put in a folder through addImage alone does not make it one.
void CFakeProviderCatalog::setAlbumOfImage(quint64 nAlbumId, quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    m_mapAlbums[nAlbumId].insert(nImageId);
    m_mapImages[nImageId].lstFolders << nAlbumId;
}

// Counts name and fullPath calls together, for folders and images, so a test can tell whether an
// answer came from a cache.
int CFakeProviderCatalog::nameCalls() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nNameCalls;
}

int CFakeProviderCatalog::metadataLoads() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nMetadataLoads;
}

QList<SChildQuery> CFakeProviderCatalog::childQueries() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstChildQueries;
}

QList<quint64> CFakeProviderCatalog::synced() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstSynced;
}

QList<quint64> CFakeProviderCatalog::removedImages() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstRemoved;
}

QStringList CFakeProviderCatalog::metadataWrites() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstMetadataWrites;
}

QList<QSize> CFakeProviderCatalog::storedThumbnails() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstStoredThumbnails;
}

bool CFakeProviderCatalog::hasImage(quint64 nId) const
{
    QMutexLocker locker(&m_oMutex);
    return m_mapImages.contains(nId);
}

bool CFakeProviderCatalog::hasFolder(quint64 nId) const
{
    QMutexLocker locker(&m_oMutex);
    return m_mapFolders.contains(nId);
}

int CFakeProviderCatalog::emptyAlbumRemovals() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nEmptyAlbumRemovals;
}

qint64 CFakeProviderCatalog::storedLastUpdate() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nLastUpdate;
}

QString CFakeProviderCatalog::fullPath(quint64 nId, COvideraDB::DB_ITEM eItem)
{
    QMutexLocker locker(&m_oMutex);
    ++m_nNameCalls;
    // value() answers an unknown id with an empty text and adds nothing to the map, unlike the
    // setters, whose operator[] creates the entry. Any item kind other than a folder is looked up
    // among the images.
    return eItem == COvideraDB::DBI_FOLDER ? m_mapFolders.value(nId).strPath : m_mapImages.value(nId).strPath;
}

QString CFakeProviderCatalog::name(quint64 nId, COvideraDB::DB_ITEM eItem)
{
    QMutexLocker locker(&m_oMutex);
    ++m_nNameCalls;
    return eItem == COvideraDB::DBI_FOLDER ? m_mapFolders.value(nId).strName : m_mapImages.value(nId).strName;
}

void CFakeProviderCatalog::setName(quint64 nId, COvideraDB::DB_ITEM eItem, const QString& strName)
{
    QMutexLocker locker(&m_oMutex);
    if (eItem == COvideraDB::DBI_FOLDER)
        m_mapFolders[nId].strName = strName;
    else
        m_mapImages[nId].strName = strName;
}

// Stores the list backwards, because childFolders pushes the children onto a stack and the last
// one pushed is popped first. For {1, 2, 3} the children are kept as 3, 2, 1 and the caller pops
// 1, 2, 3. The parent lists of the children are not changed.
void CFakeProviderCatalog::setListedChildren(quint64 nParentId, const QList<quint64>& lstListed)
{
    QMutexLocker locker(&m_oMutex);
    QList<quint64>& lstChildren = m_mapFolders[nParentId].lstChildren;
    lstChildren.clear();
    for (auto it = lstListed.crbegin(); it != lstListed.crend(); ++it)
        lstChildren << *it;
}

void CFakeProviderCatalog::setFolderPlace(quint64 nFolderId, const QString& strPlace)
{
    QMutexLocker locker(&m_oMutex);
    m_mapFolders[nFolderId].strPlace = strPlace;
}

void CFakeProviderCatalog::setChildQueryObserver(std::function<void(quint64)> observer)
{
    QMutexLocker locker(&m_oMutex);
    m_fnChildQueryObserver = std::move(observer);
}

void CFakeProviderCatalog::setPathsWithSubfolders(const QSet<QString>& setPaths)
{
    QMutexLocker locker(&m_oMutex);
    m_setPathsWithSubfolders = setPaths;
}

int CFakeProviderCatalog::subfolderQueries() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nSubfolderQueries;
}

void CFakeProviderCatalog::childFolders(quint64 nParentId, int nParentType, std::stack<quint64>& stackIds,
                                        int nSortType, const QString* pFilter)
{
    std::function<void(quint64)> observer;
    {
        QMutexLocker locker(&m_oMutex);
        // Copied under the lock and called without it, so the observer may call the catalogue
        // itself without a deadlock. It runs before the children are read, so a change it makes
        // already shows in this query's result.
        observer = m_fnChildQueryObserver;
    }
    if (observer)
        observer(nParentId);
    QMutexLocker locker(&m_oMutex);
    // Records whether a filter was passed apart from its text, since a null filter and an empty
    // one would otherwise look the same.
    m_lstChildQueries << SChildQuery{nParentId, nParentType, nSortType, pFilter != nullptr,
                                     pFilter ? *pFilter : QString()};
    for (const quint64 nChild : m_mapFolders.value(nParentId).lstChildren)
    {
        // The filter is a case-sensitive part of the name; an empty one lets every child through.
        if (!pFilter || m_mapFolders.value(nChild).strName.contains(*pFilter))
            stackIds.push(nChild);
    }
}

QList<quint64> CFakeProviderCatalog::parentIDs(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    // The favourites folder has a fixed parent, whatever addFolder was told about it.
    if (nFolderId == COvideraDB::FT_FAVORITES)
        return {COvideraDB::FT_KEYWORDS};
    return m_mapFolders.value(nFolderId).lstParents;
}

quint64 CFakeProviderCatalog::parentID(quint64 nFolderId)
{
    // parentIDs takes the mutex, so it must not be held here. The first parent counts as the main
    // one, and 0 stands for none.
    const QList<quint64> lstParents = parentIDs(nFolderId);
    return lstParents.isEmpty() ? 0 : lstParents.first();
}

bool CFakeProviderCatalog::folderExists(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    return m_mapFolders.contains(nFolderId);
}

void CFakeProviderCatalog::syncFolder(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    m_lstSynced << nFolderId;
}

// Looks at the text alone and reads no shared state, so it needs no lock.
bool CFakeProviderCatalog::isNetworkPath(const QString& strPath)
{
    return strPath.startsWith(QLatin1String("//"));
}

bool CFakeProviderCatalog::isNetworkName(const QString& strPath)
{
    QMutexLocker locker(&m_oMutex);
    // Until a test sets a name nothing matches, not even an empty path.
    return !m_strNetworkName.isEmpty() && strPath == m_strNetworkName;
}

bool CFakeProviderCatalog::hasSubfolders(const QString& strPath)
{
    QMutexLocker locker(&m_oMutex);
    ++m_nSubfolderQueries;
    return m_setPathsWithSubfolders.contains(strPath);
}

qint64 CFakeProviderCatalog::defaultFolderID()
{
    return 0;
}

int CFakeProviderCatalog::imageCount(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    return m_mapFolders.value(nFolderId).nImageCount;
}

QMap<int, QString> CFakeProviderCatalog::folderMetadataList(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    return m_mapFolders.value(nFolderId).mapMetadata;
}

QString CFakeProviderCatalog::eventPlace(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    return m_mapFolders.value(nFolderId).strPlace;
}

QMap<int, QString> CFakeProviderCatalog::imageMetadataList(quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    ++m_nMetadataLoads;
    return m_mapImages.value(nImageId).mapMetadata;
}

// Logs the write first, as "7:3=Rome/0" for id 7, field 3, text Rome and sorting value 0. An empty
// text clears the field instead of storing it, and for an image its sorting value goes too.
void CFakeProviderCatalog::setMetadataW(quint64 nId, COvideraDB::DB_ITEM eItem, QLM::METADATA_FIELDS eField,
                                        const QString& strValue, quint64 nSortingValue)
{
    QMutexLocker locker(&m_oMutex);
    m_lstMetadataWrites << QStringLiteral("%1:%2=%3/%4").arg(nId).arg(int(eField)).arg(strValue).arg(nSortingValue);
    if (eItem == COvideraDB::DBI_FOLDER)
    {
        if (strValue.isEmpty())
            m_mapFolders[nId].mapMetadata.remove(eField);
        else
            m_mapFolders[nId].mapMetadata.insert(eField, strValue);
        // Folders have no sorting values in this fake; the number appears only in the log.
        return;
    }
    SFakeImage& image = m_mapImages[nId];
    if (strValue.isEmpty())
    {
        image.mapMetadata.remove(eField);
        image.mapSortValues.remove(eField);
    }
    else
    {
        image.mapMetadata.insert(eField, strValue);
        image.mapSortValues.insert(eField, qint64(nSortingValue));
    }
}

qint64 CFakeProviderCatalog::sortingValue(quint64 nImageId, int nField)
{
    QMutexLocker locker(&m_oMutex);
    // Gives 0 for an unknown image as well as for a field without a value.
    return m_mapImages.value(nImageId).mapSortValues.value(nField);
}

QList<quint64> CFakeProviderCatalog::imageFolders(quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    return m_mapImages.value(nImageId).lstFolders;
}

// The id is recorded even when no such image exists. The picture leaves the album sets, but an
// album emptied this way remains until removeEmptyEvents.
void CFakeProviderCatalog::removeImage(quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    m_lstRemoved << nImageId;
    m_mapImages.remove(nImageId);
    for (auto it = m_mapAlbums.begin(); it != m_mapAlbums.end(); ++it)
        it.value().remove(nImageId);
}

// Does nothing here; CDeletionCatalog overrides it to log the call.
void CFakeProviderCatalog::removeEmptyCalendarFolders() {}

void CFakeProviderCatalog::removeEmptyEvents()
{
    QMutexLocker locker(&m_oMutex);
    for (auto it = m_mapAlbums.begin(); it != m_mapAlbums.end();)
    {
        if (it.value().isEmpty())
        {
            ++m_nEmptyAlbumRemovals;
            m_mapFolders.remove(it.key());
            // The id must also leave the other folders' children, or their listings would still
            // return the removed album.
            for (SFakeFolder& folder : m_mapFolders)
                folder.lstChildren.removeAll(it.key());
            // The key is used before this point because erase invalidates the iterator; it returns
            // the next one, which is why the loop header does not advance.
            it = m_mapAlbums.erase(it);
        }
        else
            ++it;
    }
}

void CFakeProviderCatalog::removeEmptyKeywords() {}

// One lock serves every id, so a thread that holds it for one picture counts as holding it for any
// other.
CCriticalSection* CFakeProviderCatalog::imageLock(quint64)
{
    return &m_oImageLock;
}

FIBITMAP* CFakeProviderCatalog::thumbnail(quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    const QSize size = m_mapImages.value(nImageId).thumbnailSize;
    if (!size.isValid() || size.isEmpty())
        return nullptr;
    // A new 32-bit bitmap on every call, of the stored size but without picture content. The fake
    // keeps no pointer to it.
    return FreeImage_Allocate(size.width(), size.height(), 32);
}

bool CFakeProviderCatalog::thumbnailSize(quint64 nImageId, int& nWidth, int& nHeight)
{
    QMutexLocker locker(&m_oMutex);
    const QSize size = m_mapImages.value(nImageId).thumbnailSize;
    if (!size.isValid())
        return false;
    nWidth = size.width();
    nHeight = size.height();
    return true;
}

// Keeps the size only. The bitmap is neither stored nor freed, so it stays with the caller. The
// size becomes the image's thumbnail size, which later thumbnail calls use.
void CFakeProviderCatalog::setThumbnail(quint64 nImageId, FIBITMAP* pBitmap, FREE_IMAGE_FORMAT)
{
    QMutexLocker locker(&m_oMutex);
    const QSize size(int(FreeImage_GetWidth(pBitmap)), int(FreeImage_GetHeight(pBitmap)));
    m_lstStoredThumbnails << size;
    m_mapImages[nImageId].thumbnailSize = size;
}

// Hands out the texts from setCreatedSize, whichever image is asked for, and does not change the
// stored thumbnail size.
void CFakeProviderCatalog::createThumbnail(quint64, QString& strWidth, QString& strHeight)
{
    QMutexLocker locker(&m_oMutex);
    strWidth = m_strCreatedWidth;
    strHeight = m_strCreatedHeight;
}

qint64 CFakeProviderCatalog::lastUpdateTime()
{
    QMutexLocker locker(&m_oMutex);
    return m_nLastUpdate;
}

void CFakeProviderCatalog::setLastUpdateTime(qint64 nFileTime)
{
    QMutexLocker locker(&m_oMutex);
    m_nLastUpdate = nFileTime;
}

namespace
{
// A null map becomes an empty one, so the query records separately whether a map was passed.
QMap<int, QString> mapOf(const std::map<int, QString>* pMap)
{
    QMap<int, QString> map;
    if (pMap)
    {
        for (const auto& [nKey, strValue] : *pMap)
            map.insert(nKey, strValue);
    }
    return map;
}
} // namespace

// The ids are pushed in list order, so the last one ends on top of the stack. An empty list is an
// answer too: queries then find nothing instead of falling back to the stored images.
void CFakeProviderCatalog::setQueryAnswer(const QList<quint64>& lstPushed)
{
    QMutexLocker locker(&m_oMutex);
    m_optQueryAnswer = lstPushed;
}

void CFakeProviderCatalog::setFolderUpToDate(quint64 nFolderId, bool bUpToDate)
{
    QMutexLocker locker(&m_oMutex);
    if (bUpToDate)
        m_setUpToDate.insert(nFolderId);
    else
        m_setUpToDate.remove(nFolderId);
}

void CFakeProviderCatalog::setScanPending(quint64 nFolderId, bool bPending)
{
    QMutexLocker locker(&m_oMutex);
    if (bPending)
        m_setScanPending.insert(nFolderId);
    else
        m_setScanPending.remove(nFolderId);
}

void CFakeProviderCatalog::setQueryObserver(std::function<void()> observer)
{
    QMutexLocker locker(&m_oMutex);
    m_fnQueryObserver = std::move(observer);
}

void CFakeProviderCatalog::setFileAnswer(const QList<quint64>& lstPushed)
{
    QMutexLocker locker(&m_oMutex);
    m_lstFileAnswer = lstPushed;
}

QList<SPictureQuery> CFakeProviderCatalog::queries() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstQueries;
}

QList<std::set<quint64>> CFakeProviderCatalog::scanFolderSets() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstScanSets;
}

QStringList CFakeProviderCatalog::filePaths() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstFilePaths;
}

// Records the query and pushes either the set answer or the images of the asked folders. Sorting,
// search and filter are noted but not applied to the result. The caller's folder stack is emptied,
// and its folders are recorded from the top down.
unsigned int CFakeProviderCatalog::images(std::stack<quint64>& stackFolders, std::stack<quint64>& stackOut,
                                          QLM::SORTING_TYPE eSort, std::map<int, QString>* pSearchMap,
                                          std::map<int, QString>* pFilterMap, bool bAscending)
{
    std::function<void()> observer;
    {
        QMutexLocker locker(&m_oMutex);
        SPictureQuery query;
        while (!stackFolders.empty())
        {
            query.lstFolders << stackFolders.top();
            stackFolders.pop();
        }
        query.mapSearch = mapOf(pSearchMap);
        query.mapFilter = mapOf(pFilterMap);
        query.bSearchMap = pSearchMap != nullptr;
        query.bFilterMap = pFilterMap != nullptr;
        query.nSortType = int(eSort);
        query.bAscending = bAscending;
        m_lstQueries << query;
        QList<quint64> lstPushed;
        if (m_optQueryAnswer)
            lstPushed = *m_optQueryAnswer;
        else
        {
            // The map runs in ascending id order, so the highest matching id ends on top of the
            // stack.
            for (auto it = m_mapImages.cbegin(); it != m_mapImages.cend(); ++it)
            {
                for (const quint64 nFolder : query.lstFolders)
                {
                    if (it->lstFolders.contains(nFolder))
                    {
                        lstPushed << it.key();
                        // Stops at the first matching folder, so a picture that is in two of the
                        // asked folders is pushed once.
                        break;
                    }
                }
            }
        }
        for (const quint64 nId : lstPushed)
            stackOut.push(nId);
        observer = m_fnQueryObserver;
    }
    // Runs after the answer is complete and the mutex released, so it may call the catalogue, but
    // a change it makes there does not alter this result.
    if (observer)
        observer();
    // The size of the whole stack, which includes anything the caller had on it before the call.
    return unsigned(stackOut.size());
}

unsigned int CFakeProviderCatalog::imagesForFile(const QString& strPath, std::stack<quint64>& stackOut,
                                                 QLM::SORTING_TYPE)
{
    QMutexLocker locker(&m_oMutex);
    m_lstFilePaths << strPath;
    for (const quint64 nId : m_lstFileAnswer)
        stackOut.push(nId);
    return unsigned(stackOut.size());
}

// Walks breadth first and includes the folder itself. If 1 has children 2 and 3, and 2 has child
// 4, it pushes 1, 2, 3, 4 and returns 4. An unknown id is still pushed and counts as 1, and a
// folder with two parents in the subtree is pushed twice. The folders must not form a cycle, or
// the walk would not end.
int CFakeProviderCatalog::folderSubtree(quint64 nFolderId, std::stack<quint64>& stackOut)
{
    QMutexLocker locker(&m_oMutex);
    int nPushed = 0;
    QList<quint64> lstToVisit{nFolderId};
    while (!lstToVisit.isEmpty())
    {
        const quint64 nId = lstToVisit.takeFirst();
        stackOut.push(nId);
        ++nPushed;
        lstToVisit << m_mapFolders.value(nId).lstChildren;
    }
    return nPushed;
}

// Looks only at pictures directly in the folder; those in its subfolders do not count.
bool CFakeProviderCatalog::folderHasImages(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    for (const SFakeImage& image : m_mapImages)
    {
        if (image.lstFolders.contains(nFolderId))
            return true;
    }
    return false;
}

bool CFakeProviderCatalog::isFolderUpToDate(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    return m_setUpToDate.contains(nFolderId);
}

void CFakeProviderCatalog::setScanFolders(const std::set<quint64>& setFolders)
{
    QMutexLocker locker(&m_oMutex);
    // Every call adds its set, repeated ones too, so a test sees the whole sequence and not just
    // the latest.
    m_lstScanSets << setFolders;
}

bool CFakeProviderCatalog::isScanPending(quint64 nFolderId)
{
    QMutexLocker locker(&m_oMutex);
    return m_setScanPending.contains(nFolderId);
}

void CFakeProviderCatalog::setOrigFormat(quint64 nId, int nFormat)
{
    QMutexLocker locker(&m_oMutex);
    m_mapOrigFormats.insert(nId, nFormat);
}

QStringList CFakeProviderCatalog::fileCalls() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstFileCalls;
}

void CFakeProviderCatalog::setMarksRefused(bool bRefused)
{
    QMutexLocker locker(&m_oMutex);
    m_bMarksRefused = bRefused;
}

bool CFakeProviderCatalog::addRotateImage(quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    // A refused mark is logged as well, under another word, so a test can see that it was tried.
    // File calls share one list, which shows the order of marks, renames and updates.
    m_lstFileCalls << (m_bMarksRefused ? QStringLiteral("mark refused:%1") : QStringLiteral("mark:%1")).arg(nImageId);
    return !m_bMarksRefused;
}

void CFakeProviderCatalog::removeRotateImage(quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    m_lstFileCalls << QStringLiteral("unmark:%1").arg(nImageId);
}

bool CFakeProviderCatalog::renameImage(quint64 nImageId, const QString& strNewName)
{
    QMutexLocker locker(&m_oMutex);
    m_lstFileCalls << QStringLiteral("rename:%1:%2").arg(nImageId).arg(strNewName);
    // The call is already logged at this point, so a rename of an unknown image shows in the log
    // although it fails.
    auto it = m_mapImages.find(nImageId);
    if (it == m_mapImages.end())
        return false;
    // Replaces the last part of the path: /a/x.jpg renamed to y.jpg becomes /a/y.jpg. The stored
    // name stays as it was, and no file on disk is touched.
    it->strPath = QFileInfo(it->strPath).absolutePath() + QLatin1Char('/') + strNewName;
    return true;
}

// Logs the two flags as 0 or 1, so "update:7:1:0" is image 7 with a metadata refill and no force.
// Nothing is updated; the answer only tells whether the image exists.
bool CFakeProviderCatalog::updateImage(bool, quint64 nImageId, const QString&, bool bRefillMetadata, bool bForce)
{
    QMutexLocker locker(&m_oMutex);
    m_lstFileCalls << QStringLiteral("update:%1:%2:%3").arg(nImageId).arg(int(bRefillMetadata)).arg(int(bForce));
    return m_mapImages.contains(nImageId);
}

int CFakeProviderCatalog::origFormat(quint64 nImageId)
{
    QMutexLocker locker(&m_oMutex);
    // A format set by the test wins, even for an id without an image. Otherwise a known image
    // counts as JPEG and an unknown one has no known format.
    return m_mapOrigFormats.value(nImageId, m_mapImages.contains(nImageId) ? FIF_JPEG : FIF_UNKNOWN);
}

namespace
{
// Joins the three values into one key, such as "a.jpg_10_5", so two pictures match only when name,
// size and date taken all agree. Adding and asking both build the key here, which keeps them in
// step.
QString imageHashText(const QString& strName, qint64 nSize, qint64 nDateTaken)
{
    return strName + QLatin1Char('_') + QString::number(nSize) + QLatin1Char('_') + QString::number(nDateTaken);
}
} // namespace

void CFakeProviderCatalog::addImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken)
{
    QMutexLocker locker(&m_oMutex);
    m_setImageHashes.insert(imageHashText(strName, nSize, nDateTaken));
}

bool CFakeProviderCatalog::hasImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken)
{
    QMutexLocker locker(&m_oMutex);
    return m_setImageHashes.contains(imageHashText(strName, nSize, nDateTaken));
}

// Whatever an earlier user left in the provider singleton is destroyed before the fake goes in.
// The import list is then emptied and the two root selections are set to events and keywords, so
// each test starts from the same state.
SProviderSetup::SProviderSetup()
{
    CContentProvider& provider = CContentProvider::getInstance();
    provider.destroy();
    auto pFake = std::make_unique<CFakeProviderCatalog>();
    // A plain pointer for the test's own calls, taken before the move below gives the fake to the
    // provider.
    pCatalog = pFake.get();
    provider.setCatalog(std::move(pFake));
    // Tests run on one thread at a time here: the map needs no lock of its own.
    std::shared_ptr<QMap<quint64, QString>> pWatched = m_pWatched;
    // The hook holds its own share of the map and not this object, so the map stays valid for as
    // long as the hook exists.
    TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([pWatched](quint64 nFolderId, const QString& strPath)
                                                                  { pWatched->insert(nFolderId, strPath); });
    provider.replaceImportListForTests({});
    provider.setRootSelection(0, COvideraDB::FT_EVENTS);
    provider.setRootSelection(1, COvideraDB::FT_KEYWORDS);
}

// Writes a real JPEG with four coloured quarters into the fixture's own folder and returns its
// path. A failed write marks the test as failed but does not stop it.
QString CProviderTest::writeJpeg(const QString& strName, const QSize& size)
{
    const QString strPath = m_oDir.path() + QLatin1Char('/') + strName;
    EXPECT_TRUE(writePicture(quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG, 90));
    return strPath;
}

// Returns a copy, which folders watched later do not change.
QMap<quint64, QString> SProviderSetup::watched() const
{
    return *m_pWatched;
}

SProviderSetup::~SProviderSetup()
{
    // Taken out first: the monitoring object is a singleton, and the hook would otherwise stay in
    // place for the next test.
    TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook({});
    CContentProvider::getInstance().destroy();
    // The image cache is a singleton too, so pictures left in it could answer for the same ids in
    // a later test.
    for (const quint64 nId : CCache::getInstance().imageIds())
        CCache::getInstance().remove(qint64(nId));
    // Items released above are deleted on the GUI thread's next pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace tz::test
