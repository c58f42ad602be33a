// The main program's entry. Start-up and shutdown order live here and only here.
// The windows do not exist yet, so the program opens the catalogue, brings up its services, and shuts
// them down again in their fixed order (the settings are saved by their destroy()).

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QStringList>

#include "CCmdManager.h"
#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Gui/CAnimationTimer.h"
#include "MainFrame/MainFrameInstaller.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/CObjectsRegistrator.h"
#include "tools/FileAssociations.h"
#include "tools/FileTime.h"

#include <cstring>

namespace
{
// "-unassociate": the associations go back to their previous handlers and the catalogue files are removed.
int uninstall()
{
    g_unassociateAll();
    // Each database goes with its log and shared-memory companions, which would otherwise be played into
    // a catalogue made later under the same name.
    QString strPath;
    for (int (*fnPath)(QString&) : {&COvideraDB::catalogPath, &COvideraDB::storagePath, &COvideraDB::thumbsPath})
        if (fnPath(strPath) == QLM::REZ_OK)
            for (const char* szSuffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(strPath + QLatin1String(szSuffix));
    for (const bool bMonitor : {false, true})
        QFile::remove(COvideraDB::runMarkerPath(bMonitor));
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // "-x" switches logging on; it is taken out before anything else reads the arguments.
    g_takeLoggingSwitch(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-unassociate") == 0)
            return uninstall();

    QApplication app(argc, argv);
    QApplication::setApplicationName("tarimzel");
    // The interface is Russian, and its number fields expect the decimal comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    g_installLogMessageHandler();
    // Exiv2's XMP parser must be set up before any worker thread reads metadata.
    g_initMetadataLibrary();

    COvideraDB& db = COvideraDB::getInstance();
    if (!db.isOpened())
    {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), db.openProblem());
        return 0;
    }
    // A damaged file that opening set aside: the user hears once what went where.
    if (!db.openNotices().isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Каталог"), db.openNotices().join(QStringLiteral("\n\n")));
    // A write that the disk refused is told to the user, once per run, on the GUI thread.
    db.setProblemReporter(
        [](const QString& strMessage)
        {
            QMetaObject::invokeMethod(
                qApp, [strMessage] { QMessageBox::warning(nullptr, QStringLiteral("Каталог"), strMessage); },
                Qt::QueuedConnection);
        });
    CSettings::getInstance().init(g_tickCount());

    // The process-wide services are made here, on the GUI thread, before any worker can reach them.
    CCmdManager::getInstance();
    CContentExtractor::getInstance();
    CContentProvider::getInstance();
    CActionProcessor::getInstance();
    CCache::getInstance();
    // The shared animation clock ticks before any window opens.
    CAnimationTimer::getInstance();
    // The frames, the filters and the frame-bound commands join the command bus.
    g_installMainFrame();

    // The folder watcher follows the disk while the program runs (its threads start here).
    CMonitoring::getInstance().start();

    TIME_CALC("^^^^^^^^^ Exit process");
    db.setProblemReporter({});
    db.stopScanWorker();
    db.stopRotateWorker();
    CMonitoring::getInstance().stop();
    CContentExtractor::getInstance().destroy();
    CActionProcessor::getInstance().destroy();
    CCmdManager::getInstance().destroy();
    CCache::getInstance().destroy();
    CSettings::getInstance().destroy();
    CContentProvider::getInstance().destroy();
    CObjectsRegistrator::getInstance().destroy();
    CContentProvider::getInstance().clearImageCache();
    return 0;
}
