// The date navigator's pages and cells over the process's catalogue: what each page lays out, what a cell
// tells of its photos, how presses become clicks, how the hover look fades, the selection, and the refresh
// after the catalogue changed. Every test files its pictures into years of its own: the catalogue lives as
// long as the process.

#include <QDir>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

#include "CalendarFixture.h"
#include "Monitoring/CMonitoring.h"
#include "platform/FolderChanges.h"
#include "platform/PointerState.h"
#include "support/MetadataFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
QStringList texts(const CCalendarBody& page)
{
    QStringList lst;
    for (const CCalendarButton* pCell : page.buttons())
        lst << pCell->text();
    return lst;
}
// The indices of the grayed cells.
QList<int> grayed(const CCalendarBody& page)
{
    QList<int> lst;
    for (int i = 0; i < page.buttons().size(); ++i)
        if (page.buttons()[i]->isGrayed())
            lst << i;
    return lst;
}
QList<int> range(int nFrom, int nTo)
{
    QList<int> lst;
    for (int i = nFrom; i <= nTo; ++i)
        lst << i;
    return lst;
}
QStringList numbers(int nFrom, int nTo)
{
    QStringList lst;
    for (int i = nFrom; i <= nTo; ++i)
        lst << QString::number(i);
    return lst;
}

void sendHover(CCalendarButton* pCell, QEvent::Type eType)
{
    QGraphicsSceneHoverEvent event(eType);
    event.setScenePos(pCell->mapToScene(pCell->boundingRect().center()));
    pCell->scene()->sendEvent(pCell, &event);
}
void sendMouse(CCalendarButton* pCell, QEvent::Type eType)
{
    QGraphicsSceneMouseEvent event(eType);
    event.setButton(Qt::LeftButton);
    event.setButtons(eType == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setScenePos(pCell->mapToScene(pCell->boundingRect().center()));
    pCell->scene()->sendEvent(pCell, &event);
}
void tick(CCalendarButton* pCell, const char* szSlot, int nTimes = 1)
{
    for (int i = 0; i < nTimes; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(pCell, szSlot));
}

// The pointer, where a test puts it.
class CPointerAt
{
public:
    CPointerAt() : m_pPoint(std::make_shared<QPoint>(-10000, -10000))
    {
        auto pPoint = m_pPoint;
        g_setPointerStateSource([pPoint] { return SPointerState{*pPoint, Qt::NoButton}; });
    }
    ~CPointerAt() { g_setPointerStateSource({}); }
    void moveTo(const QPoint& ptGlobal) { *m_pPoint = ptGlobal; }

private:
    std::shared_ptr<QPoint> m_pPoint;
};

// A change source that reports nothing: the scans of these tests walk their folder themselves.
class CSilentSource : public platform::IFolderChangeSource
{
public:
    int addWatch(const QString&) override { return -1; }
    void removeWatch(int) override {}
    bool read(int, QList<platform::SFolderChange>&, QList<int>&) override { return true; }
};
} // namespace

TEST_F(CCalendarTest, GridPagesShowTwelvePeriodsWithTheNeighboursGrayed)
{
    const struct
    {
        QLM::CALENDAR_STATE eState;
        CCalendarDate date;
        QStringList lstTexts;
        QList<int> lstGrayed;
        QLM::CALENDAR_STATE eCells;
    } aCases[] = {
        {QLM::CS_DECADE, decade(2000), numbers(1999, 2010), {0, 11}, QLM::CS_YEAR},
        {QLM::CS_CENTURY,
         century(2000),
         {"1990 - 1999", "2000 - 2009", "2010 - 2019", "2020 - 2029", "2030 - 2039", "2040 - 2049", "2050 - 2059",
          "2060 - 2069", "2070 - 2079", "2080 - 2089", "2090 - 2099", "2100 - 2109"},
         {0, 11},
         QLM::CS_DECADE},
        {QLM::CS_YEAR,
         CCalendarDate(QDate(2009, 7, 14), QLM::CS_YEAR),
         {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"},
         {},
         QLM::CS_MONTH},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(qPrintable(c.date.text(true)));
        CCalendarBody& page = *showPage(c.eState, c.date, 283, 181);
        EXPECT_EQ(texts(page), c.lstTexts);
        EXPECT_EQ(grayed(page), c.lstGrayed);
        EXPECT_TRUE(page.dayLabels().isEmpty());
        EXPECT_TRUE(page.flags() & QGraphicsItem::ItemClipsToShape);
        EXPECT_TRUE(page.flags() & QGraphicsItem::ItemClipsChildrenToShape);
        ASSERT_EQ(page.buttons().size(), 12);
        for (int i = 0; i < 12; ++i)
        {
            const CCalendarButton& cell = *page.buttons()[i];
            EXPECT_EQ(cell.date().state(), c.eCells);
            // Truncated cells of 70 x 60, row by row.
            EXPECT_EQ(cell.pos(), QPointF((i % 4) * 70, (i / 4) * 60)) << i;
            EXPECT_EQ(cell.size(), QSizeF(70, 60));
            EXPECT_EQ(cell.parentItem(), &page);
        }
        EXPECT_EQ(page.firstActiveDate(), page.buttons()[c.lstGrayed.isEmpty() ? 0 : 1]->date());
    }
    // Decade cells are decades, year cells 1 January of their year, month cells their first day.
    EXPECT_EQ(QDate(showPage(QLM::CS_CENTURY, century(2000))->buttons()[0]->date()), QDate(1990, 1, 1));
    EXPECT_EQ(QDate(showPage(QLM::CS_DECADE, decade(2000))->buttons()[11]->date()), QDate(2010, 1, 1));
    EXPECT_EQ(QDate(showPage(QLM::CS_YEAR, year(2009))->buttons()[2]->date()), QDate(2009, 3, 1));
}

TEST_F(CCalendarTest, MonthPagesShowSixMondayFirstWeeksUnderTheWeekdayNames)
{
    const struct
    {
        int nYear, nMonth;
        QDate first;    // the first cell
        int nLeading;   // grayed days of the month before
        int nColumnOf1; // the column of the 1st
    } aCases[] = {
        {2009, 2, QDate(2009, 1, 26), 6, 6}, // 1 February 2009 is a Sunday
        {2009, 6, QDate(2009, 6, 1), 0, 0},  // 1 June 2009 is a Monday
        {2009, 3, QDate(2009, 2, 23), 6, 6},
        {2008, 2, QDate(2008, 1, 28), 4, 4}, // a leap February
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.nYear).arg(c.nMonth).toStdString());
        CCalendarBody& page = *showPage(QLM::CS_MONTH, month(c.nYear, c.nMonth), 284, 200);
        ASSERT_EQ(page.buttons().size(), 42);
        const int nDays = QDate(c.nYear, c.nMonth, 1).daysInMonth();
        EXPECT_EQ(grayed(page), range(0, c.nLeading - 1) + range(c.nLeading + nDays, 41));
        EXPECT_EQ(QDate(page.buttons()[0]->date()), c.first);
        for (int i = 0; i < 42; ++i)
        {
            const CCalendarButton& cell = *page.buttons()[i];
            EXPECT_EQ(cell.date().state(), QLM::CS_DAY);
            EXPECT_EQ(QDate(cell.date()), c.first.addDays(i));
            EXPECT_EQ(cell.text(), QString::number(c.first.addDays(i).day()));
            // Columns of 284 / 7 = 40, a header of 30 and rows of (200 - 30) / 6 = 28.
            EXPECT_EQ(cell.pos(), QPointF((i % 7) * 40, 30 + (i / 7) * 28)) << i;
            EXPECT_EQ(cell.size(), QSizeF(40, 28));
        }
        EXPECT_EQ(page.buttons()[c.nLeading]->text(), QStringLiteral("1"));
        EXPECT_EQ(page.buttons()[c.nLeading]->pos().x(), c.nColumnOf1 * 40);
        EXPECT_EQ(page.firstActiveDate(), day(c.nYear, c.nMonth, 1));

        ASSERT_EQ(page.dayLabels().size(), 7);
        QStringList lstNames;
        for (int k = 0; k < 7; ++k)
        {
            const QGraphicsSimpleTextItem& label = *page.dayLabels()[k];
            lstNames << label.text();
            const QRectF rect = label.mapRectToParent(label.boundingRect());
            EXPECT_NEAR(rect.center().x(), k * 40 + 20, 0.01) << k;
            EXPECT_NEAR(rect.center().y(), 15, 0.01) << k;
        }
        EXPECT_EQ(lstNames, (QStringList{"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"}));
    }
    // Days are leaves: a day page has no cells.
    EXPECT_TRUE(showPage(QLM::CS_DAY, day(2009, 3, 8))->buttons().isEmpty());
    EXPECT_EQ(m_pPage->firstActiveDate().state(), QLM::CS_NONE);
    EXPECT_TRUE(m_pPage->rectByDate(day(2009, 3, 8)).isNull());
}

TEST_F(CCalendarTest, CellsWithPhotosCountThemAndInviteTheClick)
{
    takenOn(QDate(1981, 3, 5), 3);
    takenOn(QDate(1981, 3, 12), 11);
    takenOn(QDate(1981, 3, 20), 7);

    const struct
    {
        QLM::CALENDAR_STATE eState;
        CCalendarDate page;
        CCalendarDate cell;
        const char* szTip;
    } aCases[] = {
        {QLM::CS_DECADE, decade(1980), year(1981), "21 фотография. Кликните дважды, чтобы перейти к месяцам"},
        {QLM::CS_CENTURY, century(1900), decade(1980), "21 фотография. Кликните дважды, чтобы перейти к годам"},
        {QLM::CS_YEAR, year(1981), month(1981, 3), "21 фотография. Кликните дважды, чтобы перейти к дням"},
        {QLM::CS_MONTH, month(1981, 3), day(1981, 3, 5), "3 фотографии"},
        {QLM::CS_MONTH, month(1981, 3), day(1981, 3, 12), "11 фотографий"},
        {QLM::CS_MONTH, month(1981, 3), day(1981, 3, 20), "7 фотографий"},
        // No photos: no tip, no hand, not selectable.
        {QLM::CS_DECADE, decade(1980), year(1982), ""},
        {QLM::CS_YEAR, year(1981), month(1981, 4), ""},
        {QLM::CS_MONTH, month(1981, 3), day(1981, 3, 6), ""},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(qPrintable(c.cell.text(true)));
        CCalendarBody& page = *showPage(c.eState, c.page);
        const CCalendarButton* pCell = page.buttonByDate(c.cell);
        ASSERT_NE(pCell, nullptr);
        const bool bPhotos = *c.szTip != 0;
        EXPECT_EQ(pCell->toolTip(), QString::fromUtf8(c.szTip));
        EXPECT_EQ(pCell->folders().isEmpty(), !bPhotos);
        EXPECT_EQ(bool(pCell->flags() & QGraphicsItem::ItemIsSelectable), bPhotos);
        EXPECT_EQ(pCell->cursor().shape(), bPhotos ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The decade cell of a century page counts ten years of folders, latest first.
    takenOn(QDate(1987, 1, 1));
    CCalendarBody& page = *showPage(QLM::CS_CENTURY, century(1900));
    QStringList lstYears;
    for (const FolderItemContainer& folder : page.buttonByDate(decade(1980))->folders())
        lstYears << folder.getIface()->name(false);
    EXPECT_EQ(lstYears, (QStringList{"1987", "1981"}));
    EXPECT_EQ(page.buttonByDate(decade(1980))->toolTip(),
              QStringLiteral("22 фотографии. Кликните дважды, чтобы перейти к годам"));
}

TEST_F(CCalendarTest, PressesBecomeDelayedClicksOrOneDoubleClick)
{
    takenOn(QDate(1983, 5, 2));
    CCalendarBody& page = *showPage(QLM::CS_DECADE, decade(1980));
    CCalendarButton* pCell = page.buttonByDate(year(1983));
    ASSERT_NE(pCell, nullptr);
    QSignalSpy clicked(pCell, &CCalendarButton::signal_clicked);
    QSignalSpy doubleClicked(pCell, &CCalendarButton::signal_doubleClicked);

    // A press is a click only once the double-click delay has passed; a release changes nothing.
    sendMouse(pCell, QEvent::GraphicsSceneMousePress);
    sendMouse(pCell, QEvent::GraphicsSceneMouseRelease);
    EXPECT_TRUE(pCell->isClickPending());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000));
    EXPECT_EQ(doubleClicked.count(), 0);
    // A press does not select: the navigator decides.
    EXPECT_FALSE(pCell->isSelected());

    // A second press within the delay arrives as a double click, which takes the pending click's place.
    clicked.clear();
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        sendMouse(pCell, QEvent::GraphicsSceneMousePress);
        sendMouse(pCell, QEvent::GraphicsSceneMouseRelease);
        sendMouse(pCell, QEvent::GraphicsSceneMouseDoubleClick);
        EXPECT_TRUE(capture.contains(QStringLiteral("CCalendarButton::mouseDoubleClickEvent stop timer")));
    }
    EXPECT_FALSE(pCell->isClickPending());
    EXPECT_EQ(doubleClicked.count(), 1);
    QTest::qWait(300);
    EXPECT_EQ(clicked.count(), 0);

    // The keyboard's click comes at once.
    pCell->click();
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(CCalendarTest, CellsReachTheViewOrZoomInByKind)
{
    takenOn(QDate(1991, 4, 9));
    CLoggingSwitch logging;
    CMessageCapture capture;
    const struct
    {
        QLM::CALENDAR_STATE eState;
        CCalendarDate page;
        int nCell;
        QStringList lstClick;  // the view's slots reached by a click
        QStringList lstDouble; // ... and by a double click
        bool bZoom;            // the double click zooms into the cell
    } aCases[] = {
        {QLM::CS_DECADE, decade(1990), 2, {"clicked"}, {}, true},            // 1991, with photos
        {QLM::CS_DECADE, decade(1990), 3, {"clicked"}, {}, false},           // 1992, no photos
        {QLM::CS_DECADE, decade(1990), 0, {"left"}, {"left"}, false},        // 1989
        {QLM::CS_DECADE, decade(1990), 11, {"right"}, {"right"}, false},     // 2000
        {QLM::CS_YEAR, year(1991), 3, {"clicked"}, {}, true},                // April
        {QLM::CS_CENTURY, century(1900), 10, {"clicked"}, {}, true},         // the 1990s
        {QLM::CS_MONTH, month(1991, 4), 8, {"clicked"}, {"clicked"}, false}, // 9 April: a day selects
        {QLM::CS_MONTH, month(1991, 5), 0, {"left"}, {"left"}, false},       // 29 April: May starts on a Wednesday
        {QLM::CS_MONTH, month(1991, 4), 41, {"right"}, {"right"}, false},    // 12 May
    };
    for (const auto& c : aCases)
    {
        CCalendarBody& page = *showPage(c.eState, c.page);
        CCalendarButton* pCell = page.buttons()[c.nCell];
        SCOPED_TRACE(qPrintable(pCell->date().text(true)));
        QSignalSpy zoom(&page, &CCalendarBody::signal_ZoomIn);
        m_oView.m_lstCalls.clear();
        pCell->click();
        EXPECT_EQ(m_oView.reached(), c.lstClick);
        for (const auto& call : std::as_const(m_oView.m_lstCalls))
            EXPECT_EQ(call.pCell, pCell);
        m_oView.m_lstCalls.clear();
        emit pCell->signal_doubleClicked();
        EXPECT_EQ(m_oView.reached(), c.lstDouble);
        ASSERT_EQ(zoom.count(), c.bZoom ? 1 : 0);
        if (c.bZoom)
        {
            // The cell's rectangle in the scene: the page stands at (10, 30).
            EXPECT_EQ(zoom[0][0].toRectF(), QRectF(pCell->pos() + QPointF(10, 30), pCell->size()));
            EXPECT_EQ(page.rectByDate(pCell->date()), zoom[0][0].toRectF());
        }
    }
    // April 1991 starts on a Monday: the first cell is the 1st, and the grayed cells all trail.
    EXPECT_EQ(m_pPage->buttons()[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(grayed(*m_pPage), range(30, 41));
    EXPECT_FALSE(capture.contains(QStringLiteral("VERIFY")));
}

TEST_F(CCalendarTest, PagesFindFrameAndSelectTheirCells)
{
    takenOn(QDate(1962, 7, 3), 2);
    takenOn(QDate(1962, 7, 17));
    takenOn(QDate(1962, 7, 30));
    CCalendarBody& page = *showPage(QLM::CS_MONTH, month(1962, 7));

    // A month selects each of its days that hold photos, in cell order.
    page.selectDates({month(1962, 7)});
    EXPECT_EQ(page.selectedDates(), (QList<CCalendarDate>{day(1962, 7, 3), day(1962, 7, 17), day(1962, 7, 30)}));
    // The list replaces the selection; days without photos are not selected; the order is the page's.
    page.selectDates({day(1962, 7, 30), day(1962, 7, 4), day(1962, 7, 3)});
    EXPECT_EQ(page.selectedDates(), (QList<CCalendarDate>{day(1962, 7, 3), day(1962, 7, 30)}));
    EXPECT_FALSE(cell(QDate(1962, 7, 4))->isSelected());
    EXPECT_FALSE(cell(QDate(1962, 7, 4))->flags() & QGraphicsItem::ItemIsSelectable);
    page.selectDates({});
    EXPECT_TRUE(page.selectedDates().isEmpty());

    // The dotted frame goes to the matching cell only.
    EXPECT_TRUE(page.setCurrentDate(day(1962, 7, 17)));
    for (const CCalendarButton* pCell : page.buttons())
        EXPECT_EQ(pCell->isCurrent(), QDate(pCell->date()) == QDate(1962, 7, 17));
    EXPECT_FALSE(page.setCurrentDate(day(1962, 9, 1)));
    for (const CCalendarButton* pCell : page.buttons())
        EXPECT_FALSE(pCell->isCurrent());

    // Look-ups compare at the cell's level; a rectangle asked for a period the page lacks is the first
    // cell's.
    EXPECT_EQ(page.buttonByDate(day(1962, 7, 17)), cell(QDate(1962, 7, 17)));
    EXPECT_EQ(page.buttonByDate(day(1963, 7, 17)), nullptr);
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        const CCalendarButton* pFirst = page.buttons()[0];
        EXPECT_EQ(page.rectByDate(day(1963, 1, 1)), QRectF(pFirst->pos() + QPointF(10, 30), pFirst->size()));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
    }
    CCalendarBody& yearPage = *showPage(QLM::CS_YEAR, year(1962));
    const CCalendarButton* pJuly = yearPage.buttons()[6];
    EXPECT_EQ(yearPage.rectByDate(month(1962, 7)), QRectF(pJuly->pos() + QPointF(10, 30), pJuly->size()));
    EXPECT_EQ(yearPage.rectByDate(day(1962, 7, 17)), yearPage.rectByDate(month(1962, 7)));

    // A page outside a scene selects nothing.
    CCalendarBody loose(QLM::CS_MONTH, month(1962, 7), 280, 180, nullptr, nullptr);
    loose.selectDates({month(1962, 7)});
    EXPECT_TRUE(loose.selectedDates().isEmpty());
}

TEST_F(CCalendarTest, TheHoverLookFadesInAndOutByPolling)
{
    CPointerAt pointer;
    CCalendarBody& page = *showPage(QLM::CS_YEAR, year(1970));
    m_pGraphicsView->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pGraphicsView.get()));
    CCalendarButton* pCell = page.buttons()[5];
    const QRectF rectScene = pCell->mapRectToScene(pCell->boundingRect());
    pointer.moveTo(globalOf(rectScene.center()));

    sendHover(pCell, QEvent::GraphicsSceneHoverEnter);
    EXPECT_TRUE(pCell->isHovered());
    EXPECT_TRUE(pCell->isPolling());
    EXPECT_TRUE(pCell->isFading());
    EXPECT_EQ(pCell->hoverPosition(), 0);
    // Ten ticks bring the full hover look, and the fade stops there.
    for (int i = 1; i <= 10; ++i)
    {
        tick(pCell, "slot_timerAnimation");
        EXPECT_EQ(pCell->hoverPosition(), i);
    }
    EXPECT_FALSE(pCell->isFading());
    tick(pCell, "slot_timerAnimation");
    EXPECT_EQ(pCell->hoverPosition(), 10);

    // While the pointer is inside (edges included) the poll re-arms itself; once outside the look fades.
    pointer.moveTo(globalOf(rectScene.topLeft()));
    tick(pCell, "slot_timerHover");
    EXPECT_TRUE(pCell->isHovered());
    EXPECT_TRUE(pCell->isPolling());
    pointer.moveTo(globalOf(rectScene.topLeft() - QPointF(1, 0)));
    tick(pCell, "slot_timerHover");
    EXPECT_FALSE(pCell->isHovered());
    EXPECT_TRUE(pCell->isFading());
    tick(pCell, "slot_timerAnimation", 4);
    EXPECT_EQ(pCell->hoverPosition(), 6);
    // A new hover during the fade-out turns it round where it is.
    sendHover(pCell, QEvent::GraphicsSceneHoverMove);
    tick(pCell, "slot_timerAnimation");
    EXPECT_EQ(pCell->hoverPosition(), 7);
    pointer.moveTo(QPoint(-10000, -10000));
    tick(pCell, "slot_timerHover");
    tick(pCell, "slot_timerAnimation", 7);
    EXPECT_EQ(pCell->hoverPosition(), 0);
    EXPECT_FALSE(pCell->isFading());

    // With the real timers: in, then out once the pointer has gone.
    pointer.moveTo(globalOf(rectScene.center()));
    sendHover(pCell, QEvent::GraphicsSceneHoverEnter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pCell->hoverPosition() == 10 && !pCell->isFading(); }, 5000));
    EXPECT_TRUE(pCell->isPolling());
    pointer.moveTo(QPoint(-10000, -10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pCell->hoverPosition() == 0 && !pCell->isFading(); }, 5000));
    EXPECT_FALSE(pCell->isPolling());

    // The header and the arrows fade too.
    CCalendarButton header(QStringLiteral("1970"), 100, 20, nullptr);
    m_pScene->addItem(&header);
    sendHover(&header, QEvent::GraphicsSceneHoverEnter);
    EXPECT_TRUE(header.isFading());
    m_pScene->removeItem(&header);
}

TEST_F(CCalendarTest, CellsPaintTheirStateInThePageColours)
{
    takenOn(QDate(1974, 6, 6));
    CCalendarBody& page = *showPage(QLM::CS_DECADE, decade(1970), 280, 180);
    m_pScene->setBackgroundBrush(Qt::white);
    CCalendarButton* pEmpty = page.buttonByDate(year(1975));
    CCalendarButton* pPhotos = page.buttonByDate(year(1974));
    CCalendarButton* pSelected = page.buttonByDate(year(1974));
    auto render = [&](CCalendarButton* pCell)
    {
        const QRectF rect = pCell->mapRectToScene(pCell->boundingRect());
        QImage image(rect.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        m_pScene->render(&painter, QRectF(QPointF(0, 0), rect.size()), rect);
        painter.end();
        return image;
    };
    auto colour = [](const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).rgb(); };

    // The page colour under an empty cell, the pen and the gradient's top under a cell with photos.
    EXPECT_EQ(colour(render(pEmpty), 5, 5), QColor(220, 247, 211).rgb());
    const QImage imagePhotos = render(pPhotos);
    EXPECT_EQ(colour(imagePhotos, 35, 0), QColor(167, 218, 183).rgb());
    EXPECT_LE(qAbs(QColor(imagePhotos.pixel(35, 2)).green() - 233), 3);
    EXPECT_LE(qAbs(QColor(imagePhotos.pixel(35, 57)).green() - 205), 3);

    page.selectDates({year(1974)});
    ASSERT_TRUE(pSelected->isSelected());
    EXPECT_EQ(colour(render(pSelected), 35, 0), QColor(167, 235, 218).rgb());

    // The full hover look adds the outline just inside the cell; the current cell a dotted frame in it.
    sendHover(pEmpty, QEvent::GraphicsSceneHoverEnter);
    tick(pEmpty, "slot_timerAnimation", 10);
    EXPECT_EQ(colour(render(pEmpty), 1, 30), QColor(119, 166, 131).rgb());
    page.setCurrentDate(year(1975));
    const QImage imageCurrent = render(pEmpty);
    int nDots = 0;
    for (int y = 20; y < 40; ++y)
        nDots += colour(imageCurrent, 2, y) == QColor(Qt::black).rgb() ? 1 : 0;
    EXPECT_GE(nDots, 4);
    EXPECT_LE(nDots, 16) << "dotted, not solid";

    // A page faded out shows nothing of its cells.
    page.setItemOpacity(0);
    EXPECT_EQ(colour(render(pPhotos), 35, 0), QColor(Qt::white).rgb());
}

TEST_F(CCalendarTest, PagesFollowTheCatalogueAfterAScanAndLosingPhotos)
{
    const quint64 nLost = takenOn(QDate(1994, 8, 5));
    takenOn(QDate(1994, 8, 12), 2);
    CCalendarBody& page = *showPage(QLM::CS_MONTH, month(1994, 8));
    CCalendarBody yearPage(QLM::CS_YEAR, year(1994), 280, 180, nullptr, nullptr);
    CCalendarBody decadePage(QLM::CS_DECADE, decade(1990), 280, 180, nullptr, nullptr);
    ASSERT_EQ(cell(QDate(1994, 8, 12))->toolTip(), QStringLiteral("2 фотографии"));
    ASSERT_TRUE(cell(QDate(1994, 8, 20))->folders().isEmpty());
    page.selectDates({month(1994, 8)});
    ASSERT_EQ(page.selectedDates().size(), 2);
    QSignalSpy reset(&page, &CCalendarBody::signal_resetSelection);

    // The scanner files new pictures by their Exif date and tells the calendar.
    const QString strScanned = path(QStringLiteral("scanned"));
    ASSERT_TRUE(QDir().mkpath(strScanned));
    for (const char* szName : {"a.jpg", "b.jpg", "c.jpg"})
    {
        const QString strFile = strScanned + QLatin1Char('/') + QLatin1String(szName);
        ASSERT_TRUE(
            writePicture(quadrantImage(QSize(64, 48), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG, 90));
        const char* szDate = QByteArray(szName) == "c.jpg" ? "1994:08:20 10:00:00" : "1994:08:12 10:00:00";
        ASSERT_TRUE(setExifValues(strFile, {{"Exif.Photo.DateTimeOriginal", szDate}}));
    }
    const int nSmall = db().readStorageInt(COvideraDB::DS_SMALL_IMAGES, 0);
    db().writeStorageInt(COvideraDB::DS_SMALL_IMAGES, 1);
    CMonitoring::SServices services;
    services.pCatalog = &db();
    services.pSource = std::make_unique<CSilentSource>();
    services.nFolderRestMs = 0;
    auto pScanner = std::make_unique<CMonitoring>(std::move(services));
    // On its own thread, as in the program: the views hear of the scan through queued signals, after the
    // catalogue has dropped every count the scan changed.
    pScanner->startScan(strScanned);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return cell(QDate(1994, 8, 12))->toolTip() == QStringLiteral("4 фотографии"); }, 5000))
        << qPrintable(cell(QDate(1994, 8, 12))->toolTip());
    pScanner.reset();
    db().writeStorageInt(COvideraDB::DS_SMALL_IMAGES, nSmall);
    EXPECT_EQ(cell(QDate(1994, 8, 20))->toolTip(), QStringLiteral("1 фотография"));
    EXPECT_EQ(cell(QDate(1994, 8, 20))->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(yearPage.buttonByDate(month(1994, 8))->toolTip(),
              QStringLiteral("6 фотографий. Кликните дважды, чтобы перейти к дням"));
    EXPECT_EQ(decadePage.buttonByDate(year(1994))->toolTip(),
              QStringLiteral("6 фотографий. Кликните дважды, чтобы перейти к месяцам"));
    EXPECT_EQ(page.selectedDates().size(), 2) << "the selected cells keep their photos";

    // The catalogue names the folders of a change in id order, from its own thread: the root (which the
    // page depends on) before the day (whose count changed). The day's notice refreshes the page again.
    takenOn(QDate(1994, 8, 20));
    const quint64 nDay20 = cell(QDate(1994, 8, 20))->folders().first().getIface()->id();
    QSignalSpy refreshed(&page, &CCalendarBody::signal_resetSelection);
    std::thread([this] { provider().notifyFolder(COvideraDB::FT_CALENDAR); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() > 0; }, 5000));
    EXPECT_EQ(cell(QDate(1994, 8, 20))->toolTip(), QStringLiteral("1 фотография")) << "the day was not told yet";
    std::thread([this, nDay20] { provider().notifyFolder(nDay20); }).join();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return cell(QDate(1994, 8, 20))->toolTip() == QStringLiteral("2 фотографии"); }, 5000));

    // The one picture of the 5th is gone from the disk: the provider finds out, and the page lets go of
    // the cell.
    reset.clear();
    ASSERT_TRUE(QFile::remove(db().fullPath(nLost, COvideraDB::DBI_IMAGE)));
    EXPECT_FALSE(provider().checkImageFile(nLost, QString()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(QDate(1994, 8, 5))->folders().isEmpty(); }, 5000));
    EXPECT_FALSE(cell(QDate(1994, 8, 5))->isSelected());
    EXPECT_EQ(cell(QDate(1994, 8, 5))->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(page.selectedDates(), QList<CCalendarDate>{day(1994, 8, 12)});
    EXPECT_GE(reset.count(), 1);
}

TEST_F(CCalendarTest, AFolderWithoutPhotosIsNoCellWithPhotos)
{
    // A calendar folder whose pictures all went from the catalogue, before the empty folders are swept.
    const quint64 nImage = takenOn(QDate(1956, 2, 2));
    CCalendarBody& page = *showPage(QLM::CS_MONTH, month(1956, 2));
    CCalendarButton* pCell = cell(QDate(1956, 2, 2));
    ASSERT_FALSE(pCell->folders().isEmpty());
    page.selectDates({day(1956, 2, 2)});
    ASSERT_TRUE(pCell->isSelected());
    ASSERT_TRUE(db().removeImage(nImage));
    for (const FolderItemContainer& folder : pCell->folders())
        folder.getIface()->resetImagesCount();
    CLoggingSwitch logging;
    CMessageCapture capture;
    QSignalSpy reset(&page, &CCalendarBody::signal_resetSelection);
    page.slot_folderChanged();
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(cnt)")));
    EXPECT_TRUE(pCell->folders().isEmpty());
    EXPECT_FALSE(pCell->isSelected());
    EXPECT_EQ(pCell->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(reset.count(), 1);
    db().removeEmptyCalendarFolders();
}
