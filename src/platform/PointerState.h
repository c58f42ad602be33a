#pragma once

// Where the pointer is and which mouse buttons are down, asked of the window system at the moment of the
// call rather than taken from the last event (a button released outside the window still counts as
// released). Tests put a fake in place. GUI thread.

#include <QPoint>
#include <functional>

struct SPointerState
{
    QPoint ptGlobal;             // the cursor in global coordinates
    Qt::MouseButtons buttons;    // the buttons held down now
};

SPointerState g_pointerState();
// Replaces the window system's answer while set; an empty function restores it.
void g_setPointerStateSource(std::function<SPointerState()> source);
