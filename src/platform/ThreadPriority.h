#pragma once

// Priorities of the program's background threads. Qt's own thread priorities do nothing under the
// default Linux scheduler, so the lowered classes become per-thread nice values and the idle class the
// lowest one, 19. Never SCHED_IDLE: background catalogue work holds the catalogue's locks, and a thread
// of that class can wait unscheduled for as long as anything else runs while the GUI thread waits on the
// lock behind it. A thread can lower itself but, without privileges, never raise itself again.

namespace platform
{
enum class EThreadPriority
{
    Normal,
    BelowNormal,
    Lowest,
    Idle,
};

// Applies the priority to the calling thread only: the lowered classes become the process's nice value
// plus their offset (at most 19). false when the kernel refused it (the thread then keeps running at its
// old priority).
bool setCurrentThreadPriority(EThreadPriority ePriority);

// The nice value of the calling thread.
int currentThreadNiceValue();

// The nice offset that a lowered priority class stands for (0 for Normal; Idle is always 19).
int niceValueOf(EThreadPriority ePriority);
} // namespace platform
