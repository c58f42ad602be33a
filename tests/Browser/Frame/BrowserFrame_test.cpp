// The browser frame over a real catalogue: the sort and show-options menus and what the stored values do,
// the background pages per kind, the road from a navigator's choice into the list (repeats, empty choices,
// albums and their panel, the other navigators, the history), searches, and what the frame remembers when
// it closes.

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <vector>

#include "Browser/Trees/TreeViewFixture.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "Frame/CBrowserFormWidgets.h"
#include "Frame/CBrowserFrame.h"
#include "Frame/CHistoryMgr.h"
#include "Items/CMetaFolder.h"
#include "List/CListGraphicsView.h"
#include "MainFrame/FrameCommands.h"
#include "Settings/CSettings.h"
#include "Viewer/Frame/CFrame.h"
#include "Trees/CTreeEvents.h"
#include "Trees/CTreeExplorer.h"
#include "Trees/CTreeTags.h"
#include "Trees/CTreeNavigator.h"
#include "Trees/FoldersList.h"
#include "BrowserFrameFixture.h"

using namespace tz::test;

namespace
{
constexpr CSettings::SETTING_ID c_eBrowser = CSettings::SETTING_WND_BROWSER;

// Adds helpers that hand folders and searches straight to the frame's slots, as a navigator's
// announcement would. build() may run several times in one test: each call gives a frame that
// starts from what the settings store holds at that moment, so stored values have to be written
// before it.
class BrowserFrameTest : public CBrowserFrameTest
{
protected:
    // Calls the slot by its name through the meta-object. Frame and test live in one thread, so
    // the call is direct and its effects can be checked on the next line without waiting. A failed
    // ASSERT leaves this helper, not the calling test.
    void choose(const FoldersList& lstFolders)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), "slot_putFolders2List",
                                              Q_ARG(QVariant, QVariant::fromValue(lstFolders))));
    }
    void search(const tSearchData& mapSearch)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), "slot_setupSearchingRequest",
                                              Q_ARG(QVariant, QVariant::fromValue(mapSearch))));
    }
    // Keeps the order of the actions, so a comparison with a list checks the order of the menu as
    // well as its wording. Tests that trigger an entry by its index rely on that order.
    static QStringList texts(QMenu* pMenu)
    {
        QStringList lst;
        for (QAction* pAction : pMenu->actions())
            lst << pAction->text();
        return lst;
    }
    // Creates an album with a place and, if szFileTime is not null, a creation time. The checks
    // are EXPECT because gtest's ASSERT macros need a void function; a failure is reported and the
    // id is still returned.
    quint64 album(const QString& strName, const QString& strPlace, const char* szFileTime)
    {
        const quint64 nId = db().addEvent(COvideraDB::FT_EVENTS, strName);
        EXPECT_NE(nId, 0u);
        EXPECT_TRUE(db().setEventPlace(nId, strPlace));
        if (szFileTime)
            db().setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::fromLatin1(szFileTime), 0);
        return nId;
    }
};
} // namespace

// Rebuilds the frame for each pair of stored values and compares button texts and tree orders,
// then picks a tag order by hand and follows it through button, tree, store and a further build.
TEST_F(BrowserFrameTest, StoredTreeSortsPickTheirEntriesAndAChoiceIsStored)
{
    // One stored pair and what must come of it. Album and tag columns are judged separately: in
    // the case {0, 0} the album value picks "по датам" while the tag value matches no entry and
    // leaves the form's text.
    struct SCase
    {
        QVariant album;
        QVariant tags;
        const char* szAlbumText; // null: the form's own text stays
        const char* szTagText;   // null: the form's own text stays
        int nAlbumSort;          // -1: the tree's own order
        int nTagSort;            // -1: the tree's own order
    };
    // Values no entry takes come first: they show the form's own texts. A fresh profile stores 5 and 4.
    const std::vector<SCase> cases = {
        {12, 7, nullptr, nullptr, -1, -1},
        {5, 4, "по местам", "по количеству", 5, 4},
        {0, 0, "по датам", nullptr, 0, -1},
        {QVariant(), QVariant(), "по датам", nullptr, 0, -1},
        {1, 1, "по алфавиту", "по названию", 1, 1},
    };
    // The form's own tag text is learnt, not spelled out here. The first case (tag value 7) finds
    // this string null and fills it; the later cases without a tag text, 0 and the unset value,
    // must then show the same text. That is why a case with no matching entry has to stay in
    // front.
    QString strFormTags;
    for (const SCase& c : cases)
    {
        store().setValue(c_eBrowser, QStringLiteral("tree_alb_sorttype"), c.album);
        store().setValue(c_eBrowser, QStringLiteral("tree_tag_sorttype"), c.tags);
        build();
        const QString strAlbum = part<QPushButton>("pushButton_sortAlbums")->text();
        const QString strTags = part<QPushButton>("pushButton_sortTags")->text();
        // A value of -1 means the order is not checked, because the case makes no claim about what
        // the tree does by itself.
        if (c.nAlbumSort >= 0)
        {
            EXPECT_EQ(int(part<TREE::CTreeEvents>("treeView_Events")->sortType()), c.nAlbumSort) << c.szAlbumText;
        }
        if (c.nTagSort >= 0)
        {
            EXPECT_EQ(int(part<TREE::CTreeTags>("treeView_Tags")->sortType()), c.nTagSort) << c.szTagText;
        }
        if (c.szAlbumText)
        {
            EXPECT_EQ(strAlbum, QString::fromUtf8(c.szAlbumText));
        }
        if (c.szTagText)
        {
            EXPECT_EQ(strTags, QString::fromUtf8(c.szTagText));
        }
        else if (strFormTags.isNull())
            strFormTags = strTags;
        else
        {
            EXPECT_EQ(strTags, strFormTags);
        }
    }

    EXPECT_EQ(texts(part<QPushButton>("pushButton_sortAlbums")->menu()),
              (QStringList{QStringLiteral("по датам"), QStringLiteral("по местам"), QStringLiteral("по алфавиту")}));
    QMenu* pTagMenu = part<QPushButton>("pushButton_sortTags")->menu();
    ASSERT_EQ(texts(pTagMenu), (QStringList{QStringLiteral("по названию"), QStringLiteral("по количеству")}));
    // The last case left the tags sorted by name, so triggering index 1, "по количеству", is a
    // real change and not a repeat of the current order.
    pTagMenu->actions().at(1)->trigger();
    EXPECT_EQ(part<QPushButton>("pushButton_sortTags")->text(), QStringLiteral("по количеству"));
    EXPECT_EQ(int(part<TREE::CTreeTags>("treeView_Tags")->sortType()), int(QLM::SORT_BY_COUNT));
    // What is stored is the sort value 4, not the menu index 1. It is the same number the second
    // case stored to get this entry.
    EXPECT_EQ(store().value(c_eBrowser, QStringLiteral("tree_tag_sorttype")).toInt(), 4);
    // A new frame has only the store to go by, so finding the order again proves that the choice
    // was both written and read back.
    build();
    EXPECT_EQ(part<QPushButton>("pushButton_sortTags")->text(), QStringLiteral("по количеству"));
    EXPECT_EQ(int(part<TREE::CTreeTags>("treeView_Tags")->sortType()), int(QLM::SORT_BY_COUNT));
}

TEST_F(BrowserFrameTest, ShowOptionsAndListSettingsReachTheListAtOnce)
{
    // Starts from false so that one trigger of the first entry must turn the separators on.
    // Without a known start, the toggle could end either way.
    store().setValue(c_eBrowser, QStringLiteral("all_show_categiries"), false);
    build();
    QMenu* pMenu = part<QPushButton>("pushButton_listImages_showOptions")->menu();
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(texts(pMenu),
              (QStringList{QStringLiteral("Разделители"), QStringLiteral("Название"), QStringLiteral("Любимые"),
                           QStringLiteral("Дата"), QStringLiteral("Описание"), QStringLiteral("Метки"),
                           QStringLiteral("Сортировать"), QStringLiteral("Фильтры")}));
    EXPECT_FALSE(list()->data().bShowCategories);
    // One trigger has to reach two places: the data of the living list and the store. No new build
    // lies between, so the list cannot have picked the value up at construction.
    pMenu->actions().at(0)->trigger();
    EXPECT_TRUE(list()->data().bShowCategories);
    EXPECT_TRUE(store().value(c_eBrowser, QStringLiteral("all_show_categiries")).toBool());

    // The pair is sort type and ascending flag. Writing it to the store while the frame lives is
    // enough; the list shows type 2, descending, on the next line. These two values then serve as
    // the mark that the bad value below changed nothing.
    store().setValue(c_eBrowser, QStringLiteral("all_sort_type"), QVariantList{2, false});
    EXPECT_EQ(list()->data().stcMetaFolderData.eSortType, 2);
    EXPECT_FALSE(list()->data().stcMetaFolderData.bAscending);
    // A single number is no sort description: logged, and the list keeps its order.
    CLoggingSwitch logging;
    CMessageCapture capture;
    store().setValue(c_eBrowser, QStringLiteral("all_sort_type"), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(list()->data().stcMetaFolderData.eSortType, 2);
    EXPECT_FALSE(list()->data().stcMetaFolderData.bAscending);
}

// Walks through the kinds on a single frame, so each step also checks the change from the page
// before. Kinds 2 and 6 share page 0, and kind 1 comes again at the end to show that page 3
// returns after another page was up.
TEST_F(BrowserFrameTest, EachKindHasItsNavigatorAndBackgroundPages)
{
    build();
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), 3);
    const std::vector<std::pair<int, int>> cases = {{1, 3}, {2, 0}, {3, 2}, {4, 1}, {9, 4}, {6, 0}, {1, 3}};
    for (const auto& [nKind, nPage] : cases)
    {
        m_pFrame->_switchPanes(COvideraDB::DB_FOLDER_TYPES(nKind));
        EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), nPage) << nKind;
        EXPECT_EQ(part<QStackedWidget>("stackedWidget_bottomPane_Backgrounds")->currentIndex(), nPage) << nKind;
        CTreeNavigator* pTree = m_pFrame->tree(COvideraDB::DB_FOLDER_TYPES(nKind));
        // Kinds 1 to 4 have a navigator that reports the same kind back. The kinds 9 and 6 still
        // have a background page, but tree() gives null for them, so callers must check the
        // pointer.
        if (nKind <= 4)
        {
            ASSERT_NE(pTree, nullptr) << nKind;
            EXPECT_EQ(pTree->folderType(), nKind);
        }
        else
        {
            EXPECT_EQ(pTree, nullptr) << nKind;
        }
    }
}

TEST_F(BrowserFrameTest, AChoiceLoadsEachFolderOnceClearsTheOthersAndMakesOneStep)
{
    picture(QStringLiteral("trip"), QStringLiteral("a.jpg"));
    const FolderItemContainer trip = folderItem(folder(QStringLiteral("trip")));
    const quint64 nPicture = picture(QStringLiteral("home"), QStringLiteral("b.jpg"));
    tag(nPicture, QStringLiteral("море"));
    const FolderItemContainer sea = provider().keyword(QStringLiteral("море"));
    ASSERT_FALSE(trip.isEmpty());
    ASSERT_FALSE(sea.isEmpty());
    build();

    // Nothing chosen changes nothing.
    choose({});
    EXPECT_TRUE(list()->loadedFolders().isEmpty());
    EXPECT_EQ(m_pFrame->history()->count(), 0);

    // Gives the tag tree a selection, so that the folder choice below has something to clear.
    // Without it the check for an empty selection would pass by itself.
    ASSERT_TRUE(m_pFrame->tree(COvideraDB::FT_KEYWORDS)->selectFolder(sea, true, false, true));
    // The tag tree loses its selection without announcing it.
    QSignalSpy tagAnnouncements(part<QObject>("treeView_Tags"), SIGNAL(signal_foldersSelected(QVariant)));
    // The same folder twice: the list must hold it once, and the single call makes a single
    // history step, so the count goes from 0 to 1.
    choose({trip, trip});
    ASSERT_EQ(list()->loadedFolders().size(), 1);
    EXPECT_EQ(list()->loadedFolders().first()->id(), trip->id());
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), 3);
    EXPECT_EQ(m_pFrame->history()->count(), 1);
    EXPECT_TRUE(part<QTreeView>("treeView_Tags")->selectionModel()->selectedIndexes().isEmpty());
    // A tree may announce its selection with a delay. Looking at the spy at once would miss a late
    // announcement, so the test lets events run for 400 ms before it expects a count of 0.
    QTest::qWait(400);
    EXPECT_EQ(tagAnnouncements.count(), 0);

    choose({sea});
    EXPECT_EQ(list()->loadedFolders().first()->id(), sea->id());
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_bottomPane_Backgrounds")->currentIndex(), 1);
    EXPECT_EQ(m_pFrame->history()->count(), 2);
    EXPECT_EQ(m_pFrame->loadedFolders().size(), 1);

    // The wrong payload is refused.
    ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), "slot_putFolders2List", Q_ARG(QVariant, QVariant(7))));
    EXPECT_EQ(list()->loadedFolders().first()->id(), sea->id());
    EXPECT_EQ(m_pFrame->history()->count(), 2);
}

// Chooses a dated album, an undated one and then both, and watches the date field's own signal all
// the while. Filling the panel from the catalogue must stay silent, or it would look like an edit
// by the user.
TEST_F(BrowserFrameTest, OneAlbumShowsItsPanelFilledWithoutTellingTheDateSlot)
{
    // 2020-01-01 00:00 UTC as a file time; the second album has no date.
    const FolderItemContainer first =
        albumItem(album(QStringLiteral("Лето"), QStringLiteral("Рига"), "132223104000000000"));
    const FolderItemContainer second = albumItem(album(QStringLiteral("Зима"), QStringLiteral("Омск"), nullptr));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    build();
    // A widget counts as visible only when its parents are shown too, so the panel's isVisible()
    // could not become true in a frame that was never shown.
    m_pFrame->show();
    QSignalSpy dateChanges(part<QDateEdit>("dateEdit_when"), &QDateEdit::dateChanged);

    choose({first});
    EXPECT_TRUE(part<QWidget>("frame_toolPane_Collection_specific")->isVisible());
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->text(), QStringLiteral("Рига"));
    // QLineEdit::setText() leaves the cursor at the end, which would be 4 for "Рига". Position 0
    // means the cursor was moved back, so that a long place shows its beginning.
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->cursorPosition(), 0);
    // A file time counts 100 ns steps from 1601. 132223104000000000 is 13222310400 seconds; less
    // the 11644473600 seconds up to 1970 this leaves 1577836800, which is midnight UTC on 1
    // January 2020. Read in a zone west of UTC, it would fall on 31 December 2019.
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->date(), QDate(2020, 1, 1));
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), 0);

    choose({second});
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->text(), QStringLiteral("Омск"));
    // An album without a date puts the field on its minimum date, where a QDateEdit shows its
    // special text in place of a date. This also proves that the first album's date does not
    // linger.
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->date(), part<QDateEdit>("dateEdit_when")->minimumDate());
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->text(), QStringLiteral("нет даты"));
    EXPECT_EQ(dateChanges.count(), 0);

    // With two albums the panel hides, yet its fields are still filled, and from the first of the
    // two: "Рига" and 2020 replace "Омск" and the missing date.
    choose({first, second});
    EXPECT_FALSE(part<QWidget>("frame_toolPane_Collection_specific")->isVisible());
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->text(), QStringLiteral("Рига"));
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->date(), QDate(2020, 1, 1));

    // A user's edit afterwards is a real change.
    part<QDateEdit>("dateEdit_when")->setDate(QDate(2021, 5, 6));
    // The spy has run since before the first choice. A total of 1 therefore also shows that the
    // third filling, after the last check of the count, was silent.
    EXPECT_EQ(dateChanges.count(), 1);
}

TEST_F(BrowserFrameTest, ASearchClearsTheNavigatorsAndOnlyAFilledOneIsAStep)
{
    const FolderItemContainer trip = folderItem(folder(QStringLiteral("trip")));
    build();
    choose({trip});
    // choose() fills the list but does not select in the tree. The selection is made here so that
    // the search has one to clear, and the step count is taken after it as the base for the
    // comparisons below.
    ASSERT_TRUE(m_pFrame->tree(COvideraDB::FT_DESKTOP)->selectFolder(trip, true, false, true));
    const int nSteps = m_pFrame->history()->count();

    // An empty search adds no step, while the one with a text adds exactly one. It also replaces
    // the folder: the loaded folders become empty and the list holds the request instead.
    search({});
    EXPECT_EQ(m_pFrame->history()->count(), nSteps);
    search({{int(QLM::SF_TEXT), QStringLiteral("a")}});
    EXPECT_EQ(m_pFrame->history()->count(), nSteps + 1);
    EXPECT_TRUE(list()->loadedFolders().isEmpty());
    EXPECT_EQ(list()->loadedSearchingRequest().value(int(QLM::SF_TEXT)), QStringLiteral("a"));
    EXPECT_TRUE(part<QTreeView>("treeView_Explorer")->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(part<QWidget>("frame_toolPane_Collection_specific")->isVisible());
}

TEST_F(BrowserFrameTest, ClosingRemembersTheShownFolderButNotASearch)
{
    const FolderItemContainer trip = folderItem(folder(QStringLiteral("trip")));
    const QString strKey = QStringLiteral("__CBrowserFrame_last_opened_folder_restore_data");
    // Clears the key first, so that the entry read after closing can only come from this frame.
    store().setValue(c_eBrowser, strKey, QVariant());
    build();
    choose({trip});
    // Destroying the frame is what writes its state. m_pFrame is a guarded pointer and turns null
    // by itself, so the next build() does not meet a dangling one.
    delete m_pFrame.data();
    const QVariantList lst = store().value(c_eBrowser, strKey).toList();
    // The entry has two parts, the folder's kind and the data to find it again. The size is
    // checked before at(0) is read, since at() on a shorter list is not allowed.
    ASSERT_EQ(lst.size(), 2);
    EXPECT_EQ(lst.at(0).toInt(), int(COvideraDB::FT_DESKTOP));

    // Closed over a search: the last folder stays, the layout is kept all the same.
    build();
    search({{int(QLM::SF_TEXT), QStringLiteral("a")}});
    // The slider stands for the rest of the layout. It gets a value that the third frame can only
    // know from the store, which shows that closing over a search skips the folder entry but not
    // the layout.
    part<QSlider>("horizontalSlider_2")->setValue(40000);
    delete m_pFrame.data();
    EXPECT_EQ(store().value(c_eBrowser, strKey).toList(), lst);
    build();
    EXPECT_EQ(part<QSlider>("horizontalSlider_2")->value(), 40000);
}

TEST_F(BrowserFrameTest, TheFirstStartPlacesTheWindowOnce)
{
    // A layout saved before does not stand in the way of the first placement (bringing it back shows the
    // window before the frame is done).
    build();
    // This first frame exists to leave a saved layout under the empty key. The ASSERT after its
    // deletion makes sure the layout is really there; otherwise the test would not cover the case
    // it is meant for.
    m_pFrame->show();
    delete m_pFrame.data();
    ASSERT_FALSE(store().value(c_eBrowser, QString()).toByteArray().isEmpty());

    // Marks the browser as not yet seen, which is what makes the next frame place itself. The
    // frame must set the flag back to true, so that the placement happens once.
    store().setValue(CSettings::SETTING_SEEN_BROWSER, QString(), false);
    build();
    m_pFrame->show();
    EXPECT_TRUE(store().value(CSettings::SETTING_SEEN_BROWSER, QString()).toBool());
    EXPECT_TRUE(m_pFrame->isMaximized());
    EXPECT_EQ(part<QSplitter>("splitter_main_h")->sizes().value(0), 240);
    QList<int> lstPanes = part<QSplitter>("splitter_left_v")->sizes();
    ASSERT_EQ(lstPanes.size(), 5);
    EXPECT_EQ(lstPanes.at(0), 200);
    EXPECT_EQ(lstPanes.at(1), 200);

    // What the user leaves comes back at the next start, unplaced.
    QList<int> lstMain = part<QSplitter>("splitter_main_h")->sizes();
    ASSERT_EQ(lstMain.size(), 2);
    // The new sizes keep the old sum, because QSplitter spreads any difference over its panes and
    // 300 would not stay 300. With {240, 760}, for instance, this gives {300, 700}.
    lstMain = {300, lstMain.at(0) + lstMain.at(1) - 300};
    part<QSplitter>("splitter_main_h")->setSizes(lstMain);
    // The same rule for five panes: 150 + 250 replaces 200 + 200, so the fourth pane gets its own
    // size plus 400 minus 400 and the sum stays. The right side is worked out from the old list
    // before the assignment.
    lstPanes = {150, 250, lstPanes.at(2), lstPanes.at(3) + lstPanes.at(0) + lstPanes.at(1) - 400, lstPanes.at(4)};
    part<QSplitter>("splitter_left_v")->setSizes(lstPanes);
    // Reads back what the splitter made of the request, as minimum sizes may have changed it. The
    // next frame is compared with these real sizes, not with the wished ones.
    lstPanes = part<QSplitter>("splitter_left_v")->sizes();
    delete m_pFrame.data();
    build();
    m_pFrame->show();
    EXPECT_TRUE(store().value(CSettings::SETTING_SEEN_BROWSER, QString()).toBool());
    EXPECT_TRUE(m_pFrame->isMaximized());
    // 300 and not 240 shows that the user's layout won and that the first placement was not
    // repeated.
    EXPECT_EQ(part<QSplitter>("splitter_main_h")->sizes().value(0), 300);
    EXPECT_EQ(part<QSplitter>("splitter_left_v")->sizes(), lstPanes);
}

namespace
{
// Rows and pictures load on the task runner's low-priority threads, which a busy machine starves for
// seconds: a bound on the wait, not a measure of speed.
constexpr int c_nPatience = 30000;

// The browser made by the frame manager and reached through the command bus, as the program reaches it:
// a command selects in a navigator at once and the list follows on the navigator's announcement.
class BrowserRoadTest : public BrowserFrameTest
{
protected:
    // The base comes first because the rest needs the application's command and frame managers.
    // The creator lets the manager make a browser on demand, and the installed commands are what
    // run() then reaches. A fatal failure here makes gtest skip the test body.
    void SetUp() override
    {
        BrowserFrameTest::SetUp();
        ASSERT_NE(CCmdManager::getInstance().frameManager(), nullptr);
        frames().setCreator(QLM::FRAME_BROWSER, [] { return new CBrowserFrame; });
        g_installFrameCommands();
    }
    // Undoes SetUp in reverse. The frames go while creator and handlers are still in place, and
    // pending events get a turn before the base is taken down. The command manager is one object
    // for the whole process, so a handler left behind would reach into the next tests; a command
    // newly used here belongs in this list too.
    void TearDown() override
    {
        // A frame made by build() is held by m_pFrame, one made by a command is also known to the
        // manager. If both mean the same frame, the manager must no longer name it after the first
        // delete; deleting null does nothing.
        delete m_pFrame.data();
        delete frames().frame<QWidget>(QLM::FRAME_BROWSER);
        QCoreApplication::processEvents();
        frames().setCreator(QLM::FRAME_BROWSER, {});
        for (const QLM::CMD_IDS eCmd :
             {QLM::CMD_SWITCH_TO_FRAME_BROWSER, QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER,
              QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME, QLM::CMD_VALIDATE_HISTORY, QLM::CMD_SELECT_KEYWORD})
            CCmdManager::getInstance().setCommandHandler(eCmd, {});
        BrowserFrameTest::TearDown();
    }
    static CFrameManager& frames() { return *CCmdManager::getInstance().frameManager(); }
    // Passes the payload as a bare pointer, so its type and owner depend on the command. Frame
    // commands here get the address of a local that outlives the call; CMD_SELECT_KEYWORD gets a
    // new QString which the test does not delete.
    static int run(QLM::CMD_IDS eCmd, void* pData)
    {
        return CCmdManager::getInstance().runCommand(eCmd, true, pData, false);
    }
    // Runs the command and takes the browser it opened.
    CBrowserFrame* open(QLM::CMD_IDS eCmd, void* pData)
    {
        run(eCmd, pData);
        // Puts the manager's frame into the base's pointer, so that part(), list() and the other
        // helpers work on it. The check is EXPECT because the function returns a value; callers
        // wrap the result in ASSERT_NE.
        m_pFrame = frames().frame<CBrowserFrame>(QLM::FRAME_BROWSER);
        EXPECT_NE(m_pFrame.data(), nullptr);
        return m_pFrame.data();
    }
    // Command 1 over a profile without a last folder: the browser settles on the default picture folder
    // before the test chooses, so that its late announcement cannot overtake the test's choice.
    CBrowserFrame* openOnDefault()
    {
        store().setValue(c_eBrowser, QStringLiteral("__CBrowserFrame_last_opened_folder_restore_data"), QVariant());
        if (!open(QLM::CMD_SWITCH_TO_FRAME_BROWSER, nullptr))
            return nullptr;
        EXPECT_TRUE(listShows({defaultFolder()}));
        return m_pFrame.data();
    }
    // The list shows these folders (ids in order), once the navigator's announcement has brought them.
    ::testing::AssertionResult listShows(const QList<quint64>& lstIds)
    {
        // Runs the event loop while it waits and returns at once when the ids already match. It
        // therefore proves a change only if the list showed something else before, which tests
        // have to arrange. A frame that dies meanwhile counts as no match.
        if (QTest::qWaitFor([&] { return m_pFrame && ids(m_pFrame->loadedFolders()) == lstIds; }, c_nPatience))
            return ::testing::AssertionSuccess();
        QStringList lstShown;
        for (const quint64 nId : m_pFrame ? ids(m_pFrame->loadedFolders()) : QList<quint64>())
            lstShown << QString::number(nId);
        return ::testing::AssertionFailure()
               << "the list shows [" << lstShown.join(QLatin1Char(',')).toStdString() << "]";
    }
    QList<quint64> treeSelection(const char* szTree) const
    {
        return selectedIds(part<TREE::CTreeAbstractView>(szTree));
    }
    static QList<quint64> imageIds(const QList<ImageItemContainer>& lstImages)
    {
        QList<quint64> lst;
        for (const ImageItemContainer& image : lstImages)
            lst << image->id();
        return lst;
    }
    // The folder's item below the test's mounted volume, which the disk tree reaches without listing the
    // shared temporary folder.
    FolderItemContainer volFolder(const QString& strName)
    {
        return folderItem(folder(QStringLiteral("vol/") + strName));
    }
    // Pane 3 holds the disk tree. The state is checked right after the call, because a later check
    // for an expanded pane means nothing if it was never collapsed.
    void collapseDiskPane()
    {
        auto* pPanes = part<CTreeSplitterPane>("splitter_left_v");
        ASSERT_TRUE(pPanes->expand(3, false, false));
        ASSERT_EQ(pPanes->state(3), PANESPLITTER::CFrame::PS_COLLAPSED);
    }
    quint64 defaultFolder() { return quint64(provider().defaultFolderId()); }
};
} // namespace

TEST_F(BrowserRoadTest, ReopenedWithoutDataTheBrowserReselectsTheTagItClosedOn)
{
    const quint64 nImage = picture(QStringLiteral("vol/sea"), QStringLiteral("a.jpg"));
    tag(nImage, QStringLiteral("прибой"));
    const FolderItemContainer surf = provider().keyword(QStringLiteral("прибой"));
    ASSERT_FALSE(surf.isEmpty());
    const QString strKey = QStringLiteral("__CBrowserFrame_last_opened_folder_restore_data");

    ASSERT_NE(openOnDefault(), nullptr);
    ASSERT_TRUE(m_pFrame->tree(COvideraDB::FT_KEYWORDS)->selectFolder(surf, true, false, true));
    ASSERT_TRUE(listShows({surf->id()}));
    // Closing destroys the frame in its own time, so the test waits for the guarded pointer to
    // turn null before it reads what was stored.
    m_pFrame->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame.isNull(); }));
    const QVariantList lstStored = store().value(c_eBrowser, strKey).toList();
    ASSERT_EQ(lstStored.size(), 2);
    EXPECT_EQ(lstStored.at(0).toInt(), int(COvideraDB::FT_KEYWORDS));

    // A new frame: the list is empty until the tag tree announces the restored selection.
    ASSERT_NE(open(QLM::CMD_SWITCH_TO_FRAME_BROWSER, nullptr), nullptr);
    // The empty list directly after opening shows two things: the tag is not put into the list by
    // the command itself, and the wait below starts from a different state.
    EXPECT_TRUE(m_pFrame->loadedFolders().isEmpty());
    ASSERT_TRUE(listShows({surf->id()}));
    EXPECT_EQ(treeSelection("treeView_Tags"), QList<quint64>{surf->id()});
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), 1);
}

TEST_F(BrowserRoadTest, APictureSelectsItsFolderAndThenItselfOnceThePictureIsPlaced)
{
    picture(QStringLiteral("vol/pier"), QStringLiteral("a.jpg"));
    const quint64 nSecond = picture(QStringLiteral("vol/pier"), QStringLiteral("b.jpg"));
    const FolderItemContainer pier = folderItem(folder(QStringLiteral("vol/pier")));
    ImageItemContainer image = provider().imageItem(nSecond);
    ASSERT_FALSE(image.isEmpty());

    ASSERT_NE(open(QLM::CMD_SWITCH_TO_FRAME_BROWSER, &image), nullptr);
    // The step is registered as soon as the command returns, before the list has followed. The
    // count is checked again after the list and the picture have arrived, since the tree's
    // announcement comes through the same road and must not add a second step.
    EXPECT_EQ(m_pFrame->history()->count(), 1);
    ASSERT_TRUE(listShows({pier->id()}));
    EXPECT_EQ(treeSelection("treeView_Explorer"), QList<quint64>{pier->id()});
    // The picture asked for, not the first one the list would pick by itself.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return imageIds(m_pFrame->selectedImages()) == QList<quint64>{nSecond}; }, c_nPatience));
    // The frame's step and the announcement's are one.
    EXPECT_EQ(m_pFrame->history()->count(), 1);

    // An empty picture handle only brings the browser forward.
    ImageItemContainer none;
    run(QLM::CMD_SWITCH_TO_FRAME_BROWSER, &none);
    EXPECT_EQ(ids(m_pFrame->loadedFolders()), QList<quint64>{pier->id()});
    EXPECT_EQ(m_pFrame->history()->count(), 1);
}

TEST_F(BrowserRoadTest, BackFromTheViewerSelectsItsFoldersThatStillExist)
{
    const quint64 nNorth = picture(QStringLiteral("vol/north"), QStringLiteral("n.jpg"));
    const quint64 nSouth = picture(QStringLiteral("vol/south"), QStringLiteral("s.jpg"));
    const FolderItemContainer north = folderItem(folder(QStringLiteral("vol/north")));
    const FolderItemContainer south = folderItem(folder(QStringLiteral("vol/south")));
    struct SCase
    {
        bool bSouthDeleted;
        QList<quint64> lstShown;
    };
    // The order matters, because the folder removed for the second case does not come back. It
    // also makes the second wait a real one: the list still shows north and south and has to
    // shrink to north.
    const std::vector<SCase> cases = {{false, ids({north, south})}, {true, {north->id()}}};
    for (const SCase& c : cases)
    {
        if (c.bSouthDeleted)
        {
            ASSERT_TRUE(db().removeFolder(south->id()));
        }
        SMetaFolderData meta;
        meta.lstFolders = {north, south};
        VIEWER::OPEN_DATA request;
        request.flMetaBack = MetaFolderContainer(new CMetaFolder(meta), false);
        request.lstImages = {provider().imageItem(nNorth), provider().imageItem(nSouth)};
        // Index 0 is the picture in the north folder. That folder survives both cases, so the same
        // picture must end up selected each time.
        request.nCurrent = 0;
        ASSERT_NE(open(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, &request), nullptr) << c.bSouthDeleted;
        // The step names what the viewer showed; the history drops the deleted folder itself.
        HistoryStepContainer step;
        ASSERT_TRUE(m_pFrame->history()->currentStep(step)) << c.bSouthDeleted;
        EXPECT_EQ(ids(step->m_listFolders), ids({north, south})) << c.bSouthDeleted;
        ASSERT_TRUE(listShows(c.lstShown)) << c.bSouthDeleted;
        EXPECT_EQ(treeSelection("treeView_Explorer"), c.lstShown) << c.bSouthDeleted;
        EXPECT_TRUE(QTest::qWaitFor([&] { return imageIds(m_pFrame->selectedImages()) == QList<quint64>{nNorth}; },
                                    c_nPatience))
            << c.bSouthDeleted;
    }
}

TEST_F(BrowserRoadTest, AFilesPathShowsTheFolderThatHoldsIt)
{
    picture(QStringLiteral("vol/dock"), QStringLiteral("d.jpg"));
    const FolderItemContainer dock = folderItem(folder(QStringLiteral("vol/dock")));
    QString strPath = path(QStringLiteral("vol/dock/d.jpg"));
    ASSERT_NE(openOnDefault(), nullptr);
    // The path names the file d.jpg, not its folder; the browser has to find the folder above it.
    // The result 1 is the command's report that it was handled.
    EXPECT_EQ(run(QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME, &strPath), 1);
    ASSERT_TRUE(listShows({dock->id()}));
    EXPECT_EQ(treeSelection("treeView_Explorer"), QList<quint64>{dock->id()});
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_bottomPane_Backgrounds")->currentIndex(), 3);
}

TEST_F(BrowserRoadTest, ATagHiddenByTheTagFilterIsShownWithTheFilterEmptied)
{
    const quint64 nImage = picture(QStringLiteral("vol/wood"), QStringLiteral("w.jpg"));
    tag(nImage, QStringLiteral("сосна"));
    tag(nImage, QStringLiteral("ель"));
    const FolderItemContainer pine = provider().keyword(QStringLiteral("сосна"));
    ASSERT_FALSE(pine.isEmpty());
    ASSERT_NE(openOnDefault(), nullptr);
    auto* pFilter = part<QLineEdit>("lineEdit_treeTag_filter");
    pFilter->setText(QStringLiteral("ель"));
    // Makes sure the filter really hides the tag. Otherwise selecting it later would work without
    // emptying the filter.
    ASSERT_FALSE(part<TREE::CTreeAbstractView>("treeView_Tags")->model()->index(QString::number(pine->id())).isValid());

    CLoggingSwitch logging;
    CMessageCapture capture;
    // No tag of that name: the filter keeps its text.
    run(QLM::CMD_SELECT_KEYWORD, new QString(QStringLiteral("нет-такой")));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(pFilter->text(), QStringLiteral("ель"));

    run(QLM::CMD_SELECT_KEYWORD, new QString(QStringLiteral("сосна")));
    EXPECT_TRUE(pFilter->text().isEmpty());
    ASSERT_TRUE(listShows({pine->id()}));
    EXPECT_EQ(treeSelection("treeView_Tags"), QList<quint64>{pine->id()});
}

TEST_F(BrowserRoadTest, ValidatingTheHistoryDropsTheStepsOfFoldersThatWent)
{
    const FolderItemContainer kept = volFolder(QStringLiteral("kept"));
    const FolderItemContainer gone = volFolder(QStringLiteral("gone"));
    ASSERT_NE(openOnDefault(), nullptr);
    // Opening has already registered steps of its own, so the counts are compared with this base.
    // Two choices give nBefore + 2, and validation takes one away.
    const int nBefore = m_pFrame->history()->count();
    choose({kept});
    choose({gone});
    ASSERT_EQ(m_pFrame->history()->count(), nBefore + 2);
    // Gone behind the provider's back: only a forced check can notice.
    ASSERT_TRUE(db().removeFolder(gone->id()));
    run(QLM::CMD_VALIDATE_HISTORY, nullptr);
    EXPECT_EQ(m_pFrame->history()->count(), nBefore + 1);
    HistoryStepContainer step;
    // The dropped step was the current one, so the history must fall back to the step before it,
    // the kept folder.
    ASSERT_TRUE(m_pFrame->history()->currentStep(step));
    EXPECT_EQ(ids(step->m_listFolders), QList<quint64>{kept->id()});
}

TEST_F(BrowserRoadTest, BackAndForwardRerunASearchReselectFoldersOrFallBackToThePictureFolder)
{
    const quint64 nImage = picture(QStringLiteral("vol/bay"), QStringLiteral("bay.jpg"));
    tag(nImage, QStringLiteral("залив"));
    const FolderItemContainer bay = folderItem(folder(QStringLiteral("vol/bay")));
    const FolderItemContainer gulf = provider().keyword(QStringLiteral("залив"));
    ASSERT_NE(openOnDefault(), nullptr);
    ASSERT_TRUE(m_pFrame->selectFolder(bay, false));
    // The wait is needed before the search: the tree's announcement comes later, and if it arrived
    // after the search it would put the folder back over the search result.
    ASSERT_TRUE(listShows({bay->id()}));
    const tSearchData mapSearch{{int(QLM::SF_TEXT), QStringLiteral("bay")}};
    search(mapSearch);
    ASSERT_TRUE(m_pFrame->selectFolder(gulf, false));
    ASSERT_TRUE(listShows({gulf->id()}));
    const int nSteps = m_pFrame->history()->count();
    auto* pBack = part<QAbstractButton>("pushButton_goto_prev");
    auto* pForward = part<QAbstractButton>("pushButton_goto_next");

    // The steps are now bay, search, gulf, with gulf current. Two clicks back and two forward
    // visit search, bay, search, gulf. A search is run again within the click and can be checked
    // at once; folders come through the tree and need listShows().
    pBack->click();
    EXPECT_TRUE(m_pFrame->loadedFolders().isEmpty());
    EXPECT_EQ(list()->loadedSearchingRequest(), mapSearch);
    EXPECT_TRUE(treeSelection("treeView_Tags").isEmpty());
    pBack->click();
    ASSERT_TRUE(listShows({bay->id()}));
    EXPECT_EQ(treeSelection("treeView_Explorer"), QList<quint64>{bay->id()});
    pForward->click();
    EXPECT_EQ(list()->loadedSearchingRequest(), mapSearch);
    pForward->click();
    ASSERT_TRUE(listShows({gulf->id()}));
    // Stepping registers again, and the history keeps its steps.
    EXPECT_EQ(m_pFrame->history()->count(), nSteps);

    // A step that is gone or no longer valid shows the default picture folder.
    for (const HistoryStepContainer& step :
         {HistoryStepContainer(), HistoryStepContainer(new HISTORY::CStep(QList<FolderItemContainer>{}), false)})
    {
        // Each round starts from the bay folder. Without that, the second round would find the
        // default folder still shown from the first and pass without any switch.
        ASSERT_TRUE(m_pFrame->selectFolder(bay, false));
        ASSERT_TRUE(listShows({bay->id()}));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), "slot_historySwitched",
                                              Q_ARG(QVariant, QVariant::fromValue(step))));
        EXPECT_TRUE(listShows({defaultFolder()}));
    }
}

TEST_F(BrowserRoadTest, ACollapsedPaneIsExpandedOnlyWhenItsButtonCanBeSeen)
{
    const FolderItemContainer cove = volFolder(QStringLiteral("cove"));
    // Without a saved layout the frame stays hidden until it is shown.
    store().setValue(c_eBrowser, QString(), QVariant());
    build();
    ASSERT_FALSE(m_pFrame->isVisible());
    collapseDiskPane();
    auto* pPanes = part<CTreeSplitterPane>("splitter_left_v");
    // Hidden, the window has no button to press: the selection is made and the pane stays as it is.
    ASSERT_TRUE(m_pFrame->selectFolder(cove, false));
    EXPECT_EQ(pPanes->state(3), PANESPLITTER::CFrame::PS_COLLAPSED);
    ASSERT_TRUE(listShows({cove->id()}));

    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.data()));
    ASSERT_TRUE(part<QWidget>("pushButton_Expl_exp")->isVisible());
    // Selects the folder that is already selected. The pane must open all the same, because what
    // changed is that its button can now be seen.
    ASSERT_TRUE(m_pFrame->selectFolder(cove, false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pPanes->state(3) == PANESPLITTER::CFrame::PS_EXPANDED; }));
    EXPECT_TRUE(m_pFrame->tree(COvideraDB::FT_DESKTOP)->isVisible());
}

TEST_F(BrowserRoadTest, ABadStoredLastFolderShowsThePictureFolderInItsExpandedPane)
{
    const QString strKey = QStringLiteral("__CBrowserFrame_last_opened_folder_restore_data");
    // Two ways to be unusable. {4} has a kind with a navigator but lacks the second part; {12,
    // "x"} has both parts, but no navigator belongs to 12. Each must leave its own message.
    const std::vector<std::pair<QVariantList, QString>> cases = {
        {{4}, QStringLiteral("ASSERT(")}, {{12, QStringLiteral("x")}, QStringLiteral("names no navigator")}};
    for (const auto& [stored, strLogged] : cases)
    {
        // The frame before goes first: it writes the folder it shows.
        delete m_pFrame.data();
        store().setValue(c_eBrowser, strKey, stored);
        build();
        m_pFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.data()));
        collapseDiskPane();
        // Created anew in each round and just before the call, so a message from building the
        // frame or from the round before cannot satisfy the check.
        CLoggingSwitch logging;
        CMessageCapture capture;
        m_pFrame->restorePreviousState();
        EXPECT_TRUE(capture.contains(strLogged)) << stored.size();
        ASSERT_TRUE(listShows({defaultFolder()})) << stored.size();
        EXPECT_EQ(treeSelection("treeView_Explorer"), QList<quint64>{defaultFolder()});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return part<CTreeSplitterPane>("splitter_left_v")->state(3) == PANESPLITTER::CFrame::PS_EXPANDED; }));
    }
}

TEST_F(BrowserRoadTest, WrongPayloadsAndFoldersOfAnotherKindAreLoggedAndSkipped)
{
    const FolderItemContainer reef = volFolder(QStringLiteral("reef"));
    const FolderItemContainer shoal = volFolder(QStringLiteral("shoal"));
    const quint64 nImage = picture(QStringLiteral("vol/reef"), QStringLiteral("r.jpg"));
    tag(nImage, QStringLiteral("риф"));
    const FolderItemContainer tagReef = provider().keyword(QStringLiteral("риф"));
    build();
    ASSERT_TRUE(m_pFrame->selectFolder(reef, false));
    ASSERT_TRUE(listShows({reef->id()}));
    // The base for the loop below: a slot that refuses its payload leaves both this count and the
    // shown folder alone. The three slots share one signature and take different types, so a plain
    // string is wrong for each of them.
    const int nSteps = m_pFrame->history()->count();

    CLoggingSwitch logging;
    CMessageCapture capture;
    for (const char* szSlot : {"slot_putFolders2List", "slot_setupSearchingRequest", "slot_historySwitched"})
    {
        capture.clear();
        ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), szSlot, Q_ARG(QVariant, QVariant(QStringLiteral("x")))));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT("))) << szSlot;
        EXPECT_EQ(ids(m_pFrame->loadedFolders()), QList<quint64>{reef->id()}) << szSlot;
        EXPECT_EQ(m_pFrame->history()->count(), nSteps) << szSlot;
    }

    // A tag among disk folders is skipped; the others are still selected and shown.
    capture.clear();
    // Returns true although one folder was skipped, so the result does not say that everything was
    // selected; the log does. The remaining folders keep their order, shoal before reef.
    EXPECT_TRUE(m_pFrame->selectFolders({shoal, tagReef, reef}, false));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    ASSERT_TRUE(listShows(ids({shoal, reef})));
    EXPECT_TRUE(treeSelection("treeView_Tags").isEmpty());

    capture.clear();
    // The same mixture, but past the trees and straight into the list. The list showed shoal and
    // reef before, so ending with reef alone shows that the choice was taken and just the tag left
    // out.
    choose({reef, tagReef});
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(ids(m_pFrame->loadedFolders()), QList<quint64>{reef->id()});
}
