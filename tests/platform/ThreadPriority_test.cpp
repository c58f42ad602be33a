#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <sched.h>

#include "platform/ThreadPriority.h"

TEST(ThreadPriority, LoweringAThreadLeavesTheOthersAlone)
{
    using platform::EThreadPriority;
    const int nOwnNice = platform::currentThreadNiceValue();
    const struct
    {
        EThreadPriority ePriority;
        int nNice;
    } cases[] = {{EThreadPriority::BelowNormal, 5}, {EThreadPriority::Lowest, 10}};
    for (const auto& c : cases)
    {
        bool bSet = false;
        int nNice = -100;
        std::thread worker(
            [&]
            {
                bSet = platform::setCurrentThreadPriority(c.ePriority);
                nNice = platform::currentThreadNiceValue();
            });
        worker.join();
        EXPECT_TRUE(bSet);
        EXPECT_EQ(nNice, std::min(19, nOwnNice + c.nNice));
    }
    // The idle class is the lowest nice value under the ordinary scheduler, never the idle scheduler, whose
    // threads can starve while they hold a lock the GUI thread waits for.
    bool bIdle = false;
    int nIdleNice = -100;
    int nScheduler = -1;
    std::thread idle(
        [&]
        {
            bIdle = platform::setCurrentThreadPriority(EThreadPriority::Idle);
            nIdleNice = platform::currentThreadNiceValue();
            nScheduler = sched_getscheduler(0);
        });
    idle.join();
    EXPECT_TRUE(bIdle);
    EXPECT_EQ(nIdleNice, 19);
    EXPECT_EQ(nScheduler, SCHED_OTHER);
    EXPECT_EQ(platform::currentThreadNiceValue(), nOwnNice);
}
