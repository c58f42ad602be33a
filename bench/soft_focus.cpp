// The soft focus filters on a camera-like 24 MP picture, each against OpenCV called directly in the same
// run: the colour mode's prepare (the quarter-size copy and its blur, sigma 10) against resize with
// INTER_NEAREST to a quarter and GaussianBlur; the apply through the processor (prepare and every tile, one
// worker) against the same quarter blur resized back up, the radial mask and blendLinear (for the black and
// white mode cvtColor to grey and back instead of the blur); goal at most 1.5 each. Then the time from a
// click on the view to the frame's preview of a 1920 x 1080 section, against the same mask and blend by
// OpenCV on the section (resize of the quarter blur's part, blendLinear): goal at most 1.5 and under 100 ms.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGraphicsSceneMouseEvent>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "Creative/CSoftFocusFilter.h"
#include "support/CameraPictures.h"
#include "support/CreativeApply.h"
#include "support/Figures.h"
#include "support/ProcessorRuns.h"

namespace
{
const QRectF c_rectSection(2040, 1460, 1920, 1080);

// The factory's two rows as classes of the command number alone, for the timed apply.
template <int nMode> class TFocus : public CSoftFocusFilter
{
public:
    TFocus(QLM::CMD_IDS id, QObject* pParent) : CSoftFocusFilter(nMode, id, pParent) {}
};

// The filter's default mask for a rectangle of the picture (picture pixels), as OpenCV computes it: one
// inside the sharp share t of the radius, falling linearly to zero at the radius.
cv::Mat anchorMask(const cv::Rect& part, const cv::Size& picture, double fSharp, double fSoft)
{
    const double fRadius = std::min(picture.width, picture.height) * fSharp;
    const double cx = picture.width * 0.5, cy = picture.height * 0.5;
    cv::Mat xs(1, part.width, CV_32F), ys(part.height, 1, CV_32F);
    for (int i = 0; i < part.width; ++i)
        xs.at<float>(i) = float(part.x + i + 0.5 - cx);
    for (int j = 0; j < part.height; ++j)
        ys.at<float>(j) = float(part.y + j + 0.5 - cy);
    cv::Mat gx, gy, distance;
    cv::repeat(xs, part.height, 1, gx);
    cv::repeat(ys, 1, part.width, gy);
    cv::magnitude(gx, gy, distance);
    const double t = std::min(fSoft, 0.999);
    cv::Mat weight;
    // (R - d) / (R - tR), bounded to 0 … 1.
    distance.convertTo(weight, CV_32F, -1.0 / (fRadius * (1 - t)), 1.0 / (1 - t));
    cv::threshold(weight, weight, 1.0, 1.0, cv::THRESH_TRUNC);
    cv::threshold(weight, weight, 0.0, 0.0, cv::THRESH_TOZERO);
    return weight;
}

// The quarter-size blur of the picture, as the colour mode's prepare makes it.
cv::Mat anchorQuarterBlur(const cv::Mat& bgra)
{
    cv::Mat quarter;
    cv::resize(bgra, quarter, cv::Size(cvRound(bgra.cols * 0.25), cvRound(bgra.rows * 0.25)), 0, 0, cv::INTER_NEAREST);
    cv::GaussianBlur(quarter, quarter, cv::Size(), 10, 10, cv::BORDER_REPLICATE);
    return quarter;
}

void BM_Prepare(benchmark::State& state)
{
    TIfaceContainer<CFIBitmap> picture = tz::bench::firstBenchPicture(state);
    if (picture.isEmpty())
        return;
    TIfaceContainer<CSoftFocusFilter> filter(new CSoftFocusFilter(0, QLM::CMD_IDS(1026), nullptr), false);
    int nIndex = 0;
    std::vector<double> vecOurs;
    for (auto _ : state)
    {
        // A new item index each time: the cache would answer a second preparation of the same one.
        filter->setItemIndex(nIndex++);
        QElapsedTimer timer;
        timer.start();
        filter->prepare(picture.getIface());
        vecOurs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double fOurs = tz::bench::median(vecOurs);
    const double fAnchor = tz::bench::medianMs(5, [&] { anchorQuarterBlur(picture->toMat()); });
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    tz::bench::printFigures("soft focus, prepare of 24 MP (quarter copy and blur)",
                            "resize INTER_NEAREST and GaussianBlur", fOurs, fAnchor, 1.5);
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ApplyColour(benchmark::State& state)
{
    tz::bench::runCreativeApply<TFocus<0>>(
        state, QLM::CMD_IDS(1026), "soft focus", "quarter blur, resize up, radial mask, blendLinear",
        [](const cv::Mat& bgra)
        {
            QElapsedTimer timer;
            timer.start();
            const cv::Mat quarter = anchorQuarterBlur(bgra);
            cv::Mat blurred, out;
            cv::resize(quarter, blurred, bgra.size(), 0, 0, cv::INTER_LINEAR);
            const cv::Mat weight = anchorMask(cv::Rect(0, 0, bgra.cols, bgra.rows), bgra.size(), 0.5, 0.0);
            cv::Mat inverse = 1.0 - weight;
            cv::blendLinear(bgra, blurred, weight, inverse, out);
            return double(timer.nsecsElapsed()) / 1e6;
        });
}

void BM_ApplyGrey(benchmark::State& state)
{
    tz::bench::runCreativeApply<TFocus<1>>(
        state, QLM::CMD_IDS(1027), "black and white focus", "cvtColor to grey and back, radial mask, blendLinear",
        [](const cv::Mat& bgra)
        {
            QElapsedTimer timer;
            timer.start();
            cv::Mat grey, greyBgra, out;
            cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
            cv::cvtColor(grey, greyBgra, cv::COLOR_GRAY2BGRA);
            const cv::Mat weight = anchorMask(cv::Rect(0, 0, bgra.cols, bgra.rows), bgra.size(), 0.5, 0.0);
            cv::Mat inverse = 1.0 - weight;
            cv::blendLinear(bgra, greyBgra, weight, inverse, out);
            return double(timer.nsecsElapsed()) / 1e6;
        });
}

void BM_ClickToPreview(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1026)),
                                                 false);
    TIfaceContainer<CFIBitmap> picture = tz::bench::firstBenchPicture(state);
    auto* pFocus = dynamic_cast<CSoftFocusFilter*>(filter.getIface());
    if (picture.isEmpty() || !pFocus)
    {
        state.SkipWithError("no picture or filter");
        return;
    }
    const QImage section = tz::bench::cameraScene(QSize(1920, 1080), 3);
    tz::bench::CTimedFrame frame;
    frame.setSection(section, c_rectSection);
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor(lstPictures, filter.getIface(), &frame), false);
    processor->prepareFilter();
    const auto clickMs = [&](const QPointF& at)
    {
        const int nBefore = frame.m_nPreviews.load();
        const qint64 nStart = tz::bench::nowNs();
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
        event.setScenePos(at);
        event.setButton(Qt::LeftButton);
        pFocus->slot_RemoteEvent(QLM::RE_MOUSE_RELEASE, QVariant::fromValue(&event));
        if (!QTest::qWaitFor([&] { return frame.m_nPreviews.load() > nBefore; }, 20000))
            return -1.0;
        const double fMs = double(frame.m_nPreviewAt.load() - nStart) / 1e6;
        QTest::qWait(20);
        return fMs;
    };
    // The first click loads the picture and blurs it; the ones that follow find both made.
    clickMs(QPointF(3000, 2000));
    QList<double> lstMs;
    int i = 0;
    for (auto _ : state)
    {
        const double fMs = clickMs(QPointF(3000 + (i++ % 2) * 10, 2000));
        if (fMs < 0)
        {
            state.SkipWithError("no preview");
            break;
        }
        lstMs << fMs;
    }
    const double fOurs = tz::bench::median(lstMs);
    QImage bgra = section.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat sectionMat = CFIBitmap::qImageToMat(&bgra);
    const cv::Mat quarter = anchorQuarterBlur(picture->toMat());
    const cv::Rect part(cvRound(c_rectSection.x() * 0.25), cvRound(c_rectSection.y() * 0.25),
                        cvRound(c_rectSection.width() * 0.25), cvRound(c_rectSection.height() * 0.25));
    const double fAnchor =
        tz::bench::medianMs(5,
                            [&]
                            {
                                cv::Mat blurred, out;
                                cv::resize(quarter(part), blurred, sectionMat.size(), 0, 0, cv::INTER_LINEAR);
                                const cv::Mat weight =
                                    anchorMask(cv::Rect(2040, 1460, 1920, 1080), picture->toMat().size(), 0.5, 0.0);
                                cv::Mat inverse = 1.0 - weight;
                                cv::blendLinear(sectionMat, blurred, weight, inverse, out);
                            });
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    tz::bench::printFigures("soft focus, click to preview (1920 x 1080 section of 24 MP)",
                            "OpenCV's resize of the blur's part, mask and blendLinear", fOurs, fAnchor, 1.5);
    std::printf("soft focus, click to preview: %.0f ms median (goal under 100 ms: %s)\n", fOurs,
                fOurs < 100 ? "met" : "missed");
    processor->cancelFilter(true);
    processor->waitFilter();
    processor = nullptr;
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ApplyColour)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ApplyGrey)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ClickToPreview)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
