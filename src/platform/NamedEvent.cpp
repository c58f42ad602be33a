/*
 * Implements an auto-reset event on a POSIX named semaphore. create() and open() both lead to
 * openWith(), which keeps the semaphore in the untyped m_pSemaphore; set() and wait() then work on
 * it and return false while it is null. A successful wait takes one off the count, and that is
 * what resets the event.
 */
#include "platform/NamedEvent.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
sem_t* semaphore(void* p)
{
    return static_cast<sem_t*>(p);
}
} // namespace

CNamedEvent::~CNamedEvent()
{
    close();
}

QByteArray CNamedEvent::systemName(const QString& strName)
{
    // A semaphore name holds no "/" after the first character.
    QByteArray baName = strName.toUtf8();
    // For user 1000 the name "a/b" becomes "/a_b.1000", so "a/b" and "a_b" mean the same event.
    baName.replace('/', '_');
    return "/" + baName + "." + QByteArray::number(qulonglong(::getuid()));
}

bool CNamedEvent::create(const QString& strName)
{
    return openWith(strName, true);
}

bool CNamedEvent::open(const QString& strName)
{
    return openWith(strName, false);
}

bool CNamedEvent::openWith(const QString& strName, bool bCreate)
{
    // The old handle goes first, so a failed reopen leaves the object closed.
    close();
    const QByteArray baName = systemName(strName);
    // Without O_EXCL an existing semaphore is opened with its present count; the initial 0 applies
    // only to a new one.
    sem_t* pSemaphore =
        bCreate ? ::sem_open(baName.constData(), O_CREAT, S_IRUSR | S_IWUSR, 0u) : ::sem_open(baName.constData(), 0);
    if (pSemaphore == SEM_FAILED)
        return false;
    m_pSemaphore = pSemaphore;
    return true;
}

bool CNamedEvent::set()
{
    if (!m_pSemaphore)
        return false;
    // An auto-reset event holds at most one signal.
    int nValue = 0;
    if (::sem_getvalue(semaphore(m_pSemaphore), &nValue) == 0 && nValue > 0)
        return true;
    return ::sem_post(semaphore(m_pSemaphore)) == 0;
}

bool CNamedEvent::wait(int nTimeoutMs)
{
    if (!m_pSemaphore)
        return false;
    sem_t* pSemaphore = semaphore(m_pSemaphore);
    if (nTimeoutMs == 0)
    {
        while (::sem_trywait(pSemaphore) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    if (nTimeoutMs < 0)
    {
        while (::sem_wait(pSemaphore) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    // The deadline is on the monotonic clock, so that a change of the wall clock neither cuts nor stretches it.
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += nTimeoutMs / 1000;
    deadline.tv_nsec += long(nTimeoutMs % 1000) * 1000000L;
    // With 700000000 ns on the clock, 2500 ms gives 2 s and 1200000000 ns, carried to 3 s and
    // 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so a retry after EINTR does not lengthen the wait.
    while (::sem_clockwait(pSemaphore, CLOCK_MONOTONIC, &deadline) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

void CNamedEvent::close()
{
    if (!m_pSemaphore)
        return;
    ::sem_close(semaphore(m_pSemaphore));
    m_pSemaphore = nullptr;
}

bool CNamedEvent::remove(const QString& strName)
{
    return ::sem_unlink(systemName(strName).constData()) == 0;
}
} // namespace platform
