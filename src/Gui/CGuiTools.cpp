/*
 * Lets widgets fade, take the shape of what they paint, hand on focus and keep original texts
 * without subclassing them. Most helpers are event filters that are children of the widget they
 * serve, and they return false so that the widget still handles its events. CShowFadeEffectFilter
 * turns a show or hide into a run of CAnimFade, a sibling frame that paints snapshots of the
 * widget while its timer runs and whose finish signal restores the real widget. CMaskMounter and
 * CFocusJumper do their work in queued slots, after the triggering event has been dealt with. The
 * free functions at the end compute a window rectangle and remember first texts in a dynamic
 * property.
 */
#include "CGuiTools.h"

#include <QBitmap>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include "CAnimationTimer.h"
#include "CLayoutChange.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace GUITOOLS
{
// ---- CAnimFade ----

CAnimFade::CAnimFade(QWidget* pParent, bool bRaise) : QWidget(pParent), m_bRaise(bRaise)
{
    m_timer = new CTimerContainer(this);
    m_timer->setDuration(250, true);
    m_timer->setDuration(250, false);
    VERIFY(g_connect(m_timer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_stateChanged())));
    VERIFY(g_connect(m_timer, SIGNAL(signal_finished()), this, SLOT(_slot_finished())));
}

void CAnimFade::setMinimumOpacity(double dOpacity)
{
    // A value outside 0 to 1 leaves the earlier minimum in force.
    if (dOpacity < 0 || dOpacity > 1)
    {
        ASSERT(0);
        return;
    }
    m_dMinOpacity = dOpacity;
}

void CAnimFade::setDuration(int nMs, bool bForward)
{
    m_timer->setDuration(nMs, bForward);
}

void CAnimFade::run(bool bForward)
{
    m_timer->run(bForward, true);
}

void CAnimFade::stop(bool bSilent)
{
    m_timer->stop(bSilent);
}

// A fixed opacity of 0 or more overrides the timer. Otherwise the clamped timer value is mapped
// onto the range from the minimum to 1: with a minimum of 0.2, a value of 0.5 gives 0.5 * 0.8 +
// 0.2 = 0.6.
double CAnimFade::opacity() const
{
    if (m_dFixedOpacity >= 0)
        return m_dFixedOpacity;
    return qBound(0.0, m_timer->value(), 1.0) * (1 - m_dMinOpacity) + m_dMinOpacity;
}

void CAnimFade::paintEvent(QPaintEvent*)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(opacity());
    if (size() == m_pixmap.size())
        painter.drawPixmap(0, 0, m_pixmap);
    else
    {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(rect(), m_pixmap);
    }
}

void CAnimFade::_slot_stateChanged()
{
    // update() only schedules a paint, so a pixmap set by a directly connected receiver of
    // signal_do is already in place when paintEvent runs.
    update();
    emit signal_do();
    if (m_bRaise)
        raise();
}

void CAnimFade::_slot_finished()
{
    emit signal_finished();
    if (m_bDeleteOnFinish)
    {
        // Deferred, because this slot runs inside a signal of m_timer, which is a child of this
        // object.
        deleteLater();
        if (g_bLogging)
            qDebug() << "CAnimFade::_slot_finished() delay delete has beee sheduled";
    }
}

// ---- CShowFadeEffectFilter ----

CShowFadeEffectFilter::CShowFadeEffectFilter(QWidget* pw) : QObject(pw)
{
    _init(pw);
}

CShowFadeEffectFilter::CShowFadeEffectFilter(QWidget* pw, bool bRaise) : QObject(pw), m_bRaise(bRaise)
{
    _init(pw);
}

void CShowFadeEffectFilter::_init(QWidget* pw)
{
    if (!pw)
    {
        ASSERT(0);
        return;
    }
    m_pw = pw;
    pw->installEventFilter(this);
    m_bShown = pw->isVisible();
    for (CLayoutStub* pStub : pw->findChildren<CLayoutStub*>())
        if (QWidget* pwReal = pStub->realWidget())
            new CShowFadeEffectFilter(pwReal, true);
}

// The frame is a child of the target's parent, not of this filter, so it can outlive the filter;
// it then deletes itself when its fade ends.
CShowFadeEffectFilter::~CShowFadeEffectFilter()
{
    if (m_pAnimFrame)
        m_pAnimFrame->setDeleteOnFinish(true);
}

bool CShowFadeEffectFilter::eventFilter(QObject* pobj, QEvent* pEvent)
{
    if (!(pobj == parent() && pobj == (QObject*)m_pw && m_pw))
    {
        ASSERT(pobj == parent() && pobj == (QObject*)m_pw && m_pw);
        return false;
    }
    if (pEvent->type() == QEvent::Show)
        _start(true);
    else if (pEvent->type() == QEvent::Hide)
        _start(false);
    return false;
}

// Starts a fade, or turns a running one round, and returns true if the shown state changed, even
// when the disabling property suppresses the frame.
bool CShowFadeEffectFilter::_start(bool bShow)
{
    if (!m_pw)
    {
        ASSERT(0);
        return false;
    }
    if (m_bBusy || !m_pw->parentWidget() || !m_pw->parentWidget()->isVisible())
        return false;
    QWidget* pWindow = m_pw->window();
    if (!pWindow || pWindow->property("__MainWindow_closed").toBool())
    {
        // The window is going: no fade ever again.
        m_pw->removeEventFilter(this);
        return false;
    }
    if (bShow == m_bShown)
        return false;
    m_bShown = bShow;
    m_nState = -1;
    if (m_pw->property("__show_fade_effect_disabled").toBool())
        return true;
    if (!m_pAnimFrame)
        emit signal_runAnimation(true);

    // Read before the move below, because a new frame takes this rectangle. On a reversal the
    // widget may already be parked outside, so the existing frame keeps its own geometry instead.
    const QRect rcGeometry = m_pw->geometry();
    m_bBusy = true;
    // The widget stays visible but is parked outside its parent's area, leaving only the frame to
    // be seen: a 100 x 40 widget goes to (-200, -80).
    if (bShow)
        m_pw->move(-2 * m_pw->width(), -2 * m_pw->height());
    m_bBusy = false;
    m_nState = bShow ? 1 : 0;

    if (!m_pAnimFrame)
    {
        m_pAnimFrame = new CAnimFade(m_pw->parentWidget(), m_bRaise);
        m_pAnimFrame->setGeometry(rcGeometry);
        VERIFY(g_connect(m_pAnimFrame, SIGNAL(signal_do()), this, SLOT(_slot_animDo())));
        VERIFY(g_connect(m_pAnimFrame, SIGNAL(signal_finished()), this, SLOT(_slot_animFinished())));
        if (m_bShown)
            m_pAnimFrame->raise();
    }
    m_pAnimFrame->setPixmap(_grab());
    m_pAnimFrame->run(bShow);
    m_pAnimFrame->show();
    return true;
}

QPixmap CShowFadeEffectFilter::_grab()
{
    if (!m_pw)
    {
        ASSERT(0);
        return QPixmap();
    }
    QPixmap pixmap(m_pw->size());
    pixmap.fill(Qt::transparent);
    // Without DrawWindowBackground, the places that nothing paints stay transparent in the
    // snapshot.
    m_pw->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

void CShowFadeEffectFilter::_slot_animDo()
{
    if (m_pAnimFrame)
        m_pAnimFrame->setPixmap(_grab());
}

void CShowFadeEffectFilter::_slot_animFinished()
{
    if (!m_pw)
    {
        ASSERT(0);
        return;
    }
    // setVisible sends Show or Hide back through eventFilter; the flag keeps _start from taking
    // that for a new change.
    m_bBusy = true;
    if (m_nState >= 0)
    {
        m_pw->setVisible(m_nState == 1);
        // The frame still has the original position, so this undoes the parking, also when a hide
        // interrupted a show.
        if (m_pAnimFrame)
            m_pw->move(m_pAnimFrame->pos());
        m_nState = -1;
    }
    m_bBusy = false;
    if (m_bRaise)
        m_pw->raise();
    if (m_pAnimFrame)
    {
        VERIFY(g_disconnect(m_pAnimFrame, SIGNAL(signal_do()), this, SLOT(_slot_animDo())));
        VERIFY(g_disconnect(m_pAnimFrame, SIGNAL(signal_finished()), this, SLOT(_slot_animFinished())));
        m_pAnimFrame->hide();
        // The frame is the sender of the signal being handled, so its deletion is deferred.
        // Clearing the pointer makes the next _start build a new frame.
        m_pAnimFrame->deleteLater();
        m_pAnimFrame = nullptr;
    }
    if (QWidget* pParent = m_pw->parentWidget())
        pParent->update();
    emit signal_runAnimation(false);
}

// ---- CMaskMounter ----

CMaskMounter::CMaskMounter(QWidget* pw) : QObject(pw), m_pw(pw)
{
    if (!pw)
    {
        ASSERT(0);
        return;
    }
    pw->installEventFilter(this);
    VERIFY(g_connect(this, SIGNAL(signal_targetResized()), this, SLOT(_slot_remountMask()), Qt::QueuedConnection));
    for (QWidget* pChild : pw->findChildren<QWidget*>())
    {
        // A child can name a signal after which the mask must be rebuilt; "ready()" becomes
        // "2ready()" below. Only children that exist at construction are connected.
        const QVariant val = pChild->property("maskMounter_waitSignal");
        if (val.metaType().id() != QMetaType::QString || val.toString().isEmpty())
            continue;
        // As the SIGNAL macro writes it.
        const QByteArray strSignal = "2" + val.toString().toLatin1();
        VERIFY(g_connect(pChild, strSignal.constData(), this, SLOT(_slot_remountMaskForce()), Qt::QueuedConnection));
    }
}

bool CMaskMounter::eventFilter(QObject*, QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowActivate:
        _clearMasks();
        ++m_nPedningCounter;
        emit signal_targetResized();
        break;
    default:
        break;
    }
    return false;
}

// The counter goes up first because _slot_remountMask takes one off. With nothing pending it runs
// 0, 1, 0 and mounts now; with events still queued, the last of them mounts.
void CMaskMounter::_slot_remountMaskForce()
{
    ++m_nPedningCounter;
    _slot_remountMask();
}

// Each filtered event queues one call, and only the call that brings the counter to zero mounts.
// Three quick resizes count up to 3, then the calls give 2, 1, 0 and the widget is rendered once.
void CMaskMounter::_slot_remountMask()
{
    ASSERT(m_nPedningCounter >= 1);
    // Rendering respects a widget's mask unless told otherwise, so an old mask left in place would
    // cut the new image.
    _clearMasks();
    --m_nPedningCounter;
    if (m_nPedningCounter > 0 || !m_pw)
        return;
    if (m_nPedningCounter < 0)
        m_nPedningCounter = 0;
    ++m_nMounts;
    QImage img(m_pw->size(), QImage::Format_ARGB32);
    img.fill(0);
    m_pw->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    ASSERT(img.hasAlphaChannel());
    // The heuristic mask takes its background colour from the image corners and removes that
    // colour inwards from the edges; what remains becomes the widget's shape.
    const QRegion region(QBitmap::fromImage(img.createHeuristicMask(true)));
    m_pw->setMask(region);
    for (QWidget* pChild : m_pw->findChildren<QWidget*>())
    {
        const QRect rcChild(m_pw->mapFromGlobal(pChild->mapToGlobal(QPoint(0, 0))), pChild->size());
        // The region is in m_pw coordinates, a child's mask in its own. For a child at (10, 20)
        // the clipped part is therefore shifted by (-10, -20). Children wholly inside the region
        // get no mask.
        const QRegion clipped = region.intersected(rcChild);
        if (clipped != QRegion(rcChild))
        {
            pChild->setMask(clipped.translated(-rcChild.topLeft()));
            m_lstMasked << pChild;
        }
    }
}

void CMaskMounter::_clearMasks()
{
    if (m_pw)
        m_pw->clearMask();
    for (const QPointer<QWidget>& pw : std::as_const(m_lstMasked))
        if (pw)
            pw->clearMask();
    m_lstMasked.clear();
}

// ---- CFocusJumper ----

CFocusJumper::CFocusJumper(QWidget* pw, QWidget* pwTo) : QObject(pw), m_pw(pw), m_pwTo(pwTo), m_pobjTo(pwTo)
{
    if (pw)
        pw->installEventFilter(this);
    if (pw && pwTo)
    {
        VERIFY(g_connect(pwTo, SIGNAL(destroyed()), this, SLOT(_slot_destroyedTo())));
        VERIFY(g_connect(this, SIGNAL(_signal_jump()), this, SLOT(_slot_jump()), Qt::QueuedConnection));
    }
    else
        ASSERT(0);
}

bool CFocusJumper::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pObject != m_pw)
    {
        ASSERT(0);
        return false;
    }
    // The jump is queued so that the focus is set after the hide has completed, not in the middle
    // of it.
    if (pEvent->type() == QEvent::Hide && m_pw->hasFocus())
        emit _signal_jump();
    return false;
}

void CFocusJumper::_slot_jump()
{
    if (!m_pwTo)
    {
        ASSERT(0);
        return;
    }
    m_pwTo->setFocus(Qt::TabFocusReason);
    if (g_bLogging)
        qDebug() << "CFocusJumper::_slot_jump() " << m_pw << "->" << m_pwTo;
}

void CFocusJumper::_slot_destroyedTo()
{
    // At destroyed() the target is no longer a QWidget, so it is only compared by its QObject
    // address. Without a target this helper has no use and deletes itself.
    if (sender() != m_pobjTo)
    {
        ASSERT(0);
        return;
    }
    m_pwTo = nullptr;
    m_pobjTo = nullptr;
    deleteLater();
}

// ---- CLabelFaderHelper ----

CLabelFaderHelper::CLabelFaderHelper(QObject* pLabel) : QObject(pLabel), m_pLabel(qobject_cast<QLabel*>(pLabel))
{
    ASSERT(m_pLabel);
    if (m_pLabel)
        m_pLabel->installEventFilter(this);
}

bool CLabelFaderHelper::eventFilter(QObject*, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::Paint || !m_pLabel)
        return false;
    const int w = m_pLabel->width();
    const QColor c = m_pLabel->palette().color(QPalette::Text);
    // The fade covers the last 30 pixels. A label 200 wide whose size hint is 260 is solid up to
    // 170 and transparent at 200; one that is wide enough gets the same colour at both stops.
    QLinearGradient gradient(w - 30, 0, w, 0);
    gradient.setColorAt(0, c);
    gradient.setColorAt(1, w < m_pLabel->sizeHint().width() ? QColor(Qt::transparent) : c);
    QPalette palette = m_pLabel->palette();
    const QBrush brush(gradient);
    // The Text role stays untouched, because the next paint reads its colour from there.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
            palette.setBrush(group, role, brush);
    // Setting a palette posts a repaint: only a changed one is set, so that an idle label stays idle.
    if (palette != m_pLabel->palette())
        m_pLabel->setPalette(palette);
    return false;
}
} // namespace GUITOOLS

QRect g_optimalGeometry(QWidget* pw)
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    return g_optimalGeometry(pw, pScreen ? pScreen->availableGeometry() : QRect(0, 0, 1024, 768));
}

// Returns a rectangle without moving pw. For an available area of 1024 x 768 at the origin, a 1200
// x 500 window is cut to 964 wide and centred at left 30, top 134.
QRect g_optimalGeometry(QWidget* pw, const QRect& rcAvailable)
{
    if (!pw)
    {
        ASSERT(0);
        return QRect(50, 50, 800, 600);
    }
    QRect r = pw->geometry();
    if (r.width() > rcAvailable.width() - 60)
        r.setWidth(rcAvailable.width() - 60);
    if (r.height() > rcAvailable.height() - 60)
        r.setHeight(rcAvailable.height() - 60);
    r.moveCenter(rcAvailable.center());
    if (r.left() <= 0)
        r.moveLeft(30);
    if (r.top() <= 0)
        r.moveTop(30);
    return r;
}

QString g_labelOriginText(QLabel* pLabel)
{
    if (!pLabel)
    {
        ASSERT(pLabel);
        return QString();
    }
    // The first call stores the current text and later calls return that one, so call this before
    // the label's text is first altered.
    const QVariant val = pLabel->property("__label_orign_text");
    if (val.isValid())
        return val.toString();
    pLabel->setProperty("__label_orign_text", pLabel->text());
    return pLabel->text();
}

QString g_windowOriginTitle(QWidget* pw)
{
    if (!pw)
    {
        ASSERT(pw);
        return QString();
    }
    // The key is shared with g_labelOriginText, so for one widget whichever function is called
    // first decides the stored text.
    const QVariant val = pw->property("__label_orign_text");
    if (val.isValid())
        return val.toString();
    pw->setProperty("__label_orign_text", pw->windowTitle());
    return pw->windowTitle();
}
