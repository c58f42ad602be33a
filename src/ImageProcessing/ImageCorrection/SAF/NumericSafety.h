#pragma once

// Conversions of the correction engine from doubles to table entries and pixel values. A double is
// clamped before it becomes an int (an out-of-range conversion is undefined), and a NaN, which a degenerate
// picture can produce in the curve arithmetic, takes the low bound.

inline double g_boundedValue(double fValue, double fLow, double fHigh)
{
    if (!(fValue > fLow))
        return fLow;
    return fValue < fHigh ? fValue : fHigh;
}

// int(value + 0.5) with the sum held to [low, high] first.
inline int g_roundedInt(double fValue, int nLow, int nHigh)
{
    return int(g_boundedValue(fValue + 0.5, nLow, nHigh));
}
