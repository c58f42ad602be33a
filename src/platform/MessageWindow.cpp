/*
 * Passes one-line messages between programs over named local sockets. The receiving side listens
 * under a title, takes each incoming connection and emits signal_message for the lines that
 * arrive; the free functions are the blocking client side. create() uses the same probe as the
 * clients to tell a live owner from a leftover socket.
 */
#include "platform/MessageWindow.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace platform
{
namespace
{
// A connection that has not delivered its line by then is dropped; a line longer than this is not a message.
constexpr int c_nConnectionTimeLimit = 10000;
constexpr qint64 c_nMaxLine = 4096;
} // namespace

CMessageWindow::CMessageWindow(QObject* pParent) : QObject(pParent)
{
    // Limits connections to the same user; it must be set before listen() to take effect.
    m_oServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_oServer, &QLocalServer::newConnection, this, &CMessageWindow::_slot_newConnection);
}

CMessageWindow::~CMessageWindow()
{
    destroy();
}

bool CMessageWindow::create(const QString& strTitle)
{
    // The own server closes first, or the probe below would find it and refuse its own title.
    destroy();
    if (findMessageWindow(strTitle, 300))
        return false;
    if (m_oServer.listen(strTitle))
        return true;
    // Only a socket that nobody answers on is removed.
    QLocalServer::removeServer(strTitle);
    return m_oServer.listen(strTitle);
}

void CMessageWindow::destroy()
{
    m_oServer.close();
}

void CMessageWindow::_slot_newConnection()
{
    while (QLocalSocket* pSocket = m_oServer.nextPendingConnection())
    {
        QPointer<QLocalSocket> pGuard(pSocket);
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        // The time runs from acceptance and no message renews it. With the socket as context, the
        // timer ends when the socket is destroyed.
        QTimer::singleShot(c_nConnectionTimeLimit, pSocket,
                           [pGuard]
                           {
                               if (pGuard)
                                   pGuard->abort();
                           });
        connect(pSocket, &QLocalSocket::readyRead, this,
                [this, pGuard]
                {
                    if (!pGuard)
                        return;
                    // One readyRead can bring several lines, and a receiver of the signal may
                    // cause the socket to be deleted, so the guard is tested before each read.
                    while (pGuard && pGuard->canReadLine())
                    {
                        QByteArray baLine = pGuard->readLine(c_nMaxLine);
                        if (baLine.endsWith('\n'))
                            baLine.chop(1);
                        emit signal_message(baLine);
                    }
                    // The rest has no line end yet, so this bounds what a sender can pile up.
                    if (pGuard && pGuard->bytesAvailable() > c_nMaxLine)
                        pGuard->abort();
                });
    }
}

bool findMessageWindow(const QString& strTitle, int nTimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(strTitle);
    const bool bFound = socket.waitForConnected(nTimeoutMs);
    socket.abort();
    return bFound;
}

bool sendWindowMessage(const QString& strTitle, const QByteArray& baMessage, int nTimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(strTitle);
    if (!socket.waitForConnected(nTimeoutMs))
        return false;
    socket.write(baMessage + '\n');
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(nTimeoutMs))
    {
    }
    // Zero means that the bytes left this socket's buffer, not that the receiver has handled them.
    const bool bSent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(nTimeoutMs);
    return bSent;
}
} // namespace platform
