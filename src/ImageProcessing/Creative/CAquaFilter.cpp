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
            cv::medianBlur(channel, smoothed, g_nAperture);
            cv::insertChannel(smoothed, ycrcb, nChannel);
        }
        const cv::Rect tile(rect.left() - region.x, rect.top() - region.y, rect.width(), rect.height());
        cv::Mat bgr;
        cv::cvtColor(ycrcb(tile), bgr, cv::COLOR_YCrCb2BGR);

        cv::Mat target = pDestination->toMat();
        const double dStep = 1.0 / rect.height();
        double dProgress = 0;
        for (int r = 0; r < rect.height(); ++r)
        {
            const uchar* pIn = bgr.ptr<uchar>(r);
            uchar* pOut = target.ptr<uchar>(rect.top() + r) + size_t(rect.left()) * 4;
            for (int c = 0; c < rect.width(); ++c, pIn += 3, pOut += 4)
            {
                pOut[0] = pIn[0];
                pOut[1] = pIn[1];
                pOut[2] = pIn[2];
                pOut[3] = 255;
            }
            dProgress += dStep;
            emit signal_Progress(dProgress);
        }
        emit signal_Progress(1.0);
        return QLM::REZ_OK;
    });
}
