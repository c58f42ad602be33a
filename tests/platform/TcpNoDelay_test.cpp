// Turning Nagle's algorithm off on the process's own connections to one port: the client side of a
// connection to that port gets TCP_NODELAY, the accepting side (whose peer is the client's port) and
// connections elsewhere keep theirs.

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/TcpNoDelay.h"

namespace
{
int noDelay(qintptr nFd)
{
    int nValue = -1;
    socklen_t nLength = sizeof(nValue);
    if (getsockopt(int(nFd), IPPROTO_TCP, TCP_NODELAY, &nValue, &nLength) != 0)
        return -1;
    return nValue;
}
} // namespace

TEST(TcpNoDelay, OnlyConnectionsToThePortGetIt)
{
    QTcpServer server;
    QTcpServer other;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    QTcpSocket elsewhere;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    elsewhere.connectToHost(QHostAddress::LocalHost, other.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(elsewhere.waitForConnected(5000));
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* pAccepted = server.nextPendingConnection();
    ASSERT_NE(pAccepted, nullptr);
    EXPECT_EQ(noDelay(client.socketDescriptor()), 0);

    EXPECT_EQ(platform::setNoDelayTowardsPort(server.serverPort()), 1);
    EXPECT_EQ(noDelay(client.socketDescriptor()), 1);
    EXPECT_EQ(noDelay(pAccepted->socketDescriptor()), 0);
    EXPECT_EQ(noDelay(elsewhere.socketDescriptor()), 0);
    // Again: the same one, nothing else.
    EXPECT_EQ(platform::setNoDelayTowardsPort(server.serverPort()), 1);
}

TEST(TcpNoDelay, APortWithoutConnectionsTouchesNothing)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 nPort = server.serverPort();
    server.close();
    EXPECT_EQ(platform::setNoDelayTowardsPort(nPort), 0);
}
