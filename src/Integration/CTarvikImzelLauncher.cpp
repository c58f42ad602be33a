/*
 * Shows a picture with a question and turns its three buttons into exec() results. Callers go
 * through create(), which asks a replaceable factory first and otherwise builds the real dialog;
 * either way the caller owns the object it gets.
 */
#include "CTarvikImzelLauncher.h"

#include "ui_CTarvikImzelLauncher.h"

#include "CGUIControls.h"
#include "Settings/CSettings.h"

namespace
{
CTarvikImzelLauncher::FFactory& factory()
{
    // Built on first use, so setFactory() works even from another file's static initializer;
    // create() reads and setFactory() writes this same object.
    static CTarvikImzelLauncher::FFactory s_fnFactory;
    return s_fnFactory;
}
} // namespace

CTarvikImzelLauncher::CTarvikImzelLauncher(const QPixmap& picture, const QString& strQuestion, const QString& strTitle,
                                           QWidget* pParent)
    : QDialog(pParent), ui(std::make_unique<Ui::CTarvikImzelLauncherClass>()), m_picture(picture), m_strQuestion(strQuestion)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    setWindowTitle(strTitle);
    ui->label->setText(QString());
    ui->label->setPixmap(picture);
    ui->label_2->setText(strQuestion);
}

CTarvikImzelLauncher::~CTarvikImzelLauncher() = default;

// A virtual step between the caller and QDialog, so that an object from the factory can answer
// without showing a window.
int CTarvikImzelLauncher::exec()
{
    return QDialog::exec();
}

bool CTarvikImzelLauncher::isRememberChecked() const
{
    return ui->checkBox->isChecked();
}

void CTarvikImzelLauncher::on_pb_AutoUpload_clicked()
{
    done(1);
}

void CTarvikImzelLauncher::on_pb_ManualUpload_clicked()
{
    done(2);
}

void CTarvikImzelLauncher::on_pb_Cancel_clicked()
{
    done(0);
}

std::unique_ptr<CTarvikImzelLauncher> CTarvikImzelLauncher::create(const QPixmap& picture, const QString& strQuestion,
                                                                   const QString& strTitle, QWidget* pParent)
{
    if (factory())
        return factory()(picture, strQuestion, strTitle, pParent);
    return std::make_unique<CTarvikImzelLauncher>(picture, strQuestion, strTitle, pParent);
}

void CTarvikImzelLauncher::setFactory(FFactory fnFactory)
{
    factory() = std::move(fnFactory);
}
