#pragma once

// The one reduction of decoded pictures and the one Exif turn: the thumbnail store makes its stored
// thumbnails with them and the bitmap reduces and turns a decoded picture. Pure, callable on any thread.

#include <QSize>

#include <FreeImage.h>

#include "Image/FIBitmapPtr.h"

// A new bitmap of at most n pixels on its longer side (the other side in proportion, rounded, at least 1),
// owned by the caller. Null for a null bitmap, n below 1 or a failed resampling. A 32-bit FIT_BITMAP is
// resampled by pixel area (a clone when both sides are already shorter than n); anything else goes through
// FreeImage's own thumbnail maker.
FIBITMAP* g_makeThumbnail(FIBITMAP* pBitmap, int n);
// The size g_makeThumbnail gives a picture of that size: n on the longer side, the other in proportion,
// rounded, at least 1; the size itself when both sides are shorter than n.
QSize g_thumbnailSize(const QSize& size, int n);

// Which row a bitmap's memory holds first: FreeImage's own order, as FreeImage decodes, or the top row,
// as CFIBitmap keeps its pixels after a load.
enum ROW_ORDER
{
    ROWS_BOTTOM_FIRST,
    ROWS_TOP_FIRST
};

// Turns a bitmap upright by its Exif orientation, mirrored orientations included, in the row order its
// memory holds (by default FreeImage's own, bottom row first, as decoded). Flips happen in place; a turn
// replaces the bitmap by the turned one. False when the turn failed (the bitmap is then left as it was).
bool g_applyExifOrientation(TFIBitmapPtr& pBitmap, int nOrientation, ROW_ORDER eOrder = ROWS_BOTTOM_FIRST);

// Whether the Exif orientation shows the stored picture a quarter turn away (5, 6, 7 and 8): the picture
// as shown has the stored height as its width.
bool g_isQuarterTurnOrientation(int nOrientation);

// The thumbnail store's option of an embedded Exif thumbnail of a picture with that orientation: the
// orientations without a mirror keep the turn they always had (1, 91, 181, 271 = the counter-clockwise
// turn + 1), the mirrored ones (2, 4, 5, 7) are 1000 + the orientation. Never 0, which marks a made one.
int g_embeddedThumbOption(int nOrientation);
// The Exif orientation an embedded thumbnail's option stands for; 1 for any option it does not know.
int g_orientationOfThumbOption(int nOption);
