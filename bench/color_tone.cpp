// The colour-tone tool on camera-like 24 MP pictures through the image processor: the apply in tiles with
// one processor on one worker, two at once and one on every worker (MPix/s of the pixel work, and the
// whole apply with loading and saving); and, on its own panel over a 24 MP picture, the time from a slider
// change to the frame's preview of a 1920 x 1080 section, each preview preparing the engine on the full
// picture again (goal under 100 ms, against the tool's preview of the section alone).
#include <benchmark/benchmark.h>

#include "ImageCorrection/CColorCorrection.h"
#include "support/ProcessorRuns.h"

namespace
{
using tz::bench::SFilterStamps;
const QLM::CMD_IDS c_eColourTone = QLM::CMD_IDS(1004);

// The tool, stamped at the apply's prepare and at the end of each filter call.
class CTimedColourTone : public CColorCorrection
{
public:
    explicit CTimedColourTone(SFilterStamps* pStamps) : CColorCorrection(c_eColourTone, nullptr), m_pStamps(pStamps) {}
    int prepare(CFIBitmap* pPicture) override
    {
        qint64 nZero = 0;
        m_pStamps->nPrepared.compare_exchange_strong(nZero, tz::bench::nowNs());
        return CColorCorrection::prepare(pPicture);
    }
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        const QLM::RESULTS eResult = CColorCorrection::filter(pSource, pDestination, rect);
        m_pStamps->nFiltered.store(tz::bench::nowNs());
        return eResult;
    }

private:
    SFilterStamps* m_pStamps;
};

// A warm-to-cool shift, a little tint and less saturation: every pass of the engine has work.
void setCorrection(CColorCorrection* pFilter)
{
    pFilter->changeParam(QStringLiteral("paramTemp"), -35);
    pFilter->changeParam(QStringLiteral("paramTint"), 15);
    pFilter->changeParam(QStringLiteral("paramSaturation"), -40);
}

// range(0): workers (0 = all).
void BM_ApplyColourTone(benchmark::State& state)
{
    const int nWorkers = tz::bench::workersFor(state.range(0));
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(nWorkers);
    if (lstPictures.size() != nWorkers)
    {
        state.SkipWithError("no pictures");
        return;
    }
    tz::bench::runApplyBenchmark(
        state, nWorkers, lstPictures,
        [](SFilterStamps* pStamps)
        {
            auto* pFilter = new CTimedColourTone(pStamps);
            setCorrection(pFilter);
            return pFilter;
        },
        "colour tone", "prepare and tiles");
}

// The real panel over a 24 MP picture: the temperature slider moved step by step.
void BM_SliderToPreview(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    if (lstPictures.isEmpty())
    {
        state.SkipWithError("no pictures");
        return;
    }
    SFilterStamps stamps;
    TIfaceContainer<CTimedColourTone> filter(new CTimedColourTone(&stamps), false);
    // Tint and less saturation stay while the temperature moves: every pass of the engine has work.
    setCorrection(filter.getIface());
    tz::bench::CTimedFrame frame;
    const QImage section = tz::bench::cameraScene(QSize(1920, 1080), 3);
    const QRectF rect(2040, 1460, 1920, 1080);
    frame.setSection(section, rect);
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor(lstPictures, filter.getIface(), &frame), false);
    processor->prepareFilter();
    auto* pSlider = frame.panel() ? frame.panel()->findChild<QSlider*>(QStringLiteral("paramTemp")) : nullptr;
    // The first preview loads the picture and makes the preset icons; the changes that follow reuse it.
    if (!pSlider || !QTest::qWaitFor([&] { return frame.m_nPreviews.load() > 0; }, 120000))
    {
        state.SkipWithError("no panel or no first preview");
        return;
    }
    QTest::qWait(100);
    QList<double> lstMs;
    int nValue = 0;
    for (auto _ : state)
    {
        nValue = nValue >= 60 ? -60 : nValue + 7;
        const QList<double> lst = tz::bench::sliderToPreviewMs(pSlider, frame, {nValue});
        if (lst.isEmpty())
        {
            state.SkipWithError("no preview");
            break;
        }
        lstMs << lst;
    }

    // The anchor: the tool's preview of the section alone, once the engine is prepared.
    QList<double> lstAnchor;
    for (int i = 0; i < 10; ++i)
    {
        QImage source = section;
        QImage copy = source.copy();
        const qint64 nStart = tz::bench::nowNs();
        filter->makePreview(&source, &copy, rect);
        lstAnchor << double(tz::bench::nowNs() - nStart) / 1e6;
    }
    const double fOurs = tz::bench::median(lstMs);
    const double fAnchor = tz::bench::median(lstAnchor);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_makePreview_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    state.counters["goal_ms"] = tz::bench::c_fPreviewGoalMs;
    std::printf("slider change to preview (1920 x 1080 over 24 MP): %.1f ms median, worst %.1f ms (goal %.0f ms); "
                "the tool's preview of the section alone %.1f ms; ratio %.1f\n",
                fOurs, lstMs.isEmpty() ? 0.0 : *std::max_element(lstMs.begin(), lstMs.end()),
                tz::bench::c_fPreviewGoalMs, fAnchor, fOurs / fAnchor);
    processor->cancelFilter(true);
    processor->waitFilter();
    processor = nullptr;
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

BENCHMARK(BM_ApplyColourTone)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_SliderToPreview)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
