// The sharpen filter (1016) on a camera-like 24 MP picture: the apply through the image processor (prepare
// and every tile, one worker) at radius 1, 50 and 100 against OpenCV called directly on the whole picture in
// the same run (the same GaussianBlur, then the threshold and the factor with absdiff, compare, addWeighted
// and a masked copy); goals at most 1.5 at radius 1 and 1.8 at radius 50 (the tiles' margins alone blur
// about 45 % more pixels), radius 100 printed. Then the time from a slider change to the frame's preview of
// a 1920 x 1080 section at the defaults, against the same unsharp mask by OpenCV on the section and the
// 150 x 150 crop: goal at most 1.5 and under 100 ms.
#include <benchmark/benchmark.h>

#include <QSlider>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "Creative/CSharpFilter.h"
#include "support/CameraPictures.h"
#include "support/Figures.h"
#include "support/ProcessorRuns.h"

namespace
{
using tz::bench::SFilterStamps;

const QRectF c_rectSection(2040, 1460, 1920, 1080);

class CTimedSharp : public CSharpFilter
{
public:
    CTimedSharp(int nRadius, SFilterStamps* pStamps) : CSharpFilter(QLM::CMD_IDS(1016), nullptr), m_pStamps(pStamps)
    {
        changeParam(QStringLiteral("sl_Radius"), nRadius);
    }
    int prepare(CFIBitmap* pPicture) override
    {
        qint64 nZero = 0;
        m_pStamps->nPrepared.compare_exchange_strong(nZero, tz::bench::nowNs());
        return CSharpFilter::prepare(pPicture);
    }
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override
    {
        const QLM::RESULTS eResult = CSharpFilter::filter(pSource, pDestination, rect);
        m_pStamps->nFiltered.store(tz::bench::nowNs());
        return eResult;
    }

private:
    SFilterStamps* m_pStamps;
};

// The unsharp mask in OpenCV's own operations: s + (s - b) x factor where |s - b| > thr.
void anchorUnsharp(const cv::Mat& bgra, int nRadius, int nAmount, int nThreshold, cv::Mat& out)
{
    const int k = 2 * nRadius + 1;
    cv::Mat blurred, diff, mask, sharp;
    cv::GaussianBlur(bgra, blurred, cv::Size(k, k), nRadius, nRadius, cv::BORDER_REPLICATE);
    cv::absdiff(bgra, blurred, diff);
    cv::compare(diff, cv::Scalar::all(qRound(nThreshold * 255 / 100.0)), mask, cv::CMP_GT);
    const double fFactor = nAmount / 100.0 + 1.0;
    cv::addWeighted(bgra, 1.0 + fFactor, blurred, -fFactor, 0, sharp);
    out = bgra.clone();
    sharp.copyTo(out, mask);
}

void BM_Apply(benchmark::State& state)
{
    const int nRadius = int(state.range(0));
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    ImageItemContainer first = lstPictures.isEmpty() ? ImageItemContainer() : lstPictures.first();
    if (first.isEmpty() || picture->loadImage(first->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("no pictures");
        return;
    }
    tz::bench::runApplyBenchmark(
        state, 1, lstPictures, [nRadius](SFilterStamps* pStamps) { return new CTimedSharp(nRadius, pStamps); },
        "sharpen", "prepare and tiles");
    const double fOurs = state.counters["filter_ms"];
    cv::setNumThreads(1);
    const double fAnchor = tz::bench::medianMs(3, [&] {
        cv::Mat out;
        anchorUnsharp(picture->toMat(), nRadius, 50, 0, out);
    });
    cv::setNumThreads(-1);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    char szLine[200];
    std::snprintf(szLine, sizeof szLine, "sharpen of 24 MP at radius %d through the processor, 1 worker", nRadius);
    tz::bench::printFigures(szLine, "GaussianBlur, absdiff, compare, addWeighted, masked copy", fOurs, fAnchor,
                            nRadius == 1 ? 1.5 : 1.8);
}

void BM_SliderToPreview(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1016)),
                                                 false);
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    ImageItemContainer first = lstPictures.isEmpty() ? ImageItemContainer() : lstPictures.first();
    if (first.isEmpty() || filter.isEmpty() || picture->loadImage(first->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("no picture or filter");
        return;
    }
    const QImage section = tz::bench::cameraScene(QSize(1920, 1080), 3);
    tz::bench::CTimedFrame frame;
    frame.setSection(section, c_rectSection);
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor(lstPictures, filter.getIface(), &frame), false);
    processor->prepareFilter();
    auto* pSlider = frame.panel() ? frame.panel()->findChild<QSlider*>(QStringLiteral("sl_Tresh")) : nullptr;
    if (!pSlider)
    {
        state.SkipWithError("no panel");
        return;
    }
    // The first change loads the picture; the ones that follow find it cached.
    tz::bench::sliderToPreviewMs(pSlider, frame, {1});
    QList<double> lstMs;
    int nValue = 1;
    for (auto _ : state)
    {
        // Back and forth between 0 and 1: the threshold stays below every difference that matters.
        nValue = 1 - nValue;
        const QList<double> lst = tz::bench::sliderToPreviewMs(pSlider, frame, {nValue});
        if (lst.isEmpty())
        {
            state.SkipWithError("no preview");
            break;
        }
        lstMs << lst;
    }
    const double fOurs = tz::bench::median(lstMs);
    QImage bgra = section.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat sectionMat = CFIBitmap::qImageToMat(&bgra);
    const cv::Mat whole = picture->toMat();
    const double fAnchor = tz::bench::medianMs(5, [&] {
        cv::Mat out, crop;
        anchorUnsharp(sectionMat, 50, 50, 0, out);
        // The crop reads its margin around the 150 x 150 square, as the filter does.
        const cv::Rect square(2925, 1925, 150, 150);
        const cv::Rect region = cv::Rect(square.x - 50, square.y - 50, 251, 251) & cv::Rect(0, 0, whole.cols, whole.rows);
        anchorUnsharp(whole(region), 50, 50, 0, crop);
    });
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    tz::bench::printFigures("sharpen, slider change to preview (1920 x 1080 section and 150 x 150 crop of 24 MP)",
                            "OpenCV's unsharp mask on both", fOurs, fAnchor, 1.5);
    std::printf("sharpen, slider change to preview: %.0f ms median (goal under 100 ms: %s)\n", fOurs,
                fOurs < 100 ? "met" : "missed");
    processor->cancelFilter(true);
    processor->waitFilter();
    processor = nullptr;
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

BENCHMARK(BM_Apply)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SliderToPreview)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
