/*
 * Drives a CPeltoWindow through its named child widgets and checks the result from outside: the
 * texts shown, the clipboard, the address handed to the desktop, the exit code and the stored
 * state of the hint. The fixture sends four URL schemes to a recorder and message boxes to a
 * string list, so no browser starts and no modal box stops the run. Each test builds its own
 * windows from the same three links and then reads those recorders. The settings outlive a window,
 * so the hints are reset both before and after each test.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "CCmdManager.h"
#include "Integration/CPeltoWindow.h"
#include "Settings/CSettings.h"
#include "support/ServiceFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
const QString c_download = QStringLiteral("http://pelto.tarvik.ru/disk/H/a%20b.zip.html");
const QString c_web = QStringLiteral("<a href=\"http://pelto.tarvik.ru/disk/H/a%20b.zip.html\">a b.zip</a>");
const QString c_forum = QStringLiteral("[url=http://pelto.tarvik.ru/disk/H/a%20b.zip.html]a b.zip[/url]");

// QDesktopServices calls the handler by slot name through the meta-object, so open must stay a
// slot taking one QUrl, and the .moc include at the end of the file is needed because the class
// lives in a .cpp.
class CUrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class PeltoWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tz::test::initialisedSettings().resetHints();
        // The file and myapp schemes are caught too, although the window is expected to refuse
        // them: if it did pass one on, the address would land in m_urls and fail the test rather
        // than start a program.
        for (const char* szScheme : {"http", "https", "file", "myapp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(szScheme), &m_urls, "open");
        // Answers at once in place of the user. Title and text are joined with a bar, so one
        // comparison covers both.
        CCmdManager::setMessageBoxRunner([this](QMessageBox& box) {
            m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
            return int(QMessageBox::Ok);
        });
    }
    void TearDown() override
    {
        // The URL handlers point to m_urls and the message box runner captures this, so both are
        // withdrawn while the fixture still exists.
        for (const char* szScheme : {"http", "https", "file", "myapp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(szScheme));
        CCmdManager::setMessageBoxRunner(nullptr);
        tz::test::initialisedSettings().resetHints();
    }
    // The name is the widget's objectName. findChild gives null when the name or the type does not
    // match, so the names used in the tests have to follow the form.
    template <class T>
    static T* child(QWidget& w, const char* szName)
    {
        return w.findChild<T*>(QString::fromLatin1(szName));
    }
    CUrlRecorder m_urls;
    QStringList m_lstBoxes;
};
} // namespace

TEST_F(PeltoWindow, FormAndTexts)
{
    CPeltoWindow dialog(c_download, c_web, c_forum, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Фотографии загружены на Пелто"));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    EXPECT_EQ(dialog.minimumSize(), QSize(460, 352));
    EXPECT_EQ(dialog.maximumSize(), QSize(460, 352));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    const std::pair<const char*, QString> fields[] = {{"le_linkDownload", c_download}, {"le_linkWeb", c_web}, {"le_linkForum", c_forum}};
    for (const auto& [szName, strText] : fields)
    {
        auto* pEdit = child<QLineEdit>(dialog, szName);
        EXPECT_TRUE(pEdit->isReadOnly()) << szName;
        EXPECT_EQ(pEdit->text(), strText) << szName;
        EXPECT_EQ(pEdit->cursorPosition(), 0) << szName;
    }
    const std::pair<const char*, const char*> labels[] = {{"label", "Результаты загрузки"},
                                                          {"label_4", "Код для вставки в блог"},
                                                          {"label_5", "Код для вставки на форум"},
                                                          {"label_3", "Ссылка для скачивания"}};
    for (const auto& [szName, szText] : labels)
        EXPECT_EQ(child<QLabel>(dialog, szName)->text(), QString::fromUtf8(szText)) << szName;
    EXPECT_EQ(child<QLabel>(dialog, "label_8")->text(),
              QStringLiteral("Посмотреть адреса и содержимое загруженных файлов\nвы можете в меню Сервисы Dovidar – Архив "
                             "загрузок на \nТарвик.Пелтое."));
    const std::tuple<const char*, const char*, const char*> buttons[] = {
        {"pb_copyWeb", "скопировать", "Скопировать в буфер обмена код для вставки в сообщение в блоге или для сайта"},
        {"pb_copyForum", "скопировать", "Скопировать в буфер обмена ссылку для вставки в сообщение на форумах"},
        {"pb_copyDownload", "скопировать", "Скопировать в буфер обмена ссылку для скачивания архива"},
        {"pb_openLink", "Открыть ссылку", "Открыть ссылку в браузере"},
        {"pb_Close", "Закрыть", "Закрыть окно"}};
    for (const auto& [szName, szText, szTip] : buttons)
    {
        auto* pButton = child<QPushButton>(dialog, szName);
        EXPECT_EQ(pButton->text(), QString::fromUtf8(szText)) << szName;
        EXPECT_EQ(pButton->toolTip(), QString::fromUtf8(szTip)) << szName;
    }
    // A long link shows its start.
    CPeltoWindow longOne(QStringLiteral("http://h/") + QString(300, QLatin1Char('x')), c_web, c_forum, nullptr);
    // The text is 309 characters, far more than fits. QLineEdit::setText leaves the cursor at the
    // end, which would scroll the start out of view, so the window has to move it back to 0.
    EXPECT_EQ(child<QLineEdit>(longOne, "le_linkDownload")->cursorPosition(), 0);
}

TEST_F(PeltoWindow, CopyButtons)
{
    // Quotes, a tag and a bracket code must reach the clipboard as they are, neither escaped nor
    // interpreted.
    const QString strOdd = QStringLiteral("\"кавычки\" <a href=\"x\"> [url=y]");
    for (const QString& strText : {c_download, strOdd, QString()})
    {
        CPeltoWindow dialog(strText, strText + QStringLiteral("-web"), strText + QStringLiteral("-forum"), nullptr);
        const std::pair<const char*, QString> cases[] = {
            {"pb_copyDownload", strText}, {"pb_copyWeb", strText + QStringLiteral("-web")}, {"pb_copyForum", strText + QStringLiteral("-forum")}};
        for (const auto& [szButton, strExpected] : cases)
        {
            // A known old value makes a button that does nothing fail, above all for the empty
            // link, where the expected clipboard text is itself empty.
            QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Clipboard);
            child<QPushButton>(dialog, szButton)->click();
            EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), strExpected) << szButton;
        }
    }
}

TEST_F(PeltoWindow, OpenLinkAndClose)
{
    CPeltoWindow dialog(c_download, c_web, c_forum, nullptr);
    // The field is changed behind the window's back: the button must still open the link given to
    // the constructor, not what the field shows.
    child<QLineEdit>(dialog, "le_linkDownload")->setText(QStringLiteral("http://elsewhere/"));
    child<QPushButton>(dialog, "pb_openLink")->click();
    ASSERT_EQ(m_urls.urls.size(), 1);
    EXPECT_EQ(m_urls.urls[0], QUrl(c_download));
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    // Each of these must end in the error box with nothing opened: no text, text without a scheme,
    // and two well-formed addresses whose schemes are not for the web.
    for (const QString& strBad : {QString(), QStringLiteral("not a url at all"), QStringLiteral("file:///etc/passwd"),
                                  QStringLiteral("myapp://run")})
    {
        m_lstBoxes.clear();
        m_urls.urls.clear();
        CPeltoWindow bad(strBad, c_web, c_forum, nullptr);
        child<QPushButton>(bad, "pb_openLink")->click();
        EXPECT_TRUE(m_urls.urls.isEmpty()) << strBad.toStdString();
        EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Пелто|Не удалось открыть ссылку")}) << strBad.toStdString();
    }
    for (int nHow = 0; nHow < 3; ++nHow)
    {
        CPeltoWindow closing(c_download, c_web, c_forum, nullptr);
        // Queued before exec() because exec() blocks; the zero timer fires only once the dialog's
        // own event loop runs.
        QTimer::singleShot(0, &closing, [&closing, nHow] {
            if (nHow == 0)
                closing.findChild<QPushButton*>(QStringLiteral("pb_Close"))->click();
            else if (nHow == 1)
                QTest::keyClick(&closing, Qt::Key_Escape);
            else
                closing.close();
        });
        // The button, Escape and close() must all end as QDialog::Rejected, which is 0.
        EXPECT_EQ(closing.exec(), 0) << nHow;
    }
}

TEST_F(PeltoWindow, HintClosedForGood)
{
    {
        CPeltoWindow dialog(c_download, c_web, c_forum, nullptr);
        // isVisible() is true only when the parents are shown as well, so the window has to be on
        // screen before the panel is checked.
        dialog.show();
        auto* pClose = child<QPushButton>(dialog, "pushButton_7");
        auto* pPanel = child<QWidget>(dialog, "widget_2");
        EXPECT_EQ(pClose->size(), QSize(13, 13));
        EXPECT_TRUE(pClose->isCheckable());
        EXPECT_TRUE(pClose->isChecked());
        EXPECT_TRUE(pPanel->isVisible());
        EXPECT_EQ(pPanel->height(), 75);
        // The button starts checked, so this click unchecks it; that hides the panel and stores
        // false for the hint.
        pClose->click();
        EXPECT_FALSE(pPanel->isVisible());
        EXPECT_FALSE(tz::test::initialisedSettings().value(CSettings::SETTING_HINTS, QStringLiteral("hint_pelto2")).toBool());
    }
    {
        // A new window, built after the first is gone, can know of the closed hint only from the
        // settings.
        CPeltoWindow dialog(c_download, c_web, c_forum, nullptr);
        dialog.show();
        EXPECT_FALSE(child<QWidget>(dialog, "widget_2")->isVisible());
    }
    // With the hints reset the panel comes back, so the closed state is held nowhere else.
    tz::test::initialisedSettings().resetHints();
    CPeltoWindow dialog(c_download, c_web, c_forum, nullptr);
    dialog.show();
    EXPECT_TRUE(child<QWidget>(dialog, "widget_2")->isVisible());
}

TEST_F(PeltoWindow, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    CPeltoWindow dialog(c_download, c_web, c_forum, nullptr);
    EXPECT_TRUE(tz::test::grabWidget(&dialog, QStringLiteral("pelto_window")));
    // Closing the hint between the two grabs gives a picture of each state. It also stores the
    // hint as closed, which TearDown undoes.
    child<QPushButton>(dialog, "pushButton_7")->click();
    EXPECT_TRUE(tz::test::grabWidget(&dialog, QStringLiteral("pelto_window_nohint")));
}

#include "PeltoWindow_test.moc"
