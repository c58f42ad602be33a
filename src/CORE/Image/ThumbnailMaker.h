#pragma once

// The one reduction of decoded pictures: the thumbnail store makes its stored thumbnails with it and the
// bitmap reduces a decoded picture to the size a view asked for. Pure, callable on any thread.

#include <FreeImage.h>

// A new bitmap of at most n pixels on its longer side (the other side in proportion, rounded, at least 1),
// owned by the caller. Null for a null bitmap, n below 1 or a failed resampling. A 32-bit FIT_BITMAP is
// resampled by pixel area (a clone when both sides are already shorter than n); anything else goes through
// FreeImage's own thumbnail maker.
FIBITMAP* g_makeThumbnail(FIBITMAP* pBitmap, int n);
