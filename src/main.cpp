// The main program's entry. Start-up and shutdown order live here and only here.

#include <QApplication>

#include "Monitoring/CMonitoring.h"
#include "tools/CLogger.h"
#include "tools/CObjectsRegistrator.h"

int main(int argc, char* argv[])
{
    // "-x" switches logging on; it is taken out before anything else reads the arguments.
    g_takeLoggingSwitch(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("tarimzel");
    g_installLogMessageHandler();

    // The folder watcher follows the disk while the program runs (its threads start here).
    CMonitoring::getInstance().start();

    const int nResult = 0;
    CMonitoring::getInstance().stop();
    TIME_CALC("^^^^^^^^^ Exit process");
    CObjectsRegistrator::getInstance().destroy();
    return nResult;
}
