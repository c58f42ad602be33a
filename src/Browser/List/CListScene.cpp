/*
 * Lays out the thumbnail list as blocks stacked from top to bottom, one per group, and limits
 * drawing to the items near the viewport. _recalcBlocks computes the blocks from the first view's
 * width and starts a new layout generation; _location turns an item's index into a rectangle
 * inside its block, and _placeItem applies it. An item whose stamp differs from the current
 * generation still stands where an earlier layout put it. Undrawn items stay in the scene with
 * ItemHasNoContents set, and m_setDrawn records the drawn ones, so flag and set have to change
 * together.
 */
#include "List/CListScene.h"

#include <QFocusEvent>
#include <QGraphicsView>
#include <QScrollBar>

#include "List/CImageViewer.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace LIST
{
namespace
{
// Header band above a group's first row, and the space below its last row.
constexpr int c_nHeaderBand = 30;
constexpr int c_nBlockBottom = 5;
// A list without grouping starts its rows this far below the top.
constexpr int c_nNoHeaderTop = 15;
// Space below the last block.
constexpr int c_nListBottom = 50;
// Room around a thumbnail inside its cell.
constexpr int c_nCellPadding = 10;

// The comparison is relative, so rounding noise in a size does not count as a change.
bool fuzzyEqual(const QSizeF& a, const QSizeF& b)
{
    return qFuzzyCompare(a.width(), b.width()) && qFuzzyCompare(a.height(), b.height());
}
} // namespace

// The constructor reads both switches, so changing one affects only scenes created afterwards.
bool CListScene::s_bDrawNearViewportOnly = true;
bool CListScene::s_bSpatialIndex = true;

void CListScene::setSpatialIndex(bool bIndexed)
{
    s_bSpatialIndex = bIndexed;
}

void CListScene::setDrawingNearViewportOnly(bool bNearOnly)
{
    s_bDrawNearViewportOnly = bNearOnly;
}

// The scene works on its own heap copy of the data, which the destructor deletes; later changes to
// the caller's object do not reach it.
CListScene::CListScene(const SData& data, QObject* pParent)
    : QGraphicsScene(pParent), m_pstcData(new SData(data)), m_bDrawNearViewportOnly(s_bDrawNearViewportOnly)
{
    if (pParent)
        VERIFY(g_connect(this, SIGNAL(signal_itemsAddadedToScene()), pParent, SIGNAL(signal_itemsAddadedToScene())));
    // Without an index Qt visits every item at every paint and at every mouse move (the view replays the
    // last one at each scroll step): a few milliseconds a frame over 50 000 thumbnails. Qt's tree finds the
    // few under the exposed part or the mouse. The layout never asks it: positions come from the indexes.
    setItemIndexMethod(s_bSpatialIndex ? QGraphicsScene::BspTreeIndex : QGraphicsScene::NoIndex);
    m_nLeftMargin = 10;

    m_timerUpdate.setInterval(100);
    m_timerUpdate.setSingleShot(true);
    // Unlike the update and delay timers, this one and the killer are not single-shot: once
    // started they fire again until stopped.
    m_timerAutoplace.setInterval(1);
    m_timerKiller.setInterval(1);
    m_timerDelayFolderChildsChanged.setInterval(100);
    m_timerDelayFolderChildsChanged.setSingleShot(true);
    VERIFY(g_connect(&m_timerUpdate, SIGNAL(timeout()), this, SLOT(slot_timerUpdate())));
    VERIFY(g_connect(&m_timerAutoplace, SIGNAL(timeout()), this, SLOT(slot_timerAutoplace())));
    VERIFY(g_connect(&m_timerKiller, SIGNAL(timeout()), this, SLOT(slot_killSelf())));
    // Both halves are -1, which matches no item: even a header has a group number of zero or more.
    m_idxAutoplace = MAKEIDX(-1, -1);
    _resetLayout();
    m_byLastScroll = true;
    m_bAutoselectStopped = false;

    ASSERT(m_pstcData->stcMetaFolderData.isValid());
    m_metaFolder = TIfaceContainer<CMetaFolder>(new CMetaFolder(m_pstcData->stcMetaFolderData), false);
    // Queued, so the slot runs from the event loop and not inside the code that emitted the
    // signal.
    VERIFY(g_connect(m_metaFolder.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(slot_folderChildsChanged()),
                     Qt::QueuedConnection));
    VERIFY(g_connect(&m_timerDelayFolderChildsChanged, SIGNAL(timeout()), this, SLOT(slot_folderChildsChanged())));
    _watchMetaSettings();
    // The first fill waits for the event loop, which gives the creator time to attach a view;
    // without one _recalcBlocks returns early.
    QTimer::singleShot(1, this, SLOT(slot_firstSceneFill()));
}

CListScene::~CListScene()
{
    // The thumbnails are in no header's ownership: every item still in the scene goes with it, the
    // thumbnails of groups that never reached the scene as well.
    QList<CItem*> lstLoose;
    // The loose items have to be collected before clear(), which deletes the headers in the scene
    // and their child lists with them.
    for (CItem_Category* pCategory : std::as_const(m_listCategories))
    {
        if (!pCategory)
            continue;
        for (CItem* pItem : *pCategory->childs())
        {
            if (pItem && !pItem->scene())
                lstLoose << pItem;
        }
        if (!pCategory->scene())
            lstLoose << pCategory;
    }
    // The band is a member: clear() must not delete it.
    if (m_customSelection.scene() == this)
        removeItem(&m_customSelection);
    clear();
    qDeleteAll(lstLoose);
    m_listCategories.clear();
    m_hashCategoryIndex.clear();
    _resetLayout();
    delete m_pstcData;
    m_pstcData = nullptr;
    m_metaFolder = nullptr;
}

// Only the settings that matter to this thumbnail mode are watched, and they all lead to the same
// slot.
void CListScene::_watchMetaSettings()
{
    CSettings& settings = CSettings::getInstance();
    const char* szSlot = SLOT(slot_thumbShowMetaChanged(QVariant, int));
    switch (m_pstcData->eThumbnailMode)
    {
    case QLM::THUMB_BROWSER:
        for (CSettings::SETTING_ID id :
             {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_61, CSettings::SETTING_THUMB_SHOW_62,
              CSettings::SETTING_THUMB_SHOW_DESCR, CSettings::SETTING_THUMB_SHOW_TAGS})
            settings.attachNotify(id, QString(), this, szSlot, nullptr, false);
        break;
    case QLM::THUMB_IMPORT:
        for (const char* szKey : {"import_show_names", "import_show_dates"})
            settings.attachNotify(CSettings::SETTING_WND_IMPORT, QLatin1String(szKey), this, szSlot, nullptr, false);
        break;
    case QLM::THUMB_EXPORT:
        for (const char* szKey : {"export_show_names", "export_show_dates", "export_show_tags", "export_show_descr"})
            settings.attachNotify(CSettings::SETTING_WND_IMZEL_EXPORT, QLatin1String(szKey), this, szSlot, nullptr,
                                  false);
        break;
    default:
        break;
    }
}

void CListScene::_resetLayout()
{
    // The negative values mean "not known yet": -1 makes _metaHeight measure again, and a size of
    // -1 by -1 differs from any real one, so the next _recalcBlocks stores its result.
    m_hashBlocks.clear();
    m_nLayoutGeneration = 0;
    m_nItemsToPlace = 0;
    m_nMetaHeight = -1;
    m_sizeScene = QSizeF(-1, -1);
}

int CListScene::thumbSide() const
{
    // The size setting runs from 0 to 1 and gives 100 to 300 pixels; 0.5 gives 200.
    return static_cast<int>(m_pstcData->dThumbSize * 200 + 100);
}

int CListScene::_usableWidth(int nWidth)
{
    // Zero or less stands for the current width of the scene rectangle.
    if (nWidth <= 0)
        nWidth = static_cast<int>(sceneRect().width());
    return nWidth - m_nLeftMargin;
}

QSizeF CListScene::_cellSize(int nWidth)
{
    // A negative width means the width of the last layout.
    if (nWidth < 0)
        nWidth = static_cast<int>(m_sizeScene.width());
    const int nUsable = _usableWidth(nWidth);
    const int nThumb = thumbSide();
    // Spare width is shared among the columns: with 1100 usable pixels and thumbnails of 200, five
    // columns fit and each cell becomes 220 wide.
    const int nColumns = nThumb > 0 ? nUsable / nThumb : 0;
    // Narrower than one thumbnail: one column as wide as the thumbnail.
    const int nCellWidth = nColumns > 0 ? nUsable / nColumns : nThumb;
    return QSizeF(nCellWidth, _metaHeight() + nThumb);
}

int CListScene::_columns(int nUsable, double dCellWidth)
{
    if (dCellWidth <= 0)
        return 1;
    // A cell is never narrower than a thumbnail, so this gives the same column count that
    // _cellSize used. The minimum of one also keeps later divisions away from zero.
    return qMax(1, static_cast<int>(nUsable / dCellWidth));
}

int CListScene::_metaHeight()
{
    // Measured once and kept, because placing asks for it several times per item; whoever changes
    // the meta lines must set it back to -1.
    if (m_nMetaHeight < 0)
    {
        switch (m_pstcData->eThumbnailMode)
        {
        case QLM::THUMB_BROWSER:
            m_nMetaHeight = static_cast<int>(CImageViewer::calcMetaHeight(false));
            break;
        case QLM::THUMB_IMPORT:
            m_nMetaHeight = static_cast<int>(CImageViewer::calcMetaHeightImport(false));
            break;
        case QLM::THUMB_EXPORT:
            m_nMetaHeight = static_cast<int>(CImageViewer::calcMetaHeightIntegration(false));
            break;
        default:
            m_nMetaHeight = 0;
            break;
        }
    }
    return m_nMetaHeight;
}

void CListScene::_recalcBlocks(bool bUpdate)
{
    // Without groups or a view the previous blocks and generation stay as they are.
    if (m_listCategories.isEmpty())
        return;
    const QList<QGraphicsView*> lstViews = views();
    if (lstViews.isEmpty())
        return;
    QGraphicsView* pView = lstViews.first();
    if (!pView)
    {
        ASSERT(0);
        return;
    }
    const int nWidth = pView->viewport()->width() - 1;
    const int nUsable = _usableWidth(nWidth);
    // The new width is passed on explicitly, since m_sizeScene still holds the previous layout's
    // until the end of this method.
    const QSizeF cell = _cellSize(nWidth);
    const int nColumns = _columns(nUsable, cell.width());
    // The two extra rows cover those cut off at the edges: a viewport 900 high with cells of 240
    // gives int(3.75 + 2) = 5 rows, and with five columns a budget of 25 items.
    const int nRows = static_cast<int>(pView->viewport()->height() / cell.height() + 2);
    CItem::setPaintAwareBudget(nRows * nColumns);

    m_hashBlocks.clear();
    // Headers are counted here and children in the loop; _placeItem counts down. The raised
    // generation makes every stamp given so far stale.
    m_nItemsToPlace = m_listCategories.count();
    ++m_nLayoutGeneration;

    int nBottom = 0;
    for (int i = 0; i < m_listCategories.count(); ++i)
    {
        CItem_Category* pFolder = m_listCategories[i];
        if (!pFolder || !pFolder->isCategory())
        {
            ASSERT(pFolder && pFolder->isCategory());
            continue;
        }
        const int nCount = pFolder->childsCount();
        // Rounds up to full rows: with five columns, 10 items need 9 / 5 + 1 = 2 rows and 11 need
        // 3. With cells 240 high, three rows make a block of 720 + 30 + 5 = 755.
        const int nGroupRows = nCount == 0 ? 0 : (nCount - 1) / nColumns + 1;
        const int nHeight = static_cast<int>(nGroupRows * cell.height() + c_nHeaderBand + c_nBlockBottom);
        m_hashBlocks.insert(i, QRectF(0, nBottom, nWidth, nHeight));
        nBottom = static_cast<int>(nBottom + nHeight);
        m_nItemsToPlace += nCount;
    }

    const QSizeF size(nWidth, nBottom + c_nListBottom);
    // The update runs only for a caller that asks for it and only when the total size changed; new
    // blocks inside an equal size do not trigger it.
    if (!fuzzyEqual(size, m_sizeScene))
    {
        m_sizeScene = size;
        if (bUpdate)
            slot_timerUpdate();
    }
}

QRectF CListScene::_location(qint64 idx)
{
    const int nCategory = HIIDX(idx);
    const int nPosition = LOIDX(idx);
    if (nCategory < 0 || nCategory >= m_listCategories.count() || !m_listCategories[nCategory])
    {
        ASSERT(0);
        return QRectF();
    }
    // The blocks must be current; a group without an entry yields an empty rectangle.
    const QRectF rcBlock = m_hashBlocks.value(nCategory);
    if (nPosition < 0)
        return rcBlock;

    const int nWidth = static_cast<int>(m_sizeScene.width());
    const int nUsable = _usableWidth(nWidth);
    const QSizeF cell = _cellSize(nWidth);
    const int nColumns = _columns(nUsable, cell.width());
    // Position 7 in five columns falls in row 1, column 2. With cells of 220 by 240 and a left
    // margin of 10, its left edge is 2 * 220 + 0 + 2 = 442, and its top lies 240 plus the header
    // band below the block's top.
    const int nRow = nPosition / nColumns;
    const int nColumn = nPosition - nRow * nColumns;
    const int nLeft = static_cast<int>(nColumn * cell.width() + (m_nLeftMargin - 10) + 2);
    const int nTop = static_cast<int>(nRow * cell.height() + rcBlock.top() +
                                      (m_pstcData->bShowCategories ? c_nHeaderBand : c_nNoHeaderTop));
    return QRectF(nLeft, nTop, cell.width(), cell.height());
}

void CListScene::_placeItem(CItem* pItem)
{
    if (!pItem)
    {
        ASSERT(0);
        return;
    }
    QRectF rect = _location(pItem->idx());
    if (!pItem->isCategory())
    {
        // The padded height minus the meta lines gives the width, so the picture area is square.
        // With thumbnails of 200 and 40 of meta, a cell of 220 by 240 shrinks to 200 by 220, and
        // the item becomes 180 by 220, centred in it.
        const QRectF rcShrunk = rect.adjusted(c_nCellPadding, c_nCellPadding, -c_nCellPadding, -c_nCellPadding);
        const double dHeight = rcShrunk.height();
        const double dWidth = dHeight - _metaHeight();
        rect = QRectF(0, 0, dWidth, dHeight);
        rect.moveCenter(rcShrunk.center());
    }
    // Placing an item again in the same generation with an unchanged cell returns false, so it is
    // not counted twice. The check against zero keeps the counter from going negative.
    if (pItem->setCellRect(rect, m_nLayoutGeneration) && m_nItemsToPlace > 0)
        --m_nItemsToPlace;

    if (!m_pstcData->setAutoselectIds.isEmpty())
    {
        const TIfaceContainer<CImageItem> picture = pItem->image();
        if (!picture.isEmpty() && m_pstcData->setAutoselectIds.contains(static_cast<qint64>(picture.getIface()->id())))
        {
            pItem->setSelected(true);
            // In the other modes the pick is selected without asking for it to be brought into
            // view.
            if (m_pstcData->eThumbnailMode == QLM::THUMB_BROWSER)
                emit signal_ensureVisible(pItem);
        }
    }
}

// Places the whole list in one go, including items added to the scene for the first time.
void CListScene::_placeAll()
{
    _recalcBlocks(true);
    for (CItem_Category* pCategory : std::as_const(m_listCategories))
    {
        if (!pCategory)
            continue;
        _placeItem(pCategory);
        if (!pCategory->scene())
        {
            // A new item enters undrawn, in step with its absence from m_setDrawn;
            // _updateDrawnItems switches on those near the viewport at the end.
            pCategory->setFlag(QGraphicsItem::ItemHasNoContents, m_bDrawNearViewportOnly);
            addItem(pCategory);
        }
        // The loop runs over a copy, since placing can emit a signal whose receivers might touch
        // the header's list.
        const QList<CItem*> lstChilds = *pCategory->childs();
        for (CItem* pItem : lstChilds)
        {
            if (!pItem)
                continue;
            _placeItem(pItem);
            if (!pItem->scene())
            {
                pItem->setFlag(QGraphicsItem::ItemHasNoContents, m_bDrawNearViewportOnly);
                addItem(pItem);
            }
        }
    }
    // Everything has just been placed, so no stale items need looking for.
    _updateDrawnItems(false);
}

bool CListScene::isDrawn(const CItem* pItem) const
{
    return pItem && !(pItem->flags() & QGraphicsItem::ItemHasNoContents);
}

QRectF CListScene::_drawnArea() const
{
    const QList<QGraphicsView*> lstViews = views();
    if (lstViews.isEmpty() || !lstViews.first())
        return QRectF();
    const QGraphicsView* pView = lstViews.first();
    // For a visible part from 1000 to 1900 the area runs from 100 to 2800.
    const QRectF rcVisible = pView->mapToScene(pView->viewport()->rect()).boundingRect();
    // A screen either way: a scroll step or a grown viewport never uncovers an item not drawn yet.
    return rcVisible.adjusted(0, -rcVisible.height(), 0, rcVisible.height());
}

// Works out which items belong near the viewport, then flips flags only where the result differs
// from m_setDrawn, so a small scroll step touches few items. With bPlace set, it also places those
// whose stamp is stale.
void CListScene::_updateDrawnItems(bool bPlace)
{
    if (!m_bDrawNearViewportOnly || m_timerKiller.isActive())
        return;
    const QRectF rcArea = _drawnArea();
    // No view or no visible area: the drawn set stays as it was.
    if (rcArea.isEmpty())
        return;
    QSet<CItem*> setDrawn;
    QList<CItem*> lstToPlace;
    for (CItem* pItem : _itemsByViewport(static_cast<int>(rcArea.top()), static_cast<int>(rcArea.bottom())))
    {
        if (!pItem)
            continue;
        // The user scrolled to items the re-placement has not reached: they would be drawn where the old
        // layout put them, and the items standing there not at all.
        if (bPlace && pItem->layoutStamp() != m_nLayoutGeneration)
            lstToPlace << pItem;
        setDrawn.insert(pItem);
    }
    // Items the re-placement has not reached yet may still stand in the area.
    for (CItem* pItem : std::as_const(m_setDrawn))
    {
        // Such an item is still visible at its old position, so switching it off now would leave a
        // hole until it is moved.
        if (!setDrawn.contains(pItem) && pItem->layoutStamp() != m_nLayoutGeneration &&
            _paintedRect(pItem).intersects(rcArea))
            setDrawn.insert(pItem);
    }
    // The stored pointers are dereferenced here, so an item must leave m_setDrawn before it is
    // deleted.
    for (CItem* pItem : std::as_const(m_setDrawn))
    {
        if (!setDrawn.contains(pItem))
            pItem->setFlag(QGraphicsItem::ItemHasNoContents, true);
    }
    for (CItem* pItem : std::as_const(setDrawn))
    {
        if (!m_setDrawn.contains(pItem))
            pItem->setFlag(QGraphicsItem::ItemHasNoContents, false);
    }
    m_setDrawn = std::move(setDrawn);
    // Last: placing may select an automatic pick and scroll to it, which comes back here.
    for (CItem* pItem : std::as_const(lstToPlace))
        _placeItem(pItem);
}

QRectF CListScene::_paintedRect(const CItem* pItem) const
{
    QRectF rect = pItem->sceneBoundingRect();
    // A header's cell is its whole group, but it paints only its band.
    if (pItem->isCategory())
        rect.setHeight(c_nHeaderBand);
    return rect;
}

// Changes a single item's state outside the viewport pass, keeping its flag and m_setDrawn in
// step.
void CListScene::_setDrawn(CItem* pItem, bool bDrawn)
{
    if (!m_bDrawNearViewportOnly || !pItem || m_timerKiller.isActive())
        return;
    pItem->setFlag(QGraphicsItem::ItemHasNoContents, !bDrawn);
    if (bDrawn)
        m_setDrawn.insert(pItem);
    else
        m_setDrawn.remove(pItem);
}

// The flags go first, while the set still tells which items are drawn.
void CListScene::_undrawAll()
{
    for (CItem* pItem : std::as_const(m_setDrawn))
        pItem->setFlag(QGraphicsItem::ItemHasNoContents, true);
    m_setDrawn.clear();
}

bool CListScene::setThumbSize(double dSize)
{
    // An unchanged size returns before any layout work, and false tells the caller that nothing
    // moved.
    if (dSize == m_pstcData->dThumbSize)
        return false;
    if (dSize < 0 || dSize > 1)
    {
        ASSERT(0);
        return false;
    }
    m_pstcData->dThumbSize = dSize;
    _placeAll();
    return true;
}

void CListScene::slot_thumbShowMetaChanged(QVariant value, int nSettingId)
{
    // The cached height has to go first, since the cell height, and with it every block, is
    // computed from it.
    m_nMetaHeight = -1;
    _recalcBlocks(true);
    for (CItem_Category* pCategory : std::as_const(m_listCategories))
    {
        if (!pCategory)
            continue;
        const QList<CItem*> lstChilds = *pCategory->childs();
        for (CItem* pItem : lstChilds)
        {
            if (pItem)
                pItem->metaChanged(value, nSettingId);
        }
    }
}

bool CListScene::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched && pEvent && pEvent->type() == QEvent::Resize)
    {
        // A resize renews the blocks and the generation but moves no item here. Passing false
        // skips the immediate update, and items at their old places remain drawn while they lie in
        // the area.
        _recalcBlocks(false);
        _updateDrawnItems(false);
    }
    // The event is only observed, so the watched widget still handles it.
    return false;
}

void CListScene::focusInEvent(QFocusEvent* pEvent)
{
    // Focus changes caused by a popup opening or closing do not reach Qt's own focus handling for
    // scene items.
    if (pEvent->reason() == Qt::PopupFocusReason)
    {
        pEvent->ignore();
        return;
    }
    QGraphicsScene::focusInEvent(pEvent);
}
} // namespace LIST
