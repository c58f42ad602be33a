#pragma once

// Sizes that a desktop's theme would give for window parts. Linux desktops publish no menu height of
// their own, so the menu bar keeps the classic height of 20 device-independent pixels; the call never
// fails. GUI thread.

int g_systemMenuHeight();
