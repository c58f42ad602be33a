// The volume watcher over scripted mount tables: the kinds of mounts, the batches a poll posts, and the
// picture walk on the worker for the first removable arrival only.

#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/FixedVolumes.h"
#include "platform/MountTable.h"
#include "platform/VolumeWatcher.h"

using platform::CVolumeWatcher;
using platform::SVolumeChange;

namespace
{
// Builds one row of the scripted table. The row has no removable mark; a test gives that
// separately, through the second argument of CScriptedMounts::set.
platform::SMount mount(const char* szRoot, const char* szFsType, const char* szSource)
{
    platform::SMount oMount;
    oMount.strRoot = QString::fromUtf8(szRoot);
    oMount.strFsType = QString::fromLatin1(szFsType);
    oMount.strSource = QString::fromLatin1(szSource);
    return oMount;
}

// A mount table the test changes while the watcher polls it from its worker.
class CScriptedMounts
{
public:
    // Both sources capture this, so the object has to outlive the watcher's polls. The tests
    // declare it before the watcher, which is therefore destroyed first.
    CScriptedMounts()
    {
        platform::setMountTableSource(
            [this]
            {
                // The list is returned by value, and the copy is made while the lock is still
                // held, so the worker does not read a list that set() is rebuilding.
                QMutexLocker locker(&m_oMutex);
                return m_lstMounts;
            });
        platform::setMountedVolumesSource(
            [this]
            {
                QMutexLocker locker(&m_oMutex);
                return m_lstVolumes;
            });
    }
    // Replaces the sources that point at this object before the mutex and lists they read are
    // destroyed.
    ~CScriptedMounts()
    {
        platform::setMountTableSource({});
        platform::setMountedVolumesSource({});
    }
    // Rebuilds both lists under one lock. Every mount gets a volume with the same root, marked
    // removable only when that root stands literally in lstRemovable; with the default empty list
    // none is.
    void set(const QList<platform::SMount>& lstMounts, const QStringList& lstRemovable = {})
    {
        QMutexLocker locker(&m_oMutex);
        m_lstMounts = lstMounts;
        m_lstVolumes.clear();
        for (const platform::SMount& oMount : lstMounts)
        {
            platform::SVolume volume;
            volume.strRoot = oMount.strRoot;
            volume.bRemovable = lstRemovable.contains(oMount.strRoot);
            m_lstVolumes << volume;
        }
    }

private:
    QMutex m_oMutex;
    QList<platform::SMount> m_lstMounts;
    QList<platform::SVolume> m_lstVolumes;
};

// Turns a batch into one comparable line, in the order posted, so the order is tested too.
// "+/media/b:2 pictures" is an arrival of kind 2 that was walked and had pictures; " none" means
// walked without finding any, and no suffix means not walked. The kind is printed as the enum's
// number, so renumbering KIND changes the expected texts.
QString describe(const QList<SVolumeChange>& lstChanges)
{
    QStringList lstParts;
    for (const SVolumeChange& change : lstChanges)
        lstParts << QStringLiteral("%1%2:%3%4")
                        .arg(change.bArrived ? "+" : "-", change.strRoot)
                        .arg(int(change.eKind))
                        .arg(change.bExamined ? (change.bHasPictures ? " pictures" : " none") : "");
    return lstParts.join(QLatin1String(", "));
}
} // namespace

TEST(VolumeWatcher, MountsAreClassifiedByDevicePathAndFileSystem)
{
    const struct
    {
        const char* szRoot;
        const char* szFsType;
        const char* szSource;
        // What the caller knows of the device itself. /mnt/stick is the one row that needs it: its
        // path is outside the media folders, while the two CARD rows are removable with the flag
        // off.
        bool bRemovableDevice;
        // False for mounts that classify must turn down, such as proc, tmpfs and a squashfs loop
        // image. The kind in those rows is only a filler.
        bool bVolume;
        SVolumeChange::KIND eKind;
    } aCases[] = {
        {"/data", "ext4", "/dev/sda2", false, true, SVolumeChange::VC_FIXED},
        {"/mnt/stick", "vfat", "/dev/sdb1", true, true, SVolumeChange::VC_REMOVABLE},
        {"/media/user/CARD", "exfat", "/dev/mmcblk0p1", false, true, SVolumeChange::VC_REMOVABLE},
        {"/run/media/user/CARD", "vfat", "/dev/sdc1", false, true, SVolumeChange::VC_REMOVABLE},
        {"/media/cdrom", "iso9660", "/dev/sr0", false, true, SVolumeChange::VC_OPTICAL},
        {"/mnt/dvd", "udf", "/dev/sr0", false, true, SVolumeChange::VC_OPTICAL},
        {"/mnt/share", "cifs", "//server/share", false, true, SVolumeChange::VC_NETWORK},
        {"/mnt/nfs", "nfs4", "server:/export", false, true, SVolumeChange::VC_NETWORK},
        {"/proc/fs", "proc", "proc", false, false, SVolumeChange::VC_FIXED},
        {"/run/user/1000", "tmpfs", "tmpfs", false, false, SVolumeChange::VC_FIXED},
        {"/snap/core/1", "squashfs", "/dev/loop3", false, false, SVolumeChange::VC_FIXED},
    };
    for (const auto& c : aCases)
    {
        SVolumeChange::KIND eKind = SVolumeChange::VC_FIXED;
        EXPECT_EQ(CVolumeWatcher::classify(QString::fromUtf8(c.szRoot), QString::fromLatin1(c.szFsType),
                                           QString::fromLatin1(c.szSource), c.bRemovableDevice, eKind),
                  c.bVolume)
            << c.szRoot;
        // The kind is compared only for accepted mounts; what classify leaves in eKind for a
        // rejected one is not part of the test.
        if (c.bVolume)
        {
            EXPECT_EQ(eKind, c.eKind) << c.szRoot;
        }
    }
}

TEST(VolumeWatcher, EachChangedPollPostsOneBatchAndExaminesOnlyTheFirstRemovableArrival)
{
    CScriptedMounts mounts;
    // /media/old is mounted before the start, so it must not be posted as an arrival, yet its
    // later removal must be posted.
    mounts.set({mount("/", "ext4", "/dev/sda1"), mount("/media/old", "vfat", "/dev/sdz1")});
    QStringList lstWalked;
    // The walk appends to the list on the worker while the test reads it here. List and mutex are
    // declared before the watcher, because the walk holds references to them.
    QMutex walkMutex;
    CVolumeWatcher watcher;
    watcher.setInterval(10);
    watcher.setPictureWalk(
        [&](const QString& strRoot)
        {
            QMutexLocker locker(&walkMutex);
            lstWalked << strRoot;
            return strRoot == QLatin1String("/media/b");
        });
    QSignalSpy spy(&watcher, &CVolumeWatcher::signal_volumesChanged);
    watcher.start();
    // What was mounted at the start is the baseline.
    QTest::qWait(50);
    EXPECT_EQ(spy.count(), 0);

    // /media/c stands before /media/b in the table, yet /media/b is the one examined: arrivals are
    // taken in root order, not table order. The tmpfs row must leave no trace in the batch.
    mounts.set({mount("/", "ext4", "/dev/sda1"), mount("/media/old", "vfat", "/dev/sdz1"),
                mount("/media/c", "vfat", "/dev/sdd1"), mount("/media/b", "vfat", "/dev/sdc1"),
                mount("/data", "ext4", "/dev/sda2"), mount("/run/user/1", "tmpfs", "tmpfs")});
    // The wait runs the event loop so that a signal from the worker can arrive. ASSERT ends the
    // test on a timeout, before spy.at(0) would reach past the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(describe(spy.at(0).at(0).value<QList<SVolumeChange>>()),
              QStringLiteral("+/data:0, +/media/b:2 pictures, +/media/c:2"));
    {
        QMutexLocker locker(&walkMutex);
        EXPECT_EQ(lstWalked, QStringList{"/media/b"});
    }

    // Removals and arrivals of one poll share a batch, removals first and both in root order.
    // /media/c stays mounted and is not mentioned. The disc is walked like a removable volume and
    // gives " none", since the walk answers true only for /media/b; the network share is not
    // walked.
    mounts.set({mount("/", "ext4", "/dev/sda1"), mount("/media/c", "vfat", "/dev/sdd1"),
                mount("/mnt/share", "cifs", "//server/share"), mount("/mnt/dvd", "iso9660", "/dev/sr0")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }));
    EXPECT_EQ(describe(spy.at(1).at(0).value<QList<SVolumeChange>>()),
              QStringLiteral("-/data:0, -/media/b:2, -/media/old:2, +/mnt/dvd:3 none, +/mnt/share:1"));
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
}

// /mnt/stick lies outside the media folders, so only the mark in the volume list can make it kind
// 2.
TEST(VolumeWatcher, ADeviceMarkedRemovableCountsAsRemovableAnywhere)
{
    CScriptedMounts mounts;
    mounts.set({mount("/", "ext4", "/dev/sda1")});
    CVolumeWatcher watcher;
    watcher.setInterval(10);
    // Atomic because the walk counts on the worker and the test reads the count here.
    std::atomic<int> nWalks{0};
    watcher.setPictureWalk(
        [&](const QString&)
        {
            ++nWalks;
            return true;
        });
    QSignalSpy spy(&watcher, &CVolumeWatcher::signal_volumesChanged);
    watcher.start();
    QTest::qWait(30);
    mounts.set({mount("/", "ext4", "/dev/sda1"), mount("/mnt/stick", "vfat", "/dev/sdb1")}, {"/mnt/stick"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(describe(spy.at(0).at(0).value<QList<SVolumeChange>>()), QStringLiteral("+/mnt/stick:2 pictures"));
    EXPECT_EQ(nWalks.load(), 1);
}

TEST(VolumeWatcher, UntilFoundTheArrivalsAreWalkedInRootOrderUpToTheFirstWithPictures)
{
    CScriptedMounts mounts;
    mounts.set({mount("/", "ext4", "/dev/sda1")});
    QStringList lstWalked;
    QMutex walkMutex;
    CVolumeWatcher watcher;
    watcher.setInterval(10);
    // The walk now goes on past arrivals without pictures: /media/a answers no, /media/b answers
    // yes, and /media/c is left unexamined.
    watcher.setExamineUntilFound(true);
    watcher.setPictureWalk(
        [&](const QString& strRoot)
        {
            QMutexLocker locker(&walkMutex);
            lstWalked << strRoot;
            return strRoot == QLatin1String("/media/b");
        });
    // Connected before start(), so the signal that tells the baseline is taken cannot be missed.
    QSignalSpy watching(&watcher, &CVolumeWatcher::signal_watching);
    QSignalSpy spy(&watcher, &CVolumeWatcher::signal_volumesChanged);
    watcher.start();
    // Mounts made once the baseline is taken are reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watching.count() == 1; }));
    mounts.set({mount("/", "ext4", "/dev/sda1"), mount("/media/c", "vfat", "/dev/sdd1"),
                mount("/media/a", "vfat", "/dev/sdb1"), mount("/media/b", "vfat", "/dev/sdc1"),
                mount("/data", "ext4", "/dev/sda2")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(describe(spy.at(0).at(0).value<QList<SVolumeChange>>()),
              QStringLiteral("+/data:0, +/media/a:2 none, +/media/b:2 pictures, +/media/c:2"));
    // Declared after the watcher, so the lock is released before the watcher is destroyed and a
    // walk on the worker cannot be left waiting for it.
    QMutexLocker locker(&walkMutex);
    EXPECT_EQ(lstWalked, (QStringList{"/media/a", "/media/b"}));
    // The signal comes once for the start, not again with the polls that followed.
    EXPECT_EQ(watching.count(), 1);
}
