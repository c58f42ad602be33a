// Catalogue throughput: metadata writes inside the outer transaction, and the search function over
// a column of Cyrillic values.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "DB/COvideraDB.h"
#include "support/BenchCatalog.h"

namespace
{
using tz::test::CBenchCatalog;

// Every iteration starts on a new CBenchCatalog, so each pass writes the same 100000 keys into a
// catalogue that has not seen them. Building it and the destroy() call fall into paused stretches,
// which keeps both out of the row rate.
void BM_SetMetadataRows(benchmark::State& state)
{
    const int nRows = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        CBenchCatalog catalog;
        state.ResumeTiming();
        for (int i = 0; i < nRows; ++i)
            catalog.db().setMetadata(quint64(i), COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, "128866106390000000",
                                     128866106390000000ull);
        state.PauseTiming();
        catalog.db().destroy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * nRows);
    // kIsRate divides the total by the measured time: 10 iterations of 100000 rows in 2 s give
    // 500000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations() * nRows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetMetadataRows)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OvsearchQuery(benchmark::State& state)
{
    CBenchCatalog catalog;
    // Only the first phrase holds the searched word, and i % 4 gives it to rows 0, 4, 8 and so on,
    // 25000 of the 100000. The query spells it in capitals, so the matches counter shows whether
    // ovsearch folds Cyrillic case. The appended number makes each value different.
    const QString strWords[] = {QStringLiteral("Отпуск в горах"), QStringLiteral("Дача летом"),
                                QStringLiteral("Новый год у бабушки"), QStringLiteral("Море и солнце")};
    for (int i = 0; i < 100000; ++i)
        catalog.db().setMetadataW(quint64(i), COvideraDB::DBI_IMAGE, QLM::MF_DESCRIPTION,
                                  strWords[i % 4] + QLatin1Char(' ') + QString::number(i), 0);
    const QString strQuery = QStringLiteral("SELECT count(*) FROM Metadata WHERE ovsearch(SValue, ?1)");
    qint64 nFound = 0;
    for (auto _ : state)
    {
        catalog.db().execW(COvideraDB::DBC_MAIN, strQuery, {QStringLiteral("ГОРАХ")}, DBREAD::value(nFound));
        benchmark::DoNotOptimize(nFound);
    }
    state.counters["matches"] = double(nFound);
}
BENCHMARK(BM_OvsearchQuery)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
