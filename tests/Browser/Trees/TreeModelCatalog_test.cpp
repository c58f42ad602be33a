// The three browser trees over the process's catalogue: the model stays consistent (Qt's model tester,
// fatal) while rows wait, populate, regroup and reset; pictures dropped onto rows; restore requests for
// folders that went away.

#include <QAbstractItemModelTester>
#include <QDir>
#include <QMimeData>

#include <gtest/gtest.h>

#include "CORE/Provider/EditingFixture.h"
#include "Monitoring/CMonitoring.h"
#include "TreeFixture.h"

using namespace tz::test;

namespace
{
constexpr auto c_eFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

class TreeModelCatalogTest : public CEditingTest
{
protected:
    void SetUp() override
    {
        CEditingTest::SetUp();
        // Listing disk rows would watch real folders: the tests only note them.
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([](quint64, const QString&) {});
    }
    void TearDown() override
    {
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook({});
        CEditingTest::TearDown();
    }

    quint64 album(const QString& strName, quint64 nParent = COvideraDB::FT_EVENTS, const char* szDate = nullptr)
    {
        const quint64 nId = db().addEvent(nParent, strName);
        EXPECT_NE(nId, 0u);
        if (szDate)
            db().setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::fromLatin1(szDate), 0);
        return nId;
    }
    static QString id(quint64 nId) { return QString::number(nId); }
    static std::unique_ptr<QMimeData> dragOf(const QString& strText)
    {
        auto pMime = std::make_unique<QMimeData>();
        pMime->setData(QStringLiteral("image/indexes"), strText.toLatin1());
        return pMime;
    }
};

TEST_F(TreeModelCatalogTest, TheAlbumTreeLoadsRegroupsAndTakesDrops)
{
    const quint64 nSea = album(QStringLiteral("Море"), COvideraDB::FT_EVENTS, "128859552000000000");
    const quint64 nSummer = album(QStringLiteral("Лето"), COvideraDB::FT_EVENTS, "128859552000000000");
    const quint64 nYear = album(QStringLiteral("2009"), COvideraDB::FT_EVENTS, "129700000000000000");
    const quint64 nJuly = album(QStringLiteral("Июль"), nSummer, "128859552000000000");
    provider().setRootSelection(QLM::SORT_BY_DATE, COvideraDB::FT_EVENTS);
    auto pModel = makeTreeModel(provider().rootFolders(COvideraDB::FT_EVENTS), false);
    EXPECT_TRUE(pModel->populate(QModelIndex()));
    QAbstractItemModelTester tester(pModel.get(), c_eFatal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pModel->isWaiting(QModelIndex()); }));
    EXPECT_EQ(childIds(*pModel), (QStringList{"Май 2009", "Январь 2012"}));
    EXPECT_EQ(childIds(*pModel, pModel->index(QStringLiteral("Май 2009"))).size(), 2);
    EXPECT_TRUE(pModel->index(id(nSea)).isValid());

    // The album tree sets both orders; the provider's change notice regroups the rows.
    pModel->setData(QModelIndex(), QLM::SORT_BY_NAME, TREE_MODEL_SORTING_ROLE);
    provider().setRootSelection(QLM::SORT_BY_NAME, COvideraDB::FT_EVENTS);
    EXPECT_EQ(childIds(*pModel), (QStringList{"0-9", "Л", "М"}));
    EXPECT_EQ(childIds(*pModel, pModel->index(QStringLiteral("0-9"))), QStringList{id(nYear)});
    pModel->forceItemUpdate(pModel->index(id(nSummer)));
    EXPECT_EQ(childIds(*pModel, pModel->index(id(nSummer))), QStringList{id(nJuly)});
    EXPECT_EQ(pModel->restore_Sequence2Index(pModel->restore_generateSequence(pModel->index(id(nJuly)))),
              pModel->index(id(nJuly)));

    // Pictures dropped from the list.
    const quint64 n5 = picture(QString(), QStringLiteral("tree5.jpg"));
    const quint64 n6 = picture(QString(), QStringLiteral("tree6.jpg"));
    const quint64 n7 = picture(QString(), QStringLiteral("tree7.jpg"));
    const QString strCopy = QStringLiteral("copy,9,%1,%2").arg(n5).arg(n6);
    EXPECT_TRUE(pModel->dropMimeData(dragOf(strCopy).get(), Qt::CopyAction, -1, -1, pModel->index(id(nSea))));
    EXPECT_EQ(db().imageCount(nSea), 2);
    EXPECT_EQ(pModel->data(pModel->index(id(nSea)), Qt::DisplayRole), QVariant(QStringLiteral("Море (2)")));
    EXPECT_FALSE(
        pModel->dropMimeData(dragOf(strCopy).get(), Qt::CopyAction, -1, -1, pModel->index(QStringLiteral("Л"))));
    // Past the last row lands on the invisible root, which takes nothing.
    EXPECT_FALSE(pModel->dropMimeData(dragOf(strCopy).get(), Qt::CopyAction, 3, 0, QModelIndex()));
    EXPECT_EQ(db().imageCount(COvideraDB::FT_EVENTS), 0);
    // Between two rows: onto the row after the gap.
    const QModelIndex summerGroup = pModel->index(QStringLiteral("Л"));
    EXPECT_TRUE(
        pModel->dropMimeData(dragOf(QStringLiteral("copy,9,%1").arg(n7)).get(), Qt::CopyAction, 0, 0, summerGroup));
    EXPECT_EQ(db().imageCount(nSummer), 1);
    // From the album onto itself: nothing changes, the drop is still taken.
    const QString strSelf = QStringLiteral("cut,%1,%2").arg(nSea).arg(n5);
    EXPECT_TRUE(pModel->dropMimeData(dragOf(strSelf).get(), Qt::MoveAction, -1, -1, pModel->index(id(nSea))));
    EXPECT_EQ(db().imageCount(nSea), 2);
    // Another program's text: only the catalogued picture among the parts is moved.
    const QString strBad = QStringLiteral("cut,%1,-5,5x,99999999999999999999999,%2").arg(nSea).arg(n6);
    EXPECT_TRUE(pModel->dropMimeData(dragOf(strBad).get(), Qt::MoveAction, -1, -1, pModel->index(id(nYear))));
    EXPECT_EQ(db().imageCount(nYear), 1);
    EXPECT_EQ(db().imageCount(nSea), 1);

    // A removed album's row goes; a restore request for it records nothing.
    const QStringList lstSeaSequence = pModel->restore_generateSequence(pModel->index(id(nSea)));
    ASSERT_TRUE(db().removeFolder(nSea));
    provider().notifyFolder(COvideraDB::FT_EVENTS);
    EXPECT_FALSE(pModel->index(id(nSea)).isValid());
    EXPECT_EQ(childIds(*pModel), (QStringList{"0-9", "Л"}));
    EXPECT_FALSE(pModel->restore_setupFolders(lstSeaSequence, true));
    EXPECT_TRUE(pModel->restore_takeItems(QModelIndex(), TREE::CModel_Folder::TAKE_EXPAND).isEmpty());
}

TEST_F(TreeModelCatalogTest, TheTagTreeFiltersAndResets)
{
    const quint64 nCat = db().addKeyword(QStringLiteral("tt_cat"));
    const quint64 nDog = db().addKeyword(QStringLiteral("tt_dog"));
    auto pModel = makeTreeModel(provider().rootFolders(COvideraDB::FT_KEYWORDS), false);
    pModel->populate(QModelIndex());
    QAbstractItemModelTester tester(pModel.get(), c_eFatal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pModel->isWaiting(QModelIndex()); }));
    const QStringList lstAll = childIds(*pModel);
    EXPECT_EQ(lstAll.first(), QStringLiteral("8"));
    EXPECT_TRUE(lstAll.contains(id(nCat)) && lstAll.contains(id(nDog)));
    EXPECT_TRUE(pModel->flags(pModel->index(id(nCat))) & Qt::ItemIsEditable);
    EXPECT_FALSE(pModel->flags(pModel->index(QStringLiteral("8"))) & Qt::ItemIsEditable);

    EXPECT_TRUE(pModel->setData(QModelIndex(), QStringLiteral("tt_d"), TREE_MODEL_FILTER_ROLE));
    EXPECT_EQ(childIds(*pModel), QStringList{id(nDog)});
    EXPECT_TRUE(pModel->setData(QModelIndex(), QStringLiteral("tt_nothing"), TREE_MODEL_FILTER_ROLE));
    EXPECT_EQ(pModel->rowCount(), 0);
    EXPECT_TRUE(pModel->setData(QModelIndex(), QString(), TREE_MODEL_FILTER_ROLE));
    EXPECT_EQ(childIds(*pModel), lstAll);

    // A rename through the editor reaches the catalogue; the row follows its folder.
    EXPECT_TRUE(pModel->setData(pModel->index(id(nCat)), QStringLiteral("tt_cats"), Qt::EditRole));
    EXPECT_EQ(pModel->data(pModel->index(id(nCat)), Qt::DisplayRole), QVariant(QStringLiteral("tt_cats")));
}

TEST_F(TreeModelCatalogTest, TheDiskTreeLoadsTheWayToAFolder)
{
    const quint64 nInner = folder(QStringLiteral("disk/inner"));
    const quint64 nGone = folder(QStringLiteral("disk/gone"));
    const QList<FolderItemContainer> lstChain = provider().chainToFolder(nInner);
    // The desktop, the computer, the volume of "/", then the folders down to ours.
    ASSERT_GE(lstChain.size(), 4);
    ASSERT_EQ(db().fullPath(lstChain.at(2)->id(), COvideraDB::DBI_FOLDER), QStringLiteral("/"));
    auto pModel = makeTreeModel(provider().rootFolders(COvideraDB::FT_DESKTOP), true);
    QAbstractItemModelTester tester(pModel.get(), c_eFatal);
    EXPECT_EQ(childIds(*pModel), QStringList{"1"});
    // Each row of the way waits for its children, which a worker lists from the disk. (The folders below
    // "/" are not opened: the shared temporary folder can hold thousands of entries.)
    for (int i = 0; i < 3; ++i)
    {
        const QString strId = g_folderUniqId(lstChain.at(i));
        ASSERT_TRUE(pModel->index(strId).isValid()) << qPrintable(strId);
        EXPECT_TRUE(pModel->hasChildren(pModel->index(strId))) << qPrintable(strId);
        ASSERT_TRUE(populateAndWait(*pModel, strId)) << qPrintable(strId);
    }
    const QModelIndex next = pModel->index(g_folderUniqId(lstChain.at(3)));
    ASSERT_TRUE(next.isValid());
    EXPECT_TRUE(pModel->hasChildren(next));
    EXPECT_EQ(pModel->restore_Sequence2Index(pModel->restore_generateSequence(next)), next);
    EXPECT_EQ(pModel->restore_generateSequence(next).first(), QStringLiteral("__v_Root_1"));
    // The sequence of a folder whose row is not loaded comes from the catalogue.
    const QStringList lstInner = pModel->restore_generateSequence(lstChain.last());
    EXPECT_EQ(lstInner.mid(0, 5), pModel->restore_generateSequence(next));
    EXPECT_EQ(lstInner.last(), id(nInner));

    // Neither the desktop root, nor the computer, nor a whole volume is renamed in place.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pModel->flags(pModel->index(g_folderUniqId(lstChain.at(i)))) & Qt::ItemIsEditable) << i;
    EXPECT_FALSE(pModel->setData(QModelIndex(), QStringLiteral("x"), TREE_MODEL_FILTER_ROLE));

    // Pictures dropped onto a disk folder go to the import window; past the last row nothing happens.
    const QString strText = QStringLiteral("copy,9,1,2");
    EXPECT_TRUE(pModel->dropMimeData(dragOf(strText).get(), Qt::CopyAction, -1, -1, next));
    ASSERT_EQ(m_lstImports.size(), 1);
    EXPECT_EQ(m_lstImports[0], qMakePair(lstChain.at(3)->id(), strText));
    EXPECT_FALSE(pModel->dropMimeData(dragOf(strText).get(), Qt::CopyAction, 1, 0, QModelIndex()));
    EXPECT_EQ(m_lstImports.size(), 1);

    // A folder gone from the disk is not restored.
    QStringList lstGone = lstInner;
    lstGone.last() = id(nGone);
    EXPECT_TRUE(pModel->restore_setupFolders(lstGone, false));
    pModel->restore_clear();
    ASSERT_TRUE(QDir(path(QStringLiteral("disk/gone"))).removeRecursively());
    EXPECT_FALSE(pModel->restore_setupFolders(lstGone, false));
    EXPECT_TRUE(pModel->restore_takeItems(QModelIndex(), TREE::CModel_Folder::TAKE_EXPAND).isEmpty());
}
} // namespace
