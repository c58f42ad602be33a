#include "MonitorMain.h"

#include <QCoreApplication>

#include "CMainAppWatch.h"
#include "CMonitorDeviceEvents.h"
#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"
#include "platform/EndSignals.h"
#include "platform/ImagingDevices.h"
#include "tools/CLogger.h"

int g_runImzelwatch()
{
    COvideraDB::SOptions options;
    options.bMonitor = true;
    COvideraDB::setProcessOptions(options);

    platform::CEndSignals endSignals([] { QCoreApplication::exit(0); });

    MONITOR::CMainAppWatch::SServices services;
    services.fnCreate = [](COvideraDB** ppDb, CMonitoring** ppWatcher)
    {
        COvideraDB& db = COvideraDB::getInstance();
        *ppDb = db.isOpened() ? &db : nullptr;
        if (!*ppDb)
        {
            LOG(1, "imzelwatch: the catalogue cannot be opened; no folder is watched");
            return;
        }
        CMonitoring& watcher = CMonitoring::getInstance();
        watcher.start();
        *ppWatcher = &watcher;
    };
    MONITOR::CMainAppWatch watch(std::move(services));
    MONITOR::CWiaEventCallback cameras([&watch] { return watch.catalogue(); });
    platform::imaging::CDeviceManager::instance().startWatching();
    watch.start();

    const int nResult = QCoreApplication::exec();

    // The watch first (it brings back a pause in progress), then what it made.
    platform::imaging::CDeviceManager::instance().stopWatching();
    watch.stop();
    if (CMonitoring* pWatcher = watch.watcher())
        pWatcher->stop();
    if (COvideraDB* pDb = watch.catalogue())
        pDb->stopRotateWorker();
    return nResult;
}
