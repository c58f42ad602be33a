// What the browser frame says about what it shows and what leaves it for other windows: the title,
// status, selection and hint lines after loads and selection changes, the import by the folder dialog
// (with the excluded-folder question) and by drops, and the commands of the tool buttons.

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>
#include <stack>
#include <vector>

#include "Browser/Trees/TreeViewFixture.h"
#include "CmdRequests.h"
#include "Frame/CBrowserFormWidgets.h"
#include "Frame/CBrowserFrame.h"
#include "Items/SelectionText.h"
#include "List/CListGraphicsView.h"
#include "List/CListItem.h"
#include "List/CListScene.h"
#include "Provider/CCalendarDate.h"
#include "Settings/CSettings.h"
#include "Trees/FoldersList.h"
#include "platform/ShellNamespace.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "BrowserFrameFixture.h"

using namespace tz::test;

namespace
{
// Drives a real browser frame through its slots, events and buttons, then reads back what it shows
// and what it sends. The fixture replaces the bus handlers, the folder chooser and the message box
// with recorders that append text lines to lists, so a test compares strings and no dialog opens.
// A frame test fills the catalogue, calls build(), loads folders or a search through show() or
// search(), which wait for the list's report, and then checks labels, buttons and recorded
// commands. Settings, catalogue and bus outlive a single test, so set-up gives them known values
// and tear-down takes the hooks out again.
constexpr CSettings::SETTING_ID c_eBrowser = CSettings::SETTING_WND_BROWSER;
// These are object names, looked up at run time by toolButtonsEnabled(). A button renamed in the
// form must be renamed here too, because the compiler can't notice the difference.
const char* const c_aszToolButtons[] = {"toolButton_mainFrame_slideshow",   "toolButton_mainFrame_edit",
                                        "toolButton_mainFrame_print",       "toolButton_mainFrame_imzel",
                                        "toolButton_mainFrame_pelto",       "toolButton_mainFrame_kolvant",
                                        "toolButton_mainFrame_rotate_left", "toolButton_mainFrame_rotate_right"};

// Records the frame's outgoing traffic in the order it happens. The recorders capture this fixture
// by pointer, so they may stay installed only while it lives; a hook added in SetUp needs its
// counterpart in TearDown.
class BrowserStatusTest : public CBrowserFrameTest
{
protected:
    // The base set-up runs first because the settings, the catalogue and the services used below
    // are prepared there. The frame itself is not made here: a test calls build() after it has put
    // its own settings and pictures in place.
    void SetUp() override
    {
        CBrowserFrameTest::SetUp();
        // An empty last folder makes the import dialog start in the pictures folder, which the
        // dialog test counts on. An import in an earlier test would otherwise leave its own folder
        // here.
        store().setValue(CSettings::SETTING_LAST_SCAN_FOLDER, QString(), QString());
        // Filter type 0 is the starting point for the counts below. The filter test ends with type
        // 3, under which its list is empty, and that value would carry over to the next test.
        store().setValue(c_eBrowser, QStringLiteral("all_filter_type"), 0);
        // Taken before a test can change the list, and written back in TearDown.
        db().excludedFolders(m_stkExcludedBefore);
        CCmdManager& bus = CCmdManager::getInstance();
        // Each command the frame sends, as "<number> <kind> <pictures or paths>".
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SWITCH_TO_FRAME_EDITOR, QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW})
            bus.setCommandHandler(eCmd,
                                  [this, eCmd](bool, void* pData)
                                  {
                                      // The bus hands over a bare pointer, so the cast is right
                                      // only for commands that carry OPEN_DATA. A command with
                                      // another payload belongs in one of the other groups. Only
                                      // the ids are kept, as text, so nothing here depends on the
                                      // payload after the handler returns.
                                      const auto* p = static_cast<VIEWER::OPEN_DATA*>(pData);
                                      m_lstSent << QStringLiteral("%1 - %2").arg(int(eCmd)).arg(idsText(p->lstImages));
                                      return 0;
                                  });
        // These four commands carry a plain list of pictures, so they share one handler. The
        // captured command number keeps them apart in the record: printing pictures 4 and 5 gives
        // "11 - 4,5", the dash standing where other commands have a kind.
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SHOW_PRINT, QLM::CMD_ROTATE_90, QLM::CMD_ROTATE_270, QLM::CMD_APPLY_KOLVANT})
            bus.setCommandHandler(eCmd,
                                  [this, eCmd](bool, void* pData)
                                  {
                                      const auto* p = static_cast<QList<ImageItemContainer>*>(pData);
                                      m_lstSent << QStringLiteral("%1 - %2").arg(int(eCmd)).arg(idsText(*p));
                                      return 0;
                                  });
        bus.setCommandHandler(QLM::CMD_TARVIK_SERVICES,
                              [this](bool, void* pData)
                              {
                                  // Two buttons share this command and differ only in nKind, so
                                  // the kind goes into the record: the imzel button gives "12 0
                                  // <ids>" and the pelto button "12 1 <ids>".
                                  const auto* p = static_cast<SServicesRequest*>(pData);
                                  m_lstSent << QStringLiteral("12 %1 %2").arg(p->nKind).arg(idsText(p->lstImages));
                                  return 0;
                              });
        bus.setCommandHandler(QLM::CMD_SHOW_IMPORT,
                              [this](bool, void* pData)
                              {
                                  // Paths are joined with "|" and not with a comma as the ids are.
                                  // Two dropped folders would read "8 0 /x/a|/x/b".
                                  const auto* p = static_cast<SImportRequest*>(pData);
                                  m_lstSent << QStringLiteral("8 %1 %2").arg(p->nKind).arg(
                                      p->lstPaths.join(QLatin1Char('|')));
                                  return 0;
                              });
        // Stands in for the folder dialog. It notes the caption and start folder, then answers
        // with m_strChosen; an empty string plays the cancelled dialog. The parent check makes
        // sure the dialog would belong to the frame under test.
        CBrowserFrame::setFolderChooser(
            [this](QWidget* pParent, const QString& strCaption, const QString& strStart)
            {
                m_lstAsked << strCaption + QLatin1Char('|') + strStart;
                EXPECT_EQ(pParent, m_pFrame.data());
                return m_strChosen;
            });
        // Answers a message box without showing it, with whatever m_eAnswer holds at that moment,
        // so a test sets the answer before it invokes the slot. The button checks run inside the
        // runner and therefore apply to each box a test raises: Ok and Cancel, with no default
        // button set.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                EXPECT_EQ(box.standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
                EXPECT_EQ(box.defaultButton(), nullptr);
                return int(m_eAnswer);
            });
    }
    // The frame goes first, while its hooks still work. Deleting it clears the QPointer, so the
    // second delete in the base tear-down acts on null and does nothing.
    void TearDown() override
    {
        delete m_pFrame.data();
        CBrowserFrame::setFolderChooser({});
        CCmdManager& bus = CCmdManager::getInstance();
        // This list has to name the same eight commands that SetUp installs. A handler left behind
        // would keep a pointer to a destroyed fixture and write through it when a later test sends
        // that command.
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SWITCH_TO_FRAME_EDITOR, QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW,
                                  QLM::CMD_SHOW_PRINT, QLM::CMD_ROTATE_90, QLM::CMD_ROTATE_270, QLM::CMD_APPLY_KOLVANT,
                                  QLM::CMD_TARVIK_SERVICES, QLM::CMD_SHOW_IMPORT})
            bus.setCommandHandler(eCmd, {});
        // The excluded folders are kept in the catalogue the tests share, so the list found before
        // the test is put back as a whole.
        db().setExcludedFolders(m_stkExcludedBefore);
        CBrowserFrameTest::TearDown();
    }
    QString text(const char* szLabel) const { return part<QLabel>(szLabel)->text(); }

    // Shows the folders as a navigator's choice does and waits until the list reports the finished load.
    ::testing::AssertionResult show(const FoldersList& lstFolders)
    {
        // The spy must be listening before the slot runs, since a report sent during the call
        // would otherwise be missed and the wait would run out. The slot is called by name with a
        // QVariant; if the name or signature no longer matches, invokeMethod returns false and the
        // helper says so at once.
        QSignalSpy loaded(list(), SIGNAL(signal_itemsLoaded(int, int, bool)));
        if (!QMetaObject::invokeMethod(m_pFrame.data(), "slot_putFolders2List",
                                       Q_ARG(QVariant, QVariant::fromValue(lstFolders))))
            return ::testing::AssertionFailure() << "no slot";
        return waitLoaded(loaded);
    }
    ::testing::AssertionResult search(const tSearchData& mapSearch)
    {
        // As in show(), the spy comes before the request. The page is then read between the
        // request and the report: page 4 is the search background, and seeing it already here
        // means the frame switched too early.
        QSignalSpy loaded(list(), SIGNAL(signal_itemsLoaded(int, int, bool)));
        if (!QMetaObject::invokeMethod(m_pFrame.data(), "slot_setupSearchingRequest",
                                       Q_ARG(QVariant, QVariant::fromValue(mapSearch))))
            return ::testing::AssertionFailure() << "no slot";
        // The search's background pages wait for the list's report.
        if (part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex() == 4)
            return ::testing::AssertionFailure() << "search pages before the load";
        return waitLoaded(loaded);
    }
    // Gives the frame a load report directly, without the list, so a test can try counts that
    // would need many pictures. The frame lives in the calling thread, so the slot has run and the
    // labels are updated when this returns.
    void loaded(int nShown, int nTotal, bool bComplete)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), "slot_listItemsLoaded", Q_ARG(int, nShown),
                                              Q_ARG(int, nTotal), Q_ARG(bool, bComplete)));
    }
    // Calls a slot without arguments by its name. ASSERT_TRUE leaves only this helper when the
    // slot is not found; the calling test carries on with the failure recorded.
    void invoke(const char* szSlot) { ASSERT_TRUE(QMetaObject::invokeMethod(m_pFrame.data(), szSlot)); }
    // The list's thumbnails in display order: selected exactly when their position is listed.
    void selectOnly(std::initializer_list<int> lstPositions)
    {
        LIST::CListScene* pScene = list()->listScene();
        ASSERT_NE(pScene, nullptr);
        // The categories' children are strung together in order, so positions count across the
        // whole list. With categories of 2 and 3 pictures, position 2 is the first picture of the
        // second category.
        QList<LIST::CItem*> lstThumbs;
        for (LIST::CItem_Category* pCategory : pScene->categories())
            lstThumbs << *pCategory->childs();
        // The old selection is dropped first, which makes the result depend on the listed
        // positions alone. An empty list of positions therefore just deselects.
        pScene->clearSelection();
        for (int n : lstPositions)
        {
            ASSERT_LT(n, lstThumbs.size());
            lstThumbs.at(n)->setSelected(true);
        }
        // Lets events queued by the selection change run, so that the caller reads the labels and
        // buttons after the frame has caught up.
        QCoreApplication::processEvents();
    }
    // A catalogued JPEG with its metadata read, as the scan finds it: the folder's next pass leaves it be,
    // so the list reports its load complete.
    quint64 photo(const QString& strFolder, const QString& strName)
    {
        return sizedPicture(strFolder, strName, QSize(32, 24));
    }
    // A catalogued JPEG of that size whose width and height the catalogue knows (the size filter reads them).
    quint64 sizedPicture(const QString& strFolder, const QString& strName, const QSize& size)
    {
        // The catalogue's folder comes first because the new image is registered under its id, and
        // the file is written before addImage is given its path.
        const quint64 nFolder = folder(strFolder);
        const QString strFile = path(strFolder + QLatin1Char('/') + strName);
        EXPECT_TRUE(writePicture(cameraLikeImage(size), strFile, FIF_JPEG));
        bool bExisted = false;
        const quint64 nId = db().addImage(&bExisted, {nFolder}, strName, strFile, true, true, nullptr, false);
        // Id 0 counts as a failed insert. EXPECT_NE records it and still returns the value, so a
        // caller that needs the picture checks the id itself.
        EXPECT_NE(nId, 0u);
        return nId;
    }
    quint64 dated(const QString& strName, const QDate& date)
    {
        const quint64 nImage = picture(QStringLiteral("dated"), strName);
        // Noon in UTC keeps the calendar day stable in nearly every time zone: 12:00 UTC is 15:00
        // of the same day at UTC+3 and 04:00 at UTC-8. Midnight would fall on the day before
        // anywhere west of Greenwich.
        const qint64 nTime = g_dateTimeToFileTime(QDateTime(date, QTime(12, 0), Qt::UTC));
        db().setMetadataW(nImage, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QString::number(nTime), quint64(nTime));
        // makeCalendarEntry gets only the id, so the date taken has to be in the metadata before
        // this call.
        db().makeCalendarEntry(nImage);
        return nImage;
    }
    // A stack gives its entries back from the top, in reverse order of pushing. Sorting makes the
    // result comparable with a sorted list, whatever order the catalogue uses.
    QStringList excluded()
    {
        std::stack<QString> stk;
        db().excludedFolders(stk);
        QStringList lst;
        for (; !stk.empty(); stk.pop())
            lst << stk.top();
        lst.sort();
        return lst;
    }
    // Replaces the whole list and does not add to it. The last string ends up on top of the stack.
    void setExcluded(const QStringList& lst)
    {
        std::stack<QString> stk;
        for (const QString& str : lst)
            stk.push(str);
        db().setExcludedFolders(stk);
    }
    // True only when each button is in the asked state, so a mixed row gives false for both
    // arguments. That is why the tests expect toolButtonsEnabled(false) to be true, and not
    // toolButtonsEnabled(true) to be false: the latter would pass with a single disabled button.
    bool toolButtonsEnabled(bool bEnabled) const
    {
        for (const char* szName : c_aszToolButtons)
            if (part<QAbstractButton>(szName)->isEnabled() != bEnabled)
                return false;
        return true;
    }

    // Grows in sending order until a test clears it, so comparing the whole list also proves that
    // nothing extra was sent.
    QStringList m_lstSent;
    QStringList m_lstAsked; // "caption|start folder"
    // Read when the chooser is called. Empty, as at the start of a test, it means that the user
    // cancels.
    QString m_strChosen;
    std::stack<QString> m_stkExcludedBefore;
};

// One drag, used for both the enter event and the drop. Acceptance and import are separate fields
// because they can differ: the list's own thumbnails are accepted and still import nothing.
// szImported only borrows its text, so a string built at run time must outlive the table.
struct SDropCase
{
    const char* szName;
    std::vector<QString> vecUrls; // file names of the test's folder, or whole URLs with a scheme
    bool bIndexes;                // the list's own drag format beside the URLs
    bool bAccepted;
    const char* szImported; // the paths of command 8, "|"-separated; null: no command
};
} // namespace

// Checks the title and the three status columns for each kind of folder, alone and in pairs, then
// for a search. One frame goes through all the cases, so a text left over from the case before
// would show up.
TEST_F(BrowserStatusTest, TheStatusLinesNameWhatIsShownByKind)
{
    const quint64 nInA = photo(QStringLiteral("albums"), QStringLiteral("in_a.jpg"));
    const quint64 nInB = photo(QStringLiteral("albums"), QStringLiteral("in_b.jpg"));
    // Each album gets one picture, so album A alone counts 1 and both together count 2.
    const quint64 nA = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("A"));
    const quint64 nB = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("B"));
    provider().addToAlbum(nA, {nInA});
    provider().addToAlbum(nB, {nInB});
    // Names that look like markup: a folder on disk and a typed tag.
    photo(QStringLiteral("<b>x<b>"), QStringLiteral("m.jpg"));
    // Two pictures here and one in the folder with the markup name give the 3 expected when both
    // folders are shown.
    photo(QStringLiteral("plain"), QStringLiteral("p1.jpg"));
    photo(QStringLiteral("plain"), QStringLiteral("p2.jpg"));
    const quint64 nTagged = photo(QStringLiteral("tagged"), QStringLiteral("t.jpg"));
    // All four tags sit on the same picture. Showing two of them must therefore count 1 and not 2,
    // because the picture is listed once however many of the chosen tags it has.
    tag(nTagged, QStringLiteral("&amp;"));
    tag(nTagged, QStringLiteral("<img src=\"x\">"));
    tag(nTagged, QStringLiteral("<b>x</b>"));
    tag(nTagged, QStringLiteral("море"));
    // The favourites folder holds every favourite of the catalogue: those that tests before this one
    // marked are unmarked, so that it holds this one alone.
    QList<quint64> lstFavourites;
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT IDItem FROM Metadata WHERE IDMetaTag = ?"),
               {qint64(QLM::MF_RATING)}, DBREAD::append(lstFavourites));
    for (const quint64 nFavourite : lstFavourites)
        db().setMetadataW(nFavourite, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QString(), 0);
    db().setMetadataW(nTagged, COvideraDB::DBI_IMAGE, QLM::MF_RATING, QStringLiteral("1"), 1);
    // Two dates in different years of one decade. The day 8 March 1971 finds one picture, while
    // the decade from 1970 opens as its two years, the later one first: "1972 + 1971".
    const quint64 nDay1 = dated(QStringLiteral("d1.jpg"), QDate(1971, 3, 8));
    dated(QStringLiteral("d2.jpg"), QDate(1972, 5, 9));
    ASSERT_NE(nDay1, 0u);
    const CCalendarDate day(QDate(1971, 3, 8), QLM::CS_DAY);
    const CCalendarDate decade(QDate(1970, 1, 1), QLM::CS_DECADE);
    const FolderItemContainer tags = provider().rootFolders(COvideraDB::FT_KEYWORDS);

    // A null title, used for the favourites, skips both the title and the name check; prefix and
    // count are compared in each case.
    struct SCase
    {
        FoldersList lstFolders;
        const char* szTitle;
        const char* szPrefix;
        const char* szNames;
        const char* szCount;
    };
    // The prefix follows the number of folders and not of pictures: two tags on one picture give
    // the plural "С метками" beside a count of 1. The title joins bare names with " + ", and the
    // status column puts each name in quotes.
    const std::vector<SCase> cases = {
        {{albumItem(nA)}, "A", "В альбоме", "\"A\"", "1 имзела"},
        {{albumItem(nA), albumItem(nB)}, "A + B", "В альбомах", "\"A\" + \"B\"", "2 имзел"},
        {{folderItem(folder(QStringLiteral("<b>x<b>")))}, "<b>x<b>", "В папке", "\"<b>x<b>\"", "1 имзела"},
        {{folderItem(folder(QStringLiteral("plain"))), folderItem(folder(QStringLiteral("<b>x<b>")))},
         "plain + <b>x<b>",
         "В папках",
         "\"plain\" + \"<b>x<b>\"",
         "3 имзел"},
        {{provider().keyword(QStringLiteral("&amp;"))}, "&amp;", "С меткой", "\"&amp;\"", "1 имзела"},
        {{provider().keyword(QStringLiteral("<b>x</b>"))}, "<b>x</b>", "С меткой", "\"<b>x</b>\"", "1 имзела"},
        {{provider().keyword(QStringLiteral("<img src=\"x\">"))},
         "<img src=\"x\">",
         "С меткой",
         "\"<img src=\"x\">\"",
         "1 имзела"},
        {{provider().keyword(QStringLiteral("&amp;")), provider().keyword(QStringLiteral("море"))},
         "&amp; + море",
         "С метками",
         "\"&amp;\" + \"море\"",
         "1 имзела"},
        {{provider().folderItem(COvideraDB::FT_FAVORITES, tags)}, nullptr, "Помечено как", nullptr, "1 имзела"},
        {provider().caledarFoldersByDate(&day), "8 марта 1971", "На дату", "\"8 марта 1971\"", "1 имзела"},
        {provider().caledarFoldersByDate(&decade), "1972 + 1971", "На датах", "\"1972\" + \"1971\"", "2 имзел"},
    };
    build();
    // Plain text format is what makes names such as "<b>x<b>" and "&amp;" appear letter for
    // letter. With automatic detection QLabel could take such a name for markup and show something
    // else.
    for (const char* szLabel : {"label_colortoolpanel_opened_folder_names", "label_selectedCol_1",
                                "label_selectedCol_2", "label_selectedCol_3"})
        EXPECT_EQ(part<QLabel>(szLabel)->textFormat(), Qt::PlainText) << szLabel;
    for (const SCase& c : cases)
    {
        // Some lists come from lookups that can find nothing. Stopping here names the case by its
        // prefix, where otherwise the load would be blamed.
        ASSERT_FALSE(c.lstFolders.isEmpty()) << c.szPrefix;
        ASSERT_TRUE(show(c.lstFolders)) << c.szPrefix;
        if (c.szTitle)
        {
            // The title's template leaves a blank after the names.
            EXPECT_EQ(text("label_colortoolpanel_opened_folder_names"), QString::fromUtf8(c.szTitle) + u' ');
            EXPECT_EQ(text("label_selectedCol_2"), QString::fromUtf8(c.szNames));
        }
        EXPECT_EQ(text("label_selectedCol_1"), QString::fromUtf8(c.szPrefix));
        // The frame is never shown in this test, so isVisible() would be false for any label.
        // isHidden() tells whether the label itself was hidden.
        EXPECT_FALSE(part<QLabel>("label_selectedCol_2")->isHidden()) << c.szPrefix;
        EXPECT_EQ(text("label_selectedCol_3"), QString::fromUtf8(c.szCount)) << c.szPrefix;
    }

    // Finds in_a.jpg and in_b.jpg, hence the count of 2. Albums and tags were shown in the same
    // frame just before, so the checks after this also prove that the old names are cleared and
    // their column hidden.
    ASSERT_TRUE(search({{int(QLM::SF_TEXT), QStringLiteral("in_")}}));
    EXPECT_EQ(text("label_colortoolpanel_opened_folder_names"), QStringLiteral("Найденные изображения "));
    EXPECT_EQ(text("label_selectedCol_1"), QStringLiteral("Найдено"));
    EXPECT_TRUE(part<QLabel>("label_selectedCol_2")->isHidden());
    EXPECT_EQ(text("label_selectedCol_2"), QString());
    EXPECT_EQ(text("label_selectedCol_3"), QStringLiteral("2 имзел"));
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), 4);
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_bottomPane_Backgrounds")->currentIndex(), 4);
}

TEST_F(BrowserStatusTest, CountsAndTheHiddenPicturesHintKeepTheirWords)
{
    photo(QStringLiteral("counted"), QStringLiteral("c.jpg"));
    build();
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("counted")))}));
    // Russian has three plural forms, chosen by the last digits: 1 and 21 take the first, 2 the
    // second, and 5 and 0 the third. 11 ends in 1 and still takes the third, which a rule looking
    // at the last digit alone would miss.
    const std::vector<std::pair<int, const char*>> counts = {{1, "1 имзела"},    {2, "2 имзел"},    {5, "5 имзелов"},
                                                             {11, "11 имзелов"}, {21, "21 имзела"}, {0, "0 имзелов"}};
    for (const auto& [n, szText] : counts)
    {
        // A total of -1 keeps the hidden-pictures hint out of play, so only the count is tried
        // here.
        loaded(n, -1, true);
        EXPECT_EQ(text("label_selectedCol_3"), QString::fromUtf8(szText)) << n;
    }

    // The number in the hint is total minus shown: 25 - 20 = 5, 25 - 4 = 21, 25 - 22 = 3. No hint
    // is due when the load is incomplete, the total is -1, nothing is hidden or nothing at all is
    // shown.
    struct SHint
    {
        int nShown, nTotal;
        bool bComplete;
        const char* szHidden; // null: no hint needed
    };
    auto* pHint = part<CTopHintPanel>("frame_ctxhlp_listfltr_top_panel");
    // Each hint is the form's template filled again: its "%1" is never lost to the one before.
    for (const SHint& c : {SHint{20, 25, true, "Скрыто 5 изображений. Чтобы показать их, "},
                           SHint{4, 25, true, "Скрыто 21 изображение. "}, SHint{0, 25, true, nullptr},
                           SHint{22, 25, true, "Скрыто 3 изображения. "}, SHint{20, 25, false, nullptr},
                           SHint{20, -1, true, nullptr}, SHint{25, 25, true, nullptr}})
    {
        loaded(c.nShown, c.nTotal, c.bComplete);
        // Asks the panel whether it is needed and not whether it is visible, since this frame is
        // never put on screen. Cases with and without a hint alternate, so the state has to change
        // both ways.
        EXPECT_EQ(pHint->isHintNeeded(), c.szHidden != nullptr) << c.nShown << " of " << c.nTotal;
        if (c.szHidden)
        {
            EXPECT_TRUE(text("label_ctx_help_list_top_panel").contains(QString::fromUtf8(c.szHidden)))
                << qPrintable(text("label_ctx_help_list_top_panel"));
        }
    }
}

// Runs the real filter over eight pictures, six of 960x720 and two of 1600x1200. With the limit at
// 1000 pixels six remain and the hint must speak of two.
TEST_F(BrowserStatusTest, AFilterThatHidesPicturesShowsTheHintAfterTheLoad)
{
    for (int i = 0; i < 6; ++i)
        sizedPicture(QStringLiteral("mixed"), QStringLiteral("small_%1.jpg").arg(i), QSize(960, 720));
    for (int i = 0; i < 2; ++i)
        sizedPicture(QStringLiteral("mixed"), QStringLiteral("large_%1.jpg").arg(i), QSize(1600, 1200));
    // Pictures below 1000 pixels only.
    store().setValue(c_eBrowser, QStringLiteral("all_filter_type"), 1);
    store().setValue(CSettings::SETTING_SEEN_BROWSER, QString(), true);
    // The frame is built after the filter is stored, so its first load is already filtered.
    build();
    m_pFrame->resize(1400, 900);
    m_pFrame->show();
    // The hint's isVisible() is checked further down, and a child widget is visible only when the
    // window around it is shown too.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.data()));
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("mixed")))}));
    EXPECT_EQ(text("label_selectedCol_3"), QStringLiteral("6 имзелов"));
    // The hint waits for the load to be complete, which for a disk folder is when its scan has passed.
    auto* pHint = part<CTopHintPanel>("frame_ctxhlp_listfltr_top_panel");
    // The count is already right at the first report, while the hint follows later, so it is
    // polled for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pHint->isHintNeeded(); }, 10000));
    EXPECT_TRUE(text("label_ctx_help_list_top_panel").contains(QStringLiteral("Скрыто 2 изображения.")));
    EXPECT_TRUE(pHint->isVisible());
    selectOnly({0, 1, 2});
    EXPECT_EQ(text("label_selectedItems"), QStringLiteral("Выбрано 3 фотографии, "));
    // Without a folder for screenshots both the picture and the 1.5 second wait for thumbnails are
    // skipped.
    if (!grabFolder().isEmpty())
    {
        // The thumbnails arrive from the extractor.
        QTest::qWait(1500);
        grabWidget(m_pFrame.data(), QStringLiteral("browser_status_filtered"));
    }

    // A filter that hides them all explains itself in the empty list, not in the hint.
    QSignalSpy again(list(), SIGNAL(signal_itemsLoaded(int, int, bool)));
    // Changing the stored value is enough to make the open list load again; no folder is put in
    // anew. The spy is created before the change so that this load's report is not missed.
    store().setValue(c_eBrowser, QStringLiteral("all_filter_type"), 3);
    ASSERT_TRUE(waitLoaded(again));
    EXPECT_EQ(again.last().at(0).toInt(), 0);
    EXPECT_FALSE(pHint->isHintNeeded());
    EXPECT_EQ(text("label_selectedCol_3"), QStringLiteral("0 имзелов"));
    // Nor does a look again for the scene of before bring it back.
    invoke("_slot_recheckHint");
    EXPECT_FALSE(pHint->isHintNeeded());
}

// Follows one folder from no list, through the automatic first selection, to several pictures and
// back to none. Text, size, stored flag and tool buttons are checked together, as they have to
// change together.
TEST_F(BrowserStatusTest, TheSelectionLineAndTheButtonsFollowTheSelection)
{
    // The "<" in the name matters because the selection label is rich text, unlike the status
    // labels: the name must arrive as "a&lt;b.jpg". This picture also comes first in the list, so
    // it is the one selected automatically.
    const quint64 nFirst = photo(QStringLiteral("sel"), QStringLiteral("a<b.jpg"));
    for (const char* szName : {"b.jpg", "c.jpg", "d.jpg"})
        photo(QStringLiteral("sel"), QString::fromLatin1(szName));
    const FolderItemContainer sel = folderItem(folder(QStringLiteral("sel")));
    const qint64 nOne = QFileInfo(path(QStringLiteral("sel/a<b.jpg"))).size();
    qint64 nThree = 0;
    // The expected sum is taken from the files on disk, for the same three pictures that positions
    // 0, 1 and 2 select.
    for (const char* szName : {"a<b.jpg", "b.jpg", "c.jpg"})
        nThree += QFileInfo(path(QStringLiteral("sel/") + QString::fromLatin1(szName))).size();
    build();
    EXPECT_EQ(text("label_selectedItems"), QString());
    EXPECT_FALSE(store().isValueEnabled(c_eBrowser, QStringLiteral("thumbListHasSelectedItems")));
    EXPECT_TRUE(toolButtonsEnabled(false));

    // After the load the first picture is selected for the user and "select all" is offered.
    ASSERT_TRUE(show({sel}));
    ASSERT_EQ(idsText(list()->selectedImages()), QString::number(nFirst));
    // "Select all" is offered only right after the frame has selected the first picture itself.
    // Further down, the same slot leaves an existing selection alone and switches the action off.
    EXPECT_TRUE(part<QAction>("action_selectAll")->isEnabled());
    EXPECT_EQ(text("label_selectedItems"), QStringLiteral("a&lt;b.jpg, "));
    EXPECT_EQ(part<QLabel>("label_selectedItems")->textFormat(), Qt::RichText);
    EXPECT_EQ(text("label_selectedItems_size"), g_sizeToString(nOne));
    EXPECT_TRUE(store().isValueEnabled(c_eBrowser, QStringLiteral("thumbListHasSelectedItems")));
    EXPECT_TRUE(toolButtonsEnabled(true));

    selectOnly({0, 1, 2});
    EXPECT_EQ(text("label_selectedItems"), QStringLiteral("Выбрано 3 фотографии, "));
    EXPECT_EQ(text("label_selectedItems_size"), g_sizeToString(nThree));

    selectOnly({});
    EXPECT_EQ(text("label_selectedItems"), QString());
    EXPECT_EQ(text("label_selectedItems_size"), QString());
    EXPECT_FALSE(store().isValueEnabled(c_eBrowser, QStringLiteral("thumbListHasSelectedItems")));
    EXPECT_TRUE(toolButtonsEnabled(false));

    // A list that already has a selection, or no picture, is not selected for the user.
    invoke("slot_SelectFirstItem");
    EXPECT_TRUE(part<QAction>("action_selectAll")->isEnabled());
    EXPECT_EQ(idsText(list()->selectedImages()), QString::number(nFirst));
    // With position 1 already selected the slot must not jump back to the first picture, so one
    // picture stays selected.
    selectOnly({1});
    invoke("slot_SelectFirstItem");
    EXPECT_FALSE(part<QAction>("action_selectAll")->isEnabled());
    EXPECT_EQ(list()->selectedImages().size(), 1);
    selectOnly({});
    invoke("slot_SelectFirstItem");
    // An empty folder still reports a finished load, so show() succeeds. There is nothing to
    // select in it, and the selection text of the folder before must be gone.
    ASSERT_TRUE(show({folderItem(folder(QStringLiteral("sel_empty")))}));
    invoke("slot_SelectFirstItem");
    EXPECT_FALSE(part<QAction>("action_selectAll")->isEnabled());
    EXPECT_EQ(text("label_selectedItems"), QString());
}

// Calls the describing function directly, without a frame. As it uses no fixture, it prepares the
// services and its own temporary folder, which is removed when the test ends.
TEST(SelectionText, NamesOnePictureAndCountsAndSumsSeveral)
{
    ASSERT_TRUE(prepareBrowserServices());
    QTemporaryDir dir(processRoot() + QStringLiteral("/selection-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    const quint64 nFolder = db.addFolderChain(QDir::cleanPath(dir.path()));
    CContentProvider& provider = CContentProvider::getInstance();
    // Adds a small picture and then writes its file size into the catalogue by hand, so the
    // expected sizes don't depend on the JPEG encoder. The number passed beside the text is 0,
    // which shows that the size comes from the text: "1536" has to give 1.5 Кб.
    auto item = [&](const QString& strName, const char* szSize)
    {
        const QString strFile = QDir::cleanPath(dir.path()) + QLatin1Char('/') + strName;
        EXPECT_TRUE(
            writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
        bool bExisted = false;
        const quint64 nId = db.addImage(&bExisted, {nFolder}, strName, strFile, false, false, nullptr, false);
        db.setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QString::fromLatin1(szSize), 0);
        return provider.imageItem(nId);
    };
    QList<ImageItemContainer> lstAll;
    for (int i = 0; i < 21; ++i)
        lstAll << item(QStringLiteral("p%1.jpg").arg(i), "1024");
    // Quotes, angle brackets and ampersands must all be escaped, the ampersand too when it already
    // looks like an entity: "&amp;" in the name becomes "&amp;amp;".
    const ImageItemContainer quoted = item(QStringLiteral("\"<b>x<b>&amp;\".jpg"), "1536");
    // A size that is not a number counts as 0 bytes and does not spoil the sum: eleven pictures of
    // 1024 bytes and this one make 12 pictures and 11 Кб.
    const ImageItemContainer unsized = item(QStringLiteral("unsized.jpg"), "много");

    struct SCase
    {
        QList<ImageItemContainer> lstImages;
        const char* szText;
        const char* szSize;
    };
    // The verb changes with the noun: 21 takes the singular "Выбрана ... фотография", 3 takes
    // "фотографии", 5 and 12 take "фотографий". A single picture is named and not counted.
    const std::vector<SCase> cases = {
        {{quoted}, "&quot;&lt;b&gt;x&lt;b&gt;&amp;amp;&quot;.jpg, ", "1.5 Кб"},
        {{unsized}, "unsized.jpg, ", "0 байт"},
        {lstAll.mid(0, 3), "Выбрано 3 фотографии, ", "3 Кб"},
        {lstAll, "Выбрана 21 фотография, ", "21 Кб"},
        {lstAll.mid(0, 11) << unsized, "Выбрано 12 фотографий, ", "11 Кб"},
        {lstAll.mid(0, 5), "Выбрано 5 фотографий, ", "5 Кб"},
    };
    for (const SCase& c : cases)
    {
        QString strText, strSize;
        g_describeSelection(c.lstImages, strText, strSize);
        EXPECT_EQ(strText, QString::fromUtf8(c.szText));
        EXPECT_EQ(strSize, QString::fromUtf8(c.szSize)) << c.szText;
    }
    // Nothing selected leaves the texts to the caller.
    QString strText = QStringLiteral("kept"), strSize = QStringLiteral("kept too");
    g_describeSelection({}, strText, strSize);
    EXPECT_EQ(strText, QStringLiteral("kept"));
    EXPECT_EQ(strSize, QStringLiteral("kept too"));
}

// Opens the dialog three times: cancelled, with a folder chosen, and cancelled again. The third
// run is there only to show where the dialog starts after a successful choice.
TEST_F(BrowserStatusTest, TheImportDialogStartsInThePicturesFolderThenWhereTheUserWentLast)
{
    build();
    const QString strPictures = platform::shell::picturesPath(true);
    // With an empty pictures path the start-folder comparison below could pass without proving
    // anything.
    ASSERT_FALSE(strPictures.isEmpty());
    const QString strChosen = path(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(strChosen));

    // A cancelled dialog changes nothing.
    invoke("slot_runImport");
    EXPECT_TRUE(m_lstSent.isEmpty());
    EXPECT_EQ(store().value(CSettings::SETTING_LAST_SCAN_FOLDER, QString()).toString(), QString());

    // The trailing "/./" checks that the path is cleaned before use: both the import command and
    // the remembered folder must hold the path without it.
    m_strChosen = strChosen + QStringLiteral("/./");
    invoke("slot_runImport");
    m_strChosen.clear();
    invoke("slot_runImport");
    const QString strCaption = QStringLiteral("Выберите папку для сканирования|");
    // The first two runs start in the pictures folder because the cancelled one stored nothing.
    // The third starts in the folder the second run chose.
    EXPECT_EQ(m_lstAsked, (QStringList{strCaption + strPictures, strCaption + strPictures, strCaption + strChosen}));
    EXPECT_EQ(m_lstSent, QStringList{QStringLiteral("8 0 ") + strChosen});
    EXPECT_EQ(store().value(CSettings::SETTING_LAST_SCAN_FOLDER, QString()).toString(), strChosen);
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}

// Reaches the same dialog in two ways, by triggering the menu action and by its shortcut. The
// chooser answers with an empty string both times, so each way adds one question and no import.
TEST_F(BrowserStatusTest, TheMenuStripsImportEntryAndCtrlOOpenTheFolderDialog)
{
    build();
    QAction* pImport = nullptr;
    // The entry sits directly on the menu bar and not in a submenu, so the bar's own actions are
    // searched, by exact text including the leading "!".
    for (QAction* pAction : m_pFrame->menuBar()->actions())
        if (pAction->text() == QStringLiteral("!Добавить фотографии"))
            pImport = pAction;
    ASSERT_NE(pImport, nullptr);
    EXPECT_EQ(pImport->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    pImport->trigger();
    EXPECT_EQ(m_lstAsked.size(), 1);

    m_pFrame->show();
    // Qt serves a window shortcut only while its window is active, so the test activates the frame
    // and waits before it presses the key.
    QApplication::setActiveWindow(m_pFrame.data());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.data()));
    // The key goes to the focused widget, as real typing would, or to the frame when nothing in it
    // has the focus.
    QTest::keyClick(m_pFrame->focusWidget() ? m_pFrame->focusWidget() : m_pFrame.data(), Qt::Key_O,
                    Qt::ControlModifier);
    EXPECT_EQ(m_lstAsked.size(), 2);
    // Cancelled both times: nothing imported.
    EXPECT_TRUE(m_lstSent.isEmpty());
}

TEST_F(BrowserStatusTest, AnExcludedFolderIsImportedOnlyWhenTheUserAgrees)
{
    const QString strExcluded = path(QStringLiteral("excluded"));
    ASSERT_TRUE(QDir().mkpath(strExcluded));
    // The tested folder stands between two others that are out of order. Removing it must leave
    // both neighbours, and the comparisons go through sorted lists because excluded() sorts.
    const QStringList lstBefore = {QStringLiteral("/zz/b"), strExcluded, QStringLiteral("/zz/a")};
    setExcluded(lstBefore);
    QStringList lstSorted = lstBefore;
    lstSorted.sort();
    build();
    const QString strQuestion =
        QStringLiteral("Импорт|Выбранная папка находится в списке директорий, для которых запрещено сканирование. "
                       "Продолжение импорта из выбранной папки приведет к ее удалению из этого списка. Продолжить?");

    // A folder that differs only in letter case is no excluded folder.
    m_strChosen = path(QStringLiteral("EXCLUDED"));
    invoke("slot_runImport");
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_EQ(m_lstSent, QStringList{QStringLiteral("8 0 ") + m_strChosen});
    m_lstSent.clear();

    m_strChosen = strExcluded;
    m_eAnswer = QMessageBox::Cancel;
    // A marker value, so that the check after the cancelled question can tell "left alone" from
    // "cleared" or "overwritten".
    store().setValue(CSettings::SETTING_LAST_SCAN_FOLDER, QString(), QStringLiteral("/before"));
    invoke("slot_runImport");
    EXPECT_EQ(m_lstBoxes, QStringList{strQuestion});
    EXPECT_TRUE(m_lstSent.isEmpty());
    EXPECT_EQ(excluded(), lstSorted);
    EXPECT_EQ(store().value(CSettings::SETTING_LAST_SCAN_FOLDER, QString()).toString(), QStringLiteral("/before"));

    // The chosen folder is the same as before and only the answer differs. Agreeing sends the
    // import, takes just this folder off the excluded list and remembers it as the last one. The
    // box count is 2 because the cancelled question is still in the record.
    m_eAnswer = QMessageBox::Ok;
    invoke("slot_runImport");
    EXPECT_EQ(m_lstBoxes.size(), 2);
    EXPECT_EQ(m_lstSent, QStringList{QStringLiteral("8 0 ") + strExcluded});
    EXPECT_EQ(excluded(), (QStringList{QStringLiteral("/zz/a"), QStringLiteral("/zz/b")}));
    EXPECT_EQ(store().value(CSettings::SETTING_LAST_SCAN_FOLDER, QString()).toString(), strExcluded);
}

// Tries each kind of drag with an enter event and a drop. Folders and files that are pictures by
// content are imported, at most the first 32 URLs are considered, and anything else in the drag is
// left out.
TEST_F(BrowserStatusTest, DropsImportFoldersAndPicturesOnly)
{
    const QString strDrop = path(QStringLiteral("drop"));
    ASSERT_TRUE(QDir().mkpath(strDrop + QStringLiteral("/folder")));
    {
        // The inner block closes the file at its end, so the text is on disk before the file is
        // copied to fake.jpg below.
        QFile note(strDrop + QStringLiteral("/note.txt"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("not a picture");
    }
    // A picture whose name does not say so still is one; a text file named like a picture is not.
    std::vector<QString> vecForty;
    for (int i = 0; i < 40; ++i)
    {
        // Two digits with a leading zero give p00.jpg to p39.jpg.
        const QString strName = QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white),
                                 strDrop + QLatin1Char('/') + strName, FIF_JPEG));
        vecForty.push_back(strName);
    }
    ASSERT_TRUE(QFile::copy(strDrop + QStringLiteral("/p00.jpg"), strDrop + QStringLiteral("/nameless")));
    ASSERT_TRUE(QFile::copy(strDrop + QStringLiteral("/note.txt"), strDrop + QStringLiteral("/fake.jpg")));
    QStringList lstFirst32;
    for (int i = 0; i < 32; ++i)
        lstFirst32 << strDrop + QLatin1Char('/') + vecForty[size_t(i)];
    // Kept in a variable of its own because the case table points into its characters until the
    // loop ends.
    const std::string strFirst32 = lstFirst32.join(QLatin1Char('|')).toStdString();
    // The pictures beyond the first 32 URLs are not looked at, even when the first ones do not qualify.
    std::vector<QString> vecLate(32, QStringLiteral("note.txt"));
    // The only real picture is the 33rd URL, one past the limit, so the whole drag is refused.
    vecLate.push_back(QStringLiteral("p00.jpg"));

    // One usable entry is enough for the drag to be accepted, and the import then names just the
    // usable ones: a text file with a folder imports the folder alone.
    const std::vector<SDropCase> cases = {
        {"a text file", {QStringLiteral("note.txt")}, false, false, nullptr},
        {"a text file and a folder", {QStringLiteral("note.txt"), QStringLiteral("folder")}, false, true, "folder"},
        {"pictures by content", {QStringLiteral("fake.jpg"), QStringLiteral("nameless")}, false, true, "nameless"},
        {"forty pictures", vecForty, false, true, strFirst32.c_str()},
        {"a picture after 32 others", vecLate, false, false, nullptr},
        {"the list's own thumbnails", {QStringLiteral("p01.jpg")}, true, false, nullptr},
        {"a missing file", {QStringLiteral("gone.jpg")}, false, false, nullptr},
        {"web and share addresses",
         {QStringLiteral("http://127.0.0.1/p01.jpg"), QStringLiteral("smb://server/share/p01.jpg")},
         false,
         false,
         nullptr},
    };
    build();
    for (const SDropCase& c : cases)
    {
        m_lstSent.clear();
        QList<QUrl> lstUrls;
        // A colon marks a complete URL; a bare name becomes a file URL in the drop folder. File
        // names in the table must therefore have no colon.
        for (const QString& str : c.vecUrls)
            lstUrls << (str.contains(QLatin1Char(':')) ? QUrl(str)
                                                       : QUrl::fromLocalFile(strDrop + QLatin1Char('/') + str));
        QMimeData data;
        data.setUrls(lstUrls);
        // This extra format marks a drag that began in the frame's own list. Its pictures are in
        // the catalogue already, so the drop must not import them again.
        if (c.bIndexes)
            data.setData(QStringLiteral("image/indexes"), "copy,9,1");
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_pFrame.data(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.bAccepted) << c.szName;
        // The drop is sent straight to the frame even when the enter event was refused, which a
        // real drag would not do. The drop handler thus has to judge the data by itself.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_pFrame.data(), &drop);
        if (!c.szImported)
        {
            EXPECT_TRUE(m_lstSent.isEmpty()) << c.szName;
            continue;
        }
        // Short names in the table are completed with the drop folder; the forty-picture case
        // already has full paths, which the leading "/" tells apart.
        QStringList lstExpected = QString::fromUtf8(c.szImported).split(QLatin1Char('|'));
        for (QString& str : lstExpected)
            if (!str.startsWith(QLatin1Char('/')))
                str = strDrop + QLatin1Char('/') + str;
        EXPECT_EQ(m_lstSent, QStringList{QStringLiteral("8 0 ") + lstExpected.join(QLatin1Char('|'))}) << c.szName;
    }
    // Nothing at all in the drag but text.
    QMimeData text;
    // A path given as plain text is no URL, so the drag is refused although that picture exists.
    text.setText(strDrop + QStringLiteral("/p01.jpg"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pFrame.data(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// Presses the buttons with no list, with nothing selected, and with one and then two pictures
// selected, and compares all that reaches the bus, in order.
TEST_F(BrowserStatusTest, ToolButtonsHandTheirPicturesToTheBus)
{
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, QStringLiteral("Buttons"));
    QList<quint64> lstIds;
    for (const char* szName : {"t1.jpg", "t2.jpg", "t3.jpg"})
        lstIds << photo(QStringLiteral("tools"), QString::fromLatin1(szName));
    provider().addToAlbum(nAlbum, lstIds);
    // The order here is the order of the expected records: slide show 7, editor 6, print 11,
    // services 12 with kind 0 and 1, then 36, rotate left 35 and rotate right 34. The last slot's
    // command is looked for in m_lstCommands.
    const char* const aszSlots[] = {"on_toolButton_mainFrame_slideshow_clicked",
                                    "on_toolButton_mainFrame_edit_clicked",
                                    "on_toolButton_mainFrame_print_clicked",
                                    "on_toolButton_mainFrame_imzel_clicked",
                                    "on_toolButton_mainFrame_pelto_clicked",
                                    "on_toolButton_mainFrame_kolvant_clicked",
                                    "on_toolButton_mainFrame_rotate_left_clicked",
                                    "on_toolButton_mainFrame_rotate_right_clicked",
                                    "on_pushButton_More_clicked"};
    // Calls the slots directly, so they also run while their buttons are disabled and must cope
    // with an empty selection themselves. Both records are cleared first, so each call yields one
    // round.
    auto pressAll = [&]
    {
        m_lstSent.clear();
        m_lstCommands.clear();
        for (const char* szSlot : aszSlots)
            invoke(szSlot);
        return m_lstSent;
    };

    // Without a list nothing is sent.
    build();
    EXPECT_EQ(pressAll(), QStringList());
    EXPECT_TRUE(m_lstCommands.isEmpty());

    ASSERT_TRUE(show({albumItem(nAlbum)}));
    LIST::CListScene* pScene = list()->listScene();
    ASSERT_NE(pScene, nullptr);
    selectOnly({0, 1, 2});
    // The ids are read back from the list and not taken from lstIds, so the expectations follow
    // the order the list itself gives.
    QStringList lstShown = idsText(list()->selectedImages()).split(QLatin1Char(','));
    ASSERT_EQ(lstShown.size(), 3);
    const QString strAll = lstShown.join(QLatin1Char(','));

    // Nothing selected: the list gives no pictures to show and there is nothing to act on.
    selectOnly({});
    EXPECT_EQ(pressAll(), QStringList());
    // The last slot acts on the album shown and not on the selection, so it alone sends something
    // here, with the album's id at the end.
    EXPECT_EQ(m_lstCommands, QStringList{QStringLiteral("28 1 %1").arg(nAlbum)});

    // One selected: the slide show and the editor open the whole list at it, the rest act on it alone.
    selectOnly({1});
    const QString strOne = lstShown.at(1);
    EXPECT_EQ(pressAll(), (QStringList{QStringLiteral("7 - ") + strAll, QStringLiteral("6 - ") + strAll,
                                       QStringLiteral("11 - ") + strOne, QStringLiteral("12 0 ") + strOne,
                                       QStringLiteral("12 1 ") + strOne, QStringLiteral("36 - ") + strOne,
                                       QStringLiteral("35 - ") + strOne, QStringLiteral("34 - ") + strOne}));

    // With two selected, the slide show and the editor no longer widen to the whole list: each
    // command gets the first and third picture only.
    selectOnly({0, 2});
    const QString strTwo = lstShown.at(0) + QLatin1Char(',') + lstShown.at(2);
    EXPECT_EQ(pressAll(), (QStringList{QStringLiteral("7 - ") + strTwo, QStringLiteral("6 - ") + strTwo,
                                       QStringLiteral("11 - ") + strTwo, QStringLiteral("12 0 ") + strTwo,
                                       QStringLiteral("12 1 ") + strTwo, QStringLiteral("36 - ") + strTwo,
                                       QStringLiteral("35 - ") + strTwo, QStringLiteral("34 - ") + strTwo}));

    // The buttons reach their slots by name once the selection enables them.
    m_lstSent.clear();
    // click() does nothing on a disabled button, so the two records prove both that the selection
    // enabled the buttons and that they are connected to their slots.
    part<QAbstractButton>("toolButton_mainFrame_print")->click();
    part<QAbstractButton>("toolButton_mainFrame_rotate_right")->click();
    EXPECT_EQ(m_lstSent, (QStringList{QStringLiteral("11 - ") + strTwo, QStringLiteral("34 - ") + strTwo}));

    // A search shows no folder: no album to edit.
    ASSERT_TRUE(search({{int(QLM::SF_TEXT), QStringLiteral("t2")}}));
    m_lstCommands.clear();
    invoke("on_pushButton_More_clicked");
    EXPECT_TRUE(m_lstCommands.isEmpty());
}
