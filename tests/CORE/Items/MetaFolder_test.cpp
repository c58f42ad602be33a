// Meta-folders over the provider's fake catalogue: the asynchronous query on the dedicated conveyor, the
// cache and its invalidation, the import root, the counts, setting 66, completeness and the unwatching
// at destruction.

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "Items/CMetaFolder.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "support/BlockingTask.h"
#include "support/FakeProviderCatalog.h"
#include "support/TestEnvironment.h"

using tz::test::CBlockingTask;
using tz::test::CFakeProviderCatalog;
using tz::test::CLoggingSwitch;
using tz::test::CMessageCapture;
using tz::test::SProviderSetup;

namespace
{
// 101 is nested in 100, both by path and by parent. 102 stands apart and never gets a picture, so
// its queries come back empty.
constexpr quint64 c_nFolder = 100;
constexpr quint64 c_nSubfolder = 101;
constexpr quint64 c_nEmptyFolder = 102;

// m_oSetup is built anew for each test, and with it the catalogue whose recorded queries the tests
// count. CSettings, CMonitoring and CActionProcessor are singletons that outlive a test, so
// whatever a test changes there has to be put back.
class MetaFolderTest : public ::testing::Test
{
protected:
    SProviderSetup m_oSetup;
    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }
    CContentProvider& provider() { return CContentProvider::getInstance(); }

    void SetUp() override
    {
        catalog().addFolder(c_nFolder, QStringLiteral("Фото"), QStringLiteral("/photos"), {COvideraDB::FT_DESKTOP});
        catalog().addFolder(c_nSubfolder, QStringLiteral("2024"), QStringLiteral("/photos/2024"), {c_nFolder});
        catalog().addFolder(c_nEmptyFolder, QStringLiteral("Пусто"), QStringLiteral("/empty"),
                            {COvideraDB::FT_DESKTOP});
        // Folder 100 holds pictures 11, 12 and 13, and its subfolder holds 21. A result of 3
        // therefore means the folder alone, and 4 means the subfolder was included.
        for (quint64 nId : {11, 12, 13})
            catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), QStringLiteral("/photos/p%1.jpg").arg(nId),
                               c_nFolder);
        catalog().addImage(21, QStringLiteral("s.jpg"), QStringLiteral("/photos/2024/s.jpg"), c_nSubfolder);
        setSubfolderSetting(false);
    }
    void TearDown() override
    {
        setSubfolderSetting(false);
        // The hook may be a lambda that refers to a local list of the finished test. Left in
        // place, it would be called with a dangling reference when a later meta-folder goes away.
        TWindowsSingleton<CMonitoring>::getInstance().setRemoveWatchHook({});
    }

    // The settings singleton is initialised by whichever test comes first and then reused. SetUp
    // and TearDown both switch the setting off, so a test that turns it on does not change the
    // query lists of the next one.
    static void setSubfolderSetting(bool bOn)
    {
        CSettings& settings = CSettings::getInstance();
        if (!settings.isInitialised())
            settings.init(1);
        settings.setValue(CSettings::SETTING_QUERY_FLAG_66, QString(), bOn);
    }

    FolderItemContainer folder(quint64 nId)
    {
        return provider().folderItem(nId, provider().rootFolders(COvideraDB::FT_DESKTOP));
    }

    // The returned handle is what keeps the meta-folder alive. The test of destruction relies on
    // the object going away once this handle leaves its scope.
    static MetaFolderContainer metaFolder(const SMetaFolderData& data)
    {
        return MetaFolderContainer(new CMetaFolder(data), false);
    }

    // Everything but the folders keeps its default, so the search and filter maps are empty and no
    // explicit picture list is given.
    static SMetaFolderData foldersData(const QList<FolderItemContainer>& lstFolders)
    {
        SMetaFolderData data;
        data.lstFolders = lstFolders;
        return data;
    }

    // The ordinary workers take the indexes from 0 to workerCount() - 1, and the dedicated
    // conveyor is the one after them: with four workers it is index 4.
    static CActionProcessor::CActionConveyor* dedicated()
    {
        CActionProcessor& runner = CActionProcessor::getInstance();
        return runner.conveyor(runner.workerCount());
    }
};

TEST_F(MetaFolderTest, AnAsynchronousQueryIsQueuedOnceThenAnnouncedWithTheProvidersItems)
{
    MetaFolderContainer meta = metaFolder(foldersData({folder(c_nFolder)}));
    QSignalSpy spy(meta.getIface(), SIGNAL(signal_ItemUpdated()));

    // Held by handle: the conveyor's own reference outlives the test's when it is still finishing it.
    TIfaceContainer<CBlockingTask> blocker(new CBlockingTask(), false);
    // The blocker keeps the dedicated conveyor busy, so the query stays in the queue where it can
    // be counted. Waiting for its start matters: a blocker still in the queue would be counted
    // along with the query.
    CActionProcessor::getInstance().addDedicatedTask(blocker.getIface(), nullptr);
    ASSERT_TRUE(blocker->waitStarted());

    bool bPending = false;
    EXPECT_TRUE(meta->images(true, &bPending).isEmpty());
    EXPECT_FALSE(bPending); // a newly queued query leaves it alone
    EXPECT_EQ(dedicated()->queueSize(), 1);
    // The second request finds the first still waiting. It reports that through bPending and adds
    // nothing, so the queue stays at 1.
    EXPECT_TRUE(meta->images(true, &bPending).isEmpty());
    EXPECT_TRUE(bPending);
    EXPECT_EQ(dedicated()->queueSize(), 1);
    EXPECT_FALSE(meta->isComplete());

    blocker->releaseConveyor();
    // The signal comes from the conveyor's thread, possibly before any wait would begin.
    ASSERT_TRUE(QTest::qWaitFor([&spy] { return spy.count() >= 1; }, 10000));
    // Two requests led to a single run of the query.
    EXPECT_EQ(catalog().queries().size(), 1);

    // The catalogue pushed 11, 12, 13: popped from the top.
    catalog().setFolderUpToDate(c_nFolder, true);
    // The folder was marked as up to date just before, so this synchronous call may use the cached
    // answer. Without the mark it would ask the catalogue again and the query count below would be
    // 2.
    const QList<ImageItemContainer> lstImages = meta->images(false, &bPending);
    ASSERT_EQ(lstImages.size(), 3);
    EXPECT_EQ(lstImages[0], provider().imageItem(13));
    EXPECT_EQ(lstImages[1], provider().imageItem(12));
    EXPECT_EQ(lstImages[2], provider().imageItem(11));
    EXPECT_EQ(catalog().queries().size(), 1); // served from the cache
    EXPECT_TRUE(meta->isComplete());
    EXPECT_EQ(catalog().queries().first().lstFolders, QList<quint64>{c_nFolder});
    EXPECT_FALSE(catalog().queries().first().bSearchMap);
    EXPECT_FALSE(catalog().queries().first().bFilterMap);
}

// The folder is never marked as up to date here, so a non-empty cache is not enough: two
// synchronous calls make two queries. bPending starts as true to show that a synchronous call
// clears it.
TEST_F(MetaFolderTest, AFolderNotUpToDateOnDiskIsQueriedAgain)
{
    MetaFolderContainer meta = metaFolder(foldersData({folder(c_nFolder)}));
    EXPECT_EQ(meta->images(false).size(), 3);
    bool bPending = true;
    EXPECT_EQ(meta->images(false, &bPending).size(), 3);
    EXPECT_FALSE(bPending);
    EXPECT_EQ(catalog().queries().size(), 2);
}

// This folder is not marked as up to date either, yet three calls make one query. An empty answer
// is kept as an answer and is not taken for a missing one.
TEST_F(MetaFolderTest, AnEmptyResultIsNotQueriedAgainUntilAFolderEmits)
{
    FolderItemContainer empty = folder(c_nEmptyFolder);
    MetaFolderContainer meta = metaFolder(foldersData({empty}));
    QSignalSpy spy(meta.getIface(), SIGNAL(signal_ItemUpdated()));
    EXPECT_TRUE(meta->images(false).isEmpty());
    EXPECT_TRUE(meta->images(false).isEmpty());
    EXPECT_TRUE(meta->images(true).isEmpty());
    EXPECT_EQ(catalog().queries().size(), 1);

    // The folder's signal reaches the meta-folder, which passes it on once and forgets the empty
    // answer, so the next call makes the second query.
    empty->invalidate();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(meta->images(false).isEmpty());
    EXPECT_EQ(catalog().queries().size(), 2);
}

TEST_F(MetaFolderTest, TheImportRootAloneAsksTheImportListOnEveryCallAndNeverTheCatalogue)
{
    SImportItemInfo info;
    info.strName = QStringLiteral("IMG_1.JPG");
    info.nSize = 10;
    // Both entries have the same name and size and differ by id alone. Getting two pictures back
    // shows that they are not merged.
    provider().replaceImportListForTests(
        {{CContentProvider::c_nTemporaryBit | 1, info}, {CContentProvider::c_nTemporaryBit | 2, info}});
    MetaFolderContainer meta = metaFolder(foldersData({provider().rootFolders(COvideraDB::FT_IMPORT)}));
    EXPECT_EQ(meta->images(false).size(), 2);

    // The list is swapped without telling the meta-folder. The answer still goes from two pictures
    // to one, so nothing of the first call was cached.
    provider().replaceImportListForTests({{CContentProvider::c_nTemporaryBit | 3, info}});
    const QList<ImageItemContainer> lstImages = meta->images(false);
    ASSERT_EQ(lstImages.size(), 1);
    EXPECT_EQ(lstImages.first()->id(), CContentProvider::c_nTemporaryBit | 3);
    EXPECT_EQ(lstImages.first().getIface()->name(false), QStringLiteral("IMG_1.JPG"));
    EXPECT_TRUE(catalog().queries().isEmpty());

    // With any other folder the import root goes through the catalogue.
    MetaFolderContainer mixed =
        metaFolder(foldersData({provider().rootFolders(COvideraDB::FT_IMPORT), folder(c_nFolder)}));
    mixed->images(false);
    EXPECT_EQ(catalog().queries().size(), 1);
    // TearDown does not empty the import list, so the test does it itself.
    provider().replaceImportListForTests({});
}

TEST_F(MetaFolderTest, CountWithoutFilterSumsTheFoldersOrCountsTheSearch)
{
    catalog().setImageCount(c_nFolder, 3);
    catalog().setImageCount(c_nSubfolder, 4);
    // The sum is 3 + 4 = 7, taken from the counts set per folder. The filter is there to show that
    // it does not lower the number, and the single query counted further down shows that the sum
    // needed none.
    SMetaFolderData data = foldersData({folder(c_nFolder), folder(c_nSubfolder)});
    data.mapFilterData.insert(QLM::SF_RATED, QStringLiteral("1"));
    MetaFolderContainer meta = metaFolder(data);
    EXPECT_TRUE(meta->isFiltered());
    EXPECT_EQ(meta->numberOfImagesWithoutFilter(), 7);

    SMetaFolderData search;
    search.mapSearchData.insert(QLM::SF_TEXT, QStringLiteral("море"));
    // A search has no folders whose counts could be added, so its number is the size of the
    // query's answer: four ids give 4.
    catalog().setQueryAnswer({5, 6, 7, 8});
    MetaFolderContainer searched = metaFolder(search);
    EXPECT_FALSE(searched->isFiltered());
    EXPECT_EQ(searched->numberOfImagesWithoutFilter(), 4);
    EXPECT_EQ(searched->numberOfImagesWithoutFilter(), 4);
    ASSERT_EQ(catalog().queries().size(), 1); // cached until a change
    const tz::test::SPictureQuery query = catalog().queries().first();
    EXPECT_TRUE(query.lstFolders.isEmpty());
    EXPECT_EQ(query.mapSearch.value(QLM::SF_TEXT), QStringLiteral("море"));
    EXPECT_FALSE(query.bFilterMap);
    EXPECT_EQ(query.nSortType, int(QLM::SORT_BY_NAME));

    CLoggingSwitch logging;
    CMessageCapture capture;
    // With neither folders nor a search there is nothing to count: the result is 0 and the case is
    // logged. The capture has to exist before the call that logs.
    MetaFolderContainer nothing = metaFolder(SMetaFolderData());
    EXPECT_EQ(nothing->numberOfImagesWithoutFilter(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
}

TEST_F(MetaFolderTest, FoldersAndSearchTogetherAreLoggedAndTheSearchIsAsked)
{
    CLoggingSwitch logging;
    // The capture must begin before the data is checked and the meta-folder is built, since the
    // message is expected right after those two steps.
    CMessageCapture capture;
    SMetaFolderData data = foldersData({folder(c_nFolder)});
    data.mapSearchData.insert(QLM::SF_TEXT, QStringLiteral("x"));
    EXPECT_TRUE(data.isValid());
    MetaFolderContainer meta = metaFolder(data);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(n == 1 || n == 0) == 0")));
    EXPECT_EQ(meta->data(), data);
    // Although a folder is present, the search map goes into the query, so the search is not
    // dropped in favour of the folder.
    meta->images(false);
    ASSERT_EQ(catalog().queries().size(), 1);
    EXPECT_TRUE(catalog().queries().first().bSearchMap);
}

TEST_F(MetaFolderTest, SubfolderSettingBringsTheSubfoldersAndFoldersOnScreenAreScannedFirst)
{
    struct SCase
    {
        bool bSubfolders;
        QList<quint64> lstQueried;
        int nPictures;
    };
    for (const SCase& c : {SCase{false, {c_nFolder}, 3}, SCase{true, {c_nSubfolder, c_nFolder}, 4}})
    {
        // The setting is changed before the meta-folder is built and asked, so each case runs
        // wholly under its own value.
        setSubfolderSetting(c.bSubfolders);
        // Both cases use one catalogue, whose query list keeps growing: it holds 0 entries before
        // the first case and 1 before the second.
        const int nBefore = int(catalog().queries().size());
        MetaFolderContainer meta = metaFolder(foldersData({folder(c_nFolder)}));
        EXPECT_EQ(meta->images(false).size(), c.nPictures) << c.bSubfolders;
        ASSERT_EQ(catalog().queries().size(), nBefore + 1);
        EXPECT_EQ(catalog().queries().last().lstFolders, c.lstQueried) << c.bSubfolders;
        ASSERT_FALSE(catalog().scanFolderSets().isEmpty());
        // The scan set is {100} in both cases. The subfolder joins the query when the setting is
        // on, but it is not on screen and does not get into this set.
        EXPECT_EQ(catalog().scanFolderSets().last(), std::set<quint64>{c_nFolder});
    }
}

// Completeness needs two things: an answer from the catalogue, missing at the first check, and no
// pending scan in the folders. A pending scan in one of the two folders is enough to make the list
// incomplete again.
TEST_F(MetaFolderTest, ACompleteListWaitsForTheScanOfItsFileSystemFolders)
{
    MetaFolderContainer meta = metaFolder(foldersData({folder(c_nFolder), folder(c_nSubfolder)}));
    EXPECT_FALSE(meta->isComplete());
    meta->images(false);
    catalog().setScanPending(c_nSubfolder, true);
    EXPECT_FALSE(meta->isComplete());
    catalog().setScanPending(c_nSubfolder, false);
    EXPECT_TRUE(meta->isComplete());
}

TEST_F(MetaFolderTest, DestructionStopsWatchingTheFoldersWithoutPictures)
{
    QList<quint64> lstRemoved;
    TWindowsSingleton<CMonitoring>::getInstance().setRemoveWatchHook([&lstRemoved](quint64 nId) { lstRemoved << nId; });
    {
        MetaFolderContainer meta = metaFolder(foldersData({folder(c_nFolder), folder(c_nEmptyFolder)}));
        meta->images(false);
    }
    // Deferred deletions run when their events are delivered, and no event loop is running here.
    // Sending them by hand makes sure the destructor has run before the list is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Folder 100 had three pictures and is not reported to the hook, so its watch stays.
    EXPECT_EQ(lstRemoved, QList<quint64>{c_nEmptyFolder});
}

TEST_F(MetaFolderTest, EqualityIgnoresTheCachedPictures)
{
    SMetaFolderData a = foldersData({folder(c_nFolder)});
    SMetaFolderData b = a;
    b.lstImages << provider().imageItem(11);
    EXPECT_EQ(a, b);
    b.bFlag = true;
    EXPECT_FALSE(a == b);
    // Copying a again removes the earlier difference, so that bAscending is tested alone.
    b = a;
    b.bAscending = false;
    EXPECT_FALSE(a == b);
}

TEST_F(MetaFolderTest, AnExplicitListIsTheAnswerAndOutlivesAFolderChange)
{
    SMetaFolderData data = foldersData({folder(c_nFolder)});
    // Picture 21 does not belong to folder 100, and 21 comes before 12. The answer must be exactly
    // this list in this order, neither checked against the folder nor sorted.
    data.lstImages << provider().imageItem(21) << provider().imageItem(12);
    const QList<ImageItemContainer> lstExpected = data.lstImages;
    MetaFolderContainer meta = metaFolder(data);
    QSignalSpy spy(meta.getIface(), SIGNAL(signal_ItemUpdated()));

    EXPECT_TRUE(meta->isComplete());
    bool bPending = true;
    EXPECT_EQ(meta->images(true, &bPending), lstExpected);
    EXPECT_FALSE(bPending);
    EXPECT_EQ(meta->images(false), lstExpected);
    EXPECT_EQ(meta->numberOfImagesWithoutFilter(), 2);

    // The change is still announced once, but the list belongs to the description and not to the
    // cache, so clearing the cache leaves it alone.
    meta->slot_ItemUpdated();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(meta->images(true), lstExpected);
    EXPECT_EQ(meta->data().lstImages, lstExpected);
    EXPECT_TRUE(catalog().queries().isEmpty());
}

// The result must not be written into the description's lstImages. There it would pass for an
// explicit list, which outlives folder changes, and the pictures would never be refreshed.
TEST_F(MetaFolderTest, TheQueryResultIsCachedApartFromTheDescription)
{
    MetaFolderContainer meta = metaFolder(foldersData({folder(c_nFolder)}));
    EXPECT_EQ(meta->images(false).size(), 3);
    EXPECT_TRUE(meta->data().lstImages.isEmpty());
    EXPECT_EQ(catalog().queries().size(), 1);

    meta->slot_ItemUpdated();
    EXPECT_EQ(meta->images(false).size(), 3);
    EXPECT_EQ(catalog().queries().size(), 2);
}

TEST_F(MetaFolderTest, SearchIsTheSearchMapNotEmpty)
{
    struct SCase
    {
        bool bFolders;
        bool bSearch;
        bool bExpected;
    };
    // Each case has either folders or a search. Both together would be logged as a conflict, which
    // has its own test.
    for (const SCase& c : {SCase{true, false, false}, SCase{false, true, true}})
    {
        SMetaFolderData data;
        if (c.bFolders)
            data.lstFolders << folder(c_nFolder);
        if (c.bSearch)
            data.mapSearchData.insert(QLM::SF_TEXT, QStringLiteral("p1"));
        MetaFolderContainer meta = metaFolder(data);
        EXPECT_EQ(meta->isSearch(), c.bExpected) << c.bFolders << c.bSearch;
    }
}

TEST_F(MetaFolderTest, TheRememberedPictureStartsAtZeroAndKeepsWhatIsStored)
{
    MetaFolderContainer meta = metaFolder(foldersData({folder(c_nFolder)}));
    EXPECT_EQ(meta->rememberedImageId(), 0u);
    // 1 << 40 does not fit into 32 bits, so it shows that the id is kept at full width; the cast
    // is needed because the shift would overflow an int. The closing 0 shows that the memory can
    // be cleared.
    for (const quint64 nId : {quint64(12), quint64(1) << 40, quint64(0)})
    {
        meta->setRememberedImageId(nId);
        EXPECT_EQ(meta->rememberedImageId(), nId);
    }
    // An update discards cached pictures but not the remembered id, whether it comes before or
    // after the id is stored.
    meta->slot_ItemUpdated();
    meta->setRememberedImageId(13);
    meta->slot_ItemUpdated();
    EXPECT_EQ(meta->rememberedImageId(), 13u);
}
} // namespace
