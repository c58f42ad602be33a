// The photo upload's preparation of one picture: the downscale to 1024 x 768 ("bigFotoWhatDo" 1) of a
// 24-megapixel camera JPEG into its private copy, against `convert -resize 1024x768 -quality 97` of the
// same file in the same run (ms and the ratio ours / convert); the digest of a 50 MB file read in
// blocks, against `md5sum` of the same file, the best of five runs each (ms and the ratio ours / md5sum).
// A tool that is not installed gives no anchor figure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "Integration/CTarvikImzelProcess.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/TestEnvironment.h"

namespace
{
// Milliseconds of one run of strTool with lstArguments; 0 when it is missing or failed.
double toolMs(const QString& strTool, const QStringList& lstArguments)
{
    const QString strPath = QStandardPaths::findExecutable(strTool);
    if (strPath.isEmpty())
        return 0;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(strPath, lstArguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return 0;
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(benchmark::State& state, const char* szWhat, const char* szTool, double dOurs, double dTool,
            double dGoal)
{
    state.counters["ours_ms"] = dOurs;
    std::printf("%s: ours %.0f ms", szWhat, dOurs);
    if (dTool > 0)
    {
        state.counters["tool_ms"] = dTool;
        state.counters["ours_over_tool"] = dOurs / dTool;
        std::printf(", %s %.0f ms, ours / %s = %.2f (goal at most %.1f)\n", szTool, dTool, szTool, dOurs / dTool,
                    dGoal);
    }
    else
        std::printf("; %s is not installed: no anchor figure\n", szTool);
    std::fflush(stdout);
}

void BM_DownscaleCameraPicture(benchmark::State& state)
{
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/prepare-XXXXXX"));
    const QString strSource = dir.filePath(QStringLiteral("IMG_0001.JPG"));
    tz::bench::SCameraPicture picture;
    picture.size = QSize(6000, 4000);
    picture.bEmbeddedThumbnail = false;
    if (!tz::bench::writeCameraPicture(strSource, picture))
    {
        state.SkipWithError("the picture could not be written");
        return;
    }
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        const QString strCopy =
            CTarvikImzelProcess::makeResizedCopy(strSource, QStringLiteral("IMG_0001.JPG"), 6000, 4000, 1);
        const double dOurs = double(timer.nsecsElapsed()) / 1e6;
        if (strCopy.isEmpty())
        {
            state.SkipWithError("no copy was made");
            return;
        }
        QFile::remove(strCopy);
        const double dTool = toolMs(QStringLiteral("convert"), {strSource, QStringLiteral("-resize"), QStringLiteral("1024x768"),
                                                               QStringLiteral("-quality"), QStringLiteral("97"),
                                                               dir.filePath(QStringLiteral("convert.jpg"))});
        report(state, "downscale of a 24 MP JPEG to 1024 x 768", "convert", dOurs, dTool, 1.5);
    }
    QDir(CTarvikImzelProcess::resizeFolder()).removeRecursively();
}
BENCHMARK(BM_DownscaleCameraPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DigestOfFiftyMegabytes(benchmark::State& state)
{
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/digest-XXXXXX"));
    const QString strPath = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly))
        {
            state.SkipWithError("the file could not be written");
            return;
        }
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 nValue = 12345;
        for (int nBlock = 0; nBlock < 50; ++nBlock)
        {
            for (char& c : block)
            {
                nValue = nValue * 1664525u + 1013904223u;
                c = char(nValue >> 24);
            }
            file.write(block);
        }
    }
    for (auto _ : state)
    {
        // Both read the file from the page cache (md5sum once before, to warm it); the best of five runs
        // each, by turns, so that a busy machine weighs on both alike.
        toolMs(QStringLiteral("md5sum"), {strPath});
        double dOurs = 0;
        double dTool = 0;
        for (int nRun = 0; nRun < 5; ++nRun)
        {
            QElapsedTimer timer;
            timer.start();
            bool bOk = false;
            const QString strDigest = CTarvikImzelProcess::fileMd5(strPath, bOk);
            const double dRun = double(timer.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(strDigest);
            if (!bOk)
            {
                state.SkipWithError("the file could not be read");
                return;
            }
            dOurs = nRun == 0 ? dRun : qMin(dOurs, dRun);
            const double dToolRun = toolMs(QStringLiteral("md5sum"), {strPath});
            dTool = nRun == 0 ? dToolRun : qMin(dTool, dToolRun);
        }
        report(state, "digest of a 50 MB file (best of 5)", "md5sum", dOurs, dTool, 1.2);
    }
}
BENCHMARK(BM_DigestOfFiftyMegabytes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
