// The application object's system events without a second application object: the print dialog's
// button, font smoothing and theme changes, and volume arrivals turned into device commands.

#include <QApplication>
#include <QDialog>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include "CApplication.h"
#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Settings/CSettings.h"
#include "platform/FixedVolumes.h"
#include "platform/MountTable.h"
#include "tools/WinUtils.h"

using platform::SVolumeChange;

namespace
{
// Counts repaints without drawing anything, so a test can tell that a repaint took place by
// comparing two readings.
class CPaintCounter : public QWidget
{
public:
    int m_nPaints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++m_nPaints; }
};

// One run of command 10.
struct SDeviceCommand
{
    bool bChecked = false;
    bool bData = false;
    // Stays at -1 when the command came without data, so that it cannot be mistaken for the kind 0
    // that an arrival carries.
    int nKind = -1;
    QStringList lstPaths;
};

// Records each run of the device command and each change notice of the computer's folder, so the
// tests can compare how many of both a batch of volume changes causes.
class DeviceArrivalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CContentProvider& provider = CContentProvider::getInstance();
        // The provider is a process-wide singleton; it is emptied and given a new catalogue so
        // that items of an earlier test do not carry over.
        provider.destroy();
        provider.setCatalog(std::make_unique<CProviderCatalog>());
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_DEVICE_CHANGED,
                                                     [this](bool bChecked, void* pData)
                                                     {
                                                         SDeviceCommand command;
                                                         command.bChecked = bChecked;
                                                         command.bData = pData != nullptr;
                                                         // The fields are copied during the call, so the
                                                         // checks made later do not depend on how long the
                                                         // request object lives.
                                                         if (pData)
                                                         {
                                                             const auto* p = static_cast<SImportRequest*>(pData);
                                                             command.nKind = p->nKind;
                                                             command.lstPaths = p->lstPaths;
                                                         }
                                                         m_lstCommands << command;
                                                         return 0;
                                                     });
        // The computer's folder as the disk tree holds it: its change notices are counted.
        const quint64 nComputer = TWindowsSingleton<COvideraDB>::getInstance().computerFolderID();
        ASSERT_NE(nComputer, 0u);
        m_computer = provider.folderItem(nComputer, provider.rootFolders(COvideraDB::FT_DESKTOP));
        // The connection has no receiver object, so it lasts as long as the item that sends. The
        // fixture keeps a reference to that item in m_computer.
        QObject::connect(m_computer.getIface(), &CAbstractItem::signal_ItemUpdated, [this] { ++m_nRefreshes; });
    }
    void TearDown() override
    {
        // The handler captures this fixture, and the command manager outlives it, so the handler
        // has to go before the fixture does.
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_DEVICE_CHANGED, {});
        platform::setMountTableSource({});
        platform::setMountedVolumesSource({});
        // The item is released before the provider is destroyed, so the fixture holds no reference
        // into it at that point.
        m_computer = nullptr;
        CContentProvider::getInstance().destroy();
    }

    // By default the volume counts as not examined, which differs from examined and found without
    // pictures. Both cases appear in the tests below.
    static SVolumeChange arrival(const char* szRoot, SVolumeChange::KIND eKind, bool bExamined = false,
                                 bool bPictures = false)
    {
        SVolumeChange change;
        change.strRoot = QString::fromLatin1(szRoot);
        change.eKind = eKind;
        change.bArrived = true;
        change.bExamined = bExamined;
        change.bHasPictures = bPictures;
        return change;
    }
    static SVolumeChange removal(const char* szRoot, SVolumeChange::KIND eKind)
    {
        SVolumeChange change = arrival(szRoot, eKind);
        change.bArrived = false;
        return change;
    }

    FolderItemContainer m_computer;
    int m_nRefreshes = 0;
    QList<SDeviceCommand> m_lstCommands;
};

TEST(PrintDialogFix, TheNextShownDialogsPrintButtonReadsOk)
{
    CPrintDialogFixer fixer;
    // A filter on the application object sees the events of all the objects in its thread, so the
    // fixer needs no link to the dialog.
    qApp->installEventFilter(&fixer);
    const struct
    {
        bool bAsked;
        const char* szLabel;
        const char* szShown;
    } aCases[] = {
        {true, "&Печать", "OK"},
        {true, "&Print", "OK"},
        {true, "Печать", "Печать"},
        {false, "&Print", "&Print"},
    };
    for (const auto& c : aCases)
    {
        fixer.setFixPrintDialog(c.bAsked);
        QDialog dialog;
        QPushButton cancel(QStringLiteral("Отмена"), &dialog);
        QPushButton print(QString::fromUtf8(c.szLabel), &dialog);
        // show() delivers the show event before it returns, so the label can be compared without
        // running the event loop.
        dialog.show();
        EXPECT_EQ(print.text(), QString::fromUtf8(c.szShown)) << c.szLabel;
        EXPECT_EQ(cancel.text(), QStringLiteral("Отмена"));
        // The flag clears once a button was relabelled; the next dialog keeps its label.
        EXPECT_EQ(fixer.fixPrintDialog(), c.bAsked && print.text() != QStringLiteral("OK")) << c.szLabel;
        // The label without an ampersand is not relabelled and leaves the request standing. It is
        // withdrawn here so that it does not reach a later dialog.
        fixer.setFixPrintDialog(false);
    }
    // One request and two dialogs open at the same time: the first uses it up, so the identical
    // button of the second keeps its text.
    fixer.setFixPrintDialog(true);
    {
        QDialog first;
        QPushButton print(QStringLiteral("&Print"), &first);
        first.show();
        QDialog second;
        QPushButton again(QStringLiteral("&Print"), &second);
        second.show();
        EXPECT_EQ(print.text(), QStringLiteral("OK"));
        EXPECT_EQ(again.text(), QStringLiteral("&Print"));
    }
    // The fixer is a local object, while the application object lives on.
    qApp->removeEventFilter(&fixer);
}

TEST(FontSmoothing, AChangeEmptiesThePixmapCacheStoresTheStateAndRepaints)
{
    CSettings& settings = CSettings::getInstance();
    // The settings are shared by the whole process, and another test may have initialised them
    // already.
    if (!settings.isInitialised())
        settings.init(g_tickCount());
    CPaintCounter window;
    window.show();
    // Repaints reach a window once it is exposed, so counting before that would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const int nClearType : {0, 1})
    {
        g_overrideClearType(nClearType);
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        // Serves as a probe: it can be found under this key until the cache is emptied.
        QPixmapCache::insert(QStringLiteral("font_smoothing_probe"), pixmap);
        // Paints still pending from showing the window or from the previous pass are run first, so
        // a later rise of the counter comes from the change itself.
        QCoreApplication::processEvents();
        const int nPaints = window.m_nPaints;
        g_applyFontSmoothingChange();
        QPixmap found;
        EXPECT_FALSE(QPixmapCache::find(QStringLiteral("font_smoothing_probe"), &found));
        EXPECT_EQ(settings.value(CSettings::SETTING_CLEARTYPE, QString()).toBool(), nClearType == 1);
        // The repaint arrives through the event loop, so it is waited for, unlike the cache and
        // the setting, which are checked directly after the call.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.m_nPaints > nPaints; }));
    }
    g_overrideClearType(-1);
}

TEST_F(DeviceArrivalsTest, ARemovableDriveWithPicturesBecomesTheDeviceCommandLater)
{
    CDeviceArrivals devices;
    devices.slot_volumesChanged({arrival("/media/usb", SVolumeChange::VC_REMOVABLE, true, true)});
    // Neither the command nor the refresh happens inside the slot; both come later from the event
    // loop.
    EXPECT_TRUE(m_lstCommands.isEmpty());
    EXPECT_EQ(m_nRefreshes, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstCommands.isEmpty(); }));
    ASSERT_EQ(m_lstCommands.size(), 1);
    // True marks an arrival; the removals further down send the same command with false and no
    // data.
    EXPECT_TRUE(m_lstCommands[0].bChecked);
    EXPECT_EQ(m_lstCommands[0].nKind, 0);
    EXPECT_EQ(m_lstCommands[0].lstPaths, QStringList{"/media/usb"});
    EXPECT_EQ(m_nRefreshes, 1);
}

TEST_F(DeviceArrivalsTest, ArrivalsWithinTheWaitGiveOneCommandWithTheLater)
{
    CDeviceArrivals devices;
    devices.slot_volumesChanged({arrival("/media/a", SVolumeChange::VC_REMOVABLE, true, true)});
    // The second arrival comes before any event is run, so the first is still waiting. It takes
    // the first one's place, and /media/a does not appear in the command.
    devices.slot_volumesChanged({arrival("/media/b", SVolumeChange::VC_OPTICAL, true, true)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstCommands.isEmpty(); }));
    // The wait above ends with the first command; this extra time would let a separate one for the
    // other drive show itself.
    QTest::qWait(100);
    ASSERT_EQ(m_lstCommands.size(), 1);
    EXPECT_EQ(m_lstCommands[0].lstPaths, QStringList{"/media/b"});
}

TEST_F(DeviceArrivalsTest, OtherArrivalsOnlyRefreshAndRemovalsSendTheCommandWithoutData)
{
    CDeviceArrivals devices;
    // No pictures, a fixed disk, a network mount; then a removable one not examined in its batch.
    devices.slot_volumesChanged({arrival("/data", SVolumeChange::VC_FIXED),
                                 arrival("/media/empty", SVolumeChange::VC_REMOVABLE, true, false),
                                 arrival("/media/later", SVolumeChange::VC_REMOVABLE)});
    devices.slot_volumesChanged({arrival("/mnt/share", SVolumeChange::VC_NETWORK)});
    // Nothing is left scheduled, so the counts below are final without waiting.
    EXPECT_FALSE(devices.isWaiting());
    // One refresh for each batch, not for each volume: three arrivals in the first call and one in
    // the second give 2.
    EXPECT_EQ(m_nRefreshes, 2);
    EXPECT_TRUE(m_lstCommands.isEmpty());

    devices.slot_volumesChanged(
        {removal("/media/a", SVolumeChange::VC_REMOVABLE), removal("/data", SVolumeChange::VC_FIXED)});
    // Removals are not delayed or merged: two volumes give two commands before the slot returns,
    // and the fixed disk counts like the removable one.
    ASSERT_EQ(m_lstCommands.size(), 2);
    for (const SDeviceCommand& command : std::as_const(m_lstCommands))
    {
        EXPECT_FALSE(command.bChecked);
        EXPECT_FALSE(command.bData);
    }
    // Here each removed volume refreshes on its own, which takes the count from 2 to 4.
    EXPECT_EQ(m_nRefreshes, 4);
}

TEST_F(DeviceArrivalsTest, TheWatchersPictureWalkLeavesTheGuiThreadFree)
{
    // The watcher may read the list on its own thread while the test adds to it, so both sides
    // take this lock.
    QMutex mutex;
    QList<platform::SMount> lstMounts;
    const auto mount = [](const char* szRoot, const char* szSource)
    {
        platform::SMount oMount;
        oMount.strRoot = QString::fromLatin1(szRoot);
        oMount.strFsType = QStringLiteral("vfat");
        oMount.strSource = QString::fromLatin1(szSource);
        return oMount;
    };
    // The root is mounted before the watcher starts, so it belongs to the starting state and is
    // not an arrival.
    lstMounts << mount("/", "/dev/sda1");
    platform::setMountTableSource(
        [&]
        {
            QMutexLocker locker(&mutex);
            return lstMounts;
        });
    // An empty list keeps the volumes of the machine running the test out of the result.
    platform::setMountedVolumesSource([] { return QList<platform::SVolume>(); });
    // Declared before the watcher's owner, so both flags are still there when that object is
    // destroyed and the walk can go on reading them.
    std::atomic<bool> bWalking{false};
    std::atomic<bool> bRelease{false};
    CDeviceArrivals devices;
    devices.watcher().setInterval(10);
    // The walk stays in this loop until the test lets it go, which makes a slow drive repeatable.
    // Returning true reports pictures, without which no command would follow.
    devices.watcher().setPictureWalk(
        [&](const QString&)
        {
            bWalking = true;
            while (!bRelease)
                QThread::msleep(5);
            return true;
        });
    devices.watcher().start();
    // Several intervals of 10 ms, so that the watcher can take its first look at the table while
    // the card is still absent.
    QTest::qWait(30);
    {
        QMutexLocker locker(&mutex);
        lstMounts << mount("/media/card", "/dev/sdb1");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return bWalking.load(); }));
    // While the drive is walked the GUI thread goes on with its events.
    bool bTimerRan = false;
    // A timer of zero runs as soon as the event loop is reached. If the walk held this thread, it
    // could not fire before bRelease is set below.
    QTimer::singleShot(0, [&] { bTimerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bTimerRan; }));
    bRelease = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstCommands.isEmpty(); }));
    EXPECT_EQ(m_lstCommands[0].lstPaths, QStringList{"/media/card"});
    devices.watcher().stop();
}
} // namespace
