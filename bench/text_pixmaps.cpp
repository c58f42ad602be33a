// The text painters with their cache: 1000 captions with a glow of 3 drawn the first time and asked again
// (milliseconds per pass and the share of repeats the cache answered), and five-line descriptions cut to
// three lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmapCache>

#include <cstdio>
#include <vector>

#include "Gui/CGUIControls.h"
#include "Settings/CSettings.h"
#include "support/BenchMain.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
QString caption(int i)
{
    return QStringLiteral("Снимок %1 из отпуска").arg(i);
}

// Two passes ask for the same 1000 captions in the same order. The first stores each pixmap's
// cacheKey, the second compares against it, so caption(i) must give the same text for the same i.
void captionsWithGlow()
{
    // The limit is in kilobytes, so this is 64 MB, meant to hold the first pass until the second
    // asks again. Clearing makes the first pass start with nothing cached.
    QPixmapCache::setCacheLimit(64 * 1024);
    QPixmapCache::clear();
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    std::vector<qint64> keys;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 1000; ++i)
        keys.push_back(
            g_getTextPixmap(0, caption(i), font, Qt::ElideRight, Qt::black, Qt::white, 3, Qt::AlignCenter).cacheKey());
    const double dFirst = timer.nsecsElapsed() / 1e6;
    timer.restart();
    int nHits = 0;
    // Equal keys mean the same pixmap data came back; a caption drawn anew gets another key and
    // counts as a miss, even if it looks identical.
    for (int i = 0; i < 1000; ++i)
        nHits +=
            g_getTextPixmap(0, caption(i), font, Qt::ElideRight, Qt::black, Qt::white, 3, Qt::AlignCenter).cacheKey() ==
                    keys[size_t(i)]
                ? 1
                : 0;
    const double dRepeated = timer.nsecsElapsed() / 1e6;
    // Hits out of 1000 divided by 10 give percent: 950 hits print as 95.0. The qMax keeps the
    // speed-up from dividing by zero.
    std::printf("1000 captions with glow 3: first %.1f ms, repeated %.2f ms (%.0fx), cache hits %.1f %%\n", dFirst,
                dRepeated, dFirst / qMax(dRepeated, 1e-6), nHits / 10.0);
}

void BM_MultiRowFirst(benchmark::State& state)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    int i = 0;
    for (auto _ : state)
    {
        const QString strText = QStringLiteral("Первая строка %1\nвторая строка описания\nтретья строка\n"
                                               "четвёртая строка\nпятая строка")
                                    .arg(i++);
        benchmark::DoNotOptimize(
            g_getMultiRowTextPixmap(QRectF(0, 0, 220, 60), strText, font, Qt::black, false, 3, Qt::TextWordWrap));
    }
}
BENCHMARK(BM_MultiRowFirst)->Unit(benchmark::kMicrosecond);

void BM_MultiRowRepeated(benchmark::State& state)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    // The text stays constant, so what the first iteration costs is averaged over all of them.
    const QString strText = QStringLiteral("Первая строка\nвторая строка описания\nтретья строка\nчетвёртая\nпятая");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            g_getMultiRowTextPixmap(QRectF(0, 0, 220, 60), strText, font, Qt::black, false, 3, Qt::TextWordWrap));
}
BENCHMARK(BM_MultiRowRepeated)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    // QPixmap needs a living application object, so this precedes all drawing.
    QApplication app(argc, argv);
    if (tz::test::prepareSettingsServices())
        CSettings::getInstance().setValue(CSettings::SETTING_CLEARTYPE, QString(), true);
    // Called directly, not registered, so a benchmark filter does not skip it; its cache limit
    // stays in force for the benchmarks after it.
    captionsWithGlow();
    return tz::test::runBenchmarks(argc, argv);
}
