/*
 * Multiplies a premultiplied stamp onto a picture, or onto what a painter has already drawn. The
 * opacity is first folded into the stamp by faded; stamp then clips it and blends row by row, in
 * place where the pixel format allows. For a painter on an image, paintStamp copies the covered
 * pixels out, runs them through the same stamp function and writes them back, with CScaledStamp
 * supplying the stamp at the view's scale. Other devices get QPainter's own multiply mode.
 */
#include "Creative/MultiplyBlend.h"

#include <QPaintEngine>
#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MULTIPLY
{
namespace
{
// x / 255 rounded, for x up to 255 x 255.
inline int div255(int x)
{
    // For 128 x 255 = 32640 this is (32640 + 127 + 128) >> 8 = 128, with no division.
    return (x + (x >> 8) + 0x80) >> 8;
}

#if defined(__SSE2__)
// Two pixels widened to eight 16-bit channels each. Every sum stays within 255 x 255 for premultiplied
// pixels; the plain path wraps as the 16-bit lanes do, so both agree on any input.
inline __m128i blendWide(__m128i s, __m128i d)
{
    const __m128i c255 = _mm_set1_epi16(255);
    // After widening, alpha is the fourth lane of each pixel; the shuffles copy it over that
    // pixel's four lanes so that one multiply serves all channels.
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i da = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d, 0xFF), 0xFF);
    // The three terms of the blend are folded into two products: s x (d + 255 - da) covers both s
    // x d and s x (1 - da).
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, _mm_sub_epi16(_mm_add_epi16(d, c255), da)),
                              _mm_mullo_epi16(d, _mm_sub_epi16(c255, sa)));
    x = _mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(0x80));
    return _mm_srli_epi16(x, 8);
}
#endif

// The part of the picture is opaque: an ARGB32 picture's pixels there are their own premultiplied form.
bool opaque(const QImage& picture, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
    {
        const auto* pRow = reinterpret_cast<const quint32*>(picture.constScanLine(y)) + area.left();
        // The AND keeps a top byte of 255 only if every pixel in the row has it, so one test per
        // row is enough.
        quint32 nAll = 0xFF000000u;
        for (int x = 0; x < area.width(); ++x)
            nAll &= pRow[x];
        if ((nAll & 0xFF000000u) != 0xFF000000u)
            return false;
    }
    return true;
}

// The stamp's rows from offset over the target's rows from at, area's size.
void blendArea(QImage* pTarget, const QPoint& at, const QImage& stamp, const QPoint& offset, const QSize& size)
{
    // Nothing is checked here: the caller must have clipped the size to both images, and both must
    // have 32-bit pixels.
    for (int y = 0; y < size.height(); ++y)
        blendRow(reinterpret_cast<quint32*>(pTarget->scanLine(at.y() + y)) + at.x(),
                 reinterpret_cast<const quint32*>(stamp.constScanLine(offset.y() + y)) + offset.x(), size.width());
}

// A logical rectangle in whole device pixels (edges rounded).
QRect deviceRect(const QTransform& device, const QRectF& rect)
{
    // Edges are rounded, not the width, so rectangles that share an edge still meet. QRect's right
    // and bottom are inclusive, hence the -1: edges 0.4 and 10.6 give pixels 0 to 10.
    const QRectF mapped = device.mapRect(rect);
    return QRect(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                 QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
}
} // namespace

void blendRowPlain(quint32* pDst, const quint32* pSrc, int nCount)
{
    for (int i = 0; i < nCount; ++i)
    {
        const quint32 s = pSrc[i], d = pDst[i];
        const int sa = int(s >> 24), da = int(d >> 24);
        quint32 r = 0;
        for (int nShift = 0; nShift < 32; nShift += 8)
        {
            const int sc = int((s >> nShift) & 0xFF), dc = int((d >> nShift) & 0xFF);
            // The casts to 16 bits reproduce the wrapping of the SSE2 lanes. For opaque pixels
            // with s = 128 and d = 100 the sum is 12800, and (12800 + 50 + 128) >> 8 gives 50.
            quint16 x = quint16(quint16(sc * (dc + 255 - da)) + quint16(dc * (255 - sa)));
            x = quint16(x + (x >> 8) + 0x80);
            r |= quint32(x >> 8) << nShift;
        }
        pDst[i] = r;
    }
}

void blendRow(quint32* pDst, const quint32* pSrc, int nCount)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= nCount; i += 4)
    {
        // Unaligned loads and stores are needed because a clipped row can start at any pixel.
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pDst + i));
        const __m128i lo = blendWide(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blendWide(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    // Takes the last zero to three pixels, or the whole row where SSE2 is not compiled in.
    blendRowPlain(pDst + i, pSrc + i, nCount - i);
}

QImage faded(const QImage& stamp, double fOpacity)
{
    if (stamp.isNull())
        return QImage();
    QImage image = stamp.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // An opacity of 0.5 becomes 128, and values outside 0..1 are held to 0 or 255.
    const int a = qBound(0, qRound(fOpacity * 255), 255);
    if (a == 255)
        return image;
    const qsizetype nBytes = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
    {
        uchar* pRow = image.scanLine(y);
        // Alpha is scaled together with the colours, which keeps the pixels premultiplied.
        for (qsizetype i = 0; i < nBytes; ++i)
            pRow[i] = uchar(div255(pRow[i] * a));
    }
    return image;
}

void stamp(QImage* pPicture, const QImage& faded, const QPoint& topLeft, const QRect& clip)
{
    if (!pPicture || pPicture->isNull() || faded.isNull())
        return;
    // The part of the stamp that is cut off becomes the offset into it: with topLeft.x() = -10 the
    // area starts at 0 and reading starts at the stamp's column 10.
    const QRect area = QRect(topLeft, faded.size()) & clip & pPicture->rect();
    if (area.isEmpty())
        return;
    const QImage source = faded.format() == QImage::Format_ARGB32_Premultiplied
                              ? faded
                              : faded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage::Format eFormat = pPicture->format();
    // Blending onto alpha 255 leaves 255, so opaque pixels stay valid in place. An ARGB32 part
    // with transparency is not premultiplied and must take the slower way below.
    if (eFormat == QImage::Format_RGB32 || eFormat == QImage::Format_ARGB32_Premultiplied ||
        (eFormat == QImage::Format_ARGB32 && opaque(*pPicture, area)))
    {
        blendArea(pPicture, area.topLeft(), source, area.topLeft() - topLeft, area.size());
        return;
    }
    QImage part = pPicture->copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blendArea(&part, QPoint(0, 0), source, area.topLeft() - topLeft, area.size());
    QPainter painter(pPicture);
    // Source mode replaces the old pixels; the default mode would lay the blended part over them a
    // second time.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), part);
}

const QImage& CScaledStamp::at(const QImage& faded, const QSize& size)
{
    // The result refers either to the argument or to the cached copy, so it must not outlive the
    // passed image or the next call with another stamp or size.
    if (size == faded.size())
        return faded;
    // The cache key changes when the image's contents do, so a newly faded stamp is noticed even
    // at the same size.
    if (m_nKey != faded.cacheKey() || m_oScaled.size() != size)
    {
        m_nKey = faded.cacheKey();
        m_oScaled = faded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return m_oScaled;
}

void paintStamp(QPainter* pPainter, const QImage& faded, const QPoint& at, const QRect& clip, CScaledStamp* pScaled)
{
    if (!pPainter || faded.isNull())
        return;
    QPaintEngine* pEngine = pPainter->paintEngine();
    QPaintDevice* pDevice = pEngine ? pEngine->paintDevice() : nullptr;
    const QTransform device = pPainter->deviceTransform();
    bool bInvertible = false;
    const QTransform world = pPainter->worldTransform().inverted(&bInvertible);
    // The pixel route needs an upright, unmirrored view: rotation, shear or a negative scale could
    // not be matched by scaling the stamp to a size.
    if (pDevice && pDevice->devType() == QInternal::Image && bInvertible && device.type() <= QTransform::TxScale &&
        device.m11() > 0 && device.m22() > 0)
    {
        const QImage& target = *static_cast<const QImage*>(pDevice);
        // One size wherever the stamp stands: the scaled copy serves every place.
        const QSize size = device.type() <= QTransform::TxTranslate
                               ? faded.size()
                               : QSize(qMax(1, qRound(faded.width() * device.m11())),
                                       qMax(1, qRound(faded.height() * device.m22())));
        const QPointF corner = device.map(QPointF(at));
        const QPoint topLeft(qRound(corner.x()), qRound(corner.y()));
        const QRect area = QRect(topLeft, size) & deviceRect(device, QRectF(clip)) & target.rect();
        if (area.isEmpty() || size.isEmpty())
            return;
        QImage patch = target.copy(area);
        // With a higher ratio drawImage would shrink the patch, which is already in device pixels.
        patch.setDevicePixelRatio(1);
        CScaledStamp local;
        stamp(&patch, (pScaled ? pScaled : &local)->at(faded, size), topLeft - area.topLeft(), patch.rect());
        // The patch goes back to the same device pixels: the painter without its world transform draws in
        // device pixels but for the widget's place in its window.
        pPainter->save();
        // The variable world already holds the inverse of the world transform, so world * device
        // is what the painter applies after it. Setting the inverse of that as the new world
        // transform cancels it, and drawing coordinates become device pixels.
        pPainter->setWorldTransform((world * device).inverted());
        // The area has already been cut to the clip argument, and the patch must land unblended,
        // so clip, opacity and mode are all reset until restore.
        pPainter->setClipping(false);
        pPainter->setOpacity(1);
        pPainter->setCompositionMode(QPainter::CompositionMode_Source);
        pPainter->drawImage(area.topLeft(), patch);
        pPainter->restore();
        return;
    }
    pPainter->save();
    pPainter->setClipRect(clip, Qt::IntersectClip);
    // The opacity is already in the stamp; the painter's own would fade it twice.
    pPainter->setOpacity(1);
    pPainter->setCompositionMode(QPainter::CompositionMode_Multiply);
    pPainter->drawImage(at, faded);
    pPainter->restore();
}
} // namespace MULTIPLY
