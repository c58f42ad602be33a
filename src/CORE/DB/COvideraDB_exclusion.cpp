// Excluded folders: the test every catalogue scan applies, and what changing the excluded list does to
// the catalogue.

#include "DB/COvideraDB.h"

#include "tools/CLogger.h"

// Answers whether a path is excluded from a set held in memory, which m_oExcludedLock guards and
// loadExcludedSet refills from the catalogue's list. Replacing the list writes it, reloads the set
// and then handles just the differences between old and new. A path that was added loses the
// calendar and tag links of its pictures, while one that was dropped has the modified time of its
// folders set to zero. Notices about pictures and folders go out after the scope that holds the
// main lock has ended.
bool COvideraDB::isPathInFolders(const QString& strPath, const std::set<QString>& setFolders)
{
    for (const QString& strFolder : setFolders)
    {
        if (strFolder.isEmpty() || strPath.size() < strFolder.size() || !strPath.startsWith(strFolder))
            continue;
        // Whole components only: "/opt" holds "/opt" and "/opt/x", not "/opt2"; "/" holds every path.
        if (strPath.size() == strFolder.size() || strFolder.endsWith(QLatin1Char('/')) ||
            strPath.at(strFolder.size()) == QLatin1Char('/'))
            return true;
    }
    return false;
}

bool COvideraDB::isPathExcluded(const QString& strPath)
{
    CCriticalSectionLocker locker(&m_oExcludedLock);
    return isPathInFolders(strPath, m_setExcluded);
}

void COvideraDB::loadExcludedSet()
{
    std::stack<QString> stkPaths;
    excludedFolders(stkPaths);
    std::set<QString> setExcluded;
    for (; !stkPaths.empty(); stkPaths.pop())
        setExcluded.insert(stkPaths.top());
    // The list is read before this lock is taken, so path tests wait for no more than the swap.
    // The old set is freed after the lock is released, since it was declared before the locker.
    CCriticalSectionLocker locker(&m_oExcludedLock);
    m_setExcluded.swap(setExcluded);
}

bool COvideraDB::isExcluded(quint64 nFolderId)
{
    {
        // With nothing excluded the path query is spared. An id without a row gives an empty path,
        // which lies in no excluded folder.
        CCriticalSectionLocker locker(&m_oExcludedLock);
        if (m_setExcluded.empty())
            return false;
    }
    return isPathExcluded(fullPath(nFolderId, DBI_FOLDER));
}

void COvideraDB::setExcludedFolders(std::stack<QString>& stkPaths)
{
    // The old list has to be read before it is overwritten. With "/a" and "/b" before and "/b" and
    // "/c" after, "/a" is included again, "/c" is excluded and "/b" is left alone.
    std::stack<QString> stkOld;
    excludedFolders(stkOld);
    std::set<QString> setOld;
    for (std::stack<QString> stkCopy = stkOld; !stkCopy.empty(); stkCopy.pop())
        setOld.insert(stkCopy.top());

    writePathList(DS_EXCLUDED_FOLDERS, stkPaths);
    loadExcludedSet();
    std::set<QString> setNow;
    {
        // A copy, so that the loops below run their queries and notices without holding this lock.
        CCriticalSectionLocker locker(&m_oExcludedLock);
        setNow = m_setExcluded;
    }

    for (; !stkOld.empty(); stkOld.pop())
        if (setNow.count(stkOld.top()) == 0)
            includeFolder(stkOld.top());
    for (const QString& strPath : setNow)
        if (setOld.count(strPath) == 0)
            excludeFolder(strPath);
}

void COvideraDB::excludeFolder(const QString& strPath)
{
    std::set<quint64> setImages;
    std::set<quint64> setFolders;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        std::stack<quint64> stkFolders;
        foldersByPathPrefix(strPath, stkFolders);
        for (; !stkFolders.empty(); stkFolders.pop())
        {
            const quint64 nFolder = stkFolders.top();
            QList<quint64> lstImages;
            execW(DBC_MAIN, QStringLiteral("SELECT IDImage FROM FolderList WHERE IDFolder=?1"), {nFolder},
                  DBREAD::append(lstImages));
            for (const quint64 nImage : lstImages)
            {
                // Pictures and their folders are noted before the delete below, which removes the
                // very links that name the calendar and tag folders to notify.
                setImages.insert(nImage);
                std::stack<quint64> stkImageFolders;
                imageFolders(nImage, stkImageFolders, false);
                for (; !stkImageFolders.empty(); stkImageFolders.pop())
                    setFolders.insert(stkImageFolders.top());
            }
            // Rows of other types stay, among them the album links and the picture's link to its
            // folder on disk.
            execW(DBC_MAIN,
                  QStringLiteral("DELETE FROM FolderList WHERE (TYPE=?1 OR TYPE=?2) AND IDImage IN (SELECT IDImage "
                                 "FROM FolderList WHERE IDFolder=?3)"),
                  {int(FT_CALENDAR), int(FT_KEYWORDS), nFolder});
        }
        removeEmptyCalendarFolders();
        removeEmptyKeywords();
    }
    // The provider's items call back into the catalogue under their own locks: they hear of the change only
    // once the main lock is free.
    for (const quint64 nImage : setImages)
        tellImage(nImage, false, 0);
    for (const quint64 nFolder : setFolders)
        tellFolder(nFolder);
    tellFolder(FT_CALENDAR);
    tellFolder(FT_KEYWORDS);
}

void COvideraDB::includeFolder(const QString& strPath)
{
    std::stack<quint64> stkFolders;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        foldersByPathPrefix(strPath, stkFolders);
        // A stack can be read only by popping it, so a copy is used up here and the original is
        // kept for the notices.
        for (std::stack<quint64> stkCopy = stkFolders; !stkCopy.empty(); stkCopy.pop())
            setMetadataW(stkCopy.top(), DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("0"), 0);
    }
    for (; !stkFolders.empty(); stkFolders.pop())
        tellFolder(stkFolders.top());
}

int COvideraDB::imageCountInPath(const QString& strPath)
{
    std::stack<quint64> stkFolders;
    foldersByPathPrefix(strPath, stkFolders);
    int nCount = 0;
    // Each folder is tested by itself: with "/p/a" excluded, counting "/p" still adds the pictures
    // of "/p" and "/p/b".
    for (; !stkFolders.empty(); stkFolders.pop())
        if (!isExcluded(stkFolders.top()))
            nCount += imageCount(stkFolders.top());
    return nCount;
}
