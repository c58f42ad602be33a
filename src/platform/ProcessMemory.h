#pragma once

// The process's resident memory peak, for the benchmarks that report what a decode or a save costs in
// memory besides time.

#include <QtGlobal>

namespace platform
{
// The highest resident set size of this process since it started or since the last reset, in bytes;
// 0 when it cannot be read.
quint64 peakResidentBytes();
// Starts a new peak from the current resident size; false when the kernel does not allow it.
bool resetPeakResident();
} // namespace platform
