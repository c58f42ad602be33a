// The folder-monitor program's entry.

#include <QApplication>

#include "tools/CLogger.h"

int main(int argc, char* argv[])
{
    g_takeLoggingSwitch(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("imzelwatch");
    QApplication::setQuitOnLastWindowClosed(false);
    g_installLogMessageHandler();
    return 0;
}
