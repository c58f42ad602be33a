// The built folder monitor as a process: with the main program closed it opens the catalogue, and SIGTERM
// ends it cleanly (exit 0), after which the next start opens the catalogue again.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "CMainAppWatch.h"
#include "MonitorFixtures.h"

namespace
{
bool holdsCatalogue(qint64 nPid)
{
    return tz::test::openCatalogueFiles(QString::number(nPid)).contains(QStringLiteral("ov.dat"));
}

TEST(MonitorProcess, OpensTheCatalogueAndEndsCleanlyOnSigterm)
{
    const QString strProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/imzelwatch");
    ASSERT_TRUE(QFileInfo(strProgram).isExecutable());
    if (MONITOR::CMainAppWatch::mainProgramRuns())
        GTEST_SKIP() << "a main program of this user runs: the monitor would wait for its end";
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        SCOPED_TRACE(nRound);
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(strProgram, {});
        ASSERT_TRUE(monitor.waitForStarted(10000));
        bool bHolds = false;
        for (int i = 0; i < 300 && !bHolds && monitor.state() == QProcess::Running; ++i)
        {
            bHolds = holdsCatalogue(monitor.processId());
            if (!bHolds)
                QThread::msleep(50);
        }
        EXPECT_TRUE(bHolds);
        monitor.terminate();
        ASSERT_TRUE(monitor.waitForFinished(10000));
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor.exitCode(), 0);
    }
}
} // namespace
