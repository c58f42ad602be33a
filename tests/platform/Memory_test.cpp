/*
 * Checks how the available memory is read from text in the form of /proc/meminfo, then asks the
 * running machine.
 */
#include <QByteArray>

#include <gtest/gtest.h>

#include "platform/Memory.h"

TEST(Memory, MemAvailableLineIsReadInBytes)
{
    // The kB unit multiplies by 1024, so 4194304 kB gives 4294967296, one more than 32 bits can
    // hold. A missing or unreadable number gives 0.
    const struct
    {
        const char* szText;
        quint64 nBytes;
    } cases[] = {
        {"MemTotal:       16307412 kB\nMemFree:         1024 kB\nMemAvailable:    4194304 kB\n", 4294967296ull},
        {"MemAvailable: 10 kB", 10240},
        {"MemAvailable: 512\n", 512},
        {"MemTotal: 100 kB\nMemFree: 50 kB\n", 0},
        {"MemAvailable: lots kB\n", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::memAvailableFromMeminfo(QByteArray(c.szText)), c.nBytes) << c.szText;
}

TEST(Memory, ThisMachineReportsSomeAvailableMemory)
{
    EXPECT_GT(platform::availablePhysicalMemory(), 0u);
}
