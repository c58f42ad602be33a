// The text filter: the text kinds from the catalogue, the layout rules, the shadow's aperture, picture and
// offset, drawing with transparency, the view and the applied result alike, dragging with its snaps and
// cursors, the size change, and a picture that cannot be had.

#include <QFontMetrics>
#include <QGraphicsView>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>

#include <opencv2/imgproc.hpp>

#include "CImageProcessor.h"
#include "Creative/CTextFilter.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

// The same id is returned by the fixture's command() and passed to the filters that the shadow
// test constructs directly, so both are set up as one kind of filter.
const QLM::CMD_IDS c_eText = QLM::CMD_IDS(1022);

// Converts a moment to file time by scaling whole seconds since 1970 to file time ticks and then
// adding the file time of the Unix epoch. Fractions of a second are dropped. The caller's time
// spec matters: the one use here passes UTC.
qint64 fileTimeOf(const QDateTime& time)
{
    return time.toSecsSinceEpoch() * c_nFileTimeTicksPerSecond + c_nUnixEpochFileTime;
}

// Sets TZ for the scope.
class CZone
{
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may be invalid afterwards. The environment belongs to the whole process, so scopes must not
    // run side by side on several threads.
    explicit CZone(const char* szZone)
    {
        const char* szOld = std::getenv("TZ");
        // Remembered apart from the string, so that a TZ that was set but empty is told from one
        // that was not set at all.
        m_bHad = szOld != nullptr;
        if (szOld)
            m_strOld = szOld;
        setenv("TZ", szZone, 1);
        // The C library reads TZ into its own state here; changing the variable alone is not
        // certain to reach every local time function.
        tzset();
    }
    ~CZone()
    {
        // A variable that did not exist is removed again rather than left empty, since an empty TZ
        // has a meaning of its own.
        if (m_bHad)
            setenv("TZ", m_strOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_bHad = false;
    std::string m_strOld;
};

// The 8-bit pixels of two images of one size that differ (the rows' padding aside).
int differingBytes(const QImage& a, const QImage& b)
{
    // The answer -1 differs from the 0 that callers expect, so a wrong size or depth fails the
    // comparison instead of reading past a row.
    if (a.size() != b.size() || a.depth() != 8 || b.depth() != 8)
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.constScanLine(y)[x] != b.constScanLine(y)[x];
    return n;
}

// The largest difference in red, green or blue, with alpha left out. For (10, 20, 30) and (11, 18,
// 30) the differences are 1, 2 and 0, so the distance is 2.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The base template is told which filter is under test through command(), and the tests reach that
// filter as m_pFilter. State is set only through the filter's own setters, so each test must lay
// out the text before it measures or draws.
class TextFilterTest : public tz::test::CPanelTest<CTextFilter>
{
protected:
    QLM::CMD_IDS command() const override { return c_eText; }

    // The filter on a picture of that size, margins and snap as for 2816 x 1880, the text laid out in the
    // test font at size 100 with no shadow.
    void lay(const QString& strText, const QSize& size = QSize(2816, 1880))
    {
        m_pFilter->setImageSize(size);
        m_pFilter->setMargins(30, 30, 50);
        // A test that wants a shadow has to call setShadow after lay(), or it is switched off
        // again here.
        m_pFilter->setShadow(false, 0, 0, 0);
        m_pFilter->setStyle(QFont(tz::test::loadTestFont()), 100, false, false, false);
        m_pFilter->setTextForTest(strText);
    }
};
} // namespace

TEST_F(TextFilterTest, TextKindsComeFromTheCatalogue)
{
    const QString strName = QStringLiteral("Летний вечер.jpg");
    catalog().addImage(2, strName, m_oDir.filePath(strName), c_nFolder);
    // This moment is 20:21:07 on the same day in Vladivostok, ten hours ahead, so the expected
    // date is 14.07.2019 in both zones of the table.
    const qint64 nTaken = fileTimeOf(QDateTime(QDate(2019, 7, 14), QTime(10, 21, 7), Qt::UTC));
    catalog().setImageMetadata(2, QLM::MF_DATE_TAKEN, QString::number(nTaken));
    catalog().setImageMetadata(2, QLM::MF_DESCRIPTION, QStringLiteral("Закат над рекой"));
    catalog().addImage(3, QStringLiteral("b.png"), m_oDir.filePath(QStringLiteral("b.png")), c_nFolder);
    // An empty date stands for a picture without one. The expected text for it is 01.01.1601, the
    // day on which file time counts from zero.
    catalog().setImageMetadata(3, QLM::MF_DATE_TAKEN, QString());
    ImageItemContainer dated = provider().imageItem(2);
    ImageItemContainer undated = provider().imageItem(3);

    struct SCase
    {
        const char* szZone;
        ImageItemContainer item;
        int nKind;
        QString strText;
    };
    // Kinds 1 and 4 both expect the file's name, and kind 3 expects an empty text. The zone is
    // part of the row because the date is the one text that could depend on it.
    const SCase cases[] = {
        {"UTC", dated, 0, QStringLiteral("14.07.2019")},
        {"Asia/Vladivostok", dated, 0, QStringLiteral("14.07.2019")},
        {"UTC", dated, 1, strName},
        {"UTC", dated, 2, QStringLiteral("Закат над рекой")},
        {"UTC", dated, 3, QString()},
        {"UTC", dated, 4, strName},
        {"UTC", undated, 0, QStringLiteral("01.01.1601")},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(QStringLiteral("%1 kind %2").arg(QString::fromLatin1(c.szZone)).arg(c.nKind).toStdString());
        CZone zone(c.szZone);
        m_pFilter->setImages({c.item});
        m_pFilter->setItemIndex(0);
        // A marker text is put in first, so a row passes only if updateText() really replaces it;
        // kind 3 must even replace it with nothing.
        m_pFilter->setTextForTest(QStringLiteral("до"));
        m_pFilter->setTextType(c.nKind);
        m_pFilter->updateText();
        EXPECT_EQ(m_pFilter->text(), c.strText);
    }
    // An index outside the list leaves the text as it was.
    m_pFilter->setTextForTest(QStringLiteral("прежний"));
    m_pFilter->setTextType(1);
    // The list holds one picture, so -1 and 1 are the nearest indexes outside it on either side.
    // With kind 1 a valid index would have given the name b.png.
    for (const int nIndex : {-1, 1})
    {
        m_pFilter->setItemIndex(nIndex);
        m_pFilter->updateText();
        EXPECT_EQ(m_pFilter->text(), QStringLiteral("прежний")) << nIndex;
    }
}

// The expected boxes are computed with QFontMetrics in the test itself: the width comes from the
// ink alone, while the height is measured with a digit 1 appended, so a text of low letters still
// gets at least a digit's height.
TEST(TextLayoutTest, BoxFollowsTheMetricsAndTheFamilyRules)
{
    const QString strFamily = tz::test::loadTestFont();
    ASSERT_FALSE(strFamily.isEmpty());
    QFont font(strFamily);
    font.setPixelSize(100);
    const QFontMetrics fm(font);
    for (const QString& strText : {QStringLiteral("14.07.2019"), QStringLiteral("Ягода"), QStringLiteral("")})
    {
        SCOPED_TRACE(strText.toStdString());
        const CTextFilter::SLayout layout = CTextFilter::layoutOf(font, strText);
        // The ink may start right or left of the pen position. Its x is the left bearing, which
        // the drawing code subtracts so that the ink, not the pen, starts at the box's edge.
        const QRect ink = fm.tightBoundingRect(strText);
        EXPECT_EQ(layout.iLeftBearing, ink.x());
        EXPECT_EQ(layout.szText.width(), ink.width());
        EXPECT_EQ(layout.szText.height(),
                  ink.height() == 0 ? fm.height() : fm.boundingRect(strText + QStringLiteral("1")).height());
        EXPECT_EQ(layout.iDescent, fm.descent());
    }
    // A blank text has no ink: the font's height.
    EXPECT_EQ(CTextFilter::layoutOf(font, QStringLiteral("   ")).szText.height(), fm.height());

    // The two special families, by name alone, whatever font stands in for them.
    struct SRule
    {
        const char* szFamily;
        // The width is then the advance of the text with a 1 appended, not the width of its ink.
        bool bAdvanceWidth;
        // The height and the descent are then measured in the family Cambria at the same pixel
        // size, while the width still comes from the font asked for.
        bool bCambriaHeight;
    };
    // "Minion" is here to show that the whole family name has to match: it shares its beginning
    // with "Minion Pro" but follows the ordinary rules.
    const SRule rules[] = {{"Minion Pro", true, false}, {"Cambria Math", false, true}, {"Minion", false, false}};
    const QString strText = QStringLiteral("14.07.2019");
    for (const SRule& r : rules)
    {
        SCOPED_TRACE(r.szFamily);
        QFont special(QString::fromLatin1(r.szFamily));
        special.setPixelSize(80);
        const QFontMetrics sm(special);
        const CTextFilter::SLayout layout = CTextFilter::layoutOf(special, strText);
        EXPECT_EQ(layout.szText.width(), r.bAdvanceWidth ? sm.horizontalAdvance(strText + QStringLiteral("1"))
                                                         : sm.tightBoundingRect(strText).width());
        // Only the family changes in the copy. The pixel size of 80 is carried over, so the two
        // heights are comparable.
        QFont cambria(special);
        cambria.setFamily(QStringLiteral("Cambria"));
        const QFontMetrics cm(r.bCambriaHeight ? cambria : special);
        EXPECT_EQ(layout.szText.height(), cm.boundingRect(strText + QStringLiteral("1")).height());
        EXPECT_EQ(layout.iDescent, cm.descent());
    }
}

TEST_F(TextFilterTest, ShadowApertureSizeAndPicture)
{
    struct SKernel
    {
        int nSoft;
        int nSize;
        int k;
    };
    // Each expected aperture is odd, as GaussianBlur requires, and softness 0 gives 1, an aperture
    // that leaves the mask as it is. Softness and font size both count: 75 at size 100 gives 13,
    // and 100 at size 256 gives 41.
    for (const SKernel& c : {SKernel{0, 100, 1}, SKernel{75, 100, 13}, SKernel{100, 256, 41}, SKernel{50, 100, 9}})
        EXPECT_EQ(CTextFilter::shadowKernel(c.nSoft, c.nSize), c.k) << c.nSoft << " " << c.nSize;

    lay(QStringLiteral("14.07.2019"));
    m_pFilter->setShadow(true, 2, 75, 315);
    const QImage shadow = m_pFilter->shadowImage();
    const QSize box = m_pFilter->textSize();
    // The shadow exceeds the text box by the whole aperture in both directions, here 13 pixels,
    // which gives the blur room to spread.
    ASSERT_EQ(shadow.size(), QSize(box.width() + 13, box.height() + 13));
    int nOpaque = 0, nClear = 0;
    for (int y = 0; y < shadow.height(); ++y)
        for (int x = 0; x < shadow.width(); ++x)
        {
            const QRgb p = shadow.pixel(x, y);
            // The mask drops the alpha byte, so this holds for transparent and opaque pixels
            // alike: coverage lives in alpha and the colour stays zero.
            ASSERT_EQ(p & 0xFFFFFF, 0u) << "black everywhere";
            nOpaque += qAlpha(p) > 200;
            nClear += qAlpha(p) == 0;
        }
    EXPECT_GT(nOpaque, 0) << "the blurred glyphs";
    EXPECT_GT(nClear, 0) << "around them";
    // Softness 0: the glyphs' sharp silhouette, only full or empty coverage far from the edges.
    m_pFilter->setShadow(true, 2, 0, 315);
    // Aperture 1 blurs nothing but still adds its one pixel to each side's length, so the size
    // rule has no special case for a sharp shadow.
    EXPECT_EQ(m_pFilter->shadowImage().size(), QSize(box.width() + 1, box.height() + 1));
}

TEST_F(TextFilterTest, TheKeptGlyphsGiveAFreshFiltersShadow)
{
    // An angle or distance change only moves the shadow; a softness, size, style or text change draws the
    // glyphs anew and blurs them. After every step the shadow is the one a filter laid out afresh with the
    // same choices makes.
    struct SState
    {
        const char* szWhat;
        QString strText;
        int nSize;
        bool bBold;
        int nDistance, nSoft, nAngle;
        // Whether the shadow must be the very image of the step before, not merely one with equal
        // pixels.
        bool bSameShadow;
    };
    const QString strDate = QStringLiteral("14.07.2019");
    // The order matters, since each row is compared with the shadow left by the row above it.
    // Moving a row or putting one in between may change the right value of its last field and of
    // the next row's.
    const SState aSteps[] = {
        {"first", strDate, 100, false, 2, 75, 315, false},
        {"angle", strDate, 100, false, 2, 75, 200, true},
        {"distance", strDate, 100, false, 5, 75, 200, true},
        {"softness 40", strDate, 100, false, 5, 40, 200, false},
        {"softness 100", strDate, 100, false, 5, 100, 200, false},
        {"size 400, aperture 65", strDate, 400, false, 5, 100, 200, false},
        {"softness 90, aperture 57", strDate, 400, false, 5, 90, 200, false},
        {"softness 0", strDate, 400, false, 5, 0, 200, false},
        {"bold", strDate, 400, true, 5, 0, 200, false},
        {"text", QStringLiteral("Ёж 2019"), 400, true, 5, 30, 200, false},
    };
    const QFont font(tz::test::loadTestFont());
    // This hides the fixture's lay(), which would switch the shadow off and works on one filter
    // only. All setters run in every step, even with unchanged values, so the filter must notice
    // that a font, size or text set again is the same one to keep its shadow.
    const auto lay = [&](CTextFilter* pFilter, const SState& state)
    {
        pFilter->setImageSize(QSize(2816, 1880));
        pFilter->setStyle(font, state.nSize, state.bBold, false, false);
        pFilter->setTextForTest(state.strText);
        pFilter->setShadow(true, state.nDistance, state.nSoft, state.nAngle);
    };
    // Zero is the cache key of a null image, so the first step cannot match it.
    qint64 nBefore = 0;
    for (const SState& step : aSteps)
    {
        SCOPED_TRACE(step.szWhat);
        lay(m_pFilter.getIface(), step);
        // A new filter for each step has no earlier shadow to reuse, so its result shows what the
        // current choices alone produce.
        CTextFilter fresh(c_eText, nullptr);
        lay(&fresh, step);
        const QImage shadow = m_pFilter->shadowImage();
        ASSERT_FALSE(shadow.isNull());
        // For size 400 and softness 100 the aperture is 65, so the shadow is 65 pixels wider and
        // higher than the text box.
        EXPECT_EQ(shadow.size(),
                  m_pFilter->textSize() + QSize(1, 1) * CTextFilter::shadowKernel(step.nSoft, step.nSize));
        EXPECT_EQ(shadow, fresh.shadowImage());
        EXPECT_EQ(m_pFilter->currentShadowOffset(), fresh.currentShadowOffset());
        // A QImage copy keeps its cache key as long as neither side is modified. Equal keys
        // therefore mean the stored image was handed out again, while a redrawn image gets a new
        // key even if its pixels are the same.
        EXPECT_EQ(shadow.cacheKey() == nBefore, step.bSameShadow);
        nBefore = shadow.cacheKey();
    }
}

TEST_F(TextFilterTest, ShadowAndLayerAreTheTextDrawnThePlainWay)
{
    // The plain way: the glyphs drawn by drawText white on opaque black into the shadow's size and their
    // blue bytes blurred by one GaussianBlur of the whole mask; the layer the shadow drawn on a clear
    // ground and the text drawn over it. The filter fills large glyphs run by run and blurs only the rows
    // the ink reaches: every byte must be the plain way's, over fonts with quadratic and cubic outlines,
    // glyphs that overlap or join, styles, scripts in both directions, translucent colours, the decoration and the
    // small sizes and characters that Qt draws otherwise.
    struct SCase
    {
        const char* szFamily; // null: the test font
        int nSize;
        bool bBold, bItalic, bStrikeOut;
        const char* szText;
        int nSoft; // -1: no shadow
        int nAngle;
        QColor color;
    };
    const SCase aCases[] = {
        {nullptr, 256, false, false, false, "14.07.2019", 100, 315, QColor(255, 255, 255)},
        {nullptr, 100, false, false, false, "14.07.2019", 75, 315, QColor(255, 255, 255)},
        // Sizes whose glyphs drawn a whole number of pixels apart differ by more than the shift: the mask is
        // drawn where the shadow's aperture puts the text, never cut from glyphs drawn elsewhere.
        {nullptr, 241, false, false, false, "14.07.2019", 100, 315, QColor(255, 255, 255)},
        {nullptr, 127, false, false, false, "14.07.2019", 100, 315, QColor(255, 255, 255)},
        {nullptr, 240, false, false, false, "14.07.2019", 10, 315, QColor(255, 255, 255)},
        {nullptr, 255, true, false, false, "Ёж 2019", 40, 135, QColor(200, 30, 30, 128)},
        {"Liberation Serif", 180, false, true, false, "AVAWAY Tea ffi", 60, 225, QColor(10, 200, 90)},
        {"Z003", 150, false, false, false, "Wolf & Fox", 50, 45, QColor(255, 255, 255)},
        {"Nimbus Sans", 120, true, true, false, "abc שלום 123", 30, 315, QColor(0, 0, 255, 200)},
        {nullptr, 160, false, false, false, "مرحبا بالعالم", 50, 315, QColor(255, 255, 255)},
        {nullptr, 200, false, false, true, "14.07.2019", 75, 315, QColor(255, 255, 255)},
        {nullptr, 40, false, false, false, "14.07.2019", 75, 315, QColor(255, 255, 0)},
        {nullptr, 150, false, false, false, "a\tb", 20, 315, QColor(255, 255, 255)},
        {nullptr, 120, false, false, false, "IMG_0042.JPG", 0, 315, QColor(255, 255, 255)},
        {nullptr, 300, false, false, false, "IMG_0042.JPG", -1, 315, QColor(120, 60, 250)},
    };
    for (const SCase& c : aCases)
    {
        const QString strText = QString::fromUtf8(c.szText);
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QString::fromLatin1(c.szFamily ? c.szFamily : "test font"))
                         .arg(c.nSize)
                         .arg(strText)
                         .toStdString());
        m_pFilter->setImageSize(QSize(2816, 1880));
        m_pFilter->setStyle(QFont(c.szFamily ? QString::fromLatin1(c.szFamily) : tz::test::loadTestFont()), c.nSize,
                            c.bBold, c.bItalic, c.bStrikeOut);
        m_pFilter->setTextForTest(strText);
        // A row with softness -1 turns the shadow off, and the softness handed over is raised to 0
        // so that no negative value reaches the filter.
        m_pFilter->setShadow(c.nSoft >= 0, 60, std::max(c.nSoft, 0), c.nAngle);
        m_pFilter->setLook(c.color, 0);

        // The block is filled by hand from the filter's public state, so layerOf() gets the same
        // text, font, measures and offset that the plain drawing below uses. Both have to start
        // from one description, or a difference would say nothing about the drawing.
        CTextFilter::SBlock block;
        block.sText = m_pFilter->text();
        block.oFont = m_pFilter->font();
        block.oColor = c.color;
        block.bShadow = m_pFilter->shadowOn();
        block.ptShadowOffset = m_pFilter->currentShadowOffset();
        const CTextFilter::SLayout layout = CTextFilter::layoutOf(block.oFont, block.sText);
        block.szText = layout.szText;
        block.iDescent = layout.iDescent;
        block.iLeftBearing = layout.iLeftBearing;
        // If the hand-made layout and the filter's own box disagreed, the sizes of the mask and of
        // the layer would be wrong from here on, so the test stops.
        ASSERT_EQ(block.szText, m_pFilter->textSize());

        QImage plainShadow;
        if (block.bShadow)
        {
            const int k = CTextFilter::shadowKernel(c.nSoft, c.nSize);
            // The ground is opaque, so white glyphs leave their coverage in the colour bytes: 0
            // outside, 255 inside and values between on the edges.
            QImage mask(block.szText + QSize(k, k), QImage::Format_ARGB32);
            mask.fill(QColor(0, 0, 0, 255));
            {
                QPainter painter(&mask);
                painter.setFont(block.oFont);
                painter.setPen(QColor(255, 255, 255, 255));
                // The ink starts half an aperture from the left, 20 pixels for an aperture of 41;
                // subtracting the bearing puts the ink there and not the pen. The baseline lies
                // one descent above the bottom of the text box, without half an aperture added
                // vertically.
                painter.drawText(QPoint(k / 2 - block.iLeftBearing, block.szText.height() - block.iDescent),
                                 block.sText);
            }
            plainShadow = QImage(mask.size(), QImage::Format_Alpha8);
            for (int y = 0; y < mask.height(); ++y)
                for (int x = 0; x < mask.width(); ++x)
                    plainShadow.scanLine(y)[x] = uchar(qBlue(mask.pixel(x, y)));
            // The matrix owns no pixels: it works directly on the image's memory, so the blur
            // below changes plainShadow itself. The image's own row length has to be passed
            // because QImage pads rows to multiples of four bytes.
            cv::Mat m(plainShadow.height(), plainShadow.width(), CV_8UC1, plainShadow.bits(),
                      size_t(plainShadow.bytesPerLine()));
            // The aperture also serves as the sigma, which makes the weights nearly flat. With k =
            // 41 the outermost weight, 20 pixels out, is still exp(-400 / 3362), about 0.89 of the
            // middle one. Another sigma would change almost every byte near the ink.
            cv::GaussianBlur(m, m, cv::Size(k, k), k, k, cv::BORDER_REPLICATE);
            const QImage shadow = m_pFilter->shadowImage();
            ASSERT_EQ(shadow.format(), QImage::Format_Alpha8);
            EXPECT_EQ(differingBytes(shadow, plainShadow), 0);
            // The layer is built from the filter's own shadow, while the plain layer uses
            // plainShadow. As the two were just compared, a difference in the layers points to the
            // composition rather than the blur.
            block.imgShadow = shadow;
        }

        const QImage layer = CTextFilter::layerOf(block);
        ASSERT_FALSE(layer.isNull());
        // Premultiplied like an ordinary QPainter layer, and started fully clear, so what is
        // compared is the shadow and text alone without any picture below.
        QImage plainLayer(layer.size(), QImage::Format_ARGB32_Premultiplied);
        plainLayer.fill(Qt::transparent);
        {
            QPainter painter(&plainLayer);
            // Whichever part lies further up or left starts at 0. With an offset of (-30, -20) the
            // shadow is drawn at (0, 0) and the text moves 30 right and 20 down; with (30, 20) the
            // text stays at the corner and the shadow moves.
            const QPoint offset = block.ptShadowOffset;
            if (block.bShadow)
                painter.drawImage(QPoint(std::max(offset.x(), 0), std::max(offset.y(), 0)), plainShadow);
            painter.setFont(block.oFont);
            painter.setPen(block.oColor);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // The text comes after the shadow, so it covers it where they overlap. The bearing and
            // descent are subtracted as in the mask, which keeps the glyphs and their shadow
            // aligned.
            painter.drawText(QPoint(std::max(-offset.x(), 0) - block.iLeftBearing,
                                    block.szText.height() + std::max(-offset.y(), 0) - block.iDescent),
                             block.sText);
        }
        int nDiffering = 0;
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                nDiffering += layer.pixel(x, y) != plainLayer.pixel(x, y);
        EXPECT_EQ(nDiffering, 0);
        // An empty or tiny layer would make the pixel comparison pass without comparing glyphs, so
        // a minimum width is required.
        EXPECT_GT(layer.size().width(), 8);
    }
}

TEST(TextShadowBlurTest, TheMaskBlurIsOneGaussianBlurOfTheWholeMask)
{
    // The shadow's blur works only on the rows within the aperture of the ink; its bytes must be those of
    // one GaussianBlur over the whole mask, its edges replicated, wherever the ink lies: on an edge row,
    // apart in the middle, nowhere, everywhere, in a mask smaller than the aperture.
    std::mt19937 random(1022);
    // About half of the pixels become 0 and the others take a second random value from 0 to 255,
    // which mixes empty spots with sharp steps. The generator has a fixed seed and is shared by
    // the rows, so changing their order changes the later masks but keeps runs repeatable.
    const auto noise = [&](QImage& mask, const QRect& rect)
    {
        std::uniform_int_distribution<int> value(0, 255);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                mask.scanLine(y)[x] = uchar(value(random) < 128 ? 0 : value(random));
    };
    struct SMask
    {
        const char* szWhat;
        QSize size;
        int k;
        std::function<void(QImage&)> fnInk;
    };
    // An aperture k reaches k / 2 rows beyond the ink. For the two bands with k = 9 that is 4
    // rows, so rows 34 to 145 stay empty between them. With k = 99 the dot on row 30 reaches 49
    // rows either way and touches all 64, and with k = 3 the dot on row 88 just reaches the last
    // row, 89.
    const SMask aMasks[] = {
        {"ink in the middle rows", QSize(301, 120), 41, [&](QImage& m) { noise(m, QRect(30, 50, 200, 21)); }},
        {"ink on the top row", QSize(97, 60), 13, [&](QImage& m) { noise(m, QRect(0, 0, 97, 1)); }},
        {"ink on the bottom row", QSize(97, 60), 13, [&](QImage& m) { noise(m, QRect(10, 59, 50, 1)); }},
        {"ink on both edge rows, fewer rows than the aperture", QSize(150, 30), 41,
         [&](QImage& m)
         {
             noise(m, QRect(0, 0, 150, 2));
             noise(m, QRect(0, 29, 150, 1));
         }},
        {"two bands of ink far apart", QSize(123, 200), 9,
         [&](QImage& m)
         {
             noise(m, QRect(5, 20, 100, 10));
             noise(m, QRect(5, 150, 100, 10));
         }},
        {"noise everywhere", QSize(203, 77), 9, [&](QImage& m) { noise(m, QRect(0, 0, 203, 77)); }},
        {"one dot, the aperture larger than the mask", QSize(64, 64), 99, [](QImage& m) { m.scanLine(30)[10] = 255; }},
        {"one dot near the bottom", QSize(65, 90), 3, [](QImage& m) { m.scanLine(88)[64] = 200; }},
        {"no ink", QSize(41, 33), 41, [](QImage&) {}},
        {"aperture 1", QSize(55, 21), 1, [&](QImage& m) { noise(m, QRect(0, 3, 55, 10)); }},
    };
    for (const SMask& c : aMasks)
    {
        SCOPED_TRACE(c.szWhat);
        QImage mask(c.size, QImage::Format_Alpha8);
        mask.fill(0);
        c.fnInk(mask);
        // The copy only supplies an image of the right size and format; its pixels are overwritten
        // below.
        QImage plain = mask.copy();
        cv::Mat source(mask.height(), mask.width(), CV_8UC1, mask.bits(), size_t(mask.bytesPerLine()));
        cv::Mat whole;
        // The result goes to a separate matrix, because source shares memory with mask, and
        // blurMask() still needs that mask unblurred.
        cv::GaussianBlur(source, whole, cv::Size(c.k, c.k), c.k, c.k, cv::BORDER_REPLICATE);
        // Rows are copied one at a time since the two row lengths can differ: a row of 301 pixels
        // takes 304 bytes in the QImage, but 301 in the matrix.
        for (int y = 0; y < plain.height(); ++y)
            std::copy(whole.ptr(y), whole.ptr(y) + whole.cols, plain.scanLine(y));
        CTextFilter::blurMask(&mask, c.k);
        EXPECT_EQ(differingBytes(mask, plain), 0);
    }
}

TEST_F(TextFilterTest, ShadowOffsetFollowsTheAngleAndTheBlockGrowsAwayFromTheText)
{
    const QPoint below = CTextFilter::shadowOffset(100, 50, 315);
    EXPECT_GT(below.x(), 0);
    EXPECT_GT(below.y(), 0);
    // The expected shift has a length of 20 at 315 degrees: cos and sin give 14.14 and -14.14, cut
    // to 14 and -14, and the sign of y is turned because image rows grow downwards. The result is
    // (14, 14), below and to the right.
    EXPECT_EQ(below, QPoint(int(std::cos(315 * 3.141592653589793 / 180) * 20.0),
                            -int(std::sin(315 * 3.141592653589793 / 180) * 20.0)));
    // Angles run counterclockwise from the right. At 90 and 270 degrees x must not be negative,
    // nor y at 0 and 180. At 95 degrees x must already be at least one pixel negative after
    // truncation, which takes a length of about 11.5 pixels, since the cosine there is only
    // -0.087.
    for (int nAngle = 0; nAngle < 360; nAngle += 5)
    {
        const QPoint offset = CTextFilter::shadowOffset(250, 100, nAngle);
        EXPECT_EQ(offset.x() < 0, nAngle > 90 && nAngle < 270) << nAngle;
        EXPECT_EQ(offset.y() < 0, nAngle > 0 && nAngle < 180) << nAngle;
    }
    // Drawn with the shadow up left: the text's ink stays where it is without a shadow.
    QImage ground(600, 300, QImage::Format_ARGB32);
    ground.fill(qRgb(40, 40, 40));
    lay(QStringLiteral("HI"));
    m_pFilter->setLook(QColor(255, 255, 255), 0);
    m_pFilter->setTextPos(QPoint(200, 100));
    QImage plain = ground;
    {
        QPainter painter(&plain);
        // The reference is drawn by drawBlock() directly, with only the text's fields filled in
        // and the same position the filter was given.
        CTextFilter::SBlock block;
        block.sText = m_pFilter->text();
        block.oFont = m_pFilter->font();
        block.oColor = QColor(255, 255, 255);
        block.ptText = QPoint(200, 100);
        const CTextFilter::SLayout layout = CTextFilter::layoutOf(block.oFont, block.sText);
        block.szText = layout.szText;
        block.iDescent = layout.iDescent;
        block.iLeftBearing = layout.iLeftBearing;
        CTextFilter::drawBlock(&painter, block);
    }
    // At 135 degrees the cosine is negative and the sine positive, so both parts of the offset
    // come out negative and the block has to grow up and to the left of the text.
    m_pFilter->setShadow(true, 100, 20, 135);
    ASSERT_LT(m_pFilter->currentShadowOffset().x(), 0);
    ASSERT_LT(m_pFilter->currentShadowOffset().y(), 0);
    TIfaceContainer<CFIBitmap> source = bitmapOf(ground);
    TIfaceContainer<CFIBitmap> target = bitmapOf(ground);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect()), QLM::REZ_OK);
    const QImage shadowed = target->toQImage(false);
    int nWhite = 0;
    // Only pure white pixels are compared, where the glyphs cover the ground fully. On the soft
    // edges the shadow below shows through, so those may rightly differ.
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) == qRgb(255, 255, 255))
            {
                ++nWhite;
                EXPECT_EQ(shadowed.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
    // Without this, a reference with no white pixels would pass the loop unchecked.
    EXPECT_GT(nWhite, 100);
    // The shadow lies up left of the text box.
    EXPECT_LT(qRed(shadowed.pixel(200 + m_pFilter->currentShadowOffset().x() + 5, 100 + 20)), 40);
}

TEST_F(TextFilterTest, TransparencyMixesTheWholeBlock)
{
    QImage ground(500, 250, QImage::Format_ARGB32);
    ground.fill(qRgb(200, 100, 0));
    lay(QStringLiteral("HI"));
    // Softness 0 keeps the shadow sharp, so there are fully black pixels to pick out below.
    m_pFilter->setShadow(true, 100, 0, 315);
    m_pFilter->setTextPos(QPoint(100, 60));
    TIfaceContainer<CFIBitmap> source = bitmapOf(ground);

    // The second argument is a transparency, not an opacity: 100 must leave the picture untouched,
    // and 0 draws the text in its full colour.
    m_pFilter->setLook(QColor(0, 0, 255), 100);
    TIfaceContainer<CFIBitmap> hidden = bitmapOf(ground);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), hidden.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(hidden.getIface(), source.getIface()));

    m_pFilter->setLook(QColor(0, 0, 255), 0);
    TIfaceContainer<CFIBitmap> full = bitmapOf(ground);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), full.getIface(), QRect()), QLM::REZ_OK);
    m_pFilter->setLook(QColor(0, 0, 255), 50);
    TIfaceContainer<CFIBitmap> half = bitmapOf(ground);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), half.getIface(), QRect()), QLM::REZ_OK);
    const QImage f = full->toQImage(false), h = half->toQImage(false);
    int nText = 0, nShadow = 0;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
        {
            const QRgb p = f.pixel(x, y);
            // The fully opaque result tells which pixels belong to the text and which to the
            // shadow alone. Mixed edge pixels match neither colour and are skipped.
            const bool bText = p == qRgb(0, 0, 255);
            const bool bShadow = p == qRgb(0, 0, 0);
            if (!bText && !bShadow)
                continue;
            (bText ? nText : nShadow)++;
            // The finished block is mixed with the ground once. Text over (200, 100, 0) at half
            // strength gives (100, 50, 127), even where the shadow lies beneath it. Mixing shadow
            // and text one after the other would darken that spot to (50, 25, 127).
            const QRgb expected = qRgb((qRed(p) + 200) / 2, (qGreen(p) + 100) / 2, (qBlue(p) + 0) / 2);
            // One level of difference is allowed for rounding, such as 255 / 2 becoming 127 or
            // 128.
            ASSERT_LE(channelDistance(h.pixel(x, y), expected), 1) << x << "," << y;
        }
    EXPECT_GT(nText, 50);
    EXPECT_GT(nShadow, 50);
}

TEST_F(TextFilterTest, EmptyTextAppliesNothing)
{
    const QImage image = tz::test::cameraLikeImage(QSize(320, 200));
    ImageItemContainer item = picture(5, image);
    // Kind 3 yields an empty text, so the text stays empty even if it is made anew from the
    // picture while the filter is being applied.
    m_pFilter->setTextType(3);
    lay(QString(), image.size());
    TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> target = bitmapOf(image);
    // An empty text is reported as 1, and so is a null source on the next line, so a caller can
    // tell that nothing was drawn.
    EXPECT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect()), 1);
    EXPECT_EQ(m_pFilter->filter(nullptr, target.getIface(), QRect()), 1);
    // The lambda's scope closes the file before the processor works on the same path.
    const QByteArray before = [&]
    {
        QFile file(item->name(true));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    tz::test::CRecordingFrame frame;
    frame.m_bUndo = true;
    {
        // The inner scope lets go of the processor before the file is read back and compared.
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, m_pFilter.getIface(), &frame), false);
        processor->applyFilterSync();
    }
    QFile after(item->name(true));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // With undo switched on, a picture that is not changed must not leave a backup copy either.
    EXPECT_FALSE(QFile::exists(item->name(true) + QStringLiteral(".original")));
}

TEST_F(TextFilterTest, TheViewAtZoomOneAndTheResultAreTheSamePixels)
{
    const QImage image = tz::test::cameraLikeImage(QSize(640, 420));
    ImageItemContainer item = picture(6, image);
    m_pFilter->setImages({item});
    lay(QStringLiteral("14.07.2019"), image.size());
    m_pFilter->setShadow(true, 30, 75, 315);
    m_pFilter->setLook(QColor(255, 255, 255), 30);
    m_pFilter->setTextPos(QPoint(300, 330));
    // The picture as the view shows it, taken with the same text, shadow and look that filter()
    // then applies.
    const QImage shown = paintOver(image);
    TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> target = bitmapOf(image);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect()), QLM::REZ_OK);
    const QImage applied = target->toQImage(false);
    int nChanged = 0, nDiffering = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            nChanged += applied.pixel(x, y) != image.pixel(x, y);
            // Each channel may differ by one level, since the two paths may round differently; a
            // text shifted by even one pixel would show up as much larger differences.
            nDiffering += channelDistance(applied.pixel(x, y), shown.pixel(x, y)) > 1;
        }
    EXPECT_GT(nChanged, 500);
    EXPECT_EQ(nDiffering, 0);
}

TEST_F(TextFilterTest, DraggingSnapsToTheMarginsUnlessShiftIsHeld)
{
    lay(QStringLiteral("14.07.2019"));
    const QSize box = m_pFilter->textSize();
    const int W = 2816, H = 1880;
    struct SDrop
    {
        const char* szName;
        QPoint drop;
        bool bShift;
        QPoint expected;
    };
    const int w = box.width(), h = box.height();
    // With a margin of 30 and a snap of 50, an edge is pulled to the margin when its distance lies
    // strictly between 30 and 80. So 31 and 79 jump to 30, while 80 stays. A distance below the
    // margin, such as 10, is kept too, so text can be placed outside the margins on purpose. Both
    // axes are decided separately: "both snaps" moves x from 40 to 30 and y likewise at the
    // bottom.
    const SDrop drops[] = {
        {"left 31 jumps", {31, 500}, false, {30, 500}},
        {"left 79 jumps", {79, 500}, false, {30, 500}},
        {"left 10 stays", {10, 500}, false, {10, 500}},
        {"left 30 stays", {30, 500}, false, {30, 500}},
        {"left 80 stays", {80, 500}, false, {80, 500}},
        {"top 31 jumps", {700, 31}, false, {700, 30}},
        {"right edge 31 from the side", {W - 31 - w, 500}, false, {W - 30 - w, 500}},
        {"right edge 79 from the side", {W - 79 - w, 500}, false, {W - 30 - w, 500}},
        {"right edge 10 from the side", {W - 10 - w, 500}, false, {W - 10 - w, 500}},
        {"bottom 79 from the edge", {700, H - 79 - h}, false, {700, H - 30 - h}},
        {"bottom 10 from the edge", {700, H - 10 - h}, false, {700, H - 10 - h}},
        {"shift: left 31", {31, 500}, true, {31, 500}},
        {"shift: both corners", {40, H - 40 - h}, true, {40, H - 40 - h}},
        {"both snaps", {40, H - 40 - h}, false, {30, H - 30 - h}},
    };
    QWidget viewport;
    for (const SDrop& d : drops)
    {
        SCOPED_TRACE(d.szName);
        // Each row starts from the same spot, far from the margins, so no earlier drop affects it.
        m_pFilter->setTextPos(QPoint(1000, 800));
        // Pressed 7 px into the box, moved so that its corner lands on the drop point.
        const QPoint grip(1000 + 7, 800 + 5);
        mouse(QLM::RE_MOUSE_PRESS, grip, &viewport);
        ASSERT_TRUE(m_pFilter->isDragging());
        {
            // The held-key object is gone before the release event is sent. The release must
            // therefore keep the place from the last move: "shift: left 31" has to end at 31, not
            // jump to 30.
            std::unique_ptr<tz::test::CHeldKey> shift;
            if (d.bShift)
                shift = std::make_unique<tz::test::CHeldKey>(Qt::Key_Shift);
            mouse(QLM::RE_MOUSE_MOVE, d.drop + QPoint(7, 5), &viewport);
            EXPECT_EQ(viewport.cursor().shape(), Qt::ClosedHandCursor);
        }
        mouse(QLM::RE_MOUSE_RELEASE, d.drop + QPoint(7, 5), &viewport);
        EXPECT_FALSE(m_pFilter->isDragging());
        EXPECT_EQ(m_pFilter->textPos(), d.expected);
    }
    // A press off the text starts nothing; the cursors over and off the text.
    m_pFilter->setTextPos(QPoint(1000, 800));
    // A move without a successful press must leave the text in place and only choose the cursor:
    // an arrow off the text, an open hand over it.
    mouse(QLM::RE_MOUSE_PRESS, QPoint(900, 700), &viewport);
    EXPECT_FALSE(m_pFilter->isDragging());
    mouse(QLM::RE_MOUSE_MOVE, QPoint(950, 750), &viewport);
    EXPECT_EQ(m_pFilter->textPos(), QPoint(1000, 800));
    EXPECT_EQ(viewport.cursor().shape(), Qt::ArrowCursor);
    mouse(QLM::RE_MOUSE_MOVE, QPoint(1000 + w / 2, 800 + h / 2), &viewport);
    EXPECT_EQ(viewport.cursor().shape(), Qt::OpenHandCursor);
    // The hit box starts a descent above the box's corner.
    const int nDescent = QFontMetrics(m_pFilter->font()).descent();
    // The hit box is as large as the text box but lies one descent higher, and its right and
    // bottom ends are exclusive. Columns 1000 to 1000 + w - 1 belong to it, and column 1000 + w
    // does not.
    EXPECT_TRUE(m_pFilter->hitTest(QPoint(1000, 800 - nDescent)));
    EXPECT_FALSE(m_pFilter->hitTest(QPoint(1000, 800 - nDescent - 1)));
    EXPECT_TRUE(m_pFilter->hitTest(QPoint(1000 + w - 1, 800 - nDescent + h - 1)));
    EXPECT_FALSE(m_pFilter->hitTest(QPoint(1000 + w, 800)));
}

TEST_F(TextFilterTest, ASizeChangeKeepsTheCentreAndStaysInside)
{
    lay(QStringLiteral("14.07.2019"), QSize(1000, 600));
    m_pFilter->setTextPos(QPoint(400, 300));
    const QSize before = m_pFilter->textSize();
    const QPoint centre = QPoint(400, 300) + QPoint(before.width() / 2, before.height() / 2);
    m_pFilter->setFontSize(60);
    const QSize after = m_pFilter->textSize();
    EXPECT_LT(after.width(), before.width());
    // The corner moves by half of the change in size. If the width went from 500 to 300, x would
    // go from 400 to 400 - (-200) / 2 = 500 and the centre would stay at 650.
    EXPECT_EQ(m_pFilter->textPos(),
              QPoint(400 - (after.width() - before.width()) / 2, 300 - (after.height() - before.height()) / 2));
    // The halves are whole numbers cut towards zero, so with odd sizes the centre may drift by one
    // pixel.
    EXPECT_LE(std::abs(m_pFilter->textPos().x() + after.width() / 2 - centre.x()), 1);
    // Grown near the right and bottom edges: pushed back inside.
    m_pFilter->setTextPos(QPoint(900, 560));
    m_pFilter->setFontSize(120);
    const QSize big = m_pFilter->textSize();
    // The push against the right edge can be checked only if the text still fits the picture's
    // width.
    ASSERT_LT(big.width(), 1000);
    EXPECT_EQ(m_pFilter->textPos(), QPoint(1000 - big.width(), 600 - big.height()));
    // A corner left and above the picture is brought back to (0, 0) by the size change, not by
    // setTextPos() itself.
    m_pFilter->setTextPos(QPoint(-300, -200));
    m_pFilter->setFontSize(100);
    EXPECT_EQ(m_pFilter->textPos(), QPoint(0, 0));
}

TEST_F(TextFilterTest, APictureThatCannotBeHadDrawsNothing)
{
    // The file is never written, only entered in the catalogue, so the picture has an item but no
    // pixels to load.
    const QString strPath = m_oDir.filePath(QStringLiteral("gone.png"));
    catalog().addImage(9, QStringLiteral("gone.png"), strPath, c_nFolder);
    m_pFilter->setImages({provider().imageItem(9)});
    lay(QStringLiteral("14.07.2019"), QSize(400, 300));
    m_pFilter->setTextPos(QPoint(50, 50));
    QImage canvas(400, 300, QImage::Format_ARGB32);
    canvas.fill(qRgb(9, 9, 9));
    const QImage before = canvas;
    QPainter painter(&canvas);
    // Opacity and clip get unusual values, so a paint event that changes them without restoring
    // them is noticed even though it draws nothing.
    painter.setOpacity(0.7);
    painter.setClipRect(QRect(1, 2, 300, 200));
    m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.7);
    EXPECT_EQ(painter.clipBoundingRect(), QRectF(1, 2, 300, 200));
    // Painting has to end before the canvas is compared, and before a second painter may open on
    // the same image.
    painter.end();
    EXPECT_EQ(canvas, before);
    // An empty list, and a null painter, are as harmless.
    m_pFilter->setImages({});
    QPainter again(&canvas);
    m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&again));
    again.end();
    // A variant without a value turns into a null painter pointer, which the event must tolerate.
    m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant());
    EXPECT_EQ(canvas, before);
}

TEST_F(TextFilterTest, Screenshot)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1408, 940));
    ImageItemContainer item = picture(7, image);
    tz::test::CFilterViewFrame host;
    m_pFilter->setImages({item});
    ASSERT_TRUE(host.showPicture(item, QSize(1000, 700)));
    host.connectFilter(m_pFilter.getIface());
    QFont font(QStringLiteral("Arial"));
    m_pFilter->setImageSize(image.size());
    m_pFilter->setMargins(15, 15, 25);
    m_pFilter->setStyle(font, 60, true, false, false);
    m_pFilter->setShadow(true, 4, 75, 315);
    m_pFilter->setLook(QColor(255, 255, 255), 0);
    m_pFilter->setTextForTest(QStringLiteral("14.07.2019"));
    // The bottom edge rests exactly on the margin of 15, so the later sideways drag has no reason
    // to move the text vertically.
    m_pFilter->setTextPos(QPoint(845, 940 - 15 - m_pFilter->textSize().height()));
    host.view()->viewport()->repaint();
    tz::test::grabWidget(host.view(), QStringLiteral("text_filter_view"));
    // Dragged onto the left margin.
    QWidget* pViewport = host.view()->viewport();
    mouse(QLM::RE_MOUSE_PRESS, m_pFilter->textPos() + QPoint(10, 10), pViewport);
    // The grip is 10 pixels inside the box, so a pointer at 30 puts the left edge at 20. That lies
    // between the margin of 15 and 15 + 25 = 40, so the text snaps to 15.
    mouse(QLM::RE_MOUSE_MOVE, QPoint(30, m_pFilter->textPos().y() + 10), pViewport);
    mouse(QLM::RE_MOUSE_RELEASE, QPoint(30, m_pFilter->textPos().y() + 10), pViewport);
    EXPECT_EQ(m_pFilter->textPos().x(), 15);
    // repaint() draws at once, so the grab shows the position after the drag and does not depend
    // on the event loop.
    host.view()->viewport()->repaint();
    tz::test::grabWidget(host.view(), QStringLiteral("text_filter_dragged"));
    // The filter belongs to the fixture and outlives the local host, so the two are separated
    // before the host is destroyed.
    host.disconnectFilter(m_pFilter.getIface());
}
