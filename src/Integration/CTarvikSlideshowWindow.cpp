/*
 * Asks for a slide show's name, starting from the caller's text, and reports the choice as the
 * dialog's result code, while the name is read from the field separately.
 */
#include "CTarvikSlideshowWindow.h"

#include "ui_CTarvikSlideshowWindow.h"

#include "CGUIControls.h"
#include "Settings/CSettings.h"

CTarvikSlideshowWindow::CTarvikSlideshowWindow(const QString& strName, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CTarvikSlideshowWindowClass>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    ui->le_SlideShowName->setText(strName);
}

CTarvikSlideshowWindow::~CTarvikSlideshowWindow() = default;

QString CTarvikSlideshowWindow::slideShowName() const
{
    return ui->le_SlideShowName->text();
}

void CTarvikSlideshowWindow::on_pb_Ok_clicked()
{
    // Differs from QDialog::Accepted, which is 1, so callers must compare with 2: a test for
    // non-zero would also take Cancel's 3.
    done(2);
}

void CTarvikSlideshowWindow::on_pb_Cancel_clicked()
{
    done(3);
}
