#include "Image/CFIBitmap.h"

#include <QMutexLocker>
#include <QPainter>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

CFIBitmap::CFIBitmap() = default;

CFIBitmap::CFIBitmap(FIBITMAP* pBitmap) : m_pBitmap(pBitmap) {}

CFIBitmap::CFIBitmap(const QSize& size)
{
    // FreeImage zero-fills new pixels, so the "uninitialised" bitmap is at least deterministic.
    if (!size.isEmpty())
        m_pBitmap = FreeImage_Allocate(size.width(), size.height(), 32);
}

CFIBitmap::CFIBitmap(const CFIBitmap& other) : IAbstract(), CAbstract()
{
    QMutexLocker locker(&other.m_oLock);
    m_eFormat = other.m_eFormat;
    if (other.m_pBitmap)
        m_pBitmap = FreeImage_Clone(other.m_pBitmap);
    copyMetadata(other, true);
}

CFIBitmap::~CFIBitmap()
{
    if (m_pBitmap)
        FreeImage_Unload(m_pBitmap);
}

CFIBitmap* CFIBitmap::clone() const
{
    return new CFIBitmap(*this);
}

int CFIBitmap::width() const
{
    return m_pBitmap ? int(FreeImage_GetWidth(m_pBitmap)) : 0;
}

int CFIBitmap::height() const
{
    return m_pBitmap ? int(FreeImage_GetHeight(m_pBitmap)) : 0;
}

QSize CFIBitmap::size() const
{
    return m_pBitmap ? QSize(width(), height()) : QSize();
}

int CFIBitmap::bpp() const
{
    return m_pBitmap ? int(FreeImage_GetBPP(m_pBitmap)) : 0;
}

int CFIBitmap::pitch() const
{
    return m_pBitmap ? int(FreeImage_GetLine(m_pBitmap)) : 0;
}

BYTE* CFIBitmap::bits() const
{
    return m_pBitmap ? FreeImage_GetBits(m_pBitmap) : nullptr;
}

void CFIBitmap::setBitmap(FIBITMAP* pBitmap)
{
    QMutexLocker locker(&m_oLock);
    replaceBitmap(pBitmap);
}

void CFIBitmap::replaceBitmap(FIBITMAP* pBitmap)
{
    // The cached wrapper points into the old pixels: drop it before they go.
    m_oImageCache = QImage();
    if (m_pBitmap && m_pBitmap != pBitmap)
        FreeImage_Unload(m_pBitmap);
    m_pBitmap = pBitmap;
}

void CFIBitmap::copyMetadata(const CFIBitmap& source, bool bSize)
{
    if (&source == this)
        return;
    QMutexLocker locker(&m_oLock);
    QMutexLocker sourceLocker(&source.m_oLock);
    m_pExif.reset(source.m_pExif ? new Exiv2::ExifData(*source.m_pExif) : nullptr);
    m_pIptc.reset(source.m_pIptc ? new Exiv2::IptcData(*source.m_pIptc) : nullptr);
    m_eFormat = source.m_eFormat;
    if (bSize)
        m_oFilePixelSize = source.m_oFilePixelSize;
    m_oImageCache = QImage();
}

int g_metadataLength(FIBITMAP* pBitmap, FREE_IMAGE_MDMODEL eModel)
{
    if (!pBitmap)
        return 0;
    int nLength = 0;
    FITAG* pTag = nullptr;
    FIMETADATA* pSearch = FreeImage_FindFirstMetadata(eModel, pBitmap, &pTag);
    if (!pSearch)
        return 0;
    do
    {
        nLength += int(FreeImage_GetTagLength(pTag));
    } while (FreeImage_FindNextMetadata(pSearch, &pTag));
    FreeImage_FindCloseMetadata(pSearch);
    return nLength;
}

int CFIBitmap::memorySize() const
{
    return int(std::min<qint64>(memoryBytes(), std::numeric_limits<int>::max()));
}

qint64 CFIBitmap::memoryBytes() const
{
    QMutexLocker locker(&m_oLock);
    if (!m_pBitmap)
        return 0;
    // What FreeImage_GetDIBSize counts (header, palette, pixels), in 64 bits: its own answer is 32 bits wide.
    qint64 nSize = qint64(sizeof(BITMAPINFOHEADER)) +
                   qint64(FreeImage_GetColorsUsed(m_pBitmap)) * qint64(sizeof(RGBQUAD)) +
                   qint64(FreeImage_GetPitch(m_pBitmap)) * qint64(FreeImage_GetHeight(m_pBitmap));
    for (int nModel = FIMD_COMMENTS; nModel <= FIMD_CUSTOM; ++nModel)
        nSize += g_metadataLength(m_pBitmap, FREE_IMAGE_MDMODEL(nModel));
    return nSize + 4;
}

void CFIBitmap::resetCache()
{
    QMutexLocker locker(&m_oLock);
    m_oImageCache = QImage();
}

QImage CFIBitmap::toQImage(bool bShared)
{
    QMutexLocker locker(&m_oLock);
    if (!m_pBitmap)
        return QImage();
    if (!bShared && !m_oImageCache.isNull())
        return m_oImageCache;
    QImage image(bits(), width(), height(), pitch(), QImage::Format_ARGB32);
    if (!bShared)
        m_oImageCache = image;
    return image;
}

cv::Mat CFIBitmap::toMat() const
{
    if (!m_pBitmap)
        return cv::Mat();
    return cv::Mat(height(), width(), CV_8UC(bpp() / 8), bits(), size_t(pitch()));
}

cv::Mat CFIBitmap::qImageToMat(QImage* pImage)
{
    ASSERT(pImage && !pImage->isNull());
    if (!pImage || pImage->isNull())
        return cv::Mat();
    return cv::Mat(pImage->height(), pImage->width(), CV_8UC(pImage->depth() / 8), pImage->bits(),
                   size_t(pImage->bytesPerLine()));
}

void CFIBitmap::flipVertical(FIBITMAP* pBitmap)
{
    QMutexLocker locker(&m_oLock);
    FIBITMAP* pTarget = pBitmap ? pBitmap : m_pBitmap;
    if (!pTarget)
        return;
    const unsigned nHeight = FreeImage_GetHeight(pTarget);
    const unsigned nLine = FreeImage_GetPitch(pTarget);
    std::vector<BYTE> line(nLine);
    for (unsigned nTop = 0, nBottom = nHeight ? nHeight - 1 : 0; nTop < nBottom; ++nTop, --nBottom)
    {
        BYTE* pTop = FreeImage_GetScanLine(pTarget, int(nTop));
        BYTE* pBottom = FreeImage_GetScanLine(pTarget, int(nBottom));
        std::memcpy(line.data(), pTop, nLine);
        std::memcpy(pTop, pBottom, nLine);
        std::memcpy(pBottom, line.data(), nLine);
    }
    if (!pBitmap)
        m_oImageCache = QImage();
}

cv::Rect g_toCvRect(const QRect& rect, const cv::Size& imageSize)
{
    const cv::Rect wanted(rect.x(), rect.y(), rect.width(), rect.height());
    return wanted & cv::Rect(0, 0, imageSize.width, imageSize.height);
}

namespace
{
QSize atLeastOnePixel(QSize size)
{
    if (size.width() < 1 || size.height() < 1)
    {
        ASSERT(0);
        return QSize(qMax(size.width(), 1), qMax(size.height(), 1));
    }
    return size;
}
} // namespace

FIBITMAP* CFIBitmap::resampled(CFIBitmap& source, QSize size)
{
    const QImage sourceImage = source.toQImage(true);
    if (sourceImage.isNull())
        return nullptr;
    FIBITMAP* pResult = FreeImage_Allocate(size.width(), size.height(), 32);
    if (!pResult)
        return nullptr;
    QImage target(FreeImage_GetBits(pResult), size.width(), size.height(), int(FreeImage_GetPitch(pResult)),
                  QImage::Format_ARGB32);
    if (target.isNull())
    {
        FreeImage_Unload(pResult);
        return nullptr;
    }
    // Bands of rows drawn at once on OpenCV's threads, each by its own painter on its own header over the
    // result's pixels, clipped to its band: every pixel is computed with the one transform, exactly as a
    // single painter draws it, and no two bands write the same row.
    const double fScaleX = double(size.width()) / sourceImage.width();
    const double fScaleY = double(size.height()) / sourceImage.height();
    constexpr int c_nBandRows = 64;
    const int nBands = (size.height() + c_nBandRows - 1) / c_nBandRows;
    uchar* pBits = FreeImage_GetBits(pResult);
    const int nPitch = int(FreeImage_GetPitch(pResult));
    cv::parallel_for_(cv::Range(0, nBands),
                      [&](const cv::Range& bands)
                      {
                          QImage band(pBits, size.width(), size.height(), nPitch, QImage::Format_ARGB32);
                          QPainter painter(&band);
                          const int nTop = bands.start * c_nBandRows;
                          const int nBottom = std::min(bands.end * c_nBandRows, size.height());
                          painter.setClipRect(QRect(0, nTop, size.width(), nBottom - nTop));
                          // Source, not the default blend: a transparent pixel keeps its own alpha instead of
                          // melting into the destination's zeroes.
                          painter.setCompositionMode(QPainter::CompositionMode_Source);
                          painter.setRenderHint(QPainter::SmoothPixmapTransform);
                          painter.scale(fScaleX, fScaleY);
                          painter.drawImage(0, 0, sourceImage);
                          painter.end();
                      });
    return pResult;
}

void CFIBitmap::resizeFrom(CFIBitmap& source, QSize size)
{
    size = atLeastOnePixel(size);
    FIBITMAP* pResult = nullptr;
    {
        QMutexLocker sourceLocker(&source.m_oLock);
        pResult = resampled(source, size);
    }
    ASSERT(pResult);
    {
        QMutexLocker locker(&m_oLock);
        if (pResult)
            replaceBitmap(pResult);
    }
    copyMetadata(source, true);
}

CFIBitmap* CFIBitmap::resize(QSize size)
{
    QMutexLocker locker(&m_oLock);
    if (size == this->size())
        return clone();
    size = atLeastOnePixel(size);
    FIBITMAP* pResult = resampled(*this, size);
    if (!pResult)
    {
        ASSERT(0);
        return clone();
    }
    CFIBitmap* pCopy = new CFIBitmap(pResult);
    pCopy->copyMetadata(*this, true);
    return pCopy;
}

void CFIBitmap::changeSize(QSize size)
{
    size = atLeastOnePixel(size);
    QMutexLocker locker(&m_oLock);
    replaceBitmap(FreeImage_Allocate(size.width(), size.height(), 32));
}

void CFIBitmap::rotate(int nAngle)
{
    QMutexLocker locker(&m_oLock);
    if (!m_pBitmap)
        return;
    // FreeImage turns counter-clockwise on its bottom-up rows; on our top-down rows that is clockwise.
    FIBITMAP* pRotated = FreeImage_Rotate(m_pBitmap, nAngle);
    ASSERT(pRotated);
    if (!pRotated)
        return;
    replaceBitmap(pRotated);
    m_oFilePixelSize = size();
}

void CFIBitmap::rotateFrom(CFIBitmap& source, int nAngle)
{
    FIBITMAP* pRotated = nullptr;
    {
        QMutexLocker sourceLocker(&source.m_oLock);
        if (source.m_pBitmap)
            pRotated = FreeImage_Rotate(source.m_pBitmap, nAngle);
    }
    ASSERT(pRotated);
    copyMetadata(source, true);
    QMutexLocker locker(&m_oLock);
    if (pRotated)
        replaceBitmap(pRotated);
    m_oFilePixelSize = size();
}
