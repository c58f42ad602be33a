#include "Image/ExifPreview.h"

#include <QFile>

#include <FreeImage.h>
#include <turbojpeg.h>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/preview.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DB/ImageHeaders.h"
#include "Image/CFIBitmap.h"
#include "Image/FIBitmapPtr.h"
#include "Image/ThumbnailMaker.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"
#include "tools/WinUtils.h"

namespace
{
// The decoder's scaled-decoding hint: a JPEG thumbnail is decoded at no less than this side.
constexpr int c_nPreviewSide = 300;

struct SMemoryCloser
{
    void operator()(FIMEMORY* pMemory) const { FreeImage_CloseMemory(pMemory); }
};

struct STurboCloser
{
    void operator()(void* hDecoder) const { tjDestroy(hDecoder); }
};

// FreeImage's own load of the thumbnail, at its size hint, for what TurboJPEG does not convert.
TFIBitmapPtr decodeWithFreeImage(const unsigned char* pBytes, size_t nBytes)
{
    std::unique_ptr<FIMEMORY, SMemoryCloser> pMemory(FreeImage_OpenMemory(const_cast<BYTE*>(pBytes), DWORD(nBytes)));
    if (!pMemory)
        return nullptr;
    return TFIBitmapPtr(FreeImage_LoadFromMemory(FIF_JPEG, pMemory.get(), c_nPreviewSide << 16));
}

// The thumbnail decoded by TurboJPEG straight into 32 bits, top row first: the pixels FreeImage's load
// gives at the same hint (its scale of a half, quarter or eighth, its fast transform and upsampling) after
// the conversion to 32 bits and the turn of the rows, without either pass. Null when TurboJPEG cannot take
// it (CMYK or YCCK, a header it does not read).
TFIBitmapPtr decodeWithTurbo(const unsigned char* pBytes, size_t nBytes, bool* pbTaken)
{
    *pbTaken = false;
    // One decoder per thread: the scan's readers decode thousands of thumbnails each.
    thread_local const std::unique_ptr<void, STurboCloser> hDecoder(tjInitDecompress());
    if (!hDecoder)
        return nullptr;
    int nWidth = 0;
    int nHeight = 0;
    int nSubsampling = 0;
    int nColourSpace = 0;
    if (tjDecompressHeader3(hDecoder.get(), pBytes, static_cast<unsigned long>(nBytes), &nWidth, &nHeight,
                            &nSubsampling, &nColourSpace) != 0 ||
        nWidth <= 0 || nHeight <= 0 || nColourSpace == TJCS_CMYK || nColourSpace == TJCS_YCCK)
        return nullptr;
    *pbTaken = true;
    // FreeImage halves the picture as long as its longer side stays at the hint or above, an eighth at most.
    int nDenominator = 1;
    while (nDenominator < 8 && std::max(nWidth, nHeight) >= c_nPreviewSide * nDenominator * 2)
        nDenominator *= 2;
    const int nScaledWidth = (nWidth + nDenominator - 1) / nDenominator;
    const int nScaledHeight = (nHeight + nDenominator - 1) / nDenominator;
    TFIBitmapPtr pBitmap(
        FreeImage_Allocate(nScaledWidth, nScaledHeight, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!pBitmap)
        return nullptr;
    // Blue, green, red, alpha in memory, as FreeImage keeps 32 bits.
    if (tjDecompress2(hDecoder.get(), pBytes, static_cast<unsigned long>(nBytes), FreeImage_GetBits(pBitmap.get()),
                      nScaledWidth, int(FreeImage_GetPitch(pBitmap.get())), nScaledHeight, TJPF_BGRA,
                      TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0 &&
        tjGetErrorCode(hDecoder.get()) != TJERR_WARNING)
        return nullptr;
    return pBitmap;
}
} // namespace

TIfaceContainer<CFIBitmap> g_decodeExifThumbnail(const unsigned char* pBytes, size_t nBytes, int nOrientation)
{
    if (!pBytes || nBytes == 0)
        return TIfaceContainer<CFIBitmap>();
    bool bTaken = false;
    TFIBitmapPtr pBitmap = decodeWithTurbo(pBytes, nBytes, &bTaken);
    if (bTaken)
    {
        if (!pBitmap)
            return TIfaceContainer<CFIBitmap>();
        // Turned and mirrored upright as the picture itself is shown.
        g_applyExifOrientation(pBitmap, nOrientation, ROWS_TOP_FIRST);
        return TIfaceContainer<CFIBitmap>(new CFIBitmap(pBitmap.release()), false);
    }
    pBitmap = decodeWithFreeImage(pBytes, nBytes);
    if (!pBitmap)
        return TIfaceContainer<CFIBitmap>();
    g_applyExifOrientation(pBitmap, nOrientation);
    if (FreeImage_GetImageType(pBitmap.get()) != FIT_BITMAP || FreeImage_GetBPP(pBitmap.get()) != 32)
    {
        TFIBitmapPtr pConverted(FreeImage_ConvertTo32Bits(pBitmap.get()));
        if (!pConverted)
            return TIfaceContainer<CFIBitmap>();
        pBitmap = std::move(pConverted);
    }
    // The program keeps its bitmaps top row first; FreeImage decodes bottom row first.
    FreeImage_FlipVertical(pBitmap.get());
    return TIfaceContainer<CFIBitmap>(new CFIBitmap(pBitmap.release()), false);
}

namespace
{
int exifOrientation(const Exiv2::ExifData& exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0)
        return 0;
    return int(it->toLong());
}

// The embedded JPEG thumbnail, upright, 32-bit and top row first; empty when there is none or it does not
// decode.
TIfaceContainer<CFIBitmap> readPreview(const Exiv2::ExifData& exif)
{
    Exiv2::ExifThumbC thumb(exif);
    if (thumb.mimeType() != std::string("image/jpeg"))
        return TIfaceContainer<CFIBitmap>();
    const Exiv2::DataBuf data = thumb.copy();
    if (data.size_ <= 0)
        return TIfaceContainer<CFIBitmap>();
    return g_decodeExifThumbnail(data.pData_, size_t(data.size_), exifOrientation(exif));
}

QString exifText(const Exiv2::ExifData& exif, const char* szKey, bool* pbFound)
{
    const auto it = exif.findKey(Exiv2::ExifKey(szKey));
    *pbFound = it != exif.end();
    if (!*pbFound)
        return QString();
    std::string strText = it->toString();
    // Ascii values keep the terminating zero of the file.
    while (!strText.empty() && strText.back() == '\0')
        strText.pop_back();
    return QString::fromStdString(strText);
}

void readHeaderSize(const QString& strPath, int* pnWidth, int* pnHeight)
{
    const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(QFile::encodeName(strPath).constData(), 0);
    int nWidth = 0;
    int nHeight = 0;
    if (!g_readHeaderSize(eFormat, strPath, &nWidth, &nHeight))
        return;
    if (pnWidth)
        *pnWidth = nWidth;
    if (pnHeight)
        *pnHeight = nHeight;
}
} // namespace

bool g_readExifPreview(const QString& strPath, qint64* pnDateTaken, QString* pstrModel, int* pnWidth, int* pnHeight,
                       TIfaceContainer<CFIBitmap>* pPreview)
{
    if (pnDateTaken)
        *pnDateTaken = 0;
    bool bDateRead = false;
    try
    {
        // No image for a type Exiv2 does not know (or a file it cannot open): such a file is measured from
        // its header instead.
        // A camera picture's header is read once into memory and parsed there, without the lock that
        // XMP needs: the scan's readers take thousands of pictures side by side.
        std::vector<unsigned char> vecHeader;
        Exiv2::Image::AutoPtr pImage = g_openJpegHeaderWithoutXmp(strPath, vecHeader);
        if (pImage.get())
            pImage->readMetadata();
        else
        {
            pImage = g_openMetadataFile(strPath);
            if (!pImage.get())
            {
                readHeaderSize(strPath, pnWidth, pnHeight);
                return false;
            }
            g_readMetadata(*pImage);
        }
        if (pnWidth)
            *pnWidth = pImage->pixelWidth();
        if (pnHeight)
            *pnHeight = pImage->pixelHeight();
        const Exiv2::ExifData& exif = pImage->exifData();
        if (pPreview)
        {
            TIfaceContainer<CFIBitmap> preview = readPreview(exif);
            if (!preview.isEmpty())
                *pPreview = preview;
        }
        // The size of the picture as shown, like the catalogue's.
        if (g_isQuarterTurnOrientation(exifOrientation(exif)) && pnWidth && pnHeight)
            std::swap(*pnWidth, *pnHeight);
        bool bFound = false;
        const QString strDate = exifText(exif, "Exif.Photo.DateTimeOriginal", &bFound);
        if (bFound)
        {
            FILETIME oTime{};
            bDateRead = g_exifDateToFileTime(strDate.toStdString(), &oTime);
            if (bDateRead && pnDateTaken)
                *pnDateTaken = g_fileTimeToInt64(&oTime);
        }
        const QString strModel = exifText(exif, "Exif.Image.Model", &bFound);
        if (bFound && pstrModel)
            *pstrModel = strModel;
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        LOG(1, "g_readExifPreview %s: %s", qUtf8Printable(strPath), e.what());
    }
    return bDateRead;
}
