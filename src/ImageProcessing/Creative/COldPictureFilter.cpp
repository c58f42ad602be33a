/*
 * Ages a picture: it is turned grey, toned brown through three tables, partly mixed with the
 * original and covered with a scratch picture in soft light. filter does this for one rectangle
 * and makePreview for the whole preview, both through _applyEffect. The scratch picture is shared
 * by the process under its own lock, while each object keeps a mirrored or turned copy under
 * m_oOverlayMutex. _chooseVariant takes the object's lock first and the shared one inside it; new
 * code that needs both has to keep that order.
 */
#include "Creative/COldPictureFilter.h"

#include <QMutexLocker>
#include <QPainter>
#include <QTime>
#include <QTransform>

#include <cstdlib>

#include "Creative/CreativeFilter.h"
#include "Creative/CreativeStretch.h"
#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
// The scratch picture, decoded once per process and shared by every filter object.
struct SScratch
{
    QMutex oLock;
    bool bLoaded = false;
    QString strPath = QStringLiteral(":/filters/old_photo.jpg");
    QImage image;
};

SScratch& scratch()
{
    static SScratch s_oScratch;
    return s_oScratch;
}

QImage scratchPicture()
{
    SScratch& s = scratch();
    QMutexLocker locker(&s.oLock);
    if (!s.bLoaded)
    {
        g_initResources();
        s.image = QImage(s.strPath);
        if (s.image.isNull())
            LOG(1, "COldPictureFilter: the scratch picture %s cannot be read", qPrintable(s.strPath));
        // Set even after a failed read, so a missing picture is logged once and not tried again
        // until the source is changed.
        s.bLoaded = true;
    }
    return s.image;
}
} // namespace

COldPictureFilter::COldPictureFilter(QLM::CMD_IDS id, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_oDesaturate(QLM::CMD_IDS(1014), nullptr)
{
    // Reseeds std::rand for the whole process, not only for this object.
    std::srand(unsigned(QTime::currentTime().msec()));
    _chooseVariant();
}

COldPictureFilter::~COldPictureFilter() = default;

QString COldPictureFilter::name()
{
    return QObject::tr("Старое фото");
}

QIODevice* COldPictureFilter::uiFile()
{
    if (!m_pUIFile)
    {
        g_initResources();
        // Made on the first call and owned by the filter, so the caller must not delete it.
        m_pUIFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/oldphoto.ui"));
    }
    return m_pUIFile.get();
}

void COldPictureFilter::setScratchSourceForTest(const QString& strPath)
{
    SScratch& s = scratch();
    QMutexLocker locker(&s.oLock);
    s.strPath = strPath.isEmpty() ? QStringLiteral(":/filters/old_photo.jpg") : strPath;
    // Only the next _chooseVariant decodes the new source; objects that already have an overlay
    // keep it.
    s.bLoaded = false;
    s.image = QImage();
}

void COldPictureFilter::_chooseVariant()
{
    QMutexLocker locker(&m_oOverlayMutex);
    const QImage picture = scratchPicture();
    int r = std::rand() % 5;
    // Moves on when the draw repeats the current variant, so each call changes it: a second 4
    // becomes 0.
    if (r == m_nVariant)
        r = (r + 1) % 5;
    m_nVariant = r;
    // 0 is the picture as it is, 1 upside down, 2 left to right, 3 a quarter turn and 4 a half
    // turn. The quarter turn swaps width and height, which does no harm because the overlay is
    // stretched to the target's size anyway.
    switch (r)
    {
    case 1:
        m_oOverlay = picture.mirrored(false, true);
        break;
    case 2:
        m_oOverlay = picture.mirrored(true, false);
        break;
    case 3:
        m_oOverlay = picture.transformed(QTransform().rotate(90), Qt::FastTransformation);
        break;
    case 4:
        m_oOverlay = picture.transformed(QTransform().rotate(180), Qt::FastTransformation);
        break;
    default:
        m_oOverlay = picture;
        break;
    }
    // A null picture stays null, and _applyEffect then leaves out the scratches and does only the
    // toning.
    if (!m_oOverlay.isNull())
        m_oOverlay = m_oOverlay.convertToFormat(QImage::Format_RGB32);
}

int COldPictureFilter::variant() const
{
    QMutexLocker locker(&m_oOverlayMutex);
    return m_nVariant;
}

QImage COldPictureFilter::overlay() const
{
    QMutexLocker locker(&m_oOverlayMutex);
    return m_oOverlay;
}

void COldPictureFilter::_buildTables()
{
    // Quick way out without the lock. The flag is raised only after all three tables are filled,
    // so readers never meet a half-built one.
    if (m_bTables.load(std::memory_order_acquire))
        return;
    QMutexLocker locker(&m_oTableLock);
    if (m_bTables.load(std::memory_order_relaxed))
        return;
    m_vecRed.resize(256);
    m_vecGreen.resize(256);
    m_vecBlue.resize(256);
    for (int i = 0; i < 256; ++i)
    {
        // The factors are 150/255, 120/255 and 85/255: white becomes (150, 120, 85) and a grey of
        // 128 becomes (75, 60, 43).
        m_vecRed[size_t(i)] = qBound(0, qRound(i * 0.5882352941176471), 255);
        m_vecGreen[size_t(i)] = qBound(0, qRound(i * 0.47058823529411764), 255);
        m_vecBlue[size_t(i)] = qBound(0, qRound(i * 0.3333333333333333), 255);
    }
    m_bTables.store(true, std::memory_order_release);
}

QRgb COldPictureFilter::toned(int i) const
{
    // A result of 0 has zero alpha, which tells it apart from a real tone, as qRgb sets the alpha
    // to 255.
    if (!m_bTables.load() || i < 0 || i > 255)
        return 0;
    return qRgb(m_vecRed[size_t(i)], m_vecGreen[size_t(i)], m_vecBlue[size_t(i)]);
}

int COldPictureFilter::prepare(CFIBitmap* pPicture)
{
    _buildTables();
    m_oDesaturate.prepare(pPicture);
    return 0;
}

void COldPictureFilter::_applyEffect(QImage* pSource, QImage* pDestination, QRect rect)
{
    // Repeated here so that the tables exist even when no prepare came before, for example for a
    // preview.
    _buildTables();
    QImage& dst = *pDestination;
    const QImage& src = *pSource;
    // Strides are counted in pixels, so both images need 32 bits per pixel.
    const int nSourceStride = src.bytesPerLine() / 4;
    const int nDestinationStride = dst.bytesPerLine() / 4;
    const auto* pSourceBits = reinterpret_cast<const quint32*>(src.constBits()) +
                              qint64(rect.top()) * nSourceStride + rect.left();
    auto* pDestinationBits = reinterpret_cast<quint32*>(dst.bits()) + qint64(rect.top()) * nDestinationStride +
                             rect.left();
    // Writes the grey into the destination only; the source has to keep its colours for the mixing
    // below.
    m_oDesaturate.desaturate(rect.width(), rect.height(), pSourceBits, nSourceStride, pDestinationBits,
                             nDestinationStride, 255);
    // The grey sits in every channel: one look-up per channel gives the brown tone.
    const int* pRed = m_vecRed.data();
    const int* pGreen = m_vecGreen.data();
    const int* pBlue = m_vecBlue.data();
    for (int y = 0; y < rect.height(); ++y)
    {
        quint32* pRow = pDestinationBits + qint64(y) * nDestinationStride;
        for (int x = 0; x < rect.width(); ++x)
        {
            const quint32 p = pRow[x];
            // The alpha is forced to opaque whatever the source had.
            pRow[x] = 0xFF000000u | quint32(pRed[(p >> 16) & 0xFF]) << 16 | quint32(pGreen[(p >> 8) & 0xFF]) << 8 |
                      quint32(pBlue[p & 0xFF]);
        }
    }
    // Maps the age 0 to 100 onto 0.3 to 1: age 0 gives 0.3, so the original returns at 0.7 opacity
    // and the scratches lie at 0.3; age 50 gives 0.65. At 100 the original is not mixed in at all.
    const double x = m_nAge.load() * 0.7 / 100 + 0.3;
    QPainter painter(&dst);
    if (x < 1)
    {
        painter.setOpacity(1 - x);
        painter.drawImage(rect, src, rect);
    }
    // The overlay is stretched over the whole picture and only its part under rect is drawn; the part is
    // sampled by absolute position (Qt's clipped smooth scaling steps from each clip's start and would
    // differ by a level or two between a tile and the whole picture).
    QImage part;
    {
        // Held while the overlay is sampled, as _chooseVariant may replace it from another thread.
        // The drawing below uses the finished part and needs no lock.
        QMutexLocker locker(&m_oOverlayMutex);
        if (!m_oOverlay.isNull())
            part = g_stretchedPart(m_oOverlay, dst.size(), rect);
    }
    if (part.isNull())
        return;
    painter.setOpacity(x);
    painter.setCompositionMode(QPainter::CompositionMode_SoftLight);
    painter.setClipRect(rect, Qt::ReplaceClip);
    painter.drawImage(rect.topLeft(), part);
}

QLM::RESULTS COldPictureFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    const QLM::RESULTS eCheck = TZ_CHECK_FILTER_ARGUMENTS(pSource, pDestination, rect);
    if (eCheck != QLM::REZ_OK)
        return eCheck;
    QImage source = pSource->toQImage(true);
    QImage target = pDestination->toQImage(true);
    _applyEffect(&source, &target, rect);
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

void COldPictureFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF /*rect*/)
{
    SPreviewImages images;
    if (!g_previewImages(pSource, pDestination, &images))
        return;
    // The whole preview counts as one rectangle, so the scratches are stretched to the preview's
    // own size.
    _applyEffect(&images.source, pDestination, QRect(0, 0, pDestination->width(), pDestination->height()));
}

bool COldPictureFilter::changeParam(QString strName, QVariant value)
{
    if (strName == QLatin1String("pb_Other"))
    {
        // Takes effect at the next _applyEffect, which reads the new overlay.
        _chooseVariant();
        return true;
    }
    if (strName == QLatin1String("sl_Transparent"))
    {
        // Clamped before the comparison: 130 counts as 100, and a repeated 100 then answers false
        // because nothing changed.
        const int v = qBound(0, value.toInt(), 100);
        if (v == m_nAge.load())
            return false;
        setOKEnabled(v != 0);
        m_nAge.store(v);
        return true;
    }
    return false;
}
