/*
 * Presents the file system as a tree of places with a desktop at its top, a computer and a network
 * folder below it, and real folders under those. The two pseudo folders go by fixed names that are
 * tested before a string is treated as a path. Real paths are cleaned first, then looked at with
 * lstat or opendir, while the mount table and the computer's roots decide their display names and
 * where a chain of levels ends. Items describe a link itself, not its target.
 */
#include "ShellNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "MountTable.h"

namespace platform::shell
{
namespace
{
// These names begin with a colon, so they cannot equal an absolute path; they are compared as
// whole strings, case included.
const QString c_strComputer = QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
const QString c_strNetwork = QStringLiteral("::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}");
const QString c_strRecycleBin = QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}");

// Empty when the system names no such place or when it was to be created and could not be, so
// callers test for empty instead of an error.
QString location(QStandardPaths::StandardLocation eLocation, bool bCreate)
{
    const QString strPath = QStandardPaths::writableLocation(eLocation);
    if (strPath.isEmpty())
        return QString();
    const QString strClean = QDir::cleanPath(strPath);
    if (bCreate && !QDir().mkpath(strClean))
        return QString();
    return strClean;
}

// True for the root itself and for what lies below it. The slash test keeps /mnt/ab out of /mnt/a;
// reading the character at the root's length is in range because a path that starts with the root
// and differs from it is longer.
bool holds(const QString& strRoot, const QString& strPath)
{
    if (strRoot == QLatin1String("/"))
        return strPath.startsWith(QLatin1Char('/'));
    return strPath == strRoot || (strPath.startsWith(strRoot) && strPath.at(strRoot.size()) == QLatin1Char('/'));
}

// A text without a slash comes back whole (-1 + 1 is 0); "/" gives an empty text, so callers that
// can meet the root handle it before.
QString lastComponent(const QString& strCleanPath)
{
    return strCleanPath.mid(strCleanPath.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text after a leading "//", cleaned on its own (cleaning the whole would merge the two slashes).
QString cleanNetworkName(const QString& strPath)
{
    // "//srv/share/../x" becomes "//srv/x". A rest that is empty or climbs above the server, such
    // as "../x", names nothing and gives an empty result.
    QString strRest = QDir::cleanPath(strPath.mid(2));
    while (strRest.startsWith(QLatin1Char('/')))
        strRest.remove(0, 1);
    if (strRest.isEmpty() || strRest == QLatin1String(".") || strRest.startsWith(QLatin1String("..")))
        return QString();
    return QStringLiteral("//") + strRest;
}

// The display name of a clean absolute local path, with the mount table already read.
QString localDisplayName(const QString& strClean, const QList<SMount>& lstMounts, const QStringList& lstRoots)
{
    // On a network file system the name comes from the path alone, before anything touches the
    // file: a server that does not answer could block a stat. Such a path therefore gets a name
    // even if it does not exist.
    SMount mount;
    if (containingMount(lstMounts, strClean, mount) && isNetworkFsType(mount.strFsType))
        return lastComponent(strClean);
    // exists() follows links, so a broken link needs the second test to keep its name.
    const QFileInfo info(strClean);
    if (!info.exists() && !info.isSymLink())
        return QString();
    if (strClean == QLatin1String("/"))
        return strClean;
    if (lstRoots.contains(strClean))
    {
        // The volume's label is used only when the volume really starts at this path; otherwise an
        // unmounted root would take the label of the file system around it.
        const QStorageInfo storage(strClean);
        if (storage.isValid() && QDir::cleanPath(storage.rootPath()) == strClean && !storage.name().isEmpty())
            return storage.name();
    }
    return lastComponent(strClean);
}

// Fills kind, time and device from lstat, so a link is reported as a link and not as a folder,
// even if it points to one. On failure neither output is changed. The names and the hidden flag
// are left to the caller.
bool stampOf(const QByteArray& baPath, SShellItem& rItem, mode_t* pMode)
{
    struct stat st = {};
    if (::lstat(baPath.constData(), &st) != 0)
        return false;
    rItem.bFolder = S_ISDIR(st.st_mode);
    rItem.bLink = S_ISLNK(st.st_mode);
    rItem.bHasLastWrite = true;
    rItem.oLastWrite = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    rItem.nDevice = quint64(st.st_dev);
    if (pMode)
        *pMode = st.st_mode;
    return true;
}

// Makes kindOf treat each entry's type as untold, to exercise its fstatat path on file systems
// that do tell. No other data depends on the flag, so relaxed loads are enough.
std::atomic<bool> g_bKindsUnknown{false};

// The entry's kind as its directory entry tells it, asked of the entry itself (never following a link)
// where the file system leaves the type unknown; false when it cannot be asked.
bool kindOf(DIR* pDir, const dirent* pEntry, SShellItem& rItem, mode_t* pMode)
{
    unsigned char nType =
        g_bKindsUnknown.load(std::memory_order_relaxed) ? static_cast<unsigned char>(DT_UNKNOWN) : pEntry->d_type;
    if (nType == DT_UNKNOWN)
    {
        struct stat st = {};
        if (::fstatat(::dirfd(pDir), pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        nType = IFTODT(st.st_mode);
    }
    // Only the kind is set; the time and device fields stay as they were, which is the price of
    // sparing a stat per entry.
    rItem.bFolder = nType == DT_DIR;
    rItem.bLink = nType == DT_LNK;
    *pMode = DTTOIF(nType);
    return true;
}

SShellItem pseudoFolder(const QString& strParsingName, const QString& strDisplayName)
{
    SShellItem item;
    item.strParsingName = strParsingName;
    item.strDisplayName = strDisplayName;
    item.bFolder = true;
    return item;
}

// Mount roots as items: local ones with their own time, network ones untouched.
void appendRoots(const QStringList& lstRoots, bool bTouch, QList<SShellItem>& rItems)
{
    const QList<SMount> lstMounts = mountTable();
    // The root list is needed only for volume labels, which untouched network roots do not get.
    const QStringList lstComputer = bTouch ? computerRoots() : QStringList();
    for (const QString& strRoot : lstRoots)
    {
        SShellItem item =
            pseudoFolder(strRoot, bTouch ? localDisplayName(strRoot, lstMounts, lstComputer) : lastComponent(strRoot));
        if (bTouch)
            stampOf(QFile::encodeName(strRoot), item, nullptr);
        // Set after stampOf, which overwrites both flags: a root stays a folder row whatever lstat
        // found, and also when lstat failed.
        item.bFolder = true;
        item.bLink = false;
        rItems.append(item);
    }
}
} // namespace

QString computerParsingName()
{
    return c_strComputer;
}

QString computerDisplayName()
{
    return QStringLiteral("Компьютер");
}

QString networkParsingName()
{
    return c_strNetwork;
}

QString networkDisplayName()
{
    return QStringLiteral("Сеть");
}

QString desktopDisplayName()
{
    return QStringLiteral("Рабочий стол");
}

QString desktopPath()
{
    return location(QStandardPaths::DesktopLocation, false);
}

QString documentsPath(bool bCreate)
{
    return location(QStandardPaths::DocumentsLocation, bCreate);
}

QString picturesPath(bool bCreate)
{
    return location(QStandardPaths::PicturesLocation, bCreate);
}

QString internetCachePath(bool bCreate)
{
    return location(QStandardPaths::GenericCacheLocation, bCreate);
}

QString trashPath()
{
    const QString strData = location(QStandardPaths::GenericDataLocation, false);
    // Built from the data folder without checking that the trash exists; empty when there is no
    // data folder.
    return strData.isEmpty() ? QString() : strData + QStringLiteral("/Trash");
}

bool isSpecialFolder(const QString& strName)
{
    if (strName.isEmpty())
        return false;
    if (strName == c_strRecycleBin)
        return true;
    const QString strTrash = trashPath();
    // Only the trash folder itself matches, not what lies in it; cleaning lets a trailing slash
    // pass. The test for an empty trash path comes first, so a missing place cannot match.
    return !strTrash.isEmpty() && strName.startsWith(QLatin1Char('/')) && QDir::cleanPath(strName) == strTrash;
}

// Lists the way up from a path, deepest level first. With /media/usb among the roots,
// /media/usb/a/b gives /media/usb/a/b, /media/usb/a, /media/usb, then the computer and the
// desktop. A path that is not absolute gives an empty list.
QList<SShellLevel> levelsToDesktop(const QString& strPath)
{
    if (!strPath.startsWith(QLatin1Char('/')))
        return {};
    const QString strClean = QDir::cleanPath(strPath);
    const QList<SMount> lstMounts = mountTable();
    const QStringList lstRoots = computerRoots();
    QString strDrive = QStringLiteral("/");
    // The longest root that holds the path wins, so a volume mounted inside another is the drive;
    // "/" remains when no other fits.
    for (const QString& strRoot : lstRoots)
        if (strRoot.size() > strDrive.size() && holds(strRoot, strClean))
            strDrive = strRoot;

    QList<SShellLevel> lstLevels;
    QString strLevel = strClean;
    // Ends because strDrive is the path itself or one of its parents: each round cuts one
    // component, and cutting /home leaves "/" rather than an empty text.
    while (strLevel != strDrive)
    {
        lstLevels.append({strLevel, localDisplayName(strLevel, lstMounts, lstRoots)});
        const int nSlash = int(strLevel.lastIndexOf(QLatin1Char('/')));
        strLevel = nSlash <= 0 ? QStringLiteral("/") : strLevel.left(nSlash);
    }
    lstLevels.append({strDrive, localDisplayName(strDrive, lstMounts, lstRoots)});
    lstLevels.append({c_strComputer, computerDisplayName()});
    lstLevels.append({desktopPath(), desktopDisplayName()});
    return lstLevels;
}

QString displayName(const QString& strPath)
{
    if (strPath.isEmpty())
        return QString();
    if (strPath == c_strComputer)
        return computerDisplayName();
    if (strPath == c_strNetwork)
        return networkDisplayName();
    // Must come before the path is cleaned as a local one, which would merge the two slashes.
    // "//srv/share" gives "share", and a name without a usable rest gives an empty text.
    if (strPath.startsWith(QLatin1String("//")))
        return lastComponent(cleanNetworkName(strPath));
    const QString strClean = QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
    return localDisplayName(strClean, mountTable(), computerRoots());
}

bool hasSubfolders(const QString& strPath)
{
    // Answered without listing, so opening the tree waits for no mount; the folder may still turn
    // out empty.
    if (strPath == c_strComputer || strPath == c_strNetwork)
        return true;
    if (strPath.isEmpty())
        return false;
    // Read straight from the directory and ended at the first subfolder: the tree asks this of every row
    // of a level. The entry's own type says whether it is a directory (never a link's target); a file
    // system that does not tell is asked per entry.
    DIR* pDir = ::opendir(QFile::encodeName(strPath).constData());
    if (!pDir)
        return false;
    bool bFound = false;
    while (const dirent* pEntry = ::readdir(pDir))
    {
        // Dot names are hidden, "." and ".." among them.
        if (pEntry->d_name[0] == '.')
            continue;
        // A link has a type of its own and fits neither branch, so a folder that holds only links
        // to folders counts as having none.
        if (pEntry->d_type == DT_DIR)
            bFound = true;
        else if (pEntry->d_type == DT_UNKNOWN)
        {
            struct stat st;
            // Overwriting bFound is harmless: the loop stops as soon as it is true. An entry that
            // cannot be asked counts as no folder.
            bFound = ::fstatat(::dirfd(pDir), pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (bFound)
            break;
    }
    ::closedir(pDir);
    return bFound;
}

// Builds one item for a pseudo folder or an absolute local path; names with two leading slashes
// are refused. The item is made aside and copied at the end, so rItem is unchanged when the answer
// is false.
bool describe(const QString& strPath, SShellItem& rItem)
{
    if (strPath == c_strComputer || strPath == c_strNetwork)
    {
        rItem = pseudoFolder(strPath, displayName(strPath));
        return true;
    }
    if (!strPath.startsWith(QLatin1Char('/')) || strPath.startsWith(QLatin1String("//")))
        return false;
    SShellItem item;
    item.strParsingName = QDir::cleanPath(strPath);
    if (!stampOf(QFile::encodeName(item.strParsingName), item, nullptr))
        return false;
    // The root has no last component, so it shows as "/" instead of an empty name.
    item.strDisplayName =
        item.strParsingName == QLatin1String("/") ? item.strParsingName : lastComponent(item.strParsingName);
    item.bHidden = item.strDisplayName.startsWith(QLatin1Char('.'));
    rItem = item;
    return true;
}

// Appends the folder's entries to rItems, which may already hold others. False means that the name
// is not a local path or the folder could not be opened, and rItems is then unchanged; an empty
// folder is a success. For the pseudo folders the entries are mount roots, and without EF_FOLDERS
// nothing is added.
bool enumerate(const QString& strFolder, int nFlags, QList<SShellItem>& rItems)
{
    if (strFolder == c_strComputer)
    {
        if (nFlags & EF_FOLDERS)
            appendRoots(computerRoots(), true, rItems);
        return true;
    }
    if (strFolder == c_strNetwork)
    {
        if (nFlags & EF_FOLDERS)
            appendRoots(networkRoots(), false, rItems);
        return true;
    }
    if (!strFolder.startsWith(QLatin1Char('/')) || strFolder.startsWith(QLatin1String("//")))
        return false;
    const QString strClean = QDir::cleanPath(strFolder);
    const QByteArray baFolder = QFile::encodeName(strClean);
    DIR* pDir = ::opendir(baFolder.constData());
    if (!pDir)
        return false;
    // The root already ends in a slash; adding one would make "//etc", which the functions here
    // read as a network name.
    const QString strPrefix = strClean == QLatin1String("/") ? strClean : strClean + QLatin1Char('/');
    QList<SShellItem> lstItems;
    while (const dirent* pEntry = ::readdir(pDir))
    {
        const char* szName = pEntry->d_name;
        const bool bHidden = szName[0] == '.';
        // Skips exactly "." and ".."; a name such as "..a" goes on to the hidden test.
        if (bHidden && (szName[1] == '\0' || (szName[1] == '.' && szName[2] == '\0')))
            continue;
        if (bHidden && !(nFlags & EF_HIDDEN))
            continue;
        SShellItem item;
        item.strDisplayName = QFile::decodeName(szName);
        item.strParsingName = strPrefix + item.strDisplayName;
        item.bHidden = bHidden;
        mode_t nMode = 0;
        // With EF_KIND_ONLY the directory entry's own type usually suffices and the item carries
        // no time; otherwise each entry costs an lstat. An entry deleted since readdir named it
        // fails here and is left out, without failing the listing.
        if (nFlags & EF_KIND_ONLY ? !kindOf(pDir, pEntry, item, &nMode)
                                  : !stampOf(QFile::encodeName(item.strParsingName), item, &nMode))
            continue;
        // Sockets, pipes and devices have no place in a picture catalogue.
        if (!S_ISDIR(nMode) && !S_ISREG(nMode) && !S_ISLNK(nMode))
            continue;
        // A link to a folder has bFolder false, so it is listed under EF_NONFOLDERS.
        if (item.bFolder ? !(nFlags & EF_FOLDERS) : !(nFlags & EF_NONFOLDERS))
            continue;
        lstItems.append(std::move(item));
    }
    ::closedir(pDir);
    // readdir gives no useful order. Names compare by character code, so "B" comes before "a".
    // Only the new entries are sorted; those already in rItems keep their places in front.
    std::sort(lstItems.begin(), lstItems.end(),
              [](const SShellItem& a, const SShellItem& b) { return a.strDisplayName < b.strDisplayName; });
    if (rItems.isEmpty())
        rItems = std::move(lstItems);
    else
        rItems.append(lstItems);
    return true;
}

void setEntryKindsUnknownForTests(bool bUnknown)
{
    g_bKindsUnknown = bUnknown;
}

// Lists the levels of a network path from the share downwards, the opposite order to
// levelsToDesktop. "//srv/share/dir" gives "//srv/share" and "//srv/share/dir"; "//srv" gives
// itself. A local path gives levels only when it lies on a network mount.
QStringList networkLevels(const QString& strPath)
{
    QStringList lstLevels;
    if (strPath.startsWith(QLatin1String("//")))
    {
        const QString strClean = cleanNetworkName(strPath);
        if (strClean.isEmpty())
            return {};
        const QStringList lstParts = strClean.mid(2).split(QLatin1Char('/'));
        // Starts with one slash because each part adds its own: the first round makes "//srv".
        QString strLevel = QStringLiteral("/");
        for (int i = 0; i < lstParts.size(); ++i)
        {
            strLevel += QLatin1Char('/') + lstParts[i];
            // The server alone gets no row unless nothing follows it.
            if (i > 0 || lstParts.size() == 1)
                lstLevels.append(strLevel);
        }
        return lstLevels;
    }
    if (!strPath.startsWith(QLatin1Char('/')))
        return {};
    const QString strClean = QDir::cleanPath(strPath);
    SMount mount;
    if (!containingMount(mountTable(), strClean, mount) || !isNetworkFsType(mount.strFsType))
        return {};
    // The mount root plays the share; what holds it plays the server and gets no row.
    lstLevels.append(mount.strRoot);
    // For a mount at /mnt/nas, the path /mnt/nas/a/b leaves "/a/b", and the rows are /mnt/nas,
    // /mnt/nas/a and /mnt/nas/a/b. At the mount itself the rest is empty and the loop adds
    // nothing.
    const QString strBelow = strClean.mid(mount.strRoot.size());
    QString strLevel = mount.strRoot;
    for (const QString& strPart : strBelow.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    {
        strLevel += QLatin1Char('/') + strPart;
        lstLevels.append(strLevel);
    }
    return lstLevels;
}

// Puts the fixed folders first and the desktop folder's own entries after them; enumerate sorts
// only what it adds, so the fixed ones stay on top. The answer is true even when the desktop
// folder is missing or cannot be read.
bool enumerateDesktop(int nFlags, QList<SShellItem>& rItems)
{
    if (nFlags & EF_FOLDERS)
    {
        rItems.append(pseudoFolder(c_strComputer, computerDisplayName()));
        rItems.append(pseudoFolder(c_strNetwork, networkDisplayName()));
        SShellItem documents;
        // describe does not follow links, so a documents folder that is itself a link gets no row
        // here.
        if (describe(documentsPath(false), documents) && documents.bFolder)
            rItems.append(documents);
    }
    const QString strDesktop = desktopPath();
    if (!strDesktop.isEmpty() && QFileInfo(strDesktop).isDir())
        enumerate(strDesktop, nFlags, rItems);
    return true;
}
} // namespace platform::shell
