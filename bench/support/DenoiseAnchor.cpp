/*
 * Splits each channel of a widened rectangle into three layers of detail and a smooth rest,
 * filters the layers and adds all up again. Calls share only a constant table.
 */
#include "support/DenoiseAnchor.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace tz::bench
{
// pProfile points to three entries, one per channel; the rectangle must lie inside both pictures.
void opencvDenoiseRect(const cv::Mat& source, const QRect& rect, cv::Mat& destination, const SNoiseProfile* pProfile,
                       int nMargin)
{
    const cv::Rect asked(rect.x(), rect.y(), rect.width(), rect.height());
    // The margin keeps replicated borders out of the result, except at the picture's edge, where
    // it is cut off.
    const cv::Rect widened =
        cv::Rect(asked.x - nMargin, asked.y - nMargin, asked.width + 2 * nMargin, asked.height + 2 * nMargin) &
        cv::Rect(0, 0, source.cols, source.rows);
    cv::Mat work;
    cv::cvtColor(source(widened), work, cv::COLOR_BGRA2BGR);
    cv::cvtColor(work, work, cv::COLOR_BGR2YCrCb);
    cv::Mat channels[3];
    cv::split(work, channels);
    static const int c_anAperture[3] = {3, 11, 17};
    for (int c = 0; c < 3; ++c)
    {
        cv::Mat residual;
        channels[c].convertTo(residual, CV_32F, 1, -128);
        cv::Mat sum = cv::Mat::zeros(residual.size(), CV_32F);
        for (int nLevel = 0; nLevel < 3; ++nLevel)
        {
            const int a = c_anAperture[nLevel];
            cv::Mat smooth;
            cv::GaussianBlur(residual, smooth, cv::Size(a, a), a - 1, a - 1, cv::BORDER_REPLICATE);
            // Each layer is what its blur removed, so without passes the sum gives back the
            // channel.
            cv::Mat layer = residual - smooth;
            residual = smooth;
            const SNoiseLevel& e = pProfile[c].levels[nLevel];
            for (int k = 0; k < e.passCount; ++k)
            {
                // A pass without an rms entry falls to the floor of 0.5.
                const double fSigma = k < int(e.rmsList.size()) ? e.rmsList[size_t(k)] * (1 + e.sigmaScale) : 0;
                cv::Mat smoothed;
                cv::bilateralFilter(layer, smoothed, 7, std::max(fSigma, 0.5), 1e6, cv::BORDER_REPLICATE);
                layer = smoothed;
            }
            sum += layer;
        }
        sum += residual;
        sum.convertTo(channels[c], CV_8U, 1, 128);
    }
    cv::merge(channels, 3, work);
    cv::Mat result;
    cv::cvtColor(work(cv::Rect(asked.x - widened.x, asked.y - widened.y, asked.width, asked.height)), result,
                 cv::COLOR_YCrCb2BGR);
    cv::Mat out = destination(asked);
    const int aFromTo[] = {0, 0, 1, 1, 2, 2};
    // Copies three channels, leaving a fourth byte untouched.
    cv::mixChannels(&result, 1, &out, 1, aFromTo, 3);
}
} // namespace tz::bench
