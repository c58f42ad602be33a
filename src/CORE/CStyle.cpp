/*
 * Draws the application's controls through Fusion and steps in for a few cases, passing the others
 * to QProxyStyle. A menu bar entry marked with "!" takes two steps that must agree:
 * sizeFromContents widens it and drawControl paints it, both deciding by isMarkedEntry. Item text
 * is drawn here in full instead of by the base, so that it goes through g_drawSmoothText. The
 * style objects keep no state of their own; the smoothing setting and the menu height are asked
 * for at each use. The free functions at the end serve placement, pixmap scaling and a font check.
 */
#include "CStyle.h"

#include <cmath>

#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyleOptionMenuItem>

#include <opencv2/imgproc.hpp>

#include "Image/CFIBitmap.h"
#include "Settings/CSettings.h"
#include "platform/SystemMetrics.h"
#include "tools/CLogger.h"

namespace
{
// The cast gives null for a null option or one of another type, and the empty test must come
// before at(0), which needs at least one character. "!Import" is marked, "Import!" is not.
bool isMarkedEntry(const QStyleOption* option)
{
    const auto* pItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    return pItem && !pItem->text.isEmpty() && pItem->text.at(0) == QLatin1Char('!');
}

const QPixmap& importIcon()
{
    // Loaded at the first draw and not at program load, because a QPixmap needs the application
    // object to exist.
    static const QPixmap s_icon(QStringLiteral(":/contextmenu/context_import.png"));
    return s_icon;
}
} // namespace

// QProxyStyle takes ownership of the Fusion style passed to it.
CAppStyle::CAppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void CAppStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                             const QString& text, QPalette::ColorRole textRole) const
{
    // Asked through proxy(), so that a style wrapped around this one can override the answers.
    const bool bDither = proxy()->styleHint(SH_DitherDisabledText) != 0;
    const bool bEtch = proxy()->styleHint(SH_EtchDisabledText) != 0;
    if (text.isEmpty() || painter->pen().style() == Qt::NoPen)
        return;
    const QPen oldPen = painter->pen();
    if (textRole != QPalette::NoRole)
        painter->setPen(QPen(pal.brush(textRole), oldPen.widthF(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    if (!enabled && bDither)
    {
        g_drawSmoothText(painter, rect, flags, text);
        // The dither look comes from covering the finished text with a pattern in the background
        // colour, so the fill has to follow the text.
        painter->fillRect(painter->boundingRect(rect, flags, text),
                          QBrush(painter->background().color(), Qt::Dense5Pattern));
        if (textRole != QPalette::NoRole)
            painter->setPen(oldPen);
        return;
    }
    if (!enabled && bEtch)
    {
        const QPen pen = painter->pen();
        // The light copy, one pixel right and down, goes first so that the normal text lies over
        // it. The pen set before is then put back for that text.
        painter->setPen(pal.light().color());
        painter->drawText(rect.adjusted(1, 1, 1, 1), flags, text);
        painter->setPen(pen);
    }
    g_drawSmoothText(painter, rect, flags, text);
    if (textRole != QPalette::NoRole)
        painter->setPen(oldPen);
}

void CAppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    if (element == PE_IndicatorItemViewItemDrop)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QString CAppStyle::markedEntryText(const QString& strText, const QFontMetrics& metrics)
{
    // Here a space has no ink, so its bounding box is empty: its advance is its width. A font whose space
    // measures nothing at all would divide by zero: one pixel at least.
    int nSpace = metrics.boundingRect(QStringLiteral(" ")).width();
    if (nSpace <= 0)
        nSpace = metrics.horizontalAdvance(QLatin1Char(' '));
    nSpace = qMax(1, nSpace);
    // The division rounds down: a space of 4 pixels gives 4 spaces, one of 5 gives 3 (15 pixels),
    // one wider than 16 gives none. mid(1) drops the "!".
    return QString(16 / nSpace, QLatin1Char(' ')) + strText.mid(1);
}

void CAppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    if (element != CE_MenuBarItem || !isMarkedEntry(option))
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option is const and belongs to the caller, so the changes go into a copy. isMarkedEntry
    // has already shown that the cast succeeds.
    QStyleOptionMenuItem item = *qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Set for the Active group alone; the Inactive and Disabled groups keep the palette's colours.
    item.palette.setBrush(QPalette::Active, QPalette::ButtonText, QColor(33, 107, 0, 255));
    item.text = markedEntryText(item.text, item.fontMetrics);
    QProxyStyle::drawControl(element, &item, painter, widget);

    const QPixmap& icon = importIcon();
    QRect rcIcon(QPoint(0, 0), icon.size());
    // moveCenter gives the vertical place, then moveLeft changes x alone: an entry starting at x
    // 100 has its icon at 103. It is drawn after the base style, whose background would otherwise
    // cover it.
    rcIcon.moveCenter(option->rect.center());
    rcIcon.moveLeft(option->rect.left() + 3);
    painter->drawPixmap(rcIcon.topLeft(), icon);
}

void CAppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const
{
    // Qt's raster engine hands every fill of more than about 96 lines to its pool of painting threads and
    // waits for them: a vertical scroll bar's groove and edges, a few pixels wide, cost a round of hand-offs
    // at every scroll, and a wait for the pool whenever the machine is busy. Drawn band by band into pictures
    // lower than that (a clip would not do: the base style draws outside it) and laid on the painter, the
    // same pixels stay on the painting thread.
    // The bands meet exactly only on whole device pixels: a fractional scale or shift is drawn in one piece.
    const auto* pBar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    const QPaintEngine* pEngine = painter ? painter->paintEngine() : nullptr;
    const qreal dRatio = painter && painter->device() ? qMax<qreal>(1, painter->device()->devicePixelRatio()) : 1;
    // The band is 64 device pixels high, counted in logical lines: 64 at ratio 1, 32 at ratio 2.
    const int nBand = qMax(1, int(64 / dRatio));
    const auto whole = [](qreal d) { return d == std::floor(d); };
    // The order of the tests matters: pBar and pEngine are checked before anything is read through
    // them or the painter, and a null painter has left pEngine null. Opacity or another
    // composition mode would act once on the finished band instead of on each drawing step of the
    // base style, so the pixels could differ.
    if (control != CC_ScrollBar || !pBar || pBar->orientation != Qt::Vertical || option->rect.height() <= nBand ||
        !pEngine || pEngine->type() != QPaintEngine::Raster || !whole(dRatio) ||
        painter->worldTransform().type() > QTransform::TxTranslate || !whole(painter->worldTransform().dx()) ||
        !whole(painter->worldTransform().dy()) || painter->opacity() < 1 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect& rc = option->rect;
    QImage band;
    // With top 0, height 150 and ratio 1 the bands start at 0, 64 and 128 and are 64, 64 and 22
    // lines high. bottom() is the last line inside the rectangle, hence the + 1 below.
    for (int y = rc.top(); y <= rc.bottom(); y += nBand)
    {
        const QSize szBand(rc.width(), qMin(nBand, rc.bottom() + 1 - y));
        // One picture serves all bands of equal height; a shorter last band gets a new one.
        if (band.isNull() || band.deviceIndependentSize().toSize() != szBand)
        {
            band = QImage((QSizeF(szBand) * dRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
            band.setDevicePixelRatio(dRatio);
        }
        // The base style may leave pixels untouched, and without this they would show the previous
        // band or uninitialised memory.
        band.fill(Qt::transparent);
        QPainter bandPainter(&band);
        bandPainter.setRenderHints(painter->renderHints());
        // Moves line y of the control to the picture's first row. The whole control is drawn for
        // each band, and the picture's edges cut off the rest.
        bandPainter.translate(-rc.left(), -y);
        QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        bandPainter.end();
        painter->drawImage(QPoint(rc.left(), y), band);
    }
}

QSize CAppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                  const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_MenuBarItem)
    {
        if (isMarkedEntry(option))
            size.rwidth() += 18;
        int nHeight = size.height();
        getMenuBarHeight(nHeight);
        size.setHeight(nHeight);
    }
    else if (type == CT_MenuBar)
    {
        // The base style's height is replaced, not adjusted: with a system height of 24 the
        // entries get 24 and the bar 26.
        int nHeight = size.height();
        getMenuBarHeight(nHeight);
        size.setHeight(nHeight + 2);
    }
    return size;
}

int CAppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const
{
    if (hint == SH_Menu_Scrollable)
        return 1;
    if (hint == SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon CAppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (standardIcon == SP_ArrowLeft)
        return QIcon(QStringLiteral(":/general/bntArrowLeft.png"));
    if (standardIcon == SP_ArrowRight)
        return QIcon(QStringLiteral(":/general/bntArrowRight.png"));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void g_drawSmoothText(QPainter* painter, const QRect& rect, int flags, const QString& text)
{
    QFont font = painter->font();
    // Read at each call and not kept here, so a changed setting shows at the next repaint.
    const bool bClearType = CSettings::getInstance().value(CSettings::SETTING_CLEARTYPE, QString()).toBool();
    // Here the painter's hint alone leaves the font rasteriser smoothing as fontconfig says: smoothing off
    // must be asked of the font itself.
    font.setStyleStrategy(bClearType ? QFont::PreferAntialias : QFont::NoAntialias);
    painter->setRenderHint(QPainter::TextAntialiasing, bClearType);
    painter->setFont(font);
    painter->drawText(rect, flags, text);
}

int getMenuBarHeight(int& nHeight)
{
    // The value passed in is not read.
    nHeight = g_systemMenuHeight();
    return nHeight;
}

void getOffsets(const QSize& szInner, const QSize& szOuter, int alignment, double& dx, double& dy)
{
    ASSERT(!(alignment & Qt::AlignJustify));
    dx = 0;
    dy = 0;
    // Right wins over centre when both are set, and with neither the offset stays 0. Centring 100
    // in 301 gives 100.5, as the division by 2.0 keeps the half pixel. An inner size larger than
    // the outer gives a negative offset: 400 in 300, aligned right, gives -100.
    if (alignment & Qt::AlignRight)
        dx = szOuter.width() - szInner.width();
    else if (alignment & Qt::AlignHCenter)
        dx = (szOuter.width() - szInner.width()) / 2.0;
    if (alignment & Qt::AlignBottom)
        dy = szOuter.height() - szInner.height();
    else if (alignment & Qt::AlignVCenter)
        dy = (szOuter.height() - szInner.height()) / 2.0;
}

QPixmap g_resizePixmap(const QPixmap& pixmap, const QSize& size)
{
    // Callers must expect a null pixmap, for empty input here and for a failed resize below. The
    // proportions are not kept: 200 x 100 asked for as 50 x 50 is squeezed.
    if (pixmap.isNull() || size.isEmpty())
        return QPixmap();
    QImage source = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage target(size, QImage::Format_ARGB32);
    try
    {
        const cv::Mat matSource = CFIBitmap::qImageToMat(&source);
        cv::Mat matTarget = CFIBitmap::qImageToMat(&target);
        // The result reaches target only through matTarget, so this relies on qImageToMat giving a
        // view of the picture's pixels. Both pictures have the same format, and resize keeps a
        // destination buffer whose size and type already match.
        cv::resize(matSource, matTarget, matTarget.size(), 0, 0, cv::INTER_AREA);
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "resize failed: %s", e.what());
        return QPixmap();
    }
    return QPixmap::fromImage(target);
}

bool g_isCalibriAvailable()
{
    QFont font(QStringLiteral("Calibri"));
    // QFont would repeat the name asked for; QFontInfo reports the family that font matching
    // really chose.
    return QFontInfo(font).family().compare(QStringLiteral("Calibri"), Qt::CaseInsensitive) == 0;
}
