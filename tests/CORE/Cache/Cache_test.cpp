/*
 * Drives an image cache keyed by quint64 id and judges it by what can be observed: which ids it
 * holds and in what order, the reference counts of the bitmaps, the log lines and two hooks. The
 * tests share a fixture that records the hook calls, so a test pushes pictures and then reads the
 * recorded lists. A picture made here starts with one reference, so a count of 1 shows that the
 * cache holds none. The caches are given an amount of available memory, not a budget: 200 MiB
 * halves to 100 and is raised to the lower bound of 134217728 bytes.
 */
#include <QRegularExpression>
#include <QSize>

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <thread>
#include <vector>

#include "Cache/CCache.h"
#include "Cache/CacheHooks.h"
#include "support/HeaderOnlyBitmap.h"
#include "support/TestEnvironment.h"

namespace
{
// The 64-bit type matters: 4096 * s_nMiB is 2^32, which an int cannot hold.
constexpr quint64 s_nMiB = 1024 * 1024;

using HBitmap = TIfaceContainer<CFIBitmap>;

HBitmap bitmap(int nWidth, int nHeight)
{
    // With false the handle takes over the reference the new object starts with. One more
    // reference would make the counts of 1 expected below come out as 2.
    return HBitmap(new CFIBitmap(QSize(nWidth, nHeight)), false);
}

// Stands in for a picture item: a handle whose object answers its catalogue id.
class CItem : public CAbstract
{
public:
    explicit CItem(quint64 nId) : m_nId(nId) {}
    // The cache's item overloads key an entry with this value, so a picture pushed by item is
    // found again under the bare number.
    quint64 id() const { return m_nId; }

private:
    quint64 m_nId;
};

// Logging on, the Qt debug stream captured, and both cache hooks recorded, for one test.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bOldLogging = g_bLogging;
        g_bLogging = true;
        // Both hooks are global and capture this fixture, so they have to be cleared before it is
        // destroyed.
        g_setImageChangedHook([this](quint64 nId) { m_lstChanged << nId; });
        g_setExtractionRequestHook([this](const QSize& size) { m_lstRequests << size; });
    }
    void TearDown() override
    {
        g_setImageChangedHook({});
        g_setExtractionRequestHook({});
        g_bLogging = m_bOldLogging;
    }

    tz::test::CMessageCapture m_oCapture;
    QList<quint64> m_lstChanged;
    QList<QSize> m_lstRequests;
    bool m_bOldLogging = false;
};
} // namespace

TEST_F(CacheTest, BudgetIsHalfTheAvailableMemoryWithinTheBounds)
{
    // Half the memory is clamped to 134217728 (128 MiB) up to 536870912 (512 MiB). 600 MiB gives
    // 300 MiB and stays inside, 256 MiB lands exactly on the lower bound, and 2^50 has a half far
    // beyond int, so the clamp must come before the narrowing.
    const struct
    {
        quint64 nAvailable;
        int nBudget;
    } cases[] = {
        {4096 * s_nMiB, 536870912}, {200 * s_nMiB, 134217728},     {600 * s_nMiB, 314572800}, {0, 134217728},
        {256 * s_nMiB, 134217728},  {quint64(1) << 50, 536870912},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCache::budgetFor(c.nAvailable), c.nBudget) << c.nAvailable;

    CCache cache(600 * s_nMiB);
    EXPECT_EQ(cache.budget(), 314572800);
    EXPECT_TRUE(m_oCapture.contains("Cache used 314572800 Bytes"));
}

TEST_F(CacheTest, ASmallerPictureDoesNotReplaceALargerOneUnlessForced)
{
    CCache cache(200 * s_nMiB);
    HBitmap wide = bitmap(2000, 1000);
    ASSERT_EQ(cache.pushImage(1, wide, false), QLM::REZ_OK);
    EXPECT_EQ(cache.getImage(1), wide);

    // Taller than the cached picture but narrower and with fewer pixels, 1.92 million against 2
    // million, so height alone does not make a picture larger.
    HBitmap smaller = bitmap(1600, 1200);
    EXPECT_EQ(cache.pushImage(1, smaller, false), QLM::REZ_OK);
    EXPECT_EQ(cache.getImage(1), wide);
    // The refused push still answers REZ_OK; the count tells that the cache kept no reference to
    // the new picture.
    EXPECT_EQ(smaller->ref(), 1);

    EXPECT_EQ(cache.pushImage(1, smaller, true), QLM::REZ_OK);
    EXPECT_EQ(cache.getImage(1), smaller);
    EXPECT_EQ(wide->ref(), 1);
    EXPECT_TRUE(m_oCapture.lines().contains("CCache::pushImage Forced push image id = 1"));

    HBitmap larger = bitmap(2400, 1000);
    EXPECT_EQ(cache.pushImage(1, larger, false), QLM::REZ_OK);
    EXPECT_EQ(cache.getImage(1), larger);
    // Replacing a picture under its own id is not reported as a change, whether forced or not.
    EXPECT_TRUE(m_lstChanged.isEmpty());
}

TEST_F(CacheTest, AnEmptyHandleRemovesTheEntry)
{
    CCache cache(200 * s_nMiB);
    // Removing an id that was not cached succeeds too and is logged in the same way.
    EXPECT_EQ(cache.pushImage(5, HBitmap(), false), QLM::REZ_OK);
    EXPECT_TRUE(m_oCapture.lines().contains("removed image from cache 5"));

    HBitmap picture = bitmap(100, 100);
    cache.pushImage(6, picture, false);
    EXPECT_EQ(cache.pushImage(6, HBitmap(), false), QLM::REZ_OK);
    EXPECT_TRUE(cache.getImage(6).isEmpty());
    EXPECT_EQ(picture->ref(), 1);
    // The empty push has already taken the entry out, so there is nothing left to remove and the
    // answer is false.
    EXPECT_FALSE(cache.remove(6));
    cache.pushImage(6, picture, false);
    EXPECT_TRUE(cache.remove(6));
}

TEST_F(CacheTest, ABitmapWithoutPixelsIsRefused)
{
    CCache cache(200 * s_nMiB);
    // The handle is not empty but its bitmap has no pixels: that answers 1 and stores nothing,
    // unlike an empty handle, which is a removal.
    EXPECT_EQ(cache.pushImage(3, HBitmap(new CFIBitmap, false), false), 1);
    EXPECT_TRUE(cache.getImage(3).isEmpty());
    EXPECT_TRUE(cache.imageIds().isEmpty());
}

TEST_F(CacheTest, CostIsTheBitmapsMemoryWithItsPixelsCountedOnce)
{
    HBitmap picture = bitmap(300, 200);
    EXPECT_EQ(CCache::costOf(*picture.getIface()), picture->memorySize());
    EXPECT_EQ(CCache::costOf(*picture.getIface()), qint64(FreeImage_GetDIBSize(picture->fiBitmap())) + 4);
    // 200 rows of 300 pixels at 4 bytes make 240000 bytes, with 1024 to spare for the header.
    // Pixels counted twice would give 480000 and fail here.
    EXPECT_LT(CCache::costOf(*picture.getIface()), qint64(200) * 1200 + 1024);
    EXPECT_EQ(CCache::costOf(CFIBitmap()), 0);
}

// Filled to its budget, the cache keeps as many pictures as their real memory fits, not half as many.
TEST_F(CacheTest, AFullCacheHoldsWhatItsBudgetFits)
{
    // nBudgetMiB is passed as available memory, and half of 64, 32 or 200 MiB lies below the lower
    // bound, so the three caches have the same budget of 134217728 bytes.
    const struct
    {
        int nWidth;
        int nHeight;
        int nBudgetMiB;
    } cases[] = {{1024, 1024, 64}, {640, 480, 32}, {3000, 2000, 200}};
    for (const auto& c : cases)
    {
        CCache cache(c.nBudgetMiB * s_nMiB);
        const qint64 nCost = CCache::costOf(*bitmap(c.nWidth, c.nHeight).getIface());
        // A 3000 by 2000 picture costs about 24 MB, so 5 fit; ten are then pushed and 5 must
        // remain.
        const int nFits = int(qint64(cache.budget()) / nCost);
        ASSERT_GE(nFits, 2);
        for (int i = 1; i <= nFits + 5; ++i)
            ASSERT_EQ(cache.pushImage(quint64(i), bitmap(c.nWidth, c.nHeight), false), QLM::REZ_OK);
        EXPECT_EQ(cache.imageIds().size(), nFits) << c.nWidth << "x" << c.nHeight;
        // The latest ones stay.
        EXPECT_FALSE(cache.getImage(quint64(nFits + 5)).isEmpty());
        EXPECT_TRUE(cache.getImage(1).isEmpty());
    }
}

TEST_F(CacheTest, ATooLargePictureIsKeptAtNinetyPercentAndPushesOutAllButTheLastUsed)
{
    CCache cache(200 * s_nMiB);
    // About 8 MB each: one fits beside a picture at 90 per cent of the budget, two do not.
    for (quint64 nId = 1; nId <= 3; ++nId)
        ASSERT_EQ(cache.pushImage(nId, bitmap(1414, 1414), false), QLM::REZ_OK);
    // This lookup is part of the setup: it moves 1 to the front, giving the order 1, 3, 2, so 2
    // and 3 are the first to go.
    ASSERT_FALSE(cache.getImage(1).isEmpty());

    // Header only: the cost counts its pixels all the same, without the memory.
    FIBITMAP* pHuge = tz::test::headerOnlyBitmap(6000, 6000);
    ASSERT_NE(pHuge, nullptr);
    HBitmap huge(new CFIBitmap(pHuge), false);
    const qint64 nCost = CCache::costOf(*huge.getIface());
    ASSERT_GT(nCost, cache.budget());
    EXPECT_EQ(cache.pushImage(9, huge, false), QLM::REZ_OK);
    EXPECT_TRUE(m_oCapture.contains(QStringLiteral("Image too large for cache (cost = %1)").arg(nCost)));
    // An oversized picture triggers one extraction request, with the size 1 by 1.
    EXPECT_EQ(m_lstRequests, QList<QSize>({QSize(1, 1)}));
    // 90 per cent of the budget is about 120.8 MB, which leaves 13.4 MB: enough for one picture of
    // 8 MB, not for two. Ids are listed most recent first.
    EXPECT_EQ(cache.imageIds(), QList<quint64>({9, 1}));
    // Evictions are reported in the order they happen, least recently used first.
    EXPECT_EQ(m_lstChanged, QList<quint64>({2, 3}));
    EXPECT_EQ(cache.getImage(9), huge);
}

TEST_F(CacheTest, APictureWhoseCostPassesTheIntRangeTakesTheNinetyPercentPath)
{
    // 15000 rows of 80000 bytes, counted twice: 2.4 GB.
    FIBITMAP* pHeader = tz::test::headerOnlyBitmap(20000, 30000);
    ASSERT_NE(pHeader, nullptr);
    HBitmap vast(new CFIBitmap(pHeader), false);
    const qint64 nCost = CCache::costOf(*vast.getIface());
    // 30000 rows of 80000 bytes are 2.4 billion, above the int maximum of 2147483647. Narrowed to
    // int the cost would turn negative and look small, so it has to stay a qint64 until it is
    // compared with the budget.
    EXPECT_GT(nCost, qint64(2400000000));

    CCache cache(4096 * s_nMiB);
    cache.pushImage(1, bitmap(10, 10), false);
    EXPECT_EQ(cache.pushImage(2, vast, false), QLM::REZ_OK);
    EXPECT_EQ(cache.getImage(2), vast);
    EXPECT_EQ(m_lstRequests.size(), 1);
    EXPECT_TRUE(m_oCapture.contains(QStringLiteral("Image too large for cache (cost = %1)").arg(nCost)));
}

TEST_F(CacheTest, DestroyEmptiesTheCacheStopsTheHooksAndKeepsItUsable)
{
    CCache cache(200 * s_nMiB);
    HBitmap held = bitmap(1000, 1000);
    cache.pushImage(1, held, false);
    cache.destroy();
    EXPECT_TRUE(cache.imageIds().isEmpty());
    // Destroying gives up the cache's reference, while the picture lives on through the test's own
    // handle.
    EXPECT_EQ(held->ref(), 1);
    EXPECT_EQ(cache.budget(), 134217728);

    for (quint64 nId = 1; nId <= 3; ++nId)
        cache.pushImage(nId, bitmap(1000, 1000), false);
    EXPECT_EQ(cache.pushImage(9, bitmap(4200, 4000), false), QLM::REZ_OK);
    EXPECT_EQ(cache.imageIds().first(), 9u);
    EXPECT_TRUE(m_lstChanged.isEmpty());
    EXPECT_TRUE(m_lstRequests.isEmpty());
}

TEST_F(CacheTest, TrimmingWithoutAnImageChangedHookIsSilent)
{
    g_setImageChangedHook({});
    CCache cache(200 * s_nMiB);
    // 40 pictures of about 4 MB need 160 MB against a budget of 134 MB, so trimming is certain to
    // run with no hook set.
    for (quint64 nId = 1; nId <= 40; ++nId)
        cache.pushImage(nId, bitmap(1000, 1000), false);
    EXPECT_LT(cache.imageIds().size(), 40);
    EXPECT_EQ(cache.imageIds().first(), 40u);
}

TEST_F(CacheTest, PictureItemsAreCachedByTheirId)
{
    CCache cache(200 * s_nMiB);
    const TIfaceContainer<CItem> item(new CItem(42), false);
    HBitmap picture = bitmap(10, 10);
    EXPECT_EQ(cache.pushImage(item, picture, false), QLM::REZ_OK);
    EXPECT_EQ(cache.getImage(item), picture);
    EXPECT_EQ(cache.getImage(42), picture);

    const TIfaceContainer<CItem> none;
    // An item handle without an object has no id to use as key: the push answers 1, the lookup
    // gives an empty handle, and the failed assertion is logged while the test runs on.
    EXPECT_EQ(cache.pushImage(none, picture, false), 1);
    EXPECT_TRUE(cache.getImage(none).isEmpty());
    EXPECT_TRUE(m_oCapture.contains("ASSERT(!item.isEmpty()) == 0"));
}

TEST_F(CacheTest, ConcurrentPushesAndLookupsStayWithinTheBudget)
{
    CCache cache(200 * s_nMiB);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&cache, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    // Thread t works on the eight ids t, t + 5 up to t + 35. The threads therefore
                    // share the cache's order and cost total but no id.
                    const quint64 nId = quint64((i * 5 + t) % 40);
                    if (i % 3 == 0)
                        cache.getImage(nId);
                    else
                        cache.pushImage(nId, bitmap(300 + i, 200), i % 2 == 0);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Summed after the joins, when no other thread can change the entries between listing the ids
    // and looking them up.
    qint64 nTotal = 0;
    for (quint64 nId : cache.imageIds())
        nTotal += CCache::costOf(*cache.getImage(nId).getIface());
    EXPECT_LE(nTotal, cache.budget());
}
