/*
 * Shows the three texts of a finished upload in line edits and copies or opens them on demand. The
 * copy slots read the fields back, so the clipboard gets what the field holds at that moment.
 * Opening the page uses m_link instead, the address kept from the constructor.
 */
#include "CPeltoWindow.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

#include "ui_CPeltoWindow.h"

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "Settings/CSettings.h"

CPeltoWindow::CPeltoWindow(const QString& strDownloadLink, const QString& strHtmlCode, const QString& strForumCode,
                           QWidget* parent)
    : QDialog(parent), m_pUi(std::make_unique<Ui::CPeltoWindowClass>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // No connect() call binds the button slots: setupUi() finds them by name, so a renamed button
    // or slot loses its click.
    m_pUi->setupUi(this);
    // The hint's close button binds to its key among the hint settings.
    g_gui_tuneChilds(this, CSettings::SETTING_HINTS);
    m_pUi->le_linkDownload->setText(strDownloadLink);
    m_pUi->le_linkWeb->setText(strHtmlCode);
    m_pUi->le_linkForum->setText(strForumCode);
    // setText() leaves the cursor at the end, where a long link would show its tail; position 0
    // shows its start.
    for (QLineEdit* pEdit : {m_pUi->le_linkDownload, m_pUi->le_linkForum, m_pUi->le_linkWeb})
        pEdit->setCursorPosition(0);
    m_link = strDownloadLink;
}

CPeltoWindow::~CPeltoWindow() = default;

void CPeltoWindow::on_pb_copyForum_clicked()
{
    QGuiApplication::clipboard()->setText(m_pUi->le_linkForum->text(), QClipboard::Clipboard);
}

void CPeltoWindow::on_pb_copyWeb_clicked()
{
    QGuiApplication::clipboard()->setText(m_pUi->le_linkWeb->text(), QClipboard::Clipboard);
}

void CPeltoWindow::on_pb_copyDownload_clicked()
{
    QGuiApplication::clipboard()->setText(m_pUi->le_linkDownload->text(), QClipboard::Clipboard);
}

void CPeltoWindow::on_pb_Close_clicked()
{
    done(0);
}

void CPeltoWindow::on_pb_openLink_clicked()
{
    // The link comes from the service's answer: only a web page goes to the desktop's handler, never a
    // file or another program's scheme.
    const QUrl url(m_link, QUrl::StrictMode);
    const QString strScheme = url.scheme().toLower();
    const bool bWeb = url.isValid() && !url.host().isEmpty() &&
                      (strScheme == QLatin1String("http") || strScheme == QLatin1String("https"));
    if (bWeb && QDesktopServices::openUrl(url))
        return;
    QMessageBox box(QMessageBox::Information, tr("Пелто"), tr("Не удалось открыть ссылку"), QMessageBox::Ok, this);
    CCmdManager::runBox(box);
}
