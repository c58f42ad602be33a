#pragma once

// The program's one in-memory picture: a FreeImage bitmap with deep copies of the Exif and IPTC data that
// came with its file, reference-counted so that the image cache, the undo history, the filters and the
// views share one decoded picture. Decoded on task-runner workers, shown on the GUI thread, filtered on
// workers.
//
// After loadImage every bitmap is FIT_BITMAP, 32 bits per pixel in the byte order blue, green, red, alpha,
// a line of exactly 4 x width bytes, the top row first (FreeImage itself keeps the bottom row first; the
// rows are flipped once on load and flipped back in a copy on save). The QImage and cv::Mat bridges lend
// those pixels without copying and are valid only while the bitmap is unchanged.
//
// Every operation that touches the pixels, the metadata or the cached QImage takes the recursive lock; the
// plain accessors do not, so callers that share one bitmap across threads order their work themselves.

#include <QImage>
#include <QRecursiveMutex>
#include <QRect>
#include <QSize>
#include <QString>

#include <FreeImage.h>
#include <opencv2/core.hpp>

#include <memory>

#include "QLM.h"
#include "tools/CAbstract.h"

namespace Exiv2
{
class ExifData;
class IptcData;
} // namespace Exiv2

class CFIBitmap : public CAbstract
{
public:
    // An empty bitmap.
    CFIBitmap();
    // Takes ownership of pBitmap as it is: no conversion, no flip.
    explicit CFIBitmap(FIBITMAP* pBitmap);
    // A 32-bit bitmap of the size, zero-filled.
    explicit CFIBitmap(const QSize& size);
    // Pixels cloned, metadata, format and file pixel size copied.
    CFIBitmap(const CFIBitmap& other);
    CFIBitmap& operator=(const CFIBitmap&) = delete;
    ~CFIBitmap() override;

    // A new copy made by the copy constructor; the caller holds its one reference.
    CFIBitmap* clone() const;

    int width() const;
    int height() const;
    QSize size() const;
    int bpp() const;
    int pitch() const;
    BYTE* bits() const;
    FIBITMAP* fiBitmap() const { return m_pBitmap; }
    FREE_IMAGE_FORMAT format() const { return m_eFormat; }
    void setFormat(FREE_IMAGE_FORMAT eFormat) { m_eFormat = eFormat; }
    bool isEmpty() const { return m_pBitmap == nullptr; }
    // The rectangle lies wholly inside the picture; an empty rectangle never does.
    bool contains(const QRect& rect) const { return QRect(0, 0, width(), height()).contains(rect); }

    // The picture's size in pixels as the file's metadata reader reported it (unturned); after a rotation
    // the rotated size. Invalid (-1 x -1) when unknown.
    QSize filePixelSize() const { return m_oFilePixelSize; }
    void setFilePixelSize(const QSize& size) { m_oFilePixelSize = size; }
    // The whole picture's size as loadImage found it, turned by the file's orientation, also when it was
    // decoded smaller for a size hint. Invalid unless the bitmap was loaded from a file.
    QSize pictureSize() const { return m_oPictureSize; }

    // The kept metadata copies, null when the file had none (only JPEG and TIFF files carry them).
    const Exiv2::ExifData* exifData() const { return m_pExif.get(); }
    const Exiv2::IptcData* iptcData() const { return m_pIptc.get(); }

    // Unloads the current pixels and takes ownership of pBitmap.
    void setBitmap(FIBITMAP* pBitmap);

    // Decodes strPath at the size a view wants (an empty size keeps full resolution; a larger picture is
    // reduced to the longer side of the size, a smaller one is never enlarged) and turns it upright by its
    // Exif orientation. 0, 7 when the type is unknown, 8 when decoding fails, 9 when the picture's size (read
    // from its header before decoding where the format allows) is beyond what the program handles, 1 when
    // the metadata cannot be read; on failure the bitmap is left as it was. A refusal, and a picture whose
    // data end early (shown as far as it decodes), log one line naming the file and the reason.
    QLM::RESULTS loadImage(const QString& strPath, const QSize& size = QSize(), bool bUnused = false);
    // Writes the bitmap to strPath in eFormat (FIF_UNKNOWN: the format it was read from), through a scratch
    // file renamed over the original: 0, or 1 with the original file untouched.
    QLM::RESULTS saveImage(const QString& strPath, FREE_IMAGE_FORMAT eFormat = FIF_UNKNOWN);

    // Encodes pBitmap as an in-memory JPEG (FreeImage's default quality), first reduced to at most nSize
    // pixels on its longer side when nSize is not 0. *ppData is a new[] array the caller deletes with
    // delete[]. True when at least one byte was produced.
    static bool makeMemoryJpeg(FIBITMAP* pBitmap, BYTE** ppData, unsigned long& nLength, int nSize);
    // Rewrites the file's metadata when it holds an Exif orientation, keeping the orientation's value (the
    // lossless JPEG rotation turns the stored pixels and relies on that). True only when the tag exists.
    static bool clearOrientation(const QString& strPath);
    // BMP, JPEG, PNG, TARGA and TIFF pass; every other format is saved as JPEG.
    static FREE_IMAGE_FORMAT saveFormat(FREE_IMAGE_FORMAT eFormat);
    // Exif orientation 3 -> 180, 6 -> 270, 8 -> 90, anything else 0.
    static int orientationToAngle(int nOrientation);

    // Replaces this bitmap by source resampled bilinearly to size (0 x 0 is taken as 1 x 1); metadata,
    // format and file pixel size come from source. When the result cannot be allocated (or source is empty)
    // the bitmap stays wholly as it was, its size telling the caller.
    void resizeFrom(CFIBitmap& source, QSize size);
    // A new bitmap resampled to size, with metadata, format and file pixel size; the same size gives a
    // clone. The caller holds its one reference.
    CFIBitmap* resize(QSize size);
    // New uninitialised 32-bit pixels of size; the metadata stay.
    void changeSize(QSize size);
    // Turns the shown picture clockwise by nAngle degrees and sets the file pixel size to the new size.
    void rotate(int nAngle);
    // Replaces this bitmap by source turned by nAngle, with source's metadata and the rotated size.
    void rotateFrom(CFIBitmap& source, int nAngle);

    // Replaces both metadata copies by deep copies of source's and takes its format; with bSize its file
    // pixel size too.
    void copyMetadata(const CFIBitmap& source, bool bSize);
    // What the image cache charges: pixels, metadata tags and 4; 0 when empty. At most INT_MAX.
    int memorySize() const;
    // The same in 64 bits, for pictures whose pixels pass the int range.
    qint64 memoryBytes() const;
    // Drops the cached QImage.
    void resetCache();

    // A Format_ARGB32 QImage over the pixels, never copying them. bShared true builds a new wrapper on each
    // call; false returns the cached one, built on first use. Null for an empty bitmap.
    QImage toQImage(bool bShared);
    // A cv::Mat header over the pixels (rows, cols, CV_8UC(bpp / 8), bits, pitch): nothing to release, and
    // valid only while the bitmap is unchanged. Empty for an empty bitmap.
    cv::Mat toMat() const;
    // The same kind of header over a QImage's bits; a null pointer or image logs and gives an empty Mat.
    static cv::Mat qImageToMat(QImage* pImage);
    // Swaps the rows top and bottom in place; this bitmap's pixels when pBitmap is null.
    void flipVertical(FIBITMAP* pBitmap = nullptr);

private:
    // A FreeImage header over pixels allocated by this class and left unfilled, for a result whose every
    // pixel is written at once: FreeImage's own allocation zero-fills them first, on one thread.
    struct OwnPixels
    {
        FIBITMAP* pBitmap = nullptr;
        BYTE* pBits = nullptr;
    };

    // Replaces the pixels without touching metadata; pOwnBits are the pixels under pBitmap's header when
    // this class allocated them (freed with the header). The caller holds the lock.
    void replaceBitmap(FIBITMAP* pBitmap, BYTE* pOwnBits = nullptr);
    static OwnPixels allocateUnfilled(QSize size);
    static void freePixels(OwnPixels& pixels);
    static OwnPixels resampled(CFIBitmap& source, QSize size);

    mutable QRecursiveMutex m_oLock;
    FIBITMAP* m_pBitmap = nullptr;
    // The pixels under m_pBitmap when they are this class's own (resampling results), else null.
    BYTE* m_pOwnBits = nullptr;
    FREE_IMAGE_FORMAT m_eFormat = FIF_UNKNOWN;
    std::unique_ptr<Exiv2::ExifData> m_pExif;
    std::unique_ptr<Exiv2::IptcData> m_pIptc;
    QSize m_oFilePixelSize{-1, -1};
    QSize m_oPictureSize{-1, -1};
    QImage m_oImageCache;
};

// A region of interest for OpenCV: the rectangle's x, y, width and height clipped to an image of
// imageSize (OpenCV 4 throws where a region passes the image's edge).
cv::Rect g_toCvRect(const QRect& rect, const cv::Size& imageSize);

// FreeImage's metadata tags of one model (FREE_IMAGE_MDMODEL), their value lengths summed.
int g_metadataLength(FIBITMAP* pBitmap, FREE_IMAGE_MDMODEL eModel);
