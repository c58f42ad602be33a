// The folder tree: ids by path, adding folders and chains, parents and subtrees, renaming and removal.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "FolderFixture.h"
#include "platform/ShellNamespace.h"

using tz::test::CFolderTest;
using tz::test::CMountTableOverride;
using tz::test::CNotifyRecorder;
using tz::test::localMount;
using tz::test::popAll;
using tz::test::pushedOrder;

namespace
{
// Checks the folder tree through its stored rows: how a path becomes a chain of folders, how one
// path can hang in several places, and what renaming, removal and prefix search do to the folders
// and pictures below. A test opens a catalogue, builds a small tree, runs the operation and reads
// the result back by query or accessor. addFolderChain wants a real directory and follows the
// mount table, so its tests make directories and install a mount table first; addFolder takes any
// path as given. Where views must hear of a change, a recorder collects the calls.
const QString c_strComputer = QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");

} // namespace

// Adds nothing to CFolderTest; it only gives the chain tests a suite name of their own.
class FolderChain : public CFolderTest
{
};

// The chain has five rows: folder 1, the computer, the mount root vol, Фото and 2009. The
// directories above the mount root get no row.
TEST_F(FolderChain, BuildsComputerMountRootAndFoldersOnce)
{
    const QString strVolume = makeDir(QStringLiteral("vol"));
    const QString strPath = makeDir(QStringLiteral("vol/Фото/2009"));
    // Must be in place before addFolderChain runs, as the mount table decides where the chain
    // starts; it stays until the end of the test.
    CMountTableOverride mounts({localMount(strVolume)});
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());

    // Ids are pushed from the root down, so the folder asked for ends on top and pushedOrder gives
    // the path from left to right.
    std::stack<quint64> stackIds;
    const quint64 nId = db.addFolderChain(strPath, &stackIds);
    ASSERT_NE(nId, 0u);
    const QList<quint64> lstIds = pushedOrder(stackIds);
    ASSERT_EQ(lstIds.size(), 5);
    EXPECT_EQ(lstIds[0], 1u);
    EXPECT_EQ(lstIds[4], nId);
    EXPECT_EQ(folderRow(db, lstIds[1]), QStringLiteral("Компьютер|1|") + c_strComputer);
    EXPECT_EQ(folderRow(db, lstIds[2]), QStringLiteral("vol|1|") + strVolume);
    EXPECT_EQ(folderRow(db, lstIds[3]), QStringLiteral("Фото|1|") + strVolume + QStringLiteral("/Фото"));
    EXPECT_EQ(folderRow(db, lstIds[4]), QStringLiteral("2009|1|") + strPath);
    EXPECT_EQ(db.computerFolderID(), lstIds[1]);
    // Starts at 1 because the first id is the top of the chain and has no predecessor in the list.
    for (int i = 1; i < lstIds.size(); ++i)
        EXPECT_EQ(db.parentID(lstIds[i]), lstIds[i - 1]);

    // Taken as a baseline: neither repeating the chain nor a refused path may add a row.
    const QString strRows = value(db, QStringLiteral("SELECT count(*) FROM FolderNames"));
    std::stack<quint64> stackAgain;
    // The trailing /./ has to be cleaned away before the lookup, or the same directory would get a
    // second row.
    EXPECT_EQ(db.addFolderChain(strPath + QStringLiteral("/./"), &stackAgain), nId);
    EXPECT_EQ(pushedOrder(stackAgain), lstIds);
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames")), strRows);

    // A missing directory, a null path and a relative one all give 0, and the row count afterwards
    // shows that no part of a chain was left behind.
    EXPECT_EQ(db.addFolderChain(strVolume + QStringLiteral("/missing")), 0u);
    EXPECT_EQ(db.addFolderChain(QString()), 0u);
    EXPECT_EQ(db.addFolderChain(QStringLiteral("relative/path")), 0u);
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames")), strRows);
}

// With an empty mount table the root directory takes the place of the mount root, which makes four
// rows: folder 1, the computer, / and tmp.
TEST_F(FolderChain, AFolderDirectlyUnderTheRootHangsUnderSlash)
{
    CMountTableOverride mounts({});
    COvideraDB db(options());
    std::stack<quint64> stackIds;
    const quint64 nId = db.addFolderChain(QStringLiteral("/tmp"), &stackIds);
    ASSERT_NE(nId, 0u);
    const QList<quint64> lstIds = pushedOrder(stackIds);
    ASSERT_EQ(lstIds.size(), 4);
    EXPECT_EQ(folderRow(db, lstIds[2]), QStringLiteral("/|1|/"));
    EXPECT_EQ(folderRow(db, nId), QStringLiteral("tmp|1|/tmp"));
}

// One directory may hang under several parents. Each place has its own folder row, but the picture
// rows are shared.
TEST_F(FolderChain, ASecondPlaceGetsItsOwnRowWithTheSamePictures)
{
    const QString strPath = makeDir(QStringLiteral("shared"));
    CMountTableOverride mounts({});
    COvideraDB db(options());
    const quint64 nFirst = db.addFolderChain(strPath);
    ASSERT_NE(nFirst, 0u);
    // The pictures go in before the second place exists, so the links found there can only have
    // been copied when it was added.
    const quint64 nPicture = addPicture(db, nFirst, strPath + QStringLiteral("/a.jpg"));
    addPicture(db, nFirst, strPath + QStringLiteral("/b.jpg"));

    const quint64 nOtherParent =
        db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("Ярлыки"), QStringLiteral("/links"));
    // Starts as the opposite of the expected answer, so the check fails if addFolder leaves it
    // untouched.
    bool bExisted = true;
    const quint64 nSecond =
        db.addFolder(nOtherParent, COvideraDB::FT_DESKTOP, QStringLiteral("shared"), strPath, &bExisted);
    EXPECT_FALSE(bExisted);
    ASSERT_NE(nSecond, nFirst);
    // The same picture ids and types under both rows: links are copied, pictures are not.
    EXPECT_EQ(
        rows(db,
             QStringLiteral("SELECT IDImage, TYPE FROM FolderList WHERE IDFolder=%1 ORDER BY IDImage").arg(nSecond)),
        rows(db,
             QStringLiteral("SELECT IDImage, TYPE FROM FolderList WHERE IDFolder=%1 ORDER BY IDImage").arg(nFirst)));

    QList<quint64> lstPlaces;
    db.folderIDListByPath(strPath, lstPlaces);
    EXPECT_EQ(lstPlaces, (QList<quint64>{nFirst, nSecond}));
    std::stack<quint64> stackPlaces;
    // The list gives the older place first. The stack is filled in the same order, so popping it
    // yields the newer one first.
    db.folderIDsByPath(strPath, stackPlaces);
    EXPECT_EQ(popAll(stackPlaces), (QList<quint64>{nSecond, nFirst}));

    // Known under either parent: the row of that place, no new row.
    EXPECT_EQ(db.addFolder(nOtherParent, COvideraDB::FT_DESKTOP, QStringLiteral("x"), strPath, &bExisted), nSecond);
    EXPECT_TRUE(bExisted);
    // Asked for under the first parent, the first row comes back, so parent and path together
    // choose the place.
    EXPECT_EQ(db.addFolder(db.parentID(nFirst), COvideraDB::FT_DESKTOP, QStringLiteral("x"), strPath, &bExisted),
              nFirst);
    EXPECT_TRUE(bExisted);
    // The picture still has its first id after the second place was added.
    EXPECT_EQ(db.itemID(strPath + QStringLiteral("/a.jpg"), COvideraDB::DBI_IMAGE), nPicture);
}

TEST_F(FolderChain, ProgramFoldersWithoutPathGetABlankAndAreNeverShared)
{
    COvideraDB db(options());
    bool bExisted = true;
    const quint64 nFirst = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("Лето"), QString(), &bExisted);
    EXPECT_FALSE(bExisted);
    // Same parent, type and name, yet a second row: without a path there is nothing to recognise
    // an existing folder by.
    const quint64 nSecond = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("Лето"), QString(), &bExisted);
    EXPECT_NE(nFirst, nSecond);
    // The missing path is stored as a single space, so code that tests such a folder's path for
    // emptiness will not find it empty.
    EXPECT_EQ(folderRow(db, nFirst), QStringLiteral("Лето|2| "));
    EXPECT_EQ(db.fullPath(nFirst, COvideraDB::DBI_FOLDER), QStringLiteral(" "));
    // Another type with a path: the row with that path, wherever it hangs.
    const quint64 nFile = db.addFolder(7, COvideraDB::FT_PELTO_FILES, QStringLiteral("f"), QStringLiteral("pelto:1"));
    // Parent 2 instead of 7 makes no difference here, unlike for FT_DESKTOP, where another parent
    // means another row.
    EXPECT_EQ(db.addFolder(2, COvideraDB::FT_PELTO_FILES, QStringLiteral("g"), QStringLiteral("pelto:1"), &bExisted),
              nFile);
    EXPECT_TRUE(bExisted);
}

TEST_F(CFolderTest, ParentsOfFavouritesNeedNoStatement)
{
    COvideraDB db(options());
    const quint64 nTag = db.addFolder(4, COvideraDB::FT_KEYWORDS, QStringLiteral("кот"), QString());
    std::stack<quint64> stackChain;
    db.parentChain(nTag, stackChain);
    // The walk starts with the folder itself and ends at the program folder 4.
    EXPECT_EQ(pushedOrder(stackChain), (QList<quint64>{nTag, 4}));
    EXPECT_EQ(db.name(nTag, COvideraDB::DBI_FOLDER), QStringLiteral("кот"));
    // An unknown id gives an empty name, for folders and pictures alike.
    EXPECT_EQ(db.name(999, COvideraDB::DBI_FOLDER), QString());
    EXPECT_EQ(db.name(999, COvideraDB::DBI_IMAGE), QString());

    // From here on the stored tree cannot be read: the tag's parent becomes 0, while the parent of
    // folder 8 is still answered and so comes without a query.
    db.destroy();
    std::stack<quint64> stackFavourites;
    db.parentChain(8, stackFavourites);
    EXPECT_EQ(pushedOrder(stackFavourites), (QList<quint64>{8, 4}));
    EXPECT_EQ(db.parentID(8), 4u);
    std::stack<quint64> stackParents;
    EXPECT_EQ(db.parentIDs(8, stackParents), 1);
    EXPECT_EQ(stackParents.top(), 4u);
    EXPECT_EQ(db.parentID(nTag), 0u);
}

// Each walk has to remember the ids it has visited, or it would go round for ever.
TEST_F(CFolderTest, ALoopInADamagedTreeEndsTheWalks)
{
    COvideraDB db(options());
    const quint64 nA = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("a"), QString());
    const quint64 nB = db.addFolder(nA, COvideraDB::FT_EVENTS, QStringLiteral("b"), QString());
    // The link to folder 2 has to go first; otherwise a would have two parents and the walk up
    // could leave the loop. Afterwards a hangs under b and b under a.
    db.execW(COvideraDB::DBC_MAIN, QStringLiteral("DELETE FROM FolderTree WHERE IDChild=%1").arg(nA));
    db.linkFolders(nB, nA);
    std::stack<quint64> stackChain;
    db.parentChain(nB, stackChain);
    // From b up to a, whose parent b has been seen, so the walk stops after two ids.
    EXPECT_EQ(pushedOrder(stackChain), (QList<quint64>{nB, nA}));
    std::stack<quint64> stackSubtree;
    EXPECT_EQ(db.folderSubtree(nA, stackSubtree), 2);
}

TEST_F(CFolderTest, SubtreeHoldsTheFolderAndEveryDescendant)
{
    COvideraDB db(options());
    const quint64 nA = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("a"), QString());
    const quint64 nB = db.addFolder(nA, COvideraDB::FT_EVENTS, QStringLiteral("b"), QString());
    const quint64 nC = db.addFolder(nB, COvideraDB::FT_EVENTS, QStringLiteral("c"), QString());
    const quint64 nD = db.addFolder(nA, COvideraDB::FT_EVENTS, QStringLiteral("d"), QString());
    std::stack<quint64> stackSubtree;
    EXPECT_EQ(db.folderSubtree(nA, stackSubtree), 4);
    // The order of a subtree is not part of the check, so the ids are sorted; the folders were
    // added in ascending id order.
    QList<quint64> lstIds = popAll(stackSubtree);
    std::sort(lstIds.begin(), lstIds.end());
    EXPECT_EQ(lstIds, (QList<quint64>{nA, nB, nC, nD}));
}

// Three ways to remove: a tag alone, the pictures of a directory tree, and a directory by its
// path.
TEST_F(CFolderTest, RemovalKeepsOrTakesThePictures)
{
    COvideraDB db(options());
    // A program folder is refused and its row stays.
    EXPECT_FALSE(db.removeFolder(8));
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames WHERE ID=8")), QStringLiteral("1"));

    const QString strFolder = m_strTree + QStringLiteral("/photos");
    const quint64 nFolder = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("photos"), strFolder);
    const quint64 nSub = db.addFolder(nFolder, COvideraDB::FT_DESKTOP, QStringLiteral("sub"), strFolder + "/sub");
    const quint64 nTag = db.addFolder(4, COvideraDB::FT_KEYWORDS, QStringLiteral("море"), QString());
    const quint64 nAlbum = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("Отпуск"), QString());
    const quint64 nOther = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("other"), m_strTree + "/other");
    const quint64 nP1 = addPicture(db, nFolder, strFolder + QStringLiteral("/1.jpg"));
    const quint64 nP2 = addPicture(db, nSub, strFolder + QStringLiteral("/sub/2.jpg"));
    // The control picture: it shares the tag with the first one but lies outside the removed tree,
    // so it must survive every step.
    const quint64 nKeep = addPicture(db, nOther, m_strTree + QStringLiteral("/other/3.jpg"));
    db.addToFolder(nTag, nP1, 4);
    db.addToFolder(nAlbum, nP2, 2);
    db.addToFolder(nTag, nKeep, 4);
    db.setMetadataW(nP1, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("5"), 5);
    db.setMetadataW(nTag, COvideraDB::DBI_FOLDER, QLM::MF_AUTHOR, QStringLiteral("x"), 0);

    // A tag goes with its links and metadata; its pictures stay.
    EXPECT_TRUE(db.removeFolder(nTag));
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM Images")), QStringLiteral("3"));
    // Link, tree and metadata rows are counted separately, because each could be left behind on
    // its own.
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderList WHERE IDFolder=%1").arg(nTag)),
              QStringLiteral("0"));
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderTree WHERE IDChild=%1").arg(nTag)),
              QStringLiteral("0"));
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderMetadata WHERE IDItem=%1").arg(nTag)),
              QStringLiteral("0"));
    EXPECT_FALSE(db.folderID(strFolder) == 0);

    db.addToFolder(nTag, nP1, 4); // a stale link must go as well
    std::set<quint64> setFolders;
    EXPECT_TRUE(db.removeFolderWithImages(nFolder, &setFolders, false));
    // Besides the two directories the set names each folder that lost a picture: the tag through
    // the first picture, the album through the second. The other directory is not touched and not
    // listed.
    EXPECT_EQ(setFolders, (std::set<quint64>{nFolder, nSub, nTag, nAlbum}));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT ID FROM Images")), QStringList{QString::number(nKeep)});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT IDFolder, IDImage FROM FolderList")),
              QStringList{QStringLiteral("%1|%2").arg(nOther).arg(nKeep)});
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM Metadata WHERE IDItem=%1").arg(nP1)), QStringLiteral("0"));
    // With false as the last argument only the pictures went; the folder row is still found.
    EXPECT_EQ(db.folderID(strFolder), nFolder);

    EXPECT_TRUE(db.removeFolderByPath(strFolder));
    EXPECT_EQ(db.folderID(strFolder), 0u);
    // The subfolder goes with its parent, so a second removal of the same path finds nothing and
    // returns false.
    EXPECT_EQ(db.folderID(strFolder + "/sub"), 0u);
    EXPECT_FALSE(db.removeFolderByPath(strFolder));
    EXPECT_EQ(db.folderID(m_strTree + "/other"), nOther);
}

// One directory in two places, with a subfolder and a neighbour: the rename has to reach
// everything below the path and nothing beside it.
TEST_F(CFolderTest, RenameMovesEveryPlaceFolderAndPictureBelow)
{
    CMountTableOverride mounts({});
    COvideraDB db(options());
    CNotifyRecorder recorder;
    db.setNotifier(&recorder);
    // The quote would break a query with the path pasted in, and % and _ would act as wildcards in
    // a LIKE pattern.
    const QString strOld = makeDir(QStringLiteral("Фото 'старые'/a%b_c"));
    makeDir(QStringLiteral("Фото 'старые'/a%b_c/inner"));
    const QString strParent = m_strTree + QStringLiteral("/Фото 'старые'");
    const quint64 nFirst = db.addFolderChain(strOld);
    const quint64 nInner = db.addFolderChain(strOld + QStringLiteral("/inner"));
    const quint64 nSecond = db.addFolder(2, COvideraDB::FT_DESKTOP, QStringLiteral("a%b_c"), strOld);
    // A sibling sharing the start of the name is not below the folder.
    const quint64 nSibling = db.addFolder(db.parentID(nFirst), COvideraDB::FT_DESKTOP, QStringLiteral("a%b_cd"),
                                          strOld + QStringLiteral("d"));
    const quint64 nP1 = addPicture(db, nFirst, strOld + QStringLiteral("/1.jpg"));
    // addPicture finds the row by its path and only adds a link, so this is one picture in two
    // folders.
    addPicture(db, nSecond, strOld + QStringLiteral("/1.jpg"));
    const quint64 nP2 = addPicture(db, nInner, strOld + QStringLiteral("/inner/2.jpg"));
    // Setting up the tree may have been reported too; only the calls of the rename are of
    // interest.
    recorder.clear();

    ASSERT_TRUE(db.renameFolder(nFirst, QStringLiteral("Новое имя")));
    const QString strNew = strParent + QStringLiteral("/Новое имя");
    EXPECT_EQ(db.name(nFirst, COvideraDB::DBI_FOLDER), QStringLiteral("Новое имя"));
    EXPECT_EQ(db.name(nSecond, COvideraDB::DBI_FOLDER), QStringLiteral("Новое имя"));
    // Only the path of a subfolder changes, not its name.
    EXPECT_EQ(db.name(nInner, COvideraDB::DBI_FOLDER), QStringLiteral("inner"));
    EXPECT_EQ(db.fullPath(nFirst, COvideraDB::DBI_FOLDER), strNew);
    EXPECT_EQ(db.fullPath(nSecond, COvideraDB::DBI_FOLDER), strNew);
    EXPECT_EQ(db.fullPath(nInner, COvideraDB::DBI_FOLDER), strNew + QStringLiteral("/inner"));
    EXPECT_EQ(db.fullPath(nSibling, COvideraDB::DBI_FOLDER), strOld + QStringLiteral("d"));
    EXPECT_EQ(db.fullPath(nP1, COvideraDB::DBI_IMAGE), strNew + QStringLiteral("/1.jpg"));
    EXPECT_EQ(db.fullPath(nP2, COvideraDB::DBI_IMAGE), strNew + QStringLiteral("/inner/2.jpg"));
    QStringList lstCalls = recorder.calls();
    std::sort(lstCalls.begin(), lstCalls.end());
    // Exactly four calls: both places of the renamed folder and each picture once, even the one
    // linked twice. The inner folder is not announced.
    QStringList lstExpected{QStringLiteral("folder %1").arg(nFirst), QStringLiteral("folder %1").arg(nSecond),
                            QStringLiteral("image %1 0 0").arg(nP1), QStringLiteral("image %1 0 0").arg(nP2)};
    std::sort(lstExpected.begin(), lstExpected.end());
    EXPECT_EQ(lstCalls, lstExpected);
    // A rename that left its transaction open would hold back later commits.
    EXPECT_EQ(db.transactionLevel(), 0);
}

TEST_F(CFolderTest, RefusedRenamesChangeNothing)
{
    COvideraDB db(options());
    CNotifyRecorder recorder;
    db.setNotifier(&recorder);
    const QString strOld = m_strTree + QStringLiteral("/old");
    const quint64 nId = db.addFolder(1, COvideraDB::FT_DESKTOP, QStringLiteral("old"), strOld);
    const QString strDump = QStringLiteral("SELECT ID, Name, FullPath FROM FolderNames ORDER BY ID");
    const QStringList lstBefore = rows(db, strDump);
    // The longest name that fits, plus one. With a tree path of 40 characters this is 260 - 40 - 1
    // = 219, and 40 + 1 + 219 makes a full path of 260, which is refused; one character less is
    // accepted.
    const int nRoom = COvideraDB::MAX_PATH_LENGTH - int(m_strTree.size()) - 1;
    const struct
    {
        quint64 nId;
        QString strName;
    } cases[] = {
        {nId, QString()},
        {nId, QString(nRoom, QLatin1Char('n'))}, // 260 characters
        {nId, QStringLiteral("../../etc")},
        {nId, QStringLiteral("..")},
        {999, QStringLiteral("x")},
        {2, QStringLiteral("x")}, // a program folder has no path to follow
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(db.renameFolder(c.nId, c.strName)) << c.strName.size();
        // Compared after each case, so a refusal that had already written part of its change shows
        // up at the case that caused it.
        EXPECT_EQ(rows(db, strDump), lstBefore);
    }
    EXPECT_TRUE(recorder.calls().isEmpty());
    EXPECT_TRUE(db.renameFolder(nId, QString(nRoom - 1, QLatin1Char('n')))); // 259 characters
}

TEST_F(CFolderTest, SetFolderNameRefreshesItsPictures)
{
    COvideraDB db(options());
    CNotifyRecorder recorder;
    const quint64 nAlbum = db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("a"), QString());
    const quint64 nPicture = addPicture(db, nAlbum, QStringLiteral("/p/1.jpg"), 2);
    EXPECT_TRUE(db.setFolderName(nAlbum, QStringLiteral("б'")));
    // Set after the first renaming, so only the calls that follow are recorded.
    db.setNotifier(&recorder);
    EXPECT_FALSE(db.setFolderName(nAlbum, QString()));
    EXPECT_TRUE(db.setFolderName(nAlbum, QStringLiteral("Ёлка")));
    EXPECT_EQ(db.name(nAlbum, COvideraDB::DBI_FOLDER), QStringLiteral("Ёлка"));
    // The refused empty name leaves no call, and the accepted one reports the picture but not the
    // album itself.
    EXPECT_EQ(recorder.calls(), QStringList{QStringLiteral("image %1 0 0").arg(nPicture)});
}

TEST_F(CFolderTest, PathPrefixMatchesWholeComponentsExactly)
{
    COvideraDB db(options());
    QMap<QString, quint64> mapIds;
    // The names differ from /p/Pics by a longer ending, by case or by a LIKE wildcard; mid(3) cuts
    // off the leading /p/ to get the name.
    for (const QString& strPath : {QStringLiteral("/p/Pics"), QStringLiteral("/p/Pics/2009"),
                                   QStringLiteral("/p/Pictures"), QStringLiteral("/p/pics"), QStringLiteral("/p/Pi_s"),
                                   QStringLiteral("/p/P%"), QStringLiteral("/p/P%/x"), QStringLiteral("/q/Pics")})
        mapIds[strPath] = db.addFolder(1, COvideraDB::FT_DESKTOP, strPath.mid(3), strPath);
    // Its path lies below /p/Pics but it is an album, so no search may return it.
    db.addFolder(2, COvideraDB::FT_EVENTS, QStringLiteral("album"), QStringLiteral("/p/Pics/album"));

    // Also checks that the returned count agrees with the stack, then sorts, as the order is left
    // open.
    auto prefix = [&db](const QString& strPath)
    {
        std::stack<quint64> stackIds;
        const int nCount = db.foldersByPathPrefix(strPath, stackIds);
        QList<quint64> lstIds = popAll(stackIds);
        EXPECT_EQ(nCount, lstIds.size());
        std::sort(lstIds.begin(), lstIds.end());
        return lstIds;
    };
    EXPECT_EQ(prefix(QStringLiteral("/p/Pics")), (QList<quint64>{mapIds["/p/Pics"], mapIds["/p/Pics/2009"]}));
    EXPECT_EQ(prefix(QStringLiteral("/p/Pics/")), (QList<quint64>{mapIds["/p/Pics"], mapIds["/p/Pics/2009"]}));
    // Read as a wildcard, the underscore would also match /p/Pics.
    EXPECT_EQ(prefix(QStringLiteral("/p/Pi_s")), (QList<quint64>{mapIds["/p/Pi_s"]}));
    EXPECT_EQ(prefix(QStringLiteral("/p/P%")), (QList<quint64>{mapIds["/p/P%"], mapIds["/p/P%/x"]}));
    EXPECT_EQ(prefix(QStringLiteral("/p/PICS")), QList<quint64>());
    // A null path finds nothing; it is not taken for the root.
    EXPECT_EQ(prefix(QString()), QList<quint64>());
    // The root holds every path (and the desktop root's own path with them).
    EXPECT_TRUE(prefix(QStringLiteral("/")).contains(mapIds["/q/Pics"]));
    // All the directories added except /q/Pics; the album is left out here as well.
    EXPECT_EQ(prefix(QStringLiteral("/p")).size(), 7);
}

TEST_F(CFolderTest, QuotesPercentAndCyrillicAreStoredAndFoundExactly)
{
    COvideraDB db(options());
    // The fourth name would end the statement and drop the table if it were pasted into the SQL
    // text.
    const QString strNames[] = {QStringLiteral("/d/it's"), QStringLiteral("/d/100%"), QStringLiteral("/d/a_b"),
                                QStringLiteral("/d/Фото'; DROP TABLE FolderNames; --"), QStringLiteral("/d/ёЁ")};
    for (const QString& strPath : strNames)
    {
        const quint64 nId = db.addFolder(1, COvideraDB::FT_DESKTOP, strPath.mid(3), strPath);
        ASSERT_NE(nId, 0u) << strPath.toStdString();
        EXPECT_EQ(db.folderID(strPath), nId);
        EXPECT_EQ(db.fullPath(nId, COvideraDB::DBI_FOLDER), strPath);
        EXPECT_EQ(db.name(nId, COvideraDB::DBI_FOLDER), strPath.mid(3));
    }
    // As a pattern a%b would match the stored a_b; the next two fail only by letter case.
    EXPECT_EQ(db.folderID(QStringLiteral("/d/a%b")), 0u);
    EXPECT_EQ(db.folderID(QStringLiteral("/d/ЁЁ")), 0u);
    EXPECT_EQ(db.folderID(QStringLiteral("/d/IT'S")), 0u);
    // The ids up to 8 belong to the program folders, so five rows remain for five names, and the
    // table itself is still there.
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames WHERE ID>8")), QStringLiteral("5"));
}

TEST_F(CFolderTest, TheTrashIsTheOnlySpecialFolder)
{
    COvideraDB db(options());
    EXPECT_TRUE(db.isSpecialShellFolder(platform::shell::trashPath()));
    // A trailing slash makes no difference.
    EXPECT_TRUE(db.isSpecialShellFolder(platform::shell::trashPath() + QStringLiteral("/")));
    EXPECT_FALSE(db.isSpecialShellFolder(platform::shell::documentsPath(false)));
    EXPECT_FALSE(db.isSpecialShellFolder(QString()));
    // The trash is known by its path; its display name alone does not count.
    EXPECT_FALSE(db.isSpecialShellFolder(QStringLiteral("Корзина")));
}

TEST_F(FolderChain, ThreadsAddingOneFolderShareItsRow)
{
    const QString strPath = makeDir(QStringLiteral("together"));
    CMountTableOverride mounts({});
    COvideraDB db(options());
    // The parent is made beforehand, so the threads compete for the last row only.
    const quint64 nParent = db.addFolderChain(m_strTree);
    ASSERT_NE(nParent, 0u);
    // Each thread writes its own element and the vector does not grow meanwhile, so no lock is
    // needed; the values are read after the joins.
    std::vector<quint64> vecIds(8);
    std::vector<std::thread> vecThreads;
    for (size_t i = 0; i < vecIds.size(); ++i)
        vecThreads.emplace_back(
            [&, i]
            {
                // Eight threads with 20 calls each ask 160 times for one folder, so the lookup and
                // the insert must not be split by another thread.
                for (int k = 0; k < 20; ++k)
                    vecIds[i] = db.addFolder(nParent, COvideraDB::FT_DESKTOP, QStringLiteral("together"), strPath);
            });
    for (std::thread& thread : vecThreads)
        thread.join();
    for (const quint64 nId : vecIds)
        EXPECT_EQ(nId, vecIds[0]);
    QList<quint64> lstPlaces;
    db.folderIDListByPath(strPath, lstPlaces);
    // Equal ids alone would not show a surplus row that no thread kept; the list by path does.
    EXPECT_EQ(lstPlaces, QList<quint64>{vecIds[0]});
}
