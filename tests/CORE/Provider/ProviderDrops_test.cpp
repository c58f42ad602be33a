// Pictures dropped onto albums, tags, favourites and file-system folders as "image/indexes" text.

#include "EditingFixture.h"
#include "support/MetadataFixtures.h"

using namespace tz::test;

namespace
{
using ProviderDropsTest = CEditingTest;

// Builds the dragged text: the operation and the source folder's id come in strHead, and each
// picture id follows after a comma. "copy,7" with {12, 13} gives "copy,7,12,13"; an empty list
// leaves the head as it is.
QString dragText(const QString& strHead, const QList<quint64>& lstIds)
{
    QString strText = strHead;
    for (const quint64 nId : lstIds)
        strText += QLatin1Char(',') + QString::number(nId);
    return strText;
}
} // namespace

TEST_F(ProviderDropsTest, ACopyOntoAnAlbumLinksThePicturesAndLeavesTheSource)
{
    const quint64 n1 = picture(QString(), QStringLiteral("d1.jpg"));
    const quint64 n2 = picture(QString(), QStringLiteral("d2.jpg"));
    const quint64 nSource = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("dr_source"));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("dr_album"));
    // Only the first picture is in the source album, but both are dragged. The target ends with 2
    // and the source keeps its 1, so a picture need not belong to the source named in the text.
    provider().addToAlbum(nSource, {n1});
    provider().dropImages(albumItem(nAlbum), dragText(QStringLiteral("copy,") + QString::number(nSource), {n1, n2}));
    EXPECT_EQ(db().imageCount(nAlbum), 2);
    EXPECT_EQ(db().imageCount(nSource), 1);
}

TEST_F(ProviderDropsTest, ACutFromATagLinksWritesUnlinksAndDropsTheEmptiedTag)
{
    const quint64 nImage = picture(QString(), QStringLiteral("cut.jpg"));
    tag(nImage, QStringLiteral("dc_from"));
    const quint64 nFrom = db().findKeyword(QStringLiteral("dc_from"));
    const quint64 nTo = db().addKeyword(QStringLiteral("dc_to"));
    provider().dropImages(tagItem(nTo), dragText(QStringLiteral("cut,") + QString::number(nFrom), {nImage}));
    EXPECT_EQ(provider().imageKeywords(nImage), QStringList{QStringLiteral("dc_to")});
    // The picture was the only one with this tag, so the cut empties the tag and its row goes too.
    EXPECT_FALSE(db().folderExists(nFrom));
    // The links are already changed in the catalogue; the file may be read only once the keyword
    // writing has come through.
    ASSERT_TRUE(keywordsWritten());
    EXPECT_EQ(iptcKeywords(path(QStringLiteral("cut.jpg"))), QList<QByteArray>{"dc_to"});
}

TEST_F(ProviderDropsTest, PicturesCutFromATagThatKeepsOthersLoseTheKeywordInTheirFiles)
{
    const quint64 nMoved = picture(QString(), QStringLiteral("moved.jpg"));
    const quint64 nStays = picture(QString(), QStringLiteral("stays.jpg"));
    tag(nMoved, QStringLiteral("dk_from"));
    // The second picture keeps the source tag from becoming empty, so the tag must outlive the
    // cut.
    tag(nStays, QStringLiteral("dk_from"));
    // The keyword is put into the file beforehand. Otherwise its absence at the end would prove
    // nothing, as the file might never have had it.
    db().writeKeywords(nMoved);
    const quint64 nFrom = db().findKeyword(QStringLiteral("dk_from"));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("dk_album"));
    provider().dropImages(albumItem(nAlbum), dragText(QStringLiteral("cut,") + QString::number(nFrom), {nMoved}));
    EXPECT_TRUE(db().folderExists(nFrom));
    EXPECT_TRUE(provider().imageKeywords(nMoved).isEmpty());
    ASSERT_TRUE(keywordsWritten());
    // The target is an album, which adds no keyword, so the file ends with none at all.
    EXPECT_TRUE(iptcKeywords(path(QStringLiteral("moved.jpg"))).isEmpty());
    EXPECT_EQ(db().imageCount(nAlbum), 1);
}

TEST_F(ProviderDropsTest, ACutFromAFileSystemFolderLeavesTheSource)
{
    const quint64 nImage = picture(QStringLiteral("fs"), QStringLiteral("fs.jpg"));
    const quint64 nFolder = db().folderID(path(QStringLiteral("fs")));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("df_album"));
    // A cut from a directory acts like a copy: the picture is linked to the album and still counts
    // in its folder.
    provider().dropImages(albumItem(nAlbum), dragText(QStringLiteral("cut,") + QString::number(nFolder), {nImage}));
    EXPECT_EQ(db().imageCount(nAlbum), 1);
    EXPECT_EQ(db().imageCount(nFolder), 1);
}

TEST_F(ProviderDropsTest, FavouritesGetTheRatingAndNoLink)
{
    const quint64 nImage = picture(QString(), QStringLiteral("fav.jpg"));
    // Favourites is no root of its own, so its item is asked for under the tag root.
    const FolderItemContainer tagRoot = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    provider().dropImages(provider().folderItem(COvideraDB::FT_FAVORITES, tagRoot),
                          dragText(QStringLiteral("copy,9"), {nImage}));
    // The drop turns into a rating of "1" on the picture, and no keyword is linked.
    EXPECT_EQ(db().imageMetadata(nImage, QLM::MF_RATING), QStringLiteral("1"));
    EXPECT_TRUE(provider().imageKeywords(nImage).isEmpty());
}

TEST_F(ProviderDropsTest, MalformedTextsAndJunkIdsDoNothing)
{
    const quint64 nImage = picture(QString(), QStringLiteral("junk.jpg"));
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("dj_album"));
    const QString strAlbum = QString::number(nAlbum);
    // The first text names no picture, and the second has the target as its own source. The third
    // holds a word, a negative number, a leading space, an unknown id, 2^64, which overflows, 2^63
    // + 1, which has the temporary bit, and a real id behind a plus sign. The last has only empty
    // fields.
    const QStringList lstTexts{
        QStringLiteral("cut,5"),
        QStringLiteral("copy,") + strAlbum + QLatin1Char(',') + QString::number(nImage),
        QStringLiteral("copy,9,abc,-1, 12,999999999,18446744073709551616,9223372036854775809,+") +
            QString::number(nImage),
        QStringLiteral(",,,"),
    };
    for (const QString& strText : lstTexts)
    {
        provider().dropImages(albumItem(nAlbum), strText);
        // The picture and the album both exist, so reading "+id" as a plain number would make this
        // count 1.
        EXPECT_EQ(db().imageCount(nAlbum), 0) << qPrintable(strText);
    }
}

TEST_F(ProviderDropsTest, AFileSystemTargetHandsTheTextUnchangedToTheImportWindow)
{
    const quint64 nFolder = folder(QStringLiteral("target"));
    // The empty field and the "x" would be junk for an album. Here the provider must neither parse
    // nor tidy the text.
    const QString strText = QStringLiteral("cut,5,,12,x");
    provider().dropImages(folderItem(nFolder), strText);
    // Checked with ASSERT because the next lines index the list.
    ASSERT_EQ(m_lstImports.size(), 1);
    EXPECT_EQ(m_lstImports[0].first, nFolder);
    EXPECT_EQ(m_lstImports[0].second, strText);
}
