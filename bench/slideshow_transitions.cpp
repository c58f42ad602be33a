// The slide show's transitions at 1920 x 1080 between two 24 MP camera pictures decoded to the screen's size,
// in both paths. OpenGL (run under xvfb-run with Mesa's llvmpipe): each frame's renderRunningState and the
// surface's draw timed to glFinish, frames back to back (swap interval 0) over whole transitions, the median
// frame rate and the worst frame; then a transition on the shared 30 ms clock with the ticks it missed; and
// the upload of the next picture. Painted: the scene rendered into a 1920 x 1080 image per step. Anchor in
// the same run: OpenCV called directly on the same bitmaps per frame (cv::addWeighted for the fade,
// cv::warpAffine + cv::addWeighted for the zoom-and-fade, cv::resize of the mask frame + cv::blendLinear for
// the alpha mask). Prints ours, the anchor and the ratio.
// Run by hand under xvfb-run -a -s "-screen 0 1920x1080x24" with QT_QPA_PLATFORM=xcb and
// LIBGL_ALWAYS_SOFTWARE=1: build/bin/bench_slideshow_transitions

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsScene>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "Cache/CCache.h"
#include "CAnimationTimer.h"
#include "D3D9/CD3D9SlideShow.h"
#include "List/CImageViewer.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "SlideShowEffects.h"
#include "platform/SlideShowGLDevice.h"
#include "support/CataloguedPictures.h"
#include "support/FakeProviderCatalog.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"

using namespace SLIDESHOW;

namespace
{
constexpr int c_nWidth = 1920;
constexpr int c_nHeight = 1080;
constexpr int c_nTransitions = 3;

using Factory = std::function<CAcceleratedEffect*(CImageViewer*, CImageViewer*)>;

struct SKind
{
    const char* szName;
    Factory fnMake;
    // One frame of the anchor for progress p.
    std::function<void(double)> fnAnchor;
};

struct SFigures
{
    double dMedianMs = 0;
    double dWorstMs = 0;
    double fps() const { return dMedianMs > 0 ? 1000.0 / dMedianMs : 0; }
};

SFigures figuresOf(const std::vector<double>& vecMs)
{
    SFigures f;
    f.dMedianMs = tz::bench::median(vecMs);
    f.dWorstMs = vecMs.empty() ? 0 : *std::max_element(vecMs.begin(), vecMs.end());
    return f;
}

CImageViewer* viewerOf(const ImageItemContainer& item)
{
    return new CImageViewer(item, nullptr, QLM::THUMB_SLIDESHOW);
}

// Whole transitions on the surface, frames back to back: each tick's frame and its draw to glFinish.
std::vector<double> glFrames(const SKind& kind, platform::CSlideShowSurface& surface, const ImageItemContainer& a,
                             const ImageItemContainer& b)
{
    std::vector<double> vecMs;
    int nPainted = 0;
    auto connection =
        QObject::connect(&surface, &platform::CSlideShowSurface::signal_framePainted, [&nPainted] { ++nPainted; });
    std::unique_ptr<CAcceleratedEffect> pLast;
    for (int n = 0; n < c_nTransitions; ++n)
    {
        const ImageItemContainer& from = n % 2 ? b : a;
        const ImageItemContainer& to = n % 2 ? a : b;
        std::unique_ptr<CAcceleratedEffect> pEffect(
            kind.fnMake(pLast ? pLast->takeNextViewer() : viewerOf(from), viewerOf(to)));
        pEffect->setRect(QRectF(0, 0, c_nWidth, c_nHeight));
        pEffect->initFromLastEffect(pLast.get(), 1500, &surface);
        pLast = std::move(pEffect);
        surface.drawNowAndFinish();
        while (pLast->step() <= pLast->steps())
        {
            QElapsedTimer timer;
            timer.start();
            tz::test::tickAnimationClock();
            surface.drawNowAndFinish();
            vecMs.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    QObject::disconnect(connection);
    std::printf("  (%d frames drawn for %zu steps, accelerated %d)\n", nPainted, vecMs.size(),
                pLast && pLast->isAccelerated() ? 1 : 0);
    return vecMs;
}

// One transition on the running shared clock: the ticks it missed, and the frames the window composed.
struct SClockFigures
{
    int nMissed = 0;
    int nTicks = 0;
    int nComposed = 0;
};
SClockFigures missedTicks(const SKind& kind, platform::CSlideShowSurface& surface, const ImageItemContainer& a,
                          const ImageItemContainer& b)
{
    std::vector<qint64> vecTicks;
    QElapsedTimer clock;
    clock.start();
    auto connection = QObject::connect(&CAnimationTimer::getInstance(), &QTimer::timeout,
                                       [&]() { vecTicks.push_back(clock.elapsed()); });
    int nComposed = 0;
    auto composed = QObject::connect(&surface, &QOpenGLWidget::frameSwapped, [&nComposed] { ++nComposed; });
    std::unique_ptr<CAcceleratedEffect> pEffect(kind.fnMake(viewerOf(a), viewerOf(b)));
    pEffect->setRect(QRectF(0, 0, c_nWidth, c_nHeight));
    pEffect->initFromLastEffect(nullptr, 1500, &surface);
    QEventLoop loop;
    QTimer::singleShot(30 * (pEffect->steps() + 3), &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    QObject::disconnect(composed);
    SClockFigures figures;
    for (size_t i = 1; i < vecTicks.size(); ++i)
        figures.nMissed += std::max(0, int((vecTicks[i] - vecTicks[i - 1] + 15) / 30) - 1);
    figures.nTicks = int(vecTicks.size());
    figures.nComposed = nComposed;
    return figures;
}

void printClock(const std::string& strWhat, const SClockFigures& f)
{
    std::printf("%-44s %d ticks missed of the shared 30 ms clock (%d ticks, %d frames composed)\n", strWhat.c_str(),
                f.nMissed, f.nTicks, f.nComposed);
}

// Whole transitions painted: each step of the own timer and the scene rendered into a picture.
std::vector<double> paintedFrames(const SKind& kind, const ImageItemContainer& a, const ImageItemContainer& b)
{
    std::vector<double> vecMs;
    QGraphicsScene scene(0, 0, c_nWidth, c_nHeight);
    QImage target(c_nWidth, c_nHeight, QImage::Format_ARGB32_Premultiplied);
    for (int n = 0; n < c_nTransitions; ++n)
    {
        auto* pEffect = kind.fnMake(viewerOf(n % 2 ? b : a), viewerOf(n % 2 ? a : b));
        pEffect->setRect(QRectF(0, 0, c_nWidth, c_nHeight));
        pEffect->initFromLastEffect(nullptr, 1500, nullptr);
        scene.addItem(pEffect);
        while (pEffect->step() <= pEffect->steps() && pEffect->stepTimer())
        {
            QElapsedTimer timer;
            timer.start();
            QMetaObject::invokeMethod(pEffect->stepTimer(), "timeout", Qt::DirectConnection);
            target.fill(Qt::black);
            QPainter painter(&target);
            scene.render(&painter);
            painter.end();
            vecMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        scene.removeItem(pEffect);
        delete pEffect;
    }
    return vecMs;
}

std::vector<double> anchorFrames(const SKind& kind, int nSteps)
{
    std::vector<double> vecMs;
    for (int n = 0; n < c_nTransitions; ++n)
    {
        for (int i = 1; i <= nSteps; ++i)
        {
            QElapsedTimer timer;
            timer.start();
            kind.fnAnchor(double(i) / nSteps);
            vecMs.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return vecMs;
}

void print(const char* szWhat, const SFigures& ours, const SFigures& anchor)
{
    std::printf("%-44s ours %7.1f fps (median %6.2f ms, worst %6.2f ms)   anchor %7.1f fps (%6.2f ms)   "
                "ratio %.2f\n",
                szWhat, ours.fps(), ours.dMedianMs, ours.dWorstMs, anchor.fps(), anchor.dMedianMs,
                anchor.dMedianMs > 0 ? ours.dMedianMs / anchor.dMedianMs : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    tz::test::SProviderSetup setup;
    QTemporaryDir dir;
    const QList<ImageItemContainer> lstItems =
        tz::bench::writeCataloguedPictures(*setup.pCatalog, dir.path(), 2, QSize(6000, 4000));
    if (lstItems.isEmpty())
        return 1;
    std::vector<TIfaceContainer<CFIBitmap>> vecBitmaps;
    for (const ImageItemContainer& item : lstItems)
    {
        TIfaceContainer<CFIBitmap> bitmap = item.getIface()->image(QSize(c_nWidth, c_nHeight), false);
        if (bitmap.isEmpty())
            return 1;
        vecBitmaps.push_back(bitmap);
    }
    const ImageItemContainer a = lstItems[0];
    const ImageItemContainer b = lstItems[1];
    std::printf("pictures: 6000 x 4000 decoded for %d x %d: %d x %d\n", c_nWidth, c_nHeight, vecBitmaps[0]->width(),
                vecBitmaps[0]->height());

    // The anchor's frames work on the same bitmaps, padded to the screen as the frame shows them.
    auto screenMat = [](const TIfaceContainer<CFIBitmap>& bitmap)
    {
        cv::Mat screen(c_nHeight, c_nWidth, CV_8UC4, cv::Scalar(0, 0, 0, 255));
        const cv::Mat picture(bitmap->height(), bitmap->width(), CV_8UC4, bitmap->bits(), size_t(bitmap->pitch()));
        const double k = std::min(double(c_nWidth) / bitmap->width(), double(c_nHeight) / bitmap->height());
        const cv::Size fitted(int(bitmap->width() * k), int(bitmap->height() * k));
        cv::Mat shown;
        cv::resize(picture, shown, fitted, 0, 0, cv::INTER_AREA);
        shown.copyTo(screen(
            cv::Rect((c_nWidth - fitted.width) / 2, (c_nHeight - fitted.height) / 2, fitted.width, fitted.height)));
        return screen;
    };
    const cv::Mat matA = screenMat(vecBitmaps[0]);
    const cv::Mat matB = screenMat(vecBitmaps[1]);
    cv::Mat matOut(c_nHeight, c_nWidth, CV_8UC4);
    cv::Mat matWarped(c_nHeight, c_nWidth, CV_8UC4);
    cv::Mat matMask(c_nHeight, c_nWidth, CV_32FC1);
    cv::Mat matInverse(c_nHeight, c_nWidth, CV_32FC1);

    std::vector<SKind> vecKinds;
    vecKinds.push_back({"fade", [](CImageViewer* p, CImageViewer* n) -> CAcceleratedEffect* { return new CFade(p, n); },
                        [&](double p) { cv::addWeighted(matA, 1 - p, matB, p, 0, matOut); }});
    vecKinds.push_back({"zoom-and-fade",
                        [](CImageViewer* p, CImageViewer* n) -> CAcceleratedEffect*
                        { return new CZoomFade(p, n, 3000); },
                        [&](double p)
                        {
                            const double z = 1 + 0.2 * (1 - p);
                            const cv::Mat m = (cv::Mat_<double>(2, 3) << z, 0, -20 * (1 - p), 0, z, 15 * (1 - p));
                            cv::warpAffine(matB, matWarped, m, matB.size(), cv::INTER_LINEAR);
                            const double a = p < 0.3 ? (0.3 - p) / 0.3 : 0;
                            cv::addWeighted(matA, a, matWarped, 1 - a, 0, matOut);
                        }});
    for (int nSequence = 0; nSequence < 3; ++nSequence)
    {
        static const char* const s_szNames[] = {"alpha mask, sequence 0", "alpha mask, sequence 1",
                                                "alpha mask, sequence 2"};
        vecKinds.push_back({s_szNames[nSequence],
                            [nSequence](CImageViewer* p, CImageViewer* n) -> CAcceleratedEffect*
                            { return new CAlphaMask(p, n, 1, nSequence); },
                            [&, pProbe = std::make_shared<CAlphaMask>(nullptr, nullptr, 1, nSequence)](double p)
                            {
                                const QImage frame = pProbe->maskFrame(p).convertToFormat(QImage::Format_Grayscale8);
                                if (frame.isNull())
                                    return;
                                const cv::Mat grey(frame.height(), frame.width(), CV_8UC1,
                                                   const_cast<uchar*>(frame.constBits()), size_t(frame.bytesPerLine()));
                                cv::Mat scaled;
                                cv::resize(grey, scaled, cv::Size(c_nWidth, c_nHeight), 0, 0, cv::INTER_LINEAR);
                                scaled.convertTo(matMask, CV_32FC1, 1.0 / 255);
                                matInverse = 1.0 - matMask;
                                cv::blendLinear(matB, matA, matMask, matInverse, matOut);
                            }});
    }

    platform::CSlideShowSurface surface;
    surface.setSwapInterval(0);
    // As the show's surface: no more frames than the shared clock ticks.
    surface.setMinFrameInterval(CAnimationTimer::getInstance().interval() * 5 / 6);
    surface.setFixedSize(c_nWidth, c_nHeight);
    surface.show();
    const bool bGL = QTest::qWaitForWindowExposed(&surface);

    for (const SKind& kind : vecKinds)
    {
        // The steps of one transition, as the painted path counts them.
        const int nSteps = 1500 * 25 / 1000;
        const SFigures anchor = figuresOf(anchorFrames(kind, nSteps));
        if (bGL)
        {
            const std::vector<double> vecGL = glFrames(kind, surface, a, b);
            if (vecGL.empty())
            {
                std::printf("%-44s no OpenGL device here\n", kind.szName);
            }
            else
            {
                print((std::string(kind.szName) + ", OpenGL, frames back to back").c_str(), figuresOf(vecGL), anchor);
                printClock(std::string(kind.szName) + ", OpenGL, on the clock", missedTicks(kind, surface, a, b));
                // The same with every presented frame composed at once, as before the surface kept to the
                // clock: the mask presents on its own 10 ms timer too.
                const int nLimit = surface.minFrameInterval();
                surface.setMinFrameInterval(0);
                printClock(std::string(kind.szName) + ", OpenGL, every frame composed",
                           missedTicks(kind, surface, a, b));
                surface.setMinFrameInterval(nLimit);
            }
        }
        print((std::string(kind.szName) + ", painted").c_str(), figuresOf(paintedFrames(kind, a, b)), anchor);
    }

    // The upload of the next picture: given to the renderer, drawn once, to glFinish.
    if (bGL)
    {
        std::vector<double> vecUpload;
        CD3D9SlideShow renderer;
        if (renderer.initialize(&surface, c_nWidth, c_nHeight))
        {
            for (int i = 0; i < 9; ++i)
            {
                const TIfaceContainer<CFIBitmap>& bitmap = vecBitmaps[size_t(i % 2)];
                QElapsedTimer timer;
                timer.start();
                renderer.addPicture(reinterpret_cast<const quint32*>(bitmap->bits()),
                                    {float(bitmap->width()), float(bitmap->height())}, {0, 0});
                renderer.render({0, 0, 1, 0}, {0, 0, 1, 255});
                surface.drawNowAndFinish();
                vecUpload.push_back(timer.nsecsElapsed() / 1e6);
            }
            std::printf("upload of the next picture (%d x %d)%*s %6.2f ms median, %6.2f ms worst\n",
                        vecBitmaps[0]->width(), vecBitmaps[0]->height(), 8, "", tz::bench::median(vecUpload),
                        *std::max_element(vecUpload.begin(), vecUpload.end()));
        }
    }
    for (const ImageItemContainer& item : lstItems)
        CCache::getInstance().remove(qint64(item.getIface()->id()));
    return 0;
}
