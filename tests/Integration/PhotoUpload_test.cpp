// The photo upload against the local test service: per picture the session check, photo-start, the
// pieces, the checksum and the finish; failures, the retry question and the resume; progress; cancel.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/CTarvikImzelProgress.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/WidgetGrab.h"
#include "CTrayIcon.h"
#include <QPushButton>

namespace
{
using tz::test::SRecordedRequest;
using tz::test::SScriptedReply;

CSettings& store()
{
    return tz::test::initialisedSettings();
}

using tz::test::field;
using tz::test::filePart;
using tz::test::okReply;

// Writes into the same settings store the client reads its export options from. A value set here
// outlives the test that set it, which is why SetUp puts each option used in this fixture back to
// a known value first.
void setOption(const char* szKey, const QVariant& value)
{
    store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QString::fromLatin1(szKey), value);
}

// Opens up the protected side of the process for the tests: photoBytesDone() is made callable, and
// the setters write the upload's counters directly. That lets the progress arithmetic be checked
// with sizes of gigabytes without sending a byte.
class CUploadClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    using CTarvikImzelProcess::photoBytesDone;
    // Puts the client in the middle of a file: which picture is current, the size of the file
    // really being sent (the downscaled copy if there is one) as text, and how many of its bytes
    // have gone.
    void setWorking(int nCurrent, const QString& strFileSize, qint64 nFileBytesSent)
    {
        m_nCurrentItem = nCurrent;
        m_strFileSize = strFileSize;
        m_nFileBytesSent = nFileBytesSent;
    }
    void setTotal(qint64 nTotal) { m_nBytesTotal = nTotal; }
    void emitProgress() { updateUploadProgress(); }
};

// Holds what one upload test needs: a temporary picture folder, the fake service, the scripted
// sign-in dialog and the links that a finished upload hands out. The helpers share
// m_nFirstUploadRequest, the position in the service's request log where the upload proper begins.
class PhotoUpload : public ::testing::Test
{
protected:
    // The settings must be ready before anything touches store(), and the service must be serving
    // before its replies are scripted. The scripted album id 31 comes back later in the tests as
    // the album the pictures are sent to.
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        store().clearImzelSession();
        for (const char* szKey : {"forbindComments", "adultFotos", "doNotShowOriginal", "doNotShowInNew", "limitPublic", "noVote"})
            setOption(szKey, false);
        setOption("whoSeeFoto", 0);
        setOption("bigFotoWhatDo", 0);
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(tz::test::serveHere(m_fake)) << m_fake.error().toStdString();
        m_dialog.nSignIns = 1000;
        tz::test::scriptPhotoSignIn(m_fake, "<response><album id=\"31\"><title>Лето</title></album></response>");
        tz::test::scriptPhotoUploads(m_fake);
        // Takes the place of the links window, so a finished upload adds an entry to m_lstLinks
        // instead of waiting for a user. The runner is static and the lambda holds this fixture's
        // address, so TearDown has to take it away before the fixture is destroyed.
        CTarvikImzelProcess::setUploadLinksRunner([this](QWidget*, const SUploadLinks& links) { m_lstLinks << links; });
    }
    // Undoes what would leak into the next test: the static runner, the stored session, the
    // downscaling option and any copies left in the resize folder.
    void TearDown() override
    {
        CTarvikImzelProcess::setUploadLinksRunner(nullptr);
        store().clearImzelSession();
        setOption("bigFotoWhatDo", 0);
        QDir(CTarvikImzelProcess::resizeFolder()).removeRecursively();
    }
    // Each folder name gives a separate set of files under the temporary folder. Tests that loop
    // over cases pass a different name per case, so one case's altered or deleted files never
    // serve as another's input.
    QList<ImageItemContainer> pictures(int nCount, const QString& strFolder = QStringLiteral("pictures"))
    {
        return tz::test::cataloguedPictures(m_dir.filePath(strFolder), nCount);
    }
    // Signs in (operation 0), uploads the pictures and waits for the end; the signal's value, or -1.
    int upload(CUploadClient& client, const QList<ImageItemContainer>& lstItems)
    {
        // A sign-in that fails or never reports gives -2, which keeps it apart from the -1 of an
        // upload that did not end and from the 0 of one that ended with signal_Done(false).
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(nullptr, QString());
        if (!tz::test::waitUntil([&] { return !spyAuth.isEmpty(); }) || !spyAuth[0][0].toBool())
            return -2;
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        // Taken after the sign-in and before upload(), so that uploadRequests(), steps() and
        // ofType() leave out the sign-in's own requests. Moving it also hides the requests of
        // earlier cases when a test uploads several times.
        m_nFirstUploadRequest = int(m_fake.requests().size());
        client.upload(nullptr, lstItems);
        if (!tz::test::waitUntil([&] { return !spyDone.isEmpty(); }, 60000))
            return -1;
        return spyDone[0][0].toBool() ? 1 : 0;
    }
    // The upload's requests ("check", "photo-start", ...), in order.
    QList<SRecordedRequest> uploadRequests() const { return m_fake.requests().mid(m_nFirstUploadRequest); }
    // Gives the upload as a list of short names. The session check is known by its path; other
    // requests go by their "query-type" field, and one without that field appears as an empty
    // string, as the repeated sign-in does in the stale session test.
    QStringList steps() const
    {
        QStringList lst;
        for (const SRecordedRequest& request : uploadRequests())
            lst << (request.path() == "/xml/login/" ? QStringLiteral("check") : QString::fromLatin1(field(request.body, "query-type")));
        return lst;
    }
    // Keeps the order of arrival, so index i of "photo-start" is the i-th start the service saw,
    // repeated ones included.
    QList<SRecordedRequest> ofType(const QByteArray& type) const
    {
        QList<SRecordedRequest> lst;
        for (const SRecordedRequest& request : uploadRequests())
            if (field(request.body, "query-type") == type)
                lst << request;
        return lst;
    }
    // Replaces the content on disk after the picture was catalogued; nothing here updates the
    // catalogue. The QFile closes when the function returns, so the bytes are written out before
    // an upload reads them. A failed open ends only this helper, not the calling test.
    void setFileBytes(const ImageItemContainer& item, const QByteArray& data)
    {
        ImageItemContainer copy = item;
        QFile file(copy->name(true));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    QTemporaryDir m_dir;
    tz::test::CFakeServices m_fake;
    tz::test::SSignInDialogScript m_dialog;
    QList<SUploadLinks> m_lstLinks;
    int m_nFirstUploadRequest = 0;
};

// Fills a buffer so that misplaced pieces show. i * 7 alone would repeat every 256 bytes, and i /
// 251 shifts it slowly: byte 0 is 0, but byte 64000 is (448000 + 254) & 0xff = 254. Two pieces in
// the wrong order, or the first one sent twice, therefore cannot add up to the original data.
QByteArray pattern(int nSize)
{
    QByteArray data(nSize, Qt::Uninitialized);
    for (int i = 0; i < nSize; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}
} // namespace

// Follows one picture through the whole exchange and checks how the requests refer to each other:
// the MD5 and post id of the start, the cookie on the later requests, and the offsets. 100,000
// bytes is chosen to need one full piece of 64,000 and a shorter one of 36,000.
TEST_F(PhotoUpload, OnePictureAsRecorded)
{
    tz::test::CBoxRecorder boxes;
    const QList<ImageItemContainer> lstItems = pictures(1);
    ASSERT_EQ(lstItems.size(), 1);
    const QByteArray data = pattern(100'000);
    setFileBytes(lstItems[0], data);
    CUploadClient client(0);
    ASSERT_EQ(upload(client, lstItems), 1);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(steps(), (QStringList{QStringLiteral("check"), QStringLiteral("photo-start"), QStringLiteral("photo-piece"),
                                    QStringLiteral("photo-piece"), QStringLiteral("photo-checksum"), QStringLiteral("photo-finish")}));
    const QList<SRecordedRequest> lst = uploadRequests();
    const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    const SRecordedRequest& start = lst[1];
    EXPECT_EQ(start.method, QByteArray("POST"));
    // The start announces the whole file's length in both size fields; the 64,000-byte split
    // appears only in the piece requests below.
    EXPECT_EQ(field(start.body, "piece-size"), QByteArray("100000"));
    EXPECT_EQ(field(start.body, "file-size"), QByteArray("100000"));
    EXPECT_EQ(field(start.body, "checksum"), md5);
    // Captures the 13 digits of the post id, none of them zero. They are generated for each start,
    // so the checks below build their expected values from the captured text instead of a
    // constant.
    const QRegularExpression reStart(QStringLiteral("^/upload\\?post_id=anna\\.([1-9]{13})&ui=[^&]+&ver=1\\.1\\.0\\.35709&os=WINNT&tvsoft=kolvant$"));
    const QRegularExpressionMatch match = reStart.match(QString::fromLatin1(start.target));
    ASSERT_TRUE(match.hasMatch()) << start.target.constData();
    const QString strPostId = match.captured(1);
    const QByteArray description = filePart(start.body, "client-xml", "data.xml");
    // The cookie attribute is the file's MD5 with the post id appended directly, so description
    // and address must carry the same id.
    EXPECT_TRUE(description.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<client-upload md5=\"" + md5 + "\" cookie=\"" + md5 +
                                       strPostId.toLatin1() + "\"><filename>p0.jpg</filename>"));
    EXPECT_TRUE(description.contains("<albumId>31</albumId>"));
    EXPECT_TRUE(start.header("Content-type").startsWith("multipart/form-data; boundary=_____tarvik_photo_010203"));
    // Pieces and checksum are addressed by the post id alone, while the finish goes to the full
    // address of the start, with its additional parameters.
    const QByteArray pieceTarget = "/upload?post_id=anna." + strPostId.toLatin1();
    const QList<SRecordedRequest> pieces = ofType("photo-piece");
    ASSERT_EQ(pieces.size(), 2);
    QByteArray received;
    // Checks offsets 0 and 64000 and joins the fragments in order of arrival. Comparing the joined
    // bytes with the original proves that nothing was lost, doubled or swapped at the cut.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(pieces[i].target, pieceTarget);
        EXPECT_EQ(field(pieces[i].body, "cookie"), QByteArray("UC1"));
        EXPECT_EQ(field(pieces[i].body, "offset"), QByteArray::number(i * 64000));
        received += filePart(pieces[i].body, "fragment", "frag.bin");
    }
    EXPECT_EQ(received, data);
    // A boundary of its own for every request.
    EXPECT_NE(pieces[0].header("Content-type"), pieces[1].header("Content-type"));
    const SRecordedRequest checksum = ofType("photo-checksum").constFirst();
    EXPECT_EQ(checksum.target, pieceTarget);
    EXPECT_EQ(field(checksum.body, "cookie"), QByteArray("UC1"));
    EXPECT_EQ(field(checksum.body, "size"), QByteArray("100000"));
    const SRecordedRequest finish = ofType("photo-finish").constFirst();
    EXPECT_EQ(finish.target, start.target);
    EXPECT_EQ(field(finish.body, "cookie"), QByteArray("UC1"));
    // The links are shown once per upload, after the last picture, and they name the album the
    // pictures went to.
    ASSERT_EQ(m_lstLinks.size(), 1);
    EXPECT_TRUE(m_lstLinks[0].strAlbum.endsWith(QStringLiteral("/users/anna/album/31/")));
    // After the end the client must be ready for another upload: its window is gone and its byte
    // counter is back at zero.
    EXPECT_EQ(client.uploadProgress(), nullptr);
    EXPECT_EQ(client.bytesSent(), 0);
}

// Checks the cut at the edges of the 64,000-byte piece. An exact multiple must not be followed by
// an empty piece (128,000 gives two, 64,000 gives one), and a single byte over the limit needs a
// piece of its own (64,001 gives 64,000 and 1).
TEST_F(PhotoUpload, PieceSizes)
{
    struct SCase
    {
        int nSize;
        QList<int> lstPieces;
    } const cases[] = {{128'000, {64'000, 64'000}}, {64'001, {64'000, 1}}, {64'000, {64'000}}, {1, {1}}};
    for (const SCase& c : cases)
    {
        tz::test::CBoxRecorder boxes;
        // Each case starts with a new client and no stored session, so nothing carries over from
        // the sign-in of the previous size.
        store().clearImzelSession();
        const QList<ImageItemContainer> lstItems = pictures(1, QStringLiteral("sizes%1").arg(c.nSize));
        setFileBytes(lstItems[0], pattern(c.nSize));
        CUploadClient client(0);
        ASSERT_EQ(upload(client, lstItems), 1) << c.nSize;
        const QList<SRecordedRequest> pieces = ofType("photo-piece");
        ASSERT_EQ(pieces.size(), c.lstPieces.size()) << c.nSize;
        // Running sum of the expected piece lengths: for 64,001 bytes the offsets are 0 and 64000,
        // and the sum ends at the file size that the checksum request must report.
        qint64 nOffset = 0;
        for (int i = 0; i < pieces.size(); ++i)
        {
            EXPECT_EQ(field(pieces[i].body, "offset"), QByteArray::number(nOffset));
            EXPECT_EQ(filePart(pieces[i].body, "fragment", "frag.bin").size(), c.lstPieces[i]);
            nOffset += c.lstPieces[i];
        }
        EXPECT_EQ(field(ofType("photo-checksum").constFirst().body, "size"), QByteArray::number(c.nSize));
    }
}

// Both cases end in the same question but fail at different points. An empty file still gets as
// far as a photo-start that announces 0 bytes, whereas a vanished one sends no photo-start at all;
// neither sends a piece.
TEST_F(PhotoUpload, AnEmptyFileVanishedOrUnreadablePictureAsksTheRetryQuestion)
{
    struct SCase
    {
        const char* szName;
        int nCase;
    } const cases[] = {{"0 bytes", 0}, {"vanished", 1}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        tz::test::CBoxRecorder boxes;
        store().clearImzelSession();
        const QList<ImageItemContainer> lstItems = pictures(1, QStringLiteral("bad%1").arg(c.nCase));
        // The file is emptied or removed only after it was catalogued, so the client is given a
        // valid item whose file no longer matches it.
        ImageItemContainer item = lstItems[0];
        if (c.nCase == 0)
            setFileBytes(item, QByteArray());
        else
            QFile::remove(item->name(true));
        CUploadClient client(0);
        // The recorder does not choose to continue here, so the single question ends the upload
        // with signal_Done(false).
        ASSERT_EQ(upload(client, lstItems), 0);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].strTitle, QStringLiteral("Ошибка"));
        EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Было выгружено 0 изображений из 1. Попытаться продолжить загрузку?"));
        EXPECT_TRUE(boxes.boxes[0].bPhotoIcon);
        EXPECT_TRUE(ofType("photo-piece").isEmpty());
        if (c.nCase == 0)
            EXPECT_EQ(field(ofType("photo-start").constFirst().body, "file-size"), QByteArray("0"));
        else
            EXPECT_TRUE(ofType("photo-start").isEmpty());
    }
}

// Runs a full batch with downscaling on, where pictures 2 and 7 are the only ones large enough to
// need a copy. It covers the choice between copy and original, the removal of the copies, and the
// texts and preview announced for each picture.
TEST_F(PhotoUpload, TenPicturesEndWithTheLinksAndTheirCopiesGone)
{
    tz::test::CBoxRecorder boxes;
    setOption("bigFotoWhatDo", 3);
    // Two of them big enough to be downscaled, written before they are catalogued.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("pictures"))));
    for (int i : {2, 7})
        ASSERT_TRUE(tz::test::writePicture(tz::test::quadrantImage(QSize(1600, 1200), Qt::red, Qt::green, Qt::blue, Qt::white),
                                           m_dir.filePath(QStringLiteral("pictures/p%1.jpg").arg(i)), FIF_JPEG, 90));
    const QList<ImageItemContainer> lstItems = pictures(10);
    ASSERT_EQ(lstItems.size(), 10);
    // Sizes of the files as they lie on disk before the upload, against which the announced
    // "file-size" values are compared.
    QList<qint64> lstOriginal;
    for (ImageItemContainer item : lstItems)
        lstOriginal << QFileInfo(item->name(true)).size();
    ImageItemContainer big = lstItems[2];
    // Confirms that cataloguing took up the big file written above. If it had been replaced by a
    // generated one, the downscaling checks would test nothing.
    ASSERT_EQ(big->width(), 1600);
    CUploadClient client(0);
    QSignalSpy spyLines(&client, &CTarvikImzelProcess::signal_ChangePhoto);
    ASSERT_EQ(upload(client, lstItems), 1);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(ofType("photo-finish").size(), 10);
    EXPECT_EQ(ofType("photo-start").size(), 10);
    EXPECT_EQ(m_lstLinks.size(), 1);
    EXPECT_EQ(client.uploadProgress(), nullptr);
    EXPECT_TRUE(QDir(CTarvikImzelProcess::resizeFolder()).entryList(QDir::Files).isEmpty());
    // The big ones went as their 640 x 480 copies, the others as they are.
    const QList<SRecordedRequest> starts = ofType("photo-start");
    // Compares two truth values: the announced size must equal the original's for every picture
    // except 2 and 7, and must differ for those two.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(field(starts[i].body, "file-size") == QByteArray::number(lstOriginal[i]), i != 2 && i != 7) << i;
    // Each picture announced with its name and the count done.
    ASSERT_GE(spyLines.size(), 10);
    // The announcement comes before the picture is sent, so the entry with index 3 names p3.jpg
    // while the count says 3 of 10 done.
    EXPECT_EQ(spyLines[3][1].toString(), QStringLiteral("Загружается:\"p3.jpg\""));
    EXPECT_EQ(spyLines[3][2].toString(), QStringLiteral("Загружено 3 из 10 фото"));
    const QPixmap preview = spyLines[3][0].value<QPixmap>();
    EXPECT_FALSE(preview.isNull());
    // The preview is fitted into a square of 100 pixels with its proportions kept, so at least one
    // side must reach 100. A 4:3 picture, for example, gives 100 x 75.
    EXPECT_LE(preview.width(), 100);
    EXPECT_LE(preview.height(), 100);
    EXPECT_TRUE(preview.width() == 100 || preview.height() == 100);
}

// Sends one fault at a time into one step of the exchange and checks how it is reported. A
// transport failure, an empty answer or an HTTP error gets the connection title; an answer that
// arrives but refuses or cannot be understood gets the error title, with an explanation in front
// for the refusal codes listed.
TEST_F(PhotoUpload, RepliesAndFaults)
{
    auto refused = [](int nException) {
        return okReply(QByteArray("<response status=\"error\" exception=\"") + QByteArray::number(nException) + "\"/>");
    };
    SScriptedReply empty = okReply("");
    // The body claims success on purpose, so this case passes only if the HTTP status alone is
    // enough to make the step fail.
    SScriptedReply status500 = okReply("<response status=\"ok\"/>");
    status500.nStatus = 500;
    SScriptedReply dropped;
    dropped.eFault = SScriptedReply::CLOSE_EMPTY;
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    SScriptedReply garbage;
    garbage.eFault = SScriptedReply::GARBAGE;
    // Each case uploads two pictures and fails on the first, so the count is 0 of 2 whichever step
    // was hit. A refusal's own sentence goes in front of this text.
    const QString strLost = QStringLiteral("Было выгружено 0 изображений из 2. Попытаться продолжить загрузку?");
    struct SCase
    {
        const char* szName;
        const char* szKind;
        SScriptedReply reply;
        const char* szTitle;
        QString strText;
    } const cases[] = {
        {"start empty", "photo-start", empty, "Разрыв соединения", strLost},
        {"piece dropped", "photo-piece", dropped, "Разрыв соединения", strLost},
        {"checksum 500", "photo-checksum", status500, "Разрыв соединения", strLost},
        {"finish hang", "photo-finish", hang, "Разрыв соединения", strLost},
        {"start garbage", "photo-start", garbage, "Разрыв соединения", strLost},
        {"start not XML", "photo-start", okReply("<<garbage"), "Ошибка", strLost},
        {"start refused 7", "photo-start", refused(7), "Ошибка", QStringLiteral("Вы не зарегистрированы на Тарвик.Имзел. ") + strLost},
        {"piece refused 1", "photo-piece", refused(1),
         "Ошибка", QStringLiteral("Некорректный формат файла. Пожалуйста, выберите файл, содержащий изображение. ") + strLost},
        {"finish refused 3", "photo-finish", refused(3), "Ошибка",
         QStringLiteral("Указанный альбом не существует. Пожалуйста, обновите список альбомов. ") + strLost},
        {"finish malformed", "photo-finish", okReply("<answer/>"), "Ошибка", strLost},
    };
    int nCase = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        tz::test::CBoxRecorder boxes;
        store().clearImzelSession();
        // The fault is bound to one "query-type", so the steps before it still get their good
        // answers and the exchange really reaches the step under test.
        m_fake.script("/upload", c.reply, c.szKind);
        const QList<ImageItemContainer> lstItems = pictures(2, QStringLiteral("faults%1").arg(nCase++));
        CUploadClient client(0);
        // Without a limit on the transfer, the hanging finish would keep the upload open until
        // upload() gives up and returns -1 instead of 0.
        client.setTransferTimeout(1500);
        ASSERT_EQ(upload(client, lstItems), 0);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].strTitle, QString::fromUtf8(c.szTitle));
        EXPECT_EQ(boxes.boxes[0].strText, c.strText);
        EXPECT_TRUE(boxes.boxes[0].bPhotoIcon);
        EXPECT_TRUE(boxes.boxes[0].bContinueButton);
        EXPECT_TRUE(m_lstLinks.isEmpty());
        EXPECT_EQ(client.uploadProgress(), nullptr);
        // A failed checksum never goes on to the finish.
        EXPECT_TRUE(ofType("photo-finish").isEmpty() || QByteArray(c.szKind) == "photo-finish");
        // Puts the good answer back before the next case, because the scripted reply would
        // otherwise stay in force. The answer to photo-start has to carry the cookie, since the
        // pieces, the checksum and the finish send it back.
        m_fake.script("/upload", okReply(QByteArray("<response status=\"ok\"") +
                                    (QByteArray(c.szKind) == "photo-start" ? " cookie=\"UC1\"/>" : "/>")),
                      c.szKind);
    }
    // Any non-empty answer to the checksum goes on to the finish.
    tz::test::CBoxRecorder boxes;
    store().clearImzelSession();
    // The checksum's answer is not parsed the way the others are: this text is no XML, yet the
    // upload must still succeed.
    m_fake.script("/upload", okReply("whatever"), "photo-checksum");
    CUploadClient client(0);
    ASSERT_EQ(upload(client, pictures(1, QStringLiteral("anyChecksum"))), 1);
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

// Checks that choosing to continue repeats only the interrupted picture. Ten pictures are sent,
// the connection is closed once during the fourth, and the request log must then show one
// additional start and nothing sent twice under the same post id.
TEST_F(PhotoUpload, ADropAfterThreePicturesResumesAtTheFourth)
{
    // Passing true makes the recorder press the continue button, so the same upload() call runs on
    // through the question to a successful end.
    tz::test::CBoxRecorder boxes(true);
    const QList<ImageItemContainer> lstItems = pictures(10);
    for (int i = 0; i < 10; ++i)
        setFileBytes(lstItems[i], pattern(70'000 + i));
    // The fourth picture's first piece finds the connection closed without an answer, once.
    int nDrops = 0;
    // Asked about each request: returning true sends the reply filled in here, returning false
    // leaves the scripted one in place. The hook holds references to local variables, so it is
    // removed again once the upload has ended.
    m_fake.fnAnswer = [&](const SRecordedRequest& request, SScriptedReply& reply) {
        // The nDrops test limits the fault to a single request. If the network layer repeated the
        // piece by itself, the repeat would be answered normally and then show up as a count of 2
        // in mapPieces.
        if (nDrops > 0 || field(request.body, "query-type") != "photo-piece" || field(request.body, "offset") != "0")
            return false;
        int nStarts = 0;
        for (const SRecordedRequest& seen : m_fake.requests())
            nStarts += field(seen.body, "query-type") == "photo-start" ? 1 : 0;
        // Four starts in the log mean that the fourth picture is being sent for the first time.
        // The resumed attempt is the fifth start.
        if (nStarts != 4)
            return false;
        ++nDrops;
        reply.eFault = SScriptedReply::CLOSE_EMPTY;
        return true;
    };
    CUploadClient client(0);
    ASSERT_EQ(upload(client, lstItems), 1);
    m_fake.fnAnswer = nullptr;
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].strTitle, QStringLiteral("Разрыв соединения"));
    EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Было выгружено 3 изображения из 10. Попытаться продолжить загрузку?"));
    // The fourth went again from its first byte under a new post id; the first three never again.
    const QList<SRecordedRequest> starts = ofType("photo-start");
    // Ten pictures plus the second attempt at the fourth. Entries 3 and 4 are therefore both
    // p3.jpg, under different addresses.
    ASSERT_EQ(starts.size(), 11);
    EXPECT_EQ(filePart(starts[3].body, "client-xml", "data.xml").mid(0, 200).contains("p3.jpg"), true);
    EXPECT_TRUE(filePart(starts[4].body, "client-xml", "data.xml").contains("<filename>p3.jpg</filename>"));
    EXPECT_NE(starts[3].target, starts[4].target);
    EXPECT_EQ(ofType("photo-finish").size(), 10);
    // Every piece seen once, the dropped one included: Qt sent none of them again on its own.
    EXPECT_EQ(nDrops, 1);
    // Keyed by address and offset, so the two attempts at the fourth picture count separately
    // because each has its own post id.
    QMap<QByteArray, int> mapPieces;
    for (const SRecordedRequest& piece : ofType("photo-piece"))
        ++mapPieces[piece.target + '@' + field(piece.body, "offset")];
    for (auto it = mapPieces.cbegin(); it != mapPieces.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().constData();
    // Two pieces for each of the ten finished pictures, plus the dropped first piece under the
    // abandoned post id: 21.
    EXPECT_EQ(mapPieces.size(), 10 * 2 + 1);
    // Each picture's session checked before it: ten plus the resume.
    EXPECT_EQ(steps().count(QStringLiteral("check")), 11);
}

// Cancels by the window's button and by the tray's signal, which must behave alike: one message
// instead of the retry question, signal_Done(false), no links, the current item back at 0 and the
// downscaled copy deleted.
TEST_F(PhotoUpload, CancelAbortsThePieceInFlight)
{
    for (bool bTray : {false, true})
    {
        SCOPED_TRACE(bTray ? "tray" : "button");
        tz::test::CBoxRecorder boxes;
        store().clearImzelSession();
        // Together with a picture of 1600 x 1200 this option makes the client write a copy.
        // Without one, the check that cancelling cleans the resize folder would prove nothing.
        setOption("bigFotoWhatDo", 1);
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("cancel%1").arg(bTray))));
        ASSERT_TRUE(tz::test::writePicture(tz::test::quadrantImage(QSize(1600, 1200), Qt::red, Qt::green, Qt::blue, Qt::white),
                                           m_dir.filePath(QStringLiteral("cancel%1/p0.jpg").arg(bTray)), FIF_JPEG, 90));
        const QList<ImageItemContainer> lstItems = pictures(1, QStringLiteral("cancel%1").arg(bTray));
        SScriptedReply hang;
        hang.eFault = SScriptedReply::HANG;
        // The piece is never answered, which holds the request open for as long as the test needs
        // to cancel it.
        m_fake.script("/upload", hang, "photo-piece");
        CUploadClient client(0);
        // The sign-in and the start are written out here because upload() returns only when the
        // upload has ended, and this test has to act in the middle of it.
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(nullptr, QString());
        ASSERT_TRUE(tz::test::waitUntil([&] { return !spyAuth.isEmpty(); }));
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        m_nFirstUploadRequest = int(m_fake.requests().size());
        client.upload(nullptr, lstItems);
        // Cancelling has to wait until the service has seen the piece; earlier, a different step
        // would be interrupted. At this point the copy exists and the window is open, as the next
        // checks confirm.
        ASSERT_TRUE(tz::test::waitUntil([&] { return !ofType("photo-piece").isEmpty(); }));
        EXPECT_EQ(QDir(CTarvikImzelProcess::resizeFolder()).entryList(QDir::Files).size(), 1);
        ASSERT_NE(client.uploadProgress(), nullptr);
        if (bTray)
            emit CTrayIcon::getInstance().signal_CancelExport();
        else
            client.uploadProgress()->findChild<QPushButton*>(QStringLiteral("pb_Cancel"))->click();
        ASSERT_TRUE(tz::test::waitUntil([&] { return !spyDone.isEmpty(); }));
        EXPECT_FALSE(spyDone[0][0].toBool());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Операция была отменена"));
        EXPECT_EQ(client.currentItem(), 0);
        EXPECT_TRUE(QDir(CTarvikImzelProcess::resizeFolder()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(m_lstLinks.isEmpty());
        // The hanging reply would still apply to the second round, so the good one is restored.
        m_fake.script("/upload", okReply("<response status=\"ok\"/>"), "photo-piece");
        setOption("bigFotoWhatDo", 0);
    }
}

// When the check before the second picture finds the session gone, the client signs in again by
// itself and carries on with that picture. The user sees the reason in the sign-in dialog, not in
// a message box.
TEST_F(PhotoUpload, AStaleSessionSignsInAgainAndResumesAtTheCurrentPicture)
{
    tz::test::CBoxRecorder boxes;
    const QList<ImageItemContainer> lstItems = pictures(2);
    // The second picture's check finds the session gone, once.
    bool bStale = false;
    // Steps in at the first session check after one finished picture and answers with a cookie of
    // another id. The flag is essential: the check that follows the new sign-in also sees one
    // finish, and without the flag it would be turned down as well, over and over.
    m_fake.fnAnswer = [&](const SRecordedRequest& request, SScriptedReply& reply) {
        if (bStale || request.path() != "/xml/login/" || ofType("photo-finish").size() != 1)
            return false;
        bStale = true;
        reply = okReply("<r><cookie id=\"other\">x</cookie></r>");
        return true;
    };
    CUploadClient client(0);
    ASSERT_EQ(upload(client, lstItems), 1);
    m_fake.fnAnswer = nullptr;
    EXPECT_TRUE(m_dialog.lstErrors.contains(QStringLiteral("Авторизация устарела, пожалуйста, авторизуйтесь повторно.")));
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // Five steps for the first picture, the failed check, the sign-in, then a fresh check and the
    // second picture from its start. The first picture does not appear again.
    EXPECT_EQ(steps(), (QStringList{QStringLiteral("check"), QStringLiteral("photo-start"), QStringLiteral("photo-piece"),
                                    QStringLiteral("photo-checksum"), QStringLiteral("photo-finish"), QStringLiteral("check"),
                                    QString(), QStringLiteral("check"), QStringLiteral("photo-start"), QStringLiteral("photo-piece"),
                                    QStringLiteral("photo-checksum"), QStringLiteral("photo-finish")}));
    // The empty step is the sign-in (no "query-type"); no albums were read again.
    EXPECT_EQ(uploadRequests()[6].path(), QByteArray("/vorna"));
    EXPECT_EQ(ofType("photo-finish").size(), 2);
}

// Checks the progress figures without a transfer. Progress is counted in the sizes the catalogue
// holds, so the bytes sent of a smaller copy have to be scaled up to its original. The sizes add
// up to more than a signed 32-bit number can hold.
TEST_F(PhotoUpload, ProgressCountsCatalogueSizes)
{
    const QList<ImageItemContainer> lstItems = pictures(3);
    COvideraDB& db = COvideraDB::getInstance();
    const qint64 sizes[] = {5'000'000, 1'500'000'000, 1'500'000'000};
    for (int i = 0; i < 3; ++i)
    {
        ImageItemContainer item = lstItems[i];
        // Writes an invented size for a small generated picture, then reports the change so that
        // the items used below show it.
        db.setMetadataW(item->id(), COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(sizes[i]), 0);
        CContentProvider::getInstance().notifyImage(item->id(), false, 0);
    }
    CUploadClient client(0);
    client.setItems(lstItems);
    // Set by hand because no upload runs here to add it up: 5,000,000 + 2 x 1,500,000,000.
    client.setTotal(3'005'000'000LL);
    QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Progress);
    // Option 2: a 5,000,000-byte picture whose copy is 500,000 bytes, after 256,000 copy bytes.
    setOption("bigFotoWhatDo", 2);
    client.setWorking(0, QStringLiteral("500000"), 256'000);
    // 256,000 of 500,000 copy bytes is 51.2 percent, and that share of the original's 5,000,000
    // bytes is 2,560,000.
    EXPECT_EQ(client.photoBytesDone(), 2'560'000);
    // Without downscaling the file's own bytes count.
    setOption("bigFotoWhatDo", 0);
    EXPECT_EQ(client.photoBytesDone(), 256'000);
    // Over 3 GB the percent stays in range.
    client.setWorking(2, QStringLiteral("1500000000"), 1'400'000'000);
    client.emitProgress();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][1].toLongLong(), 5'000'000LL + 1'500'000'000LL + 1'400'000'000LL);
    EXPECT_EQ(spy[0][0].toInt(), 96);
    EXPECT_EQ(client.bytesSent(), 0);
    setOption("bigFotoWhatDo", 0);
}

// Operation 3 creates an album of its own before it sends the pictures. The service gives that
// album a negative id, which has to survive in two different forms: unsigned in the upload
// description and signed in the link.
TEST_F(PhotoUpload, ASlideShowEndToEnd)
{
    tz::test::CBoxRecorder boxes;
    m_fake.script("/upload", okReply("<response><album id=\"-5\"><title>Слайдшоу</title></album></response>"), "photo-command:create-album");
    // Answers the slideshow dialog without opening it. The runner is static, so it is taken away
    // again after the upload.
    CTarvikImzelProcess::setSlideshowDialogRunner([](QWidget*, QString&) { return 2; });
    QWidget parent;
    CUploadClient client(3);
    QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
    client.authBegin(&parent, QString());
    ASSERT_TRUE(tz::test::waitUntil([&] { return !spyAuth.isEmpty(); }));
    QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
    m_nFirstUploadRequest = int(m_fake.requests().size());
    client.upload(&parent, pictures(2));
    ASSERT_TRUE(tz::test::waitUntil([&] { return !spyDone.isEmpty(); }));
    CTarvikImzelProcess::setSlideshowDialogRunner(nullptr);
    EXPECT_TRUE(spyDone[0][0].toBool());
    // The first request after the mark is the creation of the album, ahead of any session check or
    // picture.
    EXPECT_TRUE(uploadRequests()[0].body.contains("<album access=\"public\">\n<title>" + QStringLiteral("Слайдшоу").toUtf8()));
    EXPECT_EQ(ofType("photo-finish").size(), 2);
    for (const SRecordedRequest& start : ofType("photo-start"))
        EXPECT_TRUE(filePart(start.body, "client-xml", "data.xml").contains("<albumId>18446744073709551611</albumId>"));
    ASSERT_EQ(m_lstLinks.size(), 1);
    EXPECT_TRUE(m_lstLinks[0].strAlbum.endsWith(QStringLiteral("/users/anna/album/-5/")));
}

// Produces pictures of the upload window and the retry question for a person to look at, and runs
// only when a folder for them is set. The few checks make sure that the moment for the grab was
// really reached.
TEST_F(PhotoUpload, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    tz::test::CBoxRecorder boxes;
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("look"))));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(tz::test::writePicture(tz::test::cameraLikeImage(QSize(1200, 800)), m_dir.filePath(QStringLiteral("look/p%1.jpg").arg(i)),
                                           FIF_JPEG, 90));
    const QList<ImageItemContainer> lstItems = pictures(4, QStringLiteral("look"));
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    bool bGrabbed = false;
    CUploadClient client(0);
    // Lets two of the four pictures finish and steps in at the third one's first piece, so that
    // the window is grabbed with progress to show. The client is declared before this hook because
    // the hook refers to it.
    m_fake.fnAnswer = [&](const SRecordedRequest& request, SScriptedReply& reply) {
        int nFinished = 0;
        for (const SRecordedRequest& seen : m_fake.requests())
            nFinished += field(seen.body, "query-type") == "photo-finish" ? 1 : 0;
        if (field(request.body, "query-type") != "photo-piece" || nFinished != 2)
            return false;
        if (!bGrabbed && client.uploadProgress())
        {
            bGrabbed = true;
            // Called directly so that the window brings its figures up to date before the grab
            // instead of waiting for its timer.
            client.uploadProgress()->slot_timer();
            tz::test::grabWidget(client.uploadProgress(), QStringLiteral("photo_upload_window"));
        }
        // Closing the connection after the grab is what brings up the retry question, which fnLook
        // then grabs. The recorder does not continue, so the upload ends with 0.
        reply.eFault = SScriptedReply::CLOSE_EMPTY;
        return true;
    };
    boxes.fnLook = [](QMessageBox& box) { tz::test::grabWidget(&box, QStringLiteral("photo_upload_retry")); };
    EXPECT_EQ(upload(client, lstItems), 0);
    m_fake.fnAnswer = nullptr;
    EXPECT_TRUE(bGrabbed);
}
