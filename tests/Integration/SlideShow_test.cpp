// Operation 3: the slide show's name and album; the links dialog that ends every photo upload.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "CCmdManager.h"
#include "Integration/CTarvikAuthProgress.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/CTarvikSlideShowLink.h"
#include "Integration/CTarvikSlideshowWindow.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
using tz::test::SScriptedReply;

// Goes through the test helper, so the settings are initialised also for SlideShowLinks.Texts,
// which has no fixture to prepare them.
CSettings& store()
{
    return tz::test::initialisedSettings();
}

using tz::test::okReply;
using CShowClient = tz::test::CPhotoStepsClient;

// Each test gets a new fixture, so recorded requests, message box texts and opened links start
// empty. The session in the settings and the two runners outlive a fixture and are therefore reset
// by hand in SetUp and TearDown.
class SlideShow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are shared by the tests of the process, so a session left there by an
        // earlier one would otherwise still be present when this test signs in.
        store().clearImzelSession();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its service.
        ASSERT_TRUE(tz::test::serveHere(m_fake)) << m_fake.error().toStdString();
        m_dialog.nSignIns = 1000;
        // The account's albums, read at sign-in. The first two titles take the plain name and
        // number 2, so the next free proposal is 3; the third serves as the title that is already
        // in use.
        tz::test::scriptPhotoSignIn(m_fake, "<response><album id=\"1\"><title>Слайдшоу</title></album><album id=\"2\">"
                                            "<title>Слайдшоу_2</title></album><album id=\"3\"><title>Лето</title></album></response>");
        // Both album commands are posted to /upload, so the last argument tells them apart. The id
        // 44 given here is the one that must turn up again in the step "upload:44".
        m_fake.script("/upload", okReply("<response><album id=\"44\"><title>Новое</title></album></response>"), "photo-command:create-album");
    }
    void TearDown() override
    {
        // The runners are static and the tests install lambdas that capture their own locals by
        // reference. Left in place, they would refer to variables that no longer exist when the
        // next test runs.
        CTarvikImzelProcess::setSlideshowDialogRunner(nullptr);
        CTarvikImzelProcess::setUploadLinksRunner(nullptr);
        store().clearImzelSession();
    }
    // Starts the sign-in and runs the event loop until signal_Auth arrives, then returns the flag
    // that the first emission carried. ASSERT_ macros need a void function, so a timeout is
    // reported by EXPECT_TRUE, and the last line checks the spy again before it reads the first
    // entry.
    bool signIn(CTarvikImzelProcess& client, QWidget* pParent)
    {
        // Connected before authBegin, so an answer given during that call is caught too.
        QSignalSpy spy(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(pParent, QString());
        EXPECT_TRUE(tz::test::waitUntil([&] { return !spy.isEmpty(); }));
        return !spy.isEmpty() && spy.constFirst().constFirst().toBool();
    }
    // Counts the recorded requests whose body has the create-album form field. Sign-in requests
    // are recorded as well, which is why the number of all requests would not do; callers compare
    // the count before and after a step.
    int createRequests() const
    {
        int n = 0;
        for (const auto& request : m_fake.requests())
            n += request.body.contains("name=\"create-album\"") ? 1 : 0;
        return n;
    }
    tz::test::CFakeServices m_fake;
    tz::test::SSignInDialogScript m_dialog;
    tz::test::CBoxTexts m_boxes{true};
    // A reference into m_boxes, which must stay declared above it because members are built in
    // order of declaration. The same holds for m_lstOpened and m_opened.
    QStringList& m_lstBoxes = m_boxes.texts;
    tz::test::COpenedLinks m_opened;
    QList<QUrl>& m_lstOpened = m_opened.urls;
};
} // namespace

// Two rounds of the name dialog. Round one proposes Слайдшоу_3 and gets "Лето", which exists, so a
// message box appears and round two opens with "Лето". The answer "лето" differs in case, counts
// as new and is sent to the service.
TEST_F(SlideShow, TheProposedNameAndAnExistingTitle)
{
    QWidget parent;
    CShowClient client(3);
    ASSERT_TRUE(signIn(client, &parent));
    QStringList lstProposed;
    // One answer for each expected round. takeFirst needs a non-empty list, so a third round would
    // have nothing to take.
    QStringList lstAnswers{QStringLiteral("Лето"), QStringLiteral("лето")};
    // Takes the place of the modal dialog. The name is passed both ways: it arrives as the
    // proposal and leaves as what the user typed. 2 is the result the real dialog gives for its
    // publish button, see NameDialog.
    CTarvikImzelProcess::setSlideshowDialogRunner([&](QWidget* pParent, QString& strName) {
        EXPECT_EQ(pParent, &parent);
        lstProposed << strName;
        strName = lstAnswers.takeFirst();
        return 2;
    });
    // The dialog rounds are over when this call returns, so their results are checked at once. The
    // service's answer needs the event loop and is waited for further down.
    client.uploadBegin(&parent);
    // The first proposal counts from 2; an existing title is refused and shown again; case counts.
    EXPECT_EQ(lstProposed, (QStringList{QStringLiteral("Слайдшоу_3"), QStringLiteral("Лето")}));
    EXPECT_EQ(m_lstBoxes,
              QStringList{QStringLiteral("Внимание|Альбом с таким названием уже существует, пожалуйста задайте другое имя.")});
    // An assertion, since the next two lines use the pointer.
    ASSERT_NE(client.authProgress(), nullptr);
    EXPECT_EQ(client.authProgress()->windowTitle(), QStringLiteral("Создание альбома"));
    EXPECT_EQ(client.authProgress()->text(), QStringLiteral("создание альбома..."));
    ASSERT_TRUE(tz::test::waitUntil([&] { return !client.steps.isEmpty(); }));
    EXPECT_EQ(client.steps, QStringList{QStringLiteral("upload:44")});
    // The create-album request has to be the last one recorded here, so any request sent after it
    // would make the title check look at the wrong body.
    const QByteArray body = m_fake.requests().constLast().body;
    EXPECT_TRUE(body.contains("<album access=\"public\">\n<title>" + QStringLiteral("лето").toUtf8() + "</title>"));

    // A client that has not signed in knows no titles, even though the account on the service has
    // this one. The signed-in client finds its titles by exact case.
    CShowClient empty(3);
    EXPECT_FALSE(empty.albumExists(QStringLiteral("Слайдшоу")));
    EXPECT_TRUE(client.albumExists(QStringLiteral("Слайдшоу_2")));
    EXPECT_FALSE(client.albumExists(QStringLiteral("слайдшоу_2")));
}

// With no show among the albums the proposal carries no number. The runner then clears the name
// and still publishes: the empty name is not refused, and the request goes out with an empty title
// element.
TEST_F(SlideShow, AnEmptyNameIsAcceptedAndAnAccountWithoutShowsProposesThePlainName)
{
    // Takes over from the album list scripted in SetUp. It has to come before signIn, because the
    // list is fetched there.
    m_fake.script("/upload", okReply("<response><album id=\"3\"><title>Лето</title></album></response>"), "photo-command:get-albums");
    QWidget parent;
    CShowClient client(3);
    ASSERT_TRUE(signIn(client, &parent));
    QString strProposed;
    CTarvikImzelProcess::setSlideshowDialogRunner([&](QWidget*, QString& strName) {
        strProposed = strName;
        strName.clear();
        return 2;
    });
    client.uploadBegin(&parent);
    EXPECT_EQ(strProposed, QStringLiteral("Слайдшоу"));
    ASSERT_TRUE(tz::test::waitUntil([&] { return !client.steps.isEmpty(); }));
    EXPECT_TRUE(m_fake.requests().constLast().body.contains("<title></title>"));
}

// Of the results tried here and in the tests above, 2 alone leads to a request. 3 is the cancel
// button, 0 is Escape or closing the window, and 1 is a value that NameDialog sees from none of
// its four ways out.
TEST_F(SlideShow, AnythingButPublishEndsWithNoRequestAndNoSignal)
{
    QWidget parent;
    for (int nResult : {3, 0, 1})
    {
        CShowClient client(3);
        ASSERT_TRUE(signIn(client, &parent));
        // Taken after the sign-in and anew in each round, as the service keeps its records for the
        // whole test.
        const int nBefore = createRequests();
        CTarvikImzelProcess::setSlideshowDialogRunner([nResult](QWidget*, QString&) { return nResult; });
        // Both spies are made after signIn, which emits signal_Auth itself; made earlier, they
        // would not be empty.
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        client.uploadBegin(&parent);
        // There is no event to wait for when nothing should happen, so the loop runs for a fixed
        // time in which a late signal or request could still show up.
        QTest::qWait(50);
        EXPECT_EQ(client.request(), int(CTarvikImzelProcess::REQ_NONE)) << nResult;
        EXPECT_EQ(client.authProgress(), nullptr);
        EXPECT_TRUE(spyDone.isEmpty());
        EXPECT_TRUE(spyAuth.isEmpty());
        EXPECT_EQ(createRequests(), nBefore);
    }
    // No parent: nothing at all.
    int nRuns = 0;
    // Counts the call and returns 2, the publishing result, so a run of the dialog would be
    // noticed by the count and could also start a request.
    CTarvikImzelProcess::setSlideshowDialogRunner([&](QWidget*, QString&) { return ++nRuns, 2; });
    CShowClient orphan(3);
    orphan.uploadBegin(nullptr);
    EXPECT_EQ(nRuns, 0);
    EXPECT_EQ(orphan.request(), int(CTarvikImzelProcess::REQ_NONE));
}

// uploadLinks is static and builds its texts from the login, the album id and the settings, so
// neither a service nor a sign-in is needed.
TEST(SlideShowLinks, Texts)
{
    CSettings& settings = store();
    // The hosts are read by the same keys in the settings instead of being written out, so the
    // expected texts follow the configured values.
    const QString strS = QStringLiteral("https://") + settings.value(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel")).toString();
    const QString strH = settings.value(CSettings::SETTING_WND_BROWSER, QStringLiteral("service_host_imzel")).toString();
    const QString strG = settings.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_images")).toString();
    const QString strP = QStringLiteral("https://") + settings.value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_player")).toString() +
                         QStringLiteral("/go/getflashplayer");
    // Login and id as given, each beside its form in the links. An ampersand must become %26 or it
    // would split the query; a quote or an angle bracket would break the HTML attribute.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would end in 2. The negative id keeps its sign.
    struct SCase
    {
        const char* szLogin;
        const char* szL;
        qint64 nId;
        const char* szI;
    } const cases[] = {
        {"anna.b-1_x", "anna.b-1_x", 44, "44"},
        {"a&b", "a%26b", 9007199254740993LL, "9007199254740993"},
        {"q\"x<y", "q%22x%3Cy", -1, "-1"},
    };
    for (const SCase& c : cases)
    {
        const QString strL = QString::fromLatin1(c.szL);
        const QString strI = QString::fromLatin1(c.szI);
        const SUploadLinks links = CTarvikImzelProcess::uploadLinks(QString::fromUtf8(c.szLogin), c.nId);
        EXPECT_EQ(links.strAlbum, strS + "/users/" + strL + "/album/" + strI + "/");
        EXPECT_EQ(links.strSlideShow, strS + "/users/" + strL + "/album/" + strI + "/slideshow/");
        // The forum code carries the parameters as a query of the address, joined by plain
        // ampersands.
        EXPECT_EQ(links.strForumCode, "[flash=500,375," + strS + "/swf/slideshow?author=" + strL + "&effects=1&host_img=" + strG +
                                          "&host_xml=" + strH + "&mode=album&id=" + strI + "]");
        const QString strM = strS + "/swf/slideshow";
        // The same parameters for the site code. They stand inside an HTML attribute there, so the
        // separators are written as &amp;amp; and the movie address stays without a query.
        const QString strV = "author=" + strL + "&amp;effects=1&amp;host_img=" + strG + "&amp;host_xml=" + strH +
                             "&amp;mode=album&amp;id=" + strI;
        // Compared as a whole, so the order of attributes counts too. Movie address and parameters
        // each occur twice, once for the object element and once for embed, and both copies must
        // agree.
        EXPECT_EQ(links.strSiteCode,
                  "<object width=\"500\" height=\"375\"><param name=\"bgcolor\" value=\"#000000\"/><param name=\"movie\" value=\"" + strM +
                      "\"/><param name=\"FlashVars\" value=\"" + strV +
                      "\"/><param name=\"allowFullScreen\" value=\"true\"/><param name=\"quality\" value=\"high\"/><embed src=\"" + strM +
                      "\" flashvars=\"" + strV +
                      "\" allowfullscreen=\"true\" quality=\"high\" width=\"500\" height=\"375\" bgcolor=\"#000000\" "
                      "type=\"application/x-shockwave-flash\" pluginspage=\"" + strP + "\"/></object>");
        EXPECT_FALSE(links.strSiteCode.contains(QLatin1Char('\n')));
    }
}

// Login and album id are set directly, with no sign-in, and the client is not one for operation 3:
// the links depend on these two values.
TEST_F(SlideShow, TheLinksCarryTheChosenAlbum)
{
    QWidget parent;
    CShowClient client(0);
    client.setLogin(QStringLiteral("anna"));
    client.setAlbumId(77);
    SUploadLinks seen;
    // Stands in for the modal dialog and copies the links out. The copy is read right after
    // showUploadLinks, so the runner has to be called before that returns; otherwise the texts are
    // empty and both checks fail.
    CTarvikImzelProcess::setUploadLinksRunner([&](QWidget* pParent, const SUploadLinks& links) {
        EXPECT_EQ(pParent, nullptr);
        seen = links;
    });
    client.showUploadLinks();
    EXPECT_TRUE(seen.strAlbum.endsWith(QStringLiteral("/users/anna/album/77/")));
    EXPECT_TRUE(seen.strForumCode.endsWith(QStringLiteral("&mode=album&id=77]")));
}

TEST_F(SlideShow, LinksDialog)
{
    const SUploadLinks links = CTarvikImzelProcess::uploadLinks(QStringLiteral("anna"), 44);
    // All four texts are QStrings, so a swapped pair would still compile. The order is album, site
    // code, forum code, slide show; the field checks below notice a mix-up.
    CTarvikSlideShowLink dialog(links.strAlbum, links.strSiteCode, links.strForumCode, links.strSlideShow, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Фотографии загружены на Тарвик.Имзел"));
    // Equal limits fix the height, while the width has just a lower bound.
    EXPECT_EQ(dialog.minimumHeight(), 355);
    EXPECT_EQ(dialog.maximumHeight(), 355);
    EXPECT_GE(dialog.minimumWidth(), 476);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("label"))->pixmap().isNull());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label_6"))->text(), QStringLiteral("Результат загрузки на Тарвик.Имзел"));
    const char* const labels[][2] = {{"label_5", "Ссылка на альбом"}, {"label_2", "Ссылка на слайд-шоу"},
                                     {"label_4", "Код для вставки слайд-шоу в блог"}, {"label_3", "Код для вставки слайд-шоу на Тарвик.Блог"}};
    for (const auto& l : labels)
        EXPECT_EQ(dialog.findChild<QLabel*>(QString::fromLatin1(l[0]))->text(), QString::fromUtf8(l[1]));
    // The object names are easily confused: le_link holds the address of the slide show, te_link
    // the HTML for a site, and te_blog the forum code.
    auto* pAlbum = dialog.findChild<QLineEdit*>(QStringLiteral("le_album"));
    auto* pLink = dialog.findChild<QLineEdit*>(QStringLiteral("le_link"));
    auto* pSite = dialog.findChild<QPlainTextEdit*>(QStringLiteral("te_link"));
    auto* pForum = dialog.findChild<QPlainTextEdit*>(QStringLiteral("te_blog"));
    EXPECT_EQ(pAlbum->text(), links.strAlbum);
    EXPECT_EQ(pLink->text(), links.strSlideShow);
    EXPECT_EQ(pSite->toPlainText(), links.strSiteCode);
    EXPECT_EQ(pForum->toPlainText(), links.strForumCode);
    // QLineEdit::setText leaves the cursor at the end, which would scroll a long address to its
    // tail. Position 0 keeps the beginning in view.
    EXPECT_EQ(pAlbum->cursorPosition(), 0);
    EXPECT_EQ(pLink->cursorPosition(), 0);
    EXPECT_EQ(pSite->textCursor().position(), 0);
    EXPECT_EQ(pForum->textCursor().position(), 0);
    // The two editor classes share no base class with isReadOnly, so the state is read through the
    // Qt property of the same name. The casts give the list one element type.
    for (QWidget* pField : {static_cast<QWidget*>(pAlbum), static_cast<QWidget*>(pLink), static_cast<QWidget*>(pSite),
                            static_cast<QWidget*>(pForum)})
        EXPECT_TRUE(pField->property("readOnly").toBool());
    // The copy buttons put exactly the four texts on the clipboard, in that order.
    const char* const copies[] = {"pb_copyAlbum", "pb_copyLink", "pb_copySite", "pb_copyLive"};
    // Matched to the button names by index; pb_copyLive belongs to the forum code.
    const QString expected[] = {links.strAlbum, links.strSlideShow, links.strSiteCode, links.strForumCode};
    for (int i = 0; i < 4; ++i)
    {
        auto* pButton = dialog.findChild<QPushButton*>(QString::fromLatin1(copies[i]));
        EXPECT_EQ(pButton->text(), QStringLiteral("скопировать"));
        pButton->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), expected[i]) << copies[i];
    }
    // The fixture's m_opened records the addresses, so both clicks can be checked afterwards, in
    // order.
    dialog.findChild<QPushButton*>(QStringLiteral("pb_Album"))->click();
    dialog.findChild<QPushButton*>(QStringLiteral("pb_SlideShow"))->click();
    EXPECT_EQ(m_lstOpened, (QList<QUrl>{QUrl(links.strAlbum), QUrl(links.strSlideShow)}));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pb_Album"))->text(), QStringLiteral("Открыть альбом"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pb_SlideShow"))->text(), QStringLiteral("Открыть слайд-шоу"));
    // exec blocks, so the click is queued first and happens once the dialog's own event loop is
    // running.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>(QStringLiteral("pb_Close"))->click(); });
    EXPECT_EQ(dialog.exec(), 0);
}

// Fixes the result numbers on which uploadBegin decides: 2 publishes, 3 is the cancel button, and
// 0 is what QDialog returns when it is rejected by Escape or closed.
TEST_F(SlideShow, NameDialog)
{
    struct SCase
    {
        // Either the object name of the button to click or one of the words "escape" and "close",
        // which the timer handles separately.
        const char* szHow;
        int nResult;
    } const cases[] = {{"pb_Ok", 2}, {"pb_Cancel", 3}, {"escape", 0}, {"close", 0}};
    for (const SCase& c : cases)
    {
        CTarvikSlideshowWindow dialog(QStringLiteral("Слайдшоу_3"), nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Настройки слайдшоу"));
        EXPECT_EQ(dialog.minimumSize(), QSize(251, 92));
        EXPECT_EQ(dialog.maximumSize(), QSize(251, 92));
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Наименование слайд-шоу:"));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pb_Ok"))->text(), QStringLiteral("Опубликовать"));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pb_Cancel"))->text(), QStringLiteral("Отмена"));
        // Names beginning with qt_ belong to widgets Qt creates inside its own controls. The
        // remaining children, unnamed ones included, must have the fixed font.
        for (QWidget* pChild : dialog.findChildren<QWidget*>())
            if (!pChild->objectName().startsWith(QLatin1String("qt_")))
            {
                EXPECT_TRUE(pChild->property("fixFont").toBool()) << pChild->objectName().toStdString();
                EXPECT_EQ(pChild->font().family(), QStringLiteral("Arial"));
            }
        EXPECT_EQ(dialog.slideShowName(), QStringLiteral("Слайдшоу_3"));
        dialog.findChild<QLineEdit*>(QStringLiteral("le_SlideShowName"))->setText(QStringLiteral("Мой показ"));
        const QString strHow = QString::fromLatin1(c.szHow);
        // Queued before exec, which would otherwise wait for a user. The word is captured by
        // value, the dialog by reference, as it outlives exec.
        QTimer::singleShot(0, &dialog, [&dialog, strHow] {
            if (strHow == QLatin1String("escape"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else if (strHow == QLatin1String("close"))
                dialog.close();
            else
                dialog.findChild<QPushButton*>(strHow)->click();
        });
        EXPECT_EQ(dialog.exec(), c.nResult) << c.szHow;
        // The typed text is returned after a cancel too, so a caller has to look at the result
        // before using the name.
        EXPECT_EQ(dialog.slideShowName(), QStringLiteral("Мой показ"));
    }
}

// Saves pictures for looking at; the checks merely tell that each grab succeeded. Skipped unless a
// folder for them is set.
TEST_F(SlideShow, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    CTarvikSlideshowWindow name(QStringLiteral("Слайдшоу_3"), nullptr);
    EXPECT_TRUE(tz::test::grabWidget(&name, QStringLiteral("slideshow_name")));
    const SUploadLinks links = CTarvikImzelProcess::uploadLinks(QStringLiteral("anna"), 44);
    CTarvikSlideShowLink dialog(links.strAlbum, links.strSiteCode, links.strForumCode, links.strSlideShow, nullptr);
    EXPECT_TRUE(tz::test::grabWidget(&dialog, QStringLiteral("slideshow_links")));
}
