// The main program's notification-area icon: its state, frames, tooltip and stop actions as the work
// objects report, the once-per-installation balloons, the menu that is made anew after each hide, and its
// end. The animation thread's steps are the test's; there is no system tray here (offscreen), and the
// icon's own state still follows.

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "CTrayIcon.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "platform/ThreadPriority.h"
#include "support/StepGate.h"

using tz::test::CStepGate;

namespace
{
CSettings& settings()
{
    return CSettings::getInstance();
}

QImage pictureOf(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The frame of the tray resources (kind 1 search, 2 transfer) that the icon shows: "1_3", "idle", "none".
QString frameOf(const QIcon& icon)
{
    const QImage shown = pictureOf(icon);
    if (shown.isNull())
        return QStringLiteral("none");
    if (shown == pictureOf(settings().trayIcon(0, 1)))
        return QStringLiteral("idle");
    for (int nKind = 1; nKind <= 2; ++nKind)
        for (int f = 1; f <= 6; ++f)
            if (shown == pictureOf(settings().trayIcon(nKind, f)))
                return QStringLiteral("%1_%2").arg(nKind).arg(f);
    return QStringLiteral("other");
}

class TrayIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        for (const auto id : {CSettings::SETTING_TRAY_SCAN_SHOWN, CSettings::SETTING_TRAY_IMPORT_SHOWN,
                              CSettings::SETTING_TRAY_UPLOAD_SHOWN})
            settings().setValue(id, QString(), false);
        CTrayIcon::SOptions options;
        options.fnStep = [this]
        {
            m_nStepNice = platform::currentThreadNiceValue();
            m_gate.wait();
        };
        m_pIcon = std::make_unique<CTrayIcon>(options);
        // The thread's first step has hidden the icon.
        ASSERT_TRUE(m_gate.waitArrivals(1));
        deliver();
    }
    void TearDown() override
    {
        m_gate.open();
        m_pIcon.reset();
    }
    // The thread's reports and every queued call reach the icon.
    static void deliver() { QCoreApplication::processEvents(); }
    // One animation step, and what it showed.
    QString step()
    {
        EXPECT_TRUE(m_gate.step());
        deliver();
        return icon().trayIcon()->isVisible() ? frameOf(icon().trayIcon()->icon()) : QStringLiteral("hidden");
    }
    CTrayIcon& icon() { return *m_pIcon; }
    QString tip() { return icon().trayIcon()->toolTip(); }
    // The visible stop actions, in menu order.
    QStringList stopActions()
    {
        QStringList lst;
        for (QAction* pAction : icon().menu()->actions())
            if (pAction->isVisible())
                lst << pAction->text();
        return lst;
    }

    CStepGate m_gate;
    // The nice value of the animation thread, as its last step saw it.
    std::atomic<int> m_nStepNice{-100};
    std::unique_ptr<CTrayIcon> m_pIcon;
};
} // namespace

TEST_F(TrayIconTest, IdleItIsHiddenAndTheSearchAnimatesItsSixFrames)
{
    EXPECT_FALSE(icon().trayIcon()->isVisible());
    EXPECT_EQ(icon().state(), CTrayIcon::STATE_IDLE);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел"));
    EXPECT_TRUE(stopActions().isEmpty());
    EXPECT_EQ(step(), QStringLiteral("hidden")) << "idle steps leave the icon alone";

    icon().setScanning(true);
    EXPECT_EQ(icon().state(), CTrayIcon::STATE_SEARCH);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск"));
    EXPECT_EQ(stopActions(), QStringList{"Остановить поиск"});
    QStringList lstFrames;
    for (int i = 0; i < 7; ++i)
        lstFrames << step();
    EXPECT_EQ(lstFrames, (QStringList{"1_1", "1_2", "1_3", "1_4", "1_5", "1_6", "1_1"}));

    icon().setScanning(false);
    EXPECT_EQ(step(), QStringLiteral("hidden"));
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел"));
    EXPECT_TRUE(stopActions().isEmpty());
}

TEST_F(TrayIconTest, AnImportDuringTheSearchShowsTheTransferAndBothLines)
{
    icon().setScanning(true);
    step();
    icon().setImporting(true);
    EXPECT_EQ(icon().state(), CTrayIcon::STATE_TRANSFER);
    EXPECT_EQ(stopActions(), (QStringList{"Остановить поиск", "Остановить импорт"}));
    EXPECT_TRUE(step().startsWith(QLatin1String("2_")));
    EXPECT_TRUE(step().startsWith(QLatin1String("2_")));
    // No percent yet: no import line.
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск"));
    icon().setImportProgress(40);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск\nЗапущен процесс импорта: 40%"));

    icon().setExporting(true);
    icon().setExportProgress(25);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск\nЗапущен процесс импорта: 40%\n"
                                    "Запущен процесс загрузки имзелок: 25%"));
    EXPECT_EQ(stopActions(), (QStringList{"Остановить поиск", "Остановить импорт", "Остановить загрузку"}));

    // The import ends: the percent is forgotten; the upload keeps the transfer frames.
    icon().setImporting(false);
    EXPECT_EQ(icon().importPercent(), -1);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск\nЗапущен процесс загрузки имзелок: 25%"));
    EXPECT_TRUE(step().startsWith(QLatin1String("2_")));
    icon().setExporting(false);
    EXPECT_EQ(icon().state(), CTrayIcon::STATE_SEARCH);
    EXPECT_TRUE(step().startsWith(QLatin1String("1_")));
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск"));
    EXPECT_EQ(stopActions(), QStringList{"Остановить поиск"});

    // A new import starts without the old percent.
    icon().setImporting(true);
    EXPECT_EQ(icon().importPercent(), -1);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск"));
}

TEST_F(TrayIconTest, APercentOfWorkThatIsNotFlaggedIsIgnored)
{
    const struct
    {
        void (CTrayIcon::*fnProgress)(int);
        int (CTrayIcon::*fnPercent)() const;
    } cases[] = {{&CTrayIcon::setImportProgress, &CTrayIcon::importPercent},
                 {&CTrayIcon::setExportProgress, &CTrayIcon::exportPercent}};
    for (const auto& c : cases)
    {
        (icon().*c.fnProgress)(40);
        EXPECT_EQ((icon().*c.fnPercent)(), -1);
        EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел"));
    }
    // Flagged afterwards, the early percent does not show.
    icon().setImporting(true);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел"));
}

TEST_F(TrayIconTest, EachKindOfWorkAnnouncesItselfOncePerInstallation)
{
    const struct
    {
        std::function<void(CTrayIcon&)> fnStart;
        CSettings::SETTING_ID id;
        const char* szText;
    } cases[] = {
        {[](CTrayIcon& t) { t.showScannerHint(); }, CSettings::SETTING_TRAY_SCAN_SHOWN, "Идет поиск фотографий..."},
        {[](CTrayIcon& t) { t.setImporting(true); }, CSettings::SETTING_TRAY_IMPORT_SHOWN,
         "Идет импорт изображений..."},
        {[](CTrayIcon& t) { t.setExporting(true); }, CSettings::SETTING_TRAY_UPLOAD_SHOWN,
         "Идет загрузка изображений на сервис Dovidar..."},
    };
    for (const auto& c : cases)
    {
        const int nBefore = int(icon().balloons().size());
        c.fnStart(icon());
        // The balloon waits for the event loop.
        EXPECT_EQ(icon().balloons().size(), nBefore) << c.szText;
        deliver();
        ASSERT_EQ(icon().balloons().size(), nBefore + 1) << c.szText;
        EXPECT_EQ(icon().balloons().last(), QString::fromUtf8(c.szText));
        EXPECT_TRUE(settings().value(c.id, QString()).toBool()) << c.szText;
        // Shown once: later starts, in this run or the next, stay quiet.
        c.fnStart(icon());
        deliver();
        EXPECT_EQ(icon().balloons().size(), nBefore + 1) << c.szText;
    }
    m_gate.open();
    m_pIcon.reset();
    m_pIcon = std::make_unique<CTrayIcon>(CTrayIcon::SOptions{[this] { m_gate.wait(); }, nullptr});
    for (const auto& c : cases)
        c.fnStart(icon());
    deliver();
    EXPECT_TRUE(icon().balloons().isEmpty());
}

TEST_F(TrayIconTest, TheScannersCallsFromItsOwnThreadReachTheIconOnTheGuiThread)
{
    IScannerTray* pTray = &icon();
    std::thread scanner(
        [pTray]
        {
            pTray->showScannerHint();
            pTray->setScanning(true);
        });
    scanner.join();
    deliver();
    EXPECT_EQ(icon().balloons(), QStringList{"Идет поиск фотографий..."});
    EXPECT_EQ(icon().state(), CTrayIcon::STATE_SEARCH);
    EXPECT_EQ(tip(), QStringLiteral("Тарвик.Имзел\nИдет поиск"));
    EXPECT_EQ(step(), QStringLiteral("1_1"));
}

TEST_F(TrayIconTest, TheStopActionsCancelAndTheMenuIsMadeAnewAfterEachHide)
{
    QSignalSpy spyImport(&icon(), &CTrayIcon::signal_CancelImport);
    QSignalSpy spyExport(&icon(), &CTrayIcon::signal_CancelExport);
    icon().setImporting(true);
    icon().setExporting(true);
    icon().importAction()->trigger();
    EXPECT_EQ(spyImport.count(), 1);
    EXPECT_EQ(spyExport.count(), 0);
    icon().exportAction()->trigger();
    EXPECT_EQ(spyExport.count(), 1);

    for (int nRound = 0; nRound < 2; ++nRound)
    {
        QPointer<QMenu> pOld = icon().menu();
        ASSERT_TRUE(pOld);
        EXPECT_EQ(icon().trayIcon()->contextMenu(), pOld.data());
        pOld->popup(QPoint(10, 10));
        pOld->hide();
        QMenu* pNew = icon().menu();
        EXPECT_NE(pNew, pOld.data()) << nRound;
        EXPECT_EQ(icon().trayIcon()->contextMenu(), pNew);
        EXPECT_EQ(pNew->actions(),
                  (QList<QAction*>{icon().scannerAction(), icon().importAction(), icon().exportAction()}));
        // The old menu goes on a later pass of the event loop; the actions stay, parented to the icon.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pOld.isNull()) << nRound;
        EXPECT_EQ(icon().importAction()->parent(), &icon());
        EXPECT_EQ(stopActions(), (QStringList{"Остановить импорт", "Остановить загрузку"}));
    }
    icon().exportAction()->trigger();
    EXPECT_EQ(spyExport.count(), 2);
}

TEST_F(TrayIconTest, DestroyDuringAnImportHidesTheIconAtOnceAndEndsTheThread)
{
    icon().setImporting(true);
    step();
    ASSERT_TRUE(icon().trayIcon()->isVisible());
    // A step that the thread has reported but the GUI thread has not yet shown.
    // Counted before the release: a thread that arrives at once must not be waited for a second time.
    const int nArrived = m_gate.arrivals();
    m_gate.release();
    ASSERT_TRUE(m_gate.waitArrivals(nArrived + 1));
    m_gate.open();
    QPointer<QSystemTrayIcon> pTray = icon().trayIcon();
    icon().destroy();
    // The icon and its menu go while the application object exists; the actions stay for the late reports.
    EXPECT_TRUE(pTray.isNull());
    EXPECT_EQ(icon().trayIcon(), nullptr);
    deliver();
    EXPECT_EQ(icon().trayIcon(), nullptr) << "a late step does not bring it back";
    EXPECT_EQ(icon().menu(), nullptr);
    // The work objects may still report meanwhile: nothing shows and nothing breaks.
    icon().setImportProgress(50);
    icon().setImporting(false);
    icon().showScannerHint();
    deliver();
    EXPECT_EQ(icon().trayIcon(), nullptr);
    icon().destroy();
}

TEST_F(TrayIconTest, TheBuiltInStepEndsWithinOneStep)
{
    m_gate.open();
    m_pIcon.reset();
    m_pIcon = std::make_unique<CTrayIcon>(CTrayIcon::SOptions());
    icon().setImporting(true);
    // destroy() wakes the thread's wait rather than waiting for the step to run out; here it must only
    // return (a hang fails the run).
    icon().destroy();
    EXPECT_EQ(icon().trayIcon(), nullptr);
}

TEST_F(TrayIconTest, TheAnimationThreadRunsAtTheLowestPriority)
{
    EXPECT_EQ(m_nStepNice.load(), std::min(19, platform::currentThreadNiceValue() +
                                                   platform::niceValueOf(platform::EThreadPriority::Lowest)));
}

TEST_F(TrayIconTest, AMissingPictureGivesAnEmptyIcon)
{
    EXPECT_TRUE(settings().trayIcon(9, 1).pixmap(QSize(16, 16)).isNull());
    EXPECT_FALSE(settings().trayIcon(1, 6).pixmap(QSize(16, 16)).isNull());
}
