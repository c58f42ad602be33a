#pragma once

// The one reduction of decoded pictures and the one Exif turn: the thumbnail store makes its stored
// thumbnails with them and the bitmap reduces and turns a decoded picture. Pure, callable on any thread.

#include <FreeImage.h>

#include "Image/FIBitmapPtr.h"

// A new bitmap of at most n pixels on its longer side (the other side in proportion, rounded, at least 1),
// owned by the caller. Null for a null bitmap, n below 1 or a failed resampling. A 32-bit FIT_BITMAP is
// resampled by pixel area (a clone when both sides are already shorter than n); anything else goes through
// FreeImage's own thumbnail maker.
FIBITMAP* g_makeThumbnail(FIBITMAP* pBitmap, int n);

// Turns a bitmap still in FreeImage's own row order (bottom row first, as decoded) upright by its Exif
// orientation, mirrored orientations included. Flips happen in place; a turn replaces the bitmap by the
// turned one. False when the turn failed (the bitmap is then left as it was).
bool g_applyExifOrientation(TFIBitmapPtr& pBitmap, int nOrientation);
