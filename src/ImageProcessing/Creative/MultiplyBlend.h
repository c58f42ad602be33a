#pragma once

// The multiply blend of a stamp onto a picture, shared by a filter's view painting and its applied result so
// that both give the same pixels: premultiplied ARGB32, result = s x d + s x (1 - da) + d x (1 - sa) per
// channel in whole levels. Part opacity is folded into the stamp once (a stamp faded by the opacity
// multiplied at full strength equals the stamp multiplied at that opacity), so a repaint or an apply only
// blends. The rows are blended four pixels at a time with SSE2 (which every x86-64 has); the plain path
// gives the same levels. Any thread.

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

namespace MULTIPLY
{
// One row of premultiplied pixels: pDst[i] becomes pSrc[i] multiplied onto it.
void blendRow(quint32* pDst, const quint32* pSrc, int nCount);
// The same levels one pixel at a time (the SSE2 path's reference, and its tail).
void blendRowPlain(quint32* pDst, const quint32* pSrc, int nCount);

// The stamp premultiplied with every channel scaled by the opacity (0..1, in whole 1/255 steps). Null for a
// null stamp.
QImage faded(const QImage& stamp, double fOpacity);

// Multiplies the faded stamp onto the picture with its top-left corner at topLeft, only inside clip (in the
// picture's pixels). 32-bit pictures are blended in place (an ARGB32 one whose part is not opaque through
// a premultiplied copy); other formats through a premultiplied copy of the part.
void stamp(QImage* pPicture, const QImage& faded, const QPoint& topLeft, const QRect& clip);

// A stamp at a scale other than 1 for a view, kept until the stamp or the scale changes.
class CScaledStamp
{
public:
    // The faded stamp scaled to size (smooth); the stamp itself at its own size.
    const QImage& at(const QImage& faded, const QSize& size);

private:
    qint64 m_nKey = 0;
    QImage m_oScaled;
};

// Multiplies the faded stamp with its top-left corner at at (in the painter's logical coordinates, scaled
// as the painter scales) onto what the painter has drawn, within clip (logical too). Where the painter
// draws on a picture and only translates and scales, the pixels under each stamp are read back, blended
// by stamp() and written as they are, so that a view at zoom 1 shows exactly what stamp() gives a
// picture; elsewhere (a pixmap, a printer, a turned view) through QPainter's multiply.
void paintStamp(QPainter* pPainter, const QImage& faded, const QPoint& at, const QRect& clip, CScaledStamp* pScaled);
} // namespace MULTIPLY
