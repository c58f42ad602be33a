#pragma once

// The commands that switch and fill the frames and open the shell's windows over them: back to the
// browser (1, 2, 3), the viewer, editor and slide show on an open request (4 to 7), the welcome window (9),
// the print frame (11), the settings, properties and rename dialogs (13, 26, 33), the browser's tag filter
// text, history, refresh, tag and folder selection (16, 18, 19, 2002, 2003), the current frame's keyboard
// actions (29) and the last-frame question (38). Registered with the command bus by the main frame
// installer. GUI thread.
//
// Modal windows run through a runner that tests replace, so that no test waits on exec(); the welcome
// window's scan answer reaches the tray icon and the folder watcher through two more replaceable calls.

#include <functional>

class QDialog;

struct SFrameCommandHooks
{
    // Runs a prepared modal window and gives its result; empty: exec().
    std::function<int(QDialog& dialog)> fnRunDialog;
    // The scan answer of the welcome window; empty: the tray icon's hint, then the watcher's scanner.
    std::function<void()> fnScannerHint;
    std::function<void()> fnToggleScanner;
};

// Replaces the hooks (an empty record restores the program's own).
void g_setFrameCommandHooks(SFrameCommandHooks hooks);

// Registers the commands' handlers with the command manager.
void g_installFrameCommands();
