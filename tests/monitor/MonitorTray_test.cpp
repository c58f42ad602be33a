// The folder monitor's tray icon: quiet until a scan runs, animated while it runs, gone at its end; its
// menu pops on a left or a right click only and holds the one entry that stops the scan.

#include <QApplication>
#include <QMenu>
#include <QThread>

#include <gtest/gtest.h>

#include "CIconShower.h"
#include "CMonitorTray.h"

namespace
{
// Runs the event loop until the sink's applied state is the one asked for (bounded).
bool waitForIcon(MONITOR::CMonitorTray& tray, bool bAdded)
{
    for (int i = 0; i < 500; ++i)
    {
        QCoreApplication::processEvents();
        if (tray.sink()->isAdded() == bAdded)
            return true;
        QThread::msleep(10);
    }
    return false;
}

TEST(MonitorTray, TheIconShowsOnlyWhileAScanRunsAndItsMenuPopsOnLeftAndRightClicks)
{
    CIconShower icon([] { QThread::msleep(5); });
    MONITOR::CMonitorTray tray(&icon);
    EXPECT_TRUE(icon.isRunning());
    EXPECT_TRUE(waitForIcon(tray, false));
    EXPECT_EQ(icon.state(), int(CIconShower::STATE_QUIET));

    tray.setScanning(true);
    EXPECT_EQ(icon.state(), int(CIconShower::STATE_BUSY));
    ASSERT_TRUE(waitForIcon(tray, true));
    EXPECT_EQ(tray.sink()->toolTip(), CIconShower::toolTip());
    EXPECT_EQ(CIconShower::toolTip(), QStringLiteral("Тарвик.Имзел монитор вер.0.7.55"));
    tray.setScanning(false);
    EXPECT_TRUE(waitForIcon(tray, false));

    // While the main program runs no scan brings the icon back.
    icon.setMainProgramRunning(true);
    tray.setScanning(true);
    EXPECT_EQ(icon.state(), int(CIconShower::STATE_WITHDRAWN));
    icon.setMainProgramRunning(false);
    EXPECT_EQ(icon.state(), int(CIconShower::STATE_QUIET));

    ASSERT_EQ(tray.menu()->actions().size(), 1);
    EXPECT_EQ(tray.menu()->actions().first()->text(), QStringLiteral("Остановить сканирование"));
    EXPECT_FALSE(tray.activate(QSystemTrayIcon::MiddleClick));
    EXPECT_FALSE(tray.activate(QSystemTrayIcon::DoubleClick));
    EXPECT_FALSE(tray.menu()->isVisible());
    EXPECT_TRUE(tray.activate(QSystemTrayIcon::Trigger));
    EXPECT_TRUE(tray.menu()->isVisible());
    tray.menu()->hide();
    EXPECT_TRUE(tray.activate(QSystemTrayIcon::Context));
    tray.menu()->hide();
    // Without a watcher the entry does nothing.
    tray.menu()->actions().first()->trigger();
}
} // namespace
