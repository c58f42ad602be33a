/*
 * Translates between the tool's temperature and tint and the colour of a black body. Going
 * forward, a temperature becomes a spectrum sum, then red, green and blue, then balance shifts.
 * Going back, matchTemperature searches that same forward model for the temperature that fits a
 * colour. Both directions count from the temperature and green ratio that the search finds for
 * grey, held in one cached value, so a change to the model moves both together.
 */
#include "ImageCorrection/BlackBody.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ImageCorrection/CImageCorrection.h"
#include "tools/CLogger.h"

// CIE 1931 2° standard observer, 5 nm steps, four decimals.
const double g_aCie1931[g_nCieSteps][3] = {
    {0.0014, 0.0000, 0.0065}, // 380
    {0.0022, 0.0001, 0.0105}, // 385
    {0.0042, 0.0001, 0.0201}, // 390
    {0.0076, 0.0002, 0.0362}, // 395
    {0.0143, 0.0004, 0.0679}, // 400
    {0.0232, 0.0006, 0.1102}, // 405
    {0.0435, 0.0012, 0.2074}, // 410
    {0.0776, 0.0022, 0.3713}, // 415
    {0.1344, 0.0040, 0.6456}, // 420
    {0.2148, 0.0073, 1.0391}, // 425
    {0.2839, 0.0116, 1.3856}, // 430
    {0.3285, 0.0168, 1.6230}, // 435
    {0.3483, 0.0230, 1.7471}, // 440
    {0.3481, 0.0298, 1.7826}, // 445
    {0.3362, 0.0380, 1.7721}, // 450
    {0.3187, 0.0480, 1.7441}, // 455
    {0.2908, 0.0600, 1.6692}, // 460
    {0.2511, 0.0739, 1.5281}, // 465
    {0.1954, 0.0910, 1.2876}, // 470
    {0.1421, 0.1126, 1.0419}, // 475
    {0.0956, 0.1390, 0.8130}, // 480
    {0.0580, 0.1693, 0.6162}, // 485
    {0.0320, 0.2080, 0.4652}, // 490
    {0.0147, 0.2586, 0.3533}, // 495
    {0.0049, 0.3230, 0.2720}, // 500
    {0.0024, 0.4073, 0.2123}, // 505
    {0.0093, 0.5030, 0.1582}, // 510
    {0.0291, 0.6082, 0.1117}, // 515
    {0.0633, 0.7100, 0.0782}, // 520
    {0.1096, 0.7932, 0.0573}, // 525
    {0.1655, 0.8620, 0.0422}, // 530
    {0.2257, 0.9149, 0.0298}, // 535
    {0.2904, 0.9540, 0.0203}, // 540
    {0.3597, 0.9803, 0.0134}, // 545
    {0.4334, 0.9950, 0.0087}, // 550
    {0.5121, 1.0000, 0.0057}, // 555
    {0.5945, 0.9950, 0.0039}, // 560
    {0.6784, 0.9786, 0.0027}, // 565
    {0.7621, 0.9520, 0.0021}, // 570
    {0.8425, 0.9154, 0.0018}, // 575
    {0.9163, 0.8700, 0.0017}, // 580
    {0.9786, 0.8163, 0.0014}, // 585
    {1.0263, 0.7570, 0.0011}, // 590
    {1.0567, 0.6949, 0.0010}, // 595
    {1.0622, 0.6310, 0.0008}, // 600
    {1.0456, 0.5668, 0.0006}, // 605
    {1.0026, 0.5030, 0.0003}, // 610
    {0.9384, 0.4412, 0.0002}, // 615
    {0.8544, 0.3810, 0.0002}, // 620
    {0.7514, 0.3210, 0.0001}, // 625
    {0.6424, 0.2650, 0.0000}, // 630
    {0.5419, 0.2170, 0.0000}, // 635
    {0.4479, 0.1750, 0.0000}, // 640
    {0.3608, 0.1382, 0.0000}, // 645
    {0.2835, 0.1070, 0.0000}, // 650
    {0.2187, 0.0816, 0.0000}, // 655
    {0.1649, 0.0610, 0.0000}, // 660
    {0.1212, 0.0446, 0.0000}, // 665
    {0.0874, 0.0320, 0.0000}, // 670
    {0.0636, 0.0232, 0.0000}, // 675
    {0.0468, 0.0170, 0.0000}, // 680
    {0.0329, 0.0119, 0.0000}, // 685
    {0.0227, 0.0082, 0.0000}, // 690
    {0.0158, 0.0057, 0.0000}, // 695
    {0.0114, 0.0041, 0.0000}, // 700
    {0.0081, 0.0029, 0.0000}, // 705
    {0.0058, 0.0021, 0.0000}, // 710
    {0.0041, 0.0015, 0.0000}, // 715
    {0.0029, 0.0010, 0.0000}, // 720
    {0.0020, 0.0007, 0.0000}, // 725
    {0.0014, 0.0005, 0.0000}, // 730
    {0.0010, 0.0004, 0.0000}, // 735
    {0.0007, 0.0002, 0.0000}, // 740
    {0.0005, 0.0002, 0.0000}, // 745
    {0.0003, 0.0001, 0.0000}, // 750
    {0.0002, 0.0001, 0.0000}, // 755
    {0.0002, 0.0001, 0.0000}, // 760
    {0.0001, 0.0000, 0.0000}, // 765
    {0.0001, 0.0000, 0.0000}, // 770
    {0.0001, 0.0000, 0.0000}, // 775
    {0.0000, 0.0000, 0.0000}, // 780
};

namespace
{
// The temperatures in kelvin at settings -1 and 1; a setting or ratio smaller than g_fZero counts
// as 0.
constexpr double g_fLowest = 2500;
constexpr double g_fHighest = 15000;
constexpr double g_fZero = 0.001;

// The EBU primaries' chromaticities; the third coordinate of each is 1 minus the other two.
constexpr double g_afRed[2] = {0.64, 0.33};
constexpr double g_afGreen[2] = {0.29, 0.60};
constexpr double g_afBlue[2] = {0.15, 0.06};

// The arguments are the columns of the matrix, expanded along its first row; xyzToRgb relies on
// this when it swaps one column for the value.
double determinant(const double a[3], const double b[3], const double c[3])
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) + c[0] * (a[1] * b[2] - a[2] * b[1]);
}

double clamped01(double fValue)
{
    return std::clamp(fValue, 0.0, 1.0);
}

struct SNeutral
{
    double fKelvin = 0;
    double fGreen = 1;
};

// Threads that arrive during the first call wait in call_once until both values are written.
// matchTemperature must not come to use neutral() itself, or the first call would wait for itself.
const SNeutral& neutral()
{
    static SNeutral s_neutral;
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       // Only ratios enter the search, so any grey above 0 would give the same
                       // result as 0.5.
                       s_neutral.fKelvin = matchTemperature(SRgbColour{0.5, 0.5, 0.5}, &s_neutral.fGreen);
                       if (g_bLogging)
                           qDebug().nospace()
                               << "nullTemp = " << s_neutral.fKelvin << "; fGreen = " << s_neutral.fGreen;
                   });
    return s_neutral;
}
} // namespace

SXyzColour blackbodyXyz(double fKelvin)
{
    double x = 0, y = 0, z = 0;
    for (int i = 0; i < g_nCieSteps; ++i)
    {
        const double fLambda = 380.0 + 5.0 * i; // nm
        const double fWeight = (i == 0 || i == g_nCieSteps - 1) ? 0.5 : 1;
        // The wavelength stays in nm, so the constant in the exponent is in nm K: at 500 nm and
        // 5000 K the exponent is 14390158.99 / 2500000, about 5.76. The scale of the leading
        // constant does not matter, as the division by the largest sum cancels it.
        const double fExitance =
            3.74183e-16 / std::pow(fLambda, 5) / (std::exp(14390158.988046885 / (fLambda * fKelvin)) - 1);
        x += fWeight * fExitance * g_aCie1931[i][0];
        y += fWeight * fExitance * g_aCie1931[i][1];
        z += fWeight * fExitance * g_aCie1931[i][2];
    }
    const double fLargest = std::max({x, y, z});
    // At 0 K each term is 0 and black is returned instead of 0 / 0; written as a negation, the
    // test also catches a NaN.
    if (!(fLargest > 0))
        return SXyzColour{};
    return SXyzColour{x / fLargest, y / fLargest, z / fLargest};
}

SRgbColour xyzToRgb(const SXyzColour& xyz)
{
    const double red[3] = {g_afRed[0], g_afRed[1], 1 - g_afRed[0] - g_afRed[1]};
    const double green[3] = {g_afGreen[0], g_afGreen[1], 1 - g_afGreen[0] - g_afGreen[1]};
    const double blue[3] = {g_afBlue[0], g_afBlue[1], 1 - g_afBlue[0] - g_afBlue[1]};
    const double value[3] = {xyz.x, xyz.y, xyz.z};
    const double d = determinant(red, green, blue);
    // Each result replaces its own primary's column with the value. A colour outside the
    // primaries' triangle gives a negative share, which the clamp turns into 0.
    return SRgbColour{clamped01(determinant(value, green, blue) / d), clamped01(determinant(red, value, blue) / d),
                      clamped01(determinant(red, green, value) / d)};
}

SRgbColour blackbodyRgb(double fKelvin, double fGreenScale)
{
    SRgbColour rgb = xyzToRgb(blackbodyXyz(fKelvin));
    // Green is not clamped again: a scale of 0.8 lifts a green of 1 to 1.25, so the caller has to
    // normalise.
    if (fGreenScale > 0)
        rgb.g /= fGreenScale;
    return rgb;
}

double matchTemperature(const SRgbColour& colour, double* pGreenRatio)
{
    // 8500 is the middle of the bounds. Eleven halvings bring the 13000 K between them down to
    // about 6.3 K and end the loop.
    double fLow = 2000, fHigh = 15000, fTrial = 8500;
    SRgbColour body;
    do
    {
        body = blackbodyRgb(fTrial, 0);
        // colour.b / colour.r < body.b / body.r, without dividing by a red of 0.
        if (colour.b * body.r < body.b * colour.r)
            fHigh = fTrial;
        else
            fLow = fTrial;
        // On leaving the loop fTrial is the middle of the last bounds, while body still belongs to
        // the trial before it, about 3 K away. For black both products are 0, so the lower bound
        // keeps rising and the result ends just under 15000 K.
        fTrial = (fLow + fHigh) / 2;
    } while (fHigh - fLow > 10);
    if (pGreenRatio)
    {
        const double fBelow = body.r * colour.g;
        *pGreenRatio = fBelow > 0 ? body.g * colour.r / fBelow : 1;
    }
    return fTrial;
}

double neutralTemperature()
{
    return neutral().fKelvin;
}

double neutralGreenRatio()
{
    return neutral().fGreen;
}

void temperatureToBalance(double fTemperature, double fTint, double* pRed, double* pGreen, double* pBlue)
{
    // The search finds the neutral temperature only to a few kelvin, so the full calculation could
    // leave tiny shifts at 0; callers need them to be exactly 0.
    if (std::fabs(fTemperature) < g_fZero && std::fabs(fTint) < g_fZero)
    {
        *pRed = *pGreen = *pBlue = 0;
        return;
    }
    const double fNeutral = neutralTemperature();
    // The neutral temperature need not lie midway, so each side has its own slope. With a neutral
    // of 5500 K, say, -0.5 gives 5500 - 3000 * 0.5 = 4000 K and 0.5 gives 5500 + 9500 * 0.5 =
    // 10250 K.
    const double fKelvin = fTemperature < 0 ? fNeutral - (fNeutral - g_fLowest) * (-fTemperature)
                                            : fNeutral + fTemperature * (g_fHighest - fNeutral);
    // fGreen divides the green value: a tint of 0.6 gives 0.6 / 1.2 = 0.5 and doubles green, a
    // tint of -1 gives 2.5. The added 0.2 keeps the divisor above 0 at a tint of 1.
    const double v = -fTint;
    double fGreen = 1;
    if (std::fabs(v) >= g_fZero)
        fGreen = v < 0 ? (v + 1 + 0.2) / 1.2 : 1.5 * v + 1;
    // The black body stands greener than grey at the neutral temperature: measured against it, a tint of 0
    // adds no green cast and the temperature moves on smoothly from 0.
    const SRgbColour rgb = blackbodyRgb(fKelvin, fGreen * neutralGreenRatio());
    double c = std::max({rgb.r, rgb.g, rgb.b});
    if (!(c > 0))
        c = 1;
    // The colour goes in blue first, but the shifts come out red first.
    CImageCorrection::balanceShifts(rgb.b / c, rgb.g / c, rgb.r / c, pRed, pGreen, pBlue);
}

void colourToTemperature(const SRgbColour& colour, double* pTemperature, double* pTint)
{
    double q = 1;
    const double fKelvin = matchTemperature(colour, &q);
    const double fNeutral = neutralTemperature();
    // The search reaches down to 2000 K, below the 2500 K of setting -1, so t can pass -1 and is
    // clamped at the end.
    const double t = fNeutral > fKelvin ? (fKelvin - fNeutral) / (fNeutral - g_fLowest)
                                        : (fKelvin - fNeutral) / (g_fHighest - fNeutral);
    // Takes out the green ratio that grey itself has, so that grey gives q = 1 and a tint of 0.
    q /= neutralGreenRatio();
    // Undoes the two branches of temperatureToBalance: q = 0.5 gives u = -0.6 and a tint of 0.6. A
    // q near 0 leaves the tint at 0. The two formulas must change together with those branches.
    double u = 0;
    if (std::fabs(q) >= g_fZero)
        u = q < 1 ? 1.2 * q - 1.2 : (q - 1) / 1.5;
    *pTemperature = std::clamp(t, -1.0, 1.0);
    *pTint = std::clamp(-u, -1.0, 1.0);
}
