// The item factory: one object per row (per parent for folders), the roots, the child lists with the
// tag root's favourites and the album and tag sort orders, the watcher hand-over and the shell icons.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace
{
// The tests add rows to a fake catalogue and compare the item objects the provider hands out. The
// fake records each child query and each synchronised folder, which shows what the provider passed
// on and what it answered alone.
class ProviderFactoryTest : public tz::test::CProviderTest
{
protected:
    // Keeps the order of the items, so a comparison checks the sequence as well as the contents.
    static QList<quint64> ids(const QList<FolderItemContainer>& lstItems)
    {
        QList<quint64> lstIds;
        for (const FolderItemContainer& item : lstItems)
            lstIds << item.getIface()->id();
        return lstIds;
    }
};

TEST_F(ProviderFactoryTest, RootsAreSharedAndOnlyTypesOneToSevenExist)
{
    for (int nType = COvideraDB::FT_DESKTOP; nType <= COvideraDB::FT_PELTO_FILES; ++nType)
    {
        FolderItemContainer root = provider().rootFolders(nType);
        ASSERT_FALSE(root.isEmpty()) << nType;
        // The second call has to return the same object, not an equal one made anew.
        EXPECT_EQ(root, provider().rootFolders(nType));
        EXPECT_EQ(root->id(), quint64(nType));
        EXPECT_EQ(root->type(), nType);
        // Roots are where a chain of parents ends.
        EXPECT_TRUE(root->parent().isEmpty());
    }
    // One value from below the range, one from above it, and favourites, which has an id but
    // exists only as an item under the tag root.
    for (const int nType : {0, int(COvideraDB::FT_FAVORITES), 9})
    {
        tz::test::CMessageCapture capture;
        // The assertion text reaches the capture only while logging is on. The flag is global, so
        // it is switched off again straight after the call.
        g_bLogging = true;
        EXPECT_TRUE(provider().rootFolders(nType).isEmpty());
        g_bLogging = false;
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT("))) << nType;
    }
}

TEST_F(ProviderFactoryTest, OneRowIsOneObjectAndOneFolderUnderTwoParentsIsTwo)
{
    catalog().addFolder(20, QStringLiteral("A"), QStringLiteral("/a"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(21, QStringLiteral("B"), QStringLiteral("/b"), {COvideraDB::FT_DESKTOP});
    // One row with two parents: its items must differ, since each has to know the parent it was
    // reached through.
    catalog().addFolder(30, QStringLiteral("Shared"), QStringLiteral("/a/s"), {20, 21});
    FolderItemContainer desktop = provider().rootFolders(COvideraDB::FT_DESKTOP);
    FolderItemContainer a = provider().folderItem(20, desktop);
    FolderItemContainer b = provider().folderItem(21, desktop);

    FolderItemContainer underA = provider().folderItem(30, a);
    FolderItemContainer underB = provider().folderItem(30, b);
    EXPECT_NE(underA, underB);
    EXPECT_EQ(underA, provider().folderItem(30, a));
    // The child list goes through the same cache as folderItem(), so it returns the object already
    // handed out for this parent.
    EXPECT_EQ(ids(a->childFolders(false)), QList<quint64>{30});
    EXPECT_EQ(a->childFolders(false).first(), underA);

    // No row 99 was added: a picture item is made from its id alone.
    EXPECT_EQ(provider().imageItem(99), provider().imageItem(99));
}

TEST_F(ProviderFactoryTest, ThreadsMissingOneKeyTogetherShareTheCachedItem)
{
    // The vector has its full size before the threads start and each thread writes only its own
    // slot, so no lock is needed. The raw pointers are compared later and never followed.
    std::vector<CImageItem*> vecItems(8, nullptr);
    std::vector<std::thread> vecThreads;
    for (int i = 0; i < 8; ++i)
        vecThreads.emplace_back([this, &vecItems, i] { vecItems[i] = provider().imageItem(777).getIface(); });
    // All threads must have finished before the slots are read.
    for (std::thread& thread : vecThreads)
        thread.join();
    ImageItemContainer cached = provider().imageItem(777);
    for (CImageItem* pItem : vecItems)
        EXPECT_EQ(pItem, cached.getIface());
    // One of the workers made the item, since this thread asked only after the join. It still has
    // to belong to the application's thread, because a QObject gets its queued events in the
    // thread it belongs to.
    EXPECT_EQ(cached->thread(), QCoreApplication::instance()->thread());
}

TEST_F(ProviderFactoryTest, ListsRunInReversePushOrderAndTakeTheParentsType)
{
    // The catalogue pushes descending so that the popped list is ascending.
    catalog().addFolder(43, QStringLiteral("c"), QString(), {COvideraDB::FT_EVENTS});
    catalog().addFolder(42, QStringLiteral("b"), QString(), {COvideraDB::FT_EVENTS});
    catalog().addFolder(41, QStringLiteral("a"), QString(), {COvideraDB::FT_EVENTS});
    const QList<FolderItemContainer> lstItems =
        provider().folders(provider().rootFolders(COvideraDB::FT_EVENTS), false, 0);
    EXPECT_EQ(ids(lstItems), (QList<quint64>{41, 42, 43}));
    // The rows were added without a type of their own; each item gets it from the parent it is
    // listed under.
    for (const FolderItemContainer& item : lstItems)
        EXPECT_EQ(item.getIface()->type(), COvideraDB::FT_EVENTS);
}

TEST_F(ProviderFactoryTest, TagRootListsFavouritesFirstUnlessFiltered)
{
    // Pushed as 61, then 60, and so listed as 60, 61. Favourites comes in front although the
    // catalogue has no row for it here.
    catalog().addFolder(61, QStringLiteral("dog"), QString(), {COvideraDB::FT_KEYWORDS});
    catalog().addFolder(60, QStringLiteral("cat"), QString(), {COvideraDB::FT_KEYWORDS});
    FolderItemContainer tags = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    QList<FolderItemContainer> lstAll = provider().folders(tags, false, 0);
    EXPECT_EQ(ids(lstAll), (QList<quint64>{COvideraDB::FT_FAVORITES, 60, 61}));
    EXPECT_EQ(lstAll.first().getIface()->name(false), QStringLiteral("Любимые"));
    EXPECT_FALSE(catalog().childQueries().last().bFiltered);

    // "ca" matches "cat" only: "dog" drops out through the catalogue's filter, and the provider
    // leaves out favourites as well.
    tags->setFilter(QStringLiteral("ca"));
    EXPECT_EQ(ids(provider().folders(tags, false, 0)), QList<quint64>{60});
    EXPECT_TRUE(catalog().childQueries().last().bFiltered);
    // Favourites itself has no children, and the catalogue is not asked.
    const int nQueries = catalog().childQueries().size();
    EXPECT_TRUE(provider().folders(lstAll.first(), false, 0).isEmpty());
    // The count has not moved, so the empty list came from the provider alone.
    EXPECT_EQ(catalog().childQueries().size(), nQueries);
}

TEST_F(ProviderFactoryTest, FiltersApplyOnlyToTagsAndFileHostingFolders)
{
    // A filter set on an album or desktop root is ignored: the query goes out unfiltered.
    const struct
    {
        int nRoot;
        bool bFiltered;
    } aCases[] = {
        {COvideraDB::FT_KEYWORDS, true},
        {COvideraDB::FT_PELTO_FILES, true},
        {COvideraDB::FT_EVENTS, false},
        {COvideraDB::FT_DESKTOP, false},
    };
    for (const auto& c : aCases)
    {
        FolderItemContainer root = provider().rootFolders(c.nRoot);
        root->setFilter(QStringLiteral("x"));
        provider().folders(root, false, 0);
        EXPECT_EQ(catalog().childQueries().last().bFiltered, c.bFiltered) << c.nRoot;
        // Roots are shared objects, so a filter left behind would stay on for whoever asks for the
        // same root next.
        root->setFilter(QString());
    }
}

TEST_F(ProviderFactoryTest, AlbumAndTagChildrenUseTheirOwnSortTypeWhateverTheCallerAsks)
{
    // Each root gets a sort type that differs from the other's and from the one requested below,
    // so a mix-up cannot pass unseen.
    provider().setRootSelection(QLM::SORT_BY_PLACE, COvideraDB::FT_EVENTS);
    provider().setRootSelection(QLM::SORT_BY_COUNT, COvideraDB::FT_KEYWORDS);
    const struct
    {
        int nRoot;
        int nExpected;
    } aCases[] = {
        {COvideraDB::FT_EVENTS, QLM::SORT_BY_PLACE},
        {COvideraDB::FT_KEYWORDS, QLM::SORT_BY_COUNT},
        {COvideraDB::FT_DESKTOP, QLM::SORT_BY_SIZE},
    };
    for (const auto& c : aCases)
    {
        // All three ask for sorting by size, and only the desktop listing gets it.
        provider().folders(provider().rootFolders(c.nRoot), false, QLM::SORT_BY_SIZE);
        EXPECT_EQ(catalog().childQueries().last().nSortType, c.nExpected) << c.nRoot;
    }
}

TEST_F(ProviderFactoryTest, SynchronisedListingWatchesLocalFoldersOnly)
{
    // One folder for each outcome: a local path, a network path, no path, and an album that has a
    // path but is no file-system folder.
    catalog().addFolder(70, QStringLiteral("Local"), QStringLiteral("/home/u/Pictures"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(71, QStringLiteral("Share"), QStringLiteral("//server/photos"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(72, QStringLiteral("Pathless"), QString(), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(73, QStringLiteral("Album"), QStringLiteral("/a"), {COvideraDB::FT_EVENTS});
    FolderItemContainer desktop = provider().rootFolders(COvideraDB::FT_DESKTOP);
    for (const quint64 nId : {70, 71, 72})
        provider().folders(provider().folderItem(nId, desktop), true, 0);
    provider().folders(provider().folderItem(73, provider().rootFolders(COvideraDB::FT_EVENTS)), true, 0);
    // The same local folder again without synchronising: it must not add a second 70 to the list
    // below.
    provider().folders(provider().folderItem(70, desktop), false, 0);

    // The network and pathless folders are synchronised like the local one, but only the local one
    // reaches the watcher. The album gets neither.
    EXPECT_EQ(catalog().synced(), (QList<quint64>{70, 71, 72}));
    const QMap<quint64, QString> mapWatched = m_oSetup.watched();
    EXPECT_EQ(mapWatched.keys(), QList<quint64>{70});
    EXPECT_EQ(mapWatched.value(70), QStringLiteral("/home/u/Pictures"));
}

TEST_F(ProviderFactoryTest, AnEmptyParentAssertsAndListsNothing)
{
    tz::test::CMessageCapture capture;
    g_bLogging = true;
    EXPECT_TRUE(provider().folders(FolderItemContainer(), true, 0).isEmpty());
    g_bLogging = false;
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    // The provider stops before it asks the catalogue.
    EXPECT_TRUE(catalog().childQueries().isEmpty());
}

TEST_F(ProviderFactoryTest, TemporaryIdsHaveBit63)
{
    // The edges of the range: 2^63 is the first temporary id and all bits set the last, while 2^63
    // - 1 is the largest ordinary one.
    EXPECT_TRUE(CContentProvider::isTemporaryId(quint64(1) << 63));
    EXPECT_TRUE(CContentProvider::isTemporaryId(~quint64(0)));
    EXPECT_FALSE(CContentProvider::isTemporaryId((quint64(1) << 63) - 1));
    EXPECT_FALSE(CContentProvider::isTemporaryId(0));
}

TEST_F(ProviderFactoryTest, ShellIconKeysByFolderKind)
{
    // A real directory is needed, as the key depends on whether the path exists: 80 points at it
    // and gets the folder icon, while 82 points at a missing child of it and gets -1.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    catalog().addFolder(80, QStringLiteral("f"), dir.path(), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(81, QStringLiteral("root"), QStringLiteral("/"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(82, QStringLiteral("gone"), dir.path() + QStringLiteral("/missing"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(83, QStringLiteral("Сеть"), QStringLiteral("Сеть"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(84, QStringLiteral("srv"), QStringLiteral("//srv"), {83});
    // The network folder is recognised by this name, which row 83 carries; "//srv" is then listed
    // below it.
    catalog().setNetworkName(QStringLiteral("Сеть"));
    FolderItemContainer desktop = provider().rootFolders(COvideraDB::FT_DESKTOP);
    FolderItemContainer network = provider().folderItem(83, desktop);

    const struct
    {
        FolderItemContainer folder;
        qint64 nKey;
    } aCases[] = {
        {desktop, CContentProvider::SIK_DESKTOP},
        {provider().folderItem(80, desktop), CContentProvider::SIK_FOLDER},
        {provider().folderItem(81, desktop), CContentProvider::SIK_MOUNT_ROOT},
        {provider().folderItem(82, desktop), -1},
        {provider().folderItem(84, network), CContentProvider::SIK_NETWORK},
        {provider().rootFolders(COvideraDB::FT_EVENTS), -1},
    };
    for (const auto& c : aCases)
    {
        // The key alone, as a worker works it out ahead, is the same.
        EXPECT_EQ(provider().shellIconKeyOf(c.folder), c.nKey) << c.folder.getIface()->id();
        EXPECT_EQ(provider().shellIconKey(c.folder), c.nKey) << c.folder.getIface()->id();
    }
    // The key -1 stands for no shell icon, so asking for it gives a null icon.
    EXPECT_TRUE(provider().shellIcon(-1).isNull());
}
} // namespace
