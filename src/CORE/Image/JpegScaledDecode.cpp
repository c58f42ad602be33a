#include "Image/JpegScaledDecode.h"

#include <turbojpeg.h>

#include <memory>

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
} // namespace

QSize g_jpegScaledSize(const QSize& size, int nLonger)
{
    if (nLonger < 1 || size.isEmpty())
        return size;
    int nFactors = 0;
    const tjscalingfactor* pFactors = tjGetScalingFactors(&nFactors);
    QSize best = size;
    for (int i = 0; pFactors && i < nFactors; ++i)
    {
        const tjscalingfactor& factor = pFactors[i];
        if (factor.num > factor.denom)
            continue;
        const QSize scaled = scaledSize(size, factor);
        const int nScaledLonger = qMax(scaled.width(), scaled.height());
        if (nScaledLonger >= nLonger && nScaledLonger < qMax(best.width(), best.height()))
            best = scaled;
    }
    return best;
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
        result.bTruncated =
            result.strMessage.contains(QLatin1String("Premature end"), Qt::CaseInsensitive) ||
            result.strMessage.contains(QLatin1String("premature end of data segment"), Qt::CaseInsensitive);
    }
    result.pBitmap = pBitmap;
    return result;
}
