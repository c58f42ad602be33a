#pragma once

// What the undo history needs around it in tests and benchmarks: the catalogue (per-picture locks,
// rewrite marks) and the settings store (the run's temporary folder), opened once per process, and a
// picture item whose file is a path of the test's choosing.

#include <QString>

#include "Items/CImageItem.h"
#include "tools/TIfaceContainer.h"

namespace tz::test
{
// Opens the catalogue singleton (as the folder-monitor would, without the named lock) and initialises the
// settings store, once per process. False when either is not usable.
bool prepareUndoServices();

// A picture item of a new id whose full path is strPath, without a catalogue row.
TIfaceContainer<CImageItem> filePicture(const QString& strPath);
} // namespace tz::test
