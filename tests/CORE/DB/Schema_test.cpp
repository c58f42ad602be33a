// What a new catalogue holds, the guards of its tables, and the SQL function and collation of the main
// connection.

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;

// Each test opens a COvideraDB on the options from its CCatalogTest fixture, so the schema is made
// by the product code and then examined with plain SQL. The helper rows() turns each result row
// into one text, its columns joined by '|' and NULL spelled out, while value() is used for single
// results; both take bound values, and rows() also takes the connection to ask. Changes go through
// execW, whose SQLite result code is compared directly where a guard is tested. Tests that need a
// catalogue from an earlier open let one object go out of scope before the next opens it.
TEST_F(CCatalogTest, ANewCatalogueHoldsExactlyTheInitialRows)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    EXPECT_EQ(rows(db, QStringLiteral("SELECT V FROM DBVersion")), QStringList{QStringLiteral("0.7.55")});

    const QString strDesktop = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    const QStringList lstRoots = {
        QStringLiteral("1|Рабочий стол|1|") + strDesktop,
        QStringLiteral("2|_+Со_бы_тия+_|2|2"),
        QStringLiteral("3|Календарь|3|3"),
        QStringLiteral("4|__Клю_че_вые+ +сло_ва__|4|4"),
        QStringLiteral("5|Импорт|5|5"),
        QStringLiteral("6|Сервисы тарвика|6|6"),
        QStringLiteral("7|Файлы на пелто|7|7"),
        QStringLiteral("8|Любимые|8|8"),
    };
    EXPECT_EQ(rows(db, QStringLiteral("SELECT ID, Name, TYPE, FullPath FROM FolderNames ORDER BY ID")), lstRoots);
    // Roots 2 to 8 hold their own ID as FullPath. As rows() prints the number 2 and the text '2'
    // alike, only typeof shows that the column keeps it as text.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT typeof(FullPath) FROM FolderNames WHERE ID=2")),
              QStringList{QStringLiteral("text")});
    // The only link of a new catalogue puts folder 8 under folder 4; the other roots have no
    // parent row.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT IDParent, IDChild FROM FolderTree")), QStringList{QStringLiteral("4|8")});

    const QStringList lstNames = rows(db, QStringLiteral("SELECT IDMetaTag, Name, ExifTag FROM MetadataNames"));
    // The checks below index the list directly, so a wrong size has to stop the test here. Tag IDs
    // start at 0 and run without a gap, which makes the list position equal to IDMetaTag.
    ASSERT_EQ(lstNames.size(), 28);
    EXPECT_EQ(lstNames[0], QStringLiteral("0|Произодитель|Exif.Image.Make"));
    // Nothing after the bar means an empty text: a NULL key would be printed as "NULL".
    EXPECT_EQ(lstNames[9], QStringLiteral("9|Размер CCD|"));
    EXPECT_EQ(lstNames[21], QStringLiteral("21|Размер файла|"));
    EXPECT_EQ(lstNames[25], QStringLiteral("25|Дата съемки|Exif.Photo.DateTimeOriginal"));
    EXPECT_EQ(lstNames[27], QStringLiteral("27|Дата модификации|"));

    for (const char* szEmpty :
         {"LastUpdateTime", "NotDeleteImages", "RotateImages", "Images", "FolderList", "Metadata", "FolderMetadata"})
        EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(szEmpty))), QStringLiteral("0"))
            << szEmpty;

    // Thumbs lives on another connection, hence the third argument. A dflt_value of NULL means
    // that the column declares no default, as with ID and Thumb, whereas the sizes and the option
    // fall back to 0.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT name, type, dflt_value FROM pragma_table_info('Thumbs')"),
                   COvideraDB::DBC_THUMBS),
              (QStringList{"ID|INTEGER|NULL", "Width|INTEGER|0", "Height|INTEGER|0", "ThumbOption|INTEGER|0",
                           "Thumb|BLOB|NULL"}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT name, type, dflt_value FROM pragma_table_info('DataStorage')"),
                   COvideraDB::DBC_STORAGE),
              (QStringList{"ID|INTEGER|NULL", "ValueSize|INTEGER|0", "Value|BLOB|NULL"}));
}

TEST_F(CCatalogTest, TheMetadataKeysComeFromTheCatalogue)
{
    COvideraDB db(options());
    const QMap<int, QByteArray> mapKeys = db.metadataKeys();
    EXPECT_EQ(mapKeys.size(), 23); // 28 fields less the four without a key and the empty one of 9
    EXPECT_EQ(mapKeys.value(25), QByteArray("Exif.Photo.DateTimeOriginal"));
    EXPECT_EQ(mapKeys.value(19), QByteArray("Exif.Image.Orientation"));
    // Asked with contains() because value() would return an empty QByteArray both for an absent
    // key and for a stored empty one. Callers must get no entry at all for such a field.
    EXPECT_FALSE(mapKeys.contains(9));
    EXPECT_FALSE(mapKeys.contains(21));
}

TEST_F(CCatalogTest, TheUniqueIndexesRefuseDuplicates)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    struct SCase
    {
        const char* szIndex;
        const char* szInsert;
    };
    // The IDs need not exist: folder 10, picture 20 and child 9 are unknown to a new catalogue,
    // yet the first insert has to pass. Each case repeats its whole row, so it proves that an
    // exact duplicate is refused, not which columns make up the index.
    const SCase cases[] = {
        {"IDX_IMAGE_FULLNAME", "INSERT INTO Images (ShortName, FullPath) VALUES ('a.jpg', '/p/a.jpg')"},
        {"IDX_LIST_GUARD", "INSERT INTO FolderList (IDFolder, IDImage, TYPE) VALUES (10, 20, 1)"},
        {"IDX_TREE_GUARD", "INSERT INTO FolderTree (IDParent, IDChild) VALUES (1, 9)"},
        {"IDX_META_GUARD", "INSERT INTO Metadata (IDItem, IDMetaTag, SValue) VALUES (3, 4, 'x')"},
        {"IDX_FMETA_GUARD", "INSERT INTO FolderMetadata (IDItem, IDMetaTag, SValue) VALUES (3, 4, 'x')"},
    };
    for (const SCase& c : cases)
    {
        // The first insert must succeed, or the refusal of the second would say nothing about
        // duplicates.
        EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QLatin1String(c.szInsert)), SQLITE_OK) << c.szIndex;
        // This is SQLite's primary result code; an extended code such as SQLITE_CONSTRAINT_UNIQUE
        // would not compare equal.
        EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QLatin1String(c.szInsert)), SQLITE_CONSTRAINT) << c.szIndex;
    }
    // The favourites link of a new catalogue is guarded as well.
    EXPECT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("INSERT INTO FolderTree VALUES (4, 8)")),
              SQLITE_CONSTRAINT);
}

TEST_F(CCatalogTest, OvsearchFindsTheNeedleInAnyCase)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    struct SCase
    {
        const char* szCall;
        const char* szExpected;
    };
    // The haystack comes first, the needle second. An empty needle finds nothing, unlike
    // QString::contains, and numbers or NULL are not converted to text, so 123 does not contain
    // '1'. One or three arguments give 0 as well instead of an SQL error, so a query with a wrong
    // call still runs.
    const SCase cases[] = {
        {"ovsearch('Отпуск в горах', 'ОТП')", "1"},
        {"ovsearch('Отпуск в горах', 'В ГОРАХ')", "1"},
        {"ovsearch('holiday', 'DAY')", "1"},
        {"ovsearch('Отпуск', 'отдых')", "0"},
        {"ovsearch('Отпуск', '')", "0"},
        {"ovsearch('', 'a')", "0"},
        {"ovsearch(123, '1')", "0"},
        {"ovsearch('123', 1)", "0"},
        {"ovsearch(NULL, 'a')", "0"},
        {"ovsearch('a')", "0"},
        {"ovsearch('a', 'a', 'a')", "0"},
    };
    // The calls are pasted into the statement as literals, and fromUtf8 keeps their Cyrillic
    // letters intact; the bound variant is checked after the loop.
    for (const SCase& c : cases)
        EXPECT_EQ(value(db, QStringLiteral("SELECT ") + QString::fromUtf8(c.szCall)), QLatin1String(c.szExpected))
            << c.szCall;
    // Bound texts reach it the same way.
    EXPECT_EQ(value(db, QStringLiteral("SELECT ovsearch(?1, ?2)"), {QStringLiteral("Ёлка"), QStringLiteral("ёЛ")}),
              QStringLiteral("1"));
}

// The indexes on collated columns store this order: it must never change.
TEST_F(CCatalogTest, TheCollationOrderIsPinned)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    struct SCase
    {
        const char16_t* szA;
        const char16_t* szB;
        int nSign;
    };
    // Digits compare as characters, so "10" precedes "9". A prefix precedes the longer text, and a
    // trailing space counts: "Name" is less than "NAME ", although by plain code units 'a' would
    // come after 'A'. Latin letters precede Cyrillic ones.
    const SCase cases[] = {
        {u"Отпуск", u"ОТПУСК", 0}, {u"name", u"name1", -1}, {u"name1", u"name", 1}, {u"", u"a", -1},  {u"", u"", 0},
        {u"b", u"A", 1},           {u"ABC", u"abd", -1},    {u"ёж", u"ЁЖ", 0},      {u"а", u"б", -1}, {u"z", u"а", -1},
        {u"10", u"9", -1},         {u"Name", u"NAME ", -1},
    };
    for (const SCase& c : cases)
    {
        const QString strA = QString::fromUtf16(c.szA), strB = QString::fromUtf16(c.szB);
        // Bound parameters carry no collation of their own, so each comparison names it. The two
        // empty texts also show that an empty string is bound as text: with NULL neither WHEN
        // would hold, and ELSE would give 1 instead of 0.
        const QString strSign =
            value(db,
                  QStringLiteral("SELECT CASE WHEN ?1 = ?2 COLLATE UTF8NOCASE THEN 0 WHEN ?1 < ?2 COLLATE UTF8NOCASE "
                                 "THEN -1 ELSE 1 END"),
                  {strA, strB});
        EXPECT_EQ(strSign.toInt(), c.nSign) << qPrintable(strA) << " / " << qPrintable(strB);
    }

    // A collated column sorts NULL first, then the empty text, then the rest without regard to case.
    for (const CSqlValue& v : {CSqlValue(QStringLiteral("b")), CSqlValue(), CSqlValue(QStringLiteral("A")),
                               CSqlValue(QStringLiteral("")), CSqlValue(QStringLiteral("Б"))})
        db.execW(COvideraDB::DBC_MAIN,
                 QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SValue) VALUES "
                                "((SELECT count(*) FROM Metadata), 1, ?1)"),
                 {v});
    // The inserted rows take the running count 0 to 4 as IDItem, which keeps them apart for the
    // unique index. No COLLATE is written here, so order and comparison come from the column's own
    // declaration.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT SValue FROM Metadata ORDER BY SValue")),
              (QStringList{"NULL", "", "A", "b", "Б"}));
    // Finds the row stored as 'A'; a binary comparison would count 0.
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM Metadata WHERE SValue = 'a'")), QStringLiteral("1"));
}

TEST_F(CCatalogTest, TheMainProgramAddsThePictureIndexOfFolderListsAtEveryOpen)
{
    // The pictures of a folder list, and the parents of a folder (every folder pass asks for them).
    for (const char* szIndex : {"IDX_LIST_IMAGE", "IDX_TREE_CHILD"})
    {
        SCOPED_TRACE(szIndex);
        const QString strIndex =
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='%1'").arg(szIndex);
        COvideraDB::SOptions o = options();
        // With bMonitor cleared the catalogue is opened as the main program does it; the unchanged
        // fixture options open it as the monitor.
        o.bMonitor = false;
        {
            COvideraDB db(o);
            ASSERT_TRUE(db.isOpened());
            EXPECT_EQ(value(db, strIndex), QStringLiteral("1"));
            // As a catalogue written before the index came.
            ASSERT_EQ(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("DROP INDEX %1").arg(szIndex)), SQLITE_OK);
        }
        {
            // The monitor opens an existing catalogue without adding the dropped index, so the
            // count stays 0 until the main program comes.
            COvideraDB monitor(options());
            ASSERT_TRUE(monitor.isOpened());
            EXPECT_EQ(value(monitor, strIndex), QStringLiteral("0"));
        }
        // The same options as in the first block now meet a catalogue that lacks the index, and
        // opening it is enough to bring it back.
        COvideraDB db(o);
        ASSERT_TRUE(db.isOpened());
        EXPECT_EQ(value(db, strIndex), QStringLiteral("1"));
        // Adding the index leaves the version as it was, so the version cannot tell whether a
        // catalogue has it.
        EXPECT_EQ(db.dbVersion(), QStringLiteral("0.7.55"));
    }
    // A catalogue the monitor makes has both from the start.
    QDir(folder()).removeRecursively();
    // The objects of the loop are gone by now and their folder is deleted, so this open has to
    // create the catalogue afresh.
    COvideraDB monitor(options());
    ASSERT_TRUE(monitor.isOpened());
    EXPECT_EQ(value(monitor, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN "
                                            "('IDX_LIST_IMAGE', 'IDX_TREE_CHILD')")),
              QStringLiteral("2"));
}

TEST_F(CCatalogTest, TheVersionIsUnknownWithoutItsTable)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // The version is read from the table at each call, not kept from the opening: the same object
    // answers differently after the row, and then the table, is removed. Both cases end in the
    // same text, so callers cannot tell them apart.
    EXPECT_EQ(db.dbVersion(), QStringLiteral("0.7.55"));
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("DELETE FROM DBVersion"));
    EXPECT_EQ(db.dbVersion(), QStringLiteral("UNKNOWN"));
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("DROP TABLE DBVersion"));
    EXPECT_EQ(db.dbVersion(), QStringLiteral("UNKNOWN"));
}
