#pragma once

// The screen rectangle of the window in front, whoever owns it: one of our own windows when the program is
// active, else the window manager's active window on X11. Without an answer (Wayland, no window manager,
// no such atom) nothing is known, as when the system refuses to tell. Tests put a fake in place. GUI thread.

#include <QRect>

#include <functional>
#include <optional>

std::optional<QRect> g_foregroundWindowRect();
// Replaces the window system's answer while set; an empty function restores it.
void g_setForegroundWindowSource(std::function<std::optional<QRect>()> source);
