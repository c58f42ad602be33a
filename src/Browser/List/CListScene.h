#pragma once

// The graphics scene of one thumbnail list. The list view builds one from its description whenever what it
// shows changes. The scene groups the pictures of its meta folder (by the first letter of the name, by a
// class of file sizes or by runs of dates taken), keeps one header per group and one thumbnail per picture,
// and lays them out itself: rows of equal cells under a header band per group, every position computed
// from the item's index, never looked up through a spatial index (the scene keeps none), so that a list of
// tens of thousands of pictures lays out in time linear in its groups.
//
// GUI thread only. The meta folder's query runs on the task runner and reaches the scene queued.

#include <QEvent>
#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include "Items/CImageItem.h"
#include "Items/CMetaFolder.h"
#include "List/CListData.h"
#include "List/CListItem.h"

namespace LIST
{
class CListScene : public QGraphicsScene
{
    Q_OBJECT

public:
    CListScene(const SData& data, QObject* pParent);
    ~CListScene() override;

    SData* sceneData() const { return m_pstcData; }
    TIfaceContainer<CMetaFolder> metaFolder() const { return m_metaFolder; }

    // ---- Layout ----
    // The cell for a layout width; a negative width stands for the laid-out list's.
    QSizeF _cellSize(int nWidth);
    // The width minus the left margin; a width <= 0 stands for the scene rectangle's.
    int _usableWidth(int nWidth);
    // The height of a thumbnail's meta lines in this list's mode, computed once until a meta setting changes.
    int _metaHeight();
    // Columns, group blocks, the paint-aware budget and the list's size; with bUpdate the thumbnail update
    // follows at once when the size changed.
    void _recalcBlocks(bool bUpdate);
    // A header's block or a thumbnail's cell.
    QRectF _location(qint64 idx);
    void _placeItem(CItem* pItem);
    // Recalculates the blocks and places every item, adding to the scene the ones in none.
    void _placeAll();
    // False (and nothing changes) for the current size or one outside 0..1.
    bool setThumbSize(double dSize);

    // ---- Grouping ----
    // Puts one picture into its group, with the thumbnail found in existing (taken out of it) or a new one.
    bool _putToCategory(TIfaceContainer<CImageItem>& picture, QHash<qint64, CItem*>& existing);
    // The group of that title, made when missing; without grouping the title becomes the headerless one's.
    CItem_Category* _categoryByName(QString& strTitle);
    // Groups the pictures anew in their order: the headers are made again, thumbnails of pictures still
    // listed are kept (under their new indexes), the others deleted, new pictures get new thumbnails; then
    // everything is placed.
    void _regroup(const QList<TIfaceContainer<CImageItem>>& lstPictures);

    // ---- State, for the view and the list's other parts ----
    const QList<CItem_Category*>& categories() const { return m_listCategories; }
    QRectF block(int nCategory) const { return m_hashBlocks.value(nCategory); }
    int layoutGeneration() const { return m_nLayoutGeneration; }
    int itemsToPlace() const { return m_nItemsToPlace; }
    int leftMargin() const { return m_nLeftMargin; }
    QSizeF sceneSize() const { return m_sizeScene; }
    // Thumbnail side in pixels for the description's size.
    int thumbSide() const;

    // ---- Queries ----
    // The items between two indexes (swapped when the first lies in a later group), in display order: a
    // group's header counts when the range starts before its first thumbnail, positions past a group's end
    // and groups past the last stop there. A group of -1 is logged and gives nothing.
    QList<CItem*> itemsByRangeIdx(qint64 nFrom, qint64 nTo);
    // The pictures of the selected thumbnails, in display order.
    QList<TIfaceContainer<CImageItem>> selectedImages();

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

public slots:
    // The thumbnail update: the scene rectangle follows the laid-out list.
    void slot_timerUpdate();
    void slot_thumbShowMetaChanged(QVariant value, int nSettingId);

signals:
    void signal_ensureVisible(QGraphicsItem* pItem);

protected:
    // A focus coming back from a popup (a closed context menu) leaves the focus item alone.
    void focusInEvent(QFocusEvent* pEvent) override;

private:
    // Columns that fit into the usable width with cells of that width: never fewer than one, so that a list
    // narrower than one thumbnail still shows them, one under the other.
    static int _columns(int nUsable, double dCellWidth);
    void _watchMetaSettings();
    void _resetLayout();
    // Deletes every header (not the thumbnails) and forgets the groups.
    void _clearCategories();

    SData* m_pstcData;
    TIfaceContainer<CMetaFolder> m_metaFolder;

    QList<CItem_Category*> m_listCategories;
    QHash<QString, int> m_hashCategoryIndex;
    QHash<int, QRectF> m_hashBlocks;
    int m_nLayoutGeneration = 0;
    int m_nItemsToPlace = 0;
    int m_nMetaHeight = -1;
    int m_nLeftMargin = 10;
    QSizeF m_sizeScene{-1, -1};
};

// The upper bound in bytes of size class k (the lower bound is that of k - 1, 0 for class 0); a negative
// class is logged and gives 0, one past the 64-bit range the largest value.
quint64 g_szbyIdx(int nClass);
// The class of a size: whole KiB, MiB, ... compared against 1, 2.5, 5, 10, 25, ... of the unit.
int g_idxbySz(quint64 nSize);
} // namespace LIST
