// The GUI thread's share of the catalogue work when the browser's list shows a folder of a real catalogue:
// choosing folders of 500, 2 000 and 8 000 pictures, by name and by date, runs the same small number of
// statements there whatever the folder's size, since the picture query on the task runner hands its rows
// to the items it makes; a change notice of the shown folder is queried on the task runner as well and
// merged without one statement on the GUI thread; and the groups come out as the rows say.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/ListCatalog.h"

using namespace tz::test;

namespace
{
// Statements the GUI thread may run for one choice of a folder, whatever its size.
constexpr quint64 c_nBudget = 100;

class ListCatalogueBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(db().isOpened());
        ASSERT_TRUE(m_oDir.isValid());
        // No thumbnails: the extractor's reads are a worker's, and the pictures have no files.
        LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});
    }
    void TearDown() override
    {
        m_pList.reset();
        LIST::CListScene::setThumbnailRequester({});
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
        provider().destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }
    static quint64 guiStatements() { return db().statementCounts().nRunOnGui; }

    FolderItemContainer folder(quint64 nId)
    {
        return provider().folderItem(nId, provider().rootFolders(COvideraDB::FT_DESKTOP));
    }

    void showList()
    {
        m_pList = std::make_unique<LIST::CListGraphicsView>();
        m_pList->setFixedSize(1024, 768);
        m_pList->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pList.get()));
        m_pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
        m_pList->setShowCategories(true);
    }

    // Chooses the folder and waits for its list; the statements the GUI thread ran for it, its first paint
    // included.
    quint64 choose(const FolderItemContainer& item, int nExpected)
    {
        QSignalSpy loaded(m_pList.get(), SIGNAL(signal_itemsLoaded(int, int, bool)));
        const quint64 nBefore = guiStatements();
        m_pList->loadFolders({item});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 30000));
        if (loaded.isEmpty())
            return 0;
        EXPECT_EQ(loaded.last().at(0).toInt(), nExpected);
        m_pList->viewport()->repaint();
        return guiStatements() - nBefore;
    }

    QTemporaryDir m_oDir;
    std::unique_ptr<LIST::CListGraphicsView> m_pList;
};

TEST_F(ListCatalogueBudgetTest, ChoosingAFolderRunsTheSameFewStatementsOnTheGuiThreadWhateverItsSize)
{
    const QList<int> lstSizes = {500, 2000, 8000};
    QList<quint64> lstFolders;
    for (const int nSize : lstSizes)
    {
        lstFolders << addListPictures(db(), m_oDir.filePath(QStringLiteral("f%1").arg(nSize)), nSize);
        ASSERT_NE(lstFolders.last(), 0u);
    }
    showList();
    const quint64 nCounted = guiStatements();
    EXPECT_NE(db().folderType(lstFolders.first()), 0);
    ASSERT_GT(guiStatements(), nCounted) << "the counter counts the GUI thread's statements";
    for (const QLM::SORTING_TYPE eSort : {QLM::SORT_BY_NAME, QLM::SORT_BY_DATE})
    {
        m_pList->setSortType(eSort, true);
        for (int i = 0; i < lstSizes.size(); ++i)
        {
            SCOPED_TRACE(QStringLiteral("%1 pictures, sort %2").arg(lstSizes[i]).arg(int(eSort)).toStdString());
            const quint64 nRun = choose(folder(lstFolders[i]), lstSizes[i]);
            EXPECT_LE(nRun, c_nBudget);
            LIST::CListScene* pScene = m_pList->listScene();
            ASSERT_NE(pScene, nullptr);
            if (eSort == QLM::SORT_BY_NAME)
            {
                // A to Z in turn: every letter a group of its own.
                ASSERT_EQ(pScene->categories().size(), 26);
                EXPECT_EQ(pScene->categories().first()->title(), QStringLiteral("A"));
                EXPECT_EQ(pScene->categories().last()->title(), QStringLiteral("Z"));
            }
            else
            {
                // Grouped by the dates the query handed over: none is unknown, every picture is placed. (The
                // test process's catalogue is opened as the monitor's, which lists by name whatever the sort.)
                int nPlaced = 0;
                for (LIST::CItem_Category* pHeader : pScene->categories())
                {
                    EXPECT_NE(pHeader->title(), QStringLiteral("Неизвестная дата"));
                    nPlaced += pHeader->childsCount();
                }
                EXPECT_EQ(nPlaced, lstSizes[i]);
            }
        }
    }
}

TEST_F(ListCatalogueBudgetTest, AChangeNoticeOfTheShownFolderIsQueriedOffTheGuiThreadAndMerged)
{
    const quint64 nFolder = addListPictures(db(), m_oDir.filePath(QStringLiteral("shown")), 2000);
    ASSERT_NE(nFolder, 0u);
    showList();
    m_pList->setSortType(QLM::SORT_BY_NAME, true);
    FolderItemContainer item = folder(nFolder);
    choose(item, 2000);

    // Another picture arrives, as a scan enters it, and the folder announces the change.
    const quint64 nAdded = addListPictures(db(), m_oDir.filePath(QStringLiteral("shown/more")), 1);
    ASSERT_NE(nAdded, 0u);
    ASSERT_EQ(db().execW(COvideraDB::DBC_MAIN,
                         QStringLiteral("INSERT INTO FolderList (IDFolder, IDImage, TYPE) SELECT ?1, IDImage, TYPE FROM "
                                        "FolderList WHERE IDFolder=?2"),
                         {nFolder, nAdded}),
              SQLITE_OK);
    // The scenes the list replaced are gone, with the questions their ends ask.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return m_pList->findChildren<LIST::CListScene*>().size() == 1;
        },
        30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSignalSpy loaded(m_pList.get(), SIGNAL(signal_itemsLoaded(int, int, bool)));
    const quint64 nBefore = guiStatements();
    emit item->signal_ItemUpdated();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 30000));
    EXPECT_EQ(loaded.last().at(0).toInt(), 2001);
    EXPECT_EQ(guiStatements() - nBefore, 0u) << "no picture query, no per-picture read on the GUI thread";
}
} // namespace
