#pragma once

#include <FreeImage.h>

namespace tz::test
{
// A 32-bit FreeImage bitmap of that size with no pixel memory behind it (FreeImage's header-only load of a
// BMP header): sizes, line length and DIB size are those of a real bitmap, so costs of pictures of
// gigabytes can be tried without allocating them. Null when FreeImage refuses. The caller unloads it.
FIBITMAP* headerOnlyBitmap(int nWidth, int nHeight);
} // namespace tz::test
