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
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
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

// --- QThreadPool: a task starts after everything its starter did before handing it over ---------------
// The pool hands its tasks to its threads under its own lock, inside the Qt library. Each task handed over
// from outside that library (our code, QtConcurrent's templates, and Qt's own image scaling, which calls
// the pool across the libraries' boundary) is wrapped so that its run begins with an acquire of what its
// starter released (the wrapper's own address, known to the thread before it reads anything). Qt's own
// worker-to-starter edges go through QSemaphore and QWaitCondition, announced above.

namespace
{
class CAnnouncedRunnable final : public QRunnable
{
public:
    explicit CAnnouncedRunnable(QRunnable* pTask) : m_pTask(pTask), m_bDeleteTask(pTask->autoDelete())
    {
        setAutoDelete(true);
        __tsan_release(this);
    }
    void run() override
    {
        __tsan_acquire(this);
        m_pTask->run();
        if (m_bDeleteTask)
            delete m_pTask;
    }
    // A task the pool refused stays its caller's.
    void forget() { m_bDeleteTask = false; }

private:
    QRunnable* m_pTask;
    bool m_bDeleteTask;
};

} // namespace

void QThreadPool::start(QRunnable* pRunnable, int nPriority)
{
    using FN = void (*)(QThreadPool*, QRunnable*, int);
    static const FN real = qtFunction<FN>("_ZN11QThreadPool5startEP9QRunnablei");
    real(this, pRunnable ? new CAnnouncedRunnable(pRunnable) : nullptr, nPriority);
}

bool QThreadPool::tryStart(QRunnable* pRunnable)
{
    using FN = bool (*)(QThreadPool*, QRunnable*);
    static const FN real = qtFunction<FN>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!pRunnable)
        return real(this, nullptr);
    auto* pAnnounced = new CAnnouncedRunnable(pRunnable);
    if (real(this, pAnnounced))
        return true;
    pAnnounced->forget();
    delete pAnnounced;
    return false;
}

// Qt makes a runnable of a function and starts that; made here, it is announced as any runnable is.
void QThreadPool::start(std::function<void()> task, int nPriority)
{
    start(QRunnable::create(std::move(task)), nPriority);
}

bool QThreadPool::tryStart(std::function<void()> task)
{
    if (!task)
        return false;
    QRunnable* pRunnable = QRunnable::create(std::move(task));
    if (tryStart(pRunnable))
        return true;
    delete pRunnable;
    return false;
}

// --- A function queued to another thread ------------------------------------------------------------
// The queued call, and a waiting caller's wake-up, go through locks inside the Qt library. The function is
// wrapped: its run on the receiver's thread begins after what the caller did before, and a caller that
// waits goes on after what the call did. Such a caller keeps a reference to the wrapper, so the function
// and what it holds are destroyed after that point too.

namespace
{
class CAnnouncedSlot final : public QtPrivate::QSlotObjectBase
{
public:
    explicit CAnnouncedSlot(QtPrivate::QSlotObjectBase* pInner) : QSlotObjectBase(&impl), m_pInner(pInner)
    {
        __tsan_release(this);
    }

private:
    static void impl(int nWhich, QSlotObjectBase* pThis, QObject* pReceiver, void** ppArgs, bool* pResult)
    {
        auto* pSelf = static_cast<CAnnouncedSlot*>(pThis);
        switch (nWhich)
        {
        case Destroy:
            // The last reference may go on either side; what the function holds goes after both.
            __tsan_acquire(pSelf);
            pSelf->m_pInner->destroyIfLastRef();
            delete pSelf;
            break;
        case Call:
            __tsan_acquire(pSelf);
            pSelf->m_pInner->call(pReceiver, ppArgs);
            __tsan_release(pSelf);
            break;
        case Compare:
            *pResult = pSelf->m_pInner->compare(ppArgs);
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_pInner;
};
} // namespace

bool QMetaObject::invokeMethodImpl(QObject* pObject, QtPrivate::QSlotObjectBase* pSlot, Qt::ConnectionType eType,
                                   void* pReturn)
{
    using FN = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const FN real =
        qtFunction<FN>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (eType == Qt::DirectConnection || !pSlot)
        return real(pObject, pSlot, eType, pReturn);
    auto* pAnnounced = new CAnnouncedSlot(pSlot);
    if (eType != Qt::BlockingQueuedConnection)
        return real(pObject, pAnnounced, eType, pReturn);
    pAnnounced->ref();
    const bool bInvoked = real(pObject, pAnnounced, eType, pReturn);
    __tsan_acquire(pAnnounced);
    pAnnounced->destroyIfLastRef();
    return bInvoked;
}

// Qt's image routines (scaling, conversion) split a large picture over the global pool unless the calling
// thread is one of the pool's own; their hand-offs are made inside the Qt library, out of the sanitizer's
// sight. Here every thread counts as one of the pool's, so those routines run on their caller. Nothing of
// ours asks the pool this.
bool QThreadPool::contains(const QThread* /*pThread*/) const
{
    return true;
}

#endif
