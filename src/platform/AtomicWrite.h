#pragma once

// Replaces a text file of the desktop's (mimeapps.list, our desktop entry) in one step: readers see the
// old file or the new one, never a half-written one.

#include <QByteArray>
#include <QString>

// Writes the bytes to strPath through a temporary file renamed over it, making the folder when missing;
// false (the old file untouched) when anything fails.
bool g_writeFileAtomically(const QString& strPath, const QByteArray& baData);
