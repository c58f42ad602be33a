#pragma once

// A POST whose long body streams from a device through a TLS socket of the GUI thread, as a network reply
// the client reads like any other. Qt's own HTTP stack runs on a thread of its own and pulls a streamed body
// from the reply's thread 16 KB at a time, with three thread hand-offs for each piece: an archive of a
// gigabyte then goes at a fraction of the line's speed. This writes the body in large pieces as the socket
// drains. HTTP/1.1, one request per connection ("Connection: close"), an HTTP proxy through CONNECT, the
// request's inactivity time-out; the answer by its length, chunked, or up to the close. GUI thread.

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

class QIODevice;
class QSslSocket;
class QTimer;

class CStreamedUploadReply : public QNetworkReply
{
    Q_OBJECT

public:
    // Starts at once. The body is read from its current position: as many bytes as the request's length
    // announces (without one, the rest of the device); a device that ends before ends the reply with an error.
    CStreamedUploadReply(const QNetworkRequest& request, QIODevice* pBody, const QNetworkProxy& proxy,
                         QObject* pParent = nullptr);
    ~CStreamedUploadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

    // The head sent before the body: request line, Host, the request's headers, Content-Length, Connection.
    static QByteArray requestHead(const QNetworkRequest& request, qint64 nBodySize);

protected:
    qint64 readData(char* pData, qint64 nMax) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void pump();
    void readAnswer();
    // True when the answer is whole (its body in m_answer); false while more is to come.
    bool parseAnswer(bool bClosed);
    void fail(NetworkError eError, const QString& strText);
    void finishAnswer();
    // Stops the socket and the time-out once; false when the reply had ended already.
    bool end();
    void touch();

    QPointer<QIODevice> m_pBody;
    QSslSocket* m_pSocket = nullptr;
    QTimer* m_pIdle = nullptr;
    qint64 m_nBodySize = 0;
    qint64 m_nSent = 0;
    qint64 m_nLastProgress = -1;
    bool m_bHeadSent = false;
    bool m_bBodyDone = false;
    bool m_bEnded = false;
    QByteArray m_received;
    QByteArray m_answer;
    qint64 m_nRead = 0;
};
