#pragma once

// The physical memory that the system could hand out now without swapping, as the decoded-picture
// cache sizes its budget by it.

#include <QtGlobal>

namespace platform
{
// MemAvailable of /proc/meminfo, else the free pages times the page size; 0 when neither can be read.
quint64 availablePhysicalMemory();

// The MemAvailable line of a /proc/meminfo text in bytes; 0 when it is missing or malformed.
quint64 memAvailableFromMeminfo(const QByteArray& text);
} // namespace platform
