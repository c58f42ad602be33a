#pragma once

// The one object between the catalogue and everything that shows catalogue items. Views never create
// folder or picture items themselves: they ask the provider, which makes them from catalogue ids and keeps
// them in two caches, so that every view, tree and task naming one row shares one object while it is
// cached. The provider also answers the items' own questions (names, metadata, thumbnails), relays change
// notifications to the cached items, and drops pictures whose file has gone.
//
// Used from the GUI thread, the task runner's workers, the catalogue's and the folder watcher's threads and
// the import thread. It has no lock of its own: each cache and the import list lock themselves, the sort
// types are plain values written on the GUI thread, and the shell icons are used on the GUI thread only.
// Never call a notification while holding an item's lock or the catalogue's main lock.
//
// Files: CContentProvider.cpp (caches and the item factory), CContentProvider_notify.cpp (change
// notification and file checks), CContentProvider_data.cpp (item data), CContentProvider_query.cpp
// (meta-folder and path picture lists), CContentProvider_icons.cpp, CContentProvider_tags.cpp (tags and albums),
// CContentProvider_editing.cpp (creating, renaming, removing folders, drops), CContentProvider_calendar.cpp (calendar
// folders and folder chains).

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <stack>

#include "Cache/TSafeCache.h"
#include "DB/COvideraDB.h"
#include "DB/ICatalogNotifier.h"
#include "Image/CFIBitmap.h"
#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "Provider/CCalendarDate.h"
#include "Provider/CKeywordWriter.h"
#include "Provider/IImportSettingsWindow.h"
#include "Provider/IProviderCatalog.h"
#include "Provider/SImportItemInfo.h"
#include "QLM.h"
#include "tools/TSingleton.h"

class CImportUpdater;
class QWidget;

// A fresh id of an import entry: a process-wide counter with bit 63 (c_nTemporaryBit) set, so that it
// never meets a catalogue row; any thread. The first is 0x8000000000000001.
quint64 g_newImportItemId();

class CContentProvider : public TSingleton<CContentProvider>, public ICatalogNotifier
{
    friend class TSingleton<CContentProvider>;

public:
    static constexpr int c_nCacheSize = 10000;
    static constexpr quint64 c_nTemporaryBit = quint64(1) << 63;
    // The icon kinds of file-system folders; the shell icon key of a folder is one of them.
    enum SHELL_ICON_KIND
    {
        SIK_DESKTOP = 0,
        SIK_NETWORK = 1,
        SIK_MOUNT_ROOT = 2,
        SIK_FOLDER = 3,
    };

    // ---- The catalogue behind the provider ----
    // The process's catalogue unless replaced, before any other thread uses the provider (tests do).
    void setCatalog(std::unique_ptr<IProviderCatalog> pCatalog);
    IProviderCatalog& catalog() { return *m_pCatalog; }

    // ---- Item factory ----
    // The root item of a tree, key "<type>_0"; types 1 to 7 only (favourites is a child of the tag root).
    FolderItemContainer rootFolders(int nType);
    // The child items of a folder. The two texts are not read: the filter is the parent's own.
    QList<FolderItemContainer> folders(FolderItemContainer parent, bool bSynchronise, int nSortType,
                                       const QString& strUnused1 = QString(), const QString& strUnused2 = QString());
    // The cached item of the id under the parent, else a new one of the parent's type.
    FolderItemContainer folderItem(quint64 nId, FolderItemContainer parent);
    // The cached picture item of the id, else a new one entered into the cache.
    ImageItemContainer imageItem(quint64 nId);
    // The cached picture item of the id; empty when none is cached (nothing is made).
    ImageItemContainer cachedImageItem(quint64 nId) { return _cachedImage(nId); }
    static bool isTemporaryId(quint64 nId) { return (nId & c_nTemporaryBit) != 0; }
    void clearImageCache();
    // Sort order of album (2) or tag (4) children; the root item drops its children.
    void setRootSelection(int nSortType, int nTreeType);
    int albumSortType() const { return m_nAlbumSortType; }
    int tagSortType() const { return m_nTagSortType; }

    // ---- Shell icons (GUI thread; the key alone on any thread) ----
    qint64 shellIconKey(FolderItemContainer folder);
    qint64 shellIconKeyOf(FolderItemContainer folder);
    // The icon of a key, made on first use; null for -1.
    QIcon shellIcon(qint64 nKey);

    // ---- Change notification ----
    // Invalidates every cached item of the folder (one per parent) and drops its picture count; 0.
    int notifyFolder(quint64 nFolderId) override;
    // Drops the picture counts of the folder's cached items, with no signal.
    void resetFolder(quint64 nFolderId) override;
    // With bReload the picture is decoded again at the size CCache holds; a date taken other than 0
    // becomes the cached date taken; then the cached item is invalidated. Nothing for an uncached picture.
    void notifyImage(quint64 nImageId, bool bReload, qint64 nDateTaken) override;
    // Makes the picture's tags the list (names compared exactly), or with bAddOnly adds the missing ones;
    // a tag left without pictures goes. The file then gets its keywords, unless it is gone (then the
    // picture leaves the catalogue).
    void setKeywords(quint64 nImageId, const QStringList& lstTags, bool bAddOnly) override;
    void reloadImage(ImageItemContainer item);
    // true when the picture's file exists (or the id is temporary). A file missing from a folder that
    // exists takes the picture out of the catalogue and refreshes what showed it; a file whose folder is
    // gone (an unplugged card, an unmounted share) only answers false and loses nothing.
    bool checkImageFile(quint64 nImageId, QString strPath = QString());

    // ---- Item data ----
    QString itemName(AbstractItemContainer item, bool bFullPath);
    void setItemName(AbstractItemContainer item, const QString& strName);
    QMap<int, QString> itemMetadata(ImageItemContainer item, bool bWithSize);
    // Seeds the file-size texts of the pictures that have none yet from one catalogue read, so that a sum
    // over a large selection does not read every picture's rows one by one.
    void seedFileSizes(const QList<ImageItemContainer>& lstImages);
    // Gives the items the names, file sizes, dates taken and pixel sizes they do not know yet, read for all
    // of them in one statement.
    void seedListRows(const QList<ImageItemContainer>& lstImages);
    QMap<int, QString> folderMetadata(FolderItemContainer folder);
    int setMetadata(quint64 nId, bool bFolder, QLM::METADATA_FIELDS eField, const QString& strText, qint64 nSortValue);
    qint64 sortingValue(ImageItemContainer item, int nField);
    TIfaceContainer<CFIBitmap> thumbnail(quint64 nImageId);
    // Keeps a stored thumbnail at least as large as the bitmap, or of 300 pixels, unless bForce.
    void storeThumbnail(quint64 nImageId, TIfaceContainer<CFIBitmap> bitmap, bool bForce);
    int imageCount(FolderItemContainer folder);
    bool folderExists(FolderItemContainer folder);
    qint64 defaultFolderId();
    bool isShellSpecialFolder(FolderItemContainer folder);
    // 100 when the catalogue was never updated.
    int daysSinceLastUpdate();
    void touchLastUpdateTime();

    // ---- Folder editing and calendar titles ----
    // false for the roots, calendar and file-hosting folders, and the disk tree's pseudo-folders and mount
    // roots: none of them can be renamed or deleted from a tree.
    bool isEditableFolder(FolderItemContainer folder);
    static bool isFixedShellFolder(const QString& strPath);
    QString calendarFolderTitle(FolderItemContainer folder);
    // A new child on disk and in the catalogue (file-system folders), an album through the album dialog,
    // or a tag; the trees are asked to select it (and to open its name editor, except for albums).
    bool createFolder(FolderItemContainer parent, QWidget* pWidget);
    // true when the folder got the new name (trimmed); refusals the user must hear of show a message.
    bool renameFolder(FolderItemContainer folder, const QString& strName);
    // 0 done or nothing left to do, 1 refused or failed. A file-system folder is deleted from the disk.
    int removeFolder(FolderItemContainer parent, FolderItemContainer folder);
    // Pictures dragged as "image/indexes" text ("cut" or another word, the source folder id, picture ids)
    // and dropped onto the folder.
    void dropImages(FolderItemContainer target, const QString& strDragText);

    // ---- Calendar folders and folder chains (GUI thread) ----
    QList<FolderItemContainer> caledarFoldersByDate(const CCalendarDate* pDate);
    FolderItemContainer parentForDate(const CCalendarDate* pDate);
    // The root first, the folder last; empty for an unknown folder.
    QList<FolderItemContainer> chainToFolder(quint64 nFolderId);
    QList<FolderItemContainer> chainToFolderByPath(const QString& strPath);

    // ---- Tags and albums ----
    // The GUI's change of one picture's tags: the catalogue at once, the file by the keyword writer.
    void setKeywords(ImageItemContainer image, const QStringList& lstTags, bool bAddOnly);
    // The same tags added to many pictures in one catalogue transaction; their files follow in the writer.
    void addKeywords(const QList<quint64>& lstImageIds, const QStringList& lstTags);
    // Queues the pictures' files for the rewrite of their keywords from the catalogue's tags.
    void writeKeywordsLater(const QList<quint64>& lstImageIds);
    // The writer of those files, made at the first use; it lives on the GUI thread.
    CKeywordWriter& keywordWriter();
    // The picture's tag names, later names first (favourites is no tag).
    QStringList imageKeywords(quint64 nImageId);
    QStringList imageKeywords(ImageItemContainer image);
    // Every tag name, the tag root's own among them, later names first.
    QStringList keywordNames();
    // The tag's item under the tag root; empty when no tag has the name (none is made).
    FolderItemContainer keyword(const QString& strName);
    QList<FolderItemContainer> albums();
    // Album names in ascending order; the ids in the same order into lstIds.
    QStringList albumNamesAndIds(QList<quint64>& lstIds);
    void addToAlbum(quint64 nAlbumId, const QList<quint64>& lstImages);
    // The new album's id, 0 when the dialog was cancelled or the name was empty or taken.
    qint64 createAlbum(const QList<quint64>& lstImages, QWidget* pParent);
    void setAlbumDialogFactory(FImportSettingsWindowFactory fnFactory);
    // The album dialog over an existing album; null while no factory is installed.
    std::unique_ptr<IImportSettingsWindow> albumEditDialog(quint64 nAlbumId, QWidget* pParent);
    void setAlbumEditDialogFactory(FAlbumEditWindowFactory fnFactory);
    // Every stored place text in ascending order, duplicates included.
    QStringList placeNames();
    // The folders of the type that hold every one of the pictures, as children of the type's root.
    QList<FolderItemContainer> commonFolders(const QList<ImageItemContainer>& lstImages, int nType);

    // ---- Picture lists (CContentProvider_query.cpp) ----
    // A meta-folder's pictures: the import list for the import root alone, else one catalogue query over
    // the folders (with their subfolders when setting 66 is on) or the search, restricted by the filter.
    // The folders of the file system among them go to the front of the catalogue's scan.
    QList<ImageItemContainer> metaFolderImages(const QList<FolderItemContainer>& lstFolders, int nSortType,
                                               const QHash<int, QString>* pFilter, const QHash<int, QString>* pSearch,
                                               bool bAscending);
    // The pictures of the folder holding the file, the catalogue entering the file when it is new.
    QList<ImageItemContainer> imageItemsByPath(const QString& strPath, int nSortType);
    // false as soon as one file-system folder of the list differs from its catalogue row on disk. Stats
    // the folders on the calling thread.
    bool allFileFoldersPresent(const QList<FolderItemContainer>& lstFolders);
    // The folders of the list that hold no catalogue picture stop being watched.
    void unwatchEmptyFolders(const QList<FolderItemContainer>& lstFolders);

    // ---- Import list ----
    // The import window's records under temporary ids. Stops the updater first (it reads the records), then
    // drops the old list's items from the picture cache and their pictures from CCache.
    void setImportList(const QHash<quint64, SImportItemInfo>& hashList);
    // A copy of the records; without bAll only those with a date taken and a width and height of 1 or more.
    QHash<quint64, SImportItemInfo> importList(bool bAll);
    // The picture items of the import root (folder type 5), sorted by g_sortImages. A record still without
    // date taken starts the updater; when every record has one, waits for a running updater to end. Runs
    // on the task runner's dedicated conveyor.
    QList<ImageItemContainer> importListImages(int nSortType, bool bAscending);
    // Fields 21 size, 22 width, 23 height, 25 taken, 26 created, 27 modified of the picture's record; 0 for
    // other fields and for a picture without record.
    qint64 importItemValue(ImageItemContainer item, int nField);
    // Asks the updater to stop and returns once its thread has ended.
    void stopImportUpdater();
    // The updater thread's body: fills in the records without date taken, one at a time.
    void updateImportList();
    // Replaces the records, nothing else.
    void replaceImportListForTests(const QHash<quint64, SImportItemInfo>& hashList);

    // Empties the two item caches and the shell icons.
    void destroy() override;

private:
    CContentProvider();
    ~CContentProvider() override;

    FolderItemContainer _cachedFolder(const QString& strKey);
    // The item cached under the key of the given one, or the given one after entering it: whoever loses a
    // race to cache the same key goes on with the winner's item.
    FolderItemContainer _cacheFolder(const FolderItemContainer& folder);
    ImageItemContainer _cachedImage(quint64 nId);
    ImageItemContainer _cacheImage(const ImageItemContainer& item);
    // A new item of the type under the parent, or the one already cached under its key.
    FolderItemContainer makeFolderItem(quint64 nId, int nType, const FolderItemContainer& parent);
    QList<FolderItemContainer> _folderItems(const FolderItemContainer& parent, int nType,
                                            std::stack<quint64>& stackIds);
    // The cached items of a folder: one per parent, or the root's own key.
    QList<FolderItemContainer> cachedFolderItems(quint64 nFolderId);
    bool importRecord(quint64 nId, SImportItemInfo& info);
    // Pops the ids into picture items, top first.
    QList<ImageItemContainer> _imageItems(std::stack<quint64>& stackIds);
    // Re-sorts the import root when it is sorted by date and tells the import window; without the import
    // mutex, which the receivers may take.
    void announceImportChanges(int nSortType);
    // CContentProvider_editing.cpp
    bool createFileSystemFolder(const FolderItemContainer& parent);
    bool createTag(const FolderItemContainer& parent);
    bool renameFileSystemFolder(const FolderItemContainer& folder, const QString& strName);
    int removeFileSystemFolder(const FolderItemContainer& parent, const FolderItemContainer& folder);
    // Command 2003 for the folder; with bStartEditor the tree opens its name editor.
    void selectFolder(const FolderItemContainer& folder, bool bStartEditor);
    // Command 14.
    void showInformation(const QString& strTitle, const QString& strText);
    // The invalidated cached item of the tag under the tag root, when there is one.
    void invalidateTag(quint64 nTagId);
    // The catalogue's part of a picture's tag change, run inside a catalogue change; no file, no notice.
    void linkTags(quint64 nImageId, const QStringList& lstTags, bool bAddOnly);
    // linkTags as a catalogue change of its own.
    COvideraDB::FChange tagLinking(quint64 nImageId, const QStringList& lstTags, bool bAddOnly);
    // The pictures of the folder by name, earlier names first.
    QList<quint64> folderImageIds(quint64 nFolderId);

    TSafeCache<QString, CFolderItem> m_oFolderCache{100, false};
    TSafeCache<quint64, CImageItem> m_oImageCache{100, false};
    // Written on the GUI thread, read by listings on workers.
    std::atomic<int> m_nAlbumSortType{0};
    std::atomic<int> m_nTagSortType{1};
    QHash<qint64, QIcon> m_hashShellIcons;
    // The import list, the updater handle, the delivered flag and the import sort type are guarded by the
    // import mutex, which is not recursive: nothing called while it is held may reach the import list.
    QHash<quint64, SImportItemInfo> m_hashImportList;
    QMutex m_oImportMutex;
    // Shared so that whoever drops the handle last (a finished updater found by a listing, or a stop on the
    // GUI thread) waits for the thread before deleting it; at most one exists.
    std::shared_ptr<CImportUpdater> m_pImportUpdater;
    // False while an importListImages call is under way: the updater's announcements wait for its result.
    bool m_bImportDelivered = true;
    int m_nImportSortType = 0;
    std::atomic<bool> m_bImportStop{false};
    std::unique_ptr<IProviderCatalog> m_pCatalog;
    // Made at the first use, dropped by destroy(); the mutex guards the handle.
    TIfaceContainer<CKeywordWriter> m_pKeywordWriter;
    QMutex m_oWriterMutex;
    FImportSettingsWindowFactory m_fnAlbumDialogFactory; // GUI thread only
    FAlbumEditWindowFactory m_fnAlbumEditDialogFactory;  // GUI thread only
};

// The text split at ",", each part trimmed, empty parts dropped.
QStringList g_splitKeywords(const QString& strText);
