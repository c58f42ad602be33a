#include <cstdint>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "CorrectionFixtures.h"
#include "ImageCorrection/SAF/ToneMask.h"

using tz::test::uniformImage;

namespace
{
// A picture of one colour above and another in its bottom fifth.
cv::Mat topAndBottom(const cv::Scalar& top, const cv::Scalar& bottom)
{
    cv::Mat image(400, 400, CV_8UC3, top);
    image.rowRange(320, 400).setTo(bottom);
    return image;
}
} // namespace

TEST(ToneMask, SampleAndMaskSizesKeepThePicturesProportions)
{
    struct SCase
    {
        int nWidth, nHeight;
        QSize sample, mask;
    };
    const SCase cases[] = {
        {4000, 3000, {448, 336}, {112, 84}}, {1000, 1000, {388, 388}, {97, 97}},
        {10, 10, {388, 388}, {97, 97}},      // small pictures are enlarged
        {40000, 100, {7748, 20}, {1937, 5}}, // a panorama wider than the 16-bit range of w·65536
        {100, 40000, {20, 8000}, {5, 2000}}, {1, 200000, {4, 800000}, {1, 200000}}, // at least one block across
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nWidth << " x " << c.nHeight);
        CToneMask mask(uniformImage(c.nWidth, c.nHeight, 50, 50, 50), true);
        EXPECT_EQ(mask.sampleSize(), c.sample);
        EXPECT_EQ(mask.maskSize(), c.mask);
        ASSERT_TRUE(mask.hasMask());
        // Every cell of a uniform picture, the last ones included, holds the curve's value.
        const uint8_t* pMask = mask.mask();
        const int nCells = c.mask.width() * c.mask.height();
        EXPECT_EQ(pMask[0], CToneMask::maskCurve()[50]);
        EXPECT_EQ(pMask[nCells - 1], CToneMask::maskCurve()[50]);
    }
}

TEST(ToneMask, MaskCurve)
{
    const uint8_t* pCurve = CToneMask::maskCurve();
    EXPECT_EQ(pCurve[0], 254);
    EXPECT_EQ(pCurve[255], 0);
    EXPECT_EQ(pCurve[127], 127);
    EXPECT_EQ(pCurve[128], 127);
    for (int i = 1; i < 256; ++i)
        ASSERT_LE(pCurve[i], pCurve[i - 1]) << i;
}

TEST(ToneMask, UniformGreyGivesAFlatMaskAndNoSkin)
{
    for (const int nGrey : {0, 40, 128, 200, 255})
    {
        CToneMask mask(uniformImage(640, 480, nGrey, nGrey, nGrey, 4, 255), true);
        ASSERT_TRUE(mask.hasMask());
        const QSize size = mask.maskSize();
        for (int i = 0; i < size.width() * size.height(); ++i)
            ASSERT_EQ(mask.mask()[i], CToneMask::maskCurve()[nGrey]) << nGrey << " at " << i;
        EXPECT_DOUBLE_EQ(mask.skinFraction(), 0);
        EXPECT_DOUBLE_EQ(mask.score(), 0);
        EXPECT_NEAR(mask.meanLuma(), nGrey / 255.0, 1e-9);
        EXPECT_DOUBLE_EQ(mask.blackPoint(), nGrey / 255.0);
        EXPECT_DOUBLE_EQ(mask.whitePoint(), nGrey / 255.0);
    }
}

TEST(ToneMask, LumaPointsAtOnePercent)
{
    // Two per cent black, two per cent white, the rest grey 100: both points lie past the 1 % share.
    cv::Mat image(500, 500, CV_8UC3, cv::Scalar::all(100));
    image.rowRange(0, 10).setTo(cv::Scalar::all(0));
    image.rowRange(490, 500).setTo(cv::Scalar::all(255));
    const CToneMask mask(image, false);
    EXPECT_DOUBLE_EQ(mask.blackPoint(), 0);
    EXPECT_DOUBLE_EQ(mask.whitePoint(), 1);
    EXPECT_FALSE(mask.hasMask());
    EXPECT_DOUBLE_EQ(mask.score(), -1);

    // Half a per cent at each end is not enough to move them off the grey.
    cv::Mat thin(1000, 1000, CV_8UC3, cv::Scalar::all(100));
    thin.rowRange(0, 5).setTo(cv::Scalar::all(0));
    thin.rowRange(995, 1000).setTo(cv::Scalar::all(255));
    const CToneMask thinMask(thin, false);
    EXPECT_DOUBLE_EQ(thinMask.blackPoint(), 100 / 255.0);
    EXPECT_DOUBLE_EQ(thinMask.whitePoint(), 100 / 255.0);
}

TEST(ToneMask, SkinTones)
{
    struct SCase
    {
        int r, g, b;
        bool bSkin;
    };
    const SCase cases[] = {
        {90, 60, 40, true},     // hue 24°
        {220, 160, 120, true},  //
        {200, 100, 110, true},  // hue 354°
        {200, 150, 50, false},  // hue 40°: too yellow
        {40, 30, 25, false},    // darker than 0.2
        {200, 195, 190, false}, // too little colour: range / V below 0.1
        {128, 128, 128, false}, {0, 0, 0, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CToneMask::isSkinTone(c.r, c.g, c.b), c.bSkin) << c.r << " " << c.g << " " << c.b;
}

TEST(ToneMask, Score)
{
    // Dark skin (channel 0, 1, 2 = 40, 60, 90) over the upper four fifths, the bottom fifth given below.
    // The score needs skin, a dark visited end (the bottom rows), a rest at least as bright, and a low mean.
    struct SCase
    {
        const char* pName;
        cv::Scalar top, bottom;
        double fExpected;
    };
    const SCase cases[] = {
        {"dark skin over black", {40, 60, 90}, {0, 0, 0}, 1},
        // e = 32: t = 0.75, 2 · 0.75³
        {"dark skin over dark grey", {40, 60, 90}, {32, 32, 32}, 0.84375},
        {"no skin", {60, 60, 60}, {0, 0, 0}, 0},
        {"bright skin: mean luma above 0.35", {120, 160, 220}, {0, 0, 0}, 0},
        // the rest darker than the bottom: q is 0, not the ratio
        {"bottom brighter than the rest", {40, 60, 90}, {70, 70, 70}, 0},
    };
    for (const SCase& c : cases)
    {
        CToneMask mask(topAndBottom(c.top, c.bottom), true);
        EXPECT_NEAR(mask.score(), c.fExpected, 1e-12) << c.pName;
    }

    // Fewer than 20 sample rows: score 0 and mean luma 0.5 even for the darkest skin scene.
    cv::Mat flat(10, 8000, CV_8UC3, cv::Scalar(40, 60, 90));
    flat.rowRange(8, 10).setTo(cv::Scalar::all(0));
    CToneMask flatMask(flat, true);
    EXPECT_EQ(flatMask.maskSize().height(), 4);
    EXPECT_DOUBLE_EQ(flatMask.score(), 0);
    EXPECT_DOUBLE_EQ(flatMask.meanLuma(), 0.5);
    EXPECT_GT(flatMask.skinFraction(), 0.05);
}

TEST(ToneMask, BlueAreasAreLiftedTowardsTheMiddle)
{
    // Block luma of (120, 40, 40) is 60, blueness 80: l = (128 - 60) · (80 - 255) / (-225) + 60 = 112.
    CToneMask blue(uniformImage(400, 400, 120, 40, 40), true);
    EXPECT_EQ(blue.mask()[0], CToneMask::maskCurve()[112]);
    // Block luma 45, blueness 20 (at most 30): l = (128 - 45) · 20 / 30 + 45 = 100.
    CToneMask slightlyBlue(uniformImage(400, 400, 60, 40, 40), true);
    EXPECT_EQ(slightlyBlue.mask()[0], CToneMask::maskCurve()[(128 - 45) * 20 / 30 + 45]);
}

TEST(ToneMask, SmoothingWeighsTheEndsOfALine)
{
    // 1000 x 1000 is sampled every 2.577 columns: picture columns 0..9 fill block column 0 and 989..999
    // the last one. Black there, white between: the raw rows are 254, 0, ..., 0, 254.
    cv::Mat image(1000, 1000, CV_8UC3, cv::Scalar::all(255));
    image.colRange(0, 10).setTo(cv::Scalar::all(0));
    image.colRange(989, 1000).setTo(cv::Scalar::all(0));
    CToneMask mask(image, true);
    const int W = mask.maskSize().width();
    ASSERT_EQ(W, 97);
    for (int y : {0, 40, 96})
    {
        const uint8_t* pRow = mask.mask() + y * W;
        EXPECT_EQ(pRow[0], (768 * 254) >> 10);
        EXPECT_EQ(pRow[1], (128 * 254) >> 10);
        EXPECT_EQ(pRow[2], 0);
        EXPECT_EQ(pRow[W - 2], (128 * 254) >> 10);
        EXPECT_EQ(pRow[W - 1], (768 * 254) >> 10);
    }
}

TEST(ToneMask, GainsScaleTheDeviationFromTheMiddle)
{
    cv::Mat image(400, 400, CV_8UC3, cv::Scalar::all(0));
    image.colRange(200, 400).setTo(cv::Scalar::all(255));
    CToneMask mask(image, true);
    const int nCells = mask.maskSize().width() * mask.maskSize().height();
    const uint8_t* pRaw = mask.mask();

    // Before any setGains: shadow gain 0.5, highlight gain 0.25.
    const uint8_t* pScaled = mask.scaledMask();
    ASSERT_NE(pScaled, nullptr);
    EXPECT_EQ(pScaled[0], 127 + ((32768 * (254 - 127)) >> 16));  // 190
    EXPECT_EQ(pScaled[nCells - 1], 127 - ((127 * 16384) >> 16)); // 96
    for (int i = 0; i < nCells; ++i)
    {
        const int v = pRaw[i];
        const int nExpected = v >= 128 ? ((32768 * (v - 127)) >> 16) + 127 : 127 - (((127 - v) * 16384) >> 16);
        ASSERT_EQ(pScaled[i], nExpected) << i;
    }

    mask.setGains(1, 1);
    for (int i = 0; i < nCells; ++i)
        ASSERT_EQ(mask.scaledMask()[i], pRaw[i]) << i;

    // Gains are held to [0, 1].
    mask.setGains(3, -2);
    EXPECT_EQ(mask.scaledMask()[0], pRaw[0]);
    EXPECT_EQ(mask.scaledMask()[nCells - 1], 127);
}

TEST(ToneMask, PicturesItCannotUseAndExtremeShapes)
{
    for (const cv::Mat& image : {cv::Mat(), cv::Mat(20, 20, CV_8UC1, cv::Scalar(9))})
    {
        CToneMask mask(image, true);
        EXPECT_FALSE(mask.hasMask());
        EXPECT_EQ(mask.scaledMask(), nullptr);
        EXPECT_DOUBLE_EQ(mask.score(), -1);
    }
    // One pixel, one row, one column: sampled and analysed without reading past the picture.
    for (const QSize& size : {QSize(1, 1), QSize(40000, 1), QSize(1, 40000), QSize(3, 2)})
    {
        CToneMask mask(uniformImage(size.width(), size.height(), 10, 200, 90, 4), true);
        EXPECT_TRUE(mask.hasMask());
        EXPECT_EQ(mask.mask()[0], CToneMask::maskCurve()[(256 * 10 + 512 * 200 + 256 * 90) >> 10]);
    }
}
