#pragma once

// One page of the date navigator: the periods of one level as a grid of cells. A decade page shows the
// twelve years around the decade, a century page the twelve decades around the century, a year page its
// twelve months, a month page six Monday-first weeks of days under a row of weekday names. Cells of the
// neighbouring periods are grayed and page backwards or forwards. The page listens to the calendar
// folders it depends on and refreshes its cells when they change. GUI thread only.

#include <QList>
#include <QRectF>

#include "Items/CFolderItem.h"
#include "Provider/CCalendarDate.h"
#include "Trees/CCalendarItem.h"

class CCalendarButton;
class QGraphicsSimpleTextItem;
class QWidget;

class CCalendarBody : public CCalendarItem
{
    Q_OBJECT

public:
    // pView is the navigator whose slots the cells are wired to: slot_ItemClicked(),
    // slot_clickedLeftButton() and slot_clickedRightButton(); null leaves the cells unwired.
    CCalendarBody(QLM::CALENDAR_STATE eState, const CCalendarDate& date, int nWidth, int nHeight,
                  CCalendarItem* pParent, QWidget* pView);
    ~CCalendarBody() override;

    const CCalendarDate& date() const { return m_date; }
    QLM::CALENDAR_STATE state() const { return m_eState; }
    // The date cells, row by row.
    const QList<CCalendarButton*>& buttons() const { return m_listButtons; }
    // The weekday names of a month page, Monday first; empty for other pages.
    const QList<QGraphicsSimpleTextItem*>& dayLabels() const { return m_listDayLabels; }

    // The scene rectangle of the cell of that period; the first cell's (or a null rectangle) when the
    // page has no cell holding it.
    QRectF rectByDate(const CCalendarDate& date) const;
    // The first cell whose period equals the date, compared at the cell's level; null when none does.
    CCalendarButton* buttonByDate(const CCalendarDate& date) const;
    // The period of the first cell of the page's own period; a date of level none when there is none.
    CCalendarDate firstActiveDate() const;
    // Frames the cell of that period as current and unframes the others; whether any cell matched.
    bool setCurrentDate(const CCalendarDate& date);
    // Selects, in place of the scene's selection, every cell with photos whose period the list holds
    // (a month in the list selects each of its days with photos).
    void selectDates(QList<CCalendarDate> lstDates);
    // The periods of the selected cells, in cell order.
    QList<CCalendarDate> selectedDates() const;

    // The page draws nothing itself: its cells and labels do.
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

signals:
    void signal_ZoomIn(QRectF rect, CCalendarDate date, bool bIn);
    void signal_resetSelection();

public slots:
    // The folders of the page changed: every cell looks its folders up again.
    void slot_folderChanged();

private slots:
    void slot_buttonClicked();
    // A folder the page listens to changed: one refresh on the next pass of the event loop, however many
    // folders one catalogue change touched.
    void _slot_folderSignal();

private:
    void _createButtons(QWidget* pView);
    void _createGrid(QWidget* pView);
    void _createMonth(QWidget* pView);
    void _deleteButtons();
    void _setupButton(CCalendarButton* pButton, bool bSelectable, bool bLeading, QWidget* pView);
    void _listenTo(const FolderItemContainer& folder);
    void _listenToCells();

    QLM::CALENDAR_STATE m_eState;
    QList<CCalendarButton*> m_listButtons;
    CCalendarDate m_date;
    QList<QGraphicsSimpleTextItem*> m_listDayLabels;
    // The folders whose changes refresh the page (the one it depends on and the calendar root), held so
    // that the provider's cache cannot drop them, and the cells' own folders.
    QList<FolderItemContainer> m_listWatched;
    QList<FolderItemContainer> m_listCellFolders;
    bool m_bRefreshPending = false;
};
