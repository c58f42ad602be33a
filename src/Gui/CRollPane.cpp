/*
 * Rolls a two-page stacked widget between its content and a strip. A request ends in _roll, which
 * notes both end sizes, adds a CAnimPane as third page and starts the timer; each tick then sets
 * the frame's extent in _slot_doRoll and the picture in the pane's slot_doAnimation, with 1
 * standing for the full content and 0 for the strip. _slot_finish takes the third page away, sets
 * the final limits and emits the end signal. g_connectRollChain ties two such frames together
 * through their end signals.
 */
#include "CRollPane.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>

#include "CGUIControls.h"
#include "CLabel.h"
#include "CLayoutChange.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace ROLLPANE
{
namespace
{
const char* const c_szLabelFrom = "__ROLLPANE::CAnimPane->label_from";
const char* const c_szLabelTo = "__ROLLPANE::CAnimPane->label_to";

// The page's widgets, then the real widgets of the place holders among them.
QList<QWidget*> candidates(QWidget* pRoot)
{
    QList<QWidget*> list = pRoot->findChildren<QWidget*>();
    // The loop runs over this copy because the list itself grows meanwhile.
    const QList<QWidget*> listWidgets = list;
    for (QWidget* pw : listWidgets)
        if (auto* pStub = qobject_cast<CLayoutStub*>(pw))
        {
            if (pStub->realWidget())
                list << pStub->realWidget();
            else
                ASSERT(0);
        }
    return list;
}

// Gives a hidden page its geometry by hand: without a show its layout may never have run, and the
// children would be rendered at stale sizes.
void layOutHidden(QWidget* pPage, const QSize& size)
{
    if (!pPage)
        return;
    pPage->resize(size);
    if (QLayout* pLayout = pPage->layout())
    {
        pLayout->invalidate();
        pLayout->activate();
        pLayout->setGeometry(pPage->rect());
    }
}

QPixmap renderChildren(QWidget* pw)
{
    QPixmap pixmap(pw->size());
    pixmap.fill(Qt::transparent);
    // The window background is left out, so what the children do not cover stays transparent.
    pw->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}
} // namespace

// ---- CFrame ----

CFrame::CFrame(QWidget* pParent) : QStackedWidget(pParent)
{
    VERIFY(g_connect(&m_timer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_doRoll(qreal))));
    VERIFY(g_connect(&m_timer, SIGNAL(signal_finished()), this, SLOT(_slot_finish())));
}

int CFrame::_intProperty(const char* szName, int nDefault) const
{
    const QVariant val = property(szName);
    // The type is checked strictly: a property holding the string "1" counts as absent and yields
    // the default.
    return val.metaType().id() == QMetaType::Int ? val.toInt() : nDefault;
}

// Runs late instead of in the constructor, where nobody can have set the properties or added the
// pages yet. The flag lets it run once, so the buttons are not connected twice; a direction
// changed later has no effect.
void CFrame::_trySuckSettings()
{
    if (m_bSettingsRead)
        return;
    m_bSettingsRead = true;
    m_eDirection = _intProperty("rollDirection", 0) == 1 ? DR_HORIZONTAL : DR_VERTICAL;
    for (QWidget* pw : candidates(this))
    {
        const QVariant valButton = pw->property("rollButton");
        if (!valButton.isValid())
            continue;
        const int n = valButton.toInt();
        if (n < 0)
            VERIFY(g_connect(pw, SIGNAL(clicked()), this, SLOT(slot_rollHide())));
        else if (n > 0)
            VERIFY(g_connect(pw, SIGNAL(clicked()), this, SLOT(slot_rollShow())));
        else
            ASSERT(0);
    }
}

void CFrame::paintEvent(QPaintEvent* pEvent)
{
    QStackedWidget::paintEvent(pEvent);
    _trySuckSettings();
}

void CFrame::slot_rollHide()
{
    _roll(true, false);
}

void CFrame::slot_rollShow()
{
    _roll(false, false);
}

void CFrame::slot_roll(bool bHide)
{
    _roll(bHide, false);
}

void CFrame::_roll(bool bHide, bool bImmediate)
{
    _trySuckSettings();
    if (bHide)
        emit signal_hide_begin();
    else
        emit signal_show_begin();
    // A roll during a roll: the running one ends now, at its end, page and all; then the new one starts
    // from there, so that there are never two animation pages.
    if (m_timer.isActive() || count() == 3)
    {
        m_timer.stop(true);
        _slot_finish();
    }
    // The begin signal is already out here, so a request for the side that is showing emits a
    // begin without an end.
    if (currentIndex() == (bHide ? 1 : 0))
        return;
    m_bHide = bHide;
    if (g_bLogging)
        ASSERT(!m_timer.isActive());
    QWidget* pPage0 = widget(0);
    QWidget* pPage1 = widget(1);
    if (!pPage0 || !pPage1)
    {
        ASSERT(0);
        return;
    }
    // Taken at the start of a hide, since the steps then shrink the frame; a later show grows back
    // to this size.
    if (bHide)
        m_szWhenVisible = pPage0->size();
    else if (m_eDirection == DR_VERTICAL)
        pPage0->resize(width(), m_szWhenVisible.height());
    else
        pPage0->resize(m_szWhenVisible.width(), height());
    m_szHidden = pPage1->minimumSize();
    // Pinned at the present extent, so that adding a page cannot make the surrounding layout
    // resize the frame before the first step.
    if (m_eDirection == DR_VERTICAL)
    {
        setMinimumHeight(height());
        setMaximumHeight(height());
    }
    else
    {
        setMinimumWidth(width());
        setMaximumWidth(width());
    }
    _offPopups(true);

    // Built before it is added, because its constructor insists on a frame with exactly two pages.
    auto* pAnim = new CAnimPane(this, m_bHide, m_eDirection, m_szWhenVisible - m_szHidden);
    addWidget(pAnim);
    setCurrentWidget(pAnim);
    VERIFY(g_connect(&m_timer, SIGNAL(signal_valueChanged(qreal)), widget(2), SLOT(slot_doAnimation(qreal))));

    const int nCurve = _intProperty("rollFunction", 7);
    // The duration for this direction wins if positive, then the common one, then 250: with
    // rollDuration_hide 400 and rollDuration 300, a hide takes 400 and a show 300.
    const int nOwn = _intProperty(bHide ? "rollDuration_hide" : "rollDuration_show", 0);
    const int nDuration = nOwn > 0 ? nOwn : _intProperty("rollDuration", 250);
    if (bImmediate)
    {
        _slot_finish();
        return;
    }
    m_timer.setDuration(nDuration, true);
    m_timer.setDuration(nDuration, false);
    m_timer.setCurveType(nCurve);
    m_timer.run(!bHide, true);
}

void CFrame::_slot_doRoll(qreal)
{
    const double v = m_timer.value();
    if (m_eDirection == DR_VERTICAL)
    {
        // From 300 visible to 20 hidden, 0.5 gives int(0.5 * 280 + 20) = 160. Equal minimum and
        // maximum make the layout follow each step.
        const int h = int(v * (m_szWhenVisible.height() - m_szHidden.height()) + m_szHidden.height());
        setMinimumHeight(h);
        setMaximumHeight(h);
        resize(width(), h);
    }
    else
    {
        const int w = int(v * (m_szWhenVisible.width() - m_szHidden.width()) + m_szHidden.width());
        setMinimumWidth(w);
        setMaximumWidth(w);
        resize(w, height());
    }
}

void CFrame::_slot_finish()
{
    if (count() != 3 || currentIndex() != 2)
    {
        ASSERT(0);
        return;
    }
    auto* pAnim = qobject_cast<CAnimPane*>(widget(2));
    if (!pAnim)
    {
        ASSERT(0);
        return;
    }
    setCurrentIndex(m_bHide ? 1 : 0);
    QWidget* pPage = currentWidget();
    // Replaces the limits pinned for the roll. In the roll's direction the strip gets its minimum
    // as maximum too, so it cannot be stretched, while the content gets its own maximum back.
    setMinimumSize(pPage->minimumSize());
    if (m_eDirection == DR_VERTICAL)
        setMaximumHeight(m_bHide ? pPage->minimumHeight() : pPage->maximumHeight());
    else
        setMaximumWidth(m_bHide ? pPage->minimumWidth() : pPage->maximumWidth());
    g_disconnect(&m_timer, SIGNAL(signal_valueChanged(qreal)), pAnim, SLOT(slot_doAnimation(qreal)));
    // The count is back at two before the end signal, so a listener can start the next roll.
    // Deletion is put off because this can run inside a signal of the timer.
    removeWidget(pAnim);
    pAnim->hide();
    pAnim->moveToThread(QCoreApplication::instance()->thread());
    pAnim->deleteLater();
    if (m_bHide)
        emit signal_hide_end();
    else
        emit signal_show_end();
    _offPopups(false);
}

void CFrame::_offPopups(bool bOff)
{
    for (CLayoutStub* pStub : findChildren<CLayoutStub*>())
    {
        QWidget* pwReal = pStub->realWidget();
        if (!pwReal)
        {
            ASSERT(0);
            return;
        }
        pwReal->setProperty("__show_fade_effect_disabled", bOff);
        if (!bOff)
            pwReal->raise();
    }
}

QVariant CFrame::saveState() const
{
    if (g_bLogging)
        ASSERT(!m_bHide || m_szWhenVisible != QSize(-1, -1));
    // The order, flag then size, is what restoreState reads back.
    return QVariantList{m_bHide ? 1 : 0, m_szWhenVisible};
}

// Jumps to the saved state without a roll. An invalid variant, with nothing saved, counts as
// success; a malformed list is refused before anything changes.
bool CFrame::restoreState(const QVariant& v)
{
    if (!v.isValid())
        return true;
    const QVariantList list = v.toList();
    if (list.size() != 2)
    {
        ASSERT(0);
        return false;
    }
    const int nHide = list[0].toInt();
    if (nHide != 0 && nHide != 1)
    {
        ASSERT(0);
        return false;
    }
    m_szWhenVisible = list[1].toSize();
    _trySuckSettings();
    if (nHide == 1 && widget(1))
    {
        m_bHide = true;
        setCurrentIndex(1);
        m_szHidden = widget(1)->minimumSize();
        setMinimumSize(m_szHidden);
        if (m_eDirection == DR_VERTICAL)
            setMaximumHeight(m_szHidden.height());
        else
            setMaximumWidth(m_szHidden.width());
        // Emitted without a begin, so that listeners such as a roll chain settle as after a real
        // hide.
        emit signal_hide_end();
    }
    return true;
}

// ---- CAnimPane ----

CAnimPane::CAnimPane(CFrame* pFrame, bool bHide, DIRECT eDirection, QSize szDiff)
    : QWidget(nullptr), m_dValue(bHide ? 1 : 0), m_bHide(bHide), m_eDirection(eDirection)
{
    QWidget* pWindow = pFrame ? pFrame->window() : nullptr;
    // After this return the pane has neither picture nor labels, and paintEvent draws nothing.
    if (!pFrame || pFrame->count() != 2 || !pWindow)
    {
        ASSERT(0);
        return;
    }
    QWidget* pPage0 = pFrame->widget(0);
    QWidget* pPage1 = pFrame->widget(1);
    // The page that was never shown lays its children out now, for its pictures.
    layOutHidden(bHide ? pPage1 : pPage0, pFrame->size());
    QWidget* pLeaving = bHide ? pPage0 : pPage1;
    QList<QWidget*> listCandidates = candidates(pLeaving);
    // The buddy property adds widgets from the whole window, by name and separated by commas, to
    // those found in the leaving page.
    const QString strBuddies = pFrame->property(bHide ? "rollBuddy_hide" : "rollBuddy_show").toString();
    for (const QString& strName : strBuddies.split(QLatin1Char(','), Qt::SkipEmptyParts))
    {
        if (QWidget* pBuddy = pWindow->findChild<QWidget*>(strName.trimmed()))
            listCandidates << pBuddy;
        else
            ASSERT(0);
    }
    m_pFilter = new GUITOOLS::CEventFilter(this);
    m_pFilter->addType(QEvent::Paint);
    m_szDiff = szDiff;

    for (QWidget* w : std::as_const(listCandidates))
    {
        const QVariant valTo = w->property("rollAnimFadeTo");
        if (!valTo.isValid())
            continue;
        QWidget* t = pWindow->findChild<QWidget*>(valTo.toString());
        if (!t)
        {
            ASSERT(0);
            continue;
        }
        // Both pictures are taken before the filter goes on, since rendering sends the paint
        // events it is set up for.
        const QPixmap pixFrom = renderChildren(w);
        const QPixmap pixTo = renderChildren(t);
        w->installEventFilter(m_pFilter);
        t->installEventFilter(m_pFilter);
        QPoint ptOffset;
        // Reads "4,-2" as 4 right and 2 up; anything but two parts leaves the offset at zero.
        const QStringList listOffset =
            w->property("rollAnimFadeOffset").toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (listOffset.size() == 2)
            ptOffset = QPoint(listOffset[0].trimmed().toInt(nullptr, 10), listOffset[1].trimmed().toInt(nullptr, 10));
        auto* pLabel = new QLabel(pWindow);
        pLabel->setProperty(c_szLabelTo, pixTo);
        pLabel->setProperty(c_szLabelFrom, pixFrom);
        // The same one pixel that paintEvent adds for a vertical show, so labels and picture stay
        // aligned.
        const QPoint ptAnchor = (!bHide && eDirection == DR_VERTICAL) ? QPoint(0, 1) : QPoint(0, 0);
        pLabel->setGeometry(QRect(pWindow->mapFromGlobal(w->mapToGlobal(ptAnchor)) + ptOffset, pixFrom.size()));
        m_listLabels << pLabel;
    }
    // Page 0 is the picture in both directions. It is rendered once the filter sits on the marked
    // widgets, for which the labels stand in.
    if (pPage0)
        m_pix = renderChildren(pPage0);
    else
        ASSERT(pPage0);
    slot_doAnimation(m_dValue);
}

CAnimPane::~CAnimPane()
{
    // The labels are children of the window, not of this pane, so they would outlive it.
    qDeleteAll(m_listLabels);
}

void CAnimPane::slot_doAnimation(qreal v)
{
    m_dValue = v;
    for (QLabel* pLabel : std::as_const(m_listLabels))
    {
        if (!pLabel->parentWidget())
        {
            ASSERT(0);
            continue;
        }
        const QPixmap pixFrom = pLabel->property(c_szLabelFrom).value<QPixmap>();
        const QPixmap pixTo = pLabel->property(c_szLabelTo).value<QPixmap>();
        if (pixFrom.isNull() && pixTo.isNull())
        {
            pLabel->hide();
            continue;
        }
        // Large enough for both: 40 by 20 and 20 by 30 give 40 by 30, with each picture centred in
        // it.
        const QRect rcUnion = QRect(QPoint(0, 0), pixFrom.size()).united(QRect(QPoint(0, 0), pixTo.size()));
        QPixmap pixmap(rcUnion.size());
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            QRect rcFrom(QPoint(0, 0), pixFrom.size());
            rcFrom.moveCenter(rcUnion.center());
            painter.drawPixmap(rcFrom.topLeft(), pixFrom);
            // The counterpart always fades in.
            painter.setOpacity(m_bHide ? 1 - v : v);
            QRect rcTo(QPoint(0, 0), pixTo.size());
            rcTo.moveCenter(rcUnion.center());
            painter.drawPixmap(rcTo.topLeft(), pixTo);
        }
        pLabel->setPixmap(pixmap);
        QRect rcLabel(QPoint(0, 0), pixmap.size());
        rcLabel.moveCenter(pLabel->geometry().center());
        pLabel->setGeometry(rcLabel);
        if (pLabel->isHidden())
            pLabel->show();
    }
    update();
}

// The picture hangs on the bottom or right edge, so a shrinking pane pushes its top or left part
// out: 300 high in a pane of 120 is drawn at -180 on a hide. The blur grows from 0 at value 1 to
// 10 at value 0.
void CAnimPane::paintEvent(QPaintEvent*)
{
    if (m_pix.isNull())
        return;
    const QRect r = rect();
    const int g = qRound((1 - m_dValue) * 10);
    const bool bVertical = m_eDirection == DR_VERTICAL;
    const QPoint ptPos =
        bVertical ? QPoint(0, r.height() - m_pix.height() + (m_bHide ? 0 : 1)) : QPoint(r.width() - m_pix.width(), 0);
    const int rx = bVertical ? 0 : g;
    const int ry = bVertical ? g : 0;
    QPainter painter(this);
    const bool bBand = !m_szDiff.isNull();
    // Only the band that disappears is blurred.
    const int nBand =
        bVertical ? qBound(0, m_szDiff.height(), m_pix.height()) : qBound(0, m_szDiff.width(), m_pix.width());
    const QRect rcBand = !bBand      ? m_pix.rect()
                         : bVertical ? QRect(0, 0, m_pix.width(), nBand)
                                     : QRect(0, 0, nBand, m_pix.height());
    if (!rcBand.isEmpty())
    {
        QImage band = m_pix.copy(rcBand).toImage();
        if (rx != 0 || ry != 0)
            g_blurImage(&band, rx, ry);
        painter.drawImage(ptPos, band);
    }
    if (bBand)
    {
        const QRect rcRest = bVertical ? QRect(0, nBand, m_pix.width(), m_pix.height() - nBand)
                                       : QRect(nBand, 0, m_pix.width() - nBand, m_pix.height());
        if (!rcRest.isEmpty())
            painter.drawPixmap(ptPos + rcRest.topLeft(), m_pix, rcRest);
    }
}

void CAnimPane::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // The first resize has no valid old size, and the labels already stand where they belong.
    if (!pEvent->oldSize().isValid())
        return;
    // Labels live in the window and do not follow the pane by themselves: when it loses 20 in
    // height they move up 20, like the picture on its lower edge.
    const QSize szDelta = pEvent->size() - pEvent->oldSize();
    for (QLabel* pLabel : std::as_const(m_listLabels))
        pLabel->move(pLabel->pos() + QPoint(szDelta.width(), szDelta.height()));
}

// Direct connections run inside the signal, queued ones once control is back in the event loop.
// After a hide, pStub is therefore shown and pRoll hidden first, and only then does pStub roll,
// ending hidden itself. The show button shows pStub and rolls it out; at its end pStub and
// pTopStub hide, pRoll appears and rolls out last. A restored hide on a connected pRoll starts the
// first half too, as restoreState emits the same signal.
void g_connectRollChain(CFrame* pRoll, CFrame* pStub, QWidget* pTopStub, QAbstractButton* pHide, QAbstractButton* pShow)
{
    VERIFY(g_connect(pHide, SIGNAL(clicked()), pRoll, SLOT(slot_rollHide())));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pStub, SLOT(slot_rollHide()), Qt::QueuedConnection));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pStub, SLOT(show())));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pTopStub, SLOT(show()), Qt::QueuedConnection));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pRoll, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_hide_end()), pStub, SLOT(hide())));
    VERIFY(g_connect(pShow, SIGNAL(clicked()), pStub, SLOT(show())));
    VERIFY(g_connect(pShow, SIGNAL(clicked()), pStub, SLOT(slot_rollShow()), Qt::QueuedConnection));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pStub, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pTopStub, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pRoll, SLOT(show())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pRoll, SLOT(slot_rollShow()), Qt::QueuedConnection));
}
} // namespace ROLLPANE
