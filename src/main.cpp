// The main program's entry: start-up, event loop and shutdown are in MainFrame/Startup.

#include "MainFrame/Startup.h"
#include "platform/ProcessMemory.h"

int main(int argc, char* argv[])
{
    platform::keepFreedPictureMemory();
    return g_runTarimzel(argc, argv);
}
