#include "Image/ThumbnailMaker.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/CLogger.h"

namespace
{
cv::Mat matOver(FIBITMAP* pBitmap)
{
    return cv::Mat(int(FreeImage_GetHeight(pBitmap)), int(FreeImage_GetWidth(pBitmap)),
                   CV_8UC(int(FreeImage_GetBPP(pBitmap)) / 8), FreeImage_GetBits(pBitmap),
                   size_t(FreeImage_GetPitch(pBitmap)));
}
} // namespace

FIBITMAP* g_makeThumbnail(FIBITMAP* pBitmap, int n)
{
    if (!pBitmap || n < 1)
        return nullptr;
    if (FreeImage_GetImageType(pBitmap) != FIT_BITMAP || FreeImage_GetBPP(pBitmap) != 32)
        return FreeImage_MakeThumbnail(pBitmap, n, TRUE);

    const int nWidth = int(FreeImage_GetWidth(pBitmap));
    const int nHeight = int(FreeImage_GetHeight(pBitmap));
    if (nWidth < n && nHeight < n)
        return FreeImage_Clone(pBitmap);

    int nNewWidth = n;
    int nNewHeight = n;
    if (nWidth > nHeight)
        nNewHeight = int(nHeight * (double(n) / nWidth) + 0.5);
    else
        nNewWidth = int(nWidth * (double(n) / nHeight) + 0.5);
    nNewWidth = qMax(nNewWidth, 1);
    nNewHeight = qMax(nNewHeight, 1);

    FIBITMAP* pThumb = FreeImage_Allocate(nNewWidth, nNewHeight, 32);
    if (!pThumb)
        return nullptr;
    try
    {
        cv::Mat destination = matOver(pThumb);
        cv::resize(matOver(pBitmap), destination, destination.size(), 0, 0, cv::INTER_AREA);
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "g_makeThumbnail: %s", e.what());
        FreeImage_Unload(pThumb);
        return nullptr;
    }
    return pThumb;
}
