// Single metadata values of pictures and folders.

#include <gtest/gtest.h>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;

// Stores single values of pictures and folders and checks what ends up in the tables. A value
// consists of the item's id, a field number, a text and a sorting number; the item kind selects
// the table, Metadata or FolderMetadata. Writes go through setMetadata or setMetadataW, and the
// tests look at the result with plain SQL or through modificationTime. The same steps run for both
// kinds where they must behave alike.
TEST_F(CCatalogTest, SetMetadataReplacesAndAnEmptyValueDeletes)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const struct
    {
        COvideraDB::DB_ITEM eItem;
        const char* szTable;
    } kinds[] = {{COvideraDB::DBI_IMAGE, "Metadata"}, {COvideraDB::DBI_FOLDER, "FolderMetadata"}};
    for (const auto& k : kinds)
    {
        const QString strRows = QStringLiteral("SELECT IDItem, IDMetaTag, SortingValue, SValue FROM %1 ORDER BY IDItem")
                                    .arg(QLatin1String(k.szTable));
        db.setMetadata(10, k.eItem, QLM::MF_DATE_TAKEN, "128866106390000000", 128866106390000000ull);
        // Same item and field as the line before, so the row is replaced. An insert without
        // replacement would leave two rows for item 10.
        db.setMetadataW(10, k.eItem, QLM::MF_DATE_TAKEN, QStringLiteral("128866106400000000"), 128866106400000000ull);
        db.setMetadataW(11, k.eItem, QLM::MF_AUTHOR, QStringLiteral("Пётр's"), 0);
        EXPECT_EQ(rows(db, strRows),
                  (QStringList{"10|25|128866106400000000|128866106400000000", QStringLiteral("11|16|0|Пётр's")}))
            << k.szTable;
        db.setMetadataW(11, k.eItem, QLM::MF_AUTHOR, QString(), 0);
        db.setMetadata(10, k.eItem, QLM::MF_DATE_TAKEN, QByteArray(), 0);
        EXPECT_TRUE(rows(db, strRows).isEmpty()) << k.szTable;
    }
}

TEST_F(CCatalogTest, AZeroSizeIsStoredWithTheSoftAssertion)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    tz::test::CMessageCapture capture;
    // A global switch, on just for the calls that may log and put back so that later tests do not
    // inherit it.
    g_bLogging = true;
    db.setMetadataW(3, COvideraDB::DBI_IMAGE, QLM::MF_WIDTH, QStringLiteral("640"), 640);
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT(")));
    // A height of 0 sets off the soft assertion but is not refused: the row is written all the
    // same.
    db.setMetadataW(3, COvideraDB::DBI_IMAGE, QLM::MF_HEIGHT, QStringLiteral("0"), 0);
    g_bLogging = false;
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(value(db, QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=3 AND IDMetaTag=23")),
              QStringLiteral("0"));
}

TEST_F(CCatalogTest, ModificationTimeReadsField27)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    EXPECT_EQ(db.modificationTime(4, COvideraDB::DBI_IMAGE), 0u);
    db.setMetadataW(4, COvideraDB::DBI_IMAGE, QLM::MF_CREATED, QStringLiteral("111"), 111);
    EXPECT_EQ(db.modificationTime(4, COvideraDB::DBI_IMAGE), 0u);
    // Text and sorting number differ on purpose. The answer 133456789012345678 shows that the time
    // is parsed from the text; the number would give 1.
    db.setMetadataW(4, COvideraDB::DBI_IMAGE, QLM::MF_MODIFIED, QStringLiteral("133456789012345678"), 1);
    db.setMetadataW(4, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("222"), 222);
    EXPECT_EQ(db.modificationTime(4, COvideraDB::DBI_IMAGE), 133456789012345678ull);
    EXPECT_EQ(db.modificationTime(4, COvideraDB::DBI_FOLDER), 222u);
    // A kind that is neither picture nor folder answers 0, the same as a missing value.
    EXPECT_EQ(db.modificationTime(4, static_cast<COvideraDB::DB_ITEM>(7)), 0u);
}
