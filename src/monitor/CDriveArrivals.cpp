#include "CDriveArrivals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

#include "CMonitorDeviceEvents.h"
#include "DB/COvideraDB.h"
#include "platform/MountTable.h"
#include "tools/CLogger.h"

namespace MONITOR
{
namespace
{
bool isMounted(const QString& strRoot)
{
    const QList<platform::SMount> lstMounts = platform::mountTable();
    return std::any_of(lstMounts.cbegin(), lstMounts.cend(),
                       [&](const platform::SMount& mount) { return mount.strRoot == strRoot; });
}
} // namespace

CDriveArrivals::CDriveArrivals(SServices services, QObject* pParent) : QObject(pParent), m_services(std::move(services))
{
    m_oTimer.setInterval(c_nDelayMs);
    connect(&m_oTimer, &QTimer::timeout, this, &CDriveArrivals::_slot_timer);
    m_oWatcher.setInterval(m_services.nPollMs);
    m_oWatcher.setExamineUntilFound(true);
    // The walk of a large drive takes minutes: it runs on the watcher's worker, and an end of the
    // program stops it at its next file.
    std::shared_ptr<std::atomic<bool>> pbStop = m_pbStopWalk;
    m_oWatcher.setPictureWalk(
        [pbStop](const QString& strRoot)
        {
            LOG(1, "drive arrival: walking %s", qPrintable(strRoot));
            return COvideraDB::containsImages(strRoot, pbStop.get());
        });
    connect(&m_oWatcher, &platform::CVolumeWatcher::signal_volumesChanged, this, &CDriveArrivals::_slot_volumesChanged);
    connect(&m_oWatcher, &platform::CVolumeWatcher::signal_watching, this,
            [] { LOG(1, "drive arrival: watching the volumes"); });
}

CDriveArrivals::~CDriveArrivals()
{
    stop();
}

void CDriveArrivals::start()
{
    m_pbStopWalk->store(false);
    m_oWatcher.start();
}

void CDriveArrivals::stop()
{
    m_pbStopWalk->store(true);
    m_oWatcher.stop();
    m_oTimer.stop();
}

COvideraDB* CDriveArrivals::catalogue() const
{
    COvideraDB* pDb = m_services.fnCatalogue ? m_services.fnCatalogue() : nullptr;
    return pDb && pDb->isOpened() ? pDb : nullptr;
}

int CDriveArrivals::deviceAction() const
{
    COvideraDB* pDb = catalogue();
    return pDb ? pDb->readStorageInt(CWiaEventCallback::c_nDeviceActionRow, 0) : 0;
}

QStringList CDriveArrivals::launchArguments(int nAction, const QString& strRoot)
{
    if (strRoot.isEmpty() || (nAction != 0 && nAction != 1))
        return {};
    // The root is one argument whatever it holds, a leading "-" included: the main program reads the
    // word after its switch as the path.
    return {nAction == 0 ? QStringLiteral("-a") : QStringLiteral("-i"), strRoot};
}

void CDriveArrivals::_slot_volumesChanged(const QList<platform::SVolumeChange>& lstChanges)
{
    QStringList lstArrived;
    for (const platform::SVolumeChange& change : lstChanges)
    {
        if (!change.bArrived)
            LOG(1, "drive arrival: %s removed", qPrintable(change.strRoot));
        else if (!change.isRemovable())
            LOG(1, "drive arrival: %s is no removable volume", qPrintable(change.strRoot));
        else
            lstArrived << change.strRoot;
    }
    if (lstArrived.isEmpty())
        return;
    if (m_services.fnMainProgramBusy && m_services.fnMainProgramBusy())
    {
        LOG(1, "drive arrival: ignored, the main program runs");
        return;
    }
    if (catalogue() && deviceAction() == 2)
    {
        LOG(1, "drive arrival: ignored, row 7 is 2");
        return;
    }
    for (const platform::SVolumeChange& change : lstChanges)
    {
        if (!change.bArrived || !change.isRemovable() || !change.bExamined || !change.bHasPictures)
            continue;
        // A volume taken out while it was walked shows its pictures no more.
        if (!isMounted(change.strRoot))
        {
            LOG(1, "drive arrival: %s was unmounted during the walk", qPrintable(change.strRoot));
            continue;
        }
        // Only a volume that holds a picture is kept: one without pictures arriving during the pending
        // second must not be the one launched.
        m_strDevicePath = change.strRoot;
        m_oTimer.start();
        LOG(1, "drive arrival: %s holds pictures, the main program starts in a second", qPrintable(change.strRoot));
        return;
    }
    LOG(1, "drive arrival: no picture on %s", qPrintable(lstArrived.join(QStringLiteral(", "))));
}

void CDriveArrivals::_slot_timer()
{
    // The timer stays set and looks again a second later.
    if (m_services.fnMainProgramBusy && m_services.fnMainProgramBusy())
    {
        LOG(1, "drive launch: waiting, the main program runs");
        return;
    }
    if (m_services.fnLaunchHeld && m_services.fnLaunchHeld())
    {
        LOG(1, "drive launch: held");
        return;
    }
    m_oTimer.stop();
    const QString strRoot = std::exchange(m_strDevicePath, QString());
    if (!isMounted(strRoot))
    {
        LOG(1, "drive launch: %s is no longer mounted, nothing started", qPrintable(strRoot));
        return;
    }
    const int nAction = deviceAction();
    const QStringList lstArguments = launchArguments(nAction, strRoot);
    if (lstArguments.isEmpty())
    {
        LOG(1, "drive launch: row 7 is %d, nothing started", nAction);
        return;
    }
    const QString strFolder = QCoreApplication::applicationDirPath();
    const QString strProgram = strFolder + QStringLiteral("/tarimzel");
    if (strFolder.isEmpty() || !QFileInfo(strProgram).isExecutable())
    {
        LOG(1, "drive launch: no main program beside the monitor, nothing started");
        return;
    }
    qint64 nPid = 0;
    // No shell: the root reaches the main program unchanged.
    if (!QProcess::startDetached(strProgram, lstArguments, strFolder, &nPid))
    {
        LOG(1, "drive launch: the main program could not be started");
        return;
    }
    LOG(1, "drive launch: started %s %s (pid %lld)", qPrintable(strProgram),
        qPrintable(lstArguments.join(QLatin1Char(' '))), static_cast<long long>(nPid));
    emit signal_launched(nPid, lstArguments);
}
} // namespace MONITOR
