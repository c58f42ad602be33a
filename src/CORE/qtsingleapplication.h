#pragma once

// Keeps the main program one instance per user. The running instance owns a message window, here a local
// server named after the application id and the user; a second start finds it, sends one text and ends,
// and the running instance turns the text into a command: "<" followed by a path opens that picture
// (command 5), anything else shows the browser (command 1). The instance also watches the closing of its
// activation window (the current frame), so that it stops answering once its last frame has closed.
//
// States: created (the window exists but does not listen: other starts find nothing), answering (after
// initialize), retired (after sysCleanup; a new start then becomes its own instance).
//
// Wire format of one message: a 32-bit little-endian byte count, 2 x (UTF-16 units + 1), then the text in
// UTF-16LE with its terminating zero; the receiver answers with a 32-bit 0. GUI thread only; the peer
// mutex (a named lock per id) serialises listening, closing and look-ups between processes.

#include <QApplication>
#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include "tools/WinUtils.h"

class QEvent;
class QWidget;

// The hidden message window of one instance.
class QtSingletonSysPrivate : public QObject
{
    Q_OBJECT

public:
    // Bit 0 of m_nFlags: the window answers (its "title" is set).
    static constexpr int c_nTitleSet = 1;
    // The longest message taken; larger ones are dropped unread.
    static constexpr quint32 c_nMaxMessageBytes = 64 * 1024;
    // A connection that has not delivered its whole message by then is dropped.
    static constexpr int c_nConnectionTimeLimit = 10000;

    explicit QtSingletonSysPrivate(const QString& strServerName, QObject* pParent = nullptr);
    ~QtSingletonSysPrivate() override;

    // Starts answering, taking over the socket a crashed instance left behind; false when another
    // instance answers under the name or the socket cannot be made. The caller holds the peer mutex.
    bool listen();
    void close();
    bool isListening() const;
    QString fullServerName() const;

    int m_nFlags = 0;

signals:
    void signal_message(const QString& strMessage);

private slots:
    void _slot_newConnection();

private:
    QString m_strServerName;
    QLocalServer m_oServer;
};

class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QtSingleApplication(const QString& strId, int& argc, char** argv);
    ~QtSingleApplication() override;

    // Empty after sysCleanup.
    QString id() const;
    // Starts answering (once); with bActivate each received message runs its command on a later pass.
    void initialize(bool bActivate = true);
    QWidget* activationWindow() const { return m_pActivationWindow; }
    void setActivationWindow(QWidget* pWindow);
    // Stops answering and forgets the id.
    void sysCleanup();
    bool isAnswering() const;

    // The close watch of the activation window; always false, so the close goes on.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

signals:
    void messageReceived(const QString& strMessage);

public slots:
    // true when a running instance was found, also when it did not answer in time.
    bool sendMessage(const QString& strMessage, int nTimeout);
    bool sendMessage(const QString& strMessage);
    virtual void activateWindow(const QString& strMessage);

private slots:
    void _slot_actWndDestroyed();

private:
    void sysInit();
    void _attachWnd(QWidget* pWindow);
    void _detachWnd();
    // Retires when the activation window really went (hidden or deleted) after a close of the last frame.
    void _retireIfClosed(QPointer<QWidget> pWindow);

    QString* m_pId = nullptr;
    QtSingletonSysPrivate* m_pSys = nullptr;
    QWidget* m_pActivationWindow = nullptr;
    QObject* m_pActivationObject = nullptr;
    QString m_path;
};

// The local server's name: the id, "_QtSingleApplicationWindow_" and the login name.
QString g_singleInstanceServerName(const QString& strId);
// One message as it travels.
QByteArray g_singleInstanceFrame(const QString& strText);
// Connects the socket to a running instance's window within the time-out (under the peer mutex).
bool g_findPeerWindow(const QString& strId, QLocalSocket& socket, int nTimeout);
// Finds the running instance and sends it the text; true once it was found.
bool g_sendPeerMessage(const QString& strId, const QString& strMessage, int nTimeout);
NAMED_MUTEX_HANDLE g_lockPeerMutex(const QString& strId);
void g_unlockPeerMutex(NAMED_MUTEX_HANDLE hMutex);
