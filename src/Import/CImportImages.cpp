#include "CImportImages.h"

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "ui_CImportImages.h"
#include "QLM.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CImportImages::CImportImages(QWidget* pParent) : CMainWindow(pParent), m_pui(new Ui::MainWindow)
{
    // The form first: the kit's tuning reads the properties it sets (fonts, "settingName", "hidden").
    m_pui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_WND_IMPORT);
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_IMPORT));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Импорт фотографий"));
    // The signal comes from the import list's updater thread.
    VERIFY(g_connect(&CCmdManager::getInstance(), SIGNAL(signal_UpdateImport()), this, SLOT(slot_UpdateImport()),
                     Qt::QueuedConnection));
}

CImportImages::~CImportImages()
{
    delete m_pui;
}

bool CImportImages::init(QStringList& lstSources)
{
    return true;
}

void CImportImages::checkSourceExists() {}

void CImportImages::slot_UpdateImport()
{
    ++m_nUpdates;
}

void CImportImages::on_toolButton_selectall_clicked() {}

void CImportImages::on_toolButton_unselect_clicked() {}

void CImportImages::on_toolButton_load_clicked() {}

void CImportImages::on_pushButton_alb_mode_crt_clicked() {}

void CImportImages::on_pushButton_selectFolder_clicked() {}

void CImportImages::on_pb_FolderOut_clicked() {}
