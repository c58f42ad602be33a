// The picture item's decoded picture: the size rules, the stored thumbnail, the reload flag, and a
// picture without a size.

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Cache/CCache.h"
#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace
{
// Asks catalogued pictures for bitmaps of given sizes and checks what comes back and what is left
// behind. The fixture writes a JPEG, enters it in the fake catalogue and hands out its item. The
// tests then alter the row, the file or the reload flag and call image() on that item. Results are
// read from the returned handle, from the cache entry under the picture's id, and from the
// catalogue's lists of stored thumbnails and removed pictures.
class ImageItemTest : public tz::test::CProviderTest
{
protected:
    // A catalogued JPEG of the size, with its folder.
    ImageItemContainer picture(quint64 nId, const QSize& size)
    {
        const QString strPath = writeJpeg(QStringLiteral("%1.jpg").arg(nId), size);
        catalog().addFolder(2, QStringLiteral("dir"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        catalog().addImage(nId, QStringLiteral("%1.jpg").arg(nId), strPath, 2);
        // The size goes into the row as well as the file: a row whose width is 0 is treated as a
        // picture without a size, whatever the JPEG holds.
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        return provider().imageItem(nId);
    }
};

TEST_F(ImageItemTest, AStoredThumbnailServesRequestsItCovers)
{
    ImageItemContainer item = picture(10, QSize(600, 400));
    catalog().setThumbnailSize(10, QSize(300, 200));
    // The thumbnail's 300 covers the requested 160, and it comes back as stored, not reduced to
    // 160.
    TIfaceContainer<CFIBitmap> small = item->image(QSize(160, 160), false);
    ASSERT_FALSE(small.isEmpty());
    EXPECT_EQ(small->size(), QSize(300, 200));

    // Too small for 400 x 400: the file is decoded, reduced to the longer requested side.
    TIfaceContainer<CFIBitmap> large = item->image(QSize(400, 400), false);
    ASSERT_FALSE(large.isEmpty());
    // 600 x 400 reduced to a longer side of 400 gives a height of 400 * 400 / 600 = 266.7, rounded
    // to 267.
    EXPECT_EQ(large->size(), QSize(400, 267));
    EXPECT_EQ(CCache::getInstance().getImage(quint64(10)), large);
}

TEST_F(ImageItemTest, AnyThumbnailIsAcceptedWhenAskedFor)
{
    ImageItemContainer item = picture(11, QSize(600, 400));
    catalog().setThumbnailSize(11, QSize(300, 200));
    // The third argument waives the size check: the request is the 400 x 400 that the test above
    // had to decode for, yet the 300 x 200 thumbnail is returned.
    TIfaceContainer<CFIBitmap> any = item->image(QSize(400, 400), false, true);
    ASSERT_FALSE(any.isEmpty());
    EXPECT_EQ(any->size(), QSize(300, 200));
}

TEST_F(ImageItemTest, RequestsAreClampedAndAFullSizeBitmapServesEveryRequest)
{
    ImageItemContainer item = picture(12, QSize(64, 48));
    // A request beyond the picture is cut to 64 x 48, so nothing is enlarged. The result is then
    // the full picture, and the later requests, the empty one included, get the same handle back.
    TIfaceContainer<CFIBitmap> full = item->image(QSize(1000, 1000), false);
    ASSERT_FALSE(full.isEmpty());
    EXPECT_EQ(full->size(), QSize(64, 48));
    EXPECT_EQ(item->image(QSize(10, 10), false), full);
    EXPECT_EQ(item->image(QSize(0, 0), false), full);
    // The decode was offered as the stored thumbnail.
    EXPECT_EQ(catalog().storedThumbnails(), QList<QSize>{QSize(64, 48)});
}

TEST_F(ImageItemTest, TheReloadFlagForcesOneDecode)
{
    ImageItemContainer item = picture(13, QSize(64, 48));
    TIfaceContainer<CFIBitmap> first = item->image(QSize(64, 48), false);
    // Without the flag the second request would return the first bitmap. That one is still held
    // here, so the comparison is between two live bitmaps. The third request shows that the flag
    // is used up by one decode.
    item->setNeedReload();
    TIfaceContainer<CFIBitmap> second = item->image(QSize(64, 48), false);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(item->image(QSize(64, 48), false), second);
}

TEST_F(ImageItemTest, APictureWithoutSizeGivesNothingAndLeavesWhenItsFileIsGone)
{
    ImageItemContainer item = picture(14, QSize(32, 32));
    // One zero side is enough, as the height stays 32. The row is changed after the item was
    // handed out, so image() has to see the catalogue's present value.
    catalog().setSortValue(14, QLM::MF_WIDTH, 0);
    // The missing file is what costs the picture its row; a row without a size whose file is still
    // there is kept.
    QFile::remove(item->name(true));
    tz::test::CMessageCapture capture;
    g_bLogging = true;
    EXPECT_TRUE(item->image(QSize(16, 16), false).isEmpty());
    g_bLogging = false;
    EXPECT_TRUE(capture.contains(QStringLiteral("Critical Eroor: Image has zero size!")));
    EXPECT_EQ(catalog().removedImages(), QList<quint64>{14});
}

TEST_F(ImageItemTest, ImportListPicturesAreNeverRejectedForSize)
{
    // The temporary bit marks an id of the import list. The picture is found through that list,
    // and no catalogue row or size is set up for it.
    const quint64 nId = CContentProvider::c_nTemporaryBit | 3;
    SImportItemInfo info;
    info.strPath = m_oDir.path() + QStringLiteral("/import.jpg");
    ASSERT_TRUE(tz::test::writePicture(tz::test::quadrantImage(QSize(40, 30), Qt::red, Qt::green, Qt::blue, Qt::white),
                                       info.strPath, FIF_JPEG, 90));
    provider().replaceImportListForTests({{nId, info}});
    ImageItemContainer item = provider().imageItem(nId);
    TIfaceContainer<CFIBitmap> decoded = item->image(QSize(100, 100), false);
    ASSERT_FALSE(decoded.isEmpty());
    EXPECT_EQ(decoded->size(), QSize(40, 30));
    // The decode is not offered as a thumbnail, since there is no catalogue row it could belong
    // to.
    EXPECT_TRUE(catalog().storedThumbnails().isEmpty());
}

TEST_F(ImageItemTest, ADecodeIsAnnouncedFromTheCacheBeforeItsThumbnailIsStored)
{
    ImageItemContainer item = picture(16, QSize(600, 400));
    // What a view would find when the announcement reaches it on the decoding thread.
    TIfaceContainer<CFIBitmap> announced;
    // Starts at -1 so that a missing announcement is told apart from one that came while no
    // thumbnail was stored, which gives 0.
    qsizetype nStoredThen = -1;
    // The direct connection runs the lambda inside the emission, so it sees the cache and the
    // catalogue as they are at that moment. A queued call would run later, when the thumbnail
    // could already be stored, and the order would go unchecked.
    QObject::connect(
        item.getIface(), &CAbstractItem::signal_ItemUpdated, item.getIface(),
        [&]
        {
            announced = CCache::getInstance().getImage(quint64(16));
            nStoredThen = catalog().storedThumbnails().size();
        },
        Qt::DirectConnection);
    TIfaceContainer<CFIBitmap> decoded = item->image(QSize(400, 400), false);
    ASSERT_FALSE(decoded.isEmpty());
    EXPECT_EQ(announced, decoded);
    EXPECT_EQ(nStoredThen, 0);
    // The catalogue's thumbnail still comes from the decode.
    EXPECT_EQ(catalog().storedThumbnails(), QList<QSize>{decoded->size()});
}

TEST_F(ImageItemTest, AnAsyncRequestQueuesALoadAndAnnouncesIt)
{
    ImageItemContainer item = picture(15, QSize(64, 48));
    QSignalSpy spy(item.getIface(), &CAbstractItem::signal_ItemUpdated);
    // An asynchronous request for a picture that is not cached returns an empty handle at once;
    // the bitmap arrives later through the cache.
    EXPECT_TRUE(item->image(QSize(64, 48), true).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !CCache::getInstance().getImage(quint64(15)).isEmpty(); }));
    // The cache is filled before the announcement goes out, so seeing the entry does not yet mean
    // that the spy has counted the signal. It needs a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 1; }));
    EXPECT_EQ(item->image(QSize(64, 48), true)->size(), QSize(64, 48));
}
} // namespace
