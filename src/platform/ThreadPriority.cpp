#include "ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform
{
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
    {
        sched_param param{};
        param.sched_priority = 0;
        return sched_setscheduler(nThread, SCHED_IDLE, &param) == 0;
    }
    // On Linux PRIO_PROCESS with a thread id changes that one thread, not the whole process.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(nThread), niceValueOf(ePriority)) == 0;
}
} // namespace platform
