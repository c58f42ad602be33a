// The monitor's autostart as a session meets it: a start of the real main program with row 5 at 1 writes
// the entry, which desktop-file-validate accepts and whose Exec, split by the desktop-entry rules and run
// without a shell, starts the imzelwatch beside that main program, also from a folder named with a blank
// and Cyrillic letters; with row 5 at 0 the next start removes it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
           QStringLiteral("/autostart/Tarvik Ovidera Monitoring.desktop");
}

// The Exec key's value with the string escapes undone.
QString execValue(const QString& strEntry)
{
    QFile file(strEntry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& baLine : file.readAll().split('\n'))
    {
        if (!baLine.startsWith("Exec="))
            continue;
        const QString strRaw = QString::fromUtf8(baLine.mid(5));
        QString strValue;
        for (qsizetype i = 0; i < strRaw.size(); ++i)
        {
            if (strRaw[i] == QLatin1Char('\\') && i + 1 < strRaw.size())
            {
                const QChar c = strRaw[++i];
                strValue += c == QLatin1Char('s')    ? QStringLiteral(" ")
                            : c == QLatin1Char('n')  ? QStringLiteral("\n")
                            : c == QLatin1Char('t')  ? QStringLiteral("\t")
                            : c == QLatin1Char('r')  ? QStringLiteral("\r")
                            : c == QLatin1Char('\\') ? QStringLiteral("\\")
                                                     : QString(QLatin1Char('\\')) + c;
            }
            else
            {
                strValue += strRaw[i];
            }
        }
        return strValue;
    }
    return {};
}

// The arguments of an Exec value: blanks separate, double quotes group, and inside them a backslash
// escapes '"', '`', '$' and '\'. Field codes ("%f" and the like) are dropped, "%%" is "%".
QStringList splitExec(const QString& strExec)
{
    QStringList lstArgs;
    QString strArg;
    bool bInArg = false;
    bool bQuoted = false;
    for (qsizetype i = 0; i < strExec.size(); ++i)
    {
        const QChar c = strExec[i];
        if (bQuoted)
        {
            if (c == QLatin1Char('\\') && i + 1 < strExec.size() && QStringLiteral("\"`$\\").contains(strExec[i + 1]))
                strArg += strExec[++i];
            else if (c == QLatin1Char('"'))
                bQuoted = false;
            else
                strArg += c;
        }
        else if (c == QLatin1Char(' '))
        {
            if (bInArg)
                lstArgs << strArg;
            strArg.clear();
            bInArg = false;
        }
        else if (c == QLatin1Char('"'))
        {
            bQuoted = true;
            bInArg = true;
        }
        else if (c == QLatin1Char('%') && i + 1 < strExec.size())
        {
            // A field code alone makes no argument.
            if (strExec[++i] == QLatin1Char('%'))
            {
                strArg += QLatin1Char('%');
                bInArg = true;
            }
        }
        else
        {
            strArg += c;
            bInArg = true;
        }
    }
    if (bInArg)
        lstArgs << strArg;
    return lstArgs;
}

class MonitorAutostart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString strWhy = tz::test::otherProgramsRunning(); !strWhy.isEmpty())
            GTEST_SKIP() << qPrintable(strWhy);
        ASSERT_TRUE(m_dir.isValid());
        m_pDb = tz::test::makeMonitorCatalogue();
        ASSERT_TRUE(m_pDb->isOpened());
    }
    void TearDown() override { QFile::remove(entryPath()); }

    // Starts the main program and waits (bounded) until the entry is as wanted, then ends it.
    void runMainProgram(const QString& strProgram, bool bEntryWanted)
    {
        QProcess main;
        main.setStandardOutputFile(QProcess::nullDevice());
        main.setStandardErrorFile(QProcess::nullDevice());
        main.start(strProgram, {});
        ASSERT_TRUE(main.waitForStarted(10000));
        bool bSeen = false;
        for (int i = 0; i < 400 && !bSeen; ++i)
        {
            bSeen = QFileInfo::exists(entryPath()) == bEntryWanted &&
                    (!bEntryWanted || execValue(entryPath()).contains(QFileInfo(strProgram).path()));
            if (!bSeen)
                QThread::msleep(50);
        }
        main.terminate();
        if (!main.waitForFinished(30000))
        {
            main.kill();
            main.waitForFinished(10000);
        }
        ASSERT_TRUE(bSeen) << (bEntryWanted ? "no entry written" : "the entry stayed");
    }

    // Runs the entry's Exec as a session would, without a shell; the monitor must come up from the folder.
    void startFromEntry(const QString& strFolder)
    {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {entryPath()});
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().constData();

        const QStringList lstArgs = splitExec(execValue(entryPath()));
        ASSERT_FALSE(lstArgs.isEmpty());
        EXPECT_EQ(lstArgs.first(), strFolder + QStringLiteral("/imzelwatch"));
        CMonitorRun run;
        ASSERT_TRUE(run.start(lstArgs.first(), lstArgs.mid(1)));
        ASSERT_TRUE(run.waitSeen(QStringLiteral("catalogue and watcher made")));
        EXPECT_TRUE(platform::findMessageWindow(g_monitorWindowName(), 2000));
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(run.pid())).symLinkTarget(),
                  strFolder + QStringLiteral("/imzelwatch"));
        ASSERT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), "WM_DESTROY"));
        ASSERT_TRUE(run.process()->waitForFinished(20000));
        EXPECT_EQ(run.finish(), 0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<COvideraDB> m_pDb;
};

TEST_F(MonitorAutostart, TheEntryTheMainProgramWritesStartsTheMonitorBesideIt)
{
    ASSERT_TRUE(m_pDb->writeStorageInt(COvideraDB::DS_RUN_MONITOR, 1));
    runMainProgram(CMonitorRun::binFolder() + QStringLiteral("/tarimzel"), true);
    startFromEntry(CMonitorRun::binFolder());

    // Both programs in a folder with a blank and Cyrillic letters.
    const QString strFolder = m_dir.filePath(QStringLiteral("Мои программы"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    for (const char* szProgram : {"tarimzel", "imzelwatch"})
        ASSERT_TRUE(QFile::copy(CMonitorRun::binFolder() + QLatin1Char('/') + QLatin1String(szProgram),
                                strFolder + QLatin1Char('/') + QLatin1String(szProgram)));
    runMainProgram(strFolder + QStringLiteral("/tarimzel"), true);
    startFromEntry(strFolder);

    ASSERT_TRUE(m_pDb->writeStorageInt(COvideraDB::DS_RUN_MONITOR, 0));
    runMainProgram(CMonitorRun::binFolder() + QStringLiteral("/tarimzel"), false);
}

TEST(DesktopExec, SplittingFollowsTheQuotingRules)
{
    EXPECT_EQ(splitExec(QStringLiteral("/usr/bin/imzelwatch")), QStringList{"/usr/bin/imzelwatch"});
    EXPECT_EQ(splitExec(QStringLiteral("\"/tmp/Мои программы/imzelwatch\" -x %f")),
              (QStringList{"/tmp/Мои программы/imzelwatch", "-x"}));
    EXPECT_EQ(splitExec(QStringLiteral("\"/a \\\"b\\\"/c\" 100%%")), (QStringList{"/a \"b\"/c", "100%"}));
}
} // namespace
