// The sort and filter menus: the ticks they show from their settings section and what a click writes.

#include <QAction>
#include <QVariantList>

#include <gtest/gtest.h>

#include "BrowserServices.h"
#include "Frame/CSubmenus.h"
#include "support/TestEnvironment.h"

using namespace tz::test;

namespace
{
CSettings& settings()
{
    return CSettings::getInstance();
}

// Settings are dropped before and after a test, so the menus start from the default section values
// and nothing written here reaches the next test. A menu is built on one settings section; shown()
// makes it read that section, click() opens it first and then runs an entry, and value() and
// sortList() read the settings past the menu. A check can therefore tell what was stored from what
// is merely ticked.
class SubmenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running on services that did not
        // start; TearDown still runs.
        ASSERT_TRUE(prepareBrowserServices());
        settings().dropAllSettings();
    }
    void TearDown() override { settings().dropAllSettings(); }

    // The entries as "text" or "[x] text" for a ticked one, "-" for a separator, after an opening.
    template <class TMenu>
    static QStringList shown(TMenu& menu)
    {
        // Invoking the signal by name emits it without putting a window on the screen. The ticks,
        // and even the entries, are only up to date after it: without this call the list would
        // still show the state of the previous opening.
        QMetaObject::invokeMethod(&menu, "aboutToShow");
        QStringList lst;
        for (const QAction* pAction : menu.actions())
        {
            if (pAction->isSeparator())
                lst << QStringLiteral("-");
            else
                lst << (pAction->isChecked() ? QStringLiteral("[x] ") : QString()) + pAction->text();
        }
        return lst;
    }
    // Opens the menu and clicks the entry, as the user would.
    template <class TMenu>
    static void click(TMenu& menu, const QString& strText)
    {
        shown(menu);
        for (QAction* pAction : menu.actions())
        {
            if (pAction->text() == strText)
            {
                // Only the first entry with this text is run, and the walk ends there.
                pAction->trigger();
                return;
            }
        }
        // This fails the test but does not stop it. Without it, a mistyped text would click
        // nothing and a later "nothing changed" check would pass for the wrong reason.
        ADD_FAILURE() << "no entry " << strText.toStdString();
    }
    static QVariant value(CSettings::SETTING_ID id, const QString& strKey) { return settings().value(id, strKey); }
    // The stored sort list as "type,ascending" with the type names of the values ("1,bool:false").
    static QString sortList(CSettings::SETTING_ID id)
    {
        QStringList lst;
        // The type name separates values that compare alike: a type click leaves "int:1" in the
        // direction slot, a direction click "bool:true". A setting that is no list, such as a
        // plain 3, gives an empty string.
        for (const QVariant& v : value(id, QStringLiteral("all_sort_type")).toList())
            lst << QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
        return lst.join(QLatin1Char(','));
    }
};
} // namespace

TEST_F(SubmenusTest, TheSortMenuShowsItsSectionAndEachTypeKeepsItsDirection)
{
    CSortSubmenu browser(CSettings::SETTING_WND_BROWSER, nullptr);
    // The stored type is not the position in the menu: 0 is the second entry, 1 the first and 2
    // the third. The browser starts from 0 and the import window from 1, both with direction 1, so
    // the ticks differ.
    EXPECT_EQ(shown(browser), (QStringList{"По имени", "[x] По событиям", "По размеру файла", "-", "[x] Прямой порядок",
                                           "Обратный порядок"}));
    CSortSubmenu import(CSettings::SETTING_WND_IMPORT, nullptr);
    EXPECT_EQ(shown(import), (QStringList{"[x] По имени", "По событиям", "По размеру файла", "-", "[x] Прямой порядок",
                                          "Обратный порядок"}));

    const auto eSection = CSettings::SETTING_WND_BROWSER;
    click(browser, QStringLiteral("По имени"));
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:1,int:1"));
    click(browser, QStringLiteral("Обратный порядок"));
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:1,bool:false"));
    // A direction click changes only the list. The key of type 1 still holds the old 1, although
    // the list already says false.
    EXPECT_EQ(value(eSection, QStringLiteral("all_sort_type_1")), QVariant(1));
    EXPECT_EQ(shown(browser).last(), QStringLiteral("[x] Обратный порядок"));
    click(browser, QStringLiteral("По размеру файла"));
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:2,int:1"));
    click(browser, QStringLiteral("По имени"));
    // The direction comes back with the type: name was left in reverse order, size came up with
    // its own 1, and the return to name gives 0, now as an int from the remembered key instead of
    // the bool of the click.
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:1,int:0"));
    EXPECT_EQ(shown(browser), (QStringList{"[x] По имени", "По событиям", "По размеру файла", "-", "Прямой порядок",
                                           "[x] Обратный порядок"}));
    click(browser, QStringLiteral("Прямой порядок"));
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:1,bool:true"));
    EXPECT_EQ(value(eSection, QStringLiteral("all_sort_type_1")), QVariant(0));
    // The import window's section stayed as it was.
    EXPECT_EQ(sortList(CSettings::SETTING_WND_IMPORT), QStringLiteral("int:1,int:1"));
}

TEST_F(SubmenusTest, OddSortSettingsShowClampedOrNothing)
{
    const auto eSection = CSettings::SETTING_WND_BROWSER;
    // Type 7 is above the highest known type, 2, so the third entry gets the tick. Showing does
    // not correct the setting: it stays 7 until a type is clicked.
    settings().setValue(eSection, QStringLiteral("all_sort_type"), QVariantList{7, 1});
    CSortSubmenu menu(eSection, nullptr);
    EXPECT_EQ(shown(menu).at(2), QStringLiteral("[x] По размеру файла"));
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:7,int:1"));
    click(menu, QStringLiteral("По имени"));
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:1,int:1"));

    // Both must exist before the odd values are shown, so that the message of those openings is
    // there for the last check.
    CLoggingSwitch logging;
    CMessageCapture capture;
    // Read as lists these have 0, 1 and 3 elements, while the menu needs exactly type and
    // direction.
    for (const QVariant& odd : {QVariant(3), QVariant(QVariantList{1}), QVariant(QVariantList{1, 1, 1})})
    {
        SCOPED_TRACE(odd.toString().toStdString());
        settings().setValue(eSection, QStringLiteral("all_sort_type"), odd);
        EXPECT_TRUE(shown(menu).isEmpty());
    }
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(lstSort.size() == 2) == 0")));
}

TEST_F(SubmenusTest, TheFilterMenuWritesSizeAndFavouritesApart)
{
    const auto eSection = CSettings::SETTING_WND_BROWSER;
    CFilterSubmenu menu(eSection, true, nullptr);
    EXPECT_EQ(shown(menu), (QStringList{"[x] Все фото", "Только маленькие фото", "Только средние фото",
                                        "Только большие фото", "-", "Только любимые фото"}));
    click(menu, QStringLiteral("Только средние фото"));
    EXPECT_EQ(value(eSection, QStringLiteral("all_filter_type")), QVariant(2));
    // Clicking the ticked entry again writes nothing.
    shown(menu);
    menu.actions().at(2)->trigger();
    // The click takes the tick off the entry itself, but the stored size stays 2, so the next
    // opening ticks it again.
    EXPECT_FALSE(menu.actions().at(2)->isChecked());
    EXPECT_EQ(value(eSection, QStringLiteral("all_filter_type")), QVariant(2));

    click(menu, QStringLiteral("Только любимые фото"));
    // The favourites entry has its own key and stores its new tick, true and then false, so it
    // combines with a size: both are ticked below.
    EXPECT_EQ(value(eSection, QStringLiteral("all_filter_only_favor")), QVariant(true));
    EXPECT_EQ(value(eSection, QStringLiteral("all_filter_type")), QVariant(2));
    EXPECT_EQ(shown(menu), (QStringList{"Все фото", "Только маленькие фото", "[x] Только средние фото",
                                        "Только большие фото", "-", "[x] Только любимые фото"}));
    click(menu, QStringLiteral("Только любимые фото"));
    EXPECT_EQ(value(eSection, QStringLiteral("all_filter_only_favor")), QVariant(false));
    click(menu, QStringLiteral("Все фото"));
    EXPECT_EQ(value(eSection, QStringLiteral("all_filter_type")), QVariant(0));

    CFilterSubmenu plain(CSettings::SETTING_WND_IMPORT, false, nullptr);
    // Without the favourites entry its separator still closes the menu.
    EXPECT_EQ(shown(plain), (QStringList{"[x] Все фото", "Только маленькие фото", "Только средние фото",
                                         "Только большие фото", "-"}));
}

TEST_F(SubmenusTest, EntriesWithoutTheirPropertyWriteNothing)
{
    const auto eSection = CSettings::SETTING_WND_BROWSER;
    CSortSubmenu sort(eSection, nullptr);
    CFilterSubmenu filter(eSection, true, nullptr);
    CLoggingSwitch logging;
    CMessageCapture capture;
    // The list type is spelled out because the two addresses have different types and a plain
    // braced list could not be deduced.
    for (QMenu* pMenu : std::initializer_list<QMenu*>{&sort, &filter})
    {
        QAction* pStray = pMenu->addAction(QStringLiteral("чужой"));
        pStray->trigger();
        QAction* pWrong = pMenu->addAction(QStringLiteral("не то"));
        // For the sort menu this property is a foreign one, for the filter menu its value is no
        // known size. Two menus with two such entries each make the four assertion messages
        // counted at the end.
        pWrong->setProperty("filterType", 9);
        pWrong->trigger();
    }
    EXPECT_EQ(sortList(eSection), QStringLiteral("int:0,int:1"));
    // toInt() and toBool() read a missing value as 0 and false, so these checks hold whether the
    // key is absent or holds its default.
    EXPECT_EQ(value(eSection, QStringLiteral("all_filter_type")).toInt(), 0);
    EXPECT_FALSE(value(eSection, QStringLiteral("all_filter_only_favor")).toBool());
    EXPECT_EQ(capture.lines().filter(QStringLiteral("ASSERT(")).size(), 4);
}
