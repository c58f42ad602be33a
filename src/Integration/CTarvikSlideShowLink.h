#pragma once

// The dialog that ends every finished photo upload: the album link, the slide-show link and the two
// codes that embed the slide-show player elsewhere, each with a copy button, and buttons that open the
// album and the slide show in the web browser. "Закрыть" gives 0.

#include <QDialog>
#include <memory>

namespace Ui
{
class CTarvikSlideShowLinkClass;
}

class CTarvikSlideShowLink : public QDialog
{
    Q_OBJECT

public:
    CTarvikSlideShowLink(const QString& strAlbumLink, const QString& strSiteCode, const QString& strForumCode,
                         const QString& strSlideShowLink, QWidget* parent);
    ~CTarvikSlideShowLink() override;

private slots:
    void on_pb_Close_clicked();
    void on_pb_copyAlbum_clicked();
    void on_pb_copyLink_clicked();
    void on_pb_copySite_clicked();
    void on_pb_copyLive_clicked();
    void on_pb_Album_clicked();
    void on_pb_SlideShow_clicked();

private:
    std::unique_ptr<Ui::CTarvikSlideShowLinkClass> ui;
    QString m_strSiteCode;
    QString m_strForumCode;
    QString m_strSlideShowLink;
    QString m_strAlbumLink;
};
