// The background scanner: on the watcher's third thread, at idle priority, it walks the search folders (or
// one folder) depth first over the desktop namespace, adds every folder it meets and, in folders that are
// new or changed since the last scan, every picture. The user pauses and resumes it from the tray and the
// browser; the views hear of its changes at most every 2 s.

#include "Monitoring/CMonitoring.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <stack>

#include "DB/COvideraDB.h"
#include "DB/ICatalogNotifier.h"
#include "Monitoring/IScannerTray.h"
#include "platform/FileStat.h"
#include "platform/MountTable.h"
#include "platform/ShellNamespace.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"

namespace
{
constexpr int g_nPauseStepMs = 100;
constexpr quint32 g_nNotifyMs = 2000;
// Smaller files are mostly icons and web leftovers, unless storage row 8 admits every size.
constexpr qint64 g_nSmallFileBytes = 50000;

void sleepMs(int nMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
}
} // namespace

// A folder waiting on the depth-first work stack.
struct CMonitoring::SScanEntry
{
    QString strPath;
    bool bCheckFiles = false; // new, or its last-write time differs from the stored one
    bool bExcluded = false;
    quint64 nFolderId = 0;
    QList<quint64> lstFolderIds; // every catalogue folder with this path
};

struct CMonitoring::SScanState
{
    std::vector<SScanEntry> vecStack;
    // Excluded folders, and folders met under more than one catalogue id (scanned once).
    std::set<QString> setSkip;
    // A directory met again through a bind mount would otherwise be walked without end.
    std::set<platform::SFileIdentity> setEntered;
    QList<platform::SMount> lstMounts;
    std::set<quint64> setNotify;
    bool bChanged = false;
    quint32 nLastNotify = 0;
    bool bTransaction = false;
    bool bGaveUp = false; // leave pause ended the scan
    bool bAllSizes = false;
};

namespace
{
void fillSkipSet(COvideraDB& db, std::set<QString>& setSkip)
{
    setSkip.clear();
    std::stack<QString> stackExcluded;
    db.excludedFolders(stackExcluded);
    for (; !stackExcluded.empty(); stackExcluded.pop())
        setSkip.insert(QDir::cleanPath(stackExcluded.top()));
}

// A drive walk never entered a share: network mounts and the kernel's own file systems are not descended.
bool isOutsideWalk(const QList<platform::SMount>& lstMounts, const QString& strPath)
{
    platform::SMount mount;
    return platform::containingMount(lstMounts, strPath, mount) &&
           (platform::isNetworkFsType(mount.strFsType) || platform::isPseudoFsType(mount.strFsType));
}

void addCalendarFolders(const _SImageCalendar& calendar, std::set<quint64>& setNotify)
{
    for (const quint64 nFolder : {calendar.nYear, calendar.nMonth, calendar.nDay})
        if (nFolder != 0)
            setNotify.insert(nFolder);
    setNotify.insert(COvideraDB::FT_CALENDAR);
}
} // namespace

void CMonitoring::startScan(const QString& strPath)
{
    // The scanner's own thread would wait for itself.
    if (m_oScannerThread.get_id() == std::this_thread::get_id())
    {
        ASSERT(0);
        return;
    }
    std::lock_guard<std::mutex> locker(m_oControlLock);
    if (m_bStopped)
        return;
    m_bScannerPause = false;
    m_bScannerStop = true;
    if (m_oScannerThread.joinable())
        m_oScannerThread.join();
    m_bScannerStop = false;
    const QString strClean = QDir::cleanPath(strPath);
    m_strRequestedScanPath = !strPath.isEmpty() && QFileInfo::exists(strClean) ? strClean : QString();
    catalog();
    launchScanner();
}

void CMonitoring::enable()
{
    m_bScannerPause = true;
}

void CMonitoring::toggleScanner()
{
    if (m_bScanFinished)
        startScan();
    else
        m_bScannerPause = false;
}

void CMonitoring::stopScan()
{
    if (m_bScanRunning)
        m_bScannerStop = true;
}

bool CMonitoring::isEnabled() const
{
    return m_bScannerIdle;
}

bool CMonitoring::isScanFinished() const
{
    return m_bScanFinished;
}

void CMonitoring::runScanner()
{
    const QString strRequested = m_strRequestedScanPath;
    if (!strRequested.isEmpty() && QFileInfo::exists(strRequested))
    {
        scanFolder(strRequested);
        m_strRequestedScanPath.clear();
        return;
    }
    std::stack<QString> stackRoots;
    catalog().searchFolders(stackRoots);
    // A scan that gave up its pause leaves the remaining roots too: the catalogue may be closed meanwhile.
    for (; !stackRoots.empty() && !m_bScannerStop && !m_bLeavePause; stackRoots.pop())
        scanFolder(stackRoots.top());
}

void CMonitoring::scanFolder(const QString& strPath)
{
    const QString strRoot = QDir::cleanPath(strPath);
    if (strPath.isEmpty() || !QFileInfo::exists(strRoot))
        return;
    COvideraDB& db = catalog();
    SScanState state;
    fillSkipSet(db, state.setSkip);
    if (state.setSkip.count(strRoot))
        return;
    state.bAllSizes = db.readStorageInt(COvideraDB::DS_SMALL_IMAGES, 0) != 0;

    if (IScannerTray* pTray = m_pTray.load())
        pTray->setScanning(true);
    m_bScannerIdle = false;
    m_bScanFinished = false;

    quint64 nRoot = db.folderID(strRoot);
    if (nRoot == 0)
        nRoot = db.addFolderChain(strRoot);
    if (nRoot != 0 && QFileInfo(strRoot).isDir())
    {
        SScanEntry root;
        root.strPath = strRoot;
        root.bCheckFiles = true;
        root.bExcluded = db.isExcluded(nRoot);
        root.nFolderId = nRoot;
        db.folderIDListByPath(strRoot, root.lstFolderIds);
        platform::SFileIdentity identity;
        if (platform::fileIdentity(strRoot, identity))
            state.setEntered.insert(identity);
        state.lstMounts = platform::mountTable();

        db.beginTransaction();
        state.bTransaction = true;
        state.vecStack.push_back(std::move(root));
        state.nLastNotify = tickCount();
        walk(state);
    }
    endScan(state);
    LOG(2, "background scan: %s %s", qPrintable(strRoot), m_bScannerStop || state.bGaveUp ? "stopped" : "done");
}

void CMonitoring::walk(SScanState& state)
{
    while (!state.vecStack.empty() && !m_bScannerStop)
    {
        const SScanEntry entry = std::move(state.vecStack.back());
        state.vecStack.pop_back();
        LOG(2, "background scan: %s", qPrintable(entry.strPath));
        QList<platform::shell::SShellItem> lstItems;
        // Hidden (dot) entries are listed only for the scratch files killed saves left, which go; a folder
        // that cannot be read is skipped with its subtree.
        if (!platform::shell::enumerate(
                entry.strPath,
                platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS | platform::shell::EF_HIDDEN, lstItems))
            continue;
        for (const platform::shell::SShellItem& item : std::as_const(lstItems))
        {
            for (;;)
            {
                if (m_bScannerStop)
                    return;
                const bool bDone = scanItem(state, entry, item);
                // Its writes may have given up waiting for the main program's lock: once more after the pause.
                const bool bAgain = !bDone && m_bPaused;
                state.setNotify.insert(entry.lstFolderIds.cbegin(), entry.lstFolderIds.cend());
                notifyScanned(state, false);
                if (!scannerPausePoint(state))
                    return;
                if (!bAgain)
                    break;
            }
        }
        // A folder walked to its end is on disk before the next one begins.
        if (state.bTransaction)
            catalog().flushTransaction();
        if (m_bScannerStop || !scannerPausePoint(state))
            return;
        if (m_nFolderRestMs > 0)
            sleepMs(m_nFolderRestMs);
    }
}

bool CMonitoring::scanItem(SScanState& state, const SScanEntry& entry, const platform::shell::SShellItem& item)
{
    const QString& strPath = item.strParsingName;
    if (item.bHidden)
    {
        // Hidden entries are never walked or catalogued; a stale scratch file among them is removed.
        if (entry.bCheckFiles && !item.bFolder && !item.bLink)
            g_removeStaleScratch(strPath);
        return true;
    }
    // A longer path would be cut by the catalogue's path records and filed under a wrong name.
    if (strPath.size() >= COvideraDB::MAX_PATH_LENGTH || item.bLink || !strPath.startsWith('/'))
        return true;
    COvideraDB& db = catalog();
    if (item.bFolder)
    {
        platform::SFileIdentity identity;
        if (state.setSkip.count(strPath) || isOutsideWalk(state.lstMounts, strPath) ||
            !platform::fileIdentity(strPath, identity) || !state.setEntered.insert(identity).second)
            return true;
        bool bExisted = false;
        const quint64 nId =
            db.addFolder(entry.nFolderId, COvideraDB::FT_DESKTOP, item.strDisplayName, strPath, &bExisted);
        if (nId == 0)
        {
            // Not entered after all: a second attempt walks it.
            state.setEntered.erase(identity);
            return false;
        }
        SScanEntry child;
        child.strPath = strPath;
        child.bCheckFiles = true;
        if (bExisted)
        {
            const qint64 nLastWrite =
                item.bHasLastWrite ? g_unixTimeToFileTime(item.oLastWrite.nSeconds, item.oLastWrite.nNanoseconds) : 0;
            child.bCheckFiles = quint64(nLastWrite) != db.modificationTime(nId, COvideraDB::DBI_FOLDER);
        }
        else
        {
            state.bChanged = true;
        }
        child.bExcluded = db.isExcluded(nId);
        child.nFolderId = nId;
        db.folderIDListByPath(strPath, child.lstFolderIds);
        if (child.lstFolderIds.size() > 1)
            state.setSkip.insert(strPath);
        state.vecStack.push_back(std::move(child));
        return true;
    }

    if (!entry.bCheckFiles || !COvideraDB::isImageName(strPath))
        return true;
    const QFileInfo info(strPath);
    if (!info.isFile() || (!state.bAllSizes && info.size() <= g_nSmallFileBytes))
        return true;
    bool bExisted = false;
    _SImageCalendar calendar;
    const quint64 nId = db.addImage(&bExisted, entry.lstFolderIds, item.strDisplayName, strPath, true, entry.bExcluded,
                                    &calendar, true);
    if (nId == 0)
        return false;
    state.bChanged = true;
    if (!bExisted)
    {
        addCalendarFolders(calendar, state.setNotify);
        return true;
    }
    const bool bDone = db.updateImage(entry.bExcluded, nId, strPath, nullptr, true, true, false);
    if (!entry.bExcluded && db.isNotInCalendar(nId))
    {
        _SImageCalendar filed;
        db.fillMetadata(nId, strPath, false, &filed, nullptr);
        addCalendarFolders(filed, state.setNotify);
    }
    return bDone;
}

void CMonitoring::notifyScanned(SScanState& state, bool bForce)
{
    const quint32 nNow = tickCount();
    if (!bForce && quint32(nNow - state.nLastNotify) <= g_nNotifyMs)
        return;
    if (state.bChanged)
    {
        ICatalogNotifier* pNotifier = notifier();
        for (const quint64 nFolder : state.setNotify)
            if (pNotifier)
                pNotifier->notifyFolder(nFolder);
        state.setNotify.clear();
        state.bChanged = false;
    }
    state.nLastNotify = nNow;
}

bool CMonitoring::scannerPausePoint(SScanState& state)
{
    // The folder monitor's pause holds the scan here too, before its hold (enable) comes: a step taken
    // meanwhile would meet the main program's lock and give up.
    if (!m_bScannerPause && !m_bPaused)
        return true;
    m_bScannerIdle = true;
    if (IScannerTray* pTray = m_pTray.load())
        pTray->setScanning(false);
    while (m_bScannerPause || m_bPaused)
    {
        if (m_bLeavePause || m_bScannerStop)
        {
            state.bGaveUp = m_bLeavePause;
            return false;
        }
        sleepMs(g_nPauseStepMs);
    }
    COvideraDB& db = catalog();
    // The user may have changed the excluded folders while the scan waited.
    fillSkipSet(db, state.setSkip);
    if (IScannerTray* pTray = m_pTray.load())
        pTray->setScanning(true);
    // In the folder-monitor program the connections were closed and opened again meanwhile.
    db.beginTransactionRaw();
    m_bScannerIdle = false;
    return true;
}

void CMonitoring::endScan(SScanState& state)
{
    if (state.bTransaction)
        catalog().endTransaction();
    if (!state.bGaveUp && state.bChanged)
        notifyScanned(state, true);
    m_bScannerIdle = true;
    m_bScanFinished = true;
    if (IScannerTray* pTray = m_pTray.load())
        pTray->setScanning(false);
}
