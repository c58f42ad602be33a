// The resize of a camera-like 24 MP picture to 1920 pixels wide and to 200 %: ours (CFIBitmap::resizeFrom,
// as the resize filter applies it: the opacity check, the unfilled result bitmap and the bilinear
// resampling) against cv::resize on the same pixels into a new cv::Mat (INTER_AREA for the reduction,
// INTER_LINEAR for the enlargement); both figures and the ratio (goal at most 1.5).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "Image/CFIBitmap.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

namespace
{
TIfaceContainer<CFIBitmap> scene()
{
    static TIfaceContainer<CFIBitmap> s_bitmap;
    if (s_bitmap.isEmpty())
    {
        const QImage image = tz::bench::cameraScene(QSize(6000, 4000), 7);
        s_bitmap = TIfaceContainer<CFIBitmap>(new CFIBitmap(image.size()), false);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(s_bitmap->bits() + qint64(y) * s_bitmap->pitch(), image.constScanLine(y),
                        size_t(image.width()) * 4);
    }
    return s_bitmap;
}

// range(0): 0 to 1920 wide, 1 to 200 %.
void BM_Resize(benchmark::State& state)
{
    const TIfaceContainer<CFIBitmap> source = scene();
    const bool bEnlarge = state.range(0) == 1;
    const QSize size = bEnlarge ? QSize(12000, 8000) : QSize(1920, 1280);
    const int nThreads = cv::getNumThreads();
    double fOurs = 0, fAnchor = 0, fSingle = 0, fLinear = 0;
    for (auto _ : state)
    {
        // Each side makes its result anew in every round (allocation and first touch of its pages timed),
        // and drops it untimed.
        QElapsedTimer timer;
        timer.start();
        TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
        result->resizeFrom(*source.getIface(), size);
        fOurs += double(timer.nsecsElapsed()) / 1e6;
        if (result->size() != size)
        {
            state.SkipWithError("no result");
            return;
        }
        result = nullptr;
        {
            timer.restart();
            cv::Mat target;
            cv::resize(source->toMat(), target, cv::Size(size.width(), size.height()), 0, 0,
                       bEnlarge ? cv::INTER_LINEAR : cv::INTER_AREA);
            fAnchor += double(timer.nsecsElapsed()) / 1e6;
        }
        // The reduction with OpenCV's bilinear filter too, the one ours uses (the enlargement's anchor is it).
        if (!bEnlarge)
        {
            timer.restart();
            cv::Mat target;
            cv::resize(source->toMat(), target, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LINEAR);
            fLinear += double(timer.nsecsElapsed()) / 1e6;
        }
        // OpenCV on one thread, for scale.
        cv::setNumThreads(1);
        {
            timer.restart();
            cv::Mat target;
            cv::resize(source->toMat(), target, cv::Size(size.width(), size.height()), 0, 0,
                       bEnlarge ? cv::INTER_LINEAR : cv::INTER_AREA);
            fSingle += double(timer.nsecsElapsed()) / 1e6;
        }
        cv::setNumThreads(nThreads);
    }
    const double fRuns = double(state.iterations());
    state.counters["ours_ms"] = fOurs / fRuns;
    state.counters["cv_resize_ms"] = fAnchor / fRuns;
    state.counters["ratio"] = fOurs / fAnchor;
    state.counters["cv_resize_1thread_ms"] = fSingle / fRuns;
    std::printf("24 MP to %d x %d: ours %.0f ms, cv::resize (%s) %.0f ms; ratio %.2f (goal at most 1.5); "
                "cv::resize on one thread %.0f ms; %d threads\n",
                size.width(), size.height(), fOurs / fRuns, bEnlarge ? "INTER_LINEAR" : "INTER_AREA", fAnchor / fRuns,
                fOurs / fAnchor, fSingle / fRuns, nThreads);
    if (!bEnlarge)
        std::printf("  the same reduction by cv::resize (INTER_LINEAR, our filter) %.0f ms; ratio %.2f\n",
                    fLinear / fRuns, fOurs / fLinear);
}
} // namespace

BENCHMARK(BM_Resize)->Arg(0)->Arg(1)->ArgName("enlarge")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    return tz::test::runBenchmarks(argc, argv);
}
