// The print preview: 500 pictures in 3 copies at 5 x 8 cm (1,500 cells on 167 sheets) laid out again (the
// median of one layout, 50 resizes in a row, a printer-mode round trip at 1200 dpi), and one frame of the
// strip while it scrolls at 1920 x 1080 (the off-screen pixmap, captions and the blur at r = 9), with our
// blur set against OpenCV's own box blur of the same 19 x 1 kernel over the same frame, in the same run.
// Run by hand: build/bin/bench_print_preview (it needs a display: QT_QPA_PLATFORM=offscreen will do)

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "CGUIControls.h"
#include "Image/CFIBitmap.h"
#include "Print/CPagesView.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiBenchApplication.h"

namespace
{
constexpr int c_nRuns = 9;

double medianMs(const std::function<void()>& fnRun)
{
    std::vector<double> vec;
    for (int i = 0; i < c_nRuns; ++i)
    {
        QElapsedTimer timer;
        timer.start();
        fnRun();
        vec.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(vec.begin(), vec.end());
    return (vec[(vec.size() - 1) / 2] + vec[vec.size() / 2]) / 2;
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    tz::test::SProviderSetup setup;
    QList<ImageItemContainer> lstItems;
    for (int i = 0; i < 500; ++i)
    {
        const quint64 nId = 100 + i;
        setup.pCatalog->addImage(nId, QStringLiteral("p%1.jpg").arg(i), QStringLiteral("/photos/p%1.jpg").arg(i), 1);
        setup.pCatalog->setSortValue(nId, QLM::MF_WIDTH, 6000);
        setup.pCatalog->setSortValue(nId, QLM::MF_HEIGHT, 4000);
        lstItems << CContentProvider::getInstance().imageItem(nId);
    }

    PRINT::CPagesView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1920, 1080);
    view.show();
    QCoreApplication::processEvents();
    view.setPaper(QSize(210, 297), QRectF(5.0001, 5.0001, 5.0001, 5.0001), 1200 / 25.4, 1200 / 25.4);
    view.slot_setImagesSize(QSize(50, 80));
    view.slot_setCopyCount(3);
    view.setImages(lstItems);
    std::printf("sheets %d, cells %d\n", view.pageCount(), 1500);

    bool bCentre = false;
    const double dLayout = medianMs([&] { view.slot_setCenterBlock(bCentre = !bCentre); });
    const double dResizes = medianMs(
        [&]
        {
            for (int i = 0; i < 50; ++i)
            {
                view.resize(1920 - (i % 2) * 40, 1080);
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        });
    view.resize(1920, 1080);
    QCoreApplication::processEvents();
    const double dRoundTrip = medianMs(
        [&]
        {
            view.setPrinterMode(true);
            view.setPrinterMode(false);
        });
    std::printf("one layout of 1,500 cells                 %8.2f ms   goal 30 ms   ratio %.3f\n", dLayout,
                dLayout / 30);
    std::printf("50 resizes in a row                       %8.2f ms   (%.2f ms each)\n", dResizes, dResizes / 50);
    std::printf("printer-mode round trip (two layouts)     %8.2f ms\n", dRoundTrip);

    // A frame while the scroll is far from its end: the blur at its widest.
    view.slot_nextStack();
    std::printf("scroll distance %d px (blur r = %d)\n", view.pageScrollDistance(),
                std::clamp(view.pageScrollDistance() / 6, -9, 9));
    const double dFrame = medianMs([&] { view.viewport()->repaint(); });
    std::printf("one scrolling frame at 1920 x 1080        %8.2f ms   goal 16 ms   ratio %.3f\n", dFrame, dFrame / 16);

    QImage frame = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const double dOurs = medianMs(
        [&]
        {
            QImage copy = frame.copy();
            g_blurImage(&copy, 9, 0);
        });
    const double dAnchor = medianMs(
        [&]
        {
            QImage copy = frame.copy();
            cv::Mat mat(copy.height(), copy.width(), CV_8UC4, copy.bits(), size_t(copy.bytesPerLine()));
            cv::blur(mat, mat, cv::Size(19, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        });
    std::printf("blur of the frame, ours                   %8.2f ms\n", dOurs);
    std::printf("blur of the frame, cv::blur 19 x 1        %8.2f ms   ratio ours/anchor %.3f (goal 1.5)\n", dAnchor,
                dOurs / dAnchor);
    return 0;
}
