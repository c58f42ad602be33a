// The list scene's layout arithmetic: usable width, thumbnail side, columns and cells, group blocks, the
// positions computed from the item index, placement in the cell, the relayouts on a new thumbnail size and
// on a change of the meta lines, automatic selection, and the meta heights the cells are sized with.

#include <QFontMetrics>

#include <gtest/gtest.h>

#include "ListFixture.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using LIST::CItem;
using LIST::CListScene;

namespace
{
class ListLayoutTest : public CListTest
{
protected:
    void TearDown() override
    {
        for (const auto& [id, bValue] : m_lstRestore)
            settings().setValue(id, QString(), bValue);
        CListTest::TearDown();
    }

    void setFlag(CSettings::SETTING_ID id, bool bOn)
    {
        m_lstRestore.append({id, settings().value(id, QString()).toBool()});
        settings().setValue(id, QString(), bOn);
    }
    // Heights are read from the configured fonts at run time, so the expected sums hold on
    // machines with different fonts.
    static int fontHeight(CSettings::SETTING_ID id)
    {
        return QFontMetrics(settings().value(id, QString()).value<QFont>()).height();
    }
    static int metric(CSettings::SETTING_ID id) { return settings().value(id, QString()).toInt(); }

    // A shown scene with groups of the given sizes: names "a…", "b…", … sorted by name.
    CListScene* sceneWithGroups(const QList<int>& lstSizes, bool bGroups = true, int nWidth = 800)
    {
        CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, bGroups), nWidth);
        QList<ImageItemContainer> lst;
        // Ids run on across the groups and stay unique. Sizes {2, 1} give a0.jpg with id 1, a1.jpg
        // with id 2 and b0.jpg with id 3.
        quint64 nId = 1;
        for (int g = 0; g < lstSizes.count(); ++g)
            for (int i = 0; i < lstSizes[g]; ++i, ++nId)
                lst << picture(nId, QStringLiteral("%1%2.jpg").arg(QChar('a' + g)).arg(i));
        // The regroup builds the headers and thumbnails and lays them out, so the returned scene
        // is ready for its positions to be checked.
        pScene->_regroup(lst);
        return pScene;
    }

    QList<std::pair<CSettings::SETTING_ID, bool>> m_lstRestore;
};

TEST_F(ListLayoutTest, ColumnsAndCellsOfAnEightHundredPixelView)
{
    CListScene* pScene = sceneWithGroups({7});
    EXPECT_EQ(pScene->sceneSize().width(), 799);
    // The scene is one pixel narrower than the 800 pixel view, and another 10 are held back from
    // the columns: 800 - 1 - 10 = 789.
    EXPECT_EQ(pScene->_usableWidth(799), 789);
    EXPECT_EQ(pScene->thumbSide(), 150);
    const QSizeF cell = pScene->_cellSize(799);
    // Five thumbnails of 150 fit into 789 pixels, and the columns share the rest: 789 / 5 = 157.8,
    // cut to 157.
    EXPECT_EQ(cell.width(), 157);
    EXPECT_EQ(cell.height(), pScene->_metaHeight() + 150);
    // A width of -1 stands for the scene's current width, here 799.
    EXPECT_EQ(pScene->_cellSize(-1), cell);

    const QList<CItem*> lstItems = childs(pScene, 0);
    // Columns start at 2 and step by the cell width of 157. The sixth item wraps to the left edge
    // of the second row.
    const QList<int> lstLefts = {2, 159, 316, 473, 630, 2, 159};
    for (int i = 0; i < lstItems.count(); ++i)
    {
        const QRectF rcCell = pScene->_location(lstItems[i]->idx());
        EXPECT_EQ(rcCell.left(), lstLefts[i]) << i;
        EXPECT_EQ(rcCell.size(), cell) << i;
        // The first 30 pixels of a grouped block are left to the header, and the second row starts
        // one cell height below the first.
        EXPECT_EQ(rcCell.top(), i < 5 ? 30 : 30 + cell.height()) << i;
    }
    const QRectF rcFirst = lstItems[0]->cellRect();
    // The item is smaller than its cell. Its width is the side less 20, so 130, centred in 157: 2
    // + (157 - 130) / 2 = 15.5. Vertically 10 pixels are left free above and below, hence the top
    // at 40.
    EXPECT_EQ(rcFirst.left(), 15.5);
    EXPECT_EQ(rcFirst.width(), 130);
    EXPECT_EQ(rcFirst.top(), 40);
    EXPECT_EQ(rcFirst.height(), cell.height() - 20);
    EXPECT_EQ(lstItems[0]->pos(), rcFirst.topLeft());
    EXPECT_EQ(lstItems[1]->cellRect().left(), 172.5);
    // Every item carries the generation and is in the scene.
    for (CItem* pItem : lstItems)
    {
        // An item whose stamp equals the scene's generation has been placed by the current layout.
        // An older stamp means that its position is out of date.
        EXPECT_EQ(pItem->layoutStamp(), pScene->layoutGeneration());
        EXPECT_EQ(pItem->scene(), pScene);
    }
    EXPECT_EQ(pScene->itemsToPlace(), 0);
    EXPECT_EQ(pScene->sceneRect(), QRectF(QPointF(0, 0), pScene->sceneSize()));
}

TEST_F(ListLayoutTest, ThumbnailSizeFromZeroToOne)
{
    CListScene* pScene = sceneWithGroups({3});
    struct SCase
    {
        double dSize;
        bool bChanged;
        int nSide;
    };
    // The side grows linearly from 100 at size 0 to 300 at size 1, so 0.25 gives 150 and 0.5 gives
    // 200. The scene starts at 150, so the first row changes nothing. Values outside 0 to 1 are
    // refused and not clamped: -0.1 leaves the side at 300.
    const QList<SCase> lstCases = {
        {0.25, false, 150}, {0.0, true, 100},  {1.0, true, 300}, {1.5, false, 300},
        {-0.1, false, 300}, {1.0, false, 300}, {0.5, true, 200},
    };
    CLoggingSwitch logging;
    for (const SCase& c : lstCases)
    {
        const int nGeneration = pScene->layoutGeneration();
        EXPECT_EQ(pScene->setThumbSize(c.dSize), c.bChanged) << c.dSize;
        EXPECT_EQ(pScene->thumbSide(), c.nSide) << c.dSize;
        // A refused or equal size must not raise the generation, because that would make the
        // placed items count as out of date.
        EXPECT_EQ(pScene->layoutGeneration(), nGeneration + (c.bChanged ? 1 : 0)) << c.dSize;
        // The items are already placed when setThumbSize returns, with a width of the side less
        // 20, for example 280 at side 300.
        EXPECT_EQ(childs(pScene, 0)[0]->cellRect().width(), c.nSide - 20) << c.dSize;
    }
}

TEST_F(ListLayoutTest, BlocksFollowOneAnother)
{
    // With five columns, 7 items need two rows, 5 fill exactly one and 1 starts one. The group of
    // 5 catches a row count that adds an empty row when the last one is full.
    CListScene* pScene = sceneWithGroups({7, 5, 0 + 1});
    const double dCell = pScene->_cellSize(-1).height();
    const QRectF rc0 = pScene->block(0);
    const QRectF rc1 = pScene->block(1);
    const QRectF rc2 = pScene->block(2);
    // A block is its rows plus 35 pixels: 30 above the first row and 5 below the last. The height
    // is cut to a whole number.
    EXPECT_EQ(rc0, QRectF(0, 0, 799, int(2 * dCell + 35)));
    // Each block begins where the one before ends, with no gap, so a change in one group's height
    // moves the groups below it.
    EXPECT_EQ(rc1, QRectF(0, int(rc0.bottom()), 799, int(dCell + 35)));
    EXPECT_EQ(rc2.top(), int(rc1.bottom()));
    EXPECT_EQ(pScene->sceneSize().height(), rc2.bottom() + 50);
    // Position -1 addresses the group's header, and its location is the whole block and not just
    // the title strip. Unlike a thumbnail, the header fills that rectangle without an inset.
    EXPECT_EQ(pScene->_location(MAKEIDX(-1, 1)), rc1);
    EXPECT_EQ(pScene->categories()[1]->cellRect(), rc1);
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(pScene->_location(MAKEIDX(0, g)).top() - pScene->block(g).top(), 30) << g;
}

TEST_F(ListLayoutTest, WithoutGroupingRowsStartFifteenPixelsDown)
{
    CListScene* pScene = sceneWithGroups({12}, false);
    // An ungrouped list still has one category that holds all the items, so the index arithmetic
    // stays the same.
    ASSERT_EQ(pScene->categories().count(), 1);
    const double dCell = pScene->_cellSize(-1).height();
    EXPECT_EQ(pScene->_location(MAKEIDX(0, 0)).top(), 15);
    // Item 11 is in row 11 / 5 = 2, the third, and therefore starts two cell heights below the
    // first row's 15 pixels.
    EXPECT_EQ(pScene->_location(MAKEIDX(11, 0)).top(), int(15 + 2 * dCell));
    // The block keeps its 35 extra pixels without a title. Only their split changes: 15 above the
    // rows and 20 below.
    EXPECT_EQ(pScene->block(0).height(), int(3 * dCell + 35));
    EXPECT_EQ(pScene->sceneSize().height(), int(3 * dCell + 35) + 50);
}

TEST_F(ListLayoutTest, ANarrowViewShowsOneColumn)
{
    CListScene* pScene = sceneWithGroups({3}, true, 120);
    const QSizeF cell = pScene->_cellSize(-1);
    // At 120 pixels only 109 are usable, less than one side of 150. One column is kept all the
    // same, and the cell stays 150 wide and reaches beyond the view.
    EXPECT_EQ(cell.width(), 150);
    const QList<CItem*> lstItems = childs(pScene, 0);
    for (int i = 0; i < 3; ++i)
    {
        const QRectF rc = pScene->_location(lstItems[i]->idx());
        EXPECT_EQ(rc.left(), 2) << i;
        EXPECT_EQ(rc.top(), 30 + i * cell.height()) << i;
    }
    EXPECT_EQ(pScene->block(0).height(), int(3 * cell.height() + 35));
}

TEST_F(ListLayoutTest, AResizeSeenByTheFilterRecalculatesWithoutPlacing)
{
    CListScene* pScene = sceneWithGroups({7, 2});
    // What the scene left right after it saw the resize (filters installed later run first), before its
    // incremental placement takes over.
    int nToPlace = -1;
    // The starting value -1 is neither a real count nor a real stamp, so it would show if the
    // recorder had not run.
    int nStamp = -1;
    CEventRecorder recorder(QEvent::Resize,
                            [&]
                            {
                                nToPlace = pScene->itemsToPlace();
                                nStamp = childs(pScene, 0)[3]->layoutStamp();
                            });
    m_pView->viewport()->installEventFilter(&recorder);
    // Qt moves a filter that is already installed to the front, so this puts the scene ahead of
    // the recorder. In the reverse order the recorder would read the state before the
    // recalculation.
    m_pView->viewport()->installEventFilter(pScene);
    const int nGeneration = pScene->layoutGeneration();
    m_pView->setFixedSize(500, 600);
    // The event loop has to run here so that the resize and the work that follows it can be
    // handled.
    QTest::qWait(20);
    EXPECT_GT(pScene->layoutGeneration(), nGeneration);
    EXPECT_EQ(pScene->sceneSize().width(), 499);
    // Nothing was placed: every item is still to place.
    EXPECT_EQ(nToPlace, 2 + 9);
    // Item 3 still has the stamp from before the resize: the recalculation changes the geometry
    // and the generation but leaves the items alone.
    EXPECT_EQ(nStamp, nGeneration);
    // The wait may have placed some of the items already, and this finishes the rest without
    // relying on timing.
    pScene->_placeAll();
    EXPECT_EQ(pScene->itemsToPlace(), 0);
    // Three columns of 163 in 489 usable pixels.
    EXPECT_EQ(pScene->_location(childs(pScene, 0)[3]->idx()).left(), 2);
    // 499 - 10 = 489 usable pixels give 489 / 150 = 3 columns of 163, so item 2 is in the last
    // column and item 3 opens the next row.
    EXPECT_EQ(pScene->_location(childs(pScene, 0)[2]->idx()).left(), 2 + 2 * 163);
}

TEST_F(ListLayoutTest, MetaHeightsFollowTheSettings)
{
    const int nGap = metric(CSettings::SETTING_METRIC_74);
    const int nPad = metric(CSettings::SETTING_METRIC_83);
    const int n67 = metric(CSettings::SETTING_METRIC_67);
    // The full height is the sum of three parts and one n67. The name adds one line, a gap and a
    // pad, the description two lines, a gap and a pad, the tags two lines and a gap. That makes
    // the 3 gaps and 2 pads here.
    const int nFull = fontHeight(CSettings::SETTING_FONT_103) + 2 * fontHeight(CSettings::SETTING_FONT_96) +
                      2 * fontHeight(CSettings::SETTING_FONT_97) + 3 * nGap + 2 * nPad + n67;
    for (CSettings::SETTING_ID id :
         {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_61, CSettings::SETTING_THUMB_SHOW_62,
          CSettings::SETTING_THUMB_SHOW_DESCR, CSettings::SETTING_THUMB_SHOW_TAGS})
        setFlag(id, true);
    EXPECT_EQ(CImageViewer::calcMetaHeight(false), nFull);
    for (CSettings::SETTING_ID id :
         {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_61, CSettings::SETTING_THUMB_SHOW_62,
          CSettings::SETTING_THUMB_SHOW_DESCR, CSettings::SETTING_THUMB_SHOW_TAGS})
        setFlag(id, false);
    EXPECT_EQ(CImageViewer::calcMetaHeight(false), n67);
    // With true, the full height comes back although all the flags are off at this point, so the
    // argument overrides the settings.
    EXPECT_EQ(CImageViewer::calcMetaHeight(true), nFull);
    setFlag(CSettings::SETTING_THUMB_SHOW_DESCR, true);
    EXPECT_EQ(CImageViewer::calcMetaHeight(false), nGap + 2 * fontHeight(CSettings::SETTING_FONT_96) + nPad + n67);

    // The import list counts the name alone; the export list reads its own keys.
    const int nName = fontHeight(CSettings::SETTING_FONT_103) + nGap + nPad;
    EXPECT_EQ(CImageViewer::calcMetaHeightImport(true), nName + n67);
    const QList<const char*> lstExportKeys = {"export_show_names", "export_show_descr", "export_show_tags"};
    // The old values are kept in the order of the keys, because the loop that writes them back
    // pairs both lists by index.
    QList<bool> lstOld;
    for (const char* szKey : lstExportKeys)
        lstOld << settings().value(CSettings::SETTING_WND_IMZEL_EXPORT, QLatin1String(szKey)).toBool();
    settings().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_names"), false);
    settings().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_descr"), false);
    settings().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_tags"), true);
    // Tags alone bring a gap but no pad, unlike the description above.
    EXPECT_EQ(CImageViewer::calcMetaHeightIntegration(false), nGap + 2 * fontHeight(CSettings::SETTING_FONT_97) + n67);
    EXPECT_EQ(CImageViewer::calcMetaHeightIntegration(true), nFull);
    for (int i = 0; i < lstExportKeys.count(); ++i)
        settings().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QLatin1String(lstExportKeys[i]), lstOld[i]);
    // The import setting is read and not changed, so the expected height depends on its current
    // value.
    EXPECT_EQ(CImageViewer::calcMetaHeightImport(false),
              settings().value(CSettings::SETTING_WND_IMPORT, QStringLiteral("import_show_names")).toBool()
                  ? nName + n67
                  : n67);
}

TEST_F(ListLayoutTest, CellsUseTheMetaHeightOfTheirMode)
{
    struct SCase
    {
        QLM::THUMBNAIL_MODE eMode;
        double dMeta;
    };
    // A mode without a meta function has height 0, and its cells are then as high as the side,
    // 150.
    const QList<SCase> lstCases = {
        {QLM::THUMB_BROWSER, CImageViewer::calcMetaHeight(false)},
        {QLM::THUMB_IMPORT, CImageViewer::calcMetaHeightImport(false)},
        {QLM::THUMB_EXPORT, CImageViewer::calcMetaHeightIntegration(false)},
        {QLM::THUMB_UNDEFINED, 0},
    };
    for (const SCase& c : lstCases)
    {
        CListScene* pScene = showScene(description(QLM::SORT_BY_NAME, true, c.eMode));
        // The meta functions may return fractions, while the scene works with whole pixels, so the
        // expected value is cut in the same way.
        EXPECT_EQ(pScene->_metaHeight(), int(c.dMeta)) << int(c.eMode);
        EXPECT_EQ(pScene->_cellSize(799).height(), int(c.dMeta) + 150) << int(c.eMode);
    }
}

TEST_F(ListLayoutTest, AMetaSettingChangeRecalculatesAndTellsEveryThumbnail)
{
    // The flag is turned off before the scene is built, so turning it on later is a real change
    // that adds height.
    setFlag(CSettings::SETTING_THUMB_SHOW_DESCR, false);
    CListScene* pScene = sceneWithGroups({3, 4});
    std::vector<std::unique_ptr<CCountingItem>> extra;
    for (int g = 0; g < 2; ++g)
    {
        extra.push_back(std::make_unique<CCountingItem>());
        // The extra items join the groups as children, making 4 and 5, so both groups still fit in
        // one row of five columns.
        pScene->categories()[g]->addChild(extra.back().get());
    }
    const int nOldMeta = pScene->_metaHeight();
    const int nGeneration = pScene->layoutGeneration();
    const double dOldBlock = pScene->block(0).height();

    setFlag(CSettings::SETTING_THUMB_SHOW_DESCR, true);
    const int nNewMeta = int(CImageViewer::calcMetaHeight(false));
    EXPECT_GT(nNewMeta, nOldMeta);
    // The scene reacts while the setting is being written, as no event loop runs in between. One
    // change must cause exactly one recalculation.
    EXPECT_EQ(pScene->layoutGeneration(), nGeneration + 1);
    EXPECT_EQ(pScene->_metaHeight(), nNewMeta);
    EXPECT_EQ(pScene->block(0).height(), int((nNewMeta + 150) + 35)); // four in one row
    EXPECT_GT(pScene->block(0).height(), dOldBlock);
    for (const auto& p : extra)
        EXPECT_EQ(p->nMetaChanges, 1);
    // Nothing was placed yet: the incremental placement takes the new positions over.
    EXPECT_EQ(pScene->itemsToPlace(), 2 + 9);

    // Another mode's setting does not reach a browser list.
    settings().setValue(CSettings::SETTING_WND_IMPORT, QStringLiteral("import_show_names"),
                        !settings().value(CSettings::SETTING_WND_IMPORT, QStringLiteral("import_show_names")).toBool());
    // The second toggle puts the old value back. Both writes are real changes, so a scene that
    // listened to them would have moved its generation on.
    settings().setValue(CSettings::SETTING_WND_IMPORT, QStringLiteral("import_show_names"),
                        !settings().value(CSettings::SETTING_WND_IMPORT, QStringLiteral("import_show_names")).toBool());
    EXPECT_EQ(pScene->layoutGeneration(), nGeneration + 1);
    // The counting items go before the scene does.
    for (LIST::CItem_Category* pCategory : pScene->categories())
        for (auto& p : extra)
            pCategory->childs()->removeAll(p.get());
}

TEST_F(ListLayoutTest, AutoselectedPicturesAreSelectedWhenPlaced)
{
    for (QLM::THUMBNAIL_MODE eMode : {QLM::THUMB_BROWSER, QLM::THUMB_IMPORT})
    {
        LIST::SData data = description(QLM::SORT_BY_NAME, true, eMode);
        // The ids have to be in the description before the scene is created, since the selection
        // happens while the regroup places the items.
        data.setAutoselectIds = {2, 5};
        CListScene* pScene = showScene(data);
        QList<QGraphicsItem*> lstEnsured;
        // The connection is made before the regroup because the signal is sent during placement.
        QObject::connect(pScene, &CListScene::signal_ensureVisible,
                         [&lstEnsured](QGraphicsItem* pItem) { lstEnsured << pItem; });
        pScene->_regroup(pictures(6, 1));
        QList<quint64> lstSelected;
        for (CItem* pItem : childs(pScene, 0))
            if (pItem->isSelected())
                lstSelected << pItem->image().getIface()->id();
        EXPECT_EQ(lstSelected, (QList<quint64>{2, 5})) << int(eMode);
        // Both modes select the pictures, but only the browser list asks for them to be scrolled
        // into view. Ids 2 and 5 are the children at positions 1 and 4.
        const QList<QGraphicsItem*> lstExpected =
            eMode == QLM::THUMB_BROWSER ? QList<QGraphicsItem*>{childs(pScene, 0)[1], childs(pScene, 0)[4]}
                                        : QList<QGraphicsItem*>{};
        EXPECT_EQ(lstEnsured, lstExpected) << int(eMode);
    }
}

TEST_F(ListLayoutTest, NoViewNoLayout)
{
    // Without a view there is no width to calculate from, so the generation stays 0 and the size
    // stays at its starting value of -1 by -1.
    CListScene scene(description(QLM::SORT_BY_NAME, true), nullptr);
    scene._regroup(pictures(3));
    EXPECT_EQ(scene.layoutGeneration(), 0);
    EXPECT_EQ(scene.sceneSize(), QSizeF(-1, -1));
    // Three thumbnails and one group header make four items, so grouping does not depend on a
    // view.
    EXPECT_EQ(scene.items().count(), 4); // placed at their initial cells all the same
}
} // namespace
