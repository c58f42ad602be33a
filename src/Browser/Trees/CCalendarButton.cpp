/*
 * Draws a button of the date navigator and turns pointer events into signals with the help of
 * three timers. One delays a click until a double click can be ruled out, one polls the pointer
 * while the button counts as hovered, and one moves the fade position that paint() turns into
 * opacities. A button with a period also looks up its calendar folders, and the result decides its
 * background, cursor and tool tip. The constructors share _init(), which sets up the timers before
 * any event can arrive.
 */
#include "Trees/CCalendarButton.h"

#include <QCursor>
#include <QDebug>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

#include "CStyle.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "platform/PointerState.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
constexpr int c_nClickDelayMs = 200;
constexpr int c_nHoverPollMs = 30;
constexpr int c_nAnimationTickMs = 30;
// Ten steps of 30 ms make a full fade last about 300 ms.
constexpr int c_nAnimationSteps = 10;
constexpr qreal c_dRadius = 3;

// A picture centred in the rectangle, its corner truncated to whole pixels.
void drawCentred(QPainter* pPainter, const QRectF& rect, const QPixmap& pixmap)
{
    const int nLeft = int(rect.left() + (rect.width() - pixmap.width()) / 2);
    const int nTop = int(rect.top() + (rect.height() - pixmap.height()) / 2);
    pPainter->drawPixmap(nLeft, nTop, pixmap);
}
} // namespace

CCalendarButton::CCalendarButton(const QString& strText, int nWidth, int nHeight, CCalendarItem* pParent)
    : CCalendarItem(nWidth, nHeight, pParent), m_strText(strText)
{
    _init();
}

CCalendarButton::CCalendarButton(const QPixmap& pixmap, const QPixmap& pixmapHover, int nWidth, int nHeight,
                                 CCalendarItem* pParent)
    : CCalendarItem(nWidth, nHeight, pParent), m_pixmap(pixmap), m_pixmapHover(pixmapHover)
{
    _init();
}

CCalendarButton::CCalendarButton(const CCalendarDate& date, int nWidth, int nHeight, CCalendarItem* pParent,
                                 bool bGrayed)
    : CCalendarItem(nWidth, nHeight, pParent), m_date(date), m_strText(date.text(false)), m_bGrayed(bGrayed)
{
    // Runs once here so that the page finds the folders ready when it wires the cell and
    // subscribes to them.
    resetFoldersList();
    _init();
}

void CCalendarButton::_init()
{
    setAcceptHoverEvents(true);
    m_nHover = 0;
    m_timerClicked.setSingleShot(true);
    m_timerClicked.setInterval(c_nClickDelayMs);
    VERIFY(g_connect(&m_timerClicked, SIGNAL(timeout()), this, SLOT(slot_timerMouse())));
    // Single shot: slot_timerHover() starts it again as long as the pointer is inside, so polling
    // ends by itself.
    m_timerHover.setSingleShot(true);
    m_timerHover.setInterval(c_nHoverPollMs);
    VERIFY(g_connect(&m_timerHover, SIGNAL(timeout()), this, SLOT(slot_timerHover())));
    m_timerAnimation.setSingleShot(false);
    m_timerAnimation.setInterval(c_nAnimationTickMs);
    VERIFY(g_connect(&m_timerAnimation, SIGNAL(timeout()), this, SLOT(slot_timerAnimation())));
}

void CCalendarButton::setCurrent(bool bCurrent)
{
    m_bCurrent = bCurrent;
    update();
}

void CCalendarButton::click()
{
    // Skips the 200 ms wait, as a key press has no double click to wait for.
    emit signal_clicked();
}

bool CCalendarButton::resetFoldersList()
{
    // The header and the arrows have no period, so there is nothing to look up and their cursor
    // and tool tip stay as they are.
    if (m_date.state() == QLM::CS_NONE)
    {
        update();
        return true;
    }
    const bool bHadFolders = !m_listFolders.isEmpty();
    m_listFolders = CContentProvider::getInstance().caledarFoldersByDate(&m_date);
    // A cell that has just lost its folders must not stay selected, or selectedDates() would go on
    // reporting its period.
    if (bHadFolders && m_listFolders.isEmpty())
        setSelected(false);
    if (m_listFolders.isEmpty())
    {
        setCursor(Qt::ArrowCursor);
        update();
        return true;
    }

    // A period may be covered by several folders; the tool tip shows the sum of their photos.
    int cnt = 0;
    for (const FolderItemContainer& folder : std::as_const(m_listFolders))
        cnt += folder.getIface()->imagesCount();
    if (cnt == 0)
    {
        // Calendar folders outlive their last photo until the catalogue removes the empty ones.
        ASSERT(cnt);
        // Folders without photos are treated as no folders at all: with the list empty, the cell
        // is painted plain, does not zoom and offers nothing to listen to.
        m_listFolders.clear();
        setSelected(false);
        setCursor(Qt::ArrowCursor);
        update();
        return true;
    }

    QString strHint;
    switch (m_date.state())
    {
    // Days are the lowest level, so their tool tip gives the count without the double-click hint.
    case QLM::CS_DAY:
        break;
    case QLM::CS_YEAR:
        strHint = tr(". Кликните дважды, чтобы перейти к месяцам");
        break;
    case QLM::CS_DECADE:
        strHint = tr(". Кликните дважды, чтобы перейти к годам");
        break;
    case QLM::CS_MONTH:
        strHint = tr(". Кликните дважды, чтобы перейти к дням");
        break;
    default:
        strHint.clear();
        break;
    }
    if (m_date.state() != QLM::CS_CENTURY)
        setToolTip(QString::number(cnt) + g_pluralForm(cnt, tr(" фотографий"), tr(" фотография"), tr(" фотографии")) +
                   strHint);
    setCursor(Qt::PointingHandCursor);
    return false;
}

void CCalendarButton::_drawContent(QPainter* pPainter, const QRectF& r1, const QPixmap& pixmap) const
{
    // Text takes precedence over the picture. A button with text therefore draws the same words in
    // both halves of the fade and only the pen colour changes, while an arrow changes from one
    // picture to the other.
    if (!m_strText.isEmpty())
        g_drawSmoothText(pPainter, r1.toRect(), int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap), m_strText);
    else if (!pixmap.isNull())
        drawCentred(pPainter, r1, pixmap);
}

void CCalendarButton::paint(QPainter* pPainter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r0 = boundingRect();
    const QRectF r1 = r0.adjusted(1, 1, -1, -1);
    // QPainter::setOpacity() replaces the current value instead of multiplying it, so each later
    // change in this method has to include m_dOpacity itself.
    pPainter->setOpacity(m_dOpacity);

    // The page colour under every cell, so that a faded page does not show what lies behind it.
    pPainter->setPen(Qt::NoPen);
    pPainter->setBrush(QColor(220, 247, 211));
    pPainter->drawRect(r0);

    // Selection outranks the look of a cell with photos; a cell with neither keeps just the page
    // colour.
    if (isSelected())
    {
        pPainter->setPen(QColor(167, 235, 218));
        pPainter->setBrush(g_makeGradientBrush(QColor(191, 245, 195), QColor(167, 237, 192), r0.height()));
        pPainter->drawRoundedRect(r0, c_dRadius, c_dRadius, Qt::AbsoluteSize);
    }
    else if (!m_listFolders.isEmpty())
    {
        pPainter->setPen(QColor(167, 218, 183));
        pPainter->setBrush(g_makeGradientBrush(QColor(195, 233, 184), QColor(168, 205, 165), r0.height()));
        pPainter->drawRoundedRect(r0, c_dRadius, c_dRadius, Qt::AbsoluteSize);
    }

    pPainter->setPen(m_bGrayed ? QColor(151, 169, 145) : QColor(55, 55, 55));
    pPainter->setFont(CSettings::getInstance().value(CSettings::SETTING_FONT_100, QString()).value<QFont>());

    // The two looks cross-fade: at the middle of the fade both are drawn at half strength.
    if (m_nAnim < c_nAnimationSteps)
    {
        pPainter->setOpacity(m_dOpacity * (1.0 - qreal(m_nAnim) / c_nAnimationSteps));
        _drawContent(pPainter, r1, m_pixmap);
        pPainter->setOpacity(m_dOpacity);
    }
    if (m_nAnim > 0)
    {
        pPainter->setOpacity(m_dOpacity * qreal(m_nAnim) / c_nAnimationSteps);
        pPainter->setPen(QColor(85, 137, 128));
        _drawContent(pPainter, r1, m_pixmapHover);
        // The hover frame is for date cells; the header and the arrows change only their content.
        if (m_date.state() != QLM::CS_NONE)
        {
            pPainter->setPen(QColor(119, 166, 131));
            pPainter->setBrush(Qt::NoBrush);
            pPainter->drawRoundedRect(r1, c_dRadius, c_dRadius, Qt::AbsoluteSize);
        }
        pPainter->setOpacity(m_dOpacity);
    }

    // Drawn last and at the button's full opacity, so the frame stays on top in both looks.
    if (m_bCurrent)
    {
        pPainter->setPen(QPen(Qt::black, 1, Qt::DotLine));
        pPainter->setBrush(Qt::NoBrush);
        pPainter->drawRect(r1.adjusted(1, 1, -1, -1));
    }
}

void CCalendarButton::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    _hoverOn();
}

void CCalendarButton::hoverMoveEvent(QGraphicsSceneHoverEvent*)
{
    _hoverOn();
}

void CCalendarButton::_hoverOn()
{
    // Move events keep coming while the pointer is inside; without this exit each one would
    // restart the poll timer and push the check further back.
    if (m_nHover == 1)
        return;
    m_nHover = 1;
    m_timerHover.start();
    if (m_nAnim < c_nAnimationSteps)
    {
        // Only the direction changes. A fade that is still running out turns round at its present
        // position instead of jumping.
        m_nAnimStep = 1;
        if (!m_timerAnimation.isActive())
            m_timerAnimation.start();
    }
    update();
}

void CCalendarButton::_hoverOff()
{
    // A button already back at its plain look needs no timer.
    if (m_nAnim > 0)
    {
        m_nAnimStep = -1;
        if (!m_timerAnimation.isActive())
            m_timerAnimation.start();
    }
    m_nHover = 0;
    update();
}

void CCalendarButton::slot_timerHover()
{
    // Leave events are not reliable when the pointer leaves the view quickly: the item asks where the
    // pointer is as long as it thinks it is inside.
    if (m_nHover != 1)
        return;
    QGraphicsScene* pScene = scene();
    if (!pScene || pScene->views().isEmpty())
        return;
    QGraphicsView* pView = pScene->views().first();
    // The global pointer position is taken through the viewport into the scene, where it can be
    // compared with the button's rectangle.
    const QPoint ptView = pView->viewport()->mapFromGlobal(g_pointerState().ptGlobal);
    const QPoint ptScene = pView->mapToScene(ptView).toPoint();
    const QRect rectItem(mapToScene(QPointF(0, 0)).toPoint(), QSize(int(m_dWidth), int(m_dHeight)));
    if (rectItem.contains(ptScene))
        m_timerHover.start();
    else
        _hoverOff();
}

void CCalendarButton::slot_timerAnimation()
{
    // The step is +1 or -1. Leaving at position 4 gives 3, 2, 1, 0 and stops after four ticks,
    // about 120 ms; at either end the position is clamped and the timer stopped, so an idle button
    // causes no repaints.
    m_nAnim += m_nAnimStep;
    if (m_nAnim <= 0 && m_nAnimStep < 0)
    {
        m_nAnim = 0;
        m_nAnimStep = 0;
        m_timerAnimation.stop();
    }
    else if (m_nAnim > c_nAnimationSteps - 1 && m_nAnimStep > 0)
    {
        m_nAnim = c_nAnimationSteps;
        m_nAnimStep = 0;
        m_timerAnimation.stop();
    }
    update();
}

// The base class is not called, so Qt's own selection by mouse stays out of play and selecting is
// left to whoever receives the signals. The event stays accepted, which lets the button receive
// the release and the double click.
void CCalendarButton::mousePressEvent(QGraphicsSceneMouseEvent*)
{
    // The click waits: a second press within the delay is a double click, which cancels it.
    m_timerClicked.start();
}

// Empty for the same reason: the base version would change the scene's selection on release.
void CCalendarButton::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {}

void CCalendarButton::slot_timerMouse()
{
    emit signal_clicked();
}

void CCalendarButton::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*)
{
    if (g_bLogging)
        qDebug() << "CCalendarButton::mouseDoubleClickEvent";
    // Qt delivers the second press as a double click, not as another press. If it comes later than
    // 200 ms, the click has already been sent and listeners get both signals.
    if (m_timerClicked.isActive())
    {
        if (g_bLogging)
            qDebug() << "CCalendarButton::mouseDoubleClickEvent stop timer";
        m_timerClicked.stop();
    }
    emit signal_doubleClicked();
}
