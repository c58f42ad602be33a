#pragma once

// Measurements of a picture for the automatic correction: histograms of the three colour channels, of the
// per-pixel maximum and of a luma value, the channel means and a dark-scene score, all taken from a sparse
// grid of about 50,000 pixels; and the builders of the automatic-levels table and of the one composed table
// that is applied to the pixels. Channel numbers are byte positions within a pixel (0 blue, 1 green, 2 red
// on the program's bitmaps); a fourth byte is ignored. Levels are fractions of 255.
// Plain data and pure functions: used on the worker that prepares a filter, never shared between threads.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class CImageStatistics
{
public:
    // Samples an 8-bit picture of 3 or 4 channels; any other (or an empty one) gives no samples and a
    // statistics object that is not valid.
    explicit CImageStatistics(const cv::Mat& image);
    CImageStatistics(const CImageStatistics&) = delete;
    CImageStatistics& operator=(const CImageStatistics&) = delete;

    int count() const { return m_nCount; }
    const int* lumaHistogram() const { return m_anLuma; }
    const int* valueHistogram() const { return m_anValue; }
    const int* histogramChannel0() const { return m_anChannel0; }
    const int* histogramChannel1() const { return m_anChannel1; }
    const int* histogramChannel2() const { return m_anChannel2; }
    int meanChannel0() const { return m_nMean0; }
    int meanChannel1() const { return m_nMean1; }
    int meanChannel2() const { return m_nMean2; }
    int meanValue() const { return m_nMeanValue; }
    bool isValid() const { return m_bValid; }

    // High only for a picture whose luma mostly stays low, with many very dark samples and few bright
    // channel values; in [0, 1]. Computed on the first call, cached after.
    double darkSceneScore() const;

    // The sampling step of a picture of that size (1 up to about 50,000 pixels).
    static int samplingStep(int nWidth, int nHeight);

private:
    int m_nCount = 0;
    int m_anChannel2[256] = {};
    int m_anChannel1[256] = {};
    int m_anChannel0[256] = {};
    int m_anValue[256] = {};
    int m_anLuma[256] = {};
    int m_nMean2 = 0;
    int m_nMean1 = 0;
    int m_nMean0 = 0;
    int m_nMeanValue = 0;
    bool m_bValid = true;
    mutable double m_fDarkSceneScore = -1;
};

// The luma of one pixel as the statistics and the tone mask count it (weights 1/8, 5/8, 1/4).
inline int g_statisticsLuma(int nChannel0, int nChannel1, int nChannel2)
{
    return (128 * nChannel0 + 640 * nChannel1 + 256 * nChannel2) >> 10;
}

int max3u8(int a, int b, int c);

// The share of the samples in the bins int(from·255 + 0.5) .. int(to·255 + 0.5), both included; 0 without
// samples.
double bandFraction(const int* pHistogram, int nCount, double fFrom, double fTo);

// Black and white points of a histogram: the first bin from below and from above at which the running sum
// reaches nClipCount (and is not zero), over 255. A walk that finds no such bin (an empty histogram) gives
// 0 for black and 1 for white.
void findPercentiles(double* pBlack, double* pWhite, const int* pHistogram, int nClipCount);

// One channel's 256 entries of the levels table: stretched between black and white, bent by offset
// around middle.
void channelCurve(uint8_t* pOut, double fBlack, double fWhite, double fOffset, double fMiddle);

// The automatic-levels table, 768 entries: channel 0's curve, then channel 1's, then channel 2's.
// balance holds the shifts of channel 2, channel 1 and channel 0 in this order; castTable is indexed as
// [channel 2 above grey, channel 1 above, channel 0 above, channel 2 at or below, channel 1, channel 0].
std::vector<uint8_t> buildLevelsLut(const CImageStatistics& statistics, double fCastStrength, double fDarkLiftOn,
                                    const double balance[3], const double castTable[6], double fLevelsStretch,
                                    double fAutoStretch, double fDarkLift, double fCuttingLevel);

// The cast term of one channel: its deviation from grey times the cast table's entry for that channel and
// the deviation's sign.
double g_castFactor(int nChannel, double fDeviation, const double castTable[6]);

// The one 768-entry table applied to the pixels: the tone curve (256 entries) first, then the levels
// table (768); either may be null.
std::vector<uint8_t> composeLuts(const uint8_t* pTone, const uint8_t* pLevels);
