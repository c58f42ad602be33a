#pragma once

// Helpers the pixel filters share for their previews: OpenCV headers over the frame's Qt images without
// copying them. Any thread; the images belong to the caller.

#include <QImage>

#include <opencv2/core.hpp>

// The image is ARGB32, RGB32 or premultiplied ARGB32: four bytes per pixel, blue first.
bool g_isThirtyTwoBit(const QImage& image);

// A header over a 32-bit image's pixels that never detaches the image (it is only read); empty for a null
// image or another depth.
cv::Mat g_readOnlyMat(const QImage& image);

// The preview's source as a 32-bit image (the image itself when it is one) and a destination of its size
// and format (a copy of the source when the destination differs), with headers over both. False, with an
// assertion and a null destination, for a missing or null source.
struct SPreviewImages
{
    QImage source;
    cv::Mat src;
    cv::Mat dst;
};
bool g_previewImages(QImage* pSource, QImage* pDestination, SPreviewImages* pImages);
