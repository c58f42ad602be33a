/*
 * Checks the picture correction engine: its bounded parameters and switches, the record built from
 * them, the saturation and table passes, the picture analysis and the balancing of three colour
 * shifts. The pixel tests set values, call prepare on the source, then run apply on a rectangle or
 * applySaturation on two regions. prepare makes the tables the passes read, so the tests call it
 * again after changing a value. The constructor's flag decides whether saturation runs before or
 * after the table pass. Source pictures often carry an alpha other than 255, so a pass that
 * rewrites alpha can be told from a plain copy.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Image/CFIBitmap.h"
#include "ImageCorrection/CImageCorrection.h"
#include "SAF/CorrectionFixtures.h"
#include "support/TestEnvironment.h"

using tz::test::uniformImage;

namespace
{
// A colourful 4-channel picture whose fourth byte is 77 everywhere: hues across, lightness down.
cv::Mat colourfulPicture(int nWidth = 64, int nHeight = 48)
{
    cv::Mat image(nHeight, nWidth, CV_8UC4);
    // On tall pictures the second channel's sum drops below zero and the cast to uchar wraps it:
    // at x 0, y 67 it is 200 - 201 = -1, stored as 255.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            image.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar((x * 37 + y * 11) % 256), uchar((x * 5 + 200 - y * 3) % 256),
                                                  uchar((x * 13) % 256), 77);
    return image;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm throws on matrices that do not match. A
    // largest difference of 0 then means equality in every channel, alpha included.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

cv::Vec4b pixelAt(const cv::Mat& image, int x, int y)
{
    // OpenCV addresses pixels by row and then column, so the x, y order used by the tests is
    // swapped here.
    return image.at<cv::Vec4b>(y, x);
}
} // namespace

struct SParamCase
{
    int nIndex;
    // Set before the value under test, so a case can start from something other than the engine's
    // initial 0.
    double fBefore;
    double fValue;
    // The expected answer of setParam: whether the bounded value differed enough from the old one
    // to be kept.
    bool bStored;
    double fAfter;
};

class ImageCorrectionParamTest : public ::testing::TestWithParam<SParamCase>
{
};

TEST_P(ImageCorrectionParamTest, StoresBoundedValuesThatMoveByMoreThanAThousandth)
{
    const SParamCase& c = GetParam();
    CImageCorrection engine(false);
    // The answer is ignored on purpose: with fBefore at 0 the parameter already holds that value
    // and nothing is stored.
    engine.setParam(c.nIndex, c.fBefore);
    EXPECT_EQ(engine.setParam(c.nIndex, c.fValue), c.bStored);
    EXPECT_DOUBLE_EQ(engine.param(c.nIndex), c.fAfter);
}

// Bounding comes before the step test. For index 4, -0.3 is first raised to 0: starting from 0
// that is no move and gives false, while starting from 0.5 it is a move of 0.5 and gives true. An
// index outside the range stores nothing and reads back as 0.
INSTANTIATE_TEST_SUITE_P(Values, ImageCorrectionParamTest,
                         ::testing::Values(SParamCase{3, 0, 0.0005, false, 0},     // below the step
                                           SParamCase{3, 0, 0.0011, true, 0.0011}, // just above
                                           SParamCase{4, 0, -0.3, false, 0},       // highlights stop at 0
                                           SParamCase{4, 0.5, -0.3, true, 0},      // bounded, then stored
                                           SParamCase{2, 0, -1, false, 0},         // sharpness too
                                           SParamCase{7, 0, 1.5, true, 1},         // balance stops at 1
                                           SParamCase{0, 0, -2, true, -1},         // brightness at -1
                                           SParamCase{12, 0, 1, false, 0},         // no such parameter
                                           SParamCase{-1, 0, 1, false, 0}));

TEST(ImageCorrection, LocalCorrectionSwitchReportsAChangeOnlyWhenItWouldShow)
{
    CImageCorrection engine(false);
    EXPECT_FALSE(engine.setFlag(11, true)) << "nothing to correct";
    // The switch is stored even though setFlag answered false; the answer tells whether the
    // picture would change, not whether the flag was kept.
    EXPECT_TRUE(engine.flag(11));
    EXPECT_FALSE(engine.setFlag(11, true));
    // Switched off again so that the next call is a real change, this time with parameter 5 giving
    // the local correction something to do.
    engine.setFlag(11, false);
    engine.setParam(5, 0.2);
    EXPECT_TRUE(engine.setFlag(11, true));
    // Flag 10 needs no parameter beside it: turning it on counts as a change at once, and
    // repeating it does not.
    EXPECT_TRUE(engine.setFlag(10, true));
    EXPECT_FALSE(engine.setFlag(10, true));
    // 9 is a parameter index, not a switch, so the call is refused and the flag reads false.
    EXPECT_FALSE(engine.setFlag(9, true));
    EXPECT_FALSE(engine.flag(9));
}

TEST(ImageCorrection, BrightnessBecomesTheToneCurveExponent)
{
    // Positive brightness b gives 1 - b / 2 and negative gives 1 - b: 0.5 becomes 0.75, -0.25
    // becomes 1.25. The range thus runs from 0.5 to 2, with 1 as neutral. 0.0009 is under the
    // storing step, so the exponent stays 1.
    const struct
    {
        double fBrightness;
        double fGamma;
    } cases[] = {{0, 1}, {0.0009, 1}, {1, 0.5}, {-1, 2}, {0.5, 0.75}, {-0.25, 1.25}};
    for (const auto& c : cases)
    {
        CImageCorrection engine(false);
        engine.setParam(0, c.fBrightness);
        EXPECT_DOUBLE_EQ(engine.processingParams().m_fGamma, c.fGamma) << c.fBrightness;
    }
}

TEST(ImageCorrection, RecordCarriesTheValuesAndSwitches)
{
    CImageCorrection engine(false);
    // Each parameter gets a different value, so two fields swapped in the record would fail the
    // comparison.
    engine.setParam(1, 0.3);
    engine.setParam(4, 0.4);
    engine.setParam(5, 0.5);
    engine.setParam(6, 0.6);
    engine.setParam(7, 0.7);
    engine.setParam(8, -0.8);
    engine.setParam(9, 0.9);
    engine.setFlag(10, true);
    const CImageProcessingParams record = engine.processingParams();
    EXPECT_DOUBLE_EQ(record.m_fContrast, 0.3);
    EXPECT_DOUBLE_EQ(record.m_fHighLights, 0.4);
    EXPECT_DOUBLE_EQ(record.m_fShadows, 0.5);
    EXPECT_DOUBLE_EQ(record.m_fDeepShadows, 0.6);
    EXPECT_DOUBLE_EQ(record.m_fCyanRed, 0.7);
    EXPECT_DOUBLE_EQ(record.m_fMagentaGreen, -0.8);
    EXPECT_DOUBLE_EQ(record.m_fYellowBlue, 0.9);
    EXPECT_TRUE(record.m_bAutoLevels);
    EXPECT_FALSE(record.m_bLocalCorrection);
    // Not set through any parameter here; 0.5 is what the record holds without being told.
    EXPECT_DOUBLE_EQ(record.m_fAutoStretch, 0.5);
    EXPECT_DOUBLE_EQ(record.m_fBrightness, 0) << "the offset keeps its default";
}

TEST(ImageCorrectionSaturation, FullDesaturationGreysEveryPixelAndSetsAlpha)
{
    // Both orders must end the same, because with no other correction set the saturation pass is
    // the one that decides the colours.
    for (const bool bSaturationFirst : {true, false})
    {
        CImageCorrection engine(bSaturationFirst);
        engine.setParam(3, -1);
        const cv::Mat source = colourfulPicture();
        cv::Mat result = source.clone();
        engine.prepare(source);
        engine.apply(source, result, cv::Rect(0, 0, source.cols, source.rows));
        for (int y = 0; y < result.rows; ++y)
            for (int x = 0; x < result.cols; ++x)
            {
                // Alpha was 77 in the source, so 255 here shows that the pass wrote it.
                const cv::Vec4b p = pixelAt(result, x, y);
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
                ASSERT_EQ(p[3], 255);
            }
    }
}

TEST(ImageCorrectionSaturation, MoreSaturationKeepsTheLargestChannelAndWidensTheOthers)
{
    CImageCorrection engine(false);
    engine.setParam(3, 1);
    const cv::Mat source = uniformImage(2, 2, 50, 100, 200, 4, 77); // blue 50, green 100, red 200
    cv::Mat result = source.clone();
    engine.prepare(source);
    engine.applySaturation(source, result);
    // The largest channel, 200, stays. The gaps below it grow from 150 and 100 to 191 and 127,
    // both by about 1.27, so their proportion and with it the hue is kept.
    EXPECT_EQ(pixelAt(result, 1, 1), cv::Vec4b(9, 73, 200, 255));

    // Run on the tables prepared for the first picture. Black has no largest channel to scale
    // against and must still come out as 0, with alpha set.
    const cv::Mat black = uniformImage(2, 2, 0, 0, 0, 4, 0);
    cv::Mat blackResult = black.clone();
    engine.applySaturation(black, blackResult);
    EXPECT_EQ(pixelAt(blackResult, 0, 0), cv::Vec4b(0, 0, 0, 255)) << "black stays black";
}

TEST(ImageCorrectionSaturation, TinyPositiveSaturationChangesOnlyAlpha)
{
    CImageCorrection engine(false);
    // Above the 0.001 step, so it is stored and a table is made, yet too small to move an entry.
    // This differs from the neutral case, where there is no table and alpha is copied.
    engine.setParam(3, 0.002);
    const cv::Mat source = colourfulPicture();
    cv::Mat result = source.clone();
    engine.prepare(source);
    ASSERT_NE(engine.saturationTable(), nullptr);
    EXPECT_EQ(engine.saturationTable()[100], 100) << "k is 0";
    engine.applySaturation(source, result);
    cv::Mat expected = source.clone();
    expected.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
    EXPECT_TRUE(samePixels(result, expected));
}

TEST(ImageCorrectionSaturation, PartialDesaturationKeepsLightnessAndHue)
{
    CImageCorrection engine(false);
    engine.setParam(3, -0.5);
    const cv::Mat source = uniformImage(1, 1, 40, 60, 220, 4, 0);
    cv::Mat result = source.clone();
    engine.prepare(source);
    engine.applySaturation(source, result);
    const cv::Vec4b p = pixelAt(result, 0, 0);
    EXPECT_GT(p[2], p[1]);
    EXPECT_GT(p[1], p[0]) << "the order of the channels (the hue) stays";
    EXPECT_LT(p[2] - p[0], 220 - 40) << "the spread narrows";
    // Lightness is taken as the middle of the largest and smallest channel: (220 + 40) / 2 = 130.
    // The tolerance of 1 leaves room for rounding to whole bytes.
    EXPECT_NEAR((std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2.0, (220 + 40) / 2.0, 1);
}

TEST(ImageCorrectionSaturation, RegionsOfDifferentSizesWriteNothing)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    CImageCorrection engine(false);
    engine.setParam(3, -1);
    const cv::Mat source = colourfulPicture(8, 8);
    engine.prepare(source);
    // Filled with small distinct values, so a single written pixel would show against the copy.
    cv::Mat destination = uniformImage(8, 8, 1, 2, 3, 4, 4);
    const cv::Mat before = destination.clone();
    // 4 x 4 against 5 x 4: the mismatch must be noticed before the first pixel is written, and
    // reported in the log.
    engine.applySaturation(source(cv::Rect(0, 0, 4, 4)), destination(cv::Rect(0, 0, 5, 4)));
    EXPECT_TRUE(samePixels(destination, before));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
    EXPECT_TRUE(capture.contains(QStringLiteral("CImageCorrection::applySaturation sRoi = ")));
}

TEST(ImageCorrection, OrderOfThePassesFollowsTheMode)
{
    // A red shift after desaturation tints the grey; desaturation after the shift leaves grey.
    const cv::Mat source = colourfulPicture();
    const auto run = [&](bool bSaturationFirst)
    {
        CImageCorrection engine(bSaturationFirst);
        engine.setParam(3, -1);
        engine.setParam(7, -0.8);
        engine.prepare(source);
        cv::Mat result = source.clone();
        engine.apply(source, result, cv::Rect(0, 0, source.cols, source.rows));
        return result;
    };
    const cv::Mat saturationFirst = run(true);
    const cv::Mat tablesFirst = run(false);
    int nTinted = 0;
    for (int y = 0; y < source.rows; ++y)
        for (int x = 0; x < source.cols; ++x)
        {
            const cv::Vec4b a = pixelAt(saturationFirst, x, y);
            const cv::Vec4b b = pixelAt(tablesFirst, x, y);
            // With saturation last, whatever tint the tables gave is removed again, so grey is
            // demanded of every pixel.
            ASSERT_TRUE(b[0] == b[1] && b[1] == b[2]);
            // Grey has red equal to green, so a difference means the shift acted after the
            // desaturation. More than half of the 3072 pixels must show it.
            if (a[2] != a[1])
                ++nTinted;
        }
    EXPECT_GT(nTinted, source.total() / 2);
}

TEST(ImageCorrection, TilesGiveThePixelsOfOneWholeCall)
{
    const cv::Mat source = colourfulPicture(130, 90);
    for (const bool bSaturationFirst : {true, false})
    {
        CImageCorrection engine(bSaturationFirst);
        engine.setParam(3, -0.4);
        engine.setParam(7, 0.3);
        engine.setParam(9, -0.2);
        engine.setParam(0, 0.2);
        engine.prepare(source);
        cv::Mat whole = source.clone();
        engine.apply(source, whole, cv::Rect(0, 0, source.cols, source.rows));
        cv::Mat tiled = source.clone();
        // Steps of 50 over 130 x 90 give three columns and two rows. The tile at 100, 50 would
        // reach 150, 100, so apply has to clip it to the picture.
        for (int y = 0; y < source.rows; y += 50)
            for (int x = 0; x < source.cols; x += 50)
                engine.apply(source, tiled, cv::Rect(x, y, 50, 50)); // the last ones pass the edge
        EXPECT_TRUE(samePixels(whole, tiled)) << bSaturationFirst;
        // Guards the comparison above: two untouched copies would also be equal.
        EXPECT_FALSE(samePixels(whole, source));
    }
}

TEST(ImageCorrection, NeutralValuesLeaveThePictureAsItIs)
{
    const cv::Mat source = colourfulPicture();
    CImageCorrection engine(true);
    engine.prepare(source);
    EXPECT_EQ(engine.lookupTable(), nullptr);
    EXPECT_EQ(engine.saturationTable(), nullptr);
    // Starts from zeros, so equality with the source proves that apply copies the pixels instead
    // of leaving the destination alone.
    cv::Mat result = cv::Mat::zeros(source.size(), source.type());
    engine.apply(source, result, cv::Rect(0, 0, source.cols, source.rows));
    EXPECT_TRUE(samePixels(result, source)) << "a plain copy, alpha included";

    engine.setParam(0, 0.5);
    engine.prepare(source);
    ASSERT_NE(engine.lookupTable(), nullptr);
    // Brightness 0.5 means an exponent of 0.75, and an exponent below 1 raises the middle tones.
    EXPECT_GT(engine.lookupTable()[128], 128) << "lighter";
}

TEST(ImageCorrection, ChannelMeansAreRedGreenBlueOfTheLastAnalysis)
{
    CImageCorrection engine(true);
    // -1 stands for no analysis yet; it cannot be mistaken for a mean, which is 0 or more.
    EXPECT_EQ(engine.meanChannel0(), -1);
    const cv::Mat picture = uniformImage(40, 30, 10, 20, 30, 4, 255); // blue 10, green 20, red 30
    engine.prepare(picture);
    EXPECT_EQ(engine.meanChannel0(), -1) << "no analysis without levels or a shift";

    // A colour shift makes prepare analyse the picture. The means come out red first, although the
    // pixels are stored blue first.
    engine.setParam(8, 0.2);
    engine.prepare(picture);
    EXPECT_EQ(engine.meanChannel0(), 30);
    EXPECT_EQ(engine.meanChannel1(), 20);
    EXPECT_EQ(engine.meanChannel2(), 10);

    engine.setParam(8, 0);
    // With the shift back at 0 this prepare does not analyse, so the mean stays 30 and not the 200
    // of the new picture.
    engine.prepare(uniformImage(40, 30, 200, 200, 200, 4, 255));
    EXPECT_EQ(engine.meanChannel0(), 30) << "the earlier analysis stays";
}

TEST(ImageCorrection, AutoAdjustSwitchesBothCorrectionsOnAndKeepsSharpness)
{
    CFIBitmap bitmap(QSize(120, 80));
    // Pixels are written through this matrix, which relies on toMat sharing the bitmap's memory.
    cv::Mat pixels = bitmap.toMat();
    ASSERT_FALSE(pixels.empty());
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x)
            pixels.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(40 + x / 3), uchar(50 + y / 2), uchar(60 + x / 4), 255);
    CImageCorrection engine(false);
    engine.setParam(2, 0.7);
    EXPECT_TRUE(engine.autoAdjust(&bitmap));
    EXPECT_TRUE(engine.flag(10));
    EXPECT_TRUE(engine.flag(11));
    EXPECT_DOUBLE_EQ(engine.param(2), 0.7);
    // A mean other than -1 shows that autoAdjust ran the analysis itself, without a call to
    // prepare.
    EXPECT_GE(engine.meanChannel0(), 0);

    CImageCorrection untouched(false);
    CFIBitmap empty;
    // An empty bitmap also answers true, so the result alone does not say that a correction was
    // switched on.
    EXPECT_TRUE(untouched.autoAdjust(&empty));
    EXPECT_FALSE(untouched.flag(10));
}

TEST(ImageCorrection, BitmapApplyClipsTheRectangle)
{
    CFIBitmap source(QSize(30, 20));
    source.toMat().setTo(cv::Scalar(10, 120, 230, 255));
    CFIBitmap destination(QSize(30, 20));
    destination.toMat().setTo(cv::Scalar(0, 0, 0, 0));
    CImageCorrection engine(true);
    engine.setParam(3, -1);
    ASSERT_TRUE(engine.prepare(&source));
    // 500 x 500 from 20, 10 is cut to the last 10 x 10 pixels of the 30 x 20 bitmap. The checks
    // look at 19, 9 just before that corner and at 29, 19, the last pixel.
    engine.apply(&source, &destination, QRect(20, 10, 500, 500));
    const cv::Mat d = destination.toMat();
    EXPECT_EQ(pixelAt(d, 19, 9), cv::Vec4b(0, 0, 0, 0)) << "outside the rectangle";
    const cv::Vec4b p = pixelAt(d, 29, 19);
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255);
}

struct SShiftCase
{
    // a, b and c are the levels passed in; p, q and r are the shifts expected back, in reverse
    // order: p belongs to c and r to a.
    double a, b, c;
    double p, q, r;
};

class BalanceShiftsTest : public ::testing::TestWithParam<SShiftCase>
{
};

TEST_P(BalanceShiftsTest, PullsTheShiftNearestZeroToZeroWhenAllAgree)
{
    const SShiftCase& s = GetParam();
    // Start values outside the expected results, so an output left unwritten fails.
    double p = 9, q = 9, r = 9;
    CImageCorrection::balanceShifts(s.a, s.b, s.c, &p, &q, &r);
    EXPECT_NEAR(p, s.p, 1e-12);
    EXPECT_NEAR(q, s.q, 1e-12);
    EXPECT_NEAR(r, s.r, 1e-12);
}

// A level v gives the shift 1 - 2v. Levels 0.2, 0.3, 0.4 give 0.6, 0.4, 0.2; all are positive, so
// the smallest, 0.2, is taken off each, leaving 0.4, 0.2, 0, returned as p 0, q 0.2, r 0.4. With
// mixed signs, or one shift already at 0, nothing is taken off.
INSTANTIATE_TEST_SUITE_P(Levels, BalanceShiftsTest,
                         ::testing::Values(SShiftCase{0.5, 0.5, 0.5, 0, 0, 0},
                                           SShiftCase{0.2, 0.3, 0.4, 0, 0.2, 0.4},   // all positive
                                           SShiftCase{0.9, 0.8, 0.7, 0, -0.2, -0.4}, // all negative
                                           SShiftCase{0.2, 0.5, 0.9, -0.8, 0, 0.6},  // mixed: as they are
                                           SShiftCase{1, 0.3, 0.1, 0.8, 0.4, -1}));
