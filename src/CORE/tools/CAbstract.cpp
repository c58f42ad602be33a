/*
 * Keeps the reference count under a mutex, so that testing the count and changing it are one step,
 * and hands out the IAbstract pointer for interface 0.
 */
#include "tools/CAbstract.h"

#include <QMutexLocker>

void CAbstract::addRef()
{
    ASSERT(((int)m_oLifeCounter));
    QMutexLocker locker(&m_oMutex);
    VERIFY(m_oLifeCounter.ref());
}

void CAbstract::release()
{
    ASSERT(((int)m_oLifeCounter));
    // releaseAbove has unlocked the mutex by now, so the object is not deleted with its own mutex
    // held.
    if (releaseAbove(0) == 0)
        delete this;
}

int CAbstract::releaseAbove(int nMinimum)
{
    QMutexLocker locker(&m_oMutex);
    if (m_oLifeCounter.loadRelaxed() <= nMinimum)
        return -1;
    m_oLifeCounter.deref();
    return m_oLifeCounter.loadRelaxed();
}

bool CAbstract::addRefAbove(int nMinimum)
{
    QMutexLocker locker(&m_oMutex);
    if (m_oLifeCounter.loadRelaxed() <= nMinimum)
        return false;
    m_oLifeCounter.ref();
    return true;
}

int CAbstract::queryInterface(int nInterface, void** ppOut)
{
    if (nInterface != 0 || !ppOut)
        return 1;
    *ppOut = static_cast<IAbstract*>(this);
    return 0;
}
