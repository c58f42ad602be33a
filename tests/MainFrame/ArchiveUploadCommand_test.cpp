// Command 12's automatic road for the file-hosting service, end to end against the local test service: the
// kept session, the packing into the archive folder, the storage address, the session check, the upload,
// the links, the type-7 folder and the archive gone.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "Integration/CTarvikImzelProcess.h"
#include "MainFrame/ImportCommands.h"
#include "Settings/CSettings.h"
#include "support/FakeServices.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
using tz::test::SScriptedReply;

CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

SScriptedReply xmlReply(const QByteArray& body)
{
    SScriptedReply reply;
    reply.body = body;
    return reply;
}
} // namespace

TEST(ArchiveUploadCommand, TheAutomaticRoadUploadsEndToEnd)
{
    CFrameManager* pFrames = bus().frameManager();
    if (!pFrames)
        GTEST_SKIP() << "the command manager's frame manager was destroyed by an earlier test";
    CSettings& settings = tz::test::initialisedSettings();
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    ASSERT_TRUE(db.isOpened());
    g_installImportCommands();
    bus().setUploadActive(false);
    tz::test::CFakeServices fake;
    ASSERT_TRUE(fake.ok()) << fake.error().toStdString();
    fake.trustCa();
    fake.pointSettingsHere();
    // The replies are chained: hash 5 of the first returns as tid=5 in the upload's target, its
    // furl sends the upload to /store, and hash k with the name trip.zip in the last makes up the
    // page address /disk/k/trip.zip.html.
    fake.script("/disk/getstoragexml/",
                xmlReply("<response><furl>https://" + fake.hostValue().toLatin1() + "/store</furl><hash>5</hash></response>"));
    fake.script("/xml/login/", xmlReply("<r><cookie id=\"Session_id\">3:abc</cookie></r>"));
    fake.script("/store", xmlReply("<response><status>done</status><file hash=\"k\">trip.zip</file></response>"));
    tz::test::keepAnnasSession();
    // The earlier mode is kept so that the end of the test can put it back; mode 1 holds for this
    // run only.
    const QVariant modeBefore = settings.value(CSettings::SETTING_PELTO_UPLOAD_MODE, QString());
    settings.setValue(CSettings::SETTING_PELTO_UPLOAD_MODE, QString(), 1);
    QStringList lstLinks;
    // Takes the place of the links dialog, so nothing waits for a user, and keeps only the page
    // address of a call. It refers to the local list, so it has to be taken out before the test
    // returns.
    CTarvikImzelProcess::setLinksDialogRunner(
        [&](QWidget*, const QString& strPage, const QString&, const QString&) { lstLinks << strPage; });
    tz::test::CBoxRecorder boxes;
    pFrames->setCreator(QLM::FRAME_BROWSER, [] {
        auto* p = new QWidget;
        p->setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
        return p;
    });
    ASSERT_TRUE(pFrames->activate(QLM::FRAME_BROWSER, true));

    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/command12-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    SServicesRequest request;
    request.lstImages = tz::test::cataloguedPictures(dir.filePath(QStringLiteral("trip")), 5);
    ASSERT_EQ(request.lstImages.size(), 5);
    request.nKind = 1;
    const QString strArchiveFolder = settings.value(CSettings::SETTING_ARCHIVE_FOLDER, QString()).toString();
    bus().runCommand(QLM::CMD_TARVIK_SERVICES, false, &request, false);
    // The flag falls when the upload ends, so the requests, the links and the catalogue are read
    // only after this wait.
    ASSERT_TRUE(tz::test::waitUntil([&] { return !bus().isUploadActive(); }));

    EXPECT_TRUE(boxes.boxes.isEmpty());
    const QList<tz::test::SRecordedRequest> lstRequests = fake.requests();
    // A hard check, because the lines below index the list. It also rules out a repeated or extra
    // request.
    ASSERT_EQ(lstRequests.size(), 3);
    EXPECT_EQ(lstRequests[0].path(), QByteArray("/disk/getstoragexml/"));
    EXPECT_EQ(lstRequests[1].path(), QByteArray("/xml/login/"));
    EXPECT_EQ(lstRequests[2].path(), QByteArray("/store"));
    // path() leaves out the query, so the tid is checked on the full target.
    EXPECT_TRUE(lstRequests[2].target.endsWith("/store?tid=5"));
    // Named by the default template: the pictures share no album.
    EXPECT_TRUE(lstRequests[2].body.contains("filename=\"Разные- "));
    ASSERT_EQ(lstLinks.size(), 1);
    // The address takes its file name from the service's reply, trip.zip, and not from the name
    // under which the archive was sent.
    const QString strPage = QStringLiteral("https://") + fake.hostValue() + QStringLiteral("/disk/k/trip.zip.html");
    EXPECT_EQ(lstLinks[0], strPage);
    // The upload's folder is found by the page address itself; zero means that there is no such
    // folder.
    const quint64 nFolder = db.folderID(strPage);
    ASSERT_NE(nFolder, 0u);
    EXPECT_EQ(db.parentID(nFolder), quint64(COvideraDB::FT_PELTO_FILES));
    EXPECT_EQ(db.imageCount(nFolder), 5);
    // Hidden files count too, so a hidden leftover would also fail this check.
    EXPECT_TRUE(QDir(strArchiveFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // The catalogue, the settings and the bus outlive this test, so its folder, session, dialog
    // runner and browser frame are removed again.
    db.removeFolder(nFolder);
    CTarvikImzelProcess::setLinksDialogRunner(nullptr);
    settings.setValue(CSettings::SETTING_PELTO_UPLOAD_MODE, QString(), modeBefore);
    settings.clearImzelSession();
    delete pFrames->frame<QWidget>(QLM::FRAME_BROWSER);
    pFrames->setCreator(QLM::FRAME_BROWSER, {});
}
