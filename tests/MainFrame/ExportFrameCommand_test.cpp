// Command 12 on the manual road, end to end against the local test service: the command signs in, the
// photo-hosting export frame opens with the pictures and signs in with its own client, lists the albums,
// selects everything, uploads the selected pictures to the chosen album and closes with the client's end;
// the upload flag is clear, so a next command 12 runs.

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Browser/List/CImageViewer.h"
#include "Browser/List/CListGraphicsView.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CGuiTools.h"
#include "CmdRequests.h"
#include "Integration/CFrame_Base.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Items/SelectionText.h"
#include "MainFrame/FrameCreators.h"
#include "MainFrame/ImportCommands.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"

using tz::test::SScriptedReply;

namespace
{
using CRecordingClient = tz::test::CPhotoEndingClient;
} // namespace

// The bus, the settings and the client's sent lists outlive a single test, so this one clears or
// sets what it reads before it starts and puts most of it back at the end. It then runs the
// command twice: once through an upload, and once closing the frame without one.
TEST(ExportFrameCommand, TheManualRoadOpensThePhotoFrameWhichUploadsTheSelectionAndEnds)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS library";
    CCmdManager& bus = CCmdManager::getInstance();
    CFrameManager* pFrames = bus.frameManager();
    if (!pFrames)
        GTEST_SKIP() << "the command manager's frame manager was destroyed by an earlier test";
    CSettings& store = tz::test::initialisedSettings();
    g_installFrameCreators();
    g_installImportCommands();
    g_setImportCommandHooks({});
    // The bus is shared, and a flag left set by an earlier run would keep command 12 from
    // starting.
    bus.setUploadActive(false);
    tz::test::CFakeServices fake;
    ASSERT_TRUE(fake.ok()) << fake.error().toStdString();
    fake.trustCa();
    fake.pointSettingsHere();
    // The titles come unsorted on purpose: ids 1, 2, 3 are beta, Alpha, alpha2, and the box must
    // show Alpha, alpha2, beta, which is an order that ignores case.
    fake.script("/upload",
                tz::test::okReply("<response><album id=\"1\"><title>beta</title></album><album id=\"2\"><title>Alpha</title></album>"
                   "<album id=\"3\"><title>alpha2</title></album></response>"),
                "photo-command:get-albums");
    fake.script("/upload", tz::test::okReply("<response><tag count=\"2\">море</tag></response>"), "photo-command:get-tags");
    tz::test::keepAnnasSession();
    // Album 3 is alpha2, second after sorting, so the box must open at index 1 and the upload must
    // go to 3.
    store.setImzelAlbumId(3);
    store.setValue(CSettings::SETTING_SEEN_42, QString(), true);
    const QVariant modeBefore = store.value(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString());
    store.setValue(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString(), 2);
    tz::test::CBoxRecorder boxes;
    // These lists are static in the client, so entries of an earlier test would spoil the count of
    // uploads below.
    CRecordingClient::s_lstSent.clear();
    CRecordingClient::s_lstAlbums.clear();
    QList<int> lstOperations;
    // The factory notes each operation it is asked for. It holds a reference to the local list, so
    // it is only usable while this test runs and is taken out at the end.
    INTEGRATION::CFrame_Base::setClientFactory([&](int nOperation) {
        lstOperations << nOperation;
        return new CRecordingClient(nOperation);
    });
    // A bare widget carrying the browser's number is enough for the manager here, and no real
    // browser frame has to be built.
    pFrames->setCreator(QLM::FRAME_BROWSER, [] {
        auto* p = new QWidget;
        p->setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
        return p;
    });
    ASSERT_TRUE(pFrames->activate(QLM::FRAME_BROWSER, true));

    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/export-command-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    SServicesRequest request;
    request.lstImages = tz::test::cataloguedPictures(dir.filePath(QStringLiteral("trip")), 12);
    ASSERT_EQ(request.lstImages.size(), 12);
    request.nKind = 0;
    bus.runCommand(QLM::CMD_TARVIK_SERVICES, false, &request, false);
    INTEGRATION::CFrame_Base* pFrame = nullptr;
    // The frame appears only after the command's sign-in has had its replies, so the event loop
    // must turn first. On failure, the counts of requests and boxes show how far it got.
    ASSERT_TRUE(tz::test::waitUntil([&] {
        pFrame = pFrames->frame<INTEGRATION::CFrame_Base>(QLM::FRAME_IMZEL);
        return pFrame != nullptr;
    })) << fake.requests().size() << " requests, " << boxes.boxes.size() << " boxes";
    EXPECT_EQ(bus.currentFrameId(), QLM::FRAME_IMZEL);
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Загрузка на Тарвик.Имзел"));
    EXPECT_EQ(pFrame->findChild<QLabel*>(QStringLiteral("label_colortoolpanel_opened_folder_names"))->text(),
              QStringLiteral("Загрузка на Тарвик.Имзел"));
    // One entry means the factory served the frame alone; the command's own sign-in does not pass
    // through it.
    EXPECT_EQ(lstOperations, QList<int>{0});
    EXPECT_FALSE(pFrame->client()->isModeless());
    auto* pList = pFrame->findChild<LIST::CListGraphicsView*>(QStringLiteral("graphicsView"));
    auto* pBox = pFrame->findChild<QComboBox*>(QStringLiteral("comboBox_Albums"));
    // Pictures and albums are both waited for, since neither need be there when the frame opens.
    // Three albums and the entry that creates one make 4.
    ASSERT_TRUE(tz::test::waitUntil([&] { return pList->selectedImages().size() == 12 && pBox->count() == 4; }));
    QStringList lstAlbums;
    for (int i = 0; i < pBox->count(); ++i)
        lstAlbums << pBox->itemText(i);
    EXPECT_EQ(lstAlbums, (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha2"), QStringLiteral("beta"),
                                      QStringLiteral("Создать альбом...")}));
    EXPECT_EQ(pBox->currentIndex(), 1);
    QString strText, strSize;
    g_describeSelection(pList->selectedImages(), strText, strSize);
    auto* pLabel = pFrame->findChild<QLabel*>(QStringLiteral("label_selectedItems"));
    auto* pSizeLabel = pFrame->findChild<QLabel*>(QStringLiteral("label_selectedItems_size"));
    // The label's text is already filled in, so the expected text is built from the original one,
    // which still has its place marker.
    EXPECT_EQ(pLabel->text(), g_labelOriginText(pLabel).arg(strText));
    EXPECT_EQ(pSizeLabel->text(), g_labelOriginText(pSizeLabel).arg(strSize));
    // The command's sign-in and the frame's own: albums and tags twice, no sign-in with a kept session.
    EXPECT_EQ(fake.requests().size(), 4);

    // Two deselected, then "Загрузить".
    QList<CImageViewer*> lstThumbs;
    // The scene may hold other items too, and the cast keeps just the thumbnails. They come in the
    // scene's order, so first and last here need not be the first and last picture.
    for (QGraphicsItem* pItem : pList->scene()->items())
        if (auto* pThumb = dynamic_cast<CImageViewer*>(pItem))
            lstThumbs << pThumb;
    ASSERT_EQ(lstThumbs.size(), 12);
    lstThumbs[0]->setSelected(false);
    lstThumbs[11]->setSelected(false);
    QList<quint64> lstExpected;
    // Ten of the twelve ids remain. The list comparison below is sensitive to order, so the upload
    // must also send them in this order.
    for (CImageViewer* pThumb : lstThumbs)
        if (pThumb->isSelected())
            lstExpected << pThumb->imageId();
    // The spy has to be connected before the click, because the export signal is expected by the
    // time click() returns.
    QSignalSpy exported(pFrame, &INTEGRATION::CFrame_Base::signal_Exported);
    QPointer<INTEGRATION::CFrame_Base> pWatch(pFrame);
    pFrame->findChild<QAbstractButton*>(QStringLiteral("toolButton_load"))->click();
    ASSERT_EQ(CRecordingClient::s_lstSent.size(), 1);
    EXPECT_EQ(CRecordingClient::s_lstSent[0], lstExpected);
    EXPECT_EQ(CRecordingClient::s_lstAlbums, QList<quint64>{3});
    EXPECT_EQ(store.imzelAlbumId(QString()), 3);
    EXPECT_EQ(exported.size(), 1);
    // The frame goes on a later pass of the event loop; the guarded pointer turns null once it is
    // really destroyed, while pFrame would dangle.
    EXPECT_TRUE(tz::test::waitUntil([&] { return pWatch.isNull(); }));
    EXPECT_FALSE(bus.isUploadActive());
    EXPECT_TRUE(boxes.boxes.isEmpty());

    // A next command 12 runs: its sign-in reads the albums again.
    const int nSeen = int(fake.requests().size());
    bus.runCommand(QLM::CMD_TARVIK_SERVICES, false, &request, false);
    // Two more requests are albums and tags: if 4 were seen before, the wait ends at 6.
    EXPECT_TRUE(fake.waitForRequests(nSeen + 2));
    ASSERT_TRUE(tz::test::waitUntil([&] { return pFrames->frame<INTEGRATION::CFrame_Base>(QLM::FRAME_IMZEL) != nullptr; }));
    // The first frame is gone, so the pointer must be fetched anew before it is used.
    pFrame = pFrames->frame<INTEGRATION::CFrame_Base>(QLM::FRAME_IMZEL);
    pWatch = pFrame;
    // Closing without an upload must clear the flag as well, not only a finished export.
    pFrame->close();
    EXPECT_TRUE(tz::test::waitUntil([&] { return pWatch.isNull(); }));
    EXPECT_FALSE(bus.isUploadActive());

    INTEGRATION::CFrame_Base::setClientFactory(nullptr);
    store.setValue(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString(), modeBefore);
    store.clearImzelSession();
    // The widget made by the creator above is removed by hand, so that no later test finds it as
    // the browser.
    delete pFrames->frame<QWidget>(QLM::FRAME_BROWSER);
    pFrames->setCreator(QLM::FRAME_BROWSER, {});
}
