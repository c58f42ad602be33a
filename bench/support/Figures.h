#pragma once

// Small arithmetic the benchmarks' printed figures share.

#include <QElapsedTimer>

#include <algorithm>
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
} // namespace tz::bench
