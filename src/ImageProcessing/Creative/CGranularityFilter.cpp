/*
 * Erodes and then dilates one tile in a three-channel working copy and writes it back over the
 * destination. prepare has to run first: it builds the structuring element and raises an atomic
 * flag, and until that flag is up filter returns an error and element an empty matrix.
 */
#include "Creative/CGranularityFilter.h"

#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include "Creative/CreativeFilter.h"
#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

namespace
{
constexpr int c_nMargin = 1;
constexpr int c_nIterations = 2;
} // namespace

CGranularityFilter::CGranularityFilter(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CGranularityFilter::~CGranularityFilter() = default;

int CGranularityFilter::prepare(CFIBitmap* /*pPicture*/)
{
    // The acquire pairs with the release store below, so a thread that sees the flag also sees the
    // finished element. The second check, under the lock, keeps a waiting thread from building it
    // again.
    if (m_bElement.load(std::memory_order_acquire))
        return 0;
    QMutexLocker locker(&m_oLock);
    if (!m_bElement.load(std::memory_order_relaxed))
    {
        m_oElement = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(1, 1));
        m_bElement.store(true, std::memory_order_release);
    }
    return 0;
}

cv::Mat CGranularityFilter::element() const
{
    if (!m_bElement.load(std::memory_order_acquire))
        return cv::Mat();
    return m_oElement;
}

QLM::RESULTS CGranularityFilter::filter(CFIBitmap* /*pSource*/, CFIBitmap* pDestination, QRect rect)
{
    if (!m_bElement.load(std::memory_order_acquire))
    {
        ASSERT(m_bElement.load());
        return 1;
    }
    cv::Mat target = pDestination ? pDestination->toMat() : cv::Mat();
    if (target.empty() || target.type() != CV_8UC4)
    {
        ASSERT(!target.empty() && target.type() == CV_8UC4);
        return REZ_FILTER_BAD_ARGUMENT;
    }
    return g_guardedFilterCall(Q_FUNC_INFO, [&]() -> QLM::RESULTS {
        // A 50 x 50 tile at (100, 100) well inside the picture gives the region (99, 99, 52, 52).
        const cv::Rect region =
            g_toCvRect(rect.adjusted(-c_nMargin, -c_nMargin, c_nMargin, c_nMargin), target.size());
        cv::Mat work(region.height, region.width, CV_8UC3);
        CAbstractImageFilter::copyImage(target(region), work);
        // Two passes reach two pixels, one more than the margin; the repeated edge pixels stand in
        // for the rest.
        cv::erode(work, work, m_oElement, cv::Point(-1, -1), c_nIterations, cv::BORDER_REPLICATE);
        cv::dilate(work, work, m_oElement, cv::Point(-1, -1), c_nIterations, cv::BORDER_REPLICATE);
        // The tile's place within the region, (1, 1) in that example; the margin is not written
        // back.
        const cv::Rect tile(rect.left() - region.x, rect.top() - region.y, rect.width(), rect.height());
        // A view on the bitmap's own pixels, so copying into it changes the destination.
        cv::Mat destination = target(g_toCvRect(rect, target.size()));
        CAbstractImageFilter::copyImage(work(tile), destination);
        emit signal_Progress(1.0);
        return QLM::REZ_OK;
    });
}
