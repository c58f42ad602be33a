// The sketch (1013) at its first-use settings (strength 50, contrast 80) on a camera-like 24 MP picture:
// its prepare (the sketch of at most 1600 pixels) called directly, against OpenCV called directly in the
// same run (resize INTER_AREA to 1600, cvtColor to grey, LUT of the contrast curve, GaussianBlur of the
// negative, divide for the dodge); then the apply through the image processor (the filter part: prepare
// and every tile, on one worker and on all) against that chain plus cv::resize INTER_LINEAR of the sketch
// back to 24 MP. Goal ratio at most 1.5 for each. Last, a strength change on the panel to the preview of the
// test frame's 1920 x 1080 section (the view at zoom 1 over the picture's middle: the sketch is made again,
// then its part under the section drawn), against the same OpenCV chain plus resize of the section's part
// of the sketch: goal at most 1.5 and under 100 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Creative/CCartoonFilter.h"
#include "support/CreativeApply.h"
#include "support/FrameSession.h"

namespace
{
constexpr int c_nStrength = 50;

// The prepare's chain; the sketch (grey, of the sketch's size) into *pSketch.
void sketchChain(const cv::Mat& picture, cv::Mat* pSketch)
{
    static const cv::Mat s_contrast = []
    {
        cv::Mat table(1, 256, CV_8U);
        for (int i = 0; i < 256; ++i)
            table.at<uchar>(i) = cv::saturate_cast<uchar>((i - 128) * 1.8 + 128);
        return table;
    }();
    const QSize size = CCartoonFilter::sketchSize(QSize(picture.cols, picture.rows));
    const int k = CCartoonFilter::kernelOf(c_nStrength);
    cv::Mat small, grey, curved, negative, blurred, inverse;
    cv::resize(picture, small, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
    cv::LUT(grey, s_contrast, curved);
    cv::bitwise_not(curved, negative);
    cv::GaussianBlur(negative, blurred, cv::Size(k, k), CCartoonFilter::sigmaOf(c_nStrength));
    cv::bitwise_not(blurred, inverse);
    cv::divide(curved, inverse, *pSketch, 255);
}

double prepareAnchorMs(const cv::Mat& picture)
{
    cv::Mat sketch;
    const qint64 nStart = tz::bench::nowNs();
    sketchChain(picture, &sketch);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

double applyAnchorMs(const cv::Mat& picture)
{
    cv::Mat sketch, colour, out;
    const qint64 nStart = tz::bench::nowNs();
    sketchChain(picture, &sketch);
    cv::cvtColor(sketch, colour, cv::COLOR_GRAY2BGRA);
    cv::resize(colour, out, picture.size(), 0, 0, cv::INTER_LINEAR);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

void BM_SketchPrepare(benchmark::State& state)
{
    TIfaceContainer<CFIBitmap> picture = tz::bench::firstBenchPicture(state);
    if (picture.isEmpty())
        return;
    double fOurs = 0;
    for (auto _ : state)
    {
        // A new filter each time: a second prepare with the same key keeps the sketch it has.
        fOurs = tz::bench::medianMs(3,
                                    [&]
                                    {
                                        CCartoonFilter filter(QLM::CMD_IDS(1013), nullptr);
                                        filter.prepare(picture.getIface());
                                    });
    }
    // Both with OpenCV's threads: the prepare's resize and blur are OpenCV's own.
    const double fAnchor = tz::bench::medianMs(3, [&] { prepareAnchorMs(picture->toMat()); });
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    tz::bench::printFigures("sketch prepare of 24 MP, called directly",
                            "resize INTER_AREA, cvtColor, LUT, GaussianBlur, divide", fOurs, fAnchor,
                            1.5);
}

void BM_SketchApply(benchmark::State& state)
{
    tz::bench::runCreativeApply<CCartoonFilter>(state, QLM::CMD_IDS(1013), "sketch",
                                                "the prepare's chain and resize INTER_LINEAR to 24 MP",
                                                &applyAnchorMs);
}
void BM_SliderToPreview(benchmark::State& state)
{
    // Each change makes the sketch again (its key holds the strength), then draws the section's part of it.
    tz::bench::runSliderToSectionPreview(
        state, QLM::CMD_IDS(1013), "sl_Transparent", 60, c_nStrength, "sketch",
        "the prepare's chain and resize of the section's part",
        [](const cv::Mat& whole, const cv::Rect& section)
        {
            cv::Mat sketch, part;
            sketchChain(whole, &sketch);
            const double f = double(sketch.cols) / whole.cols;
            const cv::Rect under(int(section.x * f), int(section.y * f), int(section.width * f),
                                 int(section.height * f));
            cv::resize(sketch(under), part, cv::Size(1920, 1080), 0, 0, cv::INTER_LINEAR);
        });
}
} // namespace

BENCHMARK(BM_SketchPrepare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SketchApply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SliderToPreview)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
