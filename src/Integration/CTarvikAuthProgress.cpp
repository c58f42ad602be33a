/*
 * Shows a waiting window and turns a click on Cancel or a close into one signal. A single-shot
 * timer enables the button; a close does not depend on it and calls the same slot directly.
 */
#include "CTarvikAuthProgress.h"

#include <QCloseEvent>

#include "ui_CTarvikAuthProgress.h"

#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CTarvikAuthProgress::CTarvikAuthProgress(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CTarvikAuthProgressClass>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    ui->pb_Cancel->setEnabled(false);
    VERIFY(g_connect(&m_timer, SIGNAL(timeout()), this, SLOT(slot_timer())));
    m_timer.setInterval(500);
    m_timer.setSingleShot(true);
    m_timer.start();
}

CTarvikAuthProgress::~CTarvikAuthProgress() = default;

void CTarvikAuthProgress::setText(const QString& strText)
{
    ui->label->setText(strText);
}

QString CTarvikAuthProgress::text() const
{
    return ui->label->text();
}

void CTarvikAuthProgress::slot_timer()
{
    ui->pb_Cancel->setEnabled(true);
}

void CTarvikAuthProgress::on_pb_Cancel_clicked()
{
    if (m_bCanceled)
        return;
    // Set before the signal, so a slot that closes the window at once does not cause a second one
    // through closeEvent(). The click itself leaves the window open.
    m_bCanceled = true;
    emit signal_Cancel();
}

void CTarvikAuthProgress::closeEvent(QCloseEvent* pEvent)
{
    if (!m_bCanceled)
        on_pb_Cancel_clicked();
    QDialog::closeEvent(pEvent);
}
