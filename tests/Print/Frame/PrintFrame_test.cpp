// The print frame against a private print server whose default is a cups-pdf queue: the count of chosen
// pictures, the preparation behind locked controls (quick without a dialog, held with one that cancels),
// printer and paper, the printer dialog, printing into a PDF checked through pdftoppm, cancelling, the
// selection and Esc, the way to the editor, the window state, and the failures: no printer at all, a job the
// queue refuses, a garbage window state. With TZ_GRAB_DIR the frame is grabbed over six pictures.

#include <QDataStream>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "CCmdManager.h"
#include "CDialogProgress.h"
#include "Cache/CCache.h"
#include "CmdRequests.h"
#include "List/CImageViewer.h"
#include "Print/CFrame.h"
#include "Print/CImageSizes_ListView.h"
#include "Print/CPagesView.h"
#include "Print/CPrintTask.h"
#include "Print/CPrinter.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/PrivateCups.h"
#include "support/WidgetGrab.h"
#include "ui_CPrinterFrame.h"

using namespace tz::test;

namespace
{
// The print server's queue works at 1200 dots to the inch, so one millimetre is about 47.24 dots
// and the 5 mm margin about 236.2.
constexpr double c_dDotsPerMm = 1200 / 25.4;

// Runs a program to its end and hands back what it wrote to standard output. The exit code isn't
// looked at: a program that can't start fails the expectation, and the caller then works on an
// empty string.
QString tool(const QString& strProgram, const QStringList& lstArgs)
{
    QProcess process;
    process.start(strProgram, lstArgs);
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One print server serves the whole suite, while the catalogue setup, the folder, the frame and
// the recorded boxes belong to a single test. A test usually makes its pictures, passes them to
// open(), and then reads the frame through ui().
class PrintFrameTest : public ::testing::Test
{
protected:
    // Starting a server once per suite saves doing it for each test. When the server isn't
    // available or doesn't start, s_pCups stays null, and SetUp() turns that into a skip instead
    // of a failure.
    static void SetUpTestSuite()
    {
        QString strWhy;
        if (!CPrivateCups::isAvailable(&strWhy))
            return;
        s_pCups = new CPrivateCups;
        if (!s_pCups->start())
        {
            delete s_pCups;
            s_pCups = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_pCups;
        s_pCups = nullptr;
    }
    void SetUp() override
    {
        // This runs before the skip, so the services are ready either way. TearDown() runs after a
        // skip too, and it copes because the frame pointer is still null then.
        ASSERT_TRUE(prepareSettingsServices());
        if (!s_pCups)
            GTEST_SKIP() << "no private print server here";
        ASSERT_TRUE(m_oDir.isValid());
        // Stands in for the modal box, which would otherwise wait for a user. Each box is kept as
        // "title|text" and answered with Ok, so a test can compare both parts in one string.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        // Deleting through the QPointer does nothing when the frame has already closed and
        // destroyed itself. The frame goes before the runners are reset, so a box raised during
        // its destruction still reaches the recording runner.
        delete m_pFrame.data();
        PRINT::CPrinterPreporator::setStepHook({});
        PRINT::CPrintTask::setTickHook({});
        PRINT::CFrame::setPrintDialogRunner({});
        // The runner is static and captures this fixture, so leaving it set would let the next
        // test write into a destroyed object.
        CCmdManager::setMessageBoxRunner({});
        // The cache is a singleton that outlives the test, and pictures() hands out ids from 100
        // again each time, so entries left here could be served for another test's files.
        for (quint64 nId : std::as_const(m_lstIds))
            CCache::getInstance().remove(qint64(nId));
    }

    // Writes a real JPEG and registers it with its pixel size, so that the frame loads it like any
    // other picture. The default 450 x 650 has the same proportions as the 90 x 130 print cell, so
    // the picture fills that cell to its corners, which the printed page is later checked for.
    ImageItemContainer picture(quint64 nId, const QColor& colour, const QSize& size = QSize(450, 650))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        EXPECT_TRUE(writePicture(image, strPath, FIF_JPEG));
        m_oSetup.pCatalog->addImage(nId, QStringLiteral("p%1.jpg").arg(nId), strPath, 1);
        m_oSetup.pCatalog->setSortValue(nId, QLM::MF_WIDTH, image.width());
        m_oSetup.pCatalog->setSortValue(nId, QLM::MF_HEIGHT, image.height());
        m_lstIds << nId;
        return CContentProvider::getInstance().imageItem(nId);
    }
    // Gives ids 100, 101 and so on, with the hue moving 67 degrees a step: 0, 67, 134, 201, 268
    // for the first five. The print test recomputes a colour from the index with the same formula,
    // so both places must change together.
    QList<ImageItemContainer> pictures(int n)
    {
        QList<ImageItemContainer> lst;
        for (int i = 0; i < n; ++i)
            lst << picture(100 + i, QColor::fromHsv((i * 67) % 360, 220, 220));
        return lst;
    }

    // Loads the pictures before showing the frame, then waits until it is exposed and unlocked.
    // With bWaitPrepared false it returns at once, which lets a test look at the locked state or
    // at a frame that will close by itself.
    PRINT::CFrame* open(const QList<ImageItemContainer>& lstImages, bool bWaitPrepared = true)
    {
        m_pFrame = new PRINT::CFrame;
        m_pFrame->loadImages(lstImages);
        m_pFrame->resize(1000, 700);
        m_pFrame->show();
        // A frame whose preparation fails may close before the window system shows it.
        if (!bWaitPrepared)
            return m_pFrame.data();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.data()));
        // The frame may destroy itself while the events run, so the pointer is tested before each
        // use.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_pFrame && !m_pFrame->isLocked(); }, 30000));
        return m_pFrame.data();
    }
    Ui::printerMainFrame* ui() const { return m_pFrame->form(); }
    // The controls that have to be disabled during the preparation and enabled after it.
    QList<QWidget*> lockedWidgets() const
    {
        return {ui()->toolButton_doPrint,   ui()->toolButton_edit,        ui()->toolButton_selectAll,
                ui()->toolButton_unselect,  ui()->graphicsView_pages,     ui()->listWidget_imageSizes,
                ui()->frame_prn_settings,   ui()->frame_misc};
    }
    // Waits for the frame to be destroyed, not merely hidden: the QPointer turns null only when
    // the object is gone. Deferred deletions are delivered by hand in each round, so the wait
    // doesn't depend on which event loop would carry them out.
    bool closedAndGone()
    {
        return QTest::qWaitFor(
            [&]
            {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return m_pFrame.isNull();
            },
            30000);
    }
    // Calls the slot by name, so it runs even while its button is disabled. A failed assertion
    // leaves only this helper, not the test that called it.
    void invoke(const char* szSlot) { ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), szSlot)); }
    // Both progress dialogs are children of the frame and of the same class, so the label tells
    // them apart: whichever doesn't carry the preparation's text is taken as the printing one.
    // Null means no print is running.
    CProgressDialog* printDialog() const
    {
        for (CProgressDialog* p : m_pFrame->findChildren<CProgressDialog*>())
            if (p->label()->text() != QStringLiteral("Производится подключение к принтеру ..."))
                return p;
        return nullptr;
    }
    // Redirects the frame's printer into a file, so it has to come after open() and before the
    // print is started. The path is kept because pdfPages() and render() need it when the frame is
    // gone.
    void toPdf()
    {
        m_strPdf = m_oDir.path() + QStringLiteral("/out.pdf");
        m_pFrame->printerHandle()->setPdfOutput(m_strPdf);
    }
    // Cuts the number out of pdfinfo's listing: from "Pages:   3" and the lines below it, the text
    // after the label is trimmed and its first line, "3", converted. A missing or unreadable file
    // gives 0.
    int pdfPages() const
    {
        return tool(QStringLiteral("pdfinfo"), {m_strPdf})
            .section(QStringLiteral("Pages:"), 1)
            .trimmed()
            .section(QLatin1Char('\n'), 0, 0)
            .toInt();
    }
    // Turns one page, counted from 1, into an image. With -singlefile the output name carries no
    // page number, so each call overwrites page.png; the returned image is already loaded and
    // isn't affected.
    QImage render(int nPage, int nDpi) const
    {
        const QString strBase = m_oDir.path() + QStringLiteral("/page");
        tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(nDpi), QStringLiteral("-f"),
                                          QString::number(nPage), QStringLiteral("-l"), QString::number(nPage),
                                          QStringLiteral("-png"), QStringLiteral("-singlefile"), m_strPdf, strBase});
        return QImage(strBase + QStringLiteral(".png"));
    }

    static CPrivateCups* s_pCups;
    SProviderSetup m_oSetup;
    QTemporaryDir m_oDir;
    // Closing destroys the frame from within, so a plain pointer would dangle; this one becomes
    // null and lets closedAndGone() notice.
    QPointer<PRINT::CFrame> m_pFrame;
    QStringList m_lstBoxes;
    // Kept in the order of creation, so a picture's position here is also the index its colour was
    // made from.
    QList<quint64> m_lstIds;
    QString m_strPdf;
};
CPrivateCups* PrintFrameTest::s_pCups = nullptr;

TEST_F(PrintFrameTest, CountsThePicturesAndReloadsWithoutANewPreparation)
{
    // Atomic because the hook runs outside the GUI thread.
    std::atomic<int> nPreparations{0};
    PRINT::CPrinterPreporator::setStepHook(
        [&](int nStep)
        {
            if (nStep == 1)
                ++nPreparations;
        });
    open(pictures(1));
    EXPECT_EQ(ui()->label_selectedItems->text(), QStringLiteral("1 изображение выбрано для печати"));
    // Russian picks the noun form by the last digits: 1 and 21 take the singular, 3 and 22 the
    // form for two to four, while 5, 11 and 12 take the plural. 11 and 12 are here because looking
    // at the last digit alone would get them wrong.
    const struct
    {
        int n;
        const char* szText;
    } cases[] = {{3, "3 изображения выбрано для печати"},   {5, "5 изображений выбрано для печати"},
                 {11, "11 изображений выбрано для печати"}, {21, "21 изображение выбрано для печати"},
                 {22, "22 изображения выбрано для печати"}, {12, "12 изображений выбрано для печати"}};
    for (const auto& c : cases)
    {
        // The same open frame is loaded again, so any preparation started by a reload would raise
        // the counter.
        m_pFrame->loadImages(pictures(c.n));
        EXPECT_EQ(ui()->label_selectedItems->text(), QString::fromUtf8(c.szText));
        EXPECT_EQ(ui()->graphicsView_pages->images().size(), c.n);
    }
    // Gives a preparation wrongly started by the last reload time to reach its first step before
    // the counter is read.
    QTest::qWait(50);
    EXPECT_EQ(nPreparations.load(), 1);
    EXPECT_TRUE(m_lstBoxes.isEmpty()) << qPrintable(m_lstBoxes.join(QLatin1Char('\n')));
}

TEST_F(PrintFrameTest, AQuickPreparationShowsNoDialogAndReadsThePrinter)
{
    // open() doesn't wait here, so the controls are seen while still locked.
    open(pictures(2), false);
    for (QWidget* p : lockedWidgets())
        EXPECT_FALSE(p->isEnabled()) << qPrintable(p->objectName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pFrame->isLocked(); }, 30000));
    for (QWidget* p : lockedWidgets())
        EXPECT_TRUE(p->isEnabled()) << qPrintable(p->objectName());
    EXPECT_EQ(m_pFrame->preparationDialog(), nullptr);
    // The 700 ms check finds the frame unlocked and shows nothing.
    QTest::qWait(800);
    EXPECT_TRUE(m_pFrame->findChildren<CProgressDialog*>().isEmpty() ||
                !m_pFrame->findChildren<CProgressDialog*>().first()->isVisible());

    EXPECT_EQ(ui()->label_printerName->text(), QStringLiteral("TarvikPDF"));
    EXPECT_EQ(ui()->label_paperSize->text(), QStringLiteral("A4 (210x297), Портрет"));
    // The limit is the sheet less its 5 mm margins on both sides: 210 - 10 = 200 and 297 - 10 =
    // 287.
    EXPECT_EQ(ui()->listWidget_imageSizes->sizeLimit(), QSize(200, 287));
    // The preview lays out in the printer's dots: 1200 dpi.
    PRINT::CPagesView* pPages = ui()->graphicsView_pages;
    pPages->setPrinterMode(true);
    // In printer mode the margin is given in dots, 5 x 47.24 = 236.2, which shows that the
    // resolution was read from the printer.
    EXPECT_NEAR(pPages->marginOffset().width(), 5.0 * c_dDotsPerMm, 0.01);
    EXPECT_NEAR(pPages->marginOffset().height(), 5.0 * c_dDotsPerMm, 0.01);
    pPages->setPrinterMode(false);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}

TEST_F(PrintFrameTest, AHeldPreparationShowsItsDialogWhoseCancelClosesTheFrame)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool bGo = false;
    // Holds the preparation at step 1 until bGo is set. Testing the flag inside the wait covers
    // both a spurious wake-up and a release that comes before the wait begins.
    PRINT::CPrinterPreporator::setStepHook(
        [&](int nStep)
        {
            if (nStep != 1)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return bGo; });
        });
    open(pictures(3), false);
    CProgressDialog* pDialog = m_pFrame->preparationDialog();
    ASSERT_NE(pDialog, nullptr);
    // The dialog exists from the start but stays hidden, and appears only when the preparation is
    // still running after the delay.
    EXPECT_FALSE(pDialog->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDialog->isVisible(); }, 5000));
    EXPECT_EQ(pDialog->label()->text(), QStringLiteral("Производится подключение к принтеру ..."));
    EXPECT_EQ(pDialog->cancelButton()->text(), QStringLiteral("Прервать"));
    EXPECT_EQ(pDialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(pDialog->parentWidget(), m_pFrame.data());
    EXPECT_EQ(pDialog->windowTitle(), m_pFrame->windowTitle());
    for (QWidget* p : lockedWidgets())
        EXPECT_FALSE(p->isEnabled()) << qPrintable(p->objectName());
    // Return stays bound while locked: only the assertion.
    invoke("on_toolButton_doPrint_clicked");
    EXPECT_EQ(printDialog(), nullptr);

    // The cancel has to come while the worker is held. Released first, the preparation could
    // finish and unlock the frame before the click, and there would be nothing left to cancel.
    pDialog->cancelButton()->click();
    {
        std::lock_guard<std::mutex> lock(mutex);
        bGo = true;
        cv.notify_all();
    }
    EXPECT_TRUE(closedAndGone());
}

TEST_F(PrintFrameTest, ThePrinterDialogRunsOnTheSharedPrinterUnderItsLock)
{
    open(pictures(2));
    bool bRan = false;
    // Replaces the dialog's modal run, so the lambda acts as the user while the dialog is open.
    PRINT::CFrame::setPrintDialogRunner(
        [&](QPrintDialog* pDialog)
        {
            bRan = true;
            EXPECT_EQ(pDialog->printer(), m_pFrame->printerHandle()->printer());
            EXPECT_EQ(pDialog->parentWidget(), m_pFrame.data());
            // Another thread cannot take the printer while the dialog is open.
            bool bTaken = true;
            // The attempt is made from another thread because a lock that admits its own holder
            // again would prove nothing here. join() comes before bTaken is read, so the plain
            // bool needs no protection.
            std::thread other(
                [&]
                {
                    bTaken = m_pFrame->printerHandle()->tryLock();
                    if (bTaken)
                        m_pFrame->printerHandle()->unlock();
                });
            other.join();
            EXPECT_FALSE(bTaken);
            // What the user chose there stays in the printer.
            pDialog->printer()->setPageOrientation(QPageLayout::Landscape);
        });
    ui()->pushButton_printerSetup->click();
    EXPECT_TRUE(bRan);
    // The click returns only after the runner has finished, so the labels can be read at once.
    // Turning the sheet swaps both the paper size and the limit, 200 x 287 becoming 287 x 200.
    EXPECT_EQ(ui()->label_paperSize->text(), QStringLiteral("A4 (297x210), Альбом"));
    EXPECT_EQ(ui()->listWidget_imageSizes->sizeLimit(), QSize(287, 200));
}

TEST_F(PrintFrameTest, PageSizesAreNamedByTheirId)
{
    // Sizes without a name of their own fall back to "Unknown", as the last two rows show, while
    // Custom is a name in its own right.
    const struct
    {
        QPageSize::PageSizeId eId;
        const char* szName;
    } cases[] = {{QPageSize::A4, "A4"},         {QPageSize::B5, "B5"},           {QPageSize::Letter, "Letter"},
                 {QPageSize::Legal, "Legal"},   {QPageSize::Executive, "Executive"}, {QPageSize::A0, "A0"},
                 {QPageSize::A3, "A3"},         {QPageSize::A9, "A9"},           {QPageSize::B0, "B0"},
                 {QPageSize::B10, "B10"},       {QPageSize::B6, "B6"},           {QPageSize::C5E, "C5E"},
                 {QPageSize::Comm10E, "Comm10E"}, {QPageSize::DLE, "DLE"},       {QPageSize::Folio, "Folio"},
                 {QPageSize::Ledger, "Ledger"}, {QPageSize::Tabloid, "Tabloid"}, {QPageSize::Custom, "Custom"},
                 {QPageSize::A10, "Unknown"},   {QPageSize::EnvelopeC6, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(PRINT::CFrame::_paperSize2String(c.eId), QString::fromLatin1(c.szName)) << c.szName;
}

TEST_F(PrintFrameTest, PrintsTheSheetsInPrinterDotsAndCloses)
{
    const QList<ImageItemContainer> lst = pictures(5);
    open(lst);
    toPdf();
    PRINT::CPagesView* pPages = ui()->graphicsView_pages;
    // Five pictures twice make ten cells. Four of 90 x 130 fit on an A4 sheet, so the sheets hold
    // 4, 4 and 2.
    pPages->slot_setCopyCount(2);
    EXPECT_EQ(ui()->listWidget_imageSizes->currentSize(), QSize(90, 130));
    const double dScaleBefore = pPages->currentScaleX();

    // Where the cells lie on the sheets in printer dots, as the frame will read them.
    pPages->setPrinterMode(true);
    const QSizeF offset = pPages->marginOffset();
    // Read now because the frame, its view and the cells are destroyed once the print succeeds.
    // Each cell keeps its picture's id, so that the expected colour can be found later.
    QList<QList<QPair<QRectF, quint64>>> cells;
    for (PRINT::CPage* pPage : pPages->pages())
    {
        QList<QPair<QRectF, quint64>> lstCells;
        for (CImageViewer* pViewer : pPage->childs())
            lstCells << qMakePair(QRectF(pViewer->pos(), pViewer->boundingRect().size()), quint64(pViewer->imageId()));
        cells << lstCells;
    }
    // Back to the preview, so the print starts from the state a user would leave, and the frame
    // has to switch to printer dots by itself.
    pPages->setPrinterMode(false);
    ASSERT_EQ(cells.size(), 3);

    invoke("on_toolButton_doPrint_clicked");
    CProgressDialog* pDialog = printDialog();
    ASSERT_NE(pDialog, nullptr);
    // Only the first word is compared; the rest of the text is free to change.
    EXPECT_EQ(pDialog->label()->text().left(10), QStringLiteral("Пожалуйста").left(10));
    EXPECT_TRUE(m_pFrame->isLocked());
    // The job is still running, yet the view is already back in preview mode at its old scale:
    // printer mode lasts only as long as the slot.
    EXPECT_FALSE(pPages->isPrinterMode());
    EXPECT_DOUBLE_EQ(pPages->currentScaleX(), dScaleBefore);
    // Return while printing: no second job.
    invoke("on_toolButton_doPrint_clicked");
    EXPECT_EQ(m_pFrame->findChildren<CProgressDialog*>().size(), 1);

    // A successful print closes the frame without help. The PDF is opened only after that.
    ASSERT_TRUE(closedAndGone());
    EXPECT_EQ(pdfPages(), 3);
    // At 100 dpi a millimetre is about 3.9 pixels, so the 1.2 mm used below is nearly 5 pixels
    // away from a cell's edge.
    constexpr int c_nDpi = 100;
    int nChecked = 0;
    for (int nPage = 0; nPage < cells.size(); ++nPage)
    {
        // pdftoppm counts pages from 1, the list of cells from 0.
        const QImage page = render(nPage + 1, c_nDpi);
        ASSERT_FALSE(page.isNull());
        for (const auto& cell : cells[nPage])
        {
            // The printer paints the full page: its origin is the sheet's corner, as the preview's.
            const QRectF rcMm(cell.first.topLeft() / c_dDotsPerMm, cell.first.size() / c_dDotsPerMm);
            const int i = int(m_lstIds.indexOf(cell.second));
            ASSERT_GE(i, 0);
            const QColor expected = QColor::fromHsv((i * 67) % 360, 220, 220);
            // Compares one pixel, found from millimetres: 5 mm x 100 / 25.4 is 19.7, so pixel 20.
            // Each channel may be off by up to 15, since JPEG doesn't keep colours exactly.
            const auto near = [&](const QPointF& ptMm, const QColor& colour)
            {
                const QColor got = page.pixelColor((ptMm * c_nDpi / 25.4).toPoint());
                return std::abs(got.red() - colour.red()) < 16 && std::abs(got.green() - colour.green()) < 16 &&
                       std::abs(got.blue() - colour.blue()) < 16;
            };
            // Inside each corner by 1 mm the picture, outside by 1 mm the white paper or gap: the printed
            // cell lies where the preview had it, within about a millimetre.
            const QMarginsF in(1.2, 1.2, 1.2, 1.2);
            const QRectF rcIn = rcMm.marginsRemoved(in);
            // The gap between cells is about 5 mm, so a point 1.2 mm outside one cell still lies
            // on white paper and not on its neighbour.
            const QRectF rcOut = rcMm.marginsAdded(in);
            for (const QPointF& pt : {rcIn.topLeft(), rcIn.topRight(), rcIn.bottomLeft(), rcIn.bottomRight(),
                                      rcIn.center()})
                EXPECT_TRUE(near(pt, expected)) << nPage << " " << i << " " << pt.x() << "," << pt.y();
            for (const QPointF& pt : {rcOut.topLeft(), rcOut.topRight(), rcOut.bottomLeft(), rcOut.bottomRight()})
                EXPECT_TRUE(near(pt, Qt::white)) << nPage << " " << i << " " << pt.x() << "," << pt.y();
            ++nChecked;
        }
    }
    // Ten cells must really have been compared; empty lists would otherwise pass the loops without
    // a single check.
    EXPECT_EQ(nChecked, 10);
    EXPECT_NEAR(offset.width(), 5.0 * c_dDotsPerMm, 0.01);
}

TEST_F(PrintFrameTest, ACancelledPrintUnlocksAndStays)
{
    open(pictures(5));
    toPdf();
    std::mutex mutex;
    std::condition_variable cv;
    bool bReached = false;
    bool bGo = false;
    // Stops the print task when the hook is given 2, so the cancel lands in the middle of the job
    // and not before or after it.
    PRINT::CPrintTask::setTickHook(
        [&](int nPrinted)
        {
            if (nPrinted != 2)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            bReached = true;
            cv.notify_all();
            cv.wait(lock, [&] { return bGo; });
        });
    invoke("on_toolButton_doPrint_clicked");
    CProgressDialog* pDialog = printDialog();
    ASSERT_NE(pDialog, nullptr);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Blocks the GUI thread without running events. It can end only because the hook is called
        // on the task's own thread.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return bReached; }));
    }
    // Clicked while the task is held, so the cancel is in place before the task goes on. Letting
    // it run first could allow the remaining pictures to be printed.
    pDialog->cancelButton()->click();
    {
        std::lock_guard<std::mutex> lock(mutex);
        bGo = true;
        cv.notify_all();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame && !m_pFrame->isLocked(); }, 30000));
    // Leaves time for a late close to arrive; the frame must still be there afterwards.
    QTest::qWait(50);
    EXPECT_FALSE(m_pFrame.isNull());
    EXPECT_TRUE(m_pFrame->isVisible());
    // What was painted before the cancel is a readable document; pdfPages() would give 0 for a
    // broken one.
    EXPECT_GE(pdfPages(), 1);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}

TEST_F(PrintFrameTest, EscClearsTheSelectionThenCloses)
{
    open(pictures(4));
    CSettings& store = CSettings::getInstance();
    // The stored flag follows the selection: off at the start, on after selecting all, off again
    // after the first Esc.
    EXPECT_FALSE(store.isValueEnabled(CSettings::SETTING_WND_PRINT, QStringLiteral("thumbListHasSelectedItems")));
    ui()->toolButton_selectAll->click();
    EXPECT_EQ(m_pFrame->getItems(true).size(), 4);
    EXPECT_TRUE(store.isValueEnabled(CSettings::SETTING_WND_PRINT, QStringLiteral("thumbListHasSelectedItems")));
    m_pFrame->slot_escape();
    EXPECT_TRUE(m_pFrame->getItems(true).isEmpty());
    EXPECT_FALSE(store.isValueEnabled(CSettings::SETTING_WND_PRINT, QStringLiteral("thumbListHasSelectedItems")));
    EXPECT_FALSE(m_pFrame.isNull());
    // With nothing selected any more, the same key now closes the frame.
    m_pFrame->slot_escape();
    EXPECT_TRUE(closedAndGone());
}

TEST_F(PrintFrameTest, EditSendsEachPictureOnceToTheEditor)
{
    QList<VIEWER::OPEN_DATA> lstSent;
    // The data is copied inside the handler, so the checks don't depend on how long the sender
    // keeps its object.
    CCmdManager::getInstance().setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_EDITOR,
                                                 [&](bool bChecked, void* pData)
                                                 {
                                                     EXPECT_TRUE(bChecked);
                                                     lstSent << *static_cast<VIEWER::OPEN_DATA*>(pData);
                                                     return 1;
                                                 });
    const QList<ImageItemContainer> lst = pictures(3);
    open(lst);
    // Three copies put nine cells on the sheets, but the editor must get three pictures, in the
    // order they were loaded.
    ui()->graphicsView_pages->slot_setCopyCount(3);
    ui()->toolButton_edit->click();
    ASSERT_EQ(lstSent.size(), 1);
    EXPECT_EQ(lstSent[0].eBackFrame, QLM::FRAME_PRINTER);
    EXPECT_EQ(lstSent[0].nCurrent, 0);
    ASSERT_EQ(lstSent[0].lstImages.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lstSent[0].lstImages[i]->id(), lst[i]->id());

    // Only the selected one.
    ui()->graphicsView_pages->pages().first()->childs().first()->setSelected(true);
    ui()->toolButton_edit->click();
    ASSERT_EQ(lstSent.size(), 2);
    ASSERT_EQ(lstSent[1].lstImages.size(), 1);

    // An empty layout sends nothing.
    m_pFrame->loadImages({});
    ui()->toolButton_edit->click();
    EXPECT_EQ(lstSent.size(), 2);
    // The handler sits in a singleton and refers to the local list, so it has to be removed before
    // the test ends.
    CCmdManager::getInstance().setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_EDITOR, {});
}

TEST_F(PrintFrameTest, TheFirstOpeningPlacesTheWindowAndTheNextRestoresIt)
{
    CSettings& store = CSettings::getInstance();
    // Makes the frame take this opening for the first one, which is when it sets its default pane
    // sizes of 250 and 128.
    store.setValue(CSettings::SETTING_SEEN_PRINT, QString(), false);
    open(pictures(2));
    EXPECT_TRUE(store.value(CSettings::SETTING_SEEN_PRINT, QString()).toBool());
    QList<int> lstSizes = ui()->splitter_left->sizes();
    ASSERT_EQ(lstSizes.size(), 4);
    EXPECT_EQ(lstSizes[0], 250);
    EXPECT_EQ(lstSizes[1], 128);
    // Twenty pixels move from the first pane to the third, so the total stays the same and the
    // splitter has no reason to redistribute. 230 also differs from the default 250, so a match
    // later can't come from the defaults.
    lstSizes[0] = 230;
    lstSizes[2] += 20;
    ui()->splitter_left->setSizes(lstSizes);
    // Read back instead of reusing lstSizes, since the splitter may adjust what it is given to its
    // panes' limits.
    const QList<int> lstSaved = ui()->splitter_left->sizes();
    // The state is stored by the time the destructor returns, so it can be read right below.
    delete m_pFrame.data();
    QMap<QString, QVariant> state;
    {
        QDataStream stream(store.value(CSettings::SETTING_WND_PRINT, QString()).toByteArray());
        // The reader has to use the same stream version as the frame's writer, or the map might
        // not decode.
        stream.setVersion(QDataStream::Qt_4_5);
        stream >> state;
    }
    EXPECT_TRUE(state.contains(QStringLiteral("_usersizes")));
    EXPECT_FALSE(state.value(QStringLiteral("_usersizes")).toByteArray().isEmpty());

    open(pictures(2));
    EXPECT_EQ(ui()->splitter_left->sizes(), lstSaved);
}

TEST_F(PrintFrameTest, GarbageInTheWindowStateGivesTheDefaults)
{
    // A value cut short, then a whole one whose entries are of the wrong kinds.
    CSettings::getInstance().setValue(CSettings::SETTING_WND_PRINT, QString(), QByteArray("\x00\x00\x00\x05\xff", 5));
    open(pictures(2));
    EXPECT_EQ(ui()->listWidget_imageSizes->currentSize(), QSize(90, 130));
    // The frame stores its own state as it goes, so it must be gone before the second value is
    // written, or it would overwrite that value.
    delete m_pFrame.data();
    QByteArray baState;
    {
        QDataStream stream(&baState, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_5);
        stream << QMap<QString, QVariant>{{QStringLiteral("_usersizes"), QByteArray("\xff\xff\x01", 3)},
                                          {QStringLiteral("splitter_left"), QStringLiteral("nonsense")}};
    }
    CSettings::getInstance().setValue(CSettings::SETTING_WND_PRINT, QString(), baState);
    open(pictures(2));
    EXPECT_EQ(ui()->listWidget_imageSizes->currentSize(), QSize(90, 130));
    EXPECT_FALSE(m_pFrame->isLocked());
}

TEST_F(PrintFrameTest, AJobTheQueueRefusesWarnsAndStaysOpen)
{
    open(pictures(2));
    QString strOut;
    ASSERT_TRUE(s_pCups->tool(QStringLiteral("cupsreject"), {QStringLiteral("TarvikPDF")}, &strOut))
        << qPrintable(s_pCups->error());
    // toPdf() isn't called here, so the job really goes to the queue and is turned away.
    invoke("on_toolButton_doPrint_clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstBoxes.isEmpty(); }, 60000));
    // The server is shared by the suite, so the queue is opened again before the result is
    // checked.
    s_pCups->tool(QStringLiteral("cupsaccept"), {QStringLiteral("TarvikPDF")});
    EXPECT_EQ(m_lstBoxes.first(), QStringLiteral("Ошибка|Не удалось отправить фотографии на печать. Проверьте "
                                                 "настройки принтера и повторите попытку."));
    EXPECT_FALSE(m_pFrame.isNull());
    EXPECT_FALSE(m_pFrame->isLocked());
}

TEST_F(PrintFrameTest, GrabbedOverSixPictures)
{
    const QString strDir = grabFolder();
    // The pictures are meant for a person to look at, so an ordinary run without the variable
    // skips the test.
    if (strDir.isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    open(pictures(6));
    m_pFrame->resize(1200, 800);
    QTest::qWait(300);
    EXPECT_EQ(ui()->label_selectedItems->text(), QStringLiteral("6 изображений выбрано для печати"));
    EXPECT_TRUE(ui()->label_selectedItems->isVisible());
    grabWidget(m_pFrame.data(), QStringLiteral("print_frame"));
    ui()->graphicsView_pages->pages().first()->childs().at(0)->setSelected(true);
    ui()->graphicsView_pages->pages().first()->childs().at(1)->setSelected(true);
    QTest::qWait(100);
    grabWidget(m_pFrame.data(), QStringLiteral("print_frame_selected"));
}

// No print server at all: no printer data.
class PrintFrameNoPrinterTest : public PrintFrameTest
{
protected:
    // Hides the base's version, so this suite starts no server of its own.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    // Doesn't call the base's SetUp(), which would skip the test because there is no server; here
    // its absence is the very case tested.
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_TRUE(m_oDir.isValid());
        CPrivateCups::pointAtNoServer(m_oDir.path());
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                // Notes the preview's state at the moment the box appears, because the frame is
                // gone by the time the test can ask.
                m_bFrozenAtBox = m_pFrame && ui()->graphicsView_pages->isFrozen();
                return int(QMessageBox::Ok);
            });
    }
    // Starts as true, so the final check fails unless a box was really raised and found the
    // preview unfrozen.
    bool m_bFrozenAtBox = true;
};

TEST_F(PrintFrameNoPrinterTest, WarnsAndCloses)
{
    // Waiting for an unlocked frame would be wrong here, since the failed preparation closes it.
    open(pictures(2), false);
    EXPECT_TRUE(closedAndGone());
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes.first(),
              QStringLiteral("Ошибка|Произошла ошибка получения данных от текущего принтера. Проверьте настройки в "
                             "\"Панели управления\" и повторите попытку."));
    EXPECT_FALSE(m_bFrozenAtBox);
}
} // namespace
