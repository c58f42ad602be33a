// The cost of one paint of a tool button half-way through its hover growth (icon, text under it) and of a
// 300 px progress indicator at 50 of 200 with its text, in microseconds per paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHoverEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "Gui/CProgress.h"
#include "Gui/CToolButton.h"
#include "Settings/CSettings.h"
#include "platform/PointerState.h"
#include "support/BenchMain.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
// Everything up to the loop is untimed setup that brings the button to one fixed hover stage; the
// loop then repeats only the paint of that stage.
void BM_ToolButtonMidHover(benchmark::State& state)
{
    tz::test::CManualTickClock clock;
    CToolButton button;
    button.setIcon(QIcon(CSettings::getInstance().pixmap(CSettings::IMG_THUMB_FAVOR_CHECKED)));
    button.setIconSize(QSize(24, 24));
    button.setText(QStringLiteral("Печать"));
    button.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button.resize(66, 70);
    const QPoint ptInside = button.mapToGlobal(QPoint(10, 10));
    // Reports the pointer at (10, 10) inside the 66 x 70 button with no mouse button down,
    // wherever the real pointer is.
    g_setPointerStateSource([ptInside] { return SPointerState{ptInside, Qt::NoButton}; });
    // The old position (-1, -1) lies outside the button, so the event describes an entry;
    // sendEvent delivers it before the clock moves on.
    QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
    QApplication::sendEvent(&button, &enter);
    tz::test::advanceAndTick(clock, 50);
    QImage target(button.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        // The image is not cleared between passes, so each paint goes over the last; DrawChildren
        // alone leaves out the window background.
        button.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["hover"] = button.hoverProgress();
    // The source is set globally, so it is replaced before the next benchmark runs.
    g_setPointerStateSource({});
}
BENCHMARK(BM_ToolButtonMidHover)->Unit(benchmark::kMicrosecond);

void BM_Progress300(benchmark::State& state)
{
    CProgress bar;
    bar.resize(300, bar.maximumHeight());
    bar.setRange(0, 200);
    // 50 / 200 is a quarter of the range, neither empty nor full.
    bar.setValue(50);
    QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        bar.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_Progress300)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Widgets need an application object first, so this precedes the benchmarks and outlives them.
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    return tz::test::runBenchmarks(argc, argv);
}
