/*
 * Reads, writes and removes .desktop files, the text entries from which a Linux desktop learns
 * what handles a MIME type and what to start at log-in. A program path passes through
 * quotedProgram and then escapeValue into a list of lines, which g_writeFileAtomically gets in one
 * piece. Values come back through readMainGroup, and splitList cuts the MIME lists. No state is
 * kept between calls. The writing methods do not call refreshDatabase, so a caller that wants the
 * cache rebuilt does so afterwards.
 */
#include "platform/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

#include "platform/AtomicWrite.h"

namespace
{
// The string escapes of a desktop-entry value (after the Exec quoting has been applied).
QString escapeValue(const QString& str)
{
    QString strOut;
    for (const QChar c : str)
    {
        // Only the backslash is doubled, since callers refuse control characters through
        // hasControl first. For Exec this is the second layer: a $ in the path becomes \$ in
        // quotedProgram and \\$ in the file.
        if (c == '\\')
            strOut += "\\\\";
        else
            strOut += c;
    }
    return strOut;
}

// A newline in a value would end its line and let the rest be read as another key.
bool hasControl(const QString& str)
{
    return std::any_of(str.cbegin(), str.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The closing semicolon yields an empty part, dropped here: "image/png;image/jpeg;" gives two
// items, an empty value none.
QStringList splitList(const QString& strValue)
{
    QStringList lst;
    for (const QString& s : strValue.split(';'))
        if (!s.trimmed().isEmpty())
            lst << s.trimmed();
    return lst;
}
} // namespace

QHash<QString, QString> CDesktopEntries::readMainGroup(const QString& strPath)
{
    QHash<QString, QString> hash;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return hash;
    bool bInMain = false;
    while (!file.atEnd())
    {
        const QString strLine = QString::fromUtf8(file.readLine()).trimmed();
        if (strLine.startsWith('['))
        {
            // The next header ends the reading, so that keys of later groups, such as an action's
            // own Exec, do not mix with the main ones.
            if (bInMain)
                break;
            bInMain = strLine == "[Desktop Entry]";
            continue;
        }
        // The first = splits the line: "Exec=a b=c" gives the value "a b=c". A line without = (-1)
        // or with nothing before it (0) is skipped.
        const int nEq = strLine.indexOf('=');
        if (!bInMain || strLine.startsWith('#') || nEq <= 0)
            continue;
        const QString strKey = strLine.left(nEq).trimmed();
        if (!hash.contains(strKey))
            hash.insert(strKey, strLine.mid(nEq + 1).trimmed());
    }
    return hash;
}

QString CDesktopEntries::ownApplicationsDir()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications");
}

QString CDesktopEntries::ownEntryPath(const QString& strId)
{
    return ownApplicationsDir() + '/' + strId;
}

QString CDesktopEntries::quotedProgram(const QString& strProgramPath)
{
    if (strProgramPath.isEmpty() || hasControl(strProgramPath))
        return QString();
    // Inside double quotes the desktop-entry rules reserve ", `, $ and \; % is a field code everywhere.
    QString strArg;
    for (const QChar c : strProgramPath)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            strArg += '\\';
        if (c == '%')
            strArg += '%';
        strArg += c;
    }
    // The path /opt/50%$x comes out as "/opt/50%%\$x", quotes included.
    return '"' + strArg + '"';
}

QString CDesktopEntries::execLine(const QString& strProgramPath)
{
    const QString strProgram = quotedProgram(strProgramPath);
    // The field code stands outside the quotes and is added after the % doubling, so it stays a
    // single %f that the desktop replaces.
    return strProgram.isEmpty() ? QString() : strProgram + " %f";
}

QString CDesktopEntries::autostartEntryPath(const QString& strName)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" +
                           strName + ".desktop");
}

bool CDesktopEntries::writeAutostartEntry(const QString& strName, const QString& strProgramPath)
{
    const QString strExec = quotedProgram(strProgramPath);
    if (strExec.isEmpty() || hasControl(strName))
        return false;
    const QStringList lst{
        "[Desktop Entry]", "Type=Application", "Name=" + escapeValue(strName), "Exec=" + escapeValue(strExec),
        "NoDisplay=true",  "Terminal=false"};
    return g_writeFileAtomically(autostartEntryPath(strName), (lst.join('\n') + '\n').toUtf8());
}

bool CDesktopEntries::removeAutostartEntry(const QString& strName)
{
    const QString strPath = autostartEntryPath(strName);
    return !QFileInfo::exists(strPath) || QFile::remove(strPath);
}

bool CDesktopEntries::writeOwnEntry(const QString& strId, const SDesktopEntry& entry)
{
    const QString strExec = execLine(entry.strProgramPath);
    if (strExec.isEmpty() || hasControl(entry.strName) || hasControl(entry.strComment) || hasControl(entry.strIcon))
        return false;
    QStringList lst;
    lst << "[Desktop Entry]"
        << "Type=Application"
        << "Name=" + escapeValue(entry.strName);
    if (!entry.strComment.isEmpty())
        lst << "Comment=" + escapeValue(entry.strComment);
    lst << "Exec=" + escapeValue(strExec);
    if (!entry.strIcon.isEmpty())
        lst << "Icon=" + escapeValue(entry.strIcon);
    // Desktops ignore a default that the entry does not declare in MimeType=.
    lst << "MimeType=" + (entry.lstMimeTypes.isEmpty() ? QString() : entry.lstMimeTypes.join(';') + ';')
        << "NoDisplay=true"
        << "Terminal=false";

    return g_writeFileAtomically(ownEntryPath(strId), (lst.join('\n') + '\n').toUtf8());
}

bool CDesktopEntries::removeOwnEntry(const QString& strId)
{
    const QString strPath = ownEntryPath(strId);
    return !QFileInfo::exists(strPath) || QFile::remove(strPath);
}

QStringList CDesktopEntries::ownEntryTypes(const QString& strId)
{
    const QString strPath = ownEntryPath(strId);
    if (!QFileInfo(strPath).isFile())
        return QStringList();
    return splitList(readMainGroup(strPath).value("MimeType"));
}

bool CDesktopEntries::setOwnEntryTypes(const QString& strId, const QStringList& lstMimeTypes)
{
    const QString strPath = ownEntryPath(strId);
    QFile in(strPath);
    if (!QFileInfo(strPath).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QStringList lstLines = QString::fromUtf8(in.readAll()).split('\n');
    in.close();
    // The final newline leaves an empty last element after the split; if it stayed, each call
    // would make the file one blank line longer.
    if (!lstLines.isEmpty() && lstLines.last().isEmpty())
        lstLines.removeLast();
    const QString strLine = "MimeType=" + (lstMimeTypes.isEmpty() ? QString() : lstMimeTypes.join(';') + ';');
    // Index just after the last line seen in the main group, -1 while there is none. For "[Desktop
    // Entry]", "Name=A", "[Other]" it goes to 1, then 2, and the third line breaks the loop, so a
    // missing MimeType= is inserted before "[Other]".
    int nMainEnd = -1;
    bool bInMain = false;
    bool bDone = false;
    for (int i = 0; i < lstLines.size() && !bDone; ++i)
    {
        const QString s = lstLines[i].trimmed();
        if (s.startsWith('['))
        {
            if (bInMain)
                break;
            bInMain = s == "[Desktop Entry]";
            nMainEnd = bInMain ? i + 1 : nMainEnd;
            continue;
        }
        if (!bInMain)
            continue;
        nMainEnd = i + 1;
        // The text after the 8 characters of the key must start with =, blanks aside, so "MimeType
        // = x" matches and "MimeTypeX=" does not.
        if (s.startsWith("MimeType") && s.mid(8).trimmed().startsWith('='))
        {
            lstLines[i] = strLine;
            bDone = true;
        }
    }
    if (!bDone)
    {
        if (nMainEnd < 0)
            return false;
        lstLines.insert(nMainEnd, strLine);
    }
    return g_writeFileAtomically(strPath, (lstLines.join('\n') + '\n').toUtf8());
}

QStringList CDesktopEntries::handlersOf(const QString& strMime, const QString& strExcludeId)
{
    QStringList lstIds;
    QSet<QString> seen; // an id found in an earlier folder hides the same id further down the path
    for (const QString& strData : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    {
        const QString strDir = QDir::cleanPath(strData + "/applications");
        QStringList lstHere;
        QDirIterator it(strDir, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString strPath = it.next();
            // Folders become part of the id, joined by dashes: kde/view.desktop is
            // kde-view.desktop.
            const QString strId = QDir(strDir).relativeFilePath(strPath).replace('/', '-');
            if (seen.contains(strId))
                continue;
            // Marked before the tests below, so that a hidden or excluded entry still masks its
            // namesake in a later folder: a user's Hidden=true copy switches off the system's
            // entry.
            seen.insert(strId);
            if (strId == strExcludeId)
                continue;
            const QHash<QString, QString> hash = readMainGroup(strPath);
            if (hash.value("Hidden") == "true" || !splitList(hash.value("MimeType")).contains(strMime))
                continue;
            lstHere << strId;
        }
        // The iterator promises no order. Sorting per folder gives a stable list and keeps the
        // precedence between folders.
        lstHere.sort();
        lstIds << lstHere;
    }
    return lstIds;
}

void CDesktopEntries::refreshDatabase()
{
    const QString strTool = QStandardPaths::findExecutable("update-desktop-database");
    if (strTool.isEmpty() || !QFileInfo(ownApplicationsDir()).isDir())
        return;
    QProcess process;
    process.setProgram(strTool);
    process.setArguments({ownApplicationsDir()});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // The cache is a convenience for the desktop; never hold the settings dialog for long.
    if (process.waitForStarted(2000) && !process.waitForFinished(5000))
        process.kill();
    // Collects the process after a kill; the three waits add up to about eight seconds at most (2
    // + 5 + 1).
    process.waitForFinished(1000);
}
