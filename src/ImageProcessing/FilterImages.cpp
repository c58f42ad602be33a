/*
 * Wraps a preview's Qt images in OpenCV matrices that point at the same pixels, so what a filter
 * writes into dst lands directly in the destination image.
 */
#include "FilterImages.h"

#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

bool g_isThirtyTwoBit(const QImage& image)
{
    switch (image.format())
    {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

cv::Mat g_readOnlyMat(const QImage& image)
{
    if (image.isNull() || image.depth() != 32)
        return cv::Mat();
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

bool g_previewImages(QImage* pSource, QImage* pDestination, SPreviewImages* pImages)
{
    if (!pSource || !pDestination || pSource->isNull())
    {
        ASSERT(pSource && pDestination && !pSource->isNull());
        if (pDestination)
            *pDestination = QImage();
        return false;
    }
    pImages->source = g_isThirtyTwoBit(*pSource) ? *pSource : pSource->convertToFormat(QImage::Format_ARGB32);
    // A new destination is a deep copy, so writing through dst cannot reach the source's pixels.
    if (pDestination->size() != pImages->source.size() || pDestination->format() != pImages->source.format())
        *pDestination = pImages->source.copy();
    // The headers come last: they hold bare pixel addresses, which replacing either image above
    // would leave dangling.
    pImages->src = g_readOnlyMat(pImages->source);
    pImages->dst = CFIBitmap::qImageToMat(pDestination);
    return !pImages->src.empty() && !pImages->dst.empty();
}
