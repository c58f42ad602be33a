/*
 * Fills the About form with its build number and year and shows it as a modal dialog. Clicked
 * links come back through _slot_openLink, which hands them to the platform layer.
 */
#include "CAboutDialog.h"

#include <QDate>
#include <QTextBrowser>
#include <QUrl>

#include "CGUIControls.h"
#include "CGuiTools.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_FrameAbout.h"

CAboutDialog::CAboutDialog(const QString& strTitle, int nYear) : QDialog(nullptr), m_pui(new Ui::FrameAbout)
{
    m_pui->setupUi(this);
    setModal(true);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    // The label's original text holds the place marker that arg fills.
    m_pui->label_descr->setText(g_labelOriginText(m_pui->label_descr).arg(c_nBuildNumber));
    m_pui->label_copyright->setText(g_labelOriginText(m_pui->label_copyright).arg(qMax(2010, nYear)));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(strTitle);
    // Every desktop request takes the platform's one road, so the links leave through it too.
    m_pui->textBrowser->setOpenExternalLinks(false);
    // Without this the text browser would try to load a clicked link as its own page;
    // anchorClicked is still emitted.
    m_pui->textBrowser->setOpenLinks(false);
    VERIFY(g_connect(m_pui->textBrowser, SIGNAL(anchorClicked(QUrl)), this, SLOT(_slot_openLink(QUrl))));
}

CAboutDialog::~CAboutDialog() = default;

void CAboutDialog::run(const QString& strTitle)
{
    CAboutDialog dialog(strTitle, QDate::currentDate().year());
    // exec returns once the dialog is closed, so the dialog can live on the stack.
    dialog.exec();
}

void CAboutDialog::_slot_openLink(const QUrl& url)
{
    platform::openInBrowser(url);
}
