// Excluded folders: the test every catalogue scan applies, and what changing the excluded list does to
// the catalogue.

#include "DB/COvideraDB.h"

#include "tools/CLogger.h"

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
    CCriticalSectionLocker locker(&m_oExcludedLock);
    m_setExcluded.swap(setExcluded);
}
