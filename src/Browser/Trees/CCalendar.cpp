/*
 * Draws a calendar of folders as a graphics scene: a strip with two arrows and a header above one
 * page of cells. m_eState holds the zoom and m_date the period shown; a page change sets them
 * first, builds a second page and header, and lets the timeline blend old and new until
 * slot_AnimFinished drops the old pair. The selection is kept in m_listSelectedDates, apart from
 * the pages, so it outlasts them. Clicks, selectFolder and restoreState start one short timer,
 * whose timeout turns the selected dates into folders and emits them.
 */
#include "Trees/CCalendar.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTransform>

#include "CAnimationTimer.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Trees/CCalendarBody.h"
#include "Trees/CCalendarButton.h"
#include "Trees/CCalendarScene.h"
#include "Trees/FoldersList.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
constexpr int c_nAnimationMs = 400;
constexpr int c_nQuadraticCurve = 8;
constexpr int c_nEmitDelayMs = 100;
// The two percentages are shares of the view: the page's part of the height and the header's part
// of the width. _rebuildItems derives the other sizes from them.
constexpr int c_nPagePercent = 80;
constexpr int c_nHeaderPercent = 70;
constexpr int c_nFirstYear = 1900;
// The strip lies above the pages, which use z 0 and 1, because a zoom scales the coarser page far
// beyond its own area and would otherwise cover the buttons.
constexpr int c_nHeaderZ = 100;
constexpr int c_nIncomingHeaderZ = 101;
const QColor c_background(220, 247, 211);

// Null means the system date.
QDate (*s_pToday)() = nullptr;

QDate today()
{
    return s_pToday ? s_pToday() : QDate::currentDate();
}

// Keeps the QDate part of each entry and drops its level; used for the log output of selectFolder.
QList<QDate> plainDates(const QList<CCalendarDate>& lstDates)
{
    QList<QDate> lst;
    for (const CCalendarDate& date : lstDates)
        lst << date;
    return lst;
}

// Compares the stored type exactly, because QVariant would also convert a text such as "5" to a
// number and restoreState has to refuse that.
bool isInt(const QVariant& value)
{
    return value.typeId() == QMetaType::Int;
}

bool isDate(const QVariant& value)
{
    return value.typeId() == QMetaType::QDate;
}
} // namespace

// Shared by all calendars but read in the constructor, so it has to be set before a calendar is
// created; an existing one keeps its date. Null returns to the system date.
void CCalendar::setTodaySource(QDate (*pToday)())
{
    s_pToday = pToday;
}

CCalendar::CCalendar(QWidget* pParent) : QGraphicsView(pParent)
{
    m_date = today();
    m_date.setState(QLM::CS_DECADE);

    m_pScene = new CCalendarScene(0, 0, width(), height());
    setScene(m_pScene);
    // Runs before the timeline exists, which is why _rebuildItems tests m_pTimeLine. The first
    // page needs no animation.
    _rebuildItems();

    m_pTimeLine = new CTimeLine(c_nAnimationMs, this);
    m_pTimeLine->setCurveType(c_nQuadraticCurve);
    VERIFY(g_connect(m_pTimeLine, SIGNAL(signal_valueChanged(qreal)), this, SLOT(slot_Animation(qreal))));
    VERIFY(g_connect(m_pTimeLine, SIGNAL(signal_finished()), this, SLOT(slot_AnimFinished())));

    setBackgroundBrush(c_background);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumSize(150, 140);

    // Single shot with a restart on each start(): several selection changes less than 100 ms apart
    // end in one emission.
    m_timerEmitter.setSingleShot(true);
    m_timerEmitter.setInterval(c_nEmitDelayMs);
    VERIFY(g_connect(&m_timerEmitter, SIGNAL(timeout()), this, SLOT(slot_NeedEmitSlected())));
}

// Both sources of late slot calls, the emit timer and the timeline, are stopped before the items
// they work on are deleted. The view does not own its scene, so the scene is detached and deleted
// here, after the items.
CCalendar::~CCalendar()
{
    m_timerEmitter.stop();
    if (m_pTimeLine)
        m_pTimeLine->stop();
    _deleteBody(m_pBody);
    _deleteItem(m_pLeft);
    _deleteItem(m_pRight);
    _deleteItem(m_pHeader);
    // The incoming page and header of a running change go with the scene.
    m_pBodyNext = nullptr;
    m_pHeaderNext = nullptr;
    setScene(nullptr);
    delete m_pScene;
    m_pScene = nullptr;
    delete m_pTimeLine;
    m_pTimeLine = nullptr;
}

// Takes the pointer by reference and nulls it, since the rest of the class reads null as "no such
// item". The scene test is there because removeItem expects an item of that very scene.
void CCalendar::_deleteItem(CCalendarButton*& pItem)
{
    if (!pItem)
        return;
    if (m_pScene && pItem->scene() == m_pScene)
        m_pScene->removeItem(pItem);
    delete pItem;
    pItem = nullptr;
}

// The same for a page. The null left in m_pBody also tells makeNewBody to install the next page at
// once.
void CCalendar::_deleteBody(CCalendarBody*& pBody)
{
    if (!pBody)
        return;
    if (m_pScene && pBody->scene() == m_pScene)
        m_pScene->removeItem(pBody);
    delete pBody;
    pBody = nullptr;
}

// ---- Items ----

void CCalendar::_rebuildItems()
{
    if (m_pTimeLine && m_pTimeLine->isRunning())
        m_pTimeLine->stop();
    _deleteBody(m_pBody);
    _deleteItem(m_pLeft);
    _deleteItem(m_pRight);
    _deleteItem(m_pHeader);
    _deleteItem(m_pHeaderNext);

    // Example for a view of 200 x 200: h is 160, so the page is 198 x 159 at y 39 under a strip 39
    // high. The header is 140 wide and each arrow (200 - 140) / 2 - 1 = 29, which puts the header
    // at x 29 and the right arrow at 169, ending at 198 like the page.
    const int W = width();
    const int H = height();
    const int h = H * c_nPagePercent / 100;
    m_nBodyWidth = W - 2;
    m_nBodyHeight = h - 1;
    m_nBodyLeft = 0;
    m_nBodyTop = H - h - 1;

    // m_pBody is null by now, so the new page becomes the current one directly instead of waiting
    // as the incoming page.
    makeNewBody();
    if (m_pBody)
        m_pBody->setPos(m_nBodyLeft, m_nBodyTop);

    const int nHeaderWidth = W * c_nHeaderPercent / 100;
    const int nStripHeight = H - h - 1;
    const int nArrowWidth = (W - nHeaderWidth) / 2 - 1;
    CSettings& settings = CSettings::getInstance();
    m_pLeft = new CCalendarButton(settings.pixmap(CSettings::IMG_BNT_ARROW_LEFT),
                                  settings.pixmap(CSettings::IMG_BNT_ARROW_LEFT_H), nArrowWidth, nStripHeight, nullptr);
    m_pLeft->setPos(0, 0);
    m_pHeader = new CCalendarButton(m_date.text(true), nHeaderWidth, nStripHeight, nullptr);
    m_pHeader->setPos(nArrowWidth, 0);
    m_pRight =
        new CCalendarButton(settings.pixmap(CSettings::IMG_BNT_ARROW_RIGHT),
                            settings.pixmap(CSettings::IMG_BNT_ARROW_RIGHT_H), nArrowWidth, nStripHeight, nullptr);
    m_pRight->setPos(nArrowWidth + nHeaderWidth, 0);
    for (CCalendarButton* pItem : {m_pLeft, m_pHeader, m_pRight})
    {
        pItem->setZValue(c_nHeaderZ);
        pItem->setCursor(Qt::PointingHandCursor);
    }
    _connectItems();
    for (CCalendarButton* pItem : {m_pLeft, m_pHeader, m_pRight})
        m_pScene->addItem(pItem);
    // Has to follow the loop above: on the decade page it replaces the header's hand cursor by the
    // plain arrow, as there is no further level to go up to.
    _updateHints(m_pHeader);
    viewport()->update();
}

// A double click leads to the same slot as a click, so the second press of a quick pair counts as
// a step of its own, unless a page change is still running and the slot drops it.
void CCalendar::_connectItems()
{
    VERIFY(g_connect(m_pLeft, SIGNAL(signal_clicked()), this, SLOT(slot_clickedLeftButton())));
    VERIFY(g_connect(m_pLeft, SIGNAL(signal_doubleClicked()), this, SLOT(slot_clickedLeftButton())));
    VERIFY(g_connect(m_pRight, SIGNAL(signal_clicked()), this, SLOT(slot_clickedRightButton())));
    VERIFY(g_connect(m_pRight, SIGNAL(signal_doubleClicked()), this, SLOT(slot_clickedRightButton())));
    VERIFY(g_connect(m_pHeader, SIGNAL(signal_clicked()), this, SLOT(slot_clickedHeader())));
    VERIFY(g_connect(m_pHeader, SIGNAL(signal_doubleClicked()), this, SLOT(slot_clickedHeader())));
}

// Items get their size when they are created, so a new view size means building them again. The
// scene rectangle follows the widget, which keeps scene coordinates equal to view pixels.
void CCalendar::resizeEvent(QResizeEvent* pEvent)
{
    QGraphicsView::resizeEvent(pEvent);
    m_pScene->setSceneRect(0, 0, width(), height());
    _rebuildItems();
}

// Builds a page from m_eState, m_date and the body size, so callers set these first. With no
// current page the result goes to m_pBody; otherwise it stays in m_pBodyNext, and the caller
// places it and starts the timeline.
void CCalendar::makeNewBody()
{
    if (m_pBodyNext)
    {
        ASSERT(m_pBodyNext == NULL);
        _deleteBody(m_pBodyNext);
    }
    m_pBodyNext = new CCalendarBody(m_eState, m_date, m_nBodyWidth, m_nBodyHeight, nullptr, this);
    // The outgoing page must not ask for another zoom while it is being replaced.
    if (m_pBody)
        g_disconnect(m_pBody, SIGNAL(signal_ZoomIn(QRectF, CCalendarDate, bool)), this,
                     SLOT(slot_ZoomIn(QRectF, CCalendarDate, bool)));
    VERIFY(g_connect(m_pBodyNext, SIGNAL(signal_ZoomIn(QRectF, CCalendarDate, bool)), this,
                     SLOT(slot_ZoomIn(QRectF, CCalendarDate, bool))));
    VERIFY(g_connect(m_pBodyNext, SIGNAL(signal_resetSelection()), this, SLOT(slot_resetSelection())));
    // The current cell is kept if the new page has it; otherwise it moves to the page's first
    // active date, so that the keys have a cell to start from.
    if (!m_pBodyNext->setCurrentDate(m_dateCurrent))
    {
        m_dateCurrent = m_pBodyNext->firstActiveDate();
        m_pBodyNext->setCurrentDate(m_dateCurrent);
    }
    m_pScene->addItem(m_pBodyNext);
    m_pBodyNext->selectDates(m_listSelectedDates);
    if (!m_pBody)
    {
        m_pBody = m_pBodyNext;
        m_pBodyNext = nullptr;
    }
}

// Reads m_eState and m_date, so it is called after both have changed. During a page change pHeader
// is the incoming header, because m_pHeader is about to be deleted; the arrows stay and get the
// names of the new neighbours.
void CCalendar::_updateHints(CCalendarButton* pHeader)
{
    if (pHeader)
    {
        if (m_eState == QLM::CS_DECADE)
        {
            pHeader->setToolTip(QString());
            pHeader->setCursor(Qt::ArrowCursor);
        }
        else
        {
            pHeader->setCursor(Qt::PointingHandCursor);
            if (m_eState == QLM::CS_YEAR)
                pHeader->setToolTip(tr("Кликните, чтобы перейти к выбору года"));
            else if (m_eState == QLM::CS_MONTH)
                pHeader->setToolTip(tr("Кликните, чтобы перейти к выбору месяца"));
            else
                pHeader->setToolTip(tr("На уровень выше"));
        }
    }
    const QString strSuffix = m_eState == QLM::CS_YEAR ? tr(" год") : QString();
    CCalendarDate previous = m_date;
    if (m_pLeft && previous.addPeriods(-1))
        m_pLeft->setToolTip(previous.text(true) + strSuffix);
    CCalendarDate next = m_date;
    if (m_pRight && next.addPeriods(1))
        m_pRight->setToolTip(next.text(true) + strSuffix);
}

// The new header takes the size and place of the old one and starts fully transparent;
// slot_Animation cross-fades the two. Its clicks are connected in slot_AnimFinished, once it has
// become the current header.
void CCalendar::_makeNextHeader()
{
    int nWidth = 0;
    int nHeight = 0;
    QPointF ptHeader;
    if (m_pHeader)
    {
        nWidth = int(m_pHeader->boundingRect().width());
        nHeight = int(m_pHeader->boundingRect().height());
        ptHeader = m_pHeader->pos();
    }
    m_pHeaderNext = new CCalendarButton(m_date.text(true), nWidth, nHeight, nullptr);
    m_pHeaderNext->setPos(ptHeader);
    m_pHeaderNext->setZValue(c_nIncomingHeaderZ);
    m_pHeaderNext->setItemOpacity(0);
    m_pScene->addItem(m_pHeaderNext);
}

// ---- Page changes ----

void CCalendar::slot_clickedLeftButton()
{
    if (g_bLogging)
        qDebug() << "left button";
    _startAnimLeftRight(ANIM_BACK);
}

void CCalendar::slot_clickedRightButton()
{
    if (g_bLogging)
        qDebug() << "right button";
    _startAnimLeftRight(ANIM_FORWARD);
}

void CCalendar::_startAnimLeftRight(int nDirection)
{
    // There is room for one incoming page and header, so a step asked for during a change is
    // dropped, not queued.
    if (m_pTimeLine->isRunning())
    {
        if (g_bLogging)
            qDebug() << "_startAnimLeftRight die - animation in progress ";
        return;
    }
    // A grayed cell of the neighbouring period pages there and becomes the current cell.
    if (auto* pCell = qobject_cast<CCalendarButton*>(sender()); pCell && pCell->date().state() != QLM::CS_NONE)
        m_dateCurrent = pCell->date();
    if (!m_pBody)
        return;
    m_nAnimType = nDirection;
    CCalendarDate date = m_date;
    // The step is tried on a copy, so a refused one leaves m_date and the page untouched. A page
    // whose first year is 1899 is refused, one that starts in 1900 is shown.
    if (!date.addPeriods(nDirection == ANIM_BACK ? -1 : 1) || date.firstYear() < c_nFirstYear)
    {
        if (m_pLeft)
            m_pLeft->setToolTip(QString());
        return;
    }
    // Set before the next two calls, which take the header text and the page's period from it.
    m_date = date;
    _makeNextHeader();
    makeNewBody();
    // The new page starts one page width outside, on the left when going back and on the right
    // when going forward.
    const int nOffset = nDirection == ANIM_BACK ? -m_nBodyWidth : m_nBodyWidth;
    m_pBodyNext->setPos(m_nBodyLeft + nOffset, m_nBodyTop);
    _updateHints(m_pHeaderNext);
    m_pTimeLine->start();
    viewport()->update();
}

void CCalendar::slot_clickedHeader()
{
    if (!m_pBody)
        return;
    CCalendarDate date = m_date;
    // The date's level moves up together with the page: from a month page the header then names
    // the year. On the decade page the level computed here is not stored, because slot_ZoomIn
    // returns before it takes the date.
    date.setState(QLM::CALENDAR_STATE(qMax(int(QLM::CS_CENTURY), int(m_date.state()) - 1)));
    slot_ZoomIn(QRectF(), date, false);
}

// Moves one level in or out and sets up the animation. rect is the cell zoomed into and counts for
// bZoomIn only; for zooming out the cell is looked up on the new page.
void CCalendar::slot_ZoomIn(QRectF rect, CCalendarDate date, bool bZoomIn)
{
    if (m_pTimeLine->isRunning())
    {
        if (g_bLogging)
            qDebug() << "zoomIn die - animation in progress ";
        return;
    }
    const int nNext =
        bZoomIn ? qMin(int(m_eState) + 1, int(QLM::CS_MONTH)) : qMax(int(m_eState) - 1, int(QLM::CS_DECADE));
    // At the month page going in, or the decade page going out, the limit gives back the present
    // level and nothing changes.
    if (nNext == m_eState)
    {
        if (g_bLogging)
            qDebug().nospace() << "zoomIn die - already in state " << nNext;
        return;
    }
    m_eState = QLM::CALENDAR_STATE(nNext);
    if (g_bLogging)
        qDebug() << "zoomIn" << rect;
    m_nAnimType = bZoomIn ? ANIM_ZOOM_IN : ANIM_ZOOM_OUT;
    m_date = date;
    _makeNextHeader();
    makeNewBody();
    m_pBodyNext->setPos(m_nBodyLeft, m_nBodyTop);
    if (bZoomIn)
    {
        // The finer page lies on top in both directions: it is the new page when zooming in and
        // the old one when zooming out.
        m_pBodyNext->setZValue(1);
        m_rectZoom = rect;
    }
    else
    {
        m_pBody->setZValue(1);
        // The cell that stands for the old page on the new, coarser one; the old page shrinks into
        // it. It needs the new page built and placed, hence its position after setPos.
        m_rectZoom = m_pBodyNext->rectByDate(m_pBody->date());
    }
    _updateHints(m_pHeaderNext);
    m_pTimeLine->start();
    viewport()->update();
}

// One tick of a page change, with v running from 0 (old page) to 1 (new page). It computes
// positions from v alone and keeps nothing between ticks.
void CCalendar::slot_Animation(qreal v)
{
    if (!m_pBody || !m_pBodyNext)
    {
        m_pTimeLine->stop();
        return;
    }
    const qreal W = m_nBodyWidth;
    switch (m_nAnimType)
    {
    // Both pages move together, edge to edge. With W 200 and v 0.25 the old page is at 50 and the
    // new one at -150, relative to the body's left edge.
    case ANIM_BACK:
        m_pBody->setPos(int(m_nBodyLeft + W * v), m_nBodyTop);
        m_pBodyNext->setPos(int(m_nBodyLeft + (W * v - W)), m_nBodyTop);
        break;
    case ANIM_FORWARD:
        m_pBody->setPos(int(m_nBodyLeft - W * v), m_nBodyTop);
        m_pBodyNext->setPos(int(m_nBodyLeft + (W - W * v)), m_nBodyTop);
        break;
    case ANIM_ZOOM_IN:
    case ANIM_ZOOM_OUT:
    {
        m_pBody->setItemOpacity(1 - v);
        m_pBodyNext->setItemOpacity(v);
        const bool bIn = m_nAnimType == ANIM_ZOOM_IN;
        const QRectF& R = m_rectZoom;
        // a tells how far the finer page is shrunk into its cell: 1 means it fills just the cell,
        // 0 that it has full size. Zooming in runs it from 1 to 0, zooming out from 0 to 1, so one
        // set of formulas serves both.
        const qreal a = bIn ? 1 - v : v;
        // P is the finer page, the one that fits into the cell; Q the coarser one around it.
        CCalendarBody* P = bIn ? m_pBodyNext : m_pBody;
        CCalendarBody* Q = bIn ? m_pBody : m_pBodyNext;
        const QRectF rectP = P->boundingRect();
        // Without a usable cell the pages just cross-fade; the cell's sides are divisors below.
        if (rectP.width() <= 0 || rectP.height() <= 0 || R.width() <= 0 || R.height() <= 0)
            break;
        // Example across, both pages at 0 and 300 wide, cell 75 wide at 150, a = 0.5: sx is 0.25,
        // sx1 0.625 and dx 75, so P covers 75 to 262.5. sx2 is 300 * 0.625 / 75 = 2.5 and dx2 is
        // 75 - 150 * 2.5 = -300, which puts the cell's left edge at -300 + 375 = 75 and makes it
        // 187.5 wide, exactly under P.
        const qreal sx = R.width() / rectP.width();
        const qreal sy = R.height() / rectP.height();
        const qreal dx = (R.left() - m_pBodyNext->pos().x()) * a;
        const qreal dy = (R.top() - m_pBodyNext->pos().y()) * a;
        const qreal sx1 = sx + (1 - sx) * (1 - a);
        const qreal sy1 = sy + (1 - sy) * (1 - a);
        P->setTransform(QTransform().translate(dx, dy).scale(sx1, sy1));
        const qreal sx2 = rectP.width() * sx1 / R.width();
        const qreal sy2 = rectP.height() * sy1 / R.height();
        const qreal dx2 = dx - (R.left() - Q->pos().x()) * sx2;
        const qreal dy2 = dy - (R.top() - Q->pos().y()) * sy2;
        Q->setTransform(QTransform().translate(dx2, dy2).scale(sx2, sy2));
        break;
    }
    default:
        break;
    }
    if (m_pHeaderNext)
    {
        m_pHeaderNext->setItemOpacity(v);
        if (m_pHeader)
            m_pHeader->setItemOpacity(1 - v);
    }
    m_pScene->update();
}

// Ends a page change: the old page and header are deleted and the incoming ones take their places,
// with the z value, opacity and connections of a resting page.
void CCalendar::slot_AnimFinished()
{
    if (!m_pBody || !m_pBodyNext)
        return;
    if (g_bLogging)
        qDebug() << "anim finished";
    _deleteBody(m_pBody);
    _deleteItem(m_pHeader);
    if (m_pHeaderNext)
    {
        m_pHeader = m_pHeaderNext;
        m_pHeaderNext = nullptr;
        m_pHeader->setZValue(c_nHeaderZ);
        m_pHeader->setItemOpacity(1);
        VERIFY(g_connect(m_pHeader, SIGNAL(signal_clicked()), this, SLOT(slot_clickedHeader())));
        VERIFY(g_connect(m_pHeader, SIGNAL(signal_doubleClicked()), this, SLOT(slot_clickedHeader())));
    }
    m_pBody = m_pBodyNext;
    m_pBodyNext = nullptr;
    m_pBody->setZValue(0);
    m_pBody->setItemOpacity(1);
    // The last tick left the transform at the identity up to rounding; the page stays put exactly.
    m_pBody->setTransform(QTransform());
    m_pScene->update();
}

// ---- Keys ----

void CCalendar::keyPressEvent(QKeyEvent* pEvent)
{
    // Accepted whatever the key is, so keys neither scroll the view nor travel on to the parent.
    pEvent->accept();
    CCalendarBody* pBody = _activeBody();
    if (!pBody)
        return;
    const int nKey = pEvent->key();
    if (nKey == Qt::Key_Space || nKey == Qt::Key_Return || nKey == Qt::Key_Enter)
    {
        if (CCalendarButton* pCell = pBody->buttonByDate(m_dateCurrent))
            pCell->click();
        return;
    }
    const bool bMonth = m_eState == QLM::CS_MONTH;
    // n counts cells, as m_dateCurrent has the level of a cell, one finer than the page: days on a
    // month page, months on a year page, years on a decade page. Up and Down move by one row, 7
    // days or 4 cells; the page keys by 6 weeks or 3 rows of 4.
    int n = 0;
    switch (nKey)
    {
    case Qt::Key_Left:
        n = -1;
        break;
    case Qt::Key_Right:
        n = 1;
        break;
    case Qt::Key_Up:
        n = bMonth ? -7 : -4;
        break;
    case Qt::Key_Down:
        n = bMonth ? 7 : 4;
        break;
    case Qt::Key_PageUp:
        n = bMonth ? -42 : -12;
        break;
    case Qt::Key_PageDown:
        n = bMonth ? 42 : 12;
        break;
    case Qt::Key_Home:
        // From the 17th this gives -16, the 1st of the month. End in February 2024 gives 29 - 17 =
        // 12, the 29th.
        if (bMonth)
            n = -(m_dateCurrent.day() - 1);
        else if (m_eState == QLM::CS_YEAR)
            n = -(m_dateCurrent.month() - 1);
        else
            n = m_date.firstYear() - m_dateCurrent.year();
        break;
    case Qt::Key_End:
        if (bMonth)
            n = QDate(m_date.year(), m_date.month(), 1).daysInMonth() - m_dateCurrent.day();
        else if (m_eState == QLM::CS_YEAR)
            n = 12 - m_dateCurrent.month();
        else
            n = m_date.lastYear() - m_dateCurrent.year();
        break;
    default:
        break;
    }
    m_dateCurrent.addPeriods(n);
    // False means the date has left the page, so the page turns in the direction of the move. The
    // slots are called directly here, sender() is no cell, and the date just computed is kept for
    // makeNewBody to mark.
    if (pBody->setCurrentDate(m_dateCurrent))
        return;
    if (n > 0)
        slot_clickedRightButton();
    else
        slot_clickedLeftButton();
}

// ---- Selection ----

void CCalendar::slot_ItemClicked()
{
    // Cells without folders cannot be selected. Ctrl toggles the date and wins over Shift; Shift
    // alone leaves the list as it is and moves the current cell; a plain click replaces the
    // selection.
    auto* pCell = qobject_cast<CCalendarButton*>(sender());
    if (!pCell || pCell->folders().isEmpty())
        return;
    const CCalendarDate date = pCell->date();
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    if (modifiers.testFlag(Qt::ControlModifier))
    {
        if (m_listSelectedDates.contains(date))
            m_listSelectedDates.removeAll(date);
        else
            m_listSelectedDates << date;
    }
    else if (!modifiers.testFlag(Qt::ShiftModifier))
        m_listSelectedDates = {date};
    m_dateCurrent = date;
    if (CCalendarBody* pBody = _activeBody())
    {
        pBody->setCurrentDate(m_dateCurrent);
        pBody->selectDates(m_listSelectedDates);
    }
    m_timerEmitter.start();
}

void CCalendar::slot_NeedEmitSlected()
{
    // A page asked for by selectFolder is built here and not there, so a series of calls costs one
    // rebuild.
    if (m_bNeedRebuild)
    {
        _rebuildItems();
        m_bNeedRebuild = false;
    }
    CContentProvider& provider = CContentProvider::getInstance();
    // Folders are looked up at emission time from the dates selected by then.
    FoldersList lstFolders;
    for (const CCalendarDate& date : std::as_const(m_listSelectedDates))
        lstFolders << provider.caledarFoldersByDate(&date);
    emit signal_foldersSelected(QVariant::fromValue(lstFolders));
}

// The opposite direction to selectDates: here the page's own selection is taken over into the
// list.
void CCalendar::slot_resetSelection()
{
    if (CCalendarBody* pBody = _activeBody())
        m_listSelectedDates = pBody->selectedDates();
    m_timerEmitter.start();
}

// ---- Navigator ----

bool CCalendar::selectFolder(const FolderItemContainer& folder, bool bReplace, bool /*bEdit*/, bool /*bReload*/)
{
    CContentProvider& provider = CContentProvider::getInstance();
    if (!provider.folderExists(folder))
        return false;
    if (folder.isEmpty() || folder->type() != COvideraDB::FT_CALENDAR)
    {
        ASSERT(0);
        return false;
    }
    const FolderItemContainer root = provider.rootFolders(COvideraDB::FT_CALENDAR);
    // When there is no root folder, the type number stands in as the id at which the climb ends.
    const quint64 nRootId = root.isEmpty() ? quint64(COvideraDB::FT_CALENDAR) : root->id();
    // The folder and its calendar ancestors, the year first.
    QList<FolderItemContainer> lstChain{folder};
    for (FolderItemContainer item = folder;;)
    {
        const FolderItemContainer parent = item->parent();
        if (parent.isEmpty() || lstChain.size() > 3)
        {
            ASSERT(0);
            return false;
        }
        if (parent->id() == nRootId)
            break;
        lstChain.prepend(parent);
        item = parent;
    }
    if (lstChain.size() > 3)
    {
        ASSERT(0);
        return false;
    }
    // A missing month or day counts as 1, which gives a valid date for the shorter chains. The
    // folder names must be plain numbers: 2024 / 5 becomes 1 May 2024.
    int anNumbers[3] = {0, 1, 1};
    for (int i = 0; i < lstChain.size(); ++i)
    {
        bool bOk = false;
        anNumbers[i] = lstChain[i]->dbName().toInt(&bOk);
        if (!bOk)
        {
            ASSERT(0);
            return false;
        }
    }
    // Both tables are indexed by depth: a folder is a cell on the page one level coarser. A chain
    // of two, year and month, has depth 1: the date gets month level and is shown on the year
    // page.
    static const QLM::CALENDAR_STATE c_aeZoom[3] = {QLM::CS_DECADE, QLM::CS_YEAR, QLM::CS_MONTH};
    static const QLM::CALENDAR_STATE c_aeLevel[3] = {QLM::CS_YEAR, QLM::CS_MONTH, QLM::CS_DAY};
    const int nDepth = int(lstChain.size()) - 1;
    const QDate plain(anNumbers[0], anNumbers[1], anNumbers[2]);
    if (!plain.isValid())
    {
        ASSERT(0);
        return false;
    }
    const CCalendarDate date(plain, c_aeLevel[nDepth]);
    m_date = date;
    m_date.setState(c_aeZoom[nDepth]);
    m_eState = c_aeZoom[nDepth];
    // The page of the folder is shown at the next emission, also when the folder is selected already: the
    // user asked to see it. The selection and the answer stay as they are then.
    m_bNeedRebuild = true;
    for (const CCalendarDate& selected : std::as_const(m_listSelectedDates))
    {
        if (selected == date)
        {
            m_timerEmitter.start();
            return false;
        }
    }
    if (bReplace)
        m_listSelectedDates.clear();
    m_listSelectedDates << date;
    if (g_bLogging)
        qDebug() << "m_listSelectedDates " << plainDates(m_listSelectedDates);
    m_timerEmitter.start();
    return true;
}

int CCalendar::folderType()
{
    return COvideraDB::FT_CALENDAR;
}

// Does not start the timer, so this method announces nothing itself; an emission already pending
// reads the list at its timeout.
void CCalendar::clearSelection()
{
    m_listSelectedDates.clear();
    if (!m_pScene)
    {
        ASSERT(m_pScene);
        return;
    }
    m_pScene->clearSelection();
}

void CCalendar::refresh()
{
    if (m_pBody)
        m_pBody->slot_folderChanged();
}

// Reads the list written by saveState: the count n, n pairs of date and level, then the page's
// date, its level and the zoom, 2n + 4 entries in all. With n = 2 that is 8 entries, the pairs at
// 1 to 4 and the page at 5 to 7. False means nothing was changed.
bool CCalendar::restoreState(const QVariant& state)
{
    const QVariantList lst = state.toList();
    if (lst.isEmpty() || !isInt(lst[0]))
    {
        ASSERT(0);
        return false;
    }
    // 64 bits wide, so that 2 * n + 4 cannot overflow for a huge count.
    const qint64 n = lst[0].toInt();
    // Everything is checked before anything changes: a negative count, a level out of range or a text
    // where a date belongs would read outside the list or build pages without cells.
    if (n < 0 || qint64(lst.size()) != 2 * n + 4)
    {
        ASSERT(0);
        return false;
    }
    const auto isLevel = [](const QVariant& value, int nMax)
    { return isInt(value) && value.toInt() >= int(QLM::CS_CENTURY) && value.toInt() <= nMax; };
    for (qint64 k = 0; k < n; ++k)
    {
        if (!isDate(lst[1 + 2 * k]) || !isLevel(lst[2 + 2 * k], QLM::CS_DAY))
        {
            ASSERT(0);
            return false;
        }
    }
    if (!isDate(lst[2 * n + 1]) || !isLevel(lst[2 * n + 2], QLM::CS_DAY) || !isLevel(lst[2 * n + 3], QLM::CS_MONTH))
    {
        ASSERT(0);
        return false;
    }

    for (qint64 k = 0; k < n; ++k)
    {
        const QDate dt = lst[1 + 2 * k].toDate();
        // An invalid date still has the type QDate and passes the checks above; such an entry is
        // skipped and the others are restored.
        if (!dt.isValid())
        {
            ASSERT(dt.isValid());
            continue;
        }
        const CCalendarDate date(dt, QLM::CALENDAR_STATE(lst[2 + 2 * k].toInt()));
        if (!m_listSelectedDates.contains(date))
            m_listSelectedDates << date;
    }
    const QDate dt = lst[2 * n + 1].toDate();
    // With an invalid page date the present page and zoom stay, while the selection read above is
    // kept.
    if (!dt.isValid())
        ASSERT(dt.isValid());
    else
    {
        m_date.setState(QLM::CALENDAR_STATE(lst[2 * n + 2].toInt()));
        m_date = dt;
        m_eState = QLM::CALENDAR_STATE(lst[2 * n + 3].toInt());
    }
    _rebuildItems();
    m_timerEmitter.start();
    return true;
}

QVariant CCalendar::saveState()
{
    QVariantList lst;
    lst << int(m_listSelectedDates.size());
    // The cast stores a plain QDate, the type restoreState insists on; the level follows as a
    // separate number.
    for (const CCalendarDate& date : std::as_const(m_listSelectedDates))
        lst << QVariant(static_cast<const QDate&>(date)) << int(date.state());
    lst << QVariant(static_cast<const QDate&>(m_date)) << int(m_date.state()) << int(m_eState);
    return lst;
}

bool CCalendar::isVisible()
{
    // The qualified name is needed: a bare isVisible() would call this method again without end.
    return QWidget::isVisible();
}
