/*
 * Holds what filters share: the picture list, a default name and preview, the meta-type
 * registration and the pixel copy. The constructor triggers the registration, so the names are
 * known before a derived filter's own constructor body runs. The bitmap form of copyImage clips
 * its rectangles, then hands views of the pixels to the matrix form, which does the copying.
 */
#include "Filters/CAbstractImageFilter.h"

#include <QMetaType>
#include <QTransform>

#include <mutex>

#include <opencv2/core.hpp>

#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

CAbstractImageFilter::CAbstractImageFilter(QLM::CMD_IDS id) : m_eCmdId(id)
{
    g_registerFilterMetaTypes();
}

CAbstractImageFilter::~CAbstractImageFilter()
{
    m_lstImages.clear();
}

QString CAbstractImageFilter::name()
{
    return QStringLiteral("фильтр");
}

void CAbstractImageFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    if (pDestination)
        *pDestination = QImage();
}

void CAbstractImageFilter::setImages(const QList<TIfaceContainer<CImageItem>>& images)
{
    m_lstImages = images;
}

QList<TIfaceContainer<CImageItem>> CAbstractImageFilter::images() const
{
    return m_lstImages;
}

void g_registerFilterMetaTypes()
{
    // Filters may be constructed on several threads at once: call_once lets one of them register
    // while the others wait until it has finished.
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       qRegisterMetaType<QLM::CMD_REMOTE_IDS>("QLM::CMD_REMOTE_IDS");
                       qRegisterMetaType<QLM::REMOTE_EVENTS>("QLM::REMOTE_EVENTS");
                       qRegisterMetaType<QLM::ROTATION_ANGLE>("QLM::ROTATION_ANGLE");
                       qRegisterMetaType<QPainter*>("QPainter*");
                       qRegisterMetaType<QGraphicsSceneMouseEvent*>("QGraphicsSceneMouseEvent*");
                       qRegisterMetaType<QKeyEvent*>("QKeyEvent*");
                       qRegisterMetaType<QTransform>("QTransform");
                   });
}

void CAbstractImageFilter::copyImage(const cv::Mat& src, cv::Mat& dst)
{
    if (src.cols != dst.cols || src.rows != dst.rows)
    {
        ASSERT(src.cols == dst.cols && src.rows == dst.rows);
        return;
    }
    if (src.channels() < 3 || dst.channels() < 3 || src.depth() != CV_8U || dst.depth() != CV_8U)
    {
        ASSERT(src.channels() >= 3 && dst.channels() >= 3);
        return;
    }
    // The steps are bytes per pixel. From 3 to 4 channels the source pointer advances by 3 and the
    // target by 4, and byte 3 of each target pixel is not touched.
    const int nSourceStep = src.channels();
    const int nTargetStep = dst.channels();
    for (int y = 0; y < src.rows; ++y)
    {
        // The row pointer is fetched anew for each row, because a sub-view's rows are not adjacent
        // in memory.
        const uchar* pSource = src.ptr<uchar>(y);
        uchar* pTarget = dst.ptr<uchar>(y);
        for (int x = 0; x < src.cols; ++x, pSource += nSourceStep, pTarget += nTargetStep)
        {
            pTarget[0] = pSource[0];
            pTarget[1] = pSource[1];
            pTarget[2] = pSource[2];
        }
    }
}

void CAbstractImageFilter::copyImage(CFIBitmap* pSource, const QRect& srcRect, CFIBitmap* pDestination,
                                     const QRect& dstRect)
{
    if (!pSource || !pDestination || pSource->isEmpty() || pDestination->isEmpty())
    {
        ASSERT(pSource && pDestination);
        return;
    }
    // Both matrices are views of the bitmaps' own pixels, so writing to targetRegion changes
    // pDestination directly. No lock is taken here: neither bitmap may have its pixels replaced
    // during the copy.
    const cv::Mat source = pSource->toMat();
    cv::Mat target = pDestination->toMat();
    // Each rectangle is clipped on its own. A 10 x 10 source rectangle at x = -4 shrinks to 6 x
    // 10, and against an unclipped 10 x 10 target the sizes differ, so nothing is copied.
    cv::Mat targetRegion = target(g_toCvRect(dstRect, target.size()));
    copyImage(source(g_toCvRect(srcRect, source.size())), targetRegion);
}
