// The grey conversion (1014) and the watercolour (1012) on a camera-like 24 MP picture through the image
// processor (the filter part of the apply: prepare and every tile, on one worker and on all), against OpenCV
// called directly on the whole picture in the same run: BGRA to GRAY and back for the grey, and YCrCb, two
// 11 x 11 medians, merge and back for the watercolour. Goal ratio at most 1.5 for each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Creative/CAquaFilter.h"
#include "Creative/CDesaturateFilter.h"
#include "support/Figures.h"
#include "support/ProcessorRuns.h"

namespace
{
using tz::bench::SFilterStamps;

// Holds each processor's first prepare until every processor of the run has its picture loaded, so that
// the filter part measures the filters working together: without it a filter of 70 ms is timed from the
// first picture decoded to the last, which is the spread of fifteen JPEG decodes, not the filter.
struct SStartGate
{
    explicit SStartGate(int nExpected) : nExpected(nExpected) {}
    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(oMutex);
        if (++nArrived >= nExpected)
            oAllThere.notify_all();
        else
            oAllThere.wait_for(lock, std::chrono::seconds(120), [this] { return nArrived >= nExpected; });
    }
    const int nExpected;
    int nArrived = 0;
    std::mutex oMutex;
    std::condition_variable oAllThere;
};

template <typename TFilter>
class TTimed : public TFilter
{
public:
    TTimed(QLM::CMD_IDS id, SFilterStamps* pStamps, std::shared_ptr<SStartGate> pGate)
        : TFilter(id, nullptr), m_pStamps(pStamps), m_pGate(std::move(pGate))
    {
    }
    int prepare(CFIBitmap* pPicture) override
    {
        if (m_pStamps->nPrepared.load() == 0)
            m_pGate->arriveAndWait();
        qint64 nZero = 0;
        m_pStamps->nPrepared.compare_exchange_strong(nZero, tz::bench::nowNs());
        return TFilter::prepare(pPicture);
    }
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        const QLM::RESULTS eResult = TFilter::filter(pSource, pDestination, rect);
        m_pStamps->nFiltered.store(tz::bench::nowNs());
        return eResult;
    }

private:
    SFilterStamps* m_pStamps;
    std::shared_ptr<SStartGate> m_pGate;
};

double greyAnchorMs(const cv::Mat& picture)
{
    cv::Mat grey, out;
    const qint64 nStart = tz::bench::nowNs();
    cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(grey, out, cv::COLOR_GRAY2BGRA);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

double watercolourAnchorMs(const cv::Mat& picture)
{
    cv::Mat bgr, ycrcb, out;
    std::vector<cv::Mat> planes;
    const qint64 nStart = tz::bench::nowNs();
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
    cv::split(ycrcb, planes);
    cv::medianBlur(planes[0], planes[0], 11);
    cv::medianBlur(planes[1], planes[1], 11);
    cv::merge(planes, ycrcb);
    cv::cvtColor(ycrcb, bgr, cv::COLOR_YCrCb2BGR);
    cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

template <typename TFilter>
void runFilter(benchmark::State& state, QLM::CMD_IDS id, const char* szWhat, const char* szAnchor,
               double (*fnAnchor)(const cv::Mat&))
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    ImageItemContainer first = lstPictures.isEmpty() ? ImageItemContainer() : lstPictures.first();
    if (first.isEmpty() || picture->loadImage(first->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("no pictures");
        return;
    }
    // Every processor filters its own picture on its own worker; the anchor then does the same number of
    // pictures with OpenCV (one thread for one worker, all of OpenCV's for all).
    const int nWorkers = tz::bench::workersFor(state.range(0));
    const QList<ImageItemContainer> lstAll = tz::bench::benchPictures(nWorkers);
    // One gate for the nWorkers filters of each run.
    int nMade = 0;
    std::shared_ptr<SStartGate> pGate;
    tz::bench::runApplyBenchmark(
        state, nWorkers, lstAll,
        [&](SFilterStamps* pStamps)
        {
            if (nMade++ % nWorkers == 0)
                pGate = std::make_shared<SStartGate>(nWorkers);
            return new TTimed<TFilter>(id, pStamps, pGate);
        },
        szWhat, "prepare and tiles, from the moment every picture is loaded");
    const double fOurs = state.counters["filter_ms"];
    cv::setNumThreads(nWorkers == 1 ? 1 : -1);
    const double fAnchor = tz::bench::medianMs(3, [&] {
        for (int i = 0; i < nWorkers; ++i)
            fnAnchor(picture->toMat());
    });
    cv::setNumThreads(-1);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    char szLine[200];
    std::snprintf(szLine, sizeof szLine, "%s of 24 MP through the processor, %d worker(s)", szWhat, nWorkers);
    tz::bench::printFigures(szLine, szAnchor, fOurs, fAnchor, 1.5);
}

void BM_Grey(benchmark::State& state)
{
    runFilter<CDesaturateFilter>(state, QLM::CMD_IDS(1014), "grey conversion", "cvtColor to GRAY and back",
                                 &greyAnchorMs);
}

void BM_Watercolour(benchmark::State& state)
{
    runFilter<CAquaFilter>(state, QLM::CMD_IDS(1012), "watercolour", "YCrCb, two medianBlur 11, back",
                           &watercolourAnchorMs);
}
} // namespace

BENCHMARK(BM_Grey)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Watercolour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
