#pragma once

// The folder monitor steps aside while the main program runs: a thread of its own tests every 100 ms
// whether "tarimzel" (or "tarimzeld") runs; when it does, the monitor withdraws its tray icon, pauses its
// folder watcher (holding a busy scan), stops the catalogue's rotation worker and closes the catalogue's
// connections, so that the main program alone writes the catalogue; when it has gone, everything comes
// back in the reverse order. A monitor started while the main program runs opens its catalogue and
// watcher only once the main program has ended. Each step is traced (under "-x", on standard error).
//
// Threads: the watch thread; the catalogue, the watcher and the animator are reached through their own
// locks and flags. start() and stop() on the GUI thread.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CIconShower;
class CMonitoring;
class COvideraDB;

namespace MONITOR
{
class CMainAppWatch
{
public:
    struct SServices
    {
        // Whether the main program runs; null: a look for "tarimzel" and "tarimzeld" among the processes.
        std::function<bool()> fnMainProgramRuns;
        // Makes (or finds) the catalogue and the folder watcher, started; null pointers when they cannot be
        // had. Called on the watch thread at the start and after the main program's end when they were not
        // made at the start.
        std::function<void(COvideraDB** ppDb, CMonitoring** ppWatcher)> fnCreate;
        // The tray icon's animator; null for none.
        CIconShower* pIcon = nullptr;
        // Each step's name, in order; null: the log's trace.
        std::function<void(const QString& strStep)> fnTrace;
        int nPollMs = 100;
    };

    explicit CMainAppWatch(SServices services);
    // Stops the watch (stop()).
    ~CMainAppWatch();
    CMainAppWatch(const CMainAppWatch&) = delete;
    CMainAppWatch& operator=(const CMainAppWatch&) = delete;

    // Decides whether the catalogue and the watcher are made now (the main program does not run), then
    // starts the watch thread. Once only.
    void start();
    // Asks the watch to end at its next step or wait, and waits for it; a pause in progress is undone
    // first (connections reopened, watcher resumed), so the catalogue and the watcher may then end.
    void stop();

    // Whether the main program runs ("tarimzel" or "tarimzeld", exact names).
    static bool mainProgramRuns();

    // From the finding of the main program until everything is back after its end (state 3 to state 1):
    // the catalogue's connections may be closed meanwhile. Any thread.
    bool isSteppedAside() const { return m_bAside.load(); }

    // The catalogue and the watcher the watch works with (null until made).
    COvideraDB* catalogue() const { return m_pDb.load(); }
    CMonitoring* watcher() const { return m_pWatcher.load(); }

private:
    void run();
    // Waits nMs or until stop; false when stop was asked.
    bool sleep(int nMs);
    bool stopping() const { return m_bStop.load(); }
    void trace(const QString& strStep);
    bool mainRuns();
    void create();
    void stepAside();
    void comeBack();

    SServices m_services;
    std::atomic<COvideraDB*> m_pDb{nullptr};
    std::atomic<CMonitoring*> m_pWatcher{nullptr};
    bool m_bCreated = false;
    bool m_bPaused = false;
    bool m_bHeldScan = false;

    std::mutex m_oMutex;
    std::condition_variable m_oWake;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bAside{false};
    std::thread m_oThread;
};
} // namespace MONITOR
