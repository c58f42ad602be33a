// The browser form built on a test window whose slots record what reaches them: the widget tree with its
// names, classes and parents, the actions and menus, the properties the widget kit reads, the texts through
// the translation call, the form's own connections and by-name slots, the tab order, the window after the
// kit's tuning, and two windows from one process.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Browser/Trees/TreeViewFixture.h"
#include "CGUIControls.h"
#include "Frame/CBrowserForm.h"
#include "Frame/CBrowserFormWidgets.h"
#include "Frame/CMenu.h"
#include "List/CListGraphicsView.h"
#include "Settings/CSettings.h"
#include "Trees/CCalendar.h"
#include "Trees/CTreeEvents.h"
#include "Trees/CTreeExplorer.h"
#include "Trees/CTreeTags.h"
#include "BrowserServices.h"
#include "support/AlbumDialogDouble.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// The window the browser frame will be: the slots the form binds record who reached them.
class CFormWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The name has to be set before setupUi() runs, because the form names the window itself only
    // when it finds it unnamed. A name set afterwards would leave that branch untested. setupUi()
    // also takes the window as the receiver of the slots below, which are not connected anywhere
    // in this class.
    explicit CFormWindow(const QString& strName = QString())
    {
        if (!strName.isEmpty())
            setObjectName(strName);
        m_form.setupUi(this);
    }
    // A direct member, so it lives exactly as long as the window; the translation test calls
    // retranslateUi() on it a second time, after the window has been built.
    CBrowserForm m_form;
    QStringList m_lstFolderSenders;
    QStringList m_lstClicked;

public slots:
    // Records who sent the signal and leaves the payload alone. sender() is set only while a
    // signal is being delivered, so this slot must be reached through a connection; called
    // directly, it would dereference null.
    void slot_putFolders2List(QVariant folders) { m_lstFolderSenders << sender()->objectName(); }
    // Qt binds this slot and the ones after it by name, as on_<object name>_<signal>. Renaming a
    // slot or its button breaks the binding without a compile error. Each records the part of the
    // button's name after "toolButton_mainFrame_", so the connections test can compare the record
    // with its own list of suffixes.
    void on_toolButton_mainFrame_slideshow_clicked() { m_lstClicked << QStringLiteral("slideshow"); }
    void on_toolButton_mainFrame_print_clicked() { m_lstClicked << QStringLiteral("print"); }
    void on_toolButton_mainFrame_edit_clicked() { m_lstClicked << QStringLiteral("edit"); }
    void on_toolButton_mainFrame_imzel_clicked() { m_lstClicked << QStringLiteral("imzel"); }
    void on_toolButton_mainFrame_pelto_clicked() { m_lstClicked << QStringLiteral("pelto"); }
    void on_toolButton_mainFrame_kolvant_clicked() { m_lstClicked << QStringLiteral("kolvant"); }
    void on_toolButton_mainFrame_rotate_left_clicked() { m_lstClicked << QStringLiteral("rotate_left"); }
    void on_toolButton_mainFrame_rotate_right_clicked() { m_lstClicked << QStringLiteral("rotate_right"); }
    // This button lacks the tool buttons' prefix, so its whole suffix "More" is recorded; the
    // connections test clicks it last and expects it at the end of the record.
    void on_pushButton_More_clicked() { m_lstClicked << QStringLiteral("More"); }
};

// Looks through all descendants of the window, though not at the window itself, for an object
// matching both name and type, so a widget of the wrong class counts as missing. A miss is
// recorded with the name but does not end the test: the null comes back to the caller, and a test
// that cannot go on without the object asserts on it.
template <class T = QWidget> T* part(QObject* pWindow, const QString& strName)
{
    T* p = pWindow->findChild<T*>(strName);
    EXPECT_NE(p, nullptr) << strName.toStdString();
    return p;
}

// Changes two of the form's texts, and only under the form's own context.
class CFormTranslator : public QTranslator
{
public:
    // A null string tells Qt that this translator has no answer, so the source text stays. Under
    // the form's context "Альбомы" becomes "Коллекции", while "Метки" falls through to the last
    // return and is shown unchanged. The context check comes first, so a text asked for under
    // another class name would stay untranslated and the test would notice.
    QString translate(const char* szContext, const char* szSource, const char* szDisambiguation, int n) const override
    {
        if (qstrcmp(szContext, "CBrowserFrameClass") != 0)
            return QString();
        const QString strSource = QString::fromUtf8(szSource);
        if (strSource == QStringLiteral("Выход"))
            return QStringLiteral("Закрыть");
        if (strSource == QStringLiteral("Альбомы"))
            return QStringLiteral("Коллекции");
        return QString();
    }
    // No translation file is loaded, so the base class would call this translator empty, and
    // installing an empty translator counts as a failure in Qt. The override declares that it does
    // carry texts.
    bool isEmpty() const override { return false; }
};

// Keeps at most one window, built on demand by each test, on top of the catalogue fixture it
// derives from. The window's views work on that catalogue, which dictates the order in which the
// two are put up and taken down.
class BrowserFormTest : public CTreeViewTest
{
protected:
    // The base fixture goes first and the browser's services follow. If the assertion fails,
    // googletest skips the test body but still calls TearDown(), which copes with a window that
    // was never built.
    void SetUp() override
    {
        CTreeViewTest::SetUp();
        ASSERT_TRUE(prepareBrowserServices());
    }
    void TearDown() override
    {
        // The window goes before the base fixture is taken down, so that its trees and list are
        // destroyed while the catalogue they show is still there. Resetting an empty pointer does
        // nothing.
        m_pWindow.reset();
        CTreeViewTest::TearDown();
    }
    // The fixture owns the window; callers get a plain pointer that is valid until the next
    // build() or the end of the test. On a second call the new window is constructed before the
    // old one is deleted, so for a moment both exist, and any pointer into the old one is dead
    // afterwards.
    CFormWindow* build(const QString& strName = QString())
    {
        m_pWindow = std::make_unique<CFormWindow>(strName);
        return m_pWindow.get();
    }
    // Everything the form made itself: the window's descendants except what the placed views and the menu
    // strip's search panel make inside themselves.
    static QList<QObject*> formObjects(QMainWindow* pWindow)
    {
        // An object named here is still listed itself; only its children are left out, since they
        // belong to the widget's own implementation and would upset the exact name sets compared
        // below. The menus are children of "menuBar" and drop out with it, so a test that needs
        // them has to fetch them separately.
        static const QStringList lstOpaque = {
            "menuBar",           "treeView_Events",           "treeView_Tags",
            "treeView_Explorer", "graphicsView_treeCalendar", "graphicsView_ListImges_main"};
        QList<QObject*> lst;
        // A std::function, because the lambda calls itself and needs a name it can capture by
        // reference. Parents are listed before their children, and nameless objects and layouts
        // are walked too. The window itself is not in the result; a caller that wants it appends
        // it.
        std::function<void(QObject*)> walk = [&](QObject* pParent)
        {
            for (QObject* pChild : pParent->children())
            {
                lst << pChild;
                if (!lstOpaque.contains(pChild->objectName()))
                    walk(pChild);
            }
        };
        walk(pWindow);
        return lst;
    }
    std::unique_ptr<CFormWindow> m_pWindow;
};
} // namespace

// Runs the form once on a nameless window and once on one already called "myBrowser". The first
// must come out as "CBrowserFrameClass", the second must keep its name, and everything else must
// be the same for both.
TEST_F(BrowserFormTest, SetupNamesAnUnnamedWindowAndKeepsAGivenName)
{
    for (const QString& strGiven : {QString(), QStringLiteral("myBrowser")})
    {
        CFormWindow* w = build(strGiven);
        EXPECT_EQ(w->objectName(), strGiven.isEmpty() ? QStringLiteral("CBrowserFrameClass") : strGiven);
        // Read before the window is shown, so this is the size the form asks for and not one that
        // a window manager has adjusted.
        EXPECT_EQ(w->size(), QSize(1031, 768));
        EXPECT_EQ(w->minimumWidth(), 900);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Тарвик.Имзел"));
        // An object without the property returns an invalid QVariant, which differs from true, so
        // this one comparison covers both the property's presence and its value.
        EXPECT_EQ(w->property("save"), QVariant(true));
        EXPECT_EQ(w->centralWidget(), w->findChild<QWidget*>(QStringLiteral("centralWidget")));
        // QMainWindow::menuBar() creates a plain QMenuBar when none has been set, so testing for
        // null would prove nothing. The cast to CMenu shows that the form put its own strip there.
        EXPECT_NE(qobject_cast<CMenu*>(w->menuBar()), nullptr);
        EXPECT_EQ(w->menuBar()->objectName(), QStringLiteral("menuBar"));
    }
}

// Checks the widget tree row by row, then the order of the panes and the layout of the two
// columns. The window is built without a name, which is why top-level rows can give
// "CBrowserFrameClass" as their parent.
TEST_F(BrowserFormTest, EveryNamedObjectHasItsClassAndParent)
{
    CFormWindow* w = build();
    struct SCase
    {
        // All three are compared as text. The class is the meta-object's name and therefore
        // carries its namespace, as in "TREE::CTreeTags", and the parent is given by object name,
        // not by class.
        const char* szName;
        const char* szClass;
        const char* szParent;
    };
    // Pages are children of their stacked widget and panes children of their splitter, so a row
    // also fixes which container a widget was added to. A renamed object has to be changed in its
    // own row and in every row that gives it as the parent.
    const std::vector<SCase> cases = {
        {"centralWidget", "QWidget", "CBrowserFrameClass"},
        {"splitter_main_h", "QSplitter", "centralWidget"},
        {"widget_left", "QWidget", "splitter_main_h"},
        {"widget_right", "QWidget", "splitter_main_h"},
        {"splitter_left_v", "PANESPLITTER::CFrame", "widget_left"},
        {"stackedWidget_tree_events", "QStackedWidget", "splitter_left_v"},
        {"stackedWidget_tree_tags", "QStackedWidget", "splitter_left_v"},
        {"stackedWidget_tree_dates", "QStackedWidget", "splitter_left_v"},
        {"stackedWidget_tree_explorer", "QStackedWidget", "splitter_left_v"},
        {"pageMain_13", "QWidget", "stackedWidget_tree_events"},
        {"stackedWidget_header_7", "QStackedWidget", "pageMain_13"},
        {"pageMain_10", "QWidget", "stackedWidget_header_7"},
        {"pushButton_Events_col", "CFadeButton", "pageMain_10"},
        {"label_31", "QLabel", "pageMain_10"},
        {"pushButton_sortAlbums", "QPushButton", "pageMain_10"},
        {"pushButton_addFolder_4", "CFadeButton", "pageMain_10"},
        {"treeView_Events", "TREE::CTreeEvents", "pageMain_13"},
        {"stackedWidget_tree_events_page2", "QWidget", "stackedWidget_tree_events"},
        {"stackedWidget_header_8", "QStackedWidget", "stackedWidget_tree_events_page2"},
        {"pageMain_12", "QWidget", "stackedWidget_header_8"},
        {"pushButton_Events_exp", "CFadeButton", "pageMain_12"},
        {"label_33", "QLabel", "pageMain_12"},
        {"pageMain_6", "QWidget", "stackedWidget_tree_tags"},
        {"stackedWidget_header_tags_expanded", "QStackedWidget", "pageMain_6"},
        {"pageMain_4", "QWidget", "stackedWidget_header_tags_expanded"},
        {"pushButton_Tags_col", "CFadeButton", "pageMain_4"},
        {"label_35", "QLabel", "pageMain_4"},
        {"pushButton_sortTags", "QPushButton", "pageMain_4"},
        {"frame", "QFrame", "pageMain_6"},
        {"lineEdit_treeTag_filter", "CSearchTagsLineEdit", "frame"},
        {"pushButton_treeTag_filter_clear", "CClearButton", "frame"},
        {"treeView_Tags", "TREE::CTreeTags", "pageMain_6"},
        {"stackedWidget_tree_tags_page2", "QWidget", "stackedWidget_tree_tags"},
        {"stackedWidget_header_4", "QStackedWidget", "stackedWidget_tree_tags_page2"},
        {"pageMain_5", "QWidget", "stackedWidget_header_4"},
        {"page_9", "QWidget", "stackedWidget_header_4"},
        {"page_10", "QWidget", "stackedWidget_header_4"},
        {"pushButton_Tags_exp", "CFadeButton", "pageMain_5"},
        {"label_36", "QLabel", "pageMain_5"},
        {"frame_header_tags_col_icon", "CFadedLabel", "page_9"},
        {"frame_12", "QFrame", "page_10"},
        {"pageMain", "QWidget", "stackedWidget_tree_dates"},
        {"stackedWidget_header_dates_expanded", "QStackedWidget", "pageMain"},
        {"pageMain_2", "QWidget", "stackedWidget_header_dates_expanded"},
        {"pushButton_Dates_col", "CFadeButton", "pageMain_2"},
        {"label_27", "QLabel", "pageMain_2"},
        {"widget_2", "QWidget", "pageMain"},
        {"graphicsView_treeCalendar", "CCalendar", "widget_2"},
        {"stackedWidget_tree_dates_page2", "QWidget", "stackedWidget_tree_dates"},
        {"stackedWidget_header_2", "QStackedWidget", "stackedWidget_tree_dates_page2"},
        {"pageMain_3", "QWidget", "stackedWidget_header_2"},
        {"pushButton_Dates_exp", "CFadeButton", "pageMain_3"},
        {"label_34", "QLabel", "pageMain_3"},
        {"pageMain_9", "QWidget", "stackedWidget_tree_explorer"},
        {"stackedWidget_header_expl_expanded", "QStackedWidget", "pageMain_9"},
        {"pageMain_7", "QWidget", "stackedWidget_header_expl_expanded"},
        {"pushButton_Expl_col", "CFadeButton", "pageMain_7"},
        {"label_28", "QLabel", "pageMain_7"},
        {"treeView_Explorer", "TREE::CTreeExplorer", "pageMain_9"},
        {"stackedWidget_tree_explorer_page2", "QWidget", "stackedWidget_tree_explorer"},
        {"stackedWidget_header_6", "QStackedWidget", "stackedWidget_tree_explorer_page2"},
        {"pageMain_8", "QWidget", "stackedWidget_header_6"},
        {"page_13", "QWidget", "stackedWidget_header_6"},
        {"page_14", "QWidget", "stackedWidget_header_6"},
        {"pushButton_Expl_exp", "CFadeButton", "pageMain_8"},
        {"label_29", "QLabel", "pageMain_8"},
        {"frame_header_expl_col_icon", "CFadedLabel", "page_13"},
        {"frame_15", "QFrame", "page_14"},
        {"stackedWidget_toolpane_top", "QStackedWidget", "widget_right"},
        {"pageButtons", "QWidget", "stackedWidget_toolpane_top"},
        {"pageBackgrounds", "QWidget", "stackedWidget_toolpane_top"},
        {"pushButton_goto_prev", "CFadeButton", "pageButtons"},
        {"pushButton_goto_next", "CFadeButton", "pageButtons"},
        {"label_colortoolpanel_opened_folder_names", "QLabel", "pageButtons"},
        {"pushButton_3", "CFadeButton", "pageButtons"},
        {"horizontalSlider_2", "CSlider", "pageButtons"},
        {"pushButton_4", "CFadeButton", "pageButtons"},
        {"pushButton_listImages_showOptions", "CFadeButton", "pageButtons"},
        {"stackedWidget_topPane_Backgrounds", "QStackedWidget", "pageBackgrounds"},
        {"page_Collect", "QWidget", "stackedWidget_topPane_Backgrounds"},
        {"stackedWidget", "QStackedWidget", "page_Collect"},
        {"page_icon", "QWidget", "stackedWidget"},
        {"label_2", "QLabel", "page_icon"},
        {"page_bg", "QWidget", "stackedWidget"},
        {"frame_17", "QFrame", "page_bg"},
        {"page_Search_2", "QWidget", "stackedWidget_topPane_Backgrounds"},
        {"stackedWidget_5", "QStackedWidget", "page_Search_2"},
        {"label_9", "QLabel", "page_icon_5"},
        {"frame_19", "QFrame", "page_bg_5"},
        {"frame_toolPane_Collection_specific", "QFrame", "widget_right"},
        {"frame_30", "QFrame", "frame_toolPane_Collection_specific"},
        {"label_6", "QLabel", "frame_30"},
        {"label_7", "QLabel", "frame_toolPane_Collection_specific"},
        {"dateEdit_when", "QDateEdit", "frame_toolPane_Collection_specific"},
        {"label_10", "QLabel", "frame_toolPane_Collection_specific"},
        {"lineEdit_place", "QLineEdit", "frame_toolPane_Collection_specific"},
        {"pushButton_More", "QPushButton", "frame_toolPane_Collection_specific"},
        {"frame_ctxhlp_listfltr_top_panel", "CTopHintPanel", "widget_right"},
        {"widget_3", "CElideWidget", "frame_ctxhlp_listfltr_top_panel"},
        {"label_ctx_help_list_top_panel", "QLabel", "widget_3"},
        {"pushButton_close_top_hint_panel", "QPushButton", "frame_ctxhlp_listfltr_top_panel"},
        {"graphicsView_ListImges_main", "LIST::CListGraphicsView", "widget_right"},
        {"stackedWidget_toolpane_bottom", "QStackedWidget", "widget_right"},
        {"page_Buttons", "QWidget", "stackedWidget_toolpane_bottom"},
        {"toolButton_mainFrame_kolvant", "CToolButton", "page_Buttons"},
        {"toolButton_mainFrame_rotate_left", "CToolButton", "page_Buttons"},
        {"toolButton_mainFrame_print", "CToolButton", "page_Buttons"},
        {"page_Statusbar", "QWidget", "stackedWidget_toolpane_bottom"},
        {"label_selectedItems", "QLabel", "page_Statusbar"},
        {"label_selectedItems_size", "QLabel", "page_Statusbar"},
        {"widget", "QWidget", "page_Statusbar"},
        {"label_selectedCol_1", "QLabel", "page_Statusbar"},
        {"label_selectedCol_2", "QLabel", "page_Statusbar"},
        {"label_selectedCol_3", "QLabel", "page_Statusbar"},
        {"page_Backgrounds", "QWidget", "stackedWidget_toolpane_bottom"},
        {"stackedWidget_bottomPane_Backgrounds", "QStackedWidget", "page_Backgrounds"},
        {"page_Collect_2", "QWidget", "stackedWidget_bottomPane_Backgrounds"},
        {"stackedWidget_Collect", "QStackedWidget", "page_Collect_2"},
        {"page", "QWidget", "stackedWidget_Collect"},
        {"frame_2", "QFrame", "page"},
        {"page_17", "QWidget", "stackedWidget_Collect"},
        {"frame_23", "QFrame", "page_17"},
        {"page_Search", "QWidget", "stackedWidget_bottomPane_Backgrounds"},
        {"stackedWidget_Collect_2", "QStackedWidget", "page_Search"},
        {"frame_4", "QFrame", "page_23"},
        {"frame_31", "QFrame", "page_26"},
        {"menuBar", "CMenu", "CBrowserFrameClass"},
        {"menu_File", "QMenu", "menuBar"},
        {"menu_Image", "QMenu", "menuBar"},
        {"menu_album", "QMenu", "menu_Image"},
        {"menu_Tarvik", "QMenu", "menuBar"},
        {"menu_Service", "QMenu", "menuBar"},
        {"menu_Help", "QMenu", "menuBar"},
    };
    // All matches are collected instead of taking findChild()'s first hit, so a name used twice
    // fails too. formObjects() stops at the menu strip, so the menus are added by the "menu_"
    // prefix. "menuBar" has no underscore after "menu" and is not counted a second time.
    for (const SCase& c : cases)
    {
        const QString strName = QString::fromLatin1(c.szName);
        QList<QObject*> lstFound;
        for (QObject* p : formObjects(w) + w->menuBar()->findChildren<QObject*>(QRegularExpression("^menu_")))
            if (p->objectName() == strName)
                lstFound << p;
        // Fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(lstFound.size(), 1) << c.szName;
        QObject* p = lstFound.first();
        // inherits() also accepts a subclass, so a row may name a base class; the message gives
        // the actual class.
        EXPECT_TRUE(p->inherits(c.szClass)) << c.szName << " is " << p->metaObject()->className();
        ASSERT_NE(p->parent(), nullptr) << c.szName;
        EXPECT_EQ(p->parent()->objectName(), QString::fromLatin1(c.szParent)) << c.szName;
    }
    // The table can only ask for the meta-object name "PANESPLITTER::CFrame". This cast asks for
    // the C++ type through which the tests go on to use the pane splitter.
    EXPECT_NE(dynamic_cast<CTreeSplitterPane*>(part(w, QStringLiteral("splitter_left_v"))), nullptr);

    // The panes in the pane splitter's order, the list taking the browsing column's stretch.
    auto* pLeft = part<CTreeSplitterPane>(w, QStringLiteral("splitter_left_v"));
    QStringList lstPanes;
    // Walks the splitter by index, since other tests address panes by number: pane 1 is the tags
    // pane whose handle colour is sampled, and the numbers in "splitterExpander" follow this
    // order. Here the splitter has just these four widgets; the stub appears only after
    // enableStub().
    for (int i = 0; i < pLeft->count(); ++i)
        lstPanes << pLeft->widget(i)->objectName();
    EXPECT_EQ(lstPanes, (QStringList{"stackedWidget_tree_events", "stackedWidget_tree_tags", "stackedWidget_tree_dates",
                                     "stackedWidget_tree_explorer"}));
    auto* pMain = part<QSplitter>(w, QStringLiteral("splitter_main_h"));
    EXPECT_EQ(pMain->orientation(), Qt::Horizontal);
    EXPECT_EQ(pMain->handleWidth(), 1);
    EXPECT_FALSE(pMain->childrenCollapsible());
    EXPECT_EQ(pLeft->orientation(), Qt::Vertical);
    EXPECT_EQ(pLeft->handleWidth(), 3);
    // The column must be a vertical box layout, because stretch() below belongs to box layouts;
    // the assertion stops the test before a null cast result is used.
    auto* pRight = qobject_cast<QVBoxLayout*>(part(w, QStringLiteral("widget_right"))->layout());
    ASSERT_NE(pRight, nullptr);
    QStringList lstColumn;
    // A spacer or nested layout has no widget and enters the list as an empty string, so anything
    // slipped in between the five widgets makes the comparison fail.
    for (int i = 0; i < pRight->count(); ++i)
        lstColumn << (pRight->itemAt(i)->widget() ? pRight->itemAt(i)->widget()->objectName() : QString());
    EXPECT_EQ(lstColumn, (QStringList{"stackedWidget_toolpane_top", "frame_toolPane_Collection_specific",
                                      "frame_ctxhlp_listfltr_top_panel", "graphicsView_ListImges_main",
                                      "stackedWidget_toolpane_bottom"}));
    // Index 3 is graphicsView_ListImges_main. As the only item with a stretch factor, it takes the
    // extra height when the window grows, while the panes above and below keep theirs.
    for (int i = 0; i < pRight->count(); ++i)
        EXPECT_EQ(pRight->stretch(i), i == 3 ? 1 : 0) << i;
}

// The order matters as well as the content: Qt keeps children in the order they were created, so
// row i of the table is matched with the i-th named action of the window.
TEST_F(BrowserFormTest, TheFortyFourActionsComeInOrderWithTheirCaptionsAndIcons)
{
    CFormWindow* w = build();
    struct SCase
    {
        const char* szName;
        const char* szCaption;
        const char* szIcon; // empty: no icon
    };
    // Captions are compared to the character, down to the blank at the end of action_rotateCCW's.
    // The position of a row counts too: a new action inserted among the first 38 shifts the
    // boundary used for "fixFont" below.
    const std::vector<SCase> cases = {
        {"act_closeApp", "Выход", ""},
        {"act_btTreeCollapser_splitter", "act_btTreeCollapser_splitter", ""},
        {"action_3", "тест", ""},
        {"action_about", "О программе...", ""},
        {"action_site", "Сайт программы...", ""},
        {"action_update", "Поиск обновлений...", ""},
        {"action_help", "Содержание...", ""},
        {"action_settings", "Настройки...", ""},
        {"action_tvImzel", "Загрузка на Тарвик.Имзел...", ":/contextmenu/context_imzel.png"},
        {"action_tvSlideShow", "Слайдшоу", ""},
        {"action_tvPelto", "Загрузка на Пелто...", ":/contextmenu/context_pelto.png"},
        {"action_tvPrint", "Печать", ""},
        {"action_tvArchive", "Архив загрузок...", ""},
        {"action_addPhotos", "Добавить фотографии...", ""},
        {"action_addPhotosScanner", "Получить со сканера...", ""},
        {"action_addPhotosWebCamera", "Получить с веб-камеры...", ""},
        {"action_selectAll", "Выделить все", ""},
        {"action_deselectAll", "Снять выделение", ""},
        {"action_cut", "Вырезать", ""},
        {"action_copy", "Копировать", ""},
        {"action_paste", "Вставить", ""},
        {"action_viewer", "Просмотр...", ""},
        {"action_editor", "Редактировать...", ":/contextmenu/context_Edit.png"},
        {"action_cancelAll", "Отменить все изменения", ":/contextmenu/context_undo.png"},
        {"action_rotateCCW", "Повернуть против часовой ", ":/contextmenu/context_CCV.png"},
        {"action_rotateCW", "Повернуть по часовой", ":/contextmenu/context_CV.png"},
        {"action_kolvant", "Сделать колвант", ":/contextmenu/context_kolvant.png"},
        {"action_favour", "Любимая имзела", ":/contextmenu/context_heart.png"},
        {"action_createAlbum", "Создать новую коллекцию...", ""},
        {"action_addTags", "Добавить метки...", ":/contextmenu/context_add_tag.png"},
        {"action_open", "Открыть программой по умолчанию", ""},
        {"action_openWith", "Открыть с помощью...", ""},
        {"action_explorer", "Показать в проводнике...", ":/contextmenu/context_explorer.png"},
        {"action_properties", "Свойства...", ""},
        {"action_scanFolder", "Выбрать папку для сканирования...", ""},
        {"action_scanner", "Сканировать весь компьютер", ""},
        {"action_wallpaper", "Поставить картинку на рабочий стол", ""},
        {"action_delete", "Удалить", ""},
        {"action_slideshow", "Слайд-шоу...", ""},
        {"action_printer", "Распечатать...", ""},
        {"action_cut_2", "Вырезать", ""},
        {"action_copy_2", "Копировать", ""},
        {"action_paste_2", "Вставить", ""},
        {"action_tvMy", "Мои фотографии на имзелах...", ""},
    };
    // Only the window's direct children are taken, so the actions that the menus own for
    // themselves stay out. Nameless ones are dropped next, so that they cannot shift the index.
    const QList<QAction*> lstActions = w->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    QList<QAction*> lstNamed;
    for (QAction* a : lstActions)
        if (!a->objectName().isEmpty())
            lstNamed << a;
    // Fatal, because the loop below uses the table's index to reach into the list of actions.
    ASSERT_EQ(size_t(lstNamed.size()), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const SCase& c = cases[i];
        QAction* a = lstNamed[int(i)];
        EXPECT_EQ(a->objectName(), QString::fromLatin1(c.szName)) << i;
        EXPECT_EQ(a->text(), QString::fromUtf8(c.szCaption)) << c.szName;
        EXPECT_TRUE(a->shortcut().isEmpty()) << c.szName;
        // Indices 0 to 37 carry the property, ending with action_delete; from action_slideshow at
        // 38 on it must be absent, which reads back as an invalid QVariant and not as false.
        EXPECT_EQ(a->property("fixFont"), i < 38 ? QVariant(true) : QVariant()) << c.szName;
        // Of the 44, action_favour alone can be checked, and the next line expects even that one
        // to start unchecked.
        EXPECT_EQ(a->isCheckable(), qstrcmp(c.szName, "action_favour") == 0) << c.szName;
        EXPECT_FALSE(a->isChecked()) << c.szName;
        // An empty path means the action must have no icon at all, which the else branch checks.
        if (*c.szIcon)
        {
            ASSERT_FALSE(a->icon().isNull()) << c.szName;
            // The icon is asked for at the picture's natural size, so that no scaling blurs the
            // comparison. Both sides are then brought to one pixel format, because images of
            // different formats do not compare equal even when they look the same.
            const QImage want(QString::fromLatin1(c.szIcon));
            EXPECT_EQ(a->icon().pixmap(want.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                      want.convertToFormat(QImage::Format_ARGB32))
                << c.szName;
        }
        else
            EXPECT_TRUE(a->icon().isNull()) << c.szName;
    }
    // Set even though the loop above found no shortcut on this action. Qt's default would be the
    // whole window; this limits a shortcut given later to the widget that holds the action and its
    // children.
    EXPECT_EQ(part<QAction>(w, QStringLiteral("action_viewer"))->shortcutContext(), Qt::WidgetWithChildrenShortcut);
}

// Compares each menu's title and its entries, separators included, and then the order of the menus
// on the strip itself.
TEST_F(BrowserFormTest, TheMenusHoldTheirEntriesInOrder)
{
    CFormWindow* w = build();
    // Turns a menu into a list of names. A submenu appears in its parent as an action that Qt
    // makes for it, so its menu's name is used instead: menu_album shows up in menu_Image between
    // action_favour and action_addTags. Separators become "-", so their positions are checked as
    // well.
    const auto entries = [](QMenu* pMenu)
    {
        QStringList lst;
        for (QAction* a : pMenu->actions())
            lst << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
        return lst;
    };
    struct SCase
    {
        const char* szMenu;
        const char* szTitle;
        QStringList lstEntries;
    };
    const std::vector<SCase> cases = {
        {"menu_File",
         "Файл",
         {"action_addPhotos", "action_addPhotosScanner", "action_addPhotosWebCamera", "action_scanFolder",
          "action_scanner", "-", "act_closeApp"}},
        {"menu_Image",
         "Изображение",
         {"action_viewer",
          "action_slideshow",
          "-",
          "action_kolvant",
          "action_cancelAll",
          "action_editor",
          "-",
          "action_rotateCCW",
          "action_rotateCW",
          "-",
          "action_favour",
          "menu_album",
          "action_addTags",
          "-",
          "action_printer",
          "-",
          "action_cut_2",
          "action_copy_2",
          "action_paste_2",
          "-",
          "action_open",
          "action_openWith",
          "action_explorer",
          "action_wallpaper",
          "action_delete",
          "-",
          "action_properties"}},
        {"menu_album", "Добавить в альбом", {"action_createAlbum", "-"}},
        {"menu_Tarvik",
         "Сервисы Dovidar",
         {"action_tvImzel", "action_tvPelto", "-", "action_tvArchive", "action_tvMy"}},
        {"menu_Service", "Сервис", {"action_update", "action_settings"}},
        {"menu_Help", "Справка", {"action_about", "action_site", "action_help"}},
    };
    for (const SCase& c : cases)
    {
        auto* pMenu = part<QMenu>(w, QString::fromLatin1(c.szMenu));
        ASSERT_NE(pMenu, nullptr);
        EXPECT_EQ(pMenu->title(), QString::fromUtf8(c.szTitle)) << c.szMenu;
        EXPECT_EQ(entries(pMenu), c.lstEntries) << c.szMenu;
    }
    // The table does not cover icons, and menu_album is the one menu whose icon is checked.
    EXPECT_FALSE(part<QMenu>(w, QStringLiteral("menu_album"))->icon().isNull());
    QStringList lstBar;
    // Entries without a menu are passed over, so an action of another kind on the strip does not
    // matter. menu_album is missing from the expected list because it hangs under menu_Image and
    // not on the strip.
    for (QAction* a : w->menuBar()->actions())
        if (a->menu())
            lstBar << a->menu()->objectName();
    EXPECT_EQ(lstBar, (QStringList{"menu_File", "menu_Image", "menu_Tarvik", "menu_Service", "menu_Help"}));
}

// Checks both directions for each property: every object expected to carry it does so with the
// right value, and no other object of the form has it. A property put on one widget too many
// therefore fails just like a missing one.
TEST_F(BrowserFormTest, EachKitPropertySitsOnExactlyTheObjectsThatCarryIt)
{
    CFormWindow* w = build();
    // The order is relied on below: the _col and _exp buttons of a pane stand side by side, and
    // the pairs follow the order of the panes. An even index is a _col button, and index / 2 is
    // the pane.
    const QStringList lstToggles = {"pushButton_Events_col", "pushButton_Events_exp", "pushButton_Tags_col",
                                    "pushButton_Tags_exp",   "pushButton_Dates_col",  "pushButton_Dates_exp",
                                    "pushButton_Expl_col",   "pushButton_Expl_exp"};
    const QStringList lstHeaders = {"stackedWidget_header_7",
                                    "stackedWidget_header_8",
                                    "stackedWidget_header_tags_expanded",
                                    "stackedWidget_header_4",
                                    "stackedWidget_header_dates_expanded",
                                    "stackedWidget_header_2",
                                    "stackedWidget_header_expl_expanded",
                                    "stackedWidget_header_6"};
    const QStringList lstTools = {"toolButton_mainFrame_kolvant",      "toolButton_mainFrame_rotate_left",
                                  "toolButton_mainFrame_rotate_right", "toolButton_mainFrame_edit",
                                  "toolButton_mainFrame_slideshow",    "toolButton_mainFrame_imzel",
                                  "toolButton_mainFrame_pelto",        "toolButton_mainFrame_print"};
    const QStringList lstIcons = {"label_2", "label_3", "label_4", "label_5", "label_9"};
    const QStringList lstColIcons = {"frame_header_tags_col_icon", "frame_header_expl_col_icon"};
    using VALUES = std::map<QString, QVariant>;
    // Gives one and the same value to every name in the list.
    const auto same = [](const QStringList& lst, const QVariant& v)
    {
        VALUES m;
        for (const QString& s : lst)
            m[s] = v;
        return m;
    };
    // map::insert() keeps what is already there, so if a name stood in both maps the first map's
    // value would win.
    const auto join = [](VALUES a, const VALUES& b)
    {
        a.insert(b.begin(), b.end());
        return a;
    };
    // The pane splitter turns the form's ±1000 into the number of the button's pane as it takes the pane in.
    VALUES expanders;
    // Pane numbers start at 1, and the sign tells the two buttons of a pane apart. Index 0,
    // pushButton_Events_col, gives -1 and index 1 gives 1; index 6, pushButton_Expl_col, gives -(6
    // / 2 + 1) = -4 and index 7 gives 4.
    for (int i = 0; i < lstToggles.size(); ++i)
        expanders[lstToggles[i]] = (i % 2 == 0 ? -1 : 1) * (i / 2 + 1);
    VALUES jumps;
    // Each button names its partner, so focus can move over when one replaces the other: index 0
    // points to 1 and 1 back to 0, that is, pushButton_Events_col to pushButton_Events_exp and the
    // reverse.
    for (int i = 0; i < lstToggles.size(); ++i)
        jumps[lstToggles[i]] = lstToggles[i % 2 == 0 ? i + 1 : i - 1];
    VALUES images = {{"pushButton_Events_col", ":/paneTrees/headerPigtailAlbum.png"},
                     {"pushButton_Events_exp", ":/paneTrees/headerPigtailAlbum.png"},
                     {"pushButton_Tags_col", ":/paneTrees/headerPigtailTags.png"},
                     {"pushButton_Tags_exp", ":/paneTrees/headerPigtailTags.png"},
                     {"pushButton_Dates_col", ":/paneTrees/headerPigtailDates.png"},
                     {"pushButton_Dates_exp", ":/paneTrees/headerPigtailDates.png"},
                     {"pushButton_Expl_col", ":/paneTrees/headerPigtailBrowse.png"},
                     {"pushButton_Expl_exp", ":/paneTrees/headerPigtailBrowse.png"},
                     {"pushButton_addFolder_4", ":/general/btnAddAlbum.png"},
                     {"pushButton_goto_prev", ":/panes/btnHistory.png"},
                     {"pushButton_goto_next", ":/panes/btnHistory.png"},
                     {"pushButton_3", ":/general/sliderLeft.png"},
                     {"pushButton_4", ":/general/sliderRight.png"},
                     {"pushButton_listImages_showOptions", ":/general/btnTopPaneGear.png"}};
    // Each row is a property with the full set of its holders, so a widget given one of these
    // properties in the form must be added to that row. "cueBanner" takes its expected value from
    // the line edit itself and so checks only who carries it; its text is examined after the loop.
    // The tool buttons share the setting name "thumbListHasSelectedItems", the flag that a later
    // test switches on and off.
    const std::vector<std::pair<const char*, VALUES>> cases = {
        {"save", same({"CBrowserFrameClass", "splitter_main_h", "splitter_left_v", "horizontalSlider_2"}, true)},
        {"hidden", same({"pushButton_treeTag_filter_clear", "frame_toolPane_Collection_specific"}, true)},
        {"settingName", join(same(lstTools, QStringLiteral("thumbListHasSelectedItems")),
                             {{"pushButton_close_top_hint_panel", QStringLiteral("hint_brow_top_hint_list_fltr_1")}})},
        {"cueBanner",
         {{"lineEdit_treeTag_filter", w->findChild<QWidget*>("lineEdit_treeTag_filter")->property("cueBanner")}}},
        {"focusJumpTo", jumps},
        {"labelElideFade", same({"label_colortoolpanel_opened_folder_names", "label_selectedItems",
                                 "label_selectedCol_2", "label_selectedCol_3"},
                                true)},
        {"transparentForMouse", same(lstColIcons + lstIcons, true)},
        {"stackedTransparent",
         same(lstHeaders + QStringList{"stackedWidget_toolpane_top", "stackedWidget_toolpane_bottom", "stackedWidget",
                                       "stackedWidget_2", "stackedWidget_3", "stackedWidget_4", "stackedWidget_5",
                                       "stackedWidget_Collect", "stackedWidget_Tags_2", "stackedWidget_Dates_3",
                                       "stackedWidget_Explorer", "stackedWidget_Collect_2"},
              true)},
        {"layoutChange",
         same(lstColIcons + lstIcons + QStringList{"graphicsView_ListImges_main", "toolButton_mainFrame_kolvant"},
              true)},
        {"layoutOption_popup", same(lstColIcons + lstIcons + QStringList{"toolButton_mainFrame_kolvant"}, true)},
        {"layoutOption_hiOffset",
         {{"frame_header_tags_col_icon", "0,-3"},
          {"frame_header_expl_col_icon", "0,-3"},
          {"label_2", "45,-4"},
          {"label_3", "46,-5"},
          {"label_4", "40,-6"},
          {"label_5", "48,-9"},
          {"label_9", "45,-5"},
          {"toolButton_mainFrame_kolvant", "0,-8"}}},
        {"layoutOption_hiResize", {{"toolButton_mainFrame_kolvant", "85,98"}}},
        {"layoutOption_lowMargin", {{"graphicsView_ListImges_main", "0,0,0,-17"}}},
        {"layoutOption_filterEvent",
         {{"frame_header_tags_col_icon", "stackedWidget_tree_tags"},
          {"frame_header_expl_col_icon", "stackedWidget_tree_explorer"}}},
        {"splitterExpander", expanders},
        {"splitterExpandByDoubleClick", same(lstHeaders, true)},
        {"splitterExpandAnimation_rotate", same(lstToggles, true)},
        {"splitterExpandAnimation_popup", same(lstColIcons, true)},
        {"fadeBtImg", images},
        {"fadeBtImgRotate",
         same({"pushButton_Events_exp", "pushButton_Tags_exp", "pushButton_Dates_exp", "pushButton_Expl_exp"}, -90)},
        {"fadeBtImgFlipH", {{"pushButton_goto_next", true}}},
        {"alternateHover",
         {{"toolButton_mainFrame_kolvant", ":/panes/icon_kolvant.png"},
          {"toolButton_mainFrame_rotate_left", ":/panes/icon_rotating.png"},
          {"toolButton_mainFrame_rotate_right", ":/panes/icon_rotating.png"},
          {"toolButton_mainFrame_edit", ":/panes/icon_edit.png"},
          {"toolButton_mainFrame_slideshow", ":/panes/icon_slideShow.png"},
          {"toolButton_mainFrame_imzel", ":/panes/icon_imzel.png"},
          {"toolButton_mainFrame_pelto", ":/panes/icon_pelto.png"},
          {"toolButton_mainFrame_print", ":/panes/icon_print.png"}}},
        {"iconOffset",
         {{"toolButton_mainFrame_kolvant", "0,1"},
          {"toolButton_mainFrame_rotate_left", "0,2"},
          {"toolButton_mainFrame_rotate_right", "0,2"},
          {"toolButton_mainFrame_edit", "0,4"},
          {"toolButton_mainFrame_slideshow", "0,6"},
          {"toolButton_mainFrame_imzel", "0,2"},
          {"toolButton_mainFrame_pelto", "-2,4"},
          {"toolButton_mainFrame_print", "0,0"}}},
        {"iconFlipV", {{"toolButton_mainFrame_rotate_left", true}}},
        {"labelImg", {{"toolButton_mainFrame_kolvant", ":/panes/textKolvant.png"}}},
        {"animOrigin", same(lstTools, 4)},
        {"animHoverGrowAuto", same(lstTools, true)},
        {"maskMounter_waitSignal", {{"stackedWidget_bottomPane_Backgrounds", "currentChanged(int)"}}},
    };
    // formObjects() leaves out the window, which carries "save" itself, so it is appended here.
    const QList<QObject*> lstObjects = formObjects(w) << w;
    for (const auto& [szProperty, values] : cases)
    {
        VALUES seen;
        for (QObject* p : lstObjects)
        {
            const QVariant v = p->property(szProperty);
            // Collected by object name, so a nameless object carrying the property ends up under
            // the empty key and shows as one name too many in the comparison of the sets.
            if (v.isValid())
                seen[p->objectName()] = v;
        }
        // The names are compared first and on their own, so a failure prints which objects differ
        // and not just a wrong value.
        std::set<QString> setSeen, setWanted;
        for (const auto& [k, v] : seen)
            setSeen.insert(k);
        for (const auto& [k, v] : values)
            setWanted.insert(k);
        EXPECT_EQ(setSeen, setWanted) << szProperty;
        for (const auto& [strName, want] : values)
        {
            const auto it = seen.find(strName);
            // An absent object has already been reported by the comparison of the sets; skipping
            // it avoids reading past the end of the map.
            if (it == seen.end())
                continue;
            // Texts and numbers compare as the kit reads them.
            if (want.typeId() == QMetaType::Bool || want.typeId() == QMetaType::Int)
            {
                EXPECT_EQ(it->second.typeId(), want.typeId()) << szProperty << " " << strName.toStdString();
                EXPECT_EQ(it->second, want) << szProperty << " " << strName.toStdString();
            }
            else
                EXPECT_EQ(it->second.toString(), want.toString()) << szProperty << " " << strName.toStdString();
        }
    }
    // The cue banner is the grey span.
    const QString strCue = part(w, QStringLiteral("lineEdit_treeTag_filter"))->property("cueBanner").toString();
    EXPECT_TRUE(strCue.contains(QStringLiteral("быстрый поиск меток")));
    // Case is ignored because the hex digits of a colour mean the same in either case.
    EXPECT_TRUE(strCue.contains(QStringLiteral("#c5c5c5"), Qt::CaseInsensitive));

    // "fixFont": the 38 actions (checked with the actions), the pane splitter, the date editor, every button
    // and every label but the hint's text; false on the two line edits.
    std::set<QString> setFixTrue, setFixFalse, setWantTrue;
    // The expected set is derived from the widgets' classes and not written out, so a button or
    // label added to the form without "fixFont" fails here without any change to the test. The
    // hint's label is the exception.
    for (QObject* p : lstObjects)
    {
        if (qobject_cast<QAction*>(p))
            continue;
        const QVariant v = p->property("fixFont");
        // An explicit false is kept apart from an absent property: the two line edits must say
        // false, while widgets of other kinds simply have nothing set.
        if (v.isValid())
            (v.toBool() ? setFixTrue : setFixFalse).insert(p->objectName());
        if ((qobject_cast<QAbstractButton*>(p) || qobject_cast<QLabel*>(p)) &&
            p->objectName() != QStringLiteral("label_ctx_help_list_top_panel"))
            setWantTrue.insert(p->objectName());
    }
    setWantTrue.insert(QStringLiteral("splitter_left_v"));
    setWantTrue.insert(QStringLiteral("dateEdit_when"));
    EXPECT_EQ(setFixTrue, setWantTrue);
    EXPECT_EQ(setFixFalse, (std::set<QString>{"lineEdit_treeTag_filter", "lineEdit_place"}));
}

// Proves that the texts go through Qt's translation call with "CBrowserFrameClass" as their
// context, on first setup and on a later retranslateUi() alike.
TEST_F(BrowserFormTest, EveryTextPassesTheTranslationCallUnderTheFormsName)
{
    CFormTranslator translator;
    // Installed before the window is built, because the form fetches its texts during setup.
    QCoreApplication::installTranslator(&translator);
    CFormWindow* w = build();
    EXPECT_EQ(part<QAction>(w, QStringLiteral("act_closeApp"))->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(part<QLabel>(w, QStringLiteral("label_31"))->text(), QStringLiteral("Коллекции"));
    // The same source text on the expanded and the collapsed header must be translated in both
    // places.
    EXPECT_EQ(part<QLabel>(w, QStringLiteral("label_33"))->text(), QStringLiteral("Коллекции"));
    // Texts the translator leaves alone stay the form's.
    EXPECT_EQ(part<QLabel>(w, QStringLiteral("label_35"))->text(), QStringLiteral("Метки"));
    QCoreApplication::removeTranslator(&translator);
    // The test window does not react to language changes, so removing the translator leaves
    // "Закрыть" in place until the form is told to fetch its texts again.
    w->m_form.retranslateUi(w);
    EXPECT_EQ(part<QAction>(w, QStringLiteral("act_closeApp"))->text(), QStringLiteral("Выход"));
}

// Follows one value from the button through the slider to the list: a click moves the slider by
// 5000, and the list's thumbnail size is the slider's value divided by 100000.
TEST_F(BrowserFormTest, TheThumbnailSliderStepsWithinItsBoundsAndSetsTheListsSize)
{
    CFormWindow* w = build();
    auto* pSlider = part<QSlider>(w, QStringLiteral("horizontalSlider_2"));
    auto* pList = part<LIST::CListGraphicsView>(w, QStringLiteral("graphicsView_ListImges_main"));
    ASSERT_TRUE(pSlider && pList);
    EXPECT_EQ(pSlider->value(), 25000);
    EXPECT_EQ(pSlider->maximum(), 100000);
    // The list agrees with the slider from the start, before anything has moved: 25000 / 100000 =
    // 0.25.
    EXPECT_DOUBLE_EQ(pList->data().dThumbSize, 0.25);
    w->show();
    for (const char* szName : {"pushButton_3", "pushButton_4"})
    {
        auto* pButton = part<QAbstractButton>(w, QString::fromLatin1(szName));
        // Held down, a button repeats after 200 ms and then every 50 ms. The clicks below press
        // and release at once, so each of them counts as a single step.
        EXPECT_TRUE(pButton->autoRepeat()) << szName;
        EXPECT_EQ(pButton->autoRepeatDelay(), 200) << szName;
        EXPECT_EQ(pButton->autoRepeatInterval(), 50) << szName;
    }
    struct SCase
    {
        int nStart;
        const char* szButton;
        int nAfter;
    };
    // Covers a plain step each way and the ends of the range. From 2000 a step down would give
    // -3000 and stops at 0; from 97000 a step up would give 102000 and stops at 100000; at the
    // ends themselves a click changes nothing.
    for (const SCase& c : std::vector<SCase>{{25000, "pushButton_3", 20000},
                                             {25000, "pushButton_4", 30000},
                                             {0, "pushButton_3", 0},
                                             {2000, "pushButton_3", 0},
                                             {100000, "pushButton_4", 100000},
                                             {97000, "pushButton_4", 100000}})
    {
        // Puts each case at its own start, whatever the previous one left behind. For the cases
        // that already stand at an end, it is this call and not the click that gives the list the
        // size checked below.
        pSlider->setValue(c.nStart);
        QTest::mouseClick(part<QAbstractButton>(w, QString::fromLatin1(c.szButton)), Qt::LeftButton);
        EXPECT_EQ(pSlider->value(), c.nAfter) << c.nStart << " " << c.szButton;
        EXPECT_DOUBLE_EQ(pList->data().dThumbSize, c.nAfter / 100000.0) << c.nStart << " " << c.szButton;
    }
}

// Types into the filter, clears it once with the button and once with Escape, and each time
// follows the tree's rows, the clear button and the focus. The tags exist before the window is
// built, and their ids are used to find their rows.
TEST_F(BrowserFormTest, TheTagFilterFiltersTheTreeAndItsClearButtonEmptiesIt)
{
    tag(picture(QStringLiteral("a"), QStringLiteral("1.jpg")), QStringLiteral("Summer"));
    tag(picture(QStringLiteral("a"), QStringLiteral("2.jpg")), QStringLiteral("Winter"));
    const quint64 nSummer = db().keywordID(QStringLiteral("Summer"), false);
    const quint64 nWinter = db().keywordID(QStringLiteral("Winter"), false);
    CFormWindow* w = build();
    auto* pLine = part<QLineEdit>(w, QStringLiteral("lineEdit_treeTag_filter"));
    auto* pClear = part<QAbstractButton>(w, QStringLiteral("pushButton_treeTag_filter_clear"));
    auto* pTags = part<TREE::CTreeTags>(w, QStringLiteral("treeView_Tags"));
    ASSERT_TRUE(pLine && pClear && pTags);
    // The filter row comes before the tree, which finds it in its window.
    EXPECT_EQ(pTags->tagSearcher(), pLine);
    // The tuning turns the form's "hidden" property into a hidden clear button, which is the state
    // the typing below starts from.
    g_gui_tuneChilds(w, CSettings::SETTING_WND_BROWSER);
    w->show();
    // hasFocus() is true only in the active window, so without activation the focus check further
    // down could not succeed.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Both rows must have arrived before anything is typed. Otherwise the missing "Winter" row
    // could just mean that the tree was still empty.
    ASSERT_TRUE(waitRow(pTags, nSummer) && waitRow(pTags, nWinter));
    EXPECT_TRUE(pClear->isHidden());
    pLine->setFocus();
    // "um" stands in the middle of "Summer" and nowhere in "Winter", so the filter has to match
    // inside a tag and not only at its start.
    QTest::keyClicks(pLine, QStringLiteral("um"));
    // The button must appear at once, while the tree is given time to apply the filter; hence a
    // plain check here and a wait for the row.
    EXPECT_FALSE(pClear->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row(pTags, nWinter).isValid(); }));
    EXPECT_TRUE(row(pTags, nSummer).isValid());
    // Moves the focus off the line first, so that the hasFocus() check below proves that the click
    // handed it back.
    pClear->setFocus();
    QTest::mouseClick(pClear, Qt::LeftButton);
    EXPECT_TRUE(pLine->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(pTags, nWinter).isValid(); }));
    EXPECT_TRUE(pClear->isHidden());
    EXPECT_TRUE(pLine->hasFocus());

    // Escape in the filter does the same as the clear button.
    QTest::keyClicks(pLine, QStringLiteral("win"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row(pTags, nSummer).isValid(); }));
    EXPECT_FALSE(pClear->isHidden());
    QTest::keyClick(pLine, Qt::Key_Escape);
    EXPECT_TRUE(pLine->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(pTags, nSummer).isValid(); }));
    // No wait needed: this row matched "win" and was there all along.
    EXPECT_TRUE(row(pTags, nWinter).isValid());
    EXPECT_TRUE(pClear->isHidden());
    // Escape must stop at the filter line and not close the window.
    EXPECT_TRUE(w->isVisible());
}

// The window is not tuned here, so what is tested is what the form connects by itself.
TEST_F(BrowserFormTest, TheFormsOwnConnectionsAndByNameSlotsReachTheirReceivers)
{
    CFormWindow* w = build();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Every navigator's announcement reaches the window.
    const QStringList lstNavigators = {"treeView_Tags", "treeView_Events", "treeView_Explorer",
                                       "graphicsView_treeCalendar"};
    for (const QString& strName : lstNavigators)
    {
        QObject* p = part<QObject>(w, strName);
        // Emits the signal by name through the meta-object and fails if the navigator has no such
        // signal. The connection within one thread delivers at once, so each sender is recorded
        // before the next turn and the record keeps the order of the list.
        ASSERT_TRUE(QMetaObject::invokeMethod(p, "signal_foldersSelected", Q_ARG(QVariant, QVariant())));
    }
    EXPECT_EQ(w->m_lstFolderSenders, lstNavigators);

    // The bottom buttons do nothing while disabled; enabled, each reaches its slot, as does "Ещё ...".
    const QStringList lstTools = {"kolvant",   "rotate_left", "rotate_right", "edit",
                                  "slideshow", "imzel",       "pelto",        "print"};
    for (const QString& s : lstTools)
    {
        auto* pButton = part<QAbstractButton>(w, QStringLiteral("toolButton_mainFrame_") + s);
        // The form itself disables these buttons, and click() does nothing on a disabled button,
        // so the record must still be empty after the loop.
        EXPECT_FALSE(pButton->isEnabled()) << s.toStdString();
        pButton->click();
    }
    EXPECT_TRUE(w->m_lstClicked.isEmpty());
    for (const QString& s : lstTools)
    {
        auto* pButton = part<QAbstractButton>(w, QStringLiteral("toolButton_mainFrame_") + s);
        // Enabled by hand, since without the tuning no setting drives the buttons here.
        pButton->setEnabled(true);
        pButton->click();
    }
    part<QAbstractButton>(w, QStringLiteral("pushButton_More"))->click();
    // Comparing the full list in order also catches a slot connected twice, which would show up as
    // a repeated entry.
    EXPECT_EQ(w->m_lstClicked, lstTools + QStringList{"More"});

    // "+" in the album header asks the album tree for a new album, which asks the user through the album
    // dialog.
    int nAsked = 0;
    // The factory stands in for the real dialog and counts how often it is asked. It refers to the
    // local counter, so it has to be taken out again before this test returns.
    provider().setAlbumDialogFactory(
        [&nAsked](const QList<quint64>& lstImages, QWidget*)
        {
            ++nAsked;
            // An album made from the header starts without pictures, unlike one made from a
            // selection.
            EXPECT_TRUE(lstImages.isEmpty());
            auto pDialog = std::make_unique<CAlbumDialogDouble>();
            pDialog->strName = QStringLiteral("Отпуск");
            return pDialog;
        });
    part<QAbstractButton>(w, QStringLiteral("pushButton_addFolder_4"))->click();
    EXPECT_EQ(nAsked, 1);
    // Clears the factory, so that nothing can call the lambda after the counter it refers to is
    // gone.
    provider().setAlbumDialogFactory({});

    // "Выход" closes the window.
    part<QAction>(w, QStringLiteral("act_closeApp"))->trigger();
    // Closing only hides the window: Qt deletes a window on close only when that attribute is set,
    // and the fixture still owns this one, so reading it here is valid.
    EXPECT_FALSE(w->isVisible());
}

// Only the relative order of the listed widgets is checked. Others in the chain, such as labels or
// pushButton_Tags_col, may stand between them unnoticed.
TEST_F(BrowserFormTest, TheTabOrderRunsAsTheFormLaysItDown)
{
    CFormWindow* w = build();
    const QStringList lstOrder = {"pushButton_Events_col",
                                  "pushButton_Events_exp",
                                  "treeView_Events",
                                  "pushButton_Tags_exp",
                                  "lineEdit_treeTag_filter",
                                  "pushButton_treeTag_filter_clear",
                                  "treeView_Tags",
                                  "pushButton_Dates_col",
                                  "pushButton_Dates_exp",
                                  "graphicsView_treeCalendar",
                                  "pushButton_Expl_col",
                                  "pushButton_Expl_exp",
                                  "treeView_Explorer",
                                  "toolButton_mainFrame_kolvant",
                                  "toolButton_mainFrame_rotate_left",
                                  "toolButton_mainFrame_rotate_right",
                                  "toolButton_mainFrame_edit",
                                  "toolButton_mainFrame_slideshow",
                                  "toolButton_mainFrame_imzel",
                                  "toolButton_mainFrame_pelto",
                                  "toolButton_mainFrame_print",
                                  "pushButton_goto_prev",
                                  "pushButton_goto_next",
                                  "pushButton_3",
                                  "horizontalSlider_2",
                                  "pushButton_4",
                                  "pushButton_listImages_showOptions",
                                  "graphicsView_ListImges_main",
                                  "lineEdit_place",
                                  "pushButton_More",
                                  "dateEdit_when"};
    QWidget* pFirst = part(w, lstOrder.first());
    ASSERT_NE(pFirst, nullptr);
    QStringList lstChain;
    QWidget* p = pFirst;
    // The focus chain is a ring that also runs through widgets Tab does not stop at. The walk
    // starts at the first listed button, keeps listed names at their first appearance and ends
    // when it is back at the start. A listed widget that is not in the ring leaves the result one
    // name short.
    do
    {
        if (lstOrder.contains(p->objectName()) && !lstChain.contains(p->objectName()))
            lstChain << p->objectName();
        p = p->nextInFocusChain();
    } while (p && p != pFirst);
    EXPECT_EQ(lstChain, lstOrder);
}

// Puts the form through the steps of tuning, stub and showing, and then checks what is hidden,
// expanded and enabled.
TEST_F(BrowserFormTest, AfterTheKitsTuningTheWindowShowsAsTheFrameFindsIt)
{
    CFormWindow* w = build();
    CSettings& settings = CSettings::getInstance();
    // Written before the tuning so that it is found there: this is the setting named by
    // pushButton_close_top_hint_panel, which is expected to be checked further down.
    settings.setValue(CSettings::SETTING_HINTS, QStringLiteral("hint_brow_top_hint_list_fltr_1"), true);
    g_gui_tuneChilds(w, CSettings::SETTING_WND_BROWSER);
    auto* pLeft = part<CTreeSplitterPane>(w, QStringLiteral("splitter_left_v"));
    // Adds a fifth widget behind the four panes, which is why index 4 is valid from here on and is
    // tested as the stub.
    pLeft->enableStub();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(part(w, QStringLiteral("frame_toolPane_Collection_specific"))->isHidden());
    EXPECT_TRUE(part(w, QStringLiteral("pushButton_treeTag_filter_clear"))->isHidden());
    EXPECT_NE(part<CTopHintPanel>(w, QStringLiteral("frame_ctxhlp_listfltr_top_panel")), nullptr);
    EXPECT_TRUE(part<QAbstractButton>(w, QStringLiteral("pushButton_close_top_hint_panel"))->isChecked());
    EXPECT_FALSE(part<QAction>(w, QStringLiteral("action_favour"))->isChecked());
    for (int i = 0; i < 4; ++i)
    {
        // The state and the page are checked together: an expanded pane shows page 0, while the
        // _exp button sits on the second page, the one for the collapsed pane.
        EXPECT_EQ(pLeft->state(i), PANESPLITTER::CFrame::PS_EXPANDED) << i;
        EXPECT_EQ(qobject_cast<QStackedWidget*>(pLeft->widget(i))->currentIndex(), 0) << i;
    }
    EXPECT_TRUE(pLeft->isStub(pLeft->widget(4)));
    for (const char* szName :
         {"stackedWidget_toolpane_top", "stackedWidget_topPane_Backgrounds", "stackedWidget_toolpane_bottom"})
        EXPECT_EQ(part<QStackedWidget>(w, QString::fromLatin1(szName))->currentIndex(), 0) << szName;

    // The eight tool buttons follow the frame's selection flag.
    const QString strFlag = QStringLiteral("thumbListHasSelectedItems");
    // Collects the buttons by prefix, since a window may contain tool buttons that Qt's own
    // widgets create.
    const auto tools = [w]
    {
        QList<QToolButton*> lst;
        for (QToolButton* p : w->findChildren<QToolButton*>())
            if (p->objectName().startsWith(QStringLiteral("toolButton_mainFrame_")))
                lst << p;
        return lst;
    };
    // Without this count, the loops below would pass on an empty list.
    ASSERT_EQ(tools().size(), 8);
    for (QToolButton* p : tools())
        EXPECT_FALSE(p->isEnabled()) << p->objectName().toStdString();
    // On first and then off again: the buttons start disabled, so setting the flag to false first
    // would show nothing. No events are processed in between, so the buttons must follow the
    // setting at once.
    for (bool bOn : {true, false})
    {
        settings.setValueEnabled(CSettings::SETTING_WND_BROWSER, strFlag, bOn);
        for (QToolButton* p : tools())
            EXPECT_EQ(p->isEnabled(), bOn) << p->objectName().toStdString();
    }
    // The handles take their panes' colours: the second handle sits above the tags pane.
    const QImage img = pLeft->handle(1)->grab().toImage();
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 1), QColor(255, 249, 190));
}

// Checks the geometry of the bottom pane in a laid-out window and then the colours of the frames
// drawn behind the buttons.
TEST_F(BrowserFormTest, TheStatusLinesAndTheButtonCaptionsKeepClearOfEachOther)
{
    CFormWindow* w = build();
    g_gui_tuneChilds(w, CSettings::SETTING_WND_BROWSER);
    w->resize(1200, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QWidget* pPane = part(w, QStringLiteral("stackedWidget_toolpane_bottom"));
    // The labels and the corner frame lie on different pages with different parents, so their own
    // coordinates cannot be compared. mapTo() requires the pane to be an ancestor of the widget,
    // which holds for all of them.
    const auto rectIn = [pPane](QWidget* p) { return QRect(p->mapTo(pPane, QPoint(0, 0)), p->size()); };
    // The list reaches 17 pixels into the pane; the status line sits just under it, above the buttons'
    // icons (which start some 45 pixels down the 97), and its selection text right of the coloured corner
    // behind the automatic processing button.
    const QRect rcCorner = rectIn(part(w, QStringLiteral("frame_2")));
    for (const char* szName : {"label_selectedItems", "label_selectedItems_size", "label_selectedCol_1",
                               "label_selectedCol_2", "label_selectedCol_3"})
    {
        const QRect rc = rectIn(part(w, QString::fromLatin1(szName)));
        // A label has to fit between rows 17 and 41 of the pane. QRect::bottom() is top + height -
        // 1, so a label starting at 20 with a height of 18 ends at 37 and passes.
        EXPECT_GE(rc.top(), 17) << szName;
        EXPECT_LE(rc.bottom(), 17 + 24) << szName;
        EXPECT_GT(rc.left(), rcCorner.right()) << szName;
    }
    // The buttons write their captions in white: the pane's foot behind them is a strip of the navigator's
    // colour, light above it where the status line and the icons lie.
    for (const char* szName : {"frame_23", "frame_25", "frame_27", "frame_29", "frame_31"})
    {
        auto* pBand = part<QFrame>(w, QString::fromLatin1(szName));
        // Given a fixed size, so that the rows sampled below mean the same for each frame,
        // whatever the layout did with it.
        pBand->resize(200, 80);
        QImage img(pBand->size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is filled before anything is drawn on it.
        img.fill(Qt::white);
        pBand->render(&img);
        // Samples the middle column on a scale from 0 to 255. With a height of 80, row 72 must be
        // darker than 170, so that white captions can be read on it, and row 10 lighter than 220.
        const auto lightness = [&img](int y) { return QColor(img.pixel(img.width() / 2, y)).lightness(); };
        EXPECT_LT(lightness(img.height() - 8), 170) << szName;
        EXPECT_GT(lightness(10), 220) << szName;
    }
}

// Looks for anything the form might share between windows: widgets, filter text, the state of the
// clear button and the close action. After that it checks how a frame behaves when its picture
// cannot be found.
TEST_F(BrowserFormTest, TwoWindowsFromTheFormHaveTheirOwnWidgetsAndAMissingPictureLeavesItsFrameBlank)
{
    // Held here and not through build(), which keeps only one window. Both go out of scope with
    // the test body, before TearDown() takes down the catalogue.
    auto pFirst = std::make_unique<CFormWindow>();
    auto pSecond = std::make_unique<CFormWindow>();
    g_gui_tuneChilds(pFirst.get(), CSettings::SETTING_WND_BROWSER);
    g_gui_tuneChilds(pSecond.get(), CSettings::SETTING_WND_BROWSER);
    for (const char* szName : {"splitter_main_h", "treeView_Tags", "graphicsView_ListImges_main", "menuBar"})
    {
        QObject* a = pFirst->findChild<QObject*>(QString::fromLatin1(szName));
        QObject* b = pSecond->findChild<QObject*>(QString::fromLatin1(szName));
        ASSERT_TRUE(a && b) << szName;
        EXPECT_NE(a, b) << szName;
    }
    pFirst->show();
    pSecond->show();
    QTest::keyClicks(part<QLineEdit>(pFirst.get(), QStringLiteral("lineEdit_treeTag_filter")), QStringLiteral("x"));
    // Typing in the first window brings up only its own clear button; the second window's button
    // stays hidden and its filter line empty.
    EXPECT_FALSE(part(pFirst.get(), QStringLiteral("pushButton_treeTag_filter_clear"))->isHidden());
    EXPECT_TRUE(part(pSecond.get(), QStringLiteral("pushButton_treeTag_filter_clear"))->isHidden());
    EXPECT_TRUE(part<QLineEdit>(pSecond.get(), QStringLiteral("lineEdit_treeTag_filter"))->text().isEmpty());
    part<QAction>(pFirst.get(), QStringLiteral("act_closeApp"))->trigger();
    EXPECT_FALSE(pFirst->isVisible());
    // The close action belongs to the window it was taken from, so the second one must stay open.
    EXPECT_TRUE(pSecond->isVisible());

    // The collapsed tags header's back picture is none of the program's: its frame paints nothing.
    auto* pBack = part<QFrame>(pSecond.get(), QStringLiteral("frame_12"));
    // Sized by hand, so that there is an area to inspect whatever the layout gave the frame.
    pBack->resize(60, 20);
    QImage img(pBack->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Only DrawChildren is passed, because the default flags would also paint the window
    // background and hide whether the frame draws anything itself.
    pBack->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    bool bBlank = true;
    // A single pixel with any opacity turns the flag false for good, so it stays true only if the
    // whole frame left the image transparent.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            bBlank = bBlank && qAlpha(img.pixel(x, y)) == 0;
    EXPECT_TRUE(bBlank);
}

// Checks two visibility states and then takes a picture of the whole window, with the navigators
// filled from the catalogue.
TEST_F(BrowserFormTest, TheTunedFormOverACatalogueLooksAsLaidDown)
{
    // A catalogue with pictures in two folders, a tag and an album.
    for (const QString& s : {QStringLiteral("лес"), QStringLiteral("море")})
        for (int i = 0; i < 4; ++i)
        {
            // Four pictures in each of two folders make eight. The first of each folder gets the
            // tag, so the tag covers two pictures from different folders.
            const quint64 nImage = picture(s, QStringLiteral("p%1.jpg").arg(i));
            if (i == 0)
                tag(nImage, QStringLiteral("Лето"));
        }
    CFormWindow* w = build();
    g_gui_tuneChilds(w, CSettings::SETTING_WND_BROWSER);
    // The stub, the hint and the folder name are set after the tuning and before the window is
    // shown, so that the first layout already includes them.
    part<CTreeSplitterPane>(w, QStringLiteral("splitter_left_v"))->enableStub();
    // Asks for the hint panel explicitly, so that its place in the column appears in the picture;
    // the check below confirms that it is visible.
    part<CTopHintPanel>(w, QStringLiteral("frame_ctxhlp_listfltr_top_panel"))->setHintNeeded(true);
    part<QLabel>(w, QStringLiteral("label_colortoolpanel_opened_folder_names"))->setText(QStringLiteral("лес"));
    w->show();
    // The picture is taken only after the window has been exposed; before that, it might not be
    // laid out and painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(part(w, QStringLiteral("frame_ctxhlp_listfltr_top_panel"))->isVisible());
    EXPECT_FALSE(part(w, QStringLiteral("frame_toolPane_Collection_specific"))->isVisible());
    grabWidget(w, QStringLiteral("browser_form"));
}

#include "BrowserForm_test.moc"
