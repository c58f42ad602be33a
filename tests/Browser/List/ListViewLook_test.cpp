// The browser's list over a real catalogue: a folder of a few hundred camera-like photographs taken over
// eight days, catalogued, listed by date with its date headers, its visible thumbnails filled by the
// extractor after the fill and again after a scroll; then with every meta line on, descriptions, tags and
// favourites given, one thumbnail selected and one hovered with its panel up and its name being edited, and
// one of fifteen tags hovered with the popup of its hidden tags open.
// Saved as pictures when TZ_GRAB_DIR is set.

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "CThumbDescr.h"
#include "List/CImageThumbMetaViewer.h"
#include "List/CImageViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "List/CListView.h"
#include "List/CTumbTagsViewer.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Eight groups of thirty make 240 pictures. The listing test expects these very numbers for its
// groups and its reported count.
constexpr int c_nDays = 8;
constexpr int c_nPerDay = 30;

// Runs the list widget against a real catalogue: photographs are written to a temporary folder,
// given their dates and catalogued, then loaded through the list as a folder. Pictures arrive in
// the background, so the tests poll visibleFilled before they look at or save anything.
class ListViewLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        // The provider is emptied before it gets the real catalogue, so that nothing left by an
        // earlier test mixes with this one's pictures.
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(db().isOpened());
        ASSERT_TRUE(m_oDir.isValid());
    }
    void TearDown() override
    {
        // The order matters: the window goes first, so that its list cannot ask for more
        // thumbnails. Then an empty request takes the place of the last one, and the extractor is
        // waited for before the cache and the provider are cleared beneath it.
        m_pWindow.reset();
        CContentExtractor::getInstance().request({}, QSize(1, 1));
        ASSERT_TRUE(QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 10000));
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
        provider().destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }

    // The catalogued folder of photographs: thirty a day, every other day, landscape and portrait.
    quint64 photoFolder()
    {
        const quint64 nFolder = db().addFolderChain(m_oDir.path());
        EXPECT_NE(nFolder, 0u);
        const QDateTime first(QDate(2026, 6, 1), QTime(8, 40));
        for (int nDay = 0; nDay < c_nDays; ++nDay)
        {
            for (int i = 0; i < c_nPerDay; ++i)
            {
                // Counts on across the days, so the names stay unique within the one folder:
                // IMG_3100.JPG to IMG_3339.JPG.
                const int n = nDay * c_nPerDay + i;
                const QString strName = QStringLiteral("IMG_%1.JPG").arg(3100 + n);
                const QString strPath = m_oDir.filePath(strName);
                const QSize size = n % 5 == 0 ? QSize(480, 640) : QSize(640, 480);
                EXPECT_TRUE(writePicture(cameraLikeImage(size), strPath, FIF_JPEG, 88));
                // Pictures are 17 minutes apart from 08:40 on, so the thirtieth is taken at 16:53.
                // A day's pictures do not run past midnight, which keeps thirty in each date
                // group.
                const QDateTime taken = first.addDays(2 * nDay).addSecs(qint64(i) * 17 * 60);
                // The date has to be in the file before addImage catalogues it, since the groups
                // are made by the date taken.
                EXPECT_TRUE(setExifValues(
                    strPath, {{"Exif.Photo.DateTimeOriginal", taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1()},
                              {"Exif.Image.Make", "Canon"}}));
                EXPECT_NE(db().addImage(nullptr, {nFolder}, strName, strPath, true, false, nullptr, true), 0u);
            }
        }
        return nFolder;
    }

    // Whether every thumbnail in sight shows its picture.
    bool visibleFilled() const
    {
        LIST::CListScene* pScene = m_pList->listScene();
        if (!pScene)
            return false;
        // The viewport's rectangle in scene coordinates, to be compared with the thumbnails' own
        // scene rectangles.
        const QRectF rcVisible = m_pList->mapToScene(m_pList->viewport()->rect()).boundingRect();
        int nSeen = 0;
        for (LIST::CItem_Category* pHeader : pScene->categories())
            for (LIST::CItem* pItem : *pHeader->childs())
            {
                if (!rcVisible.intersects(pItem->sceneBoundingRect()))
                    continue;
                ++nSeen;
                // The cast relies on the group's children being image viewers, as they are in this
                // list.
                if (static_cast<CImageViewer*>(pItem)->drawableImage().isNull())
                    return false;
            }
        // With no thumbnail in sight the answer is no; otherwise a wait would end at once on a
        // list that is still empty.
        return nSeen > 0;
    }

    // The browser's arrangement: the trees' pane and the list in the main splitter, the list 1024 x 768.
    void showBrowserList()
    {
        // A second call replaces the window and destroys the earlier one together with its list,
        // so m_pList and any scene taken from it must be fetched anew.
        m_pWindow = std::make_unique<QWidget>();
        QVBoxLayout* pLayout = new QVBoxLayout(m_pWindow.get());
        pLayout->setContentsMargins(0, 0, 0, 0);
        QSplitter* pSplitter = new QSplitter(Qt::Horizontal);
        pSplitter->setObjectName(QStringLiteral("splitter_main_h"));
        pSplitter->setHandleWidth(0);
        pSplitter->addWidget(new QWidget);
        m_pList = new LIST::CListGraphicsView;
        pSplitter->addWidget(m_pList);
        pLayout->addWidget(pSplitter);
        m_pWindow->setFixedSize(1224, 768);
        m_pWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
        // With a handle of no width, 200 and 1024 fill the window's 1224 exactly, so the list gets
        // its intended width.
        pSplitter->setSizes({200, 1024});
        m_pList->setBackgroundBrush(Qt::white);
        // Mode, sorting and headers are set before a folder is loaded, so the first listing
        // already comes in date groups.
        m_pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
        m_pList->setSortType(QLM::SORT_BY_DATE, true);
        m_pList->setShowCategories(true);
    }

    QTemporaryDir m_oDir;
    std::unique_ptr<QWidget> m_pWindow;
    LIST::CListGraphicsView* m_pList = nullptr;
};

TEST_F(ListViewLookTest, DatedGroupsOfPhotographsFillAfterTheListingAndAfterAScroll)
{
    const quint64 nFolder = photoFolder();

    showBrowserList();

    // Set up before the load, so that the report cannot slip by unnoticed.
    QSignalSpy loaded(m_pList, SIGNAL(signal_itemsLoaded(int, int, bool)));
    m_pList->loadFolders({provider().folderItem(nFolder, provider().rootFolders(COvideraDB::FT_DESKTOP))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
    EXPECT_EQ(loaded.last().at(0).toInt(), c_nDays * c_nPerDay);

    LIST::CListScene* pScene = m_pList->listScene();
    ASSERT_NE(pScene, nullptr);
    ASSERT_EQ(pScene->categories().count(), c_nDays);
    for (LIST::CItem_Category* pHeader : pScene->categories())
    {
        EXPECT_EQ(pHeader->childsCount(), c_nPerDay);
        // This title stands for pictures without a date; meeting it would mean that the dates
        // written to the files had not reached the list.
        EXPECT_NE(pHeader->title(), QStringLiteral("Неизвестная дата"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleFilled(); }, 20000));
    grabWidget(m_pList, QStringLiteral("list_view_filled"));

    // Half way down, other thumbnails come into sight, and the next wait lasts until these too
    // have their pictures.
    m_pList->verticalScrollBar()->setValue(m_pList->verticalScrollBar()->maximum() / 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleFilled(); }, 20000));
    grabWidget(m_pList, QStringLiteral("list_view_scrolled"));
}
TEST_F(ListViewLookTest, EveryMetaLineAndTheHoverPanelOverPhotographs)
{
    CSettings& settings = CSettings::getInstance();
    // The settings are shared by the whole process, so the old values are kept and put back at the
    // end of the test.
    QList<std::pair<CSettings::SETTING_ID, bool>> lstRestore;
    for (CSettings::SETTING_ID id :
         {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_61, CSettings::SETTING_THUMB_SHOW_62,
          CSettings::SETTING_THUMB_SHOW_DESCR, CSettings::SETTING_THUMB_SHOW_TAGS, CSettings::SETTING_THUMB_FLAG_65})
    {
        lstRestore.append({id, settings.value(id, QString()).toBool()});
        settings.setValue(id, QString(), true);
    }
    const quint64 nFolder = photoFolder();
    showBrowserList();
    QSignalSpy loaded(m_pList, SIGNAL(signal_itemsLoaded(int, int, bool)));
    m_pList->loadFolders({provider().folderItem(nFolder, provider().rootFolders(COvideraDB::FT_DESKTOP))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
    LIST::CListScene* pScene = m_pList->listScene();
    ASSERT_NE(pScene, nullptr);

    // Descriptions, tags and favourites on the first pictures, as the user gave them.
    const QList<LIST::CItem*> lstFirst = *pScene->categories().first()->childs();
    // Used in turn with the tag lists below, by the remainder of four: pictures 0 and 4 get the
    // first entry, while 2 and 6 stay without description and tags. Every third one, 0, 3 and 6,
    // becomes a favourite.
    const QStringList lstDescriptions = {QStringLiteral("Утро на заливе, туман ещё не сошёл"),
                                         QStringLiteral("Старая пристань"), QString(),
                                         QStringLiteral("Чайки над водой, ветер с запада, волна")};
    const QList<QStringList> lstTags = {{QStringLiteral("море"), QStringLiteral("утро")},
                                        {QStringLiteral("пристань")},
                                        {},
                                        {QStringLiteral("море"), QStringLiteral("птицы"), QStringLiteral("ветер"),
                                         QStringLiteral("Финский залив")}};
    for (int i = 0; i < 8; ++i)
    {
        ImageItemContainer picture = lstFirst[i]->image();
        picture->setMetadata(QLM::MF_DESCRIPTION, lstDescriptions[i % 4]);
        provider().setKeywords(picture, lstTags[i % 4], false);
        if (i % 3 == 0)
            picture->setMetadata(QLM::MF_RATING, QStringLiteral("1"));
        picture->emitUpdated();
    }
    // Fifteen tags, one of them too long for its row: two rows of chips ending in "+N".
    QStringList lstMany = {QStringLiteral("Карельский перешеек, сентябрь, после дождя"), QStringLiteral("сосны")};
    for (int i = 0; i < 13; ++i)
        lstMany << QStringLiteral("метка %1").arg(i + 1);
    // Index 9 lies beyond the eight pictures treated above, so these fifteen tags are the only
    // ones given to it here.
    ImageItemContainer many = lstFirst[9]->image();
    provider().setKeywords(many, lstMany, false);
    many->emitUpdated();
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleFilled(); }, 20000));

    // One selected, one hovered with its name being edited.
    lstFirst[2]->setSelected(true);
    auto* pHovered = static_cast<CImageViewer*>(lstFirst[1]);
    // The real pointer is moved there as well, so that anything asking for its position agrees
    // with the hover event sent by hand.
    QCursor::setPos(m_pList->viewport()->mapToGlobal(m_pList->mapFromScene(pHovered->sceneBoundingRect().center())));
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    enter.setPos(QPointF(40, 40));
    pScene->sendEvent(pHovered, &enter);
    ASSERT_NE(pHovered->metaViewer(), nullptr);
    // The panel object exists right after the event, but it is given some time before it is
    // expected to be up.
    QTest::qWait(300);
    EXPECT_TRUE(pHovered->metaViewer()->isShown());
    // An item in a scene takes keyboard focus properly only in an active window, so the window is
    // activated before the name field is focused.
    m_pWindow->activateWindow();
    pHovered->metaViewer()->nameField()->setFocus();
    QTest::qWait(100);
    grabWidget(m_pList, QStringLiteral("list_meta_lines_and_panel"));
    EXPECT_TRUE(pHovered->metaViewer()->isShown());
    // Ends the editing before the pointer goes on to another thumbnail.
    pHovered->metaViewer()->nameField()->clearFocus();

    // The thumbnail of fifteen tags hovered, then the "+N" of its panel clicked: the hidden tags' popup.
    auto* pMany = static_cast<CImageViewer*>(lstFirst[9]);
    const QPoint ptMany = m_pList->mapFromScene(pMany->sceneBoundingRect().center());
    QCursor::setPos(m_pList->viewport()->mapToGlobal(ptMany));
    pScene->sendEvent(pMany, &enter);
    ASSERT_NE(pMany->metaViewer(), nullptr);
    QTest::qWait(300);
    ASSERT_TRUE(pMany->metaViewer()->isShown());
    CTumbTagsViewer* pChips = pMany->metaViewer()->tagChips();
    // More than zero means that at least one tag stands before the "+N" chip. The index is used to
    // look up a rectangle next, so a failure has to stop the test here.
    ASSERT_GT(pChips->moreIndex(), 0);
    EXPECT_TRUE(pChips->faded().contains(true));
    // The centre is in the chips' own coordinates. It is mapped to the scene for the hover event,
    // then to the viewport for the click, and to the screen for the pointer.
    const QPointF ptMore = QRectF(pChips->rects().at(pChips->moreIndex())).center();
    QGraphicsSceneHoverEvent overMore(QEvent::GraphicsSceneHoverMove);
    overMore.setPos(ptMore);
    overMore.setScenePos(pChips->mapToScene(ptMore));
    // The chips are told of the pointer over "+N" before the click, as they would be with a real
    // mouse.
    pScene->sendEvent(pChips, &overMore);
    const QPoint ptClick = m_pList->mapFromScene(pChips->mapToScene(ptMore));
    QCursor::setPos(m_pList->viewport()->mapToGlobal(ptClick));
    QTest::mouseClick(m_pList->viewport(), Qt::LeftButton, Qt::NoModifier, ptClick);
    ASSERT_NE(pChips->popup(), nullptr);
    ASSERT_TRUE(pChips->popup()->isVisible());
    QTest::qWait(100);
    grabWithPopup(m_pList, pChips->popup(), QStringLiteral("list_tags_popup"));
    QTest::keyClick(pChips->popup(), Qt::Key_Escape);

    for (const auto& [id, bValue] : lstRestore)
        settings.setValue(id, QString(), bValue);
}

// Drawing only what is near the viewport changes nothing on screen: the list at its top, its middle, its
// end and a step back up looks as it does with every item drawn.
TEST_F(ListViewLookTest, TheScrolledListLooksAsWithEveryItemDrawn)
{
    const quint64 nFolder = photoFolder();
    struct SRestore
    {
        // The switch is static and so applies to scenes of later tests too. A destructor puts it
        // back even when an ASSERT leaves the test early.
        ~SRestore() { LIST::CListScene::setDrawingNearViewportOnly(true); }
    } restore;
    QList<QImage> lstGrabs[2];
    // The first pass draws every item and gives the reference pictures; the second draws just
    // those near the viewport. Both use the same catalogued folder.
    for (const bool bNearOnly : {false, true})
    {
        // Set before the list is made, so that the whole pass, from the first paint on, runs in
        // the chosen way.
        LIST::CListScene::setDrawingNearViewportOnly(bNearOnly);
        showBrowserList();
        QSignalSpy loaded(m_pList, SIGNAL(signal_itemsLoaded(int, int, bool)));
        m_pList->loadFolders({provider().folderItem(nFolder, provider().rootFolders(COvideraDB::FT_DESKTOP))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
        QScrollBar* pBar = m_pList->verticalScrollBar();
        // The bar's maximum is known only once the list is loaded. The last position is reached by
        // moving up from the end, which brings items back into sight from above.
        const QList<int> lstValues = {0, pBar->maximum() / 2, pBar->maximum(), pBar->maximum() - 150};
        for (int i = 0; i < lstValues.count(); ++i)
        {
            pBar->setValue(lstValues[i]);
            // A thumbnail still waiting for its picture would make the two passes differ for a
            // reason that has nothing to do with the drawing.
            EXPECT_TRUE(QTest::qWaitFor([&] { return visibleFilled(); }, 20000));
            QTest::qWait(50);
            lstGrabs[bNearOnly ? 1 : 0] << m_pList->viewport()->grab().toImage();
            grabWidget(m_pList, QStringLiteral("list_%1_%2").arg(bNearOnly ? "near" : "every").arg(i));
        }
    }
    ASSERT_EQ(lstGrabs[0].count(), lstGrabs[1].count());
    for (int i = 0; i < lstGrabs[0].count(); ++i)
        EXPECT_TRUE(lstGrabs[0][i] == lstGrabs[1][i]) << "position " << i;
}
} // namespace
