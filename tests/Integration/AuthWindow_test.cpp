/*
 * Drives the sign-in dialog in this process, with a secret store held in memory in place of the
 * desktop's. The fixture installs that store and blanks three account settings before a case
 * builds its dialog, because the dialog fills its fields from settings and store while it is being
 * constructed. The cases then type, click or close, and compare the dialog's state, the settings
 * and the store's map. Message boxes and opened links are read back from lists that two helper
 * members fill.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "CCmdManager.h"
#include "Integration/CTarvikAuthWindow.h"
#include "Settings/CSettings.h"
#include "support/ServiceFixtures.h"
#include "platform/DesktopLaunch.h"
#include "platform/SecretStore.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/CLogger.h"

namespace
{
CSettings& store()
{
    return tz::test::initialisedSettings();
}

// Keeps secrets in a plain map, so a case can look at what the dialog stored and can switch the
// store off to see how the dialog copes with a refusal.
class CMemorySecrets : public ISecretStore
{
public:
    // Cleared by a case to make writing and reading fail; deleting still works on the map.
    bool bAvailable = true;
    QMap<QString, QString> map;
    bool writeSecret(const QString& strKey, const QString& strSecret) override
    {
        if (!bAvailable)
            return false;
        map[strKey] = strSecret;
        return true;
    }
    bool readSecret(const QString& strKey, QString& strSecret) override
    {
        // An unavailable store and an unknown key look alike to the caller: false, with strSecret
        // left as it was.
        if (!bAvailable || !map.contains(strKey))
            return false;
        // Reached only for a key that is present, so the map's operator[] cannot add an empty
        // entry as a side effect of reading.
        strSecret = map[strKey];
        return true;
    }
    // The map returns how many entries it removed, so deleting an absent key gives false.
    bool deleteSecret(const QString& strKey) override { return map.remove(strKey) > 0; }
};

// Types the text a character at a time, as the keyboard would (any script, tab included).
void typeText(QWidget* pWidget, const QString& strText)
{
    for (const QChar ch : strText)
    {
        // Tab and space carry their real key codes because widgets may act on the code; other
        // characters go with code 0 and are known by their text alone, which is how a Cyrillic
        // letter can be sent.
        const int nKey = ch == QLatin1Char('\t') ? int(Qt::Key_Tab) : (ch == QLatin1Char(' ') ? int(Qt::Key_Space) : 0);
        QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier, QString(ch));
        // sendEvent delivers before it returns, so a caller can check the text and the button
        // straight after typing.
        QApplication::sendEvent(pWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, nKey, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pWidget, &release);
    }
}

QString account(const char* szKey)
{
    return store().value(CSettings::SETTING_ACCOUNT, QString::fromLatin1(szKey)).toString();
}

void setAccount(const char* szKey, const QVariant& value)
{
    store().setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(szKey), value);
}

class AuthWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the account settings are touched, so that nothing below runs against
        // the desktop's own store.
        store().setSecretStore(&m_secrets);
        setAccount("tv_setting_login", QString());
        setAccount("tv_setting_password", QString());
        setAccount("tv_setting_remember", false);
    }
    void TearDown() override
    {
        setAccount("tv_setting_login", QString());
        setAccount("tv_setting_password", QString());
        setAccount("tv_setting_remember", false);
        // m_secrets is destroyed with the fixture, and the settings object outlives it, so the
        // pointer has to be taken back here.
        store().setSecretStore(nullptr);
    }
    // Finds a control by object name and gives null when there is none; the cases use the result
    // without checking it.
    template <class T>
    static T* child(QWidget& w, const char* szName)
    {
        return w.findChild<T*>(QString::fromLatin1(szName));
    }
    CMemorySecrets m_secrets;
    tz::test::CBoxTexts m_boxes;
    // A reference into m_boxes, so it must stay declared after it: members are initialised in the
    // order of declaration. The same holds for the pair below.
    QStringList& m_lstBoxes = m_boxes.texts;
    tz::test::COpenedLinks m_opened;
    QList<QUrl>& m_lstOpened = m_opened.urls;
};
} // namespace

TEST_F(AuthWindow, Form)
{
    CTarvikAuthWindow dialog(nullptr, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Вход в Тарвик"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    // The layout settles the sizes when the window is shown, so the measurements come after this.
    dialog.show();
    EXPECT_EQ(dialog.width(), 405);
    auto* pLogin = child<QLineEdit>(dialog, "le_Login");
    auto* pPassword = child<QLineEdit>(dialog, "le_Password");
    for (QLineEdit* pEdit : {pLogin, pPassword})
    {
        EXPECT_EQ(pEdit->size(), QSize(191, 23));
        EXPECT_EQ(pEdit->maxLength(), 100);
    }
    EXPECT_EQ(pPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(child<QPushButton>(dialog, "pb_Login")->isDefault());
    EXPECT_EQ(child<QPushButton>(dialog, "pb_Login")->text(), QStringLiteral("Войти"));
    EXPECT_EQ(child<QPushButton>(dialog, "pb_Cancel")->text(), QStringLiteral("Отмена"));
    EXPECT_GE(child<QPushButton>(dialog, "pb_Cancel")->minimumWidth(), 91);
    EXPECT_EQ(child<QLabel>(dialog, "label_6")->text(), QStringLiteral("Логин"));
    EXPECT_EQ(child<QLabel>(dialog, "label_7")->text(), QStringLiteral("Пароль"));
    for (QWidget* pWidget : dialog.findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(pWidget) || qobject_cast<QLineEdit*>(pWidget) || qobject_cast<QAbstractButton*>(pWidget))
        {
            // The walk covers labels, line edits and buttons of every kind, the check box
            // included, so a control added without the property fails here under its own name.
            EXPECT_TRUE(pWidget->property("fixFont").toBool()) << pWidget->objectName().toStdString();
        }
    EXPECT_EQ(pLogin->cursorPosition(), 0);
    // No error row: a window shorter by its height.
    const int nShort = dialog.height();
    CTarvikAuthWindow withError(nullptr, QStringLiteral("Сервер не отвечает."));
    withError.show();
    // The caller passes plain text; the dialog adds the bold red markup itself.
    EXPECT_EQ(child<QLabel>(withError, "label_error")->text(), QStringLiteral("<b><font color=red>Сервер не отвечает.</font></b>"));
    EXPECT_GT(withError.height(), nShort);
    // The error label exists in a dialog without an error too, only hidden, which is why it can be
    // looked up here.
    EXPECT_FALSE(child<QLabel>(dialog, "label_error")->isVisible());
}

TEST_F(AuthWindow, CharacterFilterAndButton)
{
    // A space, a Cyrillic letter and a tab are each refused as the first character, in a fresh
    // dialog each time.
    for (const QString& strBad : {QStringLiteral(" "), QStringLiteral("ж"), QStringLiteral("\t")})
    {
        CTarvikAuthWindow dialog(nullptr, QString());
        dialog.show();
        auto* pLogin = child<QLineEdit>(dialog, "le_Login");
        pLogin->setFocus();
        typeText(pLogin, strBad);
        EXPECT_TRUE(pLogin->text().isEmpty());
        EXPECT_FALSE(child<QPushButton>(dialog, "pb_Login")->isEnabled());
    }
    CTarvikAuthWindow dialog(nullptr, QString());
    dialog.show();
    auto* pLogin = child<QLineEdit>(dialog, "le_Login");
    auto* pPassword = child<QLineEdit>(dialog, "le_Password");
    auto* pButton = child<QPushButton>(dialog, "pb_Login");
    typeText(pPassword, QStringLiteral("pw"));
    typeText(pLogin, QStringLiteral("a"));
    // With a password present, one letter of login is still too short; the second one enables the
    // button.
    EXPECT_FALSE(pButton->isEnabled());
    typeText(pLogin, QStringLiteral("b"));
    EXPECT_TRUE(pButton->isEnabled());
    typeText(pLogin, QStringLiteral("d"));
    QGuiApplication::clipboard()->setText(QStringLiteral("ab c"));
    pLogin->paste();
    // The clipboard text holds a space, so the paste is refused whole: neither \"ab\" nor \"abc\"
    // is added to \"abd\", and the cursor stays at 3.
    EXPECT_EQ(pLogin->text(), QStringLiteral("abd"));
    EXPECT_EQ(pLogin->cursorPosition(), 3);
    pPassword->clear();
    EXPECT_FALSE(pButton->isEnabled());
}

TEST_F(AuthWindow, StoredLoginOutsideTheFilter)
{
    setAccount("tv_setting_login", QStringLiteral("ан"));
    CTarvikAuthWindow dialog(nullptr, QString());
    auto* pLogin = child<QLineEdit>(dialog, "le_Login");
    EXPECT_EQ(pLogin->text(), QStringLiteral("ан"));
    // The dialog opens with the cursor at 0, so it is moved behind the two letters to type at the
    // end.
    pLogin->setCursorPosition(2);
    typeText(pLogin, QStringLiteral("x"));
    // A stored login is shown even though typing could not produce it, and the typed x is refused
    // while it stands.
    EXPECT_EQ(pLogin->text(), QStringLiteral("ан"));
}

TEST_F(AuthWindow, LoginRules)
{
    // Underscore, hyphen and dot are accepted between other characters, and a digit anywhere but
    // in front.
    for (const char* szGood : {"a_b", "ab-c", "a.b1"})
        EXPECT_TRUE(CTarvikAuthWindow::isLoginValid(QString::fromLatin1(szGood))) << szGood;
    // Covers a digit or separator in front, a separator at the end, two separators in a row, alike
    // or mixed, and the empty login.
    for (const char* szBad : {"1ab", "-ab", "ab-", "ab_", "a--b", "a..b", "a-.b", "a.-b", ""})
        EXPECT_FALSE(CTarvikAuthWindow::isLoginValid(QString::fromLatin1(szBad))) << szBad;
    // A failing login at "Войти": the hint only, the dialog open, nothing written.
    CTarvikAuthWindow dialog(nullptr, QString());
    dialog.show();
    // Each character of 1ab passes the typing filter, so the button is enabled and the stricter
    // rule is met only at the click.
    typeText(child<QLineEdit>(dialog, "le_Login"), QStringLiteral("1ab"));
    typeText(child<QLineEdit>(dialog, "le_Password"), QStringLiteral("pw"));
    child<QCheckBox>(dialog, "ch_Remember")->setChecked(true);
    child<QPushButton>(dialog, "pb_Login")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(CTarvikAuthWindow::LOGIN_HINT));
    EXPECT_FALSE(store().value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_remember")).toBool());
    EXPECT_TRUE(account("tv_setting_login").isEmpty());
    // An empty password with the button forced on.
    child<QLineEdit>(dialog, "le_Login")->setText(QStringLiteral("anna"));
    child<QLineEdit>(dialog, "le_Password")->clear();
    // An empty password keeps the button disabled, so it is enabled by hand to reach the check
    // made on the click itself.
    child<QPushButton>(dialog, "pb_Login")->setEnabled(true);
    child<QPushButton>(dialog, "pb_Login")->click();
    // Entries read as title, bar, text. Comparing the whole list also shows that the failing login
    // above put up no box.
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Сообщение|Не задан пароль")});
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AuthWindow, ResultsAndRememberedPassword)
{
    struct SCase
    {
        const char* szHow;
        int nResult;
    } const cases[] = {{"login", 2}, {"cancel", 1}, {"escape", 0}, {"close", 0}};
    for (bool bTick : {true, false})
        for (const SCase& c : cases)
        {
            setAccount("tv_setting_login", QString());
            // Seeded with the opposite of the tick, so a write is visible: after a sign-in the
            // setting has flipped, after the other three endings it has not.
            setAccount("tv_setting_remember", !bTick);
            CTarvikAuthWindow dialog(nullptr, QString());
            child<QLineEdit>(dialog, "le_Login")->setText(QStringLiteral("anna"));
            child<QLineEdit>(dialog, "le_Password")->setText(QStringLiteral("Secr3t!"));
            child<QCheckBox>(dialog, "ch_Remember")->setChecked(bTick);
            const QString strHow = QString::fromLatin1(c.szHow);
            // exec() blocks, so the action is queued first and runs once the dialog's own event
            // loop has started.
            QTimer::singleShot(0, &dialog, [&dialog, strHow] {
                if (strHow == QLatin1String("login"))
                    dialog.findChild<QPushButton*>(QStringLiteral("pb_Login"))->click();
                else if (strHow == QLatin1String("cancel"))
                    dialog.findChild<QPushButton*>(QStringLiteral("pb_Cancel"))->click();
                else if (strHow == QLatin1String("escape"))
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                else
                    dialog.close();
            });
            EXPECT_EQ(dialog.exec(), c.nResult) << c.szHow;
            if (c.nResult != 2)
            {
                EXPECT_EQ(store().value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_remember")).toBool(), !bTick);
                continue;
            }
            EXPECT_EQ(store().value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_remember")).toBool(), bTick);
            EXPECT_EQ(account("tv_setting_login"), bTick ? QStringLiteral("anna") : QString());
            EXPECT_NE(account("tv_setting_password"), QStringLiteral("Secr3t!"));
            // The ticked round runs first and leaves an entry behind, so the unticked sign-in has
            // to delete it and not merely skip writing.
            EXPECT_EQ(m_secrets.map.contains(QStringLiteral("tv_setting_password")), bTick);
            // A second dialog sees only what the first one left in the settings and the store.
            CTarvikAuthWindow next(nullptr, QString());
            EXPECT_EQ(next.login(), bTick ? QStringLiteral("anna") : QString());
            EXPECT_EQ(next.password(), bTick ? QStringLiteral("Secr3t!") : QString());
            EXPECT_EQ(child<QCheckBox>(next, "ch_Remember")->isChecked(), bTick);
        }
    // No file under the test's folders holds the password.
    QDirIterator it(tz::test::processRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        QFile file(it.next());
        if (file.size() < 50'000'000 && file.open(QIODevice::ReadOnly))
        {
            EXPECT_EQ(file.readAll().indexOf("Secr3t!"), -1) << file.fileName().toStdString();
        }
    }
}

TEST_F(AuthWindow, AClearStoredPasswordMovesIntoTheStore)
{
    // With a store the clear password moves into it and the setting keeps a non-empty replacement;
    // without one the setting is emptied. The dialog offers the password either way.
    for (bool bStore : {true, false})
    {
        m_secrets.bAvailable = bStore;
        m_secrets.map.clear();
        setAccount("tv_setting_password", QStringLiteral("old-clear"));
        CTarvikAuthWindow dialog(nullptr, QString());
        EXPECT_EQ(dialog.password(), QStringLiteral("old-clear"));
        EXPECT_NE(account("tv_setting_password"), QStringLiteral("old-clear"));
        EXPECT_EQ(account("tv_setting_password").isEmpty(), !bStore);
        EXPECT_EQ(m_secrets.map.value(QStringLiteral("tv_setting_password")), bStore ? QStringLiteral("old-clear") : QString());
    }
    m_secrets.bAvailable = true;
}

TEST_F(AuthWindow, Links)
{
    // Set before the dialog is built, since the host appears in the label texts it creates.
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_vorna"), QStringLiteral("vorna.tarvik.ru"));
    CTarvikAuthWindow dialog(nullptr, QString());
    auto* pRegister = child<QLabel>(dialog, "label_5");
    auto* pRemind = child<QLabel>(dialog, "label_3");
    EXPECT_TRUE(pRegister->text().contains(QStringLiteral("rgb(4,42,143)")));
    EXPECT_TRUE(pRegister->text().contains(QStringLiteral("регистрация")));
    EXPECT_TRUE(pRemind->text().contains(QStringLiteral("забыли пароль?")));
    // Emitting the signal does what a click on the link would, without having to find the link's
    // place in the label.
    emit pRegister->linkActivated(QStringLiteral("https://vorna.tarvik.ru/vorna?mode=register"));
    emit pRemind->linkActivated(QStringLiteral("https://vorna.tarvik.ru/vorna?mode=remember"));
    ASSERT_EQ(m_lstOpened.size(), 2);
    EXPECT_EQ(m_lstOpened[0], QUrl(QStringLiteral("https://vorna.tarvik.ru/vorna?mode=register")));
    EXPECT_EQ(m_lstOpened[1], QUrl(QStringLiteral("https://vorna.tarvik.ru/vorna?mode=remember")));
    EXPECT_TRUE(pRegister->text().contains(QStringLiteral("https://vorna.tarvik.ru/vorna?mode=register")));
}

TEST_F(AuthWindow, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    setAccount("tv_setting_login", QStringLiteral("anna"));
    CTarvikAuthWindow dialog(nullptr, QStringLiteral("Неправильная пара логин-пароль! Авторизоваться не удалось."));
    EXPECT_TRUE(tz::test::grabWidget(&dialog, QStringLiteral("auth_window")));
}
