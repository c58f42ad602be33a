#pragma once

// The desktop's namespace as the catalogue's folder tree mirrors it: the desktop root holds the computer
// and network pseudo-folders, the Documents folder and what lies in the desktop folder; the computer holds
// the mount roots of the local volumes, the network the network mounts; below them are directories.
// Pseudo-folders have parsing names of the form "::{class id}" and no file-system path. Dot names are
// hidden; symbolic links are links and are never followed. Used by the catalogue from any thread.

#include <QList>
#include <QString>
#include <QStringList>

#include "FileStat.h"

namespace platform::shell
{
// Parsing names and display names of the pseudo-folders.
QString computerParsingName();
QString computerDisplayName();
QString networkParsingName();
QString networkDisplayName();
QString desktopDisplayName();

// Special folders, cleaned. With bCreate a missing folder is made; the answer is empty when there is no
// such location or it cannot be made.
QString desktopPath();
QString documentsPath(bool bCreate);
QString picturesPath(bool bCreate);
// The cache folder plays the browser cache of the original desktop.
QString internetCachePath(bool bCreate);
// The desktop's trash, which plays the recycle bin.
QString trashPath();

// The Control Panel, Recycle Bin and Internet folders of the original desktop: here only the trash exists,
// named by its path or by the recycle bin's parsing name.
bool isSpecialFolder(const QString& strName);

// One level of a chain: the file-system path, or the parsing name of a pseudo-folder, and its display name.
struct SShellLevel
{
    QString strPath;
    QString strDisplayName;
};

// The levels from the local absolute path's own folder up to the desktop: the path, each parent down to
// the mount root that holds it, the computer and the desktop. Empty for a relative or empty path.
QList<SShellLevel> levelsToDesktop(const QString& strPath);

// The levels of a network path under the network folder, cleaned ("..", "." and trailing slashes go):
// for "//server/share/photos" the share and each folder below it, for "//server" alone the server; for a
// path on a network mount its mount root (which plays the share) and each folder below it. Empty when
// nothing follows the leading slashes or the path lies on no network mount. Nothing is touched.
QStringList networkLevels(const QString& strPath);

// What a file manager shows: the pseudo-folders' names; "/" for the root; the label of a mount root that
// has one; else the last component. A local path that does not exist gives an empty name; a network path
// (a leading "//" or a network mount) is named from its text alone, so that it is never touched.
QString displayName(const QString& strPath);

// Whether a folder tree shows an expand arrow: the pseudo-folders always; a directory when it holds a
// directory that is neither hidden nor a link.
bool hasSubfolders(const QString& strPath);

// One item of a folder.
struct SShellItem
{
    QString strParsingName; // the full path, or "::{...}" for a pseudo-folder
    QString strDisplayName;
    bool bFolder = false; // a directory (never a link to one) or a pseudo-folder
    bool bLink = false;   // a symbolic link, whatever it points at
    bool bHidden = false; // a dot name
    bool bHasLastWrite = false;
    SUnixStamp oLastWrite; // of the item itself, not of a link's target
    quint64 nDevice = 0;   // the device of the item itself; 0 for a pseudo-folder or when unknown
};

// What an enumeration lists (the values of the original desktop's flags).
enum ENUM_FLAGS
{
    EF_FOLDERS = 0x20,
    EF_NONFOLDERS = 0x40,
    EF_HIDDEN = 0x80,
    // Only what each item is (folder, link, dot name): neither its last write nor its device is read, so a
    // walk over many files costs no query per entry. Our own flag.
    EF_KIND_ONLY = 0x10000,
};

// The item the path or parsing name names, without following a link; false when there is none.
bool describe(const QString& strPath, SShellItem& rItem);

// Appends the items of a folder (a directory or a pseudo-folder), sorted by name; false when it cannot be
// read. Without EF_HIDDEN dot names are left out.
bool enumerate(const QString& strFolder, int nFlags, QList<SShellItem>& rItems);
// With EF_KIND_ONLY the kind comes from the directory entry, and from a query of the entry only where the
// file system does not say; tests make every entry say nothing, as some file systems do.
void setEntryKindsUnknownForTests(bool bUnknown);
// The desktop root: the computer, the network, Documents, then the desktop folder's own items.
bool enumerateDesktop(int nFlags, QList<SShellItem>& rItems);
} // namespace platform::shell
