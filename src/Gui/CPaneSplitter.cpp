/*
 * Implements a vertical splitter whose panes fold and unfold, with or without animation. A pane is
 * a QStackedWidget with page 0 for the expanded look, page 1 for the collapsed one and a third
 * page while it is animated; its state and remembered height live in dynamic properties on the
 * pane itself. A click leads to expand() and _doExpand(), where _switchState() names the wanted
 * height and _calcSizes() spreads the difference over the other panes. _slot_doAnimation() then
 * moves from m_listStart to m_listTarget, and _slot_finishAnimation() settles states, sizes and
 * the stub. Handle drags go from eventFilter() straight to _calcSizes().
 */
#include "CPaneSplitter.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>
#include <QStackedWidget>

#include "CAnimPane.h"
#include "CAnimationTimer.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace PANESPLITTER
{
namespace
{
// On a handle: how many widgets the splitter held when the handle was made. With panes appended in
// order, handle 1 lies between panes 0 and 1.
const char* const c_szHandle = "__SPLITTERPANE_CFrame_Handle";
const char* const c_szPaneNumber = "__SPLITTERPANE_CFrame_pane_number";
const char* const c_szPaneState = "__SPLITTERPANE_CFrame_pane_panestate";
// The height a pane returns to when it is expanded. It is absent until first measured, and
// _calcIdealPotency() treats absent as having no wish.
const char* const c_szExpandedHeight = "__SPLITTERPANE_CFrame_pane_expanded_height";
const char* const c_szStubHidden = "__panesplitter_stub_hidden";
// Set by _calcSizes() when the stub has been swallowed, and consumed by _slot_finishAnimation(),
// which does the hiding.
const char* const c_szStubMustHide = "__panesplitter_stub_must_hide";

int layoutMinimum(QWidget* pPage)
{
    return pPage && pPage->layout() ? pPage->layout()->minimumSize().height() : 0;
}

// Without a page or layout there is no upper limit, just as layoutMinimum() then gives no lower
// one.
int layoutMaximum(QWidget* pPage)
{
    return pPage && pPage->layout() ? pPage->layout()->maximumSize().height() : QWIDGETSIZE_MAX;
}

int sum(const QList<int>& list)
{
    int n = 0;
    for (int v : list)
        n += v;
    return n;
}
} // namespace

CFrame::CFrame(QWidget* pParent) : QSplitter(Qt::Vertical, pParent) {}

// m_pTimer is set from _doExpand() until _slot_finishAnimation(), so this matters when the frame
// goes away in the middle of an animation.
CFrame::~CFrame()
{
    delete m_pTimer;
}

QStackedWidget* CFrame::_pane(int nPane) const
{
    return qobject_cast<QStackedWidget*>(widget(nPane));
}

// Refuses panes once the stub exists, which keeps the stub last; _calcSizes() looks for it in that
// place.
void CFrame::addWidget(QWidget* pPane)
{
    if (g_bLogging)
        ASSERT(pPane && pPane->parent() == this);
    if (m_pStub || !pPane)
    {
        ASSERT(0);
        return;
    }
    QSplitter::addWidget(pPane);
    _adoptPanes();
}

void CFrame::_adoptPanes() const
{
    // Panes may reach the splitter through QSplitter itself: each is taken in once, numbered by its place.
    auto* pThis = const_cast<CFrame*>(this);
    for (int i = 0; i < count(); ++i)
    {
        QWidget* pPane = widget(i);
        if (!pPane || pPane == m_pStub)
            continue;
        // m_listAdopted holds QPointers, so the entry of a deleted pane turns null and cannot
        // match a new pane that happens to get the same address.
        bool bKnown = false;
        for (const QPointer<QWidget>& p : m_listAdopted)
            bKnown = bKnown || p == pPane;
        if (!bKnown)
            pThis->_adopt(pPane, i + 1);
    }
}

// Wires the pane's buttons and double-click areas, then shows it expanded. The child search runs
// once, so the pane's content must be complete by now, and the one-based nNumber is not updated if
// the pane later changes place.
void CFrame::_adopt(QWidget* pPane, int nNumber)
{
    m_listAdopted << pPane;
    for (QWidget* pw : pPane->findChildren<QWidget*>())
    {
        const int nExpander = pw->property("splitterExpander").toInt();
        if (nExpander != 0)
        {
            if (auto* pButton = qobject_cast<QAbstractButton*>(pw))
                VERIFY(g_connect(pButton, SIGNAL(clicked()), this, SLOT(_slot_touchPane()), Qt::UniqueConnection));
            else
                ASSERT(qobject_cast<QAbstractButton*>(pw));
            if (nExpander > 999)
                pw->setProperty("splitterExpander", nNumber);
            else if (nExpander < -999)
                pw->setProperty("splitterExpander", -nNumber);
        }
        if (pw->property("splitterExpandByDoubleClick").toBool())
        {
            pw->installEventFilter(this);
            pw->setProperty(c_szPaneNumber, nNumber);
        }
    }
    _switchState(indexOf(pPane), PS_EXPANDED);
}

// Panes that came in through QSplitter itself are wired here at the latest, before they can be
// clicked.
void CFrame::showEvent(QShowEvent* pEvent)
{
    _adoptPanes();
    QSplitter::showEvent(pEvent);
}

QSplitterHandle* CFrame::createHandle()
{
    // The property is read once, when the first handle is made, so "splitterHandlesOff" has to be
    // set before the first pane is added.
    if (!m_bHandlesChecked)
    {
        m_bHandlesChecked = true;
        if (property("splitterHandlesOff").toBool())
        {
            m_bHandlesOn = false;
            // The splitter lays handles out at its handle width, whatever their size: none at all.
            setHandleWidth(0);
        }
    }
    QSplitterHandle* pHandle = QSplitter::createHandle();
    pHandle->setProperty(c_szHandle, count());
    pHandle->installEventFilter(this);
    if (!m_bHandlesOn)
        pHandle->setMaximumSize(0, 0);
    return pHandle;
}

void CFrame::enableStub()
{
    if (m_pStub)
    {
        ASSERT(0);
        return;
    }
    _adoptPanes();
    // m_pStub is set before the widget enters the splitter, so that _adoptPanes() does not take
    // the stub for a pane.
    m_pStub = new QWidget();
    m_pStub->setParent(this);
    m_pStub->resize(0, 0);
    QSplitter::addWidget(m_pStub);
    m_pStub->installEventFilter(this);
    // The hidden flag is kept as a property of its own, because isVisible() would also be false
    // while the whole window is hidden.
    m_pStub->setProperty(c_szStubHidden, true);
    m_pStub->hide();
}

// The stub and widgets that are not stacked panes report PS_EXPANDED too, so callers that walk
// over the widgets exclude the stub themselves.
CFrame::PANESTATE CFrame::state(int nPane) const
{
    if (nPane < 0 || nPane >= count())
    {
        ASSERT(0);
        return PS_EXPANDED;
    }
    _adoptPanes();
    QStackedWidget* psw = _pane(nPane);
    if (!psw)
        return PS_EXPANDED;
    const QVariant val = psw->property(c_szPaneState);
    if (!val.isValid())
        return PS_EXPANDED;
    if (val.metaType().id() != QMetaType::Int)
    {
        ASSERT(0);
        return PS_EXPANDED;
    }
    return PANESTATE(val.toInt());
}

void CFrame::_slot_touchPane()
{
    // A running animation swallows further clicks.
    if (m_pTimer)
        return;
    QObject* pSender = sender();
    if (!pSender)
    {
        ASSERT(0);
        return;
    }
    // The sign is the direction and the magnitude the one-based pane, as zero could carry no sign:
    // 3 expands pane 2, -3 collapses it.
    const int v = pSender->property("splitterExpander").toInt();
    if (v > 0)
        expand(v - 1, true, true);
    else
        expand(-v - 1, false, true);
}

void CFrame::slot_expand(bool bExpand)
{
    QObject* pSender = sender();
    if (!pSender)
    {
        ASSERT(0);
        return;
    }
    // Unlike "splitterExpander", this number is zero-based, and a sender without the property
    // addresses pane 0.
    expand(pSender->property("splitterControlPane").toInt(), bExpand, true);
}

// Without animation the state is switched directly and the heights are left to QSplitter and the
// new limits. With animation the pane must be in the opposite settled state; one that is still
// moving is refused with false.
bool CFrame::expand(int nPane, bool bExpand, bool bAnimate)
{
    _adoptPanes();
    if (!bAnimate)
    {
        _switchState(nPane, bExpand ? PS_EXPANDED : PS_COLLAPSED);
        return true;
    }
    if (nPane < 0 || nPane >= count())
    {
        ASSERT(0);
        return false;
    }
    if (state(nPane) != (bExpand ? PS_COLLAPSED : PS_EXPANDED))
        return false;
    const bool bVisible = isVisible();
    // Not enough room: the panes in the state this one leaves give way at once, from the bottom upwards.
    for (int n = count(); n > 0 && _doExpand(nPane, bExpand, bVisible) > 0;)
    {
        --n;
        if (n == nPane || widget(n) == m_pStub)
            continue;
        if (bExpand && state(n) == PS_EXPANDED)
            _doExpand(n, false, false);
        else if (!bExpand && state(n) == PS_COLLAPSED)
            _doExpand(n, true, false);
    }
    return true;
}

// Returns 0 when the change is under way or done, the number of missing pixels when there was not
// enough room, and -1 on an error. In the not-enough case nothing has been resized, since the work
// is done on the copy s.
int CFrame::_doExpand(int nPane, bool bExpand, bool bAnimate)
{
    QList<int> s = sizes();
    if (nPane < 0 || nPane >= s.size())
    {
        ASSERT(0);
        return -1;
    }
    // Must run before _switchState(): afterwards this pane no longer counts as PS_EXPANDED and its
    // height would not be recorded here.
    for (int i = 0; i < count(); ++i)
        if (widget(i) != m_pStub && state(i) == PS_EXPANDED && !widget(i)->property(c_szExpandedHeight).isValid())
            widget(i)->setProperty(c_szExpandedHeight, s[i]);
    const int nOld = s[nPane];
    const int t = _switchState(nPane, bExpand ? PS_EXPANDING : PS_COLLAPSING);
    if (t < 0)
    {
        ASSERT(t >= 0);
        return -1;
    }
    _calcSizes(s, nPane, t, false);
    int nMissing = qAbs(t - s[nPane]);
    QStackedWidget* psw = _pane(nPane);
    if (!psw)
    {
        ASSERT(0);
        return 0;
    }
    // An expanding pane settles for less than its remembered height if its page still gets more
    // than its minimum. Remembered 300, reached 220, minimum 150: accepted. A collapsing pane has
    // to reach its height exactly.
    if (bExpand && s[nPane] > layoutMinimum(psw->widget(0)))
        nMissing = 0;
    if (nMissing > 0)
    {
        _revertState(nPane);
        return nMissing;
    }
    m_listTarget = s;
    m_listStart = sizes();
    if (bAnimate)
    {
        // An existing timer is reused, and the unique connections below keep its slots from being
        // connected twice.
        if (m_pTimer)
            m_pTimer->stop();
        else
            m_pTimer = new CTimeLine(400, this);
        m_pTimer->setCurveType(2);
        if (psw->currentIndex() != 2)
            new CAnimPane(psw, bExpand, s[nPane], nOld);
        if (g_bLogging)
            ASSERT(psw->count() == 3 && psw->currentIndex() == 2);
        VERIFY(
            g_connect(m_pTimer, SIGNAL(signal_finished()), this, SLOT(_slot_finishAnimation()), Qt::UniqueConnection));
        if (QWidget* pPage = psw->currentWidget())
            VERIFY(g_connect(m_pTimer, SIGNAL(signal_valueChanged(qreal)), pPage, SLOT(slot_doAnimation(qreal)),
                             Qt::UniqueConnection));
        VERIFY(g_connect(m_pTimer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_doAnimation(qreal)),
                         Qt::UniqueConnection));
        // Progress 0 gives the start sizes, so the frame is consistent before the first tick.
        _slot_doAnimation(0);
        m_pTimer->start();
    }
    else
        _slot_finishAnimation();
    return qMax(nMissing, 0);
}

// The two moving states only record the state and return the height to aim for; page and height
// limits stay as they are. The two settled states drop the animation page, show the right page,
// set its limits and return 0. -1 means an error or a widget that is not a stacked pane.
int CFrame::_switchState(int nPane, PANESTATE eState)
{
    QStackedWidget* psw = _pane(nPane);
    if (!psw)
        return -1;
    psw->setProperty(c_szPaneState, int(eState));
    switch (eState)
    {
    case PS_EXPANDING:
    {
        const QVariant val = psw->property(c_szExpandedHeight);
        if (val.metaType().id() == QMetaType::Int)
            return val.toInt();
        ASSERT(0);
        return -1;
    }
    case PS_COLLAPSING:
        if (!psw->property(c_szExpandedHeight).isValid())
            psw->setProperty(c_szExpandedHeight, psw->height());
        return layoutMinimum(psw->widget(1));
    case PS_COLLAPSED:
        // A pane that was never seen expanded has no measured height, so the size hint of its
        // expanded page stands in; PS_EXPANDING would fail without a value.
        if (!psw->property(c_szExpandedHeight).isValid() && psw->widget(0))
            psw->setProperty(c_szExpandedHeight, psw->widget(0)->sizeHint().height());
        break;
    case PS_EXPANDED:
        break;
    default:
        ASSERT(0);
        return -1;
    }
    if (psw->count() == 3)
    {
        // removeWidget() does not delete the page, so that is asked for separately.
        QWidget* pAnim = psw->widget(2);
        psw->removeWidget(pAnim);
        pAnim->deleteLater();
    }
    psw->setCurrentIndex(eState == PS_EXPANDED ? 0 : 1);
    QWidget* pPage = psw->currentWidget();
    QLayout* pLayout = pPage ? pPage->layout() : nullptr;
    if (!pLayout)
    {
        ASSERT(0);
        return -1;
    }
    // Collapsed, maximum and minimum are both the layout's minimum, which fixes the height.
    // Expanded, the pane may vary within its layout's limits.
    psw->setMaximumHeight(eState == PS_EXPANDED ? pLayout->maximumSize().height() : pLayout->minimumSize().height());
    psw->setMinimumHeight(pLayout->minimumSize().height());
    return 0;
}

// Restoring the property is enough, as _switchState() changes neither page nor limits for a moving
// state.
void CFrame::_revertState(int nPane)
{
    QStackedWidget* psw = _pane(nPane);
    if (!psw)
        return;
    const PANESTATE eState = state(nPane);
    if (eState == PS_EXPANDING)
        psw->setProperty(c_szPaneState, int(PS_COLLAPSED));
    else if (eState == PS_COLLAPSING)
        psw->setProperty(c_szPaneState, int(PS_EXPANDED));
}

// How many pixels the pane can still grow or shrink from nSize, never negative; a negative nSize
// means the present height. With limits 80 to 400 and size 150 that is 250 for growing and 70 for
// shrinking.
int CFrame::_calcPotency(int nPane, bool bGrow, int nSize) const
{
    QWidget* pw = widget(nPane);
    if (!pw)
    {
        ASSERT(0);
        return 0;
    }
    if (nSize < 0)
        nSize = pw->height();
    int nMax = pw->maximumHeight();
    int nMin = pw->minimumHeight();
    if (QStackedWidget* psw = _pane(nPane))
    {
        // The limits come from the page's layout, not from the widget: while a pane is moving, the
        // widget still has the limits of the state it leaves.
        switch (state(nPane))
        {
        case PS_COLLAPSED:
        case PS_COLLAPSING:
            nMax = nMin = layoutMinimum(psw->widget(1));
            break;
        case PS_EXPANDED:
        case PS_EXPANDING:
            nMax = layoutMaximum(psw->widget(0));
            nMin = layoutMinimum(psw->widget(0));
            break;
        default:
            ASSERT(0);
            nMax = nMin = nSize;
        }
    }
    return bGrow ? qMax(0, nMax - nSize) : qMax(0, nSize - nMin);
}

// The signed distance to the remembered height: positive if the pane would like to grow, negative
// if it has height to give back. Panes that are not settled as expanded have no wish.
int CFrame::_calcIdealPotency(int nPane) const
{
    QWidget* pw = widget(nPane);
    if (!pw)
    {
        ASSERT(0);
        return 0;
    }
    if (pw == m_pStub || state(nPane) != PS_EXPANDED)
        return 0;
    const QVariant val = pw->property(c_szExpandedHeight);
    return val.isValid() ? val.toInt() - pw->height() : 0;
}

// Changes s so that pane nTarget comes as near to nNewSize as the others allow; what one side
// gains the other loses, so the total stays the same. False can still leave s changed by phase A,
// which is why _doExpand() judges by s and not by the result. A drag skips phase A and the stub's
// special rules.
bool CFrame::_calcSizes(QList<int>& s, int nTarget, int nNewSize, bool bDrag)
{
    if (nTarget < 0 || nTarget >= s.size())
    {
        ASSERT(0);
        return false;
    }
    const int d = nNewSize - s[nTarget];
    if (d == 0)
        return false;
    const bool bTargetGrow = d > 0;
    int nRemain = qAbs(d);
    int nStubState = -1;
    const int n = s.size();
    const int nStub = m_pStub ? indexOf(m_pStub) : -1;
    const bool bStubHasHeight = nStub >= 0 && nStub < n && s[nStub] > 0;

    // Phase A: the other panes go back to their remembered heights first.
    if (!bDrag && (!m_pStub || !bStubHasHeight))
    {
        int nCur = nRemain;
        QList<int> listOrder;
        for (int k = nTarget + 1; k < n; ++k)
            listOrder << k;
        for (int k = nTarget - 1; k >= 0; --k)
            listOrder << k;
        for (int k : listOrder)
        {
            if (nCur <= 0)
                break;
            const int nIdeal = _calcIdealPotency(k);
            // A growing target takes only from panes above their remembered height, a shrinking
            // one gives only to panes below it. If the target needs 100 and a neighbour is 180
            // high with 120 remembered, 60 moves here and 40 is left for phase B.
            if (nIdeal == 0 || (bTargetGrow ? nIdeal > 0 : nIdeal < 0))
                continue;
            const int nStep = qMin(qAbs(nIdeal), nCur);
            s[nTarget] += bTargetGrow ? nStep : -nStep;
            s[k] -= bTargetGrow ? nStep : -nStep;
            nCur -= nStep;
        }
        nRemain = qMax(0, nCur);
    }

    // Phase B.
    bool bFirstPass = true;
    bool bForceUseStub = false;
    while (nRemain > 0)
    {
        int nSplit = nTarget;
        bool bDir = bTargetGrow;
        if (!bDrag && bTargetGrow && bStubHasHeight && bFirstPass)
        {
            // An expanding pane swallows the stub first, all of it if it can.
            const int nGrow = _calcPotency(nTarget, true, s[nTarget]);
            // With a stub of 80 and room to grow by 200, all 80 move and the stub is due to be
            // hidden. With room for 50 only, 50 move and the stub stays.
            nRemain = qMin(s[nStub], nGrow);
            if (s[nStub] <= nGrow)
                nStubState = 0;
        }
        QList<int> listCaps(n, 0);
        bool bReversed = false;
        int nBefore = 0, nAfter = 0;
        // Looks for a border with room on both sides: panes up to nSplit change in direction bDir,
        // those below it the other way.
        for (;;)
        {
            nBefore = nAfter = 0;
            for (int j = 0; j < n; ++j)
            {
                const bool bGrow = j <= nSplit ? bDir : !bDir;
                listCaps[j] = _calcPotency(j, bGrow, s[j]);
                // While a pane collapses, the stub at the end may not take the freed height until
                // the real panes have proved unable to.
                if (j == n - 1 && j == nStub && !bTargetGrow && !bForceUseStub)
                    listCaps[j] = 0;
                (j <= nSplit ? nBefore : nAfter) += listCaps[j];
            }
            if (!bDrag && nAfter == 0 && nSplit >= 1)
            {
                // Nothing below can give or take: the panes above do.
                --nSplit;
                if (!bReversed)
                {
                    // Flipped once only: from here on the target lies below the border and still
                    // moves its own way. If the last of three panes grows, nSplit goes from 2 to 1
                    // and panes 0 and 1 shrink.
                    bDir = !bDir;
                    bReversed = true;
                }
                continue;
            }
            if ((nBefore != 0 && nAfter != 0) || !m_pStub || bForceUseStub || bDrag)
                break;
            ASSERT(!bTargetGrow && !bForceUseStub);
            // No pane can take the height a collapsing one frees, so the search starts again from
            // the target with the stub allowed to grow.
            bForceUseStub = true;
            bDir = bTargetGrow;
            nSplit = nTarget;
            nStubState = 1;
        }
        // The weaker side sets the amount, so both loops below can place exactly the same number
        // of pixels.
        nRemain = qMin(qMin(nBefore, nAfter), nRemain);
        if (nSplit < 0 || nSplit >= n)
        {
            ASSERT(0);
            return false;
        }
        if (nRemain < 1)
            return false;
        int nCurRemain = nRemain;
        // Both loops start at the border and go outwards, so the nearest panes change first and
        // farther ones only when those reach their limits.
        for (int j = nSplit + 1; j < n && nCurRemain > 0; ++j)
        {
            const int nCap = (j == nStub && !bTargetGrow && !bForceUseStub) ? 0 : _calcPotency(j, !bDir, s[j]);
            const int nMove = qMin(nCap, nCurRemain);
            s[j] += bDir ? -nMove : nMove;
            nCurRemain -= nMove;
            ASSERT(nCurRemain >= 0);
        }
        nCurRemain = nRemain;
        for (int j = nSplit; j >= 0 && nCurRemain > 0; --j)
        {
            const int nMove = qMin(_calcPotency(j, bDir, s[j]), nCurRemain);
            s[j] += bDir ? nMove : -nMove;
            nCurRemain -= nMove;
            ASSERT(nCurRemain >= 0);
        }
        if (!bDrag && bTargetGrow && bFirstPass)
        {
            bFirstPass = false;
            QStackedWidget* psw = _pane(nTarget);
            if (!psw)
            {
                ASSERT(0);
                break;
            }
            // The first pass may have been limited to the stub's height. Wanted 300, now 64,
            // minimum 150: a second pass asks the other panes for the missing 236.
            if (s[nTarget] < layoutMinimum(psw->widget(0)))
            {
                nRemain = qAbs(nNewSize - s[nTarget]);
                continue;
            }
        }
        break;
    }

    // Showing happens at once, since a hidden widget gets no height in a splitter; hiding waits
    // until the animation has brought the stub down.
    if (!bDrag && m_pStub)
    {
        if (nStubState == 0)
            m_pStub->setProperty(c_szStubMustHide, true);
        else if (nStubState == 1)
        {
            m_pStub->setProperty(c_szStubHidden, false);
            m_pStub->show();
        }
    }
    return true;
}

void CFrame::_slot_doAnimation(qreal x)
{
    if (!m_pTimer)
    {
        ASSERT(0);
        return;
    }
    const QList<int> listCurrent = sizes();
    if (listCurrent.size() != m_listTarget.size() || listCurrent.size() != m_listStart.size())
    {
        ASSERT(0);
        setSizes(m_listTarget);
        m_listTarget.clear();
        m_pTimer->stop();
        return;
    }
    // Example for the leftover: from 100, 100, 100 to 101, 101, 98 at x = 0.5 rounds to 101, 101,
    // 99, one too many. The first two are at their targets already, so the third gives the pixel
    // and becomes 98.
    const int nTotal = sum(listCurrent);
    QList<int> listNew;
    for (int i = 0; i < m_listTarget.size(); ++i)
        listNew << qRound((m_listTarget[i] - m_listStart[i]) * x + m_listStart[i]);
    // The rounding leftover goes out pane by pane, towards each pane's target.
    int r = nTotal - sum(listNew);
    for (int i = 0; i < listNew.size() && r != 0; ++i)
    {
        const int e = m_listTarget[i] - listNew[i];
        int nMove = 0;
        if (e < 0 && r < 0)
            nMove = qMax(e, r);
        else if (e > 0 && r > 0)
            nMove = qMin(e, r);
        listNew[i] += nMove;
        r -= nMove;
    }
    setSizes(listNew);
}

// Also called directly by _doExpand() when there is no animation; m_pTimer may then be null.
void CFrame::_slot_finishAnimation()
{
    if (m_pTimer)
    {
        // Disconnected before stop(), so that nothing stop() might emit can enter this slot again.
        VERIFY(g_disconnect(m_pTimer, SIGNAL(signal_finished()), this, SLOT(_slot_finishAnimation())));
        VERIFY(g_disconnect(m_pTimer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_doAnimation(qreal))));
        // It may be the sender of this very call.
        m_pTimer->stop();
        m_pTimer->deleteLater();
        m_pTimer = nullptr;
    }
    // States are settled before the sizes are set, because _switchState() puts the final height
    // limits in place and setSizes() obeys them.
    for (int i = 0; i < count(); ++i)
    {
        const PANESTATE eState = state(i);
        if (eState == PS_EXPANDING)
            _switchState(i, PS_EXPANDED);
        else if (eState == PS_COLLAPSING)
            _switchState(i, PS_COLLAPSED);
    }
    if (!m_listTarget.isEmpty())
        setSizes(m_listTarget);
    m_listTarget.clear();
    m_listStart.clear();
    if (m_pStub && m_pStub->property(c_szStubMustHide).toBool())
    {
        m_pStub->setProperty(c_szStubHidden, true);
        m_pStub->setProperty(c_szStubMustHide, QVariant());
        m_pStub->hide();
    }
}

// Watches the handles, the stub and the double-click areas. Left drags on a handle are handled and
// swallowed here, so QSplitterHandle's own dragging does not run alongside.
bool CFrame::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (!pObject || !pEvent)
    {
        ASSERT(0);
        return false;
    }
    if (pObject == m_pStub)
        return false;
    const QVariant valHandle = pObject->property(c_szHandle);
    switch (pEvent->type())
    {
    case QEvent::MouseButtonPress:
        if (valHandle.isValid())
        {
            auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            if (pMouse->button() == Qt::LeftButton)
            {
                if (g_bLogging)
                    ASSERT(m_listLastDrag.isEmpty());
                m_ptLast = pMouse->globalPosition().toPoint();
                // A non-empty list also serves as the sign that a drag is going on; the move
                // branch checks it.
                m_listLastDrag = sizes();
                m_nDelta = 0;
            }
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (valHandle.isValid() && !m_listLastDrag.isEmpty())
        {
            auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            const QPoint ptGlobal = pMouse->globalPosition().toPoint();
            const int dy = ptGlobal.y() - m_ptLast.y();
            if (dy == 0)
                return true;
            // Movement beyond a limit is counted too, so after an overshoot the handle stays put
            // until the pointer has come back to it. Start height 200 and moves of 5 and 7 ask for
            // 212.
            m_nDelta += dy;
            m_ptLast = ptGlobal;
            // From the drag's start sizes and the whole movement, so that errors never add up.
            QList<int> s = m_listLastDrag;
            // The handle's number counts the widgets above it, so the pane directly above is one
            // less.
            const int p = valHandle.toInt() - 1;
            if (p >= 0 && p < s.size() - 1)
            {
                if (_calcSizes(s, p, s[p] + m_nDelta, true))
                    setSizes(s);
            }
            else
                ASSERT(0);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (valHandle.isValid())
        {
            auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            if (pMouse->button() == Qt::LeftButton)
            {
                if (g_bLogging)
                    ASSERT(!m_listLastDrag.isEmpty());
                m_listLastDrag.clear();
                m_nDelta = 0;
                // The heights the user has dragged to become the remembered ones, which later
                // expansions and phase A aim for.
                const QList<int> s = sizes();
                if (s.size() == count())
                    for (int i = 0; i < count(); ++i)
                        if (widget(i) != m_pStub && state(i) == PS_EXPANDED)
                            widget(i)->setProperty(c_szExpandedHeight, s[i]);
            }
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
    {
        const QVariant valNumber = pObject->property(c_szPaneNumber);
        if (pObject->property("splitterExpandByDoubleClick").toBool() && valNumber.isValid())
        {
            const int p = valNumber.toInt() - 1;
            // A pane that is still moving matches neither state, and the double-click goes on to
            // the base class.
            const PANESTATE eState = state(p);
            if (eState == PS_EXPANDED)
            {
                expand(p, false, true);
                return true;
            }
            if (eState == PS_COLLAPSED)
            {
                expand(p, true, true);
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QSplitter::eventFilter(pObject, pEvent);
}

// One two-element list per widget: for a pane, whether it is expanded and its remembered height;
// for others, the stub's hidden flag and the height. The flag is invalid for a plain widget, and
// restorePaneStates() skips such an entry.
QVariant CFrame::savePaneStates() const
{
    _adoptPanes();
    QVariantList list;
    for (int i = 0; i < count(); ++i)
    {
        QWidget* pw = widget(i);
        if (_pane(i))
            list << QVariant(QVariantList{state(i) == PS_EXPANDED, pw->property(c_szExpandedHeight)});
        else
            list << QVariant(QVariantList{pw->property(c_szStubHidden), pw->height()});
    }
    return list;
}

// Needs exactly one entry per widget, so a stub that was there on saving must be enabled before
// this call. It brings back states and remembered heights, not the current sizes.
bool CFrame::restorePaneStates(const QVariant& v)
{
    if (!v.isValid())
        return false;
    _adoptPanes();
    const QVariantList list = v.toList();
    if (v.metaType().id() != QMetaType::QVariantList || list.size() != count())
    {
        ASSERT(0);
        return false;
    }
    for (int i = 0; i < list.size(); ++i)
    {
        const QVariantList entry = list[i].toList();
        QWidget* pw = widget(i);
        if (list[i].metaType().id() != QMetaType::QVariantList || entry.size() != 2 || !pw)
        {
            ASSERT(0);
            continue;
        }
        if (_pane(i))
        {
            // Set before the switch, or a collapsed pane without a height would get one from its
            // size hint.
            pw->setProperty(c_szExpandedHeight, entry[1]);
            _switchState(i, entry[0].toBool() ? PS_EXPANDED : PS_COLLAPSED);
        }
        else if (pw == m_pStub && entry[0].isValid())
        {
            pw->setVisible(!entry[0].toBool());
            pw->setProperty(c_szStubHidden, entry[0].toBool());
        }
    }
    return true;
}

void g_drawStub(QWidget* w)
{
    if (!w)
    {
        ASSERT(0);
        return;
    }
    QPainter painter(w);
    const QRect rcBg = w->rect();
    QLinearGradient gradient(0, 0, 0, rcBg.height());
    gradient.setColorAt(0, QColor(236, 241, 248, 255));
    gradient.setColorAt(1, QColor(205, 210, 213, 255));
    painter.fillRect(rcBg, gradient);
    // The logo keeps 10 pixels from the top, so below 11 no row of it would show.
    if (rcBg.height() < 11)
        return;
    const QPixmap pixLogo = CSettings::getInstance().pixmap(CSettings::IMG_TREE_TV_LOGO_STUB);
    if (pixLogo.isNull())
    {
        ASSERT(0);
        return;
    }
    ASSERT(pixLogo.width() < rcBg.width());
    QRect rcLogo(QPoint(0, 0), pixLogo.size());
    rcLogo.moveCenter(rcBg.center());
    // In a low stub the centred logo would start too high; it is moved down to 10 and cut off at
    // the bottom instead.
    if (rcLogo.top() < 10)
        rcLogo.moveTop(10);
    painter.drawPixmap(rcLogo.topLeft(), pixLogo);
}

// For use from an event filter: true means the stub or handle has been painted here, false that
// the event is not a paint event for one of them. fnColor must not be null, as it is called with
// the handle's number.
bool g_paintHandleOrStub(const CFrame& splitter, QObject* pWatched, QEvent* pEvent, QColor (*fnColor)(int),
                         int nPlain)
{
    if (!pEvent || pEvent->type() != QEvent::Paint || !pWatched)
        return false;
    if (splitter.isStub(pWatched))
    {
        if (auto* pw = qobject_cast<QWidget*>(pWatched))
        {
            g_drawStub(pw);
            return true;
        }
        ASSERT(0);
        return false;
    }
    const QVariant valHandle = pWatched->property(c_szHandle);
    if (!valHandle.isValid())
        return false;
    auto* pw = qobject_cast<QWidget*>(pWatched);
    if (!pw)
    {
        ASSERT(0);
        return false;
    }
    const int n = valHandle.toInt();
    QPainter painter(pw);
    painter.setPen(Qt::white);
    painter.fillRect(pw->rect(), fnColor(n));
    // The white line goes on after the fill, which would cover it; handle nPlain goes without.
    if (n != nPlain)
        painter.drawLine(0, 0, pw->width(), 0);
    return true;
}
} // namespace PANESPLITTER
