// The zooming view on a 24 MP camera picture in a 1920 x 1080 view: the paint of one zoom-animation tick
// (smoothing off, as the animation runs), the still paint with smoothing, the navigator's paint while its
// frame is dragged, and the preview a filter asks for (the visible part rendered at viewport size) against
// OpenCV resizing the same visible region to the same size (INTER_AREA, then INTER_LINEAR), in the same run.
// Run by hand: build/bin/bench_viewer_zoom (QT_QPA_PLATFORM=offscreen will do)

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>
#include <vector>

#include "Cache/CCache.h"
#include "Frame/CNavigatorView.h"
#include "Frame/CViewScene.h"
#include "Image/CFIBitmap.h"
#include "Provider/CContentProvider.h"
#include "support/CameraPictures.h"
#include "support/FakeProviderCatalog.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"

namespace
{
constexpr int c_nRuns = 15;

double medianMs(const std::function<void()>& fnRun)
{
    return tz::bench::medianMs(c_nRuns, fnRun);
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    QTemporaryDir dir;
    const QString strPath = dir.path() + QStringLiteral("/IMG_0001.JPG");
    tz::bench::SCameraPicture picture;
    picture.size = QSize(6000, 4000);
    if (!tz::bench::writeCameraPicture(strPath, picture))
    {
        std::fprintf(stderr, "the picture could not be written\n");
        return 1;
    }
    tz::test::SProviderSetup setup;
    setup.pCatalog->addImage(1, QStringLiteral("IMG_0001.JPG"), strPath, 1);
    setup.pCatalog->setSortValue(1, QLM::MF_WIDTH, 6000);
    setup.pCatalog->setSortValue(1, QLM::MF_HEIGHT, 4000);
    ImageItemContainer img = CContentProvider::getInstance().imageItem(1);
    // Decoded once, as the viewer has it by the time the user zooms.
    if (img->image(QSize(6000, 4000), false).isEmpty())
    {
        std::fprintf(stderr, "the picture could not be decoded\n");
        return 1;
    }

    VIEWER::CMainView view;
    view.setFixedSize(1920, 1080);
    view.enableNavigator(nullptr);
    view.show();
    QCoreApplication::processEvents();
    view.setupImage(img, nullptr);
    QCoreApplication::processEvents();
    view.viewport()->repaint();

    // One animated zoom from the fit to 100 %: every tick's step and paint.
    std::vector<double> vecTicks;
    view.slot_zoomReal();
    while (view.isAnimating())
    {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(&view, "_slot_doAnimationZoom");
        view.viewport()->repaint();
        vecTicks.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    QCoreApplication::processEvents();
    const double dTick = tz::bench::median(vecTicks);
    std::printf("zoom animation tick (step + paint, smoothing off) %8.2f ms over %zu ticks   goal 30 ms   ratio %.3f\n",
                dTick, vecTicks.size(), dTick / 30);
    view.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double dStill = medianMs([&] { view.viewport()->repaint(); });
    std::printf("still paint at 100 %% with smoothing               %8.2f ms\n", dStill);
    view.slot_zoomFit();
    while (view.isAnimating())
        QMetaObject::invokeMethod(&view, "_slot_doAnimationZoom");
    for (int i = 0; i < 25; ++i)
        view.slot_zoomIn();
    while (view.isAnimating())
        QMetaObject::invokeMethod(&view, "_slot_doAnimationZoom");
    QCoreApplication::processEvents();

    // The navigator while its frame is dragged: one move and the overview's paint.
    VIEWER::CNavigatorView* pNavigator = view.findChild<VIEWER::CNavigatorView*>(QStringLiteral("__navigator"));
    if (pNavigator && !pNavigator->isHidden())
    {
        QWidget* pFrame = pNavigator->navigationFrame();
        QPoint ptGlobal(500, 500);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(ptGlobal), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(pFrame, &press);
        int nStep = 0;
        const double dDrag = medianMs(
            [&]
            {
                ptGlobal += QPoint((nStep++ % 2) ? -3 : 3, 0);
                QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(ptGlobal), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(pFrame, &move);
                pNavigator->repaint();
            });
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(ptGlobal), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pFrame, &release);
        std::printf("navigator paint during a frame drag               %8.2f ms\n", dDrag);
    }
    else
        std::printf("navigator not shown: no drag measured\n");

    // The preview of the visible part against cv::resize of the same region to the same size: at the fit, the
    // whole picture reduced to the viewport, where a filter's preview costs the most.
    view.slot_zoomFit();
    while (view.isAnimating())
        QMetaObject::invokeMethod(&view, "_slot_doAnimationZoom");
    QCoreApplication::processEvents();
    QRectF rcVisible;
    QImage preview = view.getPreviewImage(&rcVisible);
    const double dPreview = medianMs([&] { preview = view.getPreviewImage(&rcVisible); });
    TIfaceContainer<CFIBitmap> bitmap = img->cachedImage();
    QImage full = bitmap.isEmpty() ? QImage() : bitmap->toQImage(false).convertToFormat(QImage::Format_ARGB32);
    const QRect rcRegion = rcVisible.toAlignedRect() & full.rect();
    const cv::Mat source(full.height(), full.width(), CV_8UC4, full.bits(), size_t(full.bytesPerLine()));
    const cv::Mat region = source(cv::Rect(rcRegion.x(), rcRegion.y(), rcRegion.width(), rcRegion.height()));
    cv::Mat target;
    const cv::Size szTarget(preview.width(), preview.height());
    const double dArea = medianMs([&] { cv::resize(region, target, szTarget, 0, 0, cv::INTER_AREA); });
    const double dLinear = medianMs([&] { cv::resize(region, target, szTarget, 0, 0, cv::INTER_LINEAR); });
    std::printf("visible part %d x %d -> preview %d x %d\n", rcRegion.width(), rcRegion.height(), preview.width(),
                preview.height());
    std::printf("getPreviewImage                                   %8.2f ms\n", dPreview);
    std::printf("cv::resize INTER_AREA                             %8.2f ms   ratio ours/anchor %.3f (goal 1.5)\n",
                dArea, dPreview / dArea);
    std::printf("cv::resize INTER_LINEAR                           %8.2f ms   ratio ours/anchor %.3f\n", dLinear,
                dPreview / dLinear);
    return 0;
}
