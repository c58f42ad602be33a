#pragma once

// The hidden windows by whose titles the two programs find each other and send each other window
// messages. A window is a local server named after its title; a message is one line of text on a
// connection to it ("WM_DESTROY" for a close). A window exists while its server listens: a refused
// connection means that it is gone. The server side lives on its owner's thread (an event loop);
// the client calls block for at most their time-out and may run on any thread.

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace platform
{
class CMessageWindow : public QObject
{
    Q_OBJECT

public:
    explicit CMessageWindow(QObject* pParent = nullptr);
    ~CMessageWindow() override;

    // Opens the window under that title, replacing the socket a crashed owner left behind; false when a
    // live window of that title exists or the socket cannot be made.
    bool create(const QString& strTitle);
    void destroy();
    bool exists() const { return m_oServer.isListening(); }

signals:
    // One message, without its line end.
    void signal_message(const QByteArray& baMessage);

private slots:
    void _slot_newConnection();

private:
    QLocalServer m_oServer;
};

// Whether a window of that title answers a connection within the time-out.
bool findMessageWindow(const QString& strTitle, int nTimeoutMs = 1000);
// Sends the message as one line; false when no window of that title took it within the time-out.
bool sendWindowMessage(const QString& strTitle, const QByteArray& baMessage, int nTimeoutMs = 1000);
} // namespace platform
