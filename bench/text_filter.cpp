// The text (1022) "14.07.2019" at size 256 with the shadow at softness 100 (aperture 41) on a camera-like
// 24 MP picture: the apply (one whole-picture filter call through the image processor, one worker) against
// OpenCV called directly in the same run (GaussianBlur of the same glyph mask, rendered once outside the
// timing, and the block's blend into the picture's region with blendLinear: the shadow, then the text);
// then the layout alone (the box and the shadow picture, as an angle, a softness and a size change make
// them) against the same GaussianBlur. Goal ratio at most 1.5 for each. On the test frame at fit (a 1920 x 1080 view,
// the filter opened by the processor): a drag repaint, the filter's part of it (a move and the repaint, beyond the
// repaint without the filter) against OpenCV blending the block, scaled to the view, onto a 1920 x 1080
// picture, goal at most 1.5 and the whole repaint under 16 ms; and a size typed into "cb_FontSize" (255
// and 256 in turn, aperture 41 both) to the repainted view, against the same GaussianBlur, goal at most 1.5
// and under 100 ms.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QFont>
#include <QPainter>

#include <functional>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Creative/CTextFilter.h"
#include "support/CameraPictures.h"
#include "support/CreativeApply.h"
#include "support/FrameSession.h"

namespace
{
constexpr int c_nSize = 256;
constexpr int c_nSoft = 100;
const QString c_strText = QStringLiteral("14.07.2019");

void configure(CTextFilter* pFilter)
{
    pFilter->setImageSize(QSize(tz::bench::c_nBenchWidth, tz::bench::c_nBenchHeight));
    pFilter->setMargins(64, 64, 100);
    pFilter->setStyle(QFont(QStringLiteral("DejaVu Sans")), c_nSize, false, false, false);
    pFilter->setShadow(true, 2, c_nSoft, 315);
    pFilter->setTextForTest(c_strText);
    pFilter->setLook(Qt::white, 0);
    pFilter->setTextPos(QPoint(tz::bench::c_nBenchWidth * 6 / 10, tz::bench::c_nBenchHeight - 64 - 300));
}

// The glyphs' mask at the filter's box plus the aperture, white on black, as the filter renders it.
const cv::Mat& glyphMask()
{
    static const cv::Mat s_mask = []
    {
        CTextFilter filter(QLM::CMD_IDS(1022), nullptr);
        configure(&filter);
        const int k = CTextFilter::shadowKernel(c_nSoft, c_nSize);
        const QSize box = filter.textSize();
        QImage mask(box.width() + k, box.height() + k, QImage::Format_Grayscale8);
        mask.fill(0);
        {
            QPainter painter(&mask);
            QFont font = filter.font();
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPoint(k / 2, box.height() - box.height() / 5), c_strText);
        }
        return cv::Mat(mask.height(), mask.width(), CV_8UC1, mask.bits(), size_t(mask.bytesPerLine())).clone();
    }();
    return s_mask;
}

double blurMs(const cv::Mat& mask, cv::Mat* pBlurred)
{
    const int k = CTextFilter::shadowKernel(c_nSoft, c_nSize);
    const qint64 nStart = tz::bench::nowNs();
    cv::GaussianBlur(mask, *pBlurred, cv::Size(k, k), k, k, cv::BORDER_REPLICATE);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

// The block's blend into a region of a picture: the shadow black by the blurred mask, then the text white
// by the glyphs' mask (both at least the region's size).
void blendBlock(cv::Mat& region, const cv::Mat& shadowMask, const cv::Mat& glyphMask)
{
    cv::Mat shadowWeight, textWeight, back, front;
    const cv::Rect inside(0, 0, region.cols, region.rows);
    shadowMask(inside).convertTo(shadowWeight, CV_32F, 1.0 / 255);
    glyphMask(inside).convertTo(textWeight, CV_32F, 1.0 / 255);
    const cv::Mat black(region.size(), CV_8UC4, cv::Scalar(0, 0, 0, 255));
    const cv::Mat white(region.size(), CV_8UC4, cv::Scalar(255, 255, 255, 255));
    cv::blendLinear(black, region, shadowWeight, 1.0 - shadowWeight, back);
    cv::blendLinear(white, back, textWeight, 1.0 - textWeight, front);
    front.copyTo(region);
}

double applyAnchorMs(const cv::Mat& picture)
{
    const cv::Mat& mask = glyphMask();
    cv::Mat work = picture.clone();
    cv::Mat blurred;
    const qint64 nStart = tz::bench::nowNs();
    cv::GaussianBlur(mask, blurred, cv::Size(41, 41), 41, 41, cv::BORDER_REPLICATE);
    const cv::Rect place(tz::bench::c_nBenchWidth * 6 / 10, tz::bench::c_nBenchHeight - 64 - 300 - mask.rows / 2,
                         mask.cols, mask.rows);
    cv::Mat region = work(place & cv::Rect(0, 0, work.cols, work.rows));
    blendBlock(region, blurred, mask);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

void BM_TextApply(benchmark::State& state)
{
    tz::bench::runCreativeApply<CTextFilter>(state, QLM::CMD_IDS(1022), "text \"14.07.2019\" at 256 with shadow 100",
                                             "GaussianBlur 41 of the glyph mask and blendLinear of the block",
                                             &applyAnchorMs, &configure);
}

// The layout as three panel changes make it, each in turn between two values: the angle (the shadow only
// moves), the softness (100 and 95, apertures 41 and 39: the glyphs drawn at the aperture's place and
// blurred) and the size (256 and 255, aperture 41 both: the glyphs drawn and blurred), against GaussianBlur
// of the glyph mask at the same apertures.
void BM_TextLayout(benchmark::State& state)
{
    struct SChange
    {
        const char* szWhat;
        std::function<void(CTextFilter*, bool)> fnSet;
        int aKernels[2];
    };
    const SChange aChanges[] = {
        {"an angle change (315 and 300)",
         [](CTextFilter* p, bool bFirst) { p->setShadow(true, 2, c_nSoft, bFirst ? 315 : 300); },
         {41, 41}},
        {"a softness change (100 and 95)",
         [](CTextFilter* p, bool bFirst) { p->setShadow(true, 2, bFirst ? c_nSoft : 95, 315); },
         {41, 39}},
        {"a size change (256 and 255)",
         [](CTextFilter* p, bool bFirst) { p->setFontSize(bFirst ? c_nSize : c_nSize - 1); },
         {41, 41}},
    };
    const SChange& change = aChanges[state.range(0)];
    CTextFilter filter(QLM::CMD_IDS(1022), nullptr);
    configure(&filter);
    double fOurs = 0;
    bool bFirst = true;
    for (auto _ : state)
    {
        fOurs = tz::bench::medianMs(9,
                                    [&]
                                    {
                                        bFirst = !bFirst;
                                        change.fnSet(&filter, bFirst);
                                    });
    }
    cv::Mat blurred;
    std::vector<double> vecAnchor;
    for (int i = 0; i < 9; ++i)
    {
        const int k = change.aKernels[i % 2];
        const qint64 nStart = tz::bench::nowNs();
        cv::GaussianBlur(glyphMask(), blurred, cv::Size(k, k), k, k, cv::BORDER_REPLICATE);
        vecAnchor.push_back(double(tz::bench::nowNs() - nStart) / 1e6);
    }
    const double fAnchor = tz::bench::median(vecAnchor);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    char szLine[160];
    std::snprintf(szLine, sizeof szLine, "text layout with the shadow (box, mask, blur), %s", change.szWhat);
    tz::bench::printFigures(szLine, "GaussianBlur of the glyph mask at the same apertures", fOurs, fAnchor, 1.5);
}
// The text filter opened on the test frame at fit, laid out as the apply's benchmark lays it.
struct STextSession
{
    STextSession() : session(QLM::CMD_IDS(1022), QSize(1920, 1080))
    {
        pFilter = session.filter<CTextFilter>();
        if (pFilter && session.isOpen())
            configure(pFilter);
        session.settle();
    }
    bool isOpen() const { return pFilter && session.isOpen(); }
    tz::bench::CFrameSession session;
    CTextFilter* pFilter = nullptr;
};

void BM_DragRepaint(benchmark::State& state)
{
    STextSession text;
    if (!text.isOpen())
    {
        state.SkipWithError("no panel");
        return;
    }
    // Pressed inside the text's box (which starts a descent above the text's corner), then moved 24 pixels
    // right and back, a repaint after each.
    const QSize box = text.pFilter->textSize();
    const QPoint start = text.pFilter->textPos() + QPoint(box.width() / 2, box.height() / 4);
    text.session.mouse(QLM::RE_MOUSE_PRESS, start);
    int nStep = 0;
    const auto move = [&] { text.session.mouse(QLM::RE_MOUSE_MOVE, start + QPoint(++nStep % 2 ? 24 : 0, 0)); };
    const QPoint before = text.pFilter->textPos();
    move();
    if (text.pFilter->textPos() == before)
    {
        state.SkipWithError("the press did not take the text");
        return;
    }
    tz::bench::SRepaintFigures figures;
    for (auto _ : state)
        figures = text.session.repaints(31, move, move);
    text.session.mouse(QLM::RE_MOUSE_RELEASE, start);
    // The anchor: the blurred mask and the glyphs scaled to the view and blended into a region of a
    // 1920 x 1080 picture (the shadow black, then the text white).
    const double fScale = text.session.view()->viewportTransform().m11();
    QImage scene = tz::bench::cameraScene(QSize(1920, 1080), 7).convertToFormat(QImage::Format_ARGB32);
    cv::Mat work = CFIBitmap::qImageToMat(&scene);
    const cv::Mat& mask = glyphMask();
    cv::Mat blurred;
    blurMs(mask, &blurred);
    const double fAnchor =
        tz::bench::medianMs(31,
                            [&]
                            {
                                cv::Mat shadow, glyphs;
                                cv::resize(blurred, shadow, cv::Size(), fScale, fScale, cv::INTER_LINEAR);
                                cv::resize(mask, glyphs, cv::Size(), fScale, fScale, cv::INTER_LINEAR);
                                const cv::Rect place =
                                    cv::Rect(int(text.pFilter->textPos().x() * fScale),
                                             int(text.pFilter->textPos().y() * fScale), shadow.cols, shadow.rows) &
                                    cv::Rect(0, 0, work.cols, work.rows);
                                cv::Mat region = work(place);
                                blendBlock(region, shadow, glyphs);
                            });
    tz::bench::reportRepaint(state, "text drag on the view at fit (1920 x 1080)",
                             "resize of the block and blendLinear of shadow and text", figures, fAnchor);
}

void BM_TypedSizeToView(benchmark::State& state)
{
    STextSession text;
    auto* pSize = text.session.control<QComboBox>("cb_FontSize");
    if (!text.isOpen() || !pSize)
    {
        state.SkipWithError("no panel");
        return;
    }
    // Typed and laid out (the shadow blurred again), the view's repaint asked for and done.
    int nTyped = 0;
    const auto type = [&]
    {
        pSize->setEditText(++nTyped % 2 ? QStringLiteral("255") : QStringLiteral("256"));
        QCoreApplication::sendPostedEvents();
    };
    tz::bench::SRepaintFigures figures;
    for (auto _ : state)
        figures = text.session.repaints(31, type, [] { QCoreApplication::sendPostedEvents(); });
    const double fSize = text.pFilter->fontSize();
    cv::Mat blurred;
    std::vector<double> vecAnchor;
    for (int i = 0; i < 31; ++i)
        vecAnchor.push_back(blurMs(glyphMask(), &blurred));
    const double fAnchor = tz::bench::median(vecAnchor);
    state.counters["ours_ms"] = figures.filterMs();
    state.counters["whole_ms"] = figures.fWithMs;
    state.counters["anchor_ms"] = fAnchor;
    char szLine[240];
    std::snprintf(szLine, sizeof szLine,
                  "text size typed to the repainted view at fit, beyond the bare repaint (%.1f ms whole, %.1f ms "
                  "bare; size now %.0f)",
                  figures.fWithMs, figures.fWithoutMs, fSize);
    tz::bench::printFigures(szLine, "GaussianBlur 41 of the glyph mask", figures.filterMs(), fAnchor, 1.5);
    std::printf("text size typed to the repainted view: %.1f ms whole (goal under 100 ms: %s)\n", figures.fWithMs,
                figures.fWithMs < 100 ? "met" : "missed");
}
} // namespace

BENCHMARK(BM_TextApply)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TextLayout)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DragRepaint)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TypedSizeToView)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
