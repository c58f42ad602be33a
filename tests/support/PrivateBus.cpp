/*
 * Runs a bus daemon as a child process and puts fake services on it. The address read from the
 * daemon is what the two services connect to, each over a named connection of its own. Their
 * objects live on worker threads and keep their records under a mutex, so the test can read them
 * while calls come in. The connection names are fixed, so use one instance of each service at a
 * time, and check isServing() before relying on it.
 */
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutexLocker>

namespace tz::test
{
CPrivateBus::CPrivateBus()
{
    // Without forking, the daemon stays this process's child, so state() and terminate() act on
    // the daemon itself.
    m_process.setProgram("dbus-daemon");
    m_process.setArguments({"--session", "--nofork", "--nopidfile", "--print-address"});
    // The address is read from standard output; error messages must not mix with it.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    // Blank lines are skipped. The loop gives up, leaving the address empty, when the daemon exits
    // or is silent for 5 s.
    while (m_strAddress.isEmpty() && m_process.state() == QProcess::Running)
    {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(5000))
            break;
        m_strAddress = QString::fromUtf8(m_process.readLine()).trimmed();
    }
}

CPrivateBus::~CPrivateBus()
{
    if (m_process.state() != QProcess::NotRunning)
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QStringList CFakeScreenSaverObject::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_lstCalls;
}

uint CFakeScreenSaverObject::Inhibit(const QString& strApplication, const QString& strReason)
{
    // The cookie and its record are made under one lock, so the list follows the cookies' order. A
    // first call may read "Inhibit player film -> 1".
    QMutexLocker locker(&m_mutex);
    const uint nCookie = m_nNext++;
    m_lstCalls << QString("Inhibit %1 %2 -> %3").arg(strApplication, strReason).arg(nCookie);
    return nCookie;
}

void CFakeScreenSaverObject::UnInhibit(uint nCookie)
{
    // The cookie is recorded as received, even if Inhibit never gave it out.
    QMutexLocker locker(&m_mutex);
    m_lstCalls << QString("UnInhibit %1").arg(nCookie);
}

CFakeScreenSaver::CFakeScreenSaver(const QString& strAddress)
    : m_pObject(new CFakeScreenSaverObject), m_strConnection("tz_fake_screensaver")
{
    // The object is on its running thread before it is registered, so that thread can answer from
    // the first call on.
    m_thread.start();
    m_pObject->moveToThread(&m_thread);
    QDBusConnection connection = QDBusConnection::connectToBus(strAddress, m_strConnection);
    m_bServing = connection.isConnected() && connection.registerService("org.freedesktop.ScreenSaver") &&
                 connection.registerObject("/org/freedesktop/ScreenSaver", m_pObject, QDBusConnection::ExportAllSlots);
}

CFakeScreenSaver::~CFakeScreenSaver()
{
    {
        // The inner scope drops this handle first, because a connection stays open while handles
        // to it exist.
        QDBusConnection connection(m_strConnection);
        connection.unregisterObject("/org/freedesktop/ScreenSaver");
    }
    QDBusConnection::disconnectFromBus(m_strConnection);
    m_thread.quit();
    m_thread.wait();
    // The object belongs to the worker thread, so it is deleted only once that thread has ended.
    delete m_pObject;
}

QString CSilentSecretsObject::introspect(const QString&) const
{
    return QString();
}

bool CSilentSecretsObject::handleMessage(const QDBusMessage&, const QDBusConnection&)
{
    // Returning true tells Qt that the message was handled; with false Qt would send an error
    // reply and end the caller's wait.
    QMutexLocker locker(&m_mutex);
    ++m_nCalls;
    return true;  // taken, and never answered
}

int CSilentSecretsObject::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_nCalls;
}

CSilentSecretService::CSilentSecretService(const QString& strAddress)
    : m_pObject(new CSilentSecretsObject), m_strConnection("tz_silent_secrets")
{
    QDBusConnection connection = QDBusConnection::connectToBus(strAddress, m_strConnection);
    // Registered before the move: the bus gives the object helpers of its own, made in this thread.
    m_bServing = connection.isConnected() && connection.registerService("org.freedesktop.secrets") &&
                 connection.registerVirtualObject("/", m_pObject, QDBusConnection::SubPath);
    m_thread.start();
    m_pObject->moveToThread(&m_thread);
}

CSilentSecretService::~CSilentSecretService()
{
    {
        QDBusConnection connection(m_strConnection);
        connection.unregisterObject("/");
    }
    // Disconnecting comes before the thread stops, and the object goes last, as in
    // CFakeScreenSaver.
    QDBusConnection::disconnectFromBus(m_strConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_pObject;
}
} // namespace tz::test
