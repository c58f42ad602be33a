// The hand-over of the real programs at its edges: a background scan under way when the main program
// starts, and a catalogue that cannot be opened again after the main program's end. The built imzelwatch
// runs with "-x" (its steps and scanned folders read from standard error) beside the built tarimzel.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "CORE/DB/CatalogFixture.h"
#include "CORE/DB/PictureFiles.h"
#include "MonitorFixtures.h"
#include "MonitorRun.h"

namespace
{
using tz::test::CMonitorRun;
using tz::test::walkedFolders;

class MonitorPauseEdges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(mainProgram()).isExecutable());
        if (const QString strWhy = tz::test::otherProgramsRunning(); !strWhy.isEmpty())
            GTEST_SKIP() << qPrintable(strWhy);
        ASSERT_TRUE(m_dir.isValid());
        auto pDb = tz::test::makeMonitorCatalogue();
        ASSERT_TRUE(pDb->isOpened());
        pDb->catalogPath(m_strCatalogue);
        const QString strFolder = m_dir.filePath(QStringLiteral("pictures"));
        tz::test::makeVolume(strFolder, 1);
        const quint64 nId = pDb->addFolderChain(strFolder);
        ASSERT_NE(nId, 0u);
        ASSERT_NE(tz::test::addPictureRow(*pDb, strFolder + "/IMG_0001.JPG", {nId}), 0u);
    }

    void TearDown() override { tz::test::endPrograms(m_pMain, m_run); }

    static QString mainProgram() { return CMonitorRun::binFolder() + QStringLiteral("/tarimzel"); }

    // Waits (bounded) for the condition, reading the monitor's lines meanwhile.
    template <class F> bool waitUntil(F fnDone, int nTimeoutMs = 20000)
    {
        // Wall-clock time: a read returns early whenever the monitor writes a line.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < nTimeoutMs)
        {
            if (fnDone())
                return true;
            if (m_run.process() && m_run.process()->state() == QProcess::Running)
                m_run.process()->waitForReadyRead(50);
            else
                QThread::msleep(50);
        }
        return fnDone();
    }

    void startMonitor() { ASSERT_TRUE(m_run.start(CMonitorRun::binFolder() + QStringLiteral("/imzelwatch"), {})); }

    void startMain() { tz::test::startMainProgram(m_pMain); }
    void endMain(bool bKill) { tz::test::endMainProgram(m_pMain, bKill); }

    // The watch's steps, in order.
    void expectSteps(const QStringList& lstSteps)
    {
        for (const QString& strStep : lstSteps)
            ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: ") + strStep).isEmpty()) << qPrintable(strStep);
    }

    QString copyPicture(const QString& strName)
    {
        const QString strFolder = m_dir.filePath(QStringLiteral("pictures"));
        EXPECT_TRUE(QFile::copy(strFolder + "/IMG_0001.JPG", strFolder + QLatin1Char('/') + strName));
        return strFolder + QLatin1Char('/') + strName;
    }

    int imageRows(const QString& strPath)
    {
        tz::test::CRawConnection connection(m_strCatalogue);
        QString strQuoted = strPath;
        strQuoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        return connection.value(QStringLiteral("SELECT count(*) FROM Images WHERE FullPath = '%1'").arg(strQuoted))
            .toInt();
    }

    QStringList monitorFiles() const { return tz::test::openCatalogueFiles(QString::number(m_run.pid())); }

    QTemporaryDir m_dir;
    QString m_strCatalogue;
    CMonitorRun m_run;
    std::unique_ptr<QProcess> m_pMain;
};

// A scan of 2,000 folders under way when the main program starts is held at its next item, walks nothing
// while the main program runs, and afterwards goes on where it stopped: no folder is walked twice.
TEST_F(MonitorPauseEdges, AScanUnderWayIsHeldAtItsNextItemAndGoesOnWhereItStopped)
{
    // Forty folders of fifty each: the walk reaches the folders below soon (the scan runs at idle priority).
    const QString strRoot = m_dir.filePath(QStringLiteral("scan"));
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(QDir().mkpath(strRoot + QStringLiteral("/g%1/f%2")
                                                .arg(i / 50, 2, 10, QLatin1Char('0'))
                                                .arg(i % 50, 2, 10, QLatin1Char('0'))));
    tz::test::askBackgroundScan(strRoot);
    startMonitor();
    ASSERT_TRUE(m_run.waitSeen(QStringLiteral("main-program watch: catalogue and watcher made")));
    const auto walked = [&] { return walkedFolders(m_run.linesWith(QStringLiteral("background scan: "))); };
    // Under way (a rest of 200 ms after each folder).
    ASSERT_TRUE(waitUntil([&] { return walked().size() >= 4; }, 120000)) << walked().size();

    startMain();
    expectSteps({"state 3", "pause asked", "scan held", "pause acknowledged", "worker stopped", "connections closed"});
    const QStringList lstBefore = walked();
    EXPECT_TRUE(monitorFiles().isEmpty()) << qPrintable(monitorFiles().join(' '));
    endMain(false);
    expectSteps({"connections reopened", "worker started", "pause cleared", "scan resumed", "state 1"});
    ASSERT_TRUE(waitUntil([&] { return walked().size() >= lstBefore.size() + 3; }, 120000)) << walked().size();

    // Nothing was walked from the hold until the resume.
    const QStringList lstAll = m_run.linesWith(QString());
    const auto lineOf = [&](const QString& strText)
    { return lstAll.indexOf(QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(strText) + ".*")); };
    const qsizetype nHeld = lineOf(QStringLiteral("main-program watch: pause acknowledged"));
    const qsizetype nResumed = lineOf(QStringLiteral("main-program watch: scan resumed"));
    ASSERT_TRUE(nHeld >= 0 && nResumed > nHeld);
    EXPECT_TRUE(walkedFolders(lstAll.mid(nHeld, nResumed - nHeld)).isEmpty());
    // Each folder once: the search folder first, then the folders below, none of them again after the resume.
    const QStringList lstWalked = walked();
    EXPECT_EQ(lstWalked.value(0), strRoot);
    EXPECT_EQ(QSet<QString>(lstWalked.cbegin(), lstWalked.cend()).size(), lstWalked.size())
        << qPrintable(lstWalked.join(' '));
    EXPECT_EQ(lstWalked.mid(0, lstBefore.size()), lstBefore);
    EXPECT_EQ(m_run.finish(), 0);
}

// The catalogue's folder made unusable while the main program runs: the reopen fails and leaves the
// connections closed, the watcher's writes fail with the catalogue's logged problem, the monitor runs on,
// and the next hand-over opens the catalogue again.
TEST_F(MonitorPauseEdges, AFailedReopenLeavesTheCatalogueClosedUntilTheNextHandOver)
{
    const QString strFolder = QFileInfo(m_strCatalogue).path();
    const QString strAway = strFolder + QStringLiteral(".away");
    startMonitor();
    ASSERT_TRUE(m_run.waitSeen(QStringLiteral("main-program watch: catalogue and watcher made")));
    ASSERT_TRUE(waitUntil([&] { return monitorFiles().filter(".dat").size() >= 3; }));

    startMain();
    expectSteps({"state 3", "pause acknowledged", "connections closed"});
    // A file in the folder's place: nothing can be opened below it (the test may run as root).
    ASSERT_TRUE(QDir().rename(strFolder, strAway));
    {
        QFile blocker(strFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Killed, the main program touches nothing of the moved files.
    endMain(true);
    expectSteps({"connections reopened", "worker started", "pause cleared", "state 1"});
    EXPECT_FALSE(m_run.linesWith(QStringLiteral("cannot open ") + m_strCatalogue).isEmpty());
    EXPECT_TRUE(monitorFiles().isEmpty()) << qPrintable(monitorFiles().join(' '));
    copyPicture(QStringLiteral("closed.jpg"));
    EXPECT_TRUE(waitUntil([&] { return !m_run.linesWith(QStringLiteral("statement failed")).isEmpty(); }))
        << "the watcher's write fails, logged";
    EXPECT_EQ(m_run.process()->state(), QProcess::Running);

    ASSERT_TRUE(QFile::remove(strFolder));
    ASSERT_TRUE(QDir().rename(strAway, strFolder));
    startMain();
    expectSteps({"state 3", "connections closed"});
    endMain(false);
    expectSteps({"connections reopened", "worker started", "pause cleared", "state 1"});
    EXPECT_TRUE(waitUntil([&] { return monitorFiles().filter(".dat").size() >= 3; }));
    const QString strAfter = copyPicture(QStringLiteral("reopened.jpg"));
    EXPECT_TRUE(waitUntil([&] { return imageRows(strAfter) == 1; })) << "the monitor catalogues again";
    EXPECT_EQ(m_run.finish(), 0);
}
} // namespace
