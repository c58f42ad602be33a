#pragma once

// Desktop entries (.desktop files) as the desktop's file-type handling sees them: the program's own entry
// in $XDG_DATA_HOME/applications, the entries of other programs that handle a MIME type (the stand-in of
// a file type's "open with" list), and the desktop's cache of them. GUI thread.

#include <QHash>
#include <QString>
#include <QStringList>

struct SDesktopEntry
{
    QString strName;        // Name=
    QString strComment;     // Comment=
    QString strProgramPath; // the program that opens the file, quoted into Exec=
    QString strIcon;        // Icon= (a path or an icon name; may be empty)
    QStringList lstMimeTypes;
};

class CDesktopEntries
{
public:
    // $XDG_DATA_HOME/applications
    static QString ownApplicationsDir();
    static QString ownEntryPath(const QString& strId);

    // Writes (atomically) our entry strId (for example "Kolvant.desktop"). False when the program path
    // cannot be expressed in Exec= (control characters) or the file could not be written.
    static bool writeOwnEntry(const QString& strId, const SDesktopEntry& entry);
    // True when the entry is gone afterwards (a missing entry counts as removed).
    static bool removeOwnEntry(const QString& strId);
    // The MimeType= list of our entry; empty when it does not exist.
    static QStringList ownEntryTypes(const QString& strId);
    // Rewrites only the MimeType= line of our existing entry, keeping every other line. False when the
    // entry does not exist or could not be written.
    static bool setOwnEntryTypes(const QString& strId, const QStringList& lstMimeTypes);

    // The keys of an entry file's [Desktop Entry] group, values raw (escapes kept); the first of each key
    // wins. Empty when the file cannot be read.
    static QHash<QString, QString> readMainGroup(const QString& strPath);

    // The ids of the installed entries, other than strExcludeId, that declare the MIME type, in the
    // desktop's search order (the user's folder first, then $XDG_DATA_DIRS); hidden entries do not count.
    static QStringList handlersOf(const QString& strMime, const QString& strExcludeId);

    // The Exec= value that starts the program with one file: the path quoted by the desktop-entry rules,
    // then %f. Empty when the path holds control characters.
    static QString execLine(const QString& strProgramPath);
    // The program path alone, quoted by the same rules; empty when it holds control characters.
    static QString quotedProgram(const QString& strProgramPath);

    // The entry that the desktop starts at log-in: $XDG_CONFIG_HOME/autostart/<strName>.desktop.
    static QString autostartEntryPath(const QString& strName);
    // Writes (atomically) the entry that starts the program without arguments. False when the path cannot
    // be expressed in Exec= or the file could not be written.
    static bool writeAutostartEntry(const QString& strName, const QString& strProgramPath);
    // True when the entry is gone afterwards.
    static bool removeAutostartEntry(const QString& strName);

    // Lets the desktop rebuild its MIME cache of our folder, when update-desktop-database is installed.
    static void refreshDatabase();
};
