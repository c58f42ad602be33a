/*
 * Draws a line of text, with an optional blurred shadow, over a picture and lets the user restyle
 * and drag it on the view. Panel and mouse handlers change a working block and a few separate
 * choices; _layoutText turns these into font metrics and a shadow, and _publish copies them under
 * the lock. filter and finish read only those copies, so an edit cannot change the block they work
 * from. The view and the result both go through drawBlock. A new text or style must be laid out
 * before it is drawn, and finish stores the settings that the constructor reads back.
 */
#include "Creative/CTextFilter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "FilterImages.h"
#include "Gui/CGUIControls.h"
#include "Image/CFIBitmap.h"
#include "Items/CImageItem.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace
{
constexpr double c_fPi = 3.141592653589793;
// How long the sliders must rest before the layout is redone. Each change restarts the timer, so a
// quick drag costs one layout and not dozens.
constexpr int c_nTimerMs = 500;

QVariant stored(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_TEXT_FILTER, QString::fromLatin1(szKey));
}

void store(const char* szKey, const QVariant& value)
{
    CSettings::getInstance().setValue(CSettings::SETTING_TEXT_FILTER, QString::fromLatin1(szKey), value);
}

// Qt fills the glyphs of a font larger than this (in pixels, squared against the transformation's
// determinant) as outlines rather than from its glyph cache.
int maxCachedGlyphSize()
{
    // Initialised once per process, so changing the environment variable later has no effect.
    static const int s_nSize = []
    {
        const int n = qEnvironmentVariableIntValue("QT_MAX_CACHED_GLYPH_SIZE");
        // An unset, unreadable or non-positive variable gives 64. With that limit, fonts matched
        // at 66 pixels or more may be filled as outlines, as fillsOutlines leaves one pixel of
        // slack.
        return n > 0 ? n : 64;
    }();
    return s_nSize;
}

// Characters that QPainter::drawText lays out or draws otherwise than a path of the text's outlines: tabs
// and other controls, separators and objects, and what a colour font may show as a picture.
bool drawnApart(QChar c)
{
    // The test sees one UTF-16 unit at a time, so the surrogate check rules out everything beyond
    // U+FFFF, most emoji among it. A needless yes costs only speed, because the text then goes
    // through drawText; a missed character could change the pixels.
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x200D || u == 0x2028 || u == 0x2029 || u == 0xFFFC ||
           (u >= 0xFE00 && u <= 0xFE0F) || (u >= 0x2600 && u <= 0x27BF) || (u >= 0x2B00 && u <= 0x2BFF) ||
           c.isSurrogate();
}

// Whether drawText would fill the text as one path of its glyphs' outlines on this painter, laid out as
// QPainterPath::addText lays it out: a large plain font, antialiased, the direction found from the text, no
// decoration, nothing but ordinary characters.
bool fillsOutlines(const QPainter& painter, const QFont& font, const QString& strText)
{
    // Every condition here guards the promise of identical pixels. A painter that scales or
    // rotates, a fixed layout direction or a right-to-left application is left to drawText, which
    // is correct for all of them.
    if (strText.isEmpty() || painter.worldTransform().type() > QTransform::TxTranslate ||
        !painter.testRenderHint(QPainter::TextAntialiasing) || (font.styleStrategy() & QFont::NoAntialias) ||
        painter.layoutDirection() != Qt::LayoutDirectionAuto || QGuiApplication::layoutDirection() != Qt::LeftToRight)
        return false;
    if (font.underline() || font.overline() || font.strikeOut() || font.capitalization() != QFont::MixedCase ||
        font.letterSpacing() != QFont().letterSpacing() || font.wordSpacing() != 0)
        return false;
    // One pixel above the limit: the matched size is rounded.
    if (QFontInfo(font).pixelSize() <= maxCachedGlyphSize() + 1)
        return false;
    // Stops at the first unsuitable character; one such character sends the whole text to
    // drawText, as the line is not split between the two methods.
    return std::none_of(strText.begin(), strText.end(), drawnApart);
}

// The outlines of the text's glyphs as drawText makes them, in runs of whole contours that lie at least two
// pixel columns apart (left to right).
std::vector<QPainterPath> outlineRuns(const QPoint& ptOrigin, const QFont& font, const QString& strText)
{
    QPainterPath path;
    path.addText(ptOrigin, font, strText);
    struct SContour
    {
        QPainterPath path;
        double fLeft = 0;
        double fRight = 0;
    };
    std::vector<SContour> vecContours;
    // Cuts the path into closed shapes: each move-to starts a contour, and the lines and curves
    // after it belong to that contour. The left and right extents are gathered on the way for the
    // grouping below.
    for (int i = 0; i < path.elementCount(); ++i)
    {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
        {
            vecContours.emplace_back();
            vecContours.back().path.moveTo(e);
            vecContours.back().fLeft = vecContours.back().fRight = e.x;
            continue;
        }
        // A path that does not begin with a move-to is not understood here. The empty result makes
        // drawTextOf fall back to drawText.
        if (vecContours.empty())
            return {};
        SContour& contour = vecContours.back();
        if (e.isLineTo())
            contour.path.lineTo(e);
        else if (e.isCurveTo() && i + 2 < path.elementCount())
        {
            // A cubic curve takes three path elements: e is the first control point, the next two
            // are the second control point and the end. The index skips those two so that the loop
            // does not read them as elements of their own.
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            contour.path.cubicTo(e, c2, end);
            // Control points count as well as end points. A Bézier curve stays inside the hull of
            // its points, so the extent may be too wide but never too narrow, and two runs cannot
            // touch by surprise.
            contour.fLeft = std::min({contour.fLeft, c2.x, end.x});
            contour.fRight = std::max({contour.fRight, c2.x, end.x});
            i += 2;
        }
        else
            return {};
        contour.fLeft = std::min(contour.fLeft, e.x);
        contour.fRight = std::max(contour.fRight, e.x);
    }
    // A glyph may consist of several contours, such as the dot of an i or the hole of an o.
    // Ordering them by left edge lets a single pass collect everything that overlaps in columns.
    std::stable_sort(vecContours.begin(), vecContours.end(),
                     [](const SContour& a, const SContour& b) { return a.fLeft < b.fLeft; });
    std::vector<QPainterPath> vecRuns;
    double fRunRight = 0;
    for (SContour& contour : vecContours)
    {
        // The contour's cells lie in the columns of its control points (one more either way for the
        // rounding to 1/64 pixel): a contour that may share a column with the run goes into it.
        if (!vecRuns.empty() && std::floor(contour.fLeft) <= std::ceil(fRunRight) + 2)
        {
            // With the run's right edge at 10.3 the limit is 11 + 2 = 13, so a contour starting at
            // 13.9 still joins, while one starting at 14.0 opens a new run. The hole of an o
            // begins inside its outer contour and therefore stays with it, as the fill needs.
            vecRuns.back().addPath(contour.path);
            fRunRight = std::max(fRunRight, contour.fRight);
            continue;
        }
        vecRuns.push_back(contour.path);
        // A path fills by the odd-even rule unless told otherwise, and overlapping contours of one
        // run would then cut holes into each other.
        vecRuns.back().setFillRule(Qt::WindingFill);
        fRunRight = contour.fRight;
    }
    return vecRuns;
}

// The text with its origin at ptOrigin in the font and colour, the same pixels as QPainter::drawText.
// Large glyphs are filled as outlines; Qt does it for the whole text in one fill, whose rasterizer works
// through it in many small bands, each walking every edge of the text. Runs of glyphs whose pixels are
// apart are filled one after the other instead, several times faster: every pixel still takes its coverage
// from one fill of the same edges, blended once.
void drawTextOf(QPainter* pPainter, const QPoint& ptOrigin, const QFont& font, const QString& strText,
                const QColor& color)
{
    // The font is read back from the painter below rather than used as passed, because the painter
    // resolves it for its own device and drawText would use that resolved font.
    pPainter->setFont(font);
    pPainter->setPen(color);
    if (!fillsOutlines(*pPainter, pPainter->font(), strText))
    {
        pPainter->drawText(ptOrigin, strText);
        return;
    }
    const std::vector<QPainterPath> vecRuns = outlineRuns(ptOrigin, pPainter->font(), strText);
    // Empty when the text has no outlines, such as spaces alone, or when outlineRuns met an
    // element it does not expect.
    if (vecRuns.empty())
    {
        pPainter->drawText(ptOrigin, strText);
        return;
    }
    const bool bAntialiased = pPainter->testRenderHint(QPainter::Antialiasing);
    // fillPath obeys this hint and not the text one, so it is switched on for the runs and put
    // back afterwards for the caller's later drawing.
    pPainter->setRenderHint(QPainter::Antialiasing, true);
    const QBrush brush = pPainter->pen().brush();
    for (const QPainterPath& run : vecRuns)
        pPainter->fillPath(run, brush);
    pPainter->setRenderHint(QPainter::Antialiasing, bAntialiased);
}

// Whether a row of an 8-bit mask holds any coverage (eight bytes at a time: the mask's empty rows are most
// of what is read).
bool rowHasInk(const uchar* pRow, int nWidth)
{
    // The bytes are gathered with OR and tested once at the end. A row of 21 pixels takes two
    // words of eight and then five single bytes.
    quint64 nAny = 0;
    int x = 0;
    for (; x + 8 <= nWidth; x += 8)
    {
        quint64 nWord;
        // memcpy reads the word without asking for an aligned address, which a row inside an image
        // need not offer.
        std::memcpy(&nWord, pRow + x, sizeof nWord);
        nAny |= nWord;
    }
    for (; x < nWidth; ++x)
        nAny |= pRow[x];
    return nAny != 0;
}
} // namespace

CTextFilter::CTextFilter(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent)
{
    m_oBlock.iTransparency = 50;
    m_oBlock.oColor = QColor(0, 255, 0, 255);
    m_iTextType = stored("text_type").toInt();
    m_oBlock.iTransparency = stored("text_transparent").toInt();
    m_iFontSize = stored("text_font_size").toInt();
    m_oBlock.oFont = QFont(stored("text_font").toString());
    m_bBold = stored("text_bold").toBool();
    m_bItalic = stored("text_italic").toBool();
    m_bStrikeOut = stored("text_strikeout").toBool();
    // The green set above stays when the stored value cannot be turned into a colour.
    const QVariant color = stored("text_color");
    if (color.canConvert<QColor>())
        m_oBlock.oColor = color.value<QColor>();
    m_oBlock.bShadow = stored("text_shadow").toBool();
    m_iShadowSize = stored("text_shadow_size").toInt();
    m_iShadowSoft = stored("text_shadow_soft").toInt();
    m_iShadowAngle = stored("text_shadow_angle").toInt();

    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(c_nTimerMs);
    // Single shot: starting it again while it runs only moves the deadline, and slot_timer then
    // does the work of all the changes at once.
    m_timer->setSingleShot(true);
    VERIFY(g_connect(m_timer.get(), SIGNAL(timeout()), this, SLOT(slot_timer())));
    // No picture is chosen yet, and _updateText does nothing with a negative index until setupGUI
    // selects the first one.
    setItemIndex(-1);
    _layoutText();
    // Values for use before setupGUI, which replaces them with ones scaled to the picture.
    m_iMarginX = 30;
    m_iMarginY = 30;
    m_iSnap = 50;
}

CTextFilter::~CTextFilter() = default;

QString CTextFilter::name()
{
    return QObject::tr("Текст");
}

QIODevice* CTextFilter::uiFile()
{
    // Created at the first call and owned by the filter, so the caller must not delete it. The
    // resources are registered before the file is named because its path lies inside them.
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/textfilter.ui"));
    }
    return m_pUiFile.get();
}

int CTextFilter::prepare(CFIBitmap* pPicture)
{
    // Only the size is taken, for the clipping, clamping and snapping done elsewhere. A null
    // picture leaves the previous size in place.
    if (pPicture)
    {
        QMutexLocker locker(&m_oLock);
        m_szImage = pPicture->size();
    }
    return 0;
}

QSize CTextFilter::imageSize() const
{
    // Returned by value under the lock, since prepare and setImageSize write it under the same
    // lock.
    QMutexLocker locker(&m_oLock);
    return m_szImage;
}

void CTextFilter::setImageSize(const QSize& size)
{
    QMutexLocker locker(&m_oLock);
    m_szImage = size;
}

// ---- Text, layout, shadow ----

void CTextFilter::_updateText()
{
    // Without a valid index and a picture behind it the block keeps the text it had.
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    const int i = itemIndex();
    if (i < 0 || i >= lstImages.size() || lstImages[i].isEmpty())
        return;
    TIfaceContainer<CImageItem> item = lstImages[i];
    QString strText;
    switch (m_iTextType)
    {
    case 0:
    {
        // The field holds the FILETIME ticks as they were taken: their calendar fields, no zone applied.
        const qint64 nTicks = item->metadata(QLM::MF_DATE_TAKEN).toLongLong();
        strText = g_fileTimeToDateTime(nTicks).toString(QStringLiteral("dd.MM.yyyy"));
        break;
    }
    case 1:
        strText = item->name(false);
        break;
    case 2:
        strText = item->metadata(QLM::MF_DESCRIPTION);
        break;
    case 4:
        strText = QFileInfo(item->name(true)).fileName();
        break;
    // Type 3 is the text typed by the user and has no source in the picture, so it arrives here
    // and starts empty, as any unknown type does.
    default:
        break;
    }
    // Only the text changes here, while the metrics and shadow still describe the old one.
    // setupGUI and changeParam therefore both run _layoutText after this method, and a new caller
    // must do the same.
    m_oBlock.sText = strText;
    _publish();
    if (m_pWidget && le_Text)
    {
        le_Text->setText(strText);
        // The entry field is shown for type 3 only; for the other types its content is derived
        // from the picture.
        emit signal_VisibleText(m_iTextType == 3);
    }
}

CTextFilter::SLayout CTextFilter::layoutOf(const QFont& font, const QString& strText)
{
    SLayout layout;
    const QFontMetrics fm(font);
    // The tight box is that of the ink. Its x is the gap between the origin and the first inked
    // pixel, possibly negative, and the drawing code subtracts it so that the ink starts at the
    // block's left edge.
    const QRect br = fm.tightBoundingRect(strText);
    layout.iLeftBearing = br.x();
    // Unlike the width, the height comes from the looser box, which Qt keeps at least as high as
    // the font's line, so it does not shrink for a text such as "aaa".
    int nHeight = fm.boundingRect(strText + QStringLiteral("1")).height();
    int nWidth = br.width();
    layout.iDescent = fm.descent();
    const QString strFamily = font.family();
    // For this family the width is the advance of the text plus one spare digit instead of the
    // ink's width.
    if (strFamily == QStringLiteral("Minion Pro"))
        nWidth = fm.horizontalAdvance(strText + QStringLiteral("1"));
    else if (strFamily == QStringLiteral("Cambria Math"))
    {
        // Cambria Math has an extremely tall line, so the height and descent are measured on plain
        // Cambria. The width and the glyphs drawn still come from the font that was asked for.
        QFont cambria(font);
        cambria.setFamily(QStringLiteral("Cambria"));
        const QFontMetrics cm(cambria);
        nHeight = cm.boundingRect(strText + QStringLiteral("1")).height();
        layout.iDescent = cm.descent();
    }
    // Text without ink, empty or only spaces, gets the height of a line, whatever the family cases
    // above have set.
    if (br.height() == 0)
        nHeight = fm.height();
    layout.szText = QSize(nWidth, nHeight);
    return layout;
}

int CTextFilter::shadowKernel(int iShadowSoft, int iFontSize)
{
    // The blur grows with both the softness and the font size. Softness 30 at size 100 gives 6 x
    // 0.8 = 4.8, cut to 4 and raised to 5, because a Gaussian kernel must be odd. Softness 0 ends
    // at 1, which blurMask takes as no blur.
    int k = int((iShadowSoft / 5.0) * (iFontSize * 0.008));
    if (k % 2 == 0)
        ++k;
    return std::max(k, 1);
}

QPoint CTextFilter::shadowOffset(int iTextHeight, int iShadowSize, int iShadowAngle)
{
    // The distance is a percentage of the text height divided by 2.5. Height 100, size 50 and
    // angle 45 give a distance of 20 and an offset of (14, -14).
    const double e = (iTextHeight / 2.5) * iShadowSize / 100.0;
    const double a = iShadowAngle * c_fPi / 180.0;
    const int x = int(std::cos(a) * e);
    const int y = int(std::sin(a) * e);
    // Angles run counter-clockwise from the right while picture rows run downwards, hence the
    // sign: 90 degrees puts the shadow above the text.
    return QPoint(x, -y);
}

void CTextFilter::_layoutText()
{
    SBlock& b = m_oBlock;
    // Cleared first because blockCorner and layerOf use the offset without asking whether the
    // shadow is on; a leftover would shift a text that has none.
    b.ptShadowOffset = QPoint(0, 0);
    // QFont accepts only positive pixel sizes. The member itself keeps its 0, by which setupGUI
    // recognises that no size was chosen yet.
    b.oFont.setPixelSize(std::max(m_iFontSize, 1));
    b.oFont.setItalic(m_bItalic);
    b.oFont.setBold(m_bBold);
    b.oFont.setWeight(m_bBold ? QFont::Bold : QFont::Normal);
    b.oFont.setStrikeOut(m_bStrikeOut);
    b.oFont.setStyleStrategy(QFont::PreferAntialias);
    const SLayout layout = layoutOf(b.oFont, b.sText);
    b.iLeftBearing = layout.iLeftBearing;
    b.szText = layout.szText;
    b.iDescent = layout.iDescent;
    // Comes after the metrics, which the shadow is built from. Switching the shadow off leaves its
    // picture in the block, so switching it on again with nothing else changed costs no new blur.
    if (!b.sText.isEmpty() && b.bShadow && m_iShadowSize >= 0)
        _makeShadow();
    _publish();
}

bool CTextFilter::SGlyphsKey::operator==(const SGlyphsKey& other) const
{
    // Colour, transparency and position are left out on purpose: the shadow is black coverage and
    // none of them alters it. The kernel size is compared separately by the caller.
    return sText == other.sText && oFont == other.oFont && szText == other.szText &&
           iLeftBearing == other.iLeftBearing && iDescent == other.iDescent;
}

void CTextFilter::_makeShadow()
{
    SBlock& b = m_oBlock;
    const int k = shadowKernel(m_iShadowSoft, m_iFontSize);
    // The same size as glyphsOf makes: the text box with k extra pixels in each direction as room
    // for the blur.
    const QSize size(b.szText.width() + k, b.szText.height() + k);
    if (size.width() < 1 || size.height() < 1)
        return;
    // An angle or distance change only moves the shadow; any other change draws the glyphs and blurs them.
    const SGlyphsKey key{b.sText, b.oFont, b.szText, b.iLeftBearing, b.iDescent};
    if (b.imgShadow.isNull() || !(m_oShadowKey == key) || m_nShadowKernel != k)
    {
        // The shadow is the glyphs' coverage, blurred in place: an alpha-only picture, which Qt draws as
        // black at that alpha, so that no second pass writes the blur into a shadow picture's alpha.
        QImage shadow = glyphsOf(b, k);
        try
        {
            blurMask(&shadow, k);
        }
        catch (const cv::Exception& e)
        {
            // The cleared shadow is kept under the key like any other, so a failed blur is not
            // tried again until the text, font or kernel changes.
            LOG(1, "CTextFilter::_makeShadow: %s", e.what());
            shadow.fill(0);
        }
        // A new picture brings a new cacheKey, by which sameLayer notices the change. When the
        // cached shadow is kept, its key stays too and the view's layer can be reused.
        b.imgShadow = shadow;
        m_oShadowKey = key;
        m_nShadowKernel = k;
    }
    // Worked out on every call, even when the picture is reused, because _layoutText has just set
    // the offset to zero.
    b.ptShadowOffset = shadowOffset(b.szText.height(), m_iShadowSize, m_iShadowAngle);
}

QImage CTextFilter::glyphsOf(const SBlock& block, int k)
{
    const QSize size(block.szText.width() + k, block.szText.height() + k);
    // The glyphs white on black, premultiplied (the same bytes for opaque pixels): Qt draws glyphs onto a
    // premultiplied picture several times faster than onto a straight or an 8-bit one.
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(QColor(0, 0, 0, 255));
    {
        // The painter lives in a block of its own so that it has finished with the mask before
        // OpenCV reads the mask's bytes.
        QPainter painter(&mask);
        drawTextOf(&painter, QPoint(k / 2 - block.iLeftBearing, block.szText.height() - block.iDescent), block.oFont,
                   block.sText, QColor(255, 255, 255, 255));
    }
    QImage glyphs(size, QImage::Format_Alpha8);
    try
    {
        // The matrix is a header on the bytes of glyphs. Its size and type already fit the
        // extracted channel, so OpenCV writes into that memory and the image is filled without a
        // further copy.
        cv::Mat m = CFIBitmap::qImageToMat(&glyphs);
        // The coverage is any colour channel of the white glyphs (blue, the first in memory).
        cv::extractChannel(CFIBitmap::qImageToMat(&mask), m, 0);
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "CTextFilter::glyphsOf: %s", e.what());
        glyphs.fill(0);
    }
    return glyphs;
}

void CTextFilter::blurMask(QImage* pMask, int k)
{
    if (!pMask || pMask->isNull() || k <= 1)
        return;
    cv::Mat m = CFIBitmap::qImageToMat(pMask);
    const int r = k / 2;
    // Narrows the work to the inked rows. In a mask of 400 rows with ink on rows 100 to 149 and k
    // = 21, r is 10 and only rows 90 to 159 are blurred, 70 in all.
    int nTop = 0, nBottom = m.rows;
    while (nTop < nBottom && !rowHasInk(m.ptr(nTop), m.cols))
        ++nTop;
    while (nBottom > nTop && !rowHasInk(m.ptr(nBottom - 1), m.cols))
        --nBottom;
    // A mask without any ink is its own blur.
    if (nTop == nBottom)
        return;
    // Each result depends on the k x k pixels around it alone, by the same integer arithmetic wherever it
    // lies: rows farther than r from the ink are the blur of zeros, zero as they are. The rows within r of
    // it are blurred as a picture of their own (isolated), whose replicated edge rows are the zero rows
    // beyond, or the mask's own edge rows as in the whole mask's blur.
    cv::Mat rows = m.rowRange(std::max(0, nTop - r), std::min(m.rows, nBottom + r)), blurred;
    // The deviation equals the kernel's full width, so the outermost weights along an axis are
    // still about nine tenths of the middle one and the result is close to a plain average.
    cv::GaussianBlur(rows, blurred, cv::Size(k, k), k, k, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    // rows is a view into the mask with the same size and type as the result, so this writes into
    // the image itself and not into a new buffer.
    blurred.copyTo(rows);
}

void CTextFilter::_publish()
{
    // _publishChoices takes the lock by itself, so it is called before the lock is taken here.
    _publishChoices();
    QMutexLocker locker(&m_oLock);
    // Text, font and shadow picture are implicitly shared by Qt, so the copy is cheap and the lock
    // is held only briefly.
    m_oDrawn = m_oBlock;
}

void CTextFilter::_publishChoices()
{
    // These are the settings that the block holds only in derived form or not at all; finish needs
    // them in order to store what the user chose.
    const SChoices choices{m_iTextType,    m_iFontSize, m_iShadowSize, m_iShadowSoft,
                           m_iShadowAngle, m_bBold,     m_bItalic,     m_bStrikeOut};
    QMutexLocker locker(&m_oLock);
    m_oDrawnChoices = choices;
}

void CTextFilter::_update()
{
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CTextFilter::_setFontSize(int iSize)
{
    // Taken before the layout overwrites it. The difference keeps the text centred: a text at x =
    // 200 that grows from 100 to 160 pixels wide moves to x = 170.
    const QSize old = m_oBlock.szText;
    m_iFontSize = iSize;
    _layoutText();
    const QSize now = m_oBlock.szText;
    int x = m_oBlock.ptText.x() - (now.width() - old.width()) / 2;
    int y = m_oBlock.ptText.y() - (now.height() - old.height()) / 2;
    const QSize image = imageSize();
    // The strict comparison keeps the clamp's upper bound above zero, since std::clamp must not
    // get a bound below its lower one. A text as wide as the picture or wider keeps its centred
    // place and may start left of it.
    if (now.width() < image.width())
        x = std::clamp(x, 0, image.width() - now.width());
    if (now.height() < image.height())
        y = std::clamp(y, 0, image.height() - now.height());
    m_oBlock.ptText = QPoint(x, y);
    // _layoutText has already published the new metrics with the old place, so the moved block
    // must be published again.
    _publish();
    _update();
}

// ---- Drawing ----

QPoint CTextFilter::blockCorner(const SBlock& b)
{
    // A shadow that falls to the left or above starts before the text, so the layer's corner moves
    // back by that much. Text at (200, 100) with shadow offset (14, -14) gives the corner (200,
    // 86).
    const int ox = b.ptShadowOffset.x() < 0 ? -b.ptShadowOffset.x() : 0;
    const int oy = b.ptShadowOffset.y() < 0 ? -b.ptShadowOffset.y() : 0;
    return QPoint(b.ptText.x() - ox, b.ptText.y() - oy);
}

QImage CTextFilter::layerOf(const SBlock& b)
{
    // The same shift as in blockCorner, used here to push the text inwards. The two must agree, or
    // the text would leave the place held in ptText.
    const int ox = b.ptShadowOffset.x() < 0 ? -b.ptShadowOffset.x() : 0;
    const int oy = b.ptShadowOffset.y() < 0 ? -b.ptShadowOffset.y() : 0;
    QSize size;
    // Room for the shadow, its offset in either direction and 8 spare pixels. An offset of (14,
    // -14) and a shadow of 120 x 50 give a layer of 142 x 72.
    if (b.bShadow)
        size = QSize(std::abs(b.ptShadowOffset.x()) + b.imgShadow.width() + 8,
                     std::abs(b.ptShadowOffset.y()) + b.imgShadow.height() + 8);
    else
        size = QSize(b.szText.width() + 8, b.szText.height() + 8);
    if (size.width() < 1 || size.height() < 1)
        return QImage();
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const QPoint ptShadow(std::max(b.ptShadowOffset.x(), 0), std::max(b.ptShadowOffset.y(), 0));
    bool bPaintShadow = b.bShadow && !b.imgShadow.isNull();
    if (bPaintShadow && b.imgShadow.format() == QImage::Format_Alpha8)
    {
        // The alpha-only shadow drawn on the clear ground is black at its alpha, premultiplied: its bytes
        // go into the alpha channel as they are, without the painter's conversion of every pixel.
        try
        {
            // Read only: a header on the shared shadow's bytes, which bits() would copy first.
            const cv::Mat shadow(b.imgShadow.height(), b.imgShadow.width(), CV_8UC1,
                                 const_cast<uchar*>(b.imgShadow.constBits()), size_t(b.imgShadow.bytesPerLine()));
            // The rectangle must lie inside the layer, or OpenCV throws. It does, because the
            // layer's size was built from the same offset and shadow size.
            cv::Mat target = CFIBitmap::qImageToMat(&layer)(
                cv::Rect(ptShadow.x(), ptShadow.y(), b.imgShadow.width(), b.imgShadow.height()));
            // Channel 3 is the alpha byte. The colour bytes stay zero from the clear fill, and
            // that is valid premultiplied black at any alpha.
            cv::insertChannel(shadow, target, 3);
            // Cleared only after the bytes are in, so that after an exception the painter below
            // draws the shadow instead.
            bPaintShadow = false;
        }
        catch (const cv::Exception& e)
        {
            LOG(1, "CTextFilter::layerOf: %s", e.what());
        }
    }
    QPainter painter(&layer);
    if (bPaintShadow)
        painter.drawImage(ptShadow, b.imgShadow);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawn after the shadow and therefore over it, at full opacity; the block's transparency is
    // applied later, to the finished layer.
    drawTextOf(&painter, QPoint(ox - b.iLeftBearing, b.szText.height() + oy - b.iDescent), b.oFont, b.sText, b.oColor);
    return layer;
}

bool CTextFilter::sameLayer(const SBlock& a, const SBlock& b)
{
    // Position and transparency are missing on purpose, as drawBlock applies them. Dragging the
    // text or changing its transparency thus reuses the layer. The shadow is compared by cache
    // key, which avoids reading its pixels.
    return a.sText == b.sText && a.oFont == b.oFont && a.oColor == b.oColor && a.bShadow == b.bShadow &&
           a.imgShadow.cacheKey() == b.imgShadow.cacheKey() && a.ptShadowOffset == b.ptShadowOffset &&
           a.szText == b.szText && a.iDescent == b.iDescent && a.iLeftBearing == b.iLeftBearing;
}

void CTextFilter::drawBlock(QPainter* pPainter, const SBlock& b, const QImage& layer)
{
    // The layer at the opacity over the picture is the Part's block (the picture's piece, the shadow and
    // the text laid at the opacity): o x layer + (1 - o x alpha) x picture either way.
    const QImage drawn = layer.isNull() ? layerOf(b) : layer;
    if (drawn.isNull())
        return;
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Transparency is a percentage: 30 gives an opacity of 0.7, and 100 leaves nothing visible.
    pPainter->setOpacity((100 - b.iTransparency) / 100.0);
    pPainter->drawImage(blockCorner(b), drawn);
}

QLM::RESULTS CTextFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect /*rect*/)
{
    // Works from a copy, so the lock is not held while drawing and an edit made meanwhile does not
    // reach this run. The rectangle is ignored and the whole block is drawn.
    SBlock block;
    {
        QMutexLocker locker(&m_oLock);
        block = m_oDrawn;
    }
    if (block.sText.isEmpty() || !pSource || !pDestination)
        return 1;
    // Nothing copies target back afterwards, so the result relies on this image sharing the
    // destination's pixels.
    QImage target = pDestination->toQImage(true);
    if (target.isNull())
        return 1;
    emit signal_Progress(0.0);
    {
        QPainter painter(&target);
        drawBlock(&painter, block);
    }
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

void CTextFilter::onPaint(QPainter* pPainter)
{
    if (!pPainter || m_oBlock.sText.isEmpty())
        return;
    pPainter->save();
    // The painter works in picture pixels here, so the clip cuts off whatever part of the text was
    // dragged over the picture's edge.
    pPainter->setClipRect(QRect(QPoint(0, 0), imageSize()));
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    TIfaceContainer<CFIBitmap> bitmap;
    TIfaceContainer<CImageItem> first = lstImages.isEmpty() ? TIfaceContainer<CImageItem>() : lstImages.first();
    if (!first.isEmpty())
        bitmap = first->image(QSize(0, 0), false);
    if (!bitmap.isEmpty() && bitmap->width() > 0 && bitmap->height() > 0)
    {
        // The cached bitmap is held while the text is shown; the layer is made again only when what it shows
        // changed, not at every repaint of a drag.
        m_pViewBitmap = bitmap;
        if (m_imgViewLayer.isNull() || !sameLayer(m_oViewLayerOf, m_oBlock))
        {
            m_imgViewLayer = layerOf(m_oBlock);
            m_oViewLayerOf = m_oBlock;
        }
        drawBlock(pPainter, m_oBlock, m_imgViewLayer);
    }
    else
    {
        // Without a bitmap nothing is drawn, and both the bitmap and the layer are released. The
        // layer is built afresh once a bitmap is there again.
        m_pViewBitmap = nullptr;
        m_imgViewLayer = QImage();
    }
    pPainter->restore();
}

// ---- Dragging ----

bool CTextFilter::hitTest(const QPoint& pos) const
{
    const QRect box(QPoint(m_oBlock.ptText.x(), m_oBlock.ptText.y() - m_oBlock.iDescent), m_oBlock.szText);
    return box.contains(pos);
}

void CTextFilter::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    g_dispatchViewEvent(
        id, payload, [this](QPainter* p) { onPaint(p); }, [this](QGraphicsSceneMouseEvent* e) { onMousePress(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseRelease(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseMove(e); });
}

void CTextFilter::onMousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent || m_oBlock.sText.isEmpty())
        return;
    // Scene coordinates are used as picture pixels, the same units as ptText.
    const QPoint pos = pEvent->scenePos().toPoint();
    if (!hitTest(pos))
        return;
    // Keeps the grabbed point under the cursor. A press at (230, 110) on text at (200, 100) stores
    // (30, 10), and moving to (250, 115) puts the text at (220, 105).
    m_ptDragOffset = pos - m_oBlock.ptText;
    m_bDragging = true;
}

void CTextFilter::onMouseRelease(QGraphicsSceneMouseEvent* /*pEvent*/)
{
    m_bDragging = false;
}

void CTextFilter::onMouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    const QPoint pos = pEvent->scenePos().toPoint();
    QWidget* pWidget = pEvent->widget();
    // Without a drag the move only chooses the cursor, an open hand over the text and an arrow
    // elsewhere.
    if (!m_bDragging)
    {
        if (pWidget)
            pWidget->setCursor(hitTest(pos) ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    QPoint q = pos - m_ptDragOffset;
    if (pWidget)
        pWidget->setCursor(Qt::ClosedHandCursor);
    // Holding Shift places the text freely, without snapping to the margins.
    if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier))
    {
        const QSize image = imageSize();
        const int W = image.width(), H = image.height();
        const int w = m_oBlock.szText.width(), h = m_oBlock.szText.height();
        // With a margin of 30 and a snap of 50, an x from 31 to 79 jumps to 30. A position nearer
        // the edge than the margin is left alone, so the text can still be pushed there.
        if (m_iMarginX < q.x() && q.x() < m_iMarginX + m_iSnap)
            q.setX(m_iMarginX);
        if (m_iMarginY < q.y() && q.y() < m_iMarginY + m_iSnap)
            q.setY(m_iMarginY);
        // The same band mirrored for the right edge: in a picture 2816 wide, a text 500 wide whose
        // right edge lies between 2737 and 2785 moves to x = 2286. It tests the position the left
        // margin may already have changed, so the right side wins when both apply.
        if (W - m_iSnap - m_iMarginX < q.x() + w && q.x() + w < W - m_iMarginX)
            q.setX(W - w - m_iMarginX);
        if (H - m_iSnap - m_iMarginY < q.y() + h && q.y() + h < H - m_iMarginY)
            q.setY(H - h - m_iMarginY);
    }
    m_oBlock.ptText = q;
    // Metrics and shadow do not depend on the place, so publishing is enough and no layout is run.
    _publish();
    _update();
}

// ---- Test seams ----

void CTextFilter::setTextForTest(const QString& strText)
{
    m_oBlock.sText = strText;
    _layoutText();
}

void CTextFilter::setTextType(int iType)
{
    // Stored only: the text follows at the next _updateText, and the published choices at the next
    // publish.
    m_iTextType = iType;
}

void CTextFilter::setTextPos(const QPoint& pt)
{
    m_oBlock.ptText = pt;
    _publish();
}

void CTextFilter::setMargins(int iMarginX, int iMarginY, int iSnap)
{
    m_iMarginX = iMarginX;
    m_iMarginY = iMarginY;
    m_iSnap = iSnap;
}

void CTextFilter::setStyle(const QFont& font, int iFontSize, bool bBold, bool bItalic, bool bStrikeOut)
{
    // The size, weight, slant and strike-out carried by the font itself are overwritten by
    // _layoutText with the other arguments.
    m_oBlock.oFont = font;
    m_iFontSize = iFontSize;
    m_bBold = bBold;
    m_bItalic = bItalic;
    m_bStrikeOut = bStrikeOut;
    _layoutText();
}

void CTextFilter::setShadow(bool bShadow, int iSize, int iSoft, int iAngle)
{
    m_oBlock.bShadow = bShadow;
    m_iShadowSize = iSize;
    m_iShadowSoft = iSoft;
    m_iShadowAngle = iAngle;
    _layoutText();
}

void CTextFilter::setLook(const QColor& color, int iTransparency)
{
    // Neither value affects the metrics or the shadow, so the block is published without a new
    // layout.
    m_oBlock.oColor = color;
    m_oBlock.iTransparency = iTransparency;
    _publish();
}

// ---- Panel ----

void CTextFilter::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    if (!pPanel)
    {
        // A null panel means the old one is going away. The filter's signals to its children are
        // cut first, and then the pointer is dropped.
        if (m_pWidget)
        {
            for (QObject* pItem : m_pWidget->children())
                g_disconnect(this, nullptr, pItem, nullptr);
        }
        m_pWidget = nullptr;
        return;
    }
    m_pWidget = pPanel;
    cb_TextType = pPanel->findChild<QComboBox*>(QStringLiteral("cb_TextType"));
    if (cb_TextType)
        cb_TextType->setCurrentIndex(m_iTextType);

    le_Text = pPanel->findChild<QLineEdit*>(QStringLiteral("le_Text"));
    QWidget* widget_le_Text = pPanel->findChild<QWidget*>(QStringLiteral("widget_le_Text"));
    ASSERT(widget_le_Text);
    if (widget_le_Text)
    {
        // Connected before the emit below, so that the field's first visibility is already set
        // through the same signal.
        VERIFY(g_connect(this, SIGNAL(signal_VisibleText(bool)), widget_le_Text, SLOT(setVisible(bool))));
        emit signal_VisibleText(m_iTextType == 3);
    }

    sl_Transparent = pPanel->findChild<QSlider*>(QStringLiteral("sl_Transparent"));
    if (sl_Transparent)
        sl_Transparent->setValue(m_oBlock.iTransparency);

    cb_FontSize = pPanel->findChild<QComboBox*>(QStringLiteral("cb_FontSize"));
    if (cb_FontSize)
    {
        // Set before the connection is made, so that filling the box does not run
        // slot_FontSizeChanged.
        cb_FontSize->setEditText(QString::number(m_iFontSize));
        VERIFY(
            g_connect(cb_FontSize, SIGNAL(editTextChanged(const QString&)), this, SLOT(slot_FontSizeChanged(QString))));
        // Digits only, and with the length limit below no typed size goes above 999. The box is
        // the validator's parent and deletes it.
        cb_FontSize->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0123456789]{1,}")), cb_FontSize));
        if (cb_FontSize->lineEdit())
            cb_FontSize->lineEdit()->setMaxLength(3);
    }

    cb_Font = pPanel->findChild<QFontComboBox*>(QStringLiteral("cb_Font"));
    if (cb_Font)
    {
        cb_Font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cb_Font->setCurrentFont(m_oBlock.oFont);
    }

    pb_Bold = pPanel->findChild<QPushButton*>(QStringLiteral("pb_Bold"));
    if (pb_Bold)
        pb_Bold->setChecked(m_bBold);
    pb_Italic = pPanel->findChild<QPushButton*>(QStringLiteral("pb_Italic"));
    if (pb_Italic)
        pb_Italic->setChecked(m_bItalic);
    pb_StrikeOut = pPanel->findChild<QPushButton*>(QStringLiteral("pb_StrikeOut"));
    if (pb_StrikeOut)
        pb_StrikeOut->setChecked(m_bStrikeOut);

    pb_Color = pPanel->findChild<QPushButton*>(QStringLiteral("pb_Color"));
    _setColorStyle();

    chShadow = pPanel->findChild<QCheckBox*>(QStringLiteral("chShadow"));
    if (chShadow)
        chShadow->setChecked(m_oBlock.bShadow);
    sl_ShadowSize = pPanel->findChild<QSlider*>(QStringLiteral("sl_ShadowSize"));
    if (sl_ShadowSize)
        sl_ShadowSize->setValue(m_iShadowSize);
    sl_ShadowSoft = pPanel->findChild<QSlider*>(QStringLiteral("sl_ShadowSoft"));
    if (sl_ShadowSoft)
        sl_ShadowSoft->setValue(m_iShadowSoft);

    m_pDial = pPanel->findChild<QDial*>(QStringLiteral("dial"));
    if (m_pDial)
    {
        // The hidden dial keeps its place in the layout: the angle picker sits on it.
        QSizePolicy policy = m_pDial->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_pDial->setSizePolicy(policy);
        m_pDial->hide();
        sp_ShadowAngle = pPanel->findChild<QSpinBox*>(QStringLiteral("sp_ShadowAngle"));
        QWidget* fr_Shadow = pPanel->findChild<QWidget*>(QStringLiteral("fr_Shadow"));
        d_ShadowAngle = new CShadowAngle(fr_Shadow);
        d_ShadowAngle->setCursor(Qt::PointingHandCursor);
        d_ShadowAngle->setRange(0, 360);
        _placeShadowAngle();
        d_ShadowAngle->show();
        // The form's layout moves the dial when the panel is laid out or resized; the picker follows.
        if (fr_Shadow)
            fr_Shadow->installEventFilter(this);
        VERIFY(g_connect(d_ShadowAngle, SIGNAL(valueChanged(int)), this, SLOT(slot_ShadowAngleChanged(int))));
        if (sp_ShadowAngle)
        {
            // Spin box and picker drive each other. Each slot sets the other control only when its
            // value differs, which ends the exchange.
            VERIFY(g_connect(sp_ShadowAngle, SIGNAL(valueChanged(int)), this, SLOT(slot_spAngleChanged(int))));
            sp_ShadowAngle->setValue(m_iShadowAngle);
        }
        // Needed besides setValue, which emits nothing when the spin box already holds this angle,
        // and also for a form without the spin box.
        slot_spAngleChanged(m_iShadowAngle);
    }
}

void CTextFilter::_placeShadowAngle()
{
    // Positions are relative to the parent, so this holds as long as the dial lies directly in the
    // widget that is the picker's parent.
    if (m_pDial && d_ShadowAngle)
        d_ShadowAngle->setGeometry(m_pDial->x() + 5, m_pDial->y() + 4, 23, 23);
}

bool CTextFilter::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (d_ShadowAngle && pObject == d_ShadowAngle->parent() &&
        (pEvent->type() == QEvent::Resize || pEvent->type() == QEvent::Show || pEvent->type() == QEvent::LayoutRequest))
        _placeShadowAngle();
    // The event is only observed; returning false lets the frame handle it as usual.
    return false;
}

void CTextFilter::_setColorStyle()
{
    if (!pb_Color)
        return;
    // Only red, green and blue are shown; the button does not reflect the colour's alpha.
    const QColor& c = m_oBlock.oColor;
    pb_Color->setStyleSheet(
        QStringLiteral(".QPushButton { background-color: rgb(") + QString::number(c.red()) + QStringLiteral(", ") +
        QString::number(c.green()) + QStringLiteral(", ") + QString::number(c.blue()) +
        QStringLiteral(" ); background-image:url(':/general/colorButtonShaderText.png'); border: none; "
                       "border-image:none;background-repeat:none;background-position:center; }"));
}

bool CTextFilter::setupGUI()
{
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    const QSize current = imageSize();
    // A known size means the block has been placed already, so the position, margins and font size
    // stay as they are.
    if (current.width() >= 1 && current.height() >= 1)
        return false;
    setItemIndex(0);
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    QSize size = current;
    TIfaceContainer<CImageItem> first = lstImages.isEmpty() ? TIfaceContainer<CImageItem>() : lstImages.first();
    if (first.isEmpty())
        ASSERT(0);
    else
        size = first->size();
    setImageSize(size);
    const int W = size.width(), H = size.height();
    _layoutText();
    // A size of 0 means none was stored. It follows the shorter side: 1880 pixels give 100, and
    // 1000 give 53.
    if (m_iFontSize == 0)
    {
        m_iFontSize = std::min(W, H) * 100 / 1880;
        // The box reports this edit to slot_FontSizeChanged, which ignores it because the member
        // already holds the same number.
        if (cb_FontSize)
            cb_FontSize->setEditText(QString::number(m_iFontSize));
        // Without the size box too: the starting place below needs the box of the derived size.
        _layoutText();
    }
    // Margins and snap distance scale with the picture. At 2816 x 1880 they come to 30, 30 and 50,
    // the values set in the constructor.
    m_iMarginX = W * 30 / 2816;
    m_iMarginY = H * 30 / 1880;
    m_iSnap = (W + H) * 50 / 4696;
    // Starts six tenths across, just above the bottom margin. In a picture of 2816 x 1880 a text
    // 120 high begins at (1689, 1730).
    m_oBlock.ptText = QPoint(int(W * 0.6), H - m_oBlock.szText.height() - m_iMarginY);
    _publish();
    // Type 3 has no text to derive, and _updateText would clear what the block holds.
    if (m_iTextType != 3)
        _updateText();
    _layoutText();
    _update();
    return false;
}

bool CTextFilter::changeParam(QString strName, QVariant value)
{
    // The name is that of the panel's control. Most branches only store the value and leave the
    // layout and repaint to _commonTail at the end; a name not listed here changes nothing but
    // still runs it.
    if (strName == QLatin1String("le_Text"))
        m_oBlock.sText = value.toString();
    else if (strName == QLatin1String("cb_TextType"))
    {
        m_iTextType = value.toInt();
        _updateText();
    }
    else if (strName == QLatin1String("sl_Transparent"))
    {
        m_oBlock.iTransparency = value.toInt();
        // Layout, publishing and repaint wait for the timer, so a quick run of slider steps leads
        // to one update.
        m_timer->start();
        return false;
    }
    else if (strName == QLatin1String("cb_Font"))
    {
        QFont font = value.value<QFont>();
        // The font from the box brings a size of its own, which the chosen one replaces.
        font.setPixelSize(std::max(m_iFontSize, 1));
        m_oBlock.oFont = font;
        // Used instead of a plain layout so that the text stays centred when the new font makes it
        // wider or narrower.
        _setFontSize(m_iFontSize);
    }
    else if (strName == QLatin1String("pb_Bold"))
        m_bBold = value.toBool();
    else if (strName == QLatin1String("pb_Italic"))
        m_bItalic = value.toBool();
    else if (strName == QLatin1String("pb_StrikeOut"))
        m_bStrikeOut = value.toBool();
    else if (strName == QLatin1String("pb_Color"))
    {
        QWidget* pParent = m_pWidget ? m_pWidget->window() : nullptr;
        const QColor color = g_chooseColour(m_oBlock.oColor, pParent);
        // An invalid colour means that none was chosen; the old one stays.
        if (color.isValid())
        {
            m_oBlock.oColor = color;
            _setColorStyle();
        }
    }
    else if (strName == QLatin1String("sl_ShadowSize") || strName == QLatin1String("sl_ShadowSoft") ||
             strName == QLatin1String("sp_ShadowAngle"))
    {
        const int v = value.toInt();
        if (strName == QLatin1String("sl_ShadowSize"))
            m_iShadowSize = v;
        else if (strName == QLatin1String("sl_ShadowSoft"))
            m_iShadowSoft = v;
        else
            m_iShadowAngle = v;
        // Published at once, ahead of the delayed layout, so that finish stores the latest values
        // even if it runs before the timer fires.
        _publishChoices();
        m_timer->start();
        return false;
    }
    else if (strName == QLatin1String("chShadow"))
    {
        m_oBlock.bShadow = value.toBool();
        // The values are read from the controls again so that the shadow starts out as the panel
        // shows it.
        if (m_oBlock.bShadow)
        {
            if (sl_ShadowSize)
                m_iShadowSize = sl_ShadowSize->value();
            if (sl_ShadowSoft)
                m_iShadowSoft = sl_ShadowSoft->value();
            if (sp_ShadowAngle)
                m_iShadowAngle = sp_ShadowAngle->value();
        }
    }
    _commonTail();
    return false;
}

void CTextFilter::_commonTail()
{
    // OK is available only when something would be visible. An empty text would also make filter
    // return without drawing.
    setOKEnabled(m_oBlock.iTransparency != 100 && !m_oBlock.sText.isEmpty());
    _layoutText();
    _update();
}

void CTextFilter::slot_timer()
{
    _commonTail();
}

void CTextFilter::slot_FontSizeChanged(QString strText)
{
    bool bOk = false;
    const int iSize = strText.toInt(&bOk, 10);
    // Empty or zero input is ignored while the user is typing, and an unchanged size is skipped,
    // which also absorbs the edit made by setupGUI.
    if (bOk && iSize > 0 && iSize != m_iFontSize)
        _setFontSize(iSize);
}

int CTextFilter::dialFromAngle(int iAngle)
{
    // The picker counts the other way round from another starting point: angle 0 is 270 on it, 90
    // is 180, 270 is 0 and 300 is 330. From 0 to 359 the formula is its own inverse, so both slots
    // use it; 360 gives 270, as 0 does.
    return iAngle > 270 ? 630 - iAngle : 270 - iAngle;
}

void CTextFilter::slot_ShadowAngleChanged(int iDial)
{
    const int a = dialFromAngle(iDial);
    if (sp_ShadowAngle && sp_ShadowAngle->value() != a)
        sp_ShadowAngle->setValue(a);
}

void CTextFilter::slot_spAngleChanged(int iAngle)
{
    const int d = dialFromAngle(iAngle);
    if (d_ShadowAngle && d_ShadowAngle->value() != d)
        d_ShadowAngle->setValue(d);
}

void CTextFilter::finish(CFIBitmap* /*pResult*/)
{
    // After a cancel the stored settings stay as they were.
    if (isCanceled())
        return;
    SBlock block;
    SChoices choices;
    {
        // Both copies are taken under one lock, and the settings are written after it is released,
        // so that storing them holds up no one who needs the lock.
        QMutexLocker locker(&m_oLock);
        block = m_oDrawn;
        choices = m_oDrawnChoices;
    }
    store("text_type", choices.iTextType);
    store("text_text", block.sText);
    store("text_transparent", block.iTransparency);
    store("text_font_size", choices.iFontSize);
    // Only the family is kept with the font. Size, weight, slant and strike-out have keys of their
    // own, and _layoutText applies them to the font that the constructor builds.
    store("text_font", block.oFont.family());
    store("text_bold", choices.bBold);
    store("text_italic", choices.bItalic);
    store("text_strikeout", choices.bStrikeOut);
    store("text_color", QVariant::fromValue(block.oColor));
    store("text_shadow", block.bShadow);
    store("text_shadow_size", choices.iShadowSize);
    store("text_shadow_soft", choices.iShadowSoft);
    store("text_shadow_angle", choices.iShadowAngle);
}
