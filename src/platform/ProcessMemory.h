#pragma once

// The process's resident memory peak and its page faults, for the benchmarks that report what a decode or
// a save costs in memory besides time; and how the C library keeps freed memory.

#include <QtGlobal>

namespace platform
{
// The highest resident set size of this process since it started or since the last reset, in bytes;
// 0 when it cannot be read.
quint64 peakResidentBytes();
// Starts a new peak from the current resident size; false when the kernel does not allow it.
bool resetPeakResident();
// The minor page faults of this process since it started: every page of fresh memory it touched for the
// first time among them. 0 when they cannot be read.
quint64 minorPageFaults();
// Lets the C library keep freed memory of picture size for the next picture instead of handing it back to
// the kernel after every load: a fresh page costs far more than the decode of its bytes, and every load
// frees a bitmap, the file's bytes and the decoder's rows that the next load asks for again. Called once,
// first thing, by each program (and by the picture benchmarks, which measure what the programs do).
void keepFreedPictureMemory();
} // namespace platform
