// Folder exclusion and synchronisation: the exclusion test with a long excluded list over many folder
// paths.
#include <benchmark/benchmark.h>

#include <QString>

#include <set>
#include <vector>

#include "DB/COvideraDB.h"

namespace
{
void BM_ExclusionTest(benchmark::State& state)
{
    std::set<QString> setExcluded;
    for (int i = 0; i < 50; ++i)
        setExcluded.insert(QStringLiteral("/srv/archive%1/old").arg(i));
    std::vector<QString> vecPaths;
    vecPaths.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        vecPaths.push_back(i % 10 == 0 ? QStringLiteral("/srv/archive%1/old/%2").arg(i % 50).arg(i)
                                       : QStringLiteral("/home/user/Pictures/%1/%2").arg(i / 100).arg(i));
    for (auto _ : state)
    {
        int nExcluded = 0;
        for (const QString& strPath : vecPaths)
            nExcluded += COvideraDB::isPathInFolders(strPath, setExcluded) ? 1 : 0;
        benchmark::DoNotOptimize(nExcluded);
    }
    state.counters["folders/s"] =
        benchmark::Counter(double(state.iterations() * vecPaths.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExclusionTest)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
