#pragma once

// The program's compiled-in resources (pictures, masks, forms) sit in a static library, whose
// registration code the linker would drop as unreferenced. g_initResources registers every resource file
// of this folder; it is idempotent and thread-safe, and whoever serves resources calls it before use.
void g_initResources();
