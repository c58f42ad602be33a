// The built folder monitor's one copy and hidden window: a second start leaves at once, of ten at once one
// stays, a crashed copy does not keep the next from starting, and "WM_DESTROY" or "WM_CLOSE" on the
// window ends it (other lines are ignored).

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CMainAppWatch.h"
#include "MonitorFixtures.h"
#include "platform/MessageWindow.h"
#include "tools/WinUtils.h"

namespace
{
QString monitorProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/imzelwatch");
}

// Waits (bounded) until the monitor's window answers, or until it no longer does.
bool waitForWindow(bool bPresent)
{
    for (int i = 0; i < 200; ++i)
    {
        if (platform::findMessageWindow(g_monitorWindowName(), 200) == bPresent)
            return true;
        QThread::msleep(50);
    }
    return false;
}

class MonitorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(monitorProgram()).isExecutable());
        if (platform::findMessageWindow(g_monitorWindowName(), 200))
            GTEST_SKIP() << "a folder monitor of this user runs already";
    }

    std::unique_ptr<QProcess> start()
    {
        auto pProcess = std::make_unique<QProcess>();
        pProcess->setProcessChannelMode(QProcess::ForwardedChannels);
        pProcess->start(monitorProgram(), {});
        pProcess->waitForStarted(10000);
        return pProcess;
    }
};

TEST_F(MonitorWindow, OneCopyRunsAndTheWindowEndsItOnRequest)
{
    std::unique_ptr<QProcess> pFirst = start();
    ASSERT_TRUE(waitForWindow(true));

    // A second copy leaves at once and the first goes on.
    std::unique_ptr<QProcess> pSecond = start();
    ASSERT_TRUE(pSecond->waitForFinished(10000));
    EXPECT_EQ(pSecond->exitCode(), 0);
    EXPECT_EQ(pFirst->state(), QProcess::Running);

    // Lines that are no end are ignored, garbage included.
    EXPECT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), "WM_PAINT"));
    EXPECT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), QByteArray(4096, '\x01')));
    EXPECT_TRUE(waitForWindow(true));
    EXPECT_EQ(pFirst->state(), QProcess::Running);

    for (const QByteArray& baEnd : {QByteArray("WM_DESTROY"), QByteArray("WM_CLOSE")})
    {
        SCOPED_TRACE(baEnd.constData());
        if (pFirst->state() != QProcess::Running)
        {
            pFirst = start();
            ASSERT_TRUE(waitForWindow(true));
        }
        const qint64 nPid = pFirst->processId();
        ASSERT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), baEnd));
        ASSERT_TRUE(pFirst->waitForFinished(10000));
        EXPECT_EQ(pFirst->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pFirst->exitCode(), 0);
        EXPECT_TRUE(tz::test::openCatalogueFiles(QString::number(nPid)).isEmpty());
        EXPECT_TRUE(waitForWindow(false));
    }
}

TEST_F(MonitorWindow, OfTenStartsOneStaysAndACrashedCopyDoesNotBlockTheNext)
{
    std::vector<std::unique_ptr<QProcess>> vecStarts;
    for (int i = 0; i < 10; ++i)
        vecStarts.push_back(start());
    ASSERT_TRUE(waitForWindow(true));
    int nEnded = 0;
    QProcess* pStayed = nullptr;
    for (auto& pProcess : vecStarts)
    {
        if (pProcess->waitForFinished(3000))
        {
            ++nEnded;
            EXPECT_EQ(pProcess->exitCode(), 0);
        }
        else
            pStayed = pProcess.get();
    }
    EXPECT_EQ(nEnded, 9);
    ASSERT_TRUE(pStayed);

    // A copy killed outright: the next start runs.
    pStayed->kill();
    ASSERT_TRUE(pStayed->waitForFinished(10000));
    std::unique_ptr<QProcess> pNext = start();
    ASSERT_TRUE(waitForWindow(true));
    EXPECT_EQ(pNext->state(), QProcess::Running);
    ASSERT_TRUE(platform::sendWindowMessage(g_monitorWindowName(), "WM_DESTROY"));
    ASSERT_TRUE(pNext->waitForFinished(10000));
    EXPECT_EQ(pNext->exitCode(), 0);
}
} // namespace
