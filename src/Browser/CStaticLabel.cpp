/*
 * Shows a date as a single line of text in a graphics scene. setDate tries the formats of dateText
 * from the longest to the shortest against the width and keeps the chosen text, which paint then
 * draws at the owner's current opacity. A new width goes through setDate again, since the choice
 * of format depends on it.
 */
#include "CStaticLabel.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

#include "Gui/CGUIControls.h"
#include "tools/Utils.h"

CStaticLabel::CStaticLabel(QGraphicsItem* pParent, CSettings::SETTING_ID eFont, int nWidth, double* pdOpacity)
    : QGraphicsItem(pParent), m_pdOpacity(pdOpacity)
{
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    m_font = CSettings::getInstance().value(eFont, QString()).value<QFont>();
    m_rcBound = QRectF(0, 0, nWidth, QFontMetrics(m_font).lineSpacing() + 4);
}

QString CStaticLabel::dateText(const QDate& date, int nFormat)
{
    if (!date.isValid())
        return QString();
    const QString strDay = QString::number(date.day());
    // Padded with zeros to four digits and written without a sign: 987 gives "0987".
    const QString strYear = QStringLiteral("%1").arg(std::abs(date.year()), 4, 10, QLatin1Char('0'));
    switch (nFormat)
    {
    case 0:
        return strDay + QLatin1Char(' ') + g_monthNameGenitive(date.month()) + QLatin1Char(' ') + strYear;
    case 1:
        // Russian whatever the machine's locale: the rest of the thumbnail speaks Russian.
        return strDay + QLatin1Char(' ') + QLocale(QLocale::Russian).monthName(date.month(), QLocale::ShortFormat) +
               QLatin1Char(' ') + strYear;
    default:
        return strDay + QLatin1Char('.') + QString::number(date.month()) + QLatin1Char('.') + strYear;
    }
}

void CStaticLabel::setDate(const QDate& date)
{
    m_date = date;
    const QFontMetrics metrics(m_font);
    // Four pixels of the width are kept free: a width of 100 leaves 96, and a text of exactly 96
    // still fits. The last format is taken unmeasured; paint elides it if it is too wide.
    const int nRoom = int(boundingRect().width()) - 4;
    QString strText = dateText(date, 0);
    if (nRoom < metrics.horizontalAdvance(strText))
        strText = dateText(date, 1);
    if (nRoom < metrics.horizontalAdvance(strText))
        strText = dateText(date, 2);
    m_sText = strText;
}

void CStaticLabel::setWidth(int nWidth)
{
    // Must come before m_rcBound changes, so that the scene can still find the item by its old
    // rectangle.
    prepareGeometryChange();
    m_rcBound = QRectF(0, 0, nWidth, m_rcBound.height());
    setDate(m_date);
    update();
}

void CStaticLabel::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    const double o = m_pdOpacity ? *m_pdOpacity : 1;
    // Written as a negation so that a NaN opacity also draws nothing.
    if (!(o > 0.01) || m_sText.isEmpty())
        return;
    pPainter->setOpacity(o);
    const int w = int(boundingRect().width());
    const QPixmap pixmap =
        g_getTextPixmap(w, m_sText, m_font, Qt::ElideRight, Qt::black, Qt::white, 2, Qt::AlignCenter);
    if (!pixmap.isNull())
        pPainter->drawPixmap(w - pixmap.width(), 0, pixmap);
}
