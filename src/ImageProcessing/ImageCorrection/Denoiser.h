#pragma once

// The numeric engine of the noise reduction. Once per noise-reduction filter object it measures a flat,
// mid-grey square of the picture: each YCrCb channel is split into three detail layers of growing scale
// and, for every channel and layer, the number of passes of the range-weighted smoother the noise needs
// and the strength of each pass are found (the noise profile). After that any rectangle of a picture is
// denoised with that profile: converted to YCrCb, split into the same layers, each layer smoothed with its
// passes and mixed with its unsmoothed copy by the user's strength, rebuilt and converted back.
//
// Threads: every call owns its scratch images and its smoother, so the processor's tile workers may run
// calls at once over one profile, which nothing changes while they run. No locks of its own.

#include <QRect>

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

class CAbstractImageFilter;
class CBilateralSmoother;

// One detail level of one channel.
struct SNoiseLevel
{
    // Smoothing passes the noise needs (n).
    int passCount = 0;
    // The layer's RMS before each pass; pass k uses entry k.
    std::vector<double> rmsList;
    // Areas of the largest negative and positive blobs, capped (for the clean-up stage).
    double negArea = 0;
    double posArea = 0;
    int radius = 3;
    // A pass's strength is rms x (1 + sigmaScale).
    double sigmaScale = 0;
    // The clean-up stage also smooths the outlines of blobs too large to remove; never set here.
    bool outlineFlag = false;
    bool cleanupFlag = false;
    // Weight of the smoothed layer against the unsmoothed one.
    double blend = 1;
    // The clean-up area limit is the area x (1 + areaScale).
    double areaScale = 0;
    // Passes run: n + trunc(n x passScale).
    double passScale = 0;
};

// One YCrCb channel's profile; a profile is an array of three, in channel order.
struct SNoiseProfile
{
    SNoiseLevel levels[3];
    // The analysis square (x, y, side, side) in the coordinates of the image estimate was given.
    int region[4] = {0, 0, 0, 0};
    double spareWeight = 0.2;
    bool spareFlag = false;
};

// A multi-scale decomposition of one 8-bit channel into signed detail layers and a residual: each level
// blurs the residual, keeps the difference as the level's layer and goes on from the blur. Residual plus
// all layers plus the offset gives the channel back.
class CBandDecomposition
{
public:
    enum KERNEL
    {
        KERNEL_3X3 = 0,
        KERNEL_5X5 = 1,
        KERNEL_COLUMN = 2,
        KERNEL_GAUSSIAN = 3
    };

    CBandDecomposition();

    // Releases what it held, then builds n levels from channel nChannel of the image (16-bit signed
    // one-channel images are taken as a residual as they are). -1 empty image, -2 n <= 0.
    int decompose(const cv::Mat& image, int n, int nChannel = 0);
    // n more levels from the residual. -1 n <= 0, -2 nothing decomposed yet.
    int addLevels(int n);
    // Residual + layers + offset, clamped to 0..255, into channel nChannel of the 8-bit image. -1 no layers,
    // -2 empty image, -3 another size than the layers'.
    int reconstruct(cv::Mat& image, int nChannel = 0) const;
    // Residual + offset, clamped, the same way.
    int writeResidual(cv::Mat& image, int nChannel = 0) const;
    void setKernelType(int nType);
    // Odd apertures only: an even one is raised by 1.
    void setAperture(int nAperture);
    void release();

    int count() const { return int(m_vecLayers.size()); }
    int aperture() const { return m_nAperture; }
    int kernelType() const { return m_nKernelType; }
    // Layer i (CV_16SC1), finest first; its pixels may be changed in place.
    cv::Mat& layer(int i) { return m_vecLayers[size_t(i)]; }
    const cv::Mat& residual() const { return m_residual; }

private:
    int write(cv::Mat& image, int nChannel, bool bLayers) const;
    void addLevel();

    cv::Mat m_kernel;
    int m_nKernelType = KERNEL_GAUSSIAN;
    int m_nAperture = 9;
    int m_nOffset = 128;
    int m_nMax = 255;
    std::vector<cv::Mat> m_vecLayers;
    cv::Mat m_residual;
};

// The denoiser of one call: the profile builder and the rectangle denoiser.
class CNoiseEstimator
{
public:
    CNoiseEstimator() = default;
    ~CNoiseEstimator() = default;

    // A new profile (three records) from the candidate square of largest texture of the 8-bit 3-channel
    // YCrCb image; the caller frees it with freeProfile. 0; -1 for an empty image or no candidate.
    int estimate(const cv::Mat& ycrcb, const std::vector<int>& xs, const std::vector<int>& ys,
                 const std::vector<int>& sides, int nCount, SNoiseProfile** ppProfile);

    // The denoised colour bytes of rectSource of the 8-bit 4-channel source into rectDestination of the
    // destination (alpha never written); the source is read nMargin pixels around the rectangle on every
    // side (within the picture). Rectangles are clipped to their pictures. 0; -1 an empty picture or no
    // profile, -2 rectangles of different sizes (nothing written). pFilter (may be null) gets the progress
    // and may stop the work between passes.
    int denoiseRect(const cv::Mat& source, const QRect& rectSource, cv::Mat destination, const QRect& rectDestination,
                    int nMargin, const SNoiseProfile* pProfile, CAbstractImageFilter* pFilter);

    // Each channel of the YCrCb image smoothed level by level with the profile; 0.
    int denoiseChannels(cv::Mat& ycrcb, int nLevels, const SNoiseProfile* pProfile, CAbstractImageFilter* pFilter);

    double threshold() const { return m_dThreshold; }

    // Root mean square of the samples of a 16-bit signed or 8-bit plane; 0 for an empty one.
    static double layerRms(const cv::Mat& plane);
    // For every pixel max(v, 0) (bPositive) or min(v, 0).
    static void splitSign(const cv::Mat& source, cv::Mat& destination, bool bPositive);
    // Largest absolute contour areas of the positive and the negative part of a layer.
    static void blobAreas(const cv::Mat& layer, double* pPositive, double* pNegative);

private:
    // Channel by channel, the threshold schedule restarting at 0.5 for each, and level by level: the
    // channel's layer of that level to fnLayer (false ends the walk at once), then the channel's bands to
    // fnChannel (may be null). False when fnLayer ended it.
    bool walkLayers(const cv::Mat& ycrcb, int nLevels, const std::function<bool(int, int, cv::Mat&)>& fnLayer,
                    const std::function<void(int, CBandDecomposition&)>& fnChannel);
    // Passes of the smoother until the layer's RMS stops changing or falls below the threshold, at most
    // one more than nCap.
    int depthSearch(const cv::Mat& layer, int nCap, CBilateralSmoother& smoother);
    void recordPasses(const cv::Mat& layer, int n, SNoiseLevel& level, CBilateralSmoother& smoother);
    void cleanLayer(cv::Mat& layer, double fPositiveLimit, double fNegativeLimit, bool bOutline,
                    CBilateralSmoother& smoother);
    void contourFilter(cv::Mat& part, double fMaxArea, bool bOutline, CBilateralSmoother& smoother);

    double m_dThreshold = 0.5;
};

// The analysis square of a picture (8-bit, 3 or 4 channels, BGR order): its x, y and side in picture
// pixels, one entry each. 0; -1 an empty picture, -11 a side below 150, -1000 a reduced block below 2.
int findAnalysisRegion(const cv::Mat& picture, std::vector<int>* pXs, std::vector<int>* pYs, std::vector<int>* pSides,
                       int* pCount);
// The flattest mid-grey block of the YCrCb image (b pixels, growing up to nMax while as flat); writes the
// line "rad = …; frad = …; max_rad = …" to the standard output.
void searchFlatBlock(cv::Mat& ycrcb, int nBlock, int nMax, int* pX, int* pY, int* pSide);
void setProfileDefaults(SNoiseProfile* pProfile);
// Frees a profile and sets the pointer to null.
void freeProfile(SNoiseProfile** ppProfile);
