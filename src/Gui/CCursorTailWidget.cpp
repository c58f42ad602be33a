/*
 * Draws a stack of translucent cyan frames that keeps step with the cursor. The constructor
 * renders one frame picture from the drag's size and starts a timer; each tick turns the cursor
 * into widget coordinates, recomputes the points of the pile and asks for a repaint. Painting
 * stamps that one picture at each point and draws nothing until the first tick has filled the
 * pile.
 */
#include "CCursorTailWidget.h"

#include <QCursor>
#include <QDrag>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <cstdlib>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CCursorTailWidget::CCursorTailWidget(QWidget* pParent, QDrag* pDrag, int nCount)
    : QWidget(pParent), m_nCount(nCount >= 1 && nCount <= 4 ? nCount : 5), m_pTimer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (pParent)
        setGeometry(0, 0, pParent->width(), pParent->height());
    VERIFY(g_connect(m_pTimer, SIGNAL(timeout()), this, SLOT(_slot_doAnimation())));
    m_pTimer->start(10);
    if (pDrag)
    {
        m_frameSize = pDrag->pixmap().size();
        // A frame lands at cursor - hot spot + (1, 1): with the hot spot at (20, 30) and the
        // cursor at (100, 100) its corner is (81, 71).
        m_hotSpotOffset = pDrag->hotSpot() - QPoint(1, 1);
        if (!m_frameSize.isEmpty())
        {
            m_framePixmap = QPixmap(m_frameSize);
            m_framePixmap.fill(Qt::transparent);
            const QColor cyan(0, 255, 255);
            const QPointF centre = QRectF(QPointF(0, 0), QSizeF(m_frameSize)).center();
            // The radius is the longer side, so a 100 x 100 frame has alpha 50 at the middle of
            // each edge (distance 50 of 100) and grows denser towards the corners.
            QRadialGradient gradient(centre, qMax(m_frameSize.width(), m_frameSize.height()), centre);
            QColor stop = cyan;
            stop.setAlpha(0);
            gradient.setColorAt(0, stop);
            stop.setAlpha(50);
            gradient.setColorAt(0.5, stop);
            stop.setAlpha(255);
            gradient.setColorAt(1, stop);
            QPainter painter(&m_framePixmap);
            painter.setBrush(gradient);
            painter.setPen(QPen(cyan, 3));
            painter.drawRect(QRect(QPoint(0, 0), m_frameSize));
        }
    }
    show();
}

QPoint CCursorTailWidget::globalCursorPosition() const
{
    return QCursor::pos();
}

void CCursorTailWidget::_slot_doAnimation()
{
    const QPoint p = mapFromGlobal(globalCursorPosition());
    if (m_history.isEmpty())
    {
        m_pile.resize(m_nCount);
        m_pile[0] = p;
        for (int i = 1; i < m_nCount; ++i)
            m_pile[i] = m_pile[i - 1] + QPoint(1, 1);
        m_history.append(p);
    }
    else
    {
        const bool bMoved = p != m_history.last();
        if (bMoved)
            m_history.append(p);
        // One entry stays, the position of the latest tick, which the next tick compares with.
        if (m_history.size() > 1)
            m_history.removeFirst();
        const QVector<QPoint> before = m_pile;
        m_pile[0] = p;
        for (int i = 1; i < m_nCount; ++i)
        {
            const QPoint q = before[i - 1];
            // A still cursor draws the pile's points one place towards it per tick; otherwise (and once
            // they are close) the pile forms one pixel apart, right and down.
            if (!bMoved && std::abs(m_pile[i].x() - q.x()) > 1)
                m_pile[i] = q;
            else
                m_pile[i] = m_pile[i - 1] + QPoint(1, 1);
        }
    }
    update();
}

void CCursorTailWidget::paintEvent(QPaintEvent*)
{
    if (m_frameSize.isEmpty() || m_pile.isEmpty())
        return;
    QPainter painter(this);
    qreal fOpacity = 0.1;
    for (int i = m_nCount - 1; i >= 0; --i)
    {
        // Painted from the back of the pile, so the frame at the cursor ends on top and strongest:
        // five frames get 0.12, 0.144, 0.173, 0.207 and 0.249.
        fOpacity *= 1.2;
        painter.setOpacity(fOpacity);
        painter.drawPixmap(m_pile[i] - m_hotSpotOffset, m_framePixmap);
    }
}
