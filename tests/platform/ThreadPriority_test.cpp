#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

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
    bool bIdle = false;
    std::thread idle([&] { bIdle = platform::setCurrentThreadPriority(EThreadPriority::Idle); });
    idle.join();
    EXPECT_TRUE(bIdle);
    EXPECT_EQ(platform::currentThreadNiceValue(), nOwnNice);
}
