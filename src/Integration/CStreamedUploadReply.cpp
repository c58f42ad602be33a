/*
 * Sends one POST over its own TLS socket and hands the answer to the client as a QNetworkReply.
 * The constructor starts the connection; once it is encrypted, the head goes out and pump() feeds
 * the body whenever the socket has sent some bytes. Arriving bytes gather in m_received, which
 * parseAnswer() reads again from its start until the answer is whole. The reply ends through
 * finishAnswer() or fail(); both pass through end(), whose m_bEnded flag lets only the first of
 * them go on.
 */
#include "CStreamedUploadReply.h"

#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <cstring>

namespace
{
// What the body is read and written in, and how much may wait in the socket before the next piece.
constexpr qint64 c_nPiece = 256 * 1024;
// pump() tests this limit before it adds a piece, so the queue can pass it by about one piece:
// just under 2 MB, plus 256 KB.
constexpr qint64 c_nQueued = 2 * 1024 * 1024;
// The progress is told at most once a megabyte, and at the end.
constexpr qint64 c_nProgressStep = 1024 * 1024;

QNetworkReply::NetworkError errorOf(QAbstractSocket::SocketError eError)
{
    switch (eError)
    {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    // These four proxy failures share one reply error; only the error text still tells them apart.
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

enum PARSE
{
    PARSE_MORE,
    PARSE_DONE,
    PARSE_BROKEN
};

// Decodes a chunked body from the start of data; PARSE_MORE until its last chunk is in.
PARSE dechunk(const QByteArray& data, QByteArray& body)
{
    body.clear();
    qsizetype nAt = 0;
    for (;;)
    {
        const qsizetype nLine = data.indexOf("\r\n", nAt);
        if (nLine < 0)
            return PARSE_MORE;
        bool bOk = false;
        // The size is hexadecimal and anything after a semicolon is dropped: "1A;x=1" means 26
        // bytes. For "4\r\nabcd\r\n0\r\n\r\n" the first pass takes 4 bytes from offset 3 and moves
        // to offset 9, where the zero chunk ends the body.
        const qint64 nSize = data.mid(nAt, nLine - nAt).split(';').value(0).trimmed().toLongLong(&bOk, 16);
        if (!bOk || nSize < 0)
            return PARSE_BROKEN;
        nAt = nLine + 2;
        // The zero line alone does not end the body: "0\r\n" still gives PARSE_MORE until another
        // CRLF follows it.
        if (nSize == 0)
            return data.indexOf("\r\n", nAt) < 0 ? PARSE_MORE : PARSE_DONE;
        if (data.size() < nAt + nSize + 2)
            return PARSE_MORE;
        body += data.mid(nAt, nSize);
        nAt += nSize + 2;
    }
}
} // namespace

CStreamedUploadReply::CStreamedUploadReply(const QNetworkRequest& request, QIODevice* pBody, const QNetworkProxy& proxy,
                                           QObject* pParent)
    : QNetworkReply(pParent), m_pBody(pBody)
{
    // The request must be set before touch() runs below, since touch() takes the time-out from it.
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PostOperation);
    // Unbuffered, so reads go straight to readData() and m_nRead holds the client's place in the
    // answer.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The length the request announces; without one, what the device holds from here.
    const QVariant length = request.header(QNetworkRequest::ContentLengthHeader);
    // A device of 1000 bytes standing at 200 gives 800 when no length is announced; no device
    // gives 0.
    m_nBodySize = length.isValid() ? length.toLongLong() : pBody ? qMax<qint64>(0, pBody->size() - pBody->pos()) : 0;

    m_pIdle = new QTimer(this);
    m_pIdle->setSingleShot(true);
    connect(m_pIdle, &QTimer::timeout, this,
            [this] { fail(QNetworkReply::TimeoutError, QStringLiteral("Operation timed out")); });

    m_pSocket = new QSslSocket(this);
    m_pSocket->setProxy(proxy);
    m_pSocket->setSslConfiguration(request.sslConfiguration());
    connect(m_pSocket, &QSslSocket::encrypted, this, [this] {
        // The head goes out whole at once, not held back for the next segment.
        m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit encrypted();
        // A slot on encrypted() may have aborted the reply, and then nothing may be written.
        if (m_bEnded)
            return;
        m_pSocket->write(requestHead(this->request(), m_nBodySize));
        m_bHeadSent = true;
        touch();
        pump();
    });
    // This signal tells of bytes that really left for the network, so it both proves the line is
    // alive and makes room for the next piece.
    connect(m_pSocket, &QSslSocket::encryptedBytesWritten, this, [this] {
        touch();
        pump();
    });
    connect(m_pSocket, &QIODevice::readyRead, this, [this] { readAnswer(); });
    connect(m_pSocket, &QAbstractSocket::disconnected, this, [this] {
        if (m_bEnded)
            return;
        m_received += m_pSocket->readAll();
        // With true, parseAnswer() either finds a whole answer or calls fail() itself, so the
        // reply ends here in both cases.
        if (parseAnswer(true))
            finishAnswer();
    });
    connect(m_pSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError eError) {
        if (m_bEnded)
            return;
        if (eError == QAbstractSocket::RemoteHostClosedError)
        {
            // An answer that ends with the connection is whole now.
            m_received += m_pSocket->readAll();
            if (parseAnswer(true))
                finishAnswer();
            return;
        }
        fail(errorOf(eError), m_pSocket->errorString());
    });
    const QUrl url = request.url();
    // The time-out starts before the connection does, so it also covers the name lookup, the
    // connect and the handshake.
    touch();
    m_pSocket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
}

CStreamedUploadReply::~CStreamedUploadReply() = default;

QByteArray CStreamedUploadReply::requestHead(const QNetworkRequest& request, qint64 nBodySize)
{
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = "POST " + target + " HTTP/1.1\r\n";
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets; without them its colons would run into the
    // port's.
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port is named only when it is not the default: 8443 is added to the host, 443 is not.
    if (url.port() != -1 && url.port() != 443)
        host += ':' + QByteArray::number(url.port());
    head += "Host: " + host + "\r\n";
    for (const QByteArray& name : request.rawHeaderList())
    {
        // These three are written by this method itself. A copy from the request could contradict
        // the byte count pump() keeps to or the promise to close.
        if (name.compare("Host", Qt::CaseInsensitive) == 0 || name.compare("Connection", Qt::CaseInsensitive) == 0 ||
            name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(nBodySize) + "\r\n";
    // The server closes the connection after its answer, which is how an answer with neither
    // length nor chunks finds its end.
    head += "Connection: close\r\n\r\n";
    return head;
}

void CStreamedUploadReply::touch()
{
    const int nTimeout = request().transferTimeout();
    if (nTimeout > 0 && !m_bEnded)
        m_pIdle->start(nTimeout);
}

void CStreamedUploadReply::pump()
{
    if (m_bEnded || !m_bHeadSent)
        return;
    QByteArray piece;
    while (!m_bBodyDone && m_pSocket->bytesToWrite() + m_pSocket->encryptedBytesToWrite() < c_nQueued)
    {
        // The last piece is cut to what remains: with 600 KB to send, the pieces are 256, 256 and
        // 88 KB. Bytes the device holds beyond the announced length are never read.
        const qint64 nWant = qMin(c_nPiece, m_nBodySize - m_nSent);
        if (nWant <= 0)
        {
            m_bBodyDone = true;
            break;
        }
        if (piece.size() < nWant)
            piece.resize(nWant);
        // m_pBody turns null when the device is destroyed, which counts as an early end. So does a
        // read of 0 bytes: the device must have its data ready, as nothing here waits for it.
        const qint64 nRead = m_pBody ? m_pBody->read(piece.data(), nWant) : -1;
        if (nRead <= 0)
        {
            // A body cut short under the upload: the service must not take what came as the whole.
            fail(QNetworkReply::UnknownContentError, QStringLiteral("The upload's data ended early"));
            return;
        }
        m_pSocket->write(piece.constData(), nRead);
        m_nSent += nRead;
        m_bBodyDone = m_nSent >= m_nBodySize;
    }
    // m_nLastProgress starts at -1, so even an empty body reports once, as 0 of 0. The inequality
    // keeps later calls from repeating the final report. The signal goes out last, as its slot may
    // abort the reply.
    if (m_nSent - m_nLastProgress >= c_nProgressStep || (m_bBodyDone && m_nLastProgress != m_nSent))
    {
        m_nLastProgress = m_nSent;
        emit uploadProgress(m_nSent, m_nBodySize);
    }
}

void CStreamedUploadReply::readAnswer()
{
    if (m_bEnded)
        return;
    touch();
    m_received += m_pSocket->readAll();
    // A whole answer ends the reply even if part of the body is still unsent, for instance when
    // the server refuses the upload early.
    if (parseAnswer(false))
        finishAnswer();
}

bool CStreamedUploadReply::parseAnswer(bool bClosed)
{
    for (;;)
    {
        const qsizetype nHeadEnd = m_received.indexOf("\r\n\r\n");
        if (nHeadEnd < 0)
        {
            if (bClosed)
                fail(m_received.isEmpty() ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure,
                     QStringLiteral("The server closed the connection before its answer was whole"));
            else if (m_received.size() > 1024 * 1024)
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer has no end of its head"));
            return false;
        }
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. "HTTP/1.1 404 Not Found" gives the status 404, and the words from the third on
        // are joined again as the reason.
        const QList<QByteArray> lines = m_received.left(nHeadEnd).split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool bOk = false;
        const int nStatus = status.value(1).toInt(&bOk);
        if (!status.value(0).startsWith("HTTP/1.") || !bOk || nStatus < 100 || nStatus > 999)
        {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer is no HTTP"));
            return false;
        }
        if (nStatus < 200)
        {
            // An interim answer: the real one follows.
            m_received.remove(0, nHeadEnd + 4);
            continue;
        }
        QList<QPair<QByteArray, QByteArray>> headers;
        qint64 nLength = -1;
        bool bChunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i)
        {
            const QByteArray line = lines[i].trimmed();
            const qsizetype nColon = line.indexOf(':');
            if (nColon <= 0)
                continue;
            const QByteArray name = line.left(nColon).trimmed();
            const QByteArray value = line.mid(nColon + 1).trimmed();
            headers.append(qMakePair(name, value));
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                nLength = value.toLongLong(&bOk);
            else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.toLower().contains("chunked"))
                bChunked = true;
        }
        const QByteArray rest = m_received.mid(nHeadEnd + 4);
        PARSE eParse = PARSE_MORE;
        // Chunked coding goes before a length, as HTTP/1.1 demands when both are present. Without
        // either, the body is whole only once the connection has closed.
        if (bChunked)
            eParse = dechunk(rest, m_answer);
        else if (nLength >= 0)
        {
            if (rest.size() >= nLength)
            {
                m_answer = rest.left(nLength);
                eParse = PARSE_DONE;
            }
        }
        else if (bClosed)
        {
            m_answer = rest;
            eParse = PARSE_DONE;
        }
        // After the close nothing more can come: 600 bytes of an announced 1000 are an error, not
        // a short answer.
        if (eParse == PARSE_MORE && bClosed)
            eParse = PARSE_BROKEN;
        if (eParse == PARSE_BROKEN)
        {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer was cut short"));
            return false;
        }
        if (eParse == PARSE_MORE)
            return false;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, nStatus);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, status.mid(2).join(' '));
        QMap<QByteArray, QByteArray> mapJoined;
        QList<QByteArray> lstOrder;
        // Headers that repeat under any letter case become one, in the order and spelling of their
        // first appearance: two "Vary" lines with a and b give "a, b". Cookies are joined by a
        // line feed, because a comma can stand inside a cookie's date.
        for (const auto& pair : std::as_const(headers))
        {
            const QByteArray key = pair.first.toLower();
            if (!mapJoined.contains(key))
            {
                lstOrder << pair.first;
                mapJoined.insert(key, pair.second);
            }
            else
                mapJoined[key] += (key == "set-cookie" ? "\n" : ", ") + pair.second;
        }
        for (const QByteArray& name : std::as_const(lstOrder))
            setRawHeader(name, mapJoined.value(name.toLower()));
        // setError() only records the error; finishAnswer() emits it. Unlike fail(), this path
        // keeps the body, so the client can read the server's explanation.
        if (nStatus >= 400)
            setError(nStatus >= 500 ? QNetworkReply::InternalServerError : QNetworkReply::UnknownContentError,
                     QString::fromLatin1(status.mid(2).join(' ')));
        return true;
    }
}

bool CStreamedUploadReply::end()
{
    if (m_bEnded)
        return false;
    // The flag is set and the signals are cut before abort(), which can itself emit disconnected()
    // and would otherwise lead back into the parser.
    m_bEnded = true;
    m_pIdle->stop();
    m_pSocket->disconnect(this);
    m_pSocket->abort();
    return true;
}

void CStreamedUploadReply::finishAnswer()
{
    if (!end())
        return;
    // The reply counts as finished before the first signal, so every slot sees its final state.
    // The headers are announced first, then an HTTP error, then the body, and finished() comes
    // last.
    setFinished(true);
    emit metaDataChanged();
    if (error() != QNetworkReply::NoError)
        emit errorOccurred(error());
    if (!m_answer.isEmpty())
        emit readyRead();
    emit finished();
}

void CStreamedUploadReply::fail(NetworkError eError, const QString& strText)
{
    if (!end())
        return;
    // A chunked answer that broke off may have left decoded bytes here; the client must not take
    // them for a body.
    m_answer.clear();
    setError(eError, strText);
    setFinished(true);
    emit errorOccurred(eError);
    emit finished();
}

void CStreamedUploadReply::abort()
{
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 CStreamedUploadReply::bytesAvailable() const
{
    return m_answer.size() - m_nRead + QIODevice::bytesAvailable();
}

qint64 CStreamedUploadReply::readData(char* pData, qint64 nMax)
{
    const qint64 nStep = qMin(nMax, qint64(m_answer.size()) - m_nRead);
    // 0 means nothing to read yet, -1 that the reply has ended and no byte is left.
    if (nStep <= 0)
        return m_bEnded ? -1 : 0;
    std::memcpy(pData, m_answer.constData() + m_nRead, size_t(nStep));
    m_nRead += nStep;
    return nStep;
}
