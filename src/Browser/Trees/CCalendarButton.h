#pragma once

// One cell of the date navigator (a decade, year, month or day of a page), or the navigator's header or one
// of its arrows. A cell looks up the calendar folders of its period, shows whether they hold photos and
// how many in its tool tip; every button fades a hover look in and out and turns presses into a click
// 200 ms later or into a double click. GUI thread only.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include "Items/CFolderItem.h"
#include "Provider/CCalendarDate.h"
#include "Trees/CCalendarItem.h"

class CCalendarButton : public CCalendarItem
{
    Q_OBJECT

public:
    // The header: a text and no period.
    CCalendarButton(const QString& strText, int nWidth, int nHeight, CCalendarItem* pParent);
    // An arrow: a picture and its hover picture, no period.
    CCalendarButton(const QPixmap& pixmap, const QPixmap& pixmapHover, int nWidth, int nHeight, CCalendarItem* pParent);
    // A date cell labelled with the period's short text; a grayed cell belongs to the neighbouring period.
    CCalendarButton(const CCalendarDate& date, int nWidth, int nHeight, CCalendarItem* pParent, bool bGrayed);

    const CCalendarDate& date() const { return m_date; }
    // The calendar folders of the period that hold photos.
    QList<FolderItemContainer> folders() const { return m_listFolders; }
    QString text() const { return m_strText; }
    bool isGrayed() const { return m_bGrayed; }
    bool isCurrent() const { return m_bCurrent; }
    // The keyboard-current cell carries a dotted frame.
    void setCurrent(bool bCurrent);
    // A click at once, for the keyboard.
    void click();
    // Looks the period's folders up again and counts their photos into the tool tip. True when the cell
    // repainted itself (no period, no photos), false when it found photos and left the repaint to the
    // caller.
    bool resetFoldersList();

    // The hover fade: 0 the plain look, 10 the full hover look.
    int hoverPosition() const { return m_nAnim; }
    bool isHovered() const { return m_nHover == 1; }
    bool isFading() const { return m_timerAnimation.isActive(); }
    bool isPolling() const { return m_timerHover.isActive(); }
    bool isClickPending() const { return m_timerClicked.isActive(); }

    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

signals:
    void signal_clicked();
    void signal_doubleClicked();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private slots:
    void slot_timerMouse();
    void slot_timerHover();
    void slot_timerAnimation();

private:
    void _init();
    void _hoverOn();
    void _hoverOff();
    void _drawContent(QPainter* pPainter, const QRectF& r1, const QPixmap& pixmap) const;

    int m_nHover = 0;
    CCalendarDate m_date;
    QString m_strText;
    QTimer m_timerClicked;
    QTimer m_timerHover;
    QTimer m_timerAnimation;
    int m_nAnim = 0;
    int m_nAnimStep = 0;
    bool m_bGrayed = false;
    bool m_bCurrent = false;
    QList<FolderItemContainer> m_listFolders;
    QPixmap m_pixmap;
    QPixmap m_pixmapHover;
};
