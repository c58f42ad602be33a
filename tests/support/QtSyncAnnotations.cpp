// Linked into the test programs of the thread-sanitizer tree only (TZ_TSAN). Qt is built without the
// sanitizer: its QMutex announces itself from inline code in Qt's headers, but the recursive mutex, the
// wait condition, the semaphore and the read-write lock do their locking inside the Qt library, where the
// sanitizer sees nothing, so every section they guard would be reported as a race; and QThread::wait()
// learns of a thread's end through Qt's own lock, so nothing the ended thread did would be seen as done
// before what the waiting thread does next (deleting the thread object included). The definitions below
// take the place of those Qt functions for calls made from our code (a definition in the program comes
// before the shared library's), tell the sanitizer what the call does to the lock, and call Qt's own
// function, found with dlsym(RTLD_NEXT).

#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#if defined(__SANITIZE_THREAD__)

#include <QtCore/private/qthread_p.h>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace
{
template <class TFunction> TFunction qtFunction(const char* szSymbol)
{
    void* pFunction = dlsym(RTLD_NEXT, szSymbol);
    if (!pFunction)
    {
        std::fprintf(stderr, "QtSyncAnnotations: %s not found in the Qt library\n", szSymbol);
        std::abort();
    }
    return reinterpret_cast<TFunction>(pFunction);
}

// Depth of annotated calls on this thread: a Qt function that calls another one of this list through the
// program's definition is announced once, by the outer call.
thread_local int t_nDepth = 0;

struct SOuter
{
    SOuter() : bOuter(t_nDepth++ == 0) {}
    ~SOuter() { --t_nDepth; }
    const bool bOuter;
};

// A recursive mutex is one the same thread may lock again.
constexpr unsigned s_nRecursive = __tsan_mutex_write_reentrant;
} // namespace

// --- QRecursiveMutex ----------------------------------------------------------------------------------

bool QRecursiveMutex::tryLock(int nTimeout) QT_MUTEX_LOCK_NOEXCEPT
{
    using FN = bool (*)(QRecursiveMutex*, int);
    static const FN real = qtFunction<FN>("_ZN15QRecursiveMutex7tryLockEi");
    SOuter outer;
    if (!outer.bOuter)
        return real(this, nTimeout);
    // A time-out of -1 is lock(), which cannot fail.
    unsigned nFlags = s_nRecursive | (nTimeout == -1 ? 0u : unsigned(__tsan_mutex_try_lock));
    __tsan_mutex_pre_lock(this, nFlags);
    const bool bLocked = real(this, nTimeout);
    if (!bLocked)
        nFlags |= __tsan_mutex_try_lock_failed;
    __tsan_mutex_post_lock(this, nFlags, 0);
    return bLocked;
}

void QRecursiveMutex::unlock() noexcept
{
    using FN = void (*)(QRecursiveMutex*);
    static const FN real = qtFunction<FN>("_ZN15QRecursiveMutex6unlockEv");
    SOuter outer;
    if (!outer.bOuter)
        return real(this);
    __tsan_mutex_pre_unlock(this, 0);
    real(this);
    __tsan_mutex_post_unlock(this, 0);
}

// --- QWaitCondition -----------------------------------------------------------------------------------

namespace
{
void announceUnlock(QMutex* pMutex)
{
    __tsan_mutex_pre_unlock(pMutex, 0);
    __tsan_mutex_post_unlock(pMutex, 0);
}

void announceLock(QMutex* pMutex)
{
    __tsan_mutex_pre_lock(pMutex, 0);
    __tsan_mutex_post_lock(pMutex, 0, 0);
}

// The read-write lock is announced as an ordering only (see below), so waiting on it needs no more.
void announceUnlock(QReadWriteLock* pLock)
{
    __tsan_release(pLock);
}
void announceLock(QReadWriteLock* pLock)
{
    __tsan_acquire(pLock);
}

// Waiting on a condition unlocks the lock and locks it again before the call returns; a wake-up comes
// after everything the waking thread did before it.
template <class TLock, class TWait> bool waitReleasing(QWaitCondition* pCondition, TLock* pLock, TWait wait)
{
    SOuter outer;
    if (!outer.bOuter)
        return wait();
    announceUnlock(pLock);
    const bool bWoken = wait();
    announceLock(pLock);
    __tsan_acquire(pCondition);
    return bWoken;
}
} // namespace

bool QWaitCondition::wait(QMutex* pMutex, QDeadlineTimer deadline)
{
    using FN = bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer);
    static const FN real = qtFunction<FN>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    return waitReleasing(this, pMutex, [&] { return real(this, pMutex, deadline); });
}

bool QWaitCondition::wait(QMutex* pMutex, unsigned long nTime)
{
    using FN = bool (*)(QWaitCondition*, QMutex*, unsigned long);
    static const FN real = qtFunction<FN>("_ZN14QWaitCondition4waitEP6QMutexm");
    return waitReleasing(this, pMutex, [&] { return real(this, pMutex, nTime); });
}

bool QWaitCondition::wait(QReadWriteLock* pLock, QDeadlineTimer deadline)
{
    using FN = bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer);
    static const FN real = qtFunction<FN>("_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    return waitReleasing(this, pLock, [&] { return real(this, pLock, deadline); });
}

bool QWaitCondition::wait(QReadWriteLock* pLock, unsigned long nTime)
{
    using FN = bool (*)(QWaitCondition*, QReadWriteLock*, unsigned long);
    static const FN real = qtFunction<FN>("_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    return waitReleasing(this, pLock, [&] { return real(this, pLock, nTime); });
}

void QWaitCondition::wakeOne()
{
    using FN = void (*)(QWaitCondition*);
    static const FN real = qtFunction<FN>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    using FN = void (*)(QWaitCondition*);
    static const FN real = qtFunction<FN>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    real(this);
}

// --- QSemaphore: a release comes before the acquire that takes what it gave -------------------------------

void QSemaphore::acquire(int n)
{
    using FN = void (*)(QSemaphore*, int);
    static const FN real = qtFunction<FN>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    using FN = bool (*)(QSemaphore*, int);
    static const FN real = qtFunction<FN>("_ZN10QSemaphore10tryAcquireEi");
    const bool bAcquired = real(this, n);
    if (bAcquired)
        __tsan_acquire(this);
    return bAcquired;
}

bool QSemaphore::tryAcquire(int n, int nTimeout)
{
    using FN = bool (*)(QSemaphore*, int, int);
    static const FN real = qtFunction<FN>("_ZN10QSemaphore10tryAcquireEii");
    const bool bAcquired = real(this, n, nTimeout);
    if (bAcquired)
        __tsan_acquire(this);
    return bAcquired;
}

void QSemaphore::release(int n)
{
    using FN = void (*)(QSemaphore*, int);
    static const FN real = qtFunction<FN>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

// --- QThread::wait ------------------------------------------------------------------------------------

bool QThread::wait(QDeadlineTimer deadline)
{
    using FN = bool (*)(QThread*, QDeadlineTimer);
    static const FN real = qtFunction<FN>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool bEnded = real(this, deadline);
    if (bEnded)
    {
        // The ending thread's last step is a wake-up of this condition, made under the condition's own
        // pthread mutex, which the sanitizer does see; a second wake-up from here takes that mutex after
        // it, so all the ended thread did comes before. Qt's waits loop on the thread's state, so a waiter
        // woken for nothing waits on.
        static_cast<QThreadPrivate*>(QObjectPrivate::get(this))->thread_done.wakeAll();
    }
    return bEnded;
}

// --- QReadWriteLock ------------------------------------------------------------------------------------
// Announced as an ordering: every unlock comes before every later lock. Readers are thus also ordered
// among themselves, so a write made under a read lock would go unseen; none of our readers writes.

void QReadWriteLock::lockForRead()
{
    using FN = void (*)(QReadWriteLock*);
    static const FN real = qtFunction<FN>("_ZN14QReadWriteLock11lockForReadEv");
    real(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    using FN = bool (*)(QReadWriteLock*);
    static const FN real = qtFunction<FN>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool bLocked = real(this);
    if (bLocked)
        __tsan_acquire(this);
    return bLocked;
}

bool QReadWriteLock::tryLockForRead(int nTimeout)
{
    using FN = bool (*)(QReadWriteLock*, int);
    static const FN real = qtFunction<FN>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool bLocked = real(this, nTimeout);
    if (bLocked)
        __tsan_acquire(this);
    return bLocked;
}

void QReadWriteLock::lockForWrite()
{
    using FN = void (*)(QReadWriteLock*);
    static const FN real = qtFunction<FN>("_ZN14QReadWriteLock12lockForWriteEv");
    real(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForWrite()
{
    using FN = bool (*)(QReadWriteLock*);
    static const FN real = qtFunction<FN>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool bLocked = real(this);
    if (bLocked)
        __tsan_acquire(this);
    return bLocked;
}

bool QReadWriteLock::tryLockForWrite(int nTimeout)
{
    using FN = bool (*)(QReadWriteLock*, int);
    static const FN real = qtFunction<FN>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool bLocked = real(this, nTimeout);
    if (bLocked)
        __tsan_acquire(this);
    return bLocked;
}

void QReadWriteLock::unlock()
{
    using FN = void (*)(QReadWriteLock*);
    static const FN real = qtFunction<FN>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    real(this);
}

#endif
