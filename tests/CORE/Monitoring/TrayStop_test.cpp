// The notification-area icon over a real background scan: the scan shows the icon and its stop action,
// and "Остановить поиск" holds the scan, which then reports itself as no longer searching.

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "CTrayIcon.h"
#include "WatcherFixture.h"

using namespace tz::test;

namespace
{
class CTrayStopTest : public CWatcherTest
{
};

// Waits, handing the GUI thread's events on, until the condition holds.
template <class F> bool waitWithEvents(F fnCondition)
{
    return waitFor(
        [&]
        {
            QCoreApplication::processEvents();
            return fnCondition();
        });
}
} // namespace

TEST_F(CTrayStopTest, StopSearchHoldsTheRunningScanAndHidesItsAction)
{
    const QString strRoot = m_pRoot->path() + QStringLiteral("/tree");
    for (int i = 0; i < 15; ++i)
    {
        const QString strFolder = strRoot + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(strFolder));
        ASSERT_TRUE(writeJpeg(strFolder + QStringLiteral("/p.jpg")));
    }
    std::stack<QString> stackSearch;
    stackSearch.push(strRoot);
    m_pDb->writePathList(COvideraDB::DS_SEARCH_FOLDERS, stackSearch);
    // The scan waits for the user at its first pause point.
    m_pDb->writeStorageInt(COvideraDB::DS_RUN_SCANNER, 0);

    CMonitoring::SServices services;
    services.pCatalog = m_pDb.get();
    services.pSource = std::make_unique<CFakeChangeSource>();
    // A rest after each folder keeps the scan going long enough to be stopped halfway.
    services.nFolderRestMs = 200;
    CMonitoring watcher(std::move(services));
    CTrayIcon::SOptions options;
    options.pMonitor = &watcher;
    CTrayIcon tray(options);
    watcher.setTray(&tray);

    watcher.start();
    ASSERT_TRUE(waitWithEvents([&] { return watcher.isEnabled(); }));
    EXPECT_FALSE(tray.isScanning());

    watcher.toggleScanner();
    ASSERT_TRUE(waitWithEvents([&] { return tray.scannerAction()->isVisible(); }));
    EXPECT_EQ(tray.state(), CTrayIcon::STATE_SEARCH);

    tray.scannerAction()->trigger();
    ASSERT_TRUE(waitWithEvents([&] { return !tray.scannerAction()->isVisible(); }));
    EXPECT_TRUE(watcher.isEnabled());
    EXPECT_FALSE(watcher.isScanFinished()) << "held, not ended";
    EXPECT_EQ(tray.state(), CTrayIcon::STATE_IDLE);

    // The watcher stops before the icon goes, as at the program's end.
    watcher.stop();
    watcher.setTray(nullptr);
    tray.destroy();
}
