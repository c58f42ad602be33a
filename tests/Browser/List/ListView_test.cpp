// The list view as the frames use it: loading folders, searches and explicit lists into new scenes (or
// not, when nothing changed), the reports of a fill, automatic selection, the hand-off to the viewer and
// the editor, the size slider, the view's own scrolls against the user's, the neighbour picture, the
// splitter grip of the browser's list, and what bad input leaves alone.

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "List/CListGraphicsView.h"
#include "ListFixture.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using LIST::CItem;
using LIST::CListGraphicsView;
using LIST::CListScene;

namespace
{
constexpr quint64 c_nAlbum = 1;
constexpr quint64 c_nOtherAlbum = 2;

// The fixture keeps one window, the list view inside it and two signal spies. showView() creates
// all four together; filledAlbum() builds on it, so most tests start from a finished fill and then
// change one thing. waitForFill() reads the spies, so it needs a showView() before it.
class ListViewTest : public CListTest
{
protected:
    void SetUp() override
    {
        // The base part is set up first and torn down last, so the folders, windows and handlers
        // added here live entirely inside it.
        CListTest::SetUp();
        catalog().addFolder(c_nAlbum, QStringLiteral("Отпуск"), QString(), {COvideraDB::FT_EVENTS});
        catalog().addFolder(c_nOtherAlbum, QStringLiteral("Дача"), QString(), {COvideraDB::FT_EVENTS});
    }
    void TearDown() override
    {
        // The command manager is a singleton that outlives the test, while the handlers installed
        // by the viewer test capture that test's locals by reference. Empty handlers take their
        // place here, so that no later command can call into a stack frame that is gone.
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_VIEWER, {});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_EDITOR, {});
        m_pWindow.reset();
        // Deletes at once whatever was handed to deleteLater(), without waiting for an event loop
        // to run again. It has to come after the window is gone, which may itself leave such
        // objects behind, and before the base takes its own part down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CListTest::TearDown();
    }

    // Looks the folder up under the events root, so it fits only ids that were added as FT_EVENTS,
    // as SetUp() does with both albums. Tag folders need the keywords root instead.
    static FolderItemContainer album(quint64 nId)
    {
        CContentProvider& provider = CContentProvider::getInstance();
        return provider.folderItem(nId, provider.rootFolders(COvideraDB::FT_EVENTS));
    }

    // A browser-like window: a tree stand-in and the list side by side in "splitter_main_h" (unless
    // bSplitter is false), 1000 x 600, shown.
    CListGraphicsView* showView(bool bSplitter = true)
    {
        // Assigning a new window destroys the previous one together with the list it owned, so a
        // view or scene pointer kept from an earlier call dangles afterwards.
        m_pWindow = std::make_unique<QWidget>();
        QVBoxLayout* pLayout = new QVBoxLayout(m_pWindow.get());
        pLayout->setContentsMargins(0, 0, 0, 0);
        QWidget* pListParent = m_pWindow.get();
        if (bSplitter)
        {
            QSplitter* pSplitter = new QSplitter(Qt::Horizontal);
            pSplitter->setObjectName(QStringLiteral("splitter_main_h"));
            // With a handle one pixel wide, the 200 and 800 asked for below add up to 1001 in a
            // window of 1000. The splitter therefore adjusts them slightly, and a test that needs
            // exact widths must read sizes() and not assume these numbers.
            pSplitter->setHandleWidth(1);
            pSplitter->addWidget(new QWidget);
            pLayout->addWidget(pSplitter);
            pListParent = pSplitter;
        }
        m_pList = new CListGraphicsView;
        if (bSplitter)
            static_cast<QSplitter*>(pListParent)->addWidget(m_pList);
        else
            pLayout->addWidget(m_pList);
        // The fixed size makes the geometry repeatable: clicks at points such as (400, 300) or
        // (700, 590) rely on a viewport about 800 wide and 600 high.
        m_pWindow->setFixedSize(1000, 600);
        m_pWindow->show();
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function
        // and this one returns the view.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
        if (bSplitter)
            static_cast<QSplitter*>(pListParent)->setSizes({200, 800});
        // The spies are attached before anything is loaded, so their counts start at zero for this
        // view. The signatures are matched as text at run time: if one no longer fits the view's
        // signal, the code still compiles, but the count stays at 0 and waitForFill() runs into
        // its timeout.
        m_pLoaded = std::make_unique<QSignalSpy>(m_pList, SIGNAL(signal_itemsLoaded(int, int, bool)));
        m_pAdded = std::make_unique<QSignalSpy>(m_pList, SIGNAL(signal_itemsAddadedToScene()));
        return m_pList;
    }

    // Waits for the next fill or merge of the view's scene.
    void waitForFill()
    {
        // The count is taken on entry, so a fill reported before this call is not seen. Call it
        // right after the action that starts the fill, with no event processing in between. On a
        // timeout the ASSERT leaves only this helper; the calling test is marked as failed but
        // goes on.
        const qsizetype nBefore = m_pLoaded->count();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pLoaded->count() > nBefore; }, 10000));
    }

    // nCount pictures in the album, named p<id>.jpg.
    QList<ImageItemContainer> albumPictures(int nCount, quint64 nFirstId = 1000, quint64 nAlbum = c_nAlbum)
    {
        QList<ImageItemContainer> lst;
        for (int i = 0; i < nCount; ++i)
        {
            const quint64 nId = nFirstId + quint64(i);
            catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), QStringLiteral("/photos/p%1.jpg").arg(nId),
                               nAlbum);
            // Size and date are the same for every picture, so neither can put one before another;
            // only names and ids tell them apart.
            catalog().setSortValue(nId, QLM::MF_FILE_SIZE, 1000);
            catalog().setSortValue(nId, QLM::MF_DATE_TAKEN, 0);
            // The container is fetched after the catalogue has learned the picture and its sort
            // values.
            lst << CContentProvider::getInstance().imageItem(nId);
        }
        return lst;
    }

    // The album shown in a filled list, by name.
    CListScene* filledAlbum(int nCount)
    {
        // Listed in the order of their ids.
        const QList<quint64> lstIds = ids(albumPictures(nCount));
        // The answer is set in the reverse of the order wanted in the list. For three pictures it
        // is 1002, 1001, 1000, and the list then shows 1000 first. Because of this, thumbnail n of
        // a filled album is the picture 1000 + n, which the tests below rely on.
        catalog().setQueryAnswer(QList<quint64>(lstIds.crbegin(), lstIds.crend()));
        // An existing view is reused. A test that wants a fresh window must set m_pList to null
        // first, above all if it has destroyed the old window, because the pointer is not cleared
        // with it.
        CListGraphicsView* pList = m_pList ? m_pList : showView();
        // Mode and sorting are set before the load: a change of sorting on a loaded list starts
        // another scene, and the wait below could then be for the wrong one.
        pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
        pList->setSortType(QLM::SORT_BY_NAME, true);
        pList->loadFolders({album(c_nAlbum)});
        waitForFill();
        return pList->listScene();
    }

    // Returns a copy of the first group's children, so it needs at least one group: call it after
    // a fill, or check categories() first. The copy does not follow a later merge, so it has to be
    // fetched again then.
    static QList<CItem*> thumbs(CListScene* pScene) { return *pScene->categories().first()->childs(); }
    static QList<quint64> ids(const QList<ImageItemContainer>& lst)
    {
        QList<quint64> lstIds;
        for (const ImageItemContainer& picture : lst)
            lstIds << picture->id();
        return lstIds;
    }

    // Owns the layout, the splitter and the list through Qt's parent-child tree.
    std::unique_ptr<QWidget> m_pWindow;
    // Not owned. It dangles once m_pWindow is reset, until showView() sets it again.
    CListGraphicsView* m_pList = nullptr;
    // Counts the reports of fills and merges alike; waitForFill() depends on it.
    std::unique_ptr<QSignalSpy> m_pLoaded;
    std::unique_ptr<QSignalSpy> m_pAdded;
};

// Compares two signals over a fill and a merge. Both arrive for the first fill; after a click, the
// merge repeats the report of the count, while the number of "added" signals stays at 1.
TEST_F(ListViewTest, AFolderOfFiveThousandReportsItsFillUntilTheUserActs)
{
    CListScene* pScene = filledAlbum(5000);
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(m_pLoaded->last(), (QVariantList{5000, -1, true}));
    EXPECT_EQ(m_pAdded->count(), 1);
    EXPECT_EQ(thumbs(pScene).count(), 5000);
    EXPECT_EQ(m_pList->viewport()->objectName(), QStringLiteral("__CListGraphicsView__viewport()"));

    // Once the user clicked, a merge reports its count but no longer adds for him.
    QTest::mouseClick(m_pList->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    EXPECT_TRUE(pScene->isAutoselectStopped());
    m_pList->updateMetaFolder();
    waitForFill();
    EXPECT_EQ(m_pLoaded->last(), (QVariantList{5000, -1, true}));
    EXPECT_EQ(m_pAdded->count(), 1);
    // updateMetaFolder() merges into the present scene, so the pointer must be unchanged.
    EXPECT_EQ(m_pList->listScene(), pScene);
}

// The cases run in order on one view, and each starts from the state the one before it left.
// "Another direction" is a change only because the list was ascending until then, and the unforced
// reload of the same folders must come before the cases that replace the scene. Inserting or
// moving a case can change what the later ones mean.
TEST_F(ListViewTest, WhatRebuildsTheSceneAndWhatKeepsIt)
{
    CListScene* pScene = filledAlbum(12);
    // Something is selected from the start, so that the cases that keep the scene also show that
    // the selection survives them.
    thumbs(pScene)[3]->setSelected(true);
    QHash<int, QString> mapSearch;
    mapSearch.insert(QLM::SF_TEXT, QStringLiteral("p10"));
    struct SCase
    {
        const char* pszWhat;
        std::function<void()> fnAct;
        bool bRebuilds;
    };
    const QList<SCase> lstCases = {
        {"the same folders", [&] { m_pList->loadFolders({album(c_nAlbum)}); }, false},
        {"the same sort", [&] { m_pList->setSortType(QLM::SORT_BY_NAME, true); }, false},
        {"the same grouping", [&] { m_pList->setShowCategories(false); }, false},
        {"the same folders forced", [&] { m_pList->loadFolders({album(c_nAlbum)}, true); }, true},
        {"another direction", [&] { m_pList->setSortType(QLM::SORT_BY_NAME, false); }, true},
        {"grouping", [&] { m_pList->setShowCategories(true); }, true},
        {"a search", [&] { m_pList->loadSearchingRequest(mapSearch); }, true},
        {"other folders", [&] { m_pList->loadFolders({album(c_nAlbum), album(c_nOtherAlbum)}); }, true},
    };
    for (const SCase& c : lstCases)
    {
        // A guarded pointer, because a replaced scene deletes itself later; it turns null at that
        // moment, which is what the wait below looks for.
        QPointer<CListScene> pBefore = m_pList->listScene();
        const bool bSelected = !pBefore->selectedItems().isEmpty();
        QSignalSpy selection(m_pList, SIGNAL(signal_selectionChanged()));
        c.fnAct();
        if (c.bRebuilds)
        {
            // The old scene still exists at this point and is only marked as being killed, so the
            // new one cannot have been given the same address and the comparison is reliable.
            ASSERT_NE(m_pList->listScene(), pBefore.data()) << c.pszWhat;
            EXPECT_TRUE(pBefore->isKilling()) << c.pszWhat;
            EXPECT_EQ(selection.count(), 1) << c.pszWhat;
            waitForFill();
            // The replaced scene goes by itself.
            EXPECT_TRUE(QTest::qWaitFor([&] { return pBefore.isNull(); }, 10000)) << c.pszWhat;
        }
        else
        {
            EXPECT_EQ(m_pList->listScene(), pBefore.data()) << c.pszWhat;
            EXPECT_EQ(!pBefore->selectedItems().isEmpty(), bSelected) << c.pszWhat;
            EXPECT_EQ(selection.count(), 0) << c.pszWhat;
        }
    }
    // The last case loaded two albums, and the view must report both.
    EXPECT_EQ(m_pList->loadedFolders().count(), 2);

    VIEWER::OPEN_DATA data;
    // After clear() there is no scene at all, so the getters below have to cope with a null scene:
    // no viewer data and an empty selection.
    m_pList->clear();
    EXPECT_EQ(m_pList->scene(), nullptr);
    EXPECT_FALSE(m_pList->imagesForViewer(&data));
    EXPECT_TRUE(m_pList->selectedImages().isEmpty());
}

// The names are compared right after loadFolders() without waiting for a fill, so they must come
// from the folders that were asked for and not from placed pictures. Loading an album afterwards
// has to empty them, as it is no tag.
TEST_F(ListViewTest, TagFoldersGiveTheirNames)
{
    catalog().addFolder(7, QStringLiteral("море"), QString(), {COvideraDB::FT_KEYWORDS});
    catalog().addFolder(8, QStringLiteral("горы"), QString(), {COvideraDB::FT_KEYWORDS});
    showView();
    CContentProvider& provider = CContentProvider::getInstance();
    const FolderItemContainer tagRoot = provider.rootFolders(COvideraDB::FT_KEYWORDS);
    m_pList->loadFolders({provider.folderItem(7, tagRoot), provider.folderItem(8, tagRoot)});
    EXPECT_EQ(m_pList->loadedTagNames(),
              (QStringList{provider.folderItem(7, tagRoot)->displayName(false, false),
                           provider.folderItem(8, tagRoot)->displayName(false, false)}));
    m_pList->loadFolders({album(c_nAlbum)});
    EXPECT_TRUE(m_pList->loadedTagNames().isEmpty());
}

TEST_F(ListViewTest, ExplicitListsUnderOneServicesRoot)
{
    // Both explicit lists use pictures of the other album, so the first album, loaded between
    // them, has none of its own.
    const QList<ImageItemContainer> lstFirst = albumPictures(4, 2000, c_nOtherAlbum);
    QList<ImageItemContainer> lstSecond = albumPictures(3, 3000, c_nOtherAlbum);
    // Reversed to 3002, 3001, 3000, so that the steps can tell the order of the given list from
    // the order by name.
    std::reverse(lstSecond.begin(), lstSecond.end());
    showView();
    m_pList->setThumbsMode(QLM::FRAME_IMZEL, QLM::THUMB_EXPORT);
    const FolderItemContainer root = CContentProvider::getInstance().rootFolders(COvideraDB::FT_SERVICES);

    struct SStep
    {
        const char* pszWhat;
        std::function<void()> fnAct;
        bool bRebuilds;
        QList<quint64> lstShown;
    };
    // The steps build on each other. lstSecond is loaded twice, and the second time must rebuild
    // although the list is the same, because folders were shown in between. An empty lstShown
    // means that the contents of that step are not checked.
    const QList<SStep> lstSteps = {
        {"a list", [&] { m_pList->loadImages(lstFirst); }, true, {2000, 2001, 2002, 2003}},
        {"the same list", [&] { m_pList->loadImages(lstFirst); }, false, {2000, 2001, 2002, 2003}},
        {"another list", [&] { m_pList->loadImages(lstSecond); }, true, {3002, 3001, 3000}},
        {"folders meanwhile", [&] { m_pList->loadFolders({album(c_nAlbum)}); }, true, {}},
        {"the list after the folders", [&] { m_pList->loadImages(lstSecond); }, true, {3002, 3001, 3000}},
        {"sorted by name", [&] { m_pList->setSortType(QLM::SORT_BY_NAME, true); }, true, {3000, 3001, 3002}},
    };
    for (const SStep& step : lstSteps)
    {
        CListScene* pBefore = m_pList->listScene();
        step.fnAct();
        if (!step.bRebuilds)
        {
            EXPECT_EQ(m_pList->listScene(), pBefore) << step.pszWhat;
            continue;
        }
        ASSERT_NE(m_pList->listScene(), pBefore) << step.pszWhat;
        // The folder step is not waited for, so the next explicit list may replace a scene that
        // has not finished filling.
        if (step.lstShown.isEmpty())
            continue;
        // An explicit list has no folder of its own; the services root is reported in its place,
        // whichever list is loaded.
        EXPECT_EQ(m_pList->loadedFolders(), QList<FolderItemContainer>{root}) << step.pszWhat;
        waitForFill();
        QList<quint64> lstShown;
        for (CItem* pItem : thumbs(m_pList->listScene()))
            lstShown << pItem->image()->id();
        EXPECT_EQ(lstShown, step.lstShown) << step.pszWhat;
    }
    // Sorting reorders the list stored in the view as well: 3002, 3001, 3000 went in, and the
    // ascending order is kept.
    EXPECT_EQ(ids(m_pList->data().stcMetaFolderData.lstImages), (QList<quint64>{3000, 3001, 3002}));
}

// Covers both ways an automatic selection can take: at once in a scene that is already filled, or
// handed over to the scene that replaces it.
TEST_F(ListViewTest, AutomaticSelectionInTheSceneOrInTheNextOne)
{
    CListScene* pScene = filledAlbum(300);
    // Maps the viewport into scene coordinates and tests the item's rectangle against it, so
    // partly visible counts as in sight. It asks the view for its current scene each time and
    // therefore also works after the rebuild.
    const auto inSight = [&](qint64 nId)
    {
        const QRectF rcVisible = m_pList->mapToScene(m_pList->viewport()->rect()).boundingRect();
        const QList<CItem*> lst = m_pList->listScene()->itemsByImges({nId});
        return lst.count() == 1 && rcVisible.intersects(lst.first()->sceneBoundingRect());
    };
    // The user is at the end of the list; the pictures asked for are shown, the first of them near the top.
    QScrollBar* pBar = m_pList->verticalScrollBar();
    pBar->setValue(pBar->maximum());
    // Selected beforehand to show that the automatic selection replaces the old one: 1299 must be
    // missing from the result below.
    thumbs(pScene)[299]->setSelected(true);
    m_pList->setImagesForAutoselect({1250, 1003});
    EXPECT_EQ(m_pList->listScene(), pScene);
    // The ids were asked for as 1250, 1003 but come back in list order, 1003 first.
    EXPECT_EQ(ids(m_pList->selectedImages()), (QList<quint64>{1003, 1250}));
    EXPECT_TRUE(inSight(1003));
    // The view keeps the ids even after selecting them, so that a rebuild can still pass them on.
    EXPECT_FALSE(m_pList->data().setAutoselectIds.isEmpty());

    // A rebuild hands the ids to the new scene and forgets them in the view; the new scene selects them as
    // it places them, bringing each into sight in turn.
    m_pList->setSortType(QLM::SORT_BY_NAME, false);
    QList<quint64> lstDescending;
    for (quint64 nId = 1000; nId < 1300; ++nId)
        lstDescending << nId;
    // The catalogue answers descending: pushed from the lowest id.
    catalog().setQueryAnswer(lstDescending);
    CListScene* pNew = m_pList->listScene();
    ASSERT_NE(pNew, pScene);
    EXPECT_TRUE(m_pList->data().setAutoselectIds.isEmpty());
    // The -1 travels with the real ids. An empty request is stored as -1 alone, as a later test
    // shows.
    EXPECT_EQ(pNew->sceneData()->setAutoselectIds, (QSet<qint64>{1250, 1003, -1}));
    waitForFill();
    // In the descending list 1250 stands at index 49 and 1003 at index 296. 1003 is placed last,
    // so the final scroll goes to it and leaves 1250 out of sight.
    EXPECT_EQ(ids(m_pList->selectedImages()), (QList<quint64>{1250, 1003}));
    EXPECT_TRUE(inSight(1003));
    EXPECT_FALSE(inSight(1250));
}

// Asked for while the scene of the same folders is still filling itself (the browser names the picture
// right after its tree announced the folder): the scene selects it as it places it.
TEST_F(ListViewTest, AnAutomaticSelectionAskedWhileTheSceneStillFillsItselfSelectsAsThePicturesCome)
{
    // The steps of filledAlbum() are repeated by hand because that helper returns only after the
    // fill, and the request has to arrive before it.
    const QList<quint64> lstIds = ids(albumPictures(20));
    catalog().setQueryAnswer(QList<quint64>(lstIds.crbegin(), lstIds.crend()));
    CListGraphicsView* pList = showView();
    pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
    pList->setSortType(QLM::SORT_BY_NAME, true);
    pList->loadFolders({album(c_nAlbum)});
    CListScene* pScene = pList->listScene();
    ASSERT_NE(pScene, nullptr);
    // Makes sure the request really comes early. categories() is checked first, since thumbs() may
    // not be called without a group.
    ASSERT_TRUE(pScene->categories().isEmpty() || thumbs(pScene).isEmpty());
    pList->setImagesForAutoselect({1007});
    EXPECT_EQ(pList->listScene(), pScene);
    waitForFill();
    // Polled and not compared at once, because the selection need not be complete when the fill is
    // reported.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ids(pList->selectedImages()) == QList<quint64>{1007}; }, 5000))
        << ids(pList->selectedImages()).size();
}

// An empty request does not mean "nothing to do": it is stored as {-1}, and while that stands
// selectFirstItem() refuses with false. A press or a key in the view ends the hold. Each case
// needs a new view, because the first one has already released its own.
TEST_F(ListViewTest, AnEmptyAutomaticSelectionHoldsTheFirstSelectionUntilThePressOrKey)
{
    struct SCase
    {
        const char* pszWhat;
        std::function<void(QWidget*)> fnAct;
    };
    const QList<SCase> lstCases = {
        {"press", [](QWidget* pViewport)
         { QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, QPoint(700, 590)); }},
        {"key", [](QWidget* pViewport) { QTest::keyClick(pViewport->parentWidget(), Qt::Key_Shift); }},
    };
    for (const SCase& c : lstCases)
    {
        // Both have to be reset: filledAlbum() would otherwise reuse a view that went down with
        // its window.
        m_pList = nullptr;
        m_pWindow.reset();
        CListScene* pScene = filledAlbum(6);
        pScene->clearSelection();
        m_pList->setImagesForAutoselect({});
        EXPECT_EQ(m_pList->listScene(), pScene) << c.pszWhat;
        EXPECT_EQ(m_pList->data().setAutoselectIds, (QSet<qint64>{-1})) << c.pszWhat;
        EXPECT_FALSE(m_pList->selectFirstItem()) << c.pszWhat;
        EXPECT_TRUE(pScene->selectedItems().isEmpty()) << c.pszWhat;
        c.fnAct(m_pList->viewport());
        EXPECT_TRUE(m_pList->data().setAutoselectIds.isEmpty()) << c.pszWhat;
        // The press or key may itself have changed the selection; clearing it leaves only the
        // effect of selectFirstItem() to be checked.
        pScene->clearSelection();
        EXPECT_TRUE(m_pList->selectFirstItem()) << c.pszWhat;
        EXPECT_EQ(ids(m_pList->selectedImages()), QList<quint64>{1000}) << c.pszWhat;
    }
}

// Both commands get the same recording handler, and each selection is tried in two thumbnail
// modes. What the handlers recorded is then compared with the table, first which commands ran and
// then what each received.
TEST_F(ListViewTest, TheViewerGetsTheWholeListAtOnePictureOrJustTheSelected)
{
    CListScene* pScene = filledAlbum(6);
    QList<QLM::CMD_IDS> lstRun;
    QList<QList<quint64>> lstPictures;
    QList<int> lstIndexes;
    // The command is captured by value, since the loop variable is gone when the handler runs. The
    // lists are captured by reference, so the handlers must not outlive this test; TearDown()
    // removes them.
    for (QLM::CMD_IDS eCmd : {QLM::CMD_SWITCH_TO_FRAME_VIEWER, QLM::CMD_SWITCH_TO_FRAME_EDITOR})
        CCmdManager::getInstance().setCommandHandler(eCmd,
                                                     [&, eCmd](bool bChecked, void* pData)
                                                     {
                                                         EXPECT_TRUE(bChecked);
                                                         auto* pOpen = static_cast<VIEWER::OPEN_DATA*>(pData);
                                                         lstRun << eCmd;
                                                         lstPictures << ids(pOpen->lstImages);
                                                         lstIndexes << pOpen->nCurrent;
                                                         EXPECT_EQ(pOpen->flMetaBack, pScene->metaFolder());
                                                         return 0;
                                                     });
    struct SCase
    {
        const char* pszWhat;
        QList<int> lstSelected;
        QList<quint64> lstExpected;
        int nIndex;
    };
    // One selected picture sends the whole list with its index, here 2. Two send just those two,
    // in list order although 4 was selected before 1, with -1 as the index. With none selected no
    // command runs, so the index of that row is never compared.
    const QList<SCase> lstCases = {
        {"one", {2}, {1000, 1001, 1002, 1003, 1004, 1005}, 2},
        {"two", {4, 1}, {1001, 1004}, -1},
        {"none", {}, {}, 0},
    };
    for (const SCase& c : lstCases)
    {
        pScene->clearSelection();
        for (int n : c.lstSelected)
            thumbs(pScene)[n]->setSelected(true);
        for (QLM::THUMBNAIL_MODE eMode : {QLM::THUMB_BROWSER, QLM::THUMB_EXPORT})
        {
            m_pList->setThumbsMode(QLM::FRAME_BROWSER, eMode);
            // The handlers append, so the records are emptied before each pass.
            lstRun.clear();
            lstPictures.clear();
            lstIndexes.clear();
            m_pList->slot_openViewer();
            m_pList->slot_Edit();
            QList<QLM::CMD_IDS> lstExpectedRun;
            if (!c.lstExpected.isEmpty())
            {
                // Outside the browser mode slot_openViewer() sends no command, while slot_Edit()
                // still does.
                if (eMode == QLM::THUMB_BROWSER)
                    lstExpectedRun << QLM::CMD_SWITCH_TO_FRAME_VIEWER;
                lstExpectedRun << QLM::CMD_SWITCH_TO_FRAME_EDITOR;
            }
            EXPECT_EQ(lstRun, lstExpectedRun) << c.pszWhat << " " << eMode;
            for (int i = 0; i < lstRun.count(); ++i)
            {
                EXPECT_EQ(lstPictures[i], c.lstExpected) << c.pszWhat;
                EXPECT_EQ(lstIndexes[i], c.nIndex) << c.pszWhat;
            }
        }
    }
}

TEST_F(ListViewTest, TheSliderSetsTheSizeWithoutARebuildAndRepaintsOnlyOnAChange)
{
    CListScene* pScene = filledAlbum(20);
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    // Set before the connection below, so it does not reach the slot. 25 of 100 equals the list's
    // starting size of 0.25, which makes the first step a real change.
    slider.setValue(25);
    QSlider other(Qt::Horizontal);
    other.setRange(0, 40);
    other.setValue(0);
    // The slot learns the range from the slider that sent the signal, so the size is the value
    // divided by that slider's maximum: 100 of 100 and 40 of 40 both give 1.0, and 10 of 40 gives
    // 0.25. A direct call has no sender; the last test covers that.
    for (QSlider* p : {&slider, &other})
        QObject::connect(p, SIGNAL(valueChanged(int)), m_pList, SLOT(slot_setThumbSize(int)));
    int nPaints = 0;
    CEventRecorder paints(QEvent::Paint, [&] { ++nPaints; });
    m_pList->viewport()->installEventFilter(&paints);
    // Lets the paints still pending from the fill arrive before counting starts.
    QTest::qWait(50);

    struct SStep
    {
        QSlider* pSlider;
        int nValue;
        double dSize;
        bool bRepaints;
    };
    const QList<SStep> lstSteps = {
        {&slider, 100, 1.0, true},
        // Another slider at its maximum: the same size.
        {&other, 40, 1.0, false},
        {&other, 10, 0.25, true},
    };
    for (const SStep& step : lstSteps)
    {
        nPaints = 0;
        step.pSlider->setValue(step.nValue);
        QTest::qWait(50);
        // An exact comparison of doubles works here because 1.0 and 0.25 have exact binary forms.
        EXPECT_EQ(m_pList->data().dThumbSize, step.dSize) << step.nValue;
        // The scene holds its own copy of the size, which must follow the view's.
        EXPECT_EQ(pScene->sceneData()->dThumbSize, step.dSize) << step.nValue;
        EXPECT_EQ(nPaints > 0, step.bRepaints) << step.nValue;
        EXPECT_EQ(m_pList->listScene(), pScene);
    }
    // The thumbnail side in pixels that belongs to the final size of 0.25.
    EXPECT_EQ(pScene->thumbSide(), 150);
}

TEST_F(ListViewTest, AfterTheUsersScrollTheSceneCannotMoveTheViewUntilTheNextScene)
{
    CListScene* pScene = filledAlbum(200);
    CItem* pFar = thumbs(pScene).last();
    QScrollBar* pBar = m_pList->verticalScrollBar();
    ASSERT_EQ(pBar->value(), 0);

    // Emitted from outside as the scene would do it, to test the view's answer alone.
    emit pScene->signal_ensureVisible(pFar);
    EXPECT_GT(pBar->value(), 0);
    // The view's own scroll moves the same bar as the user's. If it were taken for the user's, the
    // first automatic scroll would switch off all later ones.
    EXPECT_TRUE(m_pList->isAutoEnsureVisible());

    // The user scrolls back up: the scene's wishes no longer move the view.
    pBar->setValue(0);
    EXPECT_FALSE(m_pList->isAutoEnsureVisible());
    emit pScene->signal_ensureVisible(pFar);
    EXPECT_EQ(pBar->value(), 0);

    // Forced, because an unforced load of the same folders keeps the scene, and the user's scroll
    // would then stay in force.
    m_pList->loadFolders({album(c_nAlbum)}, true);
    EXPECT_TRUE(m_pList->isAutoEnsureVisible());
    waitForFill();
    CListScene* pNew = m_pList->listScene();
    emit pNew->signal_ensureVisible(thumbs(pNew).last());
    EXPECT_GT(pBar->value(), 0);
}

// Searches forward from the current picture and, if all to the end are selected, backward. With 3
// current and 3, 4, 5 selected nothing is left ahead, so 2 is taken and 1002 remembered. With 4
// current and 1 to 5 selected the way back leads to 0, giving 1000. With everything selected
// nothing is stored.
TEST_F(ListViewTest, TheNeighbourIsTheFirstUnselectedFromTheCurrentOnElseTheNearestBefore)
{
    CListScene* pScene = filledAlbum(6);
    struct SCase
    {
        int nCurrent;
        QList<int> lstSelected;
        quint64 nRemembered; // 0: nothing stored
    };
    const QList<SCase> lstCases = {
        {0, {0, 1}, 1002},
        {2, {2}, 1003},
        {3, {3, 4, 5}, 1002},
        {4, {1, 2, 3, 4, 5}, 1000},
        {0, {0, 1, 2, 3, 4, 5}, 0},
    };
    for (const SCase& c : lstCases)
    {
        // Set back to 0, so that a value remembered in the case before cannot pass for this one's
        // result.
        pScene->metaFolder()->setRememberedImageId(0);
        pScene->clearSelection();
        for (int n : c.lstSelected)
            thumbs(pScene)[n]->setSelected(true);
        // The first part of the index is the place within the group, the second the group, here
        // the only one.
        m_pList->setCurrentIdx(MAKEIDX(c.nCurrent, 0));
        m_pList->selectNeighbourItem();
        EXPECT_EQ(pScene->metaFolder()->rememberedImageId(), c.nRemembered) << c.nCurrent;
    }
}

TEST_F(ListViewTest, TheBrowsersGripMovesTheSplitterUnderTheMouse)
{
    showView();
    m_pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
    QLabel* pStrip = m_pList->resizeLabel();
    ASSERT_NE(pStrip, nullptr);
    EXPECT_EQ(pStrip->geometry(), QRect(0, 0, 10, m_pList->height()));
    // A change of height after the strip was created: it has to follow the list's new height.
    m_pWindow->setFixedSize(1000, 500);
    QTest::qWait(20);
    EXPECT_EQ(pStrip->geometry(), QRect(0, 0, 10, m_pList->height()));

    auto* pGrip = pStrip->findChild<LIST::CSplitterResizeWidget*>();
    ASSERT_NE(pGrip, nullptr);
    EXPECT_EQ(pGrip->width(), 4);
    EXPECT_EQ(pGrip->cursor().shape(), Qt::SplitHCursor);
    auto* pSplitter = m_pWindow->findChild<QSplitter*>(QStringLiteral("splitter_main_h"));
    // Read after the resize and used as the base for the drag, because the splitter does not keep
    // exactly the widths set in showView().
    const QList<int> lstBefore = pSplitter->sizes();

    const QPoint ptCentre = pGrip->rect().center();
    // The grip moves while it is dragged, so a fixed local position would soon be wrong. Each
    // event therefore starts from a global point and works out the local one from where the grip
    // stands at that moment.
    auto send = [&](QEvent::Type eType, const QPoint& ptGlobal, Qt::MouseButtons buttons)
    {
        QMouseEvent event(eType, QPointF(pGrip->mapFromGlobal(ptGlobal)), QPointF(ptGlobal), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(pGrip, &event);
    };
    const QPoint ptStart = pGrip->mapToGlobal(ptCentre);
    send(QEvent::MouseButtonPress, ptStart, Qt::LeftButton);
    send(QEvent::MouseMove, ptStart + QPoint(60, 0), Qt::LeftButton);
    // What the left side gains, the list loses; the sum stays the same.
    EXPECT_EQ(pSplitter->sizes(), (QList<int>{lstBefore[0] + 60, lstBefore[1] - 60}));
    // The grip followed: its centre is under the mouse again.
    EXPECT_EQ(pGrip->mapToGlobal(ptCentre).x(), ptStart.x() + 60);
    send(QEvent::MouseButtonRelease, ptStart + QPoint(60, 0), Qt::NoButton);
    // A move without a button after the release: the splitter must stay at +60 and not go on to
    // +100.
    send(QEvent::MouseMove, ptStart + QPoint(100, 0), Qt::NoButton);
    EXPECT_EQ(pSplitter->sizes()[0], lstBefore[0] + 60);
}

// Only the items near the viewport are drawn, and every item in sight is, whatever brought it there: a
// scroll, a jump, a taller list, a re-placement under way, a merge that deleted thumbnails. Undrawn items
// are still selected and hit like the others.
TEST_F(ListViewTest, OnlyItemsNearTheViewportAreDrawnAndEveryItemInSightIs)
{
    CListScene* pScene = filledAlbum(600);
    ASSERT_NE(pScene, nullptr);
    QScrollBar* pBar = m_pList->verticalScrollBar();
    // The list must be much taller than the band of two screens on either side of the viewport, or
    // no item would be far enough away to be left undrawn.
    ASSERT_GT(pBar->maximum(), 5 * m_pList->viewport()->height());

    // Empty when every item in sight is drawn and, with bSettled, none beyond two screens is.
    const auto fault = [&](bool bSettled) -> std::string
    {
        const QRectF rcVisible = m_pList->mapToScene(m_pList->viewport()->rect()).boundingRect();
        // For a visible part from 3000 to 3600 the band reaches from 1800 to 4800.
        const QRectF rcNear = rcVisible.adjusted(0, -2 * rcVisible.height(), 0, 2 * rcVisible.height());
        int nDrawn = 0;
        for (QGraphicsItem* pGraphics : pScene->items())
        {
            CItem* pItem = dynamic_cast<CItem*>(pGraphics);
            if (!pItem)
                continue;
            const bool bDrawn = pScene->isDrawn(pItem);
            nDrawn += bDrawn ? 1 : 0;
            const QString strAt = QStringLiteral("%1:%2").arg(HIIDX(pItem->idx())).arg(LOIDX(pItem->idx()));
            // A header's cell is its whole group; it draws in the band at the top.
            QRectF rcPainted = pItem->sceneBoundingRect();
            if (pItem->isCategory())
                rcPainted.setHeight(30);
            if (!bDrawn && rcVisible.intersects(rcPainted))
                return "in sight, not drawn: " + strAt.toStdString();
            if (bSettled && bDrawn && !rcNear.intersects(rcPainted))
                return "far away, drawn: " + strAt.toStdString();
        }
        // What the layout puts into sight stands there, drawn.
        for (CItem* pItem : thumbs(pScene))
        {
            if (!rcVisible.intersects(pScene->_location(pItem->idx())))
                continue;
            const QString strAt = QStringLiteral("0:%1").arg(LOIDX(pItem->idx()));
            if (!pScene->isDrawn(pItem))
                return "placed in sight, not drawn: " + strAt.toStdString();
            // A stamp from an earlier layout generation means that the item has not been moved to
            // its present place yet.
            if (pItem->layoutStamp() != pScene->layoutGeneration())
                return "placed in sight, standing elsewhere: " + strAt.toStdString();
        }
        // Without this check an empty viewport would count as correct, since neither loop would
        // have anything to object to.
        return nDrawn > 0 ? std::string() : std::string("nothing drawn");
    };

    struct SStep
    {
        const char* pszWhat;
        std::function<void()> fnDo;
        bool bSettled;
    };
    // The steps share one scene and scroll position, so their order matters. Only the jump during
    // the re-placement is not settled: items drawn far away are tolerated there, but a missing one
    // in sight is not.
    const QList<SStep> lstSteps = {
        {"the first screen", [] {}, true},
        {"a step down", [&] { pBar->setValue(pBar->value() + 300); }, true},
        {"a jump to the middle", [&] { pBar->setValue(pBar->maximum() / 2); }, true},
        {"the end", [&] { pBar->setValue(pBar->maximum()); }, true},
        {"a step up", [&] { pBar->setValue(pBar->maximum() - 200); }, true},
        {"a taller list",
         [&]
         {
             m_pWindow->setFixedSize(1000, 900);
             QCoreApplication::processEvents();
         },
         true},
        // Taller cells: the items are re-placed one per tick from the top, far from the end.
        {"a meta line more, then a jump to the end before the re-placement got there",
         [&]
         {
             // Writes the opposite of the stored setting, so that it is a change whatever the
             // value was before.
             settings().setValue(CSettings::SETTING_THUMB_SHOW_DESCR, QString(), !m_bOldDescriptions);
             // The re-placement must still be running at the jump, or the step would test nothing
             // new. The ASSERT leaves only this lambda.
             ASSERT_TRUE(pScene->timerAutoplace().isActive());
             pBar->setValue(pBar->maximum());
         },
         false},
        {"the re-placement done",
         [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !pScene->timerAutoplace().isActive(); }, 20000)); }, true},
        {"a merge without the pictures around the middle",
         [&]
         {
             // Leaves out 1250 to 1349, one hundred of the six hundred, which gives the 500
             // checked after the loop.
             QList<quint64> lstIds;
             for (quint64 nId = 1000; nId < 1600; ++nId)
                 if (nId < 1250 || nId >= 1350)
                     lstIds << nId;
             catalog().setQueryAnswer(QList<quint64>(lstIds.crbegin(), lstIds.crend()));
             m_pList->updateMetaFolder();
             waitForFill();
             // Scrolls to the middle, where the deleted thumbnails stood, so that the ones that
             // moved up have to be drawn.
             pBar->setValue(pBar->maximum() / 2);
         },
         true},
    };
    for (const SStep& step : lstSteps)
    {
        step.fnDo();
        EXPECT_EQ(fault(step.bSettled), std::string()) << step.pszWhat;
    }
    ASSERT_EQ(thumbs(pScene).count(), 500);

    // Far from the viewport, out of the paint pass, not out of the list.
    pBar->setValue(0);
    // Fetched again, because the merge deleted thumbnails.
    CItem* pLast = thumbs(pScene).last();
    ASSERT_FALSE(pScene->isDrawn(pLast));
    // Skipping an item in painting must not hide it from the scene's search by position, on which
    // hit testing rests.
    EXPECT_TRUE(pScene->items(pLast->sceneBoundingRect().center()).contains(pLast));
    m_pList->slot_selectAll();
    EXPECT_EQ(pScene->selectedImages().count(), 500);
    EXPECT_TRUE(pLast->isSelected());
}

TEST_F(ListViewTest, BadInputIsLoggedAndChangesNothing)
{
    CListScene* pScene = filledAlbum(3);
    CLoggingSwitch logging;
    struct SCase
    {
        const char* pszWhat;
        std::function<void()> fnAct;
    };
    VIEWER::OPEN_DATA* pNoData = nullptr;
    // A direct call of the slot has no sending slider to take a maximum from, and the viewer
    // request gets a null pointer. Both must log an assertion and leave size and scene as they
    // were.
    const QList<SCase> lstCases = {
        {"a size from no slider", [&] { m_pList->slot_setThumbSize(100); }},
        {"no viewer data", [&] { EXPECT_FALSE(m_pList->imagesForViewer(pNoData)); }},
    };
    for (const SCase& c : lstCases)
    {
        // A new capture for each case, so that a message from one cannot satisfy the check of the
        // next.
        CMessageCapture capture;
        c.fnAct();
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT("))) << c.pszWhat;
        EXPECT_EQ(m_pList->data().dThumbSize, 0.25) << c.pszWhat;
        EXPECT_EQ(m_pList->listScene(), pScene) << c.pszWhat;
    }

    // A browser list in a window without the splitter gets no grip.
    m_pList = nullptr;
    showView(false);
    CMessageCapture capture;
    m_pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(m_pList->resizeLabel(), nullptr);
    // The mode is taken over even though the grip could not be made.
    EXPECT_EQ(m_pList->data().eThumbnailMode, QLM::THUMB_BROWSER);
}
} // namespace
