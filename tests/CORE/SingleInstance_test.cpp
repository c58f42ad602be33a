// One instance per user: a second process's message becomes a command in the running instance; the
// states before answering, after retiring and after a crash; the wire format and its bad forms; the close
// watch of the activation window. The running instance is a helper program (this test program already
// holds a plain QApplication); the wire is also driven here, against the message window alone.

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "qtsingleapplication.h"

namespace
{
// Adjacent string literals join at compile time, so TZ_BINARY_DIR has to be a macro that expands
// to a literal. If the helper is not at this path, started() stays false and secondStart() returns
// "hung".
QString helperPath()
{
    return QStringLiteral(TZ_BINARY_DIR "/bin/tz_single_instance_helper");
}

// An id of this test's own: never the program's real one.
QString uniqueId()
{
    static int s_nCount = 0;
    // The process id keeps test programs running side by side apart, and the counter keeps tests
    // within one program apart: with pid 4711 the third call gives "TzTestInstance4711n3".
    return QStringLiteral("TzTestInstance%1n%2").arg(QCoreApplication::applicationPid()).arg(++s_nCount);
}

// The running instance, in a helper process driven line by line.
class CInstance
{
public:
    // Blocks until the helper has printed "ready". A constructor has no result to return, so a
    // failure is kept in m_bStarted and each test asserts started() before its first command.
    explicit CInstance(const QString& strId, bool bLogging = false)
    {
        QStringList lstArgs = {QStringLiteral("serve"), strId};
        if (bLogging)
            lstArgs << QStringLiteral("-x");
        m_oProcess.start(helperPath(), lstArgs);
        m_bStarted = m_oProcess.waitForStarted(10000) && waitLine(QStringLiteral("ready"));
    }
    ~CInstance()
    {
        if (m_oProcess.state() == QProcess::NotRunning)
            return;
        // Ask first, kill only if the helper does not end in time. The last wait matters because
        // tests reuse one id in successive scopes: the old process must be gone before the next
        // one starts under that id.
        m_oProcess.write("quit\n");
        if (!m_oProcess.waitForFinished(10000))
            m_oProcess.kill();
        m_oProcess.waitForFinished(10000);
    }
    bool started() const { return m_bStarted; }
    // Sends one line and waits until the helper echoes it as "done <command>", so the steps of a
    // test run strictly in order.
    bool command(const QString& strCommand)
    {
        const QString strDone = QStringLiteral("done ") + strCommand;
        // Old echoes stay in the list, so the wait is for one more than before. After two "which"
        // commands the third waits for three "done which" lines; a plain search would return at
        // once.
        const int nBefore = lines().count(strDone);
        m_oProcess.write((strCommand + QLatin1Char('\n')).toUtf8());
        return waitLine(strDone, nBefore + 1);
    }
    // Counts lines equal to the whole text over everything printed since the start, not just since
    // this call. A line that has already arrived satisfies it immediately.
    bool waitLine(const QString& strLine, int nTimes = 1)
    {
        return QTest::qWaitFor(
            [&]
            {
                read();
                return m_lstLines.count(strLine) >= nTimes;
            },
            10000);
    }
    QStringList lines()
    {
        read();
        return m_lstLines;
    }
    QString errors()
    {
        // Reading drains the process buffer, so the text is accumulated; later calls still see
        // what earlier ones fetched.
        m_strErrors += QString::fromUtf8(m_oProcess.readAllStandardError());
        return m_strErrors;
    }
    void crash()
    {
        m_oProcess.kill();
        m_oProcess.waitForFinished(10000);
    }

private:
    // Moves complete lines into m_lstLines and leaves an unfinished tail in m_baPending: "done in"
    // followed by "it\n" becomes one line. Decoding only whole lines also keeps a UTF-8 character
    // that is split between two reads intact.
    void read()
    {
        m_baPending += m_oProcess.readAllStandardOutput();
        int nEnd = 0;
        while ((nEnd = m_baPending.indexOf('\n')) >= 0)
        {
            m_lstLines << QString::fromUtf8(m_baPending.left(nEnd));
            m_baPending.remove(0, nEnd + 1);
        }
    }

    QProcess m_oProcess;
    QByteArray m_baPending;
    QStringList m_lstLines;
    QString m_strErrors;
    bool m_bStarted = false;
};

// A second start that only sends: "sent 1" when it found the instance.
QString secondStart(const QString& strId, const QString& strText, int nTimeout = 10000)
{
    QProcess process;
    process.start(helperPath(), {QStringLiteral("send"), strId, strText, QString::number(nTimeout)});
    if (!process.waitForFinished(30000))
        return QStringLiteral("hung");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Matches by prefix, unlike QStringList::count(), which needs the whole line to be equal.
int countOf(const QStringList& lstLines, const QString& strPrefix)
{
    int nCount = 0;
    for (const QString& strLine : lstLines)
        nCount += strLine.startsWith(strPrefix) ? 1 : 0;
    return nCount;
}
} // namespace

TEST(SingleInstance, ASecondStartsTextBecomesOneCommandInTheRunningInstance)
{
    const QString strId = uniqueId();
    CInstance instance(strId);
    ASSERT_TRUE(instance.started());
    ASSERT_TRUE(instance.command(QStringLiteral("init")));
    // A leading "<" marks a path and gives cmd5 with the rest of the text; anything else gives
    // cmd1. Only the first "<" is removed, so "<a<b.jpg" keeps its second one, and "<" alone gives
    // cmd5 with an empty path and a trailing space.
    const struct
    {
        QString strText;
        QString strCommand;
    } aCases[] = {
        {QStringLiteral("</home/user/Фото/море.jpg"), QStringLiteral("cmd5 /home/user/Фото/море.jpg")},
        {QStringLiteral("Do I exist?"), QStringLiteral("cmd1 empty")},
        {QStringLiteral("<"), QStringLiteral("cmd5 ")},
        // A path may hold "<" itself.
        {QStringLiteral("<a<b.jpg"), QStringLiteral("cmd5 a<b.jpg")},
        {QStringLiteral("a<b.jpg"), QStringLiteral("cmd1 empty")},
    };
    for (const auto& c : aCases)
    {
        EXPECT_EQ(secondStart(strId, c.strText), QStringLiteral("sent 1")) << qPrintable(c.strText);
        // For the second "cmd1 empty" this is already satisfied by the first one; the totals after
        // the loop are what prove that each message arrived.
        EXPECT_TRUE(instance.waitLine(c.strCommand)) << qPrintable(c.strCommand);
    }
    // Echoes and command lines share one output stream, so everything printed before this echo is
    // in the list read next.
    ASSERT_TRUE(instance.command(QStringLiteral("activation")));
    // Each message ran its command once.
    const QStringList lstLines = instance.lines();
    EXPECT_EQ(countOf(lstLines, QStringLiteral("cmd5 ")), 3);
    EXPECT_EQ(countOf(lstLines, QStringLiteral("cmd1 ")), 2);
    EXPECT_EQ(lstLines.count(QStringLiteral("cmd5 a<b.jpg")), 1);
}

TEST(SingleInstance, NothingIsFoundBeforeInitializeOrAfterCleanupAndACrashLeavesNoObstacle)
{
    // One id serves all three helpers, so whatever one of them leaves behind meets the next.
    const QString strId = uniqueId();
    {
        CInstance instance(strId);
        ASSERT_TRUE(instance.started());
        // The process runs but has not had "init": being alive is not enough to be found. The
        // short timeout bounds the checks that expect no answer.
        EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?"), 2000), QStringLiteral("sent 0"));
        ASSERT_TRUE(instance.command(QStringLiteral("init")));
        EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?")), QStringLiteral("sent 1"));
        ASSERT_TRUE(instance.command(QStringLiteral("cleanup")));
        EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?"), 2000), QStringLiteral("sent 0"));
    }
    {
        CInstance crashed(strId);
        ASSERT_TRUE(crashed.started());
        ASSERT_TRUE(crashed.command(QStringLiteral("init")));
        // A kill gives the helper no chance to run closing code of its own, unlike "cleanup" or
        // "quit".
        crashed.crash();
    }
    // The killed instance's socket is still on disk: the next start takes it over and answers.
    EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?"), 2000), QStringLiteral("sent 0"));
    CInstance next(strId);
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(next.command(QStringLiteral("init")));
    EXPECT_EQ(secondStart(strId, QStringLiteral("<x.jpg")), QStringLiteral("sent 1"));
    EXPECT_TRUE(next.waitLine(QStringLiteral("cmd5 x.jpg")));
}

TEST(SingleInstance, ClosingTheLastFrameRetiresUnlessTheFrameRefuses)
{
    const QString strId = uniqueId();
    {
        CInstance refusing(strId);
        ASSERT_TRUE(refusing.started());
        ASSERT_TRUE(refusing.command(QStringLiteral("init")));
        ASSERT_TRUE(refusing.command(QStringLiteral("show")));
        ASSERT_TRUE(refusing.command(QStringLiteral("refuse")));
        ASSERT_TRUE(refusing.command(QStringLiteral("close")));
        // The refused close left the frame open, so the instance must still answer.
        EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?")), QStringLiteral("sent 1"));
    }
    CInstance instance(strId, true);
    ASSERT_TRUE(instance.started());
    ASSERT_TRUE(instance.command(QStringLiteral("init")));
    ASSERT_TRUE(instance.command(QStringLiteral("show")));
    ASSERT_TRUE(instance.command(QStringLiteral("close")));
    // The helper process is still alive here; only its answering has ended with the close of its
    // last frame.
    EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?"), 2000), QStringLiteral("sent 0"));
    // Error output comes through a different pipe from the "done close" echo, so it may arrive
    // later and has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return instance.errors().contains(QStringLiteral("-----------------------")); }));
    // A new start is its own instance while the retired one still runs.
    CInstance second(strId);
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.command(QStringLiteral("init")));
    EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?")), QStringLiteral("sent 1"));
    EXPECT_TRUE(second.waitLine(QStringLiteral("cmd1 empty")));
}

TEST(SingleInstance, TheActivationWindowIsReplacedForgottenAndRefusedAfterCleanup)
{
    const QString strId = uniqueId();
    CInstance instance(strId, true);
    ASSERT_TRUE(instance.started());
    ASSERT_TRUE(instance.command(QStringLiteral("init")));
    ASSERT_TRUE(instance.command(QStringLiteral("show")));
    ASSERT_TRUE(instance.command(QStringLiteral("second")));
    // The first window is no longer watched: its close retires nothing.
    ASSERT_TRUE(instance.command(QStringLiteral("close")));
    EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?")), QStringLiteral("sent 1"));
    ASSERT_TRUE(instance.command(QStringLiteral("activation")));
    EXPECT_TRUE(instance.lines().contains(QStringLiteral("activation set")));
    // Destroying the watched window, as opposed to replacing it, must leave no activation window
    // behind.
    ASSERT_TRUE(instance.command(QStringLiteral("destroy")));
    ASSERT_TRUE(instance.command(QStringLiteral("activation")));
    EXPECT_TRUE(instance.lines().contains(QStringLiteral("activation none")));
    ASSERT_TRUE(instance.command(QStringLiteral("cleanup")));
    ASSERT_TRUE(instance.command(QStringLiteral("show")));
    EXPECT_TRUE(instance.errors().contains(QStringLiteral("ASSERT(m_pSys) == 0")));
    ASSERT_TRUE(instance.command(QStringLiteral("activation")));
    // The first "activation none" is still in the list from the step after "destroy", so the proof
    // that "show" was refused is the second one.
    EXPECT_EQ(instance.lines().count(QStringLiteral("activation none")), 2);
}

TEST(SingleInstance, TheCurrentFrameIsTheActivationWindowAndTheBrowserComesBackAfterTheViewer)
{
    const QString strId = uniqueId();
    CInstance instance(strId);
    ASSERT_TRUE(instance.started());
    ASSERT_TRUE(instance.command(QStringLiteral("init")));
    ASSERT_TRUE(instance.command(QStringLiteral("frame 1")));
    ASSERT_TRUE(instance.command(QStringLiteral("which")));
    EXPECT_EQ(instance.lines().count(QStringLiteral("which 1")), 1);
    ASSERT_TRUE(instance.command(QStringLiteral("frame 2")));
    ASSERT_TRUE(instance.command(QStringLiteral("which")));
    EXPECT_EQ(instance.lines().count(QStringLiteral("which 2")), 1);
    // The viewer was not the last frame: the instance goes on answering, watching the browser now.
    ASSERT_TRUE(instance.command(QStringLiteral("closeframe 2")));
    ASSERT_TRUE(instance.command(QStringLiteral("which")));
    // The list keeps the earlier "which 1", so the return to the first frame shows as a count of
    // two.
    EXPECT_EQ(instance.lines().count(QStringLiteral("which 1")), 2);
    EXPECT_EQ(secondStart(strId, QStringLiteral("Do I exist?")), QStringLiteral("sent 1"));
}

TEST(SingleInstance, AMessageTravelsAsItsByteCountAndZeroTerminatedUtf16)
{
    // Two UTF-16 units and the terminator make 6 bytes, written as a little-endian count of four
    // bytes before them: 10 in all. The length is passed explicitly because of the embedded zeros,
    // and the literal is split so that "b" is not read as another digit of the "\x00" escape.
    EXPECT_EQ(g_singleInstanceFrame(QStringLiteral("ab")), QByteArray("\x06\x00\x00\x00"
                                                                      "a\x00"
                                                                      "b\x00\x00\x00",
                                                                      10));
    // A null string travels like an empty one: the terminator alone, counted as 2 bytes.
    EXPECT_EQ(g_singleInstanceFrame(QString()), QByteArray("\x02\x00\x00\x00\x00\x00", 6));
    // Only the beginning of the name is fixed here; what follows the prefix is left open.
    EXPECT_TRUE(
        g_singleInstanceServerName(QStringLiteral("Id")).startsWith(QStringLiteral("Id_QtSingleApplicationWindow_")));
}

TEST(SingleInstance, APeerThatNeverAnswersStillCountsAsRunningAndOnlyItsUserReachesTheSocket)
{
    const QString strId = uniqueId();
    {
        QLocalServer silent;
        // This server listens but never reads or replies, so the send can only run into its 300 ms
        // limit. It must still report true, or a busy instance would be taken for a missing one.
        ASSERT_TRUE(silent.listen(g_singleInstanceServerName(strId)));
        EXPECT_TRUE(g_sendPeerMessage(strId, QStringLiteral("Do I exist?"), 300));
    }
    // The silent server has gone out of scope and stopped listening, so the same call now finds
    // nobody.
    EXPECT_FALSE(g_sendPeerMessage(strId, QStringLiteral("Do I exist?"), 300));

    QtSingletonSysPrivate window(g_singleInstanceServerName(strId));
    ASSERT_TRUE(window.listen());
    const QFileDevice::Permissions ePermissions = QFileInfo(window.fullServerName()).permissions();
    // One group or other bit for reading or writing is enough to fail. Qt gives each class of user
    // its own hex digit, which is why the value is printed in hex.
    EXPECT_FALSE(ePermissions &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther))
        << std::hex << int(ePermissions);
    // A second window under the same name does not take over a live one.
    QtSingletonSysPrivate other(g_singleInstanceServerName(strId));
    EXPECT_FALSE(other.listen());
    EXPECT_TRUE(window.isListening());
}

TEST(SingleInstance, BadMessagesRunNothingAndOthersAreStillAnswered)
{
    const QString strId = uniqueId();
    QtSingletonSysPrivate window(g_singleInstanceServerName(strId));
    ASSERT_TRUE(window.listen());
    QSignalSpy spy(&window, &QtSingletonSysPrivate::signal_message);
    // Builds the count lowest byte first by shifting, whatever the byte order of the machine:
    // 65538 becomes 02 00 01 00.
    const auto count = [](quint32 nBytes)
    {
        QByteArray baCount(4, '\0');
        for (int i = 0; i < 4; ++i)
            baCount[i] = char((nBytes >> (8 * i)) & 0xFF);
        return baCount;
    };
    // Each entry breaks one rule only: the too long count is even, and the count of 100 is even
    // and within the limit but has just 10 bytes behind it. The unfinished message must stay last,
    // because the final loop expects the first three to be disconnected.
    const QByteArray aBad[] = {
        count(64 * 1024 + 2) + QByteArray(64 * 1024 + 2, 'a'), // too long
        count(3) + QByteArray("a\0\0", 3),                     // an odd count
        count(4) + QByteArray("a\0b\0", 4),                    // no terminating zero
        count(100) + QByteArray(10, 'a'),                      // stops mid-message
    };
    // Keeps the connections open until the end of the test; a socket destroyed inside the loop
    // would hang up by itself and prove nothing. QLocalSocket cannot be moved, hence the pointers.
    std::vector<std::unique_ptr<QLocalSocket>> vecSockets;
    for (const QByteArray& baBad : aBad)
    {
        auto pSocket = std::make_unique<QLocalSocket>();
        pSocket->connectToServer(g_singleInstanceServerName(strId));
        ASSERT_TRUE(pSocket->waitForConnected(2000));
        pSocket->write(baBad);
        // No event loop runs in this loop, so the buffered bytes are pushed out by hand.
        pSocket->flush();
        vecSockets.push_back(std::move(pSocket));
    }
    QLocalSocket good;
    good.connectToServer(g_singleInstanceServerName(strId));
    ASSERT_TRUE(good.waitForConnected(2000));
    good.write(g_singleInstanceFrame(QStringLiteral("<ok.jpg")));
    good.flush();
    QByteArray baAnswer;
    // The window lives in this same thread, so it reads and answers only while qWaitFor runs the
    // event loop.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            baAnswer += good.readAll();
            return baAnswer.size() >= 4;
        }));
    EXPECT_EQ(baAnswer, QByteArray(4, '\0'));
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("<ok.jpg"));
    // The malformed ones were dropped; the unfinished one is still waited for.
    for (int i = 0; i < 3; ++i)
    {
        QLocalSocket* pSocket = vecSockets[size_t(i)].get();
        // Being disconnected without a single byte of reply is how a sender learns that its
        // message was rejected.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pSocket->state() == QLocalSocket::UnconnectedState; })) << i;
        EXPECT_TRUE(pSocket->readAll().isEmpty()) << i;
    }
    // Checked again because the waits above ran the event loop further, and a late signal from a
    // bad message would show up now.
    EXPECT_EQ(spy.count(), 1);
}
