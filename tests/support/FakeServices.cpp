#include "FakeServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include "Settings/CSettings.h"

namespace tz::test
{
namespace
{
// Blocks until openssl ends, for at most 60 seconds. A program that can't be started fails the
// same way as a non-zero exit, and strError is written only on failure.
bool runOpenssl(const QString& strFolder, const QStringList& args, QString& strError)
{
    QProcess process;
    process.setWorkingDirectory(strFolder);
    // Error output is merged into standard output so that readAll below picks up the openssl
    // diagnostics.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        strError = QStringLiteral("openssl %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

QByteArray reasonOf(int nStatus)
{
    switch (nStatus)
    {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Finds the value of the form field query-type in a multipart body: the bytes between the blank
// line after the name and the next line break. The blank line must follow the name directly. A
// missing field or an unterminated value gives an empty array, which answer treats as no type.
QByteArray queryTypeOf(const QByteArray& body)
{
    const QByteArray marker("name=\"query-type\"\r\n\r\n");
    const qsizetype nAt = body.indexOf(marker);
    if (nAt < 0)
        return QByteArray();
    const qsizetype nStart = nAt + marker.size();
    const qsizetype nEnd = body.indexOf("\r\n", nStart);
    return nEnd < 0 ? QByteArray() : body.mid(nStart, nEnd - nStart);
}

// "get-albums" for a photo-hosting command holding <client-upload name="get-albums" />; else empty.
QByteArray commandNameOf(const QByteArray& body)
{
    const QByteArray marker("<client-upload name=\"");
    const qsizetype nAt = body.indexOf(marker);
    if (nAt < 0)
        return QByteArray();
    const qsizetype nStart = nAt + marker.size();
    const qsizetype nEnd = body.indexOf('"', nStart);
    return nEnd < 0 ? QByteArray() : body.mid(nStart, nEnd - nStart);
}
} // namespace

QByteArray SRecordedRequest::path() const
{
    QByteArray strPath = target;
    const qsizetype nScheme = strPath.indexOf("://");
    if (nScheme >= 0)
    {
        const qsizetype nSlash = strPath.indexOf('/', nScheme + 3);
        strPath = nSlash < 0 ? QByteArray("/") : strPath.mid(nSlash);
    }
    const qsizetype nQuery = strPath.indexOf('?');
    return nQuery < 0 ? strPath : strPath.left(nQuery);
}

// The first header with this name wins, whatever its case. A header that is present without a
// value returns an empty but non-null array, while a missing one returns a null array; hasHeader
// relies on that difference.
QByteArray SRecordedRequest::header(const QByteArray& name) const
{
    for (const auto& pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second.isNull() ? QByteArray("") : pair.second;
    return QByteArray();
}

bool SRecordedRequest::hasHeader(const QByteArray& name) const
{
    return !header(name).isNull();
}

// Each early return leaves its reason in m_strError, and m_bOk is set only once the server
// listens.
CFakeServices::CFakeServices(QObject* pParent) : QObject(pParent)
{
    if (!m_dir.isValid())
    {
        m_strError = QStringLiteral("no temporary folder");
        return;
    }
    if (!makeCertificates())
        return;
    QFile certFile(m_dir.filePath(QStringLiteral("server.pem")));
    QFile keyFile(m_dir.filePath(QStringLiteral("server.key")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
    {
        m_strError = QStringLiteral("certificate files unreadable");
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    // The key is read as an elliptic-curve key, so this must stay in step with the key type
    // makeCertificates asks for.
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_pServer = new QSslServer(this);
    m_pServer->setSslConfiguration(config);
    // This signal comes once a connection is in the pending queue, which for a TLS server is after
    // the handshake; newConnection could come too early to fetch the socket.
    connect(m_pServer, &QTcpServer::pendingConnectionAvailable, this, &CFakeServices::slot_newConnection);
    // Port 0 lets the system choose a free port, so several test processes can run side by side;
    // port() reports the choice.
    if (!m_pServer->listen(QHostAddress::LocalHost, 0))
    {
        m_strError = m_pServer->errorString();
        return;
    }
    m_bOk = true;
}

CFakeServices::~CFakeServices()
{
    // The sockets are children of the server, which goes with this object.
    m_mapConnections.clear();
}

// Works in three steps: a self-signed CA, a server key with its signing request, and the server
// certificate signed by that CA. Each step reads files the one before it wrote, and the && chain
// stops at the first failure with its message in m_strError.
bool CFakeServices::makeCertificates()
{
    const QString strFolder = m_dir.path();
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    // Clients check the address they connect to against subjectAltName, so the IP here must match
    // the one in hostValue.
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0)
    {
        m_strError = QStringLiteral("cannot write the extension file");
        return false;
    }
    // Closing writes out the buffered text; openssl reads this file by name in the last step.
    ext.close();
    // Used for both the CA key and the server key. -nodes leaves them unencrypted, so openssl
    // doesn't stop to ask for a passphrase.
    const QStringList curve{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return runOpenssl(strFolder,
                      QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + curve +
                          QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Tarvik test CA"),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                      m_strError) &&
           runOpenssl(strFolder,
                      QStringList{QStringLiteral("req")} + curve +
                          QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                      QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                      m_strError) &&
           runOpenssl(strFolder,
                      QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                  QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                                  QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                                  QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                                  QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                      m_strError);
}

quint16 CFakeServices::port() const
{
    return m_pServer ? m_pServer->serverPort() : 0;
}

QString CFakeServices::hostValue() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString CFakeServices::caPath() const
{
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

// Adds the CA to the process-wide default configuration, keeping the authorities already there.
// Call it before the client code takes its configuration from the default, since copies taken
// earlier don't change.
void CFakeServices::trustCa() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(caPath());
    config.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(config);
}

// Needs a listening server, because the port is written into the settings. The services all get
// the same host and port, so answer can tell them apart only by path and body.
void CFakeServices::pointSettingsHere() const
{
    CSettings& store = CSettings::getInstance();
    for (const char* szKey : {"tv_setting_host_vorna", "tv_setting_host_check", "tv_setting_host_upload",
                              "tv_setting_host_images", "tv_setting_host_player", "tv_setting_host_pelto",
                              "tv_setting_host_pelto_download"})
        store.setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(szKey), hostValue());
    store.setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), hostValue());
}

// A second script for the same path and type replaces the first. An empty type is the fallback for
// the path, and one photo command is addressed by a type such as "photo-command:get-albums".
void CFakeServices::script(const QByteArray& path, const SScriptedReply& reply, const QByteArray& queryType)
{
    m_mapScripts[qMakePair(path, queryType)] = reply;
}

// Counts the whole of m_listRequests, including requests recorded before the call. A request is
// recorded before it is answered, so a true result doesn't mean that the client has its reply.
bool CFakeServices::waitForRequests(int nCount, int nTimeoutMs)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (m_listRequests.size() < nCount && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return m_listRequests.size() >= nCount;
}

void CFakeServices::slot_newConnection()
{
    while (m_pServer->hasPendingConnections())
    {
        auto* pSocket = qobject_cast<QSslSocket*>(m_pServer->nextPendingConnection());
        if (!pSocket)
            continue;
        m_mapConnections.insert(pSocket, SConnection());
        // Answers go out whole at once, as a real service sends them.
        pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(pSocket, &QIODevice::readyRead, this, [this, pSocket] { readRequest(pSocket); });
        // The socket is deleted later rather than here, because this can run while readRequest or
        // answer is still using it.
        connect(pSocket, &QAbstractSocket::disconnected, this, [this, pSocket] {
            m_mapConnections.remove(pSocket);
            pSocket->deleteLater();
        });
        // Data that came in before readyRead was connected may raise no further signal, so it is
        // read here.
        if (pSocket->bytesAvailable() > 0)
            readRequest(pSocket);
    }
}

// Called whenever bytes arrive, with whatever part of a request they hold. What is incomplete
// stays in the socket's SConnection until the next call.
void CFakeServices::readRequest(QSslSocket* pSocket)
{
    auto it = m_mapConnections.find(pSocket);
    if (it == m_mapConnections.end())
        return;
    if (it->nBodyToCome > 0)
    {
        // A long body is counted as it arrives, in one small buffer.
        char chunk[1 << 16];
        while (it->nBodyToCome > 0)
        {
            // Reading no more than the rest of the body leaves the start of a following request in
            // the socket.
            const qint64 nRead = pSocket->read(chunk, qMin<qint64>(sizeof chunk, it->nBodyToCome));
            if (nRead <= 0)
                return;
            it->nBodyToCome -= nRead;
        }
        // The state is copied out and reset before answering, since answer can close the socket
        // and with it drop the map entry.
        const SRecordedRequest request = it->pending;
        it->pending = SRecordedRequest();
        m_listRequests.append(request);
        answer(pSocket, request);
        // The entry is looked up again because a disconnect inside answer removes it, which would
        // leave the old iterator dangling. The same holds after the other calls to answer below.
        it = m_mapConnections.find(pSocket);
        if (it == m_mapConnections.end())
            return;
    }
    it->buffer += pSocket->readAll();
    // One request after another on a kept connection.
    for (;;)
    {
        const qsizetype nHeadEnd = it->buffer.indexOf("\r\n\r\n");
        if (nHeadEnd < 0)
            return;
        const QList<QByteArray> lines = it->buffer.left(nHeadEnd).split('\n');
        SRecordedRequest request;
        request.cipher = pSocket->sessionCipher().name().toLatin1();
        // value() gives an empty array for a missing word, so a malformed request line yields
        // empty fields instead of an out-of-range access.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.version = first.value(2);
        qint64 nLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i)
        {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype nColon = line.indexOf(':');
            if (nColon < 0)
                continue;
            QByteArray value = line.mid(nColon + 1);
            while (value.startsWith(' '))
                value.remove(0, 1);
            request.headers.append(qMakePair(line.left(nColon), value));
            // The body is measured by Content-Length alone; without that header, or with text that
            // is no number, the length is 0.
            if (line.left(nColon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                nLength = value.trimmed().toLongLong();
        }
        request.nBodyBytes = nLength;
        // A body longer than nKeepBodyBytes is counted but not stored; a negative limit keeps
        // bodies of any length. As request.body then stays empty, answer finds no query type in it
        // and can match only fnAnswer or the script for the bare path.
        if (nKeepBodyBytes >= 0 && nLength > nKeepBodyBytes)
        {
            // With the head ending at 100, a buffer of 1104 bytes and a length of 5000, the head
            // takes 104 bytes, nHere is 1000 and nBodyToCome becomes 4000.
            const qint64 nHere = qMin<qint64>(nLength, it->buffer.size() - (nHeadEnd + 4));
            it->buffer.remove(0, nHeadEnd + 4 + nHere);
            if (nHere < nLength)
            {
                it->pending = request;
                it->nBodyToCome = nLength - nHere;
                return;
            }
            m_listRequests.append(request);
            answer(pSocket, request);
            it = m_mapConnections.find(pSocket);
            if (it == m_mapConnections.end())
                return;
            continue;
        }
        // The buffer is left untouched, so the head is parsed again when more bytes come; nothing
        // is recorded until the body is complete.
        if (it->buffer.size() < nHeadEnd + 4 + nLength)
            return;
        request.body = it->buffer.mid(nHeadEnd + 4, nLength);
        it->buffer.remove(0, nHeadEnd + 4 + nLength);
        m_listRequests.append(request);
        answer(pSocket, request);
        it = m_mapConnections.find(pSocket);
        if (it == m_mapConnections.end())
            return;
    }
}

// fnAnswer is asked first and wins when it returns true. Otherwise the most specific script is
// used: for a get-albums command "photo-command:get-albums", then "photo-command", then the path
// with no type. With no match the reply is a 404.
void CFakeServices::answer(QSslSocket* pSocket, const SRecordedRequest& request)
{
    SScriptedReply reply;
    const QByteArray queryType = queryTypeOf(request.body);
    auto it = m_mapScripts.constEnd();
    if (queryType == "photo-command")
        it = m_mapScripts.constFind(qMakePair(request.path(), queryType + ':' + commandNameOf(request.body)));
    if (it == m_mapScripts.constEnd())
        it = m_mapScripts.constFind(qMakePair(request.path(), queryType));
    if (it == m_mapScripts.constEnd())
        it = m_mapScripts.constFind(qMakePair(request.path(), QByteArray()));
    if (fnAnswer && fnAnswer(request, reply))
        ;
    else if (it != m_mapScripts.constEnd())
        reply = *it;
    else
        reply.nStatus = 404;
    switch (reply.eFault)
    {
    case SScriptedReply::HANG:
        // The connection stays open without a byte sent, so the client has to run into its own
        // timeout; the request is recorded all the same.
        return;
    case SScriptedReply::CLOSE_EMPTY:
        pSocket->disconnectFromHost();
        return;
    case SScriptedReply::GARBAGE:
        pSocket->write("\x01\x02 this is no answer at all \xff\xfe\r\n\r\n");
        pSocket->disconnectFromHost();
        return;
    default:
        break;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.nStatus) + ' ' + reasonOf(reply.nStatus) + "\r\n";
    for (const auto& pair : reply.headers)
        head += pair.first + ": " + pair.second + "\r\n";
    // The full body size is announced even for DROP_BODY. With a body of 1000 bytes and nDropAfter
    // 100, the client is promised 1000, gets 100 and then sees the connection close.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += bKeepAlive && reply.eFault == SScriptedReply::NONE ? "\r\n" : "Connection: close\r\n\r\n";
    pSocket->write(head);
    if (reply.eFault == SScriptedReply::DROP_BODY)
    {
        pSocket->write(reply.body.left(reply.nDropAfter));
        pSocket->flush();
        pSocket->disconnectFromHost();
        return;
    }
    pSocket->write(reply.body);
    // disconnectFromHost closes only after the written data has gone out, so the reply isn't cut
    // short.
    if (!bKeepAlive)
        pSocket->disconnectFromHost();
}

// Accepts connections but sends nothing back. The first complete line from whichever connection
// delivers it first is kept, and later ones are ignored.
CRecordingListener::CRecordingListener(QObject* pParent) : QObject(pParent), m_pServer(new QTcpServer(this))
{
    m_pServer->listen(QHostAddress::LocalHost, 0);
    connect(m_pServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* pSocket = m_pServer->nextPendingConnection())
            connect(pSocket, &QIODevice::readyRead, this, [this, pSocket] {
                // A line still lacking its end stays in the socket until the next readyRead.
                if (!m_firstLine.isEmpty() || !pSocket->canReadLine())
                    return;
                m_firstLine = pSocket->readLine().trimmed();
            });
    });
}

quint16 CRecordingListener::port() const
{
    return m_pServer->serverPort();
}

// Returns at once if a line has already been recorded; otherwise it processes events until one
// arrives or the time runs out.
bool CRecordingListener::waitForLine(int nTimeoutMs)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (m_firstLine.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return !m_firstLine.isEmpty();
}
} // namespace tz::test
