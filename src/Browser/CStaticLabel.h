#pragma once

// The date line of a thumbnail: one right-aligned line with the date in the longest of three formats
// that fits ("14 декабря 2026", "14 дек. 2026", "14.12.2026"), glowing white, drawn at the opacity its
// owner hands over by address. GUI thread only.

#include <QDate>
#include <QFont>
#include <QGraphicsItem>
#include <QRectF>
#include <QString>

#include "Settings/CSettings.h"

class CStaticLabel : public QGraphicsItem
{
public:
    // pdOpacity may be null (full opacity).
    CStaticLabel(QGraphicsItem* pParent, CSettings::SETTING_ID eFont, int nWidth, double* pdOpacity);

    void setDate(const QDate& date);
    void setWidth(int nWidth);
    QDate date() const { return m_date; }
    QString text() const { return m_sText; }

    // Format 0 day and genitive month name, 1 day and short month name, 2 day.month.year; the year is
    // written with four digits at least. Empty for an invalid date.
    static QString dateText(const QDate& date, int nFormat);

    QRectF boundingRect() const override { return m_rcBound; }
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

private:
    double* m_pdOpacity = nullptr;
    QDate m_date;
    QRectF m_rcBound;
    QFont m_font;
    QString m_sText;
};
