/*
 * Checks a named lock that is backed by a lock file and shared between threads and processes.
 * Parent and child talk through pipes: the child prints marker lines that begin with @, and the
 * parent sends the word unlock or closes the child's input. A test must wait for @locked before it
 * looks at the lock, otherwise it would race with the child's start. Both sides have to agree on
 * the data folder, since the lock file's path is built from it.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include "platform/FileLock.h"
#include "tools/WinUtils.h"

// The cross-process cases run this test program a second time as the holder: the child runs only
// NamedMutexChild.Run, told by the environment which lock to take and how to behave.
namespace
{
const char* const c_szChildMode = "TZ_NAMED_MUTEX_CHILD";
const char* const c_szChildData = "TZ_NAMED_MUTEX_DATA";
const char* const c_szChildName = "TZ_NAMED_MUTEX_NAME";

QString lockPath(const QString& strName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tarvik/OV/" + strName + ".lock";
}

// True while some other open file holds the lock; never blocks.
bool isHeldElsewhere(const QString& strName)
{
    // Tries to take the lock without waiting. If that works, the lock is given back at once and
    // the descriptor's sign alone carries the answer. The lock goes with the open file, not the
    // process, so a lock held by this very process is seen too.
    const int nFd = platform::lockFileExclusive(lockPath(strName), false);
    platform::unlockFile(nFd);
    return nFd < 0;
}

class CHolderProcess
{
public:
    CHolderProcess(const QString& strName, const QString& strMode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(c_szChildMode, strMode);
        env.insert(c_szChildName, strName);
        // Hands over the folder this process resolved, so that the child builds the same lock
        // path.
        env.insert(c_szChildData, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=NamedMutexChild.Run"});
    }
    ~CHolderProcess()
    {
        // Reached with a live child when a failed ASSERT_ leaves a test early. Killing it frees
        // the lock and keeps the child from waiting on its input.
        if (m_process.state() != QProcess::NotRunning)
        {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Reads the child's output until a line starting with the marker; returns the rest of that line.
    QString waitFor(const QString& strMarker)
    {
        for (;;)
        {
            // Lines that do not match, such as the test framework's own output, are thrown away.
            // Markers must therefore be awaited in the order in which they are printed: @child
            // before @locked.
            while (m_process.canReadLine())
            {
                const QString strLine = QString::fromUtf8(m_process.readLine()).trimmed();
                if (strLine.startsWith(strMarker))
                    return strLine.mid(strMarker.size()).trimmed();
            }
            // On a timeout or the child's end the result is a non-empty text, so a comparison with
            // an empty string fails and shows which marker was missing.
            if (!m_process.waitForReadyRead(30000))
                return QStringLiteral("<no marker %1>").arg(strMarker);
        }
    }

    void send(const QByteArray& baLine)
    {
        // The child reads whole lines, so without the newline it would keep waiting.
        m_process.write(baLine + "\n");
        m_process.waitForBytesWritten(30000);
    }
    void closeInput() { m_process.closeWriteChannel(); }
    void kill() { m_process.kill(); }
    bool finish() { return m_process.waitForFinished(30000); }

private:
    QProcess m_process;
};
} // namespace

TEST(NamedMutexChild, Run)
{
    const QByteArray baMode = qgetenv(c_szChildMode);
    // In an ordinary run of all tests the variable is unset and this case skips itself.
    if (baMode.isEmpty())
        GTEST_SKIP() << "runs only as the holder process of the named lock tests";
    // Must come before the lock call, because Qt derives the generic data folder from this
    // variable on Linux.
    qputenv("XDG_DATA_HOME", qgetenv(c_szChildData));
    NAMED_MUTEX_HANDLE hMutex = g_lockNamedMutex(QString::fromUtf8(qgetenv(c_szChildName)));
    ASSERT_NE(hMutex, nullptr);
    if (baMode == "spawn")
    {
        qint64 nPid = 0;
        ASSERT_TRUE(QProcess::startDetached("sleep", {"60"}, QString(), &nPid));
        // The leading newline puts the marker at the start of a line whatever was printed before
        // it, and endl flushes it into the pipe, where it could otherwise stay buffered.
        std::cout << "\n@child " << nPid << std::endl;
    }
    std::cout << "\n@locked" << std::endl;
    std::string strLine;
    // Holds the lock for as long as the parent keeps the input open.
    while (std::getline(std::cin, strLine))
    {
        if (strLine == "unlock")
        {
            g_unlockNamedMutex(hMutex);
            hMutex = nullptr;
            std::cout << "\n@unlocked" << std::endl;
        }
    }
    // End of input: leave without unlocking, as a program that forgets to would.
}

TEST(NamedMutex, RefusesNamesThatAreNotPlainFileNames)
{
    // Empty names, the two dot entries and names with a slash would lead to a folder or out of the
    // lock folder, so they get null.
    for (const QString& strName :
         {QString(), QString(""), QString("."), QString(".."), QString("a/b"), QString("../escape")})
        EXPECT_EQ(g_lockNamedMutex(strName), nullptr) << strName.toStdString();
    g_unlockNamedMutex(nullptr);
}

TEST(NamedMutex, MakesItsFolderAndNestsOnOneThread)
{
    const QString strName = "Tarvik.Ovidera.Mutex";
    NAMED_MUTEX_HANDLE hFirst = g_lockNamedMutex(strName);
    ASSERT_NE(hFirst, nullptr);
    EXPECT_TRUE(QFileInfo::exists(lockPath(strName)));
    // The same thread may lock again without blocking, but each lock needs its own unlock: after
    // hFirst is released the count is still one, and the other thread has to keep waiting.
    NAMED_MUTEX_HANDLE hSecond = g_lockNamedMutex(strName);
    ASSERT_NE(hSecond, nullptr);
    EXPECT_TRUE(isHeldElsewhere(strName));

    std::atomic<bool> bOtherHolds{false};
    std::thread other(
        [&]
        {
            NAMED_MUTEX_HANDLE h = g_lockNamedMutex(strName);
            bOtherHolds = h != nullptr;
            g_unlockNamedMutex(h);
        });
    g_unlockNamedMutex(hFirst);
    QThread::msleep(100);
    EXPECT_FALSE(bOtherHolds) << "another thread got the lock while this one still held it once";
    g_unlockNamedMutex(hSecond);
    // Joining before hSecond is released would deadlock, since the thread cannot finish until it
    // gets the lock.
    other.join();
    EXPECT_TRUE(bOtherHolds);
    EXPECT_FALSE(isHeldElsewhere(strName));
}

TEST(NamedMutex, SecondProcessWaitsUntilTheFirstUnlocks)
{
    const QString strName = "NamedMutex.Unlock";
    CHolderProcess holder(strName, "hold");
    ASSERT_EQ(holder.waitFor("@locked"), QString());
    EXPECT_TRUE(isHeldElsewhere(strName));

    std::atomic<bool> bHeld{false};
    NAMED_MUTEX_HANDLE hMutex = nullptr;
    std::thread waiter(
        [&]
        {
            hMutex = g_lockNamedMutex(strName);
            bHeld = true;
        });
    // Gives the waiter time to run into the lock; it can only show that the lock was not taken
    // within 200 ms.
    QThread::msleep(200);
    EXPECT_FALSE(bHeld) << "the lock was taken while the other process held it";
    holder.send("unlock");
    waiter.join();
    // hMutex is a plain variable written by the waiter, so it may be read only after the join.
    EXPECT_NE(hMutex, nullptr);
    g_unlockNamedMutex(hMutex);
    holder.closeInput();
    EXPECT_TRUE(holder.finish());
}

TEST(NamedMutex, HolderThatEndsWithoutUnlockingReleasesIt)
{
    for (const bool bKill : {false, true})
    {
        SCOPED_TRACE(bKill ? "killed with SIGKILL" : "exited");
        const QString strName = bKill ? "NamedMutex.Killed" : "NamedMutex.Exited";
        CHolderProcess holder(strName, "hold");
        ASSERT_EQ(holder.waitFor("@locked"), QString());
        EXPECT_TRUE(isHeldElsewhere(strName));
        if (bKill)
            holder.kill();
        else
            holder.closeInput();
        // Wait for the process to be gone, because the system drops its file locks only when its
        // descriptors are closed.
        EXPECT_TRUE(holder.finish());
        NAMED_MUTEX_HANDLE hMutex = g_lockNamedMutex(strName);
        EXPECT_NE(hMutex, nullptr);
        g_unlockNamedMutex(hMutex);
    }
}

TEST(NamedMutex, ProgramStartedByTheHolderDoesNotKeepIt)
{
    const QString strName = "NamedMutex.Spawn";
    CHolderProcess holder(strName, "spawn");
    const QString strChildPid = holder.waitFor("@child");
    ASSERT_EQ(holder.waitFor("@locked"), QString());
    bool bPid = false;
    // Checked before the text is passed to kill at the end.
    strChildPid.toLongLong(&bPid);
    ASSERT_TRUE(bPid) << strChildPid.toStdString();
    holder.kill();
    EXPECT_TRUE(holder.finish());
    // The sleep process is still running here. Had it inherited the lock's descriptor, the lock
    // would have survived its holder's death.
    EXPECT_FALSE(isHeldElsewhere(strName)) << "the started program inherited the lock";
    // The sleep was started detached, so it does not end with the holder and has to be stopped
    // here.
    QProcess::execute("kill", {strChildPid});
}
