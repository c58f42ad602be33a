#pragma once

// Durability of replaced files: a picture written through a scratch file is forced to the disk before it is
// renamed over the original, and the folder after the rename, so that a crash leaves either the old or the
// new picture and never an empty one.

#include <QString>

// Flushes the file or folder at strPath to the disk; false when it cannot be opened or synced.
bool g_syncFileToDisk(const QString& strPath);
