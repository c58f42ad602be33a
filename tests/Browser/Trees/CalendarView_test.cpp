// The date navigator as the browser window holds it: the start page, paging and zooming on the shared
// animation clock (moved by hand), the keyboard, the selection and its announcement, and the navigator
// operations with the saved state. Every test files its pictures into years of its own: the catalogue
// lives as long as the process.

#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "CAnimationTimer.h"
#include "CalendarFixture.h"
#include "Trees/CCalendar.h"
#include "Trees/FoldersList.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// These numbers feed the geometry checked below. With 280 by 230 the page starts at y = 45 and is
// 278 wide and 183 high, and each slide travels 278 pixels. The sums use integer division, so
// another size moves the rounded positions as well.
constexpr int c_nWidth = 280;
constexpr int c_nHeight = 230;

// Stands in for the current date, so that the start page does not depend on the day the tests run.
// It falls in the decade 2040, which the start page and the fresh calendars of later tests rely
// on.
QDate fixedToday()
{
    return QDate(2043, 5, 20);
}

// The folder's names from the calendar root down, "2009/3/15".
QString label(const FolderItemContainer& folder)
{
    // Walks up by parent and prepends each name, so the result reads from year to day. The loop
    // stops at the item whose parent id is 0, which leaves the root's own name out. An empty
    // folder gives an empty string.
    QStringList lst;
    for (FolderItemContainer item = folder; !item.isEmpty() && item->parentId() != 0; item = item->parent())
        lst.prepend(item->name(false));
    return lst.join(QLatin1Char('/'));
}
// Keeps the order of the folders, so a comparison with an expected list also checks the order in
// which they were announced.
QStringList labels(const FoldersList& lstFolders)
{
    QStringList lst;
    for (const FolderItemContainer& folder : lstFolders)
        lst << label(folder);
    return lst;
}

// Holds Ctrl or Shift for the clicks that follow, as the window system reports the keys held.
class CHeldModifiers
{
public:
    explicit CHeldModifiers(Qt::KeyboardModifiers modifiers)
    {
        // Sends one key press and passes the modifiers along with it;
        // QApplication::keyboardModifiers() reports them afterwards. One key stands for the whole
        // set: if both flags were given, Ctrl would be the key pressed.
        QTest::keyPress(&m_oTarget, modifiers.testFlag(Qt::ControlModifier) ? Qt::Key_Control : Qt::Key_Shift,
                        modifiers);
    }
    // The release names Shift even after Ctrl. What counts is the NoModifier passed with it, which
    // leaves no modifier held for the clicks after this scope.
    ~CHeldModifiers() { QTest::keyRelease(&m_oTarget, Qt::Key_Shift, Qt::NoModifier); }
    CHeldModifiers(const CHeldModifiers&) = delete;
    CHeldModifiers& operator=(const CHeldModifiers&) = delete;

private:
    // A widget of its own takes the key events, so the calendar under test sees none of them and
    // its current cell does not move.
    QWidget m_oTarget;
};

// Owns one calendar per test, the hand-moved clock and a record of the announcements. Tests change
// the calendar, read the announcement through announced(), and end page changes with
// finishChange().
class CCalendarViewTest : public CCalendarTest
{
protected:
    void SetUp() override
    {
        CCalendarTest::SetUp();
        // Must come before newCalendar(): a calendar chooses its start decade from this date as it
        // is made.
        CCalendar::setTodaySource(fixedToday);
        m_pCalendar = newCalendar();
    }
    void TearDown() override
    {
        // The calendar goes first, while the date source and what the base fixture set up are
        // still in place. It also ends the connection whose lambda writes into this fixture.
        m_pCalendar.reset();
        CCalendar::setTodaySource(nullptr);
        CCalendarTest::TearDown();
    }

    // Makes a shown calendar of the fixed size and hooks it to the record. Tests also call it to
    // replace the current calendar; the new one is then complete before the assignment destroys
    // the old one.
    std::unique_ptr<CCalendar> newCalendar()
    {
        auto pCalendar = std::make_unique<CCalendar>(nullptr);
        pCalendar->resize(c_nWidth, c_nHeight);
        pCalendar->show();
        // The calendar is both sender and context, so the connection ends with it. Each emission
        // adds one list of labels, which lets announced() tell one announcement of two folders
        // from two announcements.
        QObject::connect(pCalendar.get(), &CCalendar::signal_foldersSelected, pCalendar.get(),
                         [this](const QVariant& value)
                         {
                             EXPECT_TRUE(value.metaType() == QMetaType::fromType<FoldersList>());
                             // The folders are turned into names at the moment of the signal, so
                             // later changes to the catalogue cannot alter what was recorded.
                             m_lstEmitted << labels(value.value<FoldersList>());
                         });
        return pCalendar;
    }
    CCalendar& view() { return *m_pCalendar; }

    // Waits for the one announcement the last change asked for; afterwards none is pending.
    QStringList announced()
    {
        // Drops older records first, so that just the pending announcement is counted. A caller
        // must have a change pending, otherwise the next check fails and the wait runs its full 5
        // seconds.
        m_lstEmitted.clear();
        EXPECT_TRUE(view().isEmissionPending());
        // The wait runs the real event loop, not the manual clock, so a page change that is under
        // way does not advance by it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_lstEmitted.isEmpty(); }, 5000));
        // The wait returns at the first emission. That nothing is pending afterwards shows that
        // several changes were gathered into one announcement and that no second one is still to
        // come.
        EXPECT_FALSE(view().isEmissionPending());
        EXPECT_EQ(m_lstEmitted.size(), 1);
        return m_lstEmitted.isEmpty() ? QStringList() : m_lstEmitted.first();
    }

    // Shows that page at once, as a restored state does, and takes its announcement.
    void showPage(const CCalendarDate& date, QLM::CALENDAR_STATE eZoom)
    {
        // The list is a saved state with no selected dates: the count 0, the page date, its level
        // and the zoom level. Restoring does not clear a selection made earlier, so tests that
        // need an empty one must clear it or take a new calendar.
        ASSERT_TRUE(view().restoreState(QVariantList{0, QDate(date), int(date.state()), int(eZoom)}));
        // Restoring asks for an announcement even with nothing selected. It is taken here so that
        // the caller's next announced() or isEmissionPending() speaks of the caller's own action.
        announced();
        ASSERT_EQ(view().body()->date(), date);
    }
    // Looks on the shown page, not on an incoming one. A missing cell is reported as a failure
    // with its date, and null is returned, since a function with a result cannot use ASSERT.
    CCalendarButton* cellOf(const CCalendarDate& date) const
    {
        CCalendarButton* pCell = m_pCalendar->body()->buttonByDate(date);
        EXPECT_NE(pCell, nullptr) << qPrintable(date.toString());
        return pCell;
    }
    // Asks the provider for the folder of one day, without going through the calendar page.
    // Exactly one folder is expected, so the picture must be filed before the call.
    FolderItemContainer dayFolder(const QDate& date)
    {
        const CCalendarDate d(date, QLM::CS_DAY);
        const QList<FolderItemContainer> lst = provider().caledarFoldersByDate(&d);
        EXPECT_EQ(lst.size(), 1);
        return lst.isEmpty() ? FolderItemContainer() : lst.first();
    }
    // Ends the running page change through the clock.
    void finishChange()
    {
        // A page change lasts 400 ms, so this step reaches the end however much has already run.
        // The asserts leave just this helper, not the test that called it.
        advanceAndTick(m_oClock, 400);
        ASSERT_FALSE(view().timeLine()->isRunning());
        ASSERT_EQ(view().incomingBody(), nullptr);
    }
    // Maps the item's bounds through its own position and transform and those of its parents. A
    // cell is thereby measured together with the scaling of the page it lies on, which the zoom
    // checks need.
    static QRectF sceneRect(const QGraphicsItem* pItem) { return pItem->mapRectToScene(pItem->boundingRect()); }

    // Declared before the calendar, so it is constructed earlier and destroyed later than any
    // calendar that runs on it.
    CManualTickClock m_oClock;
    std::unique_ptr<CCalendar> m_pCalendar;
    QList<QStringList> m_lstEmitted;
};

// Compares with a small tolerance, because rectangles that pass through scaling and scene mapping
// carry rounding errors that an exact QRectF comparison should not have to meet. The text tells
// which of several comparisons failed.
void expectNear(const QRectF& actual, const QRectF& expected, const char* szWhat)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-6) << szWhat;
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6) << szWhat;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << szWhat;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << szWhat;
}

TEST_F(CCalendarViewTest, StartsOnTheCurrentDecadeUnderItsHeaderAndArrows)
{
    EXPECT_EQ(view().zoomLevel(), QLM::CS_DECADE);
    EXPECT_EQ(view().pageDate(), decade(2040));
    EXPECT_EQ(view().pageDate().state(), QLM::CS_DECADE);
    const CCalendarBody* pBody = view().body();
    ASSERT_NE(pBody, nullptr);
    EXPECT_EQ(pBody->state(), QLM::CS_DECADE);
    // The page has a cell beyond each end of its decade: 2039 before 2040 and 2050 after 2049. The
    // keyboard can step onto these without turning the page.
    EXPECT_EQ(pBody->buttons().first()->text(), QStringLiteral("2039"));
    EXPECT_EQ(pBody->buttons().last()->text(), QStringLiteral("2050"));
    // The current cell is the first year of the decade, not 2043, the year of the fixed date.
    EXPECT_EQ(view().currentDate(), year(2040));
    EXPECT_EQ(view().currentDate().state(), QLM::CS_YEAR);
    EXPECT_TRUE(cellOf(year(2040))->isCurrent());

    // The lower 80 % holds the page, the strip above it the arrows around a header of 70 % of the width.
    const int h = c_nHeight * 80 / 100;
    // With the width 280 the header takes 196, and (280 - 196) / 2 - 1 gives arrows of 41. The
    // right arrow therefore starts at 41 + 196 = 237.
    const int nArrow = (c_nWidth - c_nWidth * 70 / 100) / 2 - 1;
    // With h = 184 the page starts at 230 - 184 - 1 = 45 and measures 278 by 183. The arrows and
    // the header fill the 45 pixels above it.
    EXPECT_EQ(sceneRect(pBody), QRectF(0, c_nHeight - h - 1, c_nWidth - 2, h - 1));
    EXPECT_EQ(sceneRect(view().leftArrow()), QRectF(0, 0, nArrow, c_nHeight - h - 1));
    EXPECT_EQ(sceneRect(view().header()), QRectF(nArrow, 0, c_nWidth * 70 / 100, c_nHeight - h - 1));
    EXPECT_EQ(view().rightArrow()->pos(), QPointF(nArrow + c_nWidth * 70 / 100, 0));
    EXPECT_EQ(view().header()->text(), QStringLiteral("2040 - 2049"));
    EXPECT_EQ(view().header()->zValue(), 100);
    EXPECT_EQ(view().scene()->sceneRect(), QRectF(0, 0, c_nWidth, c_nHeight));
    EXPECT_EQ(view().folderType(), COvideraDB::FT_CALENDAR);
    EXPECT_TRUE(view().isVisible());

    // No level above a decade: the header invites nothing and its click changes nothing.
    EXPECT_TRUE(view().header()->toolTip().isEmpty());
    EXPECT_EQ(view().header()->cursor().shape(), Qt::ArrowCursor);
    CLoggingSwitch logging;
    CMessageCapture capture;
    view().header()->click();
    // The number in the message is the decade level. The refused click shows itself in the log
    // alone, so the checks after it make sure that no change was started and the page is as
    // before.
    EXPECT_TRUE(capture.contains(QStringLiteral("zoomIn die - already in state 1")))
        << qPrintable(capture.lines().join('\n'));
    EXPECT_FALSE(view().timeLine()->isRunning());
    EXPECT_EQ(view().incomingBody(), nullptr);
    EXPECT_EQ(view().incomingHeader(), nullptr);
    EXPECT_EQ(view().pageDate(), decade(2040));
}

TEST_F(CCalendarViewTest, HeaderAndArrowsNameTheLevelAboveAndTheNeighbours)
{
    struct SCase
    {
        CCalendarDate page;
        QLM::CALENDAR_STATE eZoom;
        const char* szHeader;
        const char* szHeaderTip;
        const char* szLeftTip;
        const char* szRightTip;
    };
    // One page for each of three levels. January is chosen for the month because its left
    // neighbour lies in another year, so the arrow has to name December 2042.
    const SCase aCases[] = {
        {decade(2040), QLM::CS_DECADE, "2040 - 2049", "", "2030 - 2039", "2050 - 2059"},
        {year(2043), QLM::CS_YEAR, "2043", "Кликните, чтобы перейти к выбору года", "2042 год", "2044 год"},
        {month(2043, 1), QLM::CS_MONTH, "Январь 2043", "Кликните, чтобы перейти к выбору месяца", "Декабрь 2042",
         "Февраль 2043"},
    };
    for (const SCase& c : aCases)
    {
        showPage(c.page, c.eZoom);
        SCOPED_TRACE(c.szHeader);
        EXPECT_EQ(view().header()->text(), QString::fromUtf8(c.szHeader));
        EXPECT_EQ(view().header()->toolTip(), QString::fromUtf8(c.szHeaderTip));
        EXPECT_EQ(view().header()->cursor().shape(),
                  c.eZoom == QLM::CS_DECADE ? Qt::ArrowCursor : Qt::PointingHandCursor);
        EXPECT_EQ(view().leftArrow()->toolTip(), QString::fromUtf8(c.szLeftTip));
        EXPECT_EQ(view().rightArrow()->toolTip(), QString::fromUtf8(c.szRightTip));
        EXPECT_EQ(view().leftArrow()->cursor().shape(), Qt::PointingHandCursor);
    }

    // Nothing before 1900: the arrow goes quiet.
    showPage(decade(1900), QLM::CS_DECADE);
    // The tip still names the decade before 1900 while the page is merely shown. It is the refused
    // click that empties it, as the last check of this test confirms.
    EXPECT_EQ(view().leftArrow()->toolTip(), QStringLiteral("1890 - 1899"));
    view().leftArrow()->click();
    EXPECT_FALSE(view().timeLine()->isRunning());
    EXPECT_EQ(view().incomingBody(), nullptr);
    EXPECT_EQ(view().pageDate(), decade(1900));
    EXPECT_TRUE(view().leftArrow()->toolTip().isEmpty());
}

TEST_F(CCalendarViewTest, ArrowsSlideThePagesOnTheQuadraticCurveAndRefuseASecondClick)
{
    // These pointers are taken before the click, because body() and header() give the incoming
    // items once the change is over. The old ones are used just while the slide runs.
    CCalendarBody* pOld = view().body();
    CCalendarButton* pOldHeader = view().header();
    const int W = c_nWidth - 2;
    const int nTop = pOld->pos().y();
    view().rightArrow()->click();
    ASSERT_TRUE(view().timeLine()->isRunning());
    EXPECT_EQ(view().animationType(), CCalendar::ANIM_FORWARD);
    // The page date moves on at the click, not at the end of the slide, and the arrow tips follow
    // it at once. Code that reads pageDate() during a change therefore gets the target page.
    EXPECT_EQ(view().pageDate(), decade(2050));
    CCalendarBody* pNew = view().incomingBody();
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->date(), decade(2050));
    // The new page waits exactly one page width to the right, so the two pages stay edge to edge
    // while both move left.
    EXPECT_EQ(pNew->pos(), QPointF(W, nTop));
    ASSERT_NE(view().incomingHeader(), nullptr);
    EXPECT_EQ(view().incomingHeader()->text(), QStringLiteral("2050 - 2059"));
    EXPECT_EQ(view().incomingHeader()->itemOpacity(), 0);
    EXPECT_EQ(view().incomingHeader()->zValue(), 101);
    EXPECT_EQ(view().incomingHeader()->pos(), pOldHeader->pos());
    EXPECT_EQ(view().rightArrow()->toolTip(), QStringLiteral("2060 - 2069"));

    // A quarter of the time is a sixteenth of the way.
    advanceAndTick(m_oClock, 100);
    // The curve is the square of the elapsed share: 100 of 400 ms gives 1/16. Of 278 pixels that
    // is 17.375, so the old page stands at -17 and the new one, from 260.625, at 260. The casts
    // match positions cut to whole pixels towards zero.
    EXPECT_EQ(pOld->pos(), QPointF(int(-W / 16.0), nTop));
    EXPECT_EQ(pNew->pos(), QPointF(int(W - W / 16.0), nTop));
    EXPECT_DOUBLE_EQ(view().incomingHeader()->itemOpacity(), 1 / 16.0);
    EXPECT_DOUBLE_EQ(pOldHeader->itemOpacity(), 15 / 16.0);

    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        // Both directions are tried while the slide runs. The refusal must leave the target date
        // and the incoming page object untouched, which the two checks after this block compare.
        view().leftArrow()->click();
        view().rightArrow()->click();
        EXPECT_TRUE(capture.contains(QStringLiteral("_startAnimLeftRight die - animation in progress")));
    }
    EXPECT_EQ(view().pageDate(), decade(2050));
    EXPECT_EQ(view().incomingBody(), pNew);

    advanceAndTick(m_oClock, 200);
    // 300 of 400 ms gives 9/16 of the way, or 156.375 pixels: the new page is at 121 and the old
    // one at -156.
    EXPECT_EQ(pNew->pos(), QPointF(int(W - W * 9 / 16.0), nTop));
    EXPECT_EQ(pOld->pos(), QPointF(int(-W * 9 / 16.0), nTop));
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        advanceAndTick(m_oClock, 100);
        EXPECT_TRUE(capture.contains(QStringLiteral("anim finished")));
    }
    EXPECT_FALSE(view().timeLine()->isRunning());
    // The incoming page itself becomes the shown page; no second one is built at the end. Pointers
    // to it stay usable across the finish.
    EXPECT_EQ(view().body(), pNew);
    EXPECT_EQ(pNew->pos(), QPointF(0, nTop));
    EXPECT_EQ(view().incomingBody(), nullptr);
    EXPECT_EQ(view().incomingHeader(), nullptr);
    EXPECT_EQ(view().header()->text(), QStringLiteral("2050 - 2059"));
    EXPECT_EQ(view().header()->itemOpacity(), 1);
    EXPECT_EQ(view().header()->zValue(), 100);
    // Nothing was queued: the refused clicks are gone.
    advanceAndTick(m_oClock, 400);
    EXPECT_EQ(view().pageDate(), decade(2050));
    EXPECT_EQ(view().body(), pNew);

    // Back again: the incoming page enters from the left; the new header answers clicks.
    view().leftArrow()->click();
    EXPECT_EQ(view().animationType(), CCalendar::ANIM_BACK);
    pOld = view().body();
    pNew = view().incomingBody();
    EXPECT_EQ(pNew->pos(), QPointF(-W, nTop));
    advanceAndTick(m_oClock, 200);
    // Half of the time is a quarter of the way: 69.5 pixels, cut to 69 for the old page. The new
    // page comes from -278 and stands at -208.5, cut to -208.
    EXPECT_EQ(pOld->pos(), QPointF(int(W / 4.0), nTop));
    EXPECT_EQ(pNew->pos(), QPointF(int(W / 4.0 - W), nTop));
    finishChange();
    EXPECT_EQ(view().pageDate(), decade(2040));
    EXPECT_EQ(view().header()->text(), QStringLiteral("2040 - 2049"));
    CLoggingSwitch logging;
    CMessageCapture capture;
    view().header()->click();
    EXPECT_TRUE(capture.contains(QStringLiteral("zoomIn die - already in state 1")));
}

TEST_F(CCalendarViewTest, AZoomKeepsTheCellExactlyUnderTheGrowingPage)
{
    takenOn(QDate(2044, 6, 1));
    takenOn(QDate(2044, 9, 12));
    // The start page was built before these pictures were filed. Without the refresh the cell of
    // 2044 would hold no folders, and the check on the cell would stop the test.
    view().refresh();
    CCalendarBody* pDecade = view().body();
    CCalendarButton* pYear = cellOf(year(2044));
    ASSERT_FALSE(pYear->folders().isEmpty());
    // The cell's place before anything is scaled. It is the reference for the first frame and for
    // the scale and offset worked out further down.
    const QRectF R = sceneRect(pYear);
    CLoggingSwitch logging;
    CMessageCapture capture;
    // Emits the cell's signal directly, so the test needs neither mouse events nor the timing of a
    // double click.
    ASSERT_TRUE(QMetaObject::invokeMethod(pYear, "signal_doubleClicked"));
    EXPECT_TRUE(capture.contains(QStringLiteral("zoomIn")));
    ASSERT_TRUE(view().timeLine()->isRunning());
    EXPECT_EQ(view().animationType(), CCalendar::ANIM_ZOOM_IN);
    EXPECT_EQ(view().zoomLevel(), QLM::CS_YEAR);
    EXPECT_EQ(view().pageDate(), year(2044));
    CCalendarBody* pYearPage = view().incomingBody();
    ASSERT_NE(pYearPage, nullptr);
    EXPECT_EQ(pYearPage->state(), QLM::CS_YEAR);
    // On the way in the new page lies above the decade page it grows from. The value goes back to
    // 0 when the change is done.
    EXPECT_EQ(pYearPage->zValue(), 1);
    EXPECT_EQ(pYearPage->pos(), pDecade->pos());
    EXPECT_EQ(view().incomingHeader()->text(), QStringLiteral("2044"));
    EXPECT_EQ(view().incomingHeader()->toolTip(), QStringLiteral("Кликните, чтобы перейти к выбору года"));

    // Zooming in, the year page grows out of its cell, which grows with it and stays under it.
    for (const qreal v : {0.0, 0.25, 0.5, 0.75, 1.0})
    {
        SCOPED_TRACE(v);
        // Calls the animation step with the value already taken from the curve, without moving the
        // clock. The geometry can so be read at exact points, and the change keeps running even
        // after the value 1.
        ASSERT_TRUE(QMetaObject::invokeMethod(&view(), "slot_Animation", Q_ARG(qreal, v)));
        // Both rectangles move: the cell is scaled with its decade page, the year page by its own
        // transform. They must agree at each step, not just at the two ends.
        expectNear(sceneRect(pYearPage), sceneRect(pYear), "the page on its cell");
        EXPECT_DOUBLE_EQ(pDecade->itemOpacity(), 1 - v);
        EXPECT_DOUBLE_EQ(pYearPage->itemOpacity(), v);
        EXPECT_DOUBLE_EQ(pYear->itemOpacity(), 1 - v);
        EXPECT_DOUBLE_EQ(view().incomingHeader()->itemOpacity(), v);
        EXPECT_DOUBLE_EQ(view().header()->itemOpacity(), 1 - v);
        if (v == 0.0)
            expectNear(sceneRect(pYearPage), R, "the clicked cell at the start");
    }
    EXPECT_TRUE(pYearPage->transform().isIdentity());
    expectNear(sceneRect(pYearPage), QRectF(pYearPage->pos(), pYearPage->boundingRect().size()), "in place");

    // The clock drives the same film on the square of the elapsed time.
    advanceAndTick(m_oClock, 200);
    const qreal v = 0.25;
    const qreal a = 1 - v;
    const QRectF rectPage = pYearPage->boundingRect();
    // The scale runs in a straight line from the cell's share of the page width to 1 as the value
    // rises. A share of 0.25, for example, would give 0.25 + 0.75 * 0.25 = 0.4375 here. The offset
    // shrinks along with it and still has three quarters left.
    const qreal sx = R.width() / rectPage.width() + (1 - R.width() / rectPage.width()) * (1 - a);
    EXPECT_NEAR(pYearPage->transform().m11(), sx, 1e-9);
    EXPECT_NEAR(pYearPage->transform().dx(), (R.left() - pYearPage->pos().x()) * a, 1e-9);
    finishChange();
    EXPECT_EQ(view().body(), pYearPage);
    EXPECT_TRUE(pYearPage->transform().isIdentity());
    EXPECT_EQ(pYearPage->zValue(), 0);
    EXPECT_EQ(pYearPage->itemOpacity(), 1);
    EXPECT_EQ(view().header()->text(), QStringLiteral("2044"));
    EXPECT_EQ(view().header()->zValue(), 100);

    // Zooming out, the year page shrinks into its cell on the decade page, which starts enlarged around it.
    view().header()->click();
    ASSERT_TRUE(view().timeLine()->isRunning());
    EXPECT_EQ(view().animationType(), CCalendar::ANIM_ZOOM_OUT);
    EXPECT_EQ(view().zoomLevel(), QLM::CS_DECADE);
    EXPECT_EQ(view().pageDate(), decade(2040));
    CCalendarBody* pNewDecade = view().incomingBody();
    ASSERT_NE(pNewDecade, nullptr);
    // On the way out it is the old page that lies on top, since it has to stay visible while it
    // shrinks into the cell.
    EXPECT_EQ(pYearPage->zValue(), 1);
    CCalendarButton* pCell = pNewDecade->buttonByDate(year(2044));
    // Measured before the first hand-made step, while the new decade page still stands unscaled.
    // It is therefore the cell's final place, which the year page must reach at the value 1.
    const QRectF rectCell = sceneRect(pCell);
    for (const qreal w : {0.0, 0.5, 1.0})
    {
        SCOPED_TRACE(w);
        ASSERT_TRUE(QMetaObject::invokeMethod(&view(), "slot_Animation", Q_ARG(qreal, w)));
        expectNear(sceneRect(pYearPage), sceneRect(pCell), "the page in its cell");
        // At the first value the year page must still fill its normal place, so the change starts
        // without a jump. The decade page is the one that is enlarged then.
        if (w == 0.0)
        {
            EXPECT_TRUE(pYearPage->transform().isIdentity());
        }
    }
    expectNear(sceneRect(pYearPage), rectCell, "the page ends on the cell");
    // At the value 1 the scale and offset of the decade page have run out and are compared with a
    // tolerance. After the finish the transform must be exactly the identity.
    EXPECT_NEAR(pNewDecade->transform().m11(), 1, 1e-9);
    EXPECT_NEAR(pNewDecade->transform().dx(), 0, 1e-9);
    finishChange();
    EXPECT_EQ(view().body(), pNewDecade);
    EXPECT_TRUE(pNewDecade->transform().isIdentity());
    EXPECT_EQ(view().header()->text(), QStringLiteral("2040 - 2049"));
    EXPECT_TRUE(view().header()->toolTip().isEmpty());
}

TEST_F(CCalendarViewTest, AResizeDuringAChangeShowsTheNewPageAtOnce)
{
    takenOn(QDate(2042, 2, 2));
    view().refresh();
    struct SCase
    {
        const char* szWhat;
        bool bZoom;
    };
    // Both kinds of change are interrupted, because they leave different things to tidy up: a
    // slide leaves shifted pages, a zoom leaves transforms and opacities.
    for (const SCase& c : {SCase{"slide", false}, SCase{"zoom", true}})
    {
        SCOPED_TRACE(c.szWhat);
        // Brings each round back to the same decade page; the round before ended on another one.
        showPage(decade(2040), QLM::CS_DECADE);
        if (c.bZoom)
            ASSERT_TRUE(QMetaObject::invokeMethod(cellOf(year(2042)), "signal_doubleClicked"));
        else
            view().rightArrow()->click();
        const CCalendarDate expected = c.bZoom ? year(2042) : decade(2050);
        // Half of the time has passed, so both pages are still in the scene when the size changes.
        advanceAndTick(m_oClock, 200);
        ASSERT_TRUE(view().timeLine()->isRunning());
        view().resize(c_nWidth + 40, c_nHeight + 20);
        // The new width of the scene is the sign that the calendar has handled the resize. The
        // checks after it would be premature before that.
        ASSERT_TRUE(QTest::qWaitFor([this] { return view().scene()->sceneRect().width() == c_nWidth + 40; }, 5000));
        EXPECT_FALSE(view().timeLine()->isRunning());
        EXPECT_EQ(view().incomingBody(), nullptr);
        EXPECT_EQ(view().incomingHeader(), nullptr);
        ASSERT_NE(view().body(), nullptr);
        EXPECT_EQ(view().body()->date(), expected);
        EXPECT_TRUE(view().body()->transform().isIdentity());
        EXPECT_EQ(view().body()->itemOpacity(), 1);
        EXPECT_EQ(view().header()->text(), expected.text(true));
        EXPECT_EQ(view().header()->itemOpacity(), 1);
        EXPECT_EQ(view().scene()->sceneRect(), QRectF(0, 0, c_nWidth + 40, c_nHeight + 20));
        // The page is laid out for the new width, 320 - 2 = 318, rather than keeping the size it
        // had when the change began.
        EXPECT_EQ(view().body()->boundingRect().width(), c_nWidth + 40 - 2);
        // Only the shown items are left in the scene.
        int nPages = 0;
        // The scene lists all its items, arrows, headers and cells among them, so the pages are
        // picked out by type. A count of 2 would mean that the outgoing page was left behind.
        for (QGraphicsItem* pItem : view().scene()->items())
            nPages += dynamic_cast<CCalendarBody*>(pItem) ? 1 : 0;
        EXPECT_EQ(nPages, 1);
        // Moves the clock past the normal end of the interrupted change, to show that no late step
        // or finish replaces the page again.
        advanceAndTick(m_oClock, 400);
        EXPECT_EQ(view().body()->date(), expected);
        // Gives the next round the usual size and waits for it, so that its own resize is a real
        // change again.
        view().resize(c_nWidth, c_nHeight);
        ASSERT_TRUE(QTest::qWaitFor([this] { return view().scene()->sceneRect().width() == c_nWidth; }, 5000));
    }
}

TEST_F(CCalendarViewTest, KeysMoveTheCurrentCellAndTurnThePages)
{
    // One key press with the cell that must be current afterwards and the page that must then be
    // shown. The steps of a case build on each other, so inserting one changes what follows.
    struct SStep
    {
        Qt::Key eKey;
        CCalendarDate current;
        CCalendarDate page;
    };
    struct SCase
    {
        const char* szWhat;
        CCalendarDate page;
        QLM::CALENDAR_STATE eZoom;
        CCalendarDate start;
        QList<SStep> lstSteps;
    };
    // May 2043 begins on a Friday, June 2043 on a Monday: its page ends on 12 July.
    const SCase aCases[] = {
        {"month",
         month(2043, 5),
         QLM::CS_MONTH,
         day(2043, 5, 1),
         {{Qt::Key_Right, day(2043, 5, 2), month(2043, 5)},
          {Qt::Key_Down, day(2043, 5, 9), month(2043, 5)},
          {Qt::Key_Up, day(2043, 5, 2), month(2043, 5)},
          {Qt::Key_Left, day(2043, 5, 1), month(2043, 5)},
          {Qt::Key_Left, day(2043, 4, 30), month(2043, 5)},
          {Qt::Key_Right, day(2043, 5, 1), month(2043, 5)},
          {Qt::Key_End, day(2043, 5, 31), month(2043, 5)},
          {Qt::Key_Home, day(2043, 5, 1), month(2043, 5)},
          {Qt::Key_A, day(2043, 5, 1), month(2043, 5)},
          {Qt::Key_PageDown, day(2043, 6, 12), month(2043, 6)},
          {Qt::Key_Down, day(2043, 6, 19), month(2043, 6)},
          {Qt::Key_Down, day(2043, 6, 26), month(2043, 6)},
          {Qt::Key_Down, day(2043, 7, 3), month(2043, 6)},
          {Qt::Key_Down, day(2043, 7, 10), month(2043, 6)},
          {Qt::Key_Down, day(2043, 7, 17), month(2043, 7)},
          {Qt::Key_PageUp, day(2043, 6, 5), month(2043, 6)},
          {Qt::Key_Up, day(2043, 5, 29), month(2043, 5)},
          {Qt::Key_Up, day(2043, 5, 22), month(2043, 5)}}},
        {"year",
         year(2043),
         QLM::CS_YEAR,
         month(2043, 1),
         {{Qt::Key_Right, month(2043, 2), year(2043)},
          {Qt::Key_Down, month(2043, 6), year(2043)},
          {Qt::Key_Up, month(2043, 2), year(2043)},
          {Qt::Key_End, month(2043, 12), year(2043)},
          {Qt::Key_Home, month(2043, 1), year(2043)},
          {Qt::Key_Left, month(2042, 12), year(2042)},
          {Qt::Key_PageDown, month(2043, 12), year(2043)},
          {Qt::Key_PageDown, month(2044, 12), year(2044)},
          {Qt::Key_PageUp, month(2043, 12), year(2043)}}},
        {"decade",
         decade(2040),
         QLM::CS_DECADE,
         year(2040),
         {{Qt::Key_Right, year(2041), decade(2040)},
          {Qt::Key_Down, year(2045), decade(2040)},
          {Qt::Key_End, year(2049), decade(2040)},
          {Qt::Key_Home, year(2040), decade(2040)},
          {Qt::Key_Left, year(2039), decade(2040)},
          {Qt::Key_Up, year(2035), decade(2030)},
          {Qt::Key_PageDown, year(2047), decade(2040)},
          {Qt::Key_PageUp, year(2035), decade(2030)}}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szWhat);
        // A new calendar for each level, so that neither the current cell nor a page of the case
        // before carries over. The start cell is then the first of the page's own period.
        m_pCalendar = newCalendar();
        showPage(c.page, c.eZoom);
        ASSERT_EQ(view().currentDate(), c.start);
        for (const SStep& step : c.lstSteps)
        {
            SCOPED_TRACE(step.current.toString().toStdString());
            // Kept from before the key, since the date of this page decides whether a turn is
            // expected. It is compared before finishChange(), while the old page is still the
            // shown one.
            const CCalendarBody* pBefore = view().body();
            QTest::keyClick(&view(), step.eKey);
            // The current date and the page date are checked before the slide is finished, because
            // both must change with the key and not with the animation.
            EXPECT_EQ(view().currentDate(), step.current);
            EXPECT_EQ(view().currentDate().state(), step.current.state());
            EXPECT_EQ(view().pageDate(), step.page);
            const bool bTurned = view().incomingBody() != nullptr;
            EXPECT_EQ(bTurned, pBefore->date() != step.page);
            // Ends the turn before the next key and lets body() give the new page, where the cell
            // is looked up and must be marked as current.
            if (bTurned)
                finishChange();
            const CCalendarButton* pCurrent = view().body()->buttonByDate(step.current);
            ASSERT_NE(pCurrent, nullptr);
            EXPECT_TRUE(pCurrent->isCurrent());
        }
    }
}

TEST_F(CCalendarViewTest, EnterSpaceAndReturnClickTheCurrentCell)
{
    takenOn(QDate(2047, 4, 6));
    takenOn(QDate(2047, 4, 7));
    showPage(month(2047, 4), QLM::CS_MONTH);
    for (const Qt::Key eKey : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
    {
        SCOPED_TRACE(int(eKey));
        // Without this the 6th would still be selected from the round before, and the check could
        // not tell whether this key selected it.
        view().clearSelection();
        QTest::keyClick(&view(), eKey);
        EXPECT_FALSE(view().isEmissionPending()) << "the 1st holds no photos";
        // Five steps lead from the 1st to the 6th. The 7th holds a picture too but must stay
        // unselected.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&view(), Qt::Key_Right);
        QTest::keyClick(&view(), eKey);
        EXPECT_EQ(view().selectedDates(), QList<CCalendarDate>{day(2047, 4, 6)});
        EXPECT_TRUE(cellOf(day(2047, 4, 6))->isSelected());
        EXPECT_EQ(announced(), QStringList{QStringLiteral("2047/4/6")});
        // Puts the current cell back on the 1st, from where the next key starts counting.
        QTest::keyClick(&view(), Qt::Key_Home);
    }
    // A grayed current cell pages there: April 2047 begins on a Monday, its page ends in May.
    QTest::keyClick(&view(), Qt::Key_End);
    // From the 30th this reaches 1 May, which is on the April page: its 42 cells run from 1 April
    // to 12 May. The page therefore does not turn yet; Return does that.
    QTest::keyClick(&view(), Qt::Key_Right);
    ASSERT_EQ(view().currentDate(), day(2047, 5, 1));
    ASSERT_EQ(view().pageDate(), month(2047, 4));
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_EQ(view().pageDate(), month(2047, 5));
    ASSERT_NE(view().incomingBody(), nullptr);
    EXPECT_EQ(view().animationType(), CCalendar::ANIM_FORWARD);
    EXPECT_TRUE(view().incomingBody()->buttonByDate(day(2047, 5, 1))->isCurrent());
}

TEST_F(CCalendarViewTest, ClicksWithCtrlAndShiftBuildTheSelection)
{
    for (const int nDay : {3, 5, 9})
        takenOn(QDate(2045, 3, nDay));
    showPage(month(2045, 3), QLM::CS_MONTH);
    // The page is not replaced during this test, so the three cell pointers stay valid to its end.
    CCalendarButton* p3 = cellOf(day(2045, 3, 3));
    CCalendarButton* p5 = cellOf(day(2045, 3, 5));
    CCalendarButton* p9 = cellOf(day(2045, 3, 9));

    struct SStep
    {
        const char* szWhat;
        CCalendarButton* pCell;
        Qt::KeyboardModifiers modifiers;
        QList<int> lstSelected;
        int nCurrent;
        QStringList lstAnnounced;
    };
    // Each step starts from the selection the one before left. The current cell follows the click
    // even where the click removes a date or, with Shift, leaves the list alone, and in each case
    // an announcement goes out. Dates stand in the order they were added.
    const SStep aSteps[] = {
        {"plain", p3, Qt::NoModifier, {3}, 3, {"2045/3/3"}},
        {"ctrl adds", p5, Qt::ControlModifier, {3, 5}, 5, {"2045/3/3", "2045/3/5"}},
        {"ctrl removes", p3, Qt::ControlModifier, {5}, 3, {"2045/3/5"}},
        {"shift keeps the list", p9, Qt::ShiftModifier, {5}, 9, {"2045/3/5"}},
        {"ctrl adds the current", p9, Qt::ControlModifier, {5, 9}, 9, {"2045/3/5", "2045/3/9"}},
        {"plain replaces", p3, Qt::NoModifier, {3}, 3, {"2045/3/3"}},
    };
    for (const SStep& step : aSteps)
    {
        SCOPED_TRACE(step.szWhat);
        {
            // The key is held for the click alone. It is released at the end of this block, before
            // announced() runs the event loop.
            std::unique_ptr<CHeldModifiers> pHeld;
            if (step.modifiers != Qt::NoModifier)
                pHeld = std::make_unique<CHeldModifiers>(step.modifiers);
            // Checks that the simulated key has arrived. Otherwise a Ctrl click would act as a
            // plain one and the failure would look like an error in the selection.
            ASSERT_EQ(QApplication::keyboardModifiers(), step.modifiers);
            step.pCell->click();
        }
        QList<CCalendarDate> lstExpected;
        for (const int nDay : step.lstSelected)
            lstExpected << day(2045, 3, nDay);
        EXPECT_EQ(view().selectedDates(), lstExpected);
        EXPECT_EQ(view().body()->selectedDates(), lstExpected);
        EXPECT_EQ(view().currentDate(), day(2045, 3, step.nCurrent));
        EXPECT_TRUE(cellOf(day(2045, 3, step.nCurrent))->isCurrent());
        EXPECT_EQ(announced(), step.lstAnnounced);
    }

    // A cell without photos does nothing.
    cellOf(day(2045, 3, 4))->click();
    EXPECT_FALSE(view().isEmissionPending());
    EXPECT_EQ(view().currentDate(), day(2045, 3, 3));
    EXPECT_EQ(view().selectedDates(), QList<CCalendarDate>{day(2045, 3, 3)});

    // Three clicks in a burst: one announcement, of the last cell.
    p5->click();
    p9->click();
    // On a day the double click selects like a plain click. It comes last, so its cell replaces
    // the 9th and is the one announced.
    ASSERT_TRUE(QMetaObject::invokeMethod(p3, "signal_doubleClicked"));
    EXPECT_EQ(announced(), QStringList{QStringLiteral("2045/3/3")});
    EXPECT_EQ(view().selectedDates(), QList<CCalendarDate>{day(2045, 3, 3)});
}

TEST_F(CCalendarViewTest, SelectFolderShowsTheFoldersPageAtTheAnnouncement)
{
    takenOn(QDate(2009, 3, 15));
    takenOn(QDate(2009, 3, 20));
    const FolderItemContainer day15 = dayFolder(QDate(2009, 3, 15));
    ASSERT_FALSE(day15.isEmpty());
    const CCalendarBody* pStart = view().body();
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        // Returns true because the selection changes. The page date and the level change at once
        // too, while the page itself waits for the announcement.
        EXPECT_TRUE(view().selectFolder(day15, true, false, false));
        EXPECT_TRUE(capture.contains(QStringLiteral("m_listSelectedDates")));
    }
    // Only marked: the page is rebuilt just before the folders go out.
    EXPECT_EQ(view().body(), pStart);
    EXPECT_EQ(view().pageDate(), month(2009, 3));
    EXPECT_EQ(view().zoomLevel(), QLM::CS_MONTH);
    EXPECT_EQ(announced(), QStringList{QStringLiteral("2009/3/15")});
    EXPECT_EQ(view().body()->date(), month(2009, 3));
    EXPECT_EQ(view().body()->state(), QLM::CS_MONTH);
    EXPECT_EQ(view().header()->text(), QStringLiteral("Март 2009"));
    EXPECT_TRUE(cellOf(day(2009, 3, 15))->isSelected());
    EXPECT_FALSE(cellOf(day(2009, 3, 20))->isSelected());
    EXPECT_EQ(view().selectedDates(), QList<CCalendarDate>{day(2009, 3, 15)});

    // Selected already: false and the selection stays, but its page comes back into view.
    showPage(decade(2040), QLM::CS_DECADE);
    // The answer tells whether the selection changed, not whether anything happened: an
    // announcement is still asked for, and with it the page of March 2009 is built again.
    EXPECT_FALSE(view().selectFolder(day15, true, false, false));
    EXPECT_EQ(view().selectedDates(), QList<CCalendarDate>{day(2009, 3, 15)});
    EXPECT_EQ(announced(), QStringList{QStringLiteral("2009/3/15")});
    EXPECT_EQ(view().body()->date(), month(2009, 3));

    // A month and a year folder open the year and the decade page; without bReplace the dates add up.
    const FolderItemContainer march = day15->parent();
    const FolderItemContainer y2009 = march->parent();
    EXPECT_TRUE(view().selectFolder(march, true, false, false));
    EXPECT_EQ(announced(), QStringList{QStringLiteral("2009/3")});
    EXPECT_EQ(view().body()->state(), QLM::CS_YEAR);
    EXPECT_EQ(view().pageDate(), year(2009));
    EXPECT_TRUE(view().selectFolder(y2009, false, false, false));
    EXPECT_EQ(announced(), (QStringList{QStringLiteral("2009/3"), QStringLiteral("2009")}));
    EXPECT_EQ(view().body()->state(), QLM::CS_DECADE);
    EXPECT_EQ(view().pageDate(), decade(2000));
    EXPECT_TRUE(cellOf(year(2009))->isSelected());
    // Selected already: false, and the selection stays.
    EXPECT_FALSE(view().selectFolder(march, true, false, false));
    EXPECT_EQ(view().selectedDates(), (QList<CCalendarDate>{month(2009, 3), year(2009)}));
    // Takes the announcement the call above asked for. Left pending, it would make the first case
    // of the loop below fail.
    announced();

    // Folders that are no calendar date answer false and change nothing.
    const quint64 nRoot = COvideraDB::FT_CALENDAR;
    const FolderItemContainer root = provider().rootFolders(COvideraDB::FT_CALENDAR);
    const quint64 nWord = db().addFolder(nRoot, COvideraDB::FT_CALENDAR, QStringLiteral("лето"), QString());
    const quint64 nGone = db().addFolder(nRoot, COvideraDB::FT_CALENDAR, QStringLiteral("2077"), QString());
    ASSERT_NE(nWord, 0u);
    ASSERT_NE(nGone, 0u);
    // The item must be fetched before its folder is removed from the catalogue; afterwards it
    // still exists but stands for a folder that is gone.
    const FolderItemContainer gone = provider().folderItem(nGone, root);
    ASSERT_TRUE(db().removeFolder(nGone));
    struct SCase
    {
        const char* szWhat;
        FolderItemContainer folder;
    };
    const SCase aCases[] = {
        {"a tag", tagItem(db().keywordID(QStringLiteral("море"), true))},
        {"a deleted folder", gone},
        {"a name that is no number", provider().folderItem(nWord, root)},
        {"no folder", FolderItemContainer()},
        {"a file-system folder", folderItem(m_nRootFolder)},
    };
    // The saved state holds the selection, the page and the level together, so one comparison
    // shows that a refused folder has changed none of them.
    const QVariant before = view().saveState();
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szWhat);
        EXPECT_FALSE(view().selectFolder(c.folder, true, false, false));
        EXPECT_FALSE(view().isEmissionPending());
        EXPECT_EQ(view().saveState(), before);
    }
    // The catalogue outlives this test, so the folder with the word for a name is taken out again.
    // The other added folder was already removed above.
    db().removeFolder(nWord);
}

TEST_F(CCalendarViewTest, TheSavedStateRestoresPageLevelAndSelection)
{
    takenOn(QDate(2046, 10, 4));
    takenOn(QDate(2046, 10, 30));
    showPage(month(2046, 10), QLM::CS_MONTH);
    cellOf(day(2046, 10, 4))->click();
    {
        CHeldModifiers ctrl(Qt::ControlModifier);
        cellOf(day(2046, 10, 30))->click();
    }
    announced();
    const QVariant state = view().saveState();
    // The layout is the number of selected dates, a date and a level for each, then the page date,
    // its level and the zoom level. Two dates make 1 + 2 * 2 + 3 = 8 entries. The days carry the
    // level 4, the month page 3.
    EXPECT_EQ(state.toList(),
              (QVariantList{2, QDate(2046, 10, 4), 4, QDate(2046, 10, 30), 4, QDate(2046, 10, 1), 3, 3}));

    // A fresh calendar starts on the decade 2040 with nothing selected, so what is found after the
    // restore must come from the state.
    m_pCalendar = newCalendar();
    ASSERT_EQ(view().pageDate(), decade(2040));
    EXPECT_TRUE(view().restoreState(state));
    EXPECT_EQ(view().pageDate(), month(2046, 10));
    EXPECT_EQ(view().pageDate().state(), QLM::CS_MONTH);
    EXPECT_EQ(view().zoomLevel(), QLM::CS_MONTH);
    EXPECT_EQ(view().body()->date(), month(2046, 10));
    EXPECT_EQ(view().selectedDates(), (QList<CCalendarDate>{day(2046, 10, 4), day(2046, 10, 30)}));
    EXPECT_EQ(view().body()->selectedDates(), view().selectedDates());
    EXPECT_EQ(announced(), (QStringList{QStringLiteral("2046/10/4"), QStringLiteral("2046/10/30")}));
    EXPECT_EQ(view().saveState(), state);

    // Restored dates join the selection; an invalid one is passed over with a note.
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        // The first date is invalid and the second is selected already. The call still succeeds,
        // and the check after the block shows that the second date was not added twice.
        EXPECT_TRUE(view().restoreState(QVariantList{2, QDate(), 4, QDate(2046, 10, 4), 4, QDate(2046, 10, 1), 3, 3}));
        EXPECT_TRUE(capture.contains(QStringLiteral("dt.isValid()")));
    }
    EXPECT_EQ(view().selectedDates(), (QList<CCalendarDate>{day(2046, 10, 4), day(2046, 10, 30)}));
    announced();

    // Unusable states are refused before anything changes.
    struct SCase
    {
        const char* szWhat;
        QVariant value;
    };
    // The types are checked strictly: a text is refused even where it could be read as a number or
    // a date. The negative count comes with a fitting length, 1 + 2 * (-1) + 3 = 2 entries, so the
    // length alone would not give it away. The level 4 is good for a selected day but not as a
    // zoom level.
    const SCase aCases[] = {
        {"seven entries", QVariantList{2, QDate(2046, 10, 4), 4, QDate(2046, 10, 30), 4, QDate(2046, 10, 1), 3}},
        {"a negative count", QVariantList{-1, QDate(2046, 10, 4)}},
        {"a count that is a text", QVariantList{QStringLiteral("0"), QDate(2046, 1, 1), 2, 2}},
        {"no list", QVariant(QStringLiteral("state"))},
        {"an empty list", QVariantList{}},
        {"a selected level of 7", QVariantList{1, QDate(2046, 10, 4), 7, QDate(2046, 10, 1), 3, 3}},
        {"a selected level that is a text",
         QVariantList{1, QDate(2046, 10, 4), QStringLiteral("4"), QDate(2046, 10, 1), 3, 3}},
        {"a page level of 7", QVariantList{0, QDate(2046, 10, 1), 7, 3}},
        {"a zoom level of 4", QVariantList{0, QDate(2046, 10, 1), 3, 4}},
        {"a zoom level of 5", QVariantList{0, QDate(2046, 10, 1), 3, 5}},
        {"a negative zoom level", QVariantList{0, QDate(2046, 10, 1), 3, -1}},
        {"a text for a selected date", QVariantList{1, QStringLiteral("2046-10-04"), 4, QDate(2046, 10, 1), 3, 3}},
        {"a text for the page date", QVariantList{0, QStringLiteral("2046-10-01"), 3, 3}},
    };
    CLoggingSwitch logging;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szWhat);
        const CCalendarBody* pBody = view().body();
        // A new capture for each case, so the message of one refusal cannot satisfy the check of
        // the next.
        CMessageCapture capture;
        EXPECT_FALSE(view().restoreState(c.value));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
        // The state from the start of the test still describes the calendar, as the partly invalid
        // restore added nothing new. Together with the unchanged page pointer this shows that the
        // refusal came before any work.
        EXPECT_EQ(view().saveState(), state);
        EXPECT_EQ(view().body(), pBody);
        EXPECT_FALSE(view().isEmissionPending());
    }
}

TEST_F(CCalendarViewTest, ADecadeOnACenturyPageAnnouncesItsYearsLatestFirst)
{
    // Filed out of order on purpose: an announcement from latest to earliest can then be neither
    // the order of filing nor its reverse.
    for (const int nYear : {2061, 2068, 2064})
        takenOn(QDate(nYear, 7, 1));
    // One selected date, the decade 2060 at level 1, on the page of the century from 2000 at level
    // 0.
    EXPECT_TRUE(view().restoreState(QVariantList{1, QDate(2060, 1, 1), 1, QDate(2000, 1, 1), 0, 0}));
    EXPECT_EQ(view().zoomLevel(), QLM::CS_CENTURY);
    EXPECT_EQ(view().body()->state(), QLM::CS_CENTURY);
    EXPECT_EQ(view().header()->text(), QStringLiteral("2000 - 2099"));
    EXPECT_TRUE(cellOf(decade(2060))->isSelected());
    // The folders are years, months and days, so a selected decade has none of its own. It is
    // announced as the years in it that hold pictures.
    EXPECT_EQ(announced(), (QStringList{QStringLiteral("2068"), QStringLiteral("2064"), QStringLiteral("2061")}));
}

TEST_F(CCalendarViewTest, ClearingRefreshingAndLosingPhotosKeepTheSelectionTrue)
{
    // The id is kept so that exactly this picture, the only one filed here on the 5th, can be
    // removed later.
    const quint64 nLost = takenOn(QDate(2048, 8, 5));
    takenOn(QDate(2048, 8, 12));
    showPage(month(2048, 8), QLM::CS_MONTH);
    cellOf(day(2048, 8, 5))->click();
    {
        CHeldModifiers ctrl(Qt::ControlModifier);
        cellOf(day(2048, 8, 12))->click();
    }
    announced();

    // Clearing keeps the page and says nothing; the next click names only its cell.
    const CCalendarBody* pBody = view().body();
    // Unlike a click, clearing asks for no announcement. The cells must lose their marks too,
    // which is why the calendar's list and the page's list are both checked.
    view().clearSelection();
    EXPECT_TRUE(view().selectedDates().isEmpty());
    EXPECT_TRUE(view().body()->selectedDates().isEmpty());
    EXPECT_EQ(view().body(), pBody);
    EXPECT_FALSE(view().isEmissionPending());
    cellOf(day(2048, 8, 12))->click();
    EXPECT_EQ(announced(), QStringList{QStringLiteral("2048/8/12")});
    {
        CHeldModifiers ctrl(Qt::ControlModifier);
        // Adds the 5th after the 12th; the announcement keeps that order and does not sort by
        // date.
        cellOf(day(2048, 8, 5))->click();
    }
    EXPECT_EQ(announced(), (QStringList{QStringLiteral("2048/8/12"), QStringLiteral("2048/8/5")}));

    // A refresh reads the page again: a new day with photos becomes a cell to click.
    takenOn(QDate(2048, 8, 20));
    // Filing a picture does not reach the page by itself: the cell has no folders until refresh()
    // reads them.
    ASSERT_TRUE(cellOf(day(2048, 8, 20))->folders().isEmpty());
    view().refresh();
    EXPECT_FALSE(cellOf(day(2048, 8, 20))->folders().isEmpty());
    // The page is brought up to date in place and not replaced, so pointers to it survive a
    // refresh.
    EXPECT_EQ(view().body(), pBody);

    // The photos of the 5th go: the day drops out and the rest is announced again.
    ASSERT_TRUE(db().removeImage(nLost));
    // The folder items held by the cell have their picture counts reset, so that the refresh
    // judges the day by what the catalogue holds now and not by an earlier count.
    for (const FolderItemContainer& folder : cellOf(day(2048, 8, 5))->folders())
        folder.getIface()->resetImagesCount();
    view().refresh();
    // The refresh takes the day without pictures out of the selection. Since that changes what is
    // selected, it asks for an announcement without any click.
    EXPECT_EQ(view().selectedDates(), QList<CCalendarDate>{day(2048, 8, 12)});
    EXPECT_EQ(announced(), QStringList{QStringLiteral("2048/8/12")});
}

TEST_F(CCalendarViewTest, TheZoomIntoAYearOverDatedPhotos)
{
    // The dates are spread over several months of 2049 and two other years, so both the decade
    // page and the year page have filled and empty cells to show.
    for (const QDate& date : {QDate(2049, 1, 8), QDate(2049, 3, 2), QDate(2049, 3, 8), QDate(2049, 7, 4),
                              QDate(2049, 11, 30), QDate(2042, 6, 14), QDate(2045, 12, 31)})
        takenOn(date);
    view().refresh();
    // Selects another year than the one opened, so the first picture includes a marked cell. Its
    // announcement is taken before any picture is made.
    cellOf(year(2045))->click();
    announced();
    const QImage start = view().grab().toImage();
    grabWidget(&view(), QStringLiteral("calendar_view_decade"));
    ASSERT_TRUE(QMetaObject::invokeMethod(cellOf(year(2049)), "signal_doubleClicked"));
    // 283 of 400 ms is a share of 0.7075, whose square is about 0.5. Half of the time would show
    // just a quarter of the zoom.
    advanceAndTick(m_oClock, 283); // half way on the curve
    const QImage middle = view().grab().toImage();
    grabWidget(&view(), QStringLiteral("calendar_view_zoom_middle"));
    finishChange();
    const QImage end = view().grab().toImage();
    grabWidget(&view(), QStringLiteral("calendar_view_zoom_end"));
    // The middle frame must differ from both ends. This catches a zoom that does not draw its
    // steps, without comparing pixels with a stored picture.
    EXPECT_NE(middle, start);
    EXPECT_NE(middle, end);
    EXPECT_EQ(view().header()->text(), QStringLiteral("2049"));
}
} // namespace
