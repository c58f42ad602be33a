#pragma once

// Small synthetic pictures for the correction engine's tests: 8-bit, blue-green-red byte order.

#include <opencv2/core.hpp>

namespace tz::test
{
// Columns of grey from nLow to nHigh, one value per column, 4 rows.
inline cv::Mat greyRamp(int nLow, int nHigh)
{
    cv::Mat ramp(4, nHigh - nLow + 1, CV_8UC3);
    for (int y = 0; y < ramp.rows; ++y)
        for (int x = 0; x < ramp.cols; ++x)
            ramp.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uchar(nLow + x));
    return ramp;
}

// One colour (channel 0, 1, 2) all over; 4 channels with the fourth byte set to nFourth.
inline cv::Mat uniformImage(int nWidth, int nHeight, int c0, int c1, int c2, int nChannels = 3, int nFourth = 0)
{
    return cv::Mat(nHeight, nWidth, CV_8UC(nChannels), cv::Scalar(c0, c1, c2, nFourth));
}
} // namespace tz::test
