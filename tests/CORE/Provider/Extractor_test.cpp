// The thumbnail extractor on a runner without threads: two passes per picture with the quick pass first,
// request replacement, scheduling once, the gap before onEnd, shutdown, and the cache's cancel hook.

#include <QTemporaryDir>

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
constexpr quint64 c_nFolder = 100;

class ExtractorTest : public ::testing::Test
{
protected:
    SProviderSetup m_oSetup;
    QTemporaryDir m_oDir;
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
            catalog().setThumbnailSize(nId, QSize(300, 200));
        }
    }
    void TearDown() override
    {
        m_oExtractor.destroy();
        while (step())
        {
        }
    }

    int waiting()
    {
        int n = 0;
        for (int i = 0; i < m_oRunner.workerCount(); ++i)
            n += m_oRunner.conveyor(i)->queueSize();
        return n;
    }
    // One tick on the conveyor that holds the extractor; false when nothing ran.
    bool step()
    {
        const int nIndex = m_oExtractor.conveyorIndex();
        return nIndex >= 0 && m_oRunner.conveyor(nIndex)->step();
    }
    static QSize cachedSize(quint64 nId)
    {
        const TIfaceContainer<CFIBitmap> bitmap = CCache::getInstance().getImage(nId);
        return bitmap.isEmpty() ? QSize() : bitmap.getIface()->size();
    }
};

TEST_F(ExtractorTest, EveryPictureGetsItsQuickLoadBeforeAnyFullDecode)
{
    m_oExtractor.request({provider().imageItem(1), provider().imageItem(2)}, QSize(600, 600));
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(m_oExtractor.priority(nullptr), 50);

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
    EXPECT_EQ(m_oExtractor.conveyorIndex(), -1);
    EXPECT_EQ(m_oExtractor.pendingCount(), 0);
    EXPECT_EQ(waiting(), 0);
    // The date taken was read on the worker.
    EXPECT_GE(catalog().metadataLoads(), 2);
}

TEST_F(ExtractorTest, AnEmptyRequestEmptiesBothListsAndSchedulesNothing)
{
    m_oExtractor.request({}, QSize(160, 160));
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(m_oExtractor.requestedSize(), QSize(160, 160));

    m_oExtractor.request({provider().imageItem(1), provider().imageItem(2)}, QSize(600, 600));
    ASSERT_TRUE(step()); // 1 quick, now in the full pass list
    m_oExtractor.request({}, QSize(1, 1));
    EXPECT_EQ(m_oExtractor.pendingCount(), 0);
    // The scheduled entry meets the empty lists: its start is refused.
    step();
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(cachedSize(2), QSize());
}

TEST_F(ExtractorTest, ARequestWhileScheduledReplacesTheListsWithoutQueueingAgain)
{
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    m_oExtractor.request({provider().imageItem(2)}, QSize(600, 600));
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
    EXPECT_EQ(cachedSize(1), QSize(900, 600));
}

TEST_F(ExtractorTest, ARequestBetweenTheLastTickAndOnEndIsNotLost)
{
    // As a conveyor sees it: scheduled while the request comes, idle by the time onEnd runs.
    m_oExtractor.setConveyorIndex(0);
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    EXPECT_EQ(waiting(), 0);
    m_oExtractor.setConveyorIndex(-1);
    m_oExtractor.onEnd(nullptr);
    EXPECT_EQ(waiting(), 1);
}

TEST_F(ExtractorTest, AfterDestroyOnEndSchedulesNothing)
{
    m_oExtractor.setConveyorIndex(0);
    m_oExtractor.request({provider().imageItem(1)}, QSize(600, 600));
    m_oExtractor.destroy();
    m_oExtractor.setConveyorIndex(-1);
    m_oExtractor.onEnd(nullptr);
    EXPECT_EQ(waiting(), 0);
}

TEST(ExtractorHookTest, APictureTooLargeForTheCacheCancelsPendingExtraction)
{
    CContentExtractor& extractor = CContentExtractor::getInstance();
    extractor.request({}, QSize(160, 160));
    const TIfaceContainer<CFIBitmap> huge(new CFIBitmap(tz::test::headerOnlyBitmap(20000, 20000)), false);
    CCache::getInstance().pushImage(quint64(999), huge, false);
    EXPECT_EQ(extractor.requestedSize(), QSize(1, 1));
    EXPECT_EQ(extractor.pendingCount(), 0);
    CCache::getInstance().remove(999);
}
} // namespace
