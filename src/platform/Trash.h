#pragma once

// The desktop's trash, which plays the recycle bin: what the user removes from the folder tree goes there
// rather than away for good. Tests install a trash of their own, so that none ever reaches the real one.
// Any thread may call these.

#include <QString>

#include <functional>

namespace platform
{
// Moves the file or folder to the trash (QFile::moveToTrash); false when there is no trash for it (none
// on its volume, none the desktop can make) or the move failed, the file or folder then being untouched.
bool moveToTrash(const QString& strPath);
// Replaces the trash for the whole process; an empty function restores the desktop's.
void setTrashSource(std::function<bool(const QString&)> fnTrash);
} // namespace platform
