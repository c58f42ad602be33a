/*
 * Keeps a task's home conveyor and entry count under one mutex, so that claims and releases from
 * several threads see both change together.
 */
#include "Tasks/CAbstractTask.h"

#include <QMutexLocker>

void CAbstractTask::setConveyorIndex(int nIndex)
{
    QMutexLocker locker(&m_oMutex);
    m_nConveyorIndex = nIndex;
}

int CAbstractTask::conveyorIndex() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nConveyorIndex;
}

int CAbstractTask::claimConveyor(const std::function<int(int nHome)>& fnChoose)
{
    QMutexLocker locker(&m_oMutex);
    // Runs with m_oMutex held, which is not recursive: fnChoose must not call this task's locking
    // methods.
    const int nIndex = fnChoose(m_nEntries > 0 ? m_nConveyorIndex : -1);
    if (nIndex < 0)
        return -1;
    m_nConveyorIndex = nIndex;
    ++m_nEntries;
    return nIndex;
}

void CAbstractTask::releaseConveyor()
{
    QMutexLocker locker(&m_oMutex);
    if (m_nEntries > 0 && --m_nEntries == 0)
        m_nConveyorIndex = -1;
}

int CAbstractTask::entryCount() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nEntries;
}
