// Folders tied to the desktop's names: the rows of one path, the network folder and chains below it, the
// expand-arrow test, display names and the folder the browser opens first.

#include "DB/COvideraDB.h"

#include <QFileInfo>

#include <optional>

#include "platform/ShellNamespace.h"
#include "tools/WinUtils.h"

// Reads the shell's special places once into members that other methods compare against: the
// documents path groups the desktop level, the cache path and the network name serve the tests
// below. Until this has run they may be empty, and the tests here take an empty member as no
// match. Look-ups by path return every matching row, as one path may have several. Network paths
// are built level by level beneath the network folder, which itself hangs below the desktop.
void COvideraDB::takeShellFolders()
{
    m_strDocumentsPath = platform::shell::documentsPath(true);
    m_strInternetCachePath = platform::shell::internetCachePath(true);
    m_strNetworkName = platform::shell::networkParsingName();
}

void COvideraDB::folderIDsByPath(const QString& strPath, std::stack<quint64>& stackOut, bool bLock)
{
    std::optional<CCriticalSectionLocker> locker;
    if (bLock)
        locker.emplace(&m_aoLocks[DBC_MAIN]);
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM FolderNames WHERE FullPath=?1"), {strPath},
          DBREAD::append(stackOut));
}

void COvideraDB::folderIDListByPath(const QString& strPath, QList<quint64>& lstOut, bool bLock)
{
    std::optional<CCriticalSectionLocker> locker;
    if (bLock)
        locker.emplace(&m_aoLocks[DBC_MAIN]);
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM FolderNames WHERE FullPath=?1"), {strPath}, DBREAD::append(lstOut));
}

quint64 COvideraDB::networkFolderID()
{
    return addFolder(FT_DESKTOP, FT_DESKTOP, platform::shell::networkDisplayName(),
                     platform::shell::networkParsingName());
}

// Each level's id becomes the parent of the next, and the last id is returned. If a level fails,
// the result is 0, but the levels added before it stay.
quint64 COvideraDB::addNetworkFolderChain(const QString& strPath)
{
    const QStringList lstLevels = platform::shell::networkLevels(strPath);
    // Tested before networkFolderID, so that a path without network levels does not add the
    // network folder.
    if (lstLevels.isEmpty())
        return 0;
    quint64 nParent = networkFolderID();
    if (nParent == 0)
        return 0;
    for (const QString& strLevel : lstLevels)
    {
        nParent = addFolder(nParent, FT_DESKTOP, shellDisplayName(strLevel), strLevel);
        if (nParent == 0)
            return 0;
    }
    return nParent;
}

bool COvideraDB::isNetworkName(const QString& strName) const
{
    return !m_strNetworkName.isEmpty() && strName == m_strNetworkName;
}

QString COvideraDB::shellDisplayName(const QString& strPath)
{
    return platform::shell::displayName(strPath);
}

bool COvideraDB::hasSubfolders(const QString& strPath)
{
    // A share that does not answer must not freeze the tree: network paths always show the arrow.
    if ((!m_strInternetCachePath.isEmpty() && strPath == m_strInternetCachePath) || g_isNetworkPath(strPath))
        return true;
    return platform::shell::hasSubfolders(strPath);
}

// Tries pictures, then documents, and takes the desktop unchecked as the last resort. A folder not
// yet in the catalogue is added with its chain.
quint64 COvideraDB::defaultFolderID()
{
    QString strPath = platform::shell::picturesPath(true);
    if (strPath.isEmpty() || !QFileInfo(strPath).isDir())
    {
        strPath = platform::shell::documentsPath(true);
        if (strPath.isEmpty() || !QFileInfo(strPath).isDir())
            strPath = platform::shell::desktopPath();
    }
    const quint64 nId = folderID(strPath);
    if (nId != 0)
        return nId;
    return addFolderChain(strPath);
}
