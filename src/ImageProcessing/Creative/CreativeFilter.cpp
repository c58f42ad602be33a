#include "Creative/CreativeFilter.h"

#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

namespace
{
// The stored row's length in 32-bit words, padding included (CFIBitmap::pitch counts the pixels only).
int rowWords(const CFIBitmap* pBitmap)
{
    return int(FreeImage_GetPitch(pBitmap->fiBitmap()) / 4);
}
} // namespace

QLM::RESULTS g_checkFilterArguments(CFIBitmap* pSource, CFIBitmap* pDestination, const QRect& rect,
                                    const char* file, int nLine, const char* function)
{
    QLM::RESULTS eResult = QLM::REZ_OK;
    if (!pSource || !pDestination || pSource->isEmpty() || pDestination->isEmpty())
        eResult = REZ_FILTER_BAD_ARGUMENT;
    else if (pSource->bpp() != 32 || pDestination->bpp() != 32)
        eResult = REZ_FILTER_BAD_FORMAT;
    else if (rowWords(pSource) != pSource->width() || rowWords(pDestination) != pDestination->width())
        eResult = REZ_FILTER_BAD_FORMAT;
    else if (!pSource->contains(rect) || !pDestination->contains(rect))
        eResult = REZ_FILTER_BAD_ARGUMENT;
    if (eResult != QLM::REZ_OK && g_logLevel > 0)
        CLogger(1, file, nLine, function).print("ASSERT(0) == 0");
    return eResult;
}
