// The list's grouping: size classes and their bounds, groups by the first character of the name, by size
// class and by runs of dates taken, the headerless group without grouping, and the reuse of thumbnails
// when a listing is put again.

#include <gtest/gtest.h>

#include <limits>

#include "ListFixture.h"
#include "support/TestEnvironment.h"
#include "tools/Utils.h"

using namespace tz::test;
using LIST::CItem;
using LIST::CItem_Category;
using LIST::CListScene;

namespace
{
// The class follows from whole units: a size is first cut to full KB, or to full MB from 1048576
// bytes on, and that number is held against the bounds. So 3000 bytes count as 2 KB, below 2.5,
// and stay in class 1, while 3072 bytes are 3 KB and reach class 2.
TEST(ListSizeClasses, WholeUnitsAgainstTheBounds)
{
    struct SCase
    {
        quint64 nSize;
        int nClass;
    };
    // Neighbours on both sides of a step pin the cut: 1023 and 1024, 3071 and 3072, 1048575 and
    // 1048576. In MB, 2900000 is 2 whole units (class 10) and 3500000 is 3 (class 11).
    const QList<SCase> lstCases = {
        {0, 0},        {500, 0},      {1023, 0},     {1024, 1},       {1500, 1},
        {3000, 1},     {3071, 1},     {3072, 2},     {5120, 3},       {1048575, 9},
        {1048576, 10}, {2900000, 10}, {3500000, 11}, {524288000, 18}, {1073741824, 19},
    };
    for (const SCase& c : lstCases)
        EXPECT_EQ(LIST::g_idxbySz(c.nSize), c.nClass) << c.nSize;
}

TEST(ListSizeClasses, UpperBounds)
{
    // Entry k is the exclusive upper bound of class k and the lower bound of class k + 1. The
    // steps 1, 2.5, 5, 10, 25, 50, 100, 250 and 500 run once in KB (entries 0 to 8) and once in MB
    // (9 to 17); 1 GB closes the list as entry 18.
    const QList<quint64> lstBounds = {1024,     2560,      5120,      10240,     25600,     51200,    102400,
                                      256000,   512000,    1048576,   2621440,   5242880,   10485760, 26214400,
                                      52428800, 104857600, 262144000, 524288000, 1073741824};
    for (int k = 0; k < lstBounds.count(); ++k)
        EXPECT_EQ(LIST::g_szbyIdx(k), lstBounds[k]) << k;
    EXPECT_EQ(LIST::g_szbyIdx(17), 500ull * 1048576);
    // Every size lies within its class's bounds.
    for (quint64 nSize : {1ull, 1500ull, 5120ull, 777777ull, 3500000ull, 123456789012ull})
    {
        const int k = LIST::g_idxbySz(nSize);
        // Class 0 has no class below it, so its lower bound is written as 0; asking for index -1
        // would log an assertion.
        EXPECT_LE(k == 0 ? 0 : LIST::g_szbyIdx(k - 1), nSize) << nSize;
        EXPECT_LT(nSize, LIST::g_szbyIdx(k)) << nSize;
    }
    // An index far past the table gives the largest number, not an error.
    EXPECT_EQ(LIST::g_szbyIdx(200), std::numeric_limits<quint64>::max());
}

TEST(ListSizeClasses, NegativeClassIsLogged)
{
    // The capture must exist before the call, or the message would be missed. The call still
    // returns 0 after logging.
    CLoggingSwitch logging;
    CMessageCapture capture;
    EXPECT_EQ(LIST::g_szbyIdx(-1), 0u);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
}

// Leaves m_bLiveListing false, so showScene cuts the scene off from its meta folder and the groups
// come from the lists the tests put in.
class ListGroupingTest : public CListTest
{
};

TEST_F(ListGroupingTest, ByTheFirstCharacterOfTheName)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
    // Groups stand in the order their first picture comes, not sorted by title: A precedes 0-9
    // here. Case is ignored, and the empty name of picture 5 falls in with the special characters.
    pScene->_regroup({picture(1, QStringLiteral("apple.jpg")), picture(2, QStringLiteral("Avocado.jpg")),
                      picture(3, QStringLiteral("1.jpg")), picture(4, QStringLiteral("_x.jpg")), picture(5, QString()),
                      picture(6, QStringLiteral("ёлка.jpg"))});
    EXPECT_EQ(titles(pScene), (QStringList{QStringLiteral("A"), QStringLiteral("0-9"),
                                           QStringLiteral("Специальные символы"), QStringLiteral("Ё")}));
    EXPECT_EQ(counts(pScene), (QList<int>{2, 1, 2, 1}));
    EXPECT_EQ(childs(pScene, 2)[1]->image().getIface()->id(), 5u);
    for (int g = 0; g < 4; ++g)
    {
        // A header's index carries -1 in the place where a thumbnail has its position in the
        // group; the second part is the group's number for both.
        EXPECT_EQ(pScene->categories()[g]->idx(), MAKEIDX(-1, g));
        EXPECT_EQ(pScene->categories()[g]->number(), g);
        EXPECT_FALSE(pScene->categories()[g]->categoryValue().isValid());
        for (int i = 0; i < pScene->categories()[g]->childsCount(); ++i)
            EXPECT_EQ(childs(pScene, g)[i]->idx(), MAKEIDX(i, g));
    }
}

TEST_F(ListGroupingTest, BySizeClass)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_SIZE, true));
    // The classes in turn are 0, 1, 1, 3, 10 and 0. Picture 6 goes back to the first group
    // although others were opened since, and classes without a picture, such as 2, get no header.
    pScene->_regroup({picture(1, QStringLiteral("a.jpg"), 500), picture(2, QStringLiteral("b.jpg"), 1500),
                      picture(3, QStringLiteral("c.jpg"), 3000), picture(4, QStringLiteral("d.jpg"), 5120),
                      picture(5, QStringLiteral("e.jpg"), 2900000), picture(6, QStringLiteral("f.jpg"), 900)});
    const auto title = [](qint64 nLower, qint64 nUpper)
    { return QStringLiteral("«%1–%2»").arg(g_sizeToString(nLower), g_sizeToString(nUpper)); };
    EXPECT_EQ(titles(pScene),
              (QStringList{title(0, 1024), title(1024, 2560), title(5120, 10240), title(1048576, 2621440)}));
    EXPECT_EQ(counts(pScene), (QList<int>{2, 2, 1, 1}));
    EXPECT_EQ(childs(pScene, 0)[1]->image().getIface()->id(), 6u);
}

TEST_F(ListGroupingTest, ByRunsOfDatesTaken)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_DATE, true));
    const QDate d5(2026, 12, 5);
    const QDate d6(2026, 12, 6);
    const QDateTime anchor(d5, QTime(10, 0));
    // A run is measured from its first picture, not from the previous one. Picture 3 is 23 hours
    // after the anchor and joins; picture 4 is 24 hours and 1 minute after it and starts a new
    // run, though it is close to picture 3.
    pScene->_regroup({picture(1, QStringLiteral("a.jpg"), 1000, anchor),
                      picture(2, QStringLiteral("b.jpg"), 1000, QDateTime(d5, QTime(23, 0))),
                      picture(3, QStringLiteral("c.jpg"), 1000, QDateTime(d6, QTime(9, 0))),
                      picture(4, QStringLiteral("d.jpg"), 1000, QDateTime(d6, QTime(10, 1))),
                      picture(5, QStringLiteral("e.jpg"), 1000, QDateTime()),
                      picture(6, QStringLiteral("f.jpg"), 1000, QDateTime(d6, QTime(10, 30)))});
    EXPECT_EQ(titles(pScene),
              (QStringList{g_dateRangeToString(d5, d6), g_dateToString(d6), QStringLiteral("Неизвестная дата")}));
    // Two titles alike share one group: the last picture finds the 6th's group again by its title.
    EXPECT_EQ(counts(pScene), (QList<int>{3, 2, 1}));
    EXPECT_EQ(childs(pScene, 1)[1]->image().getIface()->id(), 6u);
    // The run left behind has no anchor any more; the undated group never had one.
    EXPECT_FALSE(pScene->categories()[0]->categoryValue().isValid());
    EXPECT_FALSE(pScene->categories()[2]->categoryValue().isValid());
    // The undated picture ended the run begun at 10:01, so picture 6 starts another. It lands in
    // the same group by title, and the group's anchor becomes 10:30.
    EXPECT_EQ(pScene->categories()[1]->categoryValue().toDateTime(), QDateTime(d6, QTime(10, 30)));
}

TEST_F(ListGroupingTest, DatesGroupedWithoutHeaders)
{
    for (bool bGroups : {true, false})
    {
        CListScene* pScene = showScene(description(QLM::SORT_BY_DATE, bGroups));
        const QDate d5(2026, 12, 5);
        // With groups, the second picture is 23 hours after the first and joins it, the third is
        // 71 hours after and opens a group, and the undated one gets its own: 2, 1, 1.
        pScene->_regroup({picture(1, QStringLiteral("a.jpg"), 1000, QDateTime(d5, QTime(10, 0))),
                          picture(2, QStringLiteral("b.jpg"), 1000, QDateTime(d5.addDays(1), QTime(9, 0))),
                          picture(3, QStringLiteral("c.jpg"), 1000, QDateTime(d5.addDays(3), QTime(9, 0))),
                          picture(4, QStringLiteral("d.jpg"), 1000, QDateTime())});
        if (bGroups)
        {
            EXPECT_EQ(counts(pScene), (QList<int>{2, 1, 1}));
            continue;
        }
        // Without grouping the date sort makes a single group, which takes the undated picture
        // too.
        EXPECT_EQ(titles(pScene), QStringList{CItem_Category::noCategoryTitle()});
        EXPECT_EQ(counts(pScene), QList<int>{4});
    }
}

TEST_F(ListGroupingTest, PuttingAgainKeepsTheThumbnails)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
    const QList<ImageItemContainer> lst = {picture(1, QStringLiteral("a1.jpg")), picture(2, QStringLiteral("a2.jpg")),
                                           picture(3, QStringLiteral("b1.jpg"))};
    pScene->_regroup(lst);
    // A copy of the pointers, so the comparisons below show whether the same objects were used
    // again, not merely equal ones.
    const QList<CItem*> lstA = childs(pScene, 0);
    CItem* pB = childs(pScene, 1)[0];
    const int nItems = pScene->items().count();

    pScene->_regroup(lst);
    EXPECT_EQ(childs(pScene, 0), lstA);
    EXPECT_EQ(childs(pScene, 1)[0], pB);
    EXPECT_EQ(pScene->items().count(), nItems);

    // a2 leaves the listing, c comes, b1 moves behind c: b1 keeps its object under its new index.
    pScene->_regroup({lst[0], picture(4, QStringLiteral("c.jpg")), lst[2]});
    EXPECT_EQ(titles(pScene), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
    EXPECT_EQ(childs(pScene, 0), QList<CItem*>{lstA[0]});
    EXPECT_EQ(childs(pScene, 2), QList<CItem*>{pB});
    EXPECT_EQ(pB->idx(), MAKEIDX(0, 2));
    // Three thumbnails and three headers: a2's thumbnail has left the scene, so lstA[1] must not
    // be used from here on.
    EXPECT_EQ(pScene->items().count(), 3 + 3);
}

TEST_F(ListGroupingTest, AFoundThumbnailLeavesTheHash)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true));
    ImageItemContainer pic = picture(7, QStringLiteral("k.jpg"));
    auto* pThumb = new CImageViewer(pic, nullptr, QLM::THUMB_BROWSER);
    // Keyed by picture id. A thumbnail that gets used is taken out, so what remains after a
    // listing is what no picture claimed.
    QHash<qint64, CItem*> existing = {{7, pThumb}};
    EXPECT_TRUE(pScene->_putToCategory(pic, existing));
    EXPECT_TRUE(existing.isEmpty());
    EXPECT_EQ(childs(pScene, 0), QList<CItem*>{pThumb});

    ImageItemContainer other = picture(8, QStringLiteral("k2.jpg"));
    EXPECT_TRUE(pScene->_putToCategory(other, existing));
    CItem* pNew = childs(pScene, 0)[1];
    EXPECT_NE(pNew, pThumb);
    // The flag is set on thumbnails made by _putToCategory; one from the hash keeps its own state.
    EXPECT_TRUE(pNew->isPaintAware());
    EXPECT_FALSE(pThumb->isPaintAware()); // found as it was
    auto* pViewer = dynamic_cast<CImageViewer*>(pNew);
    ASSERT_TRUE(pViewer);
    EXPECT_EQ(pViewer->mode(), QLM::THUMB_BROWSER);
    EXPECT_EQ(pViewer->imageId(), 8u);
    pScene->_placeAll(); // the scene owns them from now on
}

TEST_F(ListGroupingTest, BadInputPutsNothing)
{
    struct SCase
    {
        const char* pszName;
        int eSort;
        bool bEmptyPicture;
    };
    // The last two have a valid picture but a sort type that _putToCategory does not group by,
    // even with grouping on.
    const QList<SCase> lstCases = {
        {"empty picture handle", QLM::SORT_BY_NAME, true},
        {"count sort", QLM::SORT_BY_COUNT, false},
        {"place sort", QLM::SORT_BY_PLACE, false},
    };
    for (const SCase& c : lstCases)
    {
        CListScene* pScene = showScene(description(c.eSort, true));
        ImageItemContainer pic = c.bEmptyPicture ? ImageItemContainer() : picture(9, QStringLiteral("x.jpg"));
        QHash<qint64, CItem*> existing;
        // Made anew for each case, so that one case's assertion cannot satisfy the next.
        CLoggingSwitch logging;
        CMessageCapture capture;
        EXPECT_FALSE(pScene->_putToCategory(pic, existing)) << c.pszName;
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)"))) << c.pszName;
        // A refused picture must not leave an empty header behind.
        EXPECT_TRUE(pScene->categories().isEmpty()) << c.pszName;
        EXPECT_TRUE(pScene->items().isEmpty()) << c.pszName;
    }
}
} // namespace
