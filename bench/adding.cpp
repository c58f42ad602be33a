// Adding pictures: addImage of 1000 JPEGs inside the catalogue's outer transaction, with and without an
// embedded Exif thumbnail (the one that is stored as it is, instead of decoding the picture). Every
// catalogue file goes through a counting file layer, so the run also shows the disk syncs per picture,
// which must stay 0 until the periodic flush.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <memory>

#include "DB/COvideraDB.h"
#include "platform/CSharedLibrary.h"
#include "support/BenchCatalog.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
// ---- A file layer over the engine's default one that counts xSync ----
std::atomic<long> g_nSyncs{0};
sqlite3_vfs* g_pRealVfs = nullptr;

struct SCountingFile
{
    sqlite3_file base;
    sqlite3_file* pReal; // lies right after this struct
};

sqlite3_file* real(sqlite3_file* pFile)
{
    return reinterpret_cast<SCountingFile*>(pFile)->pReal;
}

int fileClose(sqlite3_file* p)
{
    return real(p)->pMethods ? real(p)->pMethods->xClose(real(p)) : SQLITE_OK;
}
int fileRead(sqlite3_file* p, void* pBuf, int n, sqlite3_int64 o)
{
    return real(p)->pMethods->xRead(real(p), pBuf, n, o);
}
int fileWrite(sqlite3_file* p, const void* pBuf, int n, sqlite3_int64 o)
{
    return real(p)->pMethods->xWrite(real(p), pBuf, n, o);
}
int fileTruncate(sqlite3_file* p, sqlite3_int64 n)
{
    return real(p)->pMethods->xTruncate(real(p), n);
}
int fileSync(sqlite3_file* p, int nFlags)
{
    ++g_nSyncs;
    return real(p)->pMethods->xSync(real(p), nFlags);
}
int fileSize(sqlite3_file* p, sqlite3_int64* pSize)
{
    return real(p)->pMethods->xFileSize(real(p), pSize);
}
int fileLock(sqlite3_file* p, int n)
{
    return real(p)->pMethods->xLock(real(p), n);
}
int fileUnlock(sqlite3_file* p, int n)
{
    return real(p)->pMethods->xUnlock(real(p), n);
}
int fileCheckReserved(sqlite3_file* p, int* pOut)
{
    return real(p)->pMethods->xCheckReservedLock(real(p), pOut);
}
int fileControl(sqlite3_file* p, int op, void* pArg)
{
    return real(p)->pMethods->xFileControl(real(p), op, pArg);
}
int fileSectorSize(sqlite3_file* p)
{
    return real(p)->pMethods->xSectorSize(real(p));
}
int fileDevice(sqlite3_file* p)
{
    return real(p)->pMethods->xDeviceCharacteristics(real(p));
}

// Version 1 of the methods: no shared memory (the catalogue uses the rollback journal) and no mapping.
const sqlite3_io_methods c_countingMethods = {1,           fileClose,      fileRead,   fileWrite,  fileTruncate,
                                              fileSync,    fileSize,       fileLock,   fileUnlock, fileCheckReserved,
                                              fileControl, fileSectorSize, fileDevice, nullptr,    nullptr,
                                              nullptr,     nullptr,        nullptr,    nullptr};

int vfsOpen(sqlite3_vfs* pVfs, const char* szName, sqlite3_file* pFile, int nFlags, int* pOutFlags)
{
    auto* pCounting = reinterpret_cast<SCountingFile*>(pFile);
    pCounting->pReal = reinterpret_cast<sqlite3_file*>(pCounting + 1);
    const int nResult = g_pRealVfs->xOpen(g_pRealVfs, szName, pCounting->pReal, nFlags, pOutFlags);
    pCounting->base.pMethods = pCounting->pReal->pMethods ? &c_countingMethods : nullptr;
    return nResult;
}

sqlite3_vfs g_countingVfs;

// Installs the counting layer as the engine's default, in the very library the catalogue loads.
bool installCountingVfs()
{
    static CSharedLibrary s_library;
    if (!s_library.isLoaded() && !s_library.load(QString::fromLatin1(COvideraDB::DEFAULT_ENGINE)))
        return false;
    auto pfnFind = reinterpret_cast<decltype(&sqlite3_vfs_find)>(s_library.symbol("sqlite3_vfs_find"));
    auto pfnRegister = reinterpret_cast<decltype(&sqlite3_vfs_register)>(s_library.symbol("sqlite3_vfs_register"));
    if (!pfnFind || !pfnRegister)
        return false;
    if (g_pRealVfs)
        return true;
    g_pRealVfs = pfnFind(nullptr);
    if (!g_pRealVfs)
        return false;
    g_countingVfs = *g_pRealVfs;
    g_countingVfs.iVersion = 1;
    g_countingVfs.szOsFile = int(sizeof(SCountingFile)) + g_pRealVfs->szOsFile;
    g_countingVfs.zName = "tz-counting";
    g_countingVfs.pNext = nullptr;
    g_countingVfs.xOpen = vfsOpen;
    return pfnRegister(&g_countingVfs, 1) == SQLITE_OK;
}

// 1000 camera-like JPEGs of 640 x 480, made once per kind.
class CPictureSet
{
public:
    explicit CPictureSet(bool bThumbnail) : m_oDir(folderTemplate())
    {
        const QString strFirst = m_oDir.filePath(QStringLiteral("IMG_0000.JPG"));
        tz::test::writePicture(tz::test::quadrantImage(QSize(640, 480), Qt::red, Qt::green, Qt::blue, Qt::white),
                               strFirst, FIF_JPEG, 85);
        tz::test::setExifValues(strFirst, {{"Exif.Photo.DateTimeOriginal", "2009:05:12 14:03:59"},
                                           {"Exif.Image.Make", "Canon"},
                                           {"Exif.Photo.ExposureTime", "1/250"}});
        if (bThumbnail)
            tz::test::setExifThumbnail(strFirst, tz::test::jpegBytes(160, 120));
        m_lstPaths << strFirst;
        for (int i = 1; i < 1000; ++i)
        {
            const QString strPath = m_oDir.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
            QFile::copy(strFirst, strPath);
            m_lstPaths << strPath;
        }
    }
    const QStringList& paths() const { return m_lstPaths; }

private:
    static QString folderTemplate()
    {
        tz::test::prepareProcessEnvironment();
        return tz::test::processRoot() + QStringLiteral("/pictures-XXXXXX");
    }

    QTemporaryDir m_oDir;
    QStringList m_lstPaths;
};

void BM_AddImages(benchmark::State& state)
{
    const bool bThumbnail = state.range(0) != 0;
    if (!installCountingVfs())
    {
        state.SkipWithError("the counting file layer cannot be installed");
        return;
    }
    const CPictureSet pictures(bThumbnail);
    long nSyncs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pCatalog = std::make_unique<tz::test::CBenchCatalog>();
        COvideraDB* pDb = &pCatalog->db();
        const QList<quint64> lstFolders{quint64(COvideraDB::FT_DESKTOP)};
        const long nSyncsBefore = g_nSyncs.load();
        state.ResumeTiming();
        for (const QString& strPath : pictures.paths())
            pDb->addImage(nullptr, lstFolders, QFileInfo(strPath).fileName(), strPath, true, false, nullptr, true);
        state.PauseTiming();
        nSyncs += g_nSyncs.load() - nSyncsBefore;
        pCatalog.reset();
        state.ResumeTiming();
    }
    const double dPictures = double(state.iterations()) * double(pictures.paths().size());
    state.counters["pictures/s"] = benchmark::Counter(dPictures, benchmark::Counter::kIsRate);
    state.counters["syncs/picture"] = benchmark::Counter(double(nSyncs) / dPictures);
}
BENCHMARK(BM_AddImages)->ArgName("exif_thumbnail")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
