// The animated tool button: hover polled on the clock, the held click, the disabled cross-fade, the icon's
// place by its properties, the right buddy and the Ctrl flip; and the zoom it fits icons with.

#include <QApplication>
#include <QHoverEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "Gui/CAnimationTimer.h"
#include "Gui/CToolButton.h"
#include "Settings/CSettings.h"
#include "platform/PointerState.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using tz::test::advanceAndTick;
using tz::test::CManualTickClock;

namespace
{
QPixmap solidPixmap(QSize sz, QColor color)
{
    QPixmap pix(sz);
    pix.fill(color);
    return pix;
}

// A 16 x 16 red icon on a 48 x 48 button.
void setUpButton(CToolButton& button, QSize size = QSize(48, 48))
{
    // Leaves a resting icon centred by default: (48 - 16) / 2 = 16, the 16, 16, 16, 16 rectangle
    // that several tests below expect.
    button.setIcon(QIcon(solidPixmap(QSize(16, 16), Qt::red)));
    button.setIconSize(QSize(16, 16));
    button.resize(size);
}

// The tests call this before they read lastIconRect(), and in the property tests it is also the
// step after which the effects of the properties are checked.
QImage paint(CToolButton& button)
{
    QImage img(button.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so pixels the button does not paint
    // stay transparent. The alpha check on the disabled icon depends on that.
    button.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Sends only the event. It does not move the pointer that the button polls, so a test that wants
// the hover to last calls pointAt() first.
void hoverEnter(CToolButton& button)
{
    QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
    QApplication::sendEvent(&button, &enter);
}
} // namespace

// Puts the pointer and the clock in the test's hands: the button sees whatever m_pointer holds,
// and the tests step time with advanceAndTick() on m_clock.
class CToolButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        // The source captures this and reads m_pointer at each call, so a later pointAt() is seen
        // without setting the source again. TearDown() has to take it out before the fixture goes.
        g_setPointerStateSource([this] { return m_pointer; });
    }
    void TearDown() override { g_setPointerStateSource({}); }

    // The global position is worked out once, here; a widget moved afterwards needs another call.
    // The buttons replace the earlier ones, so a call without them also releases the mouse.
    void pointAt(const QWidget& w, QPoint pt, Qt::MouseButtons buttons = Qt::NoButton)
    {
        m_pointer = {w.mapToGlobal(pt), buttons};
    }
    // The point is far outside any widget used here. Buttons can still be down there, as in a drag
    // that has left the button.
    void pointAway(Qt::MouseButtons buttons = Qt::NoButton) { m_pointer = {QPoint(-10000, -10000), buttons}; }

    SPointerState m_pointer{QPoint(-10000, -10000), Qt::NoButton};
    CManualTickClock m_clock;
};

// Mode 0 takes the smaller ratio, 1 the width's and 2 the height's. For 48 x 48 over 16 x 32 the
// ratios are 3 and 1.5, so the modes give 1.5, 3 and 1.5. A zero side gives 0 instead of a
// division by zero, and so does a default QSizeF, whose sides are -1.
TEST(CToolButtonZoomTest, FitsBySmallerSideWidthOrHeight)
{
    struct
    {
        QSizeF target, source;
        int nMode;
        double dExpected;
    } cases[] = {
        {{48, 48}, {16, 32}, 0, 1.5}, {{48, 48}, {16, 32}, 1, 3}, {{48, 48}, {16, 32}, 2, 1.5},
        {{48, 48}, {0, 32}, 0, 0},    {{0, 48}, {16, 32}, 1, 0},  {{48, 48}, {}, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(g_calcZoom(c.target, c.source, c.nMode), c.dExpected) << c.nMode;
    EXPECT_DOUBLE_EQ(g_calcZoom(QSize(30, 60), QSizeF(10, 10), 2), 6);

    // The capture starts after the valid cases, so the message looked for can only come from the
    // call with the unknown mode.
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // An unknown mode falls back to 1, no zoom, although both ratios here are 3.
    EXPECT_DOUBLE_EQ(g_calcZoom(QSizeF(48, 48), QSizeF(16, 16), 3), 1);
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
}

TEST_F(CToolButtonTest, HoverGrowsTheIconToTheButtonAndAHeldClickKeepsItReduced)
{
    CToolButton button;
    setUpButton(button);
    paint(button);
    EXPECT_EQ(button.lastIconRect(), QRectF(16, 16, 16, 16));
    EXPECT_FALSE(button.isHoverConnected());

    pointAt(button, QPoint(10, 10));
    hoverEnter(button);
    EXPECT_TRUE(button.isHoverConnected());
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_HOVER);
    // The hover takes 100 ms: 50 ms give 0.5, and the next 60 go past the end, where the progress
    // stops at exactly 1.
    advanceAndTick(m_clock, 50);
    EXPECT_NEAR(button.hoverProgress(), 0.5, 0.01);
    advanceAndTick(m_clock, 60);
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);
    // Carries out pending deleteLater() calls now instead of waiting for an event loop, before the
    // check that no animation is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_NONE);
    paint(button);
    // With no grow factor set, the full hover fits the icon to the whole button: 48 / 16 = 3 times
    // its size, from the corner.
    EXPECT_EQ(button.lastIconRect(), QRectF(0, 0, 48, 48));

    // Press and hold: shrinks to the click reduce in 100 ms and stays there.
    pointAt(button, QPoint(10, 10), Qt::LeftButton);
    // Only the signal is sent, with no mouse event. The polled pointer has to show the left button
    // down already, or the held state would have nothing to rest on.
    emit button.pressed();
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_CLICK);
    for (int i = 0; i < 4; ++i)
        advanceAndTick(m_clock, 30);
    // Four ticks make 120 ms, longer than the 100 ms shrink, yet the progress is that of 90 ms,
    // 0.9. The line is held short of its end, so it is still there to run back on release.
    EXPECT_DOUBLE_EQ(button.clickProgress(), 1.0 * 90 / 100);
    // Another 600 ms with the button down must change nothing: the line is paused, not finished.
    for (int i = 0; i < 20; ++i)
        advanceAndTick(m_clock, 30);
    EXPECT_GT(button.clickProgress(), 0.89);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_CLICK);
    EXPECT_TRUE(button.animation()->timeLine()->isPaused());
    paint(button);
    // Progress 0 leaves the hovered 48 pixels and 1 would give 0.8 of them. At 0.9 the factor is
    // 0.8 + 0.2 * 0.1 = 0.82, so the width is 39.36.
    EXPECT_NEAR(button.lastIconRect().width(), 48 * (0.8 + 0.2 * (1 - button.clickProgress())), 1e-6);

    // Released: grows back in 100 ms.
    pointAt(button, QPoint(10, 10));
    advanceAndTick(m_clock, 30); // the mouse check lets the line go on
    advanceAndTick(m_clock, 50);
    // 80 ms after the release are too few to run back from 0.9, which needs 90; the next 60 ms
    // finish it.
    EXPECT_GT(button.clickProgress(), 0);
    advanceAndTick(m_clock, 60);
    EXPECT_DOUBLE_EQ(button.clickProgress(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_NONE);
    paint(button);
    EXPECT_EQ(button.lastIconRect(), QRectF(0, 0, 48, 48));
}

// Takes away the reasons for a hover one by one: first the pointer leaves with a mouse button
// down, then only the focus is left, then nothing.
TEST_F(CToolButtonTest, HoverLastsWhileAMouseButtonIsDownOrTheButtonHasFocus)
{
    QWidget window;
    window.resize(200, 100);
    CToolButton button(&window);
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(100, 0, 50, 50);
    setUpButton(button);
    button.setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus steps below mean
    // nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    pointAt(button, QPoint(10, 10));
    hoverEnter(button);
    advanceAndTick(m_clock, 120);
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);

    pointAway(Qt::LeftButton);
    advanceAndTick(m_clock, 30);
    advanceAndTick(m_clock, 30);
    EXPECT_TRUE(button.isHoverConnected());
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);

    // The focus is set while the mouse button still counts as down. In the other order a poll
    // between the two could find no reason to keep the hover.
    button.setFocus(Qt::MouseFocusReason);
    pointAway();
    advanceAndTick(m_clock, 30);
    EXPECT_TRUE(button.isHoverConnected());

    other.setFocus(Qt::MouseFocusReason);
    advanceAndTick(m_clock, 30);
    EXPECT_FALSE(button.isHoverConnected());
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_UNHOVER);
    // Unhovering takes 200 ms, twice as long as hovering: 100 ms bring the progress from 1 to 0.5,
    // and 110 more finish it.
    advanceAndTick(m_clock, 100);
    EXPECT_NEAR(button.hoverProgress(), 0.5, 0.01);
    advanceAndTick(m_clock, 110);
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_NONE);

    // Tab focus hovers it as the pointer would.
    button.setFocus(Qt::TabFocusReason);
    // The pointer is still far away since the last pointAway(), so the focus alone starts this
    // hover.
    EXPECT_TRUE(button.isHoverConnected());
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_HOVER);
}

TEST_F(CToolButtonTest, DisablingAHoveredButtonCrossFadesToTheDisabledIcon)
{
    CToolButton button;
    setUpButton(button);
    pointAt(button, QPoint(10, 10));
    hoverEnter(button);
    advanceAndTick(m_clock, 120);
    ASSERT_DOUBLE_EQ(button.hoverProgress(), 1);

    button.setEnabled(false);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_DISABLE);
    advanceAndTick(m_clock, 100);
    // Hover and click are already at 0 halfway through the fade; only the enable progress is still
    // on its way, 100 of 200 ms giving 0.5.
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 0);
    EXPECT_DOUBLE_EQ(button.clickProgress(), 0);
    EXPECT_NEAR(button.enableProgress(), 0.5, 0.01);
    advanceAndTick(m_clock, 110);
    EXPECT_DOUBLE_EQ(button.enableProgress(), 0);

    const QImage img = paint(button);
    // The icon is back at its resting size and place, although the pointer has not left the
    // button.
    EXPECT_EQ(button.lastIconRect(), QRectF(16, 16, 16, 16));
    // The disabled icon is drawn at 0.3 opacity over the transparent image: 0.3 * 255 = 76.5, give
    // or take 2 for rounding.
    EXPECT_NEAR(qAlpha(img.pixel(24, 24)), 0.3 * 255, 2);
    // Only the disabled icon: no red left.
    const QColor c = QColor::fromRgba(img.pixel(24, 24));
    // Pure red would differ from green by 255. The limit of 40 allows a slight tint in the greyed
    // icon but none of the original showing through.
    EXPECT_LT(qAbs(c.red() - c.green()), 40);

    // A disabled button does not hover.
    hoverEnter(button);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_NONE);

    button.setEnabled(true);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_ENABLE);
    advanceAndTick(m_clock, 210);
    EXPECT_DOUBLE_EQ(button.enableProgress(), 1);
}

TEST_F(CToolButtonTest, TheIconIsPlacedByOffsetOriginAndLabelPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strLabel = dir.filePath("label.png");
    // The label picture is 10 pixels high, so on a 48 pixel button it covers rows 38 to 47 and
    // leaves 38 rows for the icon.
    ASSERT_TRUE(solidPixmap(QSize(40, 10), Qt::blue).save(strLabel));

    // Centred in the 38 free rows the icon starts at (38 - 16) / 2 = 11. Origin 4 puts it at the
    // bottom of them, 38 - 16 = 22, origin 2 at the top, 0, and origin 3 at the right edge, 48 -
    // 16 = 32. The offset is added after that and may push the icon out of the button, as -3 does.
    struct
    {
        QVariant offset, origin;
        QRectF rcExpected;
    } cases[] = {
        {QVariant(), QVariant(), QRectF(16, 11, 16, 16)},
        {QString("-5,0"), QVariant(), QRectF(11, 11, 16, 16)},
        {QVariant(), 4, QRectF(16, 22, 16, 16)},     // standing on the label's top
        {QString("0,-3"), 2, QRectF(16, -3, 16, 16)}, // top edge, then moved up
        {QVariant(), 3, QRectF(32, 11, 16, 16)},
        {QString("3"), QVariant(), QRectF(16, 11, 16, 16)}, // malformed: ignored
    };
    for (const auto& c : cases)
    {
        CToolButton button;
        setUpButton(button);
        button.setProperty("labelImg", strLabel);
        if (c.offset.isValid())
            button.setProperty("iconOffset", c.offset);
        if (c.origin.isValid())
            button.setProperty("animOrigin", c.origin);
        const QImage img = paint(button);
        EXPECT_EQ(button.lastIconRect(), c.rcExpected) << c.offset.toString().toStdString() << c.origin.toInt();
        // The label stays at the bottom, whatever moves the icon.
        EXPECT_EQ(img.pixel(24, 38), qRgb(0, 0, 255));
        EXPECT_EQ(img.pixel(24, 47), qRgb(0, 0, 255));
    }
}

TEST_F(CToolButtonTest, OnlyPropertiesOfTheExactTypeCountAndAMalformedOffsetAsserts)
{
    CToolButton button;
    setUpButton(button);
    button.setProperty("animHoverGrow", 2);           // an int: not read
    button.setProperty("animClickReduce", QString("0.5")); // a string: not read
    button.setProperty("animOrigin", 2.0);            // a double: not read
    button.setProperty("iconOffset", QString("3"));
    // The malformed offset is reported while painting, so the capture has to exist before paint().
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    paint(button);
    EXPECT_TRUE(capture.contains("lstOff.count() == 2"));
    // The values of the wrong type leave the defaults: -1 for no grow factor, 0.8 for the click
    // reduce.
    EXPECT_DOUBLE_EQ(button.hoverGrow(), -1);
    EXPECT_DOUBLE_EQ(button.clickReduce(), 0.8);
    EXPECT_EQ(button.iconOffset(), QPoint());
    EXPECT_EQ(button.lastIconRect(), QRectF(16, 16, 16, 16));

    CToolButton grow;
    setUpButton(grow);
    grow.setProperty("animHoverGrow", 1.5);
    pointAt(grow, QPoint(10, 10));
    hoverEnter(grow);
    advanceAndTick(m_clock, 120);
    paint(grow);
    // A grow factor replaces fitting to the button: 16 * 1.5 = 24, centred at (48 - 24) / 2 = 12.
    EXPECT_EQ(grow.lastIconRect(), QRectF(12, 12, 24, 24));
}

TEST_F(CToolButtonTest, ARightBuddyWidensTheButtonAndIsTakenIn)
{
    QWidget parent;
    parent.resize(200, 60);
    auto* pBuddy = new QLabel("12", &parent);
    pBuddy->setObjectName("counter");
    auto* pButton = new CToolButton(&parent);
    setUpButton(*pButton, QSize(30, 30));
    // The buddy is named by its object name; here it starts as a sibling under the same parent.
    pButton->setProperty("rightBuddy", QString("counter"));
    // Measured before paint(), which moves the buddy into the button.
    const int nHint = pBuddy->sizeHint().width();
    paint(*pButton);
    EXPECT_EQ(pButton->ownWidth(), 30);
    // Equal minimum and maximum fix the widened width, so a layout cannot squeeze the buddy out.
    // ownWidth() keeps the 30 from before, which is also where the buddy starts.
    EXPECT_EQ(pButton->minimumWidth(), 30 + nHint);
    EXPECT_EQ(pButton->maximumWidth(), 30 + nHint);
    EXPECT_EQ(pBuddy->parentWidget(), pButton);
    EXPECT_EQ(pBuddy->x(), 30);
    // Mouse events over the buddy go through to the button, so both act as one click area.
    EXPECT_TRUE(pBuddy->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The icon keeps to the button's own width.
    EXPECT_EQ(pButton->lastIconRect(), QRectF(7, 7, 16, 16));

    auto* pLonely = new CToolButton(&parent);
    setUpButton(*pLonely, QSize(30, 30));
    pLonely->setProperty("rightBuddy", QString("nobody"));
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    paint(*pLonely);
    EXPECT_TRUE(capture.contains("ASSERT(pBuddy)"));
    // An unknown name is reported and changes nothing: ownWidth() stays at -1, its value while no
    // buddy has been taken in.
    EXPECT_EQ(pLonely->ownWidth(), -1);
    EXPECT_EQ(pLonely->size(), QSize(30, 30));
}

TEST_F(CToolButtonTest, CtrlFlipsFromMinusOneFirstAndFromWhereItStoppedLater)
{
    QWidget watched;
    CToolButton button;
    setUpButton(button);
    // The button learns of Ctrl as an event filter on another widget, so the key events below go
    // to that widget and not to the button.
    watched.installEventFilter(&button);
    pointAt(button, QPoint(10, 10));

    // As the window system sends it: the modifiers before the key, which the event turns round.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&watched, &press);
    EXPECT_EQ(button.runningCtrlAnimation(), TOOLBUTTON::ANIM_CTRL_PRESSED);
    advanceAndTick(m_clock, 100);
    // The first flip runs from -1 to 1 in 200 ms, so halfway it stands at 0.
    EXPECT_NEAR(button.ctrlProgress(), 0, 0.01); // the first half is not seen
    advanceAndTick(m_clock, 110);
    EXPECT_DOUBLE_EQ(button.ctrlProgress(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button.runningCtrlAnimation(), TOOLBUTTON::ANIM_NONE);

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(&watched, &release);
    EXPECT_EQ(button.runningCtrlAnimation(), TOOLBUTTON::ANIM_CTRL_RELEASED);
    advanceAndTick(m_clock, 50);
    // The release runs from 1 towards 0 in 200 ms; 50 ms take off a quarter.
    EXPECT_NEAR(button.ctrlProgress(), 0.75, 0.01);
    QApplication::sendEvent(&watched, &press);
    EXPECT_EQ(button.runningCtrlAnimation(), TOOLBUTTON::ANIM_CTRL_PRESSED);
    advanceAndTick(m_clock, 100);
    // The new press starts from the 0.75 it was stopped at, not from -1, and takes 200 ms for the
    // remaining 0.25. Half the time gives half of that, 0.875 in all.
    EXPECT_NEAR(button.ctrlProgress(), 0.75 + 0.5 * 0.25, 0.01);
    // The flip beside a hover: both run.
    hoverEnter(button);
    EXPECT_EQ(button.runningAnimation(), TOOLBUTTON::ANIM_HOVER);
    EXPECT_EQ(button.runningCtrlAnimation(), TOOLBUTTON::ANIM_CTRL_PRESSED);
    // The flip has then had 300 of its 200 ms and the hover 200 of its 100, so both end at 1.
    advanceAndTick(m_clock, 200);
    EXPECT_DOUBLE_EQ(button.ctrlProgress(), 1);
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);
}

TEST_F(CToolButtonTest, TextUnderTheIconEndsTheIconArea)
{
    CToolButton button;
    setUpButton(button, QSize(80, 60));
    button.setText("Печать");
    button.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    paint(button);
    // The icon has to end at least 10 pixels above the button's lower edge, leaving that strip for
    // the text.
    EXPECT_LT(button.lastIconRect().bottom(), 60 - 10);
    tz::test::grabWidget(&button, "toolbutton_text");
}

TEST_F(CToolButtonTest, LookAtRestHoveredHeldAndDisabled)
{
    QWidget panel;
    panel.setStyleSheet("background: rgb(40, 44, 50)");
    panel.resize(4 * 70 + 10, 80);
    const QPixmap pixStar = CSettings::getInstance().pixmap(CSettings::IMG_THUMB_FAVOR_CHECKED);
    ASSERT_FALSE(pixStar.isNull());
    CToolButton* buttons[4];
    const char* szTexts[4] = {"Покой", "Наведена", "Нажата", "Выключена"};
    for (int i = 0; i < 4; ++i)
    {
        buttons[i] = new CToolButton(&panel);
        buttons[i]->setIcon(QIcon(pixStar));
        buttons[i]->setIconSize(QSize(24, 24));
        buttons[i]->setText(QString::fromUtf8(szTexts[i]));
        buttons[i]->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        buttons[i]->setGeometry(5 + 70 * i, 5, 66, 70);
    }
    pointAt(*buttons[1], QPoint(10, 10));
    hoverEnter(*buttons[1]);
    advanceAndTick(m_clock, 120);
    // All buttons poll the same pointer. It moves to the third with the left button down, and a
    // hover lasts while a mouse button is down, so the second stays grown until it is painted
    // below.
    pointAt(*buttons[2], QPoint(10, 10), Qt::LeftButton);
    hoverEnter(*buttons[2]);
    advanceAndTick(m_clock, 120);
    emit buttons[2]->pressed();
    for (int i = 0; i < 6; ++i)
        advanceAndTick(m_clock, 20);
    buttons[3]->setEnabled(false);
    advanceAndTick(m_clock, 210);

    paint(*buttons[0]);
    const QRectF rcRest = buttons[0]->lastIconRect();
    paint(*buttons[1]);
    const QRectF rcHover = buttons[1]->lastIconRect();
    paint(*buttons[2]);
    const QRectF rcHeld = buttons[2]->lastIconRect();
    // At rest the icon is never enlarged: a picture smaller than 24 x 24 keeps its own size.
    EXPECT_EQ(rcRest.size(), QSizeF(pixStar.size().boundedTo(QSize(24, 24))));
    EXPECT_GT(rcHover.width(), 40);
    // Comparing the held with the hovered width leaves only the click factor, whatever the
    // picture's size; at progress 0.8 it is 0.84.
    EXPECT_NEAR(rcHeld.width() / rcHover.width(), 0.8 + 0.2 * (1 - buttons[2]->clickProgress()), 0.01);
    EXPECT_GE(buttons[2]->clickProgress(), 0.8);
    tz::test::grabWidget(&panel, "toolbuttons_rest_hover_held_disabled");
}
