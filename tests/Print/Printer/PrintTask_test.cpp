// The print job: one sheet of three pictures into a PDF (progress, texts, end signals, title, colours in
// their cells), the pictures at their own pixel size, sheet breaks, a sheet without records, the turn and
// the clip, the full-size decode released after its step, cancelling before and during the job, an empty
// job, broken pictures, a printer that cannot begin, the lock free between steps, and through the private
// print server: a job listed as completed and a job the queue refuses.

#include <QDir>
#include <QMutexLocker>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Cache/CCache.h"
#include "Print/CPrintTask.h"
#include "Print/CPrinter.h"
#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/PrivateCups.h"

using namespace tz::test;
using PRINT::CPrintTask;
using Record = PRINT::CPrintTask::SPrintImageTo;

namespace
{
constexpr double c_dDotsPerMm = 1200 / 25.4;

// What a job told the GUI thread, in order.
struct SJobLog
{
    QStringList lstTexts;
    QList<double> lstProgress;
    // Holds lock, failed, close and completed in the order they arrived. The tests compare the
    // whole list, so a changed order fails them as well as a missing signal.
    QStringList lstEvents;
    // Ends the wait in run(). A job that fails or is cancelled must signal completion too, or
    // run() waits out its full minute.
    bool bCompleted = false;
    bool bCanceled = false;
};

class PrintTaskTest : public ::testing::Test
{
protected:
    // The cups fixture runs this first and then puts its own printer in place of the PDF one set
    // here.
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_TRUE(m_oDir.isValid());
        CPrivateCups::pointAtNoServer(m_oDir.path());
        m_printer = PRINT::PrinterContainer(new PRINT::CPrinter(), false);
        m_strPdf = m_oDir.path() + QStringLiteral("/out.pdf");
        m_printer->setPdfOutput(m_strPdf);
        preparePage();
    }
    void TearDown() override
    {
        // The hook is static and the lambdas in it capture locals of a test by reference. Left in
        // place, it would be called by the next test's job after those locals are gone.
        CPrintTask::setTickHook({});
        // The cache outlives a test, and tests share numbers: 60 to 62 stand for different
        // pictures in two of them. An entry left behind could answer for the wrong picture.
        for (quint64 nId : std::as_const(m_lstIds))
            CCache::getInstance().remove(qint64(nId));
    }
    // Works on whatever printer m_printer holds at the time, so it has to be called again after
    // the printer is replaced.
    void preparePage()
    {
        // The printer object is itself the lock that guards its QPrinter. The mutex is recursive,
        // so a caller that already holds it on the same thread does not block here.
        QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
        QPrinter* pPrinter = m_printer->printer();
        // Full page puts the origin at the corner of the paper and not at the margins. The tests
        // look for colours at millimetres counted from that corner.
        pPrinter->setFullPage(true);
        pPrinter->setPageSize(QPageSize(QPageSize::A4));
        pPrinter->setPageMargins(QMarginsF(5.0001, 5.0001, 5.0001, 5.0001), QPageLayout::Millimeter);
    }

    // Writes the image as a PNG, which keeps its colours exactly, and enters it in the catalogue.
    // The number also names the file, so using it twice in one test would overwrite the first
    // picture. The number is noted for TearDown to clear from the cache.
    ImageItemContainer picture(quint64 nId, const QImage& image)
    {
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.png").arg(nId);
        EXPECT_TRUE(writePicture(image, strPath, FIF_PNG));
        m_oSetup.pCatalog->addImage(nId, QStringLiteral("p%1.png").arg(nId), strPath, 1);
        m_oSetup.pCatalog->setSortValue(nId, QLM::MF_WIDTH, image.width());
        m_oSetup.pCatalog->setSortValue(nId, QLM::MF_HEIGHT, image.height());
        m_lstIds << nId;
        return CContentProvider::getInstance().imageItem(nId);
    }
    static QImage solid(const QSize& size, const QColor& colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    // A record filling its cell (mm) with the whole picture stretched over it.
    static Record record(const ImageItemContainer& image, const QRectF& rcMm)
    {
        Record r;
        r.image = image;
        // For a cell at 10, 20 mm of 50 x 40 mm this gives x 472.4, y 944.9, width 2362.2 and
        // height 1889.8.
        r.rectPage = QRectF(rcMm.x() * c_dDotsPerMm, rcMm.y() * c_dDotsPerMm, rcMm.width() * c_dDotsPerMm,
                            rcMm.height() * c_dDotsPerMm);
        // The picture's rectangle counts from the corner of the cell, not of the page, so 0, 0
        // with the cell's size covers it. The proportions are not kept: a 300 x 200 picture in a
        // 50 x 40 mm cell is stretched in height, which does not show with a plain colour.
        r.rectImage = QRect(QPoint(0, 0), r.rectPage.size().toSize());
        return r;
    }

    // Runs the job as the frame does and waits for its end on the GUI thread.
    SJobLog run(QList<QList<Record>> pages, int nPhotos, bool bCancelFirst = false, CPrintTask** ppJob = nullptr)
    {
        SJobLog log;
        auto* pJob = new CPrintTask(nullptr, m_printer, pages, nPhotos);
        // One of the two references is given back by the release() after queueing. Until then the
        // job cannot vanish under the connections made here.
        EXPECT_EQ(pJob->ref(), 2);
        EXPECT_EQ(pJob->priority(nullptr), 20000);
        // As the context of every connection it brings the handlers to the GUI thread, where it
        // lives, so the log needs no lock. It is destroyed before the log, which cuts the
        // connections while their target still exists.
        QObject receiver;
        QObject::connect(pJob, &CPrintTask::signal_printedPagesStr, &receiver,
                         [&](const QString& str) { log.lstTexts << str; });
        QObject::connect(pJob, &CPrintTask::signal_printProgress, &receiver, [&](double d) { log.lstProgress << d; });
        QObject::connect(pJob, &CPrintTask::signal_printLockProgress, &receiver,
                         [&] { log.lstEvents << QStringLiteral("lock"); });
        QObject::connect(pJob, &CPrintTask::signal_printCloseProgress, &receiver,
                         [&] { log.lstEvents << QStringLiteral("close"); });
        QObject::connect(pJob, &CPrintTask::signal_failed, &receiver,
                         [&] { log.lstEvents << QStringLiteral("failed"); });
        QObject::connect(pJob, &CPrintTask::signal_completed, &receiver,
                         [&](bool bCanceled)
                         {
                             EXPECT_EQ(QThread::currentThread(), qApp->thread());
                             log.lstEvents << QStringLiteral("completed");
                             log.bCompleted = true;
                             log.bCanceled = bCanceled;
                         });
        if (bCancelFirst)
            pJob->slot_cancel();
        // Must be set before the job is queued: a tick hook reads this pointer from the worker,
        // possibly as soon as the job starts.
        if (ppJob)
            *ppJob = pJob;
        // Queued only after all connections are made, because signals sent before a connection are
        // lost.
        CActionProcessor::getInstance().addTask(pJob, nullptr, false);
        pJob->release();
        // qWaitFor keeps the event loop running, and that is what delivers the worker's signals. A
        // plain blocking wait would never see the completion.
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.bCompleted; }, 60000));
        return log;
    }

    // Blocks until the program ends and returns what it wrote to standard output. If the program
    // cannot be started, the expectation fails and the result is empty.
    QString tool(const QString& strProgram, const QStringList& lstArgs)
    {
        QProcess process;
        process.start(strProgram, lstArgs);
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    int pdfPages()
    {
        // From "Pages:  2" and the lines after it, this takes all that follows the label, trims
        // it, keeps the first line and reads 2. Without the label the result is 0.
        return tool(QStringLiteral("pdfinfo"), {m_strPdf})
            .section(QStringLiteral("Pages:"), 1)
            .trimmed()
            .section(QLatin1Char('\n'), 0, 0)
            .toInt();
    }
    // The images of the document, as pdfimages lists them: width x height each.
    QList<QSize> pdfImages()
    {
        QList<QSize> lst;
        const QStringList lines =
            tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_strPdf}).split(QLatin1Char('\n'));
        // The first two lines are the column heads and a rule of dashes.
        for (int i = 2; i < lines.size(); ++i)
        {
            // The columns are padded with a varying number of spaces; simplified() folds them so
            // that each part is one column. A row starting "1 0 image 3000 2000" gives 3000 x
            // 2000. Rows of another type, such as soft masks, are passed over.
            const QStringList parts = lines[i].simplified().split(QLatin1Char(' '));
            if (parts.size() > 4 && parts[2] == QStringLiteral("image"))
                lst << QSize(parts[3].toInt(), parts[4].toInt());
        }
        return lst;
    }
    // Page nPage rendered at the resolution.
    QImage render(int nPage, int nDpi)
    {
        // With -singlefile the tool adds no page number, so the result is exactly page.png and
        // each call overwrites the one before. The image is loaded before returning, so earlier
        // results stay valid.
        const QString strBase = m_oDir.path() + QStringLiteral("/page");
        tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(nDpi), QStringLiteral("-f"),
                                          QString::number(nPage), QStringLiteral("-l"), QString::number(nPage),
                                          QStringLiteral("-png"), QStringLiteral("-singlefile"), m_strPdf, strBase});
        return QImage(strBase + QStringLiteral(".png"));
    }
    // Millimetres on the page to a pixel of the rendered page, rounded: 35, 40 mm at 50 dpi is
    // 68.9, 78.7 and so pixel 69, 79.
    static QPoint at(const QPointF& ptMm, int nDpi) { return (ptMm * nDpi / 25.4).toPoint(); }

    // Declared first and so destroyed last: the printer and the folder go while the provider setup
    // still stands.
    SProviderSetup m_oSetup;
    QTemporaryDir m_oDir;
    PRINT::PrinterContainer m_printer;
    QString m_strPdf;
    QList<quint64> m_lstIds;
};

TEST_F(PrintTaskTest, OneSheetOfThreePicturesInTheirCells)
{
    const QList<QColor> colours{QColor(220, 30, 30), QColor(30, 180, 30), QColor(30, 30, 220)};
    QList<Record> sheet;
    // The cells start at 10, 70 and 130 mm and are 50 mm wide, which leaves white gaps of 10 mm.
    // Their centres lie at 35, 95 and 155 mm across and 40 mm down, where the colours are read
    // below.
    for (int i = 0; i < 3; ++i)
        sheet << record(picture(1 + i, solid(QSize(300, 200), colours[i])), QRectF(10 + i * 60, 20, 50, 40));
    const SJobLog log = run({sheet}, 3);
    EXPECT_FALSE(log.bCanceled);
    // Compared without tolerance, so the job has to report the count divided by the total and not
    // add up thirds.
    EXPECT_EQ(log.lstProgress, (QList<double>{1.0 / 3, 2.0 / 3, 1.0}));
    // Compared letter for letter, so any change to the wording in the job has to be made here too.
    // The closing text follows the last picture and does not count as progress.
    EXPECT_EQ(log.lstTexts, (QStringList{QStringLiteral("Отправленно на печать 1 изображений из 3"),
                                         QStringLiteral("Отправленно на печать 2 изображений из 3"),
                                         QStringLiteral("Отправленно на печать 3 изображений из 3"),
                                         QStringLiteral("Завершение печати ...")}));
    EXPECT_EQ(log.lstEvents,
              (QStringList{QStringLiteral("lock"), QStringLiteral("close"), QStringLiteral("completed")}));
    EXPECT_EQ(pdfPages(), 1);
    EXPECT_TRUE(tool(QStringLiteral("pdfinfo"), {m_strPdf}).contains(QStringLiteral("Фотографии")));

    const QImage page = render(1, 50);
    ASSERT_FALSE(page.isNull());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(35 + i * 60, 40), 50)), colours[i], 40)) << i;
    // The first point lies below all cells, the second in the gap from 60 to 70 mm between the
    // first two.
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(100, 150), 50)), Qt::white, 10));
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(65, 40), 50)), Qt::white, 10));
    // The full-size decodes went after their steps.
    for (quint64 nId : std::as_const(m_lstIds))
        EXPECT_TRUE(CContentProvider::getInstance().imageItem(nId)->cachedImage().isEmpty());
}

TEST_F(PrintTaskTest, PicturesKeepTheirOwnPixelsAndCellsTheirPlace)
{
    // Stripes two pixels wide: columns 0 and 1 are black, 2 and 3 white. They survive only if the
    // picture reaches the page without being scaled down.
    QImage columns(600, 400, QImage::Format_RGB32);
    for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 400; ++y)
            columns.setPixel(x, y, (x / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // 600 px drawn 2 inches wide: 300 pixels per inch of its cell.
    QList<Record> sheet{record(picture(10, solid(QSize(3000, 2000), QColor(200, 40, 40))), QRectF(20, 20, 90, 60)),
                        record(picture(11, columns), QRectF(20, 120, 50.8, 33.8667))};
    run({sheet}, 2);
    // On a cell 90 mm wide these 3000 pixels are about 847 to the inch, and the document still has
    // to hold them all.
    EXPECT_TRUE(pdfImages().contains(QSize(3000, 2000)));
    const QImage page = render(1, 300);
    ASSERT_FALSE(page.isNull());
    // At 300 dpi one rendered pixel is one pixel of the picture, so a stripe ends every second
    // pixel and 100 steps meet about 50 changes. The limit of 40 leaves room for smoothing at the
    // stripe edges.
    int nTransitions = 0;
    const int y = at(QPointF(0, 135), 300).y();
    const int x0 = at(QPointF(25, 0), 300).x();
    for (int x = x0; x < x0 + 100; ++x)
        nTransitions += (qGray(page.pixel(x, y)) > 128) != (qGray(page.pixel(x + 1, y)) > 128) ? 1 : 0;
    EXPECT_GT(nTransitions, 40);
    // The red cell's edges lie within 0.2 mm (2.4 px at 300 dpi) of its rectangle.
    const int yMid = at(QPointF(0, 50), 300).y();
    // Stay at -1 if no red is met, and then both edge checks fail.
    int nLeft = -1, nRight = -1;
    for (int x = 0; x < page.width(); ++x)
    {
        if (nearColour(page.pixelColor(x, yMid), QColor(200, 40, 40), 60))
        {
            if (nLeft < 0)
                nLeft = x;
            nRight = x;
        }
    }
    EXPECT_NEAR(nLeft, 20 * 300 / 25.4, 2.4);
    // nRight is the last red pixel, so the edge is one further: 110 mm is 1299.2 px. The left edge
    // at 20 mm is 236.2 px.
    EXPECT_NEAR(nRight + 1, 110 * 300 / 25.4, 2.4);
}

TEST_F(PrintTaskTest, SheetsBreakOnceBeforeTheSecondSheetAndEmptySheetsAreSkipped)
{
    // Two pictures: the test catalogue's thumbnail store keeps blank bitmaps, which a second decode of one
    // small picture would answer with.
    const ImageItemContainer a = picture(20, solid(QSize(100, 100), Qt::red));
    const ImageItemContainer b = picture(21, solid(QSize(100, 100), Qt::red));
    CPrintTask* pJob = nullptr;
    int nBreaks = -1;
    {
        // A record without a picture leaves its cell white but still counts as a step. That is why
        // three photos are announced and three progress values expected for two pictures.
        Record empty = record(ImageItemContainer(), QRectF(10, 10, 40, 40));
        QList<QList<Record>> pages{{record(a, QRectF(10, 10, 40, 40))}, {}, {empty, record(b, QRectF(60, 10, 40, 40))}};
        // The count is copied at every tick, since the job may be gone once run() returns. It
        // stays -1 if the hook never ran.
        CPrintTask::setTickHook([&](int) { nBreaks = pJob ? pJob->newPageCount() : -1; });
        const SJobLog log = run(pages, 3, false, &pJob);
        EXPECT_EQ(log.lstProgress.size(), 3);
    }
    EXPECT_EQ(nBreaks, 1);
    EXPECT_EQ(pdfPages(), 2);
    const QImage page2 = render(2, 50);
    // The first point is in the cell of the second picture, 60 to 100 mm across; the other is in
    // the cell of the record without a picture, 10 to 50 mm.
    EXPECT_TRUE(nearColour(page2.pixelColor(at(QPointF(80, 30), 50)), Qt::red, 40));
    EXPECT_TRUE(nearColour(page2.pixelColor(at(QPointF(30, 30), 50)), Qt::white, 10));
}

TEST_F(PrintTaskTest, ATurnedPictureIsRedOnTopAndACroppedOneStaysInItsCell)
{
    QImage halves(400, 200, QImage::Format_RGB32);
    halves.fill(QColor(30, 30, 220));
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // image any more when it is saved.
    QPainter(&halves).fillRect(0, 0, 200, 200, QColor(220, 30, 30));
    // A portrait cell of 40 x 80 mm: the landscape picture is turned into it.
    Record turned = record(picture(30, halves), QRectF(20, 20, 40, 80));
    const QSizeF cell = turned.rectPage.size();
    turned.rotation = 90;
    // The rectangle is that of the picture before its turn, centred on the cell. For 40 x 80 mm it
    // starts at -20, 20 mm and measures 80 x 40 mm; a quarter turn about the centre then covers
    // the cell exactly. Turned clockwise, the red left half comes out on top.
    turned.rectImage = QRect(int((cell.width() - cell.height()) / 2), int((cell.height() - cell.width()) / 2),
                             int(cell.height()), int(cell.width()));
    // A crop that overflows its cell on both sides.
    Record cropped = record(picture(31, solid(QSize(400, 200), QColor(30, 180, 30))), QRectF(100, 20, 40, 40));
    // The picture runs from 20 mm left of its cell to 20 mm right of it, so unclipped it would
    // cover 80 to 160 mm of the page. The points at 95 and 145 mm lie in that overflow and must
    // stay white.
    cropped.rectImage = QRect(-int(20 * c_dDotsPerMm), 0, int(80 * c_dDotsPerMm), int(40 * c_dDotsPerMm));
    run({{turned, cropped}}, 2);
    const QImage page = render(1, 50);
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(40, 35), 50)), QColor(220, 30, 30), 40));
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(40, 85), 50)), QColor(30, 30, 220), 40));
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(120, 40), 50)), QColor(30, 180, 30), 40));
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(95, 40), 50)), Qt::white, 10));
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(145, 40), 50)), Qt::white, 10));
}

TEST_F(PrintTaskTest, AThumbnailInTheCacheIsDecodedAgainAtFullSizeAndReleased)
{
    ImageItemContainer big = picture(40, solid(QSize(4000, 3000), QColor(200, 120, 30)));
    // Fills the cache with a small version. The check after it makes sure of that: with the full
    // size already cached, the test would not show that the job decodes again.
    ASSERT_FALSE(big->image(QSize(300, 225), false).isEmpty());
    ASSERT_LT(big->cachedImage()->width(), 1000);
    Record r = record(big, QRectF(20, 20, 80, 60));
    // An empty rectangle leaves the placing to the job.
    r.rectImage = QRect();
    run({{r}}, 1);
    EXPECT_EQ(pdfImages(), QList<QSize>{QSize(4000, 3000)});
    EXPECT_TRUE(big->cachedImage().isEmpty());
    // A record without geometry is placed by the fit rule: the whole picture inside the cell.
    const QImage page = render(1, 50);
    EXPECT_TRUE(nearColour(page.pixelColor(at(QPointF(60, 50), 50)), QColor(200, 120, 30), 40));
}

TEST_F(PrintTaskTest, CancellingBeforeAndDuringTheJob)
{
    const ImageItemContainer a = picture(50, solid(QSize(100, 100), Qt::red));
    SJobLog log = run({{record(a, QRectF(10, 10, 40, 40))}}, 1, true);
    EXPECT_TRUE(log.bCanceled);
    EXPECT_TRUE(log.lstProgress.isEmpty());
    // A job cancelled before its start still begins the document, so the file exists but holds no
    // picture.
    EXPECT_TRUE(QFileInfo::exists(m_strPdf));
    EXPECT_TRUE(pdfImages().isEmpty());

    QList<Record> sheet;
    for (int i = 0; i < 5; ++i)
        sheet << record(picture(51 + i, solid(QSize(100, 100), Qt::blue)), QRectF(10 + i * 35, 10, 30, 30));
    CPrintTask* pJob = nullptr;
    CPrintTask::setTickHook(
        [&](int nPrinted)
        {
            // Called on the worker after two pictures. The third is still printed and the cancel
            // takes effect after it, hence three progress values and three images out of five.
            if (nPrinted == 2 && pJob)
                pJob->slot_cancel();
        });
    log = run({sheet}, 5, false, &pJob);
    EXPECT_TRUE(log.bCanceled);
    EXPECT_EQ(log.lstProgress.size(), 3);
    EXPECT_EQ(pdfImages().size(), 3);
}

// The next record's picture is decoded at its full size while one is drawn, and the job lets go of every
// decode: none is left in the cache after the job.
TEST_F(PrintTaskTest, TheNextPictureIsDecodedWhileOneIsDrawnAndNoneStaysCached)
{
    QList<Record> sheet;
    QList<ImageItemContainer> lstItems;
    for (int i = 0; i < 3; ++i)
    {
        lstItems << picture(60 + i, solid(QSize(1200, 900), QColor(40 + 60 * i, 90, 160)));
        sheet << record(lstItems.last(), QRectF(10, 10 + i * 50, 60, 45));
    }
    // Written on the worker and read after run() has seen the completion, which comes later than
    // the last tick.
    bool bAhead = false;
    CPrintTask::setTickHook(
        [&](int nPrinted)
        {
            if (nPrinted != 1)
                return;
            // Between the first step and the second: the second picture, begun during the first drawing.
            for (int i = 0; i < 2000 && !bAhead; ++i)
            {
                // Looks every 5 ms for up to 10 seconds. The loop holds up the job itself, so a
                // picture that is not ready yet can only come from another thread. The full size
                // is asked for because a thumbnail would prove nothing, and the container is
                // dropped each round so the hook keeps no hold on the decode.
                const TIfaceContainer<CFIBitmap> cached = lstItems[1]->cachedImage();
                bAhead = !cached.isEmpty() && cached->size() == QSize(1200, 900);
                if (!bAhead)
                    QThread::msleep(5);
            }
        });
    const SJobLog log = run({sheet}, 3);
    EXPECT_TRUE(bAhead);
    EXPECT_FALSE(log.bCanceled);
    EXPECT_EQ(pdfImages().size(), 3);
    for (ImageItemContainer item : lstItems)
        EXPECT_TRUE(item->cachedImage().isEmpty());
}

TEST_F(PrintTaskTest, EmptyJobsBrokenPicturesAndAPrinterThatCannotBegin)
{
    // A job without sheets still gives a valid document of one blank page and is not taken for a
    // cancelled one.
    SJobLog log = run({}, 0);
    EXPECT_FALSE(log.bCanceled);
    EXPECT_TRUE(log.lstProgress.isEmpty());
    EXPECT_EQ(pdfPages(), 1);
    EXPECT_TRUE(pdfImages().isEmpty());

    const QString strBroken = m_oDir.path() + QStringLiteral("/broken.png");
    QFile file(strBroken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture here");
    file.close();
    m_oSetup.pCatalog->addImage(60, QStringLiteral("broken.png"), strBroken, 1);
    m_oSetup.pCatalog->addImage(61, QStringLiteral("gone.png"), m_oDir.path() + QStringLiteral("/gone.png"), 1);
    // These two were entered by hand and not through picture(), so TearDown has to be told of them
    // here.
    m_lstIds << 60 << 61;
    log = run({{record(CContentProvider::getInstance().imageItem(60), QRectF(10, 10, 40, 40)),
                record(CContentProvider::getInstance().imageItem(61), QRectF(60, 10, 40, 40))}},
              2);
    // An unreadable file and a missing one each count as a step, so the progress still reaches 1
    // and no failure stops the job.
    EXPECT_EQ(log.lstProgress, (QList<double>{0.5, 1.0}));
    EXPECT_TRUE(pdfImages().isEmpty());

    // CI runs as root, where file modes refuse nothing: a folder that does not exist cannot be written.
    const QString strNowhere = m_oDir.path() + QStringLiteral("/missing/out.pdf");
    m_printer->setPdfOutput(strNowhere);
    log = run({{record(picture(62, solid(QSize(50, 50), Qt::red)), QRectF(10, 10, 40, 40))}}, 1);
    // Even when the printer cannot begin, the progress is closed and completion is signalled, with
    // the failure in between. The job does not count as cancelled, and no picture text is sent.
    EXPECT_EQ(log.lstEvents, (QStringList{QStringLiteral("lock"), QStringLiteral("failed"), QStringLiteral("close"),
                                          QStringLiteral("completed")}));
    EXPECT_FALSE(log.bCanceled);
    EXPECT_EQ(log.lstTexts, QStringList{QStringLiteral("Завершение печати ...")});
    EXPECT_FALSE(QFileInfo::exists(strNowhere));
}

TEST_F(PrintTaskTest, TheLockIsFreeBetweenSteps)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool bReached = false, bGo = false;
    // Stops the worker after the first picture until the GUI thread has tried the lock. The
    // conditions on bReached and bGo make both waits right even if the notification comes before
    // the wait begins.
    CPrintTask::setTickHook(
        [&](int nPrinted)
        {
            if (nPrinted != 1)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            bReached = true;
            cv.notify_all();
            cv.wait(lock, [&] { return bGo; });
        });
    QList<Record> sheet{record(picture(70, solid(QSize(100, 100), Qt::red)), QRectF(10, 10, 40, 40)),
                        record(picture(71, solid(QSize(100, 100), Qt::red)), QRectF(60, 10, 40, 40))};
    QList<QList<Record>> pages{sheet};
    // Queued by hand because run() would wait for the end, while this test has to act in the
    // middle of the job.
    auto* pJob = new CPrintTask(nullptr, m_printer, pages, 2);
    bool bDone = false;
    // The handler writes to a local variable, so the test must not return before the job has
    // completed; the last wait sees to that.
    QObject::connect(pJob, &CPrintTask::signal_completed, qApp, [&] { bDone = true; });
    CActionProcessor::getInstance().addTask(pJob, nullptr, false);
    pJob->release();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return bReached; }));
    }
    // The worker waits between two pictures: the GUI thread takes the printer at once.
    EXPECT_TRUE(m_printer->tryLock());
    // The lock has to be given back before the worker goes on, since the job needs the printer for
    // its second picture.
    m_printer->unlock();
    {
        // Set under the mutex so that the change cannot fall between the worker's check of bGo and
        // its going to sleep, where the notification would be missed.
        std::lock_guard<std::mutex> lock(mutex);
        bGo = true;
        cv.notify_all();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return bDone; }, 60000));
}
class PrintTaskCupsTest : public PrintTaskTest
{
protected:
    void SetUp() override
    {
        PrintTaskTest::SetUp();
        QString strWhy;
        if (!CPrivateCups::isAvailable(&strWhy))
            GTEST_SKIP() << qPrintable(strWhy);
        const bool bStarted = m_oCups.start();
        ASSERT_TRUE(bStarted) << qPrintable(m_oCups.error());
        // Taken before any job is sent; the test later waits until there are more files than this.
        m_setBefore = outputs();
        // The printer from the base class writes to a PDF file. A new one is bound to the queue by
        // name, and its page has to be prepared afresh.
        m_printer = PRINT::PrinterContainer(new PRINT::CPrinter(), false);
        {
            QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
            m_printer->printer()->setPrinterName(QStringLiteral("TarvikPDF"));
        }
        preparePage();
    }
    void TearDown() override
    {
        m_oCups.stop();
        // What cups-pdf wrote for these jobs goes with them.
        const QSet<QString> setAfter = outputs();
        for (const QString& strPath : setAfter)
            if (!m_setBefore.contains(strPath))
                QFile::remove(strPath);
        PrintTaskTest::TearDown();
    }
    // The files cups-pdf may write: the job owner's and the anonymous output folders.
    static QSet<QString> outputs()
    {
        // A folder that does not exist lists as empty, so either of the two may be missing.
        // Absolute paths keep files of the same name in both folders apart.
        QSet<QString> set;
        for (const QString& strFolder : {QStringLiteral("/root/PDF"), QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")})
        {
            const QFileInfoList lst = QDir(strFolder).entryInfoList(QDir::Files);
            for (const QFileInfo& info : lst)
                set.insert(info.absoluteFilePath());
        }
        return set;
    }

    CPrivateCups m_oCups;
    QSet<QString> m_setBefore;
};

TEST_F(PrintTaskCupsTest, AJobReachesTheQueueAndARefusedOneIsReported)
{
    const ImageItemContainer a = picture(80, solid(QSize(200, 200), Qt::red));
    SJobLog log = run({{record(a, QRectF(10, 10, 40, 40))}}, 1);
    EXPECT_FALSE(log.lstEvents.contains(QStringLiteral("failed"))) << qPrintable(log.lstEvents.join(QLatin1Char(',')));
    QString strJobs;
    // The server works the job off on its own time: asked again, a bounded number of times.
    for (int i = 0; i < 300 && !strJobs.contains(QStringLiteral("TarvikPDF-")); ++i)
    {
        ASSERT_TRUE(m_oCups.tool(
            QStringLiteral("lpstat"),
            {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), QStringLiteral("TarvikPDF")},
            &strJobs))
            << qPrintable(m_oCups.error());
        if (!strJobs.contains(QStringLiteral("TarvikPDF-")))
            QTest::qWait(100);
    }
    EXPECT_TRUE(strJobs.contains(QStringLiteral("TarvikPDF-"))) << qPrintable(strJobs);
    // cups-pdf wrote the page out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outputs().size() > m_setBefore.size(); }, 30000));

    // The queue now refuses new jobs while the server keeps running, so the failure comes from the
    // refusal and not from a lost connection.
    ASSERT_TRUE(m_oCups.tool(QStringLiteral("cupsreject"), {QStringLiteral("TarvikPDF")}))
        << qPrintable(m_oCups.error());
    log = run({{record(a, QRectF(10, 10, 40, 40))}}, 1);
    // The same order as for a file that cannot be written: a caller need not tell the two failures
    // apart to close its progress.
    EXPECT_EQ(log.lstEvents, (QStringList{QStringLiteral("lock"), QStringLiteral("failed"), QStringLiteral("close"),
                                          QStringLiteral("completed")}));
    EXPECT_FALSE(log.bCanceled);
}
} // namespace
