// The editor form: the window, the undo strip, the view column with the horizon strip, the bottom panel
// with its buttons and information line, the tab chain, the slots bound by name, and every picture the form
// names; built on a bare host window.

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "CGUIControls.h"
#include "CToolButton.h"
#include "Frame/CCropSliderSurface.h"
#include "Frame/CEditorForm.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// A host that offers the slots the form binds by name and counts their calls.
class CFormHost : public QMainWindow
{
    Q_OBJECT

public:
    // Grows by one entry per slot call, in call order. The tab chain test compares the whole list,
    // so a missing, doubled or misplaced call shows up there.
    QStringList calls;

public slots:
    // The names follow Qt's on_object_signal pattern, here object pushButton_undo and signal
    // clicked, which connectSlotsByName matches at run time. Renaming a slot or its button breaks
    // the binding without a compile error.
    void on_pushButton_undo_clicked() { calls << QStringLiteral("undo"); }
    void on_pushButton_redo_clicked() { calls << QStringLiteral("redo"); }
    void on_pushButton_undo_green_clicked() { calls << QStringLiteral("undo_green"); }
    void on_pushButton_rotate_cw_clicked() { calls << QStringLiteral("rotate_cw"); }
    void on_pushButton_rotate_ccw_clicked() { calls << QStringLiteral("rotate_ccw"); }
};

// Holds one form built on a fresh host, so a test shares no widgets with another. The window is
// declared before the form: it must exist when the constructor hands it to setupUi, and it is
// destroyed after the form object.
struct SForm
{
    CFormHost window;
    CEditorForm form;

    // With bTune false the widgets stay as setupUi left them, which is what the tests of raw
    // texts, point sizes and "%1" placeholders want. The tests that show the window keep the
    // default and run the kit's tuning as well.
    explicit SForm(bool bTune = true)
    {
        form.setupUi(&window);
        if (bTune)
            g_gui_tuneChilds(&window, CSettings::SETTING_WND_EDITOR);
    }

    // Looks the widget up by object name at any depth below the window. The class must match too,
    // so child<CToolButton> also proves that the form made a CToolButton and not a plain button. A
    // miss is recorded as a failure but does not stop the test; a null pointer comes back, and the
    // caller has to assert before it goes on with a widget that may be absent.
    template <class T> T* child(const char* szName) const
    {
        T* p = window.findChild<T*>(QString::fromLatin1(szName));
        EXPECT_NE(p, nullptr) << szName;
        return p;
    }
};

class EditorForm : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no form is built
    // without the settings that the tuning is given a key of.
    void SetUp() override { ASSERT_TRUE(prepareSettingsServices()); }
};
} // namespace

TEST_F(EditorForm, TheWindowStartsOnItsFirstPagesWithItsSizeAndTitle)
{
    SForm f(false);
    EXPECT_EQ(f.window.objectName(), QStringLiteral("CEditorFrameClass"));
    EXPECT_EQ(f.window.size(), QSize(897, 702));
    EXPECT_EQ(f.window.minimumSize(), QSize(865, 700));
    EXPECT_EQ(f.window.property("save"), QVariant(true));
    // Untuned, the title still carries its placeholder. The frame's own test sees the finished
    // title without it and gets this text back as the origin title.
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Редактирование%1"));
    EXPECT_EQ(f.window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // Page 0 is stated for each stack because a form file stores the page that was current when it
    // was last saved; a form saved with another page raised would fail here.
    for (const char* szStack : {"stackedWidget_left_panel", "stackedWidget_tune", "stackedWidget_fx",
                                "stackedWidget_xlight_correction", "stackedWidget_stacked_widget", "stackedWidget"})
        EXPECT_EQ(f.child<QStackedWidget>(szStack)->currentIndex(), 0) << szStack;
    // Page 1 of the left panel is where the frame's tests expect an opened filter with its OK and
    // Cancel, so its index matters as much as its name.
    EXPECT_EQ(f.child<QStackedWidget>("stackedWidget_left_panel")->widget(1)->objectName(),
              QStringLiteral("page_plugins"));
}

TEST_F(EditorForm, TextsToolTipsAndShortcuts)
{
    SForm f(false);
    // One row per button. An empty string is an expectation too: the button must have no text,
    // tool tip or shortcut of its own.
    struct SRow
    {
        const char* szName;
        const char* szText;
        const char* szTip;
        const char* szShortcut;
    };
    const std::vector<SRow> rows = {
        {"toolButton_run_browser", "Вернуться", "Выйти из Редактора изображений", "Ctrl+E"},
        {"toolButton_make_kolvant", "Колвант!", "Запустить автоматическую обработку", "Ctrl+S"},
        {"pushButton_rotate_ccw", "Влево", "Повернуть изображение против часовой стрелки", ""},
        {"pushButton_rotate_cw", "Вправо", "Повернуть изображение по часовой стрелке", ""},
        {"toolButton_image_prev", "", "Показать предыдущее изображение", ""},
        {"toolButton_image_next", "", "Показать следующее изображение", ""},
        {"pushButton_zoom_out", "", "Уменьшить масштаб изображения", ""},
        {"pushButton_zoom_real", "", "Показать в оригинальном масштабе", ""},
        {"pushButton_zoom_fit", "", "Вписать в экран", ""},
        {"pushButton_zoom_in", "", "Увеличить масштаб изображения", ""},
        {"pushButton_undo_green", "Вернуть исходное изображение", "", ""},
        {"pushButton_undo", "undo", "", ""},
        {"pushButton_redo", "redo", "", ""},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.szName);
        // The table mixes tool buttons and push buttons, so the lookup goes through their common
        // base, which has all three properties.
        auto* p = f.child<QAbstractButton>(r.szName);
        // Ends the test at a missing button, since the next lines dereference the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->text(), QString::fromUtf8(r.szText));
        EXPECT_EQ(p->toolTip(), QString::fromUtf8(r.szTip));
        // An empty string makes an empty key sequence, equal to that of a button without a
        // shortcut, so the same line serves rows with and without a key.
        EXPECT_EQ(p->shortcut(), QKeySequence(QString::fromLatin1(r.szShortcut)));
    }
    EXPECT_EQ(f.child<QSlider>("horizontalSlider_crop")->toolTip(), QStringLiteral("Изменение угла горизонта"));
    auto* pGreen = f.child<QPushButton>("pushButton_undo_green");
    EXPECT_EQ(pGreen->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(pGreen->font().pointSize(), 8);
    // A dynamic property that was not set reads as an invalid QVariant, which differs from
    // QVariant(true); the line therefore fails both for a missing property and for a false one.
    EXPECT_EQ(pGreen->property("greenButton"), QVariant(true));
    EXPECT_EQ(f.child<QLabel>("label_foto_name")->text(), QStringLiteral("%1"));
    EXPECT_EQ(f.child<QLabel>("label_foto_sizes")->text(), QString::fromUtf8("- %1\u0445%2, %3"));
    EXPECT_EQ(f.child<QLabel>("label_selected_foto")->text(), QStringLiteral("%1 из %2 %3"));
    EXPECT_EQ(f.child<QLabel>("label_album_name")->text(), QStringLiteral("%1"));
    for (const char* szLabel : {"label_foto_name", "label_foto_sizes", "label_selected_foto", "label_album_name"})
    {
        auto* p = f.child<QLabel>(szLabel);
        // As plain text, a filled-in value that holds characters such as < or & is shown as it is.
        // With automatic detection Qt could take it for markup.
        EXPECT_EQ(p->textFormat(), Qt::PlainText) << szLabel;
        EXPECT_EQ(p->palette().color(QPalette::Active, QPalette::WindowText), QColor(103, 103, 103)) << szLabel;
    }
    // Two placeholders stand before the degree sign. The horizon test below sees them come out as
    // texts such as "+10°" and "0°".
    EXPECT_EQ(f.child<QLabel>("label_slider_value")->text(), QString::fromUtf8("%1%2°"));
    // The text is checked in fragments, the word and its colour, so that other markup around them
    // may change without failing the test.
    const QString strHorizon = f.child<QLabel>("label_5")->text();
    EXPECT_TRUE(strHorizon.contains(QStringLiteral("Горизонт:")));
    EXPECT_TRUE(strHorizon.contains(QStringLiteral("#ffffff")));
}

TEST_F(EditorForm, BottomPanelButtonsCarryTheirSizesIconsAndAnimations)
{
    SForm f(false);
    // One row per button of the bottom panel. For the QVariant columns a default-built value means
    // that the property must not be set at all, which is different from being set to 0 or to an
    // empty text.
    struct SRow
    {
        const char* szName;
        QSize minimum;
        QSize maximum;
        const char* szIcon;
        QSize icon;
        QVariant origin;
        QVariant offset;
        const char* szHover;
        int nRepeat; // -1 none, 0 Qt's default timing, else the interval
    };
    // 16777215 is Qt's QWIDGETSIZE_MAX, that is, no limit: the big buttons may grow in width,
    // while 70 as both minimum and maximum fixes their height.
    const QSize big(60, 70), bigMax(16777215, 70);
    const std::vector<SRow> rows = {
        {"toolButton_run_browser", big, bigMax, ":/panes/icon_back_small.png", {49, 45}, 4, QStringLiteral("0,4"),
         ":/panes/icon_back.png", -1},
        {"toolButton_make_kolvant", big, bigMax, ":/panes/icon_kolvant2_small.png", {49, 45}, 4,
         QStringLiteral("0,6"), ":/panes/icon_kolvant2.png", -1},
        {"pushButton_rotate_ccw", big, bigMax, ":/panes/icon_rotating_small.png", {49, 45}, 4, QStringLiteral("0,2"),
         ":/panes/icon_rotating.png", -1},
        {"pushButton_rotate_cw", big, bigMax, ":/panes/icon_rotating_small.png", {49, 45}, 4, QStringLiteral("0,2"),
         ":/panes/icon_rotating.png", -1},
        {"toolButton_image_prev", {27, 41}, {27, 41}, ":/viewer/btnBottomPanePrew.png", {27, 41}, 3, QVariant(),
         ":/viewer/btnBottomPanePrewH.png", 0},
        {"toolButton_image_next", {27, 41}, {27, 41}, ":/viewer/btnBottomPaneNext.png", {27, 41}, 1, QVariant(),
         ":/viewer/btnBottomPaneNextH.png", 0},
        {"pushButton_zoom_out", {35, 34}, {35, 34}, ":/viewer/btnZoomGroupMinus.png", {35, 34}, QVariant(), QVariant(),
         ":/viewer/btnZoomGroupMinusH.png", 50},
        {"pushButton_zoom_real", {25, 34}, {25, 34}, ":/viewer/btnZoomGroup100.png", {25, 34}, QVariant(), QVariant(),
         ":/viewer/btnZoomGroup100H.png", -1},
        {"pushButton_zoom_fit", {25, 34}, {25, 34}, ":/viewer/btnZoomGroupFit.png", {25, 34}, QVariant(), QVariant(),
         ":/viewer/btnZoomGroupFitH.png", -1},
        {"pushButton_zoom_in", {35, 34}, {35, 34}, ":/viewer/btnZoomGroupPlus.png", {35, 34}, QVariant(), QVariant(),
         ":/viewer/btnZoomGroupPlusH.png", 50},
    };
    QWidget* pPage = f.child<QWidget>("page");
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.szName);
        auto* p = f.child<CToolButton>(r.szName);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->parentWidget(), pPage);
        EXPECT_EQ(p->minimumSize(), r.minimum);
        EXPECT_EQ(p->maximumSize(), r.maximum);
        EXPECT_EQ(p->iconSize(), r.icon);
        EXPECT_FALSE(p->icon().isNull());
        // QIcon does not enlarge a pixmap beyond its source, and the ratio 1.0 keeps the screen's
        // scaling out. A picture smaller than the icon size thus comes back in its own size, while
        // one larger than it would be scaled down and no longer match the file.
        EXPECT_EQ(p->icon().pixmap(r.icon, 1.0).size(), QImage(QString::fromLatin1(r.szIcon)).size());
        EXPECT_EQ(p->property("animOrigin"), r.origin);
        EXPECT_EQ(p->property("iconOffset"), r.offset);
        EXPECT_EQ(p->property("alternateHover"), QVariant(QString::fromLatin1(r.szHover)));
        EXPECT_EQ(p->property("fixFont"), QVariant(true));
        EXPECT_EQ(p->cursor().shape(), Qt::PointingHandCursor);
        // Zero counts as repeating: the previous and next buttons have 0 and must repeat, the zoom
        // out and zoom in buttons have 50, and -1 means no repeat.
        EXPECT_EQ(p->autoRepeat(), r.nRepeat >= 0);
        // For 0 the interval is left unchecked, as it is Qt's own default and not a value of the
        // form.
        if (r.nRepeat > 0)
        {
            EXPECT_EQ(p->autoRepeatInterval(), r.nRepeat);
        }
        // The minimum size tells the two families apart: the first four rows are 60 x 70 and grow
        // on hover, the smaller ones fade to their hover picture instead. Each property must be
        // absent from the other family.
        const bool bBig = r.minimum == big;
        EXPECT_EQ(p->property("alternateHoverFade"), bBig ? QVariant() : QVariant(true));
        EXPECT_EQ(p->property("animHoverGrowAuto"), bBig ? QVariant(true) : QVariant());
        if (bBig)
        {
            EXPECT_EQ(p->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            EXPECT_EQ(p->font().family(), QStringLiteral("Tahoma"));
            EXPECT_EQ(p->font().pointSize(), 8);
            EXPECT_EQ(p->font().weight(), QFont::Normal);
            EXPECT_EQ(p->property("textColor").value<QColor>(), QColor(103, 103, 103, 255));
        }
        // The prefix picks the four zoom buttons, the ones that shrink to 0.8 on a click. The
        // others must not have the property.
        const bool bReduce = QByteArray(r.szName).startsWith("pushButton_zoom");
        EXPECT_EQ(p->property("animClickReduce").isValid(), bReduce);
        if (bReduce)
        {
            EXPECT_DOUBLE_EQ(p->property("animClickReduce").toDouble(), 0.8);
        }
        // Both rotate buttons name the same picture files, so this flip is what makes the
        // counterclockwise arrow differ from the clockwise one.
        EXPECT_EQ(p->property("iconFlipV"), QByteArray(r.szName) == "pushButton_rotate_ccw" ? QVariant(true) : QVariant());
    }
    auto* pStrip = f.child<QGraphicsView>("graphicsView_filmstrip");
    EXPECT_EQ(pStrip->parentWidget(), pPage);
    // Equal minimum and maximum heights of 48 fix the strip's height, while its width may run from
    // 100 to 240. The scroll bars are off in both directions, so they take none of those 48
    // pixels.
    EXPECT_EQ(pStrip->minimumSize(), QSize(100, 48));
    EXPECT_EQ(pStrip->maximumSize(), QSize(240, 48));
    EXPECT_EQ(pStrip->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(pStrip->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* pView = f.child<QGraphicsView>("graphicsView_editor");
    EXPECT_EQ(pView->parentWidget()->objectName(), QStringLiteral("frame_central"));
    EXPECT_EQ(pView->backgroundBrush().color(), QColor(62, 75, 77));
    EXPECT_EQ(pView->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(f.child<QWidget>("frame_slider_surface")->parentWidget()->objectName(), QStringLiteral("frame_central"));
}

TEST_F(EditorForm, TheTabChainAndTheSlotsBoundByName)
{
    SForm f;
    const QStringList chain = {
        "pushButton_undo", "pushButton_redo", "pushButton_undo_green", "graphicsView_editor",
        "toolButton_run_browser", "toolButton_make_kolvant", "pushButton_rotate_ccw", "pushButton_rotate_cw",
        "toolButton_image_prev", "graphicsView_filmstrip", "toolButton_image_next", "pushButton_zoom_out",
        "pushButton_zoom_real", "pushButton_zoom_fit", "pushButton_zoom_in", "horizontalSlider_crop",
        "pushButton_treeCollapse_Events", "scrollArea", "plgBtn_7", "plgBtn_8", "plgBtn_9", "plgBtn_10", "plgBtn_11",
        "plgBtn_12", "plgBtn_13", "pushButton_treeCollapse_Dates_2", "pushButton_treeExapnd_Dates_2", "scrollArea_2",
        "plgBtn_20", "plgBtn_16", "plgBtn_14", "plgBtn_17", "plgBtn_15", "pushButton_treeCollapse_Dates",
        "pushButton_treeExapnd_Dates", "scrollArea_3", "pushButton_treeCollapse_Events_3"};
    // Catches a name lost or added while editing the list itself, before the walk is compared with
    // it.
    ASSERT_EQ(chain.size(), 37);
    // Walking the focus chain from the first, the named widgets come in the chain's order, each once.
    QWidget* pFirst = f.child<QWidget>("pushButton_undo");
    QStringList seen;
    QWidget* p = pFirst;
    // Qt links the widgets of a window into a ring, so the walk normally ends on coming back to
    // the first. The bound of 2000 steps ends it even if the ring does not lead back.
    for (int n = 0; n < 2000; ++n)
    {
        // Widgets outside the list, such as containers and the inner parts of scroll areas, are
        // passed over. Only the relative order of the named ones is tested.
        if (chain.contains(p->objectName()) && !seen.contains(p->objectName()))
            seen << p->objectName();
        p = p->nextInFocusChain();
        if (p == pFirst)
            break;
    }
    EXPECT_EQ(seen, chain);

    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Page 1 is raised for the first four clicks and page 0 for the undo, so the undo click comes
    // last in the recorded list.
    f.child<QStackedWidget>("stackedWidget_stacked_widget")->setCurrentIndex(1);
    for (const char* szButton :
         {"pushButton_undo_green", "pushButton_redo", "pushButton_rotate_cw", "pushButton_rotate_ccw"})
        QTest::mouseClick(f.child<QAbstractButton>(szButton), Qt::LeftButton);
    f.child<QStackedWidget>("stackedWidget_stacked_widget")->setCurrentIndex(0);
    QTest::mouseClick(f.child<QAbstractButton>("pushButton_undo"), Qt::LeftButton);
    // Comparing the full list proves more than that each slot was reached: a button bound twice
    // would leave its word twice.
    EXPECT_EQ(f.window.calls,
              QStringList({"undo_green", "redo", "rotate_cw", "rotate_ccw", "undo"}));
}

TEST_F(EditorForm, TheHorizonLabelRidesAboveTheSlidersHandle)
{
    SForm f;
    auto* pSurface = f.child<EDITOR::CCropSliderSurface>("frame_slider_surface");
    auto* pSlider = f.child<QSlider>("horizontalSlider_crop");
    auto* pLabel = f.child<QLabel>("label_slider_value");
    ASSERT_TRUE(pSurface && pSlider && pLabel);
    // isHidden asks whether the strip itself was hidden. The window is not shown yet, so isVisible
    // would be false for the strip either way and prove nothing.
    EXPECT_TRUE(pSurface->isHidden());
    EXPECT_EQ(pSlider->value(), 500);
    EXPECT_EQ(pSlider->minimum(), 0);
    EXPECT_EQ(pSlider->maximum(), 1000);
    EXPECT_EQ(pSlider->pageStep(), 100);
    f.window.resize(1280, 800);
    // Shown before the window, the strip already takes part in the first layout, and its height of
    // 45 can be read once the window is exposed.
    pSurface->show();
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    EXPECT_EQ(pSurface->height(), 45);

    struct SCase
    {
        int nValue;
        const char* szText;
        double dPosition;
    };
    // The position is value / 1000 and the angle is position * 90 - 45. So 250 gives 0.25 and
    // -22.5, while 611 gives 0.611 and 9.99, which is shown rounded as "+10°". Zero has no sign
    // and whole degrees have no decimal.
    const std::vector<SCase> cases = {
        {0, "-45°", 0.0}, {500, "0°", 0.5}, {250, "-22.5°", 0.25}, {611, "+10°", 0.611}, {1000, "+45°", 1.0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nValue);
        // QSlider emits valueChanged only on a real change. A case equal to the current value
        // therefore goes one step aside first: at 500, a case of 500 would run through 501 and
        // back, and the label would be updated.
        pSlider->setValue(c.nValue == pSlider->value() ? c.nValue + 1 : c.nValue);
        pSlider->setValue(c.nValue);
        EXPECT_EQ(pLabel->text(), QString::fromUtf8(c.szText));
        EXPECT_DOUBLE_EQ(pSurface->position(), c.dPosition);
        const int nParent = pLabel->parentWidget()->width();
        // The texts differ in width, so the label must take its new size hint along with the text;
        // the expected x below is worked out from that width.
        EXPECT_EQ(pLabel->size(), pLabel->sizeHint());
        // The label travels over the free width and not the whole one, so it stays inside its
        // parent at both ends. With a parent of 1000 and a label of 40, position 0.25 gives x =
        // 240 and position 1 gives 960.
        EXPECT_EQ(pLabel->x(), qRound((nParent - pLabel->width()) * c.dPosition));
        EXPECT_EQ(pLabel->y(), 7);
    }
    EXPECT_EQ(pLabel->x(), pLabel->parentWidget()->width() - pLabel->width()); // the right end
    grabWidget(&f.window, QStringLiteral("editor_form_horizon"));

    // A resize keeps the relative place.
    pSlider->setValue(611);
    f.window.resize(1000, 800);
    // The layout follows the resize in the event loop. The label's place is read after this wait
    // and one more pass of events, and must again be 0.611 of the new free width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pLabel->parentWidget()->width() < 1000; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pLabel->x(), qRound((pLabel->parentWidget()->width() - pLabel->width()) * 0.611));
}

TEST_F(EditorForm, LayoutAtTheMinimumWidth)
{
    SForm f;
    // The form's minimum width and height, the tightest layout that the user can reach.
    f.window.resize(865, 700);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    QWidget* pLeft = f.child<QWidget>("widget_left_column");
    QWidget* pView = f.child<QWidget>("graphicsView_editor");
    EXPECT_EQ(pLeft->width(), 245);
    EXPECT_GE(pView->x(), pLeft->geometry().right());
    // QRect::right() is x + width - 1, so a view that ends flush with its parent has the parent's
    // width minus 1.
    EXPECT_EQ(pView->geometry().right(), f.child<QWidget>("frame_central")->width() - 1);
    EXPECT_EQ(f.child<QWidget>("widget_surface_undo")->height(), 80);
    EXPECT_EQ(f.child<QWidget>("stackedWidget_stacked_widget")->height(), 24);
    auto* pBottom = f.child<QStackedWidget>("stackedWidget");
    EXPECT_EQ(pBottom->height(), 80);
    // Both pages are visible at once, although a QStackedWidget normally shows just its current
    // page. Code that takes the current index for the one visible page would be wrong here.
    EXPECT_TRUE(pBottom->widget(0)->isVisible());
    EXPECT_TRUE(pBottom->widget(1)->isVisible());
    EXPECT_EQ(f.child<QWidget>("frame")->height(), 17);
    auto* pSurface = f.child<QWidget>("frame_slider_surface");
    EXPECT_FALSE(pSurface->isVisible());
    // bottom() + 1 is the first row below the view, so equality means neither a gap nor an
    // overlap. While the horizon strip is hidden, the view reaches down to the bottom panel.
    EXPECT_EQ(pView->geometry().bottom() + 1, pBottom->y());
    grabWidget(&f.window, QStringLiteral("editor_form"));

    pSurface->show();
    // The strip gets its height from the layout, which runs after show() returns. From then on it
    // lies between the view and the bottom panel, and the view ends where the strip begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pSurface->height() == 45; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pSurface->geometry().bottom() + 1, pBottom->y());
    EXPECT_EQ(pView->geometry().bottom() + 1, pSurface->y());
}

TEST_F(EditorForm, EveryPictureTheFormNamesLoads)
{
    // The form's source, two folders above the tests' data folder (cleaned by name: the data folder may not
    // exist).
    QFile file(QDir::cleanPath(QStringLiteral(TZ_TEST_DATA_DIR "/../../src/Editor/Frame/CEditorFrameClass.ui")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString strForm = QString::fromUtf8(file.readAll());
    QStringList paths;
    // Takes the resource paths out of the raw text, so it depends neither on which property names
    // a picture nor on the form being built.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral(":/[A-Za-z0-9_/]+\\.png")).globalMatch(strForm);
    while (it.hasNext())
    {
        const QString strPath = it.next().captured(0);
        if (!paths.contains(strPath))
            paths << strPath;
    }
    // Without a lower bound, a pattern that matched nothing would leave an empty list, and the
    // loop below would pass without loading a single picture.
    EXPECT_GE(paths.size(), 40);
    // QImage is null both for a path missing from the resources and for data it can't decode, so
    // either fails with the path in the message.
    for (const QString& strPath : paths)
        EXPECT_FALSE(QImage(strPath).isNull()) << strPath.toStdString();
}

TEST_F(EditorForm, AStripWithoutItsValueLabelMovesNothing)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    EDITOR::CCropSliderSurface surface;
    // The surface is the slider's parent and deletes it. There is no label yet, which is the bad
    // input of the first half.
    auto* pSlider = new QSlider(Qt::Horizontal, &surface);
    pSlider->setRange(0, 1000);
    surface.resize(400, 45);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // Drops what was logged while the strip was built and shown, so the assertion found below
    // comes from the value change.
    capture.clear();
    pSlider->setValue(750);
    // The position is kept up to date even though there is no label to move: 750 of 1000 is 0.75.
    EXPECT_DOUBLE_EQ(surface.position(), 0.75);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT("))) << capture.lines().join('\n').toStdString();

    // A slider whose minimum is not 0 still reads from 0 to 1 over its range.
    auto* pHolder = new QWidget(&surface);
    // The label gets a holder of its own because it is placed within its parent's width. It joins
    // the strip after the first value change, so the strip has to find it by name later than at
    // its construction.
    auto* pLabel = new QLabel(QStringLiteral("%1%2°"), pHolder);
    pLabel->setObjectName(QStringLiteral("label_slider_value"));
    // The new range clamps the old value 750 to 500, so the next line is a real change. The
    // position is then (0 + 500) / 1000 = 0.5, where value / maximum would give 0.
    pSlider->setRange(-500, 500);
    pSlider->setValue(0);
    EXPECT_DOUBLE_EQ(surface.position(), 0.5);
    EXPECT_EQ(pLabel->text(), QStringLiteral("0°"));
}

#include "EditorForm_test.moc"
