/*
 * Holds the behaviour shared by the list's scene items, and the group header that draws a
 * separator and a title. The scene hands each item a cell and a layout stamp through setCellRect,
 * and boundingRect follows that cell. The base paint stamps paint-aware items in one static cache
 * and, once it exceeds the budget, unloads those painted longest ago. A header needs its own index
 * before addChild runs, because its children take their group number from it.
 */
#include "List/CListItem.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

#include "Gui/CGUIControls.h"
#include "List/CListData.h"
#include "List/CListScene.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace LIST
{
QHash<const CItem*, CItem::SPaintStamp> CItem::s_mapPaintAwareCache;
quint64 CItem::s_nPaintSequence = 0;
int CItem::s_nPaintAwareLow = 0;
int CItem::s_nPaintAwareSlack = 0;

CItem::CItem(QGraphicsItem* pParent) : QGraphicsItem(pParent) {}

CItem::~CItem()
{
    // The cache holds raw pointers, so a dying item must leave it, or a later trim would call
    // unloadImage on freed memory.
    s_mapPaintAwareCache.remove(this);
}

bool CItem::setCellRect(const QRectF& rect, int nStamp)
{
    bool bChanged = false;
    if (!qFuzzyCompare(rect.left(), m_rcCell.left()) || !qFuzzyCompare(rect.top(), m_rcCell.top()) ||
        !qFuzzyCompare(rect.width(), m_rcCell.width()) || !qFuzzyCompare(rect.height(), m_rcCell.height()))
    {
        // Qt must be told while boundingRect still returns the old size, so this comes before the
        // new cell is stored.
        prepareGeometryChange();
        m_rcCell = rect;
        setPos(rect.topLeft());
        bChanged = true;
    }
    // A new stamp alone counts as a change, so the scene can tick off an item whose cell stayed
    // the same.
    if (nStamp != m_nLayoutStamp)
    {
        m_nLayoutStamp = nStamp;
        bChanged = true;
    }
    return bChanged;
}

QRectF CItem::boundingRect() const
{
    return QRectF(0, 0, m_rcCell.width(), m_rcCell.height());
}

void CItem::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    _paintAware();
}

void CItem::setIdx(qint64 idx)
{
    // A header of group 2 carries MAKEIDX(-1, 2), which reads back as position -1 and group 2.
    ASSERT((LOIDX(idx) >= 0 && HIIDX(idx) >= 0 && !isCategory()) ||
           (LOIDX(idx) < 0 && HIIDX(idx) >= 0 && isCategory()));
    m_nIdx = idx;
}

void CItem::setPaintAwareBudget(int nItemsPerScreen)
{
    // With 20 items per screen the low mark is 100 and the slack 40: the 141st entry starts a trim
    // that leaves 100.
    s_nPaintAwareLow = 5 * nItemsPerScreen;
    s_nPaintAwareSlack = 2 * nItemsPerScreen;
}

void CItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* pEvent)
{
    pEvent->ignore();
}

void CItem::_paintAware()
{
    // Both marks are zero until a budget is set, and nothing is tracked before then.
    if (!m_bPaintAware || s_nPaintAwareLow + s_nPaintAwareSlack == 0)
        return;
    // A repaint replaces the item's old stamp, so it becomes the newest without growing the cache.
    s_mapPaintAwareCache.insert(this, SPaintStamp{g_tickCount(), ++s_nPaintSequence});
    if (s_mapPaintAwareCache.count() <= s_nPaintAwareLow + s_nPaintAwareSlack)
        return;

    // Sorting works on a copy, since a hash has no order and the loop below removes entries from
    // it.
    std::vector<std::pair<const CItem*, SPaintStamp>> lst;
    lst.reserve(s_mapPaintAwareCache.size());
    for (auto it = s_mapPaintAwareCache.cbegin(); it != s_mapPaintAwareCache.cend(); ++it)
        lst.emplace_back(it.key(), it.value());
    // Oldest paint first.
    std::sort(lst.begin(), lst.end(),
              [](const auto& a, const auto& b) { return a.second.nSequence < b.second.nSequence; });
    if (static_cast<int>(lst.size()) != s_mapPaintAwareCache.count())
    {
        ASSERT(0);
        return;
    }
    for (const auto& entry : lst)
    {
        if (s_mapPaintAwareCache.count() <= s_nPaintAwareLow)
            break;
        ASSERT(s_mapPaintAwareCache.contains(entry.first));
        s_mapPaintAwareCache.remove(entry.first);
        ASSERT(entry.first);
        if (entry.first)
            const_cast<CItem*>(entry.first)->unloadImage();
    }
}

// ---- CItem_Category ----

const QString& CItem_Category::noCategoryTitle()
{
    static const QString s_strTitle = QStringLiteral("CItem_Category_noCategory");
    return s_strTitle;
}

CItem_Category::CItem_Category(int nNumber, const QString& strTitle, QGraphicsItem* pParent, SData* pSceneData)
    : CItem(pParent), m_nNumber(nNumber), m_pstcSceneData(pSceneData), m_strTitle(strTitle)
{
    ASSERT(m_pstcSceneData);
}

CItem_Category::~CItem_Category()
{
    _clearChilds();
}

QList<CItem*>* CItem_Category::childs()
{
    // Created on demand, so callers other than childsCount never see null.
    if (!m_pChilds)
        m_pChilds = new QList<CItem*>;
    return m_pChilds;
}

void CItem_Category::addChild(CItem* pItem)
{
    QList<CItem*>* pChilds = childs();
    pChilds->append(pItem);
    // A null child still takes a slot, so positions stay equal to list indexes: the third entry of
    // group 2 gets position 2.
    if (pItem)
        pItem->setIdx(MAKEIDX(pChilds->count() - 1, HIIDX(idx())));
}

int CItem_Category::childsCount() const
{
    if (!isCategory())
    {
        ASSERT(0);
        return 0;
    }
    return m_pChilds ? m_pChilds->count() : 0;
}

void CItem_Category::_clearChilds()
{
    ASSERT(isCategory());
    delete m_pChilds;
    m_pChilds = nullptr;
}

void CItem_Category::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    if (m_strTitle == noCategoryTitle())
        return;
    QColor textColor(85, 119, 136);
    if (m_pstcSceneData)
    {
        switch (static_cast<int>(m_pstcSceneData->eFrameId))
        {
        case 5: // the import window
            textColor = QColor(53, 151, 53);
            break;
        case 7: // the two service export frames
        case 8:
            textColor = QColor(81, 114, 166);
            break;
        default:
            break;
        }
    }
    const QRectF rcBound = boundingRect();
    // Group 0 has nothing above it to be separated from.
    if (m_nNumber > 0)
    {
        pPainter->setPen(QPen(QColor(206, 206, 206, 255)));
        pPainter->drawLine(QPointF(10, 0), QPointF(static_cast<int>(rcBound.width() - 10), 0));
    }
    const QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_99, QString()).value<QFont>();
    const QPixmap pixmap = g_getTextPixmap(static_cast<int>(rcBound.width()), m_strTitle, font, Qt::ElideNone,
                                           textColor, Qt::transparent, 3, Qt::AlignCenter);
    CListScene* pScene = qobject_cast<CListScene*>(scene());
    if (!pScene)
    {
        ASSERT(0);
        return;
    }
    pPainter->setOpacity(1.0);
    pPainter->drawPixmap(static_cast<int>(rcBound.left() + pScene->leftMargin()), static_cast<int>(rcBound.top() + 9),
                         pixmap);
}
} // namespace LIST
