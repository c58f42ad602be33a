// The thumbnail store: milliseconds to make and store one thumbnail from camera-sized files, and
// thumbnails per second read back for a folder of 2000 stored rows (stat, query, blob, decode, convert,
// flip).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

#include "DB/COvideraDB.h"
#include "support/CameraPictures.h"
#include "support/PictureFixtures.h"

namespace
{
// A catalogue in a data folder of its own, with the picture files beside it, removed with it.
class CBenchCatalog
{
public:
    // The member m_oRoot already exists here, and the variable is set before COvideraDB is
    // constructed, so whatever the database reads from it points into the temporary folder. The
    // setting is process-wide: each new catalogue overwrites the one before.
    CBenchCatalog()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_oRoot.path() + QStringLiteral("/data")));
        COvideraDB::SOptions o;
        o.bMonitor = true;
        m_pDb = std::make_unique<COvideraDB>(o);
    }
    COvideraDB& db() { return *m_pDb; }
    QString path(const QString& strName) const { return m_oRoot.path() + QLatin1Char('/') + strName; }

    // The picture's row with the file's last-write time, so that its thumbnail reads as up to date.
    quint64 addRow(const QString& strPath)
    {
        // The value insertW returns serves as the row id for the metadata and for the caller.
        const quint64 nId = quint64(m_pDb->insertW(COvideraDB::DBC_MAIN,
                                                   QStringLiteral("INSERT INTO Images (ShortName, FullPath) "
                                                                  "VALUES (?1, ?2)"),
                                                   {QFileInfo(strPath).fileName(), strPath}));
        // Read from the file on disk, so the picture must be written before its row is added.
        const qint64 nModified = g_fileLastWriteTime(strPath);
        m_pDb->setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_MODIFIED, QString::number(nModified),
                            quint64(nModified));
        return nId;
    }

private:
    // Declared before m_pDb, because members are destroyed in reverse: the database goes first,
    // then the folder that holds its files.
    QTemporaryDir m_oRoot;
    std::unique_ptr<COvideraDB> m_pDb;
};

struct SSource
{
    const char* szName;
    QSize size;
    FREE_IMAGE_FORMAT eFormat;
};
// The benchmark argument is an index into this table, so a new row also needs a wider DenseRange
// below.
const SSource c_sources[] = {
    {"jpeg_12mp.jpg", QSize(4000, 3000), FIF_JPEG},
    {"jpeg_24mp.jpg", QSize(6000, 4000), FIF_JPEG},
    {"png_20mp.png", QSize(5472, 3648), FIF_PNG},
    {"tiff_20mp.tif", QSize(5472, 3648), FIF_TIFF},
};

// Picture and row are made once, outside the timing. Each iteration then makes the thumbnail of
// that same row again.
void BM_CreateThumbnail(benchmark::State& state)
{
    const SSource& source = c_sources[state.range(0)];
    CBenchCatalog catalog;
    const QString strPath = catalog.path(QString::fromLatin1(source.szName));
    if (!tz::test::writePicture(tz::bench::cameraScene(source.size, 1), strPath, source.eFormat,
                                source.eFormat == FIF_JPEG ? 90 : 0))
    {
        state.SkipWithError("the picture could not be written");
        return;
    }
    const quint64 nId = catalog.addRow(strPath);
    for (auto _ : state)
        benchmark::DoNotOptimize(catalog.db().createThumbnail(nId));
    state.SetLabel(source.szName);
}
BENCHMARK(BM_CreateThumbnail)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ReadStoredThumbnails(benchmark::State& state)
{
    const int nRows = 2000;
    CBenchCatalog catalog;
    const QString strFirst = catalog.path(QStringLiteral("picture_0.jpg"));
    if (!tz::test::writePicture(tz::bench::cameraScene(QSize(1200, 900), 1), strFirst, FIF_JPEG, 90))
    {
        state.SkipWithError("the picture could not be written");
        return;
    }
    std::vector<quint64> vecIds;
    for (int i = 0; i < nRows; ++i)
    {
        const QString strPath = catalog.path(QStringLiteral("picture_%1.jpg").arg(i));
        // The first picture is already in place. The other 1999 are plain file copies, which saves
        // encoding the scene again for each.
        if (i > 0)
            QFile::copy(strFirst, strPath);
        const quint64 nId = catalog.addRow(strPath);
        catalog.db().createThumbnail(nId);
        vecIds.push_back(nId);
    }
    // Kept ahead of the timed loop, so that its cost does not count towards the reads.
    catalog.db().flushTransaction();

    for (auto _ : state)
    {
        for (const quint64 nId : vecIds)
        {
            // The caller owns the returned bitmap. Unloading it at once keeps 2000 of them from
            // piling up in a round.
            FIBITMAP* pThumb = catalog.db().thumbnail(nId);
            benchmark::DoNotOptimize(pThumb);
            if (pThumb)
                FreeImage_Unload(pThumb);
        }
    }
    // One iteration is a pass over the whole folder, so the time reported is for 2000 reads. The
    // rate counts single thumbnails: 3 passes in 0.5 s give 12000 per second.
    state.SetItemsProcessed(state.iterations() * nRows);
    state.counters["thumbnails/s"] =
        benchmark::Counter(double(state.iterations() * nRows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadStoredThumbnails)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
