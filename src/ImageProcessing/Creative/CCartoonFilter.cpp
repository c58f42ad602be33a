/*
 * Builds a reduced pencil sketch in prepare and lets filter and makePreview stretch parts of it,
 * so neither of them reads the source's pixels. changeParam only stores values; they take effect
 * at the next prepare, which compares them, the item index and the picture size with those of the
 * kept sketch and rebuilds on a difference. A prepare must have succeeded before filter, which
 * otherwise returns 1. Two locks divide the state: the worker's covers a whole build, the small
 * one only short copies, so the panel does not wait for a build.
 */
#include "Creative/CCartoonFilter.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Creative/CreativeFilter.h"
#include "Creative/CreativeStretch.h"
#include "FilterImages.h"
#include "Gui/CGUIControls.h"
#include "Image/CFIBitmap.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
constexpr int c_nLongestSide = 1600;

// The picture resized by area to size, in grey; black for a bitmap of neither 24 nor 32 bits. Its own
// pixels: the bitmap is only read.
cv::Mat smallGrey(CFIBitmap* pPicture, const QSize& size)
{
    const cv::Mat picture = pPicture->toMat();
    cv::Mat four = picture;
    if (picture.type() == CV_8UC3)
        cv::cvtColor(picture, four, cv::COLOR_BGR2BGRA);
    if (four.type() != CV_8UC4)
        return cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
    cv::Mat small, grey;
    // Area averaging lets each source pixel count when shrinking, so fine lines fade instead of
    // breaking up.
    cv::resize(four, small, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
    return grey;
}

// Every base and blend's dodge, base x 256 + blend: a look-up in place of a division per pixel.
const uchar* dodgeTable()
{
    // A local static is initialised once even when several threads arrive together, and it is only
    // read afterwards. Base 100 with blend 155 is found at 100 x 256 + 155 = 25755.
    static const std::vector<uchar> s_table = []
    {
        std::vector<uchar> table(256 * 256);
        for (int nBase = 0; nBase < 256; ++nBase)
            for (int nBlend = 0; nBlend < 256; ++nBlend)
                table[size_t(nBase * 256 + nBlend)] = uchar(CCartoonFilter::dodge(nBase, nBlend));
        return table;
    }();
    return s_table.data();
}
} // namespace

CCartoonFilter::CCartoonFilter(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CCartoonFilter::~CCartoonFilter() = default;

QString CCartoonFilter::name()
{
    return QObject::tr("Скетч");
}

QIODevice* CCartoonFilter::uiFile()
{
    // Made on the first call and owned by the filter: callers borrow the pointer and must not
    // delete it.
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/sketch.ui"));
    }
    return m_pUiFile.get();
}

bool CCartoonFilter::setupGUI()
{
    emit signal_WantSetupControll(QStringLiteral("sl_Transparent"));
    emit signal_WantSetupControll(QStringLiteral("paramBrightness"));
    return true;
}

void CCartoonFilter::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (strName == QLatin1String("sl_Transparent"))
        CGUIControls::setupSlider(pControl, strength());
    else if (strName == QLatin1String("paramBrightness"))
    {
        double fContrast = 0;
        {
            QMutexLocker locker(&m_oLock);
            // The contrast is rounded to a whole percent and written back, so the engine and the
            // slider's integer scale agree. The lock ends before setupSlider: it is not recursive,
            // and a changeParam reached from the control would wait on it forever.
            const int c = qRound(m_oCorrection.param(CImageCorrection::PARAM_CONTRAST) * 100);
            m_oCorrection.setParam(CImageCorrection::PARAM_CONTRAST, c / 100.0);
            fContrast = m_oCorrection.param(CImageCorrection::PARAM_CONTRAST);
        }
        CGUIControls::setupSlider(pControl, qRound(fContrast * 100));
    }
}

bool CCartoonFilter::changeParam(QString strName, QVariant value)
{
    QMutexLocker locker(&m_oLock);
    if (strName == QLatin1String("sl_Transparent"))
    {
        // Values are held to 0..100, and true is returned only for a real change; an equal value
        // falls through to the false at the end.
        const int v = qBound(0, value.toInt(), 100);
        if (v != m_iTransparent)
        {
            m_iTransparent = v;
            m_iStrength = v;
            return true;
        }
    }
    if (strName == QLatin1String("paramBrightness"))
    {
        m_iContrast = value.toInt();
        return m_oCorrection.setParam(CImageCorrection::PARAM_CONTRAST, value.toInt() / 100.0);
    }
    return false;
}

QSize CCartoonFilter::sketchSize(const QSize& picture)
{
    // The factor is capped at 1, so small pictures are not enlarged: 4000 x 3000 gives 0.4 and
    // 1600 x 1200. A very flat 10000 x 2 would round to height 0, which the next lines raise to 1.
    const double s = std::min(1.0, double(c_nLongestSide) / std::max(picture.width(), picture.height()));
    const QSize size = (QSizeF(picture) * s).toSize();
    return QSize(std::max(size.width(), 1), std::max(size.height(), 1));
}

double CCartoonFilter::sigmaOf(int nStrength)
{
    // Linear in the strength: 0 gives 0.5, 50 gives 1.75 and 100 gives 3.
    return (nStrength * 0.5 + 10) / 20;
}

int CCartoonFilter::kernelOf(int nStrength)
{
    // GaussianBlur accepts only odd apertures, hence the final bit: strength 5 gives sigma 0.625
    // and 6, raised to 7. Strength 50 gives 15, strength 100 gives 25.
    return int(std::lround(8 * sigmaOf(nStrength) + 1)) | 1;
}

int CCartoonFilter::dodge(int nBase, int nBlend)
{
    // This case also keeps the divisor below from being 0, since a blend of 255 always ends here.
    // Half the divisor is added for rounding: base 100 and blend 100 give (25500 + 77) / 155 =
    // 165.
    if (nBase + nBlend >= 255)
        return 255;
    return (nBase * 255 + (255 - nBlend) / 2) / (255 - nBlend);
}

int CCartoonFilter::prepare(CFIBitmap* pPicture)
{
    int nStrength = 0, nContrast = 0;
    // The worker's lock first and the parameters' inside it, here as below: two runs that met in the
    // other order would each hold the lock the other waits for.
    QMutexLocker worker(&m_oWorkerLock);
    {
        QMutexLocker locker(&m_oLock);
        nStrength = m_iStrength;
        nContrast = m_iContrast;
        m_oWorkerCorrection.copyValuesFrom(m_oCorrection);
    }
    m_oWorkerCorrection.prepare(pPicture);
    if (!pPicture || pPicture->isEmpty())
        return 0;
    const QSize szPicture = pPicture->size();
    {
        // The picture is recognised by item index and size, not by its pixels. With the settings
        // equal too, the kept sketch is used again.
        QMutexLocker locker(&m_oLock);
        const SSketch& s = m_oSketch;
        if (!s.image.isNull() && s.nStrength == nStrength && s.nContrast == nContrast && s.nItem == itemIndex() &&
            s.szPicture == szPicture)
            return 0;
    }
    QElapsedTimer timer;
    timer.start();
    SSketch sketch;
    sketch.nStrength = nStrength;
    sketch.nContrast = nContrast;
    sketch.nItem = itemIndex();
    sketch.szPicture = szPicture;
    const QSize size = sketchSize(szPicture);
    QImage image(size, QImage::Format_ARGB32);
    // Kept per axis because rounding and the minimum of 1 can make the two factors differ;
    // makePreview maps picture coordinates through them.
    sketch.dScaleX = double(image.width()) / szPicture.width();
    sketch.dScaleY = double(image.height()) / szPicture.height();
    const double fSigma = sigmaOf(nStrength);
    const int k = kernelOf(nStrength);
    qDebug() << "CCartoonFilter::filter radius" << k;
    const QLM::RESULTS eBuilt = g_guardedFilterCall(
        Q_FUNC_INFO,
        [&]() -> QLM::RESULTS
        {
            // The small grey depends on the picture alone: a strength or contrast change starts from the one
            // kept (resizing the whole picture was most of a rebuild).
            if (m_oGrey.grey.empty() || m_oGrey.nItem != sketch.nItem || m_oGrey.szPicture != szPicture)
            {
                // Emptied first, so that an exception while resizing cannot leave old pixels under
                // a new key.
                m_oGrey = SGrey();
                m_oGrey.grey = smallGrey(pPicture, size);
                m_oGrey.nItem = sketch.nItem;
                m_oGrey.szPicture = szPicture;
            }
            // Toned into a new image: the kept grey stays as the picture gave it.
            cv::Mat grey;
            if (const uint8_t* pTable = m_oWorkerCorrection.lookupTable())
            {
                // A header over the engine's own table, without a copy; the const_cast is harmless
                // because LUT only reads it.
                const cv::Mat table(1, 256, CV_8UC1, const_cast<uint8_t*>(pTable));
                cv::LUT(m_oGrey.grey, table, grey);
            }
            else
                grey = m_oGrey.grey;
            // The subtraction makes new pixels, so blurring in place leaves the kept grey alone
            // even when grey shares its memory. In flat areas base and blurred negative add up to
            // 255 and turn white; beside something brighter the negative drops, and base 50 with
            // blend 150 gives 121, a line.
            cv::Mat negative = 255 - grey;
            cv::GaussianBlur(negative, negative, cv::Size(k, k), fSigma, fSigma, cv::BORDER_REPLICATE);
            const uchar* pDodge = dodgeTable();
            for (int y = 0; y < image.height(); ++y)
            {
                const uchar* pBase = grey.ptr<uchar>(y);
                const uchar* pBlend = negative.ptr<uchar>(y);
                auto* pOut = reinterpret_cast<quint32*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    pOut[x] = 0xFF000000u | quint32(pDodge[pBase[x] * 256 + pBlend[x]]) * 0x010101u;
            }
            return QLM::REZ_OK;
        });
    // The previous sketch stays in place after a failure; dropping the grey makes the next build
    // read the picture again.
    if (eBuilt != QLM::REZ_OK)
    {
        m_oGrey = SGrey();
        return 0;
    }
    sketch.image = image;
    qDebug() << "CCartoonFilter::prepare time = " << timer.elapsed();
    // Readers that took a copy earlier keep the old pixels, because QImage shares its data by
    // reference count.
    QMutexLocker locker(&m_oLock);
    m_oSketch = sketch;
    return 0;
}

QLM::RESULTS CCartoonFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    const QLM::RESULTS eCheck = TZ_CHECK_FILTER_ARGUMENTS(pSource, pDestination, rect);
    if (eCheck != QLM::REZ_OK)
        return eCheck;
    SSketch sketch;
    {
        QMutexLocker locker(&m_oLock);
        sketch = m_oSketch;
    }
    if (sketch.image.isNull())
    {
        ASSERT(!sketch.image.isNull());
        return 1;
    }
    // Sampled by absolute place in the picture: the tiles join into the pixels of one whole call.
    const QImage part = g_stretchedPart(sketch.image, pDestination->size(), rect);
    // Nothing copies target back, so it has to be a view of the destination's own pixels.
    QImage target = pDestination->toQImage(true);
    {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(rect.topLeft(), part);
    }
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

void CCartoonFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    SSketch sketch;
    {
        QMutexLocker locker(&m_oLock);
        sketch = m_oSketch;
    }
    if (sketch.image.isNull() || !pDestination || pDestination->isNull())
        return;
    // Sketch pixels per preview pixel; rect is in picture coordinates.
    const double fX = rect.width() * sketch.dScaleX / pDestination->width();
    const double fY = rect.height() * sketch.dScaleY / pDestination->height();
    if (pDestination->depth() == 32 && sketch.image.depth() == 32 && fX > 0 && fY > 0)
    {
        // The visible part's piece of the sketch stretched onto the preview by OpenCV's bilinear warp, pixel
        // centres on pixel centres (Qt's smooth drawImage of a sub-rectangle took several times as long).
        const cv::Mat from(sketch.image.height(), sketch.image.width(), CV_8UC4,
                           const_cast<uchar*>(sketch.image.constBits()), size_t(sketch.image.bytesPerLine()));
        cv::Mat to = CFIBitmap::qImageToMat(pDestination);
        // Maps preview pixels to sketch pixels. With left 100, scale 0.4 and fX 0.5 the offset is
        // 40 + 0.25 - 0.5 = 39.75, so preview pixel 1 reads at 40.25. WARP_INVERSE_MAP tells
        // OpenCV that the matrix already runs from destination to source.
        const cv::Matx23d toSketch(fX, 0, rect.left() * sketch.dScaleX + 0.5 * fX - 0.5, 0, fY,
                                   rect.top() * sketch.dScaleY + 0.5 * fY - 0.5);
        cv::warpAffine(from, to, toSketch, to.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        return;
    }
    // Other pixel depths go through Qt, with the same source rectangle.
    QPainter painter(pDestination);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, pDestination->width(), pDestination->height()), sketch.image,
                      QRectF(rect.left() * sketch.dScaleX, rect.top() * sketch.dScaleY, rect.width() * sketch.dScaleX,
                             rect.height() * sketch.dScaleY));
}

// This getter and those below take m_oLock themselves, so they must not be called while it is
// held.
QImage CCartoonFilter::sketch() const
{
    QMutexLocker locker(&m_oLock);
    return m_oSketch.image;
}

double CCartoonFilter::scaleX() const
{
    QMutexLocker locker(&m_oLock);
    return m_oSketch.dScaleX;
}

double CCartoonFilter::scaleY() const
{
    QMutexLocker locker(&m_oLock);
    return m_oSketch.dScaleY;
}

int CCartoonFilter::strength() const
{
    QMutexLocker locker(&m_oLock);
    return m_iStrength;
}

int CCartoonFilter::contrast() const
{
    QMutexLocker locker(&m_oLock);
    return m_iContrast;
}
