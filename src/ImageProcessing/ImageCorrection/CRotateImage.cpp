#include "ImageCorrection/CRotateImage.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <turbojpeg.h>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Image/CFIBitmap.h"
#include "Provider/CContentProvider.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"

namespace
{
// The edges of a picture in clockwise order.
enum EDGE
{
    EDGE_TOP = 0,
    EDGE_RIGHT = 1,
    EDGE_BOTTOM = 2,
    EDGE_LEFT = 3
};

bool isMirrored(int nOrientation)
{
    return nOrientation == 2 || nOrientation == 4 || nOrientation == 5 || nOrientation == 7;
}

// How far clockwise the loader turns the stored picture to show it (after the mirror of a mirrored
// orientation).
int shownTurn(int nOrientation)
{
    switch (nOrientation)
    {
    case 3:
    case 4:
        return 180;
    case 6:
    case 7:
        return 90;
    case 5:
    case 8:
        return 270;
    default:
        return 0;
    }
}

// Where an edge of the stored picture is on the shown one.
int shownEdge(int nStoredEdge, int nOrientation)
{
    int nEdge = nStoredEdge;
    if (isMirrored(nOrientation) && (nEdge == EDGE_LEFT || nEdge == EDGE_RIGHT))
        nEdge = nEdge == EDGE_LEFT ? EDGE_RIGHT : EDGE_LEFT;
    return (nEdge + shownTurn(nOrientation) / 90) % 4;
}

// The Exif orientation of a JPEG's bytes, 1 when it has none or it cannot be read.
int orientationOf(const QString& strPath)
{
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (!pImage.get())
            return 1;
        g_readMetadata(*pImage);
        const Exiv2::ExifData& exif = pImage->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0)
            return int(it->toLong());
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        LOG(1, "CLossLessRotateImage: no orientation of %s: %s", qPrintable(strPath), e.what());
    }
    return 1;
}

QSize jpegSize(const QByteArray& baJpeg)
{
    tjhandle hDecoder = tjInitDecompress();
    if (!hDecoder)
        return QSize();
    int nWidth = 0, nHeight = 0, nSubsampling = 0, nColourspace = 0;
    const bool bRead = tjDecompressHeader3(hDecoder, reinterpret_cast<const unsigned char*>(baJpeg.constData()),
                                           (unsigned long)baJpeg.size(), &nWidth, &nHeight, &nSubsampling,
                                           &nColourspace) == 0;
    tjDestroy(hDecoder);
    return bRead ? QSize(nWidth, nHeight) : QSize();
}

// The bitmap without a strip of nStrip pixels along an edge.
TIfaceContainer<CFIBitmap> withoutStrip(CFIBitmap& bitmap, int nEdge, int nStrip)
{
    if (nStrip <= 0)
        return TIfaceContainer<CFIBitmap>(&bitmap);
    const bool bAcross = nEdge == EDGE_LEFT || nEdge == EDGE_RIGHT;
    const int nWidth = bAcross ? bitmap.width() - nStrip : bitmap.width();
    const int nHeight = bAcross ? bitmap.height() : bitmap.height() - nStrip;
    if (nWidth < 1 || nHeight < 1 || bitmap.bpp() != 32)
        return TIfaceContainer<CFIBitmap>(&bitmap);
    TIfaceContainer<CFIBitmap> trimmed(new CFIBitmap(QSize(nWidth, nHeight)), false);
    if (trimmed->isEmpty())
        return TIfaceContainer<CFIBitmap>(&bitmap);
    const int nLeft = nEdge == EDGE_LEFT ? nStrip : 0;
    const int nTop = nEdge == EDGE_TOP ? nStrip : 0;
    for (int y = 0; y < nHeight; ++y)
        std::memcpy(trimmed->bits() + qint64(y) * trimmed->pitch(),
                    bitmap.bits() + qint64(y + nTop) * bitmap.pitch() + qint64(nLeft) * 4, size_t(nWidth) * 4);
    trimmed->copyMetadata(bitmap, true);
    return trimmed;
}
// A file the user may change, in a folder the user may change: its owner's write bits say so even to
// an administrator, whom the system itself would let replace a read-only file.
bool canRewrite(const QString& strPath)
{
    const QFileDevice::Permissions eWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo file(strPath);
    const QFileInfo folder(file.absolutePath());
    return file.isFile() && file.isWritable() && (file.permissions() & eWrite) && folder.isWritable() &&
           (folder.permissions() & eWrite);
}

// The bytes into a scratch file beside the file at strPath, renamed over it with its permission bits (a
// link is followed and survives); false with the file untouched and no scratch file left.
bool replaceFileWith(const QString& strPath, const QByteArray& baData)
{
    const QString strTarget = g_writeTarget(strPath);
    const QString strScratch = g_scratchPath(strTarget);
    if (!g_createScratchFile(strScratch))
        return false;
    QFile scratch(strScratch);
    bool bWritten = scratch.open(QIODevice::WriteOnly) && scratch.write(baData) == baData.size();
    scratch.close();
    bWritten = bWritten && scratch.error() == QFileDevice::NoError && g_replaceFile(strScratch, strTarget);
    if (!bWritten)
        QFile::remove(strScratch);
    return bWritten;
}
} // namespace

// ---- The lossless transform ----

QByteArray g_rotateJpegLossless(const QByteArray& baSource, int nTransform, bool bPerfect, QSize* pSize)
{
    if (baSource.isEmpty())
        return QByteArray();
    tjtransform transform;
    std::memset(&transform, 0, sizeof(transform));
    switch (nTransform)
    {
    case JT_FLIP_H:
        transform.op = TJXOP_HFLIP;
        break;
    case JT_FLIP_V:
        transform.op = TJXOP_VFLIP;
        break;
    case JT_TRANSPOSE:
        transform.op = TJXOP_TRANSPOSE;
        break;
    case JT_TRANSVERSE:
        transform.op = TJXOP_TRANSVERSE;
        break;
    case JT_ROT_90:
        transform.op = TJXOP_ROT90;
        break;
    case JT_ROT_180:
        transform.op = TJXOP_ROT180;
        break;
    case JT_ROT_270:
        transform.op = TJXOP_ROT270;
        break;
    default:
        transform.op = TJXOP_NONE;
        break;
    }
    // Markers are copied unless TJXOPT_COPYNONE is given: every COM and APPn, as jpegtran's "-copy all".
    transform.options = TJXOPT_TRIM | (bPerfect ? TJXOPT_PERFECT : 0);

    tjhandle hTransformer = tjInitTransform();
    if (!hTransformer)
        return QByteArray();
    unsigned char* pResult = nullptr;
    unsigned long nResult = 0;
    const int nError = tjTransform(hTransformer, reinterpret_cast<const unsigned char*>(baSource.constData()),
                                   (unsigned long)baSource.size(), 1, &pResult, &nResult, &transform,
                                   TJFLAG_STOPONWARNING);
    QByteArray baResult;
    if (nError == 0 && pResult && nResult > 0)
        baResult = QByteArray(reinterpret_cast<const char*>(pResult), qsizetype(nResult));
    else
        LOG(1, "rotateJpegLossless: %s", tjGetErrorStr2(hTransformer));
    tjFree(pResult);
    tjDestroy(hTransformer);
    if (!baResult.isEmpty() && pSize)
        *pSize = jpegSize(baResult);
    return baResult;
}

int rotateJpegLossless(const QString& strSourcePath, const QString& strDestinationPath, int nTransform, int nPerfect)
{
    QFile source(strSourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray baSource = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return 0;
    source.close();
    const QByteArray baResult = g_rotateJpegLossless(baSource, nTransform, nPerfect == 1, nullptr);
    return !baResult.isEmpty() && replaceFileWith(strDestinationPath, baResult) ? 1 : 0;
}

// ---- CRotateImage ----

CRotateImage::CRotateImage(int nAngle, QLM::CMD_IDS id, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_nAngle(nAngle)
{
}

CRotateImage::~CRotateImage() = default;

QString CRotateImage::name()
{
    return QStringLiteral("поворот");
}

QLM::RESULTS CRotateImage::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect)
{
    if (!pSource || !pDestination)
    {
        ASSERT(0);
        return c_eBadArgument;
    }
    pDestination->rotateFrom(*pSource, m_nAngle);
    return QLM::REZ_OK;
}

// ---- CLossLessRotateImage ----

CLossLessRotateImage::CLossLessRotateImage(int nAngle, QLM::CMD_IDS id, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_nAngle(nAngle)
{
}

CLossLessRotateImage::~CLossLessRotateImage() = default;

QString CLossLessRotateImage::name()
{
    return QStringLiteral("Поворот");
}

QLM::RESULTS CLossLessRotateImage::filter(CFIBitmap*, CFIBitmap*, QRect)
{
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    const int nIndex = itemIndex();
    if (nIndex < 0 || nIndex >= lstImages.size() || lstImages[nIndex].isEmpty() ||
        (m_nAngle != 90 && m_nAngle != 270))
        return QLM::REZ_OK;
    TIfaceContainer<CImageItem> item = lstImages[nIndex];
    const QString strPath = item->name(true);
    if (g_bLogging)
        qDebug().noquote() << "CLossLessRotateImage::filter begin " + strPath;

    IProviderCatalog& db = CContentProvider::getInstance().catalog();
    // No file is turned without its mark (the catalogue is busy; the user has heard it).
    if (!db.addRotateImage(item->id()))
        return c_eFailed;
    const bool bJpeg = FreeImage_GetFileType(QFile::encodeName(strPath).constData(), 0) == FIF_JPEG;
    QSize newSize;
    bool bDone = false;
    if (bJpeg)
    {
        bDone = rotateJpeg(item, &newSize);
        if (g_bLogging)
            qDebug().noquote() << "CLossLessRotateImage::filter rotateJpeg completed " + strPath << bDone;
    }
    else
    {
        bDone = rotateAny(item, &newSize);
        if (g_bLogging)
            qDebug().noquote() << "CLossLessRotateImage::filter rotateAny completed " + strPath << bDone;
    }
    if (!bDone)
    {
        // Nothing was rewritten: the watcher must see a later change of the file as the user's own.
        db.removeRotateImage(item->id());
        return c_eFailed;
    }

    if (g_bLogging)
        qDebug().noquote() << "CLossLessRotateImage::filter begin rotate tumb " + strPath;
    if (bJpeg)
        updateCachedCopies(item, newSize);
    if (g_bLogging)
        qDebug().noquote() << "CLossLessRotateImage::filter end rotate tumb " + strPath;
    item->setPixelSize(newSize.width(), newSize.height(), true);
    if (g_bLogging)
        qDebug().noquote() << "CLossLessRotateImage::filter end update_DB " + strPath;
    return QLM::REZ_OK;
}

bool CLossLessRotateImage::rotateJpeg(TIfaceContainer<CImageItem> item, QSize* pSize)
{
    const QString strPath = item->name(true);
    // A file the user may not change is not changed, though its folder would let a rename replace it.
    if (!canRewrite(strPath))
        return false;
    // The backup takes the picture's lock itself: before ours.
    if (!item->saveOriginal())
        return false;

    CCriticalSectionLocker locker(CContentProvider::getInstance().catalog().imageLock(item->id()));
    const int nOrientation = orientationOf(strPath);
    // A mirrored picture is shown turned the other way round: its stored pixels turn the other way, so
    // that it is shown a quarter clockwise for 90 as every other.
    const bool bClockwise = (m_nAngle == 90) != isMirrored(nOrientation);
    const int nTransform = bClockwise ? JT_ROT_90 : JT_ROT_270;

    QFile source(strPath);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray baSource = source.readAll();
    source.close();
    QSize size;
    const QByteArray baResult = g_rotateJpegLossless(baSource, nTransform, false, &size);
    if (baResult.isEmpty() || !size.isValid() || !replaceFileWith(strPath, baResult))
        return false;
    // The orientation tag is kept as it is (the shown picture turns with the stored one), so the file is not
    // rewritten a second time for it: that would re-serialise the Exif block and the comment the turn copied.
    *pSize = size;
    return true;
}

bool CLossLessRotateImage::rotateAny(TIfaceContainer<CImageItem> item, QSize* pSize)
{
    const QString strPath = item->name(true);
    if (!canRewrite(strPath))
        return false;
    // Decoded from the file itself: a smaller bitmap the cache holds must never become the picture.
    TIfaceContainer<CFIBitmap> picture(new CFIBitmap, false);
    if (picture->loadImage(strPath) != QLM::REZ_OK || picture->isEmpty())
        return false;
    TIfaceContainer<CFIBitmap> destination(new CFIBitmap, false);
    TIfaceContainer<CRotateImage> turn(new CRotateImage(m_nAngle, cmdId(), nullptr), false);
    turn->filter(picture.getIface(), destination.getIface(), QRect());
    turn = nullptr;
    if (destination->width() == 0 || destination->height() == 0)
        return false;
    if (!item->setImage(destination, false, QString()))
        return false;
    *pSize = destination->size();
    return true;
}

void CLossLessRotateImage::updateCachedCopies(TIfaceContainer<CImageItem> item, const QSize& newSize)
{
    CContentProvider& provider = CContentProvider::getInstance();
    const QString strPath = item->name(true);
    TIfaceContainer<CFIBitmap> cached = item->cachedImage();
    if (cached.isEmpty() || cached->isEmpty())
    {
        // Nothing to turn: the thumbnail comes from the written file.
        TIfaceContainer<CFIBitmap> thumbnail(new CFIBitmap, false);
        if (thumbnail->loadImage(strPath, QSize(300, 300)) == QLM::REZ_OK)
            provider.storeThumbnail(item->id(), thumbnail, true);
        return;
    }
    if (g_bLogging)
        qDebug().noquote() << "CLossLessRotateImage::filter begin rotating tumb " + strPath;
    TIfaceContainer<CFIBitmap> copy(cached->clone(), false);
    copy->rotate(m_nAngle);

    // The file lost the partial blocks of one edge; the turned copy loses the same share of that edge.
    const int nOrientation = orientationOf(strPath);
    const bool bClockwise = (m_nAngle == 90) != isMirrored(nOrientation);
    const int nStoredEdge = bClockwise ? EDGE_LEFT : EDGE_TOP;
    const int nEdge = shownEdge(nStoredEdge, nOrientation);
    const bool bQuarter = nOrientation >= 5 && nOrientation <= 8;
    // Along the shown picture: the shown side across the edge, before and after the trim.
    const QSize shownNew = bQuarter ? newSize.transposed() : newSize;
    const bool bAcross = nEdge == EDGE_LEFT || nEdge == EDGE_RIGHT;
    const int nShownAfter = bAcross ? shownNew.width() : shownNew.height();
    const int nCopySide = bAcross ? copy->width() : copy->height();
    const int nCopyOther = bAcross ? copy->height() : copy->width();
    const int nShownOther = bAcross ? shownNew.height() : shownNew.width();
    if (nShownAfter > 0 && nShownOther > 0)
    {
        // The copy keeps the written file's proportions along the trimmed side.
        const int nKeep = int(double(nCopyOther) * nShownAfter / nShownOther + 0.5);
        copy = withoutStrip(*copy.getIface(), nEdge, nCopySide - std::min(nKeep, nCopySide));
    }
    CCache::getInstance().pushImage(item, copy, true);
    provider.storeThumbnail(item->id(), copy, true);
}
