// The base tree view's other half over the process's catalogue: renaming in place with the frame's actions
// off, deleting after the question, expanding under a resting drag, scrolling a fresh branch into view and
// the saved state; and the selection band picture.

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include "TreeViewFixture.h"

using namespace tz::test;

namespace
{
using TreeViewEditingTest = CTreeViewTest;

// The favourites row is looked up by this text, while tag rows go through the overload that turns
// a number into text. The tests below rely on the row being there and on the tree neither renaming
// nor deleting it.
const QString c_strFavourites = QStringLiteral("8");

// The fixture's CMD_ENABLE_ACTIONS handler appends each request to m_lstActions, so one editing
// session must leave exactly false, true. The list is compared whole, which catches a missing,
// doubled or swapped request.
TEST_F(TreeViewEditingTest, TheInlineEditorHoldsTheFrameActionsOffUntilItCloses)
{
    const quint64 nOne = db().addKeyword(QStringLiteral("te_one"));
    const quint64 nTwo = db().addKeyword(QStringLiteral("te_two"));
    CTestTree* pTree = makeTree(COvideraDB::FT_KEYWORDS, false);
    ASSERT_TRUE(waitRow(pTree, nOne) && waitRow(pTree, nTwo));
    // Asks every top-level row rather than one index, so that an editor opened on the wrong row is
    // noticed too.
    const auto editingAnywhere = [&]
    {
        for (int i = 0; i < pTree->model()->rowCount(); ++i)
        {
            if (pTree->isEditing(pTree->model()->index(i, 0)))
                return true;
        }
        return false;
    };
    // NoUpdate moves the current row and leaves the selection alone, so F2 is tested against the
    // current row. The result is null when no line edit opened on that row.
    const auto f2On = [&](const QModelIndex& index)
    {
        pTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        QTest::keyClick(pTree, Qt::Key_F2);
        return qobject_cast<QLineEdit*>(pTree->indexWidget(index));
    };

    // The favourites are not renamed: nothing opens, nothing is switched.
    EXPECT_EQ(f2On(row(pTree, c_strFavourites)), nullptr);
    // A refused F2 must not even send false: no editor would close later to send the matching
    // true.
    EXPECT_TRUE(m_lstActions.isEmpty());

    // Enter commits the name; Escape keeps the old one. Both give the actions back.
    QLineEdit* pEditor = f2On(row(pTree, nOne));
    // Fatal, because the pointer is used right below.
    ASSERT_NE(pEditor, nullptr);
    EXPECT_TRUE(pTree->isEditing(row(pTree, nOne)));
    EXPECT_EQ(m_lstActions, QList<bool>{false});
    pEditor->setText(QStringLiteral("te_renamed"));
    // The delegate commits and closes on a later pass.
    QTest::keyClick(pEditor, Qt::Key_Return);
    // Waits on the state of the rows and not on pEditor: Qt deletes an editor after closing it, so
    // the pointer is stale until f2On assigns it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editingAnywhere(); }));
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true}));
    EXPECT_FALSE(editingAnywhere());
    // Read from the catalogue, not from the model, so the name is known to have been stored and
    // not merely shown.
    EXPECT_EQ(db().name(nOne, COvideraDB::DBI_FOLDER), QStringLiteral("te_renamed"));
    pEditor = f2On(row(pTree, nOne));
    ASSERT_NE(pEditor, nullptr);
    pEditor->setText(QStringLiteral("te_not_this"));
    QTest::keyClick(pEditor, Qt::Key_Escape);
    // No wait is needed here: the delegate closes on Escape within the key press, whereas Return
    // queues the commit.
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true, false, true}));
    EXPECT_FALSE(editingAnywhere());
    // The text was changed before Escape, so the old name shows that the edit was dropped and not
    // that there was nothing to commit.
    EXPECT_EQ(db().name(nOne, COvideraDB::DBI_FOLDER), QStringLiteral("te_renamed"));

    // Renaming from the menu needs exactly one selected row.
    m_lstActions.clear();
    pTree->selectionModel()->clearSelection();
    // clearSelection() keeps the current row, which is still te_one from f2On. A rename that went
    // by the current row would open an editor here.
    pTree->slot_rename();
    pTree->selectionModel()->select(row(pTree, nOne), c_eAdd);
    pTree->selectionModel()->select(row(pTree, nTwo), c_eAdd);
    pTree->slot_rename();
    EXPECT_FALSE(editingAnywhere());
    EXPECT_TRUE(m_lstActions.isEmpty());
    // Only te_two is selected now, while te_one is still current; the editor on te_two shows that
    // the menu goes by the selection.
    pTree->selectionModel()->select(row(pTree, nTwo), c_eReplace);
    pTree->slot_rename();
    EXPECT_TRUE(pTree->isEditing(row(pTree, nTwo)));
    // Closes the editor before the next step, which clears the pair of requests this session
    // leaves in the list.
    QTest::keyClick(pTree->indexWidget(row(pTree, nTwo)), Qt::Key_Escape);

    // Selected by the browser with the editor asked for: it opens on a later pass.
    m_lstActions.clear();
    // The third argument is the one that treeAtC() passes as false.
    EXPECT_TRUE(pTree->selectFolder(tagItem(nOne), true, true, false));
    // Has to come before anything that runs the event loop, or the editor could already be open.
    EXPECT_FALSE(editingAnywhere());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pTree->isEditing(row(pTree, nOne)); }));
    EXPECT_EQ(selectedIds(pTree), QList<quint64>{nOne});
    QTest::keyClick(pTree->indexWidget(row(pTree, nOne)), Qt::Key_Escape);
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true}));
}

// Covers the two ends of an editor that are neither Return nor Escape: its row disappears, or the
// whole tree is destroyed. In both the actions must come back once, not twice.
TEST_F(TreeViewEditingTest, AnEditorThatGoesWithoutClosingGivesTheActionsBackOnce)
{
    const quint64 nGoing = db().addKeyword(QStringLiteral("te_going"));
    const quint64 nStaying = db().addKeyword(QStringLiteral("te_staying"));
    CTestTree* pTree = makeTree(COvideraDB::FT_KEYWORDS, false);
    ASSERT_TRUE(waitRow(pTree, nGoing) && waitRow(pTree, nStaying));

    // Its row is removed by a re-synchronisation.
    pTree->selectionModel()->setCurrentIndex(row(pTree, nGoing), QItemSelectionModel::NoUpdate);
    QTest::keyClick(pTree, Qt::Key_F2);
    ASSERT_TRUE(pTree->isEditing(row(pTree, nGoing)));
    // This changes the catalogue only. The tree learns of it from notifyFolder(), and the row is
    // asserted gone straight after that call, whereas the request for the actions is given time to
    // arrive.
    ASSERT_TRUE(db().removeFolder(nGoing));
    provider().notifyFolder(COvideraDB::FT_KEYWORDS);
    ASSERT_FALSE(row(pTree, nGoing).isValid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_lstActions.size() == 2; }));
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true}));
    // The wait above ends at the second entry, so a surplus third one would go unseen without this
    // pause.
    QTest::qWait(50);
    EXPECT_EQ(m_lstActions.size(), 2);
    // Keys are the tree's again.
    pTree->selectionModel()->setCurrentIndex(row(pTree, nStaying), QItemSelectionModel::NoUpdate);
    QTest::keyClick(pTree, Qt::Key_PageDown);
    // The witness is the tree's parent and gets the keys the tree lets through. The exact list
    // also shows that the F2 sent earlier did not reach it.
    EXPECT_EQ(m_pWitness->m_lstKeys, QList<int>{Qt::Key_PageDown});

    // The tree goes with the editor open.
    QTest::keyClick(pTree, Qt::Key_F2);
    ASSERT_TRUE(pTree->isEditing(row(pTree, nStaying)));
    // Destroys the witness and with it the tree, its child, so pTree is dead from here on.
    // m_lstActions belongs to the fixture and can still be read; the reset in TearDown() then
    // finds an empty pointer.
    m_pWitness.reset();
    EXPECT_EQ(m_lstActions, (QList<bool>{false, true, false, true}));
}

// The fixture's CMD_DELETE_FOLDERS handler only records the ids and deletes nothing, so the same
// two tags can serve all the cases.
TEST_F(TreeViewEditingTest, TagsAreDeletedThroughTheBusAfterTheQuestion)
{
    const quint64 nRed = db().addKeyword(QStringLiteral("te_red"));
    const quint64 nBlue = db().addKeyword(QStringLiteral("te_blue"));
    CTestTree* pTree = makeTree(COvideraDB::FT_KEYWORDS, false);
    ASSERT_TRUE(waitRow(pTree, nRed) && waitRow(pTree, nBlue));
    // Values copied out of the box while the runner has it, to be checked after the key press has
    // returned.
    struct SBox
    {
        QString strTitle;
        QString strText;
        QMessageBox::Icon eIcon;
        QMessageBox::StandardButtons eButtons;
        QObject* pParent;
    };
    QList<SBox> lstBoxes;
    // The runner captures this by reference, so each case sets its answer without installing
    // another runner.
    QMessageBox::StandardButton eAnswer = QMessageBox::No;
    // The lambda refers to locals of this test, so it may be called only while the body runs. Its
    // result is the pressed button as an int.
    CCmdManager::setMessageBoxRunner(
        [&](QMessageBox& box)
        {
            lstBoxes << SBox{box.windowTitle(), box.text(), box.icon(), box.standardButtons(), box.parent()};
            return int(eAnswer);
        });
    const QString strOne = QStringLiteral("Вы действительно хотите удалить выбранную метку?");
    const QString strMany = QStringLiteral("Вы действительно хотите удалить выбранные метки?");
    struct SCase
    {
        const char* szName;
        QStringList lstSelected;
        QMessageBox::StandardButton eAnswer;
        QString strQuestion; // empty: no box
        QList<quint64> lstDeleted;
    };
    const QString strRed = QString::number(nRed);
    const QString strBlue = QString::number(nBlue);
    // The singular or plural wording follows the number of rows that can be deleted, not of those
    // selected: the favourites with one tag make two rows but ask strOne and delete only te_red.
    // The last case lists its ids in ascending order because the record is sorted before the
    // comparison.
    const SCase aCases[] = {
        {"one tag, answered No", {strRed}, QMessageBox::No, strOne, {}},
        {"the favourites alone", {c_strFavourites}, QMessageBox::Yes, QString(), {}},
        {"the favourites and a tag", {c_strFavourites, strRed}, QMessageBox::Yes, strOne, {nRed}},
        {"two tags", {strRed, strBlue}, QMessageBox::Yes, strMany, {nRed, nBlue}},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        lstBoxes.clear();
        m_lstDeletedTags.clear();
        eAnswer = test.eAnswer;
        pTree->selectionModel()->clearSelection();
        for (const QString& strId : test.lstSelected)
            pTree->selectionModel()->select(row(pTree, strId), c_eAdd);
        // Delete acts on the selection, wherever the current row is.
        pTree->selectionModel()->setCurrentIndex(
            row(pTree, test.lstSelected.contains(c_strFavourites) ? strBlue : c_strFavourites),
            QItemSelectionModel::NoUpdate);
        QTest::keyClick(pTree, Qt::Key_Delete);
        // Fatal, since the checks below read lstBoxes[0]. The favourites alone must not raise a
        // question at all.
        ASSERT_EQ(lstBoxes.size(), test.strQuestion.isEmpty() ? 0 : 1);
        // The order of the ids within a request is not part of the test.
        std::sort(m_lstDeletedTags.begin(), m_lstDeletedTags.end());
        EXPECT_EQ(m_lstDeletedTags, test.lstDeleted);
        if (lstBoxes.isEmpty())
            continue;
        EXPECT_EQ(lstBoxes[0].strTitle, QStringLiteral("Удаление"));
        EXPECT_EQ(lstBoxes[0].strText, test.strQuestion);
        EXPECT_EQ(lstBoxes[0].eIcon, QMessageBox::Question);
        EXPECT_EQ(lstBoxes[0].eButtons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(lstBoxes[0].pParent, pTree);
        // No leaves the selection; Yes selects the top level's parent, which is no row.
        EXPECT_EQ(pTree->selectionModel()->selectedIndexes().size(),
                  test.eAnswer == QMessageBox::Yes ? 0 : int(test.lstSelected.size()));
    }
}

// These deletions do not pass through the tag command: the test follows them through the recorded
// trash, the disk and the catalogue.
TEST_F(TreeViewEditingTest, DiskFoldersAndAlbumsAreRemovedByTheirParents)
{
    makeFolders();
    CTestTree* pTree = treeAtC();
    // Ids are named by pointers to fixture members and read with this->* when the case runs, so
    // one table serves both the selection and the expected result.
    struct SCase
    {
        const char* szName;
        QList<quint64 CTreeViewTest::*> lstSelected;
        quint64 CTreeViewTest::*pnCurrent;
        QMessageBox::StandardButton eAnswer;
        const char* szQuestion;
        QStringList lstTrashed;
        quint64 CTreeViewTest::*pnSelectedAfter;
    };
    using T = CTreeViewTest;
    // The order matters, because the cases share one tree and one set of folders. The first leaves
    // d in place, the second trashes it, and the third trashes b with the c still inside; run
    // earlier, the third would take d away from the others.
    const SCase aCases[] = {
        {"answered No", {&T::m_nD}, &T::m_nC, QMessageBox::No, "выбранную папку", {}, &T::m_nD},
        // The current row is c: the selected d goes, and its parent is selected.
        {"answered Yes", {&T::m_nD}, &T::m_nC, QMessageBox::Yes, "выбранную папку", {"vol/a/b/d"}, &T::m_nB},
        // c goes with b: it is not removed a second time through its removed parent.
        {"a folder with its selected descendant",
         {&T::m_nB, &T::m_nC},
         &T::m_nA,
         QMessageBox::Yes,
         "выбранную папку",
         {"vol/a/b"},
         &T::m_nA},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        m_lstBoxes.clear();
        m_lstTrashed.clear();
        m_eAnswer = test.eAnswer;
        pTree->selectionModel()->clearSelection();
        for (quint64 T::*pnId : test.lstSelected)
            pTree->selectionModel()->select(row(pTree, this->*pnId), c_eAdd);
        pTree->selectionModel()->setCurrentIndex(row(pTree, this->*test.pnCurrent), QItemSelectionModel::NoUpdate);
        QTest::keyClick(pTree, Qt::Key_Delete);
        ASSERT_EQ(m_lstBoxes.size(), 1);
        // A recorded box is its title and text joined by a bar, so szQuestion holds only the words
        // that could vary between cases.
        EXPECT_EQ(m_lstBoxes[0], QStringLiteral("Удаление|Вы действительно хотите удалить ") +
                                     QString::fromUtf8(test.szQuestion) + "?");
        QStringList lstTrashed;
        for (const QString& strRelative : test.lstTrashed)
            lstTrashed << path(strRelative);
        // Compared as a whole: for b and c selected together exactly one path, that of b, may have
        // been trashed.
        EXPECT_EQ(m_lstTrashed, lstTrashed);
        for (const QString& strPath : lstTrashed)
            EXPECT_FALSE(QFileInfo::exists(strPath)) << qPrintable(strPath);
        // No keeps d selected. Yes moves to the parent of what went: from d to b, and from b with
        // c to a.
        EXPECT_EQ(selectedIds(pTree), QList<quint64>{this->*test.pnSelectedAfter});
    }

    // Two disk folders are asked for together; an album goes through its parent too.
    const quint64 nX = folder(QStringLiteral("vol/x"));
    const quint64 nY = folder(QStringLiteral("vol/y"));
    // The two folders were made after the tree had loaded vol, so their rows appear only once the
    // provider is told that vol has changed.
    provider().notifyFolder(m_nVol);
    ASSERT_TRUE(waitRow(pTree, nX) && waitRow(pTree, nY));
    m_lstBoxes.clear();
    m_eAnswer = QMessageBox::Yes;
    pTree->selectionModel()->select(row(pTree, nX), c_eReplace);
    pTree->selectionModel()->select(row(pTree, nY), c_eAdd);
    pTree->slot_deleteFolders();
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Удаление|Вы действительно хотите удалить выбранные папки?")});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("vol/x"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("vol/y"))));

    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("te_Альбом"));
    // makeTree() destroys the previous witness together with the disk tree, so the old pointer
    // must not be kept. m_eAnswer is still Yes from the step above.
    pTree = makeTree(COvideraDB::FT_EVENTS, false);
    ASSERT_TRUE(waitRow(pTree, nAlbum));
    m_lstBoxes.clear();
    pTree->selectionModel()->select(row(pTree, nAlbum), c_eReplace);
    pTree->slot_deleteFolders();
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Удаление|Вы действительно хотите удалить выбранный альбом?")});
    EXPECT_FALSE(db().folderExists(nAlbum));
    // Never cleared in this test, so it speaks for the disk folders as well as for the album.
    EXPECT_TRUE(m_lstDeletedTags.isEmpty());
}

// Follows a new folder from the disk to the catalogue and on to the request that selects it with
// the editor open, which is how the user gets to name it.
TEST_F(TreeViewEditingTest, ANewFolderIsMadeUnderTheSelectedOne)
{
    makeFolders();
    CTestTree* pTree = treeAtC();
    pTree->slot_addNewItem();
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("vol/a/b/c/Новая папка"))).isDir());
    // The list is not cleared after treeAtC(), so a single entry also shows that selecting c there
    // added none.
    ASSERT_EQ(m_lstSelections.size(), 1);
    // The id is looked up by path, so the folder must be in the catalogue too and not only on the
    // disk.
    EXPECT_EQ(m_lstSelections[0].nFolderId, db().folderID(path(QStringLiteral("vol/a/b/c/Новая папка"))));
    EXPECT_TRUE(m_lstSelections[0].bStartEditor);
}

// No real drag runs: the events are built by hand and sent to the viewport, so the test alone
// decides when the drag moves and when it rests.
TEST_F(TreeViewEditingTest, ARestingDragExpandsTheRowUnderIt)
{
    makeFolders();
    CTestTree* pTree = treeAtC();
    QWidget* pViewport = pTree->viewport();
    // The events keep only a pointer to this object, so it has to outlive all of them.
    QMimeData mime;
    // Pictures from the list: Qt delivers the moves of a drag only to a widget that took its entry.
    const QString strPictures = QStringLiteral("copy,9,1");
    mime.setData(QStringLiteral("image/indexes"), strPictures.toLatin1());
    const auto send = [&](QEvent::Type eType, const QPoint& pos)
    {
        switch (eType)
        {
        case QEvent::DragEnter:
        {
            QDragEnterEvent event(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pViewport, &event);
            break;
        }
        case QEvent::DragMove:
        {
            QDragMoveEvent event(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pViewport, &event);
            break;
        }
        case QEvent::DragLeave:
        {
            QDragLeaveEvent event;
            QApplication::sendEvent(pViewport, &event);
            break;
        }
        // Stands for QEvent::Drop, the one other type this test sends.
        default:
        {
            QDropEvent event(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pViewport, &event);
            break;
        }
        }
    };
    // Worked out afresh on each call, as rows shift when a branch opens or closes. The real cursor
    // is moved along, so code that asks QCursor finds the same place as code that reads the event.
    const auto over = [&](quint64 nId)
    {
        const QPoint pos = centre(pTree, row(pTree, nId));
        QCursor::setPos(pViewport->mapToGlobal(pos));
        return pos;
    };
    // Collects all hovered rows among the five folders, so a highlight left behind on an earlier
    // row shows up as a second id.
    const auto hovered = [&]
    {
        QList<quint64> lstIds;
        for (const quint64 nId : {m_nVol, m_nA, m_nB, m_nC, m_nD})
        {
            if (pTree->isHovered(row(pTree, nId)))
                lstIds << nId;
        }
        return lstIds;
    };

    // Leaving before the wait ends, or moving all the time, expands nothing.
    pTree->collapse(row(pTree, m_nA));
    send(QEvent::DragEnter, over(m_nA));
    send(QEvent::DragMove, over(m_nA));
    send(QEvent::DragLeave, QPoint());
    EXPECT_TRUE(hovered().isEmpty());
    // The check below means something only while this pause is longer than the resting delay; a
    // longer delay would need a longer pause.
    QTest::qWait(700);
    EXPECT_FALSE(pTree->isExpanded(row(pTree, m_nA)));
    send(QEvent::DragEnter, over(m_nA));
    // The x offset runs 0, 1, 0, 1, 0, 1, a move every 150 ms for 900 ms in all. That is longer
    // than the pause above, so a delay that the moves did not restart would have run out.
    for (int i = 0; i < 6; ++i)
    {
        send(QEvent::DragMove, over(m_nA) + QPoint(i % 2, 0));
        QTest::qWait(150);
    }
    EXPECT_FALSE(pTree->isExpanded(row(pTree, m_nA)));

    // Resting: the row opens; the hovered row follows the drag and is gone after the drop.
    send(QEvent::DragMove, over(m_nA));
    EXPECT_EQ(hovered(), QList<quint64>{m_nA});
    // No further move is sent while waiting: this is the rest that opens the row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pTree->isExpanded(row(pTree, m_nA)); }));
    EXPECT_TRUE(inView(pTree, row(pTree, m_nB)));
    grabTree(pTree, QStringLiteral("tree_base_drag"));
    send(QEvent::DragMove, over(m_nVol));
    EXPECT_EQ(hovered(), QList<quint64>{m_nVol});
    send(QEvent::Drop, over(m_nVol));
    EXPECT_TRUE(hovered().isEmpty());
    // One drop must make one import, aimed at the row under the drop and carrying the list's text
    // unchanged.
    ASSERT_EQ(m_lstImports.size(), 1);
    EXPECT_EQ(m_lstImports[0], qMakePair(m_nVol, strPictures));
}

// Expanding a row near the bottom must scroll by one of two rules: just far enough to show the
// last child if the branch fits, or until the row itself is at the top if it does not.
TEST_F(TreeViewEditingTest, AFreshlyExpandedBranchIsScrolledIntoView)
{
    const quint64 nFew = folder(QStringLiteral("vol/few"));
    const quint64 nMany = folder(QStringLiteral("vol/many"));
    for (int i = 0; i < 30; ++i)
    {
        // Padded to two digits, m00 to m29, so that sorting by text and by number agree.
        folder(QStringLiteral("vol/many/m%1").arg(i, 2, 10, QLatin1Char('0')));
        if (i < 3)
            folder(QStringLiteral("vol/few/f%1").arg(i));
    }
    struct SCase
    {
        const char* szName;
        quint64 nFolder;
        bool bRowToTop; // else the last child ends 5 px above the bottom
    };
    const SCase aCases[] = {
        {"three children", nFew, false},
        {"thirty children", nMany, true},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        // A new tree for each case, so no expansion or scroll position carries over. It is kept
        // low so that thirty children cannot fit.
        CTestTree* pTree = diskTree(QSize(320, 150));
        EXPECT_TRUE(pTree->selectFolder(folderItem(test.nFolder), true, false, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return selectedIds(pTree) == QList<quint64>{test.nFolder}; }));
        QTest::qWait(600); // the animations of the way down are over
        const QModelIndex index = row(pTree, test.nFolder);
        const QRect view = pTree->viewport()->rect();
        ASSERT_TRUE(inView(pTree, index));
        // With the row higher up, three children might fit without any scrolling, and the wait for
        // the scroll bar below would run out.
        ASSERT_GT(pTree->visualRect(index).top(), view.height() / 2) << "near the bottom";
        const int nBefore = pTree->verticalScrollBar()->value();
        pTree->expand(index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pTree->verticalScrollBar()->value() != nBefore; }));
        // The wait above ends at the first change of the value; this lets the scroll reach its
        // final position.
        QTest::qWait(100);
        // Looked up again because a QModelIndex should not be kept across passes of the event
        // loop, in which the model may change.
        const QModelIndex expanded = row(pTree, test.nFolder);
        const int nChildren = pTree->model()->rowCount(expanded);
        ASSERT_EQ(nChildren, test.nFolder == nMany ? 30 : 3);
        if (test.bRowToTop)
            EXPECT_EQ(pTree->visualRect(expanded).top(), view.top());
        else
            EXPECT_EQ(pTree->visualRect(pTree->model()->index(nChildren - 1, 0, expanded)).bottom(), view.bottom() - 5);
    }
}

// A state is a list with one entry per selected row, each entry being the ids on the way down to
// that row. This is what lets a tree with nothing loaded find the rows again.
TEST_F(TreeViewEditingTest, TheSavedStateNamesRowsAndComesBackOnAFreshTree)
{
    makeFolders();
    CTestTree* pTree = diskTree();
    // Nothing selected: an empty list, which restores nothing; a text is no state.
    const QVariant empty = pTree->saveState();
    // Checked first, because toList() gives an empty list for a variant of another type as well.
    EXPECT_EQ(empty.typeId(), QMetaType::QVariantList);
    EXPECT_TRUE(empty.toList().isEmpty());
    EXPECT_FALSE(pTree->restoreState(empty));
    EXPECT_FALSE(pTree->restoreState(QVariant(QStringLiteral("__v_Root_1"))));

    // One folder under the root folder.
    ASSERT_TRUE(waitRow(pTree, m_nComputer));
    pTree->selectionModel()->select(row(pTree, m_nComputer), c_eReplace);
    // Compared literally, since states that have already been saved depend on this form. The row's
    // own id comes last.
    EXPECT_EQ(pTree->saveState(), QVariant(QVariantList{QStringList{"__v_Root_1", "1", QString::number(m_nComputer)}}));

    // Two deep folders come back on a tree that has loaded nothing yet.
    pTree = treeAtC();
    pTree->selectionModel()->select(row(pTree, m_nD), c_eAdd);
    const QVariant state = pTree->saveState();
    ASSERT_EQ(state.toList().size(), 2);
    bool bRestored = false;
    // The callback runs before makeTree() shows the tree and waits for its window, so the state is
    // given to a tree whose event loop has not run yet. The variant does not depend on the old
    // tree, which makeTree() destroys first.
    pTree = makeTree(COvideraDB::FT_DESKTOP, true, QSize(320, 400),
                     [&](CTestTree* pFresh) { bRestored = pFresh->restoreState(state); });
    EXPECT_TRUE(bRestored);
    QSignalSpy spy(pTree, &TREE::CTreeAbstractView::signal_foldersSelected);
    // A true result does not mean that the rows are selected already; they may follow as the
    // levels load, so the selection is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedIds(pTree) == (QList<quint64>{m_nC, m_nD}); }));
    for (const quint64 nId : {m_nComputer, m_nVol, m_nA, m_nB})
        EXPECT_TRUE(pTree->isExpanded(row(pTree, nId))) << nId;
    ASSERT_TRUE(spy.wait());
    // Only the last announcement is compared, as an earlier one could carry part of the selection.
    EXPECT_EQ(announced(spy, spy.count() - 1), (QList<quint64>{m_nC, m_nD}));
}

// Uses no fixture and no catalogue. The pixmap cache belongs to the whole process, so it is
// emptied first to keep pictures drawn elsewhere out of the comparison.
TEST(TreeSelectorPixmap, BandsAreCachedBySizeBandHeightAndColour)
{
    QPixmapCache::clear();
    const QColor colour(30, 120, 200);
    const QPixmap band = g_treeSelectorPixmap(QRect(4, 9, 60, 20), 10, colour);
    // The rectangle differs from the first in position only. Equal cache keys mean the same
    // picture was handed out, so the position must not be part of what it is cached under.
    EXPECT_EQ(g_treeSelectorPixmap(QRect(0, 0, 60, 20), 10, colour).cacheKey(), band.cacheKey());
    ASSERT_EQ(band.size(), QSize(60, 20));
    const QImage image = band.toImage();
    // Inset by 5 pixels at the top and the bottom.
    EXPECT_EQ(qAlpha(image.pixel(20, 4)), 0);
    EXPECT_EQ(image.pixel(20, 5), QColor(colour).rgba());
    EXPECT_EQ(image.pixel(20, 14), QColor(colour).rgba());
    EXPECT_EQ(qAlpha(image.pixel(20, 15)), 0);
    // The right end is a point at mid-height.
    EXPECT_EQ(qAlpha(image.pixel(59, 6)), 0);
    // Some cover is enough at the tip; unlike the body of the band, it is not required to have the
    // full colour.
    EXPECT_GT(qAlpha(image.pixel(59, 10)), 0);

    // Another band height, another colour: other pictures.
    const QPixmap thin = g_treeSelectorPixmap(QRect(0, 0, 60, 20), 4, colour);
    EXPECT_NE(thin.cacheKey(), band.cacheKey());
    EXPECT_EQ(qAlpha(thin.toImage().pixel(20, 7)), 0);
    EXPECT_EQ(qAlpha(thin.toImage().pixel(20, 8)), 255);
    // Size and band height match the first picture, so the colour alone has to tell the two apart.
    EXPECT_NE(g_treeSelectorPixmap(QRect(0, 0, 60, 20), 10, Qt::red).cacheKey(), band.cacheKey());
}
} // namespace
