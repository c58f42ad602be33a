/*
 * Runs two modal dialogs, the album-name dialog and the terms dialog, through their real exec()
 * loop and checks the result code, the message boxes, the links opened and the look of each form.
 * Since exec() blocks, a test queues its clicks on a zero timer first, and they run once the
 * dialog's event loop turns. Message boxes and links are gathered in lists that belong to the
 * fixture, so a test which runs several dialogs clears them in between. Host names live in the
 * shared settings store, which the fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "CAnimatedButtons.h"
#include "CCmdManager.h"
#include "Integration/CTarvikAfertaWindow.h"
#include "Integration/CTarvikCreateAlbumWindow.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"
#include "support/ServiceFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
CSettings& store()
{
    return tz::test::initialisedSettings();
}

// How a test ends a dialog: a button by name, Escape, or the caption's close.
void endLater(QDialog& dialog, const QString& strHow)
{
    // A zero timer fires only when an event loop runs, which here is the one inside exec(), so
    // this must be called before exec(). The dialog is also the context object: if it is destroyed
    // first, the call is dropped. The word is copied, because the caller's temporary string is
    // gone by then.
    QTimer::singleShot(0, &dialog, [&dialog, strHow] {
        if (strHow == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (strHow == QLatin1String("close"))
            dialog.close();
        else
            dialog.findChild<QPushButton*>(strHow)->click();
    });
}

class ServiceDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called for its effect alone; the returned reference is dropped.
        store();
    }
    void TearDown() override
    {
        // The store outlives the test, and TermsDialogOpensTheOfferPageEachTime ends with an
        // unusable photo host in it. Without these two lines later tests would build their
        // addresses from that.
        store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_vorna"), QStringLiteral("vorna.tarvik.ru"));
        store().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), QStringLiteral("imzel.tarvik.ru"));
    }
    tz::test::CBoxTexts m_boxes{true};
    // An alias into m_boxes, not a copy: clearing it empties the very list that new box texts are
    // added to. The same holds for the aliases into m_opened below.
    QStringList& m_lstBoxes = m_boxes.texts;
    tz::test::COpenedLinks m_opened;
    QList<QUrl>& m_lstOpened = m_opened.urls;
    bool& m_bBrowser = m_opened.bTaken;
};

// Lists the widgets whose "fixFont" property is true; a widget without the property yields an
// invalid variant, which counts as false. findChildren() leaves out the dialog itself, so it is
// tested apart and entered as "<dialog>". Sorting makes the list independent of the order in which
// the form creates its widgets.
QStringList fixFontNames(QWidget& dialog)
{
    QStringList lst;
    if (dialog.property("fixFont").toBool())
        lst << QStringLiteral("<dialog>");
    for (QWidget* pChild : dialog.findChildren<QWidget*>())
        if (pChild->property("fixFont").toBool())
            lst << pChild->objectName();
    // Plain string order: "<dialog>" comes before the letters, and "label_11" before "label_2".
    // Expected lists must be written in that order.
    lst.sort();
    return lst;
}
} // namespace

TEST_F(ServiceDialogs, AlbumDialogResults)
{
    struct SCase
    {
        const char* szName;
        const char* szHow;
        // What exec() returns: 2 for pb_Create, 1 for pb_Cancel, and 0 for Escape or the caption's
        // close, which equals QDialog::Rejected. Callers can therefore tell Cancel from a closed
        // window.
        int nResult;
        int nBoxes;
    } const cases[] = {
        {"Лето", "pb_Create", 2, 0}, {"   ", "pb_Create", 2, 0}, {"Лето", "pb_Cancel", 1, 0},
        {"Лето", "escape", 0, 0},    {"Лето", "close", 0, 0},     {"", "pb_Cancel", 1, 0},
    };
    // Three blanks count as a name: the dialog accepts them without a box, and albumName() gives
    // them back untrimmed. An empty name is no obstacle to Cancel.
    for (const SCase& c : cases)
    {
        m_lstBoxes.clear();
        CTarvikCreateAlbumWindow dialog(nullptr);
        dialog.findChild<QLineEdit*>(QStringLiteral("le_AlbumName"))->setText(QString::fromUtf8(c.szName));
        endLater(dialog, QString::fromLatin1(c.szHow));
        EXPECT_EQ(dialog.exec(), c.nResult) << c.szHow;
        // The name stays readable after exec(), even when the dialog was cancelled or closed, so a
        // caller has to go by the result code and not by the text.
        EXPECT_EQ(dialog.albumName(), QString::fromUtf8(c.szName));
        EXPECT_EQ(dialog.access(), 0);
        EXPECT_EQ(m_lstBoxes.size(), c.nBoxes);
    }
}

TEST_F(ServiceDialogs, AlbumDialogAsksForANameAndStaysOpen)
{
    CTarvikCreateAlbumWindow dialog(nullptr);
    auto* pEdit = dialog.findChild<QLineEdit*>(QStringLiteral("le_AlbumName"));
    auto* pCreate = dialog.findChild<QPushButton*>(QStringLiteral("pb_Create"));
    // Capturing by reference works because the lambda runs inside exec() below, while the locals
    // are still alive.
    QTimer::singleShot(0, &dialog, [&] {
        pCreate->click();
        // Still visible means that the click with an empty name did not end the dialog. The box is
        // recorded as title and text joined by "|".
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Сообщение|Не задано название для альбома")});
        pEdit->setText(QStringLiteral("Новый"));
        // With a name set, the same button now ends exec() with 2, and no further step is needed.
        pCreate->click();
    });
    EXPECT_EQ(dialog.exec(), 2);
    EXPECT_EQ(dialog.albumName(), QStringLiteral("Новый"));
}

TEST_F(ServiceDialogs, AlbumDialogForm)
{
    CTarvikCreateAlbumWindow dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Создание альбома..."));
    // Equal minimum and maximum sizes make the dialog fixed in size.
    EXPECT_EQ(dialog.minimumSize(), QSize(284, 90));
    EXPECT_EQ(dialog.maximumSize(), QSize(284, 90));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Название альбома:"));
    auto* pEdit = dialog.findChild<QLineEdit*>(QStringLiteral("le_AlbumName"));
    // 32767 is QLineEdit's own default, so the form sets no length limit; nor does it filter input
    // by validator or mask.
    EXPECT_EQ(pEdit->maxLength(), 32767);
    EXPECT_EQ(pEdit->validator(), nullptr);
    EXPECT_TRUE(pEdit->inputMask().isEmpty());
    for (const auto& [szName, szText] : {std::pair{"pb_Create", "Создать"}, std::pair{"pb_Cancel", "Отмена"}})
    {
        auto* pButton = dialog.findChild<QPushButton*>(QString::fromLatin1(szName));
        EXPECT_EQ(pButton->text(), QString::fromUtf8(szText));
        EXPECT_GE(pButton->minimumWidth(), 72);
        EXPECT_EQ(pButton->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(fixFontNames(dialog),
              (QStringList{QStringLiteral("label"), QStringLiteral("le_AlbumName"), QStringLiteral("pb_Cancel"),
                           QStringLiteral("pb_Create")}));
}

TEST_F(ServiceDialogs, TermsDialogResults)
{
    // Eight runs: four endings, each with both values of m_bBrowser. Neither the result nor the
    // absence of boxes may depend on that flag.
    for (bool bBrowser : {true, false})
        for (const auto& [szHow, nResult] : {std::pair{"pb_Continue", 2}, std::pair{"pb_Cancel", 1},
                                             std::pair{"escape", 0}, std::pair{"close", 0}})
        {
            m_bBrowser = bBrowser;
            m_lstOpened.clear();
            CTarvikAfertaWindow dialog(nullptr);
            // Pressing pb_Create first shows that it does not decide the result, which still comes
            // from the ending. The pb_Continue runs skip it, so going on does not require that the
            // page was opened.
            if (QString::fromLatin1(szHow) != QLatin1String("pb_Continue"))
                dialog.findChild<QPushButton*>(QStringLiteral("pb_Create"))->click();
            endLater(dialog, QString::fromLatin1(szHow));
            EXPECT_EQ(dialog.exec(), nResult) << szHow;
            EXPECT_TRUE(m_lstBoxes.isEmpty());
        }
}

TEST_F(ServiceDialogs, TermsDialogOpensTheOfferPageEachTime)
{
    // The return address is nested, so its inner part is encoded twice: "%253A" decodes to "%3A"
    // and only then to ":". Encoding once would let the inner address break up the outer query.
    const QString strDefault =
        QStringLiteral("https://vorna.tarvik.ru/vorna?mode=auth&retpath=https%3A%2F%2Fimzel.tarvik.ru%2Foferta.xml"
                       "%3Fretpath%3Dhttps%253A%252F%252Fimzel.tarvik.ru%252Fmy%252F&from=imzel");
    const QString strLocal = QStringLiteral("127.0.0.1:4711");
    // The local host stands in three places: as the server, in the return address and in the
    // address nested within that. Its own colon stays a plain ":" in all three, unlike the colons
    // after "https".
    const QString strLocalAddress = QStringLiteral("https://") + strLocal + QStringLiteral("/vorna?mode=auth&retpath=https%3A%2F%2F") +
                                    strLocal + QStringLiteral("%2Foferta.xml%3Fretpath%3Dhttps%253A%252F%252F") + strLocal +
                                    QStringLiteral("%252Fmy%252F&from=imzel");
    for (bool bLocal : {false, true})
    {
        if (bLocal)
        {
            // Both settings are needed, since the server and the return addresses take their hosts
            // from different keys.
            store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_vorna"), strLocal);
            store().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), strLocal);
        }
        m_lstOpened.clear();
        CTarvikAfertaWindow dialog(nullptr);
        auto* pCreate = dialog.findChild<QPushButton*>(QStringLiteral("pb_Create"));
        QTimer::singleShot(0, &dialog, [&] {
            pCreate->click();
            pCreate->click();
            // A shortcut fires only in the active window, so the key must wait until activation
            // has really happened.
            dialog.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // Sent to the native window handle, so the key passes through Qt's shortcut handling
            // as a real key press does.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_I, Qt::ControlModifier);
            // A shortcut presses the button as a click animated for a moment.
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_lstOpened.size() == 3; }, 10000));
            EXPECT_TRUE(dialog.isVisible());
            dialog.findChild<QPushButton*>(QStringLiteral("pb_Cancel"))->click();
        });
        EXPECT_EQ(dialog.exec(), 1);
        ASSERT_EQ(m_lstOpened.size(), 3);
        for (const QUrl& url : m_lstOpened)
        {
            // The fully encoded form keeps each percent sequence as it is; a prettier form could
            // decode some and hide an error in the nesting.
            const QString strOpened = url.toString(QUrl::FullyEncoded);
            EXPECT_EQ(strOpened, bLocal ? strLocalAddress : strDefault);
            if (bLocal)
                EXPECT_EQ(strOpened.count(strLocal), 3);
        }
    }
    // A photo host that is no host opens nothing.
    store().setValue(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), QStringLiteral("evil.example/x?"));
    // offerAddress() is static and reads the settings when called, so no dialog is needed to see
    // the changed host take effect.
    EXPECT_FALSE(CTarvikAfertaWindow::offerAddress().isValid());
}

TEST_F(ServiceDialogs, TermsDialogForm)
{
    CTarvikAfertaWindow dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Вас приветствует Тарвик.Имзел"));
    EXPECT_EQ(dialog.minimumSize(), QSize(544, 430));
    EXPECT_EQ(dialog.maximumSize(), QSize(544, 430));
    EXPECT_TRUE(dialog.styleSheet().contains(QStringLiteral("background-color: rgb(255, 255, 255)")));
    EXPECT_TRUE(dialog.styleSheet().contains(QStringLiteral("url(:/general/birdImg.png)")));
    EXPECT_TRUE(dialog.styleSheet().contains(QStringLiteral("no-repeat")));
    // Returns null for a missing label, and the checks below use the result directly, so renaming
    // a label in the form ends the test run hard instead of failing one check.
    auto label = [&](const char* szName) { return dialog.findChild<QLabel*>(QString::fromLatin1(szName)); };
    // The first letter sits in a red span of its own, so the product name is not one unbroken
    // string in the markup and has to be checked in pieces.
    EXPECT_TRUE(label("label_9")->text().contains(QStringLiteral("font-size:22px; color:#ff0000;\">Т</span>")));
    EXPECT_TRUE(label("label_9")->text().contains(QStringLiteral("Для продолжения загрузки создайте свою страницу на ")));
    EXPECT_TRUE(label("label_3")->text().contains(QStringLiteral("font-size:14pt; color:#ff0000;\">Т</span>")));
    EXPECT_TRUE(label("label_3")->text().contains(QStringLiteral("арвик.Имзел это:")));
    EXPECT_EQ(label("label_15")->maximumWidth(), 134);
    EXPECT_TRUE(label("label_15")->styleSheet().contains(QStringLiteral(":/general/tarvikImzel.png")));
    // Each pair is a bullet label and the text label beside it; texts below runs in the same order
    // and shares the index.
    const char* const rows[][2] = {{"label_10", "label_4"}, {"label_11", "label_5"}, {"label_12", "label_6"},
                                   {"label_13", "label_7"}, {"label_14", "label_8"}};
    const char* const texts[] = {"Столько места для фотографий, сколько необходимо.", "Удобная загрузка фотографий.",
                                 "Лента новых фото любимых авторов.", "Печать ваших фотографий.",
                                 "Поиск по меткам, альбомам и авторам."};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(label(rows[i][0])->maximumSize(), QSize(16, 16));
        EXPECT_TRUE(label(rows[i][0])->styleSheet().contains(QStringLiteral(":/general/tabGrip.png")));
        EXPECT_EQ(label(rows[i][1])->text(), QString::fromUtf8(texts[i]));
        EXPECT_EQ(label(rows[i][1])->font().family(), QStringLiteral("Arial"));
        // 12 pixels are 9 points at 96 dpi: 9 * 96 / 72 = 12.
        EXPECT_EQ(label(rows[i][1])->font().pixelSize(), 12);  // 9 pt, fixed to pixels by the kit
    }
    EXPECT_TRUE(label("label_2")->text().contains(
        QStringLiteral("После создания страницы вы сможете продолжить загрузку фотографий. Для продолжения загрузки нажмите "
                       "\"Продолжить\".")));
    EXPECT_TRUE(label("label_2")->styleSheet().contains(QStringLiteral("rgb(208, 208, 208)")));
    EXPECT_EQ(label("label_hide")->text(), QStringLiteral("Необходимо сначала создать аккаунт на Тарвик.Имзел"));
    EXPECT_TRUE(label("label_hide")->styleSheet().contains(QStringLiteral("rgb(176, 0, 0)")));
    // isVisible() would be false here, because the dialog is never shown. isHidden() is true only
    // for a label that was hidden explicitly.
    EXPECT_FALSE(label("label_hide")->isHidden());

    // Asking for the derived class makes the lookup return null if the form holds a plain
    // QPushButton under this name.
    auto* pCreate = dialog.findChild<CMakeKolvantButton*>(QStringLiteral("pb_Create"));
    ASSERT_NE(pCreate, nullptr);
    EXPECT_GE(pCreate->minimumWidth(), 200);
    EXPECT_GE(pCreate->minimumHeight(), 37);
    EXPECT_TRUE(pCreate->isDefault());
    EXPECT_EQ(pCreate->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_EQ(pCreate->focusPolicy(), Qt::TabFocus);
    // The caption is painted from the "pixTxt" picture, so the button carries no text of its own.
    EXPECT_TRUE(pCreate->text().isEmpty());
    EXPECT_EQ(pCreate->property("pixBg").toString(), QStringLiteral(":/general/welcomeButton.png,46,7"));
    EXPECT_EQ(pCreate->property("pixBgH").toString(), QStringLiteral(":/general/welcomeButtonH.png,46,7"));
    EXPECT_EQ(pCreate->property("pixTxt").toString(), QStringLiteral(":/general/welcomeButtonTextCreate.png"));
    for (const auto& [szName, szText] : {std::pair{"pb_Continue", "Продолжить"}, std::pair{"pb_Cancel", "Отмена"}})
    {
        auto* pButton = dialog.findChild<QPushButton*>(QString::fromLatin1(szName));
        EXPECT_EQ(pButton->text(), QString::fromUtf8(szText));
        EXPECT_FALSE(pButton->autoDefault());
        EXPECT_EQ(pButton->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(pButton->styleSheet().contains(QStringLiteral("border-image: url(:/general/buttonBody.png) 3 3 3 3")));
        EXPECT_TRUE(pButton->styleSheet().contains(QStringLiteral(":/general/buttonBodyD.png")));
    }
    // The list is exact, so marking one more widget fails too. label_9, label_10, label_15 and
    // pb_Continue are not marked, although pb_Cancel is.
    EXPECT_EQ(fixFontNames(dialog),
              (QStringList{QStringLiteral("<dialog>"), QStringLiteral("label_11"), QStringLiteral("label_12"),
                           QStringLiteral("label_13"), QStringLiteral("label_14"), QStringLiteral("label_2"),
                           QStringLiteral("label_3"), QStringLiteral("label_4"), QStringLiteral("label_5"),
                           QStringLiteral("label_6"), QStringLiteral("label_7"), QStringLiteral("label_8"),
                           QStringLiteral("label_hide"), QStringLiteral("pb_Cancel"), QStringLiteral("pb_Create")}));
    // Its constructor leaves the caption's flags alone.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowContextHelpButtonHint, QDialog(nullptr).windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST_F(ServiceDialogs, Look)
{
    // Runs only when a folder for the pictures is set. It checks that each picture could be taken,
    // not what it shows.
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    CTarvikCreateAlbumWindow album(nullptr);
    album.findChild<QLineEdit*>(QStringLiteral("le_AlbumName"))->setText(QStringLiteral("Лето 2026"));
    EXPECT_TRUE(tz::test::grabWidget(&album, QStringLiteral("create_album_window")));
    CTarvikAfertaWindow terms(nullptr);
    EXPECT_TRUE(tz::test::grabWidget(&terms, QStringLiteral("aferta_window")));
}
