// The cost of one tick of the shared animation clock: with nothing connected, and with 200 running time
// lines (each computes its eased position and emits it). The time column is microseconds per tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMetaObject>

#include <memory>
#include <vector>

#include "Gui/CAnimationTimer.h"
#include "support/BenchMain.h"
#include "support/TestEnvironment.h"

namespace
{
void tick()
{
    QMetaObject::invokeMethod(&CAnimationTimer::getInstance(), "timeout", Qt::DirectConnection);
}

void BM_ClockTick(benchmark::State& state)
{
    std::vector<std::unique_ptr<CTimeLine>> lines;
    for (int i = 0; i < state.range(0); ++i)
    {
        // long enough never to end within the run
        lines.push_back(std::make_unique<CTimeLine>(1000 * 1000 * 1000));
        lines.back()->setCurveType(i % 10);
        lines.back()->start();
    }
    for (auto _ : state)
        tick();
}
BENCHMARK(BM_ClockTick)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
