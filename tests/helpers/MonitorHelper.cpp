// The folder monitor's run (the same as imzelwatch's, "-x" included) with the volumes a test describes:
//   TZ_MONITOR_MOUNTINFO  a file of mountinfo lines, read again at each look at the mount table (the test
//                         replaces it atomically); the mount points are real folders, so the walk and the
//                         main program started on them see real pictures;
//   TZ_MONITOR_REMOVABLE  the roots (separated by ':') whose devices say they are removable;
//   TZ_MONITOR_HOLD       a file whose presence keeps a pending launch waiting (as a running main program
//                         would, arrivals still taken), so that a test acts within the pending second.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "MonitorMain.h"
#include "platform/FixedVolumes.h"
#include "platform/MountTable.h"
#include "platform/ProcessMemory.h"
#include "tools/CLogger.h"

namespace
{
QList<platform::SMount> scriptedMounts(const QString& strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return platform::parseMountInfo(file.readAll());
}
} // namespace

int main(int argc, char* argv[])
{
    platform::keepFreedPictureMemory();
    g_takeLoggingSwitch(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("imzelwatch");
    QApplication::setQuitOnLastWindowClosed(false);
    g_installLogMessageHandler();

    const QString strMountInfo = qEnvironmentVariable("TZ_MONITOR_MOUNTINFO");
    if (!strMountInfo.isEmpty())
    {
        platform::setMountTableSource([strMountInfo] { return scriptedMounts(strMountInfo); });
        const QStringList lstRemovable =
            qEnvironmentVariable("TZ_MONITOR_REMOVABLE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        platform::setMountedVolumesSource(
            [lstRemovable]
            {
                QList<platform::SVolume> lstVolumes;
                for (const platform::SMount& mount : platform::mountTable())
                {
                    const bool bRemovable = lstRemovable.contains(mount.strRoot);
                    if (!bRemovable && !platform::isBlockVolume(mount.strSource, mount.strFsType))
                        continue;
                    platform::SVolume volume;
                    volume.strRoot = mount.strRoot;
                    volume.strDevice = mount.strSource;
                    volume.strFsType = mount.strFsType;
                    volume.bReadOnly = mount.bReadOnly;
                    volume.bRemovable = bRemovable;
                    lstVolumes << volume;
                }
                return lstVolumes;
            });
    }
    std::function<bool()> fnLaunchHeld;
    const QString strHold = qEnvironmentVariable("TZ_MONITOR_HOLD");
    if (!strHold.isEmpty())
        fnLaunchHeld = [strHold] { return QFileInfo::exists(strHold); };
    const int nResult = g_runImzelwatch(fnLaunchHeld);
    platform::setMountTableSource({});
    platform::setMountedVolumesSource({});
    return nResult;
}
