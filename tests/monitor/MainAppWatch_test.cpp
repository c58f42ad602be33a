// The folder monitor's watch of the main program, in-process over a catalogue and a folder watcher of the
// test's own: the steps aside and back in their order, the catalogue's files let go while the main
// program runs, a main program that comes and goes at once, a monitor started while it runs, and a stop
// in the middle of a pause.

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include "CIconShower.h"
#include "CMainAppWatch.h"
#include "MonitorFixtures.h"
#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"

namespace
{
using tz::test::openCatalogueFiles;

class MainAppWatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pDb = tz::test::makeMonitorCatalogue();
        ASSERT_TRUE(m_pDb->isOpened());
        // No scan at the start: each step of the trace is then known (a held scan has a test of its own).
        ASSERT_TRUE(m_pDb->writeStorageInt(6, 0));
        CMonitoring::SServices services;
        services.pCatalog = m_pDb.get();
        m_pWatcher = std::make_unique<CMonitoring>(std::move(services));
        m_pWatcher->start();
        // The scanner thread settles into its pause first.
        ASSERT_TRUE(waitFor([this] { return m_pWatcher->isScanIdle(); }));
    }

    void TearDown() override
    {
        m_pWatch.reset();
        m_pWatcher->stop();
        m_pWatcher.reset();
        m_pDb.reset();
    }

    void startWatch()
    {
        MONITOR::CMainAppWatch::SServices services;
        services.fnMainProgramRuns = [this]
        {
            if (m_nRunsOnce.load() > 0)
                return m_nRunsOnce.fetch_sub(1) > 0;
            return m_bMainRuns.load();
        };
        services.fnCreate = [this](COvideraDB** ppDb, CMonitoring** ppWatcher)
        {
            *ppDb = m_pDb.get();
            *ppWatcher = m_pWatcher.get();
        };
        services.pIcon = &m_icon;
        services.fnTrace = [this](const QString& strStep)
        {
            QMutexLocker locker(&m_traceMutex);
            m_lstTrace.append(strStep);
            m_lstIconStates.append(m_icon.state());
        };
        services.nPollMs = 10;
        m_pWatch = std::make_unique<MONITOR::CMainAppWatch>(std::move(services));
        m_pWatch->start();
    }

    // The steps so far. A scanner thread still on its way to its first pause may be held and resumed: those
    // two steps are left out (heldScanResumedInOrder checks where they came).
    QStringList trace()
    {
        QMutexLocker locker(&m_traceMutex);
        QStringList lstSteps = m_lstTrace;
        lstSteps.removeAll(QStringLiteral("scan held"));
        lstSteps.removeAll(QStringLiteral("scan resumed"));
        return lstSteps;
    }
    // A held scan is resumed after the pause is cleared, never before.
    bool heldScanResumedInOrder()
    {
        QMutexLocker locker(&m_traceMutex);
        const qsizetype nHeld = m_lstTrace.indexOf(QStringLiteral("scan held"));
        if (nHeld < 0)
            return !m_lstTrace.contains(QStringLiteral("scan resumed"));
        const qsizetype nResumed = m_lstTrace.indexOf(QStringLiteral("scan resumed"));
        return nHeld < m_lstTrace.indexOf(QStringLiteral("pause acknowledged")) &&
               nResumed > m_lstTrace.indexOf(QStringLiteral("pause cleared"));
    }

    // Waits (bounded) until the condition holds.
    static bool waitFor(const std::function<bool()>& fnDone)
    {
        for (int i = 0; i < 1000; ++i)
        {
            if (fnDone())
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    // Waits (bounded) until the trace holds the step nCount times.
    bool waitForStep(const QString& strStep, int nCount = 1)
    {
        return waitFor([&] { return trace().count(strStep) >= nCount; });
    }

    std::unique_ptr<COvideraDB> m_pDb;
    std::unique_ptr<CMonitoring> m_pWatcher;
    CIconShower m_icon{[] {}};
    std::atomic<bool> m_bMainRuns{false};
    std::atomic<int> m_nRunsOnce{0};
    QMutex m_traceMutex;
    QStringList m_lstTrace;
    // The icon's state as each step was traced.
    QList<int> m_lstIconStates;
    std::unique_ptr<MONITOR::CMainAppWatch> m_pWatch;
};

TEST_F(MainAppWatch, StepsAsideWhileTheMainProgramRunsAndComesBackAfter)
{
    const QStringList lstOpen = openCatalogueFiles();
    ASSERT_TRUE(lstOpen.contains(QStringLiteral("ov.dat")));
    startWatch();
    ASSERT_TRUE(waitForStep(QStringLiteral("catalogue and watcher made")));
    EXPECT_EQ(m_pWatch->catalogue(), m_pDb.get());

    m_bMainRuns = true;
    ASSERT_TRUE(waitForStep(QStringLiteral("connections closed")));
    EXPECT_EQ(trace(), (QStringList{"catalogue and watcher made", "state 3", "pause asked", "pause acknowledged",
                                    "worker stopped", "connections closed"}))
        << trace().join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(m_icon.state(), int(CIconShower::STATE_WITHDRAWN));
    EXPECT_TRUE(m_pWatcher->isPauseAcknowledged());
    EXPECT_TRUE(openCatalogueFiles().isEmpty()) << openCatalogueFiles().join(QLatin1Char(' ')).toStdString();

    m_bMainRuns = false;
    ASSERT_TRUE(waitForStep(QStringLiteral("state 1")));
    EXPECT_EQ(trace().mid(6), (QStringList{"connections reopened", "worker started", "pause cleared", "state 1"}))
        << trace().join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(m_icon.state(), int(CIconShower::STATE_QUIET));
    // The icon takes the scan's states again before the pause is cleared: a held scan announces itself
    // from its own thread as soon as it is, and a withdrawn icon would drop that.
    {
        QMutexLocker locker(&m_traceMutex);
        const qsizetype nCleared = m_lstTrace.indexOf(QStringLiteral("pause cleared"));
        ASSERT_GE(nCleared, 0);
        EXPECT_EQ(m_lstIconStates.at(nCleared), int(CIconShower::STATE_QUIET));
    }
    EXPECT_TRUE(heldScanResumedInOrder());
    EXPECT_TRUE(waitFor([this] { return !m_pWatcher->isPauseAcknowledged(); }));
    EXPECT_TRUE(openCatalogueFiles().contains(QStringLiteral("ov.dat")));
    // The catalogue takes writes again.
    EXPECT_TRUE(m_pDb->writeStorageInt(7, 1));
    EXPECT_EQ(m_pDb->readStorageInt(7), 1);

    // And a second round goes the same way.
    m_bMainRuns = true;
    ASSERT_TRUE(waitForStep(QStringLiteral("connections closed"), 2));
    m_bMainRuns = false;
    ASSERT_TRUE(waitForStep(QStringLiteral("state 1"), 2));
    EXPECT_TRUE(openCatalogueFiles().contains(QStringLiteral("ov.dat")));
}

TEST_F(MainAppWatch, AMainProgramGoneAtTheSecondLookPausesNothing)
{
    startWatch();
    ASSERT_TRUE(waitForStep(QStringLiteral("catalogue and watcher made")));
    m_nRunsOnce = 1;
    ASSERT_TRUE(waitForStep(QStringLiteral("state 1")));
    EXPECT_EQ(trace(), (QStringList{"catalogue and watcher made", "state 3", "state 1"}));
    EXPECT_EQ(m_icon.state(), int(CIconShower::STATE_QUIET));
    EXPECT_TRUE(openCatalogueFiles().contains(QStringLiteral("ov.dat")));
}

TEST_F(MainAppWatch, AMonitorStartedWhileTheMainProgramRunsMakesItsCatalogueAfterItsEnd)
{
    m_bMainRuns = true;
    startWatch();
    ASSERT_TRUE(waitForStep(QStringLiteral("state 3")));
    EXPECT_EQ(m_pWatch->catalogue(), nullptr);
    m_bMainRuns = false;
    ASSERT_TRUE(waitForStep(QStringLiteral("catalogue and watcher made")));
    EXPECT_EQ(trace(), (QStringList{"state 3", "state 1", "catalogue and watcher made"}));
}

TEST_F(MainAppWatch, AStopInTheMiddleOfAPauseLeavesTheCatalogueClosedAndTheWatcherEnds)
{
    startWatch();
    m_bMainRuns = true;
    ASSERT_TRUE(waitForStep(QStringLiteral("connections closed")));
    m_pWatch->stop();
    // The main program still runs: nothing is reopened and no transaction begun that would wait on it.
    EXPECT_FALSE(trace().contains(QStringLiteral("connections reopened")));
    EXPECT_TRUE(trace().contains(QStringLiteral("left paused")));
    EXPECT_TRUE(openCatalogueFiles().isEmpty());
    EXPECT_EQ(m_icon.state(), int(CIconShower::STATE_QUIET));
    // The parked watcher ends on its stop.
    m_pWatcher->stop();
    EXPECT_TRUE(openCatalogueFiles().isEmpty());
}
} // namespace
