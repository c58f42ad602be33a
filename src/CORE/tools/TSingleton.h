#pragma once

// Process-wide services reached through getInstance(), created on first use. main creates them on the
// GUI thread in a fixed order and calls destroy() on those that must end their work before the process
// does; the instances themselves live in static storage until exit.
//
// At exit the services are destroyed in the reverse order of their making, while the task runner's
// conveyors may still be running entries that use them. So each service, once made, registers the exit
// hook with the exit handlers: the last one registered runs before any service is destroyed, and the
// hook (set by the task runner) joins every conveyor first. A program that ends its services in main
// has joined them already; the hook then finds nothing left to do.

#include "CCriticalSection.h"

namespace SINGLETON
{
// Registers the exit hook with the exit handlers; called once per service, right after it was made.
void registerExitHook();
// The one hook run at exit before the services go (null: none). Set by the process-wide task runner.
void setExitHook(void (*pHook)());
// Runs the hook now (joining the task runner's conveyors when there is one), for a program that must let go
// of what the conveyors still hold while it can still delete it: the test programs, before they end.
void runExitHookNow();
} // namespace SINGLETON

template <class T> class TSingleton
{
public:
    static T& getInstance()
    {
        static T s_instance;
        // Initialised after the instance is complete, so the handler runs before its destructor.
        static const bool s_bHooked = (SINGLETON::registerExitHook(), true);
        (void)s_bHooked;
        return s_instance;
    }
    virtual void destroy() = 0;

protected:
    TSingleton() = default;
    virtual ~TSingleton() = default;
    TSingleton(const TSingleton&) = delete;
    TSingleton& operator=(const TSingleton&) = delete;
};

// Like TSingleton, but creation is serialised by a critical section of its own, for the services that
// worker threads may reach first (the catalogue, the folder watcher, the tray animator).
template <class T> class TWindowsSingleton
{
public:
    static T& getInstance()
    {
        static CCriticalSection s_section;
        CCriticalSectionLocker locker(&s_section);
        static T s_instance;
        static const bool s_bHooked = (SINGLETON::registerExitHook(), true);
        (void)s_bHooked;
        return s_instance;
    }
    virtual void destroy() = 0;

protected:
    TWindowsSingleton() = default;
    virtual ~TWindowsSingleton() = default;
    TWindowsSingleton(const TWindowsSingleton&) = delete;
    TWindowsSingleton& operator=(const TWindowsSingleton&) = delete;
};
