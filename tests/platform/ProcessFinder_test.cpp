// Finding a running process by its executable's exact base name, and waiting for its end.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tools/ProcessFinder.h"

namespace
{
TEST(ProcessFinder, FindsARunningProgramByItsExactNameAndWaitsForItsEnd)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A copy of sleep under another name gives a real process whose executable name the test
    // chooses; QFile::copy takes the execute permission along.
    const QString strSleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(strSleep.isEmpty());
    // A name of this run's own: the monitor's tests start real "imzelwatch" processes alongside.
    const QString strName = QStringLiteral("tzwatch%1").arg(QCoreApplication::applicationPid());
    const QString strProgram = folder.path() + QLatin1Char('/') + strName;
    ASSERT_TRUE(QFile::copy(strSleep, strProgram));
    QProcess process;
    process.start(strProgram, {QStringLiteral("600")});
    ASSERT_TRUE(process.waitForStarted(30000));

    // With process id 4321 the name is tzwatch4321. Tzwatch4321, tzwatch432 and tzwatch4321.exe
    // must then all miss, which rules out matching that ignores case, accepts a part of the name
    // or drops a suffix. An empty name finds nothing.
    struct SRow
    {
        QString strName;
        bool bFound;
    } rows[] = {{strName, true},
                {QStringLiteral("T") + strName.mid(1), false},
                {strName.chopped(1), false},
                {strName + QStringLiteral(".exe"), false},
                {QString(), false}};
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.strName.toStdString());
        const platform::CProcessHandle handle = g_openProcessThread(row.strName);
        EXPECT_EQ(handle.isValid(), row.bFound);
        if (row.bFound)
        {
            EXPECT_EQ(handle.pid(), process.processId());
        }
    }
    // The test program finds itself.
    EXPECT_EQ(g_openProcessThread(QFileInfo(QCoreApplication::applicationFilePath()).fileName()).isValid(), true);

    platform::CProcessHandle handle = g_openProcessThread(strName);
    ASSERT_TRUE(handle.isValid());
    // A zero timeout only asks, and the process still runs. The handle is opened before the kill,
    // since afterwards the name can no longer be looked up.
    EXPECT_FALSE(handle.waitForExit(0));
    process.kill();
    EXPECT_TRUE(handle.waitForExit(60000));
    // QProcess gets to register the end of its child before the name is searched again.
    process.waitForFinished(10000);
    EXPECT_FALSE(g_openProcessThread(strName).isValid());
}
} // namespace
