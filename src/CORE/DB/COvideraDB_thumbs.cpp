// The thumbnail store (thumbs.dat, table Thumbs): making a thumbnail from a decoded picture, writing it,
// reading it back in the program's top-first row order, its staleness, size and removal. Making and
// encoding run outside every lock; only the statements take the thumbnails lock.

#include "DB/COvideraDB.h"

#include <QFile>

#include <limits>
#include <memory>
#include <tuple>

#include "Image/PictureProblems.h"
#include "Image/ThumbnailMaker.h"

namespace
{
// Both encoders get the same flags: JPEG reads them as its quality; for PNG they select no option.
constexpr int g_nThumbSaveFlags = 60;

struct SMemoryDeleter
{
    void operator()(FIMEMORY* pMemory) const
    {
        if (pMemory)
            FreeImage_CloseMemory(pMemory);
    }
};
using TMemoryPtr = std::unique_ptr<FIMEMORY, SMemoryDeleter>;

bool isStandard(FIBITMAP* pBitmap, unsigned nBpp)
{
    return FreeImage_GetImageType(pBitmap) == FIT_BITMAP && FreeImage_GetBPP(pBitmap) == nBpp;
}

// The Exif orientation FreeImage read with the picture; 0 when there is none of the short type.
int exifOrientation(FIBITMAP* pBitmap)
{
    FITAG* pTag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, pBitmap, "Orientation", &pTag) || !pTag)
        return 0;
    if (FreeImage_GetTagType(pTag) != FIDT_SHORT || FreeImage_GetTagCount(pTag) < 1 || !FreeImage_GetTagValue(pTag))
        return 0;
    return *static_cast<const WORD*>(FreeImage_GetTagValue(pTag));
}
} // namespace

bool COvideraDB::writeThumb(quint64 nId, int nWidth, int nHeight, const BYTE* pBytes, int nBytes, int nOption)
{
    if (!pBytes || nBytes < 0)
        return false;
    // The engine copies the bound bytes, so the caller's buffer is lent, not copied here.
    const QByteArray baBytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pBytes), nBytes);
    CCriticalSectionLocker locker(&m_aoLocks[DBC_THUMBS]);
    return execW(DBC_THUMBS,
                 QStringLiteral("INSERT OR REPLACE INTO Thumbs (ID, Width, Height, ThumbOption, Thumb) "
                                "VALUES(?1, ?2, ?3, ?4, ?5)"),
                 {nId, nWidth, nHeight, nOption, CSqlValue::blob(baBytes)}) == SQLITE_OK;
}

bool COvideraDB::setThumbnail(quint64 nId, FIBITMAP* pSource, FREE_IMAGE_FORMAT eFormat, bool bApplyOrientation)
{
    TFIBitmapPtr pThumb(g_makeThumbnail(pSource, THUMBNAIL_SIDE));
    if (!pThumb)
        return false;

    if (bApplyOrientation)
    {
        g_applyExifOrientation(pThumb, exifOrientation(pSource));
        // Stored top row first like every bitmap of the program, so reading needs no flip for it.
        FreeImage_FlipVertical(pThumb.get());
    }

    FREE_IMAGE_FORMAT eTarget = FIF_JPEG;
    if (eFormat == FIF_PNG || eFormat == FIF_ICO)
    {
        // Transparency survives only in a 32-bit PNG.
        eTarget = FIF_PNG;
        if (!isStandard(pThumb.get(), 32))
            pThumb.reset(FreeImage_ConvertTo32Bits(pThumb.get()));
    }
    else if (!isStandard(pThumb.get(), 24))
    {
        pThumb.reset(FreeImage_ConvertTo24Bits(pThumb.get()));
    }
    if (!pThumb)
        return false;

    TMemoryPtr pMemory(FreeImage_OpenMemory());
    if (!pMemory || !FreeImage_SaveToMemory(eTarget, pThumb.get(), pMemory.get(), g_nThumbSaveFlags))
        return false;
    BYTE* pBytes = nullptr;
    DWORD nBytes = 0;
    if (!FreeImage_AcquireMemory(pMemory.get(), &pBytes, &nBytes) || !pBytes || nBytes == 0 ||
        nBytes > DWORD(std::numeric_limits<int>::max()))
        return false;
    return writeThumb(nId, int(FreeImage_GetWidth(pThumb.get())), int(FreeImage_GetHeight(pThumb.get())), pBytes,
                      int(nBytes), 0);
}

bool COvideraDB::createThumbnail(quint64 nId, QString* pstrWidth, QString* pstrHeight, const QString& strPath)
{
    if (pstrWidth)
        pstrWidth->clear();
    if (pstrHeight)
        pstrHeight->clear();
    const QString strFile = strPath.isNull() ? fullPath(nId, DBI_IMAGE) : strPath;
    if (strFile.isEmpty())
        return false;
    const QByteArray baFile = QFile::encodeName(strFile);
    const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileType(baFile.constData(), 0);
    if (eFormat == FIF_UNKNOWN)
        return false;
    // A JPEG decodes at the smallest scale that still gives the thumbnail's side.
    const int nFlags = eFormat == FIF_JPEG ? THUMBNAIL_SIDE << 16 : 0;
    CDecodeMessages messages;
    TFIBitmapPtr pBitmap(FreeImage_Load(eFormat, baFile.constData(), nFlags));
    if (!pBitmap)
    {
        g_logPictureProblem(strFile,
                            picture_problem::unreadable(messages.reason(QStringLiteral("no picture decoded"))));
        return false;
    }
    // A picture whose data end early gets the thumbnail of what decodes.
    if (messages.isTruncated())
        g_logPictureProblem(strFile, picture_problem::truncated());
    // The caller learns the picture's own pixel size; a JPEG decoded at a smaller scale keeps it in its comments.
    unsigned nWidth = FreeImage_GetWidth(pBitmap.get());
    unsigned nHeight = FreeImage_GetHeight(pBitmap.get());
    if (eFormat == FIF_JPEG)
    {
        FITAG* pTag = nullptr;
        if (FreeImage_GetMetadata(FIMD_COMMENTS, pBitmap.get(), "OriginalJPEGWidth", &pTag) && pTag &&
            FreeImage_GetTagValue(pTag))
            nWidth = QByteArray(static_cast<const char*>(FreeImage_GetTagValue(pTag))).toUInt();
        pTag = nullptr;
        if (FreeImage_GetMetadata(FIMD_COMMENTS, pBitmap.get(), "OriginalJPEGHeight", &pTag) && pTag &&
            FreeImage_GetTagValue(pTag))
            nHeight = QByteArray(static_cast<const char*>(FreeImage_GetTagValue(pTag))).toUInt();
    }
    if (pstrWidth && nWidth > 0)
        *pstrWidth = QString::number(nWidth);
    if (pstrHeight && nHeight > 0)
        *pstrHeight = QString::number(nHeight);
    return setThumbnail(nId, pBitmap.get(), eFormat, true);
}

FIBITMAP* COvideraDB::thumbnail(quint64 nId)
{
    if (!isImageUpToDate(nId))
        return nullptr;

    int nOption = 0;
    QByteArray baBlob;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_THUMBS]);
        execW(DBC_THUMBS, QStringLiteral("SELECT ID, ThumbOption, Thumb FROM Thumbs WHERE ID=?1"), {nId},
              [&](const CDBRow& row)
              {
                  if (row.toInt64(0) != 0)
                  {
                      nOption = row.toInt(1);
                      baBlob = row.toBlob(2);
                  }
                  return 1; // one row is all there is
              });
    }
    if (baBlob.isEmpty())
        return nullptr;

    TFIBitmapPtr pBitmap;
    {
        TMemoryPtr pMemory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(baBlob.data()), DWORD(baBlob.size())));
        if (!pMemory)
            return nullptr;
        const FREE_IMAGE_FORMAT eFormat = FreeImage_GetFileTypeFromMemory(pMemory.get(), 0);
        if (eFormat == FIF_UNKNOWN)
            return nullptr;
        pBitmap.reset(FreeImage_LoadFromMemory(eFormat, pMemory.get(), THUMBNAIL_SIDE << 16));
    }
    if (!pBitmap)
        return nullptr;

    // An embedded thumbnail is the stored picture: turned and mirrored upright like the picture itself.
    if (nOption >= 1 && !g_applyExifOrientation(pBitmap, g_orientationOfThumbOption(nOption)))
        return nullptr;
    if (pBitmap && !isStandard(pBitmap.get(), 32))
        pBitmap.reset(FreeImage_ConvertTo32Bits(pBitmap.get()));
    if (!pBitmap)
        return nullptr;
    // An embedded thumbnail comes as the camera wrote it, bottom row first once decoded; a made one was
    // flipped when it was stored.
    if (nOption >= 1)
        FreeImage_FlipVertical(pBitmap.get());
    return pBitmap.release();
}

bool COvideraDB::isImageUpToDate(quint64 nId)
{
    const QString strPath = fullPath(nId, DBI_IMAGE);
    if (strPath.isEmpty())
        return false;
    qint64 nLastWrite = 0;
    if (!g_fileTimes(strPath, nullptr, &nLastWrite))
        return false;
    return quint64(nLastWrite) == modificationTime(nId, DBI_IMAGE);
}

bool COvideraDB::thumbnailSize(quint64 nId, int* pnWidth, int* pnHeight)
{
    std::tuple<quint64, int, int> size{0, 0, 0};
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_THUMBS]);
        execW(DBC_THUMBS, QStringLiteral("SELECT ID, Width, Height FROM Thumbs WHERE ID=?1"), {nId},
              DBREAD::value(size));
    }
    if (std::get<0>(size) == 0)
        return false;
    if (pnWidth)
        *pnWidth = std::get<1>(size);
    if (pnHeight)
        *pnHeight = std::get<2>(size);
    return true;
}

void COvideraDB::removeThumbnail(quint64 nId)
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_THUMBS]);
    if (thumbnailSize(nId, nullptr, nullptr))
        execW(DBC_THUMBS, QStringLiteral("DELETE FROM Thumbs WHERE ID=?1"), {nId});
}
