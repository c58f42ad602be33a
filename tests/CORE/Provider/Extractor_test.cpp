// The thumbnail extractor on a runner without threads: two passes per picture with the quick pass first,
// request replacement, scheduling once, the gap before onEnd, shutdown, and the cache's cancel hook; its
// lanes over the workers, stepped by hand and on running threads.

#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "Cache/CCache.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "support/FakeProviderCatalog.h"
#include "support/HeaderOnlyBitmap.h"
#include "support/PictureFixtures.h"

using tz::test::CFakeProviderCatalog;
using tz::test::SProviderSetup;

namespace
{
// Folder id outside the picture ids used here, which are 1, 2 and 10 to 33.
constexpr quint64 c_nFolder = 100;

// The members are destroyed in reverse order, so the extractor goes before the runner whose
// pointer it holds, and the directory outlives both.
class ExtractorTest : public ::testing::Test
{
protected:
    SProviderSetup m_oSetup;
    QTemporaryDir m_oDir;
    // With false the runner starts no threads: a lane advances only when step() is called, which
    // makes the order of loads repeatable.
    CActionProcessor m_oRunner{3, false};
    CContentExtractor m_oExtractor{&m_oRunner};

    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }
    CContentProvider& provider() { return CContentProvider::getInstance(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_oDir.isValid());
        catalog().addFolder(c_nFolder, QStringLiteral("Фото"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        for (quint64 nId : {1, 2})
        {
            const QString strPath = m_oDir.filePath(QStringLiteral("%1.jpg").arg(nId));
            ASSERT_TRUE(tz::test::writePicture(
                tz::test::quadrantImage(QSize(1200, 800), Qt::red, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG));
            catalog().addImage(nId, QStringLiteral("%1.jpg").arg(nId), strPath, c_nFolder);
            catalog().setSortValue(nId, QLM::MF_WIDTH, 1200);
            catalog().setSortValue(nId, QLM::MF_HEIGHT, 800);
            // The stored thumbnail is smaller than any full result asked for below, so the size
            // found in the cache tells which pass put it there.
            catalog().setThumbnailSize(nId, QSize(300, 200));
        }
    }
    void TearDown() override
    {
        // destroy() comes first because after it onEnd() schedules nothing more; the loop then
        // runs out the lanes still queued, while the runner and the files exist.
        m_oExtractor.destroy();
        while (step())
        {
        }
    }

    // Counts queued lanes, not pictures: a lane that has several pictures to load still counts
    // once.
    int waiting()
    {
        int n = 0;
        for (int i = 0; i < m_oRunner.workerCount(); ++i)
            n += m_oRunner.conveyor(i)->queueSize();
        return n;
    }
    // One tick on the next worker (in turn) that has something queued; false when none has.
    bool step()
    {
        const int nWorkers = m_oRunner.workerCount();
        for (int i = 0; i < nWorkers; ++i)
        {
            // Walks the workers in a ring from the one after the last stepped. With three workers
            // and m_nNextWorker at 2 the order is 2, 0, 1, so a busy worker cannot starve the
            // others.
            const int nIndex = (m_nNextWorker + i) % nWorkers;
            if (m_oRunner.conveyor(nIndex)->queueSize() > 0)
            {
                m_nNextWorker = (nIndex + 1) % nWorkers;
                // The conveyor's own result is passed on, so a loop on step() ends either when
                // nothing is queued or when a conveyor reports false.
                return m_oRunner.conveyor(nIndex)->step();
            }
        }
        return false;
    }
    int m_nNextWorker = 0;
    static QSize cachedSize(quint64 nId)
    {
        // The container keeps the bitmap alive while its size is read. A picture that is not
        // cached gives the invalid QSize(), which the tests use for "not loaded".
        const TIfaceContainer<CFIBitmap> bitmap = CCache::getInstance().getImage(nId);
        return bitmap.isEmpty() ? QSize() : bitmap.getIface()->size();
    }
};

TEST_F(ExtractorTest, EveryPictureGetsItsQuickLoadBeforeAnyFullDecode)
{
    m_oExtractor.request({provider().imageItem(1), provider().imageItem(2)}, QSize(600, 600));
    // One lane per picture, each on a worker of its own.
    EXPECT_EQ(waiting(), 2);
    EXPECT_EQ(m_oRunner.conveyor(0)->queueSize(), 1);
    EXPECT_EQ(m_oRunner.conveyor(1)->queueSize(), 1);
    EXPECT_EQ(m_oExtractor.priority(nullptr), 50);

    // One row per tick, with the cached sizes of pictures 1 and 2. The ticks alternate between the
    // two workers, so both quick loads come before the first full one. The full size is 1200 x 800
    // fitted into 600 x 600: the factor is 0.5, which gives 600 x 400.
    const QList<QList<QSize>> steps = {
        {QSize(300, 200), QSize()},
        {QSize(300, 200), QSize(300, 200)},
        {QSize(600, 400), QSize(300, 200)},
        {QSize(600, 400), QSize(600, 400)},
    };
    for (const QList<QSize>& expected : steps)
    {
        ASSERT_TRUE(step());
        EXPECT_EQ(cachedSize(1), expected[0]);
        EXPECT_EQ(cachedSize(2), expected[1]);
    }
    while (step())
    {
    }
    EXPECT_EQ(m_oExtractor.scheduledLanes(), 0);
    EXPECT_EQ(m_oExtractor.pendingCount(), 0);
    EXPECT_EQ(waiting(), 0);
    // The date taken was read on the worker.
    EXPECT_GE(catalog().metadataLoads(), 2);
}

TEST_F(ExtractorTest, AnEmptyRequestEmptiesBothListsAndSchedulesNothing)
{
    m_oExtractor.request({}, QSize(160, 160));
    EXPECT_EQ(waiting(), 0);
    // The size is taken over even though there is nothing to load.
    EXPECT_EQ(m_oExtractor.requestedSize(), QSize(160, 160));

    m_oExtractor.request({provider().imageItem(1), provider().imageItem(2)}, QSize(600, 600));
    ASSERT_TRUE(step()); // 1 quick, now in the full pass list
    // Only the lists are emptied here; the lanes already sitting in the conveyors stay there until
    // they tick.
    m_oExtractor.request({}, QSize(1, 1));
    EXPECT_EQ(m_oExtractor.pendingCount(), 0);
    // The scheduled lanes meet the empty lists: their starts are refused.
    while (step())
    {
    }
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(m_oExtractor.scheduledLanes(), 0);
    // Picture 2 had not been touched when the lists were emptied, so not even its quick load may
    // appear.
    EXPECT_EQ(cachedSize(2), QSize());
}

TEST_F(ExtractorTest, ARequestWhileScheduledReplacesTheListsWithoutQueueingAgain)
{
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    m_oExtractor.request({provider().imageItem(2)}, QSize(600, 600));
    // The lane queued for picture 1 is still waiting and serves the new list: one picture needs
    // one lane, so nothing is added.
    EXPECT_EQ(waiting(), 1);
    while (step())
    {
    }
    EXPECT_EQ(cachedSize(1), QSize());
    EXPECT_EQ(cachedSize(2), QSize(600, 400));
}

TEST_F(ExtractorTest, TheSizeAtLoadTimeIsUsed)
{
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    ASSERT_TRUE(step());
    // The view changed its thumbnail size before the full pass.
    m_oExtractor.request({provider().imageItem(1)}, QSize(900, 900));
    while (step())
    {
    }
    // The full pass fits 1200 x 800 into 900 x 900, a factor of 0.75. A size remembered from the
    // first request would have given 600 x 400.
    EXPECT_EQ(cachedSize(1), QSize(900, 600));
}

TEST_F(ExtractorTest, ARequestBetweenTheLastTickAndOnEndIsNotLost)
{
    // As a conveyor sees it: scheduled while the request comes, idle by the time onEnd runs.
    m_oExtractor.setConveyorIndex(0);
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    // With an index set the extractor counts as scheduled, so the request fills the lists and
    // queues nothing.
    EXPECT_EQ(waiting(), 0);
    m_oExtractor.setConveyorIndex(-1);
    // Now idle, onEnd() has to notice the waiting picture and schedule a lane; without that the
    // picture would wait for the next request.
    m_oExtractor.onEnd(nullptr);
    EXPECT_EQ(waiting(), 1);
}

TEST_F(ExtractorTest, AfterDestroyOnEndSchedulesNothing)
{
    m_oExtractor.setConveyorIndex(0);
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    // The same sequence as in the test above, with destroy() before onEnd(): the picture left in
    // the list must no longer bring a lane back.
    m_oExtractor.destroy();
    m_oExtractor.setConveyorIndex(-1);
    m_oExtractor.onEnd(nullptr);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(ExtractorTest, IdleLanesTakeUpToOneLanePerPictureAndOneLanePerWorker)
{
    EXPECT_EQ(m_oExtractor.laneCount(), m_oRunner.workerCount());
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    EXPECT_EQ(waiting(), 1);
    // More pictures while one lane is scheduled: the idle one joins, the scheduled one is not queued twice.
    m_oExtractor.request({provider().imageItem(2), provider().imageItem(1)}, QSize(600, 600));
    EXPECT_EQ(waiting(), 2);
    EXPECT_EQ(m_oRunner.conveyor(0)->queueSize(), 1);
    EXPECT_EQ(m_oRunner.conveyor(1)->queueSize(), 1);
    // Both pictures already have a lane queued, so repeating the request leaves the count at two.
    m_oExtractor.request({provider().imageItem(2), provider().imageItem(1)}, QSize(600, 600));
    EXPECT_EQ(waiting(), 2);
    while (step())
    {
    }
    EXPECT_EQ(cachedSize(1), QSize(600, 400));
    EXPECT_EQ(cachedSize(2), QSize(600, 400));
    EXPECT_EQ(m_oExtractor.scheduledLanes(), 0);
}

TEST_F(ExtractorTest, APictureNotStartedWhenARequestReplacesTheListsIsNotLoadedByAnyLane)
{
    m_oExtractor.request({provider().imageItem(1), provider().imageItem(2)}, QSize(600, 600));
    ASSERT_TRUE(step()); // worker 0: picture 1, quick
    // Picture 2 waits for worker 1's lane, which has not ticked yet.
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    // Both lanes run on, but they take their work from the new lists, where picture 2 no longer
    // is.
    while (step())
    {
    }
    EXPECT_EQ(cachedSize(1), QSize(600, 400));
    EXPECT_EQ(cachedSize(2), QSize());
}

TEST_F(ExtractorTest, OnRunningWorkersThePicturesAreLoadedOnSeveralWorkersEachInFull)
{
    QList<ImageItemContainer> lstItems;
    const QImage image = tz::test::quadrantImage(QSize(1200, 800), Qt::red, Qt::green, Qt::blue, Qt::white);
    for (quint64 nId = 10; nId < 34; ++nId)
    {
        const QString strPath = m_oDir.filePath(QStringLiteral("%1.jpg").arg(nId));
        ASSERT_TRUE(tz::test::writePicture(image, strPath, FIF_JPEG));
        catalog().addImage(nId, QStringLiteral("%1.jpg").arg(nId), strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, 1200);
        catalog().setSortValue(nId, QLM::MF_HEIGHT, 800);
        // Every second one has a stored thumbnail, which the quick pass accepts.
        if (nId % 2)
            catalog().setThumbnailSize(nId, QSize(300, 200));
        lstItems << provider().imageItem(nId);
    }
    // Guards setThreads, because the slots below run on several workers at once.
    QMutex mutex;
    QSet<Qt::HANDLE> setThreads;
    QList<QMetaObject::Connection> lstConnections;
    // A direct connection runs the slot on the thread that emits, so the recorded id is that of
    // the thread which updated the item.
    for (const ImageItemContainer& item : lstItems)
        lstConnections << QObject::connect(
            item.getIface(), &CAbstractItem::signal_ItemUpdated, item.getIface(),
            [&]
            {
                QMutexLocker locker(&mutex);
                setThreads.insert(QThread::currentThreadId());
            },
            Qt::DirectConnection);

    {
        CActionProcessor runner(8, true);
        CContentExtractor extractor(&runner);
        // The runner is given 8 and the extractor offers 7 lanes.
        EXPECT_EQ(extractor.laneCount(), 7);
        extractor.request(lstItems, QSize(900, 900));
        QDeadlineTimer deadline(60000);
        // Both counts are needed: the lists can be empty while lanes are still scheduled. The
        // deadline turns a stuck lane into a failed check instead of a hang.
        while ((extractor.pendingCount() > 0 || extractor.scheduledLanes() > 0) && !deadline.hasExpired())
            QThread::msleep(5);
        EXPECT_EQ(extractor.pendingCount(), 0);
        EXPECT_EQ(extractor.scheduledLanes(), 0);
        // No lane may be scheduled again while the workers are being stopped, so destroy()
        // precedes stopAll().
        extractor.destroy();
        runner.stopAll();
    }
    // The slots refer to the local mutex and set, so they must be gone before this function
    // returns.
    for (const QMetaObject::Connection& connection : lstConnections)
        QObject::disconnect(connection);
    for (const ImageItemContainer& item : lstItems)
        EXPECT_EQ(cachedSize(item->id()), QSize(900, 600)) << item->id();
    QMutexLocker locker(&mutex);
    EXPECT_GT(setThreads.size(), 1);
}

TEST(ExtractorHookTest, APictureTooLargeForTheCacheCancelsPendingExtraction)
{
    // The shared instance is used because that is the one the cache's hook reaches.
    CContentExtractor& extractor = CContentExtractor::getInstance();
    // Sets a known size first, so that the 1 x 1 found later can only come from the cancel.
    extractor.request({}, QSize(160, 160));
    const TIfaceContainer<CFIBitmap> huge(new CFIBitmap(tz::test::headerOnlyBitmap(20000, 20000)), false);
    CCache::getInstance().pushImage(quint64(999), huge, false);
    // The cancel shows as an empty request of 1 x 1, which also clears the pending pictures.
    EXPECT_EQ(extractor.requestedSize(), QSize(1, 1));
    EXPECT_EQ(extractor.pendingCount(), 0);
    // The cache is shared with the other tests, so the id is taken out again.
    CCache::getInstance().remove(999);
}
} // namespace
