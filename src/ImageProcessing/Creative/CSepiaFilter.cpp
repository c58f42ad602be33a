/*
 * Tones a picture brown tile by tile: prepare readies the grey conversion and the tonal engine
 * from the whole picture, then filter makes a tile grey, tones that grey and blends the two.
 * prepare has to run before the first tile, since filter only uses what it left in the two
 * members. The work bitmaps belong to the call, so tiles share nothing else.
 */
#include "Creative/CSepiaFilter.h"

#include "Creative/CreativeFilter.h"
#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

namespace
{
constexpr double c_fGreyWeight = 0.4;
} // namespace

CSepiaFilter::CSepiaFilter(QLM::CMD_IDS id, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_oDesaturate(QLM::CMD_IDS(1014), nullptr)
{
    m_oToning.setParam(CImageCorrection::PARAM_CYAN_RED, 0.48);
    m_oToning.setParam(CImageCorrection::PARAM_MAGENTA_GREEN, -0.04);
    m_oToning.setParam(CImageCorrection::PARAM_YELLOW_BLUE, -0.74);
    m_oToning.setFlag(CImageCorrection::FLAG_AUTO_LEVELS, true);
}

CSepiaFilter::~CSepiaFilter() = default;

QString CSepiaFilter::name()
{
    return QObject::tr("Сепия");
}

int CSepiaFilter::prepare(CFIBitmap* pPicture)
{
    m_oDesaturate.prepare(pPicture);
    m_oToning.prepare(pPicture);
    return 0;
}

// The floating-point form of the blend. Toned 201 over grey 100 gives 120.6 + 40 = 160.6, so 161,
// and mixBytes agrees: (1206 + 400 + 5) / 10 = 161.
int CSepiaFilter::mix(int nToned, int nGrey)
{
    return qBound(0, qRound((1 - c_fGreyWeight) * nToned + c_fGreyWeight * nGrey), 255);
}

QLM::RESULTS CSepiaFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    emit signal_Progress(0.0);
    const QLM::RESULTS eCheck = TZ_CHECK_FILTER_ARGUMENTS(pSource, pDestination, rect);
    if (eCheck != QLM::REZ_OK)
        return eCheck;
    return g_guardedFilterCall(Q_FUNC_INFO, [&]() -> QLM::RESULTS {
        // Held by containers: released on every path, an exception's included.
        TIfaceContainer<CFIBitmap> a(new CFIBitmap(rect.size()), false);
        TIfaceContainer<CFIBitmap> b(new CFIBitmap(rect.size()), false);
        const QRect r0(QPoint(0, 0), rect.size());
        CAbstractImageFilter::copyImage(pSource, rect, a.getIface(), r0);
        const QLM::RESULTS eGrey = m_oDesaturate.filter(a.getIface(), b.getIface(), r0);
        if (eGrey != QLM::REZ_OK)
            return eGrey;
        // Once b holds the grey, the source copy in a is no longer needed, so the toned tile
        // overwrites it; b must stay as it is for the blend below.
        m_oToning.apply(b.getIface(), a.getIface(), r0);
        CAbstractImageFilter::copyImage(a.getIface(), r0, pDestination, rect);
        const int nGreyStride = b->pitch() / 4;
        const int nStride = pDestination->pitch() / 4;
        const auto* pGrey = reinterpret_cast<const quint32*>(b->bits());
        // Strides count 32-bit pixels, not bytes. b starts at the tile's own corner, while the
        // destination is the whole bitmap and needs the tile's offset.
        auto* pOut = reinterpret_cast<quint32*>(pDestination->bits()) + qint64(rect.top()) * nStride + rect.left();
        for (int y = 0; y < rect.height(); ++y)
        {
            const quint32* pGreyRow = pGrey + qint64(y) * nGreyStride;
            quint32* pRow = pOut + qint64(y) * nStride;
            for (int x = 0; x < rect.width(); ++x)
            {
                const quint32 g = pGreyRow[x] & 0xFF;
                const quint32 p = pRow[x];
                pRow[x] = 0xFF000000u | mixBytes((p >> 16) & 0xFF, g) << 16 | mixBytes((p >> 8) & 0xFF, g) << 8 |
                          mixBytes(p & 0xFF, g);
            }
        }
        emit signal_Progress(1.0);
        return QLM::REZ_OK;
    });
}
