// The denoiser on a camera-like 24 MP picture with added noise: denoiseRect in 500 x 500 tiles with a
// 32-pixel margin on all workers, and on one 1920 x 1080 section, against OpenCV called directly for the
// same work (cvtColor to YCrCb, per channel the three Gaussian levels and one cv::bilateralFilter of
// diameter 7 per pass of the measured profile, rebuilt and converted back), tiled the same way. MPix/s of
// both and the ratio (goal at most 1.5); the section under 1 s.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ImageCorrection/Denoiser.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/DenoiseAnchor.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int c_nTile = 500;
constexpr int c_nMargin = 32;

const cv::Mat& picture()
{
    static cv::Mat s_picture;
    if (s_picture.empty())
    {
        const QImage image = tz::bench::cameraScene(QSize(6000, 4000), 11);
        cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                     size_t(image.bytesPerLine()));
        s_picture = view.clone();
        // A camera at a high sensitivity.
        cv::Mat noise(s_picture.size(), CV_8SC4);
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar(8, 8, 8, 0));
        cv::Mat wide;
        s_picture.convertTo(wide, CV_16SC4);
        cv::Mat noiseWide;
        noise.convertTo(noiseWide, CV_16SC4);
        wide += noiseWide;
        wide.convertTo(s_picture, CV_8UC4);
    }
    return s_picture;
}

struct SProfileHolder
{
    SNoiseProfile* p = nullptr;
    ~SProfileHolder() { freeProfile(&p); }
};

const SNoiseProfile* profile()
{
    static SProfileHolder s_profile;
    if (!s_profile.p)
    {
        std::vector<int> xs, ys, sides;
        int nCount = 0;
        if (findAnalysisRegion(picture(), &xs, &ys, &sides, &nCount) != 0)
            return nullptr;
        cv::Mat ycrcb;
        cv::cvtColor(picture(), ycrcb, cv::COLOR_BGRA2BGR);
        cv::cvtColor(ycrcb, ycrcb, cv::COLOR_BGR2YCrCb);
        CNoiseEstimator estimator;
        estimator.estimate(ycrcb, xs, ys, sides, nCount, &s_profile.p);
    }
    return s_profile.p;
}

std::vector<QRect> tilesOf(const QRect& area)
{
    std::vector<QRect> vecTiles;
    for (int y = area.top(); y <= area.bottom(); y += c_nTile)
        for (int x = area.left(); x <= area.right(); x += c_nTile)
            vecTiles.push_back(QRect(x, y, c_nTile, c_nTile) & area);
    return vecTiles;
}

// range(0): 0 the whole picture in tiles on all workers, 1 a 1920 x 1080 section.
void BM_Denoise(benchmark::State& state)
{
    const cv::Mat& source = picture();
    const SNoiseProfile* pProfile = profile();
    if (!pProfile)
    {
        state.SkipWithError("no profile");
        return;
    }
    const bool bSection = state.range(0) == 1;
    const QRect area = bSection ? QRect(2040, 1460, 1920, 1080) : QRect(0, 0, source.cols, source.rows);
    const std::vector<QRect> vecTiles = tilesOf(area);
    // OpenCV's own threads would compete with the tile workers.
    const int nThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    cv::Mat ours = source.clone(), anchor = source.clone();
    double fOurs = 0, fAnchor = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        QtConcurrent::blockingMap(vecTiles,
                                  [&](const QRect& tile)
                                  {
                                      CNoiseEstimator estimator;
                                      estimator.denoiseRect(source, tile, ours, tile, c_nMargin, pProfile, nullptr);
                                  });
        fOurs += double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        QtConcurrent::blockingMap(vecTiles, [&](const QRect& tile)
                                  { tz::bench::opencvDenoiseRect(source, tile, anchor, pProfile, c_nMargin); });
        fAnchor += double(timer.nsecsElapsed()) / 1e9;
    }
    cv::setNumThreads(nThreads);
    const double fRuns = double(state.iterations());
    const double fMPix = double(area.width()) * area.height() / 1e6;
    const double fOursRate = fMPix * fRuns / fOurs, fAnchorRate = fMPix * fRuns / fAnchor;
    state.counters["ours_MPix_s"] = fOursRate;
    state.counters["opencv_MPix_s"] = fAnchorRate;
    state.counters["ratio"] = fOurs / fAnchor;
    state.counters["ours_s"] = fOurs / fRuns;
    int anPasses[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        for (int nLevel = 0; nLevel < 3; ++nLevel)
            anPasses[c] += pProfile[c].levels[nLevel].passCount;
    std::printf("%s (%d x %d, passes Y %d, Cr %d, Cb %d): ours %.2f MPix/s (%.2f s), OpenCV %.2f MPix/s (%.2f s); "
                "ratio %.2f (goal at most 1.5)%s\n",
                bSection ? "1920 x 1080 section" : "24 MP in 500 x 500 tiles", area.width(), area.height(), anPasses[0],
                anPasses[1], anPasses[2], fOursRate, fOurs / fRuns, fAnchorRate, fAnchor / fRuns, fOurs / fAnchor,
                bSection ? (fOurs / fRuns < 1 ? "; under 1 s" : "; NOT under 1 s") : "");
}
} // namespace

BENCHMARK(BM_Denoise)->Arg(0)->Arg(1)->ArgName("section")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    return tz::test::runBenchmarks(argc, argv);
}
