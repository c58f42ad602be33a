#pragma once

// Change reports of watched folders, as the folder watcher consumes them: one watch per folder (its own
// entries only, never its subfolders), reports carrying the entry's name and what happened to it. Over
// inotify here (one descriptor for all watches). addWatch may be called from any thread; read and
// removeWatch belong to the one thread that polls the reports.

#include <QList>
#include <QString>

#include <memory>

namespace platform
{
// What happened to an entry of a watched folder. A rename inside one folder arrives as the old name then
// the new name; an entry moved in from elsewhere is an addition, one moved away a removal.
enum FOLDER_CHANGE_ACTION
{
    FCA_ADDED = 1,
    FCA_REMOVED = 2,
    FCA_MODIFIED = 3,
    FCA_RENAMED_OLD_NAME = 4,
    FCA_RENAMED_NEW_NAME = 5,
};

struct SFolderChange
{
    int nWatch = -1;
    int nAction = 0; // FOLDER_CHANGE_ACTION
    QString strName; // relative to the watched folder
};

class IFolderChangeSource
{
public:
    virtual ~IFolderChangeSource() = default;

    // A watch on the folder's own entries: a handle (>= 0), or -1 when the folder is not watched (missing,
    // not a directory, unreadable, or the user's watch limit is reached). The same folder watched twice
    // gets two handles, each with reports of its own.
    virtual int addWatch(const QString& strFolder) = 0;
    // Ends the watch; an unknown or ended handle is ignored.
    virtual void removeWatch(int nWatch) = 0;
    // Waits at most nTimeoutMs for reports and appends them, oldest first. Watches that ended by
    // themselves (the folder was unmounted, deleted or moved away) go to rEnded; such an end never reports
    // the folder's entries as removed. False when reports were lost (the system's queue overflowed or the
    // read failed): whatever came with the loss is dropped, the watches stay.
    virtual bool read(int nTimeoutMs, QList<SFolderChange>& rChanges, QList<int>& rEnded) = 0;
};

// The system's change source; never null (a source without a descriptor watches nothing).
std::unique_ptr<IFolderChangeSource> createFolderChangeSource();
} // namespace platform
