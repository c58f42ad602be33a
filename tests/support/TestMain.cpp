// Main of every test program: each process gets its own empty profile (XDG folders and HOME under a
// temporary folder) and an offscreen Qt application, so no test touches a real profile or display.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CTrayIcon.h"
#include "support/TestEnvironment.h"
#include "tools/TSingleton.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    const int nResult = RUN_ALL_TESTS();
    // A conveyor may still hold a picture item when the last test ends; joined here, the items it lets go of
    // are deleted on this thread (their deletion can release others, hence a few passes) instead of being
    // left for an event loop that never comes, which the leak check would report.
    SINGLETON::runExitHookNow();
    // The tray icon's widgets and thread end while the application object exists, as the program's own end does.
    if (CTrayIcon::instanceMade())
        CTrayIcon::getInstance().destroy();
    for (int nPass = 0; nPass < 4; ++nPass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return nResult;
}
