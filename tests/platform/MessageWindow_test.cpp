// The hidden windows between the two programs: a message is one line on a connection, a window that
// went away refuses connections, a second live window of one title is refused.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include "platform/MessageWindow.h"

namespace
{
QString title()
{
    return QStringLiteral("tz_window_test_%1").arg(QCoreApplication::applicationPid());
}

TEST(MessageWindow, MessagesArriveAsLinesAndAGoneWindowIsNotFound)
{
    EXPECT_FALSE(platform::findMessageWindow(title(), 200));
    EXPECT_FALSE(platform::sendWindowMessage(title(), "WM_DESTROY", 200));

    platform::CMessageWindow window;
    ASSERT_TRUE(window.create(title()));
    platform::CMessageWindow twin;
    bool bTwin = true;
    QList<QByteArray> lstReceived;
    QEventLoop loop;
    QObject::connect(&window, &platform::CMessageWindow::signal_message,
                     [&](const QByteArray& baMessage)
                     {
                         lstReceived.append(baMessage);
                         if (lstReceived.size() == 2)
                             loop.quit();
                     });
    // The client calls block, so they run beside the window's event loop.
    bool bFound = false;
    bool bSent = false;
    std::thread client(
        [&]
        {
            bFound = platform::findMessageWindow(title(), 5000);
            bSent = platform::sendWindowMessage(title(), "WM_DESTROY", 5000) &&
                    platform::sendWindowMessage(title(), "second line", 5000);
        });
    QTimer::singleShot(0, [&] { bTwin = twin.create(title()); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    client.join();
    EXPECT_TRUE(bFound);
    EXPECT_TRUE(bSent);
    EXPECT_FALSE(bTwin);
    EXPECT_EQ(lstReceived, (QList<QByteArray>{"WM_DESTROY", "second line"}));

    window.destroy();
    EXPECT_FALSE(window.exists());
    EXPECT_FALSE(platform::findMessageWindow(title(), 200));
}
} // namespace
