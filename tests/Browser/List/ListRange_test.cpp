// The scene's range queries over groups and positions, and the selected pictures in display order.

#include <gtest/gtest.h>

#include "ListFixture.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using LIST::CItem;
using LIST::CListScene;

namespace
{
// Indexes are built as MAKEIDX(position, group) but written as "group:position", so MAKEIDX(3, 0)
// reads "0:3" and MAKEIDX(-1, 1), a header, reads "1:-1". The tests share one fixed list of three
// groups and compare the query results as such texts.
class ListRangeTest : public CListTest
{
protected:
    // Three groups by the first letter: "a" with 5 thumbnails, "b" with 2, "c" with 4.
    CListScene* threeGroups()
    {
        // Ids run on across the groups: 1 to 5 in "a", 6 and 7 in "b", 8 to 11 in "c". The
        // selection test relies on these numbers.
        CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
        QList<ImageItemContainer> lstPictures;
        quint64 nId = 1;
        for (const auto& [chLetter, nCount] : {std::pair{'a', 5}, std::pair{'b', 2}, std::pair{'c', 4}})
        {
            for (int i = 0; i < nCount; ++i, ++nId)
                lstPictures << picture(nId, QStringLiteral("%1%2.jpg").arg(QChar(chLetter)).arg(i));
        }
        pScene->_regroup(lstPictures);
        EXPECT_EQ(counts(pScene), (QList<int>{5, 2, 4}));
        return pScene;
    }
    // An item as "g:p" (p -1 for a header).
    static QStringList names(const QList<CItem*>& lstItems)
    {
        QStringList lst;
        for (CItem* pItem : lstItems)
            lst << QStringLiteral("%1:%2").arg(HIIDX(pItem->idx())).arg(LOIDX(pItem->idx()));
        return lst;
    }
};

TEST_F(ListRangeTest, RangesAcrossGroupsInDisplayOrderWhicheverWayRound)
{
    CListScene* pScene = threeGroups();
    struct SCase
    {
        qint64 nFrom;
        qint64 nTo;
        QStringList lstExpected;
    };
    // A range that starts inside a group leaves that group's header out, but takes in the headers
    // of the groups it enters later: "1:-1" and "2:-1" are here, "0:-1" is not.
    const QStringList lstAcross = {"0:3", "0:4", "1:-1", "1:0", "1:1", "2:-1", "2:0", "2:1"};
    const QList<SCase> lstCases = {
        {MAKEIDX(3, 0), MAKEIDX(1, 2), lstAcross},
        {MAKEIDX(1, 2), MAKEIDX(3, 0), lstAcross},
        {MAKEIDX(-1, 0), MAKEIDX(0, 0), {"0:-1", "0:0"}},
        {MAKEIDX(0, 0), MAKEIDX(0, 0), {"0:0"}},
        {MAKEIDX(-1, 1), MAKEIDX(-1, 1), {"1:-1"}},
        // Past the last position or the last group: up to the ends.
        {MAKEIDX(1, 1), MAKEIDX(99, 1), {"1:1"}},
        {MAKEIDX(2, 2), MAKEIDX(0, 7), {"2:2", "2:3"}},
    };
    for (const SCase& c : lstCases)
        EXPECT_EQ(names(pScene->itemsByRangeIdx(c.nFrom, c.nTo)), c.lstExpected)
            << HIIDX(c.nFrom) << ":" << LOIDX(c.nFrom) << " - " << HIIDX(c.nTo) << ":" << LOIDX(c.nTo);
}

TEST_F(ListRangeTest, AGroupOfMinusOneIsLoggedAndGivesNothing)
{
    CListScene* pScene = threeGroups();
    CLoggingSwitch logging;
    for (const auto& [nFrom, nTo] :
         {std::pair{MAKEIDX(0, -1), MAKEIDX(1, 2)}, std::pair{MAKEIDX(0, 0), MAKEIDX(0, -1)}})
    {
        // A fresh capture for each pair, so the message logged for a bad start cannot satisfy the
        // check for a bad end.
        CMessageCapture capture;
        EXPECT_TRUE(pScene->itemsByRangeIdx(nFrom, nTo).isEmpty());
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
    }
}

TEST_F(ListRangeTest, SelectedPicturesComeInDisplayOrderWithoutHeaders)
{
    CListScene* pScene = threeGroups();
    EXPECT_TRUE(pScene->selectedImages().isEmpty());
    // Selected out of order, a header among them.
    childs(pScene, 2)[1]->setSelected(true);
    childs(pScene, 0)[4]->setSelected(true);
    pScene->categories()[1]->setSelected(true);
    childs(pScene, 1)[0]->setSelected(true);
    childs(pScene, 0)[0]->setSelected(true);

    QList<quint64> lstIds;
    for (const ImageItemContainer& picture : pScene->selectedImages())
        lstIds << picture->id();
    // Places 0:0, 0:4, 1:0 and 2:1 hold ids 1, 5, 6 and 9; the selected header of "b" adds
    // nothing.
    EXPECT_EQ(lstIds, (QList<quint64>{1, 5, 6, 9}));
}
} // namespace
