// The archive frame from the browser's archive button, end to end against the local file host: command 12
// of kind 2 signs in with the kept session and mirrors the service's three archives, the frame manager opens
// frame 9, whose own client signs in without a dialog and tells that archives are known; closing it brings
// the browser back, and the next opening builds frame and client anew.

#include <QLabel>
#include <QPointer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "Browser/List/CListGraphicsView.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/PeltoArchive/CFrame.h"
#include "Integration/PeltoArchive/CTree.h"
#include "MainFrame/FrameCreators.h"
#include "MainFrame/ImportCommands.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

// Counts the sign-ins begun by the clients that the archive frame gets from its client factory.
// The count is static because each opening of the frame makes a new client, and the test compares
// the total across two openings.
class CSigningClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    void authBegin(QWidget* pParent, const QString& strMode) override
    {
        // Counted before the real sign-in runs, so the count holds attempts, whatever their
        // outcome.
        ++s_nSignIns;
        CTarvikImzelProcess::authBegin(pParent, strMode);
    }
    static inline int s_nSignIns = 0;
};
} // namespace

TEST(ArchiveFrameCommand, TheArchiveButtonOpensTheFrameOverTheMirroredList)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS library";
    CFrameManager* pFrames = bus().frameManager();
    if (!pFrames)
        GTEST_SKIP() << "the command manager's frame manager was destroyed by an earlier test";
    CSettings& settings = tz::test::initialisedSettings();
    ASSERT_TRUE(TWindowsSingleton<COvideraDB>::getInstance().isOpened());
    g_installImportCommands();
    bus().setUploadActive(false);
    // With the archives cleared here and three files scripted below, the three rows found later in
    // the tree can only come from this run's reply.
    tz::test::clearArchives();
    tz::test::CFakeServices fake;
    ASSERT_TRUE(fake.ok()) << fake.error().toStdString();
    fake.trustCa();
    fake.pointSettingsHere();
    QByteArray list("<response>");
    for (const char* szName : {"a", "b", "c"})
        list += QByteArray("<file name=\"") + szName + ".zip\" dlink=\"https://files.example/disk/k/" + szName +
                ".zip.html\" size=\"10\" count=\"2\" cdate=\"2026-11-01 10:00:00\"/>";
    list += "</response>";
    fake.script("/disk/api/xml/files/", tz::test::okReply(list));
    tz::test::keepAnnasSession();
    settings.setFilesSynced(false);
    settings.setValue(CSettings::SETTING_SEEN_44, QString(), true);
    tz::test::SSignInDialogScript dialog;
    dialog.nSignIns = 0;
    tz::test::CBoxRecorder boxes;
    CSigningClient::s_nSignIns = 0;
    // Has to be set before the command runs, because the frame takes its client from here when it
    // is built. The command's own client does not come from this factory, which is why one opening
    // counts one sign-in and not two.
    INTEGRATION::PELTO_ARCHIVE::CFrame::setClientFactory([](int nOperation) { return new CSigningClient(nOperation); });
    pFrames->setCreator(QLM::FRAME_BROWSER, [] {
        auto* p = new QWidget;
        p->setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
        return p;
    });
    // The browser is a bare widget here, but the archive frame is the program's own, so its
    // window, list and tree can be checked.
    pFrames->setCreator(QLM::FRAME_PELTO_FILES, [] { return g_createFrame(QLM::FRAME_PELTO_FILES); });
    ASSERT_TRUE(pFrames->activate(QLM::FRAME_BROWSER, true));
    QPointer<QWidget> pBrowser = pFrames->frame<QWidget>(QLM::FRAME_BROWSER);

    // The command goes on through the event loop after runCommand returns; the request lives on
    // the stack until the test ends, so it outlasts that work.
    SServicesRequest request;
    request.nKind = 2;
    bus().runCommand(QLM::CMD_TARVIK_SERVICES, true, &request, false);
    ASSERT_TRUE(tz::test::waitUntil([&] { return pFrames->frame<QWidget>(QLM::FRAME_PELTO_FILES) != nullptr; }));
    QPointer<INTEGRATION::PELTO_ARCHIVE::CFrame> pFrame =
        pFrames->frame<INTEGRATION::PELTO_ARCHIVE::CFrame>(QLM::FRAME_PELTO_FILES);
    ASSERT_FALSE(pFrame.isNull());
    EXPECT_EQ(pFrame->parentWidget(), nullptr);
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("История загрузок на Пелто"));
    EXPECT_FALSE(bus().isUploadActive());
    // The command's client read and mirrored the list; the frame's own one signed in on the kept session.
    EXPECT_EQ(CSigningClient::s_nSignIns, 1);
    EXPECT_TRUE(dialog.lstErrors.isEmpty());
    EXPECT_TRUE(boxes.boxes.isEmpty());
    auto* pList = pFrame->findChild<LIST::CListGraphicsView*>(QStringLiteral("graphicsView"));
    ASSERT_NE(pList, nullptr);
    // repaint() paints at once, without waiting for the event loop, so the empty-list panel is
    // judged after the view has painted.
    pList->viewport()->repaint();
    EXPECT_TRUE(pList->emptyListPanel()->isVisibleTo(pList));
    EXPECT_EQ(pList->emptyListLabel()->text(),
              QStringLiteral("Выберите архив из списка, для того чтобы просмотреть содержимое и его адрес на сервисе"));
    auto* pTree = pFrame->findChild<INTEGRATION::PELTO_ARCHIVE::CTree*>(QStringLiteral("treeView"));
    ASSERT_NE(pTree, nullptr);
    EXPECT_TRUE(tz::test::waitUntil([&] { return tz::test::archiveRows(pTree->model()).size() == 3; }, 10000));
    // The comparison adds 1 for a list request and 0 for another path. A total of 1 means that the
    // list was asked for once and the frame filled its tree without asking again.
    int nListRequests = 0;
    for (const tz::test::SRecordedRequest& recorded : fake.requests())
        nListRequests += recorded.path() == "/disk/api/xml/files/";
    EXPECT_EQ(nListRequests, 1);

    // Closing ends frame and client and brings the browser back to the front.
    QPointer<CTarvikImzelProcess> pClient = pFrame->client();
    EXPECT_TRUE(pFrame->close());
    // Delivers the deletions left by deleteLater() now, instead of leaving them to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(tz::test::waitUntil([&] { return pFrame.isNull() && pClient.isNull(); }));
    EXPECT_EQ(pFrames->frame<QWidget>(QLM::FRAME_PELTO_FILES), nullptr);
    EXPECT_EQ(pFrames->currentView(), QLM::FRAME_BROWSER);
    ASSERT_FALSE(pBrowser.isNull());
    EXPECT_TRUE(pBrowser->isVisible());

    // The frame's own activation builds both again and signs in again.
    ASSERT_TRUE(pFrames->activate(QLM::FRAME_PELTO_FILES, true));
    auto* pAgain = pFrames->frame<INTEGRATION::PELTO_ARCHIVE::CFrame>(QLM::FRAME_PELTO_FILES);
    ASSERT_NE(pAgain, nullptr);
    EXPECT_NE(pAgain->client(), nullptr);
    EXPECT_EQ(CSigningClient::s_nSignIns, 2);
    EXPECT_TRUE(dialog.lstErrors.isEmpty());

    // The bus and the settings are shared with other tests, so the frames, both creators, the
    // client factory and the stored state are taken back.
    delete pAgain;
    delete pBrowser.data();
    pFrames->setCreator(QLM::FRAME_PELTO_FILES, {});
    pFrames->setCreator(QLM::FRAME_BROWSER, {});
    INTEGRATION::PELTO_ARCHIVE::CFrame::setClientFactory(nullptr);
    settings.clearImzelSession();
    settings.setFilesSynced(false);
    tz::test::clearArchives();
}
