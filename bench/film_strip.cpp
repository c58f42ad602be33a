// The film strip: loading 10,000 pictures and a reload that shares 9,000 of them, the cost of one tick of
// the eased scroll over 20 slots (the step and the repaint of a 240 x 48 strip), and the making of 100
// thumbnails (centred crop and smooth scale to 40 x 40) from camera-like pictures as the cache may hold them
// (1600 x 1200), against cv::resize (INTER_AREA) of the same crops, in the same run.
// Run by hand: build/bin/bench_film_strip (QT_QPA_PLATFORM=offscreen will do)

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>
#include <vector>

#include "Frame/CFilmStrip.h"
#include "Provider/CContentProvider.h"
#include "support/CameraPictures.h"
#include "support/FakeProviderCatalog.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"

using tz::bench::medianMs;

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    // Leaves before any item or widget is made when the application could not be set up.
    if (!bench.isReady())
        return 1;
    // Declared ahead of the lists and the strip, so it is destroyed after them; keep that order
    // when moving code.
    tz::test::SProviderSetup setup;
    QList<ImageItemContainer> lstAll;
    // 11,000 items because the two lists below are windows of 10,000 that lie 1,000 apart.
    for (int i = 0; i < 11000; ++i)
    {
        const quint64 nId = 100 + i;
        setup.pCatalog->addImage(nId, QStringLiteral("p%1.jpg").arg(i), QStringLiteral("/photos/p%1.jpg").arg(i), 1);
        setup.pCatalog->setSortValue(nId, QLM::MF_WIDTH, 4000);
        setup.pCatalog->setSortValue(nId, QLM::MF_HEIGHT, 3000);
        lstAll << CContentProvider::getInstance().imageItem(nId);
    }
    const QList<ImageItemContainer> lstA = lstAll.mid(0, 10000);
    // Items 1000 to 10999 against 0 to 9999 in the first list: 1000 to 9999 are in both, which
    // makes the 9,000 shared ones.
    const QList<ImageItemContainer> lstB = lstAll.mid(1000, 10000);

    // Building and destroying the strip count in this figure, and it is never shown, so no paint
    // does.
    const double dFresh = medianMs(5,
                                   [&]
                                   {
                                       FILMSTRIP::CFrame strip;
                                       strip.resize(240, 48);
                                       strip.loadImages(lstA, 5000);
                                   });
    FILMSTRIP::CFrame strip;
    // With no frame and no scroll bars the viewport keeps the full 240 x 48, the size each repaint
    // below is measured at.
    strip.setFrameShape(QFrame::NoFrame);
    strip.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.resize(240, 48);
    strip.show();
    QCoreApplication::processEvents();
    strip.loadImages(lstA, 5000);
    bool bToB = true;
    const double dReload = medianMs(9,
                                    [&]
                                    {
                                        // The lists alternate so that every run drops 1,000
                                        // pictures and brings 1,000 others; the same list twice
                                        // would measure a reload without changes.
                                        strip.loadImages(bToB ? lstB : lstA, 5000);
                                        bToB = !bToB;
                                    });
    std::printf("loadImages of 10,000 pictures (new strip)          %8.2f ms\n", dFresh);
    std::printf("reload sharing 9,000 of them                       %8.2f ms\n", dReload);

    // One eased scroll of 20 slots: every tick's step and repaint.
    strip.loadImages(lstA, 5000);
    // Paints the newly loaded list once outside the timer, so the first tick does not carry that
    // paint.
    strip.viewport()->repaint();
    std::vector<double> vecTicks;
    for (int nRound = 0; nRound < 4; ++nRound)
    {
        // Rounds 0 and 2 go 20 slots forward, 1 and 3 go 20 back.
        strip.slot_setCurrentImage(strip.current() + (nRound % 2 ? -20 : 20));
        while (strip.isScrolling())
        {
            QElapsedTimer timer;
            timer.start();
            // The loop drives the scroll itself, as no events are processed here. The slot is
            // found by its name at run time: after a rename this still compiles, but no step would
            // run and the loop would not end.
            QMetaObject::invokeMethod(&strip, "_slot_scrollAnimation");
            // repaint() paints before it returns, so the paint falls inside the measured time;
            // update() would only queue it.
            strip.viewport()->repaint();
            vecTicks.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    const double dTick = tz::bench::median(vecTicks);
    std::printf("scroll tick over 20 slots (step + paint)           %8.3f ms over %zu ticks   goal 5 ms   ratio %.3f\n",
                dTick, vecTicks.size(), dTick / 5);

    // Thumbnails of 100 camera-like pictures, ours against OpenCV's area reduction of the same crops.
    std::vector<QImage> vecPictures;
    // The seeds run from 1 to 8 and start again, so i = 8 uses the seed of i = 0. The pictures are
    // made before either timing starts.
    for (int i = 0; i < 100; ++i)
        vecPictures.push_back(tz::bench::cameraScene(QSize(1600, 1200), quint32(i % 8 + 1)));
    const QSize szMax(40, 40);
    const double dOurs = medianMs(5,
                                  [&]
                                  {
                                      for (const QImage& image : vecPictures)
                                          (void)FILMSTRIP::g_makeThumbnail(image, szMax);
                                  });
    const double dAnchor = medianMs(5,
                                    [&]
                                    {
                                        for (const QImage& image : vecPictures)
                                        {
                                            // The smaller ratio keeps the crop inside the picture:
                                            // for 1600 x 1200 it is min(40, 30) = 30, so the cut
                                            // is 1200 x 1200 and, once centred, starts at (200,
                                            // 0).
                                            const double s = std::min(image.width() / 40.0, image.height() / 40.0);
                                            QRect rcCut(0, 0, qRound(40 * s), qRound(40 * s));
                                            rcCut.moveCenter(image.rect().center());
                                            // Wraps the image's pixels without copying them, so it
                                            // is valid only while the image lives, and it needs 4
                                            // bytes per pixel. The cast is there for the
                                            // constructor; resize only reads the source.
                                            const cv::Mat source(image.height(), image.width(), CV_8UC4,
                                                                 const_cast<uchar*>(image.constBits()),
                                                                 size_t(image.bytesPerLine()));
                                            // Made anew for each picture, so the anchor's time
                                            // includes allocating its output.
                                            cv::Mat target;
                                            cv::resize(source(cv::Rect(rcCut.x(), rcCut.y(), rcCut.width(),
                                                                       rcCut.height())),
                                                       target, cv::Size(40, 40), 0, 0, cv::INTER_AREA);
                                        }
                                    });
    std::printf("100 thumbnails 1600 x 1200 -> 40 x 40, ours        %8.2f ms\n", dOurs);
    std::printf("the same crops, cv::resize INTER_AREA              %8.2f ms   ratio ours/anchor %.3f (goal 1.5)\n",
                dAnchor, dOurs / dAnchor);
    // The goals are only printed next to the figures; a missed one does not change the exit code.
    return 0;
}
