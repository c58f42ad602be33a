// The browser form's own widgets: the navigation column's splitter painting its handles and stub, the hint
// strip over the list with its close button kept in the hints settings, and the About window.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CGUIControls.h"
#include "CGuiTools.h"
#include "Frame/CAboutDialog.h"
#include "Frame/CBrowserFormWidgets.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"
#include "BrowserServices.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Dynamic property that ties a widget to a handle number. The splitter's real handles are expected
// to carry it already, and the test sets it on a bare widget to stand in for numbers the splitter
// has no handle for.
const char* const c_szHandleNumber = "__SPLITTERPANE_CFrame_Handle";
// The same key serves twice: as the close button's settingName property and as the key read back
// from the hints group. Both uses must keep the same text, or the test would look at a value the
// button never touched.
const char* const c_szHintKey = "hint_brow_top_hint_list_fltr_1";

// Compares channel by channel and ignores alpha. The tolerance is inclusive and applies to each
// channel on its own: with 4, a red of 232 still matches 236 and 231 does not. The default of 0
// asks for an exact match.
bool sameRgb(const QColor& a, const QColor& b, int nTolerance = 0)
{
    return qAbs(a.red() - b.red()) <= nTolerance && qAbs(a.green() - b.green()) <= nTolerance &&
           qAbs(a.blue() - b.blue()) <= nTolerance;
}

// A pane as the browser form makes it: page 0 a header over a body, page 1 the header alone.
QStackedWidget* makePane(CTreeSplitterPane* pSplitter, const QString& strName)
{
    // Everything made here gets a Qt parent, so the raw pointers need no delete: the pages go with
    // the pane and the pane goes with the splitter.
    auto* pPane = new QStackedWidget(pSplitter);
    pPane->setObjectName(strName);
    for (int nPage = 0; nPage < 2; ++nPage)
    {
        auto* pPage = new QWidget(pPane);
        auto* pLayout = new QVBoxLayout(pPage);
        pLayout->setContentsMargins(0, 0, 0, 0);
        auto* pHeader = new QLabel(strName, pPage);
        pHeader->setFixedHeight(20);
        // Marks the header as a place where a double click acts on the pane. The stub test double
        // clicks such a header and expects the pane to leave its expanded state.
        pHeader->setProperty("splitterExpandByDoubleClick", true);
        pLayout->addWidget(pHeader);
        if (nPage == 0)
        {
            auto* pBody = new QWidget(pPage);
            pBody->setMinimumHeight(40);
            pLayout->addWidget(pBody, 1);
        }
        else
            pLayout->addStretch(1);
        // A stacked widget makes the first page added its current one, so the pane starts on page
        // 0, header and body. Adding the pages in the other order would start it on the header
        // alone.
        pPane->addWidget(pPage);
    }
    return pPane;
}

// The navigation column's splitter with its four panes and the stub, as the browser builds it.
std::unique_ptr<CTreeSplitterPane> makeColumn()
{
    auto pSplitter = std::make_unique<CTreeSplitterPane>();
    pSplitter->setOrientation(Qt::Vertical);
    pSplitter->setHandleWidth(3);
    // The order gives the panes their indexes: albums 0, tags 1, dates 2, folders 3. The colours
    // expected by handle number and the use of widget(1) in the tests depend on it.
    for (const char* szName : {"albums", "tags", "dates", "folders"})
        pSplitter->addWidget(makePane(pSplitter.get(), QString::fromLatin1(szName)));
    pSplitter->enableStub();
    pSplitter->resize(200, 600);
    return pSplitter;
}
} // namespace

TEST(TreeSplitterPane, EachHandleIsPaintedInTheTopColourOfThePaneBelowIt)
{
    auto pSplitter = makeColumn();
    pSplitter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pSplitter.get()));

    struct SCase
    {
        int nHandle;
        QColor fill;
        bool bWhiteTopLine;
    };
    // Handles 0 to 3 stand for the four panes, with a white line above the fill. Number 4 has no
    // white line, and its fill is the colour the stub's gradient is expected to start with. For 5,
    // -2 and 1000 plain white is expected, so their top line and fill look alike.
    const std::vector<SCase> cases = {
        {0, QColor(255, 255, 255), true},  {1, QColor(255, 249, 190), true},    {2, QColor(225, 255, 215), true},
        {3, QColor(213, 242, 255), true},  {4, QColor(236, 241, 248), false},   {5, QColor(255, 255, 255), true},
        {-2, QColor(255, 255, 255), true}, {1000, QColor(255, 255, 255), true},
    };
    for (const SCase& c : cases)
    {
        // The splitter's own handles where it has one of that number, else a widget carrying the number.
        QWidget* pHandle = nullptr;
        // A fresh widget for each case, so no property or event filter carries over to the next
        // one. Qt drops the filter when the widget is destroyed at the end of the pass.
        QWidget other;
        if (c.nHandle >= 0 && c.nHandle < pSplitter->count())
        {
            // QSplitter keeps handle 0 hidden, but grab() renders hidden widgets too, so it can be
            // checked like the others.
            pHandle = pSplitter->handle(c.nHandle);
            ASSERT_EQ(pHandle->property(c_szHandleNumber), QVariant(c.nHandle));
        }
        else
        {
            other.setProperty(c_szHandleNumber, c.nHandle);
            // With the filter installed the splitter sees this widget's paint event before the
            // widget does, which is how a plain QWidget can come out painted as a handle.
            other.installEventFilter(pSplitter.get());
            pHandle = &other;
        }
        // Fixes the geometry the samples below rely on: x 60 is the middle of 120, y 0 is the top
        // line and y 3 lies in the fill under it.
        pHandle->resize(120, 5);
        const QImage img = pHandle->grab().toImage();
        ASSERT_FALSE(img.isNull()) << c.nHandle;
        EXPECT_TRUE(sameRgb(img.pixelColor(60, 3), c.fill))
            << c.nHandle << " " << img.pixelColor(60, 3).name().toStdString();
        // Row 0 is white where a white line is expected, else it must equal the fill. For number 4
        // both samples are therefore (236, 241, 248).
        EXPECT_TRUE(sameRgb(img.pixelColor(60, 0), c.bWhiteTopLine ? QColor(Qt::white) : c.fill))
            << c.nHandle << " " << img.pixelColor(60, 0).name().toStdString();
    }
}

TEST(TreeSplitterPane, TheStubIsPaintedWithItsGradientAndOtherEventsKeepTheSplittersBehaviour)
{
    auto pSplitter = makeColumn();
    pSplitter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pSplitter.get()));
    QWidget* pStub = pSplitter->stub();
    ASSERT_NE(pStub, nullptr);
    ASSERT_TRUE(pSplitter->isStub(pStub));
    pStub->resize(180, 8); // too low for the logo: the gradient alone
    const QImage img = pStub->grab().toImage();
    // The end rows need not hit the gradient's end colours exactly, hence the tolerances. Between
    // the two expected colours red falls from 236 to 205, 31 over 8 rows or about 4 a row, so a
    // row sampled at its centre may be about 2 off.
    EXPECT_TRUE(sameRgb(img.pixelColor(90, 0), QColor(236, 241, 248), 4)) << img.pixelColor(90, 0).name().toStdString();
    EXPECT_TRUE(sameRgb(img.pixelColor(90, 7), QColor(205, 210, 213), 6)) << img.pixelColor(90, 7).name().toStdString();

    // A double click on a header still reaches the pane splitter, which collapses the pane.
    auto* pHeader = pSplitter->widget(1)->findChild<QLabel*>();
    ASSERT_NE(pHeader, nullptr);
    // Checked first, because the double click below proves a change only if the pane was expanded
    // before it.
    ASSERT_EQ(pSplitter->state(1), PANESPLITTER::CFrame::PS_EXPANDED);
    QTest::mouseDClick(pHeader, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_NE(pSplitter->state(1), PANESPLITTER::CFrame::PS_EXPANDED);
    grabWidget(pSplitter.get(), QStringLiteral("tree_splitter_pane"));
}

namespace
{
// A window holding the hint panel with its close button, as the browser form makes them.
struct SHintWindow
{
    // Held by value: its destructor deletes the panel, the button and the layouts, which are its
    // descendants. The two pointers below only refer to them and must not be used after the struct
    // is gone.
    QWidget window;
    CTopHintPanel* pPanel = nullptr;
    // Stays null when the window is made without a button, so callers must test it before use.
    QPushButton* pClose = nullptr;

    explicit SHintWindow(bool bWithButton)
    {
        auto* pLayout = new QVBoxLayout(&window);
        pPanel = new CTopHintPanel(&window);
        pPanel->setFixedHeight(31);
        pLayout->addWidget(pPanel);
        pLayout->addStretch(1);
        auto* pRow = new QHBoxLayout(pPanel);
        pRow->addWidget(new QLabel(QStringLiteral("Скрыто 3."), pPanel), 1);
        if (bWithButton)
        {
            // The panel is given no pointer to this button. It can be found only as a child, by
            // its object name or its settingName property, so these have to match what the browser
            // form uses.
            pClose = new QPushButton(pPanel);
            pClose->setObjectName(QStringLiteral("pushButton_close_top_hint_panel"));
            pClose->setCheckable(true);
            pClose->setChecked(true);
            pClose->setProperty("settingName", QString::fromLatin1(c_szHintKey));
            pRow->addWidget(pClose);
            // QPushButton emits clicked after the checked state has flipped, so the slot already
            // sees the new state. A setChecked() call emits toggled but not clicked, and so does
            // not reach the slot through this connection.
            QObject::connect(pClose, &QPushButton::clicked, pPanel, &CTopHintPanel::slot_tryShow);
        }
        window.resize(400, 100);
        window.show();
    }
};
} // namespace

TEST(TopHintPanel, ShowsOnlyWhileTheHintIsNeededAndItsCloseButtonIsChecked)
{
    struct SCase
    {
        const char* szName;
        bool bWithButton;
        bool bChecked;
        bool bNeeded;
        bool bShown;
    };
    // The panel may show only when the hint is needed and a button exists and is checked; one
    // missing condition is enough to hide it, so a single row expects true. Without a button, even
    // a needed hint stays hidden.
    const std::vector<SCase> cases = {
        {"needed, button checked", true, true, true, true},
        {"needed, button unchecked", true, false, true, false},
        {"not needed, button checked", true, true, false, false},
        {"not needed, button unchecked", true, false, false, false},
        {"needed, no button", false, false, true, false},
    };
    for (const SCase& c : cases)
    {
        SHintWindow w(c.bWithButton);
        if (w.pClose)
            w.pClose->setChecked(c.bChecked);
        // Asking for the panel outright before the need is set means that the hidden results must
        // come from the panel's own rule, not from nobody having shown it.
        w.pPanel->show();
        w.pPanel->setHintNeeded(c.bNeeded);
        EXPECT_EQ(w.pPanel->isHintNeeded(), c.bNeeded) << c.szName;
        // isHidden() reflects the panel's own hidden flag and not whether its window is on screen,
        // so the result does not depend on the window having been exposed.
        EXPECT_EQ(!w.pPanel->isHidden(), c.bShown) << c.szName;
    }

    // Checking the button later shows a hint that is needed.
    SHintWindow w(true);
    w.pClose->setChecked(false);
    w.pPanel->setHintNeeded(true);
    EXPECT_TRUE(w.pPanel->isHidden());
    w.pClose->setChecked(true);
    // Called by hand because setChecked() does not emit clicked, the signal the slot is connected
    // to.
    w.pPanel->slot_tryShow();
    EXPECT_FALSE(w.pPanel->isHidden());
    const QImage img = w.pPanel->grab().toImage();
    // Samples the background near the top edge, above the label's text, which is centred in the 31
    // pixels of the panel's height.
    EXPECT_TRUE(sameRgb(img.pixelColor(img.width() / 2, 1), QColor(255, 255, 204)));
}

TEST(TopHintPanel, AHintClosedOnceStaysClosedInLaterWindows)
{
    ASSERT_TRUE(prepareBrowserServices());
    CSettings& settings = CSettings::getInstance();
    // The settings object is shared by the tests of the process, so the starting value is set here
    // rather than assumed.
    settings.setValue(CSettings::SETTING_HINTS, QString::fromLatin1(c_szHintKey), true);
    {
        SHintWindow w(true);
        // Must come before the click: it is the step that links the button, through its
        // settingName, with the stored value. The test then expects the click to reach the hints
        // group.
        g_gui_tuneChilds(&w.window, CSettings::SETTING_WND_BROWSER);
        w.pPanel->setHintNeeded(true);
        ASSERT_FALSE(w.pPanel->isHidden());
        // One click does the whole chain: the button goes from checked to unchecked, clicked
        // fires, and slot_tryShow finds the button unchecked and hides the panel.
        QTest::mouseClick(w.pClose, Qt::LeftButton);
        EXPECT_FALSE(w.pClose->isChecked());
        EXPECT_TRUE(w.pPanel->isHidden());
    }
    // The hints group keeps it (and saves it with the store)...
    EXPECT_EQ(settings.value(CSettings::SETTING_HINTS, QString::fromLatin1(c_szHintKey)), QVariant(false));
    // ...so the panel of the next window built from the form stays hidden.
    SHintWindow again(true);
    // The constructor leaves the new button checked, so the unchecked state expected next can come
    // only from the stored value applied here.
    g_gui_tuneChilds(&again.window, CSettings::SETTING_WND_BROWSER);
    EXPECT_FALSE(again.pClose->isChecked());
    again.pPanel->setHintNeeded(true);
    EXPECT_TRUE(again.pPanel->isHidden());
    // Puts the hint back to its open state, so that a later test sharing the settings does not
    // find it closed.
    settings.setValue(CSettings::SETTING_HINTS, QString::fromLatin1(c_szHintKey), true);
}

namespace
{
// Returns the dialog shown and owned by the caller. The check inside is an EXPECT because gtest's
// ASSERT macros return without a value and cannot be used in a function that returns one.
std::unique_ptr<CAboutDialog> showAbout(int nYear)
{
    auto pDialog = std::make_unique<CAboutDialog>(QStringLiteral("Тарвик.Имзел"), nYear);
    pDialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pDialog.get()));
    return pDialog;
}
} // namespace

TEST(AboutDialog, IsAFixedWindowWithTheVersionAndYearFilledIntoItsTemplates)
{
    ASSERT_TRUE(prepareBrowserServices());
    struct SCase
    {
        int nYear;
        const char* szYear;
    };
    for (const SCase& c : std::vector<SCase>{{2026, "2026"}, {2010, "2010"}, {2003, "2010"}})
    {
        auto pDialog = showAbout(c.nYear);
        auto* pDescr = pDialog->findChild<QLabel*>(QStringLiteral("label_descr"));
        auto* pCopyright = pDialog->findChild<QLabel*>(QStringLiteral("label_copyright"));
        auto* pNotes = pDialog->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
        auto* pOk = pDialog->findChild<QPushButton*>(QStringLiteral("pushButton"));
        // findChild() returns null for a name that does not exist, so the four pointers are
        // checked together before the first is used.
        ASSERT_TRUE(pDescr && pCopyright && pNotes && pOk);
        EXPECT_EQ(pDialog->objectName(), QStringLiteral("FrameAbout"));
        EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Тарвик.Имзел"));
        EXPECT_EQ(pDialog->minimumSize(), QSize(316, 430));
        EXPECT_EQ(pDialog->maximumSize(), QSize(316, 430));
        // With minimum and maximum equal, Qt clamps a request for 500 by 600 back to 316 by 430.
        pDialog->resize(500, 600);
        EXPECT_EQ(pDialog->size(), QSize(316, 430));
        EXPECT_TRUE(pDialog->isModal());
        EXPECT_FALSE(pDialog->windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_TRUE(pDescr->text().contains(QStringLiteral("версия 1.1.35709 Beta")));
        // The label shows the filled text, while its original text must still hold the %1
        // placeholder. Here %1 stands where the shown text has 35709.
        EXPECT_TRUE(g_labelOriginText(pDescr).contains(QStringLiteral("версия 1.1.%1 Beta")));
        EXPECT_TRUE(pCopyright->text().contains(QString::fromLatin1(c.szYear))) << c.nYear;
        EXPECT_FALSE(pCopyright->text().contains(QStringLiteral("%1")));
        const QString strNotes = pNotes->toPlainText();
        for (const char* szLine : {"Программа использует библиотеку FreeImage.", "лицензией FIPL 1.0",
                                   "компонент OpenSSL Toolkit,", "разработанный группой Open SSL. Подробнее:"})
            EXPECT_TRUE(strNotes.contains(QString::fromUtf8(szLine))) << szLine;
        EXPECT_EQ(pNotes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(pNotes->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(pOk->text(), QStringLiteral("OK"));
        // One picture is enough, as the cases differ only in the year.
        if (c.nYear == 2026)
            grabWidget(pDialog.get(), QStringLiteral("about"));
    }
}

TEST(AboutDialog, OkEscapeAndTheTitleBarsCloseButtonCloseIt)
{
    ASSERT_TRUE(prepareBrowserServices());
    // The failure message prints the value as a number: 0 for OK, 1 for ESCAPE, 2 for TITLE_BAR.
    enum WAY
    {
        OK,
        ESCAPE,
        TITLE_BAR
    };
    for (WAY eWay : {OK, ESCAPE, TITLE_BAR})
    {
        auto pDialog = showAbout(2026);
        ASSERT_TRUE(pDialog->isVisible());
        switch (eWay)
        {
        case OK:
            QTest::mouseClick(pDialog->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
            break;
        case ESCAPE:
            QTest::keyClick(pDialog.get(), Qt::Key_Escape);
            break;
        case TITLE_BAR:
        {
            // The title bar belongs to the window system and cannot be clicked from here, so the
            // close event it would cause is sent directly. QDialog answers such an event with
            // reject(), which hides the window.
            QCloseEvent ev;
            QApplication::sendEvent(pDialog.get(), &ev);
            break;
        }
        }
        // Reads the dialog after it has closed, so closing must hide it and not delete it; the
        // unique_ptr remains its owner.
        EXPECT_FALSE(pDialog->isVisible()) << eWay;
    }
}

TEST(AboutDialog, ALinkClickedOpensTheDesktopsWebBrowser)
{
    ASSERT_TRUE(prepareBrowserServices());
    QList<platform::SDesktopLaunch> lstSeen;
    // Replaces the process-wide launcher with one that records the request and reports success, so
    // no real web browser starts during the test.
    platform::setDesktopLauncher(
        [&lstSeen](const platform::SDesktopLaunch& r)
        {
            lstSeen << r;
            return true;
        });
    auto pDialog = showAbout(2026);
    auto* pBrowser = pDialog->findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
    ASSERT_NE(pBrowser, nullptr);
    for (const char* szUrl : {"https://www.openssl.org", "https://freeimage.sourceforge.io"})
    {
        // Emptied for each link, so that the size of 1 checked below counts this click alone and
        // also catches a link opened twice.
        lstSeen.clear();
        const QTextCursor found = pBrowser->document()->find(QString::fromLatin1(szUrl));
        ASSERT_FALSE(found.isNull()) << szUrl;
        QTextCursor inside(pBrowser->document());
        // Three characters into the address, between the second t and the p of https, so that the
        // click lands inside the link and not on its edge.
        inside.setPosition(found.selectionStart() + 3);
        const QPoint pt = pBrowser->cursorRect(inside).center();
        // cursorRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the text browser itself.
        QTest::mouseClick(pBrowser->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
        ASSERT_EQ(lstSeen.size(), 1) << szUrl;
        EXPECT_EQ(lstSeen[0].eKind, platform::SDesktopLaunch::OPEN_URL);
        EXPECT_EQ(lstSeen[0].url, QUrl(QString::fromLatin1(szUrl)));
    }
    // The dialog stays, showing the same notes.
    EXPECT_TRUE(pDialog->isVisible());
    // By default QTextBrowser follows a clicked link itself and would replace the notes with the
    // target; finding the text again shows that it did not.
    EXPECT_TRUE(pBrowser->toPlainText().contains(QStringLiteral("FIPL 1.0")));
    // The recording launcher refers to the local lstSeen and must not stay installed after this
    // function returns.
    platform::setDesktopLauncher({});
}

TEST(BrowserFormPictures, EveryPictureTheFormsNameIsThereAtTheSizeItsWidgetTakes)
{
    struct SCase
    {
        const char* szPath;
        QSize size; // an empty width or height: that side is free (the picture is stretched along it)
    };
    // A side given as 0 is not compared: {0, 18} checks the height alone, and {0, 0} checks only
    // that the picture loads. A picture replaced by one of another size needs its row changed with
    // it.
    const std::vector<SCase> cases = {
        {":/paneTrees/headerPigtailAlbum.png", {9, 9}},
        {":/paneTrees/headerPigtailTags.png", {9, 9}},
        {":/paneTrees/headerPigtailDates.png", {9, 9}},
        {":/paneTrees/headerPigtailBrowse.png", {9, 9}},
        {":/general/btnAddAlbum.png", {9, 9}},
        {":/panes/btnHistory.png", {17, 17}},
        {":/general/sliderLeft.png", {16, 16}},
        {":/general/sliderRight.png", {16, 16}},
        {":/general/btnTopPaneGear.png", {14, 14}},
        {":/general/sliderThumbHandle.png", {6, 16}},
        {":/general/sliderThumbHandleH.png", {6, 16}},
        {":/general/sliderThumbHandleA.png", {6, 16}},
        {":/general/sliderBodyThumb.png", {0, 18}},
        {":/general/contextHelpCloseBtn.png", {13, 13}},
        {":/general/contextHelpCloseBtnH.png", {13, 13}},
        {":/general/iconGearBrowserHelp.png", {0, 0}},
        {":/general/buttonDelete.png", {12, 12}},
        {":/paneTrees/icnCalendar.png", {17, 14}},
        {":/paneTrees/icnOpenAlbum.png", {0, 0}},
        {":/paneTrees/icnOpenAlbumH.png", {0, 0}},
        {":/paneTrees/icnOpenTags.png", {0, 0}},
        {":/paneTrees/icnOpenTagsH.png", {0, 0}},
        {":/panes/iconEvents.png", {63, 54}},
        {":/panes/iconTags.png", {63, 54}},
        {":/panes/iconCalendar.png", {63, 54}},
        {":/panes/iconExpl.png", {63, 54}},
        {":/panes/iconSearch.png", {63, 54}},
        {":/panes/topPaneCollec.png", {0, 41}},
        {":/panes/topPaneTags.png", {0, 41}},
        {":/panes/topPaneDates.png", {0, 41}},
        {":/panes/topPaneBrow.png", {0, 41}},
        {":/panes/topPaneSearch.png", {0, 41}},
        {":/panes/topPaneBlueBottom.png", {0, 22}},
        {":/panes/topPaneBlueBottomStretch.png", {0, 22}},
        {":/panes/bottomPaneLeftCollect.png", {115, 33}},
        {":/panes/bottomPaneLeftTags.png", {115, 33}},
        {":/panes/bottomPaneLeftDates.png", {115, 33}},
        {":/panes/bottomPaneLeftBrow.png", {115, 33}},
        {":/panes/bottomPaneLeftSearch.png", {115, 33}},
        {":/panes/bottomPaneBgCollect.png", {0, 80}},
        {":/panes/bottomPaneBgTags.png", {0, 80}},
        {":/panes/bottomPaneBgDates.png", {0, 80}},
        {":/panes/bottomPaneBgBrow.png", {0, 80}},
        {":/panes/bottomPaneBgSearch.png", {0, 80}},
        {":/panes/icon_kolvant_small.png", {71, 63}},
        {":/panes/icon_kolvant.png", {71, 63}},
        {":/panes/icon_rotating_small.png", {49, 45}},
        {":/panes/icon_rotating.png", {49, 45}},
        {":/panes/icon_edit_small.png", {49, 45}},
        {":/panes/icon_edit.png", {49, 45}},
        {":/panes/icon_slideShow_small.png", {49, 45}},
        {":/panes/icon_slideShow.png", {49, 45}},
        {":/panes/icon_imzel_small.png", {49, 45}},
        {":/panes/icon_imzel.png", {49, 45}},
        {":/panes/icon_pelto_small.png", {49, 45}},
        {":/panes/icon_pelto.png", {49, 45}},
        {":/panes/icon_print_small.png", {49, 45}},
        {":/panes/icon_print.png", {49, 45}},
        {":/panes/textKolvant.png", {0, 0}},
        {":/general/aboutPicture.png", {316, 250}},
        {":/contextmenu/context_album.png", {16, 16}},
        {":/contextmenu/context_imzel.png", {16, 16}},
        {":/contextmenu/context_pelto.png", {16, 16}},
        {":/contextmenu/context_Edit.png", {16, 16}},
        {":/contextmenu/context_undo.png", {16, 16}},
        {":/contextmenu/context_CCV.png", {16, 16}},
        {":/contextmenu/context_CV.png", {16, 16}},
        {":/contextmenu/context_kolvant.png", {16, 16}},
        {":/contextmenu/context_heart.png", {16, 16}},
        {":/contextmenu/context_add_tag.png", {16, 16}},
        {":/contextmenu/context_explorer.png", {16, 16}},
    };
    for (const SCase& c : cases)
    {
        const QImage img(QString::fromLatin1(c.szPath));
        // QImage reports a missing or unreadable resource as a null image and not as an error, so
        // this is what catches a wrong path. It ends the test at the first such picture, and the
        // message names it.
        ASSERT_FALSE(img.isNull()) << c.szPath;
        if (c.size.width() > 0)
            EXPECT_EQ(img.width(), c.size.width()) << c.szPath;
        if (c.size.height() > 0)
            EXPECT_EQ(img.height(), c.size.height()) << c.szPath;
    }
    // The collapsed headers' four pictures are none of the program's: their frames stay blank.
    for (const char* szPath : {":/paneTrees/headerTagsIcon.png", ":/paneTrees/headerTagsBack.png",
                               ":/paneTrees/headerBrowserIcon.png", ":/paneTrees/headerBrowserBack.png"})
        EXPECT_TRUE(QImage(QString::fromLatin1(szPath)).isNull()) << szPath;
}
