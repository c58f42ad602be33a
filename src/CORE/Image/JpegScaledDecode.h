#pragma once

// JPEG pictures decoded at a size hint through TurboJPEG's scaled decode: the decoder's own reduction by
// eighths (1/8 to 8/8) gives a picture at or just above the size wanted, in 32 bits straight from the
// decoder, so the exact reduction works on far fewer pixels. The bitmap's load takes the reduced decode,
// which runs the same decoder (libjpeg-turbo) through its row-by-row interface so that the reduction keeps
// pace with it. Any thread.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <FreeImage.h>

// The size at which a picture of that size decodes for a longer side of at least nLonger: the smallest of
// the decoder's scales whose longer side stays at or above nLonger (the sides rounded up, as the decoder
// rounds them); the picture's own size when none is, and for nLonger below 1.
QSize g_jpegScaledSize(const QSize& size, int nLonger);

struct SJpegDecodeResult
{
    // A new 32-bit FIT_BITMAP, bottom row first as FreeImage keeps it, owned by the caller; null when the
    // decoder cannot take the picture (CMYK data, a damaged header or stream): the caller then decodes it
    // some other way.
    FIBITMAP* pBitmap = nullptr;
    // The data ended before the picture did; the rest is grey.
    bool bTruncated = false;
    // g_decodeJpegReduced reduced the scaled picture.
    bool bReduced = false;
    // The decoder's last message, when it gave one.
    QString strMessage;
};

// Decodes the JPEG bytes at g_jpegScaledSize for nLonger, with the same fast transform and upsampling as
// FreeImage's own JPEG load.
SJpegDecodeResult g_decodeJpegScaled(const QByteArray& baJpeg, int nLonger);

// The same decode at the same scale, then reduced by pixel area to g_thumbnailSize for nLonger when the
// scaled picture is still longer than that: the pixels g_makeThumbnail would make of g_decodeJpegScaled's,
// but with the rows top first, as CFIBitmap keeps them after a load. The reduction follows the decoder
// stripe by stripe, on a second thread while the decoder goes on, for a picture of a view's size whose
// whole rows at the scale end exactly where whole rows of the reduced one do; a thumbnail, or rows that
// never meet, reduce as a whole once decoded. nLonger below 1: null.
SJpegDecodeResult g_decodeJpegReduced(const QByteArray& baJpeg, int nLonger);
