// The export frames' one form on a window of its own: the window, the named controls with their classes, the
// option rows, the combo boxes, the slider and its buttons, the bottom tool buttons, the hint boxes and help
// links, the texts and tool tips, every picture it names, and stored values of the wrong kind. With
// TZ_GRAB_DIR the form is saved as pictures over real catalogued pictures.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QTextDocument>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "CAnimatedButtons.h"
#include "CCmdManager.h"
#include "platform/HelpViewer.h"
#include "CGUIControls.h"
#include "CRollPane.h"
#include "CSmallWidgets.h"
#include "CToolButton.h"
#include "Browser/List/CListGraphicsView.h"
#include "Settings/CSettings.h"
#include "support/FormFixture.h"
#include "support/GuiFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "ui_CIntegrationFrame.h"

using namespace tz::test;

namespace
{
// The two settings groups the one form is used with; the cases check that options stored under one
// do not show up under the other.
const CSettings::SETTING_ID c_ePhoto = CSettings::SETTING_WND_IMZEL_EXPORT;
const CSettings::SETTING_ID c_eFile = CSettings::SETTING_WND_PELTO_EXPORT;

// Keys the six option check boxes store their state under, within whichever group the form was
// tuned for.
const char* const c_aszOptionKeys[] = {"limitPublic", "forbindComments", "doNotShowOriginal",
                                       "noVote", "adultFotos", "doNotShowInNew"};

// Adds nothing to QMainWindow; it gives the fixture template and newForm a window type of this
// test's own.
class CFormWindow : public QMainWindow
{
};

// Cases that read the form as built use m_pFrame and find() from the base; those that need
// controls tied to a settings group build a window of their own with newForm.
class ExportFormTest : public CFormTest<CFormWindow, Ui::CIntegrationFrameClass>
{
protected:
    void SetUp() override
    {
        CFormTest::SetUp();
        CSettings& store = CSettings::getInstance();
        for (const CSettings::SETTING_ID eGroup : {c_ePhoto, c_eFile})
        {
            // An invalid QVariant wipes what an earlier case stored, so each form starts from its
            // defaults.
            for (const char* szKey : c_aszOptionKeys)
                store.setValue(eGroup, QString::fromLatin1(szKey), QVariant());
            store.setValue(eGroup, QStringLiteral("bigFotoWhatDo"), QVariant());
            store.setValue(eGroup, QStringLiteral("whoSeeFoto"), QVariant());
        }
        // Hints live in a group of their own and not in the two export groups, so they are reset
        // once, outside the loop.
        store.setValue(CSettings::SETTING_HINTS, QStringLiteral("hint_export1"), QVariant());
        store.setValue(CSettings::SETTING_HINTS, QStringLiteral("hint_integration1"), QVariant());
    }
    // Builds a form and ties its controls to eGroup. The window owns the widgets and ui holds only
    // plain pointers to them, so ui must not be used after the returned window is gone.
    std::unique_ptr<CFormWindow> newForm(CSettings::SETTING_ID eGroup, Ui::CIntegrationFrameClass& ui)
    {
        auto pWindow = std::make_unique<CFormWindow>();
        ui.setupUi(pWindow.get());
        // Has to follow setupUi, which creates the children this call goes through.
        g_gui_tuneChilds(pWindow.get(), eGroup);
        return pWindow;
    }
};
} // namespace

TEST_F(ExportFormTest, TheWindowAndItsPages)
{
    EXPECT_EQ(m_pFrame->objectName(), QStringLiteral("CIntegrationFrameClass"));
    EXPECT_EQ(m_pFrame->size(), QSize(810, 516));
    EXPECT_EQ(m_pFrame->minimumSize(), QSize(810, 515));
    EXPECT_TRUE(m_pFrame->property("save").toBool());
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("Экспорт"));
    EXPECT_EQ(m_pFrame->centralWidget(), find("centralwidget"));
    for (const char* sz : {"stackedWidget_roll", "stackedWidget_leftPane", "stackedWidget_toolpane_bottom"})
        EXPECT_EQ(find<QStackedWidget>(sz)->currentIndex(), 0) << sz;
    // A window with a name of its own keeps it.
    QMainWindow named;
    // Generated setupUi code names the window only when it has no name yet, so this name must
    // survive the call below.
    named.setObjectName(QStringLiteral("mine"));
    Ui::CIntegrationFrameClass ui;
    ui.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("mine"));
}

TEST_F(ExportFormTest, NamedControlsAndTheirClasses)
{
    // One row per named control, so renaming one, changing its class or freeing a fixed size fails
    // with that control's name in the message.
    const struct
    {
        const char* szName;
        const char* szClass;
        int nWidth, nHeight;  // fixed sizes, -1 when not fixed
    } cases[] = {
        {"centralwidget", "QWidget", -1, -1},
        {"stackedWidget_roll", "ROLLPANE::CFrame", 189, -1},
        {"page_1", "QWidget", 189, -1},
        {"frame_4", "QFrame", -1, 38},
        {"label_11", "QLabel", -1, -1},
        {"pushButton_leftPane_rollHide", "QPushButton", 19, 19},
        {"stackedWidget_leftPane", "QStackedWidget", 189, -1},
        {"page0_2", "QWidget", -1, -1},
        {"frame_ft_srf", "QFrame", -1, -1},
        {"widget_6", "QWidget", -1, -1},
        {"widget_5", "QWidget", -1, 32},
        {"widget", "QWidget", -1, 32},
        {"widget_4", "QWidget", -1, 32},
        {"widget_7", "QWidget", -1, -1},
        {"widget1", "QWidget", -1, -1},
        {"label_31", "QLabel", -1, -1},
        {"comboBox_5", "QComboBox", -1, 23},
        {"label_35", "QLabel", -1, -1},
        {"comboBox_6", "QComboBox", -1, 23},
        {"label_36", "QLabel", -1, -1},
        {"comboBox_Albums", "QComboBox", -1, 23},
        {"widget_2", "QWidget", -1, -1},
        {"label_2", "QLabel", -1, -1},
        {"pushButton_7", "QPushButton", -1, -1},
        {"pushButton_8", "QPushButton", -1, -1},
        {"page1_2", "QWidget", -1, -1},
        {"frame_nr_srf", "QFrame", -1, -1},
        {"label_34", "QLabel", -1, -1},
        {"lineEdit_archiveName", "QLineEdit", -1, 21},
        {"label", "QLabel", -1, -1},
        {"widget_3", "QWidget", -1, -1},
        {"label_3", "QLabel", -1, -1},
        {"pushButton_9", "QPushButton", -1, -1},
        {"pushButton_10", "QPushButton", -1, -1},
        {"page_3", "QWidget", -1, -1},
        {"frame_top_panel", "QFrame", -1, 38},
        {"frame_top_stub_panel", "QFrame", 16, -1},
        {"pushButton_leftPane_rollShow", "QPushButton", 19, 19},
        {"label_top_icon", "QLabel", 41, -1},
        {"label_colortoolpanel_opened_folder_names", "QLabel", -1, -1},
        {"pushButton_5", "CFadeButton", 16, 16},
        {"horizontalSlider_2", "CSlider", 79, 18},
        {"pushButton_6", "CFadeButton", 16, 16},
        {"pushButton_listImages_showOptions", "CFadeButton", 16, 16},
        {"frame_right", "QFrame", -1, -1},
        {"stackedWidget_roll_stub", "ROLLPANE::CFrame", 16, -1},
        {"graphicsView", "LIST::CListGraphicsView", -1, -1},
        {"stackedWidget_toolpane_bottom", "QStackedWidget", -1, 101},
        {"page_Buttons", "QWidget", -1, -1},
        {"toolButton_load", "CToolButton", 83, 90},
        {"toolButton_selectall", "CToolButton", -1, 70},
        {"toolButton_unselect", "CToolButton", -1, 70},
        {"page_Statusbar", "QWidget", -1, -1},
        {"label_selectedItems", "QLabel", -1, -1},
        {"label_selectedItems_size", "QLabel", -1, -1},
        {"page_Backgrounds", "QWidget", -1, -1},
        {"stackedWidget_bottomPane_Backgrounds", "QStackedWidget", -1, -1},
        {"stackedWidget_Collect", "QStackedWidget", -1, -1},
        {"frame_6", "QFrame", 125, 33},
        {"frame_23", "QFrame", -1, 84},
    };
    for (const auto& c : cases)
    {
        QWidget* p = find(c.szName);
        // Stops the case at a missing control, since the next lines use the pointer.
        ASSERT_TRUE(p) << c.szName;
        // The meta object gives the real class with its namespace, so a promoted widget that fell
        // back to its plain Qt base is caught.
        EXPECT_STREQ(p->metaObject()->className(), c.szClass) << c.szName;
        EXPECT_EQ(fixedWidth(p), c.nWidth) << c.szName;
        EXPECT_EQ(fixedHeight(p), c.nHeight) << c.szName;
    }
    // The table has only the height of this button as fixed, at 70; its width can grow from the
    // minimum of 60 checked here.
    EXPECT_EQ(find("toolButton_selectall")->minimumSize(), QSize(60, 70));
    EXPECT_EQ(find("toolButton_selectall")->maximumHeight(), 70);
    EXPECT_EQ(find<QCheckBox>("checkBox_20")->maximumSize(), QSize(16, 16));
    // A few of the layouts' spacings and margins, as uic writes them.
    EXPECT_EQ(find("frame_ft_srf")->layout()->itemAt(0)->layout()->spacing(), 7);
    // The first item of the frame's layout is itself a layout, hence the two steps. The margins
    // read left, top, right, bottom.
    EXPECT_EQ(find("frame_ft_srf")->layout()->itemAt(0)->layout()->contentsMargins(), QMargins(10, 9, 11, 0));
    EXPECT_EQ(find("page1_2")->layout()->spacing(), 20);
    EXPECT_EQ(find("frame_top_stub_panel")->layout()->contentsMargins(), QMargins(0, 7, 0, 0));
    EXPECT_EQ(find("widget_5")->layout()->spacing(), 4);
    EXPECT_EQ(find("widget_5")->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    auto* pView = find<QGraphicsView>("graphicsView");
    // A scroll bar that is always there keeps the width left for the pictures the same whether or
    // not the list overflows.
    EXPECT_EQ(pView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(pView->frameShape(), QFrame::NoFrame);
}

TEST_F(ExportFormTest, OptionCaptionsToggleTheirBoxesAndTheGroupStoresThem)
{
    // Each option is a check box without text beside a button that carries the caption; a row
    // names the two and the key they share.
    const struct
    {
        const char* szCaption;
        const char* szBox;
        const char* szKey;
    } rows[] = {
        {"pushButton_14", "checkBox_20", "limitPublic"}, {"pushButton_12", "checkBox_15", "forbindComments"},
        {"pushButton_3", "checkBox_17", "doNotShowOriginal"}, {"pushButton_13", "checkBox_21", "noVote"},
        {"pushButton_15", "checkBox_16", "adultFotos"}, {"pushButton_4", "checkBox_18", "doNotShowInNew"},
    };
    CSettings& store = CSettings::getInstance();
    for (const CSettings::SETTING_ID eGroup : {c_ePhoto, c_eFile})
    {
        Ui::CIntegrationFrameClass ui;
        std::unique_ptr<CFormWindow> pWindow = newForm(eGroup, ui);
        // The group the form was not tuned for; its values must stay as they are through every
        // click.
        const CSettings::SETTING_ID eOther = eGroup == c_ePhoto ? c_eFile : c_ePhoto;
        for (const auto& r : rows)
        {
            auto* pBox = pWindow->findChild<QCheckBox*>(QLatin1String(r.szBox));
            auto* pCaption = pWindow->findChild<QPushButton*>(QLatin1String(r.szCaption));
            ASSERT_TRUE(pBox && pCaption) << r.szBox;
            EXPECT_TRUE(pBox->text().isEmpty());
            // Caption and box must agree in kind: either both tool tips are rich text or neither
            // is.
            EXPECT_EQ(pBox->toolTip().contains(QStringLiteral("<html>")), pCaption->toolTip().contains(QStringLiteral("<html>")));
            // The click is judged against this state, so the case does not depend on which options
            // start out ticked.
            const bool bBefore = pBox->isChecked();
            const QVariant other = store.value(eOther, QString::fromLatin1(r.szKey));
            pCaption->click();
            EXPECT_NE(pBox->isChecked(), bBefore) << r.szBox;
            // Read back at once: the box writes its new state to the settings on the toggle
            // itself, with no saving step.
            EXPECT_EQ(store.value(eGroup, QString::fromLatin1(r.szKey)).toBool(), pBox->isChecked()) << r.szKey;
            // Both groups use the same key names, so a form writing to the wrong group would show
            // up here.
            EXPECT_EQ(store.value(eOther, QString::fromLatin1(r.szKey)), other) << r.szKey;
        }
    }
}

TEST_F(ExportFormTest, ComboBoxRowsAndTheirStoredRow)
{
    auto* pSize = find<QComboBox>("comboBox_5");
    // The sign between the numbers is the Cyrillic letter U+0445, escaped because it looks like a
    // Latin x. The escape takes exactly four hex digits, so the 768 after it remains text.
    const QStringList lstSizes = {QStringLiteral("Не изменять размер"), QStringLiteral("Уменьшить до 1024\u0445768 px"),
                                  QStringLiteral("Уменьшить до 800\u0445600 px"), QStringLiteral("Уменьшить до 640\u0445480 px")};
    ASSERT_EQ(pSize->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pSize->itemText(i), lstSizes[i]);
    // Guards against the Latin x, which would look the same on screen.
    EXPECT_FALSE(pSize->itemText(1).contains(QStringLiteral("1024x768")));
    auto* pWho = find<QComboBox>("comboBox_6");
    ASSERT_EQ(pWho->count(), 3);
    EXPECT_EQ(pWho->itemText(0), QStringLiteral("Все"));
    EXPECT_EQ(pWho->itemText(1), QStringLiteral("Друзья"));
    EXPECT_EQ(pWho->itemText(2), QStringLiteral("Только я"));
    // The form brings no albums; whoever uses it fills this box.
    EXPECT_EQ(find<QComboBox>("comboBox_Albums")->count(), 0);

    {
        // The inner block destroys this window before the next is built, so the second can know
        // the chosen rows only from the settings.
        Ui::CIntegrationFrameClass ui;
        std::unique_ptr<CFormWindow> pWindow = newForm(c_ePhoto, ui);
        ui.comboBox_5->setCurrentIndex(2);
        ui.comboBox_6->setCurrentIndex(1);
        // The row number is stored, not its text.
        EXPECT_EQ(CSettings::getInstance().value(c_ePhoto, QStringLiteral("bigFotoWhatDo")).toInt(), 2);
        EXPECT_EQ(CSettings::getInstance().value(c_ePhoto, QStringLiteral("whoSeeFoto")).toInt(), 1);
    }
    Ui::CIntegrationFrameClass ui;
    std::unique_ptr<CFormWindow> pWindow = newForm(c_ePhoto, ui);
    // Tuning a new form for the same group brings back rows 2 and 1.
    EXPECT_EQ(ui.comboBox_5->currentIndex(), 2);
    EXPECT_EQ(ui.comboBox_6->currentIndex(), 1);
}

TEST_F(ExportFormTest, StoredValuesOfTheWrongKind)
{
    CSettings& store = CSettings::getInstance();
    // The box has rows 0 to 3, so 7 and -1 are outside it on either side, and the text is no
    // number at all.
    for (const QVariant& bad : {QVariant(7), QVariant(QStringLiteral("много")), QVariant(-1)})
    {
        store.setValue(c_ePhoto, QStringLiteral("bigFotoWhatDo"), bad);
        // By QVariant's own conversion a text other than empty, 0 or false counts as true, and the
        // hint is expected open below.
        store.setValue(CSettings::SETTING_HINTS, QStringLiteral("hint_export1"), QVariant(QStringLiteral("nope")));
        Ui::CIntegrationFrameClass ui;
        std::unique_ptr<CFormWindow> pWindow = newForm(c_ePhoto, ui);
        // Each of the three bad values ends at the first row, not at an empty selection.
        EXPECT_EQ(ui.comboBox_5->currentIndex(), 0) << bad.toString().toStdString();
        EXPECT_TRUE(ui.pushButton_7->isChecked());
    }
}

TEST_F(ExportFormTest, SliderAndItsRepeatingButtons)
{
    auto* pSlider = find<CSlider>("horizontalSlider_2");
    EXPECT_EQ(pSlider->minimum(), 0);
    EXPECT_EQ(pSlider->maximum(), 100000);
    // The buttons beside the slider move it by this step, which the clicks further down rely on.
    EXPECT_EQ(pSlider->singleStep(), 5000);
    EXPECT_EQ(pSlider->pageStep(), 10000);
    EXPECT_EQ(pSlider->value(), 25000);
    EXPECT_EQ(pSlider->orientation(), Qt::Horizontal);
    EXPECT_EQ(pSlider->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(pSlider->property("save").toBool());
    for (const char* sz : {"pushButton_5", "pushButton_6"})
    {
        auto* p = find<QPushButton>(sz);
        // Held down, the button repeats after 200 ms and then every 50 ms.
        EXPECT_TRUE(p->autoRepeat()) << sz;
        EXPECT_EQ(p->autoRepeatDelay(), 200) << sz;
        EXPECT_EQ(p->autoRepeatInterval(), 50) << sz;
    }
    // Needed for the last check of the case: disconnect returns true only when the connection
    // existed, so it proves the wiring and removes it at the same time.
    auto* pView = find<LIST::CListGraphicsView>("graphicsView");
    QSignalSpy spy(pSlider, &QSlider::valueChanged);
    find<QPushButton>("pushButton_6")->click();
    // One step up from the starting value: 25000 + 5000.
    EXPECT_EQ(pSlider->value(), 30000);
    find<QPushButton>("pushButton_5")->click();
    find<QPushButton>("pushButton_5")->click();
    // Two steps down: 30000 - 2 * 5000.
    EXPECT_EQ(pSlider->value(), 20000);
    // Three clicks gave three signals, so no click changed the value twice or passed without
    // effect.
    EXPECT_EQ(spy.size(), 3);
    // The list hears every value through the form's own connection.
    EXPECT_TRUE(QObject::disconnect(pSlider, SIGNAL(valueChanged(int)), pView, SLOT(slot_setThumbSize(int))));
}

TEST_F(ExportFormTest, BottomButtonsAndTheSelectionFlag)
{
    Ui::CIntegrationFrameClass ui;
    std::unique_ptr<CFormWindow> pWindow = newForm(c_ePhoto, ui);
    // Nothing is selected in a new form, so loading is off while selecting everything is already
    // possible.
    EXPECT_FALSE(ui.toolButton_load->isEnabled());
    EXPECT_TRUE(ui.toolButton_selectall->isEnabled());
    EXPECT_EQ(ui.toolButton_selectall->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(ui.toolButton_load->iconSize(), QSize(68, 74));
    EXPECT_EQ(ui.toolButton_selectall->iconSize(), QSize(49, 49));
    EXPECT_EQ(ui.toolButton_unselect->iconSize(), QSize(49, 49));
    for (QToolButton* p : {static_cast<QToolButton*>(ui.toolButton_load), static_cast<QToolButton*>(ui.toolButton_selectall),
                           static_cast<QToolButton*>(ui.toolButton_unselect)})
        EXPECT_EQ(p->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(ui.toolButton_unselect->isEnabled());
    CSettings& store = CSettings::getInstance();
    // On, off and on again covers the change in both directions, not just the first.
    for (const bool bOn : {true, false, true})
    {
        // Only the stored flag is changed here; the button follows it because its settingName
        // property names this key.
        store.setValueEnabled(c_ePhoto, QStringLiteral("thumbListHasSelectedItems"), bOn);
        EXPECT_EQ(ui.toolButton_unselect->isEnabled(), bOn);
    }
    // The settings object outlives this form, so the flag is switched off again for later cases.
    store.setValueEnabled(c_ePhoto, QStringLiteral("thumbListHasSelectedItems"), false);
    // The three pages of the bottom pane stand on each other.
    auto* pStacked = qobject_cast<QStackedLayout*>(ui.stackedWidget_toolpane_bottom->layout());
    ASSERT_TRUE(pStacked);
    // In this mode the layout shows all its pages at once, where the usual one shows only the
    // current page.
    EXPECT_EQ(pStacked->stackingMode(), QStackedLayout::StackAll);
    // isVisible() is true only when the parents are shown as well, so the window comes up first.
    pWindow->show();
    EXPECT_TRUE(ui.page_Buttons->isVisible());
    EXPECT_TRUE(ui.page_Statusbar->isVisible());
    EXPECT_TRUE(ui.page_Backgrounds->isVisible());
    // The two narrow strips stand in for the left pane once it is rolled away; with the pane open
    // they are hidden.
    EXPECT_TRUE(ui.frame_top_stub_panel->isHidden());
    EXPECT_TRUE(ui.stackedWidget_roll_stub->isHidden());
}

TEST_F(ExportFormTest, HintBoxesStayClosedAndHelpLinksOpenTheirPages)
{
    CSettings& store = CSettings::getInstance();
    QStringList lstHelp;
    // Records each help request instead of opening a viewer. Just the file's name is kept, as its
    // folder depends on where the program lies.
    CHelpViewer::setOpener([&](const QString& strFile, const QString& strPage) {
        lstHelp << QFileInfo(strFile).fileName() + QStringLiteral("::/") + strPage;
        return true;
    });
    // The help file beside the program, for the time of the test when there is none.
    const QString strHelp = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help.chm"));
    // Remembered so that the end of the case removes only a file it made itself.
    const bool bMadeHelp = !QFileInfo::exists(strHelp);
    if (bMadeHelp)
    {
        // An empty file is enough, because the opener above never reads it. The block closes it
        // before the form is used.
        QFile file(strHelp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        Ui::CIntegrationFrameClass ui;
        std::unique_ptr<CFormWindow> pWindow = newForm(c_ePhoto, ui);
        pWindow->show();
        // With no stored value a hint is open.
        EXPECT_TRUE(ui.pushButton_7->isChecked());
        EXPECT_TRUE(ui.pushButton_9->isChecked());
        EXPECT_TRUE(ui.widget_2->isVisible());
        // The button is checkable: the click unchecks it, hides its box and stores false.
        ui.pushButton_7->click();
        EXPECT_FALSE(ui.widget_2->isVisible());
        EXPECT_FALSE(store.value(CSettings::SETTING_HINTS, QStringLiteral("hint_export1")).toBool());
        // The second hint box is on the other page, and a widget on a page that is not current
        // does not count as visible.
        ui.stackedWidget_leftPane->setCurrentIndex(1);
        EXPECT_TRUE(ui.widget_3->isVisible());
        ui.pushButton_9->click();
        EXPECT_FALSE(ui.widget_3->isVisible());
        EXPECT_FALSE(store.value(CSettings::SETTING_HINTS, QStringLiteral("hint_integration1")).toBool());
        ui.pushButton_8->click();
        ui.pushButton_10->click();
    }
    // Each help button asks once for its own page, in the order of the clicks.
    EXPECT_EQ(lstHelp, (QStringList{QStringLiteral("help.chm::/export.html"), QStringLiteral("help.chm::/import.html")}));
    Ui::CIntegrationFrameClass ui;
    // Tuned for the other group on purpose: hints are shared, so those closed in the first form
    // stay closed here.
    std::unique_ptr<CFormWindow> pWindow = newForm(c_eFile, ui);
    EXPECT_FALSE(ui.pushButton_7->isChecked());
    EXPECT_FALSE(ui.pushButton_9->isChecked());
    // This window is never shown, so isVisible() would be false for any widget in it; isHidden()
    // tells whether the box itself was hidden.
    EXPECT_TRUE(ui.widget_2->isHidden());
    EXPECT_TRUE(ui.widget_3->isHidden());
    // The opener holds a reference to lstHelp, so it must be taken out before that list goes out
    // of scope.
    CHelpViewer::setOpener(nullptr);
    if (bMadeHelp)
        QFile::remove(strHelp);
}

TEST_F(ExportFormTest, TextsAndToolTips)
{
    const struct
    {
        const char* szName;
        // Null for the controls whose text is not compared, such as the slider and the combo
        // boxes; an empty string demands an empty text.
        const char* szText;
        const char* szTip;  // null: none checked
    } cases[] = {
        {"label_11", "Настройки загрузки", ""},
        {"pushButton_leftPane_rollHide", "", "Скрыть панель настроек"},
        {"label_31", "Размер фотографий", ""},
        {"label_35", "Фото увидят", ""},
        {"label_36", "Добавить в альбом", ""},
        {"label_2", "После загрузки вы получите ссылки на загруженные фотографии на сервисе Тарвик.Имзел", ""},
        {"pushButton_7", "", ""},
        {"pushButton_9", "", ""},
        {"pushButton_8", "Помощь по загрузке", ""},
        {"pushButton_10", "Помощь по загрузке", ""},
        {"label_34", "Название архива", ""},
        {"lineEdit_archiveName", "1", ""},
        {"label", ".zip", ""},
        {"label_3", "Выделенные фотографии будут объединены в архив и загружены на сервис Пелто. Архив хранится на "
                    "сервисе три месяца с момента последнего скачивания.", ""},
        {"pushButton_leftPane_rollShow", "", "Открыть панель настроек"},
        {"label_top_icon", "", ""},
        {"label_colortoolpanel_opened_folder_names", "Фотографии, выбранные для загрузки", ""},
        {"pushButton_5", "-", "Изменить размер изображений предпросмотра"},
        {"horizontalSlider_2", nullptr, "Изменить размер изображений предпросмотра"},
        {"pushButton_6", "+", "Изменить размер изображений предпросмотра"},
        {"pushButton_listImages_showOptions", "", "Открыть меню выбора опций изображений предпросмотра"},
        {"toolButton_load", "Загрузить", "Загрузить выделенные изображения"},
        {"toolButton_selectall", "Выделить все", "Выделить все изображения"},
        {"toolButton_unselect", "Снять выделение", "Снять выделение со всех изображений"},
        {"label_selectedItems", "%1", ""},
        {"label_selectedItems_size", "%1", ""},
        {"comboBox_5", nullptr, "Настройки изменения размеров изображений при экспорте"},
        {"comboBox_6", nullptr, "Настройки прав просмотра изображений"},
        {"comboBox_Albums", nullptr, "Настройки коллекции куда будут экспортированы изображения"},
        {"pushButton_14", "ограничить публикацию",
         "не позволять публиковать на Вилмо, отправлять как открытку, получать код для сайта или блога"},
        {"pushButton_12", "запретить\nкоментировать", "запретить комментарии к изображениям"},
        {"pushButton_3", "запретить печать и\nпросматривать оригинал", "запретить печать и просматривать оригинал"},
        {"pushButton_13", "запретить оценивать\nэти фото ", nullptr},
        {"pushButton_15", "только для взрослых", nullptr},
        {"pushButton_4", "не показывать\nэти фото среди\n\"новых\" и \"лучших\"", nullptr},
    };
    for (const auto& c : cases)
    {
        QWidget* p = find(c.szName);
        ASSERT_TRUE(p) << c.szName;
        if (c.szText)
        {
            // QWidget has no text of its own, so it is fetched through the three classes that do;
            // for another kind of control it would stay empty.
            QString strText;
            if (auto* pLabel = qobject_cast<QLabel*>(p))
                strText = pLabel->text();
            else if (auto* pButton = qobject_cast<QAbstractButton*>(p))
                strText = pButton->text();
            else if (auto* pEdit = qobject_cast<QLineEdit*>(p))
                strText = pEdit->text();
            EXPECT_EQ(strText, QString::fromUtf8(c.szText)) << c.szName;
        }
        // An empty szTip is still compared, so a control listed that way must have no tool tip.
        if (c.szTip)
            EXPECT_EQ(p->toolTip(), QString::fromUtf8(c.szTip)) << c.szName;
    }
    // The rich tool tips read as their captions' words, the check box's and the caption's alike.
    const struct
    {
        const char* szCaption;
        const char* szBox;
        // The words without markup or line breaks, unlike the button captions in the table above,
        // which are broken over lines.
        const char* szWords;
    } rich[] = {
        {"pushButton_13", "checkBox_21", "запретить оценивать эти фото"},
        {"pushButton_15", "checkBox_16", "только для взрослых"},
        {"pushButton_4", "checkBox_18", "не показывать эти фото среди \"новых\" и \"лучших\""},
    };
    for (const auto& r : rich)
        for (const char* sz : {r.szCaption, r.szBox})
        {
            // Lets Qt read the HTML and compares the plain text, so a change of markup alone does
            // not fail the case.
            QTextDocument doc;
            doc.setHtml(find(sz)->toolTip());
            EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(r.szWords)) << sz;
        }
    EXPECT_EQ(find<QLineEdit>("lineEdit_archiveName")->maxLength(), 100);
    EXPECT_TRUE(find<QLabel>("label_2")->wordWrap());
    EXPECT_TRUE(find<QLabel>("label_3")->wordWrap());
    EXPECT_EQ(find<QLabel>("label_11")->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(find<QLabel>("label_colortoolpanel_opened_folder_names")->font().bold());
    EXPECT_EQ(find<QLabel>("label_colortoolpanel_opened_folder_names")->font().pointSize(), 15);
    EXPECT_TRUE(find<QLineEdit>("lineEdit_archiveName")->font().underline());
    EXPECT_EQ(find("toolButton_load")->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(find<QLabel>("label_31")->palette().color(QPalette::WindowText), QColor(102, 102, 102));
    // Read from the disabled colour group, which is set apart from the active one.
    EXPECT_EQ(find<QLabel>("label_selectedItems")->palette().color(QPalette::Disabled, QPalette::WindowText),
              QColor(106, 104, 100));
    for (const char* sz : {"checkBox_20", "checkBox_15", "checkBox_17", "checkBox_21", "checkBox_16", "checkBox_18", "comboBox_5",
                           "comboBox_6", "pushButton_7", "pushButton_9"})
        EXPECT_TRUE(find(sz)->property("settingName").isValid()) << sz;
    // The same address, file and page, that the help case above receives from its opener after a
    // click.
    EXPECT_EQ(find("pushButton_8")->property("help").toString(), QStringLiteral("help.chm::/export.html"));
    EXPECT_EQ(find("pushButton_10")->property("help").toString(), QStringLiteral("help.chm::/import.html"));
    // Ties this button to the selection flag that the bottom buttons case switches.
    EXPECT_EQ(find("toolButton_unselect")->property("settingName").toString(), QStringLiteral("thumbListHasSelectedItems"));
    // The pane names the button that brings it back by object name, so renaming the button means
    // changing this property too.
    EXPECT_EQ(find("stackedWidget_roll")->property("rollBuddy_show").toString(), QStringLiteral("pushButton_leftPane_rollShow"));
}

// Qt draws nothing for a picture it cannot find and says nothing: every path the form names must load.
TEST_F(ExportFormTest, EveryPictureTheFormNamesLoads)
{
    QStringList lstPaths;
    // Matches resource paths made of letters, underscores and slashes that end in .png, such as
    // :/integration/iconTop.png. A name with a digit in it is not picked up.
    const QRegularExpression re(QStringLiteral(":/[A-Za-z_/]+\\.png"));
    const auto collect = [&](const QString& str) {
        // One style sheet can name several pictures, so every match in the text is taken.
        for (auto it = re.globalMatch(str); it.hasNext();)
            lstPaths << it.next().captured(0);
    };
    // findChildren does not include the object it is called on, so the window is put in first for
    // its own style sheet and properties.
    QList<QObject*> lstObjects{m_pFrame.get()};
    lstObjects += m_pFrame->findChildren<QObject*>();
    for (QObject* p : lstObjects)
    {
        if (auto* pw = qobject_cast<QWidget*>(p))
            collect(pw->styleSheet());
        // Every dynamic property is tried as text; one that does not convert to a string gives an
        // empty one and adds nothing.
        for (const QByteArray& name : p->dynamicPropertyNames())
            collect(p->property(name).toString());
    }
    // Pictures listed by hand: an icon or pixmap set from code keeps no path that could be read
    // back from the widget.
    lstPaths << QStringLiteral(":/integration/iconTop.png") << QStringLiteral(":/integration/iconTop_pelto.png")
             << QStringLiteral(":/integration/iconLoad_small.png") << QStringLiteral(":/import/iconSelect_small.png")
             << QStringLiteral(":/import/iconUnselect_small.png") << QStringLiteral(":/general/helpIcon.png");
    // Controls share pictures, so the count below is of different paths only.
    lstPaths.removeDuplicates();
    // Without a lower bound the loop below would pass on an empty list, for instance after the
    // expression stopped matching.
    EXPECT_GE(lstPaths.size(), 29);
    for (const QString& strPath : std::as_const(lstPaths))
        EXPECT_FALSE(QPixmap(strPath).isNull()) << strPath.toStdString();
    // The file loading is not enough; the label must also have received its picture.
    EXPECT_FALSE(find<QLabel>("label_top_icon")->pixmap().isNull());
}

TEST_F(ExportFormTest, Look)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR not set";
    // Lies under the test's own folder and is deleted with its contents when the case ends.
    QTemporaryDir dir(processRoot() + QStringLiteral("/export-form-XXXXXX"));
    const QList<ImageItemContainer> lstItems = cataloguedPictures(dir.filePath(QStringLiteral("look")), 12);
    // Fewer pictures would still give a plausible grab, so the count is required before going on.
    ASSERT_EQ(lstItems.size(), 12);
    Ui::CIntegrationFrameClass ui;
    std::unique_ptr<CFormWindow> pWindow = newForm(c_ePhoto, ui);
    ui.graphicsView->setThumbsMode(QLM::FRAME_IMZEL, QLM::THUMBNAIL_MODE(3));
    ui.graphicsView->loadImages(lstItems);
    // The form has no albums of its own, so two rows are added to give the box something to show.
    ui.comboBox_Albums->addItems({QStringLiteral("Море"), QStringLiteral("Создать альбом...")});
    pWindow->show();
    // The condition is never true, so this is a plain pause of 1500 ms that lets the list finish
    // drawing before the grab.
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(grabWidget(pWindow.get(), QStringLiteral("export-form-page0")));
    ui.stackedWidget_leftPane->setCurrentIndex(1);
    // The form itself sets only one top icon; the one that goes with the archive page is put in by
    // hand.
    ui.label_top_icon->setPixmap(QPixmap(QStringLiteral(":/integration/iconTop_pelto.png")));
    EXPECT_TRUE(grabWidget(pWindow.get(), QStringLiteral("export-form-page1")));
    // Called before the click on the hide button, so that the click rolls the pane away and brings
    // up the strips.
    ROLLPANE::g_connectRollChain(ui.stackedWidget_roll, ui.stackedWidget_roll_stub, ui.frame_top_stub_panel,
                                 ui.pushButton_leftPane_rollHide, ui.pushButton_leftPane_rollShow);
    ui.pushButton_leftPane_rollHide->click();
    // Waits for the end state, the pane hidden and its strip visible, for at most 3 s.
    waitUntil([&] { return ui.stackedWidget_roll->isHidden() && ui.stackedWidget_roll_stub->isVisible(); }, 3000);
    // Another fixed pause, so the grab shows the window after the layout has come to rest.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(grabWidget(pWindow.get(), QStringLiteral("export-form-rolled")));
}
