// The gliding scroll area, the marker scroll bar and its fading title labels.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "Gui/CListScrollBar.h"
#include "Gui/CScrollInertor.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// A scroll area over a tall and wide page, both bars always shown.
struct SArea
{
    QScrollArea area;
    // The page is larger than the 300 x 200 area in both directions, so both bars have a range to
    // scroll. The area takes ownership of the page.
    explicit SArea(QSize szPage = QSize(1000, 3000))
    {
        auto* pPage = new QLabel;
        pPage->setFixedSize(szPage);
        area.setWidget(pPage);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.resize(300, 200);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
    // The native bars are those that really scroll the area. The inertor's false bars hold the
    // position aimed at, and the native ones follow it tick by tick.
    QScrollBar* nativeV() { return area.verticalScrollBar(); }
    QScrollBar* nativeH() { return area.horizontalScrollBar(); }
};

// The native bar's value after each glide tick, until the glide ends.
QList<int> glide(CScrollInertor& inertor, QScrollBar* pNative, bool bVertical)
{
    QList<int> lst;
    // The glide is checked before each tick, so a bar at rest gives an empty list. The limit of 50
    // keeps a glide that does not end from hanging the test.
    for (int i = 0; i < 50 && inertor.isGliding(bVertical ? Qt::Vertical : Qt::Horizontal); ++i)
    {
        // Calls the timer's slot directly, so the steps do not depend on real time.
        QMetaObject::invokeMethod(&inertor, bVertical ? "on_vTimerUpdate" : "on_hTimerUpdate", Qt::DirectConnection);
        lst << pNative->value();
    }
    return lst;
}

bool sendKey(QObject* pTarget, CScrollInertor& inertor, int nKey)
{
    // Handed straight to the filter: the result tells whether the inertor consumed the key, and
    // the target itself does not get the event.
    QKeyEvent event(QEvent::KeyPress, nKey, Qt::NoModifier);
    return inertor.eventFilter(pTarget, &event);
}

bool sendWheel(QWidget* pViewport, CScrollInertor& inertor, QPoint ptAngle)
{
    // The pixel delta is left empty, so the angle delta alone counts; 120 is one notch of a usual
    // wheel.
    QWheelEvent event(QPointF(10, 10), pViewport->mapToGlobal(QPointF(10, 10)), QPoint(), ptAngle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    return inertor.eventFilter(pViewport, &event);
}
} // namespace

TEST(ScrollInertorTest, EachTickCoversAThirdOfTheWayLeft)
{
    SArea a;
    a.nativeV()->setSingleStep(1);
    CScrollInertor inertor(&a.area, nullptr, nullptr, false);
    QScrollBar* pFalse = inertor.verticalFalseBar();
    ASSERT_NE(pFalse, nullptr);
    EXPECT_EQ(pFalse->parentWidget(), a.nativeV());
    EXPECT_EQ(inertor.horizontalFalseBar()->orientation(), Qt::Horizontal);
    EXPECT_EQ(pFalse->maximum(), a.nativeV()->maximum());
    EXPECT_EQ(pFalse->pageStep(), a.nativeV()->pageStep());
    EXPECT_FALSE(inertor.isGliding(Qt::Vertical));

    // Each tick adds a third of the way left and cuts to an integer: 0 + 10/3 gives 3, 3 + 7/3
    // gives 5, then 6, 7 and 8. From 8 the next third would leave the value at 8, and there the
    // glide jumps to its target, 10. Downwards, 10 - 2/3 gives 9, 9 - 1/3 gives 8, and a last tick
    // without movement ends the glide.
    const struct
    {
        int nFrom;
        int nTo;
        QList<int> lstTicks;
    } cases[] = {
        {0, 10, {3, 5, 6, 7, 8, 10}},
        {10, 8, {9, 8, 8}},
        {8, 8, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nTo);
        // The cases are a chain: each starts where the one before ended, so their order matters.
        ASSERT_EQ(a.nativeV()->value(), c.nFrom);
        // Setting the false bar only sets the target and starts the glide. Setting the value it
        // already has starts none, hence the empty list of the third case.
        pFalse->setValue(c.nTo);
        EXPECT_EQ(a.nativeV()->value(), c.nFrom); // nothing jumps
        EXPECT_EQ(glide(inertor, a.nativeV(), true), c.lstTicks);
        EXPECT_EQ(a.nativeV()->value(), c.nTo);
        EXPECT_FALSE(inertor.isGliding(Qt::Vertical));
    }

    // A slower inertia takes more ticks; the horizontal bar glides alike.
    inertor.setInertia(5.0f);
    inertor.horizontalFalseBar()->setValue(20);
    // A fifth of the way left per tick: 20/5 gives 4, 4 + 16/5 gives 7, and so on up to 16, where
    // 4/5 no longer moves the value and the rest is jumped.
    EXPECT_EQ(glide(inertor, a.nativeH(), false), (QList<int>{4, 7, 9, 11, 12, 13, 14, 15, 16, 20}));

    // The glide runs on a 30 ms timer of its own.
    pFalse->setValue(300);
    const QList<QTimer*> lstTimers = inertor.findChildren<QTimer*>();
    ASSERT_FALSE(lstTimers.isEmpty());
    EXPECT_EQ(lstTimers.last()->interval(), 30);
    // Here the event loop runs, so the real timer must carry the glide to its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.nativeV()->value() == 300; }, 5000));
}

TEST(ScrollInertorTest, AMoveMadeByOthersIsGlidedAndRangesFollow)
{
    SArea a;
    CScrollInertor inertor(&a.area, nullptr, nullptr, false);
    QScrollBar* pFalse = inertor.verticalFalseBar();
    a.nativeV()->setSingleStep(1);
    // Stands for other code that scrolls the area directly. The inertor takes the value as a new
    // target and restores the old position, so such a move glides too.
    a.nativeV()->setValue(9);
    // Put back at once, then glided there.
    EXPECT_EQ(a.nativeV()->value(), 0);
    EXPECT_EQ(pFalse->value(), 9);
    EXPECT_EQ(glide(inertor, a.nativeV(), true), (QList<int>{3, 5, 6, 7, 9}));

    // A new range and steps reach the false bar.
    a.area.widget()->setFixedSize(1000, 5000);
    // The area works out its new range in posted events, which have to run first.
    QApplication::processEvents();
    EXPECT_EQ(pFalse->maximum(), a.nativeV()->maximum());
    // The step is set before the range because QAbstractSlider has no signal for a changed step;
    // rangeChanged gives the occasion to copy both.
    a.nativeV()->setSingleStep(7);
    a.nativeV()->setRange(0, 1234);
    EXPECT_EQ(pFalse->maximum(), 1234);
    EXPECT_EQ(pFalse->singleStep(), 7);
    EXPECT_EQ(pFalse->pageStep(), a.nativeV()->pageStep());
}

TEST(ScrollInertorTest, ADelayedFirstSyncTakesTheViewportsPage)
{
    SArea a;
    // Declared before the inertor, so these bars are destroyed after it.
    QScrollBar horizontal, vertical;
    CScrollInertor inertor(&a.area, &horizontal, &vertical, true);
    EXPECT_EQ(inertor.verticalFalseBar(), &vertical);
    // 99 is the default maximum of a QScrollBar, so nothing has been copied yet.
    EXPECT_EQ(vertical.maximum(), 99); // not synchronised yet
    a.nativeV()->setRange(0, 2000);
    EXPECT_EQ(vertical.maximum(), 2000);
    // At the first change the page step comes from the viewport's size, later from the native bar.
    EXPECT_EQ(vertical.pageStep(), a.area.viewport()->height());
    a.nativeV()->setRange(0, 2100);
    EXPECT_EQ(vertical.pageStep(), a.nativeV()->pageStep());
    // Each direction has its own first synchronisation: the horizontal bar still takes the
    // viewport's width although the vertical one is already past that.
    a.nativeH()->setRange(0, 900);
    EXPECT_EQ(horizontal.pageStep(), a.area.viewport()->width());
}

TEST(ScrollInertorTest, KeysAndTheWheelMoveTheFalseBars)
{
    SArea a;
    CScrollInertor inertor(&a.area, nullptr, nullptr, false);
    QScrollBar* pV = inertor.verticalFalseBar();
    QScrollBar* pH = inertor.horizontalFalseBar();
    pV->setSingleStep(10);
    pV->setPageStep(150);
    pH->setSingleStep(4);
    pV->setValue(500);
    pH->setValue(100);
    // The rows build on each other: each key starts from the values of the row before, first from
    // 500 and 100. The steps are those set on the false bars above.
    const struct
    {
        int nKey;
        int nV;
        int nH;
    } keys[] = {
        {Qt::Key_Down, 510, 100}, {Qt::Key_Up, 500, 100},     {Qt::Key_Right, 500, 104},
        {Qt::Key_Left, 500, 100}, {Qt::Key_PageDown, 650, 100}, {Qt::Key_PageUp, 500, 100},
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.nKey);
        EXPECT_TRUE(sendKey(&a.area, inertor, k.nKey));
        EXPECT_EQ(pV->value(), k.nV);
        EXPECT_EQ(pH->value(), k.nH);
    }
    EXPECT_FALSE(sendKey(&a.area, inertor, Qt::Key_Home));
    EXPECT_FALSE(sendKey(a.area.viewport(), inertor, Qt::Key_Down)); // keys count on the area only

    EXPECT_TRUE(sendWheel(a.area.viewport(), inertor, QPoint(0, 120)));
    EXPECT_EQ(pV->value(), 490); // a positive delta moves up
    // Three notches down at 10 each: 490 + 30 = 520.
    EXPECT_TRUE(sendWheel(a.area.viewport(), inertor, QPoint(0, -360)));
    EXPECT_EQ(pV->value(), 520);
    // Two notches at the horizontal step of 4: 100 + 8 = 108. A positive horizontal delta raises
    // the value, unlike a vertical one.
    EXPECT_TRUE(sendWheel(a.area.viewport(), inertor, QPoint(240, 0)));
    EXPECT_EQ(pH->value(), 108);
    // 60/120 is cut to 0 steps, but the event still counts as handled. Only a delta of zero is
    // passed on.
    EXPECT_TRUE(sendWheel(a.area.viewport(), inertor, QPoint(0, 60))); // less than a notch: no step
    EXPECT_EQ(pV->value(), 520);
    EXPECT_FALSE(sendWheel(a.area.viewport(), inertor, QPoint(0, 0)));
    // The reverse of the keys: the wheel counts on the viewport and not on the area.
    EXPECT_FALSE(sendWheel(&a.area, inertor, QPoint(0, 120)));
}

namespace
{
class ListScrollBarTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(prepareSettingsServices()); }
};

// A list-like window: a grey page and the marker bar at its right.
struct SMarkerWindow
{
    QWidget window;
    CListScrollBar* pBar = nullptr;
    SMarkerWindow()
    {
        window.resize(260, 200);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(235, 235, 235));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        pBar = new CListScrollBar(&window);
        // The bar is 200 pixels high, so a track fraction f lies at y = f * 200.
        pBar->setGeometry(260 - 16, 0, 16, 200);
        pBar->setRange(0, 1000);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};
} // namespace

TEST_F(ListScrollBarTest, MarkersDrawLinesAtTheirTrackFractions)
{
    SMarkerWindow w;
    EXPECT_TRUE(w.pBar->testAttribute(Qt::WA_Hover));
    // The first number is the scroll position, the second the place of the line on the track. A
    // position at or almost at 0 drops the marker, even with its line at 0.05. The lines of the
    // other two are at 0.25 * 200 = 50 and 0.6 * 200 = 120.
    w.pBar->setMarkers({{0.0, 0.0, "Top", false}, {1e-7, 0.05, "Almost top", false}, {0.25, 0.25, "Май", false},
                        {0.5, 0.6, "Июнь", true}});
    ASSERT_EQ(w.pBar->markers().size(), 2);
    EXPECT_EQ(w.pBar->markers().at(0).strTitle, QStringLiteral("Май"));
    const QImage image = w.pBar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y : {50, 120})
        EXPECT_EQ(QColor(image.pixel(8, y)), QColor(153, 153, 153)) << y;
    // Replacing the list drops the old markers.
    w.pBar->setMarkers({{0.75, 0.9, "Июль", false}});
    EXPECT_EQ(w.pBar->markers().size(), 1);
    const QImage again = w.pBar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // 0.9 * 200 = 180 has the new line, while the old one at 50 must be gone.
    EXPECT_EQ(QColor(again.pixel(8, 180)), QColor(153, 153, 153));
    EXPECT_NE(QColor(again.pixel(8, 50)), QColor(153, 153, 153));
}

TEST_F(ListScrollBarTest, HoverReportsScreenPositionsAndLabelsScroll)
{
    SMarkerWindow w;
    QSignalSpy hover(w.pBar, &CListScrollBar::signal_Hover);
    for (QEvent::Type eType : {QEvent::HoverEnter, QEvent::HoverMove, QEvent::HoverLeave})
    {
        // The event is built by hand, so the result does not depend on where the mouse is. Leaving
        // reports (-1, -1) instead of a position.
        QHoverEvent event(eType, QPointF(5, 40), w.pBar->mapToGlobal(QPointF(5, 40)), QPointF(-1, -1));
        QApplication::sendEvent(w.pBar, &event);
    }
    ASSERT_EQ(hover.size(), 3);
    EXPECT_EQ(hover.at(0).at(0).toPoint(), w.pBar->mapToGlobal(QPoint(5, 40)));
    EXPECT_EQ(hover.at(1).at(0).toPoint(), w.pBar->mapToGlobal(QPoint(5, 40)));
    EXPECT_EQ(hover.at(2).at(0).toPoint(), QPoint(-1, -1));

    // On the stack and a child of the window: declared after w, it is destroyed first and leaves
    // the window's child list before the window deletes its children.
    CScrollBarMarker label(&w.window, w.pBar, 0.4567, 0.9, QStringLiteral("Июнь 2009"));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    label.click();
    // 0.4567 of the range 0 to 1000 is 456.7, cut to 456.
    EXPECT_EQ(w.pBar->value(), 456);

    // A click that does not come from a label moves nothing.
    CLoggingSwitch logging;
    CMessageCapture capture;
    // A direct call has no sending label, so the slot logs its assertion and leaves the value
    // alone.
    w.pBar->slot_MarkerClicked();
    EXPECT_EQ(w.pBar->value(), 456);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pMarker) == 0")));
}

TEST_F(ListScrollBarTest, LabelsFadeInAndOutInTenTicks)
{
    SMarkerWindow w;
    w.pBar->setMarkers({{0.25, 0.25, "Май 2009", false}, {0.5, 0.6, "Июнь 2009", false}});
    auto* pLabel = new CScrollBarMarker(&w.window, w.pBar, 0.5, 0.6, QStringLiteral("Июнь 2009"));
    EXPECT_EQ(pLabel->opacity(), 0.0);
    EXPECT_EQ(pLabel->animation(), CScrollBarMarker::ANIM_FADE_IN);
    // The title at 5 pixels: the full picture scaled down, the label placed against the bar.
    EXPECT_EQ(pLabel->textFont().pixelSize(), 5);
    EXPECT_EQ(pLabel->width(), pLabel->shownPixmap().width() + 20);
    // QRect::right() is the last column inside the rectangle, so one more is the edge that touches
    // the bar.
    EXPECT_EQ(pLabel->geometry().right() + 1, w.pBar->geometry().left());
    pLabel->setTextPixelSize(13);
    EXPECT_EQ(pLabel->textFont().pixelSize(), 13);
    const int nSmall = pLabel->shownPixmap().width();
    pLabel->setTextPixelSize(18);
    EXPECT_GT(pLabel->shownPixmap().width(), nSmall);
    EXPECT_EQ(pLabel->geometry().right() + 1, w.pBar->geometry().left());

    // Runs n animation steps by hand and returns the opacity after each.
    auto ticks = [&](int n)
    {
        QList<double> lst;
        for (int i = 0; i < n; ++i)
        {
            QMetaObject::invokeMethod(pLabel, "slot_Timer", Qt::DirectConnection);
            lst << pLabel->opacity();
        }
        return lst;
    };
    pLabel->showAnimated();
    EXPECT_TRUE(pLabel->isVisible());
    // Ten steps of 0.1 lead from 0 to 1. The sum of tenths is not exact in binary, so the values
    // are compared as doubles with tolerance.
    const QList<double> lstIn = ticks(10);
    EXPECT_DOUBLE_EQ(lstIn.first(), 0.1);
    EXPECT_DOUBLE_EQ(lstIn.last(), 1.0);
    EXPECT_EQ(pLabel->animation(), CScrollBarMarker::ANIM_NONE);
    // Its line on the bar's line of the category.
    pLabel->move(pLabel->x(), 120 - 18);
    grabWidget(&w.window, QStringLiteral("list_scroll_bar_markers"));
    const QImage image = pLabel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(QColor(image.pixel(pLabel->width() - 3, 18)).rgb(), QColor(153, 153, 153).rgb());

    pLabel->hideAnimated();
    const QList<double> lstOut = ticks(10);
    EXPECT_DOUBLE_EQ(lstOut.first(), 0.9);
    EXPECT_DOUBLE_EQ(lstOut.last(), 0.0);
    // The last fade-out step also hides the widget, so an invisible label does not catch clicks.
    EXPECT_FALSE(pLabel->isVisible());
    EXPECT_EQ(pLabel->animation(), CScrollBarMarker::ANIM_NONE);

    // The real timer: 30 ms a tick.
    pLabel->showAnimated();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pLabel->opacity() == 1.0; }, 3000));
    // The signal is sent during destruction, so the spy has to be connected before the delete.
    QSignalSpy destroyed(pLabel, &CScrollBarMarker::signal_Destroy);
    delete pLabel;
    EXPECT_EQ(destroyed.size(), 1);
}
