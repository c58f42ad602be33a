// One step of a roll: the animation page of a 300 x 800 panel painted with its band blurred at the radius
// of the step (up to 10 pixels across), and the frame resized.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Gui/CRollPane.h"
#include "support/BenchMain.h"
#include "support/TestEnvironment.h"

namespace
{
void BM_RollStep(benchmark::State& state)
{
    QWidget window;
    window.resize(700, 800);
    auto* pLayout = new QHBoxLayout(&window);
    auto* pFrame = new ROLLPANE::CFrame;
    pFrame->setProperty("rollDirection", 1);
    auto* pPage0 = new QWidget;
    auto* pLayout0 = new QVBoxLayout(pPage0);
    for (int i = 0; i < 20; ++i)
        pLayout0->addWidget(new QLabel(QStringLiteral("Параметр %1").arg(i)));
    pPage0->setMinimumSize(300, 800);
    auto* pPage1 = new QWidget;
    pPage1->setMinimumSize(24, 800);
    pFrame->addWidget(pPage0);
    pFrame->addWidget(pPage1);
    pLayout->addWidget(pFrame);
    window.show();
    QApplication::processEvents();
    pFrame->slot_rollHide();
    auto* pAnim = qobject_cast<ROLLPANE::CAnimPane*>(pFrame->currentWidget());
    QImage target(300, 800, QImage::Format_ARGB32_Premultiplied);
    // value 0.1: the blur is at 9 of its 10 pixels
    pAnim->slot_doAnimation(state.range(0) / 100.0);
    for (auto _ : state)
    {
        pAnim->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RollStep)->Arg(90)->Arg(50)->Arg(10)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
