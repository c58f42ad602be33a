// The look of the date navigator's pages over a catalogue of dated photos: the decade, year and month
// pages laid out under the header and the arrows as the navigator lays them out, with a selected cell, the
// current cell and a hovered one. Saved as pictures when TZ_GRAB_DIR is set.

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "CalendarFixture.h"
#include "Settings/CSettings.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
constexpr int c_nWidth = 230;
constexpr int c_nHeight = 200;
const QColor c_page(220, 247, 211);

// The navigator's scene: arrows and header in the upper fifth, the page in the rest.
class CCalendarLookTest : public CCalendarTest
{
protected:
    CCalendarBody* showNavigator(QLM::CALENDAR_STATE eState, const CCalendarDate& date)
    {
        const int h = c_nHeight * 80 / 100;
        const int nStrip = c_nHeight - h - 1;
        const int nHeaderWidth = c_nWidth * 70 / 100;
        const int nArrowWidth = (c_nWidth - nHeaderWidth) / 2 - 1;
        m_lstStrip.clear();
        m_pGraphicsView.reset();
        m_pScene = std::make_unique<CCalendarScene>(0, 0, c_nWidth, c_nHeight);
        CSettings& settings = CSettings::getInstance();
        for (CCalendarButton* pItem :
             {new CCalendarButton(settings.pixmap(CSettings::IMG_BNT_ARROW_LEFT),
                                  settings.pixmap(CSettings::IMG_BNT_ARROW_LEFT_H), nArrowWidth, nStrip, nullptr),
              new CCalendarButton(date.text(true), nHeaderWidth, nStrip, nullptr),
              new CCalendarButton(settings.pixmap(CSettings::IMG_BNT_ARROW_RIGHT),
                                  settings.pixmap(CSettings::IMG_BNT_ARROW_RIGHT_H), nArrowWidth, nStrip, nullptr)})
        {
            pItem->setZValue(100);
            m_pScene->addItem(pItem);
            m_lstStrip << pItem;
        }
        m_lstStrip[1]->setPos(nArrowWidth, 0);
        m_lstStrip[2]->setPos(nArrowWidth + nHeaderWidth, 0);
        m_pPage = new CCalendarBody(eState, date, c_nWidth - 2, h - 1, nullptr, &m_oView);
        m_pPage->setPos(0, c_nHeight - h - 1);
        m_pScene->addItem(m_pPage);
        m_pGraphicsView = std::make_unique<QGraphicsView>(m_pScene.get());
        m_pGraphicsView->setBackgroundBrush(c_page);
        m_pGraphicsView->setFrameShape(QFrame::NoFrame);
        m_pGraphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pGraphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pGraphicsView->setFixedSize(c_nWidth, c_nHeight);
        m_pGraphicsView->setSceneRect(m_pScene->sceneRect());
        return m_pPage;
    }
    void TearDown() override
    {
        m_lstStrip.clear();
        CCalendarTest::TearDown();
    }
    // The full hover look on a cell, as the fade leaves it.
    static void hover(CCalendarButton* pCell)
    {
        QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverEnter);
        pCell->scene()->sendEvent(pCell, &event);
        for (int i = 0; i < 10; ++i)
            QMetaObject::invokeMethod(pCell, "slot_timerAnimation");
    }
    QImage render() const
    {
        QImage image(c_nWidth, c_nHeight, QImage::Format_RGB32);
        image.fill(c_page);
        QPainter painter(&image);
        m_pScene->render(&painter, QRectF(image.rect()), m_pScene->sceneRect());
        return image;
    }
    // Pixels of the area far from the page colour (text, frames, outlines).
    static int inked(const QImage& image, const QRectF& rect)
    {
        int n = 0;
        const QRect r = rect.toRect() & image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
            {
                const QColor c(image.pixel(x, y));
                n += qAbs(c.red() - c_page.red()) + qAbs(c.green() - c_page.green()) > 120 ? 1 : 0;
            }
        return n;
    }

    QList<CCalendarButton*> m_lstStrip; // owned by the scene
};

TEST_F(CCalendarLookTest, DecadeYearAndMonthPagesOverDatedPhotos)
{
    for (const QDate& date :
         {QDate(2008, 6, 14), QDate(2008, 12, 31), QDate(2009, 3, 2), QDate(2009, 3, 8), QDate(2009, 3, 8),
          QDate(2009, 3, 21), QDate(2009, 7, 4), QDate(2009, 11, 30), QDate(2010, 1, 1), QDate(2010, 2, 14)})
        takenOn(date);

    CCalendarBody* pDecade = showNavigator(QLM::CS_DECADE, decade(2000));
    pDecade->selectDates({year(2009)});
    pDecade->setCurrentDate(year(2009));
    hover(pDecade->buttonByDate(year(2008)));
    QImage image = render();
    // The header's text and the arrows are drawn in the strip; the grayed ends are drawn paler.
    EXPECT_GT(inked(image, m_lstStrip[1]->mapRectToScene(m_lstStrip[1]->boundingRect())), 20);
    EXPECT_GT(inked(image, m_lstStrip[0]->mapRectToScene(m_lstStrip[0]->boundingRect())), 5);
    grabWidget(m_pGraphicsView.get(), QStringLiteral("calendar_decade"));

    CCalendarBody* pYear = showNavigator(QLM::CS_YEAR, year(2009));
    pYear->selectDates({month(2009, 3)});
    pYear->setCurrentDate(month(2009, 7));
    hover(pYear->buttonByDate(month(2009, 11)));
    grabWidget(m_pGraphicsView.get(), QStringLiteral("calendar_year"));

    CCalendarBody* pMonth = showNavigator(QLM::CS_MONTH, month(2009, 3));
    pMonth->selectDates({day(2009, 3, 8)});
    pMonth->setCurrentDate(day(2009, 3, 8));
    hover(pMonth->buttonByDate(day(2009, 3, 21)));
    image = render();
    // Every weekday name is visible above its column.
    for (const QGraphicsSimpleTextItem* pLabel : pMonth->dayLabels())
        EXPECT_GT(inked(image, pLabel->mapRectToScene(pLabel->boundingRect())), 5) << qPrintable(pLabel->text());
    grabWidget(m_pGraphicsView.get(), QStringLiteral("calendar_month"));
}
} // namespace
