/*
 * Lets code that holds an IProviderCatalog reach the real catalogue: a call arrives through the
 * interface's virtual method and goes on to COvideraDB. The class has no data members, so
 * catalogue state and its locking stay in COvideraDB and instances are interchangeable. Some calls
 * depend on each other: beginTransaction needs its endTransaction, lastQueryBusy refers to the
 * picture query before it, and a rotate mark is set before the file is rewritten.
 */
#pragma once

// The provider's catalogue calls, forwarded to the process's COvideraDB and nothing more.

#include "Provider/IProviderCatalog.h"

// Many interface methods have default bodies that answer nothing. Dropping one of those overrides
// here still compiles, but the call then quietly finds or changes nothing; only a missing pure
// virtual stops the class from being instantiated.
class CProviderCatalog : public IProviderCatalog
{
public:
    QString fullPath(quint64 nId, COvideraDB::DB_ITEM eItem) override;
    QString name(quint64 nId, COvideraDB::DB_ITEM eItem) override;
    void setName(quint64 nId, COvideraDB::DB_ITEM eItem, const QString& strName) override;
    void childFolders(quint64 nParentId, int nParentType, std::stack<quint64>& stackIds, int nSortType,
                      const QString* pFilter) override;
    QList<quint64> parentIDs(quint64 nFolderId) override;
    quint64 parentID(quint64 nFolderId) override;
    bool folderExists(quint64 nFolderId) override;
    void syncFolder(quint64 nFolderId) override;
    bool isNetworkPath(const QString& strPath) override;
    bool isNetworkName(const QString& strPath) override;
    bool hasSubfolders(const QString& strPath) override;
    qint64 defaultFolderID() override;
    int imageCount(quint64 nFolderId) override;
    QMap<int, QString> folderMetadataList(quint64 nFolderId) override;
    QString eventPlace(quint64 nFolderId) override;
    QMap<int, QString> imageMetadataList(quint64 nImageId) override;
    QHash<quint64, QString> imageFileSizes(const QList<quint64>& lstImageIds) override;
    // An id absent from the hash means no bulk answer for that picture, not an empty one; the
    // caller then reads its rows singly.
    QHash<quint64, COvideraDB::SImageListRow> imageListRows(const QList<quint64>& lstImageIds) override;
    QHash<quint64, COvideraDB::SChildFolderRow> childFolderRows(quint64 nParentId) override;
    void setMetadataW(quint64 nId, COvideraDB::DB_ITEM eItem, QLM::METADATA_FIELDS eField, const QString& strValue,
                      quint64 nSortingValue) override;
    qint64 sortingValue(quint64 nImageId, int nField) override;
    QList<quint64> imageFolders(quint64 nImageId) override;
    void removeImage(quint64 nImageId) override;
    void removeEmptyCalendarFolders() override;
    void removeEmptyEvents() override;
    void removeEmptyKeywords() override;
    // Take this lock before any call that enters the catalogue's main lock; the reverse order can
    // deadlock two threads.
    CCriticalSection* imageLock(quint64 nImageId) override;
    // The result has to be released with FreeImage_Unload, and null is an ordinary answer.
    FIBITMAP* thumbnail(quint64 nImageId) override;
    bool thumbnailSize(quint64 nImageId, int& nWidth, int& nHeight) override;
    void setThumbnail(quint64 nImageId, FIBITMAP* pBitmap, FREE_IMAGE_FORMAT eFormat) override;
    void createThumbnail(quint64 nImageId, QString& strWidth, QString& strHeight) override;
    // Because ids are pushed last-shown first, popping stackOut yields display order: for a list
    // shown as 7, 9, 4 the pushes are 4, 9, 7 and the first pop is 7.
    unsigned int images(std::stack<quint64>& stackFolders, std::stack<quint64>& stackOut, QLM::SORTING_TYPE eSort,
                        std::map<int, QString>* pSearchMap, std::map<int, QString>* pFilterMap,
                        bool bAscending) override;
    unsigned int imagesForFile(const QString& strPath, std::stack<quint64>& stackOut, QLM::SORTING_TYPE eSort) override;
    int folderSubtree(quint64 nFolderId, std::stack<quint64>& stackOut) override;
    bool folderHasImages(quint64 nFolderId) override;
    bool isFolderUpToDate(quint64 nFolderId) override;
    void setScanFolders(const std::set<quint64>& setFolders) override;
    bool isScanPending(quint64 nFolderId) override;
    void beginTransaction() override;
    void endTransaction() override;
    // The answer belongs to the calling thread, so ask on the thread that ran the query and before
    // it runs another. It tells an empty result from a query that gave up.
    bool lastQueryBusy() override { return COvideraDB::lastImageQueryBusy(); }
    void finishChanges() override;
    // fnChange may run after this returns, so neither function may capture references to the
    // caller's locals. Code that needs the outcome straight away uses changeNow.
    COvideraDB::CHANGE_RESULT change(COvideraDB::FChange fnChange, COvideraDB::FAfterChange fnMade) override;
    COvideraDB::CHANGE_RESULT changeNow(const COvideraDB::FChange& fnChange) override;
    QList<QPair<quint64, QString>> imageKeywords(quint64 nImageId) override;
    QStringList allKeywordNames() override;
    quint64 keywordID(const QString& strName, bool bCreate) override;
    quint64 findKeyword(const QString& strName) override;
    quint64 addKeyword(const QString& strName, bool* pbExisted) override;
    void addToKeyword(quint64 nTagId, quint64 nImageId) override;
    void writeKeywords(quint64 nImageId) override;
    // False differs from true with an empty list: the latter means the file was read and holds no
    // keywords.
    bool fileKeywords(quint64 nImageId, QStringList& lstNames) override;
    QList<quint64> allEvents() override;
    quint64 addEvent(quint64 nParent, const QString& strName, bool* pbExisted) override;
    void setEventPlace(quint64 nEventId, const QString& strPlace) override;
    QStringList allEventPlaces() override;
    void addToFolder(quint64 nFolderId, quint64 nImageId, int nType) override;
    void removeFromFolder(quint64 nFolderId, quint64 nImageId) override;
    // stackImages is consumed, so pass a copy if the ids are needed afterwards.
    void commonFolders(std::stack<quint64>& stackImages, int nType, std::stack<quint64>& out) override;
    int folderType(quint64 nFolderId) override;
    quint64 addFolder(quint64 nParent, int nType, const QString& strName, const QString& strPath) override;
    bool renameFolder(quint64 nFolderId, const QString& strName) override;
    bool setFolderName(quint64 nFolderId, const QString& strName) override;
    bool removeFolder(quint64 nFolderId) override;
    bool removeFolderWithImages(quint64 nFolderId, std::set<quint64>* pFolders, bool bRemoveFolders) override;
    int calendarYears(int nFirst, int nLast, std::stack<quint64>& out) override;
    int calendarMonth(int nYear, int nMonth, std::stack<quint64>& out) override;
    int calendarDay(int nYear, int nMonth, int nDay, std::stack<quint64>& out) override;
    // With the root on top, popping walks from the root down to the folder itself.
    void parentChain(quint64 nFolderId, std::stack<quint64>& out) override;
    quint64 folderID(const QString& strPath) override;
    qint64 lastUpdateTime() override;
    void setLastUpdateTime(qint64 nFileTime) override;
    // Call before touching the file and go on only if it returns true; if the rewrite then fails,
    // removeRotateImage must follow, or the mark stays.
    bool addRotateImage(quint64 nImageId) override;
    void removeRotateImage(quint64 nImageId) override;
    bool renameImage(quint64 nImageId, const QString& strNewName) override;
    bool updateImage(bool bNoTagsAndCalendar, quint64 nImageId, const QString& strPath, bool bRefillMetadata,
                     bool bForce) override;
    int origFormat(quint64 nImageId) override;
    // All three parts must match: "a.jpg", 2048 and 0 look for "a.jpg_2048_0", so a renamed copy
    // is not found.
    bool hasImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken) override;
};
