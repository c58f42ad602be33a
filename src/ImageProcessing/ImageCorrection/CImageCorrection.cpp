/*
 * Turns a set of correction values into lookup data and runs that data over the pixels of a
 * picture region. Setters, copying and the automatic fix write the stored values; prepare then
 * hands them to the adjuster as one record and builds a separate 256-entry table for saturation.
 * Apply clips the region and chains the adjuster with the saturation pass, in the order chosen at
 * construction. A changed value therefore needs a new prepare before it shows in the pixels. The
 * helpers at the top convert a pixel to hue, saturation and lightness and back for the branch that
 * lowers saturation.
 */
#include "ImageCorrection/CImageCorrection.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

namespace
{
// Serves both as the smallest change worth storing and as the distance from 0 within which a value
// counts as neutral.
constexpr double g_fParamStep = 0.001;

bool isPicture(const cv::Mat& image)
{
    return !image.empty() && image.depth() == CV_8U && (image.channels() == 3 || image.channels() == 4);
}

// The range of each parameter: the local correction values and sharpness do not go below 0.
double lowBound(int nIndex)
{
    switch (nIndex)
    {
    case CImageCorrection::PARAM_SHARPNESS:
    case CImageCorrection::PARAM_HIGHLIGHTS:
    case CImageCorrection::PARAM_SHADOWS:
    case CImageCorrection::PARAM_DEEP_SHADOWS:
        return 0;
    default:
        return -1;
    }
}

int roundedHalfAway(double fValue)
{
    return int(std::lround(fValue));
}

// Keeps a result inside a byte before it is narrowed; without it 260 would wrap to 4.
int bounded8(int nValue)
{
    return std::clamp(nValue, 0, 255);
}

// Hue, saturation and lightness on 0 .. 255, as the saturation pass counts them.
void rgbToHsl(int r, int g, int b, int* pH, int* pS, int* pL)
{
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const double l = (mx + mn) / 2.0;
    // Greys leave here because their spread is 0 and the hue formula below divides by it.
    if (mx == mn)
    {
        *pH = 0;
        *pS = 0;
        *pL = roundedHalfAway(l);
        return;
    }
    // The spread is a double so that the divisions below keep their fractions. For red 200, green
    // 100, blue 50 it is 150, lightness is 125, saturation is 150 * 255 / 250 = 153 and hue is 50
    // / 150 * 42.5, rounded to 14. Saturation stays within 0 .. 255, which the caller relies on
    // when it indexes the table with it.
    const double d = mx - mn;
    // 511, not 510: the original scale, kept so that results match pixel for pixel.
    const double s = l < 128 ? d * 255 / (mx + mn) : d * 255 / (511 - mx - mn);
    double h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    // One sixth of the 255-step hue circle is 42.5, so red sits at 0, green at 85 and blue at 170.
    // Hues between red and blue come out negative and are wrapped: -14.17 becomes 240.83.
    h *= 42.5;
    if (h < 0)
        h += 255;
    if (h > 255)
        h -= 255;
    *pH = roundedHalfAway(h);
    *pS = roundedHalfAway(s);
    *pL = roundedHalfAway(l);
}

// Gives one colour channel at hue h: it climbs from t1 to t2 over the first sixth of the circle,
// holds t2 up to the half, falls back over the next sixth and stays at t1 for the rest. The caller
// shifts the hue by 85 either way, so one wrap is enough to bring it back into range.
int hslChannel(double h, double t1, double t2)
{
    if (h > 255)
        h -= 255;
    if (h < 0)
        h += 255;
    double v;
    if (h < 42.5)
        v = t1 + (t2 - t1) * h / 42.5;
    else if (h < 127.5)
        v = t2;
    else if (h < 170)
        v = t1 + (t2 - t1) * (170 - h) / 42.5;
    else
        v = t1;
    return roundedHalfAway(v * 255);
}

void hslToRgb(int h, int s, int l, int* pR, int* pG, int* pB)
{
    if (s == 0)
    {
        *pR = *pG = *pB = l;
        return;
    }
    // t2 and t1 are the highest and lowest channel as fractions of 1. Hue 14, saturation 153 and
    // lightness 125 give 0.784 and 0.196, hence 200, 99 and 50. The green of 99 against an
    // original 100 comes from the rounded hue, so a round trip can move a channel slightly.
    const double t2 = l < 128 ? l * (255.0 + s) / 65025 : (l + s - l * s / 255.0) / 255;
    const double t1 = l / 127.5 - t2;
    *pR = hslChannel(h + 85.0, t1, t2);
    *pG = hslChannel(h, t1, t2);
    *pB = hslChannel(h - 85.0, t1, t2);
}
} // namespace

CImageCorrection::CImageCorrection(bool bSaturationFirst) : m_bSaturationFirst(bSaturationFirst) {}

CImageCorrection::~CImageCorrection() = default;

bool CImageCorrection::setParam(int nIndex, double fValue)
{
    if (nIndex < 0 || nIndex >= PARAM_COUNT)
        return false;
    const double fBounded = std::clamp(fValue, lowBound(nIndex), 1.0);
    // The comparison is with the stored value, not the last one offered, so a slow drift is still
    // taken once it adds up to more than the step. Written as a negation, it also turns away a
    // NaN.
    if (!(std::fabs(fBounded - m_afParams[nIndex]) > g_fParamStep))
        return false;
    m_afParams[nIndex] = fBounded;
    return true;
}

// Copies neither the pass order, which is fixed at construction, nor the prepared tables, so the
// receiver needs its own prepare before it can apply these values.
void CImageCorrection::copyValuesFrom(const CImageCorrection& other)
{
    std::copy(std::begin(other.m_afParams), std::end(other.m_afParams), std::begin(m_afParams));
    m_fStretchStrength = other.m_fStretchStrength;
    m_bAutoLevels = other.m_bAutoLevels;
    m_bLocalCorrection = other.m_bLocalCorrection;
}

void CImageCorrection::resetValues()
{
    // Writes the zeros directly, since setParam would leave a stored value that lies within the
    // step of 0. Tables already prepared stay in force until the next prepare.
    std::fill(std::begin(m_afParams), std::end(m_afParams), 0.0);
    m_bAutoLevels = false;
    m_bLocalCorrection = false;
}

double CImageCorrection::param(int nIndex) const
{
    return nIndex >= 0 && nIndex < PARAM_COUNT ? m_afParams[nIndex] : 0;
}

bool CImageCorrection::setFlag(int nIndex, bool bValue)
{
    if (nIndex == FLAG_AUTO_LEVELS)
    {
        // The comparison has to come before the assignment, or the change would be lost.
        const bool bChanged = m_bAutoLevels != bValue;
        m_bAutoLevels = bValue;
        return bChanged;
    }
    if (nIndex == FLAG_LOCAL_CORRECTION)
    {
        const bool bChanged = m_bLocalCorrection != bValue;
        m_bLocalCorrection = bValue;
        // The switch alone changes nothing on the picture while the local values are all zero.
        return bChanged && (m_afParams[PARAM_HIGHLIGHTS] > g_fParamStep || m_afParams[PARAM_SHADOWS] > g_fParamStep ||
                            m_afParams[PARAM_DEEP_SHADOWS] > g_fParamStep);
    }
    return false;
}

bool CImageCorrection::flag(int nIndex) const
{
    if (nIndex == FLAG_AUTO_LEVELS)
        return m_bAutoLevels;
    if (nIndex == FLAG_LOCAL_CORRECTION)
        return m_bLocalCorrection;
    return false;
}

double CImageCorrection::brightnessToGamma(double fBrightness)
{
    // autoAdjust stores brightness without bounding it, so the bound is applied here; it keeps the
    // exponent within 0.5 .. 2. For example -0.5 gives 1.5 and 0.5 gives 0.75.
    const double x = std::clamp(fBrightness, -1.0, 1.0);
    if (std::fabs(x) < g_fParamStep)
        return 1;
    return x < 0 ? 1 - x : 1 - x / 2;
}

CImageProcessingParams CImageCorrection::processingParams() const
{
    // Starting from the defaults gives a value to the fields not set below. Saturation is one of
    // them: it travels through the table built in prepare instead of the record.
    CImageProcessingParams record = CAdjustImage::defaultParams();
    record.m_fContrast = m_afParams[PARAM_CONTRAST];
    record.m_fGamma = brightnessToGamma(m_afParams[PARAM_BRIGHTNESS]);
    record.m_fHighLights = m_afParams[PARAM_HIGHLIGHTS];
    record.m_fShadows = m_afParams[PARAM_SHADOWS];
    record.m_fDeepShadows = m_afParams[PARAM_DEEP_SHADOWS];
    record.m_fCyanRed = m_afParams[PARAM_CYAN_RED];
    record.m_fMagentaGreen = m_afParams[PARAM_MAGENTA_GREEN];
    record.m_fYellowBlue = m_afParams[PARAM_YELLOW_BLUE];
    record.m_bAutoLevels = m_bAutoLevels;
    record.m_bLocalCorrection = m_bLocalCorrection;
    record.m_fAutoStretch = m_fStretchStrength;
    return record;
}

bool CImageCorrection::prepare(const cv::Mat& image)
{
    QElapsedTimer timer;
    timer.start();

    CImageProcessingParams record = processingParams();
    m_oAdjuster.prepare(image, &record);

    const double fSaturation = m_afParams[PARAM_SATURATION];
    // Kept beside the table because applySaturation picks its branch by sign, and the live
    // parameter may have changed since the table was built.
    m_fPreparedSaturation = fSaturation;
    if (std::fabs(fSaturation) < g_fParamStep)
        m_pSaturationTable.reset();
    else
    {
        if (!m_pSaturationTable)
            m_pSaturationTable = std::make_unique<uint8_t[]>(256);
        // Each entry is its index shifted by k and bounded. Saturation 0.5 gives k = 127, so 100
        // maps to 227 and 200 to 255; -0.5 gives k = -127, so 100 maps to 0. A saturation smaller
        // than 1/255 gives k = 0 and a table that maps each index to itself.
        const int k = int(255 * fSaturation); // truncated toward zero
        for (int i = 0; i < 256; ++i)
            m_pSaturationTable[size_t(i)] = uint8_t(bounded8(i + k));
    }

    if (g_bLogging)
        qDebug().nospace() << "CImageCorrection::prepare time = " << timer.elapsed();
    return true;
}

bool CImageCorrection::prepare(CFIBitmap* pBitmap)
{
    if (!pBitmap || pBitmap->isEmpty())
    {
        ASSERT(pBitmap && !pBitmap->isEmpty());
        return false;
    }
    return prepare(pBitmap->toMat());
}

void CImageCorrection::apply(const cv::Mat& src, cv::Mat dst, const cv::Rect& region)
{
    if (!isPicture(src) || !isPicture(dst))
    {
        ASSERT(isPicture(src) && isPicture(dst));
        return;
    }
    // The region is clipped to each picture separately. If the two pictures differ in size the
    // clipped parts may differ too, and applySaturation then refuses them.
    const cv::Rect sourceRegion = region & cv::Rect(0, 0, src.cols, src.rows);
    const cv::Rect destinationRegion = region & cv::Rect(0, 0, dst.cols, dst.rows);
    if (sourceRegion.empty() || destinationRegion.empty())
        return;
    try
    {
        if (m_bSaturationFirst)
        {
            if (m_pSaturationTable)
            {
                applySaturation(src(sourceRegion), dst(destinationRegion));
                // The adjuster reads dst here, not src, because dst already holds the saturated
                // pixels; reading src would discard that pass.
                m_oAdjuster.apply(dst, dst, region);
            }
            else
                m_oAdjuster.apply(src, dst, region);
        }
        else
        {
            m_oAdjuster.apply(src, dst, region);
            // A header over the same pixels, so the saturation pass works in place on what the
            // adjuster has just written. Without a prepared table that pass returns at once.
            cv::Mat target = dst(destinationRegion);
            applySaturation(target, target);
        }
    }
    catch (const cv::Exception& e)
    {
        // An OpenCV failure ends here: the caller gets no result value, and dst may already hold
        // the output of the first pass.
        LOG(1, "CImageCorrection::apply: %s", e.what());
    }
}

void CImageCorrection::apply(CFIBitmap* pSource, CFIBitmap* pDestination, const QRect& rect)
{
    if (!pSource || !pDestination || pSource->isEmpty() || pDestination->isEmpty())
    {
        ASSERT(pSource && pDestination && !pSource->isEmpty() && !pDestination->isEmpty());
        return;
    }
    const cv::Mat src = pSource->toMat();
    apply(src, pDestination->toMat(), g_toCvRect(rect, src.size()));
}

void CImageCorrection::applySaturation(const cv::Mat& src, cv::Mat dst)
{
    const uint8_t* t = m_pSaturationTable.get();
    if (!t || !(std::fabs(m_fPreparedSaturation) > 0) || !isPicture(src) || !isPicture(dst))
        return;
    if (src.size() != dst.size())
    {
        ASSERT(0);
        if (g_bLogging)
            qDebug().nospace() << "CImageCorrection::applySaturation sRoi = " << src.cols << "x" << src.rows << " dest "
                               << dst.cols << "x" << dst.rows;
        return;
    }
    const bool bLess = m_fPreparedSaturation < 0;
    const int nSourceStep = src.channels();
    const int nDestinationStep = dst.channels();
    const bool bAlpha = nDestinationStep == 4;
    for (int y = 0; y < src.rows; ++y)
    {
        // Row pointers are fetched for each line because a region's rows are not contiguous in
        // memory.
        const uint8_t* s = src.ptr<uint8_t>(y);
        uint8_t* d = dst.ptr<uint8_t>(y);
        for (int x = 0; x < src.cols; ++x, s += nSourceStep, d += nDestinationStep)
        {
            // All three channels are read before any is written, which lets source and destination
            // be the same pixels.
            int b = s[0], g = s[1], r = s[2];
            if (bLess)
            {
                int h, sat, l;
                rgbToHsl(r, g, b, &h, &sat, &l);
                // Saturation is lowered through the table while hue and lightness are kept. With k
                // = -127 the pixel 200, 100, 50 goes from saturation 153 to 26 and becomes 138,
                // 121, 112.
                hslToRgb(h, t[sat], l, &r, &g, &b);
            }
            else
            {
                const int v = std::max({r, g, b});
                const int w = t[v];
                // A pixel whose largest channel is 255 maps to itself and stays unchanged, and
                // black is skipped because v is the divisor below.
                if (w != v && v > 0)
                {
                    // The largest channel keeps its value; the distances of the others from it grow by w / v.
                    const int m = 255 - v;
                    const auto widened = [&](int c)
                    {
                        const int u = 255 - c;
                        // With k = 127 and the pixel 200, 100, 50, v is 200, w is 255 and m is 55.
                        // Green becomes 255 - (55 + 100 * 255 / 200) = 73, blue becomes 9 and red
                        // stays 200. The minimum stops a channel at 0, and multiplying before
                        // dividing keeps the integer precision.
                        return 255 - std::min(m + (u - m) * w / v, 255);
                    };
                    r = widened(r);
                    g = widened(g);
                    b = widened(b);
                }
            }
            d[0] = uint8_t(bounded8(b));
            d[1] = uint8_t(bounded8(g));
            d[2] = uint8_t(bounded8(r));
            if (bAlpha)
                d[3] = 255;
        }
    }
}

bool CImageCorrection::autoAdjust(CFIBitmap* pBitmap)
{
    if (!pBitmap || pBitmap->isEmpty())
        return true;
    std::unique_ptr<CImageProcessingParams> record = m_oAdjuster.calcAutoParams(pBitmap->toMat(), true, true);
    if (!record)
        return true;
    // The results are stored as they come, past setParam's bounds and step. Sharpness keeps its
    // value, and the tables are not rebuilt, so a prepare must follow.
    m_bAutoLevels = record->m_bAutoLevels;
    m_bLocalCorrection = record->m_bLocalCorrection;
    // The analysis puts a brightness in the engine's own scale into the gamma field, not an exponent.
    m_afParams[PARAM_BRIGHTNESS] = record->m_fGamma;
    m_afParams[PARAM_CONTRAST] = record->m_fContrast;
    m_afParams[PARAM_SATURATION] = record->m_fSaturation;
    m_afParams[PARAM_HIGHLIGHTS] = record->m_fHighLights;
    m_afParams[PARAM_SHADOWS] = record->m_fShadows;
    m_afParams[PARAM_DEEP_SHADOWS] = record->m_fDeepShadows;
    m_afParams[PARAM_CYAN_RED] = record->m_fCyanRed;
    m_afParams[PARAM_MAGENTA_GREEN] = record->m_fMagentaGreen;
    m_afParams[PARAM_YELLOW_BLUE] = record->m_fYellowBlue;
    m_fStretchStrength = record->m_fAutoStretch;
    return true;
}

const uint8_t* CImageCorrection::lookupTable() const
{
    return m_oAdjuster.toneLut();
}

// The statistics count byte positions (0 blue, 2 red); the engine answers red first.
int CImageCorrection::meanChannel0() const
{
    const CImageStatistics* pStatistics = m_oAdjuster.statistics();
    return pStatistics ? pStatistics->meanChannel2() : -1;
}

int CImageCorrection::meanChannel1() const
{
    const CImageStatistics* pStatistics = m_oAdjuster.statistics();
    return pStatistics ? pStatistics->meanChannel1() : -1;
}

int CImageCorrection::meanChannel2() const
{
    const CImageStatistics* pStatistics = m_oAdjuster.statistics();
    return pStatistics ? pStatistics->meanChannel0() : -1;
}

void CImageCorrection::balanceShifts(double a, double b, double c, double* p, double* q, double* r)
{
    double fR = (0.5 - a) * 2;
    double fQ = (0.5 - b) * 2;
    double fP = (0.5 - c) * 2;
    // Taken before either block changes the shifts. Levels 0.2, 0.3 and 0.4 give r 0.6, q 0.4 and
    // p 0.2; with k = 0.2 they become 0.4, 0.2 and 0. That zero also keeps the second block from
    // running. Shifts of mixed sign, or with one already at 0, pass through unchanged.
    const double k = std::min({std::fabs(fP), std::fabs(fQ), std::fabs(fR)});
    if (fP > 0 && fQ > 0 && fR > 0)
    {
        fP -= k;
        fQ -= k;
        fR -= k;
    }
    if (fP < 0 && fQ < 0 && fR < 0)
    {
        fP += k;
        fQ += k;
        fR += k;
    }
    // Each output pointer may be null when the caller does not need that shift.
    if (p)
        *p = fP;
    if (q)
        *q = fQ;
    if (r)
        *r = fR;
}
