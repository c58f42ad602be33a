#include "Monitoring/CMonitoring.h"

#include <QDir>
#include <QFileInfo>

void CMonitoring::ignorePath(const QString& strPath)
{
    if (!QFileInfo::exists(strPath))
        return;
    const QString strClean = QDir::cleanPath(strPath);
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    if (m_setIgnored.contains(strClean))
        return;
    m_setIgnored.insert(strClean);
    if (m_observer)
        m_observer(strClean, true);
}

void CMonitoring::unignorePath(const QString& strPath)
{
    const QString strClean = QDir::cleanPath(strPath);
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    if (!m_setIgnored.remove(strClean))
        return;
    if (m_observer)
        m_observer(strClean, false);
}

bool CMonitoring::isPathIgnored(const QString& strPath) const
{
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    return m_setIgnored.contains(QDir::cleanPath(strPath));
}

void CMonitoring::setIgnoreObserver(std::function<void(const QString&, bool)> observer)
{
    CCriticalSectionLocker locker(&m_oIgnoredLock);
    m_observer = std::move(observer);
}

void CMonitoring::addWatch(quint64 nFolderId, const QString& strPath)
{
    FAddWatchHook fnHook;
    {
        CCriticalSectionLocker locker(&m_oHookLock);
        fnHook = m_fnAddWatch;
    }
    if (fnHook)
        fnHook(nFolderId, strPath);
}

void CMonitoring::setAddWatchHook(FAddWatchHook hook)
{
    CCriticalSectionLocker locker(&m_oHookLock);
    m_fnAddWatch = std::move(hook);
}

void CMonitoring::removeWatch(quint64 nFolderId)
{
    FRemoveWatchHook fnHook;
    {
        CCriticalSectionLocker locker(&m_oHookLock);
        fnHook = m_fnRemoveWatch;
    }
    if (fnHook)
        fnHook(nFolderId);
}

void CMonitoring::setRemoveWatchHook(FRemoveWatchHook hook)
{
    CCriticalSectionLocker locker(&m_oHookLock);
    m_fnRemoveWatch = std::move(hook);
}
