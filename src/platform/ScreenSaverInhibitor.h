#pragma once

// Keeps the display awake while the slide show plays: the freedesktop screen-saver service's Inhibit and
// UnInhibit calls on the session bus. Without a bus or a service nothing happens and nothing fails; the
// calls carry a short time-out so that a hung service cannot stall the window that asks. GUI thread.

#include <QDBusConnection>
#include <QString>

class CScreenSaverInhibitor
{
public:
    static const char* const SERVICE;   // "org.freedesktop.ScreenSaver"
    static const char* const PATH;      // "/org/freedesktop/ScreenSaver"
    static const char* const INTERFACE; // "org.freedesktop.ScreenSaver"
    static constexpr int CALL_TIMEOUT_MS = 300;

    // The session bus, looked up on first use.
    CScreenSaverInhibitor();
    // A given connection (tests use a private bus).
    explicit CScreenSaverInhibitor(const QDBusConnection& connection);
    ~CScreenSaverInhibitor();
    CScreenSaverInhibitor(const CScreenSaverInhibitor&) = delete;
    CScreenSaverInhibitor& operator=(const CScreenSaverInhibitor&) = delete;

    // True when the service granted the inhibition (or it is already held); a second call does not stack.
    bool inhibit(const QString& strApplication, const QString& strReason);
    // Gives the held cookie back; true when nothing is held afterwards on our side.
    bool uninhibit();
    bool isInhibited() const { return m_bHeld; }

private:
    QDBusConnection _connection();

    bool m_bUseSessionBus;
    QDBusConnection m_connection;
    bool m_bHeld = false;
    uint m_nCookie = 0;
};
