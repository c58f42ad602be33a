/*
 * Smooths one tile in YCrCb: filter widens the tile by the median's radius, converts that region,
 * runs median over planes 0 and 1, and converts only the tile itself back into the destination.
 * The margin gives pixels at the tile's sides their real neighbours, so g_nMargin has to stay the
 * radius of the window that median slides. The working matrices are local to each call.
 */
#include "Creative/CAquaFilter.h"

#include <opencv2/imgproc.hpp>

#include "Creative/CreativeFilter.h"
#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

namespace
{
constexpr int g_nMargin = 5;
constexpr int g_nAperture = 2 * g_nMargin + 1;
} // namespace

CAquaFilter::CAquaFilter(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CAquaFilter::~CAquaFilter() = default;

QString CAquaFilter::name()
{
    return QObject::tr("Акварель");
}

void CAquaFilter::median(const cv::Mat& source, cv::Mat& destination)
{
    CV_Assert(source.type() == CV_8UC1);
    constexpr int nSide = g_nAperture;
    constexpr int nBelow = (nSide * nSide) / 2; // values below the median: 60 of 121
    cv::Mat padded;
    // BORDER_ISOLATED makes a source that is part of a larger matrix repeat its own edge instead
    // of reading the pixels around it. The window of output pixel (x, y) then begins at padded (x,
    // y).
    cv::copyMakeBorder(source, padded, g_nMargin, g_nMargin, g_nMargin, g_nMargin,
                       cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    destination.create(source.size(), CV_8UC1);
    const size_t nStep = padded.step;
    // Huang's sliding histogram along each row, the median followed from its last place: neighbouring
    // windows share 110 of their 121 values, so it moves by few levels. OpenCV picks a slower method of its
    // own for pictures under a megapixel, which every tile is.
    for (int y = 0; y < source.rows; ++y)
    {
        int histogram[256] = {};
        const uchar* pTop = padded.ptr<uchar>(y);
        for (int r = 0; r < nSide; ++r)
            for (int c = 0; c < nSide; ++c)
                ++histogram[pTop[size_t(r) * nStep + size_t(c)]];
        int nMedian = 0;
        int nLess = 0;
        // On exit nLess <= 60 < nLess + histogram[nMedian], so the 61st smallest value is nMedian.
        // The index needs no bound: the counts add up to 121 and pass 60 before level 256.
        while (nLess + histogram[nMedian] <= nBelow)
            nLess += histogram[nMedian++];
        uchar* pOut = destination.ptr<uchar>(y);
        pOut[0] = uchar(nMedian);
        for (int x = 1; x < source.cols; ++x)
        {
            const uchar* pLeaving = pTop + (x - 1);
            const uchar* pEntering = pTop + (x + nSide - 1);
            for (int r = 0; r < nSide; ++r)
            {
                const int nOld = pLeaving[size_t(r) * nStep];
                const int nNew = pEntering[size_t(r) * nStep];
                --histogram[nOld];
                nLess -= nOld < nMedian;
                ++histogram[nNew];
                nLess += nNew < nMedian;
            }
            // The counts fit the new window, but nMedian is still the old one. With nMedian 100,
            // nLess 64 and seven values of 99, one step down gives 99 and 57; 57 + 7 > 60, so the
            // upward loop stays idle.
            while (nLess > nBelow)
                nLess -= histogram[--nMedian];
            while (nLess + histogram[nMedian] <= nBelow)
                nLess += histogram[nMedian++];
            pOut[x] = uchar(nMedian);
        }
    }
}

QLM::RESULTS CAquaFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    const QLM::RESULTS eCheck = TZ_CHECK_FILTER_ARGUMENTS(pSource, pDestination, rect);
    if (eCheck != QLM::REZ_OK)
        return eCheck;
    return g_guardedFilterCall(Q_FUNC_INFO, [&] {
        const cv::Mat source = pSource->toMat();
        const cv::Rect region =
            g_toCvRect(rect.adjusted(-g_nMargin, -g_nMargin, g_nMargin, g_nMargin), source.size());
        // The conversion reads the four-channel pixels directly and ignores alpha.
        cv::Mat ycrcb;
        cv::cvtColor(source(region), ycrcb, cv::COLOR_BGR2YCrCb);
        cv::Mat channel;
        cv::Mat smoothed;
        for (int nChannel : {0, 1})
        {
            cv::extractChannel(ycrcb, channel, nChannel);
            median(channel, smoothed);
            cv::insertChannel(smoothed, ycrcb, nChannel);
        }
        // Back into the tile of the destination itself, four channels with alpha 255.
        const cv::Rect tile(rect.left() - region.x, rect.top() - region.y, rect.width(), rect.height());
        cv::Mat target = pDestination->toMat();
        cv::Mat targetTile = target(cv::Rect(rect.left(), rect.top(), rect.width(), rect.height()));
        // cvtColor keeps its output's memory only when size and type already fit; otherwise it
        // would write to a new matrix and leave the bitmap unchanged, which the assertion below
        // detects.
        cv::cvtColor(ycrcb(tile), targetTile, cv::COLOR_YCrCb2BGR, 4);
        CV_Assert(targetTile.data == target.ptr<uchar>(rect.top()) + size_t(rect.left()) * 4);
        const double dStep = 1.0 / rect.height();
        double dProgress = 0;
        for (int r = 0; r < rect.height(); ++r)
        {
            dProgress += dStep;
            emit signal_Progress(dProgress);
        }
        // Rounding can leave the summed steps beside 1, so the exact end value is sent separately.
        emit signal_Progress(1.0);
        return QLM::REZ_OK;
    });
}
