// Scans through SANE's "test" backend: colour scans at 600 dpi (about 1890 x 2362 pixels) written as BMPs
// through the import's transfer, against `scanimage` writing the same scan as a TIFF in the same run
// (seconds per scan and the ratio). TZ_BENCH_SCANS sets the number of scans (10 by default).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Import/WiaDevices.h"
#include "support/BenchMain.h"
#include "support/DeviceFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
// Times complete scans made by the import's functions and by the scanimage program, one series
// after the other, and reports seconds per scan. The count is read from the environment; an unset,
// unreadable, zero or negative value gives 10. Each of our scans opens the device, sets the mode,
// lists its items, transfers the single item and deletes the written file, all inside the timed
// span.
int scanCount()
{
    const int n = qEnvironmentVariableIntValue("TZ_BENCH_SCANS");
    return n > 0 ? n : 10;
}

void BM_ColourScanAt600Dpi(benchmark::State& state)
{
    // Empty when the program is not installed; the comparison is then skipped and our scans still
    // run.
    const QString strScanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    QTemporaryDir root(tz::test::processRoot() + QStringLiteral("/scan-XXXXXX"));
    const QString strTarget = root.filePath(QStringLiteral("target"));
    QDir().mkpath(strTarget);
    platform::imaging::CDeviceManager manager;
    for (auto _ : state)
    {
        double dAnchor = 0;
        if (!strScanimage.isEmpty())
        {
            QElapsedTimer timer;
            timer.start();
            // The first failed run ends the series, and the figure is then 0 rather than an
            // average over fewer scans.
            bool bRan = true;
            for (int i = 0; i < scanCount() && bRan; ++i)
            {
                QProcess process;
                process.setStandardOutputFile(root.filePath(QStringLiteral("scan.tiff")));
                process.start(strScanimage, {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--mode"),
                                             QStringLiteral("Color"), QStringLiteral("--resolution"),
                                             QStringLiteral("600"), QStringLiteral("--format=tiff")});
                // With -1 there is no time limit; the default of 30 seconds could cut off a slow
                // scan.
                bRan = process.waitForFinished(-1) && process.exitCode() == 0;
            }
            dAnchor = bRan ? double(timer.nsecsElapsed()) / 1e9 / scanCount() : 0;
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < scanCount(); ++i)
        {
            // Opened anew for each scan, as every scanimage process has to do, so both sides pay
            // for it.
            std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&manager, QStringLiteral("sane:test:0"));
            QList<CWiaItem> lstItems;
            // The order matters: the pointer is tested before its use, and the list must hold
            // exactly one item before first() is called below.
            if (!pDevice || pDevice->setScanSettings({QStringLiteral("Color"), 600, 8}) != platform::imaging::DR_OK ||
                wiaDeviceItems(pDevice.get(), &lstItems) != platform::imaging::DR_OK || lstItems.size() != 1)
            {
                state.SkipWithError("the scanner could not be opened");
                return;
            }
            QString strPath;
            if (transferWiaItem(&lstItems.first(), strTarget, false, nullptr, &strPath, true) !=
                platform::imaging::DR_OK)
            {
                state.SkipWithError("a scan failed");
                return;
            }
            // Removed at once so that the scans do not pile up in the folder; scanimage's output
            // likewise goes to one file, overwritten each time.
            QFile::remove(strPath);
        }
        const double dOurs = double(timer.nsecsElapsed()) / 1e9 / scanCount();
        state.counters["ours_s_per_scan"] = dOurs;
        state.counters["scanimage_s_per_scan"] = dAnchor;
        // A ratio of 0 means there was nothing to compare with. For example, 3.0 s against 2.5 s
        // gives 1.2.
        state.counters["ratio"] = dAnchor > 0 ? dOurs / dAnchor : 0; // the goal: at most 1.2
    }
}
// One iteration already holds the whole series, and the counters are assigned, not summed, so
// further iterations would keep only the last result.
BENCHMARK(BM_ColourScanAt600Dpi)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    // The test backend alone, from the profile's own configuration folder.
    if (!tz::test::configureSaneTestBackend())
        return 1;
    QCoreApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
