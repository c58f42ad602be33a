// The provider's picture lists: one query for a meta-folder's folders with its maps, nothing asked for
// nothing, the path query, the freshness test of file-system folders and unwatching empty folders.

#include <gtest/gtest.h>

#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"

using tz::test::CFakeProviderCatalog;
using tz::test::SProviderSetup;

namespace
{
// These tests check what the provider asks of the catalogue and how it turns the answers into
// items. The fake catalogue records queries, scan sets and paths, and hands back ids set by the
// test. SetUp lays out one file-system folder with a picture and one album without any, and the
// two helpers fetch them as items under their roots. The monitoring singleton outlives a test, so
// its hook has to be taken off afterwards.
class ProviderQueryTest : public ::testing::Test
{
protected:
    // Gtest builds a new fixture object for each test, so the recorded queries start empty every
    // time.
    SProviderSetup m_oSetup;
    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }
    CContentProvider& provider() { return CContentProvider::getInstance(); }

    void SetUp() override
    {
        catalog().addFolder(100, QStringLiteral("a"), QStringLiteral("/a"), {COvideraDB::FT_DESKTOP});
        catalog().addFolder(200, QStringLiteral("Отпуск"), QString(), {COvideraDB::FT_EVENTS});
        catalog().addImage(1, QStringLiteral("1.jpg"), QStringLiteral("/a/1.jpg"), 100);
    }
    // The hook set in the last test captures a local list by reference. Left in place it would
    // point to a dead variable.
    void TearDown() override { TWindowsSingleton<CMonitoring>::getInstance().setRemoveWatchHook({}); }

    FolderItemContainer fileFolder()
    {
        return provider().folderItem(100, provider().rootFolders(COvideraDB::FT_DESKTOP));
    }
    FolderItemContainer album() { return provider().folderItem(200, provider().rootFolders(COvideraDB::FT_EVENTS)); }
};

TEST_F(ProviderQueryTest, NoFoldersAndNoSearchAsksNothing)
{
    const QHash<int, QString> empty;
    // The maps are passed as valid pointers to empty hashes, and that counts as no search: the
    // result is empty and no query goes out.
    EXPECT_TRUE(provider().metaFolderImages({}, 0, &empty, &empty, true).isEmpty());
    EXPECT_TRUE(catalog().queries().isEmpty());
}

TEST_F(ProviderQueryTest, OneQueryCarriesTheMapsOnlyWhenTheyHoldCriteria)
{
    const QHash<int, QString> empty;
    const QHash<int, QString> filter{{QLM::SF_RATED, QStringLiteral("1")}};
    const QHash<int, QString> search{{QLM::SF_TEXT, QStringLiteral("лес")}};

    provider().metaFolderImages({fileFolder(), album()}, QLM::SORT_BY_SIZE, &empty, &empty, false);
    // No folders this time, but the search map holds a criterion, and that is enough for a query.
    provider().metaFolderImages({}, QLM::SORT_BY_NAME, &filter, &search, true);
    const QList<tz::test::SPictureQuery> lstQueries = catalog().queries();
    ASSERT_EQ(lstQueries.size(), 2);
    // The folders went in as 100, 200 and arrive as 200, 100, so the query does not keep the
    // caller's order.
    EXPECT_EQ(lstQueries[0].lstFolders, (QList<quint64>{200, 100}));
    // Empty maps are left out of the query as if no pointer had been given.
    EXPECT_FALSE(lstQueries[0].bSearchMap);
    EXPECT_FALSE(lstQueries[0].bFilterMap);
    EXPECT_EQ(lstQueries[0].nSortType, int(QLM::SORT_BY_SIZE));
    EXPECT_FALSE(lstQueries[0].bAscending);
    // Only the file-system folder goes to the scan.
    ASSERT_EQ(catalog().scanFolderSets().size(), 1);
    EXPECT_EQ(catalog().scanFolderSets().first(), std::set<quint64>{100});

    EXPECT_TRUE(lstQueries[1].lstFolders.isEmpty());
    EXPECT_EQ(lstQueries[1].mapSearch.value(QLM::SF_TEXT), QStringLiteral("лес"));
    EXPECT_EQ(lstQueries[1].mapFilter.value(QLM::SF_RATED), QStringLiteral("1"));
    EXPECT_TRUE(lstQueries[1].bAscending);
}

TEST_F(ProviderQueryTest, APathIsCleanedAndItsFoldersPicturesBecomeItems)
{
    catalog().setFileAnswer({5, 6});
    // The double slash collapses and b/.. cancels out, so /a//b/../1.jpg reaches the catalogue as
    // /a/1.jpg.
    const QList<ImageItemContainer> lstItems =
        provider().imageItemsByPath(QStringLiteral("/a//b/../1.jpg"), QLM::SORT_BY_NAME);
    EXPECT_EQ(catalog().filePaths(), QStringList{QStringLiteral("/a/1.jpg")});
    ASSERT_EQ(lstItems.size(), 2);
    // The answer 5, 6 comes back as items 6, 5. These are the same cached items that a lookup by
    // id returns.
    EXPECT_EQ(lstItems[0], provider().imageItem(6));
    EXPECT_EQ(lstItems[1], provider().imageItem(5));

    catalog().setFileAnswer({});
    EXPECT_TRUE(provider().imageItemsByPath(QStringLiteral("/nowhere/x.jpg"), 0).isEmpty());
}

TEST_F(ProviderQueryTest, OnlyFileSystemFoldersAreTestedForFreshness)
{
    // An album has no directory to compare with, so a list of albums alone counts as present.
    EXPECT_TRUE(provider().allFileFoldersPresent({album()}));
    // Folder 100 is not up to date until the test says so, and one stale folder makes the whole
    // answer false.
    EXPECT_FALSE(provider().allFileFoldersPresent({album(), fileFolder()}));
    catalog().setFolderUpToDate(100, true);
    EXPECT_TRUE(provider().allFileFoldersPresent({album(), fileFolder()}));
}

TEST_F(ProviderQueryTest, FoldersWithoutPicturesStopBeingWatched)
{
    QList<quint64> lstRemoved;
    TWindowsSingleton<CMonitoring>::getInstance().setRemoveWatchHook([&lstRemoved](quint64 nId) { lstRemoved << nId; });
    provider().unwatchEmptyFolders({});
    provider().unwatchEmptyFolders({fileFolder(), album()});
    // Folder 100 holds picture 1 from SetUp and stays watched. Album 200 is empty and is reported,
    // so the test for emptiness is not limited to file-system folders. The call with an empty list
    // adds nothing.
    EXPECT_EQ(lstRemoved, QList<quint64>{200});
}
} // namespace
