#pragma once

// The folder-monitor program's run: the catalogue in monitor mode, the watch of the main program (which
// opens the catalogue and the folder watcher when the main program is closed, and steps aside while it
// runs), the answer to connected cameras, and the event loop until SIGTERM, SIGHUP or SIGINT. Returns the
// process's exit code. GUI thread, with the application object made.

int g_runImzelwatch();
