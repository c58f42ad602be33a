#include "Image/ThumbnailMaker.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Image/CFIBitmap.h"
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

    const QSize size(int(FreeImage_GetWidth(pBitmap)), int(FreeImage_GetHeight(pBitmap)));
    if (size.width() < n && size.height() < n)
        return FreeImage_Clone(pBitmap);

    const QSize newSize = g_thumbnailSize(size, n);
    FIBITMAP* pThumb = FreeImage_Allocate(newSize.width(), newSize.height(), 32);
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

QSize g_thumbnailSize(const QSize& size, int n)
{
    const int nWidth = size.width();
    const int nHeight = size.height();
    if (n < 1 || (nWidth < n && nHeight < n))
        return size;
    int nNewWidth = n;
    int nNewHeight = n;
    if (nWidth > nHeight)
        nNewHeight = int(nHeight * (double(n) / nWidth) + 0.5);
    else
        nNewWidth = int(nWidth * (double(n) / nHeight) + 0.5);
    return QSize(qMax(nNewWidth, 1), qMax(nNewHeight, 1));
}

// FreeImage's rotation is counter-clockwise for positive angles on its own storage, which before the
// flip to the top-first order shows the picture as the file does; on top-first rows the same angle turns
// the other way. Mirrors look the same in either order. Mirrored orientations are applied too: every save
// writes orientation 1, so a picture left mirrored here would stay mirrored for good.
bool g_applyExifOrientation(TFIBitmapPtr& pBitmap, int nOrientation, ROW_ORDER eOrder)
{
    if (!pBitmap)
        return false;
    int nAngle = CFIBitmap::orientationToAngle(nOrientation);
    switch (nOrientation)
    {
    case 2:
        FreeImage_FlipHorizontal(pBitmap.get());
        break;
    case 4:
        FreeImage_FlipVertical(pBitmap.get());
        break;
    case 5: // transposed: mirror, then a quarter turn counter-clockwise
        FreeImage_FlipHorizontal(pBitmap.get());
        nAngle = 90;
        break;
    case 7: // transversed: mirror, then a quarter turn clockwise
        FreeImage_FlipHorizontal(pBitmap.get());
        nAngle = 270;
        break;
    default:
        break;
    }
    if (nAngle % 360 == 0)
        return true;
    if (eOrder == ROWS_TOP_FIRST)
        nAngle = 360 - nAngle;
    FIBITMAP* pTurned = FreeImage_Rotate(pBitmap.get(), nAngle);
    if (!pTurned)
        return false;
    pBitmap.reset(pTurned);
    return true;
}

bool g_isQuarterTurnOrientation(int nOrientation)
{
    return nOrientation >= 5 && nOrientation <= 8;
}

namespace
{
constexpr int g_nMirroredOptionBase = 1000;
}

int g_embeddedThumbOption(int nOrientation)
{
    switch (nOrientation)
    {
    case 2:
    case 4:
    case 5:
    case 7:
        return g_nMirroredOptionBase + nOrientation;
    default:
        return CFIBitmap::orientationToAngle(nOrientation) + 1;
    }
}

int g_orientationOfThumbOption(int nOption)
{
    switch (nOption)
    {
    case 91:
        return 8;
    case 181:
        return 3;
    case 271:
        return 6;
    case g_nMirroredOptionBase + 2:
    case g_nMirroredOptionBase + 4:
    case g_nMirroredOptionBase + 5:
    case g_nMirroredOptionBase + 7:
        return nOption - g_nMirroredOptionBase;
    default:
        return 1;
    }
}
