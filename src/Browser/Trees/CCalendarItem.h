#pragma once

// The base of every graphics item of the date navigator (cells, header, arrows, pages): a size and an
// opacity that each subclass applies to its own painting and that can be faded for a whole subtree at
// once. GUI thread only.

#include <QBrush>
#include <QColor>
#include <QGraphicsItem>
#include <QObject>
#include <QRectF>
#include <QSizeF>

class CCalendarItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    CCalendarItem(int nWidth, int nHeight, QGraphicsItem* pParent);

    QRectF boundingRect() const override { return QRectF(0, 0, m_dWidth, m_dHeight); }
    QSizeF size() const { return QSizeF(m_dWidth, m_dHeight); }
    qreal itemOpacity() const { return m_dOpacity; }
    // Stores the opacity and hands it down to every descendant that is a calendar item; repaints nothing.
    void setItemOpacity(qreal dOpacity);

protected:
    qreal m_dWidth;
    qreal m_dHeight;
    qreal m_dOpacity = 1.0;
};

// A brush of a vertical gradient from the top colour at y 0 to the bottom colour at y = height, in the
// logical coordinates of the item painted with it.
QBrush g_makeGradientBrush(const QColor& top, const QColor& bottom, qreal dHeight);
