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
    const QString strSleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(strSleep.isEmpty());
    const QString strProgram = folder.path() + QStringLiteral("/imzelwatch");
    ASSERT_TRUE(QFile::copy(strSleep, strProgram));
    QProcess process;
    process.start(strProgram, {QStringLiteral("600")});
    ASSERT_TRUE(process.waitForStarted(30000));

    struct SRow
    {
        const char* szName;
        bool bFound;
    } rows[] = {
        {"imzelwatch", true}, {"Imzelwatch", false}, {"imzelwatc", false}, {"imzelwatch.exe", false}, {"", false}};
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.szName);
        const platform::CProcessHandle handle = g_openProcessThread(QString::fromLatin1(row.szName));
        EXPECT_EQ(handle.isValid(), row.bFound);
        if (row.bFound)
        {
            EXPECT_EQ(handle.pid(), process.processId());
        }
    }
    // The test program finds itself.
    EXPECT_EQ(g_openProcessThread(QFileInfo(QCoreApplication::applicationFilePath()).fileName()).isValid(), true);

    platform::CProcessHandle handle = g_openProcessThread(QStringLiteral("imzelwatch"));
    ASSERT_TRUE(handle.isValid());
    EXPECT_FALSE(handle.waitForExit(0));
    process.kill();
    EXPECT_TRUE(handle.waitForExit(60000));
    process.waitForFinished(10000);
    EXPECT_FALSE(g_openProcessThread(QStringLiteral("imzelwatch")).isValid());
}
} // namespace
