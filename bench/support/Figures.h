#pragma once

// Small arithmetic the benchmarks' printed figures share.

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace tz::bench
{
// The median of the samples (the mean of the two middle ones for an even count); 0 without samples.
inline double median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    const size_t n = vec.size();
    return n == 0 ? 0 : n % 2 ? vec[n / 2] : (vec[n / 2 - 1] + vec[n / 2]) / 2;
}

// The median time of nRuns runs of the function, in milliseconds.
inline double medianMs(int nRuns, const std::function<void()>& fnRun)
{
    std::vector<double> vec;
    for (int i = 0; i < nRuns; ++i)
    {
        QElapsedTimer timer;
        timer.start();
        fnRun();
        vec.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(vec);
}

// One printed line: our figure, the anchor's from the same run, their ratio and the goal for it.
inline void printFigures(const char* szWhat, const char* szAnchor, double fOursMs, double fAnchorMs, double fGoal)
{
    const double fRatio = fAnchorMs > 0 ? fOursMs / fAnchorMs : 0;
    // Figures of a few milliseconds keep a decimal, or the printed ratio would not follow from them.
    const int nOurs = fOursMs < 10 ? 1 : 0, nAnchor = fAnchorMs < 10 ? 1 : 0;
    std::printf("%s: ours %.*f ms, %s %.*f ms; ratio %.2f (goal at most %.1f: %s)\n", szWhat, nOurs, fOursMs,
                szAnchor, nAnchor, fAnchorMs, fRatio, fGoal, fRatio <= fGoal ? "met" : "missed");
}
} // namespace tz::bench
