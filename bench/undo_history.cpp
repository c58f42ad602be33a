// The cost of the undo history on a 20 MB JPEG: one recorded step (a copy of the picture file into the
// temporary folder), one undo (the copy written back over the picture and a full decode), and the disk the
// history takes after 20 steps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "support/BenchMain.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"

namespace
{
// A picture of noise compresses badly: at 3900 x 2600 and the highest quality it is about 20 MB.
class CBenchPicture
{
public:
    // The picture is written on the first call and shared by all the benchmarks here. That call
    // comes before their timed loops, and the folder is removed at process exit.
    static CBenchPicture& instance()
    {
        static CBenchPicture s_picture;
        return s_picture;
    }
    QString path() const { return m_strPath; }
    qint64 size() const { return QFileInfo(m_strPath).size(); }

private:
    // m_oDir is declared before m_strPath, because the path is built from it.
    CBenchPicture() : m_strPath(m_oDir.filePath("20mb.jpg"))
    {
        QImage image(3900, 2600, QImage::Format_ARGB32);
        // The fixed seed gives the same noise, and so the same picture, in each run.
        QRandomGenerator generator(7);
        for (int y = 0; y < image.height(); ++y)
        {
            auto* pLine = reinterpret_cast<quint32*>(image.scanLine(y));
            // The low 24 bits are random and the alpha is forced to opaque: 0x12345678 becomes
            // 0xff345678.
            for (int x = 0; x < image.width(); ++x)
                pLine[x] = 0xff000000u | (generator.generate() & 0x00ffffffu);
        }
        tz::test::writePicture(image, m_strPath, FIF_JPEG, 100);
    }
    QTemporaryDir m_oDir;
    QString m_strPath;
};

// The benchmarks run without an event loop, so objects waiting for deferred deletion would stay
// until their events are sent here.
void dropDeadStates()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sums all files directly in the folder, without subfolders and whoever wrote them. Callers
// therefore compare two readings.
qint64 temporaryFolderBytes()
{
    qint64 nBytes = 0;
    const QString strFolder = CSettings::getInstance().value(CSettings::SETTING_TEMP_FOLDER, QString()).toString();
    for (const QFileInfo& info : QDir(strFolder).entryInfoList(QDir::Files))
        nBytes += info.size();
    return nBytes;
}

// A step takes a bitmap as well as the item. A single pixel keeps its memory negligible beside the
// picture file.
TIfaceContainer<CFIBitmap> anyBitmap()
{
    return TIfaceContainer<CFIBitmap>(new CFIBitmap(QSize(1, 1)), false);
}

// The steps pile up on one item during the loop, and are cleared only after the timing has ended.
void BM_Push(benchmark::State& state)
{
    TIfaceContainer<CImageItem> item = tz::test::filePicture(CBenchPicture::instance().path());
    const TIfaceContainer<CFIBitmap> bitmap = anyBitmap();
    for (auto _ : state)
        CUndoRedo::getInstance().push(item, bitmap, QStringLiteral("шаг"));
    state.counters["file_MB"] = double(CBenchPicture::instance().size()) / 1e6;
    CUndoRedo::getInstance().clear(item);
    dropDeadStates();
}

void BM_Undo(benchmark::State& state)
{
    TIfaceContainer<CImageItem> item = tz::test::filePicture(CBenchPicture::instance().path());
    const TIfaceContainer<CFIBitmap> bitmap = anyBitmap();
    CUndoRedo& undo = CUndoRedo::getInstance();
    // Recorded before the loop, so that the first round has something to undo.
    undo.push(item, bitmap, QStringLiteral("шаг"));
    undo.push(item, bitmap, QStringLiteral("шаг"));
    double dCopyAndDecode = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each round steps back from a fresh step, so that every undo writes a file and decodes it.
        if (!undo.canUndo(item))
            undo.redo(item);
        state.ResumeTiming();
        // Started after the benchmark's own timer resumes, so ms_per_undo leaves out the cost of
        // pausing and resuming.
        QElapsedTimer timer;
        timer.start();
        TIfaceContainer<CFIBitmap> result = undo.undo(item);
        dCopyAndDecode += double(timer.nsecsElapsed()) / 1e6;
        // The container is tested first, since an empty one has no bitmap to ask.
        if (result.isEmpty() || result->isEmpty())
            state.SkipWithError("undo gave no picture");
    }
    state.counters["ms_per_undo"] = dCopyAndDecode / double(state.iterations());
    undo.clear(item);
    dropDeadStates();
}

void BM_DiskAfterTwentySteps(benchmark::State& state)
{
    TIfaceContainer<CImageItem> item = tz::test::filePicture(CBenchPicture::instance().path());
    const TIfaceContainer<CFIBitmap> bitmap = anyBitmap();
    qint64 nBytes = 0;
    for (auto _ : state)
    {
        // Leftovers of earlier benchmarks go before the first reading. If they went between the
        // two readings, the difference would come out too small.
        dropDeadStates();
        const qint64 nBefore = temporaryFolderBytes();
        for (int i = 0; i < 20; ++i)
            CUndoRedo::getInstance().push(item, bitmap, QStringLiteral("шаг"));
        // Read before the history is cleared, while its files are still there.
        nBytes = temporaryFolderBytes() - nBefore;
        CUndoRedo::getInstance().clear(item);
        dropDeadStates();
    }
    state.counters["disk_MB_after_20"] = double(nBytes) / 1e6;
    std::printf("20 steps of a %.1f MB picture keep %.1f MB in the temporary folder\n",
                double(CBenchPicture::instance().size()) / 1e6, double(nBytes) / 1e6);
}

// The fixed count bounds the disk used: at about 20 MB a step, 20 rounds write around 400 MB.
BENCHMARK(BM_Push)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// One round is enough, as the result is a size and not a time.
BENCHMARK(BM_DiskAfterTwentySteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    // The undo services are prepared after the application object and before any benchmark, since
    // the steps and the temporary folder setting depend on them.
    if (!tz::test::prepareUndoServices())
    {
        std::fprintf(stderr, "the catalogue or the settings store could not be opened\n");
        return 1;
    }
    if (tz::test::runBenchmarks(argc, argv) != 0)
        return 1;
    // Destroying the history may leave deferred deletions, so they are delivered afterwards, while
    // the application still exists.
    CUndoRedo::getInstance().destroy();
    dropDeadStates();
    return 0;
}
