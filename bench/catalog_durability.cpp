// What durability costs: cataloguing 5000 pictures by folder synchronisation and 1000 single tag changes,
// each in three set-ups of the catalogue files in one run:
//   before  - rollback journal with full syncs, one transaction held open over the whole work (the old
//             catalogue, which committed once a minute and lost the rest to a killed process);
//   anchor  - rollback journal with full syncs, every change committed before its call returns;
//   ours    - write-ahead log with synchronous=NORMAL, every change committed before its call returns.
// Prints pictures/s, changes/s, the longest change and the file syncs per change (counted by a thin layer
// over the engine's file system); the goal is a tag change under 5 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>

#include "DB/COvideraDB.h"
#include "platform/CSharedLibrary.h"
#include "support/BenchMain.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/CMetadataFile.h"

namespace
{
// Keep this a multiple of g_nFolders: pictureTree() makes 5000 / 50 = 100 files a folder by
// integer division, while the rate is worked out from this full number.
constexpr int g_nPictures = 5000;
constexpr int g_nFolders = 50;
// Must not exceed the number of catalogued pictures, because each change tags another picture and
// the averages divide by this constant, not by the changes made.
constexpr int g_nChanges = 1000;

// ---- A file system layer that counts the syncs of every catalogue file ----
std::atomic<long> g_nSyncs{0};
// Set once by installCountingLayer() and read by xOpen on every open, so it has to be in place
// before the layer is registered.
sqlite3_vfs* g_pRealVfs = nullptr;
// SQLite keeps the pointer it is given at registration and does not copy the structure, so this
// needs static storage.
sqlite3_vfs g_countingVfs;
sqlite3_io_methods g_countingMethods;

// What SQLite sees as one file handle. base must stay the first member, because real() casts the
// engine's sqlite3_file pointer straight to this type. The real layer's own handle lies in the
// same block of memory, directly behind this structure, and pReal points to it.
struct SCountingFile
{
    sqlite3_file base;
    sqlite3_file* pReal;
};

sqlite3_file* real(sqlite3_file* p)
{
    return reinterpret_cast<SCountingFile*>(p)->pReal;
}

// Closes the real handle only. The memory of both handles belongs to SQLite, so nothing is freed
// here.
int xClose(sqlite3_file* p)
{
    return real(p)->pMethods->xClose(real(p));
}
int xRead(sqlite3_file* p, void* pBuf, int n, sqlite3_int64 nOffset)
{
    return real(p)->pMethods->xRead(real(p), pBuf, n, nOffset);
}
int xWrite(sqlite3_file* p, const void* pBuf, int n, sqlite3_int64 nOffset)
{
    return real(p)->pMethods->xWrite(real(p), pBuf, n, nOffset);
}
int xTruncate(sqlite3_file* p, sqlite3_int64 nSize)
{
    return real(p)->pMethods->xTruncate(real(p), nSize);
}
// The one forwarder that does more than pass the call on. It counts before forwarding, so a failed
// sync counts too, and it makes no difference between database, journal and log. Syncs that the
// real layer makes inside its other calls are not seen.
int xSync(sqlite3_file* p, int nFlags)
{
    ++g_nSyncs;
    return real(p)->pMethods->xSync(real(p), nFlags);
}
int xFileSize(sqlite3_file* p, sqlite3_int64* pnSize)
{
    return real(p)->pMethods->xFileSize(real(p), pnSize);
}
int xLock(sqlite3_file* p, int n)
{
    return real(p)->pMethods->xLock(real(p), n);
}
int xUnlock(sqlite3_file* p, int n)
{
    return real(p)->pMethods->xUnlock(real(p), n);
}
int xCheckReservedLock(sqlite3_file* p, int* pn)
{
    return real(p)->pMethods->xCheckReservedLock(real(p), pn);
}
int xFileControl(sqlite3_file* p, int nOp, void* pArg)
{
    return real(p)->pMethods->xFileControl(real(p), nOp, pArg);
}
int xSectorSize(sqlite3_file* p)
{
    return real(p)->pMethods->xSectorSize(real(p));
}
int xDeviceCharacteristics(sqlite3_file* p)
{
    return real(p)->pMethods->xDeviceCharacteristics(real(p));
}
// The four shared memory calls serve the write-ahead log's index, so the set-up with that log
// depends on them. SQLite uses them only if the method table reports version 2 or higher.
int xShmMap(sqlite3_file* p, int iPg, int pgsz, int b, void volatile** pp)
{
    return real(p)->pMethods->xShmMap(real(p), iPg, pgsz, b, pp);
}
int xShmLock(sqlite3_file* p, int offset, int n, int flags)
{
    return real(p)->pMethods->xShmLock(real(p), offset, n, flags);
}
void xShmBarrier(sqlite3_file* p)
{
    real(p)->pMethods->xShmBarrier(real(p));
}
int xShmUnmap(sqlite3_file* p, int deleteFlag)
{
    return real(p)->pMethods->xShmUnmap(real(p), deleteFlag);
}
// xFetch and xUnfetch serve memory-mapped reading and belong to version 3 of the method table.
int xFetch(sqlite3_file* p, sqlite3_int64 iOfst, int iAmt, void** pp)
{
    return real(p)->pMethods->xFetch(real(p), iOfst, iAmt, pp);
}
int xUnfetch(sqlite3_file* p, sqlite3_int64 iOfst, void* pPage)
{
    return real(p)->pMethods->xUnfetch(real(p), iOfst, pPage);
}

// Opens the file through the real layer and puts the counting methods in front of it. The layer
// passed in is ignored: the real xOpen must get its own structure, not the counting copy.
int xOpen(sqlite3_vfs*, sqlite3_filename zName, sqlite3_file* pFile, int nFlags, int* pnOutFlags)
{
    SCountingFile* pCounting = reinterpret_cast<SCountingFile*>(pFile);
    // Adding 1 steps over the whole SCountingFile, to the room that the enlarged szOsFile reserves
    // for the real handle.
    pCounting->pReal = reinterpret_cast<sqlite3_file*>(pCounting + 1);
    const int nResult = g_pRealVfs->xOpen(g_pRealVfs, zName, pCounting->pReal, nFlags, pnOutFlags);
    const sqlite3_io_methods* pReal = pCounting->pReal->pMethods;
    // SQLite calls xClose whenever pMethods is set, even after a failed open. Handing on the null
    // tells it that there is nothing to close; with the counting table here instead, xClose would
    // go through a null pointer.
    if (!pReal)
    {
        pFile->pMethods = nullptr;
        return nResult;
    }
    // All open files share this table, as the forwarders find their target through the handle. The
    // version is taken from the real file, since SQLite checks it before using the later methods:
    // a version 1 file has no shared memory calls to forward to.
    g_countingMethods = {pReal->iVersion,
                         xClose,
                         xRead,
                         xWrite,
                         xTruncate,
                         xSync,
                         xFileSize,
                         xLock,
                         xUnlock,
                         xCheckReservedLock,
                         xFileControl,
                         xSectorSize,
                         xDeviceCharacteristics,
                         xShmMap,
                         xShmLock,
                         xShmBarrier,
                         xShmUnmap,
                         xFetch,
                         xUnfetch};
    pFile->pMethods = &g_countingMethods;
    return nResult;
}

// The catalogue loads the engine itself; the same library, loaded here first, gets the layer as its default.
bool installCountingLayer(CSharedLibrary& library)
{
    if (!library.load(QString::fromLatin1(COvideraDB::DEFAULT_ENGINE)))
        return false;
    // Both functions are looked up in the loaded library because each copy of SQLite keeps its own
    // list of file systems. decltype takes only their types from the header.
    const auto pfnFind = reinterpret_cast<decltype(&::sqlite3_vfs_find)>(library.symbol("sqlite3_vfs_find"));
    const auto pfnRegister =
        reinterpret_cast<decltype(&::sqlite3_vfs_register)>(library.symbol("sqlite3_vfs_register"));
    // A null name asks for the current default. This has to come before the registration:
    // afterwards the default would be the counting layer itself, and xOpen would call itself
    // without end.
    if (!pfnFind || !pfnRegister || !(g_pRealVfs = pfnFind(nullptr)))
        return false;
    // The copy keeps the real layer's path limit, private data and remaining functions, so
    // deleting, checking and naming files go straight to it.
    g_countingVfs = *g_pRealVfs;
    g_countingVfs.zName = "tz-counting";
    // SQLite allocates this many bytes for each handle. On a 64-bit build the wrapper takes 16, so
    // a real size of 120 gives 136; without the sum the real handle would write past the block.
    g_countingVfs.szOsFile = int(sizeof(SCountingFile)) + g_pRealVfs->szOsFile;
    g_countingVfs.xOpen = xOpen;
    g_countingVfs.pNext = nullptr;
    // The 1 makes the layer the default, used by each open that names no file system.
    return pfnRegister(&g_countingVfs, 1) == SQLITE_OK;
}

// ---- The work ----
struct SFigures
{
    // Figures of one set-up; they all stay zero if its catalogue did not open.
    double dPicturesPerSecond = 0;
    double dChangesPerSecond = 0;
    double dLongestChangeMs = 0;
    double dSyncsPerChange = 0;
};

// 5000 small JPEGs in 50 folders, made once. Tiny flat pictures on purpose: the benchmark measures the
// catalogue's journal and commits, and a camera picture would only add the same metadata read to both runs.
QString pictureTree(const QString& strRoot)
{
    const QString strTree = strRoot + QStringLiteral("/pictures");
    const QString strSource = strRoot + QStringLiteral("/source.jpg");
    tz::test::writePicture(tz::test::quadrantImage(QSize(64, 48), Qt::red, Qt::green, Qt::blue, Qt::white), strSource,
                           FIF_JPEG, 90);
    for (int nFolder = 0; nFolder < g_nFolders; ++nFolder)
    {
        // run() builds the same two-digit names, f00 to f49, to find these folders again, so both
        // formats must change together.
        const QString strFolder = strTree + QStringLiteral("/f%1").arg(nFolder, 2, 10, QLatin1Char('0'));
        QDir().mkpath(strFolder);
        for (int n = 0; n < g_nPictures / g_nFolders; ++n)
            QFile::copy(strSource, strFolder + QStringLiteral("/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0')));
    }
    return strTree;
}

// Runs the whole work for one set-up: register the folders, synchronise them, then tag pictures.
// The order matters, as the tag changes need the picture IDs which the synchronisation creates.
SFigures run(const QString& strRoot, const QString& strTree, const char* szName, bool bLegacyJournal,
             bool bOneOpenTransaction)
{
    // A data folder for each name lets every set-up start on its own catalogue, not on pictures
    // already entered by the one before.
    const QString strData = strRoot + QLatin1Char('/') + QLatin1String(szName);
    QDir().mkpath(strData);
    qputenv("XDG_DATA_HOME", QFile::encodeName(strData));
    COvideraDB::SOptions options;
    options.bMonitor = true; // no scan worker: every pass is the benchmark's own
    options.bLegacyJournal = bLegacyJournal;
    SFigures figures;
    COvideraDB db(options);
    if (!db.isOpened())
        return figures;
    if (bOneOpenTransaction)
        db.beginTransaction();

    // The folders are entered before the clock starts, so pictures/s covers the synchronisation
    // alone.
    QList<quint64> lstFolders;
    for (int nFolder = 0; nFolder < g_nFolders; ++nFolder)
        lstFolders << db.addFolderChain(strTree + QStringLiteral("/f%1").arg(nFolder, 2, 10, QLatin1Char('0')));
    QElapsedTimer timer;
    timer.start();
    for (const quint64 nFolder : lstFolders)
    {
        db.setScanFolders({nFolder});
        db.syncFolder(nFolder, 1, nullptr);
    }
    figures.dPicturesPerSecond = g_nPictures / (double(timer.nsecsElapsed()) / 1e9);

    QList<quint64> lstImages;
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT ID FROM Images ORDER BY ID"), {}, DBREAD::append(lstImages));
    const quint64 nTag = db.addKeyword(QStringLiteral("Отпуск"));
    // The counter runs on through all set-ups, so only the difference counts: 1200 before and 3200
    // after 1000 changes make 2 syncs per change. The keyword is created above this line to keep
    // its syncs out.
    const long nSyncsBefore = g_nSyncs.load();
    qint64 nLongest = 0;
    timer.restart();
    for (int i = 0; i < g_nChanges && i < lstImages.size(); ++i)
    {
        // One clock serves both figures: the difference gives the single change, the running total
        // the rate.
        const qint64 nStart = timer.nsecsElapsed();
        db.addToKeyword(nTag, lstImages[i]);
        nLongest = qMax(nLongest, timer.nsecsElapsed() - nStart);
    }
    const qint64 nChangesNs = timer.nsecsElapsed();
    figures.dChangesPerSecond = g_nChanges / (double(nChangesNs) / 1e9);
    figures.dLongestChangeMs = double(nLongest) / 1e6;
    figures.dSyncsPerChange = double(g_nSyncs.load() - nSyncsBefore) / g_nChanges;
    // Ends the transaction after the figures are taken, so the closing commit is in neither the
    // time nor the sync count of the "before" set-up.
    if (bOneOpenTransaction)
        db.endTransaction();
    db.destroy();
    return figures;
}

void BM_CataloguingAndTagChanges(benchmark::State& state)
{
    CSharedLibrary library;
    if (!installCountingLayer(library))
    {
        state.SkipWithError("the engine's file system layer cannot be installed");
        return;
    }
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/durability-XXXXXX"));
    const QString strRoot = QDir::cleanPath(dir.path());
    const QString strTree = pictureTree(strRoot);
    // run() points this variable at its own folders, so the value is kept here and put back after
    // the last set-up.
    const QByteArray baSavedData = qgetenv("XDG_DATA_HOME");
    SFigures before, anchor, ours;
    for (auto _ : state)
    {
        before = run(strRoot, strTree, "before", true, true);
        anchor = run(strRoot, strTree, "anchor", true, false);
        ours = run(strRoot, strTree, "ours", false, false);
    }
    qputenv("XDG_DATA_HOME", baSavedData);
    const auto line = [](const char* szName, const SFigures& f)
    {
        std::printf("%-7s %9.0f pictures/s %9.0f changes/s  longest change %7.3f ms  %5.2f syncs per change\n", szName,
                    f.dPicturesPerSecond, f.dChangesPerSecond, f.dLongestChangeMs, f.dSyncsPerChange);
    };
    std::printf("cataloguing %d pictures in %d folders, then %d single tag changes:\n", g_nPictures, g_nFolders,
                g_nChanges);
    line("before", before);
    line("anchor", anchor);
    line("ours", ours);
    std::printf("ours / anchor: %.2f x pictures/s, %.2f x changes/s; ours / before: %.2f x pictures/s, %.2f x "
                "changes/s\n",
                ours.dPicturesPerSecond / anchor.dPicturesPerSecond, ours.dChangesPerSecond / anchor.dChangesPerSecond,
                ours.dPicturesPerSecond / before.dPicturesPerSecond, ours.dChangesPerSecond / before.dChangesPerSecond);
    // The mean follows from the rate: 400 changes/s give 2.5 ms. It alone decides between met and
    // NOT met; the longest change is only printed beside it.
    const double dMeanMs = 1000.0 / ours.dChangesPerSecond;
    std::printf("goal: a tag change under 5 ms: mean %.3f ms, longest %.3f ms: %s\n", dMeanMs, ours.dLongestChangeMs,
                dMeanMs < 5.0 ? "met" : "NOT met");
    state.counters["ours_changes_per_s"] = ours.dChangesPerSecond;
    state.counters["ours_pictures_per_s"] = ours.dPicturesPerSecond;
    state.counters["ours_syncs_per_change"] = ours.dSyncsPerChange;
}
// One iteration, because a second would open the same three data folders again and find the
// pictures already catalogued.
BENCHMARK(BM_CataloguingAndTagChanges)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    // The catalogue is the process's own: only ever in a temporary profile.
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    g_initMetadataLibrary();
    return tz::test::runBenchmarks(argc, argv);
}
