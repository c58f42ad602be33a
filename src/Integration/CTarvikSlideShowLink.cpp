/*
 * Holds four ready strings in a dialog and hands them out on request: the copy slots put one on
 * the clipboard, the open slots pass one to the web browser. The slots read the members kept by
 * the constructor, not the form's fields, so editing a field changes nothing that is copied or
 * opened.
 */
#include "CTarvikSlideShowLink.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QUrl>

#include "ui_CTarvikSlideShowLink.h"

#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"

namespace
{
void copyText(const QString& strText)
{
    QGuiApplication::clipboard()->setText(strText, QClipboard::Clipboard);
}
} // namespace

CTarvikSlideShowLink::CTarvikSlideShowLink(const QString& strAlbumLink, const QString& strSiteCode,
                                           const QString& strForumCode, const QString& strSlideShowLink, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CTarvikSlideShowLinkClass>()), m_strSiteCode(strSiteCode),
      m_strForumCode(strForumCode), m_strSlideShowLink(strSlideShowLink), m_strAlbumLink(strAlbumLink)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    ui->le_album->setText(strAlbumLink);
    ui->te_link->setPlainText(strSiteCode);
    ui->te_blog->setPlainText(strForumCode);
    ui->le_link->setText(strSlideShowLink);
    ui->te_link->moveCursor(QTextCursor::Start);
    ui->te_blog->moveCursor(QTextCursor::Start);
    // QLineEdit::setText leaves the cursor at the end, so a link wider than its field would show
    // its tail; position 0 brings the beginning into view.
    ui->le_album->setCursorPosition(0);
    ui->le_link->setCursorPosition(0);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
}

// Defined here because the unique_ptr must see the complete Ui class to delete it, and the header
// only declares it.
CTarvikSlideShowLink::~CTarvikSlideShowLink() = default;

void CTarvikSlideShowLink::on_pb_Close_clicked()
{
    done(0);
}

void CTarvikSlideShowLink::on_pb_copyAlbum_clicked()
{
    copyText(m_strAlbumLink);
}

void CTarvikSlideShowLink::on_pb_copyLink_clicked()
{
    copyText(m_strSlideShowLink);
}

void CTarvikSlideShowLink::on_pb_copySite_clicked()
{
    copyText(m_strSiteCode);
}

void CTarvikSlideShowLink::on_pb_copyLive_clicked()
{
    copyText(m_strForumCode);
}

void CTarvikSlideShowLink::on_pb_Album_clicked()
{
    // StrictMode makes a malformed link an invalid QUrl instead of letting Qt correct it.
    platform::openInBrowser(QUrl(m_strAlbumLink, QUrl::StrictMode));
}

void CTarvikSlideShowLink::on_pb_SlideShow_clicked()
{
    platform::openInBrowser(QUrl(m_strSlideShowLink, QUrl::StrictMode));
}
