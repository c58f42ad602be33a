// The editor's light correction (panel 1003) with brightness 35, saturation 20 and shadows 30 on a
// camera-like 24 MP picture: the time from a slider change to the frame's preview of a 1920 x 1080 section
// (goal under 100 ms), and the apply in 500 x 500 tiles on one worker against OpenCV doing the same kind of
// work on the same pixels directly (a cv::LUT tone curve and an HLS saturation pass through cv::cvtColor;
// goal ratio at most 1.5).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "ImageCorrection/CImageCorrectionFilter.h"
#include "support/ProcessorRuns.h"

namespace
{
using tz::bench::SFilterStamps;
const QLM::CMD_IDS c_eLight = QLM::CMD_IDS(1003);

// Adds time stamps to the real filter without changing its work: the start of the first prepare
// and the end of the latest tile, from which the span of a whole run can be taken.
class CTimedLight : public CImageCorrectionFilter
{
public:
    explicit CTimedLight(SFilterStamps* pStamps)
        : CImageCorrectionFilter(c_eLight, QStringLiteral(":/FiltersUI/color_correction.ui"), nullptr),
          m_pStamps(pStamps)
    {
    }
    int prepare(CFIBitmap* pPicture) override
    {
        qint64 nZero = 0;
        // The stamp is set only while it is still 0, so later prepare calls leave the first start
        // in place until someone resets it.
        m_pStamps->nPrepared.compare_exchange_strong(nZero, tz::bench::nowNs());
        return CImageCorrectionFilter::prepare(pPicture);
    }
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        const QLM::RESULTS eResult = CImageCorrectionFilter::filter(pSource, pDestination, rect);
        // Each finished tile overwrites the stamp, so after the run it holds the end of the tile
        // that stored last.
        m_pStamps->nFiltered.store(tz::bench::nowNs());
        return eResult;
    }

private:
    // Borrowed, not owned: the stamps have to outlive the filter, so the functions below declare
    // them before it.
    SFilterStamps* m_pStamps;
};

void setCorrection(CImageCorrectionFilter* pFilter)
{
    pFilter->changeParam(QStringLiteral("paramBrightness"), 35);
    pFilter->changeParam(QStringLiteral("paramSaturation"), 20);
    pFilter->changeParam(QStringLiteral("paramShadows"), 30);
}

// The anchor over the same 24 MP pixels: a 256-entry tone curve through cv::LUT, then the saturation in
// HLS space (cvtColor there and back, S scaled) over the 500 x 500 tiles.
double anchorMs(const cv::Mat& picture)
{
    // cv::LUT needs exactly 256 entries for 8-bit pixels and applies this one table to all three
    // channels. The exponent 0.75 lifts the middle tones and keeps the ends: 0 stays 0, 64 becomes
    // 90, 255 stays 255.
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        lut.at<uchar>(i) = cv::saturate_cast<uchar>(255.0 * std::pow(i / 255.0, 0.75));
    cv::Mat bgr, hls, out(picture.size(), CV_8UC4);
    // The clock starts after the table and the output picture are allocated, so neither counts
    // towards the anchor.
    const qint64 nStart = tz::bench::nowNs();
    for (int y = 0; y < picture.rows; y += 500)
        for (int x = 0; x < picture.cols; x += 500)
        {
            // Tiles at the right and bottom edges are cut to what is left, since OpenCV throws on
            // a region outside the matrix. With 1920 columns the tile at x = 1500 would be 420
            // wide.
            const cv::Rect tile(x, y, std::min(500, picture.cols - x), std::min(500, picture.rows - y));
            // The HLS conversion takes three channels, so alpha is dropped here; the last
            // conversion of the tile writes it back as 255.
            cv::cvtColor(picture(tile), bgr, cv::COLOR_BGRA2BGR);
            cv::LUT(bgr, lut, bgr);
            cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS);
            std::vector<cv::Mat> planes;
            cv::split(hls, planes);
            // Plane 2 is the saturation, as the order is H, L, S. The conversion saturates: 200
            // becomes 240, while 220 would be 264 and stays at 255.
            planes[2].convertTo(planes[2], CV_8U, 1.2);
            cv::merge(planes, hls);
            cv::cvtColor(hls, bgr, cv::COLOR_HLS2BGR);
            // This header shares the pixels of out. Size and type already match what cvtColor
            // produces, so it writes into out instead of allocating a new matrix.
            cv::Mat target = out(tile);
            cv::cvtColor(bgr, target, cv::COLOR_BGR2BGRA);
        }
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

void BM_ApplyLightCorrection(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    if (lstPictures.isEmpty())
    {
        state.SkipWithError("no pictures");
        return;
    }
    tz::bench::runApplyBenchmark(
        state, 1, lstPictures,
        [](SFilterStamps* pStamps)
        {
            auto* pFilter = new CTimedLight(pStamps);
            setCorrection(pFilter);
            return pFilter;
        },
        "light correction", "prepare and tiles");

    // Ours alone on the decoded pixels, then the anchor on the same pixels.
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    ImageItemContainer first = lstPictures.first();
    // Decoding happens before the rounds below, so it is in neither side's time.
    if (picture->loadImage(first->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("no picture");
        return;
    }
    SFilterStamps stamps;
    TIfaceContainer<CTimedLight> filter(new CTimedLight(&stamps), false);
    setCorrection(filter.getIface());
    TIfaceContainer<CFIBitmap> result(picture->clone(), false);
    QList<double> lstOurs, lstAnchor;
    // Ours and the anchor take turns, so a slow spell of the machine is less likely to fall on one
    // side only. Our time includes prepare in each round; toMat is evaluated before anchorMs
    // starts its clock.
    for (int i = 0; i < 3; ++i)
    {
        const qint64 nStart = tz::bench::nowNs();
        filter->prepare(picture.getIface());
        for (int y = 0; y < picture->height(); y += 500)
            for (int x = 0; x < picture->width(); x += 500)
                filter->filter(picture.getIface(), result.getIface(), QRect(x, y, 500, 500));
        lstOurs << double(tz::bench::nowNs() - nStart) / 1e6;
        lstAnchor << anchorMs(picture->toMat());
    }
    const double fOurs = tz::bench::median(lstOurs);
    const double fAnchor = tz::bench::median(lstAnchor);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    std::printf("light correction of 24 MP in tiles, one thread: ours %.0f ms, cv::LUT + HLS saturation %.0f ms; "
                "ratio %.2f (goal at most 1.5)\n",
                fOurs, fAnchor, fOurs / fAnchor);
    filter = nullptr;
    // No event loop is running at this point, so objects released through deleteLater would stay
    // alive. Sending the deferred deletions now destroys them while the stamps still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_SliderToPreview(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    if (lstPictures.isEmpty())
    {
        state.SkipWithError("no pictures");
        return;
    }
    SFilterStamps stamps;
    TIfaceContainer<CTimedLight> filter(new CTimedLight(&stamps), false);
    setCorrection(filter.getIface());
    tz::bench::CTimedFrame frame;
    const QImage section = tz::bench::cameraScene(QSize(1920, 1080), 3);
    // The rectangle has the size of the section, so one section pixel stands for one picture
    // pixel. Its centre is (3000, 2000), the middle of a 6000 x 4000 picture.
    const QRectF rect(2040, 1460, 1920, 1080);
    frame.setSection(section, rect);
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor(lstPictures, filter.getIface(), &frame), false);
    processor->prepareFilter();
    // The slider is found by its object name, the same string setCorrection uses for the
    // parameter; without a panel or slider there is nothing to time.
    auto* pSlider = frame.panel() ? frame.panel()->findChild<QSlider*>(QStringLiteral("paramBrightness")) : nullptr;
    if (!pSlider)
    {
        state.SkipWithError("no panel");
        return;
    }
    // The first change loads the picture; the ones that follow reuse it.
    tz::bench::sliderToPreviewMs(pSlider, frame, {30});
    QList<double> lstMs;
    int nValue = 35;
    for (auto _ : state)
    {
        // Each step gives a value different from the last, because a QSlider reports only real
        // changes. From 35 it goes 42, 49, 56, 63, then jumps to -60 and climbs by 7 again.
        nValue = nValue >= 60 ? -60 : nValue + 7;
        const QList<double> lst = tz::bench::sliderToPreviewMs(pSlider, frame, {nValue});
        if (lst.isEmpty())
        {
            state.SkipWithError("no preview");
            break;
        }
        lstMs << lst;
    }
    const double fOurs = tz::bench::median(lstMs);
    state.counters["ours_ms"] = fOurs;
    state.counters["goal_ms"] = tz::bench::c_fPreviewGoalMs;
    std::printf("slider change to preview (1920 x 1080 over 24 MP): %.1f ms median, worst %.1f ms (goal %.0f ms)\n",
                fOurs, lstMs.isEmpty() ? 0.0 : *std::max_element(lstMs.begin(), lstMs.end()),
                tz::bench::c_fPreviewGoalMs);
    // The order matters: the processor holds pointers to the filter and the frame, so its work is
    // cancelled and waited for, then it is released, and only then the filter.
    processor->cancelFilter(true);
    processor->waitFilter();
    processor = nullptr;
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// Real time is measured because the benchmark's default, the CPU time of the main thread, would
// miss work done on other threads.
BENCHMARK(BM_ApplyLightCorrection)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SliderToPreview)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
