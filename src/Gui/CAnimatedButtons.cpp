/*
 * Draws four kinds of push button from pictures and moves them through hover, press and toggle
 * states. Each event override only updates state or starts an animation and then hands the event
 * to QPushButton, so clicking, focus and toggling keep working. The paint overrides do not call
 * the base class, so no native button look appears. CFadeButton leaves its picture to a child
 * widget, CFavorButton counts steps on the shared clock, CMakeKolvantButton reads two time-based
 * containers, and CAnimationButton has a timer of its own. Pictures named by form properties are
 * loaded at paint time, when the form has already set them.
 */
#include "CAnimatedButtons.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include "CGuiTools.h"
#include "platform/PointerState.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

double g_overshootCurve(double x)
{
    if (x <= 0.6)
        return 1.1 * x / 0.6;
    if (x <= 0.8)
        return 1.1 - (x - 0.6) * 0.15 / 0.2;
    return 0.95 + (x - 0.8) * 0.05 / 0.2;
}

// ---- CFadeButton ----

CFadeButton::CFadeButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

// Each call replaces the child that shows the picture, so a pointer obtained earlier from fade()
// is dangling afterwards. The child is sized in device-independent pixels, which keeps a
// high-density picture at its logical size.
void CFadeButton::setPixmap(const QPixmap& pixmap)
{
    if (pixmap.isNull())
    {
        ASSERT(!pixmap.isNull());
        return;
    }
    delete m_pFade;
    m_pFade = new GUITOOLS::CAnimFade(this, false);
    m_pFade->setPixmap(pixmap);
    m_pFade->resize(pixmap.deviceIndependentSize().toSize());
    m_pFade->move(0, 0);
    m_pFade->setMinimumOpacity(isEnabled() ? m_dIdleOpacity : m_dDisabledOpacity);
    m_pFade->setDuration(300, false);
    m_pFade->setDuration(150, true);
    m_pFade->show();
    _applyOpacity();
}

void CFadeButton::setIdleOpacity(double dOpacity)
{
    m_dIdleOpacity = dOpacity;
    _applyOpacity();
}

void CFadeButton::setDisabledOpacity(double dOpacity)
{
    m_dDisabledOpacity = dOpacity;
    _applyOpacity();
}

// Brings the existing child in line with the enabled state and the two opacities. Without a
// picture it does nothing, and the stored values are used when setPixmap creates the child.
void CFadeButton::_applyOpacity()
{
    if (!m_pFade)
        return;
    if (m_dDisabledOpacity > 0 || isEnabled())
    {
        m_pFade->setMinimumOpacity(isEnabled() ? m_dIdleOpacity : m_dDisabledOpacity);
        m_pFade->setVisible(true);
        m_pFade->update();
    }
    else
        m_pFade->setVisible(false);
}

// The picture rests away from the edge it will move towards. With a press offset of (2, -3) it
// rests at (0, 3) and moves to (2, 0) when pressed, so neither coordinate goes below zero.
QPoint CFadeButton::restingPlace() const
{
    return QPoint(m_ptPressOffset.x() <= 0 ? -m_ptPressOffset.x() : 0,
                  m_ptPressOffset.y() <= 0 ? -m_ptPressOffset.y() : 0);
}

// Needs a picture, so setPixmap has to come first; otherwise the offset is not even stored.
void CFadeButton::setPressOffset(const QPoint& ptOffset)
{
    if (!m_pFade)
    {
        ASSERT(m_pFade);
        return;
    }
    m_ptPressOffset = ptOffset;
    // The absolute offset is added on both axes: a 40 by 40 picture with offset (2, -3) needs 42
    // by 43. Minimum and maximum are set alike, so a layout cannot stretch or squeeze the button.
    const QSize sz = m_pFade->pixmap().deviceIndependentSize().toSize() +
                     QSize(qAbs(ptOffset.x()), qAbs(ptOffset.y()));
    setMinimumSize(sz);
    setMaximumSize(sz);
    m_pFade->move(restingPlace());
}

// Reads the form properties once. The flag is set before any work, so later paints return at once
// and do not overwrite values set from code after the first paint.
void CFadeButton::_trySuckSettings()
{
    if (m_bSettingsRead)
        return;
    m_bSettingsRead = true;
    const QVariant vImg = property("fadeBtImg");
    if (vImg.typeId() == QMetaType::QString && !vImg.toString().isNull())
    {
        QImage img(vImg.toString());
        if (property("fadeBtImgFlipH").toBool())
            img = img.mirrored(true, true);
        const int nRotate = property("fadeBtImgRotate").toInt();
        if (nRotate != 0 && !img.isNull())
        {
            // Turned about its centre into a picture of the same size; corners that leave it are cut.
            QImage turned(img.size(), QImage::Format_ARGB32_Premultiplied);
            turned.fill(Qt::transparent);
            QPainter painter(&turned);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The origin goes to the centre, the axes turn, and the origin goes back, so drawing
            // at (0, 0) spins the picture about its middle. For a 40 by 20 picture the pivot is
            // (20, 10).
            painter.translate(img.width() / 2.0, img.height() / 2.0);
            painter.rotate(nRotate);
            painter.translate(-img.width() / 2.0, -img.height() / 2.0);
            painter.drawImage(0, 0, img);
            painter.end();
            img = turned;
        }
        setPixmap(QPixmap::fromImage(img));
    }
    // Only a property stored as a double counts; an integer or a string leaves the current opacity
    // in place.
    if (const QVariant v = property("fadeBtIdle"); v.typeId() == QMetaType::Double)
        m_dIdleOpacity = v.toDouble();
    if (const QVariant v = property("fadeBtDisable"); v.typeId() == QMetaType::Double)
        m_dDisabledOpacity = v.toDouble();
}

// Paints nothing itself, since the child widget shows the picture. It serves as the moment to read
// the form properties, which are not yet set while the constructor runs.
void CFadeButton::paintEvent(QPaintEvent*)
{
    _trySuckSettings();
}

// Translates button events into changes of the child picture; without one, the events go straight
// to the base class. Presses are left alone on a disabled button and on one with a menu.
bool CFadeButton::event(QEvent* pEvent)
{
    if (m_pFade)
    {
        switch (pEvent->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (isEnabled() && !menu())
            {
                if (!m_ptPressOffset.isNull())
                    m_pFade->move(restingPlace() + m_ptPressOffset);
                m_pFade->setFixedOpacity(m_dIdleOpacity);
                // Repaints at once instead of queueing an update, so the pressed look is visible
                // before the base class handles the press.
                m_pFade->repaint();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (isEnabled() && !menu())
            {
                if (!m_ptPressOffset.isNull())
                    m_pFade->move(restingPlace());
                m_pFade->setFixedOpacity(-1);
                m_pFade->update();
            }
            break;
        case QEvent::FocusIn:
            m_pFade->setFixedOpacity(1);
            m_pFade->update();
            break;
        case QEvent::FocusOut:
            m_pFade->setFixedOpacity(-1);
            m_pFade->update();
            break;
        case QEvent::Enter:
            if (isEnabled())
                m_pFade->run(true);
            break;
        case QEvent::Leave:
            if (isEnabled())
                m_pFade->run(false);
            break;
        case QEvent::EnabledChange:
            // With a disabled opacity above 0 the picture stays and its lower limit changes; at 0
            // the picture is shown or hidden with the enabled state.
            if (m_dDisabledOpacity > 0)
            {
                m_pFade->setMinimumOpacity(isEnabled() ? m_dIdleOpacity : m_dDisabledOpacity);
                m_pFade->run(false);
            }
            else
                m_pFade->setVisible(isEnabled());
            break;
        default:
            break;
        }
    }
    return QPushButton::event(pEvent);
}

// ---- CFavorButton ----

CFavorButton::CFavorButton(QWidget* parent)
    : QPushButton(parent),
      m_pictures{CSettings::IMG_THUMB_FAVOR_CHECKED_1, CSettings::IMG_THUMB_FAVOR_HOVERED,
                 CSettings::IMG_THUMB_FAVOR_CHECKED, CSettings::IMG_THUMB_FAVOR_UN_CHECKED}
{
    // Without this attribute Qt does not send the HoverEnter and HoverLeave events that event()
    // relies on.
    setAttribute(Qt::WA_Hover);
    VERIFY(connect(this, &QPushButton::toggled, this, &CFavorButton::slot_toggled));
}

// The index follows the order of the constructor's list: 0 checked and hovered, 1 hovered, 2
// checked, 3 unchecked. paintEvent uses these numbers directly, so the list must not be reordered
// alone.
QPixmap CFavorButton::_picture(int nIndex) const
{
    return CSettings::getInstance().pixmap(m_pictures.value(nIndex));
}

bool CFavorButton::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::HoverEnter)
    {
        m_bHovered = true;
        runAnimation(ANIMATION_HOVER);
        update();
        pEvent->accept();
    }
    else if (pEvent->type() == QEvent::HoverLeave)
    {
        m_bHovered = false;
        pEvent->accept();
        runAnimation(ANIMATION_HOVER);
        update();
    }
    return QPushButton::event(pEvent);
}

// Keeps a copy of the checked state for paintEvent and starts the toggle animation, whether the
// change came from a click or from code.
void CFavorButton::slot_toggled(bool bChecked)
{
    m_bChecked = bChecked;
    runAnimation(ANIMATION_TOGGLE);
}

void CFavorButton::_cn(bool bConnect)
{
    CAnimationTimer::follow(this, SLOT(slot_Animation()), bConnect, m_bConnected);
}

// Decides how a request meets an animation in progress. A toggle outranks a hover: hover requests
// are dropped during it, while a toggle takes over a running hover at its current progress. A
// repeat of the running type mirrors the progress, so 0.3 becomes 0.7; on a hover reversal the two
// pictures swap roles, and each keeps the opacity it had.
void CFavorButton::runAnimation(ANIMATION_TYPE type)
{
    if (type == ANIMATION_HOVER && m_animation == ANIMATION_TOGGLE)
        return;
    if (m_animation == ANIMATION_NONE)
    {
        // A fresh run starts at 0 and gains 0.05 per clock tick, so twenty ticks lead to 1. The
        // speed therefore depends on the clock's interval, not on measured time.
        m_dProgress = 0;
        m_dStep = 0.05;
        m_animation = type;
        _cn(true);
    }
    else if (m_animation == type)
        m_dProgress = 1 - m_dProgress;
    else if (m_animation == ANIMATION_HOVER && type == ANIMATION_TOGGLE)
    {
        m_dStep = 0.05;
        m_animation = ANIMATION_TOGGLE;
    }
    else
        ASSERT(0);
}

void CFavorButton::slot_Animation()
{
    m_dProgress += m_dStep;
    if (qAbs(m_dProgress - 1) < 0.0001 || m_dProgress < 0)
    {
        // Leaving the clock and clearing the type belong together: the next runAnimation then
        // takes its fresh-start branch and connects again.
        _cn(false);
        m_animation = ANIMATION_NONE;
    }
    update();
}

// Here s is the picture for the current state and r its counterpart with the hover reversed. At
// rest only s is drawn; a hover animation fades from r to s, and a toggle chooses its own pair
// further down.
void CFavorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int s = 3;
    int r = 1;
    if (m_bHovered && m_bChecked)
        s = 0, r = 2;
    else if (m_bHovered)
        s = 1, r = 3;
    else if (m_bChecked)
        s = 2, r = 0;
    const QPoint pt(3, 0);
    if (m_animation == ANIMATION_NONE)
    {
        const QPixmap img = _picture(s);
        if (img.isNull())
            ASSERT(!img.isNull());
        else
            painter.drawPixmap(pt, img);
        return;
    }
    QPixmap pixR = _picture(r);
    QPixmap pixS = _picture(s);
    if (m_animation == ANIMATION_TOGGLE)
    {
        if (m_bChecked)
        {
            // When the star gets checked, the hovered picture stays underneath as a backdrop while
            // the checked star grows over it along g_overshootCurve.
            painter.drawPixmap(pt, _picture(1));
            const QPixmap star = _picture(2);
            const double k = g_overshootCurve(m_dProgress);
            const QSizeF sz = star.deviceIndependentSize();
            painter.translate(pt);
            // Shifting by half of the size difference keeps the star centred while it scales. For
            // a 24-pixel star, a factor of 0.5 shifts by 6, and the peak of 1.1 shifts by -1.2.
            painter.translate((sz.width() - sz.width() * k) / 2, (sz.height() - sz.height() * k) / 2);
            painter.scale(k, k);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(0, 0, star);
            return;
        }
        // Unchecking fades from the checked and hovered picture to the unchecked one, or to the
        // hovered one if the pointer is still over the button.
        pixR = _picture(0);
        pixS = _picture(m_bHovered ? 1 : 3);
    }
    const double x = m_dProgress;
    // The new picture fades in over the opaque old one, then the old one fades out beneath the
    // opaque new one. At 0.25 the new one has opacity 0.5, at 0.75 the old one has; one of them is
    // always opaque, so the background does not shine through midway.
    if (x < 0.5)
    {
        painter.drawPixmap(pt, pixR);
        painter.setOpacity(2 * x);
        painter.drawPixmap(pt, pixS);
    }
    else
    {
        painter.setOpacity(2 * (1 - x));
        painter.drawPixmap(pt, pixR);
        painter.setOpacity(1);
        painter.drawPixmap(pt, pixS);
    }
}

// ---- CMakeKolvantButton ----

CMakeKolvantButton::CMakeKolvantButton(QWidget* parent) : QPushButton(parent)
{
    // Both containers run linearly: 300 ms each way for the hover, 80 ms each way for the squeeze.
    m_timer.setObjectName("timer_hover");
    m_timer.setDuration(300, true);
    m_timer.setDuration(300, false);
    m_timer.setCurveType(0);
    m_timerClck.setObjectName("timer_click");
    m_timerClck.setDuration(80, true);
    m_timerClck.setDuration(80, false);
    m_timerClck.setCurveType(0);
    VERIFY(connect(&m_timer, &CTimerContainer::signal_valueChanged, this, &CMakeKolvantButton::_slot_doAnimation));
    VERIFY(connect(&m_timerClck, &CTimerContainer::signal_valueChanged, this,
                   &CMakeKolvantButton::_slot_doAnimation));
    // The squeeze starts on pressed, so it shows while the mouse button is still down. The public
    // signal follows clicked and is queued, so its receivers run from the event loop after the
    // click has been handled.
    VERIFY(connect(this, &QPushButton::pressed, this, &CMakeKolvantButton::_slot_clicked));
    VERIFY(connect(this, &QPushButton::clicked, this, &CMakeKolvantButton::signal_clickAnimated,
                   Qt::QueuedConnection));
}

// Takes the hover check off the shared clock, which outlives the button; this does nothing if it
// was not connected.
CMakeKolvantButton::~CMakeKolvantButton()
{
    _cnHover(false);
}

// With pGaps the property must hold three parts, without it exactly one. "bg.png, 12, 14" gives
// the picture bg.png, a left cap of 12 and a right cap of 14 pixels. Anything else asserts and
// returns a null picture, and paintEvent tries again at its next call.
QPixmap CMakeKolvantButton::_loadPixmap(const char* szName, QPair<int, int>* pGaps)
{
    const QVariant v = property(szName);
    const QStringList lst = v.typeId() == QMetaType::QString ? v.toString().split(',', Qt::SkipEmptyParts)
                                                             : QStringList();
    const bool pgaps = pGaps != nullptr;
    if (!((lst.count() == 3 && pgaps) || (!pgaps && lst.count() == 1)))
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
        // The log line keeps the condition as the forms' authors know it.
        ASSERT(lst.count() == 3 && pgaps || !pgaps && lst.count() == 1);
#pragma GCC diagnostic pop
        return QPixmap();
    }
    if (pGaps)
        *pGaps = qMakePair(lst[1].trimmed().toInt(), lst[2].trimmed().toInt());
    return QPixmap(lst[0].trimmed());
}

bool CMakeKolvantButton::_isPointerOver() const
{
    return rect().contains(mapFromGlobal(g_pointerState().ptGlobal));
}

void CMakeKolvantButton::_cnHover(bool bConnect)
{
    CAnimationTimer::follow(this, SLOT(_slot_checkHover()), bConnect, m_bHoverConnected);
}

// The clock connection doubles as the hover state, so repeated requests end at the comparison and
// do not restart the fade. While the button has the focus, a request to switch off is refused.
void CMakeKolvantButton::_hover(bool bOn)
{
    if (!bOn && QApplication::focusWidget() == this)
        return;
    if (bOn == m_bHoverConnected)
        return;
    m_timer.run(bOn);
    _cnHover(bOn);
}

bool CMakeKolvantButton::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::FocusIn:
    case QEvent::Enter:
        _hover(true);
        break;
    case QEvent::FocusOut:
    case QEvent::Leave:
        _hover(false);
        break;
    default:
        break;
    }
    return QPushButton::event(pEvent);
}

// Runs on each clock tick while the button is highlighted and ends the highlight once neither
// pointer nor focus is there, even if no Leave event arrived.
void CMakeKolvantButton::_slot_checkHover()
{
    if (_isPointerOver() || hasFocus())
        return;
    _hover(false);
}

void CMakeKolvantButton::_slot_clicked()
{
    m_bPeakReported = false;
    m_timerClck.run(true);
}

// Receives the values of both containers, so it reads the click value itself instead of using the
// argument. At the peak it sends the squeeze back; past 0.45 with a mouse button down it freezes
// the squeeze and starts polling for the release.
void CMakeKolvantButton::_slot_doAnimation(qreal)
{
    if (m_timerClck.value() == 1)
    {
        m_timerClck.run(false, true);
        // A hover tick can come through here while the click value still reads 1; the flag,
        // cleared on each press, limits the signal to one per press.
        if (!m_bPeakReported)
        {
            m_bPeakReported = true;
            emit _signal_clickAnimated();
        }
    }
    repaint();
    if (m_timerClck.value() > 0.45 && g_pointerState().buttons != Qt::NoButton && !m_pUnpressTimer)
    {
        m_pUnpressTimer = new QTimer(this);
        m_pUnpressTimer->setInterval(50);
        VERIFY(connect(m_pUnpressTimer, &QTimer::timeout, this, &CMakeKolvantButton::_slot_checkMouseButtons));
        m_pUnpressTimer->start();
        m_timerClck.pause();
    }
}

// Polls every 50 ms and keeps the squeeze frozen as long as a mouse button is down and the pointer
// is over the button.
void CMakeKolvantButton::_slot_checkMouseButtons()
{
    if (!m_pUnpressTimer)
    {
        ASSERT(m_pUnpressTimer);
        return;
    }
    if (g_pointerState().buttons != Qt::NoButton && _isPointerOver())
        return;
    m_pUnpressTimer->disconnect();
    delete m_pUnpressTimer;
    // A null pointer means that nothing is being held; _slot_doAnimation checks it before it
    // creates another polling timer.
    m_pUnpressTimer = nullptr;
    m_timerClck.resume();
}

// Draws the caps at their own width and stretches a single pixel column, taken just right of the
// left cap, across the middle. With a width of 195 and caps of 12 and 14 the middle covers 169.
// Only the size of rc is used, drawing starts at (0, 0), and the opacity stays set on the painter.
void CMakeKolvantButton::_drawSlices(QPainter& painter, const QRect& rc, const QPixmap& pix, QPair<int, int> gaps,
                                     double dOpacity)
{
    if (dOpacity == 0 || pix.isNull())
        return;
    const int W = rc.width();
    const int H = rc.height();
    const int L = gaps.first;
    const int R = gaps.second;
    const int pw = pix.width();
    const int ph = pix.height();
    painter.setOpacity(dOpacity);
    painter.drawPixmap(QRect(0, 0, L, H), pix, QRect(0, 0, L, ph));
    painter.drawPixmap(QRect(L, 0, W - L - R, H), pix, QRect(L, 0, 1, ph));
    painter.drawPixmap(QRect(W - R, 0, R, H), pix, QRect(pw - R, 0, R, ph));
}

void CMakeKolvantButton::paintEvent(QPaintEvent*)
{
    if (m_pixBg.isNull())
    {
        m_pixBg = _loadPixmap("pixBg", &m_gaps);
        if (m_pixBg.isNull())
            ASSERT(!m_pixBg.isNull());
    }
    if (m_pixBgH.isNull())
    {
        m_pixBgH = _loadPixmap("pixBgH", &m_gapsH);
        if (m_pixBgH.isNull())
            ASSERT(!m_pixBgH.isNull());
    }
    if (m_pixTxt.isNull())
    {
        m_pixTxt = _loadPixmap("pixTxt", nullptr);
        if (m_pixTxt.isNull())
            ASSERT(!m_pixTxt.isNull());
    }

    // The whole face is composed at rest first, so that background and caption are squeezed
    // together as one picture.
    QPixmap pix(size());
    pix.fill(Qt::transparent);
    {
        QPainter p(&pix);
        // The face is 5 pixels narrower and 2 shorter than the button, which leaves room for the
        // shift of 3 to the right and up to 2 down applied below.
        const QRect rc = rect().adjusted(2, 0, -3, -2);
        const double h = m_timer.value();
        if (h < 1)
            _drawSlices(p, rc, m_pixBg, m_gaps, 1);
        if (h > 0)
            _drawSlices(p, rc, m_pixBgH, m_gapsH, h);
        // _drawSlices may have left the hover opacity behind; the caption has to stay opaque.
        p.setOpacity(1);
        if (!m_pixTxt.isNull())
        {
            QRect rcTxt(QPoint(0, 0), m_pixTxt.size());
            rcTxt.moveCenter(rect().adjusted(0, 0, 0, -2).center());
            p.drawPixmap(rcTxt.topLeft(), m_pixTxt);
        }
    }
    const double c = m_timerClck.value();
    const double w = width();
    const double ht = height();
    // Qt applies the last call to a point first: the face is shifted, then scaled horizontally
    // about the button's centre. At full squeeze a 200-pixel button uses the factor 196 / 200 =
    // 0.98 and sits 2 pixels lower.
    QTransform t;
    t.translate(w / 2, ht - 2);
    t.scale((w - 4 * c) / w, 1);
    t.translate(-w / 2, 2 - ht);
    t.translate(3, 2 * c);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(t);
    painter.drawPixmap(0, 0, pix);
}

// ---- CAnimationButton ----

namespace
{
bool s_bAnimationButtonSized = false;
}

CAnimationButton::CAnimationButton(QWidget* parent)
    : QPushButton(parent), m_timer(new QTimer(this)),
      m_pixmap(QStringLiteral(":/InternalImages/alt_selected_hover.png")), m_strCaption(QStringLiteral("Kolvant")),
      m_font(QStringLiteral("Arial"), 11, QFont::Bold)
{
    setAttribute(Qt::WA_Hover);
    m_timer->setInterval(30);
    VERIFY(connect(m_timer, &QTimer::timeout, this, &CAnimationButton::slot_Timer));
    const QFontMetrics fm(m_font);
    m_rcCaption = fm.boundingRect(m_strCaption);
    m_nAscent = fm.ascent();
}

bool CAnimationButton::isTimerActive() const
{
    return m_timer->isActive();
}

// Reserves the picture at its largest zoom plus a line for the caption, so zooming needs no new
// layout. At zoom 1.1 a 64 by 64 picture takes 71 by 71 pixels, rounded up from 70.4, with the
// caption height added below.
void CAnimationButton::_recomputeSize()
{
    const QFontMetrics fm(m_font);
    m_rcCaption = fm.boundingRect(m_strCaption);
    m_nAscent = fm.ascent();
    const QSizeF sz = QSizeF(m_pixmap.size()) * m_dZoom;
    setFixedSize(qCeil(sz.width()), qCeil(sz.height()) + m_rcCaption.height());
}

void CAnimationButton::setPicture(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    _recomputeSize();
}

void CAnimationButton::setCaption(const QString& strCaption)
{
    m_strCaption = strCaption;
    _recomputeSize();
}

void CAnimationButton::setCaptionFont(const QFont& font)
{
    m_font = font;
    _recomputeSize();
}

bool CAnimationButton::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::HoverEnter:
        m_nState = 1;
        m_nDirection = 1;
        m_timer->start();
        break;
    case QEvent::HoverLeave:
        m_nState = 0;
        m_nDirection = -1;
        break;
    case QEvent::MouseButtonPress:
        m_nState = 2;
        m_nDirection = -1;
        m_timer->start();
        break;
    default:
        break;
    }
    return QPushButton::event(pEvent);
}

// Advances the zoom step by one every 30 ms. While hovered it climbs to 6 and stops. A press makes
// it dip and return: from 6 it goes 5, 4, 3, 2 and back up to 6, which takes eight ticks.
void CAnimationButton::slot_Timer()
{
    m_nStep += m_nDirection;
    if (m_nState == 2)
    {
        if (m_nStep < 3)
            m_nDirection = 1;
        if (m_nStep >= 6 && m_nDirection > 0)
        {
            m_nStep = 6;
            m_timer->stop();
        }
    }
    else
    {
        m_nStep = qBound(0, m_nStep, 6);
        if (m_nStep == 0 || m_nStep == 6)
            m_timer->stop();
    }
    update();
}

void CAnimationButton::paintEvent(QPaintEvent*)
{
    if (!s_bAnimationButtonSized)
    {
        s_bAnimationButtonSized = true;
        _recomputeSize();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF szArea = QSizeF(m_pixmap.size()) * m_dZoom;
    // Step 6 gives 1 + 6 * (0.1 / 6) = 1.1, the zoom for which the size was reserved; the step
    // limit in slot_Timer and the zoom step must change together.
    const QSizeF sz = QSizeF(m_pixmap.size()) * (1 + m_nStep * m_dZoomStep);
    QRectF rc(QPointF(0, 0), sz);
    rc.moveCenter(QRectF(QPointF(0, 0), szArea).center());
    // Anchor 2 keeps the picture's lower edge fixed, so it grows upwards and to both sides and
    // does not run into the caption.
    if (m_nAnchor == 2)
        rc.moveBottom(szArea.height());
    if (!m_pixmap.isNull())
        painter.drawPixmap(rc, m_pixmap, QRectF(m_pixmap.rect()));
    painter.setFont(m_font);
    painter.setPen(QColor(0, 255, 0));
    const QRect rcText(0, int(szArea.height()), width(), m_rcCaption.height());
    painter.drawText(rcText, Qt::AlignHCenter | Qt::AlignBottom, m_strCaption);
}
