#pragma once

// A D-Bus daemon of the test's own, and a stand-in of the desktop's screen-saver service on it, so that
// the display-keeping code can be exercised without a desktop session.

#include <QDBusVirtualObject>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace tz::test
{
// Starts "dbus-daemon --session" on construction and stops it on destruction.
class CPrivateBus
{
public:
    CPrivateBus();
    ~CPrivateBus();
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return m_strAddress; }

private:
    QProcess m_process;
    QString m_strAddress;
};

// Records the Inhibit and UnInhibit calls it receives; answers cookies 1, 2, 3, ...
class CFakeScreenSaverObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls() const;

public slots:
    uint Inhibit(const QString& strApplication, const QString& strReason);
    void UnInhibit(uint nCookie);

private:
    mutable QMutex m_mutex;
    QStringList m_lstCalls;
    uint m_nNext = 1;
};

// Serves the fake object under "org.freedesktop.ScreenSaver" on the bus at an address, from a thread of
// its own, so that a blocking call from the test's GUI thread gets its answer.
class CFakeScreenSaver
{
public:
    explicit CFakeScreenSaver(const QString& strAddress);
    ~CFakeScreenSaver();
    CFakeScreenSaver(const CFakeScreenSaver&) = delete;
    CFakeScreenSaver& operator=(const CFakeScreenSaver&) = delete;

    bool isServing() const { return m_bServing; }
    // "Inhibit <application> <reason> -> <cookie>" and "UnInhibit <cookie>", in order.
    QStringList calls() const { return m_pObject->calls(); }

private:
    QThread m_thread;
    CFakeScreenSaverObject* m_pObject;
    QString m_strConnection;
    bool m_bServing = false;
};

// Takes every call to the desktop's secret store ("org.freedesktop.secrets", any path) and never answers,
// as a hung keyring would; the callers' pending calls fail when it goes (the bus answers for it then).
class CSilentSecretsObject : public QDBusVirtualObject
{
    Q_OBJECT

public:
    QString introspect(const QString& strPath) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    int calls() const;

private:
    mutable QMutex m_mutex;
    int m_nCalls = 0;
};

class CSilentSecretService
{
public:
    explicit CSilentSecretService(const QString& strAddress);
    ~CSilentSecretService();
    CSilentSecretService(const CSilentSecretService&) = delete;
    CSilentSecretService& operator=(const CSilentSecretService&) = delete;

    bool isServing() const { return m_bServing; }
    // The calls it took (and left unanswered).
    int calls() const { return m_pObject->calls(); }

private:
    QThread m_thread;
    CSilentSecretsObject* m_pObject;
    QString m_strConnection;
    bool m_bServing = false;
};
} // namespace tz::test
