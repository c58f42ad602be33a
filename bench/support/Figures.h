#pragma once

// Small arithmetic the benchmarks' printed figures share.

#include <algorithm>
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
} // namespace tz::bench
