#pragma once

// The window that ends an archive upload: the archive reached the file-hosting service, and here are its
// download-page link, the anchor for a blog and the forum code, each with its own copy button, and a
// button that opens the download page. A hint panel at the bottom can be closed for good.

#include <QDialog>
#include <memory>

namespace Ui
{
class CPeltoWindowClass;
}

class CPeltoWindow : public QDialog
{
    Q_OBJECT

public:
    CPeltoWindow(const QString& strDownloadLink, const QString& strHtmlCode, const QString& strForumCode, QWidget* parent);
    ~CPeltoWindow() override;

private slots:
    void on_pb_copyForum_clicked();
    void on_pb_copyWeb_clicked();
    void on_pb_copyDownload_clicked();
    void on_pb_Close_clicked();
    void on_pb_openLink_clicked();

private:
    std::unique_ptr<Ui::CPeltoWindowClass> m_pUi;
    QString m_link;
};
