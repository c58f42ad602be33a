// A camera with many pictures: libgphoto2's "Directory Browse" driver over 1,000 real JPEGs. The time to
// list its items, against `gphoto2 --list-files` of the same camera in the same run (and the ratio), and
// the time until the camera dialog shows its first 40 previews. TZ_BENCH_PICTURES sets the number.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Import/CDeviceItemsDialog.h"
#include "support/BenchMain.h"
#include "support/DeviceFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
int pictureCount()
{
    // An unset or non-numeric variable reads as 0, so it falls back to 1,000 just as a zero or
    // negative number does.
    const int n = qEnvironmentVariableIntValue("TZ_BENCH_PICTURES");
    return n > 0 ? n : 1000;
}

void BM_DirectoryBrowseListing(benchmark::State& state)
{
    // Declared before the manager, so the card's files are removed only after the manager is
    // destroyed.
    QTemporaryDir root(tz::test::processRoot() + QStringLiteral("/listing-XXXXXX"));
    const QString strCard = root.filePath(QStringLiteral("card"));
    if (tz::test::writeJpegFiles(strCard + QStringLiteral("/DCIM/100BENCH"), pictureCount(), 1024, 768).size() !=
        pictureCount())
    {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    platform::imaging::CDeviceManager manager;
    const QString strId = manager.registerCamera(tz::test::c_strDirectoryBrowse, tz::test::diskPort(strCard));
    const QString strGphoto2 = QStandardPaths::findExecutable(QStringLiteral("gphoto2"));
    for (auto _ : state)
    {
        // Stays 0 when gphoto2 is not installed, fails to start or exits with an error; the
        // benchmark then goes on without an anchor.
        double dAnchor = 0;
        if (!strGphoto2.isEmpty())
        {
            QElapsedTimer timer;
            timer.start();
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(strGphoto2,
                          {QStringLiteral("--camera"), tz::test::c_strDirectoryBrowse, QStringLiteral("--port"),
                           tz::test::diskPort(strCard), QStringLiteral("--list-files")});
            // The -1 lifts QProcess's default limit of 30 seconds, which a large card could
            // exceed.
            if (process.waitForFinished(-1) && process.exitCode() == 0)
                dAnchor = double(timer.nsecsElapsed()) / 1e9;
        }

        // Creating the device counts towards the listing, as gphoto2's own start counts towards
        // the anchor.
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&manager, strId);
        QList<CWiaItem> lstItems;
        // A list of the wrong length is refused like a failure, since its time would belong to a
        // different number of pictures.
        if (!pDevice || wiaDeviceItems(pDevice.get(), &lstItems) != platform::imaging::DR_OK ||
            lstItems.size() != pictureCount())
        {
            state.SkipWithError("the camera could not be listed");
            return;
        }
        const double dListing = double(timer.nsecsElapsed()) / 1e9;
        // The first device is released before the dialog gets its own for the same camera, and
        // outside both measured times.
        pDevice.reset();

        timer.restart();
        CDeviceItemsDialog dialog(createWiaDevice(&manager, strId), nullptr);
        QSignalSpy spy(&dialog, &CDeviceItemsDialog::signal_previewLoaded);
        dialog.show();
        // The wait also ends when the loader goes idle: with TZ_BENCH_PICTURES at 10 there are no
        // 40 previews to wait for, and the figure covers fewer.
        while (spy.size() < 40 && !dialog.isLoaderIdle())
            spy.wait(5);
        const double dPreviews = double(timer.nsecsElapsed()) / 1e9;
        dialog.reject();

        state.counters["listing_s"] = dListing;
        state.counters["gphoto2_list_s"] = dAnchor;
        // A listing of 3 s against 2 s gives 1.5; 0 means there was no anchor, not a fast listing.
        state.counters["ratio"] = dAnchor > 0 ? dListing / dAnchor : 0; // the goal: at most 1.5
        state.counters["first_40_previews_s"] = dPreviews;              // the goal: at most 1
    }
}
// The counters are assigned, not summed, so with more iterations they would hold the last pass
// alone.
BENCHMARK(BM_DirectoryBrowseListing)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    // Qt reads environment variables while constructing the application, so the preparation comes
    // first; the dialog, a widget, needs the application alive.
    QApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
