// Excluded folders: the component test, the set that the main program's catalogue fills at construction.

#include <gtest/gtest.h>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;

TEST(ExcludedPathTest, WholeComponentsCaseSensitively)
{
    const std::set<QString> setFolders{QStringLiteral("/opt"), QStringLiteral("/home/u/Фото"),
                                       QStringLiteral("/mnt/share/")};
    const struct
    {
        const char* szPath;
        bool bExcluded;
    } cases[] = {
        {"/opt", true},
        {"/opt/x", true},
        {"/opt/x/y z", true},
        {"/opt2", false},
        {"/home/u/options", false},
        {"/home/u/opt", false},
        {"/OPT/x", false},
        {"/op", false},
        {"/home/u/Фото/2010", true},
        {"/home/u/фото/2010", false},
        {"/home/u/Фотографии", false},
        {"/mnt/share/a", true},
        {"/mnt/share", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COvideraDB::isPathInFolders(QString::fromUtf8(c.szPath), setFolders), c.bExcluded) << c.szPath;
    EXPECT_TRUE(COvideraDB::isPathInFolders(QStringLiteral("/anything/at/all"), {QStringLiteral("/")}));
    EXPECT_FALSE(COvideraDB::isPathInFolders(QStringLiteral("/opt"), {}));
    EXPECT_FALSE(COvideraDB::isPathInFolders(QStringLiteral("/opt"), {QString()}));
}

TEST_F(CCatalogTest, TheMainProgramFillsTheExcludedSetAtConstruction)
{
    {
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened());
        std::stack<QString> stk;
        stk.push(QStringLiteral("/srv/old"));
        db.writePathList(COvideraDB::DS_EXCLUDED_FOLDERS, stk);
        EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/srv/old/x"))) << "the monitor applies no exclusion";
    }
    COvideraDB::SOptions mainOptions = options();
    mainOptions.bMonitor = false;
    COvideraDB db(mainOptions);
    ASSERT_TRUE(db.isOpened());
    EXPECT_TRUE(db.isPathExcluded(QStringLiteral("/srv/old/x")));
    EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/srv/older")));
    EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/usr/share"))) << "a stored list replaces the defaults";
}

TEST_F(CCatalogTest, WithoutAStoredListTheDefaultsAreExcluded)
{
    COvideraDB::SOptions mainOptions = options();
    mainOptions.bMonitor = false;
    COvideraDB db(mainOptions);
    ASSERT_TRUE(db.isOpened());
    EXPECT_TRUE(db.isPathExcluded(QStringLiteral("/usr/share/pixmaps")));
    EXPECT_TRUE(db.isPathExcluded(QStringLiteral("/opt")));
    EXPECT_FALSE(db.isPathExcluded(QStringLiteral("/home")));
}
