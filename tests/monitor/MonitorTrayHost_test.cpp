// The built folder monitor's tray icon on a display of the test's own (Xvfb) with a real tray host (trayer,
// a strip at the screen's top left corner): docked and animated while a scan of 3,000 pictures runs, its
// menu popped at the cursor by a left or a right click (xdotool) and not by a middle one, its one entry
// ending the scan; withdrawn while the main program runs and back at the next scan after it ended. Without a
// tray host the monitor runs and scans and nothing shows. The test program itself stays offscreen.
// The monitor steps aside for any main program of this user on the machine, not only for the ones these
// tests start: one that another run starts meanwhile withdraws the icon and holds the scan, and a test
// that then sees no icon, no frames, no menu or no scan skips, saying so, instead of failing.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stack>

#include "CORE/DB/CatalogFixture.h"
#include "MonitorFixtures.h"
#include "MonitorRun.h"
#include "platform/MessageWindow.h"
#include "support/WidgetGrab.h"
#include "support/XDisplayProcesses.h"
#include "tools/WinUtils.h"

namespace
{
using tz::test::CMonitorRun;

constexpr int c_nPictures = 3000;
constexpr int c_nPicturesPerFolder = 10;

class MonitorTrayHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(monitorProgram()).isExecutable());
        for (const char* szTool : {"Xvfb", "trayer", "xdotool", "xwininfo", "import"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(szTool)).isEmpty())
                << szTool << " is not installed (tools/packages.txt)";
        if (const QString strWhy = tz::test::otherProgramsRunning(); !strWhy.isEmpty())
            GTEST_SKIP() << qPrintable(strWhy);
        ASSERT_TRUE(m_dir.isValid());
        // The pictures in 300 folders of 10: the scan rests after each folder, so it runs for a minute
        // at least, however fast the machine.
        m_strVolume = m_dir.filePath(QStringLiteral("Съёмка"));
        tz::test::makeVolume(m_strVolume + QStringLiteral("/000"), c_nPicturesPerFolder);
        for (int nFolder = 1; nFolder < c_nPictures / c_nPicturesPerFolder; ++nFolder)
        {
            const QString strFolder = m_strVolume + QStringLiteral("/%1").arg(nFolder, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(QDir().mkpath(strFolder));
            for (int i = 1; i <= c_nPicturesPerFolder; ++i)
            {
                const QString strName = QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
                ASSERT_TRUE(QFile::copy(m_strVolume + QStringLiteral("/000") + strName, strFolder + strName));
            }
        }
        // A scan of the search folder at the monitor's start; the small pictures count.
        auto pDb = tz::test::makeMonitorCatalogue();
        ASSERT_TRUE(pDb->isOpened());
        pDb->catalogPath(m_strCatalogue);
        ASSERT_TRUE(pDb->writeStorageInt(COvideraDB::DS_RUN_SCANNER, 1));
        ASSERT_TRUE(pDb->writeStorageInt(COvideraDB::DS_SMALL_IMAGES, 1));
        std::stack<QString> stackFolders;
        stackFolders.push(m_strVolume);
        pDb->writePathList(COvideraDB::DS_SEARCH_FOLDERS, stackFolders);
        m_pDisplay = std::make_unique<tz::test::CVirtualDisplay>(QSize(640, 480));
        ASSERT_FALSE(display().isEmpty()) << "Xvfb did not come up";
    }

    void TearDown() override
    {
        tz::test::endPrograms(m_pMain, m_run);
        m_pHost.reset();
        m_pDisplay.reset();
    }

    static QString monitorProgram() { return CMonitorRun::binFolder() + QStringLiteral("/imzelwatch"); }
    QString display() const { return m_pDisplay ? m_pDisplay->name() : QString(); }

    void startHost()
    {
        m_pHost = std::make_unique<tz::test::CTrayHost>(display());
        ASSERT_TRUE(m_pHost->isReady()) << "trayer did not come up";
    }

    void startMonitor()
    {
        QStringList lstEnvironment = {QStringLiteral("DISPLAY=") + display(), QStringLiteral("QT_QPA_PLATFORM=xcb")};
        // Under the address sanitizer the system's X keyboard library trips its string checks as the monitor
        // connects to the display: that library's reports are left out.
        if (const QString strAsan = qEnvironmentVariable("ASAN_OPTIONS"); !strAsan.isEmpty())
            lstEnvironment << QStringLiteral("ASAN_OPTIONS=%1:suppressions=%2")
                                  .arg(strAsan, QDir::cleanPath(QStringLiteral(TZ_TEST_DATA_DIR) +
                                                                QStringLiteral("/../../tools/sanitizers/asan_x11.supp")));
        ASSERT_TRUE(m_run.start(monitorProgram(), {}, lstEnvironment));
        ASSERT_TRUE(tz::test::waitUntil([] { return platform::findMessageWindow(g_monitorWindowName(), 200); }, 20000))
            << "the monitor's window did not come; it said:\n"
            << qPrintable(m_run.linesWith(QString()).join(QLatin1Char('\n')));
    }

    // The catalogued pictures.
    int rows() const
    {
        tz::test::CRawConnection connection(m_strCatalogue);
        return connection.value(QStringLiteral("SELECT count(*) FROM Images")).toInt();
    }

    // The monitor's icon docked in the host's strip, nullopt when none is. While the host takes it in, the
    // icon's window has its own size and place for a moment: it counts once it lies within the strip.
    std::optional<tz::test::SXWindow> dockedIcon() const
    {
        for (const tz::test::SXWindow& window : tz::test::windowTree(display(), m_pHost->window()))
            if (window.strName == QLatin1String("imzelwatch") && !window.rect.isEmpty() &&
                m_pHost->rect().contains(window.rect))
                return window;
        return std::nullopt;
    }
    // What the host's strip holds, for a failure's message.
    QString strip() const
    {
        QStringList lst;
        for (const tz::test::SXWindow& window : tz::test::windowTree(display(), m_pHost->window()))
            lst << QStringLiteral("%1 \"%2\" %3x%4+%5+%6")
                       .arg(window.nId)
                       .arg(window.strName)
                       .arg(window.rect.width())
                       .arg(window.rect.height())
                       .arg(window.rect.x())
                       .arg(window.rect.y());
        return lst.join(QLatin1Char('\n'));
    }
    std::optional<tz::test::SXWindow> waitDocked(bool bDocked, int nMs = 20000) const
    {
        std::optional<tz::test::SXWindow> icon;
        tz::test::waitUntil(
            [&]
            {
                icon = dockedIcon();
                return icon.has_value() == bDocked;
            },
            nMs);
        return icon;
    }

    // The monitor's shown windows outside the host's strip but its icon's tip (a window of its own too): its
    // menu. xdotool finds them by class; the icon's window, which may be made anew, lies within the strip.
    QList<quint64> monitorMenus() const
    {
        QList<quint64> lst;
        const std::optional<QByteArray> out = tz::test::runXTool(
            display(), QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "imzelwatch"});
        if (!out)
            return lst;
        for (const QByteArray& line : out->split('\n'))
        {
            bool bOk = false;
            const quint64 n = line.trimmed().toULongLong(&bOk);
            if (!bOk || !tz::test::isWindowViewable(display(), n))
                continue;
            const std::optional<QRect> rect = tz::test::windowGeometry(display(), n);
            if (!rect || m_pHost->rect().contains(*rect))
                continue;
            const std::optional<QByteArray> type = tz::test::runXTool(
                display(), QStringLiteral("xprop"), {"-id", QString::number(n), "_NET_WM_WINDOW_TYPE"});
            if (type && !type->contains("_NET_WM_WINDOW_TYPE_TOOLTIP"))
                lst << n;
        }
        return lst;
    }

    std::optional<QRect> clickForMenu(const QPoint& pt, int nButton);

    // True, with the test skipped, when the monitor has stepped aside for a main program that this test
    // did not start: what it would check then is the icon withdrawn and the scan held, rightly.
    bool skippedForAnotherMainProgram()
    {
        if (m_pMain || m_run.linesWith(QStringLiteral("main-program watch: state 3")).isEmpty())
            return false;
        [] { GTEST_SKIP() << "a main program of this user started meanwhile: the monitor stepped aside"; }();
        return true;
    }

    bool xdotool(const QStringList& lstArgs) const
    {
        return tz::test::runXTool(display(), QStringLiteral("xdotool"), lstArgs).has_value();
    }

    void grab(const QString& strName) const
    {
        if (!tz::test::grabFolder().isEmpty())
            tz::test::grabRootWindow(display(), tz::test::grabFolder() + QLatin1Char('/') + strName + ".png");
    }

    QTemporaryDir m_dir;
    QString m_strVolume;
    QString m_strCatalogue;
    std::unique_ptr<tz::test::CVirtualDisplay> m_pDisplay;
    std::unique_ptr<tz::test::CTrayHost> m_pHost;
    CMonitorRun m_run;
    std::unique_ptr<QProcess> m_pMain;
};

// A left or a right click on the docked icon pops the menu at the cursor: where the one menu shown is.
std::optional<QRect> MonitorTrayHost::clickForMenu(const QPoint& pt, int nButton)
{
    const QList<quint64> lstBefore = monitorMenus();
    if (!xdotool({"mousemove", QString::number(pt.x()), QString::number(pt.y()), "click", QString::number(nButton)}))
        return std::nullopt;
    QList<quint64> lstNew;
    tz::test::waitUntil(
        [&]
        {
            lstNew = monitorMenus();
            for (quint64 n : lstBefore)
                lstNew.removeAll(n);
            return !lstNew.isEmpty();
        },
        20000);
    if (lstNew.size() != 1)
        return std::nullopt;
    return tz::test::windowGeometry(display(), lstNew.first());
}

TEST_F(MonitorTrayHost, DuringAScanTheIconIsDockedAnimatedAndItsMenuEndsTheScan)
{
    startHost();
    startMonitor();
    const std::optional<tz::test::SXWindow> icon = waitDocked(true);
    if (!icon && skippedForAnotherMainProgram())
        return;
    ASSERT_TRUE(icon.has_value()) << "no icon docked during the scan; the strip holds:\n" << qPrintable(strip());
    const bool bScanned = tz::test::waitUntil([&] { return rows() > 0; }, 20000);
    if (!bScanned && skippedForAnotherMainProgram())
        return;
    EXPECT_TRUE(bScanned);

    // The animation: the six frames in turn (each a distinct picture) while the scan goes on.
    QList<QImage> lstFrames;
    tz::test::waitUntil(
        [&]
        {
            const QImage frame = tz::test::grabRootRect(display(), icon->rect);
            if (!frame.isNull() && !lstFrames.contains(frame))
                lstFrames << frame;
            return lstFrames.size() >= 6;
        },
        30000);
    if (lstFrames.size() < 6 && skippedForAnotherMainProgram())
        return;
    EXPECT_GE(lstFrames.size(), 6) << "distinct pictures of the icon during the scan";
    grab(QStringLiteral("monitor_tray_scanning"));

    // A middle click shows nothing: the right click after it pops the one menu, where the pointer is then
    // (a menu of the middle click would have taken that click to close itself).
    const QPoint ptMiddle = icon->rect.topLeft() + QPoint(5, 5);
    const QPoint ptRight = icon->rect.center();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(ptMiddle.x()), QString::number(ptMiddle.y()), "click", "2"}));
    std::optional<QRect> menu = clickForMenu(ptRight, 3);
    if (!menu && skippedForAnotherMainProgram())
        return;
    ASSERT_TRUE(menu.has_value()) << "no menu on the right click";
    EXPECT_EQ(menu->topLeft(), ptRight);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    const bool bClosed = tz::test::waitUntil([&] { return monitorMenus().isEmpty(); }, 20000);
    if (!bClosed && skippedForAnotherMainProgram())
        return;
    ASSERT_TRUE(bClosed) << "Escape left the menu open";

    // A left click pops it too; its one entry ends the scan at its next item.
    const QPoint ptLeft = icon->rect.center() + QPoint(2, 3);
    menu = clickForMenu(ptLeft, 1);
    if (!menu && skippedForAnotherMainProgram())
        return;
    ASSERT_TRUE(menu.has_value()) << "no menu on the left click";
    EXPECT_EQ(menu->topLeft(), ptLeft);
    grab(QStringLiteral("monitor_tray_menu"));
    const QPoint ptEntry = menu->center();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(ptEntry.x()), QString::number(ptEntry.y()), "click", "1"}));
    const bool bGone = !waitDocked(false).has_value();
    const int nRows = rows();
    // A scan held meanwhile for another main program and taken up again after it ended may have lost the
    // menu's stop with the icon.
    if ((!bGone || nRows >= c_nPictures) && skippedForAnotherMainProgram())
        return;
    EXPECT_TRUE(bGone) << "the icon stayed after the scan was stopped";
    EXPECT_GT(nRows, 0);
    EXPECT_LT(nRows, c_nPictures) << "the scan ran to its end";
    // The monitor runs on, watching.
    EXPECT_TRUE(platform::findMessageWindow(g_monitorWindowName(), 2000));
    EXPECT_EQ(m_run.process()->state(), QProcess::Running);
}

TEST_F(MonitorTrayHost, TheMainProgramWithdrawsTheIconAndTheNextScanAfterItBringsItBack)
{
    startHost();
    startMonitor();
    ASSERT_TRUE(waitDocked(true).has_value()) << "no icon docked during the scan";

    // The main program, away from the test's display.
    m_pMain = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_pMain->setProcessEnvironment(environment);
    m_pMain->setStandardOutputFile(QProcess::nullDevice());
    m_pMain->setStandardErrorFile(QProcess::nullDevice());
    m_pMain->start(CMonitorRun::binFolder() + QStringLiteral("/tarimzel"), {});
    ASSERT_TRUE(m_pMain->waitForStarted(10000));
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 3")).isEmpty());
    EXPECT_FALSE(waitDocked(false).has_value()) << "the icon stayed while the main program runs";

    m_pMain->terminate();
    ASSERT_TRUE(m_pMain->waitForFinished(30000));
    m_pMain.reset();
    ASSERT_FALSE(m_run.waitFor(QStringLiteral("main-program watch: state 1")).isEmpty());
    // The scan goes on over the folders it has not reached yet, with its icon.
    EXPECT_TRUE(waitDocked(true, 30000).has_value()) << "no icon at the next scan";
    grab(QStringLiteral("monitor_tray_after_main"));
}

TEST_F(MonitorTrayHost, WithoutATrayHostTheMonitorScansAndNothingShows)
{
    startMonitor();
    const bool bScanned = tz::test::waitUntil([&] { return rows() > 0; }, 30000);
    if (!bScanned && skippedForAnotherMainProgram())
        return;
    ASSERT_TRUE(bScanned) << "the scan did not run";
    // While the scan goes on (its icon would be up by now), no window of any kind shows on the display.
    const int nFirst = rows();
    for (int i = 0; i < 3; ++i)
    {
        for (const tz::test::SXWindow& window : tz::test::windowTree(display(), 0))
            EXPECT_FALSE(tz::test::isWindowViewable(display(), window.nId))
                << "a window shows: " << window.strName.toStdString();
        QThread::msleep(100);
    }
    const bool bGoesOn = tz::test::waitUntil([&] { return rows() > nFirst; }, 30000);
    if (!bGoesOn && skippedForAnotherMainProgram())
        return;
    EXPECT_TRUE(bGoesOn) << "the scan stopped";
    EXPECT_EQ(m_run.process()->state(), QProcess::Running);
    EXPECT_TRUE(platform::findMessageWindow(g_monitorWindowName(), 2000));
    grab(QStringLiteral("monitor_no_tray_host"));
}
} // namespace
