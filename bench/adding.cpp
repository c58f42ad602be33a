// Cataloguing: addImage over 5000 camera-like JPEGs (TZ_BENCH_PICTURES overrides the count), inside one
// transaction level as a folder pass holds it and with the pass's arguments (metadata, tags and calendar,
// no thumbnail made from the pixels: half the pictures carry an embedded one, which is stored as it is).
// Prints pictures per second, the statements run and compiled per picture and the disk syncs per picture
// (0 until the periodic flush: every catalogue file goes through a counting file layer); when exiv2 is
// installed, `exiv2 -pa` over the same files in the same run, and the ratio.
// The pictures are 1024 x 768 with a camera's full Exif: cataloguing, like exiv2, reads a JPEG's markers up
// to its first scan and never its pixels, so 12-megapixel files would do the same work in 25 GB of disk.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "DB/COvideraDB.h"
#include "platform/CSharedLibrary.h"
#include "support/BenchCatalog.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/TestEnvironment.h"
#include "tools/CMetadataFile.h"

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
int fileShmMap(sqlite3_file* p, int iPg, int pgsz, int bExtend, void volatile** pp)
{
    return real(p)->pMethods->xShmMap(real(p), iPg, pgsz, bExtend, pp);
}
int fileShmLock(sqlite3_file* p, int offset, int n, int flags)
{
    return real(p)->pMethods->xShmLock(real(p), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* p)
{
    real(p)->pMethods->xShmBarrier(real(p));
}
int fileShmUnmap(sqlite3_file* p, int deleteFlag)
{
    return real(p)->pMethods->xShmUnmap(real(p), deleteFlag);
}

// Version 2 of the methods: the write-ahead log needs the shared-memory ones; no memory mapping.
const sqlite3_io_methods c_countingMethods = {
    2,           fileClose,      fileRead,          fileWrite,   fileTruncate,   fileSync,   fileSize,
    fileLock,    fileUnlock,     fileCheckReserved, fileControl, fileSectorSize, fileDevice, fileShmMap,
    fileShmLock, fileShmBarrier, fileShmUnmap,      nullptr,     nullptr};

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

int pictureCount()
{
    const int n = qEnvironmentVariableIntValue("TZ_BENCH_PICTURES");
    return n > 0 ? n : 5000;
}

// Seconds for `exiv2 -pa` over every file, one process per thousand files, one after the other (one
// thread, as cataloguing here); 0 when it is not installed or did not run.
double exiv2Seconds(const QStringList& lstPaths)
{
    const QString strExiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
    if (strExiv2.isEmpty())
        return 0;
    QElapsedTimer timer;
    timer.start();
    for (int nFirst = 0; nFirst < lstPaths.size(); nFirst += 1000)
    {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(strExiv2, QStringList{QStringLiteral("-pa")} + lstPaths.mid(nFirst, 1000));
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
            return 0;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_CatalogueCameraPictures(benchmark::State& state)
{
    if (!installCountingVfs())
    {
        state.SkipWithError("the counting file layer cannot be installed");
        return;
    }
    tz::test::prepareProcessEnvironment();
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/pictures-XXXXXX"));
    const QString strFolder = dir.filePath(QStringLiteral("DCIM"));
    const QStringList lstPaths = tz::bench::writeCameraFolder(strFolder, pictureCount(), QSize(1024, 768));
    if (lstPaths.isEmpty())
    {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    QStringList lstNames;
    for (const QString& strPath : lstPaths)
        lstNames << QFileInfo(strPath).fileName();

    for (auto _ : state)
    {
        auto pCatalog = std::make_unique<tz::test::CBenchCatalog>();
        COvideraDB& db = pCatalog->db();
        const QList<quint64> lstFolders{db.addFolderChain(strFolder)};
        const long nSyncsBefore = g_nSyncs.load();
        const COvideraDB::SStatementCounts before = db.statementCounts();

        QElapsedTimer timer;
        timer.start();
        db.beginTransaction();
        int nAdded = 0;
        for (int i = 0; i < lstPaths.size(); ++i)
            nAdded += db.addImage(nullptr, lstFolders, lstNames[i], lstPaths[i], true, false, nullptr, false) != 0;
        db.endTransaction();
        const double dOurs = double(timer.nsecsElapsed()) / 1e9;

        const COvideraDB::SStatementCounts after = db.statementCounts();
        const double dPictures = double(lstPaths.size());
        const double dRate = dPictures / dOurs;
        const double dStatements = double(after.nRun - before.nRun) / dPictures;
        const double dCompiled = double(after.nCompiled - before.nCompiled) / dPictures;
        const double dSyncs = double(g_nSyncs.load() - nSyncsBefore) / dPictures;
        state.counters["pictures_per_s"] = dRate;
        state.counters["statements_per_picture"] = dStatements;
        state.counters["compiled_per_picture"] = dCompiled;
        state.counters["syncs_per_picture"] = dSyncs;
        std::printf("cataloguing: %d of %d camera-like pictures in %.2f s, %.0f pictures/s, %.2f statements and %.3f "
                    "compilations per picture, %.4f disk syncs per picture\n",
                    nAdded, int(lstPaths.size()), dOurs, dRate, dStatements, dCompiled, dSyncs);

        const double dExiv2 = exiv2Seconds(lstPaths);
        if (dExiv2 > 0)
        {
            const double dExiv2Rate = dPictures / dExiv2;
            state.counters["exiv2_pictures_per_s"] = dExiv2Rate;
            state.counters["exiv2_over_ours"] = dExiv2Rate / dRate;
            std::printf("exiv2 -pa over the same files: %.2f s, %.0f pictures/s; exiv2 / ours = %.2f\n", dExiv2,
                        dExiv2Rate, dExiv2Rate / dRate);
        }
        else
            std::printf("exiv2 is not installed: no anchor figure\n");
        std::fflush(stdout);
        pCatalog.reset();
    }
}
BENCHMARK(BM_CatalogueCameraPictures)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    g_initMetadataLibrary();
    return tz::test::runBenchmarks(argc, argv);
}
