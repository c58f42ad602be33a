// The tag tree over the process's catalogue, inside a window that holds its filter line and the line's
// clear button wired as the browser form wires them: the filter through the catalogue (case, Cyrillic,
// characters that a pattern would take as wildcards), the selection brought back while typing, the keys
// between the line and the list, the menu, the hint, the orders, and the rows' look with marked matches.

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stack>

#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "Trees/CTreeTags.h"
#include "TreeViewFixture.h"

using namespace tz::test;

namespace
{
// Both label texts are compared character for character with what the stub shows, so a change of
// wording in the tree has to be repeated here. The hint belongs to an unfiltered list without
// tags, c_strNothing to a filter that finds nothing.
const QString c_strHint =
    QStringLiteral("Вы можете отметить фотографии, присвоив им различные метки. После этого вы сможете легко найти все "
                   "фотографии с определенной меткой, кликнув по ней в списке Метки в главном окне программы.");
const QString c_strNothing = QStringLiteral("Ничего не найдено");
// The folder id of the favourites row, as text for the row lookup; the first filter test checks
// the same 8 as a number.
const QString c_strFavorites = QStringLiteral("8");

// Each test makes its tags first and then the window, so that the first listing already holds
// them. A tag made once the window is open needs provider().notifyFolder, as in the hint test. The
// ids stay in m_hashTags, by which rows and selections are later found by name.
class TagTreeTest : public CTreeViewTest
{
protected:
    // The base set-up runs first here and the base tear-down last in TearDown, so the catalogue
    // and the provider are used only between the two.
    void SetUp() override
    {
        CTreeViewTest::SetUp();
        // The catalogue outlives the test: the tags of earlier tests would join every list.
        std::stack<quint64> stackTags;
        // The ids are gathered on a stack first and removed afterwards, so the listing is finished
        // before anything is deleted. The favourites row is not lost by this: the hint test still
        // expects exactly one name in a tree without tags.
        db().childFolders(COvideraDB::FT_KEYWORDS, COvideraDB::FT_KEYWORDS, stackTags, QLM::SORT_BY_NAME, QString());
        for (; !stackTags.empty(); stackTags.pop())
            db().removeFolder(stackTags.top());
        // The sort order lives in the provider, not in the tree, so one left by count would
        // reorder the lists of the next test. The notification follows the removals, so that the
        // keywords folder is announced in its emptied state.
        provider().setRootSelection(QLM::SORT_BY_NAME, COvideraDB::FT_KEYWORDS);
        provider().notifyFolder(COvideraDB::FT_KEYWORDS);
    }
    void TearDown() override
    {
        // The window goes first, and with it the tree, so that no living tree sees the order being
        // reset or the base fixture being taken down.
        m_pWindow.reset();
        provider().setRootSelection(QLM::SORT_BY_NAME, COvideraDB::FT_KEYWORDS);
        CTreeViewTest::TearDown();
    }

    // A tag with the number of pictures; the pictures are made once and shared by all tags.
    quint64 makeTag(const QString& strName, int nPictures = 1)
    {
        // The list only grows, and each tag takes its pictures from the front. After
        // makeTag("Alpha", 1) a call makeTag("Beta", 3) adds p1.jpg and p2.jpg and tags p0 to p2,
        // so p0.jpg carries both tags.
        while (m_lstPictures.size() < nPictures)
            m_lstPictures << picture(QStringLiteral("pictures"), QStringLiteral("p%1.jpg").arg(m_lstPictures.size()));
        for (int i = 0; i < nPictures; ++i)
            tag(m_lstPictures.at(i), strName);
        // The true makes the keyword when it is not there yet; the rows' look test relies on this
        // for a tag without pictures. For a tag with pictures the call just looks up the id.
        const quint64 nTag = db().keywordID(strName, true);
        m_hashTags.insert(strName, nTag);
        return nTag;
    }

    // The browser form's order: the filter row first, then the tree, which looks the line up.
    TREE::CTreeTags* makeWindow(bool bFilterLine = true, QSize size = QSize(260, 400))
    {
        // The old window is destroyed before the new one is built, so two trees never live side by
        // side. The line and the button are its children, so their pointers are cleared below and
        // stay null in a window without a filter line.
        m_pWindow.reset();
        m_pWindow = std::make_unique<QWidget>();
        auto* pLayout = new QVBoxLayout(m_pWindow.get());
        pLayout->setContentsMargins(5, 5, 5, 5);
        m_pLine = nullptr;
        m_pClear = nullptr;
        if (bFilterLine)
        {
            auto* pRow = new QHBoxLayout();
            m_pLine = new CSearchTagsLineEdit(m_pWindow.get());
            m_pLine->setObjectName(QStringLiteral("lineEdit_treeTag_filter"));
            m_pClear = new CClearButton(m_pWindow.get());
            m_pClear->setObjectName(QStringLiteral("pushButton_treeTag_filter_clear"));
            m_pClear->setFixedSize(12, 12);
            // Hidden from the start, because the line is empty and no textChanged has come yet
            // that would let slot_tryShow decide.
            m_pClear->setHidden(true);
            pRow->addWidget(m_pLine);
            pRow->addWidget(m_pClear);
            pLayout->addLayout(pRow);
        }
        // The tree gets nothing but the window, so the line must already be a named child of it.
        // Built the other way round, the tree would find no line, and the tests of Up and Down
        // between the two would fail.
        auto* pTree = new TREE::CTreeTags(m_pWindow.get());
        pTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        pLayout->addWidget(pTree);
        if (bFilterLine)
        {
            // These connections are matched by name at run time: a misspelt signal or slot still
            // compiles and only prints a warning. All objects live in one thread, so the slots run
            // inside the change of text and a test can read the list right after typing.
            QObject::connect(m_pClear, SIGNAL(clicked()), m_pLine, SLOT(clear()));
            QObject::connect(m_pLine, SIGNAL(textChanged(QString)), m_pClear, SLOT(slot_tryShow(QString)));
            QObject::connect(m_pLine, SIGNAL(textChanged(QString)), pTree, SLOT(slot_filterChanged(QString)));
        }
        m_pWindow->resize(size);
        m_pWindow->show();
        m_pWindow->activateWindow();
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The window has to be active, or hasFocus() would be false for every widget in
        // it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_pWindow.get()));
        // The favourites row comes with the first listing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return row(pTree, c_strFavorites).isValid(); }));
        return pTree;
    }

    // The names of the top rows in the model's order, the favourites included. That is why
    // unfiltered lists are expected to hold one name more than there are tags.
    static QStringList names(TREE::CTreeTags* pTree)
    {
        QStringList lstNames;
        for (int i = 0; i < pTree->model()->rowCount(); ++i)
            lstNames << pTree->model()->index(i, 0).data(TREE_MODEL_NAME_ROLE).toString();
        return lstNames;
    }
    // A name that was never made gives id 0 and not an error, so a typing mistake in a test shows
    // up as a row that is not found.
    QModelIndex tagRow(TREE::CTreeTags* pTree, const QString& strName) const
    {
        return row(pTree, m_hashTags.value(strName));
    }
    // Sorted by id, so the order in which a test names its tags does not matter when the result is
    // compared with a selection.
    QList<quint64> tagIds(const QStringList& lstNames) const
    {
        QList<quint64> lstIds;
        for (const QString& strName : lstNames)
            lstIds << m_hashTags.value(strName);
        std::sort(lstIds.begin(), lstIds.end());
        return lstIds;
    }
    // Typed as the keyboard gives the letters (the test library's clicks know no Cyrillic).
    void type(const QString& strText)
    {
        // One key press is sent for each character, so the text changes once per letter: typing
        // "mm" after "u" filters by "um" and then by "umm". The letters go in at the cursor, so a
        // test must empty the line before it types a new filter.
        m_pLine->setFocus();
        for (const QChar ch : strText)
        {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(m_pLine, &press);
        }
    }

    // The row as the delegate paints it on white.
    static QImage paintRow(TREE::CTreeTags* pTree, const QModelIndex& index, int nWidth = 260)
    {
        // The height of 18 is the one the delegate's size hint is expected to give. The width can
        // be set larger for names that would not fit into 260.
        QImage image(nWidth, 18, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        // The state never says selected, yet the tests expect the selected colours. A test that
        // wants them must therefore select the row in the tree itself before painting it.
        option.state = QStyle::State_Enabled;
        QPainter painter(&image);
        pTree->itemDelegate()->paint(&painter, option, index);
        return image;
    }
    // Each channel is compared by itself, because smoothed letters rarely hit a colour exactly.
    // With the default 12, a grey of 144 accepts 132 to 156 in red, green and blue alike.
    static bool near(const QColor& a, const QColor& b, int nTolerance = 12)
    {
        return qAbs(a.red() - b.red()) <= nTolerance && qAbs(a.green() - b.green()) <= nTolerance &&
               qAbs(a.blue() - b.blue()) <= nTolerance;
    }
    // One pixel is enough, so a true result says that the colour occurs in the row, but not where
    // or how much of it.
    static bool holds(const QImage& image, const QColor& colour, int nTolerance = 12)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (near(image.pixelColor(x, y), colour, nTolerance))
                    return true;
        return false;
    }

    // Opens the tree's menu at the point of the widget that gets the event and takes its title and
    // entries ("-" for a separator; empty when no menu opened); the entry named is triggered once closed.
    static QStringList menuAt(QWidget* pTarget, const QPoint& pos, const QString& strTrigger = QString())
    {
        // Shared with the timer's function, which fills the list while sendEvent below is still
        // busy with the open menu.
        auto pEntries = std::make_shared<QStringList>();
        // When no menu opens, no event loop runs before the return and the timer is still waiting.
        // The guard then dies with this call and cancels it; otherwise it would fire in a later
        // loop and could close another call's menu.
        QObject guard;
        // The timer is set before the event is sent, because an open menu holds sendEvent in its
        // own event loop. The timer fires inside that loop, reads the menu and closes it, which
        // lets the call come back.
        QTimer::singleShot(0, &guard,
                           [pEntries, strTrigger]
                           {
                               auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                               if (!pMenu)
                                   return;
                               *pEntries << pMenu->title();
                               QAction* pChosen = nullptr;
                               for (QAction* pAction : pMenu->actions())
                               {
                                   *pEntries << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
                                   if (!strTrigger.isEmpty() && pAction->text() == strTrigger)
                                       pChosen = pAction;
                               }
                               // Closed before the trigger, so that an editor or a message box
                               // opened by the entry does not come up while the menu is still on
                               // the screen.
                               pMenu->close();
                               if (pChosen)
                                   pChosen->trigger();
                           });
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, pTarget->mapToGlobal(pos));
        QApplication::sendEvent(pTarget, &event);
        return *pEntries;
    }

    // The window owns everything in it, so m_pLine and m_pClear are only valid as long as it lives
    // and must never be deleted on their own.
    std::unique_ptr<QWidget> m_pWindow;
    CSearchTagsLineEdit* m_pLine = nullptr;
    CClearButton* m_pClear = nullptr;
    QList<quint64> m_lstPictures;
    QHash<QString, quint64> m_hashTags;
};

TEST_F(TagTreeTest, TheFilterKeepsTheTagsHoldingTheTextLettersOfAnyCaseAlikeAndTakesNoWildcards)
{
    // The names are chosen to give a wildcard away. Were % one, "a%b" would also find "axb" and
    // "a_b"; were _ one, it would find every tag. The apostrophe would end a quoted text in a
    // query if it were not escaped.
    const QStringList lstTags = {QStringLiteral("Summer"), QStringLiteral("Spring"), QStringLiteral("Лето"),
                                 QStringLiteral("ЛЕСА"),   QStringLiteral("Море"),   QStringLiteral("50% off"),
                                 QStringLiteral("a%b"),    QStringLiteral("axb"),    QStringLiteral("a_b"),
                                 QStringLiteral("it's")};
    for (const QString& strTag : lstTags)
        makeTag(strTag);
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(pTree).size() == lstTags.size() + 1; }));
    // Unfiltered, the favourites come first.
    EXPECT_EQ(pTree->model()->index(0, 0).data(TREE_MODEL_FOLDER_ID_ROLE).toULongLong(), 8u);

    struct SCase
    {
        const char* szFilter;
        QStringList lstNames;
    };
    const SCase aCases[] = {
        {"um", {QStringLiteral("Summer")}},
        {"UM", {QStringLiteral("Summer")}},
        {"ле", {QStringLiteral("ЛЕСА"), QStringLiteral("Лето")}},
        {"ЛЕ", {QStringLiteral("ЛЕСА"), QStringLiteral("Лето")}},
        {"мОр", {QStringLiteral("Море")}},
        {"%", {QStringLiteral("50% off"), QStringLiteral("a%b")}},
        {"_", {QStringLiteral("a_b")}},
        {"'", {QStringLiteral("it's")}},
        {"a%b", {QStringLiteral("a%b")}},
        {"nothing like it", {}},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szFilter);
        // The filter is removed before each case, so a result cannot come from narrowing the list
        // of the case before. Without this a case following an empty result might pass or fail by
        // its place in the table.
        pTree->slot_filterChanged(QString());
        const QString strFilter = QString::fromUtf8(test.szFilter);
        pTree->slot_filterChanged(strFilter);
        // The filter in force is kept by the model as data of the root, hence the invalid index.
        EXPECT_EQ(pTree->model()->data(QModelIndex(), TREE_MODEL_FILTER_ROLE).toString(), strFilter);
        // Both lists are sorted the same way, since only the set of names is tested here. The
        // favourites are in none of the expected lists, so they must be gone as soon as there is a
        // filter.
        QStringList lstNames = names(pTree);
        std::sort(lstNames.begin(), lstNames.end());
        QStringList lstExpected = test.lstNames;
        std::sort(lstExpected.begin(), lstExpected.end());
        EXPECT_EQ(lstNames, lstExpected);
    }
    pTree->slot_filterChanged(QString());
    EXPECT_EQ(names(pTree).size(), lstTags.size() + 1);
}

TEST_F(TagTreeTest, TheSelectionOfBeforeTheTypingComesBackAfterEveryChange)
{
    // Two digits with a leading zero, "Filler 00" to "Filler 29", sort before the three real tags
    // and push them far down. 34 rows of 18 pixels make 612, well over the 160 of the window, so
    // coming back into view needs real scrolling.
    for (int i = 0; i < 30; ++i)
        makeTag(QStringLiteral("Filler %1").arg(i, 2, 10, QLatin1Char('0')));
    makeTag(QStringLiteral("Spring"));
    makeTag(QStringLiteral("Summer"));
    makeTag(QStringLiteral("Winter"));
    TREE::CTreeTags* pTree = makeWindow(true, QSize(260, 160));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagRow(pTree, QStringLiteral("Winter")).isValid(); }));
    // Set up only after the listing has arrived, so the announcements of the tree's start are not
    // among those recorded.
    QSignalSpy spy(pTree, &TREE::CTreeAbstractView::signal_foldersSelected);
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Spring")), c_eReplace);
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Summer")), c_eAdd);
    const QList<quint64> lstBoth = tagIds({QStringLiteral("Spring"), QStringLiteral("Summer")});
    ASSERT_EQ(selectedIds(pTree), lstBoth);

    // "u" hides Spring; "um" and "umm" bring back what they can; Escape brings back both.
    type(QStringLiteral("u"));
    // Read without waiting, so the filter has to be applied within the key press. Of all the names
    // only Summer holds a "u", which leaves Spring selected only in what the tree remembers.
    EXPECT_EQ(names(pTree), QStringList{QStringLiteral("Summer")});
    EXPECT_EQ(selectedIds(pTree), tagIds({QStringLiteral("Summer")}));
    type(QStringLiteral("mm"));
    EXPECT_EQ(selectedIds(pTree), tagIds({QStringLiteral("Summer")}));
    // The view starts from the top, so a scroll position above 0 after Escape shows that the tree
    // moved to the restored tags.
    pTree->scrollToTop();
    QTest::keyClick(m_pLine, Qt::Key_Escape);
    EXPECT_TRUE(m_pLine->text().isEmpty());
    EXPECT_EQ(selectedIds(pTree), lstBoth);
    // The tags come back in view, far below the top of the small tree.
    EXPECT_GT(pTree->verticalScrollBar()->value(), 0);
    const QModelIndexList lstSelected = pTree->selectionModel()->selectedIndexes();
    ASSERT_FALSE(lstSelected.isEmpty());
    EXPECT_TRUE(inView(pTree, lstSelected.first()));
    ASSERT_TRUE(settle(pTree));
    ASSERT_FALSE(spy.isEmpty());
    // Only the last announcement counts: it must name both tags again, whatever was announced
    // while the letters were typed.
    EXPECT_EQ(announced(spy, spy.size() - 1), lstBoth);

    // A new typing takes the selection anew: the one dropped at the clearing stays dropped.
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Winter")), c_eReplace);
    type(QStringLiteral("i"));
    EXPECT_EQ(selectedIds(pTree), tagIds({QStringLiteral("Winter")}));
    // "in" drops the fillers, which passed the filter with "i" alone, and leaves Spring listed but
    // not selected.
    type(QStringLiteral("n"));
    EXPECT_EQ(names(pTree), (QStringList{QStringLiteral("Spring"), QStringLiteral("Winter")}));
    EXPECT_EQ(selectedIds(pTree), tagIds({QStringLiteral("Winter")}));
    QTest::keyClick(m_pLine, Qt::Key_Escape);
    EXPECT_EQ(selectedIds(pTree), tagIds({QStringLiteral("Winter")}));
}

TEST_F(TagTreeTest, DownStepsFromTheFilterLineToTheFirstRowAndUpOnItStepsBack)
{
    makeTag(QStringLiteral("Alpha"));
    makeTag(QStringLiteral("Beta"));
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagRow(pTree, QStringLiteral("Beta")).isValid(); }));
    // Beta is selected beforehand to show that Down moves only the current row: after the key Beta
    // is still the selection and the first row is current.
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Beta")), c_eReplace);
    m_pLine->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pLine->hasFocus(); }));

    QTest::keyClick(m_pLine, Qt::Key_Down);
    EXPECT_TRUE(pTree->hasFocus());
    const QModelIndex first = pTree->model()->index(0, 0);
    EXPECT_EQ(pTree->currentIndex(), first);
    // Current, not selected, and banded as the keyboard's row.
    EXPECT_EQ(selectedIds(pTree), tagIds({QStringLiteral("Beta")}));
    // The colour is read two pixels from the right edge at half the row's height, clear of the
    // short name, so an exact comparison is possible without smoothed letters in the way.
    const int nY = pTree->visualRect(first).center().y();
    EXPECT_EQ(pTree->viewport()->grab().toImage().pixel(pTree->viewport()->width() - 2, nY),
              QColor(244, 228, 190).rgb());

    // Up from a lower row stays in the list; Up on the first row goes back to the line.
    pTree->selectionModel()->setCurrentIndex(pTree->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(pTree, Qt::Key_Up);
    EXPECT_TRUE(pTree->hasFocus());
    EXPECT_EQ(pTree->currentIndex(), first);
    QTest::keyClick(pTree, Qt::Key_Up);
    EXPECT_TRUE(m_pLine->hasFocus());
}

TEST_F(TagTreeTest, TheMenuRenamesOneTagDeletesTagsAndNeverTouchesTheFavourites)
{
    makeTag(QStringLiteral("Alpha"));
    makeTag(QStringLiteral("Beta"));
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagRow(pTree, QStringLiteral("Beta")).isValid(); }));
    const QString strTitle = QStringLiteral("Метки");
    const QString strRename = QStringLiteral("Переименовать метку");
    const QString strDelete = QStringLiteral("Удалить метку");
    struct SCase
    {
        const char* szName;
        QStringList lstSelected;
        QStringList lstEntries;
    };
    // The star stands for the favourites row, which has no entry in m_hashTags. The favourites
    // anywhere in the selection suppress the whole menu, even next to a tag that could be deleted,
    // and Rename needs exactly one tag.
    const SCase aCases[] = {
        {"nothing selected", {}, {}},
        {"the favourites alone", {QStringLiteral("*")}, {}},
        {"the favourites and a tag", {QStringLiteral("*"), QStringLiteral("Alpha")}, {}},
        {"one tag", {QStringLiteral("Alpha")}, {strTitle, "-", strRename, strDelete}},
        {"two tags", {QStringLiteral("Alpha"), QStringLiteral("Beta")}, {strTitle, "-", strDelete}},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        pTree->selectionModel()->clearSelection();
        for (const QString& strName : test.lstSelected)
            pTree->selectionModel()->select(
                strName == QStringLiteral("*") ? row(pTree, c_strFavorites) : tagRow(pTree, strName), c_eAdd);
        // The point (5, 5) lies on the first row, the favourites, in every case. The menu
        // therefore has to go by the selection and not by the row under the mouse.
        EXPECT_EQ(menuAt(pTree->viewport(), QPoint(5, 5)), test.lstEntries);
    }

    // Rename opens the editor on the tag's row.
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Alpha")), c_eReplace);
    menuAt(pTree->viewport(), QPoint(5, 5), strRename);
    EXPECT_TRUE(pTree->isEditing(tagRow(pTree, QStringLiteral("Alpha"))));
    // The editor is closed before the next step, which changes the selection and opens the menu on
    // the same row.
    closeEditor(pTree, tagRow(pTree, QStringLiteral("Alpha")));

    // Deleting two asks once, in the plural, and hands both tags to the deletion command.
    m_eAnswer = QMessageBox::Yes;
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Alpha")), c_eReplace);
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Beta")), c_eAdd);
    menuAt(pTree->viewport(), QPoint(5, 5), strDelete);
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Удаление|Вы действительно хотите удалить выбранные метки?")});
    std::sort(m_lstDeletedTags.begin(), m_lstDeletedTags.end());
    EXPECT_EQ(m_lstDeletedTags, tagIds({QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    // Over the hint, with nothing listed and nothing selected, no menu either.
    pTree->slot_filterChanged(QStringLiteral("no such tag"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pTree->stub()->isHidden(); }));
    EXPECT_EQ(menuAt(pTree->stubLabel(), QPoint(5, 5)), QStringList());
}

TEST_F(TagTreeTest, TheHintCoversAListWithoutTagsOrAFilterThatFindsNothing)
{
    TREE::CTreeTags* pTree = makeWindow();
    // Pending events are handled and the viewport is repainted first, so that the stub has caught
    // up with the list before it is read. The alignment is turned into a plain int so the three
    // values can be compared as one tuple.
    const auto state = [&]
    {
        QApplication::processEvents();
        pTree->viewport()->repaint();
        return std::make_tuple(!pTree->stub()->isHidden(), pTree->stubLabel()->text(),
                               int(pTree->stubLabel()->alignment()));
    };
    const int nLeftTop = int(Qt::AlignLeft | Qt::AlignTop);
    const int nCentre = int(Qt::AlignCenter);
    // Only the favourites: no content.
    EXPECT_EQ(names(pTree).size(), 1);
    EXPECT_EQ(state(), std::make_tuple(true, c_strHint, nLeftTop));
    // The hint leaves the strip at the top free.
    EXPECT_EQ(pTree->stub()->geometry().top(), pTree->contentsRect().top() + 18);
    pTree->slot_filterChanged(QStringLiteral("x"));
    EXPECT_EQ(state(), std::make_tuple(true, c_strNothing, nCentre));
    pTree->slot_filterChanged(QString());
    EXPECT_EQ(state(), std::make_tuple(true, c_strHint, nLeftTop));

    makeTag(QStringLiteral("Only"));
    // The tag was made behind the back of the open tree, so the list has to be told that the
    // folder changed before the new row can appear.
    provider().notifyFolder(COvideraDB::FT_KEYWORDS);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagRow(pTree, QStringLiteral("Only")).isValid(); }));
    EXPECT_FALSE(std::get<0>(state()));
    // One row under a filter is content; a filter that finds nothing centres its text.
    pTree->slot_filterChanged(QStringLiteral("onl"));
    // The number of rows alone does not decide: this filtered list has one row and no hint, while
    // the unfiltered list above, with just the favourites, had one row and the hint.
    EXPECT_EQ(names(pTree), QStringList{QStringLiteral("Only")});
    EXPECT_FALSE(std::get<0>(state()));
    pTree->slot_filterChanged(QStringLiteral("only not"));
    EXPECT_EQ(state(), std::make_tuple(true, c_strNothing, nCentre));
    pTree->slot_filterChanged(QString());
    EXPECT_FALSE(std::get<0>(state()));
    // The centred text of the failed filter must not leave its alignment behind, even though the
    // stub is hidden by now.
    EXPECT_EQ(pTree->stubLabel()->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

TEST_F(TagTreeTest, OnlyNameAndCountOrdersReachTheProviderAndTheModelKeepsItsSortRole)
{
    // The counts 1, 3 and 2 give Beta, Gamma, Alpha from the largest down, which differs from the
    // order by name, so the two cannot be mistaken for each other.
    makeTag(QStringLiteral("Alpha"), 1);
    makeTag(QStringLiteral("Beta"), 3);
    makeTag(QStringLiteral("Gamma"), 2);
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(pTree).size() == 4; }));
    const QStringList lstByName = {QStringLiteral("Любимые"), QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                   QStringLiteral("Gamma")};
    const QStringList lstByCount = {QStringLiteral("Любимые"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                                    QStringLiteral("Alpha")};
    // The first row is left out of the comparison, as the favourites stay on top in either order.
    ASSERT_EQ(names(pTree).mid(1), lstByName.mid(1));
    struct SCase
    {
        QLM::SORTING_TYPE eSort;
        int nProvider;
        QStringList lstNames;
    };
    // The order of the cases matters, because a sort type that tags do not support keeps the one
    // before it. By place thus expects 4 after the sort by count, but 1 when it follows the sort
    // by name.
    const SCase aCases[] = {
        {QLM::SORT_BY_NAME, 1, lstByName},  {QLM::SORT_BY_COUNT, 4, lstByCount}, {QLM::SORT_BY_DATE, 4, lstByCount},
        {QLM::SORT_BY_SIZE, 4, lstByCount}, {QLM::SORT_BY_PLACE, 4, lstByCount}, {QLM::SORT_BY_NAME, 1, lstByName},
        {QLM::SORT_BY_PLACE, 1, lstByName},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(int(test.eSort));
        pTree->setSortType(test.eSort);
        EXPECT_EQ(provider().tagSortType(), test.nProvider);
        EXPECT_EQ(int(pTree->sortType()), test.nProvider);
        EXPECT_TRUE(QTest::qWaitFor([&] { return names(pTree).mid(1) == test.lstNames.mid(1); }));
        // The order comes from the provider, so the model's own sort type has to stay at 0 or the
        // rows would be sorted a second time.
        EXPECT_EQ(pTree->model()->sortType(), 0);
    }
}

TEST_F(TagTreeTest, EscapeOrTheClearButtonEmptiesTheLineAndRemovesTheFilter)
{
    makeTag(QStringLiteral("Alpha"));
    makeTag(QStringLiteral("Beta"));
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(pTree).size() == 3; }));
    struct SCase
    {
        const char* szName;
        std::function<void()> fnClear;
    };
    const SCase aCases[] = {
        {"Escape", [&] { QTest::keyClick(m_pLine, Qt::Key_Escape); }},
        {"the clear button",
         [&]
         {
             // The click moves the focus off the line, as a mouse click would.
             m_pClear->setFocus();
             QTest::mouseClick(m_pClear, Qt::LeftButton);
         }},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        // Each case starts from an empty line, which the case before it must have left behind;
        // letters left over would make the filter something other than "alp".
        type(QStringLiteral("alp"));
        EXPECT_TRUE(m_pClear->isVisible());
        EXPECT_EQ(names(pTree), QStringList{QStringLiteral("Alpha")});
        test.fnClear();
        EXPECT_TRUE(m_pLine->text().isEmpty());
        EXPECT_TRUE(pTree->model()->data(QModelIndex(), TREE_MODEL_FILTER_ROLE).toString().isEmpty());
        EXPECT_EQ(names(pTree).size(), 3);
        EXPECT_FALSE(m_pClear->isVisible());
        // For the button this means that the focus has come back, since the case itself had moved
        // it onto the button.
        EXPECT_TRUE(m_pLine->hasFocus());
    }
}

TEST_F(TagTreeTest, AWindowWithoutTheFilterLineIsLoggedAndTheSlotStillFilters)
{
    makeTag(QStringLiteral("Alpha"));
    makeTag(QStringLiteral("Beta"));
    // Both must exist before the window is built, because the missing line is reported while that
    // is going on.
    CLoggingSwitch logging;
    CMessageCapture capture;
    TREE::CTreeTags* pTree = makeWindow(false);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(m_pTagSearcher) == 0")));
    EXPECT_EQ(pTree->tagSearcher(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(pTree).size() == 3; }));
    // There is no line to type in, so the slot is called directly, as the line's signal would do.
    pTree->slot_filterChanged(QStringLiteral("BET"));
    EXPECT_EQ(names(pTree), QStringList{QStringLiteral("Beta")});
    // Up on the first row has no line to go to.
    pTree->setFocus();
    pTree->selectionModel()->setCurrentIndex(pTree->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(pTree, Qt::Key_Up);
    EXPECT_TRUE(pTree->hasFocus());
}

// ---- The rows' look ----

// The columns of a painted row, left to right, by what ink they hold: 'o' orange, 'd' dark text, merged
// into runs; the columns of only lighter ink between them (the edges of smoothed letters) left out, and one
// 'l' when lighter ink (the grey count) follows the last run.
QString inkRuns(const QImage& image)
{
    QString strRuns;
    bool bLightAfter = false;
    for (int x = 0; x < image.width(); ++x)
    {
        QChar ch;
        bool bInk = false;
        for (int y = 0; y < image.height(); ++y)
        {
            const QColor c = image.pixelColor(x, y);
            bInk = bInk || c != QColor(Qt::white);
            // Orange wins within a column: it replaces a dark mark found higher up, and the branch
            // below never replaces it. The dark parts of smoothed orange letters thus cannot split
            // their run.
            if (c.red() > 200 && c.green() > 90 && c.green() < 190 && c.blue() < 90)
                ch = QLatin1Char('o');
            else if (ch != QLatin1Char('o') && c.red() < 90 && c.green() < 90 && c.blue() < 90)
                ch = QLatin1Char('d');
        }
        // A column without a mark is white or holds only light ink. It does not end a run, so the
        // gaps between the letters of one word leave a single 'd' or 'o'.
        if (ch.isNull())
        {
            bLightAfter = bLightAfter || bInk;
            continue;
        }
        // Each marked column resets the flag, so light edges between letters are forgotten and
        // only ink after the last run, the count, adds the 'l'.
        bLightAfter = false;
        if (strRuns.isEmpty() || strRuns.back() != ch)
            strRuns += ch;
    }
    return bLightAfter ? strRuns + QLatin1Char('l') : strRuns;
}

TEST_F(TagTreeTest, MatchesAreMarkedInBoldOrangeInTheNamesOwnLetters)
{
    makeTag(QStringLiteral("Summer"), 2);
    makeTag(QStringLiteral("ЛЕСА"), 1);
    makeTag(QStringLiteral("Лето"), 1);
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(pTree).size() == 4; }));
    // The delegate's own font setting is needed only for the width check at the end, which
    // measures "um" in its bold form.
    const QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_102, QString()).value<QFont>();
    QFont fontBold = font;
    fontBold.setBold(true);

    struct SCase
    {
        const char* szName;
        const char* szFilter;
        const char* szOtherCase;
        const char* szRuns;
    };
    // With "ле" the match begins at the first letter, so there is no dark run before the orange
    // one: "odl" and not "dodl".
    const SCase aCases[] = {
        // S, um, mer, then the grey " (2)".
        {"Summer", "um", "UM", "dodl"},
        {"ЛЕСА", "ле", "ЛЕ", "odl"},
        {"Лето", "ле", "лЕ", "odl"},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        const QString strName = QString::fromUtf8(test.szName);
        pTree->slot_filterChanged(QString::fromUtf8(test.szFilter));
        // Kept for an exact comparison with the row painted under the other case. Were the typed
        // letters drawn in place of the name's, "UM" would give another picture than "um".
        const QImage image = paintRow(pTree, tagRow(pTree, strName));
        EXPECT_EQ(inkRuns(image), QString::fromLatin1(test.szRuns));
        // The marked letters are the name's, whatever the case typed.
        pTree->slot_filterChanged(QString::fromUtf8(test.szOtherCase));
        EXPECT_EQ(paintRow(pTree, tagRow(pTree, strName)), image);
        pTree->slot_filterChanged(QString());
        // Unmarked, the same row has no orange at all.
        EXPECT_FALSE(inkRuns(paintRow(pTree, tagRow(pTree, strName))).contains(QLatin1Char('o')));
    }

    // The orange run of "um" is as wide as the bold letters.
    pTree->slot_filterChanged(QStringLiteral("um"));
    const QImage image = paintRow(pTree, tagRow(pTree, QStringLiteral("Summer")));
    // The first and last columns with orange, -1 while none is found. The check on nFirst below
    // keeps a row without any orange from passing as a width of 1.
    int nFirst = -1, nLast = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
        {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 90 && c.green() < 190 && c.blue() < 90)
            {
                nFirst = nFirst < 0 ? x : nFirst;
                nLast = x;
            }
        }
    ASSERT_GE(nFirst, 0);
    EXPECT_NEAR(nLast - nFirst + 1, QFontMetrics(fontBold).boundingRect(QStringLiteral("um")).width(), 2);
    // The narrow tolerance of 4 asks for at least one pixel of nearly the full orange, not just a
    // blend with the white around it.
    EXPECT_TRUE(holds(image, QColor(255, 140, 3), 4));
    pTree->slot_filterChanged(QString());
}

TEST_F(TagTreeTest, RowsTakeTheirColoursTheFavouritesTheirHeartAndEveryTagItsCount)
{
    // Names wider than the tree, so that their rows are measured on the text.
    const QString strBeach = QStringLiteral("Beach of the long summer holidays by the sea");
    const QString strEmpty = QStringLiteral("Empty tag that no picture carries, named at length");
    makeTag(strBeach, 1);
    // No picture is tagged with this name, so its count is 0; the id is entered by hand because
    // makeTag is not used.
    m_hashTags.insert(strEmpty, db().keywordID(strEmpty, true));
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(pTree).size() == 3; }));
    const QModelIndex favorites = row(pTree, c_strFavorites);
    const QModelIndex beach = tagRow(pTree, strBeach);

    struct SCase
    {
        const char* szName;
        QModelIndex index;
        bool bSelected;
        QColor clrName;
        QColor clrCount;
    };
    // Selecting changes the colours of a tag but not those of the favourites, whose selected state
    // shows only in the picture of the heart.
    const SCase aCases[] = {
        {"a tag", beach, false, QColor(0, 0, 0), QColor(144, 144, 144)},
        {"a selected tag", beach, true, QColor(0, 84, 143), QColor(89, 173, 228)},
        {"the favourites", favorites, false, QColor(123, 0, 0), QColor(231, 156, 146)},
        {"the selected favourites", favorites, true, QColor(123, 0, 0), QColor(231, 156, 146)},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        pTree->selectionModel()->select(test.index, test.bSelected ? c_eReplace : QItemSelectionModel::Clear);
        if (!test.bSelected)
            pTree->selectionModel()->clearSelection();
        const QImage image = paintRow(pTree, test.index);
        EXPECT_TRUE(holds(image, test.clrName));
        EXPECT_TRUE(holds(image, test.clrCount));
        // The selected tag's blue is nowhere in an unselected row.
        if (!test.bSelected && test.index == beach)
        {
            // The wider tolerance makes the absence stricter. It still leaves out the row's own
            // colours: black is 84 away in green and the grey of the count 144 away in red.
            EXPECT_FALSE(holds(image, QColor(0, 84, 143), 30));
        }
        if (test.index != favorites)
            continue;
        // The heart, from 4 pixels right of the row's left edge and its top, until the name begins.
        const QPixmap pixHeart = CSettings::getInstance().pixmap(
            test.bSelected ? CSettings::IMG_THUMB_FAVOR_CHECKED : CSettings::IMG_THUMB_FAVOR_UN_CHECKED);
        ASSERT_FALSE(pixHeart.isNull());
        // The heart is drawn onto the same white ground as the row, so its half-transparent edges
        // blend alike and the two pieces can be compared pixel by pixel.
        QImage expected(image.size(), QImage::Format_ARGB32);
        expected.fill(Qt::white);
        {
            // The inner block ends this painter before the image is copied and compared.
            QPainter painter(&expected);
            painter.drawPixmap(4, 0, pixHeart);
        }
        // The last three columns of the heart are left out of the comparison, since the name may
        // already reach into them.
        const QRect heart(4, 0, pixHeart.width() - 3, pixHeart.height());
        EXPECT_EQ(image.copy(heart), expected.copy(heart));
    }
    pTree->selectionModel()->clearSelection();

    // Under a filter the favourites are not listed, so no heart is drawn anywhere.
    pTree->slot_filterChanged(QStringLiteral("e"));
    EXPECT_FALSE(row(pTree, c_strFavorites).isValid());
    pTree->slot_filterChanged(QString());

    // A tag without pictures is measured on its name alone and painted with " (0)".
    const QModelIndex empty = tagRow(pTree, strEmpty);
    ASSERT_TRUE(empty.isValid());
    const QFontMetrics metrics(pTree->font());
    EXPECT_EQ(empty.data(Qt::DisplayRole).toString(), strEmpty);
    ASSERT_GT(metrics.boundingRect(strEmpty).width(), pTree->viewport()->width());
    // The width is that of the text plus 16. For the empty tag the " (0)" is not counted in,
    // although it is painted, while the next check counts " (1)" in for the tag with a picture.
    EXPECT_EQ(pTree->itemDelegate()->sizeHint(QStyleOptionViewItem(), empty),
              QSize(metrics.boundingRect(strEmpty).width() + 16, 18));
    EXPECT_EQ(pTree->itemDelegate()->sizeHint(QStyleOptionViewItem(), beach),
              QSize(metrics.boundingRect(strBeach + QStringLiteral(" (1)")).width() + 16, 18));
    // 800 pixels leave room for the whole name and its count, so the last ink found is the closing
    // bracket and not a cut.
    const QImage image = paintRow(pTree, empty, 800);
    int nLastInk = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                nLastInk = x;
    // The text starts 8 pixels from the left. The last ink has to lie beyond the start of the
    // closing bracket and at most about two pixels past its end, which proves that " (0)" was
    // painted in full.
    EXPECT_GT(nLastInk, 8 + metrics.horizontalAdvance(strEmpty + QStringLiteral(" (0")));
    EXPECT_LT(nLastInk, 8 + metrics.horizontalAdvance(strEmpty + QStringLiteral(" (0)")) + 2);
}

TEST_F(TagTreeTest, TheRowBeingEditedIsNotPaintedAndItsEditorSitsEightPixelsRight)
{
    makeTag(QStringLiteral("Alpha"));
    TREE::CTreeTags* pTree = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagRow(pTree, QStringLiteral("Alpha")).isValid(); }));
    const QModelIndex alpha = tagRow(pTree, QStringLiteral("Alpha"));
    pTree->selectionModel()->select(alpha, c_eReplace);
    // Renaming works on the selected row, so the selection above must come first. The editor is
    // then found as the row's index widget.
    pTree->slot_rename();
    auto* pEditor = qobject_cast<QLineEdit*>(pTree->indexWidget(alpha));
    ASSERT_NE(pEditor, nullptr);
    EXPECT_EQ(pEditor->styleSheet(),
              QStringLiteral("QLineEdit{border: 1px solid lightGray; background-color: white; font: 13px Arial;}"));
    // Qt's own placement of the editor, 8 pixels narrower on the left.
    QStyleOptionViewItem option;
    option.rect = pTree->visualRect(alpha);
    option.widget = pTree;
    QLineEdit probe;
    // A plain delegate places a second line edit for the same row, which gives the reference
    // without fixed numbers for the style in use. The right edges must agree, so only the left one
    // moves.
    QStyledItemDelegate().updateEditorGeometry(&probe, option, alpha);
    EXPECT_EQ(pEditor->geometry().left(), probe.geometry().left() + 8);
    EXPECT_EQ(pEditor->geometry().right(), probe.geometry().right());

    QImage blank(260, 18, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    // While its editor is open, the row has to stay pure white, or the old name would show beside
    // or behind the editor. The last check paints it again after closing, so the blank was due to
    // the editing.
    EXPECT_EQ(paintRow(pTree, alpha), blank);
    closeEditor(pTree, alpha);
    EXPECT_NE(paintRow(pTree, alpha), blank);
}

// A look at a tree of about thirty tags, unfiltered with the heart row, then with a typed filter.
TEST_F(TagTreeTest, LookedAt)
{
    const QStringList lstNames = {"Лето",     "Летний лагерь", "ЛЕС",           "Море",      "Горы",    "Семья",
                                  "Дети",     "Друзья",        "Отпуск",        "Дача",      "Кошки",   "Собаки",
                                  "Праздник", "Новый год",     "День рождения", "Свадьба",   "Summer",  "Spring",
                                  "Winter",   "Autumn",        "Beach",         "Mountains", "Family",  "Friends",
                                  "Holidays", "Travel",        "Sunset",        "Museum",    "Flowers", "Lake"};
    // The counts run from 1 to 12 in a mixed order: 1, 8, 3 for the first three tags. No tag is
    // empty, and one-digit and two-digit counts stand side by side in the picture.
    for (int i = 0; i < lstNames.size(); ++i)
        makeTag(lstNames.at(i), 1 + (i * 7) % 12);
    TREE::CTreeTags* pTree = makeWindow(true, QSize(240, 560));
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(pTree).size() == lstNames.size() + 1; }));
    pTree->selectionModel()->select(row(pTree, c_strFavorites), c_eReplace);
    pTree->selectionModel()->select(tagRow(pTree, QStringLiteral("Лето")), c_eAdd);
    grabWidget(m_pWindow.get(), QStringLiteral("tree_tags_all"));
    type(QStringLiteral("ле"));
    grabWidget(m_pWindow.get(), QStringLiteral("tree_tags_filter_cyrillic"));
    QTest::keyClick(m_pLine, Qt::Key_Escape);
    type(QStringLiteral("um"));
    // Down moves the focus into the list, so this picture also shows the band of the keyboard's
    // row together with the marked matches. The Escape below is sent straight to the line and
    // empties it all the same.
    QTest::keyClick(m_pLine, Qt::Key_Down);
    grabWidget(m_pWindow.get(), QStringLiteral("tree_tags_filter_latin"));
    QTest::keyClick(m_pLine, Qt::Key_Escape);
    type(QStringLiteral("нет такой"));
    grabWidget(m_pWindow.get(), QStringLiteral("tree_tags_nothing_found"));
    // The pictures are there to be looked at; the only thing checked here is that the hint is up
    // at the end.
    EXPECT_FALSE(pTree->stub()->isHidden());
}
} // namespace
