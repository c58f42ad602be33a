// The application style: the marked menu bar entry, menu bar heights, the hints, the arrow icons, item text
// and its smoothing by setting 16, scroll bars drawn as Fusion draws them.

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CStyle.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
// These tests render small images through CVistaStyle and compare them with expected colours, icon
// resources or a freshly created Fusion style. The helpers below build a menu option, paint it on
// a white image and count matching pixels, so most checks are thresholds or zero counts instead of
// stored pictures. The fixture prepares the settings services and switches the smoothing setting
// on before each test, because drawn item text depends on it. That setting lives in the CSettings
// singleton, so a test that changes it relies on the next SetUp to put it back.
const QColor c_green(33, 107, 0);

// The colour group goes into the option's palette and is what separates an active entry from an
// inactive one here; State_Enabled stays set for both.
QStyleOptionMenuItem menuItem(const QString& strText, QPalette::ColorGroup group, const QRect& rc)
{
    QStyleOptionMenuItem option;
    option.rect = rc;
    option.text = strText;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.state = QStyle::State_Enabled;
    option.palette = QApplication::palette();
    option.palette.setCurrentColorGroup(group);
    option.fontMetrics = QFontMetrics(QApplication::font());
    option.font = QApplication::font();
    return option;
}

QImage drawItem(const QStyle& style, const QStyleOptionMenuItem& option)
{
    // Only the size of the option's rectangle reaches the image, so callers pass rectangles that
    // start at (0, 0); another origin would move the item partly out of the picture.
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_MenuBarItem, &option, &painter);
    return image;
}

// Only exact matches count, alpha aside: smoothed glyph edges blend with the background and are
// missed, which is why callers expect "more than 20" and not an exact number. The rectangle must
// lie inside the image. QRect's right() and bottom() are inclusive: QRect(20, 0, 180, 20) ends at
// column 199.
int countColour(const QImage& image, const QColor& colour, const QRect& rc)
{
    int n = 0;
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++n;
    return n;
}

// Pixels darker than mid-grey (the text), outside a rectangle to skip.
int darkPixels(const QImage& image, const QRect& rcSkip)
{
    // qGray weighs red, green and blue as 11, 16 and 5 parts of 32, so the marked green (33, 107,
    // 0) gives 64 and counts as dark, just like black text.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!rcSkip.contains(x, y) && qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}
} // namespace

class CStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws with
        // unprepared settings. The setting can only be written after this call.
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        CSettings::getInstance().setValue(CSettings::SETTING_CLEARTYPE, QString(), true);
    }
    CVistaStyle style;
};

TEST_F(CStyleTest, TheMarkedEntryIsGreenWithTheIconAndNoMark)
{
    const QRect rc(0, 0, 200, 20);
    // Converted to the format drawItem paints in, so that raw pixel values can be compared
    // directly.
    const QImage icon = QImage(":/contextmenu/context_import.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    const QImage active = drawItem(style, menuItem("!Добавить фотографии", QPalette::Active, rc));
    // Counting starts at column 20, beyond the icon, whose last column is 3 + 16 - 1 = 18.
    EXPECT_GT(countColour(active, c_green, QRect(20, 0, 180, 20)), 20);
    // the icon, vertically centred and 3 pixels from the left edge
    const QRect rcIcon(3, 2, 16, 16);
    // Only fully opaque icon pixels are compared, since translucent ones mix with whatever lies
    // behind them. The top of 2 is (20 - 16) / 2.
    int nIconMatches = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qAlpha(icon.pixel(x, y)) == 255 &&
                active.pixel(rcIcon.left() + x, rcIcon.top() + y) == icon.pixel(x, y))
                ++nIconMatches;
    EXPECT_GT(nIconMatches, 100);

    // inactive: the palette's normal colour, the icon still there
    const QImage inactive = drawItem(style, menuItem("!Добавить фотографии", QPalette::Inactive, rc));
    EXPECT_EQ(countColour(inactive, c_green, QRect(20, 0, 180, 20)), 0);
    // The whole icon square must match, background included, so the colour group may change
    // nothing but the text.
    EXPECT_EQ(inactive.copy(rcIcon), active.copy(rcIcon));

    // "!" alone: spaces and the icon, no text
    const QImage alone = drawItem(style, menuItem("!", QPalette::Active, rc));
    // The first 22 columns hold the icon and are skipped; one dark pixel to the right of them
    // would mean the mark itself was painted.
    EXPECT_EQ(darkPixels(alone, QRect(0, 0, 22, 20)), 0);
    EXPECT_EQ(countColour(alone, c_green, QRect(22, 0, 178, 20)), 0);
}

TEST_F(CStyleTest, TheMarkIsReplacedBySpacesFilling16Pixels)
{
    const QFontMetrics metrics(QApplication::font());
    // The lower bound of 1 keeps the divisions below from dividing by zero with a font whose space
    // has no width.
    const int nSpace = qMax(1, metrics.horizontalAdvance(' '));
    // The division rounds down: a 5 pixel space gives 16 / 5 = 3 spaces covering 15 pixels. At
    // least two are demanded so that replacing the mark by a single space could not pass.
    ASSERT_GT(16 / nSpace, 1);
    EXPECT_EQ(CAppStyle::markedEntryText("!Добавить", metrics), QString(16 / nSpace, ' ') + "Добавить");
    EXPECT_EQ(CAppStyle::markedEntryText("!", metrics), QString(16 / nSpace, ' '));
}

TEST_F(CStyleTest, MenuBarItemsTakeTheMenuHeightAndTheMarkedOneIsWider)
{
    // QStyleFactory::create hands over ownership, hence the unique_ptr. Fusion supplies the
    // reference widths, which depend on the platform's fonts.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    const QSize szContents(80, 14);
    // "a!b" shows that only a leading mark counts, and "!" that the mark needs no text after it.
    for (const char* szText : {"!Добавить фотографии", "Файл", "a!b", "!"})
    {
        const QStyleOptionMenuItem option = menuItem(szText, QPalette::Active, QRect(0, 0, 80, 20));
        const QSize szBase = fusion->sizeFromContents(QStyle::CT_MenuBarItem, &option, szContents);
        const QSize szOurs = style.sizeFromContents(QStyle::CT_MenuBarItem, &option, szContents);
        EXPECT_EQ(szOurs.height(), 20) << szText;
        // Comparing the first byte is enough for the Cyrillic text too: in UTF-8 no byte of a
        // multi-byte character equals '!'.
        EXPECT_EQ(szOurs.width(), szBase.width() + (szText[0] == '!' ? 18 : 0)) << szText;
    }
    QStyleOption option;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuBar, &option, QSize(300, 10)).height(), 22);
    int nHeight = 5;
    // The height is both returned and written through the argument; starting from 5 proves that
    // the variable is really overwritten.
    EXPECT_EQ(getMenuBarHeight(nHeight), 20);
    EXPECT_EQ(nHeight, 20);

    // a real menu bar in the style
    QMenuBar bar;
    // QWidget::setStyle takes no ownership. The style is a fixture member and so outlives this
    // local bar.
    bar.setStyle(&style);
    bar.addAction("!Добавить фотографии");
    bar.addAction("Файл");
    EXPECT_EQ(bar.sizeHint().height(), 22);
    EXPECT_EQ(bar.actionGeometry(bar.actions()[0]).height(), 20);
}

TEST_F(CStyleTest, HintsIconsAndTheDropIndicator)
{
    EXPECT_EQ(style.styleHint(QStyle::SH_Menu_Scrollable), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
    QWidget widget;
    QStyleOption option;
    for (auto [pixmap, szPath] : {std::pair{QStyle::SP_ArrowLeft, ":/general/bntArrowLeft.png"},
                                  {QStyle::SP_ArrowRight, ":/general/bntArrowRight.png"}})
    {
        const QImage expected = QImage(szPath).convertToFormat(QImage::Format_ARGB32);
        // The icons are requested below at exactly this size, so no scaling can alter the compared
        // pixels.
        ASSERT_EQ(expected.size(), QSize(4, 7));
        // Option and widget are optional arguments; all three forms of the call must give the same
        // picture.
        for (const QIcon& icon : {style.standardIcon(pixmap), style.standardIcon(pixmap, &option),
                                  style.standardIcon(pixmap, &option, &widget)})
            EXPECT_EQ(icon.pixmap(QSize(4, 7)).toImage().convertToFormat(QImage::Format_ARGB32), expected) << szPath;
    }
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    option.rect = QRect(0, 0, 20, 20);
    // The image starts fully transparent and must end so: the style paints no drop indicator at
    // all.
    style.drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter);
    painter.end();
    QImage empty(20, 20, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    EXPECT_EQ(image, empty);
}

TEST_F(CStyleTest, EmptyTextDrawsNothingAndKeepsThePen)
{
    QImage image(50, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Red and 3 wide, so a pen left behind by the text drawing would differ from it.
    const QPen pen(Qt::red, 3);
    painter.setPen(pen);
    style.drawItemText(&painter, image.rect(), Qt::AlignLeft, QApplication::palette(), true, QString(),
                       QPalette::WindowText);
    EXPECT_EQ(painter.pen(), pen);
    style.drawItemText(&painter, image.rect(), Qt::AlignLeft, QApplication::palette(), true, "text",
                       QPalette::WindowText);
    EXPECT_EQ(painter.pen(), pen); // given back after drawing
}

TEST_F(CStyleTest, SmoothingFollowsSetting16)
{
    const QString strFamily = tz::test::loadTestFont();
    // Draws black text on white with the setting as given and returns the number of distinct pixel
    // values. Unsmoothed text yields just the 2 values black and white; smoothing adds the shades
    // between them.
    auto levels = [&](bool bClearType)
    {
        CSettings::getInstance().setValue(CSettings::SETTING_CLEARTYPE, QString(), bClearType);
        QImage image(120, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(strFamily.isEmpty() ? QApplication::font().family() : strFamily);
        font.setPixelSize(16);
        // The font asks for smoothing in both runs, so a result without grey levels has to come
        // from the setting.
        font.setStyleStrategy(QFont::PreferAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        style.drawItemText(&painter, image.rect(), Qt::AlignCenter, QApplication::palette(), true, "Smooth?");
        // Read after the call, because the style leaves the hint on the caller's painter.
        EXPECT_EQ(painter.testRenderHint(QPainter::TextAntialiasing), bClearType);
        painter.end();
        QSet<QRgb> setLevels;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                setLevels.insert(image.pixel(x, y));
        return setLevels.size();
    };
    EXPECT_EQ(levels(false), 2);
    EXPECT_GT(levels(true), 2);
}

// Drawn band by band, a vertical scroll bar keeps Fusion's pixels: every part, every state, a painter that
// already clips (its clip kept afterwards), a moved painter, and a real bar of a widget.
TEST_F(CStyleTest, ScrollBarsLookAsFusionDrawsThem)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    struct SCase
    {
        Qt::Orientation eOrientation;
        QSize size;
        int nValue;
        QStyle::State state;
        QStyle::SubControls active;
        bool bClip;
        QPointF ptOrigin;
        // The pixel ratio comes last with a default, so that the cases drawn at normal scale can
        // leave it out.
        qreal dRatio = 1;
    };
    const QStyle::State enabled = QStyle::State_Enabled;
    const SCase cases[] = {
        {Qt::Vertical, {15, 600}, 0, enabled, QStyle::SC_None, false, {}},
        {Qt::Vertical, {15, 600}, 50, enabled | QStyle::State_MouseOver, QStyle::SC_ScrollBarSlider, false, {}},
        {Qt::Vertical, {15, 600}, 100, enabled | QStyle::State_Sunken, QStyle::SC_ScrollBarAddLine, false, {}},
        {Qt::Vertical, {15, 600}, 30, QStyle::State_None, QStyle::SC_None, false, {}},
        {Qt::Vertical, {17, 65}, 10, enabled, QStyle::SC_None, false, {}},
        {Qt::Vertical, {15, 97}, 70, enabled, QStyle::SC_ScrollBarSubPage, false, {}},
        {Qt::Vertical, {15, 1001}, 99, enabled, QStyle::SC_None, true, {}},
        {Qt::Vertical, {15, 600}, 40, enabled, QStyle::SC_None, false, {7, 33}},
        {Qt::Horizontal, {600, 15}, 40, enabled, QStyle::SC_None, false, {}},
        // A picture of twice the pixels; a fractional scale and a fractional shift are drawn in one piece.
        {Qt::Vertical, {15, 600}, 60, enabled | QStyle::State_MouseOver, QStyle::SC_ScrollBarSlider, false, {}, 2},
        {Qt::Vertical, {15, 600}, 60, enabled, QStyle::SC_None, false, {}, 1.25},
        {Qt::Vertical, {15, 600}, 20, enabled, QStyle::SC_None, false, {0.5, 3.5}},
    };
    for (const SCase& c : cases)
    {
        QStyleOptionSlider option;
        option.rect = QRect(QPoint(0, 0), c.size);
        option.orientation = c.eOrientation;
        // The orientation is told twice, as a field and as a state flag; both have to agree for a
        // horizontal bar.
        option.state = c.state | (c.eOrientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
        option.minimum = 0;
        option.maximum = 100;
        option.sliderPosition = option.sliderValue = c.nValue;
        option.pageStep = 20;
        option.singleStep = 1;
        option.subControls = QStyle::SC_All;
        option.activeSubControls = c.active;
        option.palette = QApplication::palette();
        // Two separate bands with a gap, to test a clip that is no plain rectangle. For the 1001
        // high case they are rows 0 to 332 and 500 to 749.
        const QRegion rgnClip = QRegion(0, 0, c.size.width(), c.size.height() / 3) +
                                QRegion(0, c.size.height() / 2, c.size.width(), c.size.height() / 4);
        const auto draw = [&](const QStyle& drawing)
        {
            // The shift is rounded up and added so that a moved bar still fits: (0.5, 3.5) turns
            // 15x600 into 16x604.
            const QSizeF szLogical = QSizeF(c.size) + QSizeF(std::ceil(c.ptOrigin.x()), std::ceil(c.ptOrigin.y()));
            QImage image((szLogical * c.dRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
            // The ratio has to be set before the painter opens on the image, since the painter
            // takes its scale from there. At 1.25 the 15x600 bar fills 19x750 pixels.
            image.setDevicePixelRatio(c.dRatio);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(c.ptOrigin);
            if (c.bClip)
                painter.setClipRegion(rgnClip);
            drawing.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter);
            EXPECT_EQ(painter.hasClipping(), c.bClip);
            if (c.bClip)
            {
                EXPECT_EQ(painter.clipRegion(), rgnClip);
            }
            painter.end();
            return image;
        };
        const QImage ours = draw(style);
        const QImage expected = draw(*fusion);
        ASSERT_EQ(ours.size(), expected.size());
        // Inside the painter's clip (Fusion itself draws some edges beyond one), every pixel the same.
        int nDiffering = 0;
        // The clip region is in logical coordinates and is tested here against pixels. That holds
        // because the one clipped case has ratio 1 and no shift.
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                if ((!c.bClip || rgnClip.contains(QPoint(x, y))) && ours.pixel(x, y) != expected.pixel(x, y))
                    ++nDiffering;
        EXPECT_EQ(nDiffering, 0) << c.size.width() << "x" << c.size.height() << " at " << c.nValue << " ratio "
                                 << c.dRatio;
        if (c.bClip)
        {
            // Nothing of ours outside it.
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x)
                    if (!rgnClip.contains(QPoint(x, y)) && ours.pixel(x, y) != qRgb(255, 255, 255))
                        ++nDiffering;
            EXPECT_EQ(nDiffering, 0);
        }
    }

    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 2000);
    bar.setPageStep(580);
    bar.setValue(777);
    bar.resize(15, 600);
    bar.setStyle(fusion.get());
    const QImage expected = bar.grab().toImage();
    // The same widget is grabbed twice with range, value and size untouched, so the style is the
    // only difference between the two pictures.
    bar.setStyle(&style);
    EXPECT_EQ(bar.grab().toImage(), expected);
}

TEST(CStyleToolsTest, OffsetsPlaceOneSizeInAnother)
{
    // The free space is 40 - 10 = 30 across and 20 - 10 = 10 down: none of it for left and top,
    // half for the centre, all of it for right and bottom.
    struct
    {
        int alignment;
        double dx, dy;
    } cases[] = {
        {Qt::AlignLeft | Qt::AlignTop, 0, 0}, {Qt::AlignCenter, 15, 5}, {Qt::AlignRight | Qt::AlignBottom, 30, 10}};
    for (const auto& c : cases)
    {
        // Starting at -1 shows that both outputs are written even where the expected offset is 0.
        double dx = -1, dy = -1;
        getOffsets(QSize(10, 10), QSize(40, 20), c.alignment, dx, dy);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
    QPixmap source(40, 20);
    source.fill(Qt::blue);
    const QPixmap resized = g_resizePixmap(source, QSize(10, 5));
    EXPECT_EQ(resized.size(), QSize(10, 5));
    EXPECT_EQ(resized.toImage().pixelColor(5, 2), QColor(Qt::blue));
}
