/*
 * Checks how a picture is reduced to statistics and how those become lookup tables for correcting
 * it. Data runs one way through the tests: small synthetic pictures are sampled on a grid into
 * histograms, means and a dark-scene score, and these then shape one 256-entry curve per channel,
 * laid end to end as a 768-entry table. Helpers that take a plain histogram or plain numbers are
 * tested without a picture, so a failure there points at the formula and not at the sampling. The
 * expected numbers are worked out by hand, roundings and truncations included. The tests share no
 * state and need no order.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "CorrectionFixtures.h"
#include "ImageCorrection/SAF/ImageStatistics.h"

using tz::test::greyRamp;

TEST(ImageStatistics, SamplesAGridWhoseStepGrowsWithThePicture)
{
    struct SCase
    {
        int nWidth, nHeight, nStep, nCount;
    };
    // The counts come from whole steps that fit into each side: 3000 / 16 is 187 rows, not 188. A
    // side shorter than the step still counts once, so 2 x 300000 at step 4 gives 1 · 75000
    // samples and not none.
    const SCase cases[] = {
        {4000, 3000, 16, 250 * 187}, // about 47,000 samples whatever the size
        {1000, 1000, 5, 200 * 200},  // int(sqrt(21) + 0.5)
        {100, 100, 1, 10000},        // every pixel
        {2, 300000, 4, 75000},       // narrower than the step: still one column
        {1, 1, 1, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nWidth << " x " << c.nHeight);
        EXPECT_EQ(CImageStatistics::samplingStep(c.nWidth, c.nHeight), c.nStep);
        const cv::Mat image(c.nHeight, c.nWidth, CV_8UC3, cv::Scalar(1, 2, 3));
        const CImageStatistics statistics(image);
        EXPECT_TRUE(statistics.isValid());
        EXPECT_EQ(statistics.count(), c.nCount);
        // The three channel values differ, so the bin that fills also shows which byte of the
        // pixel was read: 1 for channel 0 and 3 for channel 2.
        EXPECT_EQ(statistics.histogramChannel0()[1], c.nCount);
        EXPECT_EQ(statistics.histogramChannel2()[3], c.nCount);
    }
}

TEST(ImageStatistics, SamplesOnlyTheGridPoints)
{
    // Step 5: (5, 5) is a grid point, (6, 6) and (4, 9) are not.
    cv::Mat image(1000, 1000, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    image.at<cv::Vec4b>(5, 5) = cv::Vec4b(255, 0, 0, 0);
    image.at<cv::Vec4b>(6, 6) = cv::Vec4b(255, 0, 0, 0);
    image.at<cv::Vec4b>(4, 9) = cv::Vec4b(255, 0, 0, 0);
    // With three white points in the picture, exactly one hit in bin 255 means that sampling
    // starts at the corner and moves by 5 in both directions. A grid starting half a step in would
    // miss (5, 5).
    const CImageStatistics statistics(image);
    EXPECT_EQ(statistics.histogramChannel0()[255], 1);
    EXPECT_EQ(statistics.histogramChannel0()[0], statistics.count() - 1);
}

TEST(ImageStatistics, HistogramsAndMeansByChannelWithIntegerDivisions)
{
    // Two pixels (channel 0, 1, 2): (10, 20, 31) and (11, 21, 30); the fourth byte, where there is one, is
    // never counted.
    for (const int nChannels : {3, 4})
    {
        SCOPED_TRACE(nChannels);
        // The fourth byte is 255 while the colour bytes stay at 31 or below. Reading the
        // four-channel row with a stride of 3 would take that 255 as channel 0 of the second
        // pixel, which the check of bin 255 at the end would catch.
        cv::Mat image(1, 2, CV_8UC(nChannels), cv::Scalar(0, 0, 0, 255));
        uint8_t* p = image.ptr<uint8_t>(0);
        const uint8_t first[3] = {10, 20, 31}, second[3] = {11, 21, 30};
        for (int k = 0; k < 3; ++k)
        {
            p[k] = first[k];
            p[nChannels + k] = second[k];
        }
        const CImageStatistics statistics(image);
        EXPECT_EQ(statistics.count(), 2);
        EXPECT_EQ(statistics.meanChannel0(), 10); // 21 / 2
        EXPECT_EQ(statistics.meanChannel1(), 20); // 41 / 2
        EXPECT_EQ(statistics.meanChannel2(), 30); // 61 / 2
        EXPECT_EQ(statistics.meanValue(), 30);    // (31 + 30) / 2
        EXPECT_EQ(statistics.histogramChannel0()[10], 1);
        EXPECT_EQ(statistics.histogramChannel0()[11], 1);
        EXPECT_EQ(statistics.histogramChannel2()[31], 1);
        EXPECT_EQ(statistics.valueHistogram()[31], 1);
        EXPECT_EQ(statistics.valueHistogram()[30], 1);
        // (128·10 + 640·20 + 256·31) >> 10 = 21, (128·11 + 640·21 + 256·30) >> 10 = 22
        EXPECT_EQ(statistics.lumaHistogram()[21], 1);
        EXPECT_EQ(statistics.lumaHistogram()[22], 1);
        EXPECT_EQ(statistics.histogramChannel0()[255], 0);
    }
}

TEST(ImageStatistics, PicturesItCannotSampleGiveNoSamples)
{
    // An empty picture, one channel and 16-bit channels. The results must be plain zeros here,
    // because a mean over no samples would otherwise divide by a count of zero.
    const cv::Mat pictures[] = {cv::Mat(), cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)),
                                cv::Mat(10, 10, CV_16UC3, cv::Scalar(7, 7, 7))};
    for (const cv::Mat& picture : pictures)
    {
        const CImageStatistics statistics(picture);
        EXPECT_FALSE(statistics.isValid());
        EXPECT_EQ(statistics.count(), 0);
        EXPECT_EQ(statistics.meanValue(), 0);
        EXPECT_DOUBLE_EQ(statistics.darkSceneScore(), 0);
    }
}

TEST(ImageStatistics, BandFractionCountsBothEndBins)
{
    // The bin counts are powers of two adding up to 31, so each expected sum names the bins that
    // were counted: 12 can only be 4 + 8, bins 128 and 191. Band ends round to the nearest bin:
    // 0.25 · 255 = 63.75 gives 64, and 0.75 · 255 = 191.25 gives 191.
    int histogram[256] = {};
    histogram[63] = 1;
    histogram[64] = 2;
    histogram[128] = 4;
    histogram[191] = 8;
    histogram[255] = 16;
    struct SCase
    {
        double fFrom, fTo, fExpected;
    };
    // Bins 64, 128 and 191 count in two of the quarter bands.
    const SCase cases[] = {
        {0, 0.25, 3 / 31.0},    // 0..64
        {0.25, 0.5, 6 / 31.0},  // 64..128
        {0.5, 0.75, 12 / 31.0}, // 128..191
        {0.75, 1, 24 / 31.0},   // 191..255
        {0, 1, 1.0},
        {0.9, 0.95, 0.0},
    };
    for (const SCase& c : cases)
        EXPECT_DOUBLE_EQ(bandFraction(histogram, 31, c.fFrom, c.fTo), c.fExpected) << c.fFrom << ".." << c.fTo;
    EXPECT_DOUBLE_EQ(bandFraction(histogram, 0, 0, 1), 0);
}

TEST(ImageStatistics, PercentilesWalkFromBothEnds)
{
    int histogram[256] = {};
    histogram[10] = 5;
    histogram[20] = 5;
    histogram[200] = 5;
    struct SCase
    {
        int nClip, nBlack, nWhite;
    };
    // Each walk stops at the first bin where its running count reaches the clip. A clip of 5 is
    // met in the first filled bin; a clip of 6 needs a second one, so both walks meet at 20. A
    // clip of 15 uses up the whole histogram and leaves black above white: the two are not
    // swapped.
    const SCase cases[] = {
        {0, 10, 200}, // the lowest and the highest non-empty bins
        {5, 10, 200},
        {6, 20, 20},
        {15, 200, 10},
    };
    for (const SCase& c : cases)
    {
        double fBlack = -1, fWhite = -1;
        findPercentiles(&fBlack, &fWhite, histogram, c.nClip);
        EXPECT_DOUBLE_EQ(fBlack, c.nBlack / 255.0) << c.nClip;
        EXPECT_DOUBLE_EQ(fWhite, c.nWhite / 255.0) << c.nClip;
    }

    // An empty histogram, or more clipped than there are samples: the walks end at the last bin.
    const int empty[256] = {};
    for (const auto& [pHistogram, nClip] : {std::pair<const int*, int>(empty, 0), {histogram, 16}})
    {
        // Both start at -1, a value no percentile can have, so a result that was never written
        // would show.
        double fBlack = -1, fWhite = -1;
        findPercentiles(&fBlack, &fWhite, pHistogram, nClip);
        EXPECT_DOUBLE_EQ(fBlack, 0);
        EXPECT_DOUBLE_EQ(fWhite, 1);
    }
}

TEST(ImageStatistics, DarkSceneScore)
{
    struct SCase
    {
        const char* pName;
        int nBlackColumns; // of 10, the rest grey
        int nGrey;
        double fExpected;
    };
    // The score is A - B - C, held at 0 from below. The last case keeps the 80 % quantile at 60,
    // since black and grey 60 still cover eight columns of ten, but its bright fifth costs 5 · 0.2
    // = 1 on top of the 0.7.
    const SCase cases[] = {
        {"black", 10, 0, 1},
        {"white", 0, 255, 0},
        {"middle grey", 0, 128, 0},
        // 80 % quantile 60: A = 1; a tenth very dark: B = 0.7; nothing bright: C = 0
        {"a tenth black, the rest dark grey", 1, 60, 0.3},
        // two tenths bright: 1 - 0.7 - 5 · 0.2 < 0
        {"dark with bright parts", 1, 60, 0},
    };
    for (const SCase& c : cases)
    {
        cv::Mat image(10, 100, CV_8UC3, cv::Scalar::all(c.nGrey));
        image.colRange(0, c.nBlackColumns * 10).setTo(cv::Scalar::all(0));
        // This case differs from the one before it only by these twenty bright columns, so the
        // name picks it out and the table needs no extra field.
        if (std::string(c.pName) == "dark with bright parts")
            image.colRange(80, 100).setTo(cv::Scalar::all(200));
        const CImageStatistics statistics(image);
        EXPECT_NEAR(statistics.darkSceneScore(), c.fExpected, 1e-9) << c.pName;
    }
}

TEST(ImageStatistics, DarkSceneScoreIsComputedOnce)
{
    const cv::Mat image(10, 10, CV_8UC3, cv::Scalar::all(0));
    const CImageStatistics statistics(image);
    EXPECT_DOUBLE_EQ(statistics.darkSceneScore(), 1);
    // Were it computed again, a white luma histogram would score 0.
    int* pLuma = const_cast<int*>(statistics.lumaHistogram());
    // Moves the samples from black to white behind the object's back. The first call to
    // darkSceneScore has to come before this, because that is the call whose result is kept.
    pLuma[255] = pLuma[0];
    pLuma[0] = 0;
    EXPECT_DOUBLE_EQ(statistics.darkSceneScore(), 1);
}

TEST(ImageStatistics, ComposedTables)
{
    // The tone table has 256 entries shared by the channels, the levels table 3 · 256, one block
    // per channel. Inverting makes the order visible: entry 10 becomes 245 and then 245 / 2 = 122
    // in channel 0, while levels first would give 5 and then 250.
    std::vector<uint8_t> tone(256), levels(768);
    for (int i = 0; i < 256; ++i)
    {
        tone[size_t(i)] = uint8_t(255 - i);
        levels[size_t(i)] = uint8_t(i / 2);
        levels[size_t(256 + i)] = uint8_t(i / 3);
        levels[size_t(512 + i)] = uint8_t(i / 4);
    }
    struct SCase
    {
        const char* pName;
        const uint8_t* pTone;
        const uint8_t* pLevels;
        int anExpected[3]; // entry 10 of channel 0, 1, 2
    };
    const SCase cases[] = {
        {"neither: identity", nullptr, nullptr, {10, 10, 10}},
        {"levels only: a copy", nullptr, levels.data(), {5, 3, 2}},
        {"tone only: the curve three times", tone.data(), nullptr, {245, 245, 245}},
        {"both: the tone curve first", tone.data(), levels.data(), {122, 81, 61}},
    };
    for (const SCase& c : cases)
    {
        const std::vector<uint8_t> table = composeLuts(c.pTone, c.pLevels);
        ASSERT_EQ(table.size(), 768u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(table[size_t(k * 256 + 10)], c.anExpected[k]) << c.pName << ", channel " << k;
    }
    const std::vector<uint8_t> identity = composeLuts(nullptr, nullptr);
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(identity[size_t(i)], i % 256);
}

TEST(ImageStatistics, ChannelCurve)
{
    uint8_t curve[256];
    // A range under 0.001 is treated as 0..1: with no offset, the identity.
    channelCurve(curve, 0.4, 0.4005, 0, 0.5);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(curve[i], i);

    // Stretched between 0.2 and 0.8.
    channelCurve(curve, 0.2, 0.8, 0, 0.5);
    // Entry 50 is 0.196 and lies below the black point, entry 205 is 0.804 and lies above the
    // white point, so both are clamped to the ends. Entry 102 is 0.4: (0.4 - 0.2) / 0.6 · 255 =
    // 85.
    EXPECT_EQ(curve[50], 0);
    EXPECT_EQ(curve[205], 255);
    EXPECT_EQ(curve[102], 85); // r = 0.333…

    // An offset bends the middle and leaves the ends: at x = 0.2, t = -0.6, u = 0.2 + 0.1 · 0.64.
    channelCurve(curve, 0, 1, 0.1, 0.5);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[255], 255);
    EXPECT_EQ(curve[51], 67);
}

TEST(ImageStatistics, CastTermsBySignAndChannel)
{
    const double cast[6] = {1, 2, 3, 4, 5, 6};
    struct SCase
    {
        int nChannel;
        double fDeviation, fExpected;
    };
    // The factors are stored for channels 2, 1, 0, the reverse of the byte order, first for
    // positive deviations and then for negative ones. Channel 0 at -0.1 takes the last factor: 6 ·
    // -0.1 = -0.6.
    const SCase cases[] = {
        {2, 0.1, 0.1}, {1, 0.1, 0.2}, {0, 0.1, 0.3}, {2, -0.1, -0.4}, {1, -0.1, -0.5}, {0, -0.1, -0.6}, {0, 0, 0},
    };
    for (const SCase& c : cases)
        EXPECT_DOUBLE_EQ(g_castFactor(c.nChannel, c.fDeviation, cast), c.fExpected)
            << c.nChannel << " " << c.fDeviation;
}

TEST(ImageStatistics, LevelsTables)
{
    const double noBalance[3] = {0, 0, 0};
    const double cast[6] = {0.2, 0.1, 0.3, 0.3, 0.3, 0.15};
    const double zeroCast[6] = {0, 0, 0, 0, 0, 0};

    // A grey ramp over the whole range: black 0, white 1, equal means: nothing to stretch, no cast, so the
    // identity whatever the cast table and its strength.
    {
        const CImageStatistics full(greyRamp(0, 255));
        const std::vector<uint8_t> table = buildLevelsLut(full, 0.7, 0, noBalance, cast, 0.5, 0.5, 0.2, 0);
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(table[size_t(i)], i % 256) << i;
    }

    // The balance shift of channel 2 lifts it; the common offset lowers the others by 0.3 · 0.3.
    {
        const CImageStatistics full(greyRamp(0, 255));
        // The balance is also given in reverse byte order, so its first entry moves channel 2. At
        // entry 64 the bend is 1 - t² = 0.752. Channel 2 gets 0.3 - 0.09 = 0.21 of it and rises
        // from 0.251 to 0.409, which is 104; the others lose 0.09 of it and fall to 47.
        const double redShift[3] = {1, 0, 0};
        const std::vector<uint8_t> table = buildLevelsLut(full, 0, 0, redShift, zeroCast, 0, 0.5, 0.2, 0);
        EXPECT_EQ(table[64], 47);
        EXPECT_EQ(table[256 + 64], 47);
        EXPECT_EQ(table[512 + 64], 104);
        EXPECT_EQ(table[512 + 0], 0);
        EXPECT_EQ(table[512 + 255], 255);
    }

    // A ramp from 64 to 191: full stretch (1 and 0.5) maps it onto 0..255, no stretch (0) leaves it.
    {
        const CImageStatistics narrow(greyRamp(64, 191));
        const std::vector<uint8_t> stretched = buildLevelsLut(narrow, 0, 0, noBalance, zeroCast, 0.5, 1, 0.2, 0);
        const std::vector<uint8_t> unstretched = buildLevelsLut(narrow, 0, 0, noBalance, zeroCast, 0, 0.5, 0.2, 0);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(stretched[size_t(k * 256 + 63)], 0);
            EXPECT_EQ(stretched[size_t(k * 256 + 100)], 72); // (100/255 - 64/255) / (127/255)
            EXPECT_EQ(stretched[size_t(k * 256 + 192)], 255);
            EXPECT_EQ(unstretched[size_t(k * 256 + 63)], 63);
            EXPECT_EQ(unstretched[size_t(k * 256 + 100)], 100);
        }
    }

    // A neutral grey picture has no cast terms: the three curves are one even with a strong cast table.
    {
        const CImageStatistics grey(tz::test::uniformImage(40, 30, 90, 90, 90));
        const std::vector<uint8_t> table = buildLevelsLut(grey, 1, 1, noBalance, cast, 0.5, 0.5, 0.2, 0.001);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ(table[size_t(i)], table[size_t(256 + i)]) << i;
            ASSERT_EQ(table[size_t(i)], table[size_t(512 + i)]) << i;
        }
    }
}

TEST(ImageStatistics, CastPulledOutOfATintedPicture)
{
    // A ramp with a blue cast (channel 0 above the others): with the cast table, channel 0 comes out lower
    // and channel 2 higher than without.
    cv::Mat ramp = greyRamp(30, 220);
    // The ramp ends at 220, so adding 30 reaches 250 at most and nothing saturates: the cast is
    // the same 30 in every column.
    ramp.forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int*) { pixel[0] = cv::saturate_cast<uint8_t>(pixel[0] + 30); });
    const CImageStatistics statistics(ramp);
    const double noBalance[3] = {0, 0, 0};
    const double cast[6] = {0.2, 0.1, 0.3, 0.3, 0.3, 0.15};
    const double zeroCast[6] = {0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> corrected = buildLevelsLut(statistics, 0.5, 0, noBalance, cast, 0.5, 0.5, 0.2, 0);
    const std::vector<uint8_t> plain = buildLevelsLut(statistics, 0.5, 0, noBalance, zeroCast, 0.5, 0.5, 0.2, 0);
    // The comparison is made in the middle of the curves because an offset leaves their ends where
    // they are. Both tables come from the same statistics and differ only in the cast factors.
    EXPECT_LT(corrected[128], plain[128]);
    EXPECT_GT(corrected[512 + 128], plain[512 + 128]);
}
