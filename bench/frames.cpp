// The frames filter (1023) with "Пчела" on camera-like 24 MP pictures.
// The apply on a landscape (6000 x 4000) and on a portrait (4000 x 6000, the frame turned) picture through
// the image processor, one worker, against OpenCV called directly in the same run on the same picture:
// cv::resize of the frame picture to the picture's size and of the picture into the window (INTER_LINEAR),
// then the frame's alpha blend over it (cv::blendLinear). Goal: at most 1.5 times the anchor; the peak
// memory the whole apply (load, filter, save) adds to the process is printed.
// The preview: a change of the frame in the list to the test frame's new preview of a 1920 x 1080 section
// (the view at 100 %), median, against the same composition by OpenCV on a section of that size. Goal: at
// most 1.5 times the anchor, and under 100 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "Creative/CFrameMaker.h"
#include "platform/ProcessMemory.h"
#include "support/CreativeApply.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"

namespace
{
constexpr int c_nBee = 3;
constexpr int c_nRuns = 9;
const QSize c_oView(1920, 1080);

// A camera-like portrait picture in the catalogue, written once per run.
ImageItemContainer portraitPicture()
{
    static QTemporaryDir s_dir;
    static quint64 s_nId = 0;
    if (s_nId == 0)
    {
        const QString strPath = s_dir.filePath(QStringLiteral("IMG_PORTRAIT.JPG"));
        tz::bench::SCameraPicture picture;
        picture.size = QSize(tz::bench::c_nBenchHeight, tz::bench::c_nBenchWidth);
        picture.nSeed = 77;
        if (!tz::bench::writeCameraPicture(strPath, picture))
            return ImageItemContainer();
        COvideraDB& db = COvideraDB::getInstance();
        bool bExisted = false;
        s_nId = db.addImage(&bExisted, {db.addFolderChain(s_dir.path())}, QStringLiteral("IMG_PORTRAIT.JPG"), strPath,
                            true, false, nullptr, false);
    }
    return CContentProvider::getInstance().imageItem(s_nId);
}

cv::Mat beeFrame(bool bTurned)
{
    const QImage frame = QImage(CFrameMaker::framePath(c_nBee, 1)).convertToFormat(QImage::Format_ARGB32);
    cv::Mat mat = cv::Mat(frame.height(), frame.width(), CV_8UC4, const_cast<uchar*>(frame.constBits()),
                          size_t(frame.bytesPerLine()))
                      .clone();
    if (bTurned)
        cv::rotate(mat, mat, cv::ROTATE_90_CLOCKWISE);
    return mat;
}

// The composition by OpenCV: the picture shrunk into the window, the frame stretched over it and blended
// by its alpha. Times only the work on the picture.
double anchorMs(const cv::Mat& picture, const cv::Mat& frame, bool bTurned)
{
    const CFrameMaker::SPlacement place =
        CFrameMaker::placement(QSize(picture.cols, picture.rows), QSize(800, 600), CFrameMaker::frameWindow(c_nBee),
                               true, false);
    cv::Mat work = picture.clone();
    const qint64 nStart = tz::bench::nowNs();
    cv::Mat shrunk, stretched, alpha, weight;
    cv::resize(picture, shrunk, cv::Size(int(place.rcPicture.width()), int(place.rcPicture.height())), 0, 0,
               cv::INTER_LINEAR);
    const int x0 = place.rcClip.x() - int(place.rcPicture.x());
    const int y0 = place.rcClip.y() - int(place.rcPicture.y());
    const cv::Rect inShrunk = cv::Rect(x0, y0, place.rcClip.width(), place.rcClip.height()) &
                              cv::Rect(0, 0, shrunk.cols, shrunk.rows);
    shrunk(inShrunk).copyTo(work(cv::Rect(place.rcClip.x(), place.rcClip.y(), inShrunk.width, inShrunk.height)));
    cv::resize(frame, stretched, work.size(), 0, 0, cv::INTER_LINEAR);
    cv::extractChannel(stretched, alpha, 3);
    alpha.convertTo(weight, CV_32F, 1.0 / 255);
    const cv::Mat rest = 1.0 - weight;
    cv::Mat out;
    cv::blendLinear(stretched, work, weight, rest, out);
    benchmark::DoNotOptimize(out.data);
    (void)bTurned;
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

// State argument: 0 landscape, 1 portrait.
void BM_ApplyBee(benchmark::State& state)
{
    const bool bPortrait = state.range(0) == 1;
    ImageItemContainer item = bPortrait ? portraitPicture() : tz::bench::benchPictures(1).value(0);
    if (item.isEmpty())
    {
        state.SkipWithError("no picture");
        return;
    }
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    if (picture->loadImage(item->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("the picture does not load");
        return;
    }
    std::shared_ptr<tz::bench::SStartGate> pGate;
    platform::resetPeakResident();
    const quint64 nBase = platform::peakResidentBytes();
    tz::bench::runApplyBenchmark(
        state, 1, {item},
        [&](tz::bench::SFilterStamps* pStamps)
        {
            pGate = std::make_shared<tz::bench::SStartGate>(1);
            auto* pFilter = new tz::bench::TTimed<CFrameMaker>(QLM::CMD_IDS(1023), pStamps, pGate);
            tz::bench::pickListRow(pFilter, c_nBee);
            return pFilter;
        },
        bPortrait ? "frames \"Пчела\" on a portrait picture (turned)" : "frames \"Пчела\" on a landscape picture",
        "prepare and the composition, from the moment the picture is loaded");
    const double fExtraMiB = double(platform::peakResidentBytes() - std::min(nBase, platform::peakResidentBytes())) /
                             (1024.0 * 1024.0);
    const double fOurs = state.counters["filter_ms"];
    const cv::Mat frame = beeFrame(bPortrait);
    cv::setNumThreads(1);
    std::vector<double> vecAnchor;
    for (int i = 0; i < 3; ++i)
        vecAnchor.push_back(anchorMs(picture->toMat(), frame, bPortrait));
    cv::setNumThreads(-1);
    const double fAnchor = tz::bench::median(vecAnchor);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fAnchor > 0 ? fOurs / fAnchor : 0;
    state.counters["peak_extra_MiB"] = fExtraMiB;
    char szLine[200];
    std::snprintf(szLine, sizeof szLine, "frames \"Пчела\" on 24 MP %s through the processor, 1 worker",
                  bPortrait ? "portrait" : "landscape");
    tz::bench::printFigures(szLine, "resize, resize and blendLinear", fOurs, fAnchor, 1.5);
    std::printf("  peak memory the whole apply added: %.0f MiB (the picture alone is %.0f MiB)\n", fExtraMiB,
                tz::bench::c_fBenchMegapixels * 4);
}

void BM_FrameChangeToPreview(benchmark::State& state)
{
    ImageItemContainer item = tz::bench::benchPictures(1).value(0);
    if (item.isEmpty())
    {
        state.SkipWithError("no picture");
        return;
    }
    item->image(QSize(0, 0), false);
    tz::test::CFilterViewFrame frame;
    if (!frame.showPicture(item, c_oView))
    {
        state.SkipWithError("the view did not show the picture");
        return;
    }
    frame.view()->scale(1.0, false);
    QTest::qWaitFor([&] { return !frame.view()->isAnimating(); }, 5000);
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1023)),
                                                 false);
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, filter.getIface(), &frame), false);
    processor->prepareFilter();
    QCoreApplication::processEvents();
    QListWidget* pList = frame.panel() ? frame.panel()->findChild<QListWidget*>(QStringLiteral("listWidget")) : nullptr;
    if (!pList)
    {
        state.SkipWithError("no panel");
        return;
    }
    frame.view()->scale(1.0, false);
    QTest::qWaitFor([&] { return !frame.view()->isAnimating(); }, 5000);
    QCoreApplication::processEvents();
    std::vector<double> vecOurs;
    QSize section;
    for (auto _ : state)
    {
        for (int i = 0; i < c_nRuns; ++i)
        {
            const int nBefore = frame.previews().size();
            const qint64 nStart = tz::bench::nowNs();
            pList->setCurrentRow(i % 2 ? c_nBee : 10);
            // Woken by each event the workers post, as the editor's own loop is (a polling wait would add
            // its sleeps to every hand-over between the threads).
            QElapsedTimer deadline;
            deadline.start();
            while (frame.previews().size() <= nBefore && deadline.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            if (frame.previews().size() <= nBefore)
                break;
            vecOurs.push_back(double(tz::bench::nowNs() - nStart) / 1e6);
            section = frame.previews().last().first.size();
            tz::test::CFilterViewFrame::waitForProcessor(processor.getIface());
            QTest::qWait(20);
        }
    }
    processor->cancelFilter(false);
    tz::test::CFilterViewFrame::waitForProcessor(processor.getIface());
    const double fOurs = tz::bench::median(vecOurs);
    // Where it goes: the composition alone, made anew each time (another visible part).
    double fComposition = 0;
    {
        auto* pFrames = dynamic_cast<CFrameMaker*>(filter.getIface());
        QImage source(section.isEmpty() ? c_oView : section, QImage::Format_ARGB32);
        source.fill(QColor(200, 140, 90));
        int nShift = 0;
        fComposition = tz::bench::medianMs(c_nRuns,
                                           [&]
                                           {
                                               QImage out = source;
                                               pFrames->makePreview(&source, &out, QRectF(nShift++, 0, 10, 10));
                                           });
    }
    cv::Mat picture(section.isEmpty() ? c_oView.height() : section.height(),
                    section.isEmpty() ? c_oView.width() : section.width(), CV_8UC4, cv::Scalar(90, 140, 200, 255));
    const cv::Mat bee = beeFrame(false);
    cv::setNumThreads(1);
    std::vector<double> vecAnchor;
    for (int i = 0; i < c_nRuns; ++i)
        vecAnchor.push_back(anchorMs(picture, bee, false));
    cv::setNumThreads(-1);
    const double fAnchor = tz::bench::median(vecAnchor);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fAnchor > 0 ? fOurs / fAnchor : 0;
    state.counters["composition_ms"] = fComposition;
    std::printf("frame change to the preview of a %dx%d section (%zu changes): ours %.1f ms (the composition alone "
                "%.1f ms), the composition by OpenCV %.1f ms; ratio %.2f (goal at most 1.5: %s); under 100 ms: %s\n",
                section.width(), section.height(), vecOurs.size(), fOurs, fComposition, fAnchor,
                fAnchor > 0 ? fOurs / fAnchor : 0,
                fAnchor > 0 && fOurs / fAnchor <= 1.5 ? "met" : "missed", fOurs < 100 ? "met" : "missed");
}
} // namespace

BENCHMARK(BM_ApplyBee)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FrameChangeToPreview)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
