/*
 * Builds a small map of how dark each neighbourhood is, plus the measures that go with it. The
 * constructor resamples the picture into planar rows and reads the luma points from their
 * histogram; analyse averages 4 x 4 blocks of those samples into mask values, row means and a skin
 * share, derives the score, frees the samples and smooths the mask. Gains are applied to a
 * separate copy, so they can be changed repeatedly without wearing down the smoothed mask. They
 * are not remembered: setGains before analysis has no effect, and scaledMask later falls back to
 * its defaults.
 */
#include "ImageCorrection/SAF/ToneMask.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ImageCorrection/SAF/ImageStatistics.h"
#include "ImageCorrection/SAF/NumericSafety.h"
#include "tools/CLogger.h"

namespace
{
// Keeps the sample grid a whole number of 4 x 4 blocks: 447 becomes 448, and 448 stays.
int alignUp4(int x)
{
    return (x + 3) & ~3;
}

std::array<uint8_t, 256> buildMaskCurve()
{
    std::array<uint8_t, 256> curve{};
    const double fScale = std::pow(127.5, 1.5);
    // Fills the curve outwards from the middle in mirrored pairs. The power 2.5 keeps it flat
    // there: luma 64 gives 149 and luma 191 gives 105, only 22 steps either side of 127. Adding
    // 0.49 and not 0.5 holds the top entry at 254, so 127 remains the exact centre of the range.
    for (int i = 0; i < 128; ++i)
    {
        const double v = std::pow(i + 0.5, 2.5) / fScale;
        curve[127 - i] = uint8_t(int(127 + v + 0.49));
        curve[128 + i] = uint8_t(int(127 - v + 0.49));
    }
    return curve;
}

// (768, 256) at the ends of a line, (128, 768, 128) inside; a line of one value stays as it is.
void smoothLine(const uint8_t* pIn, int nInStride, uint8_t* pOut, int nOutStride, int nLength)
{
    if (nLength < 2)
    {
        if (nLength == 1)
            pOut[0] = pIn[0];
        return;
    }
    // The weights of each formula add up to 1024, so a uniform line passes unchanged. Input and
    // output must be different buffers, because a later step still reads the unsmoothed previous
    // value.
    pOut[0] = uint8_t((768 * pIn[0] + 256 * pIn[nInStride]) >> 10);
    for (int i = 1; i < nLength - 1; ++i)
    {
        const int nPrevious = pIn[(i - 1) * nInStride];
        const int nCurrent = pIn[i * nInStride];
        const int nNext = pIn[(i + 1) * nInStride];
        pOut[i * nOutStride] = uint8_t((128 * nPrevious + 768 * nCurrent + 128 * nNext) >> 10);
    }
    const int nLast = nLength - 1;
    pOut[nLast * nOutStride] = uint8_t((768 * pIn[nLast * nInStride] + 256 * pIn[(nLast - 1) * nInStride]) >> 10);
}
} // namespace

CToneMask::CToneMask(const cv::Mat& image, bool bAnalyse)
{
    const int nChannels = image.channels();
    if (image.empty() || image.depth() != CV_8U || (nChannels != 3 && nChannels != 4))
    {
        ASSERT(!image.empty() && image.depth() == CV_8U && (nChannels == 3 || nChannels == 4));
        return;
    }
    const int w = image.cols;
    const int h = image.rows;
    const double a = double(w) / h;
    // At least one block of samples either way, however thin the picture.
    m_nSampleWidth = std::max(alignUp4(int(std::sqrt(150000 / a) * a)), 4);
    m_nSampleHeight = std::max(alignUp4(int(m_nSampleWidth / a)), 4);
    const int sw = m_nSampleWidth;
    const int sh = m_nSampleHeight;

    // 16.16 steps in 64 bits: w·65536 passes the int range above 32767 pixels.
    const int64_t sx = (int64_t(w) << 16) / sw;
    const int64_t sy = (int64_t(h) << 16) / sh;
    const int nPixelBytes = nChannels == 3 ? 3 : 4;

    m_samples.resize(size_t(sw) * sh * 3);
    int anHistogram[256] = {};
    uint16_t* pSample = m_samples.data();
    int64_t py = 0;
    for (int i = 0; i < sh; ++i, py += sy, pSample += 3 * sw)
    {
        const uint8_t* pRow = image.ptr<uint8_t>(int(py >> 16));
        int64_t px = 0;
        for (int j = 0; j < sw; ++j, px += sx)
        {
            const uint8_t* pPixel = pRow + (px >> 16) * nPixelBytes;
            ++anHistogram[g_statisticsLuma(pPixel[0], pPixel[1], pPixel[2])];
            pSample[j] = pPixel[0];
            pSample[sw + j] = pPixel[1];
            pSample[2 * sw + j] = pPixel[2];
        }
    }

    // One percent of the samples, the number that must be passed from either end before a luma
    // point is set, so a few stray pixels do not decide it.
    const int64_t t = int64_t(double(sw) * sh * 0.01);
    int64_t nSum = 0;
    int nBin = 0;
    for (nBin = 0; nBin < 255; ++nBin)
    {
        nSum += anHistogram[nBin];
        if (nSum >= t)
            break;
    }
    m_fBlackPoint = nBin / 255.0;
    nSum = 0;
    for (nBin = 255; nBin > 0; --nBin)
    {
        nSum += anHistogram[nBin];
        if (nSum >= t)
            break;
    }
    m_fWhitePoint = nBin / 255.0;

    if (bAnalyse)
        analyse();
}

const uint8_t* CToneMask::maskCurve()
{
    static const std::array<uint8_t, 256> s_curve = buildMaskCurve();
    return s_curve.data();
}

bool CToneMask::isSkinTone(int nRed, int nGreen, int nBlue)
{
    const double r = nRed / 255.0;
    const double g = nGreen / 255.0;
    const double b = nBlue / 255.0;
    const double v = std::max({r, g, b});
    const double fRange = v - std::min({r, g, b});
    // Black and greys have no hue, and the divisions below need a non-zero range.
    if (v <= 0 || fRange <= 0)
        return false;
    double fHue;
    if (v == r)
        fHue = 60 * (g - b) / fRange;
    else if (v == g)
        fHue = 60 * ((b - r) / fRange + 2);
    else
        fHue = 60 * ((r - g) / fRange + 4);
    if (fHue < 0)
        fHue += 360;
    // The band wraps around red, from 350 to 30 degrees; dim and nearly grey colours are excluded.
    // Red 200, green 150, blue 130 has hue 17 and saturation 0.35 and counts as skin.
    return (fHue < 30 || fHue > 350) && v > 0.2 && fRange / v > 0.1;
}

void CToneMask::analyse()
{
    // A second call ends here, since the first one released the samples.
    if (m_samples.empty())
        return;
    const int sw = m_nSampleWidth;
    const int W = sw / 4;
    const int H = m_nSampleHeight / 4;
    const uint8_t* pCurve = maskCurve();
    m_nMaskWidth = W;
    m_nMaskHeight = H;
    m_mask.assign(size_t(W) * H, 0);
    std::vector<int> rowSums(size_t(H) * 3, 0);
    int64_t nSkinBlocks = 0;

    for (int r = 0; r < H; ++r)
    {
        const uint16_t* pBlockRows = m_samples.data() + size_t(r) * 4 * 3 * sw;
        for (int c = 0; c < W; ++c)
        {
            int anMeans[3];
            for (int k = 0; k < 3; ++k)
            {
                int nSum = 0;
                for (int y = 0; y < 4; ++y)
                {
                    const uint16_t* pValues = pBlockRows + size_t(y) * 3 * sw + size_t(k) * sw + 4 * c;
                    nSum += pValues[0] + pValues[1] + pValues[2] + pValues[3];
                }
                anMeans[k] = nSum >> 4;
                rowSums[size_t(r) * 3 + k] += anMeans[k];
            }
            const int m0 = anMeans[0], m1 = anMeans[1], m2 = anMeans[2];
            if (isSkinTone(m2, m1, m0))
                ++nSkinBlocks;
            int l = (256 * m0 + 512 * m1 + 256 * m2) >> 10;
            // Blue areas (sky, water) count as less dark than they look, so they are lifted less.
            const int b = m0 - std::max(m1, m2);
            // The lift towards neutral 128 grows until blue leads by 30, then fades out towards
            // 255; both branches give 128 at 30. Means 120, 60, 60 give b = 60 and l = 75, raised
            // to 120.
            if (b > 0 && l < 128)
            {
                if (b <= 30)
                    l = (128 - l) * b / 30 + l;
                else
                    l = (128 - l) * (b - 255) / (-225) + l;
            }
            m_mask[size_t(r) * W + c] = pCurve[l];
        }
    }

    m_fSkinFraction = double(nSkinBlocks) / (double(W) * H);
    // computeScore averages a fifth of the rows; with fewer than five that count would be 0 and
    // the division would fail, so neutral values are set.
    if (H < 5)
    {
        m_fScore = 0;
        m_fMeanLuma = 0.5;
    }
    else
    {
        int64_t nLumaSum = 0;
        for (int r = 0; r < H; ++r)
        {
            int* pRow = &rowSums[size_t(r) * 3];
            for (int k = 0; k < 3; ++k)
                pRow[k] /= W;
            nLumaSum += (128 * pRow[0] + 640 * pRow[1] + 256 * pRow[2]) >> 10;
        }
        m_fMeanLuma = double(nLumaSum) / H / 255;
        // Must come after the mean luma and the skin fraction are stored, because computeScore
        // reads both members.
        m_fScore = computeScore(rowSums, H);
    }

    m_samples.clear();
    m_samples.shrink_to_fit();
    m_gainedMask.clear();
    smooth();
}

void CToneMask::smooth()
{
    const int W = m_nMaskWidth;
    const int H = m_nMaskHeight;
    // The horizontal pass goes into a buffer of its own and the vertical pass writes back, so that
    // no line is smoothed over its own output.
    std::vector<uint8_t> horizontal(m_mask.size());
    for (int y = 0; y < H; ++y)
        smoothLine(m_mask.data() + size_t(y) * W, 1, horizontal.data() + size_t(y) * W, 1, W);
    for (int x = 0; x < W; ++x)
        smoothLine(horizontal.data() + x, W, m_mask.data() + x, W, H);
}

double CToneMask::computeScore(const std::vector<int>& rowMeans, int nRows) const
{
    const int nTop = nRows / 5;
    int64_t nTopSum = 0, nRestSum = 0;
    for (int nVisited = 0; nVisited < nRows; ++nVisited)
    {
        // The visit order decides which end of the picture supplies the first fifth, averaged as
        // e; f is the mean of the other rows.
        const int nRow = m_bFirstRowFirst ? nVisited : nRows - 1 - nVisited;
        const int* a = &rowMeans[size_t(nRow) * 3];
        const int g = (128 * a[0] + 768 * a[1] + 128 * a[2]) >> 10;
        (nVisited < nTop ? nTopSum : nRestSum) += g;
    }
    const int e = int(nTopSum / nTop);
    const int f = int(nRestSum / (nRows - nTop));
    // Only whether the rest is at least as bright as the visited end counts, not by how much.
    double q = e != 0 ? double(f) / e : 1;
    if (q < 1)
        q = 0;
    if (q > 1)
        q = 1;
    const int k = std::clamp(512 - 2 * f, 0, 255);
    const int d = std::clamp(128 - e, 0, 128);
    const double t = d / 128.0;
    const double s = m_fSkinFraction > 0.05 ? 1 : 0;
    const double fLumaFactor = m_fMeanLuma > 0.35 ? 0 : 1;
    // A product of conditions: too little skin, a mean luma above 0.35, a visited end of 128 or
    // brighter, or a rest darker than that end each give 0. With e = 32, f = 64, enough skin and a
    // low mean luma, t is 0.75, its cube 0.42 and the score 0.84.
    const double fResult = s * t * t * t * (k / 255.0) * q * q * fLumaFactor;
    return std::min(2 * fResult, 1.0);
}

void CToneMask::setGains(double fShadowGain, double fHighlightGain)
{
    applyGains(g_boundedValue(fShadowGain, 0, 1), g_boundedValue(fHighlightGain, 0, 1));
}

const uint8_t* CToneMask::scaledMask()
{
    if (m_mask.empty())
        return nullptr;
    if (m_gainedMask.empty())
        applyGains(0.5, 0.25);
    return m_gainedMask.data();
}

void CToneMask::applyGains(double fShadowGain, double fHighlightGain)
{
    if (m_mask.empty())
        return;
    const int Gs = int(fShadowGain * 65536 + 0.5);
    const int Gh = int(fHighlightGain * 65536 + 0.5);
    m_gainedMask.resize(m_mask.size());
    for (size_t i = 0; i < m_mask.size(); ++i)
    {
        const int v = m_mask[i];
        // Scales the distance from neutral 127, values above it by the shadow gain and values
        // below by the highlight gain. With gains 0.5 and 0.25, 254 becomes 190 and 0 becomes 96.
        // Shifting a non-negative distance on both sides makes the rounding go towards 127 each
        // time.
        m_gainedMask[i] = uint8_t(v >= 128 ? ((Gs * (v - 127)) >> 16) + 127 : 127 - (((127 - v) * Gh) >> 16));
    }
}
