#pragma once

// The services the browser's menus need: the process's catalogue opened as the main program opens it (a
// catalogue search must run in full, which the monitor program's catalogue does not) and the settings
// store initialised over it.

#include "DB/COvideraDB.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace tz::test
{
inline bool prepareBrowserServices()
{
    if (!TWindowsSingleton<COvideraDB>::getInstance().isOpened())
        return false;
    CSettings& settings = CSettings::getInstance();
    if (!settings.isInitialised())
        settings.init(static_cast<unsigned long>(CTimeCalc::tickCount()));
    return settings.isInitialised();
}
} // namespace tz::test
