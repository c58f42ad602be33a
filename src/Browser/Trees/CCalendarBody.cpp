/*
 * Lays out one page of the date navigator as a grid of buttons and keeps it in step with the
 * calendar folders. The constructor builds the cells, wires their signals to the view or to the
 * page itself, and then subscribes to the folders behind them. A folder change sets a pending flag
 * and queues one refresh, in which the cells look up their folders again, the subscriptions are
 * rebuilt and the view may be told to reset its selection. Cell order matters throughout: searches
 * and returned lists follow the order in which the cells were created.
 */
#include "Trees/CCalendarBody.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QTimer>
#include <QWidget>

#include "Provider/CContentProvider.h"
#include "Trees/CCalendarButton.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
constexpr int c_nGridColumns = 4;
constexpr int c_nGridRows = 3;
constexpr int c_nWeekDays = 7;
// Six rows are needed because a month can start on a Sunday: 6 leading cells plus 31 days make 37,
// more than five weeks hold.
constexpr int c_nWeeks = 6;
} // namespace

CCalendarBody::CCalendarBody(QLM::CALENDAR_STATE eState, const CCalendarDate& date, int nWidth, int nHeight,
                             CCalendarItem* pParent, QWidget* pView)
    : CCalendarItem(nWidth, nHeight, pParent), m_eState(eState), m_date(date)
{
    // The cells must exist before _listenToCells() runs, because it collects the folders they
    // found while being constructed.
    _createButtons(pView);
    // A page on its way in or out of a zoom is larger than the view: nothing of it shows outside its
    // rectangle.
    setFlag(QGraphicsItem::ItemClipsToShape, true);
    setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);

    // A cell's folder may be told of a change after the folder the page depends on (the catalogue names
    // them in id order): the page hears of its cells' folders too, or a cell could keep an old count.
    _listenToCells();
    CContentProvider& provider = CContentProvider::getInstance();
    const FolderItemContainer fcParent = provider.parentForDate(&m_date);
    // Without a folder to depend on, the constructor stops here, and the page hears only of its
    // cells' folders, connected above.
    if (fcParent.isEmpty())
    {
        ASSERT(!fcParent.isEmpty());
        return;
    }
    _listenTo(fcParent);
    // The watcher tells the calendar root of every change, not always the folder the page depends on.
    const FolderItemContainer root = provider.rootFolders(COvideraDB::FT_CALENDAR);
    // When the page depends on the root itself, a second connection would only repeat the first.
    if (!root.isEmpty() && root.getIface() != fcParent.getIface())
        _listenTo(root);
}

CCalendarBody::~CCalendarBody()
{
    // Only the cells are deleted by hand; the weekday labels are child items and go with the base
    // class.
    _deleteButtons();
}

void CCalendarBody::_listenTo(const FolderItemContainer& folder)
{
    m_listWatched << folder;
    VERIFY(g_connect(folder.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_folderSignal())));
}

void CCalendarBody::_listenToCells()
{
    // The old connections are cut while the list still holds the folders; only then is it emptied
    // and refilled from what the cells show now.
    for (const FolderItemContainer& folder : std::as_const(m_listCellFolders))
        g_disconnect(folder.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_folderSignal()));
    m_listCellFolders.clear();
    for (const CCalendarButton* pButton : std::as_const(m_listButtons))
    {
        const QList<FolderItemContainer> lstFolders = pButton->folders();
        for (const FolderItemContainer& folder : lstFolders)
        {
            // One connection per folder, however many cells would show it.
            if (m_listCellFolders.contains(folder))
                continue;
            m_listCellFolders << folder;
            VERIFY(g_connect(folder.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_folderSignal())));
        }
    }
}

void CCalendarBody::_slot_folderSignal()
{
    // While a refresh is queued, further signals are dropped, so ten changed folders still cost
    // one pass over the cells.
    if (m_bRefreshPending)
        return;
    m_bRefreshPending = true;
    // The page is the context of the timer call, so a page deleted before the event loop gets
    // there is not called.
    QTimer::singleShot(0, this, &CCalendarBody::slot_folderChanged);
}

void CCalendarBody::_deleteButtons()
{
    for (CCalendarButton* pButton : std::as_const(m_listButtons))
        delete pButton;
    m_listButtons.clear();
}

void CCalendarBody::_createButtons(QWidget* pView)
{
    _deleteButtons();
    switch (m_eState)
    {
    case QLM::CS_CENTURY:
    case QLM::CS_DECADE:
    case QLM::CS_YEAR:
        _createGrid(pView);
        break;
    case QLM::CS_MONTH:
        _createMonth(pView);
        break;
    default:
        break; // days are leaves: a day page has no cells
    }
}

void CCalendarBody::_createGrid(QWidget* pView)
{
    const int nCellWidth = int(m_dWidth / c_nGridColumns);
    const int nCellHeight = int(m_dHeight / c_nGridRows);
    // Integer division finds the start of the period. For 1987, a century page runs from 1890 (i =
    // 0) through 1900 to 1990 and ends with 2000 (i = 11); a decade page runs from 1979 through
    // 1980 to 1989 and ends with 1990.
    const int nYear = m_date.year();
    bool bLeading = true;
    for (int i = 0; i < c_nGridColumns * c_nGridRows; ++i)
    {
        CCalendarDate cellDate;
        bool bGrayed = false;
        if (m_eState == QLM::CS_CENTURY)
        {
            cellDate = CCalendarDate(QLM::CS_DECADE);
            cellDate.setDecade(nYear / 100 * 100 + (i - 1) * 10);
            bGrayed = i == 0 || i == 11;
        }
        else if (m_eState == QLM::CS_DECADE)
        {
            cellDate = CCalendarDate(QDate(nYear / 10 * 10 - 1 + i, 1, 1), QLM::CS_YEAR);
            bGrayed = i == 0 || i == 11;
        }
        else
            cellDate = CCalendarDate(QDate(nYear, i + 1, 1), QLM::CS_MONTH);
        // Stays true until the first cell of the page's own period, which tells grayed cells in
        // front from those behind: cell 0 pages back, cell 11 forward.
        if (!bGrayed)
            bLeading = false;
        auto* pButton = new CCalendarButton(cellDate, nCellWidth, nCellHeight, this, bGrayed);
        // Cell sizes are whole pixels, so a width of 203 gives four columns of 50 and leaves 3
        // pixels free on the right.
        pButton->setPos((i % c_nGridColumns) * nCellWidth, (i / c_nGridColumns) * nCellHeight);
        _setupButton(pButton, true, bLeading, pView);
    }
}

void CCalendarBody::_createMonth(QWidget* pView)
{
    const int nColumnWidth = int(m_dWidth / c_nWeekDays);
    const int nHeaderHeight = int(m_dHeight * 15 / 100);
    // Whatever the 15 per cent for the weekday names leaves is shared by six rows: a height of 200
    // gives 30 for the names and 28 per row, with 2 pixels over.
    const int nRowHeight = (int(m_dHeight) - nHeaderHeight) / c_nWeeks;

    for (int k = 0; k < c_nWeekDays; ++k)
    {
        // Weeks start on Monday whatever the locale.
        auto* pLabel = new QGraphicsSimpleTextItem(g_dayNameShort(k + 1), this);
        const QRectF rectLabel = pLabel->boundingRect();
        pLabel->setPos(k * nColumnWidth + (nColumnWidth - rectLabel.width()) / 2,
                       (nHeaderHeight - rectLabel.height()) / 2);
        m_listDayLabels << pLabel;
    }

    const QDate first(m_date.year(), m_date.month(), 1);
    // The number of days shown from the previous month, 0 for a month starting on Monday and 6 for
    // one starting on Sunday.
    const int nLead = first.dayOfWeek() - 1;
    const int nDays = first.daysInMonth();
    QDate day = first.addDays(-nLead);
    bool bLeading = true;
    int j = 0;
    for (int r = 0; r < c_nWeeks; ++r)
    {
        for (int c = 0; c < c_nWeekDays; ++c, day = day.addDays(1))
        {
            ++j;
            // j counts cells from 1. A 30-day month starting on Wednesday has nLead = 2, so cells
            // 1 and 2 are grayed, 3 to 32 are its own days and 33 to 42 are grayed again.
            const bool bGrayed = j <= nLead || j > nLead + nDays;
            if (!bGrayed)
                bLeading = false;
            auto* pButton =
                new CCalendarButton(CCalendarDate(day, QLM::CS_DAY), nColumnWidth, nRowHeight, this, bGrayed);
            pButton->setPos(c * nColumnWidth, nHeaderHeight + r * nRowHeight);
            _setupButton(pButton, true, bLeading, pView);
        }
    }
}

// Cells of the page's own period report clicks to the view, while a double click above day level
// goes through the page, which adds the cell's rectangle for the zoom. Grayed cells turn the page
// on either kind of click.
void CCalendarBody::_setupButton(CCalendarButton* pButton, bool bSelectable, bool bLeading, QWidget* pView)
{
    m_listButtons << pButton;
    if (!pButton->isGrayed())
    {
        if (pView)
            VERIFY(g_connect(pButton, SIGNAL(signal_clicked()), pView, SLOT(slot_ItemClicked())));
        // A day has nothing to zoom into: its double click selects like a click.
        if (pButton->date().state() == QLM::CS_DAY)
        {
            if (pView)
                VERIFY(g_connect(pButton, SIGNAL(signal_doubleClicked()), pView, SLOT(slot_ItemClicked())));
        }
        else
            VERIFY(g_connect(pButton, SIGNAL(signal_doubleClicked()), this, SLOT(slot_buttonClicked())));
    }
    else if (pView)
    {
        const char* szSlot = bLeading ? SLOT(slot_clickedLeftButton()) : SLOT(slot_clickedRightButton());
        VERIFY(g_connect(pButton, SIGNAL(signal_clicked()), pView, szSlot));
        VERIFY(g_connect(pButton, SIGNAL(signal_doubleClicked()), pView, szSlot));
    }
    // A cell without photos cannot be selected. A grayed cell with photos can, although clicking
    // it turns the page.
    pButton->setFlag(QGraphicsItem::ItemIsSelectable, bSelectable && !pButton->folders().isEmpty());
}

CCalendarButton* CCalendarBody::buttonByDate(const CCalendarDate& date) const
{
    for (CCalendarButton* pButton : m_listButtons)
        if (pButton->date() == date)
            return pButton;
    return nullptr;
}

QRectF CCalendarBody::rectByDate(const CCalendarDate& date) const
{
    const CCalendarButton* pButton = buttonByDate(date);
    if (pButton && pButton->date().contains(date))
        return pButton->mapRectToScene(pButton->boundingRect());
    // No cell matched: the first cell serves as a substitute so that the caller still gets a
    // usable rectangle, and a page without cells gives a null one.
    ASSERT(0);
    if (m_listButtons.isEmpty())
        return QRectF();
    const CCalendarButton* pFirst = m_listButtons.first();
    return pFirst->mapRectToScene(pFirst->boundingRect());
}

CCalendarDate CCalendarBody::firstActiveDate() const
{
    for (const CCalendarButton* pButton : m_listButtons)
        if (!pButton->isGrayed())
            return pButton->date();
    return CCalendarDate();
}

bool CCalendarBody::setCurrentDate(const CCalendarDate& date)
{
    bool bFound = false;
    // The loop does not stop at a match, since the remaining cells must still lose their old
    // frame.
    for (CCalendarButton* pButton : std::as_const(m_listButtons))
    {
        const bool bCurrent = pButton->date() == date;
        pButton->setCurrent(bCurrent);
        bFound = bFound || bCurrent;
    }
    return bFound;
}

void CCalendarBody::selectDates(QList<CCalendarDate> lstDates)
{
    QGraphicsScene* pScene = scene();
    if (!pScene)
        return;
    pScene->clearSelection();
    for (CCalendarButton* pButton : std::as_const(m_listButtons))
    {
        // The list's element stands on the left: a month in the list holds each of its days.
        if (!pButton->folders().isEmpty() && lstDates.contains(pButton->date()))
        {
            // The flag was set when the cell was created and may be outdated if photos arrived
            // later; Qt ignores setSelected(true) on an item that is not selectable.
            pButton->setFlag(QGraphicsItem::ItemIsSelectable, true);
            pButton->setSelected(true);
        }
    }
}

QList<CCalendarDate> CCalendarBody::selectedDates() const
{
    QList<CCalendarDate> lstDates;
    for (const CCalendarButton* pButton : m_listButtons)
        if (pButton->isSelected())
            lstDates << pButton->date();
    return lstDates;
}

void CCalendarBody::slot_folderChanged()
{
    m_bRefreshPending = false;
    bool bReset = false;
    // The call stands left of the || on purpose: the other way round, the first true would
    // short-circuit and the remaining cells would keep their old folders. One true is enough for
    // the signal below.
    for (CCalendarButton* pButton : std::as_const(m_listButtons))
        bReset = pButton->resetFoldersList() || bReset;
    // The lookup may have brought other folders, so the subscriptions follow the cells after each
    // refresh.
    _listenToCells();
    if (bReset)
        emit signal_resetSelection();
    update();
}

void CCalendarBody::slot_buttonClicked()
{
    auto* pButton = qobject_cast<CCalendarButton*>(sender());
    if (!pButton || pButton->folders().isEmpty())
        return;
    // A cell's position is relative to the page, so the page, not the cell, maps the rectangle to
    // the scene.
    const QRectF rect = mapRectToScene(QRectF(pButton->pos(), pButton->size()));
    emit signal_ZoomIn(rect, pButton->date(), true);
}
