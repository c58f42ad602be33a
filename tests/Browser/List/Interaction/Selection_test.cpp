// The list's own selection: presses on the picture area, Shift ranges over item indexes, Ctrl toggles, the
// rubber band with its auto-scroll, and the arrow keys probing the scene.

#include <QScrollBar>

#include "CGraphicsTextItem.h"
#include "InteractionFixture.h"

using namespace tz::test;

namespace
{
class SelectionTest : public CInteractionTest
{
protected:
    void SetUp() override
    {
        CInteractionTest::SetUp();
        m_bOldNames = settings().value(CSettings::SETTING_THUMB_SHOW_NAMES, QString()).toBool();
        // The names make meta lines under every picture.
        settings().setValue(CSettings::SETTING_THUMB_SHOW_NAMES, QString(), true);
    }
    void TearDown() override
    {
        CInteractionTest::TearDown();
        settings().setValue(CSettings::SETTING_THUMB_SHOW_NAMES, QString(), m_bOldNames);
    }
    bool m_bOldNames = false;
};

TEST_F(SelectionTest, PressesSelectOnThePictureAreaOnly)
{
    makeView();
    listSearch(range(100, 12));
    ASSERT_LT(thumb(0)->imageAreaRect().height(), thumb(0)->cellRect().height()) << "no meta lines";
    LIST::CListScene* pScene = m_pListView->listScene();

    // The meta lines count as empty space: a band starts and nothing is selected.
    press(metaPoint(thumb(2)));
    EXPECT_TRUE(m_pListView->isSelecting());
    EXPECT_EQ(pScene->customSelection()->scene(), pScene);
    EXPECT_TRUE(selected().isEmpty());
    release(metaPoint(thumb(2)));
    EXPECT_FALSE(m_pListView->isSelecting());
    EXPECT_EQ(pScene->customSelection()->scene(), nullptr);

    // Shift with no click before: from the first thumbnail on; anchor and current stay.
    click(picturePoint(thumb(3)), Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(m_pListView->anchorIdx(), 0);

    // Ctrl toggles and moves the anchor, not the current thumbnail.
    click(picturePoint(thumb(2)), Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 3}));
    EXPECT_EQ(m_pListView->anchorIdx(), thumb(2)->idx());
    EXPECT_EQ(m_pListView->currentIdx(), 0);
    click(picturePoint(thumb(6)), Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 3, 6}));

    // A plain press on a selected thumbnail keeps the selection (it may be dragged); on another one
    // selects that one alone.
    press(picturePoint(thumb(3)));
    EXPECT_EQ(selected(), (QList<int>{0, 1, 3, 6}));
    EXPECT_EQ(m_pListView->anchorIdx(), thumb(3)->idx());
    EXPECT_EQ(m_pListView->currentIdx(), thumb(3)->idx());
    release(picturePoint(thumb(3)));
    click(picturePoint(thumb(8)));
    EXPECT_EQ(selected(), (QList<int>{8}));

    // Shift from that anchor backwards.
    click(picturePoint(thumb(5)), Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{5, 6, 7, 8}));
}

TEST_F(SelectionTest, APressOnATextFieldGoesToTheField)
{
    makeView();
    listSearch(range(100, 4));
    // An editable field on the meta lines, as the thumbnail's name field sits there.
    auto* pField = new CGraphicsTextItem(thumb(1));
    pField->setPlainText(QStringLiteral("p101.jpg"));
    const QRect rcPicture = thumb(1)->imageAreaRect();
    pField->setPos(rcPicture.left() + 10, rcPicture.bottom() + 2);
    pField->setZValue(5);
    const QPoint pt = m_pListView->mapFromScene(pField->mapToScene(pField->boundingRect().center()));
    ASSERT_EQ(m_pListView->itemAt(pt), pField);
    select({0});
    press(pt);
    EXPECT_FALSE(m_pListView->isSelecting());
    EXPECT_EQ(selected(), QList<int>{0});
    EXPECT_EQ(m_pListView->listScene()->mouseGrabberItem(), pField);
    release(pt);
}

TEST_F(SelectionTest, ABandSelectsWhatItCoversAndPaintsUpAndLeft)
{
    makeView();
    listSearch(range(100, 12));
    const int nCols = columns();
    ASSERT_GE(nCols, 2);
    ASSERT_GE(thumbnails().count(), 2 * nCols + 1);
    LIST::CListScene* pScene = m_pListView->listScene();
    QSignalSpy changed(m_pListView.get(), SIGNAL(signal_selectionChanged()));

    // From the meta lines of the second row's second thumbnail up and left to the first picture.
    const QPoint ptFrom = metaPoint(thumb(nCols + 1));
    const QPoint ptTo = picturePoint(thumb(0));
    select({2 * nCols});
    press(ptFrom);
    EXPECT_TRUE(selected().isEmpty());
    changed.clear();
    drag(ptTo);
    EXPECT_EQ(selected(), (QList<int>{0, 1, nCols, nCols + 1}));
    // One announcement for the whole sweep, not one per thumbnail.
    EXPECT_EQ(changed.count(), 1);

    // The band is drawn over what it covers although it grew up and to the left.
    const QPoint ptInside((ptFrom.x() + ptTo.x()) / 2, (ptFrom.y() + ptTo.y()) / 2);
    const QImage during = m_pListView->viewport()->grab().toImage();
    release(ptTo);
    const QImage after = m_pListView->viewport()->grab().toImage();
    EXPECT_NE(during.pixelColor(ptInside), after.pixelColor(ptInside));
    EXPECT_EQ(pScene->customSelection()->scene(), nullptr);

    // With Ctrl a band adds to the selection; without, it replaces it.
    struct SCase
    {
        Qt::KeyboardModifiers eModifiers;
        QList<int> lstExpected;
    };
    for (const SCase& c : {SCase{Qt::ControlModifier, {0, 1, nCols, nCols + 1, 2 * nCols}},
                           SCase{Qt::ShiftModifier, {0, 1, nCols, nCols + 1, 2 * nCols}},
                           SCase{Qt::NoModifier, {2 * nCols}}})
    {
        select({0, 1, nCols, nCols + 1});
        const QPoint ptStart = metaPoint(thumb(2 * nCols));
        press(ptStart, c.eModifiers);
        drag(picturePoint(thumb(2 * nCols)), c.eModifiers);
        release(picturePoint(thumb(2 * nCols)), c.eModifiers);
        EXPECT_EQ(selected(), c.lstExpected) << int(c.eModifiers);
    }
    // A band over one thumbnail makes it the anchor and the current one.
    EXPECT_EQ(m_pListView->anchorIdx(), thumb(2 * nCols)->idx());
    EXPECT_EQ(m_pListView->currentIdx(), thumb(2 * nCols)->idx());
}

TEST_F(SelectionTest, ABandPastTheEdgesScrollsAndEndsWithReleaseOrFocusLoss)
{
    // Without hover panels: the drags pass over thumbnails, and a panel risen there would take the next
    // press on a thumbnail's meta lines into its name field instead of starting a band.
    struct SPanelsOff
    {
        const bool bWere = settings().value(CSettings::SETTING_THUMB_FLAG_65, QString()).toBool();
        SPanelsOff() { settings().setValue(CSettings::SETTING_THUMB_FLAG_65, QString(), false); }
        ~SPanelsOff() { settings().setValue(CSettings::SETTING_THUMB_FLAG_65, QString(), bWere); }
    } panelsOff;
    makeView();
    listSearch(range(100, 60));
    QScrollBar* pBar = m_pListView->verticalScrollBar();
    ASSERT_GT(pBar->maximum(), 300);
    const int h = m_pListView->height();

    struct SCase
    {
        int nY;
        bool bScrolls;
        int nStep;
    };
    // 30 px below: 2 * (py - (h - 20)) = 100 px per tick; the margins themselves do not scroll.
    for (const SCase& c : {SCase{h + 30, true, 100}, SCase{h - 20, false, 0}, SCase{20, false, 0},
                           SCase{5, true, -30}})
    {
        pBar->setValue(c.nStep < 0 ? 200 : 0);
        press(metaPoint(thumb(0)));
        drag(QPoint(300, c.nY));
        EXPECT_EQ(m_pListView->isAutoScrolling(), c.bScrolls) << c.nY;
        if (c.bScrolls)
        {
            EXPECT_EQ(m_pListView->scrollStep(), c.nStep);
            const int nBefore = pBar->value();
            m_pListView->slot_scrollTimer();
            EXPECT_EQ(pBar->value(), nBefore + c.nStep);
            // Back inside the margins: the scrolling stops at once.
            drag(QPoint(300, h / 2));
            EXPECT_FALSE(m_pListView->isAutoScrolling());
        }
        release(QPoint(300, h / 2));
    }

    // A focus loss in the middle of a scrolling band ends it.
    press(metaPoint(thumb(0)));
    drag(QPoint(300, h + 30));
    ASSERT_TRUE(m_pListView->isAutoScrolling());
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(m_pListView.get(), &focusOut);
    EXPECT_FALSE(m_pListView->isSelecting());
    EXPECT_FALSE(m_pListView->isAutoScrolling());
    EXPECT_EQ(m_pListView->listScene()->customSelection()->scene(), nullptr);
}

TEST_F(SelectionTest, ArrowKeysProbeAlongRowsAndColumns)
{
    makeView();
    listSearch(range(100, 10));
    const int nCols = columns();
    const int nCount = int(thumbnails().count());
    ASSERT_GE(nCols, 3);
    ASSERT_GT(nCount, nCols);
    const int nLastRowFirst = ((nCount - 1) / nCols) * nCols;

    struct SCase
    {
        const char* szWhat;
        int nFrom;
        int nKey;
        int nExpected; // -1: nothing changes
    };
    const QList<SCase> lstCases = {
        {"right", 0, Qt::Key_Right, 1},
        {"left", 2, Qt::Key_Left, 1},
        {"down", 1, Qt::Key_Down, nCols + 1},
        {"up", nCols + 1, Qt::Key_Up, 1},
        {"right at a row's end", nCols - 1, Qt::Key_Right, -1},
        {"down from the last row", nLastRowFirst, Qt::Key_Down, -1},
        {"up from the first row", 1, Qt::Key_Up, -1},
    };
    for (const SCase& c : lstCases)
    {
        click(picturePoint(thumb(c.nFrom)));
        ASSERT_EQ(selected(), QList<int>{c.nFrom}) << c.szWhat;
        key(c.nKey);
        const int nNow = c.nExpected < 0 ? c.nFrom : c.nExpected;
        EXPECT_EQ(selected(), QList<int>{nNow}) << c.szWhat;
        EXPECT_EQ(m_pListView->currentIdx(), thumb(nNow)->idx()) << c.szWhat;
        EXPECT_EQ(m_pListView->anchorIdx(), thumb(nNow)->idx()) << c.szWhat;
    }

    // Shift+Down extends from the anchor and drops what lies outside the new range.
    click(picturePoint(thumb(1)));
    thumb(nCount - 1)->setSelected(true);
    key(Qt::Key_Down, Qt::ShiftModifier);
    QList<int> lstRange;
    for (int i = 1; i <= nCols + 1; ++i)
        lstRange << i;
    EXPECT_EQ(selected(), lstRange);
    EXPECT_EQ(m_pListView->anchorIdx(), thumb(1)->idx());
    EXPECT_EQ(m_pListView->currentIdx(), thumb(nCols + 1)->idx());
}

TEST_F(SelectionTest, ArrowKeysCrossGroupsAndStartFromTheRememberedPicture)
{
    makeView();
    m_pListView->setSortType(QLM::SORT_BY_NAME, true);
    m_pListView->setShowCategories(true);
    QList<quint64> lstIds;
    for (int i = 0; i < 3; ++i)
    {
        picture(200 + i, QStringLiteral("a%1.jpg").arg(i));
        lstIds << 200 + i;
    }
    for (int i = 0; i < 3; ++i)
    {
        picture(300 + i, QStringLiteral("b%1.jpg").arg(i));
        lstIds << 300 + i;
    }
    listSearch(lstIds);
    ASSERT_EQ(m_pListView->listScene()->categories().count(), 2);

    // Down from the first group's thumbnail lands in the next group's thumbnail of the same column.
    click(picturePoint(thumb(1)));
    key(Qt::Key_Down);
    EXPECT_EQ(selected(), QList<int>{4});
    EXPECT_EQ(m_pListView->currentIdx(), MAKEIDX(1, 1));

    // Nothing selected and the current index 0: the remembered picture; without one nothing.
    struct SCase
    {
        quint64 nRemembered;
        QList<int> lstExpected;
    };
    for (const SCase& c : {SCase{302, {5}}, SCase{0, {}}})
    {
        m_pListView->slot_itemsLoaded();
        m_pListView->listScene()->clearSelection();
        m_pListView->listScene()->metaFolder()->setRememberedImageId(c.nRemembered);
        key(Qt::Key_Right);
        EXPECT_EQ(selected(), c.lstExpected) << c.nRemembered;
    }
}

TEST_F(SelectionTest, WithActionsOffTheKeysAreThePlainViewsAndBadStatesChangeNothing)
{
    makeView();
    listSearch(range(100, 60));
    click(picturePoint(thumb(0)));
    m_pListView->setActionsEnabled(false);
    QScrollBar* pBar = m_pListView->verticalScrollBar();
    const int nBefore = pBar->value();
    key(Qt::Key_Down);
    EXPECT_EQ(selected(), QList<int>{0});
    EXPECT_GT(pBar->value(), nBefore);

    // Without a scene the events change nothing and nothing breaks.
    m_pListView->clear();
    ASSERT_EQ(m_pListView->listScene(), nullptr);
    m_pListView->setActionsEnabled(true);
    press(QPoint(50, 50));
    drag(QPoint(60, 700));
    release(QPoint(60, 700));
    key(Qt::Key_Right);
    EXPECT_FALSE(m_pListView->isSelecting());
    EXPECT_FALSE(m_pListView->isAutoScrolling());
}
} // namespace

namespace
{
TEST_F(SelectionTest, ADoubleClickOnAPictureOpensTheViewerOnTheList)
{
    struct SCase
    {
        const char* szWhat;
        QLM::FRAMEID eFrame;
        QLM::THUMBNAIL_MODE eMode;
        bool bOnPicture;
        bool bOpens;
    };
    for (const SCase& c : {SCase{"picture", QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, true, true},
                           SCase{"meta lines", QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, false, false},
                           SCase{"export list", QLM::FRAME_IMZEL, QLM::THUMB_EXPORT, true, false}})
    {
        makeView(c.eFrame, c.eMode);
        listSearch(range(100, 5));
        m_lstCommands.clear();
        const QPoint pt = c.bOnPicture ? picturePoint(thumb(2)) : metaPoint(thumb(2));
        click(pt);
        mouse(QEvent::MouseButtonDblClick, pt, Qt::LeftButton, Qt::LeftButton);
        release(pt);
        ASSERT_EQ(m_lstCommands.count(), c.bOpens ? 1 : 0) << c.szWhat;
        if (c.bOpens)
        {
            EXPECT_EQ(m_lstCommands[0].nCmd, int(QLM::CMD_SWITCH_TO_FRAME_VIEWER));
        }
    }
}
} // namespace
