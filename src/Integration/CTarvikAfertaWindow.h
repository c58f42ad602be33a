#pragma once

// The welcome dialog for an account that has no page on the photo-hosting service yet: what the service
// offers, a button that opens the account service's sign-in page with a return path to the offer page in
// the web browser, and the choice to continue the upload (2) or give up (1); a close gives 0. It does not
// check that a page was made.

#include <QDialog>
#include <QUrl>
#include <memory>

namespace Ui
{
class CTarvikAfertaWindowClass;
}

class CTarvikAfertaWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CTarvikAfertaWindow(QWidget* parent);
    ~CTarvikAfertaWindow() override;

    // The account service's sign-in page returning to the photo host's offer page, which returns to the
    // user's page: both return paths encoded, the inner one twice.
    static QUrl offerAddress();

private slots:
    void on_pb_Create_clicked();
    void on_pb_Continue_clicked();
    void on_pb_Cancel_clicked();

private:
    std::unique_ptr<Ui::CTarvikAfertaWindowClass> ui;
};
