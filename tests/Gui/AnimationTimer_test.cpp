// The shared clock, the eased time line and the two-way value animator, on a clock the test moves by hand:
// positions come from the tick count, whatever the number of ticks.

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

#include "Gui/CAnimationTimer.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

using tz::test::advanceAndTick;
using tz::test::CManualTickClock;

namespace
{
// With no signal yet it returns -100, far outside what the curves give, so a missing value fails
// the comparison instead of passing for 0.
qreal lastValue(const QSignalSpy& spy)
{
    return spy.isEmpty() ? -100.0 : spy.last().at(0).toReal();
}
} // namespace

// getInstance() gives a timer that is already running. A line reports the same 30 ms as its own
// tick interval.
TEST(CAnimationTimerTest, TheClockTicksEvery30MsFromFirstUse)
{
    CAnimationTimer& timer = CAnimationTimer::getInstance();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 30);
    CTimeLine line(100);
    EXPECT_EQ(line.tickInterval(), 30);
}

TEST(CTimeLineTest, LateTicksStillEndTheLineOnTime)
{
    CManualTickClock clock;
    CTimeLine line(300);
    QSignalSpy values(&line, &CTimeLine::signal_valueChanged);
    QSignalSpy finished(&line, &CTimeLine::signal_finished);
    line.start();
    EXPECT_TRUE(values.isEmpty()); // the first value comes with the next tick
    advanceAndTick(clock, 100);
    // The value comes from elapsed time over duration, 100 / 300, although only one tick was sent
    // and not three.
    EXPECT_NEAR(lastValue(values), 1.0 / 3, 1e-9);
    // At 299 of 300 ms the line must still be running.
    advanceAndTick(clock, 199);
    EXPECT_TRUE(finished.isEmpty());
    // one late tick well after the end: the end value, then the end
    advanceAndTick(clock, 260);
    // One value per tick, three in all. The last tick comes at 559 ms, and its value is held at
    // exactly 1.
    EXPECT_EQ(values.size(), 3);
    EXPECT_EQ(lastValue(values), 1.0);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(line.isRunning());
    // off the clock: further ticks reach nothing
    advanceAndTick(clock, 30);
    EXPECT_EQ(values.size(), 3);
}

TEST(CTimeLineTest, ReversingRunsBackFromWhereTheLineStood)
{
    CManualTickClock clock;
    CTimeLine line(300);
    QSignalSpy values(&line, &CTimeLine::signal_valueChanged);
    QSignalSpy finished(&line, &CTimeLine::signal_finished);
    line.start();
    advanceAndTick(clock, 120);
    EXPECT_NEAR(lastValue(values), 0.4, 1e-9);
    // Turning keeps the position: 120 ms forward stand at 0.4, and 60 ms back take away 0.2. The
    // line ends at 0 after 120 ms, not after the full 300.
    line.setForward(false);
    line.setForward(false); // unchanged: nothing moves
    advanceAndTick(clock, 60);
    EXPECT_NEAR(lastValue(values), 0.2, 1e-9);
    EXPECT_TRUE(finished.isEmpty());
    advanceAndTick(clock, 60);
    EXPECT_EQ(lastValue(values), 0.0);
    // Arriving at the start counts as an end too, and is signalled once.
    EXPECT_EQ(finished.size(), 1);
}

TEST(CTimeLineTest, PauseAndResumeGoOnFromTheSamePlace)
{
    CManualTickClock clock;
    CTimeLine line(300);
    QSignalSpy values(&line, &CTimeLine::signal_valueChanged);
    line.start();
    advanceAndTick(clock, 90);
    line.pause();
    EXPECT_FALSE(line.isRunning());
    EXPECT_TRUE(line.isPaused());
    // Paused time does not count and sends no value. The line had run 90 ms, so 30 ms after
    // resuming it stands at 120 / 300 = 0.4.
    advanceAndTick(clock, 5000);
    EXPECT_EQ(values.size(), 1);
    line.resume();
    advanceAndTick(clock, 30);
    EXPECT_NEAR(lastValue(values), 0.4, 1e-9);
}

TEST(CTimeLineTest, MisuseIsLoggedAndCorrected)
{
    CManualTickClock clock;
    tz::test::CLoggingSwitch logging;
    {
        tz::test::CMessageCapture capture;
        CTimeLine line(300);
        // Resuming a line that was never started is logged and does not start it.
        line.resume();
        EXPECT_TRUE(capture.contains("ASSERT("));
        EXPECT_FALSE(line.isRunning());
    }
    for (int nDuration : {0, -5})
    {
        // The capture comes before the line because the constructor itself logs the bad duration.
        // A new one for each pass keeps the messages of the two durations apart.
        tz::test::CMessageCapture capture;
        CTimeLine line(nDuration);
        EXPECT_TRUE(capture.contains("ASSERT(")) << nDuration;
        // Zero and negative durations become 30 ms, one tick interval, so the line is unfinished
        // at 29 ms and ends at 30.
        EXPECT_EQ(line.duration(), 30);
        QSignalSpy finished(&line, &CTimeLine::signal_finished);
        line.start();
        advanceAndTick(clock, 29);
        EXPECT_TRUE(finished.isEmpty());
        advanceAndTick(clock, 1);
        EXPECT_EQ(finished.size(), 1) << nDuration;
    }
}

TEST(CTimeLineTest, TicksAfterTheFirstArriveFromTheClockItself)
{
    CManualTickClock clock;
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    CTimeLine line(300);
    line.start();
    advanceAndTick(clock, 30);
    // An ordinary start and tick must log no assertion. The captured lines are printed if one
    // appears.
    EXPECT_FALSE(capture.contains("ASSERT(")) << capture.lines().join('\n').toStdString();
}

TEST(CTimeLineTest, NamesFollowTheParent)
{
    QObject parent;
    parent.setObjectName("pane");
    QObject nameless;
    struct
    {
        QObject* pParent;
        // The name is the parent's object name plus a suffix. Without a parent the prefix is SELF,
        // and a parent with no name leaves the prefix empty.
        const char* szName;
    } cases[] = {{nullptr, "SELF_timeLine"}, {&parent, "pane_timeLine"}, {&nameless, "_timeLine"}};
    for (const auto& c : cases)
    {
        // The line is destroyed at the end of each pass, before its parent, and so leaves the
        // parent's list of children in time.
        CTimeLine line(100, c.pParent);
        EXPECT_EQ(line.objectName(), QString(c.szName));
    }
}

// Pins each curve by number at points that tell it from the others. Curve 1 fits 4x³ in its first
// half, 4 · 0.25³ = 0.0625, and mirrors it in the second: 1 - 0.0625 = 0.9375. Curves 7 and 8 at
// 0.5 give 1 - 0.5² and 0.5².
TEST(CTimeLineTest, EasingCurves)
{
    struct
    {
        int nCurve;
        double x;
        double expected;
    } cases[] = {
        {0, 0.25, 0.25},
        {1, 0.25, 0.0625},
        {1, 0.75, 0.9375},
        {2, 1.0, 1.0},
        {3, 0.5, 1.0},
        {5, 1.0, 1.0},
        {6, 0.5, std::sin(M_PI / 4)},
        {7, 0.5, 0.75},
        {8, 0.5, 0.25},
        {9, 1.0, 1.0},
        {9, 0.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CTimeLine::easedValue(c.nCurve, c.x), c.expected, 1e-12) << c.nCurve << " at " << c.x;

    // the overshoot just before the end, and exactly 1 at it
    EXPECT_NEAR(CTimeLine::easedValue(2, 0.999), 1.0000156616, 1e-9);
    EXPECT_GT(CTimeLine::easedValue(2, 0.999), 1.0);
    EXPECT_EQ(CTimeLine::easedValue(2, 1.0), 1.0);
    // the pulse ends where it began
    EXPECT_NEAR(CTimeLine::easedValue(3, 1.0), 0.0, 1e-15);
    // the in-out back curve uses the single-precision 1.525
    const double sFloat = 1.70158 * static_cast<double>(1.525f);
    const double sDouble = 1.70158 * 1.525;
    // This is the doubled position, 2 · 0.2, as the first half of the curve is computed on its
    // own. The result is about -0.0926: the curve first swings below 0, so callers must accept
    // values outside 0 to 1.
    const double c = 0.4;
    EXPECT_DOUBLE_EQ(CTimeLine::easedValue(4, 0.2), 0.5 * c * c * ((sFloat + 1) * c - sFloat));
    // The two constants differ only from about the eighth digit on. This check fails if the float
    // is replaced by a double, a change that a looser tolerance would miss.
    EXPECT_NE(CTimeLine::easedValue(4, 0.2), 0.5 * c * c * ((sDouble + 1) * c - sDouble));

    tz::test::CLoggingSwitch logging;
    // The numbers just outside the valid range of 0 to 9. The position comes back unchanged, as
    // with the linear curve 0, and the mistake is logged.
    for (int nCurve : {-1, 10})
    {
        tz::test::CMessageCapture capture;
        EXPECT_EQ(CTimeLine::easedValue(nCurve, 0.3), 0.3);
        EXPECT_TRUE(capture.contains("ASSERT(")) << nCurve;
    }
}

// The end of a line is a matter of its position, not of its value: with this curve the value peaks
// at 1 halfway, at 150 of 300 ms, and is back at 0 when the line stops.
TEST(CTimeLineTest, ALineWithThePulseEndsOnZero)
{
    CManualTickClock clock;
    CTimeLine line(300);
    line.setCurveType(3);
    QSignalSpy values(&line, &CTimeLine::signal_valueChanged);
    line.start();
    advanceAndTick(clock, 150);
    EXPECT_NEAR(lastValue(values), 1.0, 1e-12);
    advanceAndTick(clock, 150);
    EXPECT_NEAR(lastValue(values), 0.0, 1e-12);
    EXPECT_FALSE(line.isRunning());
}

// ---- CTimerContainer ----

class CTimerContainerTest : public ::testing::Test
{
protected:
    // The order of these members matters. The manual clock is there before the container and
    // outlives it, and the spies need a container that is already built.
    CManualTickClock clock;
    CTimerContainer container;
    QSignalSpy values{&container, &CTimerContainer::signal_valueChanged};
    QSignalSpy finished{&container, &CTimerContainer::signal_finished};

    void runToEnd(bool bForward)
    {
        // One tick of 1000 ms ends a run of any duration up to that, such as the default 300 ms.
        container.run(bForward, false);
        advanceAndTick(clock, 1000);
    }
};

TEST_F(CTimerContainerTest, ARunAtItsEndOnlyFinishesUnlessRestarted)
{
    runToEnd(true);
    EXPECT_EQ(container.value(), 1.0);
    // The state is 0 at rest, 1 while running forward and 2 while running backward.
    EXPECT_EQ(container.state(), 0);
    values.clear();
    finished.clear();

    // The value already stands at the forward end, so there is nothing to animate: no value is
    // sent, only the finish, and it comes without a tick.
    container.run(true, false);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(container.isActive());

    // With the second argument true the value goes back to 0 at once, before any tick, and the run
    // starts over.
    container.run(true, true);
    EXPECT_EQ(container.value(), 0.0);
    EXPECT_EQ(container.state(), 1);
    advanceAndTick(clock, 150);
    EXPECT_NEAR(container.value(), 0.5, 1e-9);
}

TEST_F(CTimerContainerTest, ASecondRunTheSameWayDoesNotRestart)
{
    container.run(true, false);
    CTimeLine* pLine = container.timeLine();
    advanceAndTick(clock, 150);
    // Neither the line nor its position changes: 150 ms before and 150 ms after this call add up
    // to one run of 300 ms with one finish.
    container.run(true, false);
    EXPECT_EQ(container.timeLine(), pLine);
    EXPECT_NEAR(container.value(), 0.5, 1e-9);
    advanceAndTick(clock, 150);
    EXPECT_EQ(container.value(), 1.0);
    EXPECT_EQ(finished.size(), 1);
    // The line exists only for the length of a run, so a pointer to it must not be kept past the
    // finish.
    EXPECT_EQ(container.timeLine(), nullptr);
}

TEST_F(CTimerContainerTest, TurningRoundKeepsTheLineAndItsDuration)
{
    container.setDuration(300, true);
    // The two directions get different durations so that the test can tell which one is in use.
    container.setDuration(900, false);
    container.run(true, false);
    CTimeLine* pLine = container.timeLine();
    advanceAndTick(clock, 120);
    container.run(false, false);
    EXPECT_EQ(container.timeLine(), pLine);
    EXPECT_EQ(container.state(), 2);
    EXPECT_NEAR(container.value(), 0.4, 1e-9);
    // The turned line keeps its 300 ms, so the way back from 0.4 takes 0.4 · 300 = 120 ms. With
    // the backward duration it would take 360.
    advanceAndTick(clock, 120);
    EXPECT_EQ(container.value(), 0.0);
    EXPECT_EQ(finished.size(), 1);

    // a fresh backward run takes the backward duration
    runToEnd(true);
    container.run(false, false);
    ASSERT_NE(container.timeLine(), nullptr);
    EXPECT_EQ(container.timeLine()->duration(), 900);
}

// The parent is never shown, so the run jumps to its end inside run(): one value of 1, one finish,
// no line left and no tick needed.
TEST_F(CTimerContainerTest, HiddenParentSkipsToTheEnd)
{
    QWidget parent;
    CTimerContainer child(&parent);
    child.setSkipWhenHidden(true);
    QSignalSpy childValues(&child, &CTimerContainer::signal_valueChanged);
    QSignalSpy childFinished(&child, &CTimerContainer::signal_finished);
    child.run(true, false);
    ASSERT_EQ(childValues.size(), 1);
    EXPECT_EQ(childValues.at(0).at(0).toReal(), 1.0);
    EXPECT_EQ(childFinished.size(), 1);
    EXPECT_EQ(child.timeLine(), nullptr);
}

TEST_F(CTimerContainerTest, StoppingSilentlyOrPassingTheEndOn)
{
    container.run(true, false);
    advanceAndTick(clock, 60);
    values.clear();
    // The silent stop sets the value to the end of the current direction, drops the line and sends
    // neither signal.
    container.stop(true);
    EXPECT_EQ(container.value(), 1.0);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(container.timeLine(), nullptr);

    container.run(false, false);
    advanceAndTick(clock, 60);
    values.clear();
    // The other kind of stop sends the end value, 0 for a backward run, but leaves the line
    // running.
    container.stop(false);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(lastValue(values), 0.0);
    ASSERT_NE(container.timeLine(), nullptr);
    EXPECT_TRUE(container.timeLine()->isRunning());
    // the line goes on from its own position
    advanceAndTick(clock, 30);
    // The backward run began at 1 and has had 60 + 30 of its 300 ms, so it stands at 1 - 0.3 =
    // 0.7. The 0 sent by the stop has not moved it.
    EXPECT_NEAR(lastValue(values), 0.7, 1e-9);
}

TEST_F(CTimerContainerTest, MisuseIsLogged)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // Pausing or resuming with no run, and a progress above 1, each log one assertion, three in
    // all. The rejected progress leaves the value at 0, and a valid one is still taken afterwards.
    container.pause();
    container.resume();
    container.setProgress(1.5);
    EXPECT_EQ(capture.lines().filter("ASSERT(").size(), 3);
    EXPECT_EQ(container.value(), 0.0);
    container.setProgress(0.25);
    EXPECT_EQ(container.value(), 0.25);
}
