#pragma once

// The sign-in dialog of the account service: a login under a character filter and the service's rules,
// a password, "запомнить меня", the registration and reminder links and the reason the previous attempt
// failed. exec() gives 2 after a valid sign-in (the account settings written), 1 after "Отмена", 0 when the
// window was closed. The remembered password lives only in the desktop's secret store.

#include <QDialog>
#include <memory>

namespace Ui
{
class CTarvikAuthWindowClass;
}

class CTarvikAuthWindow : public QDialog
{
    Q_OBJECT

public:
    static const char* const LOGIN_HINT;

    CTarvikAuthWindow(QWidget* parent, const QString& strError);
    ~CTarvikAuthWindow() override;

    QString login() const;
    QString password() const;
    // The service's login rules on a text that passed the filter.
    static bool isLoginValid(const QString& strLogin);

private slots:
    void on_pb_Login_clicked();
    void on_pb_Cancel_clicked();
    void slot_LoginChanged(const QString& strText);
    void slot_PasswordChanged(const QString& strText);
    void slot_linkActivated(const QString& strLink);

private:
    void _showLoginHint();
    bool _isLoginValid() const;
    bool _updateLoginButton();

    std::unique_ptr<Ui::CTarvikAuthWindowClass> ui;
    QString m_sLogin;
};
