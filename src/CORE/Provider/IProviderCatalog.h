#pragma once

// Every catalogue call the content provider and the items make, gathered behind one small interface. The
// provider's own logic (keys, order, favourites, temporary ids, the thumbnail rule, the file check) is
// then the same whether it talks to the process's catalogue or to a test's stand-in. The default
// implementation, CProviderCatalog, forwards each call to COvideraDB and does no catalogue work itself.
//
// Called from any thread that uses the provider; implementations serialise their own state (COvideraDB
// does so with its connection locks).

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <FreeImage.h>

#include <map>
#include <set>
#include <stack>

#include "CCriticalSection.h"
#include "DB/COvideraDB.h"
#include "QLM.h"

class IProviderCatalog
{
public:
    virtual ~IProviderCatalog() = default;

    // ---- Names and paths ----
    virtual QString fullPath(quint64 nId, COvideraDB::DB_ITEM eItem) = 0;
    // A folder's Name or a picture's ShortName.
    virtual QString name(quint64 nId, COvideraDB::DB_ITEM eItem) = 0;
    virtual void setName(quint64 nId, COvideraDB::DB_ITEM eItem, const QString& strName) = 0;

    // ---- Folder tree ----
    // Pushes the child ids of the folder in the catalogue's order; pFilter null for no name filter.
    virtual void childFolders(quint64 nParentId, int nParentType, std::stack<quint64>& stackIds, int nSortType,
                              const QString* pFilter) = 0;
    // Every parent of the folder (favourites has the tag root); empty for a root.
    virtual QList<quint64> parentIDs(quint64 nFolderId) = 0;
    // The first parent, 0 when none.
    virtual quint64 parentID(quint64 nFolderId) = 0;
    virtual bool folderExists(quint64 nFolderId) = 0;
    // Brings a file-system folder up to date with the disk.
    virtual void syncFolder(quint64 nFolderId) = 0;
    // The path lies on the network (the folder watcher does not watch such folders).
    virtual bool isNetworkPath(const QString& strPath) = 0;
    // The path is the display name of the network pseudo-folder.
    virtual bool isNetworkName(const QString& strPath) = 0;
    virtual bool hasSubfolders(const QString& strPath) = 0;
    virtual qint64 defaultFolderID() = 0;
    virtual int imageCount(quint64 nFolderId) = 0;
    // The name, full path and picture count of every child of a folder at once, by id. A catalogue that
    // cannot answer in bulk answers nothing, and each folder then reads its own.
    virtual QHash<quint64, COvideraDB::SChildFolderRow> childFolderRows(quint64 nParentId)
    {
        Q_UNUSED(nParentId);
        return {};
    }
    virtual QMap<int, QString> folderMetadataList(quint64 nFolderId) = 0;
    virtual QString eventPlace(quint64 nFolderId) = 0;

    // ---- Pictures ----
    virtual QMap<int, QString> imageMetadataList(quint64 nImageId) = 0;
    // The stored file-size texts of many pictures at once, by id; pictures without one are left out. A
    // catalogue that cannot answer in bulk answers nothing, and each picture then reads its own rows.
    virtual QHash<quint64, QString> imageFileSizes(const QList<quint64>& lstImageIds)
    {
        Q_UNUSED(lstImageIds);
        return {};
    }
    // What a list reads of each of many pictures (name, file size, date taken, pixel size), by id. A
    // catalogue that cannot answer in bulk answers nothing, and each picture then reads its own rows.
    virtual QHash<quint64, COvideraDB::SImageListRow> imageListRows(const QList<quint64>& lstImageIds)
    {
        Q_UNUSED(lstImageIds);
        return {};
    }
    virtual void setMetadataW(quint64 nId, COvideraDB::DB_ITEM eItem, QLM::METADATA_FIELDS eField,
                              const QString& strValue, quint64 nSortingValue) = 0;
    virtual qint64 sortingValue(quint64 nImageId, int nField) = 0;
    virtual QList<quint64> imageFolders(quint64 nImageId) = 0;
    // The picture's thumbnail, metadata, folder links and row.
    virtual void removeImage(quint64 nImageId) = 0;
    virtual void removeEmptyCalendarFolders() = 0;
    virtual void removeEmptyEvents() = 0;
    virtual void removeEmptyKeywords() = 0;

    // The picture's own lock, taken around every read and write of its file, before the catalogue's main
    // lock; never null.
    virtual CCriticalSection* imageLock(quint64 nImageId) = 0;

    // ---- Thumbnails ----
    // The stored thumbnail decoded, top row first; null when none is stored or the file is not up to date.
    // The caller owns the bitmap.
    virtual FIBITMAP* thumbnail(quint64 nImageId) = 0;
    // false when no thumbnail is stored.
    virtual bool thumbnailSize(quint64 nImageId, int& nWidth, int& nHeight) = 0;
    virtual void setThumbnail(quint64 nImageId, FIBITMAP* pBitmap, FREE_IMAGE_FORMAT eFormat) = 0;
    // Makes the thumbnail from the file; the two texts may come back with the pixel width and height.
    virtual void createThumbnail(quint64 nImageId, QString& strWidth, QString& strHeight) = 0;

    // ---- Picture lists and the folder scan ----
    // The picture query: ids pushed in display order reversed; null maps for none.
    virtual unsigned int images(std::stack<quint64>& stackFolders, std::stack<quint64>& stackOut,
                                QLM::SORTING_TYPE eSort, std::map<int, QString>* pSearchMap,
                                std::map<int, QString>* pFilterMap, bool bAscending) = 0;
    // Makes the changes that still wait in the catalogue's write queue (or gives them up, telling the user)
    // before it returns.
    virtual void finishChanges() {}
    // Whether this thread's last picture query gave up because the catalogue was busy.
    virtual bool lastQueryBusy() { return false; }
    // The pictures of the folder holding the file, entering the folder chain and the file when missing.
    virtual unsigned int imagesForFile(const QString& strPath, std::stack<quint64>& stackOut,
                                       QLM::SORTING_TYPE eSort) = 0;
    // The folder and all its descendants.
    virtual int folderSubtree(quint64 nFolderId, std::stack<quint64>& stackOut) = 0;
    virtual bool folderHasImages(quint64 nFolderId) = 0;
    // The folder's modification time on disk equals the stored one.
    virtual bool isFolderUpToDate(quint64 nFolderId) = 0;
    // The folders the scan worker takes first; waiting for that scan.
    virtual void setScanFolders(const std::set<quint64>& setFolders) = 0;
    virtual bool isScanPending(quint64 nFolderId) = 0;
    // ---- Editing: tags, albums, folders, drops and the calendar ----
    // These answer "nothing found" (empty, 0, false) and change nothing unless an implementation has them;
    // lists come in the order the provider pops them off the catalogue's stacks.
    virtual void beginTransaction() {}
    virtual void endTransaction() {}
    // A user's change made as one unit, and what follows it once made (COvideraDB::change: on the GUI
    // thread it may wait in the catalogue's write queue and be made later, fnMade then with it). A
    // stand-in makes it at once.
    virtual COvideraDB::CHANGE_RESULT change(COvideraDB::FChange fnChange, COvideraDB::FAfterChange fnMade)
    {
        if (fnChange && !fnChange())
            return COvideraDB::CR_FAILED;
        if (fnMade)
            fnMade();
        return COvideraDB::CR_DONE;
    }
    // A change whose outcome the caller needs before it goes on, made at once or not at all
    // (COvideraDB::changeNow: CR_BUSY, the user told, when another program holds the catalogue past the
    // GUI thread's bound). A stand-in makes it at once.
    virtual COvideraDB::CHANGE_RESULT changeNow(const COvideraDB::FChange& fnChange)
    {
        return !fnChange || fnChange() ? COvideraDB::CR_DONE : COvideraDB::CR_FAILED;
    }
    // The picture's tags (id and name), later names first.
    virtual QList<QPair<quint64, QString>> imageKeywords(quint64 /*nImageId*/) { return {}; }
    // Every folder of type 4 but favourites, later names first.
    virtual QStringList allKeywordNames() { return {}; }
    virtual quint64 keywordID(const QString& /*strName*/, bool /*bCreate*/) { return 0; }
    virtual quint64 findKeyword(const QString& /*strName*/) { return 0; }
    virtual quint64 addKeyword(const QString& /*strName*/, bool* pbExisted)
    {
        if (pbExisted)
            *pbExisted = false;
        return 0;
    }
    virtual void addToKeyword(quint64 /*nTagId*/, quint64 /*nImageId*/) {}
    virtual void writeKeywords(quint64 /*nImageId*/) {}
    // The keywords the picture's JPEG file holds, read as cataloguing reads them; false for a file whose
    // keywords writeKeywords does not write (or cannot be read).
    virtual bool fileKeywords(quint64 /*nImageId*/, QStringList& /*lstNames*/) { return false; }
    // Every album, earlier names first.
    virtual QList<quint64> allEvents() { return {}; }
    virtual quint64 addEvent(quint64 /*nParent*/, const QString& /*strName*/, bool* pbExisted)
    {
        if (pbExisted)
            *pbExisted = false;
        return 0;
    }
    virtual void setEventPlace(quint64 /*nEventId*/, const QString& /*strPlace*/) {}
    // Every stored place, duplicates included, earlier texts first.
    virtual QStringList allEventPlaces() { return {}; }
    virtual void addToFolder(quint64 /*nFolderId*/, quint64 /*nImageId*/, int /*nType*/) {}
    virtual void removeFromFolder(quint64 /*nFolderId*/, quint64 /*nImageId*/) {}
    // The folders of the type that hold every picture of the stack, which is emptied.
    virtual void commonFolders(std::stack<quint64>& /*stackImages*/, int /*nType*/, std::stack<quint64>& /*out*/) {}
    // 0 when there is no such folder.
    virtual int folderType(quint64 /*nFolderId*/) { return 0; }
    // 0 when the row cannot be made.
    virtual quint64 addFolder(quint64 /*nParent*/, int /*nType*/, const QString& /*strName*/,
                              const QString& /*strPath*/)
    {
        return 0;
    }
    // Follows a directory renamed on disk.
    virtual bool renameFolder(quint64 /*nFolderId*/, const QString& /*strName*/) { return false; }
    virtual bool setFolderName(quint64 /*nFolderId*/, const QString& /*strName*/) { return false; }
    // The folder and its descendants leave the tree; their pictures stay.
    virtual bool removeFolder(quint64 /*nFolderId*/) { return false; }
    virtual bool removeFolderWithImages(quint64 /*nFolderId*/, std::set<quint64>* /*pFolders*/, bool /*bRemoveFolders*/)
    {
        return false;
    }
    virtual int calendarYears(int /*nFirst*/, int /*nLast*/, std::stack<quint64>& /*out*/) { return 0; }
    virtual int calendarMonth(int /*nYear*/, int /*nMonth*/, std::stack<quint64>& /*out*/) { return 0; }
    virtual int calendarDay(int /*nYear*/, int /*nMonth*/, int /*nDay*/, std::stack<quint64>& /*out*/) { return 0; }
    // The folder and its ancestors, the root on top.
    virtual void parentChain(quint64 /*nFolderId*/, std::stack<quint64>& /*out*/) {}
    virtual quint64 folderID(const QString& /*strPath*/) { return 0; }

    // ---- Catalogue values ----
    virtual qint64 lastUpdateTime() = 0;
    virtual void setLastUpdateTime(qint64 nFileTime) = 0;

    // ---- Picture files rewritten by the program ----
    // Marks the picture as being rewritten, so that the folder watcher takes the change for the program's.
    // False when the mark could not be stored: the file must then not be rewritten.
    virtual bool addRotateImage(quint64 nImageId) = 0;
    // Takes the mark away again when the rewrite did not happen.
    virtual void removeRotateImage(quint64 nImageId) = 0;
    // Moves the row to another file name in the same folder; false when the name cannot be taken.
    virtual bool renameImage(quint64 nImageId, const QString& strNewName) = 0;
    // Re-reads the file's times and size (and with bRefillMetadata its metadata); false when nothing changed
    // or the file cannot be read.
    virtual bool updateImage(bool bNoTagsAndCalendar, quint64 nImageId, const QString& strPath, bool bRefillMetadata,
                             bool bForce) = 0;
    // The FreeImage format the picture's file had when it was catalogued; -1 without a row.
    virtual int origFormat(quint64 nImageId) = 0;

    // ---- Picture identity ----
    // A catalogue picture's hash text is "<name>_<size>_<date taken>": true when one has exactly this one.
    virtual bool hasImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken) = 0;
};
