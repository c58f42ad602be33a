#pragma once

// An in-memory catalogue behind the content provider, for tests of the items, the provider and the code
// above them: folders with their parents and children, pictures with their metadata, sort values and
// thumbnails, and a record of what the provider asked it to change. Thread-safe, like the real one.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "Provider/CContentProvider.h"
#include "Provider/IProviderCatalog.h"

namespace tz::test
{
struct SFakeFolder
{
    QString strName;
    QString strPath;
    QList<quint64> lstParents;
    // Children in the order the catalogue pushes them.
    QList<quint64> lstChildren;
    int nImageCount = 0;
    QMap<int, QString> mapMetadata;
    QString strPlace;
};

struct SFakeImage
{
    QString strName;
    QString strPath;
    QMap<int, QString> mapMetadata;
    QMap<int, qint64> mapSortValues;
    QList<quint64> lstFolders;
    QSize thumbnailSize; // invalid: none stored
};

// One call to childFolders.
struct SChildQuery
{
    quint64 nParentId = 0;
    int nParentType = 0;
    int nSortType = 0;
    bool bFiltered = false;
    QString strFilter;
};

// One call to the picture query.
struct SPictureQuery
{
    QList<quint64> lstFolders; // in the order they were popped
    QMap<int, QString> mapSearch;
    QMap<int, QString> mapFilter;
    bool bSearchMap = false;
    bool bFilterMap = false;
    int nSortType = 0;
    bool bAscending = false;
};

class CFakeProviderCatalog : public IProviderCatalog
{
public:
    // ---- Filling ----
    void addFolder(quint64 nId, const QString& strName, const QString& strPath, const QList<quint64>& lstParents);
    void addImage(quint64 nId, const QString& strName, const QString& strPath, quint64 nFolderId);
    void setImageMetadata(quint64 nId, int nField, const QString& strText);
    void setSortValue(quint64 nId, int nField, qint64 nValue);
    void setThumbnailSize(quint64 nId, const QSize& size);
    void setCreatedSize(const QString& strWidth, const QString& strHeight);
    void setImageCount(quint64 nFolderId, int nCount);
    void setNetworkName(const QString& strPath);
    void setOrigFormat(quint64 nId, int nFormat);
    // A catalogue picture with this name, size and date taken (its hash text).
    void addImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken);

    // The query pushes the pictures of the folders it pops, by ascending id, unless a fixed answer is set.
    void setQueryAnswer(const QList<quint64>& lstPushed);
    void setFolderUpToDate(quint64 nFolderId, bool bUpToDate);
    void setScanPending(quint64 nFolderId, bool bPending);
    // Called inside the picture query, outside the fake's lock (lets a test act while a query runs).
    void setQueryObserver(std::function<void()> observer);
    // What imagesForFile pushes.
    void setFileAnswer(const QList<quint64>& lstPushed);
    // Replaces the folder's children by the list, given in the order the provider lists them.
    void setListedChildren(quint64 nParentId, const QList<quint64>& lstListed);
    void setFolderPlace(quint64 nFolderId, const QString& strPlace);
    // Called inside childFolders, outside the fake's lock.
    void setChildQueryObserver(std::function<void(quint64 nParentId)> observer);
    // hasSubfolders answers true for these paths.
    void setPathsWithSubfolders(const QSet<QString>& setPaths);
    int subfolderQueries() const;

    // ---- What the provider did ----
    QList<SPictureQuery> queries() const;
    QList<std::set<quint64>> scanFolderSets() const;
    QStringList filePaths() const;

    int nameCalls() const;
    int metadataLoads() const;
    QList<SChildQuery> childQueries() const;
    QList<quint64> synced() const;
    QList<quint64> removedImages() const;
    QStringList metadataWrites() const; // "<id>:<field>=<text>/<sort>"
    QList<QSize> storedThumbnails() const;
    bool hasImage(quint64 nId) const;
    int emptyAlbumRemovals() const;
    qint64 storedLastUpdate() const;
    // Ids of albums that held only this picture are dropped by removeEmptyEvents.
    void setAlbumOfImage(quint64 nAlbumId, quint64 nImageId);
    bool hasFolder(quint64 nId) const;
    // "mark:<id>", "rename:<id>:<name>", "update:<id>:<refill>:<force>" in call order; a mark refused
    // reads "mark refused:<id>".
    QStringList fileCalls() const;
    // Rewrite marks are refused from now on, as a catalogue that another program holds refuses them.
    void setMarksRefused(bool bRefused);

    // ---- IProviderCatalog ----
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
    void setMetadataW(quint64 nId, COvideraDB::DB_ITEM eItem, QLM::METADATA_FIELDS eField, const QString& strValue,
                      quint64 nSortingValue) override;
    qint64 sortingValue(quint64 nImageId, int nField) override;
    QList<quint64> imageFolders(quint64 nImageId) override;
    void removeImage(quint64 nImageId) override;
    void removeEmptyCalendarFolders() override;
    void removeEmptyEvents() override;
    void removeEmptyKeywords() override;
    CCriticalSection* imageLock(quint64 nImageId) override;
    FIBITMAP* thumbnail(quint64 nImageId) override;
    bool thumbnailSize(quint64 nImageId, int& nWidth, int& nHeight) override;
    void setThumbnail(quint64 nImageId, FIBITMAP* pBitmap, FREE_IMAGE_FORMAT eFormat) override;
    void createThumbnail(quint64 nImageId, QString& strWidth, QString& strHeight) override;
    qint64 lastUpdateTime() override;
    void setLastUpdateTime(qint64 nFileTime) override;
    unsigned int images(std::stack<quint64>& stackFolders, std::stack<quint64>& stackOut, QLM::SORTING_TYPE eSort,
                        std::map<int, QString>* pSearchMap, std::map<int, QString>* pFilterMap,
                        bool bAscending) override;
    unsigned int imagesForFile(const QString& strPath, std::stack<quint64>& stackOut, QLM::SORTING_TYPE eSort) override;
    int folderSubtree(quint64 nFolderId, std::stack<quint64>& stackOut) override;
    bool folderHasImages(quint64 nFolderId) override;
    bool isFolderUpToDate(quint64 nFolderId) override;
    void setScanFolders(const std::set<quint64>& setFolders) override;
    bool isScanPending(quint64 nFolderId) override;
    bool addRotateImage(quint64 nImageId) override;
    void removeRotateImage(quint64 nImageId) override;
    bool renameImage(quint64 nImageId, const QString& strNewName) override;
    bool updateImage(bool bNoTagsAndCalendar, quint64 nImageId, const QString& strPath, bool bRefillMetadata,
                     bool bForce) override;
    int origFormat(quint64 nImageId) override;
    bool hasImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken) override;

private:
    std::optional<QList<quint64>> m_optQueryAnswer;
    QList<quint64> m_lstFileAnswer;
    QSet<quint64> m_setUpToDate;
    QSet<quint64> m_setScanPending;
    std::function<void()> m_fnQueryObserver;
    std::function<void(quint64)> m_fnChildQueryObserver;
    QSet<QString> m_setPathsWithSubfolders;
    int m_nSubfolderQueries = 0;
    QList<SPictureQuery> m_lstQueries;
    QList<std::set<quint64>> m_lstScanSets;
    QStringList m_lstFilePaths;

    mutable QMutex m_oMutex;
    // One lock stands for every picture's: enough for tests, which never need two pictures apart.
    CCriticalSection m_oImageLock;
    QMap<quint64, SFakeFolder> m_mapFolders;
    QMap<quint64, SFakeImage> m_mapImages;
    QMap<quint64, QSet<quint64>> m_mapAlbums;
    QString m_strNetworkName;
    QSet<QString> m_setImageHashes;
    QString m_strCreatedWidth;
    QString m_strCreatedHeight;
    int m_nNameCalls = 0;
    int m_nMetadataLoads = 0;
    int m_nEmptyAlbumRemovals = 0;
    qint64 m_nLastUpdate = 0;
    QList<SChildQuery> m_lstChildQueries;
    QList<quint64> m_lstSynced;
    QList<quint64> m_lstRemoved;
    QStringList m_lstMetadataWrites;
    QList<QSize> m_lstStoredThumbnails;
    QStringList m_lstFileCalls;
    bool m_bMarksRefused = false;
    QMap<quint64, int> m_mapOrigFormats;
};

// Gives the provider a fresh fake catalogue and empties its caches, and records the folders handed to the
// folder watcher; the fixture of every test that uses the provider.
struct SProviderSetup
{
    CFakeProviderCatalog* pCatalog = nullptr;
    SProviderSetup();
    ~SProviderSetup();
    QMap<quint64, QString> watched() const;

private:
    std::shared_ptr<QMap<quint64, QString>> m_pWatched = std::make_shared<QMap<quint64, QString>>();
};

// The fixture of the item and provider tests: the provider over a fresh fake catalogue, and a temporary
// folder for picture files.
class CProviderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_oDir.isValid()); }

    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }
    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    // A JPEG of four coloured quadrants in the temporary folder; its path.
    QString writeJpeg(const QString& strName, const QSize& size);

    SProviderSetup m_oSetup;
    QTemporaryDir m_oDir;
};
} // namespace tz::test
