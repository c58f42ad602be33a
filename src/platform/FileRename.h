#pragma once

// Renaming a file or directory without ever replacing what is at the target. rename(2) silently replaces
// an empty directory or any file, which would lose the user's data when two folders meet; the folder
// editing needs the refusal that the kernel gives atomically with RENAME_NOREPLACE.

#include <QString>

namespace platform
{
enum RENAME_RESULT
{
    RR_OK = 0,
    RR_TARGET_EXISTS = 1, // something is at the target already; nothing was moved
    RR_FAILED = 2,        // any other refusal (permissions, a missing source, another file system)
};

RENAME_RESULT renameNoReplace(const QString& strFrom, const QString& strTo);
} // namespace platform
