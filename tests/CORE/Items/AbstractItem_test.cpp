// The lazy texts of the items: names asked again while empty, metadata loaded once, dates from FILETIME
// texts, writes through the provider, and the signal on every change.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "tools/FileTime.h"

namespace
{
// Items come from the process-wide provider, while the catalogue under it, reached through
// catalog(), is a fake that counts name calls and metadata loads and lists writes. Each test seeds
// the fake, acts on an item and compares values or counters, so a counter that stands still proves
// the text came from the item's own cache. The order matters: what is put into the fake after an
// item has loaded stays unseen until that item is invalidated.
class AbstractItemTest : public tz::test::CProviderTest
{
protected:
    CContentProvider& provider() { return CContentProvider::getInstance(); }
};

TEST_F(AbstractItemTest, NewItemsFollowTheSelfReferenceProtocol)
{
    // Nothing was seeded for 41: the provider makes an item from the id alone.
    ImageItemContainer item = provider().imageItem(41);
    EXPECT_EQ(item->objectName(), QStringLiteral("CImageItem"));
    EXPECT_FALSE(item->isFolder());
    EXPECT_EQ(item->id(), 41u);
    // The self-reference, the cache's handle and ours.
    EXPECT_EQ(item.getIface()->ref(), 3);
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    EXPECT_EQ(root->objectName(), QStringLiteral("CFolderItem"));
    EXPECT_TRUE(root->isFolder());
    EXPECT_EQ(root->priority(nullptr), CFolderItem::c_nTaskPriority);
}

TEST_F(AbstractItemTest, AMissingNameIsAskedAgainAndAFoundOneIsKept)
{
    ImageItemContainer item = provider().imageItem(7);
    EXPECT_TRUE(item->name(false).isEmpty());
    // An empty answer is not kept as a result, so the second read asks again and the count reaches
    // 2. A picture entered later is found without invalidate().
    EXPECT_TRUE(item->name(false).isEmpty());
    EXPECT_EQ(catalog().nameCalls(), 2);

    catalog().addImage(7, QStringLiteral("a.jpg"), QStringLiteral("/p/a.jpg"), 100);
    EXPECT_EQ(item->name(false), QStringLiteral("a.jpg"));
    EXPECT_EQ(item->name(true), QStringLiteral("/p/a.jpg"));
    // Taken after both forms, short name and full path, were read once. The repeats below must
    // leave it unchanged.
    const int nCalls = catalog().nameCalls();
    EXPECT_EQ(item->name(false), QStringLiteral("a.jpg"));
    EXPECT_EQ(item->name(true), QStringLiteral("/p/a.jpg"));
    EXPECT_EQ(catalog().nameCalls(), nCalls);
}

TEST_F(AbstractItemTest, MissingMetadataReadsEmptyAndIsNotReloadedUntilInvalidated)
{
    catalog().addImage(9, QStringLiteral("b.jpg"), QStringLiteral("/p/b.jpg"), 100);
    ImageItemContainer item = provider().imageItem(9);
    EXPECT_EQ(item->metadata(QLM::MF_MAKE), QString());
    // Two missing fields cost one load: the fields are loaded together, and a set that came back
    // empty still counts as loaded.
    EXPECT_EQ(item->metadata(QLM::MF_MODEL), QString());
    EXPECT_EQ(catalog().metadataLoads(), 1);

    catalog().setImageMetadata(9, QLM::MF_MAKE, QStringLiteral("Canon"));
    // The catalogue was changed past the item, so its loaded set still answers empty. invalidate()
    // drops the set and the next read makes load number 2.
    EXPECT_EQ(item->metadata(QLM::MF_MAKE), QString());
    item->invalidate();
    EXPECT_EQ(item->metadata(QLM::MF_MAKE), QStringLiteral("Canon"));
    EXPECT_EQ(catalog().metadataLoads(), 2);
}

TEST_F(AbstractItemTest, ClearingAFieldRemovesItFromALoadedCacheAndAlwaysWritesTheCatalogue)
{
    catalog().addImage(3, QStringLiteral("c.jpg"), QStringLiteral("/p/c.jpg"), 100);
    catalog().setImageMetadata(3, QLM::MF_AUTHOR, QStringLiteral("Ivan"));
    catalog().setImageMetadata(3, QLM::MF_MAKE, QStringLiteral("Canon"));

    // Loaded: the cache loses the field and the row goes.
    ImageItemContainer loaded = provider().imageItem(3);
    EXPECT_EQ(loaded->metadata(QLM::MF_AUTHOR), QStringLiteral("Ivan"));
    QSignalSpy spy(loaded.getIface(), &CAbstractItem::signal_ItemUpdated);
    // An empty value means removal of the field, not the storing of an empty text.
    loaded->setMetadata(QLM::MF_AUTHOR, QString());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(loaded->metadata(QLM::MF_AUTHOR), QString());
    // Still one load: the write edits the loaded set in place, so the empty answer above came from
    // the cache.
    EXPECT_EQ(catalog().metadataLoads(), 1);
    EXPECT_EQ(catalog().metadataWrites(), QStringList{QStringLiteral("3:16=/0")});

    // Never loaded: only the catalogue is written, and the next read loads what it holds now.
    catalog().addImage(4, QStringLiteral("d.jpg"), QStringLiteral("/p/d.jpg"), 100);
    catalog().setImageMetadata(4, QLM::MF_MAKE, QStringLiteral("Nikon"));
    ImageItemContainer unloaded = provider().imageItem(4);
    // The write must not mark this item as loaded, or its other fields would read empty later. The
    // count stays at 1, from picture 3, until the read below raises it to 2.
    unloaded->setMetadata(QLM::MF_MAKE, QString());
    EXPECT_EQ(catalog().metadataLoads(), 1);
    EXPECT_EQ(unloaded->metadata(QLM::MF_MAKE), QString());
    EXPECT_EQ(catalog().metadataLoads(), 2);
}

TEST_F(AbstractItemTest, DatesComeFromFileTimeFieldsWithoutTimeZone)
{
    // The third member is the day of the week, not of the month. It is 0 here and the expected
    // date is still 5 May.
    SYSTEMTIME time{2009, 5, 0, 5, 13, 45, 30, 250};
    qint64 nFileTime = 0;
    ASSERT_TRUE(g_systemTimeToFileTime(time, &nFileTime));
    catalog().addImage(5, QStringLiteral("e.jpg"), QStringLiteral("/p/e.jpg"), 100);
    catalog().setImageMetadata(5, QLM::MF_CREATED, QString::number(nFileTime));
    // One second later than the creation time, so that mixing up the two fields shows:
    // 13:45:30.250 against 13:45:31.250.
    catalog().setImageMetadata(5, QLM::MF_DATE_TAKEN, QString::number(nFileTime + c_nFileTimeTicksPerSecond));
    ImageItemContainer item = provider().imageItem(5);

    // Kinds 0, 1 and 2 select creation, modification and date taken; 3 and -1 lie outside and give
    // an invalid date. A shift by the local time zone would break cases 0 and 2.
    const struct
    {
        int nKind;
        QDateTime expected;
    } aCases[] = {
        {0, QDateTime(QDate(2009, 5, 5), QTime(13, 45, 30, 250))}, {1, QDateTime()}, // no modification time stored
        {2, QDateTime(QDate(2009, 5, 5), QTime(13, 45, 31, 250))}, {3, QDateTime()}, {-1, QDateTime()},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(item->dateTime(c.nKind), c.expected) << c.nKind;
}

TEST_F(AbstractItemTest, InvalidateEmitsEvenWithNothingCached)
{
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_CALENDAR);
    QSignalSpy spy(root.getIface(), &CAbstractItem::signal_ItemUpdated);
    // Nothing of this folder was read before, so the signal does not depend on a cache having been
    // dropped.
    root->invalidate();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(AbstractItemTest, RenameWritesTheNameByItemKindAndKeepsIt)
{
    catalog().addFolder(20, QStringLiteral("Old"), QStringLiteral("/p/Old"), {COvideraDB::FT_EVENTS});
    catalog().addImage(21, QStringLiteral("f.jpg"), QStringLiteral("/p/f.jpg"), 20);
    FolderItemContainer album = provider().folderItem(20, provider().rootFolders(COvideraDB::FT_EVENTS));
    ImageItemContainer picture = provider().imageItem(21);
    QSignalSpy spy(picture.getIface(), &CAbstractItem::signal_ItemUpdated);

    // The qualified call runs the base class's rename itself, past any override in the folder
    // class.
    album->CAbstractItem::rename(QStringLiteral("New"));
    picture->rename(QStringLiteral("g.jpg"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(catalog().name(20, COvideraDB::DBI_FOLDER), QStringLiteral("New"));
    EXPECT_EQ(catalog().name(21, COvideraDB::DBI_IMAGE), QStringLiteral("g.jpg"));
    const int nCalls = catalog().nameCalls();
    // The rename left the new name in the item, so this read adds no call.
    EXPECT_EQ(picture->name(false), QStringLiteral("g.jpg"));
    EXPECT_EQ(catalog().nameCalls(), nCalls);
}

TEST_F(AbstractItemTest, SeededFileSizeDoesNotHideTheOtherFields)
{
    catalog().addImage(30, QStringLiteral("h.jpg"), QStringLiteral("/p/h.jpg"), 100);
    catalog().setImageMetadata(30, QLM::MF_MODEL, QStringLiteral("EOS"));
    ImageItemContainer item = provider().imageItem(30);
    // Puts one field in before any load. It must not pass for a loaded set, or the model below
    // would read empty.
    item->setFileSizeText(QStringLiteral("1234"));
    EXPECT_EQ(item->metadata(QLM::MF_FILE_SIZE), QStringLiteral("1234"));
    EXPECT_EQ(item->fileSize(), 1234);
    EXPECT_EQ(item->metadata(QLM::MF_MODEL), QStringLiteral("EOS"));
    // Reading the model triggered the load, and that load has to keep the size seeded before it.
    EXPECT_EQ(item->metadata(QLM::MF_FILE_SIZE), QStringLiteral("1234"));
}
} // namespace
