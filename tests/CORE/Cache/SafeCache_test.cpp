/*
 * Tests a cost-limited cache template with text and number keys, whose entries are
 * reference-counted handles kept in order of last use. Values count their live instances, so a
 * leaked or wrongly released object shows up as a wrong total. The order is read through keys(),
 * most recent first, and limits are small enough to follow each eviction by hand. A recorder
 * installs the global image-changed hook for as long as it lives, to show which evictions are
 * reported and that the hook may call back into caches.
 */
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Cache/CacheHooks.h"
#include "Cache/TSafeCache.h"
#include "tools/CAbstract.h"

namespace
{
// A cached object that counts the live instances.
class CValue : public CAbstract
{
public:
    explicit CValue(int n = 0) : m_n(n) { ++s_nAlive; }
    ~CValue() override { --s_nAlive; }
    int m_n;
    // Atomic because the concurrent tests create and release values on several threads at once.
    static inline std::atomic<int> s_nAlive{0};
};

using HValue = TIfaceContainer<CValue>;
using CStringCache = TSafeCache<QString, CValue>;
using CIdCache = TSafeCache<quint64, CValue>;

HValue value(int n = 0)
{
    return HValue(new CValue(n), false);
}

// Records the ids the image-changed hook is called with while alive.
class CHookRecorder
{
public:
    // The hook is one global slot and the lambda captures this, so the recorder must stay where it
    // was built, and a second one alive at the same time would take over the slot. The id is
    // recorded before extra runs.
    explicit CHookRecorder(std::function<void(quint64)> extra = {})
    {
        g_setImageChangedHook(
            [this, extra](quint64 nId)
            {
                m_lstIds << nId;
                if (extra)
                    extra(nId);
            });
    }
    ~CHookRecorder() { g_setImageChangedHook({}); }
    QList<quint64> m_lstIds;
};
} // namespace

TEST(SafeCache, InsertAboveTheMaximumAnswersFalseAndOnlyRemovesTheSameKey)
{
    CStringCache cache(10);
    ASSERT_TRUE(cache.insert("a", value(1), 3));
    ASSERT_TRUE(cache.insert("b", value(2), 3));
    // Cost 11 can never fit into 10, so the new value is refused, yet the old entry under the same
    // key goes as well. A later lookup then misses instead of answering an outdated value; \"b\"
    // is not touched.
    EXPECT_FALSE(cache.insert("a", value(3), 11));
    EXPECT_EQ(cache.keys(), QList<QString>({"b"}));
    EXPECT_EQ(cache.totalCost(), 3);
    EXPECT_TRUE(cache.object("a").isEmpty());
    EXPECT_EQ(cache.object("b")->m_n, 2);
    // A cost equal to the maximum still fits.
    EXPECT_TRUE(cache.insert("c", value(4), 10));
}

TEST(SafeCache, ReinsertingAKeyReplacesItAndMakesItMostRecent)
{
    CStringCache cache(10);
    HValue old = value(1);
    cache.insert("a", old, 1);
    cache.insert("b", value(2), 1);
    cache.insert("c", value(3), 1);
    // One reference is the test's own handle, the other the cache's.
    ASSERT_EQ(old->ref(), 2);
    cache.insert("a", value(9), 2);
    EXPECT_EQ(cache.keys(), QList<QString>({"a", "c", "b"}));
    EXPECT_EQ(cache.object("a")->m_n, 9);
    EXPECT_EQ(old->ref(), 1);
    // 1 for \"b\", 1 for \"c\" and 2 for the new \"a\"; the old cost of \"a\" must be taken off or
    // the total would be 5.
    EXPECT_EQ(cache.totalCost(), 4);
    EXPECT_EQ(cache.count(), 3);
}

TEST(SafeCache, HitMovesTheEntryToTheFrontAndAMissAnswersAnEmptyHandle)
{
    CStringCache cache(10);
    for (const char* sz : {"a", "b", "c", "d"})
        cache.insert(sz, value(), 1);
    // The order before this is d, c, b, a. The lookups hit a middle entry, then the last one and
    // then the first, the three positions where relinking differs.
    EXPECT_FALSE(cache.object("b").isEmpty());
    EXPECT_EQ(cache.keys(), QList<QString>({"b", "d", "c", "a"}));
    EXPECT_FALSE(cache.object("a").isEmpty());
    EXPECT_EQ(cache.keys(), QList<QString>({"a", "b", "d", "c"}));
    // A hit on the entry already in front must leave the list as it is.
    EXPECT_FALSE(cache.object("a").isEmpty());
    EXPECT_EQ(cache.keys(), QList<QString>({"a", "b", "d", "c"}));
    EXPECT_TRUE(cache.object("x").isEmpty());
    // The least recent entry is the first to go.
    cache.setMaxCost(3);
    EXPECT_EQ(cache.keys(), QList<QString>({"a", "b", "d"}));
}

TEST(SafeCache, AnEvictedObjectHeldElsewhereStaysAlive)
{
    const int nAliveBefore = CValue::s_nAlive;
    {
        CStringCache cache(2);
        HValue held = value(7);
        cache.insert("a", held, 1);
        cache.insert("b", value(), 1);
        // The limit of 2 is reached, so room is made by dropping \"a\", the least recent entry.
        cache.insert("c", value(), 1);
        EXPECT_TRUE(cache.object("a").isEmpty());
        EXPECT_EQ(held->ref(), 1);
        EXPECT_EQ(held->m_n, 7);
        // Alive are the held value and the two cached ones, \"b\" and \"c\".
        EXPECT_EQ(CValue::s_nAlive, nAliveBefore + 3);
        EXPECT_TRUE(cache.remove("b"));
        EXPECT_FALSE(cache.remove("b"));
        EXPECT_EQ(CValue::s_nAlive, nAliveBefore + 2);
    }
    // Leaving the block destroys the cache and the held handle, so the remaining values must be
    // gone.
    EXPECT_EQ(CValue::s_nAlive, nAliveBefore);
}

TEST(SafeCache, TheMostRecentEntryIsNeverTrimmed)
{
    CStringCache cache(10);
    cache.insert("big", value(), 8);
    // Lowering the limit trims at once, but a lone entry of cost 8 stays although it exceeds the
    // new limit of 2.
    cache.setMaxCost(2);
    EXPECT_EQ(cache.keys(), QList<QString>({"big"}));
    // The next insert trims before it links its entry, so the big one is still in front then.
    cache.insert("x", value(), 1);
    EXPECT_EQ(cache.keys(), QList<QString>({"x", "big"}));
    EXPECT_EQ(cache.totalCost(), 9);
    // Now \"x\" is in front and \"big\" can go: 9 - 8 + 1 gives the total of 2.
    cache.insert("y", value(), 1);
    EXPECT_EQ(cache.keys(), QList<QString>({"y", "x"}));
    EXPECT_EQ(cache.totalCost(), 2);
}

TEST(SafeCache, ClearReleasesEverythingAndTheNextInsertStartsAFreshList)
{
    CStringCache cache(10);
    HValue held = value();
    cache.insert("a", held, 1);
    cache.insert("b", value(), 1);
    cache.clear();
    EXPECT_EQ(held->ref(), 1);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_TRUE(cache.keys().isEmpty());
    // After clear the list has no first or last entry, so this insert must set both; the second
    // one shows that linking works from there.
    cache.insert("n", value(), 1);
    EXPECT_EQ(cache.keys(), QList<QString>({"n"}));
    EXPECT_FALSE(cache.object("n").isEmpty());
    cache.insert("m", value(), 1);
    EXPECT_EQ(cache.keys(), QList<QString>({"m", "n"}));
}

TEST(SafeCache, TrimmedPictureIdsReachTheImageChangedHookOnlyWithNotificationOn)
{
    CHookRecorder recorder;
    CIdCache notifying(3, true);
    for (quint64 n = 1; n <= 5; ++n)
        notifying.insert(n, value(), 1);
    // Removing 5 and clearing the rest are the caller's own doing and are not reported. The hook
    // hears of 1 and 2, which were trimmed to make room for 4 and 5.
    notifying.remove(5);
    notifying.clear();
    EXPECT_EQ(recorder.m_lstIds, QList<quint64>({1, 2}));

    recorder.m_lstIds.clear();
    CIdCache silent(3, false);
    for (quint64 n = 1; n <= 5; ++n)
        silent.insert(n, value(), 1);
    EXPECT_TRUE(recorder.m_lstIds.isEmpty());
    // Notification can be switched off on a live cache; the same inserts trim again but now stay
    // silent.
    notifying.setNotify(false);
    for (quint64 n = 1; n <= 5; ++n)
        notifying.insert(n, value(), 1);
    EXPECT_TRUE(recorder.m_lstIds.isEmpty());

    // Text keys have no hook.
    CStringCache texts(1, true);
    texts.insert("a", value(), 1);
    texts.insert("b", value(), 1);
    EXPECT_TRUE(recorder.m_lstIds.isEmpty());
}

TEST(SafeCache, TheHookMayUseThisCacheAndAnotherOne)
{
    CIdCache cache(2, true);
    CStringCache items(10);
    items.insert("7", value(70), 1);
    QList<int> lstSeen;
    // Declared last and so destroyed first: the hook is cleared before the list and the caches its
    // lambda refers to go away.
    CHookRecorder recorder(
        [&](quint64 nId)
        {
            // Trimming 7 finds the text entry \"7\" with its value 70, while trimming 8 finds
            // nothing and records -1. The call arrives in the middle of an insert, so using a
            // cache here must not block.
            lstSeen << (items.object(QString::number(nId)).isEmpty() ? -1 : items.object(QString::number(nId))->m_n);
            // Looking at the cache itself from inside its trim: the evicted id is gone already.
            EXPECT_TRUE(cache.object(nId).isEmpty());
        });
    cache.insert(7, value(), 1);
    cache.insert(8, value(), 1);
    cache.insert(9, value(), 1);
    cache.insert(10, value(), 1);
    EXPECT_EQ(recorder.m_lstIds, QList<quint64>({7, 8}));
    EXPECT_EQ(lstSeen, QList<int>({70, -1}));
    EXPECT_EQ(cache.count(), 2);
}

TEST(SafeCache, ConcurrentUseKeepsTheListAndTheCostConsistent)
{
    CIdCache cache(64);
    const int nAliveBefore = CValue::s_nAlive;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&cache, t]
            {
                for (int i = 0; i < 5000; ++i)
                {
                    // For a given key the four threads take different branches: two insert it, one
                    // looks it up and one removes it. Key 0 comes up at i = 0, 141, 82 and 23 for
                    // t = 0 to 3, which are cases 1, 0, 2 and 3 in some order of i % 4.
                    const quint64 nKey = quint64((i * 7 + t * 13) % 200);
                    switch (i % 4)
                    {
                    case 0:
                    case 1:
                        cache.insert(nKey, value(int(nKey)), 1);
                        break;
                    case 2:
                    {
                        // The handle keeps the object alive while it is read, even if another
                        // thread removes the entry meanwhile.
                        const HValue found = cache.object(nKey);
                        if (!found.isEmpty())
                        {
                            EXPECT_EQ(quint64(found->m_n), nKey);
                        }
                        break;
                    }
                    default:
                        cache.remove(nKey);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    const QList<quint64> lstKeys = cache.keys();
    EXPECT_EQ(lstKeys.size(), cache.count());
    // Each insert costs 1, so total cost and count must agree; a lost update to either would part
    // them.
    EXPECT_EQ(cache.totalCost(), cache.count());
    EXPECT_LE(cache.count(), 64);
    // The values still alive are exactly the cached ones, so none leaked and none was released
    // twice.
    EXPECT_EQ(CValue::s_nAlive, nAliveBefore + cache.count());
}

TEST(SafeCache, InsertIfAbsentHandsEveryRacerTheFirstEntry)
{
    CStringCache cache(100);
    const HValue first = cache.insertIfAbsent("k", value(1), 1);
    EXPECT_EQ(first->m_n, 1);
    // The key is taken, so the second value is not stored and the caller gets the first object
    // back.
    const HValue second = cache.insertIfAbsent("k", value(2), 1);
    EXPECT_EQ(second.getIface(), first.getIface());

    // Threads that each made their own object for one key all go on with the one that was cached.
    std::vector<CValue*> vecWinners(8, nullptr);
    // Each thread writes its own element of a vector that is already full size, so no lock is
    // needed. The bare pointers stay valid because the cache keeps the entry.
    std::vector<std::thread> vecThreads;
    for (int i = 0; i < 8; ++i)
        vecThreads.emplace_back([&cache, &vecWinners, i]
                                { vecWinners[i] = cache.insertIfAbsent("race", value(i), 1).getIface(); });
    for (std::thread& thread : vecThreads)
        thread.join();
    for (CValue* pWinner : vecWinners)
        EXPECT_EQ(pWinner, cache.object("race").getIface());
}
