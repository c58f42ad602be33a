#pragma once

// Every signal-slot connection goes through g_connect/g_disconnect; call sites wrap g_connect in VERIFY
// so that a connection Qt refuses is logged with the text of the call.

#include <QObject>

#include "tools/TSingleton.h"

class CConnectionsCatcher : public QObject, public TSingleton<CConnectionsCatcher>
{
    Q_OBJECT
    friend class TSingleton<CConnectionsCatcher>;

public:
    bool connect(const QObject* pSender, const char* szSignal, const QObject* pReceiver, const char* szMethod,
                 Qt::ConnectionType type);
    bool disconnect(const QObject* pSender, const char* szSignal, const QObject* pReceiver, const char* szMethod);
    void destroy() override {}

private:
    CConnectionsCatcher() = default;
};

bool g_connect(const QObject* pSender, const char* szSignal, const QObject* pReceiver, const char* szMethod,
               Qt::ConnectionType type = Qt::AutoConnection);
bool g_disconnect(const QObject* pSender, const char* szSignal, const QObject* pReceiver, const char* szMethod);
