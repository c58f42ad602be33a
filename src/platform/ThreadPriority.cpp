#include "ThreadPriority.h"

#include <algorithm>
#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr int c_nLowestNice = 19;
}

int niceValueOf(EThreadPriority ePriority)
{
    switch (ePriority)
    {
    case EThreadPriority::BelowNormal:
        return 5;
    case EThreadPriority::Lowest:
        return 10;
    case EThreadPriority::Normal:
    case EThreadPriority::Idle:
        break;
    }
    return 0;
}

int currentThreadNiceValue()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

bool setCurrentThreadPriority(EThreadPriority ePriority)
{
    const pid_t nThread = gettid();
    if (ePriority == EThreadPriority::Idle)
        return setpriority(PRIO_PROCESS, static_cast<id_t>(nThread), c_nLowestNice) == 0;
    // Like the priority classes it stands for, the value is relative to the process: the main thread's
    // nice value (its thread id is the process id) plus the class's offset. On Linux PRIO_PROCESS with a
    // thread id changes that one thread, not the whole process.
    errno = 0;
    const int nBase = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (nBase == -1 && errno != 0)
        return false;
    const int nNice = std::min(c_nLowestNice, nBase + niceValueOf(ePriority));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(nThread), nNice) == 0;
}
} // namespace platform
