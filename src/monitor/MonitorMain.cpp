#include "MonitorMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "CDriveArrivals.h"
#include "CMainAppWatch.h"
#include "CIconShower.h"
#include "CMonitorDeviceEvents.h"
#include "CMonitorTray.h"
#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"
#include "platform/FileLock.h"
#include "platform/ImagingDevices.h"
#include "platform/MessageWindow.h"
#include "platform/SessionSignals.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

namespace
{
// One copy per user: an exclusive lock that the kernel drops with the process, so that a crashed copy
// never keeps the next one from starting (a named event would outlive it).
QString singleCopyLockPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tarvik/OV/TARVIK_MONITORING_PROCESS.lock");
}
} // namespace

int g_runImzelwatch(std::function<bool()> fnLaunchHeld)
{
    // Before any thread starts; a signal that comes before the event loop waits in the pipe.
    platform::installSessionSignals();
    const QString strLock = singleCopyLockPath();
    QDir().mkpath(QFileInfo(strLock).path());
    int nLock = platform::lockFileExclusive(strLock, false);
    if (nLock < 0)
    {
        // Held by a live copy: this one leaves. A lock file that cannot be made at all only costs the
        // guard (the window's name still keeps a second copy from taking over the first's).
        if (QFileInfo::exists(strLock))
            return 0;
        LOG(1, "imzelwatch: the single-copy lock cannot be made; running without it");
    }

    // The hidden window by whose name the main program finds this program and ends it.
    platform::CMessageWindow window;
    if (!window.create(g_monitorWindowName()))
    {
        platform::unlockFile(nLock);
        return 0;
    }
    QObject::connect(&window, &platform::CMessageWindow::signal_message,
                     [](const QByteArray& baMessage)
                     {
                         if (baMessage == "WM_DESTROY" || baMessage == "WM_CLOSE")
                             QCoreApplication::exit(0);
                     });

    COvideraDB::SOptions options;
    options.bMonitor = true;
    COvideraDB::setProcessOptions(options);

    // The end of the session, a service stop or a kill ends the monitor as "WM_CLOSE" does.
    platform::CSessionSignalNotifier endSignals;
    QObject::connect(&endSignals, &platform::CSessionSignalNotifier::signal_sessionEnding,
                     [] { QCoreApplication::exit(0); });

    // The icon shows only while a scan runs; the animator owns it from here on.
    MONITOR::CMonitorTray tray(&CIconShower::getInstance());

    MONITOR::CMainAppWatch::SServices services;
    services.pIcon = &CIconShower::getInstance();
    services.fnCreate = [&tray](COvideraDB** ppDb, CMonitoring** ppWatcher)
    {
        COvideraDB& db = COvideraDB::getInstance();
        *ppDb = db.isOpened() ? &db : nullptr;
        if (!*ppDb)
        {
            LOG(1, "imzelwatch: the catalogue cannot be opened; no folder is watched");
            return;
        }
        CMonitoring& watcher = CMonitoring::getInstance();
        watcher.setTray(&tray);
        tray.setWatcher(&watcher);
        watcher.start();
        *ppWatcher = &watcher;
    };
    MONITOR::CMainAppWatch watch(std::move(services));
    MONITOR::CWiaEventCallback cameras([&watch] { return watch.catalogue(); });
    MONITOR::CDriveArrivals::SServices driveServices;
    driveServices.fnCatalogue = [&watch] { return watch.catalogue(); };
    // Until the watch is back after the main program's end, the catalogue's connections may be closed.
    driveServices.fnMainProgramBusy = [&watch]
    { return watch.isSteppedAside() || MONITOR::CWiaEventCallback::mainProgramRuns(); };
    driveServices.fnLaunchHeld = std::move(fnLaunchHeld);
    MONITOR::CDriveArrivals drives(std::move(driveServices));
    platform::imaging::CDeviceManager::instance().startWatching();
    watch.start();
    drives.start();

    const int nResult = QCoreApplication::exec();

    // The window goes first, so the main program sees this copy end; then the watch (it brings back a
    // pause in progress), then what it made.
    window.destroy();
    // A walk of a large drive ends at its next file.
    drives.stop();
    platform::imaging::CDeviceManager::instance().stopWatching();
    watch.stop();
    if (CMonitoring* pWatcher = watch.watcher())
    {
        // The watcher speaks to the tray until it stops; the tray goes after it.
        pWatcher->stop();
        pWatcher->setTray(nullptr);
        tray.setWatcher(nullptr);
    }
    if (COvideraDB* pDb = watch.catalogue())
    {
        pDb->stopRotateWorker();
        pDb->closeConnections();
    }
    platform::unlockFile(nLock);
    return nResult;
}
