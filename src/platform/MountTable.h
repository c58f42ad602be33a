#pragma once

// The mounted file systems, as the folder tree's computer and network levels and the network-path test
// see them. Read from /proc/self/mountinfo, again after every mount or unmount (the kernel tells of each
// change), so that a call costs a poll while the table stays as it is; tests install a table of their
// own. Any thread may call these.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform
{
struct SMount
{
    QString strRoot;   // the mount point, a clean absolute path
    QString strFsType; // "ext4", "cifs", "nfs4", "fuse.sshfs", ...
    QString strSource; // "/dev/sda1", "//server/share", "proc", ...
    QString strDevice; // "major:minor"; may be empty
    bool bReadOnly = false;
};

// The lines of a mountinfo text; malformed lines are skipped. Octal escapes of the paths are decoded.
QList<SMount> parseMountInfo(const QByteArray& baText);

// The current table: the process's mountinfo, or the table a test installed.
QList<SMount> mountTable();
// Replaces the table for the whole process; an empty function restores the kernel's.
void setMountTableSource(std::function<QList<SMount>()> fnSource);

// cifs, smb3, nfs, nfs4 and fuse.sshfs.
bool isNetworkFsType(const QString& strFsType);

// The kernel's own file systems (proc, sysfs, devtmpfs, cgroup and the like), which hold no user files.
bool isPseudoFsType(const QString& strFsType);

// A file system on a block device that is not a loop device and not squashfs: a disk volume.
bool isBlockVolume(const QString& strSource, const QString& strFsType);
// A volume the computer level lists: isBlockVolume of the mount.
bool isLocalVolume(const SMount& mount);

// The mount of the table that holds the clean absolute path: the one with the longest root that is the
// path itself or a whole-component prefix of it; false when none holds it.
bool containingMount(const QList<SMount>& lstMounts, const QString& strCleanPath, SMount& rMount);

// True for a leading "//" (looked at before any cleaning) or a path that lies on a network mount. The
// path itself is never touched, so a hung share cannot block the caller.
bool isNetworkPath(const QString& strPath);

// The computer's children: "/" first, then the root of every other local volume that is a directory,
// one per device, sorted.
QStringList computerRoots();
// The roots of the network mounts, sorted.
QStringList networkRoots();
} // namespace platform
