// Painting list thumbnails and slide-show pictures: the first paint of a 150 px thumbnail from a 256 px
// cached bitmap (the request, the conversion, the one reduction and the layout), repaints at scale 1, a full
// repaint of 150 visible thumbnails (a 1920 x 1200 screen of the browser list), and the alpha-mask mapping
// of a slide-show transition frame at 1920 x 1080. Prints microseconds or milliseconds, the median of
// several runs; the repaint of a screen against the 16 ms of one GUI frame.
// Run by hand: build/bin/bench_thumbnail_paint

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "Cache/CCache.h"
#include "List/CImageViewer.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int c_nRuns = 9;
constexpr double c_dFrameGoalMs = 16.0;

double medianNs(const std::function<void()>& fnPrepare, const std::function<void()>& fnRun)
{
    std::vector<double> vec;
    for (int i = 0; i < c_nRuns; ++i)
    {
        fnPrepare();
        QElapsedTimer timer;
        timer.start();
        fnRun();
        vec.push_back(double(timer.nsecsElapsed()));
    }
    std::sort(vec.begin(), vec.end());
    return vec[vec.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    tz::test::SProviderSetup setup;
    QTemporaryDir dir;
    const QString strPath = dir.path() + QStringLiteral("/photo.jpg");
    if (!tz::test::writePicture(tz::test::cameraLikeImage(QSize(256, 192)), strPath, FIF_JPEG, 90))
        return 1;
    constexpr int c_nThumbnails = 150;
    QList<ImageItemContainer> lstItems;
    for (int i = 0; i < c_nThumbnails; ++i)
    {
        const quint64 nId = 100 + i;
        setup.pCatalog->addImage(nId, QStringLiteral("p%1.jpg").arg(i), strPath, 1);
        setup.pCatalog->setSortValue(nId, QLM::MF_WIDTH, 4000);
        setup.pCatalog->setSortValue(nId, QLM::MF_HEIGHT, 3000);
        lstItems << CContentProvider::getInstance().imageItem(nId);
        // The cache holds a 256 px bitmap, as the thumbnail store gives it.
        lstItems.last()->image(QSize(256, 192), false);
    }
    const double dMeta = CImageViewer::calcMetaHeight(false);
    const QRectF rcCell(0, 0, 130, 130 + dMeta);
    QImage canvas(200, 260, QImage::Format_ARGB32_Premultiplied);
    QStyleOptionGraphicsItem option;
    option.exposedRect = rcCell;

    std::unique_ptr<CImageViewer> pViewer;
    const double dFirst = medianNs(
        [&]
        {
            pViewer = std::make_unique<CImageViewer>(lstItems[0], nullptr, QLM::THUMB_BROWSER);
            pViewer->setCellRect(rcCell, 1);
        },
        [&]
        {
            QPainter painter(&canvas);
            pViewer->paint(&painter, &option, nullptr);
        });
    const double dRepaint = medianNs([] {},
                                     [&]
                                     {
                                         QPainter painter(&canvas);
                                         pViewer->paint(&painter, &option, nullptr);
                                     });
    std::printf("first paint of a 130 px thumbnail from a 256 px bitmap   %9.1f us\n", dFirst / 1000);
    std::printf("repaint at scale 1                                        %9.1f us\n", dRepaint / 1000);

    QImage screen(1920, 1200, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::unique_ptr<CImageViewer>> vecViewers;
    for (const ImageItemContainer& item : lstItems)
    {
        vecViewers.push_back(std::make_unique<CImageViewer>(item, nullptr, QLM::THUMB_BROWSER));
        vecViewers.back()->setCellRect(rcCell, 1);
    }
    const auto paintScreen = [&]
    {
        QPainter painter(&screen);
        for (size_t i = 0; i < vecViewers.size(); ++i)
        {
            painter.save();
            painter.translate(double(i % 12) * 157 + 15, double(i / 12) * (rcCell.height() + 20));
            vecViewers[i]->paint(&painter, &option, nullptr);
            painter.restore();
        }
    };
    paintScreen(); // the first layout of each
    const double dScreen = medianNs([] {}, paintScreen);
    std::printf("repaint of %d laid-out thumbnails                          %9.2f ms   goal %.0f ms   ratio %.3f\n",
                c_nThumbnails, dScreen / 1e6, c_dFrameGoalMs, dScreen / 1e6 / c_dFrameGoalMs);

    const QImage picture = tz::test::cameraLikeImage(QSize(1920, 1080));
    QImage mask(800, 600, QImage::Format_ARGB32);
    mask.fill(qRgba(0, 0, 128, 255));
    QImage masked;
    const double dMask = medianNs([] {}, [&] { masked = CImageViewer::applyAlphaMask(picture, mask); });
    std::printf("alpha mask mapped onto a 1920 x 1080 frame                %9.2f ms   goal %.0f ms   ratio %.3f\n",
                dMask / 1e6, c_dFrameGoalMs, dMask / 1e6 / c_dFrameGoalMs);
    for (const ImageItemContainer& item : lstItems)
        CCache::getInstance().remove(qint64(item.getIface()->id()));
    return masked.isNull() ? 1 : 0;
}
