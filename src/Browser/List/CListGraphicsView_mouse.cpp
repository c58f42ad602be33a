// The list's own selection: clicks count on the picture area only, Shift selects a range of item indexes
// from the anchor, Ctrl toggles, a press on empty space (the meta lines included) drags a rubber band that
// scrolls the list past the view's edges, and the arrow keys move by probing the scene in 10-pixel steps.

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include "CGraphicsTextItem.h"
#include "CImagePushButton.h"
#include "List/CCustomSelection.h"
#include "List/CImageViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "tools/CLogger.h"

namespace LIST
{
namespace
{
// The auto-scroll starts this close to the top or bottom edge.
constexpr int c_nScrollMargin = 20;
// Room kept around the thumbnail the keys move to.
constexpr int c_nKeyEnsureMargin = 50;
// One probe step of the arrow keys.
constexpr int c_nProbeStep = 10;

// Either key makes a rubber band add to the selection instead of replacing it.
bool hasRangeModifier(Qt::KeyboardModifiers eModifiers)
{
    return eModifiers & (Qt::ControlModifier | Qt::ShiftModifier);
}

// True when the item's state changed.
bool select(QGraphicsItem* pItem, bool bSelected)
{
    if (pItem->isSelected() == bSelected)
        return false;
    pItem->setSelected(bSelected);
    // The state is read back because an item may refuse the change; callers add up these results
    // to decide whether the selection has to be announced.
    return pItem->isSelected() == bSelected;
}

// Clears the selection; true when something was selected.
bool clearAll(QGraphicsScene* pScene)
{
    bool bChanged = false;
    for (QGraphicsItem* pItem : pScene->selectedItems())
        bChanged |= select(pItem, false);
    return bChanged;
}
} // namespace

bool CListGraphicsView::isAutoScrolling() const
{
    return m_pTimer->isActive();
}

// Runs fnChange with the scene's signals blocked and then emits selectionChanged() at most once.
// The callback must return true if it changed anything, otherwise listeners keep an outdated
// selection.
void CListGraphicsView::_changeSelection(const std::function<bool()>& fnChange)
{
    CListScene* pScene = listScene();
    if (!pScene)
        return;
    // A band over thousands of thumbnails would otherwise announce every single change to the frame.
    bool bChanged = false;
    {
        const QSignalBlocker blocker(pScene);
        bChanged = fnChange();
    }
    // Emitted after the blocker has left its scope; inside it the signal would be swallowed.
    if (bChanged)
        emit pScene->selectionChanged();
}

CImageViewer* CListGraphicsView::_thumbnailAt(const QPointF& ptScene) const
{
    CListScene* pScene = listScene();
    if (!pScene)
        return nullptr;
    for (QGraphicsItem* pItem : pScene->items(ptScene))
    {
        // The topmost thumbnail settles the answer: if the point misses its picture area the
        // result is null, even if another thumbnail lies beneath. Callers treat null as empty
        // space.
        if (CImageViewer* pThumb = dynamic_cast<CImageViewer*>(pItem))
            return pThumb->imageAreaRect().contains(pThumb->mapFromScene(ptScene).toPoint()) ? pThumb : nullptr;
    }
    return nullptr;
}

void CListGraphicsView::mousePressEvent(QMouseEvent* pEvent)
{
    _stopAutoselect();
    CListScene* pScene = listScene();
    if (!pScene)
    {
        // Any other scene (or none) is handled as a plain graphics view would.
        QGraphicsView::mousePressEvent(pEvent);
        return;
    }
    // A right press must not touch the selection, because contextMenuEvent decides what the menu
    // will act on.
    if (pEvent->button() == Qt::RightButton)
        return;

    const QPointF ptScene = mapToScene(pEvent->position().toPoint());
    QGraphicsItem* pTop = itemAt(pEvent->position().toPoint());
    // Text items and buttons handle their own presses, so neither selection nor band starts on
    // them.
    if (dynamic_cast<CGraphicsTextItem*>(pTop) || dynamic_cast<CImagePushButton*>(pTop))
    {
        QGraphicsView::mousePressEvent(pEvent);
        return;
    }
    const QList<CItem_Category*>& lstGroups = pScene->categories();
    if (std::none_of(lstGroups.cbegin(), lstGroups.cend(),
                     [](CItem_Category* pGroup) { return pGroup && pGroup->childsCount() > 0; }))
        return;

    const Qt::KeyboardModifiers eModifiers = pEvent->modifiers();
    if (CImageViewer* pThumb = _thumbnailAt(ptScene))
    {
        const qint64 nIdx = pThumb->idx();
        if (eModifiers & Qt::ShiftModifier)
        {
            // The anchor stays put, so further Shift clicks span from the same place: with anchor
            // 4, a click on 9 selects 4 to 9, and a following one on 2 selects 2 to 4 and drops 5
            // to 9.
            const qint64 nMin = std::min(m_nAnchorIdx, nIdx);
            const qint64 nMax = std::max(m_nAnchorIdx, nIdx);
            _changeSelection(
                [&]
                {
                    const QList<CItem*> lstRange = pScene->itemsByRangeIdx(nMin, nMax);
                    const QSet<QGraphicsItem*> setRange(lstRange.cbegin(), lstRange.cend());
                    bool bChanged = false;
                    for (QGraphicsItem* pItem : pScene->selectedItems())
                    {
                        if (!setRange.contains(pItem))
                            bChanged |= select(pItem, false);
                    }
                    for (CItem* pItem : lstRange)
                        bChanged |= select(pItem, true);
                    return bChanged;
                });
            return;
        }
        if (eModifiers & Qt::ControlModifier)
        {
            m_nAnchorIdx = nIdx;
            // A single change needs no _changeSelection; the scene announces it itself.
            pThumb->setSelected(!pThumb->isSelected());
            return;
        }
        m_nAnchorIdx = nIdx;
        m_nCurrentIdx = nIdx;
        const bool bWasSelected = pThumb->isSelected();
        // Remembered before the base handler runs, as that may alter the selection. If the
        // thumbnail was selected already, the list stays empty and no selection change follows
        // below, so a group can be dragged as a whole.
        const QList<QGraphicsItem*> lstRemembered = bWasSelected ? QList<QGraphicsItem*>() : pScene->selectedItems();
        // The thumbnail hears the press too: it may start a drag of the selection.
        QGraphicsView::mousePressEvent(pEvent);
        if (!bWasSelected)
        {
            _changeSelection(
                [&]
                {
                    bool bChanged = select(pThumb, true);
                    for (QGraphicsItem* pItem : lstRemembered)
                    {
                        if (pItem != pThumb)
                            bChanged |= select(pItem, false);
                    }
                    return bChanged;
                });
        }
        pEvent->accept();
        return;
    }

    // Empty space, a header or the meta lines: a band starts at the press point.
    const bool bAdd = hasRangeModifier(eModifiers);
    if (!bAdd)
        _changeSelection([&] { return clearAll(pScene); });
    m_bSelecting = true;
    m_eBandModifiers = eModifiers;
    m_ptLastMouse = pEvent->position().toPoint();
    CCustomSelection* pBand = pScene->customSelection();
    // The band item is reused: it joins the scene here and _endBand takes it out again.
    if (pBand->scene() != pScene)
        pScene->addItem(pBand);
    pBand->setPos(ptScene);
    pBand->setSize(1, 1);
    // With Ctrl or Shift the base handler is skipped, because a scene may clear its selection on a
    // press over empty space.
    if (!bAdd)
    {
        pEvent->accept();
        QGraphicsView::mousePressEvent(pEvent);
    }
}

void CListGraphicsView::mouseMoveEvent(QMouseEvent* pEvent)
{
    QGraphicsView::mouseMoveEvent(pEvent);
    if (!scene() || !m_bSelecting)
        return;
    if (pEvent->buttons() != Qt::LeftButton)
        return;
    // Position and modifiers are stored because a scroll tick has no mouse event of its own to
    // read them from.
    m_ptLastMouse = pEvent->position().toPoint();
    m_eBandModifiers = pEvent->modifiers();
    _updateSelection();

    // Past the margins the list scrolls, two pixels per tick for every pixel beyond them.
    const int py = m_ptLastMouse.y();
    const int h = height();
    if (py >= c_nScrollMargin && py <= h - c_nScrollMargin)
    {
        if (m_pTimer->isActive())
            m_pTimer->stop();
        return;
    }
    // With a height of 600 the lower margin starts at 580, so y = 590 gives 1180 - 1200 + 40 = 20,
    // scrolling down. Near the top y = 5 gives 10 - 40 = -30, scrolling up.
    if (py > h - c_nScrollMargin)
        m_nScrollStep = 2 * py - 2 * h + 2 * c_nScrollMargin;
    else
        m_nScrollStep = 2 * py - 2 * c_nScrollMargin;
    if (!m_pTimer->isActive())
        m_pTimer->start();
}

void CListGraphicsView::slot_scrollTimer()
{
    if (!scene())
        return;
    // After scrolling, the same viewport point lies over another scene point, so the band grows
    // although the mouse rests. The scroll bar clamps the value at either end.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + m_nScrollStep);
    _updateSelection();
}

void CListGraphicsView::_updateSelection()
{
    CListScene* pScene = listScene();
    if (!pScene)
        return;
    CCustomSelection* pBand = pScene->customSelection();
    const QPointF ptMouse = mapToScene(m_ptLastMouse);
    // The band's position remains the press point and only its size follows the mouse. Dragging
    // from (300, 200) to (100, 150) passes -200 and -50, hence normalized() below.
    pBand->setSize(ptMouse.x() - pBand->pos().x(), ptMouse.y() - pBand->pos().y());
    viewport()->update();

    const QRectF rcBand = QRectF(pBand->pos(), pBand->boundingRect().size()).normalized();
    const bool bAdd = hasRangeModifier(m_eBandModifiers);
    int nSelected = 0;
    CItem* pLastSelected = nullptr;
    _changeSelection(
        [&]
        {
            bool bChanged = false;
            for (CItem_Category* pGroup : pScene->categories())
            {
                if (!pGroup)
                    continue;
                for (CItem* pItem : *pGroup->childs())
                {
                    CImageViewer* pThumb = dynamic_cast<CImageViewer*>(pItem);
                    if (!pThumb)
                        continue;
                    // The picture area is compared, not the whole thumbnail, so a band across the
                    // meta lines alone selects nothing.
                    const QRectF rcPicture = pThumb->mapRectToScene(QRectF(pThumb->imageAreaRect()));
                    // Only thumbnails whose state changes are touched.
                    if (rcBand.intersects(rcPicture))
                        bChanged |= select(pThumb, true);
                    else if (!bAdd)
                        bChanged |= select(pThumb, false);
                    if (pThumb->isSelected())
                    {
                        ++nSelected;
                        pLastSelected = pThumb;
                    }
                }
            }
            return bChanged;
        });
    // Exactly one selected thumbnail becomes the start for later Shift clicks and arrow keys; with
    // none or several both indexes keep their values.
    if (nSelected == 1)
    {
        m_nAnchorIdx = pLastSelected->idx();
        m_nCurrentIdx = m_nAnchorIdx;
    }
}

// Takes the band out of the scene without deleting it and keeps the selection it made. Flag and
// timer are reset even if the list scene is gone.
void CListGraphicsView::_endBand()
{
    if (CListScene* pScene = listScene())
    {
        CCustomSelection* pBand = pScene->customSelection();
        if (pBand->scene() == pScene)
            pScene->removeItem(pBand);
    }
    m_bSelecting = false;
    if (m_pTimer->isActive())
        m_pTimer->stop();
}

void CListGraphicsView::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (listScene() && m_bSelecting)
        _endBand();
    QGraphicsView::mouseReleaseEvent(pEvent);
}

void CListGraphicsView::focusOutEvent(QFocusEvent* pEvent)
{
    // The release may never arrive once the focus is lost, and the timer would go on scrolling.
    if (listScene() && m_bSelecting)
        _endBand();
    QGraphicsView::focusOutEvent(pEvent);
}

void CListGraphicsView::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    CListScene* pScene = listScene();
    if (pScene && pEvent->button() == Qt::LeftButton)
    {
        pScene->stopAutoselect();
        const QPointF ptScene = mapToScene(pEvent->position().toPoint());
        for (QGraphicsItem* pItem : pScene->items(ptScene))
        {
            if (CImageViewer* pThumb = dynamic_cast<CImageViewer*>(pItem))
            {
                // A double click on the meta lines opens nothing; as with single clicks, the
                // topmost thumbnail decides.
                if (pThumb->imageAreaRect().contains(pThumb->mapFromScene(ptScene).toPoint()))
                    slot_openViewer();
                break;
            }
        }
    }
    QGraphicsView::mouseDoubleClickEvent(pEvent);
}

void CListGraphicsView::keyPressEvent(QKeyEvent* pEvent)
{
    m_pstcData->setAutoselectIds.clear();
    CListScene* pScene = listScene();
    if (!pScene)
    {
        QGraphicsView::keyPressEvent(pEvent);
        return;
    }
    pScene->stopAutoselect();
    if (!m_bActionsEnabled)
    {
        QGraphicsView::keyPressEvent(pEvent);
        return;
    }
    int dx = 0;
    int dy = 0;
    switch (pEvent->key())
    {
    case Qt::Key_Left:
        dx = -c_nProbeStep;
        break;
    case Qt::Key_Up:
        dy = -c_nProbeStep;
        break;
    case Qt::Key_Right:
        dx = c_nProbeStep;
        break;
    case Qt::Key_Down:
        dy = c_nProbeStep;
        break;
    default:
        QGraphicsView::keyPressEvent(pEvent);
        return;
    }
    CImageViewer* pTarget = _nextItem(dx, dy);
    // With no neighbour in that direction the key is consumed and selection and indexes stay as
    // they are.
    if (!pTarget)
        return;
    ensureVisible(pTarget, c_nKeyEnsureMargin, c_nKeyEnsureMargin);
    const qint64 nTarget = pTarget->idx();
    if (pEvent->modifiers() & Qt::ShiftModifier)
    {
        // Only the current index moves on, so the range can shrink again: with anchor 5 and
        // current 7, Shift+Left to 6 leaves 5 to 6 and drops 7.
        const qint64 nMin = std::min(m_nAnchorIdx, nTarget);
        const qint64 nMax = std::max(m_nAnchorIdx, nTarget);
        _changeSelection(
            [&]
            {
                bool bChanged = false;
                for (QGraphicsItem* pItem : pScene->selectedItems())
                {
                    CItem* pListItem = dynamic_cast<CItem*>(pItem);
                    if (pListItem && (pListItem->idx() < nMin || pListItem->idx() > nMax))
                        bChanged |= select(pItem, false);
                }
                for (CItem* pItem : pScene->itemsByRangeIdx(nMin, nMax))
                    bChanged |= select(pItem, true);
                return bChanged;
            });
    }
    else
    {
        _changeSelection(
            [&]
            {
                bool bChanged = select(pTarget, true);
                for (QGraphicsItem* pItem : pScene->selectedItems())
                {
                    if (pItem != pTarget && dynamic_cast<CImageViewer*>(pItem))
                        bChanged |= select(pItem, false);
                }
                return bChanged;
            });
        m_nAnchorIdx = nTarget;
    }
    m_nCurrentIdx = nTarget;
}

// Walks from the centre of the current thumbnail in steps of (dx, dy) until another thumbnail
// contains the point, or returns null at the scene's edge. At least one of the two must be
// non-zero, or the walk would never leave its starting point.
CImageViewer* CListGraphicsView::_nextItem(int dx, int dy)
{
    CListScene* pScene = listScene();
    if (!pScene)
        return nullptr;
    const QList<CItem*> lstCurrent = pScene->itemsByRangeIdx(m_nCurrentIdx, m_nCurrentIdx);
    // Index 0 with nothing selected also counts as having no current thumbnail. The remembered
    // picture is then returned whatever the direction, so the first key press lands on it and not
    // beside it.
    if (lstCurrent.count() != 1 || (m_nCurrentIdx == 0 && pScene->selectedItems().isEmpty()))
    {
        // No current thumbnail: the picture remembered before the last deletion, if it is still listed.
        const quint64 nRemembered = pScene->metaFolder().isEmpty() ? 0 : pScene->metaFolder()->rememberedImageId();
        if (nRemembered == 0)
            return nullptr;
        const QList<CItem*> lstFound = pScene->itemsByImges({qint64(nRemembered)});
        return lstFound.isEmpty() ? nullptr : dynamic_cast<CImageViewer*>(lstFound.first());
    }
    CImageViewer* pStart = dynamic_cast<CImageViewer*>(lstCurrent.first());
    if (!pStart)
        return nullptr;
    const qint64 nStart = pStart->idx();
    int cx = int(pStart->pos().x() + pStart->boundingRect().width() / 2);
    int cy = int(pStart->pos().y() + pStart->boundingRect().height() / 2);
    const QSizeF size = pScene->sceneSize();
    while (cx > 0 && cy > 0 && cx < size.width() && cy < size.height())
    {
        // The scene's own row query instead of a hit test over every item: a probe costs one row.
        const QPointF pt(cx, cy);
        for (CItem* pItem : pScene->_itemsByViewport(cy, cy + 1))
        {
            CImageViewer* pThumb = dynamic_cast<CImageViewer*>(pItem);
            // The first probes still fall inside the starting thumbnail, so it is excluded by
            // index.
            if (pThumb && pThumb->idx() != nStart && pThumb->contains(pThumb->mapFromScene(pt)))
                return pThumb;
        }
        cx += dx;
        cy += dy;
    }
    return nullptr;
}

void CListGraphicsView::slot_selectAll()
{
    if (QGraphicsScene* pScene = scene())
    {
        QPainterPath path;
        path.addRect(pScene->sceneRect());
        // Replaces the current selection with the selectable items that touch the scene's
        // rectangle; the scene announces the change itself.
        pScene->setSelectionArea(path);
    }
}

void CListGraphicsView::slot_deselectAll()
{
    if (QGraphicsScene* pScene = scene())
        pScene->clearSelection();
}
} // namespace LIST
