// Deleting pictures out of albums, tags and off the disk, and folders out of the catalogue: the work run
// directly and in its modal window, over the fake catalogue and real picture files of the test's own.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Gui/CDeleteProcessWindow.h"
#include "Provider/CContentProvider.h"
#include "platform/Trash.h"
#include "support/DeletionCatalog.h"
#include "support/PictureFixtures.h"
#include "support/StepGate.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// The provider is a singleton, so what one test puts into it would reach the next; SetUp and
// TearDown both destroy its state.
CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

// folder() finds the parent from these numbers: 100 lies under the albums, 200 and above under the
// tags, and the rest under the desktop. A new id has to fit that scheme or folder() will look
// under the wrong root.
constexpr quint64 c_nDisk = 10;
constexpr quint64 c_nDisk2 = 11;
constexpr quint64 c_nAlbum = 100;
constexpr quint64 c_nTag = 200;
constexpr quint64 c_nTag2 = 201;
constexpr quint64 c_nService = 6;

class DeleteProcessTest : public ::testing::Test
{
protected:
    // Tests with several cases also call TearDown and SetUp themselves, so everything a case may
    // leave behind has to be reset here and not just in the constructor.
    void SetUp() override
    {
        ASSERT_TRUE(m_oDir.isValid());
        m_lstTrashed.clear();
        m_lstPercents.clear();
        provider().destroy();
        auto pCatalog = std::make_unique<CDeletionCatalog>();
        // The address must be taken before the move, which leaves pCatalog empty. The provider
        // owns the catalogue from then on; this pointer only lets the tests fill it and read its
        // call log.
        m_pCatalog = pCatalog.get();
        provider().setCatalog(std::move(pCatalog));
        m_pCatalog->addFolder(COvideraDB::FT_DESKTOP, QStringLiteral("Компьютер"), QString(), {});
        m_pCatalog->addFolder(COvideraDB::FT_EVENTS, QStringLiteral("Альбомы"), QString(), {});
        m_pCatalog->addFolder(COvideraDB::FT_CALENDAR, QStringLiteral("Календарь"), QString(), {});
        m_pCatalog->addFolder(COvideraDB::FT_KEYWORDS, QStringLiteral("Метки"), QString(), {});
        // Favourites hang below the tag root rather than beside it, which is why folder() has a
        // branch of its own for them.
        m_pCatalog->addFolder(COvideraDB::FT_FAVORITES, QStringLiteral("Избранное"), QString(),
                              {COvideraDB::FT_KEYWORDS});
        m_pCatalog->addFolder(c_nDisk, QStringLiteral("photos"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        // Both disk folders point at the same directory, but picture() catalogues its pictures
        // under the first only.
        m_pCatalog->addFolder(c_nDisk2, QStringLiteral("more"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pCatalog->addFolder(c_nAlbum, QStringLiteral("Лето"), QString(), {COvideraDB::FT_EVENTS});
        m_pCatalog->addFolder(c_nTag, QStringLiteral("Море"), QString(), {COvideraDB::FT_KEYWORDS});
        m_pCatalog->addFolder(c_nTag2, QStringLiteral("Горы"), QString(), {COvideraDB::FT_KEYWORDS});
        // A trash of the test's own: nothing ever reaches the desktop's.
        m_strTrash = m_oDir.path() + QStringLiteral("/.trash");
        ASSERT_TRUE(QDir().mkpath(m_strTrash));
        // The function captures this, so it must not outlive the fixture; TearDown takes it out
        // again.
        platform::setTrashSource(
            [this](const QString& strPath)
            {
                {
                    // The lock covers just the list and is released before the rename. The window
                    // runs the work on another thread while the test reads from its own.
                    QMutexLocker locker(&m_oTrashMutex);
                    m_lstTrashed << strPath;
                }
                // The trash directory survives a TearDown and SetUp within one test, and
                // QDir::rename does not overwrite. Trashing a picture of the same name twice in
                // one test would therefore fail, so the loops recycle in one pass only.
                return QDir().rename(strPath, m_strTrash + QLatin1Char('/') + QFileInfo(strPath).fileName());
            });
    }
    void TearDown() override
    {
        // The tests install functions that hold references to their local variables, so none may
        // stay behind for the next case.
        CDeleteProcess::setFileOperation({});
        platform::setTrashSource({});
        // The recorder watches folder items obtained from the provider, so it goes before the
        // provider's state does.
        m_oRecorder.reset();
        provider().destroy();
        // The cache is a singleton too, and the tests reuse the ids 1 to 3: an image left here
        // would be found by the next case under the same number.
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
        // No event loop runs between the tests, so objects waiting in deleteLater() would pile up;
        // this deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A catalogued JPEG of the disk folder; its path.
    QString picture(quint64 nId)
    {
        const QString strName = QStringLiteral("photo %1.jpg").arg(nId);
        const QString strPath = m_oDir.path() + QLatin1Char('/') + strName;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the path.
        EXPECT_TRUE(
            writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG));
        m_pCatalog->addImage(nId, strName, strPath, c_nDisk);
        return strPath;
    }
    QStringList pictures(const QList<quint64>& lstIds)
    {
        // The paths keep the order of the ids, so after pictures({1, 2, 3}) the entry lstPaths[1]
        // is the file of picture 2.
        QStringList lstPaths;
        for (const quint64 nId : lstIds)
            lstPaths << picture(nId);
        return lstPaths;
    }

    static FolderItemContainer folder(quint64 nId)
    {
        // Roots are looked up directly and everything else through its parent. For example 201 is
        // not the album and is at least 200, so it is sought under the tag root, while 11 falls
        // through to the desktop.
        if (nId <= COvideraDB::FT_PELTO_FILES)
            return provider().rootFolders(int(nId));
        if (nId == COvideraDB::FT_FAVORITES)
            return provider().folderItem(nId, provider().rootFolders(COvideraDB::FT_KEYWORDS));
        const int nRoot = nId == c_nAlbum ? COvideraDB::FT_EVENTS
                          : nId >= c_nTag ? COvideraDB::FT_KEYWORDS
                                          : COvideraDB::FT_DESKTOP;
        return provider().folderItem(nId, provider().rootFolders(nRoot));
    }
    static QList<FolderItemContainer> folders(const QList<quint64>& lstIds)
    {
        QList<FolderItemContainer> lst;
        for (const quint64 nId : lstIds)
            lst << folder(nId);
        return lst;
    }
    static QList<ImageItemContainer> images(const QList<quint64>& lstIds)
    {
        QList<ImageItemContainer> lst;
        for (const quint64 nId : lstIds)
            lst << provider().imageItem(nId);
        return lst;
    }
    // Watches every folder the tests use, so that each notification is seen.
    CNotifyRecorder& recorder()
    {
        // Built on the first call, and later calls return the same recorder. The tests make that
        // first call after filling the catalogue and before execute(), so that ids() holds only
        // what the work itself causes.
        if (!m_oRecorder)
        {
            m_oRecorder = std::make_unique<CNotifyRecorder>();
            for (const quint64 nId : {quint64(1), quint64(2), quint64(3), quint64(4), quint64(8), c_nDisk, c_nDisk2,
                                      c_nAlbum, c_nTag, c_nTag2})
                m_oRecorder->watch(folder(nId));
        }
        return *m_oRecorder;
    }
    // The percentages the work emits, whichever thread emits them.
    void recordPercents(CDeleteProcess& process)
    {
        // The direct connection runs the lambda in the emitting thread at the moment of emission,
        // so no event loop is needed to collect the numbers. That is also why the list needs the
        // lock.
        QObject::connect(
            &process, &CDeleteProcess::signal_Percent, &process,
            [this](int n)
            {
                QMutexLocker locker(&m_oTrashMutex);
                m_lstPercents << n;
            },
            Qt::DirectConnection);
    }
    QList<int> percents()
    {
        QMutexLocker locker(&m_oTrashMutex);
        return m_lstPercents;
    }
    QStringList trashed()
    {
        QMutexLocker locker(&m_oTrashMutex);
        return m_lstTrashed;
    }
    static QStringList existing(const QStringList& lstPaths)
    {
        // Keeps the order of the input, so a result equal to the input means that no file is
        // missing.
        QStringList lst;
        for (const QString& strPath : lstPaths)
        {
            if (QFileInfo::exists(strPath))
                lst << strPath;
        }
        return lst;
    }

    // Removed with its contents when the fixture is destroyed, not in TearDown: cases looping
    // within one test share the directory and write their pictures into it again.
    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/delete-XXXXXX")};
    CDeletionCatalog* m_pCatalog = nullptr;
    QString m_strTrash;
    // Guards m_lstPercents as well as m_lstTrashed, since both can be written from the thread
    // doing the work.
    QMutex m_oTrashMutex;
    QStringList m_lstTrashed;
    QList<int> m_lstPercents;
    std::unique_ptr<CNotifyRecorder> m_oRecorder;
};
} // namespace

TEST_F(DeleteProcessTest, AnAlbumLosesOnlyItsMemberships)
{
    const QStringList lstPaths = pictures({1, 2, 3});
    for (const quint64 nId : {1, 2, 3})
        m_pCatalog->addMember(c_nAlbum, nId);
    m_pCatalog->addMember(c_nTag, 1);
    recorder();

    // Recycling is asked for on purpose: with an album as the folder the flag must have no effect,
    // and the trash is checked to be empty below.
    CDeleteProcess process(folders({c_nAlbum}), images({1, 2, 3}), true, CDeleteProcess::DELETE_IMAGES);
    recordPercents(process);
    process.execute();

    // Each entry reads call:folder:picture. The log is compared whole, so an extra call fails the
    // test as surely as a missing one.
    EXPECT_EQ(m_pCatalog->calls(), (QStringList{"unlink:100:1", "unlink:100:2", "unlink:100:3"}));
    EXPECT_TRUE(m_pCatalog->members(c_nAlbum).isEmpty());
    // Picture 1 is in a tag as well; leaving the album must not touch that membership.
    EXPECT_EQ(m_pCatalog->members(c_nTag), QSet<quint64>{1});
    EXPECT_EQ(existing(lstPaths), lstPaths);
    EXPECT_TRUE(trashed().isEmpty());
    // Whole-number percentages of three steps: 100 / 3 = 33, 200 / 3 = 66, 300 / 3 = 100.
    EXPECT_EQ(percents(), (QList<int>{33, 66, 100}));
    EXPECT_EQ(recorder().ids(), (QList<quint64>{c_nAlbum, COvideraDB::FT_EVENTS}));
}

TEST_F(DeleteProcessTest, ATagGoesOnceEmptyAndTheFilesThenGetTheirTags)
{
    // The first case takes out both members, so the tag is empty and removeFolder:200 follows the
    // unlinks. In the second, picture 3 was not selected and still carries the tag, so the folder
    // stays and that call must be absent.
    struct SCase
    {
        QList<quint64> lstMembers;
        QStringList lstCalls;
    };
    // Picture 2's file has gone: it leaves the catalogue instead of getting its tags.
    const QList<SCase> lstCases{
        {{1, 2},
         {"unlink:200:1", "unlink:200:2", "removeFolder:200", "keywords:1", "remove:2", "emptyCalendar", "emptyTags"}},
        {{1, 2, 3}, {"unlink:200:1", "unlink:200:2", "keywords:1", "remove:2", "emptyCalendar", "emptyTags"}},
    };
    for (const SCase& c : lstCases)
    {
        // A fresh catalogue and an empty call log for each case; the framework does this only
        // between tests. On the first pass it merely repeats the setup just made.
        TearDown();
        SetUp();
        const QStringList lstPaths = pictures({1, 2, 3});
        for (const quint64 nId : c.lstMembers)
            m_pCatalog->addMember(c_nTag, nId);
        // Removed after being catalogued, so the catalogue still lists a path at which there is no
        // file.
        ASSERT_TRUE(QFile::remove(lstPaths[1]));
        recorder();

        CDeleteProcess process(folders({c_nTag}), images({1, 2}), false, CDeleteProcess::DELETE_IMAGES);
        recordPercents(process);
        process.execute();

        EXPECT_EQ(m_pCatalog->calls(), c.lstCalls);
        EXPECT_TRUE(m_pCatalog->hasImage(1));
        EXPECT_FALSE(m_pCatalog->hasImage(2));
        EXPECT_EQ(existing(lstPaths), (QStringList{lstPaths[0], lstPaths[2]}));
        // Only the two unlinked pictures count; writing the tags afterwards adds no percentages.
        EXPECT_EQ(percents(), (QList<int>{50, 100}));
        // Only the first two notifications are fixed here, the tag and its root; what follows them
        // is left open.
        EXPECT_EQ(recorder().ids().mid(0, 2), (QList<quint64>{c_nTag, COvideraDB::FT_KEYWORDS}));
    }
}

TEST_F(DeleteProcessTest, FromDiskTheCatalogueEntryGoesWithTheFileAndEachChangedFolderHearsOnce)
{
    for (const bool bRecycle : {true, false})
    {
        TearDown();
        SetUp();
        const QStringList lstPaths = pictures({1, 2, 3});
        // Picture 2 is also in the album and picture 3 in the tag, so deleting from the disk
        // folder changes those two folders as well, and both must be told.
        m_pCatalog->addMember(c_nAlbum, 2);
        m_pCatalog->addMember(c_nTag, 3);
        recorder();

        CDeleteProcess process(folders({c_nDisk}), images({1, 2, 3}), bRecycle, CDeleteProcess::DELETE_IMAGES);
        recordPercents(process);
        process.execute();

        EXPECT_TRUE(existing(lstPaths).isEmpty()) << bRecycle;
        // The trash source sees the original paths in the order of the selection; without
        // recycling it is not called at all.
        EXPECT_EQ(trashed(), bRecycle ? lstPaths : QStringList()) << bRecycle;
        EXPECT_EQ(m_pCatalog->calls(), (QStringList{"remove:1", "remove:2", "remove:3", "emptyCalendar", "emptyTags"}));
        EXPECT_TRUE(m_pCatalog->removedWithoutLock().isEmpty());
        EXPECT_EQ(percents(), (QList<int>{33, 66, 100}));
        // The list is compared exactly, so a folder told once per picture would show up as a
        // repeated id. The disk folder loses three pictures and still appears once.
        EXPECT_EQ(recorder().ids(),
                  (QList<quint64>{COvideraDB::FT_CALENDAR, COvideraDB::FT_FAVORITES, c_nDisk, c_nAlbum, c_nTag}))
            << bRecycle;
    }
}

TEST_F(DeleteProcessTest, AFileThatCannotBeRemovedStaysOnDiskAndInTheCatalogue)
{
    for (const bool bRecycle : {true, false})
    {
        TearDown();
        SetUp();
        const QStringList lstPaths = pictures({1, 2, 3});
        // Tests run as root, who may remove anything: the failure is injected.
        QStringList lstSeen;
        // Replaces the step that removes a file. Its return value tells the work whether the file
        // went, and the work must then keep or drop the catalogue entry accordingly.
        CDeleteProcess::setFileOperation(
            [&](const QString& strPath, bool bTrash)
            {
                EXPECT_EQ(bTrash, bRecycle);
                lstSeen << strPath;
                if (strPath == lstPaths[1])
                    return false;
                // The other two files really go, by the same route the flag selects, so the checks
                // on the disk below mean something.
                return bTrash ? platform::moveToTrash(strPath) : QFile::remove(strPath);
            });

        CDeleteProcess process(folders({c_nDisk}), images({1, 2, 3}), bRecycle, CDeleteProcess::DELETE_IMAGES);
        process.execute();

        // All three paths were tried: the failure on picture 2 does not end the run before picture
        // 3.
        EXPECT_EQ(lstSeen, lstPaths);
        EXPECT_EQ(existing(lstPaths), QStringList{lstPaths[1]});
        EXPECT_FALSE(m_pCatalog->hasImage(1));
        EXPECT_TRUE(m_pCatalog->hasImage(2));
        EXPECT_FALSE(m_pCatalog->hasImage(3));
        EXPECT_EQ(m_pCatalog->removedImages(), (QList<quint64>{1, 3}));
    }
}

TEST_F(DeleteProcessTest, TwoDiskFoldersHandleEveryPictureTwiceAndCountBothPasses)
{
    const QStringList lstPaths = pictures({1, 2, 3});
    CDeleteProcess process(folders({c_nDisk, c_nDisk2}), images({1, 2, 3}), false, CDeleteProcess::DELETE_IMAGES);
    recordPercents(process);
    process.execute();

    EXPECT_TRUE(existing(lstPaths).isEmpty());
    // The second pass goes over the same pictures again but removes no entry a second time.
    EXPECT_EQ(m_pCatalog->removedImages(), (QList<quint64>{1, 2, 3}));
    // Two folders times three pictures make six steps: 100 / 6 = 16, 200 / 6 = 33, and so on up to
    // 100.
    EXPECT_EQ(percents(), (QList<int>{16, 33, 50, 66, 83, 100}));
}

TEST_F(DeleteProcessTest, AStopFinishesThePictureInHandAndStillCleansUp)
{
    // From disk: the stop comes while picture 2's file is being removed.
    {
        const QStringList lstPaths = pictures({1, 2, 3});
        recorder();
        CDeleteProcess process(folders({c_nDisk}), images({1, 2, 3}), false, CDeleteProcess::DELETE_IMAGES);
        // Set after the process is built, since the function refers to it. Both it and the paths
        // end with this block, and the TearDown below clears the function before the next process
        // runs.
        CDeleteProcess::setFileOperation(
            [&](const QString& strPath, bool)
            {
                // The stop is set from inside the removal, yet the file is still removed and its
                // entry dropped; only picture 3 is left alone.
                if (strPath == lstPaths[1])
                    process.stop();
                return QFile::remove(strPath);
            });
        process.execute();
        EXPECT_EQ(existing(lstPaths), QStringList{lstPaths[2]});
        // The cleaning of empty calendar entries and tags runs even though the work was cut short.
        EXPECT_EQ(m_pCatalog->calls(), (QStringList{"remove:1", "remove:2", "emptyCalendar", "emptyTags"}));
        EXPECT_EQ(recorder().ids(), (QList<quint64>{COvideraDB::FT_CALENDAR, COvideraDB::FT_FAVORITES, c_nDisk}));
    }
    // From a tag: after the stop every picture of the list still gets its tags written.
    TearDown();
    SetUp();
    pictures({1, 2, 3});
    for (const quint64 nId : {1, 2, 3})
        m_pCatalog->addMember(c_nTag2, nId);
    recorder();
    CDeleteProcess process(folders({c_nTag2}), images({1, 2, 3}), false, CDeleteProcess::DELETE_IMAGES);
    // The direct connection sets the stop during the first percentage, before picture 2 is begun.
    // With a queued one the signal would wait for an event loop that does not run here.
    QObject::connect(
        &process, &CDeleteProcess::signal_Percent, &process, [&](int) { process.stop(); }, Qt::DirectConnection);
    process.execute();
    // Only picture 1 was unlinked, but all three get their tags written. The tag still has two
    // members, so there is no removeFolder:201.
    EXPECT_EQ(m_pCatalog->calls(), (QStringList{"unlink:201:1", "keywords:1", "keywords:2", "keywords:3"}));
    EXPECT_EQ(recorder().ids().mid(0, 2), (QList<quint64>{c_nTag2, COvideraDB::FT_KEYWORDS}));
}

TEST_F(DeleteProcessTest, RemovingFoldersKeepsThePicturesAndRewritesTheirTags)
{
    const QStringList lstPaths = pictures({1, 2, 3});
    m_pCatalog->addMember(c_nTag, 1);
    m_pCatalog->addMember(c_nAlbum, 2);
    m_pCatalog->addMember(c_nAlbum, 3);
    ASSERT_TRUE(QFile::remove(lstPaths[2]));
    recorder();

    // The picture list is empty when folders are deleted: the work asks the catalogue itself which
    // pictures are affected, with a single query for both folders.
    CDeleteProcess process(folders({c_nTag, c_nAlbum}), {}, true, CDeleteProcess::DELETE_FOLDERS);
    recordPercents(process);
    process.execute();

    ASSERT_EQ(m_pCatalog->queries().size(), 1);
    const SPictureQuery query = m_pCatalog->queries().first();
    // Compared as a set, because the order of the folders in the query does not matter.
    EXPECT_EQ(QSet<quint64>(query.lstFolders.cbegin(), query.lstFolders.cend()), (QSet<quint64>{c_nTag, c_nAlbum}));
    EXPECT_EQ(query.nSortType, int(QLM::SORT_BY_NAME));
    EXPECT_FALSE(query.bSearchMap);
    EXPECT_FALSE(query.bFilterMap);
    const QStringList lstCalls = m_pCatalog->calls();
    ASSERT_GE(lstCalls.size(), 2);
    // The folders go first, in the order given. The calls after them are looked up one by one, so
    // their order is not tied down.
    EXPECT_EQ(lstCalls.mid(0, 2), (QStringList{"removeFolder:200", "removeFolder:100"}));
    EXPECT_TRUE(lstCalls.contains("keywords:1"));
    EXPECT_TRUE(lstCalls.contains("keywords:2"));
    EXPECT_FALSE(lstCalls.contains("keywords:3"));
    EXPECT_TRUE(lstCalls.contains("remove:3")); // its file had gone
    EXPECT_EQ(existing(lstPaths), (QStringList{lstPaths[0], lstPaths[1]}));
    EXPECT_TRUE(trashed().isEmpty());
    EXPECT_EQ(percents(), (QList<int>{33, 66, 100}));
    const QList<quint64> lstIds = recorder().ids();
    EXPECT_TRUE(lstIds.contains(COvideraDB::FT_KEYWORDS));
    EXPECT_TRUE(lstIds.contains(COvideraDB::FT_FAVORITES));

    // Stopped before it began: nothing leaves the catalogue, the tag root and favourites still refresh.
    TearDown();
    SetUp();
    pictures({1});
    m_pCatalog->addMember(c_nTag, 1);
    recorder();
    CDeleteProcess stopped(folders({c_nTag}), {}, false, CDeleteProcess::DELETE_FOLDERS);
    // The stop comes before execute() and must still count there, so starting the work may not
    // clear it.
    stopped.stop();
    stopped.execute();
    EXPECT_TRUE(m_pCatalog->calls().isEmpty());
    EXPECT_EQ(recorder().ids(), (QList<quint64>{COvideraDB::FT_KEYWORDS, COvideraDB::FT_FAVORITES}));
}

TEST_F(DeleteProcessTest, AnEmptyFolderListDeletesNothing)
{
    pictures({1});
    recorder();
    // The logging and the capture are in place before the process is built, so a message from its
    // constructor would be caught as well as one from execute().
    CLoggingSwitch logging;
    CMessageCapture capture;
    CDeleteProcess process({}, images({1}), false, CDeleteProcess::DELETE_IMAGES);
    process.execute();
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_TRUE(m_pCatalog->calls().isEmpty());
    EXPECT_TRUE(recorder().ids().isEmpty());
    EXPECT_TRUE(m_pCatalog->hasImage(1));
}

// ---- The window ----

namespace
{
struct SWindowParts
{
    // The parts are found by object name, and a name that is missing gives null, which the callers
    // can check before use. The pointers are valid only as long as the window lives.
    explicit SWindowParts(QWidget& w)
        : label(w.findChild<QLabel*>(QStringLiteral("label"))),
          progressBar(w.findChild<QProgressBar*>(QStringLiteral("progressBar"))),
          pb_Cancel(w.findChild<QPushButton*>(QStringLiteral("pb_Cancel")))
    {
    }
    QLabel* label;
    QProgressBar* progressBar;
    QPushButton* pb_Cancel;
};
} // namespace

TEST_F(DeleteProcessTest, TheWindowNamesTheWorkByTheFirstFolderKind)
{
    const QList<QPair<quint64, QString>> lstCases{
        {c_nDisk, QStringLiteral("Удаление с диска...")},
        {COvideraDB::FT_CALENDAR, QStringLiteral("Удаление с диска...")},
        {c_nAlbum, QStringLiteral("Удаление из альбома...")},
        {c_nTag, QStringLiteral("Удаление меток...")},
    };
    for (const auto& c : lstCases)
    {
        // The album always comes second, so the text can be right only if the window goes by the
        // first folder. The calendar is expected to read like a disk folder.
        QList<FolderItemContainer> lstFolders = folders({c.first, c_nAlbum});
        QList<ImageItemContainer> lstImages;
        CDeleteProcessWindow window(lstFolders, lstImages, false, CDeleteProcess::DELETE_IMAGES, nullptr);
        SWindowParts parts(window);
        ASSERT_TRUE(parts.label && parts.progressBar && parts.pb_Cancel);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Удаление..."));
        EXPECT_EQ(window.size(), QSize(391, 102));
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        EXPECT_EQ(parts.label->text(), c.second);
        EXPECT_EQ(parts.progressBar->minimum(), 0);
        EXPECT_EQ(parts.progressBar->maximum(), 100);
        EXPECT_EQ(parts.pb_Cancel->text(), QStringLiteral("Прервать"));
        EXPECT_NE(window.deleteProcess(), nullptr);
        if (c.first == c_nDisk)
            grabWidget(&window, QStringLiteral("delete-window-disk"));
    }
}

TEST_F(DeleteProcessTest, TheWindowRefusesAnEmptyListAndAnUnknownKind)
{
    pictures({1});
    // Once no folder at all, and once an unknown kind followed by a valid disk folder: the first
    // entry decides, and the valid one behind it does not rescue the window.
    for (const QList<quint64>& lstIds : {QList<quint64>{}, QList<quint64>{c_nService, c_nDisk}})
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        QList<FolderItemContainer> lstFolders = folders(lstIds);
        QList<ImageItemContainer> lstImages = images({1});
        CDeleteProcessWindow window(lstFolders, lstImages, false, CDeleteProcess::DELETE_IMAGES, nullptr);
        SWindowParts parts(window);
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
        EXPECT_EQ(window.deleteProcess(), nullptr);
        // The label still has the placeholder from the form, so the window gave up before choosing
        // a text.
        EXPECT_EQ(parts.label->text(), QStringLiteral("TextLabel"));
        window.show();
        // With no process there is nothing to cancel, so the click must have no effect at all.
        parts.pb_Cancel->click();
        EXPECT_TRUE(window.isVisible()); // only the window's own close button ends it
        window.close();
    }
    EXPECT_TRUE(m_pCatalog->calls().isEmpty());
    EXPECT_TRUE(m_pCatalog->hasImage(1));
}

TEST_F(DeleteProcessTest, TheWindowClosesItselfWhenTheWorkIsDone)
{
    pictures({1, 2, 3});
    for (const quint64 nId : {1, 2, 3})
        m_pCatalog->addMember(c_nAlbum, nId);
    QList<FolderItemContainer> lstFolders = folders({c_nAlbum});
    QList<ImageItemContainer> lstImages = images({1, 2, 3});
    CDeleteProcessWindow window(lstFolders, lstImages, false, CDeleteProcess::DELETE_IMAGES, nullptr);
    // A guard against a window that never closes; the work itself takes milliseconds.
    QTimer::singleShot(60000, &window, [&] { window.done(7); });
    // The guard ends the dialog with 7, so a window that does not close by itself shows up as a
    // wrong result and not as a hanging test. Its timer has the window as context and goes with
    // it.
    EXPECT_EQ(window.exec(), 0);
    // The last percentage has to reach the bar before the window closes, or the value would stay
    // at 66.
    EXPECT_EQ(SWindowParts(window).progressBar->value(), 100);
    EXPECT_EQ(m_pCatalog->calls(), (QStringList{"unlink:100:1", "unlink:100:2", "unlink:100:3"}));
}

TEST_F(DeleteProcessTest, CancelFinishesThePictureInHandCleansUpAndCloses)
{
    const QStringList lstPaths = pictures({1, 2, 3});
    recorder();
    // Declared before the window and thus destroyed after it, because the work owned by the window
    // waits at this gate from its own thread.
    CStepGate gate;
    CDeleteProcess::setFileOperation(
        [&](const QString& strPath, bool bRecycle)
        {
            gate.wait();
            return bRecycle ? platform::moveToTrash(strPath) : QFile::remove(strPath);
        });
    QList<FolderItemContainer> lstFolders = folders({c_nDisk});
    QList<ImageItemContainer> lstImages = images({1, 2, 3});
    CDeleteProcessWindow window(lstFolders, lstImages, true, CDeleteProcess::DELETE_IMAGES, nullptr);
    SWindowParts parts(window);
    bool bParked = false;
    // A timer of zero fires once exec() has started its event loop, so this runs with the modal
    // window already up.
    QTimer::singleShot(0, &window,
                       [&]
                       {
                           // Picture 1 done, picture 2 in hand.
                           bParked = gate.waitArrivals(1) && gate.step();
                           // The percentages come from the other thread and reach the bar only
                           // when events are processed. One picture of three gives 33; the count
                           // of 100 keeps the loop from running for ever.
                           for (int i = 0; i < 100 && parts.progressBar->value() != 33; ++i)
                               QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                           grabWidget(&window, QStringLiteral("delete-window-midrun"));
                           // The stop must be set before the picture in hand may finish: the cancel then
                           // waits for it on this thread.
                           window.deleteProcess()->stop();
                           // Opened before the click, because the click blocks this thread until
                           // the work ends; with the gate still shut the two would wait for each
                           // other.
                           gate.open();
                           parts.pb_Cancel->click();
                       });
    QTimer::singleShot(60000, &window, [&] { window.done(7); });
    EXPECT_EQ(window.exec(), 0);
    EXPECT_TRUE(bParked);
    EXPECT_EQ(window.deleteProcess(), nullptr);
    EXPECT_EQ(existing(lstPaths), QStringList{lstPaths[2]});
    // Picture 1 went before the stop and picture 2 was in hand, so both are in the trash; picture
    // 3 was never begun.
    EXPECT_EQ(trashed(), (QStringList{lstPaths[0], lstPaths[1]}));
    EXPECT_EQ(m_pCatalog->calls(), (QStringList{"remove:1", "remove:2", "emptyCalendar", "emptyTags"}));
    // The pictures are in no album or tag here, so beyond the calendar and favourites only the
    // disk folder is told.
    EXPECT_EQ(recorder().ids(), (QList<quint64>{COvideraDB::FT_CALENDAR, COvideraDB::FT_FAVORITES, c_nDisk}));
}

TEST_F(DeleteProcessTest, EscapeAndTheCloseButtonEndTheWindowAndTheWorkStopsAfterThePictureInHand)
{
    for (const bool bEscape : {true, false})
    {
        TearDown();
        SetUp();
        const QStringList lstPaths = pictures({1, 2, 3});
        CStepGate gate;
        CDeleteProcess::setFileOperation(
            [&](const QString& strPath, bool)
            {
                gate.wait();
                return QFile::remove(strPath);
            });
        QList<FolderItemContainer> lstFolders = folders({c_nDisk});
        QList<ImageItemContainer> lstImages = images({1, 2, 3});
        // On the heap, so that the test can destroy the window at a chosen moment, between
        // releasing the work and checking the disk.
        auto pWindow = std::make_unique<CDeleteProcessWindow>(lstFolders, lstImages, false,
                                                              CDeleteProcess::DELETE_IMAGES, nullptr);
        CDeleteProcessWindow& window = *pWindow;
        QTimer::singleShot(0, &window,
                           [&]
                           {
                               ASSERT_TRUE(gate.waitArrivals(1));
                               if (bEscape)
                               {
                                   // The gate is left shut here: the window has to close while
                                   // picture 1 is still being held, without waiting for it.
                                   QTest::keyClick(&window, Qt::Key_Escape);
                                   return;
                               }
                               // Closing the window waits for the work, so the order is fixed:
                               // first the stop, so that picture 2 is not begun, then the gate, so
                               // that picture 1 can finish, and the close last.
                               window.deleteProcess()->stop();
                               gate.open();
                               window.close();
                           });
        QTimer::singleShot(60000, &window, [&] { window.done(7); });
        EXPECT_EQ(window.exec(), 0) << bEscape;
        if (bEscape)
        {
            // Closed at once; the work goes on until the command destroys the window.
            ASSERT_NE(window.deleteProcess(), nullptr);
            // Certain to be true, since picture 1 still waits at the shut gate.
            EXPECT_TRUE(window.deleteProcess()->isRunning());
            window.deleteProcess()->stop();
            gate.open();
            // Destroying the window has to wait for the work, as the checks below read the disk
            // and the catalogue straight away. The reference window is dead from here on and must
            // not be used again.
            pWindow.reset();
        }
        else
            EXPECT_EQ(window.deleteProcess(), nullptr);
        // Either way exactly the picture in hand is gone, both from the disk and from the
        // catalogue.
        EXPECT_EQ(existing(lstPaths), (QStringList{lstPaths[1], lstPaths[2]})) << bEscape;
        EXPECT_EQ(m_pCatalog->removedImages(), QList<quint64>{1}) << bEscape;
    }
}
