#include <cmath>
#include <cstdlib>
#include <thread>

#include <QStringList>

#include <gtest/gtest.h>

#include "ImageCorrection/BlackBody.h"
#include "support/TestEnvironment.h"

TEST(BlackBody, ObserverTableHasItsKnownShape)
{
    double afSum[3] = {0, 0, 0};
    int nPeak = 0;
    for (int i = 0; i < g_nCieSteps; ++i)
    {
        for (int k = 0; k < 3; ++k)
            afSum[k] += g_aCie1931[i][k];
        if (g_aCie1931[i][1] > g_aCie1931[nPeak][1])
            nPeak = i;
    }
    // The three functions have equal areas (equal-energy white); ȳ peaks at 555 nm.
    EXPECT_NEAR(afSum[0], 21.3714, 0.001);
    EXPECT_NEAR(afSum[1], 21.3711, 0.001);
    EXPECT_NEAR(afSum[2], 21.3715, 0.001);
    EXPECT_EQ(380 + 5 * nPeak, 555);
    EXPECT_DOUBLE_EQ(g_aCie1931[g_nCieSteps - 1][0], 0);
}

TEST(BlackBody, ChromaticitiesLieOnThePlanckianLocus)
{
    const struct
    {
        double fKelvin, x, y;
    } cases[] = {{2500, 0.4770, 0.4137}, {4000, 0.3805, 0.3768}, {6500, 0.3135, 0.3237}, {10000, 0.2806, 0.2883}};
    for (const auto& c : cases)
    {
        const SXyzColour xyz = blackbodyXyz(c.fKelvin);
        const double fSum = xyz.x + xyz.y + xyz.z;
        EXPECT_NEAR(xyz.x / fSum, c.x, 0.0015) << c.fKelvin;
        EXPECT_NEAR(xyz.y / fSum, c.y, 0.0015) << c.fKelvin;
        EXPECT_DOUBLE_EQ(std::max({xyz.x, xyz.y, xyz.z}), 1.0);
    }
}

TEST(BlackBody, ColoursWarmToCoolAndStayInRange)
{
    const SRgbColour warm = blackbodyRgb(2500, 1);
    const SRgbColour cool = blackbodyRgb(15000, 1);
    EXPECT_GT(warm.r, warm.b);
    EXPECT_GT(cool.b, cool.r);
    for (const double fKelvin : {2000.0, 3000.0, 5500.0, 9000.0, 15000.0})
    {
        const SRgbColour c = blackbodyRgb(fKelvin, 0);
        for (const double v : {c.r, c.g, c.b})
        {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
    }
    EXPECT_DOUBLE_EQ(blackbodyRgb(6000, 2).g, blackbodyRgb(6000, 0).g / 2);
    // The EBU red primary itself comes back as pure red.
    const SRgbColour red = xyzToRgb(SXyzColour{0.64, 0.33, 0.03});
    EXPECT_NEAR(red.r, 1, 1e-12);
    EXPECT_NEAR(red.g, 0, 1e-12);
    EXPECT_NEAR(red.b, 0, 1e-12);
}

TEST(BlackBody, NeutralTemperatureIsFoundWithinTenKelvin)
{
    const double fNeutral = neutralTemperature();
    ASSERT_GT(fNeutral, 2000);
    ASSERT_LT(fNeutral, 15000);
    // Grey's blue-to-red ratio is 1: the black body crosses it within 10 K of the answer.
    const SRgbColour below = blackbodyRgb(fNeutral - 10, 0);
    const SRgbColour above = blackbodyRgb(fNeutral + 10, 0);
    EXPECT_LT(below.b / below.r, 1);
    EXPECT_GT(above.b / above.r, 1);
    EXPECT_GT(neutralGreenRatio(), 0);
}

namespace
{
// Two threads ask for the neutral temperature at once, then a third call; exits with the number of
// "nullTemp = " lines written, or 100 when the answers differ.
[[noreturn]] void askTwiceAndExit()
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    double a = 0, b = 0;
    std::thread first([&] { a = neutralTemperature(); });
    std::thread second([&] { b = neutralTemperature(); });
    first.join();
    second.join();
    neutralTemperature();
    int nLines = 0;
    for (const QString& strLine : capture.lines())
        if (strLine.contains(QStringLiteral("nullTemp = ")) && strLine.contains(QStringLiteral("; fGreen = ")))
            ++nLines;
    std::exit(a == b && a > 2000 ? nLines : 100);
}
} // namespace

TEST(BlackBody, NeutralTemperatureIsComputedAndLoggedOncePerProcess)
{
    // A fresh process, so that this is the first use.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(askTwiceAndExit(), ::testing::ExitedWithCode(1), "");
}

TEST(TemperatureBalance, NearZeroGivesExactlyNoShift)
{
    for (const auto& c : {std::pair{0.0, 0.0}, {0.0009, -0.0009}, {-0.0005, 0.0002}})
    {
        double r = 9, g = 9, b = 9;
        temperatureToBalance(c.first, c.second, &r, &g, &b);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(b, 0);
    }
}

TEST(TemperatureBalance, OneStepFromZeroIsASmallShift)
{
    // A slider's first step must not jump: the neutral black body, greener than grey, counts as neutral,
    // so a temperature step adds no green cast of its own.
    const struct
    {
        double t, n, fLargest, fGreen;
    } cases[] = {{0.01, 0, 0.1, 0.05}, {-0.01, 0, 0.1, 0.05}, {0, 0.01, 0.05, 0.05}, {0, -0.01, 0.05, 0.05}};
    for (const auto& c : cases)
    {
        double r = 0, g = 0, b = 0;
        temperatureToBalance(c.t, c.n, &r, &g, &b);
        const double fLargest = std::max({std::fabs(r), std::fabs(g), std::fabs(b)});
        EXPECT_GT(fLargest, 0) << c.t << " " << c.n;
        EXPECT_LT(fLargest, c.fLargest) << c.t << " " << c.n;
        EXPECT_LT(std::fabs(g), c.fGreen) << c.t << " " << c.n;
    }
}

TEST(TemperatureBalance, WarmerSettingsLowerBlueAndRaiseRed)
{
    double r = 0, g = 0, b = 0;
    temperatureToBalance(1, 0, &r, &g, &b); // the light was bluish: correct towards warm
    EXPECT_GT(r, b);
    EXPECT_DOUBLE_EQ(b, -1);
    temperatureToBalance(-1, 0, &r, &g, &b);
    EXPECT_LT(r, b);
    double gMore = 0, gLess = 0;
    temperatureToBalance(0.2, 0.5, &r, &gMore, &b);
    temperatureToBalance(0.2, -0.5, &r, &gLess, &b);
    EXPECT_LT(gMore, gLess) << "a positive tint takes green away";
}

TEST(TemperatureBalance, GreyAsksForNoCorrection)
{
    for (const double v : {0.5, 0.2, 0.9})
    {
        double t = 9, n = 9;
        colourToTemperature(SRgbColour{v, v, v}, &t, &n);
        EXPECT_DOUBLE_EQ(t, 0);
        EXPECT_NEAR(n, 0, 1e-9);
    }
}

TEST(TemperatureBalance, ColourOfASettingLeadsBackToIt)
{
    const struct
    {
        double t, n;
    } cases[] = {{-0.5, 0}, {0.3, 0.4}, {0.6, -0.5}, {-0.2, -0.3}, {0, 0.2}};
    for (const auto& c : cases)
    {
        // The colour of a light that the setting would neutralise.
        const double fNeutral = neutralTemperature();
        const double fKelvin = c.t < 0 ? fNeutral + (fNeutral - 2500) * c.t : fNeutral + c.t * (15000 - fNeutral);
        const double v = -c.n;
        const double fGreen = std::fabs(v) < 0.001 ? 1 : (v < 0 ? (v + 1.2) / 1.2 : 1.5 * v + 1);
        const SRgbColour light = blackbodyRgb(fKelvin, fGreen * neutralGreenRatio());
        double t = 9, n = 9;
        colourToTemperature(light, &t, &n);
        EXPECT_NEAR(t, c.t, 0.005) << c.t << " " << c.n;
        EXPECT_NEAR(n, c.n, 0.02) << c.t << " " << c.n;
    }
}
