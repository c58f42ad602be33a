// The crop's cut with 10 degrees of straightening on a camera-like 24 MP picture: ours (the filter's cut,
// the painter's nearest sampling) against cv::warpAffine (INTER_NEAREST) of the same turn followed by the
// same cut; both figures and the ratio (goal at most 1.5).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTransform>

#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "Image/CFIBitmap.h"
#include "ImageCorrection/CCropImage.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

namespace
{
void BM_CropStraightened(benchmark::State& state)
{
    const QImage image = tz::bench::cameraScene(QSize(6000, 4000), 5);
    TIfaceContainer<CFIBitmap> source(new CFIBitmap(image.size()), false);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(source->bits() + qint64(y) * source->pitch(), image.constScanLine(y), size_t(image.width()) * 4);
    const QPointF centre(3000, 2000);
    const double fAngle = 10;
    // A frame about the centre that fits inside the picture turned by 10 degrees.
    const QRect frame(600, 500, 4800, 3000);
    // Picture to frame coordinates, as OpenCV's 2 x 3 matrix (Qt's row-vector matrix transposed).
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(fAngle);
    t.translate(-centre.x(), -centre.y());
    const cv::Matx23d map(t.m11(), t.m21(), t.m31(), t.m12(), t.m22(), t.m32());
    double fOurs = 0, fAnchor = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
        CCropImage::cut(*source.getIface(), *result.getIface(), frame, fAngle, centre);
        fOurs += double(timer.nsecsElapsed()) / 1e6;
        result = nullptr;
        timer.restart();
        cv::Mat turned;
        cv::warpAffine(source->toMat(), turned, map, cv::Size(6000, 4000), cv::INTER_NEAREST, cv::BORDER_CONSTANT);
        const cv::Mat cut = turned(cv::Rect(frame.left(), frame.top(), frame.width(), frame.height())).clone();
        fAnchor += double(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(cut.data);
    }
    const double fRuns = double(state.iterations());
    state.counters["ours_ms"] = fOurs / fRuns;
    state.counters["warpAffine_ms"] = fAnchor / fRuns;
    state.counters["ratio"] = fOurs / fAnchor;
    std::printf("crop of 24 MP straightened by 10 degrees (frame %d x %d): ours %.0f ms, "
                "cv::warpAffine INTER_NEAREST + cut %.0f ms; ratio %.2f (goal at most 1.5)\n",
                frame.width(), frame.height(), fOurs / fRuns, fAnchor / fRuns, fOurs / fAnchor);
}
} // namespace

BENCHMARK(BM_CropStraightened)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    return tz::test::runBenchmarks(argc, argv);
}
