// Albums, tags and favourites: look-ups, lists, places and dates, membership tests, common folders and the
// cleaning of empty virtual folders; the calendar's look-ups by number.

#include <gtest/gtest.h>

#include <set>

#include "PictureRows.h"

using tz::test::CPictureRowsTest;
using tz::test::popStack;
using tz::test::stackOf;

namespace
{
using IDS = QList<quint64>;

constexpr quint64 FOLDER_A = 100;
constexpr quint64 FOLDER_B = 101;
constexpr quint64 TAG_HOLIDAY = 200;
constexpr quint64 TAG_SEA = 201;
constexpr quint64 TAG_EMPTY = 202;
constexpr quint64 ALBUM_TRIP = 300;
constexpr quint64 ALBUM_PARTY = 301;
constexpr quint64 ALBUM_EMPTY = 302;

// Empties the stack from the top, so the texts come out in the reverse of the order in which they
// were pushed.
QStringList popTexts(std::stack<QString>& stack)
{
    QStringList lst;
    for (; !stack.empty(); stack.pop())
        lst << stack.top();
    return lst;
}

// Picture 1 has both tags and both albums, picture 2 has only TAG_HOLIDAY, and picture 3 only
// ALBUM_PARTY. The expected lists below follow from these links.
class CAlbumsTest : public CPictureRowsTest
{
protected:
    void SetUp() override
    {
        CPictureRowsTest::SetUp();
        // The last two arguments are type and parent. A root folder's id equals its type value, so
        // the same constant serves as both.
        addFolderRow(TAG_HOLIDAY, QStringLiteral("Отпуск"), COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS);
        addFolderRow(TAG_SEA, QStringLiteral("море"), COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS);
        addFolderRow(TAG_EMPTY, QStringLiteral("Пусто"), COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS);
        addFolderRow(ALBUM_TRIP, QStringLiteral("Поездка"), COvideraDB::FT_EVENTS, COvideraDB::FT_EVENTS);
        addFolderRow(ALBUM_PARTY, QStringLiteral("Вечеринка"), COvideraDB::FT_EVENTS, COvideraDB::FT_EVENTS);
        // Placed under ALBUM_TRIP, which gives that album a child while this one has neither
        // children nor pictures.
        addFolderRow(ALBUM_EMPTY, QStringLiteral("Ещё нет"), COvideraDB::FT_EVENTS, ALBUM_TRIP);
        addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100);
        addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, 200);
        addPicture(3, QStringLiteral("c.jpg"), FOLDER_B, 300);
        link(TAG_HOLIDAY, 1, COvideraDB::FT_KEYWORDS);
        link(TAG_SEA, 1, COvideraDB::FT_KEYWORDS);
        link(TAG_HOLIDAY, 2, COvideraDB::FT_KEYWORDS);
        link(ALBUM_TRIP, 1, COvideraDB::FT_EVENTS);
        link(ALBUM_PARTY, 1, COvideraDB::FT_EVENTS);
        link(ALBUM_PARTY, 3, COvideraDB::FT_EVENTS);
    }
    // The argument is pasted behind FROM, so it can be a bare table name or a table with a WHERE
    // condition.
    int rowCount(const QString& strTableAndCondition)
    {
        return value(db(), QStringLiteral("SELECT count(*) FROM ") + strTableAndCondition).toInt();
    }
};
} // namespace

TEST_F(CAlbumsTest, LookUpsByNameInAnyLetterCase)
{
    // The names are Cyrillic, so ignoring case has to work beyond the ASCII letters.
    EXPECT_EQ(db().findKeyword(QStringLiteral("ОТПУСК")), TAG_HOLIDAY);
    EXPECT_EQ(db().findKeyword(QStringLiteral("Море")), TAG_SEA);
    EXPECT_EQ(db().findKeyword(QStringLiteral("Поездка")), 0u); // an album, not a tag
    EXPECT_EQ(db().findKeyword(QString()), 0u);
    EXPECT_EQ(db().findEvent(QStringLiteral("поездка")), ALBUM_TRIP);
    EXPECT_EQ(db().findEvent(QStringLiteral("Отпуск")), 0u);
    EXPECT_EQ(db().findEvent(QString()), 0u);
    // The quote must be taken as part of the name. Pasted into the statement it would make the
    // condition true for any row and find a tag.
    EXPECT_EQ(db().findKeyword(QStringLiteral("' OR 1=1 --")), 0u);
}

TEST_F(CAlbumsTest, ListsOfAPictureAndOfTheCatalogue)
{
    // Even a stray link to the favourites row is no tag.
    link(COvideraDB::FT_FAVORITES, 1, COvideraDB::FT_KEYWORDS);
    rate(1);

    std::stack<QString> names;
    EXPECT_EQ(db().keywordNames(1, names), 2);
    EXPECT_EQ(popTexts(names), (QStringList{QStringLiteral("Отпуск"), QStringLiteral("море")}));

    std::stack<std::pair<quint64, QString>> pairs;
    EXPECT_EQ(db().imageKeywords(1, pairs), 2);
    EXPECT_EQ(pairs.top().first, TAG_HOLIDAY);
    EXPECT_EQ(pairs.top().second, QStringLiteral("Отпуск"));

    std::stack<quint64> ids;
    EXPECT_EQ(db().imageKeywordIDs(1, ids), 2);
    EXPECT_EQ(popStack(ids), (IDS{TAG_HOLIDAY, TAG_SEA}));
    // Picture 3 is in an album but has no tag, so nothing is pushed.
    EXPECT_EQ(db().imageKeywordIDs(3, ids), 0);

    // Every folder of the tag type but the favourites, the tags root's own name among them.
    std::stack<QString> all;
    // The three tags of the fixture and the root make 4.
    EXPECT_EQ(db().allKeywordNames(all), 4);
    const QStringList lstAll = popTexts(all);
    EXPECT_TRUE(lstAll.contains(QStringLiteral("__Клю_че_вые+ +сло_ва__")));
    EXPECT_FALSE(lstAll.contains(QStringLiteral("Любимые")));
    EXPECT_EQ(lstAll.first(), QStringLiteral("Пусто")); // read last first: descending

    std::stack<quint64> events;
    // The nested ALBUM_EMPTY counts as well, while the root of the albums does not.
    EXPECT_EQ(db().allEvents(events), 3);
    EXPECT_EQ(popStack(events), (IDS{ALBUM_PARTY, ALBUM_EMPTY, ALBUM_TRIP})); // by name ascending

    EXPECT_EQ(db().imageEvents(1, ids), 2);
    const IDS lstEvents = popStack(ids);
    // Compared as sets because the order of a picture's albums is not fixed here.
    EXPECT_EQ(std::set<quint64>(lstEvents.begin(), lstEvents.end()), (std::set<quint64>{ALBUM_TRIP, ALBUM_PARTY}));
    std::set<quint64> setEvents;
    EXPECT_EQ(db().imageEventSet(1, setEvents), 2);
    EXPECT_EQ(setEvents, (std::set<quint64>{ALBUM_TRIP, ALBUM_PARTY}));
    // Picture 2 is in no album, so the 2 is the size of the set after the call, not the number of
    // albums found.
    EXPECT_EQ(db().imageEventSet(2, setEvents), 2); // the caller's set is kept
}

TEST_F(CAlbumsTest, AlbumPlacesAndDates)
{
    db().setEventPlace(ALBUM_TRIP, QStringLiteral("Сочи"));
    db().setEventPlace(ALBUM_PARTY, QStringLiteral("Сочи"));
    db().setEventPlace(ALBUM_EMPTY, QStringLiteral("Анапа"));
    std::stack<QString> places;
    db().allEventPlaces(places);
    // A place shared by two albums is listed twice, and popping gives the places in ascending
    // order.
    EXPECT_EQ(popTexts(places), (QStringList{QStringLiteral("Анапа"), QStringLiteral("Сочи"), QStringLiteral("Сочи")}));

    db().setEventPlace(ALBUM_EMPTY, QString());
    db().setEventPlace(ALBUM_PARTY, QStringLiteral(""));
    db().allEventPlaces(places);
    EXPECT_EQ(popTexts(places), (QStringList{QStringLiteral("Сочи")}));

    // An album without a stored date answers 0.
    EXPECT_EQ(db().eventDate(ALBUM_TRIP), 0);
    // The date is stored as text and read back as a number that needs 64 bits.
    db().setMetadata(ALBUM_TRIP, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, "128866106390000000", 0);
    EXPECT_EQ(db().eventDate(ALBUM_TRIP), 128866106390000000);
}

TEST_F(CAlbumsTest, MembershipAndExistenceTests)
{
    EXPECT_TRUE(db().folderHasImages(TAG_HOLIDAY));
    EXPECT_FALSE(db().folderHasImages(TAG_EMPTY));
    EXPECT_TRUE(db().hasChildren(COvideraDB::FT_KEYWORDS));
    // True because of ALBUM_EMPTY below it; the pictures linked to an album are not children, as
    // ALBUM_PARTY shows.
    EXPECT_TRUE(db().hasChildren(ALBUM_TRIP));
    EXPECT_FALSE(db().hasChildren(ALBUM_PARTY));
    EXPECT_TRUE(db().folderExists(COvideraDB::FT_FAVORITES));
    EXPECT_TRUE(db().folderExists(ALBUM_EMPTY));
    EXPECT_FALSE(db().folderExists(999));
    EXPECT_EQ(db().folderType(TAG_SEA), int(COvideraDB::FT_KEYWORDS));
    EXPECT_EQ(db().folderType(COvideraDB::FT_CALENDAR), int(COvideraDB::FT_CALENDAR));
    // 0 stands for a folder that does not exist.
    EXPECT_EQ(db().folderType(999), 0);

    struct SCase
    {
        std::initializer_list<quint64> folders;
        quint64 nImage;
        bool bExpected;
    };
    // One matching folder is enough, of whatever type: picture 1 is not in FOLDER_B but has
    // TAG_SEA. With no folders given the answer is false.
    const SCase cases[] = {
        {{}, 1, false},
        {{FOLDER_A}, 1, true},
        {{FOLDER_B}, 1, false},
        {{FOLDER_B, TAG_SEA}, 1, true},
        {{FOLDER_B, ALBUM_PARTY, TAG_EMPTY}, 3, true},
        {{FOLDER_A, TAG_HOLIDAY}, 3, false},
    };
    for (const SCase& c : cases)
    {
        // The call empties the stack it is given, so each case builds a new one.
        std::stack<quint64> folders = stackOf(c.folders);
        EXPECT_EQ(db().isInFolders(folders, c.nImage), c.bExpected) << c.nImage;
        EXPECT_TRUE(folders.empty());
    }
    // A view over thousands of folders (subfolders of a home folder) still finds the picture.
    std::stack<quint64> many;
    // 5000 ids that belong to no folder, followed by the one that matches.
    for (quint64 nFolder = 10000; nFolder < 15000; ++nFolder)
        many.push(nFolder);
    many.push(FOLDER_A);
    EXPECT_TRUE(db().isInFolders(many, 1));

    EXPECT_TRUE(db().isNotInCalendar(1));
    addFolderRow(400, QStringLiteral("2009"), COvideraDB::FT_CALENDAR, COvideraDB::FT_CALENDAR);
    link(400, 1, COvideraDB::FT_CALENDAR);
    EXPECT_FALSE(db().isNotInCalendar(1));
    db().removeFromFolders(1);
    EXPECT_TRUE(db().isNotInCalendar(1));
    // Only the calendar links go.
    EXPECT_TRUE(db().folderHasImages(TAG_SEA));
    // Takes away a single link. Picture 1 was the only one in TAG_SEA, while TAG_HOLIDAY still has
    // pictures 1 and 2.
    db().removeFromFolder(TAG_SEA, 1);
    EXPECT_FALSE(db().folderHasImages(TAG_SEA));
    EXPECT_TRUE(db().folderHasImages(TAG_HOLIDAY));
}

TEST_F(CAlbumsTest, CommonFoldersOfASelection)
{
    struct SCase
    {
        std::initializer_list<quint64> images;
        int nType;
        IDS expected;
    };
    // A folder counts when every selected picture is in it. Picture 2 given twice must count once:
    // comparing two linked pictures with a selection of three would lose TAG_HOLIDAY. An unknown
    // picture such as 999 is in no folder, so nothing is common.
    const SCase cases[] = {
        {{1}, COvideraDB::FT_KEYWORDS, {TAG_HOLIDAY, TAG_SEA}},
        {{1}, COvideraDB::FT_EVENTS, {ALBUM_TRIP, ALBUM_PARTY}},
        {{1, 2}, COvideraDB::FT_KEYWORDS, {TAG_HOLIDAY}},
        {{1, 2, 2}, COvideraDB::FT_KEYWORDS, {TAG_HOLIDAY}},
        {{2, 3}, COvideraDB::FT_KEYWORDS, {}},
        {{1, 3}, COvideraDB::FT_EVENTS, {ALBUM_PARTY}},
        {{1, 2}, COvideraDB::FT_DESKTOP, {FOLDER_A}},
        {{1, 999}, COvideraDB::FT_KEYWORDS, {}},
    };
    for (const SCase& c : cases)
    {
        std::stack<quint64> images = stackOf(c.images);
        std::stack<quint64> out;
        const int nCount = db().commonFolders(images, c.nType, out);
        EXPECT_TRUE(images.empty());
        // The returned number must match what was pushed onto the result stack.
        EXPECT_EQ(nCount, int(out.size()));
        const IDS lstFound = popStack(out);
        EXPECT_EQ(std::set<quint64>(lstFound.begin(), lstFound.end()),
                  std::set<quint64>(c.expected.begin(), c.expected.end()))
            << *c.images.begin() << " type " << c.nType;
    }
    std::stack<quint64> none;
    std::stack<quint64> out;
    // An empty selection has no common folders, rather than all of them.
    EXPECT_EQ(db().commonFolders(none, COvideraDB::FT_KEYWORDS, out), 0);
}

TEST_F(CAlbumsTest, CommonFoldersOfLargeSelections)
{
    // More pictures than the engine can join tables, and more than the inline list takes.
    constexpr int PICTURES = 1500;
    // The ids run from 1000 to 2499, clear of the fixture's pictures, and each of these pictures
    // gets TAG_SEA as its one tag.
    for (int i = 0; i < PICTURES; ++i)
    {
        addPicture(1000 + quint64(i), QStringLiteral("p%1.jpg").arg(i), FOLDER_B, 0);
        link(TAG_SEA, 1000 + quint64(i), COvideraDB::FT_KEYWORDS);
    }
    for (int nSelection : {63, 64, 200, 500, PICTURES})
    {
        std::stack<quint64> images;
        for (int i = 0; i < nSelection; ++i)
            images.push(1000 + quint64(i));
        // Copied first because commonFolders empties the stack it reads, and the same selection is
        // needed again below.
        std::stack<quint64> copy = images;
        std::stack<quint64> out;
        EXPECT_EQ(db().commonFolders(images, COvideraDB::FT_KEYWORDS, out), 1) << nSelection;
        EXPECT_EQ(popStack(out), (IDS{TAG_SEA})) << nSelection;
        EXPECT_TRUE(images.empty());
        // One picture without the tag leaves nothing in common.
        copy.push(3);
        EXPECT_EQ(db().commonFolders(copy, COvideraDB::FT_KEYWORDS, out), 0) << nSelection;
    }
}

TEST_F(CAlbumsTest, CleaningRemovesEmptyFoldersAndKeepsTheRoots)
{
    // Year 2009 has month 7 with the days 5 and 6, and year 2010 has nothing below it.
    addFolderRow(400, QStringLiteral("2009"), COvideraDB::FT_CALENDAR, COvideraDB::FT_CALENDAR);
    addFolderRow(401, QStringLiteral("7"), COvideraDB::FT_CALENDAR, 400);
    addFolderRow(402, QStringLiteral("5"), COvideraDB::FT_CALENDAR, 401);
    addFolderRow(403, QStringLiteral("6"), COvideraDB::FT_CALENDAR, 401);
    addFolderRow(410, QStringLiteral("2010"), COvideraDB::FT_CALENDAR, COvideraDB::FT_CALENDAR);
    // The picture is linked to the year, the month and the day, so day 6 and year 2010 are the
    // calendar folders without a picture.
    for (quint64 nFolder : {400, 401, 402})
        link(nFolder, 1, COvideraDB::FT_CALENDAR);

    db().removeEmptyEvents();
    db().removeEmptyKeywords();
    db().removeEmptyCalendarFolders();

    // A root must keep its folder and exactly one name row, since the lists hang below it.
    for (quint64 nRoot : {2, 3, 4, 8})
        EXPECT_TRUE(db().folderExists(nRoot) && rowCount(QStringLiteral("FolderNames WHERE ID=%1").arg(nRoot)) == 1)
            << nRoot;
    EXPECT_EQ(rowCount(QStringLiteral("FolderTree WHERE IDParent=4 AND IDChild=8")), 1);
    // The link to the parent must go along with the folder, or the tree would point to a child
    // that no longer exists.
    for (quint64 nGone : IDS{ALBUM_EMPTY, TAG_EMPTY, 403, 410})
    {
        EXPECT_FALSE(db().folderExists(nGone)) << nGone;
        EXPECT_EQ(rowCount(QStringLiteral("FolderTree WHERE IDChild=%1").arg(nGone)), 0) << nGone;
    }
    for (quint64 nKept : IDS{ALBUM_TRIP, ALBUM_PARTY, TAG_HOLIDAY, TAG_SEA, 400, 401, 402})
        EXPECT_TRUE(db().folderExists(nKept)) << nKept;

    // After the last picture leaves, the next cleaning takes the album and its link; the pictures stay.
    db().removeFromFolder(ALBUM_TRIP, 1);
    db().removeFromFolders(1);
    db().removeEmptyEvents();
    db().removeEmptyCalendarFolders();
    EXPECT_FALSE(db().folderExists(ALBUM_TRIP));
    EXPECT_EQ(rowCount(QStringLiteral("FolderTree WHERE IDChild=%1").arg(ALBUM_TRIP)), 0);
    // Day, month and year lost their links together, and one cleaning has to remove the three
    // levels.
    for (quint64 nGone : {400, 401, 402})
        EXPECT_FALSE(db().folderExists(nGone)) << nGone;
    EXPECT_EQ(rowCount(QStringLiteral("Images")), 3);
}

TEST_F(CAlbumsTest, CalendarLookUpsByNumber)
{
    addFolderRow(400, QStringLiteral("2009"), COvideraDB::FT_CALENDAR, COvideraDB::FT_CALENDAR);
    addFolderRow(401, QStringLiteral("7"), COvideraDB::FT_CALENDAR, 400);
    addFolderRow(402, QStringLiteral("5"), COvideraDB::FT_CALENDAR, 401);
    addFolderRow(410, QStringLiteral("2010"), COvideraDB::FT_CALENDAR, COvideraDB::FT_CALENDAR);
    // Both years have a month 7 with a day 5, so a look-up by name alone would find two; it has to
    // follow the parents up to the year.
    addFolderRow(411, QStringLiteral("7"), COvideraDB::FT_CALENDAR, 410);
    addFolderRow(412, QStringLiteral("5"), COvideraDB::FT_CALENDAR, 411);
    addFolderRow(420, QStringLiteral("2008"), COvideraDB::FT_CALENDAR, COvideraDB::FT_CALENDAR);
    addFolderRow(430, QStringLiteral("2011"), COvideraDB::FT_CALENDAR, COvideraDB::FT_CALENDAR);

    std::stack<quint64> out;
    // Both ends of the range are included.
    EXPECT_EQ(db().calendarYears(2009, 2010, out), 2);
    EXPECT_EQ(popStack(out), (IDS{400, 410}));
    EXPECT_EQ(db().calendarYears(1900, 3000, out), 4);
    // Ordered by year, not by id: 2008 has the id 420 and still comes before 2009 with 400.
    EXPECT_EQ(popStack(out), (IDS{420, 400, 410, 430}));

    struct SCase
    {
        int nYear, nMonth, nDay; // a day of 0 asks for the month
        IDS expected;
    };
    // A missing month, year or day gives 0 and an empty stack. A date that does not exist, 30
    // February, is treated in the same way.
    const SCase cases[] = {
        {2009, 7, 0, {401}}, {2010, 7, 0, {411}}, {2009, 8, 0, {}},  {2012, 7, 0, {}},
        {2009, 7, 5, {402}}, {2010, 7, 5, {412}}, {2009, 2, 30, {}}, {2010, 7, 6, {}},
    };
    for (const SCase& c : cases)
    {
        const int nCount =
            c.nDay ? db().calendarDay(c.nYear, c.nMonth, c.nDay, out) : db().calendarMonth(c.nYear, c.nMonth, out);
        EXPECT_EQ(nCount, int(c.expected.size()));
        // Popping also empties the stack that the next case reuses.
        EXPECT_EQ(popStack(out), c.expected) << c.nYear << "-" << c.nMonth << "-" << c.nDay;
    }
}
