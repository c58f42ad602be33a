// The progress window: its form, how reported fractions reach the indicator (rounded, only on the 50 ms
// tick, only when the percentage changed), cancelling and its switch, deferred closing, and workers that
// report from their own threads without touching a widget.

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Gui/CDialogProgress.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Drives a CProgressDialog through its public slots and checks what its widgets show. A report is
// stored as a fraction first and copied to the indicator later; the tests of values call
// slot_SetProgress() by hand in place of the timer, so both stages can be checked apart. The
// dialog built here is hidden with its timer idle until a test calls start(). The returned pointer
// owns it, except in the slot_close() test, which gives up ownership because the dialog deletes
// itself.
std::unique_ptr<CProgressDialog> makeDialog()
{
    return std::make_unique<CProgressDialog>(QStringLiteral("Применение инструмента \"Резкость\""),
                                             QStringLiteral("Прервать"));
}
} // namespace

TEST(ProgressDialog, TheFormCarriesTheCallersTextsAndStartsAsABusyIndicator)
{
    ASSERT_TRUE(prepareSettingsServices());
    CLoggingSwitch logging;
    CMessageCapture capture;
    auto pDialog = makeDialog();
    // The capture is set up before the dialog is built, so an assertion logged by the constructor
    // is caught too; on failure the logged lines are printed.
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT"))) << capture.lines().join('\n').toStdString();
    EXPECT_EQ(pDialog->objectName(), QStringLiteral("CProgressDialogClass"));
    EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Обработка"));
    EXPECT_EQ(pDialog->minimumSize(), QSize(254, 117));
    EXPECT_EQ(pDialog->maximumSize(), QSize(300, 117));
    EXPECT_FALSE(pDialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(pDialog->label()->text(), QStringLiteral("Применение инструмента \"Резкость\""));
    EXPECT_EQ(pDialog->cancelButton()->text(), QStringLiteral("Прервать"));
    EXPECT_EQ(pDialog->cancelButton()->objectName(), QStringLiteral("pb_Cancel"));
    // The form's fonts are fixed to pixels: Arial 10 pt is 13 px.
    EXPECT_EQ(pDialog->label()->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(pDialog->label()->font().pixelSize(), 13);
    EXPECT_TRUE(pDialog->progressBar()->property("___g_fix_font_fixed").toBool());
    EXPECT_EQ(pDialog->progressBar()->minimum(), 0);
    // A QProgressBar whose minimum and maximum are both 0 shows as busy, so the maximum tells the
    // two states apart: 0 is busy, 100 is a percentage.
    EXPECT_EQ(pDialog->progressBar()->maximum(), 0);
    EXPECT_FALSE(pDialog->isVisible()) << "nothing is shown before start()";
    EXPECT_EQ(pDialog->timer().interval(), 50);

    // Started without a report: busy until the first tick, then 0 %.
    pDialog->start();
    EXPECT_TRUE(pDialog->isVisible());
    EXPECT_TRUE(pDialog->timer().isActive());
    EXPECT_EQ(pDialog->progressBar()->maximum(), 0);
    grabWidget(pDialog.get(), QStringLiteral("progress_busy"));
    // The first tick is due after 50 ms; the 10 s limit only gives slack to a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pDialog->progressBar()->maximum() == 100; }, 10000));
    EXPECT_EQ(pDialog->progressBar()->value(), 0);

    pDialog->updateValue(0.62);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pDialog->progressBar()->value() == 62; }, 10000));
    grabWidget(pDialog.get(), QStringLiteral("progress_62"));

    pDialog->stop();
    EXPECT_FALSE(pDialog->isVisible());
    EXPECT_FALSE(pDialog->timer().isActive());
    // A stopped window is no longer driven by its timer.
    pDialog->updateValue(0.9);
    // The timer is restarted by hand to prove it is cut off: 120 ms covers two periods, and a tick
    // that still counted would move the indicator from 62 to 90.
    pDialog->timer().start();
    QTest::qWait(120);
    EXPECT_EQ(pDialog->progressBar()->value(), 62);
}

TEST(ProgressDialog, ReportsAreHeldAndRoundedToTheNearestPercentAtTheTick)
{
    struct SCase
    {
        double dReport;
        double dStored;
        int nShown;
    };
    // 0.334 gives 33.4 and rounds down to 33, 0.336 gives 33.6 and rounds up to 34, and the exact
    // half 0.5 from 0.005 goes up to 1. Reports outside 0 to 1 are clamped when stored, not when
    // shown. The last case shows that even a report of 0 ends the busy state.
    const SCase cases[] = {
        {0.334, 0.334, 33}, {0.336, 0.336, 34}, {-0.5, 0.0, 0}, {1.7, 1.0, 100}, {0.005, 0.005, 1}, {0.0, 0.0, 0},
    };
    for (const SCase& c : cases)
    {
        auto pDialog = makeDialog();
        pDialog->updateValue(c.dReport);
        EXPECT_DOUBLE_EQ(pDialog->fraction(), c.dStored) << c.dReport;
        // Nothing reaches the indicator before the tick.
        EXPECT_EQ(pDialog->progressBar()->maximum(), 0) << c.dReport;
        pDialog->slot_SetProgress();
        EXPECT_EQ(pDialog->progressBar()->maximum(), 100) << c.dReport;
        EXPECT_EQ(pDialog->progressBar()->value(), c.nShown) << c.dReport;
    }
}

TEST(ProgressDialog, OfTwoReportsInOnePeriodOnlyTheLaterShowsAndADirectValueLastsUntilTheNextChange)
{
    auto pDialog = makeDialog();
    pDialog->updateValue(0.2);
    pDialog->updateValue(0.7);
    pDialog->slot_SetProgress();
    EXPECT_EQ(pDialog->progressBar()->value(), 70);

    // A direct value stays while the rounded fraction equals the indicator's value...
    pDialog->setValue(70);
    // The stored 0.7 rounds to 70, which the indicator already has, so this tick changes nothing.
    pDialog->slot_SetProgress();
    EXPECT_EQ(pDialog->progressBar()->value(), 70);
    // ... and is replaced at the next tick whose percentage differs from it.
    pDialog->setValue(42);
    EXPECT_EQ(pDialog->progressBar()->value(), 42);
    // setValue() left the stored 0.7 untouched, so the tick finds 70 against 42 and puts 70 back.
    pDialog->slot_SetProgress();
    EXPECT_EQ(pDialog->progressBar()->value(), 70);

    // A direct value on the busy indicator is taken as it is; the first tick turns it into a percentage.
    auto pBusy = makeDialog();
    // With the range 0 to 0 QProgressBar accepts a value beyond its maximum, hence 99 is kept.
    pBusy->setValue(99);
    EXPECT_EQ(pBusy->progressBar()->value(), 99);
    pBusy->slot_SetProgress();
    EXPECT_EQ(pBusy->progressBar()->maximum(), 100);
    // No fraction was ever reported here, so the stored one is 0 and replaces the 99.
    EXPECT_EQ(pBusy->progressBar()->value(), 0);
}

TEST(ProgressDialog, CancelIsAnnouncedUntilDisabledThenTheWindowIsGreyAndRefusesToClose)
{
    auto pDialog = makeDialog();
    QSignalSpy spyCanceled(pDialog.get(), &CProgressDialog::canceled);
    QSignalSpy spyRejected(pDialog.get(), &QDialog::rejected);
    pDialog->start();

    QTest::mouseClick(pDialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(spyCanceled.count(), 1);
    EXPECT_TRUE(pDialog->isVisible()) << "the window does nothing itself on cancel";

    pDialog->slot_disableCancel();
    EXPECT_TRUE(pDialog->isCancelDisabled());
    EXPECT_FALSE(pDialog->isEnabled());
    EXPECT_FALSE(pDialog->cancelButton()->isEnabled());
    // A greyed button would swallow a mouse click, so the slot is called directly: it has to check
    // the switch itself.
    pDialog->on_pb_Cancel_clicked();
    EXPECT_EQ(spyCanceled.count(), 1);
    // The close is refused as a whole: close() returns false, the window stays and rejected() is
    // not emitted.
    EXPECT_FALSE(pDialog->close());
    EXPECT_TRUE(pDialog->isVisible());
    EXPECT_EQ(spyRejected.count(), 0);

    pDialog->disableProgressCancel(false);
    EXPECT_TRUE(pDialog->isEnabled());
    pDialog->on_pb_Cancel_clicked();
    EXPECT_EQ(spyCanceled.count(), 2);
    // Closing is rejecting.
    EXPECT_TRUE(pDialog->close());
    EXPECT_EQ(spyRejected.count(), 1);
    EXPECT_FALSE(pDialog->isVisible());
}

TEST(ProgressDialog, CloseGreysTheWindowAndDeletesItOnALaterPassWithoutACloseEvent)
{
    // A unique_ptr would delete the dialog a second time. The QPointer turns null when the dialog
    // is destroyed, which makes the moment of deletion visible.
    QPointer<CProgressDialog> pDialog = makeDialog().release();
    QSignalSpy spyRejected(pDialog.data(), &QDialog::rejected);
    pDialog->start();
    pDialog->slot_close();
    ASSERT_FALSE(pDialog.isNull());
    EXPECT_FALSE(pDialog->isEnabled());
    EXPECT_TRUE(pDialog->isCancelDisabled());
    // Deferred deletions are delivered by naming their event type; an ordinary pass of
    // processEvents() may leave them pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pDialog.isNull());
    EXPECT_EQ(spyRejected.count(), 0);
}

TEST(ProgressDialog, WorkersReportFromTheirThreadsAndOnlyTheGuiThreadChangesTheWidgets)
{
    auto pDialog = makeDialog();
    const QString strOriginal = pDialog->label()->text();
    std::atomic<bool> bGo{false};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int nWorker = 0; nWorker < 4; ++nWorker)
        workers.emplace_back(QThread::create(
            [&, nWorker]
            {
                // The threads spin here until all have been started, so that their reports really
                // overlap.
                while (!bGo)
                    QThread::yieldCurrentThread();
                for (int i = 0; i <= 200; ++i)
                {
                    // Worker n climbs from 0 to (n + 1) * 0.2, so the fourth one sets the upper
                    // bound of 0.8 checked below.
                    pDialog->updateValue((nWorker + 1) * 0.2 * i / 200.0);
                    if (i % 50 == 0)
                        pDialog->setLabelText(QStringLiteral("Шаг %1.%2").arg(nWorker).arg(i));
                }
                // Workers 0 and 2 disable cancelling, 1 and 3 enable it. Which call is queued last
                // is open, so the final state is not checked.
                pDialog->disableProgressCancel(nWorker % 2 == 0);
            }));
    for (auto& pWorker : workers)
        pWorker->start();
    bGo = true;
    // wait() blocks the GUI thread without running its event loop, so the queued changes are still
    // pending when the widgets are checked.
    for (auto& pWorker : workers)
        ASSERT_TRUE(pWorker->wait(30000));

    // The workers only stored a fraction and queued their changes.
    const double dFraction = pDialog->fraction();
    EXPECT_GE(dFraction, 0.0);
    EXPECT_LE(dFraction, 0.8);
    EXPECT_EQ(pDialog->label()->text(), strOriginal);
    EXPECT_EQ(pDialog->progressBar()->maximum(), 0);
    EXPECT_TRUE(pDialog->isEnabled());

    QCoreApplication::processEvents();
    // Any worker's text may have been queued last, so only the common beginning is compared.
    EXPECT_TRUE(pDialog->label()->text().startsWith(QStringLiteral("Шаг "))) << pDialog->label()->text().toStdString();
    pDialog->slot_SetProgress();
    // start() was not called, so no timer tick can come before this one.
    EXPECT_EQ(pDialog->progressBar()->value(), qRound(dFraction * 100));
}
