/*
 * Reduces a picture to histograms, means and a dark-scene score, and turns those into lookup
 * tables for the pixels. The constructor does the sampling in one pass, and what follows reads its
 * counts and not the picture. buildLevelsLut takes clipped end points from findPercentiles and
 * cast terms from g_castFactor, works out black, white and offset for each channel, and has
 * channelCurve write the three curves. composeLuts then folds a tone curve and such a table into
 * one lookup per channel. darkSceneScore writes its cache from a const method, so even readers
 * must not share an object between threads.
 */
#include "ImageCorrection/SAF/ImageStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImageCorrection/SAF/NumericSafety.h"
#include "tools/CLogger.h"

CImageStatistics::CImageStatistics(const cv::Mat& image)
{
    const int nChannels = image.channels();
    if (image.empty() || image.depth() != CV_8U || (nChannels != 3 && nChannels != 4))
    {
        ASSERT(!image.empty() && image.depth() == CV_8U && (nChannels == 3 || nChannels == 4));
        m_bValid = false;
        return;
    }
    const int nWidth = image.cols;
    const int nHeight = image.rows;
    const int nStep = samplingStep(nWidth, nHeight);
    // A side shorter than the step would give no samples, so one column and one row are kept; a 1
    // x 1,000,000 picture has step 5 and still reads column 0.
    const int nColumns = std::max(nWidth / nStep, 1);
    const int nRows = std::max(nHeight / nStep, 1);
    const int nPixelStride = nChannels * nStep;

    int64_t nSum0 = 0, nSum1 = 0, nSum2 = 0, nSumValue = 0;
    for (int i = 0; i < nRows; ++i)
    {
        const uint8_t* pPixel = image.ptr<uint8_t>(i * nStep);
        for (int j = 0; j < nColumns; ++j, pPixel += nPixelStride)
        {
            const int c0 = pPixel[0];
            const int c1 = pPixel[1];
            const int c2 = pPixel[2];
            const int nValue = max3u8(c0, c1, c2);
            ++m_anChannel0[c0];
            ++m_anChannel1[c1];
            ++m_anChannel2[c2];
            ++m_anValue[nValue];
            ++m_anLuma[g_statisticsLuma(c0, c1, c2)];
            nSum0 += c0;
            nSum1 += c1;
            nSum2 += c2;
            nSumValue += nValue;
        }
    }
    m_nCount = nColumns * nRows;
    m_nMean0 = int(nSum0 / m_nCount);
    m_nMean1 = int(nSum1 / m_nCount);
    m_nMean2 = int(nSum2 / m_nCount);
    m_nMeanValue = int(nSumValue / m_nCount);
}

// The square root spreads the reduction over both axes. For 4000 x 3000 the quotient is 240, the
// root of 241 is 15.5 and the step 16, giving 250 x 187 samples. Below 100,000 pixels the step
// stays 1.
int CImageStatistics::samplingStep(int nWidth, int nHeight)
{
    const int64_t nPixels = int64_t(std::max(nWidth, 0)) * std::max(nHeight, 0);
    return int(std::sqrt(double(nPixels / 50000 + 1)) + 0.5);
}

double CImageStatistics::darkSceneScore() const
{
    // The score lies in [0, 1], so the initial -1 marks it as not yet computed.
    if (m_fDarkSceneScore >= 0)
        return m_fDarkSceneScore;
    const int64_t nQuota = int64_t(m_nCount) * 80 / 100;
    int nQuantile = 0;
    int64_t nSum = 0;
    for (int i = 0; i < 256; ++i)
    {
        nSum += m_anLuma[i];
        nQuantile = i;
        if (nSum >= nQuota)
            break;
    }
    const double fDark = bandFraction(m_anLuma, m_nCount, 0, 0.1);
    const double fBright0 = bandFraction(m_anChannel0, m_nCount, 0.4, 1);
    const double fBright1 = bandFraction(m_anChannel1, m_nCount, 0.4, 1);
    const double fBright2 = bandFraction(m_anChannel2, m_nCount, 0.4, 1);
    // a is full while the 80 % luma quantile is at most 95; b falls to 0 once a third of the
    // samples lie in bins 0 to 26; a fifth of bright samples in one channel cancels everything.
    // Quantile 60, dark share 0.4 and bright share 0.05 give 1 - 0 - 0.25 = 0.75. Without samples
    // a and b are both 1 and the score is 0.
    const double a = std::min((1 - nQuantile / 255.0) * 1.6, 1.0);
    const double b = std::max(1 - 3 * fDark, 0.0);
    const double c = std::max({fBright0, fBright1, fBright2});
    m_fDarkSceneScore = g_boundedValue(a - b - 5 * c, 0, 1);
    return m_fDarkSceneScore;
}

int max3u8(int a, int b, int c)
{
    return std::max(a, std::max(b, c));
}

double bandFraction(const int* pHistogram, int nCount, double fFrom, double fTo)
{
    if (!pHistogram || nCount <= 0)
        return 0;
    const int nFirst = std::max(g_roundedInt(fFrom * 255, 0, 255), 0);
    const int nLast = std::min(g_roundedInt(fTo * 255, 0, 255), 255);
    int64_t nSum = 0;
    for (int i = nFirst; i <= nLast; ++i)
        nSum += pHistogram[i];
    return double(nSum) / nCount;
}

void findPercentiles(double* pBlack, double* pWhite, const int* pHistogram, int nClipCount)
{
    // Both walks are bounded to the 256 bins: an empty histogram would otherwise run past either end.
    double fBlack = 0;
    double fWhite = 1;
    int64_t nSum = 0;
    for (int i = 0; i < 256; ++i)
    {
        nSum += pHistogram[i];
        // With a clip count of 0 the sum test alone would stop at the end bin even if empty;
        // requiring a non-zero sum finds the outermost occupied bin.
        if (nSum >= nClipCount && nSum != 0)
        {
            fBlack = i / 255.0;
            break;
        }
    }
    nSum = 0;
    for (int i = 255; i >= 0; --i)
    {
        nSum += pHistogram[i];
        if (nSum >= nClipCount && nSum != 0)
        {
            fWhite = i / 255.0;
            break;
        }
    }
    if (pBlack)
        *pBlack = fBlack;
    if (pWhite)
        *pWhite = fWhite;
}

void channelCurve(uint8_t* pOut, double fBlack, double fWhite, double fOffset, double fMiddle)
{
    // Heavy clipping can bring the two points together or even cross them; the full range then
    // replaces them, which keeps the divisor below positive.
    if (fWhite - fBlack < 0.001)
    {
        fBlack = 0;
        fWhite = 1;
    }
    const double fRange = fWhite - fBlack;
    double x = 0;
    for (int i = 0; i < 256; ++i, x += 1.0 / 255)
    {
        const double r = (x - fBlack) / fRange;
        if (r < 0)
        {
            pOut[i] = 0;
            continue;
        }
        if (r > 1)
        {
            pOut[i] = 255;
            continue;
        }
        const double fFromMiddle = x - fMiddle;
        double t = 0;
        // t runs from -1 at black through 0 at the middle to 1 at white, so the offset acts fully
        // in the middle and fades to nothing at both ends. With black 0, white 1, middle 0.5 and
        // offset 0.1, entry 64 gets about 0.075 added and becomes 83. Neither divisor can be 0,
        // since x already lies between black and white here.
        if (fFromMiddle != 0)
            t = x < fMiddle ? fFromMiddle / (fMiddle - fBlack) : fFromMiddle / (fWhite - fMiddle);
        const double u = g_boundedValue(r + fOffset * (1 - t * t), 0, 1);
        pOut[i] = uint8_t(int(u * 255 + 0.5));
    }
}

double g_castFactor(int nChannel, double fDeviation, const double castTable[6])
{
    // The table runs from channel 2 down to channel 0, positive deviations first: channel 0 below
    // grey reads entry 3 + 2 = 5.
    const int nIndex = (fDeviation > 0 ? 0 : 3) + (2 - nChannel);
    return fDeviation * castTable[nIndex];
}

namespace
{
// log10(stretch) / log10(0.5), the logarithms in single precision: 0.5 gives 1, 1 gives 0, 0 gives 100.
double stretchExponent(double fStretch)
{
    if (fStretch == 0)
        return 100;
    return double(std::log10(float(fStretch))) / double(std::log10(0.5f));
}

double rangePosition(double x, double fLow, double fHigh)
{
    return (x - fLow) / std::max(fHigh - fLow, 0.001);
}
} // namespace

std::vector<uint8_t> buildLevelsLut(const CImageStatistics& statistics, double fCastStrength, double fDarkLiftOn,
                                    const double balance[3], const double castTable[6], double fLevelsStretch,
                                    double fAutoStretch, double fDarkLift, double fCuttingLevel)
{
    // Two stretches of 0.5 give p = 1, and 0.25 with 0.5 gives 2. The floor keeps the exponent
    // positive when either stretch is 1, whose exponent is 0.
    const double p = std::max(stretchExponent(fAutoStretch) * stretchExponent(fLevelsStretch), 0.0001);

    const int nClip = g_roundedInt(statistics.count() * fCuttingLevel, 0, statistics.count());
    const int* apHistograms[3] = {statistics.histogramChannel0(), statistics.histogramChannel1(),
                                  statistics.histogramChannel2()};
    double b[3], w[3], bL, wL;
    for (int k = 0; k < 3; ++k)
        findPercentiles(&b[k], &w[k], apHistograms[k], nClip);
    findPercentiles(&bL, &wL, statistics.lumaHistogram(), nClip);

    const double R = std::pow(wL - bL, p / 2);
    double bs[3], ws[3];
    for (int k = 0; k < 3; ++k)
    {
        // The end points move only part of the way to the measured ones, and a channel that
        // already reaches 0 or 1 keeps that end. With p = 1, b and bL 0.1 and wL 0.9, R is 0.894
        // and the black point used is 0.072.
        bs[k] = R * b[k] * std::pow((1 - b[k]) * (1 - bL), p);
        ws[k] = 1 - R * std::pow(w[k] * wL, p) * (1 - w[k]);
    }

    const double I = (ws[0] + ws[1] + ws[2]) / 3;
    const double J = (bs[0] + bs[1] + bs[2]) / 3;
    const double K = 1 / (I - J);
    const double L = (I + J) / 2;
    const double M = -J * K;
    const double N = std::max((1 - K) * L - M, 0.0);

    const int anMeans[3] = {statistics.meanChannel0(), statistics.meanChannel1(), statistics.meanChannel2()};
    const double S = (anMeans[0] + anMeans[1] + anMeans[2]) / 765.0;
    double r[3], c[3];
    for (int k = 0; k < 3; ++k)
    {
        const double d = anMeans[k] / 255.0 - S;
        // The shift that brings this channel's stretched value at L to the common midpoint, so
        // that channels with different ranges agree there.
        r[k] = (K * L + M) - rangePosition(L, bs[k], ws[k]);
        c[k] = g_castFactor(k, d, castTable);
    }

    const double m = (c[0] + c[1] + c[2]) / 3;
    const double g = std::max({std::fabs(c[0] - m), std::fabs(c[1] - m), std::fabs(c[2] - m), 0.00001});
    const double h = 0.05 / g;
    // Strength 0 leaves the factor at 1. The spread g of the cast terms sets the reach: at 0.05, h
    // is 1 and strengths 1 and -1 give 3 and -3; at 0.1 a positive strength changes nothing.
    const double F = fCastStrength > 0 ? 1 + fCastStrength * ((2 * h - 1) * 2) : 1 + fCastStrength * ((h + 1) * 2);

    // The balance shifts come in the order channel 2, 1, 0.
    const double o[3] = {r[0] - F * c[0] + 0.3 * balance[2], r[1] - F * c[1] + 0.3 * balance[1],
                         r[2] - F * c[2] + 0.3 * balance[0]};
    const double G = (0.1 * anMeans[0] + 0.6 * anMeans[1] + 0.3 * anMeans[2]) / 255;
    // The weights add up to 1, so adding W to all three offsets makes their weighted mean exactly
    // N: cast and balance shift colour without moving this brightness. The dark lift comes on top,
    // for example 0.1 for G = 0.3, a lift of 0.5 and the switch at 1.
    double W = 0.1 * (N - o[0]) + 0.6 * (N - o[1]) + 0.3 * (N - o[2]);
    if (G < 0.5)
        W += (0.5 - G) * fDarkLift * fDarkLiftOn;

    std::vector<uint8_t> table(768);
    for (int k = 0; k < 3; ++k)
        channelCurve(table.data() + k * 256, bs[k], ws[k], o[k] + W, L);
    return table;
}

std::vector<uint8_t> composeLuts(const uint8_t* pTone, const uint8_t* pLevels)
{
    std::vector<uint8_t> table(768);
    for (int k = 0; k < 3; ++k)
    {
        uint8_t* pOut = table.data() + k * 256;
        if (pLevels && pTone)
        {
            const uint8_t* pChannel = pLevels + k * 256;
            // The tone result is the index into the levels curve; swapping the two lookups would
            // give a different table.
            for (int i = 0; i < 256; ++i)
                pOut[i] = pChannel[pTone[i]];
        }
        else if (pLevels)
            std::memcpy(pOut, pLevels + k * 256, 256);
        else if (pTone)
            std::memcpy(pOut, pTone, 256);
        else
            for (int i = 0; i < 256; ++i)
                pOut[i] = uint8_t(i);
    }
    return table;
}
