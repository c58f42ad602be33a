#pragma once

// The rubber band of the thumbnail list: a rectangle from the press point (the item's position) to the
// mouse, drawn above every item. The scene owns one; the view puts it into the scene while the user drags
// a band over empty space and takes it out when the drag ends.
//
// GUI thread only.

#include <QGraphicsItem>
#include <QRectF>

namespace LIST
{
class CCustomSelection : public QGraphicsItem
{
public:
    CCustomSelection();

    // The stored rectangle: its origin stays at the press point, its width and height may be negative.
    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // The mouse is (w, h) away from the press point.
    void setSize(qreal w, qreal h);

private:
    QRectF m_rect{0, 0, 0, 0};
};
} // namespace LIST
