/*
 * Checks the screen saver inhibitor over D-Bus, with a fake service on a private bus that logs the
 * calls it receives, so the desktop's own screen saver is not involved. The second test takes away
 * first the bus and then the service. In both tests the inhibitor lives in an inner block, so its
 * destructor runs while the connection is still open, and the named connection is closed only
 * after that.
 */
#include <QDBusConnection>

#include <gtest/gtest.h>

#include "platform/ScreenSaverInhibitor.h"
#include "support/PrivateBus.h"

TEST(ScreenSaverInhibitor, InhibitsOnceAndGivesItsCookieBack)
{
    tz::test::CPrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    tz::test::CFakeScreenSaver service(bus.address());
    ASSERT_TRUE(service.isServing());
    {
        const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "tz_inhibitor_client");
        CScreenSaverInhibitor inhibitor(connection);
        EXPECT_TRUE(inhibitor.inhibit("tarimzel", "why"));
        // a second request while held does not stack a second inhibition
        EXPECT_TRUE(inhibitor.inhibit("tarimzel", "why"));
        EXPECT_TRUE(inhibitor.isInhibited());
        EXPECT_TRUE(inhibitor.uninhibit());
        EXPECT_FALSE(inhibitor.isInhibited());
        EXPECT_TRUE(inhibitor.uninhibit());
        EXPECT_TRUE(inhibitor.inhibit("tarimzel", "again"));
        // the destructor gives the held one back
    }
    QDBusConnection::disconnectFromBus("tz_inhibitor_client");
    // Three successful inhibits make only two Inhibit calls, and the uninhibit with nothing held
    // makes none. The final UnInhibit 2 comes from the destructor and carries the second cookie.
    EXPECT_EQ(service.calls(),
              QStringList({"Inhibit tarimzel why -> 1", "UnInhibit 1", "Inhibit tarimzel again -> 2", "UnInhibit 2"}));
}

TEST(ScreenSaverInhibitor, WithoutABusOrAServiceNothingFails)
{
    {
        const QDBusConnection connection =
            QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "tz_no_bus");
        CScreenSaverInhibitor inhibitor(connection);
        EXPECT_FALSE(inhibitor.inhibit("tarimzel", "why"));
        EXPECT_FALSE(inhibitor.isInhibited());
        EXPECT_TRUE(inhibitor.uninhibit());
    }
    QDBusConnection::disconnectFromBus("tz_no_bus");

    tz::test::CPrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    {
        const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "tz_no_service");
        CScreenSaverInhibitor inhibitor(connection);
        // Here the bus answers but no fake service was started on it.
        EXPECT_FALSE(inhibitor.inhibit("tarimzel", "why"));
        EXPECT_TRUE(inhibitor.uninhibit());
    }
    QDBusConnection::disconnectFromBus("tz_no_service");
}
