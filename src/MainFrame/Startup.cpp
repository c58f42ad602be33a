#include "Startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QMetaType>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <opencv2/core.hpp>

#include "CApplication.h"
#include "CCmdManager.h"
#include "CStyle.h"
#include "CTarvikUpdater.h"
#include "CTrayIcon.h"
#include "CSessionEnd.h"
#include "CmdRequests.h"
#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Gui/CAnimationTimer.h"
#include "Gui/CSplashScreen.h"
#include "Import/ImportArguments.h"
#include "ImageProcessing/CImageFilterProvider.h"
#include "MainFrame/MainFrameInstaller.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "platform/CrashHandler.h"
#include "platform/ImagingDeviceEvents.h"
#include "platform/ImagingDevices.h"
#include "platform/MessageWindow.h"
#include "platform/NamedEvent.h"
#include "platform/SessionSignals.h"
#include "platform/UpdateLibrary.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/CObjectsRegistrator.h"
#include "tools/FileAssociations.h"
#include "tools/FileLog.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "tools/WinUtils.h"

namespace
{
const char* const c_szMonitoringEvent = "EVENT_TARVIK_MONITORING_NAME";
const char* const c_szInstanceId = "KolvantInstance";
constexpr int c_nBuildNumber = 35709;
// How long a running instance has to answer, and how long the monitor has to close its window.
constexpr int c_nHandOverTimeout = 10000;
constexpr int c_nMonitorCloseTimeout = 10000;
constexpr int c_nMonitorPollMs = 50;

const SStartupHooks* g_pHooks = nullptr;

void trace(const QString& strStep)
{
    if (g_pHooks && g_pHooks->fnTrace)
        g_pHooks->fnTrace(strStep);
}

void errorBox(const QString& strText)
{
    const QString strCaption = QStringLiteral("Ошибка");
    trace(QStringLiteral("box ") + strCaption + QStringLiteral(": ") + strText);
    if (g_pHooks && g_pHooks->fnErrorBox)
        g_pHooks->fnErrorBox(strCaption, strText);
    else
        QMessageBox::critical(nullptr, strCaption, strText);
}

int runCommand(QLM::CMD_IDS eCmd, void* pData)
{
    const int nResult = CCmdManager::getInstance().runCommand(eCmd, true, pData, false);
    trace(QStringLiteral("command %1 = %2").arg(int(eCmd)).arg(nResult));
    return nResult;
}

// "-unassociate": the folder monitor is asked to close its window and given up to 10 s for it, the picture
// types go back to their previous programs, the update library hears of the removal and the catalogue
// files go (each with its journal and shared-memory companions, which would otherwise be played into a
// catalogue made later under the same name).
int uninstall(int& argc, char** argv, platform::CNamedEvent& event)
{
    // Sockets and the data folders need the application's core, not a display: an uninstaller may run
    // without one.
    QCoreApplication app(argc, argv);
    const QString strMonitor = g_monitorWindowName();
    if (platform::sendWindowMessage(strMonitor, QByteArrayLiteral("WM_DESTROY")))
    {
        trace(QStringLiteral("monitor asked to close"));
        const quint32 nSent = g_tickCount();
        // The window counts as gone once a connection to it is refused.
        while (platform::findMessageWindow(strMonitor, c_nMonitorPollMs))
        {
            if (g_tickCount() - nSent > quint32(c_nMonitorCloseTimeout))
            {
                trace(QStringLiteral("monitor still there"));
                break;
            }
            QThread::msleep(c_nMonitorPollMs);
        }
    }
    g_unassociateAll();
    trace(QStringLiteral("unassociated"));
    event.close();
    platform::update::DLLOnApplicationUninstall("kolvant");
    trace(QStringLiteral("update library told"));
    QString strPath;
    for (int (*fnPath)(QString&) : {&COvideraDB::catalogPath, &COvideraDB::storagePath, &COvideraDB::thumbsPath})
        if (fnPath(strPath) == QLM::REZ_OK)
        {
            if (QFile::remove(strPath))
                trace(QStringLiteral("deleted ") + QFileInfo(strPath).fileName());
            for (const char* szSuffix : {"-wal", "-shm", "-journal"})
                QFile::remove(strPath + QLatin1String(szSuffix));
        }
    for (const bool bMonitor : {false, true})
        QFile::remove(COvideraDB::runMarkerPath(bMonitor));
    return 0;
}

// What shutdown must end, made during the start-up.
struct SRunState
{
    CApplication* pApp = nullptr;
    platform::CNamedEvent* pEvent = nullptr;
    std::unique_ptr<CWiaEventCallback> pDevices;
    bool bTrayMade = false;
};

void destroyNamed(const char* szName, void (*fnDestroy)())
{
    fnDestroy();
    trace(QStringLiteral("destroy ") + QLatin1String(szName));
}

void shutdown(SRunState& state)
{
    const quint32 nTick = g_tickCount();
    if (g_bLogging)
        qDebug().noquote() << "+++++++++++++++++++" << nTick;
    trace(QStringLiteral("+++++++++++++++++++ %1").arg(nTick));
    // A new start no longer finds this instance from here on.
    state.pApp->sysCleanup();
    trace(QStringLiteral("sysCleanup"));
    TIME_CALC("^^^^^^^^^ Exit process");
    trace(QStringLiteral("^^^^^^^^^ Exit process"));
    state.pEvent->close();
    COvideraDB& db = COvideraDB::getInstance();
    db.setProblemReporter({});
    db.stopScanWorker();
    trace(QStringLiteral("stop scan worker"));
    db.stopRotateWorker();
    trace(QStringLiteral("stop rotate worker"));
    CMonitoring::getInstance().stop();
    trace(QStringLiteral("stop watcher"));
    // The tray icon goes first, while the application object exists (its menu is a widget); the command
    // manager takes the frame manager and every frame still open with it; the settings are saved by their
    // destroy().
    if (state.bTrayMade)
        destroyNamed("CTrayIcon", [] { CTrayIcon::getInstance().destroy(); });
    destroyNamed("CContentExtractor", [] { CContentExtractor::getInstance().destroy(); });
    destroyNamed("CActionProcessor", [] { CActionProcessor::getInstance().destroy(); });
    destroyNamed("CCmdManager", [] { CCmdManager::getInstance().destroy(); });
    destroyNamed("CCache", [] { CCache::getInstance().destroy(); });
    destroyNamed("CSettings", [] { CSettings::getInstance().destroy(); });
    destroyNamed("CContentProvider", [] { CContentProvider::getInstance().destroy(); });
    destroyNamed("CObjectsRegistrator", [] { CObjectsRegistrator::getInstance().destroy(); });
    CContentProvider::getInstance().clearImageCache();
    trace(QStringLiteral("clearImageCache"));
    state.pDevices.reset();
    trace(QStringLiteral("device events released"));
}

class CHooksScope
{
public:
    explicit CHooksScope(const SStartupHooks& hooks) { g_pHooks = &hooks; }
    ~CHooksScope() { g_pHooks = nullptr; }
};
} // namespace

QStringList g_argsToStringList(int argc, char** argv)
{
    QStringList lstArgs;
    for (int i = 0; i < argc; ++i)
        lstArgs.append(QString::fromLocal8Bit(argv[i]));
    return lstArgs;
}

QString g_pathArgument(const QStringList& lstArgs)
{
    if (lstArgs.size() != 2)
        return QString();
    const QFileInfo info(lstArgs.at(1));
    return info.exists() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

QString g_instanceMessage(const QStringList& lstArgs, const QString& strPath)
{
    return lstArgs.size() == 2 ? QStringLiteral("<") + strPath : QStringLiteral("Do I exist?");
}

void g_createSingletons()
{
    CCmdManager::getInstance();
    trace(QStringLiteral("CCmdManager"));
    COvideraDB::getInstance();
    trace(QStringLiteral("COvideraDB"));
    CContentExtractor::getInstance();
    trace(QStringLiteral("CContentExtractor"));
    CImageFilterProvider::getInstance();
    trace(QStringLiteral("CImageFilterProvider"));
    CContentProvider::getInstance();
    trace(QStringLiteral("CContentProvider"));
    CSettings::getInstance();
    trace(QStringLiteral("CSettings"));
    CAnimationTimer::getInstance();
    trace(QStringLiteral("CAnimationTimer"));
    CActionProcessor::getInstance();
    trace(QStringLiteral("CActionProcessor"));
    CCache::getInstance();
    trace(QStringLiteral("CCache"));
}

int g_openCvErrorHandler(int, const char* szFunction, const char* szMessage, const char* szFile, int nLine, void*)
{
    if (g_bLogging)
        qDebug().noquote() << QStringLiteral("OpenCV Error: %1 in function %2 (%3:%4)")
                                  .arg(QString::fromUtf8(szMessage ? szMessage : ""),
                                       QString::fromUtf8(szFunction ? szFunction : ""),
                                       QString::fromUtf8(szFile ? szFile : ""))
                                  .arg(nLine);
    return 0;
}

bool g_crashDumpCallback(const char*, const char* szDumpId, void*, bool bSucceeded)
{
    if (bSucceeded)
        g_logFromSignalHandler("Crash dump guid is ", szDumpId);
    else
        g_logFromSignalHandler("Crash dump failed", "");
    return bSucceeded;
}

CWiaEventCallback::CWiaEventCallback()
    : m_pRegistration(std::make_unique<platform::imaging::CDeviceEventRegistration>(
          [this](const QString& strDeviceId) { ImageEventCallback(strDeviceId); }))
{
    // The devices that arrive from now on are announced to the registration.
    platform::imaging::CDeviceManager::instance().startWatching();
}

CWiaEventCallback::~CWiaEventCallback()
{
    platform::imaging::CDeviceManager::instance().stopWatching();
}

void CWiaEventCallback::ImageEventCallback(const QString& strDeviceId)
{
    QTimer::singleShot(c_nDelayMs, this,
                       [strDeviceId]
                       {
                           SImportRequest request;
                           request.nKind = 3;
                           request.lstPaths.append(strDeviceId);
                           CCmdManager::getInstance().runCommand(QLM::CMD_DEVICE_CHANGED, true, &request, false);
                       });
}

int g_runTarimzel(int argc, char** argv, const SStartupHooks& hooks)
{
    CHooksScope hooksScope(hooks);
    // The splash looks at the start's own arguments, "-x" among them.
    const int nStartArgc = argc;

    cv::redirectError(&g_openCvErrorHandler);
    // The folder monitor opens the same event; nothing here waits on it.
    platform::CNamedEvent monitoringEvent;
    monitoringEvent.create(QLatin1String(c_szMonitoringEvent));
    monitoringEvent.set();
    trace(QStringLiteral("event"));

    // "-x" switches logging on; it is taken out before anything else reads the arguments.
    g_takeLoggingSwitch(argc, argv);
    const QStringList lstArgs = g_argsToStringList(argc, argv);
    if (lstArgs.contains(QLatin1String("-unassociate")))
        return uninstall(argc, argv, monitoringEvent);

    // From here on the end of the desktop session (SIGTERM, SIGHUP, SIGINT) ends the program in order; the
    // handlers are process-wide, so the threads started later need nothing of their own.
    platform::installSessionSignals();

    // The application object comes before the checks: their boxes and the folder dialog need it. It does
    // not answer other starts before initialize().
    CApplication app(hooks.strInstanceId.isEmpty() ? QLatin1String(c_szInstanceId) : hooks.strInstanceId, argc, argv);
    CSessionEnd sessionEnd;
    QApplication::setApplicationName(QStringLiteral("tarimzel"));
    // The interface is Russian, and its number fields expect the decimal comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The message handler is in place before the catalogue opens, so that what the opening sets aside is
    // in the log.
    g_installLogMessageHandler();
    // Exiv2's XMP parser must be set up before any worker thread reads metadata.
    g_initMetadataLibrary();
    trace(QStringLiteral("application"));
    // The boxes and the folder dialog of the start are the toolkit's own windows here, not the system's,
    // so its texts are Russian from the first of them on.
    QTranslator translator;
    if (translator.load(QStringLiteral(":/tr/qt_ru.qm")))
        QCoreApplication::installTranslator(&translator);
    trace(QStringLiteral("translator %1").arg(translator.isEmpty() ? 0 : 1));

    // A picture to open must be one the program can show; this is told before any hand-over, so that a
    // running instance is not asked to open it.
    const QString strPath = g_pathArgument(lstArgs);
    if (!strPath.isEmpty())
    {
        if (!COvideraDB::isImageFile(strPath))
        {
            errorBox(QStringLiteral("Выбранный файл не является изображением"));
            return 0;
        }
        int nWidth = 0;
        int nHeight = 0;
        if (!COvideraDB::isCorrectImage(strPath, nWidth, nHeight))
        {
            errorBox(nWidth > 0 && nHeight > 0 ? QStringLiteral("Изображение слишком большое")
                                               : QStringLiteral("Изображение испорченное"));
            return 0;
        }
    }

    const QString strMessage = g_instanceMessage(lstArgs, strPath);
    if (app.sendMessage(strMessage, c_nHandOverTimeout))
    {
        trace(QStringLiteral("handed over: ") + strMessage);
        return 0;
    }

    // The import switches, after the hand-over: a running instance takes none of them, so the folder
    // dialog of "-i" shows only in the start that goes on.
    SImportRequest request;
    request.nKind = 1;
    const bool bImport = parseImportArguments(lstArgs, &request);
    trace(QStringLiteral("request %1 %2").arg(request.nKind).arg(request.lstPaths.join(QLatin1Char('|'))));

    COvideraDB& db = COvideraDB::getInstance();
    trace(QStringLiteral("catalogue"));
    if (!db.isOpened())
    {
        errorBox(db.openProblem());
        return 0;
    }
    // A damaged file that opening set aside: the user hears once what went where.
    if (!db.openNotices().isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Каталог"), db.openNotices().join(QStringLiteral("\n\n")));
    // A write that the disk refused is told to the user, once per run, on the GUI thread.
    db.setProblemReporter(
        [](const QString& strProblem)
        {
            QMetaObject::invokeMethod(
                qApp, [strProblem] { QMessageBox::warning(nullptr, QStringLiteral("Каталог"), strProblem); },
                Qt::QueuedConnection);
        });

    app.initialize(true);
    trace(QStringLiteral("initialize"));
    const quint32 nStartTick = g_tickCount();
    CSettings& settings = CSettings::getInstance();
    settings.init(nStartTick);
    trace(QStringLiteral("settings %1").arg(nStartTick));

    QPointer<CSplashScreen> pSplash;
    if (nStartArgc == 1 && settings.value(CSettings::SETTING_STARTUP, QStringLiteral("subprop_show_splash")).toBool())
    {
        pSplash = new CSplashScreen(nullptr);
        QCoreApplication::processEvents();
        trace(QStringLiteral("splash"));
    }

    // Its constructor is the content provider's first user.
    CTarvikUpdater updater;
    trace(QStringLiteral("updater"));

    LOG(1, "Running build number %d", c_nBuildNumber);
    platform::CCrashHandler crashHandler(CTarvikUpdater::makerFolder(), &g_crashDumpCallback, nullptr);
    trace(QStringLiteral("handler"));

    g_createSingletons();

    // The toolkit's JPEG reader is a plug-in here; without it no photograph would show.
    if (!QImageReader::supportedImageFormats().contains("jpeg"))
        LOG(1, "The toolkit's JPEG image plug-in is missing");

    SRunState state;
    state.pApp = &app;
    state.pEvent = &monitoringEvent;
    if (platform::imaging::isAvailable())
        state.pDevices = std::make_unique<CWiaEventCallback>();
    trace(QStringLiteral("device events"));

    if (g_isVistaOrLater())
        QApplication::setStyle(new CVistaStyle);
    else
        QApplication::setStyle(new CXPStyle);
    trace(QStringLiteral("style"));
    qRegisterMetaType<QLM::CMD_REMOTE_IDS>("QLM::CMD_REMOTE_IDS");
    qRegisterMetaType<QVariant>("QVariant");
    // The frames, the filters and the frame-bound commands join the command bus.
    g_installMainFrame();
    trace(QStringLiteral("main frame"));

    // The folder chosen for "-i" was cancelled: nothing to show, but the workers that started are ended as
    // at any other end (leaving them running would abort the toolkit at exit).
    if (request.nKind == 5)
    {
        shutdown(state);
        return 0;
    }

    CTrayIcon& tray = CTrayIcon::getInstance();
    state.bTrayMade = true;
    CMonitoring& monitoring = CMonitoring::getInstance();
    monitoring.setTray(&tray);
    // The folder watcher follows the disk while the program runs (its threads start here).
    monitoring.start();
    trace(QStringLiteral("tray and watcher"));

    LOG(1, "Running main window");
    if (pSplash)
        pSplash->setReady();

    bool bDone = false;
    if (bImport)
        bDone = runCommand(QLM::CMD_SHOW_IMPORT, &request) != 0;
    else if (!strPath.isEmpty())
    {
        // The disk tree's root is made before a frame asks for its folders.
        CContentProvider::getInstance().rootFolders(1);
        QString strOpen = strPath;
        bDone = runCommand(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, &strOpen) == 1;
        if (!bDone)
            bDone = runCommand(QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME, &strOpen) == 1;
    }
    if (!bDone)
    {
        runCommand(QLM::CMD_SWITCH_TO_FRAME_BROWSER, nullptr);
        if (settings.value(CSettings::SETTING_STARTUP, QStringLiteral("subprop_show_welcom")).toBool())
        {
            QCoreApplication::processEvents();
            runCommand(QLM::CMD_SHOW_WELCOME, nullptr);
        }
    }

    VERIFY(g_connect(&app, SIGNAL(lastWindowClosed()), &app, SLOT(quit())));
    trace(QStringLiteral("event loop"));
    sessionEnd.exec(
        [&]
        {
            if (hooks.fnRunLoop)
                return hooks.fnRunLoop(app);
            return app.exec();
        });
    if (CSessionEnd::isEnding())
        trace(QStringLiteral("session end"));

    shutdown(state);
    // A splash that had no pass of the loop to close itself goes while the application object exists.
    delete pSplash.data();
    return 0;
}
