/*
 * Lists the mounted volumes and picks the fixed ones among them. The list comes from an installed
 * source function or, without one, from the mount table, whose local entries get a removable flag
 * read from sysfs. The filter then drops read-only and removable volumes and the system's own
 * roots. The source function is shared by all threads behind a mutex.
 */
#include "platform/FixedVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include "platform/MountTable.h"

namespace platform
{
namespace
{
QMutex g_sourceLock;
std::function<QList<SVolume>()> g_fnSource;

// /sys/class/block/<name>/removable, or the disk's when <name> is one of its partitions.
bool isRemovableDevice(const QString& strDevice)
{
    // The canonical path resolves links such as those under /dev/disk, so its last part is the
    // kernel's name; a device that does not exist gives an empty path and counts as not removable.
    const QString strName = QFileInfo(strDevice).canonicalFilePath().section(QLatin1Char('/'), -1);
    if (strName.isEmpty())
        return false;
    const QString strClass = QStringLiteral("/sys/class/block/") + strName;
    // A partition has no such file of its own: for sda1 the first open fails, and the second goes
    // from the link's target up to the folder of sda.
    for (const QString& strFlag : {strClass + QStringLiteral("/removable"), strClass + QStringLiteral("/../removable")})
    {
        QFile file(strFlag);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed() == "1";
    }
    return false;
}

QList<SVolume> systemVolumes()
{
    QList<SVolume> lstVolumes;
    for (const SMount& mount : mountTable())
    {
        // Only block devices are volumes; network and pseudo file systems never count as fixed.
        if (!isLocalVolume(mount))
            continue;
        SVolume volume;
        volume.strRoot = mount.strRoot;
        volume.strDevice = mount.strSource;
        volume.strFsType = mount.strFsType;
        volume.bReadOnly = mount.bReadOnly;
        volume.bRemovable = isRemovableDevice(mount.strSource);
        lstVolumes << volume;
    }
    return lstVolumes;
}
} // namespace

QList<SVolume> mountedVolumes()
{
    std::function<QList<SVolume>()> fnSource;
    {
        // Only the copy is made under the lock; the source runs outside it, so it may call
        // setMountedVolumesSource itself without a deadlock.
        QMutexLocker locker(&g_sourceLock);
        fnSource = g_fnSource;
    }
    return fnSource ? fnSource() : systemVolumes();
}

void setMountedVolumesSource(std::function<QList<SVolume>()> fnSource)
{
    QMutexLocker locker(&g_sourceLock);
    g_fnSource = std::move(fnSource);
}

bool isSystemMountRoot(const QString& strRoot)
{
    static const QStringList lstExact = {QStringLiteral("/"),    QStringLiteral("/boot"), QStringLiteral("/efi"),
                                         QStringLiteral("/usr"), QStringLiteral("/var"),  QStringLiteral("/tmp")};
    static const QStringList lstTrees = {QStringLiteral("/boot"), QStringLiteral("/proc"), QStringLiteral("/sys"),
                                         QStringLiteral("/dev"),  QStringLiteral("/run"),  QStringLiteral("/snap")};
    const QString strClean = QDir::cleanPath(strRoot);
    if (lstExact.contains(strClean))
        return true;
    // The added slash keeps a sibling such as /devel from matching /dev.
    for (const QString& strTree : lstTrees)
        if (strClean == strTree || strClean.startsWith(strTree + QLatin1Char('/')))
            return true;
    return false;
}

bool isFixedVolume(const SVolume& volume)
{
    return !volume.bReadOnly && !volume.bRemovable && !isSystemMountRoot(volume.strRoot);
}

QStringList fixedVolumeRoots()
{
    QStringList lstRoots;
    for (const SVolume& volume : mountedVolumes())
        if (isFixedVolume(volume) && !lstRoots.contains(volume.strRoot))
            lstRoots << volume.strRoot;
    return lstRoots;
}
} // namespace platform
