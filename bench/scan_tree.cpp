// The import's scan over 20,000 files in 2,000 folders, half of them pictures (small camera-like JPEGs
// with Exif), with a 100,000-row catalogue answering the known-picture question: files/s with details off
// against `find -type f`, with details on against `exiv2 -pt` over the pictures (when exiv2 is installed,
// see tools/bench.sh), and counter signals per second, all in one run. Prints our figures, the anchors'
// and the ratios, each side's fastest of three alternating runs over a warm tree. "--off" or "--on" runs
// that pass alone (for a profiler).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Import/CScanDeviceWindow.h"
#include "support/BenchCatalogue.h"
#include "support/ImportFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

double runTool(const QString& strCommand)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), strCommand});
    process.waitForFinished(-1);
    return seconds(timer);
}

struct SRun
{
    double dSeconds = 0;
    double dCpuSeconds = 0; // of every thread of the process
    int nSignals = 0;
    int nEntries = 0;
};

SRun scan(const QString& strRoot, bool bDetails)
{
    SRun run;
    CScanDeviceThread thread({strRoot}, bDetails, nullptr);
    QObject::connect(
        &thread, &CScanDeviceThread::signal_counters, &thread, [&run] { ++run.nSignals; }, Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    const std::clock_t nCpuStart = std::clock();
    thread.start();
    thread.wait();
    run.dSeconds = seconds(timer);
    run.dCpuSeconds = double(std::clock() - nCpuStart) / CLOCKS_PER_SEC;
    run.nEntries = int(thread.result().size());
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/bench-scan-XXXXXX"));
    const QString strRoot = dir.filePath(QStringLiteral("tree"));
    const QString strFirst = dir.filePath(QStringLiteral("first.jpg"));
    tz::test::SCameraJpeg spec;
    spec.baDateTaken = "2009:05:12 14:03:59";
    spec.baModel = "Tarvik Z-1";
    if (!tz::test::writeCameraJpeg(strFirst, spec))
        qFatal("cannot write the picture");
    for (int nFolder = 0; nFolder < 2000; ++nFolder)
    {
        const QString strFolder = strRoot + QStringLiteral("/d%1/f%2").arg(nFolder / 50).arg(nFolder);
        QDir().mkpath(strFolder);
        for (int i = 0; i < 10; ++i)
        {
            const QString strName = strFolder + QStringLiteral("/IMG_%1").arg(i);
            if (i % 2 == 0)
                QFile::copy(strFirst, strName + QStringLiteral(".JPG"));
            else
            {
                QFile file(strName + QStringLiteral(".txt"));
                file.open(QIODevice::WriteOnly);
                file.write("not a picture");
            }
        }
    }
    tz::bench::catalogue();
    if (!tz::bench::fillCameraRows(tz::bench::nextPictureId(), 100000))
        qFatal("cannot fill the catalogue");

    // Every file read once before anything is timed: the tree in the page cache and its access times
    // settled, for the anchors as for us, whichever runs first.
    runTool(QStringLiteral("find '%1' -type f -exec cat {} + >/dev/null").arg(strRoot));

    const QStringList lstArguments = app.arguments();
    const bool bOff = !lstArguments.contains(QStringLiteral("--on"));
    const bool bOn = !lstArguments.contains(QStringLiteral("--off"));
    // Each side's fastest of a few alternating runs: on a shared machine a single run mostly measures the
    // neighbours.
    constexpr int c_nRuns = 3;
    const auto fastest = [](const SRun& a, const SRun& b) { return b.dSeconds < a.dSeconds ? b : a; };
    if (bOff)
    {
        double dFind = 1e9;
        SRun off;
        off.dSeconds = 1e9;
        for (int i = 0; i < c_nRuns; ++i)
        {
            dFind = std::min(dFind, runTool(QStringLiteral("find '%1' -type f").arg(strRoot)));
            off = fastest(off, scan(strRoot, false));
        }
        std::printf("details off: %d entries, %.0f files/s, %.1f counter signals/s | find -type f %.2f s, ours %.2f s, "
                    "ratio %.2f\n",
                    off.nEntries, 20000 / off.dSeconds, off.nSignals / off.dSeconds, dFind, off.dSeconds,
                    off.dSeconds / dFind);
    }
    if (!bOn)
        return 0;
    const bool bExiv2 = !QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty();
    double dExiv2 = 1e9;
    SRun on;
    on.dSeconds = 1e9;
    for (int i = 0; i < c_nRuns; ++i)
    {
        if (bExiv2)
            dExiv2 = std::min(
                dExiv2, runTool(QStringLiteral("find '%1' -name '*.JPG' -print0 | xargs -0 exiv2 -pt").arg(strRoot)));
        on = fastest(on, scan(strRoot, true));
    }
    std::printf("details on:  %d entries, %.0f files/s, %.1f counter signals/s, %.0f us of CPU a picture | ",
                on.nEntries, 20000 / on.dSeconds, on.nSignals / on.dSeconds, on.dCpuSeconds * 1e6 / on.nEntries);
    if (bExiv2)
        std::printf("exiv2 -pt %.2f s, ours %.2f s, ratio %.2f\n", dExiv2, on.dSeconds, on.dSeconds / dExiv2);
    else
        std::printf("exiv2 not installed (tools/bench.sh installs it)\n");
    return 0;
}
