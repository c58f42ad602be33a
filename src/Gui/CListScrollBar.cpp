/*
 * Draws category lines over a scroll bar and runs the labels that fade in and out beside it. The
 * bar keeps the markers it is given and paints each line from its track fraction, while a click on
 * a label reaches the bar through sender() and is turned into a scroll value. A label renders its
 * title once at full size and scales that picture down for smaller sizes. Its timer moves one
 * counter up or down, and both the opacity and the end of the fade follow from that counter.
 */
#include "CListScrollBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHoverEvent>
#include <QPainter>

#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
constexpr double c_dTopMarker = 1e-6;
constexpr int c_nFadeTickMs = 30;
constexpr int c_nFullPixelSize = 18;
} // namespace

// ---- CListScrollBar ----

CListScrollBar::CListScrollBar(QWidget* pParent) : QScrollBar(pParent)
{
    setAttribute(Qt::WA_Hover);
}

void CListScrollBar::setMarkers(const tListMarkers& lstMarkers)
{
    if (!m_lstMarkers.isEmpty())
        m_lstMarkers.clear();
    for (const SListMarker& marker : lstMarkers)
    {
        if (marker.dScrollFraction > c_dTopMarker)
            m_lstMarkers << marker;
    }
    update();
}

void CListScrollBar::paintEvent(QPaintEvent* pEvent)
{
    QScrollBar::paintEvent(pEvent);
    QPainter painter(this);
    painter.setPen(lineColor());
    for (const SListMarker& marker : std::as_const(m_lstMarkers))
    {
        // A fraction of the bar's whole height: 0.25 on a bar 400 pixels high draws at y = 100.
        const int y = static_cast<int>(height() * marker.dTrackFraction);
        painter.drawLine(0, y, width(), y);
    }
}

bool CListScrollBar::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        emit signal_Hover(mapToGlobal(static_cast<QHoverEvent*>(pEvent)->position().toPoint()));
        break;
    case QEvent::HoverLeave:
        emit signal_Hover(QPoint(-1, -1));
        break;
    default:
        break;
    }
    return QScrollBar::event(pEvent);
}

void CListScrollBar::slot_MarkerClicked()
{
    auto* pMarker = qobject_cast<CScrollBarMarker*>(sender());
    if (!pMarker)
    {
        ASSERT(pMarker);
        return;
    }
    // The fraction is over the scroll range, so 0.25 with a maximum of 2000 scrolls to 500. The
    // track fraction would not do here, as it is measured against the scene's height.
    setValue(static_cast<int>(pMarker->scrollFraction() * maximum()));
}

// ---- CScrollBarMarker ----

CScrollBarMarker::CScrollBarMarker(QWidget* pParent, CListScrollBar* pBar, double dScrollFraction, double dUnused,
                                   const QString& strTitle)
    : QPushButton(pParent), m_dScrollFraction(dScrollFraction), m_strTitle(strTitle), m_pBar(pBar)
{
    Q_UNUSED(dUnused);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_nAnimation = ANIM_FADE_IN;
    m_timer.setInterval(c_nFadeTickMs);
    VERIFY(g_connect(&m_timer, SIGNAL(timeout()), this, SLOT(slot_Timer())));
    if (m_pBar)
        VERIFY(g_connect(this, SIGNAL(clicked()), m_pBar, SLOT(slot_MarkerClicked())));
    m_font = CSettings::getInstance().value(CSettings::SETTING_ID(104), QString()).value<QFont>();
    resize(170, 20);
    QFont fontFull = m_font;
    fontFull.setPixelSize(c_nFullPixelSize);
    m_pmFull = g_getTextPixmap(150, m_strTitle, fontFull, Qt::ElideMiddle, Qt::black, Qt::white, 3, Qt::AlignCenter);
    // Must come after m_pmFull is built, because the small picture is scaled from it.
    setTextPixelSize(5);
}

CScrollBarMarker::~CScrollBarMarker()
{
    emit signal_Destroy();
}

void CScrollBarMarker::setTextPixelSize(int nPixels)
{
    if (m_font.pixelSize() == nPixels)
        return;
    if (nPixels == c_nFullPixelSize)
        m_pmShown = m_pmFull;
    else
    {
        m_font.setPixelSize(nPixels);
        const int nWidth = QFontMetrics(m_font).boundingRect(m_strTitle).width() + 6;
        // The small font only supplies the target width; the height follows from the full
        // picture's proportions.
        m_pmShown = m_pmFull.isNull() ? QPixmap() : m_pmFull.scaledToWidth(nWidth, Qt::SmoothTransformation);
    }
    resize(m_pmShown.width() + 20, height());
    // Keeps the right edge against the bar after a width change: parent 800, bar 16 and label 100
    // give x = 684. Without a bar the label touches the parent's edge.
    if (QWidget* pParent = parentWidget())
        move(pParent->width() - width() - (m_pBar ? m_pBar->width() : 0), y());
    update();
}

void CScrollBarMarker::showAnimated()
{
    m_nAnimation = ANIM_FADE_IN;
    m_nStep = 1;
    show();
    m_timer.start();
}

void CScrollBarMarker::hideAnimated()
{
    m_nAnimation = ANIM_FADE_OUT;
    m_nStep = -1;
    m_timer.start();
}

void CScrollBarMarker::slot_Timer()
{
    // The counter is not reset when a fade starts, so a fade reversed halfway goes on from the
    // current opacity. From 0 a fade-in takes ten ticks of 30 ms, in steps of 0.1; a fade-out from
    // 10 ends at 0 and only then hides the widget.
    m_nCounter += m_nStep;
    m_dOpacity = qBound(0.0, double(m_nCounter) / m_nStepCount, 1.0);
    bool bEnd = false;
    if (m_nAnimation == ANIM_FADE_IN)
        bEnd = m_nCounter < 0 || m_nCounter > m_nStepCount - 1;
    else if (m_nAnimation == ANIM_FADE_OUT)
        bEnd = m_nCounter < 1 || m_nCounter > m_nStepCount;
    else
        bEnd = true;
    if (bEnd)
    {
        m_nCounter = qBound(0, m_nCounter, m_nStepCount);
        if (m_nAnimation == ANIM_FADE_OUT)
            hide();
        m_timer.stop();
        m_nAnimation = ANIM_NONE;
    }
    update();
}

bool CScrollBarMarker::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::HoverEnter || pEvent->type() == QEvent::HoverMove)
        emit signal_Hover(mapToGlobal(static_cast<QHoverEvent*>(pEvent)->position().toPoint()));
    return QPushButton::event(pEvent);
}

void CScrollBarMarker::paintEvent(QPaintEvent* pEvent)
{
    Q_UNUSED(pEvent);
    if (m_dOpacity <= 0.01)
        return;
    QPainter painter(this);
    painter.setOpacity(m_dOpacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(m_lineColor);
    painter.drawLine(0, 18, width(), 18);
    painter.scale(0.9, 0.9);
    // The picture's bottom is at 21 before scaling, 18.9 after it, so titles of different heights
    // all stand on the line drawn at 18.
    painter.drawPixmap(0, 21 - m_pmShown.height(), m_pmShown);
}
