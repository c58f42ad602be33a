/*
 * Runs file associations end to end on disk: a call of g_associate or one of its counterparts,
 * then a look at the three stores it changes, which are the desktop's mimeapps.list, our own
 * desktop entry and registry.ini. The extension is first mapped to a MIME type, and several
 * extensions may share one, so much here concerns who owns a type and what is given back. The
 * fixture empties these stores before and after each test and points XDG_DATA_DIRS to a temporary
 * folder, so handlers installed on the machine cannot change a result.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "platform/DesktopEntries.h"
#include "support/TextFiles.h"
#include "platform/MimeAppsList.h"
#include "platform/RegistryIni.h"
#include "tools/FileAssociations.h"

namespace
{
// Serves both as the id listed in mimeapps.list and as the name from which the path of our entry
// is made.
const char* const OWN = "Kolvant.desktop";

// Loads the list from disk on each call, so it shows what was written and not a state kept in
// memory. The load is checked with EXPECT because ASSERT cannot be used in a function that returns
// a value.
QStringList defaults(const QString& strMime)
{
    CMimeAppsList list;
    EXPECT_TRUE(list.load());
    return list.entries(CMimeAppsList::GROUP_DEFAULTS, strMime);
}

// Keeps program, description and icon fixed so that tests vary the extension alone. The icon path
// and index 3 come back joined as "/opt/tarvik/kolvant.png,3" in the registry, while the desktop
// entry holds the path without the index.
bool associate(const QString& strExt)
{
    return g_associate("/opt/tarvik/tarimzel", strExt, "Рисунок", "/opt/tarvik/kolvant.png", 3);
}
} // namespace

// Every test starts from an empty profile: no mimeapps.list, no registry.ini, no desktop entries, and a
// system data folder of its own for the other installed handlers (with the system's MIME database).
class FileAssociations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing here as well as in TearDown covers a former run that ended before its TearDown.
        clearProfile();
        m_pSystem = std::make_unique<QTemporaryDir>();
        // The desktop's MIME database stays visible; its applications do not.
        QFile::link("/usr/share/mime", m_pSystem->path() + "/mime");
        // An unset variable reads as empty and is later put back as empty, which the XDG base
        // directory rules treat like unset.
        m_oldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_pSystem->path()));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_DIRS", m_oldDataDirs);
        // Removes the folder with the handlers installed in it. The MIME database is only a link
        // there, so its target stays.
        m_pSystem.reset();
        clearProfile();
    }
    // Deletes whatever stands at these paths, including the whole folder of own entries, so they
    // must belong to a profile made for tests. Results are ignored, since a missing file is the
    // normal case.
    static void clearProfile()
    {
        QFile::remove(CMimeAppsList::filePath());
        // One test puts a folder where the list belongs. QFile::remove does not delete folders,
        // and rmdir in turn leaves a file alone, so both calls are needed.
        QDir().rmdir(CMimeAppsList::filePath());
        QFile::remove(CRegistryIni::filePath());
        QDir(CDesktopEntries::ownApplicationsDir()).removeRecursively();
    }
    // Makes another application known for the given types, written as in a desktop entry with a
    // closing semicolon, such as "image/png;". A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    void installHandler(const QString& strId, const QByteArray& types)
    {
        ASSERT_TRUE(tz::test::writeFile(m_pSystem->path() + "/applications/" + strId,
                                        "[Desktop Entry]\nType=Application\nMimeType=" + types + "\n"));
    }

    std::unique_ptr<QTemporaryDir> m_pSystem;
    QByteArray m_oldDataDirs;
};

TEST_F(FileAssociations, ExtensionsMapToTheDesktopsMimeTypes)
{
    EXPECT_EQ(g_mimeTypeForExtension(".jpg"), "image/jpeg");
    EXPECT_EQ(g_mimeTypeForExtension(".JPEG"), "image/jpeg");
    EXPECT_EQ(g_mimeTypeForExtension(".tif"), g_mimeTypeForExtension(".tiff"));
    for (const QString& strExt : g_associationExtensions())
        EXPECT_TRUE(g_mimeTypeForExtension(strExt).startsWith("image/")) << strExt.toStdString();
    // No type is found without the leading dot, with a separator or path part inside, or for an
    // unknown name; the answer is then an empty string.
    for (const char* sz : {"", ".", "jpg", ".j/pg", ".jpg;x", ".nosuchextension", "../jpg"})
        EXPECT_TRUE(g_mimeTypeForExtension(sz).isEmpty()) << sz;
    // The case of the extension is folded, so ".JPG" and ".jpg" share one registry group.
    EXPECT_EQ(g_progIdForExtension(".JPG"), "Kolvant.jpg");
}

TEST_F(FileAssociations, AssociatingOnACleanProfileWritesOurEntryAndTheDefault)
{
    ASSERT_TRUE(associate(".jpg"));
    EXPECT_TRUE(g_isAssociated(".jpg"));
    EXPECT_EQ(defaults("image/jpeg"), QStringList({OWN}));
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.entries(CMimeAppsList::GROUP_ADDED, "image/jpeg"), QStringList({OWN}));

    const QByteArray entry = tz::test::readFile(CDesktopEntries::ownEntryPath(OWN));
    // The line breaks in the search text pin the whole line. The program path is quoted, and %f
    // stands for the one file to open.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/tarvik/tarimzel\" %f\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nMimeType=image/jpeg;\n"));
    EXPECT_TRUE(entry.contains("\nIcon=/opt/tarvik/kolvant.png\n"));
    EXPECT_EQ(CRegistryIni::value("Kolvant.jpg", "Description").toString(), "Рисунок");
    EXPECT_EQ(CRegistryIni::value("Kolvant.jpg", "DefaultIcon").toString(), "/opt/tarvik/kolvant.png,3");
    // nothing was there before, so nothing is recorded
    EXPECT_FALSE(CRegistryIni::contains("Kolvant.Backup", ".jpg"));
    EXPECT_FALSE(g_isAssociated(".png"));
}

// Follows one type from viewer.desktop to ours and back. The second call must not record the
// current default again: that is our own entry by then, and a restore would hand the type back to
// ourselves.
TEST_F(FileAssociations, ThePreviousDefaultIsRecordedOnceAndPutBackOnRestore)
{
    ASSERT_TRUE(tz::test::writeFile(CMimeAppsList::filePath(), "[Default Applications]\nimage/jpeg=viewer.desktop;\n"));
    ASSERT_TRUE(associate(".jpg"));
    EXPECT_EQ(CRegistryIni::value("Kolvant.Backup", ".jpg").toString(), "viewer.desktop");
    // the old handler stays behind ours as a fallback
    EXPECT_EQ(defaults("image/jpeg"), QStringList({OWN, "viewer.desktop"}));

    // a second call finds the type associated and keeps the recorded handler
    ASSERT_TRUE(associate(".jpg"));
    EXPECT_EQ(CRegistryIni::value("Kolvant.Backup", ".jpg").toString(), "viewer.desktop");

    ASSERT_TRUE(g_restoreAssociation(".jpg"));
    EXPECT_FALSE(g_isAssociated(".jpg"));
    EXPECT_EQ(defaults("image/jpeg"), QStringList({"viewer.desktop"}));
    EXPECT_FALSE(CDesktopEntries::ownEntryTypes(OWN).contains("image/jpeg"));
    // a type no longer ours is not restored twice
    EXPECT_FALSE(g_restoreAssociation(".jpg"));
}

// Covers both ways to be refused: a known type that belongs to someone else, and an extension
// without a type. The list is compared byte by byte, so even rewriting it in another form would
// fail.
TEST_F(FileAssociations, RestoringATypeNotOursWritesNothing)
{
    const QByteArray original = "[Default Applications]\nimage/png=viewer.desktop;\n";
    ASSERT_TRUE(tz::test::writeFile(CMimeAppsList::filePath(), original));
    EXPECT_FALSE(g_restoreAssociation(".png"));
    EXPECT_FALSE(g_restoreAssociation(".nosuchextension"));
    EXPECT_EQ(tz::test::readFile(CMimeAppsList::filePath()), original);
    EXPECT_FALSE(QFile::exists(CRegistryIni::filePath()));
    EXPECT_FALSE(QFile::exists(CDesktopEntries::ownEntryPath(OWN)));
}

// The profile had no default for the type, so no backup exists. The restore then has to find
// painter.desktop by its MimeType line in the system data folder.
TEST_F(FileAssociations, WithoutABackupAnotherInstalledHandlerTakesOver)
{
    installHandler("painter.desktop", "image/png;");
    ASSERT_TRUE(associate(".png"));
    ASSERT_TRUE(g_restoreAssociation(".png"));
    EXPECT_EQ(defaults("image/png"), QStringList({"painter.desktop"}));
    EXPECT_FALSE(g_isAssociated(".png"));
}

TEST_F(FileAssociations, WithoutABackupOrAnotherHandlerOurEntriesForTheTypeGo)
{
    // Handles another type than the one restored, so it must neither be chosen for image/png nor
    // displace us for image/gif.
    installHandler("painter.desktop", "image/gif;");
    ASSERT_TRUE(associate(".png"));
    ASSERT_TRUE(associate(".gif"));
    ASSERT_TRUE(g_restoreAssociation(".png"));
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    EXPECT_TRUE(list.entries(CMimeAppsList::GROUP_DEFAULTS, "image/png").isEmpty());
    EXPECT_TRUE(list.entries(CMimeAppsList::GROUP_ADDED, "image/png").isEmpty());
    EXPECT_FALSE(CRegistryIni::hasGroup("Kolvant.png"));
    // The entry file is kept with the types still in use; only the restored one leaves its
    // MimeType line.
    EXPECT_EQ(CDesktopEntries::ownEntryTypes(OWN), QStringList({"image/gif"}));
    EXPECT_TRUE(g_isAssociated(".gif"));
    EXPECT_FALSE(g_restoreOpenWithProgid(".png"));
}

// Both extensions map to image/jpeg, but the backup is kept per extension. Giving back .jpeg alone
// must not touch the default, as .jpg still needs it; viewer.desktop returns with the second
// restore.
TEST_F(FileAssociations, ExtensionsSharingATypeGiveItBackWithTheLastOfThem)
{
    ASSERT_TRUE(tz::test::writeFile(CMimeAppsList::filePath(), "[Default Applications]\nimage/jpeg=viewer.desktop;\n"));
    ASSERT_TRUE(associate(".jpg"));
    ASSERT_TRUE(associate(".jpeg"));
    EXPECT_TRUE(g_isAssociated(".jpeg"));
    // the second extension found the type ours already, yet gives back the handler from before us
    EXPECT_EQ(CRegistryIni::value("Kolvant.Backup", ".jpeg").toString(), "viewer.desktop");

    ASSERT_TRUE(g_restoreAssociation(".jpeg"));
    // The default for image/jpeg is still ours at this point, so the answer must depend on the
    // extension as well as on the type.
    EXPECT_FALSE(g_isAssociated(".jpeg"));
    EXPECT_TRUE(g_isAssociated(".jpg"));
    // value(0) gives an empty string for an empty list, so a missing default fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(defaults("image/jpeg").value(0), OWN);

    ASSERT_TRUE(g_restoreAssociation(".jpg"));
    EXPECT_EQ(defaults("image/jpeg"), QStringList({"viewer.desktop"}));
}

// Associates every supported extension over a list with comments, an unparsable line and a foreign
// group, then undoes it all. The result must equal the original text except for two lines:
// image/gif loses our id under the removed associations, and image/bmp gains painter.desktop.
TEST_F(FileAssociations, UnassociatingAllLeavesEveryOtherLineAsItWas)
{
    const QByteArray original = "# the user's own notes\n"
                                "[Default Applications]\n"
                                "text/plain=editor.desktop;\n"
                                "image/jpeg=viewer.desktop;\n"
                                "a line nobody can parse\n"
                                "\n"
                                "[Added Associations]\n"
                                "image/png=viewer.desktop;\n"
                                "\n"
                                "[Removed Associations]\n"
                                "image/gif=Kolvant.desktop;other.desktop;\n"
                                "\n"
                                "[Some Other Group]\n"
                                "image/jpeg=kept.desktop;\n";
    ASSERT_TRUE(tz::test::writeFile(CMimeAppsList::filePath(), original));
    installHandler("painter.desktop", "image/bmp;");
    for (const QString& strExt : g_associationExtensions())
        ASSERT_TRUE(associate(strExt)) << strExt.toStdString();
    // A loop of its own, run after all calls, shows that a later association did not undo an
    // earlier one, for instance where two extensions share a type.
    for (const QString& strExt : g_associationExtensions())
        EXPECT_TRUE(g_isAssociated(strExt)) << strExt.toStdString();
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    // associating lifts the user's earlier removal of our entry for the type
    EXPECT_EQ(list.entries(CMimeAppsList::GROUP_REMOVED, "image/gif"), QStringList({"other.desktop"}));

    g_unassociateAll();
    for (const QString& strExt : g_associationExtensions())
        EXPECT_FALSE(g_isAssociated(strExt)) << strExt.toStdString();
    QByteArray expected = original;
    expected.replace("image/gif=Kolvant.desktop;other.desktop;", "image/gif=other.desktop;");
    // the one type with another installed handler now opens with it
    expected.replace("a line nobody can parse\n", "a line nobody can parse\nimage/bmp=painter.desktop;\n");
    EXPECT_EQ(tz::test::readFile(CMimeAppsList::filePath()).toStdString(), expected.toStdString());
    EXPECT_FALSE(QFile::exists(CDesktopEntries::ownEntryPath(OWN)));
    for (const char* strGroup : {"Kolvant.Backup", "FileExts", "Kolvant.jpg", "Kolvant.tiff"})
        EXPECT_FALSE(CRegistryIni::hasGroup(strGroup)) << strGroup;
}

// The extension is turned down before anything is stored, so none of the three files may even be
// created.
TEST_F(FileAssociations, AnUnknownExtensionFailsAndWritesNothing)
{
    for (const char* sz : {".nosuchextension", "jpg", ".j/pg", ""})
        EXPECT_FALSE(associate(sz)) << sz;
    EXPECT_FALSE(QFile::exists(CMimeAppsList::filePath()));
    EXPECT_FALSE(QFile::exists(CRegistryIni::filePath()));
    EXPECT_FALSE(QFile::exists(CDesktopEntries::ownEntryPath(OWN)));
}

TEST_F(FileAssociations, OddLinesSurviveAndAnUnwritableListFailsCleanly)
{
    const QByteArray odd = "no group yet=\n[Default Applications\n=value without key\nimage/jpeg\n";
    ASSERT_TRUE(tz::test::writeFile(CMimeAppsList::filePath(), odd));
    ASSERT_TRUE(associate(".jpg"));
    // The old bytes must stand unchanged at the front, and whatever the association adds comes
    // after them.
    EXPECT_TRUE(tz::test::readFile(CMimeAppsList::filePath()).startsWith(odd));
    EXPECT_TRUE(g_isAssociated(".jpg"));
    g_unassociateAll();

    // a folder where the list should be: nothing can be read or written
    clearProfile();
    // A folder at the path of the list makes both opening and writing it fail, whatever rights the
    // user running the tests has.
    ASSERT_TRUE(QDir().mkpath(CMimeAppsList::filePath()));
    EXPECT_FALSE(associate(".jpg"));
    EXPECT_FALSE(g_isAssociated(".jpg"));
    EXPECT_FALSE(QFile::exists(CDesktopEntries::ownEntryPath(OWN)));
    EXPECT_FALSE(QFile::exists(CRegistryIni::filePath()));

    // the list cannot be written while our entry already exists: the entry keeps its old types
    QDir().rmdir(CMimeAppsList::filePath());
    ASSERT_TRUE(associate(".png"));
    // The file has to go first, since mkpath cannot make a folder where a file of that name
    // stands.
    QFile::remove(CMimeAppsList::filePath());
    ASSERT_TRUE(QDir().mkpath(CMimeAppsList::filePath()));
    EXPECT_FALSE(associate(".gif"));
    // A failed call must leave the stores agreeing with each other: the entry still names
    // image/png alone, and the registry has no trace of .gif.
    EXPECT_EQ(CDesktopEntries::ownEntryTypes(OWN), QStringList({"image/png"}));
    EXPECT_FALSE(CRegistryIni::contains("FileExts", ".gif"));
}

// The desktop's own tools read what we wrote the way we meant it (skipped where they are not installed).
TEST_F(FileAssociations, TheDesktopToolsAgree)
{
    const QString strValidate = QStandardPaths::findExecutable("desktop-file-validate");
    const QString strXdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (strValidate.isEmpty() || strXdgMime.isEmpty())
        GTEST_SKIP() << "desktop-file-utils or xdg-utils missing";
    // The path is chosen for its space and its percent sign. In an Exec line the space needs
    // quotes, and the percent sign must be doubled because a single one opens a field code.
    ASSERT_TRUE(g_associate("/opt/My Photos/100%/tarimzel", ".jpg", "Рисунок", "/opt/icon.png", 0));

    QProcess validate;
    validate.start(strValidate, {CDesktopEntries::ownEntryPath(OWN)});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().constData();

    QProcess query;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // xdg-mime uses these variables to pick the tool of a certain desktop. Without them it is
    // steered to its generic lookup; the rest of the environment, with the fixture's
    // XDG_DATA_DIRS, is passed on.
    env.remove("XDG_CURRENT_DESKTOP");
    env.remove("DESKTOP_SESSION");
    query.setProcessEnvironment(env);
    query.start(strXdgMime, {"query", "default", "image/jpeg"});
    ASSERT_TRUE(query.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), OWN);
}
