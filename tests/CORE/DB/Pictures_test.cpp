// Removing, refreshing and renaming pictures already in the catalogue.

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CatalogFixture.h"
#include "FolderFixture.h"
#include "PictureFiles.h"
#include "support/PictureFixtures.h"

using namespace tz::test;

// Adds pictures that are complete in the catalogue and short ways to read them back. The helpers
// return joined text, so one comparison covers several tables or both forms of a value.
class CPicturesTest : public CPictureFilesTest
{
protected:
    // A small PNG with its row, its stored thumbnail and its links to the folders.
    quint64 addPicture(const QString& strName, std::initializer_list<quint64> folders = {})
    {
        // The file is written first because addPictureRow stores the times and size just for an
        // existing file. Returns 0 when the file or the row could not be written. The result of
        // createThumbnail is not passed on.
        const QString strPath = picturePath(strName);
        if (!writePicture(quadrantImage(QSize(40, 30), Qt::red, Qt::green, Qt::blue, Qt::yellow), strPath, FIF_PNG))
            return 0;
        const quint64 nId = addPictureRow(*m_pDb, strPath, folders);
        if (nId != 0)
            m_pDb->createThumbnail(nId);
        return nId;
    }
    bool hasThumbnail(quint64 nId) { return m_pDb->thumbnailSize(nId, nullptr, nullptr); }
    QString count(const QString& strSql, quint64 nId) { return value(*m_pDb, strSql, {nId}); }
    // Every row of the picture in the three tables.
    QString rowsOf(quint64 nId)
    {
        // Counts in the order Images/Metadata/FolderList. A fresh picture in two folders gives
        // "1/3/2": its row, the three fields for creation time, last write and size, and two
        // links.
        return count(QStringLiteral("SELECT count(*) FROM Images WHERE ID=?1"), nId) + QLatin1Char('/') +
               count(QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=?1"), nId) + QLatin1Char('/') +
               count(QStringLiteral("SELECT count(*) FROM FolderList WHERE IDImage=?1"), nId);
    }
    QString field(quint64 nId, QLM::METADATA_FIELDS eField)
    {
        // Gives the text and the sorting number together, as in "4|4", so a write that changed
        // just one of them shows.
        return value(*m_pDb,
                     QStringLiteral("SELECT SValue || '|' || SortingValue FROM Metadata WHERE IDItem=?1 AND "
                                    "IDMetaTag=?2"),
                     {nId, int(eField)});
    }
};

// ---- Removal ----

TEST_F(CPicturesTest, ARemovedPictureLeavesNoRowInAnyFolderOrTag)
{
    const quint64 nId = addPicture(QStringLiteral("gone.png"), {1, 4, 8});
    // Shares folders 1 and 4 with the removed picture, so a removal that cleared links by folder
    // would show in its counts.
    const quint64 nOther = addPicture(QStringLiteral("stays.png"), {1, 4});
    ASSERT_EQ(rowsOf(nId), QStringLiteral("1/3/3"));

    EXPECT_TRUE(m_pDb->removeImage(nId));
    EXPECT_EQ(rowsOf(nId), QStringLiteral("0/0/0"));
    EXPECT_FALSE(hasThumbnail(nId));
    EXPECT_EQ(rowsOf(nOther), QStringLiteral("1/3/2"));
    EXPECT_TRUE(hasThumbnail(nOther));
    // The removal must not leave a transaction open behind it.
    EXPECT_EQ(m_pDb->transactionLevel(), 0);
}

// The first removal uses up the mark: it returns false and keeps the rows, but the thumbnail goes
// and the NotDeleteImages row is deleted. The second call finds no mark and removes the picture.
TEST_F(CPicturesTest, ANotDeleteMarkSavesThePictureOnce)
{
    const quint64 nId = addPicture(QStringLiteral("kept.png"), {1});
    ASSERT_EQ(m_pDb->execW(COvideraDB::DBC_MAIN, QStringLiteral("INSERT INTO NotDeleteImages (ID) VALUES (?1)"), {nId}),
              SQLITE_OK);

    EXPECT_FALSE(m_pDb->removeImage(nId));
    EXPECT_EQ(rowsOf(nId), QStringLiteral("1/3/1"));
    EXPECT_FALSE(hasThumbnail(nId));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM NotDeleteImages WHERE ID=?1"), nId), QStringLiteral("0"));

    EXPECT_TRUE(m_pDb->removeImage(nId));
    EXPECT_EQ(rowsOf(nId), QStringLiteral("0/0/0"));
}

// Unlike the mark of the test before, this one is not used up by a refused removal. It lasts until
// removeRotateImage.
TEST_F(CPicturesTest, ARewriteMarkSavesThePictureWhileItLasts)
{
    const quint64 nId = addPicture(QStringLiteral("rewritten.png"), {1});
    m_pDb->addRotateImage(nId);
    for (int i = 0; i < 2; ++i)
    {
        // The removal in the previous pass dropped the thumbnail, so it is made again to show that
        // it goes the second time too.
        ASSERT_TRUE(m_pDb->createThumbnail(nId));
        EXPECT_FALSE(m_pDb->removeImage(nId));
        EXPECT_EQ(rowsOf(nId), QStringLiteral("1/3/1"));
        EXPECT_FALSE(hasThumbnail(nId)) << "the thumbnail goes every time";
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RotateImages WHERE ID=?1"), nId), QStringLiteral("1"));
    }
    m_pDb->removeRotateImage(nId);
    EXPECT_TRUE(m_pDb->removeImage(nId));
}

TEST_F(CPicturesTest, RemovingByPath)
{
    const quint64 nId = addPicture(QStringLiteral("by path.png"), {1});
    const QString strBefore = rowsOf(nId);
    // An unknown path and an empty one both return false and must leave the existing picture as it
    // was.
    EXPECT_FALSE(m_pDb->removeImageByPath(picturePath(QStringLiteral("elsewhere.png"))));
    EXPECT_FALSE(m_pDb->removeImageByPath(QString()));
    EXPECT_EQ(rowsOf(nId), strBefore);
    EXPECT_TRUE(hasThumbnail(nId));

    EXPECT_TRUE(m_pDb->removeImageByPath(picturePath(QStringLiteral("by path.png"))));
    EXPECT_EQ(rowsOf(nId), QStringLiteral("0/0/0"));
}

// ---- Refresh ----

TEST_F(CPicturesTest, AnUnchangedFileIsNotRefreshedUnlessForced)
{
    const quint64 nId = addPicture(QStringLiteral("same.png"));
    const QString strPath = picturePath(QStringLiteral("same.png"));
    const QString strModified = field(nId, QLM::MF_MODIFIED);
    // Values that only a rewrite from the file changes.
    m_pDb->setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_CREATED, QStringLiteral("1"), 1);
    m_pDb->setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QStringLiteral("2"), 2);

    // An empty path stands for the one stored in the catalogue; both ways must agree.
    for (const QString& strGiven : {strPath, QString()})
    {
        EXPECT_FALSE(m_pDb->updateImage(false, nId, strGiven, nullptr, false, false, false));
        EXPECT_EQ(field(nId, QLM::MF_CREATED), QStringLiteral("1|1"));
        EXPECT_EQ(field(nId, QLM::MF_FILE_SIZE), QStringLiteral("2|2"));
        EXPECT_TRUE(hasThumbnail(nId));
    }

    // The last argument forces the refresh. Now the wrong values are replaced from the file and
    // the thumbnail is dropped, not made again.
    EXPECT_TRUE(m_pDb->updateImage(false, nId, QString(), nullptr, false, false, true));
    const qint64 nCreation = g_fileCreationTime(strPath);
    const qint64 nSize = QFileInfo(strPath).size();
    EXPECT_EQ(field(nId, QLM::MF_CREATED), QStringLiteral("%1|%1").arg(nCreation));
    EXPECT_EQ(field(nId, QLM::MF_MODIFIED), strModified);
    EXPECT_EQ(field(nId, QLM::MF_FILE_SIZE), QStringLiteral("%1|%1").arg(nSize));
    EXPECT_FALSE(hasThumbnail(nId));
    EXPECT_EQ(m_pDb->thumbnail(nId), nullptr);
}

TEST_F(CPicturesTest, AChangedFileIsRefreshedAndTheViewsAreTold)
{
    CNotifyRecorder recorder;
    m_pDb->setNotifier(&recorder);
    const quint64 nId = addPicture(QStringLiteral("changed.png"));
    const QString strPath = picturePath(QStringLiteral("changed.png"));
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(80, 60), Qt::white, Qt::black, Qt::white, Qt::black), strPath, FIF_PNG));
    // The rewrite may fall so close to the first write that the times look equal; moving the time
    // by 5 seconds makes the change certain.
    ASSERT_TRUE(touchFile(strPath, 5));

    EXPECT_TRUE(m_pDb->updateImage(false, nId, strPath, nullptr, true, true, false));
    EXPECT_EQ(field(nId, QLM::MF_MODIFIED), QStringLiteral("%1|%1").arg(g_fileLastWriteTime(strPath)));
    EXPECT_EQ(field(nId, QLM::MF_FILE_SIZE), QStringLiteral("%1|%1").arg(QFileInfo(strPath).size()));
    EXPECT_FALSE(hasThumbnail(nId));
    EXPECT_TRUE(m_pDb->isImageUpToDate(nId));
    // The list must hold exactly this entry, so adding the picture and making its thumbnail, which
    // ran with the recorder already set, told nobody.
    EXPECT_EQ(recorder.calls(), QStringList{QStringLiteral("image %1 0 0").arg(nId)});

    // Without notify nobody is told.
    recorder.clear();
    // Forced, because the refresh above brought the row up to date and an unforced call would
    // return false.
    EXPECT_TRUE(m_pDb->updateImage(false, nId, strPath, nullptr, false, false, true));
    EXPECT_TRUE(recorder.calls().isEmpty());
    // The recorder is a local object and ends before m_pDb, which must not keep a pointer to it.
    m_pDb->setNotifier(nullptr);
}

TEST_F(CPicturesTest, AListingHandedInIsTakenAsTheFileState)
{
    const quint64 nId = addPicture(QStringLiteral("listed.png"));
    COvideraDB::SFileAttributeData attributes;
    // The two times differ by 1, so swapped fields or a rounding on the way would show.
    g_int64ToFileTime(130000000000000001, &attributes.ftCreationTime);
    g_int64ToFileTime(130000000000000002, &attributes.ftLastWriteTime);
    // The size comes in two 32-bit halves: 1 * 4294967296 + 5 = 4294967301, which a reader of the
    // low half alone would store as 5.
    attributes.nFileSizeHigh = 1;
    attributes.nFileSizeLow = 5;
    EXPECT_TRUE(m_pDb->updateImage(false, nId, QString(), &attributes, false, false, false));
    EXPECT_EQ(field(nId, QLM::MF_CREATED), QStringLiteral("130000000000000001|130000000000000001"));
    EXPECT_EQ(field(nId, QLM::MF_MODIFIED), QStringLiteral("130000000000000002|130000000000000002"));
    EXPECT_EQ(field(nId, QLM::MF_FILE_SIZE), QStringLiteral("4294967301|4294967301"));
}

TEST_F(CPicturesTest, AVanishedFileRefreshesNothing)
{
    const quint64 nId = addPicture(QStringLiteral("vanished.png"));
    const QString strPath = picturePath(QStringLiteral("vanished.png"));
    const QString strBefore =
        field(nId, QLM::MF_MODIFIED) + field(nId, QLM::MF_CREATED) + field(nId, QLM::MF_FILE_SIZE);
    ASSERT_TRUE(QFile::remove(strPath));

    // Even a forced refresh fails without the file, whether the path is given or taken from the
    // catalogue. The stored values and the thumbnail stay.
    for (const bool bForce : {false, true})
    {
        EXPECT_FALSE(m_pDb->updateImage(false, nId, strPath, nullptr, true, true, bForce));
        EXPECT_FALSE(m_pDb->updateImage(false, nId, QString(), nullptr, true, true, bForce));
    }
    EXPECT_FALSE(m_pDb->updateImage(false, 987654, QString(), nullptr, false, false, true));
    EXPECT_EQ(field(nId, QLM::MF_MODIFIED) + field(nId, QLM::MF_CREATED) + field(nId, QLM::MF_FILE_SIZE), strBefore);
    EXPECT_TRUE(hasThumbnail(nId));
}

TEST_F(CPicturesTest, ARefreshWaitsForTheWriterHoldingThePicture)
{
    const quint64 nId = addPicture(QStringLiteral("busy.png"));
    // The lock belongs to this one picture and is held here in the place of a writer. The refresh
    // runs in a second thread, as it has to block while this one goes on.
    CCriticalSection* pLock = m_pDb->imageLock(nId);
    pLock->lock();
    std::atomic<bool> bDone{false};
    std::thread refresher(
        [&]
        {
            m_pDb->updateImage(false, nId, QString(), nullptr, false, false, true);
            bDone = true;
        });
    QThread::msleep(200);
    // EXPECT and not ASSERT: the unlock and the join below must be reached, or the refresher would
    // stay blocked.
    EXPECT_FALSE(bDone);
    pLock->unlock();
    refresher.join();
    EXPECT_TRUE(bDone);
}

// ---- Rename ----

TEST_F(CPicturesTest, ARenamedPictureKeepsItsIdTagsAndShortName)
{
    const quint64 nId = addPicture(QStringLiteral("old.png"), {1, 4, 8});
    m_pDb->setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("4"), 4);

    EXPECT_TRUE(m_pDb->renameImage(nId, QStringLiteral("новое имя.png")));
    // The new name replaces the last part of the path and the folder stays. The picture is then
    // found by the new path under its old id.
    EXPECT_EQ(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE), picturePath(QStringLiteral("новое имя.png")));
    EXPECT_EQ(m_pDb->imageID(picturePath(QStringLiteral("новое имя.png"))), nId);
    // ShortName keeps the name the picture was added with; the rename changes FullPath.
    EXPECT_EQ(count(QStringLiteral("SELECT ShortName FROM Images WHERE ID=?1"), nId), QStringLiteral("old.png"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM FolderList WHERE IDImage=?1"), nId), QStringLiteral("3"));
    EXPECT_EQ(field(nId, QLM::MF_RATING), QStringLiteral("4|4"));
}

TEST_F(CPicturesTest, ARenameThatCannotBeMadeChangesNothing)
{
    const quint64 nId = addPicture(QStringLiteral("keep.png"));
    const quint64 nOther = addPicture(QStringLiteral("taken.png"));
    const QString strPath = picturePath(QStringLiteral("keep.png"));
    // Length of the folder part with its slash. The names below are sized from it, so the test
    // does not depend on how long the temporary folder's path is.
    const int nFolderPart = int(strPath.lastIndexOf(QLatin1Char('/'))) + 1;

    // Folder part plus name comes to MAX_PATH_LENGTH - 1, the longest path accepted. The next name
    // is one character longer and reaches the limit itself.
    const QString strFits(COvideraDB::MAX_PATH_LENGTH - 1 - nFolderPart, QLatin1Char('a'));
    const QString strTooLong(COvideraDB::MAX_PATH_LENGTH - nFolderPart, QLatin1Char('a'));
    // Too long, empty, with a folder in it, a step up to the parent folder, and a name another
    // picture already has.
    const QString names[] = {strTooLong, QString(), QStringLiteral("sub/keep.png"), QStringLiteral(".."),
                             QStringLiteral("taken.png")};
    for (const QString& strName : names)
    {
        SCOPED_TRACE(strName.left(20).toStdString());
        EXPECT_FALSE(m_pDb->renameImage(nId, strName));
        EXPECT_EQ(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE), strPath);
    }
    EXPECT_EQ(m_pDb->fullPath(nOther, COvideraDB::DBI_IMAGE), picturePath(QStringLiteral("taken.png")));
    EXPECT_FALSE(m_pDb->renameImage(424242, QStringLiteral("x.png")));

    // The longest path that fits, and then nothing longer from it.
    ASSERT_TRUE(m_pDb->renameImage(nId, strFits));
    EXPECT_EQ(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE).size(), COvideraDB::MAX_PATH_LENGTH - 1);
    EXPECT_TRUE(m_pDb->renameImage(nId, QStringLiteral("short.png")));

    // A stored path that already reaches the limit is not renamed.
    const QString strStored = picturePath(strTooLong);
    ASSERT_EQ(m_pDb->execW(COvideraDB::DBC_MAIN, QStringLiteral("UPDATE Images SET FullPath=?1 WHERE ID=?2"),
                           {strStored, nId}),
              SQLITE_OK);
    EXPECT_FALSE(m_pDb->renameImage(nId, QStringLiteral("x.png")));
    EXPECT_EQ(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE), strStored);
}
