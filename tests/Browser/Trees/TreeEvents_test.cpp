// The album tree over the process's catalogue: its rows and their second lines, its orders, its menu, F2
// and the double click, the hint over an empty tree; and a look at both browser trees over real pictures.

#include <QApplication>
#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "Trees/CTreeEvents.h"
#include "Trees/CTreeExplorer.h"
#include "TreeFixture.h"
#include "TreeViewFixture.h"

using namespace tz::test;

namespace
{
// Each test fills the process-wide catalogue through album(), then builds a real tree over it and
// waits for its rows, because they arrive through the event loop. Later steps look rows up again
// by id instead of keeping an index, as a new sort order regroups the tree. Catalogue contents may
// outlive a test, so the checks look for particular rows and groups, not for exact totals.
class TreeEventsTest : public CTreeViewTest
{
protected:
    // Writes the album to the database first, then adds nPictures new pictures to it through the
    // provider. An empty place or a null file time is not stored, which gives albums without a
    // place or a date. It does not call notifyFolder, so call it before building the tree.
    quint64 album(const QString& strName, const QString& strPlace, const char* szFileTime, int nPictures)
    {
        // Checks here are EXPECT, since the ASSERT macros cannot be used in a function that
        // returns a value.
        const quint64 nId = db().addEvent(COvideraDB::FT_EVENTS, strName);
        EXPECT_NE(nId, 0u);
        if (!strPlace.isEmpty())
        {
            EXPECT_TRUE(db().setEventPlace(nId, strPlace));
        }
        if (szFileTime)
            db().setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::fromLatin1(szFileTime), 0);
        // The drop text is "copy", "9" and then the picture ids, joined by commas: pictures 5 and
        // 6 give "copy,9,5,6". With no pictures nothing is dropped.
        QStringList lstParts{QStringLiteral("copy"), QStringLiteral("9")};
        for (int i = 0; i < nPictures; ++i)
            lstParts << QString::number(picture(QStringLiteral("pictures"), strName + QString::number(i) + ".jpg"));
        if (nPictures > 0)
            provider().dropImages(albumItem(nId), lstParts.join(QLatin1Char(',')));
        return nId;
    }
    // For groups the id is their visible text, such as "Май 2009" or "Крым", so tests can
    // recognise the order in force from these strings.
    static QStringList topIds(TREE::CTreeAbstractView* pTree) { return childIds(*pTree->model()); }
};

// 2009-05-05 and 2012-01-10 as file times.
constexpr const char* c_szMay2009 = "128859552000000000";
// Both dates lie well inside their month, so a time zone shift cannot move an album to another
// month group.
constexpr const char* c_szJanuary2012 = "129707136000000000";

TEST_F(TreeEventsTest, AlbumRowsShowTheirPlaceOrDateAndTheirCount)
{
    const quint64 nSea = album(QStringLiteral("Море"), QStringLiteral("Крым"), c_szMay2009, 1);
    const quint64 nHills = album(QStringLiteral("Горы"), QString(), c_szMay2009, 3);
    const quint64 nEmpty = album(QStringLiteral("Пусто"), QStringLiteral("Дача"), nullptr, 0);
    auto* pTree = makeReal<TREE::CTreeEvents>();
    ASSERT_TRUE(waitRow(pTree, nSea) && waitRow(pTree, nHills) && waitRow(pTree, nEmpty));
    auto* pDelegate = dynamic_cast<CTreeDelegate_Events*>(pTree->itemDelegate());
    ASSERT_NE(pDelegate, nullptr);
    // An album lies below a group row. The group is one line high (23), the album has a second
    // line and needs 32.
    const QModelIndex sea = row(pTree, nSea);
    const QModelIndex group = sea.parent();
    ASSERT_TRUE(group.isValid());
    EXPECT_EQ(pDelegate->sizeHint(QStyleOptionViewItem(), sea).height(), 32);
    EXPECT_EQ(pDelegate->sizeHint(QStyleOptionViewItem(), group).height(), 23);
    EXPECT_EQ(pDelegate->sizeHint(QStyleOptionViewItem(), sea).width(), pTree->viewport()->width());

    struct SCase
    {
        quint64 nAlbum;
        QString strByDate; // detail and count when sorted by date (or name)
        // The second line shows what the group does not: the place under date groups, the date
        // under place groups.
        QString strByPlace;
    };
    // The expected date text comes from the model, so the test does not depend on a date format.
    // It also serves for Горы, which has the same file time.
    const QString strSeaDate = row(pTree, nSea).data(TREE_MODEL_EVENT_DATE_ROLE).toString();
    ASSERT_FALSE(strSeaDate.isEmpty());
    // The text before the bar is the detail, the text after it the count. The comma belongs to the
    // count and appears only when there is a detail: Горы has no place, so by date it reads "|3
    // фотографии". The counts 1, 3 and 0 cover the three Russian plural forms.
    const SCase aCases[] = {
        {nSea, QStringLiteral("Крым|, 1 фотография"), strSeaDate + QStringLiteral("|, 1 фотография")},
        {nHills, QStringLiteral("|3 фотографии"), strSeaDate + QStringLiteral("|, 3 фотографии")},
        {nEmpty, QStringLiteral("Дача|, 0 фотографий"), QStringLiteral("|0 фотографий")},
    };
    const auto lines = [&](quint64 nId)
    {
        const QModelIndex index = row(pTree, nId);
        return pDelegate->detailText(index) + QLatin1Char('|') + pDelegate->countText(index);
    };
    for (const SCase& test : aCases)
        EXPECT_EQ(lines(test.nAlbum), test.strByDate) << test.nAlbum;
    pTree->setSortType(QLM::SORT_BY_PLACE);
    // Regrouping is not immediate; the lines may be compared only once the place group has
    // appeared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topIds(pTree).contains(QStringLiteral("Крым")); }));
    for (const SCase& test : aCases)
        EXPECT_EQ(lines(test.nAlbum), test.strByPlace) << test.nAlbum;
}

TEST_F(TreeEventsTest, TheSortOrderRegroupsTheTreeThroughTheProvider)
{
    const quint64 nSea = album(QStringLiteral("Море"), QStringLiteral("Крым"), c_szMay2009, 0);
    const quint64 nYear = album(QStringLiteral("2012"), QString(), c_szJanuary2012, 0);
    auto* pTree = makeReal<TREE::CTreeEvents>();
    ASSERT_TRUE(waitRow(pTree, nSea) && waitRow(pTree, nYear));
    // No order has been set on the tree yet, so this needs the provider to start in date order.
    const QStringList lstByDate = topIds(pTree);
    EXPECT_TRUE(lstByDate.contains(QStringLiteral("Май 2009")));
    EXPECT_EQ(pTree->sortType(), QLM::SORTING_TYPE(provider().albumSortType()));
    struct SCase
    {
        QLM::SORTING_TYPE eSort;
        // The order expected after the request. Size and count are not kept as such: name order is
        // in force after them.
        QLM::SORTING_TYPE eInForce;
        QString strGroup; // a group row the order brings
    };
    // The cases run in sequence on one tree, each starting from the order the last one left. Group
    // texts are compared whole, so "М", the initial of Море, is not satisfied by "Май 2009". The
    // final date case looks for the other album's month.
    const SCase aCases[] = {
        {QLM::SORT_BY_DATE, QLM::SORT_BY_DATE, QStringLiteral("Май 2009")},
        {QLM::SORT_BY_NAME, QLM::SORT_BY_NAME, QStringLiteral("М")},
        {QLM::SORT_BY_SIZE, QLM::SORT_BY_NAME, QStringLiteral("М")},
        {QLM::SORT_BY_COUNT, QLM::SORT_BY_NAME, QStringLiteral("М")},
        {QLM::SORT_BY_PLACE, QLM::SORT_BY_PLACE, QStringLiteral("Крым")},
        {QLM::SORT_BY_DATE, QLM::SORT_BY_DATE, QStringLiteral("Январь 2012")},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(int(test.eSort));
        pTree->setSortType(test.eSort);
        EXPECT_EQ(pTree->sortType(), test.eInForce);
        EXPECT_EQ(provider().albumSortType(), int(test.eInForce));
        EXPECT_TRUE(QTest::qWaitFor([&] { return topIds(pTree).contains(test.strGroup); }))
            << topIds(pTree).join(',').toStdString();
        EXPECT_TRUE(row(pTree, nSea).isValid());
    }

    // The browser window sets the stored order right after building the tree.
    pTree = makeReal<TREE::CTreeEvents>();
    // The loop ended in date order, so this is a real change, made before any rows of the new tree
    // have been waited for. The album 2012 has no place and must land in the group for albums
    // without one.
    pTree->setSortType(QLM::SORT_BY_PLACE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topIds(pTree).contains(QStringLiteral("Крым")); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(pTree, nYear).isValid(); }));
    EXPECT_EQ(row(pTree, nYear).parent(), row(pTree, QStringLiteral("Место не указано")));
}

TEST_F(TreeEventsTest, TheMenuF2AndTheDoubleClickOpenAlbumsThroughTheBus)
{
    const quint64 nSea = album(QStringLiteral("Море"), QString(), c_szMay2009, 0);
    const quint64 nHills = album(QStringLiteral("Горы"), QString(), c_szMay2009, 0);
    auto* pTree = makeReal<TREE::CTreeEvents>();
    ASSERT_TRUE(waitRow(pTree, nSea) && waitRow(pTree, nHills));
    const QString strTitle = QStringLiteral("Альбомы");
    const QString strCreate = QStringLiteral("Создать альбом");
    const QString strDelete = QStringLiteral("Удалить альбом");
    const QString strProperties = QStringLiteral("Свойства альбома");
    struct SCase
    {
        const char* szName;
        QList<quint64> lstSelected;
        QStringList lstEntries;
    };
    // The first entry is the menu's title and "-" is a separator. Deleting is offered for one or
    // more albums, properties for exactly one.
    const SCase aCases[] = {
        {"nothing selected", {}, {strTitle, strCreate}},
        {"one album", {nSea}, {strTitle, strCreate, "-", strDelete, "-", strProperties}},
        {"two albums", {nSea, nHills}, {strTitle, strCreate, "-", strDelete}},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.szName);
        // c_eAdd extends the selection, so the previous case's albums must go first.
        pTree->selectionModel()->clearSelection();
        for (const quint64 nId : test.lstSelected)
            pTree->selectionModel()->select(row(pTree, nId), c_eAdd);
        // The point is the same for all three selections, so the entries must follow the
        // selection, not the row under the pointer.
        EXPECT_EQ(menuAt(pTree->viewport(), QPoint(5, 5)), test.lstEntries);
    }
    // Merely showing the menu must send nothing.
    EXPECT_TRUE(m_lstCommands.isEmpty());
    // Both albums of the last case are still selected, yet the create command carries 0 and no
    // album id. Properties carries the id of the selected album: for id 7 it is "28 1 7".
    menuAt(pTree->viewport(), QPoint(5, 5), strCreate);
    pTree->selectionModel()->select(row(pTree, nHills), c_eReplace);
    menuAt(pTree->viewport(), QPoint(5, 5), strProperties);
    EXPECT_EQ(m_lstCommands, (QStringList{"27 1 0", QStringLiteral("28 1 %1").arg(nHills)}));

    // F2 opens the properties of the one selected album and never an editor.
    m_lstCommands.clear();
    // NoUpdate moves only the current row; Горы is still selected from the menu step.
    pTree->selectionModel()->setCurrentIndex(row(pTree, nHills), QItemSelectionModel::NoUpdate);
    QTest::keyClick(pTree, Qt::Key_F2);
    EXPECT_EQ(m_lstCommands, QStringList{QStringLiteral("28 1 %1").arg(nHills)});
    // With two albums selected, and then with none, F2 must do nothing. Clearing the selection
    // leaves Горы current, so this also shows that a current row alone is not enough.
    pTree->selectionModel()->select(row(pTree, nSea), c_eAdd);
    QTest::keyClick(pTree, Qt::Key_F2);
    pTree->selectionModel()->clearSelection();
    QTest::keyClick(pTree, Qt::Key_F2);
    EXPECT_EQ(m_lstCommands.size(), 1);
    EXPECT_TRUE(m_lstActions.isEmpty());
    EXPECT_FALSE(pTree->isEditing(row(pTree, nHills)));

    // A double click toggles (albums have no rows below them) and opens nothing.
    const QPoint pos = centre(pTree, row(pTree, nSea));
    // The press and release before the double click give the view the whole sequence a user's
    // double click produces.
    QTest::mousePress(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    // The one command is still the one from the first F2.
    EXPECT_EQ(m_lstCommands.size(), 1);
    EXPECT_EQ(pTree->indexWidget(row(pTree, nSea)), nullptr);
}

TEST_F(TreeEventsTest, AHintCoversTheTreeUntilThereIsAnAlbum)
{
    // The hint needs a catalogue without albums, and the catalogue is shared by the process, so
    // the test is skipped when earlier tests have left some.
    if (!provider().rootFolders(COvideraDB::FT_EVENTS)->childFolders(false).isEmpty())
        GTEST_SKIP() << "the process's catalogue holds albums of other tests";
    auto* pTree = makeReal<TREE::CTreeEvents>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pTree->stub()->isVisible(); }));
    auto* pLabel = pTree->stub()->findChild<QLabel*>();
    ASSERT_NE(pLabel, nullptr);
    EXPECT_TRUE(pLabel->text().startsWith(QStringLiteral("Если объединить фотографии по общему событию")));
    EXPECT_TRUE(pLabel->wordWrap());
    EXPECT_EQ(pLabel->font().pixelSize(), 11);
    grabWidget(pTree, QStringLiteral("tree_events_hint"));
    // A right click on the hint opens the tree's menu.
    EXPECT_EQ(menuAt(pLabel, QPoint(5, 5)), (QStringList{"Альбомы", "Создать альбом"}));

    const quint64 nFirst = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Первый"));
    // The album was written straight to the database while the tree is already showing, so the
    // provider has to announce the change.
    provider().notifyFolder(COvideraDB::FT_EVENTS);
    ASSERT_TRUE(waitRow(pTree, nFirst));
    // The row and the hiding of the hint need not come in the same step, hence a second wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pTree->stub()->isVisible(); }));
}

TEST_F(TreeEventsTest, BothTreesOverRealPictures)
{
    const quint64 nDay1 = folder(QStringLiteral("vol/Отпуск/День 1"));
    const quint64 nDay2 = folder(QStringLiteral("vol/Отпуск/День 2"));
    const quint64 nHome = folder(QStringLiteral("vol/Дом"));
    for (int i = 0; i < 12; ++i)
        picture(QStringLiteral("vol/Отпуск/День 1"), QStringLiteral("d1_%1.jpg").arg(i));
    for (int i = 0; i < 9; ++i)
        picture(QStringLiteral("vol/Отпуск/День 2"), QStringLiteral("d2_%1.jpg").arg(i));
    for (int i = 0; i < 5; ++i)
        picture(QStringLiteral("vol/Дом"), QStringLiteral("h_%1.jpg").arg(i));
    album(QStringLiteral("Море"), QStringLiteral("Крым"), c_szMay2009, 1);
    album(QStringLiteral("Горы"), QStringLiteral("Алтай"), c_szMay2009, 3);
    album(QStringLiteral("Новый год"), QString(), c_szJanuary2012, 5);
    album(QStringLiteral("Дача"), QStringLiteral("Подмосковье"), c_szJanuary2012, 0);

    auto* pExplorer = makeReal<TREE::CTreeExplorer>(QSize(260, 320));
    ASSERT_TRUE(pExplorer->selectFolder(folderItem(nDay1), true, false, false));
    // Selecting a folder may finish later; the row's picture count is read only after the
    // selection has settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedIds(pExplorer) == QList<quint64>{nDay1}; }));
    EXPECT_TRUE(waitRow(pExplorer, nDay2) && waitRow(pExplorer, nHome));
    EXPECT_EQ(row(pExplorer, nDay1).data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt(), 12);
    grabTree(pExplorer, QStringLiteral("tree_explorer"));

    auto* pEvents = makeReal<TREE::CTreeEvents>(QSize(260, 320));
    // The albums span two months, which gives at least two groups; albums left by other tests can
    // add more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topIds(pEvents).size() >= 2; }));
    for (int i = 0; i < pEvents->model()->rowCount(); ++i)
        pEvents->expand(pEvents->model()->index(i, 0));
    // Gives the expanded groups time to fill and lay out before the first album of the first group
    // is selected.
    QTest::qWait(300);
    pEvents->selectionModel()->select(pEvents->model()->index(0, 0, pEvents->model()->index(0, 0)), c_eReplace);
    grabTree(pEvents, QStringLiteral("tree_events_by_date"));
    pEvents->setSortType(QLM::SORT_BY_PLACE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topIds(pEvents).contains(QStringLiteral("Крым")); }));
    // The place order brings new group rows, so the earlier expansion does not carry over and each
    // group is opened again for the picture.
    for (int i = 0; i < pEvents->model()->rowCount(); ++i)
        pEvents->expand(pEvents->model()->index(i, 0));
    grabTree(pEvents, QStringLiteral("tree_events_by_place"));
}
} // namespace
