/*
 * Corrects tone, levels and local light of 8-bit BGR or BGRA pictures through lookup tables.
 * prepare measures the picture and builds the tables, and apply then runs them over any region; if
 * prepare found nothing to do, apply just copies. With local correction on, apply also shifts each
 * pixel by an interpolated tone mask, weighted by its brightness. calcAutoParams makes a trial
 * correction with these same methods and derives parameters from the luma bands before and after.
 * The engine does not own the picture, and calcAutoParams leaves a cutting level behind for the
 * next prepare.
 */
#include "ImageCorrection/SAF/AdjustImage.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ImageCorrection/SAF/NumericSafety.h"
#include "tools/CLogger.h"

namespace
{
bool isZero(double fValue)
{
    // Parameters closer to zero than this count as switched off, so rounding in stored settings
    // does not trigger a correction.
    return std::fabs(fValue) < 0.0001;
}

bool isCorrectable(const cv::Mat& image)
{
    return !image.empty() && image.depth() == CV_8U && (image.channels() == 3 || image.channels() == 4);
}

cv::Rect clipped(const cv::Rect& region, const cv::Mat& image)
{
    // Source and destination are clipped separately and may come out with different sizes; callers
    // compare the sizes before they pair pixels.
    return region & cv::Rect(0, 0, image.cols, image.rows);
}

// The four quarter bands of a luma histogram: deep shadows, shadows, dark highlights, highlights.
struct SBands
{
    double a[4];
};

SBands lumaBands(const CImageStatistics& statistics)
{
    const int* pLuma = statistics.lumaHistogram();
    const int n = statistics.count();
    // Shares of the pixel count, so bands of a full-size picture and of a reduced copy can be
    // compared directly.
    return SBands{{bandFraction(pLuma, n, 0, 0.25), bandFraction(pLuma, n, 0.25, 0.5),
                   bandFraction(pLuma, n, 0.5, 0.75), bandFraction(pLuma, n, 0.75, 1)}};
}

void traceBands(const char* pTitle, const SBands& bands)
{
    if (!g_bLogging)
        return;
    qDebug().noquote() << pTitle;
    qDebug().nospace().noquote() << "dshadow = " << bands.a[0];
    qDebug().nospace().noquote() << "lshadow = " << bands.a[1];
    qDebug().nospace().noquote() << "dhighlights = " << bands.a[2];
    qDebug().nospace().noquote() << "highlights = " << bands.a[3];
}
} // namespace

// Here -1 marks a strength as not set. prepare has no test for that mark and would take it as a
// real value, so the marked fields must be filled in first.
CImageProcessingParams::CImageProcessingParams(Unset)
    : m_fBrightness(-1), m_fContrast(-1), m_fGamma(-1), m_fReserved(-1), m_fCastStrength(-1), m_fLevelsStretch(-1),
      m_fShadows(-1), m_fHighLights(-1), m_fDeepShadows(-1), m_fCyanRed(-1), m_fMagentaGreen(-1), m_fYellowBlue(-1),
      m_fSaturation(0), m_bAutoLevels(false), m_bLocalCorrection(false), m_fAutoStretch(0.5), m_fDarkLift(0.2)
{
}

CAdjustImage::CAdjustImage() = default;
CAdjustImage::~CAdjustImage() = default;

CImageProcessingParams CAdjustImage::defaultParams()
{
    return CImageProcessingParams();
}

bool CAdjustImage::setImage(const cv::Mat& image)
{
    // A refused picture also clears the stored one, so no old size or pixel pointer is left
    // behind.
    if (!isCorrectable(image))
    {
        m_oImage = cv::Mat();
        m_nWidth = m_nHeight = 0;
        return false;
    }
    // A header without a reference: the engine never keeps a picture alive or frees one.
    m_oImage = cv::Mat(image.rows, image.cols, image.type(), image.data, image.step);
    // The size is stored because applyBSC maps pixel positions to the tone mask by the prepared
    // picture's size, whatever image it is given later.
    m_nWidth = image.cols;
    m_nHeight = image.rows;
    return true;
}

void CAdjustImage::releaseTables()
{
    // Empty tables are a valid state in which apply copies. Statistics and tone mask are kept on
    // purpose apart from these.
    m_toneLut.clear();
    m_levelsLut.clear();
    m_composedLut.clear();
    m_shadowWeights.clear();
}

int CAdjustImage::prepare(const cv::Mat& image, CImageProcessingParams* p)
{
    try
    {
        return prepareUnguarded(image, p);
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CAdjustImage::prepare: %s", e.what());
        // Drops half-built tables, so that a later apply copies the picture and does not mix
        // tables from different stages.
        releaseTables();
        return -1;
    }
}

int CAdjustImage::prepareUnguarded(const cv::Mat& image, CImageProcessingParams* p)
{
    // Done before the checks, so a failed call leaves no tables of an earlier picture in use.
    releaseTables();
    ASSERT(p);
    if (!setImage(image) || !p)
        return -1;

    // Neutral means contrast 0, exponent 1 and added brightness 0, which is why 1 is subtracted
    // from the gamma alone.
    const bool bTonesNeutral = isZero(p->m_fContrast) && isZero(p->m_fGamma - 1) && isZero(p->m_fBrightness);
    const bool bBalanceZero = isZero(p->m_fCyanRed) && isZero(p->m_fMagentaGreen) && isZero(p->m_fYellowBlue);
    const bool bLocalWanted = !isZero(p->m_fShadows) || !isZero(p->m_fHighLights) || !isZero(p->m_fDeepShadows);
    const bool bDoLocal = p->m_bLocalCorrection && bLocalWanted;
    const bool bDoLevels = p->m_bAutoLevels || !bBalanceZero;
    // A return of 0 here is success with empty tables. The local strengths have no effect unless
    // m_bLocalCorrection is set too.
    if (!bDoLevels && !bDoLocal && bTonesNeutral)
        return 0;

    if (!bTonesNeutral)
        m_toneLut = buildToneLut(p->m_fContrast, p->m_fGamma, p->m_fBrightness);
    if (p->m_bLocalCorrection)
        m_pToneMask = std::make_unique<CToneMask>(image, true);
    if (bDoLevels)
    {
        m_pStatistics = std::make_unique<CImageStatistics>(image);
        const double balance[3] = {p->m_fCyanRed, p->m_fMagentaGreen, p->m_fYellowBlue};
        const bool bAuto = p->m_bAutoLevels;
        // Without auto levels the cast, stretch and strength arguments are zero, so of the
        // caller's settings the colour balance drives the table.
        m_levelsLut = buildLevelsLut(*m_pStatistics, bAuto ? p->m_fCastStrength : 0, bAuto ? 1 : 0, balance,
                                     bAuto ? m_afAutoCast : m_afZeroCast, bAuto ? p->m_fLevelsStretch : 0,
                                     p->m_fAutoStretch, p->m_fDarkLift, m_fCuttingLevel);
    }
    // Statistics and tone mask may come from an earlier prepare that this one did not rebuild.
    if (m_pStatistics && m_pToneMask && p->m_bAutoLevels)
    {
        // Scales the caller's m_fShadows in place, so preparing twice with one parameter object
        // scales twice. Scores of 0.5 and 0.2 give 0.5 * 0.8 = 0.4, turning 0.8 into 0.32 and, on
        // a second call, into 0.128.
        m_fShadowFactor = (1 - m_pStatistics->darkSceneScore()) * (1 - m_pToneMask->score());
        p->m_fShadows *= m_fShadowFactor;
    }
    // Has to follow the scaling above, because the mask takes over the shadow strength at this
    // moment.
    if ((bLocalWanted || p->m_bLocalCorrection) && m_pToneMask && m_pToneMask->hasMask())
        m_pToneMask->setGains(p->m_fShadows, p->m_fHighLights);
    m_composedLut = composeLuts(toneLut(), levelsLut());
    // A non-empty weight table is what sends apply to applyBSC; without local correction it stays
    // empty and a mask left from earlier is ignored.
    if (p->m_bLocalCorrection && m_pToneMask)
        m_shadowWeights = buildShadowWeights(m_pToneMask->blackPoint(), m_pToneMask->whitePoint(), p->m_fDeepShadows);
    return 0;
}

std::vector<uint8_t> CAdjustImage::buildToneLut(double c, double e, double b)
{
    // The limits keep the formulas below valid: with c up to 0.5, m = 0.25 + c / 8 stays between
    // 0.25 and 0.3125, so the division by m * m is sound.
    c = std::clamp(c, -0.5, 0.5);
    e = std::clamp(e, 0.1, 10.0);
    b = std::clamp(b, -1.0, 1.0);
    std::vector<uint8_t> table(256);
    // The straight line of slope g through (0.5, 0.5), joined by parabolas where it reaches 0.25 and 0.75.
    const double f = c / 2;
    const double g = 1 / (1 - f);
    const double l = -f * g / 2;
    const double m = (0.25 - l) / g;
    const double o = (0.75 - l) / g;
    // t and u make the parabola start at 0 and meet the line at m in both value and slope, so
    // there is no visible kink. For c = 0.5 the slope g is 4/3, m is 0.3125 and o is 0.6875; for c
    // = 0 the curve is the identity.
    const double t = (g * m - 0.25) / (m * m);
    const double u = g - 2 * t * m;
    // Negative contrast bends each half towards the middle and leaves 0, 0.5 and 1 in place. With
    // c = -0.5, k is 0.75, so 0.25 rises to about 0.297 and 0.75 falls to about 0.703.
    const double k = -1.5 * c;
    double x = 0;
    for (int i = 0; i < 256; ++i, x += 1.0 / 255)
    {
        double fBase;
        if (c >= 0)
        {
            if (x < m)
                fBase = t * x * x + u * x;
            else if (x > o)
                fBase = 1 - (t * (1 - x) * (1 - x) + u * (1 - x));
            else
                fBase = l + g * x;
        }
        else if (x < 0.5)
            fBase = x + k * (0.0625 - (x - 0.25) * (x - 0.25));
        else
            fBase = x - k * (0.0625 - (x - 0.75) * (x - 0.75));
        // Contrast comes first, then the exponent, then the added brightness. An exponent above 1
        // darkens: 0.25 with exponent 2 becomes 0.0625.
        const double fValue = g_boundedValue(std::pow(g_boundedValue(fBase, 0, 1), e) + b, 0, 1);
        table[size_t(i)] = uint8_t(int(fValue * 255 + 0.5));
    }
    return table;
}

std::vector<int> CAdjustImage::buildShadowWeights(double fBlack, double fWhite, double fDeep)
{
    std::vector<int> weights(256, 0);
    // With no range between black and white all weights are 0. The table is still not empty, so
    // apply goes through applyBSC but the mask moves nothing.
    if (fBlack >= fWhite)
        return weights;
    // The exponent of the rising edge: 1 for fDeep = 0 gives a straight ramp, while 0.02 for fDeep
    // = 1 lifts even levels just above black almost to full weight.
    const double g = g_boundedValue(1 - 0.98 * fDeep, 0, 1);
    const double fMiddle = (fBlack + fWhite) / 2;
    // For black 0 and white 1 the weight rises up to 0.3, stays level to 0.7 and falls to 0 at
    // white.
    const double m = fBlack + 0.6 * (fMiddle - fBlack);
    const double o = fWhite - 0.6 * (fWhite - fMiddle);
    for (int i = 0; i < 256; ++i)
    {
        // Weights are fixed point with 14 fraction bits, so the plateau of 13107 is 0.8. With
        // black 0, white 1 and fDeep 0, level 51 (0.2) gets two thirds of it, 8738.
        const double r = i / 255.0;
        if (r < fBlack || r >= fWhite)
            weights[size_t(i)] = 0;
        else if (r < m)
            weights[size_t(i)] = int(double(std::pow(float((r - fBlack) / (m - fBlack)), float(g))) * 13107.2 + 0.5);
        else if (r > o)
            weights[size_t(i)] = int((1 - (r - o) / (fWhite - o)) * 13107.2 + 0.5);
        else
            weights[size_t(i)] = 13107;
    }
    return weights;
}

int CAdjustImage::apply(const cv::Mat& src, cv::Mat dst, const cv::Rect& region)
{
    try
    {
        if (!isCorrectable(src) || !isCorrectable(dst))
        {
            ASSERT(isCorrectable(src) && isCorrectable(dst));
            return -1;
        }
        if (m_composedLut.empty())
        {
            const cv::Rect sourceRegion = clipped(region, src);
            const cv::Rect destinationRegion = clipped(region, dst);
            // copyTo needs a target of equal size and type to write into the caller's pixels, so a
            // mismatch is refused here.
            if (sourceRegion.size() != destinationRegion.size() || src.type() != dst.type())
                return -3;
            // In place there is nothing to copy.
            if (src.data == dst.data && sourceRegion == destinationRegion)
                return 0;
            src(sourceRegion).copyTo(dst(destinationRegion));
            return 0;
        }
        // applyBSC gets the whole images with the region, since it needs absolute positions to
        // find its place in the mask; the plain tables do not depend on position and get cropped
        // views.
        if (!m_shadowWeights.empty())
            return applyBSC(src, dst, region);
        return applyLut(src(clipped(region, src)), dst(clipped(region, dst)));
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CAdjustImage::apply: %s", e.what());
        return -1;
    }
}

int CAdjustImage::applyLut(const cv::Mat& src, cv::Mat dst)
{
    if (!isCorrectable(src) || !isCorrectable(dst) || m_composedLut.empty())
        return -1;
    if (src.size() != dst.size())
        return -3;
    // The composed table holds 256 entries for each of the three colour channels, one after the
    // other in byte order.
    const uint8_t* pTable0 = m_composedLut.data();
    const uint8_t* pTable1 = pTable0 + 256;
    const uint8_t* pTable2 = pTable0 + 512;
    const int nSourceStep = src.channels();
    const int nDestinationStep = dst.channels();
    for (int y = 0; y < src.rows; ++y)
    {
        const uint8_t* s = src.ptr<uint8_t>(y);
        uint8_t* d = dst.ptr<uint8_t>(y);
        for (int x = 0; x < src.cols; ++x, s += nSourceStep, d += nDestinationStep)
        {
            // Pixels are handled independently, so source and destination may be the same. The
            // channel counts may differ, and a fourth destination byte is left as it is.
            d[0] = pTable0[s[0]];
            d[1] = pTable1[s[1]];
            d[2] = pTable2[s[2]];
        }
    }
    return 0;
}

int CAdjustImage::applyBSC(const cv::Mat& src, cv::Mat dst, const cv::Rect& region)
{
    if (!isCorrectable(src) || !isCorrectable(dst) || m_composedLut.empty() || !m_pToneMask || m_shadowWeights.empty())
        return -1;
    // The mask bytes belong to m_pToneMask, which must not be replaced while a region is being
    // processed.
    const uint8_t* pMask = m_pToneMask->scaledMask();
    if (!pMask)
        return -1;
    const cv::Rect sourceRegion = clipped(region, src);
    const cv::Rect destinationRegion = clipped(region, dst);
    const int W = m_pToneMask->maskSize().width();
    const int H = m_pToneMask->maskSize().height();
    // The 16.16 steps divide by the prepared size minus one and read two mask columns and rows: a picture
    // or mask under 2 either way gets the tables alone.
    if (destinationRegion.width < 3 || destinationRegion.height <= 2 || m_nWidth < 2 || m_nHeight < 2 || W < 2 || H < 2)
        return applyLut(src(sourceRegion), dst(destinationRegion));
    if (sourceRegion.size() != destinationRegion.size())
        return -3;
    ASSERT(sourceRegion.size() == region.size());

    // The 1 taken off keeps the last pixel just short of the last mask column, so reading column +
    // 1 stays inside. For W = 5 and a width of 401 the step is 655 - 1 = 654, and pixel 400 lands
    // in column 3 with weight 64992. The lower limit of 0 covers pictures so wide that the
    // quotient is 0.
    const int64_t sx = std::max<int64_t>((int64_t(W - 1) << 16) / (m_nWidth - 1) - 1, 0);
    const int64_t sy = std::max<int64_t>((int64_t(H - 1) << 16) / (m_nHeight - 1) - 1, 0);
    const int nWidth = sourceRegion.width;

    // The mask column and weight of every column of the region; a region past the prepared picture reads
    // the mask's last cells.
    std::vector<int> columns(static_cast<size_t>(nWidth));
    std::vector<int> columnWeights(static_cast<size_t>(nWidth));
    for (int x = 0; x < nWidth; ++x)
    {
        // Counted from the picture's edge and not the region's, so tiles processed one by one meet
        // without seams.
        const int64_t fx = int64_t(sourceRegion.x + x) * sx;
        int mx = int(fx >> 16);
        int wx = int(fx & 65535);
        if (mx > W - 2)
        {
            mx = W - 2;
            wx = 65535;
        }
        columns[size_t(x)] = mx;
        columnWeights[size_t(x)] = wx;
    }

    const uint8_t* pTable = m_composedLut.data();
    const int* pWeights = m_shadowWeights.data();
    const int nSourceStep = src.channels();
    const int nDestinationStep = dst.channels();
    // One mask row, already interpolated vertically, is built for each picture row; the pixel loop
    // then has just the horizontal step left.
    std::vector<int> rowMask(static_cast<size_t>(W));
    for (int y = 0; y < sourceRegion.height; ++y)
    {
        const int64_t fy = int64_t(sourceRegion.y + y) * sy;
        int my = int(fy >> 16);
        int wy = int(fy & 65535);
        if (my > H - 2)
        {
            my = H - 2;
            wy = 65535;
        }
        const uint8_t* pUpper = pMask + size_t(my) * W;
        const uint8_t* pLower = pUpper + W;
        for (int i = 0; i < W; ++i)
            rowMask[size_t(i)] = pUpper[i] + (((pLower[i] - pUpper[i]) * wy) >> 16);

        const uint8_t* s = src.ptr<uint8_t>(sourceRegion.y + y) + sourceRegion.x * nSourceStep;
        uint8_t* d = dst.ptr<uint8_t>(destinationRegion.y + y) + destinationRegion.x * nDestinationStep;
        for (int x = 0; x < nWidth; ++x, s += nSourceStep, d += nDestinationStep)
        {
            const int nLeft = rowMask[size_t(columns[size_t(x)])];
            const int nRight = rowMask[size_t(columns[size_t(x)]) + 1];
            // A mask value of 127 is neutral, so q runs from -127 to 128: above 0 brightens, below
            // 0 darkens.
            const int q = nLeft + (((nRight - nLeft) * columnWeights[size_t(x)]) >> 16) - 127;
            for (int k = 0; k < 3; ++k)
            {
                int v = pTable[k * 256 + s[k]];
                // The weight is looked up by the value after the tables, not by the source byte.
                // With q = 40 and weight 13107 the shift is 524280 >> 14 = 31 levels.
                v += (q * pWeights[v]) >> 14;
                d[k] = uint8_t(std::clamp(v, 0, 255));
            }
        }
    }
    return 0;
}

std::unique_ptr<CImageProcessingParams> CAdjustImage::calcAutoParams(const cv::Mat& image, bool bFirst, bool bSecond)
{
    // The two flags matter only in that at least one must be set; which one makes no difference to
    // the result.
    if (!isCorrectable(image) || (!bFirst && !bSecond))
        return nullptr;
    try
    {
        return calcAutoParamsUnguarded(image);
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CAdjustImage::calcAutoParams: %s", e.what());
        // The failure may have come while the reduced copy was the prepared picture. That copy is
        // gone by now, so the stored header is pointed back at the caller's pixels.
        setImage(image);
        return nullptr;
    }
}

bool CAdjustImage::trialIsReduced(int nWidth, int nHeight, QSize* pSize)
{
    // Multiplied in 64 bits, as the product of two large sides may not fit an int.
    const int64_t nPixels = int64_t(nWidth) * nHeight;
    if (nPixels <= 10000000)
    {
        if (pSize)
            *pSize = QSize(nWidth, nHeight);
        return false;
    }
    // The scale is the square root of the excess, as it applies to both sides: 8000 x 5000 has
    // four times the limit, so the trial runs at 4000 x 2500.
    const float fScale = float(std::sqrt(double(nPixels) / 10000000.0));
    if (pSize)
        *pSize = QSize(std::max(int(nWidth / fScale), 1), std::max(int(nHeight / fScale), 1));
    return true;
}

std::unique_ptr<CImageProcessingParams> CAdjustImage::calcAutoParamsUnguarded(const cv::Mat& image)
{
    auto result = std::make_unique<CImageProcessingParams>();
    result->m_bAutoLevels = true;
    result->m_bLocalCorrection = true;

    // Must be measured before the trial, because prepare replaces m_pStatistics.
    m_pStatistics = std::make_unique<CImageStatistics>(image);
    const SBands before = lumaBands(*m_pStatistics);
    traceBands("------------ before", before);

    QSize trialSize;
    const bool bReduced = trialIsReduced(image.cols, image.rows, &trialSize);
    cv::Mat copy;
    try
    {
        if (bReduced)
            cv::resize(image, copy, cv::Size(trialSize.width(), trialSize.height()), 0, 0, cv::INTER_AREA);
        else
            copy = image.clone();
    }
    catch (const cv::Exception& e)
    {
        // Without a copy there is no trial, and the caller gets default parameters with the two
        // automatic switches on instead of null.
        LOG(1, "CAdjustImage::calcAutoParams: no trial copy: %s", e.what());
        copy.release();
    }
    if (copy.empty())
    {
        ASSERT(0);
        return result;
    }

    // A level left from an earlier call would influence the trial through buildLevelsLut.
    m_fCuttingLevel = 0;
    const cv::Rect whole(0, 0, copy.cols, copy.rows);
    if (bReduced)
    {
        // The reduced copy is prepared and corrected in place, so that the measures after the trial describe
        // a corrected picture; the caller's picture is the prepared one again afterwards.
        prepare(copy, result.get());
        apply(copy, copy, whole);
        // Has to come before the copy is released, since the stored header does not keep the
        // copy's pixels alive.
        setImage(image);
    }
    else
    {
        prepare(image, result.get());
        apply(image, copy, whole);
    }

    m_pStatistics = std::make_unique<CImageStatistics>(copy);
    copy.release();
    const SBands after = lumaBands(*m_pStatistics);
    traceBands("------------ after", after);
    const double dShadow = after.a[0], lShadow = after.a[1], dHighlights = after.a[2], highlights = after.a[3];
    const double dShadowBefore = before.a[0], lShadowBefore = before.a[1];
    const double dHighlightsBefore = before.a[2], highlightsBefore = before.a[3];

    const double fMean = m_pStatistics->meanValue() / 255.0;
    const double fGrey =
        (m_pStatistics->meanChannel0() + m_pStatistics->meanChannel1() + m_pStatistics->meanChannel2()) / 3.0 / 255;

    // Darker results get more saturation: a mean of 0.3 gives 0.05. Pictures more than nine tenths
    // deep shadow get none.
    if (0.5 - fMean > 0)
        result->m_fSaturation = (0.5 - fMean) / 4;
    if (dShadow > 0.9)
        result->m_fSaturation = 0;

    // Nonzero only when one half of the range holds over 0.6 of the pixels: a grey of 0.3 gives
    // 0.05 and 0.7 gives -0.05. It is dropped again if the luma range already reaches white, or
    // black for a negative value.
    double fGamma = 0;
    if (highlights + dHighlights > 0.6 || dShadow + lShadow > 0.6)
        fGamma = (0.5 - fGrey) / 4;
    double fLow = 0, fHigh = 1;
    findPercentiles(&fLow, &fHigh, m_pStatistics->lumaHistogram(), int(m_pStatistics->count() * m_fCuttingLevel));
    if (fGamma > 0 && std::fabs(fHigh - 1) < 0.0001)
        fGamma = 0;
    if (fGamma < 0 && std::fabs(fLow) < 0.0001)
        fGamma = 0;
    result->m_fGamma = fGamma;

    if (g_bLogging)
    {
        qDebug().noquote() << "------------";
        qDebug().nospace().noquote() << "Gamma = " << fGamma;
        qDebug().nospace().noquote() << "Saturation = " << result->m_fSaturation << "( mean = " << fMean << ")";
        qDebug().nospace().noquote() << "fMiddleGrey_orig = " << fGrey;
        qDebug().noquote() << "--------------------\n";
    }

    // One band that moved by less than 0.001 is enough to call the trial unchanged. The loop after
    // it takes that back when a single band holds over 0.9 and the other three are not empty, as
    // with 0.95, 0.03, 0.01 and 0.01.
    bool bUnchanged = false;
    for (int i = 0; i < 4; ++i)
        if (std::fabs(after.a[i] - before.a[i]) < 0.001)
            bUnchanged = true;
    for (int i = 0; i < 4 && bUnchanged; ++i)
    {
        bool bOthersAboveZero = true;
        for (int j = 0; j < 4; ++j)
            if (j != i && !(after.a[j] > 0))
                bOthersAboveZero = false;
        if (after.a[i] > 0.9 && bOthersAboveZero)
            bUnchanged = false;
    }

    bool bShadows = false;
    bool bHighlights = false;
    double fShadowValue = 1;
    // A picture that had nothing in its upper half before the trial gets half shadow strength, and
    // the value stays 0.5 whichever later test sets bShadows.
    if (highlightsBefore < 0.00001 && dHighlightsBefore < 0.00001)
    {
        bShadows = true;
        fShadowValue = 0.5;
    }
    // Full stretch is chosen only if the trial really moved the bands; otherwise the value from
    // the defaults stays.
    const auto stretch = [&]()
    {
        if (!bUnchanged)
            result->m_fAutoStretch = 1;
    };
    if (dHighlights + highlights < 0.1)
    {
        bHighlights = true;
        stretch();
    }
    if (dShadow + lShadow < 0.1)
    {
        bShadows = true;
        stretch();
    }
    if (dShadow + lShadow + highlights < dHighlights && dHighlights > 0.6)
    {
        bShadows = true;
        stretch();
    }
    if (dShadow + dHighlights + highlights < lShadow)
    {
        // This flips the decision made above, so the order of the tests matters. Bands of 0.2,
        // 0.75, 0.04 and 0.01 first switch highlights on for an almost empty upper half and then
        // off again here.
        bHighlights = !bHighlights;
        stretch();
    }

    // Taking the smaller of the values before and after keeps the strength from exceeding what
    // either picture calls for. This also replaces the m_fShadows that prepare scaled during the
    // trial.
    result->m_fShadows =
        bShadows ? fShadowValue : std::min((dShadow + lShadow) / 2, (dShadowBefore + lShadowBefore) / 2);
    result->m_fDeepShadows = std::max(dShadow, lShadow);
    if (bShadows)
        result->m_fDeepShadows = std::max(result->m_fDeepShadows, 0.25);
    result->m_fHighLights = bHighlights ? 1 : std::min(dHighlights + highlights, dHighlightsBefore + highlightsBefore);
    // Highlights are left alone when the third band is large and the trial hardly changed it: 0.40
    // before and 0.42 after differ by 5 percent. The tests for zero come first because of the
    // division.
    if (!bHighlights && dHighlights > 0 && highlights > 0 && dHighlightsBefore > 0 && highlightsBefore > 0 &&
        std::fabs(1 - dHighlights / dHighlightsBefore) < 0.1 && dHighlights > 0.3)
        result->m_fHighLights = 0;

    double fDeviation = 0;
    for (int i = 0; i < 4; ++i)
        fDeviation += std::fabs(after.a[i] - before.a[i]);
    fDeviation /= 4;
    // Takes effect in the next prepare, through buildLevelsLut. Band changes of 0.02, 0.04, 0.03
    // and 0.01 average 0.025, so the level becomes 0.001.
    m_fCuttingLevel = fDeviation < 0.05 ? 0.001 : 0;

    if (g_bLogging)
    {
        qDebug().nospace().noquote() << "\n среднее отклонение освещенности = " << fDeviation;
        qDebug().noquote() << "============================================\n";
        qDebug().nospace().noquote() << "m_fShadows = " << result->m_fShadows;
        qDebug().nospace().noquote() << "m_fDeepShadows = " << result->m_fDeepShadows;
        qDebug().nospace().noquote() << "m_fHighLights = " << result->m_fHighLights;
        qDebug().nospace().noquote() << "m_fCuttingLevel = " << m_fCuttingLevel;
    }
    return result;
}
