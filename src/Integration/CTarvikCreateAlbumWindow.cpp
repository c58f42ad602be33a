/*
 * Refuses an empty name by leaving the dialog open and otherwise ends it with a result code; the
 * form lives as long as the dialog, so albumName() still works after exec() has returned.
 */
#include "CTarvikCreateAlbumWindow.h"

#include <QMessageBox>

#include "ui_CTarvikCreateAlbumWindow.h"

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "Settings/CSettings.h"

CTarvikCreateAlbumWindow::CTarvikCreateAlbumWindow(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CTarvikCreateAlbumWindowClass>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
}

CTarvikCreateAlbumWindow::~CTarvikCreateAlbumWindow() = default;

QString CTarvikCreateAlbumWindow::albumName() const
{
    return ui->le_AlbumName->text();
}

void CTarvikCreateAlbumWindow::on_pb_Create_clicked()
{
    // Only a zero-length text is refused; a single space passes and ends with 2.
    if (ui->le_AlbumName->text().isEmpty())
    {
        QMessageBox box(QMessageBox::Information, tr("Сообщение"), tr("Не задано название для альбома"),
                        QMessageBox::Ok, this);
        CCmdManager::runBox(box);
        return;
    }
    done(2);
}

void CTarvikCreateAlbumWindow::on_pb_Cancel_clicked()
{
    done(1);
}
