// The grain (1017) and the sepia (1015) on a camera-like 24 MP picture through the image processor (the
// filter part of the apply: prepare and every tile, on one worker and on all), against OpenCV called
// directly on the whole picture in the same run: for the grain the BGR planes split off, two erosions and
// two dilations with the 3 x 3 cross, merged back; for the sepia cvtColor to grey, a three-channel LUT of
// the tone and addWeighted 0.6 and 0.4 with the grey. Goal ratio at most 1.5 for each.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Creative/CGranularityFilter.h"
#include "Creative/CSepiaFilter.h"
#include "support/CreativeApply.h"

namespace
{
double grainAnchorMs(const cv::Mat& picture)
{
    cv::Mat bgr, out;
    std::vector<cv::Mat> planes;
    const qint64 nStart = tz::bench::nowNs();
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}, {1, 1});
    cv::split(picture, planes);
    cv::merge(std::vector<cv::Mat>(planes.begin(), planes.begin() + 3), bgr);
    cv::erode(bgr, bgr, element, {-1, -1}, 2, cv::BORDER_REPLICATE);
    cv::dilate(bgr, bgr, element, {-1, -1}, 2, cv::BORDER_REPLICATE);
    std::vector<cv::Mat> opened;
    cv::split(bgr, opened);
    opened.push_back(planes[3]);
    cv::merge(opened, out);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

double sepiaAnchorMs(const cv::Mat& picture)
{
    // The tone of a grey g: a warm curve of the kind the engine's balance gives (red up, blue down).
    static const cv::Mat s_tone = tz::bench::warmToneTable(0.7, 0.95, 1.15, 10);
    cv::Mat grey, grey3, toned, out;
    const qint64 nStart = tz::bench::nowNs();
    cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
    cv::LUT(grey3, s_tone, toned);
    cv::addWeighted(toned, 0.6, grey3, 0.4, 0, out);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

void BM_Grain(benchmark::State& state)
{
    tz::bench::runCreativeApply<CGranularityFilter>(state, QLM::CMD_IDS(1017), "grain",
                                                    "split, two erode and two dilate, merge", &grainAnchorMs);
}

void BM_Sepia(benchmark::State& state)
{
    tz::bench::runCreativeApply<CSepiaFilter>(state, QLM::CMD_IDS(1015), "sepia",
                                              "cvtColor to grey, LUT, addWeighted", &sepiaAnchorMs);
}
} // namespace

BENCHMARK(BM_Grain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sepia)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
