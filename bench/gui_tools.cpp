// The cost of one step of a panel fade (the 400 x 300 panel rendered into a new snapshot, the fade widget
// painted at its opacity), and how many times the window mask is rebuilt for a burst of 20 resizes
// (renders and heuristic masks; 1 is the goal: only the last queued request does the work).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdio>

#include "Gui/CGuiTools.h"
#include "support/BenchMain.h"
#include "support/TestEnvironment.h"

namespace
{
QWidget* makePanel(QWidget* pParent)
{
    auto* pPanel = new QWidget(pParent);
    pPanel->setGeometry(0, 0, 400, 300);
    auto* pLayout = new QVBoxLayout(pPanel);
    for (int i = 0; i < 8; ++i)
        pLayout->addWidget(new QLabel(QStringLiteral("Строка панели %1").arg(i)));
    return pPanel;
}

void BM_FadeStep(benchmark::State& state)
{
    QWidget window;
    window.resize(420, 320);
    QWidget* pPanel = makePanel(&window);
    GUITOOLS::CAnimFade fade(&window, false);
    fade.setGeometry(pPanel->geometry());
    QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        QPixmap snapshot(pPanel->size());
        snapshot.fill(Qt::transparent);
        pPanel->render(&snapshot, QPoint(), QRegion(), QWidget::DrawChildren);
        fade.setPixmap(snapshot);
        fade.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_FadeStep)->Unit(benchmark::kMillisecond);

void maskBurst()
{
    QWidget window;
    window.resize(400, 300);
    makePanel(&window);
    auto* pMounter = new GUITOOLS::CMaskMounter(&window);
    window.show();
    QApplication::processEvents();
    const int nBefore = pMounter->mountCount();
    for (int i = 0; i < 20; ++i)
    {
        QResizeEvent event(QSize(400 + i, 300 + i), window.size());
        QApplication::sendEvent(&window, &event);
    }
    QApplication::processEvents();
    std::printf("mask rebuilds for a burst of 20 resizes: %d (expected 1)\n", pMounter->mountCount() - nBefore);
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    maskBurst();
    return tz::test::runBenchmarks(argc, argv);
}
