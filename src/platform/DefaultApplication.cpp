/*
 * Finds the display name of a file type's default program in the desktop's configuration files.
 * defaultApplicationName builds the ordered list of mimeapps.list files, takes the desktop ids
 * each one names for the type, finds each id's entry file and reads the name from it. The first id
 * that leads to a non-empty name wins. Nothing is cached between calls, and files that cannot be
 * opened count as having no answer.
 */
#include "DefaultApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

namespace platform
{
namespace
{
// An empty variable counts as unset and gets the default; empty parts between colons are dropped.
QStringList pathList(const char* szVariable, const QString& strDefault)
{
    const QString strValue = qEnvironmentVariable(szVariable);
    return (strValue.isEmpty() ? strDefault : strValue).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString dataHome()
{
    const QString strValue = qEnvironmentVariable("XDG_DATA_HOME");
    return strValue.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : strValue;
}

QString configHome()
{
    const QString strValue = qEnvironmentVariable("XDG_CONFIG_HOME");
    return strValue.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : strValue;
}

// The desktop ids that a mimeapps.list file names as the type's default, in order.
QStringList defaultsIn(const QString& strFile, const QString& strMimeType)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    bool bInDefaults = false;
    while (!stream.atEnd())
    {
        const QString strLine = stream.readLine().trimmed();
        if (strLine.startsWith(QLatin1Char('[')))
        {
            // Other groups can list the same type with a different meaning, so each group header
            // switches the reading on or off.
            bInDefaults = strLine == QLatin1String("[Default Applications]");
            continue;
        }
        if (!bInDefaults)
            continue;
        const qsizetype nEquals = strLine.indexOf(QLatin1Char('='));
        // The first line for the type decides within this file. "image/png=a.desktop;b.desktop;"
        // gives a.desktop and b.desktop, the empty part after the last semicolon being dropped.
        if (nEquals > 0 && strLine.left(nEquals).trimmed() == strMimeType)
            return strLine.mid(nEquals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

// Name[ru], else Name, of the [Desktop Entry] group; empty when the file cannot be read.
QString entryName(const QString& strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    bool bInEntry = false;
    QString strName;
    QString strRussian;
    while (!stream.atEnd())
    {
        const QString strLine = stream.readLine().trimmed();
        if (strLine.startsWith(QLatin1Char('[')))
        {
            bInEntry = strLine == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!bInEntry)
            continue;
        // The prefixes are 9 and 5 characters long, which is where the values begin. Names in
        // other languages, such as "Name[de]=", match neither. The reading goes on after a match
        // because the Russian name may follow the plain one.
        if (strLine.startsWith(QLatin1String("Name[ru]=")))
            strRussian = strLine.mid(9).trimmed();
        else if (strLine.startsWith(QLatin1String("Name=")))
            strName = strLine.mid(5).trimmed();
    }
    return strRussian.isEmpty() ? strName : strRussian;
}

// The entry file of a desktop id; an id "a-b-c.desktop" may also stand for a/b/c.desktop.
QString entryFile(const QStringList& lstDataDirs, const QString& strId)
{
    QString strNested = strId;
    strNested.replace(QLatin1Char('-'), QLatin1Char('/'));
    // An earlier folder wins over a later one, and within a folder the id as written is tried
    // before its nested form.
    for (const QString& strDir : lstDataDirs)
        for (const QString& strRelative : {strId, strNested})
        {
            const QString strPath = strDir + QStringLiteral("/applications/") + strRelative;
            if (QFileInfo(strPath).isFile())
                return strPath;
        }
    return {};
}
} // namespace

QString defaultApplicationName(const QString& strMimeType)
{
    if (strMimeType.isEmpty())
        return {};
    // The user's own data folder leads, so an entry there hides one with the same id in the system
    // folders.
    QStringList lstDataDirs{dataHome()};
    lstDataDirs += pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    QStringList lstLists{configHome() + QStringLiteral("/mimeapps.list")};
    for (const QString& strDir : pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        lstLists << strDir + QStringLiteral("/mimeapps.list");
    // The data folders' lists come after the configuration ones, so they count only when those
    // lead to no name.
    for (const QString& strDir : lstDataDirs)
        lstLists << strDir + QStringLiteral("/applications/mimeapps.list");
    for (const QString& strList : lstLists)
        for (const QString& strId : defaultsIn(strList, strMimeType))
        {
            const QString strFile = entryFile(lstDataDirs, strId.trimmed());
            // A default may name a program that is no longer installed; the search then goes on
            // with the next id, and after that with the next list.
            if (strFile.isEmpty())
                continue;
            const QString strName = entryName(strFile);
            if (!strName.isEmpty())
                return strName;
        }
    return {};
}
} // namespace platform
