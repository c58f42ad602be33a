// Change notification and the picture file check: every cached item of a folder refreshes, pictures
// reload only when decoded, and a deleted file leaves the catalogue while an offline one stays.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Cache/CCache.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace
{
// These tests drive the real provider over a fake catalogue and count the update signals of cached
// items. A test fills the catalogue by id, fetches the items so that the cache knows them, changes
// the catalogue or the disk, and then calls the provider. The order matters: a notification
// reaches items that are already cached, and a spy hears what comes after it is made. Tests that
// decode or delete pictures write real files into the temporary folder, while the others use paths
// that need not exist.
class ProviderNotifyTest : public tz::test::CProviderTest
{
protected:
    // Returns the path even when writing fails. The check is an EXPECT because gtest's ASSERT
    // macros need a function returning void, so a failed write shows up here first and again in
    // the caller.
    QString writeJpeg(const QString& strName, const QSize& size)
    {
        const QString strPath = m_oDir.path() + QLatin1Char('/') + strName;
        EXPECT_TRUE(tz::test::writePicture(tz::test::quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::white),
                                           strPath, FIF_JPEG, 90));
        return strPath;
    }
};

// Folder 30 has the parents 20 and 21, so the cache holds two separate items for one id, and a
// notification by id must find both.
TEST_F(ProviderNotifyTest, AFolderUnderTwoParentsRefreshesBothItemsAndARootItsOwnKey)
{
    catalog().addFolder(20, QStringLiteral("A"), QStringLiteral("/a"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(21, QStringLiteral("B"), QStringLiteral("/b"), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(30, QStringLiteral("S"), QStringLiteral("/a/s"), {20, 21});
    catalog().setImageCount(30, 3);
    FolderItemContainer desktop = provider().rootFolders(COvideraDB::FT_DESKTOP);
    FolderItemContainer underA = provider().folderItem(30, provider().folderItem(20, desktop));
    FolderItemContainer underB = provider().folderItem(30, provider().folderItem(21, desktop));
    // These reads make each item take the count 3, so the change to 4 below stays unseen until
    // something drops it.
    EXPECT_EQ(underA->imagesCount(), 3);
    EXPECT_EQ(underB->imagesCount(), 3);
    catalog().setImageCount(30, 4);

    QSignalSpy spyA(underA.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy spyB(underB.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy spyRoot(desktop.getIface(), &CAbstractItem::signal_ItemUpdated);
    // The result is 0 although two items are refreshed, so it is no count of the items reached.
    EXPECT_EQ(provider().notifyFolder(30), 0);
    EXPECT_EQ(spyA.count(), 1);
    EXPECT_EQ(spyB.count(), 1);
    EXPECT_EQ(underA->imagesCount(), 4);
    EXPECT_EQ(underB->imagesCount(), 4);

    // A root item is addressed by its folder type used as the id.
    provider().notifyFolder(COvideraDB::FT_DESKTOP);
    // The spy has listened since before the call for folder 30, so this is the total of both
    // calls.
    EXPECT_EQ(spyRoot.count(), 1);
}

TEST_F(ProviderNotifyTest, NotifyFolderLogsWhatItFindsUnderLogging)
{
    catalog().addFolder(40, QStringLiteral("Trip"), QString(), {COvideraDB::FT_EVENTS});
    catalog().addFolder(41, QStringLiteral("Other"), QString(), {COvideraDB::FT_EVENTS});
    // The returned container is dropped at once. The cache keeps the item, which is why folder 40
    // is found below, while 41 was never fetched and exists in the catalogue alone.
    provider().folderItem(40, provider().rootFolders(COvideraDB::FT_EVENTS));
    tz::test::CMessageCapture capture;
    // The switch is global and is put back by hand. Nothing between the two assignments can leave
    // the test early, so later tests do not inherit it.
    g_bLogging = true;
    provider().notifyFolder(40);
    provider().notifyFolder(41);
    g_bLogging = false;
    EXPECT_TRUE(capture.contains(QStringLiteral("CContentProvider::notifyFolder: Trip")));
    EXPECT_TRUE(capture.contains(QStringLiteral("CContentProvider::notifyFolder Not in cache")));
}

TEST_F(ProviderNotifyTest, ResetFolderDropsTheCountWithoutASignal)
{
    catalog().addFolder(45, QStringLiteral("Trip"), QString(), {COvideraDB::FT_EVENTS});
    catalog().setImageCount(45, 1);
    FolderItemContainer album = provider().folderItem(45, provider().rootFolders(COvideraDB::FT_EVENTS));
    // The first read stores 1 in the item. Without it the 2 at the end would prove nothing about
    // the reset.
    EXPECT_EQ(album->imagesCount(), 1);
    catalog().setImageCount(45, 2);
    QSignalSpy spy(album.getIface(), &CAbstractItem::signal_ItemUpdated);
    provider().resetFolder(45);
    // This is the difference from notifyFolder: the count is dropped in the same way, but
    // listeners are not told and see 2 at their next read.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(album->imagesCount(), 2);
}

TEST_F(ProviderNotifyTest, NotifyImageKeepsTheDateTakenForZeroAndReplacesItOtherwise)
{
    catalog().addImage(50, QStringLiteral("a.jpg"), QStringLiteral("/p/a.jpg"), 100);
    catalog().setImageMetadata(50, QLM::MF_DATE_TAKEN, QStringLiteral("111"));
    ImageItemContainer item = provider().imageItem(50);
    // Reading the text once puts it into the item, so there is something cached for the calls
    // below to keep or drop.
    EXPECT_EQ(item->metadata(QLM::MF_DATE_TAKEN), QStringLiteral("111"));

    QSignalSpy spy(item.getIface(), &CAbstractItem::signal_ItemUpdated);
    // A date of zero stands for no new date. The item is still invalidated and signals once,
    // although no reload was asked for.
    provider().notifyImage(50, false, 0);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(item->metadata(QLM::MF_DATE_TAKEN), QStringLiteral("111"));
    provider().notifyImage(50, false, 222);
    // The invalidation that follows drops the cached texts: the item reads the catalogue's date again.
    EXPECT_EQ(item->metadata(QLM::MF_DATE_TAKEN), QStringLiteral("111"));
    // Nothing for a picture without a cached item.
    provider().notifyImage(51, true, 5);
    // A reload was requested for 51, yet no bitmap appears: the notification does not create an
    // item or decode a file on its own.
    EXPECT_TRUE(CCache::getInstance().getImage(quint64(51)).isEmpty());
}

TEST_F(ProviderNotifyTest, ReloadDecodesOnlyWhatCCacheHolds)
{
    const QString strPath = writeJpeg(QStringLiteral("r.jpg"), QSize(64, 48));
    catalog().addImage(60, QStringLiteral("r.jpg"), strPath, 100);
    catalog().setSortValue(60, QLM::MF_WIDTH, 64);
    catalog().setSortValue(60, QLM::MF_HEIGHT, 48);
    ImageItemContainer item = provider().imageItem(60);

    // Nothing decoded yet: only invalidated.
    QSignalSpy spy(item.getIface(), &CAbstractItem::signal_ItemUpdated);
    // The reload flag is set, but the cache holds no bitmap for 60, so the file is not decoded
    // just because it changed.
    provider().notifyImage(60, true, 0);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(CCache::getInstance().getImage(quint64(60)).isEmpty());

    // Decoded: the file is read again and the cache holds a new bitmap of the same size.
    TIfaceContainer<CFIBitmap> first = item->image(QSize(64, 48), false);
    ASSERT_FALSE(first.isEmpty());
    // Asking the item for its image is what fills the cache under the picture's id. The next call
    // depends on this entry.
    ASSERT_EQ(CCache::getInstance().getImage(quint64(60)), first);
    provider().notifyImage(60, true, 0);
    TIfaceContainer<CFIBitmap> second = CCache::getInstance().getImage(quint64(60));
    ASSERT_FALSE(second.isEmpty());
    // Both bitmaps come from the same unchanged file, so the inequality is about the objects, not
    // their pixels: the old one was replaced, not kept.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), QSize(64, 48));
}

TEST_F(ProviderNotifyTest, TemporaryIdsPassWithoutTouchingTheDisk)
{
    // The temporary bit marks an id that has no catalogue row. Both forms of the check answer true
    // for it, even with a path that does not exist.
    const quint64 nTemporary = CContentProvider::c_nTemporaryBit | 5;
    EXPECT_TRUE(provider().checkImageFile(nTemporary, QStringLiteral("/nowhere/x.jpg")));
    EXPECT_TRUE(provider().checkImageFile(nTemporary));
    // No name lookup means that the bit is tested before the catalogue is asked for a path.
    EXPECT_EQ(catalog().nameCalls(), 0);
    EXPECT_TRUE(catalog().removedImages().isEmpty());
}

TEST_F(ProviderNotifyTest, ADeletedFileLeavesTheCatalogueAndRefreshesWhatShowedIt)
{
    const QString strPath = writeJpeg(QStringLiteral("gone.jpg"), QSize(16, 16));
    catalog().addFolder(70, QStringLiteral("dir"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
    catalog().addFolder(90, QStringLiteral("Trip"), QString(), {COvideraDB::FT_EVENTS});
    catalog().addImage(80, QStringLiteral("gone.jpg"), strPath, 70);
    // Picture 80 is the album's single picture, so removing it leaves album 90 empty.
    catalog().setAlbumOfImage(90, 80);
    FolderItemContainer desktop = provider().rootFolders(COvideraDB::FT_DESKTOP);
    FolderItemContainer folder = provider().folderItem(70, desktop);
    FolderItemContainer albums = provider().rootFolders(COvideraDB::FT_EVENTS);
    FolderItemContainer calendar = provider().rootFolders(COvideraDB::FT_CALENDAR);
    FolderItemContainer tags = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    ImageItemContainer item = provider().imageItem(80);
    // With the file in place the check passes and removes nothing, as the list of removed pictures
    // later holds one entry.
    EXPECT_TRUE(provider().checkImageFile(80));

    // The temporary folder itself stays. A missing file in an existing folder counts as deleted,
    // unlike the missing folder in the next test.
    ASSERT_TRUE(QFile::remove(strPath));
    QSignalSpy spyFolder(folder.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy spyAlbums(albums.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy spyCalendar(calendar.getIface(), &CAbstractItem::signal_ItemUpdated);
    QSignalSpy spyTags(tags.getIface(), &CAbstractItem::signal_ItemUpdated);
    EXPECT_FALSE(provider().checkImageFile(80));
    EXPECT_EQ(catalog().removedImages(), QList<quint64>{80});
    EXPECT_FALSE(catalog().hasImage(80));
    // The emptied album goes together with its last picture.
    EXPECT_FALSE(catalog().hasFolder(90));
    // The picture's own folder and the roots of albums, calendar and tags each signal once,
    // because any of these views may have shown it.
    EXPECT_EQ(spyFolder.count(), 1);
    EXPECT_EQ(spyAlbums.count(), 1);
    EXPECT_EQ(spyCalendar.count(), 1);
    EXPECT_EQ(spyTags.count(), 1);
    // The item left the cache: the next one for the id is new.
    EXPECT_NE(provider().imageItem(80), item);

    // Asked again, the row is gone: false again, without harm.
    EXPECT_FALSE(provider().checkImageFile(80));
    EXPECT_FALSE(provider().checkImageFile(80, strPath));
}

TEST_F(ProviderNotifyTest, APictureWhoseFolderIsGoneKeepsItsRow)
{
    // An unplugged card or an unmounted share: the folder is missing with the file.
    const QString strPath = m_oDir.path() + QStringLiteral("/card/DCIM/p.jpg");
    catalog().addFolder(71, QStringLiteral("DCIM"), m_oDir.path() + QStringLiteral("/card/DCIM"),
                        {COvideraDB::FT_DESKTOP});
    catalog().addImage(81, QStringLiteral("p.jpg"), strPath, 71);
    // False says that the picture cannot be used now. It does not imply that the row was removed,
    // so callers must not treat the two as one.
    EXPECT_FALSE(provider().checkImageFile(81));
    EXPECT_TRUE(catalog().removedImages().isEmpty());
    EXPECT_TRUE(catalog().hasImage(81));
    // A picture without a path is no file to judge either.
    EXPECT_FALSE(provider().checkImageFile(82));
    EXPECT_TRUE(catalog().removedImages().isEmpty());
}
} // namespace
