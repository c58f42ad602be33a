/*
 * Makes a scroll area glide. False scroll bars lie over the native ones and hold the target; while
 * the two differ, a timer per direction moves the native bar a share of the remaining way on each
 * tick. Keys, the wheel and moves of the native bar by others are turned into a new value of the
 * false bar, whose change starts the glide. A guard per direction marks the class's own changes,
 * so they are not taken for somebody else's. Ranges and steps flow the other way, from native to
 * false bar.
 */
#include "CScrollInertor.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
constexpr int c_nGlideTickMs = 30;
// The angle delta Qt reports for one notch of a common wheel.
constexpr int c_nWheelStep = 120;
} // namespace

CScrollInertor::CScrollInertor(QAbstractScrollArea* pParent, QScrollBar* pHorizontal, QScrollBar* pVertical,
                               bool bDelayFirstSync)
    : QObject(pParent), m_pParentArea(pParent), m_pHorizontalScrollBar(pHorizontal), m_pVerticalScrollBar(pVertical),
      m_bVerticalSynced(!bDelayFirstSync), m_bHorizontalSynced(!bDelayFirstSync)
{
    if (m_pParentArea)
    {
        if (!m_pHorizontalScrollBar)
            m_pHorizontalScrollBar = new QScrollBar(m_pParentArea->horizontalScrollBar());
        if (!m_pVerticalScrollBar)
            m_pVerticalScrollBar = new QScrollBar(m_pParentArea->verticalScrollBar());
    }
    // Without an area or bars nothing is connected; update and eventFilter repeat this test for
    // the same case.
    if (!m_pParentArea || !m_pHorizontalScrollBar || !m_pVerticalScrollBar)
        return;
    connectSignals();
    m_pHorizontalScrollBar->setOrientation(Qt::Horizontal);
    m_pVerticalScrollBar->setOrientation(Qt::Vertical);
    // Each false bar covers its native bar exactly.
    for (auto [pNative, pFalse] : {std::pair(m_pParentArea->horizontalScrollBar(), m_pHorizontalScrollBar),
                                   std::pair(m_pParentArea->verticalScrollBar(), m_pVerticalScrollBar)})
    {
        auto* pLayout = new QVBoxLayout(pNative);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->addWidget(pFalse);
    }
    if (!bDelayFirstSync)
        update();
    // The signals are connected already, so the guards keep this first copy from starting a glide.
    // It comes after update() because setValue clamps to the bar's range.
    m_bHorizontalGuard = m_bVerticalGuard = true;
    m_pHorizontalScrollBar->setValue(m_pParentArea->horizontalScrollBar()->value());
    m_pVerticalScrollBar->setValue(m_pParentArea->verticalScrollBar()->value());
    m_bHorizontalGuard = m_bVerticalGuard = false;
}

void CScrollInertor::connectSignals()
{
    QScrollBar* pNativeH = m_pParentArea->horizontalScrollBar();
    QScrollBar* pNativeV = m_pParentArea->verticalScrollBar();
    VERIFY(g_connect(m_pHorizontalScrollBar, SIGNAL(valueChanged(int)), this,
                     SLOT(on_horizontalFalseScrollBarValueChanged(int))));
    VERIFY(g_connect(m_pVerticalScrollBar, SIGNAL(valueChanged(int)), this,
                     SLOT(on_verticalFalseScrollBarValueChanged(int))));
    VERIFY(g_connect(pNativeH, SIGNAL(valueChanged(int)), this, SLOT(on_horizontalNativeScrollBarValueChanged(int))));
    VERIFY(g_connect(pNativeV, SIGNAL(valueChanged(int)), this, SLOT(on_verticalNativeScrollBarValueChanged(int))));
    VERIFY(g_connect(pNativeH, SIGNAL(rangeChanged(int, int)), this,
                     SLOT(on_horizontalNativeScrollBarRangeChanged(int, int))));
    VERIFY(g_connect(pNativeV, SIGNAL(rangeChanged(int, int)), this,
                     SLOT(on_verticalNativeScrollBarRangeChanged(int, int))));
}

bool CScrollInertor::isGliding(Qt::Orientation eOrientation) const
{
    // A timer exists only while its direction glides; _glideTick clears the pointer at the end.
    return (eOrientation == Qt::Vertical ? m_pVTimer : m_pHTimer) != nullptr;
}

void CScrollInertor::update()
{
    if (!m_pParentArea || !m_pHorizontalScrollBar || !m_pVerticalScrollBar)
        return;
    _syncRange(false);
    _syncRange(true);
}

void CScrollInertor::_syncRange(bool bVertical)
{
    QScrollBar* pNative = bVertical ? m_pParentArea->verticalScrollBar() : m_pParentArea->horizontalScrollBar();
    QScrollBar* pFalse = bVertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
    bool& bSynced = bVertical ? m_bVerticalSynced : m_bHorizontalSynced;
    bool& bGuard = bVertical ? m_bVerticalGuard : m_bHorizontalGuard;
    // A range that shrinks below the false bar's value moves it: that is no user's move to glide.
    const bool bOldGuard = bGuard;
    // The earlier guard is put back below, not simply cleared, so a sync within a guarded stretch
    // does not end it.
    bGuard = true;
    pFalse->setMaximum(pNative->maximum());
    pFalse->setMinimum(pNative->minimum());
    pFalse->setSingleStep(pNative->singleStep());
    bGuard = bOldGuard;
    if (bSynced)
        pFalse->setPageStep(pNative->pageStep());
    else
    {
        // After a delayed start the first page step comes from the viewport's size; later syncs
        // copy the native bar's.
        QWidget* pViewport = m_pParentArea->viewport();
        pFalse->setPageStep(bVertical ? pViewport->height() : pViewport->width());
    }
    bSynced = true;
}

void CScrollInertor::on_horizontalFalseScrollBarValueChanged(int nValue)
{
    Q_UNUSED(nValue);
    if (!m_bHorizontalGuard)
        _startGlide(false);
}

void CScrollInertor::on_verticalFalseScrollBarValueChanged(int nValue)
{
    Q_UNUSED(nValue);
    if (!m_bVerticalGuard)
        _startGlide(true);
}

// The target is not passed on, as each tick reads it from the false bar; a new move during a glide
// just changes where it ends. Starting a running timer begins its 30 ms again.
void CScrollInertor::_startGlide(bool bVertical)
{
    QTimer*& pTimer = bVertical ? m_pVTimer : m_pHTimer;
    if (!pTimer)
    {
        pTimer = new QTimer(this);
        VERIFY(g_connect(pTimer, SIGNAL(timeout()), this, bVertical ? SLOT(on_vTimerUpdate()) : SLOT(on_hTimerUpdate())));
    }
    pTimer->start(c_nGlideTickMs);
}

void CScrollInertor::on_hTimerUpdate()
{
    _glideTick(false);
}

void CScrollInertor::on_vTimerUpdate()
{
    _glideTick(true);
}

// Covers the way in ever smaller steps: with an inertia of 4, a native bar at 0 and a target of
// 100, it goes to 25, then 43, then 57. At 97 the step of 0.75 is truncated away, and the rest is
// jumped.
void CScrollInertor::_glideTick(bool bVertical)
{
    QScrollBar* pNative = bVertical ? m_pParentArea->verticalScrollBar() : m_pParentArea->horizontalScrollBar();
    QScrollBar* pFalse = bVertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
    const int f = pFalse->value();
    const int n = pNative->value();
    // Truncated toward zero: each tick covers the inertia's share of what is left.
    const int nNext = static_cast<int>(n + (f - n) / m_fInertia);
    if (nNext != n)
    {
        _setNative(bVertical, nNext);
        return;
    }
    // Lands exactly on the target, which truncated steps may not reach.
    _setNative(bVertical, f);
    QTimer*& pTimer = bVertical ? m_pVTimer : m_pHTimer;
    if (pTimer)
    {
        pTimer->stop();
        // Deleted later because this runs inside the timer's own timeout signal.
        pTimer->deleteLater();
        pTimer = nullptr;
    }
}

void CScrollInertor::_setNative(bool bVertical, int nValue)
{
    QScrollBar* pNative = bVertical ? m_pParentArea->verticalScrollBar() : m_pParentArea->horizontalScrollBar();
    bool& bGuard = bVertical ? m_bVerticalGuard : m_bHorizontalGuard;
    // Makes _nativeChanged ignore the valueChanged that setValue emits here.
    bGuard = true;
    pNative->setValue(nValue);
    bGuard = false;
}

void CScrollInertor::on_horizontalNativeScrollBarValueChanged(int nValue)
{
    _nativeChanged(false, nValue);
}

void CScrollInertor::on_verticalNativeScrollBarValueChanged(int nValue)
{
    _nativeChanged(true, nValue);
}

void CScrollInertor::_nativeChanged(bool bVertical, int nValue)
{
    if (bVertical ? m_bVerticalGuard : m_bHorizontalGuard)
        return;
    // Someone else moved the area: back to where the glide stands, and the move made again as a glide.
    QScrollBar* pFalse = bVertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
    // A jump from 100 to 400 is undone to 100, then the false bar goes to 400 and the glide
    // starts. During a glide, a native move right to the target stays there, since the false bar
    // then has nothing to change.
    _setNative(bVertical, pFalse->value());
    pFalse->setValue(nValue);
}

void CScrollInertor::on_horizontalNativeScrollBarRangeChanged(int nMin, int nMax)
{
    Q_UNUSED(nMin);
    Q_UNUSED(nMax);
    // The bar already holds its new range, so _syncRange reads it there.
    _syncRange(false);
}

void CScrollInertor::on_verticalNativeScrollBarRangeChanged(int nMin, int nMax)
{
    Q_UNUSED(nMin);
    Q_UNUSED(nMax);
    _syncRange(true);
}

bool CScrollInertor::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (!m_pParentArea || !m_pHorizontalScrollBar || !m_pVerticalScrollBar)
        return QObject::eventFilter(pObject, pEvent);
    if (pObject == m_pParentArea && pEvent->type() == QEvent::KeyPress)
    {
        QScrollBar* pV = m_pVerticalScrollBar;
        QScrollBar* pH = m_pHorizontalScrollBar;
        // Steps start from the false bar's value, so keys pressed during a glide add up: Down
        // three times at a step of 20 moves the target by 60. setValue clamps at the ends, and
        // returning true keeps the area from scrolling too.
        switch (static_cast<QKeyEvent*>(pEvent)->key())
        {
        case Qt::Key_Up:
            pV->setValue(pV->value() - pV->singleStep());
            return true;
        case Qt::Key_Down:
            pV->setValue(pV->value() + pV->singleStep());
            return true;
        case Qt::Key_Left:
            pH->setValue(pH->value() - pH->singleStep());
            return true;
        case Qt::Key_Right:
            pH->setValue(pH->value() + pH->singleStep());
            return true;
        case Qt::Key_PageUp:
            pV->setValue(pV->value() - pV->pageStep());
            return true;
        case Qt::Key_PageDown:
            pV->setValue(pV->value() + pV->pageStep());
            return true;
        default:
            break;
        }
    }
    else if (pObject == m_pParentArea->viewport() && pEvent->type() == QEvent::Wheel)
    {
        const QPoint ptDelta = static_cast<QWheelEvent*>(pEvent)->angleDelta();
        // One direction per event; a horizontal delta is taken first.
        if (ptDelta.x() != 0)
        {
            const int n = ptDelta.x() / c_nWheelStep;
            m_pHorizontalScrollBar->setValue(m_pHorizontalScrollBar->value() + n * m_pHorizontalScrollBar->singleStep());
            return true;
        }
        if (ptDelta.y() != 0)
        {
            // A positive delta means turning away from the user, which scrolls up, hence the
            // minus: 240 at a step of 20 lowers the value by 40.
            const int n = ptDelta.y() / c_nWheelStep;
            m_pVerticalScrollBar->setValue(m_pVerticalScrollBar->value() - n * m_pVerticalScrollBar->singleStep());
            return true;
        }
    }
    return QObject::eventFilter(pObject, pEvent);
}
