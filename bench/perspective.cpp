// The perspective apply on a camera-like 24 MP picture with its top-right corner moved in by 10 % of the
// width: ours (the filter's warp and cut) against cv::warpPerspective
// (INTER_LINEAR) with the same map, writing the same crop; both figures and the ratio (goal at most 1.5).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTransform>

#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "Image/CFIBitmap.h"
#include "ImageCorrection/CPerspectiveImage.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

namespace
{
void BM_PerspectiveApply(benchmark::State& state)
{
    const QImage image = tz::bench::cameraScene(QSize(6000, 4000), 5);
    TIfaceContainer<CFIBitmap> source(new CFIBitmap(image.size()), false);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(source->bits() + qint64(y) * source->pitch(), image.constScanLine(y), size_t(image.width()) * 4);
    const QPolygonF origin({QPointF(0, 0), QPointF(6000, 0), QPointF(6000, 4000), QPointF(0, 4000)});
    const QPolygonF corners({QPointF(0, 0), QPointF(5400, 0), QPointF(6000, 4000), QPointF(0, 4000)});
    const QRect crop = CPerspectiveImage::cropRect(corners);
    QTransform t;
    QTransform::quadToQuad(origin, corners, t);
    // The same map with the crop's origin moved to (0, 0), as OpenCV's 3 x 3 matrix (row vectors in Qt).
    const QTransform shifted = t * QTransform::fromTranslate(-crop.left(), -crop.top());
    const cv::Matx33d map(shifted.m11(), shifted.m21(), shifted.m31(), shifted.m12(), shifted.m22(), shifted.m32(),
                          shifted.m13(), shifted.m23(), shifted.m33());
    double fOurs = 0, fAnchor = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
        CPerspectiveImage::warp(*source.getIface(), *result.getIface(), origin, corners, crop);
        fOurs += double(timer.nsecsElapsed()) / 1e6;
        result = nullptr;
        timer.restart();
        cv::Mat target;
        cv::warpPerspective(source->toMat(), target, map, cv::Size(crop.width(), crop.height()), cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT);
        fAnchor += double(timer.nsecsElapsed()) / 1e6;
    }
    const double fRuns = double(state.iterations());
    state.counters["ours_ms"] = fOurs / fRuns;
    state.counters["warpPerspective_ms"] = fAnchor / fRuns;
    state.counters["ratio"] = fOurs / fAnchor;
    std::printf("perspective of 24 MP (top-right corner in by 10 %%, crop %d x %d): ours %.0f ms, "
                "cv::warpPerspective %.0f ms; ratio %.2f (goal at most 1.5)\n",
                crop.width(), crop.height(), fOurs / fRuns, fAnchor / fRuns, fOurs / fAnchor);
}
} // namespace

BENCHMARK(BM_PerspectiveApply)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    return tz::test::runBenchmarks(argc, argv);
}
