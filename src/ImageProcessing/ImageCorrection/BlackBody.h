#pragma once

// The colour model behind the colour-tone tool's temperature and tint: the colour of a black body of a
// given temperature, seen by the CIE 1931 2° standard observer and expressed in the EBU primaries, and the
// temperature whose black body has the blue-to-red ratio of a given colour. Pure functions; the neutral
// temperature is computed once per process (from any thread) and cached.

struct SRgbColour
{
    double r = 0;
    double g = 0;
    double b = 0;
};

struct SXyzColour
{
    double x = 0;
    double y = 0;
    double z = 0;
};

// The colour-matching functions at 5 nm from 380 to 780 nm: x̄, ȳ, z̄ per step.
constexpr int g_nCieSteps = 81;
extern const double g_aCie1931[g_nCieSteps][3];

// Planck's exitance at 380 .. 780 nm summed against the observer (half weight at both ends), each
// tristimulus value divided by the largest.
SXyzColour blackbodyXyz(double fKelvin);
// Red, green and blue in the EBU primaries (0.64, 0.33), (0.29, 0.60), (0.15, 0.06), solved by Cramer's
// rule without white-point scaling, each clamped to [0, 1].
SRgbColour xyzToRgb(const SXyzColour& xyz);
// The two above; the green value divided by fGreenScale when that is above 0.
SRgbColour blackbodyRgb(double fKelvin, double fGreenScale);
// Bisection between 2000 and 15000 K, from 8500 K, until the bounds are at most 10 K apart, for the
// temperature whose black body has the colour's blue-to-red ratio. *pGreenRatio (when given) receives the
// black body's green-to-red ratio of the last trial over the colour's, 1 when either is undefined.
double matchTemperature(const SRgbColour& colour, double* pGreenRatio);

// The temperature that matches grey (0.5, 0.5, 0.5), and the green ratio found with it: the black body's
// green at that temperature stands that much above its red and blue, so the tint counts from it. Computed
// on first use and cached for the process; with logging on, "nullTemp = " is written once.
double neutralTemperature();
double neutralGreenRatio();

// Temperature (-1 .. 1: 2500 K .. 15000 K around the neutral temperature) and tint (-1 .. 1) to the balance
// shifts of red, green and blue; exactly 0 when both lie within 0.001 of 0.
void temperatureToBalance(double fTemperature, double fTint, double* pRed, double* pGreen, double* pBlue);
// The temperature and tint that turn the colour (0 .. 1 each) into a neutral one: the inverse of the above.
void colourToTemperature(const SRgbColour& colour, double* pTemperature, double* pTint);
