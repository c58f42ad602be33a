// The archive tree of the file-hosting frame over the catalogue's type-7 folders written as the file-hosting
// exchange writes them: the rows and their sizes, the count lines, one copy button per row that copies the
// row's link, the filter, the buttons of removed rows, and the soft assertions. With TZ_GRAB_DIR the tree is
// saved as pictures in a narrow panel, one row selected and one hovered, then with a filter.

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stack>

#include "CAnimatedButtons.h"
#include "DB/COvideraDB.h"
#include "Integration/PeltoArchive/CTree.h"
#include "Provider/CContentProvider.h"
#include "Trees/CModel.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using INTEGRATION::PELTO_ARCHIVE::CTree;
using INTEGRATION::PELTO_ARCHIVE::CTreeDelegate_Pelto;

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

// Fixture whose tests each start and end with no archives in the catalogue. Archives are written
// first through archive(), then makeTree() builds the tree and waits until it shows the number of
// rows the test expects.
class ArchiveTree : public ::testing::Test
{
protected:
    // Clears archives before the test as well as after it, so rows left by a run that stopped
    // early cannot upset the row counts.
    void SetUp() override
    {
        initialisedSettings();
        ASSERT_TRUE(db().isOpened());
        clearArchives();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        // The window goes before the catalogue rows do, so no live tree is left to follow the
        // clearing.
        m_pWindow.reset();
        clearArchives();
    }
    // An archive as the upload's end writes it: a type-7 folder under root 7, named, with its page link.
    quint64 archive(const QString& strName, int nPictures)
    {
        // Tops up the shared picture list in batches of at most 40, each in a folder named after
        // the list's size at that moment, so folder names never repeat. Asking for 1, then 21,
        // then 122 pictures makes pics0 with 1, pics1 with 20, then pics21, pics61 and pics101
        // with 40, 40 and 21.
        while (m_lstPictures.size() < nPictures)
            m_lstPictures << cataloguedPictures(m_dir.filePath(QStringLiteral("pics%1").arg(m_lstPictures.size())),
                                                qMin(40, nPictures - int(m_lstPictures.size())));
        const QString strLink = QStringLiteral("https://files.example/disk/k/") + strName + QStringLiteral(".zip.html");
        // Every archive takes the first nPictures of the same list, so archives overlap in
        // pictures and differ by name, link and the running number.
        const quint64 nFolder = catalogueArchive(strName, strLink, m_lstPictures.mid(0, nPictures), m_nArchives++);
        EXPECT_NE(nFolder, 0u);
        return nFolder;
    }
    // The tree in a panel of the width, shown, with its rows in.
    CTree* makeTree(int nRows, int nWidth = 200)
    {
        // The window owns the tree, so the returned pointer is good only until TearDown() or
        // another makeTree() call replaces the window.
        m_pWindow = std::make_unique<QWidget>();
        auto* pLayout = new QVBoxLayout(m_pWindow.get());
        pLayout->setContentsMargins(0, 0, 0, 0);
        auto* pTree = new CTree(m_pWindow.get());
        pTree->header()->hide();
        pTree->setFrameShape(QFrame::NoFrame);
        pLayout->addWidget(pTree);
        m_pWindow->resize(nWidth, 400);
        m_pWindow->show();
        // Rows may arrive after show(), hence the wait of up to ten seconds. A timeout is recorded
        // as a failure but still returns the tree; the message gives the row count reached, or -1
        // when there is no model yet.
        EXPECT_TRUE(waitUntil([&] { return pTree->model() && archiveRows(pTree).size() == nRows; }, 10000))
            << (pTree->model() ? archiveRows(pTree).size() : -1);
        return pTree;
    }
    // The archive rows (a catalogue folder behind them) at any depth, in row order; the month rows that the
    // tree family groups them under are passed through.
    static QList<QModelIndex> archiveRows(CTree* pTree) { return tz::test::archiveRows(pTree->model()); }
    // Gives null when the tree carries a delegate of another class.
    CTreeDelegate_Pelto* delegateOf(CTree* pTree) { return qobject_cast<CTreeDelegate_Pelto*>(pTree->itemDelegate()); }
    // Matches the whole name, case included, and returns an invalid index when no archive row has
    // it.
    QModelIndex rowNamed(CTree* pTree, const QString& strName)
    {
        for (const QModelIndex& index : archiveRows(pTree))
            if (index.data(TREE_MODEL_NAME_ROLE).toString() == strName)
                return index;
        return {};
    }
    void paintAll(CTree* pTree)
    {
        // repaint() paints at once instead of queueing an update, and processEvents() then handles
        // whatever the painting posted.
        pTree->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    // Qt replaces the XXXXXX with random characters. As a member, the folder outlives TearDown()
    // and is deleted along with the fixture object.
    QTemporaryDir m_dir{processRoot() + QStringLiteral("/archive-tree-XXXXXX")};
    QList<ImageItemContainer> m_lstPictures;
    std::unique_ptr<QWidget> m_pWindow;
    int m_nArchives = 0;
};
} // namespace

TEST(ArchiveTreeTexts, CountLines)
{
    // Russian picks the noun form by the last digit, except that 11 to 14 take the "many" form. So
    // 21 reads like 1 and 122 like 3, while 111 and 112 read like 5. The cases above one hundred
    // show that the exception looks at the last two digits.
    const struct
    {
        int n;
        const char* sz;
    } cases[] = {{1, "1 фотография"},     {3, "3 фотографии"},     {5, "5 фотографий"},    {11, "11 фотографий"},
                 {20, "20 фотографий"},   {21, "21 фотография"},   {111, "111 фотографий"}, {112, "112 фотографий"},
                 {122, "122 фотографии"}, {14, "14 фотографий"},   {104, "104 фотографии"}};
    for (const auto& c : cases)
        EXPECT_EQ(CTreeDelegate_Pelto::pictureCountText(c.n), QString::fromUtf8(c.sz)) << c.n;
    // The expected child counts have two spaces between number and noun, where the picture counts
    // have one.
    EXPECT_EQ(CTreeDelegate_Pelto::childCountText(5), QStringLiteral("5  событий"));
    EXPECT_EQ(CTreeDelegate_Pelto::childCountText(1), QStringLiteral("1  событие"));
    EXPECT_EQ(CTreeDelegate_Pelto::childCountText(3), QStringLiteral("3  события"));
}

TEST_F(ArchiveTree, TheArchivesAreTheTopRowsWithTheirSizes)
{
    archive(QStringLiteral("a-one"), 1);
    archive(QStringLiteral("b-many"), 21);
    archive(QStringLiteral("c-more"), 122);
    archive(QStringLiteral("d-none"), 0);
    CTree* pTree = makeTree(4);
    EXPECT_EQ(pTree->folderType(), 7);
    EXPECT_EQ(pTree->indentation(), 0);
    // The tree family groups the archives under their month's row, expanded.
    ASSERT_EQ(pTree->model()->rowCount(), 1);
    const QModelIndex month = pTree->model()->index(0, 0);
    EXPECT_FALSE(month.data(TREE_MODEL_HAS_FOLDER_ROLE).toBool());
    // The archive rows' rectangles measured further down depend on this: QTreeView gives an empty
    // visualRect() for a row under a collapsed parent.
    EXPECT_TRUE(waitUntil([&] { return pTree->isExpanded(month); }, 5000));
    EXPECT_EQ(pTree->visualRect(month).height(), 26);
    // The archive without pictures counts as a child too.
    EXPECT_EQ(month.data(TREE_MODEL_CHILDS_COUNT_ROLE).toInt(), 4);
    const QModelIndex one = rowNamed(pTree, QStringLiteral("a-one"));
    ASSERT_TRUE(one.isValid());
    EXPECT_EQ(one.data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt(), 1);
    EXPECT_EQ(rowNamed(pTree, QStringLiteral("c-more")).data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt(), 122);
    // The full-path role holds the page link that archive() stored, not a path on disk. The copy
    // button's text is compared with this same role in the tests below.
    EXPECT_EQ(one.data(TREE_MODEL_FULL_PATH_ROLE).toString(),
              QStringLiteral("https://files.example/disk/k/a-one.zip.html"));
    CTreeDelegate_Pelto* pDelegate = delegateOf(pTree);
    ASSERT_NE(pDelegate, nullptr);
    QStyleOptionViewItem option;
    const QSize size = pDelegate->sizeHint(option, one);
    EXPECT_EQ(size.height(), 34);
    // Expected width is the larger of the viewport's width and the name's width in the default
    // font plus 19 pixels, so a long name may ask for more than the panel has, while a short one
    // fills it.
    const int nText = QFontMetrics(QFont()).boundingRect(one.data(Qt::DisplayRole).toString()).width() + 19;
    EXPECT_EQ(size.width(), qMax(pTree->viewport()->width(), nText));
    EXPECT_EQ(pTree->visualRect(one).height(), 34);
}

TEST_F(ArchiveTree, OneButtonPerRowCopiesThatRowsLink)
{
    for (int i = 0; i < 6; ++i)
        archive(QStringLiteral("trip%1").arg(i), i);
    CTree* pTree = makeTree(6);
    CTreeDelegate_Pelto* pDelegate = delegateOf(pTree);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    // Repeated painting must not pile up buttons: after a hundred rounds and a scroll to both ends
    // there may still be at most one per archive.
    for (int i = 0; i < 100; ++i)
        paintAll(pTree);
    pTree->scrollToBottom();
    paintAll(pTree);
    pTree->scrollToTop();
    paintAll(pTree);
    int nVisible = 0;
    for (const QModelIndex& index : archiveRows(pTree))
        nVisible += pTree->visualRect(index).intersects(pTree->viewport()->rect());
    // The count is held between the rows in view and the six archives. With a 26-pixel month row
    // and six rows of 34 pixels the content is 230 pixels high, which fits the 400-pixel window.
    EXPECT_GE(pDelegate->buttonCount(), nVisible);
    EXPECT_LE(pDelegate->buttonCount(), 6);
    // Counts the real child widgets as well, so a button the delegate has lost track of but left
    // on the viewport would show up as a difference.
    EXPECT_EQ(pTree->viewport()->findChildren<CFadeButton*>().size(), pDelegate->buttonCount());

    const QModelIndex row = archiveRows(pTree).at(1);
    // Buttons are looked up by the row's unique id, not by its position.
    const QString strKey = row.data(TREE_MODEL_UNIQ_ID_ROLE).toString();
    CFadeButton* pButton = pDelegate->button(strKey);
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->toolTip(), QStringLiteral("Скопировать ссылку на архив в буфер обмена"));
    const QRect rcRow = pTree->visualRect(row);
    // The button sits 7 pixels in from the row's top and right edges. QRect::right() is left +
    // width - 1 on both sides of the comparison, so the offset comes out exact.
    EXPECT_EQ(pButton->geometry().top(), rcRow.top() + 7);
    EXPECT_EQ(pButton->geometry().right(), rcRow.right() - 7);
    EXPECT_TRUE(pButton->isVisible());
    // Another row selected: the click copies the button's own row.
    pTree->selectionModel()->select(archiveRows(pTree).at(3), QItemSelectionModel::ClearAndSelect);
    // A marker text, so that a click which copies nothing cannot pass on what the clipboard held
    // before.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    pButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), row.data(TREE_MODEL_FULL_PATH_ROLE).toString());

    // Collapsing the month row deletes its archives' buttons.
    QPointer<CFadeButton> pWatch(pButton);
    pTree->collapse(pTree->model()->index(0, 0));
    // Checked straight after collapse(), with no event processing by the test in between, so the
    // button has to be deleted at once; one merely queued with deleteLater() would still be alive
    // here.
    EXPECT_TRUE(pWatch.isNull());
    EXPECT_EQ(pDelegate->buttonCount(), 0);
    EXPECT_TRUE(pTree->viewport()->findChildren<CFadeButton*>().isEmpty());
}

TEST_F(ArchiveTree, ScrollingKeepsButtonsOnlyForTheRowsShownEachCopyingItsOwnRow)
{
    // Far more archives than the 400-pixel panel shows (34 px each).
    for (int i = 0; i < 40; ++i)
        archive(QStringLiteral("many%1").arg(i, 2, 10, QLatin1Char('0')), 1 + i % 3);
    CTree* pTree = makeTree(40);
    CTreeDelegate_Pelto* pDelegate = delegateOf(pTree);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    // A row cut off by the viewport's edge counts as shown, since intersecting by one pixel is
    // enough. The list is worked out afresh for each scroll position.
    const auto shownRows = [&] {
        QList<QModelIndex> lst;
        for (const QModelIndex& index : archiveRows(pTree))
            if (pTree->visualRect(index).intersects(pTree->viewport()->rect()))
                lst << index;
        return lst;
    };
    QScrollBar* pBar = pTree->verticalScrollBar();
    ASSERT_GT(pBar->maximum(), 0);
    // Down page by page, then back to the top, then a jump to the middle.
    QList<int> lstValues;
    // The loop stops short of the maximum, which is therefore added by itself. A maximum of 1000
    // with a page step of 400 would give 0, 400, 800, 1000, 0, 500.
    for (int n = 0; n < pBar->maximum(); n += pBar->pageStep())
        lstValues << n;
    lstValues << pBar->maximum() << 0 << pBar->maximum() / 2;
    for (const int nValue : lstValues)
    {
        SCOPED_TRACE(nValue);
        pBar->setValue(nValue);
        paintAll(pTree);
        const QList<QModelIndex> lstShown = shownRows();
        // Without a row in view the equalities below would hold for zero buttons and the inner
        // loop would check nothing.
        ASSERT_FALSE(lstShown.isEmpty());
        // One button per row shown, nothing left over the viewport for rows gone.
        EXPECT_EQ(pDelegate->buttonCount(), lstShown.size());
        EXPECT_EQ(pTree->viewport()->findChildren<CFadeButton*>().size(), lstShown.size());
        for (const QModelIndex& index : lstShown)
        {
            CFadeButton* pButton = pDelegate->button(index.data(TREE_MODEL_UNIQ_ID_ROLE).toString());
            ASSERT_NE(pButton, nullptr) << index.data(TREE_MODEL_NAME_ROLE).toString().toStdString();
            const QRect rcRow = pTree->visualRect(index);
            EXPECT_EQ(pButton->geometry().top(), rcRow.top() + 7);
            EXPECT_EQ(pButton->geometry().right(), rcRow.right() - 7);
            EXPECT_EQ(pButton->toolTip(), QStringLiteral("Скопировать ссылку на архив в буфер обмена"));
            EXPECT_TRUE(pButton->isVisible());
            // A button that served another row before copies the row it now lies on, and a click at the
            // icon's place reaches it.
            QWidget* pAt = pTree->viewport()->childAt(pButton->geometry().center());
            // childAt() returns the deepest widget at the point, which may be a child of the
            // button, so an ancestor match counts as well.
            EXPECT_TRUE(pAt == pButton || pButton->isAncestorOf(pAt));
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            // mouseClick() delivers to the button directly even if something covers it, which is
            // why the childAt() check comes first.
            QTest::mouseClick(pButton, Qt::LeftButton);
            EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
                      index.data(TREE_MODEL_FULL_PATH_ROLE).toString());
        }
    }
}

TEST_F(ArchiveTree, TheFilterKeepsTheMatchingRows)
{
    archive(QStringLiteral("alpha"), 1);
    archive(QStringLiteral("beta"), 1);
    archive(QStringLiteral("gamma"), 1);
    CTree* pTree = makeTree(3);
    // Only "beta" contains the letter, so one of the three rows is to remain.
    pTree->slot_FilterChanged(QStringLiteral("b"));
    // The filter is read back from the model through the invalid root index at once, before the
    // wait for the rows to follow.
    EXPECT_EQ(pTree->model()->data(QModelIndex(), TREE_MODEL_FILTER_ROLE).toString(), QStringLiteral("b"));
    EXPECT_TRUE(waitUntil([&] { return archiveRows(pTree).size() == 1; }, 10000)) << archiveRows(pTree).size();
    // An empty filter brings all three rows back.
    pTree->slot_FilterChanged(QString());
    EXPECT_TRUE(waitUntil([&] { return archiveRows(pTree).size() == 3; }, 10000));
}

TEST_F(ArchiveTree, ARemovedArchiveTakesItsButtonAlong)
{
    archive(QStringLiteral("keep"), 1);
    const quint64 nGone = archive(QStringLiteral("gone"), 1);
    CTree* pTree = makeTree(2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    paintAll(pTree);
    CTreeDelegate_Pelto* pDelegate = delegateOf(pTree);
    ASSERT_EQ(pDelegate->buttonCount(), 2);
    // The key and the pointer are taken while the row still exists; after the removal there is no
    // index left to read them from.
    const QString strKey = rowNamed(pTree, QStringLiteral("gone")).data(TREE_MODEL_UNIQ_ID_ROLE).toString();
    QPointer<CFadeButton> pButton = pDelegate->button(strKey);
    ASSERT_FALSE(pButton.isNull());
    // The folder is removed from the catalogue first and the notification sent second, so that
    // whoever reads the catalogue in answer to it finds the folder gone.
    db().removeFolder(nGone);
    CContentProvider::getInstance().notifyFolder(COvideraDB::FT_PELTO_FILES);
    ASSERT_TRUE(waitUntil([&] { return archiveRows(pTree).size() == 1; }, 10000));
    // QPointer turns null when its widget is destroyed, so this proves deletion and not just
    // hiding. The other archive's button must survive.
    EXPECT_TRUE(pButton.isNull());
    EXPECT_EQ(pDelegate->buttonCount(), 1);
    EXPECT_EQ(pTree->viewport()->findChildren<CFadeButton*>().size(), 1);
}

TEST_F(ArchiveTree, BadInputIsLoggedAndChangesNothing)
{
    archive(QStringLiteral("x"), 1);
    CTree* pTree = makeTree(1);
    CTreeDelegate_Pelto* pDelegate = delegateOf(pTree);
    CMessageCapture capture;
    // Logging is switched on just around the two bad calls, so the captured assertion lines come
    // from them.
    g_bLogging = true;
    // A sender that is no button.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Called directly rather than by a signal, so QObject::sender() is null inside the slot.
    pTree->slot_copyLinkPressed();
    // A model of another kind.
    QStandardItemModel other;
    other.appendRow(new QStandardItem(QStringLiteral("row")));
    // A default QSize is -1 by -1 and isValid() is false for it; a size of zero would count as
    // valid.
    EXPECT_FALSE(pDelegate->sizeHint(QStyleOptionViewItem(), other.index(0, 0)).isValid());
    g_bLogging = false;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    int nAsserts = 0;
    for (const QString& strLine : capture.lines())
        nAsserts += strLine.contains(QStringLiteral("ASSERT("));
    // One logged assertion for each of the two bad calls. The test going on past them shows that
    // these assertions do not stop the program.
    EXPECT_EQ(nAsserts, 2);
    // A 2,000-character name is drawn elided within the row.
    archive(QString(2000, QLatin1Char('n')), 1);
    ASSERT_TRUE(waitUntil([&] { return archiveRows(pTree).size() == 2; }, 10000));
    paintAll(pTree);
}

TEST_F(ArchiveTree, Look)
{
    // Skips before anything is catalogued or shown, so an ordinary run spends no time here.
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    const char* aszNames[] = {"Море 2026", "Дача", "Горы - июль", "Свадьба Ани и Пети", "Разные- 18 декабря 2026", "b"};
    const int anCounts[] = {12, 1, 3, 22, 5, 2};
    for (int i = 0; i < 6; ++i)
        archive(QString::fromUtf8(aszNames[i]), anCounts[i]);
    CTree* pTree = makeTree(6, 200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    pTree->selectionModel()->select(rowNamed(pTree, QStringLiteral("Дача")), QItemSelectionModel::ClearAndSelect);
    const QRect rcHover = pTree->visualRect(rowNamed(pTree, QStringLiteral("Горы - июль")));
    // Moved 40 pixels left of the row's centre, so the pointer hovers the row itself, well away
    // from the copy button at its right end.
    QTest::mouseMove(pTree->viewport(), rcHover.center() - QPoint(40, 0));
    // The condition never holds, so this is a plain half-second pause for the hover to settle, and
    // its result is ignored on purpose.
    waitUntil([] { return false; }, 500);
    paintAll(pTree);
    EXPECT_TRUE(grabWidget(m_pWindow.get(), QStringLiteral("archive-tree")));
    // Three of the six names contain this letter: the selected row's, the wedding's and the
    // December one's.
    pTree->slot_FilterChanged(QStringLiteral("а"));
    waitUntil([] { return false; }, 800);
    paintAll(pTree);
    EXPECT_TRUE(grabWidget(m_pWindow.get(), QStringLiteral("archive-tree-filtered")));
}
