/*
 * Rolls a list of interval texts open and shut, lights the item under the mouse and turns a click
 * into milliseconds. Two clocks drive the list: a time line sets the window's height during a
 * roll, and a 30 ms timer fades the items' levels. CWidgetBoxPopup places the list at its own
 * lower edge and starts the roll; a click comes back through signal_clicked to
 * slot_setCurrentIndex, which emits the value. The time line's direction doubles as the open or
 * closed state, so both show slots set it before they start the roll.
 */
#include "CSpinBoxPopup.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>

#include "CAnimationTimer.h"
#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
constexpr int c_nHoverTickMs = 30;
constexpr int c_nRollMs = 500;
// Out back: the list overshoots its height a little and settles.
constexpr int c_nRollCurve = 5;
// A newly hovered item below this level gets a rising step.
constexpr int c_nTopLevel = 6;
} // namespace

// ---- CSpinBoxPopup ----

CSpinBoxPopup::CSpinBoxPopup(QWidget* pParent) : QWidget(pParent)
{
    // Without a parent the list stays empty and has no time line, which is why the slots below
    // test m_pTimeLine.
    if (!pParent)
    {
        ASSERT(0);
        return;
    }
    setObjectName(pParent->objectName() + QStringLiteral("_CSpinBoxPopup"));
    setCursor(Qt::PointingHandCursor);
    // Longest interval first: a higher index is a shorter interval, and slot_minus and slot_plus
    // rely on that. paintEvent gives index 0 the font for the infinity sign, so it has to stay on
    // top.
    for (const QString& strText : {QString(QChar(0x221E)), QStringLiteral("20"), QStringLiteral("15"),
                                   QStringLiteral("10"), QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4"),
                                   QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")})
        m_vecItems.append(SItem{strText, 0, 0});
    // Makes Qt send the hover events that event() handles.
    setAttribute(Qt::WA_Hover);
    m_nHovered = -1;
    m_timer.setInterval(c_nHoverTickMs);
    VERIFY(g_connect(&m_timer, SIGNAL(timeout()), this, SLOT(slot_Timer())));
    m_pTimeLine = new CTimeLine(c_nRollMs, this);
    m_pTimeLine->setCurveType(c_nRollCurve);
    VERIFY(g_connect(m_pTimeLine, SIGNAL(signal_valueChanged(qreal)), this, SLOT(slot_InOutAnimation(qreal))));
    VERIFY(g_connect(m_pTimeLine, SIGNAL(signal_finished()), this, SLOT(slot_AnimFinished())));
    // The list starts as closed: isClosedOrClosing reads this direction, so the first slot_in_out
    // opens it.
    m_pTimeLine->setForward(false);
}

QString CSpinBoxPopup::itemText(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_vecItems.size() ? m_vecItems.at(nIndex).strText : QString();
}

int CSpinBoxPopup::itemLevel(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_vecItems.size() ? m_vecItems.at(nIndex).nLevel : 0;
}

// The pixel between two items belongs to neither: item 1 covers y 12 to 22, and at y 23 itemAt
// gives -1.
QRect CSpinBoxPopup::itemRect(int nIndex) const
{
    return QRect(0, c_nItemPitch * nIndex, width() - 1, c_nItemHeight);
}

int CSpinBoxPopup::itemAt(const QPoint& pt) const
{
    for (int i = 0; i < m_vecItems.size(); ++i)
    {
        if (itemRect(i).contains(pt))
            return i;
    }
    return -1;
}

bool CSpinBoxPopup::isRolling() const
{
    return m_pTimeLine && m_pTimeLine->isRunning();
}

bool CSpinBoxPopup::isClosedOrClosing() const
{
    return !m_pTimeLine || !m_pTimeLine->isForward();
}

void CSpinBoxPopup::slot_inShow()
{
    if (!m_pTimeLine)
        return;
    // The roll grows upward from here, so the owner must have moved the list into place before
    // this call.
    m_ptAnchor = pos();
    setFocus(Qt::MouseFocusReason);
    show();
    // A window manager gives a new window the focus only when asked; the roll shuts on losing it.
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    m_pTimeLine->setForward(true);
    m_pTimeLine->start();
}

void CSpinBoxPopup::slot_outShow()
{
    if (!m_pTimeLine)
        return;
    m_pTimeLine->setForward(false);
    m_pTimeLine->start();
}

// Keeps the bottom edge on the anchor while the height changes. Ten items at value 1 give 120
// pixels; an overshoot to 1.05 gives 126 for a moment.
void CSpinBoxPopup::slot_InOutAnimation(qreal dValue)
{
    const int h = qRound(m_vecItems.size() * c_nItemPitch * dValue);
    // Of 120 pixels a value of 0.004 rounds to no height and is skipped; 0 itself goes through.
    if (h == 0 && dValue > 0)
        return;
    setGeometry(m_ptAnchor.x(), m_ptAnchor.y() - h, width(), h);
}

// Only a finished backward roll hides the window; after a forward one it stays open for the mouse.
void CSpinBoxPopup::slot_AnimFinished()
{
    if (m_pTimeLine && !m_pTimeLine->isForward())
        hide();
}

// Sets the direction of each fade and leaves the fading to slot_Timer. The hovered item gains 3
// levels a tick and the others lose 1, so a highlight comes faster than it goes: 0, 3, 6 on the
// way up, then 5, 4 and so on down to 0. An index of -1 dims them all.
void CSpinBoxPopup::_setHovered(int nIndex)
{
    m_nHovered = nIndex;
    for (int i = 0; i < m_vecItems.size(); ++i)
    {
        SItem& item = m_vecItems[i];
        if (i == nIndex)
        {
            if (item.nLevel < c_nTopLevel)
                item.nStep = 3;
        }
        else if (item.nLevel >= 0)
            item.nStep = -1;
    }
    // Starting a running timer again would restart its interval, and quick mouse moves would keep
    // putting the next tick off.
    if (!m_timer.isActive())
        m_timer.start();
}

void CSpinBoxPopup::slot_Timer()
{
    bool bMoved = false;
    for (SItem& item : m_vecItems)
    {
        if (item.nStep == 0)
            continue;
        item.nLevel += item.nStep;
        bMoved = true;
        if ((item.nStep < 0 && item.nLevel < 1) || (item.nStep > 0 && item.nLevel > 5))
            item.nStep = 0;
    }
    // The first tick that finds nothing moving stops the timer, so an idle list costs no ticks.
    if (bMoved)
        update();
    else
        m_timer.stop();
}

bool CSpinBoxPopup::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::HoverLeave:
        // The lit item dims as it does when the mouse moves to another one.
        _setHovered(-1);
        update();
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    {
        const int nIndex = itemAt(static_cast<QHoverEvent*>(pEvent)->position().toPoint());
        // Moves inside one item are ignored; only a change of item sets new fades.
        if (nIndex != m_nHovered)
        {
            _setHovered(nIndex);
            update();
        }
        break;
    }
    default:
        break;
    }
    // Hover events go on to QWidget too, and so does the rest: it calls the press, focus and paint
    // handlers below.
    return QWidget::event(pEvent);
}

void CSpinBoxPopup::mousePressEvent(QMouseEvent* pEvent)
{
    QWidget::mousePressEvent(pEvent);
    const int nIndex = itemAt(pEvent->position().toPoint());
    // A press between two items leaves the list open and the choice as it was.
    if (nIndex < 0)
        return;
    emit signal_clicked(nIndex);
    slot_outShow();
}

void CSpinBoxPopup::focusOutEvent(QFocusEvent* pEvent)
{
    QWidget::focusOutEvent(pEvent);
    slot_outShow();
}

void CSpinBoxPopup::paintEvent(QPaintEvent* pEvent)
{
    Q_UNUSED(pEvent);
    const int w = width();
    const int h = height();
    const QColor frame(160, 160, 160);
    QPainter painter(this);
    painter.setPen(frame);
    painter.setBrush(Qt::black);
    painter.drawRect(0, 0, w - 1, h - 1);

    CSettings& settings = CSettings::getInstance();
    const QFont fontInfinity = settings.value(CSettings::SETTING_ID(104), QString()).value<QFont>();
    const QFont fontNumber = settings.value(CSettings::SETTING_FONT_96, QString()).value<QFont>();
    for (int i = 0; i < m_vecItems.size(); ++i)
    {
        const SItem& item = m_vecItems.at(i);
        const QRect r = itemRect(i);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        painter.drawRect(r);
        QColor textColor(150, 150, 150);
        QColor glowColor(Qt::transparent);
        const int L = item.nLevel;
        if (L > 0)
        {
            // The grey brightens with the level: 55 at level 3, 80 at level 6.
            const int g = L * 50 / 6 + 30;
            painter.setBrush(QColor(g, g, g));
            // The box grows from the item's middle. While brightening it starts from half the
            // width: with w = 60, level 3 gives 30 * 3 / 6 + 30 = 45. While dimming or at rest it
            // follows the level alone: 59 * 3 / 6 = 29.
            const int hw = item.nStep > 0 ? (w / 2) * L / 6 + w / 2 : (w - 1) * L / 6;
            const int hh = r.height() * L / 6;
            painter.drawRect((r.width() - hw) / 2, r.top() + (r.height() - hh) / 2, hw, hh);
            textColor = Qt::white;
            glowColor = Qt::white;
        }
        const QPixmap pm = g_getTextPixmap(w, item.strText, i == 0 ? fontInfinity : fontNumber, Qt::ElideRight,
                                           textColor, glowColor, 3, Qt::AlignCenter);
        if (!pm.isNull())
        {
            const QSize sz = pm.deviceIndependentSize().toSize();
            painter.drawPixmap(r.left() + (r.width() - sz.width()) / 2, r.top() + (r.height() - sz.height()) / 2,
                               pm);
        }
    }
    // The items' black boxes have covered the sides of the frame, so it is drawn again. The bottom
    // line is then blacked out between its corners, which leaves the list open towards the
    // control.
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 1, h - 1);
    painter.setPen(Qt::black);
    painter.drawLine(1, h - 1, w - 2, h - 1);
}

// ---- CWidgetBoxPopup ----

CWidgetBoxPopup::CWidgetBoxPopup(QWidget* pParent) : QWidget(pParent)
{
    // The window flag lifts the list out of this widget, so it is not clipped and move() takes
    // global coordinates; this widget stays its parent.
    m_pPopup = new CSpinBoxPopup(this);
    m_pPopup->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    VERIFY(g_connect(m_pPopup, SIGNAL(signal_clicked(int)), this, SLOT(slot_setCurrentIndex(int))));
}

CWidgetBoxPopup::~CWidgetBoxPopup()
{
    delete m_pPopup;
}

int CWidgetBoxPopup::itemValue(const QString& strText)
{
    bool bNumber = false;
    const int n = strText.toInt(&bNumber);
    if (!bNumber)
        return -1;
    // "15" gives 15000; a zero stays zero.
    return n > 0 ? n * 1000 : n;
}

void CWidgetBoxPopup::slot_setCurrentIndex(int nIndex)
{
    if (!m_pPopup || m_pPopup->itemCount() == 0)
    {
        ASSERT(0);
        return;
    }
    // The clamp stops the buttons at both ends: at index 9 slot_minus asks for 10, gets 9 and
    // returns without a signal. With nothing chosen yet (-1) either button lands on 0.
    nIndex = qBound(0, nIndex, m_pPopup->itemCount() - 1);
    if (nIndex == m_nCurrent)
        return;
    m_nCurrent = nIndex;
    emit signal_changedValue(itemValue(m_pPopup->itemText(nIndex)));
}

void CWidgetBoxPopup::slot_minus()
{
    slot_setCurrentIndex(m_nCurrent + 1);
}

void CWidgetBoxPopup::slot_plus()
{
    slot_setCurrentIndex(m_nCurrent - 1);
}

void CWidgetBoxPopup::slot_in_out()
{
    if (!m_pPopup)
    {
        ASSERT(0);
        return;
    }
    // A call during a roll is dropped, so the list finishes opening or closing first.
    if (m_pPopup->isRolling())
        return;
    if (m_pPopup->isClosedOrClosing())
    {
        // Size and place come before slot_inShow, which takes the position as its anchor. Only the
        // width lasts; the roll sets the height.
        m_pPopup->resize(size());
        m_pPopup->move(mapToGlobal(QPoint(0, height())));
        m_pPopup->slot_inShow();
    }
    else
        m_pPopup->slot_outShow();
}

void CWidgetBoxPopup::paintEvent(QPaintEvent* pEvent)
{
    // An invisible area under the panel's buttons.
    Q_UNUSED(pEvent);
}

void CWidgetBoxPopup::hideEvent(QHideEvent* pEvent)
{
    // The list is a window of its own and is hidden at once here, without a roll.
    if (m_pPopup)
        m_pPopup->hide();
    QWidget::hideEvent(pEvent);
}
