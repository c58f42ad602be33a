// Tree levels in the order the trees show them, and the small look-ups of one value or list.

#include <gtest/gtest.h>

#include "FolderFixture.h"
#include "platform/ShellNamespace.h"

using tz::test::CFolderTest;
using tz::test::CMountTableOverride;
using tz::test::localMount;
using tz::test::popAll;
using tz::test::pushedOrder;

// Compares the order in which childFolders pushes ids for the different kinds of level, then
// checks single-value look-ups and the queries that fetch many rows at once. A tree reads the
// stack from the top, so the expected lists, written in push order, run opposite to what is shown.
// Tests open their own catalogue and build on its fixed root folders: 1 for the desktop, 2 for
// albums, 3 for the calendar, 4 for tags, 7 for the file service and 8 for favourites. Rows are
// added in an order unlike the expected one where the sorting is at stake.
class TreeLevels : public CFolderTest
{
protected:
    // Returns the ids in push order and checks that the count childFolders reports matches the
    // stack. A result {2010, 2009, 2008} is therefore a tree that shows 2008 first. nSort is a
    // plain number so that tables of cases can hold it.
    QList<quint64> level(COvideraDB& db, quint64 nParent, COvideraDB::DB_FOLDER_TYPES eType, int nSort,
                         const QString& strFilter = QString())
    {
        std::stack<quint64> stackIds;
        const int nCount = db.childFolders(nParent, eType, stackIds, QLM::SORTING_TYPE(nSort), strFilter);
        const QList<quint64> lstIds = pushedOrder(stackIds);
        EXPECT_EQ(nCount, lstIds.size());
        return lstIds;
    }
    // The tag's name is part of the picture paths, so two tags do not share a picture and
    // nPictures is exactly the tag's count.
    quint64 tag(COvideraDB& db, const QString& strName, int nPictures)
    {
        const quint64 nTag = db.addFolder(4, COvideraDB::FT_KEYWORDS, strName, QString());
        for (int i = 0; i < nPictures; ++i)
            addPicture(db, nTag, QStringLiteral("/p/%1/%2.jpg").arg(strName).arg(i), 4);
        return nTag;
    }
    // The date is stored both as text and as a sorting number. An album's place goes into
    // MF_AUTHOR; an empty strPlace leaves the album without that value, which is the "no place"
    // case of the sort below.
    quint64 album(COvideraDB& db, const QString& strName, qint64 nDate, const QString& strPlace)
    {
        const quint64 nAlbum = db.addFolder(2, COvideraDB::FT_EVENTS, strName, QString());
        db.setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(nDate), quint64(nDate));
        db.setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, QLM::MF_AUTHOR, strPlace, 0);
        return nAlbum;
    }
    // A file-system folder row whose FullPath is empty, as a shell item without a path leaves it.
    static quint64 pathless(COvideraDB& db, quint64 nParent)
    {
        const quint64 nId =
            quint64(db.insertW(COvideraDB::DBC_MAIN,
                               QStringLiteral("INSERT INTO FolderNames (Name, TYPE, FullPath) VALUES ('x', 1, '')")));
        // The inserted row names no parent. Without this link the folder would not belong to the
        // level under test.
        db.linkFolders(nParent, nId);
        return nId;
    }
};

TEST_F(TreeLevels, CalendarLevelsSortByNumber)
{
    COvideraDB db(options());
    const quint64 n2009 = db.addFolder(3, COvideraDB::FT_CALENDAR, QStringLiteral("2009"), QString());
    const quint64 n2010 = db.addFolder(3, COvideraDB::FT_CALENDAR, QStringLiteral("2010"), QString());
    const quint64 n2008 = db.addFolder(3, COvideraDB::FT_CALENDAR, QStringLiteral("2008"), QString());
    // The years were added as 2009, 2010, 2008, so neither the order of adding nor its reverse
    // would give this result.
    EXPECT_EQ(level(db, 3, COvideraDB::FT_CALENDAR, 1), (QList<quint64>{n2010, n2009, n2008}));
    const quint64 n9 = db.addFolder(n2009, COvideraDB::FT_CALENDAR, QStringLiteral("9"), QString());
    const quint64 n10 = db.addFolder(n2009, COvideraDB::FT_CALENDAR, QStringLiteral("10"), QString());
    // As text "9" sorts after "10" and would be pushed first; by number 10 leads, and the tree
    // shows 9, then 10. The filter "zz" matches neither month and has no effect on calendar
    // levels.
    EXPECT_EQ(level(db, n2009, COvideraDB::FT_CALENDAR, 0, QStringLiteral("zz")), (QList<quint64>{n10, n9}));
}

TEST_F(TreeLevels, TagsNeverListFavouritesAndFilterOnlyHere)
{
    COvideraDB db(options());
    const quint64 nSea = tag(db, QStringLiteral("Море"), 3);
    const quint64 nCat = tag(db, QStringLiteral("кот"), 1);
    const quint64 nKitty = tag(db, QStringLiteral("Кошка"), 2);
    const quint64 nDog = tag(db, QStringLiteral("собака"), 0);
    // This rating is what makes imageCount(8) answer 1 below, although the favourites folder lists
    // no subfolders.
    db.setMetadataW(1, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("5"), 5);

    // Names fall without regard to case: "собака", "Море", "Кошка", "кот". "Кошка" precedes "кот"
    // because ш comes after т at the third letter. Comparing raw code units would put the two
    // capitalised names together.
    EXPECT_EQ(level(db, 4, COvideraDB::FT_KEYWORDS, 1), (QList<quint64>{nDog, nSea, nKitty, nCat}));
    EXPECT_EQ(level(db, 4, COvideraDB::FT_KEYWORDS, 0), (QList<quint64>{nDog, nSea, nKitty, nCat}));
    // "КО" finds "кот" and "Кошка" in spite of the case. "собака" has к followed by а, so it stays
    // out.
    EXPECT_EQ(level(db, 4, COvideraDB::FT_KEYWORDS, 1, QStringLiteral("КО")), (QList<quint64>{nKitty, nCat}));
    // By count the fewest pictures are pushed first, so a tree reads the most first.
    EXPECT_EQ(level(db, 4, COvideraDB::FT_KEYWORDS, 4), (QList<quint64>{nDog, nCat, nKitty, nSea}));
    // The filter keeps the order by count: "кот" has 1 picture and "Кошка" 2.
    EXPECT_EQ(level(db, 4, COvideraDB::FT_KEYWORDS, 4, QStringLiteral("КО")), (QList<quint64>{nCat, nKitty}));
    // No tag contains these characters, so the list is empty. The quote also shows that a filter
    // with SQL syntax in it does not break the statement.
    EXPECT_EQ(level(db, 4, COvideraDB::FT_KEYWORDS, 4, QStringLiteral("'%_")), QList<quint64>());
    EXPECT_EQ(level(db, 8, COvideraDB::FT_FAVORITES, 1), QList<quint64>());
    EXPECT_EQ(db.imageCount(8), 1);
    EXPECT_EQ(db.imageCount(nSea), 3);
    // An id without a folder row counts as 0 pictures and is no error.
    EXPECT_EQ(db.imageCount(999), 0);
}

TEST_F(TreeLevels, AlbumsByDatePlaceNameAndRowOrder)
{
    COvideraDB db(options());
    const quint64 nSummer = album(db, QStringLiteral("Лето"), 300, QStringLiteral("Крым"));
    const quint64 nSpring = album(db, QStringLiteral("Весна"), 100, QString());
    const quint64 nWinter = album(db, QStringLiteral("Зима"), 200, QStringLiteral("Альпы"));
    // Same date as nWinter, and the same place but for the case of its first letter, so the two
    // tie under both of those sorts. In both they come out with nAutumn pushed ahead of nWinter.
    const quint64 nAutumn = album(db, QStringLiteral("Осень"), 200, QStringLiteral("альпы"));
    // "ет" occurs in "Лето" and in none of the other three names. The name sort with this filter
    // thus keeps one album, while the date sort keeps four.
    const QString strFilter = QStringLiteral("ЕТ");
    const struct
    {
        int nSort;
        QString strFilter;
        // Sort 0 falls by date: 300, 200, 200, 100. Sort 5 pushes the album without a place, then
        // "Крым", then the two "Альпы". Sort 1 falls by name: "Осень", "Лето", "Зима", "Весна".
        // Sort 2 keeps the order in which the albums were added, so the newest row is read first.
        QList<quint64> lstPushed;
    } cases[] = {
        {0, QString(), {nSummer, nAutumn, nWinter, nSpring}},
        {0, strFilter, {nSummer, nAutumn, nWinter, nSpring}}, // the filter applies by name only
        {5, QString(), {nSpring, nSummer, nAutumn, nWinter}}, // without a place pushed first, read last
        {1, QString(), {nAutumn, nSummer, nWinter, nSpring}},
        {1, strFilter, {nSummer}},
        {2, QString(), {nSummer, nSpring, nWinter, nAutumn}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(level(db, 2, COvideraDB::FT_EVENTS, c.nSort, c.strFilter), c.lstPushed) << c.nSort;
}

TEST_F(TreeLevels, FilesOfTheFileServiceComeFromEveryLevel)
{
    COvideraDB db(options());
    const quint64 nFirst = db.addFolder(7, COvideraDB::FT_PELTO_FILES, QStringLiteral("отчёт"), QString());
    const quint64 nInner = db.addFolder(nFirst, COvideraDB::FT_PELTO_FILES, QStringLiteral("фото"), QString());
    const quint64 nLast = db.addFolder(7, COvideraDB::FT_PELTO_FILES, QStringLiteral("архив"), QString());
    // This row gets no MF_CREATED value and is missing from the expected list: without that value
    // an entry does not appear on the level.
    db.addFolder(7, COvideraDB::FT_PELTO_FILES, QStringLiteral("без данных"), QString());
    db.setMetadataW(nFirst, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QStringLiteral("a"), 5);
    db.setMetadataW(nInner, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QStringLiteral("b"), 3);
    db.setMetadataW(nLast, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QStringLiteral("c"), 1);
    // nInner is a child of nFirst and yet appears when folder 7 is asked. The order follows the
    // sorting numbers 5, 3, 1 downwards.
    EXPECT_EQ(level(db, 7, COvideraDB::FT_PELTO_FILES, 1), (QList<quint64>{nFirst, nInner, nLast}));
    EXPECT_EQ(level(db, 7, COvideraDB::FT_PELTO_FILES, 1, QStringLiteral("ФОТ")), (QList<quint64>{nInner}));
}

TEST_F(TreeLevels, DesktopPutsDocumentsAndPathlessFoldersLast)
{
    COvideraDB db(options());
    const quint64 nComputer = db.computerFolderID();
    const QString strDesktop = platform::shell::desktopPath();
    const quint64 nLower = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("a"), strDesktop + "/a");
    const quint64 nUpper = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("B"), strDesktop + "/B");
    const quint64 nDocuments =
        db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("Documents"), platform::shell::documentsPath(false));
    // Pushed last means read first, so this folder comes at the very top of the tree, with the
    // documents folder right below it.
    const quint64 nNone = pathless(db, 1);
    // Descending, case-insensitive by path: "::{" sorts after "/" here.
    EXPECT_EQ(level(db, 1, COvideraDB::FT_DESKTOP, 1), (QList<quint64>{nComputer, nUpper, nLower, nDocuments, nNone}));
}

TEST_F(TreeLevels, ComputerPutsMountRootsBeforeOtherPaths)
{
    const QString strVolume = makeDir(QStringLiteral("vol"));
    // Declared before the catalogue, the override is in force when the catalogue opens and is
    // undone after it has closed, as locals are destroyed in reverse order.
    CMountTableOverride mounts({localMount(strVolume)});
    COvideraDB db(options());
    const quint64 nComputer = db.computerFolderID();
    const quint64 nRoot = db.addFolder(nComputer, COvideraDB::FT_DESKTOP, QStringLiteral("/"), QStringLiteral("/"));
    const quint64 nOther = db.addFolder(nComputer, COvideraDB::FT_DESKTOP, QStringLiteral("o"), m_strTree + "/zz");
    const quint64 nVolume = db.addFolder(nComputer, COvideraDB::FT_DESKTOP, QStringLiteral("vol"), strVolume);
    const quint64 nNone = pathless(db, nComputer);
    // "/" counts as a mount root although the table names just strVolume. Among the two roots the
    // path order falls, so the longer path is pushed ahead of "/". nOther has a path but is no
    // mount, so it follows them, and the row without a path comes last.
    EXPECT_EQ(level(db, nComputer, COvideraDB::FT_DESKTOP, 1), (QList<quint64>{nVolume, nRoot, nOther, nNone}));
}

TEST_F(CFolderTest, SmallLookups)
{
    COvideraDB db(options());
    const quint64 nFolder = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("f"), QStringLiteral("/f"));
    const quint64 nAlbum = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("a"), QString());
    const quint64 nEmpty = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("e"), QStringLiteral("/e"));
    const quint64 nPicture = addPicture(db, nFolder, QStringLiteral("/f/1.jpg"));
    db.addToFolder(nAlbum, nPicture, 2);
    // Adding the same picture to the same album again must not create a second membership; the
    // count below stays 1.
    db.addToFolder(nAlbum, nPicture, 2);
    EXPECT_EQ(db.imageCount(nAlbum), 1);

    std::stack<quint64> stackFolders;
    EXPECT_EQ(db.imageFolders(nPicture, stackFolders), 2);
    QList<quint64> lstFolders = popAll(stackFolders);
    std::sort(lstFolders.begin(), lstFolders.end());
    EXPECT_EQ(lstFolders, (QList<quint64>{nFolder, nAlbum}));

    std::stack<_SIDFullPath> stackWatched;
    db.dirsToMonitoring(stackWatched);
    // One folder is to be watched: nFolder, which has a path and a picture. nEmpty has a path but
    // no pictures, and the album has a picture but no path.
    ASSERT_EQ(stackWatched.size(), 1u);
    EXPECT_EQ(stackWatched.top().ID, nFolder);
    EXPECT_EQ(stackWatched.top().FullPath, QStringLiteral("/f"));

    db.setMetadataW(nPicture, COvideraDB::DBI_IMAGE, QLM::MF_AUTHOR, QStringLiteral("Пётр"), 0);
    db.setMetadataW(nPicture, COvideraDB::DBI_IMAGE, QLM::MF_MODEL, QStringLiteral("X'1"), 0);
    db.setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, QLM::MF_AUTHOR, QStringLiteral("Крым"), 0);
    EXPECT_EQ(db.imageMetadata(nPicture, QLM::MF_AUTHOR), QStringLiteral("Пётр"));
    EXPECT_EQ(db.imageMetadata(nPicture, QLM::MF_RATING), QString());
    EXPECT_EQ(db.folderMetadata(nAlbum, QLM::MF_AUTHOR), QStringLiteral("Крым"));
    // A picture's id asked as a folder's finds nothing, because the values of pictures and folders
    // are kept apart.
    EXPECT_EQ(db.folderMetadata(nPicture, QLM::MF_AUTHOR), QString());
    std::stack<_SIDFullPath> stackMetadata;
    EXPECT_EQ(db.imageMetadataList(nPicture, stackMetadata), 2);
    QStringList lstPairs;
    // These entries reuse the id-and-path pair: ID carries the field number and FullPath the
    // value's text.
    for (; !stackMetadata.empty(); stackMetadata.pop())
        lstPairs << QStringLiteral("%1=%2").arg(stackMetadata.top().ID).arg(stackMetadata.top().FullPath);
    lstPairs.sort();
    // "16=" sorts before "1=" because the second characters are compared and '6' precedes '=' in
    // ASCII.
    EXPECT_EQ(lstPairs, (QStringList{QStringLiteral("16=Пётр"), QStringLiteral("1=X'1")}));
    EXPECT_EQ(db.folderMetadataList(nAlbum, stackMetadata), 1);

    db.setName(nPicture, COvideraDB::DBI_IMAGE, QStringLiteral("снимок's.jpg"));
    EXPECT_EQ(db.name(nPicture, COvideraDB::DBI_IMAGE), QStringLiteral("снимок's.jpg"));
    db.linkFolders(nAlbum, nEmpty);
    // Linking twice leaves one link. The two parents counted below are the desktop root, where
    // nEmpty was created, and the album.
    db.linkFolders(nAlbum, nEmpty);
    std::stack<quint64> stackParents;
    EXPECT_EQ(db.parentIDs(nEmpty, stackParents), 2);
    EXPECT_EQ(db.desktopName(), platform::shell::desktopPath());
}

// A tree level's rows in one statement: every child of the folder with its name, path and count, an
// empty child among them; a child of another folder stays out.
TEST_F(CFolderTest, ChildFolderRowsComeWithNamesPathsAndCounts)
{
    COvideraDB db(options());
    const quint64 nParent = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("p"), QStringLiteral("/p"));
    const quint64 nFull = db.addFolder(nParent, COvideraDB::FT_DESKTOP, QStringLiteral("Фото"), QStringLiteral("/p/Фото"));
    const quint64 nEmpty = db.addFolder(nParent, COvideraDB::FT_DESKTOP, QStringLiteral("e'1"), QStringLiteral("/p/e'1"));
    const quint64 nOther = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("o"), QStringLiteral("/o"));
    for (int i = 0; i < 3; ++i)
        addPicture(db, nFull, QStringLiteral("/p/Фото/%1.jpg").arg(i));
    // A picture in a folder outside nParent: a query that forgot to limit itself to the parent
    // would bring in a third row.
    addPicture(db, nOther, QStringLiteral("/o/1.jpg"));

    const QHash<quint64, COvideraDB::SChildFolderRow> hashRows = db.childFolderRows(nParent);
    // The size is an ASSERT because QHash::value answers a missing key with a default row, whose
    // zero count could pass for the empty child's.
    ASSERT_EQ(hashRows.size(), 2);
    EXPECT_EQ(hashRows.value(nFull).strName, QStringLiteral("Фото"));
    EXPECT_EQ(hashRows.value(nFull).strFullPath, QStringLiteral("/p/Фото"));
    // The joint query must agree with the single one, or a count would change depending on which
    // of them a view used.
    EXPECT_EQ(hashRows.value(nFull).nImages, db.imageCount(nFull));
    EXPECT_EQ(hashRows.value(nFull).nImages, 3);
    EXPECT_EQ(hashRows.value(nEmpty).strName, QStringLiteral("e'1"));
    // The child without pictures keeps its row with 0, which a plain inner join to the pictures
    // would drop.
    EXPECT_EQ(hashRows.value(nEmpty).nImages, 0);
    EXPECT_TRUE(db.childFolderRows(nEmpty).isEmpty());
}

TEST_F(CFolderTest, ListRowsComeWithNamesAndTheSortValuesTheListGroupsBy)
{
    COvideraDB db(options());
    const quint64 nFolder = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("p"), QStringLiteral("/p"));
    const quint64 nFull = addPicture(db, nFolder, QStringLiteral("/p/Море.jpg"));
    const quint64 nBare = addPicture(db, nFolder, QStringLiteral("/p/bare.jpg"));
    db.setMetadataW(nFull, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QStringLiteral("4000000"), 4000000);
    // The value is far above what 32 bits hold, so a date narrowed to int on its way into the row
    // would fail the comparison below.
    db.setMetadataW(nFull, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QStringLiteral("134247744000000000"),
                    134247744000000000ULL);
    db.setMetadataW(nFull, COvideraDB::DBI_IMAGE, QLM::MF_WIDTH, QStringLiteral("4000"), 4000);
    db.setMetadataW(nFull, COvideraDB::DBI_IMAGE, QLM::MF_HEIGHT, QStringLiteral("3000"), 3000);

    // One statement for the lot, ids without a row left out.
    const quint64 nBefore = db.statementCounts().nRun;
    const QHash<quint64, COvideraDB::SImageListRow> hashRows = db.imageListRows({nFull, nBare, 987654});
    EXPECT_EQ(db.statementCounts().nRun - nBefore, 1u);
    ASSERT_EQ(hashRows.size(), 2);
    const COvideraDB::SImageListRow full = hashRows.value(nFull);
    EXPECT_EQ(full.strName, QStringLiteral("Море.jpg"));
    // Compared with the single look-up and not with 4000000, so the two ways of reading the value
    // cannot drift apart.
    EXPECT_EQ(full.nFileSize, db.sortingValue(nFull, QLM::MF_FILE_SIZE));
    EXPECT_EQ(full.nDateTaken, 134247744000000000LL);
    EXPECT_EQ(full.nWidth, 4000);
    EXPECT_EQ(full.nHeight, 3000);
    // What a single read answers for a picture without the fields: 0.
    const COvideraDB::SImageListRow bare = hashRows.value(nBare);
    EXPECT_EQ(bare.strName, QStringLiteral("bare.jpg"));
    EXPECT_EQ(bare.nFileSize, db.sortingValue(nBare, QLM::MF_FILE_SIZE));
    EXPECT_EQ(bare.nDateTaken, 0);
    EXPECT_EQ(bare.nWidth, 0);
    // An empty list of ids is a valid request and gives an empty result.
    EXPECT_TRUE(db.imageListRows({}).isEmpty());
}
