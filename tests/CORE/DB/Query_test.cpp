// The picture query: its statement, the favourites, sorting, search and filters, and bad input.

#include <gtest/gtest.h>

#include <QStringList>

#include <map>

#include "DB/CImageQueryBuilder.h"
#include "PictureRows.h"

using tz::test::CMessageCapture;
using tz::test::CPictureRowsTest;
using tz::test::popStack;
using tz::test::stackOf;

namespace
{
using CRITERIA = std::map<int, QString>;
using IDS = QList<quint64>;

// Folders, tags and albums share one id space, because link() ties a picture to any of them in the
// same way. The values stay apart so that a link to a tag cannot be taken for a link to a folder.
constexpr quint64 FOLDER_A = 100;
constexpr quint64 FOLDER_B = 101;
constexpr quint64 TAG_HOLIDAY = 200;
constexpr quint64 TAG_SEA = 201;
constexpr quint64 ALBUM_TRIP = 300;

// Puts short calls around images() so that the tests can compare plain id lists. The helpers copy
// the criteria they get as const, because images() takes pointers to maps it may change.
class CQueryTest : public CPictureRowsTest
{
protected:
    // Returns the ids in list order and checks on each call that the count images() reports equals
    // what it left on the stack. The folder stack is built anew for each call, since images() may
    // empty it.
    IDS query(std::initializer_list<quint64> folders, QLM::SORTING_TYPE eSort, CRITERIA* pSearch = nullptr,
              CRITERIA* pFilter = nullptr, bool bAscending = true)
    {
        std::stack<quint64> stackFolders = stackOf(folders);
        std::stack<quint64> out;
        const unsigned int nCount = db().images(stackFolders, out, eSort, pSearch, pFilter, bAscending);
        EXPECT_EQ(nCount, out.size());
        return popStack(out);
    }
    // Passes no folders, so the search runs over the whole catalogue. The optional filter then
    // narrows what the search found.
    IDS search(const CRITERIA& search, CRITERIA* pFilter = nullptr, QLM::SORTING_TYPE eSort = QLM::SORT_BY_NAME)
    {
        CRITERIA copy = search;
        return query({}, eSort, &copy, pFilter);
    }
    // Sorts by name, so the expected ids in the callers stand in file name order.
    IDS filter(std::initializer_list<quint64> folders, const CRITERIA& filter)
    {
        CRITERIA copy = filter;
        return query(folders, QLM::SORT_BY_NAME, nullptr, &copy);
    }
};

// Compared character for character, double spaces included. The unary plus before IDMetaTag keeps
// SQLite from using an index on that column, which leaves it to reach Metadata through the
// picture. GROUP BY folds a picture linked to several of the folders into one row.
const char* const EXAMPLE =
    "SELECT Metadata.IDItem, Metadata.SortingValue  FROM  Metadata , FolderList WHERE FolderList.IDFolder IN "
    "(SELECT value FROM json_each(?1))  AND FolderList.IDImage=Metadata.IDItem AND +Metadata.IDMetaTag=25  GROUP BY "
    "Metadata.IDItem ";
// A filter is a further select joined by INTERSECT. It names ?1 again, so the one bound folder set
// serves both halves. Both halves must return the same two columns, the sorting value included, or
// no row would match. INTERSECT drops duplicates itself, so GROUP BY is not needed here.
const char* const EXAMPLE_RATED =
    " INTERSECT SELECT Metadata.IDItem, Metadata.SortingValue  FROM  Metadata , FolderList as Fo, Metadata as Me "
    "WHERE Fo.IDFolder IN (SELECT value FROM json_each(?1))  AND Fo.IDImage=Metadata.IDItem AND  +Me.IDMetaTag=24 AND "
    "Me.IDItem=Metadata.IDItem AND +Metadata.IDMetaTag=25 ";
// Used for an ascending list: the ids come back on a stack, so the row read last comes off first.
// Dates 300, 200, 100 are read in that order and popped as 100, 200, 300.
const char* const ORDER_DESC = " ORDER BY  Metadata.SortingValue  DESC";
} // namespace

TEST_F(CQueryTest, FoldersGiveTheStatementOfOneCompoundSelectInDateOrder)
{
    CImageQueryBuilder builder(QLM::SORT_BY_DATE);
    std::stack<quint64> folders = stackOf({5, 7});
    ASSERT_TRUE(builder.build(folders, nullptr, nullptr, true));
    EXPECT_EQ(builder.sql(), QLatin1String(EXAMPLE) + QLatin1String(ORDER_DESC));
    // The folder set is one bound value, never part of the statement.
    ASSERT_EQ(builder.values().size(), 1);
    // The stack is read from its top: 7 was pushed last and so comes first in the array.
    EXPECT_EQ(builder.values()[0].bytes(), QByteArray("[7,5]"));
    // build() empties the stack it is given, which is why it is filled again before the next call.
    EXPECT_TRUE(folders.empty());

    // For the rated filter the presence of the key is enough. Its value "yes" does not appear in
    // the expected statement.
    CRITERIA rated{{QLM::SF_RATED, QStringLiteral("yes")}};
    folders = stackOf({5, 7});
    ASSERT_TRUE(builder.build(folders, nullptr, &rated, true));
    // The same builder is used a second time. The exact match shows that build() starts a new
    // statement instead of adding to the last one.
    EXPECT_EQ(builder.sql(), QLatin1String(EXAMPLE) + QLatin1String(EXAMPLE_RATED) + QLatin1String(ORDER_DESC));

    // The arguments are id, file name, folder and date, with the file size as an optional last
    // one. Dates and names are given out of id order, so a list in plain id order would fail the
    // checks below.
    addPicture(1, QStringLiteral("c.jpg"), 5, 300);
    addPicture(2, QStringLiteral("a.jpg"), 7, 100);
    addPicture(3, QStringLiteral("b.jpg"), 5, 200);
    // Its date of 150 lies between those of pictures 2 and 3, so it would show up in the middle of
    // the list if the folder condition let it through.
    addPicture(4, QStringLiteral("other.jpg"), FOLDER_A, 150);
    link(7, 3, COvideraDB::FT_DESKTOP); // in both folders, listed once
    EXPECT_EQ(query({5, 7}, QLM::SORT_BY_DATE), (IDS{2, 3, 1}));
    EXPECT_EQ(query({5, 7}, QLM::SORT_BY_DATE, nullptr, nullptr, false), (IDS{1, 3, 2}));
    // Sort 3 is a date sort.
    EXPECT_EQ(query({5, 7}, QLM::SORTING_TYPE(3)), (IDS{2, 3, 1}));
    EXPECT_EQ(query({5, 7}, QLM::SORT_BY_NAME), (IDS{2, 3, 1}));
    rate(1);
    EXPECT_EQ(query({5, 7}, QLM::SORT_BY_DATE, nullptr, &rated), (IDS{1}));
}

// The catalogue has no planner statistics, so the statement itself must lead the engine: a folder's list starts
// from the folder's links and looks each picture's values up by picture, however large the catalogue.
TEST_F(CQueryTest, FolderListsAreLedFromTheFoldersWithoutStatistics)
{
    addFolderRow(TAG_HOLIDAY, QStringLiteral("Отпуск"), COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS);
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100, 10);
    link(TAG_HOLIDAY, 1, COvideraDB::FT_KEYWORDS);
    // The sets cover each kind of criterion, because each adds its own joins and could lead the
    // engine to another plan. The empty set stands for no filter and is passed as null below.
    const CRITERIA filters[] = {
        {},
        {{QLM::SF_KEYWORD, QStringLiteral("отп")}, {QLM::SF_EVENT, QStringLiteral("поезд")}},
        {{QLM::SF_DESCRIPTION, QStringLiteral("море")}, {QLM::SF_AUTHOR, QStringLiteral("ив")}},
        {{QLM::SF_RATED, QString()}, {QLM::SF_NAME, QStringLiteral("a")}},
        {{QLM::SF_DATE_RANGE, QStringLiteral("1,500")}, {QLM::SF_SIZE_RANGE, QStringLiteral("1,50")}},
        {{QLM::SF_DIMENSIONS, QStringLiteral("300,-1")}},
    };
    for (QLM::SORTING_TYPE eSort : {QLM::SORT_BY_DATE, QLM::SORT_BY_NAME, QLM::SORT_BY_SIZE})
        for (const CRITERIA& filter : filters)
        {
            CImageQueryBuilder builder(eSort);
            // Filled inside the loop, since build() empties it each time.
            std::stack<quint64> folders = stackOf({FOLDER_A, FOLDER_B});
            ASSERT_TRUE(builder.build(folders, nullptr, filter.empty() ? nullptr : &filter, true));
            QStringList lstPlan;
            db().execW(COvideraDB::DBC_MAIN, QStringLiteral("EXPLAIN QUERY PLAN ") + builder.sql(), builder.values(),
                       [&lstPlan](const CDBRow& row)
                       {
                           // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a
                           // step. Returning 0 lets the runner go on to the next row; another
                           // value would stop the statement.
                           lstPlan << row.toText(3);
                           return 0;
                       });
            // Without this an empty plan would pass, as the loop below would have nothing to
            // check.
            ASSERT_FALSE(lstPlan.isEmpty());
            for (const QString& strStep : lstPlan)
            {
                // The bound folder set itself is read whole; every table is reached by index.
                if (strStep.contains(QLatin1String("json_each")))
                    continue;
                // SQLite describes a pass over a whole table as SCAN and a lookup by index or key
                // as SEARCH.
                EXPECT_FALSE(strStep.startsWith(QLatin1String("SCAN"))) << strStep.toStdString() << "\n"
                                                                        << builder.sql().toStdString();
                // Going in by the tag would visit every picture that has the field, in whatever
                // folder it lies. Dropping the unary plus from the statement could bring this
                // index back.
                EXPECT_FALSE(strStep.contains(QLatin1String("IDX_META_TAG"))) << strStep.toStdString() << "\n"
                                                                              << builder.sql().toStdString();
            }
        }
}

// "Include subfolders" on a home folder names thousands of folders; all of them reach the statement as one
// bound value, so the engine's limits on a statement's size and depth never empty the list.
TEST_F(CQueryTest, ThousandsOfFoldersGiveAllTheirPicturesInOrder)
{
    // Far above SQLite's default limits of 500 selects in a compound and 1000 levels in an
    // expression, so a statement with one term per folder would be refused.
    constexpr int FOLDERS = 5000;
    constexpr quint64 FIRST = 10000;
    // One transaction around the whole fill. Outside of one, each insert would commit by itself
    // and the setup would become very slow.
    db().beginTransaction();
    std::stack<quint64> folders;
    for (int i = 0; i < FOLDERS; ++i)
    {
        // Picture i + 1 lies alone in folder 10000 + i. Names are padded to five digits because
        // they sort as text: unpadded, p10 would come before p9. Dates fall from 10000 to 5001 and
        // sizes run from 1 to 7, so none is 0, which would mean that the field is missing.
        const quint64 nFolder = FIRST + quint64(i);
        // Dates run against the folder order, names with it.
        addPicture(quint64(i + 1), QStringLiteral("p%1.jpg").arg(i, 5, 10, QLatin1Char('0')), nFolder,
                   quint64(2 * FOLDERS - i), quint64(i % 7 + 1));
        folders.push(nFolder);
    }
    rate(17);
    db().endTransaction();
    IDS byName;
    IDS byDate;
    for (int i = 0; i < FOLDERS; ++i)
    {
        byName << quint64(i + 1);
        // Prepended because the dates fall as i grows: picture 5000 has the earliest date and must
        // stand first.
        byDate.prepend(quint64(i + 1));
    }
    struct SCase
    {
        QLM::SORTING_TYPE eSort;
        bool bAscending;
        IDS expected;
    };
    const IDS byNameDown(byName.rbegin(), byName.rend());
    for (const SCase& c : {SCase{QLM::SORT_BY_NAME, true, byName}, SCase{QLM::SORT_BY_NAME, false, byNameDown},
                           SCase{QLM::SORT_BY_DATE, true, byDate}})
    {
        // A copy for each case, because images() empties the stack and the filled one is needed
        // again.
        std::stack<quint64> stackFolders = folders;
        std::stack<quint64> out;
        EXPECT_EQ(db().images(stackFolders, out, c.eSort, nullptr, nullptr, c.bAscending), unsigned(FOLDERS));
        EXPECT_EQ(popStack(out), c.expected) << c.eSort << " " << c.bAscending;
    }
    // By size: every size class in turn, and within it the engine's order; all pictures, each once.
    std::stack<quint64> stackFolders = folders;
    std::stack<quint64> out;
    ASSERT_EQ(db().images(stackFolders, out, QLM::SORT_BY_SIZE, nullptr, nullptr, true), unsigned(FOLDERS));
    const IDS bySize = popStack(out);
    // A picture's size less one is (id - 1) % 7. Pictures 1, 8 and 15 all give 0 and may stand in
    // any order among themselves, but none may follow a picture that gives 1 or more.
    for (int i = 1; i < bySize.size(); ++i)
        ASSERT_LE((bySize[i - 1] - 1) % 7, (bySize[i] - 1) % 7) << i;
    // A filter inside the same folders, and the favourites with them.
    CRITERIA rated{{QLM::SF_RATED, QString()}};
    stackFolders = folders;
    EXPECT_EQ(db().images(stackFolders, out, QLM::SORT_BY_NAME, nullptr, &rated, true), 1u);
    EXPECT_EQ(popStack(out), (IDS{17}));
    stackFolders = folders;
    // Picture 17 is now reached through its own folder and as a favourite. The count must stay at
    // 5000, so it may not be listed twice.
    stackFolders.push(COvideraDB::FT_FAVORITES);
    EXPECT_EQ(db().images(stackFolders, out, QLM::SORT_BY_NAME, nullptr, nullptr, true), unsigned(FOLDERS));
}

TEST_F(CQueryTest, FavouritesFolderAloneOrWithOthers)
{
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100);
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_B, 200);
    addPicture(3, QStringLiteral("c.jpg"), FOLDER_B, 300);
    addPicture(4, QStringLiteral("d.jpg"), FOLDER_A, 400);
    rate(2);
    rate(3);

    // The favourites folder alone takes a path of its own, so it is tried with a sort on a
    // metadata field and with the sort on the name.
    for (QLM::SORTING_TYPE eSort : {QLM::SORT_BY_DATE, QLM::SORT_BY_NAME})
    {
        std::stack<quint64> folders = stackOf({COvideraDB::FT_FAVORITES});
        std::stack<quint64> out;
        EXPECT_EQ(db().images(folders, out, eSort, nullptr, nullptr, true), 2u);
        EXPECT_EQ(popStack(out), (IDS{2, 3}));
        // The short cut leaves the folders as they were.
        EXPECT_EQ(folders.size(), 1u);
    }
    // Folder A gives pictures 1 and 4 and the favourites add 2 and 3 from folder B. The result is
    // the union of both, in one common order.
    EXPECT_EQ(query({FOLDER_A, COvideraDB::FT_FAVORITES}, QLM::SORT_BY_DATE), (IDS{1, 2, 3, 4}));
    EXPECT_EQ(query({COvideraDB::FT_FAVORITES, FOLDER_A}, QLM::SORT_BY_NAME, nullptr, nullptr, false),
              (IDS{4, 3, 2, 1}));
    // Named twice, the favourites folder still lists the favourites.
    EXPECT_EQ(query({COvideraDB::FT_FAVORITES, COvideraDB::FT_FAVORITES}, QLM::SORT_BY_NAME), (IDS{2, 3}));

    // Two ordinary folders take the general path. Unlike the favourites folder alone, it empties
    // the caller's stack.
    std::stack<quint64> folders = stackOf({FOLDER_A, FOLDER_B});
    std::stack<quint64> out;
    EXPECT_EQ(db().images(folders, out, QLM::SORT_BY_NAME, nullptr, nullptr, true), 4u);
    EXPECT_TRUE(folders.empty());

    // The favourites form filtered by picture size: both sides below the maximum, one at least the minimum.
    setDimensions(2, 400, 200);
    // 1200 is over the maximum of 1000, so picture 3 drops out although its other side fits.
    // Picture 2 stays: 400 reaches the minimum of 300 and both its sides are below 1000.
    setDimensions(3, 1200, 800);
    CRITERIA dimensions{{QLM::SF_DIMENSIONS, QStringLiteral("300,1000")}};
    std::stack<quint64> favourites;
    // This overload takes no folders. Its one stack receives the result, and the favourites are
    // the set it reads from.
    EXPECT_EQ(db().images(favourites, QLM::SORT_BY_DATE, &dimensions, true), 1u);
    EXPECT_EQ(popStack(favourites), (IDS{2}));
}

TEST_F(CQueryTest, EmptyFolderStackWithoutSearchRunsNothing)
{
    CImageQueryBuilder builder(QLM::SORT_BY_NAME);
    std::stack<quint64> folders;
    // False means that there is no statement to run. A caller must look at the result before using
    // sql().
    EXPECT_FALSE(builder.build(folders, nullptr, nullptr, true));
    EXPECT_TRUE(builder.sql().isEmpty());

    CMessageCapture capture;
    // Switched on so that a failed statement would leave a message to capture. The flag is global,
    // so it is put back by hand for the tests that follow.
    g_bLogging = true;
    EXPECT_TRUE(query({}, QLM::SORT_BY_NAME).isEmpty());
    g_bLogging = false;
    EXPECT_FALSE(capture.contains(QStringLiteral("statement failed")));
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT(")));
}

// Date and size lists are built from the pictures' metadata rows, so a picture without that field
// is left out of them. The name sort has no such need and lists every picture of the folder.
TEST_F(CQueryTest, SortFieldMustExistForDateAndSizeSorts)
{
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100, 5000);
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, 0, 3000); // no date taken
    addPicture(3, QStringLiteral("c.jpg"), FOLDER_A, 50, 0);   // no file size
    // Picture 2 has no date and is missing; 3 with date 50 comes before 1 with date 100.
    EXPECT_EQ(query({FOLDER_A}, QLM::SORT_BY_DATE), (IDS{3, 1}));
    EXPECT_EQ(query({FOLDER_A}, QLM::SORT_BY_SIZE), (IDS{2, 1}));
    EXPECT_EQ(query({FOLDER_A}, QLM::SORT_BY_NAME), (IDS{1, 2, 3}));
}

// Text criteria of a search are joined by "or", ranges by "and". A filter differs in that each of
// its criteria must hold.
TEST_F(CQueryTest, SearchByTextUnionAndRanges)
{
    addFolderRow(TAG_HOLIDAY, QStringLiteral("Отпуск"), COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS);
    addFolderRow(TAG_SEA, QStringLiteral("Море"), COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS);
    // The searched letters stand in the middle of this name, so a match at the beginning alone
    // would miss the album. SQLite's own LIKE ignores case for ASCII letters only and would not be
    // enough for these names.
    addFolderRow(ALBUM_TRIP, QStringLiteral("Большое отпускное"), COvideraDB::FT_EVENTS, COvideraDB::FT_EVENTS);
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100, 10);
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, 200, 20);
    addPicture(3, QStringLiteral("c.jpg"), FOLDER_A, 300, 30);
    addPicture(4, QStringLiteral("d.jpg"), FOLDER_A, 400, 40);
    addPicture(5, QStringLiteral("отпуск-5.jpg"), FOLDER_A, 500, 50);
    addPicture(6, QStringLiteral("f.jpg"), FOLDER_A, 600, 60);
    addPicture(7, QStringLiteral("g.jpg"), FOLDER_A, 700, 70);
    link(TAG_HOLIDAY, 1, COvideraDB::FT_KEYWORDS);
    link(ALBUM_TRIP, 2, COvideraDB::FT_EVENTS);
    setText(3, QLM::MF_DESCRIPTION, QStringLiteral("В отпуске"));
    setText(4, QLM::MF_AUTHOR, QStringLiteral("ОТПУСКНИК"));
    link(TAG_SEA, 6, COvideraDB::FT_KEYWORDS);
    setText(7, QLM::MF_COMMENT, QStringLiteral("отпуск")); // comments are not searched

    // Free text looks in tags, albums, description, author and file name, letters of any case alike.
    EXPECT_EQ(search({{QLM::SF_TEXT, QStringLiteral("ОТП")}}), (IDS{1, 2, 3, 4, 5}));
    // Pictures found through different fields still form one list in date order, each once.
    EXPECT_EQ(search({{QLM::SF_TEXT, QStringLiteral("ОТП")}}, nullptr, QLM::SORT_BY_DATE), (IDS{1, 2, 3, 4, 5}));
    // The tag "Море" belongs to picture 6, which is not in the result: when free text is given,
    // the keyword criterion adds nothing.
    EXPECT_EQ(search({{QLM::SF_TEXT, QStringLiteral("ОТП")}, {QLM::SF_KEYWORD, QStringLiteral("Море")}}),
              (IDS{1, 2, 3, 4, 5}));

    struct SCase
    {
        CRITERIA search;
        IDS expected;
    };
    // The letter "о" is in both tag names and in the album's, which gives 1, 6 and 2. The range
    // 100,600 then removes pictures 1 and 6, whose dates equal the bounds, and 99,601 lets them in
    // again. In the date and size case, dates leave 2 to 6 and sizes leave 1 to 4, so 2, 3 and 4
    // remain.
    const SCase cases[] = {
        {{{QLM::SF_KEYWORD, QStringLiteral("отпуск")}}, {1}},
        {{{QLM::SF_EVENT, QStringLiteral("ОТПУСК")}}, {2}},
        {{{QLM::SF_DESCRIPTION, QStringLiteral("отпуск")}}, {3}},
        {{{QLM::SF_AUTHOR, QStringLiteral("отпуск")}}, {4}},
        {{{QLM::SF_NAME, QStringLiteral("ОТПУСК")}}, {5}},
        {{{QLM::SF_KEYWORD, QStringLiteral("Отпуск")}, {QLM::SF_EVENT, QStringLiteral("отпуск")}}, {1, 2}},
        {{{QLM::SF_KEYWORD, QStringLiteral("о")}, {QLM::SF_EVENT, QStringLiteral("о")}}, {1, 2, 6}},
        // Ranges are all-of, strictly inside.
        {{{QLM::SF_KEYWORD, QStringLiteral("о")},
          {QLM::SF_EVENT, QStringLiteral("о")},
          {QLM::SF_DATE_RANGE, QStringLiteral("100,600")}},
         {2}},
        {{{QLM::SF_KEYWORD, QStringLiteral("о")},
          {QLM::SF_EVENT, QStringLiteral("о")},
          {QLM::SF_DATE_RANGE, QStringLiteral("99,601")}},
         {1, 2, 6}},
        {{{QLM::SF_DATE_RANGE, QStringLiteral("150,650")}, {QLM::SF_SIZE_RANGE, QStringLiteral("0,45")}}, {2, 3, 4}},
        {{{QLM::SF_TEXT, QStringLiteral("отп")}, {QLM::SF_SIZE_RANGE, QStringLiteral("25,100")}}, {3, 4, 5}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(search(c.search), c.expected) << c.search.begin()->second.toStdString();
}

TEST_F(CQueryTest, SearchTextsAreMatchedLiterally)
{
    addPicture(1, QStringLiteral("it's.jpg"), FOLDER_A, 100);
    addPicture(2, QStringLiteral("say \"cheese\".jpg"), FOLDER_A, 200);
    addPicture(3, QStringLiteral("plain.jpg"), FOLDER_A, 300);
    addPicture(4, QStringLiteral("Images.ShortName.jpg"), FOLDER_A, 400);
    setText(3, QLM::MF_DESCRIPTION, QStringLiteral("') OR 1=1 --"));

    struct SCase
    {
        QString strText;
        IDS expected;
    };
    // A quote is found in the name of picture 1 and in the description of picture 3. "%" would
    // match every picture if it were taken as a wildcard, and "?1" must not be read as a
    // parameter.
    const SCase cases[] = {
        {QStringLiteral("'"), {1, 3}},       {QStringLiteral("\""), {2}},
        {QStringLiteral("\"cheese\""), {2}}, {QStringLiteral("Images.ShortName"), {4}},
        {QStringLiteral("ShortName"), {4}},  {QStringLiteral("') OR 1=1 --"), {3}},
        {QStringLiteral("%"), {}},           {QStringLiteral("?1"), {}},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(search({{QLM::SF_TEXT, c.strText}}), c.expected) << c.strText.toStdString();
        // The same text as a filter must be in the name and in the description at once. No picture
        // has it in both, so the list is empty where the search above found something.
        EXPECT_EQ(filter({FOLDER_A}, {{QLM::SF_NAME, c.strText}, {QLM::SF_DESCRIPTION, c.strText}}), IDS{})
            << c.strText.toStdString();
    }
    EXPECT_EQ(filter({FOLDER_A}, {{QLM::SF_NAME, QStringLiteral("'")}}), (IDS{1}));
}

TEST_F(CQueryTest, FiltersRestrictToEveryCriterionInsideTheFolders)
{
    addFolderRow(TAG_HOLIDAY, QStringLiteral("Отпуск"), COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS);
    addFolderRow(ALBUM_TRIP, QStringLiteral("Поездка"), COvideraDB::FT_EVENTS, COvideraDB::FT_EVENTS);
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100, 10);
    addPicture(2, QStringLiteral("b.jpg"), FOLDER_A, 200, 20);
    addPicture(3, QStringLiteral("c.jpg"), FOLDER_A, 300, 30);
    addPicture(4, QStringLiteral("d.jpg"), FOLDER_B, 400, 40);
    // Picture 4 gets both the tag and the album but lies in folder B. It meets the first case in
    // full and is kept out by its folder alone.
    for (quint64 n : {1, 2, 4})
        link(TAG_HOLIDAY, n, COvideraDB::FT_KEYWORDS);
    for (quint64 n : {2, 3, 4})
        link(ALBUM_TRIP, n, COvideraDB::FT_EVENTS);
    // The sides sit on and next to the bounds used below. A minimum of 300 accepts 300 and rejects
    // 299 x 299.
    setDimensions(1, 300, 200);
    setDimensions(2, 299, 299);
    setDimensions(3, 200, 2000);
    setDimensions(4, 5000, 100);
    rate(3);
    setText(1, QLM::MF_AUTHOR, QStringLiteral("Иван"));

    struct SCase
    {
        CRITERIA filter;
        IDS expected;
    };
    // A maximum of -1 sets no upper limit. With 0,300 picture 1 drops out because its side of 300
    // is not below 300, and with 300,2000 picture 3 drops out because of its side of 2000. For the
    // size range 10,31, size 10 is outside and 20 and 30 are inside.
    const SCase cases[] = {
        {{{QLM::SF_KEYWORD, QStringLiteral("отп")}, {QLM::SF_EVENT, QStringLiteral("поезд")}}, {2}},
        {{{QLM::SF_KEYWORD, QStringLiteral("отп")}}, {1, 2}},
        {{{QLM::SF_DIMENSIONS, QStringLiteral("300,-1")}}, {1, 3}},
        {{{QLM::SF_DIMENSIONS, QStringLiteral("0,300")}}, {2}},
        {{{QLM::SF_DIMENSIONS, QStringLiteral("300,2000")}}, {1}},
        {{{QLM::SF_RATED, QString()}}, {3}},
        {{{QLM::SF_AUTHOR, QStringLiteral("ИВ")}}, {1}},
        {{{QLM::SF_DATE_RANGE, QStringLiteral("100,300")}}, {2}},
        {{{QLM::SF_SIZE_RANGE, QStringLiteral("10,31")}, {QLM::SF_EVENT, QStringLiteral("поезд")}}, {2, 3}},
        // A range that does not split adds nothing.
        {{{QLM::SF_DATE_RANGE, QStringLiteral("100")}}, {1, 2, 3}},
        {{{QLM::SF_DATE_RANGE, QStringLiteral("100,")}}, {1, 2, 3}},
        {{{QLM::SF_SIZE_RANGE, QStringLiteral(",30")}}, {1, 2, 3}},
        {{{QLM::SF_DIMENSIONS, QStringLiteral("1,2,3")}}, {1, 2, 3}},
        // Bounds that are no numbers are dropped like those that do not split.
        {{{QLM::SF_DATE_RANGE, QStringLiteral("1,abc")}}, {1, 2, 3}},
        {{{QLM::SF_SIZE_RANGE, QStringLiteral("1);DROP TABLE Images;--,5")}}, {1, 2, 3}},
        {{{QLM::SF_DIMENSIONS, QStringLiteral("0,300) OR (1=1")}}, {1, 2, 3}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(filter({FOLDER_A}, c.filter), c.expected) << c.filter.begin()->second.toStdString();

    // Filters of a search are not tied to any folder.
    CRITERIA dimensions{{QLM::SF_DIMENSIONS, QStringLiteral("300,-1")}};
    // The tag gives 1, 2 and 4, and the filter removes 2 with its 299 x 299. Picture 4 is listed
    // although it lies in another folder than 1.
    EXPECT_EQ(search({{QLM::SF_KEYWORD, QStringLiteral("отп")}}, &dimensions), (IDS{1, 4}));
    // A range alone is enough for a search; it does not need a text criterion beside it.
    EXPECT_EQ(search({{QLM::SF_SIZE_RANGE, QStringLiteral("0,100")}}, &dimensions), (IDS{1, 3, 4}));
}

TEST_F(CQueryTest, BadBoundsAddNoClauseAndRaiseNoError)
{
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100, 10);
    CMessageCapture capture;
    g_bLogging = true;
    // Bounds must be plain decimal numbers. Read as hexadecimal, "0x10,20" would mean 16 to 20 and
    // leave out picture 1 with its date of 100. One bad bound drops the whole range, including its
    // good half.
    for (const char* szRange : {"1,abc", "1);DROP TABLE Images;--,5", "0x10,20", "1e3,5"})
    {
        CRITERIA range{{QLM::SF_DATE_RANGE, QString::fromLatin1(szRange)}};
        CImageQueryBuilder builder(QLM::SORT_BY_NAME);
        std::stack<quint64> folders = stackOf({FOLDER_A});
        builder.build(folders, nullptr, &range, true);
        // A filter enters the statement through INTERSECT, so the lack of that word shows that no
        // clause was added.
        EXPECT_FALSE(builder.sql().contains(QStringLiteral("INTERSECT"))) << szRange;
        EXPECT_EQ(filter({FOLDER_A}, {{QLM::SF_DATE_RANGE, QString::fromLatin1(szRange)},
                                      {QLM::SF_SIZE_RANGE, QString::fromLatin1(szRange)},
                                      {QLM::SF_DIMENSIONS, QString::fromLatin1(szRange)}}),
                  (IDS{1}))
            << szRange;
    }
    g_bLogging = false;
    EXPECT_FALSE(capture.contains(QStringLiteral("statement failed")));
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT(")));
    // The text with DROP TABLE in it must have been handled as data: the four tables are still
    // there.
    EXPECT_EQ(value(db(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                                         "('Images', 'Metadata', 'FolderList', 'FolderNames')")),
              QStringLiteral("4"));
}

TEST_F(CQueryTest, RejectedStatementIsAssertedAndGivesNothing)
{
    // With a picture in the catalogue, an empty result below comes from the rejected statement and
    // not from a lack of data.
    addPicture(1, QStringLiteral("a.jpg"), FOLDER_A, 100, 10);
    CMessageCapture capture;
    g_bLogging = true;
    // A search with no key it reads leaves only the order clause.
    EXPECT_TRUE(search({{QLM::SF_RATED, QString()}}).isEmpty());
    g_bLogging = false;
    // The engine's refusal shows up as an assertion message in the log, while the caller simply
    // gets an empty list.
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
}

TEST_F(CQueryTest, MonitorListsFoldersOnlyByName)
{
    addPicture(1, QStringLiteral("b.jpg"), FOLDER_A, 100);
    addPicture(2, QStringLiteral("a.jpg"), FOLDER_A, 0);
    addPicture(3, QStringLiteral("c.jpg"), FOLDER_B, 50);
    rate(3);
    // Closes the fixture's own database before the monitor opens the same catalogue.
    m_pDb.reset();
    COvideraDB monitor(options());
    ASSERT_TRUE(monitor.isOpened());
    CRITERIA rated{{QLM::SF_RATED, QString()}};
    CRITERIA search{{QLM::SF_NAME, QStringLiteral("c")}};
    std::stack<quint64> folders = stackOf({FOLDER_A});
    std::stack<quint64> out;
    // Sort, search, filter and direction are all passed and all ignored. By date, picture 2 would
    // be missing; the search and the rated filter would each reject both pictures. The result is
    // still a.jpg, then b.jpg.
    EXPECT_EQ(monitor.images(folders, out, QLM::SORT_BY_DATE, &search, &rated, false), 2u);
    EXPECT_EQ(popStack(out), (IDS{2, 1}));
    folders = stackOf({FOLDER_A, COvideraDB::FT_FAVORITES});
    // The favourites are still added to the folder here: picture 3 comes from folder B through its
    // rating and takes its place by name, after a.jpg and b.jpg.
    EXPECT_EQ(monitor.images(folders, out, QLM::SORT_BY_SIZE, nullptr, nullptr, false), 3u);
    EXPECT_EQ(popStack(out), (IDS{2, 1, 3}));
}
