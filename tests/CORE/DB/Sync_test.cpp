// Folder synchronisation: full and folders-only passes over fixture trees, the desktop's throttle, an
// interrupted pass, an unmounted volume, the up-to-date test and the pictures of a file opened by path.

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

#include "FolderFixture.h"
#include "Monitoring/CMonitoring.h"
#include "platform/ShellNamespace.h"
#include "support/PictureFixtures.h"
#include "tools/FileTime.h"

using tz::test::CMountTableOverride;
using tz::test::CNotifyRecorder;
using tz::test::localMount;
using tz::test::networkMount;
using tz::test::popAll;

namespace
{
quint32 g_nFakeTicks = 0;
quint32 fakeTicks()
{
    return g_nFakeTicks;
}

// The tick counter stands still unless the test moves it.
class CFakeClock
{
public:
    explicit CFakeClock(quint32 nStart)
    {
        g_nFakeTicks = nStart;
        g_setTickCountClock(&fakeTicks);
    }
    ~CFakeClock() { g_setTickCountClock(nullptr); }
    void advance(quint32 nMs) { g_nFakeTicks += nMs; }
};

// A fixture tree on a volume of its own (an injected mount table), with a catalogue over it.
class FolderSync : public tz::test::CFolderTest
{
protected:
    void SetUp() override
    {
        CFolderTest::SetUp();
        m_strVolume = makeDir(QStringLiteral("vol"));
        remount({localMount(m_strVolume)});
        // The monitor's catalogue runs no scan worker: every pass is the test's own.
        m_pDb = std::make_unique<COvideraDB>(options());
        ASSERT_TRUE(m_pDb->isOpened());
    }
    void TearDown() override
    {
        m_pDb.reset();
        m_pMounts.reset();
        CFolderTest::TearDown();
    }

    COvideraDB& db() { return *m_pDb; }
    // The old table's override goes first: its end would restore the kernel's table.
    void remount(const QList<platform::SMount>& lstMounts)
    {
        m_pMounts.reset();
        m_pMounts = std::make_unique<CMountTableOverride>(lstMounts);
    }

    static void writeJpeg(const QString& strPath, const QColor& colour = Qt::red)
    {
        ASSERT_TRUE(tz::test::writePicture(
            tz::test::quadrantImage(QSize(16, 12), colour, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG, 90));
    }
    // A folder of the volume with the pictures.
    QString photosWith(const QString& strFolder, std::initializer_list<const char*> lstNames)
    {
        const QString strPath = makeDir(QStringLiteral("vol/") + strFolder);
        for (const char* szName : lstNames)
            writeJpeg(strPath + QLatin1Char('/') + QLatin1String(szName));
        return strPath;
    }
    // A full pass as the scan worker runs it: the folder is pending first.
    bool fullPass(quint64 nFolder)
    {
        db().setScanFolders({nFolder});
        return db().syncFolder(nFolder, 1, nullptr);
    }
    QStringList imagePaths()
    {
        QStringList lst = rows(db(), QStringLiteral("SELECT FullPath FROM Images ORDER BY FullPath"));
        for (QString& str : lst)
            str = str.mid(m_strVolume.size() + 1);
        return lst;
    }
    QStringList childPaths(quint64 nFolder)
    {
        QStringList lst = rows(db(),
                               QStringLiteral("SELECT FullPath FROM FolderNames WHERE ID IN (SELECT IDChild "
                                              "FROM FolderTree WHERE IDParent=?1) ORDER BY FullPath"),
                               COvideraDB::DBC_MAIN, {nFolder});
        for (QString& str : lst)
            str = str.section(QLatin1Char('/'), -1);
        return lst;
    }
    int count(const char* szTable)
    {
        return value(db(), QStringLiteral("SELECT count(*) FROM %1").arg(szTable)).toInt();
    }

    QString m_strVolume;
    std::unique_ptr<CMountTableOverride> m_pMounts;
    std::unique_ptr<COvideraDB> m_pDb;
};
} // namespace

TEST_F(FolderSync, AFullPassAddsUpdatesAndRemoves)
{
    const QString strPhotos = makeDir(QStringLiteral("vol/photos"));
    makeDir(QStringLiteral("vol/photos/sub"));
    makeDir(QStringLiteral("vol/photos/.hidden"));
    writeJpeg(strPhotos + QStringLiteral("/a.jpg"));
    writeJpeg(strPhotos + QStringLiteral("/b.jpg"));
    writeJpeg(strPhotos + QStringLiteral("/.dot.jpg"));
    QFile::link(strPhotos + QStringLiteral("/a.jpg"), strPhotos + QStringLiteral("/link.jpg"));
    QFile::link(strPhotos + QStringLiteral("/sub"), strPhotos + QStringLiteral("/linkdir"));
    QFile::link(strPhotos, strPhotos + QStringLiteral("/sub/loop"));
    QFile note(strPhotos + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("text");
    note.close();

    const quint64 nPhotos = db().addFolderChain(strPhotos);
    ASSERT_NE(nPhotos, 0u);
    ASSERT_TRUE(fullPass(nPhotos));
    EXPECT_EQ(imagePaths(), (QStringList{"photos/.dot.jpg", "photos/a.jpg", "photos/b.jpg"}));
    EXPECT_EQ(childPaths(nPhotos), (QStringList{".hidden", "sub"})) << "links are never followed or added";
    EXPECT_EQ(count("Thumbs"), 0) << "a pass makes no thumbnails";
    const qint64 nFolderTime = g_fileLastWriteTime(strPhotos);
    EXPECT_EQ(db().modificationTime(nPhotos, COvideraDB::DBI_FOLDER), quint64(nFolderTime));
    EXPECT_TRUE(db().isFolderUpToDate(nPhotos));
    // Every picture of the folder is linked to its place and has its times.
    EXPECT_EQ(value(db(), QStringLiteral("SELECT count(*) FROM FolderList WHERE IDFolder=?1 AND TYPE=1"), {nPhotos}),
              QStringLiteral("3"));

    // The sub folder is synchronised in its own pass.
    const quint64 nSub = db().folderID(strPhotos + QStringLiteral("/sub"));
    ASSERT_NE(nSub, 0u);
    writeJpeg(strPhotos + QStringLiteral("/sub/c.jpg"));
    ASSERT_TRUE(fullPass(nSub));
    EXPECT_EQ(childPaths(nSub), QStringList{}) << "the link back to the parent is not a folder";
    EXPECT_TRUE(imagePaths().contains(QStringLiteral("photos/sub/c.jpg")));

    // An unchanged folder is not read: a new file whose folder time is taken as the stored one is not seen.
    writeJpeg(strPhotos + QStringLiteral("/new.jpg"));
    const qint64 nNow = g_fileLastWriteTime(strPhotos);
    db().setMetadataW(nPhotos, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QString::number(nNow), quint64(nNow));
    ASSERT_TRUE(fullPass(nPhotos));
    EXPECT_FALSE(imagePaths().contains(QStringLiteral("photos/new.jpg")));

    // A changed picture gets its new time, a deleted one and a deleted folder go with their pictures.
    const quint64 nA = db().imageID(strPhotos + QStringLiteral("/a.jpg"));
    const quint64 nOldTime = db().modificationTime(nA, COvideraDB::DBI_IMAGE);
    ASSERT_TRUE(QFile::remove(strPhotos + QStringLiteral("/a.jpg")));
    writeJpeg(strPhotos + QStringLiteral("/a.jpg"), Qt::black);
    ASSERT_TRUE(QFile::remove(strPhotos + QStringLiteral("/b.jpg")));
    ASSERT_TRUE(QDir(strPhotos + QStringLiteral("/sub")).removeRecursively());
    ASSERT_TRUE(fullPass(nPhotos));
    EXPECT_EQ(imagePaths(), (QStringList{"photos/.dot.jpg", "photos/a.jpg", "photos/new.jpg"}));
    EXPECT_EQ(db().imageID(strPhotos + QStringLiteral("/a.jpg")), nA) << "a changed picture keeps its id";
    EXPECT_NE(db().modificationTime(nA, COvideraDB::DBI_IMAGE), nOldTime);
    EXPECT_EQ(childPaths(nPhotos), QStringList{".hidden"});
    EXPECT_EQ(db().folderID(strPhotos + QStringLiteral("/sub")), 0u);
}

TEST_F(FolderSync, FolderModeTouchesOnlySubfolders)
{
    const QString strPhotos = makeDir(QStringLiteral("vol/photos"));
    makeDir(QStringLiteral("vol/photos/sub"));
    makeDir(QStringLiteral("vol/photos/.hidden"));
    writeJpeg(strPhotos + QStringLiteral("/a.jpg"));
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    ASSERT_NE(nPhotos, 0u);

    // Folder mode needs no pending entry.
    ASSERT_TRUE(db().syncFolder(nPhotos, 0, nullptr));
    EXPECT_EQ(childPaths(nPhotos), (QStringList{".hidden", "sub"}));
    EXPECT_EQ(count("Images"), 0);
    EXPECT_EQ(db().modificationTime(nPhotos, COvideraDB::DBI_FOLDER), 0u);

    // A deleted subfolder goes with its pictures.
    const quint64 nSub = db().folderID(strPhotos + QStringLiteral("/sub"));
    writeJpeg(strPhotos + QStringLiteral("/sub/b.jpg"));
    ASSERT_TRUE(fullPass(nSub));
    ASSERT_EQ(count("Images"), 1);
    ASSERT_TRUE(QDir(strPhotos + QStringLiteral("/sub")).removeRecursively());
    ASSERT_TRUE(db().syncFolder(nPhotos, 0, nullptr));
    EXPECT_EQ(childPaths(nPhotos), QStringList{".hidden"});
    EXPECT_EQ(count("Images"), 0);
    EXPECT_EQ(db().modificationTime(nPhotos, COvideraDB::DBI_FOLDER), 0u);
}

TEST_F(FolderSync, AFullPassRunsOnlyForAPendingFolder)
{
    const QString strPhotos = makeDir(QStringLiteral("vol/photos"));
    writeJpeg(strPhotos + QStringLiteral("/a.jpg"));
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    db().setScanFolders({});
    EXPECT_TRUE(db().syncFolder(nPhotos, 1, nullptr));
    EXPECT_EQ(count("Images"), 0);
    EXPECT_EQ(db().modificationTime(nPhotos, COvideraDB::DBI_FOLDER), 0u);
    EXPECT_FALSE(db().isScanPending(nPhotos));
}

TEST_F(FolderSync, MissingFoldersCannotBeReached)
{
    const QString strGone = makeDir(QStringLiteral("vol/gone"));
    const quint64 nGone = db().addFolderChain(strGone);
    ASSERT_TRUE(QDir(strGone).removeRecursively());
    EXPECT_FALSE(db().syncFolder(nGone, 0, nullptr));
    EXPECT_FALSE(fullPass(nGone));
    EXPECT_FALSE(db().syncFolder(987654, 0, nullptr)) << "no such folder";
    EXPECT_FALSE(db().isFolderUpToDate(nGone));
    EXPECT_FALSE(db().isFolderUpToDate(987654));
    EXPECT_FALSE(db().isFolderUpToDate(COvideraDB::FT_DESKTOP));
}

namespace
{
// Takes the folder out of the pending set at its first notification, as a view that moves on would.
class CLeavingNotifier : public CNotifyRecorder
{
public:
    CLeavingNotifier(COvideraDB& db, quint64 nFolder) : m_db(db), m_nFolder(nFolder) {}
    int notifyFolder(quint64 nFolderId) override
    {
        if (nFolderId == m_nFolder)
            m_db.setScanFolders({});
        return CNotifyRecorder::notifyFolder(nFolderId);
    }

private:
    COvideraDB& m_db;
    quint64 m_nFolder;
};
} // namespace

TEST_F(FolderSync, AFolderLeavingThePendingSetStopsAfterTheCurrentItem)
{
    const QString strPhotos = photosWith(QStringLiteral("photos"), {"1.jpg", "2.jpg", "3.jpg"});
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    CLeavingNotifier notifier(db(), nPhotos);
    db().setNotifier(&notifier);
    EXPECT_TRUE(fullPass(nPhotos));
    db().setNotifier(nullptr);
    EXPECT_EQ(imagePaths(), QStringList{"photos/1.jpg"}) << "what was added stays";
    EXPECT_EQ(db().modificationTime(nPhotos, COvideraDB::DBI_FOLDER), 0u);
    EXPECT_FALSE(db().isFolderUpToDate(nPhotos));
}

TEST_F(FolderSync, TheViewsHearAtMostOneBatchASecond)
{
    CFakeClock clock(5000);
    const QString strPhotos = photosWith(QStringLiteral("photos"), {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    CNotifyRecorder recorder;
    db().setNotifier(&recorder);
    ASSERT_TRUE(fullPass(nPhotos));
    db().setNotifier(nullptr);
    // The first change at once, the rest at the end of the pass: the clock did not move.
    EXPECT_EQ(recorder.calls().count(QStringLiteral("folder %1").arg(nPhotos)), 2)
        << qPrintable(recorder.calls().join(", "));
    EXPECT_TRUE(recorder.calls().contains(QStringLiteral("folder 3"))) << "the calendar root heard of new days";
}

TEST_F(FolderSync, TheDesktopIsReadAtMostOnceInThreeSeconds)
{
    const QString strDesktop = platform::shell::desktopPath();
    ASSERT_FALSE(strDesktop.isEmpty());
    QDir().mkpath(strDesktop);
    const struct
    {
        quint32 nStart;
    } cases[] = {{10000}, {0xFFFFF000u}}; // the second wraps the counter between the passes
    for (const auto& c : cases)
    {
        COvideraDB desktopDb(options());
        CFakeClock clock(c.nStart);
        const QString strFirst = strDesktop + QStringLiteral("/first%1").arg(c.nStart);
        const QString strSecond = strDesktop + QStringLiteral("/second%1").arg(c.nStart);
        QDir().mkpath(strFirst);
        ASSERT_TRUE(desktopDb.syncFolder(COvideraDB::FT_DESKTOP, 0, nullptr));
        std::stack<quint64> stk;
        desktopDb.folderIDsByPath(strFirst, stk);
        EXPECT_EQ(stk.size(), 1u) << c.nStart;

        QDir().mkpath(strSecond);
        clock.advance(2999);
        ASSERT_TRUE(desktopDb.syncFolder(COvideraDB::FT_DESKTOP, 0, nullptr));
        EXPECT_EQ(desktopDb.folderID(strSecond), 0u) << c.nStart;
        clock.advance(1);
        ASSERT_TRUE(desktopDb.syncFolder(COvideraDB::FT_DESKTOP, 0, nullptr));
        EXPECT_NE(desktopDb.folderID(strSecond), 0u) << c.nStart;
        // The computer and network pseudo-folders are under the desktop as well.
        EXPECT_NE(desktopDb.folderID(platform::shell::computerParsingName()), 0u);
        EXPECT_NE(desktopDb.folderID(platform::shell::networkParsingName()), 0u);
    }
}

TEST_F(FolderSync, AnUnmountedVolumeLosesNothing)
{
    const QString strPhotos = makeDir(QStringLiteral("vol/photos"));
    writeJpeg(strPhotos + QStringLiteral("/a.jpg"));
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    ASSERT_TRUE(fullPass(nPhotos));
    const quint64 nVolume = db().folderID(m_strVolume);
    ASSERT_NE(nVolume, 0u);
    ASSERT_TRUE(fullPass(nVolume));
    const quint64 nVolumeTime = db().modificationTime(nVolume, COvideraDB::DBI_FOLDER);
    ASSERT_NE(nVolumeTime, 0u);

    // Unmounted: the mount point stays behind as an empty directory.
    remount({});
    ASSERT_TRUE(QDir(strPhotos).removeRecursively());
    EXPECT_TRUE(db().syncFolder(nVolume, 0, nullptr));
    EXPECT_TRUE(fullPass(nVolume));
    EXPECT_EQ(db().folderID(strPhotos), nPhotos);
    EXPECT_EQ(imagePaths(), QStringList{"photos/a.jpg"});
    EXPECT_EQ(db().modificationTime(nVolume, COvideraDB::DBI_FOLDER), nVolumeTime);

    // Mounted again, the pass takes what is gone away.
    remount({localMount(m_strVolume)});
    EXPECT_TRUE(fullPass(nVolume));
    EXPECT_EQ(db().folderID(strPhotos), 0u);
    EXPECT_EQ(count("Images"), 0);
}

// A disk mounted inside a folder, unplugged while that folder is listed again: it is kept offline with its
// pictures, while a plain subfolder the user deleted from the same, mounted parent goes as before.
TEST_F(FolderSync, AnUnpluggedDiskIsKeptOfflineAndADeletedFolderGoes)
{
    const QString strMedia = makeDir(QStringLiteral("vol/media"));
    const QString strDisk = photosWith(QStringLiteral("media/disk"), {"a.jpg"});
    const QString strPlain = photosWith(QStringLiteral("media/plain"), {"b.jpg"});
    const auto plugged = [&] { remount({localMount(m_strVolume), localMount(strDisk, QStringLiteral("/dev/sdy1"))}); };
    plugged();
    const quint64 nMedia = db().addFolderChain(strMedia);
    ASSERT_NE(nMedia, 0u);
    ASSERT_TRUE(db().syncFolder(nMedia, 0, nullptr));
    const quint64 nDisk = db().folderID(strDisk);
    const quint64 nPlain = db().folderID(strPlain);
    ASSERT_NE(nDisk, 0u);
    ASSERT_NE(nPlain, 0u);
    ASSERT_TRUE(fullPass(nDisk));
    ASSERT_TRUE(fullPass(nPlain));
    ASSERT_EQ(imagePaths(), (QStringList{"media/disk/a.jpg", "media/plain/b.jpg"}));
    EXPECT_FALSE(db().isFolderOffline(nDisk));

    // Unplugged: the mount goes and its mount point with it; the user deletes the plain folder.
    remount({localMount(m_strVolume)});
    ASSERT_TRUE(QDir(strDisk).removeRecursively());
    ASSERT_TRUE(QDir(strPlain).removeRecursively());
    ASSERT_TRUE(db().syncFolder(nMedia, 0, nullptr));
    EXPECT_EQ(db().folderID(strDisk), nDisk);
    EXPECT_TRUE(db().isFolderOffline(nDisk));
    EXPECT_EQ(db().folderID(strPlain), 0u);
    EXPECT_FALSE(db().isFolderOffline(nMedia));
    EXPECT_EQ(imagePaths(), QStringList{"media/disk/a.jpg"});
    // A second pass changes nothing.
    ASSERT_TRUE(db().syncFolder(nMedia, 0, nullptr));
    EXPECT_EQ(imagePaths(), QStringList{"media/disk/a.jpg"});

    // Plugged in again: listed, online, with its pictures.
    photosWith(QStringLiteral("media/disk"), {"a.jpg"});
    plugged();
    ASSERT_TRUE(db().syncFolder(nMedia, 0, nullptr));
    EXPECT_FALSE(db().isFolderOffline(nDisk));
    EXPECT_EQ(db().folderID(strDisk), nDisk);

    // Unmounted with its mount point left behind as an empty directory: its own pass keeps the pictures.
    remount({localMount(m_strVolume)});
    ASSERT_TRUE(QDir(strDisk).removeRecursively());
    makeDir(QStringLiteral("vol/media/disk"));
    EXPECT_TRUE(fullPass(nDisk));
    EXPECT_TRUE(db().isFolderOffline(nDisk));
    EXPECT_EQ(imagePaths(), QStringList{"media/disk/a.jpg"});

    // Mounted again and then the user deletes a plain folder on it: that one goes.
    photosWith(QStringLiteral("media/disk"), {"a.jpg"});
    const QString strInner = photosWith(QStringLiteral("media/disk/inner"), {"c.jpg"});
    plugged();
    ASSERT_TRUE(fullPass(nDisk));
    EXPECT_FALSE(db().isFolderOffline(nDisk));
    const quint64 nInner = db().folderID(strInner);
    ASSERT_NE(nInner, 0u);
    ASSERT_TRUE(fullPass(nInner));
    ASSERT_TRUE(QDir(strInner).removeRecursively());
    ASSERT_TRUE(fullPass(nDisk));
    EXPECT_EQ(db().folderID(strInner), 0u);
    EXPECT_EQ(imagePaths(), QStringList{"media/disk/a.jpg"});
}

// A folders-only pass over a folder whose subfolders the catalogue knows reads them and their marks at
// once: its statements do not grow with the number of subfolders, and a known subfolder keeps its row.
TEST_F(FolderSync, KnownSubfoldersCostNoStatementsOfTheirOwn)
{
    const auto statementsOfAPass = [this](const QString& strName, int nChildren)
    {
        const QString strParent = makeDir(QStringLiteral("vol/") + strName);
        for (int i = 0; i < nChildren; ++i)
            makeDir(QStringLiteral("vol/%1/sub%2").arg(strName).arg(i));
        const quint64 nParent = db().addFolderChain(strParent);
        EXPECT_TRUE(db().syncFolder(nParent, 0, nullptr));
        const quint64 nFirst = db().folderID(strParent + QStringLiteral("/sub0"));
        const quint64 nBefore = db().statementCounts().nRun;
        EXPECT_TRUE(db().syncFolder(nParent, 0, nullptr));
        const quint64 nRun = db().statementCounts().nRun - nBefore;
        EXPECT_EQ(childPaths(nParent).size(), nChildren);
        EXPECT_EQ(db().folderID(strParent + QStringLiteral("/sub0")), nFirst);
        return nRun;
    };
    const quint64 nThree = statementsOfAPass(QStringLiteral("three"), 3);
    const quint64 nThirty = statementsOfAPass(QStringLiteral("thirty"), 30);
    EXPECT_EQ(nThirty, nThree);
}

TEST_F(FolderSync, TheNetworkFolderKeepsItsChildren)
{
    const QString strShare = makeDir(QStringLiteral("share"));
    const QString strPhotos = makeDir(QStringLiteral("share/photos"));
    remount({networkMount(strShare)});
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    ASSERT_NE(nPhotos, 0u);
    const quint64 nNetwork = db().networkFolderID();
    const quint64 nShare = db().folderID(strShare);
    ASSERT_NE(nShare, 0u);
    remount({});
    ASSERT_TRUE(QDir(strShare).removeRecursively());
    EXPECT_TRUE(db().syncFolder(nNetwork, 0, nullptr));
    EXPECT_EQ(db().folderID(strShare), nShare);
    EXPECT_EQ(db().folderID(strPhotos), nPhotos);
}

TEST_F(FolderSync, PicturesOfExcludedFoldersGetNoCalendar)
{
    const QString strPhotos = makeDir(QStringLiteral("vol/photos"));
    const QString strOther = makeDir(QStringLiteral("vol/other"));
    writeJpeg(strPhotos + QStringLiteral("/a.jpg"));
    writeJpeg(strOther + QStringLiteral("/b.jpg"));
    std::stack<QString> stk;
    stk.push(strPhotos);
    db().setExcludedFolders(stk);
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    const quint64 nOther = db().addFolderChain(strOther);
    ASSERT_TRUE(fullPass(nPhotos));
    ASSERT_TRUE(fullPass(nOther));
    const QString strCalendarLinks = QStringLiteral("SELECT count(*) FROM FolderList WHERE TYPE=3 AND IDImage=?1");
    EXPECT_EQ(value(db(), strCalendarLinks, {db().imageID(strPhotos + QStringLiteral("/a.jpg"))}), QStringLiteral("0"));
    EXPECT_NE(value(db(), strCalendarLinks, {db().imageID(strOther + QStringLiteral("/b.jpg"))}), QStringLiteral("0"));
}

namespace
{
// Records what reaches the folder watcher's entry.
class CWatchRecorder
{
public:
    CWatchRecorder()
    {
        CMonitoring::getInstance().setAddWatchHook([this](quint64 nId, const QString& strPath)
                                                   { m_lstCalls << QStringLiteral("%1 %2").arg(nId).arg(strPath); });
    }
    ~CWatchRecorder() { CMonitoring::getInstance().setAddWatchHook({}); }
    QStringList m_lstCalls;
};
} // namespace

TEST_F(FolderSync, AFileOfACurrentFolderGivesTheFolderPictures)
{
    const QString strPhotos = photosWith(QStringLiteral("photos"), {"b.jpg", "a.jpg", "c.jpg"});
    const quint64 nPhotos = db().addFolderChain(strPhotos);
    ASSERT_TRUE(fullPass(nPhotos));
    ASSERT_TRUE(db().isFolderUpToDate(nPhotos));
    // The main program's catalogue over the same files: its picture query sorts as asked.
    m_pDb.reset();
    COvideraDB::SOptions o = options();
    o.bMonitor = false;
    COvideraDB mainDb(o);
    ASSERT_TRUE(mainDb.isOpened());

    CWatchRecorder watches;
    std::stack<quint64> out;
    EXPECT_EQ(mainDb.imagesForFile(strPhotos + QStringLiteral("/c.jpg"), out, QLM::SORT_BY_NAME), 3u);
    // Ascending false: the stack pops in descending name order.
    QStringList lstNames;
    for (const quint64 nId : popAll(out))
        lstNames << mainDb.name(nId, COvideraDB::DBI_IMAGE);
    EXPECT_EQ(lstNames, (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(watches.m_lstCalls, QStringList{QStringLiteral("%1 %2").arg(nPhotos).arg(strPhotos)});
    EXPECT_FALSE(mainDb.isScanPending(nPhotos)) << "a current folder needs no scan";
}

TEST_F(FolderSync, AFileOfAnUnknownFolderComesAloneAndQueuesItsFolder)
{
    const QString strPhotos = photosWith(QStringLiteral("new"), {"a.jpg", "b.jpg"});
    CWatchRecorder watches;
    std::stack<quint64> out;
    EXPECT_EQ(db().imagesForFile(strPhotos + QStringLiteral("/b.jpg"), out, QLM::SORT_BY_NAME), 1u);
    const quint64 nPhotos = db().folderID(strPhotos);
    ASSERT_NE(nPhotos, 0u) << "the chain is made";
    EXPECT_EQ(out.top(), db().imageID(strPhotos + QStringLiteral("/b.jpg")));
    EXPECT_EQ(imagePaths(), QStringList{"new/b.jpg"});
    EXPECT_TRUE(db().isScanPending(nPhotos));
    EXPECT_EQ(watches.m_lstCalls, QStringList{QStringLiteral("%1 %2").arg(nPhotos).arg(strPhotos)});
}

TEST_F(FolderSync, AFileOpenedByPathNeedsAFolderPart)
{
    CWatchRecorder watches;
    std::stack<quint64> out;
    EXPECT_EQ(db().imagesForFile(QStringLiteral("picture.jpg"), out, QLM::SORT_BY_NAME), 0u);
    EXPECT_EQ(db().imagesForFile(QString(), out, QLM::SORT_BY_NAME), 0u);
    EXPECT_TRUE(watches.m_lstCalls.isEmpty());
    // A file directly under the root lies in "/", which the chain makes; the file itself is missing.
    remount({localMount(QStringLiteral("/"))});
    EXPECT_EQ(db().imagesForFile(QStringLiteral("/tz-no-such-picture.jpg"), out, QLM::SORT_BY_NAME), 0u);
    const quint64 nRoot = db().folderID(QStringLiteral("/"));
    ASSERT_NE(nRoot, 0u);
    EXPECT_EQ(watches.m_lstCalls, QStringList{QStringLiteral("%1 /").arg(nRoot)});
    EXPECT_TRUE(out.empty());
}
