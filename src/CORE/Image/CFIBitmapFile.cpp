// Loading and saving of CFIBitmap: the decode at a view's size with the Exif turn, and the save through a
// scratch file with the metadata written back.

#include "Image/CFIBitmap.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <exiv2/exiv2.hpp>

#include <memory>

#include "Image/JpegScaledDecode.h"
#include "Image/PictureProblems.h"
#include "Image/ThumbnailMaker.h"
#include "Monitoring/CMonitoring.h"
#include "tools/CMetadataFile.h"
#include "tools/Utils.h"

namespace
{
constexpr int g_nJpegSaveQuality = 97;
constexpr int g_nExifThumbnailSide = 160;

using TBitmapPtr = TFIBitmapPtr;

// The metadata library's image over bytes in memory (not copied); null when it does not know them, as for
// a file it cannot open.
Exiv2::Image::AutoPtr openMetadata(const QByteArray& baBytes)
{
    g_initMetadataLibrary();
    try
    {
        Exiv2::BasicIo::AutoPtr io(
            new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(baBytes.constData()), long(baBytes.size())));
        return Exiv2::ImageFactory::open(io);
    }
    catch (const std::exception&) // Exiv2::AnyError among them
    {
    }
    return Exiv2::Image::AutoPtr();
}

// Replaces *pBitmap by the result of a FreeImage call that returns a new bitmap; a failed call leaves it.
bool replaceWith(TBitmapPtr& pBitmap, FIBITMAP* pNew)
{
    if (!pNew)
        return false;
    pBitmap.reset(pNew);
    return true;
}

void traceReduction(const QString& strPath, FIBITMAP* pReduced)
{
    qDebug().noquote() << QStringLiteral("CFIBitmap::loadImage %1 size = %2 %3")
                              .arg(strPath)
                              .arg(FreeImage_GetWidth(pReduced))
                              .arg(FreeImage_GetHeight(pReduced));
}

bool hasTransparency(FIBITMAP* pBitmap)
{
    if (FreeImage_GetBPP(pBitmap) != 32)
        return false;
    const unsigned nWidth = FreeImage_GetWidth(pBitmap);
    const unsigned nHeight = FreeImage_GetHeight(pBitmap);
    for (unsigned y = 0; y < nHeight; ++y)
    {
        const BYTE* pLine = FreeImage_GetScanLine(pBitmap, int(y));
        for (unsigned x = 0; x < nWidth; ++x)
        {
            if (pLine[4 * x + FI_RGBA_ALPHA] != 0xFF)
                return true;
        }
    }
    return false;
}

// Holds the ignore marks of one save and ends them on every way out.
class CIgnoreMarks
{
public:
    ~CIgnoreMarks()
    {
        for (const QString& strPath : m_listPaths)
            CMonitoring::getInstance().unignorePath(strPath);
    }
    void add(const QString& strPath)
    {
        CMonitoring::getInstance().ignorePath(strPath);
        m_listPaths.append(strPath);
    }

private:
    QStringList m_listPaths;
};

// Removes the scratch file unless the save went through.
class CScratchFile
{
public:
    explicit CScratchFile(const QString& strPath) : m_strPath(strPath) {}
    ~CScratchFile()
    {
        if (!m_bKept && QFileInfo(m_strPath).isFile())
            QFile::remove(m_strPath);
    }
    void keep() { m_bKept = true; }

private:
    QString m_strPath;
    bool m_bKept = false;
};

// Writes the kept metadata into the freshly encoded JPEG at strScratch (the caller's own file): upright
// orientation, the kept IPTC and Exif, an empty comment and a new Exif thumbnail of the saved pixels.
bool writeJpegMetadata(const QString& strScratch, const QString& strPath, Exiv2::ExifData* pExif,
                       const Exiv2::IptcData* pIptc, FIBITMAP* pSaved)
{
    try
    {
        if (pExif)
            (*pExif)["Exif.Image.Orientation"] = uint16_t(1);
        Exiv2::Image::AutoPtr pImage = g_openMetadataScratch(strScratch);
        if (!pImage.get())
        {
            LOG(1, "ASSERT(%s) == 0",
                qPrintable(QStringLiteral("Cannot open output file <%1> to write metadata").arg(strPath)));
            return false;
        }
        // What the encoder carried over (XMP among it) is read first so that only Exif, IPTC and the
        // comment are replaced.
        g_readMetadata(*pImage);
        if (pIptc)
            pImage->setIptcData(*pIptc);
        if (pExif)
            pImage->setExifData(*pExif);
        pImage->setComment(std::string());

        BYTE* pThumb = nullptr;
        unsigned long nThumbLength = 0;
        if (CFIBitmap::makeMemoryJpeg(pSaved, &pThumb, nThumbLength, g_nExifThumbnailSide))
        {
            Exiv2::ExifThumb thumb(pImage->exifData());
            thumb.setJpegThumbnail(pThumb, long(nThumbLength));
        }
        delete[] pThumb;
        g_writeMetadata(*pImage);
        return true;
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        LOG(1, "ASSERT(%s) == 0", e.what());
    }
    return false;
}
} // namespace

FREE_IMAGE_FORMAT CFIBitmap::saveFormat(FREE_IMAGE_FORMAT eFormat)
{
    switch (eFormat)
    {
    case FIF_BMP:
    case FIF_JPEG:
    case FIF_PNG:
    case FIF_TARGA:
    case FIF_TIFF:
        return eFormat;
    default:
        return FIF_JPEG;
    }
}

int CFIBitmap::orientationToAngle(int nOrientation)
{
    switch (nOrientation)
    {
    case 3:
        return 180;
    case 6:
        return 270;
    case 8:
        return 90;
    default:
        return 0;
    }
}

QLM::RESULTS CFIBitmap::loadImage(const QString& strPath, const QSize& size, bool /*bUnused*/)
{
    const QByteArray encoded = QFile::encodeName(strPath);
    const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(encoded.constData(), 0);
    if (eFormat == FIF_UNKNOWN)
    {
        g_logPictureProblem(strPath, picture_problem::notPicture());
        return 7;
    }
    const int nLonger = size.isEmpty() ? 0 : qMax(size.width(), size.height());
    // A JPEG at a size hint is read once into memory: its header, its pixels at the decoder's scale and
    // its metadata all come from those bytes.
    QByteArray baJpeg;
    if (eFormat == FIF_JPEG && nLonger > 0)
    {
        QFile file(strPath);
        if (file.open(QIODevice::ReadOnly))
            baJpeg = file.readAll();
    }
    std::unique_ptr<FIMEMORY, void (*)(FIMEMORY*)> pMemory(
        baJpeg.isEmpty() ? nullptr : FreeImage_OpenMemory(reinterpret_cast<BYTE*>(baJpeg.data()), DWORD(baJpeg.size())),
        [](FIMEMORY* p) { FreeImage_CloseMemory(p); });
    const auto load = [&](int nFlags)
    {
        if (!pMemory)
            return FreeImage_Load(eFormat, encoded.constData(), nFlags);
        // Each read starts at the first byte: the header-only read leaves the stream where it stopped, and
        // a load from there finds no picture (a CMYK JPEG at a size hint failed so).
        FreeImage_SeekMemory(pMemory.get(), 0, SEEK_SET);
        return FreeImage_LoadFromMemory(eFormat, pMemory.get(), nFlags);
    };

    CDecodeMessages messages;
    // The header first: a picture beyond the size the program handles (or a header that only claims such
    // a size) is refused before anything is decoded.
    QSize headerSize;
    TBitmapPtr pHeader;
    if (FreeImage_FIFSupportsNoPixels(eFormat))
    {
        pHeader.reset(load(FIF_LOAD_NOPIXELS));
        if (pHeader)
            headerSize = QSize(int(FreeImage_GetWidth(pHeader.get())), int(FreeImage_GetHeight(pHeader.get())));
        if (headerSize.isValid() && !g_isImageSizeSupported(headerSize.width(), headerSize.height(), eFormat))
        {
            g_logPictureProblem(strPath, picture_problem::tooLarge(headerSize));
            return 9;
        }
    }

    TBitmapPtr pDecoded;
    bool bTruncated = false;
    // The scaled decode hands over its pixels already reduced and top row first; FreeImage's own load
    // leaves both to the steps below.
    ROW_ORDER eRows = ROWS_BOTTOM_FIRST;
    bool bReducedByDecoder = false;
    if (pMemory)
    {
        // The decoder's scaled decode, straight to 32 bits; FreeImage's metadata of the header go with it,
        // as FreeImage's own load would have read them.
        const SJpegDecodeResult decoded = g_decodeJpegReduced(baJpeg, nLonger);
        pDecoded.reset(decoded.pBitmap);
        bTruncated = decoded.bTruncated;
        if (pDecoded)
        {
            eRows = ROWS_TOP_FIRST;
            if (pHeader)
                FreeImage_CloneMetadata(pDecoded.get(), pHeader.get());
            bReducedByDecoder = decoded.bReduced;
        }
    }
    if (!pDecoded)
    {
        int nFlags = 0;
        if (eFormat == FIF_JPEG && nLonger > 0)
            nFlags = nLonger << 16; // decode at the smallest scale still at least that large
        else if (eFormat == FIF_ICO)
            nFlags = ICO_MAKEALPHA;
        pDecoded.reset(load(nFlags));
        bTruncated = messages.isTruncated();
    }
    pHeader.reset();
    if (!pDecoded)
    {
        g_logPictureProblem(strPath,
                            picture_problem::unreadable(messages.reason(QStringLiteral("no picture decoded"))));
        return 8;
    }
    if (!headerSize.isValid())
    {
        // Formats without a header-only read are measured once decoded.
        const QSize decodedSize(int(FreeImage_GetWidth(pDecoded.get())), int(FreeImage_GetHeight(pDecoded.get())));
        if (!g_isImageSizeSupported(decodedSize.width(), decodedSize.height(), eFormat))
        {
            g_logPictureProblem(strPath, picture_problem::tooLarge(decodedSize));
            return 9;
        }
    }
    // A picture whose data end early is shown as far as it decodes.
    if (bTruncated)
        g_logPictureProblem(strPath, picture_problem::truncated());

    std::unique_ptr<Exiv2::ExifData> pExif;
    std::unique_ptr<Exiv2::IptcData> pIptc;
    QSize filePixelSize(-1, -1);
    int nOrientation = 1;
    if (eFormat == FIF_JPEG || eFormat == FIF_TIFF)
    {
        try
        {
            Exiv2::Image::AutoPtr pImage = baJpeg.isEmpty() ? g_openMetadataFile(strPath) : openMetadata(baJpeg);
            if (pImage.get())
            {
                g_readMetadata(*pImage);
                filePixelSize = QSize(pImage->pixelWidth(), pImage->pixelHeight());
                pExif = std::make_unique<Exiv2::ExifData>(pImage->exifData());
                pIptc = std::make_unique<Exiv2::IptcData>(pImage->iptcData());
                const auto it = pExif->findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
                if (it != pExif->end() && it->count() > 0)
                {
                    nOrientation = int(it->toLong());
                    VERIFY(g_applyExifOrientation(pDecoded, nOrientation, eRows));
                }
            }
        }
        catch (const std::exception& e) // Exiv2::AnyError among them
        {
            g_logPictureProblem(strPath, picture_problem::unreadable(QString::fromUtf8(e.what())));
            return 1;
        }
    }

    if (FreeImage_GetBPP(pDecoded.get()) != 32 || FreeImage_GetImageType(pDecoded.get()) != FIT_BITMAP)
    {
        if (!replaceWith(pDecoded, FreeImage_ConvertTo32Bits(pDecoded.get())))
        {
            ASSERT(0);
            return 8;
        }
    }

    // The header's size is the whole picture's, however small the decoder made it; orientations 5 to 8
    // turn it by a quarter.
    QSize pictureSize(int(FreeImage_GetWidth(pDecoded.get())), int(FreeImage_GetHeight(pDecoded.get())));
    if (headerSize.isValid())
        pictureSize = nOrientation >= 5 && nOrientation <= 8 ? headerSize.transposed() : headerSize;

    if (nLonger > 0 &&
        qMax(FreeImage_GetWidth(pDecoded.get()), FreeImage_GetHeight(pDecoded.get())) > unsigned(nLonger))
    {
        if (replaceWith(pDecoded, g_makeThumbnail(pDecoded.get(), nLonger)))
        {
            if (g_bLogging)
                traceReduction(strPath, pDecoded.get());
        }
        else
        {
            ASSERT(0);
        }
    }
    else if (bReducedByDecoder && g_bLogging)
    {
        traceReduction(strPath, pDecoded.get());
    }

    QMutexLocker locker(&m_oLock);
    replaceBitmap(pDecoded.release());
    if (eRows == ROWS_BOTTOM_FIRST)
        flipVertical();
    m_eFormat = eFormat;
    m_pExif = std::move(pExif);
    m_pIptc = std::move(pIptc);
    m_oFilePixelSize = filePixelSize;
    m_oPictureSize = pictureSize;
    return QLM::REZ_OK;
}

QLM::RESULTS CFIBitmap::saveImage(const QString& strPath, FREE_IMAGE_FORMAT eFormat)
{
    if (eFormat == FIF_UNKNOWN)
        eFormat = m_eFormat;
    if (eFormat == FIF_UNKNOWN)
    {
        ASSERT(0);
        eFormat = FIF_JPEG;
    }
    eFormat = saveFormat(eFormat);
    const int nFlags = eFormat == FIF_JPEG ? g_nJpegSaveQuality : 0;

    const QString strTarget = g_writeTarget(strPath);
    const QString strScratch = g_scratchPath(strTarget);
    CIgnoreMarks ignoreMarks;
    TBitmapPtr pCopy;
    std::unique_ptr<Exiv2::ExifData> pExif;
    std::unique_ptr<Exiv2::IptcData> pIptc;
    {
        QMutexLocker locker(&m_oLock);
        m_eFormat = eFormat;
        if (!m_pBitmap)
            return 1;
        ignoreMarks.add(strTarget);
        // JPEG and BMP hold no transparency; the others keep their alpha when the picture uses it.
        const bool bKeepAlpha = eFormat != FIF_JPEG && eFormat != FIF_BMP && hasTransparency(m_pBitmap);
        pCopy.reset(bKeepAlpha ? FreeImage_Clone(m_pBitmap) : FreeImage_ConvertTo24Bits(m_pBitmap));
        if (eFormat == FIF_JPEG)
        {
            if (m_pExif)
                pExif = std::make_unique<Exiv2::ExifData>(*m_pExif);
            if (m_pIptc)
                pIptc = std::make_unique<Exiv2::IptcData>(*m_pIptc);
        }
    }
    if (!pCopy)
        return 1;
    flipVertical(pCopy.get());

    if (!g_createScratchFile(strScratch))
        return 1;
    CScratchFile scratch(strScratch);
    ignoreMarks.add(strScratch);
    if (!FreeImage_Save(eFormat, pCopy.get(), QFile::encodeName(strScratch).constData(), nFlags))
        return 1;
    if (eFormat == FIF_JPEG && !writeJpegMetadata(strScratch, strPath, pExif.get(), pIptc.get(), pCopy.get()))
        return 1;
    if (!g_replaceFile(strScratch, strTarget))
        return 1;
    scratch.keep();
    return QLM::REZ_OK;
}

bool CFIBitmap::makeMemoryJpeg(FIBITMAP* pBitmap, BYTE** ppData, unsigned long& nLength, int nSize)
{
    nLength = 0;
    if (!pBitmap || !ppData)
        return false;
    *ppData = nullptr;
    TBitmapPtr pOwned;
    FIBITMAP* pSource = pBitmap;
    if (nSize != 0)
    {
        pOwned.reset(FreeImage_MakeThumbnail(pBitmap, nSize, TRUE));
        if (!pOwned)
        {
            ASSERT(0);
            return false;
        }
        pSource = pOwned.get();
    }
    if (FreeImage_GetBPP(pSource) != 24 || FreeImage_GetImageType(pSource) != FIT_BITMAP)
    {
        if (!replaceWith(pOwned, FreeImage_ConvertTo24Bits(pSource)))
        {
            ASSERT(0);
            return false;
        }
        pSource = pOwned.get();
    }
    FIMEMORY* pMemory = FreeImage_OpenMemory();
    if (!pMemory)
        return false;
    if (FreeImage_SaveToMemory(FIF_JPEG, pSource, pMemory, 0))
    {
        BYTE* pEncoded = nullptr;
        DWORD nEncoded = 0;
        if (FreeImage_AcquireMemory(pMemory, &pEncoded, &nEncoded) && nEncoded > 0)
        {
            *ppData = new BYTE[nEncoded];
            std::copy(pEncoded, pEncoded + nEncoded, *ppData);
            nLength = nEncoded;
        }
    }
    FreeImage_CloseMemory(pMemory);
    return nLength > 0;
}

bool CFIBitmap::clearOrientation(const QString& strPath)
{
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (!pImage.get())
            return false;
        g_readMetadata(*pImage);
        Exiv2::ExifData& exif = pImage->exifData();
        if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) == exif.end())
            return false;
        g_writeMetadata(*pImage);
        return true;
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        LOG(1, "ASSERT(0) == 0 (%s)", e.what());
    }
    return false;
}
