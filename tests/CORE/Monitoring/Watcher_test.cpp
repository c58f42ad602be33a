// The folder watcher: how change reports reach the catalogue (batches, confirmed removals, renames,
// folders, the program's own writes), its watches, its clocks, the pause protocol and the autostart entry.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "WatcherFixture.h"
#include "platform/DesktopEntries.h"

using namespace tz::test;
using platform::FCA_ADDED;
using platform::FCA_MODIFIED;
using platform::FCA_REMOVED;
using platform::FCA_RENAMED_NEW_NAME;
using platform::FCA_RENAMED_OLD_NAME;

TEST_F(CWatcherTest, NewPicturesWaitForTheBatchAndArriveInOne)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    for (const char* szName : {"a.jpg", "b.jpg", "c.jpg"})
    {
        ASSERT_TRUE(writeJpeg(file(szName)));
        report(FCA_ADDED, szName);
        report(FCA_MODIFIED, szName);
    }
    report(FCA_ADDED, "notes.txt");
    pass();
    // The clock is moved by hand. At 1999 ms the batch must still be held back, and one more
    // millisecond makes exactly 2000, which is enough, so the limit is inclusive.
    m_nTicks += 1999;
    watcher.processChanges();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), 0u) << "not before 2000 ms";
    EXPECT_EQ(folderNotices(m_nFolder), 0);

    m_nTicks += 1;
    watcher.processChanges();
    for (const char* szName : {"a.jpg", "b.jpg", "c.jpg"})
    {
        const quint64 nId = m_pDb->imageID(file(szName));
        ASSERT_NE(nId, 0u) << szName;
        EXPECT_TRUE(m_oNotifier.calls().contains(QStringLiteral("image %1 0 0").arg(nId)));
        std::stack<quint64> stackFolders;
        // A picture can belong to several folders, so the whole stack is searched instead of
        // relying on its order. Popping is the only way to walk a std::stack.
        m_pDb->imageFolders(nId, stackFolders);
        bool bInFolder = false;
        for (; !stackFolders.empty(); stackFolders.pop())
            bInFolder = bInFolder || stackFolders.top() == m_nFolder;
        EXPECT_TRUE(bInFolder) << szName;
    }
    EXPECT_EQ(m_pDb->imageID(file("notes.txt")), 0u);
    // Three pictures arrived, yet the folder is told once, because notices are gathered per batch
    // and not per picture.
    EXPECT_EQ(folderNotices(m_nFolder), 1);
    EXPECT_EQ(watcher.statistics().nBatches, 1u);

    afterBatchDelay();
    EXPECT_EQ(folderNotices(m_nFolder), 1) << "an empty batch tells nobody";
    EXPECT_EQ(watcher.statistics().nBatches, 1u);
}

TEST_F(CWatcherTest, AModifiedPictureIsRefreshedOnlyWhenItsTimeChanged)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    // The picture is put in the catalogue directly, without a report, so the modification reported
    // below concerns an entry that is already known.
    const quint64 nId = catalogue(file("a.jpg"));
    ASSERT_NE(nId, 0u);
    const quint64 nStored = m_pDb->modificationTime(nId, COvideraDB::DBI_IMAGE);

    report(FCA_MODIFIED, "a.jpg");
    pass();
    afterBatchDelay();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), nId);
    EXPECT_EQ(m_pDb->modificationTime(nId, COvideraDB::DBI_IMAGE), nStored) << "an untouched file stays as stored";
    // The notice goes out even though the stored time did not change. Its first flag is 1 for a
    // picture that was already catalogued, where a newly added one gets 0.
    EXPECT_TRUE(m_oNotifier.calls().contains(QStringLiteral("image %1 1 0").arg(nId)));

    ASSERT_TRUE(writeJpeg(file("a.jpg"), Qt::yellow));
    // Two writes in quick succession may leave times too close to tell apart, so the file's time
    // is set explicitly. The stored time must then equal the one on disk.
    ASSERT_TRUE(touchFile(file("a.jpg"), 5));
    report(FCA_MODIFIED, "a.jpg");
    pass();
    afterBatchDelay();
    EXPECT_EQ(m_pDb->modificationTime(nId, COvideraDB::DBI_IMAGE), quint64(g_fileLastWriteTime(file("a.jpg"))));
}

TEST_F(CWatcherTest, AFileWrittenAgainWithinTwoSecondsKeepsItsId)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    const quint64 nId = catalogue(file("a.jpg"));
    ASSERT_NE(nId, 0u);

    ASSERT_TRUE(QFile::remove(file("a.jpg")));
    report(FCA_REMOVED, "a.jpg");
    pass();
    ASSERT_TRUE(writeJpeg(file("a.jpg"), Qt::yellow));
    ASSERT_TRUE(touchFile(file("a.jpg"), 7));
    report(FCA_ADDED, "a.jpg");
    report(FCA_MODIFIED, "a.jpg");
    pass();
    // Removals are timed by m_nNow, counted in file-time ticks, while batches are timed by
    // m_nTicks. The limit is exclusive here: after exactly 2 s the removal is still pending, so
    // the catalogue keeps the time of the first file.
    m_nNow += 2 * c_nFileTimeTicksPerSecond;
    watcher.processChanges();
    EXPECT_NE(m_pDb->modificationTime(nId, COvideraDB::DBI_IMAGE), quint64(g_fileLastWriteTime(file("a.jpg"))))
        << "exactly 2 s is not yet confirmed";

    afterRemovalDelay();
    // The file is back on disk when the removal falls due, so its entry is refreshed in place.
    // Keeping the id matters because tags and albums refer to the picture by it.
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), nId);
    EXPECT_EQ(m_pDb->modificationTime(nId, COvideraDB::DBI_IMAGE), quint64(g_fileLastWriteTime(file("a.jpg"))));
    EXPECT_TRUE(m_oNotifier.calls().contains(QStringLiteral("image %1 1 0").arg(nId)));
}

TEST_F(CWatcherTest, APictureThatStaysDeletedIsRemovedWithItsFoldersTold)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    const quint64 nId = catalogue(file("a.jpg"));
    // The tag and the album give the picture two more memberships, so that its removal has more to
    // announce than the folder it lay in.
    const quint64 nTag = m_pDb->addKeyword(QStringLiteral("море"));
    const quint64 nAlbum = m_pDb->addEvent(COvideraDB::FT_EVENTS, QStringLiteral("лето"));
    m_pDb->addToKeyword(nTag, nId);
    m_pDb->addToEvent(nAlbum, nId);

    ASSERT_TRUE(QFile::remove(file("a.jpg")));
    report(FCA_REMOVED, "a.jpg");
    pass();
    // The batch delay alone must not delete anything. Until the longer removal check has passed,
    // the entry stays, which leaves time for a file that is only being rewritten.
    afterBatchDelay();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), nId) << "a removal stands only after 2 s";

    afterRemovalDelay();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), 0u);
    // The folder, the tag and the album that held the picture are each told once, and so are the
    // fixed ids 3, 2 and 4. A count of 2 would mean that one removal announced the same folder
    // twice.
    for (const quint64 nFolder : {m_nFolder, nTag, nAlbum, quint64(3), quint64(2), quint64(4)})
        EXPECT_EQ(folderNotices(nFolder), 1) << nFolder;
}

TEST_F(CWatcherTest, APictureTheProgramRewritesIsNeitherRemovedNorAdded)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    const quint64 nId = catalogue(file("a.jpg"));
    // The picture is registered as being rewritten by the program before its file disappears. The
    // removal and the addition that follow are then taken as the program's own and neither changes
    // the entry nor notifies the folder.
    m_pDb->addRotateImage(nId);
    ASSERT_TRUE(QFile::remove(file("a.jpg")));
    report(FCA_REMOVED, "a.jpg");
    pass();
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    report(FCA_ADDED, "a.jpg");
    pass();
    afterRemovalDelay();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), nId);
    EXPECT_EQ(folderNotices(m_nFolder), 0);
}

TEST_F(CWatcherTest, ASaveBetweenIgnoreAndUnignoreCausesNoRefresh)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    const quint64 nId = catalogue(file("a.jpg"));
    const QString strScratch = file("a.jpg") + QStringLiteral("4242");
    // Earlier calls are dropped here, so the final check for an empty list covers only what the
    // save itself causes.
    m_oNotifier.clear();

    watcher.ignorePath(file("a.jpg"));
    watcher.ignorePath(file("never-written.jpg"));
    ASSERT_TRUE(writeJpeg(strScratch, Qt::yellow));
    // The scratch file can be ignored only once it has been written, since a path without a file
    // is not accepted. The picture itself already exists and is therefore ignored before the save
    // begins.
    watcher.ignorePath(strScratch);
    EXPECT_FALSE(watcher.isPathIgnored(file("never-written.jpg"))) << "only existing files are ignored";
    report(FCA_ADDED, "a.jpg4242");
    report(FCA_MODIFIED, "a.jpg");
    report(FCA_RENAMED_OLD_NAME, "a.jpg4242");
    // QFile::rename does not overwrite an existing file, so the old picture has to be deleted
    // before the scratch file can take its name.
    ASSERT_TRUE(QFile::remove(file("a.jpg")));
    ASSERT_TRUE(QFile::rename(strScratch, file("a.jpg")));
    report(FCA_RENAMED_NEW_NAME, "a.jpg");
    pass();
    // The paths are released only after the pass has read the reports. Released earlier, the
    // program's own save could be taken for a change from outside.
    watcher.unignorePath(strScratch);
    watcher.unignorePath(file("a.jpg"));
    afterRemovalDelay();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), nId);
    EXPECT_TRUE(m_oNotifier.calls().isEmpty()) << m_oNotifier.calls().join(", ").toStdString();
}

TEST_F(CWatcherTest, APictureRenamedInItsFolderKeepsItsId)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    const quint64 nId = catalogue(file("a.jpg"));
    ASSERT_TRUE(QFile::rename(file("a.jpg"), file("б.jpg")));
    report(FCA_RENAMED_OLD_NAME, "a.jpg");
    report(FCA_RENAMED_NEW_NAME, "б.jpg");
    pass();
    // The rename is applied during the pass itself, without waiting for the batch. Only the notice
    // to the folder is held back until the batch delay has run out.
    EXPECT_EQ(m_pDb->imageID(file("б.jpg")), nId);
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), 0u);
    afterBatchDelay();
    EXPECT_EQ(folderNotices(m_nFolder), 1);

    // A new name whose old name was never reported is ignored.
    ASSERT_TRUE(QFile::rename(file("б.jpg"), file("c.jpg")));
    report(FCA_RENAMED_NEW_NAME, "c.jpg");
    pass();
    afterBatchDelay();
    // On disk the file is now c.jpg, but the catalogue still has the id under the previous name:
    // without the old name there is no telling which entry to rename.
    EXPECT_EQ(m_pDb->imageID(file("б.jpg")), nId);
    EXPECT_EQ(m_pDb->imageID(file("c.jpg")), 0u);

    // A picture finished under a scratch name and renamed into place is a new picture.
    ASSERT_TRUE(writeJpeg(file("d.jpg")));
    // The old name d.part belongs to no catalogued picture, so there is no entry to rename and the
    // pair has to end as an addition.
    report(FCA_RENAMED_OLD_NAME, "d.part");
    report(FCA_RENAMED_NEW_NAME, "d.jpg");
    pass();
    afterBatchDelay();
    EXPECT_NE(m_pDb->imageID(file("d.jpg")), 0u);
}

TEST_F(CWatcherTest, ARenamedSubfolderKeepsItsIdAndItsPicturesFollow)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(QDir().mkpath(file("old")));
    const quint64 nSub = m_pDb->addFolderChain(file("old"));
    ASSERT_TRUE(writeJpeg(file("old/a.jpg")));
    const quint64 nId = catalogue(file("old/a.jpg"), nSub);
    ASSERT_TRUE(QDir().rename(file("old"), file("новая")));
    // Only the directory's own two names are reported, nothing for the picture inside. Its full
    // path must follow all the same, from old/a.jpg to новая/a.jpg, with the subfolder's id
    // unchanged.
    report(FCA_RENAMED_OLD_NAME, "old");
    report(FCA_RENAMED_NEW_NAME, "новая");
    pass();
    EXPECT_EQ(m_pDb->folderID(file("новая")), nSub);
    EXPECT_EQ(m_pDb->name(nSub, COvideraDB::DBI_FOLDER), QStringLiteral("новая"));
    EXPECT_EQ(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE), file("новая/a.jpg"));
}

TEST_F(CWatcherTest, ADeletedDirectoryTakesItsPicturesAlong)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(QDir().mkpath(file("sub")));
    const quint64 nSub = m_pDb->addFolderChain(file("sub"));
    ASSERT_TRUE(writeJpeg(file("sub/a.jpg")));
    const quint64 nId = catalogue(file("sub/a.jpg"), nSub);
    ASSERT_NE(nId, 0u);
    ASSERT_TRUE(QDir(file("sub")).removeRecursively());
    report(FCA_REMOVED, "sub");
    pass();
    // Unlike a single deleted picture, which waits 2 s for confirmation, a deleted directory
    // leaves the catalogue during the pass, together with its pictures.
    EXPECT_EQ(m_pDb->imageID(file("sub/a.jpg")), 0u);
    EXPECT_EQ(m_pDb->folderID(file("sub")), 0u);
    afterBatchDelay();
    // The subfolder is told under its former id although the catalogue no longer has it, as are
    // its parent and the fixed ids 3, 2 and 4.
    for (const quint64 nFolder : {m_nFolder, nSub, quint64(3), quint64(2), quint64(4)})
        EXPECT_EQ(folderNotices(nFolder), 1) << nFolder;
}

TEST_F(CWatcherTest, ReportsTheWatcherDrops)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    // The name is sized to put the full path one character over the limit. Were the limit 260 and
    // the folder 40 characters long, 216 letters and ".jpg" would make 220, and 40 + 1 + 220 =
    // 261.
    const QString strLong = QString(COvideraDB::MAX_PATH_LENGTH - m_strFolder.size() - 4, QLatin1Char('x')) + ".jpg";
    ASSERT_GT(m_strFolder.size() + strLong.size() + 1, COvideraDB::MAX_PATH_LENGTH);

    report(FCA_ADDED, strLong);
    // The code 7 is none of the five actions used in these tests. The file a.jpg does exist, so
    // only the unknown action can be the reason for dropping this report.
    report(7, "a.jpg");
    pass();
    // A lost read loses its reports.
    report(FCA_ADDED, "a.jpg");
    // The loss is armed after the report and before the pass, so it hits the read that would have
    // delivered the addition. It is counted, and the picture stays uncatalogued although its file
    // is there.
    m_pSource->loseNextRead();
    pass();
    afterBatchDelay();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), 0u);
    EXPECT_EQ(watcher.statistics().nLostReads, 1u);
    EXPECT_EQ(folderNotices(m_nFolder), 0);

    // A new directory refreshes the folder; its contents are not the watch's.
    ASSERT_TRUE(QDir().mkpath(file("sub")));
    report(FCA_ADDED, "sub");
    pass();
    afterBatchDelay();
    EXPECT_EQ(folderNotices(m_nFolder), 1);
}

TEST_F(CWatcherTest, WatchesOpenOnceAndCloseOnTheWatchThread)
{
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    watcher.addWatch(m_nFolder, m_strFolder);
    watcher.addWatch(77, m_strFolder + QStringLiteral("/missing"));
    // The last name alone is as long as the whole path may be, so with the root in front of it the
    // path is certain to exceed the limit.
    const QString strDeep = m_pRoot->path() + QLatin1Char('/') + QString(COvideraDB::MAX_PATH_LENGTH, QLatin1Char('d'));
    watcher.addWatch(78, strDeep);
    // One entry stands for all four calls: the repeated id opens nothing new, and the missing
    // folder and the overlong path are refused.
    EXPECT_EQ(m_pSource->watchedFolders(), QStringList{m_strFolder});
    EXPECT_TRUE(watcher.isWatched(m_nFolder));
    EXPECT_FALSE(watcher.isWatched(77));

    // A second catalogue id of the same path has a watch of its own.
    watcher.addWatch(79, m_strFolder + QStringLiteral("/"));
    EXPECT_EQ(m_pSource->watchedFolders().size(), 2);

    // Closing takes two steps. removeWatch makes the id count as unwatched at once, but the source
    // is asked to remove the watch only when closeRetiredWatches runs.
    watcher.removeWatch(79);
    EXPECT_FALSE(watcher.isWatched(79));
    EXPECT_TRUE(m_pSource->removed().isEmpty()) << "closed by the watch thread only";
    watcher.closeRetiredWatches();
    EXPECT_EQ(m_pSource->removed().size(), 1);

    // A watch the system ended is forgotten without removing anything.
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    const quint64 nId = catalogue(file("a.jpg"));
    m_pSource->endWatches(m_strFolder);
    pass();
    afterRemovalDelay();
    EXPECT_FALSE(watcher.isWatched(m_nFolder));
    // A watch that ended says nothing about the files, so the picture keeps its entry even after
    // the removal delay.
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), nId);

    watcher.watchCatalogueFolders();
    EXPECT_TRUE(watcher.isWatched(m_nFolder)) << "a folder holding pictures is watched again";
}

TEST_F(CWatcherTest, TheBatchClockMaySurviveItsWrap)
{
    // The clock starts 1024 ms before a 32-bit counter wraps. 0x2FF is 767, so 1024 + 767 = 1791
    // ms have passed at the first check, short of 2000. Elapsed time has to come from an unsigned
    // difference, since comparing the raw values would show the clock running backwards.
    m_nTicks = 0xFFFFFC00u;
    CMonitoring& watcher = makeWatcher();
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(writeJpeg(file("a.jpg")));
    report(FCA_ADDED, "a.jpg");
    pass();
    m_nTicks = 0x000002FFu; // 1791 ms later, past the wrap
    watcher.processChanges();
    EXPECT_EQ(m_pDb->imageID(file("a.jpg")), 0u);
    // 0x7D0 is 2000, so 1024 + 2000 = 3024 ms have now passed since the report and the batch is
    // due.
    m_nTicks = 0x000007D0u; // 6096 ms later
    watcher.processChanges();
    EXPECT_NE(m_pDb->imageID(file("a.jpg")), 0u);
}

TEST_F(CWatcherTest, ThePauseIsAcknowledgedAndLeftOnRequest)
{
    CMonitoring& watcher = makeWatcher();
    watcher.setPaused(true);
    // processChanges does not return while the pause lasts, so it needs a thread of its own while
    // this one plays the side that asked for the pause.
    std::thread changes([&] { watcher.processChanges(); });
    // This has to stay an EXPECT. An ASSERT would leave the test with the thread still joinable,
    // and the destructor of std::thread would then end the whole process.
    EXPECT_TRUE(waitFor([&] { return watcher.isPauseAcknowledged(); }));
    watcher.setPaused(false);
    changes.join();
    EXPECT_FALSE(watcher.isPauseAcknowledged());

    watcher.setPaused(true);
    // The request to leave comes before the calls, because they run on the test's own thread: if
    // they waited for the pause to end, nobody would be left to end it.
    watcher.setLeavePause(true);
    watcher.processChanges(); // returns at once
    watcher.pollWatches(0);
    watcher.setLeavePause(false);
    watcher.setPaused(false);
}

TEST_F(CWatcherTest, TheRealSourceCataloguesFiftyCopiedPicturesInOneBatch)
{
    // The pictures are made in a folder that is given no watch, so the watched folder sees only
    // the copying. The red value i * 5 reaches 245 at most and gives each picture its own colour.
    const QString strStaging = m_pRoot->path() + QStringLiteral("/staging");
    ASSERT_TRUE(QDir().mkpath(strStaging));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(writeJpeg(strStaging + QStringLiteral("/p%1.jpg").arg(i), QColor(i * 5, 0, 0)));
    CMonitoring& watcher = makeWatcher(true);
    watcher.addWatch(m_nFolder, m_strFolder);
    ASSERT_TRUE(QDir().mkpath(file("sub")));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(
            QFile::copy(strStaging + QStringLiteral("/p%1.jpg").arg(i), file(QStringLiteral("p%1.jpg").arg(i))));
    ASSERT_TRUE(QFile::copy(strStaging + QStringLiteral("/p0.jpg"), file("sub/unseen.jpg")));
    // The reports now come from the real file system, so they have to be drained before the test's
    // clock is moved on. A report arriving later would start a second batch and break the count of
    // one.
    drain();
    afterBatchDelay();
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(m_pDb->imageID(file(QStringLiteral("p%1.jpg").arg(i))), 0u) << i;
    EXPECT_EQ(m_pDb->imageID(file("sub/unseen.jpg")), 0u) << "a subfolder without a watch of its own is not seen";
    EXPECT_EQ(folderNotices(m_nFolder), 1);
    EXPECT_EQ(watcher.statistics().nBatches, 1u);
    EXPECT_EQ(watcher.statistics().nLostReads, 0u);

    // The program's own save through a scratch file and a rename refreshes nothing.
    m_oNotifier.clear();
    const QString strScratch = file("p1.jpg") + QStringLiteral("99");
    watcher.ignorePath(file("p1.jpg"));
    ASSERT_TRUE(writeJpeg(strScratch, Qt::yellow));
    watcher.ignorePath(strScratch);
    // The system's rename replaces the existing picture in one step, which QFile::rename would
    // refuse. The paths go through encodeName because the call takes file names in the system's
    // encoding.
    ASSERT_EQ(::rename(QFile::encodeName(strScratch).constData(), QFile::encodeName(file("p1.jpg")).constData()), 0);
    drain();
    watcher.unignorePath(strScratch);
    watcher.unignorePath(file("p1.jpg"));
    afterRemovalDelay();
    EXPECT_TRUE(m_oNotifier.calls().isEmpty()) << m_oNotifier.calls().join(", ").toStdString();
}

TEST_F(CWatcherTest, StartedThreadsFollowTheDiskAndStopWaitsForAllThree)
{
    m_pDb->writeStorageInt(COvideraDB::DS_RUN_SCANNER, 1);
    CMonitoring& watcher = makeWatcher(true, true);
    ASSERT_TRUE(writeJpeg(file("first.jpg")));
    // Cataloguing one picture makes this a folder that holds pictures. That is why start watches
    // it, although the test never calls addWatch.
    catalogue(file("first.jpg"));
    watcher.start();
    EXPECT_TRUE(watcher.isWatched(m_nFolder)) << "the catalogued folders are watched at start";
    EXPECT_TRUE(m_oTray.calls().contains("hint"));
    ASSERT_TRUE(writeJpeg(file("second.jpg")));
    EXPECT_TRUE(waitFor([&] { return m_pDb->imageID(file("second.jpg")) != 0; }));
    watcher.stop();
    // This file is written after stop has returned, so only a thread that outlived stop could
    // catalogue it.
    ASSERT_TRUE(writeJpeg(file("third.jpg")));
    QThread::msleep(300);
    EXPECT_EQ(m_pDb->imageID(file("third.jpg")), 0u) << "nothing runs after stop";
}

TEST_F(CWatcherTest, StorageRowFiveWritesOrRemovesTheAutostartEntry)
{
    const QString strEntry = CDesktopEntries::autostartEntryPath(QStringLiteral("Tarvik Ovidera Monitoring"));
    m_pDb->writeStorageInt(COvideraDB::DS_RUN_MONITOR, 1);
    {
        CMonitoring& watcher = makeWatcher();
        watcher.start();
        watcher.stop();
    }
    QFile entry(strEntry);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << strEntry.toStdString();
    const QString strText = QString::fromUtf8(entry.readAll());
    entry.close();
    // The program's path is expected in quotes, so that a directory with spaces in its name still
    // counts as one argument in the Exec line.
    EXPECT_TRUE(strText.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/imzelwatch\"\n")))
        << strText.toStdString();
    EXPECT_TRUE(strText.contains(QStringLiteral("Name=Tarvik Ovidera Monitoring\n")));

    m_pDb->writeStorageInt(COvideraDB::DS_RUN_MONITOR, 0);
    {
        CMonitoring& watcher = makeWatcher();
        watcher.start();
        watcher.stop();
    }
    // The first half has shown that the entry was there, so its absence now proves that starting
    // with 0 deletes it, rather than merely not writing one.
    EXPECT_FALSE(QFileInfo::exists(strEntry));
}
