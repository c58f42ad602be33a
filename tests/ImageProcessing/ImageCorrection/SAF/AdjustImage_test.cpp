/*
 * Drives a CAdjustImage through its two main steps and checks the tables, statistics and pixels
 * that come out. A picture and a parameter record go into prepare, which builds what the record
 * calls for and leaves it in the object. apply then corrects a region with that state, while
 * applyLut uses the composed table without the local correction. Because the state outlives a
 * call, several tests prepare one object repeatedly to see what is kept, dropped or scaled again.
 * The later tests cover calcAutoParams, which measures a picture, corrects a trial copy and
 * derives a new record from both. The pictures are synthetic, so expected values can be worked out
 * by hand.
 */
#include <cstdint>
#include <vector>

#include <QStringList>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CorrectionFixtures.h"
#include "ImageCorrection/SAF/AdjustImage.h"
#include "support/TestEnvironment.h"

using tz::test::greyRamp;
using tz::test::uniformImage;

namespace
{
// The record prepare reads with both switches off: nothing but what a test sets.
CImageProcessingParams plainParams()
{
    // The fields not set here keep the values of the default constructor. They have to be neutral,
    // because a test below expects this record to build no table at all.
    CImageProcessingParams p;
    p.m_bAutoLevels = false;
    p.m_bLocalCorrection = false;
    return p;
}

// A picture with dark and bright neighbourhoods and a few pure blacks and whites, so the tone mask's
// 1 % points lie at 0 and 1.
cv::Mat darkAndBright(int nWidth = 400, int nHeight = 300)
{
    // At 400 x 300 the left half is 40 and the right half 220, then rows 0 to 6 become black and
    // the last 7 white. That is 7 / 300 = 2.3 % at each end, more than the 1 % the tone mask looks
    // for. The bands are written last so that they cover both halves. The + 1 keeps a band at
    // heights below 50. The fourth byte, 77, shows whether a correction touches it.
    cv::Mat image(nHeight, nWidth, CV_8UC4, cv::Scalar(40, 40, 40, 77));
    image.colRange(nWidth / 2, nWidth).setTo(cv::Scalar(220, 220, 220, 77));
    image.rowRange(0, nHeight / 50 + 1).setTo(cv::Scalar(0, 0, 0, 77));
    image.rowRange(nHeight - nHeight / 50 - 1, nHeight).setTo(cv::Scalar(255, 255, 255, 77));
    return image;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm throws on pictures that differ in either.
    // The infinity norm is the largest difference over all channels, so 0 means equality in every
    // byte, the fourth one included.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}
} // namespace

TEST(AdjustImage, RecordsAndInitialState)
{
    const CImageProcessingParams d = CAdjustImage::defaultParams();
    // The order must match adExpected entry by entry, as the two are compared by index and a
    // failure prints just that index.
    const double adDefaults[] = {d.m_fBrightness,   d.m_fContrast,      d.m_fGamma,        d.m_fReserved,
                                 d.m_fCastStrength, d.m_fLevelsStretch, d.m_fShadows,      d.m_fHighLights,
                                 d.m_fDeepShadows,  d.m_fCyanRed,       d.m_fMagentaGreen, d.m_fYellowBlue,
                                 d.m_fSaturation,   d.m_fAutoStretch,   d.m_fDarkLift};
    const double adExpected[] = {0, 0, 1, 0, 0, 0.5, 0.5, 0.25, 0.5, 0, 0, 0, 0, 0.5, 0.2};
    for (size_t i = 0; i < std::size(adExpected); ++i)
        EXPECT_DOUBLE_EQ(adDefaults[i], adExpected[i]) << i;
    EXPECT_TRUE(d.m_bAutoLevels);
    EXPECT_TRUE(d.m_bLocalCorrection);

    // In an unset record -1 marks twelve of the numbers. Saturation, auto stretch and dark lift
    // hold ordinary values instead, so they cannot be tested for being unset in the same way.
    const CImageProcessingParams u{CImageProcessingParams::Unset()};
    const double adUnset[] = {u.m_fBrightness,   u.m_fContrast,      u.m_fGamma,        u.m_fReserved,
                              u.m_fCastStrength, u.m_fLevelsStretch, u.m_fShadows,      u.m_fHighLights,
                              u.m_fDeepShadows,  u.m_fCyanRed,       u.m_fMagentaGreen, u.m_fYellowBlue};
    for (double f : adUnset)
        EXPECT_DOUBLE_EQ(f, -1);
    EXPECT_DOUBLE_EQ(u.m_fSaturation, 0);
    EXPECT_FALSE(u.m_bAutoLevels);
    EXPECT_FALSE(u.m_bLocalCorrection);
    EXPECT_DOUBLE_EQ(u.m_fAutoStretch, 0.5);
    EXPECT_DOUBLE_EQ(u.m_fDarkLift, 0.2);

    const CAdjustImage adjust;
    EXPECT_DOUBLE_EQ(adjust.cuttingLevel(), 0.001);
    const double adCast[] = {0.2, 0.1, 0.3, 0.3, 0.3, 0.15};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(adjust.autoCastTable()[i], adCast[i]);
    // Before the first prepare the accessors answer with an empty size and null pointers, so a
    // caller has to check them before reading.
    EXPECT_EQ(adjust.preparedSize(), QSize(0, 0));
    EXPECT_EQ(adjust.statistics(), nullptr);
    EXPECT_EQ(adjust.composedLut(), nullptr);
}

TEST(AdjustImage, NothingToDoBuildsNoTablesAndApplyCopies)
{
    CAdjustImage adjust;
    CImageProcessingParams p = plainParams();
    const cv::Mat source = darkAndBright();
    // Having nothing to build still counts as success: the result is 0, the table pointers stay
    // null and the picture size is recorded all the same.
    ASSERT_EQ(adjust.prepare(source, &p), 0);
    EXPECT_EQ(adjust.toneLut(), nullptr);
    EXPECT_EQ(adjust.levelsLut(), nullptr);
    EXPECT_EQ(adjust.composedLut(), nullptr);
    EXPECT_EQ(adjust.shadowWeights(), nullptr);
    EXPECT_EQ(adjust.preparedSize(), QSize(400, 300));

    // The fill of 9 occurs nowhere in the source, so a pixel that was copied can be told from one
    // left alone.
    cv::Mat destination(source.size(), source.type(), cv::Scalar::all(9));
    const cv::Rect region(10, 20, 100, 50);
    EXPECT_EQ(adjust.apply(source, destination, region), 0);
    EXPECT_TRUE(samePixels(destination(region), source(region)));
    EXPECT_EQ(destination.at<cv::Vec4b>(0, 0), cv::Vec4b::all(9)); // outside the region
    // Inside a 10 x 10 destination nothing is left of a region starting at (10, 20), while the
    // source offers 100 x 50. The unequal parts give -3.
    EXPECT_EQ(adjust.apply(source, cv::Mat(10, 10, CV_8UC4), region), -3);
}

TEST(AdjustImage, ToneCurveOnlyWhenTonesAreNotNeutral)
{
    CAdjustImage adjust;
    const cv::Mat picture = greyRamp(0, 255);

    // Automatic levels without tones: the levels table alone is applied.
    CImageProcessingParams p = CAdjustImage::defaultParams();
    // With the local correction off and the tones neutral, the levels are the single stage left.
    // The composed table must then equal the levels table in all 768 entries, 256 for each of
    // three channels.
    p.m_bLocalCorrection = false;
    ASSERT_EQ(adjust.prepare(picture, &p), 0);
    EXPECT_EQ(adjust.toneLut(), nullptr);
    ASSERT_NE(adjust.levelsLut(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(adjust.composedLut(), adjust.composedLut() + 768),
              std::vector<uint8_t>(adjust.levelsLut(), adjust.levelsLut() + 768));

    // An exponent of 2 alone: the curve in all three channels, and the fourth byte untouched.
    p = plainParams();
    p.m_fGamma = 2;
    ASSERT_EQ(adjust.prepare(picture, &p), 0);
    ASSERT_NE(adjust.toneLut(), nullptr);
    // The same object held a levels table after the prepare above. A prepare that needs none has
    // to drop it, or apply would go on using levels measured for earlier settings.
    EXPECT_EQ(adjust.levelsLut(), nullptr);
    // 128 becomes 255 · (128 / 255)² = 64.25, stored as 64, while 0 and 255 are fixed points of
    // the curve. Source and destination are the same picture, so this covers working in place too.
    cv::Mat pixel(1, 1, CV_8UC4, cv::Scalar(128, 255, 0, 77));
    EXPECT_EQ(adjust.applyLut(pixel, pixel), 0);
    EXPECT_EQ(pixel.at<cv::Vec4b>(0, 0), cv::Vec4b(64, 255, 0, 77));
}

TEST(AdjustImage, ToneCurves)
{
    struct SCase
    {
        const char* pName;
        double c, e, b;
        int anProbe[4]; // entries 0, 51, 128, 255
    };
    // Entries are rounded to the nearest value: brightness 0.25 takes entry 51 to (0.2 + 0.25) ·
    // 255 = 114.75, stored as 115, and exponent 2 takes it to 0.04 · 255 = 10.2, stored as 10.
    // Results above 1 are held at 255, as the last entry of the brightness case shows.
    const SCase cases[] = {
        {"neutral", 0, 1, 0, {0, 51, 128, 255}},
        {"exponent 2", 0, 2, 0, {0, 10, 64, 255}},
        {"brightness 0.25", 0, 1, 0.25, {64, 115, 192, 255}},
        // f = 0.25, g = 4/3: parabola t·x² + u·x below 0.3125 (t = 1.70667, u = 0.26667), line above
        {"contrast 0.5", 0.5, 1, 0, {0, 31, 128, 255}},
        {"contrast beyond 0.5 acts as 0.5", 3, 1, 0, {0, 31, 128, 255}},
        // k = 0.75: 0.2 + 0.75 · (0.0625 - 0.0025)
        {"contrast -0.5", -0.5, 1, 0, {0, 62, 128, 255}},
        {"exponent below 0.1 acts as 0.1", 0, 0.01, 0, {0, 217, 238, 255}},
    };
    for (const SCase& c : cases)
    {
        // The arguments go in as contrast, exponent, brightness. All three are doubles, so a
        // swapped pair would still compile.
        const std::vector<uint8_t> table = CAdjustImage::buildToneLut(c.c, c.e, c.b);
        ASSERT_EQ(table.size(), 256u);
        const int anIndex[4] = {0, 51, 128, 255};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(table[size_t(anIndex[i])], c.anProbe[i]) << c.pName << ", entry " << anIndex[i];
    }
}

TEST(AdjustImage, ShadowWeights)
{
    // Black 0, white 1, no deep shadows (exponent 1): a ramp up to 0.3, flat to 0.7, a ramp down to 1.
    const std::vector<int> weights = CAdjustImage::buildShadowWeights(0, 1, 0);
    ASSERT_EQ(weights.size(), 256u);
    EXPECT_EQ(weights[0], 0);
    // Entry 51 stands for 51 / 255 = 0.2, two thirds of the way up the ramp that ends at 0.3. The
    // peak of 13107.2 is 0.2 · 65536.
    EXPECT_EQ(weights[51], 8738); // 0.2 / 0.3 of 13107.2
    EXPECT_EQ(weights[128], 13107);
    EXPECT_EQ(weights[204], 8738); // 1 - 0.1 / 0.3
    EXPECT_EQ(weights[255], 0);    // at the white point
    int nPeak = 0;
    for (int w : weights)
        nPeak = std::max(nPeak, w);
    EXPECT_EQ(nPeak, 13107);

    // Deep shadows flatten the rising ramp; the peak stays.
    const std::vector<int> deep = CAdjustImage::buildShadowWeights(0, 1, 1);
    // Entry 51 lies on the rising ramp at 2 / 3 of the peak. An exponent below 1 raises a fraction
    // like that but leaves 0 and 1 where they are, which is why the peak does not grow.
    EXPECT_GT(deep[51], weights[51]);
    EXPECT_LE(*std::max_element(deep.begin(), deep.end()), 13107);

    // With equal or reversed points there is no span between black and white to scale by. The
    // result is a full table of 256 zeros, not an empty one, so it can still be indexed by any
    // byte.
    for (const auto& [fBlack, fWhite] : {std::pair(0.5, 0.5), std::pair(0.7, 0.2)})
    {
        const std::vector<int> none = CAdjustImage::buildShadowWeights(fBlack, fWhite, 0.5);
        EXPECT_EQ(std::count(none.begin(), none.end(), 0), 256);
    }
}

TEST(AdjustImage, LevelsApplyPerChannel)
{
    // A balance shift of channel 2 alone builds the levels table without automatic levels (see the
    // levels tests: on a full ramp entry 64 becomes 47, 47, 104).
    CAdjustImage adjust;
    CImageProcessingParams p = plainParams();
    p.m_fCyanRed = 1;
    const cv::Mat ramp = greyRamp(0, 255);
    ASSERT_EQ(adjust.prepare(ramp, &p), 0);
    ASSERT_NE(adjust.levelsLut(), nullptr);
    // The balance shift needs measured levels, so the statistics are built even though the
    // automatic levels are switched off.
    ASSERT_NE(adjust.statistics(), nullptr);
    cv::Mat out(ramp.size(), ramp.type(), cv::Scalar::all(0));
    ASSERT_EQ(adjust.apply(ramp, out, cv::Rect(0, 0, ramp.cols, ramp.rows)), 0);
    // Mat::at takes the row first: this is row 2, column 64, where the ramp holds grey 64. Channel
    // 2 alone rises to 104, while the other two share the value 47.
    EXPECT_EQ(out.at<cv::Vec3b>(2, 64), cv::Vec3b(47, 47, 104));
}

TEST(AdjustImage, StatisticsAndToneMaskSurviveAPrepareThatDoesNotRebuildThem)
{
    CAdjustImage adjust;
    CImageProcessingParams p = CAdjustImage::defaultParams();
    ASSERT_EQ(adjust.prepare(darkAndBright(), &p), 0);
    const CImageStatistics* pStatistics = adjust.statistics();
    const CToneMask* pMask = adjust.toneMask();
    ASSERT_NE(pStatistics, nullptr);
    ASSERT_NE(pMask, nullptr);

    // Both switches are off and just the exponent differs from neutral, so this prepare needs
    // neither statistics nor a tone mask.
    CImageProcessingParams tones = plainParams();
    tones.m_fGamma = 0.5;
    // The second picture differs in size and colour, yet the earlier objects stay in place. After
    // such a call statistics() and toneMask() still describe the first picture, so they must not
    // be taken for measures of the one prepared last.
    ASSERT_EQ(adjust.prepare(uniformImage(20, 20, 1, 2, 3), &tones), 0);
    EXPECT_EQ(adjust.statistics(), pStatistics);
    EXPECT_EQ(adjust.toneMask(), pMask);
    EXPECT_EQ(adjust.statistics()->meanChannel0(), pStatistics->meanChannel0());
}

TEST(AdjustImage, PrepareScalesTheCallersShadowsByTheShadowFactor)
{
    // A tenth black, the rest dark grey: dark-scene score 0.3, no skin so tone-mask score 0: factor 0.7.
    cv::Mat image(10, 100, CV_8UC3, cv::Scalar::all(60));
    // Ten of the 100 columns are black, which is exactly a tenth of the pixels.
    image.colRange(0, 10).setTo(cv::Scalar::all(0));
    CAdjustImage adjust;
    CImageProcessingParams p = CAdjustImage::defaultParams();
    // prepare writes through the pointer: the caller's shadows go from 0.5 to 0.5 · 0.7 = 0.35.
    // Using the same record again gives 0.35 · 0.7 = 0.245, so a caller who wants the same result
    // twice has to start from a fresh record.
    ASSERT_EQ(adjust.prepare(image, &p), 0);
    EXPECT_NEAR(adjust.shadowFactor(), 0.7, 1e-9);
    EXPECT_NEAR(p.m_fShadows, 0.35, 1e-9);
    // Each prepare multiplies again.
    ASSERT_EQ(adjust.prepare(image, &p), 0);
    EXPECT_NEAR(p.m_fShadows, 0.245, 1e-9);

    // Without automatic levels the record is left alone.
    CImageProcessingParams local = CAdjustImage::defaultParams();
    local.m_bAutoLevels = false;
    ASSERT_EQ(adjust.prepare(image, &local), 0);
    EXPECT_DOUBLE_EQ(local.m_fShadows, 0.5);
}

TEST(AdjustImage, LocalCorrectionLiftsDarkAreasAndTamesBrightOnes)
{
    const cv::Mat source = darkAndBright();
    CAdjustImage adjust;
    CImageProcessingParams p = CAdjustImage::defaultParams();
    // Without automatic levels the shadow strength is not scaled and no levels table mixes in, so
    // the changes seen below come from the local correction.
    p.m_bAutoLevels = false;
    ASSERT_EQ(adjust.prepare(source, &p), 0);
    ASSERT_NE(adjust.shadowWeights(), nullptr);
    ASSERT_NE(adjust.toneMask(), nullptr);
    EXPECT_DOUBLE_EQ(adjust.toneMask()->blackPoint(), 0);
    EXPECT_DOUBLE_EQ(adjust.toneMask()->whitePoint(), 1);

    // The destination starts at 0 while the source carries 77 in its fourth byte, so a 0 found
    // there afterwards proves that the byte was not copied over.
    cv::Mat out(source.size(), source.type(), cv::Scalar::all(0));
    ASSERT_EQ(adjust.apply(source, out, cv::Rect(0, 0, source.cols, source.rows)), 0);
    // Row 150 is far from the black and white bands, and columns 50 and 350 lie well inside the
    // dark and the bright half, so neither sample sits on an edge.
    const cv::Vec4b dark = out.at<cv::Vec4b>(150, 50);
    const cv::Vec4b bright = out.at<cv::Vec4b>(150, 350);
    EXPECT_GT(dark[0], 40);
    // A neutral grey has to stay neutral: the lift must come out equal in the first and third
    // channels.
    EXPECT_EQ(dark[0], dark[2]);
    EXPECT_LT(bright[1], 220);
    // The fourth byte is never written.
    EXPECT_EQ(dark[3], 0);
    EXPECT_EQ(bright[3], 0);

    // Mid grey sits on the mask's flat middle: q is 0 and the table's value stays.
    const cv::Mat grey = uniformImage(300, 200, 128, 128, 128, 4, 5);
    CImageProcessingParams g = CAdjustImage::defaultParams();
    g.m_bAutoLevels = false;
    ASSERT_EQ(adjust.prepare(grey, &g), 0);
    // The output starts as a copy because samePixels also compares the fourth byte, which apply
    // leaves as it finds it.
    cv::Mat greyOut = grey.clone();
    ASSERT_EQ(adjust.apply(grey, greyOut, cv::Rect(0, 0, 300, 200)), 0);
    EXPECT_TRUE(samePixels(greyOut, grey));
}

TEST(AdjustImage, TilesGiveTheSamePixelsAsOneWholeCall)
{
    // 612 x 333 is no multiple of the 250 x 100 tiles, so the last column of tiles is 112 wide and
    // the last row 33 high.
    const cv::Mat source = darkAndBright(612, 333);
    CAdjustImage adjust;
    CImageProcessingParams p = CAdjustImage::defaultParams();
    ASSERT_EQ(adjust.prepare(source, &p), 0);
    cv::Mat whole = source.clone();
    ASSERT_EQ(adjust.apply(source, whole, cv::Rect(0, 0, source.cols, source.rows)), 0);
    // If the correction changed nothing, the comparisons below would hold for any tiling and prove
    // nothing.
    EXPECT_FALSE(samePixels(whole, source));
    cv::Mat tiled = source.clone();
    // The tiles match the whole call only if a pixel's correction depends on its place in the
    // picture and not on where its region starts. Rounding that began anew at each tile would show
    // up as seams.
    for (int y = 0; y < source.rows; y += 100)
        for (int x = 0; x < source.cols; x += 250)
            ASSERT_EQ(adjust.apply(source, tiled, cv::Rect(x, y, 250, 100) & cv::Rect(0, 0, 612, 333)), 0);
    EXPECT_TRUE(samePixels(whole, tiled));

    // In place gives the same too.
    cv::Mat inPlace = source.clone();
    // Here the source is overwritten while it is being read, so the result must not depend on
    // neighbouring pixels that have already been corrected.
    ASSERT_EQ(adjust.apply(inPlace, inPlace, cv::Rect(0, 0, source.cols, source.rows)), 0);
    EXPECT_TRUE(samePixels(whole, inPlace));
}

TEST(AdjustImage, ApplyRefusesMissingPicturesTablesAndUnequalRegions)
{
    CAdjustImage adjust;
    const cv::Mat source = darkAndBright();
    cv::Mat out(source.size(), source.type());
    // Two codes are kept apart in this test: -1 when a picture, record or table is missing, -3
    // when the areas to work on differ in size.
    EXPECT_EQ(adjust.applyLut(source, out), -1); // nothing prepared
    EXPECT_EQ(adjust.applyBSC(source, out, cv::Rect(0, 0, 10, 10)), -1);

    CImageProcessingParams p = CAdjustImage::defaultParams();
    EXPECT_EQ(adjust.prepare(cv::Mat(), &p), -1);
    EXPECT_EQ(adjust.prepare(source, nullptr), -1);
    ASSERT_EQ(adjust.prepare(source, &p), 0);
    EXPECT_EQ(adjust.apply(cv::Mat(), out, cv::Rect(0, 0, 10, 10)), -1);
    EXPECT_EQ(adjust.apply(source, cv::Mat(), cv::Rect(0, 0, 10, 10)), -1);
    EXPECT_EQ(adjust.applyLut(source, cv::Mat(5, 5, CV_8UC4)), -3);

    // The same region clipped to pictures of different sizes.
    cv::Mat smaller(100, 100, CV_8UC4, cv::Scalar::all(3));
    // The region comes to 400 x 300 in the source but 100 x 100 in the destination. The call must
    // refuse before writing anything, so the pixel checked next still holds 3.
    EXPECT_EQ(adjust.apply(source, smaller, cv::Rect(0, 0, 400, 300)), -3);
    EXPECT_EQ(smaller.at<cv::Vec4b>(50, 50), cv::Vec4b::all(3));

    // A region past the picture is clipped to it; the mismatch is logged as a failed assertion.
    tz::test::CLoggingSwitch logging;
    // The capture has to exist before the call whose messages it collects.
    tz::test::CMessageCapture capture;
    // Both pictures are 400 x 300, so the region is cut to the same size in each. The call
    // therefore succeeds, in contrast to the unequal case above.
    EXPECT_EQ(adjust.apply(source, out, cv::Rect(0, 0, 1000, 1000)), 0);
    EXPECT_TRUE(capture.contains("ASSERT("));
}

TEST(AdjustImage, SmallDestinationsGetTheTableAlone)
{
    const cv::Mat source = darkAndBright();
    CAdjustImage adjust;
    CImageProcessingParams p = CAdjustImage::defaultParams();
    ASSERT_EQ(adjust.prepare(source, &p), 0);
    // Existing weights show that the local correction is ready, so falling back to the table below
    // is due to the size and not to a missing part.
    ASSERT_NE(adjust.shadowWeights(), nullptr);
    // One side of 2 pixels is enough for the fallback, whatever the length of the other.
    for (const cv::Rect& region : {cv::Rect(40, 100, 2, 2), cv::Rect(40, 100, 2, 50), cv::Rect(40, 100, 50, 2)})
    {
        cv::Mat local = source.clone(), table = source.clone();
        ASSERT_EQ(adjust.apply(source, local, region), 0);
        // The sub-views share their pixels with the full pictures, so this writes straight into
        // that part of table. Comparing the full pictures afterwards also checks that nothing
        // outside the region changed.
        ASSERT_EQ(adjust.applyLut(source(region), table(region)), 0);
        EXPECT_TRUE(samePixels(local, table)) << region;
    }

    // A prepared picture 1 pixel wide or high: the 16.16 steps would divide by zero, so the table alone,
    // on that picture and on a larger one.
    const cv::Mat other = darkAndBright(60, 50);
    for (const QSize& size : {QSize(1, 300), QSize(300, 1), QSize(1, 1)})
    {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const cv::Mat thin = uniformImage(size.width(), size.height(), 30, 90, 160, 4);
        CImageProcessingParams q = CAdjustImage::defaultParams();
        ASSERT_EQ(adjust.prepare(thin, &q), 0);
        ASSERT_NE(adjust.shadowWeights(), nullptr);
        // The second picture, 60 x 50, is large enough in itself, so it is the thin prepared size
        // that rules out the local correction there.
        for (const cv::Mat& picture : {thin, other})
        {
            // Both are clones because the pictures in the list are headers sharing pixels with
            // thin and other, which have to stay unchanged for the next pass.
            cv::Mat local = picture.clone(), table = picture.clone();
            ASSERT_EQ(adjust.apply(picture, local, cv::Rect(0, 0, picture.cols, picture.rows)), 0);
            ASSERT_EQ(adjust.applyLut(picture, table), 0);
            EXPECT_TRUE(samePixels(local, table));
        }
    }
}

TEST(AdjustImage, ARegionBeyondThePreparedPictureReadsOnlyTheMask)
{
    // Prepared on a small picture, applied to a larger one: the mask's last cells serve the rest.
    CAdjustImage adjust;
    CImageProcessingParams p = CAdjustImage::defaultParams();
    ASSERT_EQ(adjust.prepare(darkAndBright(200, 150), &p), 0);
    const cv::Mat large = darkAndBright(800, 600);
    cv::Mat out(large.size(), large.type());
    // Columns from 200 and rows from 150 on lie outside the prepared size, so the mask position
    // has to be held back there for three quarters of the width and height.
    EXPECT_EQ(adjust.apply(large, out, cv::Rect(0, 0, 800, 600)), 0);
}

TEST(AdjustImage, TrialCopyIsClonedUpToTenMillionPixels)
{
    struct SCase
    {
        int nWidth, nHeight;
        bool bReduced;
        QSize size;
    };
    // The limit is inclusive: 4000 x 2500 is exactly ten million and is cloned. Above it both
    // sides are divided by the square root of pixels / ten million and truncated: for 4000 x 3000
    // that gives 3651.5 and 2738.6, hence 3651 x 2738.
    const SCase cases[] = {
        {4000, 2500, false, {4000, 2500}},  {10000000, 1, false, {10000000, 1}},
        {10000001, 1, true, {10000001, 1}}, // the scale rounds to 1 in single precision
        {4000, 3000, true, {3651, 2738}},   // scale sqrt(1.2)
        {40000, 1000, true, {20000, 500}},  {100000, 101, true, {99503, 100}},
    };
    for (const SCase& c : cases)
    {
        QSize size;
        // The size is filled in for a plain clone as well. The 10000001 x 1 case returns true with
        // an unchanged size, so the result cannot be worked out by comparing sizes.
        EXPECT_EQ(CAdjustImage::trialIsReduced(c.nWidth, c.nHeight, &size), c.bReduced) << c.nWidth;
        EXPECT_EQ(size, c.size) << c.nWidth << " x " << c.nHeight;
    }
}

TEST(AdjustImage, AutoParamsNeedAPictureAndOneSwitch)
{
    CAdjustImage adjust;
    EXPECT_EQ(adjust.calcAutoParams(cv::Mat(), true, true), nullptr);
    EXPECT_EQ(adjust.calcAutoParams(darkAndBright(), false, false), nullptr);
    // Either switch alone is enough to get a record, and the record has both switches on whichever
    // one was asked for.
    for (const auto& [bFirst, bSecond] : {std::pair(true, false), std::pair(false, true), std::pair(true, true)})
    {
        const auto result = adjust.calcAutoParams(darkAndBright(), bFirst, bSecond);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->m_bAutoLevels);
        EXPECT_TRUE(result->m_bLocalCorrection);
    }
}

TEST(AdjustImage, AutoParamsOfAnUnchangedAndAChangedPicture)
{
    // Uniform mid grey: the default correction changes nothing, so the bands keep their values.
    {
        // calcAutoParams can change the cutting level kept in the object, so each picture gets an
        // adjuster of its own that starts at 0.001.
        CAdjustImage adjust;
        const auto result = adjust.calcAutoParams(uniformImage(300, 200, 128, 128, 128), true, true);
        ASSERT_NE(result, nullptr);
        EXPECT_DOUBLE_EQ(adjust.cuttingLevel(), 0.001);
        // Bin 128 lies in both middle bands: shadows (0 + 1) / 2, deep shadows 1, highlights 1 + 0.
        EXPECT_DOUBLE_EQ(result->m_fShadows, 0.5);
        EXPECT_DOUBLE_EQ(result->m_fDeepShadows, 1);
        EXPECT_DOUBLE_EQ(result->m_fHighLights, 1); // 1 + 0 (no highlights, so no test of the change)
        EXPECT_DOUBLE_EQ(result->m_fSaturation, 0); // mean 128/255 is above 0.5
        // The bands above 0.5 hold more than 0.6: (0.5 - grey) / 4, kept as the black point is not 0.
        EXPECT_DOUBLE_EQ(result->m_fGamma, (0.5 - 128 / 255.0) / 4);
        EXPECT_DOUBLE_EQ(result->m_fAutoStretch, 0.5);
    }
    // A dark, flat picture: lifted and stretched, so the bands move and no samples are clipped next time.
    {
        CAdjustImage adjust;
        const auto result = adjust.calcAutoParams(greyRamp(10, 70), true, true);
        ASSERT_NE(result, nullptr);
        EXPECT_DOUBLE_EQ(adjust.cuttingLevel(), 0);
        // No value of the ramp is above 70, so the mean is at most 70 / 255 = 0.27 and the
        // saturation at least (0.5 - 0.27) / 4, about 0.06.
        EXPECT_GT(result->m_fSaturation, 0); // (0.5 - mean) / 4 with a mean well below 0.5
        // Nothing above 0.5 before: shadows are set, with value 0.5.
        EXPECT_DOUBLE_EQ(result->m_fShadows, 0.5);
        EXPECT_GE(result->m_fDeepShadows, 0.25);
        // The statistics left behind are those of the corrected trial copy.
        ASSERT_NE(adjust.statistics(), nullptr);
        // 40 is the middle of the 10 to 70 range, so a higher mean shows that the trial copy was
        // lifted.
        EXPECT_GT(adjust.statistics()->meanValue(), 40);
    }
}

TEST(AdjustImage, AutoParamsOfAPictureAboveTenMillionPixelsDescribeACorrectedCopy)
{
    // 4000 x 3000 is reduced for the trial; the measures after it must come from a corrected copy, not
    // from the plain reduction.
    cv::Mat picture(3000, 4000, CV_8UC3);
    // Integer division gives bands of 50 equal rows, from 10 at the top to 69 at the bottom: row
    // 2999 yields 10 + 59.
    for (int y = 0; y < picture.rows; ++y)
        picture.row(y).setTo(cv::Scalar::all(10 + y * 60 / picture.rows));
    CAdjustImage adjust;
    const auto result = adjust.calcAutoParams(picture, true, true);
    ASSERT_NE(result, nullptr);
    // The object ends in a mixed state: the prepared size is that of the full picture, while the
    // statistics checked below belong to the reduced trial copy.
    EXPECT_EQ(adjust.preparedSize(), QSize(4000, 3000));

    cv::Mat reduced;
    // Repeats the reduction without any correction, at the size the trial test expects for 4000 x
    // 3000, to have something to compare against.
    cv::resize(picture, reduced, cv::Size(3651, 2738), 0, 0, cv::INTER_AREA);
    const CImageStatistics plain(reduced);
    ASSERT_NE(adjust.statistics(), nullptr);
    // An equal count ties the statistics to the reduced size, and the mean, more than 5 higher,
    // shows that they were taken after the correction.
    EXPECT_EQ(adjust.statistics()->count(), plain.count());
    EXPECT_GT(adjust.statistics()->meanValue(), plain.meanValue() + 5);
    EXPECT_DOUBLE_EQ(adjust.cuttingLevel(), 0);
}

TEST(AdjustImage, AutoParamsTraceOnlyWithLogging)
{
    const cv::Mat picture = greyRamp(10, 70);
    {
        // The inner block ends the first switch and capture before the second pair is created, so
        // the two runs do not mix.
        tz::test::CLoggingSwitch logging(false);
        tz::test::CMessageCapture capture;
        CAdjustImage adjust;
        ASSERT_NE(adjust.calcAutoParams(picture, true, true), nullptr);
        EXPECT_FALSE(capture.contains("------------ before"));
        EXPECT_FALSE(capture.contains("dshadow = "));
    }
    tz::test::CLoggingSwitch logging(true);
    tz::test::CMessageCapture capture;
    CAdjustImage adjust;
    ASSERT_NE(adjust.calcAutoParams(picture, true, true), nullptr);
    const QStringList lines = capture.lines();
    const int nBefore = int(lines.indexOf("------------ before"));
    const int nAfter = int(lines.indexOf("------------ after"));
    // indexOf matches a complete line and returns -1 when it is absent. This check and the next
    // must stop the test, because the positions are used as indices right after.
    ASSERT_GE(nBefore, 0);
    // Leaves room for the four band lines between the two headings, which also keeps nBefore + 4
    // inside the list.
    ASSERT_GT(nAfter, nBefore + 4);
    EXPECT_TRUE(lines[nBefore + 1].startsWith("dshadow = "));
    EXPECT_TRUE(lines[nBefore + 2].startsWith("lshadow = "));
    EXPECT_TRUE(lines[nBefore + 3].startsWith("dhighlights = "));
    EXPECT_TRUE(lines[nBefore + 4].startsWith("highlights = "));
    EXPECT_TRUE(lines[nAfter + 1].startsWith("dshadow = "));
    // These texts may appear anywhere in the trace, so their order is left open. They are read as
    // UTF-8 because one of them is Cyrillic.
    for (const char* pText :
         {"Gamma = ", "Saturation = ", "( mean = ", "fMiddleGrey_orig = ", "среднее отклонение освещенности = ",
          "m_fShadows = ", "m_fDeepShadows = ", "m_fHighLights = ", "m_fCuttingLevel = 0"})
        EXPECT_TRUE(capture.contains(QString::fromUtf8(pText))) << pText;
}

TEST(AdjustImage, ExtremePicturesRunThrough)
{
    // One adjuster serves all sizes, so each pass also starts with the tables and mask of a
    // picture of quite another shape.
    CAdjustImage adjust;
    // In 16.16 form a position of 40000 is 2621440000, above the signed 32-bit maximum of
    // 2147483647, so the last size also tries out very wide rows.
    for (const QSize& size : {QSize(1, 1), QSize(1, 700), QSize(700, 1), QSize(40000, 60)})
    {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        cv::Mat picture(size.height(), size.width(), CV_8UC4);
        // The upper bound of randu is exclusive, so 256 lets the value 255 occur.
        cv::randu(picture, 0, 256);
        // The record is made anew in each pass because prepare scales its shadows in place.
        CImageProcessingParams p = CAdjustImage::defaultParams();
        ASSERT_EQ(adjust.prepare(picture, &p), 0);
        cv::Mat out = picture.clone();
        EXPECT_EQ(adjust.apply(picture, out, cv::Rect(0, 0, size.width(), size.height())), 0);
        EXPECT_NE(adjust.calcAutoParams(picture, true, true), nullptr);
    }
}
