// The import list's updater over 1000 camera-like JPEGs (640 x 480 with a 160 x 120 Exif thumbnail, date,
// model and orientation), with the process's catalogue answering the already-catalogued question: records
// per second from the listing that starts it to the last record filled, and the share of that time spent
// in g_readExifPreview (measured alone over the same files). The updater's 1 ms pause per record is part
// of its rate by design. Prints records/s, ms per run and the share. The pictures are small on purpose: the
// updater reads only the header, the Exif and the embedded thumbnail, never the pixels.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "Image/CFIBitmap.h"
#include "Image/ExifPreview.h"
#include "Provider/CContentProvider.h"
#include "support/BenchMain.h"
#include "support/ImportFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int g_nPictures = 1000;

struct SPictures
{
    QTemporaryDir dir;
    QStringList lstPaths;
};

const SPictures& pictures()
{
    static SPictures* s_pPictures = []
    {
        auto* p = new SPictures;
        const QString strFirst = p->dir.filePath(QStringLiteral("IMG_0000.JPG"));
        tz::test::SCameraJpeg spec;
        spec.size = QSize(640, 480);
        spec.baDateTaken = "2009:05:12 14:03:59";
        spec.baModel = "Tarvik Z-1";
        spec.nOrientation = 6;
        if (!tz::test::writeCameraJpeg(strFirst, spec))
            qFatal("cannot write the benchmark's picture");
        p->lstPaths << strFirst;
        for (int i = 1; i < g_nPictures; ++i)
        {
            const QString strPath = p->dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
            QFile::copy(strFirst, strPath);
            p->lstPaths << strPath;
        }
        return p;
    }();
    return *s_pPictures;
}

QHash<quint64, SImportItemInfo> freshList()
{
    QHash<quint64, SImportItemInfo> hashList;
    quint64 nId = 1;
    for (const QString& strPath : pictures().lstPaths)
    {
        SImportItemInfo info;
        info.strPath = strPath;
        info.strName = strPath.section(QLatin1Char('/'), -1);
        info.nCreated = 128866106390000000;
        info.nModified = info.nCreated;
        info.nSize = QFile(strPath).size();
        hashList.insert(CContentProvider::c_nTemporaryBit | nId++, info);
    }
    return hashList;
}

qint64 g_nPreviewNanoseconds = 0;

void BM_ReadExifPreview(benchmark::State& state)
{
    const QStringList& lstPaths = pictures().lstPaths;
    qint64 nNanoseconds = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        for (const QString& strPath : lstPaths)
        {
            qint64 nTaken = 0;
            QString strModel;
            int nWidth = 0;
            int nHeight = 0;
            TIfaceContainer<CFIBitmap> preview;
            benchmark::DoNotOptimize(g_readExifPreview(strPath, &nTaken, &strModel, &nWidth, &nHeight, &preview));
        }
        nNanoseconds += timer.nsecsElapsed();
    }
    g_nPreviewNanoseconds = nNanoseconds / qint64(state.iterations());
    state.counters["ms_per_1000"] = double(g_nPreviewNanoseconds) / 1e6;
}
BENCHMARK(BM_ReadExifPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportUpdater(benchmark::State& state)
{
    CContentProvider& provider = CContentProvider::getInstance();
    qint64 nNanoseconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        provider.setImportList(freshList());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        provider.importListImages(QLM::SORT_BY_NAME, true);
        while (provider.importList(false).size() < g_nPictures)
            QThread::msleep(2);
        nNanoseconds += timer.nsecsElapsed();
        provider.stopImportUpdater();
    }
    provider.setImportList({});
    const double dMsPerRun = double(nNanoseconds) / 1e6 / double(state.iterations());
    state.counters["records_per_s"] = g_nPictures / (dMsPerRun / 1000.0);
    state.counters["ms_per_run"] = dMsPerRun;
    if (g_nPreviewNanoseconds > 0)
        state.counters["preview_share"] = double(g_nPreviewNanoseconds) / 1e6 / dMsPerRun;
}
BENCHMARK(BM_ImportUpdater)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    // The provider opens the catalogue when it is first used: only ever in a temporary profile.
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    const int nResult = tz::test::runBenchmarks(argc, argv);
    CContentProvider::getInstance().destroy();
    return nResult;
}
