// Creating albums and tags, linking pictures to them, and filing pictures into the calendar by their date
// taken: levels made once, one link per level, a redated picture moved and reported.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FolderFixture.h"
#include "PictureRows.h"
#include "tools/FileTime.h"

using tz::test::CNotifyRecorder;
using tz::test::CPictureRowsTest;
using tz::test::popStack;
using tz::test::stackOf;

namespace
{
using IDS = QList<quint64>;

// A picture's file-system folder in these rows; notifyImageFolders() reports it as "folder 100".
constexpr quint64 FOLDER_A = 100;

// Gives the time in 100-nanosecond units. The hour alone tells two pictures of one day apart:
// 12:00 and 23:00 on 5 July differ by 11 hours, or 396000000000 units, and must still share a day
// folder. A failed conversion is only recorded as a test failure, and the function still returns.
quint64 fileTime(int nYear, int nMonth, int nDay, int nHour = 12)
{
    // Zeroed first, so the minutes, seconds and milliseconds, which are not set below, are 0 and
    // equal arguments give equal times.
    SYSTEMTIME time{};
    time.wYear = quint16(nYear);
    time.wMonth = quint16(nMonth);
    time.wDay = quint16(nDay);
    time.wHour = quint16(nHour);
    qint64 nFileTime = 0;
    EXPECT_TRUE(g_systemTimeToFileTime(time, &nFileTime));
    return quint64(nFileTime);
}

class CCalendarTest : public CPictureRowsTest
{
protected:
    // The argument is pasted in after FROM, so it is a table name with an optional WHERE part.
    int rowCount(const QString& strTableAndCondition)
    {
        return value(db(), QStringLiteral("SELECT count(*) FROM ") + strTableAndCondition).toInt();
    }
    // TYPE=3 leaves out the picture's file-system, album and tag links. The rows come in order of
    // folder id, so a comparison with {year, month, day} also requires that the year was given a
    // lower id than its month, and the month a lower one than its day.
    IDS calendarLinks(quint64 nImage)
    {
        IDS lst;
        db().execW(COvideraDB::DBC_MAIN,
                   QStringLiteral("SELECT IDFolder FROM FolderList WHERE TYPE=3 AND IDImage=?1 "
                                  "ORDER BY IDFolder"),
                   {nImage}, DBREAD::append(lst));
        return lst;
    }
};
} // namespace

// Names are matched without regard to case in Cyrillic too, which SQLite's built-in NOCASE does
// not do, as it folds ASCII letters only.
TEST_F(CCalendarTest, TagsAndAlbumsAreFoundOrMade)
{
    // Starts as true so that the EXPECT_FALSE below shows that addKeyword() wrote it.
    bool bExisted = true;
    const quint64 nTag = db().addKeyword(QStringLiteral("Отпуск"), &bExisted);
    EXPECT_GT(nTag, 8u);
    EXPECT_FALSE(bExisted);
    EXPECT_EQ(db().addKeyword(QStringLiteral("ОТПУСК"), &bExisted), nTag);
    EXPECT_TRUE(bExisted);
    EXPECT_EQ(db().parentID(nTag), quint64(COvideraDB::FT_KEYWORDS));
    EXPECT_EQ(db().folderType(nTag), int(COvideraDB::FT_KEYWORDS));
    // With false the call only looks the tag up and gives 0 when there is none; with true it makes
    // the missing tag. The order of the three calls matters: "Море" must be asked for with false
    // before it is made.
    EXPECT_EQ(db().keywordID(QStringLiteral("отпуск"), false), nTag);
    EXPECT_EQ(db().keywordID(QStringLiteral("Море"), false), 0u);
    const quint64 nSea = db().keywordID(QStringLiteral("Море"), true);
    EXPECT_NE(nSea, 0u);
    EXPECT_NE(nSea, nTag);
    EXPECT_EQ(db().findKeyword(QStringLiteral("море")), nSea);
    // A name with quotes is stored and found as it is.
    const quint64 nQuoted = db().addKeyword(QStringLiteral("it's \"ok\""), &bExisted);
    EXPECT_FALSE(bExisted);
    EXPECT_EQ(db().name(nQuoted, COvideraDB::DBI_FOLDER), QStringLiteral("it's \"ok\""));

    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Поездка"), &bExisted);
    EXPECT_FALSE(bExisted);
    EXPECT_EQ(db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("поездка"), &bExisted), nAlbum);
    EXPECT_TRUE(bExisted);
    // The same name under another parent is another album.
    const quint64 nParent = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Лето"));
    const quint64 nSecond = db().addEvent(nParent, QStringLiteral("Поездка"), &bExisted);
    EXPECT_FALSE(bExisted);
    EXPECT_NE(nSecond, nAlbum);
    EXPECT_EQ(db().parentID(nSecond), nParent);
    // The search has no parent to go by and two albums bear the name, so either id is right.
    const quint64 nFound = db().findEvent(QStringLiteral("Поездка"));
    EXPECT_TRUE(nFound == nAlbum || nFound == nSecond);
    // The three are "Поездка" under the root, "Лето", and "Поездка" under "Лето"; asking for
    // "поездка" added no row.
    EXPECT_EQ(rowCount(QStringLiteral("FolderNames WHERE TYPE=2")), 4); // the root and three albums
}

TEST_F(CCalendarTest, LinksAreOneRowPerPairAndFavouritesAreRated)
{
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100);
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, 200);
    const quint64 nTag = db().addKeyword(QStringLiteral("Отпуск"));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Поездка"));
    // Each link is made twice on purpose: the second call must leave the single row as it is.
    db().addToKeyword(nTag, 1);
    db().addToKeyword(nTag, 1);
    db().addToEvent(nAlbum, 1);
    db().addToEvent(nAlbum, 1);
    EXPECT_EQ(rowCount(QStringLiteral("FolderList WHERE IDFolder=%1").arg(nTag)), 1);
    EXPECT_EQ(rowCount(QStringLiteral("FolderList WHERE IDFolder=%1 AND TYPE=2").arg(nAlbum)), 1);
    EXPECT_EQ(db().imageCount(nTag), 1);

    rate(1);
    rate(2);
    setNumber(999, QLM::MF_RATING, 1); // rated, in no folder
    // Favourites are counted by rating and not by folder links: pictures 1 and 2 and the
    // folderless 999 make 3.
    EXPECT_EQ(db().imageCount(COvideraDB::FT_FAVORITES), 3);
    std::stack<QString> names;
    // One tag name, although the link was asked for twice; the album and the rating add none.
    EXPECT_EQ(db().keywordNames(1, names), 1);

    // Installed only now, so that the links made above are not among the calls, and taken out
    // again before the recorder goes out of scope.
    CNotifyRecorder recorder;
    db().setNotifier(&recorder);
    db().notifyImageFolders(1);
    db().setNotifier(nullptr);
    QStringList lstCalls = recorder.calls();
    // Both lists are sorted because the order in which the folders are reported is not part of the
    // check. The favourites are absent from it although picture 1 is rated.
    lstCalls.sort();
    QStringList lstExpected{QStringLiteral("folder %1").arg(FOLDER_A), QStringLiteral("folder %1").arg(nTag),
                            QStringLiteral("folder %1").arg(nAlbum)};
    lstExpected.sort();
    EXPECT_EQ(lstCalls, lstExpected);

    db().setEventPlace(nAlbum, QStringLiteral("Сочи"));
    EXPECT_EQ(db().eventPlace(nAlbum), QStringLiteral("Сочи"));
    // A null string clears the place.
    db().setEventPlace(nAlbum, QString());
    EXPECT_EQ(db().eventPlace(nAlbum), QString());
}

TEST_F(CCalendarTest, PictureIsFiledUnderItsYearMonthAndDay)
{
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, fileTime(2009, 7, 5));
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, fileTime(2009, 7, 5, 23));
    addPicture(3, QStringLiteral("c.jpg"), FOLDER_A, fileTime(2010, 7, 5));
    addPicture(4, QStringLiteral("d.jpg"), FOLDER_A, fileTime(2009, 12, 31));

    _SImageCalendar calendar;
    db().makeCalendarEntry(1, &calendar);
    // Fatal, since the checks that follow look names and parents up by these ids.
    ASSERT_NE(calendar.nYear, 0u);
    EXPECT_EQ(db().name(calendar.nYear, COvideraDB::DBI_FOLDER), QStringLiteral("2009"));
    // Months and days are named without a leading zero: "7", not "07".
    EXPECT_EQ(db().name(calendar.nMonth, COvideraDB::DBI_FOLDER), QStringLiteral("7"));
    EXPECT_EQ(db().name(calendar.nDay, COvideraDB::DBI_FOLDER), QStringLiteral("5"));
    EXPECT_EQ(db().parentID(calendar.nYear), quint64(COvideraDB::FT_CALENDAR));
    EXPECT_EQ(db().parentID(calendar.nMonth), calendar.nYear);
    EXPECT_EQ(db().parentID(calendar.nDay), calendar.nMonth);
    EXPECT_EQ(calendarLinks(1), (IDS{calendar.nYear, calendar.nMonth, calendar.nDay}));

    // A second picture of that day and the same picture again make nothing new; the day being there, the
    // entry costs the read of the date taken and one statement.
    _SImageCalendar second;
    // Only the tested call may stand between the two readings: a look-up such as calendarLinks()
    // runs a statement of its own and would raise nRun.
    const COvideraDB::SStatementCounts before = db().statementCounts();
    db().makeCalendarEntry(2, &second);
    EXPECT_EQ(db().statementCounts().nRun - before.nRun, 2u);
    EXPECT_EQ(second.nYear, calendar.nYear);
    EXPECT_EQ(second.nMonth, calendar.nMonth);
    EXPECT_EQ(calendarLinks(2), (IDS{calendar.nYear, calendar.nMonth, calendar.nDay}));
    db().makeCalendarEntry(1);
    EXPECT_EQ(second.nDay, calendar.nDay);
    EXPECT_EQ(calendarLinks(1).size(), 3);
    // The root, 2009, 7 and 5.
    EXPECT_EQ(rowCount(QStringLiteral("FolderNames WHERE TYPE=3")), 4);

    // The same month of another year is a folder of its own.
    _SImageCalendar other;
    db().makeCalendarEntry(3, &other);
    db().makeCalendarEntry(4);
    EXPECT_NE(other.nYear, calendar.nYear);
    EXPECT_NE(other.nMonth, calendar.nMonth);
    EXPECT_EQ(db().name(other.nMonth, COvideraDB::DBI_FOLDER), QStringLiteral("7"));
    EXPECT_EQ(db().parentID(other.nMonth), other.nYear);
    // The root, two years, three months (2009: 7 and 12; 2010: 7) and three days.
    EXPECT_EQ(rowCount(QStringLiteral("FolderNames WHERE TYPE=3")), 9);
    EXPECT_EQ(rowCount(QStringLiteral("FolderNames WHERE TYPE=3 AND Name LIKE '0%'")), 0);

    // The look-ups by number find what was filed.
    std::stack<quint64> out;
    // Each look-up returns how many folders it found and pushes their ids; the stack is emptied
    // between the look-ups, so that the next comparison sees only its own ids.
    EXPECT_EQ(db().calendarDay(2009, 7, 5, out), 1);
    EXPECT_EQ(popStack(out), (IDS{calendar.nDay}));
    EXPECT_EQ(db().calendarMonth(2010, 7, out), 1);
    EXPECT_EQ(popStack(out), (IDS{other.nMonth}));
    // 30 February is no date, so nothing is found.
    EXPECT_EQ(db().calendarDay(2009, 2, 30, out), 0);
    EXPECT_EQ(db().calendarYears(2000, 2020, out), 2);
}

TEST_F(CCalendarTest, PictureWithoutADateTakenIsLeftOut)
{
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 0);
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, 0);
    db().setMetadata(2, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, "0", 0);
    addPicture(3, QStringLiteral("c.jpg"), FOLDER_A, 0);
    db().setMetadata(3, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, "not a date", 0);
    // Four ways to have no usable date: picture 1 is added with 0, 2 has the text "0", 3 has text
    // that is no number, and 404 was never added.
    for (quint64 nImage : {1, 2, 3, 404})
    {
        _SImageCalendar calendar;
        db().makeCalendarEntry(nImage, &calendar);
        EXPECT_EQ(calendar.nYear, 0u) << nImage;
        EXPECT_TRUE(db().isNotInCalendar(nImage)) << nImage;
    }
    // Only the root: no year, month or day folder was made for a picture that was then left out.
    EXPECT_EQ(rowCount(QStringLiteral("FolderNames WHERE TYPE=3")), 1);
}

TEST_F(CCalendarTest, ConcurrentEntriesOfANewDateMakeOneFolderPerLevel)
{
    constexpr int THREADS = 8;
    constexpr int PER_THREAD = 10;
    // Ids 1 to 80, all on 14 March 2011: i % 24 varies only the hour, so all threads want the same
    // three folders, none of which exists yet.
    for (int i = 0; i < THREADS * PER_THREAD; ++i)
        addPicture(quint64(i + 1), QStringLiteral("p%1.jpg").arg(i), FOLDER_A, fileTime(2011, 3, 14, i % 24));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [this, t]
            {
                // Thread t takes ids t * 10 + 1 to t * 10 + 10, thread 3 for instance 31 to 40, so
                // no picture is filed twice.
                for (int i = 0; i < PER_THREAD; ++i)
                    db().makeCalendarEntry(quint64(t * PER_THREAD + i + 1));
            });
    for (std::thread& thread : threads)
        thread.join();
    // The root and one folder for each of year, month and day, however the threads interleave.
    EXPECT_EQ(rowCount(QStringLiteral("FolderNames WHERE TYPE=3")), 4);
    // 3 links for each of 80 pictures, 240 in all: no thread lost a link by finding the folders
    // already made.
    EXPECT_EQ(rowCount(QStringLiteral("FolderList WHERE TYPE=3")), 3 * THREADS * PER_THREAD);
}

TEST_F(CCalendarTest, RedatedPictureMovesAndIsReported)
{
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, fileTime(2009, 7, 5));
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, fileTime(2009, 7, 6));
    _SImageCalendar before;
    db().makeCalendarEntry(1, &before);
    _SImageCalendar neighbour;
    db().makeCalendarEntry(2, &neighbour);

    // Changes only the stored date; the links still point to 2009 until updateCalendarEntry()
    // runs.
    setNumber(1, QLM::MF_DATE_TAKEN, fileTime(2012, 1, 2));
    CNotifyRecorder recorder;
    db().setNotifier(&recorder);
    db().updateCalendarEntry(1);
    db().setNotifier(nullptr);

    std::stack<quint64> out;
    ASSERT_EQ(db().calendarDay(2012, 1, 2, out), 1);
    const quint64 nNewDay = popStack(out).value(0);
    const IDS lstLinks = calendarLinks(1);
    EXPECT_EQ(lstLinks.size(), 3);
    EXPECT_TRUE(lstLinks.contains(nNewDay));
    // The old day went with its last picture; the month and year stay for the neighbour.
    EXPECT_FALSE(db().folderExists(before.nDay));
    EXPECT_TRUE(db().folderExists(before.nMonth));
    EXPECT_TRUE(db().folderExists(before.nYear));

    const QStringList lstCalls = recorder.calls();
    ASSERT_FALSE(lstCalls.isEmpty());
    // Folder 3 is the calendar's root, which is reported before the folders below it.
    EXPECT_EQ(lstCalls.first(), QStringLiteral("folder 3"));
    // Both sides of the move are reported: the old levels, the removed day among them, and the new
    // ones, whose year and month come in through lstLinks.
    for (quint64 nFolder : IDS{FOLDER_A, before.nYear, before.nMonth, before.nDay, nNewDay} + lstLinks)
        EXPECT_TRUE(lstCalls.contains(QStringLiteral("folder %1").arg(nFolder))) << nFolder;
    // The file-system folder was collected before and after: reported twice.
    EXPECT_EQ(lstCalls.count(QStringLiteral("folder %1").arg(FOLDER_A)), 2);
}
