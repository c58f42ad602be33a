#pragma once

// The pile of glowing frames under the cursor while pictures are dragged out of the thumbnail list: one
// frame per dragged picture (at most five), the size of the drag picture, following the cursor. The drag
// code makes one over the top-level window just before the drag runs and destroys it when the drag
// returns; its 10 ms timer ticks inside the drag's own event loop. GUI thread only.

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QVector>
#include <QWidget>

class QDrag;
class QTimer;

class CCursorTailWidget : public QWidget
{
    Q_OBJECT

public:
    // Covers the parent, transparent for the mouse, and shows itself. nCount 1..4 gives that many frames,
    // anything else five.
    CCursorTailWidget(QWidget* pParent, QDrag* pDrag, int nCount);

    int copyCount() const { return m_nCount; }
    QSize frameSize() const { return m_frameSize; }
    const QVector<QPoint>& pile() const { return m_pile; }
    const QPixmap& framePixmap() const { return m_framePixmap; }
    QTimer* timer() const { return m_pTimer; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    // Where the cursor is, in global coordinates.
    virtual QPoint globalCursorPosition() const;

private slots:
    void _slot_doAnimation();

private:
    int m_nCount;
    QSize m_frameSize;
    QPoint m_hotSpotOffset;
    QPixmap m_framePixmap;
    QVector<QPoint> m_pile;
    QList<QPoint> m_history;
    QTimer* m_pTimer;
};
