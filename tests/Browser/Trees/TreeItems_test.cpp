// Tree rows over an in-memory catalogue: lazy children, single-row re-synchronisation, group rows, stale
// indexes, the expander and the re-entry of a folder signal during a fetch.

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "support/FakeProviderCatalog.h"

using namespace tz::test;

namespace
{
// The root folder of a kind carries the kind's own number as its folder id. That is why this value
// serves both as a parent id for addFolder and notifyFolder and, in desktop(), as the kind passed
// to rootFolders.
constexpr quint64 c_nDesktop = COvideraDB::FT_DESKTOP;
constexpr quint64 c_nAlbums = COvideraDB::FT_EVENTS;

class TreeItemsTest : public CProviderTest
{
protected:
    // A test's observer may hold references to that test's locals, as the re-entry test's does to
    // nFetches. Clearing it here keeps later listings from calling into a finished test.
    void TearDown() override { catalog().setChildQueryObserver({}); }

    // Disk folders named by letter directly under the desktop root, listed in the given order.
    void diskChildren(const QList<quint64>& lstListed)
    {
        // The name comes from the last digit of the id: 10 gives "A" and 13 gives "D". The path
        // stays empty.
        for (const quint64 nId : lstListed)
        {
            // Tests call this again with a changed list, so a folder that is already known is kept
            // and not added twice.
            if (!catalog().hasFolder(nId))
                catalog().addFolder(nId, QString(QChar('A' + int(nId % 10))), QString(), {c_nDesktop});
        }
        // The list sets both membership and order. A folder left out of it stays in the catalogue
        // but no longer shows up under the desktop, which is how the tests make a row disappear.
        catalog().setListedChildren(c_nDesktop, lstListed);
    }
    FolderItemContainer desktop() { return provider().rootFolders(COvideraDB::FT_DESKTOP); }
    FolderItemContainer albums() { return provider().rootFolders(COvideraDB::FT_EVENTS); }
};

TEST_F(TreeItemsTest, AResyncDeletesMovesAndInsertsSingleRowsAndKeepsTheSelection)
{
    // A = 10, B = 11, C = 12, D = 13.
    diskChildren({10, 12, 13});
    auto pModel = makeTreeModel(desktop(), false);
    // An invalid index names the root. This call loads the children before it returns, so the rows
    // can be read on the next line without waiting.
    pModel->forceItemUpdate(QModelIndex());
    ASSERT_EQ(childIds(*pModel), (QStringList{"10", "12", "13"}));
    // Attached after the first load, so it watches the re-synchronisation. With Fatal, an
    // inconsistent row notification aborts the run at the point where it is sent.
    QAbstractItemModelTester tester(pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(pModel.get());
    // QItemSelectionModel holds persistent indexes, which follow a row through a move but are lost
    // on a model reset. The selection therefore shows whether the row object itself survived.
    selection.select(pModel->index(QStringLiteral("12")), QItemSelectionModel::Select);
    // Plain indexes, not persistent ones, so the model does not adjust them when rows change. A
    // will move from row 0 to row 1, and D will go away.
    const QModelIndex staleA = pModel->index(QStringLiteral("10"));
    const QModelIndex staleD = pModel->index(QStringLiteral("13"));
    CRowLog log(pModel.get());
    QSignalSpy spyUpdated(pModel.get(), &TREE::CModel_Folder::signal_itemUpdated);

    diskChildren({12, 10, 11});
    provider().notifyFolder(c_nDesktop);
    EXPECT_EQ(childIds(*pModel), (QStringList{"12", "10", "11"}));
    // Worked through from 10, 12, 13: row 2 (13) is not in the new list and goes first, leaving
    // 10, 12. Then 12 is wanted at row 0 and moves up from row 1, and 11 is inserted last at row
    // 2. A reset would show up here as its own event.
    EXPECT_EQ(log.m_lstEvents, (QStringList{"remove 2", "move 1 0", "insert 2"}));
    EXPECT_TRUE(selection.isSelected(pModel->index(QStringLiteral("12"))));
    // One update is announced for the whole re-synchronisation, not one for each of the three row
    // changes.
    EXPECT_EQ(spyUpdated.count(), 1);

    // Indexes taken before the rebuild name nothing, whether their row went or moved.
    for (const QModelIndex& stale : {staleA, staleD})
    {
        // The stale index must be recognised without following what it pointed to, since D's item
        // has been deleted by now.
        EXPECT_EQ(pModel->rowCount(stale), 0);
        EXPECT_FALSE(pModel->hasChildren(stale));
        EXPECT_EQ(pModel->flags(stale), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        EXPECT_FALSE(pModel->data(stale, Qt::DisplayRole).isValid());
        EXPECT_FALSE(pModel->data(stale, TREE_MODEL_UNIQ_ID_ROLE).isValid());
        // These two roles answer a stale index with a typed default, false and an empty string,
        // where the roles above give an invalid QVariant.
        EXPECT_EQ(pModel->data(stale, TREE_MODEL_HAS_FOLDER_ROLE), QVariant(false));
        EXPECT_EQ(pModel->data(stale, TREE_MODEL_EVENT_DATE_ROLE), QVariant(QString()));
    }
    EXPECT_FALSE(pModel->index(QStringLiteral("13")).isValid());

    // The same list again moves nothing; the row still announces its update.
    log.m_lstEvents.clear();
    provider().notifyFolder(c_nDesktop);
    EXPECT_TRUE(log.m_lstEvents.isEmpty());
    EXPECT_EQ(spyUpdated.count(), 2);
    // The updated row is the root, and the model has no valid index for it.
    EXPECT_FALSE(spyUpdated.last().at(0).value<QModelIndex>().isValid());
}

TEST_F(TreeItemsTest, DeletingARowDeletesItsSubtreeAndItsIds)
{
    // Builds the chain 13 > 20 > 21 beside 10, so that dropping 13 has two levels of descendants
    // to take along.
    diskChildren({10, 13});
    catalog().addFolder(20, QStringLiteral("x"), QString(), {13});
    catalog().addFolder(21, QStringLiteral("y"), QString(), {20});
    auto pModel = makeTreeModel(desktop(), false);
    pModel->forceItemUpdate(QModelIndex());
    // Levels are loaded from the top down, because index() can find 20 only after the children of
    // 13 are there, and 21 only after those of 20.
    pModel->forceItemUpdate(pModel->index(QStringLiteral("13")));
    pModel->forceItemUpdate(pModel->index(QStringLiteral("20")));
    ASSERT_TRUE(pModel->index(QStringLiteral("21")).isValid());

    diskChildren({10});
    provider().notifyFolder(c_nDesktop);
    // The ids of the descendants must leave the lookup as well. An id left behind would lead to a
    // deleted item.
    for (const char* szId : {"13", "20", "21"})
        EXPECT_FALSE(pModel->index(QString::fromLatin1(szId)).isValid()) << szId;
    EXPECT_EQ(childIds(*pModel), QStringList{"10"});
}

TEST_F(TreeItemsTest, CachedChildrenPopulateAtOnceAndUncachedOnesWaitForTheFolder)
{
    diskChildren({10, 11});
    catalog().addFolder(30, QStringLiteral("p"), QString(), {10});
    catalog().addFolder(31, QStringLiteral("q"), QString(), {11});
    auto pModel = makeTreeModel(desktop(), false);
    pModel->forceItemUpdate(QModelIndex());
    QAbstractItemModelTester tester(pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList lstSignals;
    QObject::connect(pModel.get(), &TREE::CModel_Folder::signal_itemPopulated,
                     [&](const QModelIndex& index) { lstSignals << "populated " + pModel->uniqID(index); });
    QObject::connect(pModel.get(), &TREE::CModel_Folder::signal_itemUpdated,
                     [&](const QModelIndex& index) { lstSignals << "updated " + pModel->uniqID(index); });

    // Folder 10's children are cached already.
    provider().folderItem(10, desktop())->childFolders(false);
    EXPECT_TRUE(pModel->populate(pModel->index(QStringLiteral("10"))));
    EXPECT_FALSE(pModel->isWaiting(pModel->index(QStringLiteral("10"))));
    EXPECT_EQ(childIds(*pModel, pModel->index(QStringLiteral("10"))), QStringList{"30"});
    // The cached path skips the "populated" signal, because the row never entered the waiting
    // state.
    EXPECT_EQ(lstSignals, QStringList{"updated 10"});
    // False means there was nothing to start: the children are already loaded.
    EXPECT_FALSE(pModel->populate(pModel->index(QStringLiteral("10"))));

    // Folder 11's load runs on a worker; the row waits with no children, then they arrive.
    lstSignals.clear();
    const QModelIndex row11 = pModel->index(QStringLiteral("11"));
    // True here means that a load was started, not that it has finished. The rows come once the
    // event loop runs in the wait below.
    EXPECT_TRUE(pModel->populate(row11));
    EXPECT_TRUE(pModel->isWaiting(row11));
    EXPECT_EQ(pModel->rowCount(row11), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pModel->isWaiting(row11); }));
    EXPECT_EQ(childIds(*pModel, row11), QStringList{"31"});
    // The order matters to listeners: the end of the wait is announced before the general update.
    EXPECT_EQ(lstSignals, (QStringList{"populated 11", "updated 11"}));
}

TEST_F(TreeItemsTest, AFolderSignalDuringTheFetchRunsAgainFromTheEventLoop)
{
    diskChildren({10, 11});
    auto pModel = makeTreeModel(desktop(), false);
    pModel->forceItemUpdate(QModelIndex());
    // The spy and the observer are set after the first load, so the counts begin with the rebuild
    // triggered below.
    QSignalSpy spyUpdated(pModel.get(), &TREE::CModel_Folder::signal_itemUpdated);
    int nFetches = 0;
    // Listing the folder makes it announce a change at once, on this thread, like a listing that brings
    // the catalogue in line with the disk.
    catalog().setChildQueryObserver(
        [&](quint64 nParent)
        {
            // The parent is tested first, so other listings do not advance the counter. Announcing
            // on the first fetch alone stops the repeated rebuild, which lists the folder again,
            // from triggering yet another one.
            if (nParent == c_nDesktop && ++nFetches == 1)
                provider().notifyFolder(c_nDesktop);
        });
    diskChildren({11, 12});
    provider().notifyFolder(c_nDesktop);
    // The nested announcement did not rebuild the rows under the running rebuild.
    EXPECT_EQ(spyUpdated.count(), 1);
    EXPECT_EQ(childIds(*pModel), (QStringList{"11", "12"}));
    // The postponed announcement needs the event loop to run, which qWaitFor does. It must be
    // neither lost nor handled twice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spyUpdated.count() == 2; }));
    EXPECT_EQ(childIds(*pModel), (QStringList{"11", "12"}));
}

TEST_F(TreeItemsTest, ADiskRowAsksTheShellForItsExpanderOncePerChange)
{
    // These folders need disk paths, which diskChildren leaves empty: an unloaded row's expander
    // is decided by asking about its path.
    catalog().addFolder(10, QStringLiteral("a"), QStringLiteral("/pictures/a"), {c_nDesktop});
    catalog().addFolder(11, QStringLiteral("b"), QStringLiteral("/pictures/b"), {c_nDesktop});
    catalog().setListedChildren(c_nDesktop, {10, 11});
    catalog().setPathsWithSubfolders({QStringLiteral("/pictures/a")});
    auto pModel = makeTreeModel(desktop(), false);
    pModel->forceItemUpdate(QModelIndex());
    // Loading the rows may already have asked, so the check below counts from here.
    const int nBefore = catalog().subfolderQueries();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(pModel->hasChildren(pModel->index(QStringLiteral("10"))));
        EXPECT_FALSE(pModel->hasChildren(pModel->index(QStringLiteral("11"))));
    }
    // Six hasChildren calls cost two queries, one per row. The negative answer for 11 is
    // remembered just like the positive one for 10.
    EXPECT_EQ(catalog().subfolderQueries() - nBefore, 2);
    // The folder's change signal drops the answer.
    catalog().setPathsWithSubfolders({});
    provider().notifyFolder(10);
    EXPECT_FALSE(pModel->hasChildren(pModel->index(QStringLiteral("10"))));
    // Loaded, the row shows an expander exactly when it has child rows.
    pModel->forceItemUpdate(pModel->index(QStringLiteral("11")));
    EXPECT_FALSE(pModel->hasChildren(pModel->index(QStringLiteral("11"))));
}

TEST_F(TreeItemsTest, GroupKeysByNamePlaceAndDate)
{
    // Letters group by their upper-case form, so "Лето" and "лето" share "Л". Digits share one
    // key, and other signs share another. By date, the key keeps just the month and the year.
    const struct
    {
        const char* szName;
        int nSort;
        const char* szPlace;
        const char* szDate;
        QString strKey;
    } aCases[] = {
        {"2009", QLM::SORT_BY_NAME, "", "", QStringLiteral("0-9")},
        {"Лето", QLM::SORT_BY_NAME, "", "", QStringLiteral("Л")},
        {"лето", QLM::SORT_BY_NAME, "", "", QStringLiteral("Л")},
        {"_x", QLM::SORT_BY_NAME, "", "", QStringLiteral("Специальные символы")},
        {"!a", QLM::SORT_BY_NAME, "", "", QStringLiteral("Специальные символы")},
        {"Крым", QLM::SORT_BY_PLACE, "Ялта", "", QStringLiteral("Ялта")},
        {"Крым", QLM::SORT_BY_PLACE, "", "", QStringLiteral("Место не указано")},
        {"Крым", QLM::SORT_BY_DATE, "", "128859552000000000", QStringLiteral("Май 2009")},
        {"Крым", QLM::SORT_BY_DATE, "", "129700000000000000", QStringLiteral("Январь 2012")},
    };
    quint64 nId = 100;
    for (const auto& c : aCases)
    {
        ++nId;
        catalog().addFolder(nId, QString::fromUtf8(c.szName), QString(), {c_nAlbums});
        catalog().setFolderPlace(nId, QString::fromUtf8(c.szPlace));
        // A case without a date gets no creation metadata at all, rather than an empty value.
        if (*c.szDate)
            catalog().setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::fromLatin1(c.szDate), 0);
        const FolderItemContainer album = provider().folderItem(nId, albums());
        EXPECT_EQ(TREE::CItem_Folder::virtualParentUniqId(album, c.nSort), c.strKey) << c.szName << " " << c.nSort;
    }
    // A sub-album, a root and a folder of another kind get no key.
    catalog().addFolder(200, QStringLiteral("Sub"), QString(), {101});
    const FolderItemContainer sub = provider().folderItem(200, provider().folderItem(101, albums()));
    EXPECT_TRUE(TREE::CItem_Folder::virtualParentUniqId(sub, QLM::SORT_BY_NAME).isEmpty());
    EXPECT_TRUE(TREE::CItem_Folder::virtualParentUniqId(albums(), QLM::SORT_BY_NAME).isEmpty());
    const FolderItemContainer tag = provider().folderItem(201, provider().rootFolders(COvideraDB::FT_KEYWORDS));
    EXPECT_TRUE(TREE::CItem_Folder::virtualParentUniqId(tag, QLM::SORT_BY_NAME).isEmpty());
}

TEST_F(TreeItemsTest, MembersOfOneKeyShareOneGroupRowWhereverTheyCome)
{
    // In code-point order "!a" and "_x" are not neighbours: one group row all the same.
    catalog().addFolder(31, QStringLiteral("!a"), QString(), {c_nAlbums});
    // The digit folder is listed between "!a" and "_x". Code that merely compared a folder with
    // the previous one would open the special group twice.
    catalog().addFolder(32, QStringLiteral("1"), QString(), {c_nAlbums});
    catalog().addFolder(33, QStringLiteral("_x"), QString(), {c_nAlbums});
    catalog().addFolder(34, QStringLiteral("Лето"), QString(), {c_nAlbums});
    catalog().addFolder(35, QStringLiteral("Июль"), QString(), {34});
    catalog().setListedChildren(c_nAlbums, {31, 32, 33, 34});
    auto pModel = makeTreeModel(albums(), false);
    // Set before the first load, so the rows are grouped by name from the start.
    ASSERT_TRUE(pModel->setData(QModelIndex(), QLM::SORT_BY_NAME, TREE_MODEL_SORTING_ROLE));
    pModel->forceItemUpdate(QModelIndex());
    QAbstractItemModelTester tester(pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString strSpecial = QStringLiteral("Специальные символы");
    // Groups stand in the order in which their first member is listed: 31 opens the special group,
    // 32 opens "0-9", 33 joins the first group, and 34 opens "Л".
    EXPECT_EQ(childIds(*pModel), (QStringList{strSpecial, "0-9", "Л"}));
    EXPECT_EQ(childIds(*pModel, pModel->index(strSpecial)), (QStringList{"31", "33"}));
    EXPECT_EQ(childIds(*pModel, pModel->index(QStringLiteral("Л"))), QStringList{"34"});
    // A sub-album stays under its album.
    pModel->forceItemUpdate(pModel->index(QStringLiteral("34")));
    EXPECT_EQ(childIds(*pModel, pModel->index(QStringLiteral("34"))), QStringList{"35"});
    // The group row counts as a level: below the root come "Л" at 1, album 34 at 2 and this
    // sub-album at 3.
    EXPECT_EQ(pModel->data(pModel->index(QStringLiteral("35")), TREE_MODEL_LEVEL_ROLE), QVariant(3));

    // Regrouped by place: the old groups go with their rows, the new ones come.
    ASSERT_TRUE(pModel->setData(QModelIndex(), QLM::SORT_BY_PLACE, TREE_MODEL_SORTING_ROLE));
    // Changing the sort order does not regroup by itself. The three name groups stay until the
    // folder's next update.
    EXPECT_EQ(childIds(*pModel).size(), 3);
    catalog().setFolderPlace(32, QStringLiteral("Ялта"));
    provider().notifyFolder(c_nAlbums);
    EXPECT_EQ(childIds(*pModel), (QStringList{"Место не указано", "Ялта"}));
    // The members come from what were three different groups and keep the listed order. 32 is
    // missing because it now has a place.
    EXPECT_EQ(childIds(*pModel, pModel->index(QStringLiteral("Место не указано"))), (QStringList{"31", "33", "34"}));
}
} // namespace
