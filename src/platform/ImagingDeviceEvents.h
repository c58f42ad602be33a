#pragma once

// Connection events of imaging devices (cameras and scanners), which the original received from the
// system's image-acquisition service. This system has no such service, so no device ever announces
// itself; the import subsystem's device layer (or a test) reports a connection through announceConnected,
// and every registration hears it on the thread that registered, through its event loop. A registration
// lives as long as its object.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform
{
namespace imaging
{
class CDeviceEventRegistration
{
public:
    using FConnected = std::function<void(const QString& strDeviceId)>;
    explicit CDeviceEventRegistration(FConnected fnConnected);
    ~CDeviceEventRegistration();
    CDeviceEventRegistration(const CDeviceEventRegistration&) = delete;
    CDeviceEventRegistration& operator=(const CDeviceEventRegistration&) = delete;

    struct SPrivate;

private:
    std::unique_ptr<SPrivate> m_p;
};

// Whether device events can be registered at all (false would leave the program without them).
bool isAvailable();
// A device was connected: each registration hears it, queued to its own thread. Any thread.
void announceConnected(const QString& strDeviceId);
} // namespace imaging
} // namespace platform
