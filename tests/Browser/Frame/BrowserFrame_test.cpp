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
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <vector>

#include "Browser/Trees/TreeViewFixture.h"
#include "Frame/CBrowserFrame.h"
#include "Frame/CHistoryMgr.h"
#include "List/CListGraphicsView.h"
#include "Settings/CSettings.h"
#include "Trees/CTreeExplorer.h"
#include "Trees/CTreeNavigator.h"
#include "Trees/FoldersList.h"
#include "BrowserServices.h"

using namespace tz::test;

namespace
{
constexpr CSettings::SETTING_ID c_eBrowser = CSettings::SETTING_WND_BROWSER;

class BrowserFrameTest : public CTreeViewTest
{
protected:
    void SetUp() override
    {
        CTreeViewTest::SetUp();
        ASSERT_TRUE(prepareBrowserServices());
    }
    void TearDown() override
    {
        delete m_pFrame.data();
        CTreeViewTest::TearDown();
    }
    CBrowserFrame* build()
    {
        delete m_pFrame.data();
        m_pFrame = new CBrowserFrame;
        return m_pFrame.data();
    }
    static CSettings& store() { return CSettings::getInstance(); }
    template <class T = QWidget> T* part(const char* szName) const
    {
        T* p = m_pFrame->findChild<T*>(QString::fromLatin1(szName));
        EXPECT_NE(p, nullptr) << szName;
        return p;
    }
    LIST::CListGraphicsView* list() const { return part<LIST::CListGraphicsView>("graphicsView_ListImges_main"); }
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
    static QStringList texts(QMenu* pMenu)
    {
        QStringList lst;
        for (QAction* pAction : pMenu->actions())
            lst << pAction->text();
        return lst;
    }
    quint64 album(const QString& strName, const QString& strPlace, const char* szFileTime)
    {
        const quint64 nId = db().addEvent(COvideraDB::FT_EVENTS, strName);
        EXPECT_NE(nId, 0u);
        EXPECT_TRUE(db().setEventPlace(nId, strPlace));
        if (szFileTime)
            db().setMetadataW(nId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::fromLatin1(szFileTime), 0);
        return nId;
    }
    QPointer<CBrowserFrame> m_pFrame;
};
} // namespace

TEST_F(BrowserFrameTest, StoredTreeSortsPickTheirEntriesAndAChoiceIsStored)
{
    struct SCase
    {
        QVariant album;
        QVariant tags;
        const char* szAlbumText; // null: the form's own text stays
        const char* szTagText; // null: the form's own text stays
    };
    // Values no entry takes come first: they show the form's own texts.
    const std::vector<SCase> cases = {
        {12, 7, nullptr, nullptr},
        {5, 4, "по местам", "по количеству"},
        {0, 0, "по датам", nullptr},
        {1, 1, "по алфавиту", "по названию"},
    };
    QString strFormTags;
    for (const SCase& c : cases)
    {
        store().setValue(c_eBrowser, QStringLiteral("tree_alb_sorttype"), c.album);
        store().setValue(c_eBrowser, QStringLiteral("tree_tag_sorttype"), c.tags);
        build();
        const QString strAlbum = part<QPushButton>("pushButton_sortAlbums")->text();
        const QString strTags = part<QPushButton>("pushButton_sortTags")->text();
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
    pTagMenu->actions().at(1)->trigger();
    EXPECT_EQ(part<QPushButton>("pushButton_sortTags")->text(), QStringLiteral("по количеству"));
    EXPECT_EQ(store().value(c_eBrowser, QStringLiteral("tree_tag_sorttype")).toInt(), 4);
    build();
    EXPECT_EQ(part<QPushButton>("pushButton_sortTags")->text(), QStringLiteral("по количеству"));
}

TEST_F(BrowserFrameTest, ShowOptionsAndListSettingsReachTheListAtOnce)
{
    store().setValue(c_eBrowser, QStringLiteral("all_show_categiries"), false);
    build();
    QMenu* pMenu = part<QPushButton>("pushButton_listImages_showOptions")->menu();
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(texts(pMenu), (QStringList{QStringLiteral("Разделители"), QStringLiteral("Название"),
                                         QStringLiteral("Любимые"), QStringLiteral("Дата"),
                                         QStringLiteral("Описание"), QStringLiteral("Метки"),
                                         QStringLiteral("Сортировать"), QStringLiteral("Фильтры")}));
    EXPECT_FALSE(list()->data().bShowCategories);
    pMenu->actions().at(0)->trigger();
    EXPECT_TRUE(list()->data().bShowCategories);
    EXPECT_TRUE(store().value(c_eBrowser, QStringLiteral("all_show_categiries")).toBool());

    store().setValue(c_eBrowser, QStringLiteral("all_sort_type"), QVariantList{2, false});
    EXPECT_EQ(list()->data().stcMetaFolderData.eSortType, 2);
    EXPECT_FALSE(list()->data().stcMetaFolderData.bAscending);
    // A single number is no sort description: the list keeps its order.
    store().setValue(c_eBrowser, QStringLiteral("all_sort_type"), 1);
    EXPECT_EQ(list()->data().stcMetaFolderData.eSortType, 2);
    EXPECT_FALSE(list()->data().stcMetaFolderData.bAscending);
}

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

    ASSERT_TRUE(m_pFrame->tree(COvideraDB::FT_KEYWORDS)->selectFolder(sea, true, false, true));
    choose({trip, trip});
    ASSERT_EQ(list()->loadedFolders().size(), 1);
    EXPECT_EQ(list()->loadedFolders().first()->id(), trip->id());
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), 3);
    EXPECT_EQ(m_pFrame->history()->count(), 1);
    EXPECT_TRUE(part<QTreeView>("treeView_Tags")->selectionModel()->selectedIndexes().isEmpty());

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

TEST_F(BrowserFrameTest, OneAlbumShowsItsPanelFilledWithoutTellingTheDateSlot)
{
    // 2020-01-01 00:00 UTC as a file time; the second album has no date.
    const FolderItemContainer first = albumItem(album(QStringLiteral("Лето"), QStringLiteral("Рига"),
                                                      "132223104000000000"));
    const FolderItemContainer second = albumItem(album(QStringLiteral("Зима"), QStringLiteral("Омск"), nullptr));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    build();
    m_pFrame->show();
    QSignalSpy dateChanges(part<QDateEdit>("dateEdit_when"), &QDateEdit::dateChanged);

    choose({first});
    EXPECT_TRUE(part<QWidget>("frame_toolPane_Collection_specific")->isVisible());
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->text(), QStringLiteral("Рига"));
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->cursorPosition(), 0);
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->date(), QDate(2020, 1, 1));
    EXPECT_EQ(part<QStackedWidget>("stackedWidget_topPane_Backgrounds")->currentIndex(), 0);

    choose({second});
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->text(), QStringLiteral("Омск"));
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->date(), part<QDateEdit>("dateEdit_when")->minimumDate());
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->text(), QStringLiteral("нет даты"));
    EXPECT_EQ(dateChanges.count(), 0);

    choose({first, second});
    EXPECT_FALSE(part<QWidget>("frame_toolPane_Collection_specific")->isVisible());
    EXPECT_EQ(part<QLineEdit>("lineEdit_place")->text(), QStringLiteral("Рига"));
    EXPECT_EQ(part<QDateEdit>("dateEdit_when")->date(), QDate(2020, 1, 1));

    // A user's edit afterwards is a real change.
    part<QDateEdit>("dateEdit_when")->setDate(QDate(2021, 5, 6));
    EXPECT_EQ(dateChanges.count(), 1);
}

TEST_F(BrowserFrameTest, ASearchClearsTheNavigatorsAndOnlyAFilledOneIsAStep)
{
    const FolderItemContainer trip = folderItem(folder(QStringLiteral("trip")));
    build();
    choose({trip});
    ASSERT_TRUE(m_pFrame->tree(COvideraDB::FT_DESKTOP)->selectFolder(trip, true, false, true));
    const int nSteps = m_pFrame->history()->count();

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
    store().setValue(c_eBrowser, strKey, QVariant());
    build();
    choose({trip});
    delete m_pFrame.data();
    const QVariantList lst = store().value(c_eBrowser, strKey).toList();
    ASSERT_EQ(lst.size(), 2);
    EXPECT_EQ(lst.at(0).toInt(), int(COvideraDB::FT_DESKTOP));

    build();
    search({{int(QLM::SF_TEXT), QStringLiteral("a")}});
    delete m_pFrame.data();
    EXPECT_EQ(store().value(c_eBrowser, strKey).toList(), lst);
}

TEST_F(BrowserFrameTest, TheFirstStartPlacesTheWindowOnce)
{
    store().setValue(CSettings::SETTING_SEEN_BROWSER, QString(), false);
    build();
    m_pFrame->show();
    EXPECT_TRUE(store().value(CSettings::SETTING_SEEN_BROWSER, QString()).toBool());
    EXPECT_TRUE(m_pFrame->isMaximized());
    EXPECT_EQ(part<QSplitter>("splitter_main_h")->sizes().value(0), 240);
    const QList<int> lstPanes = part<QSplitter>("splitter_left_v")->sizes();
    ASSERT_EQ(lstPanes.size(), 5);
    EXPECT_EQ(lstPanes.at(0), 200);
    EXPECT_EQ(lstPanes.at(1), 200);
}
