#include "CWelcomeWindow.h"

#include "ui_CWelcomeWindow.h"

#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"

CWelcomeWindow::CWelcomeWindow(QWidget* parent) : QDialog(parent), m_pUi(std::make_unique<Ui::CWelcomeWindowClass>())
{
    // The form's pictures are resources.
    g_initResources();
    m_pUi->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    g_gui_tuneChilds(this, CSettings::SETTING_STARTUP);
    // The check box as the window last left it.
    CGuiStateRestore restore(this, CSettings::SETTING_STARTUP);
    setModal(true);
}

CWelcomeWindow::~CWelcomeWindow()
{
    // The start-up switch first: the saved state goes under the group's empty key and leaves it alone.
    CSettings::getInstance().setValue(CSettings::SETTING_STARTUP, QStringLiteral("subprop_show_welcom"),
                                      !m_pUi->ch_Show->isChecked());
    CGuiStateSave save(this, CSettings::SETTING_STARTUP);
}

void CWelcomeWindow::on_pb_AddPhoto_clicked()
{
    done(2);
}

void CWelcomeWindow::on_pb_Scan_clicked()
{
    done(3);
}
