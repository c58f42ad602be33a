// The grey conversion (1014) and the watercolour (1012) on a camera-like 24 MP picture through the image
// processor (the filter part of the apply: prepare and every tile, on one worker and on all), against OpenCV
// called directly on the whole picture in the same run: BGRA to GRAY and back for the grey, and YCrCb, two
// 11 x 11 medians, merge and back for the watercolour. Goal ratio at most 1.5 for each.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Creative/CAquaFilter.h"
#include "Creative/CDesaturateFilter.h"
#include "support/CreativeApply.h"

namespace
{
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

void BM_Grey(benchmark::State& state)
{
    tz::bench::runCreativeApply<CDesaturateFilter>(state, QLM::CMD_IDS(1014), "grey conversion", "cvtColor to GRAY and back",
                                 &greyAnchorMs);
}

void BM_Watercolour(benchmark::State& state)
{
    tz::bench::runCreativeApply<CAquaFilter>(state, QLM::CMD_IDS(1012), "watercolour", "YCrCb, two medianBlur 11, back",
                           &watercolourAnchorMs);
}
} // namespace

BENCHMARK(BM_Grey)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Watercolour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
