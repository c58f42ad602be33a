// Steps per second of one worker conveyor that works off a queue of picture-load-like tasks (one tick
// each) of mixed priority. The queue is kept in priority order, so a step costs the logarithm of the queue:
// "slowdown" is the steps/s of the 100-entry queue (run first) over this queue's, and should stay below 2
// at 4000 and 20 000 entries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Tasks/CActionProcessor.h"
#include "tools/TIfaceContainer.h"

namespace
{
class CLoadLikeTask : public CAbstractTask
{
public:
    explicit CLoadLikeTask(int nPriority) { setPriority(nPriority); }
    bool onStart(void*) override { return true; }
    int onTick(void*) override
    {
        benchmark::DoNotOptimize(++m_nTicks);
        return 0;
    }
    void onEnd(void*) override {}

private:
    int m_nTicks = 0;
};

void BM_OneWorkerWorksOffTheQueue(benchmark::State& state)
{
    const int nTasks = int(state.range(0));
    // The priorities of the system's tasks: extractor, folder items, picture undo, printing.
    const int aPriorities[] = {50, 1000, 0, 10000, 50, 20000, 1000};
    std::vector<TIfaceContainer<CLoadLikeTask>> vecTasks;
    for (int i = 0; i < nTasks; ++i)
        vecTasks.emplace_back(new CLoadLikeTask(aPriorities[i % 7]), false);
    CActionProcessor runner(2, false);
    CActionProcessor::CActionConveyor* pWorker = runner.conveyor(0);
    double dSeconds = 0;
    for (auto _ : state)
    {
        for (auto& task : vecTasks)
            runner.addTask(task.getIface(), nullptr);
        const auto start = std::chrono::steady_clock::now();
        while (pWorker->step())
        {
        }
        const double dRun = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(dRun);
        dSeconds += dRun;
    }
    const double dStepsPerSecond = dSeconds > 0 ? double(state.iterations()) * nTasks / dSeconds : 0.0;
    static double s_dAnchor = 0;
    if (nTasks == 100)
        s_dAnchor = dStepsPerSecond;
    state.SetItemsProcessed(state.iterations() * nTasks);
    state.counters["steps/s"] = dStepsPerSecond;
    state.counters["steps/s_at_100"] = s_dAnchor;
    state.counters["slowdown"] = dStepsPerSecond > 0 ? s_dAnchor / dStepsPerSecond : 0.0;
}
BENCHMARK(BM_OneWorkerWorksOffTheQueue)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
} // namespace

BENCHMARK_MAIN();
