// The viewer's form: every widget's name, class and size, the tool tips and texts, the dynamic properties
// the kit reads, the tuning walk over it, its pictures, the carrier's style sheet, and the tinted surface
// behind the title strip.

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "CAnimatedButtons.h"
#include "CGUIControls.h"
#include "CLabel.h"
#include "CRollPane.h"
#include "CToolButton.h"
#include "Frame/CColorSurface.h"
#include "Frame/CFilmStrip.h"
#include "Frame/CViewerPanels.h"
#include "ViewerFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Qt's own upper limit for a widget's size, which a widget reports when no maximum was set. In the
// table it stands for "free to grow".
const int MAX = 16777215;

// Builds the form anew on a bare frame for each test, without the viewer window around it, so the
// tests see what the form itself sets up. The base class supplies the settings that the tuning
// walk needs.
class ViewerFormTest : public CViewerTest
{
protected:
    void SetUp() override
    {
        CViewerTest::SetUp();
        m_pCarrier = std::make_unique<QFrame>();
        m_form.setupUi(m_pCarrier.get());
    }
    void TearDown() override
    {
        // The widgets go first, while the settings services are still as the test left them. The
        // base class then restores the settings and runs the deferred deletions with nothing of
        // the form left alive.
        m_pCarrier.reset();
        CViewerTest::TearDown();
    }
    // Looks a widget up by its object name and type. A missing one is recorded as a failure with
    // its name, but the test goes on with null, so the table loops test the result before using
    // it.
    template <class T = QWidget> T* child(const char* pszName)
    {
        T* p = m_pCarrier->findChild<T*>(QLatin1String(pszName));
        EXPECT_NE(p, nullptr) << pszName;
        return p;
    }

    // Used only to fill the carrier. The tests reach the widgets by name through child(), as the
    // names are part of what is tested.
    CViewerPanels m_form;
    // Held by a pointer so that TearDown can destroy the widgets at the right moment and not only
    // when the fixture goes.
    std::unique_ptr<QFrame> m_pCarrier;
};

TEST_F(ViewerFormTest, WidgetsClassesAndSizes)
{
    EXPECT_EQ(m_pCarrier->objectName(), QStringLiteral("viewer_panels"));
    EXPECT_EQ(m_pCarrier->size(), QSize(864, 634));
    EXPECT_EQ(m_pCarrier->minimumSize(), QSize(0, 48));
    EXPECT_EQ(m_pCarrier->windowTitle(), QStringLiteral("Frame"));

    struct SCase
    {
        const char* pszName;
        const char* pszClass;
        QSize minimum;
        QSize maximum;
        QSize icon; // invalid: not checked
    };
    // A default QSize is -1 by -1 and therefore invalid, which marks the rows whose icon size is
    // not looked at.
    const QSize none;
    // Equal minimum and maximum mean a fixed size: toolButton_exit is always 60 x 48. Where only
    // the heights agree, as for panel_bottom with 48, the widget stretches in width alone, there
    // from 600 upwards.
    const QList<SCase> lstCases = {
        {"panel_bottom", "QFrame", {600, 48}, {MAX, 48}, none},
        {"toolButton_exit", "CToolButton", {60, 48}, {60, 48}, {49, 45}},
        {"toolButton_rotate_left", "CToolButton", {45, 48}, {45, 48}, {49, 45}},
        {"toolButton_rotate_right", "CToolButton", {45, 48}, {45, 48}, {49, 45}},
        {"toolButton_kolvant", "CToolButton", {45, 48}, {45, 48}, {49, 45}},
        {"toolButton_edit", "CToolButton", {37, 48}, {37, 48}, {49, 45}},
        {"toolButton_slideshow_play", "CToolButton", {35, 48}, {35, 48}, {49, 45}},
        {"toolButton_image_prev", "CToolButton", {27, 41}, {27, 41}, {27, 41}},
        {"graphicsView_filmstrip", "FILMSTRIP::CFrame", {100, 48}, {240, 48}, none},
        {"toolButton_image_next", "CToolButton", {27, 41}, {27, 41}, {27, 41}},
        {"toolButton_image_zoomOut", "CToolButton", {35, 34}, {35, 34}, {35, 34}},
        {"toolButton_image_zoomReal", "CToolButton", {25, 34}, {25, 34}, {25, 34}},
        {"toolButton_image_zoomFit", "CToolButton", {25, 34}, {25, 34}, {25, 34}},
        {"toolButton_image_zoomIn", "CToolButton", {35, 34}, {35, 34}, {35, 34}},
        {"toolButton_fullscreen_on", "CToolButton", {48, 48}, {48, 48}, {37, 28}},
        {"toolButton_fullscreen_off", "CToolButton", {48, 48}, {48, 48}, {37, 28}},
        {"panel_top_1", "QFrame", {0, 46}, {MAX, 46}, none},
        {"pb_Favor", "CFavorButton", {21, 21}, {21, 21}, none},
        {"label_foto_name", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"widget_3", "CElideWidget", {0, 0}, {MAX, MAX}, none},
        {"label_album_descr", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"pushButton_settings", "CFadeButton", {16, 16}, {16, 16}, {16, 16}},
        {"toolButton_topright_close", "CToolButton", {16, 18}, {16, 18}, {16, 18}},
        {"panel_top_2", "ROLLPANE::CFrame", {0, 90}, {MAX, 90}, none},
        {"page_2", "QWidget", {0, 25}, {MAX, MAX}, none},
        {"stackedWidget_2", "QStackedWidget", {0, 0}, {MAX, MAX}, none},
        {"stackedWidget_3", "QStackedWidget", {0, 0}, {MAX, MAX}, none},
        {"pushButton_topPane_rollUp", "QPushButton", {19, 19}, {19, 19}, none},
        {"pushButton_topPane_rollDown", "QPushButton", {19, 19}, {19, 19}, none},
        {"label_tags_lbl", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_tags", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_tags_count", "QLabel", {0, 0}, {30, MAX}, none},
        {"widget_elide_descr", "CElideWidget", {200, 5}, {MAX, MAX}, none},
        {"label_descr", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_tags_3", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_filename", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_tags_5", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_filesize", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_tags_4", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"label_filedate", "QLabel", {0, 0}, {MAX, MAX}, none},
        {"widget_2", "QWidget", {0, 0}, {MAX, MAX}, none},
        {"widget", "QWidget", {48, 25}, {48, 25}, none},
        {"frame_3", "QFrame", {0, 12}, {MAX, 12}, none},
        {"widget_7", "QWidget", {48, 25}, {48, 25}, none},
        {"frame_2", "QFrame", {0, 12}, {MAX, 12}, none},
    };
    for (const SCase& c : lstCases)
    {
        QWidget* p = child(c.pszName);
        // child() has already recorded the failure, so the loop moves on and the other rows are
        // still checked.
        if (!p)
            continue;
        // The meta-object gives the name of the nearest class that has one of its own.
        // EXPECT_STREQ compares the characters; a plain comparison would compare two pointers.
        EXPECT_STREQ(p->metaObject()->className(), c.pszClass) << c.pszName;
        EXPECT_EQ(p->minimumSize(), c.minimum) << c.pszName;
        EXPECT_EQ(p->maximumSize(), c.maximum) << c.pszName;
        if (c.icon.isValid())
        {
            // iconSize() belongs to the button base class. A row that gives an icon size for
            // something that is no button is an error in the table, and the ASSERT ends the test
            // there.
            QAbstractButton* pButton = qobject_cast<QAbstractButton*>(p);
            ASSERT_NE(pButton, nullptr) << c.pszName;
            EXPECT_EQ(pButton->iconSize(), c.icon) << c.pszName;
        }
    }
    // Two classes have no meta-object of their own: their meta class is their base's, their type is theirs.
    EXPECT_NE(dynamic_cast<CColorSurface*>(child("panel_top_1")), nullptr);
    // The type is looked up with dynamic_cast because a search by meta-object could not tell this
    // class from its base.
    EXPECT_NE(dynamic_cast<CMultiRowElidedLabel*>(child("label_descr")), nullptr);

    // Parents: the three panels on the carrier, the widgets inside their panels.
    for (const char* psz : {"panel_bottom", "panel_top_1", "panel_top_2"})
        EXPECT_EQ(child(psz)->parentWidget(), m_pCarrier.get()) << psz;
    EXPECT_EQ(child("toolButton_exit")->parentWidget(), child("panel_bottom"));
    EXPECT_EQ(child("label_album_descr")->parentWidget(), child("widget_3"));
    EXPECT_EQ(child("label_descr")->parentWidget(), child("widget_elide_descr"));
    // The carrier has not been shown, so these are the places the form itself gives to the panels,
    // before a window arranges them.
    EXPECT_EQ(child("panel_bottom")->geometry(), QRect(19, 308, 781, 48));
    EXPECT_EQ(child("panel_top_1")->geometry(), QRect(50, 30, 679, 46));
    EXPECT_EQ(child("panel_top_2")->geometry(), QRect(111, 152, 548, 90));
    // The bottom layout: margins and the film-strip group's stretch.
    QHBoxLayout* pBottom = qobject_cast<QHBoxLayout*>(child("panel_bottom")->layout());
    ASSERT_NE(pBottom, nullptr);
    EXPECT_EQ(pBottom->contentsMargins(), QMargins(20, 0, 20, 0));
    EXPECT_EQ(pBottom->spacing(), 0);
    // Only item 2, the group with the film strip, has a stretch factor. It takes the spare width
    // when the panel grows while the groups beside it keep theirs.
    for (int i = 0; i < pBottom->count(); ++i)
        EXPECT_EQ(pBottom->stretch(i), i == 2 ? 1 : 0) << i;
    // The strip: transparent, frameless, no scroll bars.
    QGraphicsView* pStrip = child<QGraphicsView>("graphicsView_filmstrip");
    EXPECT_EQ(pStrip->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(pStrip->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(pStrip->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The text is compared to the letter, including the line that holds nothing but a tab, so even
    // a change of white space in the sheet fails here.
    EXPECT_EQ(pStrip->styleSheet(), QStringLiteral("QGraphicsView\n{\n\t\n\tbackground-color: transparent;\n}"));
    EXPECT_TRUE(child("panel_bottom")->styleSheet().contains(QStringLiteral("rgba(0, 0, 0, 138)")));
    // Auto-repeat of prev, next and the zoom steps.
    for (const char* psz : {"toolButton_image_prev", "toolButton_image_next", "toolButton_image_zoomOut", "toolButton_image_zoomIn"})
        EXPECT_TRUE(child<QAbstractButton>(psz)->autoRepeat()) << psz;
    // In milliseconds: while the button is held down it clicks about 20 times a second once the
    // first delay has passed.
    EXPECT_EQ(child<QAbstractButton>("toolButton_image_zoomIn")->autoRepeatInterval(), 50);
    EXPECT_TRUE(child<QAbstractButton>("pb_Favor")->isCheckable());
    EXPECT_EQ(child<QToolButton>("toolButton_exit")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(child("toolButton_exit")->cursor().shape(), Qt::PointingHandCursor);
}

// Checks the form as it comes from setupUi, before anything is filled in or tuned. That is why the
// labels still show placeholders such as "%1" and the fonts still have sizes in points.
TEST_F(ViewerFormTest, TextsToolTipsAndFonts)
{
    struct SCase
    {
        const char* pszName;
        QString strToolTip;
        QString strText;
    };
    // QString treats null and empty as equal, so QString() in a row demands that the tool tip or
    // text be empty. It does not mean that the column is skipped.
    const QList<SCase> lstCases = {
        {"toolButton_exit", QStringLiteral("Выйти из Просмотрщика изображений"), QString()},
        {"toolButton_rotate_left", QStringLiteral("Повернуть изображение против часовой стрелки"), QString()},
        {"toolButton_rotate_right", QStringLiteral("Повернуть изображение по часовой стрелке"), QString()},
        {"toolButton_kolvant", QStringLiteral("Запустить автоматическую обработку"), QString()},
        {"toolButton_edit", QStringLiteral("Открыть изображение в Редакторе"), QString()},
        {"toolButton_slideshow_play", QStringLiteral("Запустить Слайд-шоу"), QString()},
        {"toolButton_image_prev", QStringLiteral("Показать предыдущее изображение"), QString()},
        {"toolButton_image_next", QStringLiteral("Показать следующее изображение"), QString()},
        {"toolButton_image_zoomOut", QStringLiteral("Уменьшить масштаб изображения"), QString()},
        {"toolButton_image_zoomReal", QStringLiteral("Показать в оригинальном масштабе"), QString()},
        {"toolButton_image_zoomFit", QStringLiteral("Вписать в экран"), QString()},
        {"toolButton_image_zoomIn", QStringLiteral("Увеличить масштаб изображения"), QString()},
        {"toolButton_fullscreen_on", QStringLiteral("Включить полноэкранный режим"), QString()},
        {"toolButton_fullscreen_off", QStringLiteral("Выключить полноэкранный режим"), QString()},
        {"pb_Favor", QStringLiteral("Сделать эту имзел любимой"), QString()},
        {"pushButton_settings", QStringLiteral("Открыть меню настроек просмотра"), QString()},
        {"toolButton_topright_close", QStringLiteral("Выйти из просмотрщика изображений"), QString()},
        {"pushButton_topPane_rollUp", QStringLiteral("Свернуть информационную панель"), QString()},
        {"pushButton_topPane_rollDown", QStringLiteral("Развернуть информационную панель"), QString()},
        {"label_foto_name", QString(), QStringLiteral("%1")},
        {"label_tags_lbl", QString(), QStringLiteral("Метки:")},
        {"label_tags", QString(), QStringLiteral("%1")},
        {"label_tags_count", QString(), QStringLiteral("0")},
        {"label_descr", QString(), QStringLiteral("Описание: ")},
        {"label_tags_3", QString(), QStringLiteral("Имя файла:")},
        {"label_filename", QString(), QStringLiteral("%1")},
        {"label_tags_5", QString(), QStringLiteral("Размер:")},
        {"label_filesize", QString(), QStringLiteral("%1")},
        {"label_tags_4", QString(), QStringLiteral("Дата создания:")},
        {"label_filedate", QString(), QStringLiteral("%1")},
    };
    for (const SCase& c : lstCases)
    {
        QWidget* p = child(c.pszName);
        if (!p)
            continue;
        EXPECT_EQ(p->toolTip(), c.strToolTip) << c.pszName;
        // A button must have no text at all, whatever the row says; strText is compared for labels
        // only.
        if (QAbstractButton* pButton = qobject_cast<QAbstractButton*>(p))
        {
            EXPECT_TRUE(pButton->text().isEmpty()) << c.pszName;
        }
        if (QLabel* pLabel = qobject_cast<QLabel*>(p))
        {
            EXPECT_EQ(pLabel->text(), c.strText) << c.pszName;
        }
    }
    // The album line: five runs in two sizes, whitespace kept.
    const QString strAlbum = child<QLabel>("label_album_descr")->text();
    EXPECT_TRUE(strAlbum.contains(QStringLiteral("white-space: pre-wrap")));
    EXPECT_TRUE(strAlbum.contains(QStringLiteral("font-family:'Arial'")));
    const QStringList lstRuns = {QStringLiteral("<span style=\" font-size:23px;\">%1 </span>"),
                                 QStringLiteral("<span style=\" font-size:11px;\">из</span>"),
                                 QStringLiteral("<span style=\" font-size:23px;\"> %2 </span>"),
                                 QStringLiteral("<span style=\" font-size:11px;\">%3 </span>"),
                                 QStringLiteral("<span style=\" font-size:23px;\">%4</span>")};
    // Each run is searched for from the place where the one before was found, which checks the
    // order as well. Say a run was found at 120 and the next is missing: indexOf gives -1, the
    // check fails, and the search goes on from 120.
    qsizetype nAt = 0;
    for (const QString& strRun : lstRuns)
    {
        const qsizetype n = strAlbum.indexOf(strRun, nAt);
        EXPECT_GE(n, nAt) << strRun.toStdString();
        nAt = std::max(nAt, n);
    }
    // Automatic detection lets the album line be shown as rich text. The picture's name is plain
    // text, so characters like < or & in a file name appear as they are.
    EXPECT_EQ(child<QLabel>("label_album_descr")->textFormat(), Qt::AutoText);
    EXPECT_EQ(child<QLabel>("label_foto_name")->textFormat(), Qt::PlainText);
    // Fonts: F2, F4 and F7 bold; F3 17 pt Arial; F7 8 pt without kerning.
    EXPECT_TRUE(child("pb_Favor")->font().bold());
    // Sizes in points can be read only before the tuning. QFont returns -1 from pointSize() once
    // the size was set in pixels.
    EXPECT_EQ(child("pb_Favor")->font().pointSize(), 11);
    EXPECT_TRUE(child("label_tags_lbl")->font().bold());
    EXPECT_TRUE(child("label_descr")->font().bold());
    EXPECT_FALSE(child("label_descr")->font().kerning());
    EXPECT_EQ(child("label_descr")->font().pointSize(), 8);
    EXPECT_EQ(child("label_foto_name")->font().pointSize(), 17);
    EXPECT_EQ(child("label_foto_name")->font().family(), QStringLiteral("Arial"));
    EXPECT_FALSE(child("label_tags_count")->font().bold());
    EXPECT_EQ(child("toolButton_exit")->font().family(), QStringLiteral("Tahoma"));
    // Palettes.
    EXPECT_EQ(child("label_foto_name")->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 255));
    // Each check picks one colour group, as a palette can hold a different colour for the active,
    // inactive and disabled state.
    EXPECT_EQ(child("label_tags")->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(200, 200, 200));
    // The disabled state keeps the grey of 200 but with an alpha of 100 out of 255, so about 39 %
    // of it covers what lies behind.
    EXPECT_EQ(child("label_tags_lbl")->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(200, 200, 200, 100));
    EXPECT_EQ(child("label_descr")->palette().color(QPalette::Disabled, QPalette::Text), QColor(200, 200, 200, 100));
    // label_tags does not follow that pattern: its disabled colour is an opaque dark tone.
    EXPECT_EQ(child("label_tags")->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(84, 76, 72));
}

// The properties are plain names attached to the widgets, so a misspelt one would raise no error
// by itself. The table fixes both name and value, and some rows require that a property is not
// there.
TEST_F(ViewerFormTest, DynamicProperties)
{
    struct SCase
    {
        const char* pszName;
        const char* pszProperty;
        QVariant value; // invalid: the property must be absent
    };
    // An invalid QVariant is also what QObject::property() returns for a name it does not know, so
    // it can stand for a property that must be missing.
    const QVariant absent;
    // The two rotate buttons share one hover picture and are told apart by iconFlipV, which the
    // left one has and the right one must not have. The roll buttons name each other in
    // rollAnimFadeTo, so renaming one widget means changing the other's property.
    const QList<SCase> lstCases = {
        {"toolButton_exit", "fixFont", true},
        {"toolButton_exit", "animOrigin", 4},
        {"toolButton_exit", "animHoverGrowAuto", true},
        {"toolButton_exit", "layoutChange", true},
        {"toolButton_exit", "layoutOption_popup", true},
        {"toolButton_exit", "iconOffset", QStringLiteral("-3,0")},
        {"toolButton_exit", "alternateHover", QStringLiteral(":/panes/icon_back.png")},
        {"toolButton_exit", "layoutOption_hiResize", QStringLiteral("60,59")},
        {"toolButton_exit", "layoutOption_hiOffset", QStringLiteral("0,-6")},
        {"toolButton_exit", "layoutOption_filterEvent", QStringLiteral("panel_bottom")},
        {"toolButton_rotate_left", "iconFlipV", true},
        {"toolButton_rotate_left", "iconOffset", absent},
        {"toolButton_rotate_left", "alternateHover", QStringLiteral(":/panes/icon_rotating.png")},
        {"toolButton_rotate_left", "layoutOption_hiResize", QStringLiteral("50,59")},
        {"toolButton_rotate_left", "layoutOption_hiOffset", QStringLiteral("0,-5")},
        {"toolButton_rotate_left", "layoutOption_filterEvent", QStringLiteral("panel_bottom")},
        {"toolButton_rotate_right", "iconFlipV", absent},
        {"toolButton_rotate_right", "alternateHover", QStringLiteral(":/panes/icon_rotating.png")},
        {"toolButton_rotate_right", "layoutOption_hiResize", QStringLiteral("50,59")},
        {"toolButton_kolvant", "alternateHover", QStringLiteral(":/panes/icon_kolvant2.png")},
        {"toolButton_kolvant", "layoutOption_hiResize", QStringLiteral("45,59")},
        {"toolButton_kolvant", "iconOffset", absent},
        {"toolButton_edit", "alternateHover", QStringLiteral(":/panes/icon_edit.png")},
        {"toolButton_edit", "layoutOption_hiResize", QStringLiteral("37,59")},
        {"toolButton_slideshow_play", "alternateHover", QStringLiteral(":/panes/icon_slideShow.png")},
        {"toolButton_slideshow_play", "layoutOption_hiResize", QStringLiteral("35,59")},
        {"toolButton_slideshow_play", "layoutOption_hiOffset", QStringLiteral("0,-4")},
        {"toolButton_image_prev", "alternateHoverFade", true},
        {"toolButton_image_prev", "animOrigin", 3},
        {"toolButton_image_prev", "alternateHover", QStringLiteral(":/viewer/btnBottomPanePrewH.png")},
        {"toolButton_image_next", "animOrigin", 1},
        {"toolButton_image_next", "alternateHover", QStringLiteral(":/viewer/btnBottomPaneNextH.png")},
        {"toolButton_image_zoomOut", "animClickReduce", 0.8},
        {"toolButton_image_zoomOut", "alternateHover", QStringLiteral(":/viewer/btnZoomGroupMinusH.png")},
        {"toolButton_image_zoomReal", "animClickReduce", 0.8},
        {"toolButton_image_zoomReal", "alternateHover", QStringLiteral(":/viewer/btnZoomGroup100H.png")},
        {"toolButton_image_zoomFit", "animClickReduce", 0.8},
        {"toolButton_image_zoomFit", "alternateHover", QStringLiteral(":/viewer/btnZoomGroupFitH.png")},
        {"toolButton_image_zoomIn", "animClickReduce", 0.8},
        {"toolButton_image_zoomIn", "alternateHoverFade", true},
        {"toolButton_image_zoomIn", "alternateHover", QStringLiteral(":/viewer/btnZoomGroupPlusH.png")},
        {"toolButton_fullscreen_on", "animOrigin", 0},
        {"toolButton_fullscreen_on", "animHoverGrowAuto", true},
        {"toolButton_fullscreen_on", "alternateHover", QStringLiteral(":/panes/icon_fullScreen.png")},
        {"toolButton_fullscreen_off", "alternateHover", QStringLiteral(":/panes/icon_windowed.png")},
        {"pb_Favor", "fixFont", true},
        {"label_album_descr", "fixFont", true},
        {"label_descr", "fixFont", true},
        {"label_tags_lbl", "fixFont", true},
        {"label_foto_name", "labelElideFade", true},
        {"label_tags", "labelElideFade", true},
        {"label_filename", "labelElideFade", true},
        {"label_filesize", "labelElideFade", true},
        {"label_filedate", "labelElideFade", true},
        {"label_tags_count", "hidden", true},
        {"label_tags_count", "labelElideFade", absent},
        {"pushButton_settings", "fadeBtImg", QStringLiteral(":/general/btnTopPaneGear.png")},
        {"toolButton_topright_close", "alternateHover", QStringLiteral(":/viewer/closeCornerH.png")},
        {"panel_top_2", "save", true},
        {"stackedWidget_2", "stackedTransparent", true},
        {"stackedWidget_3", "stackedTransparent", true},
        {"widget_elide_descr", "elideHeight", 15},
        {"pushButton_topPane_rollUp", "rollButton", -1},
        {"pushButton_topPane_rollUp", "layoutChange", true},
        {"pushButton_topPane_rollUp", "layoutOption_hiOffset", QStringLiteral("0,1")},
        {"pushButton_topPane_rollUp", "rollAnimFadeTo", QStringLiteral("pushButton_topPane_rollDown")},
        {"pushButton_topPane_rollDown", "rollButton", 1},
        {"pushButton_topPane_rollDown", "layoutOption_hiOffset", QStringLiteral("0,-7")},
        {"pushButton_topPane_rollDown", "rollAnimFadeTo", QStringLiteral("pushButton_topPane_rollUp")},
    };
    for (const SCase& c : lstCases)
    {
        QWidget* p = child(c.pszName);
        if (!p)
            continue;
        const QVariant v = p->property(c.pszProperty);
        if (!c.value.isValid())
        {
            EXPECT_FALSE(v.isValid()) << c.pszName << " " << c.pszProperty;
            continue;
        }
        // Both sides are compared as text, so the value counts and not its type: a stored 4 and a
        // stored "4" would both pass. The text also appears in the message when a row fails.
        EXPECT_EQ(v.toString(), c.value.toString()) << c.pszName << " " << c.pszProperty;
    }
    // "fixFont" on every label and tool button the form lists.
    for (QWidget* p : m_pCarrier->findChildren<QWidget*>())
        if (qobject_cast<QToolButton*>(p) || (qobject_cast<QLabel*>(p) && !p->objectName().isEmpty()))
        {
            // Labels without a name are left out, while tool buttons are checked with or without
            // one. A missing property converts to false, so it fails like one that is switched
            // off.
            EXPECT_TRUE(p->property("fixFont").toBool()) << p->objectName().toStdString();
        }
}

// Runs the tuning walk over the form and checks that the properties listed in the test above take
// effect: the fonts change to pixels, a marked label is hidden and the stacks show their pages
// together. It then rolls the top panel up and down again.
TEST_F(ViewerFormTest, TuningFixesFontsHidesAndStacksAndTheRollButtonsRoll)
{
    // The rolling is driven by this clock in steps of 30 and not by real time, so the result does
    // not depend on how fast the machine is.
    CManualTickClock clock;
    g_gui_tuneChilds(m_pCarrier.get(), CSettings::SETTING_WND_VIEWER);
    // At 96 dots per inch a point is 96 / 72 pixels: 8 x 96 / 72 = 10.67, rounded to 11. In the
    // same way 17 points give 22.67 and so 23.
    EXPECT_EQ(child("label_descr")->font().pixelSize(), 11) << "8 pt become 11 pixels";
    EXPECT_EQ(child("label_foto_name")->font().pixelSize(), 23) << "17 pt: 17 x 96 / 72";
    m_pCarrier->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pCarrier.get()));
    // The label carries the "hidden" property. It has to stay hidden even though its parent has
    // just been shown.
    EXPECT_TRUE(child("label_tags_count")->isHidden());
    for (const char* psz : {"stackedWidget_2", "stackedWidget_3"})
    {
        QStackedLayout* pLayout = qobject_cast<QStackedLayout*>(child(psz)->layout());
        ASSERT_NE(pLayout, nullptr) << psz;
        // In this mode all pages are shown on top of each other. The usual mode shows the current
        // page only, and one of the two pages checked next would then be invisible.
        EXPECT_EQ(pLayout->stackingMode(), QStackedLayout::StackAll) << psz;
    }
    EXPECT_TRUE(child("page_labels")->isVisible());
    EXPECT_TRUE(child("page_backgrounds")->isVisible());

    ROLLPANE::CFrame* pPane = child<ROLLPANE::CFrame>("panel_top_2");
    // Index 0 is the open panel and index 1 the rolled-up one. The button for rolling up sits on
    // the first, the one for rolling down on the second.
    EXPECT_EQ(pPane->currentIndex(), 0);
    child<QAbstractButton>("pushButton_topPane_rollUp")->click();
    // The count is a safety stop: a roll that never ended would leave the loop after 100 steps and
    // fail at the index check instead of hanging the test.
    for (int i = 0; i < 100 && pPane->isRolling(); ++i)
        advanceAndTick(clock, 30);
    EXPECT_EQ(pPane->currentIndex(), 1);
    child<QAbstractButton>("pushButton_topPane_rollDown")->click();
    for (int i = 0; i < 100 && pPane->isRolling(); ++i)
        advanceAndTick(clock, 30);
    EXPECT_EQ(pPane->currentIndex(), 0);
}

TEST_F(ViewerFormTest, EveryPictureOfTheFormLoadsAtItsSize)
{
    struct SCase
    {
        const char* pszPath;
        QSize size;
    };
    // The small pictures match the icon sizes of their buttons, such as 49 x 45, and the hover
    // ones are larger, 64 x 59 for the back button. Some pictures are smaller than their button:
    // the gear is 14 x 14 in a button of 16 x 16.
    const QList<SCase> lstCases = {
        {":/panes/icon_back_small.png", {49, 45}},       {":/panes/icon_back.png", {64, 59}},
        {":/panes/icon_rotating_small.png", {49, 45}},   {":/panes/icon_kolvant2_small.png", {49, 45}},
        {":/panes/icon_kolvant2.png", {64, 59}},         {":/panes/icon_edit_small.png", {49, 45}},
        {":/panes/icon_slideShow_small.png", {49, 45}},  {":/panes/icon_fullScreen_small.png", {37, 28}},
        {":/panes/icon_fullScreen.png", {49, 37}},       {":/panes/icon_windowed_small.png", {37, 28}},
        {":/panes/icon_windowed.png", {49, 37}},         {":/viewer/btnBottomPanePrew.png", {24, 41}},
        {":/viewer/btnBottomPanePrewH.png", {24, 41}},   {":/viewer/btnBottomPaneNext.png", {24, 41}},
        {":/viewer/btnBottomPaneNextH.png", {24, 41}},   {":/viewer/btnZoomGroupMinus.png", {35, 34}},
        {":/viewer/btnZoomGroupMinusH.png", {35, 34}},   {":/viewer/btnZoomGroup100.png", {25, 34}},
        {":/viewer/btnZoomGroup100H.png", {25, 34}},     {":/viewer/btnZoomGroupFit.png", {25, 34}},
        {":/viewer/btnZoomGroupFitH.png", {25, 34}},     {":/viewer/btnZoomGroupPlus.png", {35, 34}},
        {":/viewer/btnZoomGroupPlusH.png", {35, 34}},    {":/viewer/closeCorner.png", {16, 18}},
        {":/viewer/closeCornerH.png", {16, 18}},         {":/general/btnRollPaneU.png", {19, 19}},
        {":/general/btnRollPaneUH.png", {19, 19}},       {":/general/btnRollPaneD.png", {19, 19}},
        {":/general/btnRollPaneDH.png", {19, 19}},       {":/general/btnTopPaneGear.png", {14, 14}},
        {":/viewer/topPane2Fill.png", {1, 1}},           {":/viewer/topPane2Left.png", {48, 25}},
        {":/viewer/topPane2LeftStretch.png", {1, 12}},
    };
    for (const SCase& c : lstCases)
    {
        const QPixmap pixmap(QLatin1String(c.pszPath));
        // A path that is not in the resources gives a null pixmap and no other sign, so both this
        // and the size are checked. The path is part of the message, as many rows share a size.
        EXPECT_FALSE(pixmap.isNull()) << c.pszPath;
        EXPECT_EQ(pixmap.size(), c.size) << c.pszPath;
    }
    // A picture missing from the resources leaves its button working, without an icon.
    QToolButton* pButton = child<QToolButton>("toolButton_image_zoomFit");
    pButton->setIcon(QIcon(QStringLiteral(":/viewer/noSuchPicture.png")));
    int nClicks = 0;
    QObject::connect(pButton, &QToolButton::clicked, [&] { ++nClicks; });
    // click() runs the connected function before it returns, so the count can be checked at once
    // without an event loop.
    pButton->click();
    EXPECT_EQ(nClicks, 1);
    // Grabbing makes the button paint itself with the icon that could not be loaded, which covers
    // the drawing as well as the click.
    EXPECT_FALSE(pButton->grab().isNull());
}

TEST_F(ViewerFormTest, CarrierStyleSheetStylesNothing)
{
    const QString strSheet = m_pCarrier->styleSheet();
    EXPECT_TRUE(strSheet.startsWith(QStringLiteral("QMenuBar")));
    EXPECT_TRUE(strSheet.contains(QStringLiteral("/*")));
    // The sheet opens a comment that it never closes, so the rules after that point are part of
    // the comment. The comparison of the two menus below shows the effect.
    EXPECT_FALSE(strSheet.contains(QStringLiteral("*/")));
    // Draws a menu into an image without opening it. As a child of pParent the menu comes under
    // that widget's style sheet, so any rule in force there would change the picture.
    auto menuGrab = [](QWidget* pParent)
    {
        QMenu menu(pParent);
        menu.addAction(QStringLiteral("Первый"));
        menu.addSeparator();
        // The separator above and this checkable entry are drawn by different parts of the style
        // than a plain entry, so rules for those would show too.
        menu.addAction(QStringLiteral("Второй"))->setCheckable(true);
        // A style sheet is applied when a widget is polished, which normally happens on showing.
        // The menu is never shown, so it is polished here, before its size is asked for.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        return menu.grab().toImage();
    };
    QFrame plain;
    // The other menu hangs on a frame without a sheet. The images must agree in each pixel, so
    // both have to be drawn with the same entries and the same style.
    EXPECT_EQ(menuGrab(m_pCarrier.get()), menuGrab(&plain));
}

// The surface is laid over a window of known colour so that the mixed colour can be worked out.
// The second half counts the paint events to find out when a new tint appears.
TEST_F(ViewerFormTest, ColorSurfaceTintsOverItsDarkBase)
{
    QWidget black;
    // Without this flag the window would not fill its area from the palette, and the black behind
    // the surface would not be certain.
    black.setAutoFillBackground(true);
    QPalette pal = black.palette();
    pal.setColor(QPalette::Window, Qt::black);
    black.setPalette(pal);
    black.resize(100, 60);
    // The surface is created before its parent is shown, so it appears with the parent and needs
    // no show() of its own.
    CColorSurface* pSurface = new CColorSurface(&black);
    pSurface->setGeometry(0, 0, 100, 60);
    EXPECT_EQ(pSurface->color(), QColor(72, 99, 146, 133));
    const QColor c = black.grab().toImage().pixelColor(50, 30);
    // The tint has an alpha of 133 and black adds nothing: 72 x 133 / 255 = 37.6, 99 x 133 / 255 =
    // 51.6 and 146 x 133 / 255 = 76.2. The tolerance of 1 allows for rounding in the blending.
    EXPECT_NEAR(c.red(), 38, 1);
    EXPECT_NEAR(c.green(), 52, 1);
    EXPECT_NEAR(c.blue(), 76, 1);

    // setColor schedules no repaint: the old tint stays until the next one.
    black.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&black));
    // Lets the paint events caused by showing the window pass before the counter is installed, so
    // that they are not taken for the effect of setColor().
    QCoreApplication::processEvents();
    struct CPaints : QObject
    {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++n;
            // Returning false lets the event go on to the surface, which still paints itself; the
            // filter only counts.
            return false;
        }
    } paints;
    pSurface->installEventFilter(&paints);
    pSurface->setColor(QColor(255, 0, 0, 255));
    QCoreApplication::processEvents();
    // An update() inside setColor() would have posted a paint, and the events processed just
    // before would have delivered it. A count of 0 therefore means none was asked for, and a
    // caller who wants the new tint at once has to request it.
    EXPECT_EQ(paints.n, 0);
    // repaint() paints before it returns, so exactly one event has been counted by the next line.
    // The count is read before the grab, which makes the surface paint again.
    pSurface->repaint();
    EXPECT_EQ(paints.n, 1);
    // With an alpha of 255 nothing shines through, so the colour is compared exactly and without a
    // tolerance.
    EXPECT_EQ(black.grab().toImage().pixelColor(50, 30), QColor(255, 0, 0));
}

// Draws the three panels in a window of 1280 x 800, once open and once with the top panel rolled
// up. It has no expectations of its own; the images are for looking at.
TEST_F(ViewerFormTest, ScreenshotOfThePanels)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR unset";
    QWidget window;
    window.resize(1280, 800);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(60, 64, 70));
    window.setPalette(pal);
    // The panels leave the carrier and now belong to the window, which destroys them at the end of
    // the test. From here on child() cannot find them, as it searches the carrier, so the lookups
    // below go through the window.
    for (const char* psz : {"panel_bottom", "panel_top_1", "panel_top_2"})
        child(psz)->setParent(&window);
    // The walk starts at the window because the panels are no longer below the carrier. It comes
    // before the texts and the grabs, which therefore use the tuned fonts.
    g_gui_tuneChilds(&window, CSettings::SETTING_WND_VIEWER);
    QWidget* pBottom = window.findChild<QWidget*>(QStringLiteral("panel_bottom"));
    QWidget* pTop1 = window.findChild<QWidget*>(QStringLiteral("panel_top_1"));
    ROLLPANE::CFrame* pTop2 = window.findChild<ROLLPANE::CFrame*>(QStringLiteral("panel_top_2"));
    pTop1->setGeometry(0, 0, 1280, 46);
    pTop2->setGeometry(0, 46, 1280, 90);
    // The panel is 48 high, so its top is at 800 - 48 = 752 and it ends at the lower edge of the
    // window.
    pBottom->setGeometry(0, 800 - 48, 1280, 48);
    window.findChild<QLabel*>(QStringLiteral("label_foto_name"))->setText(QStringLiteral("IMG_0042.JPG"));
    window.findChild<QLabel*>(QStringLiteral("label_tags"))->setText(QStringLiteral("море, закат"));
    window.findChild<QLabel*>(QStringLiteral("label_filename"))->setText(QStringLiteral("/photos/IMG_0042.JPG"));
    window.findChild<QLabel*>(QStringLiteral("label_filesize"))->setText(QStringLiteral("4,2 МБ"));
    window.findChild<QLabel*>(QStringLiteral("label_filedate"))->setText(QStringLiteral("14.07.2026 18:30"));
    // Shows each widget of the bottom panel, so both full-screen buttons appear side by side in
    // the image.
    for (QWidget* p : pBottom->findChildren<QWidget*>())
        p->show();
    grabWidget(&window, QStringLiteral("viewer_panels_expanded"));
    // Created only after the first image, as the open panel needs no animation. From here the roll
    // advances by the steps of the loop.
    CManualTickClock clock;
    pTop2->slot_rollHide();
    // The image must show the end of the roll, so the loop runs until the panel reports that it
    // has stopped, with 100 steps as the limit.
    for (int i = 0; i < 100 && pTop2->isRolling(); ++i)
        advanceAndTick(clock, 30);
    grabWidget(&window, QStringLiteral("viewer_panels_rolled_up"));
}
} // namespace
