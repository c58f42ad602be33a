// The print frame's form: the window and the widget tree with classes and sizes, the sections handed to the
// pane splitter and their expander numbers, the states right after setup, fit or crop and the copy count
// reaching the preview, the slots connected by name, the tab order, the texts, and the left pane's splitter
// painting its stub and the handle before it. With TZ_GRAB_DIR the form is saved with the pane shown and
// rolled away.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "CAnimatedButtons.h"
#include "CGUIControls.h"
#include "CMainWindow.h"
#include "CRollPane.h"
#include "CToolButton.h"
#include "Print/CSettingsSlitterPane.h"
#include "support/FormFixture.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"
#include "ui_CPrinterFrame.h"

using namespace tz::test;

namespace
{
// A frame with the five slots the form connects by name.
class CFormFrame : public CMainWindow
{
    Q_OBJECT

public:
    // Filled in call order, so one comparison shows both that each slot ran once and in which
    // sequence.
    QStringList lstClicks;

public slots:
    // Qt connects these slots by the pattern on_object_signal, so renaming a slot or its widget
    // breaks the connection without a compile error.
    void on_toolButton_doPrint_clicked() { lstClicks << QStringLiteral("doPrint"); }
    void on_pushButton_printerSetup_clicked() { lstClicks << QStringLiteral("printerSetup"); }
    void on_toolButton_selectAll_clicked() { lstClicks << QStringLiteral("selectAll"); }
    void on_toolButton_unselect_clicked() { lstClicks << QStringLiteral("unselect"); }
    void on_toolButton_edit_clicked() { lstClicks << QStringLiteral("edit"); }
};

using PrinterFormTest = CFormTest<CFormFrame, Ui::printerMainFrame>;

TEST_F(PrinterFormTest, TheWindowAndTheTreeOfWidgets)
{
    // The fixture's frame takes its name from the form; the second window below covers the case of
    // a name set beforehand.
    EXPECT_EQ(m_pFrame->objectName(), QStringLiteral("printerMainFrame"));
    EXPECT_EQ(m_pFrame->size(), QSize(793, 553));
    EXPECT_EQ(m_pFrame->minimumSize(), QSize(700, 550));
    EXPECT_EQ(m_pFrame->windowTitle(), QStringLiteral("Печать"));
    EXPECT_TRUE(m_pFrame->property("save").toBool());
    EXPECT_TRUE(m_pFrame->styleSheet().contains(QStringLiteral(".QCheckBox::indicator:checked")));
    EXPECT_EQ(m_pFrame->centralWidget(), find("centralwidget"));
    // A window that has a name keeps it.
    CMainWindow named;
    // The name has to be set before setupUi(), which fills it in only when it is empty.
    named.setObjectName(QStringLiteral("ownName"));
    Ui::printerMainFrame other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("ownName"));

    // The class name comes from the meta-object, so a widget made as its plain base class, for
    // example a QListView in place of PRINT::CImageSizes_ListView, is caught here.
    const struct
    {
        const char* szName;
        const char* szClass;
    } aTree[] = {
        {"stackedWidget_roll", "ROLLPANE::CFrame"},
        {"page_1", "QWidget"},
        {"frame_4", "QFrame"},
        {"label_12", "QLabel"},
        {"pushButton_leftPane_rollHide", "QPushButton"},
        {"splitter_left", "CSettingsSlitterPane"},
        {"stackedWidget_tree_events", "QStackedWidget"},
        {"stackedWidget_header_7", "QStackedWidget"},
        {"pushButton_treeCollapse_Dates_3", "CFadeButton"},
        {"pushButton_treeExapnd_Dates_4", "CFadeButton"},
        {"label_2", "QLabel"},
        {"frame_16", "QFrame"},
        {"listWidget_imageSizes", "PRINT::CImageSizes_ListView"},
        {"stackedWidget_tree_tags", "QStackedWidget"},
        {"pushButton_3", "CFadeButton"},
        {"pushButton_4", "CFadeButton"},
        {"frame_misc", "QFrame"},
        {"label_5", "QLabel"},
        {"pushButton", "QPushButton"},
        {"spinBox_copyCount_2", "QSpinBox"},
        {"pushButton_2", "QPushButton"},
        {"pushButton_fitImage", "QPushButton"},
        {"label_6", "QLabel"},
        {"pushButton_cropImage", "QPushButton"},
        {"checkBox_noGap", "QCheckBox"},
        {"checkBox_centerBlock", "QCheckBox"},
        {"stackedWidget_tree_dates", "QStackedWidget"},
        {"pushButton_5", "CFadeButton"},
        {"pushButton_6", "CFadeButton"},
        {"frame_prn_settings", "QFrame"},
        {"label_9", "QLabel"},
        {"label_printerName", "QLabel"},
        {"label_11", "QLabel"},
        {"label_paperSize", "QLabel"},
        {"pushButton_printerSetup", "QPushButton"},
        {"page_11", "QWidget"},
        {"frame_top_panel", "QFrame"},
        {"frame_top_stub_panel", "QFrame"},
        {"pushButton_leftPane_rollShow", "QPushButton"},
        {"label_colortoolpanel_opened_folder_names", "QLabel"},
        {"frame_right", "QFrame"},
        {"stackedWidget_roll_stub", "ROLLPANE::CFrame"},
        {"frame_6", "QFrame"},
        {"graphicsView_pages", "PRINT::CPagesView"},
        {"stackedWidget_toolpane_bottom", "QStackedWidget"},
        {"toolButton_doPrint", "CToolButton"},
        {"toolButton_edit", "CToolButton"},
        {"toolButton_selectAll", "CToolButton"},
        {"toolButton_unselect", "CToolButton"},
        {"page_Statusbar", "QWidget"},
        {"label_selectedItems", "QLabel"},
        {"stackedWidget_Collect_2", "QStackedWidget"},
        {"frame_7", "QFrame"},
        {"frame_24", "QFrame"},
    };
    for (const auto& entry : aTree)
    {
        // The search goes through all levels below the frame, so this table checks that a widget
        // exists and what class it has, not which parent it sits in.
        QObject* pObject = m_pFrame->findChild<QObject*>(QLatin1String(entry.szName));
        ASSERT_NE(pObject, nullptr) << entry.szName;
        // Compares the characters and not the pointers; the name includes the namespace, as in
        // ROLLPANE::CFrame.
        EXPECT_STREQ(pObject->metaObject()->className(), entry.szClass) << entry.szName;
    }

    EXPECT_EQ(fixedWidth(find("stackedWidget_roll")), 189);
    auto* pSplitter = find<CSettingsSlitterPane>("splitter_left");
    EXPECT_EQ(pSplitter->orientation(), Qt::Vertical);
    EXPECT_EQ(pSplitter->handleWidth(), 4);
    auto* pSpin = find<QSpinBox>("spinBox_copyCount_2");
    EXPECT_EQ(fixedWidth(pSpin), 21);
    EXPECT_EQ(fixedHeight(pSpin), 12);
    EXPECT_EQ(pSpin->minimum(), 1);
    EXPECT_EQ(pSpin->maximum(), 99);
    auto* pPrint = find<QToolButton>("toolButton_doPrint");
    // Lower bounds only, so a larger minimum size passes too, while the icon size below must match
    // exactly.
    EXPECT_GE(pPrint->minimumWidth(), 80);
    EXPECT_GE(pPrint->minimumHeight(), 83);
    EXPECT_EQ(pPrint->iconSize(), QSize(75, 75));
    for (const char* szName : {"toolButton_edit", "toolButton_selectAll", "toolButton_unselect"})
        EXPECT_EQ(fixedHeight(find(szName)), 70) << szName;
    EXPECT_EQ(fixedHeight(find("stackedWidget_toolpane_bottom")), 101);
    EXPECT_EQ(fixedHeight(find("frame_4")), 38);
    EXPECT_EQ(fixedHeight(find("frame_top_panel")), 38);
    EXPECT_EQ(fixedHeight(find("stackedWidget_header_7")), 23);
    EXPECT_EQ(fixedHeight(find("stackedWidget_header_tags_expanded")), 19);
}

TEST_F(PrinterFormTest, TheSectionsAreNumberedByThePaneSplitter)
{
    auto* pSplitter = find<CSettingsSlitterPane>("splitter_left");
    // The three sections are all the splitter holds after setup; enableStub(), used in a later
    // test, brings the count to four.
    ASSERT_EQ(pSplitter->count(), 3);
    EXPECT_EQ(pSplitter->widget(0), find("stackedWidget_tree_events"));
    EXPECT_EQ(pSplitter->widget(1), find("stackedWidget_tree_tags"));
    EXPECT_EQ(pSplitter->widget(2), find("stackedWidget_tree_dates"));
    // The number is the section's position counted from 1, and the sign tells collapse from
    // expand: -2 on pushButton_3 collapses widget(1), the tags section, and 2 on pushButton_4
    // expands it.
    const struct
    {
        const char* szButton;
        int nExpander;
    } aButtons[] = {{"pushButton_treeCollapse_Dates_3", -1},
                    {"pushButton_treeExapnd_Dates_4", 1},
                    {"pushButton_3", -2},
                    {"pushButton_4", 2},
                    {"pushButton_5", -3},
                    {"pushButton_6", 3}};
    // A missing property reads as 0, which is no entry in the table, so a button left without a
    // number fails.
    for (const auto& button : aButtons)
        EXPECT_EQ(find(button.szButton)->property("splitterExpander").toInt(), button.nExpander) << button.szButton;

    // A collapse button collapses its own section, the expand button brings it back.
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
    auto* pTags = find<QStackedWidget>("stackedWidget_tree_tags");
    // The splitter shows an animation page (index 2) while it moves; the clock is ticked until it has settled.
    const auto settle = [&](int nIndex)
    {
        // The predicate is evaluated again and again, so the tick inside it is what drives the
        // animation forward. Both conditions are needed: the animation has ended, and it ended on
        // the page expected. After 10 seconds the wait gives up.
        return QTest::qWaitFor(
            [&]
            {
                tickAnimationClock();
                return !pSplitter->isAnimating() && pTags->currentIndex() == nIndex;
            },
            10000);
    };
    // This button carries -2, so section 2 goes to its collapsed page, index 1, while the events
    // section must stay on page 0.
    find<QPushButton>("pushButton_3")->click();
    EXPECT_TRUE(settle(1));
    EXPECT_EQ(pTags->currentIndex(), 1);
    EXPECT_EQ(find<QStackedWidget>("stackedWidget_tree_events")->currentIndex(), 0);
    // The matching 2 brings the same section back to page 0.
    find<QPushButton>("pushButton_4")->click();
    EXPECT_TRUE(settle(0));
    EXPECT_EQ(pTags->currentIndex(), 0);
}

TEST_F(PrinterFormTest, StatesAfterSetupAndFitOrCropReachThePreview)
{
    // The search also finds nested stacks and classes derived from QStackedWidget, so a page left
    // selected in the form at any depth fails here, with the widget's name in the message.
    for (QStackedWidget* pStacked : m_pFrame->findChildren<QStackedWidget*>())
        EXPECT_EQ(pStacked->currentIndex(), 0) << qPrintable(pStacked->objectName());
    auto* pFit = find<QPushButton>("pushButton_fitImage");
    auto* pCrop = find<QPushButton>("pushButton_cropImage");
    auto* pNoGap = find<QCheckBox>("checkBox_noGap");
    auto* pCentre = find<QCheckBox>("checkBox_centerBlock");
    auto* pPages = find<PRINT::CPagesView>("graphicsView_pages");
    EXPECT_TRUE(pFit->isChecked());
    EXPECT_FALSE(pCrop->isChecked());
    // The no-gap box is usable only while crop is chosen, and fit is the choice after setup.
    EXPECT_FALSE(pNoGap->isEnabled());
    EXPECT_FALSE(pNoGap->isChecked());
    EXPECT_TRUE(pCentre->isEnabled());
    EXPECT_EQ(find<QSpinBox>("spinBox_copyCount_2")->value(), 1);

    // The buttons are not grouped yet, so this shows what crop's own toggle does: it enables the
    // no-gap box and takes the preview out of fit.
    pCrop->setChecked(true);
    EXPECT_TRUE(pNoGap->isEnabled());
    EXPECT_FALSE(pPages->isFit());
    // The sense is inverted between the two: a checked box means that hasGaps() is false.
    pNoGap->setChecked(true);
    EXPECT_FALSE(pPages->hasGaps());
    pCentre->setChecked(true);
    EXPECT_TRUE(pPages->isCenterBlock());

    // Once grouped, fit and crop exclude each other.
    g_gui_tuneChilds(m_pFrame.get(), CSettings::SETTING_WND_PRINT);
    // Crop is still checked from above, so its clearing in the next line can only come from the
    // exclusive grouping.
    pFit->setChecked(true);
    EXPECT_FALSE(pCrop->isChecked());
    EXPECT_FALSE(pNoGap->isEnabled());
    EXPECT_TRUE(pPages->isFit());
    // The exclusion is tried in the other direction too.
    pCrop->setChecked(true);
    EXPECT_FALSE(pFit->isChecked());

    // The arrows step the copy count; each change reaches the preview; the range holds.
    auto* pSpin = find<QSpinBox>("spinBox_copyCount_2");
    pSpin->setValue(1);
    // pushButton_2 steps up and pushButton steps down, so the count goes from 1 to 2.
    find<QPushButton>("pushButton_2")->click();
    EXPECT_EQ(pSpin->value(), 2);
    EXPECT_EQ(pPages->copyCount(), 2);
    // Two steps down from 2: the first gives 1, and the second is stopped by the spin box's
    // minimum of 1.
    find<QPushButton>("pushButton")->click();
    find<QPushButton>("pushButton")->click();
    EXPECT_EQ(pSpin->value(), 1);
    EXPECT_EQ(pPages->copyCount(), 1);
    // Auto-repeat lets a held arrow keep on stepping.
    EXPECT_TRUE(find<QPushButton>("pushButton")->autoRepeat());
    EXPECT_TRUE(find<QPushButton>("pushButton_2")->autoRepeat());

    // The size list's choice reaches the preview.
    QDataStream empty;
    // The stream has no device, so there is no saved choice to read, and the preview is expected
    // to get 90 by 130.
    find<PRINT::CImageSizes_ListView>("listWidget_imageSizes")->init(empty);
    EXPECT_EQ(pPages->imagesSize(), QSize(90, 130));
}

TEST_F(PrinterFormTest, SlotsByNameAndTheTabOrder)
{
    // The clicks go through the real buttons, so each entry in lstClicks shows that setupUi() made
    // the connection by name. The cast to QAbstractButton serves push buttons and tool buttons
    // alike.
    for (const char* szName : {"toolButton_doPrint", "pushButton_printerSetup", "toolButton_selectAll",
                               "toolButton_unselect", "toolButton_edit"})
        qobject_cast<QAbstractButton*>(find(szName))->click();
    // The parentheses keep the commas of the braced list from being taken as separators of the
    // macro's arguments.
    EXPECT_EQ(m_pFrame->lstClicks,
              (QStringList{QStringLiteral("doPrint"), QStringLiteral("printerSetup"), QStringLiteral("selectAll"),
                           QStringLiteral("unselect"), QStringLiteral("edit")}));
    const QStringList lstOrder{QStringLiteral("pushButton_leftPane_rollShow"),
                               QStringLiteral("pushButton_leftPane_rollHide"),
                               QStringLiteral("pushButton_treeCollapse_Dates_3"),
                               QStringLiteral("pushButton_treeExapnd_Dates_4"),
                               QStringLiteral("listWidget_imageSizes"),
                               QStringLiteral("pushButton_3"),
                               QStringLiteral("pushButton_4"),
                               QStringLiteral("pushButton"),
                               QStringLiteral("spinBox_copyCount_2"),
                               QStringLiteral("pushButton_2"),
                               QStringLiteral("pushButton_fitImage"),
                               QStringLiteral("pushButton_cropImage"),
                               QStringLiteral("checkBox_noGap"),
                               QStringLiteral("checkBox_centerBlock"),
                               QStringLiteral("pushButton_5"),
                               QStringLiteral("pushButton_6"),
                               QStringLiteral("pushButton_printerSetup"),
                               QStringLiteral("graphicsView_pages"),
                               QStringLiteral("toolButton_doPrint"),
                               QStringLiteral("toolButton_edit"),
                               QStringLiteral("toolButton_selectAll"),
                               QStringLiteral("toolButton_unselect")};
    // Each entry is checked against the one after it, so 22 names give 21 pairs; what follows the
    // last one is not checked.
    for (int i = 0; i + 1 < lstOrder.size(); ++i)
    {
        QWidget* pFrom = m_pFrame->findChild<QWidget*>(lstOrder[i]);
        QWidget* pTo = m_pFrame->findChild<QWidget*>(lstOrder[i + 1]);
        // Both pointers are needed below, so a missing widget ends the test here before the chain
        // is walked.
        ASSERT_TRUE(pFrom && pTo);
        // Inner widgets (a spin box's line edit, a view's viewport) sit between them in the chain.
        QWidget* pNext = pFrom->nextInFocusChain();
        // The focus chain is a ring. Coming back to pFrom stops the loop when no other listed
        // widget is found, and the comparison below then fails instead of the loop running for
        // ever.
        while (pNext != pFrom && !lstOrder.contains(pNext->objectName()))
            pNext = pNext->nextInFocusChain();
        EXPECT_EQ(pNext, pTo) << qPrintable(lstOrder[i]);
    }
}

TEST_F(PrinterFormTest, TheTextsTooltipsShortcutsAndStringProperties)
{
    // The strings are UTF-8 in plain char arrays, so they go through fromUtf8() before they are
    // compared.
    const struct
    {
        const char* szName;
        const char* szText;
    } aTexts[] = {{"label_12", "Настройки печати"},
                  {"label_2", "Размер отпечатков"},
                  {"label_10", "Размер отпечатков"},
                  {"label_4", "Дополнительно"},
                  {"label_7", "Дополнительно"},
                  {"label_8", "Настройки принтера"},
                  {"label_13", "Настройки принтера"},
                  {"label_5", "Количество копий:"},
                  {"pushButton_fitImage", "Вписать"},
                  {"label_6", "или"},
                  {"pushButton_cropImage", "Обрезать"},
                  {"checkBox_noGap", "Разместить вплотную"},
                  {"checkBox_centerBlock", "Разместить по центру"},
                  {"label_printerName", "Принтер"},
                  {"label_paperSize", "Бумага"},
                  {"pushButton_printerSetup", "Изменить..."},
                  {"label_colortoolpanel_opened_folder_names", "Предварительный просмотр печати"},
                  {"toolButton_doPrint", "Печатать"},
                  {"toolButton_edit", "Редактор"},
                  {"toolButton_selectAll", "Выделить все"},
                  {"toolButton_unselect", "Снять выделение"},
                  {"label_selectedItems", "%1"}};
    for (const auto& entry : aTexts)
    {
        QObject* pObject = m_pFrame->findChild<QObject*>(QLatin1String(entry.szName));
        ASSERT_NE(pObject, nullptr) << entry.szName;
        // Reading the text as a property lets one loop cover labels, push buttons, check boxes and
        // tool buttons. For label_selectedItems the placeholder %1 itself is expected, since
        // nothing has filled it in yet.
        EXPECT_EQ(pObject->property("text").toString(), QString::fromUtf8(entry.szText)) << entry.szName;
    }
    EXPECT_EQ(find("toolButton_doPrint")->toolTip(), QStringLiteral("Распечатать фотографии"));
    EXPECT_EQ(find("spinBox_copyCount_2")->statusTip(), QStringLiteral("Изменить количество копий"));
    // The repeated tooltip stays as written.
    EXPECT_EQ(find("checkBox_centerBlock")->toolTip(), QStringLiteral("Печатать изображения вплотную друг к другу"));
    EXPECT_EQ(find("pushButton_4")->toolTip(), QStringLiteral("Скрыть метки"));
    // QKeySequence compares the keys and not the way they are spelled.
    EXPECT_EQ(find<QToolButton>("toolButton_edit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(find<QToolButton>("toolButton_selectAll")->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(find("stackedWidget_roll")->property("rollBuddy_show").toString(),
              QStringLiteral("pushButton_leftPane_rollShow"));
    // The pairs and lists of numbers are kept in the form as text, so the comparison is with the
    // raw string, such as -16,0, and not with a parsed point or size.
    EXPECT_EQ(find("pushButton_leftPane_rollShow")->property("rollAnimFadeOffset").toString(), QStringLiteral("-16,0"));
    EXPECT_EQ(find("toolButton_doPrint")->property("layoutOption_hiResize").toString(), QStringLiteral("85,95"));
    EXPECT_EQ(find("graphicsView_pages")->property("layoutOption_lowMargin").toString(), QStringLiteral("0,0,0,-17"));
    EXPECT_EQ(find("pushButton_3")->property("fadeBtImg").toString(),
              QStringLiteral(":/paneTrees/headerPigtailPrint.png"));
    // Numeric properties are compared after conversion, so the check does not depend on whether
    // the form holds them as numbers or as text.
    EXPECT_EQ(find("pushButton_4")->property("fadeBtImgRotate").toInt(), -90);
    EXPECT_EQ(find("pushButton_3")->property("fadeBtIdle").toDouble(), 0.8);

    // retranslateUi sets the texts again.
    find<QLabel>("label_12")->setText(QStringLiteral("x"));
    // The label was overwritten first, because a call that did nothing would otherwise go
    // unnoticed.
    m_ui.retranslateUi(m_pFrame.get());
    EXPECT_EQ(find<QLabel>("label_12")->text(), QStringLiteral("Настройки печати"));
}

TEST_F(PrinterFormTest, TheSplitterPaintsItsStubAndTheHandleBeforeIt)
{
    g_gui_tuneChilds(m_pFrame.get(), CSettings::SETTING_WND_PRINT);
    auto* pSplitter = find<CSettingsSlitterPane>("splitter_left");
    // Adds the stub behind the three sections, which makes it widget(3) and puts handle(3)
    // directly before it.
    pSplitter->enableStub();
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
    ASSERT_EQ(pSplitter->count(), 4);
    QWidget* pStub = pSplitter->widget(3);
    ASSERT_TRUE(pSplitter->isStub(pStub));
    // The stub is shown and given a size of its own, so that both it and the handle before it have
    // an area to paint.
    pStub->show();
    // QSplitter fits these values to the height it really has, so they act as proportions and not
    // as exact pixels.
    pSplitter->setSizes({100, 100, 100, 40});
    QCoreApplication::processEvents();
    // Starts at 1 because QSplitter keeps handle(0) hidden; handle(i) lies just before widget(i).
    for (int i = 1; i < pSplitter->count(); ++i)
    {
        QSplitterHandle* pHandle = pSplitter->handle(i);
        // The property holds the handle's own index, and it is what marks a widget as a handle of
        // this pane.
        ASSERT_EQ(pHandle->property("__SPLITTERPANE_CFrame_Handle").toInt(), i);
        // Grabbing renders the handle through its paint event, so the image shows what the
        // splitter's event filter draws.
        const QImage image = pHandle->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The middle pixel is taken so that edges do not affect the result.
        const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
        // Handles 1 and 2 lie between sections and get the darker 182, 184, 189; handle 3 gets the
        // light 236, 241, 248.
        EXPECT_EQ(colour, i == 3 ? QColor(236, 241, 248) : QColor(182, 184, 189)) << i;
    }
    const QImage stub = pStub->grab().toImage();
    // The top row of the stub has the same colour as handle 3, so the two join without a visible
    // line.
    EXPECT_EQ(stub.pixelColor(stub.width() / 2, 0), QColor(236, 241, 248));

    // Other paint events and non-paint events go to the base; an object that is no widget only asserts.
    QObject notAWidget;
    // The property alone must not be enough: this object carries a handle's number but cannot be
    // painted on.
    notAWidget.setProperty("__SPLITTERPANE_CFrame_Handle", 3);
    QPaintEvent paint(QRect(0, 0, 1, 1));
    // False means that the event was not consumed and goes on to its receiver.
    EXPECT_FALSE(pSplitter->eventFilter(&notAWidget, &paint));
    QWidget other;
    // A widget without the property is the opposite case: it could be painted on but is no handle.
    EXPECT_FALSE(pSplitter->eventFilter(&other, &paint));
    QEvent enter(QEvent::Enter);
    // A real handle with an event that is not a paint event, so the event's type matters as well
    // as the object.
    EXPECT_FALSE(pSplitter->eventFilter(pSplitter->handle(3), &enter));
}

TEST_F(PrinterFormTest, WithFourSectionsTheRuleStillPicksHandleThree)
{
    auto* pSplitter = find<CSettingsSlitterPane>("splitter_left");
    // The splitter is the parent already, and addWidget() moves a widget it holds instead of
    // adding it twice, so the extra one ends up last, at index 3.
    auto* pExtra = new QWidget(pSplitter);
    pSplitter->addWidget(pExtra);
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
    // Equal shares keep each section open, so every handle between them is visible and can be
    // grabbed.
    pSplitter->setSizes({100, 100, 100, 100});
    QCoreApplication::processEvents();
    const QImage three = pSplitter->handle(3)->grab().toImage();
    // No stub was enabled in this test, so the light colour follows from the handle's number and
    // not from what lies behind it.
    EXPECT_EQ(three.pixelColor(three.width() / 2, three.height() / 2), QColor(236, 241, 248));
    const QImage two = pSplitter->handle(2)->grab().toImage();
    // Handle 2 is the counter-check: the fourth section does not change the colour of the others.
    EXPECT_EQ(two.pixelColor(two.width() / 2, two.height() / 2), QColor(182, 184, 189));
}

TEST_F(PrinterFormTest, GrabbedWithTheLeftPaneShownAndRolledAway)
{
    // This test only writes pictures to look at and compares no pixels, so it is skipped unless a
    // folder is given.
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR is not set";
    g_gui_tuneChilds(m_pFrame.get(), CSettings::SETTING_WND_PRINT);
    // Tuning and the stub come before the first picture, so that it shows the pane with its stub
    // in place.
    find<CSettingsSlitterPane>("splitter_left")->enableStub();
    QDataStream empty;
    find<PRINT::CImageSizes_ListView>("listWidget_imageSizes")->init(empty);
    // The form's own size, set explicitly so that the pictures come out alike from run to run.
    m_pFrame->resize(793, 553);
    grabWidget(m_pFrame.get(), QStringLiteral("print_form"));
    auto* pRoll = find<ROLLPANE::CFrame>("stackedWidget_roll");
    pRoll->slot_rollHide();
    // The roll is animated, so the clock is ticked by hand 100 times to carry it forward without
    // waiting in real time.
    for (int i = 0; i < 100; ++i)
        tickAnimationClock();
    // Runs the event loop for a while, so that timers and repaints still pending are handled
    // before the second picture.
    QTest::qWait(400);
    grabWidget(m_pFrame.get(), QStringLiteral("print_form_rolled"));
}
} // namespace

#include "PrinterForm_test.moc"
