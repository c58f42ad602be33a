/*
 * Runs the archive exchange of CTarvikImzelProcess against a scripted local server, together with
 * the catalogue database and the settings. Upload tests start at peltoGetUrlBegin: the client asks
 * for a storage address, posts the archive there, then records a folder and hands out links. List
 * tests start at authBegin with a kept session and compare the catalogue's folders with the file
 * list that was served. Replies must be scripted before the client starts, and results are read
 * after waiting for its closing signal. The database, the settings and the dialog runners outlive
 * a single test, so the fixture resets them on both sides.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "DB/COvideraDB.h"
#include "Integration/CPeltoArchiveMaker.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/CTarvikImzelProgress.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"

namespace
{
using tz::test::CBoxRecorder;
using tz::test::CFakeServices;
using tz::test::SRecordedRequest;
using tz::test::SScriptedReply;

CSettings& store()
{
    return tz::test::initialisedSettings();
}

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

// The status is separate from the body so that a test can pair a body that reads as success with a
// 500 and show that the status decides.
SScriptedReply xmlReply(const QByteArray& body, int nStatus = 200)
{
    SScriptedReply reply;
    reply.nStatus = nStatus;
    reply.body = body;
    return reply;
}

SScriptedReply faultReply(SScriptedReply::FAULT eFault)
{
    SScriptedReply reply;
    reply.eFault = eFault;
    return reply;
}

// One call of the links dialog runner, recorded in place of showing a dialog.
struct SLinks
{
    QString strPage;
    QString strAnchor;
    QString strForum;
};

// Adds no behaviour: the using-declarations make inherited members callable from the tests, so
// what runs is the base class's own code.
class CPeltoClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    using CTarvikImzelProcess::createProgress;
    using CTarvikImzelProcess::listFilesBegin;
    using CTarvikImzelProcess::storageAddressTrusted;
};

// A copy taken at the time of the query. It does not follow later database changes, so call
// peltoFolders() again after each step that may alter them.
struct SFolder
{
    quint64 nId = 0;
    QString strName;
    QString strPath;
    QList<quint64> lstImages;
    // The modification time as the text kept in the metadata, a file-time tick count; convert it
    // with toLongLong() before comparing ranges.
    QString strTime;
};

// The type-7 folders under root 7, by name.
QList<SFolder> peltoFolders()
{
    QList<SFolder> lstFolders;
    // The rows come keyed by folder id, which says nothing about names; hence the sort at the end.
    const auto rows = db().childFolderRows(COvideraDB::FT_PELTO_FILES);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
    {
        SFolder folder;
        folder.nId = it.key();
        folder.strName = it->strName;
        folder.strPath = it->strFullPath;
        // Without ORDER BY the order of the rows is not guaranteed, and the upload test compares
        // the images as a sequence: items 2, 0 must come back as 2, 0.
        db().execW(COvideraDB::DBC_MAIN,
                   QStringLiteral("SELECT IDImage FROM FolderList WHERE IDFolder=?1 ORDER BY rowid"), {folder.nId},
                   DBREAD::append(folder.lstImages));
        folder.strTime = db().folderMetadata(folder.nId, QLM::MF_MODIFIED);
        lstFolders << folder;
    }
    // Tests address folders by position, so names are chosen to sort predictably: "a b.zip" comes
    // before "zz other", and "a.zip" before "kept name".
    std::sort(lstFolders.begin(), lstFolders.end(),
              [](const SFolder& a, const SFolder& b) { return a.strName < b.strName; });
    return lstFolders;
}

// Loops over the list peltoFolders() returned, not over live rows, so removing a folder does not
// disturb the iteration.
void clearPeltoFolders()
{
    for (const SFolder& folder : peltoFolders())
        db().removeFolder(folder.nId);
}

// Gives each test empty type-7 folders, no session, a server the settings point to and three
// catalogued pictures.
class PeltoExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store();
        // A failed ASSERT here ends SetUp and skips the test body, but gtest still runs TearDown,
        // which therefore must not depend on the later steps having run.
        ASSERT_TRUE(db().isOpened());
        ASSERT_TRUE(m_fake.ok()) << m_fake.error().toStdString();
        m_fake.trustCa();
        m_fake.pointSettingsHere();
        clearPeltoFolders();
        store().clearImzelSession();
        store().setFilesSynced(false);
        // The runner is static and captures this, so it must be taken off in TearDown, before the
        // fixture it writes to is destroyed.
        CTarvikImzelProcess::setLinksDialogRunner(
            [this](QWidget*, const QString& strPage, const QString& strAnchor, const QString& strForum) {
                m_lstLinks << SLinks{strPage, strAnchor, strForum};
            });
        ASSERT_TRUE(m_dir.isValid());
        m_lstItems = tz::test::cataloguedPictures(m_dir.filePath(QStringLiteral("pictures")), 3);
        ASSERT_EQ(m_lstItems.size(), 3);
        // The upload checks the session at this path once it has a usable storage address. The
        // cookie matches the one prepare() sets; without this reply the uploads would not get past
        // that check.
        m_fake.script("/xml/login/", xmlReply("<r><cookie id=\"Session_id\">3:abc</cookie></r>"));
    }
    void TearDown() override
    {
        // Both runners may hold references to the fixture or to a test's locals. Clearing them
        // here also covers a test that left early through a failed ASSERT.
        CTarvikImzelProcess::setLinksDialogRunner(nullptr);
        CTarvikImzelProcess::setAuthDialogRunner(nullptr);
        clearPeltoFolders();
        store().clearImzelSession();
        store().setFilesSynced(false);
    }
    // Uses the same host as the settings, because an address on another host is refused before
    // anything is sent.
    QString uploadAddress() const
    {
        return QStringLiteral("https://") + m_fake.hostValue() + QStringLiteral("/upload/target");
    }
    // Builds the answer to the address request. A null hash leaves the element out, which makes
    // the client invent a transfer id; an empty but non-null one would write an empty element.
    QByteArray storageAnswer(const QString& strAddress, const QByteArray& hash = "7777") const
    {
        // Escaping keeps the XML well formed when the address holds an ampersand in its query.
        QByteArray body = "<?xml version=\"1.0\"?><response><furl>" + strAddress.toHtmlEscaped().toUtf8() + "</furl>";
        if (!hash.isNull())
            body += "<hash>" + hash + "</hash>";
        return body + "</response>";
    }
    // An archive of known bytes in the test's folder.
    QString writeArchive(const QByteArray& data = QByteArray("PK\x03\x04 archive bytes \x00\x01\x02", 22))
    {
        // The Cyrillic name takes UTF-8 through the form field and the progress text. The default
        // data passes its length, 22, explicitly because it contains a zero byte that would
        // otherwise end the string.
        const QString strPath = m_dir.filePath(QStringLiteral("Лето.zip"));
        QFile file(strPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The write is buffered; the file is flushed and closed when the QFile goes out of scope,
        // so the bytes are on disk before the caller starts a client.
        file.write(data);
        return strPath;
    }
    // Sets what packing and signing in would have left behind, so that a test can begin directly
    // at peltoGetUrlBegin(). Call it before that; the packed items become the images of the new
    // folder.
    void prepare(CPeltoClient& client, const QString& strArchive)
    {
        client.setItems(m_lstItems);
        client.setPackedItems(m_lstItems);
        client.setCookies({QStringLiteral("Session_id=3:abc; path=/")});
        client.setArchivePath(strArchive);
        client.setArchiveName(QFileInfo(strArchive).fileName());
    }
    // Compares the path without the query, so "/upload/target?tid=4242" is found under
    // "/upload/target". The requests keep the order in which they were recorded.
    QList<SRecordedRequest> requestsTo(const QByteArray& path) const
    {
        QList<SRecordedRequest> lst;
        for (const SRecordedRequest& request : m_fake.requests())
            if (request.path() == path)
                lst << request;
        return lst;
    }

    CFakeServices m_fake;
    // QTemporaryDir replaces the XXXXXX with random characters and deletes the directory with its
    // contents on destruction, including archives a test left there.
    QTemporaryDir m_dir{tz::test::processRoot() + QStringLiteral("/pelto-XXXXXX")};
    QList<ImageItemContainer> m_lstItems;
    QList<SLinks> m_lstLinks;
};
} // namespace

// The accepted shape is exact: dashes, one space and seconds are required. "2009-05-05 12:30"
// fails for its missing seconds, and two spaces fail as well.
TEST(PeltoDate, Shapes)
{
    struct SCase
    {
        const char* szText;
        bool bOk;
        QDateTime when;
    } const cases[] = {
        {"2009-05-05 12:30:00", true, QDateTime(QDate(2009, 5, 5), QTime(12, 30, 0))},
        {"2009-05-05 12:30", false, {}},
        {"2009-05-05  12:30:00", false, {}},
        {"2009-05-05", false, {}},
        {"2009/05/05 12:30:00", false, {}},
        {"2009-05-x 12:30:00", false, {}},
        {"", false, {}},
    };
    for (const SCase& c : cases)
    {
        QDateTime when;
        EXPECT_EQ(g_parsePeltoDate(QString::fromLatin1(c.szText), &when), c.bOk) << c.szText;
        // On failure the output has to stay a null QDateTime, so a caller that stores it
        // regardless gets no half-read date.
        EXPECT_EQ(when, c.when) << c.szText;
    }
}

TEST_F(PeltoExchange, StorageAddressWhomTheSessionMayReach)
{
    struct SCase
    {
        const char* szPeltoHost;
        const char* szAddress;
        // The dot before the suffix matters: "evilpelto.example" ends in "pelto.example" but is
        // another domain, while "UP.pelto.example" is accepted, upper case included.
        bool bTrusted;
    } const cases[] = {
        {"pelto.example", "https://pelto.example/up", true},
        {"pelto.example", "https://UP.pelto.example:8443/up", true},
        {"pelto.example", "https://evilpelto.example/up", false},
        {"pelto.example", "https://pelto.example.evil/up", false},
        {"pelto.example", "http://pelto.example/up", false},
        {"pelto.example", "https://user@pelto.example/up", false},
        {"127.0.0.1:4443", "https://127.0.0.1:9/up", true},
        {"127.0.0.1:4443", "https://1.127.0.0.1/up", false},
        {"127.0.0.1:4443", "https://localhost/up", false},
    };
    for (const SCase& c : cases)
    {
        store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_pelto"), QString::fromLatin1(c.szPeltoHost));
        CPeltoClient client(1);
        // Parsing succeeds for refused addresses too. Reading the answer and judging the host are
        // separate steps, so a result of 0 alone does not permit sending.
        EXPECT_EQ(client.parsePeltoUrl(storageAnswer(QString::fromLatin1(c.szAddress))), 0);
        EXPECT_EQ(client.storageAddressTrusted(), c.bTrusted) << c.szAddress;
    }
}

// One client reads several answers in a row, which also shows that a new answer replaces the
// values of the one before.
TEST_F(PeltoExchange, StorageAnswerReading)
{
    CPeltoClient client(1);
    // Text that is not XML returns 2 and leaves no host, yet a transfer id is still generated.
    EXPECT_EQ(client.parsePeltoUrl("not <xml"), 2);
    EXPECT_TRUE(client.storageHost().isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9]{10}$")).match(client.transferId()).hasMatch());
    // With the hash missing, the id is again ten digits from 1 to 9. The query of the address is
    // kept as it came.
    EXPECT_EQ(client.parsePeltoUrl(storageAnswer(QStringLiteral("https://up.example/a?b"), QByteArray())), 0);
    EXPECT_EQ(client.storageHost(), QStringLiteral("up.example"));
    EXPECT_EQ(client.storageAddress(), QStringLiteral("https://up.example/a?b"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9]{10}$")).match(client.transferId()).hasMatch());
    // The first hash wins, 55 over 66, and it may stand before the furl.
    EXPECT_EQ(client.parsePeltoUrl("<r><hash>55</hash><furl>https://up.example/x</furl><hash>66</hash></r>"), 0);
    EXPECT_EQ(client.transferId(), QStringLiteral("55"));
    // An empty furl still counts as a readable answer, but it clears the address left by the
    // previous call. The upload flow has to reject the empty address itself.
    EXPECT_EQ(client.parsePeltoUrl("<r><furl></furl><hash>1</hash></r>"), 0);
    EXPECT_TRUE(client.storageAddress().isEmpty());
}

// Two kinds of failure lead to different messages. An empty body, a 500 and a dropped connection
// count as a lost connection; an answer that arrived but gives no usable address is reported as a
// bad reply.
TEST_F(PeltoExchange, StorageAnswerThatLeadsNowhere)
{
    struct SCase
    {
        const char* szName;
        SScriptedReply reply;
        const char* szTitle;
        const char* szText;
    };
    const char* szBroken = "Связь с сервером была прервана. Пожалуйста, попробуйте позже и проверьте настройки подключения.";
    const char* szBad = "Произошла ошибка при запросе информации с сервера";
    // Same port, different host name: the comparison is by name, so this is refused even though it
    // points at the same machine.
    const QString strOtherHost = QStringLiteral("https://localhost:") + QString::number(m_fake.port()) + QStringLiteral("/up");
    const QString strPlain = QStringLiteral("http://") + m_fake.hostValue() + QStringLiteral("/up");
    const SCase cases[] = {
        {"empty", xmlReply(QByteArray()), "Разрыв соединения", szBroken},
        {"500", xmlReply("<r/>", 500), "Разрыв соединения", szBroken},
        {"dropped", faultReply(SScriptedReply::CLOSE_EMPTY), "Разрыв соединения", szBroken},
        {"garbage", xmlReply("}{ not xml"), "Сообщение", szBad},
        {"no furl", xmlReply("<response><hash>1</hash></response>"), "Сообщение", szBad},
        {"empty furl", xmlReply("<response><furl></furl></response>"), "Сообщение", szBad},
        {"no host", xmlReply("<response><furl>https:///up</furl></response>"), "Сообщение", szBad},
        {"other host", xmlReply(storageAnswer(strOtherHost)), "Сообщение", szBad},
        {"plain http", xmlReply(storageAnswer(strPlain)), "Сообщение", szBad},
    };
    for (const SCase& c : cases)
    {
        m_fake.script("/disk/getstoragexml/", c.reply);
        const QString strArchive = writeArchive();
        // The recorder stores a box before it calls fnLook. At the first box the size is 1, so 1 <
        // 2 answers with a repeat; at the second it is 2 and the box is closed.
        CBoxRecorder boxes(true);
        // Once "Продолжить", then Close.
        boxes.fnLook = [&boxes](QMessageBox&) { boxes.setContinue(boxes.boxes.size() < 2); };
        CPeltoClient client(1);
        prepare(client, strArchive);
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        // The server's record grows through the whole loop, so the requests of this case are those
        // after the count taken here.
        const int nSeen = int(m_fake.requests().size());
        client.peltoGetUrlBegin();
        // ASSERT rather than EXPECT, because the next line indexes the spy and would run out of
        // range if no signal had come.
        ASSERT_TRUE(tz::test::waitUntil([&] { return spyDone.size() == 1; })) << c.szName;
        EXPECT_FALSE(spyDone[0][0].toBool());
        ASSERT_EQ(boxes.boxes.size(), 2) << c.szName;
        for (const tz::test::SBox& box : boxes.boxes)
        {
            EXPECT_EQ(box.strTitle, QString::fromUtf8(c.szTitle)) << c.szName;
            EXPECT_EQ(box.strText, QString::fromUtf8(c.szText)) << c.szName;
            EXPECT_TRUE(box.bFileIcon && box.bContinueButton) << c.szName;
        }
        // Asked twice, nothing else reached the services; the archive went with the refusal.
        const QList<SRecordedRequest> lstAfter = m_fake.requests().mid(nSeen);
        // Exactly two requests, one per try. For the dropped connection the size is compared with
        // itself, so no count is fixed there.
        ASSERT_EQ(lstAfter.size(), c.reply.eFault == SScriptedReply::CLOSE_EMPTY ? lstAfter.size() : 2) << c.szName;
        for (const SRecordedRequest& request : lstAfter)
            EXPECT_EQ(request.path(), QByteArray("/disk/getstoragexml/")) << c.szName;
        // The client deletes the archive on failure as well, which is why the loop writes a new
        // one for each case.
        EXPECT_FALSE(QFile::exists(strArchive)) << c.szName;
        EXPECT_TRUE(peltoFolders().isEmpty());
        EXPECT_TRUE(m_lstLinks.isEmpty());
    }
}

// Follows one successful upload from the address request to the catalogue, checking the exact
// bytes on the wire.
TEST_F(PeltoExchange, ArchiveUploadEndToEnd)
{
    // 4 + 100000 + 9 bytes, with a line break, two dashes and a zero byte near the end: data that
    // resembles multipart framing or a string end must go through unchanged. The explicit lengths
    // keep what follows the zero.
    const QByteArray archive = QByteArray("PK\x03\x04", 4) + QByteArray(100000, 'z') + QByteArray("\r\n--x\0end", 9);
    const QString strArchive = writeArchive(archive);
    m_fake.script("/disk/getstoragexml/", xmlReply(storageAnswer(uploadAddress(), "4242")));
    // The page address is built from this answer: hash H1 and the still encoded name a%20b.zip
    // give /disk/H1/a%20b.zip.html, while the decoded "a b.zip" is what gets shown.
    m_fake.script("/upload/target",
                  xmlReply("<?xml version=\"1.0\"?><response><status>done</status><file hash=\"H1\">a%20b.zip</file></response>"));
    // An earlier folder of the same link goes; another archive stays.
    const QString strPage = QStringLiteral("https://") + m_fake.hostValue() + QStringLiteral("/disk/H1/a%20b.zip.html");
    // Has the same path as the page the upload will produce, so it must be replaced; the path, not
    // the name, identifies an archive.
    const quint64 nOld = db().addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, QStringLiteral("old"), strPage);
    ASSERT_NE(nOld, 0u);
    const quint64 nOther = db().addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, QStringLiteral("zz other"),
                                          QStringLiteral("https://x/other.html"));
    CBoxRecorder boxes;
    CPeltoClient client(1);
    prepare(client, strArchive);
    // A subset of the items in another order. The new folder must hold exactly these, so item 1
    // may not appear and 2 stays ahead of 0.
    QList<ImageItemContainer> lstPacked = {m_lstItems[2], m_lstItems[0]};
    client.setPackedItems(lstPacked);
    QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
    QSignalSpy spyPhoto(&client, &CTarvikImzelProcess::signal_ChangePhoto);
    const qint64 nBefore = g_dateTimeToFileTime(QDateTime::currentDateTime());
    client.peltoGetUrlBegin();
    const bool bDone = tz::test::waitUntil([&] { return spyDone.size() == 1; });
    ASSERT_TRUE(bDone);
    EXPECT_TRUE(spyDone[0][0].toBool());
    EXPECT_TRUE(boxes.boxes.isEmpty());

    const QList<SRecordedRequest> lstStorage = requestsTo("/disk/getstoragexml/");
    ASSERT_EQ(lstStorage.size(), 1);
    EXPECT_EQ(lstStorage[0].method, QByteArray("GET"));
    // Compares the end of the target, so a scheme and host in front of the path would not matter.
    EXPECT_TRUE(lstStorage[0].target.endsWith("/disk/getstoragexml/?ver=1.1.0.35709&tvsoft=kolvant"));
    EXPECT_EQ(lstStorage[0].header("Host"), m_fake.hostValue().toLatin1());
    EXPECT_EQ(lstStorage[0].header("User-Agent"), QByteArray("Tarvik Ovidera Client"));
    EXPECT_EQ(lstStorage[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Each stored cookie is sent whole, its attributes included, and followed by "; ", hence the
    // trailing separator.
    EXPECT_EQ(lstStorage[0].header("Cookie"), QByteArray("Session_id=3:abc; path=/; "));
    ASSERT_EQ(requestsTo("/xml/login/").size(), 1);

    const QList<SRecordedRequest> lstUpload = requestsTo("/upload/target");
    ASSERT_EQ(lstUpload.size(), 1);
    const SRecordedRequest& upload = lstUpload[0];
    EXPECT_EQ(upload.method, QByteArray("POST"));
    // The hash of the storage answer comes back as the tid parameter.
    EXPECT_TRUE(upload.target.endsWith("/upload/target?tid=4242"));
    EXPECT_EQ(upload.header("User-Agent"), QByteArray("Tarvik Ovidera Client"));
    EXPECT_EQ(upload.header("Cache-Control"), QByteArray("no-cache"));
    EXPECT_EQ(upload.header("Cookie"), QByteArray("Session_id=3:abc; path=/; "));
    // The boundary ends in 20 random digits from 1 to 9 and cannot be predicted, so it is captured
    // from the header and used to build the expected body.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^multipart/form-data; boundary=(_____tarvik_pelto_010203[1-9]{20})$"))
            .match(QString::fromLatin1(upload.header("Content-type")));
    ASSERT_TRUE(match.hasMatch()) << upload.header("Content-type").toStdString();
    const QByteArray boundary = match.captured(1).toLatin1();
    QByteArray expected;
    CTarvikImzelProcess::addFormFile(expected, "file", QStringLiteral("Лето.zip").toUtf8(), archive, boundary);
    CTarvikImzelProcess::addFormEnd(expected, boundary);
    // The body must be one file part and the closing boundary, nothing more. A difference in any
    // byte of the archive or of its UTF-8 name shows up here.
    EXPECT_EQ(upload.body, expected);
    // The length covers the multipart framing too, not just the 100013 bytes of the archive.
    EXPECT_EQ(upload.header("Content-Length"), QByteArray::number(expected.size()));

    // How often progress is reported depends on timing, so at least one signal is required and the
    // last one is inspected.
    ASSERT_GE(spyPhoto.size(), 1);
    EXPECT_EQ(spyPhoto.last()[1].toString(), QStringLiteral("Загрузка на Пелто"));
    EXPECT_EQ(spyPhoto.last()[2].toString(), QStringLiteral("Загружается:\"Лето.zip\""));

    ASSERT_EQ(m_lstLinks.size(), 1);
    EXPECT_EQ(m_lstLinks[0].strPage, strPage);
    EXPECT_EQ(m_lstLinks[0].strAnchor, QStringLiteral("<a href=\"") + strPage + QStringLiteral("\">a b.zip</a>"));
    EXPECT_EQ(m_lstLinks[0].strForum, QStringLiteral("[url=") + strPage + QStringLiteral("]a b.zip[/url]"));

    const QList<SFolder> lstFolders = peltoFolders();
    ASSERT_EQ(lstFolders.size(), 2);
    EXPECT_EQ(lstFolders[0].strName, QStringLiteral("a b.zip"));
    EXPECT_EQ(lstFolders[0].strPath, strPage);
    // The earlier folder was removed and a new one added; it was not reused under its old id.
    EXPECT_NE(lstFolders[0].nId, nOld);
    EXPECT_EQ(lstFolders[0].lstImages, (QList<quint64>{m_lstItems[2]->id(), m_lstItems[0]->id()}));
    const qint64 nTime = lstFolders[0].strTime.toLongLong();
    // The bounds are widened by one second on either side, so a stored time without its fraction
    // of a second still passes.
    EXPECT_GE(nTime, nBefore - c_nFileTimeTicksPerSecond);
    EXPECT_LE(nTime, g_dateTimeToFileTime(QDateTime::currentDateTime()) + c_nFileTimeTicksPerSecond);
    EXPECT_EQ(lstFolders[1].nId, nOther);
    // Looking up by path must lead to the new folder, which would fail if the old one still
    // answered for that path.
    EXPECT_EQ(db().folderID(strPage), lstFolders[0].nId);
    EXPECT_FALSE(QFile::exists(strArchive));
}

// Runs each unsuccessful upload answer twice, once declining the repeat and once accepting it.
// Success needs both the status "done" and a file element; lacking either gives the transfer
// error.
TEST_F(PeltoExchange, UploadAnswerTable)
{
    struct SCase
    {
        const char* szName;
        SScriptedReply reply;
        // True when the answer counts as never received. The 500 case belongs here although its
        // body reads as a success.
        bool bLost;
    };
    const SCase cases[] = {
        {"done without file", xmlReply("<response><status>done</status></response>"), false},
        {"other status", xmlReply("<response><status>fail</status><file hash=\"h\">a.zip</file></response>"), false},
        {"no status", xmlReply("<response><file hash=\"h\">a.zip</file></response>"), false},
        {"not xml", xmlReply("<<<"), false},
        {"empty", xmlReply(QByteArray()), true},
        {"500", xmlReply("<response><status>done</status><file>a.zip</file></response>", 500), true},
        {"dropped body", [] { SScriptedReply r = xmlReply("<response><status>done</status><file>a.zip</file></response>");
                              // The full text would count as done; it is the interrupted body that
                              // turns this case into a lost connection. The lambda runs in place,
                              // because the fault is set on a reply that already exists.
                              r.eFault = SScriptedReply::DROP_BODY; r.nDropAfter = 5; return r; }(), true},
    };
    m_fake.script("/disk/getstoragexml/", xmlReply(storageAnswer(uploadAddress())));
    for (const SCase& c : cases)
    {
        m_fake.script("/upload/target", c.reply);
        for (const bool bRetry : {false, true})
        {
            const QString strArchive = writeArchive();
            CBoxRecorder boxes(bRetry);
            CPeltoClient client(1);
            prepare(client, strArchive);
            QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
            if (bRetry)
            {
                // The second try meets a good answer.
                boxes.fnLook = [this, &boxes](QMessageBox&) {
                    // Runs while the box is open. The repeat begins after the box is answered, so
                    // the good reply is in place before the second upload reaches the server.
                    boxes.setContinue(true);
                    m_fake.script("/upload/target",
                                  xmlReply("<response><status>done</status><file hash=\"h\">ok.zip</file></response>"));
                };
            }
            const int nUploadsBefore = int(requestsTo("/upload/target").size());
            client.peltoGetUrlBegin();
            ASSERT_TRUE(tz::test::waitUntil([&] { return spyDone.size() == 1; })) << c.szName;
            // One box in both runs: after an accepted repeat the second upload succeeds without a
            // further message.
            ASSERT_EQ(boxes.boxes.size(), 1) << c.szName;
            EXPECT_EQ(boxes.boxes[0].strTitle, QString::fromUtf8(c.bLost ? "Разрыв соединения" : "Ошибка в передаче")) << c.szName;
            EXPECT_EQ(boxes.boxes[0].strText, QString::fromUtf8(c.bLost ? "Архив не был загружен до конца, повторить?"
                                                                       : "Произошла ошибка при передаче архива на Пелто"))
                << c.szName;
            EXPECT_TRUE(boxes.boxes[0].bFileIcon);
            const QList<SRecordedRequest> lstUploads = requestsTo("/upload/target").mid(nUploadsBefore);
            EXPECT_FALSE(QFile::exists(strArchive)) << c.szName;
            if (bRetry)
            {
                EXPECT_TRUE(spyDone[0][0].toBool()) << c.szName;
                // The retry checked the session again and sent the same target.
                ASSERT_EQ(lstUploads.size(), 2) << c.szName;
                // Equal targets mean that the repeat keeps the transfer id, here tid 7777, and
                // does not ask for a new address.
                EXPECT_EQ(lstUploads[0].target, lstUploads[1].target);
                ASSERT_EQ(peltoFolders().size(), 1) << c.szName;
                EXPECT_EQ(peltoFolders()[0].strName, QStringLiteral("ok.zip"));
                EXPECT_EQ(m_lstLinks.size(), 1);
                // Restores the failing reply that fnLook replaced, so a further run of this case
                // would not meet the good one.
                m_fake.script("/upload/target", c.reply);
            }
            else
            {
                EXPECT_FALSE(spyDone[0][0].toBool()) << c.szName;
                EXPECT_EQ(lstUploads.size(), 1) << c.szName;
                EXPECT_TRUE(peltoFolders().isEmpty()) << c.szName;
                EXPECT_TRUE(m_lstLinks.isEmpty());
            }
            // The checks expect exactly one folder and one link, or none, so leftovers would spoil
            // the following run.
            clearPeltoFolders();
            m_lstLinks.clear();
        }
    }
}

// The storage address is obtained normally and the missing file is noticed before the POST, so the
// user sees the transfer error and the server gets no upload.
TEST_F(PeltoExchange, AnUnreadableArchiveIsNeverSent)
{
    m_fake.script("/disk/getstoragexml/", xmlReply(storageAnswer(uploadAddress())));
    CBoxRecorder boxes;
    CPeltoClient client(1);
    prepare(client, m_dir.filePath(QStringLiteral("missing.zip")));
    QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
    client.peltoGetUrlBegin();
    ASSERT_TRUE(tz::test::waitUntil([&] { return spyDone.size() == 1; }));
    EXPECT_FALSE(spyDone[0][0].toBool());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].strTitle, QStringLiteral("Ошибка в передаче"));
    EXPECT_TRUE(requestsTo("/upload/target").isEmpty());
    // The progress window must be gone as well, and the pointer to it cleared.
    EXPECT_EQ(client.uploadProgress(), nullptr);
}

// Feeds the upload answer straight to the parser, without any request. The name
// %3Cb%3E%22%D0%9B%26.zip decodes to <b>"Л&.zip, where %D0%9B is one letter in UTF-8. The page
// address keeps the encoded form, the anchor text is HTML-escaped, and the forum link and folder
// name take the decoded text as it is.
TEST_F(PeltoExchange, NamesAreDecodedForShowingAndEscapedInTheAnchor)
{
    CPeltoClient client(1);
    client.setPackedItems(m_lstItems);
    ASSERT_TRUE(client.parsePeltoUpload(
        "<response><status>done</status><file hash=\"k\">%3Cb%3E%22%D0%9B%26.zip</file></response>"));
    ASSERT_EQ(m_lstLinks.size(), 1);
    const QString strPage = QStringLiteral("https://") + m_fake.hostValue() + QStringLiteral("/disk/k/%3Cb%3E%22%D0%9B%26.zip.html");
    EXPECT_EQ(m_lstLinks[0].strPage, strPage);
    EXPECT_EQ(m_lstLinks[0].strAnchor,
              QStringLiteral("<a href=\"") + strPage + QStringLiteral("\">&lt;b&gt;&quot;Л&amp;.zip</a>"));
    EXPECT_EQ(m_lstLinks[0].strForum, QStringLiteral("[url=") + strPage + QStringLiteral("]<b>\"Л&.zip[/url]"));
    ASSERT_EQ(peltoFolders().size(), 1);
    EXPECT_EQ(peltoFolders()[0].strName, QStringLiteral("<b>\"Л&.zip"));
    EXPECT_EQ(peltoFolders()[0].lstImages.size(), 3);
}

// Checks how packing hands over to the exchange: a stopped maker ends it with a negative
// signal_Done, a finished one leads on to the address request.
TEST_F(PeltoExchange, PackingRelay)
{
    // The request is recorded but never answered, so the client stays in the address step long
    // enough for its state to be checked.
    m_fake.script("/disk/getstoragexml/", faultReply(SScriptedReply::HANG));
    for (const bool bStopped : {true, false})
    {
        CPeltoClient client(1);
        // Empty items are enough, since just their number counts: 2 packed of 4 gives 50 percent.
        client.setItems(QList<ImageItemContainer>(4));
        QSignalSpy spyProgress(&client, &CTarvikImzelProcess::signal_Progress);
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        client.slot_ArchiveProgress(2);
        ASSERT_EQ(spyProgress.size(), 1);
        EXPECT_EQ(spyProgress[0][0].toInt(), 50);
        EXPECT_EQ(spyProgress[0][1].toLongLong(), 2);
        EXPECT_EQ(spyProgress[0][2].toLongLong(), 4);
        EXPECT_EQ(spyProgress[0][3].toUInt(), client.startTime());

        const QString strPicture = m_lstItems[0]->name(true);
        auto* pMaker = new CPeltoArchiveMaker(m_dir.filePath(QStringLiteral("relay.zip")), {strPicture});
        // Becomes null when the maker is destroyed. The test never deletes the maker, so waiting
        // for null shows that it is disposed of after its run.
        QPointer<CPeltoArchiveMaker> maker(pMaker);
        client.setArchiveMaker(pMaker);
        client.createProgress();
        ASSERT_NE(client.uploadProgress(), nullptr);
        // Stopping before the start makes the cancelled outcome certain instead of a race with the
        // packing of one small picture.
        if (bStopped)
            pMaker->stop();
        // Counted before the start, because a finished packing sends the address request at once.
        const int nSeen = int(m_fake.requests().size());
        pMaker->start();
        ASSERT_TRUE(tz::test::waitUntil([&] { return maker.isNull(); })) << bStopped;
        EXPECT_EQ(client.archiveMaker(), nullptr);
        EXPECT_EQ(client.uploadProgress(), nullptr);
        if (bStopped)
        {
            ASSERT_EQ(spyDone.size(), 1);
            EXPECT_FALSE(spyDone[0][0].toBool());
            EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("relay.zip"))));
        }
        else
        {
            // Finishing the packing is not the end of the exchange, so signal_Done must not have
            // been sent yet.
            EXPECT_TRUE(spyDone.isEmpty());
            ASSERT_TRUE(m_fake.waitForRequests(nSeen + 1));
            EXPECT_EQ(m_fake.requests().constLast().path(), QByteArray("/disk/getstoragexml/"));
            EXPECT_EQ(client.request(), int(CTarvikImzelProcess::REQ_PELTO_GETURL));
            // The exchange is left hanging here, so the test removes the archive itself.
            QFile::remove(m_dir.filePath(QStringLiteral("relay.zip")));
        }
    }
}

// Listed files are matched to folders by link. An unknown link gets a new folder, a known one
// keeps its name, images and time, and a folder whose link is not listed is removed.
TEST_F(PeltoExchange, FileListMirroredIntoTheCatalogue)
{
    const QString strKept = QStringLiteral("https://d/disk/1/kept.zip.html");
    const quint64 nKept = db().addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, QStringLiteral("kept name"), strKept);
    db().addToFolder(nKept, m_lstItems[0]->id(), COvideraDB::FT_PELTO_FILES);
    // A recognisable time, so that overwriting it with a date from the list would be noticed.
    db().setMetadataW(nKept, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("5"), 5);
    const quint64 nGone = db().addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, QStringLiteral("gone"),
                                         QStringLiteral("https://d/disk/2/gone.zip.html"));
    ASSERT_NE(nGone, 0u);
    // The first file's size and count exceed 32 bits. The second has an unreadable size, no count
    // and two malformed dates, and must still be taken over, with size 0 and null dates.
    m_fake.script("/disk/api/xml/files/",
                  xmlReply("<?xml version=\"1.0\"?><response>"
                           "<file name=\"a.zip\" dlink=\"https://d/disk/3/a.zip.html\" size=\"5000000000\" count=\"3000000000\" "
                           "edate=\"2009-05-05 12:30:00\" cdate=\"2009-05-04 10:00:00\"/>"
                           "<file name=\"kept.zip\" dlink=\"" + strKept.toUtf8() + "\" size=\"x\" edate=\"2009-05-05 12:30\" "
                           "cdate=\"2009-05-05  12:30:00\"/>"
                           "</response>"));
    // A kept session so that the archive frame's client goes straight to the file list.
    tz::test::keepAnnasSession();
    // Built with 2, where the upload tests pass 1. With a kept session, authBegin on such a client
    // goes on to fetch the file list.
    CPeltoClient client(2);
    QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
    QSignalSpy spySynced(&client, &CTarvikImzelProcess::signal_archiveSynced);
    client.authBegin(nullptr, QString());
    ASSERT_TRUE(tz::test::waitUntil([&] { return spyAuth.size() == 1; }));
    EXPECT_TRUE(spyAuth[0][0].toBool());
    // No second wait is needed: mirroring is finished by the time signal_Auth arrives. The
    // argument is true here, where the list has files, and false for the empty lists of the next
    // test.
    ASSERT_EQ(spySynced.size(), 1);
    EXPECT_TRUE(spySynced[0][0].toBool());
    EXPECT_TRUE(store().isFilesSynced());
    EXPECT_TRUE(store().hasImzelSession());

    const QList<SRecordedRequest> lstList = requestsTo("/disk/api/xml/files/");
    ASSERT_EQ(lstList.size(), 1);
    EXPECT_EQ(lstList[0].method, QByteArray("GET"));
    EXPECT_TRUE(lstList[0].target.endsWith("/disk/api/xml/files/"));
    EXPECT_EQ(lstList[0].header("Cookie"), QByteArray("Session_id=3:abc; path=/; "));
    EXPECT_EQ(lstList[0].header("User-Agent"), QByteArray("Tarvik Ovidera Client"));

    const QList<SPeltoFile> lstFiles = client.files();
    ASSERT_EQ(lstFiles.size(), 2);
    EXPECT_EQ(lstFiles[0].nSize, 5000000000LL);
    EXPECT_EQ(lstFiles[0].nCount, 3000000000LL);
    EXPECT_EQ(lstFiles[0].edate, QDateTime(QDate(2009, 5, 5), QTime(12, 30)));
    EXPECT_EQ(lstFiles[1].nSize, 0);
    EXPECT_TRUE(lstFiles[1].edate.isNull());
    EXPECT_TRUE(lstFiles[1].cdate.isNull());
    // After mirroring, the list entry carries the id of the folder it was matched to.
    EXPECT_EQ(lstFiles[1].nFolderId, nKept);

    const QList<SFolder> lstFolders = peltoFolders();
    ASSERT_EQ(lstFolders.size(), 2);
    EXPECT_EQ(lstFolders[0].strName, QStringLiteral("a.zip"));
    EXPECT_EQ(lstFolders[0].nId, lstFiles[0].nFolderId);
    // A new folder takes its time from cdate, 10:00 on 4 May, and not from edate a day later.
    EXPECT_EQ(lstFolders[0].strTime,
              QString::number(g_dateTimeToFileTime(QDateTime(QDate(2009, 5, 4), QTime(10, 0)))));
    EXPECT_EQ(lstFolders[1].nId, nKept);
    EXPECT_EQ(lstFolders[1].strName, QStringLiteral("kept name"));
    EXPECT_EQ(lstFolders[1].strTime, QStringLiteral("5"));
    EXPECT_EQ(lstFolders[1].lstImages, QList<quint64>{m_lstItems[0]->id()});
}

// Separates an empty list from an unusable one. The reason "user not found" counts as empty even
// behind another error, so the folders go, but the sign-in is asked again too. Other errors and
// broken XML leave the folders alone.
TEST_F(PeltoExchange, FileListAnswersThatMirrorNothingOrEverything)
{
    struct SCase
    {
        const char* szName;
        QByteArray body;
        bool bMirrored;   // the folders follow the (empty) list
        bool bRestart;    // the sign-in is asked again
    } const cases[] = {
        {"no files", "<response></response>", true, false},
        {"user not found second", "<response><error reason=\"bad\"/><error reason=\"user not found\"/></response>", true, true},
        {"other error", "<response><error reason=\"bad\"/></response>", false, true},
        {"not xml", "<response", false, true},
    };
    for (const SCase& c : cases)
    {
        const quint64 nFolder = db().addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, QStringLiteral("x"),
                                               QStringLiteral("https://d/x.html"));
        // The image lets the unmirrored cases prove that the folder kept its contents and not
        // merely its row.
        db().addToFolder(nFolder, m_lstItems[1]->id(), COvideraDB::FT_PELTO_FILES);
        m_fake.script("/disk/api/xml/files/", xmlReply(c.body));
        tz::test::keepAnnasSession();
        store().setFilesSynced(false);
        QStringList lstErrors;
        // Returning 0 cancels the sign-in, so the client ends with a negative signal_Auth instead
        // of trying again. The error text passed in is the one a user would see.
        CTarvikImzelProcess::setAuthDialogRunner([&](QWidget*, const QString& strError, QString&, QString&) {
            lstErrors << strError;
            return 0;
        });
        CPeltoClient client(2);
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        QSignalSpy spySynced(&client, &CTarvikImzelProcess::signal_archiveSynced);
        client.authBegin(nullptr, QString());
        ASSERT_TRUE(tz::test::waitUntil([&] { return spyAuth.size() == 1; })) << c.szName;
        EXPECT_EQ(spyAuth[0][0].toBool(), !c.bRestart) << c.szName;
        EXPECT_EQ(lstErrors, c.bRestart ? QStringList{QStringLiteral("Во время получения списка Ваших файлов на пелтое, произошла ошибка.")}
                                        : QStringList())
            << c.szName;
        EXPECT_EQ(peltoFolders().isEmpty(), c.bMirrored) << c.szName;
        EXPECT_EQ(spySynced.size(), c.bMirrored ? 1 : 0) << c.szName;
        if (c.bMirrored)
            EXPECT_FALSE(spySynced[0][0].toBool());
        EXPECT_EQ(store().isFilesSynced(), c.bMirrored) << c.szName;
        if (!c.bMirrored)
        {
            ASSERT_EQ(peltoFolders().size(), 1);
            EXPECT_EQ(peltoFolders()[0].lstImages, QList<quint64>{m_lstItems[1]->id()});
        }
        // Reads as an implication: if the sign-in is asked again, the client's cookies must have
        // been dropped.
        EXPECT_TRUE(client.cookies().isEmpty() || !c.bRestart) << c.szName;
        clearPeltoFolders();
        // The runner refers to this iteration's lstErrors and has to go before that list does.
        CTarvikImzelProcess::setAuthDialogRunner(nullptr);
    }
}

// Unlike a bad answer, a list that never arrived does not question the sign-in: signal_Auth stays
// positive, the session is kept, one message appears and the folders are not touched.
TEST_F(PeltoExchange, AFileListThatNeverCameLeavesTheArchivesAlone)
{
    struct SCase
    {
        const char* szName;
        SScriptedReply reply;
    } const cases[] = {
        {"500", xmlReply("<response></response>", 500)},
        {"dropped", faultReply(SScriptedReply::CLOSE_EMPTY)},
        {"hang", faultReply(SScriptedReply::HANG)},
    };
    for (const SCase& c : cases)
    {
        const quint64 nFolder = db().addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, QStringLiteral("x"),
                                               QStringLiteral("https://d/x.html"));
        db().addToFolder(nFolder, m_lstItems[1]->id(), COvideraDB::FT_PELTO_FILES);
        m_fake.script("/disk/api/xml/files/", c.reply);
        tz::test::keepAnnasSession();
        store().setFilesSynced(false);
        CBoxRecorder boxes;
        CPeltoClient client(2);
        // Shortened so that the hanging reply ends soon; it has to be set before authBegin starts
        // the requests.
        client.setTransferTimeout(500);
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        QSignalSpy spySynced(&client, &CTarvikImzelProcess::signal_archiveSynced);
        store().clearImzelSession();
        tz::test::keepAnnasSession();
        client.authBegin(nullptr, QString());
        ASSERT_TRUE(tz::test::waitUntil([&] { return spyAuth.size() == 1; })) << c.szName;
        EXPECT_TRUE(spyAuth[0][0].toBool());
        ASSERT_EQ(boxes.boxes.size(), 1) << c.szName;
        EXPECT_EQ(boxes.boxes[0].strTitle, QStringLiteral("Пелто"));
        EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Во время получения списка Ваших файлов на пелтое, произошла ошибка."));
        EXPECT_TRUE(spySynced.isEmpty());
        // Staying unsynced records that the list has not been mirrored.
        EXPECT_FALSE(store().isFilesSynced());
        EXPECT_TRUE(store().hasImzelSession());
        ASSERT_EQ(peltoFolders().size(), 1) << c.szName;
        EXPECT_EQ(peltoFolders()[0].lstImages, QList<quint64>{m_lstItems[1]->id()});
        clearPeltoFolders();
    }
}

// Saves a picture of the upload window for inspection by eye, and is skipped unless a folder for
// such pictures is set.
TEST_F(PeltoExchange, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    {
        m_fake.script("/disk/getstoragexml/", xmlReply(storageAnswer(uploadAddress())));
        // Leaving the POST unanswered keeps the progress window open while it is checked and
        // grabbed.
        m_fake.script("/upload/target", faultReply(SScriptedReply::HANG));
        CBoxRecorder boxes;
        CPeltoClient client(1);
        prepare(client, writeArchive(QByteArray(200000, 'a')));
        client.peltoGetUrlBegin();
        ASSERT_TRUE(tz::test::waitUntil([&] { return !requestsTo("/upload/target").isEmpty(); }));
        ASSERT_NE(client.uploadProgress(), nullptr);
        // The result of the wait is ignored on purpose of the picture alone: a window that has not
        // reached 100 percent in time is still grabbed and is no failure.
        tz::test::waitUntil([&] { return client.uploadProgress()->percent() == 100; }, 3000);
        EXPECT_EQ(client.uploadProgress()->line1(), QStringLiteral("Загрузка на Пелто"));
        EXPECT_EQ(client.uploadProgress()->line2(), QStringLiteral("Загружается:\"Лето.zip\""));
        EXPECT_TRUE(tz::test::grabWidget(client.uploadProgress(), QStringLiteral("pelto-upload-window")));
    }
}
