#pragma once

// The graphics scene of one thumbnail list. The list view builds one from its description whenever what it
// shows changes. The scene groups the pictures of its meta folder (by the first letter of the name, by a
// class of file sizes or by runs of dates taken), keeps one header per group and one thumbnail per picture,
// and lays them out itself: rows of equal cells under a header band per group, every position computed
// from the item's index, never looked up through a spatial index (Qt's serves only its paint pass and hit
// tests), so that a list of tens of thousands of pictures lays out in time linear in its groups. The same arithmetic
// tells which items lie near the viewport: only those are drawn, so that a repaint costs what is on screen, not the
// list.
//
// A scene fills itself once its meta folder has loaded (the query runs on the task runner and its signal
// reaches the scene queued), merges every changed listing (queried there as well, never on the GUI thread)
// 100 ms after the first change of a burst while
// keeping the thumbnails of pictures still listed, asks the thumbnail extractor for the visible pictures
// and one screen further in the direction of the last scroll, re-places its items one per millisecond
// after a layout change, and when replaced deletes itself two thumbnails per millisecond, so that neither
// a long list's layout nor its end ever blocks the GUI for long.
//
// GUI thread only.

#include <QEvent>
#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>

#include "Gui/CListScrollBar.h"
#include "Items/CImageItem.h"
#include "Items/CMetaFolder.h"
#include "List/CCustomSelection.h"
#include "List/CListData.h"
#include "List/CListItem.h"

namespace LIST
{
class CListScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // The parent is the view: the scene's signal_itemsAddadedToScene goes straight to the view's.
    CListScene(const SData& data, QObject* pParent);
    ~CListScene() override;

    // Where the thumbnail requests go: the process's extractor unless replaced (tests record them); an
    // empty function restores the extractor.
    using FThumbnailRequester = std::function<void(const QList<ImageItemContainer>& lstPictures, const QSize& size)>;
    static void setThumbnailRequester(FThumbnailRequester fnRequester);
    // Whether scenes made from now on draw only the items near the viewport (the default) or every item as
    // Qt alone would; the benchmark measures the one against the other.
    static void setDrawingNearViewportOnly(bool bNearOnly);
    // Whether scenes made from now on keep Qt's spatial index of their items (the default) or none; the
    // benchmark measures the one against the other.
    static void setSpatialIndex(bool bIndexed);

    // ---- Life ----
    // The view has replaced this scene: it stops listening and loading and deletes itself bit by bit.
    void startKilling();
    bool isKilling() const { return m_timerKiller.isActive(); }
    // The view scrolled its content by (dx, dy).
    void setScrollDelta(int dx, int dy);
    // The pictures selected as they are placed, for a request that came after the scene was made.
    void autoselect(const QSet<qint64>& setIds);
    // The user acted on the list: no pictures are selected for him any more, no first-fill report is sent.
    void stopAutoselect();
    bool isAutoselectStopped() const { return m_bAutoselectStopped; }
    bool lastScrollDown() const { return m_byLastScroll; }
    qint64 autoplaceCursor() const { return m_idxAutoplace; }
    const QTimer& timerUpdate() const { return m_timerUpdate; }
    const QTimer& timerAutoplace() const { return m_timerAutoplace; }
    const QTimer& timerDelayFolderChildsChanged() const { return m_timerDelayFolderChildsChanged; }

    SData* sceneData() const { return m_pstcData; }
    // The rubber band; in the scene only while the view drags one.
    CCustomSelection* customSelection() { return &m_customSelection; }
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
    // Whether the paint pass draws the item: those whose cell lies within a screen of the visible part.
    bool isDrawn(const CItem* pItem) const;

    // ---- Queries ----
    // The items between two indexes (swapped when the first lies in a later group), in display order: a
    // group's header counts when the range starts before its first thumbnail, positions past a group's end
    // and groups past the last stop there. A group of -1 is logged and gives nothing.
    QList<CItem*> itemsByRangeIdx(qint64 nFrom, qint64 nTo);
    // The items of the rows between two heights of the list, in display order; a few beyond may come along.
    QList<CItem*> _itemsByViewport(int nTop, int nBottom);
    // The thumbnails of these pictures (by catalogue id), in display order.
    QList<CItem*> itemsByImges(const QSet<qint64>& setIds);
    // The pictures of the selected thumbnails, in display order.
    QList<TIfaceContainer<CImageItem>> selectedImages();

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

public slots:
    // Asks for the pictures of the visible thumbnails and of one screen ahead; the scene rectangle follows
    // the laid-out list; the re-placement resumes.
    void slot_timerUpdate();
    // Places one item per tick after a layout change, from the cursor on in the direction of the last scroll.
    void slot_timerAutoplace();
    // The meta folder's listing changed: a burst of changes is merged once, 100 ms after its first.
    void slot_folderChildsChanged();
    void slot_thumbShowMetaChanged(QVariant value, int nSettingId);
    // Deletes two thumbnails per tick once killing, then the scene itself.
    void slot_killSelf();
    void slot_firstSceneFill();

signals:
    void signal_ensureVisible(QGraphicsItem* pItem);
    // After each merge: the pictures listed, the total before the filters for a search (else -1), and
    // whether the list can be taken as final.
    void signal_itemsLoaded(int nCount, int nTotal, bool bComplete);
    void signal_itemsAddadedToScene();
    // Markers for the list's scroll bar; nothing sends them yet, the view listens already.
    void signal_scrollMarkers(tListMarkers lstMarkers);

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
    void _requestThumbnails(const QList<ImageItemContainer>& lstPictures, const QSize& size);

    // ---- What the paint pass draws ----
    // Without a spatial index Qt's paint pass visits every item of the scene; one marked as having no
    // contents costs it the least, while selection, hit tests and the band still find it. So only the
    // items within a screen of the visible part are left unmarked.
    // The visible part of the list and a screen above and below it; empty without a view.
    QRectF _drawnArea() const;
    // Brings the drawn items in line with the viewport: the items the layout puts into the area, and
    // those still standing in it because the re-placement has not reached them yet. With bPlace the items
    // coming into the area that the re-placement has not reached are placed first.
    void _updateDrawnItems(bool bPlace);
    void _setDrawn(CItem* pItem, bool bDrawn);
    // Where the item paints in the scene.
    QRectF _paintedRect(const CItem* pItem) const;
    // Marks every drawn item as drawn no more, before items are deleted or regrouped.
    void _undrawAll();

    static bool s_bBlockRecur;
    static FThumbnailRequester s_fnRequester;
    static bool s_bDrawNearViewportOnly;
    static bool s_bSpatialIndex;

    SData* m_pstcData;
    TIfaceContainer<CMetaFolder> m_metaFolder;
    QTimer m_timerUpdate;
    QTimer m_timerAutoplace;
    QTimer m_timerKiller;
    QTimer m_timerDelayFolderChildsChanged;
    bool m_byLastScroll = true;
    bool m_bAutoselectStopped = false;
    qint64 m_idxAutoplace = MAKEIDX(-1, -1);
    // The meta folder's answer merged last (CMetaFolder::images).
    quint64 m_nMergedAnswer = 0;

    QList<CItem_Category*> m_listCategories;
    QHash<QString, int> m_hashCategoryIndex;
    QHash<int, QRectF> m_hashBlocks;
    int m_nLayoutGeneration = 0;
    int m_nItemsToPlace = 0;
    int m_nMetaHeight = -1;
    int m_nLeftMargin = 10;
    QSizeF m_sizeScene{-1, -1};
    CCustomSelection m_customSelection;
    // Copied at construction, so that a scene keeps one way of drawing for its life.
    bool m_bDrawNearViewportOnly = true;
    QSet<CItem*> m_setDrawn;
};

// The upper bound in bytes of size class k (the lower bound is that of k - 1, 0 for class 0); a negative
// class is logged and gives 0, one past the 64-bit range the largest value.
quint64 g_szbyIdx(int nClass);
// The class of a size: whole KiB, MiB, ... compared against 1, 2.5, 5, 10, 25, ... of the unit.
int g_idxbySz(quint64 nSize);
} // namespace LIST
