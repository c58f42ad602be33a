// The browser's sign-in end to end: command 12 of kind 5 runs the real sign-in dialog (filled as a user
// would), signs in at the local test service, reads albums and tags, keeps the session and has the browser
// show the login; a later photo task of the same run reads the albums again without signing in.

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CmdRequests.h"
#include "FrameInterfaces.h"
#include "Integration/CTarvikAuthWindow.h"
#include "Integration/CTarvikImzelProcess.h"
#include "MainFrame/ImportCommands.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"

using tz::test::SScriptedReply;

namespace
{
// Plays the browser frame for a sign-in run against a local test service, and the test below
// checks the whole chain in one go. Command 12 creates the real process, the process asks the
// dialog runner for login and password, the service answers from its script, and the result comes
// back through showLogin(). The settings store then holds the session, which the later photo task
// uses in place of a second dialog. The replies and the dialog runner must be in place before the
// command runs.
class CSignInBrowser : public QWidget, public ISignInView
{
    Q_OBJECT
    Q_INTERFACES(ISignInView)

public:
    void showLogin(bool bLoggedIn) override { lstShown << bLoggedIn; }
    // One entry for each call, so a login reported twice would show as two values and fail the
    // comparison.
    QList<bool> lstShown;
};

SScriptedReply okReply(const QByteArray& body)
{
    SScriptedReply reply;
    reply.body = body;
    return reply;
}
} // namespace

TEST(ServicesSignIn, TheBrowsersButtonSignsInReadsAlbumsAndTagsAndShowsTheLogin)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS library";
    CCmdManager& bus = CCmdManager::getInstance();
    CFrameManager* pFrames = bus.frameManager();
    if (!pFrames)
        GTEST_SKIP() << "the command manager's frame manager was destroyed by an earlier test";
    CSettings& store = tz::test::initialisedSettings();
    // A session left in the store would make the dialog unnecessary, and the count of one dialog
    // below would fail.
    store.clearImzelSession();
    g_installImportCommands();
    // Empty hooks let the command create the real process instead of a double.
    g_setImportCommandHooks({});
    bus.setUploadActive(false);
    tz::test::CFakeServices fake;
    ASSERT_TRUE(fake.ok()) << fake.error().toStdString();
    // The test service has a certificate of its own, so its authority must be trusted before the
    // first request goes out.
    fake.trustCa();
    fake.pointSettingsHere();
    fake.script("/vorna", tz::test::signInReply());
    // Albums and tags are both asked at "/upload"; the third argument tells the two replies apart
    // by the command in the request.
    fake.script("/upload", okReply("<response><album id=\"11\"><title>Лето</title></album></response>"),
                "photo-command:get-albums");
    fake.script("/upload", okReply("<response><tag count=\"2\">море</tag></response>"), "photo-command:get-tags");
    QStringList lstBoxes;
    // No box is expected. Any that does come is answered at once and its text kept, so the failure
    // message can show it.
    CCmdManager::setMessageBoxRunner([&](QMessageBox& box) {
        lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
        return int(QMessageBox::Close);
    });
    // The real dialog, filled and confirmed as the user would.
    int nDialogs = 0;
    CTarvikImzelProcess::setAuthDialogRunner(
        [&](QWidget* pParent, const QString& strError, QString& strLogin, QString& strPassword) {
            ++nDialogs;
            CTarvikAuthWindow dialog(pParent, strError);
            dialog.findChild<QLineEdit*>(QStringLiteral("le_Login"))->setText(QStringLiteral("anna"));
            dialog.findChild<QLineEdit*>(QStringLiteral("le_Password"))->setText(QStringLiteral("Secr3t!"));
            dialog.findChild<QCheckBox*>(QStringLiteral("ch_Remember"))->setChecked(false);
            // The timer fires inside the event loop of exec(); a click made before exec() would
            // come too early to end it.
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>(QStringLiteral("pb_Login"))->click(); });
            const int nResult = dialog.exec();
            strLogin = dialog.login();
            strPassword = dialog.password();
            return nResult;
        });
    CSignInBrowser* pBrowser = nullptr;
    pFrames->setCreator(QLM::FRAME_BROWSER, [&] {
        pBrowser = new CSignInBrowser;
        pBrowser->setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
        return pBrowser;
    });
    ASSERT_TRUE(pFrames->activate(QLM::FRAME_BROWSER, true));
    ASSERT_NE(pBrowser, nullptr);

    SServicesRequest request;
    request.nKind = 5;
    bus.runCommand(QLM::CMD_TARVIK_SERVICES, true, &request, false);
    // The command returns before the replies are in, so the test waits until the browser has been
    // told.
    EXPECT_TRUE(tz::test::waitUntil([&] { return !pBrowser->lstShown.isEmpty(); }));
    EXPECT_EQ(pBrowser->lstShown, QList<bool>{true});
    EXPECT_EQ(nDialogs, 1);
    EXPECT_TRUE(lstBoxes.isEmpty()) << lstBoxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(store.hasImzelSession());
    EXPECT_EQ(store.imzelSessionLogin(), QStringLiteral("anna"));
    EXPECT_EQ(store.imzelSessionAlbums(), (QList<QPair<QString, qint64>>{{QStringLiteral("Лето"), 11}}));
    SImzelSession session;
    store.loadImzelSession(session);
    EXPECT_EQ(session.lstTags, (QList<QPair<QString, qint64>>{{QStringLiteral("море"), 2}}));
    EXPECT_TRUE(tz::test::waitUntil([&] { return !bus.isUploadActive(); }));
    QStringList lstPaths;
    for (const auto& recorded : fake.requests())
        lstPaths << QString::fromLatin1(recorded.path());
    // The sign-in must come first, since reading albums and tags builds on it.
    EXPECT_EQ(lstPaths, (QStringList{QStringLiteral("/vorna"), QStringLiteral("/upload"), QStringLiteral("/upload")}));

    // A photo task later in the run: albums and tags again, no second sign-in.
    CTarvikImzelProcess photo(0);
    // Connected before authBegin(), so the signal cannot be missed.
    QSignalSpy spy(&photo, &CTarvikImzelProcess::signal_Auth);
    photo.authBegin(pBrowser, QString());
    ASSERT_TRUE(tz::test::waitUntil([&] { return !spy.isEmpty(); }));
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_EQ(nDialogs, 1);
    // The three requests from before plus one each for albums and tags; a second sign-in would
    // make six.
    EXPECT_EQ(fake.requests().size(), 5);
    EXPECT_EQ(photo.albums().size(), 1);
    // The id of the only album in the reply, which the process has taken as its current one.
    EXPECT_EQ(photo.albumId(), 11u);

    // Both runners capture locals of this test by reference, so they are removed before it ends.
    CTarvikImzelProcess::setAuthDialogRunner(nullptr);
    CCmdManager::setMessageBoxRunner(nullptr);
    delete pBrowser;
    pFrames->setCreator(QLM::FRAME_BROWSER, {});
    store.clearImzelSession();
    bus.setUploadActive(false);
}

#include "ServicesSignIn_test.moc"
