// Adding picture files to the catalogue: rows, links, file attributes, metadata, tags, calendar,
// thumbnails and the duplicate key; the header branch; the refill of a refresh.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include "CameraPicture.h"
#include "CatalogFixture.h"
#include "DB/ICatalogNotifier.h"
#include "PictureFiles.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TextFiles.h"
#include "tools/FileTime.h"

using namespace tz::test;

namespace
{
// What the catalogue told the provider, in order.
class CRecordingNotifier : public ICatalogNotifier
{
public:
    // Each callback becomes one line of text that starts with its own word, such as "folder 4" or
    // "reset 12", so tests can pick out one kind of call with filter().
    int notifyFolder(quint64 nFolderId) override
    {
        record(QStringLiteral("folder %1").arg(nFolderId));
        return 0;
    }
    void resetFolder(quint64 nFolderId) override { record(QStringLiteral("reset %1").arg(nFolderId)); }
    void notifyImage(quint64 nImageId, bool bReload, qint64 nDateTaken) override
    {
        // The flag is written as 1 or 0, as it is in the keywords line.
        record(QStringLiteral("image %1 %2 %3").arg(nImageId).arg(bReload).arg(nDateTaken));
    }
    void setKeywords(quint64 nImageId, const QStringList& lstTags, bool bAddOnly) override
    {
        record(QStringLiteral("keywords %1 %2 %3").arg(nImageId).arg(lstTags.join(QLatin1Char('|'))).arg(bAddOnly));
    }
    // Returns a copy taken under the lock, so a test can keep it and compare it with a later one
    // while further calls are recorded.
    QStringList calls()
    {
        std::lock_guard<std::mutex> lock(m_oLock);
        return m_lstCalls;
    }

private:
    // The callbacks all go through here, which keeps the list consistent if they arrive from more
    // than one thread.
    void record(const QString& strCall)
    {
        std::lock_guard<std::mutex> lock(m_oLock);
        m_lstCalls << strCall;
    }
    // Guards m_lstCalls. It is not recursive, so record() and calls() must not be called while it
    // is held.
    std::mutex m_oLock;
    QStringList m_lstCalls;
};

// A catalogue of the main program with a recording notifier.
class CAddImageTest : public CPictureFilesTest
{
protected:
    // Runs CCatalogTest::SetUp directly and then fills m_pDb itself, with default options. The
    // notifier is attached last, so whatever happens while the catalogue is opened is not
    // recorded.
    void SetUp() override
    {
        CCatalogTest::SetUp();
        COvideraDB::SOptions o;
        m_pDb = std::make_unique<COvideraDB>(o);
        ASSERT_TRUE(m_pDb->isOpened());
        m_pDb->setNotifier(&m_oNotifier);
    }
    // m_oNotifier belongs to this class and is destroyed before the members of its bases, m_pDb
    // among them. Detaching it first keeps the catalogue from holding a pointer to a dead object.
    void TearDown() override
    {
        m_pDb->setNotifier(nullptr);
        CPictureFilesTest::TearDown();
    }

    // Shortens addImage to what a test varies: the short name is taken from the path, and by
    // default the metadata is filled in, tags are allowed, no thumbnail is asked for and the
    // picture goes into folder 1. Returns the picture's id, or 0 when it was refused.
    quint64 add(const QString& strPath, bool* pbExisted = nullptr, bool bFill = true, bool bNoTags = false,
                _SImageCalendar* pCalendar = nullptr, bool bThumbnail = false, QList<quint64> lstFolders = {1})
    {
        return m_pDb->addImage(pbExisted, lstFolders, QFileInfo(strPath).fileName(), strPath, bFill, bNoTags, pCalendar,
                               bThumbnail);
    }
    // Gives "text|sort value" of one field, such as "48|48" for a width or "Canon|0" for a text
    // without a sort value. In SQL a NULL on either side would make the whole result NULL, so both
    // columns must be set.
    QString field(quint64 nId, int nField)
    {
        return value(*m_pDb,
                     QStringLiteral("SELECT SValue || '|' || SortingValue FROM Metadata "
                                    "WHERE IDItem=?1 AND IDMetaTag=?2"),
                     {nId, nField});
    }
    // The number comes out of the result's text; text that is no number counts as 0.
    int count(const QString& strSql, const SQL_VALUES& values = {}) { return value(*m_pDb, strSql, values).toInt(); }
    // The rows every picture leaves behind, for "nothing written" checks.
    QStringList everyRow()
    {
        // Taken before and after a call and compared as a whole, so a row that was added, removed
        // or altered in one of these tables shows up.
        QStringList lstRows;
        for (const char* szTable : {"Images", "FolderList", "Metadata", "FolderNames", "FolderTree"})
            lstRows << rows(*m_pDb, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(szTable)));
        // Thumbs is in a separate database and needs its own connection argument. The picture
        // bytes are left out of the comparison.
        lstRows << rows(*m_pDb, QStringLiteral("SELECT ID, ThumbOption FROM Thumbs"), COvideraDB::DBC_THUMBS);
        return lstRows;
    }
    // Builds the text that field() should return for a file attribute, where value and sort value
    // are the same number. An nWhich other than created or modified means the size. The file is
    // looked at now, so call this after the last change to it.
    QString fileStateText(const QString& strPath, int nWhich)
    {
        qint64 nCreated = 0;
        qint64 nModified = 0;
        g_fileTimes(strPath, &nCreated, &nModified);
        const qint64 nValue = nWhich == QLM::MF_CREATED    ? nCreated
                              : nWhich == QLM::MF_MODIFIED ? nModified
                                                           : QFileInfo(strPath).size();
        return QStringLiteral("%1|%1").arg(nValue);
    }

    CRecordingNotifier m_oNotifier;
};
} // namespace

TEST_F(CAddImageTest, ACameraPictureInTwoFolders)
{
    const QString strFile = picturePath(QStringLiteral("Лето/IMG_0001.JPG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(strFile).absolutePath()));
    ASSERT_TRUE(writeCameraPicture(strFile));
    // Starts as true so that the false below must have been written by addImage.
    bool bExisted = true;
    _SImageCalendar calendar;
    // Everything is asked for at once: metadata, tags, calendar, thumbnail and two folders, so the
    // steps are also checked against each other.
    const quint64 nId = add(strFile, &bExisted, true, false, &calendar, true, {1, 77});
    ASSERT_NE(nId, 0u);
    EXPECT_FALSE(bExisted);

    // The leading 2 is FreeImage's number for JPEG.
    EXPECT_EQ(rows(*m_pDb, QStringLiteral("SELECT OrigFormat, ShortName, FullPath FROM Images")),
              QStringList{QStringLiteral("2|IMG_0001.JPG|") + strFile});
    // FolderList also holds the links to tags and calendar days; TYPE 1 limits the result to the
    // two folders passed in.
    EXPECT_EQ(rows(*m_pDb, QStringLiteral("SELECT IDFolder, TYPE FROM FolderList WHERE TYPE=1 ORDER BY IDFolder")),
              (QStringList{"1|1", "77|1"}));

    // The file's attributes, then the Exif fields of the key map; width and height swapped by orientation 6.
    EXPECT_EQ(field(nId, QLM::MF_CREATED), fileStateText(strFile, QLM::MF_CREATED));
    EXPECT_EQ(field(nId, QLM::MF_MODIFIED), fileStateText(strFile, QLM::MF_MODIFIED));
    EXPECT_EQ(field(nId, QLM::MF_FILE_SIZE), fileStateText(strFile, QLM::MF_FILE_SIZE));
    // The number counts steps of 100 ns since 1601. 12,886,610,639 s less the 11,644,473,600 s up
    // to 1970 gives 1,242,137,039 s, which is 12 May 2009, 14:03:59 UTC, the day checked in the
    // calendar below.
    EXPECT_EQ(field(nId, QLM::MF_DATE_TAKEN), QStringLiteral("128866106390000000|128866106390000000"));
    EXPECT_EQ(field(nId, QLM::MF_DATE), QStringLiteral("%1|%1").arg(c_nCameraDate));
    EXPECT_EQ(field(nId, QLM::MF_MAKE), QStringLiteral("Canon|0"));
    EXPECT_EQ(field(nId, QLM::MF_EXPOSURE_TIME), QStringLiteral("1/250|0"));
    EXPECT_EQ(field(nId, QLM::MF_AUTHOR), QStringLiteral("Иван|0"));
    EXPECT_EQ(field(nId, QLM::MF_COMMENT), QStringLiteral("Привет|0"));
    EXPECT_EQ(field(nId, QLM::MF_ORIENTATION), QStringLiteral("6|0"));
    EXPECT_EQ(field(nId, QLM::MF_WIDTH), QStringLiteral("48|48"));
    EXPECT_EQ(field(nId, QLM::MF_HEIGHT), QStringLiteral("64|64"));

    // The camera's own thumbnail, as it is, to be turned by 270 degrees when read.
    EXPECT_EQ(rows(*m_pDb, QStringLiteral("SELECT ID, Width, Height, ThumbOption FROM Thumbs"), COvideraDB::DBC_THUMBS),
              QStringList{QStringLiteral("%1|16|12|271").arg(nId)});
    // The thumbnail is binary, so it is fetched as a blob through a row callback and not through
    // rows(), which gives text.
    QByteArray baStored;
    m_pDb->execW(COvideraDB::DBC_THUMBS, QStringLiteral("SELECT Thumb FROM Thumbs WHERE ID=?1"), {nId},
                 [&baStored](const CDBRow& row)
                 {
                     baStored = row.toBlob(0);
                     return 0;
                 });
    EXPECT_EQ(baStored, jpegBytes(16, 12));

    // The IPTC and XP tags (blank and control-character keywords make none), in the catalogue only, and
    // the calendar day.
    std::stack<QString> stkTags;
    // The names arrive on a stack, so the last one comes off first.
    m_pDb->keywordNames(nId, stkTags);
    QStringList lstTags;
    for (; !stkTags.empty(); stkTags.pop())
        lstTags.prepend(stkTags.top());
    // Sorting takes the order of the tags out of the comparison. It goes by character code: Latin
    // before Cyrillic, and the capital М before the small л.
    lstTags.sort();
    EXPECT_EQ(lstTags,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Море"), QStringLiteral("лето")}));
    // Sorted by id, the names come out as year, month, day, so the rows must have been created
    // from the outside in. The month has no leading zero.
    EXPECT_EQ(rows(*m_pDb, QStringLiteral("SELECT Name FROM FolderNames WHERE ID IN (?1, ?2, ?3) ORDER BY ID"),
                   COvideraDB::DBC_MAIN, {calendar.nYear, calendar.nMonth, calendar.nDay}),
              (QStringList{"2009", "5", "12"}));
    // The picture hangs on the day node and must be linked to it exactly once.
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM FolderList WHERE IDImage=?1 AND IDFolder=?2"), {nId, calendar.nDay}),
        1);

    // The key is short name, file size and date taken, joined by underscores. The path has no part
    // in it.
    EXPECT_EQ(value(*m_pDb, QStringLiteral("SELECT Hash FROM Images")),
              QStringLiteral("IMG_0001.JPG_%1_128866106390000000").arg(QFileInfo(strFile).size()));

    // Each tag's count is dropped, the tag root told once; nothing goes to the tag setter, which would
    // write the file.
    const QStringList lstCalls = m_oNotifier.calls();
    // Four resets for the four tags a, b, Море and лето, but a single message for their common
    // root, folder 4.
    EXPECT_EQ(lstCalls.filter(QStringLiteral("reset ")).size(), 4);
    EXPECT_EQ(lstCalls.filter(QStringLiteral("folder 4")).size(), 1);
    EXPECT_TRUE(lstCalls.filter(QStringLiteral("keywords ")).isEmpty()) << qPrintable(lstCalls.join(", "));
}

// The path decides whether a picture is known. The second call asks for a thumbnail and for
// folders 2 and 3 as well, and none of it is carried out: no link, no thumbnail and no message is
// added.
TEST_F(CAddImageTest, AKnownPathAnswersItsIdAndWritesNothing)
{
    const QString strFile = picturePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(writeCameraPicture(strFile));
    const quint64 nId = add(strFile);
    ASSERT_NE(nId, 0u);
    const QStringList lstBefore = everyRow();
    const QStringList lstCallsBefore = m_oNotifier.calls();
    // Starts as false, the opposite of the expected answer.
    bool bExisted = false;
    EXPECT_EQ(add(strFile, &bExisted, true, false, nullptr, true, {1, 2, 3}), nId);
    EXPECT_TRUE(bExisted);
    EXPECT_EQ(everyRow(), lstBefore);
    EXPECT_EQ(m_oNotifier.calls(), lstCallsBefore);
}

TEST_F(CAddImageTest, FilesThatAreNotUsablePicturesLeaveNoRow)
{
    const QString strText = picturePath(QStringLiteral("notes.jpg"));
    ASSERT_TRUE(writeFile(strText, "just text"));
    const QString strHuge = picturePath(QStringLiteral("huge.jpg"));
    ASSERT_TRUE(writePicture(quadrantImage(QSize(32, 32), Qt::red, Qt::green, Qt::blue, Qt::white), strHuge, FIF_JPEG));
    // The file really holds 32 x 32 pixels; the header alone claims 225 million, so the refusal
    // must rest on the claimed size.
    ASSERT_TRUE(setHeaderPixelSize(strHuge, 15000, 15000));
    const QString strGif = picturePath(QStringLiteral("a.gif"));
    ASSERT_TRUE(writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white), strGif, FIF_GIF));
    // 6000 x 6000 is 36 million pixels, far fewer than in the JPEG above, and is refused for a GIF
    // all the same.
    ASSERT_TRUE(setHeaderPixelSize(strGif, 6000, 6000));
    // Taken before the first add, so the rows a fresh catalogue starts with are not mistaken for
    // leftovers.
    const QStringList lstBefore = everyRow();

    // A refused picture must also set the flag, to false, and not leave the old value standing.
    bool bExisted = true;
    EXPECT_EQ(add(strText, &bExisted), 0u);
    EXPECT_FALSE(bExisted);
    EXPECT_EQ(add(picturePath(QStringLiteral("missing.jpg"))), 0u);
    EXPECT_EQ(add(picturePath(QString())), 0u);
    EXPECT_EQ(add(strHuge, nullptr, true, false, nullptr, true), 0u); // added, then taken out again
    EXPECT_EQ(add(strGif), 0u);
    // A single comparison after five refusals: a row left by any of them would show here.
    EXPECT_EQ(everyRow(), lstBefore);
}

TEST_F(CAddImageTest, MetadataExiv2CannotReadDropThePictureWithItsReason)
{
    const QString strFile = picturePath(QStringLiteral("cut.jpg"));
    // A JPEG start followed by an Exif segment that claims 0x7fff = 32767 bytes, while the file
    // ends after 14. The literal is split because the E of "Exif" is a hex digit and would be
    // drawn into the escape before it. The length is passed because the zeros inside would
    // otherwise end the string.
    ASSERT_TRUE(writeFile(strFile, QByteArray("\xff\xd8\xff\xe1\x7f\xff"
                                              "Exif\0\0MM",
                                              14)));
    const QStringList lstBefore = everyRow();
    CMessageCapture capture;
    // Logging is on for this one call, so the captured lines belong to it; it goes off before the
    // checks, which may leave the test early in other places.
    g_bLogging = true;
    const quint64 nId = add(strFile);
    g_bLogging = false;
    EXPECT_EQ(nId, 0u);
    // The reason follows the path in the same line. Its wording after "unreadable: " is left open.
    EXPECT_TRUE(capture.contains(strFile + QStringLiteral(": unreadable: ")))
        << capture.lines().join('\n').toStdString();
    EXPECT_EQ(everyRow(), lstBefore);
}

TEST_F(CAddImageTest, EveryRefusedOrPartlyReadPictureSaysWhyInOneLine)
{
    const QImage image = cameraLikeImage(QSize(640, 480));
    const QString strText = picturePath(QStringLiteral("notes.jpg"));
    ASSERT_TRUE(writeFile(strText, "just text"));
    const QString strHuge = picturePath(QStringLiteral("huge.jpg"));
    ASSERT_TRUE(writePicture(image, strHuge, FIF_JPEG));
    // The claimed size must come back in the message as it is, 30000 x 20000, although the file
    // holds 640 x 480.
    ASSERT_TRUE(setHeaderPixelSize(strHuge, 30000, 20000));
    const QString strWhole = picturePath(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(writePicture(image, strWhole, FIF_JPEG, 90));
    const QByteArray baWhole = fileBytes(strWhole);
    // Half of the file still contains the frame header, so the size is known while part of the
    // pixels is gone.
    const QString strTruncated = picturePath(QStringLiteral("truncated.jpg"));
    ASSERT_TRUE(writeFile(strTruncated, baWhole.left(baWhole.size() / 2)));
    const QString strNoFrame = picturePath(QStringLiteral("noframe.png"));
    // These are just the 8 signature bytes: enough to be recognised as PNG, with no header chunk
    // to read a size from. That is why the reason is "unreadable" and not "not a picture".
    ASSERT_TRUE(writeFile(strNoFrame, QByteArray("\x89PNG\r\n\x1a\n", 8)));

    // strReason is the start of what follows "path: " in the log, so a row may leave out a varying
    // remainder.
    const struct
    {
        QString strPath;
        bool bCatalogued;
        QString strReason;
    } cases[] = {
        {strText, false, QStringLiteral("not a picture")},
        {strHuge, false, QStringLiteral("too large: 30000 x 20000")},
        {strNoFrame, false, QStringLiteral("unreadable: ")},
        {strTruncated, true, QStringLiteral("truncated: decoded partly")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strPath.toStdString());
        // Capture and switch live for one round of the loop, so the lines of one case cannot count
        // for the next.
        CMessageCapture capture;
        CLoggingSwitch logging;
        // The thumbnail is asked for because making it decodes the pixels, and that is where a
        // truncated file shows.
        const quint64 nId = add(c.strPath, nullptr, true, false, nullptr, true);
        EXPECT_EQ(nId != 0, c.bCatalogued);
        QStringList lstLines;
        // Lines that do not name this path are ignored; the rule of one line holds per picture,
        // not for the whole log.
        for (const QString& strLine : capture.lines())
            if (strLine.contains(c.strPath))
                lstLines << strLine;
        // This must be an ASSERT: the next check calls first(), which needs a list that is not
        // empty.
        ASSERT_EQ(lstLines.size(), 1) << capture.lines().join('\n').toStdString();
        EXPECT_TRUE(lstLines.first().contains(c.strPath + QStringLiteral(": ") + c.strReason))
            << lstLines.first().toStdString();
        if (c.bCatalogued)
        {
            // Catalogued with its size and a thumbnail of what decodes.
            EXPECT_EQ(field(nId, QLM::MF_WIDTH), QStringLiteral("640|640"));
            EXPECT_TRUE(m_pDb->thumbnailSize(nId, nullptr, nullptr));
        }
    }
}

// The order is DateTimeOriginal, then DateTime, then the creation time of the file. The dated file
// covers the second step and the plain one the third, so a picture gets a date taken even without
// Exif.
TEST_F(CAddImageTest, TheDateTakenFallsBackToTheDateThenToTheCreationTime)
{
    const QString strDated = picturePath(QStringLiteral("dated.jpg"));
    const QString strPlain = picturePath(QStringLiteral("plain.jpg"));
    for (const QString& strFile : {strDated, strPlain})
        ASSERT_TRUE(
            writePicture(quadrantImage(QSize(20, 10), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
    // Sets DateTime alone; DateTimeOriginal stays absent, which forces the fallback.
    ASSERT_TRUE(setExifValues(strDated, {{"Exif.Image.DateTime", "2010:01:02 03:04:05"}}));
    const quint64 nDated = add(strDated);
    const quint64 nPlain = add(strPlain);
    EXPECT_EQ(field(nDated, QLM::MF_DATE_TAKEN), QStringLiteral("%1|%1").arg(c_nCameraDate));
    EXPECT_EQ(field(nPlain, QLM::MF_DATE_TAKEN), field(nPlain, QLM::MF_CREATED));
    // Without this check the comparison above would also pass if both fields were missing.
    EXPECT_FALSE(field(nPlain, QLM::MF_CREATED).isEmpty());
    // The key uses the date after the fallback. section() cuts "value|sort value" down to its
    // first part, since the key contains the number once.
    EXPECT_EQ(value(*m_pDb, QStringLiteral("SELECT Hash FROM Images WHERE ID=?1"), {nPlain}),
              QStringLiteral("plain.jpg_%1_%2")
                  .arg(QFileInfo(strPlain).size())
                  .arg(field(nPlain, QLM::MF_CREATED).section(QLatin1Char('|'), 0, 0)));
}

TEST_F(CAddImageTest, AThumbnailIsMadeFromTheFileOnlyWhenAskedAndNoneWasStored)
{
    const QString strPlain = picturePath(QStringLiteral("plain.jpg"));
    const QString strAsked = picturePath(QStringLiteral("asked.jpg"));
    const QString strCamera = picturePath(QStringLiteral("camera.jpg"));
    for (const QString& strFile : {strPlain, strAsked})
        ASSERT_TRUE(
            writePicture(quadrantImage(QSize(40, 30), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
    ASSERT_TRUE(writeCameraPicture(strCamera));
    // The three cases: nothing stored and not asked, nothing stored but asked, and asked although
    // the camera has stored one.
    const quint64 nPlain = add(strPlain, nullptr, true, false, nullptr, false);
    const quint64 nAsked = add(strAsked, nullptr, true, false, nullptr, true);
    const quint64 nCamera = add(strCamera, nullptr, true, false, nullptr, true);
    // The plain file has no row. The asked one gets 40 x 30, its own size, with option 0, so a
    // small picture is not enlarged. The camera's keeps 16 x 12 and option 271, so asking does not
    // replace an embedded thumbnail.
    EXPECT_EQ(rows(*m_pDb, QStringLiteral("SELECT ID, Width, Height, ThumbOption FROM Thumbs ORDER BY ID"),
                   COvideraDB::DBC_THUMBS),
              (QStringList{QStringLiteral("%1|40|30|0").arg(nAsked), QStringLiteral("%1|16|12|271").arg(nCamera)}));
    EXPECT_NE(nPlain, 0u);
}

// With bFill off the picture still gets its row and id, but the Exif fields, the tags and the key
// are left out, although the file has all it takes for them.
TEST_F(CAddImageTest, WithoutFillingOnlyTheFileAttributesAreStored)
{
    const QString strFile = picturePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(writeCameraPicture(strFile));
    const quint64 nId = add(strFile, nullptr, false);
    ASSERT_NE(nId, 0u);
    // The list is complete, so a further field stored here would fail the test.
    EXPECT_EQ(rows(*m_pDb, QStringLiteral("SELECT IDMetaTag FROM Metadata WHERE IDItem=?1 ORDER BY IDMetaTag"),
                   COvideraDB::DBC_MAIN, {nId}),
              (QStringList{"21", "26"}));
    // The key stays empty until the metadata is filled in, so such a picture cannot be found by
    // it.
    EXPECT_EQ(value(*m_pDb, QStringLiteral("SELECT Hash FROM Images")), QString());
    EXPECT_TRUE(m_oNotifier.calls().isEmpty());
}

// bNoTags suppresses the IPTC keywords and the calendar, even though a calendar structure is
// passed in. The link query leaves out TYPE 1, the folder links, and TYPE 4, the links of the two
// remaining tags, so a calendar link would be counted.
TEST_F(CAddImageTest, NoTagsAndCalendarStillTakesTheXpKeywords)
{
    const QString strFile = picturePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(writeCameraPicture(strFile));
    _SImageCalendar calendar;
    const quint64 nId = add(strFile, nullptr, true, true, &calendar);
    ASSERT_NE(nId, 0u);
    // Only the XP keywords' tags, no calendar link.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM FolderList WHERE IDImage=?1 AND TYPE<>1 AND TYPE<>4"), {nId}),
              0);
    std::stack<QString> stkTags;
    m_pDb->keywordNames(nId, stkTags);
    QStringList lstTags;
    for (; !stkTags.empty(); stkTags.pop())
        lstTags << stkTags.top();
    lstTags.sort();
    EXPECT_EQ(lstTags, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The day id stays 0, which a caller can take as "no calendar entry".
    EXPECT_EQ(calendar.nDay, 0u);
    EXPECT_TRUE(m_oNotifier.calls().filter(QStringLiteral("keywords ")).isEmpty());
    // The date taken is stored as usual; what bNoTags leaves out is the calendar link and not the
    // date.
    EXPECT_EQ(field(nId, QLM::MF_DATE_TAKEN), QStringLiteral("128866106390000000|128866106390000000"));
}

TEST_F(CAddImageTest, FormatsWithoutExifTakeTheirSizeFromTheHeader)
{
    const QImage image = quadrantImage(QSize(32, 32), Qt::red, Qt::green, Qt::blue, Qt::white);
    const QString strIco = picturePath(QStringLiteral("a.ico"));
    const QString strPng = picturePath(QStringLiteral("a.png"));
    const QString strPcx = picturePath(QStringLiteral("a.pcx"));
    ASSERT_TRUE(writePicture(image, strIco, FIF_ICO));
    ASSERT_TRUE(writePicture(quadrantImage(QSize(30, 20), Qt::red, Qt::green, Qt::blue, Qt::white), strPng, FIF_PNG));
    // Corners 0 to 99 and 0 to 49 are inclusive and give 100 x 50. The 5000 zero bytes after the
    // header match 100 * 50, one byte for each pixel.
    ASSERT_TRUE(writeFile(strPcx, pcxHeader(0, 0, 99, 49) + QByteArray(5000, '\0')));
    // The sizes are written as field() returns them, value and sort value alike.
    const struct
    {
        QString strPath;
        int nFormat;
        const char* szWidth;
        const char* szHeight;
    } cases[] = {{strIco, FIF_ICO, "32|32", "32|32"},
                 {strPng, FIF_PNG, "30|30", "20|20"},
                 {strPcx, FIF_PCX, "100|100", "50|50"}};
    for (const auto& c : cases)
    {
        _SImageCalendar calendar;
        // No thumbnail is asked for, so the sizes expected below do not depend on making one.
        const quint64 nId = add(c.strPath, nullptr, true, false, &calendar);
        ASSERT_NE(nId, 0u) << qPrintable(c.strPath);
        EXPECT_EQ(m_pDb->origFormat(nId), c.nFormat) << qPrintable(c.strPath);
        EXPECT_EQ(field(nId, QLM::MF_WIDTH), QLatin1String(c.szWidth)) << qPrintable(c.strPath);
        EXPECT_EQ(field(nId, QLM::MF_HEIGHT), QLatin1String(c.szHeight)) << qPrintable(c.strPath);
        // These files carry no Exif date, so the creation time stands in, and the calendar entry
        // is made from it just the same.
        EXPECT_EQ(field(nId, QLM::MF_DATE_TAKEN), field(nId, QLM::MF_CREATED)) << qPrintable(c.strPath);
        EXPECT_NE(calendar.nDay, 0u) << qPrintable(c.strPath);
    }
}

// The quote in the name would end a string literal if the name were pasted into a statement.
// Storing it, finding it by path and recognising it on the second add each have to bind it as a
// value.
TEST_F(CAddImageTest, NamesAndPathsAreValuesNotStatementText)
{
    const QString strFile = picturePath(QStringLiteral("it's'); DROP TABLE Images;--.jpg"));
    ASSERT_TRUE(writeCameraPicture(strFile));
    const quint64 nId = add(strFile);
    ASSERT_NE(nId, 0u);
    EXPECT_EQ(m_pDb->imageID(strFile), nId);
    // The name must come back character for character, without doubled or dropped quotes.
    EXPECT_EQ(value(*m_pDb, QStringLiteral("SELECT ShortName FROM Images")), QFileInfo(strFile).fileName());
    bool bExisted = false;
    EXPECT_EQ(add(strFile, &bExisted), nId);
    EXPECT_TRUE(bExisted);
}

// updateImage keeps the id and overwrites the fields, so folder links that point to the picture
// stay valid. The key is built from size and date taken and has to be renewed with them.
TEST_F(CAddImageTest, ARefreshWithRefillReadsTheMetadataAgainAndRewritesTheHash)
{
    const QString strFile = picturePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(writeCameraPicture(strFile));
    const quint64 nId = add(strFile);
    ASSERT_NE(nId, 0u);
    // Changes one field that is in the key, the date, and one that is not, the make.
    ASSERT_TRUE(
        setExifValues(strFile, {{"Exif.Photo.DateTimeOriginal", "2010:01:02 03:04:05"}, {"Exif.Image.Make", "Nikon"}}));
    // Comes after the Exif change because writing the file sets its modification time again and
    // would undo the shift.
    ASSERT_TRUE(touchFile(strFile, 5));
    EXPECT_TRUE(m_pDb->updateImage(false, nId, strFile, nullptr, true, false, false));
    EXPECT_EQ(field(nId, QLM::MF_MAKE), QStringLiteral("Nikon|0"));
    EXPECT_EQ(field(nId, QLM::MF_DATE_TAKEN), QStringLiteral("%1|%1").arg(c_nCameraDate));
    // The size is read after the change, since rewriting the Exif block can alter it. A key left
    // from the first add would still contain the old date.
    EXPECT_EQ(value(*m_pDb, QStringLiteral("SELECT Hash FROM Images")),
              QStringLiteral("a.jpg_%1_%2").arg(QFileInfo(strFile).size()).arg(c_nCameraDate));
}

// Shows why the path is not in the key: a copy from the card and one in the backup folder have to
// be recognised as the same picture.
TEST_F(CAddImageTest, TheSamePictureInAnotherFolderHasTheSameKey)
{
    const QString strFirst = picturePath(QStringLiteral("card/DCIM/IMG_0001.JPG"));
    const QString strSecond = picturePath(QStringLiteral("backup/IMG_0001.JPG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(strFirst).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(strSecond).absolutePath()));
    ASSERT_TRUE(writeCameraPicture(strFirst));
    ASSERT_TRUE(add(strFirst) != 0);
    // A copy has the same bytes, so size and Exif date agree, and the file name is kept; these are
    // the three parts of the key.
    ASSERT_TRUE(QFile::copy(strFirst, strSecond));

    // What the import knows of a candidate: its name, size and date taken.
    const qint64 nSize = QFileInfo(strSecond).size();
    // Asked before the second file is added, so the match can come from the first one alone. The
    // next two queries each change one part, first the date and then the name, and must not match.
    EXPECT_TRUE(m_pDb->hasImageHash(QStringLiteral("IMG_0001.JPG"), nSize, c_nCameraDateTaken));
    EXPECT_FALSE(m_pDb->hasImageHash(QStringLiteral("IMG_0001.JPG"), nSize, c_nCameraDate));
    EXPECT_FALSE(m_pDb->hasImageHash(QStringLiteral("IMG_0002.JPG"), nSize, c_nCameraDateTaken));
    const quint64 nSecond = add(strSecond);
    // Both pictures are in the catalogue with one shared key. addImage does not refuse a
    // duplicate, as it goes by path; a caller that wants to skip one has to ask hasImageHash
    // first.
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT Hash) FROM Images")), 1);
    EXPECT_NE(nSecond, 0u);
}
