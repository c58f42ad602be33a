// Folder synchronisation: one file-system folder of the catalogue brought in line with the disk, in full
// (subfolders and pictures, the folder's last-write time stored) or folders-only mode; the up-to-date
// test, and the pictures of a file opened by path.

#include "DB/COvideraDB.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <tuple>

#include "Monitoring/CMonitoring.h"
#include "platform/FileStat.h"
#include "platform/MountTable.h"
#include "platform/ShellNamespace.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"

namespace
{
constexpr quint32 c_nDesktopPassMs = 3000;
constexpr quint32 c_nNotifyBatchMs = 1000;

qint64 lastWriteOf(const platform::shell::SShellItem& item)
{
    if (!item.bHasLastWrite)
        return 0;
    return g_unixTimeToFileTime(item.oLastWrite.nSeconds, item.oLastWrite.nNanoseconds);
}

// The calendar folders a picture was filed under, and the calendar root, for the batch of notifications.
void addCalendarFolders(const _SImageCalendar& calendar, std::set<quint64>& setFolders)
{
    for (const quint64 nFolder : {calendar.nYear, calendar.nMonth, calendar.nDay})
        if (nFolder != 0)
            setFolders.insert(nFolder);
    setFolders.insert(COvideraDB::FT_CALENDAR);
}

// Whether something is at the path now: a directory, a file, a link (not followed) or a pseudo-folder.
bool isThere(const QString& strPath)
{
    platform::shell::SShellItem item;
    return platform::shell::describe(strPath, item);
}

// The device of the entry itself, 0 when it cannot be read or the path is a pseudo-folder.
quint64 deviceOf(const QString& strPath)
{
    if (!strPath.startsWith(QLatin1Char('/')))
        return 0;
    platform::SFileIdentity identity;
    return platform::fileIdentity(strPath, identity) ? identity.nDevice : 0;
}

bool isMountRoot(const QList<platform::SMount>& lstMounts, const QString& strPath)
{
    if (!strPath.startsWith(QLatin1Char('/')))
        return false;
    const QString strClean = QDir::cleanPath(strPath);
    platform::SMount mount;
    return platform::containingMount(lstMounts, strClean, mount) && mount.strRoot == strClean;
}
} // namespace

bool COvideraDB::isFolderOffline(quint64 nFolderId)
{
    bool bVolume = false;
    bool bOffline = false;
    folderMarks(nFolderId, bVolume, bOffline);
    return bOffline;
}

void COvideraDB::folderMarks(quint64 nFolderId, bool& bVolume, bool& bOffline)
{
    QList<int> lstMarks;
    execW(DBC_MAIN,
          QStringLiteral("SELECT IDMetaTag FROM FolderMetadata WHERE IDItem=?1 AND IDMetaTag IN (?2, ?3)"),
          {nFolderId, FM_VOLUME_ROOT, FM_OFFLINE}, DBREAD::append(lstMarks));
    bVolume = lstMarks.contains(FM_VOLUME_ROOT);
    bOffline = lstMarks.contains(FM_OFFLINE);
}

void COvideraDB::setFolderMark(quint64 nFolderId, int nMark, bool bOn)
{
    if (bOn)
        execW(DBC_MAIN,
              QStringLiteral("INSERT OR REPLACE INTO FolderMetadata (IDItem, IDMetaTag, SortingValue, SValue) "
                             "VALUES (?1, ?2, 1, '1')"),
              {nFolderId, nMark});
    else
        execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderMetadata WHERE IDItem=?1 AND IDMetaTag=?2"),
              {nFolderId, nMark});
}

QHash<quint64, std::pair<bool, bool>> COvideraDB::childFolderMarks(quint64 nParentId)
{
    QHash<quint64, std::pair<bool, bool>> hashMarks;
    execW(DBC_MAIN,
          QStringLiteral("SELECT FolderMetadata.IDItem, FolderMetadata.IDMetaTag FROM FolderTree, FolderMetadata "
                         "WHERE FolderTree.IDParent=?1 AND FolderMetadata.IDItem=FolderTree.IDChild AND "
                         "FolderMetadata.IDMetaTag IN (?2, ?3)"),
          {nParentId, FM_VOLUME_ROOT, FM_OFFLINE},
          [&hashMarks](const CDBRow& row)
          {
              std::pair<bool, bool>& marks = hashMarks[quint64(row.toInt64(0))];
              (row.toInt64(1) == FM_VOLUME_ROOT ? marks.first : marks.second) = true;
              return 0;
          });
    return hashMarks;
}

void COvideraDB::noteListedFolder(quint64 nChild, const QString& strChild, quint64 nParentDevice,
                                  const QList<platform::SMount>& lstMounts, const std::pair<bool, bool>* pMarks,
                                  quint64 nDevice)
{
    bool bVolume = false;
    bool bOffline = false;
    if (pMarks)
        std::tie(bVolume, bOffline) = *pMarks;
    else
        folderMarks(nChild, bVolume, bOffline);
    if (bOffline)
    {
        LOG(1, "volume back online: %s", qPrintable(strChild));
        setFolderMark(nChild, FM_OFFLINE, false);
    }
    if (bVolume)
        return;
    // Without the parent's device there is nothing to compare with.
    if (nParentDevice == 0)
        nDevice = 0;
    else if (nDevice == 0)
        nDevice = deviceOf(strChild);
    if (isMountRoot(lstMounts, strChild) || (nDevice != 0 && nDevice != nParentDevice))
        setFolderMark(nChild, FM_VOLUME_ROOT, true);
}

bool COvideraDB::keepMissingVolume(quint64 nChild, bool bParentListsVolumes)
{
    bool bVolume = false;
    bool bOffline = false;
    folderMarks(nChild, bVolume, bOffline);
    if (!bVolume && !bParentListsVolumes)
        return false;
    if (!bOffline)
    {
        LOG(1, "volume offline, kept with its pictures: %s", qPrintable(fullPath(nChild, DBI_FOLDER)));
        setFolderMark(nChild, FM_OFFLINE, true);
    }
    return true;
}

bool COvideraDB::isLeftBehindVolume(quint64 nFolderId, const QString& strPath)
{
    bool bVolume = false;
    bool bOffline = false;
    folderMarks(nFolderId, bVolume, bOffline);
    if (!bVolume || !strPath.startsWith(QLatin1Char('/')))
        return false;
    const quint64 nDevice = deviceOf(strPath);
    const quint64 nParentDevice = deviceOf(QFileInfo(strPath).absolutePath());
    const bool bMounted =
        isMountRoot(platform::mountTable(), strPath) || (nDevice != 0 && nParentDevice != 0 && nDevice != nParentDevice);
    if (bMounted)
    {
        if (bOffline)
            setFolderMark(nFolderId, FM_OFFLINE, false);
        return false;
    }
    // Its mount point, empty or not, is not the volume: a pass over it would take the volume's pictures.
    if (!bOffline)
    {
        LOG(1, "volume offline, its mount point left behind: %s", qPrintable(strPath));
        setFolderMark(nFolderId, FM_OFFLINE, true);
    }
    return true;
}

bool COvideraDB::acceptDesktopPass()
{
    const quint32 nNow = g_tickCount();
    const qint64 nLast = m_nDesktopPassTick.load();
    // Unsigned difference: one wrap of the 32-bit counter is tolerated.
    if (nLast >= 0 && quint32(nNow - quint32(nLast)) < c_nDesktopPassMs)
        return false;
    // Threads racing here may both pass: one extra enumeration, nothing worse.
    m_nDesktopPassTick.store(qint64(nNow));
    return true;
}

bool COvideraDB::isOfflineVolume(quint64 nFolderId, const QString& strPath)
{
    std::stack<quint64> stkParents;
    parentIDs(nFolderId, stkParents);
    bool bComputer = false;
    bool bNetwork = false;
    for (; !stkParents.empty(); stkParents.pop())
    {
        const QString strParent = fullPath(stkParents.top(), DBI_FOLDER);
        bComputer = bComputer || strParent == platform::shell::computerParsingName();
        bNetwork = bNetwork || strParent == platform::shell::networkParsingName();
    }
    // An unmounted volume leaves its mount point behind as an empty directory; taken at its word, a pass
    // would make every folder and picture below it disappear with their tags and albums.
    if (bComputer && !platform::computerRoots().contains(strPath))
        return true;
    return bNetwork && !strPath.startsWith(QLatin1String("//")) && !platform::networkRoots().contains(strPath);
}

bool COvideraDB::syncFolder(quint64 nFolderId, int nMode, void* pWindow)
{
    Q_UNUSED(pWindow);
    const bool bFull = nMode == 1;
    if (bFull && (!isScanPending(nFolderId) || isScanStopping()))
        return true;

    const bool bDesktop = nFolderId == FT_DESKTOP;
    QString strPath;
    QList<quint64> lstPlaces;
    bool bNetwork = false;
    qint64 nLastWrite = 0;
    bool bUnchanged = false;
    if (!bDesktop)
    {
        strPath = fullPath(nFolderId, DBI_FOLDER);
        if (strPath.isEmpty())
            return false;
        platform::shell::SShellItem self;
        if (!platform::shell::describe(strPath, self) || !self.bFolder)
            return false;
        bNetwork = isNetworkName(strPath);
        nLastWrite = lastWriteOf(self);
        bUnchanged = nLastWrite != 0 && quint64(nLastWrite) == modificationTime(nFolderId, DBI_FOLDER);
        folderIDListByPath(strPath, lstPlaces);
        if (isOfflineVolume(nFolderId, strPath) || isLeftBehindVolume(nFolderId, strPath))
            return true;
    }
    else if (!acceptDesktopPass())
        return true;
    if (!lstPlaces.contains(nFolderId))
        lstPlaces << nFolderId;
    if (bUnchanged)
        return true;

    const bool bExcluded = isExcluded(nFolderId);
    const bool bComputer = !bDesktop && strPath == platform::shell::computerParsingName();
    int nFlags = platform::shell::EF_FOLDERS | platform::shell::EF_HIDDEN;
    if (bFull)
        nFlags |= platform::shell::EF_NONFOLDERS;
    else if (bNetwork)
        nFlags = platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS;
    QList<platform::shell::SShellItem> lstItems;
    if (!(bDesktop ? platform::shell::enumerateDesktop(nFlags, lstItems)
                   : platform::shell::enumerate(strPath, nFlags, lstItems)))
        return false;
    const QString strDocuments = platform::shell::documentsPath(false);
    // Read once for the pass: whether each listed folder is a volume of its own.
    const QList<platform::SMount> lstMounts = bDesktop ? QList<platform::SMount>() : platform::mountTable();
    const quint64 nParentDevice = bDesktop || bComputer || bNetwork ? 0 : deviceOf(strPath);

    beginTransaction();
    // The children the catalogue links here already, with their marks, read once for the pass: a listed
    // folder among them needs neither its look-up by path nor a marks query of its own, and those the
    // listing does not name are looked for at the end.
    QList<std::pair<quint64, QString>> lstLinked;
    execW(DBC_MAIN,
          QStringLiteral("SELECT FolderNames.ID, FolderNames.FullPath FROM FolderTree, FolderNames WHERE "
                         "FolderTree.IDParent=?1 AND FolderNames.ID=FolderTree.IDChild"),
          {nFolderId}, DBREAD::append(lstLinked));
    QHash<QString, quint64> hashLinked;
    hashLinked.reserve(lstLinked.size());
    for (const auto& [nChild, strChild] : std::as_const(lstLinked))
        if (!strChild.isEmpty())
            hashLinked.insert(strChild, nChild);
    const QHash<quint64, std::pair<bool, bool>> hashMarks =
        bDesktop || bNetwork ? QHash<quint64, std::pair<bool, bool>>() : childFolderMarks(nFolderId);
    QSet<QString> setSeen;
    int nChanges = 0;
    std::set<quint64> setCalendar;
    quint32 nNotifyClock = g_tickCount();
    bool bFirstNotify = true;
    auto notifyChanges = [&]
    {
        for (const quint64 nPlace : lstPlaces)
            tellFolder(nPlace);
        for (const quint64 nCalendar : setCalendar)
            tellFolder(nCalendar);
        setCalendar.clear();
    };

    for (const platform::shell::SShellItem& item : lstItems)
    {
        const QString& strItem = item.strParsingName;
        // Links are never followed: a link to a parent folder would make the tree endless.
        if (item.bLink)
            continue;
        if (item.bFolder)
        {
            if ((bDesktop || bComputer) && isSpecialShellFolder(strItem))
                continue;
            if (bComputer && strItem == strDocuments)
                continue;
            setSeen.insert(strItem);
            const auto itLinked = hashLinked.constFind(strItem);
            const bool bLinked = itLinked != hashLinked.constEnd();
            const quint64 nChild =
                bLinked ? itLinked.value() : addFolder(nFolderId, FT_DESKTOP, item.strDisplayName, strItem);
            if (nChild != 0 && !bDesktop && !bNetwork)
            {
                const std::pair<bool, bool> marks = hashMarks.value(nChild);
                noteListedFolder(nChild, strItem, nParentDevice, lstMounts, bLinked ? &marks : nullptr,
                                 item.nDevice);
            }
        }
        else if (bFull && item.bHidden && g_scratchOwner(QFileInfo(strItem).fileName()) != 0)
        {
            // What a killed save left beside its picture goes (never a scratch file of a running process).
            g_removeStaleScratch(strItem);
        }
        else if (bFull && isImageName(strItem))
        {
            setSeen.insert(strItem);
            bool bExisted = false;
            _SImageCalendar calendar;
            const quint64 nImage =
                addImage(&bExisted, lstPlaces, item.strDisplayName, strItem, true, bExcluded, &calendar, false);
            if (nImage != 0 && !bExisted)
            {
                ++nChanges;
                addCalendarFolders(calendar, setCalendar);
            }
            else if (nImage != 0)
            {
                ++nChanges;
                // A pass cut short by a killed process may have stored the picture before its links.
                for (const quint64 nPlace : std::as_const(lstPlaces))
                    execW(DBC_MAIN,
                          QStringLiteral(
                              "INSERT OR IGNORE INTO FolderList (IDFolder, IDImage, TYPE) VALUES (?1, ?2, ?3)"),
                          {nPlace, nImage, int(FT_DESKTOP)});
                updateImage(bExcluded, nImage, strItem, nullptr, true, true, false);
                if (!bExcluded && isNotInCalendar(nImage))
                {
                    _SImageCalendar refilled;
                    fillMetadata(nImage, strItem, false, &refilled, nullptr);
                    addCalendarFolders(refilled, setCalendar);
                    tellImage(nImage, false, 0);
                }
            }
        }

        if (nChanges > 0 && (bFirstNotify || quint32(g_tickCount() - nNotifyClock) > c_nNotifyBatchMs))
        {
            notifyChanges();
            nChanges = 0;
            nNotifyClock = g_tickCount();
            bFirstNotify = false;
        }
        // A folder taken out of the pending set keeps what this pass added, but not a new time: its next
        // full pass reads it again.
        if (bFull && (!isScanPending(nFolderId) || isScanStopping()))
        {
            endTransaction();
            return true;
        }
    }

    if (bFull)
    {
        QList<std::pair<quint64, QString>> lstImages;
        execW(DBC_MAIN,
              QStringLiteral("SELECT ID, FullPath FROM Images WHERE ID IN (SELECT IDImage FROM FolderList WHERE "
                             "IDFolder=?1)"),
              {nFolderId}, DBREAD::append(lstImages));
        for (const auto& [nImage, strImage] : lstImages)
            if (!setSeen.contains(strImage) && !QFileInfo::exists(strImage))
            {
                removeImage(nImage);
                ++nChanges;
            }
    }
    if (!bNetwork)
    {
        // A volume gone from its parent was unplugged or unmounted, not deleted: it stays, offline. A child
        // this pass added is among those listed.
        for (const auto& [nChild, strChild] : std::as_const(lstLinked))
            if (!setSeen.contains(strChild) && !isThere(strChild) && !keepMissingVolume(nChild, bComputer))
                removeFolderWithImages(nChild, nullptr, true);
    }
    if (bFull && nLastWrite != 0)
        setMetadataW(nFolderId, DBI_FOLDER, QLM::MF_MODIFIED, QString::number(nLastWrite), quint64(nLastWrite));
    endTransaction();
    if (nChanges > 0)
        for (const quint64 nPlace : lstPlaces)
            tellFolder(nPlace);
    for (const quint64 nCalendar : setCalendar)
        tellFolder(nCalendar);
    return true;
}

bool COvideraDB::isFolderUpToDate(quint64 nFolderId)
{
    if (nFolderId == FT_DESKTOP)
        return false;
    const QString strPath = fullPath(nFolderId, DBI_FOLDER);
    if (strPath.isEmpty())
        return false;
    platform::shell::SShellItem self;
    if (!platform::shell::describe(strPath, self))
        return false;
    const qint64 nLastWrite = lastWriteOf(self);
    return nLastWrite != 0 && quint64(nLastWrite) == modificationTime(nFolderId, DBI_FOLDER);
}

unsigned int COvideraDB::imagesForFile(const QString& strFile, std::stack<quint64>& out, QLM::SORTING_TYPE eSort)
{
    if (strFile.isEmpty() || strFile.size() >= MAX_PATH_LENGTH)
        return 0;
    const QString strClean = QDir::cleanPath(strFile);
    const qsizetype nSlash = strClean.lastIndexOf(QLatin1Char('/'));
    if (nSlash < 0)
        return 0;
    // A file directly under "/" lies in the folder "/".
    const QString strFolder = nSlash == 0 ? QStringLiteral("/") : strClean.left(nSlash);
    quint64 nFolder = folderID(strFolder);
    if (nFolder == 0)
        nFolder = addFolderChain(strFolder);
    if (nFolder == 0)
        return 0;
    CMonitoring::getInstance().addWatch(nFolder, strFolder);

    if (isFolderUpToDate(nFolder))
    {
        std::stack<quint64> folders;
        folders.push(nFolder);
        return images(folders, out, eSort, nullptr, nullptr, false);
    }
    const quint64 nImage =
        addImage(nullptr, {nFolder}, g_shellDisplayName(strClean), strClean, true, isExcluded(nFolder), nullptr, false);
    if (nImage != 0)
        out.push(nImage);
    setScanFolders({nFolder});
    return static_cast<unsigned int>(out.size());
}
