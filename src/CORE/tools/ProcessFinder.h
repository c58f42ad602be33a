#pragma once

// The folder monitor waits on the main program's process while it runs: it finds it by the executable's
// name ("tarimzel") and waits on the handle until that process ends. A handle that is not valid means that
// no such process runs.

#include <QString>

#include "platform/ProcessFinder.h"

inline platform::CProcessHandle g_openProcessThread(const QString& strExeName)
{
    return platform::openProcessByName(strExeName);
}
