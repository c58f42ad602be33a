#pragma once

// What the creative filters' apply benchmarks share: a filter that stamps its first prepare and its last
// tile, a gate that starts the filters of one run together once every picture is loaded, and one run of a
// filter per worker through the processor against an OpenCV anchor on the same picture. Header only, like
// ProcessorRuns.h.

#include <benchmark/benchmark.h>

#include <QListWidget>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "support/Figures.h"
#include "support/ProcessorRuns.h"

namespace tz::bench
{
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
        m_pStamps->nPrepared.compare_exchange_strong(nZero, nowNs());
        return TFilter::prepare(pPicture);
    }
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        const QLM::RESULTS eResult = TFilter::filter(pSource, pDestination, rect);
        m_pStamps->nFiltered.store(nowNs());
        return eResult;
    }

private:
    SFilterStamps* m_pStamps;
    std::shared_ptr<SStartGate> m_pGate;
};

// The filter's own panel attached long enough to pick a row of its "listWidget" (and run fnMore, say a
// slider's value), then let go, as OK lets it go: what a filter whose choice lives in its list needs before
// an apply without the editor.
inline void pickListRow(CAbstractImageFilter* pFilter, int nRow, const std::function<void()>& fnMore = {})
{
    std::unique_ptr<QWidget> panel = tz::test::loadPanelForm(pFilter);
    if (!panel)
        return;
    pFilter->setQWidget(panel.get());
    if (auto* pList = panel->findChild<QListWidget*>(QStringLiteral("listWidget")))
        pList->setCurrentRow(nRow);
    if (fnMore)
        fnMore();
    pFilter->setQWidget(nullptr);
}

// A three-channel look-up table of a warm tone for a grey i: blue i x fBlue, green i x fGreen, red
// i x fRed + nLift, each bounded to a byte (the anchors' stand-in for the filters' tone tables).
inline cv::Mat warmToneTable(double fBlue, double fGreen, double fRed, int nLift)
{
    cv::Mat table(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        table.at<cv::Vec3b>(i) = cv::Vec3b(cv::saturate_cast<uchar>(i * fBlue), cv::saturate_cast<uchar>(i * fGreen),
                                           cv::saturate_cast<uchar>(i * fRed + nLift));
    return table;
}

// The first bench picture loaded into a bitmap; null (and the benchmark skipped) without one.
inline TIfaceContainer<CFIBitmap> firstBenchPicture(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = benchPictures(1);
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    if (lstPictures.isEmpty() || picture->loadImage(ImageItemContainer(lstPictures.first())->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("no pictures");
        return TIfaceContainer<CFIBitmap>();
    }
    return picture;
}

// The filter (made by fnConfigure's caller as TTimed<TFilter>, then set up by fnConfigure) applied to one
// 24 MP picture per worker (state.range(0): 1, or 0 for every worker), against nWorkers runs of the
// anchor on the first picture (one OpenCV thread for one worker, all of OpenCV's for all; fnAnchor answers
// the milliseconds of its own work); prints ours, the anchor's, the ratio and the goal 1.5.
template <typename TFilter>
void runCreativeApply(benchmark::State& state, QLM::CMD_IDS id, const char* szWhat, const char* szAnchor,
                      const std::function<double(const cv::Mat&)>& fnAnchor,
                      const std::function<void(TFilter*)>& fnConfigure = {})
{
    TIfaceContainer<CFIBitmap> picture = firstBenchPicture(state);
    if (picture.isEmpty())
        return;
    const int nWorkers = workersFor(state.range(0));
    const QList<ImageItemContainer> lstAll = benchPictures(nWorkers);
    // One gate for the nWorkers filters of each run.
    int nMade = 0;
    std::shared_ptr<SStartGate> pGate;
    runApplyBenchmark(
        state, nWorkers, lstAll,
        [&](SFilterStamps* pStamps)
        {
            if (nMade++ % nWorkers == 0)
                pGate = std::make_shared<SStartGate>(nWorkers);
            auto* pFilter = new TTimed<TFilter>(id, pStamps, pGate);
            if (fnConfigure)
                fnConfigure(pFilter);
            return pFilter;
        },
        szWhat, "prepare and tiles, from the moment every picture is loaded");
    const double fOurs = state.counters["filter_ms"];
    cv::setNumThreads(nWorkers == 1 ? 1 : -1);
    // The anchor's own figures: what it sets up outside its timing (a copy to draw on) is not its work.
    std::vector<double> vecAnchor;
    for (int nRun = 0; nRun < 3; ++nRun)
    {
        double fRun = 0;
        for (int i = 0; i < nWorkers; ++i)
            fRun += fnAnchor(picture->toMat());
        vecAnchor.push_back(fRun);
    }
    const double fAnchor = median(vecAnchor);
    cv::setNumThreads(-1);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    char szLine[200];
    std::snprintf(szLine, sizeof szLine, "%s of 24 MP through the processor, %d worker(s)", szWhat, nWorkers);
    printFigures(szLine, szAnchor, fOurs, fAnchor, 1.5);
}
} // namespace tz::bench
