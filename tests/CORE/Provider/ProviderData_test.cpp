// Item data through the provider: favourites, import-list records, metadata with the pixel size, the
// thumbnail size rule and the update date.

#include <gtest/gtest.h>

#include "Cache/CCache.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "tools/FileTime.h"

namespace
{
// The tests prepare the fake catalogue behind catalog() or the provider's import list, ask
// provider(), and then read the fake's counters and write logs. The answer shows what the provider
// said, and the logs show whether the catalogue took part.
class ProviderDataTest : public tz::test::CProviderTest
{
protected:
    // Only a size is given, as the tests tell bitmaps apart by size or by the object itself, never
    // by pixels.
    static TIfaceContainer<CFIBitmap> bitmap(int nWidth, int nHeight)
    {
        return TIfaceContainer<CFIBitmap>(new CFIBitmap(QSize(nWidth, nHeight)), false);
    }
};

TEST_F(ProviderDataTest, FavouritesIsLjubimyeAsNameAndPath)
{
    FolderItemContainer favourites =
        provider().folderItem(COvideraDB::FT_FAVORITES, provider().rootFolders(COvideraDB::FT_KEYWORDS));
    EXPECT_EQ(favourites->name(false), QStringLiteral("Любимые"));
    EXPECT_EQ(favourites->name(true), QStringLiteral("Любимые"));
    // No row was added for favourites, and no name was asked for: the provider supplies the text
    // itself, the same for the short name and the full path.
    EXPECT_EQ(catalog().nameCalls(), 0);
}

TEST_F(ProviderDataTest, ImportListPicturesAnswerFromTheirRecord)
{
    // The temporary bit marks the id as one of the import list rather than a catalogue row; the 1
    // only tells records apart.
    const quint64 nId = CContentProvider::c_nTemporaryBit | 1;
    SImportItemInfo info;
    info.strPath = QStringLiteral("/media/card/DCIM/IMG_1.JPG");
    info.strName = QStringLiteral("IMG_1.JPG");
    info.nSize = 2048;
    // The three times differ and are not in order, so two fields swapped on the way would show up
    // in the map below.
    info.nTaken = 300;
    info.nCreated = 100;
    info.nModified = 200;
    provider().replaceImportListForTests({{nId, info}});

    ImageItemContainer item = provider().imageItem(nId);
    EXPECT_EQ(item->name(false), QStringLiteral("IMG_1.JPG"));
    EXPECT_EQ(item->name(true), QStringLiteral("/media/card/DCIM/IMG_1.JPG"));
    // The whole map is compared, which also rules out extra entries: with no width or height set
    // in the record, neither key may appear.
    const QMap<int, QString> mapMetadata = provider().itemMetadata(item, true);
    EXPECT_EQ(mapMetadata, (QMap<int, QString>{{QLM::MF_FILE_SIZE, QStringLiteral("2048")},
                                               {QLM::MF_DATE_TAKEN, QStringLiteral("300")},
                                               {QLM::MF_CREATED, QStringLiteral("100")},
                                               {QLM::MF_MODIFIED, QStringLiteral("200")}}));
    EXPECT_EQ(provider().sortingValue(item, QLM::MF_FILE_SIZE), 2048);
    // A field the record does not carry sorts as 0.
    EXPECT_EQ(provider().sortingValue(item, QLM::MF_MAKE), 0);
    EXPECT_EQ(catalog().nameCalls(), 0);
    EXPECT_EQ(catalog().metadataLoads(), 0);

    // The list holds a copy of info, so a change made here reaches the provider only through a
    // second replaceImportListForTests().
    info.nWidth = 640;
    info.nHeight = 480;
    info.preview = bitmap(8, 6);
    provider().replaceImportListForTests({{nId, info}});
    // The item was made before the list was replaced, yet it answers with the new width: the
    // metadata follows the current record of its id.
    EXPECT_EQ(provider().itemMetadata(item, false).value(QLM::MF_WIDTH), QStringLiteral("640"));
    EXPECT_EQ(provider().thumbnail(nId), info.preview);

    // The record gone, the item answers empty texts.
    provider().replaceImportListForTests({});
    // The item has already answered both names above, so it is invalidated before it is asked for
    // them again.
    item->invalidate();
    EXPECT_TRUE(item->name(false).isEmpty());
    EXPECT_TRUE(item->name(true).isEmpty());
    EXPECT_TRUE(provider().itemMetadata(item, false).isEmpty());
    EXPECT_TRUE(provider().thumbnail(nId).isEmpty());
}

TEST_F(ProviderDataTest, PixelSizeFromTheThumbnailMakerOverridesTheRows)
{
    catalog().addImage(10, QStringLiteral("a.jpg"), QStringLiteral("/p/a.jpg"), 100);
    catalog().setImageMetadata(10, QLM::MF_MAKE, QStringLiteral("Canon"));
    // The row says 1 and the thumbnail maker says 640, so the width read below tells which of the
    // two won.
    catalog().setImageMetadata(10, QLM::MF_WIDTH, QStringLiteral("1"));
    catalog().setCreatedSize(QStringLiteral("640"), QString());
    ImageItemContainer item = provider().imageItem(10);
    const QMap<int, QString> mapMetadata = provider().itemMetadata(item, true);
    EXPECT_EQ(mapMetadata.value(QLM::MF_MAKE), QStringLiteral("Canon"));
    EXPECT_EQ(mapMetadata.value(QLM::MF_WIDTH), QStringLiteral("640"));
    // The maker gave an empty height and there is no row for it: the key is left out altogether
    // instead of holding an empty text.
    EXPECT_FALSE(mapMetadata.contains(QLM::MF_HEIGHT));
    // The picture item asks for the size only when a size field is missing.
    catalog().setCreatedSize(QStringLiteral("640"), QStringLiteral("480"));
    EXPECT_EQ(item->metadata(QLM::MF_HEIGHT), QStringLiteral("480"));
}

TEST_F(ProviderDataTest, StoredThumbnailsAreReplacedOnlyByLargerOnesBelowTheLimit)
{
    // At 300x200 the stored picture has reached the limit, so even 400x300 needs force. At 120x90
    // it is still below: 200x150 replaces it, 100x80 does not, and neither does 120x80, which is
    // equal in width and lower. With nothing stored, even 50x40 goes in.
    const struct
    {
        QSize stored;
        QSize offered;
        bool bForce;
        bool bStored;
    } aCases[] = {
        {QSize(300, 200), QSize(400, 300), false, false}, {QSize(300, 200), QSize(400, 300), true, true},
        {QSize(120, 90), QSize(200, 150), false, true},   {QSize(120, 90), QSize(100, 80), false, false},
        {QSize(120, 90), QSize(120, 80), false, false},   {QSize(), QSize(50, 40), false, true},
    };
    quint64 nId = 100;
    for (const auto& c : aCases)
    {
        // Each case gets an id of its own, 101 to 106, so none meets a thumbnail left by the case
        // before.
        ++nId;
        catalog().addImage(nId, QStringLiteral("t.jpg"), QStringLiteral("/p/t.jpg"), 1);
        // A default QSize is invalid, which leaves the picture of the last case without a stored
        // thumbnail.
        if (c.stored.isValid())
            catalog().setThumbnailSize(nId, c.stored);
        // The log of stored thumbnails grows from case to case, so the growth is checked and not
        // the total.
        const int nBefore = catalog().storedThumbnails().size();
        provider().storeThumbnail(nId, bitmap(c.offered.width(), c.offered.height()), c.bForce);
        EXPECT_EQ(catalog().storedThumbnails().size() - nBefore, c.bStored ? 1 : 0) << c.stored.width();
    }
    const int nBefore = catalog().storedThumbnails().size();
    // Force lifts the limit but not these two refusals: a temporary id, and an empty bitmap.
    provider().storeThumbnail(CContentProvider::c_nTemporaryBit | 1, bitmap(50, 40), true);
    provider().storeThumbnail(200, TIfaceContainer<CFIBitmap>(), true);
    EXPECT_EQ(catalog().storedThumbnails().size(), nBefore);
}

TEST_F(ProviderDataTest, AStoredThumbnailIsWrappedAndServesAsThePicture)
{
    catalog().addImage(20, QStringLiteral("a.jpg"), QStringLiteral("/no/such/a.jpg"), 1);
    // The picture's file does not exist, so there is nothing to show until a thumbnail is stored
    // for it.
    EXPECT_TRUE(provider().thumbnail(20).isEmpty());
    catalog().setThumbnailSize(20, QSize(300, 200));
    TIfaceContainer<CFIBitmap> thumbnail = provider().thumbnail(20);
    ASSERT_FALSE(thumbnail.isEmpty());
    EXPECT_EQ(thumbnail->size(), QSize(300, 200));
    // The local container is expected to be the one holder. A second reference would keep the
    // bitmap alive after the container is gone.
    EXPECT_EQ(thumbnail.getIface()->ref(), 1);
}

TEST_F(ProviderDataTest, MetadataWritesGoToTheCatalogueWithTheItemKind)
{
    provider().setMetadata(5, false, QLM::MF_RATING, QStringLiteral("1"), 1);
    provider().setMetadata(6, true, QLM::MF_AUTHOR, QStringLiteral("Сочи"), 0);
    // An entry reads id:field=value/last argument, so "5:24=1/1" is field 24, the rating, of item
    // 5. The item kind is not part of the text; reading id 6 back as a folder covers it.
    EXPECT_EQ(catalog().metadataWrites(), (QStringList{QStringLiteral("5:24=1/1"), QStringLiteral("6:16=Сочи/0")}));
    EXPECT_EQ(provider()
                  .folderMetadata(provider().folderItem(6, provider().rootFolders(COvideraDB::FT_EVENTS)))
                  .value(QLM::MF_AUTHOR),
              QStringLiteral("Сочи"));
}

TEST_F(ProviderDataTest, DaysSinceLastUpdate)
{
    // The test has set no update time yet, and that counts as 100 days, not as 0.
    EXPECT_EQ(provider().daysSinceLastUpdate(), 100);
    provider().touchLastUpdateTime();
    EXPECT_NE(catalog().storedLastUpdate(), 0);
    EXPECT_EQ(provider().daysSinceLastUpdate(), 0);
    // Stored as the local calendar fields, whole seconds.
    const QDateTime stored = g_fileTimeToDateTime(catalog().storedLastUpdate());
    EXPECT_EQ(stored.date(), QDate::currentDate());
    EXPECT_EQ(stored.time().msec(), 0);

    const QDate tenDaysAgo = QDate::currentDate().addDays(-10);
    // The local date goes in labelled as UTC, the same form as the stored value above: calendar
    // fields without a zone shift. In the morning fewer than ten full days have passed since that
    // noon, and 10 is still expected, so days are counted by date.
    catalog().setLastUpdateTime(g_dateTimeToFileTime(QDateTime(tenDaysAgo, QTime(12, 0), Qt::UTC)));
    EXPECT_EQ(provider().daysSinceLastUpdate(), 10);
}
} // namespace
