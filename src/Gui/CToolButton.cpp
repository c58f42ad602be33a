/*
 * Paints and animates an icon button whose look follows four progress values: hover, click, enable
 * and Ctrl turn. Events and the pressed signal reach _runAnimation(), which starts an animation
 * object; each tick of its timeline sets a progress value on the button and redraws it, and
 * paintEvent() derives size, opacity and rotation from the current values. Hover, click and enable
 * share one animation slot, so starting one stops another, while the Ctrl turn has its own slot
 * and can overlap them. An animation hands itself back through onFinishedAnimation(), which must
 * empty the slot before the next one may start. Appearance options are dynamic properties read
 * once, at the first paint.
 */
#include "CToolButton.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTransform>

#include "CAnimationTimer.h"
#include "CGUIControls.h"
#include "platform/PointerState.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

// ---- Zoom ----

double g_calcZoom(const QSizeF& target, const QSizeF& source, int nMode)
{
    // An empty size on either side gives 0, which also keeps the divisions below from dividing by
    // zero.
    if (target.isEmpty() || source.isEmpty())
        return 0;
    switch (nMode)
    {
    // Mode 0 fits the source inside the target, mode 1 matches widths and mode 2 heights. For a
    // 48x24 target and a 24x24 source they give 1, 2 and 1.
    case 0:
        return qMin(target.width() / source.width(), target.height() / source.height());
    case 1:
        return target.width() / source.width();
    case 2:
        return target.height() / source.height();
    default:
        ASSERT(0);
        return 1;
    }
}

double g_calcZoom(const QSize& target, const QSizeF& source, int nMode)
{
    return g_calcZoom(QSizeF(target), source, nMode);
}

// ---- Animations ----

namespace TOOLBUTTON
{
CAnimation::CAnimation(CToolButton* pButton, int nDurationMs)
    : m_pButton(pButton), m_pTimer(new CTimeLine(nDurationMs, this))
{
    m_pTimer->setCurveType(0);
    VERIFY(connect(m_pTimer, &CTimeLine::signal_valueChanged, this, &CAnimation::_slot_doAnimation));
    VERIFY(connect(m_pTimer, &CTimeLine::signal_finished, this, &CAnimation::_slot_finishAnimation));
}

void CAnimation::start()
{
    m_pTimer->start();
}

// Ends the run early. The signals are disconnected first, so stopping the timeline can bring no
// further tick or second finish; the finish step is then called directly, and the button's slot is
// empty when this returns.
void CAnimation::stop()
{
    disconnect(m_pTimer, &CTimeLine::signal_valueChanged, this, &CAnimation::_slot_doAnimation);
    disconnect(m_pTimer, &CTimeLine::signal_finished, this, &CAnimation::_slot_finishAnimation);
    m_pTimer->stop();
    _slot_finishAnimation();
}

void CAnimation::_slot_finishAnimation()
{
    if (m_pButton)
        m_pButton->onFinishedAnimation(this);
}

CHoverAnimationBase::CHoverAnimationBase(CToolButton* pButton, int nDurationMs, double dStart, bool bHover)
    : CAnimation(pButton, nDurationMs), m_dStart(dStart), m_bHover(bHover)
{
}

CHoverAnimation::CHoverAnimation(CToolButton* pButton, double dStart)
    : CHoverAnimationBase(pButton, 100, dStart, true)
{
}

// Covers only what is left of the way to 1, so a hover that interrupts a fade-out does not jump:
// from a start of 0.4, x = 0.5 gives 0.7.
void CHoverAnimation::_slot_doAnimation(qreal x)
{
    m_pButton->_setHoverProgress(m_dStart + x * (1 - m_dStart));
}

CUnhoverAnimation::CUnhoverAnimation(CToolButton* pButton, double dStart)
    : CHoverAnimationBase(pButton, 200, dStart, false)
{
}

// Scales the starting value down to 0: from 0.6, x = 0.5 gives 0.3.
void CUnhoverAnimation::_slot_doAnimation(qreal x)
{
    m_pButton->_setHoverProgress((1 - x) * m_dStart);
}

CClickAnimation::CClickAnimation(CToolButton* pButton) : CAnimation(pButton, 200)
{
}

// A click can be stopped while it still waits for the mouse button, so the polling is ended here
// as well.
CClickAnimation::~CClickAnimation()
{
    _cnMouseCheck(false);
}

void CClickAnimation::_cnMouseCheck(bool bConnect)
{
    CAnimationTimer::follow(this, SLOT(_slot_checkMouseButtons()), bConnect, m_bMouseCheckConnected);
}

// The first half of the run takes the click progress from 0 to 1 and the second half takes it
// back: x = 0.25 and x = 0.75 both give 0.5.
void CClickAnimation::_slot_doAnimation(qreal x)
{
    if (!m_pButton)
    {
        ASSERT(m_pButton);
        return;
    }
    if (x < 0.5)
    {
        m_pButton->_setClickProgress(x / 0.5);
        return;
    }
    if (g_pointerState().buttons != Qt::NoButton && !m_bMouseCheckConnected)
    {
        // Held: the icon stays at its smallest until the button is released or the pointer leaves.
        m_pTimer->pause();
        _cnMouseCheck(true);
        return;
    }
    m_pButton->_setClickProgress(1 - (x - 0.5) / 0.5);
}

// Polled while the click is held at its midpoint; the timeline stays paused as long as a button is
// down over the widget.
void CClickAnimation::_slot_checkMouseButtons()
{
    if (!m_bMouseCheckConnected || !m_pButton)
    {
        ASSERT(m_bMouseCheckConnected && m_pButton);
        return;
    }
    if (g_pointerState().buttons != Qt::NoButton && m_pButton->_isPointerOver())
        return;
    _cnMouseCheck(false);
    m_pTimer->resume();
}

CEnableAnimation::CEnableAnimation(CToolButton* pButton, bool bEnable) : CAnimation(pButton, 200), m_bEnable(bEnable)
{
}

void CEnableAnimation::_slot_doAnimation(qreal x)
{
    m_pButton->_setEnableProgress(m_bEnable ? x : 1 - x);
}

// Sets the end value itself, so a run cut short by stop() still leaves the button fully enabled or
// fully disabled and not half faded.
void CEnableAnimation::_slot_finishAnimation()
{
    if (m_pButton)
        m_pButton->_setEnableProgress(m_bEnable ? 1 : 0);
    CAnimation::_slot_finishAnimation();
}

CCtrlAnimation::CCtrlAnimation(CToolButton* pButton, double dStart, bool bOn)
    : CAnimation(pButton, 200), m_dStart(dStart), m_bOn(bOn)
{
}

void CCtrlAnimation::_slot_doAnimation(qreal x)
{
    m_pButton->_setCtrlProgress(m_bOn ? m_dStart + x * (1 - m_dStart) : (1 - x) * m_dStart);
}
} // namespace TOOLBUTTON

// ---- Button ----

using namespace TOOLBUTTON;

CToolButton::CToolButton(QWidget* parent) : QToolButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send the HoverEnter events that event() relies on.
    setAttribute(Qt::WA_Hover);
    // The signal is pressed and not clicked, so the icon shrinks as soon as the mouse goes down
    // and can be held small.
    VERIFY(connect(this, &QToolButton::pressed, this, &CToolButton::_slot_pressed));
}

// Either animation may still be running here. Finished ones have already left their slots and are
// deleted by the event loop.
CToolButton::~CToolButton()
{
    _cn(false);
    delete m_pAnimation;
    delete m_pCtrlAnimation;
}

ANIMATION CToolButton::runningAnimation() const
{
    return m_pAnimation ? m_pAnimation->kind() : ANIM_NONE;
}

ANIMATION CToolButton::runningCtrlAnimation() const
{
    return m_pCtrlAnimation ? m_pCtrlAnimation->kind() : ANIM_NONE;
}

// Reads the dynamic properties on the first call; values set later have no effect. Each must hold
// exactly the expected type, so animHoverGrow given as the integer 2 or the string "2" is ignored
// and the default stays.
void CToolButton::_trySuckSettings()
{
    if (m_bSettingsRead)
        return;
    // Set before reading, so the early return for a missing buddy also counts as done and is not
    // retried at every paint.
    m_bSettingsRead = true;
    auto typed = [this](const char* szName, QMetaType::Type type) {
        const QVariant v = property(szName);
        return v.typeId() == type ? v : QVariant();
    };

    bool bGrowGiven = false;
    if (const QVariant v = typed("animHoverGrow", QMetaType::Double); v.isValid())
    {
        m_dHoverGrow = v.toDouble();
        bGrowGiven = true;
    }
    m_dClickReduce = 0.8;
    if (const QVariant v = typed("animClickReduce", QMetaType::Double); v.isValid())
        m_dClickReduce = v.toDouble();
    if (const QVariant v = typed("animOrigin", QMetaType::Int); v.isValid())
        m_nOrigin = v.toInt();
    if (const QVariant v = typed("alternateHover", QMetaType::QString); v.isValid())
        m_pixAlternate = QPixmap(v.toString());
    if (const QVariant v = typed("alternateHoverFade", QMetaType::Bool); v.isValid())
        m_bAlternateFade = v.toBool();
    if (const QVariant v = typed("iconFlipV", QMetaType::Bool); v.isValid())
        m_bFlip = v.toBool();
    // Must come after both the picture and iconFlipV are read. mirrored(true, false) swaps left
    // and right.
    if (m_bFlip && !m_pixAlternate.isNull())
        m_pixAlternate = QPixmap::fromImage(m_pixAlternate.toImage().mirrored(true, false));
    if (const QVariant v = typed("animHoverTextColor", QMetaType::QColor); v.isValid())
        m_colorHoverText = v.value<QColor>();
    if (const QVariant v = typed("textColor", QMetaType::QColor); v.isValid())
        m_colorText = v.value<QColor>();
    if (const QVariant v = typed("labelImg", QMetaType::QString); v.isValid())
        m_pixLabel = QPixmap(v.toString());
    if (!bGrowGiven && !m_pixAlternate.isNull())
    {
        if (const QVariant v = typed("animHoverGrowAuto", QMetaType::Bool); v.isValid() && v.toBool())
        {
            // The fully hovered alternate picture at its own size.
            const QSizeF szAlt = m_pixAlternate.deviceIndependentSize();
            const QSize szIcon = icon().actualSize(iconSize(), QIcon::Normal, QIcon::Off);
            // The factor works out as 1 / f. With a 24x24 icon and a 36x36 alternate, f is 2/3,
            // the fitted size is 24x24 and the growth is 1.5, which brings the picture back to
            // 36x36 at full hover.
            const double f = g_calcZoom(szIcon, szAlt, 0);
            m_dHoverGrow = g_calcZoom(szAlt, szAlt * f, 0);
        }
    }
    // Takes "x,y", for example "3,-2". With any other number of parts the offset stays as it was;
    // a part that is not a number counts as 0.
    if (const QVariant v = typed("iconOffset", QMetaType::QString); v.isValid() && !v.toString().isEmpty())
    {
        const QStringList lstOff = v.toString().split(',', Qt::SkipEmptyParts);
        if (lstOff.count() != 2)
            ASSERT(lstOff.count() == 2);
        else
            m_ptIconOffset = QPoint(lstOff[0].trimmed().toInt(), lstOff[1].trimmed().toInt());
    }
    // Takes the named widget in as a strip at the button's right side. A button 30 wide with a
    // buddy whose size hint is 50 becomes fixed at 80, and the buddy starts at x = 30. m_nOwnWidth
    // keeps the 30, so that paintEvent() can hold the icon to the button's own part.
    if (const QVariant v = typed("rightBuddy", QMetaType::QString); v.isValid())
    {
        const QString strBuddy = v.toString();
        if (!strBuddy.isEmpty() && parentWidget())
        {
            QWidget* pBuddy = parentWidget()->findChild<QWidget*>(strBuddy);
            if (!pBuddy)
            {
                ASSERT(pBuddy);
                return;
            }
            m_nOwnWidth = width();
            const int nWidth = m_nOwnWidth + pBuddy->sizeHint().width();
            setMinimumWidth(nWidth);
            setMaximumWidth(nWidth);
            pBuddy->setParent(this);
            QRect rc = pBuddy->geometry();
            rc.moveCenter(rect().center());
            rc.moveLeft(m_nOwnWidth);
            // Lets hover and clicks over the buddy reach the button, so both act as one.
            pBuddy->setAttribute(Qt::WA_TransparentForMouseEvents);
            pBuddy->setGeometry(rc);
            // setParent() hides a widget, so it has to be shown again.
            pBuddy->show();
            update();
        }
    }
}

QPixmap CToolButton::_pix(PIXTYPE type)
{
    switch (type)
    {
    case PIX_ICON:
    case PIX_DISABLED:
    {
        // A reference to the cache field, so the pixmap made below is kept and reused until the
        // field is null again.
        QPixmap& pix = type == PIX_ICON ? m_pixIcon : m_pixDisabled;
        if (pix.isNull() && !icon().isNull())
        {
            const QSize sz = icon().actualSize(iconSize(), QIcon::Normal, QIcon::Off);
            pix = icon().pixmap(sz, type == PIX_ICON ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
            if (m_bFlip)
            {
                const qreal dpr = pix.devicePixelRatio();
                pix = QPixmap::fromImage(pix.toImage().mirrored(true, false));
                // Set again after the trip through QImage, because paintEvent() takes the icon's
                // size from the device-independent size.
                pix.setDevicePixelRatio(dpr);
            }
        }
        return pix;
    }
    case PIX_ALTERNATE:
        return m_pixAlternate;
    case PIX_LABEL:
        return m_pixLabel;
    }
    ASSERT(0);
    return QPixmap();
}

void CToolButton::paintEvent(QPaintEvent*)
{
    _trySuckSettings();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QPixmap pixIcon = _pix(PIX_ICON);
    QRectF rc(rect());
    QPixmap pixLabel = _pix(PIX_LABEL);
    // Text is drawn only when no label picture is set. The hover colour applies at once from the
    // first hover step, without a blend.
    if (pixLabel.isNull() && !text().isEmpty() && toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
    {
        QColor color = m_colorText.isValid() ? m_colorText : QColor(Qt::white);
        if (m_colorHoverText.isValid() && m_dHoverProgress > 0)
            color = m_colorHoverText;
        const QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_98, QString()).value<QFont>();
        pixLabel = g_getTextPixmap(width(), text(), font, Qt::ElideRight, color, Qt::transparent, 3, Qt::AlignCenter);
    }
    if (!pixLabel.isNull())
    {
        QRectF rcLabel(QPointF(0, 0), pixLabel.deviceIndependentSize());
        rcLabel.moveCenter(rc.center());
        rcLabel.moveBottom(rc.bottom());
        // The icon gets only the space above the label.
        rc.setBottom(rcLabel.top());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The label fades between 0.3 when disabled and 1 when enabled; halfway it is at 0.65.
        painter.setOpacity(0.3 + 0.7 * m_dEnableProgress);
        painter.drawPixmap(rcLabel.topLeft(), pixLabel);
        painter.restore();
    }
    if (m_nOwnWidth >= 0)
        rc.setRight(m_nOwnWidth);

    const QSizeF szIcon = pixIcon.deviceIndependentSize();
    QSizeF szBase = szIcon;
    // As soon as hover begins, the base size is that of the alternate picture fitted into the
    // icon: a 48x24 alternate on a 24x24 icon gives 24x12.
    if (!m_pixAlternate.isNull() && m_dHoverProgress != 0)
    {
        const QSizeF szAlt = m_pixAlternate.deviceIndependentSize();
        szBase = szAlt * g_calcZoom(szIcon, szAlt, 0);
    }
    // A negative growth factor means that the icon grows until it fills the available area.
    QSizeF szGrown = m_dHoverGrow >= 0 ? szBase * m_dHoverGrow : szBase * g_calcZoom(rc.size(), szBase, 0);
    // The reduction applies to the grown size only, so a click shows as far as the button is
    // hovered. With a base of 20, a growth of 1.2 and a reduction of 0.8, a full click gives 19.2
    // at full hover and 19.6 at half hover.
    if (m_dClickProgress > 0)
        szGrown *= m_dClickReduce + (1 - m_dClickReduce) * (1 - m_dClickProgress);
    const QSizeF sz = szBase + (szGrown - szBase) * m_dHoverProgress;

    QRectF rcIcon(QPointF(0, 0), sz);
    rcIcon.moveCenter(rc.center());
    // The chosen edge stays against the area while the icon grows; other values grow it from the
    // centre.
    switch (m_nOrigin)
    {
    case 1:
        rcIcon.moveLeft(rc.left());
        break;
    case 2:
        rcIcon.moveTop(rc.top());
        break;
    case 3:
        rcIcon.moveRight(rc.right());
        break;
    case 4:
        rcIcon.moveBottom(rc.bottom());
        break;
    default:
        break;
    }
    rcIcon.translate(m_ptIconOffset);

    // Turns the icon around its own vertical axis: edge-on at 0.5, mirrored at 1. The label is
    // already drawn and does not turn.
    if (m_dCtrlProgress > 0)
    {
        const QPointF c = rcIcon.center();
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(180.0 * m_dCtrlProgress, Qt::YAxis);
        t.translate(-c.x(), -c.y());
        painter.setTransform(t, true);
    }
    // At rest the icon is snapped to whole pixels to stay sharp; during an animation it keeps
    // fractions, so that it moves smoothly.
    if ((m_dHoverProgress == 0 || m_dHoverProgress == 1) && m_dClickProgress == 0)
        rcIcon = QRectF(rcIcon.toRect());
    m_rcLastIcon = rcIcon;

    const double a = m_pixAlternate.isNull() ? 0 : m_dHoverProgress;
    // The disabled picture lies at a fixed 0.3 underneath, while the normal icon fades in or out
    // over it.
    if (m_dEnableProgress < 1)
    {
        const QPixmap pixDisabled = _pix(PIX_DISABLED);
        if (!pixDisabled.isNull())
        {
            painter.setOpacity(0.3);
            painter.drawPixmap(rcIcon, pixDisabled, QRectF(pixDisabled.rect()));
        }
    }
    // Without fading, the alternate replaces the normal icon from the first hover step. With
    // fading, the normal icon stays underneath and the alternate's opacity follows the hover
    // progress.
    if (m_dEnableProgress > 0 && (a == 0 || m_bAlternateFade) && !pixIcon.isNull())
    {
        painter.setOpacity(m_dEnableProgress);
        painter.drawPixmap(rcIcon, pixIcon, QRectF(pixIcon.rect()));
    }
    if (a > 0)
    {
        painter.setOpacity(m_bAlternateFade ? a : 1);
        painter.drawPixmap(rcIcon, m_pixAlternate, QRectF(m_pixAlternate.rect()));
    }
}

bool CToolButton::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::FocusIn:
    {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(pEvent)->reason();
        // Only focus gained by keyboard counts as hover here; a mouse click brings its own
        // HoverEnter.
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && isEnabled())
        {
            _cn(true);
            _runAnimation(ANIM_HOVER);
        }
        break;
    }
    case QEvent::HoverEnter:
        // While the hover is already being followed, for example after Tab focus, entering with
        // the pointer starts nothing new.
        if (!m_bHoverConnected && isEnabled())
        {
            _cn(true);
            _runAnimation(ANIM_HOVER);
        }
        break;
    case QEvent::EnabledChange:
        _runAnimation(isEnabled() ? ANIM_ENABLE : ANIM_DISABLE);
        break;
    default:
        break;
    }
    return QToolButton::event(pEvent);
}

bool CToolButton::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::KeyPress)
    {
        // Qt reports the modifiers as they are after the event, so pressing Ctrl itself counts
        // too. The event is passed on in every case.
        if (static_cast<QKeyEvent*>(pEvent)->modifiers() & Qt::ControlModifier)
            _runAnimation(ANIM_CTRL_PRESSED);
    }
    else if (pEvent->type() == QEvent::KeyRelease)
    {
        if ((m_dCtrlProgress >= 0 || m_pCtrlAnimation) && _isPointerOver())
            _runAnimation(ANIM_CTRL_RELEASED);
    }
    return QToolButton::eventFilter(pObject, pEvent);
}

bool CToolButton::_isPointerOver() const
{
    return rect().contains(mapFromGlobal(g_pointerState().ptGlobal));
}

// The end of a hover is found by polling, not by a leave event. The button stays hovered while the
// left or right mouse button is down or while it has the focus.
void CToolButton::_slot_checkHover()
{
    const Qt::MouseButtons buttons = g_pointerState().buttons;
    if (_isPointerOver() || (buttons & (Qt::LeftButton | Qt::RightButton)) || QApplication::focusWidget() == this)
        return;
    _onUnhover();
}

void CToolButton::_onUnhover()
{
    ASSERT(m_bHoverConnected);
    _cn(false);
    // A disabled button needs no fade-out, since the enable animation has already set the hover
    // progress to 0.
    if (isEnabled())
        _runAnimation(ANIM_UNHOVER);
}

void CToolButton::_cn(bool bConnect)
{
    CAnimationTimer::follow(this, SLOT(_slot_checkHover()), bConnect, m_bHoverConnected);
}

void CToolButton::_slot_pressed()
{
    _runAnimation(ANIM_CLICK);
}

// A disabled button accepts only ANIM_DISABLE, and a request for the kind already running is
// ignored, so repeated events do not restart it.
void CToolButton::_runAnimation(ANIMATION kind)
{
    if ((!isEnabled() && kind != ANIM_DISABLE) || kind == runningAnimation())
        return;
    CAnimation* pNew = nullptr;
    switch (kind)
    {
    case ANIM_HOVER:
        pNew = new CHoverAnimation(this, m_dHoverProgress);
        break;
    case ANIM_UNHOVER:
        // Stopping a click leaves its progress where it was, so it is cleared here or the icon
        // would stay reduced. The constructor argument needs the old value, so the reset comes
        // second. An interrupted click starts the fade-out from 0.
        pNew = new CUnhoverAnimation(this, m_dClickProgress == 0 ? m_dHoverProgress : 0);
        m_dClickProgress = 0;
        break;
    case ANIM_CLICK:
        if (m_dClickProgress > 0)
            return;
        pNew = new CClickAnimation(this);
        break;
    case ANIM_DISABLE:
    case ANIM_ENABLE:
        pNew = new CEnableAnimation(this, kind == ANIM_ENABLE);
        break;
    case ANIM_CTRL_PRESSED:
    case ANIM_CTRL_RELEASED:
    {
        if (runningCtrlAnimation() == kind)
            return;
        // stop() empties the slot through onFinishedAnimation(), which the next check confirms.
        // The new turn starts from the angle reached, so a quick release at 0.4 turns back from
        // 0.4.
        if (m_pCtrlAnimation)
            m_pCtrlAnimation->stop();
        if (m_pCtrlAnimation)
        {
            ASSERT(!m_pCtrlAnimation);
            return;
        }
        m_pCtrlAnimation = new CCtrlAnimation(this, m_dCtrlProgress, kind == ANIM_CTRL_PRESSED);
        m_pCtrlAnimation->start();
        return;
    }
    case ANIM_NONE:
        break;
    default:
        ASSERT(kind <= ANIM_CTRL_RELEASED);
        break;
    }
    // The new animation has already taken its starting value, and the old one must leave the slot
    // before the new one can enter.
    if (m_pAnimation)
        m_pAnimation->stop();
    if (!pNew || m_pAnimation)
    {
        ASSERT(pNew && !m_pAnimation);
        delete pNew;
        return;
    }
    m_pAnimation = pNew;
    m_pAnimation->start();
}

// Called from inside the animation's own finish step, so the object is released with
// deleteLater(); deleting it here would destroy it while its code still runs. The slot is emptied
// at once, ready for the next animation.
void CToolButton::onFinishedAnimation(CAnimation* pAnimation)
{
    if (!pAnimation)
    {
        ASSERT(pAnimation);
        return;
    }
    if (pAnimation == m_pAnimation)
        m_pAnimation = nullptr;
    else if (pAnimation == m_pCtrlAnimation)
        m_pCtrlAnimation = nullptr;
    else
        ASSERT(pAnimation == m_pAnimation || pAnimation == m_pCtrlAnimation);
    pAnimation->deleteLater();
}

// repaint() draws immediately, so each animation step is shown before the setter returns.
void CToolButton::_setHoverProgress(double d)
{
    m_dHoverProgress = d;
    repaint();
}

void CToolButton::_setClickProgress(double d)
{
    m_dClickProgress = d;
    repaint();
}

void CToolButton::_setCtrlProgress(double d)
{
    m_dCtrlProgress = d;
    repaint();
}

// Every step also clears click and hover, so a button that changes its enabled state is drawn at
// its base size. The two end states are drawn at once; steps between them use update(), which Qt
// may merge.
void CToolButton::_setEnableProgress(double d)
{
    m_dEnableProgress = d;
    m_dClickProgress = 0;
    m_dHoverProgress = 0;
    if (d == 0 || d == 1)
        repaint();
    else
        update();
}
