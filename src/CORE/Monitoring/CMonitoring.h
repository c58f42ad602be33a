#pragma once

// The folder watcher: keeps the catalogue in step with the disk while a program runs. It holds one watch
// per catalogued picture folder (the folder itself, not its subfolders); a watch thread gathers the change
// reports, a change thread applies them (additions and refreshes batched every 2 s in one transaction,
// removals confirmed after 2 s, renames followed) and tells the views through the catalogue's notifier,
// which the content provider installs (the folder-monitor program has none and only updates the
// catalogue). A third, idle thread runs the background scanner that walks the search folders
// (CMonitoring_scanner.cpp). It also keeps the files the program is writing itself, whose reports are
// dropped, and the autostart entry of the folder-monitor program.
//
// Reached from the GUI thread, the provider, the catalogue, saves and the import alike. Lock order: the
// watches, then the incoming reports or the retired watches. The pending maps belong to the change thread.

#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CCriticalSection.h"
#include "platform/FolderChanges.h"
#include "tools/TSingleton.h"

class COvideraDB;
class ICatalogNotifier;
class IScannerTray;
namespace platform::shell
{
struct SShellItem;
}

class CMonitoring : public TWindowsSingleton<CMonitoring>
{
    friend class TWindowsSingleton<CMonitoring>;

public:
    // What a watcher works over; the process's own takes the defaults.
    struct SServices
    {
        // Null: the process's catalogue, fetched by start().
        COvideraDB* pCatalog = nullptr;
        // Null: the system's change reports.
        std::unique_ptr<platform::IFolderChangeSource> pSource;
        // Monotonic milliseconds wrapping at 32 bits; null: g_tickCount.
        std::function<quint32()> fnTickCount;
        // Now as a FILETIME; null: g_currentFileTime.
        std::function<qint64()> fnFileTimeNow;
        // The scanner's rest after each folder, which keeps an idle scan from wearing the disk.
        int nFolderRestMs = 200;
    };

    // How much the watcher has seen, for the benchmarks.
    struct SStatistics
    {
        quint64 nReports = 0;   // change reports taken from the source
        quint64 nLostReads = 0; // reads whose reports were lost (overflow, failed read)
        quint64 nBatches = 0;   // batches that added or refreshed pictures, one transaction each
    };

    explicit CMonitoring(SServices services);
    ~CMonitoring() override;

    // Starts the watch, change and scanner threads (the scanner paused unless storage row 6 asks for a
    // scan at start), writes or removes the autostart entry by row 5 and watches every catalogued
    // picture folder. Once only; main calls it during start-up.
    void start();
    // Ends watching and waits for the three threads. There is no restart.
    void stop();

    // Watch one catalogue folder (its id and path); a missing folder, one already watched under that id, a
    // path of MAX_PATH_LENGTH characters or more and one the system cannot watch are left alone.
    void addWatch(quint64 nFolderId, const QString& strPath);
    // The watch is closed by the watch thread.
    void removeWatch(quint64 nFolderId);
    void removeAllWatches();
    // A watch on every file-system folder of the catalogue that holds pictures.
    void watchCatalogueFolders();
    bool isWatched(quint64 nFolderId) const;

    // Records strPath as being written by the program, only when the file exists: a file the program
    // creates is not covered.
    void ignorePath(const QString& strPath);
    void unignorePath(const QString& strPath);
    bool isPathIgnored(const QString& strPath) const;
    // Called after every change of the list, with the path and whether it is now ignored; lets tests see
    // what a save records while it runs. Runs under the list's lock: it must not call back into the list.
    void setIgnoreObserver(std::function<void(const QString&, bool)> observer);

    using FAddWatchHook = std::function<void(quint64 nFolderId, const QString& strPath)>;
    // Sees every addWatch call (tests of its callers); runs outside every lock of the watcher, on the
    // caller's thread.
    void setAddWatchHook(FAddWatchHook hook);
    using FRemoveWatchHook = std::function<void(quint64 nFolderId)>;
    // Sees every removeWatch call, like the hook of addWatch.
    void setRemoveWatchHook(FRemoveWatchHook hook);

    // Writes or removes the desktop's autostart entry "Tarvik Ovidera Monitoring", which starts
    // "imzelwatch" from this program's folder. Failures are silent.
    static void setAutostart(bool bOn);

    // The tray icon that hears of the scanner; null for none. The tray must outlive the scanner's use.
    void setTray(IScannerTray* pTray);

    // The pause protocol of the folder-monitor program: set the pause, wait until it is acknowledged,
    // close and reopen the catalogue's connections, clear the pause. Leave pause makes paused threads
    // and a paused scan give up their wait.
    void setPaused(bool bPaused);
    bool isPauseAcknowledged() const;
    void setLeavePause(bool bLeave);

    // ---- Background scanner (CMonitoring_scanner.cpp) ----
    // Stops the running scan (waiting for it) and starts one of the folder, or of the whole search list
    // when the path is empty or does not exist.
    void startScan(const QString& strPath = QString());
    // Pauses the scan at its next item.
    void enable();
    // After a finished scan starts a full one; otherwise resumes a paused scan.
    void toggleScanner();
    // True while the scan is paused or after it ended.
    bool isEnabled() const;
    bool isScanFinished() const;
    // True when no folder scan is at work: none started yet, the last one ended or was stopped, or the
    // running one is paused. The gap between two scan roots of one scan does not count as idle.
    bool isScanIdle() const { return !m_bScanRunning || (m_bScannerIdle && !m_bScanFinished); }
    // True while a scan is under way that neither enable() nor the user holds, also when it waits in the
    // folder monitor's pause: the scan the folder monitor holds for the main program and resumes after.
    bool isScanGoing() const { return m_bScanRunning && !m_bScannerPause; }
    // Asks the running scan to end at its next item (a paused one ends at once); returns without waiting.
    void stopScan();
    // The scanner thread's body: the requested folder, else the search list from its last entry.
    void runScanner();
    // Walks one tree depth first on the calling thread, cataloguing the pictures of new or changed folders.
    void scanFolder(const QString& strPath);

    // ---- One pass of each service thread (tests run them by hand) ----
    // Waits at most nWaitMs for reports and queues them for the change thread.
    void pollWatches(int nWaitMs = 100);
    void closeRetiredWatches();
    void processChanges();

    SStatistics statistics() const;

    void destroy() override {}

private:
    CMonitoring();

    struct SFolderWatch
    {
        QString strPath;
        int nHandle = -1;
    };
    struct SFolderChange
    {
        QString strFolder;
        QString strName;
        int nAction = 0;
        quint64 nFolderId = 0;
    };
    struct SPendingRemoval
    {
        quint64 nFolderId = 0;
        quint64 nImageId = 0;
        qint64 nSeen = 0; // FILETIME
    };

    quint32 tickCount() const;
    qint64 fileTimeNow() const;
    // The catalogue given at construction, else the process's (made on first use).
    COvideraDB& catalog();
    // The content provider, when it has installed itself on the catalogue.
    ICatalogNotifier* notifier();
    // Waits in steps of 100 ms while the pause flag is set; false when leave pause or stop ended the wait.
    bool waitWhilePaused(bool bAcknowledge);
    void watchLoop();
    void changeLoop();
    void applyChange(const SFolderChange& change);
    void confirmRemovals();
    void applyBatch();
    void launchScanner();

    // CMonitoring_scanner.cpp
    struct SScanEntry;
    struct SScanState;
    void walk(SScanState& state);
    // False when a catalogue write of the item failed.
    bool scanItem(SScanState& state, const SScanEntry& entry, const platform::shell::SShellItem& item);
    bool scannerPausePoint(SScanState& state);
    void notifyScanned(SScanState& state, bool bForce);
    void endScan(SScanState& state);

    std::atomic<COvideraDB*> m_pDb{nullptr};
    std::unique_ptr<platform::IFolderChangeSource> m_pSource;
    std::function<quint32()> m_fnTickCount;
    std::function<qint64()> m_fnFileTimeNow;
    const int m_nFolderRestMs;

    mutable CCriticalSection m_oWatchesLock;
    std::map<quint64, std::unique_ptr<SFolderWatch>> m_mapWatches;
    std::map<int, quint64> m_mapWatchHandles; // source handle to folder id
    CCriticalSection m_oIncomingLock;
    std::vector<SFolderChange> m_vecIncoming;
    CCriticalSection m_oRetiredLock;
    std::vector<std::unique_ptr<SFolderWatch>> m_vecRetired;

    // The change thread's own.
    std::map<QString, SPendingRemoval> m_mapPendingRemovals;
    std::set<quint64> m_setFoldersToNotify;
    std::map<QString, SFolderChange> m_mapPendingAdditions;
    quint32 m_nLastBatch = 0;
    QString m_strRenameSource;

    std::thread m_oWatchThread;
    std::thread m_oChangeThread;
    std::thread m_oScannerThread;
    std::mutex m_oControlLock; // start, stop and startScan
    bool m_bStarted = false;
    bool m_bStopped = false;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bScannerStop{false};
    std::atomic<bool> m_bScannerPause{false};
    std::atomic<bool> m_bScannerIdle{false};
    std::atomic<bool> m_bScanFinished{true};
    // From the launch of a scanner thread until its body has returned.
    std::atomic<bool> m_bScanRunning{false};
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bPauseAcknowledged{false};
    std::atomic<bool> m_bLeavePause{false};
    QString m_strRequestedScanPath; // set before a scanner thread starts, read by it
    std::atomic<IScannerTray*> m_pTray{nullptr};

    mutable CCriticalSection m_oIgnoredLock;
    QSet<QString> m_setIgnored;
    std::function<void(const QString&, bool)> m_observer;
    mutable CCriticalSection m_oHookLock;
    FAddWatchHook m_fnAddWatch;
    FRemoveWatchHook m_fnRemoveWatch;

    std::atomic<quint64> m_nReports{0};
    std::atomic<quint64> m_nLostReads{0};
    std::atomic<quint64> m_nBatches{0};
};
