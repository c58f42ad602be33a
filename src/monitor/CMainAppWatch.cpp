#include "CMainAppWatch.h"

#include "CIconShower.h"
#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"
#include "platform/NamedEvent.h"
#include "platform/ProcessFinder.h"
#include "tools/CLogger.h"

namespace MONITOR
{
namespace
{
const char* const c_szMonitoringEvent = "EVENT_TARVIK_MONITORING_NAME";
constexpr int c_nAcknowledgementStepMs = 10;
} // namespace

CMainAppWatch::CMainAppWatch(SServices services) : m_services(std::move(services)) {}

CMainAppWatch::~CMainAppWatch()
{
    stop();
}

bool CMainAppWatch::mainProgramRuns()
{
    // The handles are not kept: only whether such a process exists counts.
    return platform::openProcessByName(QStringLiteral("tarimzel")).isValid() ||
           platform::openProcessByName(QStringLiteral("tarimzeld")).isValid();
}

bool CMainAppWatch::mainRuns()
{
    return m_services.fnMainProgramRuns ? m_services.fnMainProgramRuns() : mainProgramRuns();
}

void CMainAppWatch::trace(const QString& strStep)
{
    if (m_services.fnTrace)
        m_services.fnTrace(strStep);
    else
        LOG(1, "main-program watch: %s", qPrintable(strStep));
}

void CMainAppWatch::create()
{
    COvideraDB* pDb = nullptr;
    CMonitoring* pWatcher = nullptr;
    if (m_services.fnCreate)
        m_services.fnCreate(&pDb, &pWatcher);
    m_pDb = pDb;
    m_pWatcher = pWatcher;
    m_bCreated = true;
    trace(pDb ? QStringLiteral("catalogue and watcher made") : QStringLiteral("no catalogue"));
}

void CMainAppWatch::start()
{
    if (m_oThread.joinable())
        return;
    if (!mainRuns())
        create();
    m_bStop = false;
    m_oThread = std::thread([this] { run(); });
}

void CMainAppWatch::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_bStop = true;
    }
    m_oWake.notify_all();
    if (m_oThread.joinable())
        m_oThread.join();
}

bool CMainAppWatch::sleep(int nMs)
{
    std::unique_lock<std::mutex> lock(m_oMutex);
    return !m_oWake.wait_for(lock, std::chrono::milliseconds(nMs), [this] { return m_bStop.load(); });
}

void CMainAppWatch::stepAside()
{
    COvideraDB* pDb = m_pDb.load();
    CMonitoring* pWatcher = m_pWatcher.load();
    if (pWatcher)
    {
        pWatcher->setPaused(true);
        // A busy scan holds at its next item and goes on where it stopped afterwards.
        trace(QStringLiteral("pause asked"));
        m_bHeldScan = pWatcher->isScanGoing();
        if (m_bHeldScan)
        {
            pWatcher->enable();
            trace(QStringLiteral("scan held"));
        }
        while (!(pWatcher->isPauseAcknowledged() && pWatcher->isScanIdle()))
        {
            // Looked at more often than the main program: the hand-over waits on nothing else. Even an
            // exit in the middle leaves the watcher paused: stop() brings it back.
            if (!sleep(qMin(m_services.nPollMs, c_nAcknowledgementStepMs)))
            {
                m_bPaused = true;
                return;
            }
        }
        trace(QStringLiteral("pause acknowledged"));
    }
    if (pDb)
    {
        pDb->stopRotateWorker();
        trace(QStringLiteral("worker stopped"));
        pDb->closeConnections();
        trace(QStringLiteral("connections closed"));
    }
    m_bPaused = true;
}

void CMainAppWatch::comeBack()
{
    COvideraDB* pDb = m_pDb.load();
    CMonitoring* pWatcher = m_pWatcher.load();
    if (pDb)
    {
        pDb->reopenConnections();
        trace(QStringLiteral("connections reopened"));
        pDb->startRotateWorker();
        trace(QStringLiteral("worker started"));
    }
    if (pWatcher)
    {
        pWatcher->setPaused(false);
        trace(QStringLiteral("pause cleared"));
        if (m_bHeldScan)
        {
            // A scan that had finished meanwhile is started afresh; a held one goes on.
            pWatcher->toggleScanner();
            trace(QStringLiteral("scan resumed"));
        }
    }
    m_bHeldScan = false;
    m_bPaused = false;
}

void CMainAppWatch::run()
{
    platform::CNamedEvent event;
    if (!event.create(QString::fromLatin1(c_szMonitoringEvent)))
        LOG(1, "main-program watch: the event cannot be made, the watch goes on without it");
    while (!stopping())
    {
        // Wait for the main program.
        while (!mainRuns())
        {
            if (!sleep(m_services.nPollMs))
                return;
        }
        m_bAside = true;
        if (m_services.pIcon)
            m_services.pIcon->setMainProgramRunning(true);
        trace(QStringLiteral("state 3"));
        // Found twice: a program that came and went at once leaves everything as it was.
        const bool bStillRuns = mainRuns();
        if (event.isOpen())
            event.wait(0);
        if (bStillRuns)
        {
            if (m_bCreated)
                stepAside();
            while (!stopping() && mainRuns())
            {
                if (!sleep(m_services.nPollMs))
                    break;
            }
        }
        // The icon leaves its withdrawn state before the scan may go on: a held scan announces itself from
        // its own thread as soon as the pause is cleared, and a withdrawn icon ignores that announcement,
        // so the scan would run on without its icon.
        if (m_services.pIcon)
            m_services.pIcon->setMainProgramRunning(false);
        if (bStillRuns)
        {
            // Asked to end while the main program may still hold the catalogue: it stays closed and the
            // watcher paused (it ends so), since a transaction begun now would wait on the main program's.
            if (m_bPaused && !stopping())
                comeBack();
            else if (m_bPaused)
                trace(QStringLiteral("left paused"));
        }
        m_bAside = false;
        trace(QStringLiteral("state 1"));
        if (stopping())
            return;
        if (!m_bCreated)
            create();
    }
}
} // namespace MONITOR
