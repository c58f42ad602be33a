#pragma once

// The denoising benchmarks' anchor: the denoiser's work on one rectangle done with OpenCV's own filters —
// read nMargin pixels around it, cvtColor to YCrCb, per channel the three Gaussian levels (apertures 3, 11,
// 17) and one cv::bilateralFilter of diameter 7 per pass of the profile, rebuilt, converted back, and the
// colour bytes of the rectangle written (the destination's rectangle at the same place). Any thread.

#include <QRect>

#include <opencv2/core.hpp>

#include "ImageCorrection/Denoiser.h"

namespace tz::bench
{
void opencvDenoiseRect(const cv::Mat& source, const QRect& rect, cv::Mat& destination, const SNoiseProfile* pProfile,
                       int nMargin);
} // namespace tz::bench
