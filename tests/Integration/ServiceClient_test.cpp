/*
 * Drives the service client against a local fake server and compares both ends: what the server
 * recorded and what reached dispatchReply. The plain TEST cases call static helpers or feed a
 * client directly, while the ServiceClient fixture points the host settings at the fake, lets a
 * recording subclass send, and inspects the outcome. Account settings are shared by all tests in
 * the process, and a client copies its proxy values when constructed, so settings must be written
 * before the client is made. Replies come in through the Qt event loop, so a test has to wait
 * after sending before it looks at them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QWidget>

#include "Integration/CTarvikAuthProgress.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/CTarvikImzelProgress.h"
#include "Settings/ServiceEndpoints.h"
#include "Settings/CSettings.h"
#include "support/ServiceFixtures.h"
#include "tools/CLogger.h"
#include "support/FakeServices.h"
#include "support/TestEnvironment.h"

namespace
{
using tz::test::CFakeServices;
using tz::test::SScriptedReply;

// Held without the surrounding dashes: the builders put "--" before it for a part, and both before
// and after it for the closing line.
const QByteArray c_boundary("_____tarvik_photo_010203GetAlbumsList");

// Some tests call this and drop the result, just so that the settings are ready before a client's
// constructor reads them.
CSettings& store()
{
    return tz::test::initialisedSettings();
}

// Affects only clients constructed afterwards. An empty server with port 0 and false is the
// neutral state that tests return to.
void setProxy(const QString& strServer, int nPort, bool bUse)
{
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_server"), strServer);
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_port"), nPort);
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_use"), bUse);
}

// A client whose replies are recorded instead of handled (the kinds' handlers come with their exchanges).
class CRecordingClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    using CTarvikImzelProcess::logServiceResponse;
    using CTarvikImzelProcess::on_http_progress;
    // Sets the pending kind without sending anything, so that on_http_progress can be called
    // directly as if a transfer of that kind were running.
    void setRequest(int nKind) { m_eRequest = nKind; }
    // Gives the total a known starting value, so that a total left alone can be told from one that
    // was overwritten.
    void setTotal(qint64 n) { m_nBytesTotal = n; }
    void openWindows()
    {
        createPersonalAuthProgress();
        createProgress();
    }

    // Kind and body in order of arrival. A failed transfer is recorded too, with an empty body.
    QList<QPair<int, QByteArray>> replies;

    // Runs the event loop until the replies reach nCount or time runs out. The count covers the
    // client's whole life: after one reply, waiting for the next means passing 2. The default of
    // 20 seconds is just an upper limit, as the loop ends once enough replies are in.
    bool waitForReplies(int nCount, int nTimeoutMs = 20000)
    {
        QDeadlineTimer deadline(nTimeoutMs);
        while (replies.size() < nCount && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        // Judged by the count and not by the deadline, so a reply that arrives in the last round
        // still counts as success.
        return replies.size() >= nCount;
    }

protected:
    void dispatchReply(REQUEST eKind, const QByteArray& body) override
    {
        replies.append(qMakePair(int(eKind), body));
        // Cleared only while it still names this kind, so that a different request begun in the
        // meantime would keep its own mark.
        if (m_eRequest == eKind)
            m_eRequest = REQ_NONE;
    }
};

class ServiceClient : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs against a fake that did
    // not start. TearDown still runs in that case.
    void SetUp() override
    {
        store();
        ASSERT_TRUE(m_fake.ok()) << m_fake.error().toStdString();
        m_fake.trustCa();
        m_fake.pointSettingsHere();
        setProxy(QString(), 0, false);
    }
    void TearDown() override
    {
        QDir(QFileInfo(CTarvikImzelProcess::serviceLogPath()).absolutePath()).removeRecursively();
        // The same path once more, this time as a plain file: one test puts a file where the log
        // folder belongs, and removing a directory recursively does nothing for it. Left behind,
        // it would keep later tests from writing their log.
        QFile::remove(QFileInfo(CTarvikImzelProcess::serviceLogPath()).absolutePath());
        setProxy(QString(), 0, false);
    }

    // Builds a complete form of one field, one file part and the closing line. Tests use it for
    // the bytes they send and again for the bytes they expect in the log.
    QByteArray commandBody(const QByteArray& xml)
    {
        QByteArray body;
        CTarvikImzelProcess::addFormField(body, "query-type", "photo-command", c_boundary);
        CTarvikImzelProcess::addFormFile(body, "command-xml", "command.xml", xml, c_boundary);
        CTarvikImzelProcess::addFormEnd(body, c_boundary);
        return body;
    }

    CFakeServices m_fake;
};
} // namespace

// The host value must be a bare host with an optional port from 1 to 65535. A scheme, path, user
// part, space or port outside that range gives an empty QUrl. Percent escapes in the path must
// survive as written: "%252F" may become neither "%2F" nor "%25252F".
TEST(ServiceEndpoints, AddressForms)
{
    struct SCase
    {
        const char* szValue;
        const char* szPath;
        const char* szExpected;  // empty: no address
    } const cases[] = {
        {"upload.imzel.tarvik.ru", "/upload", "https://upload.imzel.tarvik.ru/upload"},
        {"127.0.0.1:4431", "/upload?a=1", "https://127.0.0.1:4431/upload?a=1"},
        {"vorna.tarvik.ru", "/vorna?mode=auth&target=imzel", "https://vorna.tarvik.ru/vorna?mode=auth&target=imzel"},
        {"h.ru", "/x?u=http%3A%2F%2Fa%252Fb", "https://h.ru/x?u=http%3A%2F%2Fa%252Fb"},
        {"", "/upload", ""},
        {"http://h.ru", "/upload", ""},
        {"h.ru/x", "/upload", ""},
        {"user@h.ru", "/upload", ""},
        {"h .ru", "/upload", ""},
        {"h.ru:0", "/upload", ""},
        {"h.ru:65536", "/upload", ""},
        {"h.ru:65535", "/", "https://h.ru:65535/"},
    };
    for (const SCase& c : cases)
    {
        const QUrl url = ServiceEndpoints::addressFor(QString::fromLatin1(c.szValue), QString::fromLatin1(c.szPath));
        EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), std::string(c.szExpected)) << c.szValue;
        if (*c.szExpected)
        {
            // port(443) returns 443 when the address names no port, so "h.ru" compares as 443 on
            // both sides and "h.ru:65535" as 65535.
            EXPECT_EQ(url.port(443), QUrl(QString::fromLatin1(c.szExpected)).port(443));
        }
    }
}

TEST(ServiceEndpoints, DefaultsAndTarget)
{
    CSettings& s = store();
    // Written explicitly because the fixture's tests change this shared value and TearDown does
    // not put it back.
    s.setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_upload"), QStringLiteral("upload.imzel.tarvik.ru"));
    EXPECT_EQ(ServiceEndpoints::address(ServiceEndpoints::Host::Upload, QStringLiteral("/upload")),
              QUrl(QStringLiteral("https://upload.imzel.tarvik.ru/upload")));
    EXPECT_EQ(ServiceEndpoints::authTarget(), QStringLiteral("imzel"));
}

TEST(ServiceClientCore, ConstructionAndProxyReadOnce)
{
    store();
    setProxy(QStringLiteral("proxy.local"), 3128, true);
    CTarvikImzelProcess client(1);
    // Taken after construction, so the start time may not be later than this, and the check below
    // allows it to be up to 5 seconds earlier.
    const uint nNow = uint(QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(client.albumId(), ~quint64(0));
    EXPECT_EQ(client.request(), 0);
    EXPECT_TRUE(client.isModeless());
    EXPECT_LE(client.startTime(), nNow);
    EXPECT_GE(client.startTime() + 5, nNow);
    EXPECT_EQ(client.endTime(), 0u);
    // Changed after construction: the client must go on reporting the values it read when it was
    // made.
    setProxy(QStringLiteral("other"), 1, false);
    EXPECT_TRUE(client.proxyUse());
    EXPECT_EQ(client.proxyServer(), QStringLiteral("proxy.local"));
    EXPECT_EQ(client.proxyPort(), 3128);
    client.setModalProgress();
    EXPECT_FALSE(client.isModeless());
    // This test has no fixture and so no TearDown; without this line the later clients would start
    // with the leftover proxy settings.
    setProxy(QString(), 0, false);
}

// Compares whole byte strings, so the lower-case header name, the CRLF line ends, the blank line
// before the value and the CRLF after it are all fixed.
TEST(ServiceClientCore, BuildersAreByteExact)
{
    QByteArray body;
    CTarvikImzelProcess::addFormField(body, "query-type", "photo-command", c_boundary);
    EXPECT_EQ(body, QByteArray("--_____tarvik_photo_010203GetAlbumsList\r\ncontent-disposition: form-data; "
                               "name=\"query-type\"\r\n\r\nphoto-command\r\n"));
    // The builders append to the array they are given, so it is emptied between the cases.
    body.clear();
    // The length is given because the content holds a zero byte, at which a plain literal would
    // end: 3 for "<a>", 1 for the zero, 2 for CRLF and 4 for "</a>" make 10.
    CTarvikImzelProcess::addFormFile(body, "command-xml", "command.xml", QByteArray("<a>\0\r\n</a>", 10), c_boundary);
    EXPECT_EQ(body, QByteArray("--_____tarvik_photo_010203GetAlbumsList\r\ncontent-disposition: form-data; "
                               "name=\"command-xml\"; filename=\"command.xml\"\r\n\r\n") +
                        QByteArray("<a>\0\r\n</a>", 10) + "\r\n");
    body.clear();
    CTarvikImzelProcess::addFormEnd(body, c_boundary);
    EXPECT_EQ(body, QByteArray("--_____tarvik_photo_010203GetAlbumsList--\r\n"));
    body.clear();
    // Names and values go unchanged, quotes and all.
    CTarvikImzelProcess::addFormField(body, "a\"b", "x&y=z", "B");
    EXPECT_EQ(body, QByteArray("--B\r\ncontent-disposition: form-data; name=\"a\"b\"\r\n\r\nx&y=z\r\n"));
}

TEST(ServiceClientCore, CookieValue)
{
    store();
    CTarvikImzelProcess client(0);
    // Checked apart from the comparison below, since QByteArray treats null and empty as equal.
    EXPECT_FALSE(client.cookieValue().isNull());
    EXPECT_EQ(client.cookieValue(), QByteArray(""));
    client.setCookies({QStringLiteral("Session_id=3:abc; path=/"), QStringLiteral("tarvik_login=anna")});
    // Each cookie is followed by "; ", the last one too, and attributes such as the path are
    // passed on as given.
    EXPECT_EQ(client.cookieValue(), QByteArray("Session_id=3:abc; path=/; tarvik_login=anna; "));
}

TEST(ServiceClientCore, ReplyLogNames)
{
    const char* const names[] = {"authorization.xml", "albums.xml", "tags.xml", "createalbum.xml",
                                 "photo-start.xml", "photo-piece.xml", "photo-checksum.xml", "photo-finish.xml",
                                 "pelto-geturl.xml", "pelto-upload.xml", "pelto-listfiles.xml", "check-auth.xml"};
    // Kinds count from 1 and the array from 0, so kind 2 is names[1], "albums.xml". The kinds just
    // outside the range, 0 and 13, give an empty name.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(CTarvikImzelProcess::replyLogName(i), QString::fromLatin1(names[i - 1]));
    EXPECT_TRUE(CTarvikImzelProcess::replyLogName(0).isEmpty());
    EXPECT_TRUE(CTarvikImzelProcess::replyLogName(13).isEmpty());
}

TEST_F(ServiceClient, UploadHeaderAsRecorded)
{
    SScriptedReply reply;
    reply.body = "<albums/>";
    m_fake.script("/upload", reply, "photo-command");
    for (bool bCookies : {false, true})
    {
        CRecordingClient client(0);
        if (bCookies)
            client.setCookies({QStringLiteral("Session_id=3:abc; path=/"), QStringLiteral("tarvik_login=anna")});
        const QByteArray body = commandBody("<command/>");
        // The empty QUrl makes the client use the configured upload host with the path "/upload".
        client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, body);
        // The kind is already set when sendMultipart returns, and goes back to 0 once the reply
        // has been dispatched.
        EXPECT_EQ(client.request(), CTarvikImzelProcess::REQ_ALBUMS);
        ASSERT_TRUE(client.waitForReplies(1));
        EXPECT_EQ(client.replies[0].first, CTarvikImzelProcess::REQ_ALBUMS);
        EXPECT_EQ(client.replies[0].second, QByteArray("<albums/>"));
        EXPECT_EQ(client.request(), 0);
        const tz::test::SRecordedRequest request = m_fake.requests().constLast();
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.version, QByteArray("HTTP/1.1"));
        EXPECT_EQ(request.path(), QByteArray("/upload"));
        EXPECT_EQ(request.header("Host"), m_fake.hostValue().toLatin1());
        EXPECT_EQ(request.header("User-Agent"), QByteArray("Tarvik Ovidera Client"));
        EXPECT_EQ(request.header("Cache-Control"), QByteArray("no-cache"));
        EXPECT_EQ(request.header("Content-type"), "multipart/form-data; boundary=" + c_boundary);
        // Without cookies the header is still sent, with an empty value. Presence is asserted
        // separately because comparing values alone could not tell an empty header from an absent
        // one.
        ASSERT_TRUE(request.hasHeader("Cookie"));
        EXPECT_EQ(request.header("Cookie"),
                  bCookies ? QByteArray("Session_id=3:abc; path=/; tarvik_login=anna; ") : QByteArray(""));
        // The length covers the whole form, closing boundary line included.
        EXPECT_EQ(request.header("Content-Length"), QByteArray::number(body.size()));
        EXPECT_EQ(request.body, body);
    }
}

TEST_F(ServiceClient, GivenAddressAndUnbuildableHost)
{
    SScriptedReply reply;
    reply.body = "ok";
    m_fake.script("/other", reply);
    CRecordingClient client(0);
    const QUrl url = ServiceEndpoints::addressFor(m_fake.hostValue(), QStringLiteral("/other?x=1"));
    client.sendMultipart(CTarvikImzelProcess::REQ_TAGS, url, c_boundary, commandBody("<c/>"));
    ASSERT_TRUE(client.waitForReplies(1));
    EXPECT_EQ(m_fake.requests().constLast().path(), QByteArray("/other"));
    EXPECT_EQ(client.replies[0].second, QByteArray("ok"));

    // A host setting that gives no address sends nothing; the reply counts as empty, later.
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_upload"), QStringLiteral("http://x"));
    const int nSeen = m_fake.requests().size();
    client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
    // Still one reply straight after the call: the empty one is not delivered from inside
    // sendMultipart, so a caller can finish its own steps before the handler runs.
    EXPECT_EQ(client.replies.size(), 1);
    ASSERT_TRUE(client.waitForReplies(2));
    EXPECT_EQ(client.replies[1], qMakePair(int(CTarvikImzelProcess::REQ_ALBUMS), QByteArray()));
    EXPECT_EQ(m_fake.requests().size(), nSeen);
}

// Every fault in the table must end in one dispatch with an empty body and the pending kind
// cleared. This holds for 500 and 404 too, although the server sends a body with them, so a
// handler sees no difference between a failure and an empty reply.
TEST_F(ServiceClient, ServerFaultsGiveAnEmptyBody)
{
    struct SCase
    {
        const char* szName;
        SScriptedReply reply;
    };
    SScriptedReply status500;
    status500.nStatus = 500;
    status500.body = "ok";
    SScriptedReply status404;
    status404.nStatus = 404;
    status404.body = "<albums/>";
    SScriptedReply garbage;
    garbage.eFault = SScriptedReply::GARBAGE;
    SScriptedReply closed;
    closed.eFault = SScriptedReply::CLOSE_EMPTY;
    SScriptedReply dropped;
    dropped.eFault = SScriptedReply::DROP_BODY;
    dropped.body = QByteArray(1000, 'x');
    // The connection is dropped after 10 of 1000 bytes; the part that did arrive must not be
    // handed on as a reply.
    dropped.nDropAfter = 10;
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    const SCase cases[] = {{"500", status500}, {"404", status404}, {"garbage", garbage},
                           {"closed", closed}, {"dropped", dropped}, {"hang", hang}};
    for (const SCase& c : cases)
    {
        m_fake.script("/upload", c.reply);
        CRecordingClient client(0);
        // The hanging server never answers, so this timeout is what ends that case. At 300 ms it
        // expires well within the 20 seconds that waitForReplies allows.
        client.setTransferTimeout(300);
        client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
        ASSERT_TRUE(client.waitForReplies(1)) << c.szName;
        EXPECT_TRUE(client.replies[0].second.isEmpty()) << c.szName;
        EXPECT_EQ(client.request(), 0) << c.szName;
    }

    // A redirect is read as it came, not followed.
    SScriptedReply moved;
    moved.nStatus = 302;
    moved.headers = {{"Location", "/elsewhere"}};
    moved.body = "moved";
    m_fake.script("/upload", moved);
    CRecordingClient client(0);
    const int nSeen = m_fake.requests().size();
    client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
    ASSERT_TRUE(client.waitForReplies(1));
    EXPECT_EQ(client.replies[0].second, QByteArray("moved"));
    // Exactly one more request: following the Location header would have added a second. Unlike
    // 404 and 500, the 302 keeps its body.
    EXPECT_EQ(m_fake.requests().size(), nSeen + 1);
}

TEST_F(ServiceClient, UntrustedCertificateFailsTheHandshake)
{
    // SetUp has the client trust the CA of m_fake only; nothing does so for this second server.
    CFakeServices stranger;
    ASSERT_TRUE(stranger.ok());
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_upload"), stranger.hostValue());
    CRecordingClient client(0);
    client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<secret/>"));
    ASSERT_TRUE(client.waitForReplies(1));
    EXPECT_TRUE(client.replies[0].second.isEmpty());
    // No request was recorded, so the connection failed before any part of the form was sent.
    EXPECT_TRUE(stranger.requests().isEmpty());
}

TEST_F(ServiceClient, ProxyUsedOnlyWhenSwitchedOn)
{
    tz::test::CRecordingListener proxy;
    SScriptedReply reply;
    reply.body = "direct";
    m_fake.script("/upload", reply);
    {
        setProxy(QStringLiteral("127.0.0.1"), proxy.port(), true);
        CRecordingClient client(0);
        setProxy(QString(), 0, false);  // later values change nothing for this client
        client.setTransferTimeout(2000);
        client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
        ASSERT_TRUE(proxy.waitForLine());
        // An HTTPS request through a proxy begins with CONNECT, which names the target host and
        // port, so this line shows that the client went to the proxy first.
        EXPECT_EQ(proxy.firstLine(), "CONNECT 127.0.0.1:" + QByteArray::number(m_fake.port()) + " HTTP/1.1");
    }
    // Server and port stay filled in and only the switch is off, which must be enough for a direct
    // connection.
    setProxy(QStringLiteral("127.0.0.1"), proxy.port(), false);
    CRecordingClient client(0);
    client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
    ASSERT_TRUE(client.waitForReplies(1));
    EXPECT_EQ(client.replies[0].second, QByteArray("direct"));
}

// What gets updated depends on operation and kind together. Operation 1 takes over both counts for
// kinds 6 and 10. Operation 2 with kind 8 takes the sent count but leaves the total at 7.
// Operation 3 with kind 5 emits the signal without changing either count, and operation 0 with
// kind 6 does nothing.
TEST(ServiceClientCore, TransferProgressByKindAndOperation)
{
    store();
    struct SCase
    {
        int nOperation;
        int nKind;
        bool bCounted;    // the kind takes part at all
        qint64 nSent;     // m_nBytesSent afterwards
        qint64 nTotal;    // m_nBytesTotal afterwards (starts at 7)
        bool bEmitted;
    } const cases[] = {
        {1, 10, true, 3'000'000'000LL, 5'000'000'000LL, true},  // 64-bit counts above 2 GiB
        {1, 6, true, 3'000'000'000LL, 5'000'000'000LL, true},
        {0, 6, true, 0, 7, false},
        {3, 5, true, 0, 7, true},
        {2, 8, true, 3'000'000'000LL, 7, true},
    };
    for (const SCase& c : cases)
    {
        CRecordingClient client(c.nOperation);
        QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Progress);
        client.setTotal(7);
        client.setRequest(c.nKind);
        // Called directly, so no server or event loop is involved and the signal has been emitted
        // by the time the call returns.
        client.on_http_progress(3'000'000'000LL, 5'000'000'000LL);
        EXPECT_EQ(client.bytesSent(), c.nSent) << c.nOperation << "/" << c.nKind;
        EXPECT_EQ(client.bytesTotal(), c.nTotal) << c.nOperation << "/" << c.nKind;
        ASSERT_EQ(spy.size(), c.bEmitted ? 1 : 0) << c.nOperation << "/" << c.nKind;
        if (c.bEmitted && c.nOperation == 1)
        {
            // The percentage: 3,000,000,000 of 5,000,000,000 bytes is 60. Both counts exceed the
            // 32-bit signed range, so a narrower type on the way would spoil these values.
            EXPECT_EQ(spy[0][0].toInt(), 60);
            EXPECT_EQ(spy[0][1].toLongLong(), 3'000'000'000LL);
            EXPECT_EQ(spy[0][2].toLongLong(), 5'000'000'000LL);
        }
    }
    // These kinds are ignored even under operation 1. Both counts keep their initial 0, as no
    // total is set here.
    for (int nKind : {0, 1, 2, 3, 4, 9, 11, 12})
    {
        CRecordingClient client(1);
        QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Progress);
        client.setRequest(nKind);
        client.on_http_progress(10, 20);
        EXPECT_EQ(client.bytesSent(), 0) << nKind;
        EXPECT_EQ(client.bytesTotal(), 0) << nKind;
        EXPECT_EQ(spy.size(), 0) << nKind;
    }
}

// The name and the character that ends the value (a double quote, "<" or ";") are kept. The value
// becomes eight asterisks whatever its length, so the log does not reveal how long it was. Text
// without a session value passes unchanged.
TEST(ServiceLog, MaskingKeepsTheFraming)
{
    struct SCase
    {
        const char* szIn;
        const char* szOut;
    } const cases[] = {
        {"<a cookie=\"secret\" b=\"1\"/>", "<a cookie=\"********\" b=\"1\"/>"},
        {"<cookie id=\"Session_id\">3:abc</cookie>", "<cookie id=\"Session_id\">********</cookie>"},
        {"Set-Cookie: Session_id=3:abc; path=/", "Set-Cookie: Session_id=********; path=/"},
        {"tarvik_login=anna;tarvik_mail=a@b.ru\"", "tarvik_login=********;tarvik_mail=********\""},
        {"nothing secret here", "nothing secret here"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CTarvikImzelProcess::maskSessionValues(c.szIn), QByteArray(c.szOut)) << c.szIn;
    // Bytes outside ASCII pass unchanged.
    const QByteArray binary("\xd0\xbf\xff\x00 Session_id=x", 17);
    // Lengths are explicit because of the zero byte. The input has 4 raw bytes and 13 of text, 17
    // in all; replacing the one-character value with eight asterisks adds 7 and gives 24.
    EXPECT_EQ(CTarvikImzelProcess::maskSessionValues(binary), QByteArray("\xd0\xbf\xff\x00 Session_id=********", 24));
}

TEST_F(ServiceClient, ResponseLogOnlyWithTheSwitch)
{
    const QString strFolder = QFileInfo(CTarvikImzelProcess::serviceLogPath()).absolutePath();
    SScriptedReply reply;
    reply.body = "<albums><cookie id=\"Session_id\">3:abc</cookie></albums>";
    m_fake.script("/upload", reply);
    {
        tz::test::CLoggingSwitch off(false);
        CRecordingClient client(0);
        client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
        ASSERT_TRUE(client.waitForReplies(1));
        // With logging off not even the folder is created.
        EXPECT_FALSE(QFileInfo::exists(strFolder));
    }
    tz::test::CLoggingSwitch on(true);
    CRecordingClient client(0);
    // The last argument becomes the title of the query's record. The reply's record takes its
    // title from the kind, here "tags.xml".
    client.sendMultipart(CTarvikImzelProcess::REQ_TAGS, QUrl(), c_boundary, commandBody("<tags/>"),
                         QStringLiteral("querytags"));
    ASSERT_TRUE(client.waitForReplies(1));
    QFile file(CTarvikImzelProcess::serviceLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Neither group nor others may read or write the log; the owner's own bits are masked out of
    // the comparison.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QByteArray log = file.readAll();
    const qsizetype nQuery = log.indexOf("-----\"querytags\"------------------\n");
    const qsizetype nReply = log.indexOf("-----\"tags.xml\"------------------\n");
    ASSERT_GE(nQuery, 0);
    // Records are appended in the order of the exchange, the query first and then its reply.
    ASSERT_GT(nReply, nQuery);
    EXPECT_TRUE(log.startsWith('['));
    // The form is logged byte for byte, so its own final CRLF stands before the newline that opens
    // the end marker.
    EXPECT_NE(log.indexOf(commandBody("<tags/>") + "\n---------------- end of record ------------------------\n"), -1);
    EXPECT_NE(log.indexOf("<albums><cookie id=\"Session_id\">********</cookie></albums>"
                          "\n---------------- end of record ------------------------\n"),
              -1);
    // Searches the whole log, so the raw value may not turn up in any other record either.
    EXPECT_EQ(log.indexOf("3:abc"), -1);
    // The month in the C locale's short name.
    const QString strMonth = QLocale::c().toString(QDate::currentDate(), QStringLiteral("MMM"));
    EXPECT_NE(log.indexOf("." + strMonth.toLatin1() + "."), -1);
}

TEST_F(ServiceClient, UnopenableLogWritesNothingAndGoesOn)
{
    tz::test::CLoggingSwitch on(true);
    const QString strFolder = QFileInfo(CTarvikImzelProcess::serviceLogPath()).absolutePath();
    // Creates the parent only, leaving the folder's own name free for the plain file that blocks
    // it.
    QDir().mkpath(QFileInfo(strFolder).absolutePath());
    QFile blocker(strFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SScriptedReply reply;
    reply.body = "<albums/>";
    m_fake.script("/upload", reply);
    CRecordingClient client(0);
    client.sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
    ASSERT_TRUE(client.waitForReplies(1));
    EXPECT_EQ(client.replies[0].second, QByteArray("<albums/>"));
    // The blocking file is still a file and still empty: the client neither replaced it nor wrote
    // to it, and the reply above was delivered all the same.
    EXPECT_TRUE(QFileInfo(strFolder).isFile());
    EXPECT_EQ(QFileInfo(strFolder).size(), 0);
}

TEST_F(ServiceClient, DestructionDropsAnOutstandingReply)
{
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    m_fake.script("/upload", hang);
    // Made on the heap so that the test can destroy it while its request is still unanswered.
    auto* pClient = new CRecordingClient(0);
    pClient->openWindows();
    // QPointer turns null when its widget is destroyed, so the windows can be checked after the
    // client is gone without touching freed memory.
    QPointer<QWidget> auth(pClient->authProgress());
    QPointer<QWidget> upload(pClient->uploadProgress());
    // Without this the null checks further down would also pass if the windows had never been
    // created.
    ASSERT_TRUE(auth && upload);
    pClient->sendMultipart(CTarvikImzelProcess::REQ_ALBUMS, QUrl(), c_boundary, commandBody("<c/>"));
    // Waits until the request has reached the server, so that the client is deleted with a reply
    // really outstanding.
    ASSERT_TRUE(m_fake.waitForRequests(m_fake.requests().size() + 1));
    delete pClient;
    // Checked before the event loop runs again: both windows must go together with the client and
    // not at some later point.
    EXPECT_TRUE(auth.isNull());
    EXPECT_TRUE(upload.isNull());
    // Late signals of the aborted reply reach nothing.
    QCoreApplication::processEvents();
    // Objects handed to deleteLater can stay queued after processEvents when no outer event loop
    // is running, so their deletion is forced here, where a late effect would still show within
    // this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
