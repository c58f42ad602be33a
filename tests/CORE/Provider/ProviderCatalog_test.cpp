// The provider over the process's own catalogue: tree levels, names and places come through, and the
// catalogue's change reports reach the cached items.

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DB/COvideraDB.h"
#include "Items/SelectionText.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/TestEnvironment.h"
#include "tools/Utils.h"

namespace
{
class ProviderCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(db().isOpened());
    }
    void TearDown() override { provider().destroy(); }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }

    static QList<QString> names(const QList<FolderItemContainer>& lstItems)
    {
        QList<QString> lstNames;
        for (const FolderItemContainer& item : lstItems)
            lstNames << item.getIface()->name(false);
        return lstNames;
    }
};

TEST_F(ProviderCatalogTest, TagsListAfterFavouritesInNameOrder)
{
    db().addKeyword(QStringLiteral("Море"));
    db().addKeyword(QStringLiteral("Горы"));
    provider().setRootSelection(QLM::SORT_BY_NAME, COvideraDB::FT_KEYWORDS);
    const QList<FolderItemContainer> lstTags =
        provider().folders(provider().rootFolders(COvideraDB::FT_KEYWORDS), false, QLM::SORT_BY_NAME);
    // The process's catalogue also holds the tags that earlier tests made: the list is judged by its first
    // entry and the order of this test's own.
    const QList<QString> lstNames = names(lstTags);
    ASSERT_FALSE(lstNames.isEmpty());
    EXPECT_EQ(lstNames.first(), QStringLiteral("Любимые"));
    QList<QString> lstOwn;
    for (const QString& strName : lstNames)
        if (strName == QStringLiteral("Горы") || strName == QStringLiteral("Море"))
            lstOwn << strName;
    EXPECT_EQ(lstOwn, (QList<QString>{QStringLiteral("Горы"), QStringLiteral("Море")}));
    for (const FolderItemContainer& tag : lstTags)
        EXPECT_EQ(tag.getIface()->type(), COvideraDB::FT_KEYWORDS);
}

TEST_F(ProviderCatalogTest, AlbumNamesAndPlacesComeFromTheCatalogue)
{
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Поход"));
    ASSERT_NE(nAlbum, 0u);
    db().setEventPlace(nAlbum, QStringLiteral("Алтай"));
    provider().setRootSelection(QLM::SORT_BY_NAME, COvideraDB::FT_EVENTS);
    const QList<FolderItemContainer> lstAlbums =
        provider().folders(provider().rootFolders(COvideraDB::FT_EVENTS), false, QLM::SORT_BY_NAME);
    ASSERT_EQ(lstAlbums.size(), 1);
    FolderItemContainer album = lstAlbums.first();
    EXPECT_EQ(album->id(), nAlbum);
    EXPECT_EQ(album->name(false), QStringLiteral("Поход"));
    EXPECT_EQ(album->dbName(), QStringLiteral("Поход"));
    EXPECT_EQ(album->folderMetadataText(), QStringLiteral("Алтай"));
}

TEST_F(ProviderCatalogTest, TheCataloguesChangeReportsReachTheCachedItems)
{
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Trip"));
    db().addToEvent(nAlbum, 12345);
    FolderItemContainer album = provider().folderItem(nAlbum, provider().rootFolders(COvideraDB::FT_EVENTS));
    EXPECT_EQ(album->imagesCount(), 1);
    QSignalSpy spy(album.getIface(), &CAbstractItem::signal_ItemUpdated);
    db().notifyImageFolders(12345);
    EXPECT_EQ(spy.count(), 1);
}
TEST_F(ProviderCatalogTest, ASynchronisedListingFindsNewSubfoldersAndWatchesTheFolder)
{
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/tree-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString strPath = QDir::cleanPath(dir.path());
    const quint64 nFolder = db().addFolderChain(strPath);
    ASSERT_NE(nFolder, 0u);
    ASSERT_TRUE(QDir(strPath).mkdir(QStringLiteral("Лето")));
    QMap<quint64, QString> mapWatched;
    TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([&mapWatched](quint64 nId, const QString& strWatched)
                                                                  { mapWatched.insert(nId, strWatched); });

    FolderItemContainer folder = provider().folderItem(nFolder, provider().rootFolders(COvideraDB::FT_DESKTOP));
    const QList<FolderItemContainer> lstChildren = provider().folders(folder, true, QLM::SORT_BY_NAME);
    TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook({});
    EXPECT_EQ(names(lstChildren), QList<QString>{QStringLiteral("Лето")});
    EXPECT_EQ(lstChildren.value(0)->name(true), strPath + QStringLiteral("/Лето"));
    EXPECT_EQ(mapWatched.value(nFolder), strPath);
}
} // namespace

// A selection's size line sums the stored file sizes; over many pictures whose rows were never read they come
// from one catalogue read, and a picture without a stored size still reads its own rows.
TEST_F(ProviderCatalogTest, ASelectionsFileSizesComeFromOneReadAndEachPictureKeepsItsOtherMetadata)
{
    constexpr int c_nPictures = 300;
    const quint64 nFirst = 910000;
    db().beginTransaction();
    for (int i = 0; i < c_nPictures; ++i)
    {
        const quint64 nId = nFirst + quint64(i);
        ASSERT_EQ(db().execW(COvideraDB::DBC_MAIN,
                             QStringLiteral("INSERT INTO Images (ID, ShortName, FullPath) VALUES (?1, ?2, ?3)"),
                             {nId, QStringLiteral("p%1.jpg").arg(i), QStringLiteral("/nowhere/p%1.jpg").arg(i)}),
                  SQLITE_OK);
        // Every picture but the last has a size; all have a camera model.
        if (i + 1 < c_nPictures)
            db().setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(1000 + i), 1000 + i);
        db().setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_MODEL, QStringLiteral("model %1").arg(i), 0);
    }
    ASSERT_TRUE(db().endTransaction());
    qint64 nExpected = 0;
    for (int i = 0; i + 1 < c_nPictures; ++i)
        nExpected += 1000 + i;

    QList<ImageItemContainer> lstImages;
    for (int i = 0; i < c_nPictures; ++i)
        lstImages << provider().imageItem(nFirst + quint64(i));
    const auto before = db().statementCounts();
    QString strText, strSize;
    g_describeSelection(lstImages, strText, strSize);
    const auto after = db().statementCounts();
    EXPECT_EQ(strText, QStringLiteral("Выбрано 300 фотографий, "));
    EXPECT_EQ(strSize, g_sizeToString(nExpected));
    // One read for the seeded sizes, and the last picture's own rows.
    EXPECT_LE(after.nRun - before.nRun, 3u);
    for (int i : {0, 150, c_nPictures - 1})
        EXPECT_EQ(lstImages[i]->metadata(QLM::MF_MODEL), QStringLiteral("model %1").arg(i));
    EXPECT_EQ(lstImages[1]->metadata(QLM::MF_FILE_SIZE), QStringLiteral("1001"));
    EXPECT_EQ(lstImages[c_nPictures - 1]->metadata(QLM::MF_FILE_SIZE), QString());
}

namespace
{
// A disk folder of the process's own tree, catalogued, with the subfolders named (made on disk); the
// watcher adds nothing while the test lists it.
class ProviderDiskLevelTest : public ProviderCatalogTest
{
protected:
    void SetUp() override
    {
        ProviderCatalogTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_strPath = QDir::cleanPath(m_dir.path());
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([](quint64, const QString&) {});
    }
    void TearDown() override
    {
        TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook({});
        ProviderCatalogTest::TearDown();
    }
    FolderItemContainer folder()
    {
        const quint64 nFolder = db().addFolderChain(m_strPath);
        return provider().folderItem(nFolder, provider().rootFolders(COvideraDB::FT_DESKTOP));
    }
    void makeDirs(const QStringList& lstNames)
    {
        for (const QString& strName : lstNames)
            ASSERT_TRUE(QDir(m_strPath).mkpath(strName));
    }
    static FolderItemContainer byName(const QList<FolderItemContainer>& lstItems, const QString& strName)
    {
        for (const FolderItemContainer& item : lstItems)
            if (item.getIface()->name(false) == strName)
                return item;
        return {};
    }

    QTemporaryDir m_dir{tz::test::processRoot() + QStringLiteral("/level-XXXXXX")};
    QString m_strPath;
};
} // namespace

// The rows of a disk level show their names, paths and counts without a statement each: the level reads
// them at once.
TEST_F(ProviderDiskLevelTest, ALevelBringsEachRowsTextsAndCount)
{
    makeDirs({QStringLiteral("Лето"), QStringLiteral("Зима/Январь")});
    ASSERT_EQ(provider().folders(folder(), true, QLM::SORT_BY_NAME).size(), 2);
    const quint64 nWinter = db().folderID(m_strPath + QStringLiteral("/Зима"));
    ASSERT_NE(nWinter, 0u);
    for (const quint64 nPicture : {quint64(901), quint64(902)})
        db().addToFolder(nWinter, nPicture, COvideraDB::FT_DESKTOP);

    // A fresh provider: nothing cached.
    provider().destroy();
    provider().setCatalog(std::make_unique<CProviderCatalog>());
    const QList<FolderItemContainer> lstRows = provider().folders(folder(), false, QLM::SORT_BY_NAME);
    ASSERT_EQ(lstRows.size(), 2);
    const quint64 nBefore = db().statementCounts().nRun;
    QStringList lstTexts;
    for (const FolderItemContainer& row : lstRows)
        lstTexts << row.getIface()->name(false) + QLatin1Char(' ') + row.getIface()->name(true).mid(m_strPath.size());
    FolderItemContainer winter = byName(lstRows, QStringLiteral("Зима"));
    ASSERT_FALSE(winter.isEmpty());
    EXPECT_EQ(winter->imagesCount(), 2);
    EXPECT_EQ(db().statementCounts().nRun, nBefore);
    lstTexts.sort();
    EXPECT_EQ(lstTexts, (QStringList{QStringLiteral("Зима /Зима"), QStringLiteral("Лето /Лето")}));
    EXPECT_EQ(byName(lstRows, QStringLiteral("Лето")).getIface()->imagesCount(), 0);
}

// What the tree asks of every row is worked out ahead for a whole level (on several threads for a large
// one) and kept until the folder changes.
TEST_F(ProviderDiskLevelTest, RowAnswersComeAheadAndLastUntilTheFolderChanges)
{
    constexpr int c_nRows = 150;
    QStringList lstNames;
    for (int i = 0; i < c_nRows; ++i)
    {
        const QString strName = QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
        lstNames << (i % 2 ? strName + QStringLiteral("/sub") : strName);
    }
    makeDirs(lstNames);
    const QList<FolderItemContainer> lstRows = provider().folders(folder(), true, QLM::SORT_BY_NAME);
    ASSERT_EQ(lstRows.size(), c_nRows);
    CFolderItem::prefetchRows(lstRows);

    const quint64 nBefore = db().statementCounts().nRun;
    for (const FolderItemContainer& row : lstRows)
    {
        CFolderItem* pRow = row.getIface();
        const int nRow = pRow->name(false).mid(1).toInt();
        EXPECT_EQ(pRow->rowHasSubfolders(), nRow % 2 == 1) << nRow;
        EXPECT_TRUE(pRow->rowCanDelete()) << nRow;
        EXPECT_EQ(pRow->imagesCount(), 0);
    }
    // Only the counts of empty folders are asked again.
    EXPECT_EQ(db().statementCounts().nRun - nBefore, quint64(c_nRows));

    FolderItemContainer first = byName(lstRows, QStringLiteral("f000"));
    ASSERT_FALSE(first.isEmpty());
    makeDirs({QStringLiteral("f000/new")});
    EXPECT_FALSE(first->rowHasSubfolders());
    first->invalidate();
    EXPECT_TRUE(first->rowHasSubfolders());
}
