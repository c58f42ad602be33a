#pragma once

// The neighbourhood measure of the local shadow and highlight correction: a small smoothed map, a quarter
// of a resampled copy of about 150,000 pixels, bright where the picture is dark and dark where it is
// bright; with the picture's 1 % black and white luma points, the share of skin-coloured areas, the mean
// luma and a score of how the brightness falls from the bottom of the picture to the rest. Owned by the
// adjustment engine, on the worker that prepares a filter.

#include <cstdint>
#include <vector>

#include <QSize>

#include <opencv2/core.hpp>

class CToneMask
{
public:
    // Resamples an 8-bit picture of 3 or 4 channels and takes its luma points; with bAnalyse the mask and
    // the measures are built at once. An empty or other picture leaves the object unanalysed.
    CToneMask(const cv::Mat& image, bool bAnalyse);
    CToneMask(const CToneMask&) = delete;
    CToneMask& operator=(const CToneMask&) = delete;

    // Builds the mask, the skin share, the mean luma and the score from the samples, then frees them.
    void analyse();

    double blackPoint() const { return m_fBlackPoint; }
    double whitePoint() const { return m_fWhitePoint; }
    double score() const { return m_fScore; }
    double meanLuma() const { return m_fMeanLuma; }
    double skinFraction() const { return m_fSkinFraction; }
    bool hasMask() const { return !m_mask.empty(); }
    QSize maskSize() const { return QSize(m_nMaskWidth, m_nMaskHeight); }
    QSize sampleSize() const { return QSize(m_nSampleWidth, m_nSampleHeight); }
    // The smoothed mask before gains, row by row; null before analysis.
    const uint8_t* mask() const { return m_mask.empty() ? nullptr : m_mask.data(); }

    // Both gains held to [0, 1]; rebuilds the gained mask.
    void setGains(double fShadowGain, double fHighlightGain);
    // The gained mask (built with gains 0.5 and 0.25 when none was set); null before analysis.
    const uint8_t* scaledMask();

    // The mask value of a block luma: 254 for black, 0 for white, flat around 127 in the middle.
    static const uint8_t* maskCurve();
    // Whether a colour (fractions of 255 as bytes) lies in the hue band of skin.
    static bool isSkinTone(int nRed, int nGreen, int nBlue);

private:
    void applyGains(double fShadowGain, double fHighlightGain);
    void smooth();
    double computeScore(const std::vector<int>& rowMeans, int nRows) const;

    int m_nMaskWidth = -1;
    int m_nMaskHeight = -1;
    std::vector<uint8_t> m_mask;
    std::vector<uint8_t> m_gainedMask;
    double m_fBlackPoint = 0;
    double m_fWhitePoint = 1;
    double m_fScore = -1;
    double m_fMeanLuma = -1;
    double m_fSkinFraction = -1;
    // The score visits the block rows from the last row of the pixel array towards the first.
    bool m_bFirstRowFirst = false;
    // Per sample row: the row's channel 0 values, then its channel 1 values, then its channel 2 values.
    std::vector<uint16_t> m_samples;
    int m_nSampleWidth = 0;
    int m_nSampleHeight = 0;
};
