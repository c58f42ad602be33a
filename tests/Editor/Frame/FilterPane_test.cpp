// The editor's filter-button pane: the three groups stacked in the editor's pane splitter, the fourteen
// filter buttons with their commands and looks, and the splitter painting its handles and stub in the
// editor's blue-greys, built from the editor form on a bare host window.

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CAnimatedButtons.h"
#include "CGUIControls.h"
#include "CToolButton.h"
#include "Frame/CEditorForm.h"
#include "Frame/CFiltersSplitterPane.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Builds the editor form on a bare main window and checks it from the outside: the filter buttons
// against a table, the three groups with their headers and expanders, the painted pixels and the
// reaction to the mouse. The tests look widgets up by object name, so renaming one in the form
// breaks them. Two states of the form are used: tuned by the kit as in the running program, and
// untouched where the form's own font sizes are read. The number property named here is how the
// splitter's event filter recognises a handle; the last test puts it on a foreign object to
// provoke the error path.
const char* const c_szHandleNumber = "__SPLITTERPANE_CFrame_Handle";

// Compares channel by channel and ignores alpha. With a tolerance of 2, 236 matches 238 but not
// 239; the default demands equality.
bool sameRgb(const QColor& a, const QColor& b, int nTolerance = 0)
{
    return qAbs(a.red() - b.red()) <= nTolerance && qAbs(a.green() - b.green()) <= nTolerance &&
           qAbs(a.blue() - b.blue()) <= nTolerance;
}

// The editor form on a bare main window; the host offers no slots, the form binds none yet.
struct SHost
{
    QMainWindow window;
    CEditorForm form;
    // Belongs to the window's widget tree and not to this struct; it stays null if the form has no
    // such splitter.
    CFiltersSplitterPane* pSplitter = nullptr;

    // Tuning walks the window's children, so it has to come after setupUi(). Passing false keeps
    // the values exactly as the form sets them.
    explicit SHost(bool bTune = true)
    {
        form.setupUi(&window);
        if (bTune)
            g_gui_tuneChilds(&window, CSettings::SETTING_WND_EDITOR);
        pSplitter = window.findChild<CFiltersSplitterPane*>(QStringLiteral("splitter_left_v"));
    }

    // Searches the whole tree below the window; the result is null when either the name or the
    // type does not match.
    template <class T> T* child(const char* szName) const
    {
        return window.findChild<T*>(QString::fromLatin1(szName));
    }
};

class FilterPane : public ::testing::Test
{
protected:
    // The settings services have to be ready before a form is tuned. A failed assertion here keeps
    // the test body from running.
    void SetUp() override { ASSERT_TRUE(prepareSettingsServices()); }
};
} // namespace

// Checks the buttons in two passes: first the number and type of those found by name pattern, then
// each one against its row of the table.
TEST_F(FilterPane, FourteenFilterButtonsCarryTheirCommandsPlacesTextsAndLooks)
{
    SHost host;
    ASSERT_NE(host.pSplitter, nullptr);
    EXPECT_EQ(host.pSplitter->parentWidget()->objectName(), QStringLiteral("page_first"));

    // What one button is expected to be: its group, its place in the group's grid, its command,
    // its texts and its icon.
    struct SRow
    {
        const char* szName;
        const char* szPane;
        int nRow;
        int nColumn;
        int nCommand;
        const char* szText;
        const char* szTip;
        // The bare file name; the resource folder and the extension are added where the icon is
        // loaded.
        const char* szIcon;
    };
    // Seven buttons for each of two groups. The grids have two columns, so the seventh button
    // stands alone in row 3.
    const std::vector<SRow> rows = {
        {"plgBtn_7", "stackedWidget_tune", 0, 0, 1009, "Кадрирование", "Кадрирование изображения", "crop"},
        {"plgBtn_8", "stackedWidget_tune", 0, 1, 1005, "Размер", "Изменение размеров изображения", "resize_2"},
        {"plgBtn_9", "stackedWidget_tune", 1, 0, 1004, "Цветовой тон", "Изменение цветового тона изображения", "colors"},
        {"plgBtn_10", "stackedWidget_tune", 1, 1, 1010, "Перспектива", "Коррекция перспективы изображения",
         "perspective_2"},
        {"plgBtn_11", "stackedWidget_tune", 2, 0, 1016, "Резкость", "Увеличение резкости изображения", "sharp"},
        {"plgBtn_12", "stackedWidget_tune", 2, 1, 1008, "Подавление шума", "Устранение шума на изображении", "noize_2"},
        {"plgBtn_13", "stackedWidget_tune", 3, 0, 1011, "Красные глаза", "Устранение эффекта красных глаз", "red_eye"},
        {"plgBtn_20", "stackedWidget_fx", 0, 0, 1022, "Текст", "Наложение текста на изображение", "text"},
        {"plgBtn_16", "stackedWidget_fx", 0, 1, 1021, "Текстура", "Наложение текстур на изображение", "textures"},
        {"plgBtn_14", "stackedWidget_fx", 1, 0, 1013, "Скетч", "Сделать скетч", "sketch_2"},
        {"plgBtn_19", "stackedWidget_fx", 1, 1, 1026, "Мягкий фокус", "Создание эффекта мягкий фокус", "focus"},
        {"plgBtn_17", "stackedWidget_fx", 2, 0, 1023, "Рамки", "Наложение рамок на изображение", "frames"},
        {"plgBtn_18", "stackedWidget_fx", 2, 1, 1018, "Старое фото", "Создание эффекта состаривания изображения",
         "old_photo"},
        {"plgBtn_15", "stackedWidget_fx", 3, 0, 1027, "Ч/Б фокус", "Создание эффекта черно-белый фокус", "focus_bw"},
    };

    // The frame's search: anywhere in the name, over the whole window.
    const QList<QAbstractButton*> found =
        host.window.findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("plgBtn_[0-9]{1,}")));
    // The exact number also catches a button that was added to the form but not to the table.
    ASSERT_EQ(found.size(), 14);
    for (QAbstractButton* pButton : found)
    {
        EXPECT_NE(qobject_cast<CToolButton*>(pButton), nullptr) << pButton->objectName().toStdString();
        // The stored type is checked on its own, because comparing variants can treat different
        // numeric types as equal.
        EXPECT_EQ(pButton->property("actionInt").metaType().id(), QMetaType::Int) << pButton->objectName().toStdString();
    }
    // The colour correction group has no filter buttons, so the fourteen found above are shared by
    // the other two groups.
    EXPECT_TRUE(host.child<QStackedWidget>("stackedWidget_xlight_correction")
                    ->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("plgBtn_")))
                    .isEmpty());

    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.szName);
        auto* pButton = host.child<CToolButton>(r.szName);
        ASSERT_NE(pButton, nullptr);
        // True at any depth, so the page and panel between the group and the button do not matter.
        EXPECT_TRUE(host.child<QWidget>(r.szPane)->isAncestorOf(pButton));
        EXPECT_EQ(pButton->property("actionInt"), QVariant(r.nCommand));

        auto* pGrid = qobject_cast<QGridLayout*>(pButton->parentWidget()->layout());
        ASSERT_NE(pGrid, nullptr);
        // Starts at -1, a position no row of the table has, so values left unset cannot pass.
        int nRow = -1, nColumn = -1, nRowSpan = 0, nColumnSpan = 0;
        pGrid->getItemPosition(pGrid->indexOf(pButton), &nRow, &nColumn, &nRowSpan, &nColumnSpan);
        EXPECT_EQ(nRow, r.nRow);
        EXPECT_EQ(nColumn, r.nColumn);

        // The expected texts are Cyrillic literals in UTF-8, hence fromUtf8() here and
        // fromLatin1() for the plain object names.
        EXPECT_EQ(pButton->text(), QString::fromUtf8(r.szText));
        EXPECT_EQ(pButton->toolTip(), QString::fromUtf8(r.szTip));
        const QString strIcon = QStringLiteral(":/editor/list/%1.png").arg(QString::fromLatin1(r.szIcon));
        const QImage imgFile(strIcon);
        // Stops at a missing resource, which would otherwise show up as a confusing pixel
        // mismatch.
        ASSERT_FALSE(imgFile.isNull()) << strIcon.toStdString();
        EXPECT_EQ(imgFile.size(), QSize(41, 31));
        // A device pixel ratio of 1.0 keeps the pixmap at 41x31 real pixels on a scaled screen
        // too, so that it can be compared with the file.
        QImage imgIcon = pButton->icon().pixmap(QSize(41, 31), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(imgIcon.size(), imgFile.size());
        // Samples the middle of the 41x31 picture. The tolerance allows for rounding when a pixmap
        // stores its colours premultiplied by alpha.
        EXPECT_TRUE(sameRgb(imgIcon.pixelColor(20, 15), imgFile.pixelColor(20, 15), 2))
            << imgIcon.pixelColor(20, 15).name().toStdString() << " " << imgFile.pixelColor(20, 15).name().toStdString();

        // Equal minimum and maximum sizes fix the button at 100x50, whatever room the grid has.
        EXPECT_EQ(pButton->minimumSize(), QSize(100, 50));
        EXPECT_EQ(pButton->maximumSize(), QSize(100, 50));
        EXPECT_EQ(pButton->iconSize(), QSize(41, 31));
        EXPECT_EQ(pButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(pButton->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(pButton->property("fixFont"), QVariant(true));
        EXPECT_EQ(pButton->property("textColor").value<QColor>(), QColor(0, 0, 0, 255));
        // The same black as the normal text colour, so hovering does not change the text.
        EXPECT_EQ(pButton->property("animHoverTextColor").value<QColor>(), QColor(0, 0, 0, 255));
        EXPECT_EQ(pButton->font().family(), QStringLiteral("Arial"));
    }

    // The form's sizes, read before the kit turns points into pixels.
    SHost untuned(false);
    // Point sizes can be read here because the form is untuned; a font set in pixels reports a
    // point size of -1.
    EXPECT_EQ(untuned.child<CToolButton>("plgBtn_9")->font().pointSize(), 8);
    // This button sets no size of its own and follows the application's default font.
    EXPECT_EQ(untuned.child<CToolButton>("plgBtn_7")->font().pointSize(), QFont().pointSize());
    for (const char* szPanel : {"widget_4", "widget_5"})
    {
        SCOPED_TRACE(szPanel);
        auto* pPanel = untuned.child<QWidget>(szPanel);
        ASSERT_NE(pPanel, nullptr);
        // Two buttons of 100 and the spacing of 3 take 203 of the 210 pixels.
        EXPECT_EQ(pPanel->minimumWidth(), 210);
        EXPECT_EQ(pPanel->maximumWidth(), 210);
        auto* pGrid = qobject_cast<QGridLayout*>(pPanel->layout());
        ASSERT_NE(pGrid, nullptr);
        EXPECT_EQ(pGrid->spacing(), 3);
        EXPECT_EQ(pGrid->contentsMargins(), QMargins(0, 5, 0, 0));
    }
}

// Walks the three groups in splitter order and checks both pages of each, the one shown expanded
// and the one shown collapsed, then the buttons that switch between them.
TEST_F(FilterPane, TheSplitterHoldsTheThreeGroupsWithTheirHeadersTitlesAndExpanders)
{
    // Left untuned, since the titles' font size is compared in points.
    SHost host(false);
    CFiltersSplitterPane* pSplitter = host.pSplitter;
    ASSERT_NE(pSplitter, nullptr);
    EXPECT_EQ(pSplitter->orientation(), Qt::Vertical);
    EXPECT_EQ(pSplitter->handleWidth(), 2);
    EXPECT_EQ(pSplitter->property("save"), QVariant(true));
    ASSERT_EQ(pSplitter->count(), 3);

    struct SPane
    {
        const char* szName;
        // Expected in both directions, horizontal and vertical.
        QSizePolicy::Policy policy;
        const char* szTitle;
        const char* szCollapse;
        const char* szExpand;
        const char* szTitleCollapsed;
    };
    // The order is the order in the splitter. The names are searched for literally, so the
    // spelling "Exapnd" has to stay as long as the form uses it.
    const std::vector<SPane> panes = {
        {"stackedWidget_tune", QSizePolicy::Expanding, "Ретушь", "pushButton_treeCollapse_Events",
         "pushButton_treeCollapse_Events_3", "label_32"},
        {"stackedWidget_fx", QSizePolicy::Expanding, "Визуальные эффекты", "pushButton_treeCollapse_Dates_2",
         "pushButton_treeExapnd_Dates_2", "label_36"},
        {"stackedWidget_xlight_correction", QSizePolicy::Preferred, "Коррекция цвета",
         "pushButton_treeCollapse_Dates", "pushButton_treeExapnd_Dates", "label_34"},
    };
    for (int i = 0; i < 3; ++i)
    {
        const SPane& p = panes[size_t(i)];
        SCOPED_TRACE(p.szName);
        auto* pPane = qobject_cast<QStackedWidget*>(pSplitter->widget(i));
        ASSERT_NE(pPane, nullptr);
        EXPECT_EQ(pPane->objectName(), QString::fromLatin1(p.szName));
        // A group starts expanded: page 0 is the full view, page 1 the collapsed one.
        EXPECT_EQ(pPane->currentIndex(), 0);
        EXPECT_EQ(pPane->count(), 2);
        EXPECT_EQ(pPane->sizePolicy().horizontalPolicy(), p.policy);
        EXPECT_EQ(pPane->sizePolicy().verticalPolicy(), p.policy);
        // Both pages carry a header of their own with the same title, so the title does not
        // disappear when the group collapses.
        for (int nPage = 0; nPage < 2; ++nPage)
        {
            QWidget* pPage = pPane->widget(nPage);
            ASSERT_NE(pPage->layout(), nullptr);
            // The header has to be the first item of the page's layout, and is itself a stacked
            // widget.
            auto* pHeader = qobject_cast<QStackedWidget*>(pPage->layout()->itemAt(0)->widget());
            ASSERT_NE(pHeader, nullptr) << nPage;
            // The height is fixed at 23, which is also the height a collapsed group is limited to.
            EXPECT_EQ(pHeader->minimumHeight(), 23);
            EXPECT_EQ(pHeader->maximumHeight(), 23);
            EXPECT_EQ(pHeader->property("stackedTransparent"), QVariant(true));
            EXPECT_EQ(pHeader->property("splitterExpandByDoubleClick"), QVariant(true));
            auto* pTitle = pHeader->widget(0)->findChild<QLabel*>();
            ASSERT_NE(pTitle, nullptr);
            EXPECT_EQ(pTitle->text(), QString::fromUtf8(p.szTitle));
            EXPECT_EQ(pTitle->font().family(), QStringLiteral("Arial"));
            EXPECT_EQ(pTitle->font().pointSize(), 10);
            EXPECT_EQ(pTitle->font().weight(), QFont::Bold);
            // The collapsed page of the first group differs from the other five: its title has a
            // slightly different grey and is marked as plain text.
            const bool bOddTitle = nPage == 1 && i == 0;
            EXPECT_EQ(pTitle->palette().color(QPalette::Active, QPalette::WindowText),
                      bOddTitle ? QColor(99, 95, 96) : QColor(88, 91, 96));
            EXPECT_EQ(pTitle->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(84, 76, 72));
            if (bOddTitle)
            {
                EXPECT_EQ(pTitle->textFormat(), Qt::PlainText);
            }
        }

        // The base renumbered the expanders when it took the pane: -n collapses pane n - 1, +n expands it.
        auto* pCollapse = host.child<CFadeButton>(p.szCollapse);
        auto* pExpand = host.child<CFadeButton>(p.szExpand);
        ASSERT_NE(pCollapse, nullptr);
        ASSERT_NE(pExpand, nullptr);
        // Each button sits on the page where it is of use: the collapsing one on the full page,
        // the expanding one on the collapsed page.
        EXPECT_TRUE(pPane->widget(0)->isAncestorOf(pCollapse));
        EXPECT_TRUE(pPane->widget(1)->isAncestorOf(pExpand));
        // Numbers start at 1, because 0 could not carry the sign that tells the two directions
        // apart. The first group has -1 and 1, the third -3 and 3.
        EXPECT_EQ(pCollapse->property("splitterExpander"), QVariant(-(i + 1)));
        EXPECT_EQ(pExpand->property("splitterExpander"), QVariant(i + 1));
        for (CFadeButton* pButton : {pCollapse, pExpand})
        {
            EXPECT_EQ(pButton->minimumSize(), QSize(9, 9));
            EXPECT_EQ(pButton->maximumSize(), QSize(9, 9));
            EXPECT_EQ(pButton->property("fadeBtImg"), QVariant(QStringLiteral(":/paneTrees/headerPigtail.png")));
            EXPECT_EQ(pButton->property("splitterExpandAnimation_rotate"), QVariant(true));
            EXPECT_EQ(pButton->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_TRUE(pButton->text().isEmpty());
            EXPECT_FALSE(pButton->isChecked());
        }
        // Both buttons share one image; a rotation of -90 is set for the expanding one, while the
        // collapsing one has no such property at all.
        EXPECT_FALSE(pCollapse->property("fadeBtImgRotate").isValid());
        EXPECT_EQ(pExpand->property("fadeBtImgRotate"), QVariant(-90));
        EXPECT_EQ(pCollapse->toolTip(), QStringLiteral("Скрыть панель"));
        // In the form the first group's expanding button has no tooltip, unlike the other two.
        EXPECT_EQ(pExpand->toolTip(), i == 0 ? QString() : QStringLiteral("Открыть панель"));
    }
    // The image has exactly the size of the buttons that show it, so it needs no scaling.
    EXPECT_EQ(QImage(QStringLiteral(":/paneTrees/headerPigtail.png")).size(), QSize(9, 9));

    // In the form this is a bare area inside the scroll area: it reserves 305 pixels of height but
    // has neither children nor a layout.
    auto* pLight = host.child<QWidget>("widget_light_correction");
    ASSERT_NE(pLight, nullptr);
    EXPECT_TRUE(host.child<QScrollArea>("scrollArea_3")->isAncestorOf(pLight));
    EXPECT_EQ(pLight->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(pLight->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(pLight->minimumHeight(), 305);
    EXPECT_TRUE(pLight->children().isEmpty());
    EXPECT_EQ(pLight->layout(), nullptr);
}

// Grabs the handles and the stub and compares single pixels, before and after the stub is added,
// because the handle next to the stub is painted differently from those between the groups.
TEST_F(FilterPane, HandlesAndTheStubArePaintedInTheEditorsBlueGreys)
{
    SHost host;
    CFiltersSplitterPane* pSplitter = host.pSplitter;
    ASSERT_NE(pSplitter, nullptr);
    host.window.resize(245, 900);
    host.window.show();
    // Painting needs final geometry, so the window has to be on screen before anything is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));

    // Before the stub: nothing is the stub, the handles paint all the same.
    EXPECT_EQ(pSplitter->stub(), nullptr);
    {
        // Handle 1 is the first visible one, between the first and the second group. Its two pixel
        // rows are a white line and a blue-grey one below it.
        const QImage img = pSplitter->handle(1)->grab().toImage();
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(sameRgb(img.pixelColor(img.width() / 2, 0), Qt::white));
        EXPECT_TRUE(sameRgb(img.pixelColor(img.width() / 2, 1), QColor(217, 228, 233)));
    }

    pSplitter->enableStub();
    // The stub is appended as a fourth widget, at index 3, so the three groups keep their indexes.
    ASSERT_EQ(pSplitter->count(), 4);
    ASSERT_NE(pSplitter->stub(), nullptr);
    EXPECT_TRUE(pSplitter->isStub(pSplitter->widget(3)));
    // Gives the event loop a turn, so that work left pending by the new widget is done before the
    // handles are read.
    QTest::qWait(0);
    // QSplitter creates a handle for each widget but keeps the one before the first widget hidden.
    // It still carries its number, which is why the loop starts at 0.
    EXPECT_TRUE(pSplitter->handle(0)->isHidden());
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(pSplitter->handle(n)->property(c_szHandleNumber), QVariant(n)) << n;
    // These two separate the groups and keep the two-coloured look they had without the stub.
    for (int n : {1, 2})
    {
        const QImage img = pSplitter->handle(n)->grab().toImage();
        ASSERT_GE(img.height(), 2) << n;
        EXPECT_TRUE(sameRgb(img.pixelColor(100, 0), Qt::white)) << n;
        EXPECT_TRUE(sameRgb(img.pixelColor(100, img.height() - 1), QColor(217, 228, 233))) << n;
    }
    {
        // The handle above the stub has one colour in both rows, the same one the stub's gradient
        // starts with, so the two join without an edge.
        const QImage img = pSplitter->handle(3)->grab().toImage();
        EXPECT_TRUE(sameRgb(img.pixelColor(100, 0), QColor(236, 241, 248)));
        EXPECT_TRUE(sameRgb(img.pixelColor(100, 1), QColor(236, 241, 248)));
    }
    // The stub by the kit's stub painter: its gradient from the colour of the plain handle down.
    QWidget* pStub = pSplitter->stub();
    pStub->resize(200, 8); // too low for the logo: the gradient alone
    const QImage imgStub = pStub->grab().toImage();
    EXPECT_TRUE(sameRgb(imgStub.pixelColor(3, 0), QColor(236, 241, 248), 2)) << imgStub.pixelColor(3, 0).name().toStdString();
    // The last row is not quite the end colour: red falls by 31 from 236 to 205 over 8 rows,
    // nearly 4 a row, so the middle of the last row is about 2 short. Hence the wider tolerance.
    EXPECT_TRUE(sameRgb(imgStub.pixelColor(3, imgStub.height() - 1), QColor(205, 210, 213), 4))
        << imgStub.pixelColor(3, imgStub.height() - 1).name().toStdString();
    grabWidget(&host.window, QStringLiteral("editor_filter_pane"));
}

// Sends real mouse events to a handle, to the headers and to an expander, and reads the effect
// from the splitter's sizes and states.
TEST_F(FilterPane, PressesDragsAndDoubleClicksReachThePaneSplitter)
{
    SHost host;
    CFiltersSplitterPane* pSplitter = host.pSplitter;
    pSplitter->enableStub();
    host.window.resize(245, 900);
    host.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));

    // A drag of handle 2 down by 30 px gives "Визуальные эффекты" room taken from below.
    const QList<int> before = pSplitter->sizes();
    QSplitterHandle* pHandle = pSplitter->handle(2);
    QTest::mousePress(pHandle, Qt::LeftButton, Qt::NoModifier, QPoint(50, 1));
    // Built by hand so that it states the left button as held: a splitter handle ignores moves
    // without it. From y 1 to y 31 makes the 30 pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 31), pHandle->mapToGlobal(QPointF(50, 31)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pHandle, &move);
    QTest::mouseRelease(pHandle, Qt::LeftButton, Qt::NoModifier, QPoint(50, 31));
    // Just a change is required, since the minimum sizes of the neighbouring panes can limit how
    // far the handle goes.
    EXPECT_NE(pSplitter->sizes(), before);

    // A double click on the "Ретушь" header collapses the group to its page 1; a second one expands it.
    auto* pPane = host.child<QStackedWidget>("stackedWidget_tune");
    // The header on the full page. Once the group is collapsed the other page is shown, so the
    // second double click has to go to that page's own header, stackedWidget_header_8.
    auto* pHeader = host.child<QStackedWidget>("stackedWidget_header_7");
    QTest::mouseDClick(pHeader, Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    // The state is waited for, as the collapse may still be under way when the double click
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pSplitter->state(0) == PANESPLITTER::CFrame::PS_COLLAPSED; }, 5000));
    EXPECT_EQ(pPane->currentIndex(), 1);
    QTest::mouseDClick(host.child<QStackedWidget>("stackedWidget_header_8"), Qt::LeftButton, Qt::NoModifier,
                       QPoint(120, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pSplitter->state(0) == PANESPLITTER::CFrame::PS_EXPANDED; }, 5000));
    EXPECT_EQ(pPane->currentIndex(), 0);

    // The expander of "Визуальные эффекты" collapses it; grabbed so.
    QTest::mouseClick(host.child<CFadeButton>("pushButton_treeCollapse_Dates_2"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pSplitter->state(1) == PANESPLITTER::CFrame::PS_COLLAPSED; }, 5000));
    // A collapsed group is held down to the height of its header, 23 pixels.
    EXPECT_EQ(host.child<QStackedWidget>("stackedWidget_fx")->maximumHeight(), 23);
    EXPECT_EQ(host.child<QStackedWidget>("stackedWidget_fx")->currentIndex(), 1);
    grabWidget(&host.window, QStringLiteral("editor_filter_pane_fx_collapsed"));
}

// Calls the splitter's event filter directly with objects it cannot paint. A result of false means
// the event is not consumed and goes on to the object.
TEST_F(FilterPane, ObjectsThatCannotBePaintedGoToTheBaseUnchanged)
{
    SHost host;
    CFiltersSplitterPane* pSplitter = host.pSplitter;
    CLoggingSwitch logging;
    // Has to exist before the first call, or the message that call logs would be missed.
    CMessageCapture capture;
    QPaintEvent paint(QRect(0, 0, 10, 2));

    // A handle number on an object that is no widget: logged, not painted.
    QObject notWidget;
    // The number makes a plain object look like a handle, which leads the filter into painting
    // something that is no widget.
    notWidget.setProperty(c_szHandleNumber, 1);
    EXPECT_FALSE(pSplitter->eventFilter(&notWidget, &paint));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0"))) << capture.lines().join('\n').toStdString();

    // Neither stub nor handle: passes without a word.
    capture.clear();
    QWidget plain;
    // Without the number property, and not being the stub, a widget is none of the filter's
    // business, so nothing may be logged for it.
    EXPECT_FALSE(pSplitter->eventFilter(&plain, &paint));
    QObject plainObject;
    EXPECT_FALSE(pSplitter->eventFilter(&plainObject, &paint));
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT"))) << capture.lines().join('\n').toStdString();

    // A button whose icon is missing still builds and clicks.
    CToolButton button;
    // Creating an icon from a missing file does not fail; the button merely has no picture to
    // draw.
    button.setIcon(QIcon(QStringLiteral(":/editor/list/no_such_icon.png")));
    button.setProperty("actionInt", 1009);
    button.resize(100, 50);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Exactly one click has to arrive, which shows that the missing picture does not affect how
    // the button handles the mouse.
    EXPECT_EQ(clicked.count(), 1);
}
