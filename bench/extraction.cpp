// The end of the main road on the real task runner and catalogue: 2000 catalogued 12 MP JPEG files, with
// and without an embedded Exif thumbnail, handed to the thumbnail extractor at 1920 px. Prints the time
// until every picture had its quick-pass load, thumbnails per second in that pass, and full decodes per
// second in the second pass; then the meta-folder query time for a folder of 5000 pictures.
// TZ_BENCH_PICTURES overrides the 2000 pictures for a quick run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cstdio>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Items/CMetaFolder.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/BenchMain.h"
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
    return n > 0 ? n : 2000;
}

// A 160 px JPEG of the picture, stored as the file's Exif thumbnail.
bool addExifThumbnail(const QString& strPath, const QImage& image)
{
    FIBITMAP* pSmall = tz::test::freeImageFromQImage(image.scaled(160, 120));
    FIBITMAP* p24 = FreeImage_ConvertTo24Bits(pSmall);
    FIMEMORY* pMemory = FreeImage_OpenMemory();
    bool bOk = FreeImage_SaveToMemory(FIF_JPEG, p24, pMemory, 85);
    BYTE* pData = nullptr;
    DWORD nLength = 0;
    bOk = bOk && FreeImage_AcquireMemory(pMemory, &pData, &nLength);
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (bOk && pImage.get())
        {
            pImage->readMetadata();
            Exiv2::ExifData exif = pImage->exifData();
            Exiv2::ExifThumb(exif).setJpegThumbnail(pData, long(nLength));
            pImage->setExifData(exif);
            pImage->writeMetadata();
        }
        else
            bOk = false;
    }
    catch (const std::exception&)
    {
        bOk = false;
    }
    FreeImage_CloseMemory(pMemory);
    FreeImage_Unload(p24);
    FreeImage_Unload(pSmall);
    return bOk;
}

// The folder of copies of one source file, catalogued; the folder id.
quint64 catalogueCopies(const QString& strFolder, const QString& strSource, int nCount)
{
    QDir().mkpath(strFolder);
    const quint64 nFolder = db().addFolderChain(strFolder);
    for (int i = 0; i < nCount; ++i)
    {
        const QString strName = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        const QString strPath = strFolder + QLatin1Char('/') + strName;
        QFile::copy(strSource, strPath);
        db().addImage(nullptr, {nFolder}, strName, strPath, true, false, nullptr, false);
    }
    return nFolder;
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

void BM_ExtractFolder(benchmark::State& state)
{
    const bool bExifThumbnails = state.range(0) != 0;
    const int nPictures = pictureCount();
    QTemporaryDir dir;
    const QString strSource = dir.filePath(QStringLiteral("source.jpg"));
    const QImage image = tz::test::cameraLikeImage(QSize(4000, 3000));
    tz::test::writePicture(image, strSource, FIF_JPEG, 90);
    if (bExifThumbnails && !addExifThumbnail(strSource, image))
    {
        state.SkipWithError("no Exif thumbnail could be written");
        return;
    }
    const quint64 nFolder = catalogueCopies(dir.filePath(QStringLiteral("pictures")), strSource, nPictures);

    for (auto _ : state)
    {
        CContentProvider::getInstance().destroy();
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
        const QList<ImageItemContainer> lstImages = folderPictures(nFolder);

        // A picture has had its quick load when it first announced a picture.
        QSet<quint64> setAnnounced;
        QMutex mutex;
        std::atomic<int> nAnnounced{0};
        QList<QMetaObject::Connection> lstConnections;
        for (const ImageItemContainer& item : lstImages)
        {
            CImageItem* pItem = item.getIface();
            lstConnections << QObject::connect(
                pItem, &CAbstractItem::signal_ItemUpdated, pItem,
                [pItem, &setAnnounced, &mutex, &nAnnounced]
                {
                    QMutexLocker locker(&mutex);
                    if (!setAnnounced.contains(pItem->id()))
                    {
                        setAnnounced.insert(pItem->id());
                        ++nAnnounced;
                    }
                },
                Qt::DirectConnection);
        }

        QElapsedTimer timer;
        timer.start();
        CContentExtractor::getInstance().request(lstImages, QSize(1920, 1920));
        waitUntil([&] { return nAnnounced.load() >= int(lstImages.size()); });
        const qint64 nQuickNs = timer.nsecsElapsed();
        waitUntil([] { return CContentExtractor::getInstance().pendingCount() == 0; });
        // The last picture's full load is still running once the lists are empty: wait for the task.
        waitUntil([] { return CContentExtractor::getInstance().conveyorIndex() < 0; });
        const qint64 nTotalNs = timer.nsecsElapsed();

        for (const QMetaObject::Connection& connection : lstConnections)
            QObject::disconnect(connection);
        const double dQuick = double(nQuickNs) / 1e9;
        const double dSecond = double(nTotalNs - nQuickNs) / 1e9;
        // Without a stored thumbnail the quick pass already decodes at the requested size and the second
        // pass finds it cached: the decodes are then the quick pass's.
        const double dDecoding = bExifThumbnails ? dSecond : dQuick;
        const double dPictures = double(lstImages.size());
        state.counters["quick_pass_s"] = dQuick;
        state.counters["quick_pictures_per_s"] = dPictures / dQuick;
        state.counters["full_decodes_per_s"] = dPictures / dDecoding;
        std::printf("%s Exif thumbnails: %d pictures, every quick-pass picture cached after %.2f s "
                    "(%.1f %s/s), full decodes at 1920 px %.1f/s, total %.2f s\n",
                    bExifThumbnails ? "with" : "without", int(lstImages.size()), dQuick, dPictures / dQuick,
                    bExifThumbnails ? "thumbnails" : "decodes", dPictures / dDecoding, dQuick + dSecond);
    }
}
BENCHMARK(BM_ExtractFolder)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MetaFolderQuery(benchmark::State& state)
{
    QTemporaryDir dir;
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
