#pragma once

// An owning handle of a raw FreeImage bitmap, for the code that decodes, turns and encodes outside
// CFIBitmap (the bitmap's own file code, the thumbnail store): every way out unloads it.

#include <FreeImage.h>

#include <memory>

struct SFIBitmapDeleter
{
    void operator()(FIBITMAP* pBitmap) const
    {
        if (pBitmap)
            FreeImage_Unload(pBitmap);
    }
};
using TFIBitmapPtr = std::unique_ptr<FIBITMAP, SFIBitmapDeleter>;
