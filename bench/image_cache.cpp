// CCache at its full budget of 512 MiB: the cost of a lookup, and of a push that trims the least recently
// used picture out, for thumbnails (300 x 225) and screen-sized pictures (1600 x 1200). The bitmaps are
// header-only (the sizes and costs of real ones, no pixel memory): the cache never touches pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "Cache/CCache.h"
#include "support/HeaderOnlyBitmap.h"

namespace
{
constexpr quint64 s_nAvailable = quint64(4096) * 1024 * 1024;
constexpr int s_nPool = 200;

std::vector<TIfaceContainer<CFIBitmap>> makePool(int nWidth)
{
    std::vector<TIfaceContainer<CFIBitmap>> vecPool;
    for (int i = 0; i < s_nPool; ++i)
        vecPool.emplace_back(new CFIBitmap(tz::test::headerOnlyBitmap(nWidth, nWidth * 3 / 4)), false);
    return vecPool;
}

// Pushes pictures until the next one would trim; answers how many are held.
int fill(CCache& cache, const std::vector<TIfaceContainer<CFIBitmap>>& vecPool)
{
    const qint64 nCost = CCache::costOf(*vecPool.front().getIface());
    const int nFit = int(cache.budget() / nCost);
    for (int i = 0; i < nFit; ++i)
        cache.pushImage(quint64(i), vecPool[size_t(i % s_nPool)], false);
    return nFit;
}

void BM_LookupInAFullCache(benchmark::State& state)
{
    const auto vecPool = makePool(int(state.range(0)));
    CCache cache(s_nAvailable);
    const int nHeld = fill(cache, vecPool);
    quint64 nId = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.getImage(nId));
        nId = (nId + 37) % quint64(nHeld);
    }
    state.counters["held"] = nHeld;
}
BENCHMARK(BM_LookupInAFullCache)->Arg(300)->Arg(1600)->Unit(benchmark::kMicrosecond);

void BM_PushThatTrimsTheOldest(benchmark::State& state)
{
    const auto vecPool = makePool(int(state.range(0)));
    CCache cache(s_nAvailable);
    const int nHeld = fill(cache, vecPool);
    quint64 nId = quint64(nHeld);
    for (auto _ : state)
    {
        cache.pushImage(nId, vecPool[size_t(nId % s_nPool)], false);
        ++nId;
    }
    state.counters["held"] = nHeld;
}
BENCHMARK(BM_PushThatTrimsTheOldest)->Arg(300)->Arg(1600)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
