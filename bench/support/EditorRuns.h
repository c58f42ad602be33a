#pragma once

// What the editor benchmarks share: the program's services an editor window needs (its first opening
// seen, the filter runs, the apply window, the picture and frame commands), on top of the image-processor
// benchmarks' start (support/ProcessorRuns.h).

#include "CCmdManager.h"
#include "Gui/CDialogProgress.h"
#include "MainFrame/CFilterRunFactory.h"
#include "MainFrame/CPictureCommands.h"
#include "MainFrame/FrameCommands.h"
#include "Settings/CSettings.h"

namespace tz::bench
{
inline void prepareEditorServices()
{
    CSettings::getInstance().setValue(CSettings::SETTING_SEEN_EDITOR, QString(), true);
    CCmdManager::getInstance().setFilterRunFactory(&g_filterRunFactory());
    CProgressDialog::registerAsProgressWindow();
    CPictureCommands::install();
    g_installFrameCommands();
}
} // namespace tz::bench
