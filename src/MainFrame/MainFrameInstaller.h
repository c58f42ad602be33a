#pragma once

// The program's frames, filters and frame-bound commands meet the command bus here. CORE links none of the
// frame folders nor the image processing, so this library, built after all of them, registers with the
// command manager (and its frame manager) what they need: the frame creators, the filter-run factory and
// the handlers of the commands that call frame operations. main calls g_installMainFrame() once, on the GUI
// thread, after the command manager exists and before the first command.

void g_installMainFrame();
