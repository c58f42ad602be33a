// A picture's tags and the album operations over the process's catalogue, with the keywords of the files.

#include <QFile>

#include "EditingFixture.h"
#include "support/AlbumDialogDouble.h"
#include "support/MetadataFixtures.h"

using namespace tz::test;

namespace
{
// These tests change tags and albums through the provider, then read the result back from the
// catalogue and from the IPTC keywords of real files. The catalogue is shared by the process, so
// names mostly carry a prefix of their own, such as sk_ or ao_, to keep tests apart. Album
// creation runs through a dialog double installed by a factory, while message boxes and folder
// selections are collected in lists of the fixture. Some keyword writes happen later in a writer,
// which has to finish before a file is read.
class ProviderTagsTest : public CEditingTest
{
protected:
    // The lambda captures the double by value and copies it again for each dialog. Changing the
    // caller's object afterwards has no effect until useDialog is called again.
    void useDialog(const CAlbumDialogDouble& dialog)
    {
        provider().setAlbumDialogFactory([dialog](const QList<quint64>&, QWidget*)
                                         { return std::make_unique<CAlbumDialogDouble>(dialog); });
    }
};
} // namespace

// The item's tag line reads the provider's tags as they are now, as the catalogue holds them now.
TEST_F(ProviderTagsTest, AnItemsTagsAreTheProvidersTagsOfThePicture)
{
    const quint64 nImage = picture(QString(), QStringLiteral("line.jpg"));
    ImageItemContainer item = provider().imageItem(nImage);
    EXPECT_TRUE(item->tags().isEmpty());
    // The tags are added after the item was fetched and found empty, so an item that remembered
    // its first answer would fail below.
    tag(nImage, QStringLiteral("tl_sea"));
    tag(nImage, QStringLiteral("tl_sun"));
    EXPECT_EQ(item->tags(), provider().imageKeywords(nImage));
    EXPECT_EQ(item->tags().size(), 2);
    // With false as the last argument the list replaces the tags: tl_sea goes, tl_sun stays and
    // tl_snow is added.
    provider().setKeywords(nImage, {QStringLiteral("tl_sun"), QStringLiteral("tl_snow")}, false);
    EXPECT_EQ(item->tags(), (QStringList{QStringLiteral("tl_sun"), QStringLiteral("tl_snow")}));
    EXPECT_EQ(item->tags(), provider().imageKeywords(nImage));
}

TEST_F(ProviderTagsTest, SettingTagsUnlinksAddsKeepsAndWritesTheFile)
{
    const quint64 nImage = picture(QString(), QStringLiteral("set.jpg"));
    tag(nImage, QStringLiteral("sk_b"));
    tag(nImage, QStringLiteral("sk_c"));
    // From sk_b, sk_c to the list sk_a, sk_b: sk_c is unlinked, sk_a is added and sk_b is kept.
    provider().setKeywords(nImage, {QStringLiteral("sk_a"), QStringLiteral("sk_b")}, false);

    // The kept tag comes before the new one, so the order is not that of the list passed in.
    EXPECT_EQ(provider().imageKeywords(nImage), (QStringList{QStringLiteral("sk_b"), QStringLiteral("sk_a")}));
    // The tag left without pictures is gone.
    EXPECT_EQ(db().findKeyword(QStringLiteral("sk_c")), 0u);
    // The file holds the same tags in the same order as the catalogue.
    EXPECT_EQ(iptcKeywords(path(QStringLiteral("set.jpg"))), (QList<QByteArray>{"sk_b", "sk_a"}));
}

TEST_F(ProviderTagsTest, AddOnlyKeepsTheOtherTagsAndATagOfOtherPicturesStays)
{
    const quint64 nImage = picture(QString(), QStringLiteral("add.jpg"));
    const quint64 nOther = picture(QString(), QStringLiteral("other.jpg"));
    tag(nImage, QStringLiteral("ao_b"));
    tag(nImage, QStringLiteral("ao_c"));
    tag(nOther, QStringLiteral("ao_c"));
    // With true nothing is unlinked. ao_b is named although the picture already has it, and it
    // must not appear twice.
    provider().setKeywords(nImage, {QStringLiteral("ao_a"), QStringLiteral("ao_b")}, true);
    // The order can still shift: ao_b was tagged before ao_c and now stands behind it, with the
    // new ao_a last.
    EXPECT_EQ(provider().imageKeywords(nImage),
              (QStringList{QStringLiteral("ao_c"), QStringLiteral("ao_b"), QStringLiteral("ao_a")}));

    // An empty list in replace mode clears all tags, in the catalogue and in the file.
    provider().setKeywords(nImage, {}, false);
    EXPECT_TRUE(provider().imageKeywords(nImage).isEmpty());
    // Unlike sk_c in the test above, this tag still has a picture, so it survives being unlinked
    // here.
    EXPECT_NE(db().findKeyword(QStringLiteral("ao_c")), 0u);
    EXPECT_EQ(provider().imageKeywords(nOther), QStringList{QStringLiteral("ao_c")});
    EXPECT_TRUE(iptcKeywords(path(QStringLiteral("add.jpg"))).isEmpty());
}

TEST_F(ProviderTagsTest, ACaseOnlyChangeLeavesThePictureTagged)
{
    // Alone in its tag, and sharing it with another picture.
    const quint64 nAlone = picture(QString(), QStringLiteral("alone.jpg"));
    tag(nAlone, QStringLiteral("Море"));
    // The old and the new name differ only in case. Treating them as one tag to remove and one to
    // keep could leave the picture without any.
    provider().setKeywords(nAlone, {QStringLiteral("море")}, false);
    EXPECT_EQ(provider().imageKeywords(nAlone), QStringList{QStringLiteral("море")});

    const quint64 nShared = picture(QString(), QStringLiteral("shared.jpg"));
    const quint64 nPeer = picture(QString(), QStringLiteral("peer.jpg"));
    tag(nShared, QStringLiteral("Волна"));
    tag(nPeer, QStringLiteral("Волна"));
    provider().setKeywords(nShared, {QStringLiteral("волна")}, false);
    // Either spelling is accepted while another picture shares the tag. What counts is that
    // exactly one tag remains.
    EXPECT_EQ(provider().imageKeywords(nShared).size(), 1);
    EXPECT_EQ(provider().imageKeywords(nShared).value(0).toLower(), QStringLiteral("волна"));
    // The other picture was not edited, so its spelling must not change.
    EXPECT_EQ(provider().imageKeywords(nPeer), QStringList{QStringLiteral("Волна")});
}

TEST_F(ProviderTagsTest, APictureWhoseFileIsGoneLeavesTheCatalogueAndNothingIsWritten)
{
    const quint64 nImage = picture(QString(), QStringLiteral("gone.jpg"));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("gone.jpg"))));
    // Setting tags notices the missing file and drops the picture from the catalogue instead of
    // tagging it.
    provider().setKeywords(nImage, {QStringLiteral("gone_tag")}, true);
    EXPECT_FALSE(isCatalogued(nImage));
    // The write must not bring the file back as a new one.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gone.jpg"))));
}

TEST(SplitKeywords, PartsAreTrimmedAndEmptyPartsDropped)
{
    // The first case splits at the commas into " a", " ", "b ", "" and "", which leaves a and b
    // after trimming. Spaces inside a part stay, so a tag may consist of two words.
    const QList<QPair<QString, QStringList>> lstCases{
        {QStringLiteral(" a, ,b ,,"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QString(), {}},
        {QStringLiteral(" , "), {}},
        {QStringLiteral("один два,три"), {QStringLiteral("один два"), QStringLiteral("три")}},
    };
    for (const auto& c : lstCases)
        EXPECT_EQ(g_splitKeywords(c.first), c.second) << qPrintable(c.first);
}

TEST_F(ProviderTagsTest, KeywordFindsATagAndMakesNone)
{
    EXPECT_TRUE(provider().keyword(QStringLiteral("kw_unknown")).isEmpty());
    // A lookup that created the tag would make the previous check pass just the same, so the
    // catalogue is asked too.
    EXPECT_EQ(db().findKeyword(QStringLiteral("kw_unknown")), 0u);
    const quint64 nTag = db().addKeyword(QStringLiteral("kw_known"));
    const FolderItemContainer item = provider().keyword(QStringLiteral("kw_known"));
    ASSERT_FALSE(item.isEmpty());
    EXPECT_EQ(item->id(), nTag);
    EXPECT_EQ(item->type(), COvideraDB::FT_KEYWORDS);
    // The item hangs below the keyword root, whose id is the folder type itself.
    EXPECT_EQ(item->parent()->id(), quint64(COvideraDB::FT_KEYWORDS));
    EXPECT_TRUE(provider().keywordNames().contains(QStringLiteral("kw_known")));
}

TEST_F(ProviderTagsTest, AlbumNamesAndIdsStayAlignedInNameOrder)
{
    // Бета is added before Альфа on purpose: an order by creation would put it first, and the name
    // order must reverse that.
    const quint64 nB = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("an_Бета"));
    const quint64 nA = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("an_Альфа"));
    QList<quint64> lstIds;
    // The ids come back through the argument, parallel to the returned names: entry i of one
    // belongs to entry i of the other.
    const QStringList lstNames = provider().albumNamesAndIds(lstIds);
    ASSERT_EQ(lstNames.size(), lstIds.size());
    for (int i = 0; i < lstIds.size(); ++i)
        EXPECT_EQ(db().name(lstIds[i], COvideraDB::DBI_FOLDER), lstNames[i]);
    EXPECT_LT(lstIds.indexOf(nA), lstIds.indexOf(nB));
    // indexOf gives -1 for a missing id, which would pass the comparison above, so the presence of
    // nA is checked separately.
    EXPECT_TRUE(lstIds.contains(nA));

    QList<quint64> lstAlbumIds;
    for (const FolderItemContainer& album : provider().albums())
        lstAlbumIds << album->id();
    EXPECT_TRUE(lstAlbumIds.contains(nA) && lstAlbumIds.contains(nB));
}

TEST_F(ProviderTagsTest, CreatingAnAlbumRefusesCancelAnEmptyAndATakenName)
{
    db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("ca_Занято"));
    struct SCase
    {
        int nResult;
        QString strName;
        QString strBox; // empty: none
    };
    // The results 1 and 0 end without a box even though the name is free. With 2 the name is
    // examined, and an empty or taken one brings up its message, recorded as title and text joined
    // by a bar.
    const QList<SCase> lstCases{
        {1, QStringLiteral("ca_Новый"), QString()},
        {0, QStringLiteral("ca_Новый"), QString()},
        {2, QString(), QStringLiteral("Создание альбома|Вы не задали название для альбома")},
        {2, QStringLiteral("ca_Занято"), QStringLiteral("Создание альбома|Альбом с таким названием уже существует")},
    };
    for (const SCase& c : lstCases)
    {
        // The fixture's list keeps growing, so it is emptied for each case.
        m_lstBoxes.clear();
        CAlbumDialogDouble dialog;
        dialog.nResult = c.nResult;
        dialog.strName = c.strName;
        useDialog(dialog);
        // Zero means that no album was made, whatever the reason for refusing.
        EXPECT_EQ(provider().createAlbum({}, nullptr), 0) << qPrintable(c.strName);
        EXPECT_EQ(m_lstBoxes, c.strBox.isEmpty() ? QStringList() : QStringList{c.strBox});
    }
    // The free name was offered twice and must not have reached the catalogue either time.
    EXPECT_EQ(db().findEvent(QStringLiteral("ca_Новый")), 0u);
    EXPECT_TRUE(m_lstSelections.isEmpty());
}

TEST_F(ProviderTagsTest, ANewAlbumGetsDatePlacePicturesAndTagsAndIsSelectedWithPictures)
{
    const quint64 nImage = picture(QString(), QStringLiteral("album.jpg"));
    // The dialog result is left at the double's default, which leads to creation here.
    CAlbumDialogDouble dialog;
    dialog.strName = QStringLiteral("na_Поход");
    dialog.nDate = 128000000000000000LL;
    dialog.strPlace = QStringLiteral("na_Алтай");
    dialog.lstTags = {QStringLiteral("na_горы")};
    useDialog(dialog);
    // The return type is signed while catalogue ids are unsigned, hence the casts below.
    const qint64 nAlbum = provider().createAlbum({nImage}, nullptr);
    ASSERT_NE(nAlbum, 0);
    // The date passes through unchanged and is stored as decimal text.
    EXPECT_EQ(db().folderMetadata(quint64(nAlbum), QLM::MF_CREATED), QStringLiteral("128000000000000000"));
    EXPECT_EQ(db().eventPlace(quint64(nAlbum)), QStringLiteral("na_Алтай"));
    EXPECT_EQ(db().imageCount(quint64(nAlbum)), 1);
    // The catalogue has the tags as soon as the call returns, before the files are written.
    EXPECT_EQ(provider().imageKeywords(nImage), QStringList{QStringLiteral("na_горы")});
    // The files follow in the keyword writer.
    ASSERT_TRUE(keywordsWritten());
    EXPECT_EQ(iptcKeywords(path(QStringLiteral("album.jpg"))).size(), 1);
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(m_lstSelections[0].nFolderId, quint64(nAlbum));
    EXPECT_EQ(m_lstSelections[0].nType, int(COvideraDB::FT_EVENTS));
    EXPECT_FALSE(m_lstSelections[0].bStartEditor);
    EXPECT_TRUE(provider().placeNames().contains(QStringLiteral("na_Алтай")));

    // Without pictures the album is made but not selected; from the albums root the tree selects it.
    dialog.strName = QStringLiteral("na_Пустой");
    dialog.strPlace.clear();
    // The factory still holds a copy with the old name, so the changed double must be installed
    // again.
    useDialog(dialog);
    m_lstSelections.clear();
    const qint64 nEmpty = provider().createAlbum({}, nullptr);
    EXPECT_NE(nEmpty, 0);
    EXPECT_TRUE(m_lstSelections.isEmpty());
    dialog.strName = QStringLiteral("na_Из дерева");
    useDialog(dialog);
    // Creating a folder below the albums root goes through the same dialog, but reports just
    // success, so the new id is looked up by name.
    EXPECT_TRUE(provider().createFolder(provider().rootFolders(COvideraDB::FT_EVENTS), nullptr));
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(m_lstSelections[0].nFolderId, db().findEvent(QStringLiteral("na_Из дерева")));
    EXPECT_FALSE(m_lstSelections[0].bStartEditor);
}

TEST_F(ProviderTagsTest, CommonFoldersAreTheAlbumsEveryPictureIsIn)
{
    const quint64 n1 = picture(QString(), QStringLiteral("c1.jpg"));
    const quint64 n2 = picture(QString(), QStringLiteral("c2.jpg"));
    const quint64 nBoth = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("cf_оба"));
    const quint64 nOne = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("cf_один"));
    // The first album gets both pictures and the second gets one, so the common set is the first
    // alone.
    provider().addToAlbum(nBoth, {n1, n2});
    provider().addToAlbum(nOne, {n1});
    const QList<FolderItemContainer> lstCommon =
        provider().commonFolders({provider().imageItem(n1), provider().imageItem(n2)}, COvideraDB::FT_EVENTS);
    ASSERT_EQ(lstCommon.size(), 1);
    EXPECT_EQ(lstCommon[0]->id(), nBoth);
    // The result consists of items below the albums root, not of bare ids.
    EXPECT_EQ(lstCommon[0]->parent()->id(), quint64(COvideraDB::FT_EVENTS));
}
