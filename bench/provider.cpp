// The provider's own cost, over an in-memory catalogue: 5000 picture ids turned into items with a cold
// cache (every item made) and a warm one (every item found), and notifyFolder on a folder linked under 50
// parents, each with its cached item. Prints µs per item and per call. bench_provider_catalogue does the same
// over the real catalogue.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Provider/CContentProvider.h"
#include "support/BenchMain.h"
#include "support/FakeProviderCatalog.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int g_nPictures = 5000;
constexpr int g_nParents = 50;

void dropDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Microseconds per unit of work over the timed part of the run, as a plain number.
void setMicrosecondsPer(benchmark::State& state, const char* szName, qint64 nNanoseconds, double dUnits)
{
    state.counters[szName] = double(nNanoseconds) / 1000.0 / (double(state.iterations()) * dUnits);
}

void BM_ImageItemsCold(benchmark::State& state)
{
    tz::test::SProviderSetup setup;
    CContentProvider& provider = CContentProvider::getInstance();
    qint64 nNanoseconds = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        for (quint64 nId = 1; nId <= g_nPictures; ++nId)
            benchmark::DoNotOptimize(provider.imageItem(nId).getIface());
        nNanoseconds += timer.nsecsElapsed();
        state.PauseTiming();
        provider.clearImageCache();
        dropDeferred();
        state.ResumeTiming();
    }
    setMicrosecondsPer(state, "us_per_item", nNanoseconds, g_nPictures);
}
BENCHMARK(BM_ImageItemsCold)->Unit(benchmark::kMillisecond);

void BM_ImageItemsWarm(benchmark::State& state)
{
    tz::test::SProviderSetup setup;
    CContentProvider& provider = CContentProvider::getInstance();
    QList<ImageItemContainer> lstHeld;
    for (quint64 nId = 1; nId <= g_nPictures; ++nId)
        lstHeld << provider.imageItem(nId);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
    {
        for (quint64 nId = 1; nId <= g_nPictures; ++nId)
            benchmark::DoNotOptimize(provider.imageItem(nId).getIface());
    }
    setMicrosecondsPer(state, "us_per_item", timer.nsecsElapsed(), g_nPictures);
}
BENCHMARK(BM_ImageItemsWarm)->Unit(benchmark::kMillisecond);

void BM_NotifyFolderWithFiftyParents(benchmark::State& state)
{
    tz::test::SProviderSetup setup;
    CContentProvider& provider = CContentProvider::getInstance();
    FolderItemContainer desktop = provider.rootFolders(COvideraDB::FT_DESKTOP);
    QList<quint64> lstParents;
    QList<FolderItemContainer> lstHeld;
    for (quint64 nParent = 100; nParent < 100 + g_nParents; ++nParent)
    {
        setup.pCatalog->addFolder(nParent, QStringLiteral("p%1").arg(nParent), QString(), {COvideraDB::FT_DESKTOP});
        lstParents << nParent;
    }
    setup.pCatalog->addFolder(1000, QStringLiteral("shared"), QString(), lstParents);
    for (const quint64 nParent : lstParents)
        lstHeld << provider.folderItem(1000, provider.folderItem(nParent, desktop));
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        provider.notifyFolder(1000);
    setMicrosecondsPer(state, "us_per_call", timer.nsecsElapsed(), 1);
}
BENCHMARK(BM_NotifyFolderWithFiftyParents)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The provider opens the catalogue when it is first used: only ever in a temporary profile.
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
