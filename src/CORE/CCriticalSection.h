#pragma once

// The program's re-entrant lock, used wherever code outside Qt classes needs mutual exclusion between
// threads: the catalogue's connection and per-picture locks, singleton creation, the watcher's queues.
// The holding thread may take it again and must release it as often.

#include <mutex>

class CCriticalSection
{
public:
    CCriticalSection() = default;
    ~CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock() { m_oMutex.lock(); }
    int unlock()
    {
        m_oMutex.unlock();
        return 0;
    }

private:
    std::recursive_mutex m_oMutex;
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
