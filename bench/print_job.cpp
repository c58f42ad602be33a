// The print job into a PDF: 12 camera-like 24-megapixel JPEGs, one per A4 sheet in a 13 x 18 cm cell.
// Per sheet the job's step (the drawing, and the rest of the picture's full decode, which the job begins on
// a thread of its own while the sheet before is drawn) is timed, with the decode alone of the same picture
// beside it; then the document's end, the PDF's size, the peak resident memory, and the time from a
// cancel to the job's end. The anchor in the same run is `vips copy <picture> <out>.jpg[Q=94]` per picture
// (the same decode and a re-encode). Goals: within 1.5 times of vips per sheet, peak memory under 1 GB.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "Print/CPrintTask.h"
#include "Print/CPrinter.h"
#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/PrivateCups.h"
#include "support/TestEnvironment.h"

namespace
{
using Record = PRINT::CPrintTask::SPrintImageTo;
constexpr double c_dDotsPerMm = 1200 / 25.4;
constexpr int c_nSheets = 12;

double medianOf(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec.empty() ? 0 : vec[vec.size() / 2];
}

qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& baLine : status.readAll().split('\n'))
        if (baLine.startsWith("VmHWM:"))
            return baLine.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct SRun
{
    std::vector<double> vecStepMs;
    double dEndMs = 0;
    double dCancelMs = -1;
};

// Runs the job; the steps are timed between the job's own step hook calls. With nCancelAt >= 0 the GUI
// thread cancels once that many pictures are printed and the time to the job's end is taken.
SRun runJob(PRINT::PrinterContainer& printer, const QList<QList<Record>>& pages, int nCancelAt)
{
    SRun run;
    std::mutex mutex;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> vecMarks;
    PRINT::CPrintTask::setTickHook(
        [&](int)
        {
            std::lock_guard<std::mutex> lock(mutex);
            vecMarks.push_back(clock.nsecsElapsed());
        });
    QList<QList<Record>> copy = pages;
    auto* pJob = new PRINT::CPrintTask(nullptr, printer, copy, c_nSheets);
    bool bCompleted = false;
    qint64 nCompleted = 0;
    qint64 nCancelled = 0;
    int nPrinted = 0;
    QObject receiver;
    QObject::connect(pJob, &PRINT::CPrintTask::signal_printProgress, &receiver,
                     [&](double)
                     {
                         ++nPrinted;
                         if (nCancelAt >= 0 && nPrinted == nCancelAt && nCancelled == 0)
                         {
                             nCancelled = clock.nsecsElapsed();
                             pJob->slot_cancel();
                         }
                     });
    QObject::connect(pJob, &PRINT::CPrintTask::signal_completed, &receiver,
                     [&](bool)
                     {
                         nCompleted = clock.nsecsElapsed();
                         bCompleted = true;
                     });
    CActionProcessor::getInstance().addTask(pJob, nullptr, false);
    pJob->release();
    if (!QTest::qWaitFor([&] { return bCompleted; }, 600000))
        std::printf("the job did not end\n");
    PRINT::CPrintTask::setTickHook({});
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 1; i < vecMarks.size(); ++i)
        run.vecStepMs.push_back(double(vecMarks[i] - vecMarks[i - 1]) / 1e6);
    if (!vecMarks.empty())
        run.dEndMs = double(nCompleted - vecMarks.back()) / 1e6;
    if (nCancelled > 0)
        run.dCancelMs = double(nCompleted - nCancelled) / 1e6;
    return run;
}
} // namespace

int main(int argc, char* argv[])
{
    tz::test::prepareProcessEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!tz::test::prepareSettingsServices())
    {
        std::printf("the settings cannot be prepared\n");
        return 1;
    }
    QTemporaryDir dir;
    tz::test::CPrivateCups::pointAtNoServer(dir.path());
    tz::test::SProviderSetup setup;

    // One 6000 x 4000 picture, copied for every sheet (each its own file and catalogue row).
    const QString strFirst = dir.filePath(QStringLiteral("IMG_0001.JPG"));
    if (!tz::test::writePicture(tz::test::cameraLikeImage(QSize(6000, 4000)), strFirst, FIF_JPEG, 92))
    {
        std::printf("the picture cannot be written\n");
        return 1;
    }
    QList<QList<Record>> pages;
    QStringList lstFiles;
    for (int i = 0; i < c_nSheets; ++i)
    {
        const QString strPath = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')));
        if (i > 0)
            QFile::copy(strFirst, strPath);
        lstFiles << strPath;
        const quint64 nId = quint64(100 + i);
        setup.pCatalog->addImage(nId, QFileInfo(strPath).fileName(), strPath, 1);
        setup.pCatalog->setSortValue(nId, QLM::MF_WIDTH, 6000);
        setup.pCatalog->setSortValue(nId, QLM::MF_HEIGHT, 4000);
        Record record;
        record.image = CContentProvider::getInstance().imageItem(nId);
        record.rectPage = QRectF(10 * c_dDotsPerMm, 10 * c_dDotsPerMm, 130 * c_dDotsPerMm, 180 * c_dDotsPerMm);
        record.bFit = true;
        pages.append(QList<Record>{record});
    }

    PRINT::PrinterContainer printer(new PRINT::CPrinter(), false);
    const QString strPdf = dir.filePath(QStringLiteral("job.pdf"));
    printer->setPdfOutput(strPdf);
    {
        QMutexLocker<QRecursiveMutex> locker(printer.getIface());
        printer->printer()->setFullPage(true);
        printer->printer()->setPageSize(QPageSize(QPageSize::A4));
    }

    // The decode alone, as the job makes it.
    std::vector<double> vecDecodeMs;
    for (int i = 0; i < 3; ++i)
    {
        CFIBitmap bitmap;
        QElapsedTimer timer;
        timer.start();
        bitmap.loadImage(lstFiles.at(i), QSize());
        vecDecodeMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const SRun job = runJob(printer, pages, -1);
    const double dStep = medianOf(job.vecStepMs);
    const double dDecode = medianOf(vecDecodeMs);
    for (size_t i = 0; i < job.vecStepMs.size(); ++i)
        std::printf("sheet %2zu: decode and draw %8.1f ms\n", i + 1, job.vecStepMs[i]);
    std::printf("per sheet (median): decode and draw %.1f ms (decode alone %.1f ms, made ahead while the sheet "
                "before is drawn)\n",
                dStep, dDecode);
    std::printf("document end %.1f ms, PDF %.1f MB, peak resident memory %.0f MB (goal < 1024)\n", job.dEndMs,
                double(QFileInfo(strPdf).size()) / (1 << 20), double(peakResidentKb()) / 1024);

    const SRun cancelled = runJob(printer, pages, 3);
    std::printf("cancel after 3 pictures: the job ended %.1f ms later\n", cancelled.dCancelMs);

    std::vector<double> vecVipsMs;
    for (const QString& strPath : std::as_const(lstFiles))
    {
        QProcess vips;
        QElapsedTimer timer;
        timer.start();
        vips.start(QStringLiteral("vips"),
                   {QStringLiteral("copy"), strPath, dir.filePath(QStringLiteral("vips.jpg[Q=94]"))});
        if (!vips.waitForFinished(120000) || vips.exitCode() != 0)
        {
            std::printf("vips failed: %s\n", vips.readAllStandardError().constData());
            return 1;
        }
        vecVipsMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double dVips = medianOf(vecVipsMs);
    std::printf("vips copy per picture (median) %.1f ms; ratio ours/vips %.2f (goal <= 1.5)\n", dVips, dStep / dVips);
    for (int i = 0; i < c_nSheets; ++i)
        CCache::getInstance().remove(qint64(100 + i));
    return 0;
}
