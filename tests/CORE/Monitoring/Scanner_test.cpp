// The background scanner: which folders it enters and which files it takes, what it refreshes, whom it
// tells, and how it pauses, resumes, restarts and ends.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include "WatcherFixture.h"

using namespace tz::test;

namespace
{
// A valid JPEG of exactly nBytes (the decoders ignore what follows the picture's end).
bool writeJpegOfSize(const QString& strPath, qint64 nBytes)
{
    // The picture is encoded first and then padded to the wanted size, so nBytes has to be at
    // least the size of the encoded 32 x 24 picture.
    if (!writePicture(quadrantImage(QSize(32, 24), Qt::red, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG, 90))
        return false;
    QFile file(strPath);
    // Padding cannot shrink a file: when the encoder already produced more than nBytes, the helper
    // reports failure instead of leaving a file of the wrong size.
    if (file.size() > nBytes || !file.open(QIODevice::Append))
        return false;
    file.write(QByteArray(int(nBytes - file.size()), '\0'));
    return true;
}

// Gives each test an empty tree to fill and scan. Paths passed to its helpers are relative to
// m_strRoot, while the inherited helpers work on m_strFolder, a sibling folder outside this tree.
class CScannerTest : public CWatcherTest
{
protected:
    void SetUp() override
    {
        // Has to come first: the base class opens the catalogue that the next statement writes to.
        CWatcherTest::SetUp();
        // Most fixtures are small pictures.
        m_pDb->writeStorageInt(COvideraDB::DS_SMALL_IMAGES, 1);
        m_strRoot = m_pRoot->path() + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(m_strRoot));
    }
    QString at(const QString& strRelative) const { return m_strRoot + QLatin1Char('/') + strRelative; }
    bool picture(const QString& strRelative)
    {
        // Creates the missing parent folders, so a test can name a nested picture such as
        // sub/deeper/c.jpg in one call.
        QDir().mkpath(QFileInfo(at(strRelative)).absolutePath());
        return writeJpeg(at(strRelative));
    }
    // An image id of 0 means that the catalogue has no row for the path.
    bool catalogued(const QString& strRelative) { return m_pDb->imageID(at(strRelative)) != 0; }
    void setSearchFolders(const QStringList& lstFolders)
    {
        // writePathList takes a stack, so the last folder of the list ends up on top.
        std::stack<QString> stack;
        for (const QString& str : lstFolders)
            stack.push(str);
        m_pDb->writePathList(COvideraDB::DS_SEARCH_FOLDERS, stack);
    }

    QString m_strRoot;
};
} // namespace

// Pins the size limit from both sides with the same picture. With the setting at 0, 50000 bytes
// are refused and 50001 are taken, so a file must be larger than 50000; with the setting at 1 both
// are taken.
TEST_F(CScannerTest, SmallFilesAreTakenOnlyWhenRowEightAdmitsThem)
{
    ASSERT_TRUE(writeJpegOfSize(at("50000.jpg"), 50000));
    ASSERT_TRUE(writeJpegOfSize(at("50001.jpg"), 50001));
    const struct
    {
        int nRow8;
        bool b50000;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases)
    {
        // Rows left by the previous case would satisfy the checks without the scan doing anything,
        // so both are removed first.
        m_pDb->removeImageByPath(at("50000.jpg"));
        m_pDb->removeImageByPath(at("50001.jpg"));
        m_pDb->writeStorageInt(COvideraDB::DS_SMALL_IMAGES, c.nRow8);
        makeWatcher().scanFolder(m_strRoot);
        EXPECT_EQ(catalogued("50000.jpg"), c.b50000) << c.nRow8;
        EXPECT_TRUE(catalogued("50001.jpg")) << c.nRow8;
    }
}

TEST_F(CScannerTest, WalksTheTreeAndTellsTheTrayAndTheViews)
{
    ASSERT_TRUE(picture("a.jpg"));
    ASSERT_TRUE(picture("sub/b.jpg"));
    ASSERT_TRUE(picture("sub/deeper/c.jpg"));
    ASSERT_TRUE(picture(".hidden/d.jpg"));
    ASSERT_TRUE(picture(".e.jpg"));
    ASSERT_TRUE(QFile::link(at("a.jpg"), at("link.jpg")));
    // This link points back to the root, so a walk that followed it would come round to sub/loop
    // again and again. The next link would instead offer b.jpg under a second path.
    ASSERT_TRUE(QFile::link(m_strRoot, at("sub/loop")));
    ASSERT_TRUE(QFile::link(at("sub"), at("linked-sub")));
    CMonitoring& scanner = makeWatcher();
    // scanFolder does its work in the calling thread, so the results can be checked straight away
    // without waiting.
    scanner.scanFolder(m_strRoot);

    EXPECT_TRUE(catalogued("a.jpg"));
    EXPECT_TRUE(catalogued("sub/b.jpg"));
    EXPECT_TRUE(catalogued("sub/deeper/c.jpg"));
    EXPECT_NE(m_pDb->folderID(at("sub/deeper")), 0u);
    for (const char* szSkipped : {".hidden/d.jpg", ".e.jpg", "link.jpg", "sub/loop/a.jpg", "linked-sub/b.jpg"})
        EXPECT_FALSE(catalogued(QString::fromUtf8(szSkipped))) << szSkipped;
    // A hidden folder is not merely left empty in the catalogue: it gets no folder row at all.
    EXPECT_EQ(m_pDb->folderID(at(".hidden")), 0u);

    EXPECT_EQ(m_oTray.calls(), (QStringList{"on", "off"}));
    EXPECT_TRUE(scanner.isEnabled());
    EXPECT_TRUE(scanner.isScanFinished());
    const quint64 nSub = m_pDb->folderID(at("sub"));
    // makeWatcher supplies a tick count fixed at 1000 here, so no time passes during the scan that
    // could bring an earlier notice.
    EXPECT_EQ(folderNotices(nSub), 1) << "told once, at the end, with a clock that stands";
    EXPECT_EQ(folderNotices(COvideraDB::FT_CALENDAR), 1);

    // A scan that adds nothing tells nobody.
    ASSERT_TRUE(QFile::remove(at("sub/deeper/c.jpg")));
    // Drops the notices of the first scan. With c.jpg deleted, the folder scanned next has nothing
    // to add, so the list must stay empty.
    m_oNotifier.clear();
    scanner.scanFolder(at("sub/deeper"));
    EXPECT_TRUE(m_oNotifier.calls().isEmpty()) << m_oNotifier.calls().join(", ").toStdString();
}

TEST_F(CScannerTest, AnUnchangedFolderIsDescendedButItsFilesAreNotExamined)
{
    ASSERT_TRUE(picture("sub/a.jpg"));
    CMonitoring& scanner = makeWatcher();
    scanner.scanFolder(m_strRoot);
    const quint64 nSub = m_pDb->folderID(at("sub"));
    ASSERT_NE(nSub, 0u);

    ASSERT_TRUE(picture("sub/new.jpg"));
    ASSERT_TRUE(picture("sub/deeper/c.jpg"));
    // Read after both pictures are in place, because creating new.jpg and the deeper folder
    // changes the time of sub itself. Storing this value makes the catalogue and the disk agree,
    // which is what marks the folder as unchanged.
    const qint64 nLastWrite = g_fileLastWriteTime(at("sub"));
    m_pDb->setMetadataW(nSub, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QString::number(nLastWrite),
                        quint64(nLastWrite));
    scanner.scanFolder(m_strRoot);
    EXPECT_FALSE(catalogued("sub/new.jpg"));
    EXPECT_TRUE(catalogued("sub/deeper/c.jpg"));

    // A stored time of 1 cannot match the folder's real one, so the next scan examines the files
    // and finds new.jpg.
    m_pDb->setMetadataW(nSub, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QStringLiteral("1"), 1);
    scanner.scanFolder(m_strRoot);
    EXPECT_TRUE(catalogued("sub/new.jpg"));
}

TEST_F(CScannerTest, ExcludedFoldersNetworkMountsAndPseudoFileSystemsAreNeverEntered)
{
    ASSERT_TRUE(picture("excluded/a.jpg"));
    ASSERT_TRUE(picture("excluded/below/b.jpg"));
    ASSERT_TRUE(picture("share/c.jpg"));
    ASSERT_TRUE(picture("kernel/d.jpg"));
    ASSERT_TRUE(picture("kept/e.jpg"));
    std::stack<QString> stackExcluded;
    // Only the upper folder is listed; below/b.jpg checks that the exclusion covers everything
    // beneath it.
    stackExcluded.push(at("excluded"));
    m_pDb->writePathList(COvideraDB::DS_EXCLUDED_FOLDERS, stackExcluded);
    // The real mounts are kept and two entries added. share and kernel are ordinary folders
    // holding readable pictures, so nothing but their entries in this table can keep the scanner
    // out.
    QList<platform::SMount> lstMounts = platform::mountTable();
    lstMounts << platform::SMount{at("share"), QStringLiteral("cifs"), QStringLiteral("//srv/share"), {}, false}
              << platform::SMount{at("kernel"), QStringLiteral("proc"), QStringLiteral("proc"), {}, false};
    CMountTableOverride mounts(lstMounts);
    makeWatcher().scanFolder(m_strRoot);
    EXPECT_TRUE(catalogued("kept/e.jpg"));
    for (const char* szSkipped : {"excluded/a.jpg", "excluded/below/b.jpg", "share/c.jpg", "kernel/d.jpg"})
        EXPECT_FALSE(catalogued(QString::fromUtf8(szSkipped))) << szSkipped;
    EXPECT_EQ(m_pDb->folderID(at("excluded")), 0u);

    // An excluded root is not scanned at all.
    makeWatcher().scanFolder(at("excluded"));
    EXPECT_FALSE(catalogued("excluded/a.jpg"));
}

TEST_F(CScannerTest, AFolderUnderTwoIdsIsScannedOnceIntoBoth)
{
    ASSERT_TRUE(picture("twice/a.jpg"));
    const quint64 nRoot = m_pDb->addFolderChain(m_strRoot);
    const quint64 nFirst = m_pDb->addFolder(nRoot, COvideraDB::FT_DESKTOP, QStringLiteral("twice"), at("twice"));
    // Registers the same path again, this time directly under FT_DESKTOP instead of under the
    // root's id, which must give a second folder id.
    const quint64 nSecond =
        m_pDb->addFolder(COvideraDB::FT_DESKTOP, COvideraDB::FT_DESKTOP, QStringLiteral("twice"), at("twice"));
    ASSERT_NE(nFirst, nSecond);
    makeWatcher().scanFolder(m_strRoot);
    const quint64 nId = m_pDb->imageID(at("twice/a.jpg"));
    ASSERT_NE(nId, 0u);
    std::stack<quint64> stackFolders;
    m_pDb->imageFolders(nId, stackFolders);
    // The set makes the check independent of the order in which the folder ids come back, and ids
    // other than these two do no harm.
    std::set<quint64> setFolders;
    for (; !stackFolders.empty(); stackFolders.pop())
        setFolders.insert(stackFolders.top());
    EXPECT_TRUE(setFolders.count(nFirst));
    EXPECT_TRUE(setFolders.count(nSecond));
    QList<quint64> lstPlaces;
    m_pDb->folderIDListByPath(at("twice"), lstPlaces);
    EXPECT_EQ(lstPlaces.size(), 2) << "no third row";
}

TEST_F(CScannerTest, ACataloguedPictureIsRefreshedWhenChangedAndFiledWhenOutOfTheCalendar)
{
    ASSERT_TRUE(picture("changed.jpg"));
    ASSERT_TRUE(picture("same.jpg"));
    const quint64 nRoot = m_pDb->addFolderChain(m_strRoot);
    bool bExisted = false;
    std::map<QString, quint64> mapIds;
    for (const QString& strName : {QStringLiteral("changed.jpg"), QStringLiteral("same.jpg")})
    {
        mapIds[strName] = m_pDb->addImage(&bExisted, {nRoot}, strName, at(strName), true, true, nullptr, false);
        ASSERT_NE(mapIds[strName], 0u);
        // Both pictures must start outside the calendar, or the checks after the scan would not
        // prove that the scan filed them.
        ASSERT_TRUE(m_pDb->isNotInCalendar(mapIds[strName]));
    }
    const quint64 nSameTime = m_pDb->modificationTime(mapIds["same.jpg"], COvideraDB::DBI_IMAGE);
    ASSERT_TRUE(writeJpeg(at("changed.jpg"), Qt::yellow));
    ASSERT_TRUE(touchFile(at("changed.jpg"), 9));

    makeWatcher().scanFolder(m_strRoot);
    const quint64 nChanged = mapIds["changed.jpg"];
    // The id is the same as before the scan: a changed picture is refreshed in its own row, not
    // removed and added anew.
    EXPECT_EQ(m_pDb->imageID(at("changed.jpg")), nChanged);
    EXPECT_EQ(m_pDb->modificationTime(nChanged, COvideraDB::DBI_IMAGE),
              quint64(g_fileLastWriteTime(at("changed.jpg"))));
    EXPECT_EQ(m_pDb->modificationTime(mapIds["same.jpg"], COvideraDB::DBI_IMAGE), nSameTime);
    EXPECT_FALSE(m_pDb->isNotInCalendar(nChanged));
    // same.jpg needs no refresh, yet it is filed too: a missing calendar entry is put right
    // whether or not the file has changed.
    EXPECT_FALSE(m_pDb->isNotInCalendar(mapIds["same.jpg"]));
    EXPECT_EQ(folderNotices(COvideraDB::FT_CALENDAR), 1);
}

TEST_F(CScannerTest, LongNamesAndUnreadableFoldersDoNotStopTheScan)
{
    QString strLong = m_strRoot;
    // Each round adds 41 characters, a slash and a 40-letter name. The path as a whole thus
    // reaches the catalogue's limit while each single name stays well within what file systems
    // accept.
    while (strLong.size() < COvideraDB::MAX_PATH_LENGTH)
        strLong += QStringLiteral("/") + QString(40, QLatin1Char('l'));
    ASSERT_TRUE(QDir().mkpath(strLong));
    ASSERT_TRUE(writeJpeg(strLong + QStringLiteral("/far.jpg")));
    // The name sorts after both the long folder and the locked one, so a walk in name order meets
    // those two first.
    ASSERT_TRUE(picture("z-after/ok.jpg"));
    ASSERT_TRUE(picture("locked/a.jpg"));
    ASSERT_TRUE(QFile::setPermissions(at("locked"), QFileDevice::Permissions()));
    makeWatcher().scanFolder(m_strRoot);
    // Permissions come back before the checks, so the folder is reachable again whatever their
    // outcome.
    QFile::setPermissions(at("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(catalogued("z-after/ok.jpg"));
    EXPECT_EQ(m_pDb->imageID(strLong + QStringLiteral("/far.jpg")), 0u);
    EXPECT_EQ(m_pDb->folderID(strLong), 0u);
    // Root reads folders regardless of their permission bits, so the picture is expected to be
    // missing only for an ordinary user.
    if (::geteuid() != 0)
    {
        EXPECT_FALSE(catalogued("locked/a.jpg"));
    }
}

TEST_F(CScannerTest, RowSixZeroPausesTheFirstScanUntilToggled)
{
    ASSERT_TRUE(picture("a.jpg"));
    ASSERT_TRUE(picture("b.jpg"));
    setSearchFolders({m_strRoot});
    m_pDb->writeStorageInt(COvideraDB::DS_RUN_SCANNER, 0);
    // start() scans in the background, so this test uses the real clocks; the change source stays
    // the fake one.
    CMonitoring& scanner = makeWatcher(false, true);
    scanner.start();
    // isEnabled turns true when a scan pauses as well as when it ends. The check that follows
    // tells the two apart: a paused scan is not finished.
    ASSERT_TRUE(waitFor([&] { return scanner.isEnabled(); }));
    EXPECT_FALSE(scanner.isScanFinished());
    EXPECT_EQ(m_oTray.calls(), (QStringList{"on", "off"}));
    EXPECT_FALSE(catalogued("b.jpg")) << "paused at its first pause point";

    scanner.toggleScanner();
    ASSERT_TRUE(waitFor([&] { return scanner.isScanFinished(); }));
    EXPECT_TRUE(catalogued("a.jpg"));
    EXPECT_TRUE(catalogued("b.jpg"));
    // The recorder is not cleared in between: the first pair comes from the start and the pause,
    // the second from the resume and the end.
    EXPECT_EQ(m_oTray.calls(), (QStringList{"on", "off", "on", "off"}));

    // After a finished scan the toggle starts a full new one.
    ASSERT_TRUE(picture("c.jpg"));
    scanner.toggleScanner();
    // isScanFinished may still be true from the scan before, so the wait also asks for the new
    // picture, which only the new scan can bring in.
    ASSERT_TRUE(waitFor([&] { return catalogued("c.jpg") && scanner.isScanFinished(); }));
    scanner.stop();
}

TEST_F(CScannerTest, LeavePauseEndsAPausedScanAndStartScanTakesOneFolder)
{
    ASSERT_TRUE(picture("a.jpg"));
    ASSERT_TRUE(picture("b.jpg"));
    ASSERT_TRUE(picture("other/c.jpg"));
    setSearchFolders({m_strRoot});
    m_pDb->writeStorageInt(COvideraDB::DS_RUN_SCANNER, 0);
    CMonitoring& scanner = makeWatcher(false, true);
    scanner.start();
    ASSERT_TRUE(waitFor([&] { return scanner.isEnabled(); }));

    scanner.setLeavePause(true);
    ASSERT_TRUE(waitFor([&] { return scanner.isScanFinished(); }));
    EXPECT_TRUE(scanner.isEnabled());
    EXPECT_FALSE(catalogued("b.jpg"));
    // Leaving the pause adds an "off" with no "on" before it: the scan ends without having
    // resumed.
    EXPECT_EQ(m_oTray.calls(), (QStringList{"on", "off", "off"}));

    // The request to leave is withdrawn before another scan is asked for. That scan then reaches
    // its end without a toggle.
    scanner.setLeavePause(false);
    scanner.startScan(at("other"));
    ASSERT_TRUE(waitFor([&] { return catalogued("other/c.jpg") && scanner.isScanFinished(); }));
    EXPECT_FALSE(catalogued("b.jpg")) << "only the folder asked for";
    scanner.stop();
}

TEST_F(CScannerTest, IdleIsNoScanAtWorkAndStopEndsTheRunningOne)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(picture(QStringLiteral("d%1/a.jpg").arg(i)));
    setSearchFolders({m_strRoot});
    m_pDb->writeStorageInt(COvideraDB::DS_RUN_SCANNER, 0);
    CMonitoring& scanner = makeWatcher(false, true);
    EXPECT_TRUE(scanner.isScanIdle()) << "none started yet";
    // Stopping when no scan has been started must change nothing; the scan started below still has
    // to reach its pause.
    scanner.stopScan();
    EXPECT_TRUE(scanner.isScanIdle());

    // Paused at its first pause point: nothing is at work.
    scanner.start();
    ASSERT_TRUE(waitFor([&] { return scanner.isEnabled(); }));
    // Idle is wider than finished: it also holds for a scan that is waiting in a pause.
    EXPECT_TRUE(scanner.isScanIdle());

    // A stop ends the paused scan without a resume; the roots left are not walked.
    scanner.stopScan();
    ASSERT_TRUE(waitFor([&] { return scanner.isScanFinished(); }));
    EXPECT_TRUE(scanner.isScanIdle());
    int nCatalogued = 0;
    for (int i = 0; i < 3; ++i)
        nCatalogued += catalogued(QStringLiteral("d%1/a.jpg").arg(i)) ? 1 : 0;
    // One folder may have been taken before the pause, and which one depends on the order of the
    // walk. The test therefore asks just for fewer than all three.
    EXPECT_LT(nCatalogued, 3);

    // A stopped scan leaves nothing behind: the next one runs to its end.
    scanner.startScan();
    ASSERT_TRUE(waitFor([&] { return scanner.isScanFinished() && scanner.isScanIdle(); }));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(catalogued(QStringLiteral("d%1/a.jpg").arg(i))) << i;
    scanner.stop();
}
