#pragma once

// A step of a worker's loop that the test takes by hand: the worker calls wait() where it would sleep and
// stays there until the test releases a step (or opens the gate for good); the test waits until the worker
// has arrived a given number of times, so it knows what the worker has done and that it is parked. Lets
// animation threads be tested step by step without any sleeping or timing.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tz::test
{
class CStepGate
{
public:
    // On the worker: one arrival, then wait for a permit.
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        ++m_nArrivals;
        m_oChanged.notify_all();
        m_oChanged.wait(lock, [this] { return m_bOpen || m_nPermits > 0; });
        if (!m_bOpen)
            --m_nPermits;
    }
    // Lets the worker take n more steps.
    void release(int n = 1)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_nPermits += n;
        m_oChanged.notify_all();
    }
    // Every later wait returns at once (before the worker is stopped and joined).
    void open()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_bOpen = true;
        m_oChanged.notify_all();
    }
    // True once the worker has arrived nCount times in all; false after a generous time-out (a hung worker
    // fails the test rather than the run).
    bool waitArrivals(int nCount)
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        return m_oChanged.wait_for(lock, std::chrono::seconds(20), [&] { return m_nArrivals >= nCount; });
    }
    // One step: releases the worker and waits until it is parked again.
    bool step()
    {
        int nNext;
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            nNext = m_nArrivals + 1;
        }
        release();
        return waitArrivals(nNext);
    }
    int arrivals()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_nArrivals;
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    int m_nArrivals = 0;
    int m_nPermits = 0;
    bool m_bOpen = false;
};
} // namespace tz::test
