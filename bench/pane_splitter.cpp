// The pane splitter's costs: one frame of a collapse animation (the 300 x 800 body snapshot blurred
// vertically with radius 10 and the page painted) and one redistribution of heights over ten panes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include "Gui/CAnimPane.h"
#include "Gui/CPaneSplitter.h"
#include "support/BenchMain.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace PANESPLITTER
{
// Forwards to the frame's _calcSizes so that the height redistribution can be timed without a
// mouse drag. Both benchmarks fill a real frame with two-page panes, show it and let the events
// run, so that their loops start from laid-out heights; one then renders an animation page, the
// other recalculates a list of sizes.
struct SFrameAccess
{
    static bool calcSizes(CFrame& frame, QList<int>& s, int nTarget, int nNewSize, bool bDrag)
    {
        return frame._calcSizes(s, nTarget, nNewSize, bDrag);
    }
};
} // namespace PANESPLITTER

namespace
{
// Page 0 is the open pane, a 20 px header over a body of at least nBodyMin; page 1 holds the
// header alone. pParent owns the stack, and through it both pages.
QStackedWidget* makePane(QWidget* pParent, int nBodyMin)
{
    auto* pStack = new QStackedWidget(pParent);
    auto* pPage0 = new QWidget;
    auto* pLayout0 = new QVBoxLayout(pPage0);
    pLayout0->setContentsMargins(0, 0, 0, 0);
    auto* pHeader = new QLabel("header");
    pHeader->setFixedHeight(20);
    pLayout0->addWidget(pHeader);
    auto* pBody = new QLabel("body");
    pBody->setMinimumHeight(nBodyMin);
    pLayout0->addWidget(pBody);
    auto* pPage1 = new QWidget;
    auto* pLayout1 = new QVBoxLayout(pPage1);
    pLayout1->setContentsMargins(0, 0, 0, 0);
    auto* pHeader1 = new QLabel("header");
    pHeader1->setFixedHeight(20);
    pLayout1->addWidget(pHeader1);
    pStack->addWidget(pPage0);
    pStack->addWidget(pPage1);
    return pStack;
}

void BM_CollapseFrame(benchmark::State& state)
{
    PANESPLITTER::CFrame frame;
    QStackedWidget* psw = makePane(&frame, 780);
    frame.addWidget(psw);
    frame.resize(300, 820);
    frame.show();
    QApplication::processEvents();
    // Read after processEvents, since the height is the laid-out one only once the frame has been
    // shown.
    psw->setProperty("__SPLITTERPANE_CFrame_pane_expanded_height", psw->height());
    auto* pPage = new PANESPLITTER::CAnimPane(psw, false, 20, psw->height());
    pPage->resize(psw->size());
    QImage target(psw->size(), QImage::Format_ARGB32_Premultiplied);
    // at this value the vertical blur has its full radius of 10
    pPage->slot_doAnimation(0.9);
    for (auto _ : state)
    {
        // DrawChildren alone leaves the page's window background out of the painting.
        pPage->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CollapseFrame)->Unit(benchmark::kMillisecond);

void BM_CalcSizesTenPanes(benchmark::State& state)
{
    PANESPLITTER::CFrame frame;
    frame.setHandleWidth(4);
    for (int i = 0; i < 10; ++i)
        frame.addWidget(makePane(&frame, 40));
    // Nine handles of 4 px take the 36, leaving 80 px for each of the ten panes.
    frame.resize(300, 10 * 80 + 36);
    frame.show();
    QApplication::processEvents();
    const QList<int> start = frame.sizes();
    for (auto _ : state)
    {
        // _calcSizes takes the list by non-const reference, so each pass works on a fresh copy;
        // the copying is part of the measured time.
        QList<int> s = start;
        // the first pane grows by 200: every pane below gives, the nearest first
        benchmark::DoNotOptimize(PANESPLITTER::SFrameAccess::calcSizes(frame, s, 0, s[0] + 200, true));
    }
}
BENCHMARK(BM_CalcSizesTenPanes)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    tz::test::prepareSettingsServices();
    return tz::test::runBenchmarks(argc, argv);
}
