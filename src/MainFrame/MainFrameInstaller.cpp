#include "MainFrameInstaller.h"

#include "CCmdManager.h"
#include "CFilterRunFactory.h"
#include "CPictureCommands.h"
#include "FrameCommands.h"
#include "FrameCreators.h"
#include "Gui/CDialogProgress.h"
#include "ImportCommands.h"
#include "Import/CImportSettingsWindow.h"

void g_installMainFrame()
{
    g_installFrameCreators();
    CCmdManager::getInstance().setFilterRunFactory(&g_filterRunFactory());
    // Each group of frame-bound commands registers its handlers (CCmdManager::setCommandHandler) from its
    // own file of this folder; add its call below.
    g_installFrameCommands();
    CPictureCommands::install();
    g_installImportCommands();
    // The provider's album creation and command 28 open the album properties dialog.
    g_installAlbumDialogs();
    // The frames' progress windows come from the widget kit.
    CProgressDialog::registerAsProgressWindow();
}
