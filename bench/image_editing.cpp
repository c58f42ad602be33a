// Writing an edit of a 24 MP JPEG end to end (CImageItem::setImage: backup copy, save, row refresh,
// thumbnail), and each of those steps on its own, in ms per step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"

namespace
{
// A camera-like 6000 x 4000 picture with its Exif and embedded thumbnail.
class CBenchPicture
{
public:
    // The picture is built on the first call, by whichever benchmark runs first, and then shared
    // by all of them. Building it writes a file and adds a catalogue row, so the first call has to
    // come after main has opened the database.
    static CBenchPicture& instance()
    {
        static CBenchPicture s_picture;
        return s_picture;
    }
    QString path() const { return m_strPath; }
    QString backup() const { return m_strPath + QStringLiteral(".original"); }
    ImageItemContainer item() const { return CContentProvider::getInstance().imageItem(m_nId); }
    quint64 id() const { return m_nId; }
    TIfaceContainer<CFIBitmap> bitmap() const { return m_oBitmap; }

private:
    // Leaves a picture on disk that is also a catalogue row, so that it can be reached by path and
    // by id. The folder chain is added first because addImage takes the folder's id.
    CBenchPicture() : m_strPath(m_oDir.filePath(QStringLiteral("24mp.jpg")))
    {
        tz::bench::SCameraPicture picture;
        picture.size = QSize(6000, 4000);
        tz::bench::writeCameraPicture(m_strPath, picture);
        COvideraDB& db = COvideraDB::getInstance();
        bool bExisted = false;
        m_nId = db.addImage(&bExisted, {db.addFolderChain(m_oDir.path())}, QStringLiteral("24mp.jpg"), m_strPath, true,
                            false, nullptr, false);
        // Decoded once here, so the save and thumbnail steps start from pixels in memory and their
        // times hold no JPEG decoding.
        m_oBitmap = TIfaceContainer<CFIBitmap>(new CFIBitmap, false);
        m_oBitmap->loadImage(m_strPath);
    }
    // Must stay declared before m_strPath: members are initialised in declaration order, and the
    // path is made from this directory.
    QTemporaryDir m_oDir;
    QString m_strPath;
    quint64 m_nId = 0;
    TIfaceContainer<CFIBitmap> m_oBitmap;
};

// Runs one step per iteration with fnPrepare outside the timing; ms per step as a counter and a line.
void timeStep(benchmark::State& state, const char* pszName, const std::function<void()>& fnPrepare,
              const std::function<bool()>& fnStep)
{
    // Summed from a timer of its own around fnStep alone, so the cost of pausing and resuming the
    // library's clock stays out of the figure.
    double dMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fnPrepare();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!fnStep())
            state.SkipWithError("the step failed");
        dMs += double(timer.nsecsElapsed()) / 1e6;
    }
    // The mean over the iterations: steps of 310, 300 and 290 ms sum to 900 and print as 300.0 ms.
    dMs /= double(state.iterations());
    state.counters["ms_per_step"] = dMs;
    std::printf("%s: %.1f ms\n", pszName, dMs);
}

// Puts the folder back to its state before a first edit, so that each iteration starts without a
// backup. On the first run there may be no such file; remove then just returns false, which is
// ignored.
void removeBackup()
{
    QFile::remove(CBenchPicture::instance().backup());
}

// The picture is fetched before timeStep, which keeps its one-time construction out of the
// measurement. The item lookup sits inside the step and is counted.
void BM_SetImageEndToEnd(benchmark::State& state)
{
    CBenchPicture& picture = CBenchPicture::instance();
    timeStep(state, "setImage of a 24 MP JPEG", removeBackup,
             [&] { return picture.item()->setImage(picture.bitmap(), false, QString()); });
}

void BM_BackupCopy(benchmark::State& state)
{
    CBenchPicture& picture = CBenchPicture::instance();
    timeStep(state, "backup copy", removeBackup, [&] { return picture.item()->saveOriginal(); });
}

// Needs no preparation: each run writes the same bitmap over the same path, so repeated saves do
// not recompress an already saved result.
void BM_Save(benchmark::State& state)
{
    CBenchPicture& picture = CBenchPicture::instance();
    timeStep(
        state, "save", [] {}, [&] { return picture.bitmap()->saveImage(picture.path()) == QLM::REZ_OK; });
}

void BM_RowRefresh(benchmark::State& state)
{
    CBenchPicture& picture = CBenchPicture::instance();
    timeStep(
        state, "row refresh with metadata", [] {},
        [&] {
            return COvideraDB::getInstance().updateImage(true, picture.id(), picture.path(), nullptr, true, false,
                                                         true);
        });
}

void BM_Thumbnail(benchmark::State& state)
{
    CBenchPicture& picture = CBenchPicture::instance();
    timeStep(
        state, "thumbnail", [] {},
        [&]
        {
            CContentProvider::getInstance().storeThumbnail(picture.id(), picture.bitmap(), true);
            return true;
        });
}

// Iteration counts are fixed because the steps are long and write to disk. Real time is used since
// waiting for the disk does not show in CPU time.
BENCHMARK(BM_SetImageEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RowRefresh)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    if (!tz::test::prepareUndoServices())
    {
        std::fprintf(stderr, "the catalogue or the settings store could not be opened\n");
        return 1;
    }
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    if (tz::test::runBenchmarks(argc, argv) != 0)
        return 1;
    CContentProvider::getInstance().destroy();
    // No event loop runs here, so objects given to deleteLater would stay alive; this delivers
    // their deletion while the application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
