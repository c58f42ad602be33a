#include "Image/ExifPreview.h"

#include <QFile>

#include <FreeImage.h>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/preview.hpp>

#include <exception>
#include <string>
#include <utility>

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

TFIBitmapPtr decodeJpeg(const Exiv2::DataBuf& data)
{
    if (data.size_ <= 0)
        return nullptr;
    std::unique_ptr<FIMEMORY, SMemoryCloser> pMemory(FreeImage_OpenMemory(data.pData_, DWORD(data.size_)));
    if (!pMemory)
        return nullptr;
    return TFIBitmapPtr(FreeImage_LoadFromMemory(FIF_JPEG, pMemory.get(), c_nPreviewSide << 16));
}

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
    TFIBitmapPtr pBitmap = decodeJpeg(thumb.copy());
    if (!pBitmap)
        return TIfaceContainer<CFIBitmap>();
    // Turned and mirrored upright as the picture itself is shown.
    g_applyExifOrientation(pBitmap, exifOrientation(exif));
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
    // Exiv2 throws for a type it does not know: such a file is measured from its header instead.
    if (g_metadataFileType(strPath) == Exiv2::ImageType::none)
    {
        readHeaderSize(strPath, pnWidth, pnHeight);
        return false;
    }
    bool bDateRead = false;
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (!pImage.get())
            return false;
        g_readMetadata(*pImage);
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
