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
