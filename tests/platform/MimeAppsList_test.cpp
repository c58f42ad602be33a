/*
 * Exercises CMimeAppsList against a real file at CMimeAppsList::filePath(): most tests write a
 * known text, load it, edit the list in memory, save, and compare the file byte for byte.
 * Comparing whole texts rather than parsed values shows that comments, blank lines and unknown
 * lines survive an edit. The tests share that one path, so the fixture makes its parent folder
 * before each test and clears the path afterwards. Edits reach the disk only through save(), which
 * is why the tests that look only at isChanged() never read the file back.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/MimeAppsList.h"
#include "support/TextFiles.h"

namespace
{
void writeList(const QByteArray& data)
{
    // The path may hold a file or an empty directory. QFile::remove clears the one and rmdir the
    // other; the call that does not apply fails and is ignored.
    QFile::remove(CMimeAppsList::filePath());
    QDir().rmdir(CMimeAppsList::filePath());
    ASSERT_TRUE(tz::test::writeFile(CMimeAppsList::filePath(), data));
}

QByteArray readList()
{
    return tz::test::readFile(CMimeAppsList::filePath());
}

// The key image/jpeg stands in two groups and one line has no equals sign, so a lookup that
// ignores groups, or a save that drops lines it cannot parse, changes the results below.
const QByteArray s_shared = "# kept by the desktop\n"
                            "[Default Applications]\n"
                            "text/plain=editor.desktop;\n"
                            "image/jpeg=viewer.desktop;other.desktop;\n"
                            "this line is not a key\n"
                            "\n"
                            "[Added Associations]\n"
                            "image/png=viewer.desktop;\n"
                            "\n"
                            "[Some Other Group]\n"
                            "image/jpeg=not-a-default.desktop;\n";
} // namespace

class MimeAppsList : public ::testing::Test
{
protected:
    // Only the parent folder is made. The list itself stays absent, which the missing file test
    // relies on.
    void SetUp() override { QDir().mkpath(QFileInfo(CMimeAppsList::filePath()).absolutePath()); }
    void TearDown() override
    {
        // Both kinds are cleared here too, because the last test leaves a directory at the path.
        QFile::remove(CMimeAppsList::filePath());
        QDir().rmdir(CMimeAppsList::filePath());
    }
};

TEST_F(MimeAppsList, ReadsListsOfTheirOwnGroupOnly)
{
    writeList(s_shared);
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    // The value ends in a semicolon, yet two ids come back and no empty third one.
    EXPECT_EQ(list.entries(CMimeAppsList::GROUP_DEFAULTS, "image/jpeg"),
              QStringList({"viewer.desktop", "other.desktop"}));
    EXPECT_EQ(list.entries("Some Other Group", "image/jpeg"), QStringList({"not-a-default.desktop"}));
    // image/png is a key of the added group only, and the removed group does not occur in the text
    // at all; both lookups give an empty list.
    EXPECT_TRUE(list.entries(CMimeAppsList::GROUP_DEFAULTS, "image/png").isEmpty());
    EXPECT_TRUE(list.entries(CMimeAppsList::GROUP_REMOVED, "image/png").isEmpty());
}

TEST_F(MimeAppsList, ReplacingAValueKeepsEveryOtherLineAsWritten)
{
    writeList(s_shared);
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, "image/jpeg", {"ours.desktop", "viewer.desktop"});
    ASSERT_TRUE(list.save());
    QByteArray expected = s_shared;
    // The replaced text includes the old value, so the image/jpeg line of the other group stays as
    // it is in the expected file.
    expected.replace("image/jpeg=viewer.desktop;other.desktop;", "image/jpeg=ours.desktop;viewer.desktop;");
    EXPECT_EQ(readList(), expected);
}

TEST_F(MimeAppsList, NewKeysGoToTheEndOfTheirGroupAndNewGroupsToTheEndOfTheFile)
{
    writeList(s_shared);
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    list.setEntries(CMimeAppsList::GROUP_ADDED, "image/gif", {"ours.desktop"});
    list.setEntries(CMimeAppsList::GROUP_REMOVED, "image/gif", {"old.desktop"});
    ASSERT_TRUE(list.save());
    QByteArray expected = s_shared;
    // The new key follows the last key of its group and stays ahead of the blank line that
    // separates the next group.
    expected.replace("image/png=viewer.desktop;\n", "image/png=viewer.desktop;\nimage/gif=ours.desktop;\n");
    expected += "\n[Removed Associations]\nimage/gif=old.desktop;\n";
    EXPECT_EQ(readList(), expected);
}

TEST_F(MimeAppsList, AnEmptyListRemovesTheKeyAndEveryCopyOfIt)
{
    writeList("[Default Applications]\nimage/png=a.desktop;\nimage/gif=b.desktop;\nimage/png=c.desktop;\n");
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    // The key occurs on the first and third lines of the group; both must go, leaving only
    // image/gif.
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, "image/png", {});
    EXPECT_TRUE(list.isChanged());
    ASSERT_TRUE(list.save());
    EXPECT_EQ(readList(), QByteArray("[Default Applications]\nimage/gif=b.desktop;\n"));
}

TEST_F(MimeAppsList, AnUnchangedValueLeavesTheListUnchanged)
{
    writeList(s_shared);
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, "image/jpeg", {"viewer.desktop", "other.desktop"});
    // Emptying a key that is not there is no change either.
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, "image/missing", {});
    EXPECT_FALSE(list.isChanged());
}

TEST_F(MimeAppsList, RemovingAnIdEverywhereLeavesOtherIdsAndLines)
{
    writeList("[Default Applications]\nimage/png=ours.desktop;\nimage/gif=b.desktop;ours.desktop;\n"
              "[Added Associations]\nimage/png=ours.desktop;b.desktop;\n");
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    // image/png in the defaults loses its only id, so its whole line goes; the other two lines
    // merely get shorter.
    list.removeEverywhere("ours.desktop");
    ASSERT_TRUE(list.save());
    EXPECT_EQ(readList(), QByteArray("[Default Applications]\nimage/gif=b.desktop;\n"
                                     "[Added Associations]\nimage/png=b.desktop;\n"));
}

TEST_F(MimeAppsList, AMissingFileIsEmptyAndAFileWithoutFinalLineEndStaysSo)
{
    CMimeAppsList list;
    ASSERT_TRUE(list.load());
    EXPECT_TRUE(list.lines().isEmpty());
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, "image/png", {"a.desktop"});
    ASSERT_TRUE(list.save());
    EXPECT_EQ(readList(), QByteArray("[Default Applications]\nimage/png=a.desktop;\n"));

    writeList("#no line end");
    // The same object is loaded a second time, so nothing of the first content may show up in the
    // saved text.
    ASSERT_TRUE(list.load());
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, "image/png", {"a.desktop"});
    ASSERT_TRUE(list.save());
    EXPECT_EQ(readList(), QByteArray("#no line end\n\n[Default Applications]\nimage/png=a.desktop;"));
}

TEST_F(MimeAppsList, AListThatIsNotAFileCannotBeLoadedOrSaved)
{
    QFile::remove(CMimeAppsList::filePath());
    ASSERT_TRUE(QDir().mkpath(CMimeAppsList::filePath()));
    CMimeAppsList list;
    EXPECT_FALSE(list.load());
    list.setEntries(CMimeAppsList::GROUP_DEFAULTS, "image/png", {"a.desktop"});
    EXPECT_FALSE(list.save());
    // A failed save must leave the directory in place rather than put a file there.
    EXPECT_TRUE(QFileInfo(CMimeAppsList::filePath()).isDir());
}
