/*
 * Exercises the provider's list of pictures offered for import. Records go in through
 * setImportList(); importListImages() turns them into sorted items and, where dates are missing,
 * starts an updater thread that reads the files and completes the records. importList(true)
 * returns every record, importList(false) just the finished ones, and the tests watch the second
 * grow to follow the updater. Because that thread works alongside the test, they poll with
 * waitUntil() and call stopImportUpdater() before they compare final records or counters.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <tuple>

#include "CCmdManager.h"
#include "Cache/CCache.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/ImportFixtures.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

using namespace tz::test;

namespace
{
// Set in the id of every import record here, so c_nBit | 1 stands for record 1.
constexpr quint64 c_nBit = CContentProvider::c_nTemporaryBit;
// 2009-05-12 14:03:59 as FILETIME.
constexpr qint64 c_nCameraTaken = 128866106390000000;

// Builds a record as it stands before the updater has seen it. A date of 0 means not yet read, and
// such tests also pass 0 for width and height.
SImportItemInfo record(const QString& strPath, qint64 nTaken, int nWidth, int nHeight, qint64 nSize = 1000)
{
    SImportItemInfo info;
    info.strPath = strPath;
    // Takes what follows the last slash: "/tmp/x/a.jpg" gives "a.jpg".
    info.strName = strPath.section(QLatin1Char('/'), -1);
    // The two file times are one second apart (10000000 steps of 100 ns), so a test can tell which
    // of them was used.
    info.nCreated = 120000000000000000;
    info.nModified = 120000000010000000;
    info.nTaken = nTaken;
    info.nSize = nSize;
    info.nWidth = nWidth;
    info.nHeight = nHeight;
    return info;
}

// Runs the GUI thread's events until the condition holds; false when it still fails after the deadline
// (a stuck updater fails the test instead of hanging it).
bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > 30000)
            return false;
        // Signals queued to this thread are delivered only while its events are processed, so a
        // plain sleep would not be enough.
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

class ImportListTest : public CProviderTest
{
protected:
    void TearDown() override
    {
        // The updater is stopped before the list is emptied, so that it is not walking records
        // that are being taken away.
        provider().stopImportUpdater();
        provider().setImportList({});
    }
    QString path(const QString& strName) const { return m_oDir.filePath(strName); }
};
} // namespace

TEST_F(ImportListTest, DatedRecordsAreShownWithTheirNameDateAndSizeWithoutAnUpdater)
{
    // None of these files exists, so whatever the items show must come from the records. All three
    // have a date, which leaves the updater nothing to do; the second has no width and is
    // therefore kept in the list but not shown.
    const QHash<quint64, SImportItemInfo> hashList = {
        {c_nBit | 1, record(path(QStringLiteral("a.jpg")), 5000, 400, 300, 111)},
        {c_nBit | 2, record(path(QStringLiteral("nowidth.jpg")), 6000, 0, 300, 222)},
        {c_nBit | 3, record(path(QStringLiteral("c.jpg")), 7000, 20, 10, 333)},
    };
    provider().setImportList(hashList);
    // Atomic because a connection without a receiver object calls the lambda on whichever thread
    // emits.
    std::atomic<int> nAnnouncements{0};
    const QMetaObject::Connection connection =
        QObject::connect(&CCmdManager::getInstance(), &CCmdManager::signal_UpdateImport, [&] { ++nAnnouncements; });

    const QList<ImageItemContainer> lstImages = provider().importListImages(QLM::SORT_BY_NAME, true);
    // The map orders the items by id, so the check of which records are shown does not depend on
    // the sort order of the listing.
    QMap<quint64, ImageItemContainer> mapShown;
    for (const ImageItemContainer& item : lstImages)
        mapShown.insert(item.getIface()->id(), item);
    ASSERT_EQ(mapShown.keys(), (QList<quint64>{c_nBit | 1, c_nBit | 3}));
    for (const quint64 nId : mapShown.keys())
    {
        CImageItem* pItem = mapShown.value(nId).getIface();
        const SImportItemInfo& info = hashList.value(nId);
        EXPECT_EQ(pItem->name(false), info.strName);
        EXPECT_EQ(pItem->metadata(QLM::MF_DATE_TAKEN), QString::number(info.nTaken));
        EXPECT_EQ(pItem->metadata(QLM::MF_FILE_SIZE), QString::number(info.nSize));
        // Asking for the id again gives the very object that was listed, not a second item for the
        // same record.
        EXPECT_EQ(provider().imageItem(nId).getIface(), pItem);
    }

    EXPECT_EQ(provider().importList(true).size(), 3);
    EXPECT_EQ(provider().importList(false).keys().size(), 2);
    EXPECT_FALSE(provider().importList(false).contains(c_nBit | 2));
    // No updater ran: nothing was announced and no record changed.
    QCoreApplication::processEvents();
    EXPECT_EQ(nAnnouncements.load(), 0);
    EXPECT_EQ(provider().importList(true).value(c_nBit | 2).nTaken, 6000);
    QObject::disconnect(connection);
}

TEST_F(ImportListTest, EmptyListGivesNoPictures)
{
    provider().setImportList({});
    EXPECT_TRUE(provider().importListImages(QLM::SORT_BY_DATE, true).isEmpty());
}

TEST_F(ImportListTest, UpdaterCompletesRecordsWithoutDateAndSkipsWhatItCannotUse)
{
    const QString strCamera = path(QStringLiteral("cam.jpg"));
    SCameraJpeg camera;
    camera.baDateTaken = "2009:05:12 14:03:59";
    camera.baModel = "Tarvik Z-1";
    // Orientation 6 asks for a quarter turn, so width and height change places: the 400 x 300
    // picture must be recorded as 300 x 400, and its preview comes out upright as 120 x 160.
    camera.nOrientation = 6;
    ASSERT_TRUE(writeCameraJpeg(strCamera, camera));
    const QString strNoDate = path(QStringLiteral("nodate.jpg"));
    ASSERT_TRUE(writeCameraJpeg(strNoDate, SCameraJpeg{}));
    const QString strKnown = path(QStringLiteral("known.jpg"));
    ASSERT_TRUE(writeCameraJpeg(strKnown, camera));
    const QString strHuge = path(QStringLiteral("huge.png"));
    ASSERT_TRUE(writePicture(quadrantImage({8, 8}, Qt::red, Qt::green, Qt::blue, Qt::white), strHuge, FIF_PNG));
    // The file stays a tiny 8 x 8 picture; only its header claims 20000 x 20000, which is enough
    // to have it refused by size.
    ASSERT_TRUE(setHeaderPixelSize(strHuge, 20000, 20000));
    // Only the name is made; no file is written there.
    const QString strGone = path(QStringLiteral("gone.jpg"));

    const quint64 nCamera = c_nBit | 1, nNoDate = c_nBit | 2, nKnown = c_nBit | 3, nHuge = c_nBit | 4,
                  nGone = c_nBit | 5;
    QHash<quint64, SImportItemInfo> hashList = {
        {nCamera, record(strCamera, 0, 0, 0)}, {nNoDate, record(strNoDate, 0, 0, 0)},
        {nKnown, record(strKnown, 0, 0, 0)},   {nHuge, record(strHuge, 0, 0, 0)},
        {nGone, record(strGone, 0, 0, 0)},
    };
    // Several vanished files, so that the walk, in whatever order, meets one before the pictures.
    for (quint64 i = 0; i < 6; ++i)
        hashList.insert(c_nBit | (10 + i), record(path(QStringLiteral("gone%1.jpg").arg(i)), 0, 0, 0));
    // Gives the catalogue the name, size and date that known.jpg has once its date is read, so the
    // updater must mark that record as already present.
    catalog().addImageHash(QStringLiteral("known.jpg"), hashList.value(nKnown).nSize, c_nCameraTaken);
    provider().setImportList(hashList);

    const QList<ImageItemContainer> lstImages = provider().importListImages(QLM::SORT_BY_DATE, true);
    // Five named records plus six vanished ones. Records without a date are listed even with a
    // width of 0, unlike a dated record without width, because they may still be completed.
    EXPECT_EQ(lstImages.size(), 11);
    const ImageItemContainer cameraItem = provider().imageItem(nCamera);
    // Three records can be finished: cam, nodate and known. The item fetched before the update
    // must show the new date too, not just the record.
    ASSERT_TRUE(waitUntil(
        [&]
        {
            return provider().importList(false).size() == 3 &&
                   cameraItem.getIface()->metadata(QLM::MF_DATE_TAKEN) == QString::number(c_nCameraTaken);
        }));
    provider().stopImportUpdater();

    const QHash<quint64, SImportItemInfo> hashDone = provider().importList(true);
    const SImportItemInfo& cam = hashDone.value(nCamera);
    EXPECT_EQ(cam.nTaken, c_nCameraTaken);
    EXPECT_EQ(cam.strModel, QStringLiteral("Tarvik Z-1"));
    EXPECT_EQ(QSize(cam.nWidth, cam.nHeight), QSize(300, 400));
    ASSERT_FALSE(cam.preview.isEmpty());
    EXPECT_EQ(cam.preview.getIface()->size(), QSize(120, 160));
    EXPECT_EQ(cam.nInCatalog, 0);
    // The thumbnail is the record's own preview object, so no second bitmap is made for it.
    EXPECT_EQ(provider().thumbnail(nCamera).getIface(), cam.preview.getIface());

    const SImportItemInfo& noDate = hashDone.value(nNoDate);
    // A picture without a date of its own takes the time the file was created, which also counts
    // it as finished.
    EXPECT_EQ(noDate.nTaken, noDate.nCreated);
    EXPECT_EQ(QSize(noDate.nWidth, noDate.nHeight), QSize(400, 300));

    EXPECT_EQ(hashDone.value(nKnown).nInCatalog, 1);
    // Too large for the program: not written back, so it stays without date and is not imported.
    EXPECT_EQ(hashDone.value(nHuge).nTaken, 0);
    EXPECT_FALSE(provider().importList(false).contains(nHuge));
    // The vanished files are skipped and the records after them are still completed (checked above).
    for (auto it = hashDone.cbegin(); it != hashDone.cend(); ++it)
    {
        if (it.value().strPath.contains(QStringLiteral("/gone")))
        {
            // A date of 0 keeps the record out of importList(false), so a vanished file is not
            // offered as finished.
            EXPECT_EQ(it.value().nTaken, 0);
        }
    }
}

TEST_F(ImportListTest, ChangesAreAnnouncedEveryHundredRecordsAndAtTheEnd)
{
    // All 150 records point at this one file; only their ids and names differ.
    const QString strPicture = path(QStringLiteral("p.jpg"));
    SCameraJpeg spec;
    spec.size = QSize(64, 48);
    spec.baDateTaken = "2009:05:12 14:03:59";
    spec.thumbSize = QSize();
    ASSERT_TRUE(writeCameraJpeg(strPicture, spec));
    constexpr int c_nRecords = 150;

    // Both sort types go through the same walk. They differ in the folder's updates: sorted by
    // date, the order changes as dates are filled in, while the order by name does not.
    for (const int nSortType : {int(QLM::SORT_BY_DATE), int(QLM::SORT_BY_NAME)})
    {
        SCOPED_TRACE(nSortType);
        QHash<quint64, SImportItemInfo> hashList;
        for (int i = 0; i < c_nRecords; ++i)
        {
            SImportItemInfo info = record(strPicture, 0, 0, 0);
            info.strName = QStringLiteral("p%1.jpg").arg(i);
            hashList.insert(c_nBit | quint64(i + 1), info);
        }
        provider().setImportList(hashList);
        // Held for the whole round, so that the item whose signal is counted stays alive.
        const FolderItemContainer importRoot = provider().rootFolders(COvideraDB::FT_IMPORT);
        std::atomic<int> nFolderUpdates{0};
        std::atomic<int> nAnnouncements{0};
        std::atomic<int> nFinishedSeen{0};
        const QMetaObject::Connection folderConnection =
            QObject::connect(importRoot.getIface(), &CAbstractItem::signal_ItemUpdated, [&] { ++nFolderUpdates; });
        // Direct: the receiver runs on the updater thread and reads the list, as a view may.
        const QMetaObject::Connection cmdConnection = QObject::connect(
            &CCmdManager::getInstance(), &CCmdManager::signal_UpdateImport, &CCmdManager::getInstance(),
            [&]
            {
                // Reads the list back from inside the signal, on the updater's thread. A lock kept
                // by the updater while it emits could block here, so this also checks that a view
                // may do the same.
                nFinishedSeen = int(provider().importList(false).size());
                ++nAnnouncements;
            },
            Qt::DirectConnection);

        EXPECT_EQ(provider().importListImages(nSortType, true).size(), c_nRecords);
        EXPECT_TRUE(waitUntil([&] { return nFinishedSeen.load() == c_nRecords; }));
        // nFinishedSeen reaches 150 just before nAnnouncements is raised, so reading the counters
        // without ending the thread first could still find 1.
        provider().stopImportUpdater();
        // The lambdas refer to variables of this round, so they are disconnected before the round
        // ends.
        QObject::disconnect(folderConnection);
        QObject::disconnect(cmdConnection);

        // With 150 records there is one announcement after the first hundred and one at the end
        // for the remaining 50.
        EXPECT_EQ(nAnnouncements.load(), 2);
        EXPECT_EQ(nFolderUpdates.load(), nSortType == QLM::SORT_BY_DATE ? 2 : 0);
    }
}

TEST_F(ImportListTest, ReplacingTheListDropsTheOldItemsFromBothCaches)
{
    const quint64 nOld = c_nBit | 1;
    const QString strPath = writeJpeg(QStringLiteral("old.jpg"), {40, 30});
    provider().setImportList({{nOld, record(strPath, 5000, 40, 30)}});
    const QList<ImageItemContainer> lstImages = provider().importListImages(QLM::SORT_BY_DATE, true);
    ASSERT_EQ(lstImages.size(), 1);
    // Keeps the old item alive past the replacement, as a view might. Its address therefore cannot
    // be reused, and the pointer comparison below really shows a new item.
    const ImageItemContainer held = lstImages.first();
    ASSERT_EQ(held.getIface()->name(false), QStringLiteral("old.jpg"));
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(QSize(4, 4)), false);
    // Puts a picture under the old id into the bitmap cache, so that both the item and its bitmap
    // have to be dropped.
    CCache::getInstance().pushImage(nOld, bitmap, true);
    ASSERT_FALSE(CCache::getInstance().getImage(nOld).isEmpty());

    provider().setImportList({{c_nBit | 2, record(path(QStringLiteral("new.jpg")), 6000, 40, 30)}});

    EXPECT_TRUE(CCache::getInstance().getImage(nOld).isEmpty());
    EXPECT_NE(provider().imageItem(nOld).getIface(), held.getIface());
    // The held item looks its values up in the current list and finds no record, so it turns empty
    // instead of showing old data.
    EXPECT_TRUE(held.getIface()->name(false).isEmpty());
    EXPECT_TRUE(held.getIface()->name(true).isEmpty());
    EXPECT_TRUE(held.getIface()->metadata(QLM::MF_DATE_TAKEN).isEmpty());
    EXPECT_TRUE(provider().itemMetadata(held, true).isEmpty());
    EXPECT_EQ(provider().importItemValue(held, QLM::MF_FILE_SIZE), 0);
}

TEST_F(ImportListTest, ItemValuesComeFromTheRecord)
{
    const quint64 nId = c_nBit | 7;
    SImportItemInfo info = record(path(QStringLiteral("v.jpg")), 9000, 640, 480, 4321);
    provider().setImportList({{nId, info}});
    const ImageItemContainer item = provider().imageItem(nId);
    // The record has no rating, and its model is text, so both give 0 as a number; the others are
    // the record's own fields.
    const QList<QPair<int, qint64>> cases = {
        {QLM::MF_FILE_SIZE, 4321},
        {QLM::MF_WIDTH, 640},
        {QLM::MF_HEIGHT, 480},
        {QLM::MF_RATING, 0},
        {QLM::MF_DATE_TAKEN, 9000},
        {QLM::MF_CREATED, info.nCreated},
        {QLM::MF_MODIFIED, info.nModified},
        {QLM::MF_MODEL, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(provider().importItemValue(item, c.first), c.second) << c.first;
    // An id without a record gives 0 as well, so a caller cannot tell a missing record from a zero
    // value.
    EXPECT_EQ(provider().importItemValue(provider().imageItem(c_nBit | 8), QLM::MF_FILE_SIZE), 0);
}

TEST_F(ImportListTest, StoppingOrReplacingARunningUpdaterIsSafe)
{
    const QString strPicture = path(QStringLiteral("p.jpg"));
    SCameraJpeg spec;
    spec.baDateTaken = "2009:05:12 14:03:59";
    ASSERT_TRUE(writeCameraJpeg(strPicture, spec));
    // Makes nCount records with consecutive ids from nFirst. The two lists below get 1 to 400 and
    // 1000 to 1399, so an id alone shows which list a record belongs to.
    auto makeList = [&](int nCount, quint64 nFirst)
    {
        QHash<quint64, SImportItemInfo> hashList;
        for (int i = 0; i < nCount; ++i)
            hashList.insert(c_nBit | (nFirst + quint64(i)), record(strPicture, 0, 0, 0));
        return hashList;
    };
    provider().setImportList(makeList(400, 1));
    provider().importListImages(QLM::SORT_BY_DATE, true);
    // One finished record proves that the updater is under way, so the replacement meets it in the
    // middle of its walk.
    ASSERT_TRUE(waitUntil([&] { return !provider().importList(false).isEmpty(); }));
    // Replaced while the updater walks the list, then listed again: a new updater for the new records.
    provider().setImportList(makeList(400, 1000));
    provider().importListImages(QLM::SORT_BY_DATE, true);
    ASSERT_TRUE(waitUntil([&] { return !provider().importList(false).isEmpty(); }));

    provider().stopImportUpdater();
    const int nFinished = int(provider().importList(false).size());
    // Fewer than 400 finished records show that the stop cut the walk short. The list must stay
    // long enough that the updater cannot reach its end before the stop.
    EXPECT_LT(nFinished, 400);
    // Leaves time for a thread that had outlived the stop to finish further records and change the
    // count.
    QThread::msleep(50);
    // The thread has ended: nothing changes any more.
    EXPECT_EQ(int(provider().importList(false).size()), nFinished);
    // An id below 1000 would mean that the first updater wrote one of its records back into the
    // new list.
    for (const quint64 nId : provider().importList(true).keys())
        EXPECT_GE(nId, c_nBit | 1000);
}

TEST_F(ImportListTest, ListingIsSortedByTheRequestedKeyAndOrder)
{
    // Names, sizes and dates in three different orders, so that each key gives its own sequence.
    const QList<std::tuple<QString, qint64, qint64>> lstRecords = {
        {QStringLiteral("b.jpg"), 300, 5002},
        {QStringLiteral("C.jpg"), 100, 5000},
        {QStringLiteral("a.jpg"), 200, 5003},
        {QStringLiteral("d.jpg"), 400, 5001},
    };
    QHash<quint64, SImportItemInfo> hashList;
    quint64 nId = 1;
    // Ids 1 to 4 follow the order above, but a hash has no order of its own, so the sequence
    // checked below must come from the sort.
    for (const auto& [strName, nSize, nTaken] : lstRecords)
        hashList.insert(c_nBit | nId++, record(path(strName), nTaken, 10, 10, nSize));
    provider().setImportList(hashList);

    struct SCase
    {
        int nSortType;
        bool bAscending;
        QStringList lstExpected;
    };
    // By name, "C.jpg" stands between b and d, so case is ignored; by character code it would come
    // first. By size downwards the order is 400, 300, 200, 100, and by date upwards 5000 to 5003.
    const SCase cases[] = {
        {QLM::SORT_BY_NAME, true, {"a.jpg", "b.jpg", "C.jpg", "d.jpg"}},
        {QLM::SORT_BY_SIZE, false, {"d.jpg", "b.jpg", "a.jpg", "C.jpg"}},
        {QLM::SORT_BY_DATE, true, {"C.jpg", "d.jpg", "b.jpg", "a.jpg"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nSortType);
        QStringList lstNames;
        for (const ImageItemContainer& item : provider().importListImages(c.nSortType, c.bAscending))
            lstNames << item.getIface()->name(false);
        EXPECT_EQ(lstNames, c.lstExpected);
    }
}
