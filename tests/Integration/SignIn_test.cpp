/*
 * Drives the sign-in and the session check of CTarvikImzelProcess against a local fake server,
 * with a scripted dialog in place of the user. A test scripts the reply for a path, calls
 * authBegin() and waits for signal_Auth, whose argument tells success; the request seen, the
 * dialog's error texts and the stored session are then compared. A successful sign-in leaves its
 * session in the shared settings store, and a later client picks it up without asking. The fixture
 * therefore clears that store before and after each test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>

#include "CCmdManager.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Settings/CSettings.h"
#include "support/ServiceFixtures.h"
#include "platform/DesktopLaunch.h"
#include "support/FakeServices.h"
#include "support/GuiFixtures.h"
#include "DB/COvideraDB.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace
{
using tz::test::CFakeServices;
using tz::test::SScriptedReply;

CSettings& store()
{
    return tz::test::initialisedSettings();
}

using SDialogScript = tz::test::SSignInDialogScript;

// The real process with its upload cut off: the two steps that would start sending are replaced by
// notes, so a test sees where a session check leads without any transfer. It also makes
// checkSession() callable from outside.
class CSignInClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    using CTarvikImzelProcess::checkSession;
    // Grows by one entry per step started, so its size serves as the signal that a session check
    // has finished.
    QStringList steps;

protected:
    void startCurrentPhoto() override { steps << QStringLiteral("photo"); }
    void sendArchive() override { steps << QStringLiteral("archive"); }
};

// Returns a new object on each call, so a test can change the status, headers or fault of its
// reply without touching the others.
SScriptedReply goodReply()
{
    return tz::test::signInReply();
}

class SignIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A session left in the store would let authBegin() succeed at once, with no dialog and no
        // request to examine.
        store().clearImzelSession();
        // A fatal failure in SetUp() keeps gtest from running the test body, so no test goes on
        // without its server.
        ASSERT_TRUE(tz::test::serveHere(m_fake)) << m_fake.error().toStdString();
        // The answer is read when a box appears, not now, so a test can change m_nBoxAnswer at any
        // time before that.
        m_boxes.fnAnswer = [this] { return m_nBoxAnswer; };
    }
    void TearDown() override
    {
        store().clearImzelSession();
        // Removes the whole folder of the service log, so no test reads lines written by the one
        // before it.
        QDir(QFileInfo(CTarvikImzelProcess::serviceLogPath()).absolutePath()).removeRecursively();
    }
    CFakeServices m_fake;
    tz::test::CBoxTexts m_boxes;
    // References into the two recorders, so clearing them in a test resets the recorders
    // themselves.
    QStringList& m_lstBoxes = m_boxes.texts;
    tz::test::COpenedLinks m_opened;
    QList<QUrl>& m_lstOpened = m_opened.urls;
    int m_nBoxAnswer = QMessageBox::Ok;
};
} // namespace

// Letters, digits and ". - _ ~" stay as they are, and everything else in these cases is encoded as
// UTF-8 bytes: a blank becomes "%20" and not "+", and "п" becomes "%D0%BF". In the second case the
// "&" and "=" in the login must be encoded, or the typed text would add a passwd field of its own.
TEST(SignInBody, PercentEncoding)
{
    struct SCase
    {
        const char* szLogin;
        const char* szPassword;
        const char* szBody;
    } const cases[] = {
        {"anna.b-1_x~", "a&b c", "timestamp=12345678&login=anna.b-1_x~&passwd=a%26b%20c"},
        {"a&passwd=x", "п", "timestamp=12345678&login=a%26passwd%3Dx&passwd=%D0%BF"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CTarvikImzelProcess::loginBody(QString::fromUtf8(c.szLogin), QString::fromUtf8(c.szPassword)),
                  QByteArray(c.szBody));
}

// An answer counts as valid only if it parses as XML and holds a "Session_id" cookie with text in
// it. An empty cookie, another id or a broken document all mean an invalid session.
TEST(SignInCheck, Answers)
{
    EXPECT_TRUE(CTarvikImzelProcess::parseCheckAuthResponse("<r><cookie id=\"Session_id\">3:a</cookie></r>"));
    EXPECT_FALSE(CTarvikImzelProcess::parseCheckAuthResponse("<r><cookie id=\"Session_id\"></cookie></r>"));
    EXPECT_FALSE(CTarvikImzelProcess::parseCheckAuthResponse("<r><cookie id=\"other\">x</cookie></r>"));
    // The right element is there, but the text before it and the missing end tag make the document
    // malformed, so searching for the element alone would not do.
    EXPECT_FALSE(CTarvikImzelProcess::parseCheckAuthResponse("not xml <cookie id=\"Session_id\">x"));
}

TEST_F(SignIn, RequestAsRecordedAndSuccessForTheFileUpload)
{
    m_fake.script("/vorna", goodReply());
    SDialogScript dialog;
    CSignInClient client(1);
    QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
    client.authBegin(nullptr, QString());
    // The reply arrives through the event loop, so the signal cannot be expected right after
    // authBegin().
    ASSERT_TRUE(tz::test::waitUntil([&] { return spy.size() == 1; }));
    EXPECT_TRUE(spy[0][0].toBool());
    const tz::test::SRecordedRequest request = m_fake.requests().constLast();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.version, QByteArray("HTTP/1.1"));
    EXPECT_TRUE(request.target.endsWith("/vorna?mode=auth&target=imzel"));
    EXPECT_EQ(request.header("Host"), m_fake.hostValue().toLatin1());
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Tarvik Ovidera Client"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // A fresh sign-in carries no session of its own yet; cookies are sent only with later
    // requests.
    EXPECT_FALSE(request.hasHeader("Cookie"));
    // The "@" of the login and the "&" and blank of the password show the encoding of loginBody()
    // in a real request.
    EXPECT_EQ(request.body, QByteArray("timestamp=12345678&login=anna%40example.org&passwd=a%26b%20c"));
    // The short login and the full mail address are kept apart, both in the client and in the
    // stored session, where strUser holds the full one.
    EXPECT_EQ(client.login(), QStringLiteral("anna"));
    EXPECT_EQ(client.mail(), QStringLiteral("anna@example.org"));
    EXPECT_EQ(client.authProgress(), nullptr);
    SImzelSession session;
    store().loadImzelSession(session);
    EXPECT_EQ(session.strLogin, QStringLiteral("anna"));
    EXPECT_EQ(session.strUser, QStringLiteral("anna@example.org"));
    EXPECT_EQ(session.strPassword, QStringLiteral("a&b c"));
    EXPECT_EQ(session.lstCookies.size(), 3);
    // A cookie is stored with its attributes, not just as name and value. cookieValue() below
    // sends them back in that form.
    EXPECT_EQ(session.lstCookies[0].toString(), QStringLiteral("Session_id=3:abc; path=/"));

    // The kept session: no dialog, no request.
    const int nSeen = m_fake.requests().size();
    CSignInClient second(1);
    QSignalSpy spySecond(&second, &CTarvikImzelProcess::signal_Auth);
    second.authBegin(nullptr, QString());
    // No waiting here: with a kept session the signal comes before authBegin() returns, so a
    // caller must connect to it first.
    ASSERT_EQ(spySecond.size(), 1);
    EXPECT_TRUE(spySecond[0][0].toBool());
    // One script serves all the clients in this test, so the count still standing at 1 proves that
    // the second client opened no dialog.
    EXPECT_EQ(dialog.nRuns, 1);
    EXPECT_EQ(m_fake.requests().size(), nSeen);
    // Each cookie is followed by "; ", the last one included, so the value ends in a separator.
    EXPECT_EQ(second.cookieValue(),
              QByteArray("Session_id=3:abc; path=/; tarvik_login=anna; path=/; tarvik_mail=anna@example.org; path=/; "));

    // "force" drops it and asks again.
    CSignInClient third(1);
    QSignalSpy spyThird(&third, &CTarvikImzelProcess::signal_Auth);
    third.authBegin(nullptr, QStringLiteral("force"));
    // The second run of the scripted dialog ends without a sign-in. The old session is gone all
    // the same, so "force" drops it before a new one is won, and giving up leaves the user signed
    // out.
    EXPECT_EQ(dialog.nRuns, 2);
    EXPECT_FALSE(store().hasImzelSession());
    ASSERT_EQ(spyThird.size(), 1);
    EXPECT_FALSE(spyThird[0][0].toBool());
}

TEST_F(SignIn, TooManyAttempts)
{
    for (int nAnswer : {int(QMessageBox::Ok), int(QMessageBox::Cancel)})
    {
        SScriptedReply reply = goodReply();
        // The cookies of a good sign-in are still in this reply, so the header alone turns it into
        // a failure.
        reply.headers.append(qMakePair(QByteArray("X-Next"), QByteArray("/vorna?showcaptcha=1")));
        m_fake.script("/vorna", reply);
        // The lists belong to the fixture and live through both passes, so the first pass must not
        // leave entries for the second.
        m_lstBoxes.clear();
        m_lstOpened.clear();
        m_nBoxAnswer = nAnswer;
        SDialogScript dialog;
        CSignInClient client(0);
        QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(nullptr, QString());
        ASSERT_TRUE(tz::test::waitUntil([&] { return spy.size() == 1; }));
        EXPECT_FALSE(spy[0][0].toBool());
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes[0],
                  QStringLiteral("Сообщение|С вашего адреса зарегистрировано множество неудачных попыток авторизации. "
                                 "Попробуйте авторизоваться на Тарвик.Ворне. \r\n\r\nДля того, чтобы перейти к "
                                 "Тарвик.Ворне, нажмите ОК."));
        if (nAnswer == QMessageBox::Ok)
        {
            ASSERT_EQ(m_lstOpened.size(), 1);
            // The page is built from the configured host, here the fake server's, and opens only
            // after OK; Cancel fails the sign-in just the same but opens nothing.
            EXPECT_EQ(m_lstOpened[0], QUrl(QStringLiteral("https://") + m_fake.hostValue() + QStringLiteral("/vorna?mode=vorna")));
        }
        else
        {
            EXPECT_TRUE(m_lstOpened.isEmpty());
        }
        EXPECT_EQ(client.authProgress(), nullptr);
    }
    // The case counts: "ShowCaptcha" is no such wish.
    SScriptedReply reply = goodReply();
    // The rest of the reply is good, so once this header is not recognised the sign-in simply
    // succeeds without a box.
    reply.headers.append(qMakePair(QByteArray("X-Next"), QByteArray("ShowCaptcha")));
    m_fake.script("/vorna", reply);
    m_lstBoxes.clear();
    SDialogScript dialog;
    CSignInClient client(1);
    QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
    client.authBegin(nullptr, QString());
    ASSERT_TRUE(tz::test::waitUntil([&] { return spy.size() == 1; }));
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}

// Each case must bring the dialog back with one of three texts. A lost, refused or unfinished
// reply counts as no answer, a reply without any cookies as a malformed one, and a reply with
// incomplete or unusable cookies as a wrong login and password.
TEST_F(SignIn, FailuresReopenTheDialogWithTheirReason)
{
    const QString strNoAnswer = QStringLiteral("Сервер не отвечает.");
    const QString strBad = QStringLiteral("Был получен некорректный ответ на авторизацию.");
    const QString strWrong = QStringLiteral("Неправильная пара логин-пароль! Авторизоваться не удалось.");
    // Builds a complete reply with just the given headers and a small body, so that only the set
    // of cookies decides the case.
    auto cookies = [](QList<QPair<QByteArray, QByteArray>> headers) {
        SScriptedReply reply;
        reply.headers = headers;
        reply.body = "<ok/>";
        return reply;
    };
    SScriptedReply empty;
    empty.eFault = SScriptedReply::CLOSE_EMPTY;
    SScriptedReply status500 = goodReply();
    // Everything else in this reply is good, cookies included, so success must also depend on the
    // status.
    status500.nStatus = 500;
    SScriptedReply dropped = goodReply();
    dropped.eFault = SScriptedReply::DROP_BODY;
    dropped.body = QByteArray(100, 'x');
    // Only 5 of the 100 body bytes are sent. The headers with their good cookies have arrived by
    // then, yet the sign-in must not count.
    dropped.nDropAfter = 5;
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    SScriptedReply garbage;
    garbage.body = "\x01garbage";
    const QByteArray sid("Set-Cookie"), s("Session_id=3:abc"), l("tarvik_login=anna"), m("tarvik_mail=a@b");
    struct SCase
    {
        const char* szName;
        SScriptedReply reply;
        // The reason expected in the dialog's second run.
        QString strError;
        QString strLogin;
    };
    // Exactly one non-empty session, a non-empty login and a mail are needed; a second
    // "Session_id" fails as surely as none. In the last case the reply is good, but the typed "@x"
    // has nothing before the "@", so no login remains.
    const SCase cases[] = {
        {"empty", empty, strNoAnswer, QStringLiteral("anna")},
        {"500", status500, strNoAnswer, QStringLiteral("anna")},
        {"dropped", dropped, strNoAnswer, QStringLiteral("anna")},
        {"hang", hang, strNoAnswer, QStringLiteral("anna")},
        {"no cookies", garbage, strBad, QStringLiteral("anna")},
        {"no login", cookies({{sid, s}, {sid, m}}), strWrong, QStringLiteral("anna")},
        {"no mail", cookies({{sid, s}, {sid, l}}), strWrong, QStringLiteral("anna")},
        {"no session", cookies({{sid, l}, {sid, m}}), strWrong, QStringLiteral("anna")},
        {"empty login", cookies({{sid, s}, {sid, "tarvik_login="}, {sid, m}}), strWrong, QStringLiteral("anna")},
        {"empty session", cookies({{sid, "Session_id=; path=/"}, {sid, l}, {sid, m}}), strWrong, QStringLiteral("anna")},
        {"two sessions", cookies({{sid, s}, {sid, "Session_id=4:x"}, {sid, l}, {sid, m}}), strWrong, QStringLiteral("anna")},
        {"login cuts to nothing", goodReply(), strWrong, QStringLiteral("@x")},
    };
    for (const SCase& c : cases)
    {
        m_fake.script("/vorna", c.reply);
        SDialogScript dialog;
        dialog.strLogin = c.strLogin;
        CSignInClient client(1);
        // Ends the "hang" case, in which no answer ever comes, after 300 ms.
        client.setTransferTimeout(300);
        QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(nullptr, QString());
        ASSERT_TRUE(tz::test::waitUntil([&] { return spy.size() == 1; })) << c.szName;
        EXPECT_FALSE(spy[0][0].toBool()) << c.szName;
        // The first run opens with no error text and the second with the reason. The script does
        // not sign in again on that second run, so the signal then carries false.
        EXPECT_EQ(dialog.lstErrors, (QStringList{QString(), c.strError})) << c.szName;
        EXPECT_FALSE(store().hasImzelSession()) << c.szName;
        // No request may be left pending once the failure has been reported.
        EXPECT_EQ(client.request(), 0) << c.szName;
        store().clearImzelSession();
    }
}

TEST_F(SignIn, AnUntrustedServerNeverSeesThePassword)
{
    CFakeServices stranger;
    ASSERT_TRUE(stranger.ok());
    // Only the host setting is turned to the second server, which never goes through serveHere()
    // as the fixture's own does.
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_vorna"), stranger.hostValue());
    SDialogScript dialog;
    CSignInClient client(1);
    QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
    client.authBegin(nullptr, QString());
    ASSERT_TRUE(tz::test::waitUntil([&] { return spy.size() == 1; }));
    // Not even a request line was received, so the connection ended before the login and password
    // could be sent. The user is told the same as for a silent server.
    EXPECT_TRUE(stranger.requests().isEmpty());
    EXPECT_EQ(dialog.lstErrors.value(1), QStringLiteral("Сервер не отвечает."));
}

TEST_F(SignIn, SessionCheckAndTheResumingSignIn)
{
    m_fake.script("/vorna", goodReply());
    SDialogScript dialog;
    dialog.nSignIns = 2;
    CSignInClient client(0);
    // Handing over the cookie directly allows a session check without a sign-in before it.
    client.setCookies({QStringLiteral("Session_id=3:abc; path=/")});
    SScriptedReply valid;
    valid.body = "<response><cookie id=\"Session_id\">3:abc</cookie></response>";
    m_fake.script("/xml/login/", valid);
    client.checkSession();
    ASSERT_TRUE(tz::test::waitUntil([&] { return client.steps.size() == 1; }));
    EXPECT_EQ(client.steps, QStringList{QStringLiteral("photo")});
    const tz::test::SRecordedRequest request = m_fake.requests().constLast();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path(), QByteArray("/xml/login/"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Tarvik Ovidera Client"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(request.header("Cookie"), QByteArray("Session_id=3:abc; path=/; "));
    EXPECT_TRUE(request.body.isEmpty());

    // Stale: the dialog again with its reason; the sign-in then resumes at the check, without albums.
    // Only the next check is stale (decided as the request comes, so however fast the sign-in runs after
    // the dialog, its check finds the session valid).
    bool bStaleSent = false;
    // Called for each request: returning true sends the reply filled in here, and returning false
    // leaves the request to the scripted replies. The flag makes just the first check stale.
    m_fake.fnAnswer = [&](const tz::test::SRecordedRequest& seen, SScriptedReply& reply) {
        if (bStaleSent || seen.path() != "/xml/login/")
            return false;
        bStaleSent = true;
        // No "Session_id" cookie inside, which parseCheckAuthResponse() takes as an expired
        // session.
        reply.body = "<response/>";
        return true;
    };
    // The whole round: the check fails, the dialog opens with its reason, the sign-in goes to
    // /vorna, a second check finds the session valid, and only then does the photo step start.
    client.checkSession();
    ASSERT_TRUE(tz::test::waitUntil([&] { return client.steps.size() == 2; }));
    // The lambda refers to bStaleSent, a local of this test, while m_fake lives on until the
    // fixture is destroyed, so it must be taken out here.
    m_fake.fnAnswer = nullptr;
    EXPECT_EQ(dialog.nRuns, 1);
    EXPECT_EQ(dialog.lstErrors.value(0), QStringLiteral("Авторизация устарела, пожалуйста, авторизуйтесь повторно."));
    EXPECT_EQ(client.steps.value(1), QStringLiteral("photo"));
    EXPECT_NE(client.uploadProgress(), nullptr);
    // The mark for a repeated sign-in has to be cleared once the upload resumes, or the next
    // sign-in would be treated as one too.
    EXPECT_FALSE(client.isReauth());
}

TEST_F(SignIn, NeverLogged)
{
    // With logging off the log would hold no secrets for a trivial reason, so it is switched on
    // first.
    tz::test::CLoggingSwitch on(true);
    tz::test::CMessageCapture capture;
    m_fake.script("/vorna", goodReply());
    SScriptedReply valid;
    valid.body = "<response><cookie id=\"Session_id\">3:abc</cookie></response>";
    m_fake.script("/xml/login/", valid);
    SDialogScript dialog;
    dialog.strPassword = QStringLiteral("Secr3t-pass");
    CSignInClient client(1);
    QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
    client.authBegin(nullptr, QString());
    ASSERT_TRUE(tz::test::waitUntil([&] { return spy.size() == 1; }));
    // The check sends the session cookie and receives it back in the body, which gives the
    // cookie's value a further chance to reach the log.
    client.checkSession();
    ASSERT_TRUE(tz::test::waitUntil([&] { return client.steps.size() == 1; }));
    QFile file(CTarvikImzelProcess::serviceLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // Proves that the exchange was logged at all; otherwise the searches below would pass on an
    // empty file.
    EXPECT_NE(log.indexOf("\"check-auth.xml\""), -1);
    // A piece of the password and the value of the session cookie; both the log file and the
    // captured messages are searched.
    for (const char* szSecret : {"Secr3t", "3:abc"})
    {
        EXPECT_EQ(log.indexOf(szSecret), -1) << szSecret;
        EXPECT_FALSE(capture.contains(QString::fromLatin1(szSecret))) << szSecret;
    }
}

TEST_F(SignIn, AKeptSessionTellsTheFileListWhetherTheMirrorHoldsArchives)
{
    ASSERT_TRUE(tz::test::prepareSettingsServices());
    COvideraDB& db = COvideraDB::getInstance();
    ASSERT_TRUE(db.isOpened());
    m_fake.script("/vorna", goodReply());
    SDialogScript dialog;
    {
        // This client exists only to leave a session in the store. The clients after it find that
        // session and open no dialog, so nRuns stays at 1 to the end.
        CSignInClient first(1);
        QSignalSpy spy(&first, &CTarvikImzelProcess::signal_Auth);
        first.authBegin(nullptr, QString());
        ASSERT_TRUE(tz::test::waitUntil([&] { return spy.size() == 1; }));
    }
    // Not mirrored in this run: the list is read (the file-hosting exchange's step).
    store().setFilesSynced(false);
    {
        CSignInClient client(2);
        QSignalSpy spySynced(&client, &CTarvikImzelProcess::signal_archiveSynced);
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(nullptr, QString());
        // While the store says that the files are not mirrored, the local database cannot answer
        // for the server, so no verdict is signalled yet.
        EXPECT_TRUE(spySynced.isEmpty());
        EXPECT_EQ(dialog.nRuns, 1);
    }
    // From here on the database is taken as complete, and the answer comes from it within
    // authBegin(), with no waiting.
    store().setFilesSynced(true);
    quint64 nArchive = 0;
    // The order matters: the folder added in the second pass stays in the database, so the empty
    // case has to come first.
    for (bool bArchive : {false, true})
    {
        if (bArchive)
        {
            // Adds an archive under folder 7, which is what turns hasChildren(7) from false to
            // true and with it the signal's argument.
            nArchive = db.addFolder(7, COvideraDB::FT_PELTO_FILES, QStringLiteral("photos.zip"),
                                    QStringLiteral("https://pelto.example/d/1"));
            ASSERT_TRUE(db.hasChildren(7));
        }
        else
            ASSERT_FALSE(db.hasChildren(7));
        CSignInClient client(2);
        QSignalSpy spySynced(&client, &CTarvikImzelProcess::signal_archiveSynced);
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(nullptr, QString());
        ASSERT_EQ(spySynced.size(), 1);
        EXPECT_EQ(spySynced[0][0].toBool(), bArchive);
        ASSERT_EQ(spyAuth.size(), 1);
        EXPECT_TRUE(spyAuth[0][0].toBool());
    }
    EXPECT_NE(nArchive, 0u);
    EXPECT_EQ(dialog.nRuns, 1);
    // The flag lives in the shared store, so it is set back for the tests that follow.
    store().setFilesSynced(false);
}
