// The archive upload's own streamed POST against the local test service: the request as sent (line, Host,
// headers, length, the body byte for byte), the answer by its length and chunked, an error status, and the
// faults (a dropped body, garbage, a close without a byte, a server that never answers, a body that ends
// early, the user's cancel): each ends once, with finished, and gives no answer body.

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>

#include "Integration/CStreamedUploadReply.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"

using namespace tz::test;

namespace
{
// send() covers the usual case of one request run to its end. Tests that must act while the
// request is still running build the reply themselves.
class StreamedUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The requests go to an https address, so without a TLS library there is nothing to test.
        // Skipping in SetUp also skips the test body.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS library";
        ASSERT_TRUE(m_fake.ok()) << m_fake.error().toStdString();
        // Has to happen before the first connection, since the service's certificate comes from
        // the test's own authority.
        m_fake.trustCa();
        // Three megabytes: more than one piece and more than the socket may hold at once.
        m_body.resize(3 * 1024 * 1024 + 17);
        // A varied pattern, so that shifted or damaged data differs from the original: the first
        // bytes are 0, 221 (7919 >> 3 is 989, less 768) and 187. It repeats every 2048 bytes, so a
        // loss of whole repeats shows in the length instead. The product reaches about 24.9
        // billion, too much for 32 bits, hence the qsizetype index.
        for (qsizetype i = 0; i < m_body.size(); ++i)
            m_body[i] = char((i * 7919) >> 3);
    }
    // The announced length is that of m_body, whatever device is sent later. The default timeout
    // lies below the 30 seconds send() waits, so a stuck transfer ends by its own timeout first.
    QNetworkRequest request(int nTimeoutMs = 20000) const
    {
        QNetworkRequest req(QUrl(QStringLiteral("https://%1/up/load?tid=42").arg(m_fake.hostValue())));
        req.setRawHeader("User-Agent", "Tarvik Ovidera Client");
        req.setRawHeader("Content-type", "multipart/form-data; boundary=b");
        req.setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        req.setTransferTimeout(nTimeoutMs);
        return req;
    }
    // Sends the body (or the given device) and waits for the end; the reply, ended.
    std::unique_ptr<CStreamedUploadReply> send(const QNetworkRequest& req, QIODevice* pDevice = nullptr)
    {
        // Without a device the whole of m_body is sent, which matches the length announced by
        // request().
        if (!pDevice)
        {
            auto* pBuffer = new QBuffer;
            pBuffer->setData(m_body);
            pBuffer->open(QIODevice::ReadOnly);
            pDevice = pBuffer;
        }
        // There is no separate start call: constructing the reply sets the transfer going. The
        // proxy is ruled out explicitly, so the connection goes straight to the local service.
        auto pReply = std::make_unique<CStreamedUploadReply>(req, pDevice, QNetworkProxy(QNetworkProxy::NoProxy));
        // The reply reads from the device while it sends, so the device must live as long. As a
        // child it is deleted together with the reply, also when the caller passed it in.
        pDevice->setParent(pReply.get());
        // Connecting after the constructor is early enough only because the signals come from the
        // event loop, which first runs in waitUntil below.
        m_pFinished = std::make_unique<QSignalSpy>(pReply.get(), &QNetworkReply::finished);
        m_pProgress = std::make_unique<QSignalSpy>(pReply.get(), &QNetworkReply::uploadProgress);
        EXPECT_TRUE(waitUntil([&] { return !m_pFinished->isEmpty(); }, 30000));
        // Nothing more comes after the end.
        waitUntil([] { return false; }, 50);
        // Checked after the extra 50 ms, so a second finished signal would be counted. Each test
        // that uses send() gets this check.
        EXPECT_EQ(m_pFinished->size(), 1);
        EXPECT_TRUE(pReply->isFinished());
        return pReply;
    }

    CFakeServices m_fake;
    QByteArray m_body;
    std::unique_ptr<QSignalSpy> m_pFinished;
    // Kept in the fixture so that a test can read the progress after send() has returned; the next
    // send() replaces it.
    std::unique_ptr<QSignalSpy> m_pProgress;
};
} // namespace

TEST_F(StreamedUpload, TheRequestGoesOutWholeAndTheAnswerIsRead)
{
    SScriptedReply reply = okReply("<response><status>done</status></response>");
    // The repeated header is deliberate: QNetworkReply joins several Set-Cookie values with a line
    // break instead of a comma, as the check below expects.
    reply.headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Kind", "upload"}};
    m_fake.script("/up/load", reply);
    auto pReply = send(request());
    EXPECT_EQ(pReply->error(), QNetworkReply::NoError) << pReply->errorString().toStdString();
    EXPECT_EQ(pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(pReply->readAll(), QByteArray("<response><status>done</status></response>"));
    EXPECT_EQ(pReply->rawHeader("X-Kind"), QByteArray("upload"));
    EXPECT_EQ(pReply->rawHeader("Set-Cookie"), QByteArray("a=1\nb=2"));
    ASSERT_FALSE(m_pProgress->isEmpty());
    // The last report must be complete: sent and total are both 3145745 bytes.
    EXPECT_EQ(m_pProgress->last().at(0).toLongLong(), m_body.size());
    EXPECT_EQ(m_pProgress->last().at(1).toLongLong(), m_body.size());

    const QList<SRecordedRequest> lst = m_fake.requests();
    // An assertion, because the lines below index the first entry. It also shows that the request
    // was sent just once.
    ASSERT_EQ(lst.size(), 1);
    EXPECT_EQ(lst[0].method, QByteArray("POST"));
    EXPECT_EQ(lst[0].target, QByteArray("/up/load?tid=42"));
    EXPECT_EQ(lst[0].version, QByteArray("HTTP/1.1"));
    EXPECT_EQ(lst[0].header("Host"), m_fake.hostValue().toLatin1());
    EXPECT_EQ(lst[0].header("User-Agent"), QByteArray("Tarvik Ovidera Client"));
    EXPECT_EQ(lst[0].header("Content-type"), QByteArray("multipart/form-data; boundary=b"));
    EXPECT_EQ(lst[0].header("Content-Length"), QByteArray::number(m_body.size()));
    EXPECT_EQ(lst[0].header("Connection"), QByteArray("close"));
    // EXPECT_EQ would print both bodies on a mismatch, three megabytes each.
    EXPECT_TRUE(lst[0].body == m_body);
}

TEST_F(StreamedUpload, AChunkedAnswerAndAnErrorStatus)
{
    // Chunk sizes are hexadecimal: 5 bytes, then 0B = 11 with an extension after the semicolon
    // that must be ignored, then A = 10, of which the last is the line break. Together they give
    // the 26 bytes expected below; the chunk of size 0 ends the answer.
    SScriptedReply chunked = okReply("5\r\n<resp\r\n0B;x=1\r\nonse>done</\r\nA\r\nresponse>\n\r\n0\r\n\r\n");
    chunked.headers = {{"Transfer-Encoding", "chunked"}};
    m_fake.script("/up/load", chunked);
    auto pReply = send(request());
    EXPECT_EQ(pReply->error(), QNetworkReply::NoError);
    EXPECT_EQ(pReply->readAll(), QByteArray("<response>done</response>\n"));

    SScriptedReply refused = okReply("<html>busy</html>");
    // An error status is still a complete HTTP answer, so the reply reports the matching error and
    // keeps the status code available.
    refused.nStatus = 500;
    m_fake.script("/up/load", refused);
    pReply = send(request());
    EXPECT_EQ(pReply->error(), QNetworkReply::InternalServerError);
    EXPECT_EQ(pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
}

// Each fault has its own error code, so a caller can tell a broken answer from a closed connection
// or a timeout. That finished comes once is checked inside send().
TEST_F(StreamedUpload, FaultsEndOnceWithAnError)
{
    struct SCase
    {
        const char* szName;
        SScriptedReply::FAULT eFault;
        QNetworkReply::NetworkError eError;
    };
    const SCase cases[] = {
        {"dropped body", SScriptedReply::DROP_BODY, QNetworkReply::ProtocolFailure},
        {"garbage", SScriptedReply::GARBAGE, QNetworkReply::ProtocolFailure},
        {"closed without a byte", SScriptedReply::CLOSE_EMPTY, QNetworkReply::RemoteHostClosedError},
        {"never answers", SScriptedReply::HANG, QNetworkReply::TimeoutError},
    };
    for (const SCase& c : cases)
    {
        SScriptedReply reply = okReply("<response>0123456789</response>");
        reply.eFault = c.eFault;
        reply.nDropAfter = 5;
        m_fake.script("/up/load", reply);
        // The silent server is ended by the timeout, so that case gets a short one. The others
        // keep the long one and must be noticed from the connection itself, not by running into
        // TimeoutError.
        auto pReply = send(request(c.eFault == SScriptedReply::HANG ? 300 : 20000));
        EXPECT_EQ(pReply->error(), c.eError) << c.szName << ": " << pReply->errorString().toStdString();
        EXPECT_TRUE(pReply->readAll().isEmpty()) << c.szName;
    }
}

TEST_F(StreamedUpload, ABodyThatEndsEarlyAndACancel)
{
    m_fake.script("/up/load", okReply("<response/>"));
    // The device holds less than the length the request announces.
    auto* pShort = new QBuffer;
    pShort->setData(m_body.left(1000));
    pShort->open(QIODevice::ReadOnly);
    // 1000 bytes against an announced 3145745. The rest can never come, so the reply has to end by
    // itself when the device runs dry. send() takes over the buffer.
    auto pReply = send(request(), pShort);
    EXPECT_EQ(pReply->error(), QNetworkReply::UnknownContentError);
    EXPECT_TRUE(pReply->readAll().isEmpty());

    // A server that takes its time: the user cancels.
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    m_fake.script("/up/load", hang);
    auto* pBuffer = new QBuffer;
    pBuffer->setData(m_body);
    pBuffer->open(QIODevice::ReadOnly);
    // Built here and not by send(), which would wait for an end that only the abort below brings
    // about.
    CStreamedUploadReply reply(request(), pBuffer, QNetworkProxy(QNetworkProxy::NoProxy));
    pBuffer->setParent(&reply);
    QSignalSpy spyFinished(&reply, &QNetworkReply::finished);
    ASSERT_TRUE(m_fake.waitForRequests(1));
    reply.abort();
    // No event loop runs between the two lines, so finished must be emitted inside abort().
    EXPECT_EQ(spyFinished.size(), 1);
    EXPECT_EQ(reply.error(), QNetworkReply::OperationCanceledError);
    // Aborting an ended reply must change nothing; the short wait would let a late second signal
    // through to the spy.
    reply.abort();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(spyFinished.size(), 1);
}

// The listener merely records what arrives. For an https address an HTTP proxy is first asked for
// a tunnel, so the first line must be CONNECT with the service's host value and not the POST; the
// minor HTTP version is left open.
TEST_F(StreamedUpload, AProxyIsAskedToConnectToTheService)
{
    CRecordingListener proxy;
    auto* pBuffer = new QBuffer;
    pBuffer->setData(m_body);
    pBuffer->open(QIODevice::ReadOnly);
    CStreamedUploadReply reply(request(), pBuffer, QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    pBuffer->setParent(&reply);
    ASSERT_TRUE(proxy.waitForLine());
    EXPECT_TRUE(proxy.firstLine().startsWith("CONNECT " + m_fake.hostValue().toLatin1() + " HTTP/1."))
        << proxy.firstLine().toStdString();
    // The tunnel has not been set up at this point, and a cancel must give the same error as one
    // during the transfer.
    reply.abort();
    EXPECT_EQ(reply.error(), QNetworkReply::OperationCanceledError);
}
