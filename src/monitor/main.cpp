// The folder-monitor program's entry.

#include <QApplication>

#include "MonitorMain.h"
#include "platform/ProcessMemory.h"
#include "tools/CLogger.h"

int main(int argc, char* argv[])
{
    platform::keepFreedPictureMemory();
    g_takeLoggingSwitch(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("imzelwatch");
    // The monitor has no main window, so the closing of some window must not end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    g_installLogMessageHandler();
    return g_runImzelwatch();
}
