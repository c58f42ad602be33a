// The editor's noise reduction on a camera-like 24 MP picture: the time from a slider change to the frame's
// preview of a 1920 x 1080 section at 100 % (the panel sample and the view preview together, goal under
// 1 s), then the 210 x 210 panel sample alone (goal under 100 ms) and the view preview alone, each against
// OpenCV doing the denoiser's work directly on the same regions (goal ratio at most 1.5).
#include <benchmark/benchmark.h>

#include <QLabel>
#include <QtConcurrent/QtConcurrentMap>

#include <memory>
#include <vector>

#include "CImageFilterProvider.h"
#include "CUILoader.h"
#include "ImageCorrection/CNoiseReducer.h"
#include "support/DenoiseAnchor.h"
#include "support/ProcessorRuns.h"

namespace
{
const QLM::CMD_IDS c_eNoise = QLM::CMD_IDS(1008);
const QRectF c_rectSection(2040, 1460, 1920, 1080);

TIfaceContainer<CNoiseReducer> makeFilter()
{
    return TIfaceContainer<CNoiseReducer>(
        dynamic_cast<CNoiseReducer*>(CImageFilterProvider::getInstance().createFilter(c_eNoise)), false);
}

void BM_SliderToPreview(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    TIfaceContainer<CNoiseReducer> filter = makeFilter();
    if (lstPictures.isEmpty() || filter.isEmpty())
    {
        state.SkipWithError("no picture or filter");
        return;
    }
    tz::bench::CTimedFrame frame;
    frame.setSection(tz::bench::cameraScene(QSize(1920, 1080), 3), c_rectSection);
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor(lstPictures, filter.getIface(), &frame), false);
    processor->prepareFilter();
    auto* pSlider = frame.panel() ? frame.panel()->findChild<QSlider*>(QStringLiteral("sl_Brightness")) : nullptr;
    if (!pSlider)
    {
        state.SkipWithError("no panel");
        return;
    }
    // The first change loads the picture and measures the noise; the ones that follow reuse both.
    tz::bench::sliderToPreviewMs(pSlider, frame, {60});
    QList<double> lstMs;
    int nValue = 60;
    for (auto _ : state)
    {
        nValue = nValue >= 95 ? 20 : nValue + 7;
        const QList<double> lst = tz::bench::sliderToPreviewMs(pSlider, frame, {nValue});
        if (lst.isEmpty())
        {
            state.SkipWithError("no preview");
            break;
        }
        lstMs << lst;
    }
    const double fOurs = tz::bench::median(lstMs);
    state.counters["ours_ms"] = fOurs;
    std::printf("noise reduction, slider change to preview (1920 x 1080 over 24 MP, panel sample and view): %.0f ms "
                "median, worst %.0f ms (goal under 1000 ms)\n",
                fOurs, lstMs.isEmpty() ? 0.0 : *std::max_element(lstMs.begin(), lstMs.end()));
    processor->cancelFilter(true);
    processor->waitFilter();
    processor = nullptr;
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The panel sample and the view preview alone, on the decoded picture, against the OpenCV pipeline.
void BM_SampleAndView(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    TIfaceContainer<CNoiseReducer> filter = makeFilter();
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    ImageItemContainer first = lstPictures.isEmpty() ? ImageItemContainer() : lstPictures.first();
    if (first.isEmpty() || filter.isEmpty() || picture->loadImage(first->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("no picture or filter");
        return;
    }
    // The panel's form with its sample label 210 wide, as the editor lays it out.
    std::unique_ptr<QWidget> pPanel;
    if (QIODevice* pForm = filter->uiFile(); pForm && pForm->open(QIODevice::ReadOnly))
    {
        CUILoader loader(nullptr, nullptr);
        pPanel.reset(loader.load(pForm));
        pForm->close();
    }
    QLabel* pDisplay = pPanel ? pPanel->findChild<QLabel*>(QStringLiteral("l_Display")) : nullptr;
    if (!pDisplay)
    {
        state.SkipWithError("no panel");
        return;
    }
    filter->setQWidget(pPanel.get());
    pDisplay->resize(210, 210);
    filter->setImages(lstPictures);
    filter->setupGUI();
    filter->changeParam(QStringLiteral("sl_Brightness"), 80);
    filter->setPreviewMode(true);
    // The first prepare measures the noise; it is not part of a slider change.
    filter->prepare(picture.getIface());
    const QRect frameRect = filter->previewFrame().toRect();
    const QRect section = c_rectSection.toRect();
    QImage view = picture->toQImage(false).copy(section);
    const cv::Mat source = picture->toMat();
    QList<double> lstSample, lstView, lstSampleAnchor, lstViewAnchor;
    for (auto _ : state)
    {
        qint64 nStart = tz::bench::nowNs();
        filter->prepare(picture.getIface());
        lstSample << double(tz::bench::nowNs() - nStart) / 1e6;
        QImage out = view.copy();
        // A slider change: the view rectangle is the same, the frame did not move, so it is computed.
        nStart = tz::bench::nowNs();
        filter->makePreview(&view, &out, QRectF(section));
        lstView << double(tz::bench::nowNs() - nStart) / 1e6;

        // The anchor on the same regions: the sample on one thread, the view in the same tiles on all workers.
        const SNoiseLevel* pLevel = filter->profileLevel(0, 0);
        if (!pLevel)
        {
            state.SkipWithError("no profile");
            return;
        }
        SNoiseProfile profile[3];
        for (int c = 0; c < 3; ++c)
            for (int nLevel = 0; nLevel < 3; ++nLevel)
                profile[c].levels[nLevel] = *filter->profileLevel(c, nLevel);
        cv::Mat sampleTarget(source.size(), source.type());
        nStart = tz::bench::nowNs();
        tz::bench::opencvDenoiseRect(source, frameRect, sampleTarget, profile, CNoiseReducer::c_nMargin);
        lstSampleAnchor << double(tz::bench::nowNs() - nStart) / 1e6;
        cv::Mat viewSource = CFIBitmap::qImageToMat(&view);
        cv::Mat viewTarget = viewSource.clone();
        std::vector<QRect> vecTiles;
        for (int y = 0; y < view.height(); y += 500)
            for (int x = 0; x < view.width(); x += 500)
                vecTiles.push_back(QRect(x, y, 500, 500) & view.rect());
        const int nThreads = cv::getNumThreads();
        cv::setNumThreads(1);
        nStart = tz::bench::nowNs();
        QtConcurrent::blockingMap(
            vecTiles, [&](const QRect& tile)
            { tz::bench::opencvDenoiseRect(viewSource, tile, viewTarget, profile, CNoiseReducer::c_nMargin); });
        lstViewAnchor << double(tz::bench::nowNs() - nStart) / 1e6;
        cv::setNumThreads(nThreads);
    }
    const double fSample = tz::bench::median(lstSample), fView = tz::bench::median(lstView);
    const double fSampleAnchor = tz::bench::median(lstSampleAnchor), fViewAnchor = tz::bench::median(lstViewAnchor);
    state.counters["sample_ms"] = fSample;
    state.counters["sample_opencv_ms"] = fSampleAnchor;
    state.counters["view_ms"] = fView;
    state.counters["view_opencv_ms"] = fViewAnchor;
    state.counters["sample_ratio"] = fSample / fSampleAnchor;
    state.counters["view_ratio"] = fView / fViewAnchor;
    std::printf("panel sample %d x %d: ours %.0f ms (goal under 100 ms), OpenCV %.0f ms, ratio %.2f; view preview "
                "1920 x 1080: ours %.0f ms (goal under 1000 ms), OpenCV in the same tiles %.0f ms, ratio %.2f "
                "(goal at most 1.5)\n",
                frameRect.width(), frameRect.height(), fSample, fSampleAnchor, fSample / fSampleAnchor, fView,
                fViewAnchor, fView / fViewAnchor);
    filter->setQWidget(nullptr);
    filter = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

BENCHMARK(BM_SliderToPreview)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SampleAndView)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
