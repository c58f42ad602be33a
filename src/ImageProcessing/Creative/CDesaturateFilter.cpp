/*
 * Turns pixels grey by adding three table entries and shifting, with no multiplication per pixel.
 * filter passes its tile to desaturate, which calls prepare itself if the table is still missing,
 * so no order of calls is required. The table and its ready flag are the only state the calls
 * share.
 */
#include "Creative/CDesaturateFilter.h"

#include <QMutexLocker>

#include "Creative/CreativeFilter.h"
#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

CDesaturateFilter::CDesaturateFilter(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CDesaturateFilter::~CDesaturateFilter() = default;

QString CDesaturateFilter::name()
{
    return QObject::tr("Обесцвечивание");
}

int CDesaturateFilter::prepare(CFIBitmap* /*pPicture*/)
{
    // The table never changes, so it is built once: a second prepare while a tile of another picture is
    // converted must not rewrite what that tile reads.
    if (m_bTableReady.load(std::memory_order_acquire))
        return 0;
    QMutexLocker locker(&m_oTableLock);
    // Another thread may have built the table while this one waited. The mutex already orders the
    // two, so a relaxed read is enough.
    if (m_bTableReady.load(std::memory_order_relaxed))
        return 0;
    m_vecTable.assign(3 * 256, 0);
    for (int v = 0; v < 256; ++v)
    {
        // The weights add up to 16384, so white gives (255 x 16384 + 8192) >> 14 = 255. Pure red
        // gives 1257437 >> 14 = 76.
        m_vecTable[size_t(v)] = 4899 * v + 8192;
        m_vecTable[size_t(256 + v)] = 9617 * v;
        m_vecTable[size_t(512 + v)] = 1868 * v;
    }
    m_bTableReady.store(true, std::memory_order_release);
    return 0;
}

void CDesaturateFilter::desaturate(int nWidth, int nHeight, const quint32* pSource, int nSourceStride,
                                   quint32* pDestination, int nDestinationStride, int nAlpha)
{
    if (!m_bTableReady.load(std::memory_order_acquire))
        prepare(nullptr);
    if (!pSource || !pDestination)
    {
        ASSERT(pSource && pDestination);
        return;
    }
    const int* pRed = m_vecTable.data();
    const int* pGreen = pRed + 256;
    const int* pBlue = pRed + 512;
    const quint32 nAlphaBits = quint32(nAlpha & 0xFF) << 24;
    for (int y = 0; y < nHeight; ++y)
    {
        for (int x = 0; x < nWidth; ++x)
        {
            // The pixel is read whole before its place is written, which is what permits
            // converting in place.
            const quint32 p = pSource[x];
            const quint32 grey =
                quint32((pRed[(p >> 16) & 0xFF] + pGreen[(p >> 8) & 0xFF] + pBlue[p & 0xFF]) >> 14) & 0xFF;
            pDestination[x] = nAlphaBits | (grey << 16) | (grey << 8) | grey;
        }
        pSource += nSourceStride;
        pDestination += nDestinationStride;
    }
}

QLM::RESULTS CDesaturateFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    const QLM::RESULTS eCheck = TZ_CHECK_FILTER_ARGUMENTS(pSource, pDestination, rect);
    if (eCheck != QLM::REZ_OK)
        return eCheck;
    // Pixels are addressed as 32-bit words with the width as stride, so both bitmaps must have
    // four bytes per pixel and no gap between rows. At width 4000, top 10 and left 20 start at
    // word 40020.
    const auto* pSourceBits = reinterpret_cast<const quint32*>(pSource->bits());
    auto* pDestinationBits = reinterpret_cast<quint32*>(pDestination->bits());
    const qint64 nSourceOffset = qint64(rect.top()) * pSource->width() + rect.left();
    const qint64 nDestinationOffset = qint64(rect.top()) * pDestination->width() + rect.left();
    desaturate(rect.width(), rect.height(), pSourceBits + nSourceOffset, pSource->width(),
               pDestinationBits + nDestinationOffset, pDestination->width(), 255);
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}
