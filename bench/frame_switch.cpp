// Milliseconds per frame switch: CFrameManager::activate between the browser and the viewer while 10 000
// picture loads wait on the task runner's workers (held by a blocking task each, so that every load is still
// queued at the switch), which the switch drops. "empty_ms" is the same switch with nothing queued, measured
// in the same run, and "ratio" our figure over it.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "CFrameManager.h"
#include "MainFrame/FrameCreators.h"
#include "Tasks/CActionProcessor.h"
#include "support/BenchMain.h"
#include "support/BlockingTask.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

namespace
{
class CPictureLoad : public CAbstractTask
{
public:
    bool onStart(void*) override { return true; }
    int onTick(void*) override { return 0; }
    void onEnd(void*) override {}
    bool isImageItemTask() const override { return true; }
};

double g_dEmptyMs = 0;

void switchFrames(benchmark::State& state)
{
    const int nLoads = int(state.range(0));
    CActionProcessor& runner = CActionProcessor::getInstance();
    std::vector<TIfaceContainer<tz::test::CBlockingTask>> vecBlockers;
    for (int i = 0; i < runner.workerCount(); ++i)
    {
        vecBlockers.emplace_back(new tz::test::CBlockingTask, false);
        runner.addTaskTo(vecBlockers.back().getIface(), nullptr, i);
        vecBlockers.back()->waitStarted();
    }
    std::vector<TIfaceContainer<CPictureLoad>> vecLoads;
    for (int i = 0; i < nLoads; ++i)
        vecLoads.emplace_back(new CPictureLoad, false);

    CFrameManager manager;
    manager.activate(QLM::FRAME_BROWSER, true);
    manager.activate(QLM::FRAME_VIEWER, true);
    QCoreApplication::processEvents();
    double dSeconds = 0;
    bool bViewer = true;
    for (auto _ : state)
    {
        for (int i = 0; i < nLoads; ++i)
            runner.addTaskTo(vecLoads[size_t(i)].getIface(), nullptr, i % runner.workerCount());
        bViewer = !bViewer;
        const auto start = std::chrono::steady_clock::now();
        manager.activate(bViewer ? QLM::FRAME_VIEWER : QLM::FRAME_BROWSER, true);
        const double dRun = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(dRun);
        dSeconds += dRun;
        QCoreApplication::processEvents();
    }
    const double dMs = state.iterations() ? dSeconds * 1000.0 / double(state.iterations()) : 0.0;
    if (nLoads == 0)
        g_dEmptyMs = dMs;
    state.counters["ms_per_switch"] = dMs;
    state.counters["empty_ms"] = g_dEmptyMs;
    state.counters["ratio"] = g_dEmptyMs > 0 ? dMs / g_dEmptyMs : 0.0;
    for (auto& pBlocker : vecBlockers)
        pBlocker->releaseConveyor();
}
BENCHMARK(switchFrames)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    g_installFrameCreators();
    return tz::test::runBenchmarks(argc, argv);
}
