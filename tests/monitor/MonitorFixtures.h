#pragma once

// What the folder monitor's tests share: a catalogue opened as the monitor opens it, and the catalogue
// files a process holds.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <stack>

#include "DB/COvideraDB.h"

namespace tz::test
{
// The test profile's catalogue in monitor mode (no named lock, as the folder monitor holds it).
inline std::unique_ptr<COvideraDB> makeMonitorCatalogue()
{
    COvideraDB::SOptions options;
    options.bMonitor = true;
    return std::make_unique<COvideraDB>(options);
}

// The catalogue asks the monitor for a background scan of that root when it starts.
inline void askBackgroundScan(const QString& strRoot)
{
    auto pDb = makeMonitorCatalogue();
    ASSERT_TRUE(pDb->writeStorageInt(COvideraDB::DS_RUN_SCANNER, 1));
    std::stack<QString> stackRoots;
    stackRoots.push(strRoot);
    pDb->setSearchFolders(stackRoots);
}

// The names of the catalogue files (journals included) the process ("self" or a process id) holds open.
inline QStringList openCatalogueFiles(const QString& strProcess = QStringLiteral("self"))
{
    QStringList lstNames;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(strProcess));
    for (const QString& strFd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    {
        const QString strName = QFileInfo(QFile::symLinkTarget(fds.filePath(strFd))).fileName();
        for (const char* szFile : {"ov.dat", "thumbs.dat", "dstorage.dat"})
        {
            if (strName.startsWith(QLatin1String(szFile)))
                lstNames.append(strName);
        }
    }
    lstNames.removeDuplicates();
    lstNames.sort();
    return lstNames;
}
} // namespace tz::test
