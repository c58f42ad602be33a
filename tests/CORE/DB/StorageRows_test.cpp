// The blob store's rows: integer rows, the bounded read, and the two folder lists with their defaults.

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

#include "CatalogFixture.h"
#include "FolderFixture.h"
#include "platform/FixedVolumes.h"
#include "tools/WinUtils.h"

using tz::test::CCatalogTest;
using tz::test::pathStack;
using tz::test::popAll;

namespace
{
// Empties the stack: its paths from the top down.
QStringList drain(std::stack<QString>& stk)
{
    // Returning the paths is not enough: several tests read the next list into the same stack, and
    // leftovers of the previous one would mix with it.
    const QStringList lst = popAll(stk);
    stk = {};
    return lst;
}

// Installs a volume list for the test's life.
class CVolumes
{
public:
    // The source is global to the process, so the object must live as long as the test asks for
    // volumes. The lambda holds its own copy of the list, which lets callers pass a temporary.
    explicit CVolumes(const QList<platform::SVolume>& lstVolumes)
    {
        platform::setMountedVolumesSource([lstVolumes] { return lstVolumes; });
    }
    // Takes the list out again, so later tests do not see these volumes.
    ~CVolumes() { platform::setMountedVolumesSource({}); }
};
} // namespace

TEST_F(CCatalogTest, IntegerRowsAreFourLittleEndianBytes)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    for (const qint64 nRow : {COvideraDB::DS_UPDATE_PERIOD, COvideraDB::DS_RUN_MONITOR, COvideraDB::DS_RUN_SCANNER,
                              COvideraDB::DS_DEVICE_ACTION, COvideraDB::DS_SMALL_IMAGES})
    {
        // A row never written reads as 0 when the caller names no other default.
        EXPECT_EQ(db.readStorageInt(nRow), 0) << nRow;
        // Set to a value other than 0 so that the check below proves the failed call wrote the
        // size. Without a buffer, readStorage only answers whether the row exists and how long it
        // is.
        int nSize = 4;
        EXPECT_FALSE(db.readStorage(nRow, nullptr, &nSize)) << nRow;
        EXPECT_EQ(nSize, 0) << nRow;

        // The four bytes differ, so a wrong byte order shows. For row 3 the number is 0x01020303,
        // stored as 03 03 02 01. The expected text puts one "0" before the decimal row ID, which
        // works only for IDs below 10.
        db.writeStorageInt(nRow, 0x01020300 + int(nRow));
        EXPECT_EQ(rows(db, QStringLiteral("SELECT ValueSize, hex(Value) FROM DataStorage WHERE ID=?1"),
                       COvideraDB::DBC_STORAGE, {nRow}),
                  QStringList{QStringLiteral("4|0") + QString::number(nRow) + QStringLiteral("030201")});
        EXPECT_EQ(db.readStorageInt(nRow), 0x01020300 + int(nRow));
        EXPECT_TRUE(db.readStorage(nRow, nullptr, &nSize));
        EXPECT_EQ(nSize, 4);
    }
}

TEST_F(CCatalogTest, ReadStorageAnswersByWhatItIsGiven)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    db.writeStorage(20, "", 0);
    db.writeStorage(21, "abcdefgh", 8);

    char aBuffer[16] = {};
    int nSize = int(sizeof(aBuffer));
    // Row 21 exists, but with neither a buffer nor a size there is nothing to fill in, and the
    // answer is false.
    EXPECT_FALSE(db.readStorage(21, nullptr, nullptr));
    EXPECT_FALSE(db.readStorage(19, aBuffer, &nSize)) << "missing row";
    // The size is both input and output: capacity before the call, length after it. It has to be
    // set again before each read into a buffer.
    nSize = int(sizeof(aBuffer));
    EXPECT_FALSE(db.readStorage(20, aBuffer, &nSize)) << "empty row";
    // With a buffer an empty row and a missing one both answer false; only this form without a
    // buffer tells them apart. The folder lists need that difference.
    EXPECT_TRUE(db.readStorage(20, nullptr, &nSize)) << "the empty row exists";
    EXPECT_EQ(nSize, 0);

    // A buffer smaller than the value: only its capacity is written, the real length is reported.
    char aSmall[6] = {'-', '-', '-', '-', '-', '-'};
    // The capacity given is 4 although the array has 6 bytes, so the last two dashes reveal any
    // write beyond it.
    nSize = 4;
    EXPECT_TRUE(db.readStorage(21, aSmall, &nSize));
    // The reported length may exceed the capacity, so a caller must compare the two before using
    // it as the number of valid bytes.
    EXPECT_EQ(nSize, 8);
    EXPECT_EQ(QByteArray(aSmall, 6), QByteArray("abcd--"));

    nSize = int(sizeof(aBuffer));
    EXPECT_TRUE(db.readStorage(21, aBuffer, &nSize));
    EXPECT_EQ(QByteArray(aBuffer, nSize), QByteArray("abcdefgh"));

    // A short integer row is not a number.
    db.writeStorage(COvideraDB::DS_DEVICE_ACTION, "\x02", 1);
    // The stored byte is 2 and the usual default 0, so 7 can only be the fallback passed in.
    EXPECT_EQ(db.readStorageInt(COvideraDB::DS_DEVICE_ACTION, 7), 7);
}

TEST_F(CCatalogTest, PathListsAreUtf16RecordsAndReadBackReversed)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const QString strCyrillic = QStringLiteral("/home/u/Фото 'x' %_");
    std::stack<QString> stk = pathStack({QStringLiteral("/"), strCyrillic});
    db.writePathList(COvideraDB::DS_SEARCH_FOLDERS, stk);
    // Writing consumes the caller's stack; whoever still needs the paths must keep a copy.
    EXPECT_TRUE(stk.empty());

    const QStringList lstStored = rows(db,
                                       QStringLiteral("SELECT ValueSize, length(Value), hex(Value) FROM DataStorage "
                                                      "WHERE ID=3"),
                                       COvideraDB::DBC_STORAGE);
    ASSERT_EQ(lstStored.size(), 1);
    const QStringList lstColumns = lstStored.first().split(QLatin1Char('|'));
    // Two records of 520 bytes, each with room for 260 UTF-16 units.
    EXPECT_EQ(lstColumns[0], QStringLiteral("1040"));
    EXPECT_EQ(lstColumns[1], QStringLiteral("1040"));
    // The top of the stack goes first, encoded UTF-16LE and padded with zeros.
    const QByteArray baValue = QByteArray::fromHex(lstColumns[2].toLatin1());
    EXPECT_EQ(baValue.left(520), g_toUtf16LeRecord(strCyrillic, 520));
    // The second record starts at 520 with the two bytes of "/". The length is given because the
    // literal contains zeros; the remaining 1040 - 522 = 518 bytes are padding.
    EXPECT_EQ(baValue.mid(520, 4), QByteArray("/\0\0\0", 4));
    EXPECT_EQ(baValue.mid(522), QByteArray(518, '\0'));

    ASSERT_TRUE(db.readPathList(COvideraDB::DS_SEARCH_FOLDERS, stk));
    // Reading pushes the records in stored order, so the record written first, the old top, ends
    // at the bottom. Reading a list and writing it back therefore turns its stored order round.
    EXPECT_EQ(drain(stk), (QStringList{QStringLiteral("/"), strCyrillic})) << "[A, B] reads back [B, A]";

    std::stack<QString> stkMissing;
    EXPECT_FALSE(db.readPathList(COvideraDB::DS_EXCLUDED_FOLDERS, stkMissing));
    EXPECT_TRUE(stkMissing.empty());
}

TEST_F(CCatalogTest, APathListKeepsOnlyWholeRecords)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // The number of paths is the size divided by 520, rounded down: 1040 + 519 = 1559 bytes still
    // give 2, 1039 give 1, and 519 give none.
    const struct
    {
        int nExtra; // bytes beyond two records
        int nRecords;
    } cases[] = {{0, 2}, {1, 2}, {519, 2}, {-1, 1}, {-520, 1}, {-521, 0}};
    for (const auto& c : cases)
    {
        QByteArray baValue =
            g_toUtf16LeRecord(QStringLiteral("/a"), 520) + g_toUtf16LeRecord(QStringLiteral("/b"), 520);
        baValue = c.nExtra >= 0 ? baValue + QByteArray(c.nExtra, 'x') : baValue.left(baValue.size() + c.nExtra);
        // Written as a raw blob, since writePathList makes whole records only.
        db.writeStorage(COvideraDB::DS_SEARCH_FOLDERS, baValue.constData(), int(baValue.size()));
        std::stack<QString> stk;
        // Success means that the row exists, not that it held a path: the 519-byte value is read
        // successfully and leaves the stack empty.
        ASSERT_TRUE(db.readPathList(COvideraDB::DS_SEARCH_FOLDERS, stk)) << c.nExtra;
        EXPECT_EQ(int(stk.size()), c.nRecords) << c.nExtra;
        if (c.nRecords == 2)
        {
            EXPECT_EQ(drain(stk), (QStringList{QStringLiteral("/b"), QStringLiteral("/a")})) << c.nExtra;
        }
    }
}

TEST_F(CCatalogTest, APathTooLongForItsRecordIsRefused)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    // The slash and 258 letters make 259 units, which leaves one of the record's 260 for the
    // closing zero. One letter more would fill the record to its end.
    const QString strLongest = QLatin1Char('/') + QString(258, QLatin1Char('a'));
    const QString strTooLong = strLongest + QLatin1Char('b');
    // The refused path stands between two good ones, to show that it is skipped alone and does not
    // end the list.
    std::stack<QString> stk = pathStack({strLongest, strTooLong, QStringLiteral("/c")});
    tz::test::CMessageCapture capture;
    g_bLogging = true;
    db.writePathList(COvideraDB::DS_EXCLUDED_FOLDERS, stk);
    // Switched off before the first check that can leave the test, so the global flag does not
    // stay on for later tests.
    g_bLogging = false;
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_TRUE(stk.empty());
    ASSERT_TRUE(db.readPathList(COvideraDB::DS_EXCLUDED_FOLDERS, stk));
    EXPECT_EQ(drain(stk), (QStringList{strLongest, QStringLiteral("/c")}));
}

TEST_F(CCatalogTest, AStoredEmptyListIsNotTheDefaults)
{
    // With no volumes installed, the defaults do not depend on the disks of the machine running
    // the test.
    CVolumes volumes({});
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    std::stack<QString> stkDefaultSearch, stkDefaultExcluded;
    COvideraDB::defaultSearchFolders(stkDefaultSearch);
    COvideraDB::defaultExcludedFolders(stkDefaultExcluded);
    const QStringList lstDefaultSearch = popAll(stkDefaultSearch);
    const QStringList lstDefaultExcluded = popAll(stkDefaultExcluded);

    std::stack<QString> stk;
    // Neither row has been written yet, and a missing row is what selects the defaults.
    db.searchFolders(stk);
    EXPECT_EQ(drain(stk), lstDefaultSearch);
    db.excludedFolders(stk);
    EXPECT_EQ(drain(stk), lstDefaultExcluded);

    std::stack<QString> stkEmpty;
    db.setSearchFolders(stkEmpty);
    db.writePathList(COvideraDB::DS_EXCLUDED_FOLDERS, stkEmpty);
    // An empty stack still writes a row, of size 0. That row records the choice of no folders; if
    // it were left out, the next read would bring the defaults back.
    EXPECT_EQ(rows(db, QStringLiteral("SELECT ID, ValueSize FROM DataStorage ORDER BY ID"), COvideraDB::DBC_STORAGE),
              (QStringList{"3|0", "4|0"}));
    db.searchFolders(stk);
    EXPECT_TRUE(stk.empty());
    db.excludedFolders(stk);
    EXPECT_TRUE(stk.empty());
}

TEST_F(CCatalogTest, DefaultFolders)
{
    const QString strHome = QDir::cleanPath(QDir::homePath());
    auto volume = [](const char* szRoot, const char* szDevice, const char* szType, bool bReadOnly, bool bRemovable)
    {
        platform::SVolume v;
        v.strRoot = QLatin1String(szRoot);
        v.strDevice = QLatin1String(szDevice);
        v.strFsType = QLatin1String(szType);
        v.bReadOnly = bReadOnly;
        v.bRemovable = bRemovable;
        return v;
    };
    // Only /data and /srv/photos are to add search folders. The root, the EFI partition, the
    // removable stick, the read-only, squashfs and tmpfs mounts drop out, the home volume must not
    // repeat the home folder, and the second /data must not appear twice.
    CVolumes volumes({
        volume("/", "/dev/sda2", "ext4", false, false),
        volume("/boot/efi", "/dev/sda1", "vfat", false, false),
        volume("/data", "/dev/sdb1", "ext4", false, false),
        volume(qPrintable(strHome), "/dev/sdc1", "ext4", false, false),
        volume("/media/u/stick", "/dev/sdd1", "vfat", false, true),
        volume("/mnt/ro", "/dev/sde1", "ext4", true, false),
        volume("/snap/core/1", "/dev/loop3", "squashfs", true, false),
        volume("/run/user/1000", "tmpfs", "tmpfs", false, false),
        volume("/data", "/dev/sdb1", "ext4", false, false),
        volume("/srv/photos", "/dev/sdf1", "xfs", false, false),
    });
    std::stack<QString> stk;
    COvideraDB::defaultSearchFolders(stk);
    // Pushed in order: the home folder first, Pictures last, so the top is Pictures.
    QStringList lstExpected{strHome, QStringLiteral("/data"), QStringLiteral("/srv/photos"),
                            QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))};
    std::reverse(lstExpected.begin(), lstExpected.end());
    EXPECT_EQ(drain(stk), lstExpected);
    EXPECT_FALSE(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)))
        << "the Pictures folder is not made";

    COvideraDB::defaultExcludedFolders(stk);
    // Read from the top down, so /usr was pushed first and the cache folder last.
    EXPECT_EQ(drain(stk),
              (QStringList{QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)),
                           QStringLiteral("/opt"), QStringLiteral("/usr")}));
}

TEST(FixedVolumesTest, OnlyLocalVolumesOfTheMountTableCount)
{
    const QString strRoot = tz::test::processRoot() + QStringLiteral("/not-a-device");
    // Replaces the mount table for the test. The disk of the first entry does not exist, so
    // nothing about it can be looked up on the machine.
    tz::test::CMountTableOverride mounts({
        tz::test::localMount(strRoot, QStringLiteral("/dev/tz-test-no-such-disk1")),
        tz::test::networkMount(QStringLiteral("/mnt/share")),
        {QStringLiteral("/snap/core/1"), QStringLiteral("squashfs"), QStringLiteral("/dev/loop3"), QString()},
        {QStringLiteral("/mnt/loop"), QStringLiteral("ext4"), QStringLiteral("/dev/loop4"), QString()},
        {QStringLiteral("/mnt/ram"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), QString()},
    });
    const QList<platform::SVolume> lstVolumes = platform::mountedVolumes();
    // One of five entries remains. The ext4 mount on /dev/loop4 shows that a disk file system is
    // not enough: the device behind it counts too.
    ASSERT_EQ(lstVolumes.size(), 1);
    EXPECT_EQ(lstVolumes[0].strRoot, QDir::cleanPath(strRoot));
    // A disk about which nothing is known is taken as not removable, so its root is also among the
    // fixed ones below.
    EXPECT_FALSE(lstVolumes[0].bRemovable);
    EXPECT_EQ(platform::fixedVolumeRoots(), QStringList{QDir::cleanPath(strRoot)});
}
