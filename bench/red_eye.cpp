// The red-eye removal: the automatic correction of a 2000 x 2000 selection holding two drawn pupils (the
// patch copied from the picture, the detector's regions, eye pair and soft repair) against OpenCV doing the
// like work on the same pixels (a copy of the selection, the red mask, cv::floodFill from each pupil and
// cv::addWeighted over the red pixels' box); then the fold of 50 patches into one when the next correction
// passes the budget, against cv::Mat::copyTo of the same patches into one picture of the union's size.
// Both figures and the ratio (goal at most 1.5).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CRedEyeRemover.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/GuiBenchApplication.h"
#include "tools/TIfaceContainer.h"

namespace
{
// Two benchmarks drive a filter obtained from the provider and set the time of its work against
// OpenCV calls on the same pixels. The first goes the way of a user: press, move and release mark
// the selection, correct() does the work, and pb_Cancel is sent before the next round. The second
// skips the mouse and hands patches straight to addToUndo(). Both read their own QElapsedTimer
// around the compared spans, sum milliseconds over the rounds and print averages with the ratio.
const QLM::CMD_IDS c_eRedEye = QLM::CMD_IDS(1011);

// The filter as set up on a picture of that size.
TIfaceContainer<CRedEyeRemover> makeFilter(const QSize& size)
{
    // The cast gives null when the provider returns nothing or a filter of another class, hence
    // the isEmpty() test before the size is set.
    TIfaceContainer<CRedEyeRemover> filter(
        dynamic_cast<CRedEyeRemover*>(CImageFilterProvider::getInstance().createFilter(c_eRedEye)), false);
    if (!filter.isEmpty())
        filter->setPictureSizeForTest(size);
    return filter;
}

TIfaceContainer<CFIBitmap> bitmapOf(const QImage& image)
{
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(image.size()), false);
    // Copied row by row because the bitmap's pitch and the image's bytes per line need not agree.
    // The 4 bytes a pixel require a 32-bit image: a row 4000 pixels wide is 16000 bytes.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap->bits() + qint64(y) * bitmap->pitch(), image.constScanLine(y), size_t(image.width()) * 4);
    return bitmap;
}

void mouse(CRedEyeRemover* pFilter, QLM::REMOTE_EVENTS id, const QPointF& scene)
{
    // Any id other than move or press becomes a release event.
    QGraphicsSceneMouseEvent event(id == QLM::RE_MOUSE_MOVE    ? QEvent::GraphicsSceneMouseMove
                                   : id == QLM::RE_MOUSE_PRESS ? QEvent::GraphicsSceneMousePress
                                                               : QEvent::GraphicsSceneMouseRelease);
    event.setScenePos(scene);
    event.setButton(Qt::LeftButton);
    // The variant carries only the address of an event on this stack frame, so the pointer is good
    // for the length of this call and must not be kept.
    pFilter->slot_RemoteEvent(id, QVariant::fromValue(&event));
}

void BM_AutomaticCorrection(benchmark::State& state)
{
    // A 4000 x 3000 camera-like picture with two pupils inside the selection at (1000, 500).
    QImage image = tz::bench::cameraScene(QSize(4000, 3000), 7);
    const QRect selection(1000, 500, 2000, 2000);
    {
        // The painter lives in its own block so that it has finished with the image before
        // bitmapOf() reads the pixels.
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(230, 200, 180));
        painter.drawRect(selection);
        // Red 205 is more than twice green 35, so the pupils pass the mask test further down; the
        // background with 230 against 2 x 200 does not.
        painter.setBrush(QColor(205, 35, 40));
        painter.drawEllipse(QPointF(1600, 1500), 60, 60);
        painter.drawEllipse(QPointF(2400, 1500), 60, 60);
    }
    TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CRedEyeRemover> filter = makeFilter(image.size());
    filter->prepare(source.getIface());
    double fOurs = 0, fAnchor = 0;
    int nResult = 0;
    for (auto _ : state)
    {
        // The drag stays outside the timed span. QRect's bottomRight() is its last pixel inside,
        // here (2999, 2499).
        mouse(filter.getIface(), QLM::RE_MOUSE_PRESS, selection.topLeft());
        mouse(filter.getIface(), QLM::RE_MOUSE_MOVE, selection.bottomRight());
        mouse(filter.getIface(), QLM::RE_MOUSE_RELEASE, selection.bottomRight());
        QElapsedTimer timer;
        timer.start();
        filter->correct();
        fOurs += double(timer.nsecsElapsed()) / 1e6;
        // Counted before the cancel is sent, and after the time was taken, so neither adds to our
        // figure.
        nResult = int(filter->patches().size());
        filter->changeParam(QStringLiteral("pb_Cancel"), QVariant(true));

        timer.restart();
        // The clone is part of the timed work and is also needed: the blend below writes in place,
        // and without a copy of its own it could change the source that the next rounds read.
        cv::Mat region =
            source->toMat()(cv::Rect(selection.x(), selection.y(), selection.width(), selection.height())).clone();
        std::vector<cv::Mat> channels;
        cv::split(region, channels);
        cv::Mat twiceGreen, red;
        // Doubled green reaches 510, which 8 bits would cut to 255, so both sides of the
        // comparison are 16-bit.
        channels[1].convertTo(twiceGreen, CV_16S, 2);
        channels[2].convertTo(red, CV_16S);
        cv::Mat mask = (red > twiceGreen) & (channels[2] > 40);
        cv::Rect box1, box2;
        // The seeds are the pupils' centres relative to the selection's corner: (1600 - 1000, 1500
        // - 500) = (600, 1000), and likewise (1400, 1000). With zero tolerances the fill spreads
        // only over pixels equal to the seed, and each call returns its pupil's bounding box.
        cv::floodFill(mask, cv::Point(600, 1000), cv::Scalar(2), &box1, cv::Scalar(), cv::Scalar(), 8);
        cv::floodFill(mask, cv::Point(1400, 1000), cv::Scalar(3), &box2, cv::Scalar(), cv::Scalar(), 8);
        // The union of the two boxes is the smallest rectangle holding both, skin between the
        // pupils included. It is a view into region, not a copy.
        cv::Mat box = region(box1 | box2);
        cv::addWeighted(box, 0.4, box, 0.6, 0.5, box);
        fAnchor += double(timer.nsecsElapsed()) / 1e6;
    }
    const double fRuns = double(state.iterations());
    state.counters["ours_ms"] = fOurs / fRuns;
    state.counters["opencv_ms"] = fAnchor / fRuns;
    std::printf("automatic correction of a 2000 x 2000 selection with two pupils (%d patch): ours %.1f ms, "
                "cv::floodFill + cv::addWeighted %.1f ms; ratio %.2f (goal at most 1.5)\n",
                nResult, fOurs / fRuns, fAnchor / fRuns, fOurs / fAnchor);
}

void BM_FoldOfFiftyPatches(benchmark::State& state)
{
    // 50 patches of 200 x 200 fill a 2000 x 1000 picture's budget; the next one folds them all into one.
    const QSize size(2000, 1000);
    double fOurs = 0, fAnchor = 0;
    int nLeft = 0;
    for (auto _ : state)
    {
        // Building the filter and its 50 patches is kept out of the library's timing as well as
        // our own.
        state.PauseTiming();
        TIfaceContainer<CRedEyeRemover> filter = makeFilter(size);
        QList<QImage> lstPatches;
        QList<QRect> lstRects;
        for (int i = 0; i < 50; ++i)
        {
            QImage patch(200, 200, QImage::Format_ARGB32);
            patch.fill(QColor(40 + i, 90, 120));
            // Ten columns by five rows tile the picture without gaps or overlaps; i = 23 lands at
            // (600, 400).
            const QRect rect((i % 10) * 200, (i / 10) * 200, 200, 200);
            filter->addToUndo(patch, rect);
            lstPatches << patch;
            lstRects << rect;
        }
        QImage next(200, 200, QImage::Format_ARGB32);
        next.fill(Qt::gray);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // This patch lies across tiles 24 and 25, which meet at x = 1000, so it has to come last
        // on the OpenCV side too.
        filter->addToUndo(next, QRect(900, 400, 200, 200));
        fOurs += double(timer.nsecsElapsed()) / 1e6;
        nLeft = int(filter->patches().size());

        timer.restart();
        // Allocation and fill are timed. The tiles then cover every pixel, so nothing of the fill
        // colour remains.
        cv::Mat folded(size.height(), size.width(), CV_8UC4, cv::Scalar(19, 0, 0, 0));
        for (int i = 0; i < lstPatches.size(); ++i)
        {
            const QImage& patch = lstPatches[i];
            // The header wraps the image's own memory without copying, with its row stride.
            // constBits() avoids the detach, and thus the deep copy, that bits() could cause on a
            // shared image.
            const cv::Mat header(patch.height(), patch.width(), CV_8UC4, const_cast<uchar*>(patch.constBits()),
                                 size_t(patch.bytesPerLine()));
            cv::Mat target = folded(cv::Rect(lstRects[i].x(), lstRects[i].y(), 200, 200));
            // The target already has the right size and type, so copyTo() writes into folded
            // instead of allocating a new matrix.
            header.copyTo(target);
        }
        const cv::Mat header(200, 200, CV_8UC4, const_cast<uchar*>(next.constBits()), size_t(next.bytesPerLine()));
        cv::Mat target = folded(cv::Rect(900, 400, 200, 200));
        header.copyTo(target);
        fAnchor += double(timer.nsecsElapsed()) / 1e6;
    }
    const double fRuns = double(state.iterations());
    state.counters["ours_ms"] = fOurs / fRuns;
    state.counters["opencv_ms"] = fAnchor / fRuns;
    std::printf("fold of 50 patches of 200 x 200 and the new one (%d patch left): ours %.1f ms, "
                "cv::Mat::copyTo of the same %.1f ms; ratio %.2f (goal at most 1.5)\n",
                nLeft, fOurs / fRuns, fAnchor / fRuns, fOurs / fAnchor);
}
} // namespace

// A fixed count spares the trial runs the library would make to find one, each of which would
// print its own line.
BENCHMARK(BM_AutomaticCorrection)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FoldOfFiftyPatches)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication application(argc, argv);
    if (!application.isReady())
        return 1;
    return tz::test::runBenchmarks(argc, argv);
}
