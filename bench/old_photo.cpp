// The old photo (1018) at age 50 on a camera-like 24 MP picture through the image processor (the filter
// part of the apply: prepare and every tile, on one worker and on all), against OpenCV called directly on
// the whole picture in the same run: cvtColor to grey, a three-channel LUT of the tone, addWeighted with the
// source by the age, the scratch picture stretched with resize and laid over by the W3C soft-light formula
// (which CompositionMode_SoftLight follows) as CV_32F array operations, mixed by the age. Goal ratio at
// most 1.5. Then the time of one 500 x 500 tile on a 6000 x 4000 and on a 3000 x 2000 picture, which must
// be about equal: the stretched overlay is only clipped to the tile. Last, an age change on the panel to the
// preview of the test frame's 1920 x 1080 section (the view at zoom 1 over the picture's middle), against
// the same OpenCV chain on the section: goal at most 1.5 and under 100 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Creative/COldPictureFilter.h"
#include "support/CreativeApply.h"
#include "support/FrameSession.h"

namespace
{
constexpr int c_nAge = 50;


double oldPhotoAnchorMs(const cv::Mat& picture)
{
    static const cv::Mat s_tone = tz::bench::warmToneTable(0.75, 0.9, 1.1, 8);
    static const cv::Mat s_overlay = []
    {
        COldPictureFilter filter(QLM::CMD_IDS(1018), nullptr);
        const QImage image = filter.overlay().convertToFormat(QImage::Format_RGB888).rgbSwapped();
        return cv::Mat(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()))
            .clone();
    }();
    const double x = c_nAge * 0.7 / 100 + 0.3;
    cv::Mat bgr, grey, grey3, toned, mixed, stretched, base, blend, low, high, d, select, result;
    const qint64 nStart = tz::bench::nowNs();
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
    cv::LUT(grey3, s_tone, toned);
    cv::addWeighted(toned, x, bgr, 1 - x, 0, mixed);
    cv::resize(s_overlay, stretched, bgr.size(), 0, 0, cv::INTER_LINEAR);
    // Soft light, Cb the backdrop (the mixed picture), Cs the overlay, both in 0..1:
    // Cs <= 0.5: Cb - (1 - 2 Cs) Cb (1 - Cb); else Cb + (2 Cs - 1) (D(Cb) - Cb), D(Cb) = Cb <= 0.25 ?
    // ((16 Cb - 12) Cb + 4) Cb : sqrt(Cb).
    mixed.convertTo(base, CV_32FC3, 1.0 / 255);
    stretched.convertTo(blend, CV_32FC3, 1.0 / 255);
    const cv::Mat oneMinusBase = 1.0 - base;
    low = base - (1.0 - 2.0 * blend).mul(base.mul(oneMinusBase));
    cv::Mat poly = ((16.0 * base - 12.0).mul(base) + 4.0).mul(base);
    cv::Mat root;
    cv::sqrt(base, root);
    cv::compare(base, 0.25, select, cv::CMP_LE);
    root.copyTo(d);
    poly.copyTo(d, select);
    high = base + (2.0 * blend - 1.0).mul(d - base);
    cv::compare(blend, 0.5, select, cv::CMP_LE);
    high.copyTo(result);
    low.copyTo(result, select);
    cv::addWeighted(result, x, base, 1 - x, 0, result);
    result.convertTo(mixed, CV_8UC3, 255);
    cv::cvtColor(mixed, bgr, cv::COLOR_BGR2BGRA);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

void BM_OldPhoto(benchmark::State& state)
{
    tz::bench::runCreativeApply<COldPictureFilter>(
        state, QLM::CMD_IDS(1018), "old photo at age 50",
        "cvtColor, LUT, addWeighted, resize and soft light in CV_32F", &oldPhotoAnchorMs,
        [](COldPictureFilter* pFilter) { pFilter->changeParam(QStringLiteral("sl_Transparent"), c_nAge); });
}

// One 500 x 500 tile in the middle of a picture of the given size, after the picture's prepare (median of
// nine).
double tileMs(CFIBitmap& source, const QSize& size)
{
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    picture->resizeFrom(source, size);
    TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
    result->resizeFrom(source, size);
    COldPictureFilter filter(QLM::CMD_IDS(1018), nullptr);
    filter.changeParam(QStringLiteral("sl_Transparent"), c_nAge);
    filter.prepare(picture.getIface());
    const QRect tile(size.width() / 2 - 250, size.height() / 2 - 250, 500, 500);
    return tz::bench::medianMs(9, [&] { filter.filter(picture.getIface(), result.getIface(), tile); });
}

void BM_OldPhotoTile(benchmark::State& state)
{
    TIfaceContainer<CFIBitmap> source = tz::bench::firstBenchPicture(state);
    if (source.isEmpty())
        return;
    double fLarge = 0, fSmall = 0;
    for (auto _ : state)
    {
        fLarge = tileMs(*source.getIface(), QSize(6000, 4000));
        fSmall = tileMs(*source.getIface(), QSize(3000, 2000));
    }
    state.counters["tile_6000_ms"] = fLarge;
    state.counters["tile_3000_ms"] = fSmall;
    state.counters["ratio"] = fLarge / fSmall;
    std::printf("old photo, one 500 x 500 tile: on 6000 x 4000 %.2f ms, on 3000 x 2000 %.2f ms; ratio %.2f "
                "(about equal: %s)\n",
                fLarge, fSmall, fLarge / fSmall, fLarge / fSmall < 1.25 && fSmall / fLarge < 1.25 ? "yes" : "no");
}
void BM_AgeToPreview(benchmark::State& state)
{
    tz::bench::runSliderToSectionPreview(state, QLM::CMD_IDS(1018), "sl_Transparent", 60, c_nAge, "old photo",
                                         "the same chain on the section",
                                         [](const cv::Mat& whole, const cv::Rect& section)
                                         { oldPhotoAnchorMs(whole(section)); });
}
} // namespace

BENCHMARK(BM_OldPhoto)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OldPhotoTile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AgeToPreview)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
