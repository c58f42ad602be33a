// The blob store's two row calls: sizes, missing and empty rows, and copies bounded by the capacity.

#include <gtest/gtest.h>

#include <cstring>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;
using tz::test::CRawConnection;

// The tests write values with writeStorage and read them back with readStorage, where nSize goes
// in as the buffer's capacity and comes out as the stored length. A null buffer asks for the
// length alone. Because a read overwrites nSize, it is set again before each copying read.
TEST_F(CCatalogTest, StorageRowsAreWrittenAndReadWithTheirSizes)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // Starting at -1 proves that a missing row sets the size to 0 instead of leaving it alone.
    int nSize = -1;
    EXPECT_FALSE(db.readStorage(COvideraDB::DS_RUN_MONITOR, nullptr, &nSize));
    EXPECT_EQ(nSize, 0);
    EXPECT_FALSE(db.readStorage(COvideraDB::DS_RUN_MONITOR, nullptr, nullptr));

    // The explicit length keeps the three zero bytes, which a string-length count would drop.
    const QByteArray baValue("\x02\x00\x00\x00", 4);
    db.writeStorage(COvideraDB::DS_RUN_MONITOR, baValue.constData(), int(baValue.size()));
    EXPECT_TRUE(db.readStorage(COvideraDB::DS_RUN_MONITOR, nullptr, &nSize));
    EXPECT_EQ(nSize, 4);
    qint32 nFlag = 0;
    nSize = 4;
    EXPECT_TRUE(db.readStorage(COvideraDB::DS_RUN_MONITOR, reinterpret_cast<char*>(&nFlag), &nSize));
    EXPECT_EQ(nFlag, 2);
    EXPECT_EQ(CRawConnection(file("dstorage.dat")).value("SELECT ID, ValueSize, hex(Value) FROM DataStorage"),
              "5|4|02000000");

    // a row whose value is empty exists but copies nothing
    db.writeStorage(COvideraDB::DS_SETTINGS, nullptr, 0);
    EXPECT_TRUE(db.readStorage(COvideraDB::DS_SETTINGS, nullptr, &nSize));
    EXPECT_EQ(nSize, 0);
    char c = 'x';
    nSize = 1;
    // The size query succeeded on this same row, but with a buffer an empty value returns false.
    EXPECT_FALSE(db.readStorage(COvideraDB::DS_SETTINGS, &c, &nSize));
    EXPECT_EQ(c, 'x');
}

TEST_F(CCatalogTest, AStorageReadNeverCopiesPastTheCapacityAndReportsTheRealSize)
{
    COvideraDB db(options());
    const QByteArray baValue = QByteArray("0123456789");
    db.writeStorage(COvideraDB::DS_SETTINGS, baValue.constData(), int(baValue.size()));
    char aBuffer[8];
    // The fill exposes an overrun: with capacity 4, bytes 4 to 7 must stay '#'.
    std::memset(aBuffer, '#', sizeof(aBuffer));
    int nSize = 4;
    EXPECT_TRUE(db.readStorage(COvideraDB::DS_SETTINGS, aBuffer, &nSize));
    EXPECT_EQ(nSize, 10);
    EXPECT_EQ(QByteArray(aBuffer, 8), QByteArray("0123####"));

    // a buffer without a capacity is refused
    EXPECT_FALSE(db.readStorage(COvideraDB::DS_SETTINGS, aBuffer, nullptr));

    // a longer value replaces the row whole
    const QByteArray baLonger(3000, 'z');
    db.writeStorage(COvideraDB::DS_SETTINGS, baLonger.constData(), int(baLonger.size()));
    QByteArray baRead(3000, '\0');
    // nSize still holds 10 from the truncated read and would cap this copy at 10 bytes.
    nSize = 3000;
    EXPECT_TRUE(db.readStorage(COvideraDB::DS_SETTINGS, baRead.data(), &nSize));
    EXPECT_EQ(baRead, baLonger);
}
