/*
 * Checks what the client does when a request ends badly, one request kind at a time. Each test
 * opens the waiting or upload window, sends a single request to a local service that hangs or
 * closes the connection, and looks at the box shown, the signals sent, the windows closed and the
 * step that follows. A stub client records those following steps instead of running them, so one
 * request never grows into a whole exchange. Windows are deleted later through the event loop, so
 * the tests let it settle before checking that they are gone. The remaining tests cover the
 * wording of the resume question and the life of the progress windows.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "CCmdManager.h"
#include "Integration/CTarvikAuthProgress.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/CTarvikImzelProgress.h"
#include "Settings/CSettings.h"
#include "support/ServiceFixtures.h"
#include "support/FakeServices.h"
#include "support/WidgetGrab.h"
#include "tools/CLogger.h"

namespace
{
using tz::test::CFakeServices;
using tz::test::SScriptedReply;

CSettings& store()
{
    return tz::test::initialisedSettings();
}

using tz::test::CBoxRecorder;

// The exchanges' steps are recorded, not run.
class CStubClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    using CTarvikImzelProcess::closeAuthProgress;
    using CTarvikImzelProcess::closeProgress;
    using CTarvikImzelProcess::createPersonalAuthProgress;
    using CTarvikImzelProcess::createProgress;
    void setCurrentItem(int n) { m_nCurrentItem = n; }
    void setEndTime(uint n) { m_nEndTime = n; }
    bool reauth() const { return m_bReauth; }
    QStringList steps;

    // Records the text the client passes along, which for a lost connection is the message meant
    // for the sign-in dialog. The parent is still stored as usual, since the message boxes use it.
    void authBegin(QWidget* pParent, const QString& strMode) override
    {
        setParentWidget(pParent);
        steps << QStringLiteral("auth:") + strMode;
    }

protected:
    void resendCreateAlbum() override { steps << QStringLiteral("createalbum"); }
    void resumeUpload() override { steps << QStringLiteral("resume"); }
    void requestStorageAddress() override { steps << QStringLiteral("geturl"); }
    // Also notes whether the upload window is still open at the moment of the call, which shows
    // that a repeated archive upload keeps its window.
    void checkSession() override { steps << QStringLiteral("check") + (uploadProgress() ? QStringLiteral("+window") : QString()); }
    // Unlike the other overrides this one passes on to the real method, so whatever the client
    // does after an empty list still happens and can be checked.
    void emptyFileList() override
    {
        steps << QStringLiteral("emptylist");
        CTarvikImzelProcess::emptyFileList();
    }
};

// Ten default items with no picture behind them. Only their number is used, as the total in the
// resume question.
QList<ImageItemContainer> tenItems()
{
    return QList<ImageItemContainer>(10);
}

// processEvents() alone does not deliver deferred deletions posted at this loop level, so they are
// sent explicitly. Several rounds are made because one deletion can post further events.
void settle()
{
    for (int i = 0; i < 5; ++i)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class ReplyDispatch : public ::testing::Test
{
protected:
    // store() comes first because it initialises the settings that pointSettingsHere() then
    // changes.
    void SetUp() override
    {
        store();
        ASSERT_TRUE(m_fake.ok()) << m_fake.error().toStdString();
        m_fake.trustCa();
        m_fake.pointSettingsHere();
    }
    // Some tests replace the upload host with an unusable one, so the settings are pointed at the
    // service again. Settling lets pending deletions run while the service still exists.
    void TearDown() override
    {
        m_fake.pointSettingsHere();
        settle();
    }
    // The smallest complete form: one field and the end mark. The boundary "B" must be the same
    // one the callers pass to sendMultipart().
    QByteArray body() const
    {
        QByteArray data;
        CTarvikImzelProcess::addFormField(data, "query-type", "photo-command", "B");
        CTarvikImzelProcess::addFormEnd(data, "B");
        return data;
    }
    CFakeServices m_fake;
};
} // namespace

// Cancels each request kind that runs under the waiting window. The outcome must be a single
// notice and one failure signal, with no attempt to sign in again or repeat the request.
TEST_F(ReplyDispatch, CancelInTheWaitingWindow)
{
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    m_fake.script("/upload", hang);
    for (int nKind : {1, 2, 3, 4, 9, 11, 12})
    {
        CBoxRecorder boxes;
        CStubClient client(0);
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        client.createPersonalAuthProgress();
        // The client forgets its window at once, but the window itself is deleted later. The
        // guarded pointer turns null only when that has really happened.
        QPointer<CTarvikAuthProgress> window(client.authProgress());
        ASSERT_TRUE(window);
        const int nSeen = m_fake.requests().size();
        client.sendMultipart(CTarvikImzelProcess::REQUEST(nKind), QUrl(), "B", body());
        // Makes sure the request is in flight, so that the click aborts a running transfer and not
        // one still to be sent.
        ASSERT_TRUE(m_fake.waitForRequests(nSeen + 1)) << nKind;
        auto* pCancel = window->findChild<QPushButton*>(QStringLiteral("pb_Cancel"));
        // A disabled button ignores clicks, so the test waits until the window enables it.
        ASSERT_TRUE(tz::test::waitUntil([pCancel] { return pCancel->isEnabled(); })) << nKind;
        QTest::mouseClick(pCancel, Qt::LeftButton);
        ASSERT_TRUE(tz::test::waitUntil([&] { return !boxes.boxes.isEmpty(); })) << nKind;
        EXPECT_EQ(boxes.boxes[0].strTitle, QStringLiteral("Online сервисы"));
        EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Операция была отменена"));
        // Kinds 4 and 9 report their failure through signal_Done, the others through signal_Auth,
        // and neither group may send both.
        const bool bDone = nKind == 4 || nKind == 9;
        EXPECT_EQ(spyDone.size(), bDone ? 1 : 0) << nKind;
        EXPECT_EQ(spyAuth.size(), bDone ? 0 : 1) << nKind;
        if (bDone)
        {
            EXPECT_FALSE(spyDone[0][0].toBool());
        }
        else
        {
            EXPECT_FALSE(spyAuth[0][0].toBool());
        }
        EXPECT_EQ(client.request(), 0) << nKind;
        EXPECT_EQ(client.authProgress(), nullptr);
        settle();
        EXPECT_TRUE(window.isNull()) << nKind;
        EXPECT_TRUE(client.steps.isEmpty()) << nKind;
    }
}

// The same for the upload window, cancelled through its method. Afterwards a completion that
// belongs to no request must change nothing.
TEST_F(ReplyDispatch, CancelInTheUploadWindowAndALateReply)
{
    SScriptedReply hang;
    hang.eFault = SScriptedReply::HANG;
    m_fake.script("/upload", hang);
    CBoxRecorder boxes;
    CStubClient client(0);
    QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
    client.createProgress();
    QPointer<CTarvikImzelProgress> window(client.uploadProgress());
    const int nSeen = m_fake.requests().size();
    client.sendMultipart(CTarvikImzelProcess::REQ_PHOTO_PIECE, QUrl(), "B", body());
    ASSERT_TRUE(m_fake.waitForRequests(nSeen + 1));
    window->cancel();
    ASSERT_TRUE(tz::test::waitUntil([&] { return spyDone.size() == 1; }));
    EXPECT_FALSE(spyDone[0][0].toBool());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].strText, QStringLiteral("Операция была отменена"));
    EXPECT_EQ(client.uploadProgress(), nullptr);
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(client.request(), 0);

    // A reply for no outstanding kind does nothing.
    client.on_http_done();
    settle();
    EXPECT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(spyDone.size(), 1);
}

// Closes the connection without an answer for all twelve kinds and compares the reaction with a
// table. Kinds that ask are run twice, once continuing and once closing: continuing leads to the
// step in the table, closing to signal_Done(false) and no step.
TEST_F(ReplyDispatch, EmptyBodyByKind)
{
    const QString strBroken = QStringLiteral(
        "Связь с сервером была прервана. Пожалуйста, попробуйте позже и проверьте настройки подключения.");
    struct SCase
    {
        int nKind;
        const char* szTitle;  // empty: no box
        QString strText;
        bool bAsk;            // a continue box
        bool bPhotoIcon;
        const char* szStep;   // what "Продолжить" (or the path itself) leads to
        int nAuthTrue;        // signal_Auth(true) emitted
    };
    const QString strResume = QStringLiteral("Было выгружено 3 изображения из 10. Попытаться продолжить загрузку?");
    // Kinds 1 to 3 go straight back to the sign-in, with the message passed along. Kinds 5 to 8
    // share the resume question, and 11 shows a notice and still goes on, with an empty list and a
    // successful signal_Auth.
    const SCase cases[] = {
        {1, "", QString(), false, false, "auth:Сервер не отвечает.", 0},
        {2, "", QString(), false, false, "auth:Сервер не отвечает.", 0},
        {3, "", QString(), false, false, "auth:Сервер не отвечает.", 0},
        {4, "Разрыв соединения", strBroken, true, true, "createalbum", 0},
        {5, "Разрыв соединения", strResume, true, true, "resume", 0},
        {6, "Разрыв соединения", strResume, true, true, "resume", 0},
        {7, "Разрыв соединения", strResume, true, true, "resume", 0},
        {8, "Разрыв соединения", strResume, true, true, "resume", 0},
        {9, "Разрыв соединения", strBroken, true, false, "geturl", 0},
        {10, "Разрыв соединения", QStringLiteral("Архив не был загружен до конца, повторить?"), true, false, "check+window", 0},
        {11, "Пелто", QStringLiteral("Во время получения списка Ваших файлов на пелтое, произошла ошибка."), false, false,
         "emptylist", 1},
        {12, "Сообщение", QStringLiteral("Сервер не отвечает"), true, false, "resume", 0},
    };
    SScriptedReply closed;
    closed.eFault = SScriptedReply::CLOSE_EMPTY;
    m_fake.script("/upload", closed);
    for (const SCase& c : cases)
        for (bool bContinue : {true, false})
        {
            // Without a question there is no button to choose, so such a kind runs once, counted
            // as continuing.
            if (!c.bAsk && !bContinue)
                continue;
            CBoxRecorder boxes(bContinue);
            CStubClient client(0);
            client.setItems(tenItems());
            // Index 3 means that three pictures are done, which gives the "3 из 10" in the
            // expected question.
            client.setCurrentItem(3);
            QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
            QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
            // Both windows are opened whatever the kind, so the checks at the end can tell which
            // one the branch closed and which it left alone.
            client.createPersonalAuthProgress();
            client.createProgress();
            client.sendMultipart(CTarvikImzelProcess::REQUEST(c.nKind), QUrl(), "B", body());
            ASSERT_TRUE(tz::test::waitUntil([&] { return client.request() == 0; })) << c.nKind;
            settle();
            const std::string strCase = std::to_string(c.nKind) + (bContinue ? " continue" : " close");
            if (*c.szTitle)
            {
                ASSERT_EQ(boxes.boxes.size(), 1) << strCase;
                EXPECT_EQ(boxes.boxes[0].strTitle, QString::fromUtf8(c.szTitle)) << strCase;
                EXPECT_EQ(boxes.boxes[0].strText, c.strText) << strCase;
                EXPECT_EQ(boxes.boxes[0].bContinueButton, c.bAsk) << strCase;
                if (c.bAsk)
                {
                    EXPECT_EQ(boxes.boxes[0].bPhotoIcon, c.bPhotoIcon) << strCase;
                    EXPECT_EQ(boxes.boxes[0].bFileIcon, !c.bPhotoIcon) << strCase;
                }
            }
            else
            {
                EXPECT_TRUE(boxes.boxes.isEmpty()) << strCase;
            }
            if (bContinue)
            {
                EXPECT_EQ(client.steps, QStringList{QString::fromUtf8(c.szStep)}) << strCase;
            }
            else
            {
                EXPECT_TRUE(client.steps.isEmpty()) << strCase;
                ASSERT_EQ(spyDone.size(), 1) << strCase;
                EXPECT_FALSE(spyDone[0][0].toBool()) << strCase;
            }
            EXPECT_EQ(spyAuth.size(), c.nAuthTrue) << strCase;
            if (c.nAuthTrue)
            {
                EXPECT_TRUE(spyAuth[0][0].toBool());
            }
            // Which windows the branch closed.
            const bool bAuthClosed = c.nKind <= 4 || c.nKind == 9 || c.nKind == 11;
            EXPECT_EQ(client.authProgress() == nullptr, bAuthClosed) << strCase;
            // Kind 10 closes the upload window only when the user gives up, because a repeat goes
            // on in the same window. Kinds 5 to 8 and 12 close it whatever the answer.
            const bool bUploadClosed = (c.nKind >= 5 && c.nKind <= 8) || c.nKind == 12 || (c.nKind == 10 && !bContinue);
            EXPECT_EQ(client.uploadProgress() == nullptr, bUploadClosed) << strCase;
            // Only kind 12 leaves the flag set that a new sign-in is needed, and it does so
            // whichever button was pressed.
            EXPECT_EQ(client.reauth(), c.nKind == 12) << strCase;
        }
}

// The noun follows the Russian plural rules, so the last digit alone does not decide: 1 and 21
// take the singular, but 11 takes the same form as 5.
TEST(ReplyDispatchText, ResumeQuestion)
{
    store();
    EXPECT_EQ(CTarvikImzelProcess::resumeQuestion(QString(), 3, 10),
              QStringLiteral("Было выгружено 3 изображения из 10. Попытаться продолжить загрузку?"));
    const std::pair<int, const char*> words[] = {
        {1, " изображение"}, {2, " изображения"}, {5, " изображений"}, {11, " изображений"}, {21, " изображение"}};
    for (const auto& [nDone, szWord] : words)
        EXPECT_EQ(CTarvikImzelProcess::resumeQuestion(QString(), nDone, 30),
                  QStringLiteral("Было выгружено ") + QString::number(nDone) + QString::fromUtf8(szWord) +
                      QStringLiteral(" из 30. Попытаться продолжить загрузку?"));
    EXPECT_TRUE(CTarvikImzelProcess::resumeQuestion(QStringLiteral("Ошибка. "), 1, 2).startsWith(QStringLiteral("Ошибка. Было")));
}

// Opens and closes both windows for each pairing of modality and operation. It checks the time
// bookkeeping between two windows, that signals reach the open one, and that closing a second time
// is harmless.
TEST(ReplyDispatchWindows, CreateAndCloseProgress)
{
    store();
    for (bool bModal : {false, true})
        for (int nOperation : {0, 1})
        {
            CStubClient client(nOperation);
            if (bModal)
                client.setModalProgress();
            const uint nNow = uint(QDateTime::currentSecsSinceEpoch());
            // Pretends that the last window closed 30 seconds ago. Opening a new one must move the
            // start time forward by that pause, so that it does not count as upload time, and set
            // the end time back to 0. The upper limit of 35 leaves room for a slow run.
            client.setEndTime(nNow - 30);
            const uint nStart = client.startTime();
            client.createProgress();
            CTarvikImzelProgress* pWindow = client.uploadProgress();
            ASSERT_TRUE(pWindow);
            EXPECT_EQ(pWindow->isPhotoMode(), nOperation == 0);
            EXPECT_EQ(pWindow->isModal(), bModal);
            if (bModal)
            {
                EXPECT_EQ(pWindow->windowModality(), Qt::WindowModal);
            }
            EXPECT_GE(client.startTime(), nStart + 30);
            EXPECT_LE(client.startTime(), nStart + 35);
            EXPECT_EQ(client.endTime(), 0u);
            emit client.signal_Progress(42, 1, 2, 0);
            EXPECT_EQ(pWindow->percent(), 42);
            emit client.signal_ChangePhoto(QPixmap(), QStringLiteral("a"), QStringLiteral("b"));
            EXPECT_EQ(pWindow->line1(), QStringLiteral("a"));
            client.closeProgress(true);
            EXPECT_EQ(client.uploadProgress(), nullptr);
            // Closing notes the end time, which a later window needs to work out the pause;
            // operation 1 leaves it at 0.
            EXPECT_EQ(client.endTime() != 0, nOperation != 1);
            client.closeProgress(true);  // nothing without a window

            client.createPersonalAuthProgress();
            CTarvikAuthProgress* pAuth = client.authProgress();
            ASSERT_TRUE(pAuth);
            EXPECT_EQ(pAuth->windowTitle(), QStringLiteral("Получение данных..."));
            EXPECT_EQ(pAuth->text(), QStringLiteral("Получение персональных данных из фото..."));
            EXPECT_EQ(pAuth->windowModality(), bModal ? Qt::WindowModal : Qt::ApplicationModal);
            QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
            client.closeAuthProgress();
            EXPECT_EQ(client.authProgress(), nullptr);
            client.closeAuthProgress();
            settle();
            // Closing the waiting window from code is not a cancel, so no signal_Auth may follow
            // from it, even after the deferred deletion.
            EXPECT_EQ(spyAuth.size(), 0);
        }
}

// The caller's window may be destroyed while a task runs. The client must then see a null parent
// and not a dangling one, and still be able to show its box.
TEST_F(ReplyDispatch, AParentDestroyedMidTaskLeavesBoxesParentless)
{
    CBoxRecorder boxes(false);
    CStubClient client(0);
    auto* pParent = new QWidget;
    client.uploadBegin(pParent);
    EXPECT_EQ(client.parentWidget(), pParent);
    delete pParent;
    EXPECT_EQ(client.parentWidget(), nullptr);
    // A host name with a space cannot form a valid address, so the request fails without the
    // service and the failure brings up a box.
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_upload"), QStringLiteral("bad host"));
    client.sendMultipart(CTarvikImzelProcess::REQ_CREATE_ALBUM, QUrl(), "B", body());
    ASSERT_TRUE(tz::test::waitUntil([&] { return !boxes.boxes.isEmpty(); }));
    EXPECT_EQ(boxes.boxes[0].pParent, nullptr);
}

// Grabs two boxes for a person to look at, over a real main window, and runs only when a folder
// for the pictures is set.
TEST_F(ReplyDispatch, Look)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    QMainWindow main;
    main.resize(900, 600);
    main.show();
    CBoxRecorder boxes(false);
    int nGrab = 0;
    // The first box grabbed is the resume question, the next one the message. The names rely on
    // the order of the two requests below, so the second is sent only after the first box was
    // seen.
    boxes.fnLook = [&nGrab](QMessageBox& box) {
        tz::test::grabWidget(&box, nGrab++ == 0 ? QStringLiteral("dispatch_resume") : QStringLiteral("dispatch_message"));
    };
    store().setValue(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_host_upload"), QStringLiteral("bad host"));
    CStubClient client(0);
    client.uploadBegin(&main);
    client.setItems(tenItems());
    client.setCurrentItem(3);
    client.sendMultipart(CTarvikImzelProcess::REQ_PHOTO_PIECE, QUrl(), "B", body());
    ASSERT_TRUE(tz::test::waitUntil([&] { return boxes.boxes.size() == 1; }));
    client.sendMultipart(CTarvikImzelProcess::REQ_CHECK_AUTH, QUrl(), "B", body());
    ASSERT_TRUE(tz::test::waitUntil([&] { return boxes.boxes.size() == 2; }));
}
