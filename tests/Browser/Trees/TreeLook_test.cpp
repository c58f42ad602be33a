// The folder tree and the album tree over the process's catalogue: the row bands of the common look, the
// rows of each tree, their menus, the folder-name editor, the album tree's hint, properties and orders.

#include <QApplication>
#include <QContextMenuEvent>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <functional>

#include <gtest/gtest.h>

#include "Trees/CTreeEvents.h"
#include "Trees/CTreeExplorer.h"
#include "Trees/CTreeTags.h"
#include "TreeViewFixture.h"

using namespace tz::test;

namespace
{
using TreeLookTest = CTreeViewTest;

TEST_F(TreeLookTest, BandsGoBehindSelectedThenHoveredThenCurrentRowsAcrossTheWidget)
{
    makeFolders();
    auto* pTree = makeReal<TREE::CTreeExplorer>();
    // The last folder of the chain is c, so m_nC becomes the selected row while its ancestors are
    // open and visible.
    ASSERT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedIds(pTree).size() == 1; }));
    // Gives the opening animation time to end, so that visualRect yields the final positions of
    // the rows.
    QTest::qWait(600);
    const QRgb selected = QColor(188, 217, 245).rgb();
    const QRgb hovered = QColor(202, 224, 249).rgb();
    // Sampled 2 pixels from the right edge, and later at x = 1 as well. A band drawn just behind
    // the name would miss these points.
    const int nRight = pTree->viewport()->width() - 2;
    const auto y = [&](quint64 nId) { return pTree->visualRect(row(pTree, nId)).center().y(); };
    const auto hover = [&](quint64 nId)
    {
        const QPointF pos(5, y(nId));
        // The event is sent straight to the viewport, so the test does not depend on where the
        // real pointer is.
        QHoverEvent event(QEvent::HoverMove, pos, pTree->viewport()->mapToGlobal(pos), QPointF());
        QApplication::sendEvent(pTree->viewport(), &event);
    };
    // Selected, across the widget; hovered too, it stays the selected colour.
    EXPECT_EQ(pixelAt(pTree, nRight, y(m_nC)), selected);
    EXPECT_EQ(pixelAt(pTree, 1, y(m_nC)), selected);
    hover(m_nC);
    EXPECT_EQ(pixelAt(pTree, nRight, y(m_nC)), selected);
    hover(m_nD);
    EXPECT_EQ(pixelAt(pTree, nRight, y(m_nD)), hovered);
    // B is neither selected nor hovered at this point, so its pixel serves as the unbanded colour
    // for the later comparisons.
    const QRgb plain = pixelAt(pTree, nRight, y(m_nB));
    EXPECT_NE(plain, hovered);
    // The current row is banded only while the keyboard is in use.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pTree->viewport(), &leave);
    // NoUpdate moves the current row and leaves the selection on c. A current row set from code
    // must not be banded.
    pTree->selectionModel()->setCurrentIndex(row(pTree, m_nB), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(pixelAt(pTree, nRight, y(m_nB)), plain);
    // The key moves the current row from B up to A and puts the keyboard in use. A must show the
    // current colour, not the selected one.
    QTest::keyClick(pTree, Qt::Key_Up);
    EXPECT_EQ(pixelAt(pTree, nRight, y(m_nA)), QColor(202, 224, 249).rgb());
    // Losing the focus ends the keyboard use: A stays current but loses its band.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(pTree, &focusOut);
    EXPECT_EQ(pixelAt(pTree, nRight, y(m_nA)), plain);
    grabWidget(pTree, QStringLiteral("tree_explorer_bands"));
}

// Each tree with a selected, a hovered and a current row (ids), and its three band colours.
TEST_F(TreeLookTest, EachTreeBandsItsRowsInItsOwnColoursAndTheCurrentRowOnlyWhenTheKeyboardBroughtTheFocus)
{
    makeFolders();
    const quint64 nSea = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("lk_Море"));
    const quint64 nHills = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("lk_Горы"));
    const quint64 nRed = db().addKeyword(QStringLiteral("lk_red"));
    const quint64 nBlue = db().addKeyword(QStringLiteral("lk_blue"));
    const quint64 nGreen = db().addKeyword(QStringLiteral("lk_green"));
    struct SCase
    {
        const char* szName;
        // These functions return a tree, so they check with EXPECT: a failing ASSERT needs a
        // function that returns void. A row that did not arrive is caught by the ASSERT on the
        // indexes below.
        std::function<TREE::CTreeAbstractView*()> fnMake;
        std::function<QList<QModelIndex>(TREE::CTreeAbstractView*)> fnRows; // selected, hovered, current
        // In each case the hovered and current colours are equal, so the test has to end the hover
        // before it looks for the current row's band.
        QColor clrSelected, clrHovered, clrCurrent;
    };
    const SCase aCases[] = {
        {"folders",
         [&]
         {
             auto* pTree = makeReal<TREE::CTreeExplorer>();
             EXPECT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
             EXPECT_TRUE(waitRow(pTree, m_nD));
             return pTree;
         },
         [&](TREE::CTreeAbstractView* pTree) {
             return QList<QModelIndex>{row(pTree, m_nC), row(pTree, m_nD), row(pTree, m_nB)};
         },
         QColor(188, 217, 245), QColor(202, 224, 249), QColor(202, 224, 249)},
        {"albums",
         [&]
         {
             auto* pTree = makeReal<TREE::CTreeEvents>();
             EXPECT_TRUE(waitRow(pTree, nSea) && waitRow(pTree, nHills));
             // Album rows sit under a group row, and a row below a closed parent has an empty
             // visualRect. The group must be open before the pixels of its albums can be read.
             pTree->expand(row(pTree, nSea).parent());
             return pTree;
         },
         [&](TREE::CTreeAbstractView* pTree) {
             return QList<QModelIndex>{row(pTree, nSea), row(pTree, nHills), row(pTree, nSea).parent()};
         },
         QColor(202, 184, 222), QColor(221, 208, 234), QColor(221, 208, 234)},
        {"tags",
         [&]
         {
             // Without the window's filter line: logged, and of no matter to the look.
             auto* pTree = makeReal<TREE::CTreeTags>();
             EXPECT_TRUE(waitRow(pTree, nRed) && waitRow(pTree, nBlue) && waitRow(pTree, nGreen));
             return pTree;
         },
         [&](TREE::CTreeAbstractView* pTree) {
             return QList<QModelIndex>{row(pTree, nRed), row(pTree, nBlue), row(pTree, nGreen)};
         },
         QColor(241, 217, 170), QColor(244, 228, 190), QColor(244, 228, 190)},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        TREE::CTreeAbstractView* pTree = test.fnMake();
        QTest::qWait(600); // the expansions' animations are over
        const QList<QModelIndex> lstRows = test.fnRows(pTree);
        ASSERT_EQ(lstRows.size(), 3);
        for (const QModelIndex& index : lstRows)
            ASSERT_TRUE(index.isValid());
        // Looks the rows up again at each call, so the position is taken from the tree as it is at
        // that moment.
        const auto y = [&](int i) { return pTree->visualRect(test.fnRows(pTree).at(i)).center().y(); };
        const int nRight = pTree->viewport()->width() - 2;
        const auto colourAt = [&](int i) { return QColor(pixelAt(pTree, nRight, y(i))); };
        pTree->selectionModel()->select(lstRows.at(0), c_eReplace);
        // With the selection on row 0, the current row on row 2 and the hover on row 1, the three
        // states fall on different rows and cannot hide one another.
        pTree->selectionModel()->setCurrentIndex(lstRows.at(2), QItemSelectionModel::NoUpdate);
        const QPointF pos(5, y(1));
        QHoverEvent hover(QEvent::HoverMove, pos, pTree->viewport()->mapToGlobal(pos), QPointF());
        QApplication::sendEvent(pTree->viewport(), &hover);
        EXPECT_EQ(colourAt(0), test.clrSelected);
        EXPECT_EQ(colourAt(1), test.clrHovered);
        // Read while the row is current but the focus did not come by keyboard, so this is the
        // plain background that the later checks compare with.
        const QColor clrPlain = colourAt(2);
        EXPECT_NE(clrPlain, test.clrCurrent);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pTree->viewport(), &leave);
        EXPECT_EQ(colourAt(1), clrPlain);

        // The current row is banded after focus by Tab or Backtab, not after focus by the mouse.
        const std::pair<Qt::FocusReason, bool> aFocus[] = {
            {Qt::TabFocusReason, true},
            {Qt::BacktabFocusReason, true},
            {Qt::MouseFocusReason, false},
            {Qt::OtherFocusReason, false},
        };
        for (const auto& [eReason, bBanded] : aFocus)
        {
            SCOPED_TRACE(int(eReason));
            // Sending the event directly chooses the focus reason and does not depend on the
            // window being active.
            QFocusEvent focusIn(QEvent::FocusIn, eReason);
            QApplication::sendEvent(pTree, &focusIn);
            EXPECT_EQ(colourAt(2), bBanded ? test.clrCurrent : clrPlain);
            // Returns the tree to the unbanded state, so that no case inherits the band of the one
            // before it.
            QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(pTree, &focusOut);
            EXPECT_EQ(colourAt(2), clrPlain);
        }
        // The focus changes must not have touched the selected row's band.
        EXPECT_EQ(colourAt(0), test.clrSelected);
    }
}

TEST_F(TreeLookTest, FolderRowsMeasureTheNameAndTheCountAndNeverCutTheCount)
{
    makeFolders();
    // Two pictures give c the count "(2)", while d has none. This covers both forms of the size
    // hint.
    picture(QStringLiteral("vol/a/b/c"), QStringLiteral("look1.jpg"));
    picture(QStringLiteral("vol/a/b/c"), QStringLiteral("look2.jpg"));
    // Narrow: the wanted width is larger than the room.
    auto* pTree = makeReal<TREE::CTreeExplorer>(QSize(40, 300));
    ASSERT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(pTree, m_nC).isValid() && row(pTree, m_nD).isValid(); }));
    auto* pDelegate = dynamic_cast<CTreeDelegate_Explorer*>(pTree->itemDelegate());
    ASSERT_NE(pDelegate, nullptr);
    const QFontMetrics metrics(pTree->font());
    ASSERT_EQ(row(pTree, m_nC).data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt(), 2);
    // The hint measures the name, the letters "WW" as room between the two parts, and the count,
    // then adds 15 pixels. For a folder without pictures, like d below, the gap and the count drop
    // out.
    EXPECT_EQ(pDelegate->sizeHint(QStyleOptionViewItem(), row(pTree, m_nC)),
              QSize(metrics.boundingRect(QStringLiteral("cWW(2)")).width() + 15, 17));
    EXPECT_EQ(pDelegate->sizeHint(QStyleOptionViewItem(), row(pTree, m_nD)),
              QSize(metrics.boundingRect(QStringLiteral("d")).width() + 15, 17));

    // A name far wider than the row: the grey count is drawn whole inside the row, the name cut before it.
    const quint64 nLong = folder(QStringLiteral("vol/a/b/c/a folder whose name is much longer than the row"));
    picture(QStringLiteral("vol/a/b/c/a folder whose name is much longer than the row"), QStringLiteral("l.jpg"));
    // The folder was added after the tree had loaded, so its parent has to announce a change
    // before the new row can appear.
    provider().notifyFolder(m_nC);
    pTree->expand(row(pTree, m_nC));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(pTree, nLong).isValid(); }));
    // Painting into an image of a chosen size leaves out the view and lets the test read every
    // pixel. Its height is the 17 pixels of the size hint.
    QImage image(160, 17, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    // Neither selected nor hovered, so no band is expected and any pixel that is not white counts
    // as text.
    option.state = QStyle::State_Enabled;
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        pDelegate->paint(&painter, option, row(pTree, nLong));
    }
    int nGrey = 0;
    int nLastInk = -1;
    // Columns are scanned from left to right, so the last assignment to nLastInk leaves the
    // rightmost column with ink. It stays -1 if nothing was drawn.
    for (int x = 0; x < image.width(); ++x)
    {
        for (int yy = 0; yy < image.height(); ++yy)
        {
            const QColor colour = image.pixelColor(x, yy);
            if (colour == Qt::white)
                continue;
            nLastInk = x;
            // Counts neutral greys with a value from 137 to 151. Requiring equal channels leaves
            // out tinted pixels at the edges of letters.
            if (qAbs(colour.red() - 144) < 8 && colour.red() == colour.green() && colour.green() == colour.blue())
                ++nGrey;
        }
    }
    EXPECT_GT(nGrey, 10);
    // 6 pixels kept free on the right, and 6 more for the text.
    EXPECT_LT(nLastInk, image.width() - 6 - 6 + 1);
}

TEST_F(TreeLookTest, TheFolderMenuOffersWhatTheSelectionAllows)
{
    makeFolders();
    auto* pTree = makeReal<TREE::CTreeExplorer>();
    ASSERT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(pTree, m_nD).isValid(); }));
    const QString strTitle = QStringLiteral("Проводник");
    const QString strCreate = QStringLiteral("Создать папку");
    const QString strRename = QStringLiteral("Переименовать папку");
    const QString strDelete = QStringLiteral("Удалить папку");
    struct SCase
    {
        const char* szName;
        QStringList lstSelected;
        QStringList lstEntries;
    };
    const QString c = QString::number(m_nC), d = QString::number(m_nD), vol = QString::number(m_nVol);
    // Creating is offered in every case. The root and a volume can be neither renamed nor deleted,
    // and renaming needs exactly one folder. In the last case deleting is still offered although
    // the first selected row is the root, so the whole selection has to be looked at.
    const SCase aCases[] = {
        {"nothing selected", {}, {strTitle, strCreate}},
        {"the desktop root", {QStringLiteral("1")}, {strTitle, strCreate, "-"}},
        {"a whole volume", {vol}, {strTitle, strCreate, "-"}},
        {"one folder", {c}, {strTitle, strCreate, "-", strRename, strDelete}},
        {"two folders", {c, d}, {strTitle, strCreate, "-", strDelete}},
        {"the desktop root first, then a folder", {QStringLiteral("1"), c}, {strTitle, strCreate, "-", strDelete}},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        // Rows are added one by one in the listed order, because the last case depends on the root
        // being selected first.
        pTree->selectionModel()->clearSelection();
        for (const QString& strId : test.lstSelected)
            pTree->selectionModel()->select(row(pTree, strId), c_eAdd);
        EXPECT_EQ(menuAt(pTree->viewport(), QPoint(5, 5)), test.lstEntries);
    }

    // "Создать папку" makes the folder on the disk and in the catalogue and has it selected for renaming.
    pTree->selectionModel()->select(row(pTree, m_nD), c_eReplace);
    menuAt(pTree->viewport(), QPoint(5, 5), strCreate);
    const QString strNew = path(QStringLiteral("vol/a/b/d/Новая папка"));
    EXPECT_TRUE(QFileInfo(strNew).isDir());
    // Exactly one request in the whole test: opening the menus above without choosing an entry
    // asked for no selection.
    ASSERT_EQ(m_lstSelections.size(), 1);
    // Looking the id up by the disk path ties the two sides together: the folder to be selected is
    // the one that was created.
    EXPECT_EQ(m_lstSelections[0].nFolderId, db().folderID(strNew));
    EXPECT_TRUE(m_lstSelections[0].bStartEditor);
}

TEST_F(TreeLookTest, TheNameEditorKeepsForbiddenCharactersOutAndTheProviderRefusesBadNames)
{
    makeFolders();
    auto* pTree = makeReal<TREE::CTreeExplorer>();
    ASSERT_TRUE(pTree->selectFolder(m_lstChain.last(), true, false, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(pTree, m_nD).isValid(); }));
    // Makes c current without changing the selection and starts editing with F2. indexWidget
    // returns the open editor, and the cast gives null if none was opened. The row is looked up at
    // each call, since the test opens the editor several times.
    const auto open = [&]
    {
        pTree->selectionModel()->setCurrentIndex(row(pTree, m_nC), QItemSelectionModel::NoUpdate);
        QTest::keyClick(pTree, Qt::Key_F2);
        return qobject_cast<QLineEdit*>(pTree->indexWidget(row(pTree, m_nC)));
    };
    QLineEdit* pEditor = open();
    ASSERT_NE(pEditor, nullptr);
    EXPECT_EQ(pEditor->text(), QStringLiteral("c"));
    EXPECT_EQ(pEditor->styleSheet(),
              QStringLiteral("QLineEdit{border: 1px solid lightGray; background-color: white; font: 13px Arial;}"));
    // Places the cursor behind "c". The refused ":" must leave it at 1, not at 2 where typing
    // would have moved it.
    pEditor->setCursorPosition(1);
    QTest::keyClick(pEditor, ':');
    EXPECT_EQ(pEditor->text(), QStringLiteral("c"));
    EXPECT_EQ(pEditor->cursorPosition(), 1);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Имя не должно содержать следующих знаков:\n \\ / : * ? \" < > |"));
    QTest::keyClick(pEditor, 'x');
    EXPECT_EQ(pEditor->text(), QStringLiteral("cx"));
    // An accepted character takes the hint away. QToolTip hides with a short delay, hence the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    // A paste with a forbidden character anywhere in it gives back the whole text before it.
    pEditor->insert(QStringLiteral("yy*z"));
    EXPECT_EQ(pEditor->text(), QStringLiteral("cx"));
    // Escape drops the edit, so the folder is still called "c" for the cases below.
    QTest::keyClick(pEditor, Qt::Key_Escape);

    // What reaches the provider anyway is refused with its message; the disk stays as it was.
    struct SCase
    {
        const char* szName;
        QString strName;
        QString strBox;
    };
    const QString strFailed =
        QStringLiteral("Сообщение|Не удалось переименовать директорию, возможно стоит защита от записи");
    const QString strTaken =
        QStringLiteral("Внимание|Директория с таким именем уже существует, пожалуйста, задайте другое имя");
    // The names are resolved against the parent vol/a/b: ".." leads to vol/a and "d" to the
    // sibling, and both exist. "a/b" would need a directory vol/a/b/a, so the rename itself fails.
    const SCase aCases[] = {
        {"a slash", QStringLiteral("a/b"), strFailed},
        // It names a folder that exists.
        {"the parent", QStringLiteral(".."), strTaken},
        {"a sibling's name", QStringLiteral("d"), strTaken},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        // Drops the previous case's message, so the comparison below also proves that exactly one
        // box was shown.
        m_lstBoxes.clear();
        pEditor = open();
        ASSERT_NE(pEditor, nullptr);
        {
            // With its signals blocked, the editor does not take the text back, so a name with a
            // forbidden character gets past it to the provider.
            const QSignalBlocker blocker(pEditor);
            pEditor->setText(test.strName);
        }
        QTest::keyClick(pEditor, Qt::Key_Return);
        // The indexes and the disk are looked at after the editor has closed, when the rename
        // attempt is over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pTree->isEditing(row(pTree, m_nC)); }));
        EXPECT_EQ(m_lstBoxes, QStringList{test.strBox});
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("vol/a/b/c"))).isDir());
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("vol/a/b/d"))).isDir());
        // The refused "a/b" must not leave its first part behind as a new directory.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("vol/a/b/a"))));
    }
}

// Needs no tree or catalogue, so it is a plain TEST without the fixture.
TEST(AlbumCount, GroupCountsTakeTheRussianPlural)
{
    // The last digit chooses the form: 1 takes "альбом", 2 to 4 take "альбома", the rest
    // "альбомов". Numbers ending in 11 to 14 are the exception and take "альбомов". So 22 gives
    // "альбома" but 112 gives "альбомов", and 1021 follows 21, not 11.
    const std::pair<int, const char*> aCounts[] = {
        {0, "0 альбомов"},     {1, "1 альбом"},       {3, "3 альбома"},      {5, "5 альбомов"},
        {11, "11 альбомов"},   {20, "20 альбомов"},   {21, "21 альбом"},     {22, "22 альбома"},
        {111, "111 альбомов"}, {112, "112 альбомов"}, {1021, "1021 альбом"},
    };
    for (const auto& [n, szText] : aCounts)
        EXPECT_EQ(g_albumCountText(n), QString::fromUtf8(szText)) << n;
}
} // namespace
