// The end of the main road on the real task runner and catalogue: 200 catalogued camera-like 12 MP JPEGs
// (half with an embedded Exif thumbnail) handed to the thumbnail extractor as the thumbnail list hands them,
// at 300 px: provider items, the extractor's lanes on the runner's workers, both passes. Prints pictures
// per second until every picture had its full load, and the run's peak resident memory; when
// vipsthumbnail is installed, the same files through it with 8 processes in the same run, and the ratio.
// Then the meta-folder query time for a folder of 5000 pictures (tiny files there: only the query counts).
// TZ_BENCH_PICTURES overrides the 200 pictures for a quick run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Items/CMetaFolder.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "platform/ProcessMemory.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CMetadataFile.h"

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

int pictureCount()
{
    const int n = qEnvironmentVariableIntValue("TZ_BENCH_PICTURES");
    return n > 0 ? n : 200;
}

// The folder's pictures, catalogued as the folder scan does (metadata and the embedded thumbnail, no
// thumbnail made from the pixels); the folder id.
quint64 catalogueFolder(const QString& strFolder, const QStringList& lstPaths)
{
    const quint64 nFolder = db().addFolderChain(strFolder);
    for (const QString& strPath : lstPaths)
        db().addImage(nullptr, {nFolder}, QFileInfo(strPath).fileName(), strPath, true, false, nullptr, false);
    return nFolder;
}

// Copies of one small file, catalogued; the folder id.
quint64 catalogueCopies(const QString& strFolder, const QString& strSource, int nCount)
{
    QDir().mkpath(strFolder);
    QStringList lstPaths;
    for (int i = 0; i < nCount; ++i)
    {
        const QString strPath = strFolder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(strSource, strPath);
        lstPaths << strPath;
    }
    return catalogueFolder(strFolder, lstPaths);
}

QList<ImageItemContainer> folderPictures(quint64 nFolder)
{
    SMetaFolderData data;
    CContentProvider& provider = CContentProvider::getInstance();
    data.lstFolders << provider.folderItem(nFolder, provider.rootFolders(COvideraDB::FT_DESKTOP));
    data.eSortType = QLM::SORT_BY_NAME;
    MetaFolderContainer meta(new CMetaFolder(data), false);
    return meta->images(false);
}

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QThread::msleep(2);
}

// Seconds for vipsthumbnail to make 300 px thumbnails of every file with nProcesses processes side by
// side, each given its share of the files; 0 when it is not installed or failed.
double vipsSeconds(const QStringList& lstPaths, const QString& strOutput, int nProcesses)
{
    const QString strVips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (strVips.isEmpty())
        return 0;
    QDir().mkpath(strOutput);
    std::vector<std::unique_ptr<QProcess>> vecProcesses;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < nProcesses; ++i)
    {
        QStringList lstArguments{QStringLiteral("--size"), QStringLiteral("300"), QStringLiteral("-o"),
                                 strOutput + QStringLiteral("/%s.jpg")};
        for (int j = i; j < lstPaths.size(); j += nProcesses)
            lstArguments << lstPaths[j];
        auto pProcess = std::make_unique<QProcess>();
        pProcess->start(strVips, lstArguments);
        vecProcesses.push_back(std::move(pProcess));
    }
    bool bOk = true;
    for (const auto& pProcess : vecProcesses)
        bOk = pProcess->waitForFinished(-1) && pProcess->exitCode() == 0 && bOk;
    const double dSeconds = double(timer.nsecsElapsed()) / 1e9;
    return bOk ? dSeconds : 0;
}

void BM_ListThumbnails(benchmark::State& state)
{
    const int nPictures = pictureCount();
    QTemporaryDir dir;
    const QString strFolder = dir.filePath(QStringLiteral("pictures"));
    const QStringList lstPaths = tz::bench::writeCameraFolder(strFolder, nPictures, QSize(4000, 3000));
    if (lstPaths.isEmpty())
    {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    const quint64 nFolder = catalogueFolder(strFolder, lstPaths);
    CContentExtractor& extractor = CContentExtractor::getInstance();

    for (auto _ : state)
    {
        CContentProvider::getInstance().destroy();
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
        const QList<ImageItemContainer> lstImages = folderPictures(nFolder);
        platform::resetPeakResident();

        QElapsedTimer timer;
        timer.start();
        extractor.request(lstImages, QSize(300, 300));
        // The last pictures' full loads still run once the lists are empty: wait for the lanes too.
        waitUntil([&] { return extractor.pendingCount() == 0 && extractor.scheduledLanes() == 0; });
        const double dOurs = double(timer.nsecsElapsed()) / 1e9;
        const double dPeakMiB = double(platform::peakResidentBytes()) / (1024.0 * 1024.0);

        const double dPictures = double(lstImages.size());
        const double dOursRate = dPictures / dOurs;
        state.counters["pictures_per_s"] = dOursRate;
        state.counters["peak_rss_MiB"] = dPeakMiB;
        std::printf("list thumbnails at 300 px: %d pictures in %.2f s, %.1f pictures/s on %d lanes, peak resident "
                    "memory %.0f MiB\n",
                    int(lstImages.size()), dOurs, dOursRate, extractor.laneCount(), dPeakMiB);

        const double dVips = vipsSeconds(lstPaths, dir.filePath(QStringLiteral("vips")), 8);
        if (dVips > 0)
        {
            const double dVipsRate = double(lstPaths.size()) / dVips;
            state.counters["vips_pictures_per_s"] = dVipsRate;
            state.counters["ratio"] = dOursRate / dVipsRate;
            std::printf("vipsthumbnail, 8 processes: %.2f s, %.1f pictures/s; ours / vipsthumbnail = %.2f\n", dVips,
                        dVipsRate, dOursRate / dVipsRate);
        }
        else
            std::printf("vipsthumbnail is not installed (libvips-tools): no anchor figure\n");
        std::fflush(stdout);
    }
}
BENCHMARK(BM_ListThumbnails)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MetaFolderQuery(benchmark::State& state)
{
    QTemporaryDir dir;
    // Tiny files: the benchmark measures the query, not the pictures.
    const QString strSource = dir.filePath(QStringLiteral("small.jpg"));
    tz::test::writePicture(tz::test::cameraLikeImage(QSize(64, 48)), strSource, FIF_JPEG, 80);
    const quint64 nFolder = catalogueCopies(dir.filePath(QStringLiteral("five_thousand")), strSource, 5000);
    qint64 nNanoseconds = 0;
    int nListed = 0;
    for (auto _ : state)
    {
        CContentProvider::getInstance().destroy();
        QElapsedTimer timer;
        timer.start();
        nListed = int(folderPictures(nFolder).size());
        nNanoseconds += timer.nsecsElapsed();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double dMs = double(nNanoseconds) / 1e6 / double(state.iterations());
    state.counters["ms_per_query"] = dMs;
    std::printf("meta-folder query of %d pictures: %.1f ms\n", nListed, dMs);
}
BENCHMARK(BM_MetaFolderQuery)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // As in the programs, freed picture memory stays for the next load.
    platform::keepFreedPictureMemory();
    // The catalogue is the process's own: only ever in a temporary profile.
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    g_initMetadataLibrary();
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    if (tz::test::runBenchmarks(argc, argv) != 0)
        return 1;
    CContentExtractor::getInstance().destroy();
    CActionProcessor::getInstance().destroy();
    return 0;
}
