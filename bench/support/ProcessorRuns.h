#pragma once

// What the image-processor benchmarks share: camera-like 24 MP pictures in the catalogue, a frame that
// notes when a preview reaches it, runs of several processors at once (one per worker), and the time from
// a panel control's change to the frame's preview. Header only: the benchmarks link the test support
// (the recording frame) and this folder's library does not.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Tasks/CActionProcessor.h"
#include "support/BenchMain.h"
#include "support/BlockingTask.h"
#include "support/CameraPictures.h"
#include "support/FilterFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"

namespace tz::bench
{
inline constexpr int c_nBenchWidth = 6000;
inline constexpr int c_nBenchHeight = 4000;
inline constexpr double c_fBenchMegapixels = c_nBenchWidth * double(c_nBenchHeight) / 1e6;
inline constexpr double c_fPreviewGoalMs = 100;

// One clock for every stamp of a run, in nanoseconds.
inline qint64 nowNs()
{
    static const QElapsedTimer s_timer = []
    {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return s_timer.nsecsElapsed();
}

// The worker counts to compare: 1, 2 and every worker of the task runner (argument 0).
inline int workersFor(qint64 nArgument)
{
    return nArgument > 0 ? int(nArgument) : CActionProcessor::getInstance().workerCount();
}

// nCount camera-like 24 MP JPEG pictures in the catalogue, written once per run and kept for it.
inline QList<ImageItemContainer> benchPictures(int nCount)
{
    static QTemporaryDir s_dir;
    static QList<quint64> s_lstIds;
    COvideraDB& db = COvideraDB::getInstance();
    while (s_lstIds.size() < nCount)
    {
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(s_lstIds.size(), 4, 10, QLatin1Char('0'));
        const QString strPath = s_dir.filePath(strName);
        SCameraPicture picture;
        picture.size = QSize(c_nBenchWidth, c_nBenchHeight);
        picture.nSeed = quint32(s_lstIds.size() + 1);
        if (!writeCameraPicture(strPath, picture))
        {
            std::fprintf(stderr, "could not write %s\n", qPrintable(strPath));
            return {};
        }
        bool bExisted = false;
        s_lstIds << db.addImage(&bExisted, {db.addFolderChain(s_dir.path())}, strName, strPath, true, false, nullptr,
                                false);
    }
    QList<ImageItemContainer> lst;
    for (int i = 0; i < nCount; ++i)
        lst << CContentProvider::getInstance().imageItem(s_lstIds[i]);
    return lst;
}

// A frame that notes when a preview reaches it (without keeping the pictures) and how many did.
class CTimedFrame : public tz::test::CRecordingFrame
{
public:
    void setPreviewImage(QImage image, QRectF rect) override
    {
        m_nPreviewAt.store(nowNs());
        m_nPreviews.fetch_add(1);
    }
    std::atomic<qint64> m_nPreviewAt{0};
    std::atomic<int> m_nPreviews{0};
};

// Holds every worker but the first nFree, so that what is queued meanwhile is spread over the workers
// (each goes to the one with the fewest waiting entries) and starts together once they are released.
class CWorkerGate
{
public:
    CWorkerGate()
    {
        CActionProcessor& runner = CActionProcessor::getInstance();
        for (int i = 0; i < runner.workerCount(); ++i)
        {
            m_lstBlockers << TIfaceContainer<tz::test::CBlockingTask>(new tz::test::CBlockingTask, false);
            runner.addTaskTo(m_lstBlockers.last().getIface(), nullptr, i);
        }
        for (TIfaceContainer<tz::test::CBlockingTask>& blocker : m_lstBlockers)
            blocker->waitStarted();
    }
    ~CWorkerGate() { open(); }
    void open()
    {
        for (TIfaceContainer<tz::test::CBlockingTask>& blocker : m_lstBlockers)
            blocker->releaseConveyor();
        m_lstBlockers.clear();
    }

private:
    QList<TIfaceContainer<tz::test::CBlockingTask>> m_lstBlockers;
};

// The stamps of one processor's filter calls: the first prepare of the apply and the end of its last
// filter call.
struct SFilterStamps
{
    std::atomic<qint64> nPrepared{0};
    std::atomic<qint64> nFiltered{0};
};

// The figures of one run of several processors at once.
struct SRunFigures
{
    // From the first prepare to the end of the last filter call of any processor: the pixel work of all,
    // including any wait of one processor for its picture while another already filters.
    double fFilterMs = 0;
    // Each processor's own prepare to the end of its last filter call, on average.
    double fPerPictureMs = 0;
    // From the first applyFilter to the last processor's end (loading, filtering and saving).
    double fApplyMs = 0;
};

// Applies one filter per picture, all at once, each processor on a worker of its own; the filters stamp
// into the stamps given with them. Waits until every processor has ended.
inline SRunFigures runAtOnce(const QList<ImageItemContainer>& lstPictures,
                             const QList<TIfaceContainer<CAbstractImageFilter>>& lstFilters,
                             std::vector<std::unique_ptr<SFilterStamps>>& vecStamps)
{
    std::vector<std::unique_ptr<CTimedFrame>> vecFrames;
    QList<TIfaceContainer<CImageProcessor>> lstProcessors;
    for (int i = 0; i < lstPictures.size(); ++i)
    {
        vecFrames.push_back(std::make_unique<CTimedFrame>());
        lstProcessors << TIfaceContainer<CImageProcessor>(
            new CImageProcessor({lstPictures[i]}, lstFilters[i].getIface(), vecFrames.back().get()), false);
    }
    qint64 nStart = 0;
    {
        CWorkerGate gate;
        nStart = nowNs();
        for (TIfaceContainer<CImageProcessor>& processor : lstProcessors)
            processor->applyFilter();
    }
    const bool bEnded = QTest::qWaitFor(
        [&]
        {
            return std::all_of(vecFrames.begin(), vecFrames.end(),
                               [](const std::unique_ptr<CTimedFrame>& frame) { return frame->doneCount() > 0; });
        },
        600000);
    if (!bEnded)
        std::fprintf(stderr, "an apply did not end within ten minutes\n");
    const qint64 nEnd = nowNs();
    for (TIfaceContainer<CImageProcessor>& processor : lstProcessors)
        processor->waitFilter();
    SRunFigures figures;
    qint64 nFirst = nEnd, nLast = 0;
    for (const std::unique_ptr<SFilterStamps>& stamps : vecStamps)
    {
        nFirst = std::min(nFirst, stamps->nPrepared.load());
        nLast = std::max(nLast, stamps->nFiltered.load());
        figures.fPerPictureMs += double(stamps->nFiltered.load() - stamps->nPrepared.load()) / 1e6;
    }
    if (!vecStamps.empty())
        figures.fPerPictureMs /= double(vecStamps.size());
    figures.fFilterMs = double(nLast - nFirst) / 1e6;
    figures.fApplyMs = double(nEnd - nStart) / 1e6;
    lstProcessors.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return figures;
}

// The time from a change of the panel's slider to the frame's preview, for each of the values (the frame
// one that notes its previews: CTimedFrame, or the test frame's CTimedViewFrame).
template <class TFrame>
QList<double> sliderToPreviewMs(QSlider* pSlider, TFrame& frame, const QList<int>& lstValues)
{
    QList<double> lstMs;
    for (const int nValue : lstValues)
    {
        const int nBefore = frame.m_nPreviews.load();
        const qint64 nStart = nowNs();
        pSlider->setValue(nValue);
        if (!QTest::qWaitFor([&] { return frame.m_nPreviews.load() > nBefore; }, 20000))
            return {};
        lstMs << double(frame.m_nPreviewAt.load() - nStart) / 1e6;
        // The entry ends after the frame has the preview; the next change starts from an idle processor.
        QTest::qWait(20);
    }
    return lstMs;
}

inline double median(QList<double> lst)
{
    if (lst.isEmpty())
        return 0;
    std::sort(lst.begin(), lst.end());
    return lst[lst.size() / 2];
}

// The programs' start: a temporary profile, the catalogue and the settings store, the provider over the
// catalogue, then fnPrepare when given; the processors' trace lines are kept out of the figures.
inline int runProcessorBenchmarks(int argc, char** argv, const std::function<void()>& fnPrepare = {})
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    qInstallMessageHandler(
        [](QtMsgType eType, const QMessageLogContext&, const QString& strText)
        {
            if (eType != QtDebugMsg && eType != QtInfoMsg)
                std::fprintf(stderr, "%s\n", qPrintable(strText));
        });
    if (!tz::test::prepareUndoServices())
    {
        std::fprintf(stderr, "the catalogue or the settings store could not be opened\n");
        return 1;
    }
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    if (fnPrepare)
        fnPrepare();
    const int nResult = tz::test::runBenchmarks(argc, argv);
    CActionProcessor::getInstance().stopAll();
    CContentProvider::getInstance().destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return nResult;
}
// The apply benchmark's loop: each iteration makes one filter per worker (fnMake gets that worker's
// stamps) and runs them at once; then the counters and one printed line, "<what>, N worker(s): <work> of
// all …", <work> naming what the filter part of the figures measures.
inline void runApplyBenchmark(benchmark::State& state, int nWorkers, const QList<ImageItemContainer>& lstPictures,
                              const std::function<CAbstractImageFilter*(SFilterStamps*)>& fnMake, const char* szWhat,
                              const char* szWork)
{
    double fFilterMs = 0, fApplyMs = 0, fPerPictureMs = 0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<SFilterStamps>> vecStamps;
        QList<TIfaceContainer<CAbstractImageFilter>> lstFilters;
        for (int i = 0; i < nWorkers; ++i)
        {
            vecStamps.push_back(std::make_unique<SFilterStamps>());
            lstFilters << TIfaceContainer<CAbstractImageFilter>(fnMake(vecStamps.back().get()), false);
        }
        const SRunFigures figures = runAtOnce(lstPictures, lstFilters, vecStamps);
        fFilterMs += figures.fFilterMs;
        fApplyMs += figures.fApplyMs;
        fPerPictureMs += figures.fPerPictureMs;
        lstFilters.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double fRuns = double(state.iterations());
    const double fPixels = c_fBenchMegapixels * nWorkers;
    state.counters["workers"] = nWorkers;
    state.counters["filter_ms"] = fFilterMs / fRuns;
    state.counters["filter_MPix/s"] = fPixels / (fFilterMs / fRuns / 1000);
    state.counters["picture_ms"] = fPerPictureMs / fRuns;
    state.counters["picture_MPix/s"] = c_fBenchMegapixels / (fPerPictureMs / fRuns / 1000);
    state.counters["apply_ms"] = fApplyMs / fRuns;
    state.counters["apply_MPix/s"] = fPixels / (fApplyMs / fRuns / 1000);
    std::printf("%s, %d worker(s): %s of all %.0f ms (%.1f MPix/s together), of each picture %.0f ms "
                "(%.1f MPix/s); whole apply with load and save %.0f ms (%.1f MPix/s)\n",
                szWhat, nWorkers, szWork, fFilterMs / fRuns, fPixels / (fFilterMs / fRuns / 1000),
                fPerPictureMs / fRuns, c_fBenchMegapixels / (fPerPictureMs / fRuns / 1000), fApplyMs / fRuns,
                fPixels / (fApplyMs / fRuns / 1000));
}

} // namespace tz::bench
