// A card, stick or disc going in while the main program is closed: the folder monitor walks the arriving
// volumes for a picture and a second later starts the build's real main program on the first that holds
// one, with the switch storage row 7 chooses. Both programs run as processes: the monitor over a mount
// table the test writes (everywhere), and the real imzelwatch in a private mount namespace of its own
// where the test really mounts (as root, where the kernel allows it).

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "Browser/Settings/CSettingsFrame.h"
#include "CCmdManager.h"
#include "CDriveArrivals.h"
#include "CMonitorDeviceEvents.h"
#include "MonitorFixtures.h"
#include "MonitorRun.h"
#include "platform/MessageWindow.h"
#include "support/GuiFixtures.h"
#include "tools/WinUtils.h"

namespace
{
using tz::test::CMonitorRun;
using tz::test::CScriptedTable;
using tz::test::makeVolume;

const QString c_strWatching = QStringLiteral("drive arrival: watching the volumes");
const QString c_strStarted = QStringLiteral("drive launch: started ");

QString mainProgram()
{
    return CMonitorRun::binFolder() + QStringLiteral("/tarimzel");
}

class DriveArrivals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(mainProgram()).isExecutable()) << "the build's main program beside the tests";
        // A main program of this user already running would hold every launch (the monitor finds it by name).
        if (const QString strWhy = tz::test::otherProgramsRunning(); !strWhy.isEmpty())
            GTEST_SKIP() << qPrintable(strWhy);
        ASSERT_TRUE(m_dir.isValid());
        m_pDb = tz::test::makeMonitorCatalogue();
        ASSERT_TRUE(m_pDb->isOpened());
        setRow(0);
        m_pTable = std::make_unique<CScriptedTable>(m_dir.filePath(QStringLiteral("mountinfo")));
        m_strHold = m_dir.filePath(QStringLiteral("hold"));
    }

    void TearDown() override
    {
        for (qint64 nPid : std::as_const(m_lstStarted))
            tz::test::endProcess(nPid);
        if (m_pMainProgram)
        {
            m_pMainProgram->kill();
            m_pMainProgram->waitForFinished(10000);
        }
        if (m_run.process())
        {
            EXPECT_EQ(m_run.finish(), 0);
        }
    }

    void setRow(int nValue)
    {
        ASSERT_TRUE(m_pDb->writeStorageInt(MONITOR::CWiaEventCallback::c_nDeviceActionRow, nValue));
    }

    QString volume(const QString& strName) const { return m_dir.filePath(QStringLiteral("volumes/") + strName); }

    // The helper over the scripted table, with the roots that count as removable devices.
    void startHelper(const QStringList& lstRemovable)
    {
        ASSERT_TRUE(m_run.start(CMonitorRun::binFolder() + QStringLiteral("/tz_monitor_helper"), {},
                                {QStringLiteral("TZ_MONITOR_MOUNTINFO=") + m_dir.filePath(QStringLiteral("mountinfo")),
                                 QStringLiteral("TZ_MONITOR_REMOVABLE=") + lstRemovable.join(QLatin1Char(':')),
                                 QStringLiteral("TZ_MONITOR_HOLD=") + m_strHold}));
        ASSERT_TRUE(m_run.waitSeen(c_strWatching));
        ASSERT_TRUE(m_run.waitSeen(QStringLiteral("catalogue and watcher made")));
    }

    void hold(bool bHeld)
    {
        if (bHeld)
        {
            QFile file(m_strHold);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        else
        {
            ASSERT_TRUE(QFile::remove(m_strHold));
        }
    }

    // Waits for the launch line and checks the started process's command line; the process is ended
    // again and the monitor's watch seen back.
    void expectLaunch(const QStringList& lstArguments)
    {
        const QString strLine = m_run.waitFor(c_strStarted);
        if (strLine.isEmpty())
        {
            const QStringList lstLines = m_run.linesWith(QString());
            FAIL() << "no launch; the monitor's last lines:\n"
                   << qPrintable(lstLines.mid(std::max<qsizetype>(0, lstLines.size() - 40)).join(QLatin1Char('\n')));
        }
        const qint64 nPid = CMonitorRun::startedPid(strLine);
        ASSERT_GT(nPid, 0) << qPrintable(strLine);
        m_lstStarted << nPid;
        EXPECT_EQ(tz::test::processCommandLine(nPid), QStringList{mainProgram()} + lstArguments);
        // The watch sees the main program and steps aside; its end brings the watch back. The watch thread
        // may see the new process before the launching thread has written its line, so the step aside is
        // counted, not looked for after the launch line: every earlier pass ended in a "state 1".
        const qsizetype nPasses = m_run.linesWith(QStringLiteral("main-program watch: state 1")).size();
        ASSERT_TRUE(m_run.waitCount(QStringLiteral("main-program watch: state 3"), nPasses + 1));
        EXPECT_TRUE(tz::test::endProcess(nPid));
        ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 1")).isEmpty());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<COvideraDB> m_pDb;
    std::unique_ptr<CScriptedTable> m_pTable;
    QString m_strHold;
    CMonitorRun m_run;
    QList<qint64> m_lstStarted;
    std::unique_ptr<QProcess> m_pMainProgram;
};

TEST_F(DriveArrivals, AVolumeWithPicturesStartsTheMainProgramWithTheSwitchRowSevenChooses)
{
    makeVolume(volume("STICK"), 3);
    makeVolume(volume("DVD"), 1);
    makeVolume(volume("Фото с карты"), 1);
    makeVolume(volume("-x"), 1);
    makeVolume(volume("LAST"), 1);
    startHelper({volume("STICK"), volume("Фото с карты"), volume("-x"), volume("LAST")});

    m_pTable->add(volume("STICK"), "vfat", "/dev/sdz1");
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("holds pictures")).isEmpty());
    expectLaunch({QStringLiteral("-a"), volume("STICK")});
    m_pTable->remove(volume("STICK"));
    EXPECT_FALSE(m_run.waitFor(QStringLiteral(" removed")).isEmpty());

    // A disc counts as a stick.
    m_pTable->add(volume("DVD"), "iso9660", "/dev/sr0");
    expectLaunch({QStringLiteral("-a"), volume("DVD")});

    // Row 7 at 1: the folder choice; a blank, Cyrillic or a leading "-" stay one argument.
    setRow(1);
    m_pTable->add(volume("Фото с карты"), "vfat", "/dev/sdx1");
    expectLaunch({QStringLiteral("-i"), volume("Фото с карты")});
    setRow(0);
    m_pTable->add(volume("-x"), "vfat", "/dev/sdw1");
    expectLaunch({QStringLiteral("-a"), volume("-x")});

    // Row 7 at 2: nothing.
    setRow(2);
    m_pTable->add(volume("LAST"), "vfat", "/dev/sdv1");
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("drive arrival: ignored, row 7 is 2")).isEmpty());
    EXPECT_EQ(m_run.linesWith(c_strStarted).size(), 4);
}

TEST_F(DriveArrivals, VolumesWithoutPicturesFixedAndNetworkVolumesAndRemovalsStartNothing)
{
    // Text files and a picture only in a hidden folder; a picture five folders deep is found.
    makeVolume(volume("EMPTY"), 0);
    makeVolume(volume("EMPTY/.cache"), 1);
    makeVolume(volume("A"), 0);
    makeVolume(volume("B"), 1, 5);
    makeVolume(volume("FIXED"), 2);
    makeVolume(volume("share"), 2);
    makeVolume(volume("export"), 2);
    startHelper({volume("EMPTY"), volume("A"), volume("B")});

    m_pTable->add(volume("EMPTY"), "vfat", "/dev/sdz1");
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("drive arrival: no picture on ") + volume("EMPTY")).isEmpty());
    m_pTable->remove(volume("EMPTY"));
    EXPECT_FALSE(m_run.waitFor(volume("EMPTY") + QStringLiteral(" removed")).isEmpty());

    m_pTable->addAll({{volume("FIXED"), "ext4", "/dev/sdy1"},
                      {volume("share"), "cifs", "//server/share"},
                      {volume("export"), "nfs4", "server:/export"}});
    for (const char* szName : {"FIXED", "export", "share"})
        EXPECT_FALSE(m_run.waitFor(volume(szName) + QStringLiteral(" is no removable volume")).isEmpty()) << szName;

    // Two volumes in one poll: the walk goes on past the one without pictures.
    m_pTable->addAll({{volume("A"), "vfat", "/dev/sdc1"}, {volume("B"), "vfat", "/dev/sdd1"}});
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("walking ") + volume("A")).isEmpty());
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("walking ") + volume("B")).isEmpty());
    expectLaunch({QStringLiteral("-a"), volume("B")});
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("walking ") + volume("FIXED")).isEmpty());
    EXPECT_EQ(m_run.linesWith(c_strStarted).size(), 1);
}

TEST_F(DriveArrivals, ThePendingSecondReadsRowSevenAgainAndTakesOnlyTheLastVolumeWithPictures)
{
    makeVolume(volume("S1"), 1);
    makeVolume(volume("S2"), 1);
    makeVolume(volume("NONE"), 0);
    makeVolume(volume("S3"), 1);
    makeVolume(volume("S4"), 1);
    startHelper({volume("S1"), volume("S2"), volume("NONE"), volume("S3"), volume("S4")});

    // Changed from 0 to 2 while the second is pending: nothing.
    hold(true);
    m_pTable->add(volume("S1"), "vfat", "/dev/sdc1");
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("drive launch: held")).isEmpty());
    setRow(2);
    hold(false);
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("drive launch: row 7 is 2, nothing started")).isEmpty());
    setRow(0);

    // A second arrival restarts the second; one without pictures does not replace the root kept.
    hold(true);
    m_pTable->add(volume("S2"), "vfat", "/dev/sdd1");
    ASSERT_FALSE(m_run.waitFor(volume("S2") + QStringLiteral(" holds pictures")).isEmpty());
    m_pTable->add(volume("S3"), "vfat", "/dev/sde1");
    ASSERT_FALSE(m_run.waitFor(volume("S3") + QStringLiteral(" holds pictures")).isEmpty());
    m_pTable->add(volume("NONE"), "vfat", "/dev/sdf1");
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("no picture on ") + volume("NONE")).isEmpty());
    hold(false);
    expectLaunch({QStringLiteral("-a"), volume("S3")});

    // Unmounted before the second is over: nothing.
    hold(true);
    m_pTable->add(volume("S4"), "vfat", "/dev/sdg1");
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("drive launch: held")).isEmpty());
    m_pTable->remove(volume("S4"));
    ASSERT_FALSE(m_run.waitFor(volume("S4") + QStringLiteral(" removed")).isEmpty());
    hold(false);
    EXPECT_FALSE(m_run.waitFor(volume("S4") + QStringLiteral(" is no longer mounted, nothing started")).isEmpty());
    EXPECT_EQ(m_run.linesWith(c_strStarted).size(), 1);
}

TEST_F(DriveArrivals, TheMainProgramRunningHoldsTheLaunchOrIgnoresTheArrival)
{
    makeVolume(volume("S1"), 1);
    makeVolume(volume("S2"), 1);
    startHelper({volume("S1"), volume("S2")});

    // Started by the user during the pending second: the launch waits for its end.
    hold(true);
    m_pTable->add(volume("S1"), "vfat", "/dev/sdc1");
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("drive launch: held")).isEmpty());
    m_pMainProgram = std::make_unique<QProcess>();
    m_pMainProgram->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pMainProgram->setStandardOutputFile(QProcess::nullDevice());
    m_pMainProgram->start(mainProgram(), {});
    ASSERT_TRUE(m_pMainProgram->waitForStarted(10000));
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 3")).isEmpty());
    hold(false);
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("drive launch: waiting, the main program runs")).isEmpty());
    EXPECT_TRUE(m_run.linesWith(c_strStarted).isEmpty());

    // Running at an arrival: nothing, then or later.
    m_pTable->add(volume("S2"), "vfat", "/dev/sdd1");
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("drive arrival: ignored, the main program runs")).isEmpty());
    m_pMainProgram->terminate();
    ASSERT_TRUE(m_pMainProgram->waitForFinished(30000));
    m_pMainProgram.reset();
    ASSERT_TRUE(m_run.waitCount(QStringLiteral("main-program watch: state 1"), 1));
    // The stored root of the first arrival, still mounted, is launched once the main program has gone.
    expectLaunch({QStringLiteral("-a"), volume("S1")});
    m_pTable->remove(volume("S2"));
    ASSERT_FALSE(m_run.waitFor(volume("S2") + QStringLiteral(" removed")).isEmpty());
    EXPECT_EQ(m_run.linesWith(c_strStarted).size(), 1);
}

TEST_F(DriveArrivals, TheWindowAnswersDuringALongWalkAndItsEndStopsTheWalk)
{
    // 100,000 files without a picture.
    const QString strRoot = volume("BIG");
    for (int nFolder = 0; nFolder < 100; ++nFolder)
    {
        const QString strFolder = strRoot + QStringLiteral("/d%1").arg(nFolder);
        ASSERT_TRUE(QDir().mkpath(strFolder));
        for (int nFile = 0; nFile < 1000; ++nFile)
        {
            QFile file(strFolder + QStringLiteral("/f%1.txt").arg(nFile));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    startHelper({strRoot});
    m_pTable->add(strRoot, "vfat", "/dev/sdc1");
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("walking ") + strRoot).isEmpty());
    EXPECT_TRUE(platform::findMessageWindow(g_monitorWindowName(), 1000));
    ASSERT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), "WM_DESTROY"));
    ASSERT_TRUE(m_run.process()->waitForFinished(30000));
    EXPECT_EQ(m_run.finish(), 0);
    EXPECT_TRUE(m_run.linesWith(c_strStarted).isEmpty());
}

TEST_F(DriveArrivals, TheImportModeAppliedInTheSettingsDialogIsWhatTheNextArrivalDoes)
{
    ASSERT_TRUE(tz::test::prepareSettingsServices());
    QStringList lstBoxes;
    CCmdManager::setMessageBoxRunner(
        [&](QMessageBox& box)
        {
            lstBoxes << box.text();
            return int(QMessageBox::Ok);
        });
    const auto applyImportMode = [](int nIndex)
    {
        CSettingsFrame dialog(nullptr, true);
        auto* pMode = dialog.findChild<QComboBox*>(QStringLiteral("cb_ImportMode"));
        ASSERT_NE(pMode, nullptr);
        pMode->setCurrentIndex(nIndex);
        dialog.findChild<QPushButton*>(QStringLiteral("pb_Apply"))->click();
    };
    // The dialog's write may wait in the catalogue's write queue while the monitor holds the catalogue (a
    // loaded machine): the arrival is what the monitor reads once the row is on disk.
    const auto rowReaches = [&](int nValue)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_pDb->readStorageInt(MONITOR::CWiaEventCallback::c_nDeviceActionRow, -1) != nValue &&
               timer.elapsed() < 30000)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        return m_pDb->readStorageInt(MONITOR::CWiaEventCallback::c_nDeviceActionRow, -1) == nValue;
    };
    makeVolume(volume("S1"), 1);
    makeVolume(volume("S2"), 1);
    startHelper({volume("S1"), volume("S2")});

    applyImportMode(2); // "Ничего не делать"
    ASSERT_TRUE(rowReaches(2));
    m_pTable->add(volume("S1"), "vfat", "/dev/sdc1");
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("drive arrival: ignored, row 7 is 2")).isEmpty());
    applyImportMode(1); // "Выбрать в нем папку с фотографиями"
    ASSERT_TRUE(rowReaches(1));
    m_pTable->add(volume("S2"), "vfat", "/dev/sdd1");
    expectLaunch({QStringLiteral("-i"), volume("S2")});
    EXPECT_EQ(m_run.linesWith(c_strStarted).size(), 1);
    CCmdManager::setMessageBoxRunner({});
    EXPECT_TRUE(lstBoxes.isEmpty()) << qPrintable(lstBoxes.join(QLatin1Char('|')));
}

TEST(DriveArrivalArguments, TheRowValueChoosesTheSwitchAndTheRootStaysOneArgument)
{
    using MONITOR::CDriveArrivals;
    EXPECT_EQ(CDriveArrivals::launchArguments(0, "/media/-x"), (QStringList{"-a", "/media/-x"}));
    EXPECT_EQ(CDriveArrivals::launchArguments(1, "/media/my stick"), (QStringList{"-i", "/media/my stick"}));
    EXPECT_TRUE(CDriveArrivals::launchArguments(2, "/media/STICK").isEmpty());
    EXPECT_TRUE(CDriveArrivals::launchArguments(9, "/media/STICK").isEmpty());
    EXPECT_TRUE(CDriveArrivals::launchArguments(0, QString()).isEmpty());
}

// ---- the real imzelwatch in a private mount namespace ----

bool namespacesAllowed(QString* pstrWhy)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "--", "true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    {
        *pstrWhy = QString::fromLocal8Bit(probe.readAll()).trimmed();
        if (pstrWhy->isEmpty())
            *pstrWhy = QStringLiteral("unshare cannot run");
        return false;
    }
    return true;
}

class DriveArrivalsNamespace : public DriveArrivals
{
protected:
    void SetUp() override
    {
        DriveArrivals::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString strWhy;
        if (!namespacesAllowed(&strWhy))
            GTEST_SKIP() << "no private mount namespace here: " << qPrintable(strWhy);
    }

    // A command in the monitor's mount namespace; true on exit 0.
    bool inNamespace(const QStringList& lstCommand)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("nsenter"), QStringList{QStringLiteral("--target"), QString::number(m_run.pid()),
                                                             QStringLiteral("--mount"), QStringLiteral("--")} +
                                                     lstCommand);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
};

TEST_F(DriveArrivalsNamespace, RealMountsUnderMediaStartTheMainProgramInsideTheNamespace)
{
    makeVolume(volume("STICK"), 3);
    makeVolume(volume("dash"), 1);
    makeVolume(volume("FIXED"), 1);
    // unshare execs the monitor: the same process id.
    ASSERT_TRUE(m_run.start(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "--",
                                                        CMonitorRun::binFolder() + QStringLiteral("/imzelwatch")}));
    ASSERT_TRUE(m_run.waitSeen(c_strWatching));
    ASSERT_TRUE(m_run.waitSeen(QStringLiteral("catalogue and watcher made")));

    // The tmpfs over /media is no volume; what it hides shows as removals.
    ASSERT_TRUE(inNamespace({"mount", "-t", "tmpfs", "tmpfs", "/media"}));
    ASSERT_TRUE(inNamespace({"mkdir", "/media/STICK", "/media/-x"}));
    ASSERT_TRUE(inNamespace({"mount", "--bind", volume("STICK"), "/media/STICK"}));
    expectLaunch({QStringLiteral("-a"), QStringLiteral("/media/STICK")});
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("drive arrival: /media removed")).isEmpty());
    ASSERT_TRUE(inNamespace({"umount", "/media/STICK"}));
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("/media/STICK removed")).isEmpty());

    setRow(1);
    ASSERT_TRUE(inNamespace({"mount", "--bind", volume("dash"), "/media/-x"}));
    expectLaunch({QStringLiteral("-i"), QStringLiteral("/media/-x")});

    // A root-disk folder bound outside /media is a fixed volume.
    ASSERT_TRUE(inNamespace({"mount", "-t", "tmpfs", "tmpfs", "/mnt"}));
    ASSERT_TRUE(inNamespace({"mkdir", "/mnt/FIXED"}));
    ASSERT_TRUE(inNamespace({"mount", "--bind", volume("FIXED"), "/mnt/FIXED"}));
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("/mnt/FIXED is no removable volume")).isEmpty());

    setRow(2);
    ASSERT_TRUE(inNamespace({"mount", "--bind", volume("STICK"), "/media/STICK"}));
    EXPECT_FALSE(m_run.waitFor(QStringLiteral("drive arrival: ignored, row 7 is 2")).isEmpty());
    EXPECT_EQ(m_run.linesWith(c_strStarted).size(), 2);
    // The machine's own table never saw these mounts.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_FALSE(table.readAll().contains("/media/STICK"));
}
} // namespace
