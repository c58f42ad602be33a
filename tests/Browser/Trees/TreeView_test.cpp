// The base tree view over the process's catalogue: the settled selection's announcement, the selection of
// a folder whose rows are not loaded yet, and the tree's own mouse and key rules.

#include <thread>

#include <gtest/gtest.h>

#include "TreeViewFixture.h"

using namespace tz::test;

namespace
{
using TreeViewTest = CTreeViewTest;

// The spy counts real emissions, so the test compares the number of announcements after each step
// as well as their content. The view compares folders with the last announced set, not with the
// last momentary selection.
TEST_F(TreeViewTest, TheSettledSelectionIsAnnouncedOnceAndOnlyWhenItsFoldersChanged)
{
    const quint64 nA = db().addKeyword(QStringLiteral("tv_a"));
    const quint64 nB = db().addKeyword(QStringLiteral("tv_b"));
    const quint64 nC = db().addKeyword(QStringLiteral("tv_c"));
    CTestTree* pTree = makeTree(COvideraDB::FT_KEYWORDS, false);
    ASSERT_TRUE(waitRow(pTree, nC));
    // Attached after the rows are loaded and before the first select(), so the counts 1, 2 and 3
    // below belong to the selections made here.
    QSignalSpy spy(pTree, &TREE::CTreeAbstractView::signal_foldersSelected);
    QItemSelectionModel* pSelection = pTree->selectionModel();

    // A burst: one announcement, of where it ended.
    pSelection->select(row(pTree, nA), c_eReplace);
    // The selection passes through {A}, {B} and {B, C}. The first two must not show up in the spy.
    pSelection->select(row(pTree, nB), c_eReplace);
    pSelection->select(row(pTree, nC), c_eAdd);
    // wait() returns at the first emission. Settling afterwards, before the count is compared,
    // gives a second announcement of the same burst the chance to be caught as a count of 2.
    ASSERT_TRUE(spy.wait());
    ASSERT_TRUE(settle(pTree));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(announced(spy, 0), (QList<quint64>{nB, nC}));

    // Away and back before the wait ends: the folders did not change.
    pSelection->select(row(pTree, nA), c_eReplace);
    pSelection->select(row(pTree, nB), c_eReplace);
    pSelection->select(row(pTree, nC), c_eAdd);
    // The selection went {A}, {B}, {B, C} and ended at the set announced before, so the count
    // stays at 1.
    ASSERT_TRUE(settle(pTree));
    EXPECT_EQ(spy.count(), 1);

    // Cleared by the browser: nothing is announced; a later choice is.
    pTree->clearSelection();
    // This clear went through the view's own clearSelection(), while the one at the end of the
    // test goes through the selection model. The first is silent and the second is announced, so
    // the two calls are not interchangeable.
    ASSERT_TRUE(settle(pTree));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(pTree->selectedFolders().isEmpty());
    pSelection->select(row(pTree, nA), c_eReplace);
    ASSERT_TRUE(spy.wait());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(announced(spy, 1), QList<quint64>{nA});

    // Emptied by the user: announced like any other change.
    pSelection->clearSelection();
    // The announced set was {A} and is now empty. That is a change of folders, so an emission with
    // an empty list is expected, not silence.
    ASSERT_TRUE(spy.wait());
    ASSERT_EQ(spy.count(), 3);
    EXPECT_TRUE(announced(spy, 2).isEmpty());
}

// Covers both ways a row can be missing: its ancestors are not loaded yet, so the selection waits
// for them, or its parent is loaded without it, so the caller decides whether the parent is read
// again.
TEST_F(TreeViewTest, AFolderThreeLevelsDownIsSelectedAsItsAncestorsLoad)
{
    makeFolders();
    // Low enough that c lies below the fold once its ancestors are open.
    CTestTree* pTree = diskTree(QSize(320, 120));
    QSignalSpy spy(pTree, &TREE::CTreeAbstractView::signal_foldersSelected);
    // As these tests use them, the three flags mean: replace the selection instead of adding to
    // it, open the editor once the folder is selected, and reload a loaded parent that lacks the
    // row.
    EXPECT_TRUE(pTree->selectFolder(m_lstChain.last(), true, true, false));
    // True at once, with nothing of the way loaded yet.
    EXPECT_FALSE(row(pTree, m_nComputer).isValid());
    EXPECT_FALSE(row(pTree, m_nC).isValid());

    // The editor opens after the selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pTree->isEditing(row(pTree, m_nC)); }));
    // The row is looked up again on each poll of the wait above, because an index taken before
    // loading would stay invalid. Once the editor is open the selection must already be in place.
    EXPECT_EQ(selectedIds(pTree), QList<quint64>{m_nC});
    for (const quint64 nId : {m_nComputer, m_nVol, m_nA, m_nB})
        EXPECT_TRUE(pTree->isExpanded(row(pTree, nId))) << nId;
    EXPECT_TRUE(inView(pTree, row(pTree, m_nC)));
    // A value above zero proves that the view really scrolled; in a taller tree c could be visible
    // without that.
    EXPECT_GT(pTree->verticalScrollBar()->value(), 0);
    // The list gets false when the editor opens and true when it closes, so a lone false means
    // that it is still open.
    EXPECT_EQ(m_lstActions, QList<bool>{false});
    closeEditor(pTree, row(pTree, m_nC));
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true}));
    // The last announcement is the one compared, so the test does not depend on how many came
    // while the ancestors were loading.
    ASSERT_TRUE(spy.wait());
    EXPECT_EQ(announced(spy, spy.count() - 1), QList<quint64>{m_nC});
    grabTree(pTree, QStringLiteral("tree_base_deep_select"));

    // A row missing under a loaded parent: found only when the parent is reloaded. The folder watcher's
    // notice of the new folder is still on its way from its thread.
    const quint64 nE = folder(QStringLiteral("vol/a/b/e"));
    // The item is taken from the tree's own model, so the invalidation reaches the object the rows
    // hang on. value(0) gives an empty container if nothing was found, which the next check
    // catches.
    FolderItemContainer b = pTree->model()->indexList2folderList({row(pTree, m_nB)}).value(0);
    ASSERT_FALSE(b.isEmpty());
    // join() waits for the call to end but runs no events in this thread, so a notice queued to it
    // is not handled during the wait. The tree therefore still shows b without e.
    std::thread([&] { b->invalidate(); }).join();
    const FolderItemContainer e = folderItem(nE);
    ASSERT_FALSE(e.isEmpty());
    // Without permission to reload, the call reports failure at once and leaves c selected,
    // instead of emptying the selection or waiting for a row that may not come.
    EXPECT_FALSE(pTree->selectFolder(e, true, false, false));
    EXPECT_EQ(selectedIds(pTree), QList<quint64>{m_nC});
    // The same call with the reload allowed succeeds before it returns; the next line checks the
    // selection with no wait in between.
    EXPECT_TRUE(pTree->selectFolder(e, true, false, true));
    EXPECT_EQ(selectedIds(pTree), QList<quint64>{nE});
}

// Each way of cancelling starts from the same state: a fresh tree with c still waiting for its
// ancestors. What differs is the action that follows and, for ANOTHER_FOLDER, the result.
TEST_F(TreeViewTest, APendingSelectionIsDroppedByTheNextSelectionAPressOrAKey)
{
    makeFolders();
    enum ECancel
    {
        ANOTHER_FOLDER,
        PRESS,
        KEY
    };
    for (const ECancel eCancel : {ANOTHER_FOLDER, PRESS, KEY})
    {
        SCOPED_TRACE(int(eCancel));
        CTestTree* pTree = diskTree();
        // No events are run between this call and the cancelling action, so the selection of c is
        // still pending when the action arrives.
        EXPECT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
        switch (eCancel)
        {
        case ANOTHER_FOLDER:
            EXPECT_TRUE(pTree->selectFolder(folderItem(m_nD), true, false, false));
            // The wait ends at the first selection of any kind. If c were still pending beside d,
            // the exact comparison below could find c instead of d, or both.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !selectedIds(pTree).isEmpty(); }));
            EXPECT_EQ(selectedIds(pTree), QList<quint64>{m_nD});
            break;
        case PRESS:
        {
            // Five pixels from the left edge and three above the bottom, which is past the last
            // row. The press hits no folder, so it cancels by being a press, not by selecting
            // something else.
            const QPoint below(5, pTree->viewport()->height() - 3);
            QTest::mousePress(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, below);
            QTest::mouseRelease(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, below);
            break;
        }
        case KEY:
            // A plain letter is enough: the key need not move the current row or change the
            // selection to drop the pending one.
            QTest::keyClick(pTree->viewport(), Qt::Key_A);
            break;
        }
        // This case ends with d selected and was checked in the switch, so the checks for an empty
        // selection below do not apply to it.
        if (eCancel == ANOTHER_FOLDER)
            continue;
        // The walk itself opened at most the first collapsed ancestor; nothing goes on from there.
        ASSERT_TRUE(waitRow(pTree, m_nComputer));
        // The absence of an event cannot be polled for, so a fixed time is given in which a
        // surviving walk would have gone on to open vol.
        QTest::qWait(300);
        // Holds both when vol is loaded but closed and when its row does not exist yet, since an
        // invalid index is not expanded.
        EXPECT_FALSE(pTree->isExpanded(row(pTree, m_nVol)));
        EXPECT_TRUE(pTree->selectedFolders().isEmpty());
    }
}

TEST_F(TreeViewTest, AFolderAddedWhileAReplacingSelectionWaitsKeepsItReplacing)
{
    makeFolders();
    CTestTree* pTree = diskTree();
    ASSERT_TRUE(waitRow(pTree, m_nComputer));
    // The computer's row gives the replacing selection something to replace. If adding d turned
    // the waiting request into an adding one, the computer would remain and the result would have
    // three folders.
    pTree->selectionModel()->select(row(pTree, m_nComputer), c_eReplace);
    // Neither c nor d is loaded yet: both wait, c in place of the selection, d added to it.
    EXPECT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
    EXPECT_TRUE(pTree->selectFolder(folderItem(m_nD), false, false, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedIds(pTree).contains(m_nD); }));
    // The wait ends on d alone; this exact comparison shows that c arrived as well and that the
    // computer's row is gone.
    EXPECT_EQ(selectedIds(pTree), (QList<quint64>{m_nC, m_nD}));
}

// The cases share one tree and run in order, so each pass restores the selection and the open
// state of a before clicking, and closes the editor afterwards.
TEST_F(TreeViewTest, MouseRules)
{
    makeFolders();
    CTestTree* pTree = treeAtC();
    enum ETarget
    {
        C,
        A,
        A_ARROW,
        BELOW
    };
    struct SClick
    {
        const char* szName;
        ETarget eTarget;
        bool bSelectA; // else c is selected before the click
        Qt::KeyboardModifiers eModifiers;
        bool bDouble;
        bool bEdits;
        bool bAExpanded;
        // False means that the selection is not checked for this click, not that it must have
        // changed.
        bool bSelectionKept;
    };
    const SClick aClicks[] = {
        {"a slow second click on the selected row", C, false, Qt::NoModifier, false, true, true, true},
        {"the same with Ctrl", C, false, Qt::ControlModifier, false, false, true, false},
        {"the same with Shift", C, false, Qt::ShiftModifier, false, false, true, false},
        {"a click on the selected row's arrow", A_ARROW, true, Qt::NoModifier, false, false, false, true},
        {"a double click", A, false, Qt::NoModifier, true, false, false, false},
        {"a click below the rows", BELOW, false, Qt::NoModifier, false, false, true, true},
    };
    for (const SClick& click : aClicks)
    {
        SCOPED_TRACE(click.szName);
        // Earlier cases leave a collapsed, as the arrow click and the double click do. Opening it
        // again makes c visible and gives bAExpanded a known starting point.
        pTree->expand(row(pTree, m_nA));
        const QModelIndex selected = row(pTree, click.bSelectA ? m_nA : m_nC);
        pTree->selectionModel()->select(selected, c_eReplace);
        const QModelIndex a = row(pTree, m_nA);
        QPoint pos;
        switch (click.eTarget)
        {
        case C:
            pos = centre(pTree, row(pTree, m_nC));
            break;
        case A:
            pos = centre(pTree, a);
            break;
        case A_ARROW:
            // visualRect() starts where the row's content does, and the arrow is drawn in the
            // indentation to the left of it. Half an indentation back is its middle: with a left
            // edge of 60 and an indentation of 20, x is 50.
            pos = QPoint(pTree->visualRect(a).left() - pTree->indentation() / 2, centre(pTree, a).y());
            break;
        case BELOW:
            pos = QPoint(5, pTree->viewport()->height() - 3);
            break;
        }
        QWidget* pViewport = pTree->viewport();
        QTest::mousePress(pViewport, Qt::LeftButton, click.eModifiers, pos);
        QTest::mouseRelease(pViewport, Qt::LeftButton, click.eModifiers, pos);
        if (click.bDouble)
        {
            // Follows the press and release above, which gives the order Qt delivers for a double
            // click: press, release, double click, release.
            QTest::mouseDClick(pViewport, Qt::LeftButton, click.eModifiers, pos);
            QTest::mouseRelease(pViewport, Qt::LeftButton, click.eModifiers, pos);
        }
        const QModelIndex c = row(pTree, m_nC);
        EXPECT_EQ(pTree->isEditing(c), click.bEdits);
        // The editor must exist as a widget on the row, not just as a state of the tree, and must
        // be absent in the cases that do not edit.
        EXPECT_EQ(pTree->indexWidget(c) != nullptr, click.bEdits);
        EXPECT_EQ(pTree->isExpanded(row(pTree, m_nA)), click.bAExpanded);
        if (click.bSelectionKept)
        {
            EXPECT_EQ(selectedIds(pTree), QList<quint64>{click.bSelectA ? m_nA : m_nC});
        }
        closeEditor(pTree, c);
    }
    // One opening and one closing over all six clicks: just the unmodified click on the selected c
    // starts the editor.
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true}));
}

// Current row and selection are separate in this tree. Each case sets them independently, sends
// one key and checks both, along with whether a stays open and whether the key went on to the
// parent.
TEST_F(TreeViewTest, KeyRules)
{
    makeFolders();
    CTestTree* pTree = treeAtC();
    struct SKey
    {
        const char* szName;
        int nKey;
        Qt::KeyboardModifiers eModifiers;
        // The ids exist only once makeFolders() has run, so the table names the fixture's members
        // and this->* reads the values in the loop.
        quint64 CTreeViewTest::*pnCurrent; // the current row before the key
        bool bCollapseA;
        QList<quint64 CTreeViewTest::*> lstSelected;
        quint64 CTreeViewTest::*pnCurrentAfter;
        bool bAExpanded;
        bool bReachesParent;
    };
    // QTest sends Ctrl as a key press of its own before the key it modifies. It is removed so that
    // Ctrl+Space is judged by Space alone.
    const auto keysLetThrough = [&]
    {
        QList<int> lstKeys = m_pWitness->m_lstKeys;
        lstKeys.removeAll(Qt::Key_Control);
        return lstKeys;
    };
    using T = CTreeViewTest;
    const SKey aKeys[] = {
        {"Down moves the current row only",
         Qt::Key_Down,
         Qt::NoModifier,
         &T::m_nC,
         false,
         {&T::m_nC},
         &T::m_nD,
         true,
         false},
        {"Up moves the current row only",
         Qt::Key_Up,
         Qt::NoModifier,
         &T::m_nC,
         false,
         {&T::m_nC},
         &T::m_nB,
         true,
         false},
        {"Space selects the current row alone",
         Qt::Key_Space,
         Qt::NoModifier,
         &T::m_nD,
         false,
         {&T::m_nD},
         &T::m_nD,
         true,
         false},
        {"Ctrl+Space adds it",
         Qt::Key_Space,
         Qt::ControlModifier,
         &T::m_nD,
         false,
         {&T::m_nC, &T::m_nD},
         &T::m_nD,
         true,
         false},
        {"Ctrl+Space takes it away", Qt::Key_Space, Qt::ControlModifier, &T::m_nC, false, {}, &T::m_nC, true, false},
        {"Left collapses and goes on to the parent",
         Qt::Key_Left,
         Qt::NoModifier,
         &T::m_nA,
         false,
         {&T::m_nC},
         &T::m_nA,
         false,
         true},
        {"Right expands and goes on to the parent",
         Qt::Key_Right,
         Qt::NoModifier,
         &T::m_nA,
         true,
         {&T::m_nC},
         &T::m_nA,
         true,
         true},
        {"Page Down is not the tree's",
         Qt::Key_PageDown,
         Qt::NoModifier,
         &T::m_nC,
         false,
         {&T::m_nC},
         &T::m_nC,
         true,
         true},
    };
    for (const SKey& key : aKeys)
    {
        SCOPED_TRACE(key.szName);
        pTree->expand(row(pTree, m_nA));
        if (key.bCollapseA)
            pTree->collapse(row(pTree, m_nA));
        pTree->selectionModel()->select(row(pTree, m_nC), c_eReplace);
        // NoUpdate moves the current row without touching the selection. For "Ctrl+Space adds it"
        // this gives c selected and d current, and the key then makes the selection {c, d}.
        pTree->selectionModel()->setCurrentIndex(row(pTree, this->*key.pnCurrent), QItemSelectionModel::NoUpdate);
        m_pWitness->m_lstKeys.clear();
        QTest::keyClick(pTree, Qt::Key(key.nKey), key.eModifiers);
        QList<quint64> lstSelected;
        for (quint64 T::*pnId : key.lstSelected)
            lstSelected << this->*pnId;
        // The table lists the folders in reading order, while the comparison needs them in
        // ascending order of id.
        std::sort(lstSelected.begin(), lstSelected.end());
        EXPECT_EQ(selectedIds(pTree), lstSelected);
        EXPECT_EQ(pTree->model()->uniqID(pTree->currentIndex()), QString::number(this->*key.pnCurrentAfter));
        EXPECT_EQ(pTree->isExpanded(row(pTree, m_nA)), key.bAExpanded);
        // For Left the list must be exactly that one key, although the tree has acted on it too;
        // for Down it must be empty.
        EXPECT_EQ(keysLetThrough(), key.bReachesParent ? QList<int>{key.nKey} : QList<int>{});
    }
    EXPECT_TRUE(pTree->keyboardFocus());

    // While the editor is open every key pressed in the tree itself is swallowed.
    pTree->selectionModel()->select(row(pTree, m_nC), c_eReplace);
    pTree->selectionModel()->setCurrentIndex(row(pTree, m_nC), QItemSelectionModel::NoUpdate);
    QTest::keyClick(pTree, Qt::Key_F2);
    ASSERT_TRUE(pTree->isEditing(row(pTree, m_nC)));
    m_pWitness->m_lstKeys.clear();
    // The three differ when no editor is open: Down belongs to the tree and Page Down goes to the
    // parent. Here neither may move the current row or reach the witness, and Delete may not bring
    // up a box.
    for (const Qt::Key eKey : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Delete})
        QTest::keyClick(pTree, eKey);
    EXPECT_EQ(pTree->currentIndex(), row(pTree, m_nC));
    EXPECT_TRUE(m_pWitness->m_lstKeys.isEmpty());
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    closeEditor(pTree, row(pTree, m_nC));
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true}));
}

TEST_F(TreeViewTest, TheAlbumTreeSelectsNestedAlbumsAndLeavesGroupRowsOut)
{
    const quint64 nTrip = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("tv_Поездка"));
    const quint64 nDay = db().addEvent(nTrip, QStringLiteral("tv_День"));
    const quint64 nEvening = db().addEvent(nDay, QStringLiteral("tv_Вечер"));
    CTestTree* pTree = makeTree(COvideraDB::FT_EVENTS, false);
    // Each item is built on its parent's item, from the trip through the day to the evening, so
    // the tree can learn from it which rows to open on the way.
    const FolderItemContainer evening = provider().folderItem(nEvening, provider().folderItem(nDay, albumItem(nTrip)));
    ASSERT_FALSE(evening.isEmpty());
    EXPECT_TRUE(pTree->selectFolder(evening, true, false, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedIds(pTree) == QList<quint64>{nEvening}; }));
    // The trip is the outermost album, so the row above it is a grouping row with no album id to
    // look it up by.
    const QModelIndex group = row(pTree, nTrip).parent();
    ASSERT_TRUE(group.isValid());
    EXPECT_FALSE(group.flags() & Qt::ItemIsSelectable);
    for (const QModelIndex& index : {group, row(pTree, nTrip), row(pTree, nDay)})
        EXPECT_TRUE(pTree->isExpanded(index));

    // The group row joins the selection, its folders do not: there are none.
    pTree->selectionModel()->select(group, c_eAdd);
    EXPECT_EQ(selectedIds(pTree), QList<quint64>{nEvening});

    // A press and release on the group row toggles it and leaves the selection alone; so does Space.
    const QPoint pos = centre(pTree, group);
    QTest::mousePress(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    // The group was open after the deep selection, so this toggle closes it. Space opens it again
    // below, whereas on a folder's row the same key selects.
    EXPECT_FALSE(pTree->isExpanded(group));
    EXPECT_EQ(selectedIds(pTree), QList<quint64>{nEvening});
    pTree->selectionModel()->setCurrentIndex(group, QItemSelectionModel::NoUpdate);
    QTest::keyClick(pTree, Qt::Key_Space);
    EXPECT_TRUE(pTree->isExpanded(group));
    EXPECT_EQ(selectedIds(pTree), QList<quint64>{nEvening});
}
} // namespace
