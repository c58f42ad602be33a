// The watches, the two service threads and how change reports reach the catalogue; the ignore list and
// the autostart entry.

#include "Monitoring/CMonitoring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <stack>

#include "DB/COvideraDB.h"
#include "DB/ICatalogNotifier.h"
#include "Monitoring/IScannerTray.h"
#include "platform/DesktopEntries.h"
#include "platform/FolderChanges.h"
#include "platform/ThreadPriority.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace
{
constexpr int g_nPassMs = 100;
constexpr quint32 g_nBatchMs = 2000;
// A removal stands once the file has stayed away this long (FILETIME units, 2 s): a save by delete and
// create is then only a refresh.
constexpr qint64 g_nRemovalDelay = 2 * c_nFileTimeTicksPerSecond;
const char* const g_szAutostartName = "Tarvik Ovidera Monitoring";
const char* const g_szMonitorProgram = "imzelwatch";

void sleepMs(int nMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
}
} // namespace

CMonitoring::CMonitoring() : CMonitoring(SServices{}) {}

CMonitoring::CMonitoring(SServices services)
    : m_pDb(services.pCatalog), m_pSource(std::move(services.pSource)), m_fnTickCount(std::move(services.fnTickCount)),
      m_fnFileTimeNow(std::move(services.fnFileTimeNow)), m_nFolderRestMs(services.nFolderRestMs)
{
    if (!m_pSource)
        m_pSource = platform::createFolderChangeSource();
    m_nLastBatch = tickCount();
}

CMonitoring::~CMonitoring()
{
    stop();
}

quint32 CMonitoring::tickCount() const
{
    return m_fnTickCount ? m_fnTickCount() : g_tickCount();
}

qint64 CMonitoring::fileTimeNow() const
{
    return m_fnFileTimeNow ? m_fnFileTimeNow() : g_currentFileTime();
}

COvideraDB& CMonitoring::catalog()
{
    COvideraDB* pDb = m_pDb.load();
    if (!pDb)
    {
        pDb = &COvideraDB::getInstance();
        m_pDb.store(pDb);
    }
    return *pDb;
}

ICatalogNotifier* CMonitoring::notifier()
{
    return catalog().notifier();
}

void CMonitoring::start()
{
    std::lock_guard<std::mutex> locker(m_oControlLock);
    if (m_bStarted || m_bStopped)
        return;
    COvideraDB& db = catalog();
    // A catalogue that could not be opened is main's to report; nothing here would reach it.
    if (!db.isOpened())
        return;
    m_bStarted = true;
    m_nLastBatch = tickCount();
    m_oWatchThread = std::thread([this] { watchLoop(); });
    m_oChangeThread = std::thread([this] { changeLoop(); });

    // Without a scan at start the first scan waits at its first pause point for the user.
    if (db.readStorageInt(COvideraDB::DS_RUN_SCANNER, 0) != 0)
    {
        if (IScannerTray* pTray = m_pTray.load())
            pTray->showScannerHint();
    }
    else
    {
        m_bScannerPause = true;
    }
    m_strRequestedScanPath.clear();
    launchScanner();

    setAutostart(db.readStorageInt(COvideraDB::DS_RUN_MONITOR, 0) != 0);
    watchCatalogueFolders();
}

void CMonitoring::stop()
{
    std::lock_guard<std::mutex> locker(m_oControlLock);
    removeAllWatches();
    // The stop first: a thread parked in a pause must see it before the pause goes.
    m_bStop = true;
    m_bScannerStop = true;
    m_bPaused = false;
    m_bScannerPause = false;
    for (std::thread* pThread : {&m_oWatchThread, &m_oChangeThread, &m_oScannerThread})
        if (pThread->joinable())
            pThread->join();
    m_bStopped = true;
}

void CMonitoring::launchScanner()
{
    m_bScanRunning = true;
    m_oScannerThread = std::thread(
        [this]
        {
            platform::setCurrentThreadPriority(platform::EThreadPriority::Idle);
            runScanner();
            // A stop asked for while the scan ended has nothing left to stop: a later walk on another
            // thread must not see it.
            m_bScannerStop = false;
            m_bScanRunning = false;
        });
}

void CMonitoring::addWatch(quint64 nFolderId, const QString& strPath)
{
    FAddWatchHook fnHook;
    {
        CCriticalSectionLocker locker(&m_oHookLock);
        fnHook = m_fnAddWatch;
    }
    if (fnHook)
        fnHook(nFolderId, strPath);

    const QString strClean = QDir::cleanPath(strPath);
    if (strPath.isEmpty() || strClean.size() >= COvideraDB::MAX_PATH_LENGTH || !QFileInfo(strClean).isDir())
        return;
    CCriticalSectionLocker locker(&m_oWatchesLock);
    if (m_mapWatches.count(nFolderId))
        return;
    const int nHandle = m_pSource->addWatch(strClean);
    if (nHandle < 0)
        return;
    m_mapWatches[nFolderId] = std::make_unique<SFolderWatch>(SFolderWatch{strClean, nHandle});
    m_mapWatchHandles[nHandle] = nFolderId;
}

void CMonitoring::removeWatch(quint64 nFolderId)
{
    FRemoveWatchHook fnHook;
    {
        CCriticalSectionLocker locker(&m_oHookLock);
        fnHook = m_fnRemoveWatch;
    }
    if (fnHook)
        fnHook(nFolderId);

    CCriticalSectionLocker locker(&m_oWatchesLock);
    const auto it = m_mapWatches.find(nFolderId);
    if (it == m_mapWatches.end())
        return;
    m_mapWatchHandles.erase(it->second->nHandle);
    CCriticalSectionLocker retiredLocker(&m_oRetiredLock);
    m_vecRetired.push_back(std::move(it->second));
    m_mapWatches.erase(it);
}

void CMonitoring::removeAllWatches()
{
    CCriticalSectionLocker locker(&m_oWatchesLock);
    CCriticalSectionLocker retiredLocker(&m_oRetiredLock);
    for (auto& [nFolderId, pWatch] : m_mapWatches)
        m_vecRetired.push_back(std::move(pWatch));
    m_mapWatches.clear();
    m_mapWatchHandles.clear();
}

void CMonitoring::watchCatalogueFolders()
{
    std::stack<_SIDFullPath> stackFolders;
    catalog().dirsToMonitoring(stackFolders);
    for (; !stackFolders.empty(); stackFolders.pop())
        addWatch(stackFolders.top().ID, stackFolders.top().FullPath);
}

bool CMonitoring::isWatched(quint64 nFolderId) const
{
    CCriticalSectionLocker locker(&m_oWatchesLock);
    return m_mapWatches.count(nFolderId) != 0;
}

void CMonitoring::closeRetiredWatches()
{
    std::vector<std::unique_ptr<SFolderWatch>> vecRetired;
    {
        CCriticalSectionLocker locker(&m_oRetiredLock);
        vecRetired.swap(m_vecRetired);
    }
    for (const auto& pWatch : vecRetired)
        m_pSource->removeWatch(pWatch->nHandle);
}

bool CMonitoring::waitWhilePaused(bool bAcknowledge)
{
    while (m_bPaused)
    {
        // Again at each step: a pause asked anew while this one lasted has cleared it.
        if (bAcknowledge)
            m_bPauseAcknowledged = true;
        if (m_bLeavePause || m_bStop)
            return false;
        sleepMs(g_nPassMs);
    }
    // A stop clears the pause too: it must not read as the pause's end.
    return !m_bStop;
}

void CMonitoring::setPaused(bool bPaused)
{
    // A new pause needs a new acknowledgement: the change thread may still be on its way out of the last.
    if (bPaused)
        m_bPauseAcknowledged = false;
    // Paused, a thread that meets the main program's lock gives up at once instead of waiting for as long
    // as the main program runs: the pause waits for every thread here. What gave up is done again after.
    if (COvideraDB* pDb = m_pDb.load())
        pDb->abandonBusyWaits(bPaused);
    m_bPaused = bPaused;
}

bool CMonitoring::isPauseAcknowledged() const
{
    return m_bPauseAcknowledged;
}

void CMonitoring::setLeavePause(bool bLeave)
{
    m_bLeavePause = bLeave;
}

void CMonitoring::watchLoop()
{
    while (!m_bStop)
    {
        pollWatches(g_nPassMs);
        closeRetiredWatches();
    }
    closeRetiredWatches();
}

void CMonitoring::changeLoop()
{
    while (!m_bStop)
    {
        processChanges();
        sleepMs(g_nPassMs);
    }
}

void CMonitoring::pollWatches(int nWaitMs)
{
    if (m_bPaused && !waitWhilePaused(false))
        return;
    QList<platform::SFolderChange> lstChanges;
    QList<int> lstEnded;
    if (!m_pSource->read(nWaitMs, lstChanges, lstEnded))
        ++m_nLostReads;
    if (lstChanges.isEmpty() && lstEnded.isEmpty())
        return;
    m_nReports += quint64(lstChanges.size());

    CCriticalSectionLocker locker(&m_oWatchesLock);
    // An ended watch is only forgotten: an unmounted card or a folder moved away removes nothing.
    for (const int nHandle : std::as_const(lstEnded))
    {
        const auto it = m_mapWatchHandles.find(nHandle);
        if (it == m_mapWatchHandles.end())
            continue;
        m_mapWatches.erase(it->second);
        m_mapWatchHandles.erase(it);
    }
    std::vector<SFolderChange> vecChanges;
    for (const platform::SFolderChange& change : std::as_const(lstChanges))
    {
        const auto it = m_mapWatchHandles.find(change.nWatch);
        if (it == m_mapWatchHandles.end())
            continue; // a watch retired meanwhile
        vecChanges.push_back({m_mapWatches.at(it->second)->strPath, change.strName, change.nAction, it->second});
    }
    CCriticalSectionLocker incomingLocker(&m_oIncomingLock);
    m_vecIncoming.insert(m_vecIncoming.end(), vecChanges.begin(), vecChanges.end());
}

void CMonitoring::processChanges()
{
    COvideraDB& db = catalog();
    if (m_bPaused)
    {
        if (!waitWhilePaused(true))
            return;
        m_bPauseAcknowledged = false;
        // The owner closed and reopened the connections meanwhile: the open level must be begun again.
        // One that gave up for a new pause is begun after that one.
        db.beginTransactionRaw();
    }

    // From here on, a step during which a pause was asked may have given up waiting for the main
    // program's lock: its work is kept and done again after the pause.
    std::vector<SFolderChange> vecChanges;
    {
        CCriticalSectionLocker locker(&m_oIncomingLock);
        vecChanges.swap(m_vecIncoming);
    }
    if (!vecChanges.empty())
    {
        db.beginTransaction();
        for (const SFolderChange& change : vecChanges)
            applyChange(change);
        db.endTransaction();
        if (m_bPaused)
        {
            // Applied twice is applied once: a pending removal or addition is kept once, a rename done
            // already leaves nothing to rename.
            CCriticalSectionLocker locker(&m_oIncomingLock);
            m_vecIncoming.insert(m_vecIncoming.begin(), vecChanges.begin(), vecChanges.end());
            return;
        }
    }
    if (m_bPaused)
        return;

    confirmRemovals();
    if (m_bPaused)
        return;
    // Unsigned difference: a wrap of the tick counter is harmless.
    if (quint32(tickCount() - m_nLastBatch) >= g_nBatchMs)
        applyBatch();
}

void CMonitoring::applyChange(const SFolderChange& change)
{
    if (change.strFolder.size() + change.strName.size() + 1 > COvideraDB::MAX_PATH_LENGTH)
        return;
    const QString strPath = QDir::cleanPath(change.strFolder + QLatin1Char('/') + change.strName);
    {
        CCriticalSectionLocker locker(&m_oIgnoredLock);
        if (m_setIgnored.contains(strPath))
        {
            // The old name of the program's own rename must not pair with a later new name.
            m_strRenameSource.clear();
            return;
        }
    }
    if (m_mapPendingRemovals.count(strPath))
        return;

    COvideraDB& db = catalog();
    switch (change.nAction)
    {
    case platform::FCA_REMOVED:
    {
        if (const quint64 nImage = db.imageID(strPath))
        {
            // A picture the program is rewriting comes back; its mark keeps it.
            if (!db.touchRotateImage(nImage))
                m_mapPendingRemovals.emplace(strPath, SPendingRemoval{change.nFolderId, nImage, fileTimeNow()});
            return;
        }
        std::set<quint64> setFolders;
        db.removeFolderByPath(strPath, &setFolders);
        m_setFoldersToNotify.insert(setFolders.begin(), setFolders.end());
        m_setFoldersToNotify.insert({change.nFolderId, quint64(COvideraDB::FT_CALENDAR), quint64(COvideraDB::FT_EVENTS),
                                     quint64(COvideraDB::FT_KEYWORDS)});
        return;
    }
    case platform::FCA_RENAMED_OLD_NAME:
        m_strRenameSource = strPath;
        return;
    case platform::FCA_RENAMED_NEW_NAME:
    {
        const quint64 nTarget = db.imageID(strPath);
        if (nTarget && db.touchRotateImage(nTarget))
            return;
        if (m_strRenameSource.isEmpty())
            return;
        if (const quint64 nImage = db.imageID(m_strRenameSource))
        {
            db.renameImage(nImage, change.strName);
            m_setFoldersToNotify.insert(change.nFolderId);
        }
        else if (const quint64 nFolder = db.folderID(m_strRenameSource))
        {
            // The folder keeps its id; its own path and every path below it follow the new name.
            db.renameFolder(nFolder, change.strName);
            m_setFoldersToNotify.insert(change.nFolderId);
        }
        else if (COvideraDB::isImageName(strPath))
        {
            // Writers that finish a file under a scratch name and rename it into place (downloads, copies,
            // other programs' safe saves) bring a picture that must not be missed.
            m_mapPendingAdditions.emplace(strPath, change);
            m_setFoldersToNotify.insert(change.nFolderId);
        }
        m_strRenameSource.clear();
        return;
    }
    case platform::FCA_ADDED:
    case platform::FCA_MODIFIED:
        if (COvideraDB::isImageName(strPath))
        {
            const quint64 nImage = db.imageID(strPath);
            if (nImage && db.touchRotateImage(nImage))
                return;
            m_mapPendingAdditions.emplace(strPath, change);
            if (change.nAction == platform::FCA_ADDED)
                m_setFoldersToNotify.insert(change.nFolderId);
        }
        else if (change.nAction == platform::FCA_ADDED)
        {
            const QFileInfo info(strPath);
            if (info.isDir() && !info.isSymLink())
                m_setFoldersToNotify.insert(change.nFolderId);
        }
        return;
    default:
        return;
    }
}

void CMonitoring::confirmRemovals()
{
    if (m_mapPendingRemovals.empty())
        return;
    COvideraDB& db = catalog();
    const qint64 nNow = fileTimeNow();
    for (auto it = m_mapPendingRemovals.begin(); it != m_mapPendingRemovals.end();)
    {
        if (m_bPaused)
            return;
        if (nNow - it->second.nSeen <= g_nRemovalDelay)
        {
            ++it;
            continue;
        }
        const QString strPath = it->first;
        const SPendingRemoval removal = it->second;
        it = m_mapPendingRemovals.erase(it);

        if (QFileInfo::exists(strPath))
        {
            db.updateImage(db.isExcluded(removal.nFolderId), removal.nImageId, strPath, nullptr, true, true, false);
            if (m_bPaused)
            {
                m_mapPendingRemovals.emplace(strPath, removal);
                return;
            }
            if (ICatalogNotifier* pNotifier = notifier())
                pNotifier->notifyImage(removal.nImageId, true, 0);
            continue;
        }
        std::stack<quint64> stackFolders;
        db.imageKeywordIDs(removal.nImageId, stackFolders);
        db.imageEvents(removal.nImageId, stackFolders);
        for (; !stackFolders.empty(); stackFolders.pop())
            m_setFoldersToNotify.insert(stackFolders.top());
        if (db.removeImage(removal.nImageId))
            m_setFoldersToNotify.insert({removal.nFolderId, quint64(COvideraDB::FT_CALENDAR),
                                         quint64(COvideraDB::FT_EVENTS), quint64(COvideraDB::FT_KEYWORDS)});
        else if (m_bPaused)
        {
            // Confirmed again after the pause (its time is up, so at once).
            m_mapPendingRemovals.emplace(strPath, removal);
            return;
        }
    }
}

void CMonitoring::applyBatch()
{
    COvideraDB& db = catalog();
    if (!m_mapPendingAdditions.empty())
    {
        db.beginTransaction();
        for (const auto& [strPath, change] : m_mapPendingAdditions)
        {
            if (m_bPaused)
                break;
            QList<quint64> lstFolders;
            db.folderIDListByPath(change.strFolder, lstFolders);
            const bool bExcluded = db.isExcluded(change.nFolderId);
            bool bExisted = false;
            const quint64 nId =
                db.addImage(&bExisted, lstFolders, change.strName, strPath, true, bExcluded, nullptr, false);
            if (nId == 0)
                continue;
            ICatalogNotifier* pNotifier = notifier();
            if (!bExisted)
            {
                if (pNotifier)
                    pNotifier->notifyImage(nId, false, 0);
                std::stack<quint64> stackFolders;
                db.imageFolders(nId, stackFolders);
                for (; !stackFolders.empty(); stackFolders.pop())
                    m_setFoldersToNotify.insert(stackFolders.top());
            }
            else
            {
                db.updateImage(bExcluded, nId, strPath, nullptr, true, true, false);
                if (pNotifier)
                    pNotifier->notifyImage(nId, true, 0);
            }
        }
        db.endTransaction();
        // The whole batch, with what it would tell, is done again after the pause (due at once then).
        if (m_bPaused)
            return;
        m_mapPendingAdditions.clear();
        ++m_nBatches;
    }

    for (const quint64 nFolder : m_setFoldersToNotify)
    {
        if (nFolder == COvideraDB::FT_CALENDAR)
            db.removeEmptyCalendarFolders();
        else if (nFolder == COvideraDB::FT_KEYWORDS)
            db.removeEmptyKeywords();
        if (ICatalogNotifier* pNotifier = notifier())
            pNotifier->notifyFolder(nFolder);
    }
    m_setFoldersToNotify.clear();
    m_nLastBatch = tickCount();
}

void CMonitoring::ignorePath(const QString& strPath)
{
    if (!QFileInfo::exists(strPath))
        return;
    const QString strClean = QDir::cleanPath(strPath);
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    if (m_setIgnored.contains(strClean))
        return;
    m_setIgnored.insert(strClean);
    if (m_observer)
        m_observer(strClean, true);
}

void CMonitoring::unignorePath(const QString& strPath)
{
    const QString strClean = QDir::cleanPath(strPath);
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    if (!m_setIgnored.remove(strClean))
        return;
    if (m_observer)
        m_observer(strClean, false);
}

bool CMonitoring::isPathIgnored(const QString& strPath) const
{
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    return m_setIgnored.contains(QDir::cleanPath(strPath));
}

void CMonitoring::setIgnoreObserver(std::function<void(const QString&, bool)> observer)
{
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    m_observer = std::move(observer);
}

void CMonitoring::setAddWatchHook(FAddWatchHook hook)
{
    CCriticalSectionLocker locker(&m_oHookLock);
    m_fnAddWatch = std::move(hook);
}

void CMonitoring::setRemoveWatchHook(FRemoveWatchHook hook)
{
    CCriticalSectionLocker locker(&m_oHookLock);
    m_fnRemoveWatch = std::move(hook);
}

void CMonitoring::setAutostart(bool bOn)
{
    if (!QCoreApplication::instance())
        return;
    const QString strFolder = QCoreApplication::applicationDirPath();
    if (strFolder.isEmpty())
        return;
    const QString strName = QString::fromLatin1(g_szAutostartName);
    if (bOn)
        CDesktopEntries::writeAutostartEntry(strName,
                                             QDir(strFolder).filePath(QString::fromLatin1(g_szMonitorProgram)));
    else
        CDesktopEntries::removeAutostartEntry(strName);
}

void CMonitoring::setTray(IScannerTray* pTray)
{
    m_pTray.store(pTray);
}

CMonitoring::SStatistics CMonitoring::statistics() const
{
    return {m_nReports.load(), m_nLostReads.load(), m_nBatches.load()};
}
