#pragma once

// The catalogue: the one process-wide object of both programs over the three SQLite files "ov.dat"
// (folders, pictures, metadata, tags, calendar), "thumbs.dat" (thumbnails) and "dstorage.dat" (blob rows
// and settings). The engine is loaded at run time. Used from the GUI thread, the task runner's workers,
// the catalogue's own workers, the folder watcher's threads and the import thread: every statement on a
// connection runs under that connection's re-entrant lock, and so does every sequence that must not be
// split (an insert and its new row id, a look-up followed by an insert).
// Lock order: a picture's own lock, then main, then thumbnails. The blob store is never in a transaction.
//
// The operations are kept in files by concern: COvideraDB.cpp (files, connections, statement runner,
// transactions), COvideraDB_schema.cpp (schema, initial rows, version test, the SQL functions),
// COvideraDB_metadata.cpp (single metadata values), COvideraDB_storage.cpp (the blob store's rows),
// COvideraDB_exclusion.cpp (excluded folders), COvideraDB_sync.cpp (folder synchronisation), COvideraDB_identity.cpp
// (picture identity, file checks and single-value look-ups), COvideraDB_folders.cpp (the folder tree: ids by path,
// adding, chains, renaming, removal), COvideraDB_network.cpp (the network and default folders, the shell's names),
// COvideraDB_lookups.cpp (tree levels and small look-ups), COvideraDB_images.cpp (adding pictures and
// reading their metadata), COvideraDB_tags.cpp (tags into picture files); the other concerns add files of
// their own.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <FreeImage.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stack>
#include <thread>

#include "CCriticalSection.h"
#include "DB/CDBStatement.h"
#include "DB/SSqliteEngine.h"
#include "QLM.h"
#include "platform/CSharedLibrary.h"
#include "tools/TSingleton.h"
#include "tools/WinUtils.h"

struct sqlite3;
namespace platform
{
class CReadOnlyFile;
struct SMount;
}
class CImageQueryBuilder;
class CPictureFileReader;
class ICatalogNotifier;
struct SImageMetadata;
struct SImageMetadataValue;
namespace Exiv2
{
class Image;
}

// A catalogue folder's id and full path (the watched folders); for metadata lists the field number and
// its text.
struct _SIDFullPath
{
    quint64 ID = 0;
    QString FullPath;
};

// The calendar folders that a picture was filed into, for the caller to refresh.
struct _SImageCalendar
{
    quint64 nYear = 0;
    quint64 nMonth = 0;
    quint64 nDay = 0;
};

class COvideraDB : public TWindowsSingleton<COvideraDB>
{
    friend class TWindowsSingleton<COvideraDB>;

public:
    // FolderNames.TYPE; the root folder of each kind has the id equal to its kind.
    enum DB_FOLDER_TYPES
    {
        FT_DESKTOP = 1,
        FT_EVENTS = 2,
        FT_CALENDAR = 3,
        FT_KEYWORDS = 4,
        FT_IMPORT = 5,
        FT_SERVICES = 6,
        FT_PELTO_FILES = 7,
        FT_FAVORITES = 8,
    };

    enum DB_ITEM
    {
        DBI_IMAGE = 0,
        DBI_FOLDER = 1,
    };

    // The rows of the blob store (DataStorage in "dstorage.dat"); the main program writes them, both
    // programs read them.
    enum DB_STORAGE_ROWS
    {
        DS_SETTINGS = 1,         // the settings store's saved form
        DS_UPDATE_PERIOD = 2,    // 32-bit int
        DS_SEARCH_FOLDERS = 3,   // folder list
        DS_EXCLUDED_FOLDERS = 4, // folder list
        DS_RUN_MONITOR = 5,      // 32-bit int flag
        DS_RUN_SCANNER = 6,      // 32-bit int flag
        DS_DEVICE_ACTION = 7,    // 32-bit int
        DS_SMALL_IMAGES = 8,     // 32-bit int flag
    };

    // The three connections, in lock order.
    enum DB_CONNECTION
    {
        DBC_MAIN = 0,
        DBC_THUMBS = 1,
        DBC_STORAGE = 2,
    };
    static constexpr int DB_CONNECTION_COUNT = 3;

    // A file's attributes as a directory listing hands them over; only the creation time, the last-write
    // time and the size are used.
    struct SFileAttributeData
    {
        quint32 dwFileAttributes = 0;
        FILETIME ftCreationTime{0, 0};
        FILETIME ftLastAccessTime{0, 0};
        FILETIME ftLastWriteTime{0, 0};
        quint32 nFileSizeHigh = 0;
        quint32 nFileSizeLow = 0;
    };

    // Longest path the catalogue stores or builds (also the path records of the blob store).
    static constexpr int MAX_PATH_LENGTH = 260;
    static constexpr const char* DB_VERSION = "0.7.55";
    static constexpr const char* DEFAULT_ENGINE = "libsqlite3.so.0";

    // The layout of "ov.dat" is numbered apart from the program's version text: PRAGMA user_version holds
    // the number of the last upgrade step the file went through (a file of before the numbering counts as 1).
    // Each step brings the file from the step before it to its own number, in a transaction of its own.
    struct SSchemaStep
    {
        int nVersion = 0;
        QStringList lstStatements;
    };
    static constexpr int SCHEMA_VERSION_FIRST = 1;
    // Opening's answer for an "ov.dat" that a later program wrote: the file is left untouched. It follows
    // the QLM::REZ_DB_ codes.
    static constexpr QLM::RESULTS REZ_DB_NEWER_SCHEMA = 7;
    // The program's own steps, in order.
    static const QList<SSchemaStep>& schemaSteps();

    // How a catalogue object is made; the singleton takes the process's options (setProcessOptions).
    struct SOptions
    {
        // The folder-monitor program takes no named lock and relies on the engine's file locking.
        bool bMonitor = false;
        QString strEngineLibrary = QString::fromLatin1(DEFAULT_ENGINE);
        // A busy statement is called again after nBusySleepMs, at most nBusyCalls times in all.
        int nBusyCalls = 10000;
        int nBusySleepMs = 100;
        // A statement or change of the GUI thread waits at most this long for another program's lock: a read,
        // or a write whose caller needs its outcome at once, then answers busy; a write that stands alone or
        // a change is kept in the write queue (see change()); either way the user is told. Worker threads
        // keep the whole budget.
        int nGuiBusyMs = 2000;
        // Tests only: the creation statement with this index fails as a broken statement would.
        int nFailingCreationStep = -1;
        // Tests only: runs when a cut of a long transaction has committed, before its transaction begins again.
        std::function<void()> fnAfterCut;
        // Benchmarks only: the rollback journal with full syncs, as the files ran before the write-ahead log.
        bool bLegacyJournal = false;
        // Tests only: steps past the program's own, as a later program would bring.
        QList<SSchemaStep> lstExtraSchemaSteps;
    };

    // Set by main before the first getInstance().
    static void setProcessOptions(const SOptions& options);
    static SOptions processOptions();

    // Opens the catalogue (see isOpened). The singleton uses the process options; tests make their own.
    // In the main program the constructor first waits for the named lock "Tarvik.Ovidera.Mutex", which
    // the object then holds until it is deleted: a second start waits here for the first one to end.
    explicit COvideraDB(const SOptions& options);
    ~COvideraDB() override;

    bool isOpened() const { return m_bOpened; }
    // Whether this open created "ov.dat": the first start, or a start that set a damaged catalogue aside.
    bool isNewDatabase() const { return m_bNewDatabase; }
    // What opening answered: 0 or one of the QLM::REZ_DB_ codes.
    QLM::RESULTS openResult() const { return m_nOpenResult; }
    // Why the catalogue did not open, for the user: names the file and what was left as it was.
    QString openProblem() const;
    // What opening did that the user must hear of (a damaged file set aside and where it went); empty
    // when nothing happened. A damaged thumbnail store is set aside silently: its pictures are made again.
    QStringList openNotices() const { return m_lstOpenNotices; }
    // The schema version of the open "ov.dat" (user_version), and the one this program writes.
    int schemaVersion();
    int currentSchemaVersion() const;
    // The marker a program leaves in the catalogue's folder while it has the files open; found at the next
    // start, it says the last run did not end cleanly and every file is checked.
    static QString runMarkerPath(bool bMonitor);

    // Full paths of the three files under <data>/Tarvik/OV, making the folders: 0, or 1 when there is no
    // data folder, a folder cannot be made or the path would pass MAX_PATH_LENGTH.
    static int catalogPath(QString& strPath);
    static int thumbsPath(QString& strPath);
    static int storagePath(QString& strPath);

    // ---- Statement runner ----
    // Runs the statement text (with values bound, exactly one statement) on the connection under its lock,
    // handing every row to the reader. A statement that meets another program's lock waits for it up to
    // nBusyCalls * nBusySleepMs (SOptions): with the connection's lock let go between attempts when no
    // caller above holds it, else with it held. On the GUI thread a read waits nGuiBusyMs at most; a write
    // that stands alone (no reader, no caller above holding the connection's lock, no transaction level of
    // the GUI thread's own) waits as long, then goes to the write queue and answers SQLITE_OK, since the
    // queue makes it in order or tells the user it could not. While the queue holds writes, the GUI
    // thread's standalone writes join it, and its reads wait for it (nGuiBusyMs at most, or not at all
    // while a caller above holds the lock), so that the GUI never reads a catalogue that lacks one of its
    // own changes. Every busy answer of the GUI thread is told to the user once (setProblemReporter) until
    // a statement of the GUI thread runs again. While waits are abandoned (abandonBusyWaits) it does not
    // wait at all. Answers the engine's result:
    // Every other statement of the GUI thread (a write whose caller holds the connection's lock or reads
    // its rows, a write inside a transaction level of the GUI thread's own) waits nGuiBusyMs at most as
    // well and then answers SQLITE_BUSY: nothing of it was written, the user hears that the catalogue is
    // busy (not that a write was refused), and inside a level of the GUI thread's own the rest of its
    // writes are refused until the outermost end, which answers false.
    // SQLITE_OK (0) when every statement ran to its end, SQLITE_BUSY (5) when the budget ran out or the
    // wait was abandoned,
    // SQLITE_MISUSE when the connection is not open or values come with several statements, SQLITE_ABORT
    // for a write inside a transaction that already failed. A write the file refuses is always logged,
    // rolls the open transaction back whole and is reported once per run (setProblemReporter).
    int exec(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql, const SQL_VALUES& values = {},
             const FRowReader& fnReader = {});
    // The same for a wide statement; 1 (SQLITE_ERROR) when it is empty.
    int execW(DB_CONNECTION eConnection, const QString& strSql, const SQL_VALUES& values = {},
              const FRowReader& fnReader = {});
    // Runs one inserting statement and answers the new row id, or 0 when it did not finish or added no row
    // (so that a busy or ignored insert never hands back an older row's id). Never queued: on the GUI
    // thread outside a change it answers 0 once the GUI thread's bound has passed (see changeNow).
    qint64 insertW(DB_CONNECTION eConnection, const QString& strSql, const SQL_VALUES& values = {});

    CCriticalSection* connectionLock(DB_CONNECTION eConnection) { return &m_aoLocks[eConnection]; }

    // What the runner did since the catalogue opened, over all connections: statements run, and how many
    // of them the engine had to compile. A statement text that comes again is compiled once per connection
    // and kept (the last STATEMENT_CACHE_SIZE texts of each connection). nRunOnGui counts the statements
    // run on the application's GUI thread, whose work per user action must stay bounded.
    struct SStatementCounts
    {
        quint64 nRun = 0;
        quint64 nCompiled = 0;
        quint64 nRunOnGui = 0;
    };
    SStatementCounts statementCounts() const;
    static constexpr int STATEMENT_CACHE_SIZE = 64;

    // ---- Transactions on main and thumbnails ----
    // Counted levels shared by all threads: the first begin starts BEGIN IMMEDIATE on main and thumbnails,
    // the last end commits. A thread whose own pairs are all closed has its work committed before its end
    // returns, even inside another thread's transaction, and no transaction lives longer than 2 s. False
    // when the transaction failed: then everything since its begin was rolled back.
    // On the GUI thread the begin waits nGuiBusyMs at most, for another program's lock and for the GUI
    // thread's changes still waiting in the write queue. A pair that cannot begin by then is refused
    // whole: its begin and its end answer false, every write inside it is refused (SQLITE_ABORT) and
    // nothing of it is written; the user hears that the catalogue is busy. The levels of the other
    // threads are not touched by it.
    bool beginTransaction();
    bool endTransaction();
    // A level that a caller holds gets its transaction again (after closed connections); with no level
    // open nothing is begun. False when the begin failed or gave up.
    bool beginTransactionRaw();
    // The folder monitor's pause for the main program: while it lasts, a statement or begin that meets
    // another program's lock gives up at once with SQLITE_BUSY instead of waiting (the main program may
    // hold the lock for as long as it runs, and the pause waits for every thread of the monitor). Such a
    // give-up is logged only: it fails no transaction level and is not reported as a failed write; a
    // begin that gave up answers false with its level counted. Its callers do the work again after the
    // pause. Any thread.
    void abandonBusyWaits(bool bAbandon);
    bool busyWaitsAbandoned() const { return m_bAbandonWaits.load(); }
    // Commits whatever is open, the levels untouched.
    bool commitTransactionRaw();
    int transactionLevel();

    // The user hears of a write the files refused, once per run, through this (any thread may call it).
    using FProblemReporter = std::function<void(const QString& strMessage)>;
    void setProblemReporter(FProblemReporter fnReporter);

    // ---- A user's change while another program holds the catalogue (COvideraDB_queue.cpp) ----
    // The work of one change, made inside one transaction: true when all of it was made. It may run later
    // on the catalogue's writer thread, so it holds its values, not references into the caller's frame.
    using FChange = std::function<bool()>;
    // What follows a change once it is committed (telling the views, work that reads what it wrote); it
    // runs on the thread that made the change, with no catalogue lock held.
    using FAfterChange = std::function<void()>;
    enum CHANGE_RESULT
    {
        CR_DONE,   // made and committed
        CR_QUEUED, // kept in the write queue: made later in order, or the user hears that it was not
        CR_FAILED, // not made (the file refused it, or the catalogue is not open)
        CR_BUSY,   // not made, nothing of it written: another program held the catalogue past the GUI
                   // thread's bound (changeNow); the user was told
    };
    // Runs the change inside one transaction. On the GUI thread the transaction's begin waits nGuiBusyMs
    // at most for another program's lock; a change that cannot begin by then, or that comes while earlier
    // writes wait in the queue, goes to the queue whole (nothing of it was written) and the user is told
    // once per busy spell. The writer thread makes the queue's entries one after another, in the order
    // the GUI thread made them, each with the whole busy budget; the first one that cannot be made ends
    // the queue, and the user hears how many changes were not saved. Elsewhere, and inside a change,
    // the work runs at once with the whole budget.
    CHANGE_RESULT change(FChange fnChange, FAfterChange fnMade = {});
    // A change whose caller needs its outcome before it goes on (the new album's or tag's id to show it):
    // made at once inside one transaction, never queued. On the GUI thread outside a level of its own it
    // waits nGuiBusyMs at most, for another program's lock and for the changes still in the write queue,
    // and then answers CR_BUSY with nothing written, the user told once per busy spell; the caller does
    // not do what the change was for. Elsewhere it waits with the whole budget, as change() does.
    CHANGE_RESULT changeNow(const FChange& fnChange);
    // Entries of the write queue not yet made (the one being written among them).
    int queuedWrites() const { return m_nQueuedWrites.load(); }
    // Waits until the queue is empty, nMs at most; true when it is.
    bool waitForQueue(int nMs);
    // Makes (or gives up) every entry of the queue, each with the whole budget, and ends the writer thread
    // (the next entry starts it again). The catalogue's end does the same.
    void finishQueue() { stopQueueWorker(); }

    // Stops the workers, commits and closes the three connections. Also run by the destructor.
    void destroy() override;

    // ---- Metadata values (Metadata for pictures, FolderMetadata for folders) ----
    // An empty value deletes the row; otherwise the value (UTF-8) replaces the item's value of the field.
    // True when the value was stored (or deleted).
    bool setMetadata(quint64 nId, DB_ITEM eItem, QLM::METADATA_FIELDS eField, const QByteArray& baValue,
                     quint64 nSortingValue);
    bool setMetadataW(quint64 nId, DB_ITEM eItem, QLM::METADATA_FIELDS eField, const QString& strValue,
                      quint64 nSortingValue);
    // Field 27 as a FILETIME; 0 when there is none.
    quint64 modificationTime(quint64 nId, DB_ITEM eItem);

    // ---- Blob store rows (never inside a transaction: a write is on disk when it returns, or waits in the
    // GUI thread's write queue) ----
    // Stores nLength bytes as the row's value, replacing what was there; false when the write failed (the
    // old value stays).
    bool writeStorage(qint64 nRow, const char* pData, int nLength);
    // With a buffer: *pnSize is the buffer's capacity on entry; at most that many bytes of the value are
    // copied and *pnSize becomes the value's real length, so that a caller can tell a value that grew
    // since it asked its size. True when bytes were copied (false for a missing or empty row, and for a
    // buffer without a size). With only a size: *pnSize becomes the row's ValueSize (0 without a row) and
    // the result says whether the row exists. With neither: false.
    bool readStorage(qint64 nRow, char* pBuffer, int* pnSize);
    // The integer rows (2, 5, 6, 7, 8): four bytes, little-endian. A missing or short row reads nDefault.
    int readStorageInt(qint64 nRow, int nDefault = 0);
    bool writeStorageInt(qint64 nRow, int nValue);

    // ---- Folder lists (rows 3 and 4, COvideraDB_storage.cpp) ----
    // Records of MAX_PATH_LENGTH UTF-16LE code units, one path each, zero-terminated and zero-padded.
    // Writing takes the paths from the top of the stack down (the stack is left empty), so a list reads
    // back reversed: every user treats a list as a set. A path of MAX_PATH_LENGTH units or more would spill
    // into the next record: it is left out with a soft assertion.
    void writePathList(qint64 nRow, std::stack<QString>& stkPaths);
    // Pushes the whole records, first record first; false (nothing pushed) when the row does not exist.
    bool readPathList(qint64 nRow, std::stack<QString>& stkPaths);
    // Row 3, or the defaults when the row does not exist (a stored empty list stays empty).
    void searchFolders(std::stack<QString>& stkPaths);
    // The home folder, the root of every other fixed local volume, then the Pictures folder (not made).
    static void defaultSearchFolders(std::stack<QString>& stkPaths);
    void setSearchFolders(std::stack<QString>& stkPaths);
    // Row 4, or the defaults when the row does not exist.
    void excludedFolders(std::stack<QString>& stkPaths);
    // "/usr", "/opt" and the cache folder (GenericCacheLocation), where the system put its own files.
    static void defaultExcludedFolders(std::stack<QString>& stkPaths);

    // ---- Excluded folders (COvideraDB_exclusion.cpp) ----
    // Whether the path is an excluded folder or lies below one: whole path components, case-sensitive,
    // so "/opt" holds "/opt/x" but neither "/opt2" nor "/home/u/options". The monitor program fills no
    // excluded set, so there it is always false.
    bool isPathExcluded(const QString& strPath);
    // The same test over the path list alone, for whoever holds a list of their own (the scanner).
    static bool isPathInFolders(const QString& strPath, const std::set<QString>& setFolders);
    // Whether the folder (by id) lies in an excluded folder.
    bool isExcluded(quint64 nFolderId);
    // Stores row 4, refreshes the excluded set, re-includes the folders that left the list and excludes the
    // new ones (exact string membership); the stack is left empty. The same list again changes nothing.
    void setExcludedFolders(std::stack<QString>& stkPaths);
    // The pictures below the path leave the calendar and the tags (albums kept); calendar and tag folders
    // left empty go. The views hear of it once the main lock is free.
    void excludeFolder(const QString& strPath);
    // The folders below the path get field 27 "0": their next full pass reads them again.
    void includeFolder(const QString& strPath);
    // Catalogued pictures in the file-system folders at or below the path that are not excluded.
    int imageCountInPath(const QString& strPath);

    // ---- Folder synchronisation (COvideraDB_sync.cpp) ----
    // Brings one file-system folder in line with the disk. nMode 1 (full, the scan worker): subfolders and
    // pictures added, changed pictures refreshed, vanished ones removed, and the folder's last-write time
    // stored as field 27 once the pass is complete; it runs only while the folder is pending and ends after
    // the current item when it leaves the pending set. nMode 0 (folders only, the provider): subfolders
    // added and vanished ones removed with their pictures. Symbolic links are never followed or added; the
    // Network folder keeps its children; a catalogued mount root that is not mounted now is left alone.
    // The desktop root is read at most once in 3000 ms. False when the folder cannot be reached.
    bool syncFolder(quint64 nFolderId, int nMode, void* pWindow = nullptr);
    // The folder's last-write time on disk is not 0 and equals field 27 (never for the desktop root).
    bool isFolderUpToDate(quint64 nFolderId);
    // The pictures of the file's folder when the folder is current (ascending false); otherwise the chain
    // of folders is made, the file alone is added and answered, and the folder becomes the scan worker's
    // pending set. Either way the folder is handed to the watcher. The size of out; 0 when the path has no
    // folder part or the folder cannot be entered.
    unsigned int imagesForFile(const QString& strPath, std::stack<quint64>& out, QLM::SORTING_TYPE eSort);

    // ---- Adding pictures (COvideraDB_images.cpp) ----
    // Enters the file into the catalogue: the Images row (OrigFormat from the content), type-1 links to the
    // folders, fields 26 and 21 and, with bFillMetadata, field 27 and everything its metadata say (tags,
    // calendar day, embedded thumbnail, duplicate key; bNoTagsAndCalendar leaves out the IPTC tags and the
    // calendar). A known path answers its id with *pbExisted set and writes nothing. 0 when the file is
    // missing, not a picture, unreadable for the metadata library or of a size the program does not handle
    // (such a picture leaves no row). With bMakeThumbnail the file is decoded for a thumbnail when
    // its metadata held none. pCalendar receives the calendar folders the picture was filed under.
    quint64 addImage(bool* pbExisted, const QList<quint64>& lstFolders, const QString& strShortName,
                     const QString& strFullPath, bool bFillMetadata, bool bNoTagsAndCalendar,
                     _SImageCalendar* pCalendar, bool bMakeThumbnail);
    // Reads the file's metadata into the picture's rows: through Exiv2 when it knows the file, else from
    // the header (ICO, PCX, PNG, TARGA). False when they cannot be read or the size is not handled, with
    // one log line naming the file and the reason. *pbThumbnailStored tells whether the embedded thumbnail was stored.
    bool fillMetadata(quint64 nId, const QString& strPath, bool bNoTagsAndCalendar, _SImageCalendar* pCalendar,
                      bool* pbThumbnailStored);
    // The same from an image whose metadata were read; throws Exiv2::AnyError when they cannot be taken
    // apart (before anything is stored).
    // strPath names the file in the log line of a refusal (the image's own path when empty).
    bool fillMetadataFromImage(quint64 nId, const Exiv2::Image& image, bool bNoTagsAndCalendar,
                               _SImageCalendar* pCalendar, bool* pbThumbnailStored, const QString& strPath = QString());
    // Size and date taken (the creation time) of an ICO, PCX, PNG or TARGA file; false for other formats or
    // when the header cannot be read or its size is not handled.
    bool fillHeaderMetadata(FREE_IMAGE_FORMAT eFormat, quint64 nId, const QString& strPath, bool bNoCalendar,
                            _SImageCalendar* pCalendar);

    // ---- Tags into picture files (COvideraDB_tags.cpp) ----
    // Replaces the IPTC keywords of the picture's JPEG file by its tags (the later name first), under the
    // picture's lock and with its rewrite mark, and stores the written file's size and time in its row. Only
    // for a change of the picture's tags the user made: cataloguing never writes a file. Other files and
    // files the metadata library cannot read are left as they are; nothing is reported. Without its mark
    // stored (addRotateImage) the file is left as it is too.
    void writeKeywords(quint64 nId);
    // The IPTC and XP keywords of the picture's JPEG file, as cataloguing takes them for its tags; false
    // for any other file, or one that cannot be read.
    bool fileKeywords(quint64 nId, QStringList& lstNames);

    // ---- Picture identity, file checks and single values (COvideraDB_identity.cpp) ----
    // The duplicate key "<name>_<size>_<date taken>" of the Hash column, by which the import knows a picture
    // it has seen in another folder or on another drive. What is not given comes from the catalogue: the
    // short name, the texts of fields 21 and 25 (empty when there is none).
    void setImageHash(quint64 nId, const QString& strName = QString(), std::optional<qint64> nSize = {},
                      std::optional<qint64> nDateTaken = {});
    // The key's text of those parts.
    static QString imageHashText(const QString& strName, const QString& strSize, const QString& strDateTaken);
    // Whether some catalogued picture has that key; false for a null name.
    bool hasImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken);
    // Whether the file is a picture of a size the program handles (Exiv2 measures what it knows, the header
    // readers ICO, PCX, PNG and TARGA). Width and height are set whenever they could be read, so a caller
    // can tell a damaged picture (below 1) from one that is too large. Never throws.
    static bool isCorrectImage(const QString& strPath, int& nWidth, int& nHeight);
    // Whether the folder or any folder below it holds a picture FreeImage knows by name and content. Dot
    // names are hidden, links are not followed and only regular files count; unlistable folders are skipped.
    // A set stop flag ends the walk early with false.
    static bool containsImages(const QString& strFolder, const std::atomic<bool>* pbStop = nullptr);
    // FreeImage's type of the file by content; FIF_UNKNOWN when it does not know it or cannot read it.
    static FREE_IMAGE_FORMAT imageFormat(const QString& strPath);
    // FreeImage knows a format for the name's extension / recognises the file's content.
    static bool isImageName(const QString& strPath);
    // The format a file name's extension names (as FreeImage_GetFIFFromFilename tells it, from a table
    // made once); FIF_UNKNOWN for none. Any thread.
    static FREE_IMAGE_FORMAT formatOfName(const QString& strPath);
    static bool isImageFile(const QString& strPath);
    // The same of a file already open (one open for this and its times); the same answers, from the
    // descriptor.
    static bool isImageFile(const platform::CReadOnlyFile& file);
    // 32 lower-case hexadecimal digits of the file's bytes; empty when the file cannot be read, which
    // callers read as "unknown" (never equal to a digest).
    static QString fileMD5(const QString& strPath);
    // The picture's OrigFormat; -1 when there is no row.
    int origFormat(quint64 nId);
    // Field 25 read as a FILETIME; 0 when there is none.
    qint64 dateTaken(quint64 nId);
    // The sort value of the field; 0 when there is none.
    qint64 sortingValue(quint64 nId, QLM::METADATA_FIELDS eField);
    // The field's display name; empty when there is none.
    QString metadataName(QLM::METADATA_FIELDS eField);
    // When the program last looked for an update (FILETIME); 0 before the first look.
    qint64 lastUpdateTime();
    void setLastUpdateTime(qint64 nTime);

    // ---- Thumbnail store (thumbs.dat, COvideraDB_thumbs.cpp) ----
    // Longest side of a made thumbnail; also the decoder's scale hint for JPEG sources and stored JPEGs.
    static constexpr int THUMBNAIL_SIDE = 300;
    // Inserts or replaces the picture's row; nOption 0 is a made thumbnail, n >= 1 an embedded Exif
    // thumbnail turned and mirrored upright when read by the orientation it stands for (1, 91, 181, 271:
    // a counter-clockwise turn by n - 1 degrees; 1002, 1004, 1005, 1007: the mirrored orientations 2, 4,
    // 5, 7; g_embeddedThumbOption). True when the row was written.
    bool writeThumb(quint64 nId, int nWidth, int nHeight, const BYTE* pBytes, int nBytes, int nOption);
    // Makes the thumbnail of a decoded picture (PNG or ICO sources as 32-bit PNG, others as JPEG) and
    // stores it top row first. With bApplyOrientation the source is a bitmap as FreeImage decoded it and is
    // turned by its Exif orientation; without, it is already upright and top row first. True when stored.
    bool setThumbnail(quint64 nId, FIBITMAP* pSource, FREE_IMAGE_FORMAT eFormat, bool bApplyOrientation);
    // Decodes the picture file (strPath, or the catalogue's path when it is null) and stores its thumbnail.
    // The two texts, when given, get the picture's own pixel size (empty when it does not decode).
    bool createThumbnail(quint64 nId, QString* pstrWidth = nullptr, QString* pstrHeight = nullptr,
                         const QString& strPath = QString());
    // The stored thumbnail, upright, 32 bits per pixel, top row first, owned by the caller
    // (FreeImage_Unload); null when there is none, it cannot be decoded or the file changed since.
    FIBITMAP* thumbnail(quint64 nId);
    // The picture file's last-write time equals the stored field 27.
    bool isImageUpToDate(quint64 nId);
    void removeThumbnail(quint64 nId);
    // The stored size; false when there is no row.
    bool thumbnailSize(quint64 nId, int* pnWidth, int* pnHeight);

    // ---- Workers (COvideraDB_workers.cpp) ----
    // The rotation worker drops rewrite marks older than a second and commits a transaction that has been
    // open for 2 s; both programs run it. Starting a running worker does nothing; stopping waits for the
    // thread.
    void startRotateWorker();
    void stopRotateWorker();
    // COMMIT on main and thumbnails, and BEGIN again while a level is open (the levels untouched); the
    // blob store is never in it. False when the commit failed (the transaction was rolled back).
    bool flushTransaction();
    // The same once the open transaction is 2 s old; true when nothing was due.
    bool flushIfDue();

    // Rewrite marks (RotateImages): whoever rewrites a picture file marks it first, under the picture's
    // lock, so that the folder watcher takes the change for the program's own and a removal keeps it.
    // True when the mark is stored: only then may the file be rewritten. Never queued; on the GUI thread
    // it waits nGuiBusyMs at most for another program's lock (the user then hears that the catalogue is
    // busy), on other threads the whole budget.
    bool addRotateImage(quint64 nId);
    // Restamps an existing mark; false (nothing changed) without one.
    bool touchRotateImage(quint64 nId);
    void removeRotateImage(quint64 nId);

    // The folder-scan worker synchronises, one after another, the folders in the pending set (main
    // program only).
    void startScanWorker();
    void stopScanWorker();
    // Makes the pending set equal to the given one; a folder taken out ends its running pass early.
    void setScanFolders(const std::set<quint64>& setFolders);
    bool isScanPending(quint64 nFolderId);
    // A stop was asked of the scan worker: its per-folder step returns at once.
    bool isScanStopping() const { return m_bScanStop.load(); }
    // What the scan worker does for one pending folder; null restores the folder synchronisation.
    using FScanStep = std::function<void(quint64 nFolderId)>;
    void setScanStep(FScanStep fnStep);

    // The picture's own lock, one object per id for the catalogue's life (until destroy). Every reader
    // and writer of a picture file holds it around the file access, before the main lock.
    CCriticalSection* imageLock(quint64 nId);

    // The folder-monitor program closes the three connections while the main program runs (committing
    // the open transaction first) and opens them again afterwards, with the SQL functions registered.
    void closeConnections();
    void reopenConnections();

    // ---- Removing pictures (COvideraDB_remove.cpp) ----
    // Drops the thumbnail in every case; a NotDeleteImages row (used up) or a RotateImages row keeps the
    // picture. True when its Images, Metadata and FolderList rows are gone.
    bool removeImage(quint64 nId);
    // False when no picture has the path.
    bool removeImageByPath(const QString& strPath);

    // ---- Refreshing and renaming pictures (COvideraDB_refresh.cpp) ----
    // Re-reads the file's times and size (from pAttributes when given); when the last-write time differs
    // from field 27, or bForce is set, drops the thumbnail and stores fields 26, 27 and 21. False when
    // nothing changed or the file cannot be read (then nothing is written). Takes the picture's lock.
    bool updateImage(bool bNoTagsAndCalendar, quint64 nId, const QString& strPath,
                     const SFileAttributeData* pAttributes, bool bRefillMetadata, bool bNotify, bool bForce);
    // Moves the picture's row to another file name in the same folder; id, tags, albums and short name
    // stay. False when the name is not a plain file name or the new path would not fit MAX_PATH_LENGTH.
    bool renameImage(quint64 nId, const QString& strNewName);

    // ---- Schema ----
    // "SELECT V FROM DBVersion"; "UNKNOWN" without a row or the table.
    QString dbVersion();
    // The Exiv2 key of each metadata field that has one, read from MetadataNames at open.
    QMap<int, QByteArray> metadataKeys();

    // ---- Picture query (COvideraDB_query.cpp) ----
    // The pictures a view shows, as ids pushed in display order reversed (the caller pops them). Without
    // a search map the folders are popped and listed (folder 8 adds the favourites; exactly [8] is the
    // favourites form and leaves the stack alone; an empty stack runs nothing); with one, the folders are
    // unused. Every filter restricts the result. Keys are QLM::SEARCH_FIELDS. ascending true sorts the
    // statement descending. The monitor program lists folders only, by name. Answers out's size.
    unsigned int images(std::stack<quint64>& folders, std::stack<quint64>& out, QLM::SORTING_TYPE eSort,
                        std::map<int, QString>* pSearchMap, std::map<int, QString>* pFilterMap, bool bAscending);
    // The favourites: every rated picture (metadata 24), restricted only by the filter's picture size.
    unsigned int images(std::stack<quint64>& out, QLM::SORTING_TYPE eSort, std::map<int, QString>* pFilterMap,
                        bool bAscending);
    // Whether the calling thread's last picture query gave up because the catalogue was busy (its answer
    // then says nothing about the folders).
    static bool lastImageQueryBusy();

    // ---- Albums, tags and favourites (COvideraDB_albums.cpp) ----
    // Albums are folders of type 2 under root 2, tags of type 4 under root 4 (names alike in any letter
    // case); a picture is a favourite when it has metadata 24, and the favourites row 8 is never a tag.
    // Look-ups answer the last row found, 0 when none. Lists answer the size of the caller's container.
    // The album of that name under the parent, made there when missing (the same name under another
    // parent is another album).
    quint64 addEvent(quint64 nParent, const QString& strName, bool* pbExisted = nullptr);
    // The tag of that name anywhere, made under the tags root when missing.
    quint64 addKeyword(const QString& strName, bool* pbExisted = nullptr);
    // The tag of that name; 0 when there is none and bCreate is false.
    quint64 keywordID(const QString& strName, bool bCreate);
    quint64 findKeyword(const QString& strName);
    quint64 findEvent(const QString& strName);
    // The link writers answer whether the statement was stored.
    bool addToEvent(quint64 nEvent, quint64 nImage);
    bool addToKeyword(quint64 nKeyword, quint64 nImage);
    bool removeFromFolder(quint64 nFolder, quint64 nImage);
    // The picture leaves every calendar folder.
    bool removeFromFolders(quint64 nImage);
    int keywordNames(quint64 nImage, std::stack<QString>& out);
    int imageKeywords(quint64 nImage, std::stack<std::pair<quint64, QString>>& out);
    int imageKeywordIDs(quint64 nImage, std::stack<quint64>& out);
    // Every folder of type 4 but 8, the tags root among them.
    int allKeywordNames(std::stack<QString>& out);
    int allEvents(std::stack<quint64>& out);
    int imageEvents(quint64 nImage, std::stack<quint64>& out);
    int imageEventSet(quint64 nImage, std::set<quint64>& out);
    // Every stored folder place, duplicates included.
    void allEventPlaces(std::stack<QString>& out);
    // The folders of the type that hold every picture of the stack (which is emptied); nothing for none.
    int commonFolders(std::stack<quint64>& images, int nType, std::stack<quint64>& out);
    // A null or empty place deletes it.
    bool setEventPlace(quint64 nEvent, const QString& strPlace);
    QString eventPlace(quint64 nEvent);
    qint64 eventDate(quint64 nEvent);
    bool folderHasImages(quint64 nFolder);
    bool hasChildren(quint64 nFolder);
    bool folderExists(quint64 nFolder);
    // 0 when there is no such folder.
    int folderType(quint64 nFolder);
    // Whether the picture is in any of the folders (the stack is emptied); false without folders.
    bool isInFolders(std::stack<quint64>& folders, quint64 nImage);
    bool isNotInCalendar(quint64 nImage);
    // Every folder of the picture is reported to the notifier.
    void notifyImageFolders(quint64 nImage);
    // Remove the albums and tags that hold no picture, with their tree links; roots 2, 4 and 8 stay.
    void removeEmptyEvents();
    void removeEmptyKeywords();

    // ---- Calendar (COvideraDB_calendar.cpp) ----
    // Years, months and days are folders of type 3 under root 3, named by their number without zeros.
    int calendarYears(int nFirstYear, int nLastYear, std::stack<quint64>& out);
    int calendarMonth(int nYear, int nMonth, std::stack<quint64>& out);
    int calendarDay(int nYear, int nMonth, int nDay, std::stack<quint64>& out);
    // Removes the calendar folders that hold no picture, with their tree links; root 3 stays.
    void removeEmptyCalendarFolders();
    // Files the picture into its year, month and day by its date taken (metadata 25), making the levels
    // on first use; a picture without a date taken is left out. The record gets the three folder ids once
    // the entry is complete.
    void makeCalendarEntry(quint64 nImage, _SImageCalendar* pCalendar = nullptr);
    // Moves a picture whose date taken changed, removes the levels left empty and reports the calendar
    // root and the picture's old and new folders.
    void updateCalendarEntry(quint64 nImage);

    // The engine's entry points (all null when it is not loaded).
    const SSqliteEngine& engine() const { return m_oEngine; }

    // ---- Change notification ----
    // The content provider installs itself here; null removes it. Every change the catalogue makes to
    // folders and pictures is reported to it outside the main lock.
    void setNotifier(ICatalogNotifier* pNotifier);
    ICatalogNotifier* notifier() const;

    // ---- Folders (COvideraDB_folders.cpp) ----
    // The id of the picture or folder with that FullPath (the last row); 0 when none.
    quint64 itemID(const QString& strPath, DB_ITEM eItem);
    quint64 folderID(const QString& strPath);
    quint64 imageID(const QString& strPath);
    // Empty when there is no such row.
    QString fullPath(quint64 nId, DB_ITEM eItem);
    // Finds or makes the folder under the parent. A file-system folder (type 1) has one row per place:
    // a new place of a known path gets a row of its own that shows the first row's pictures. Without a
    // path the row gets " ". 0 when the row cannot be made.
    quint64 addFolder(quint64 nParent, DB_FOLDER_TYPES eType, const QString& strName, const QString& strFullPath,
                      bool* pbExisted = nullptr);
    // The computer folder under the desktop root, made on first use and cached until the next open.
    quint64 computerFolderID();
    // Every level of an existing path as file-system folders: desktop root 1, the computer, the mount root,
    // the directories (network paths under the network folder). pStack gets 1 and every level's id.
    // The deepest level's id; 0 for a missing path or when a level cannot be made.
    quint64 addFolderChain(const QString& strPath, std::stack<quint64>* pStack = nullptr);
    // The folder and its ancestors, following the last parent row (favourites: 8, 4).
    void parentChain(quint64 nId, std::stack<quint64>& stackOut);
    // The folder and all its descendants; the number of ids pushed.
    int folderSubtree(quint64 nId, std::stack<quint64>& stackOut);
    // File-system folders at the path or below it, whole components, letter case counting.
    int foldersByPathPrefix(const QString& strPath, std::stack<quint64>& stackOut);
    // Follows a folder renamed on disk: every place gets the name, every folder and picture below the new
    // path. False for an empty name or a new path of MAX_PATH_LENGTH characters or more.
    bool renameFolder(quint64 nId, const QString& strNewName);
    // The name shown; the folder's pictures are refreshed.
    bool setFolderName(quint64 nId, const QString& strName);
    // The folder and its descendants leave the tree; their pictures stay. False for favourites.
    bool removeFolder(quint64 nId);
    // The pictures of the folder and its descendants leave the catalogue (every folder, album and tag);
    // pFolders gets every folder that held one; with bRemoveFolders the folders go too.
    bool removeFolderWithImages(quint64 nId, std::set<quint64>* pFolders, bool bRemoveFolders);
    bool removeFolderByPath(const QString& strPath, std::set<quint64>* pFolders = nullptr);
    // The trash (the recycle bin of the original desktop), by path or parsing name.
    bool isSpecialShellFolder(const QString& strName);

    // ---- Network folders, default folder, ids by path (COvideraDB_network.cpp) ----
    // Every folder row with that FullPath; bLock false for callers that hold the main lock.
    void folderIDsByPath(const QString& strPath, std::stack<quint64>& stackOut, bool bLock = true);
    void folderIDListByPath(const QString& strPath, QList<quint64>& lstOut, bool bLock = true);
    quint64 networkFolderID();
    // The levels of a network path under the network folder: a "//server/share/..." path from the share
    // down (the server alone when nothing follows it), a path on a network mount from the mount root down.
    quint64 addNetworkFolderChain(const QString& strPath);
    bool isNetworkName(const QString& strName) const;
    static QString shellDisplayName(const QString& strPath);
    // Whether the folder tree shows an expand arrow; network paths and the cache folder are not touched.
    bool hasSubfolders(const QString& strPath);
    // The folder of the user's pictures (else Documents, else the desktop), made when missing.
    quint64 defaultFolderID();

    // ---- Tree levels and small look-ups (COvideraDB_lookups.cpp) ----
    // The children of a folder in the order its tree level shows them (popped: ascending); the number of
    // ids in stackOut.
    int childFolders(quint64 nParent, DB_FOLDER_TYPES eParentType, std::stack<quint64>& stackOut,
                     QLM::SORTING_TYPE eSort, const QString& strFilter);
    int parentIDs(quint64 nId, std::stack<quint64>& stackOut);
    quint64 parentID(quint64 nId);
    int imageFolders(quint64 nImageId, std::stack<quint64>& stackOut, bool bLock = true);
    // Every file-system folder that holds a picture, with its path.
    void dirsToMonitoring(std::stack<_SIDFullPath>& stackOut);
    void linkFolders(quint64 nParent, quint64 nChild);
    QString imageMetadata(quint64 nImageId, int nField);
    QString folderMetadata(quint64 nFolderId, int nField);
    // Marks of the removable-volume rule, folder fields of their own beyond the picture fields. A folder
    // last listed as a mount root, or on another device than its parent, is a volume; a missing volume is
    // offline and keeps its subfolders, pictures, tags and albums until it is back.
    static constexpr int FM_VOLUME_ROOT = 1001;
    static constexpr int FM_OFFLINE = 1002;
    bool isFolderOffline(quint64 nFolderId);
    int imageMetadataList(quint64 nImageId, std::stack<_SIDFullPath>& stackOut);
    // The file-size texts (metadata 21) of the pictures that have one, by id, in one statement.
    QHash<quint64, QString> imageFileSizes(const QList<quint64>& lstImageIds);
    // What a list's grouping and first paint read of a picture: its short name and the sort values of its
    // file size, date taken and pixel size (0 where the picture has none).
    struct SImageListRow
    {
        QString strName;
        qint64 nFileSize = 0;
        qint64 nDateTaken = 0;
        int nWidth = 0;
        int nHeight = 0;
    };
    // Those of many pictures at once, by id, in one statement; ids without a row are left out.
    QHash<quint64, SImageListRow> imageListRows(const QList<quint64>& lstImageIds);
    // What a tree row shows of a folder: its name, full path and number of linked pictures.
    struct SChildFolderRow
    {
        QString strName;
        QString strFullPath;
        int nImages = 0;
    };
    // Those of every child of a folder, by child id, in one statement.
    QHash<quint64, SChildFolderRow> childFolderRows(quint64 nParentId);
    int folderMetadataList(quint64 nFolderId, std::stack<_SIDFullPath>& stackOut);
    // Name of a folder, short name of a picture; empty when none.
    QString name(quint64 nId, DB_ITEM eItem);
    bool setName(quint64 nId, DB_ITEM eItem, const QString& strName);
    QString desktopName() const;
    // FolderList link of a picture to a folder of the type (replacing an existing pair).
    bool addToFolder(quint64 nFolderId, quint64 nImageId, int nType);
    // Pictures of the folder; for favourites the rated pictures.
    int imageCount(quint64 nFolderId);

private:
    COvideraDB();

    enum CATALOG_STATE
    {
        CS_CURRENT,  // a catalogue: every table of the layout present
        CS_EMPTY,    // a database without any table: the catalogue is made in it
        CS_REBUILD,  // not a catalogue, or damaged: set aside
        CS_UNUSABLE, // busy, unreadable or otherwise failing: leave it alone
    };
    enum FILE_STATE
    {
        FS_HEALTHY,
        FS_DAMAGED,
        FS_UNUSABLE,
    };

    QLM::RESULTS initDB();
    // Thumbnails and blob store, each judged and if need be set aside on its own.
    QLM::RESULTS openStore(DB_CONNECTION eConnection, bool bCheckDeep);
    QLM::RESULTS openCatalog(bool bCheckDeep, bool& bMadeAnew);
    // Opens the file and asks the engine whether it is sound: its header always, every page with
    // bCheckDeep (quick_check).
    FILE_STATE judgeFile(DB_CONNECTION eConnection, bool bCheckDeep);
    // Sets the file aside with its log and shared-memory companions; the new name, empty on failure.
    QString setAsideFile(DB_CONNECTION eConnection);
    // "PRAGMA quick_check" on an open connection: true when the engine answers "ok".
    bool quickCheck(DB_CONNECTION eConnection);
    // A statement answered that the file is damaged while the program runs.
    void checkDamage(DB_CONNECTION eConnection);
    QLM::RESULTS upgradeSchema(int nFrom);
    // The small tables a catalogue of any version must have (made when missing, with the version row).
    bool repairSmallTables();
    bool takeRunMarker();
    // Opens the file of the connection; main gets the SQL functions before any statement.
    int openConnection(DB_CONNECTION eConnection);
    void closeConnection(DB_CONNECTION eConnection);
    void closeAll();
    // exec with its own busy budget.
    // bQuietBusy: a busy answer is its caller's to judge (it tries again), not a failed write.
    // bWholeBudget: waits the whole budget on any thread and is never queued nor told as busy (a
    // transaction's begin, whose caller decides).
    // bNoQueue: a write that must be made before its caller goes on (a rewrite mark): on the GUI thread it
    // answers SQLITE_BUSY at the GUI thread's bound instead of going to the write queue.
    int run(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql, const SQL_VALUES& values,
            const FRowReader& fnReader, int nBudgetMs, bool bQuietBusy = false, bool bWholeBudget = false,
            bool bNoQueue = false);
    // The connection's lock for the GUI thread: waited for as long as its holder works, but only up to
    // nGuiDeadline while a thread of ours waits (holding a connection) for another program's lock.
    bool lockForGui(CCriticalSection& rLock, qint64 nGuiDeadline);
    // Whether the text changes the file: 1 yes, 0 no, -1 unknown (the engine could not compile it now).
    int textWrites(DB_CONNECTION eConnection, const QByteArray& baUtf8Sql);
    struct SStatementRun
    {
        bool bWrites = false;        // some statement of the text changes the file
        bool bRowsDelivered = false; // a reader saw a row (the statement cannot start again)
        bool bReaderStopped = false; // the reader asked to stop
        bool bRefuseWrites = false;  // the open transaction failed: writes are refused
    };
    // Runs the first statement of the text; bWholeText when the text starts there, so that a text of one
    // statement can be taken from the connection's kept statements and kept there.
    int runPrepared(DB_CONNECTION eConnection, const char* pszSql, int nBytes, const char** ppszTail, bool bWholeText,
                    const SQL_VALUES& values, const FRowReader& fnReader, SStatementRun& state);
    // The kept statement of that text, compiled and kept when it is none yet; null when the engine refuses
    // it (*pnResult) or the text holds more than one statement (then *ppStatement is compiled for one use).
    struct SKeptStatement;
    SKeptStatement* keptStatement(DB_CONNECTION eConnection, const char* pszSql, int nBytes, const char** ppszTail,
                                  sqlite3_stmt** ppStatement, int* pnResult);
    // Finalises every kept statement of the connection (before it closes).
    void dropKeptStatements(DB_CONNECTION eConnection);
    int busyBudgetMs() const;
    // Whether the caller runs on the application's GUI thread.
    static bool onGuiThread();
    // Tells the user, once per spell, that a read of the GUI thread found the catalogue busy.
    void reportBusy();
    // WAL and synchronous=NORMAL on a newly opened connection.
    int setJournal(sqlite3* pDb);
    void statementFailed(DB_CONNECTION eConnection, int nResult, const QString& strEngineMessage,
                         const QByteArray& baSql, bool bWrites);
    void reportWriteFailure(DB_CONNECTION eConnection, const QString& strEngineMessage);
    // Transactions, all under the main lock but transactionDoomed, which takes no lock.
    bool transactionDoomed();
    bool isTransactionOpen(DB_CONNECTION eConnection);
    // SQLITE_OK, or the first failing begin's result (SQLITE_BUSY when another program holds a file).
    // bQuietBusy: a busy answer is the caller's to report.
    int beginOpenTransactions(int nBudgetMs = -1, bool bQuietBusy = false);
    // The level's begin within the budget: 1 begun or joined; 0 failed (counted: its end pairs, its
    // writes are refused); -1 (only with bGiveUpWhenBusy) another program held a file past the budget, or
    // on the GUI thread a worker of ours held the connection while it waited for one: nothing counted,
    // nothing written, nothing told.
    int beginLevel(qint64 nBudgetMs, bool bGiveUpWhenBusy);
    // The GUI thread's begin, bounded by nGuiBusyMs (see beginTransaction).
    bool beginGuiTransaction();
    // The end of a level that was counted.
    bool endLevel();
    bool commitOpenTransactions();
    void rollbackOpenTransactions();
    int& threadLevel();
    void afterWrite();
    bool flushLocked();

    // COvideraDB_schema.cpp
    int registerFunctions(sqlite3* pDb);
    CATALOG_STATE catalogState();
    bool lockForRebuild();
    QLM::RESULTS createCatalog();
    void loadMetadataKeys();
    // The folders of a picture (common folders, the picture's tags and albums) need an index on IDImage.
    void addQueryIndexes();

    // COvideraDB_albums.cpp: the two statements of a cleaning, under one hold of the main lock.
    void removeEmptyVirtualFolders(DB_FOLDER_TYPES eType);

    // COvideraDB_calendar.cpp: one level of a calendar entry, under one hold of the main lock.
    quint64 fileIntoCalendarLevel(quint64 nParent, int nNumber, quint64 nImage);
    // COvideraDB_calendar.cpp: the calendar entry of a picture whose date taken is known.
    void fileIntoCalendar(quint64 nImage, _SImageCalendar* pCalendar, qint64 nDateTaken);

    // COvideraDB_query.cpp: runs a built picture statement into out.
    unsigned int runImageQuery(const CImageQueryBuilder& builder, std::stack<quint64>& out);
    // Reports to the installed notifier, if any; never call with the main lock held.
    void tellFolder(quint64 nFolderId);
    void tellImage(quint64 nImageId, bool bReload, qint64 nDateTaken);
    void tellResetFolder(quint64 nFolderId);
    void tellKeywords(quint64 nImageId, const QStringList& lstTags, bool bAddOnly);
    // The folder's links, pictures links, metadata and row (its pictures stay).
    void deleteFolderRows(quint64 nFolder);
    // Where the shell's special folders were at construction.
    void takeShellFolders();

    // COvideraDB_queue.cpp: one entry of the write queue, a statement text or a change.
    struct SQueuedWrite
    {
        DB_CONNECTION eConnection = DBC_MAIN;
        QByteArray baSql;
        SQL_VALUES values;
        FChange fnChange;
        FAfterChange fnMade;
    };
    void enqueueWrite(SQueuedWrite write);
    void queueWorker();
    // Makes what the queue still holds (each entry with its whole budget), then ends the writer thread.
    void stopQueueWorker();
    // Tells the user that the queue's last nLost changes were not saved.
    void reportQueueFailure(int nLost);
    // The GUI thread holds a transaction level of its own.
    bool guiInLevel() const { return m_nGuiLevels.load() > 0; }

    // COvideraDB_workers.cpp
    void startWorkers();
    void stopWorkers();
    void rotateWorker();
    void scanWorker();
    // Drops the marks older than a second (a stamp in the future lasts until the clock passes it).
    void removeOldRotateImages();
    // The scan worker's step for one folder when no other is set.
    void scanPendingFolder(quint64 nFolderId);

    // COvideraDB_images.cpp: the metadata refill of updateImage; true when the file's metadata were read.
    bool refillImageMetadata(quint64 nId, const QString& strPath, bool bNoTagsAndCalendar);
    // COvideraDB_images.cpp: the picture's row of one field copied to another (the date-taken fallbacks).
    void copyMetadataRow(quint64 nId, QLM::METADATA_FIELDS eFrom, QLM::METADATA_FIELDS eTo);
    // COvideraDB_images.cpp: what addImage knows of the file from its listing.
    struct SListedFile
    {
        qint64 nCreated = 0;
        qint64 nModified = 0;
        qint64 nSize = 0;
        bool bModified = false; // field 27 is stored too
    };
    // COvideraDB_images.cpp: what the opened file says, read without any lock before anything is written:
    // through Exiv2 when it knows the file, else the header's size (bHeader). False, with the reason
    // logged, when the picture cannot be catalogued.
    bool readPictureMetadata(CPictureFileReader& reader, const QString& strPath, FREE_IMAGE_FORMAT eFormat,
                             SImageMetadata& metadata, bool& bHeader);
    // COvideraDB_images.cpp: stores it: tags, the embedded thumbnail, every value in one statement (the
    // file's attributes first when pFile is given, the date taken or what stands for it), the calendar day.
    void storePictureMetadata(quint64 nId, const SImageMetadata& metadata, bool bHeader, bool bNoTagsAndCalendar,
                              _SImageCalendar* pCalendar, bool* pbThumbnailStored, const SListedFile* pFile);
    // COvideraDB_images.cpp: the picture's values (none empty) in one statement.
    bool setMetadataRows(quint64 nId, const QList<SImageMetadataValue>& lstRows);
    // COvideraDB_images.cpp: links the picture to the tags of those names (made when missing) in the
    // catalogue only, and tells the views.
    void linkKeywords(quint64 nId, const QStringList& lstNames);
    // COvideraDB_tags.cpp: after the program itself wrote the picture's file, its row takes the file's
    // size and last-write time (and the duplicate key its size), so the next pass does not see it changed.
    void storeWrittenFileState(quint64 nId, const QString& strPath);

    // COvideraDB_exclusion.cpp: the excluded set from the list now stored (row 4 or the defaults).
    void loadExcludedSet();

    // COvideraDB_sync.cpp
    // Whether a desktop pass may run now (at most one in 3000 ms); a pass let through stamps the time.
    bool acceptDesktopPass();
    // A catalogued mount root (a child of the computer or the Network folder) that is not mounted now.
    bool isOfflineVolume(quint64 nFolderId, const QString& strPath);
    // The marks (FM_VOLUME_ROOT, FM_OFFLINE) a folder carries.
    void folderMarks(quint64 nFolderId, bool& bVolume, bool& bOffline);
    void setFolderMark(quint64 nFolderId, int nMark, bool bOn);
    // The marks of every child of a folder at once, by child id (children without marks left out).
    QHash<quint64, std::pair<bool, bool>> childFolderMarks(quint64 nParentId);
    // A listed child folder: marked a volume when it is a mount root of the table or on another device
    // than its parent (nParentDevice, 0 when unknown); it is there, so no longer offline. pMarks: the
    // child's marks (volume, offline) when the caller read them already; nDevice: the child's device
    // as its listing read it, 0 to read it now.
    void noteListedFolder(quint64 nChild, const QString& strChild, quint64 nParentDevice,
                          const QList<platform::SMount>& lstMounts, const std::pair<bool, bool>* pMarks = nullptr,
                          quint64 nDevice = 0);
    // A child folder gone from its listed parent: a volume (or any child of the computer or the Network
    // folder) is marked offline and kept (true); a plain subfolder is the caller's to remove (false).
    bool keepMissingVolume(quint64 nChild, bool bParentListsVolumes);
    // A volume whose mount is gone while its mount point stays behind as a directory: marked offline.
    bool isLeftBehindVolume(quint64 nFolderId, const QString& strPath);

    SOptions m_oOptions;
    SSqliteEngine m_oEngine;
    std::array<sqlite3*, DB_CONNECTION_COUNT> m_apConnections{};
    CSharedLibrary m_oLibrary;
    std::array<CCriticalSection, DB_CONNECTION_COUNT> m_aoLocks;
    // The compiled statements of each connection by their text, used and changed under its lock only. One
    // in use (a reader that runs the same text again) is not handed out twice: the inner call compiles its
    // own. Map nodes stay where they are while other entries come and go.
    struct SKeptStatement
    {
        sqlite3_stmt* pStatement = nullptr;
        quint64 nLastUse = 0;
        bool bInUse = false;
    };
    std::array<std::map<QByteArray, SKeptStatement>, DB_CONNECTION_COUNT> m_aKeptStatements;
    std::array<quint64, DB_CONNECTION_COUNT> m_anStatementClock{};
    std::atomic<quint64> m_nStatementsRun{0};
    std::atomic<quint64> m_nStatementsCompiled{0};
    std::atomic<quint64> m_nStatementsOnGui{0};
    std::atomic<quint64> m_nComputerFolderId{0};
    std::array<QString, DB_CONNECTION_COUNT> m_astrPaths;
    QMap<int, QByteArray> m_mapMetadataKeys;
    // Written under the main lock only, like the four below. The level and the failure mark are atomic:
    // transactionDoomed reads them for a statement on another connection, whose lock is then held and
    // must not be followed by the main lock (the main lock comes first everywhere else).
    std::atomic<int> m_nTransactionLevel{0};
    std::map<std::thread::id, int> m_mapThreadLevels; // the open pairs of each thread
    quint32 m_nTransactionBegun = 0;                  // tick count of the open transaction's begin
    std::atomic<bool> m_bTransactionFailed{false};    // the open level's writes were rolled back
    bool m_bFlushing = false;
    std::atomic<bool> m_bWriteFailureReported{false};
    std::array<std::atomic<bool>, DB_CONNECTION_COUNT> m_abDamageSeen{};  // an answer said the file is damaged
    std::array<std::atomic<bool>, DB_CONNECTION_COUNT> m_abDamageFound{}; // and the check confirmed it
    std::atomic<bool> m_bDamageReported{false};
    // A busy answer to the GUI thread was told to the user; cleared by its next statement that runs.
    std::atomic<bool> m_bBusyReported{false};
    std::atomic<bool> m_bAbandonWaits{false}; // abandonBusyWaits
    // A cut made by the GUI thread could not begin the level's transaction again within the GUI thread's
    // bound: the level goes on without one until the next write of a thread that may wait begins it.
    // Under the main lock.
    bool m_bBeginAgainDue = false;
    std::atomic<bool> m_bJudging{false}; // opening checks the files itself
    QStringList m_lstOpenNotices;
    QString m_strOpenProblem;
    bool m_bRunMarkerTaken = false;
    QString m_strRunMarker;
    std::mutex m_oReporterLock;
    FProblemReporter m_fnReporter;
    std::atomic<bool> m_bOpened{false};
    bool m_bNewDatabase = false;
    QLM::RESULTS m_nOpenResult = QLM::REZ_OK;
    NAMED_MUTEX_HANDLE m_hMutex = nullptr; // main program only

    // The excluded folders as stored in row 4; filled at construction in the main program only. Read by
    // the watcher's, the scan worker's, the import's and the GUI threads, replaced by setExcludedFolders.
    CCriticalSection m_oExcludedLock;
    std::set<QString> m_setExcluded;
    // Tick count of the last desktop pass let through, -1 before the first; shared by all threads.
    std::atomic<qint64> m_nDesktopPassTick{-1};
    // Taken at construction: the user's Documents folder, the cache folder, the network folder's name.
    QString m_strDocumentsPath;
    QString m_strInternetCachePath;
    QString m_strNetworkName;
    std::atomic<ICatalogNotifier*> m_pNotifier{nullptr};

    // The write queue of the GUI thread; only the GUI thread adds to it, the writer thread empties it.
    // m_nQueuedWrites counts the entries not yet made, the one being made among them.
    std::mutex m_oQueueLock;
    std::condition_variable m_oQueueChanged;
    std::deque<SQueuedWrite> m_queWrites;
    std::atomic<int> m_nQueuedWrites{0};
    std::thread m_oQueueThread;
    bool m_bQueueStop = false;
    // A read of the GUI thread waited its whole bound for the queue: the next ones answer at once until the
    // queue is empty, so that a busy spell stalls the GUI thread once.
    std::atomic<bool> m_bQueueWaitGaveUp{false};
    // How many threads of ours wait for another program's lock while they hold a connection.
    std::atomic<int> m_nWaitingForOthers{0};
    // Transaction levels the GUI thread holds (its begins less its ends), its refused ones among them.
    std::atomic<int> m_nGuiLevels{0};
    // The GUI thread's pairs that were refused at their begin (the innermost ones: every begin inside a
    // refused pair is refused too); they count in no transaction level.
    std::atomic<int> m_nGuiRefusedLevels{0};
    // The GUI thread's open pairs met another program past the GUI thread's bound: their writes are
    // refused until the GUI thread's outermost end. Written by the GUI thread only.
    std::atomic<bool> m_bGuiWritesRefused{false};

    // Worker threads; the handles are started and joined under m_oWorkersLock.
    std::mutex m_oWorkersLock;
    std::thread m_oRotateThread;
    std::atomic<bool> m_bRotateStop{false};
    std::thread m_oScanThread;
    std::atomic<bool> m_bScanStop{false};
    CCriticalSection m_oScanLock; // the pending set and the scan step
    std::set<quint64> m_setScanPending;
    FScanStep m_fnScanStep;
    std::mutex m_oImageLocksLock;
    std::map<quint64, std::unique_ptr<CCriticalSection>> m_mapImageLocks;
};

// The text with every apostrophe doubled, for a text placed inside a statement as a string literal;
// empty for a null text. Values from outside are bound instead wherever the statement allows it.
QString g_sqlQuote(const QString& strText);
