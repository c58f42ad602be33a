/*
 * Draws a progress bar by hand from two tiles. A timer that runs for the widget's whole life
 * advances a phase and asks for a repaint; the paint lays the track tiles shifted by that phase,
 * then cuts the finished share out of an equally shifted row of highlight tiles, so both patterns
 * move together. The text goes on last.
 */
#include "CProgress.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

CProgress::CProgress(QWidget* parent) : QProgressBar(parent), m_pTimer(new QTimer(this))
{
    m_pTimer->setInterval(30);
    VERIFY(connect(m_pTimer, &QTimer::timeout, this, &CProgress::_slot_updateBar));
    m_pTimer->start();
    setMaximumHeight(trackTile().height());
    setMinimumHeight(maximumHeight());
}

const QPixmap& CProgress::trackTile()
{
    // Loaded on the first call: the resources have to be registered before, and a QPixmap needs
    // the GUI application to exist.
    static const QPixmap pix = [] {
        g_initResources();
        return QPixmap(QStringLiteral(":/general/progress_part.png"));
    }();
    return pix;
}

const QPixmap& CProgress::highlightTile()
{
    static const QPixmap pix = [] {
        g_initResources();
        return QPixmap(QStringLiteral(":/general/progress_partH.png"));
    }();
    return pix;
}

int CProgress::filledWidth(int nWidth, qint64 nValue, qint64 nMaximum)
{
    if (nMaximum == 0)
        return 0;
    // Whole pixels, rounded down: 200 wide at 1 of 3 gives 66.
    return int(qint64(nWidth) * nValue / nMaximum);
}

void CProgress::_slot_updateBar()
{
    if (m_nPhase >= trackTile().width())
        m_nPhase = 0;
    else
        ++m_nPhase;
    update();
}

void CProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBar(painter, trackTile(), highlightTile());
}

void CProgress::paintBar(QPainter& painter, const QPixmap& track, const QPixmap& high) const
{
    const int w = width();
    const int tw = track.width();
    const int hw = high.width();
    const QRect rcBar(0, 0, w, track.height());
    const int nFilled = filledWidth(w, value(), maximum());

    // At least 1 by 1, because a QPainter cannot open on a null pixmap.
    QPixmap pixHigh(qMax(w, 1), qMax(high.height(), 1));
    pixHigh.fill(Qt::transparent);
    {
        // A missing track tile has width 0: no tiles then (the count divides by it), the highlight and
        // the text still.
        QPainter painterHigh(&pixHigh);
        // Two spare tiles cover the shift: at 100 wide with tiles of 30, five tiles at phase 0
        // reach from -30 to 120.
        const int nTiles = tw > 0 ? w / tw + 2 : (hw > 0 ? w / hw + 2 : 0);
        for (int i = 0; i < nTiles; ++i)
        {
            if (tw > 0)
                painter.drawPixmap(tw * i + m_nPhase - tw, 0, track);
            if (hw > 0)
                painterHigh.drawPixmap(hw * i + m_nPhase - hw, 0, high);
        }
    }
    if (nFilled > 0 && !high.isNull())
        painter.drawPixmap(QPoint(0, 0), pixHigh, QRect(0, 0, nFilled, high.height()));

    const QString strText = text();
    if (!strText.isEmpty())
    {
        const QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_98, QString()).value<QFont>();
        const QPixmap pixText = g_getTextPixmap(w, strText, font, Qt::ElideNone, QColor(137, 55, 0), Qt::white,
                                                3, Qt::AlignCenter);
        if (!pixText.isNull())
        {
            // Centred by logical size, as the pixmap may hold more pixels on a high-density
            // screen.
            QRect rcText(QPoint(0, 0), pixText.deviceIndependentSize().toSize());
            rcText.moveCenter(rcBar.center());
            painter.drawPixmap(rcText.topLeft(), pixText);
        }
    }
}
