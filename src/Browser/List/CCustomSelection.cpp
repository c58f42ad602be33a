#include "List/CCustomSelection.h"

#include <QPainter>

#include <algorithm>

namespace LIST
{
CCustomSelection::CCustomSelection()
{
    setZValue(10000);
    // The band never takes a click: presses under it go to the thumbnails and their fields.
    setAcceptedMouseButtons(Qt::NoButton);
}

QRectF CCustomSelection::boundingRect() const
{
    return m_rect;
}

void CCustomSelection::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* /*pOption*/, QWidget* /*pWidget*/)
{
    const qreal w = m_rect.width();
    const qreal h = m_rect.height();
    pPainter->save();
    pPainter->setOpacity(0.5);
    pPainter->setBrush(QColor(200, 200, 200, 255));
    pPainter->setPen(QPen(QColor(50, 150, 150, 255), 1));
    pPainter->drawRect(QRectF(QPointF(std::min<qreal>(0, w), std::min<qreal>(0, h)),
                              QPointF(std::max<qreal>(0, w), std::max<qreal>(0, h))));
    pPainter->restore();
}

void CCustomSelection::setSize(qreal w, qreal h)
{
    prepareGeometryChange();
    m_rect.setWidth(w);
    m_rect.setHeight(h);
}
} // namespace LIST
