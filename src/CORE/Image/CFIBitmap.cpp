/*
 * Owns a FreeImage bitmap with its Exif and IPTC data and lends the pixels to Qt and OpenCV as
 * views without copying them. Resizing and rotating build new pixels first and then pass them to
 * replaceBitmap, which drops the cached QImage and frees the old ones. m_oLock guards the changes
 * and is taken again by nested calls on the same thread, so it has to be recursive. The size
 * getters, bits and toMat take no lock: their callers must keep the bitmap from being replaced
 * meanwhile.
 */
#include "Image/CFIBitmap.h"

#include <QMutexLocker>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

CFIBitmap::CFIBitmap() = default;

// Takes ownership of pBitmap, which the destructor or the next replacement unloads.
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
    // Locks other a second time on this thread, which only a recursive lock allows.
    copyMetadata(other, true);
}

CFIBitmap::~CFIBitmap()
{
    if (m_pBitmap)
        FreeImage_Unload(m_pBitmap);
    // FreeImage does not free a pixel buffer that was handed to it, so the buffer goes separately,
    // after the bitmap that points into it.
    std::free(m_pOwnBits);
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

// Takes ownership of both arguments. On a bitmap that other threads can reach, the caller must
// hold m_oLock. Metadata, format and m_oFilePixelSize are left as they are.
void CFIBitmap::replaceBitmap(FIBITMAP* pBitmap, BYTE* pOwnBits)
{
    // The cached wrapper points into the old pixels: drop it before they go.
    m_oImageCache = QImage();
    // Setting the bitmap already held must not unload it, or the member would point to freed
    // memory.
    if (m_pBitmap == pBitmap)
        return;
    if (m_pBitmap)
        FreeImage_Unload(m_pBitmap);
    std::free(m_pOwnBits);
    m_pBitmap = pBitmap;
    m_pOwnBits = pOwnBits;
}

void CFIBitmap::copyMetadata(const CFIBitmap& source, bool bSize)
{
    if (&source == this)
        return;
    QMutexLocker locker(&m_oLock);
    QMutexLocker sourceLocker(&source.m_oLock);
    // The Exif and IPTC data are deep copies, so either bitmap can later change or drop its own.
    m_pExif.reset(source.m_pExif ? new Exiv2::ExifData(*source.m_pExif) : nullptr);
    m_pIptc.reset(source.m_pIptc ? new Exiv2::IptcData(*source.m_pIptc) : nullptr);
    m_eFormat = source.m_eFormat;
    // With bSize false this bitmap keeps its own m_oFilePixelSize.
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
    // FindFirst has already delivered the first tag, so it is counted before the search moves on.
    do
    {
        nLength += int(FreeImage_GetTagLength(pTag));
    } while (FreeImage_FindNextMetadata(pSearch, &pTag));
    FreeImage_FindCloseMetadata(pSearch);
    return nLength;
}

int CFIBitmap::memorySize() const
{
    // Caps the result instead of letting it wrap: 30000 x 20000 pixels at 32 bits take over 2.4
    // billion bytes, and the answer is 2147483647.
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
    // A 100 x 50 bitmap of 32 bits without tags gives 40 for the header, 0 for the palette, 400 *
    // 50 = 20000 for the pixels and 4 here: 20044.
    return nSize + 4;
}

void CFIBitmap::resetCache()
{
    QMutexLocker locker(&m_oLock);
    m_oImageCache = QImage();
}

// The image only wraps the bitmap's pixels and must not be used once they are replaced. With
// bShared false it shares its data with the cache, so writing through it makes Qt detach a private
// copy. With bShared true it is a fresh wrapper, and writes through its sole reference land in the
// bitmap.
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

// A view, not a copy: writing to the matrix changes the bitmap. 32 bits per pixel give 4 channels,
// 24 give 3.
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
    // The non-const bits() detaches an image that shares its data, so the matrix points into
    // pixels of pImage alone. The image must outlive the matrix.
    return cv::Mat(pImage->height(), pImage->width(), CV_8UC(pImage->depth() / 8), pImage->bits(),
                   size_t(pImage->bytesPerLine()));
}

// A null pBitmap means the bitmap held here.
void CFIBitmap::flipVertical(FIBITMAP* pBitmap)
{
    QMutexLocker locker(&m_oLock);
    FIBITMAP* pTarget = pBitmap ? pBitmap : m_pBitmap;
    if (!pTarget)
        return;
    const unsigned nHeight = FreeImage_GetHeight(pTarget);
    const unsigned nLine = FreeImage_GetPitch(pTarget);
    std::vector<BYTE> line(nLine);
    // Rows are swapped from the outside in: with 5 rows, 0 with 4 and 1 with 3, while row 2 stays.
    // The test for zero height keeps the unsigned nHeight - 1 from wrapping.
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
    // The intersection keeps the part inside the image: x -10, y 5, 50 x 20 in a 30 x 20 image
    // becomes x 0, y 5, 30 x 15. A rectangle wholly outside gives an empty one.
    return wanted & cv::Rect(0, 0, imageSize.width, imageSize.height);
}

namespace
{
QSize atLeastOnePixel(QSize size)
{
    // Raises just the side that is too small: 300 x 0 becomes 300 x 1.
    if (size.width() < 1 || size.height() < 1)
    {
        ASSERT(0);
        return QSize(qMax(size.width(), 1), qMax(size.height(), 1));
    }
    return size;
}
} // namespace

// Returns a bitmap header over a separately allocated buffer; the caller owns both. An empty size
// or a failed allocation returns both pointers null.
CFIBitmap::OwnPixels CFIBitmap::allocateUnfilled(QSize size)
{
    OwnPixels pixels;
    if (size.isEmpty())
        return pixels;
    const size_t nPitch = size_t(size.width()) * 4;
    // Computed in size_t, since large pictures exceed the range of int. For 5 x 3 pixels the pitch
    // is 20 and the total 60, which the allocation rounds up to 64.
    const size_t nBytes = nPitch * size_t(size.height());
    // Cache-line aligned, rounded up to whole lines as aligned_alloc requires.
    pixels.pBits = static_cast<BYTE*>(std::aligned_alloc(64, (nBytes + 63) / 64 * 64));
    if (!pixels.pBits)
        return pixels;
    // The first FALSE makes FreeImage use pBits in place instead of copying it, so the buffer must
    // live as long as the bitmap.
    pixels.pBitmap =
        FreeImage_ConvertFromRawBitsEx(FALSE, pixels.pBits, FIT_BITMAP, size.width(), size.height(), int(nPitch), 32,
                                       FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    if (!pixels.pBitmap)
        freePixels(pixels);
    return pixels;
}

void CFIBitmap::freePixels(OwnPixels& pixels)
{
    if (pixels.pBitmap)
        FreeImage_Unload(pixels.pBitmap);
    std::free(pixels.pBits);
    // Resetting the pair lets callers recognise the failure by the null pBitmap.
    pixels = OwnPixels();
}

namespace
{
// Every pixel fully opaque: then interpolating the colours as they are equals interpolating them weighted by
// their alpha, and the picture needs no premultiplied pass.
bool isOpaque(const cv::Mat& image)
{
    // Relaxed order is enough: the flag only lets other threads stop early, and parallel_for_
    // returns after all stripes are done.
    std::atomic<bool> bOpaque{true};
    cv::parallel_for_(cv::Range(0, image.rows),
                      [&](const cv::Range& rows)
                      {
                          for (int y = rows.start; y < rows.end && bOpaque.load(std::memory_order_relaxed); ++y)
                          {
                              const uchar* pLine = image.ptr(y);
                              uchar nAll = 0xFF;
                              for (int x = 0; x < image.cols; ++x)
                                  nAll &= pLine[4 * x + FI_RGBA_ALPHA];
                              if (nAll != 0xFF)
                                  bOpaque.store(false, std::memory_order_relaxed);
                          }
                      });
    return bOpaque.load();
}
} // namespace

// Takes no lock itself: the caller holds the lock of source. On failure the returned pBitmap is
// null.
CFIBitmap::OwnPixels CFIBitmap::resampled(CFIBitmap& source, QSize size)
{
    OwnPixels pixels;
    if (source.isEmpty() || source.bpp() != 32)
    {
        ASSERT(0);
        return pixels;
    }
    // Every pixel of the result is written by the resampling, so it is left unfilled.
    pixels = allocateUnfilled(size);
    if (!pixels.pBitmap)
        return pixels;
    const cv::Mat from = source.toMat();
    // Size and type match exactly what resize asks for, so OpenCV writes into this buffer. With a
    // mismatch it would allocate another one and the result would never reach the bitmap.
    cv::Mat target(size.height(), size.width(), CV_8UC4, pixels.pBits, size_t(FreeImage_GetPitch(pixels.pBitmap)));
    try
    {
        // Bilinear, on OpenCV's threads, straight into the result's rows. A picture with transparency is
        // interpolated premultiplied, so that the colour of a transparent pixel does not bleed into its
        // neighbours, and turned back to straight alpha in place (a header of its own over the same rows:
        // the conversion goes pixel by pixel).
        if (isOpaque(from))
        {
            cv::resize(from, target, target.size(), 0, 0, cv::INTER_LINEAR);
        }
        else
        {
            cv::Mat premultiplied;
            // The conversion treats the fourth channel as alpha and the other three alike, so
            // their colour order does not matter.
            cv::cvtColor(from, premultiplied, cv::COLOR_RGBA2mRGBA);
            cv::resize(premultiplied, target, target.size(), 0, 0, cv::INTER_LINEAR);
            cv::Mat straight(target.rows, target.cols, CV_8UC4, target.data, target.step);
            cv::cvtColor(target, straight, cv::COLOR_mRGBA2RGBA);
        }
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "ASSERT(0) == 0 (%s)", e.what());
        freePixels(pixels);
    }
    return pixels;
}

void CFIBitmap::resizeFrom(CFIBitmap& source, QSize size)
{
    size = atLeastOnePixel(size);
    OwnPixels pixels;
    {
        // The source's lock is released before this bitmap's own is taken below. The new pixels
        // are complete by then, so source may even be this bitmap.
        QMutexLocker sourceLocker(&source.m_oLock);
        pixels = resampled(source, size);
    }
    ASSERT(pixels.pBitmap);
    if (!pixels.pBitmap)
        return;
    {
        QMutexLocker locker(&m_oLock);
        replaceBitmap(pixels.pBitmap, pixels.pBits);
    }
    // Also takes over the source's m_oFilePixelSize, which therefore does not become the new size.
    copyMetadata(source, true);
}

// Returns a new bitmap in each case. An unchanged size or a failed resampling gives a plain clone,
// so after a failure the result still has the old size.
CFIBitmap* CFIBitmap::resize(QSize size)
{
    QMutexLocker locker(&m_oLock);
    if (size == this->size())
        return clone();
    size = atLeastOnePixel(size);
    OwnPixels pixels = resampled(*this, size);
    if (!pixels.pBitmap)
    {
        ASSERT(0);
        return clone();
    }
    CFIBitmap* pCopy = new CFIBitmap;
    // No lock is needed on pCopy, which no other thread can know yet.
    pCopy->replaceBitmap(pixels.pBitmap, pixels.pBits);
    pCopy->copyMetadata(*this, true);
    return pCopy;
}

// Discards the old pixels and does not scale them; the metadata stays.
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
    // Unlike resizing, rotation updates this size: 40 x 30 turned by 90 degrees is recorded as 30
    // x 40.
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
    // Has to come before the last assignment, because it overwrites m_oFilePixelSize with the
    // unrotated size of the source.
    copyMetadata(source, true);
    QMutexLocker locker(&m_oLock);
    if (pRotated)
        replaceBitmap(pRotated);
    // If the rotation failed, the old pixels are still here and their size is recorded.
    m_oFilePixelSize = size();
}
