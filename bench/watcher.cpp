// The folder watcher and the background scanner: 2000 generated JPEGs copied into a watched folder until
// all are catalogued (with the reports lost and the batches it took), and a scan of 10 000 folders with
// the per-folder rest given as the argument (folders/s).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"
#include "support/BenchCatalog.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
int cataloguedIn(COvideraDB& db, quint64 nFolder)
{
    return db.imageCount(nFolder);
}

// No scan of the real disk: an empty search list.
void clearSearchFolders(COvideraDB& db)
{
    // The empty list replaces the catalogue's search folders, so the monitoring object built on it
    // has no disk folders to look through besides those the benchmark names.
    std::stack<QString> stackNone;
    db.writePathList(COvideraDB::DS_SEARCH_FOLDERS, stackNone);
}

// Setup and teardown run with the benchmark's clock paused. The timed part copies the pictures one
// by one and then polls the catalogue until the folder's image count reaches nPictures.
void BM_CopyIntoWatchedFolder(benchmark::State& state)
{
    // For i up to 1999, i % 256 and i / 256 together give a different colour pair for each
    // picture: i = 300 yields red 44 and, in the last quadrant, green 1.
    constexpr int nPictures = 2000;
    tz::test::prepareProcessEnvironment();
    for (auto _ : state)
    {
        state.PauseTiming();
        tz::test::CBenchCatalog catalog;
        COvideraDB& db = catalog.db();
        clearSearchFolders(db);
        QTemporaryDir root(tz::test::processRoot() + QStringLiteral("/watch-XXXXXX"));
        const QString strStaging = root.filePath(QStringLiteral("staging"));
        const QString strWatched = root.filePath(QStringLiteral("watched"));
        QDir().mkpath(strStaging);
        QDir().mkpath(strWatched);
        // Tiny flat pictures on purpose: the benchmark measures how fast changes reach the catalogue.
        for (int i = 0; i < nPictures; ++i)
            tz::test::writePicture(tz::test::quadrantImage(QSize(64, 48), QColor(i % 256, 0, 0), Qt::green, Qt::blue,
                                                           QColor(0, i / 256, 0)),
                                   strStaging + QStringLiteral("/p%1.jpg").arg(i), FIF_JPEG, 85);
        // The folder needs its catalogue number first: both addWatch and the counting below refer
        // to it.
        const quint64 nFolder = db.addFolderChain(strWatched);
        CMonitoring::SServices services;
        services.pCatalog = &db;
        services.nFolderRestMs = 0;
        // The watcher is declared after the catalogue and the temporary folder, so it is destroyed
        // before them and its catalogue pointer stays valid for its whole life. The services are
        // moved from and must not be used afterwards.
        CMonitoring watcher(std::move(services));
        watcher.start();
        // The watch is requested before the clock resumes, so that the first copy already falls
        // into a watched folder.
        watcher.addWatch(nFolder, strWatched);
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < nPictures; ++i)
            QFile::copy(strStaging + QStringLiteral("/p%1.jpg").arg(i), strWatched + QStringLiteral("/p%1.jpg").arg(i));
        // Both figures count from the start of the copy, so catalogued_ms includes copied_ms.
        const qint64 nCopiedMs = timer.elapsed();
        // The limit of 120 s also runs from the start of the copy. On a timeout the loop ends with
        // fewer than 2000 pictures, which the "catalogued" counter shows. The 20 ms sleep is also
        // the resolution of the result.
        while (cataloguedIn(db, nFolder) < nPictures && timer.elapsed() < 120000)
            QThread::msleep(20);
        const qint64 nDoneMs = timer.elapsed();

        state.PauseTiming();
        const CMonitoring::SStatistics stats = watcher.statistics();
        const int nCatalogued = cataloguedIn(db, nFolder);
        watcher.stop();
        state.counters["copied_ms"] = double(nCopiedMs);
        state.counters["catalogued_ms"] = double(nDoneMs);
        state.counters["catalogued"] = nCatalogued;
        state.counters["lost_reads"] = double(stats.nLostReads);
        state.counters["transactions"] = double(stats.nBatches);
        std::printf("%d of %d JPEGs catalogued %lld ms after the copy began (copy %lld ms); lost reads %llu; "
                    "batches %llu\n",
                    nCatalogued, nPictures, static_cast<long long>(nDoneMs), static_cast<long long>(nCopiedMs),
                    static_cast<unsigned long long>(stats.nLostReads), static_cast<unsigned long long>(stats.nBatches));
        // The library stops a running timer when the loop ends, so the pause must be over by then.
        state.ResumeTiming();
    }
}
// This thread mostly sleeps while it waits, so wall time is reported rather than its CPU time.
BENCHMARK(BM_CopyIntoWatchedFolder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 100 branches of 99 leaves: 10 000 folders with the root's children, scanned with the rest in ms.
void BM_ScanTenThousandFolders(benchmark::State& state)
{
    const int nRestMs = int(state.range(0));
    tz::test::prepareProcessEnvironment();
    QTemporaryDir root(tz::test::processRoot() + QStringLiteral("/scan-XXXXXX"));
    const QString strTree = root.filePath(QStringLiteral("tree"));
    // j = 0 makes the branch itself and j = 1 to 99 its leaves, so the count ends at 100 x 100 =
    // 10 000; the "tree" folder above them is not counted. The tree is built once, outside the
    // timed loop.
    int nFolders = 0;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j, ++nFolders)
            QDir().mkpath(strTree +
                          (j == 0 ? QStringLiteral("/b%1").arg(i) : QStringLiteral("/b%1/l%2").arg(i).arg(j)));
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new catalogue for each iteration, so that no folder is known from an earlier scan.
        tz::test::CBenchCatalog catalog;
        clearSearchFolders(catalog.db());
        CMonitoring::SServices services;
        services.pCatalog = &catalog.db();
        services.nFolderRestMs = nRestMs;
        CMonitoring scanner(std::move(services));
        state.ResumeTiming();
        scanner.scanFolder(strTree);
    }
    // kIsRate divides the total by the elapsed time: one iteration of 2.5 s gives 10 000 / 2.5 =
    // 4000 folders/s.
    state.counters["folders/s"] =
        benchmark::Counter(double(state.iterations() * nFolders), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanTenThousandFolders)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
