// The import window's form on its shell: the widget tree with classes, fixed sizes, parents and layout order,
// the states right after setup, the eleven connections, the thumbnail slider, the options pane's expander, the
// slots bound by name, the string properties and the kit's tuning, every picture the form names, and a saved
// state of garbage. With TZ_GRAB_DIR the window is saved as a picture.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CAnimatedButtons.h"
#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "CMainWindow.h"
#include "CPaneSplitter.h"
#include "CRollPane.h"
#include "CSmallWidgets.h"
#include "CTagsLineEdit.h"
#include "CToolButton.h"
#include "Browser/List/CListGraphicsView.h"
#include "Import/CImportImages.h"
#include "support/FormFixture.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"
#include "ui_CImportImages.h"

using namespace tz::test;

namespace
{
// A bare window with the six slots the form binds by name, for the states the form alone leaves.
class CFormFrame : public CMainWindow
{
    Q_OBJECT

public:
    // Each slot appends its own short name, so a test sees which slot ran, how often and in what
    // order. Tests that click more than once clear the list in between.
    QStringList lstClicks;

public slots:
    // Qt's connectSlotsByName matches the pattern of on, object name and signal name at run time.
    // A renamed button or slot would still compile, but its entry would no longer appear in the
    // list.
    void on_toolButton_selectall_clicked() { lstClicks << QStringLiteral("selectall"); }
    void on_toolButton_unselect_clicked() { lstClicks << QStringLiteral("unselect"); }
    void on_toolButton_load_clicked() { lstClicks << QStringLiteral("load"); }
    void on_pushButton_alb_mode_crt_clicked() { lstClicks << QStringLiteral("alb_mode_crt"); }
    void on_pushButton_selectFolder_clicked() { lstClicks << QStringLiteral("selectFolder"); }
    void on_pb_FolderOut_clicked() { lstClicks << QStringLiteral("pb_FolderOut"); }
};

// The tests reach the window through m_pFrame and its widgets through find, both inherited. This
// class adds only the search for a widget's place in a layout.
class ImportFormTest : public CFormTest<CFormFrame, Ui::MainWindow>
{
protected:
    // The position of the widget among the items of its parent's layout, or -1.
    static int layoutIndex(QWidget* p)
    {
        QWidget* pParent = p->parentWidget();
        // A widget without a parent, or with a parent that has no layout, has no place to report.
        if (!pParent || !pParent->layout())
            return -1;
        // Goes depth first through nested layouts and counts widgets only; spacers and the layouts
        // themselves take no number. With a spacer, a label and an inner layout of two buttons,
        // the label is 0 and the buttons are 1 and 2. The counter is a reference, so it carries on
        // from an inner layout to the items after it. The std::function lets the lambda call
        // itself by name.
        std::function<int(QLayout*, int&)> walk = [&](QLayout* pLayout, int& n) -> int
        {
            for (int i = 0; i < pLayout->count(); ++i)
            {
                QLayoutItem* pItem = pLayout->itemAt(i);
                // The comparison comes before the count, so the result is the number of widgets
                // already passed, starting from 0.
                if (pItem->widget() == p)
                    return n;
                if (pItem->widget())
                    ++n;
                if (pItem->layout())
                {
                    // A hit in the inner layout ends the search at once. With -1 the widgets found
                    // there have still been added to n, so the following items are numbered
                    // correctly.
                    const int r = walk(pItem->layout(), n);
                    if (r >= 0)
                        return r;
                }
            }
            return -1;
        };
        int n = 0;
        return walk(pParent->layout(), n);
    }
};

TEST_F(ImportFormTest, TheWindowAndTheTreeOfWidgets)
{
    EXPECT_EQ(m_pFrame->objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(m_pFrame->size(), QSize(883, 675));
    EXPECT_EQ(m_pFrame->minimumSize(), QSize(638, 675));
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("Импорт фотографий"));
    EXPECT_TRUE(m_pFrame->property("save").toBool());
    EXPECT_EQ(m_pFrame->centralWidget(), find("centralwidget"));

    // class, fixed width, fixed height (-1: not fixed), parent, order among the widgets of the parent's layout
    const struct
    {
        const char* szName;
        const char* szClass;
        int nWidth, nHeight;
        const char* szParent;
        // Gaps in the order are widgets without a row: in widget_surfce the numbers 2 and 4 follow
        // each other, so one more widget stands between checkBox_use_foldername and le_Place.
        int nOrder;
    } aCases[] = {
        {"stackedWidget_roll", "ROLLPANE::CFrame", 189, -1, "centralwidget", 0},
        {"page_1", "QWidget", 189, -1, "stackedWidget_roll", -1},
        {"frame", "QFrame", -1, 38, "page_1", 0},
        {"label_8", "QLabel", -1, -1, "frame", 0},
        {"pushButton_leftPane_rollHide", "QPushButton", 19, 19, "frame", 1},
        {"frame_leftPane", "QFrame", -1, -1, "page_1", 1},
        {"widget_alb_crt", "QWidget", -1, -1, "frame_leftPane", 0},
        {"ch_CreateAlbum", "QCheckBox", -1, -1, "widget_alb_crt", 0},
        {"widget_surfce", "QWidget", -1, -1, "widget_alb_crt", 1},
        {"cb_AlbumName", "QComboBox", -1, 21, "widget_surfce", 1},
        {"checkBox_use_foldername", "QCheckBox", -1, -1, "widget_surfce", 2},
        {"le_Place", "QLineEdit", -1, 21, "widget_surfce", 4},
        {"dateEdit", "QDateEdit", -1, 21, "widget_surfce", 6},
        {"le_Tags", "CTagsLineEdit", -1, 21, "widget_alb_crt", 3},
        {"widget_alb_place", "QWidget", -1, -1, "frame_leftPane", 1},
        {"cb_AlbumName_2", "QComboBox", -1, 21, "widget_surfce_2", 1},
        {"pushButton_alb_mode_crt", "QPushButton", -1, -1, "widget_surfce_2", 2},
        {"splitter", "PANESPLITTER::CFrame", -1, -1, "frame_leftPane", 2},
        {"stackedWidget_options", "QStackedWidget", -1, -1, "splitter", -1},
        {"widget_2", "QWidget", 168, 185, "page_expanded", 0},
        {"pushButton_rollUp", "CFadeButton", 9, 9, "widget_2", 0},
        {"pushButton", "QPushButton", -1, -1, "widget_2", 1},
        {"rb_Copy", "QRadioButton", -1, -1, "widget_2", 3},
        {"rb_Move", "QRadioButton", -1, -1, "widget_2", 4},
        {"rb_Index", "QRadioButton", -1, -1, "widget_2", 5},
        {"la_FolderOut", "QLabel", -1, -1, "widget_2", 7},
        {"pb_FolderOut", "QPushButton", 120, 23, "widget_2", 8},
        {"pushButton_rollDown", "CFadeButton", 9, 9, "page_collapsed", 0},
        {"pushButton_2", "QPushButton", -1, -1, "page_collapsed", 1},
        {"widget", "QWidget", -1, -1, "splitter", -1},
        {"widget_4", "QWidget", -1, -1, "widget", 0},
        {"label_5", "QLabel", -1, -1, "widget_4", 0},
        {"pushButton_7", "QPushButton", -1, -1, "widget_4", 1},
        {"pushButton_8", "QPushButton", -1, -1, "widget_4", 2},
        {"page_2", "QWidget", -1, -1, "stackedWidget_roll", -1},
        {"frame_top_panel", "QFrame", -1, 38, "centralwidget", 1},
        {"frame_top_stub_panel", "QFrame", 16, -1, "frame_top_panel", 0},
        {"pushButton_leftPane_rollShow", "QPushButton", 19, 19, "frame_top_stub_panel", 0},
        {"label_7", "QLabel", 70, -1, "frame_top_panel", 1},
        {"label_top", "QLabel", -1, -1, "frame_top_panel", 2},
        {"pushButton_folder_name", "QPushButton", -1, -1, "frame_top_panel", 3},
        {"pushButton_selectFolder", "QPushButton", 9, 5, "frame_top_panel", 4},
        {"pushButton_3", "CFadeButton", 16, 16, "frame_top_panel", 5},
        {"horizontalSlider_thumbSize", "CSlider", 79, 18, "frame_top_panel", 6},
        {"pushButton_4", "CFadeButton", 16, 16, "frame_top_panel", 7},
        {"pushButton_listImages_showOptions", "CFadeButton", 16, 16, "frame_top_panel", 8},
        {"stackedWidget_roll_stub", "ROLLPANE::CFrame", -1, -1, "centralwidget", 2},
        {"frame_3", "QFrame", 16, -1, "page_7", 0},
        {"graphicsView_list_images", "LIST::CListGraphicsView", -1, -1, "centralwidget", 3},
        {"stackedWidget_toolpane_bottom", "QStackedWidget", -1, 101, "centralwidget", 4},
        {"toolButton_load", "CToolButton", -1, 90, "page_Buttons", 0},
        {"toolButton_selectall", "CToolButton", -1, -1, "page_Buttons", 1},
        {"toolButton_unselect", "CToolButton", -1, -1, "page_Buttons", 2},
        {"label_selectedItems", "QLabel", -1, -1, "page_statusBar", 0},
        {"label_selectedItems_size", "QLabel", -1, -1, "page_statusBar", 1},
        {"widget_3", "QWidget", -1, -1, "page_statusBar", 2},
        {"label_selectedCol_1", "QLabel", -1, -1, "page_statusBar", 3},
        {"frame_5", "QFrame", 125, 33, "page_3", 0},
        {"frame_24", "QFrame", -1, 84, "page_18", 0},
    };
    for (const auto& c : aCases)
    {
        QWidget* p = find(c.szName);
        // Stops the test at the first missing widget, since the lines below dereference the
        // pointer.
        ASSERT_NE(p, nullptr) << c.szName;
        // Compares the exact name from the meta object, namespace included. A plain QPushButton in
        // place of a CFadeButton fails here, although both would pass as a QAbstractButton.
        EXPECT_STREQ(p->metaObject()->className(), c.szClass) << c.szName;
        // A -1 skips the check; it does not demand that the size be free. The height and the order
        // are treated the same way, so the panes of the splitter and the pages of the stacks are
        // compared by class and parent alone.
        if (c.nWidth >= 0)
            EXPECT_EQ(fixedWidth(p), c.nWidth) << c.szName;
        if (c.nHeight >= 0)
            EXPECT_EQ(fixedHeight(p), c.nHeight) << c.szName;
        ASSERT_NE(p->parentWidget(), nullptr) << c.szName;
        EXPECT_EQ(p->parentWidget()->objectName(), QLatin1String(c.szParent)) << c.szName;
        if (c.nOrder >= 0)
            EXPECT_EQ(layoutIndex(p), c.nOrder) << c.szName;
    }
    EXPECT_EQ(find("toolButton_load")->minimumSize(), QSize(83, 90));
    EXPECT_EQ(find("toolButton_selectall")->minimumSize(), QSize(60, 70));
    EXPECT_EQ(find("stackedWidget_roll_stub")->maximumWidth(), 16);
    // The splitter's panes went through the pane splitter's own insertion.
    auto* pSplitter = find<PANESPLITTER::CFrame>("splitter");
    // The count is asserted first because the indexes 0 and 1 below mean something only with
    // exactly two panes. In a vertical splitter index 0 is the upper one.
    ASSERT_EQ(pSplitter->count(), 2);
    EXPECT_EQ(pSplitter->widget(0), find("stackedWidget_options"));
    EXPECT_EQ(pSplitter->widget(1), find("widget"));
    EXPECT_EQ(pSplitter->orientation(), Qt::Vertical);
    // The stretch factors 1 and 99 ask for nearly all extra height to go to the lower pane, so the
    // options above keep about the height they have.
    EXPECT_EQ(find("stackedWidget_options")->sizePolicy().verticalStretch(), 1);
    EXPECT_EQ(find("widget")->sizePolicy().verticalStretch(), 99);
}

TEST_F(ImportFormTest, StatesRightAfterSetup)
{
    for (const char* sz :
         {"stackedWidget_roll", "stackedWidget_options", "stackedWidget_roll_stub", "stackedWidget_toolpane_bottom"})
        EXPECT_EQ(find<QStackedWidget>(sz)->currentIndex(), 0) << sz;
    // The form only sets a property here. That the two stubs are really hidden is checked after
    // g_gui_tuneChilds in TheStringPropertiesAndTheKitsTuning.
    EXPECT_TRUE(find("stackedWidget_roll_stub")->property("hidden").toBool());
    EXPECT_TRUE(find("frame_top_stub_panel")->property("hidden").toBool());
    EXPECT_TRUE(find<QCheckBox>("ch_CreateAlbum")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("ch_CreateAlbum_4")->isChecked());
    EXPECT_TRUE(find<QRadioButton>("rb_Copy")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("checkBox_use_foldername")->isChecked());
    EXPECT_FALSE(find("toolButton_load")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("pushButton_7")->isChecked());
    // isHidden asks about the widget itself, while isVisible would also need a shown window, which
    // this test does not ask for.
    EXPECT_FALSE(find("widget_4")->isHidden());
    auto* pSlider = find<CSlider>("horizontalSlider_thumbSize");
    // The slider counts in steps of 1/100000 of the list's thumbnail size, so 25000 stands for
    // 0.25. TheSliderStepsClampsAndRepeats sees the same scale when 40000 gives 0.4.
    EXPECT_EQ(pSlider->value(), 25000);
    EXPECT_EQ(pSlider->maximum(), 100000);
    EXPECT_EQ(pSlider->singleStep(), 5000);
    EXPECT_EQ(pSlider->pageStep(), 10000);
    // CFormFrame has no code that fills in texts, so the button and the labels below still show
    // what the form gave them.
    EXPECT_EQ(find<QPushButton>("pushButton_folder_name")->text(), QStringLiteral("PushButton"));
    EXPECT_EQ(find<QLabel>("la_FolderOut")->text(), QStringLiteral("C:\\"));
    for (const char* sz : {"label_selectedItems", "label_selectedItems_size", "label_selectedCol_1"})
        EXPECT_EQ(find<QLabel>(sz)->text(), QStringLiteral("%1")) << sz;
    // The initial check states fired nothing: every album widget is enabled, the folder button too.
    for (const char* sz : {"widget_surfce", "cb_AlbumName", "cb_AlbumName_2", "pb_FolderOut", "le_Tags"})
        EXPECT_TRUE(find(sz)->isEnabled()) << sz;
    EXPECT_EQ(find<QComboBox>("cb_AlbumName")->count(), 0);
    EXPECT_TRUE(find<QComboBox>("cb_AlbumName")->isEditable());
    EXPECT_FALSE(find<QComboBox>("cb_AlbumName_2")->isEditable());
    EXPECT_EQ(find<QLineEdit>("le_Place")->maxLength(), 100);
    EXPECT_TRUE(find<QDateEdit>("dateEdit")->calendarPopup());
}

TEST_F(ImportFormTest, TheConnections)
{
    // isVisible is false for every child of a window that is not shown, so the checks of widget_4
    // further down need this step.
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
    auto* pCreate = find<QCheckBox>("ch_CreateAlbum");
    // setChecked changes the state without a click, so this passes only if the connection listens
    // to the change of state and not to clicked.
    pCreate->setChecked(false);
    EXPECT_FALSE(find("widget_surfce")->isEnabled());
    // The date is disabled through its parent widget_surfce. le_Tags lies beside that widget,
    // under widget_alb_crt, and must stay usable without an album.
    EXPECT_FALSE(find("dateEdit")->isEnabled());
    EXPECT_TRUE(find("le_Tags")->isEnabled());
    pCreate->setChecked(true);
    EXPECT_TRUE(find("widget_surfce")->isEnabled());

    find<QRadioButton>("rb_Index")->click();
    EXPECT_FALSE(find("pb_FolderOut")->isEnabled());
    find<QRadioButton>("rb_Copy")->click();
    EXPECT_TRUE(find("pb_FolderOut")->isEnabled());
    // Goes back to rb_Index first, which disables the folder button again. A click on rb_Move
    // straight after rb_Copy would find the button already enabled and prove nothing about
    // rb_Move.
    find<QRadioButton>("rb_Index")->click();
    find<QRadioButton>("rb_Move")->click();
    EXPECT_TRUE(find("pb_FolderOut")->isEnabled());

    // This box works in the opposite sense to ch_CreateAlbum_4 below: checking it disables the
    // album name, while there unchecking disables the list. Both are clicked twice, so each
    // connection is seen in both directions.
    find<QCheckBox>("checkBox_use_foldername")->click();
    EXPECT_FALSE(find("cb_AlbumName")->isEnabled());
    find<QCheckBox>("checkBox_use_foldername")->click();
    EXPECT_TRUE(find("cb_AlbumName")->isEnabled());
    find<QCheckBox>("ch_CreateAlbum_4")->click();
    EXPECT_FALSE(find("cb_AlbumName_2")->isEnabled());
    find<QCheckBox>("ch_CreateAlbum_4")->click();
    EXPECT_TRUE(find("cb_AlbumName_2")->isEnabled());

    // The button starts checked with the hint visible, so the first click unchecks it and hides
    // widget_4, and the second brings both back.
    find<QPushButton>("pushButton_7")->click();
    EXPECT_FALSE(find("widget_4")->isVisible());
    find<QPushButton>("pushButton_7")->click();
    EXPECT_TRUE(find("widget_4")->isVisible());

    // The source name is the picker's second face; each "Дополнительно" is its expander's.
    find<QPushButton>("pushButton_folder_name")->click();
    // CFormFrame has no slot for pushButton_folder_name, so the entry can come only from the click
    // being passed on to pushButton_selectFolder. Nothing clicked earlier in this test writes to
    // the list.
    EXPECT_EQ(m_pFrame->lstClicks, QStringList{QStringLiteral("selectFolder")});
    // The spies watch the two arrows while the clicks go to the text buttons: pushButton must pass
    // its click to pushButton_rollUp, and pushButton_2 to pushButton_rollDown. A count of 1 also
    // rules out a click that is passed on twice.
    QSignalSpy up(find<QAbstractButton>("pushButton_rollUp"), &QAbstractButton::clicked);
    QSignalSpy down(find<QAbstractButton>("pushButton_rollDown"), &QAbstractButton::clicked);
    find<QPushButton>("pushButton")->click();
    find<QPushButton>("pushButton_2")->click();
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(down.count(), 1);
}

TEST_F(ImportFormTest, TheSliderStepsClampsAndRepeats)
{
    auto* pSlider = find<CSlider>("horizontalSlider_thumbSize");
    auto* pPlus = find<QAbstractButton>("pushButton_4");
    auto* pMinus = find<QAbstractButton>("pushButton_3");
    auto* pList = find<LIST::CListGraphicsView>("graphicsView_list_images");
    // Three steps of 5000 from the starting 25000 give 40000, and the list must have followed to
    // 0.4.
    for (int i = 0; i < 3; ++i)
        pPlus->click();
    EXPECT_EQ(pSlider->value(), 40000);
    EXPECT_DOUBLE_EQ(pList->data().dThumbSize, 0.4);
    // Twelve clicks cover the 60000 left up to the maximum; the other eight must change nothing.
    for (int i = 0; i < 20; ++i)
        pPlus->click();
    EXPECT_EQ(pSlider->value(), 100000);
    // Twenty clicks lead from 100000 down to 0, so the last ten test the lower end.
    for (int i = 0; i < 30; ++i)
        pMinus->click();
    EXPECT_EQ(pSlider->value(), 0);
    for (auto* p : {pPlus, pMinus})
    {
        // A button held down starts to repeat after 200 ms and then goes on every 50 ms. The whole
        // range is 20 steps, so it takes about a second once the repeating has begun.
        EXPECT_TRUE(p->autoRepeat());
        EXPECT_EQ(p->autoRepeatDelay(), 200);
        EXPECT_EQ(p->autoRepeatInterval(), 50);
        EXPECT_EQ(p->toolTip(), QStringLiteral("Изменить размер изображений предпросмотра"));
    }
    EXPECT_EQ(pPlus->text(), QStringLiteral("+"));
    EXPECT_EQ(pMinus->text(), QStringLiteral("-"));
}

TEST_F(ImportFormTest, TheOptionsPaneCollapsesAndExpands)
{
    auto* pSplitter = find<PANESPLITTER::CFrame>("splitter");
    auto* pOptions = find<QStackedWidget>("stackedWidget_options");
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
    // The thickness of a handle is its height in a vertical splitter and its width in a horizontal
    // one. The handles themselves are measured too, as handleWidth alone would not show what size
    // they really got.
    for (QSplitterHandle* p : pSplitter->findChildren<QSplitterHandle*>())
        EXPECT_EQ(pSplitter->orientation() == Qt::Vertical ? p->height() : p->width(), 0);
    EXPECT_EQ(pSplitter->handleWidth(), 0);
    // Polls until the splitter rests and the wanted page is the current one, and gives false after
    // ten seconds. Both conditions are needed: right after a click the animation may not have
    // begun, so a splitter at rest does not yet mean that the page has changed.
    const auto settle = [&](QWidget* pPage)
    {
        return QTest::qWaitFor(
            [&]
            {
                tickAnimationClock();
                return !pSplitter->isAnimating() && pOptions->currentWidget() == pPage;
            },
            10000);
    };
    // Each direction is tried with both of its buttons: pushButton and pushButton_rollUp collapse,
    // pushButton_rollDown and pushButton_2 expand. Every click waits for the one before it to
    // settle, because each button belongs to the page that the previous click brings up.
    find<QPushButton>("pushButton")->click();
    EXPECT_TRUE(settle(find("page_collapsed")));
    find<QAbstractButton>("pushButton_rollDown")->click();
    EXPECT_TRUE(settle(find("page_expanded")));
    find<QAbstractButton>("pushButton_rollUp")->click();
    EXPECT_TRUE(settle(find("page_collapsed")));
    find<QPushButton>("pushButton_2")->click();
    EXPECT_TRUE(settle(find("page_expanded")));
}

TEST_F(ImportFormTest, SlotsByNameAndCtrlA)
{
    const struct
    {
        const char* szButton;
        const char* szSlot;
    } aCases[] = {{"toolButton_selectall", "selectall"},
                  {"toolButton_unselect", "unselect"},
                  {"pushButton_alb_mode_crt", "alb_mode_crt"},
                  {"pushButton_selectFolder", "selectFolder"},
                  {"pb_FolderOut", "pb_FolderOut"}};
    for (const auto& c : aCases)
    {
        // Emptied for each row, so exactly one entry is expected; a button bound twice to its slot
        // would leave two.
        m_pFrame->lstClicks.clear();
        find<QAbstractButton>(c.szButton)->click();
        EXPECT_EQ(m_pFrame->lstClicks, QStringList{QLatin1String(c.szSlot)}) << c.szButton;
    }
    auto* pLoad = find<QAbstractButton>("toolButton_load");
    // The form leaves this button disabled, and click does nothing on a disabled button. That is
    // why it has no row in the table above.
    pLoad->setEnabled(true);
    m_pFrame->lstClicks.clear();
    pLoad->click();
    EXPECT_EQ(m_pFrame->lstClicks, QStringList{QStringLiteral("load")});

    EXPECT_EQ(find<QAbstractButton>("toolButton_selectall")->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));

    // The press itself: the shortcut map reaches the button only on a shown, active window; the button
    // clicks itself a moment later (its pressed look shows first). A line edit with the focus keeps Ctrl+A
    // for its own text.
    m_pFrame->show();
    m_pFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
    find("graphicsView_list_images")->setFocus();
    m_pFrame->lstClicks.clear();
    QTest::keyClick(m_pFrame.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_pFrame->lstClicks.isEmpty(); }, 5000));
    EXPECT_EQ(m_pFrame->lstClicks, QStringList{QStringLiteral("selectall")});
    auto* pPlace = find<QLineEdit>("le_Place");
    // The text gives Ctrl+A something to select; with an empty edit selectedText would be empty
    // whether the press arrived or not.
    pPlace->setText(QStringLiteral("Море"));
    pPlace->setFocus();
    m_pFrame->lstClicks.clear();
    QTest::keyClick(pPlace, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pPlace->selectedText(), QStringLiteral("Море"));
    // The edit took the press, so no click is on its way either.
    find("graphicsView_list_images")->setFocus();
    QTest::keyClick(m_pFrame.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_pFrame->lstClicks.isEmpty(); }, 5000));
    EXPECT_EQ(m_pFrame->lstClicks, QStringList{QStringLiteral("selectall")});
}

TEST_F(ImportFormTest, TheStringPropertiesAndTheKitsTuning)
{
    const struct
    {
        const char* szWidget;
        const char* szProperty;
        QVariant value;
    } aCases[] = {
        {"pushButton_rollUp", "fadeBtImg", QStringLiteral(":/paneTrees/headerPigtailImport.png")},
        {"pushButton_rollDown", "fadeBtImgRotate", -90},
        {"pushButton_rollUp", "splitterExpandAnimation_rotate", true},
        {"pushButton_selectFolder", "fadeBtImg", QStringLiteral(":/general/buttonDownArrow.png")},
        {"pushButton_3", "fadeBtImg", QStringLiteral(":/general/sliderLeft.png")},
        {"pushButton_4", "fadeBtImg", QStringLiteral(":/general/sliderRight.png")},
        {"pushButton_listImages_showOptions", "fadeBtImg", QStringLiteral(":/general/btnTopPaneGear.png")},
        {"pushButton_leftPane_rollHide", "layoutOption_hiOffset", QStringLiteral("20,2")},
        {"pushButton_leftPane_rollShow", "layoutOption_hiOffset", QStringLiteral("6,2")},
        {"label_7", "layoutOption_hiOffset", QStringLiteral("9,5")},
        {"label_7", "layoutOption_hiResize", QStringLiteral("0,0")},
        {"toolButton_load", "layoutOption_hiResize", QStringLiteral("93,110")},
        {"toolButton_load", "layoutOption_hiOffset", QStringLiteral("4,-12")},
        {"graphicsView_list_images", "layoutOption_lowMargin", QStringLiteral("0,0,0,-17")},
        {"pushButton_leftPane_rollHide", "rollAnimFadeTo", QStringLiteral("pushButton_leftPane_rollShow")},
        {"pushButton_leftPane_rollShow", "rollAnimFadeTo", QStringLiteral("pushButton_leftPane_rollHide")},
        {"pushButton_leftPane_rollShow", "rollAnimFadeOffset", QStringLiteral("-16,0")},
        {"pushButton_leftPane_rollHide", "focusJumpTo", QStringLiteral("pushButton_leftPane_rollShow")},
        {"pushButton_rollUp", "focusJumpTo", QStringLiteral("pushButton_rollDown")},
        {"pushButton_rollDown", "focusJumpTo", QStringLiteral("pushButton_rollUp")},
        {"stackedWidget_roll", "rollBuddy_show", QStringLiteral("pushButton_leftPane_rollShow")},
        {"stackedWidget_roll", "rollDuration", 200},
        {"stackedWidget_roll_stub", "rollFunction", 0},
        {"stackedWidget_roll_stub", "rollDuration_show", 10},
        {"stackedWidget_roll_stub", "rollDuration_hide", 10},
        {"toolButton_load", "iconOffset", QStringLiteral("0,-2")},
        {"toolButton_selectall", "iconOffset", QStringLiteral("0,4")},
        {"toolButton_unselect", "iconOffset", QStringLiteral("0,4")},
        {"toolButton_load", "alternateHover", QStringLiteral(":/import/iconLoad.png")},
        {"toolButton_selectall", "alternateHover", QStringLiteral(":/import/iconSelect.png")},
        {"toolButton_unselect", "alternateHover", QStringLiteral(":/import/iconUnselect.png")},
        {"toolButton_load", "animOrigin", 4},
        {"pushButton_8", "help", QStringLiteral("help.chm::/import.html")},
        {"checkBox_use_foldername", "settingName", QStringLiteral("useFolerName")},
        {"pushButton_7", "settingName", QStringLiteral("hint_import1")},
        {"splitter", "splitterHandlesOff", true},
        {"stackedWidget_toolpane_bottom", "stackedTransparent", true},
        {"stackedWidget_Collect", "stackedTransparent", true},
    };
    for (const auto& c : aCases)
    {
        QWidget* p = find(c.szWidget);
        ASSERT_NE(p, nullptr) << c.szWidget;
        const QVariant v = p->property(c.szProperty);
        // Both sides are compared as text, so the number -90 and the string "-90" count as equal.
        // A property that does not exist gives an empty string, which differs from every value in
        // the table.
        EXPECT_EQ(v.toString(), c.value.toString()) << c.szWidget << " " << c.szProperty;
    }
    for (const char* sz :
         {"window", "stackedWidget_roll", "splitter", "horizontalSlider_thumbSize", "stackedWidget_roll_stub"})
    {
        // The word "window" is not an object name but stands for the frame itself, whose name is
        // MainWindow. The QByteArray makes the comparison go by text; two plain char pointers
        // would be compared by address.
        QObject* p = QByteArray(sz) == "window" ? static_cast<QObject*>(m_pFrame.get()) : find(sz);
        EXPECT_TRUE(p->property("save").toBool()) << sz;
    }
    for (const char* sz :
         {"pushButton_alb_mode_crt", "la_FolderOut", "label_top", "pushButton_folder_name", "label_selectedItems"})
        EXPECT_TRUE(find(sz)->property("labelElideFade").toBool()) << sz;
    for (const char* sz : {"label_8", "label", "le_Tags", "rb_Index", "toolButton_selectall", "label_selectedCol_1",
                           "stackedWidget_toolpane_bottom", "pushButton_listImages_showOptions"})
        EXPECT_TRUE(find(sz)->property("fixFont").toBool()) << sz;
    // The counterpart to the list above: a property that was never set reads as an invalid
    // QVariant, and toBool turns that into false.
    EXPECT_FALSE(find("cb_AlbumName")->property("fixFont").toBool());
    EXPECT_FALSE(find("horizontalSlider_thumbSize")->property("fixFont").toBool());

    // Must come after the checks above, which are about what the form alone sets. From here on the
    // test looks at the effect of the tuning: the pixel size of the label fonts and the hidden
    // stubs.
    g_gui_tuneChilds(m_pFrame.get(), CSettings::SETTING_WND_IMPORT);
    for (const char* sz : {"label", "label_2", "label_3", "label_4", "label_6", "label_9", "label_10"})
        EXPECT_EQ(find(sz)->font().pixelSize(), 11) << sz;
    EXPECT_TRUE(find("frame_top_stub_panel")->isHidden());
    EXPECT_TRUE(find("stackedWidget_roll_stub")->isHidden());
}

TEST(ImportFormShell, CheckedStatesOfTheSettingNamesLiveAcrossWindows)
{
    ASSERT_TRUE(prepareSettingsServices());
    {
        // The block destroys this window before the next one is built, so the states found later
        // must come from the settings and not from a living widget. The settingName properties of
        // the two buttons are hint_import1 and useFolerName.
        CImportImages window;
        auto* pHint = window.findChild<QPushButton*>(QStringLiteral("pushButton_7"));
        auto* pFolder = window.findChild<QCheckBox*>(QStringLiteral("checkBox_use_foldername"));
        // Both pointers are checked once here; the later windows are built from the same class and
        // are used without this check.
        ASSERT_TRUE(pHint && pFolder);
        EXPECT_EQ(window.objectName(), QStringLiteral("MainWindow"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Импорт фотографий"));
        pHint->click();
        pFolder->click();
        EXPECT_FALSE(pHint->isChecked());
        EXPECT_TRUE(pFolder->isChecked());
    }
    {
        CImportImages window;
        EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("pushButton_7"))->isChecked());
        EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("checkBox_use_foldername"))->isChecked());
        // Clicks both back, so the third window must find the opposite of what the second one
        // found. That shows that a stored state can be overwritten, and not only written once.
        window.findChild<QPushButton*>(QStringLiteral("pushButton_7"))->click();
        window.findChild<QCheckBox*>(QStringLiteral("checkBox_use_foldername"))->click();
    }
    CImportImages window;
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("pushButton_7"))->isChecked());
    EXPECT_FALSE(window.findChild<QCheckBox*>(QStringLiteral("checkBox_use_foldername"))->isChecked());
}

// Qt draws nothing for a picture it cannot find and says nothing: every path the form names must load.
TEST_F(ImportFormTest, EveryPictureTheFormNamesLoads)
{
    // Only these pictures have a fixed size; the others collected below just have to load. A size
    // is compared when its path turns up in lstPaths, so an entry here does not by itself make a
    // picture required.
    const QMap<QString, QSize> sizes = {
        {QStringLiteral(":/general/radioButton.png"), QSize(12, 12)},
        {QStringLiteral(":/general/radioButtonC.png"), QSize(12, 12)},
        {QStringLiteral(":/general/buttonDownArrow.png"), QSize(9, 5)},
        {QStringLiteral(":/general/importBookIdle.png"), QSize(19, 19)},
        {QStringLiteral(":/general/importBookHover.png"), QSize(19, 19)},
        {QStringLiteral(":/general/importDateIdle.png"), QSize(19, 19)},
        {QStringLiteral(":/general/importDateHover.png"), QSize(19, 19)},
        {QStringLiteral(":/paneTrees/headerPigtailImport.png"), QSize(9, 9)},
        {QStringLiteral(":/import/iconLoad_small.png"), QSize(68, 74)},
        {QStringLiteral(":/panes/bottomPaneLeftImport.png"), QSize(125, 33)},
    };
    QStringList lstPaths;
    // Cuts the paths out of longer texts: "url(:/general/radioButton.png)" gives
    // ":/general/radioButton.png". The help link "help.chm::/import.html" gives nothing, because
    // the match has to end in .png. Digits and hyphens are not in the set, so a picture with such
    // a name would need adding by hand.
    const QRegularExpression re(QStringLiteral(":/[A-Za-z_/]+\\.png"));
    const auto collect = [&](const QString& str)
    {
        for (auto it = re.globalMatch(str); it.hasNext();)
            lstPaths << it.next().captured(0);
    };
    // findChildren returns descendants only, so the window is put in first for its own style sheet
    // and properties.
    QList<QObject*> lstObjects{m_pFrame.get()};
    lstObjects += m_pFrame->findChildren<QObject*>();
    for (QObject* p : lstObjects)
    {
        if (auto* pw = qobject_cast<QWidget*>(p))
            collect(pw->styleSheet());
        // Covers names such as fadeBtImg and alternateHover, which the form stores as dynamic
        // properties. Values that are not pictures do no harm: the number 200 becomes the text
        // "200" and has no match.
        for (const QByteArray& name : p->dynamicPropertyNames())
            collect(p->property(name).toString());
    }
    // Icons and pixmaps are held as loaded pictures, without a path that could be read back, so
    // these four are listed by hand.
    lstPaths << QStringLiteral(":/import/iconTop.png") << QStringLiteral(":/import/iconLoad_small.png")
             << QStringLiteral(":/import/iconSelect_small.png") << QStringLiteral(":/import/iconUnselect_small.png");
    // Several widgets may share a picture. Without duplicates the count below is the number of
    // different paths.
    lstPaths.removeDuplicates();
    // Guards the loop that follows: if collecting broke and found next to nothing, the loop would
    // have almost nothing to check and would still pass.
    EXPECT_GE(lstPaths.size(), 35);
    for (const QString& str : lstPaths)
    {
        const QImage image(str);
        EXPECT_FALSE(image.isNull()) << str.toStdString();
        if (sizes.contains(str))
            EXPECT_EQ(image.size(), sizes.value(str)) << str.toStdString();
    }
    EXPECT_EQ(QImage(QStringLiteral(":/import/iconTop.png")).width(), 70);
    EXPECT_EQ(QImage(QStringLiteral(":/panes/bottomPaneBgImport.png")).height(), 84);
    EXPECT_FALSE(find<QLabel>("label_7")->pixmap().isNull());
    // These are the numbers given for iconLoad_small.png in the map above, so the two have to
    // change together.
    EXPECT_EQ(find<QAbstractButton>("toolButton_load")->iconSize(), QSize(68, 74));
}

TEST(ImportFormShell, AGarbageSavedStateGivesTheFormsDefaults)
{
    ASSERT_TRUE(prepareSettingsServices());
    {
        // The formula gives the same junk on every run, beginning with 11, 84 and 157; the mask
        // keeps each value within a byte, so 303 becomes 47. As 73 is odd, all 200 bytes differ.
        QByteArray baJunk(200, '\0');
        for (int i = 0; i < baJunk.size(); ++i)
            baJunk[i] = char((i * 73 + 11) & 0xff);
        QMap<QString, QVariant> state;
        state.insert(QStringLiteral("splitter"), baJunk);
        state.insert(QStringLiteral("splitter_panes"), baJunk);
        state.insert(QStringLiteral("stackedWidget_roll"), baJunk);
        // Unlike the entries above, this one is a proper number, but far beyond the slider's
        // maximum of 100000.
        state.insert(QStringLiteral("horizontalSlider_thumbSize"), 250000);
        QByteArray baState;
        QDataStream stream(&baState, QIODevice::WriteOnly);
        // Fixes the byte layout of the map whatever Qt runs the test. The map itself is well
        // formed; the junk sits only inside its values.
        stream.setVersion(QDataStream::Qt_4_5);
        stream << state;
        // Stored under the same setting that CGuiStateRestore is given below. It has to be written
        // before the window and the restore are built.
        CSettings::getInstance().setValue(CSettings::SETTING_WND_IMPORT, QString(), baState);
        // Not the first opening, which collapses the options itself.
        CSettings::getInstance().setValue(CSettings::SETTING_SEEN_IMPORT, QString(), true);
    }
    CImportImages window;
    // Declared after the window it points to, so it is destroyed first and the window is still
    // alive at that moment.
    CGuiStateRestore restore(&window, CSettings::SETTING_WND_IMPORT);
    auto* pSlider = window.findChild<CSlider*>(QStringLiteral("horizontalSlider_thumbSize"));
    // Accepts either way of dealing with 250000: cut down to 100000 or dropped in favour of the
    // form's 25000.
    EXPECT_LE(pSlider->value(), 100000);
    // Page 0 is where StatesRightAfterSetup finds both stacks, so the junk must not have moved
    // them.
    EXPECT_EQ(window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget_options"))->currentIndex(), 0);
    EXPECT_EQ(window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget_roll"))->currentIndex(), 0);
}

TEST(ImportFormShell, Grabbed)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR is not set";
    ASSERT_TRUE(prepareSettingsServices());
    CImportImages window;
    // The form's own size, as checked in TheWindowAndTheTreeOfWidgets. Setting it again keeps the
    // picture independent of any other size the window may have taken.
    window.resize(883, 675);
    grabWidget(&window, QStringLiteral("import_form"));
}
} // namespace

#include "ImportForm_test.moc"
