// The correction engine on a 24-megapixel picture: statistics, tone mask, prepare with the defaults, the
// table pass and the local correction over the whole picture and over a screen-sized section (a filter's
// preview; goal under 100 ms, against OpenCV's own table pass over the same pixels), the automatic
// values, and the smoother on one 16-bit plane for radius 1 to 5.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ImageCorrection/SAF/AdjustImage.h"
#include "ImageCorrection/SAF/BilateralSmoother.h"
#include "ImageCorrection/SAF/ImageStatistics.h"
#include "ImageCorrection/SAF/ToneMask.h"
#include "support/CameraPictures.h"
#include "support/PictureFixtures.h"

namespace
{
constexpr int g_nWidth = 6000;
constexpr int g_nHeight = 4000;
constexpr double g_fPreviewGoalMs = 100;

// The 24 MP picture, made once per run, as the bitmaps lend it: 4 bytes a pixel.
const cv::Mat& picture()
{
    static const QImage s_image = tz::bench::cameraScene(QSize(g_nWidth, g_nHeight), 1);
    static const cv::Mat s_mat(s_image.height(), s_image.width(), CV_8UC4, const_cast<uchar*>(s_image.constBits()),
                               size_t(s_image.bytesPerLine()));
    return s_mat;
}

cv::Rect section()
{
    return cv::Rect((g_nWidth - 1920) / 2, (g_nHeight - 1080) / 2, 1920, 1080);
}

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void setRate(benchmark::State& state, double fPixels)
{
    state.counters["MPix/s"] =
        benchmark::Counter(fPixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Statistics(benchmark::State& state)
{
    const cv::Mat& image = picture();
    for (auto _ : state)
    {
        CImageStatistics statistics(image);
        benchmark::DoNotOptimize(statistics.count());
    }
}

void BM_ToneMask(benchmark::State& state)
{
    const cv::Mat& image = picture();
    double fResample = 0, fAnalyse = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        CToneMask mask(image, false);
        fResample += elapsedMs(timer);
        timer.restart();
        mask.analyse();
        fAnalyse += elapsedMs(timer);
        benchmark::DoNotOptimize(mask.score());
    }
    state.counters["resample_ms"] = fResample / double(state.iterations());
    state.counters["analyse_ms"] = fAnalyse / double(state.iterations());
}

void BM_PrepareDefaults(benchmark::State& state)
{
    const cv::Mat& image = picture();
    CAdjustImage adjust;
    for (auto _ : state)
    {
        CImageProcessingParams p = CAdjustImage::defaultParams();
        benchmark::DoNotOptimize(adjust.prepare(image, &p));
    }
}

// range(0): 0 the table alone (applyLut), 1 with the local correction (applyBSC); range(1): 0 the whole
// picture, 1 the 1920 x 1080 section.
void BM_Apply(benchmark::State& state)
{
    const cv::Mat& image = picture();
    const bool bLocal = state.range(0) != 0;
    const bool bSection = state.range(1) != 0;
    const cv::Rect region = bSection ? section() : cv::Rect(0, 0, image.cols, image.rows);
    CAdjustImage adjust;
    CImageProcessingParams p = CAdjustImage::defaultParams();
    p.m_bLocalCorrection = bLocal;
    adjust.prepare(image, &p);
    cv::Mat out(image.size(), image.type());

    double fOurs = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        const int nResult = bLocal ? adjust.applyBSC(image, out, region) : adjust.applyLut(image(region), out(region));
        fOurs += elapsedMs(timer);
        if (nResult != 0)
            state.SkipWithError("apply failed");
    }
    setRate(state, double(region.area()));
    if (!bSection)
        return;

    // The anchor: OpenCV's table pass (cv::LUT) over the same section with the same composed table.
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) =
            cv::Vec4b(adjust.composedLut()[i], adjust.composedLut()[256 + i], adjust.composedLut()[512 + i], uchar(i));
    double fAnchor = 0;
    const int nAnchorRuns = 5;
    for (int i = 0; i < nAnchorRuns; ++i)
    {
        cv::Mat target = out(region);
        QElapsedTimer timer;
        timer.start();
        cv::LUT(image(region), lut, target);
        fAnchor += elapsedMs(timer);
    }
    const double fOursMs = fOurs / double(state.iterations());
    const double fAnchorMs = fAnchor / nAnchorRuns;
    state.counters["ours_ms"] = fOursMs;
    state.counters["anchor_cvLUT_ms"] = fAnchorMs;
    state.counters["ratio"] = fOursMs / fAnchorMs;
    state.counters["goal_ms"] = g_fPreviewGoalMs;
}

void BM_CalcAutoParams(benchmark::State& state)
{
    const cv::Mat& image = picture();
    for (auto _ : state)
    {
        CAdjustImage adjust;
        benchmark::DoNotOptimize(adjust.calcAutoParams(image, true, true));
    }
}

void BM_Smoother(benchmark::State& state)
{
    // One plane of the picture (its green bytes) in 16 bits.
    static const cv::Mat s_plane = []
    {
        cv::Mat channels[4];
        cv::split(picture(), channels);
        cv::Mat plane;
        channels[1].convertTo(plane, CV_16S);
        return plane;
    }();
    const int nRadius = int(state.range(0));
    CBilateralSmoother smoother;
    cv::Mat out(s_plane.size(), s_plane.type());
    for (auto _ : state)
    {
        state.PauseTiming();
        s_plane.copyTo(out);
        state.ResumeTiming();
        smoother.apply(s_plane, out, nRadius, 2.0);
    }
    setRate(state, double(s_plane.total()));
}
} // namespace

BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ToneMask)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PrepareDefaults)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Apply)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"local", "section"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_CalcAutoParams)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Smoother)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
