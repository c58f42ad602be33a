/*
 * Checks the text CDesktopEntries writes into desktop entry files, and how it reads such files
 * back to find the programs for a type. Values are compared as raw bytes, because two layers of
 * escaping meet in the Exec line and a parsed value would hide a mistake in either. The entries
 * the class writes itself go to the user's own folders and not to a temporary one, so the tests
 * that write there also remove their files. Only the search test replaces the system folders, by
 * way of XDG_DATA_DIRS.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/DesktopEntries.h"
#include "support/TextFiles.h"

namespace
{
} // namespace

TEST(DesktopEntries, ExecQuotesTheProgramPathByTheDesktopEntryRules)
{
    struct SCase
    {
        const char* szPath;
        const char* szExec;
    };
    // The path is always quoted, even without spaces. Inside the quotes a backslash goes before a
    // quote, dollar, backtick or backslash, while a percent sign is doubled so that it isn't taken
    // for a field code: /opt/100% becomes /opt/100%%. A line break or an empty path gives an empty
    // line, which means there is no usable command.
    const SCase cases[] = {
        {"/usr/bin/tarimzel", "\"/usr/bin/tarimzel\" %f"},
        {"/opt/My Photos/tarimzel", "\"/opt/My Photos/tarimzel\" %f"},
        {"/opt/a\"b/tarimzel", "\"/opt/a\\\"b/tarimzel\" %f"},
        {"/opt/$HOME`x`/tarimzel", "\"/opt/\\$HOME\\`x\\`/tarimzel\" %f"},
        {"/opt/back\\slash/tarimzel", "\"/opt/back\\\\slash/tarimzel\" %f"},
        {"/opt/100%/tarimzel", "\"/opt/100%%/tarimzel\" %f"},
        {"/opt/line\nbreak", ""},
        {"", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CDesktopEntries::execLine(QString::fromUtf8(c.szPath)), QString::fromUtf8(c.szExec)) << c.szPath;
}

TEST(DesktopEntries, OwnEntryDeclaresItsTypesAndEscapesExecOnceMore)
{
    SDesktopEntry entry;
    entry.strName = "Kolvant";
    entry.strProgramPath = "/opt/back\\slash/tarimzel";
    entry.strIcon = "/opt/icon.png";
    entry.lstMimeTypes = {"image/jpeg", "image/png"};
    // The backslash in the path makes both escaping steps visible: one becomes two by the quoting,
    // then four by the value escaping.
    ASSERT_TRUE(CDesktopEntries::writeOwnEntry("Test.desktop", entry));
    const QByteArray data = tz::test::readFile(CDesktopEntries::ownEntryPath("Test.desktop"));
    // the Exec quoting doubles the backslash, the value escaping doubles both
    EXPECT_TRUE(data.contains("\nExec=\"/opt/back\\\\\\\\slash/tarimzel\" %f\n")) << data.constData();
    // The list ends with a semicolon too, after the last type.
    EXPECT_TRUE(data.contains("\nMimeType=image/jpeg;image/png;\n"));
    EXPECT_TRUE(data.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_EQ(CDesktopEntries::ownEntryTypes("Test.desktop"), QStringList({"image/jpeg", "image/png"}));

    // Changing the types must touch nothing but the MimeType line.
    ASSERT_TRUE(CDesktopEntries::setOwnEntryTypes("Test.desktop", {"image/gif"}));
    EXPECT_EQ(CDesktopEntries::ownEntryTypes("Test.desktop"), QStringList({"image/gif"}));
    // The expected text is made from the bytes written first, so a lost, reordered or newly
    // escaped line elsewhere in the entry would fail the comparison.
    QByteArray expected = data;
    expected.replace("MimeType=image/jpeg;image/png;", "MimeType=image/gif;");
    EXPECT_EQ(tz::test::readFile(CDesktopEntries::ownEntryPath("Test.desktop")), expected);

    EXPECT_TRUE(CDesktopEntries::removeOwnEntry("Test.desktop"));
    EXPECT_FALSE(QFile::exists(CDesktopEntries::ownEntryPath("Test.desktop")));
    // Removing an entry that is already gone counts as success, but changing its types does not:
    // there is no file to edit, and none is created.
    EXPECT_TRUE(CDesktopEntries::removeOwnEntry("Test.desktop"));
    EXPECT_FALSE(CDesktopEntries::setOwnEntryTypes("Test.desktop", {"image/gif"}));
    EXPECT_TRUE(CDesktopEntries::ownEntryTypes("Test.desktop").isEmpty());
}

TEST(DesktopEntries, AProgramPathWithAControlCharacterIsRefused)
{
    SDesktopEntry entry;
    entry.strName = "Kolvant";
    // Written as it stands, the line break would end the Exec line and the rest would be read as a
    // new group of the entry.
    entry.strProgramPath = "/opt/x\n[Desktop Action evil]";
    EXPECT_FALSE(CDesktopEntries::writeOwnEntry("Refused.desktop", entry));
    EXPECT_FALSE(QFile::exists(CDesktopEntries::ownEntryPath("Refused.desktop")));
}

TEST(DesktopEntries, TheAutostartEntryStartsTheProgramWithoutArguments)
{
    const QString strName = "Tarvik Ovidera Monitoring";
    const QString strPath = CDesktopEntries::autostartEntryPath(strName);
    // The name becomes the file name with its spaces kept. The expected path is cleaned, so a
    // doubled slash in the environment's value makes no difference.
    EXPECT_EQ(strPath, QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME") +
                                       "/autostart/Tarvik Ovidera Monitoring.desktop"));
    ASSERT_TRUE(CDesktopEntries::writeAutostartEntry(strName, "/opt/$dir \\x/imzelwatch"));
    const QByteArray data = tz::test::readFile(strPath);
    // The dollar gets one backslash from the quoting, which the value escaping doubles; the path's
    // own backslash grows from one to four. No %f follows the closing quote, as nothing is opened
    // at login.
    EXPECT_TRUE(data.contains("\nExec=\"/opt/\\\\$dir \\\\\\\\x/imzelwatch\"\n")) << data.constData();
    EXPECT_TRUE(data.contains("\nName=Tarvik Ovidera Monitoring\n"));

    // The refusal has to come before the existing file is opened for writing, or the good entry
    // would be lost.
    EXPECT_FALSE(CDesktopEntries::writeAutostartEntry(strName, "/opt/x\nExec=evil"));
    EXPECT_EQ(tz::test::readFile(strPath), data) << "a refused path leaves the entry as it was";
    EXPECT_TRUE(CDesktopEntries::removeAutostartEntry(strName));
    EXPECT_FALSE(QFile::exists(strPath));
    EXPECT_TRUE(CDesktopEntries::removeAutostartEntry(strName));
}

TEST(DesktopEntries, HandlersComeInSearchOrderWithoutHiddenOrExcludedEntries)
{
    QTemporaryDir system;
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    // The user's folder is searched before the system ones, which decides both the order of the
    // result and which of two entries with the same id counts.
    const QString strUser = CDesktopEntries::ownApplicationsDir();
    ASSERT_TRUE(tz::test::writeFile(strUser + "/user-viewer.desktop",
                                    "[Desktop Entry]\nType=Application\nMimeType=image/png;\n"));
    // This one handles the type as well and is left out only because its id is passed as the
    // excluded one.
    ASSERT_TRUE(tz::test::writeFile(strUser + "/ours.desktop", "[Desktop Entry]\nMimeType=image/png;\n"));
    ASSERT_TRUE(
        tz::test::writeFile(strUser + "/hidden-one.desktop", "[Desktop Entry]\nMimeType=image/png;\nHidden=true\n"));
    // The type list has no closing semicolon here, and its last type must still be found.
    ASSERT_TRUE(tz::test::writeFile(system.path() + "/applications/b-viewer.desktop",
                                    "[Desktop Entry]\nMimeType=image/gif;image/png\n"));
    ASSERT_TRUE(tz::test::writeFile(system.path() + "/applications/a-editor.desktop",
                                    "[Desktop Entry]\nMimeType=image/png;\n"));
    // An entry in a subfolder gets an id with the folder's name in front, joined by a dash:
    // kde/painter.desktop is kde-painter.desktop.
    ASSERT_TRUE(tz::test::writeFile(system.path() + "/applications/kde/painter.desktop",
                                    "[Desktop Entry]\nMimeType=image/png;\n"));
    // hidden by the user's entry of the same id
    ASSERT_TRUE(tz::test::writeFile(system.path() + "/applications/hidden-one.desktop",
                                    "[Desktop Entry]\nMimeType=image/png;\n"));
    // Only the types in the main group count. The image type here belongs to an action, so the
    // entry must not appear.
    ASSERT_TRUE(
        tz::test::writeFile(system.path() + "/applications/other-group.desktop",
                            "[Desktop Entry]\nMimeType=text/plain;\n[Desktop Action x]\nMimeType=image/png;\n"));

    // The user's entry leads although its name sorts last; the system's entries follow by id, not
    // in the order they were written.
    EXPECT_EQ(CDesktopEntries::handlersOf("image/png", "ours.desktop"),
              QStringList({"user-viewer.desktop", "a-editor.desktop", "b-viewer.desktop", "kde-painter.desktop"}));
    EXPECT_EQ(CDesktopEntries::handlersOf("image/gif", "ours.desktop"), QStringList({"b-viewer.desktop"}));
    EXPECT_TRUE(CDesktopEntries::handlersOf("image/tiff", "ours.desktop").isEmpty());

    // The user's folder outlives this test, so the entries are removed by hand to keep them out of
    // other searches.
    for (const char* sz : {"user-viewer.desktop", "ours.desktop", "hidden-one.desktop"})
        QFile::remove(strUser + '/' + sz);
    qputenv("XDG_DATA_DIRS", oldDirs);
}
