// The image processor with a per-pixel test filter (it inverts every pixel it is given) on camera-like
// 24 MP pictures: the apply in 500 x 500 tiles against one whole-picture call, with one processor on one
// worker, two at once and one on every worker (MPix/s of the pixel work, and the whole apply with loading
// and saving); how long a cancel takes to stop a running apply; and the time from a panel control's change
// to the frame's preview of a 1920 x 1080 section (goal under 100 ms, against the same preview work done
// directly on the section).
#include <benchmark/benchmark.h>

#include <QPushButton>
#include <QSemaphore>

#include "support/ProcessorRuns.h"

namespace
{
using tz::bench::SFilterStamps;

// The recording filter, stamped: the apply's prepare, each filter call's end, and a call that announces
// its start (so that a cancel can be given while it runs).
class CTimedFilter : public tz::test::CRecordingFilter
{
public:
    CTimedFilter(tz::test::SFilterSetup* pSetup, SFilterStamps* pStamps) : CRecordingFilter(pSetup), m_pStamps(pStamps)
    {
    }
    int prepare(CFIBitmap* pPicture) override
    {
        if (pPicture)
        {
            qint64 nZero = 0;
            m_pStamps->nPrepared.compare_exchange_strong(nZero, tz::bench::nowNs());
        }
        return CRecordingFilter::prepare(pPicture);
    }
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        if (m_nCalls++ == m_nAnnounceCall)
            m_oStarted.release();
        const QLM::RESULTS eResult = CRecordingFilter::filter(pSource, pDestination, rect);
        m_pStamps->nFiltered.store(tz::bench::nowNs());
        return eResult;
    }
    // The call whose start is announced.
    void announce(int nCall) { m_nAnnounceCall = nCall; }
    bool waitStarted() { return m_oStarted.tryAcquire(1, 60000); }

private:
    SFilterStamps* m_pStamps;
    std::atomic<int> m_nCalls{0};
    int m_nAnnounceCall = -1;
    QSemaphore m_oStarted;
};

// range(0): workers (0 = all); range(1): 1 tiles, 0 one whole-picture call.
void BM_Apply(benchmark::State& state)
{
    const int nWorkers = tz::bench::workersFor(state.range(0));
    const bool bTiled = state.range(1) != 0;
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(nWorkers);
    if (lstPictures.size() != nWorkers)
    {
        state.SkipWithError("no pictures");
        return;
    }
    // The filters' setups live as long as the benchmark's runs.
    std::vector<std::unique_ptr<tz::test::SFilterSetup>> vecSetups;
    tz::bench::runApplyBenchmark(
        state, nWorkers, lstPictures,
        [&](SFilterStamps* pStamps)
        {
            vecSetups.push_back(std::make_unique<tz::test::SFilterSetup>());
            vecSetups.back()->bTileable = bTiled;
            return new CTimedFilter(vecSetups.back().get(), pStamps);
        },
        bTiled ? "tiles" : "whole", "pixel work");
}

// range(0): 1 tiles (cancelled in the 11th tile), 0 one whole-picture call (cancelled while it runs).
void BM_CancelToStop(benchmark::State& state)
{
    const bool bTiled = state.range(0) != 0;
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    if (lstPictures.isEmpty())
    {
        state.SkipWithError("no pictures");
        return;
    }
    double fCancelMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        tz::test::SFilterSetup setup;
        setup.bTileable = bTiled;
        SFilterStamps stamps;
        TIfaceContainer<CTimedFilter> filter(new CTimedFilter(&setup, &stamps), false);
        filter->announce(bTiled ? 10 : 0);
        tz::bench::CTimedFrame frame;
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor(lstPictures, filter.getIface(), &frame), false);
        processor->applyFilter();
        if (!filter->waitStarted())
        {
            state.SkipWithError("the filter never ran");
            return;
        }
        state.ResumeTiming();
        const qint64 nStart = tz::bench::nowNs();
        processor->cancelFilter(false);
        fCancelMs += double(tz::bench::nowNs() - nStart) / 1e6;
        state.PauseTiming();
        processor->waitFilter();
        processor = nullptr;
        filter = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cancel_ms"] = fCancelMs / double(state.iterations());
    std::printf("cancel to stop, %s: %.1f ms\n", bTiled ? "tiles" : "whole", fCancelMs / double(state.iterations()));
}

// A panel with a slider over the 24 MP picture; each change of the slider to the frame's preview of a
// 1920 x 1080 section.
void BM_ControlToPreview(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    if (lstPictures.isEmpty())
    {
        state.SkipWithError("no pictures");
        return;
    }
    tz::test::SFilterSetup setup;
    setup.bGUI = true;
    setup.bSetupPreview = true;
    setup.form =
        tz::test::g_panelForm({{"QSlider", "amount"}, {"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}});
    SFilterStamps stamps;
    TIfaceContainer<CTimedFilter> filter(new CTimedFilter(&setup, &stamps), false);
    tz::bench::CTimedFrame frame;
    const QImage section = tz::bench::cameraScene(QSize(1920, 1080), 3);
    frame.setSection(section, QRectF(2040, 1460, 1920, 1080));
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor(lstPictures, filter.getIface(), &frame), false);
    processor->prepareFilter();
    auto* pSlider = frame.panel() ? frame.panel()->findChild<QSlider*>(QStringLiteral("amount")) : nullptr;
    // The first preview loads the full-size picture; the changes that follow reuse it.
    if (!pSlider || !QTest::qWaitFor([&] { return frame.m_nPreviews.load() > 0; }, 60000))
    {
        state.SkipWithError("no panel or no first preview");
        return;
    }
    QTest::qWait(50);
    QList<double> lstMs;
    int nValue = 0;
    for (auto _ : state)
    {
        const QList<double> lst = tz::bench::sliderToPreviewMs(pSlider, frame, {++nValue % 100});
        if (lst.isEmpty())
        {
            state.SkipWithError("no preview");
            break;
        }
        lstMs << lst;
    }

    // The anchor: the same preview work done directly on the GUI thread (a copy of the section, the
    // filter's preview of it).
    QList<double> lstAnchor;
    for (int i = 0; i < 10; ++i)
    {
        const qint64 nStart = tz::bench::nowNs();
        QImage source = section;
        QImage copy = source.copy();
        filter->makePreview(&source, &copy, QRectF(2040, 1460, 1920, 1080));
        lstAnchor << double(tz::bench::nowNs() - nStart) / 1e6;
    }
    const double fOurs = tz::bench::median(lstMs);
    const double fAnchor = tz::bench::median(lstAnchor);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_direct_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    state.counters["goal_ms"] = tz::bench::c_fPreviewGoalMs;
    std::printf("control change to preview (1920 x 1080): %.1f ms median (goal %.0f ms); the preview work alone "
                "%.1f ms; ratio %.1f\n",
                fOurs, tz::bench::c_fPreviewGoalMs, fAnchor, fOurs / fAnchor);
    processor->cancelFilter(true);
    processor->waitFilter();
    processor = nullptr;
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

BENCHMARK(BM_Apply)
    ->ArgsProduct({{1, 2, 0}, {1, 0}})
    ->ArgNames({"workers", "tiles"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_CancelToStop)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("tiles")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_ControlToPreview)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
