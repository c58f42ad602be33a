// The built folder monitor facing bad input: junk, an unended line and a 1 MiB line on its window's
// socket, a catalogue that cannot be opened, and a single-copy lock file that cannot be made.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "MonitorFixtures.h"
#include "MonitorRun.h"
#include "platform/MessageWindow.h"
#include "platform/ProcessFinder.h"
#include "tools/WinUtils.h"

namespace
{
using tz::test::CMonitorRun;

QString ovFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarvik/OV");
}

class MonitorEdges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString strWhy = tz::test::otherProgramsRunning(); !strWhy.isEmpty())
            GTEST_SKIP() << qPrintable(strWhy);
        ASSERT_TRUE(QDir().mkpath(ovFolder()));
    }

    void TearDown() override
    {
        if (m_run.process())
            m_run.finish();
        for (const QString& strPath : std::as_const(m_lstRemove))
        {
            QFileInfo info(strPath);
            if (info.isDir() && !info.isSymLink())
                QDir(strPath).removeRecursively();
            else
                QFile::remove(strPath);
        }
    }

    void startMonitor()
    {
        ASSERT_TRUE(m_run.start(CMonitorRun::binFolder() + QStringLiteral("/imzelwatch"), {}));
        ASSERT_TRUE(waitForWindow());
    }

    static bool waitForWindow()
    {
        for (int i = 0; i < 200; ++i)
        {
            if (platform::findMessageWindow(g_monitorWindowName(), 200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // "WM_DESTROY" ends the monitor with exit 0 and no catalogue file left open.
    void endByWindow()
    {
        ASSERT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), "WM_DESTROY"));
        ASSERT_TRUE(m_run.process()->waitForFinished(20000));
        EXPECT_EQ(m_run.finish(), 0);
        EXPECT_FALSE(platform::findMessageWindow(g_monitorWindowName(), 200));
    }

    CMonitorRun m_run;
    QStringList m_lstRemove;
};

TEST_F(MonitorEdges, JunkAnUnendedLineAndAMebibyteOnTheSocketLeaveTheWindowAnswering)
{
    startMonitor();
    ASSERT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), QByteArray("\x01\xff garbage \x7f")));
    ASSERT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), "WM_PAINT"));
    // A line that never ends, on a connection left open.
    QLocalSocket unended;
    unended.connectToServer(g_monitorWindowName());
    ASSERT_TRUE(unended.waitForConnected(2000));
    unended.write("WM_DESTR");
    unended.flush();
    // A mebibyte without a line end: the window drops that connection.
    QLocalSocket flood;
    flood.connectToServer(g_monitorWindowName());
    ASSERT_TRUE(flood.waitForConnected(2000));
    flood.write(QByteArray(1 << 20, 'x'));
    for (int i = 0; i < 200 && flood.state() == QLocalSocket::ConnectedState; ++i)
    {
        flood.waitForBytesWritten(50);
        flood.waitForDisconnected(50);
    }
    EXPECT_NE(flood.state(), QLocalSocket::ConnectedState) << "the flooding connection was dropped";
    EXPECT_TRUE(platform::findMessageWindow(g_monitorWindowName(), 2000));
    EXPECT_EQ(m_run.process()->state(), QProcess::Running);
    unended.abort();
    endByWindow();
}

TEST_F(MonitorEdges, ACatalogueThatCannotBeOpenedLeavesOneQuietCopyThatStillEnds)
{
    // "ov.dat" is a folder, in a data folder of the monitor's own.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString strCatalogue = data.filePath(QStringLiteral("Tarvik/OV/ov.dat"));
    ASSERT_TRUE(QDir().mkpath(strCatalogue));
    ASSERT_TRUE(m_run.start(CMonitorRun::binFolder() + QStringLiteral("/imzelwatch"), {},
                            {QStringLiteral("XDG_DATA_HOME=") + data.path()}));
    ASSERT_TRUE(waitForWindow());
    EXPECT_TRUE(m_run.waitSeen(QStringLiteral("imzelwatch: the catalogue cannot be opened; no folder is watched")));
    EXPECT_TRUE(m_run.waitSeen(QStringLiteral("main-program watch: no catalogue")));
    EXPECT_TRUE(m_run.linesWith(QStringLiteral("catalogue and watcher made")).isEmpty());
    // Still the one copy.
    CMonitorRun second;
    ASSERT_TRUE(second.start(CMonitorRun::binFolder() + QStringLiteral("/imzelwatch"), {},
                             {QStringLiteral("XDG_DATA_HOME=") + data.path()}));
    ASSERT_TRUE(second.process()->waitForFinished(20000));
    EXPECT_EQ(second.finish(), 0);
    endByWindow();
    EXPECT_TRUE(QFileInfo(strCatalogue).isDir()) << "nothing replaced the folder";
}

TEST_F(MonitorEdges, ALockFileThatCannotBeMadeCostsOnlyTheGuard)
{
    // The lock's name is a link into a folder that does not exist: it can be neither opened nor made.
    const QString strLock = ovFolder() + QStringLiteral("/TARVIK_MONITORING_PROCESS.lock");
    QFile::remove(strLock);
    ASSERT_TRUE(QFile::link(ovFolder() + QStringLiteral("/missing/folder/lock"), strLock));
    m_lstRemove << strLock;
    startMonitor();
    EXPECT_TRUE(m_run.waitSeen(QStringLiteral("the single-copy lock cannot be made; running without it")));
    EXPECT_TRUE(m_run.waitSeen(QStringLiteral("catalogue and watcher made")));
    // The window's name still keeps a second copy from taking over.
    CMonitorRun second;
    ASSERT_TRUE(second.start(CMonitorRun::binFolder() + QStringLiteral("/imzelwatch"), {}));
    ASSERT_TRUE(second.process()->waitForFinished(20000));
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(platform::findMessageWindow(g_monitorWindowName(), 1000));
    endByWindow();
}
} // namespace
