/*
 * Shows that a critical section can be locked again by the thread that holds it, and that another
 * thread gets in after the outermost locker has ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CCriticalSection.h"

TEST(CriticalSection, NestedLockersOnOneThreadDoNotBlock)
{
    CCriticalSection section;
    {
        CCriticalSectionLocker outer(&section);
        CCriticalSectionLocker inner(&section);
    }
    EXPECT_EQ((section.lock(), section.unlock()), 0);
}

TEST(CriticalSection, SecondThreadWaitsUntilBothLockersEnd)
{
    CCriticalSection section;
    std::atomic<bool> bEntered{false};
    std::thread other;
    {
        CCriticalSectionLocker outer(&section);
        {
            CCriticalSectionLocker inner(&section);
            other = std::thread([&] {
                CCriticalSectionLocker locker(&section);
                bEntered = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The inner locker has ended, but its release must undo one level only; the pause gives
        // the other thread time to enter wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(bEntered.load());
    }
    other.join();
    EXPECT_TRUE(bEntered.load());
}
