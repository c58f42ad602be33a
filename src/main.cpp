// The main program's entry: start-up, event loop and shutdown are in MainFrame/Startup.

#include "MainFrame/Startup.h"

int main(int argc, char* argv[])
{
    return g_runTarimzel(argc, argv);
}
