#pragma once

// The folder-monitor program's run: the catalogue in monitor mode, the watch of the main program (which
// opens the catalogue and the folder watcher when the main program is closed, and steps aside while it
// runs), the answers to connected cameras and to arriving drives, and the event loop until SIGTERM, SIGHUP or SIGINT. Returns the
// process's exit code. GUI thread, with the application object made. fnLaunchHeld (tests) keeps a drive's
// pending launch waiting while it answers true.

#include <functional>

int g_runImzelwatch(std::function<bool()> fnLaunchHeld = {});
