#pragma once

// Process-wide services reached through getInstance(), created on first use. main creates them on the
// GUI thread in a fixed order and calls destroy() on those that must end their work before the process
// does; the instances themselves live in static storage until exit.

#include "CCriticalSection.h"

template <class T>
class TSingleton
{
public:
    static T& getInstance()
    {
        static T s_instance;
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
template <class T>
class TWindowsSingleton
{
public:
    static T& getInstance()
    {
        static CCriticalSection s_section;
        CCriticalSectionLocker locker(&s_section);
        static T s_instance;
        return s_instance;
    }
    virtual void destroy() = 0;

protected:
    TWindowsSingleton() = default;
    virtual ~TWindowsSingleton() = default;
    TWindowsSingleton(const TWindowsSingleton&) = delete;
    TWindowsSingleton& operator=(const TWindowsSingleton&) = delete;
};
