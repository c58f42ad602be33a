#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform
{
namespace
{
QMutex g_sourceLock;
std::function<QList<SMount>()> g_fnSource;

// mountinfo writes a blank, a tab, a newline and a backslash of a path as three octal digits.
QString decodeField(const QByteArray& baField)
{
    QByteArray baOut;
    baOut.reserve(baField.size());
    for (int i = 0; i < baField.size(); ++i)
    {
        if (baField[i] == '\\' && i + 3 < baField.size())
        {
            bool bOctal = true;
            int nValue = 0;
            for (int k = 1; k <= 3; ++k)
            {
                const char c = baField[i + k];
                if (c < '0' || c > '7')
                {
                    bOctal = false;
                    break;
                }
                nValue = nValue * 8 + (c - '0');
            }
            if (bOctal)
            {
                baOut.append(char(nValue));
                i += 3;
                continue;
            }
        }
        baOut.append(baField[i]);
    }
    return QFile::decodeName(baOut);
}

QList<SMount> readKernelTable(int nFd)
{
    QByteArray baText;
    if (::lseek(nFd, 0, SEEK_SET) != 0)
        return {};
    // The proc file reports no size: read it to its end.
    char acBuffer[16384];
    for (;;)
    {
        const ssize_t nRead = ::read(nFd, acBuffer, sizeof(acBuffer));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        baText.append(acBuffer, qsizetype(nRead));
    }
    return parseMountInfo(baText);
}

// The kernel's table is read again only after a mount or unmount: the open proc file reports each change
// as a priority event, and the poll that sees it clears it. A read taken while a change comes is read
// again at the next call, as its event is still pending then.
QList<SMount> kernelTable()
{
    static QMutex s_oLock;
    static int s_nFd = -1;
    static bool s_bRead = false;
    static QList<SMount> s_lstTable;
    QMutexLocker locker(&s_oLock);
    if (s_nFd < 0)
    {
        s_nFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (s_nFd < 0)
            return {};
    }
    pollfd poller{s_nFd, POLLPRI, 0};
    const bool bChanged = ::poll(&poller, 1, 0) > 0 && (poller.revents & (POLLPRI | POLLERR)) != 0;
    if (!s_bRead || bChanged)
    {
        s_lstTable = readKernelTable(s_nFd);
        // A table always holds the root: an empty one was not read, and is read again at the next call.
        s_bRead = !s_lstTable.isEmpty();
    }
    return s_lstTable;
}

bool holds(const QString& strRoot, const QString& strPath)
{
    if (strRoot == QLatin1String("/"))
        return strPath.startsWith(QLatin1Char('/'));
    return strPath == strRoot || (strPath.startsWith(strRoot) && strPath.at(strRoot.size()) == QLatin1Char('/'));
}
} // namespace

QList<SMount> parseMountInfo(const QByteArray& baText)
{
    QList<SMount> lstMounts;
    for (const QByteArray& baLine : baText.split('\n'))
    {
        const QList<QByteArray> lstFields = baLine.simplified().split(' ');
        // id, parent, device, root, mount point, options, optional fields..., "-", type, source, options
        const int nSeparator = int(lstFields.indexOf("-", 6));
        if (lstFields.size() < 7 || nSeparator < 6 || nSeparator + 2 >= lstFields.size())
            continue;
        SMount mount;
        mount.strDevice = QString::fromLatin1(lstFields[2]);
        mount.strRoot = QDir::cleanPath(decodeField(lstFields[4]));
        mount.strFsType = decodeField(lstFields[nSeparator + 1]);
        mount.strSource = decodeField(lstFields[nSeparator + 2]);
        mount.bReadOnly = lstFields[5].split(',').contains("ro");
        if (!mount.strRoot.startsWith(QLatin1Char('/')))
            continue;
        lstMounts.append(mount);
    }
    return lstMounts;
}

QList<SMount> mountTable()
{
    std::function<QList<SMount>()> fnSource;
    {
        QMutexLocker locker(&g_sourceLock);
        fnSource = g_fnSource;
    }
    return fnSource ? fnSource() : kernelTable();
}

void setMountTableSource(std::function<QList<SMount>()> fnSource)
{
    QMutexLocker locker(&g_sourceLock);
    g_fnSource = std::move(fnSource);
}

bool isNetworkFsType(const QString& strFsType)
{
    static const QStringList s_lstTypes = {QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("nfs"),
                                           QStringLiteral("nfs4"), QStringLiteral("fuse.sshfs")};
    return s_lstTypes.contains(strFsType);
}

bool isPseudoFsType(const QString& strFsType)
{
    static const QStringList s_lstTypes = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"), QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("pstore"),     QStringLiteral("bpf"),         QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("mqueue"),      QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("selinuxfs"),  QStringLiteral("nsfs"),        QStringLiteral("rpc_pipefs")};
    return s_lstTypes.contains(strFsType);
}

bool isBlockVolume(const QString& strSource, const QString& strFsType)
{
    return strSource.startsWith(QLatin1String("/dev/")) && !strSource.startsWith(QLatin1String("/dev/loop")) &&
           strFsType != QLatin1String("squashfs");
}

bool isLocalVolume(const SMount& mount)
{
    return isBlockVolume(mount.strSource, mount.strFsType);
}

bool containingMount(const QList<SMount>& lstMounts, const QString& strCleanPath, SMount& rMount)
{
    int nBest = -1;
    for (const SMount& mount : lstMounts)
        if (mount.strRoot.size() > nBest && holds(mount.strRoot, strCleanPath))
        {
            nBest = int(mount.strRoot.size());
            rMount = mount;
        }
    return nBest >= 0;
}

bool isNetworkPath(const QString& strPath)
{
    // Cleaning would turn the leading "//" into "/", so it is looked at first.
    if (strPath.startsWith(QLatin1String("//")))
        return true;
    if (!strPath.startsWith(QLatin1Char('/')))
        return false;
    SMount mount;
    return containingMount(mountTable(), QDir::cleanPath(strPath), mount) && isNetworkFsType(mount.strFsType);
}

QStringList computerRoots()
{
    // One root per device: bind mounts and subvolumes of a volume already listed are the same drive.
    QMap<QString, QString> mapByDevice;
    QStringList lstRoots{QStringLiteral("/")};
    for (const SMount& mount : mountTable())
    {
        if (!isLocalVolume(mount))
            continue;
        if (mount.strRoot == QLatin1String("/"))
        {
            if (!mount.strDevice.isEmpty())
                mapByDevice.insert(mount.strDevice, mount.strRoot);
            continue;
        }
        if (lstRoots.contains(mount.strRoot))
            continue;
        // Files bound over single paths (a container's /etc/hosts) are no volumes to browse.
        const QFileInfo info(mount.strRoot);
        if (!info.isDir() || info.isSymLink())
            continue;
        if (!mount.strDevice.isEmpty())
        {
            const auto it = mapByDevice.constFind(mount.strDevice);
            if (it != mapByDevice.constEnd())
            {
                if (it.value().size() <= mount.strRoot.size())
                    continue;
                lstRoots.removeOne(it.value());
            }
        }
        if (!mount.strDevice.isEmpty())
            mapByDevice.insert(mount.strDevice, mount.strRoot);
        lstRoots.append(mount.strRoot);
    }
    lstRoots.removeOne(QStringLiteral("/"));
    lstRoots.sort();
    lstRoots.prepend(QStringLiteral("/"));
    return lstRoots;
}

QStringList networkRoots()
{
    QStringList lstRoots;
    for (const SMount& mount : mountTable())
        if (isNetworkFsType(mount.strFsType) && !lstRoots.contains(mount.strRoot))
            lstRoots.append(mount.strRoot);
    lstRoots.sort();
    return lstRoots;
}
} // namespace platform
