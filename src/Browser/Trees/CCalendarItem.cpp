/*
 * Holds what the navigator's items have in common: a fixed size, an opacity passed down the item
 * tree, and a vertical gradient brush.
 */
#include "Trees/CCalendarItem.h"

#include <QLinearGradient>

CCalendarItem::CCalendarItem(int nWidth, int nHeight, QGraphicsItem* pParent)
    : QObject(nullptr), QGraphicsItem(pParent), m_dWidth(nWidth), m_dHeight(nHeight)
{
    // Selection is opt-in: a page enables it for cells with photos.
    setFlag(QGraphicsItem::ItemIsSelectable, false);
}

void CCalendarItem::setItemOpacity(qreal dOpacity)
{
    m_dOpacity = dOpacity;
    const QList<QGraphicsItem*> lstChildren = childItems();
    for (QGraphicsItem* pChild : lstChildren)
    {
        // Only calendar items take part: plain children (the weekday labels) keep their own look.
        if (auto* pItem = dynamic_cast<CCalendarItem*>(pChild))
            pItem->setItemOpacity(dOpacity);
    }
}

QBrush g_makeGradientBrush(const QColor& top, const QColor& bottom, qreal dHeight)
{
    // The gradient starts at y = 0, so it suits shapes whose top edge lies there.
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, dHeight));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1.0, bottom);
    return QBrush(gradient);
}
