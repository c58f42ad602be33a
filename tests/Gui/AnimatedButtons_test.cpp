// The fade, favourite, large and zooming picture buttons.

#include <QApplication>
#include <QHoverEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Gui/CAnimatedButtons.h"
#include "Gui/CAnimationTimer.h"
#include "Gui/CGuiTools.h"
#include "Settings/CSettings.h"
#include "platform/PointerState.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using tz::test::advanceAndTick;
using tz::test::CManualTickClock;

namespace
{
// Painting starts from a transparent image and draws without the window background, so a pixel the
// widget leaves alone keeps alpha 0. Several tests call this just to have the widget painted:
// pictures named by dynamic properties are looked at only after a render.
QImage renderWidget(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// sendEvent() delivers at once and does not take ownership, so the event can live on the stack and
// its effect can be checked on the next line. No real mouse is involved.
void sendHover(QWidget& w, QEvent::Type type)
{
    QHoverEvent e(type, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
    QApplication::sendEvent(&w, &e);
}

void sendPlain(QWidget& w, QEvent::Type type)
{
    QEvent e(type);
    QApplication::sendEvent(&w, &e);
}

// Ticks without moving the manual clock, which suits animations that count ticks. Those that
// measure elapsed time need advanceAndTick() instead.
void tickClock(int nTimes)
{
    for (int i = 0; i < nTimes; ++i)
        tz::test::tickAnimationClock();
}
} // namespace

// Gives each test a folder for pictures, a pointer state it can set and a clock it moves by hand,
// so that neither the real mouse nor the real time decides a result.
class CAnimatedButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        ASSERT_TRUE(m_dir.isValid());
        // The lambda reads m_pointer at each call, so a test moves the pointer simply by assigning
        // that field.
        g_setPointerStateSource([this] { return m_pointer; });
    }
    // The installed lambda holds this fixture's address. It has to go before the fixture does, or
    // a later pointer query would read a destroyed object.
    void TearDown() override { g_setPointerStateSource({}); }

    // A picture of the size, its left half red and its right half blue, saved in the test folder.
    QString savePicture(const QString& strName, QSize sz)
    {
        QImage img(sz, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        // Red covers half the width and half the height, 20x10 of a 40x20 picture, so each turn or
        // mirroring puts it in a different corner. The painter is a temporary that ends with this
        // statement, before the image is saved.
        QPainter(&img).fillRect(0, 0, sz.width() / 2, sz.height() / 2, Qt::red);
        const QString strPath = m_dir.filePath(strName);
        img.save(strPath);
        return strPath;
    }

    QTemporaryDir m_dir;
    // Starts far from any widget with no button down, so a button sees a pointer only when its
    // test places one.
    SPointerState m_pointer{QPoint(-10000, -10000), Qt::NoButton};
    CManualTickClock m_clock;
};

// The expected points lie on straight segments: up to 1.1 at 0.6, back to 0.95 at 0.8, then to 1.
// The points between are midpoints, for example 1.025 at 0.7, halfway between 1.1 and 0.95.
TEST(COvershootCurveTest, RisesOverAndSettles)
{
    struct
    {
        double x, y;
    } cases[] = {{0, 0}, {0.3, 0.55}, {0.6, 1.1}, {0.7, 1.025}, {0.8, 0.95}, {0.9, 0.975}, {1, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(g_overshootCurve(c.x), c.y, 1e-9) << c.x;
}

TEST_F(CAnimatedButtonsTest, FadeButtonTurnsMirrorsAndCutsItsPicture)
{
    // The top-left quarter is red: turned by 90 degrees it is the top-right; mirrored both ways the
    // bottom-right.
    const QString strPath = savePicture("wide.png", QSize(40, 20));
    struct
    {
        // An invalid QVariant means the property is left unset, which tests the default and not an
        // explicit false or 0.
        QVariant flip, rotate;
        QPoint ptRed, ptBlue;
    } cases[] = {
        {QVariant(), QVariant(), QPoint(5, 5), QPoint(35, 15)},
        {true, QVariant(), QPoint(35, 15), QPoint(5, 5)},
        {QVariant(), 90, QPoint(25, 5), QPoint(15, 15)},
    };
    for (const auto& c : cases)
    {
        CFadeButton button;
        button.setProperty("fadeBtImg", strPath);
        if (c.flip.isValid())
            button.setProperty("fadeBtImgFlipH", c.flip);
        if (c.rotate.isValid())
            button.setProperty("fadeBtImgRotate", c.rotate);
        button.resize(40, 20);
        // The properties are set before the first painting, and the fade is asked for only after
        // it.
        renderWidget(button);
        ASSERT_TRUE(button.fade());
        const QImage img = button.fade()->pixmap().toImage();
        // The result keeps the button's 40x20 even when turned. Turned about the centre, the
        // picture is 20 wide and 40 high: it covers x 10 to 30 and loses 10 rows at the top and at
        // the bottom. Red is then at x 20 to 30, hence (25, 5), and x = 2 lies outside.
        EXPECT_EQ(img.size(), QSize(40, 20));
        EXPECT_EQ(img.pixel(c.ptRed), qRgb(255, 0, 0)) << c.rotate.toInt();
        EXPECT_EQ(img.pixel(c.ptBlue), qRgb(0, 0, 255)) << c.rotate.toInt();
        if (c.rotate.isValid())
            EXPECT_EQ(qAlpha(img.pixel(2, 10)), 0); // outside the turned picture: cut
    }
}

TEST_F(CAnimatedButtonsTest, FadeButtonOpacitiesFollowHoverFocusAndEnabling)
{
    QWidget window;
    auto* pButton = new CFadeButton(&window);
    pButton->setPixmap(QPixmap(savePicture("p.png", QSize(20, 20))));
    GUITOOLS::CAnimFade* pFade = pButton->fade();
    // The resting opacity is 0.7. Hover and focus raise it to 1, and disabling lowers it to 0.3.
    EXPECT_DOUBLE_EQ(pFade->opacity(), 0.7);

    sendPlain(*pButton, QEvent::Enter);
    // Hover changes are animated, so time has to pass: 160 ms is enough for the way up and 310 ms
    // for the way back.
    advanceAndTick(m_clock, 160);
    EXPECT_DOUBLE_EQ(pFade->opacity(), 1);
    sendPlain(*pButton, QEvent::Leave);
    advanceAndTick(m_clock, 310);
    EXPECT_DOUBLE_EQ(pFade->opacity(), 0.7);

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(pButton, &focusIn);
    // No tick lies between the event and this check: focus sets the opacity at once, unlike hover,
    // and losing it works the same way.
    EXPECT_DOUBLE_EQ(pFade->opacity(), 1);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(pButton, &focusOut);
    EXPECT_DOUBLE_EQ(pFade->opacity(), 0.7);

    pButton->setEnabled(false);
    advanceAndTick(m_clock, 310);
    EXPECT_DOUBLE_EQ(pFade->opacity(), 0.3);
    EXPECT_FALSE(pFade->isHidden());

    // "fadeBtDisable" 0: gone while disabled.
    auto* pHiding = new CFadeButton(&window);
    pHiding->setProperty("fadeBtDisable", 0.0);
    pHiding->setProperty("fadeBtImg", savePicture("q.png", QSize(20, 20)));
    renderWidget(*pHiding);
    pHiding->setEnabled(false);
    // Hiding and showing again also take effect without a tick.
    EXPECT_TRUE(pHiding->fade()->isHidden());
    pHiding->setEnabled(true);
    EXPECT_FALSE(pHiding->fade()->isHidden());

    // Both helpers must exist before the call that logs, since the message is looked up in this
    // capture.
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    pHiding->setPixmap(QPixmap());
    EXPECT_TRUE(capture.contains("ASSERT(!pixmap.isNull())"));
    // A null pixmap is reported, and the button still has a fade afterwards.
    EXPECT_TRUE(pHiding->fade());
}

TEST_F(CAnimatedButtonsTest, FadeButtonMovesItsPictureWhenPressedUnlessItHasAMenu)
{
    for (bool bMenu : {false, true})
    {
        CFadeButton button;
        QMenu menu;
        if (bMenu)
            button.setMenu(&menu);
        button.setPixmap(QPixmap(savePicture("p.png", QSize(20, 20))));
        button.setPressOffset(QPoint(-2, 3));
        // The button grows by the size of the offset in each direction: 20 + 2 wide and 20 + 3
        // high. Minimum and maximum agree, so the size is fixed.
        EXPECT_EQ(button.minimumSize(), QSize(22, 23));
        EXPECT_EQ(button.maximumSize(), QSize(22, 23));
        // The offset goes 2 to the left, so the picture rests 2 from the left edge. Pressed, it
        // moves to (2 - 2, 0 + 3) = (0, 3) and stays inside the button.
        EXPECT_EQ(button.fade()->pos(), QPoint(2, 0));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QPoint ptPressed;
        if (bMenu) // the menu opens modally: look while it is up, then close it
            QTimer::singleShot(20, &menu, [&] {
                ptPressed = button.fade()->pos();
                menu.close();
            });
        // With a menu this call returns only after the menu has closed, so the timer above must
        // already be running or the test would wait here for ever.
        QApplication::sendEvent(&button, &press);
        if (!bMenu)
            ptPressed = button.fade()->pos();
        EXPECT_EQ(ptPressed, bMenu ? QPoint(2, 0) : QPoint(0, 3));
        if (!bMenu)
        {
            EXPECT_DOUBLE_EQ(button.fade()->opacity(), 0.7);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&button, &release);
            EXPECT_EQ(button.fade()->pos(), QPoint(2, 0));
            // A release undoes both effects of the press: the picture is back in place and the
            // fixed opacity reads -1.
            EXPECT_DOUBLE_EQ(button.fade()->fixedOpacity(), -1);
        }
        // The menu is declared after the button and so destroyed before it. It is detached while
        // both still exist.
        button.setMenu(nullptr);
    }
}

TEST_F(CAnimatedButtonsTest, FavouriteButtonMirrorsAHalfHoverAndTakesATogglePartWay)
{
    CFavorButton button;
    button.setCheckable(true);
    button.resize(24, 20);
    sendHover(button, QEvent::HoverEnter);
    EXPECT_EQ(button.animationType(), CFavorButton::ANIMATION_HOVER);
    tickClock(6);
    // Each tick adds 1/20, so 6 ticks give 0.3.
    EXPECT_NEAR(button.progress(), 0.3, 1e-9);
    sendHover(button, QEvent::HoverLeave);
    // Leaving part way mirrors the progress, 1 - 0.3 = 0.7, so the way back takes as many ticks as
    // the way in: 6 more reach 1 and end the animation.
    EXPECT_NEAR(button.progress(), 0.7, 1e-9);
    tickClock(6);
    EXPECT_EQ(button.animationType(), CFavorButton::ANIMATION_NONE);

    // A toggle during a hover switches without restarting.
    sendHover(button, QEvent::HoverEnter);
    // Four ticks give 0.2. The toggle takes over at that point and needs only the remaining 16
    // ticks.
    tickClock(4);
    button.setChecked(true);
    EXPECT_EQ(button.animationType(), CFavorButton::ANIMATION_TOGGLE);
    EXPECT_NEAR(button.progress(), 0.2, 1e-9);
    // A hover during a toggle changes nothing.
    sendHover(button, QEvent::HoverLeave);
    EXPECT_NEAR(button.progress(), 0.2, 1e-9);
    EXPECT_EQ(button.animationType(), CFavorButton::ANIMATION_TOGGLE);
    tickClock(16);
    EXPECT_EQ(button.animationType(), CFavorButton::ANIMATION_NONE);

    // A whole animation is 20 ticks.
    button.setChecked(false);
    tickClock(19);
    EXPECT_EQ(button.animationType(), CFavorButton::ANIMATION_TOGGLE);
    tickClock(1);
    EXPECT_EQ(button.animationType(), CFavorButton::ANIMATION_NONE);
}

TEST_F(CAnimatedButtonsTest, LargeButtonSqueezesWhileHeldAndReportsTheClickLater)
{
    // A background value has three parts separated by commas: the path and two gaps. The text
    // picture below is a path alone.
    const QString strBg = savePicture("bg.png", QSize(60, 30)) + ",10,10";
    CMakeKolvantButton button;
    button.setProperty("pixBg", strBg);
    button.setProperty("pixBgH", strBg);
    button.setProperty("pixTxt", savePicture("txt.png", QSize(20, 10)));
    button.resize(120, 34);
    renderWidget(button);
    EXPECT_FALSE(button.background().isNull());
    EXPECT_EQ(button.gaps(), qMakePair(10, 10));

    QSignalSpy spyAnimated(&button, &CMakeKolvantButton::signal_clickAnimated);
    // Whether the button is still held is read from the pointer state, not from mouse events, so
    // it must be set before the press is signalled.
    m_pointer = {button.mapToGlobal(QPoint(10, 10)), Qt::LeftButton};
    emit button.pressed();
    advanceAndTick(m_clock, 60);
    EXPECT_TRUE(button.isHolding());
    // The squeeze stops at a value above 0.45 and stays there while the button is held, so another
    // 300 ms must leave it exactly the same.
    const double dHeld = button.clickValue();
    EXPECT_GT(dHeld, 0.45);
    advanceAndTick(m_clock, 300);
    EXPECT_DOUBLE_EQ(button.clickValue(), dHeld);

    // Released outside: the click finishes.
    m_pointer = {QPoint(-10000, -10000), Qt::NoButton};
    // The hold is checked on a real timer: wait for its check, however loaded the machine is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isHolding(); }, 5000));
    // 240 ms in ticks of 30 ms let the value run back to 0 once the hold is over.
    for (int i = 0; i < 8; ++i)
        advanceAndTick(m_clock, 30);
    EXPECT_DOUBLE_EQ(button.clickValue(), 0);

    emit button.clicked();
    EXPECT_EQ(spyAnimated.count(), 0);
    // The signal does not come from within clicked() but from the event loop, so the count is
    // still 0 before this call and 1 after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(spyAnimated.count(), 1);
}

// A path alone has one part where a background needs three. Both the malformed value and the
// missing picture are logged, and the background stays null.
TEST_F(CAnimatedButtonsTest, LargeButtonRefusesABackgroundWithoutGaps)
{
    CMakeKolvantButton button;
    button.setProperty("pixBg", savePicture("bg.png", QSize(60, 30)));
    button.resize(120, 34);
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // The property is read during painting, so the capture has to be set up before this and not
    // before setProperty().
    renderWidget(button);
    EXPECT_TRUE(capture.contains("lst.count() == 3 && pgaps || !pgaps && lst.count() == 1"));
    EXPECT_TRUE(capture.contains("!m_pixBg.isNull()"));
    EXPECT_TRUE(button.background().isNull());
}

TEST_F(CAnimatedButtonsTest, ZoomingButtonStepsUpOnHoverAndBackOnLeave)
{
    CAnimationButton button;
    button.setPicture(QPixmap(savePicture("p.png", QSize(60, 60))));
    // The button is 6 wider than its 60 pixel picture.
    EXPECT_EQ(button.width(), 66);
    sendHover(button, QEvent::HoverEnter);
    EXPECT_TRUE(button.isTimerActive());
    for (int i = 0; i < 6; ++i)
        QMetaObject::invokeMethod(&button, "slot_Timer");
    EXPECT_EQ(button.step(), 6);
    EXPECT_FALSE(button.isTimerActive());
    sendHover(button, QEvent::HoverLeave);
    // Paints once with the way back just begun. No value is checked here.
    renderWidget(button);
}

// Puts a resting and a hovered fade button beside three stars, untouched, hovered and checked, and
// grabs them as one picture.
TEST_F(CAnimatedButtonsTest, LookAtFadeAndStarStates)
{
    QWidget panel;
    panel.setStyleSheet("background: rgb(40, 44, 50)");
    panel.resize(220, 40);
    const QPixmap pixStar = CSettings::getInstance().pixmap(CSettings::IMG_THUMB_FAVOR_CHECKED);
    auto* pRest = new CFadeButton(&panel);
    pRest->setPixmap(pixStar.scaled(24, 24));
    pRest->move(5, 5);
    auto* pHover = new CFadeButton(&panel);
    pHover->setPixmap(pixStar.scaled(24, 24));
    pHover->move(40, 5);
    sendPlain(*pHover, QEvent::Enter);
    advanceAndTick(m_clock, 160);
    CFavorButton* stars[3];
    for (int i = 0; i < 3; ++i)
    {
        stars[i] = new CFavorButton(&panel);
        stars[i]->setCheckable(true);
        stars[i]->setGeometry(90 + 40 * i, 5, 24, 20);
    }
    sendHover(*stars[1], QEvent::HoverEnter);
    stars[2]->setChecked(true);
    // Twenty ticks are one whole star animation, so the hovered and the checked star are both
    // grabbed in their final state.
    tickClock(20);
    EXPECT_DOUBLE_EQ(pHover->fade()->opacity(), 1);
    EXPECT_DOUBLE_EQ(pRest->fade()->opacity(), 0.7);
    tz::test::grabWidget(&panel, "fade_and_star_buttons");
}
