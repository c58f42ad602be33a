#pragma once

// Helpers the pixel filters share: OpenCV headers over the frame's Qt images without copying them, for
// their previews, and the pointers the view's events carry. Any thread; the images belong to the caller.

#include <QImage>
#include <QVariant>

#include <opencv2/core.hpp>

#include "Filters/CAbstractImageFilter.h"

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

// The pointer a view event carries (QPainter*, QGraphicsSceneMouseEvent*, QKeyEvent*): the registered
// pointer type, or an integer holding the address; null for anything else.
template <class T> T* g_eventPointer(const QVariant& payload)
{
    if (payload.canConvert<T*>())
        return payload.value<T*>();
    if (payload.canConvert<qulonglong>())
        return reinterpret_cast<T*>(quintptr(payload.toULongLong()));
    return nullptr;
}

// Hands a view event to the filter's handlers by its number: 0 paint (QPainter*), 1 press, 2 release and 3
// move (QGraphicsSceneMouseEvent*); every other event is ignored.
template <class FPaint, class FPress, class FRelease, class FMove>
void g_dispatchViewEvent(QLM::REMOTE_EVENTS id, const QVariant& payload, FPaint fnPaint, FPress fnPress,
                         FRelease fnRelease, FMove fnMove)
{
    switch (id)
    {
    case QLM::RE_PAINT:
        fnPaint(g_eventPointer<QPainter>(payload));
        break;
    case QLM::RE_MOUSE_PRESS:
        fnPress(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_MOUSE_RELEASE:
        fnRelease(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_MOUSE_MOVE:
        fnMove(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    default:
        break;
    }
}
