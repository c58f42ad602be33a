/*
 * Passes string-based connections on to QObject and reduces the returned handle to a bool, false
 * when Qt refuses. The free functions reach the one shared catcher through getInstance().
 */
#include "tools/CConnectionsCatcher.h"

bool CConnectionsCatcher::connect(const QObject* pSender, const char* szSignal, const QObject* pReceiver,
                                  const char* szMethod, Qt::ConnectionType type)
{
    return static_cast<bool>(QObject::connect(pSender, szSignal, pReceiver, szMethod, type));
}

bool CConnectionsCatcher::disconnect(const QObject* pSender, const char* szSignal, const QObject* pReceiver,
                                     const char* szMethod)
{
    // QObject's own result is dropped: true comes back even when there was nothing to disconnect.
    QObject::disconnect(pSender, szSignal, pReceiver, szMethod);
    return true;
}

bool g_connect(const QObject* pSender, const char* szSignal, const QObject* pReceiver, const char* szMethod,
               Qt::ConnectionType type)
{
    return CConnectionsCatcher::getInstance().connect(pSender, szSignal, pReceiver, szMethod, type);
}

bool g_disconnect(const QObject* pSender, const char* szSignal, const QObject* pReceiver, const char* szMethod)
{
    return CConnectionsCatcher::getInstance().disconnect(pSender, szSignal, pReceiver, szMethod);
}
