/*
 * Turns one description of the wanted list into a scene and keeps the two in step. The loading and
 * grouping setters edit that description and end in _resetScene, which compares it with the copy
 * held by the present scene and either keeps that scene or builds, connects and installs a new
 * one. Two flags steer automatic scrolling: m_bInEnsureVisible marks scrolls the view makes
 * itself, and a scroll outside it clears m_bAutoEnsureVisible until the next _resetScene. Pictures
 * to select wait in the description until a new scene takes them over or the user's action drops
 * them. The splitter grip stands apart and touches only the splitter.
 */
#include "List/CListGraphicsView.h"

#include <QAbstractSlider>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "List/CImageViewer.h"
#include "List/CListScene.h"
#include "Provider/CContentProvider.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_helpFrameClearFilters.h"

namespace LIST
{
namespace
{
// The grip strip along the browser list's left edge, and the grip itself inside it.
constexpr int c_nGripStripWidth = 10;
constexpr int c_nGripWidth = 4;
// Filler to the right of the grip, far wider than the 10-pixel strip, so that it takes up whatever
// width the grip leaves and the grip stays at the left edge.
constexpr int c_nGripSpacing = 1000;
// Room kept around an item the view brings into sight.
constexpr int c_nEnsureMargin = 50;
// The marker that keeps even an empty automatic selection pending.
constexpr qint64 c_nAutoselectMarker = -1;
} // namespace

// ---- The splitter grip ----

CSplitterResizeWidget::CSplitterResizeWidget(QSplitter* pSplitter, QWidget* pParent)
    : QWidget(pParent), m_pSplitter(pSplitter)
{
    // Exactly two panes, because a drag gives one pane what it takes from the other.
    ASSERT(pSplitter && pSplitter->count() == 2);
    setMinimumWidth(c_nGripWidth);
    setMaximumWidth(c_nGripWidth);
    setCursor(Qt::SplitHCursor);
}

// A drag is the moves between a press and a release, tracked by m_bPressed; moves outside it
// change nothing. Every event still goes on to QWidget::event, handled here or not.
bool CSplitterResizeWidget::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::MouseButtonPress:
        m_bPressed = true;
        break;
    case QEvent::MouseButtonRelease:
        m_bPressed = false;
        break;
    case QEvent::MouseMove:
    {
        if (!m_bPressed)
            break;
        QMouseEvent* pMouse = dynamic_cast<QMouseEvent*>(pEvent);
        // Checked again at each move: the QPointer becomes null when the splitter is destroyed,
        // and panes may have come or gone since construction.
        if (!pMouse || !m_pSplitter || m_pSplitter->count() != 2 || !m_pSplitter->widget(0) ||
            !m_pSplitter->widget(1))
        {
            ASSERT(pMouse && m_pSplitter && m_pSplitter->count() == 2);
            break;
        }
        QList<int> lstSizes = m_pSplitter->sizes();
        if (lstSizes.count() != 2)
        {
            ASSERT(lstSizes.count() == 2);
            break;
        }
        // The boundary follows the mouse: the grip's own centre is where the mouse has to be.
        const QRect rcOwn(mapToGlobal(QPoint(0, 0)), size());
        // With the grip at global x 300 to 303 its centre is 301; a mouse at 321 gives 20, and
        // sizes of 300 and 700 become 320 and 680. The distance is taken from where the grip is
        // now, not from where the press was, so a step the splitter cuts short at a pane's minimum
        // width does not add up over later moves.
        const int nDelta = static_cast<int>(pMouse->globalPosition().x()) - rcOwn.center().x();
        lstSizes[0] += nDelta;
        lstSizes[1] -= nDelta;
        m_pSplitter->setSizes(lstSizes);
        break;
    }
    default:
        break;
    }
    return QWidget::event(pEvent);
}

// ---- The view ----

CListGraphicsView::CListGraphicsView(QWidget* pParent) : QGraphicsView(pParent), m_pstcData(new SData)
{
    m_pstcData->eThumbnailMode = QLM::THUMB_UNDEFINED;
    m_pstcData->bShowCategories = false;
    m_pstcData->dThumbSize = 0.25;

    // Without a parent, so the destructor deletes it. It is only prepared here, for a tick every
    // 50 ms once started.
    m_pTimer = new QTimer;
    m_pTimer->setInterval(50);
    VERIFY(g_connect(m_pTimer, SIGNAL(timeout()), this, SLOT(slot_scrollTimer())));

    // A scene smaller than the viewport sits in the top left corner; Qt would centre it otherwise.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A bar that came and went with the content would change the viewport's width while thumbnails
    // arrive, and each such resize makes resizeEvent place all items again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    _makeEmptyListPanel();
}

CListGraphicsView::~CListGraphicsView()
{
    delete m_pstcData;
    m_pstcData = nullptr;
    delete m_pTimer;
    m_pTimer = nullptr;
    // Frees only the form object with its pointers; the panel itself is a child of the view and
    // goes with the view's other children.
    delete m_pcfgStubClearFilters;
    m_pcfgStubClearFilters = nullptr;
}

CListScene* CListGraphicsView::listScene() const
{
    // Null when the view has no scene, so callers test the result before using it.
    return qobject_cast<CListScene*>(scene());
}

// ---- Loading ----

void CListGraphicsView::loadFolders(const QList<FolderItemContainer>& lstFolders, bool bForce)
{
    SMetaFolderData& meta = m_pstcData->stcMetaFolderData;
    if (!bForce && lstFolders == meta.lstFolders)
        return;
    // Folders, a search request and an explicit picture list exclude one another: loading one
    // clears the other two. Sort order and filters stay as they are.
    meta.mapSearchData.clear();
    meta.lstFolders = lstFolders;
    meta.lstImages.clear();
    m_lstTagNames.clear();
    if (!lstFolders.isEmpty() && !lstFolders.first().isEmpty() &&
        lstFolders.first()->type() == COvideraDB::FT_KEYWORDS)
    {
        // The first folder's type decides for the whole list. Empty containers are skipped, as
        // they have no folder to ask for a name.
        for (const FolderItemContainer& folder : lstFolders)
        {
            if (!folder.isEmpty())
                m_lstTagNames << folder.getIface()->displayName(false, false);
        }
    }
    // The force is passed on, since a reload of the same folders leaves an equal description that
    // would otherwise keep the old scene.
    _resetScene(bForce);
}

void CListGraphicsView::loadSearchingRequest(const QHash<int, QString>& mapSearch)
{
    m_lstTagNames.clear();
    SMetaFolderData& meta = m_pstcData->stcMetaFolderData;
    meta.mapSearchData = mapSearch;
    meta.lstFolders.clear();
    meta.lstImages.clear();
    // No test for an unchanged request is needed above: _resetScene finds the description equal
    // and keeps the scene.
    _resetScene(false);
}

void CListGraphicsView::loadImages(const QList<ImageItemContainer>& lstImages)
{
    SMetaFolderData& meta = m_pstcData->stcMetaFolderData;
    // The same pictures in another order count as a different list.
    if (lstImages == meta.lstImages)
        return;
    m_lstTagNames.clear();
    const FolderItemContainer folderRoot = CContentProvider::getInstance().rootFolders(COvideraDB::FT_SERVICES);
    ASSERT(!folderRoot.isEmpty());
    meta.mapSearchData.clear();
    // One services root, whatever was shown before: descriptions compare without their pictures, so a new
    // list is forced into a new scene rather than told apart by yet another root.
    meta.lstFolders = {folderRoot};
    meta.lstImages = lstImages;
    _resetScene(true);
}

void CListGraphicsView::clear()
{
    // Sort order, filters and thumbnail size survive, so the next load starts with them.
    m_lstTagNames.clear();
    SMetaFolderData& meta = m_pstcData->stcMetaFolderData;
    meta.mapSearchData.clear();
    meta.lstFolders.clear();
    meta.lstImages.clear();
    _resetScene(false);
}

void CListGraphicsView::setThumbsMode(QLM::FRAMEID eFrame, QLM::THUMBNAIL_MODE eMode)
{
    m_pstcData->eFrameId = eFrame;
    m_pstcData->eThumbnailMode = eMode;
    if (eFrame == QLM::FRAME_BROWSER)
        _makeResizeGrip();
}

void CListGraphicsView::_makeResizeGrip()
{
    if (m_pResizeLabel)
        return;
    // The splitter is looked up by object name from the top-level window, so the view must already
    // sit inside the browser window. If it is not found, m_pResizeLabel stays null and a later
    // call tries again.
    QSplitter* pSplitter = window()->findChild<QSplitter*>(QStringLiteral("splitter_main_h"));
    if (!pSplitter)
    {
        ASSERT(pSplitter);
        return;
    }
    // A child of the view and not of its viewport, so scrolling the thumbnails does not carry the
    // strip along; resizeEvent keeps its height equal to the view's.
    m_pResizeLabel = new QLabel(this);
    QHBoxLayout* pLayout = new QHBoxLayout(m_pResizeLabel);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(new CSplitterResizeWidget(pSplitter, m_pResizeLabel));
    pLayout->addSpacing(c_nGripSpacing);
    m_pResizeLabel->setGeometry(QRect(rect().topLeft(), QSize(c_nGripStripWidth, rect().height())));
    m_pResizeLabel->show();
}

void CListGraphicsView::setSortType(int nSortType, bool bAscending)
{
    SMetaFolderData& meta = m_pstcData->stcMetaFolderData;
    if (meta.eSortType == nSortType && meta.bAscending == bAscending)
        return;
    meta.eSortType = nSortType;
    meta.bAscending = bAscending;
    // An explicit picture list carries its own order, so it is sorted here. This has to come
    // before _resetScene: the scene takes a copy, and a later sort would reach only the view's
    // description.
    if (meta.lstFolders.count() == 1 && !meta.lstFolders.first().isEmpty() &&
        meta.lstFolders.first()->id() == COvideraDB::FT_SERVICES)
        g_sortImages(meta.lstImages, nSortType, bAscending ? 1 : 0);
    _resetScene(false);
}

void CListGraphicsView::setShowCategories(bool bShow)
{
    m_pstcData->bShowCategories = bShow;
    _resetScene(false);
}

void CListGraphicsView::setImagesForAutoselect(const QSet<qint64>& setIds)
{
    if (g_bLogging)
        qDebug() << "=====> CListGraphicsView::setImagesForAutoselect()" << setIds;
    // The marker keeps the set from being empty: a request without pictures is stored as {-1}, so
    // _resetScene still hands it on and selectFirstItem still holds back while it is pending.
    m_pstcData->setAutoselectIds = setIds;
    m_pstcData->setAutoselectIds.insert(c_nAutoselectMarker);
    _resetScene(false);
}

void CListGraphicsView::autoselectImages(const QSet<quint64>& setIds)
{
    // The stored ids are signed because the marker is negative.
    QSet<qint64> setSigned;
    for (quint64 nId : setIds)
        setSigned.insert(static_cast<qint64>(nId));
    setImagesForAutoselect(setSigned);
}

bool CListGraphicsView::_resetScene(bool bForce)
{
    // Each call turns automatic scrolling on again, even when the scene stays.
    m_bAutoEnsureVisible = true;
    CListScene* pOld = listScene();
    // The band belongs to the old scene and has to leave it while that scene is still the current
    // one.
    if (m_bSelecting && pOld)
        _endBand();

    // Grouping is compared separately because it lies outside the meta folder data. Thumbnail size
    // is not compared: slot_setThumbSize passes it straight to the scene.
    if (!bForce && pOld && pOld->sceneData()->stcMetaFolderData == m_pstcData->stcMetaFolderData &&
        pOld->sceneData()->bShowCategories == m_pstcData->bShowCategories)
    {
        if (m_pstcData->setAutoselectIds.isEmpty())
            return false;
        const QList<CItem*> lstItems = pOld->itemsByImges(m_pstcData->setAutoselectIds);
        // The old selection is dropped only when at least one wanted picture is already placed;
        // otherwise it stays.
        if (!lstItems.isEmpty())
        {
            slot_ensureVisible(lstItems.first());
            pOld->clearSelection();
        }
        for (CItem* pItem : lstItems)
            pItem->setSelected(true);
        // Pictures the scene does not hold yet (it is still filling itself) are selected as it places
        // them, as a new scene would.
        pOld->autoselect(m_pstcData->setAutoselectIds);
        return false;
    }

    // The view's own change of scene moves the scroll bars: that is no scroll of the user's.
    const bool bInEnsureVisible = m_bInEnsureVisible;
    // The former value is put back afterwards instead of false, so that a call made inside another
    // automatic scroll does not end that one's protection.
    m_bInEnsureVisible = true;
    if (m_pstcData->stcMetaFolderData.isValid())
    {
        CListScene* pScene = new CListScene(*m_pstcData, this);
        viewport()->setObjectName(QStringLiteral("__CListGraphicsView__viewport()"));
        // The scene watches the viewport's events. The old scene's filter is taken off below, so
        // that a scene on its way out no longer sees them.
        viewport()->installEventFilter(pScene);
        setScene(pScene);
        VERIFY(g_connect(pScene, SIGNAL(signal_itemsLoaded(int, int, bool)), this,
                         SIGNAL(signal_itemsLoaded(int, int, bool))));
        VERIFY(g_connect(pScene, SIGNAL(signal_itemsLoaded(int, int, bool)), this, SLOT(slot_itemsLoaded())));
        VERIFY(g_connect(pScene, SIGNAL(selectionChanged()), this, SIGNAL(signal_selectionChanged())));
        VERIFY(g_connect(pScene, SIGNAL(signal_scrollMarkers(tListMarkers)), this,
                         SLOT(slot_scrollMarkers(tListMarkers))));
        VERIFY(g_connect(pScene, SIGNAL(signal_ensureVisible(QGraphicsItem*)), this,
                         SLOT(slot_ensureVisible(QGraphicsItem*))));
        // The scene keeps its copy for its first fill.
        m_pstcData->setAutoselectIds.clear();
    }
    else
        setScene(nullptr);
    m_bInEnsureVisible = bInEnsureVisible;

    // The old scene is let go only after setScene has replaced it, so the view never shows a scene
    // that is being dismantled.
    if (pOld)
    {
        viewport()->removeEventFilter(pOld);
        pOld->startKilling();
    }
    // A new scene, or none, replaces the former selection without the old scene announcing it, so
    // the view does so itself.
    emit signal_selectionChanged();
    return true;
}

// ---- Queries and actions ----

QList<ImageItemContainer> CListGraphicsView::selectedImages()
{
    CListScene* pScene = listScene();
    return pScene ? pScene->selectedImages() : QList<ImageItemContainer>();
}

QList<CItem*> CListGraphicsView::_itemsInDisplayOrder() const
{
    QList<CItem*> lstItems;
    CListScene* pScene = listScene();
    if (!pScene)
        return lstItems;
    // Headers are in the list beside thumbnails, so callers that want pictures filter by
    // CImageViewer.
    for (CItem_Category* pHeader : pScene->categories())
    {
        if (!pHeader)
            continue;
        lstItems << pHeader;
        lstItems << *pHeader->childs();
    }
    return lstItems;
}

bool CListGraphicsView::imagesForViewer(VIEWER::OPEN_DATA* pData)
{
    // The result only says that there was a scene. With nothing selected it is still true, with no
    // pictures and index -1, so callers test lstImages. Pictures are appended and the index counts
    // from the start of lstImages, so pData should come in with an empty list.
    if (!pData)
    {
        ASSERT(pData);
        return false;
    }
    CListScene* pScene = listScene();
    if (!pScene)
        return false;

    // The scene's items in the order the list shows them: one selected thumbnail opens the whole list.
    const QList<CItem*> lstAll = _itemsInDisplayOrder();
    QList<CItem*> lstSelected;
    for (CItem* pItem : lstAll)
    {
        if (pItem && pItem->isSelected())
            lstSelected << pItem;
    }
    CItem* pCurrent = nullptr;
    QList<CItem*> lstCandidates;
    if (lstSelected.count() == 1)
    {
        pCurrent = lstSelected.first();
        lstCandidates = lstAll;
    }
    else
        lstCandidates = lstSelected;

    int nCurrent = -1;
    for (CItem* pItem : std::as_const(lstCandidates))
    {
        if (!dynamic_cast<CImageViewer*>(pItem))
            continue;
        const ImageItemContainer picture = pItem->image();
        if (picture.isEmpty())
            continue;
        pData->lstImages << picture;
        // The index is taken from the output list, since headers and empty pictures are left out
        // of it. For a header followed by A, B and C with only B selected, B is third among the
        // candidates but gets index 1.
        if (pItem == pCurrent)
            nCurrent = int(pData->lstImages.count()) - 1;
    }
    pData->nCurrent = nCurrent;
    pData->flMetaBack = pScene->metaFolder();
    return true;
}

bool CListGraphicsView::selectFirstItem()
{
    // A pending automatic selection takes precedence, even one that holds only the marker.
    if (!m_pstcData->setAutoselectIds.isEmpty())
        return false;
    CListScene* pScene = listScene();
    if (!pScene)
        return false;
    // An anchor other than 0 means that a place in the list is already chosen, which counts as
    // success.
    if (m_nAnchorIdx != 0)
        return true;
    if (!pScene->selectedItems().isEmpty())
        return false;
    const QList<CItem*> lstFirst = pScene->itemsByRangeIdx(0, 0);
    if (lstFirst.count() == 1)
    {
        lstFirst.first()->setSelected(true);
        return true;
    }
    // With no first item nothing in the scene changes, so the frame is told by hand that the
    // selection is empty.
    emit signal_selectionChanged();
    return false;
}

void CListGraphicsView::selectNeighbourItem()
{
    CListScene* pScene = listScene();
    if (!pScene)
        return;
    // Must run before the selected pictures are removed, as it reads both the current index and
    // the selection.
    const QList<CItem*> lstCurrent = pScene->itemsByRangeIdx(m_nCurrentIdx, m_nCurrentIdx);
    if (lstCurrent.count() != 1 || !dynamic_cast<CImageViewer*>(lstCurrent.first()))
        return;
    const ImageItemContainer current = lstCurrent.first()->image();
    if (current.isEmpty())
        return;

    const QList<CItem*> lstAll = _itemsInDisplayOrder();
    qsizetype nFrom = -1;
    // Matched by picture and not by item, so if a picture has several thumbnails the first in
    // display order is the starting point.
    for (qsizetype i = 0; i < lstAll.count() && nFrom < 0; ++i)
    {
        if (dynamic_cast<CImageViewer*>(lstAll[i]) && lstAll[i]->image() == current)
            nFrom = i;
    }
    if (nFrom < 0)
        return;
    // Zero means that the item is no candidate: a header, a selected thumbnail or an empty
    // picture.
    auto unselectedThumbnail = [&](qsizetype i) -> quint64 {
        CItem* pItem = lstAll[i];
        if (!dynamic_cast<CImageViewer*>(pItem) || pItem->isSelected())
            return 0;
        const ImageItemContainer picture = pItem->image();
        return picture.isEmpty() ? 0 : picture->id();
    };
    // Forward first, then backward. In A B C D with B and C selected and C current, D is
    // remembered; with C and D selected, B. The search starts at the current thumbnail itself,
    // which wins if it is not selected. When all are selected nothing is remembered.
    for (qsizetype i = nFrom; i < lstAll.count(); ++i)
    {
        if (const quint64 nId = unselectedThumbnail(i))
        {
            pScene->metaFolder()->setRememberedImageId(nId);
            return;
        }
    }
    for (qsizetype i = nFrom; i >= 0; --i)
    {
        if (const quint64 nId = unselectedThumbnail(i))
        {
            pScene->metaFolder()->setRememberedImageId(nId);
            return;
        }
    }
}

void CListGraphicsView::updateMetaFolder()
{
    CListScene* pScene = listScene();
    if (pScene && !pScene->metaFolder().isEmpty())
        pScene->metaFolder()->slot_ItemUpdated();
}

void CListGraphicsView::setEmptyText(const QString& strText, bool bWrap)
{
    m_strEmptyText = strText;
    m_bEmptyTextWrap = bWrap;
    // The repaint brings the text up, since paintEvent works out the panel's message anew.
    viewport()->update();
}

// ---- Slots ----

void CListGraphicsView::slot_setThumbSize(int /*nValue*/)
{
    // The slider is found through sender() and the parameter is ignored, so this works only as a
    // slot connected to the slider. A value of 50 with a maximum of 200 gives 0.25.
    QAbstractSlider* pSlider = qobject_cast<QAbstractSlider*>(sender());
    if (!pSlider || pSlider->maximum() == 0)
    {
        ASSERT(pSlider && pSlider->maximum() != 0);
        return;
    }
    const double dSize = double(pSlider->value()) / double(pSlider->maximum());
    if (dSize < 0 || dSize > 1)
    {
        ASSERT(dSize >= 0 && dSize <= 1);
        return;
    }
    if (dSize == m_pstcData->dThumbSize)
        return;
    // Stored for scenes built later, while the present scene is resized in place and not rebuilt.
    m_pstcData->dThumbSize = dSize;
    if (CListScene* pScene = listScene())
        pScene->setThumbSize(dSize);
    viewport()->update();
}

void CListGraphicsView::slot_itemsLoaded()
{
    m_nAnchorIdx = 0;
    m_nCurrentIdx = 0;
}

void CListGraphicsView::slot_openViewer()
{
    if (g_bLogging)
        qDebug() << "CListGraphicsView::slot_openViewer()";
    if (m_pstcData->eThumbnailMode != QLM::THUMB_BROWSER)
        return;
    VIEWER::OPEN_DATA data;
    imagesForViewer(&data);
    if (!data.lstImages.isEmpty())
        CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_VIEWER, true, &data, false);
}

void CListGraphicsView::slot_Edit()
{
    VIEWER::OPEN_DATA data;
    imagesForViewer(&data);
    if (!data.lstImages.isEmpty())
        CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_EDITOR, true, &data, false);
}

void CListGraphicsView::slot_ensureVisible(QGraphicsItem* pItem)
{
    // The flag tells scrollContentsBy that this scroll is not the user's. The outer value is
    // restored because _resetScene may already have raised it.
    const bool bOuter = m_bInEnsureVisible;
    m_bInEnsureVisible = true;
    if (m_bAutoEnsureVisible && pItem)
        ensureVisible(pItem, c_nEnsureMargin, c_nEnsureMargin);
    m_bInEnsureVisible = bOuter;
}

void CListGraphicsView::slot_scrollMarkers(tListMarkers /*lstMarkers*/) {}

void CListGraphicsView::slot_runSlideShow()
{
    emit signal_runSlideShow();
}

void CListGraphicsView::slot_runPrinter()
{
    emit signal_runPrinter();
}

void CListGraphicsView::slot_cut()
{
    emit signal_cut();
}

void CListGraphicsView::slot_copy()
{
    emit signal_copy();
}

void CListGraphicsView::slot_paste()
{
    emit signal_paste();
}

// ---- Events ----

void CListGraphicsView::_stopAutoselect()
{
    // Both copies have to go: the view's own set would reach the next scene, and the present scene
    // still selects pictures from its copy as it places them.
    m_pstcData->setAutoselectIds.clear();
    if (CListScene* pScene = listScene())
        pScene->stopAutoselect();
}

void CListGraphicsView::resizeEvent(QResizeEvent* pEvent)
{
    // The base class comes first, so that the viewport has its new size before the items are
    // placed in it.
    QGraphicsView::resizeEvent(pEvent);
    if (m_pResizeLabel)
        m_pResizeLabel->setGeometry(QRect(rect().topLeft(), QSize(c_nGripStripWidth, rect().height())));
    _placeEmptyListPanel();
    if (CListScene* pScene = listScene())
        pScene->_placeAll();
}

void CListGraphicsView::scrollContentsBy(int dx, int dy)
{
    // A scroll the view did not announce counts as the user's, and automatic scrolling then leaves
    // the position alone until the next _resetScene.
    if (!m_bInEnsureVisible)
        m_bAutoEnsureVisible = false;
    QGraphicsView::scrollContentsBy(dx, dy);
    if (CListScene* pScene = listScene())
        pScene->setScrollDelta(dx, dy);
}
} // namespace LIST
