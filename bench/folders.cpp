// The folder tree's costly levels and chains: a tags root of 2000 tags by picture count, an albums root of
// 1000 albums by date and by place (the levels sorted in memory), and folder chains for 10 000 paths.
// Reported as ms per call.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <stack>

#include "DB/COvideraDB.h"
#include "platform/MountTable.h"
#include "support/BenchCatalog.h"

namespace
{
using tz::test::CBenchCatalog;

// Inverting a rate gives seconds per unit; a thousandth of the units gives milliseconds (the counter is
// still printed with an "s" after it).
void reportMsPerCall(benchmark::State& state, double dCallsPerIteration)
{
    state.counters["ms_per_call"] = benchmark::Counter(double(state.iterations()) * dCallsPerIteration / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TagsByCount(benchmark::State& state)
{
    CBenchCatalog catalog;
    COvideraDB& db = catalog.db();
    quint64 nPicture = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const quint64 nTag = db.addFolder(4, COvideraDB::FT_KEYWORDS, QStringLiteral("Метка %1").arg(i), QString());
        for (int k = 0; k < i % 7; ++k)
            db.addToFolder(nTag, ++nPicture, COvideraDB::FT_KEYWORDS);
    }
    for (auto _ : state)
    {
        std::stack<quint64> stackIds;
        benchmark::DoNotOptimize(db.childFolders(4, COvideraDB::FT_KEYWORDS, stackIds, QLM::SORT_BY_COUNT, QString()));
    }
    reportMsPerCall(state, 1);
}
BENCHMARK(BM_TagsByCount)->Unit(benchmark::kMillisecond);

void BM_AlbumsSorted(benchmark::State& state)
{
    CBenchCatalog catalog;
    COvideraDB& db = catalog.db();
    for (int i = 0; i < 1000; ++i)
    {
        const quint64 nAlbum = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("Альбом %1").arg(i), QString());
        const quint64 nDate = 128866106390000000ull + quint64((i * 7919) % 1000) * 864000000000ull;
        db.setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(nDate), nDate);
        if (i % 5)
            db.setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, QLM::MF_AUTHOR, QStringLiteral("Место %1").arg(i % 37), 0);
    }
    const auto eSort = QLM::SORTING_TYPE(state.range(0));
    for (auto _ : state)
    {
        std::stack<quint64> stackIds;
        benchmark::DoNotOptimize(db.childFolders(2, COvideraDB::FT_EVENTS, stackIds, eSort, QString()));
    }
    reportMsPerCall(state, 1);
}
BENCHMARK(BM_AlbumsSorted)->Arg(QLM::SORT_BY_DATE)->Arg(QLM::SORT_BY_PLACE)->Unit(benchmark::kMillisecond);

void BM_AddFolderChain(benchmark::State& state)
{
    // 100 folders of 100 folders each, on a volume of their own.
    QTemporaryDir tree;
    QStringList lstPaths;
    for (int i = 0; i < 100; ++i)
        for (int k = 0; k < 100; ++k)
        {
            const QString strPath = tree.path() + QStringLiteral("/vol/Фото %1/%2").arg(i).arg(k);
            QDir().mkpath(strPath);
            lstPaths << strPath;
        }
    const QList<platform::SMount> lstMounts{
        {tree.path() + QStringLiteral("/vol"), QStringLiteral("ext4"), QStringLiteral("/dev/sdz1"), QString()}};
    platform::setMountTableSource([lstMounts] { return lstMounts; });
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pCatalog = std::make_unique<CBenchCatalog>();
        state.ResumeTiming();
        for (const QString& strPath : std::as_const(lstPaths))
            benchmark::DoNotOptimize(pCatalog->db().addFolderChain(strPath));
        state.PauseTiming();
        pCatalog.reset();
        state.ResumeTiming();
    }
    platform::setMountTableSource({});
    reportMsPerCall(state, double(lstPaths.size()));
}
BENCHMARK(BM_AddFolderChain)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

BENCHMARK_MAIN();
