#pragma once

// A folder monitor run as a process with "-x", its log lines read from standard error as they come, the
// main programs it started, and the volumes and mount table the monitor helper reads: what the process
// tests of the monitor share.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "platform/MessageWindow.h"
#include "platform/ProcessFinder.h"
#include "support/PictureFixtures.h"
#include "tools/WinUtils.h"

namespace tz::test
{
// The arguments of a running process, its program first.
inline QStringList processCommandLine(qint64 nPid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(nPid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList lstArgs;
    for (const QByteArray& arg : bytes.split('\0'))
        lstArgs.append(QString::fromLocal8Bit(arg));
    return lstArgs;
}

// Whether the process is gone (or a zombie nobody reaps yet).
inline bool processGone(qint64 nPid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(nPid));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray baStat = file.readAll();
    const qsizetype nClose = baStat.lastIndexOf(')');
    return nClose < 0 || baStat.mid(nClose + 2, 1) == "Z";
}

// Ends a process that is not our child (SIGTERM, then SIGKILL), waiting boundedly; true once it is gone.
inline bool endProcess(qint64 nPid)
{
    if (nPid <= 0)
        return true;
    ::kill(pid_t(nPid), SIGTERM);
    for (int i = 0; i < 200 && !processGone(nPid); ++i)
        QThread::msleep(50);
    if (!processGone(nPid))
        ::kill(pid_t(nPid), SIGKILL);
    for (int i = 0; i < 200 && !processGone(nPid); ++i)
        QThread::msleep(50);
    return processGone(nPid);
}

// Why a process test of the two programs cannot run here (a main program or a monitor of this user runs
// already: the programs find each other per user); empty when it can.
inline QString otherProgramsRunning()
{
    if (platform::openProcessByName(QStringLiteral("tarimzel")) ||
        platform::openProcessByName(QStringLiteral("tarimzeld")))
        return QStringLiteral("a main program of this user runs already");
    if (platform::findMessageWindow(g_monitorWindowName(), 200))
        return QStringLiteral("a folder monitor of this user runs already");
    return {};
}

// The folders the monitor's background scan walked, in order, from its log lines ("background scan:
// <folder>").
inline QStringList walkedFolders(const QStringList& lstLines)
{
    static const QRegularExpression s_walk(QStringLiteral("background scan: (/[^\t]*)\t"));
    QStringList lstFolders;
    for (const QString& strLine : lstLines)
    {
        const QRegularExpressionMatch match = s_walk.match(strLine);
        if (match.hasMatch() && !match.captured(1).endsWith(QLatin1String(" done")) &&
            !match.captured(1).endsWith(QLatin1String(" stopped")))
            lstFolders << match.captured(1);
    }
    return lstFolders;
}

class CMonitorRun
{
public:
    CMonitorRun() = default;
    ~CMonitorRun() { finish(); }
    CMonitorRun(const CMonitorRun&) = delete;
    CMonitorRun& operator=(const CMonitorRun&) = delete;

    static QString binFolder() { return QCoreApplication::applicationDirPath(); }

    // Starts the program ("-x" is added) with extra environment; false when it did not start.
    bool start(const QString& strProgram, QStringList lstArguments, const QStringList& lstEnvironment = {})
    {
        m_pProcess = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& strPair : lstEnvironment)
        {
            const qsizetype nEqual = strPair.indexOf(QLatin1Char('='));
            environment.insert(strPair.left(nEqual), strPair.mid(nEqual + 1));
        }
        m_pProcess->setProcessEnvironment(environment);
        m_pProcess->setProcessChannelMode(QProcess::SeparateChannels);
        m_pProcess->setStandardOutputFile(QProcess::nullDevice());
        lstArguments << QStringLiteral("-x");
        m_pProcess->start(strProgram, lstArguments);
        return m_pProcess->waitForStarted(10000);
    }

    qint64 pid() const { return m_pProcess ? m_pProcess->processId() : 0; }
    QProcess* process() const { return m_pProcess.get(); }

    // The next log line after the last one found that contains the text (bounded wait); empty when none
    // came. Lines before the one found are passed over.
    QString waitFor(const QString& strText, int nTimeoutMs = 30000)
    {
        // The budget is wall-clock time: a read returns early whenever the program writes a line, so
        // counting rounds would cut a chatty program's wait short.
        QElapsedTimer timer;
        timer.start();
        for (;;)
        {
            readLines();
            while (m_nNext < m_lstLines.size())
            {
                const QString& strLine = m_lstLines.at(m_nNext++);
                if (strLine.contains(strText))
                    return strLine;
            }
            if (timer.elapsed() >= nTimeoutMs || !m_pProcess || m_pProcess->state() == QProcess::NotRunning)
                return {};
            m_pProcess->waitForReadyRead(50);
        }
    }

    // Waits (bounded) until a line with the text came, looking at every line from the start; the place
    // waitFor goes on from stays where it is. True when one came.
    bool waitSeen(const QString& strText, int nTimeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;)
        {
            if (!linesWith(strText).isEmpty())
                return true;
            if (timer.elapsed() >= nTimeoutMs || !m_pProcess || m_pProcess->state() == QProcess::NotRunning)
                return false;
            m_pProcess->waitForReadyRead(50);
        }
    }

    // Waits (bounded) until at least nCount lines with the text came, whatever their order among the
    // lines of the program's other threads; the place waitFor goes on from stays where it is.
    bool waitCount(const QString& strText, qsizetype nCount, int nTimeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;)
        {
            if (linesWith(strText).size() >= nCount)
                return true;
            if (timer.elapsed() >= nTimeoutMs || !m_pProcess || m_pProcess->state() == QProcess::NotRunning)
                return false;
            m_pProcess->waitForReadyRead(50);
        }
    }

    // Every line so far that contains the text.
    QStringList linesWith(const QString& strText)
    {
        readLines();
        return m_lstLines.filter(strText);
    }

    // The main program a "started ... (pid N)" line names.
    static qint64 startedPid(const QString& strLine)
    {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\(pid (\\d+)\\)")).match(strLine);
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }

    // Ends the run: SIGTERM, then a kill; the exit code, or -1 for a crash or kill.
    int finish()
    {
        if (!m_pProcess)
            return -1;
        if (m_pProcess->state() != QProcess::NotRunning)
        {
            m_pProcess->terminate();
            if (!m_pProcess->waitForFinished(10000))
            {
                m_pProcess->kill();
                m_pProcess->waitForFinished(10000);
            }
        }
        readLines();
        const int nCode = m_pProcess->exitStatus() == QProcess::NormalExit ? m_pProcess->exitCode() : -1;
        m_pProcess.reset();
        return nCode;
    }

private:
    void readLines()
    {
        if (!m_pProcess)
            return;
        // Without an event loop the pipe is read only here: whatever has come so far.
        while (m_pProcess->state() == QProcess::Running && m_pProcess->waitForReadyRead(0))
        {
        }
        m_baPending += m_pProcess->readAllStandardError();
        qsizetype nEnd = 0;
        while ((nEnd = m_baPending.indexOf('\n')) >= 0)
        {
            m_lstLines << QString::fromUtf8(m_baPending.left(nEnd));
            m_baPending.remove(0, nEnd + 1);
        }
    }

    std::unique_ptr<QProcess> m_pProcess;
    QByteArray m_baPending;
    QStringList m_lstLines;
    qsizetype m_nNext = 0;
};
// The built main program started beside the monitor, its output let go.
inline void startMainProgram(std::unique_ptr<QProcess>& pMain)
{
    pMain = std::make_unique<QProcess>();
    pMain->setStandardOutputFile(QProcess::nullDevice());
    pMain->setStandardErrorFile(QProcess::nullDevice());
    pMain->start(CMonitorRun::binFolder() + QStringLiteral("/tarimzel"), {});
    ASSERT_TRUE(pMain->waitForStarted(10000));
}

// The main program ended as a user ends it (terminated) or as a crash does (killed).
inline void endMainProgram(std::unique_ptr<QProcess>& pMain, bool bKill)
{
    if (bKill)
        pMain->kill();
    else
        pMain->terminate();
    ASSERT_TRUE(pMain->waitForFinished(30000));
    pMain.reset();
}

// The end of a test of the two programs: the main program killed, the monitor ended with exit 0.
inline void endPrograms(std::unique_ptr<QProcess>& pMain, CMonitorRun& run)
{
    if (pMain)
    {
        pMain->kill();
        pMain->waitForFinished(10000);
        pMain.reset();
    }
    if (run.process())
    {
        EXPECT_EQ(run.finish(), 0);
    }
}

// A folder with that many small camera-like JPEGs (and a text file), the pictures depth folders deep.
inline void makeVolume(const QString& strFolder, int nPictures, int nDepth = 0)
{
    QString strWhere = strFolder;
    for (int i = 0; i < nDepth; ++i)
        strWhere += QStringLiteral("/level%1").arg(i);
    QDir().mkpath(strWhere);
    QFile text(strFolder + QStringLiteral("/readme.txt"));
    if (text.open(QIODevice::WriteOnly))
        text.write("not a picture\n");
    for (int i = 0; i < nPictures; ++i)
        tz::test::writePicture(tz::test::cameraLikeImage(QSize(64, 48)),
                               strWhere + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')), FIF_JPEG,
                               85);
}

// A mountinfo path: blanks, tabs, line ends and backslashes escaped in octal, as the kernel writes them.
inline QByteArray mountInfoPath(const QString& strPath)
{
    QByteArray baOut;
    for (const char c : strPath.toUtf8())
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            baOut += '\\' + QByteArray::number(int(static_cast<unsigned char>(c)), 8).rightJustified(3, '0');
        else
            baOut += c;
    }
    return baOut;
}

// The mount table the monitor helper reads at each poll, replaced whole at each change.
class CScriptedTable
{
public:
    struct SMount
    {
        QString strRoot;
        QString strFsType;
        QString strSource;
    };

    explicit CScriptedTable(const QString& strFile) : m_strFile(strFile) { write(); }

    void add(const QString& strRoot, const QString& strFsType, const QString& strSource)
    {
        m_lstMounts.append({strRoot, strFsType, strSource});
        write();
    }
    void addAll(const QList<SMount>& lstMounts)
    {
        m_lstMounts += lstMounts;
        write();
    }
    void remove(const QString& strRoot)
    {
        m_lstMounts.removeIf([&](const SMount& mount) { return mount.strRoot == strRoot; });
        write();
    }

private:
    void write()
    {
        QByteArray baText = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        int nId = 100;
        for (const SMount& mount : std::as_const(m_lstMounts))
        {
            baText += QByteArray::number(nId) + " 21 8:" + QByteArray::number(nId) + " / " +
                      mountInfoPath(mount.strRoot) + " rw,relatime - " + mount.strFsType.toUtf8() + ' ' +
                      mount.strSource.toUtf8() + " rw\n";
            ++nId;
        }
        // Replaced at once, so that a poll never reads half a table.
        QSaveFile file(m_strFile);
        if (file.open(QIODevice::WriteOnly))
        {
            file.write(baText);
            file.commit();
        }
    }

    QString m_strFile;
    QList<SMount> m_lstMounts;
};

} // namespace tz::test
