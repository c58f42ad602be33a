#pragma once

// Whole-file advisory locks held across processes. They stand in for the system-wide named mutex that
// keeps two programs from writing one catalogue: the kernel drops the lock when the holder exits or is
// killed, and the descriptor is closed on exec, so programs the holder starts never inherit it.

#include <QString>

namespace platform
{
// Opens (creating) the file and takes an exclusive lock on it; with bWait false it gives up at once
// when another open file holds the lock. Returns the descriptor, or -1 on failure.
int lockFileExclusive(const QString& strPath, bool bWait);

// Releases the lock and closes the descriptor; -1 is ignored.
void unlockFile(int nDescriptor);
} // namespace platform
