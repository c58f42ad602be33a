// The base of the date navigator's items: size, the opacity handed down a subtree, the gradient brush.

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include "Trees/CCalendarItem.h"

namespace
{
class CCountingItem : public CCalendarItem
{
public:
    using CCalendarItem::CCalendarItem;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override { ++m_nPaints; }
    int m_nPaints = 0;
};
} // namespace

TEST(CalendarItem, SizeAndSelectability)
{
    CCountingItem item(40, 24, nullptr);
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 40, 24));
    EXPECT_EQ(item.size(), QSizeF(40, 24));
    EXPECT_FALSE(item.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(item.itemOpacity(), 1.0);
}

TEST(CalendarItem, OpacityReachesCalendarDescendantsOnly)
{
    QGraphicsScene scene;
    auto* pPage = new CCountingItem(200, 100, nullptr);
    scene.addItem(pPage);
    auto* pCell = new CCountingItem(20, 10, pPage);
    auto* pLabel = new QGraphicsRectItem(0, 0, 5, 5, pPage);
    auto* pInner = new CCountingItem(5, 5, pLabel);
    auto* pDeep = new CCountingItem(5, 5, pCell);
    pPage->setItemOpacity(0.25);
    for (const CCalendarItem* pItem :
         {static_cast<CCalendarItem*>(pPage), static_cast<CCalendarItem*>(pCell), static_cast<CCalendarItem*>(pDeep)})
        EXPECT_EQ(pItem->itemOpacity(), 0.25);
    // A plain item stops the cascade; Qt's own opacity is left alone.
    EXPECT_EQ(pInner->itemOpacity(), 1.0);
    EXPECT_EQ(pLabel->opacity(), 1.0);
    EXPECT_EQ(pCell->opacity(), 1.0);
}

TEST(CalendarItem, TheGradientBrushRunsDownTheGivenHeight)
{
    const QBrush brush = g_makeGradientBrush(QColor(195, 233, 184), QColor(168, 205, 165), 30);
    ASSERT_EQ(brush.style(), Qt::LinearGradientPattern);
    const auto* pGradient = static_cast<const QLinearGradient*>(brush.gradient());
    EXPECT_EQ(pGradient->start(), QPointF(0, 0));
    EXPECT_EQ(pGradient->finalStop(), QPointF(0, 30));
    ASSERT_EQ(pGradient->stops().size(), 2);
    EXPECT_EQ(pGradient->stops().at(0), qMakePair(0.0, QColor(195, 233, 184)));
    EXPECT_EQ(pGradient->stops().at(1), qMakePair(1.0, QColor(168, 205, 165)));
    // Painted over 30 rows: the top row has the top colour, the bottom row nearly the bottom one.
    QImage image(4, 30, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), brush);
    painter.end();
    EXPECT_EQ(QColor(image.pixel(1, 0)).green(), 233);
    EXPECT_LE(qAbs(QColor(image.pixel(1, 29)).green() - 205), 2);
}
