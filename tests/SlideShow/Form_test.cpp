// The slide show's controls form: the top level, the panel's frame, style and layout, the four main buttons,
// the texts with their Latin C, the display-time control and its popup, the gear button and the close corner,
// the pictures it names, and a grab of the panel over a black full-screen window.

#include <QAbstractButton>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>

#include <gtest/gtest.h>

#include "CAnimatedButtons.h"
#include "CSpinBoxPopup.h"
#include "CToolButton.h"
#include "resources/Resources.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"
#include "ui_CSlideShowForm.h"

using namespace tz::test;

namespace
{
// Builds the form on a plain top-level widget before each test and lets the tests read its widgets
// through m_ui. gtest makes a new fixture for each test, so a test may click, move or reparent
// widgets without touching the next one. The settings services and the resources come before
// setupUi, because pictures named by ":/" paths are found only once their resources are
// registered.
class FormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and gtest then skips the test body, so no test reads
        // m_ui before setupUi has filled it.
        ASSERT_TRUE(prepareSettingsServices());
        g_initResources();
        m_ui.setupUi(&m_top);
    }
    QWidget m_top;
    Ui::ss_panels m_ui;
};

// setupUi names a widget only when it has no name yet: m_top comes without one and becomes
// "ss_panels", while the second widget keeps "mine".
TEST_F(FormTest, TheTopLevelIsNamedSizedAndTitled)
{
    EXPECT_EQ(m_top.objectName(), QStringLiteral("ss_panels"));
    EXPECT_EQ(m_top.size(), QSize(693, 309));
    EXPECT_EQ(m_top.windowTitle(), QStringLiteral("Form"));
    QWidget named;
    named.setObjectName(QStringLiteral("mine"));
    Ui::ss_panels ui;
    ui.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("mine"));
}

TEST_F(FormTest, ThePanelsFrameStyleAndLayout)
{
    QFrame* pFrame = m_ui.frame_bottom_pane_slide_show;
    // Equal minimum and maximum sizes pin the panel to 520 x 48; only its position is left for an
    // owner to change.
    EXPECT_EQ(pFrame->geometry(), QRect(30, 170, 520, 48));
    EXPECT_EQ(pFrame->minimumSize(), QSize(520, 48));
    EXPECT_EQ(pFrame->maximumSize(), QSize(520, 48));
    EXPECT_EQ(pFrame->frameShape(), QFrame::Box);
    const QString strStyle = pFrame->styleSheet();
    // Each fragment is sought on its own, so the order of the rules is free, but spacing inside a
    // fragment counts: "rgba(0, 0, 0, 150)" would not match.
    for (const char* sz :
         {".QFrame", "border: 1px solid rgba(0,0,0,150)", "border-top-left-radius: 10px",
          "border-top-right-radius: 10px", "background-color: rgba(0,0,0,150)", "border-bottom-width: 0px"})
        EXPECT_TRUE(strStyle.contains(QLatin1String(sz))) << sz;
    QHBoxLayout* pLayout = m_ui.horizontalLayout_10;
    EXPECT_EQ(pLayout->spacing(), 0);
    EXPECT_EQ(pLayout->contentsMargins(), QMargins(10, 0, 10, 0));
    // Fatal on purpose: the loop below dereferences itemAt(0) to itemAt(8), and itemAt gives null
    // past the end.
    ASSERT_EQ(pLayout->count(), 9);
    // The array index is the layout index, and a null entry marks a place where a spacer is
    // expected instead of a widget.
    const QWidget* widgets[] = {m_ui.toolButton_exit,
                                nullptr,
                                m_ui.toolButton_image_prev,
                                m_ui.pushButton_resume,
                                m_ui.toolButton_image_next,
                                nullptr,
                                m_ui.widget_6,
                                nullptr,
                                m_ui.pushButton_settings};
    for (int i = 0; i < 9; ++i)
    {
        if (widgets[i])
        {
            EXPECT_EQ(pLayout->itemAt(i)->widget(), widgets[i]) << i;
            continue;
        }
        // spacerItem() is null for an item that holds a widget, so a button in a spacer's place
        // stops the test here and not in a null access.
        QSpacerItem* pSpacer = pLayout->itemAt(i)->spacerItem();
        ASSERT_NE(pSpacer, nullptr) << i;
        // The spacer after the exit button keeps a fixed 130 px. Those at 5 and 7 expand and share
        // what width is left, which pushes the time control and the gear to the right.
        if (i == 1)
        {
            EXPECT_EQ(pSpacer->sizeHint(), QSize(130, 20));
            EXPECT_EQ(pSpacer->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        }
        else
        {
            EXPECT_EQ(pSpacer->sizeHint(), QSize(40, 20));
            EXPECT_EQ(pSpacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        }
    }
    // The close corner hangs on the top level and not on the panel, so it can be placed in a
    // window corner independently of the panel's layout.
    EXPECT_EQ(m_ui.toolButton_topright_close->parentWidget(), &m_top);
}

TEST_F(FormTest, TheFourMainButtons)
{
    struct SCase
    {
        CToolButton* pButton;
        const char* szIcon;
        QSize iconSize;
        const char* szHover;
        QString strTip;
    };
    // The resume button is the odd one, with a 44 x 44 icon against 45 x 41 for the others. In the
    // two tips with the show's name its first letter is a Latin C; retyping it in Cyrillic looks
    // the same but fails the comparison.
    const SCase cases[] = {
        {m_ui.toolButton_exit, ":/slideshow/iconExit_small.png", QSize(45, 41), ":/slideshow/iconExit.png",
         QStringLiteral("Выйти из Cлайд-шоу")},
        {m_ui.toolButton_image_prev, ":/slideshow/iconPrev_small.png", QSize(45, 41), ":/slideshow/iconPrev.png",
         QStringLiteral("Показать предыдущее изображение")},
        {m_ui.pushButton_resume, ":/slideshow/iconPlay_small.png", QSize(44, 44), ":/slideshow/iconPlay.png",
         QStringLiteral("Запустить Cлайд-шоу")},
        {m_ui.toolButton_image_next, ":/slideshow/iconNext_small.png", QSize(45, 41), ":/slideshow/iconNext.png",
         QStringLiteral("Показать следующее изображение")},
    };
    for (const SCase& c : cases)
    {
        CToolButton* p = c.pButton;
        // Streamed after each check, because the same line runs for four buttons and a failure
        // must tell which one it was.
        const std::string strName = p->objectName().toStdString();
        EXPECT_EQ(p->iconSize(), c.iconSize) << strName;
        EXPECT_FALSE(p->icon().isNull()) << strName;
        // QIcon::pixmap scales a picture down but not up, so getting the full size back shows that
        // the picture is at least as large as the icon area.
        EXPECT_EQ(p->icon().pixmap(c.iconSize).toImage().size(), c.iconSize) << strName;
        // Properties are looked up by name at run time: a misspelt name still compiles and gives
        // an empty string, which this comparison catches.
        EXPECT_EQ(p->property("alternateHover").toString(), QLatin1String(c.szHover)) << strName;
        EXPECT_EQ(p->toolTip(), c.strTip) << strName;
        EXPECT_EQ(p->minimumSize(), QSize(48, 48)) << strName;
        EXPECT_EQ(p->maximumSize().height(), 48) << strName;
        EXPECT_EQ(p->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << strName;
        EXPECT_TRUE(p->text().isEmpty()) << strName;
        EXPECT_TRUE(p->property("fixFont").toBool()) << strName;
        EXPECT_EQ(p->property("animOrigin").toInt(), 0) << strName;
        EXPECT_TRUE(p->property("animHoverGrowAuto").toBool()) << strName;
        EXPECT_EQ(p->property("iconOffset").toString(), QStringLiteral("0,1")) << strName;
        EXPECT_EQ(p->font().family(), QStringLiteral("Tahoma")) << strName;
        EXPECT_EQ(p->font().pointSize(), 8) << strName;
        EXPECT_EQ(p->font().weight(), QFont::Normal) << strName;
        EXPECT_EQ(p->cursor().shape(), Qt::PointingHandCursor) << strName;
        EXPECT_TRUE(p->isEnabled()) << strName;
        (void)c.szIcon;
    }
}

TEST_F(FormTest, TheSlideShowWordBeginsWithTheLatinC)
{
    for (const QString& strText :
         {m_ui.toolButton_exit->toolTip(), m_ui.pushButton_resume->toolTip(), m_ui.pushButton_settings->toolTip()})
    {
        // The search text leaves out the first letter. In the exit button's tip the match is at
        // 10, so the letter under test is at 9, and positions 10 to 13 must be Cyrillic.
        const int n = strText.indexOf(QStringLiteral("лайд-шоу"));
        // Rules out -1 (not found) and also 0, where n - 1 would lie before the string.
        ASSERT_GT(n, 0) << strText.toStdString();
        EXPECT_EQ(strText.at(n - 1).unicode(), 0x0043) << strText.toStdString();
        for (int i = n; i < n + 4; ++i)
            EXPECT_GE(strText.at(i).unicode(), 0x0400);
    }
    EXPECT_EQ(m_ui.pushButton_settings->toolTip(), QStringLiteral("Открыть меню настроек Cлайд-шоу"));
}

TEST_F(FormTest, TheDisplayTimeControlOpensItsListAndSteps)
{
    // Sizes given by layouts are settled when the window is shown, so the geometry checks below
    // need the exposed window.
    m_top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_top));
    EXPECT_EQ(m_ui.widget_6->width(), 111);
    EXPECT_EQ(m_ui.widget_popup_list->height(), 3);
    // The list widget is a strip 3 px high that fills row 0, column 1 of the grid; both rectangles
    // are in the coordinates of the same parent.
    EXPECT_EQ(m_ui.widget_popup_list->geometry(), m_ui.gridLayout->cellRect(0, 1));
    EXPECT_EQ(m_ui.pushButton_timeout_ss->size(), QSize(38, 16));
    EXPECT_EQ(m_ui.pushButton_timeout_ss->text(), QStringLiteral("3 сек"));
    EXPECT_EQ(m_ui.pushButton_timeout_ss->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(m_ui.label->text(), QStringLiteral("задержка слайдшоу"));
    EXPECT_EQ(m_ui.label->palette().color(QPalette::Active, QPalette::WindowText), QColor(150, 150, 150));
    EXPECT_EQ(m_ui.label->alignment(), Qt::AlignBottom | Qt::AlignHCenter);
    for (QPushButton* p : {m_ui.pushButton_minus_ss, m_ui.pushButton_plus_ss})
    {
        EXPECT_EQ(p->size(), QSize(14, 16));
        // Needed for the held-down case below: without auto-repeat a long press would give a
        // single click, at its release.
        EXPECT_TRUE(p->autoRepeat());
    }
    EXPECT_EQ(m_ui.pushButton_minus_ss->toolTip(), QStringLiteral("Уменьшить время отображения изображений"));
    EXPECT_EQ(m_ui.pushButton_plus_ss->toolTip(), QStringLiteral("Увеличить время отображения изображений"));
    EXPECT_TRUE(m_ui.pushButton_minus_ss->styleSheet().contains(QStringLiteral(":/slideshow/spinBoxDecH.png")));
    EXPECT_TRUE(m_ui.pushButton_plus_ss->styleSheet().contains(QStringLiteral(":/slideshow/spinBoxIncH.png")));

    // The list runs from the longest time down, so plus steps towards its top.
    m_ui.widget_popup_list->slot_setCurrentIndex(3);
    m_ui.pushButton_plus_ss->click();
    EXPECT_EQ(m_ui.widget_popup_list->currentIndex(), 2);
    // click() emits its signal before it returns, so the index can be read at once. Two clicks on
    // minus lead from 2 to 4.
    m_ui.pushButton_minus_ss->click();
    m_ui.pushButton_minus_ss->click();
    EXPECT_EQ(m_ui.widget_popup_list->currentIndex(), 4);

    // Held down, plus repeats.
    QSignalSpy clicks(m_ui.pushButton_plus_ss, &QAbstractButton::clicked);
    QTest::mousePress(m_ui.pushButton_plus_ss, Qt::LeftButton);
    // The wait runs the event loop, which the repeat timer needs to fire. Starting from 4, two
    // clicks give 2, and the release counts as a click too, so the later check is "below 3" and
    // not an exact index.
    QTRY_VERIFY_WITH_TIMEOUT(clicks.count() >= 2, 5000);
    QTest::mouseRelease(m_ui.pushButton_plus_ss, Qt::LeftButton);
    EXPECT_LT(m_ui.widget_popup_list->currentIndex(), 3);

    m_ui.pushButton_timeout_ss->click();
    // popup() is dereferenced in the wait below, so a null one must end the test here.
    ASSERT_NE(m_ui.widget_popup_list->popup(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.widget_popup_list->popup()->isVisible(), 5000);
}

TEST_F(FormTest, TheGearAndTheCloseCorner)
{
    QPushButton* pGear = m_ui.pushButton_settings;
    EXPECT_EQ(pGear->minimumSize(), QSize(24, 24));
    EXPECT_EQ(pGear->maximumSize(), QSize(24, 24));
    EXPECT_EQ(pGear->iconSize(), QSize(24, 16));
    EXPECT_FALSE(pGear->icon().isNull());
    // A push button with a menu draws an arrow unless its style sheet deals with menu-indicator,
    // and the slide-show frame does hang a menu on this button.
    EXPECT_TRUE(pGear->styleSheet().contains(QStringLiteral("menu-indicator")));
    CToolButton* pClose = m_ui.toolButton_topright_close;
    EXPECT_EQ(pClose->geometry(), QRect(520, 130, 16, 18));
    EXPECT_EQ(pClose->minimumSize(), QSize(16, 18));
    EXPECT_EQ(pClose->maximumSize(), QSize(16, 18));
    EXPECT_EQ(pClose->iconSize(), QSize(16, 18));
    EXPECT_EQ(pClose->toolTip(), QStringLiteral("Выйти из слайдшоу"));
    EXPECT_EQ(pClose->property("alternateHover").toString(), QStringLiteral(":/viewer/closeCornerH.png"));
    EXPECT_EQ(pClose->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // With no layout on the top level the panel and the corner keep the geometry they are given,
    // until their owner moves them.
    EXPECT_EQ(m_top.layout(), nullptr);
}

TEST(FormPicturesTest, EveryPictureOfTheFormExistsAtItsSize)
{
    g_initResources();
    // The small pictures have exactly the icon sizes of the buttons, so they are drawn unscaled;
    // the hover pictures are larger, 59 x 53, and 57 x 57 for play.
    const std::pair<const char*, QSize> pictures[] = {
        {":/slideshow/iconExit_small.png", {45, 41}}, {":/slideshow/iconPrev_small.png", {45, 41}},
        {":/slideshow/iconNext_small.png", {45, 41}}, {":/slideshow/iconPlay_small.png", {44, 44}},
        {":/slideshow/iconExit.png", {59, 53}},       {":/slideshow/iconPrev.png", {59, 53}},
        {":/slideshow/iconNext.png", {59, 53}},       {":/slideshow/iconPlay.png", {57, 57}},
        {":/slideshow/spinBoxDec.png", {14, 16}},     {":/slideshow/spinBoxDecH.png", {14, 16}},
        {":/slideshow/spinBoxInc.png", {14, 16}},     {":/slideshow/spinBoxIncH.png", {14, 16}},
        {":/slideshow/spinBoxBody.png", {32, 16}},    {":/slideshow/spinBoxBodyH.png", {32, 16}},
        {":/general/btnTopPaneGear.png", {14, 14}},   {":/viewer/closeCorner.png", {16, 18}},
        {":/viewer/closeCornerH.png", {16, 18}},      {":/slideshow/buttonPause.png", {87, 86}},
    };
    for (const auto& [szPath, size] : pictures)
    {
        const QImage image(QString::fromLatin1(szPath));
        // A picture that cannot be loaded is null with size 0 x 0, so the size check fails as
        // well; this line adds the path that is missing.
        EXPECT_FALSE(image.isNull()) << "missing " << szPath;
        EXPECT_EQ(image.size(), size) << szPath;
    }
}

TEST_F(FormTest, AButtonWithAMissingPictureStillBuildsAndClicks)
{
    CToolButton button;
    button.setIcon(QIcon(QStringLiteral(":/slideshow/none.png")));
    button.setProperty("alternateHover", QStringLiteral(":/slideshow/noneH.png"));
    button.resize(48, 48);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    // Asking an icon without a loadable picture for a pixmap gives a null one, so drawing the
    // button has to cope with that.
    EXPECT_TRUE(button.icon().pixmap(QSize(45, 41)).isNull());
}

// The panel and the corner over a black 1920 x 1080 window, the list open, for a person to look at.
TEST_F(FormTest, ThePanelOverABlackWindow)
{
    QWidget window;
    window.setFixedSize(1920, 1080);
    // Style sheets come down from the ancestors. The widgets leave m_top below, so its sheet has
    // to be set on their new ancestor too.
    window.setStyleSheet(m_top.styleSheet());
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    // Done before window.show(): setParent hides a widget, and showing the new parent then brings
    // its children up with it.
    m_ui.frame_bottom_pane_slide_show->setParent(&window);
    m_ui.toolButton_topright_close->setParent(&window);
    // Gives (700, 1032): the panel covers x 700 to 1219 and ends on the last row, 1079.
    m_ui.frame_bottom_pane_slide_show->move((1920 - 520) / 2, 1080 - 48);
    m_ui.toolButton_topright_close->move(1920 - 16, 0);
    m_ui.pushButton_timeout_ss->setText(QStringLiteral("10 сек"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    m_ui.pushButton_timeout_ss->click();
    ASSERT_NE(m_ui.widget_popup_list->popup(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.widget_popup_list->popup()->isVisible(), 5000);
    QTest::qWait(600); // the list rolls out
    grabWithPopup(&window, m_ui.widget_popup_list->popup(), QStringLiteral("slideshow_panel"));
    // The pixel checked is in the panel's leftmost column, 43 rows below its top, so it is the
    // panel's own border and not bare window.
    const QImage shot = window.grab().toImage();
    // Translucent black over black stays black; the exit icon shows.
    EXPECT_EQ(shot.pixelColor(700, 1075), QColor(Qt::black));
}

// The browser's 16 x 16 options button with the 14 x 14 gear: the gear sits in the middle.
TEST(FormPicturesTest, TheBrowsersOptionsButtonShowsTheGearCentred)
{
    ASSERT_TRUE(prepareSettingsServices());
    g_initResources();
    QWidget window;
    window.setFixedSize(64, 64);
    QPalette palette = window.palette();
    // Its grey value is (60 * 11 + 70 * 16 + 90 * 5) / 32 = 69, well under the threshold of 150,
    // so the background is not counted as gear.
    palette.setColor(QPalette::Window, QColor(60, 70, 90));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    CFadeButton button(&window);
    button.setProperty("fadeBtImg", QStringLiteral(":/general/btnTopPaneGear.png"));
    button.setGeometry(24, 24, 16, 16);
    button.setFlat(true);
    // With no border and no background of its own the button adds no light pixels, and the sum
    // below sees the picture alone.
    button.setStyleSheet(QStringLiteral("QPushButton { border: 0px; background: transparent; }"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    grabWidget(&window, QStringLiteral("slideshow_browser_gear"));
    const QImage shot = window.grab().toImage();
    // The gear's light pixels balance around the button's centre (32, 32).
    double sx = 0, sy = 0, n = 0;
    // The scanned square reaches 4 px beyond the button on each side, so a gear drawn off its
    // place still weighs in and shifts the mean.
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x)
            if (qGray(shot.pixel(x, y)) > 150)
            {
                sx += x;
                sy += y;
                ++n;
            }
    // Shows that a gear was drawn at all, and keeps the divisions below from dividing by zero.
    ASSERT_GT(n, 10);
    // Pixel indices name left edges: the button covers 24 to 39, whose mean is 31.5, not 32. A 14
    // px gear centred in it covers 25 to 38 with the same mean.
    EXPECT_NEAR(sx / n, 31.5, 1.0);
    EXPECT_NEAR(sy / n, 31.5, 1.0);
}
} // namespace
