// The mount table and the desktop namespace stand-in.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/MountTable.h"
#include "platform/ShellNamespace.h"

namespace
{
using platform::SMount;
namespace shell = platform::shell;

// Replaces the process-wide mount source for the lifetime of the object, so a test decides which
// volumes exist. Two of them must not overlap: the first one destroyed would take the source away
// from the other.
class CTable
{
public:
    explicit CTable(const QList<SMount>& lstMounts)
    {
        // The list is captured by value, because the argument is usually a temporary that is gone
        // before the source is called.
        platform::setMountTableSource([lstMounts] { return lstMounts; });
    }
    ~CTable() { platform::setMountTableSource({}); }
};

void touch(const QString& strPath)
{
    // Opening for writing creates the empty file. A failed assertion leaves only this helper, not
    // the calling test.
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Packs name and kind into one string, so a whole listing can be compared at once: a slash marks a
// folder, an at sign a link, a final dot a hidden item. A hidden folder .hidden thus reads
// ".hidden/.". The four-argument arg() fills all places in one pass, so a percent sign in a name
// is not taken for a place.
QStringList names(const QList<shell::SShellItem>& lstItems)
{
    QStringList lst;
    for (const auto& item : lstItems)
        lst << QStringLiteral("%1%2%3%4")
                   .arg(item.strDisplayName, item.bFolder ? "/" : "", item.bLink ? "@" : "", item.bHidden ? "." : "");
    return lst;
}
} // namespace

TEST(MountTable, ParsesMountinfoLines)
{
    // Four lines are kept. The garbage line, the line with a relative mount point and the empty
    // line are skipped. The number of optional fields before the lone dash varies from none to
    // two, so type and source have to be found from the dash. The sequence \040 is an octal escape
    // for a space.
    const QByteArray baText =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:21 / /proc rw - proc proc rw\n"
        "40 22 0:45 / /mnt/my\\040share rw,relatime shared:9 master:2 - cifs //nas/photo\\040s rw,vers=3.0\n"
        "41 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
        "garbage line\n"
        "42 22 0:50 / relative rw - ext4 /dev/sdb1 rw\n"
        "\n";
    const QList<SMount> lstMounts = platform::parseMountInfo(baText);
    ASSERT_EQ(lstMounts.size(), 4);
    EXPECT_EQ(lstMounts[0].strRoot, "/");
    EXPECT_EQ(lstMounts[0].strDevice, "8:1");
    EXPECT_EQ(lstMounts[2].strRoot, "/mnt/my share");
    EXPECT_EQ(lstMounts[2].strFsType, "cifs");
    EXPECT_EQ(lstMounts[2].strSource, "//nas/photo s");
    EXPECT_FALSE(lstMounts[0].bReadOnly);
    EXPECT_TRUE(lstMounts[3].bReadOnly);
    // Only the ext4 disk counts as a local volume; proc and the squashfs image on a loop device do
    // not.
    EXPECT_TRUE(platform::isLocalVolume(lstMounts[0]));
    EXPECT_FALSE(platform::isLocalVolume(lstMounts[1]));
    EXPECT_FALSE(platform::isLocalVolume(lstMounts[3]));
    // The kernel's own table always parses and holds the root; kept between calls while nothing is
    // mounted, it is what the proc file says.
    bool bRoot = false;
    for (const SMount& mount : platform::mountTable())
        bRoot = bRoot || mount.strRoot == "/";
    EXPECT_TRUE(bRoot);
    QFile proc(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(proc.open(QIODevice::ReadOnly));
    QStringList lstRead;
    for (const SMount& mount : platform::parseMountInfo(proc.readAll()))
        lstRead << mount.strRoot + QLatin1Char(' ') + mount.strFsType;
    for (int nCall = 0; nCall < 2; ++nCall)
    {
        QStringList lstTable;
        for (const SMount& mount : platform::mountTable())
            lstTable << mount.strRoot + QLatin1Char(' ') + mount.strFsType;
        EXPECT_EQ(lstTable, lstRead) << nCall;
    }
}

TEST(MountTable, ComputerRootsAreOneDirectoryPerLocalVolume)
{
    QTemporaryDir dir;
    const QString strA = dir.filePath("a"), strB = dir.filePath("b"), strBind = dir.filePath("a/bind");
    // Creates a along with a/bind, so both mount points are real directories.
    QDir().mkpath(strBind);
    QDir().mkpath(strB);
    touch(dir.filePath("hosts"));
    // The root is listed although it is an overlay. a/bind repeats device 8:17 and gives way to a,
    // hosts is a file, and missing does not exist. The nas and nfs folders are not created on disk
    // either, yet both appear among the network roots.
    CTable table({{"/", "overlay", "overlay", "0:30"},
                  {strA, "ext4", "/dev/sdb1", "8:17"},
                  {strBind, "ext4", "/dev/sdb1", "8:17"},
                  {strB, "xfs", "/dev/nvme0n1p2", "259:2"},
                  {dir.filePath("hosts"), "ext4", "/dev/sdc1", "8:33"},
                  {dir.filePath("missing"), "ext4", "/dev/sdd1", "8:49"},
                  {dir.filePath("tmp"), "tmpfs", "tmpfs", "0:40"},
                  {dir.filePath("loop"), "ext4", "/dev/loop3", "7:3"},
                  {dir.filePath("nas"), "cifs", "//nas/x", "0:41"},
                  {dir.filePath("nfs"), "nfs4", "srv:/x", "0:42"}});
    EXPECT_EQ(platform::computerRoots(), (QStringList{"/", strA, strB}));
    EXPECT_EQ(platform::networkRoots(), (QStringList{dir.filePath("nas"), dir.filePath("nfs")}));
}

TEST(ShellNamespace, LevelsRunFromThePathUpToTheDesktop)
{
    QTemporaryDir dir;
    const QString strVolume = dir.filePath("vol");
    QDir().mkpath(strVolume + "/x/y");
    CTable table({{strVolume, "ext4", "/dev/sdz1", ""}});
    QStringList lstLevels;
    // The doubled and the final slash are cleaned away. The walk goes y, x, vol and then jumps to
    // the computer and the desktop: the temporary folders above vol do not appear, because vol is
    // a mounted volume.
    for (const auto& level : shell::levelsToDesktop(strVolume + "/x//y/"))
        lstLevels << level.strPath + "=" + level.strDisplayName;
    EXPECT_EQ(lstLevels, (QStringList{strVolume + "/x/y=y", strVolume + "/x=x", strVolume + "=vol",
                                      shell::computerParsingName() + QStringLiteral("=Компьютер"),
                                      shell::desktopPath() + QStringLiteral("=Рабочий стол")}));
    EXPECT_TRUE(shell::levelsToDesktop("relative").isEmpty());
    EXPECT_TRUE(shell::levelsToDesktop(QString()).isEmpty());
    // The root itself plus the computer and the desktop.
    EXPECT_EQ(shell::levelsToDesktop("/").size(), 3);
}

TEST(ShellNamespace, DisplayNames)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Фото 2009"));
    CTable table({{dir.filePath("nas"), "cifs", "//nas/x", ""}});
    // A missing local path has no name, but a path below a network mount takes its last part
    // without existing, as do paths that begin with two slashes. Dots and final slashes are
    // resolved first, so //server/share/../photos/ gives photos.
    const struct
    {
        QString strPath;
        QString strName;
    } cases[] = {
        {dir.filePath("Фото 2009/"), QStringLiteral("Фото 2009")},
        {dir.filePath("missing"), QString()},
        {dir.filePath("nas/not/mounted"), "mounted"},
        {"//server/share/../photos/", "photos"},
        {"//server", "server"},
        {"//", QString()},
        {"/", "/"},
        {shell::networkParsingName(), QStringLiteral("Сеть")},
        {shell::computerParsingName(), QStringLiteral("Компьютер")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::displayName(c.strPath), c.strName) << c.strPath.toStdString();
}

namespace
{
// A folder, a hidden folder, a file, a hidden file, a link to the folder and a broken link.
void makeListingTree(const QString& strRoot)
{
    QDir().mkpath(strRoot + "/Sub");
    QDir().mkpath(strRoot + "/.hidden");
    touch(strRoot + "/b.jpg");
    touch(strRoot + "/.dot.jpg");
    // The links are the awkward entries: one points to a folder and the other to a target that is
    // never made.
    QFile::link(strRoot + "/Sub", strRoot + "/link");
    QFile::link(strRoot + "/gone", strRoot + "/broken.jpg");
}
} // namespace

TEST(ShellNamespace, EnumerationListsWhatTheFlagsAskFor)
{
    QTemporaryDir dir;
    const QString strRoot = dir.filePath("f");
    makeListingTree(strRoot);

    const int nAll = shell::EF_FOLDERS | shell::EF_NONFOLDERS | shell::EF_HIDDEN;
    QList<shell::SShellItem> lstItems;
    ASSERT_TRUE(shell::enumerate(strRoot, nAll, lstItems));
    // The order goes by character code, with folders and files mixed: dot, then capital S, then
    // small letters. The link to Sub has no slash, so it counts as a non-folder.
    EXPECT_EQ(names(lstItems), (QStringList{".dot.jpg.", ".hidden/.", "Sub/", "b.jpg", "broken.jpg@", "link@"}));
    for (const auto& item : lstItems)
    {
        EXPECT_EQ(item.strParsingName, strRoot + "/" + item.strDisplayName);
        // This holds for the broken link as well, so the stamp cannot depend on the link's target.
        EXPECT_TRUE(item.bHasLastWrite);
    }
    // Emptied before each reuse, so the checks do not rest on whether enumerate replaces or
    // appends.
    lstItems.clear();
    ASSERT_TRUE(shell::enumerate(strRoot, shell::EF_FOLDERS | shell::EF_HIDDEN, lstItems));
    EXPECT_EQ(names(lstItems), (QStringList{".hidden/.", "Sub/"}));
    lstItems.clear();
    // The final slash must not change the result. Without the hidden flag .dot.jpg drops out, and
    // the link to a folder is listed here rather than among the folders.
    ASSERT_TRUE(shell::enumerate(strRoot + "/", shell::EF_NONFOLDERS, lstItems));
    EXPECT_EQ(names(lstItems), (QStringList{"b.jpg", "broken.jpg@", "link@"}));
    EXPECT_FALSE(shell::enumerate(strRoot + "/missing", nAll, lstItems));
    EXPECT_FALSE(shell::enumerate("relative", nAll, lstItems));

    shell::SShellItem item;
    ASSERT_TRUE(shell::describe(strRoot + "/link", item));
    EXPECT_TRUE(item.bLink);
    EXPECT_FALSE(item.bFolder);
    ASSERT_TRUE(shell::describe(strRoot, item));
    EXPECT_TRUE(item.bFolder);
    EXPECT_FALSE(shell::describe(strRoot + "/missing", item));
}

// A listing of kinds only gives the items and kinds of the full listing without their stamps, whether the
// directory entries tell their types or the entries are asked, as on a file system that does not tell.
TEST(ShellNamespace, KindOnlyListingMatchesTheFullOne)
{
    QTemporaryDir dir;
    const QString strRoot = dir.filePath("k");
    makeListingTree(strRoot);
    // A pipe is neither a folder nor a regular file, so it shows whether both ways of listing sort
    // out such entries alike.
    ASSERT_EQ(::mkfifo(QFile::encodeName(strRoot + "/pipe").constData(), 0600), 0);

    // The casts give the single flags the same type as the combined ones, which a braced list in a
    // range loop needs.
    for (const int nFlags :
         {shell::EF_FOLDERS | shell::EF_NONFOLDERS | shell::EF_HIDDEN, shell::EF_FOLDERS | shell::EF_NONFOLDERS,
          int(shell::EF_NONFOLDERS), int(shell::EF_FOLDERS)})
    {
        QList<shell::SShellItem> lstFull;
        ASSERT_TRUE(shell::enumerate(strRoot, nFlags, lstFull));
        for (const bool bUnknown : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "flags " << nFlags << (bUnknown ? ", types unknown" : ""));
            shell::setEntryKindsUnknownForTests(bUnknown);
            QList<shell::SShellItem> lstKinds;
            const bool bListed = shell::enumerate(strRoot, nFlags | shell::EF_KIND_ONLY, lstKinds);
            // The switch is global, so it is turned back before the assertion below can leave the
            // test; otherwise later listings would run with it still on.
            shell::setEntryKindsUnknownForTests(false);
            ASSERT_TRUE(bListed);
            EXPECT_EQ(names(lstKinds), names(lstFull)) << "the pipe never listed";
            // Bounded by both sizes, because a failed EXPECT above does not stop the test.
            for (int i = 0; i < lstKinds.size() && i < lstFull.size(); ++i)
            {
                EXPECT_EQ(lstKinds[i].strParsingName, lstFull[i].strParsingName);
                EXPECT_FALSE(lstKinds[i].bHasLastWrite);
                EXPECT_EQ(lstKinds[i].nDevice, 0u);
            }
        }
    }
    QList<shell::SShellItem> lstItems;
    EXPECT_FALSE(shell::enumerate(strRoot + "/missing", shell::EF_NONFOLDERS | shell::EF_KIND_ONLY, lstItems));
}

TEST(ShellNamespace, PseudoFoldersListMountsAndTheDesktopListsBoth)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("vol"));
    CTable table({{dir.filePath("vol"), "ext4", "/dev/sdz1", ""}, {dir.filePath("nas"), "cifs", "//nas/x", ""}});
    QList<shell::SShellItem> lstItems;
    ASSERT_TRUE(shell::enumerate(shell::computerParsingName(), shell::EF_FOLDERS, lstItems));
    // The entry "//" is the root, display name "/" plus the folder mark; it is listed although the
    // table does not contain it.
    EXPECT_EQ(names(lstItems), (QStringList{"//", "vol/"}));
    lstItems.clear();
    ASSERT_TRUE(shell::enumerate(shell::networkParsingName(), shell::EF_FOLDERS, lstItems));
    // Asserted rather than expected, since the next line reads the first element.
    ASSERT_EQ(names(lstItems), QStringList{"nas/"});
    EXPECT_FALSE(lstItems[0].bHasLastWrite);

    QDir().mkpath(shell::desktopPath() + "/На столе");
    QDir().mkpath(shell::documentsPath(true));
    lstItems.clear();
    ASSERT_TRUE(shell::enumerateDesktop(shell::EF_FOLDERS, lstItems));
    // The three fixed entries and the folder made above; the desktop folder may hold more, so the
    // count is only a lower bound and only the first three positions are checked.
    ASSERT_GE(lstItems.size(), 4);
    EXPECT_EQ(lstItems[0].strParsingName, shell::computerParsingName());
    EXPECT_EQ(lstItems[1].strParsingName, shell::networkParsingName());
    EXPECT_EQ(lstItems[2].strParsingName, shell::documentsPath(false));
    EXPECT_TRUE(names(lstItems).contains(QStringLiteral("На столе/")));
    // Answered by the nas mount, so the table must still be in place here.
    EXPECT_TRUE(shell::hasSubfolders(shell::networkParsingName()));
}
