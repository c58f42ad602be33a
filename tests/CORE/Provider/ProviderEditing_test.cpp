// Creating, renaming and removing file-system folders, tags and albums, and pictures dropped onto
// folders, over the process's catalogue and real directories.

#include <QElapsedTimer>
#include <QFile>

#include "../DB/CatalogFixture.h"
#include "EditingFixture.h"
#include "platform/MountTable.h"
#include "support/AlbumDialogDouble.h"
#include "support/MetadataFixtures.h"

using namespace tz::test;

namespace
{
using ProviderEditingTest = CEditingTest;
// The first name tried for a new folder; when it is taken, " (2)", " (3)" and so on are appended.
const QString c_strNew = QStringLiteral("Новая папка");
} // namespace

TEST_F(ProviderEditingTest, WhileAnotherProgramHoldsTheCatalogueNoFolderTagOrAlbumIsMadeAndTheUserHearsIt)
{
    const quint64 nParent = folder(QStringLiteral("held"));
    // The parent alone decides what createFolder() makes: a directory under a file-system folder,
    // a tag under the tag root, an album under the album root.
    struct SCase
    {
        const char* szWhat;
        FolderItemContainer parent;
    };
    const QList<SCase> lstCases{{"a folder", folderItem(nParent)},
                                {"a tag", provider().rootFolders(COvideraDB::FT_KEYWORDS)},
                                {"an album", provider().rootFolders(COvideraDB::FT_EVENTS)}};
    CAlbumDialogDouble dialog;
    dialog.strName = QStringLiteral("held_Альбом");
    // The dialog is captured by value, and each call gives away a fresh copy of it, so every album
    // request finds the name already filled in.
    provider().setAlbumDialogFactory([dialog](const QList<quint64>&, QWidget*)
                                     { return std::make_unique<CAlbumDialogDouble>(dialog); });
    // The collector is set up before the catalogue is taken, so that the messages of the first
    // request are caught as well.
    CToldTexts told(db());
    CHeldCatalogue held;
    ASSERT_TRUE(held.isHeld());
    // The rows are counted through the holder's own connection, which can read while the catalogue
    // is held.
    CRawConnection& other = held.connection();
    const QString strFolderCount = QStringLiteral("SELECT count(*) FROM FolderNames");
    const QString strFoldersBefore = other.value(strFolderCount);

    // Each request waits the GUI thread's bound, not the workers' budget, and makes nothing: no directory,
    // no row, nothing shown or waiting to be made later.
    for (const SCase& c : lstCases)
    {
        QElapsedTimer timer;
        timer.start();
        // The result is true here as well as in the second pass, where the items are really made.
        // It does not tell the caller that something was created; the checks after the loop do.
        EXPECT_TRUE(provider().createFolder(c.parent, nullptr)) << c.szWhat;
        EXPECT_LT(timer.elapsed(), 30000) << c.szWhat;
        // A write left in the queue would create the item later, after the user was told that it
        // failed.
        EXPECT_EQ(db().queuedWrites(), 0) << c.szWhat;
    }
    EXPECT_TRUE(m_lstSelections.isEmpty());
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("held/") + c_strNew)));
    const QStringList lstTold = told.texts();
    EXPECT_FALSE(lstTold.isEmpty());
    // filter() keeps the texts that contain the message, so equal sizes mean that nothing else was
    // told.
    EXPECT_EQ(lstTold.filter(QStringLiteral("Каталог занят другой программой. Повторите позже.")).size(),
              lstTold.size())
        << lstTold.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(held.release(false));
    // Counted after the release and before the second pass: a row written late by one of the
    // refused requests would show here.
    EXPECT_EQ(other.value(strFolderCount), strFoldersBefore);

    // Once the other program has let go, the same requests make and show each.
    for (const SCase& c : lstCases)
        EXPECT_TRUE(provider().createFolder(c.parent, nullptr)) << c.szWhat;
    // The selections come in the order of lstCases, which the indexes below rely on.
    ASSERT_EQ(m_lstSelections.size(), 3);
    EXPECT_EQ(m_lstSelections[0].nFolderId, db().folderID(path(QStringLiteral("held/") + c_strNew)));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("held/") + c_strNew)).isDir());
    EXPECT_EQ(db().folderType(m_lstSelections[1].nFolderId), int(COvideraDB::FT_KEYWORDS));
    // The album is looked up by the name the dialog supplied.
    EXPECT_EQ(m_lstSelections[2].nFolderId, db().findEvent(QStringLiteral("held_Альбом")));
}

TEST_F(ProviderEditingTest, ANewFolderTakesTheNextFreeNameOnDiskAndInTheCatalogue)
{
    const quint64 nParent = folder(QStringLiteral("create"));
    folder(QStringLiteral("create/") + c_strNew);
    // This directory is made on disk only, with no row. A search through the catalogue alone would
    // settle on " (2)"; the new folder must skip it and become " (3)".
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("create/") + c_strNew + QStringLiteral(" (2)"))));
    const FolderItemContainer parent = folderItem(nParent);
    ASSERT_FALSE(parent.isEmpty());

    EXPECT_TRUE(provider().createFolder(parent, nullptr));
    const QString strNew = path(QStringLiteral("create/") + c_strNew + QStringLiteral(" (3)"));
    EXPECT_TRUE(QFileInfo(strNew).isDir());
    const quint64 nNew = db().folderID(strNew);
    EXPECT_NE(nNew, 0u);
    EXPECT_EQ(db().name(nNew, COvideraDB::DBI_FOLDER), c_strNew + QStringLiteral(" (3)"));
    // The parent's stored modification time reads "0" afterwards and not the time of its
    // directory. Removing a folder leaves its parent in the same state.
    EXPECT_EQ(db().folderMetadata(nParent, QLM::MF_MODIFIED), QStringLiteral("0"));
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(m_lstSelections[0].nFolderId, nNew);
    // A new folder is selected with its name open for editing, unlike a renamed one.
    EXPECT_TRUE(m_lstSelections[0].bStartEditor);
}

TEST_F(ProviderEditingTest, ANewTagTakesTheNextFreeNumber)
{
    // Tags count differently from directories: the bare name comes first, then "_1", so with both
    // taken the next is "_2".
    db().addKeyword(QStringLiteral("Новая метка"));
    db().addKeyword(QStringLiteral("Новая метка_1"));
    EXPECT_TRUE(provider().createFolder(provider().rootFolders(COvideraDB::FT_KEYWORDS), nullptr));
    const quint64 nTag = db().findKeyword(QStringLiteral("Новая метка_2"));
    EXPECT_NE(nTag, 0u);
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_EQ(m_lstSelections[0].nFolderId, nTag);
    EXPECT_TRUE(m_lstSelections[0].bStartEditor);
    // Calendar folders get no children.
    EXPECT_FALSE(provider().createFolder(provider().rootFolders(COvideraDB::FT_CALENDAR), nullptr));
}

TEST_F(ProviderEditingTest, RenamingAFolderTrimsAndRefusesWhatChangesNothing)
{
    const quint64 nFolder = folder(QStringLiteral("rename/Старое"));
    const FolderItemContainer item = folderItem(nFolder);
    ASSERT_FALSE(item.isEmpty());
    // The present name, an empty one and one of blanks, which is empty once trimmed, are refused
    // silently: no message, no new selection.
    for (const QString& strName : {QStringLiteral("Старое"), QString(), QStringLiteral("   ")})
        EXPECT_FALSE(provider().renameFolder(item, strName)) << qPrintable(strName);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_TRUE(m_lstSelections.isEmpty());

    // The outer blanks are cut before the move, so both the directory and the row end up with the
    // bare name.
    EXPECT_TRUE(provider().renameFolder(item, QStringLiteral("  Новое  ")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("rename/Новое"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("rename/Старое"))));
    // The id stays the same through a rename; only the path behind it changes.
    EXPECT_EQ(db().fullPath(nFolder, COvideraDB::DBI_FOLDER), path(QStringLiteral("rename/Новое")));
    ASSERT_EQ(m_lstSelections.size(), 1);
    // The renamed folder is selected again, but there is nothing left to edit.
    EXPECT_FALSE(m_lstSelections[0].bStartEditor);
}

TEST_F(ProviderEditingTest, RenamingOntoATakenNameShowsTheMessageAndReopensTheEditor)
{
    const quint64 nFolder = folder(QStringLiteral("taken/Один"));
    // An empty directory is taken too: a plain rename would silently replace it.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("taken/Два"))));
    const FolderItemContainer item = folderItem(nFolder);
    EXPECT_FALSE(provider().renameFolder(item, QStringLiteral("Два")));
    // A recorded box reads "title|text".
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Внимание|Директория с таким именем уже существует, "
                                                     "пожалуйста, задайте другое имя")});
    ASSERT_EQ(m_lstSelections.size(), 1);
    // The editor opens again on the old folder, so the user can try another name at once.
    EXPECT_TRUE(m_lstSelections[0].bStartEditor);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("taken/Один"))).isDir());

    // A name is one path component: it never moves the folder elsewhere.
    m_lstBoxes.clear();
    // The directory "Два" exists, so a plain move to "Два/Три" would succeed and carry the folder
    // into it. The name is refused with the general failure message instead of the one about a
    // taken name.
    EXPECT_FALSE(provider().renameFolder(item, QStringLiteral("Два/Три")));
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral(
                              "Сообщение|Не удалось переименовать директорию, возможно стоит защита от записи")});
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("taken/Один"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("taken/Два/Три"))));
}

TEST_F(ProviderEditingTest, AFailedMoveShowsTheMessage)
{
    const quint64 nFolder = folder(QStringLiteral("failed/Папка"));
    const FolderItemContainer item = folderItem(nFolder);
    // The directory went away behind the catalogue's back: the move fails.
    ASSERT_TRUE(QDir(path(QStringLiteral("failed/Папка"))).removeRecursively());
    EXPECT_FALSE(provider().renameFolder(item, QStringLiteral("Другая")));
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral(
                              "Сообщение|Не удалось переименовать директорию, возможно стоит защита от записи")});
    // The row keeps its old path when the move fails, since the catalogue may follow only a rename
    // that happened on disk.
    EXPECT_EQ(db().fullPath(nFolder, COvideraDB::DBI_FOLDER), path(QStringLiteral("failed/Папка")));
}

TEST_F(ProviderEditingTest, RenamingATagReplacesCommasRefusesATakenNameAndRewritesItsPictures)
{
    const quint64 nImage = picture(QString(), QStringLiteral("tagrename.jpg"));
    tag(nImage, QStringLiteral("tr_old"));
    const quint64 nTag = db().findKeyword(QStringLiteral("tr_old"));
    // A second tag holds the name that the first rename asks for.
    db().addKeyword(QStringLiteral("tr_other"));
    const FolderItemContainer item = tagItem(nTag);

    EXPECT_FALSE(provider().renameFolder(item, QStringLiteral("tr_other")));
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral(
                              "Внимание|Метка с таким именем уже существует, пожалуйста, задайте другое имя")});
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_TRUE(m_lstSelections[0].bStartEditor);
    // The tag's own name is refused as well, as a rename that changes nothing.
    EXPECT_FALSE(provider().renameFolder(item, QStringLiteral("tr_old")));

    // Emptied so that the count below covers the successful rename alone.
    m_lstSelections.clear();
    EXPECT_TRUE(provider().renameFolder(item, QStringLiteral("tr_a,b")));
    // The comma is replaced by a space, "tr_a,b" becoming "tr_a b", and the file below must carry
    // the same text as the catalogue.
    EXPECT_EQ(db().name(nTag, COvideraDB::DBI_FOLDER), QStringLiteral("tr_a b"));
    ASSERT_TRUE(keywordsWritten());
    EXPECT_EQ(iptcKeywords(path(QStringLiteral("tagrename.jpg"))), QList<QByteArray>{"tr_a b"});
    ASSERT_EQ(m_lstSelections.size(), 1);
    EXPECT_FALSE(m_lstSelections[0].bStartEditor);
}

TEST_F(ProviderEditingTest, RemovingATagRewritesItsPicturesAndRemovingAnAlbumNoFile)
{
    const quint64 nImage = picture(QString(), QStringLiteral("rm.jpg"));
    tag(nImage, QStringLiteral("rm_keep"));
    tag(nImage, QStringLiteral("rm_drop"));
    // Both keywords go into the file first, so the missing "rm_drop" at the end shows a real
    // rewrite.
    db().writeKeywords(nImage);
    const QString strFile = path(QStringLiteral("rm.jpg"));
    const quint64 nTag = db().findKeyword(QStringLiteral("rm_drop"));
    const FolderItemContainer tagRoot = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    // removeFolder() answers 0 when it went ahead and 1 when it refused or the user declined.
    EXPECT_EQ(provider().removeFolder(tagRoot, tagItem(nTag)), 0);
    EXPECT_EQ(db().findKeyword(QStringLiteral("rm_drop")), 0u);
    ASSERT_TRUE(keywordsWritten());
    EXPECT_EQ(iptcKeywords(strFile), QList<QByteArray>{"rm_keep"});

    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("rm_album"));
    provider().addToAlbum(nAlbum, {nImage});
    // Taken after the picture was linked to the album, so the comparison covers only what removing
    // the album does.
    const QByteArray baBefore = fileBytes(strFile);
    EXPECT_EQ(provider().removeFolder(provider().rootFolders(COvideraDB::FT_EVENTS), albumItem(nAlbum)), 0);
    EXPECT_FALSE(db().folderExists(nAlbum));
    EXPECT_EQ(fileBytes(strFile), baBefore);
    // Removing an album takes away the links, not the pictures in it.
    EXPECT_TRUE(isCatalogued(nImage));
}

TEST_F(ProviderEditingTest, FavouritesCalendarFoldersAndFoldersGoneFromTheDiskAreRefused)
{
    const FolderItemContainer tagRoot = provider().rootFolders(COvideraDB::FT_KEYWORDS);
    // Favourites is listed among the tags but cannot be removed like one.
    EXPECT_EQ(provider().removeFolder(tagRoot, provider().folderItem(COvideraDB::FT_FAVORITES, tagRoot)), 1);
    EXPECT_TRUE(db().folderExists(COvideraDB::FT_FAVORITES));
    const FolderItemContainer calendar = provider().rootFolders(COvideraDB::FT_CALENDAR);
    // No row 12345 exists; the calendar parent is enough for the refusal.
    EXPECT_EQ(provider().removeFolder(calendar, provider().folderItem(12345, calendar)), 1);

    const quint64 nImage = picture(QStringLiteral("vanished"), QStringLiteral("v.jpg"));
    const quint64 nFolder = db().folderID(path(QStringLiteral("vanished")));
    const FolderItemContainer item = folderItem(nFolder);
    // The rows were made while the directory existed, and then it disappears outside the program.
    // That is no reason to forget its contents: the removal is refused, and the folder and its
    // picture stay catalogued.
    ASSERT_TRUE(QDir(path(QStringLiteral("vanished"))).removeRecursively());
    EXPECT_EQ(provider().removeFolder(item->parent(), item), 1);
    EXPECT_TRUE(db().folderExists(nFolder));
    EXPECT_TRUE(isCatalogued(nImage));
}

TEST_F(ProviderEditingTest, RemovingAFolderDeletesItFromTheDiskWithItsPictures)
{
    // The picture lies one level down, so the removal has to reach the rows of the subfolder too.
    const quint64 nImage = picture(QStringLiteral("remove/sub"), QStringLiteral("p.jpg"));
    tag(nImage, QStringLiteral("rf_tag"));
    const quint64 nFolder = db().folderID(path(QStringLiteral("remove")));
    const quint64 nSub = db().folderID(path(QStringLiteral("remove/sub")));
    const FolderItemContainer item = folderItem(nFolder);
    EXPECT_EQ(provider().removeFolder(item->parent(), item), 0);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("remove"))));
    // In the trash, whole, and nobody was asked.
    EXPECT_EQ(m_lstTrashed, QStringList{path(QStringLiteral("remove"))});
    // The directory was moved as one piece, so the inner structure is found again under the trash.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral(".trash/remove/sub/p.jpg"))));
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_FALSE(isCatalogued(nImage));
    EXPECT_FALSE(db().folderExists(nFolder));
    EXPECT_FALSE(db().folderExists(nSub));
    // As after creating a folder, the parent's stored modification time reads "0".
    EXPECT_EQ(db().folderMetadata(item->parent()->id(), QLM::MF_MODIFIED), QStringLiteral("0"));
}

// Without a trash the user is asked: "No" leaves the folder, its pictures and their tags as they were;
// "Yes" deletes it for good.
TEST_F(ProviderEditingTest, WithoutATrashTheUserDecidesOnADeletionForGood)
{
    // From here on the fixture offers no trash, and m_eAnswer is what the user replies to the
    // question box.
    m_bTrash = false;
    const quint64 nImage = picture(QStringLiteral("notrash/sub"), QStringLiteral("p.jpg"));
    tag(nImage, QStringLiteral("nt_tag"));
    const quint64 nFolder = db().folderID(path(QStringLiteral("notrash")));
    const FolderItemContainer item = folderItem(nFolder);
    m_eAnswer = QMessageBox::No;
    // A "No" counts as a refusal, with the same result 1 as a folder that may not be removed.
    EXPECT_EQ(provider().removeFolder(item->parent(), item), 1);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    // The question has to mention the trash, so that the user knows the deletion cannot be undone
    // from there.
    EXPECT_TRUE(m_lstBoxes[0].contains(QStringLiteral("корзину"))) << qPrintable(m_lstBoxes[0]);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("notrash/sub/p.jpg"))));
    EXPECT_TRUE(isCatalogued(nImage));
    EXPECT_TRUE(db().folderExists(nFolder));
    EXPECT_EQ(provider().imageKeywords(nImage), QStringList{QStringLiteral("nt_tag")});

    m_eAnswer = QMessageBox::Yes;
    EXPECT_EQ(provider().removeFolder(item->parent(), item), 0);
    // The question is asked again for the second attempt; the earlier "No" is not remembered.
    EXPECT_EQ(m_lstBoxes.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("notrash"))));
    EXPECT_FALSE(isCatalogued(nImage));
    EXPECT_FALSE(db().folderExists(nFolder));
}

TEST_F(ProviderEditingTest, ADeletionThatStopsPartWayKeepsWhatIsStillOnDisk)
{
    // A dot file is never listed by the deletion, so its directory cannot be removed.
    QList<quint64> lstImages;
    // Eight pictures in all: four directly in "partial" and one in each of sub0 to sub3, so the
    // deletion has both files and directories to get through before or after it meets the hidden
    // file.
    for (int i = 0; i < 4; ++i)
    {
        lstImages << picture(QStringLiteral("partial"), QStringLiteral("a%1.jpg").arg(i));
        tag(lstImages.last(), QStringLiteral("pw_tag"));
        lstImages << picture(QStringLiteral("partial/sub%1").arg(i), QStringLiteral("b.jpg"));
        tag(lstImages.last(), QStringLiteral("pw_tag"));
    }
    QFile hidden(path(QStringLiteral("partial/sub0/.hidden")));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    const quint64 nFolder = db().folderID(path(QStringLiteral("partial")));
    const quint64 nSub0 = db().folderID(path(QStringLiteral("partial/sub0")));
    const FolderItemContainer item = folderItem(nFolder);
    // No trash, and the user chose to delete for good.
    m_bTrash = false;
    m_eAnswer = QMessageBox::Yes;
    // The result is 0 although sub0 cannot go. A caller learns what was left only from the disk
    // and the catalogue.
    EXPECT_EQ(provider().removeFolder(item->parent(), item), 0);

    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("partial/sub0"))));
    // A directory with something left in it cannot be removed, so the parent's row stays along
    // with that of sub0.
    EXPECT_TRUE(db().folderExists(nFolder));
    EXPECT_TRUE(db().folderExists(nSub0));
    // No order of deletion is assumed. Whichever pictures went, each one must be gone from the
    // catalogue or still have its file, its row and its tag.
    for (const quint64 nImage : std::as_const(lstImages))
    {
        const QString strFile = db().fullPath(nImage, COvideraDB::DBI_IMAGE);
        if (strFile.isEmpty())
            continue; // gone from the disk and so from the catalogue
        EXPECT_TRUE(QFileInfo::exists(strFile)) << qPrintable(strFile);
        EXPECT_EQ(provider().imageKeywords(nImage), QStringList{QStringLiteral("pw_tag")});
    }
    for (int i = 0; i < 4; ++i)
    {
        const QString strSub = path(QStringLiteral("partial/sub%1").arg(i));
        // For each subfolder, removed or not, the disk and the catalogue have to agree; folderID()
        // gives 0 for a path with no row.
        EXPECT_EQ(QFileInfo::exists(strSub), db().folderID(strSub) != 0) << qPrintable(strSub);
    }
}

TEST_F(ProviderEditingTest, NoNewFolderWhenItsPathWouldPassTheLimit)
{
    // The padding makes the first candidate path exactly 261 characters, then 258 with the first one taken.
    for (const int nFirstLength : {261, 258})
    {
        const QString strLevel = QStringLiteral("limit%1").arg(nFirstLength);
        // The 2 is for the slashes around the padding, and the new name has 11 characters. With a
        // level path of 60 characters, 261 - 60 - 2 - 11 leaves 188 of padding, and 60 + 1 + 188 +
        // 1 + 11 is 261 again.
        const int nPad = nFirstLength - int(path(strLevel).size()) - 2 - int(c_strNew.size());
        // The padding depends on how long the test's own directory path is; a longer one would
        // leave no room for it.
        ASSERT_GT(nPad, 0);
        const QString strRelative = strLevel + QLatin1Char('/') + QString(nPad, QLatin1Char('p'));
        const quint64 nParent = folder(strRelative);
        ASSERT_NE(nParent, 0u);
        const QString strFirst = path(strRelative) + QLatin1Char('/') + c_strNew;
        ASSERT_EQ(strFirst.size(), nFirstLength);
        // Where the bare name fits the limit, it is taken, so the next candidate decides: " (2)"
        // adds 4 characters and turns 258 into 262.
        if (nFirstLength <= COvideraDB::MAX_PATH_LENGTH)
        {
            ASSERT_TRUE(QDir().mkpath(strFirst));
        }
        // The listing before and after must match, so that a refused request leaves no directory
        // behind, under whatever name.
        const QStringList lstBefore = QDir(path(strRelative)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_FALSE(provider().createFolder(folderItem(nParent), nullptr)) << nFirstLength;
        EXPECT_EQ(QDir(path(strRelative)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), lstBefore);
    }
    EXPECT_TRUE(m_lstSelections.isEmpty());
}

TEST_F(ProviderEditingTest, RootsPseudoFoldersAndWholeVolumesAreNeitherRenamedNorRemoved)
{
    const quint64 nVolume = folder(QStringLiteral("volume"));
    const quint64 nInner = folder(QStringLiteral("volume/inner"));
    // The test's folder stands for a mounted volume: should a guard fail, only the test's files go.
    const auto mount = [](const QString& strRoot, const QString& strSource)
    {
        platform::SMount oMount;
        oMount.strRoot = strRoot;
        oMount.strFsType = QStringLiteral("ext4");
        oMount.strSource = strSource;
        return oMount;
    };
    // Two mounts are enough: the root directory, and the test's folder as a volume of its own.
    const QList<platform::SMount> lstMounts = {mount(QStringLiteral("/"), QStringLiteral("/dev/sda1")),
                                               mount(path(QStringLiteral("volume")), QStringLiteral("/dev/sdb1"))};
    platform::setMountTableSource([lstMounts] { return lstMounts; });
    // The mount table source is shared by the whole process. The destructor resets it even when a
    // failed ASSERT leaves the test early, so later tests do not see these mounts.
    struct SRestore
    {
        ~SRestore() { platform::setMountTableSource({}); }
    } restore;
    // The chain runs from the desktop root down to the folder itself: the last item is "inner",
    // the one before it the volume.
    const QList<FolderItemContainer> lstChain = provider().chainToFolder(nInner);
    // The indexes 0 to 2 and size() - 2 below need at least this many items.
    ASSERT_GE(lstChain.size(), 4);
    const FolderItemContainer volume = lstChain.at(lstChain.size() - 2);
    ASSERT_EQ(volume->id(), nVolume);
    // The desktop root, the computer, "/" and the volume.
    for (const FolderItemContainer& fixed : {lstChain.at(0), lstChain.at(1), lstChain.at(2), volume})
    {
        FolderItemContainer folder = fixed;
        EXPECT_FALSE(folder->canDelete()) << folder->id();
        EXPECT_FALSE(provider().renameFolder(folder, QStringLiteral("Другое"))) << folder->id();
    }
    // canDelete() only tells the answer in advance; removeFolder() has to refuse the volume by
    // itself as well.
    EXPECT_EQ(provider().removeFolder(volume->parent(), volume), 1);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("volume/inner"))).isDir());
    EXPECT_TRUE(db().folderExists(nVolume));
    FolderItemContainer inner = lstChain.last();
    // The ban ends at the volume: an ordinary folder directly inside it can be deleted.
    EXPECT_TRUE(inner->canDelete());

    // The album and tag roots are rows with names, so their stored names are compared to show that
    // the refused rename wrote nothing.
    for (const int nType : {COvideraDB::FT_EVENTS, COvideraDB::FT_KEYWORDS})
    {
        FolderItemContainer root = provider().rootFolders(nType);
        const QString strName = db().name(quint64(nType), COvideraDB::DBI_FOLDER);
        EXPECT_FALSE(root->canDelete()) << nType;
        EXPECT_FALSE(provider().renameFolder(root, QStringLiteral("Другое"))) << nType;
        EXPECT_EQ(db().name(quint64(nType), COvideraDB::DBI_FOLDER), strName);
    }
    // None of these refusals shows a message.
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}
