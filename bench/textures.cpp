// The textures filter (1021) on a camera-like 24 MP picture.
// The apply of "Рогожка" (6 x 6, the most tiles) and "Мрамор" (334 x 185) at 50 % through the image
// processor, one worker, against OpenCV called directly in the same run: cv::repeat of the same stencil to
// the picture's size, then its alpha blend over the picture (the weights from the stencil's alpha at the
// opacity, cv::blendLinear). Goal: at most 1.5 times the anchor.
// The preview: one repaint of the test frame's 1920 x 1080 view over the 24 MP picture at fit and at 100 %,
// our paint time beyond the same repaint without the filter (medians), against OpenCV laying the same
// stencil, scaled to the view, over a 1920 x 1080 picture (cv::resize, cv::repeat, the blend). Goal: at most
// 1.5 times the anchor, and the whole repaint under 16 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "Creative/CTexturizeFilter.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/CreativeApply.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"

namespace
{
constexpr int c_nTransparency = 50;
constexpr int c_nRuns = 15;
const QSize c_oView(1920, 1080);

void pickRow(CTexturizeFilter* pFilter, int nRow)
{
    tz::bench::pickListRow(pFilter, nRow,
                           [&] { pFilter->changeParam(QStringLiteral("sl_Transparent"), c_nTransparency); });
}

cv::Mat stencilMat(const QImage& stencil)
{
    return cv::Mat(stencil.height(), stencil.width(), CV_8UC4, const_cast<uchar*>(stencil.constBits()),
                   size_t(stencil.bytesPerLine()))
        .clone();
}

// The stencil repeated over the picture's size and blended over it with its alpha at the opacity.
void anchorBlend(const cv::Mat& stencil, cv::Mat& picture, double fOpacity)
{
    cv::Mat tiled;
    cv::repeat(stencil, picture.rows / stencil.rows + 1, picture.cols / stencil.cols + 1, tiled);
    tiled = tiled(cv::Rect(0, 0, picture.cols, picture.rows));
    cv::Mat alpha, weight, out;
    cv::extractChannel(tiled, alpha, 3);
    alpha.convertTo(weight, CV_32F, fOpacity / 255.0);
    const cv::Mat rest = 1.0 - weight;
    cv::blendLinear(tiled, picture, weight, rest, out);
    out.copyTo(picture);
}

void runApply(benchmark::State& state, int nRow, const char* szWhat)
{
    cv::Mat stencil;
    {
        CTexturizeFilter filter(QLM::CMD_IDS(1021), nullptr);
        pickRow(&filter, nRow);
        stencil = stencilMat(filter.texture());
    }
    tz::bench::runCreativeApply<CTexturizeFilter>(
        state, QLM::CMD_IDS(1021), szWhat, "repeat and blendLinear of the same stencil",
        [&](const cv::Mat& picture)
        {
            cv::Mat work = picture.clone();
            const qint64 nStart = tz::bench::nowNs();
            anchorBlend(stencil, work, (100 - c_nTransparency) / 100.0);
            return double(tz::bench::nowNs() - nStart) / 1e6;
        },
        [nRow](CTexturizeFilter* pFilter) { pickRow(pFilter, nRow); });
}

void BM_ApplyBurlap(benchmark::State& state)
{
    runApply(state, 6, "textures \"Рогожка\" 6 x 6 at 50 %");
}

void BM_ApplyMarble(benchmark::State& state)
{
    runApply(state, 2, "textures \"Мрамор\" 334 x 185 at 50 %");
}

void settle(tz::test::CFilterViewFrame& frame)
{
    QTest::qWaitFor([&] { return !frame.view()->isAnimating(); }, 5000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

double repaintMs(tz::test::CFilterViewFrame& frame)
{
    return tz::bench::medianMs(c_nRuns, [&] { frame.view()->viewport()->repaint(); });
}

// State argument: 0 fit, 1 actual size.
void BM_Repaint(benchmark::State& state)
{
    const bool bActual = state.range(0) == 1;
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    if (lstPictures.isEmpty())
    {
        state.SkipWithError("no pictures");
        return;
    }
    ImageItemContainer item = lstPictures.first();
    // The whole picture decoded, as the editor holds it.
    item->image(QSize(0, 0), false);
    tz::test::CFilterViewFrame frame;
    if (!frame.showPicture(item, c_oView))
    {
        state.SkipWithError("the view did not show the picture");
        return;
    }
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1021)),
                                                 false);
    auto* pFilter = dynamic_cast<CTexturizeFilter*>(filter.getIface());
    pFilter->setImages({item});
    std::unique_ptr<QWidget> panel = tz::test::loadPanelForm(pFilter);
    pFilter->setQWidget(panel.get());
    pFilter->setupGUI();
    panel->findChild<QListWidget*>(QStringLiteral("listWidget"))->setCurrentRow(6);
    if (bActual)
        frame.view()->scale(1.0, false);
    else
        frame.view()->slot_zoomFitFull();
    settle(frame);
    const double fScale = frame.view()->transform().m11();
    double fWith = 0, fWithout = 0;
    for (auto _ : state)
    {
        frame.connectFilter(pFilter);
        repaintMs(frame);
        fWith = repaintMs(frame);
        frame.disconnectFilter(pFilter);
        repaintMs(frame);
        fWithout = repaintMs(frame);
    }
    const double fOurs = std::max(0.0, fWith - fWithout);
    // The anchor: the stencil scaled to the view, repeated and blended over a 1920 x 1080 picture.
    const cv::Mat stencil = stencilMat(pFilter->texture());
    cv::Mat view(c_oView.height(), c_oView.width(), CV_8UC4, cv::Scalar(90, 140, 200, 255));
    cv::setNumThreads(1);
    const double fAnchor = tz::bench::medianMs(c_nRuns,
                                               [&]
                                               {
                                                   cv::Mat scaled;
                                                   const int w = std::max(1, int(stencil.cols * fScale));
                                                   const int h = std::max(1, int(stencil.rows * fScale));
                                                   cv::resize(stencil, scaled, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
                                                   anchorBlend(scaled, view, (100 - c_nTransparency) / 100.0);
                                               });
    cv::setNumThreads(-1);
    pFilter->setQWidget(nullptr);
    state.counters["with_ms"] = fWith;
    state.counters["without_ms"] = fWithout;
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fAnchor > 0 ? fOurs / fAnchor : 0;
    std::printf("view %dx%d at %s (scale %.3f): repaint %.2f ms with the filter, %.2f ms without (goal under 16 ms: "
                "%s)\n",
                c_oView.width(), c_oView.height(), bActual ? "100 %" : "fit", fScale, fWith, fWithout,
                fWith < 16 ? "met" : "missed");
    std::printf("\"Рогожка\" paint on the view at %s: ours %.2f ms, resize, repeat and blend at 1920 x 1080 %.2f ms; "
                "ratio %.2f (goal at most 1.5: %s)\n",
                bActual ? "100 %" : "fit", fOurs, fAnchor, fAnchor > 0 ? fOurs / fAnchor : 0,
                fAnchor > 0 && fOurs / fAnchor <= 1.5 ? "met" : "missed");
}
} // namespace

BENCHMARK(BM_ApplyBurlap)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ApplyMarble)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
