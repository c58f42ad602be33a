#pragma once

// The frame classes by number, registered with the frame manager: every frame top-level and parentless.

#include <QWidget>

#include "QLM.h"

// A new frame of that number, null for a number without a frame class.
QWidget* g_createFrame(QLM::FRAMEID eId);
// Registers g_createFrame for the nine frame numbers.
void g_installFrameCreators();
