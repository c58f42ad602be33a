/*
 * Turns one shared timer into timed, eased values for animations. CTimeLine joins the clock only
 * while it runs and derives its progress from elapsed milliseconds, so late or lost ticks change
 * the smoothness but not the duration. CTimerContainer creates a line when a run needs one, stores
 * and forwards its values, and drops it at the end. Any other object can join the same clock
 * through CAnimationTimer::follow.
 */
#include "CAnimationTimer.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <cmath>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace
{
// The clock lives in static storage past the application object: it stops before the event loop goes.
void stopClock()
{
    CAnimationTimer::getInstance().stop();
}
} // namespace

CAnimationTimer::CAnimationTimer()
{
    setInterval(c_nInterval);
    start();
    // Without an application object there is nothing to connect to yet; the post routine still
    // stops the clock when the application is destroyed, also if aboutToQuit was never emitted.
    if (QCoreApplication* pApp = QCoreApplication::instance())
        QObject::connect(pApp, &QCoreApplication::aboutToQuit, this, &QTimer::stop);
    qAddPostRoutine(stopClock);
}

void CAnimationTimer::destroy()
{
    stop();
}

// ---- CTimeLine ----

CTimeLine::CTimeLine(int nDurationMs, QObject* pParent) : QObject(pParent), m_nDuration(nDurationMs)
{
    // _slot_timeout divides by the duration, so zero or a negative value is replaced by 30 ms.
    if (m_nDuration <= 0)
    {
        ASSERT(nDurationMs > 0);
        m_nDuration = 30;
    }
    setObjectName((pParent ? pParent->objectName() : QStringLiteral("SELF")) + QStringLiteral("_timeLine"));
}

CTimeLine::~CTimeLine()
{
    stop();
}

int CTimeLine::tickInterval() const
{
    return CAnimationTimer::getInstance().interval();
}

// Does nothing on a running line. CTimerContainer::run relies on this: it can call setForward and
// then start on a moving line without losing its position.
void CTimeLine::start()
{
    if (m_bConnected)
        return;
    m_dProgress = m_bForward ? 0.0 : 1.0;
    m_nStartTime = g_tickCount();
    _cn(true);
}

void CTimeLine::stop()
{
    _cn(false);
}

void CTimeLine::pause()
{
    _cn(false);
    m_nElapsedBeforePause = static_cast<int>(g_tickCount() - m_nStartTime);
}

// Moves the start time so that the pause does not count: paused after 40 ms and resumed at tick
// 1000, the line behaves as if started at 960. A stored 0 means that no pause is pending.
void CTimeLine::resume()
{
    if (m_nElapsedBeforePause == 0)
    {
        ASSERT(m_nElapsedBeforePause != 0);
        return;
    }
    m_nStartTime = g_tickCount() - static_cast<quint32>(m_nElapsedBeforePause);
    m_nElapsedBeforePause = 0;
    _cn(true);
}

void CTimeLine::setForward(bool bForward)
{
    if (bForward == m_bForward)
        return;
    m_bForward = bForward;
    // The new direction has already run for the time the old one still had left.
    const quint32 nNow = g_tickCount();
    const quint32 nElapsed = qMin(nNow - m_nStartTime, static_cast<quint32>(m_nDuration));
    // At 100 of 300 ms forward the progress is 1/3. The start moves to 200 ms ago, and backward
    // that gives 1 - 200/300, again 1/3, so the value does not jump.
    m_nStartTime = nNow + nElapsed - static_cast<quint32>(m_nDuration);
}

void CTimeLine::_slot_timeout()
{
    if (g_bLogging)
    {
        const QTimer& g_timer = CAnimationTimer::getInstance();
        ASSERT((QObject*)(&g_timer) == sender() && m_nElapsedBeforePause == 0);
    }
    // Unsigned, so that the counter's wrap does not matter.
    const quint32 nElapsed = g_tickCount() - m_nStartTime;
    const double p = qBound(0.0, static_cast<double>(nElapsed) / m_nDuration, 1.0);
    m_dProgress = m_bForward ? p : 1.0 - p;
    emit signal_valueChanged(_calcValue(m_dProgress));
    // The direction is read again after the emit, because a receiver may have reversed the line at
    // its peak; it then runs on instead of finishing. Exact comparison works since qBound returns
    // exactly 1.0 at the end.
    if ((m_bForward && m_dProgress == 1.0) || (!m_bForward && m_dProgress == 0.0))
    {
        // Leaves the clock before reporting, because start() ignores a line that is still
        // connected.
        _cn(false);
        emit signal_finished();
    }
}

// The caller's flag records whether this receiver and slot are connected, so each pair needs its
// own. It prevents a second connection, which would run the slot twice per tick.
void CAnimationTimer::follow(QObject* pReceiver, const char* szSlot, bool bConnect, bool& rbConnected)
{
    if (bConnect == rbConnected)
        return;
    const CAnimationTimer& timer = getInstance();
    if (bConnect)
        VERIFY(g_connect(&timer, SIGNAL(timeout()), pReceiver, szSlot));
    else
        VERIFY(g_disconnect(&timer, SIGNAL(timeout()), pReceiver, szSlot));
    rbConnected = bConnect;
}

void CTimeLine::_cn(bool bConnect)
{
    CAnimationTimer::follow(this, SLOT(_slot_timeout()), bConnect, m_bConnected);
}

// Maps linear progress from 0 to 1 onto the chosen curve; an unknown number asserts and acts as
// linear.
qreal CTimeLine::easedValue(int nCurve, qreal x)
{
    switch (nCurve)
    {
    case 0:
        return x;
    // Slow at both ends and symmetric about the middle: 0.25 gives 0.0625 and 0.75 gives 0.9375.
    case 1:
    {
        const double a = 2 * x;
        if (a < 1)
            return 0.5 * a * a * a;
        const double b = a - 2;
        return 0.5 * (b * b * b + 2);
    }
    case 2:
        // The formula yields about 1.00002 at the end, so 1 is returned directly there.
        return x == 1.0 ? 1.0 : 1.001 * (1 - std::pow(2.0, -10 * x));
    case 3:
        return (std::sin(2 * M_PI * x - M_PI / 2) + 1) / 2;
    case 4:
    {
        // The factor was a single-precision constant; its widened value shapes the curve.
        const double s = 1.70158 * static_cast<double>(1.525f);
        const double c = 2 * x;
        if (c < 1)
            return 0.5 * c * c * ((s + 1) * c - s);
        const double e = c - 2;
        return 0.5 * (e * e * ((s + 1) * e + s) + 2);
    }
    // Shoots past the target and comes back: 0.5 already gives about 1.088, so receivers must cope
    // with values above 1.
    case 5:
    {
        const double s = 1.70158;
        const double c = x - 1;
        return c * c * ((s + 1) * c + s) + 1;
    }
    case 6:
        return std::sin(x * M_PI / 2);
    case 7:
        return -x * (x - 2);
    case 8:
        return x * x;
    case 9:
        return std::sqrt(1 - (x - 1) * (x - 1));
    default:
        ASSERT(nCurve >= 0 && nCurve <= 9);
        return x;
    }
}

// ---- CTimerContainer ----

CTimerContainer::CTimerContainer(QObject* pParent) : QObject(pParent) {}

void CTimerContainer::setDuration(int nMs, bool bForward)
{
    (bForward ? m_nForwardDuration : m_nBackwardDuration) = nMs;
}

// Starts, reverses or skips a run. A container already at the requested end only reports that it
// has finished, unless bRestart is set. A run in the same direction continues untouched.
void CTimerContainer::run(bool bForward, bool bRestart)
{
    if (!bRestart && ((bForward && m_dValue == 1.0) || (!bForward && m_dValue == 0.0)))
    {
        _killTimer();
        emit signal_finished();
        return;
    }
    if (m_bSkipWhenHidden)
    {
        auto* pWidget = qobject_cast<QWidget*>(parent());
        if (pWidget && !pWidget->isVisible())
        {
            if (m_pTimer)
            {
                stop(false);
                return;
            }
            // With a hidden parent and no line, the value jumps to its end, and both signals still
            // go out so that listeners reach their final state.
            m_dValue = bForward ? 1.0 : 0.0;
            emit signal_valueChanged(m_dValue);
            emit signal_finished();
            return;
        }
    }
    if (m_pTimer && m_pTimer->isRunning() && m_pTimer->isForward() == bForward)
        return;
    if (!m_pTimer)
    {
        // The duration is fixed when the line is created; a line reversed midway keeps the one of
        // its first direction.
        m_pTimer = new CTimeLine(bForward ? m_nForwardDuration : m_nBackwardDuration, this);
        VERIFY(g_connect(m_pTimer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_do(qreal))));
        VERIFY(g_connect(m_pTimer, SIGNAL(signal_finished()), this, SLOT(_slot_finished())));
        m_pTimer->setCurveType(m_nCurveType);
    }
    m_pTimer->setForward(bForward);
    // -1 marks the start: a value arriving before the line has begun is refused.
    m_dValue = -1;
    m_pTimer->start();
    m_dValue = m_pTimer->currentValue();
}

void CTimerContainer::stop(bool bSilent)
{
    if (!m_pTimer)
        return;
    const double dEnd = m_pTimer->isForward() ? 1.0 : 0.0;
    if (bSilent)
    {
        // The silent way takes the end value and drops the line without emitting anything.
        m_dValue = dEnd;
        _killTimer();
    }
    else
        _slot_do(dEnd);
}

void CTimerContainer::pause()
{
    if (!m_pTimer)
    {
        ASSERT(m_pTimer);
        return;
    }
    m_pTimer->pause();
}

void CTimerContainer::resume()
{
    if (!m_pTimer)
    {
        ASSERT(m_pTimer);
        return;
    }
    m_pTimer->resume();
}

void CTimerContainer::setProgress(double dValue)
{
    if (!m_pTimer && (dValue < 0 || dValue > 1))
    {
        ASSERT(dValue >= 0 && dValue <= 1);
        return;
    }
    m_dValue = dValue;
}

// Returns 0 without a line, 1 when running forward and 2 when running backward; a paused line
// still counts.
int CTimerContainer::state() const
{
    if (!m_pTimer)
        return 0;
    return m_pTimer->isForward() ? 1 : 2;
}

void CTimerContainer::_slot_do(qreal dValue)
{
    if (!m_pTimer || m_dValue < 0)
    {
        ASSERT(m_pTimer && m_dValue >= 0);
        return;
    }
    m_dValue = dValue;
    emit signal_valueChanged(dValue);
}

void CTimerContainer::_slot_finished()
{
    // The line is gone before the signal goes out, so a receiver can call run() straight away and
    // get a new one.
    _killTimer();
    emit signal_finished();
}

void CTimerContainer::_killTimer()
{
    if (!m_pTimer)
        return;
    VERIFY(g_disconnect(m_pTimer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_do(qreal))));
    VERIFY(g_disconnect(m_pTimer, SIGNAL(signal_finished()), this, SLOT(_slot_finished())));
    // Off the clock at once, so that nothing stays connected once nothing moves.
    m_pTimer->stop();
    m_pTimer->moveToThread(QCoreApplication::instance()->thread());
    // Deletion waits for the event loop, because _slot_finished gets here from inside the line's
    // own emit.
    m_pTimer->deleteLater();
    m_pTimer = nullptr;
}
