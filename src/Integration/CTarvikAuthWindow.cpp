/*
 * Asks for a login and a password and checks them before the dialog ends with success. The
 * constructor fills the fields from the settings and the secret store. From then on each edit of
 * the login passes a character filter, and m_sLogin holds the last text accepted, to which a
 * refused edit returns. The full login rules are tested only on the click, which also writes or
 * clears the remembered account.
 */
#include "CTarvikAuthWindow.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QToolTip>

#include "ui_CTarvikAuthWindow.h"

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "Settings/ServiceEndpoints.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
const char* const c_szLogin = "tv_setting_login";
const char* const c_szPassword = "tv_setting_password";
const char* const c_szRemember = "tv_setting_remember";

QString linkText(const QString& strPath, const QString& strText)
{
    const QUrl url = ServiceEndpoints::address(ServiceEndpoints::Host::Vorna, strPath);
    // Both values go in through one arg() call. With a second call, an escape in the address such
    // as %2F would be read as the marker %2. The address is HTML-escaped because its "&" stands
    // inside an attribute.
    return QStringLiteral("<a href=\"%1\"><span style=\"color:rgb(4,42,143);\">%2</span></a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), strText);
}

// The password the dialog starts with: the secret behind the stored reference, or an earlier store's clear
// value, which moves into the secret store at once (or is emptied where there is none).
QString storedPassword()
{
    CSettings& store = CSettings::getInstance();
    const QString strStored = store.value(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szPassword)).toString();
    if (strStored.isEmpty())
        return QString();
    const QString strSecret = store.accountPassword();
    if (!strSecret.isEmpty())
        return strSecret;
    // The settings hold this reference in place of a password kept in the secret store. Without
    // the comparison the reference itself would be taken for an old clear password and stored as
    // one.
    static const QString strReference = QString::fromLatin1(QByteArray("secret-store:tv_setting_password").toBase64());
    if (strStored == strReference)
        return QString();  // the store lacks it or did not answer
    store.keepAccountPassword(strStored);
    return strStored;
}
} // namespace

const char* const CTarvikAuthWindow::LOGIN_HINT =
    "В логине допускаются только латинские\nбуквы. Пароль должен содержать\nот 4 до 20 символов, в нем допускаются:\n"
    "латинские буквы, цифры, символы\n! @ $ % ^ & * ( ) _ - +. Пароль не может\nсовпадать с логином.";

CTarvikAuthWindow::CTarvikAuthWindow(QWidget* parent, const QString& strError)
    : QDialog(parent), ui(std::make_unique<Ui::CTarvikAuthWindowClass>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    ui->label_5->setText(linkText(QStringLiteral("/vorna?mode=register"), tr("регистрация")));
    ui->label_3->setText(linkText(QStringLiteral("/vorna?mode=remember"), tr("забыли пароль?")) + QStringLiteral("<br>"));
    VERIFY(g_connect(ui->label_5, SIGNAL(linkActivated(QString)), this, SLOT(slot_linkActivated(QString))));
    VERIFY(g_connect(ui->label_3, SIGNAL(linkActivated(QString)), this, SLOT(slot_linkActivated(QString))));

    CSettings& store = CSettings::getInstance();
    ui->le_Login->setText(store.value(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szLogin)).toString());
    // The stored login is set before the signal is connected, so it skips the filter and becomes
    // the first text to return to.
    m_sLogin = ui->le_Login->text();
    VERIFY(g_connect(ui->le_Login, SIGNAL(textChanged(QString)), this, SLOT(slot_LoginChanged(QString))));
    VERIFY(g_connect(ui->le_Password, SIGNAL(textChanged(QString)), this, SLOT(slot_PasswordChanged(QString))));
    // Read once here: the secret store may take up to its time-out.
    ui->le_Password->setText(storedPassword());
    ui->ch_Remember->setChecked(store.value(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szRemember)).toBool());
    ui->le_Login->setCursorPosition(0);
    if (strError.isEmpty())
        ui->label_error->hide();
    else
        ui->label_error->setText(QStringLiteral("<b><font color=red>") + strError + QStringLiteral("</font></b>"));
    // The dialog follows its layout's size hint, so it takes no room for the error line when that
    // is hidden.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    _updateLoginButton();
}

CTarvikAuthWindow::~CTarvikAuthWindow() = default;

QString CTarvikAuthWindow::login() const
{
    return ui->le_Login->text();
}

QString CTarvikAuthWindow::password() const
{
    return ui->le_Password->text();
}

void CTarvikAuthWindow::slot_LoginChanged(const QString& strText)
{
    // Accepts the visible ASCII characters, without the space; an empty text passes too, so the
    // field can be cleared.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[!-~]*")));
    if (re.match(strText).hasMatch())
    {
        QToolTip::hideText();
        m_sLogin = strText;
        _updateLoginButton();
        return;
    }
    const int nCursor = ui->le_Login->cursorPosition();
    {
        // Restoring the text must not call this slot again. The button needs no update, as the
        // text is again the one it was last set for.
        const QSignalBlocker blocker(ui->le_Login);
        ui->le_Login->setText(m_sLogin);
    }
    // setText() moves the cursor to the end, so it is put back, within the shorter text: a refused
    // fifth character after "ivan" leaves it at 5, which becomes 4.
    ui->le_Login->setCursorPosition(qMin(nCursor, int(m_sLogin.size())));
    _showLoginHint();
}

void CTarvikAuthWindow::slot_PasswordChanged(const QString& strText)
{
    _updateLoginButton();
}

void CTarvikAuthWindow::slot_linkActivated(const QString& strLink)
{
    platform::openInBrowser(QUrl(strLink, QUrl::StrictMode));
}

void CTarvikAuthWindow::_showLoginHint()
{
    const QPoint pt = mapToGlobal(ui->le_Login->pos() + QPoint(0, 10));
    QToolTip::showText(pt, tr(LOGIN_HINT), this);
}

bool CTarvikAuthWindow::isLoginValid(const QString& strLogin)
{
    if (strLogin.isEmpty())
        return false;
    // Dots and hyphens may not stand next to each other: "a-b.c" passes, "a.-b" does not.
    for (const char* szPair : {"--", "..", "-.", ".-"})
        if (strLogin.contains(QLatin1String(szPair)))
            return false;
    static const QRegularExpression reFirst(QRegularExpression::anchoredPattern(QStringLiteral("^[A-Za-z].*$")));
    static const QRegularExpression reLast(QRegularExpression::anchoredPattern(QStringLiteral("^.*[A-Za-z0-9]$")));
    // The first character must be a letter and the last a letter or digit: "ab1" passes, "1ab" and
    // "ab-" fail. A single letter passes here, but the button asks for two characters.
    return reFirst.match(strLogin).hasMatch() && reLast.match(strLogin).hasMatch();
}

bool CTarvikAuthWindow::_isLoginValid() const
{
    return isLoginValid(m_sLogin);
}

bool CTarvikAuthWindow::_updateLoginButton()
{
    // Only a coarse test while typing: a login such as "1ab" enables the button, and the click
    // then answers with the hint.
    const bool bOn = ui->le_Login->text().size() >= 2 && !ui->le_Password->text().isEmpty();
    ui->pb_Login->setEnabled(bOn);
    return bOn;
}

void CTarvikAuthWindow::on_pb_Login_clicked()
{
    if (ui->le_Login->text().isEmpty() || !_isLoginValid())
    {
        _showLoginHint();
        return;
    }
    if (ui->le_Password->text().isEmpty())
    {
        QMessageBox box(QMessageBox::Information, tr("Сообщение"), tr("Не задан пароль"), QMessageBox::Ok, this);
        CCmdManager::runBox(box);
        return;
    }
    CSettings& store = CSettings::getInstance();
    const bool bRemember = ui->ch_Remember->isChecked();
    // Nothing is stored until both checks have passed. The tick itself is written either way, so
    // the next dialog starts with the same choice.
    store.setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szRemember), bRemember);
    if (bRemember)
    {
        store.setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szLogin), ui->le_Login->text());
        store.keepAccountPassword(ui->le_Password->text());
    }
    else
    {
        // Without the tick the login kept from an earlier sign-in is cleared as well. The caller
        // still gets the typed values from login() and password(), which read the fields.
        store.setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szLogin), QString());
        store.keepAccountPassword(QString());
    }
    done(2);
}

void CTarvikAuthWindow::on_pb_Cancel_clicked()
{
    done(1);
}
