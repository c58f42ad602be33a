/*
 * Measures the noise in one square of a picture and takes noise of that strength out of
 * rectangles. findAnalysisRegion picks the square on a copy, reduced when the picture is large;
 * CNoiseEstimator::estimate turns the square into a profile, and denoiseRect later reads that
 * profile without changing it. Measuring and denoising both go through walkLayers, so they meet
 * the same layers, in the same order and under the same thresholds; changing any of these makes
 * older profiles unfit. The running threshold is a member that walkLayers rewrites, so calls that
 * overlap in time need separate CNoiseEstimator objects.
 */
#include "ImageCorrection/Denoiser.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "Filters/CAbstractImageFilter.h"
#include "ImageCorrection/SAF/BilateralSmoother.h"
#include "tools/CLogger.h"

namespace
{
// Must agree with the size of SNoiseProfile::levels and with the entries of c_anPassCap, since
// both are indexed by level without a check.
constexpr int c_nLevels = 3;
// Passes kept of each level's search.
constexpr int c_anPassCap[c_nLevels] = {5, 3, 1};

// The aperture of level D: 3, 11, 17.
int levelAperture(int nLevel)
{
    // Level 1 gives 10 here; setAperture raises it to 11, because a Gaussian kernel needs an odd
    // size.
    return 3 + 7 * nLevel;
}

cv::Rect full(const cv::Mat& image)
{
    // Intersecting a rectangle with this one clips it to the image; a rectangle wholly outside
    // becomes empty.
    return cv::Rect(0, 0, image.cols, image.rows);
}

cv::Rect toRect(const QRect& rect)
{
    return cv::Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

// The three colour channels of a BGR or BGRA picture region as a new BGR image.
cv::Mat colourBytes(const cv::Mat& region)
{
    // Both branches give pixels of their own, so callers may convert or blur the result in place
    // without touching the picture.
    cv::Mat bgr;
    if (region.channels() == 4)
        cv::cvtColor(region, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = region.clone();
    return bgr;
}

// The texture of a region of a 3-channel image: the sum of its channels' standard deviations.
double texture(const cv::Mat& image, const cv::Rect& rect, double* pBrightness = nullptr)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(image(rect), mean, deviation);
    // In a YCrCb image channel 0 is the luma, so its mean serves as the brightness.
    if (pBrightness)
        *pBrightness = mean[0];
    return deviation[0] + deviation[1] + deviation[2];
}

// Channel c of a multi-channel image as a new plane.
cv::Mat channelOf(const cv::Mat& image, int nChannel)
{
    // A one-channel image comes back as a second header on the same pixels, not as a copy. That is
    // enough for decompose, which converts the plane into m_residual and does not write to it.
    cv::Mat plane;
    if (image.channels() == 1)
        return image;
    cv::extractChannel(image, plane, nChannel);
    return plane;
}
} // namespace

// ---- CBandDecomposition ----

CBandDecomposition::CBandDecomposition() = default;

void CBandDecomposition::release()
{
    m_vecLayers.clear();
    m_residual.release();
}

void CBandDecomposition::setKernelType(int nType)
{
    m_nKernelType = nType;
    switch (nType)
    {
    case KERNEL_3X3:
    {
        // The outer product of 1 2 1 with itself sums to 16, so the division makes the weights sum
        // to 1 and flat areas keep their value. The divisors 256 and 16 below do the same for
        // their kernels.
        const cv::Mat v = (cv::Mat_<float>(3, 1) << 1, 2, 1);
        m_kernel = v * v.t() / 16;
        break;
    }
    case KERNEL_5X5:
    {
        const cv::Mat v = (cv::Mat_<float>(5, 1) << 1, 4, 6, 4, 1);
        m_kernel = v * v.t() / 256;
        break;
    }
    case KERNEL_COLUMN:
        // Five rows by one column: the blur runs vertically and neighbouring columns do not mix.
        m_kernel = (cv::Mat_<float>(5, 1) << 1, 4, 6, 4, 1) / 16;
        break;
    // The Gaussian type builds no kernel, as addLevel tests the type before it looks at m_kernel.
    // An unknown type leaves the kernel of an earlier call in use, or falls back to the Gaussian
    // if there is none.
    default:
        break;
    }
}

void CBandDecomposition::setAperture(int nAperture)
{
    m_nAperture = nAperture % 2 == 0 ? nAperture + 1 : nAperture;
}

int CBandDecomposition::decompose(const cv::Mat& image, int n, int nChannel)
{
    release();
    if (image.empty())
        return -1;
    if (n <= 0)
        return -2;
    // A channel number out of range is moved to the nearest existing one; write does the same, so
    // both ends address the same channel.
    const cv::Mat plane = channelOf(image, std::clamp(nChannel, 0, image.channels() - 1));
    // The offset moves 0..255 to -128..127, so 200 becomes 72; write adds it back. Signed 16-bit
    // storage leaves room for the negative differences of the layers.
    if (plane.depth() == CV_8U)
        plane.convertTo(m_residual, CV_16S, 1, -m_nOffset);
    else
        plane.convertTo(m_residual, CV_16S);
    for (int i = 0; i < n; ++i)
        addLevel();
    return 0;
}

int CBandDecomposition::addLevels(int n)
{
    if (n <= 0)
        return -1;
    if (m_residual.empty())
        return -2;
    for (int i = 0; i < n; ++i)
        addLevel();
    return 0;
}

void CBandDecomposition::addLevel()
{
    cv::Mat smooth;
    // Sigma is the aperture less one, for example 10 for 11 pixels, which makes the weights nearly
    // even across the window. Replicated borders keep the picture's edge from being drawn towards
    // zero.
    if (m_nKernelType == KERNEL_GAUSSIAN || m_kernel.empty())
        cv::GaussianBlur(m_residual, smooth, cv::Size(m_nAperture, m_nAperture), m_nAperture - 1, m_nAperture - 1,
                         cv::BORDER_REPLICATE);
    else
        cv::filter2D(m_residual, smooth, CV_16S, m_kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::Mat layer;
    // Layer plus blur equals the old residual exactly, whatever the rounding in the blur: 72
    // blurred to 70 leaves a layer value of 2. Untouched layers therefore rebuild the channel
    // without loss.
    cv::subtract(m_residual, smooth, layer);
    m_vecLayers.push_back(layer);
    m_residual = smooth;
}

int CBandDecomposition::write(cv::Mat& image, int nChannel, bool bLayers) const
{
    if (bLayers && m_vecLayers.empty())
        return -1;
    if (m_residual.empty())
        return -1;
    if (image.empty())
        return -2;
    if (image.rows != m_residual.rows || image.cols != m_residual.cols)
        return -3;
    // Smoothed layers can push a pixel past either end, so the sum runs in 32 bits and is clamped
    // once, in the conversion to 8 bits: 120 + 20 + 128 gives 268, stored as 255.
    cv::Mat sum;
    m_residual.convertTo(sum, CV_32S);
    if (bLayers)
        for (const cv::Mat& layer : m_vecLayers)
        {
            cv::Mat wide;
            layer.convertTo(wide, CV_32S);
            sum += wide;
        }
    cv::Mat plane;
    sum.convertTo(plane, CV_8U, 1, m_nOffset);
    if (image.channels() == 1)
        plane.copyTo(image);
    else
        cv::insertChannel(plane, image, std::clamp(nChannel, 0, image.channels() - 1));
    return 0;
}

int CBandDecomposition::reconstruct(cv::Mat& image, int nChannel) const
{
    return write(image, nChannel, true);
}

int CBandDecomposition::writeResidual(cv::Mat& image, int nChannel) const
{
    return write(image, nChannel, false);
}

// ---- The analysis region ----

void searchFlatBlock(cv::Mat& ycrcb, int nBlock, int nMax, int* pX, int* pY, int* pSide)
{
    // Each channel is overwritten with its residual after three blurs, so the search below
    // compares coarse structure and not the noise itself. The caller's image is used up by this
    // and must be a scratch copy.
    for (int c = 0; c < 3; ++c)
    {
        CBandDecomposition bands;
        bands.setKernelType(CBandDecomposition::KERNEL_GAUSSIAN);
        bands.setAperture(levelAperture(0));
        bands.decompose(ycrcb, 1, c);
        for (int nLevel = 1; nLevel < c_nLevels; ++nLevel)
        {
            bands.setAperture(levelAperture(nLevel));
            bands.addLevels(1);
        }
        bands.writeResidual(ycrcb, c);
    }
    const int w = ycrcb.cols, h = ycrcb.rows;
    // The top left block is the starting candidate and is exempt from the brightness test, so
    // there is a result even when no other block lies between 20 and 200. It is clipped because a
    // small image may not hold a whole block.
    cv::Rect best(0, 0, nBlock, nBlock);
    double d = texture(ycrcb, best & full(ycrcb));
    // Two grids are searched, the second shifted by half a block. With 40-pixel blocks they start
    // at 0 and 20, so a flat spot cut by the first grid can still lie inside a block of the
    // second.
    for (const int nStart : {0, nBlock / 2})
        for (int y = nStart; y + nBlock < h; y += nBlock)
            for (int x = nStart; x + nBlock < w; x += nBlock)
            {
                if (nStart == 0 && x == 0 && y == 0)
                    continue;
                double fBrightness = 0;
                const double g = texture(ycrcb, cv::Rect(x, y, nBlock, nBlock), &fBrightness);
                if (g < d && fBrightness > 20 && fBrightness < 200)
                {
                    best = cv::Rect(x, y, nBlock, nBlock);
                    d = g;
                }
            }
    int x0 = best.x, y0 = best.y;
    int nSide = nBlock;
    int nX = x0, nY = y0;
    // The origin moves back by 1 while the side grows by 2, which keeps the square centred. From
    // 40 pixels the sides tried are 41, 43, 45 and so on; the first step adds a row and a column
    // at the top and left alone.
    for (int nGrown = nBlock + 1; nGrown <= nMax; nGrown += 2)
    {
        --x0;
        --y0;
        // Clipped as a region of interest always was: a negative origin becomes 0 and the side shrinks.
        const cv::Rect roi = cv::Rect(x0, y0, nGrown, nGrown) & full(ycrcb);
        if (roi.empty())
            continue;
        const double g = texture(ycrcb, roi);
        // The comparison is with the last accepted square, so the texture may drift slowly as the
        // square grows. A rejected size does not end the loop, and a larger one may still be
        // accepted.
        if (std::fabs(g - d) < 0.1)
        {
            nX = roi.x;
            nY = roi.y;
            nSide = roi.width;
            d = g;
        }
    }
    std::cout << "rad = " << nBlock << "; frad = " << nSide << "; max_rad = " << nMax << std::endl;
    *pX = nX;
    *pY = nY;
    *pSide = nSide;
}

int findAnalysisRegion(const cv::Mat& picture, std::vector<int>* pXs, std::vector<int>* pYs, std::vector<int>* pSides,
                       int* pCount)
{
    if (picture.empty() || picture.depth() != CV_8U || picture.channels() < 3)
        return -1;
    // At full size the search may grow its square to nearly 150 pixels, so both picture sides must
    // have that much room.
    if (picture.cols < 150 || picture.rows < 150)
        return -11;
    try
    {
        const int c = std::max(picture.cols, picture.rows);
        double s = 1;
        int b = 40;
        int nMax = 150;
        cv::Mat work;
        if (c <= 700)
            work = colourBytes(picture);
        else
        {
            // Block and limit shrink with the picture, so they cover the same part of it. A long
            // side of 3500 gives s = 0.2, blocks of 8 pixels and a limit of 30.
            s = 700.0 / c;
            b = int(40 * s + 0.5);
            // Reached when the long side exceeds about 18,666 pixels, where 40 * s rounds to 1.
            // The scale is raised to 0.05, at which a block is exactly 2 pixels, and the reduced
            // copy is then longer than 700.
            if (b < 2)
            {
                s = 0.05;
                b = 2;
            }
            nMax = int(150 * s + 0.5);
            cv::Mat reduced;
            cv::resize(picture, reduced, cv::Size(int(picture.cols * s + 1), int(picture.rows * s + 1)), 0, 0,
                       cv::INTER_AREA);
            work = colourBytes(reduced);
        }
        if (b < 2)
            return -1000;
        // Must come before the search, which reads channel 0 as brightness.
        cv::cvtColor(work, work, cv::COLOR_BGR2YCrCb);
        int x = 0, y = 0, nSide = 0;
        searchFlatBlock(work, b, nMax, &x, &y, &nSide);
        // Back to picture pixels: at s = 0.2 a square at (10, 20) with side 8 becomes (50, 100)
        // with side 40. The side is cut off and not rounded, so that it does not grow past what
        // was measured.
        x = int(x / s + 0.5);
        y = int(y / s + 0.5);
        nSide = int(nSide / s);
        // The reduced copy is sized with an extra pixel and the origin is rounded, so the square
        // can stick out slightly. It is moved back inside before any of its side is given up.
        if (x + nSide > picture.cols)
            x = picture.cols - nSide - 1;
        if (y + nSide > picture.rows)
            y = picture.rows - nSide - 1;
        // A square as wide as the picture no longer fits: its origin goes to 0 and its side shrinks.
        x = std::max(x, 0);
        y = std::max(y, 0);
        nSide = std::max(1, std::min({nSide, picture.cols - x, picture.rows - y}));
        *pXs = {x};
        *pYs = {y};
        *pSides = {nSide};
        *pCount = 1;
        return 0;
    }
    catch (const cv::Exception& e)
    {
        // OpenCV errors become -1 here; exceptions of other types pass on to the caller.
        LOG(1, "findAnalysisRegion: %s", e.what());
        return -1;
    }
}

// ---- The profile ----

void setProfileDefaults(SNoiseProfile* pProfile)
{
    if (!pProfile)
        return;
    // Sets the strengths and switches but leaves pass counts, RMS lists, radii and blob areas
    // alone, so it can run on a measured profile. With cleanupFlag false, denoiseChannels skips
    // cleanLayer until a caller turns it on.
    for (int c = 0; c < 3; ++c)
    {
        for (SNoiseLevel& level : pProfile[c].levels)
        {
            level.cleanupFlag = false;
            level.areaScale = 0;
            // Luma keeps a fifth of its unsmoothed layer, while the colour channels take the
            // smoothed layer whole and get passes a quarter stronger. A luma sample of 10 smoothed
            // to 5 ends as 0.2 * 10 + 0.8 * 5 = 6.
            level.blend = c == 0 ? 0.8 : 1.0;
            level.sigmaScale = c == 0 ? 0 : 0.25;
        }
        pProfile[c].spareWeight = 0.2;
        pProfile[c].spareFlag = false;
    }
}

void freeProfile(SNoiseProfile** ppProfile)
{
    if (!ppProfile)
        return;
    // The array form matches the new[] in estimate. A null profile is accepted, as deleting null
    // does nothing.
    delete[] * ppProfile;
    *ppProfile = nullptr;
}

double CNoiseEstimator::layerRms(const cv::Mat& plane)
{
    if (plane.empty())
        return 0;
    cv::Mat wide;
    plane.convertTo(wide, CV_64F);
    // The mean is not subtracted, so this equals the standard deviation only for samples centred
    // on zero. Samples 3, -4, 0, 0 give sqrt(25 / 4) = 2.5.
    return std::sqrt(wide.dot(wide) / double(plane.total()));
}

void CNoiseEstimator::splitSign(const cv::Mat& source, cv::Mat& destination, bool bPositive)
{
    // Source and destination may be the same matrix, which cleanLayer relies on.
    if (bPositive)
        cv::max(source, 0, destination);
    else
        cv::min(source, 0, destination);
}

void CNoiseEstimator::blobAreas(const cv::Mat& layer, double* pPositive, double* pNegative)
{
    for (const bool bPositive : {true, false})
    {
        cv::Mat part, magnitudes;
        splitSign(layer, part, bPositive);
        cv::convertScaleAbs(part, magnitudes);
        std::vector<std::vector<cv::Point>> contours;
        // Nonzero pixels form the blobs, and the area is that of the polygon through the border
        // pixels' centres. A single pixel or a thin line has area 0 and a filled 3x3 block has 4.
        cv::findContours(magnitudes, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        double fLargest = 0;
        for (const std::vector<cv::Point>& contour : contours)
            fLargest = std::max(fLargest, std::fabs(cv::contourArea(contour)));
        *(bPositive ? pPositive : pNegative) = fLargest;
    }
}

int CNoiseEstimator::depthSearch(const cv::Mat& layer, int nCap, CBilateralSmoother& smoother)
{
    // The search works on a copy because the walk hands over the real layer and recordPasses must
    // start from it unsmoothed.
    cv::Mat copy = layer.clone();
    int nCount = 0;
    double fPrevious = -1;
    for (;;)
    {
        const double r = layerRms(copy);
        // A pass that changes no pixel gives exactly the same RMS again, so further passes would
        // be wasted; hence the exact comparison.
        if (nCount > 0 && r == fPrevious)
            break;
        // The threshold belongs to the level walkLayers is at. A layer that starts below it
        // returns 0 and gets no smoothing.
        if (r < m_dThreshold)
            break;
        // Only the capped count is used: one pass beyond the cap shows that the search went on.
        if (nCount > nCap)
            break;
        smoother.apply(copy, copy, 3, r);
        ++nCount;
        fPrevious = r;
    }
    return nCount;
}

void CNoiseEstimator::recordPasses(const cv::Mat& layer, int n, SNoiseLevel& level, CBilateralSmoother& smoother)
{
    // Repeats the passes depthSearch counted, this time noting the strength of each one.
    // level.radius must be set beforehand and equal the 3 used there, or the list would describe
    // other passes.
    cv::Mat copy = layer.clone();
    level.rmsList.assign(size_t(n), 0.0);
    for (int k = 0; k < n; ++k)
    {
        const double r = layerRms(copy);
        smoother.apply(copy, copy, level.radius, r);
        level.rmsList[size_t(k)] = r;
    }
    // Measured after the last pass, so the areas describe the blobs that smoothing leaves behind.
    // With n = 0 they come from the untouched layer.
    blobAreas(copy, &level.posArea, &level.negArea);
}

bool CNoiseEstimator::walkLayers(const cv::Mat& ycrcb, int nLevels,
                                 const std::function<bool(int, int, cv::Mat&)>& fnLayer,
                                 const std::function<void(int, CBandDecomposition&)>& fnChannel)
{
    for (int c = 0; c < 3; ++c)
    {
        // The levels of a channel see 0.5, 0.4 and 0.3 in turn. The callbacks read the member, so
        // it is lowered only after fnLayer returns.
        m_dThreshold = 0.5;
        CBandDecomposition bands;
        for (int nLevel = 0; nLevel < nLevels; ++nLevel)
        {
            bands.setAperture(levelAperture(nLevel));
            if (nLevel == 0)
                bands.decompose(ycrcb, 1, c);
            else
                bands.addLevels(1);
            // The callback may smooth the layer in place without affecting coarser levels, which
            // are built from the residual. The reference must not outlive the call: the next level
            // grows the vector and may move its elements.
            if (!fnLayer(c, nLevel, bands.layer(nLevel)))
                return false;
            m_dThreshold -= 0.1;
        }
        // Runs after the channel has been read in full, so the callback may write back into the
        // image being walked; the remaining channels are still as they were.
        if (fnChannel)
            fnChannel(c, bands);
    }
    return true;
}

int CNoiseEstimator::estimate(const cv::Mat& ycrcb, const std::vector<int>& xs, const std::vector<int>& ys,
                              const std::vector<int>& sides, int nCount, SNoiseProfile** ppProfile)
{
    if (ycrcb.empty() || ycrcb.channels() != 3 || nCount <= 0 || int(xs.size()) < nCount || int(ys.size()) < nCount ||
        int(sides.size()) < nCount || !ppProfile)
        return -1;
    try
    {
        cv::Rect chosen;
        double fBest = -1;
        for (int i = 0; i < nCount; ++i)
        {
            const cv::Rect square =
                cv::Rect(xs[size_t(i)], ys[size_t(i)], sides[size_t(i)], sides[size_t(i)]) & full(ycrcb);
            if (square.empty())
                continue;
            const double g = texture(ycrcb, square);
            // The negative start value lets the first usable square win even with texture 0. On a
            // tie the earlier square stays.
            if (fBest < 0 || g > fBest)
            {
                fBest = g;
                chosen = square;
            }
        }
        if (chosen.empty())
            return -1;
        const cv::Mat copy = ycrcb(chosen).clone();
        // On success the array passes to the caller through ppProfile; the -1 returns leave
        // *ppProfile as it was.
        auto* pProfile = new SNoiseProfile[3];
        CBilateralSmoother smoother;
        walkLayers(
            copy, c_nLevels,
            [&](int c, int nLevel, cv::Mat& layer)
            {
                int n = depthSearch(layer, c_anPassCap[nLevel], smoother);
                std::cout << "Depth = " << n;
                // depthSearch may return one more than the cap, for example 6 for a cap of 5, so
                // the count is cut before it is stored.
                n = std::min(n, c_anPassCap[nLevel]);
                SNoiseLevel& level = pProfile[c].levels[nLevel];
                level.radius = 3;
                level.passCount = n;
                pProfile[c].region[0] = chosen.x;
                pProfile[c].region[1] = chosen.y;
                pProfile[c].region[2] = chosen.width;
                pProfile[c].region[3] = chosen.height;
                recordPasses(layer, n, level, smoother);
                // The list is empty when the layer needs no pass.
                if (n > 0)
                    std::cout << "\tnl = " << level.rmsList[0];
                std::cout << std::endl;
                // The limits are 6, 48 and 90 for the three levels, so that one large real
                // structure in the square does not raise the size of blob the clean-up may remove.
                const double fCap = 6 + 42 * nLevel;
                level.posArea = std::min(level.posArea, fCap);
                level.negArea = std::min(level.negArea, fCap);
                level.passScale = 0;
                return true;
            },
            nullptr);
        setProfileDefaults(pProfile);
        *ppProfile = pProfile;
        return 0;
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CNoiseEstimator::estimate: %s", e.what());
        return -1;
    }
}

// ---- Denoising ----

void CNoiseEstimator::contourFilter(cv::Mat& part, double fMaxArea, bool bOutline, CBilateralSmoother& smoother)
{
    cv::Mat magnitudes;
    cv::convertScaleAbs(part, magnitudes);
    // One mask serves all contours: it is drawn for one, used, then erased with the same shape. It
    // must be blank again before the next contour, whose bounding box may overlap this one.
    cv::Mat mask = cv::Mat::zeros(part.size(), CV_8U);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(magnitudes, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    for (size_t i = 0; i < contours.size(); ++i)
    {
        const double fArea = std::fabs(cv::contourArea(contours[i]));
        const cv::Rect bounds = cv::boundingRect(contours[i]) & full(part);
        // A limit of 0 removes nothing, not even specks of area 0. With a limit above 0 such
        // specks do go.
        if (fArea <= fMaxArea && fMaxArea > 0)
        {
            cv::drawContours(mask, contours, int(i), cv::Scalar(127), cv::FILLED, cv::LINE_8);
            part(bounds).setTo(0, mask(bounds));
            cv::drawContours(mask, contours, int(i), cv::Scalar(0), cv::FILLED, cv::LINE_8);
        }
        else if (bOutline)
        {
            // Thickness 1 marks the border line alone, so the guided pass is given the outline of
            // a large blob and not its inside.
            cv::drawContours(mask, contours, int(i), cv::Scalar(127), 1, cv::LINE_8);
            cv::Mat region = part(bounds);
            smoother.applyGuided(region, region, mask(bounds), 1);
            cv::drawContours(mask, contours, int(i), cv::Scalar(0), 1, cv::LINE_8);
        }
    }
}

void CNoiseEstimator::cleanLayer(cv::Mat& layer, double fPositiveLimit, double fNegativeLimit, bool bOutline,
                                 CBilateralSmoother& smoother)
{
    cv::Mat positive;
    // The positive part needs its own matrix and must be taken first, because the second split
    // overwrites the layer with its negative part.
    splitSign(layer, positive, true);
    contourFilter(positive, fPositiveLimit, bOutline, smoother);
    splitSign(layer, layer, false);
    contourFilter(layer, fNegativeLimit, bOutline, smoother);
    // A pixel is nonzero in at most one of the split parts, so adding them restores whatever the
    // filter did not change.
    cv::add(layer, positive, layer);
}

int CNoiseEstimator::denoiseChannels(cv::Mat& ycrcb, int nLevels, const SNoiseProfile* pProfile,
                                     CAbstractImageFilter* pFilter)
{
    if (ycrcb.empty() || !pProfile)
        return -1;
    nLevels = std::min(nLevels, c_nLevels);
    int nTotal = 0;
    for (int c = 0; c < 3; ++c)
        for (int nLevel = 0; nLevel < nLevels; ++nLevel)
        {
            const SNoiseLevel& e = pProfile[c].levels[nLevel];
            nTotal += e.passCount + int(e.passCount * e.passScale);
        }
    // Without a filter, or with no passes to run, progress and cancelling are left out.
    const bool bReport = pFilter && nTotal > 0;
    const double fStep = nTotal / 100.0;
    const double fIncrement = std::max(100.0 / std::max(nTotal, 1), 1.0) / 100;
    double fAccumulated = 0, fProgress = 0;

    CBilateralSmoother smoother;
    walkLayers(
        ycrcb, nLevels,
        [&](int c, int nLevel, cv::Mat& layer)
        {
            const SNoiseLevel& e = pProfile[c].levels[nLevel];
            const int nPasses = e.passCount + int(e.passCount * e.passScale);
            const double fBlend = e.blend;
            cv::Mat original;
            // The unsmoothed copy is made only when mixing needs it; a blend of 1, or one outside
            // 0..1, uses the smoothed layer alone.
            if (fBlend >= 0 && fBlend < 1)
                original = layer.clone();
            int nApplied = 0;
            for (int k = 0; k < nPasses; ++k)
            {
                // A pass beyond the recorded list gets strength 0 and is skipped by the threshold
                // test below.
                const double fRms = k < int(e.rmsList.size()) ? e.rmsList[size_t(k)] : 0;
                const double fSigma = fRms * (1 + e.sigmaScale);
                if (fSigma < m_dThreshold)
                    continue;
                smoother.apply(layer, layer, e.radius, fSigma);
                ++nApplied;
                if (!bReport)
                    continue;
                fAccumulated += fIncrement;
                if (fAccumulated >= fStep)
                {
                    fAccumulated = 0;
                    fProgress += fIncrement;
                    // The channel being worked on keeps its input; later channels are not touched.
                    if (pFilter->reportProgress(fProgress) || pFilter->isCanceled())
                        return false;
                }
            }
            // Clean-up also needs a first recorded RMS above 1.5 and at least one pass really
            // applied; layers with little noise keep their small blobs.
            if (nPasses > 0 && e.cleanupFlag && !e.rmsList.empty() && e.rmsList[0] > 1.5 && nApplied > 0)
                cleanLayer(layer, e.posArea * (1 + e.areaScale), e.negArea * (1 + e.areaScale), e.outlineFlag,
                           smoother);
            if (fBlend >= 0 && fBlend < 1)
                cv::addWeighted(original, 1 - fBlend, layer, fBlend, 0, layer);
            return true;
        },
        [&](int c, CBandDecomposition& bands) { bands.reconstruct(ycrcb, c); });
    // Also returned when the filter stopped the work: channels already finished stay denoised and
    // the others keep their input.
    return 0;
}

int CNoiseEstimator::denoiseRect(const cv::Mat& source, const QRect& rectSource, cv::Mat destination,
                                 const QRect& rectDestination, int nMargin, const SNoiseProfile* pProfile,
                                 CAbstractImageFilter* pFilter)
{
    if (source.empty() || destination.empty() || !pProfile || source.channels() < 3 || destination.channels() < 3)
        return -1;
    if (rectSource.size() != rectDestination.size())
        return -2;
    try
    {
        // The asked rectangle within both pictures: what is cut from one side is cut from the other.
        cv::Rect asked = toRect(rectSource);
        cv::Rect target = toRect(rectDestination);
        // A source rectangle at x = -10 and 100 wide is cut to 0 and 90 wide, and the target moves
        // right by 10 to keep pixels paired. The cut at the destination is then carried back to
        // the source in the same way.
        const cv::Rect inSource = asked & full(source);
        target =
            cv::Rect(target.x + inSource.x - asked.x, target.y + inSource.y - asked.y, inSource.width, inSource.height);
        const cv::Rect inTarget = target & full(destination);
        asked = cv::Rect(inSource.x + inTarget.x - target.x, inSource.y + inTarget.y - target.y, inTarget.width,
                         inTarget.height);
        if (asked.empty())
            return 0;
        // Read around the rectangle on every side, so that the blurs and passes near its edges see what
        // they see in the whole picture.
        const int m = std::max(nMargin, 0);
        const cv::Rect widened =
            cv::Rect(asked.x - m, asked.y - m, asked.width + 2 * m, asked.height + 2 * m) & full(source);
        // All work happens on this copy, so one call may have the same picture as source and
        // destination. Neighbouring rectangles would then read margins that are already denoised.
        cv::Mat work = colourBytes(source(widened));
        cv::cvtColor(work, work, cv::COLOR_BGR2YCrCb);
        // The result is not looked at: after a stop the rectangle is still converted and written,
        // partly denoised.
        denoiseChannels(work, c_nLevels, pProfile, pFilter);
        cv::Mat result;
        cv::cvtColor(work(cv::Rect(asked.x - widened.x, asked.y - widened.y, asked.width, asked.height)), result,
                     cv::COLOR_YCrCb2BGR);
        cv::Mat out = destination(inTarget);
        // The colour bytes only: the alpha byte of the destination stays.
        const int aFromTo[] = {0, 0, 1, 1, 2, 2};
        // mixChannels writes into the existing pixels of out, a header on the destination, and so
        // the result lands in the caller's picture.
        cv::mixChannels(&result, 1, &out, 1, aFromTo, 3);
        return 0;
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CNoiseEstimator::denoiseRect: %s", e.what());
        return -1;
    }
}
