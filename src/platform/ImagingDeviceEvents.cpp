#include "platform/ImagingDeviceEvents.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>

#include <vector>

namespace platform
{
namespace imaging
{
struct CDeviceEventRegistration::SPrivate
{
    QObject receiver; // lives on the registering thread; the events are queued to it
    FConnected fnConnected;
};

namespace
{
QMutex g_mutex;
std::vector<CDeviceEventRegistration::SPrivate*> g_registrations;
} // namespace

CDeviceEventRegistration::CDeviceEventRegistration(FConnected fnConnected) : m_p(std::make_unique<SPrivate>())
{
    m_p->fnConnected = std::move(fnConnected);
    QMutexLocker locker(&g_mutex);
    g_registrations.push_back(m_p.get());
}

CDeviceEventRegistration::~CDeviceEventRegistration()
{
    QMutexLocker locker(&g_mutex);
    std::erase(g_registrations, m_p.get());
}

bool isAvailable()
{
    return true;
}

void announceConnected(const QString& strDeviceId)
{
    QMutexLocker locker(&g_mutex);
    for (CDeviceEventRegistration::SPrivate* pRegistration : g_registrations)
    {
        // The receiver goes with its registration, and a queued call to a deleted receiver is dropped.
        QPointer<QObject> pReceiver(&pRegistration->receiver);
        CDeviceEventRegistration::FConnected fnConnected = pRegistration->fnConnected;
        QMetaObject::invokeMethod(
            &pRegistration->receiver,
            [pReceiver, fnConnected, strDeviceId]
            {
                if (pReceiver && fnConnected)
                    fnConnected(strDeviceId);
            },
            Qt::QueuedConnection);
    }
}
} // namespace imaging
} // namespace platform
