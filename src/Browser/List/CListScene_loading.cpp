// The scene's life on the GUI thread's timers: the first fill once the meta folder has loaded, the merge of
// every changed listing, the thumbnail requests for what is on screen and one screen ahead, the
// re-placement one item per tick after a layout change, and the deletion bit by bit once replaced.

#include <QGraphicsView>
#include <QThread>

#include "List/CListScene.h"
#include "Provider/CContentExtractor.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace LIST
{
namespace
{
// Rows start this far below their block's top when the scene counts rows from a height.
constexpr int c_nRowsStart = 30;
// Thumbnails deleted per tick of the killer.
constexpr int c_nKillsPerTick = 2;

// Sets the flag for the life of the guard and puts back what it was.
class CFlagGuard
{
public:
    explicit CFlagGuard(bool& bFlag) : m_bFlag(bFlag), m_bOld(bFlag) { m_bFlag = true; }
    ~CFlagGuard() { m_bFlag = m_bOld; }
    CFlagGuard(const CFlagGuard&) = delete;
    CFlagGuard& operator=(const CFlagGuard&) = delete;

private:
    bool& m_bFlag;
    bool m_bOld;
};
} // namespace

bool CListScene::s_bBlockRecur = false;
CListScene::FThumbnailRequester CListScene::s_fnRequester;

void CListScene::setThumbnailRequester(FThumbnailRequester fnRequester)
{
    s_fnRequester = std::move(fnRequester);
}

void CListScene::_requestThumbnails(const QList<ImageItemContainer>& lstPictures, const QSize& size)
{
    if (s_fnRequester)
        s_fnRequester(lstPictures, size);
    else
        CContentExtractor::getInstance().request(lstPictures, size);
}

void CListScene::slot_firstSceneFill()
{
    if (m_metaFolder.isEmpty())
    {
        ASSERT(0);
        return;
    }
    // Loaded already (another view's meta folder, an explicit list): merge; otherwise the query is queued
    // and its signal brings the merge.
    if (!m_metaFolder->images(true).isEmpty())
        slot_folderChildsChanged();
}

void CListScene::slot_folderChildsChanged()
{
    ASSERT(!s_bBlockRecur);
    CFlagGuard guard(s_bBlockRecur);
    ASSERT(thread() == QThread::currentThread());

    if (sender() != &m_timerDelayFolderChildsChanged)
    {
        if (!m_timerDelayFolderChildsChanged.isActive())
            m_timerDelayFolderChildsChanged.start();
        return;
    }
    if (m_metaFolder.isEmpty())
    {
        ASSERT(0);
        return;
    }

    // A changed listing is queried on the task runner like the first one; the query's signal brings the
    // merge back here. Only the import list, which lives in memory, is read at once.
    quint64 nAnswer = 0;
    const bool bImportList = m_metaFolder->isImportList();
    const QList<ImageItemContainer> lstPictures =
        bImportList ? m_metaFolder->images(false) : m_metaFolder->images(true, nullptr, &nAnswer);
    if (!bImportList)
    {
        // No answer: the query is on its way (the number comes with the list, so that a query finishing
        // meanwhile is not taken for this empty one).
        if (nAnswer == 0 && lstPictures.isEmpty())
            return;
        // One query's answer is merged once: a second signal of it (a change that came while it ran)
        // brings nothing new.
        if (nAnswer != 0 && nAnswer == m_nMergedAnswer)
            return;
        m_nMergedAnswer = nAnswer;
    }
    const bool bComplete = m_metaFolder->isComplete();
    _regroup(lstPictures);

    // The count before the filter tells the browser how many pictures its filter hides, in a search and in
    // shown folders alike.
    const int nTotal =
        m_metaFolder->isSearch() || m_metaFolder->isFiltered() ? m_metaFolder->numberOfImagesWithoutFilter() : -1;
    emit signal_itemsLoaded(int(lstPictures.count()), nTotal, bComplete);

    if (!m_bAutoselectStopped && !lstPictures.isEmpty())
    {
        ASSERT(!items().isEmpty());
        emit signal_itemsAddadedToScene();
    }
}

void CListScene::slot_timerUpdate()
{
    const QList<QGraphicsView*> lstViews = views();
    if (lstViews.isEmpty())
        return;
    QGraphicsView* pView = lstViews.first();
    if (!pView)
    {
        ASSERT(0);
        return;
    }
    const QRectF rcVisible = pView->mapToScene(pView->viewport()->rect()).boundingRect();
    const int nTop = static_cast<int>(rcVisible.top());
    const int nBottom = static_cast<int>(rcVisible.bottom());
    ASSERT(nTop < nBottom);

    // The visible rows first, then the screen the user is heading for, nearest row first.
    QList<ImageItemContainer> lstRequest;
    const int nScreen = nBottom - nTop;
    const int nAhead = m_byLastScroll ? nScreen : 0;
    for (CItem* pItem : _itemsByViewport(nTop, nBottom + nAhead))
    {
        if (!pItem || pItem->isCategory())
            continue;
        ImageItemContainer picture = pItem->image();
        if (!picture.isEmpty())
            lstRequest << picture;
    }
    if (!m_byLastScroll)
    {
        const QList<CItem*> lstAbove = _itemsByViewport(nTop - nScreen, nTop);
        for (auto it = lstAbove.crbegin(); it != lstAbove.crend(); ++it)
        {
            CItem* pItem = *it;
            if (!pItem)
            {
                ASSERT(0);
                continue;
            }
            if (pItem->isCategory())
                continue;
            ImageItemContainer picture = pItem->image();
            if (!picture.isEmpty())
                lstRequest << picture;
        }
    }
    _requestThumbnails(lstRequest, _cellSize(-1).toSize());

    if (sceneRect().size() != m_sizeScene)
        setSceneRect(0, 0, m_sizeScene.width(), m_sizeScene.height());
    if (m_nItemsToPlace >= 0 && !m_timerKiller.isActive())
        m_timerAutoplace.start();
}

void CListScene::setScrollDelta(int /*dx*/, int dy)
{
    m_byLastScroll = dy <= 0;
    _updateDrawnItems(true);
    if (!m_timerUpdate.isActive())
        m_timerUpdate.start();
}

void CListScene::autoselect(const QSet<qint64>& setIds)
{
    m_pstcData->setAutoselectIds = setIds;
}

void CListScene::stopAutoselect()
{
    m_bAutoselectStopped = true;
    m_pstcData->setAutoselectIds.clear();
}

void CListScene::slot_timerAutoplace()
{
    if (m_nItemsToPlace <= 0 || m_listCategories.isEmpty())
    {
        m_timerAutoplace.stop();
        m_idxAutoplace = MAKEIDX(-1, -1);
        return;
    }
    const int nGroups = int(m_listCategories.count());
    int g = HIIDX(m_idxAutoplace);
    int p = LOIDX(m_idxAutoplace);
    ASSERT(p >= -1);
    if (g < 0 || g >= nGroups)
    {
        g = 0;
        p = -1;
    }
    else
        p = m_byLastScroll ? p + 1 : p - 1;

    if (p < -1)
    {
        ASSERT(!m_byLastScroll);
        if (--g < 0)
            g = nGroups - 1;
        p = m_listCategories[g] ? m_listCategories[g]->childsCount() - 1 : -1;
    }
    // Also a cursor left past the end of a group that has shrunk since: its next group's header.
    else if (m_listCategories[g] && p >= m_listCategories[g]->childsCount())
    {
        ASSERT(m_byLastScroll);
        p = -1;
        if (++g >= nGroups)
            g = 0;
    }

    CItem_Category* pHeader = m_listCategories[g];
    if (!pHeader || p >= pHeader->childsCount())
    {
        ASSERT(pHeader && p < pHeader->childsCount());
        m_idxAutoplace = MAKEIDX(-1, -1);
        return;
    }
    CItem* pItem = p < 0 ? static_cast<CItem*>(pHeader) : pHeader->childs()->at(p);
    _placeItem(pItem);
    if (pItem && m_bDrawNearViewportOnly)
        _setDrawn(pItem, _paintedRect(pItem).intersects(_drawnArea()));
    m_idxAutoplace = MAKEIDX(p, g);
}

void CListScene::startKilling()
{
    // A replaced list neither loads, merges nor reports again: its counts would reach the view as the new
    // list's.
    m_timerUpdate.stop();
    m_timerAutoplace.stop();
    m_timerDelayFolderChildsChanged.stop();
    if (!m_metaFolder.isEmpty())
        g_disconnect(m_metaFolder.getIface(), nullptr, this, nullptr);
    // The killer deletes the thumbnails: nothing may reach them through this set any more.
    m_setDrawn.clear();
    m_timerKiller.start();
}

void CListScene::slot_killSelf()
{
    int nKilled = 0;
    for (CItem_Category* pHeader : std::as_const(m_listCategories))
    {
        if (!pHeader)
            continue;
        QList<CItem*>* pChilds = pHeader->childs();
        while (!pChilds->isEmpty())
        {
            CItem* pItem = pChilds->takeFirst();
            if (QObject* pObject = dynamic_cast<QObject*>(pItem))
            {
                // Its picture's connection to it stays until it goes.
                g_disconnect(pObject, nullptr, nullptr, nullptr);
                pObject->deleteLater();
            }
            else
                delete pItem;
            if (++nKilled >= c_nKillsPerTick)
                return;
        }
    }
    // After the thumbnails' deferred deletions: the headers go with the scene.
    m_timerKiller.stop();
    g_disconnect(this, nullptr, nullptr, nullptr);
    deleteLater();
}

QList<CItem*> CListScene::_itemsByViewport(int nTop, int nBottom)
{
    if (nBottom < nTop || m_listCategories.isEmpty())
    {
        ASSERT(nBottom >= nTop);
        return {};
    }
    QRectF rcList(0, 0, m_sizeScene.width(), m_sizeScene.height());
    if (nBottom < 0 || nBottom > rcList.bottom())
        nBottom = static_cast<int>(rcList.bottom());
    if (nTop < rcList.top())
        nTop = static_cast<int>(rcList.top());
    if (nBottom <= nTop)
        return {};

    rcList.setTop(nTop);
    rcList.setBottom(nBottom);
    const QSizeF cell = _cellSize(static_cast<int>(rcList.width()));
    const int nColumns = _columns(static_cast<int>(rcList.width()), cell.width());
    if (cell.height() <= 0)
        return {};

    bool bStart = false;
    bool bEnd = false;
    int nStartGroup = 0;
    int nStartPosition = -1;
    int nEndGroup = 0;
    int nEndPosition = -1;
    for (int g = 0; g < m_listCategories.count(); ++g)
    {
        const QRectF rcBlock = m_hashBlocks.value(g);
        QRectF rcHit = rcBlock.intersected(rcList);
        if (rcHit.isEmpty())
        {
            if (bStart)
                break;
            continue;
        }
        rcHit.translate(0, -(rcBlock.top() + c_nRowsStart));
        if (!bStart)
        {
            bStart = true;
            nStartGroup = g;
            nStartPosition = rcHit.top() < 0 ? -1 : static_cast<int>(rcHit.top() / cell.height()) * nColumns;
        }
        bEnd = true;
        nEndGroup = g;
        nEndPosition = rcHit.bottom() < 0 ? -1 : static_cast<int>(rcHit.bottom() / cell.height() + 1) * nColumns;
    }
    if (!bStart || !bEnd)
        return {};
    return itemsByRangeIdx(MAKEIDX(nStartPosition, nStartGroup), MAKEIDX(nEndPosition, nEndGroup));
}

QList<CItem*> CListScene::itemsByImges(const QSet<qint64>& setIds)
{
    QList<CItem*> lstItems;
    if (setIds.isEmpty())
        return lstItems;
    for (CItem_Category* pHeader : std::as_const(m_listCategories))
    {
        if (!pHeader)
            continue;
        for (CItem* pItem : std::as_const(*pHeader->childs()))
        {
            const ImageItemContainer picture = pItem ? pItem->image() : ImageItemContainer();
            if (picture.isEmpty())
            {
                ASSERT(0);
                continue;
            }
            if (setIds.contains(static_cast<qint64>(picture->id())))
                lstItems << pItem;
        }
    }
    return lstItems;
}
} // namespace LIST
