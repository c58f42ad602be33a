// The scene's life: the first fill from its meta folder, the merge of changed listings (one per burst,
// keeping the thumbnails still listed), the thumbnail requests for the visible rows and the screen ahead,
// the incremental placement after a layout change and the deletion of a replaced scene bit by bit.

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ListFixture.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using LIST::CItem;
using LIST::CListScene;

namespace
{
// Drives a scene in two ways: with m_bLiveListing the scene reads its list from the catalogue's
// prepared answer, otherwise the test fills it with _regroup. Timer slots are often called
// directly, so that a single step can be checked without the event loop adding others.
class ListSceneTest : public CListTest
{
protected:
    // The thumbnails of every group by their picture's id.
    static QHash<quint64, CItem*> thumbnails(CListScene* pScene)
    {
        // A hash has no display order, so it serves to compare thumbnails by identity before and
        // after a merge, not to check their sequence.
        QHash<quint64, CItem*> hash;
        for (LIST::CItem_Category* pHeader : pScene->categories())
            for (CItem* pItem : *pHeader->childs())
                hash.insert(pItem->image()->id(), pItem);
        return hash;
    }
    // The catalogue answers the search with these pictures, in this order.
    void answer(const QList<quint64>& lstIds)
    {
        // The catalogue takes its answer back to front. Without the reversal, answer({3, 1, 2})
        // would not show as 3, 1, 2, which the first fill test expects.
        QList<quint64> lstPushed(lstIds.crbegin(), lstIds.crend());
        catalog().setQueryAnswer(lstPushed);
    }
    // Pictures by name, ids from nFirst on.
    void namedPictures(const QStringList& lstNames, quint64 nFirst)
    {
        // The returned items are dropped because the id is enough later: the placement test
        // fetches the same pictures from CContentProvider by id.
        for (int i = 0; i < lstNames.count(); ++i)
            picture(nFirst + quint64(i), lstNames[i]);
    }
    // The ids of the thumbnails whose cells meet the rows from nTop to nBottom, in display order.
    static QList<quint64> idsBetween(CListScene* pScene, double dTop, double dBottom)
    {
        QList<quint64> lst;
        for (LIST::CItem_Category* pHeader : pScene->categories())
            for (CItem* pItem : *pHeader->childs())
            {
                // The cell comes from the scene's layout rather than from the item's own position,
                // so it does not depend on the item having been placed yet. A cell that merely
                // touches a bound is left out.
                const QRectF rc = pScene->_location(pItem->idx());
                if (rc.bottom() > dTop && rc.top() < dBottom)
                    lst << pItem->image()->id();
            }
        return lst;
    }
    static QString place(qint64 idx) { return QStringLiteral("%1:%2").arg(HIIDX(idx)).arg(LOIDX(idx)); }
};

TEST_F(ListSceneTest, TheFirstFillReportsTheListAndASearchItsTotalBeforeTheFilters)
{
    m_bLiveListing = true;
    for (quint64 nId = 1; nId <= 5; ++nId)
        picture(nId, QStringLiteral("p%1.jpg").arg(nId));
    answer({3, 1, 2});
    std::unique_ptr<QSignalSpy> pLoaded;
    std::unique_ptr<QSignalSpy> pAdded;
    // The spies are attached through this hook, while the scene is being made; attached after
    // showScene they could miss the report of the first fill.
    m_fnSceneMade = [&](CListScene* pMade)
    {
        pLoaded = std::make_unique<QSignalSpy>(pMade, SIGNAL(signal_itemsLoaded(int, int, bool)));
        pAdded = std::make_unique<QSignalSpy>(pMade, SIGNAL(signal_itemsAddadedToScene()));
    };
    // Once the list is read, the catalogue counts five pictures before the filters; the count is asked in
    // the same background pass, never again on the GUI thread.
    std::atomic<int> nOnGui{0};
    // Atomic, because the observer runs on the background thread while the test reads the counters
    // on its own.
    std::atomic<int> nQueries{0};
    QThread* pGui = QThread::currentThread();
    // The first query swaps the prepared answer for five ids. The list still gets its three
    // pictures, while the second query, the count, finds five: hence the 3 and the 5 in the
    // report.
    catalog().setQueryObserver(
        [&]
        {
            if (QThread::currentThread() == pGui)
                ++nOnGui;
            if (++nQueries == 1)
                answer({1, 2, 3, 4, 5});
        });
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, false));
    QSignalSpy& loaded = *pLoaded;
    QSignalSpy& added = *pAdded;
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, 10000));
    // The observer captures locals of this test by reference, so it has to be removed before they
    // go out of scope.
    catalog().setQueryObserver({});
    EXPECT_EQ(loaded.first(), (QVariantList{3, 5, true}));
    EXPECT_EQ(nQueries, 2) << "the list and its count";
    EXPECT_EQ(nOnGui, 0);
    EXPECT_EQ(added.count(), 1);
    ASSERT_EQ(pScene->categories().count(), 1);
    QList<quint64> lstShown;
    for (CItem* pItem : childs(pScene, 0))
        lstShown << pItem->image()->id();
    EXPECT_EQ(lstShown, (QList<quint64>{3, 1, 2}));
    // Placed and in the scene.
    EXPECT_EQ(childs(pScene, 0)[2]->scene(), pScene);
    EXPECT_EQ(pScene->itemsToPlace(), 0);
}

// The steps build on one another: each compares the thumbnails left by the previous merge with
// those after its own. Kept pictures must have the very same item, dropped ones must have been
// deleted, and new ones must be exactly the ids that were not shown before.
TEST_F(ListSceneTest, ABurstOfChangesMergesOnceKeepingTheThumbnailsStillListed)
{
    m_bLiveListing = true;
    namedPictures({"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "c1.jpg", "0.jpg"}, 1);
    answer({1, 2, 3, 4, 5});
    std::unique_ptr<QSignalSpy> pLoaded;
    m_fnSceneMade = [&](CListScene* pMade)
    { pLoaded = std::make_unique<QSignalSpy>(pMade, SIGNAL(signal_itemsLoaded(int, int, bool))); };
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
    QSignalSpy& loaded = *pLoaded;
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, 10000));
    EXPECT_EQ(pScene->timerDelayFolderChildsChanged().interval(), 100);
    EXPECT_TRUE(pScene->timerDelayFolderChildsChanged().isSingleShot());

    struct SStep
    {
        const char* pszWhat;
        QList<quint64> lstListed;
        QList<quint64> lstKept;
        QList<quint64> lstGone;
        QStringList lstTitles;
    };
    // Picture 4 goes in the second step and returns in the third as a new thumbnail, so it is not
    // among those kept there. Groups follow the first appearance of their letter in the listing:
    // 6, 5, 1, 2, 3, 4 gives "0-9", "C", "A", "B".
    const QList<SStep> lstSteps = {
        {"the same list", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {}, {"A", "B", "C"}},
        {"one removed", {1, 2, 3, 5}, {1, 2, 3, 5}, {4}, {"A", "B", "C"}},
        {"one added", {1, 2, 3, 5, 4}, {1, 2, 3, 5}, {}, {"A", "B", "C"}},
        // A new first group renumbers every other one.
        {"regrouped", {6, 5, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, {}, {"0-9", "C", "A", "B"}},
    };
    for (const SStep& step : lstSteps)
    {
        const QHash<quint64, CItem*> before = thumbnails(pScene);
        // Guarded pointers tell whether the old objects are gone. Raw addresses could not, since a
        // deleted item's memory may be used again.
        QHash<quint64, QPointer<QObject>> guards;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            guards.insert(it.key(), dynamic_cast<QObject*>(it.value()));
        const int nMerges = int(loaded.count());
        answer(step.lstListed);
        for (int i = 0; i < 3; ++i)
            pScene->metaFolder()->slot_ItemUpdated();
        // Delivers queued notices without waiting for timers, so the three updates have reached
        // the scene but the merge has not started yet.
        QCoreApplication::sendPostedEvents();
        // Delivered, and waiting for the delay.
        EXPECT_EQ(loaded.count(), nMerges) << step.pszWhat;
        EXPECT_TRUE(pScene->timerDelayFolderChildsChanged().isActive()) << step.pszWhat;
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > nMerges; }, 10000)) << step.pszWhat;
        // Well beyond the 100 ms delay: a second merge caused by the same burst would have
        // reported by now.
        QTest::qWait(250);
        EXPECT_EQ(loaded.count(), nMerges + 1) << step.pszWhat;
        // Objects given to deleteLater go now, so that the guards of removed thumbnails can be
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QHash<quint64, CItem*> after = thumbnails(pScene);
        for (quint64 nId : step.lstKept)
            EXPECT_EQ(after.value(nId), before.value(nId)) << step.pszWhat << " " << nId;
        for (quint64 nId : step.lstGone)
            EXPECT_TRUE(guards.value(nId).isNull()) << step.pszWhat << " " << nId;
        QList<quint64> lstNew;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()))
                lstNew << it.key();
        QList<quint64> lstExpectedNew;
        for (quint64 nId : step.lstListed)
            if (!before.contains(nId))
                lstExpectedNew << nId;
        // One list comes in hash order and the other in listing order, so both are sorted before
        // they are compared.
        std::sort(lstNew.begin(), lstNew.end());
        std::sort(lstExpectedNew.begin(), lstExpectedNew.end());
        EXPECT_EQ(lstNew, lstExpectedNew) << step.pszWhat;
        EXPECT_EQ(titles(pScene), step.lstTitles) << step.pszWhat;
        // Every thumbnail carries the index of its place.
        for (int g = 0; g < pScene->categories().count(); ++g)
            for (int p = 0; p < pScene->categories()[g]->childsCount(); ++p)
                EXPECT_EQ(childs(pScene, g)[p]->idx(), MAKEIDX(p, g)) << step.pszWhat;
    }
}

// The scene is killed while a merge is waiting for its delay, and its folder reports once more
// afterwards. Neither may lead to a second report, and the scene must still delete itself.
TEST_F(ListSceneTest, AReplacedSceneNeitherMergesNorReportsAgain)
{
    m_bLiveListing = true;
    namedPictures({"a.jpg", "b.jpg"}, 1);
    answer({1, 2});
    std::unique_ptr<QSignalSpy> pLoaded;
    m_fnSceneMade = [&](CListScene* pMade)
    { pLoaded = std::make_unique<QSignalSpy>(pMade, SIGNAL(signal_itemsLoaded(int, int, bool))); };
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, false));
    QSignalSpy& loaded = *pLoaded;
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, 10000));
    answer({1});
    pScene->metaFolder()->slot_ItemUpdated();
    QCoreApplication::sendPostedEvents();
    // The scene now deletes itself.
    QPointer<CListScene> pKilled = m_pScene.release();
    // A handle of the test's own, so that the folder can be signalled without going through the
    // scene being deleted.
    MetaFolderContainer meta = pScene->metaFolder();
    pScene->startKilling();
    EXPECT_FALSE(pScene->timerDelayFolderChildsChanged().isActive());
    meta->slot_ItemUpdated();
    QTest::qWait(250);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pKilled.isNull(); }, 10000));
}

// Calls the update slot directly after setting the scroll position and compares the order of the
// ids asked for: first the cells in sight, then the neighbouring screen on the side the last
// scroll was heading for.
TEST_F(ListSceneTest, RequestsTheVisibleThumbnailsThenTheScreenAheadWithTheCellSize)
{
    QList<ImageItemContainer> lstPictures = pictures(120);
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
    pScene->_regroup(lstPictures);
    ASSERT_EQ(pScene->categories().count(), 1);
    const QSize cell = pScene->_cellSize(-1).toSize();
    EXPECT_EQ(cell.width(), 157);
    const int nColumns = 5;

    struct SCase
    {
        const char* pszWhat;
        int nScroll; // the scroll bar's value
        int nDy;     // the last scroll's content move; 0 for none
        bool bAhead; // the next screen below, else the one above
    };
    // A negative move means the content went up, that is, the user scrolled down. In the last case
    // the bar goes from 1300 to 1900, yet the reported move of 600 makes it a scroll up: the delta
    // set last decides the side, not the change of the bar's value.
    const QList<SCase> lstCases = {
        {"no scroll", 0, 0, true},
        {"scrolled down", 1300, -1300, true},
        {"scrolled up", 1900, 600, false},
    };
    for (const SCase& c : lstCases)
    {
        m_pView->verticalScrollBar()->setValue(c.nScroll);
        if (c.nDy != 0)
            pScene->setScrollDelta(0, c.nDy);
        // Cleared after the scrolling, and no event loop runs before the slot is called, so the
        // single request counted below comes from that call.
        m_lstRequests.clear();
        pScene->slot_timerUpdate();
        ASSERT_EQ(m_lstRequests.count(), 1) << c.pszWhat;
        const QList<quint64> lstRequest = m_lstRequests.first().lstIds;
        EXPECT_EQ(m_lstRequests.first().size, cell) << c.pszWhat;

        const QRectF rcVisible = m_pView->mapToScene(m_pView->viewport()->rect()).boundingRect();
        const int nTop = int(rcVisible.top());
        const int nBottom = int(rcVisible.bottom());
        const int nScreen = nBottom - nTop;
        const QList<quint64> lstVisible = idsBetween(pScene, nTop, nBottom);
        ASSERT_FALSE(lstVisible.isEmpty()) << c.pszWhat;
        EXPECT_EQ(lstRequest.mid(0, lstVisible.count()), lstVisible) << c.pszWhat;
        if (c.bAhead)
        {
            // The rows down to one screen below, then at most the first picture of the row after.
            const QList<quint64> lstAhead = idsBetween(pScene, nTop, nBottom + nScreen);
            EXPECT_EQ(lstRequest.mid(0, lstAhead.count()), lstAhead) << c.pszWhat;
            EXPECT_LE(lstRequest.count() - lstAhead.count(), nColumns) << c.pszWhat;
        }
        else
        {
            // After the visible rows, the screen above from the row nearest to them upwards.
            QList<quint64> lstAbove = idsBetween(pScene, nTop - nScreen, nTop);
            // Reversed display order puts the row nearest to the visible ones first, and runs from
            // right to left within a row.
            lstAbove = QList<quint64>(lstAbove.crbegin(), lstAbove.crend());
            ASSERT_FALSE(lstAbove.isEmpty());
            // The search starts behind the visible ids. A few pictures may lie between the two
            // parts, up to one row of five; a missing id gives -1 and fails the next check.
            const qsizetype nAt = lstRequest.indexOf(lstAbove.first(), lstVisible.count());
            ASSERT_GE(nAt, lstVisible.count()) << c.pszWhat;
            EXPECT_LE(nAt - lstVisible.count(), nColumns) << c.pszWhat;
            EXPECT_EQ(lstRequest.mid(nAt, lstAbove.count()), lstAbove) << c.pszWhat;
        }
    }
}

// A list without pictures still sends a request, with no ids in it. Twenty scroll steps in a row
// merely start the update timer: nothing is sent until it fires, and then once.
TEST_F(ListSceneTest, AnEmptyAreaSendsAnEmptyRequestAndAScrollBurstOneRequest)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
    pScene->_regroup({});
    m_lstRequests.clear();
    pScene->slot_timerUpdate();
    ASSERT_EQ(m_lstRequests.count(), 1);
    EXPECT_TRUE(m_lstRequests.first().lstIds.isEmpty());

    pScene->_regroup(pictures(200));
    m_lstRequests.clear();
    EXPECT_EQ(pScene->timerUpdate().interval(), 100);
    for (int i = 0; i < 20; ++i)
        pScene->setScrollDelta(0, -5);
    EXPECT_TRUE(pScene->timerUpdate().isActive());
    EXPECT_TRUE(m_lstRequests.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstRequests.isEmpty(); }, 10000));
    // Longer than the timer's 100 ms, so a second request from the same burst would show up.
    QTest::qWait(150);
    EXPECT_EQ(m_lstRequests.count(), 1);
    EXPECT_FALSE(m_lstRequests.first().lstIds.isEmpty());
}

// Ticks the placement timer by hand and reads the cursor after each tick to learn which item was
// placed. Two headers and five thumbnails make seven ticks; an eighth finds nothing left, stops
// the timer and puts the cursor back to "-1:-1".
TEST_F(ListSceneTest, TheIncrementalPlacementWalksInTheDirectionOfTheLastScroll)
{
    namedPictures({"a1.jpg", "a2.jpg", "a3.jpg", "b1.jpg", "b2.jpg"}, 1);
    QList<ImageItemContainer> lstPictures;
    for (quint64 nId = 1; nId <= 5; ++nId)
        lstPictures << CContentProvider::getInstance().imageItem(nId);
    struct SCase
    {
        const char* pszWhat;
        int nDy;
        QStringList lstOrder;
    };
    // Both walks begin with the first header. Going down continues with 0:0; going up moves on to
    // the last thumbnail, 1:1, and works backwards from there until 0:0 closes the round.
    const QList<SCase> lstCases = {
        {"down", -10, {"0:-1", "0:0", "0:1", "0:2", "1:-1", "1:0", "1:1"}},
        {"up", 10, {"0:-1", "1:1", "1:0", "1:-1", "0:2", "0:1", "0:0"}},
    };
    for (const SCase& c : lstCases)
    {
        CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
        pScene->_regroup(lstPictures);
        pScene->setScrollDelta(0, c.nDy);
        // A layout change that places nothing.
        pScene->_recalcBlocks(false);
        // Read after the recalculation, which makes the stamps of the items placed before out of
        // date. An item counts as placed once its stamp equals this number.
        const int nGeneration = pScene->layoutGeneration();
        ASSERT_EQ(pScene->itemsToPlace(), 7) << c.pszWhat;
        EXPECT_EQ(place(pScene->autoplaceCursor()), "-1:-1") << c.pszWhat;
        QStringList lstPlaced;
        for (int i = 0; i < 7; ++i)
        {
            pScene->slot_timerAutoplace();
            const qint64 idx = pScene->autoplaceCursor();
            lstPlaced << place(idx);
            // A range from an index to itself gives just the item at that place, header or
            // thumbnail.
            const QList<CItem*> lstAt = pScene->itemsByRangeIdx(idx, idx);
            ASSERT_EQ(lstAt.count(), 1);
            EXPECT_EQ(lstAt.first()->layoutStamp(), nGeneration) << c.pszWhat << " " << place(idx).toStdString();
        }
        EXPECT_EQ(lstPlaced, c.lstOrder) << c.pszWhat;
        EXPECT_EQ(pScene->itemsToPlace(), 0) << c.pszWhat;
        pScene->slot_timerAutoplace();
        EXPECT_FALSE(pScene->timerAutoplace().isActive()) << c.pszWhat;
        EXPECT_EQ(place(pScene->autoplaceCursor()), "-1:-1") << c.pszWhat;
    }
}

TEST_F(ListSceneTest, AfterAMetaSettingChangeTheTimerPlacesEverythingAndStops)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, false));
    pScene->_regroup(pictures(40));
    EXPECT_EQ(pScene->timerAutoplace().interval(), 1);
    const int nGeneration = pScene->layoutGeneration();
    // Descriptions under the thumbnails make every cell taller: a new list height.
    settings().setValue(CSettings::SETTING_THUMB_SHOW_DESCR, QString(), !m_bOldDescriptions);
    // The scene reacts within the setting's change: these checks pass before the event loop has
    // run, so the new generation, the waiting items and the started timer are all there at once.
    EXPECT_GT(pScene->layoutGeneration(), nGeneration);
    EXPECT_GT(pScene->itemsToPlace(), 0);
    EXPECT_TRUE(pScene->timerAutoplace().isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pScene->timerAutoplace().isActive(); }, 10000));
    EXPECT_EQ(pScene->itemsToPlace(), 0);
    // Equal stamps mean that no thumbnail was left at its place in the old layout; the header is
    // checked in the same way below.
    for (CItem* pItem : childs(pScene, 0))
        EXPECT_EQ(pItem->layoutStamp(), pScene->layoutGeneration());
    EXPECT_EQ(pScene->categories().first()->layoutStamp(), pScene->layoutGeneration());
}

// The ticks are made by hand, without the event loop, so that their number and effect are exact:
// 500 ticks of two empty the group of 1000, and one more ends the killing.
TEST_F(ListSceneTest, AReplacedSceneGoesTwoThumbnailsPerTickThenItself)
{
    QPointer<CListScene> pScene = new CListScene(description(QLM::SORT_BY_NAME, false), nullptr);
    // The folder's signals are cut off so that a listing of its own cannot change the thousand
    // pictures given by _regroup.
    QObject::disconnect(pScene->metaFolder().getIface(), nullptr, pScene.data(), nullptr);
    pScene->_regroup(pictures(1000));
    ASSERT_EQ(pScene->categories().first()->childsCount(), 1000);
    QList<QPointer<QObject>> lstThumbs;
    for (CItem* pItem : childs(pScene, 0))
        lstThumbs << dynamic_cast<QObject*>(pItem);

    pScene->startKilling();
    EXPECT_TRUE(pScene->isKilling());
    for (int nTick = 1; nTick <= 500; ++nTick)
    {
        pScene->slot_killSelf();
        if (nTick == 1 || nTick == 250)
        {
            // The two of this tick are on their way out, still in the scene until the event loop takes them.
            EXPECT_EQ(pScene->categories().first()->childsCount(), 1000 - 2 * nTick);
            // After the first tick the group counts 998 and after the 250th it counts 500, yet the
            // objects still exist: they leave the group at once, but their deletion is deferred.
            EXPECT_FALSE(lstThumbs[2 * nTick - 1].isNull());
        }
    }
    EXPECT_EQ(pScene->categories().first()->childsCount(), 0);
    // An empty group is not the end: the killer still runs and needs one further tick to notice
    // that nothing is left.
    EXPECT_TRUE(pScene->isKilling());
    // The last tick stops the killer and sends the scene after its thumbnails.
    pScene->slot_killSelf();
    EXPECT_FALSE(pScene->isKilling());
    ASSERT_FALSE(pScene.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pScene.isNull());
    EXPECT_TRUE(std::all_of(lstThumbs.cbegin(), lstThumbs.cend(), [](const QPointer<QObject>& p) { return p.isNull(); }));
}

// Looking up thumbnails by picture id gives them in display order, whatever the order asked for,
// and passes over an unknown id such as 77. The second half checks that a stopped automatic
// selection does not come back.
TEST_F(ListSceneTest, ThumbnailsOfPicturesAndTheUserStoppingTheAutomaticSelection)
{
    LIST::SData data = description(QLM::SORT_BY_NAME, false);
    data.setAutoselectIds = {1003, 1001};
    CListScene* pScene = showScene(data);
    pScene->_regroup(pictures(5));
    QList<quint64> lstIds;
    for (CItem* pItem : pScene->itemsByImges({1003, 1001, 77}))
        lstIds << pItem->image()->id();
    EXPECT_EQ(lstIds, (QList<quint64>{1001, 1003}));
    EXPECT_TRUE(pScene->itemsByImges({}).isEmpty());
    EXPECT_TRUE(childs(pScene, 0)[1]->isSelected());

    pScene->stopAutoselect();
    EXPECT_TRUE(pScene->isAutoselectStopped());
    EXPECT_TRUE(pScene->sceneData()->setAutoselectIds.isEmpty());
    pScene->clearSelection();
    // Placement runs again after the selection was cleared. The ids to select were dropped by
    // stopAutoselect before that, so the thumbnail has to stay unselected.
    pScene->_placeAll();
    EXPECT_FALSE(childs(pScene, 0)[1]->isSelected());
}
} // namespace
