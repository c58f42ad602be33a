// Network folders, the expand-arrow test and the default folder.

#include <QFile>

#include <gtest/gtest.h>

#include "FolderFixture.h"
#include "platform/ShellNamespace.h"
#include "tools/WinUtils.h"

using tz::test::CFolderTest;
using tz::test::CMountTableOverride;
using tz::test::localMount;
using tz::test::networkMount;
using tz::test::pushedOrder;

namespace
{
// Builds folder chains for mounted shares and for //server paths and checks that they hang below
// the network folder, the row whose FullPath is this constant. It also checks which paths count as
// network paths, when a folder shows an expand arrow and which folder is the default.
// CMountTableOverride stands in for the system's mount table, so it is set up before the catalogue
// is used and the machine's real mounts do not matter. Local folders are made on disk, while the
// network cases partly use paths that do not exist.
const QString c_strNetwork = QStringLiteral("::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}");

// Puts a file where a special folder should be, so that the folder cannot be made; restores it after.
class CBlockedFolder
{
public:
    // A directory and a file cannot share a name, so the directory goes first, with its contents.
    // Opening for writing then creates an empty file, on which making the folder fails.
    explicit CBlockedFolder(const QString& strPath) : m_strPath(strPath)
    {
        QDir(strPath).removeRecursively();
        QFile file(strPath);
        file.open(QIODevice::WriteOnly);
    }
    // The folder comes back empty; what it held before is not kept.
    ~CBlockedFolder()
    {
        QFile::remove(m_strPath);
        QDir().mkpath(m_strPath);
    }

private:
    QString m_strPath;
};
} // namespace

class NetworkFolders : public CFolderTest
{
protected:
    // Every level from the network folder down, as "Name|FullPath".
    QStringList chain(COvideraDB& db, quint64 nId)
    {
        // parentChain leaves the outermost level on top, so popping lists the desktop first and
        // nId last.
        std::stack<quint64> stackChain;
        db.parentChain(nId, stackChain);
        QStringList lstLevels;
        for (; !stackChain.empty(); stackChain.pop())
            lstLevels << rows(
                             db,
                             QStringLiteral("SELECT Name, FullPath FROM FolderNames WHERE ID=%1").arg(stackChain.top()))
                             .join(';');
        return lstLevels;
    }
};

TEST_F(NetworkFolders, AMountedShareHangsUnderTheNetworkFolder)
{
    const QString strShare = makeDir(QStringLiteral("nas"));
    makeDir(QStringLiteral("nas/photos/2009"));
    CMountTableOverride mounts({localMount(m_strTree), networkMount(strShare)});
    COvideraDB db(options());
    const QString strRows = QStringLiteral("SELECT count(*) FROM FolderNames");

    // "2009/../." cancels itself out, so the chain ends at "photos" and no row is made for 2009
    // although that folder exists.
    const quint64 nId = db.addFolderChain(strShare + QStringLiteral("/photos/2009/../."));
    ASSERT_NE(nId, 0u);
    const QString strDesktop = rows(db, QStringLiteral("SELECT Name, FullPath FROM FolderNames WHERE ID=1")).join(';');
    EXPECT_EQ(chain(db, nId),
              (QStringList{strDesktop, QStringLiteral("Сеть|") + c_strNetwork, QStringLiteral("nas|") + strShare,
                           QStringLiteral("photos|") + strShare + QStringLiteral("/photos")}));
    // The share lies inside a local mount, but its chain starts at the share, so the folders above
    // it on the disk get no rows.
    EXPECT_EQ(db.folderID(m_strTree), 0u);
    EXPECT_EQ(db.networkFolderID(), db.parentID(db.parentID(nId)));
    const QString strCount = value(db, strRows);
    // A trailing slash names the same folder. This call and the next must find the existing rows;
    // the row count taken before them shows that none was added.
    EXPECT_EQ(db.addFolderChain(strShare + QStringLiteral("/photos/")), nId);
    EXPECT_EQ(db.addNetworkFolderChain(strShare), db.parentID(nId));
    EXPECT_EQ(value(db, strRows), strCount);
}

TEST_F(NetworkFolders, AShareAloneMakesOneRow)
{
    const QString strShare = makeDir(QStringLiteral("nas"));
    CMountTableOverride mounts({networkMount(strShare, QStringLiteral("nfs4"))});
    COvideraDB db(options());
    const QString strBefore = value(db, QStringLiteral("SELECT count(*) FROM FolderNames"));
    const quint64 nId = db.addFolderChain(strShare + QStringLiteral("/"));
    ASSERT_NE(nId, 0u);
    EXPECT_EQ(db.fullPath(nId, COvideraDB::DBI_FOLDER), strShare);
    // Two rows are added: the share and the network folder above it. The folders that lead to the
    // share on the disk add nothing.
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames")).toInt(), strBefore.toInt() + 2);
}

TEST_F(NetworkFolders, ServerPathsStartAtTheShare)
{
    // With no mounts at all, the leading "//" is what makes these paths network paths.
    CMountTableOverride mounts({});
    COvideraDB db(options());
    const quint64 nPhotos = db.addNetworkFolderChain(QStringLiteral("//server/share/photos/"));
    ASSERT_NE(nPhotos, 0u);
    EXPECT_EQ(db.fullPath(nPhotos, COvideraDB::DBI_FOLDER), QStringLiteral("//server/share/photos"));
    EXPECT_EQ(db.name(nPhotos, COvideraDB::DBI_FOLDER), QStringLiteral("photos"));
    const quint64 nShare = db.parentID(nPhotos);
    EXPECT_EQ(db.fullPath(nShare, COvideraDB::DBI_FOLDER), QStringLiteral("//server/share"));
    EXPECT_EQ(db.parentID(nShare), db.networkFolderID());
    // The chain for //server/share/photos starts at the share, so the server alone has no row. It
    // gets one below, when it is asked for by itself, directly under the network folder.
    EXPECT_EQ(db.folderID(QStringLiteral("//server")), 0u);

    EXPECT_EQ(db.addNetworkFolderChain(QStringLiteral("//server/share/x/../photos/.")), nPhotos);
    const quint64 nServer = db.addNetworkFolderChain(QStringLiteral("//server"));
    EXPECT_EQ(db.fullPath(nServer, COvideraDB::DBI_FOLDER), QStringLiteral("//server"));
    EXPECT_EQ(db.parentID(nServer), db.networkFolderID());
    // Nothing usable is left of the first three once separators and ".." are taken away; the
    // fourth is a local path and the last is empty. None of them may produce a row id.
    for (const QString& strBad : {QStringLiteral("//"), QStringLiteral("///"), QStringLiteral("//.."),
                                  QStringLiteral("/local/path"), QString()})
        EXPECT_EQ(db.addNetworkFolderChain(strBad), 0u) << strBad.toStdString();
    // A server path never reaches the disk, so the chain from a path does not make it.
    EXPECT_EQ(db.addFolderChain(QStringLiteral("//server/share/photos")), 0u);

    EXPECT_TRUE(db.isNetworkName(c_strNetwork));
    // The name is compared exactly: the same identifier in lower case is not the network folder.
    EXPECT_FALSE(db.isNetworkName(c_strNetwork.toLower()));
    EXPECT_FALSE(db.isNetworkName(QString()));
}

TEST_F(NetworkFolders, NetworkPathsAreKnownFromTheTableAlone)
{
    // This folder is not created, so an answer that needed the disk would come out wrong.
    const QString strShare = m_strTree + QStringLiteral("/never/made");
    CMountTableOverride mounts({networkMount(strShare), localMount(strShare + QStringLiteral("/usb")),
                                networkMount(m_strTree + QStringLiteral("/ssh"), QStringLiteral("fuse.sshfs")),
                                networkMount(m_strTree + QStringLiteral("/fuse"), QStringLiteral("fuse"))});
    // The deepest mount decides: /usb is local though it lies inside the share. A path ending in
    // "made2" starts with the share's text but is a different folder, so whole path components
    // must match. "/../made/c" leads back into the share and counts. Of the FUSE types,
    // "fuse.sshfs" is a network one and plain "fuse" is not.
    const struct
    {
        QString strPath;
        bool bNetwork;
    } cases[] = {
        {QStringLiteral("//host/x"), true},
        {strShare, true},
        {strShare + QStringLiteral("/a/b"), true},
        {strShare + QStringLiteral("/../made/c"), true},
        {strShare + QStringLiteral("2"), false},
        {strShare + QStringLiteral("/usb/x"), false},
        {m_strTree + QStringLiteral("/ssh/y"), true},
        {m_strTree + QStringLiteral("/fuse/y"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("relative/never/made"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_isNetworkPath(c.strPath), c.bNetwork) << c.strPath.toStdString();

    COvideraDB db(options());
    // Neither exists: a network path shows the arrow without being asked.
    EXPECT_TRUE(db.hasSubfolders(strShare + QStringLiteral("/a")));
    EXPECT_TRUE(db.hasSubfolders(QStringLiteral("//host/share")));
    EXPECT_EQ(COvideraDB::shellDisplayName(strShare + QStringLiteral("/a")), QStringLiteral("a"));
}

TEST_F(CFolderTest, ExpandArrowNeedsARealSubfolder)
{
    CMountTableOverride mounts({});
    COvideraDB db(options());
    const QString strFolder = makeDir(QStringLiteral("arrow"));
    EXPECT_FALSE(db.hasSubfolders(strFolder));
    makeDir(QStringLiteral("arrow/.hidden"));
    QFile(strFolder + QStringLiteral("/file.jpg")).open(QIODevice::WriteOnly);
    // The link points to a real directory and still does not count as a subfolder, nor do the
    // hidden directory and the file beside it.
    QFile::link(m_strTree, strFolder + QStringLiteral("/link"));
    EXPECT_FALSE(db.hasSubfolders(strFolder));
    makeDir(QStringLiteral("arrow/sub"));
    EXPECT_TRUE(db.hasSubfolders(strFolder));
    EXPECT_FALSE(db.hasSubfolders(strFolder + QStringLiteral("/file.jpg")));
    EXPECT_FALSE(db.hasSubfolders(strFolder + QStringLiteral("/missing")));
    EXPECT_TRUE(db.hasSubfolders(platform::shell::internetCachePath(false)));
    EXPECT_TRUE(db.hasSubfolders(platform::shell::computerParsingName()));
}

TEST_F(CFolderTest, DefaultFolderIsPicturesThenDocumentsThenTheDesktop)
{
    CMountTableOverride mounts({});
    const QString strPictures = platform::shell::picturesPath(false);
    const QString strDocuments = platform::shell::documentsPath(false);
    ASSERT_FALSE(strPictures.isEmpty());
    {
        COvideraDB db(options());
        // The blockers stand in an inner scope, so both special folders are directories again
        // before the second catalogue opens.
        CBlockedFolder pictures(strPictures);
        // With a file in the place of the pictures folder, the choice falls to documents; asking
        // again must give the same row.
        const quint64 nDocuments = db.defaultFolderID();
        EXPECT_EQ(db.fullPath(nDocuments, COvideraDB::DBI_FOLDER), strDocuments);
        EXPECT_EQ(db.defaultFolderID(), nDocuments);
        CBlockedFolder documents(strDocuments);
        // The desktop root carries the desktop's path.
        EXPECT_EQ(db.defaultFolderID(), 1u);
    }
    // Removed so that the next call has to make the folder itself, unlike the blocked case, where
    // it could not.
    QDir(strPictures).removeRecursively();
    COvideraDB db(options());
    const quint64 nPictures = db.defaultFolderID();
    ASSERT_NE(nPictures, 0u);
    EXPECT_TRUE(QFileInfo(strPictures).isDir());
    EXPECT_EQ(db.fullPath(nPictures, COvideraDB::DBI_FOLDER), strPictures);
    std::stack<quint64> stackChain;
    db.parentChain(nPictures, stackChain);
    EXPECT_EQ(stackChain.top(), 1u);
}
