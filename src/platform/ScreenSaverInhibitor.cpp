#include "platform/ScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>

const char* const CScreenSaverInhibitor::SERVICE = "org.freedesktop.ScreenSaver";
const char* const CScreenSaverInhibitor::PATH = "/org/freedesktop/ScreenSaver";
const char* const CScreenSaverInhibitor::INTERFACE = "org.freedesktop.ScreenSaver";

CScreenSaverInhibitor::CScreenSaverInhibitor() : m_bUseSessionBus(true), m_connection(QString()) {}

CScreenSaverInhibitor::CScreenSaverInhibitor(const QDBusConnection& connection)
    : m_bUseSessionBus(false), m_connection(connection)
{
}

CScreenSaverInhibitor::~CScreenSaverInhibitor()
{
    // The service also drops the inhibition when our bus connection closes; after the application object
    // is gone (a static owner at exit) the bus must not be touched at all.
    if (QCoreApplication::instance())
        uninhibit();
}

QDBusConnection CScreenSaverInhibitor::_connection()
{
    return m_bUseSessionBus ? QDBusConnection::sessionBus() : m_connection;
}

bool CScreenSaverInhibitor::inhibit(const QString& strApplication, const QString& strReason)
{
    if (m_bHeld)
        return true;
    QDBusConnection connection = _connection();
    if (!connection.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "Inhibit");
    call << strApplication << strReason;
    const QDBusMessage reply = connection.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    bool bOk = false;
    const uint nCookie = reply.arguments().constFirst().toUInt(&bOk);
    if (!bOk)
        return false;
    m_nCookie = nCookie;
    m_bHeld = true;
    return true;
}

bool CScreenSaverInhibitor::uninhibit()
{
    if (!m_bHeld)
        return true;
    // Forget the cookie whatever the answer: a service that lost it (restarted) has nothing to undo.
    m_bHeld = false;
    QDBusConnection connection = _connection();
    if (!connection.isConnected())
        return true;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "UnInhibit");
    call << m_nCookie;
    connection.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    return true;
}
