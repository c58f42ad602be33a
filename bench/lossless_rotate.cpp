// The lossless quarter turn of 20 camera-like 24 MP JPEGs, each into a file of its own: ours (the file
// read, the coefficient blocks turned with every marker copied, a scratch file renamed into place) against
// jpegtran -rotate 90 -trim -copy all on the same files; both figures, the ratio (goal at most 1.2) and our
// peak resident memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "ImageCorrection/CRotateImage.h"
#include "platform/ProcessMemory.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int c_nPictures = 20;

const QStringList& pictures(const QString& strFolder)
{
    // Filled on the first call and reused after that, so a later call ignores its strFolder; an
    // empty result is not kept and the writing is tried again.
    static QStringList s_lst;
    if (s_lst.isEmpty())
        s_lst = tz::bench::writeCameraFolder(strFolder, c_nPictures, QSize(6000, 4000), 4);
    return s_lst;
}

void BM_LosslessRotate(benchmark::State& state)
{
    // Static, like the picture list, so the folder the cached paths point into stays in place if
    // the benchmark function is entered more than once.
    static QTemporaryDir s_dir;
    const QStringList& lstPictures = pictures(s_dir.filePath(QStringLiteral("in")));
    if (lstPictures.size() != c_nPictures)
    {
        state.SkipWithError("no pictures");
        return;
    }
    const QDir out(s_dir.filePath(QStringLiteral("out")));
    QDir().mkpath(out.path());
    double fOurs = 0, fTheirs = 0;
    // The peak is reset only after the pictures are written, so that making them does not count;
    // the baseline has to be read before the first turn.
    platform::resetPeakResident();
    const quint64 nBaseline = platform::peakResidentBytes();
    // Each iteration runs both programs over the whole set, so the library's own time is their
    // sum; the separate figures come from the two accumulators.
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        int nFailed = 0;
        for (const QString& strPath : lstPictures)
            nFailed += rotateJpegLossless(strPath, out.filePath(QFileInfo(strPath).fileName()), JT_ROT_90, 0) == 0;
        fOurs += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        for (const QString& strPath : lstPictures)
        {
            QProcess jpegtran;
            // Without an output file argument jpegtran writes to standard output, which must be
            // redirected before the start; the "j_" prefix keeps its results from overwriting
            // ours.
            jpegtran.setStandardOutputFile(out.filePath(QStringLiteral("j_") + QFileInfo(strPath).fileName()));
            jpegtran.start(QStringLiteral("jpegtran"), {"-rotate", "90", "-trim", "-copy", "all", strPath});
            // A failed start or a timeout counts as a failure before the exit code is looked at.
            nFailed += !jpegtran.waitForFinished(60000) || jpegtran.exitCode() != 0;
        }
        fTheirs += double(timer.nsecsElapsed()) / 1e6;
        if (nFailed)
        {
            state.SkipWithError("a turn failed");
            return;
        }
    }
    const double fRuns = double(state.iterations());
    const double fPeak = double(platform::peakResidentBytes()) / (1024.0 * 1024.0);
    state.counters["ours_ms"] = fOurs / fRuns;
    state.counters["jpegtran_ms"] = fTheirs / fRuns;
    // The run count cancels out: totals of 3000 and 2500 ms give 1.2, as their means would.
    state.counters["ratio"] = fOurs / fTheirs;
    state.counters["peak_rss_MiB"] = fPeak;
    std::printf("lossless 90° turn of %d 24 MP JPEGs to files: ours %.0f ms, jpegtran %.0f ms; ratio %.2f (goal at "
                "most 1.2); peak resident %.0f MiB (%.0f MiB before the turns)\n",
                c_nPictures, fOurs / fRuns, fTheirs / fRuns, fOurs / fTheirs, fPeak,
                double(nBaseline) / (1024.0 * 1024.0));
}
} // namespace

// Wall time, because jpegtran works in child processes whose CPU time is not this process's own.
BENCHMARK(BM_LosslessRotate)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
