// The photo-hosting commands that end the sign-in phase (albums, tags, the default album) and the album
// the export frame asks for, against the local test service.

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QWidget>

#include "CCmdManager.h"
#include "Integration/CTarvikAuthProgress.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"
#include "support/WidgetGrab.h"
#include "tools/CLogger.h"

namespace
{
using tz::test::CFakeServices;
using tz::test::SRecordedRequest;
using tz::test::SScriptedReply;

CSettings& store()
{
    return tz::test::initialisedSettings();
}

using tz::test::okReply;

// The middle album carries the default album's title, so 22 is the target when none is remembered.
// It also lacks num_images, which must read as 0.
const QByteArray c_threeAlbums =
    "<response><album id=\"11\" num_images=\"4\"><title>Лето</title></album>"
    "<album id=\"22\"><title>Неразобранное</title></album>"
    "<album id=\"33\" num_images=\"1\"><title>Осень</title></album></response>";
// The second tag has no count and reads as 0; the third has a count but no name and is dropped, so
// two tags are expected.
const QByteArray c_tags = "<response><tag count=\"3\">море</tag><tag>горы</tag><tag count=\"9\"></tag></response>";

using CCommandsClient = tz::test::CPhotoStepsClient;

// Runs the real client against a local server with scripted replies. Everything that would wait
// for a user is replaced by a runner: the sign-in dialog, the message boxes, the terms dialog and,
// in the tests that need it, the album dialog.
class PhotoCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A kept session would skip the sign-in dialog, and a remembered album would win over the
        // default one, so both are emptied before each test.
        store().clearImzelSession();
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("imzel_album_id"), QStringList());
        // A supply that does not run out in tests which sign in many times;
        // LostAnswersRestartTheSignIn lowers it to 1.
        m_dialog.nSignIns = 1000;
        // A fatal failure here also skips the test body, so no test runs without its server.
        ASSERT_TRUE(tz::test::serveHere(m_fake)) << m_fake.error().toStdString();
        tz::test::scriptPhotoSignIn(m_fake, c_threeAlbums, c_tags);
        // All commands go to the same path, so the last argument picks the command that gets this
        // reply. A reply stays in force until the same key is scripted again, which is how tests
        // break and mend the service.
        m_fake.script("/upload", okReply("<response><album id=\"77\"><title>Новый</title></album></response>"),
                      "photo-command:create-album");
        // Without an answer from the test the box is closed, which the client takes as giving up,
        // so an unexpected box cannot start a retry.
        CCmdManager::setMessageBoxRunner([this](QMessageBox& box) {
            m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
            return m_fnBoxAnswer ? m_fnBoxAnswer() : int(QMessageBox::Close);
        });
        // The terms dialog answers 1 to give up and 2 to try again; 1 is the default here.
        CTarvikImzelProcess::setTermsDialogRunner([this](QWidget*) {
            ++m_nTerms;
            return m_fnTermsAnswer ? m_fnTermsAnswer() : 1;
        });
    }
    void TearDown() override
    {
        // The runners capture this, so they must not outlive the fixture.
        CCmdManager::setMessageBoxRunner(nullptr);
        CTarvikImzelProcess::setTermsDialogRunner(nullptr);
        CTarvikImzelProcess::setAlbumDialogRunner(nullptr);
        store().clearImzelSession();
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("imzel_album_id"), QStringList());
        // The flag is global: left on, later tests would write a log too. After that the log's
        // whole folder is removed, not just the file.
        g_bLogging = false;
        QDir(QFileInfo(CTarvikImzelProcess::serviceLogPath()).absolutePath()).removeRecursively();
    }
    // Signs in with a client of the operation and waits for the phase's end; the signal's value.
    bool signIn(CCommandsClient& client, QWidget* pParent = nullptr)
    {
        // The spy is connected before the start, so a signal sent from within authBegin is counted
        // as well.
        QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(pParent, QString());
        EXPECT_TRUE(tz::test::waitUntil([&] { return !spy.isEmpty(); }));
        // After a timeout the spy is empty; the first test keeps this from reading a missing
        // signal and gives false.
        return !spy.isEmpty() && spy.constFirst().constFirst().toBool();
    }
    // The photo-hosting commands seen, in order ("get-albums", ...).
    QStringList commands() const
    {
        // The list covers all requests since SetUp, so tests that run several rounds compare
        // differences or only the tail.
        QStringList lst;
        for (const SRecordedRequest& request : m_fake.requests())
        {
            const qsizetype nAt = request.body.indexOf("<client-upload name=\"");
            // 21 is the length of the searched text, so nAt + 21 is the first letter of the name.
            // For get-tags the closing quote is at nAt + 29, which gives a length of 8. Sign-in
            // requests lack this element and are left out.
            if (request.path() == "/upload" && nAt >= 0)
                lst << QString::fromLatin1(request.body.mid(nAt + 21, request.body.indexOf('"', nAt + 21) - nAt - 21));
        }
        return lst;
    }
    CFakeServices m_fake;
    tz::test::SSignInDialogScript m_dialog;
    QStringList m_lstBoxes;
    std::function<int()> m_fnBoxAnswer;
    std::function<int()> m_fnTermsAnswer;
    int m_nTerms = 0;
};
} // namespace

TEST(PhotoCommandBodies, ByteExact)
{
    // The command's name is appended to the boundary, and the XML declaration is added by
    // commandBody, so callers pass the bare element. The line break before each boundary belongs
    // to the format; a byte more or less would change the part's content.
    EXPECT_EQ(CTarvikImzelProcess::commandBody("GetAlbumsList", "<client-upload name=\"get-albums\" />\n"),
              QByteArray("--_____tarvik_photo_010203GetAlbumsList\r\ncontent-disposition: form-data; name=\"query-type\"\r\n\r\n"
                         "photo-command\r\n--_____tarvik_photo_010203GetAlbumsList\r\ncontent-disposition: form-data; "
                         "name=\"command-xml\"; filename=\"command.xml\"\r\n\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<client-upload name=\"get-albums\" />\n\r\n--_____tarvik_photo_010203GetAlbumsList--\r\n"));
    // The access level is turned into a word. A number outside 0 to 2, such as 7, gives an empty
    // attribute and not one of the known levels.
    struct SCase
    {
        int nAccess;
        const char* szAccess;
    } const cases[] = {{0, "public"}, {1, "friends"}, {2, "private"}, {7, ""}};
    for (const SCase& c : cases)
        EXPECT_EQ(CTarvikImzelProcess::createAlbumXml(QStringLiteral("Лето"), c.nAccess),
                  QByteArray("<client-upload name=\"create-album\">\n<album access=\"") + c.szAccess +
                      "\">\n<title>" + QStringLiteral("Лето").toUtf8() + "</title>\n<description/></album></client-upload>");
    // Markup characters have to be escaped, and the percent sign must come through unchanged.
    const QByteArray xml = CTarvikImzelProcess::createAlbumXml(QStringLiteral("A&B <x> 100%"), 0);
    EXPECT_TRUE(xml.contains("<title>A&amp;B &lt;x&gt; 100%</title>"));
    QDomDocument document;
    // Reading the XML back shows that escaping loses nothing. The declaration is put in front by
    // hand because createAlbumXml does not write one.
    ASSERT_TRUE(document.setContent("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml));
    EXPECT_EQ(document.documentElement().firstChildElement("album").firstChildElement("title").text(),
              QStringLiteral("A&B <x> 100%"));
}

TEST_F(PhotoCommands, AlbumChoice)
{
    // The target is chosen in this order: the album remembered for the login, or the first album
    // if that one is no longer in the list; with none remembered, the last album bearing the
    // default title; failing that, the first album.
    struct SCase
    {
        const char* szName;
        QByteArray reply;
        qint64 nRemembered;
        quint64 nTarget;
        int nListed;
    } const cases[] = {
        {"second is the default album", c_threeAlbums, 0, 22, 3},
        {"the last default album wins",
         "<response><album id=\"1\"><title>Неразобранное</title></album><album id=\"2\"><title>А</title></album>"
         "<album id=\"3\"><title>Неразобранное</title></album></response>",
         0, 3, 3},
        {"remembered third, default ignored", c_threeAlbums, 33, 33, 3},
        {"remembered unknown: the first", c_threeAlbums, 99, 11, 3},
        {"untitled first is the target", "<response><album id=\"5\"/><album id=\"6\"><title>Б</title></album></response>", 0, 5, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Remembered albums are kept as one "login,id" entry per login. Boris's entry must not
        // affect anna, and an id of 0 counts as none remembered. With "anna,99" no album matches,
        // so 11 is the target, even though the default album 22 is there.
        store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("imzel_album_id"),
                         QStringList{QStringLiteral("boris,11"), QStringLiteral("anna,") + QString::number(c.nRemembered)});
        CCommandsClient client(0);
        client.setLogin(QStringLiteral("anna"));
        EXPECT_EQ(client.parseAlbumsResponse(c.reply), 0);
        EXPECT_EQ(client.albumId(), c.nTarget);
        // In the last case the untitled album 5 is the target, yet only one of the two albums is
        // listed: the target need not be among albums().
        EXPECT_EQ(client.albums().size(), c.nListed);
    }
    CCommandsClient client(0);
    EXPECT_EQ(client.parseAlbumsResponse(c_threeAlbums), 0);
    const QList<SImzelAlbum> lst = client.albums();
    ASSERT_EQ(lst.size(), 3);
    EXPECT_EQ(lst[0].title, QStringLiteral("Лето"));
    EXPECT_EQ(lst[0].imageCount, 4);
    EXPECT_EQ(lst[1].imageCount, 0);
    EXPECT_EQ(lst[2].id, 33);
    // The index is the position in the list, counted from 0.
    EXPECT_EQ(lst[2].index, 2);
    // Ids are 64-bit.
    CCommandsClient big(0);
    // This id is 2^53 + 1, which a double cannot hold: it would come back as ...992. A 32-bit
    // integer would lose it as well.
    EXPECT_EQ(big.parseAlbumsResponse("<response><album id=\"9007199254740993\"><title>X</title></album></response>"), 0);
    EXPECT_EQ(big.albumId(), 9007199254740993ULL);
}

TEST_F(PhotoCommands, ReplyCodes)
{
    // The parsers return 0 for a usable reply, 1 for an unknown user, 2 for text that is not XML
    // and 3 for any other error. All error elements count, so "user not found" in second place
    // still gives 1. A message about an unknown uid gives 1 for tags but 3 for albums. An empty
    // response is no error.
    struct SCase
    {
        QByteArray body;
        int nAlbums;
        int nTags;
    } const cases[] = {
        {"not xml <", 2, 2},
        {"<response><error reason=\"user not found\"/></response>", 1, 1},
        {"<response><error reason=\"other\"/><error reason=\"user not found\"/></response>", 1, 1},
        {"<response><error reason=\"other\" message=\"user by uid not found\"/></response>", 3, 1},
        {"<response><error reason=\"busy\"/></response>", 3, 3},
        {"<response/>", 0, 0},
    };
    for (const SCase& c : cases)
    {
        CCommandsClient client(0);
        EXPECT_EQ(client.parseAlbumsResponse(c.body), c.nAlbums) << c.body.constData();
        EXPECT_EQ(client.parseTagsResponse(c.body), c.nTags) << c.body.constData();
        // The list stays empty after a failed reply, and after the empty but valid one.
        EXPECT_TRUE(client.albums().isEmpty());
    }
    CCommandsClient client(0);
    EXPECT_EQ(client.parseTagsResponse(c_tags), 0);
    const QList<SImzelTag> lst = client.tags();
    ASSERT_EQ(lst.size(), 2);
    EXPECT_EQ(lst[0].name, QStringLiteral("море"));
    EXPECT_EQ(lst[0].count, 3);
    EXPECT_EQ(lst[1].name, QStringLiteral("горы"));
    EXPECT_EQ(lst[1].count, 0);

    // A created album: the target when the list was empty or for a slide show; the next index.
    CCommandsClient creator(0);
    // The return value is the new album's id. The first album, 8, becomes the target because the
    // list was empty; the second, 9, is added at index 1 and leaves the target at 8.
    EXPECT_EQ(creator.parseCreateAlbumResponse("<response><album id=\"8\"><title>Н</title></album></response>"), 8u);
    EXPECT_EQ(creator.albumId(), 8u);
    EXPECT_EQ(creator.parseCreateAlbumResponse("<response><album id=\"9\"><title>М</title></album></response>"), 9u);
    EXPECT_EQ(creator.albumId(), 8u);
    EXPECT_EQ(creator.albums().constLast().index, 1);
    // 0 means no album was created. An album without a title counts as a failure here, while in
    // the album list it may still become the target.
    for (const QByteArray& bad : {QByteArray("x<"), QByteArray("<response/>"), QByteArray("<response><album id=\"4\"/></response>")})
        EXPECT_EQ(creator.parseCreateAlbumResponse(bad), 0u) << bad.constData();
    // Operation 3 is the slide show: its newest album becomes the target, 12 here, even though a
    // create reply was handled before, where operation 0 stayed with 8.
    CCommandsClient show(3);
    show.parseCreateAlbumResponse(c_threeAlbums);
    EXPECT_EQ(show.parseCreateAlbumResponse("<response><album id=\"12\"><title>С</title></album></response>"), 12u);
    EXPECT_EQ(show.albumId(), 12u);
}

TEST_F(PhotoCommands, TheSignInPhaseReadsAlbumsAndTagsAndKeepsThemInTheSession)
{
    // Must be on before the sign-in, since the log is read back below.
    g_bLogging = true;
    CCommandsClient client(5);
    ASSERT_TRUE(signIn(client));
    EXPECT_EQ(commands(), (QStringList{QStringLiteral("get-albums"), QStringLiteral("get-tags")}));
    EXPECT_EQ(client.authProgress(), nullptr);
    EXPECT_EQ(client.albumId(), 22u);
    const QList<SRecordedRequest> lst = m_fake.requests();
    // The two commands are the last requests of the phase, with nothing sent after them, so they
    // can be taken from the end.
    const SRecordedRequest& albums = lst[lst.size() - 2];
    EXPECT_EQ(albums.method, QByteArray("POST"));
    EXPECT_EQ(albums.body, CTarvikImzelProcess::commandBody("GetAlbumsList", "<client-upload name=\"get-albums\" />\n"));
    EXPECT_EQ(albums.header("Content-type"), QByteArray("multipart/form-data; boundary=_____tarvik_photo_010203GetAlbumsList"));
    // The cookie comes from the sign-in, so the command is sent in that session.
    EXPECT_TRUE(albums.header("Cookie").contains("Session_id=3:abc"));
    EXPECT_EQ(lst.constLast().body, CTarvikImzelProcess::commandBody("GetTagsList", "<client-upload name=\"get-tags\" />\n"));
    // The tags command is logged before it leaves.
    QFile log(CTarvikImzelProcess::serviceLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("\"querytags\""));
    // indexOf gives -1 for a missing entry, so the comparison also fails when the reply was never
    // logged.
    EXPECT_LT(logged.indexOf("\"querytags\""), logged.indexOf("\"tags.xml\""));

    SImzelSession session;
    store().loadImzelSession(session);
    EXPECT_EQ(session.strLogin, QStringLiteral("anna"));
    // The number in a pair is the album's id, while in the tag pairs below it is the count. The
    // album's own picture count is not kept.
    const QList<QPair<QString, qint64>> albumsKept{{QStringLiteral("Лето"), 11}, {QStringLiteral("Неразобранное"), 22}, {QStringLiteral("Осень"), 33}};
    EXPECT_EQ(session.lstAlbums, albumsKept);
    EXPECT_EQ(store().imzelSessionAlbums(), albumsKept);
    const QList<QPair<QString, qint64>> tagsKept{{QStringLiteral("море"), 3}, {QStringLiteral("горы"), 0}};
    EXPECT_EQ(session.lstTags, tagsKept);

    // Kept session: no dialog, no sign-in; albums and tags read again under "Получение данных...", once each.
    const int nSeen = int(m_fake.requests().size());
    CCommandsClient again(0);
    QSignalSpy spy(&again, &CTarvikImzelProcess::signal_Auth);
    again.authBegin(nullptr, QString());
    // Checked before the event loop runs again, so these lines see the state right after
    // authBegin, with no reply handled yet.
    ASSERT_NE(again.authProgress(), nullptr);
    EXPECT_EQ(again.authProgress()->windowTitle(), QStringLiteral("Получение данных..."));
    // The kept albums serve only to give a first target; albums() fills when the fresh list
    // arrives.
    EXPECT_TRUE(again.albums().isEmpty());
    EXPECT_EQ(again.albumId(), 11u);  // the first kept album until the list chooses
    ASSERT_TRUE(tz::test::waitUntil([&] { return !spy.isEmpty(); }));
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_EQ(m_dialog.nRuns, 1);  // no second sign-in
    EXPECT_EQ(commands().mid(2), (QStringList{QStringLiteral("get-albums"), QStringLiteral("get-tags")}));
    // Exactly two more requests: the kept session is used without asking the service about it
    // first.
    EXPECT_EQ(m_fake.requests().size(), nSeen + 2);
    EXPECT_EQ(again.albums().size(), 3);
    EXPECT_EQ(again.tags().size(), 2);
}

TEST_F(PhotoCommands, AnAccountWithoutAlbumsGetsTheDefaultOne)
{
    // Replaces the fixture's reply, so the account is seen as having no albums.
    m_fake.script("/upload", okReply("<response/>"), "photo-command:get-albums");
    m_fake.script("/upload", okReply("<response><album id=\"5\"><title>Неразобранное</title></album></response>"),
                  "photo-command:create-album");
    for (int nOperation : {0, 5})
    {
        // Without this the second round would find the session of the first and skip the sign-in.
        store().clearImzelSession();
        CCommandsClient client(nOperation);
        QSignalSpy spyCreated(&client, &CTarvikImzelProcess::signal_CreateAlbum);
        ASSERT_TRUE(signIn(client));
        // The default album is created only after the tags have been read. The last three commands
        // are taken because the list grows over both rounds.
        EXPECT_EQ(commands().mid(commands().size() - 3),
                  (QStringList{QStringLiteral("get-albums"), QStringLiteral("get-tags"), QStringLiteral("create-album")}));
        EXPECT_TRUE(m_fake.requests().constLast().body.contains(
            "<client-upload name=\"create-album\">\n<album access=\"public\">\n<title>" + QStringLiteral("Неразобранное").toUtf8()));
        // An album made by the sign-in phase itself is not announced; its end shows only in
        // signal_Auth. The signal is for albums asked for through createAlbumBegin.
        EXPECT_TRUE(spyCreated.isEmpty());
        EXPECT_EQ(client.albumId(), 5u);
        EXPECT_EQ(client.authProgress(), nullptr);
        EXPECT_EQ(store().imzelSessionAlbums(), (QList<QPair<QString, qint64>>{{QStringLiteral("Неразобранное"), 5}}));
    }
}

TEST_F(PhotoCommands, ErrorsOfTheAlbumAndTagReplies)
{
    // The dialogs appear only when there is a parent; the last block of this test shows the other
    // side.
    QWidget parent;
    struct SCase
    {
        const char* szName;
        const char* szCommand;
        QByteArray body;
        const char* szBox;  // null: the terms dialog
    } const cases[] = {
        {"albums: user not found", "get-albums", "<response><error reason=\"user not found\"/></response>", nullptr},
        {"albums: not XML", "get-albums", "garbage",
         "Сообщение|Получен некорректный ответ от сервера. Пожалуйста, попробуйте позже."},
        {"albums: other error", "get-albums", "<response><error reason=\"busy\"/></response>",
         "Сообщение|Произошла ошибка при запросе списка альбомов. Пожалуйста, попробуйте позже."},
        {"tags: other error", "get-tags", "<response><error reason=\"busy\"/></response>",
         "Сообщение|Произошла ошибка при запросе списка меток. Пожалуйста, попробуйте позже."},
        {"tags: unknown uid", "get-tags", "<response><error message=\"x user by uid not found\"/></response>", nullptr},
    };
    for (const SCase& c : cases)
        for (bool bAgain : {false, true})
        {
            SCOPED_TRACE(std::string(c.szName) + (bAgain ? " / again" : " / give up"));
            store().clearImzelSession();
            m_lstBoxes.clear();
            m_nTerms = 0;
            const QByteArray key = QByteArray("photo-command:") + c.szCommand;
            m_fake.script("/upload", okReply(c.body), key);
            // The second round finds the service well again.
            auto mend = [&] {
                // Comparing with a QByteArray compares the text, not the two pointers. The reply
                // is mended on giving up as well, since a broken album reply would otherwise stay
                // in force and stop the tag cases before they reach the tags.
                m_fake.script("/upload", okReply(c.szCommand == QByteArray("get-albums") ? c_threeAlbums : c_tags), key);
                return bAgain;
            };
            // The answer is asked for while the box is up, so the mended reply is in place before
            // the retry is sent. Both answers refer to locals of this round and are set anew in
            // each.
            m_fnBoxAnswer = [&] { return mend() ? int(QMessageBox::AcceptRole) : int(QMessageBox::Close); };
            m_fnTermsAnswer = [&] { return mend() ? 2 : 1; };
            const int nBefore = int(commands().count(QStringLiteral("get-albums")));
            CCommandsClient client(0);
            EXPECT_EQ(signIn(client, &parent), bAgain);
            if (c.szBox)
            {
                EXPECT_EQ(m_lstBoxes, QStringList{QString::fromUtf8(c.szBox)});
                EXPECT_EQ(m_nTerms, 0);
            }
            else
            {
                EXPECT_TRUE(m_lstBoxes.isEmpty());
                EXPECT_EQ(m_nTerms, 1);
            }
            // A retry starts again from the albums, with the lists emptied first.
            EXPECT_EQ(commands().count(QStringLiteral("get-albums")) - nBefore, bAgain ? 2 : 1);
            if (bAgain)
            {
                // In the tag cases the first round had already read three albums; if the retry did
                // not empty the list, there would be six.
                EXPECT_EQ(client.albums().size(), 3);
                EXPECT_EQ(client.tags().size(), 2);
            }
        }
    // Without a parent: no dialog, no box, the phase ends.
    m_fake.script("/upload", okReply("<response><error reason=\"user not found\"/></response>"), "photo-command:get-albums");
    m_lstBoxes.clear();
    m_nTerms = 0;
    CCommandsClient orphan(0);
    EXPECT_FALSE(signIn(orphan));
    EXPECT_EQ(m_nTerms, 0);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}

TEST_F(PhotoCommands, AnUnknownUidOnTheTagsIsSuccessForTheBrowsersSignIn)
{
    // The same kind of reply that brings up the terms dialog for operation 0; operation 5 does
    // without the tags.
    m_fake.script("/upload", okReply("<response><error message=\"user by uid not found\"/></response>"), "photo-command:get-tags");
    CCommandsClient client(5);
    EXPECT_TRUE(signIn(client));
    EXPECT_EQ(m_nTerms, 0);
    // The phase counts as complete, so the session is stored with its albums.
    EXPECT_TRUE(store().hasImzelSession());
    EXPECT_EQ(store().imzelSessionAlbums().size(), 3);
}

TEST_F(PhotoCommands, LostAnswersRestartTheSignIn)
{
    // Four ways to lose an answer: no content, a failed status, no reply at all and a dropped
    // connection. The 500 carries a body that would parse as a valid empty list, so the status has
    // to be looked at before the content.
    struct SCase
    {
        const char* szName;
        const char* szCommand;
        SScriptedReply reply;
    } const cases[] = {
        {"albums empty", "get-albums", okReply("")},
        {"tags 500", "get-tags", [] { SScriptedReply r; r.nStatus = 500; r.body = "<response/>"; return r; }()},
        {"tags hang", "get-tags", [] { SScriptedReply r; r.eFault = SScriptedReply::HANG; return r; }()},
        {"albums dropped", "get-albums", [] { SScriptedReply r; r.eFault = SScriptedReply::CLOSE_EMPTY; return r; }()},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        store().clearImzelSession();
        m_dialog.nRuns = 0;
        // The script signs in once. When the lost answer brings the dialog back, it gives up,
        // which ends the phase with false.
        m_dialog.nSignIns = 1;
        m_dialog.lstErrors.clear();
        m_fake.script("/upload", c.reply, QByteArray("photo-command:") + c.szCommand);
        CCommandsClient client(0);
        // The hanging reply never finishes by itself; this limit in milliseconds turns it into a
        // lost answer.
        client.setTransferTimeout(1500);
        EXPECT_FALSE(signIn(client));
        // One entry per showing of the dialog: no error the first time, the lost connection the
        // second.
        EXPECT_EQ(m_dialog.lstErrors, (QStringList{QString(), QStringLiteral("Сервер не отвечает.")}));
        EXPECT_FALSE(store().hasImzelSession());
        // Mends the service for the next case; a broken album reply would stop the phase before
        // the tags are asked for.
        m_fake.script("/upload", okReply(c.szCommand == QByteArray("get-albums") ? c_threeAlbums : c_tags),
                      QByteArray("photo-command:") + c.szCommand);
    }
}

TEST_F(PhotoCommands, AnAlbumAskedForByTheExportFrame)
{
    QWidget parent;
    CCommandsClient client(0);
    ASSERT_TRUE(signIn(client, &parent));
    const int nSeen = int(m_fake.requests().size());

    // Given up in the dialog: nothing sent.
    for (int nResult : {0, 1})
    {
        // Only the result decides: 0 and 1 both mean giving up, even with a name filled in, and 2
        // means create.
        CTarvikImzelProcess::setAlbumDialogRunner([nResult](QWidget*, QString& strName, int& nAccess) {
            strName = QStringLiteral("Новый");
            nAccess = 0;
            return nResult;
        });
        // False says that no command was started, so no signal is to be waited for.
        EXPECT_FALSE(client.createAlbumBegin(&parent));
        EXPECT_EQ(client.authProgress(), nullptr);
    }
    EXPECT_EQ(m_fake.requests().size(), nSeen);

    CTarvikImzelProcess::setAlbumDialogRunner([](QWidget*, QString& strName, int& nAccess) {
        strName = QStringLiteral("A&B <x>");
        nAccess = 0;
        return 2;
    });
    // Connected after the sign-in, so its signal_Auth is not counted below.
    QSignalSpy spyCreated(&client, &CTarvikImzelProcess::signal_CreateAlbum);
    QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
    // True means only that the command is on its way. The progress window is there at once, and
    // the result comes later by signal.
    ASSERT_TRUE(client.createAlbumBegin(&parent));
    ASSERT_NE(client.authProgress(), nullptr);
    EXPECT_EQ(client.authProgress()->windowTitle(), QStringLiteral("Создание альбома"));
    EXPECT_EQ(client.authProgress()->text(), QStringLiteral("создание альбома..."));
    ASSERT_TRUE(tz::test::waitUntil([&] { return !spyCreated.isEmpty(); }));
    EXPECT_EQ(spyCreated[0][0].toULongLong(), 77u);
    // Creating an album outside the sign-in phase must not report that phase's end a second time.
    EXPECT_TRUE(spyAuth.isEmpty());
    EXPECT_EQ(client.authProgress(), nullptr);
    EXPECT_EQ(m_fake.requests().constLast().body,
              CTarvikImzelProcess::commandBody("CreateAlbum", CTarvikImzelProcess::createAlbumXml(QStringLiteral("A&B <x>"), 0)));
    EXPECT_EQ(client.albums().size(), 4);
    EXPECT_EQ(client.albums().constLast().index, 3);
    EXPECT_EQ(client.albumId(), 22u);  // the list was not empty: the target stays
    // The stored title is the one in the server's reply, not the "A&B <x>" that was asked for.
    EXPECT_EQ(store().imzelSessionAlbums().constLast(), qMakePair(QStringLiteral("Новый"), qint64(77)));
}

TEST_F(PhotoCommands, AFailedAlbumCreationAsksToTryAgain)
{
    QWidget parent;
    // An empty body is reported as a broken connection. Content that cannot be used gets the other
    // text, whether it is not XML or lacks the album or its title.
    struct SCase
    {
        const char* szName;
        SScriptedReply reply;
        const char* szBox;
    } const cases[] = {
        {"empty", okReply(""), "Разрыв соединения|Связь с сервером была прервана. Пожалуйста, попробуйте позже и проверьте настройки подключения."},
        {"not XML", okReply("garbage"), "Ошибка|Пришел некорректный ответ от сервера."},
        {"no album", okReply("<response/>"), "Ошибка|Пришел некорректный ответ от сервера."},
        {"no title", okReply("<response><album id=\"4\"/></response>"), "Ошибка|Пришел некорректный ответ от сервера."},
    };
    CTarvikImzelProcess::setAlbumDialogRunner([](QWidget*, QString& strName, int& nAccess) {
        strName = QStringLiteral("Новый");
        nAccess = 0;
        return 2;
    });
    for (const SCase& c : cases)
        for (bool bAgain : {false, true})
        {
            SCOPED_TRACE(std::string(c.szName) + (bAgain ? " / again" : " / close"));
            m_lstBoxes.clear();
            m_fake.script("/upload", c.reply, "photo-command:create-album");
            // The good reply is scripted before the box returns, so a retry already meets a
            // working service.
            m_fnBoxAnswer = [&] {
                m_fake.script("/upload", okReply("<response><album id=\"78\"><title>Новый</title></album></response>"),
                              "photo-command:create-album");
                return bAgain ? int(QMessageBox::AcceptRole) : int(QMessageBox::Close);
            };
            // No sign-in is needed to create an album; the login alone is set by hand.
            CCommandsClient client(0);
            client.setLogin(QStringLiteral("anna"));
            QSignalSpy spyCreated(&client, &CTarvikImzelProcess::signal_CreateAlbum);
            QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
            const int nBefore = int(commands().count(QStringLiteral("create-album")));
            ASSERT_TRUE(client.createAlbumBegin(&parent));
            // Success comes as signal_CreateAlbum and giving up as signal_Done with false, so the
            // wait has to accept either.
            ASSERT_TRUE(tz::test::waitUntil([&] { return !spyCreated.isEmpty() || !spyDone.isEmpty(); }));
            EXPECT_EQ(m_lstBoxes, QStringList{QString::fromUtf8(c.szBox)});
            if (bAgain)
            {
                EXPECT_EQ(spyCreated.constFirst().constFirst().toULongLong(), 78u);
                EXPECT_EQ(commands().count(QStringLiteral("create-album")) - nBefore, 2);
                // The name entered is kept for the retry and sent again.
                EXPECT_TRUE(m_fake.requests().constLast().body.contains("<title>" + QStringLiteral("Новый").toUtf8() + "</title>"));
            }
            else
            {
                EXPECT_FALSE(spyDone.constFirst().constFirst().toBool());
                EXPECT_EQ(commands().count(QStringLiteral("create-album")) - nBefore, 1);
            }
        }
}

TEST_F(PhotoCommands, ASlideShowsAlbumTakesThePictures)
{
    QWidget parent;
    CCommandsClient client(3);
    ASSERT_TRUE(signIn(client, &parent));
    CTarvikImzelProcess::setAlbumDialogRunner([](QWidget*, QString& strName, int& nAccess) {
        strName = QStringLiteral("Слайдшоу");
        nAccess = 0;
        return 2;
    });
    ASSERT_TRUE(client.createAlbumBegin(&parent));
    ASSERT_TRUE(tz::test::waitUntil([&] { return !client.steps.isEmpty(); }));
    // For operation 3 the new album leads straight to the upload step, and with the new id 77, not
    // the 22 chosen at sign-in.
    EXPECT_EQ(client.steps, QStringList{QStringLiteral("upload:77")});
}

TEST_F(PhotoCommands, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Тарвик Овидера"));
    window.resize(1000, 700);
    window.show();
    // A reply that never comes keeps the progress window open long enough to be grabbed.
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    m_fake.script("/upload", hang, "photo-command:get-albums");
    {
        CCommandsClient client(0);
        client.authBegin(&window, QString());
        // By now the request has reached the server, so the client is surely waiting for the
        // albums.
        ASSERT_TRUE(tz::test::waitUntil([&] { return commands().contains(QStringLiteral("get-albums")); }));
        ASSERT_NE(client.authProgress(), nullptr);
        client.authProgress()->setWindowTitle(QStringLiteral("Получение данных..."));
        client.authProgress()->setText(QStringLiteral("Получение персональных данных из фото..."));
        tz::test::grabWithPopup(&window, client.authProgress(), QStringLiteral("imzel_albums_waiting"));
    }
    m_fake.script("/upload", okReply("garbage"), "photo-command:get-albums");
    bool bGrabbed = false;
    // Takes the place of the fixture's runner. The box is shown without exec(), so the code goes
    // on to the grab and then answers Close; TearDown withdraws the runner.
    CCmdManager::setMessageBoxRunner([&](QMessageBox& box) {
        box.show();
        tz::test::grabWithPopup(&window, &box, QStringLiteral("imzel_albums_continue_box"));
        bGrabbed = true;
        return int(QMessageBox::Close);
    });
    CCommandsClient client(0);
    EXPECT_FALSE(signIn(client, &window));
    // Without this a sign-in that failed for another reason, with no box shown, would pass.
    EXPECT_TRUE(bGrabbed);
}
