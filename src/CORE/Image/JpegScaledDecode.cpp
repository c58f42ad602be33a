#include "Image/JpegScaledDecode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio> // before the decoder's own header, which uses FILE
#include <future>
#include <memory>
#include <numeric>

#include <jpeglib.h>

#include "Image/ThumbnailMaker.h"
#include "tools/CLogger.h"

namespace
{
struct SDecoderCloser
{
    void operator()(void* hDecoder) const { tjDestroy(hDecoder); }
};
using TDecoder = std::unique_ptr<void, SDecoderCloser>;

// The scales no larger than the picture itself, as the decoder offers them.
QSize scaledSize(const QSize& size, const tjscalingfactor& factor)
{
    return QSize(TJSCALED(size.width(), factor), TJSCALED(size.height(), factor));
}

// The decoder's scale for a longer side of at least nLonger; 1/1 when no smaller one stays that long.
tjscalingfactor scaleFor(const QSize& size, int nLonger)
{
    tjscalingfactor best{1, 1};
    if (nLonger < 1 || size.isEmpty())
        return best;
    int nFactors = 0;
    const tjscalingfactor* pFactors = tjGetScalingFactors(&nFactors);
    int nBestLonger = qMax(size.width(), size.height());
    for (int i = 0; pFactors && i < nFactors; ++i)
    {
        const tjscalingfactor& factor = pFactors[i];
        if (factor.num > factor.denom)
            continue;
        const QSize scaled = scaledSize(size, factor);
        const int nScaledLonger = qMax(scaled.width(), scaled.height());
        if (nScaledLonger >= nLonger && nScaledLonger < nBestLonger)
        {
            best = factor;
            nBestLonger = nScaledLonger;
        }
    }
    return best;
}

bool isTruncationMessage(const QString& strMessage)
{
    return strMessage.contains(QLatin1String("Premature end"), Qt::CaseInsensitive) ||
           strMessage.contains(QLatin1String("premature end of data segment"), Qt::CaseInsensitive);
}

// The stripe decoder's error handling. The library reports a fatal error through error_exit, which must
// not return: it jumps back to the mark set by the step that called the library, so that only the
// library's own C frames are left behind (no destructor of ours is skipped). Warnings are kept, not
// printed.
struct SErrorManager
{
    jpeg_error_mgr base; // first, so that the library's pointer to it is a pointer to the whole
    std::jmp_buf mark;
    char szFatal[JMSG_LENGTH_MAX] = {};
    char szWarning[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void onFatalError(j_common_ptr pInfo)
{
    auto* pErrors = reinterpret_cast<SErrorManager*>(pInfo->err);
    (*pInfo->err->format_message)(pInfo, pErrors->szFatal);
    std::longjmp(pErrors->mark, 1);
}

void onMessage(j_common_ptr pInfo, int nLevel)
{
    if (nLevel >= 0)
        return; // trace messages
    auto* pErrors = reinterpret_cast<SErrorManager*>(pInfo->err);
    (*pInfo->err->format_message)(pInfo, pErrors->szWarning);
    ++pInfo->err->num_warnings;
}

class CStripeDecoder
{
public:
    CStripeDecoder()
    {
        m_oInfo.err = jpeg_std_error(&m_oErrors.base);
        m_oErrors.base.error_exit = onFatalError;
        m_oErrors.base.emit_message = onMessage;
        jpeg_create_decompress(&m_oInfo);
    }
    ~CStripeDecoder() { jpeg_destroy_decompress(&m_oInfo); }
    CStripeDecoder(const CStripeDecoder&) = delete;
    CStripeDecoder& operator=(const CStripeDecoder&) = delete;

    jpeg_decompress_struct& info() { return m_oInfo; }
    QString fatalMessage() const { return QString::fromLatin1(m_oErrors.szFatal); }
    QString warning() const { return QString::fromLatin1(m_oErrors.szWarning); }

    // Runs one call of the library; false when it ended in a fatal error. The step holds nothing that
    // needs a destructor.
    template <typename TStep> bool run(TStep step)
    {
        if (setjmp(m_oErrors.mark) != 0)
            return false;
        step(&m_oInfo);
        return true;
    }

    // The next nRows rows of the scaled picture into pFirst, one line every nStride bytes.
    bool readRows(BYTE* pFirst, size_t nStride, int nRows)
    {
        int nRead = 0;
        const bool bRan = run(
            [pFirst, nStride, nRows, &nRead](j_decompress_ptr pInfo)
            {
                while (nRead < nRows && pInfo->output_scanline < pInfo->output_height)
                {
                    JSAMPROW aRows[16];
                    const int nAsk = qMin(16, nRows - nRead);
                    for (int i = 0; i < nAsk; ++i)
                        aRows[i] = pFirst + size_t(nRead + i) * nStride;
                    const JDIMENSION nGot = jpeg_read_scanlines(pInfo, aRows, JDIMENSION(nAsk));
                    if (nGot == 0)
                        return; // a decoder that waits for more data, which bytes in memory never bring
                    nRead += int(nGot);
                }
            });
        return bRan && nRead == nRows;
    }

private:
    jpeg_decompress_struct m_oInfo{};
    SErrorManager m_oErrors;
};

// Rows of the scaled picture per stripe at the least: enough that the reduction of a stripe outweighs
// handing it to another thread. The last stripe is reduced after the decoder has finished, while the caller
// waits, so it is kept short.
constexpr int g_nStripeRows = 256;
constexpr int g_nLastStripeRows = 64;
// A scaled picture of fewer rows reduces in one go: a thumbnail's reduction is shorter than starting a
// thread for it, and the conveyors that make thumbnails keep the other cores busy anyway.
constexpr int g_nStripedRows = 3 * g_nStripeRows;

// At least nRows rows of the scaled picture in whole bands of nBand rows, at most nTotal.
int wholeBands(int nRows, int nBand, int nTotal)
{
    return qMin(nTotal, (nRows + nBand - 1) / nBand * nBand);
}

// Reduces rows of three bytes a pixel (blue, green, red) to the target's four: the area reduction costs a
// third less without an alpha channel that is opaque anyway, and the alpha comes back in the same pass
// that writes the target. pReduced holds the reduced rows in between.
bool reduceRows(BYTE* pSource, const QSize& sourceSize, BYTE* pReduced, BYTE* pTarget, const QSize& targetSize)
{
    try
    {
        const cv::Mat source(sourceSize.height(), sourceSize.width(), CV_8UC3, pSource);
        cv::Mat reduced(targetSize.height(), targetSize.width(), CV_8UC3, pReduced);
        cv::resize(source, reduced, reduced.size(), 0, 0, cv::INTER_AREA);
        cv::Mat target(targetSize.height(), targetSize.width(), CV_8UC4, pTarget);
        cv::cvtColor(reduced, target, cv::COLOR_BGR2BGRA);
        return true;
    }
    catch (const cv::Exception& e)
    {
        LOG(1, "g_decodeJpegReduced: %s", e.what());
    }
    return false;
}

// Decodes the rest of the scaled picture into pTarget, reduced to targetSize. The area reduction of a
// band of rows depends only on the rows it covers, so where the two pictures' rows meet exactly (every
// scaled / gcd rows of the one give target / gcd rows of the other) a stripe of whole such bands reduces
// on its own to the rows the whole picture would give there.
bool decodeReducing(CStripeDecoder& decoder, const QSize& scaled, BYTE* pTarget, const QSize& targetSize)
{
    const int nCommon = std::gcd(scaled.height(), targetSize.height());
    const int nSourceBand = scaled.height() / nCommon;
    const int nTargetBand = targetSize.height() / nCommon;
    const int nStripe =
        scaled.height() < g_nStripedRows ? scaled.height() : wholeBands(g_nStripeRows, nSourceBand, scaled.height());
    const bool bStripes = nStripe < scaled.height();
    const int nLastStripe = bStripes ? wholeBands(g_nLastStripeRows, nSourceBand, nStripe) : scaled.height();
    const size_t nSourceLine = size_t(scaled.width()) * 3;
    const size_t nTargetLine = size_t(targetSize.width()) * 4;

    // Two stripes: the decoder fills one while the other is reduced, each with room for its reduced rows.
    // All of it comes from this thread and lives only through this call, so that the memory the helper
    // threads touch is the process's own, not pages fresh from the kernel each time. Left uninitialised:
    // every byte is written before it is read.
    const int nBuffers = bStripes ? 2 : 1;
    const size_t nStripeBytes = nSourceLine * size_t(nStripe);
    const size_t nReducedBytes = size_t(targetSize.width()) * 3 * size_t(nStripe / nSourceBand * nTargetBand);
    std::unique_ptr<BYTE[]> apStripes[2];
    for (int i = 0; i < nBuffers; ++i)
        apStripes[i].reset(new (std::nothrow) BYTE[nStripeBytes + nReducedBytes]);
    if (!apStripes[0] || (nBuffers == 2 && !apStripes[1]))
        return false;

    bool bReduced = true;
    std::future<bool> pending; // after the stripes, so that it is waited for before they go
    int nBuffer = 0;
    for (int nTop = 0, nTargetTop = 0, nRows = 0; nTop < scaled.height(); nTop += nRows, nBuffer = 1 - nBuffer)
    {
        // Every stripe whole bands: the rows left and both limits are multiples of the band.
        const int nLeft = scaled.height() - nTop;
        nRows = nLeft <= nLastStripe ? nLeft : qMin(nStripe, nLeft - nLastStripe);
        const int nTargetRows = nRows / nSourceBand * nTargetBand;
        BYTE* pStripe = apStripes[nBuffer].get();
        BYTE* pReduced = pStripe + nStripeBytes;
        if (!decoder.readRows(pStripe, nSourceLine, nRows))
            return false;
        // One reduction at a time on the other thread: its stripe's buffer is the next one to fill.
        if (pending.valid())
            bReduced = pending.get() && bReduced;
        const QSize stripeSize(scaled.width(), nRows);
        const QSize targetStripe(targetSize.width(), nTargetRows);
        BYTE* pTargetRows = pTarget + size_t(nTargetTop) * nTargetLine;
        nTargetTop += nTargetRows;
        if (nTop + nRows >= scaled.height())
        {
            // The last stripe: the decoder is done, so this thread reduces it.
            bReduced = reduceRows(pStripe, stripeSize, pReduced, pTargetRows, targetStripe) && bReduced;
            break;
        }
        try
        {
            pending =
                std::async(std::launch::async, reduceRows, pStripe, stripeSize, pReduced, pTargetRows, targetStripe);
        }
        catch (const std::system_error&) // no thread to be had: reduce it here
        {
            bReduced = reduceRows(pStripe, stripeSize, pReduced, pTargetRows, targetStripe) && bReduced;
        }
    }
    if (pending.valid())
        bReduced = pending.get() && bReduced;
    return bReduced;
}
} // namespace

QSize g_jpegScaledSize(const QSize& size, int nLonger)
{
    if (nLonger < 1 || size.isEmpty())
        return size;
    return scaledSize(size, scaleFor(size, nLonger));
}

SJpegDecodeResult g_decodeJpegScaled(const QByteArray& baJpeg, int nLonger)
{
    SJpegDecodeResult result;
    TDecoder hDecoder(tjInitDecompress());
    if (!hDecoder || baJpeg.isEmpty())
        return result;
    const auto* pBytes = reinterpret_cast<const unsigned char*>(baJpeg.constData());
    const auto nBytes = static_cast<unsigned long>(baJpeg.size());
    int nWidth = 0;
    int nHeight = 0;
    int nSubsampling = 0;
    int nColourSpace = 0;
    if (tjDecompressHeader3(hDecoder.get(), pBytes, nBytes, &nWidth, &nHeight, &nSubsampling, &nColourSpace) != 0)
        return result;
    // CMYK and YCCK do not convert to RGB here; FreeImage's load knows what to do with them.
    if (nColourSpace == TJCS_CMYK || nColourSpace == TJCS_YCCK)
        return result;
    const QSize size = g_jpegScaledSize(QSize(nWidth, nHeight), nLonger);
    FIBITMAP* pBitmap =
        FreeImage_Allocate(size.width(), size.height(), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!pBitmap)
        return result;
    // FreeImage keeps blue, green, red, alpha in memory and the bottom row first.
    const int nFlags = TJFLAG_BOTTOMUP | TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
    const int nDecoded = tjDecompress2(hDecoder.get(), pBytes, nBytes, FreeImage_GetBits(pBitmap), size.width(),
                                       int(FreeImage_GetPitch(pBitmap)), size.height(), TJPF_BGRA, nFlags);
    if (nDecoded != 0)
    {
        result.strMessage = QString::fromLatin1(tjGetErrorStr2(hDecoder.get()));
        if (tjGetErrorCode(hDecoder.get()) != TJERR_WARNING)
        {
            FreeImage_Unload(pBitmap);
            return result;
        }
        // A warning: the picture decoded as far as its data go.
        result.bTruncated = isTruncationMessage(result.strMessage);
    }
    result.pBitmap = pBitmap;
    return result;
}

SJpegDecodeResult g_decodeJpegReduced(const QByteArray& baJpeg, int nLonger)
{
    SJpegDecodeResult result;
    if (baJpeg.isEmpty() || nLonger < 1)
        return result;
    CStripeDecoder decoder;
    jpeg_decompress_struct& info = decoder.info();
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(baJpeg.constData()),
                 static_cast<unsigned long>(baJpeg.size()));
    if (!decoder.run([](j_decompress_ptr pInfo) { jpeg_read_header(pInfo, TRUE); }))
        return result;
    // CMYK and YCCK do not convert to RGB here; FreeImage's load knows what to do with them.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        return result;
    // The scale, fast transform and upsampling of g_decodeJpegScaled.
    const QSize size(int(info.image_width), int(info.image_height));
    const tjscalingfactor factor = scaleFor(size, nLonger);
    info.scale_num = unsigned(factor.num);
    info.scale_denom = unsigned(factor.denom);
    // Straight into the bitmap's blue, green, red, alpha when nothing is left to reduce; otherwise three
    // bytes a pixel for the reduction.
    const QSize wanted = scaledSize(size, factor);
    const bool bReduce = qMax(wanted.width(), wanted.height()) > nLonger;
    info.out_color_space = bReduce ? JCS_EXT_BGR : JCS_EXT_BGRA;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    if (!decoder.run([](j_decompress_ptr pInfo) { jpeg_start_decompress(pInfo); }))
        return result;
    const QSize scaled(int(info.output_width), int(info.output_height));
    if (scaled != wanted || info.output_components != (bReduce ? 3 : 4))
        return result;
    const QSize targetSize = bReduce ? g_thumbnailSize(scaled, nLonger) : scaled;

    TFIBitmapPtr pBitmap(FreeImage_Allocate(targetSize.width(), targetSize.height(), 32, FI_RGBA_RED_MASK,
                                            FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!pBitmap)
        return result;
    BYTE* pBits = FreeImage_GetBits(pBitmap.get());
    const bool bDecoded = bReduce ? decodeReducing(decoder, scaled, pBits, targetSize)
                                  : decoder.readRows(pBits, FreeImage_GetPitch(pBitmap.get()), scaled.height());
    if (!bDecoded)
    {
        result.strMessage = decoder.fatalMessage();
        return result;
    }
    // The end of the data: a damage found only there leaves the decoded picture as it is.
    decoder.run([](j_decompress_ptr pInfo) { jpeg_finish_decompress(pInfo); });
    if (info.err->num_warnings > 0)
    {
        // A warning: the picture decoded as far as its data go.
        result.strMessage = decoder.warning();
        result.bTruncated = isTruncationMessage(result.strMessage);
    }
    result.bReduced = bReduce;
    result.pBitmap = pBitmap.release();
    return result;
}
