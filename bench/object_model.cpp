// Cost of handle copies, the hot path of item lists.
#include <benchmark/benchmark.h>

#include "tools/CAbstract.h"
#include "tools/TIfaceContainer.h"

namespace
{
class CPlain : public CAbstract
{
};

void BM_HandleCopy(benchmark::State& state)
{
    TIfaceContainer<CPlain> h(new CPlain, false);
    for (auto _ : state)
    {
        TIfaceContainer<CPlain> copy(h);
        benchmark::DoNotOptimize(copy.getIface());
    }
}
BENCHMARK(BM_HandleCopy);
} // namespace

BENCHMARK_MAIN();
