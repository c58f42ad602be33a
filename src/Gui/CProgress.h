#pragma once

// The progress indicator of the progress dialogs: a strip of track tiles that moves one pixel every 30 ms,
// the highlight tiles over the done part and the indicator's text glowing in the middle. Value, range and
// text format are QProgressBar's own.

#include <QPixmap>
#include <QProgressBar>

class QPainter;
class QTimer;

class CProgress : public QProgressBar
{
    Q_OBJECT

public:
    explicit CProgress(QWidget* parent = nullptr);

    // The width of the done part of a bar nWidth wide: nWidth * value / maximum, 0 when the maximum is 0;
    // the minimum takes no part. Computed in 64 bits, so byte counts as maxima do not overflow.
    static int filledWidth(int nWidth, qint64 nValue, qint64 nMaximum);
    // The track and the highlight tile, loaded once for all bars.
    static const QPixmap& trackTile();
    static const QPixmap& highlightTile();

    // Paints the strip, the done part and the text with the given tiles (the widget's paint uses the
    // stock tiles).
    void paintBar(QPainter& painter, const QPixmap& track, const QPixmap& high) const;

    int phase() const { return m_nPhase; }
    QTimer* stripTimer() const { return m_pTimer; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void _slot_updateBar();

private:
    QTimer* m_pTimer = nullptr;
    int m_nPhase = -1;
};
