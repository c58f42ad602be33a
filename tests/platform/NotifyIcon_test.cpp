// The folder monitor's icon sink over the desktop's tray: calls from a worker thread reach the tray icon on
// the GUI thread, in the order in which they were made. No system tray here (offscreen): the icon's own
// state still follows.

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

#include "platform/NotifyIcon.h"

namespace
{
QImage solid(const QColor& colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QColor shownColour(const platform::CSystemTrayNotifyIcon& sink)
{
    return sink.trayIcon()->icon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 8);
}
} // namespace

TEST(NotifyIcon, CallsFromAWorkerApplyOnTheGuiThreadInTheirOrder)
{
    platform::CSystemTrayNotifyIcon sink;
    std::thread worker(
        [&sink]
        {
            sink.remove();
            sink.add(solid(Qt::red), QStringLiteral("первый"));
            sink.modify(solid(Qt::blue), QStringLiteral("второй"));
        });
    worker.join();
    EXPECT_FALSE(sink.isAdded()) << "nothing before the GUI thread's event loop";
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.isAdded());
    EXPECT_EQ(sink.toolTip(), QStringLiteral("второй"));
    EXPECT_EQ(shownColour(sink), QColor(Qt::blue));

    sink.remove();
    sink.modify(solid(Qt::green), QStringLiteral("третий"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sink.isAdded()) << "a change does not bring a removed icon back";
    sink.add(solid(Qt::red), QStringLiteral("четвёртый"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.isAdded());
    EXPECT_EQ(shownColour(sink), QColor(Qt::red));

    // A picture that could not be loaded gives an empty icon, not a failure.
    sink.modify(QImage(), QStringLiteral("пусто"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.trayIcon()->icon().isNull());
}

TEST(NotifyIcon, TheTrayIconsActivationIsPassedOn)
{
    platform::CSystemTrayNotifyIcon sink;
    QSignalSpy spy(&sink, &platform::CSystemTrayNotifyIcon::signal_activated);
    emit sink.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(), QSystemTrayIcon::DoubleClick);
}
