#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "ImageCorrection/SAF/BilateralSmoother.h"

namespace
{
cv::Mat plane(std::initializer_list<std::initializer_list<int>> rows)
{
    cv::Mat result(int(rows.size()), int(rows.begin()->size()), CV_16SC1);
    int y = 0;
    for (const auto& row : rows)
    {
        int x = 0;
        for (int v : row)
            result.at<int16_t>(y, x++) = int16_t(v);
        ++y;
    }
    return result;
}

std::vector<int> values(const cv::Mat& m)
{
    std::vector<int> result;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            result.push_back(CBilateralSmoother::pixel(m, x, y));
    return result;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}
} // namespace

TEST(BilateralSmoother, UniformPlaneStaysForAnyRadiusAndSigma)
{
    const cv::Mat uniform(37, 23, CV_16SC1, cv::Scalar(-300));
    CBilateralSmoother smoother;
    for (const auto& [nRadius, fSigma] :
         {std::pair(1, 1.0), std::pair(2, 0.001), std::pair(5, 40.0), std::pair(30, 3.0)})
    {
        cv::Mat out = uniform.clone();
        smoother.apply(uniform, out, nRadius, fSigma);
        EXPECT_TRUE(samePixels(out, uniform)) << nRadius << " " << fSigma;
        cv::Mat inPlace = uniform.clone();
        smoother.apply(inPlace, inPlace, nRadius, fSigma);
        EXPECT_TRUE(samePixels(inPlace, uniform)) << nRadius << " " << fSigma;
    }
}

TEST(BilateralSmoother, WeightedMeans)
{
    CBilateralSmoother smoother;
    struct SCase
    {
        const char* pName;
        cv::Mat source;
        std::vector<int> expected;
    };
    const SCase cases[] = {
        // Centre 20 between two 10s: w = exp(-5) each, the centre counts with the largest:
        // (w·20 + 2w·10) / 3w = 13.33; the ends see only their one neighbour: (w·10 + w·20) / 2w = 15.
        {"a peak", plane({{10, 20, 10}}), {15, 13, 15}},
        // Across a step of 200 the weight is exp(-127.5): the edge keeps its values.
        {"an edge", plane({{100, 100, 300, 300}}), {100, 100, 300, 300}},
        // An outlier of 1000 does not move its neighbours; itself, with no weight left in its window (all
        // under 1e-12), it becomes 0.
        {"an outlier", plane({{5, 5, 1000, 5, 5}}), {5, 5, 0, 5, 5}},
        // Pixels holding 0 are left alone (worked, they would become 10), while their neighbours still see
        // them: (20 + 0 + 0) / 3.
        {"zeros stay", plane({{0, 20, 0}}), {0, 6, 0}},
    };
    for (const SCase& c : cases)
    {
        cv::Mat out = c.source.clone();
        smoother.apply(c.source, out, 1, 1);
        EXPECT_EQ(values(out), c.expected) << c.pName;
    }

    // In place, a zero area of the plane stays zero.
    cv::Mat inPlace(20, 20, CV_16SC1, cv::Scalar(50));
    inPlace(cv::Rect(5, 5, 6, 6)).setTo(cv::Scalar(0));
    smoother.apply(inPlace, inPlace, 2, 1);
    EXPECT_EQ(cv::countNonZero(inPlace(cv::Rect(5, 5, 6, 6))), 0);
    EXPECT_EQ(inPlace.at<int16_t>(0, 0), 50);
}

TEST(BilateralSmoother, WeightTableFollowsSigma)
{
    CBilateralSmoother smoother;
    EXPECT_EQ(smoother.tableBuilds(), 1);
    EXPECT_DOUBLE_EQ(smoother.tableSigma(), 1);
    EXPECT_DOUBLE_EQ(smoother.weight(0), 1);
    EXPECT_DOUBLE_EQ(smoother.weight(2), std::exp(-1.0));
    EXPECT_DOUBLE_EQ(smoother.weight(-255), smoother.weight(255));

    const cv::Mat source = plane({{10, 20, 10}});
    cv::Mat out = source.clone();
    smoother.apply(source, out, 1, 1);
    EXPECT_EQ(smoother.tableBuilds(), 1);
    smoother.apply(source, out, 1, 2);
    EXPECT_EQ(smoother.tableBuilds(), 2);
    EXPECT_DOUBLE_EQ(smoother.weight(4), std::exp(-1.0));
    EXPECT_DOUBLE_EQ(smoother.weight(-4), std::exp(-1.0));
    smoother.apply(source, out, 3, 2);
    EXPECT_EQ(smoother.tableBuilds(), 2);
    EXPECT_DOUBLE_EQ(smoother.tableSigma(), 2);
}

TEST(BilateralSmoother, GuidedFillUsesTheMaskedNonZeroValues)
{
    CBilateralSmoother smoother;
    const cv::Mat source = plane({{10, 0, 30, 7}, {50, 60, 0, 9}});
    cv::Mat mask(2, 4, CV_8UC1, cv::Scalar(0));
    mask.at<uint8_t>(0, 0) = 1;
    mask.at<uint8_t>(0, 1) = 1;
    mask.at<uint8_t>(0, 2) = 1;
    mask.at<uint8_t>(1, 1) = 255;
    mask.at<uint8_t>(1, 2) = 1;
    cv::Mat out = source.clone();
    smoother.applyGuided(source, out, mask, 1);
    // Masked work values: 10, 0, 30 above, 0, 60, 0 below (the zeros do not count).
    // (0,0): {10, 60} = 35; (0,1): {10, 30, 60} = 33; (0,2): {30, 60} = 45; (1,1): 33; (1,2): 45.
    // Unmasked pixels keep their values.
    EXPECT_EQ(values(out), (std::vector<int>{35, 33, 45, 7, 50, 33, 45, 9}));

    // A window of only zero work values writes 0.
    const cv::Mat lonely = plane({{0, 0, 0, 0, 8}});
    cv::Mat lonelyMask(1, 5, CV_8UC1, cv::Scalar(0));
    lonelyMask.at<uint8_t>(0, 1) = 1;
    lonelyMask.at<uint8_t>(0, 4) = 1;
    cv::Mat lonelyOut(1, 5, CV_16SC1, cv::Scalar(99));
    smoother.applyGuided(lonely, lonelyOut, lonelyMask, 1);
    EXPECT_EQ(values(lonelyOut), (std::vector<int>{99, 0, 99, 99, 8}));

    // Unsigned planes too, in place.
    cv::Mat unsignedPlane(1, 3, CV_16UC1, cv::Scalar(0));
    unsignedPlane.at<uint16_t>(0, 0) = 60000;
    unsignedPlane.at<uint16_t>(0, 2) = 40000;
    cv::Mat all(1, 3, CV_8UC1, cv::Scalar(1));
    smoother.applyGuided(unsignedPlane, unsignedPlane, all, 1);
    EXPECT_EQ(values(unsignedPlane), (std::vector<int>{60000, 50000, 40000}));
}

TEST(BilateralSmoother, RefusedInputWritesNothing)
{
    CBilateralSmoother smoother;
    const cv::Mat source(8, 8, CV_16SC1, cv::Scalar(5));
    const cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(1));
    struct SCase
    {
        const char* pName;
        cv::Mat source, destination, mask;
    };
    const SCase cases[] = {
        {"three channels", cv::Mat(8, 8, CV_16SC3, cv::Scalar::all(5)), cv::Mat(8, 8, CV_16SC3, cv::Scalar::all(3)),
         mask},
        {"unequal sizes", source, cv::Mat(8, 9, CV_16SC1, cv::Scalar(3)), mask},
        {"8-bit planes", cv::Mat(8, 8, CV_8UC1, cv::Scalar(5)), cv::Mat(8, 8, CV_8UC1, cv::Scalar(3)), mask},
        {"no source", cv::Mat(), cv::Mat(8, 8, CV_16SC1, cv::Scalar(3)), mask},
        {"mask of another size", source, cv::Mat(8, 8, CV_16SC1, cv::Scalar(3)), cv::Mat(4, 4, CV_8UC1)},
    };
    for (const SCase& c : cases)
    {
        const cv::Mat before = c.destination.clone();
        cv::Mat destination = c.destination;
        if (std::string(c.pName) != "mask of another size")
        {
            smoother.apply(c.source, destination, 2, 1);
            EXPECT_TRUE(samePixels(destination, before)) << c.pName;
        }
        smoother.applyGuided(c.source, destination, c.mask, 2);
        EXPECT_TRUE(samePixels(destination, before)) << c.pName;
    }

    // Radius 0 or less: no neighbours, nothing changes.
    const cv::Mat peak = plane({{10, 20, 10}});
    for (int nRadius : {0, -3})
    {
        cv::Mat out = peak.clone();
        smoother.apply(peak, out, nRadius, 1);
        EXPECT_TRUE(samePixels(out, peak)) << nRadius;
    }
}

TEST(BilateralSmoother, RegionsOfLargerPlanes)
{
    // Sub-views of a larger plane: only the view is read and written.
    cv::Mat big(10, 10, CV_16SC1, cv::Scalar(1000));
    cv::Mat view = big(cv::Rect(3, 3, 3, 1));
    const cv::Mat peak = plane({{10, 20, 10}});
    peak.copyTo(view);
    {
        CBilateralSmoother smoother;
        smoother.apply(view, view, 1, 1);
    }
    EXPECT_EQ(values(view), (std::vector<int>{15, 13, 15}));
    EXPECT_EQ(big.at<int16_t>(3, 2), 1000);
    EXPECT_EQ(big.at<int16_t>(2, 4), 1000);

    // A one-pixel plane and a long thin one run through.
    CBilateralSmoother smoother;
    // A pixel without neighbours has no weight: 0.
    cv::Mat one(1, 1, CV_16SC1, cv::Scalar(7));
    smoother.apply(one, one, 3, 1);
    EXPECT_EQ(one.at<int16_t>(0, 0), 0);
    cv::Mat line(1, 40000, CV_16SC1, cv::Scalar(12));
    smoother.apply(line, line, 2, 1);
    EXPECT_EQ(cv::countNonZero(line != 12), 0);
}

namespace
{
// The weighted mean written out plainly, one pixel at a time from the source plane: the window clipped to
// the plane, row by row and left to right without the centre, the centre weighted by its neighbours'
// largest weight, the mean truncated.
cv::Mat smoothedByRule(const cv::Mat& source, int nRadius, double fSigma)
{
    cv::Mat result = source.clone();
    for (int i = 0; i < source.rows; ++i)
        for (int j = 0; j < source.cols; ++j)
        {
            const int c = source.at<int16_t>(i, j);
            if (c == 0)
                continue;
            double S = 0, T = 0, m = 0;
            for (int y = std::max(i - nRadius, 0); y <= std::min(i + nRadius, source.rows - 1); ++y)
                for (int x = std::max(j - nRadius, 0); x <= std::min(j + nRadius, source.cols - 1); ++x)
                {
                    if (y == i && x == j)
                        continue;
                    const int v = source.at<int16_t>(y, x);
                    const int d = std::clamp(v - c, -255, 255);
                    const double w = d == 0 ? 1.0 : std::exp(-std::abs(d) / (2 * fSigma));
                    S += w;
                    T += w * v;
                    m = std::max(m, w);
                }
            const double f = m + S > 1e-12 ? (m * c + T) / (m + S) : 0;
            result.at<int16_t>(i, j) = std::isnan(f) ? int16_t(c) : int16_t(std::clamp(f, -32768.0, 32767.0));
        }
    return result;
}
} // namespace

// The smoother works several pixels at a time and spreads its rows over threads; every pixel must still come
// out exactly as the plain rule gives it, at the borders, beside zeros and past the weight table's range.
TEST(BilateralSmoother, EveryPixelAsThePlainRuleGivesIt)
{
    cv::RNG rng(17);
    const struct
    {
        int nRows, nCols, nRadius;
        double fSigma, fSpread;
    } cases[] = {{1, 1, 1, 1, 20},      {3, 40, 1, 2, 30}, {37, 23, 3, 5, 40},  {61, 130, 3, 9.5, 25},
                 {20, 17, 2, 0.7, 300}, {50, 9, 5, 3, 60}, {8, 200, 4, 12, 15}, {130, 64, 3, 6, 90}};
    for (const auto& c : cases)
    {
        cv::Mat noise(c.nRows, c.nCols, CV_32FC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, c.fSpread);
        cv::Mat source;
        noise.convertTo(source, CV_16SC1);
        // Some pixels hold 0 and stay.
        for (int k = 0; k < int(source.total() / 20); ++k)
            source.at<int16_t>(rng.uniform(0, c.nRows), rng.uniform(0, c.nCols)) = 0;
        CBilateralSmoother smoother;
        cv::Mat out = source.clone();
        smoother.apply(source, out, c.nRadius, c.fSigma);
        const cv::Mat expected = smoothedByRule(source, c.nRadius, c.fSigma);
        EXPECT_TRUE(samePixels(out, expected)) << c.nRows << "x" << c.nCols << " r" << c.nRadius;
        cv::Mat inPlace = source.clone();
        smoother.apply(inPlace, inPlace, c.nRadius, c.fSigma);
        EXPECT_TRUE(samePixels(inPlace, expected)) << c.nRows << "x" << c.nCols << " in place";
    }
}
