#pragma once

// The program's re-entrant lock, used wherever code outside Qt classes needs mutual exclusion between
// threads: the catalogue's connection and per-picture locks, singleton creation, the watcher's queues.
// The holding thread may take it again and must release it as often.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class CCriticalSection
{
public:
    CCriticalSection() = default;
    ~CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock()
    {
        m_oMutex.lock();
        if (m_nDepth++ == 0)
            m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    // The lock within nMs (at once when the calling thread holds it already): false when another thread
    // kept it that long, for a caller that must not wait longer (the GUI thread).
    bool tryLockFor(int nMs)
    {
        // Against the wall clock: the library then waits in the one timed lock call that the thread checker
        // follows (the steady clock's is not, and every access under such a lock would read as a race).
        // A clock step only lengthens or shortens this one short try.
        if (!m_oMutex.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(nMs > 0 ? nMs : 0)))
            return false;
        if (m_nDepth++ == 0)
            m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    int unlock()
    {
        if (--m_nDepth == 0)
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_oMutex.unlock();
        return 0;
    }
    // How often the calling thread holds the lock (0 when it does not): code that must wait can tell
    // whether it may let the lock go meanwhile, which it may only when nobody above it relies on it.
    int heldByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id() ? m_nDepth : 0;
    }

private:
    std::recursive_timed_mutex m_oMutex;
    std::atomic<std::thread::id> m_owner{};
    int m_nDepth = 0; // written only by the holder
};

// Scoped lock of a CCriticalSection: locks in the constructor, unlocks in the destructor.
class CCriticalSectionLocker
{
public:
    explicit CCriticalSectionLocker(CCriticalSection* pSection) : m_pSection(pSection) { m_pSection->lock(); }
    ~CCriticalSectionLocker() { m_pSection->unlock(); }
    CCriticalSectionLocker(const CCriticalSectionLocker&) = delete;
    CCriticalSectionLocker& operator=(const CCriticalSectionLocker&) = delete;

private:
    CCriticalSection* m_pSection;
};
