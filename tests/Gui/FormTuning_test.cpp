// The tuning of a built form by its widgets' dynamic properties: fonts fixed to pixels, button groups,
// setting bindings, hints, focus jumps, help buttons, and the few things done to every form.

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "Gui/CGUIControls.h"
#include "Gui/CGuiTools.h"
#include "Gui/CLayoutChange.h"
#include "Settings/CSettings.h"
#include "platform/HelpViewer.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

namespace
{
// Builds small widget trees, sets dynamic properties on the widgets, runs g_gui_tuneChilds() over
// the root and checks what the pass changed or attached: helper objects found by type, fonts,
// focus, setting bindings and logged lines. The properties have to be set before that call,
// because the pass is what acts on them. Group 0 is passed where no setting is to be bound.
// Mistakes in a form are reported as ASSERT(0) lines in the log, so the tests of such cases switch
// logging on and capture it. The helper here adds a widget to the parent's layout if there is one;
// otherwise the widget is merely a child.
template <class T> T* add(QWidget* pParent, const char* szName = "")
{
    auto* p = new T(pParent);
    p->setObjectName(szName);
    if (pParent->layout())
        pParent->layout()->addWidget(p);
    return p;
}

// The number is only a property at first; the button joins its group when the tree is tuned.
QPushButton* checkableButton(QWidget* pParent, const QVariant& group)
{
    auto* p = add<QPushButton>(pParent);
    p->setCheckable(true);
    p->setProperty("checkGroup", group);
    return p;
}
} // namespace

TEST(CFormTuningTest, ATreeWithoutPropertiesGetsOnlyTheScrollbarFilterAndMonday)
{
    // a locale whose weeks start on Sunday, so that Monday is the tuning's doing
    const QLocale oldLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QWidget root;
    new QVBoxLayout(&root);
    auto* pLabel = add<QLabel>(&root);
    pLabel->setText("caption");
    auto* pScroll = add<QScrollBar>(&root);
    auto* pDate = add<QDateEdit>(&root);
    // A QDateEdit has a calendar widget only while its popup is enabled. The second date edit
    // leaves it off, so there is nothing on it to set to Monday.
    pDate->setCalendarPopup(true);
    auto* pPlainDate = add<QDateEdit>(&root);
    add<QPushButton>(&root);
    const QFont fontBefore = pLabel->font();
    // Only direct children are counted, the layout among them. The scroll bar's filter is a child
    // of the scroll bar and leaves this number as it is.
    const int nRootChildren = root.children().size();

    g_gui_tuneChilds(&root, CSettings::SETTING_WND_VIEWER);
    EXPECT_EQ(root.children().size(), nRootChildren);
    EXPECT_EQ(pScroll->findChildren<CMouseReleaseUpdater*>().size(), 1);
    ASSERT_NE(pDate->calendarWidget(), nullptr);
    // The calendar would take Sunday from the default locale set above.
    EXPECT_EQ(pDate->calendarWidget()->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(pPlainDate->calendarWidget(), nullptr);
    EXPECT_EQ(pLabel->font(), fontBefore);
    EXPECT_TRUE(root.findChildren<CCueBanner*>().isEmpty());
    EXPECT_TRUE(root.findChildren<QButtonGroup*>().isEmpty());
    EXPECT_FALSE(pLabel->property("___g_fix_font_fixed").isValid());
    // The default locale belongs to the whole process, so later tests would inherit the American
    // one.
    QLocale::setDefault(oldLocale);
}

TEST(CFormTuningTest, FixFontTurnsPointsIntoPixelsOnce)
{
    struct
    {
        double dPoints;
        // At 96 dpi a point is 4/3 of a pixel: 9 gives 12, 10 gives 13.33 and so 13, 8 gives 10.67
        // and so 11. 7 points would make 9.33 but yield 11, the smallest size among these cases.
        int nPixels;
    } cases[] = {{9, 12}, {10, 13}, {8, 11}, {7, 11}, {8.5, 11}, {12, 16}};
    for (const auto& c : cases)
    {
        QWidget root;
        auto* pLabel = add<QLabel>(&root);
        QFont font = pLabel->font();
        font.setPointSizeF(c.dPoints);
        pLabel->setFont(font);
        pLabel->setProperty("fixFont", true);
        g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
        EXPECT_EQ(pLabel->font().pixelSize(), c.nPixels) << c.dPoints;
        // The mark is what makes a second pass skip the label. Without it the pass would meet a
        // font already in pixels, which is logged as an error.
        EXPECT_TRUE(pLabel->property("___g_fix_font_fixed").toBool());
        // a second pass leaves the fixed font alone, quietly
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
        EXPECT_EQ(pLabel->font().pixelSize(), c.nPixels) << c.dPoints;
        EXPECT_FALSE(capture.contains("fixFont error:"));
    }
}

TEST(CFormTuningTest, AFontInPixelsIsAnErrorAndMarkedFixed)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    QWidget root;
    auto* pLabel = add<QLabel>(&root);
    QFont font = pLabel->font();
    // A font set in pixels has no point size, so there is nothing to convert: the 14 px stay and
    // the mistake is logged.
    font.setPixelSize(14);
    pLabel->setFont(font);
    pLabel->setProperty("fixFont", true);
    g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
    EXPECT_EQ(pLabel->font().pixelSize(), 14);
    EXPECT_TRUE(capture.contains("fixFont error:"));
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
    // The label is marked even after the error, so the mark means that the font was dealt with,
    // not that it was converted.
    EXPECT_TRUE(pLabel->property("___g_fix_font_fixed").toBool());
}

TEST(CFormTuningTest, CheckGroupsAreExclusiveFrom1000AndOneCheckedBelow)
{
    QWidget root;
    QList<QPushButton*> listExclusive, listOptional;
    for (int i = 0; i < 3; ++i)
    {
        listExclusive << checkableButton(&root, 1000);
        listOptional << checkableButton(&root, 5);
    }
    auto* pLabel = add<QLabel>(&root);
    pLabel->setProperty("checkGroup", 5); // not a button: ignored
    g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));

    const auto listGroups = root.findChildren<QButtonGroup*>();
    // Six buttons carry numbers, yet there is one QButtonGroup: number 1000 gets Qt's exclusive
    // group, while number 5 is served by a CDeps_OneChecked.
    ASSERT_EQ(listGroups.size(), 1);
    EXPECT_TRUE(listGroups[0]->exclusive());
    EXPECT_EQ(listGroups[0]->buttons().size(), 3);
    const auto listDeps = root.findChildren<CDeps_OneChecked*>();
    ASSERT_EQ(listDeps.size(), 1);
    // The label carries number 5 as well and would make four if it were counted.
    EXPECT_EQ(listDeps[0]->buttons().size(), 3);

    listExclusive[0]->click();
    // The second click tries to uncheck the button. An exclusive QButtonGroup refuses that, while
    // the optional group below lets it through.
    listExclusive[0]->click();
    EXPECT_TRUE(listExclusive[0]->isChecked()); // exactly one stays checked
    listOptional[1]->click();
    listOptional[1]->click();
    EXPECT_FALSE(listOptional[1]->isChecked()); // all may be unchecked

    // one number in another window, tuned apart, is a group of its own
    QWidget other;
    auto* pOther = checkableButton(&other, 1000);
    // Groups are formed within one call, so the same 1000 does not join this button to the three
    // in the first window.
    g_gui_tuneChilds(&other, CSettings::SETTING_ID(0));
    ASSERT_EQ(other.findChildren<QButtonGroup*>().size(), 1);
    EXPECT_EQ(other.findChildren<QButtonGroup*>()[0]->buttons(), QList<QAbstractButton*>{pOther});
}

TEST(CFormTuningTest, SimpleSwitches)
{
    QWidget root;
    new QVBoxLayout(&root);
    auto* pHidden = add<QLabel>(&root);
    pHidden->setProperty("hidden", true);
    auto* pNotHidden = add<QLabel>(&root);
    // The value counts, not the mere presence of the property: false leaves the label visible.
    pNotHidden->setProperty("hidden", false);
    auto* pMouse = add<QLabel>(&root);
    pMouse->setProperty("transparentForMouse", true);
    auto* pStackedOwner = add<QWidget>(&root);
    // A new QStackedLayout shows one page at a time, so StackAll below can only come from the
    // tuning.
    auto* pStacked = new QStackedLayout(pStackedOwner);
    pStackedOwner->setProperty("stackedTransparent", true);
    auto* pFaded = add<QLabel>(&root);
    pFaded->setProperty("labelElideFade", true);
    auto* pFirst = add<QPushButton>(&root);
    auto* pSecond = add<QPushButton>(&root);
    // Two widgets with the same number make one pair, watched by a single helper object.
    pFirst->setProperty("oneDisabled", 3);
    pSecond->setProperty("oneDisabled", 3);
    g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
    // isVisible() is true only when the parents are visible too, so the root has to be shown
    // before the labels can be told apart.
    root.show();
    EXPECT_FALSE(pHidden->isVisible());
    EXPECT_TRUE(pNotHidden->isVisible());
    EXPECT_TRUE(pMouse->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(pStacked->stackingMode(), QStackedLayout::StackAll);
    EXPECT_EQ(pFaded->findChildren<GUITOOLS::CLabelFaderHelper*>().size(), 1);
    EXPECT_EQ(root.findChildren<CDeps_OneShow_OneDisabled*>().size(), 1);
    pFirst->hide();
    EXPECT_FALSE(pSecond->isEnabled());
}

TEST(CFormTuningTest, SettingNamesBindInTheWindowsGroupAndHintsInGroupOne)
{
    ASSERT_TRUE(tz::test::prepareSettingsServices());
    CSettings& settings = CSettings::getInstance();
    // The settings object is shared by the whole process, so the values used here are first put
    // into a known state. The same hint name is set in both groups, which lets a binding to the
    // wrong group be noticed.
    settings.setValue(CSettings::SETTING_HINTS, "hint_import1", false);
    settings.setValue(CSettings::SETTING_WND_VIEWER, "hint_import1", false);
    settings.setValue(CSettings::SETTING_WND_VIEWER, "subprop_tuning_test", false);

    QWidget root;
    auto* pHint = add<QPushButton>(&root);
    pHint->setCheckable(true);
    pHint->setProperty("settingName", "hint_import1");
    auto* pBox = add<QCheckBox>(&root);
    // The prefix is matched with its case: in capitals it is no hint, so this box is bound in the
    // group given to the call, not in the hints group.
    pBox->setProperty("settingName", "HINT_import1");
    auto* pPlain = add<QCheckBox>(&root);
    pPlain->setProperty("settingName", "subprop_tuning_test");
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        g_gui_tuneChilds(&root, CSettings::SETTING_WND_VIEWER);
        EXPECT_EQ(capture.lines().filter("ASSERT(0)").size(), 1) << capture.lines().join('\n').toStdString();
    }
    // A write to the hints group reaches the first button only; the box follows its own name in
    // the viewer group.
    settings.setValue(CSettings::SETTING_HINTS, "hint_import1", true);
    EXPECT_TRUE(pHint->isChecked());
    EXPECT_FALSE(pBox->isChecked());
    settings.setValue(CSettings::SETTING_WND_VIEWER, "HINT_import1", true);
    EXPECT_TRUE(pBox->isChecked());
    // The binding works both ways: the writes above moved the widgets, and here a click on a
    // widget writes the setting.
    pPlain->click();
    EXPECT_EQ(settings.value(CSettings::SETTING_WND_VIEWER, "subprop_tuning_test"), QVariant(true));

    // group 0 binds nothing: the box stays a plain box
    QWidget unbound;
    auto* pLoose = add<QCheckBox>(&unbound);
    pLoose->setProperty("settingName", "subprop_tuning_test");
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        g_gui_tuneChilds(&unbound, CSettings::SETTING_ID(0));
        EXPECT_TRUE(capture.contains("ASSERT(0)"));
    }
    // The setting is true by now, left so by the click on the bound box, and a binding would have
    // checked this one.
    EXPECT_FALSE(pLoose->isChecked());
    pLoose->click();
    EXPECT_EQ(settings.value(CSettings::SETTING_WND_VIEWER, "subprop_tuning_test"), QVariant(true));
    // The click above checked the loose box while the setting was true already, which proves
    // little by itself. Turning the setting to false does: a bound box would follow, this one
    // stays checked.
    settings.setValue(CSettings::SETTING_WND_VIEWER, "subprop_tuning_test", false);
    EXPECT_TRUE(pLoose->isChecked());
}

TEST(CFormTuningTest, CueBannerMarginsNeedFourNumbers)
{
    struct
    {
        const char* szMargins;
        int nBanners;
        int nLeft;
    } cases[] = {{nullptr, 1, 0}, {"4,0,0,0", 1, 4}, {"4,,0,0,0", 1, 4}, {"4,0,0", 0, 0}, {"1,2,3,4,5", 0, 0}};
    for (const auto& c : cases)
    {
        QWidget root;
        new QVBoxLayout(&root);
        auto* pEdit = add<QLineEdit>(&root);
        auto* pFocus = add<QPushButton>(&root);
        pEdit->setProperty("cueBanner", "Поиск");
        if (c.szMargins)
            pEdit->setProperty("cueBannerMargins", c.szMargins);
        auto* pNotEdit = add<QLabel>(&root);
        // A banner is made for a line edit only; one on this label would raise the count to 2.
        pNotEdit->setProperty("cueBanner", "no");
        g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
        const auto listBanners = root.findChildren<CCueBanner*>();
        ASSERT_EQ(listBanners.size(), c.nBanners) << (c.szMargins ? c.szMargins : "none");
        if (c.nBanners == 0)
            continue;
        // The edit comes first in the tab order and would otherwise take the focus as the window
        // opens.
        pFocus->setFocus();
        root.show();
        // The layout gives the widgets their places when the window is shown, so the margin can be
        // measured only after that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        EXPECT_EQ(listBanners[0]->label()->geometry().left(), c.nLeft) << (c.szMargins ? c.szMargins : "none");
    }
}

TEST(CFormTuningTest, FocusJumpsToTheNamedWidgetAfterTheHide)
{
    QWidget root;
    new QVBoxLayout(&root);
    auto* pDown = add<QPushButton>(&root, "pushButton_rollDown");
    auto* pUp = add<QPushButton>(&root, "pushButton_rollUp");
    pDown->setProperty("focusJumpTo", "pushButton_rollUp");
    auto* pLost = add<QPushButton>(&root, "lost");
    // The target is looked up by object name. A name that no widget has costs one ASSERT(0), while
    // the valid jump above logs nothing.
    pLost->setProperty("focusJumpTo", "nowhere");
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
        EXPECT_EQ(capture.lines().filter("ASSERT(0)").size(), 1);
    }
    root.show();
    // hasFocus() is true only in the active window, so activation comes first and is waited for.
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    pDown->setFocus();
    ASSERT_TRUE(pDown->hasFocus());
    pDown->hide();
    // Pending events are run first, so that the jump is checked after the hide has been fully
    // handled.
    QApplication::processEvents();
    EXPECT_TRUE(pUp->hasFocus());
}

// Replaces the help viewer and the message box by recorders, so a click on a help button starts no
// program and no modal box blocks the run.
class CHelpButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CHelpViewer::setOpener(
            [this](const QString& strFile, const QString& strPage)
            {
                // File and page are joined by a bar, so one string comparison covers both.
                listOpened << strFile + "|" + strPage;
                return true;
            });
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                listBoxes << box.text();
                // Answers as if the user had pressed OK.
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        // Both callbacks hold a pointer to this fixture, so they must be removed before it is
        // destroyed.
        CHelpViewer::setOpener({});
        CCmdManager::setMessageBoxRunner({});
        if (!strMadeFile.isEmpty())
            QFile::remove(strMadeFile);
    }
    // Puts a small file beside the test program, where the help button looks for the name in its
    // property. Only the last path is remembered for removal, so a test should call this once.
    QString helpFile(const QString& strName)
    {
        strMadeFile = QDir(QCoreApplication::applicationDirPath()).filePath(strName);
        QFile file(strMadeFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("help");
        return strMadeFile;
    }

    QStringList listOpened;
    QStringList listBoxes;
    // Stays empty in tests that create no file, and then nothing is removed.
    QString strMadeFile;
};

TEST_F(CHelpButtonTest, AClickOpensThePageOfTheFileBesideTheProgram)
{
    const QString strPath = helpFile("tuning_test_help.chm");
    QWidget root;
    auto* pButton = add<QPushButton>(&root);
    // The property reads file, "::/" and page. The opener gets the full path of the file and the
    // page without its slash, so "import.html".
    pButton->setProperty("help", "tuning_test_help.chm::/import.html");
    auto* pEmpty = add<QPushButton>(&root);
    pEmpty->setProperty("help", "");
    g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
    pButton->click();
    EXPECT_EQ(listOpened, QStringList{strPath + "|import.html"});
    // An empty topic is neither opened nor reported to the user.
    pEmpty->click();
    EXPECT_EQ(listOpened.size(), 1);
    EXPECT_TRUE(listBoxes.isEmpty());
}

TEST_F(CHelpButtonTest, NoSenderOrNoTopicAssertsAndAMissingFileIsSaid)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // Called directly, the slot has no sender to read the topic from: the first of the two
    // assertions. The button without a help property gives the second.
    CCmdManager::getInstance().slot_runHelp();
    QPushButton empty;
    QObject::connect(&empty, SIGNAL(clicked()), &CCmdManager::getInstance(), SLOT(slot_runHelp()));
    empty.click();
    EXPECT_EQ(capture.lines().filter("ASSERT(0)").size(), 2);
    EXPECT_TRUE(listOpened.isEmpty());

    QPushButton missing;
    missing.setProperty("help", "no_such_help.chm::/import.html");
    QObject::connect(&missing, SIGNAL(clicked()), &CCmdManager::getInstance(), SLOT(slot_runHelp()));
    missing.click();
    // The file is looked for before the opener is used, so a missing one ends in a message that
    // names it.
    EXPECT_TRUE(listOpened.isEmpty());
    ASSERT_EQ(listBoxes.size(), 1);
    EXPECT_TRUE(listBoxes[0].contains("no_such_help.chm"));
}

TEST(CFormTuningTest, ANullRootAndAWidgetWithoutClickedAreLogged)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    g_gui_tuneChilds(nullptr, CSettings::SETTING_ID(0));
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
    QWidget root;
    auto* pLabel = add<QLabel>(&root);
    // QLabel has no clicked() signal. Connections by signature text are resolved at run time, so
    // this one fails only when the form is tuned.
    pLabel->setProperty("help", "help.chm::/a.html");
    g_gui_tuneChilds(&root, CSettings::SETTING_ID(0));
    // The expected text is the connect call as it is written in the tuning, so rewording that call
    // makes this check fail.
    EXPECT_TRUE(capture.contains(
        "g_connect(pwCurrent, SIGNAL(clicked()), &(CCmdManager::getInstance()), SLOT(slot_runHelp()))"));
}

TEST(CFormTuningTest, LookedAt)
{
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* pLayout = new QVBoxLayout(&window);
    // The coloured background makes a label's real extent visible in the grabbed picture. The
    // label is made without a parent; the layout it is added to gives it one.
    auto coloured = [](const QColor& colour, const QString& strText)
    {
        auto* p = new QLabel(strText);
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, colour);
        p->setPalette(pal);
        p->setMinimumHeight(30);
        return p;
    };
    auto* pReaching = coloured(QColor(120, 170, 230), "reaches 17 px down");
    pReaching->setProperty("layoutChange", true);
    // The negative bottom margin lets the label reach 17 px beyond its cell, over the label below.
    pReaching->setProperty("layoutOption_lowMargin", "0,0,0,-17");
    pLayout->addWidget(pReaching);
    auto* pBelow = new QLabel("the label below (no background)");
    pBelow->setMinimumHeight(30);
    pLayout->addWidget(pBelow);

    auto* pRow = new QHBoxLayout;
    auto* pHolder = new QWidget;
    pHolder->setFixedSize(20, 20);
    auto* pHolderLayout = new QVBoxLayout(pHolder);
    pHolderLayout->setContentsMargins(0, 0, 0, 0);
    auto* pFloating = coloured(QColor(230, 120, 120), "");
    pFloating->setObjectName("floating");
    pFloating->setProperty("layoutChange", true);
    pFloating->setProperty("layoutOption_popup", true);
    // The popup is larger than its 20 by 20 holder: 42 by 41, with its centre 6 px above the
    // centre of the place it was laid out in.
    pFloating->setProperty("layoutOption_hiResize", "42,41");
    pFloating->setProperty("layoutOption_hiOffset", "0,-6");
    pHolderLayout->addWidget(pFloating);
    pRow->addWidget(new QLabel("place holder:"));
    pRow->addWidget(pHolder);
    pRow->addStretch();
    pLayout->addLayout(pRow);

    auto* pFixed = new QLabel("9 pt fixFont → 12 px");
    QFont font = pFixed->font();
    font.setPointSize(9);
    pFixed->setFont(font);
    pFixed->setProperty("fixFont", true);
    pLayout->addWidget(pFixed);

    auto* pFaded = new QLabel("A caption far too long for its narrow label");
    pFaded->setProperty("labelElideFade", true);
    pFaded->setMaximumWidth(180);
    pLayout->addWidget(pFaded);

    auto* pFadeHost = new QWidget;
    pFadeHost->setFixedSize(60, 30);
    pLayout->addWidget(pFadeHost);
    auto* pFade = new GUITOOLS::CAnimFade(pFadeHost, false);
    QPixmap picture(60, 30);
    picture.fill(QColor(0, 128, 0));
    pFade->setPixmap(picture);
    pFade->setMinimumOpacity(0.5);
    pFade->setGeometry(0, 0, 60, 30);

    g_gui_tuneChilds(&window, CSettings::SETTING_ID(0));
    window.resize(260, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(pFixed->font().pixelSize(), 12);
    // The stub keeps the popup's place in the holder's layout, so the popup's position is measured
    // from it.
    auto* pStub = window.findChild<CLayoutStub*>();
    ASSERT_NE(pStub, nullptr);
    // The stub's corner is converted to window coordinates, because the popup's geometry is
    // compared in those.
    const QRect rcStub(pStub->mapTo(&window, QPoint(0, 0)), pStub->size());
    EXPECT_EQ(pFloating->size(), QSize(42, 41));
    EXPECT_EQ(pFloating->geometry().center(), rcStub.center() + QPoint(0, -6));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. Taking
    // off the 17 px gives the end of the label's own cell, and the next label starts one spacing
    // below it.
    EXPECT_EQ(pReaching->geometry().bottom() + 1 - 17, pBelow->geometry().top() - pLayout->spacing());
    // The minimum opacity also holds while no fade is running; 0.5 is exact in binary, so a plain
    // comparison will do.
    EXPECT_EQ(pFade->opacity(), 0.5);
    tz::test::grabWidget(&window, "form_tuning");
}
