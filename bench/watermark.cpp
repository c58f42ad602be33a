// The two watermark filters on a camera-like 24 MP picture with a 1000 x 600 PNG logo with transparency.
// The grid watermark (1019) at 50 %: the apply through the image processor (one worker) against OpenCV
// called directly in the same run (blendLinear over the logo's region, weights the logo's alpha x 0.5);
// then one repaint of the test frame at fit with the grid, the logo and the lit cell, the filter's part of
// it (beyond the repaint without the filter, medians) against OpenCV drawing the same onto a 1920 x 1080
// picture (resize of the logo to the view's scale, blendLinear, four lines, a blended rectangle), and the
// whole repaint against 16 ms. The nine-place watermark (1020), three watermarks multiplied at strength 50 %:
// the apply against OpenCV (each region multiplied by the logo / 255, then addWeighted 0.5 with the region),
// and the repaint against the same multiply at the view's scale on a 1920 x 1080 picture. Goal ratio at most
// 1.5 for each.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Creative/CWatermarkFilter.h"
#include "Creative/CWatermarkFilter2.h"
#include "Creative/CreativeFilter.h"
#include "Creative/WatermarkShared.h"
#include "Settings/CSettings.h"
#include "support/CameraPictures.h"
#include "support/CreativeApply.h"
#include "support/FrameSession.h"

namespace
{
const QSize c_oLogo(1000, 600);
const QSize c_oPicture(tz::bench::c_nBenchWidth, tz::bench::c_nBenchHeight);
const QSize c_oView(1920, 1080);
const QList<int> c_lstCells = {0, 4, 8};

// The logo: a clear ground, an opaque warm disc with a soft rim, a half-clear bar and a word across it.
const QImage& logo()
{
    static const QImage s_logo = []
    {
        QImage image(c_oLogo, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(QPointF(500, 300), 300);
        gradient.setColorAt(0, QColor(240, 200, 60));
        gradient.setColorAt(0.9, QColor(200, 60, 30));
        gradient.setColorAt(1, QColor(200, 60, 30, 0));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(200, 0, 600, 600));
        painter.fillRect(QRect(0, 260, 1000, 80), QColor(30, 50, 220, 128));
        painter.setPen(QColor(255, 255, 255, 200));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 60, QFont::Bold));
        painter.drawText(QRect(0, 0, 1000, 600), Qt::AlignCenter, QStringLiteral("Тарим"));
        return image;
    }();
    return s_logo;
}

const QString& logoPath()
{
    static QTemporaryDir s_dir;
    static const QString s_strPath = [&]
    {
        const QString strPath = s_dir.filePath(QStringLiteral("logo.png"));
        logo().save(strPath);
        return strPath;
    }();
    return s_strPath;
}

// The logo as OpenCV's BGRA; flattened onto white for the multiply (clear parts leave the picture as it is).
cv::Mat logoMat(bool bOnWhite, double fScale = 1)
{
    QImage image = logo();
    if (bOnWhite)
    {
        QImage white(image.size(), QImage::Format_ARGB32);
        white.fill(Qt::white);
        QPainter painter(&white);
        painter.drawImage(0, 0, image);
        painter.end();
        image = white;
    }
    cv::Mat mat = CFIBitmap::qImageToMat(&image).clone();
    if (fScale != 1)
        cv::resize(mat, mat, cv::Size(), fScale, fScale, cv::INTER_LINEAR);
    return mat;
}

// The panel's line edit and the picture's size, as the processor gives them, for a filter without its form.
struct SBenchPanel
{
    SBenchPanel()
    {
        pEdit = new QLineEdit(&panel);
        pEdit->setObjectName(QStringLiteral("le_File"));
    }
    QWidget panel;
    QLineEdit* pEdit = nullptr;
};

// The grid watermark with the logo chosen through "pb_Browse", centred on the 24 MP picture.
void configureGrid(CWatermarkFilter* pFilter, SBenchPanel* pPanel)
{
    static CFIBitmap s_size(c_oPicture);
    pFilter->setQWidget(&pPanel->panel);
    // The filter's own prepare: the timed one stamps the run's start.
    pFilter->CWatermarkFilter::prepare(&s_size);
    g_setFileChooser([](QWidget*, const QString&, const QString&, const QString&) { return logoPath(); });
    pFilter->changeParam(QStringLiteral("pb_Browse"), true);
    g_setFileChooser({});
    pFilter->setGUISettings(pPanel->pEdit);
    pFilter->setQWidget(nullptr);
}

// The remembered file and places, read by the nine-place watermark as its panel opens.
void rememberPlaces()
{
    CSettings::getInstance().setValue(CSettings::SETTING_WATERMARK, QStringLiteral("file"), logoPath());
    CSettings::getInstance().setValue(CSettings::SETTING_WATERMARK, QStringLiteral("watermark_position"),
                                      QStringLiteral("0,4,8"));
}

void configurePlaces(CWatermarkFilter2* pFilter, SBenchPanel* pPanel)
{
    pFilter->setQWidget(&pPanel->panel);
    pFilter->setImages(tz::bench::benchPictures(1));
    pFilter->setupGUI();
    pFilter->setGUISettings(pPanel->pEdit);
    pFilter->setQWidget(nullptr);
}

double gridAnchorMs(const cv::Mat& picture)
{
    static const cv::Mat s_logo = logoMat(false);
    cv::Mat work = picture.clone();
    cv::Mat alpha, weight, out;
    const qint64 nStart = tz::bench::nowNs();
    const QPoint corner(c_oPicture.width() / 2 - c_oLogo.width() / 2, c_oPicture.height() / 2 - c_oLogo.height() / 2);
    cv::Mat region = work(cv::Rect(corner.x(), corner.y(), c_oLogo.width(), c_oLogo.height()));
    cv::extractChannel(s_logo, alpha, 3);
    alpha.convertTo(weight, CV_32F, 0.5 / 255);
    cv::blendLinear(s_logo, region, weight, 1.0 - weight, out);
    out.copyTo(region);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

// Each place's watermark multiplied into its region of a picture of that size at strength 0.5.
void multiplyPlaces(cv::Mat& work, const cv::Mat& logo)
{
    const QSize size(work.cols, work.rows);
    const QSize cellSize = WATERMARK::cellSize(size);
    cv::Mat product;
    for (const int nCell : c_lstCells)
    {
        const QPoint corner = WATERMARK::centred(WATERMARK::cell(nCell, cellSize), QSize(logo.cols, logo.rows));
        const cv::Rect place = cv::Rect(corner.x(), corner.y(), logo.cols, logo.rows) & cv::Rect(0, 0, work.cols, work.rows);
        cv::Mat region = work(place);
        cv::multiply(region, logo(cv::Rect(0, 0, place.width, place.height)), product, 1.0 / 255);
        cv::addWeighted(product, 0.5, region, 0.5, 0, region);
    }
}

double placesAnchorMs(const cv::Mat& picture)
{
    static const cv::Mat s_logo = logoMat(true);
    cv::Mat work = picture.clone();
    const qint64 nStart = tz::bench::nowNs();
    multiplyPlaces(work, s_logo);
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

void BM_GridApply(benchmark::State& state)
{
    SBenchPanel panel;
    tz::bench::runCreativeApply<CWatermarkFilter>(
        state, QLM::CMD_IDS(1019), "grid watermark 1000 x 600 at 50 %",
        "extractChannel, convertTo and blendLinear over the logo's region", &gridAnchorMs,
        [&panel](CWatermarkFilter* pFilter) { configureGrid(pFilter, &panel); });
}

void BM_PlacesApply(benchmark::State& state)
{
    rememberPlaces();
    SBenchPanel panel;
    tz::bench::runCreativeApply<CWatermarkFilter2>(
        state, QLM::CMD_IDS(1020), "three watermarks 1000 x 600 multiplied at 50 %",
        "multiply by the logo / 255 and addWeighted 0.5 in each region", &placesAnchorMs,
        [&panel](CWatermarkFilter2* pFilter) { configurePlaces(pFilter, &panel); });
}

// The view's picture, a 1920 x 1080 camera-like scene, as OpenCV's BGRA.
cv::Mat viewPicture()
{
    QImage scene = tz::bench::cameraScene(c_oView, 5).convertToFormat(QImage::Format_ARGB32);
    return CFIBitmap::qImageToMat(&scene).clone();
}

void BM_GridRepaint(benchmark::State& state)
{
    tz::bench::CFrameSession session(QLM::CMD_IDS(1019), c_oView);
    auto* pFilter = session.filter<CWatermarkFilter>();
    auto* pBrowse = session.control<QPushButton>("pb_Browse");
    if (!session.isOpen() || !pFilter || !pBrowse)
    {
        state.SkipWithError("no panel");
        return;
    }
    // The picture's size comes with the first prepare, on a worker.
    QTest::qWaitFor([&] { return pFilter->imageSize() == c_oPicture; }, 20000);
    g_setFileChooser([](QWidget*, const QString&, const QString&, const QString&) { return logoPath(); });
    pBrowse->click();
    session.settle();
    g_setFileChooser({});
    if (pFilter->watermark().isNull())
    {
        state.SkipWithError("no watermark");
        return;
    }
    // A click centres the logo in the bottom-right cell; the mouse rests over the centre cell, which is lit.
    const QSize cellSize = WATERMARK::cellSize(c_oPicture);
    const QRect corner = WATERMARK::cell(8, cellSize), middle = WATERMARK::cell(4, cellSize);
    session.mouse(QLM::RE_MOUSE_PRESS, corner.center());
    session.mouse(QLM::RE_MOUSE_RELEASE, corner.center());
    session.mouse(QLM::RE_MOUSE_MOVE, middle.center());
    session.settle();
    tz::bench::SRepaintFigures figures;
    for (auto _ : state)
        figures = session.repaints(31);
    const double fScale = session.view()->viewportTransform().m11();
    cv::Mat work = viewPicture();
    const cv::Mat logo = logoMat(false);
    const double fAnchor = tz::bench::medianMs(9,
                                               [&]
                                               {
                                                   cv::Mat small, alpha, weight, out;
                                                   cv::resize(logo, small, cv::Size(), fScale, fScale, cv::INTER_LINEAR);
                                                   const cv::Rect place(int(pFilter->pos().x() * fScale),
                                                                        int(pFilter->pos().y() * fScale), small.cols,
                                                                        small.rows);
                                                   cv::Mat region = work(place & cv::Rect(0, 0, work.cols, work.rows));
                                                   cv::extractChannel(small, alpha, 3);
                                                   alpha.convertTo(weight, CV_32F, 0.5 / 255);
                                                   cv::Rect inside(0, 0, region.cols, region.rows);
                                                   cv::blendLinear(small(inside), region, weight(inside),
                                                                   1.0 - weight(inside), out);
                                                   out.copyTo(region);
                                                   const cv::Scalar pen(0, 0, 0, 255);
                                                   const int w = int(c_oPicture.width() * fScale),
                                                             h = int(c_oPicture.height() * fScale);
                                                   for (int i = 1; i <= 2; ++i)
                                                   {
                                                       cv::line(work, cv::Point(w * i / 3, 0), cv::Point(w * i / 3, h), pen, 2);
                                                       cv::line(work, cv::Point(0, h * i / 3), cv::Point(w, h * i / 3), pen, 2);
                                                   }
                                                   cv::Mat lit = work(cv::Rect(w / 3, h / 3, w / 3, h / 3));
                                                   cv::addWeighted(lit, 1 - 100 / 255.0, cv::Scalar::all(255), 100 / 255.0, 0,
                                                                   lit);
                                               });
    tz::bench::reportRepaint(state, "grid watermark on the view at fit (1920 x 1080)",
                             "resize, blendLinear, four lines and a blended rectangle", figures, fAnchor);
}

void BM_PlacesRepaint(benchmark::State& state)
{
    rememberPlaces();
    tz::bench::CFrameSession session(QLM::CMD_IDS(1020), c_oView);
    auto* pFilter = session.filter<CWatermarkFilter2>();
    if (!session.isOpen() || !pFilter || pFilter->watermark().isNull() || pFilter->usedCells() != c_lstCells)
    {
        state.SkipWithError("no panel or no watermarks");
        return;
    }
    tz::bench::SRepaintFigures figures;
    for (auto _ : state)
        figures = session.repaints(31);
    const double fScale = session.view()->viewportTransform().m11();
    const QSize shown(int(c_oPicture.width() * fScale), int(c_oPicture.height() * fScale));
    cv::Mat work = viewPicture()(cv::Rect(0, 0, shown.width(), shown.height())).clone();
    const cv::Mat logo = logoMat(true);
    const double fAnchor = tz::bench::medianMs(9,
                                               [&]
                                               {
                                                   cv::Mat small;
                                                   cv::resize(logo, small, cv::Size(), fScale, fScale, cv::INTER_LINEAR);
                                                   multiplyPlaces(work, small);
                                               });
    tz::bench::reportRepaint(state, "three multiplied watermarks on the view at fit (1920 x 1080)",
                             "resize, multiply and addWeighted in three regions", figures, fAnchor);
}
} // namespace

// The applies take a few milliseconds: five runs each, their mean.
BENCHMARK(BM_GridApply)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlacesApply)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlacesRepaint)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv);
}
