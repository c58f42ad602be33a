// Folder items: keys, child lists loaded on the caller's thread or as a task, picture counts, calendar
// titles and the editing checks.

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "Items/CFolderItem.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"

namespace
{
// Folder items are taken from the provider over a fake catalogue that records child queries and
// serves names and picture counts. Tests seed folders with their parents' ids, walk the tree
// through childFolders() and parent(), and check the recorded queries and the update signals to
// tell cached answers from loads. Passing true to childFolders() hands a missing list to a worker,
// so those tests must run the event loop before they look at the result.
class FolderItemTest : public tz::test::CProviderTest
{
protected:
    CContentProvider& provider() { return CContentProvider::getInstance(); }
    // Items are deleted on the GUI thread's pass; a freed parent lets its children go on the next one.
    static void runDeletions()
    {
        // Control does not return to an event loop inside a test, so deferred deletes are asked
        // for by type. A tree of root, album and inner folder needs three passes; eight leave
        // room.
        for (int i = 0; i < 8; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(FolderItemTest, KeysJoinTheIdAndTheParentsId)
{
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    // A root has no parent, which the key shows as 0.
    EXPECT_EQ(g_folderKey(root->id(), root->parent()), QStringLiteral("2_0"));
    FolderItemContainer child = provider().folderItem(5, root);
    EXPECT_EQ(g_folderKey(child->id(), child->parent()), QStringLiteral("5_2"));
    EXPECT_EQ(g_folderKeyOfIds(5, 2), QStringLiteral("5_2"));
    // Folder 5 was never seeded, so its type can only come from the root it was made under.
    EXPECT_EQ(child->type(), COvideraDB::FT_EVENTS);
    EXPECT_EQ(child->parent(), root);
}

// A parent holds its children and a child only a weak link to its parent: once the views and the provider's
// cache let go of a listed tree, every item of it is freed. A child asked for its parent meanwhile holds it.
TEST_F(FolderItemTest, ADroppedTreeIsFreedWhole)
{
    // The events root, 9 albums under it and 110 albums under each: 1000 items with the root.
    quint64 nNext = 100;
    for (int i = 0; i < 9; ++i)
    {
        // The album takes its number before its children do: the first album is 100 with children
        // 101 to 210, and the next album is 211.
        const quint64 nAlbum = nNext++;
        catalog().addFolder(nAlbum, QStringLiteral("A%1").arg(i), QString(), {COvideraDB::FT_EVENTS});
        for (int j = 0; j < 110; ++j)
            catalog().addFolder(nNext++, QStringLiteral("B%1").arg(j), QString(), {nAlbum});
    }
    // Weak pointers, because a container here would itself keep the items alive. They turn null
    // when the object is destroyed.
    QList<QPointer<CFolderItem>> lstWatched;
    FolderItemContainer leaf;
    quint64 nAlbumId = 0;
    {
        // All handles except the leaf end with this block. After it the tree hangs on the
        // provider's cache alone.
        FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
        lstWatched << root.getIface();
        for (FolderItemContainer album : root->childFolders(false))
        {
            lstWatched << album.getIface();
            for (const FolderItemContainer& inner : album->childFolders(false))
                lstWatched << inner.getIface();
        }
        FolderItemContainer album = root->childFolders(false).value(3);
        nAlbumId = album->id();
        leaf = album->childFolders(false).value(7);
    }
    ASSERT_EQ(lstWatched.size(), 1000);
    ASSERT_FALSE(leaf.isEmpty());
    // Letting go only schedules the deletions, so the passes must run before a watched pointer is
    // checked.
    provider().destroy();
    runDeletions();

    // The held leaf keeps only itself alive; its parent is gone and it says so.
    EXPECT_TRUE(leaf->parent().isEmpty());
    // The parent's id is kept in the child as a number and outlives the parent itself.
    EXPECT_EQ(leaf->parentId(), nAlbumId);
    leaf = FolderItemContainer();
    runDeletions();
    int nAlive = 0;
    for (const QPointer<CFolderItem>& pItem : std::as_const(lstWatched))
        nAlive += pItem.isNull() ? 0 : 1;
    // The leaf was the last item held; with its handle gone none of the 1000 may remain.
    EXPECT_EQ(nAlive, 0);

    // A walk up the chain holds each folder it reaches.
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    FolderItemContainer inner = root->childFolders(false).value(0)->childFolders(false).value(0);
    root = FolderItemContainer();
    // Must be taken before destroy(): the weak link can give a handle only while something still
    // holds the album.
    FolderItemContainer up = inner->parent();
    ASSERT_FALSE(up.isEmpty());
    provider().destroy();
    runDeletions();
    EXPECT_EQ(inner->parent(), up);
    EXPECT_EQ(up->id(), inner->parentId());
    // The handle keeps the album but not the album's own parent. The root was held by nobody and
    // is gone.
    EXPECT_TRUE(up->parent().isEmpty());
}

TEST_F(FolderItemTest, CachedChildrenAreReturnedAtOnceAndQueueNothing)
{
    catalog().addFolder(10, QStringLiteral("Trip"), QString(), {COvideraDB::FT_EVENTS});
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    const QList<FolderItemContainer> lstChildren = root->childFolders(false);
    ASSERT_EQ(lstChildren.size(), 1);
    // Asking for a background load makes no difference once there are children: the kept list
    // comes back directly.
    EXPECT_EQ(root->childFolders(true), lstChildren);
    // -1 means that the item has no place in the task queue.
    EXPECT_EQ(root->conveyorIndex(), -1);
    // The single query belongs to the first, direct call.
    EXPECT_EQ(catalog().childQueries().size(), 1);
}

TEST_F(FolderItemTest, AFolderWithoutChildrenQueuesALoadOnEveryCall)
{
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    QSignalSpy spy(root.getIface(), &CAbstractItem::signal_ItemUpdated);
    // An empty list cannot be told from one not loaded yet, so each of the three calls queues its
    // own load: three queries and three signals, with no merging.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(root->childFolders(true).isEmpty());
    // Every queued load asks the catalogue on a worker and announces its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return catalog().childQueries().size() == 3 && spy.count() == 3; }));
    // A finished load that found nothing does not end this; the fourth call gives the fourth
    // query.
    EXPECT_TRUE(root->childFolders(true).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return catalog().childQueries().size() == 4; }));
}

TEST_F(FolderItemTest, AnAsyncLoadFillsTheCacheOnAWorker)
{
    catalog().addFolder(11, QStringLiteral("Sea"), QString(), {COvideraDB::FT_EVENTS});
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    QSignalSpy spy(root.getIface(), &CAbstractItem::signal_ItemUpdated);
    // The caller gets the empty list at once. The children are there only after the update signal,
    // when the same call returns them.
    EXPECT_TRUE(root->childFolders(true).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }));
    const QList<FolderItemContainer> lstChildren = root->childFolders(true);
    ASSERT_EQ(lstChildren.size(), 1);
    EXPECT_EQ(lstChildren.first()->id(), 11u);
    // Made on a worker, the child still lives on the GUI thread.
    EXPECT_EQ(lstChildren.first()->thread(), QCoreApplication::instance()->thread());
}

TEST_F(FolderItemTest, InvalidateDropsChildrenAndCount)
{
    catalog().addFolder(12, QStringLiteral("Snow"), QString(), {COvideraDB::FT_EVENTS});
    catalog().setImageCount(12, 4);
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    FolderItemContainer album = root->childFolders(false).value(0);
    ASSERT_FALSE(album.isEmpty());
    EXPECT_EQ(album->imagesCount(), 4);
    catalog().setImageCount(12, 5);
    // The count is kept after the first read: 4 stays although the catalogue says 5, until
    // resetImagesCount() drops it.
    EXPECT_EQ(album->imagesCount(), 4);
    album->resetImagesCount();
    EXPECT_EQ(album->imagesCount(), 5);

    root->invalidate();
    root->childFolders(false);
    // The second query shows that invalidate() dropped the list; a kept one would have left the
    // count at 1.
    EXPECT_EQ(catalog().childQueries().size(), 2);
}

TEST_F(FolderItemTest, AnEmptyFolderAsksForItsCountEveryTime)
{
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_EVENTS);
    FolderItemContainer album = provider().folderItem(13, root);
    // Zero is treated as not known, so the next read asks again and finds 2 without a reset.
    EXPECT_EQ(album->imagesCount(), 0);
    catalog().setImageCount(13, 2);
    EXPECT_EQ(album->imagesCount(), 2);
}

TEST_F(FolderItemTest, CalendarTitlesShareTheNameSlot)
{
    catalog().addFolder(30, QStringLiteral("2009"), QString(), {COvideraDB::FT_CALENDAR});
    catalog().addFolder(31, QStringLiteral("5"), QString(), {30});
    catalog().addFolder(32, QStringLiteral("5"), QString(), {31});
    FolderItemContainer root = provider().rootFolders(COvideraDB::FT_CALENDAR);
    FolderItemContainer year = provider().folderItem(30, root);
    // Titles are put together along the parent chain: the month takes its year from the parent,
    // the day takes month and year. The folders therefore have to be made in this order.
    FolderItemContainer month = provider().folderItem(31, year);
    FolderItemContainer day = provider().folderItem(32, month);

    EXPECT_EQ(year->displayName(false, false), QStringLiteral("2009"));
    EXPECT_EQ(month->displayName(false, false), QStringLiteral("Май 2009"));
    EXPECT_EQ(day->displayName(false, true), QStringLiteral("5"));
    // The raw "5" now fills the slot. It has to be emptied before the long title can be built.
    day->invalidate();
    EXPECT_EQ(day->displayName(false, false), QStringLiteral("5 мая 2009"));
    EXPECT_EQ(day->name(false), QStringLiteral("5 мая 2009"));
    // The raw name reads the same slot, which the title filled first.
    EXPECT_EQ(day->displayName(false, true), QStringLiteral("5 мая 2009"));
}

// Deletion is refused for what lies under the calendar and file hosting roots, for the favourites
// folder by its id even under the tags, and for the roots themselves. Folder 43 under the desktop
// may go, the desktop root may not.
TEST_F(FolderItemTest, CalendarFavouritesAndFileHostingFoldersCannotBeDeleted)
{
    FolderItemContainer tags = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    const struct
    {
        FolderItemContainer folder;
        bool bEditable;
    } aCases[] = {
        {provider().folderItem(40, provider().rootFolders(COvideraDB::FT_CALENDAR)), false},
        {provider().folderItem(COvideraDB::FT_FAVORITES, tags), false},
        {provider().folderItem(41, provider().rootFolders(COvideraDB::FT_PELTO_FILES)), false},
        {provider().folderItem(42, tags), true},
        {provider().folderItem(43, provider().rootFolders(COvideraDB::FT_DESKTOP)), true},
        {provider().rootFolders(COvideraDB::FT_DESKTOP), false},
        {provider().rootFolders(COvideraDB::FT_EVENTS), false},
        {tags, false},
    };
    for (const auto& c : aCases)
    {
        FolderItemContainer folder = c.folder;
        EXPECT_EQ(folder->canDelete(), c.bEditable) << folder->id();
    }
}

TEST_F(FolderItemTest, SetFilterInvalidatesAndRestrictsTagChildren)
{
    catalog().addFolder(50, QStringLiteral("cat"), QString(), {COvideraDB::FT_KEYWORDS});
    catalog().addFolder(51, QStringLiteral("dog"), QString(), {COvideraDB::FT_KEYWORDS});
    FolderItemContainer tags = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    QSignalSpy spy(tags.getIface(), &CAbstractItem::signal_ItemUpdated);
    // No invalidate() is needed after this: setting the filter drops the list itself and signals
    // once.
    tags->setFilter(QStringLiteral("do"));
    EXPECT_EQ(spy.count(), 1);
    const QList<FolderItemContainer> lstChildren = tags->childFolders(false);
    ASSERT_EQ(lstChildren.size(), 1);
    EXPECT_EQ(lstChildren.first()->id(), 51u);
    // The filter travels with the query, so the catalogue does the choosing: "do" lets "dog"
    // through and leaves "cat" out.
    EXPECT_EQ(catalog().childQueries().last().strFilter, QStringLiteral("do"));
}
} // namespace
