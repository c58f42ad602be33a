#pragma once

// What the desktop session can tell about itself: the login name, volume geometry and the wallpaper.

#include <QString>

namespace platform
{
// The login name of the real user id; empty when the user database has no entry.
QString loginName();

// Fundamental block size of the file system holding the path, 0 when it cannot be queried.
int volumeBlockSize(const QString& strPath);

// Sets the desktop background where the desktop keeps it in a known setting (GNOME-like desktops through
// gsettings); false elsewhere, for a missing file or when a write fails. Style 0 stretches, 1 centres,
// 2 tiles; any other style keeps the desktop's current placement.
bool setWallpaper(const QString& strFile, int nStyle);
} // namespace platform
