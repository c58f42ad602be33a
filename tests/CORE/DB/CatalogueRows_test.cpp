// The rows that cataloguing leaves for a folder of varied picture files, against the rows the earlier
// statement-by-statement path left for the same folder (recorded below). Ids, file times and sizes differ
// from run to run and are written as names: a picture by its file name, a folder by its chain of names, a
// file's own creation time, last-write time and size as <created>, <modified> and <size>.

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include "CameraPicture.h"
#include "PictureFiles.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TextFiles.h"
#include "tools/FileTime.h"

using namespace tz::test;

namespace
{
// Catalogues a folder of prepared files and turns the resulting tables into text that is the same
// on each run. The three steps depend on each other in order: writeFixture() sets m_strFolder and
// writes the files, catalogue() adds them and notes each file's times, size and creation day, and
// namedRows() uses those notes to put names in place of the values that vary. Called before
// catalogue(), namedRows() would have no names to put in.
class CCatalogueRowsTest : public CPictureFilesTest
{
protected:
    // Calls the base fixture's SetUp() directly and makes its own catalogue with default options,
    // not with the monitor option that options() sets for other tests.
    void SetUp() override
    {
        // Must come first: it points XDG_DATA_HOME at an empty folder, and a catalogue opened
        // before that would not start from nothing.
        CCatalogTest::SetUp();
        // The main program's catalogue, which the folder scan fills.
        m_pDb = std::make_unique<COvideraDB>(COvideraDB::SOptions());
        // A fatal failure here keeps the test body from running on a catalogue that did not open.
        ASSERT_TRUE(m_pDb->isOpened());
    }

    // The fixture folder: camera pictures of one day and of another, the date fallbacks, the formats
    // measured by their headers, tags in both encodings, and files that never enter the catalogue.
    void writeFixture()
    {
        // Must be set before the first path() call, which builds on it. The Cyrillic name takes a
        // non-ASCII path through all the steps.
        m_strFolder = picturePath(QStringLiteral("Отпуск"));
        ASSERT_TRUE(QDir().mkpath(m_strFolder));
        ASSERT_TRUE(writeCameraPicture(path("camera.jpg")));
        // The same bytes under another name: the expected rows hold two pictures with equal
        // metadata and links, whose Hash texts differ in the file name.
        ASSERT_TRUE(QFile::copy(path("camera.jpg"), path("camera-copy.jpg")));

        // A picture with no embedded thumbnail, so the Thumbs table gets no row for it.
        // Orientation 8 is stored but does not swap the sides: its rows 22 and 23 read 240 and
        // 320, as in the unturned file.
        ASSERT_TRUE(writePicture(cameraLikeImage(QSize(320, 240)), path("turned.jpg"), FIF_JPEG, 85));
        ASSERT_TRUE(setExifValues(path("turned.jpg"), {{"Exif.Photo.DateTimeOriginal", "2011:08:03 09:10:11"},
                                                       {"Exif.Image.Make", "NIKON CORPORATION"},
                                                       {"Exif.Image.Model", "NIKON D90"},
                                                       {"Exif.Image.Orientation", "8"},
                                                       {"Exif.Photo.FNumber", "56/10"},
                                                       {"Exif.Photo.ISOSpeedRatings", "400"}}));
        // A UTF-8 word followed by the bytes that camera.jpg carries as "Море" in Windows-1251,
        // this time with true as the last argument. The expected rows show "Горы" whole and a
        // second tag of four replacement characters, since none of those four bytes is valid UTF-8
        // where it stands.
        ASSERT_TRUE(setIptcKeywords(path("turned.jpg"), {QByteArray("Горы"), QByteArray("\xcc\xee\xf0\xe5")}, true));

        // One 20 x 10 image serves several files, so what differs between their rows comes from
        // the tags, the format and the way they are added, not from the pixels.
        const QImage small = quadrantImage(QSize(20, 10), Qt::red, Qt::green, Qt::blue, Qt::white);
        ASSERT_TRUE(writePicture(small, path("dated.jpg"), FIF_JPEG));
        // Has no DateTimeOriginal, so the date taken falls back to DateTime and the picture is
        // first filed under 2010/1/2.
        ASSERT_TRUE(setExifValues(path("dated.jpg"), {{"Exif.Image.DateTime", "2010:01:02 03:04:05"}}));
        // No Exif at all: the date taken falls back to the file's creation time.
        ASSERT_TRUE(writePicture(small, path("plain.jpg"), FIF_JPEG));
        ASSERT_TRUE(writePicture(small, path("bad-date.jpg"), FIF_JPEG));
        // Month 13 and hour 99 make no date, so this picture too is filed by its creation time,
        // and no row keeps the bad text.
        ASSERT_TRUE(setExifValues(path("bad-date.jpg"), {{"Exif.Photo.DateTimeOriginal", "2012:13:45 99:00:00"}}));
        ASSERT_TRUE(writePicture(small, path("untagged.jpg"), FIF_JPEG));
        ASSERT_TRUE(setExifValues(path("untagged.jpg"), {{"Exif.Photo.DateTimeOriginal", "2009:05:12 18:00:00"}}));
        // Two tags that are expected to be linked even though this file is added with bNoTags set.
        ASSERT_TRUE(setXpKeywords(path("untagged.jpg"), QStringLiteral("Море;дети")));
        ASSERT_TRUE(writePicture(small, path("bare.jpg"), FIF_JPEG));

        ASSERT_TRUE(writePicture(small, path("a.png"), FIF_PNG));
        ASSERT_TRUE(writePicture(quadrantImage(QSize(32, 32), Qt::red, Qt::green, Qt::blue, Qt::white), path("a.ico"),
                                 FIF_ICO));
        // The header gives the corners, both inclusive: 0 to 99 and 0 to 49 make the 100 x 50 of
        // the expected rows.
        ASSERT_TRUE(writeFile(path("a.pcx"), pcxHeader(0, 0, 99, 49) + QByteArray(5000, '\0')));

        ASSERT_TRUE(writePicture(small, path("huge.jpg"), FIF_JPEG));
        // A 20 x 10 file whose header claims 15000 x 15000, or 225 million pixels. addImage() must
        // return 0 for it and leave no row. The header is changed after writing, as the picture
        // has to exist first.
        ASSERT_TRUE(setHeaderPixelSize(path("huge.jpg"), 15000, 15000));
        // A picture's extension on plain text: addImage() must refuse it by its content.
        ASSERT_TRUE(writeFile(path("notes.jpg"), "just text"));
    }
    // Valid only once writeFixture() has set m_strFolder. The names are read as Latin-1, which
    // suits the ASCII file names used here.
    QString path(const char* szName) const { return m_strFolder + QLatin1Char('/') + QLatin1String(szName); }

    // Every file of the fixture through addImage in name order, as a folder pass hands them over; then a
    // second add of a known file, and the refill of a picture whose Exif changed.
    QStringList catalogue()
    {
        // Makes the folders along the path as well as the last one, whose id it returns; in the
        // expected rows they hang below "Компьютер".
        const quint64 nFolder = m_pDb->addFolderChain(m_strFolder);
        QStringList lstCalls;
        // Sorted by name because lstExpectedCalls is compared in order. So camera-copy.jpg comes
        // before camera.jpg, as '-' sorts before '.'.
        const QStringList lstNames = QDir(m_strFolder).entryList(QDir::Files, QDir::Name);
        for (const QString& strName : lstNames)
        {
            const QString strFile = m_strFolder + QLatin1Char('/') + strName;
            // The file as it is catalogued (the refill below changes one).
            qint64 nCreated = 0;
            qint64 nModified = 0;
            g_fileTimes(strFile, &nCreated, &nModified);
            // Keyed by the number as text, so that fileValue() can swap any stored text equal to
            // one of the three for its name. The outer key is the full path, which namedRows()
            // later matches against Images.FullPath.
            m_mapFileValues[strFile] = {{QString::number(nCreated), QStringLiteral("<created>")},
                                        {QString::number(nModified), QStringLiteral("<modified>")},
                                        {QString::number(QFileInfo(strFile).size()), QStringLiteral("<size>")}};
            // The day is kept as the calendar names its folders, without leading zeros, so that
            // folderChain() can compare it part by part: a file made on 7 March 2024 gives
            // "2024/3/7".
            SYSTEMTIME created{};
            if (g_fileTimeToSystemTime(nCreated, &created))
                m_setCreationDays.insert(
                    QStringLiteral("%1/%2/%3").arg(created.wYear).arg(created.wMonth).arg(created.wDay));
            // Fresh for each file, so that a refused file such as notes.jpg cannot show the
            // folders of the one before it.
            bool bExisted = false;
            _SImageCalendar calendar;
            // Going by the expected rows, this flag keeps the picture out of the calendar and not
            // away from its tags: untagged.jpg is linked to "Море" and "дети", has its date taken
            // stored, and has no calendar link.
            const bool bNoTags = strName == QLatin1String("untagged.jpg");
            // Without the fill bare.jpg gets only its size and creation time as metadata, an empty
            // Hash and no calendar folders.
            const bool bFill = strName != QLatin1String("bare.jpg");
            // Two folders are passed, 1 ("Рабочий стол") and the fixture's own, so each of the 11
            // accepted pictures has two FolderList rows of type 1. The last argument is true for
            // plain.jpg alone, which gets a 20 x 10 thumbnail row; the two camera pictures get
            // their embedded 16 x 12 one without it.
            const quint64 nId = m_pDb->addImage(&bExisted, {1, nFolder}, strName, strFile, bFill, bNoTags, &calendar,
                                                strName == QLatin1String("plain.jpg"));
            // The id varies, so only whether there is one is written. A refused file reads "add
            // huge.jpg 0 0 -": no id, not known before, no calendar folders.
            lstCalls << QStringLiteral("add %1 %2 %3 %4")
                            .arg(strName)
                            .arg(nId != 0)
                            .arg(bExisted)
                            .arg(calendarText(calendar));
        }
        bool bExisted = false;
        // The picture is known by now, so bExisted must come back true. Only folder 1 is passed
        // this time, and the link to the fixture's folder stays. The thumbnail flag is set, yet
        // the stored row is still the embedded 16 x 12 picture.
        m_pDb->addImage(&bExisted, {1}, QStringLiteral("camera.jpg"), path("camera.jpg"), true, false, nullptr, true);
        lstCalls << QStringLiteral("again camera.jpg %1").arg(bExisted);

        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a list. The file now differs from what
        // m_mapFileValues noted; the expected rows still show the noted size and last-write time,
        // so the refill leaves those two as they were first stored.
        EXPECT_TRUE(setExifValues(path("dated.jpg"), {{"Exif.Photo.DateTimeOriginal", "2011:08:03 20:00:00"}}));
        _SImageCalendar refilled;
        // Starts as true so that the 0 in the expected text shows that fillMetadata() set it.
        bool bThumbnail = true;
        // The refill adds and does not move: dated.jpg ends with calendar links for both 2010/1/2
        // and 2011/8/3. Its row 25 takes the new date, 129568752000000000, while its Hash keeps
        // the first one, 129068750450000000.
        const bool bRefilled =
            m_pDb->fillMetadata(m_pDb->imageID(path("dated.jpg")), path("dated.jpg"), false, &refilled, &bThumbnail);
        lstCalls
            << QStringLiteral("refill dated.jpg %1 %2 %3").arg(bRefilled).arg(bThumbnail).arg(calendarText(refilled));
        return lstCalls;
    }

    // The three folders as one chain, or "-" when there are none.
    QString calendarText(const _SImageCalendar& calendar)
    {
        // The day is the deepest level, so its id alone tells whether the picture was filed.
        if (calendar.nDay == 0)
            return QStringLiteral("-");
        // The three-argument arg() fills all places in one pass, so a percent sign in a folder's
        // name would not be taken for a place. A filed picture reads "Календарь/2009
        // Календарь/2009/5 Календарь/2009/5/12".
        return QStringLiteral("%1 %2 %3")
            .arg(folderChain(calendar.nYear), folderChain(calendar.nMonth), folderChain(calendar.nDay));
    }

    // Id 0 reads "-"; an id with no row gives an empty name.
    QString folderName(quint64 nId)
    {
        return nId == 0 ? QStringLiteral("-")
                        : value(*m_pDb, QStringLiteral("SELECT Name FROM FolderNames WHERE ID=?1"), {nId});
    }

    // Every row of the picture tables in the names above, sorted.
    QStringList namedRows()
    {
        // Both maps are keyed by the picture's id as text, the form in which rows() delivers it,
        // so the columns of the other tables can be looked up without conversion.
        QMap<QString, QString> mapPictures;
        QMap<QString, QMap<QString, QString>> mapFileValues;
        for (const QString& strRow : rows(*m_pDb, QStringLiteral("SELECT ID, ShortName, FullPath FROM Images")))
        {
            // rows() joins the columns with "|", so a bar inside a name would shift the columns
            // after it; the fixture's names have none.
            const QStringList lstColumns = strRow.split(QLatin1Char('|'));
            mapPictures.insert(lstColumns[0], QStringLiteral("pic:") + lstColumns[1]);
            // Found through the full path, which must be the very text that catalogue() used as
            // its key. Without a match the picture gets an empty map and its numbers stay as they
            // are, which the comparison then shows.
            mapFileValues[lstColumns[0]] = m_mapFileValues.value(lstColumns[2]);
        }
        // All chains are worked out once here, as each takes several queries and the same folder
        // is named in many rows.
        QMap<QString, QString> mapFolders;
        for (const QString& strRow : rows(*m_pDb, QStringLiteral("SELECT ID FROM FolderNames")))
            mapFolders.insert(strRow, QStringLiteral("dir:") + folderChain(strRow.toULongLong()));
        // An id without a row is written as "?" and the number, so a link left pointing at a
        // missing picture or folder stands out as a wrong line.
        const auto picture = [&](const QString& strId)
        { return mapPictures.value(strId, QStringLiteral("?") + strId); };
        const auto folder = [&](const QString& strId) { return mapFolders.value(strId, QStringLiteral("?") + strId); };
        // Works on whole parts between underscores, so a short number such as a size is not
        // replaced inside a longer one. A Hash made of name, size and date, such as that of
        // plain.jpg, becomes the name followed by the size and creation-time names. A metadata
        // value without an underscore is a single part, and a part with no entry stays as it is.
        const auto fileValue = [&](const QString& strId, const QString& strText)
        {
            // For an id not in the map this adds an empty entry, and the text then comes back
            // unchanged.
            const QMap<QString, QString>& mapValues = mapFileValues[strId];
            QStringList lstParts = strText.split(QLatin1Char('_'));
            for (QString& strPart : lstParts)
                strPart = mapValues.value(strPart, strPart);
            return lstParts.join(QLatin1Char('_'));
        };

        QStringList lstRows;
        for (const QString& strRow :
             rows(*m_pDb, QStringLiteral("SELECT ID, OrigFormat, Hash, ShortName, FullPath FROM Images")))
        {
            QStringList c = strRow.split(QLatin1Char('|'));
            // Only the file name of the full path is written, since the folders above it differ
            // from run to run. An empty Hash leaves two spaces in a row, as in the line for
            // bare.jpg.
            lstRows << QStringLiteral("Images %1 %2 %3 %4")
                           .arg(picture(c[0]), c[1], fileValue(c[0], c[2]), QFileInfo(c[4]).fileName());
        }
        for (const QString& strRow : rows(*m_pDb, QStringLiteral("SELECT IDFolder, IDImage, TYPE FROM FolderList")))
        {
            const QStringList c = strRow.split(QLatin1Char('|'));
            // The type stays a number: 1 marks file-system folders, 3 the calendar and 4 tags.
            lstRows << QStringLiteral("FolderList %1 %2 %3").arg(folder(c[0]), picture(c[1]), c[2]);
        }
        for (const QString& strRow :
             rows(*m_pDb, QStringLiteral("SELECT IDItem, IDMetaTag, SortingValue, SValue FROM Metadata")))
        {
            const QStringList c = strRow.split(QLatin1Char('|'));
            // SValue is free text and is selected last, so whatever bars it holds only split its
            // own tail, and joining from column 3 on restores it. Both value columns go through
            // fileValue(), as times and sizes are stored in each.
            lstRows << QStringLiteral("Metadata %1 %2 %3 %4")
                           .arg(picture(c[0]), c[1], fileValue(c[0], c[2]), fileValue(c[0], c.mid(3).join('|')));
        }
        for (const QString& strRow : rows(*m_pDb, QStringLiteral("SELECT ID, TYPE, FullPath FROM FolderNames")))
        {
            const QStringList c = strRow.split(QLatin1Char('|'));
            // A path is named only when it lies at or below the fixture folder. Other folders get
            // an empty text, which is why most expected FolderNames lines end in a space.
            lstRows << QStringLiteral("FolderNames %1 %2 %3")
                           .arg(folder(c[0]), c[1],
                                c[2].startsWith(m_strFolder) ? QStringLiteral("<fixture>") : QString());
        }
        for (const QString& strRow : rows(*m_pDb, QStringLiteral("SELECT IDParent, IDChild FROM FolderTree")))
        {
            const QStringList c = strRow.split(QLatin1Char('|'));
            lstRows << QStringLiteral("FolderTree %1 %2").arg(folder(c[0]), folder(c[1]));
        }
        // The expected list has no line for this table, so a single row in it would fail the test.
        for (const QString& strRow :
             rows(*m_pDb, QStringLiteral("SELECT IDItem, IDMetaTag, SValue FROM FolderMetadata")))
        {
            const QStringList c = strRow.split(QLatin1Char('|'));
            lstRows << QStringLiteral("FolderMetadata %1 %2 %3").arg(folder(c[0]), c[1], c[2]);
        }
        // Thumbnails are read over a connection of their own, and with a reader of their own,
        // because the picture has to be taken as bytes and not as the text that rows() makes.
        m_pDb->execW(
            COvideraDB::DBC_THUMBS, QStringLiteral("SELECT ID, Width, Height, ThumbOption, Thumb FROM Thumbs"), {},
            [&](const CDBRow& row)
            {
                // The first 12 hex digits of the MD5 stand for the picture's bytes, which keeps
                // the line short and still shows a changed thumbnail.
                lstRows << QStringLiteral("Thumbs %1 %2 %3 %4 %5")
                               .arg(picture(row.toText(0)), row.toText(1), row.toText(2), row.toText(3))
                               .arg(QString::fromLatin1(
                                   QCryptographicHash::hash(row.toBlob(4), QCryptographicHash::Md5).toHex().left(12)));
                return 0;
            });
        // The queries ask for no order, so sorting makes the lists comparable. Lines that occur
        // more than once are kept and count. The expected list has to be in this same order, by
        // character code: "2009" comes before the creation-day name, and tag 2 before tag 21.
        lstRows.sort();
        return lstRows;
    }

    // The folder's names from its root down, the fixture folder's own chain as <fixture>.
    QString folderChain(quint64 nId)
    {
        // Folders on the path down to the fixture lie in a temporary place, so they are named by
        // their position and not by their names. Ids up to 8 are the fixed folders and keep their
        // names. All the folders above the fixture read alike, hence four equal FolderNames lines
        // in the expected rows.
        const QString strPath = value(*m_pDb, QStringLiteral("SELECT FullPath FROM FolderNames WHERE ID=?1"), {nId});
        if (!strPath.isEmpty() && m_strFolder.startsWith(strPath) && nId > 8)
            return strPath == m_strFolder ? QStringLiteral("<fixture>") : QStringLiteral("<above the fixture>");
        // Walks from the folder up to its root, putting each name in front: day 12 gathers "12",
        // "5", "2009" and "Календарь", which reads Календарь/2009/5/12.
        QStringList lstNames;
        quint64 n = nId;
        // The limit of 8 steps ends the walk even if the tree held a loop; the deepest chain named
        // here, a calendar day, needs 4.
        for (int nDepth = 0; n != 0 && nDepth < 8; ++nDepth)
        {
            lstNames.prepend(folderName(n));
            const quint64 nParent = m_pDb->parentID(n);
            // A folder that is its own parent counts as a root, like one whose parent is 0.
            n = nParent == n ? 0 : nParent;
        }
        // A calendar folder of a file's creation day depends on the day the test runs.
        const int nLevel = int(lstNames.size()) - 1;
        // Level 1 is a year, 2 a month and 3 a day. The names below the root are compared with as
        // many leading parts of each creation day: with "2024/3/7" noted, Календарь/2024/3 matches
        // at level 2 and is written with that level's name. Because m_setCreationDays is filled by
        // catalogue(), the chains in its call texts are right only for files already noted, which
        // holds as each file's day goes in before it is added.
        if (nLevel >= 1 && nLevel <= 3 && lstNames[0] == folderName(COvideraDB::FT_CALENDAR))
            for (const QString& strDay : m_setCreationDays)
                if (strDay.split(QLatin1Char('/')).mid(0, nLevel) == lstNames.mid(1))
                    return lstNames[0] + QStringLiteral("/<creation day, level %1>").arg(nLevel);
        // The other folders, such as tags and calendar dates that come from Exif, are the same on
        // each run and keep their real names.
        return lstNames.join(QLatin1Char('/'));
    }

    // Set by writeFixture(); path() and folderChain() rely on it, and so do the FullPath names in
    // namedRows().
    QString m_strFolder;
    // Per file: its creation time, last-write time and size as texts, with the names they are shown by.
    QMap<QString, QMap<QString, QString>> m_mapFileValues;
    // Year, month and day joined by "/", with no leading zeros. A set, as the files normally share
    // one day while a run across midnight gives two.
    QSet<QString> m_setCreationDays;
};
} // namespace

// Compares both what the calls returned and what they left in the tables: a wrong return value can
// go with right rows, and the other way round.
TEST_F(CCatalogueRowsTest, TheFolderLeavesTheRowsOfTheStatementByStatementPath)
{
    // An ASSERT inside writeFixture() only leaves that function; this wrapper also ends the test,
    // so that a half-written folder is not compared.
    ASSERT_NO_FATAL_FAILURE(writeFixture());
    // Must run before namedRows(), which needs the file values and creation days collected here.
    const QStringList lstCalls = catalogue();
    const QStringList lstRows = namedRows();
    // In the order of the calls: 13 files by name, of which huge.jpg and notes.jpg are refused,
    // then the second add and the refill. Five pictures without a usable Exif date are filed under
    // their creation day; bare.jpg and untagged.jpg are accepted but show "-".
    const QStringList lstExpectedCalls = {
        QStringLiteral("add a.ico 1 0 Календарь/<creation day, level 1> Календарь/<creation day, level 2> "
                       "Календарь/<creation day, level 3>"),
        QStringLiteral("add a.pcx 1 0 Календарь/<creation day, level 1> Календарь/<creation day, level 2> "
                       "Календарь/<creation day, level 3>"),
        QStringLiteral("add a.png 1 0 Календарь/<creation day, level 1> Календарь/<creation day, level 2> "
                       "Календарь/<creation day, level 3>"),
        QStringLiteral("add bad-date.jpg 1 0 Календарь/<creation day, level 1> Календарь/<creation day, level 2> "
                       "Календарь/<creation day, level 3>"),
        QStringLiteral("add bare.jpg 1 0 -"),
        QStringLiteral("add camera-copy.jpg 1 0 Календарь/2009 Календарь/2009/5 Календарь/2009/5/12"),
        QStringLiteral("add camera.jpg 1 0 Календарь/2009 Календарь/2009/5 Календарь/2009/5/12"),
        QStringLiteral("add dated.jpg 1 0 Календарь/2010 Календарь/2010/1 Календарь/2010/1/2"),
        QStringLiteral("add huge.jpg 0 0 -"),
        QStringLiteral("add notes.jpg 0 0 -"),
        QStringLiteral("add plain.jpg 1 0 Календарь/<creation day, level 1> Календарь/<creation day, level 2> "
                       "Календарь/<creation day, level 3>"),
        QStringLiteral("add turned.jpg 1 0 Календарь/2011 Календарь/2011/8 Календарь/2011/8/3"),
        QStringLiteral("add untagged.jpg 1 0 -"),
        QStringLiteral("again camera.jpg 1"),
        QStringLiteral("refill dated.jpg 1 0 Календарь/2011 Календарь/2011/8 Календарь/2011/8/3"),
    };
    // Dates are file times that can be checked against each other: row 25 of turned.jpg,
    // 129568362110000000, is 09:10:11 on 3 August 2011, and that of dated.jpg is 389890000000
    // units, or 10 h 49 min 49 s, later: 20:00:00. Each camera picture has four tag links: "a" and
    // "b" from "a;b; ;;", and "Море" and "лето" from the IPTC words, the blank and
    // control-character entries being dropped.
    const QStringList lstExpectedRows = {
        QStringLiteral("FolderList dir:<fixture> pic:a.ico 1"),
        QStringLiteral("FolderList dir:<fixture> pic:a.pcx 1"),
        QStringLiteral("FolderList dir:<fixture> pic:a.png 1"),
        QStringLiteral("FolderList dir:<fixture> pic:bad-date.jpg 1"),
        QStringLiteral("FolderList dir:<fixture> pic:bare.jpg 1"),
        QStringLiteral("FolderList dir:<fixture> pic:camera-copy.jpg 1"),
        QStringLiteral("FolderList dir:<fixture> pic:camera.jpg 1"),
        QStringLiteral("FolderList dir:<fixture> pic:dated.jpg 1"),
        QStringLiteral("FolderList dir:<fixture> pic:plain.jpg 1"),
        QStringLiteral("FolderList dir:<fixture> pic:turned.jpg 1"),
        QStringLiteral("FolderList dir:<fixture> pic:untagged.jpg 1"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/a pic:camera-copy.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/a pic:camera.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/b pic:camera-copy.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/b pic:camera.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/Горы pic:turned.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/Море pic:camera-copy.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/Море pic:camera.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/Море pic:untagged.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/дети pic:untagged.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/лето pic:camera-copy.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/лето pic:camera.jpg 4"),
        QStringLiteral("FolderList dir:__Клю_че_вые+ +сло_ва__/���� pic:turned.jpg 4"),
        QStringLiteral("FolderList dir:Календарь/2009 pic:camera-copy.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2009 pic:camera.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2009/5 pic:camera-copy.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2009/5 pic:camera.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2009/5/12 pic:camera-copy.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2009/5/12 pic:camera.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2010 pic:dated.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2010/1 pic:dated.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2010/1/2 pic:dated.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2011 pic:dated.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2011 pic:turned.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2011/8 pic:dated.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2011/8 pic:turned.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2011/8/3 pic:dated.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/2011/8/3 pic:turned.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 1> pic:a.ico 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 1> pic:a.pcx 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 1> pic:a.png 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 1> pic:bad-date.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 1> pic:plain.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 2> pic:a.ico 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 2> pic:a.pcx 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 2> pic:a.png 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 2> pic:bad-date.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 2> pic:plain.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 3> pic:a.ico 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 3> pic:a.pcx 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 3> pic:a.png 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 3> pic:bad-date.jpg 3"),
        QStringLiteral("FolderList dir:Календарь/<creation day, level 3> pic:plain.jpg 3"),
        QStringLiteral("FolderList dir:Рабочий стол pic:a.ico 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:a.pcx 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:a.png 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:bad-date.jpg 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:bare.jpg 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:camera-copy.jpg 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:camera.jpg 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:dated.jpg 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:plain.jpg 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:turned.jpg 1"),
        QStringLiteral("FolderList dir:Рабочий стол pic:untagged.jpg 1"),
        QStringLiteral("FolderNames dir:<above the fixture> 1 "),
        QStringLiteral("FolderNames dir:<above the fixture> 1 "),
        QStringLiteral("FolderNames dir:<above the fixture> 1 "),
        QStringLiteral("FolderNames dir:<above the fixture> 1 "),
        QStringLiteral("FolderNames dir:<fixture> 1 <fixture>"),
        QStringLiteral("FolderNames dir:_+Со_бы_тия+_ 2 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__ 4 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/a 4 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/b 4 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/Горы 4 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/Любимые 8 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/Море 4 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/дети 4 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/лето 4 "),
        QStringLiteral("FolderNames dir:__Клю_че_вые+ +сло_ва__/���� 4 "),
        QStringLiteral("FolderNames dir:Импорт 5 "),
        QStringLiteral("FolderNames dir:Календарь 3 "),
        QStringLiteral("FolderNames dir:Календарь/2009 3 "),
        QStringLiteral("FolderNames dir:Календарь/2009/5 3 "),
        QStringLiteral("FolderNames dir:Календарь/2009/5/12 3 "),
        QStringLiteral("FolderNames dir:Календарь/2010 3 "),
        QStringLiteral("FolderNames dir:Календарь/2010/1 3 "),
        QStringLiteral("FolderNames dir:Календарь/2010/1/2 3 "),
        QStringLiteral("FolderNames dir:Календарь/2011 3 "),
        QStringLiteral("FolderNames dir:Календарь/2011/8 3 "),
        QStringLiteral("FolderNames dir:Календарь/2011/8/3 3 "),
        QStringLiteral("FolderNames dir:Календарь/<creation day, level 1> 3 "),
        QStringLiteral("FolderNames dir:Календарь/<creation day, level 2> 3 "),
        QStringLiteral("FolderNames dir:Календарь/<creation day, level 3> 3 "),
        QStringLiteral("FolderNames dir:Рабочий стол 1 "),
        QStringLiteral("FolderNames dir:Рабочий стол/Компьютер 1 "),
        QStringLiteral("FolderNames dir:Сервисы тарвика 6 "),
        QStringLiteral("FolderNames dir:Файлы на пелто 7 "),
        QStringLiteral("FolderTree dir:<above the fixture> dir:<above the fixture>"),
        QStringLiteral("FolderTree dir:<above the fixture> dir:<above the fixture>"),
        QStringLiteral("FolderTree dir:<above the fixture> dir:<above the fixture>"),
        QStringLiteral("FolderTree dir:<above the fixture> dir:<fixture>"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/a"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/b"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/Горы"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/Любимые"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/Море"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/дети"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/лето"),
        QStringLiteral("FolderTree dir:__Клю_че_вые+ +сло_ва__ dir:__Клю_че_вые+ +сло_ва__/����"),
        QStringLiteral("FolderTree dir:Календарь dir:Календарь/2009"),
        QStringLiteral("FolderTree dir:Календарь dir:Календарь/2010"),
        QStringLiteral("FolderTree dir:Календарь dir:Календарь/2011"),
        QStringLiteral("FolderTree dir:Календарь dir:Календарь/<creation day, level 1>"),
        QStringLiteral("FolderTree dir:Календарь/2009 dir:Календарь/2009/5"),
        QStringLiteral("FolderTree dir:Календарь/2009/5 dir:Календарь/2009/5/12"),
        QStringLiteral("FolderTree dir:Календарь/2010 dir:Календарь/2010/1"),
        QStringLiteral("FolderTree dir:Календарь/2010/1 dir:Календарь/2010/1/2"),
        QStringLiteral("FolderTree dir:Календарь/2011 dir:Календарь/2011/8"),
        QStringLiteral("FolderTree dir:Календарь/2011/8 dir:Календарь/2011/8/3"),
        QStringLiteral("FolderTree dir:Календарь/<creation day, level 1> dir:Календарь/<creation day, level 2>"),
        QStringLiteral("FolderTree dir:Календарь/<creation day, level 2> dir:Календарь/<creation day, level 3>"),
        QStringLiteral("FolderTree dir:Рабочий стол dir:Рабочий стол/Компьютер"),
        QStringLiteral("FolderTree dir:Рабочий стол/Компьютер dir:<above the fixture>"),
        QStringLiteral("Images pic:a.ico 1 a.ico_<size>_<created> a.ico"),
        QStringLiteral("Images pic:a.pcx 10 a.pcx_<size>_<created> a.pcx"),
        QStringLiteral("Images pic:a.png 13 a.png_<size>_<created> a.png"),
        QStringLiteral("Images pic:bad-date.jpg 2 bad-date.jpg_<size>_<created> bad-date.jpg"),
        QStringLiteral("Images pic:bare.jpg 2  bare.jpg"),
        QStringLiteral("Images pic:camera-copy.jpg 2 camera-copy.jpg_<size>_128866106390000000 camera-copy.jpg"),
        QStringLiteral("Images pic:camera.jpg 2 camera.jpg_<size>_128866106390000000 camera.jpg"),
        QStringLiteral("Images pic:dated.jpg 2 dated.jpg_<size>_129068750450000000 dated.jpg"),
        QStringLiteral("Images pic:plain.jpg 2 plain.jpg_<size>_<created> plain.jpg"),
        QStringLiteral("Images pic:turned.jpg 2 turned.jpg_<size>_129568362110000000 turned.jpg"),
        QStringLiteral("Images pic:untagged.jpg 2 untagged.jpg_<size>_128866248000000000 untagged.jpg"),
        QStringLiteral("Metadata pic:a.ico 21 <size> <size>"),
        QStringLiteral("Metadata pic:a.ico 22 32 32"),
        QStringLiteral("Metadata pic:a.ico 23 32 32"),
        QStringLiteral("Metadata pic:a.ico 25 <created> <created>"),
        QStringLiteral("Metadata pic:a.ico 26 <created> <created>"),
        QStringLiteral("Metadata pic:a.ico 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:a.pcx 21 <size> <size>"),
        QStringLiteral("Metadata pic:a.pcx 22 100 100"),
        QStringLiteral("Metadata pic:a.pcx 23 50 50"),
        QStringLiteral("Metadata pic:a.pcx 25 <created> <created>"),
        QStringLiteral("Metadata pic:a.pcx 26 <created> <created>"),
        QStringLiteral("Metadata pic:a.pcx 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:a.png 21 <size> <size>"),
        QStringLiteral("Metadata pic:a.png 22 20 20"),
        QStringLiteral("Metadata pic:a.png 23 10 10"),
        QStringLiteral("Metadata pic:a.png 25 <created> <created>"),
        QStringLiteral("Metadata pic:a.png 26 <created> <created>"),
        QStringLiteral("Metadata pic:a.png 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:bad-date.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:bad-date.jpg 22 20 20"),
        QStringLiteral("Metadata pic:bad-date.jpg 23 10 10"),
        QStringLiteral("Metadata pic:bad-date.jpg 25 <created> <created>"),
        QStringLiteral("Metadata pic:bad-date.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:bad-date.jpg 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:bare.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:bare.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:camera-copy.jpg 0 0 Canon"),
        QStringLiteral("Metadata pic:camera-copy.jpg 12 0 1/250"),
        QStringLiteral("Metadata pic:camera-copy.jpg 16 0 Иван"),
        QStringLiteral("Metadata pic:camera-copy.jpg 18 0 Привет"),
        QStringLiteral("Metadata pic:camera-copy.jpg 19 0 6"),
        QStringLiteral("Metadata pic:camera-copy.jpg 2 129068750450000000 129068750450000000"),
        QStringLiteral("Metadata pic:camera-copy.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:camera-copy.jpg 22 48 48"),
        QStringLiteral("Metadata pic:camera-copy.jpg 23 64 64"),
        QStringLiteral("Metadata pic:camera-copy.jpg 25 128866106390000000 128866106390000000"),
        QStringLiteral("Metadata pic:camera-copy.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:camera-copy.jpg 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:camera.jpg 0 0 Canon"),
        QStringLiteral("Metadata pic:camera.jpg 12 0 1/250"),
        QStringLiteral("Metadata pic:camera.jpg 16 0 Иван"),
        QStringLiteral("Metadata pic:camera.jpg 18 0 Привет"),
        QStringLiteral("Metadata pic:camera.jpg 19 0 6"),
        QStringLiteral("Metadata pic:camera.jpg 2 129068750450000000 129068750450000000"),
        QStringLiteral("Metadata pic:camera.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:camera.jpg 22 48 48"),
        QStringLiteral("Metadata pic:camera.jpg 23 64 64"),
        QStringLiteral("Metadata pic:camera.jpg 25 128866106390000000 128866106390000000"),
        QStringLiteral("Metadata pic:camera.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:camera.jpg 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:dated.jpg 2 129068750450000000 129068750450000000"),
        QStringLiteral("Metadata pic:dated.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:dated.jpg 22 20 20"),
        QStringLiteral("Metadata pic:dated.jpg 23 10 10"),
        QStringLiteral("Metadata pic:dated.jpg 25 129568752000000000 129568752000000000"),
        QStringLiteral("Metadata pic:dated.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:dated.jpg 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:plain.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:plain.jpg 22 20 20"),
        QStringLiteral("Metadata pic:plain.jpg 23 10 10"),
        QStringLiteral("Metadata pic:plain.jpg 25 <created> <created>"),
        QStringLiteral("Metadata pic:plain.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:plain.jpg 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:turned.jpg 0 0 NIKON CORPORATION"),
        QStringLiteral("Metadata pic:turned.jpg 1 0 NIKON D90"),
        QStringLiteral("Metadata pic:turned.jpg 13 0 56/10"),
        QStringLiteral("Metadata pic:turned.jpg 14 0 400"),
        QStringLiteral("Metadata pic:turned.jpg 19 0 8"),
        QStringLiteral("Metadata pic:turned.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:turned.jpg 22 240 240"),
        QStringLiteral("Metadata pic:turned.jpg 23 320 320"),
        QStringLiteral("Metadata pic:turned.jpg 25 129568362110000000 129568362110000000"),
        QStringLiteral("Metadata pic:turned.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:turned.jpg 27 <modified> <modified>"),
        QStringLiteral("Metadata pic:untagged.jpg 21 <size> <size>"),
        QStringLiteral("Metadata pic:untagged.jpg 22 20 20"),
        QStringLiteral("Metadata pic:untagged.jpg 23 10 10"),
        QStringLiteral("Metadata pic:untagged.jpg 25 128866248000000000 128866248000000000"),
        QStringLiteral("Metadata pic:untagged.jpg 26 <created> <created>"),
        QStringLiteral("Metadata pic:untagged.jpg 27 <modified> <modified>"),
        QStringLiteral("Thumbs pic:camera-copy.jpg 16 12 271 448504645678"),
        QStringLiteral("Thumbs pic:camera.jpg 16 12 271 448504645678"),
        QStringLiteral("Thumbs pic:plain.jpg 20 10 0 b72f0b565514"),
    };
    // The whole list is printed on failure, one entry to a line, so that it can be set beside the
    // expected one.
    EXPECT_EQ(lstCalls, lstExpectedCalls) << qPrintable(lstCalls.join(QLatin1String("\n")));
    EXPECT_EQ(lstRows, lstExpectedRows) << qPrintable(lstRows.join(QLatin1String("\n")));
}
