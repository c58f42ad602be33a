#pragma once

// The common run of a benchmark program: the benchmarks named on the command line, after the library
// has taken its own switches. Benchmarks that reach the catalogue call tz::test::prepareProcessEnvironment()
// first, so they only ever run in a temporary profile.

#include <benchmark/benchmark.h>

namespace tz::test
{
// 1 when an argument is not understood, else 0.
inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace tz::test
