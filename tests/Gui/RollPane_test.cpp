// The roll pane: durations and curve of a roll, its steps, its signals and pages, roll buttons, the
// floating panels' fade switch, saved state, the fade labels and a roll asked for during a roll.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "Gui/CLayoutChange.h"
#include "Gui/CRollPane.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using ROLLPANE::CFrame;
using tz::test::advanceAndTick;
using tz::test::CManualTickClock;

namespace
{
// Tests the roll pane in a real window whose rolls are driven by a manual clock, so that each step
// falls on an exact millisecond. A roll puts a temporary animation page behind the two real ones
// and makes it current; ticks change its size until the duration is over, then it is removed and
// the target page becomes current. The tests show the window first, because the layout gives the
// pane its size, then start a roll and advance the clock. Deferred deletes are flushed with
// settle() before leftover widgets are counted. The constant is the width of the rolled-away
// strip.
constexpr int c_nStrip = 24;

// A window with a horizontal roll pane at its left: page 0 the content with a hide button (fading into the
// strip's show button), page 1 a strip with the show button.
struct SRollWindow
{
    // Owns everything the pointers below refer to, through Qt's parent and child relation, so
    // nothing here is deleted by hand.
    QWidget window;
    CFrame* pFrame = nullptr;
    QPushButton* pHide = nullptr;
    QPushButton* pShow = nullptr;
    QLabel* pContent = nullptr;

    explicit SRollWindow(bool bHorizontal = true)
    {
        window.resize(500, 300);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        auto* pLayout = new QHBoxLayout(&window);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pFrame = new CFrame;
        pFrame->setObjectName("rollPane");
        pFrame->setProperty("rollDirection", bHorizontal ? 1 : 0);
        auto* pPage0 = new QWidget;
        pPage0->setMinimumSize(100, 50);
        auto* pLayout0 = new QVBoxLayout(pPage0);
        pContent = new QLabel("Настройки печати:\nразмер, поля, число копий");
        pContent->setAutoFillBackground(true);
        QPalette contentPalette = pContent->palette();
        contentPalette.setColor(QPalette::Window, QColor(200, 220, 250));
        pContent->setPalette(contentPalette);
        pLayout0->addWidget(pContent);
        pHide = new QPushButton("◀ Свернуть");
        pHide->setObjectName("btnHide");
        pHide->setProperty("rollButton", -1);
        // Names the partner by its objectName, so this text and the name given to pShow below must
        // stay equal; the same holds the other way round.
        pHide->setProperty("rollAnimFadeTo", "btnShow");
        pLayout0->addWidget(pHide);
        auto* pPage1 = new QWidget;
        // A horizontal roll ends at this minimum width, so the tests compare the pane's final
        // width with c_nStrip.
        pPage1->setMinimumSize(c_nStrip, bHorizontal ? 50 : c_nStrip);
        auto* pLayout1 = new QVBoxLayout(pPage1);
        pLayout1->setContentsMargins(2, 2, 2, 2);
        pShow = new QPushButton("▶");
        pShow->setObjectName("btnShow");
        pShow->setProperty("rollButton", 1);
        pShow->setProperty("rollAnimFadeTo", "btnHide");
        pLayout1->addWidget(pShow);
        pLayout1->addStretch();
        // The order fixes the page numbers that the tests use: 0 is the content, 1 the strip. The
        // animation page then gets number 2.
        pFrame->addWidget(pPage0);
        pFrame->addWidget(pPage1);
        pFrame->resize(220, 300);
        pLayout->addWidget(pFrame);
        // Takes the space the pane gives up. It is also the one QLabel directly under the window,
        // which FadeLabelsAndTheirOffset counts on.
        pLayout->addWidget(new QLabel("снимки"), 1);
    }
    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }
};
} // namespace

class CRollPaneTest : public ::testing::Test
{
protected:
    // Widgets given to deleteLater() stay alive until an event loop runs; this deletes them at
    // once.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    CManualTickClock clock;
};

TEST_F(CRollPaneTest, DurationsCurveAndSteps)
{
    SRollWindow w;
    // The general duration holds for hiding, while the _show variant overrides it for showing: the
    // roll away takes 200 ms, the roll back 10 ms.
    w.pFrame->setProperty("rollDuration", 200);
    w.pFrame->setProperty("rollDuration_show", 10);
    w.show();
    const int nVisible = w.pFrame->width();
    w.pFrame->slot_rollHide();
    advanceAndTick(clock, 199);
    EXPECT_TRUE(w.pFrame->isRolling());
    advanceAndTick(clock, 1);
    EXPECT_FALSE(w.pFrame->isRolling());
    EXPECT_EQ(w.pFrame->currentIndex(), 1);
    w.pFrame->slot_rollShow();
    advanceAndTick(clock, 10);
    EXPECT_FALSE(w.pFrame->isRolling());
    EXPECT_EQ(w.pFrame->currentIndex(), 0);
    settle();
    // Lets the layout hand out the space again before the width is compared.
    QApplication::processEvents();
    EXPECT_EQ(w.pFrame->width(), nVisible);

    // without durations: 250 ms on the out-quadratic curve, each step truncated
    SRollWindow plain;
    plain.show();
    const QSize szVisible = plain.pFrame->widget(0)->size();
    plain.pFrame->slot_rollHide();
    // Half of the 250 ms. A page 220 pixels wide would now have 0.75 * 196 + 24 = 171 pixels.
    advanceAndTick(clock, 125);
    // backwards from 1: x = 0.5 eases to 0.75
    EXPECT_EQ(plain.pFrame->width(), int(0.75 * (szVisible.width() - c_nStrip) + c_nStrip));
    // At 249 ms the roll must still run; the next millisecond ends it at the strip's width.
    advanceAndTick(clock, 124);
    EXPECT_TRUE(plain.pFrame->isRolling());
    advanceAndTick(clock, 1);
    EXPECT_FALSE(plain.pFrame->isRolling());
    EXPECT_EQ(plain.pFrame->width(), c_nStrip);
}

TEST_F(CRollPaneTest, SignalsPagesAndLimits)
{
    SRollWindow w;
    w.show();
    QSignalSpy hideBegin(w.pFrame, &CFrame::signal_hide_begin), hideEnd(w.pFrame, &CFrame::signal_hide_end),
        showBegin(w.pFrame, &CFrame::signal_show_begin), showEnd(w.pFrame, &CFrame::signal_show_end);
    w.pHide->click();
    EXPECT_EQ(hideBegin.size(), 1);
    // The two real pages and the animation page, which is current while the roll runs.
    EXPECT_EQ(w.pFrame->count(), 3);
    EXPECT_EQ(w.pFrame->currentIndex(), 2);
    // More than the 250 ms needed: the surplus must not end the roll a second time.
    advanceAndTick(clock, 300);
    EXPECT_EQ(hideEnd.size(), 1);
    EXPECT_EQ(w.pFrame->count(), 2);
    EXPECT_EQ(w.pFrame->currentIndex(), 1);
    // The pane takes over the size limits of its current page, so the layout cannot stretch the
    // strip; after the roll back the limits of page 0 apply again.
    EXPECT_EQ(w.pFrame->maximumWidth(), c_nStrip);
    EXPECT_EQ(w.pFrame->minimumSize(), w.pFrame->widget(1)->minimumSize());
    settle();

    // already away: only the begin signal
    w.pFrame->slot_rollHide();
    EXPECT_EQ(hideBegin.size(), 2);
    EXPECT_EQ(hideEnd.size(), 1);
    EXPECT_EQ(w.pFrame->count(), 2);

    w.pShow->click();
    advanceAndTick(clock, 300);
    EXPECT_EQ(showBegin.size(), 1);
    EXPECT_EQ(showEnd.size(), 1);
    EXPECT_EQ(w.pFrame->currentIndex(), 0);
    EXPECT_EQ(w.pFrame->maximumWidth(), w.pFrame->widget(0)->maximumWidth());
}

TEST_F(CRollPaneTest, PlaceHolderRealWidgetsRollAndSwitchTheirFadesOff)
{
    SRollWindow w;
    auto* pFloating = new QPushButton("⇆");
    pFloating->setObjectName("floatingRoll");
    pFloating->setProperty("rollButton", -1);
    pFloating->setProperty("layoutOption_popup", true);
    pFloating->setProperty("layoutOption_hiResize", "30,20");
    w.pFrame->widget(0)->layout()->addWidget(pFloating);
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(pFloating));
    w.show();
    pFloating->click();
    ASSERT_TRUE(w.pFrame->isRolling());
    // The fade effect is off just while the roll runs; the flag is cleared again at its end.
    EXPECT_TRUE(pFloating->property("__show_fade_effect_disabled").toBool());
    advanceAndTick(clock, 300);
    EXPECT_FALSE(pFloating->property("__show_fade_effect_disabled").toBool());
    EXPECT_EQ(w.pFrame->currentIndex(), 1);
    // Qt moves a raised widget to the end of its parent's child list. The check also shows that
    // the button now hangs directly under the window, not in page 0.
    EXPECT_EQ(w.window.children().last(), pFloating); // raised
}

TEST_F(CRollPaneTest, SavedStateAndItsRestore)
{
    SRollWindow w;
    QSignalSpy hideEnd(w.pFrame, &CFrame::signal_hide_end);
    // The state is the page number and the size to return to. Restoring switches the page at once,
    // without a clock tick, yet still sends signal_hide_end.
    ASSERT_TRUE(w.pFrame->restoreState(QVariantList{1, QSize(220, 600)}));
    EXPECT_EQ(w.pFrame->currentIndex(), 1);
    EXPECT_EQ(w.pFrame->maximumWidth(), w.pFrame->widget(1)->minimumWidth());
    EXPECT_EQ(hideEnd.size(), 1);
    EXPECT_EQ(w.pFrame->saveState(), QVariant(QVariantList{1, QSize(220, 600)}));
    w.show();
    w.pFrame->slot_rollShow();
    advanceAndTick(clock, 300);
    // the roll's last step brings back the remembered width
    EXPECT_EQ(w.pFrame->width(), 220);
    settle();
    EXPECT_EQ(w.pFrame->saveState().toList()[0], QVariant(0));

    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // An invalid QVariant counts as "nothing saved": it is accepted, changes nothing and logs no
    // assertion.
    EXPECT_TRUE(w.pFrame->restoreState(QVariant()));
    EXPECT_EQ(w.pFrame->currentIndex(), 0);
    // A page number beyond 1, a missing size and a surplus element are each refused with one
    // logged assertion, three in all, and the page stays 0 although two of the lists ask for page
    // 1.
    EXPECT_FALSE(w.pFrame->restoreState(QVariantList{2, QSize(220, 600)}));
    EXPECT_FALSE(w.pFrame->restoreState(QVariantList{1}));
    EXPECT_FALSE(w.pFrame->restoreState(QVariantList{1, QSize(1, 1), 3}));
    EXPECT_EQ(capture.lines().filter("ASSERT(").size(), 3);
    EXPECT_EQ(w.pFrame->currentIndex(), 0);
}

TEST_F(CRollPaneTest, FadeLabelsAndTheirOffset)
{
    SRollWindow w;
    w.pHide->setProperty("rollAnimFadeOffset", "-16,0");
    w.show();
    // Taken before the roll, while the button's page is still the current one and its position is
    // valid.
    const QPoint ptHide = w.pHide->mapTo(&w.window, QPoint(0, 0));
    w.pFrame->slot_rollHide();
    auto* pAnim = qobject_cast<ROLLPANE::CAnimPane*>(w.pFrame->currentWidget());
    ASSERT_NE(pAnim, nullptr);
    // One label per pair of buttons, since only the button on the page being left starts a fade.
    ASSERT_EQ(pAnim->labels().size(), 1);
    QLabel* pLabel = pAnim->labels()[0];
    EXPECT_EQ(pLabel->parentWidget(), &w.window);
    EXPECT_TRUE(pLabel->isVisible());
    // centred where it was put: 16 pixels to the left of the button
    const QSize szFrom = pLabel->property("__ROLLPANE::CAnimPane->label_from").value<QPixmap>().size();
    const QSize szTo = pLabel->property("__ROLLPANE::CAnimPane->label_to").value<QPixmap>().size();
    const QRect rcPlaced(ptHide + QPoint(-16, 0), szFrom);
    EXPECT_EQ(pLabel->geometry().center(), rcPlaced.center());
    // The label is large enough for both pictures and grows around its centre, so the centre is
    // compared and not the top left corner.
    EXPECT_EQ(pLabel->size(), szFrom.expandedTo(szTo));

    // the "to" picture fades in: at the start of a roll away it is not drawn, at its end fully
    const QImage atStart = pLabel->pixmap().toImage();
    w.pFrame->setProperty("dummy", 0);
    // A roll away runs from 1 down to 0, so 0 paints its last step without moving the clock.
    pAnim->slot_doAnimation(0);
    const QImage atEnd = pLabel->pixmap().toImage();
    EXPECT_NE(atStart, atEnd);
    advanceAndTick(clock, 300);
    settle();
    // The fade label is gone; what remains is the label beside the pane.
    EXPECT_EQ(w.window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(CRollPaneTest, ARollDuringARollEndsWithTwoPagesAndTheLastState)
{
    SRollWindow w;
    w.show();
    QSignalSpy hideEnd(w.pFrame, &CFrame::signal_hide_end), showEnd(w.pFrame, &CFrame::signal_show_end);
    w.pFrame->slot_rollHide();
    advanceAndTick(clock, 100);
    // Turning back after 100 of 250 ms ends the running roll first, with its end signal, before
    // the new one begins. The old animation page must go too, or the count would reach 4.
    w.pFrame->slot_rollShow();
    EXPECT_EQ(hideEnd.size(), 1); // the first roll was ended
    EXPECT_LE(w.pFrame->count(), 3);
    advanceAndTick(clock, 100);
    w.pFrame->slot_rollHide();
    EXPECT_LE(w.pFrame->count(), 3);
    advanceAndTick(clock, 300);
    settle();
    EXPECT_EQ(w.pFrame->count(), 2);
    EXPECT_EQ(w.pFrame->currentIndex(), 1);
    EXPECT_FALSE(w.pFrame->isRolling());
    // From the roll back, which the second slot_rollHide() cut short after 100 ms.
    EXPECT_EQ(showEnd.size(), 1);
}

TEST_F(CRollPaneTest, LookedAt)
{
    SRollWindow w;
    w.show();
    tz::test::grabWidget(&w.window, "roll_pane_back");
    w.pFrame->slot_rollHide();
    // running back from 1, the out-quadratic curve is at 0.5 where the position is 1 - sqrt(0.5): 177 ms in
    advanceAndTick(clock, 177);
    auto* pAnim = qobject_cast<ROLLPANE::CAnimPane*>(w.pFrame->currentWidget());
    ASSERT_NE(pAnim, nullptr);
    // The position is 1 - 177 / 250 = 0.292, which eases to 1 - 0.708 * 0.708 = 0.499; the
    // tolerance covers the whole milliseconds.
    EXPECT_NEAR(pAnim->value(), 0.5, 0.02);
    // Layout changes and repaints are posted events, so they are handled before the picture is
    // taken.
    QApplication::processEvents();
    tz::test::grabWidget(&w.window, "roll_pane_half");
    advanceAndTick(clock, 300);
    settle();
    QApplication::processEvents();
    tz::test::grabWidget(&w.window, "roll_pane_away");
}
