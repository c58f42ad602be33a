// The main road headless over the process's catalogue: a catalogued folder of JPEG files listed by a
// meta-folder on the dedicated conveyor, then its pictures loaded by the thumbnail extractor.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Items/CMetaFolder.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Tasks/CActionProcessor.h"
#include "support/BlockingTask.h"
#include "support/PictureFixtures.h"

namespace
{
// Both tests work on process-wide singletons: the provider, database, monitor, cache and
// extractor. Setup gives the provider a new catalogue over the already opened database; each test
// then registers or opens files in its own temporary directory and compares what the provider
// returns with database ids. That shared state outlives a test, so teardown empties the
// extractor's request before destroying the provider, and a watch hook has to be removed by the
// test that sets it.
class MetaFolderCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(db().isOpened());
        ASSERT_TRUE(m_oDir.isValid());
    }
    void TearDown() override
    {
        CContentExtractor::getInstance().request({}, QSize(1, 1));
        provider().destroy();
    }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }

    // Each test gets a new fixture object, so this directory and its files go away only after
    // TearDown has run.
    QTemporaryDir m_oDir;
};

TEST_F(MetaFolderCatalogTest, ACataloguedFolderIsListedOnTheDedicatedConveyorAndItsPicturesLoaded)
{
    const quint64 nFolder = db().addFolderChain(m_oDir.path());
    ASSERT_NE(nFolder, 0u);
    QList<quint64> lstAdded;
    // Added out of name order so that sorting shows: a.jpg has index 1 in lstAdded but must be
    // listed first, b.jpg has index 0 and must come second.
    for (const QString& strName : {QStringLiteral("b.jpg"), QStringLiteral("a.jpg"), QStringLiteral("c.jpg")})
    {
        const QString strPath = m_oDir.filePath(strName);
        ASSERT_TRUE(tz::test::writePicture(
            tz::test::quadrantImage(QSize(640, 480), Qt::red, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG, 90));
        const quint64 nId = db().addImage(nullptr, {nFolder}, strName, strPath, true, false, nullptr, true);
        ASSERT_NE(nId, 0u);
        lstAdded << nId;
    }

    SMetaFolderData data;
    data.lstFolders << provider().folderItem(nFolder, provider().rootFolders(COvideraDB::FT_DESKTOP));
    data.eSortType = QLM::SORT_BY_NAME;
    // Counted on the thread that announces it (the dedicated conveyor): a signal spy is not to be read
    // from another thread while it records. The count outlives the folder.
    std::atomic<int> nUpdates{0};
    MetaFolderContainer meta(new CMetaFolder(data), false);
    // Without the direct connection, a signal from the conveyor would be queued to the thread that
    // owns the folder.
    QObject::connect(
        meta.getIface(), &CMetaFolder::signal_ItemUpdated, meta.getIface(), [&nUpdates] { ++nUpdates; },
        Qt::DirectConnection);

    CActionProcessor& runner = CActionProcessor::getInstance();
    // Holds the dedicated conveyor busy, so the listing requested below stays queued long enough
    // to be observed.
    TIfaceContainer<tz::test::CBlockingTask> blocker(new tz::test::CBlockingTask(), false);
    runner.addDedicatedTask(blocker.getIface(), nullptr);
    // The blocker must be running, not waiting, or it could be counted in the queue size checked
    // below.
    ASSERT_TRUE(blocker->waitStarted());
    // This call returns empty and leaves the listing to the conveyor; the images(false) call after
    // the update reads the result.
    EXPECT_TRUE(meta->images(true).isEmpty());
    // Ordinary workers take indexes 0 to workerCount() - 1, so the index workerCount() is the
    // dedicated conveyor.
    EXPECT_EQ(runner.conveyor(runner.workerCount())->queueSize(), 1);
    blocker->releaseConveyor();
    ASSERT_TRUE(QTest::qWaitFor([&nUpdates] { return nUpdates.load() >= 1; }, 10000));

    const QList<ImageItemContainer> lstImages = meta->images(false);
    ASSERT_EQ(lstImages.size(), 3);
    // By name, ascending; the very items the provider caches.
    EXPECT_EQ(lstImages[0], provider().imageItem(lstAdded[1]));
    EXPECT_EQ(lstImages[1], provider().imageItem(lstAdded[0]));
    EXPECT_EQ(lstImages[2], provider().imageItem(lstAdded[2]));

    CContentExtractor::getInstance().request(lstImages, QSize(160, 160));
    const bool bAllCached = QTest::qWaitFor(
        [&lstAdded]
        {
            for (const quint64 nId : lstAdded)
            {
                if (CCache::getInstance().getImage(nId).isEmpty())
                    return false;
            }
            return true;
        },
        10000);
    EXPECT_TRUE(bAllCached);
    // Waited for separately, since a filled cache does not by itself show that no request is
    // pending.
    EXPECT_TRUE(QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 10000));
    for (const quint64 nId : lstAdded)
    {
        const TIfaceContainer<CFIBitmap> bitmap = CCache::getInstance().getImage(nId);
        ASSERT_FALSE(bitmap.isEmpty());
        // The longer side is compared because 640x480 fitted into 160x160 gives 160x120; a larger
        // bitmap also passes.
        EXPECT_GE(std::max(bitmap->width(), bitmap->height()), 160u);
    }
}

TEST_F(MetaFolderCatalogTest, AFileOpenedByPathEntersTheCatalogueWithItsFolderWatched)
{
    const QString strFolder = m_oDir.filePath(QStringLiteral("opened"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    const QString strFile = strFolder + QStringLiteral("/снимок.jpg");
    ASSERT_TRUE(tz::test::writePicture(tz::test::quadrantImage(QSize(64, 48), Qt::red, Qt::green, Qt::blue, Qt::white),
                                       strFile, FIF_JPEG, 90));
    QMap<quint64, QString> mapWatched;
    TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([&mapWatched](quint64 nId, const QString& strPath)
                                                                  { mapWatched.insert(nId, strPath); });

    // The doubled slash and the dot segment must be normalised away: the item's full name is
    // expected to equal strFile.
    const QList<ImageItemContainer> lstItems =
        provider().imageItemsByPath(strFolder + QStringLiteral("//./снимок.jpg"), QLM::SORT_BY_NAME);
    // Removed before the next ASSERT, which returns from the test on failure and would leave the
    // hook with a reference to a dead map.
    TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook({});
    ASSERT_EQ(lstItems.size(), 1);
    EXPECT_EQ(lstItems.first().getIface()->name(true), strFile);
    const quint64 nFolder = db().folderID(strFolder);
    ASSERT_NE(nFolder, 0u);
    // value() yields an empty string for an absent id, so a folder that was never watched fails
    // here.
    EXPECT_EQ(mapWatched.value(nFolder), strFolder);
    EXPECT_EQ(lstItems.first(), provider().imageItem(db().imageID(strFile)));
}
} // namespace
