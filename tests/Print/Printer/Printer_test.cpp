// The shared printer and its preparation: the QPrinter made once at the printer's resolution and kept while
// a handle holds it, the recursive lock, the settings record, and the preparation thread against a private
// print server whose default queue is a cups-pdf queue: what it sets, its one queued completion after the
// lock is let go, a cancel between its steps, an empty handle, no server at all and a deleted default queue.

#include <QMutexLocker>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Print/CPrinter.h"
#include "support/PrivateCups.h"

using namespace tz::test;

namespace
{
// Holds the preparation thread after one step until the test lets it go.
class CStepGate
{
public:
    // Installs the hook as part of construction, so a test has to create the gate before it starts
    // the thread, or step 1 could pass unnoticed.
    explicit CStepGate(int nStep) : m_nStep(nStep)
    {
        // The hook captures this, so it must not outlast the gate; the destructor takes it away
        // again.
        PRINT::CPrinterPreporator::setStepHook(
            [this](int nDone)
            {
                std::unique_lock<std::mutex> lock(m_oMutex);
                // The step is recorded before the comparison, so steps() also lists steps at which
                // the thread was not held.
                m_lstSteps << nDone;
                if (nDone != m_nStep)
                    return;
                // The flag is set under the mutex before the notification, so a waitReached() that
                // begins later still sees that the step was reached.
                m_bReached = true;
                m_oReached.notify_all();
                // Waiting releases the mutex, which lets waitReached(), steps() and open() in
                // while the preparation thread is parked here.
                m_oOpen.wait(lock, [this] { return m_bOpen; });
            });
    }
    ~CStepGate()
    {
        // A failed ASSERT leaves the test body before its own open(), so the gate is opened here
        // as well; otherwise the thread would stay parked in the hook.
        open();
        PRINT::CPrinterPreporator::setStepHook({});
    }
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        // Returns false if the step has not come within 20 seconds, so a preparation that hangs
        // fails the test instead of blocking it.
        return m_oReached.wait_for(lock, std::chrono::seconds(20), [this] { return m_bReached; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        // The flag never goes back to false, so a second open(), such as the destructor's after
        // the test's, changes nothing.
        m_bOpen = true;
        m_oOpen.notify_all();
    }
    QList<int> steps()
    {
        // The preparation thread appends to the list from the hook, so the copy is taken under the
        // same mutex.
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_lstSteps;
    }

private:
    int m_nStep;
    std::mutex m_oMutex;
    std::condition_variable m_oReached;
    std::condition_variable m_oOpen;
    bool m_bReached = false;
    bool m_bOpen = false;
    QList<int> m_lstSteps;
};

class PrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oDir.isValid());
        // No test depends on a print server it did not start.
        CPrivateCups::pointAtNoServer(m_oDir.path());
    }

    // Runs a preparation of the printer to its end; whether it completed.
    static bool prepare(const PRINT::PrinterContainer& printer, int* pnCompletions = nullptr)
    {
        // The test never deletes the thread object. The QPointer turns null when the object is
        // destroyed, and that is how the wait below sees the end of the run.
        QPointer<PRINT::CPrinterPreporator> pThread = new PRINT::CPrinterPreporator({}, printer);
        // Connected before start() so that an early completion is counted; the spy keeps its count
        // after the sender is gone.
        QSignalSpy spy(pThread.data(), &PRINT::CPrinterPreporator::signal_complete);
        pThread->start(QThread::InheritPriority);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pThread.isNull(); }, 20000));
        // One more turn of the event loop, so that anything still queued for this thread is
        // handled before the count is read.
        QCoreApplication::processEvents();
        if (pnCompletions)
            *pnCompletions = int(spy.count());
        // A second completion makes this false just as a missing one does; pnCompletions tells the
        // two apart.
        return spy.count() == 1;
    }

    QTemporaryDir m_oDir;
};

TEST_F(PrinterTest, ThePrinterIsMadeOnceAtItsOwnResolutionAndLivesWhileAHandleHoldsIt)
{
    PRINT::PrinterContainer printer(new PRINT::CPrinter(), false);
    // Declared outside the block so that the address can be compared again once the first handle
    // is gone.
    QPrinter* pFirst = nullptr;
    {
        QMutexLocker<QRecursiveMutex> locker(printer.getIface());
        pFirst = printer->printer();
        ASSERT_NE(pFirst, nullptr);
        // The same address twice shows that the second call returned the existing QPrinter and did
        // not make another.
        EXPECT_EQ(printer->printer(), pFirst);
        // The same thread takes the lock again without waiting.
        QMutexLocker<QRecursiveMutex> again(printer.getIface());
        EXPECT_EQ(pFirst->resolution(), 1200);
        // Switching to PDF output must leave the resolution alone, so it is checked on both sides
        // of this call.
        printer->setPdfOutput(m_oDir.path() + QStringLiteral("/out.pdf"));
        EXPECT_EQ(pFirst->outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(pFirst->resolution(), 1200);
        // 1200 dots per inch divided by 25.4 mm per inch gives 47.244 dots per millimetre.
        EXPECT_NEAR(pFirst->resolution() / 25.4, 47.244, 1e-3);
    }
    // A job's copy keeps the printer after the frame let go of its own.
    PRINT::PrinterContainer copy = printer;
    // Both lockers ended with the block above, so the lock is free before this handle gives up the
    // printer.
    printer = PRINT::PrinterContainer();
    // Two handles held the printer and one has been replaced by an empty one, so a single
    // reference remains.
    EXPECT_EQ(copy->ref(), 1);
    QMutexLocker<QRecursiveMutex> locker(copy.getIface());
    EXPECT_EQ(copy->printer(), pFirst);
}

TEST_F(PrinterTest, TheSettingsRecordHoldsThePrintDefaults)
{
    PRINT::PRINTER_INIT_SETTINGS settings;
    EXPECT_TRUE(settings.printerName.isEmpty());
    EXPECT_EQ(settings.paperSize, 0);
    EXPECT_EQ(settings.option, 0);
    for (double d : settings.margins)
        EXPECT_EQ(d, 5.0001);
    settings.printerName = QStringLiteral("Other");
    settings.paperSize = 3;
    settings.option = 7;
    settings.margins[2] = 1.5;
    // Copied after the changes. Only margins[2] was altered, so margins[0] still at 5.0001 shows
    // that the entries are carried over one by one.
    const PRINT::PRINTER_INIT_SETTINGS copy = settings;
    EXPECT_EQ(copy.printerName, QStringLiteral("Other"));
    EXPECT_EQ(copy.paperSize, 3);
    EXPECT_EQ(copy.option, 7);
    EXPECT_EQ(copy.margins[2], 1.5);
    EXPECT_EQ(copy.margins[0], 5.0001);
}

TEST_F(PrinterTest, AnEmptyHandleSetsNothingUpAndTheThreadStillEndsItself)
{
    QPointer<PRINT::CPrinterPreporator> pThread = new PRINT::CPrinterPreporator({}, PRINT::PrinterContainer());
    QSignalSpy spy(pThread.data(), &PRINT::CPrinterPreporator::signal_complete);
    pThread->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pThread.isNull(); }, 20000));
    // No completion here, unlike the run without a print server, which does have a printer to
    // prepare and reports its end.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PrinterTest, WithoutAnyPrintServerThePreparationCompletesWithoutAName)
{
    PRINT::PrinterContainer printer(new PRINT::CPrinter(), false);
    // Completion means that the preparation ran to its end, not that a queue was found; the empty
    // name below tells the latter.
    EXPECT_TRUE(prepare(printer));
    QMutexLocker<QRecursiveMutex> locker(printer.getIface());
    EXPECT_TRUE(printer->printer()->printerName().isEmpty());
}

class PrinterCupsTest : public PrinterTest
{
protected:
    void SetUp() override
    {
        // The base points the process at no server, so it has to run before the private server is
        // started, not after.
        PrinterTest::SetUp();
        QString strWhy;
        // A skip in SetUp() keeps the test body from running, so machines without the needed tools
        // report a skip and not a failure.
        if (!CPrivateCups::isAvailable(&strWhy))
            GTEST_SKIP() << strWhy.toStdString();
        const bool bStarted = m_oCups.start();
        ASSERT_TRUE(bStarted) << qPrintable(m_oCups.error());
    }
    // GoogleTest calls TearDown() even after a skipped or failed SetUp(), so stop() is also
    // reached when no server was started.
    void TearDown() override { m_oCups.stop(); }

    CPrivateCups m_oCups;
};

TEST_F(PrinterCupsTest, ThePreparationBindsTheDefaultQueueAndSetsThePage)
{
    PRINT::PrinterContainer printer(new PRINT::CPrinter(), false);
    bool bLockFree = false;
    bool bOnGuiThread = false;
    QPointer<PRINT::CPrinterPreporator> pThread = new PRINT::CPrinterPreporator({}, printer);
    // With qApp as the context object, a signal emitted on the preparation thread is queued to the
    // GUI thread, where the lambda runs.
    QObject::connect(pThread.data(), &PRINT::CPrinterPreporator::signal_complete, qApp,
                     [&]
                     {
                         bOnGuiThread = QThread::currentThread() == qApp->thread();
                         // The lock is recursive, so tryLock() would also succeed on a thread that
                         // already holds it. Only together with the thread check above does
                         // success show that the preparation has let go.
                         bLockFree = printer->tryLock();
                         if (bLockFree)
                             printer->unlock();
                     });
    QSignalSpy spy(pThread.data(), &PRINT::CPrinterPreporator::signal_complete);
    pThread->start(QThread::InheritPriority);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pThread.isNull(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(bOnGuiThread);
    EXPECT_TRUE(bLockFree);

    QMutexLocker<QRecursiveMutex> locker(printer.getIface());
    QPrinter* pPrinter = printer->printer();
    EXPECT_EQ(pPrinter->printerName(), QStringLiteral("TarvikPDF"));
    EXPECT_TRUE(pPrinter->fullPage());
    EXPECT_EQ(pPrinter->pageLayout().pageSize().id(), QPageSize::A4);
    const QMarginsF margins = pPrinter->pageLayout().margins(QPageLayout::Millimeter);
    // The thread was given a default settings record, so the margins expected are that record's
    // 5.0001 mm.
    EXPECT_NEAR(margins.left(), 5.0001, 1e-9);
    EXPECT_NEAR(margins.top(), 5.0001, 1e-9);
    EXPECT_NEAR(margins.right(), 5.0001, 1e-9);
    EXPECT_NEAR(margins.bottom(), 5.0001, 1e-9);
    EXPECT_EQ(pPrinter->resolution(), 1200);
}

TEST_F(PrinterCupsTest, ACancelAfterTheFirstStepSetsOnlyTheNameAndTheLockWaits)
{
    PRINT::PrinterContainer printer(new PRINT::CPrinter(), false);
    CStepGate gate(1);
    QPointer<PRINT::CPrinterPreporator> pThread = new PRINT::CPrinterPreporator({}, printer);
    QSignalSpy spy(pThread.data(), &PRINT::CPrinterPreporator::signal_complete);
    pThread->start();
    // Once this returns true, the thread is parked between its first step and the next one, so the
    // checks below do not race with it.
    ASSERT_TRUE(gate.waitReached());
    // The preparation holds the lock: the GUI thread cannot take it now.
    EXPECT_FALSE(printer->tryLock());
    // The cancel is set while the thread is still parked. Opening the gate first could let the
    // thread reach the next step before it sees the cancel.
    pThread->slot_cancel();
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pThread.isNull(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    // Only step 1 was reported, so the run stopped at the first point after the cancel.
    EXPECT_EQ(gate.steps(), QList<int>{1});

    QMutexLocker<QRecursiveMutex> locker(printer.getIface());
    QPrinter* pPrinter = printer->printer();
    EXPECT_EQ(pPrinter->printerName(), QStringLiteral("TarvikPDF"));
    // The name belongs to the first step and the full page to a later one, so the printer is left
    // with its name only.
    EXPECT_FALSE(pPrinter->fullPage());
}

TEST_F(PrinterCupsTest, ADefaultQueueDeletedAfterStartUpLeavesTheNameEmpty)
{
    // The server keeps running without its default queue, which differs from having no server at
    // all; the outcome expected is the same, a completion with an empty name.
    ASSERT_TRUE(m_oCups.tool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("TarvikPDF")}))
        << qPrintable(m_oCups.error());
    PRINT::PrinterContainer printer(new PRINT::CPrinter(), false);
    EXPECT_TRUE(prepare(printer));
    QMutexLocker<QRecursiveMutex> locker(printer.getIface());
    EXPECT_TRUE(printer->printer()->printerName().isEmpty());
}
} // namespace
