// The window in front: a test source, our own active window, and on X11 the root's _NET_ACTIVE_WINDOW
// (set by hand with xprop under a bare X server, where no window manager sets it).

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ForegroundWindow.h"

namespace
{
// False if xprop can't be started, takes longer than ten seconds, crashes or returns an error
// code.
bool runXprop(const QStringList& lstArgs)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), lstArgs);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

TEST(ForegroundWindow, ATestSourceAnswersUntilItIsCleared)
{
    g_setForegroundWindowSource([] { return std::optional<QRect>(QRect(10, 20, 300, 200)); });
    EXPECT_EQ(g_foregroundWindowRect(), std::optional<QRect>(QRect(10, 20, 300, 200)));
    // A source that answers with nothing is still an answer: the real window system is not asked
    // in its place.
    g_setForegroundWindowSource([] { return std::optional<QRect>(); });
    EXPECT_FALSE(g_foregroundWindowRect().has_value());
    // The source is one setting for the whole program, so it is cleared before the other tests ask
    // for the real window.
    g_setForegroundWindowSource({});
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
    {
        // Offscreen there is no window system to ask.
        EXPECT_EQ(QApplication::activeWindow(), nullptr);
        EXPECT_FALSE(g_foregroundWindowRect().has_value());
    }
}

TEST(ForegroundWindow, OurOwnActiveWindowIsTheOneInFront)
{
    QWidget window;
    window.setGeometry(40, 50, 320, 240);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::optional<QRect> rc = g_foregroundWindowRect();
    ASSERT_TRUE(rc.has_value());
    // The rectangle includes the window's frame, where there is one, so it is compared with
    // frameGeometry() and not with geometry().
    EXPECT_EQ(*rc, window.frameGeometry());
}

TEST(ForegroundWindow, OnX11TheWindowManagersActiveWindowIsRead)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "needs an X server and xprop";
    QWidget other;
    other.setGeometry(100, 120, 200, 150);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // With an active window of our own the root's property might not be needed for the answer, so
    // the test would prove nothing.
    if (QApplication::activeWindow())
        GTEST_SKIP() << "a window manager made the window active";
    // Writes the window's id into the root's property by hand, as a window manager would do.
    ASSERT_TRUE(runXprop({QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_ACTIVE_WINDOW"),
                          QStringLiteral("32x"), QStringLiteral("-set"), QStringLiteral("_NET_ACTIVE_WINDOW"),
                          QString::number(other.winId())}));
    const std::optional<QRect> rc = g_foregroundWindowRect();
    // The property is removed before the result is checked, so a failed ASSERT can't leave it on
    // the root window for later tests.
    runXprop({QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(rc->size(), QSize(200, 150));
    // No window manager has added a frame here, so the place and size are those of the window
    // itself.
    EXPECT_EQ(rc->topLeft(), other.geometry().topLeft());
    // Without the atom's value nothing is known.
    EXPECT_FALSE(g_foregroundWindowRect().has_value());
}
