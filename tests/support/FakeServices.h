#pragma once

#include <functional>

// A local stand-in for the web services: a TLS server on 127.0.0.1 (a free port) whose certificate, for
// IP:127.0.0.1, is signed by a throwaway CA made with the openssl tool in a temporary folder. Only the test
// trusts that CA (trustCa adds it to Qt's default TLS configuration). It records every request and answers
// from a script by path and "query-type", or with a fault.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

class QSslServer;
class QSslSocket;
class QTcpServer;

namespace tz::test
{
struct SRecordedRequest
{
    QByteArray method;
    QByteArray target;   // as on the request line ("/upload?x" or "https://host/upload")
    QByteArray version;  // "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;  // in order, names as sent
    QByteArray body;
    // The body's length; the body itself stays empty when it was longer than the server keeps.
    qint64 nBodyBytes = 0;
    // The TLS cipher suite its connection negotiated ("TLS_AES_256_GCM_SHA384").
    QByteArray cipher;

    // The path of the target without its query, whichever form it came in.
    QByteArray path() const;
    // The first header of that name (case-insensitive); null when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct SScriptedReply
{
    enum FAULT
    {
        NONE,
        GARBAGE,      // bytes that are no HTTP at all
        HANG,         // reads the request, answers nothing
        CLOSE_EMPTY,  // closes without a byte
        DROP_BODY     // sends the head and nDropAfter body bytes, then closes
    };
    int nStatus = 200;
    QList<QPair<QByteArray, QByteArray>> headers;  // repeated names allowed (Set-Cookie)
    QByteArray body;
    FAULT eFault = NONE;
    int nDropAfter = 0;
};

class CFakeServices : public QObject
{
    Q_OBJECT
public:
    // Makes the CA and the certificate and listens; ok() says whether all of it worked.
    explicit CFakeServices(QObject* pParent = nullptr);
    ~CFakeServices() override;

    bool ok() const { return m_bOk; }
    QString error() const { return m_strError; }
    quint16 port() const;
    // "127.0.0.1:<port>", the form the host settings take.
    QString hostValue() const;
    // Adds the throwaway CA to Qt's default TLS configuration (the test's own trust, never the program's).
    void trustCa() const;
    // Writes every host setting of the services to this server.
    void pointSettingsHere() const;
    QString caPath() const;

    // The answer for a path (without query); with strQueryType only for bodies whose "query-type" field
    // holds it; "photo-command:get-albums" only for that command of the photo host. Later scripts for the
    // same key replace earlier ones; without a script the answer is a 404.
    void script(const QByteArray& path, const SScriptedReply& reply, const QByteArray& queryType = QByteArray());
    // Asked first for every request (the requests seen before it included): true when it filled the reply.
    std::function<bool(const SRecordedRequest& request, SScriptedReply& reply)> fnAnswer;
    // Plain answers keep their connection open for the next request, as a real service does (the
    // benchmarks); by default every answer closes it.
    bool bKeepAlive = false;
    // Bodies longer than this are read through and counted, never kept (the benchmarks' gigabyte uploads);
    // negative: every body is kept whole.
    qint64 nKeepBodyBytes = -1;
    // The requests seen so far, whole.
    QList<SRecordedRequest> requests() const { return m_listRequests; }
    // Runs the event loop until nCount requests have been seen (at most nTimeoutMs); false when they were not.
    bool waitForRequests(int nCount, int nTimeoutMs = 20000);

private slots:
    void slot_newConnection();

private:
    struct SConnection
    {
        QByteArray buffer;
        bool bAnswered = false;
        // A request whose long body is still arriving, and how many of its bytes are still to come.
        SRecordedRequest pending;
        qint64 nBodyToCome = 0;
    };
    bool makeCertificates();
    void readRequest(QSslSocket* pSocket);
    void answer(QSslSocket* pSocket, const SRecordedRequest& request);

    QTemporaryDir m_dir;
    QSslServer* m_pServer = nullptr;
    bool m_bOk = false;
    QString m_strError;
    QMap<QPair<QByteArray, QByteArray>, SScriptedReply> m_mapScripts;
    QList<SRecordedRequest> m_listRequests;
    QMap<QSslSocket*, SConnection> m_mapConnections;
};

// A plain listener that records the first line a client sends (the proxy's "CONNECT host:port").
class CRecordingListener : public QObject
{
    Q_OBJECT
public:
    explicit CRecordingListener(QObject* pParent = nullptr);
    quint16 port() const;
    QByteArray firstLine() const { return m_firstLine; }
    bool waitForLine(int nTimeoutMs = 20000);

private:
    QTcpServer* m_pServer;
    QByteArray m_firstLine;
};
} // namespace tz::test
