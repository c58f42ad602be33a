#include "Creative/CSoftFocusFilter.h"

#include <QCursor>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGraphicsSceneMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QThread>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CGUIControls.h"
#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/ParallelRun.h"

namespace
{
const char* const g_szSharp = "sl_Sharp";
const char* const g_szSoft = "sl_Soft";
// A picture whose longer side is no longer than this gets no blurred background.
constexpr int c_nSmallestBlurred = 10;
constexpr double c_dSoftScale = 0.25;
constexpr double c_dBlurSigma = 10.0;
// The preview's rows per band at least.
constexpr int c_nPreviewBandRows = 64;

QImage loadMarker()
{
    g_initResources();
    QImage marker(QStringLiteral(":/filters/focus.png"));
    if (marker.isNull())
        LOG(1, "CSoftFocusFilter: the marker :/filters/focus.png cannot be read");
    return marker.convertToFormat(QImage::Format_ARGB32);
}

// (a x b + 127) / 255 for bytes, exactly.
inline quint32 mulDiv255(quint32 a, quint32 b)
{
    const quint32 t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Pixel s of the source laid with alpha a over pixel d of the background (non-premultiplied words), as
// Qt's source-over composes a copy of the source whose alpha was replaced by the mask's.
inline quint32 over(quint32 s, quint32 d, quint32 a)
{
    const quint32 da = d >> 24;
    if (da == 255)
    {
        const quint32 na = 255 - a;
        const quint32 r = mulDiv255((s >> 16) & 0xFF, a) + mulDiv255((d >> 16) & 0xFF, na);
        const quint32 g = mulDiv255((s >> 8) & 0xFF, a) + mulDiv255((d >> 8) & 0xFF, na);
        const quint32 b = mulDiv255(s & 0xFF, a) + mulDiv255(d & 0xFF, na);
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    // A background with alpha of its own (a picture with transparency).
    const quint32 dw = mulDiv255(da, 255 - a);
    const quint32 oa = a + dw;
    if (oa == 0)
        return 0;
    const auto channel = [&](int nShift)
    {
        const quint32 v = (((s >> nShift) & 0xFF) * a + ((d >> nShift) & 0xFF) * dw + oa / 2) / oa;
        return std::min<quint32>(v, 255) << nShift;
    };
    return (oa << 24) | channel(16) | channel(8) | channel(0);
}
} // namespace

CSoftFocusFilter::CSoftFocusFilter(int nMode, QLM::CMD_IDS id, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_iMode(nMode), m_oDesaturate(QLM::CMD_IDS(1014), nullptr),
      m_imgMarker(loadMarker())
{
}

CSoftFocusFilter::~CSoftFocusFilter() = default;

QString CSoftFocusFilter::name()
{
    return m_iMode == 1 ? QObject::tr("Черно-белый фокус") : QObject::tr("Мягкий фокус");
}

QIODevice* CSoftFocusFilter::uiFile()
{
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(m_iMode == 1 ? QStringLiteral(":/FiltersUI/bwfocus.ui")
                                                         : QStringLiteral(":/FiltersUI/softfocus.ui"));
    }
    return m_pUiFile.get();
}

QRadialGradient CSoftFocusFilter::focusGradient(const QPointF& ptCenter, double dRadius, double dSoft)
{
    QRadialGradient gradient(ptCenter, dRadius, ptCenter);
    // The mask is opaque out to t x radius and falls linearly to clear at the radius; t stays below 1 so
    // that at the slider's end the last two stops are still apart.
    gradient.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 1));
    gradient.setColorAt(qBound(0.0, dSoft, 0.999), QColor::fromRgbF(0, 0, 0, 1));
    gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0));
    return gradient;
}

CSoftFocusFilter::SWork CSoftFocusFilter::work() const
{
    QMutexLocker locker(&m_oWorkLock);
    return m_oWork;
}

int CSoftFocusFilter::prepare(CFIBitmap* pPicture)
{
    if (!pPicture || pPicture->isEmpty())
    {
        ASSERT(pPicture && !pPicture->isEmpty());
        return 0;
    }
    const int nWidth = pPicture->width();
    const int nHeight = pPicture->height();
    const SParams params = m_oParams.update(
        [&](SParams& p)
        {
            p.szImage = QSize(nWidth, nHeight);
            p.dRadius = std::min(nWidth, nHeight) * p.dSharp;
            p.ptCenter = QPointF(nWidth * p.ptRelCenter.x(), nHeight * p.ptRelCenter.y());
            return p;
        });
    QMutexLocker locker(&m_oWorkLock);
    m_oWork.ptCenter = params.ptCenter;
    m_oWork.dRadius = params.dRadius;
    m_oWork.oGradient = focusGradient(params.ptCenter, params.dRadius, params.dSoft);
    const int nIndex = itemIndex();
    if (m_oWork.iPreparedIndex == nIndex)
        return 0;
    if (m_iMode == 1)
    {
        // The grey background needs no cache of its own: the conversion's table is all it prepares.
        m_oDesaturate.prepare(pPicture);
        return 0;
    }
    m_oWork.iPreparedIndex = nIndex;
    if (std::max(nWidth, nHeight) <= c_nSmallestBlurred)
    {
        // No background for so small a picture, nor another picture's left from before.
        m_oWork.imgSoft = QImage();
        return 0;
    }
    const double s = qRound(std::min(nWidth, nHeight) * c_dSoftScale) == 0 ? 1.0 : c_dSoftScale;
    QImage soft(qRound(nWidth * s), qRound(nHeight * s), QImage::Format_ARGB32);
    if (!soft.isNull())
    {
        // Nearest sampling (what a painter without render hints draws, at a third of its cost): the strong
        // blur that follows hides what smoothing would add.
        const QLM::RESULTS eResult = g_guardedFilterCall(
            Q_FUNC_INFO,
            [&]
            {
                cv::Mat m = CFIBitmap::qImageToMat(&soft);
                cv::resize(pPicture->toMat(), m, m.size(), 0, 0, cv::INTER_NEAREST);
                cv::GaussianBlur(m, m, cv::Size(), c_dBlurSigma, c_dBlurSigma, cv::BORDER_REPLICATE);
                return QLM::REZ_OK;
            });
        if (eResult != QLM::REZ_OK)
            soft = QImage();
        ++m_oWork.nBlurs;
    }
    m_oWork.dSoftScale = s;
    m_oWork.imgSoft = soft;
    return 0;
}

void CSoftFocusFilter::render(const QImage& src, QImage& dst, const QRect& rect, const QRectF& frame, const SWork& work)
{
    if (m_iMode == 0 && work.imgSoft.isNull())
        return;
    if (rect.isEmpty() || frame.width() <= 0 || frame.height() <= 0)
        return;
    const double k = rect.width() / frame.width();

    // The background over the whole rectangle.
    const int nSourceStride = src.bytesPerLine() / 4;
    const int nDestinationStride = dst.bytesPerLine() / 4;
    const auto* pSource = reinterpret_cast<const quint32*>(src.constBits());
    auto* pDestination = reinterpret_cast<quint32*>(dst.bits());
    if (m_iMode == 1)
        m_oDesaturate.desaturate(
            rect.width(), rect.height(), pSource + qint64(rect.top()) * nSourceStride + rect.left(), nSourceStride,
            pDestination + qint64(rect.top()) * nDestinationStride + rect.left(), nDestinationStride, 255);
    else if (std::max(src.width(), src.height()) > c_nSmallestBlurred)
    {
        // The blur is drawn whole through one transform and only clipped to the rectangle: Qt's smooth
        // drawing of a source part clamps at that part's edges, which would seam the tiles.
        const double s = work.dSoftScale;
        QPainter painter(&dst);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setClipRect(rect);
        painter.translate(rect.left(), rect.top());
        painter.scale(rect.width() / (frame.width() * s), rect.height() / (frame.height() * s));
        painter.translate(-frame.left() * s, -frame.top() * s);
        painter.drawImage(QPointF(0, 0), work.imgSoft);
    }

    // The mask: the gradient's circle at the rectangle's scale; outside its bounds it is clear, so only
    // that part of the rectangle is drawn and composed.
    if (work.dRadius <= 0)
        return;
    const QRectF circle(work.ptCenter.x() - work.dRadius, work.ptCenter.y() - work.dRadius, 2 * work.dRadius,
                        2 * work.dRadius);
    const QRectF inRect((circle.left() - frame.left()) * k + rect.left(), (circle.top() - frame.top()) * k + rect.top(),
                        circle.width() * k, circle.height() * k);
    const QRect area = inRect.toAlignedRect().adjusted(-1, -1, 1, 1) & rect;
    if (area.isEmpty())
        return;
    QImage mask(area.size(), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.translate(rect.left() - area.left(), rect.top() - area.top());
        painter.scale(k, k);
        painter.translate(-frame.topLeft());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(work.oGradient));
        painter.drawEllipse(work.ptCenter, work.dRadius, work.dRadius);
    }
    // The source shows through the mask over the background.
    for (int y = 0; y < area.height(); ++y)
    {
        const auto* pMask = reinterpret_cast<const quint32*>(mask.constScanLine(y));
        const quint32* pFrom = pSource + qint64(area.top() + y) * nSourceStride + area.left();
        quint32* pTo = pDestination + qint64(area.top() + y) * nDestinationStride + area.left();
        for (int x = 0; x < area.width(); ++x)
        {
            const quint32 a = pMask[x] >> 24;
            if (a == 0)
                continue;
            pTo[x] = a == 255 ? (pFrom[x] | 0xFF000000u) : over(pFrom[x], pTo[x], a);
        }
    }
}

QLM::RESULTS CSoftFocusFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    const QLM::RESULTS eCheck = TZ_CHECK_FILTER_ARGUMENTS(pSource, pDestination, rect);
    if (eCheck != QLM::REZ_OK)
        return eCheck;
    const SWork oWork = work();
    const QImage source = pSource->toQImage(true);
    QImage target = pDestination->toQImage(true);
    render(source, target, rect, QRectF(rect), oWork);
    emit signal_Progress(1.0);
    return QLM::REZ_OK;
}

void CSoftFocusFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    SPreviewImages images;
    if (!g_previewImages(pSource, pDestination, &images))
        return;
    const SWork oWork = work();
    const int nWidth = pDestination->width();
    const int nHeight = pDestination->height();
    if (rect.width() <= 0 || rect.height() <= 0 || nWidth <= 0 || nHeight <= 0)
        return;
    // Bands of rows on threads of their own, each an image of its own over its rows (one image takes one
    // painter at a time); each band shows its share of the visible part at the mask's scale (the width's),
    // so the circle and its transition join exactly.
    const int nBands = std::clamp(nHeight / c_nPreviewBandRows, 1, std::max(1, QThread::idealThreadCount()));
    const double k = nWidth / rect.width();
    uchar* pTarget = pDestination->bits();
    const uchar* pFrom = images.source.constBits();
    const qsizetype nTargetLine = pDestination->bytesPerLine();
    const qsizetype nSourceLine = images.source.bytesPerLine();
    g_runInParallel(nBands,
                    [&](int nBand)
                    {
                        const int nTop = nHeight * nBand / nBands;
                        const int nRows = nHeight * (nBand + 1) / nBands - nTop;
                        const QImage source(pFrom + nTop * nSourceLine, nWidth, nRows, nSourceLine,
                                            images.source.format());
                        QImage target(pTarget + nTop * nTargetLine, nWidth, nRows, nTargetLine, pDestination->format());
                        const QRectF frame(rect.left(), rect.top() + nTop / k, rect.width(), nRows / k);
                        render(source, target, QRect(0, 0, nWidth, nRows), frame, oWork);
                    });
}

bool CSoftFocusFilter::setupGUI()
{
    QList<TIfaceContainer<CImageItem>> lstImages = images();
    if (lstImages.isEmpty() || lstImages.first().isEmpty())
        ASSERT(0);
    else
    {
        const QSize szImage = lstImages.first()->size();
        // Only the point in pixels: the lasting relative point is the next preparation's to apply.
        m_oParams.update(
            [&](SParams& p)
            {
                p.szImage = szImage;
                p.ptCenter = QPointF(szImage.width() / 2, szImage.height() / 2);
            });
    }
    emit signal_WantSetupControll(QLatin1String(g_szSharp));
    emit signal_WantSetupControll(QLatin1String(g_szSoft));
    return true;
}

void CSoftFocusFilter::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const SParams params = m_oParams.copy();
    if (pControl->objectName() == QLatin1String(g_szSharp))
        CGUIControls::setupSlider(pControl, qRound(params.dSharp * 100));
    else if (pControl->objectName() == QLatin1String(g_szSoft))
        CGUIControls::setupSlider(pControl, qRound(params.dSoft * 100));
}

bool CSoftFocusFilter::changeParam(QString strName, QVariant value)
{
    double SParams::*pMember = nullptr;
    if (strName == QLatin1String(g_szSharp))
        pMember = &SParams::dSharp;
    else if (strName == QLatin1String(g_szSoft))
        pMember = &SParams::dSoft;
    if (!pMember)
        return false;
    const int v = qBound(0, value.toInt(), 100);
    return m_oParams.update(
        [&](SParams& p)
        {
            if (qRound(p.*pMember * 100) == v)
                return false;
            p.*pMember = v / 100.0;
            return true;
        });
}

void CSoftFocusFilter::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    if (pPanel)
    {
        m_pWidget = pPanel;
        m_pSlSharp = pPanel->findChild<QSlider*>(QLatin1String(g_szSharp));
        m_pSlSoft = pPanel->findChild<QSlider*>(QLatin1String(g_szSoft));
        // The forms hold integer spin boxes: these stay null.
        m_pSpSharp = pPanel->findChild<QDoubleSpinBox*>(QStringLiteral("sp_Sharp"));
        m_pSpSoft = pPanel->findChild<QDoubleSpinBox*>(QStringLiteral("sp_Soft"));
        return;
    }
    if (!m_pWidget)
        return;
    for (QObject* pChild : m_pWidget->findChildren<QObject*>())
        VERIFY(g_disconnect(this, nullptr, pChild, nullptr));
}

void CSoftFocusFilter::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    g_dispatchViewEvent(
        id, payload, [this](QPainter* p) { onPaint(p); }, [this](QGraphicsSceneMouseEvent* e) { onMousePress(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseRelease(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseMove(e); });
}

void CSoftFocusFilter::onPaint(QPainter* pPainter)
{
    const SParams params = m_oParams.copy();
    if (!pPainter || params.szImage.isEmpty() || m_imgMarker.isNull())
        return;
    // The marker keeps its own size at any zoom: the view's scale moves only its place.
    const QTransform transform = pPainter->worldTransform();
    const double m11 = transform.m11();
    pPainter->resetTransform();
    pPainter->translate(transform.dx(), transform.dy());
    QRect target(QPoint(0, 0), m_imgMarker.size());
    target.moveCenter((params.ptCenter * m11).toPoint());
    pPainter->drawImage(target, m_imgMarker);
}

void CSoftFocusFilter::onMousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (pEvent)
        pEvent->accept();
}

void CSoftFocusFilter::onMouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    QWidget* pWidget = pEvent ? pEvent->widget() : nullptr;
    if (!pWidget || m_imgMarker.isNull())
        return;
    // One cursor for the process, kept to its end (a cursor's pixmap must not outlive the application).
    static const QCursor* s_pCursor =
        new QCursor(QPixmap::fromImage(m_imgMarker), m_imgMarker.width() / 2, m_imgMarker.height() / 2);
    if (g_bLogging)
        qDebug("CSoftFocusFilter::onMouseMove setCursor");
    pWidget->setCursor(*s_pCursor);
}

void CSoftFocusFilter::onMouseRelease(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    const bool bMoved = m_oParams.update(
        [&](SParams& p)
        {
            if (p.szImage.isEmpty())
                return false;
            const QPoint at = pEvent->scenePos().toPoint();
            const int x = qBound(0, at.x(), p.szImage.width());
            const int y = qBound(0, at.y(), p.szImage.height());
            p.ptCenter = QPointF(x, y);
            p.ptRelCenter = QPointF(double(x) / p.szImage.width(), double(y) / p.szImage.height());
            return true;
        });
    if (!bMoved)
        return;
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    emit signal_RemoteCommand(QLM::RC_PARAMS_CHANGED, QVariant());
    pEvent->accept();
}

void CSoftFocusFilter::mirror(QSlider* pSlider, QDoubleSpinBox* pSpin, double dValue)
{
    if (pSlider)
        pSlider->setValue(qRound(dValue * 100));
    if (pSpin)
        pSpin->setValue(dValue);
}

void CSoftFocusFilter::slot_SliderSharp(int nValue)
{
    ASSERT(0);
    mirror(nullptr, m_pSpSharp, nValue / 100.0);
}

void CSoftFocusFilter::slot_SpinSharp(double dValue)
{
    ASSERT(0);
    mirror(m_pSlSharp, nullptr, dValue);
}

void CSoftFocusFilter::slot_ChangeSharp(double dValue)
{
    ASSERT(0);
    mirror(m_pSlSharp, m_pSpSharp, dValue);
}

void CSoftFocusFilter::slot_SliderSoft(int nValue)
{
    ASSERT(0);
    mirror(nullptr, m_pSpSoft, nValue / 100.0);
}

void CSoftFocusFilter::slot_SpinSoft(double dValue)
{
    ASSERT(0);
    mirror(m_pSlSoft, nullptr, dValue);
}

void CSoftFocusFilter::slot_ChangeSoft(double dValue)
{
    ASSERT(0);
    mirror(m_pSlSoft, m_pSpSoft, dValue);
}
