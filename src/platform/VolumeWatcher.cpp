/*
 * Detects mounts and unmounts by polling: a worker thread takes a snapshot of the mount table at
 * each interval and compares its roots with the previous one. Differences are classified, arrived
 * removable volumes may be searched with the picture walk, and the resulting list is posted to the
 * watcher's own thread, where the signal is emitted. The settings are copied by start(), so a
 * change made while running counts only from the next start. stop() and the worker meet only in
 * the shared SState.
 */
#include "platform/VolumeWatcher.h"

#include <QHash>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/FixedVolumes.h"
#include "platform/MountTable.h"

namespace platform
{
// Held by both the watcher and the worker's lambda, so it outlives the watcher if stop() has to
// leave the worker behind. The mutex guards both flags, and cv announces a change of either: bStop
// towards the worker, bEnded back to stop().
struct CVolumeWatcher::SState
{
    std::mutex mutex;
    std::condition_variable cv;
    bool bStop = false;
    bool bEnded = false;
    std::thread thread;
};

namespace
{
using MountMap = QHash<QString, SMount>;

MountMap snapshot()
{
    MountMap mapMounts;
    // Keyed by root: when a root is listed twice, the later entry replaces the earlier.
    for (const SMount& mount : mountTable())
        mapMounts.insert(mount.strRoot, mount);
    return mapMounts;
}

bool isRemovableRoot(const QList<SVolume>& lstVolumes, const QString& strRoot)
{
    return std::any_of(lstVolumes.cbegin(), lstVolumes.cend(),
                       [&](const SVolume& volume) { return volume.strRoot == strRoot && volume.bRemovable; });
}
} // namespace

CVolumeWatcher::CVolumeWatcher(QObject* pParent) : QObject(pParent)
{
    // Lets queued connections carry the signal's list from one thread to another.
    qRegisterMetaType<QList<platform::SVolumeChange>>("QList<platform::SVolumeChange>");
}

CVolumeWatcher::~CVolumeWatcher()
{
    // May block for as long as stop() waits, up to two seconds.
    stop();
}

void CVolumeWatcher::setPictureWalk(FPictureWalk fnWalk)
{
    m_fnWalk = std::move(fnWalk);
}

void CVolumeWatcher::setExamineUntilFound(bool bUntilFound)
{
    m_bUntilFound = bUntilFound;
}

void CVolumeWatcher::setInterval(int nMilliseconds)
{
    // At least 1 ms, so that the worker's wait never turns into a busy loop: 0 becomes 1.
    m_nInterval = qMax(1, nMilliseconds);
}

bool CVolumeWatcher::isRunning() const
{
    return m_pState != nullptr;
}

// The order of the tests decides. An iso9660 disc mounted below /media/ is optical, not removable,
// because its type is tested before its path. A block volume counts as fixed only after the
// removable tests have failed. On false the volume is not reported and eKind is left as it was.
bool CVolumeWatcher::classify(const QString& strRoot, const QString& strFsType, const QString& strSource,
                              bool bRemovableDevice, SVolumeChange::KIND& eKind)
{
    if (isNetworkFsType(strFsType))
        eKind = SVolumeChange::VC_NETWORK;
    else if (strFsType == QLatin1String("iso9660") || strFsType == QLatin1String("udf"))
        eKind = SVolumeChange::VC_OPTICAL;
    else if (isPseudoFsType(strFsType))
        return false;
    else if (bRemovableDevice || strRoot.startsWith(QLatin1String("/media/")) ||
             strRoot.startsWith(QLatin1String("/run/media/")))
        eKind = SVolumeChange::VC_REMOVABLE;
    else if (isBlockVolume(strSource, strFsType))
        eKind = SVolumeChange::VC_FIXED;
    else
        return false;
    return true;
}

void CVolumeWatcher::start()
{
    if (m_pState)
        return;
    auto pState = std::make_shared<SState>();
    m_pState = pState;
    // Local copies for the lambda: the worker must not read members, since the watcher may be gone
    // while it still runs.
    const FPictureWalk fnWalk = m_fnWalk;
    const std::chrono::milliseconds interval(m_nInterval);
    const bool bUntilFound = m_bUntilFound;
    CVolumeWatcher* pOwner = this;
    pState->thread = std::thread(
        [pState, fnWalk, interval, bUntilFound, pOwner]
        {
            // The baseline is taken before signal_watching is posted: volumes mounted by then are
            // not reported as arrivals, and one mounted after the signal is.
            MountMap mapPrevious = snapshot();
            {
                std::lock_guard<std::mutex> lock(pState->mutex);
                if (!pState->bStop)
                    QMetaObject::invokeMethod(
                        pOwner, [pOwner] { emit pOwner->signal_watching(); }, Qt::QueuedConnection);
            }
            for (;;)
            {
                {
                    std::unique_lock<std::mutex> lock(pState->mutex);
                    // True only when a stop was asked for, which also cuts the wait short. A
                    // time-out gives false and leads to the next comparison.
                    if (pState->cv.wait_for(lock, interval, [&] { return pState->bStop; }))
                        break;
                }
                const MountMap mapCurrent = snapshot();
                QList<SVolumeChange> lstChanges;
                QStringList lstGone;
                for (auto it = mapPrevious.cbegin(); it != mapPrevious.cend(); ++it)
                {
                    if (!mapCurrent.contains(it.key()))
                        lstGone << it.key();
                }
                // The hash has no fixed order. Sorting makes the order of the reported changes
                // repeatable, removals before arrivals.
                std::sort(lstGone.begin(), lstGone.end());
                for (const QString& strRoot : std::as_const(lstGone))
                {
                    const SMount& mount = mapPrevious[strRoot];
                    SVolumeChange change;
                    change.strRoot = strRoot;
                    // The device is gone: only the path and the file system tell what it was.
                    if (classify(strRoot, mount.strFsType, mount.strSource, false, change.eKind))
                        lstChanges << change;
                }
                QStringList lstNew;
                for (auto it = mapCurrent.cbegin(); it != mapCurrent.cend(); ++it)
                {
                    if (!mapPrevious.contains(it.key()))
                        lstNew << it.key();
                }
                std::sort(lstNew.begin(), lstNew.end());
                // The volume list is fetched only when something arrived; it is needed just for
                // the removable flag.
                const QList<SVolume> lstVolumes = lstNew.isEmpty() ? QList<SVolume>() : mountedVolumes();
                bool bExamined = false;
                bool bFound = false;
                for (const QString& strRoot : std::as_const(lstNew))
                {
                    const SMount& mount = mapCurrent[strRoot];
                    SVolumeChange change;
                    change.strRoot = strRoot;
                    change.bArrived = true;
                    if (!classify(strRoot, mount.strFsType, mount.strSource, isRemovableRoot(lstVolumes, strRoot),
                                  change.eKind))
                        continue;
                    // Limits the walks within one round. If A without pictures and B with pictures
                    // arrive together, the until-found mode walks both and would skip a third,
                    // while the other mode walks A only. A volume that is not walked is still
                    // reported, with bExamined not set.
                    if (change.isRemovable() && (bUntilFound ? !bFound : !bExamined))
                    {
                        bExamined = true;
                        change.bExamined = true;
                        change.bHasPictures = fnWalk && fnWalk(strRoot);
                        bFound = change.bHasPictures;
                    }
                    lstChanges << change;
                }
                // Done before the empty check, so that mounts classify() turned down are not
                // looked at again every round.
                mapPrevious = mapCurrent;
                if (lstChanges.isEmpty())
                    continue;
                // Checking bStop and posting happen under one lock. stop() sets the flag under the
                // same lock, so once it has returned nothing touches pOwner any more.
                std::lock_guard<std::mutex> lock(pState->mutex);
                if (pState->bStop)
                    break;
                // Dropped by Qt if the owner is deleted before it runs.
                QMetaObject::invokeMethod(
                    pOwner, [pOwner, lstChanges] { emit pOwner->signal_volumesChanged(lstChanges); },
                    Qt::QueuedConnection);
            }
            // Every way out of the loop leads here; stop() waits for this flag before it joins.
            std::lock_guard<std::mutex> lock(pState->mutex);
            pState->bEnded = true;
            pState->cv.notify_all();
        });
}

void CVolumeWatcher::stop()
{
    // Empties the member first: isRunning() is false from here on, a second stop() does nothing,
    // and start() can make a fresh state.
    std::shared_ptr<SState> pState = std::move(m_pState);
    if (!pState)
        return;
    bool bEnded = false;
    {
        std::unique_lock<std::mutex> lock(pState->mutex);
        pState->bStop = true;
        pState->cv.notify_all();
        // Waiting releases the mutex, which the worker needs to see bStop and to set bEnded. A
        // plain join would block the caller for the whole length of a running walk. One of join or
        // detach must follow, because destroying a joinable std::thread ends the program.
        bEnded = pState->cv.wait_for(lock, std::chrono::seconds(2), [&] { return pState->bEnded; });
    }
    // A walk over a large drive may still run: the thread holds its own state and posts nothing more.
    if (bEnded)
        pState->thread.join();
    else
        pState->thread.detach();
}
} // namespace platform
