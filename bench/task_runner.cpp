// Steps per second of one worker conveyor that works off a queue of picture-load-like tasks (one tick
// each) of mixed priority. Every step asks each waiting entry for its priority, so a step costs time in
// proportion to the queue; the figure per step should fall off linearly with the queue, not worse.
#include <benchmark/benchmark.h>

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
    for (auto _ : state)
    {
        state.PauseTiming();
        for (auto& task : vecTasks)
            runner.addTask(task.getIface(), nullptr);
        state.ResumeTiming();
        while (pWorker->step())
        {
        }
    }
    state.SetItemsProcessed(state.iterations() * nTasks);
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations() * nTasks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneWorkerWorksOffTheQueue)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
