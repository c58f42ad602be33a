/*
 * Renders text and frames into pixmaps. The three text functions that build a cache key look in
 * QPixmapCache first and draw only on a miss, so whatever changes the picture has to be in the
 * key. Single lines go through g_drawTextPixmap, with a glow or a fading edge added; several lines
 * go through g_formatText, which lays out the text, decides where to cut it and reports the last
 * line so that its end can be faded. Blurs run in OpenCV over the pixels of a QImage, while
 * pixmaps are used for painting and caching. makeFrame and g_blurImage work on their own, without
 * the cache.
 */
#include "CGUIControls.h"

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QTextLayout>
#include <QTextOption>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "CStyle.h"
#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

namespace
{
// The number includes the alpha, so two shades that differ in opacity alone get different keys;
// opaque black gives 4278190080.
QString colourKey(const QColor& color)
{
    return QString::number(color.rgba());
}

// Gaussian smoothing in place over the image's own pixels.
void gaussianInPlace(QImage& image, int nAperture)
{
    // The blur works on four channels of eight bits, and the callers write and read plain, not
    // premultiplied, ARGB values.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    try
    {
        // Source and target are one matrix of the same size and type, so OpenCV writes into the
        // memory the matrix refers to, and that is how the result reaches the image. The aperture
        // must be odd and positive, as the callers' 2n + 1 and 5 are; with sigma 0 OpenCV derives
        // the sigma from it.
        cv::Mat mat = CFIBitmap::qImageToMat(&image);
        if (!mat.empty())
            cv::GaussianBlur(mat, mat, cv::Size(nAperture, nAperture), 0, 0, cv::BORDER_REPLICATE);
    }
    catch (const cv::Exception& e)
    {
        // A failed blur is only logged, and the caller goes on with the image as it stands.
        LOG(1, "blur failed: %s", e.what());
    }
}
} // namespace

QPixmap g_drawTextPixmap(const QFont& font, const QString& text, const QColor& color, const QSize& size, int flags)
{
    QPixmap pixmap(size);
    // A new pixmap has undefined content, so it is cleared before text is painted over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(color);
    g_drawSmoothText(&painter, QRect(QPoint(0, 0), size), flags, text);
    return pixmap;
}

QPixmap g_drawGlowTextPixmap(const QFont& font, const QString& text, const QColor& color, const QSize& size,
                             const QColor& glowColor, int nGlowSize, int flags)
{
    const QPixmap sharp = g_drawTextPixmap(font, text, color, size, flags);
    // The glow text is drawn on a canvas grown on all sides. Centred in it, the text lands
    // nGlowSize further right and down than in the sharp picture, which is exactly where the sharp
    // one is painted later: 100 x 20 with a glow of 3 becomes 106 x 26, offset 3. The two coincide
    // only with centred flags.
    const QSize szGlow = size + QSize(2 * nGlowSize, 2 * nGlowSize);
    QImage glow =
        g_drawTextPixmap(font, text, glowColor, szGlow, flags).toImage().convertToFormat(QImage::Format_ARGB32);
    // Every pixel in the glow's colour, only the alpha differing: the blur then spreads the colour itself, not
    // the black of the transparent pixels around the text.
    for (int y = 0; y < glow.height(); ++y)
    {
        auto* pLine = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < glow.width(); ++x)
            pLine[x] = qRgba(glowColor.red(), glowColor.green(), glowColor.blue(), qAlpha(pLine[x]));
    }
    // An aperture of 2n + 1 reaches n pixels to each side, which is the margin added above; a glow
    // of 3 uses 7.
    gaussianInPlace(glow, 2 * nGlowSize + 1);
    QPixmap result = QPixmap::fromImage(glow);
    {
        // The blurred glow painted over itself is stronger; the sharp text goes on top.
        QPainter painter(&result);
        // Painting alpha 128 over alpha 128 gives about 192, so the soft edge becomes denser
        // without growing wider.
        painter.drawImage(0, 0, glow);
        painter.drawPixmap(nGlowSize, nGlowSize, sharp);
    }
    return result;
}

QPixmap g_makeFadeMask(const QRect& rcArea, const QRect& rcBand, double dStart)
{
    QPixmap mask(rcArea.size());
    const bool bBand = !rcBand.isEmpty();
    // The gradient runs in pixel coordinates between the two ends, and the stops are fractions of
    // that way. For an area 100 wide without a band and dStart 0.8, white holds up to x = 80 and
    // falls to black at 100.
    QLinearGradient gradient(bBand ? rcBand.left() : 0, 0, bBand ? rcBand.right() : rcArea.width(), 0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(dStart, Qt::white);
    gradient.setColorAt(1, Qt::black);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    if (bBand)
    {
        // Rows outside the band stay white, so the lines of text above it keep their full alpha.
        painter.fillRect(QRect(QPoint(0, 0), rcArea.size()), Qt::white);
        // The band's rows are filled over the whole width of the area. Beyond its ends the
        // gradient continues with its end colours, so what lies right of the band is masked out
        // completely.
        painter.fillRect(QRect(0, rcBand.top(), rcArea.width(), rcBand.height()), gradient);
    }
    else
        painter.fillRect(QRect(QPoint(0, 0), rcArea.size()), gradient);
    return mask;
}

QPixmap g_applyAlphaMask(const QPixmap& pixmap, const QPixmap& mask)
{
    if (pixmap.isNull() || mask.size() != pixmap.size())
        return pixmap;
    // White keeps a pixel, black clears it, and grey scales it: alpha 200 under grey 128 leaves
    // about 100. The format needs an alpha channel to scale.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // A grey mask multiplies the alpha that is there already.
    image.setAlphaChannel(mask.toImage().convertToFormat(QImage::Format_Grayscale8));
    return QPixmap::fromImage(image);
}

QPixmap g_getTextPixmap(int nMaxWidth, const QString& text, const QFont& font, Qt::TextElideMode mode,
                        const QColor& color, const QColor& glowColor, int nGlowSize, int flags)
{
    // An empty text is a caller's mistake and asserts, while a negative width, which a shrinking
    // layout can produce, quietly gives a null pixmap.
    if (text.isEmpty())
    {
        ASSERT(0);
        return QPixmap();
    }
    if (nMaxWidth < 0)
        return QPixmap();
    // The glow size and the flags change the picture, so they are part of the key as well.
    const QString strKey = QStringList{QString::number(nMaxWidth),
                                       font.family(),
                                       QString::number(font.pointSize()),
                                       QString::number(font.pixelSize()),
                                       QString::number(font.bold() ? 1 : 0),
                                       QString::number(font.italic() ? 1 : 0),
                                       colourKey(color),
                                       colourKey(glowColor),
                                       QString::number(int(mode)),
                                       QString::number(nGlowSize),
                                       QString::number(flags),
                                       QString::number(text.length()),
                                       text}
                               .join(QLatin1Char('_'));
    QPixmap pixmap;
    // The pixmap handed out shares its data with the cache; painting on the copy detaches it and
    // leaves the cached one as it was.
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;

    const QFontMetrics metrics(font);
    // The metrics place this rectangle relative to the baseline, so its top is usually negative.
    // Only its size is used from here on.
    QRect rc = metrics.boundingRect(text);
    rc.moveTo(0, 0);
    QString strDraw = text;
    int nFlags = flags;
    QPixmap mask;
    if (nMaxWidth > 0 && rc.width() > nMaxWidth)
    {
        rc.setWidth(nMaxWidth);
        const QString strElided = metrics.elidedText(text, mode, nMaxWidth);
        // Not even a shortened text fits the width. Nothing is cached in this case.
        if (strElided.isEmpty())
        {
            ASSERT(0);
            return QPixmap();
        }
        // The elided text serves only to count characters here. If it is "Holiday pi…", 11
        // characters long, the first 11 of the full text are drawn, so a real letter takes the
        // place of the ellipsis. The text is aligned left so that the surplus falls off at the
        // right edge.
        if (mode == Qt::ElideRight)
        {
            // No ellipsis: the characters run on into the fading edge.
            mask = g_makeFadeMask(rc, QRect(), 0.8);
            strDraw = text.left(strElided.length());
            nFlags = Qt::AlignLeft;
        }
        else
            strDraw = strElided;
    }
    // The glow is given Qt::AlignCenter instead of the caller's flags, because
    // g_drawGlowTextPixmap needs centred text to keep the glow under the letters.
    if (glowColor.alpha() != 0)
        pixmap = g_drawGlowTextPixmap(font, strDraw, color, rc.size(), glowColor, nGlowSize, Qt::AlignCenter);
    else
        pixmap = g_drawTextPixmap(font, strDraw, color, rc.size(), nFlags);
    if (!mask.isNull())
        pixmap = g_applyAlphaMask(pixmap, mask);
    // The cache may refuse or later drop an entry; the next call then simply draws the picture
    // again.
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

// Lays out the whole text first, then settles the line limit and the cut, and only then draws, one
// pixmap per line. bCut is set anew on each call, nLineLimit changes only when it came in as 0,
// and rcLastLine is written only when the last line of a cut text is really drawn, so the caller
// must initialise it.
void g_formatText(const QFont& font, const QRectF& rect, int tf, const QTextOption* pOption, const QString& str,
                  QRectF* pBoundingRect, QPainter* painter, int& nLineLimit, bool& bCut, QRect& rcLastLine,
                  const QColor& color)
{
    bCut = false;
    const QFontMetricsF metrics(font);
    // The text as the painter's aligned drawing reads it: line feeds break lines, carriage returns are
    // spaces, mnemonic ampersands are hidden (an underline is not drawn into a pixmap line).
    QString text = str;
    const bool bSingleLine = tf & Qt::TextSingleLine;
    for (QChar& ch : text)
    {
        // QTextLayout breaks lines at QChar::LineSeparator, not at a line feed, hence the
        // replacement. With "\r\n" the line above the break ends in a space.
        if (ch == QLatin1Char('\r'))
            ch = QLatin1Char(' ');
        else if (ch == QLatin1Char('\n'))
            ch = bSingleLine ? QChar(QLatin1Char(' ')) : QChar(QChar::LineSeparator);
    }
    if (tf & (Qt::TextShowMnemonic | Qt::TextHideMnemonic))
    {
        QString stripped;
        stripped.reserve(text.size());
        // An ampersand is dropped and the character after it is taken as it is: "Save &As" becomes
        // "Save As", "A && B" becomes "A & B", and a lone one at the end disappears.
        for (int i = 0; i < text.size(); ++i)
        {
            if (text[i] == QLatin1Char('&') && i + 1 < text.size())
                ++i;
            else if (text[i] == QLatin1Char('&'))
                continue;
            stripped += text[i];
        }
        text = stripped;
    }

    QTextOption option = pOption ? *pOption : QTextOption();
    const bool bWrap = (tf & (Qt::TextWordWrap | Qt::TextWrapAnywhere)) && !bSingleLine;
    // A caller's own option is used as it is; the flags for wrapping, tabs and justification shape
    // the option only when there is none.
    if (!pOption)
    {
        option.setWrapMode(!bWrap                        ? QTextOption::NoWrap
                           : (tf & Qt::TextWrapAnywhere) ? QTextOption::WrapAnywhere
                                                         : QTextOption::WordWrap);
        if (tf & Qt::TextExpandTabs)
            option.setTabStopDistance(metrics.horizontalAdvance(QLatin1Char('x')) * 8);
        if (tf & Qt::TextJustificationForced)
            option.setAlignment(Qt::AlignJustify);
    }

    QTextLayout layout(text, font);
    layout.setTextOption(option);
    // Unwrapped text gets a width no ordinary line reaches, so that only its own separators break
    // it.
    const qreal dLineWidth = bWrap ? qMax<qreal>(0, rect.width()) : 1e6;
    const qreal dLeading = metrics.leading();
    // Remembered before the loop because nLineLimit changes inside it; a limit given by the caller
    // must not be replaced by the height of the rectangle.
    const bool bFindLimit = nLineLimit == 0;
    qreal dHeight = 0;
    qreal dMaxWidth = 0;
    layout.beginLayout();
    for (int i = 0;; ++i)
    {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the height and the natural width are read, since this call
        // is what fills the line with text.
        line.setLineWidth(dLineWidth);
        // The leading goes between lines, so the first one starts at the very top.
        if (i > 0)
            dHeight += dLeading;
        line.setPosition(QPointF(0, dHeight));
        dHeight += line.height();
        dMaxWidth = qMax(dMaxWidth, line.naturalTextWidth());
        // The first line that reaches the bottom (a line ending exactly on it included) is the limit.
        if (bFindLimit && nLineLimit == 0 && i >= 1 && dHeight >= rect.height())
            nLineLimit = i;
    }
    layout.endLayout();
    const int nLines = layout.lineCount();

    if (nLineLimit != 0 && nLineLimit < nLines)
        bCut = true;
    else if (nLineLimit != 0 && nLineLimit == nLines)
        for (int i = 0; i < nLines && !bCut; ++i)
            bCut = layout.lineAt(i).naturalTextWidth() >= rect.width();
    const int nDrawn = (nLineLimit != 0 && nLineLimit < nLines) ? nLineLimit : nLines;

    qreal dDrawnHeight = 0;
    // Measures only the lines that will be drawn, so a cut text is aligned by its visible block:
    // 40 drawn in 50 and centred starts at 5.
    for (int i = 0; i < nDrawn; ++i)
        dDrawnHeight = layout.lineAt(i).y() + layout.lineAt(i).height();
    qreal dOffsetY = 0;
    if (tf & Qt::AlignBottom)
        dOffsetY = rect.height() - dDrawnHeight;
    else if (tf & Qt::AlignVCenter)
        dOffsetY = (rect.height() - dDrawnHeight) / 2;
    if (pBoundingRect)
    {
        qreal dOffsetX = 0;
        if (tf & Qt::AlignRight)
            dOffsetX = rect.width() - dMaxWidth;
        else if (tf & Qt::AlignHCenter)
            dOffsetX = (rect.width() - dMaxWidth) / 2;
        *pBoundingRect = QRectF(rect.x() + dOffsetX, rect.y() + dOffsetY, dMaxWidth, dDrawnHeight);
    }
    // Without a painter the function only measures: the bounding rectangle, the limit and bCut are
    // already set by now.
    if (!painter || (tf & Qt::TextDontPrint))
        return;

    painter->save();
    // Intersecting keeps a clip the painter already has; save() and restore() keep this one from
    // outlasting the call.
    if (!(tf & Qt::TextDontClip))
        painter->setClipRect(rect, Qt::IntersectClip);
    const qreal dSpace = metrics.horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < nDrawn; ++i)
    {
        const QTextLine line = layout.lineAt(i);
        // The positions of a line count in the prepared text, not in str, which may be longer by
        // the removed ampersands.
        QString strLine = text.mid(line.textStart(), line.textLength());
        strLine.remove(QChar::LineSeparator);
        // An unwrapped line is only as wide as its text, rounded up so that the last letter is not
        // cut by a fraction of a pixel.
        qreal dWidth = bWrap ? line.width() : std::ceil(line.naturalTextWidth());
        const bool bLast = bCut && i == nDrawn - 1;
        if (bLast)
        {
            // The last allowed line of a cut text runs on with the following lines' words.
            qreal dNatural = line.naturalTextWidth();
            // Following lines are added until the width is filled. In a rectangle 200 wide, a last
            // line of 150 takes on one of 120 plus a space of 4, which makes 274 and ends the
            // loop; the width is then held to 200 and the rest falls outside the pixmap.
            for (int j = i + 1; j < nLines && dNatural < rect.width(); ++j)
            {
                const QTextLine next = layout.lineAt(j);
                QString strNext = text.mid(next.textStart(), next.textLength());
                strNext.remove(QChar::LineSeparator);
                // A wrapped line often keeps the space it broke at, so one is added only where it
                // is absent.
                if (!strLine.endsWith(QLatin1Char(' ')))
                    strLine += QLatin1Char(' ');
                strLine += strNext.trimmed() + QLatin1Char(' ');
                dNatural += next.naturalTextWidth() + dSpace;
            }
            dWidth = qMin(qMax(dNatural, dWidth), rect.width());
        }
        // A blank line has no natural width, and a pixmap of zero size cannot be painted on, so at
        // least one pixel is kept each way.
        const QSize szLine(qMax(1, qRound(dWidth)), qMax(1, qRound(line.height())));
        const QPixmap pixmap = g_drawTextPixmap(font, strLine, color, szLine, Qt::AlignLeft);
        qreal dOffsetX = 0;
        if (tf & Qt::AlignRight)
            dOffsetX = rect.width() - pixmap.width();
        else if (tf & Qt::AlignHCenter)
            dOffsetX = (rect.width() - pixmap.width()) / 2;
        const QPointF pt = rect.topLeft() + line.position() + QPointF(dOffsetX, dOffsetY);
        painter->drawPixmap(pt, pixmap);
        // Measured from the corner of rect, unlike pt, which is in the painter's coordinates. The
        // fade band of g_getMultiRowTextPixmap starts from the same corner.
        if (bLast)
            rcLastLine = QRect(qRound(dOffsetX), qRound(line.y() + dOffsetY), szLine.width(), szLine.height());
    }
    painter->restore();
}

QPixmap g_getMultiRowTextPixmap(const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                                bool bCut, int nLineLimit, int flags)
{
    // Only the size of the rectangle counts; its position enters neither the key nor the picture.
    if (rect.isEmpty())
        return QPixmap();
    const QSize size(qRound(rect.width()), qRound(rect.height()));
    // The line limit changes the picture, so it is part of the key as well.
    const QString strKey = QStringList{QString::number(size.width()),
                                       QString::number(size.height()),
                                       font.family(),
                                       QString::number(font.pixelSize()),
                                       QString::number(color.red()),
                                       QString::number(color.green()),
                                       QString::number(color.blue()),
                                       QString::number(flags),
                                       QString::number(nLineLimit),
                                       text}
                               .join(QLatin1Char('_'));
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;
    pixmap = QPixmap(size);
    pixmap.fill(Qt::transparent);
    QRect rcLastLine;
    bCut = false;
    {
        // The inner block ends the painter before the pixmap is masked and replaced below.
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
        painter.setPen(color);
        painter.setFont(font);
        // The limit found for 0 goes into this function's own copy of nLineLimit. The key was
        // built before that from the requested value, so the same request finds its picture again.
        g_formatText(font, QRectF(QPointF(0, 0), rect.size()), flags, nullptr, text, nullptr, &painter, nLineLimit,
                     bCut, rcLastLine, color);
    }
    // Only the rows of the last line fade. For a line from x = 0 to 199 the text is full up to
    // about 159 and gone at 199.
    if (bCut)
        pixmap = g_applyAlphaMask(pixmap, g_makeFadeMask(QRect(QPoint(0, 0), size), rcLastLine, 0.8));
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

QPixmap makeFrame(QSize inner, QPixmap center, QPixmap top, QPixmap topLeft, QPixmap topRight, QPixmap left,
                  QPixmap right, QPixmap bottom, QPixmap bottomLeft, QPixmap bottomRight)
{
    for (const QPixmap* pPiece : {&top, &topLeft, &topRight, &left, &right, &bottom, &bottomLeft, &bottomRight})
        if (pPiece->isNull())
        {
            ASSERT(0);
            return QPixmap();
        }
    // The outer size comes from the thickness of the edge pieces, not from the corners: 100 x 50
    // inside edges of 8 gives 116 x 66.
    const int W = inner.width() + left.width() + right.width();
    const int H = inner.height() + top.height() + bottom.height();
    QPixmap frame(W, H);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    // The centre is painted first, so corners that are larger than the edges are thick lie on top
    // of it.
    if (!center.isNull())
        painter.drawPixmap(QRect(QPoint(left.width(), top.height()), inner), center);
    painter.drawPixmap(0, 0, topLeft);
    painter.drawPixmap(W - topRight.width(), 0, topRight);
    painter.drawPixmap(0, H - bottomLeft.height(), bottomLeft);
    painter.drawPixmap(W - bottomRight.width(), H - bottomRight.height(), bottomRight);
    // The left corners set the height of both sides, and the top corners the width of both the top
    // and the bottom edge. The right corners must therefore be as high as the left ones, and the
    // bottom corners as wide as the top ones, for the pieces to meet.
    const int nSideHeight = H - topLeft.height() - bottomLeft.height();
    const int nTopWidth = W - topLeft.width() - topRight.width();
    painter.drawPixmap(QRect(0, topLeft.height(), left.width(), nSideHeight), left);
    painter.drawPixmap(QRect(W - right.width(), topRight.height(), right.width(), nSideHeight), right);
    painter.drawPixmap(QRect(topLeft.width(), 0, nTopWidth, top.height()), top);
    painter.drawPixmap(QRect(bottomLeft.width(), H - bottom.height(), nTopWidth, bottom.height()), bottom);
    return frame;
}

void g_blurImage(QImage* pImage, int rx, int ry)
{
    if (!pImage || pImage->isNull())
        return;
    // The caller's image itself is replaced here, so its format may differ after the call.
    if (pImage->format() != QImage::Format_ARGB32 && pImage->format() != QImage::Format_ARGB32_Premultiplied)
        *pImage = pImage->convertToFormat(QImage::Format_ARGB32);
    try
    {
        cv::Mat mat = CFIBitmap::qImageToMat(pImage);
        if (mat.empty())
            return;
        // The sign of a radius is dropped and 0 gives a kernel of 1, which leaves that direction
        // unblurred; rx = 2 averages 5 pixels.
        const cv::Size kernel(2 * std::abs(rx) + 1, 2 * std::abs(ry) + 1);
        // A blur downwards mixes neighbouring rows, so bands would show seams at their borders;
        // the picture is blurred in one call instead.
        if (ry != 0)
        {
            cv::blur(mat, mat, kernel, cv::Point(-1, -1), cv::BORDER_REPLICATE);
            return;
        }
        // Rows do not see each other across: each band is blurred on its own, side by side.
        const int nBands = std::clamp(mat.rows / 64, 1, 8);
        // There is one band per 64 rows, from 1 to 8: 200 rows make 3 bands, 1000 rows make 8.
        cv::parallel_for_(
            cv::Range(0, nBands),
            [&](const cv::Range& range)
            {
                for (int nBand = range.start; nBand < range.end; ++nBand)
                {
                    // The end of a band is computed just as the start of the next, so they neither
                    // overlap nor leave a gap: 200 rows split at 66 and 133. No two threads write
                    // the same row.
                    cv::Mat band = mat.rowRange(mat.rows * nBand / nBands, mat.rows * (nBand + 1) / nBands);
                    // BORDER_ISOLATED keeps OpenCV from looking past the band into rows that
                    // another thread may be changing.
                    cv::blur(band, band, kernel, cv::Point(-1, -1), cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
                }
            });
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "blur failed: %s", e.what());
    }
}

QPixmap g_getShadowTextPixmap(const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                              const QColor& shadowColor, int flags)
{
    if (rect.isEmpty() || text.isEmpty())
        return QPixmap();
    const QSize size(qRound(rect.width()), qRound(rect.height()));
    // The font and the shadow colour change the picture too, so they are in the key.
    const QString strKey = QStringList{QStringLiteral("shadow"),       QString::number(size.width()),
                                       QString::number(size.height()), QString::number(flags),
                                       QString::number(color.red()),   QString::number(color.green()),
                                       QString::number(color.blue()),  font.key(),
                                       colourKey(shadowColor),         text}
                               .join(QLatin1Char('_'));
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;
    QImage shadow(size, QImage::Format_ARGB32);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.setFont(font);
        // Only the alpha of this drawing is used; the loop further down replaces the colour.
        painter.setPen(color);
        g_drawSmoothText(&painter, QRect(QPoint(0, 0), size), flags, text);
    }
    gaussianInPlace(shadow, 5);
    int nMax = 0, nMin = 255;
    for (int y = 0; y < shadow.height(); ++y)
    {
        const auto* pLine = reinterpret_cast<const QRgb*>(shadow.constScanLine(y));
        // Alpha values up to 10 are the faint rim of the blur and would drag the minimum down, so
        // they do not count.
        for (int x = 0; x < shadow.width(); ++x)
            if (qAlpha(pLine[x]) > 10)
            {
                nMax = qMax(nMax, qAlpha(pLine[x]));
                nMin = qMin(nMin, qAlpha(pLine[x]));
            }
    }
    // Stretches the alpha so that half the maximum is already opaque. With a maximum of 240 and a
    // minimum of 12 the span is 108: alpha 66 becomes 128, and 120 or more becomes 255. If no
    // pixel passed 10, the span is 12.75 less than nothing useful, namely negative, and the alpha
    // stays as it is.
    const double dSpan = nMax / 2.0 - nMin;
    for (int y = 0; y < shadow.height(); ++y)
    {
        auto* pLine = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x)
        {
            int a = qAlpha(pLine[x]);
            if (a == 0)
                continue;
            if (a > nMin && dSpan > 0)
                a = qBound(0, qRound((a - nMin) * 255 / dSpan), 255);
            // The colour is stored unmultiplied, as Format_ARGB32 expects. The shadow's opacity
            // comes from the blurred text, not from the alpha of shadowColor.
            pLine[x] = qRgba(shadowColor.red(), shadowColor.green(), shadowColor.blue(), a);
        }
    }
    pixmap = QPixmap(size);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        // Shadow and text share the same origin, so the shadow surrounds the letters evenly
        // instead of falling to one side.
        painter.drawImage(0, 0, shadow);
        painter.setFont(font);
        painter.setPen(color);
        g_drawSmoothText(&painter, QRect(QPoint(0, 0), size), flags, text);
    }
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}
