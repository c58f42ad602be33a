#pragma once

// The fixed local volumes: what the catalogue's default search folders take where the system the
// catalogue was made for listed its fixed drives. Read from the mount table on each call; tests install a
// list of their own. Any thread may call these.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform
{
struct SVolume
{
    QString strRoot;   // the mount point, a clean absolute path
    QString strDevice; // "/dev/sda1", "tmpfs", "//server/share", ...
    QString strFsType;
    bool bReadOnly = false;
    bool bRemovable = false; // the block device (or the disk of the partition) says it is removable
};

// The local volumes of the mount table (block devices, no loop or squashfs mounts), or the list a test
// installed.
QList<SVolume> mountedVolumes();
// Replaces the list for the whole process; an empty function restores the system's.
void setMountedVolumesSource(std::function<QList<SVolume>()> fnSource);

// Mount roots the system itself lives on or keeps its own data in ("/", "/boot", "/usr", "/var", "/tmp",
// and everything under /boot, /proc, /sys, /dev, /run, /snap); the user's pictures are not there.
bool isSystemMountRoot(const QString& strRoot);

// A writable local volume that is neither removable nor a system mount.
bool isFixedVolume(const SVolume& volume);

// The roots of the fixed volumes, in the system's order, each once.
QStringList fixedVolumeRoots();
} // namespace platform
