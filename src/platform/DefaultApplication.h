#pragma once

// The program the desktop opens a file type with: the type's default in the mimeapps.list files, looked up
// in the desktop's order ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications,
// $XDG_DATA_DIRS/applications), shown by its desktop entry's Name[ru], else Name. Any thread; reads files
// each call, so a default the user changed a moment ago is seen at once.

#include <QString>

namespace platform
{
// The friendly name of the type's default program; empty when none is set or its entry cannot be found.
QString defaultApplicationName(const QString& strMimeType);
} // namespace platform
