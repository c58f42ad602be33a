#pragma once

// The thumbnail list as the frames embed it: the browser window's main list, the two service export
// frames, the archive frame and the import window. The view owns the description of what the list shows
// and builds a new scene whenever that description changes, handing the old one to its own slow
// self-destruction; it forwards the scene's signals to its frame, follows the frame's thumbnail-size
// slider, selects the pictures it was asked to, hands pictures to the viewer and the editor, and in the
// browser gives the tree/list splitter a grip along the list's left edge. The view never asks the
// catalogue anything: its scene's meta folder does.
//
// GUI thread only.

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "Gui/CListScrollBar.h"
#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "List/CListData.h"
#include "QLM.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class CImageViewer;

namespace Ui
{
class helpFrameClearFilters;
}

namespace VIEWER
{
struct OPEN_DATA;
}

namespace LIST
{
class CItem;
class CListScene;

// A 4-pixel-wide grip that moves a two-widget splitter so that the boundary stays under the mouse.
class CSplitterResizeWidget : public QWidget
{
    Q_OBJECT

public:
    CSplitterResizeWidget(QSplitter* pSplitter, QWidget* pParent);
    bool isPressed() const { return m_bPressed; }

protected:
    bool event(QEvent* pEvent) override;

private:
    QPointer<QSplitter> m_pSplitter;
    bool m_bPressed = false;
};

class CListGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CListGraphicsView(QWidget* pParent = nullptr);
    ~CListGraphicsView() override;

    // ---- What the list shows; each rebuilds the scene when the description changed ----
    // Nothing happens for the folders already shown unless forced.
    void loadFolders(const QList<FolderItemContainer>& lstFolders, bool bForce = false);
    void loadSearchingRequest(const QHash<int, QString>& mapSearch);
    // An explicit picture list (the export lists) under the one services root.
    void loadImages(const QList<ImageItemContainer>& lstImages);
    // No list at all: the view ends without a scene.
    void clear();
    // Set by the owning frame before anything is loaded; the browser's list also gets its splitter grip.
    void setThumbsMode(QLM::FRAMEID eFrame, QLM::THUMBNAIL_MODE eMode);
    void setSortType(int nSortType, bool bAscending);
    void setShowCategories(bool bShow);
    // Pictures to select (and, in the browser, to scroll to) as soon as their thumbnails are placed.
    void setImagesForAutoselect(const QSet<qint64>& setIds);
    void autoselectImages(const QSet<quint64>& setIds);

    // ---- Queries and actions ----
    QList<FolderItemContainer> loadedFolders() const { return m_pstcData->stcMetaFolderData.lstFolders; }
    QHash<int, QString> loadedSearchingRequest() const { return m_pstcData->stcMetaFolderData.mapSearchData; }
    QStringList& loadedTagNames() { return m_lstTagNames; }
    QList<ImageItemContainer> selectedImages();
    // One selected thumbnail: the whole list at that picture; several: just those, at index -1.
    bool imagesForViewer(VIEWER::OPEN_DATA* pData);
    // Selects the first thumbnail unless the user or an automatic selection got there first.
    bool selectFirstItem();
    // Remembers in the meta folder which picture becomes current once the selected ones are gone.
    void selectNeighbourItem();
    void updateMetaFolder();
    void setActionsEnabled(bool bEnabled) { m_bActionsEnabled = bEnabled; }
    bool actionsEnabled() const { return m_bActionsEnabled; }
    bool areActionsEnabled() const { return m_bActionsEnabled; }
    void setEmptyText(const QString& strText, bool bWrap);

    // ---- Filters (entries of the meta folder's filter map; each change rebuilds the list) ----
    // 0 all sizes, 1 small, 2 medium, 3 large pictures; any other kind changes nothing.
    void setFilter(int nKind);
    void setFilterOnlyFavour(bool bOnlyFavour);
    // The caption of a size entry ("min,max") by its upper bound; empty for an unknown one.
    static QString _getFilterSizeName(const QString& strValue);
    // "выбранной папке", "выбранных альбомах", ...: the folders shown, by type and count.
    static QString getChooseFolderTypeName(int nType, int nCount);
    // The panel over an empty list, its text and its button row.
    QWidget* emptyListPanel() const;
    QLabel* emptyListLabel() const;
    QWidget* emptyListButtons() const;

    // The picture menu of the current selection; null without a scene. The caller owns it.
    QMenu* _createContextMenu();

    // ---- State, for the frames and the tests ----
    CListScene* listScene() const;
    const SData& data() const { return *m_pstcData; }
    qint64 anchorIdx() const { return m_nAnchorIdx; }
    qint64 currentIdx() const { return m_nCurrentIdx; }
    // The keyboard and mouse handling moves the current thumbnail.
    void setCurrentIdx(qint64 idx) { m_nCurrentIdx = idx; }
    bool isAutoEnsureVisible() const { return m_bAutoEnsureVisible; }
    QLabel* resizeLabel() const { return m_pResizeLabel; }
    bool isSelecting() const { return m_bSelecting; }
    bool isAutoScrolling() const;
    int scrollStep() const { return m_nScrollStep; }

public slots:
    // From a frame's thumbnail-size slider: its value over its maximum.
    void slot_setThumbSize(int nValue);
    void slot_itemsLoaded();
    void slot_openViewer();
    void slot_Edit();
    void slot_ensureVisible(QGraphicsItem* pItem);
    void slot_selectAll();
    void slot_deselectAll();
    void slot_scrollTimer();
    void slot_scrollMarkers(tListMarkers lstMarkers);
    void slot_runSlideShow();
    void slot_runPrinter();
    void slot_cut();
    void slot_copy();
    void slot_paste();
    // The empty-list panel's button: the owning frame's filter settings go off.
    void slot_TurnOffAllFilters();
    // ---- Menu entries ----
    void slot_Kolvant();
    void slot_Cancel();
    void slot_Rotate90();
    void slot_Rotate270();
    void slot_Favour(bool bChecked);
    void slot_AddTags();
    void slot_Open();
    void slot_OpenWith();
    void slot_Explorer();
    void slot_Wallpaper();
    void slot_Delete();
    void slot_Properties();
    void slot_newAlbum();
    void slot_addImagesToAlbum();
    void slot_EditFolder();
    void slot_DeleteFolder();
    void slot_AutoColor();
    void slot_AutoContrast();

signals:
    void signal_selectionChanged();
    void signal_itemsAddadedToScene();
    void signal_itemsLoaded(int nCount, int nTotal, bool bComplete);
    void signal_tvImzel();
    void signal_tvPelto();
    void signal_runSlideShow();
    void signal_runPrinter();
    void signal_cut();
    void signal_copy();
    void signal_paste();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    // Shows a context menu modally at a screen position; tests stand in for the modal loop.
    virtual QAction* _execMenu(QMenu* pMenu, const QPoint& ptGlobal);

private:
    // Builds a new scene unless the description is the scene's (and not forced); true when it did.
    bool _resetScene(bool bForce);
    // The user acted on the list: no automatic selection any more.
    void _stopAutoselect();
    // Every item of the scene in display order, headers included.
    QList<CItem*> _itemsInDisplayOrder() const;
    void _makeResizeGrip();

    // ---- Mouse, keys and the rubber band ----
    // The thumbnail whose picture area holds the scene point; none on its meta lines or elsewhere.
    CImageViewer* _thumbnailAt(const QPointF& ptScene) const;
    // The band follows m_ptLastMouse; thumbnails under it are selected, the others (without Ctrl or
    // Shift) deselected.
    void _updateSelection();
    // The band ends: out of the scene, the auto-scroll stopped.
    void _endBand();
    // The thumbnail met first when probing from the current one in steps of (dx, dy).
    CImageViewer* _nextItem(int dx, int dy);
    // Selection changes announced once for the whole batch, not once per thumbnail; the function tells
    // whether it changed anything.
    void _changeSelection(const std::function<bool()>& fnChange);

    // ---- Menus ----
    void _showFolderMenu(const QPoint& ptGlobal);
    // Runs a picture command on the selection; with bNeedSelection an empty one runs nothing.
    void _runOnSelection(QLM::CMD_IDS eCmd, bool bChecked = true, bool bNeedSelection = false);
    static bool _clipboardHasIndexes();

    // ---- The empty-list message ----
    // The message for the list as it stands; bFiltersHide: the filters hide its pictures.
    QString _emptyListMessage(bool& bFiltersHide, bool& bWrap);
    void _makeEmptyListPanel();
    void _updateEmptyListPanel();
    void _placeEmptyListPanel();

    Ui::helpFrameClearFilters* m_pcfgStubClearFilters = nullptr;
    QWidget* m_pEmptyPanel = nullptr;

    QStringList m_lstTagNames;
    bool m_bActionsEnabled = true;
    QString m_strEmptyText;
    bool m_bEmptyTextWrap = false;
    bool m_bSelecting = false;
    QTimer* m_pTimer = nullptr;
    int m_nScrollStep = 0;
    QPoint m_ptLastMouse;
    qint64 m_nAnchorIdx = 0;
    qint64 m_nCurrentIdx = 0;
    SData* m_pstcData = nullptr;
    QLabel* m_pResizeLabel = nullptr;
    bool m_bInEnsureVisible = false;
    bool m_bAutoEnsureVisible = true;
    // Ctrl and Shift as the band's last mouse event had them: the auto-scroll updates without an event.
    Qt::KeyboardModifiers m_eBandModifiers;
};
} // namespace LIST
