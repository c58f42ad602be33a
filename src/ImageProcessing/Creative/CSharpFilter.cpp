/*
 * Sharpens by pushing each colour value away from its blurred neighbourhood. unSharpMask does the
 * work for three callers: filter for one tile, makePreview for the visible part in parallel tiles,
 * and prepare for the small crop shown in the panel. The sliders and the mouse change the guarded
 * parameters, and each worker call copies them once, so one call never mixes old and new values.
 * The crop travels from prepare through a mutex and a signal to setGUISettings, which puts it in
 * the label.
 */
#include "Creative/CSharpFilter.h"
#include "tools/ParallelRun.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CGUIControls.h"
#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/ViewOverlays.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
const char* const g_szAmount = "sl_Amount";
const char* const g_szRadius = "sl_Radius";
const char* const g_szThreshold = "sl_Tresh";
const char* const g_szDisplay = "l_Display";
// The processor's tile side, used for the view preview too.
constexpr int c_nViewTile = 500;

// Turns the strength into the multiplier of the difference: 1 gives 1.01, 50 gives 1.5 and 100
// gives 2.
double factorOf(int nAmount)
{
    return nAmount / 100.0 + 1.0;
}

// Turns the percentage into levels of a byte: 10 gives 25.5, rounded to 26. At 100 the result is
// 255, which no difference exceeds, so nothing is sharpened.
int thresholdOf(int nThreshold)
{
    return qRound(nThreshold * 255 / 100.0);
}
} // namespace

CSharpFilter::CSharpFilter(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CSharpFilter::~CSharpFilter() = default;

QString CSharpFilter::name()
{
    return QObject::tr("Резкость");
}

QIODevice* CSharpFilter::uiFile()
{
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/sharp.ui"));
    }
    return m_pUiFile.get();
}

// The rule for one value, which unSharpMask applies through a table. With s = 120, b = 100 and
// amount 50 the result is 120 + 20 × 1.5 = 150; a threshold of 10 means 26 levels, so the
// difference of 20 is too small and s stays 120.
int CSharpFilter::sharpened(int s, int b, int nAmount, int nThreshold)
{
    const int d = s - b;
    if (std::abs(d) <= thresholdOf(nThreshold))
        return s;
    return qBound(0, qRound(s + d * factorOf(nAmount)), 255);
}

void CSharpFilter::unSharpMask(const cv::Mat& source, const cv::Rect& rcSource, cv::Mat& destination,
                               const cv::Rect& rcDestination, const SParams& params)
{
    if (rcSource.size() != rcDestination.size())
    {
        ASSERT(0);
        return;
    }
    if (rcSource.empty())
        return;
    const int r = params.nRadius;
    const int k = 2 * r + 1;
    const double fSigma = r;
    if (g_bLogging)
    {
        qDebug("Radius = %d", k);
        qDebug("Sigma = %g", fSigma);
    }
    // The margin gives the blur its real neighbours, so a tile's edge pixels come out as they
    // would in a whole call. For r = 2 and a tile from x = 10 to 30, the region runs from 8 to 33
    // and the tile starts at 2 inside it. At the picture's edge the region is clipped and the
    // margin gets shorter.
    const cv::Rect region = cv::Rect(rcSource.x - r, rcSource.y - r, rcSource.width + k, rcSource.height + k) &
                            cv::Rect(0, 0, source.cols, source.rows);
    // The blur sees only the colours it sharpens: a 4-channel region is taken without its alpha, a quarter
    // less to filter; any other is copied, so that the filter's border is the region's in both cases.
    cv::Mat colours;
    if (source.channels() == 4)
        cv::cvtColor(source(region), colours, cv::COLOR_BGRA2BGR);
    else
        colours = source(region).clone();
    // The separable Gaussian with a float kernel, as cv::GaussianBlur computes it for a part of a picture:
    // on a whole picture GaussianBlur switches to its fixed-point method, whose rounding differs, so a tile
    // would not get the pixels of a whole call. It runs over the wanted pixels alone, a view into the region:
    // OpenCV reads the margin around a view from the region itself and replicates only past the region's
    // edge, which lies in the margin or on the picture's edge; the margin is not blurred for nothing.
    const cv::Rect inner(rcSource.x - region.x, rcSource.y - region.y, rcSource.width, rcSource.height);
    // With sigma equal to the radius the kernel ends at one sigma, where a weight is still about
    // 0.61 of the centre's. The same one-dimensional kernel serves for rows and columns.
    const cv::Mat kernel = cv::getGaussianKernel(k, fSigma, CV_32F);
    cv::Mat blurred;
    cv::sepFilter2D(colours(inner), blurred, -1, kernel, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    const int nSourceChannels = source.channels();
    const int nBlurredChannels = blurred.channels();
    const int nDestinationChannels = destination.channels();
    // At most three channels are written, so an alpha in the destination keeps its value. The
    // source, the blur and the destination may differ in channel count, hence a separate step for
    // each pointer.
    const int n = std::min({nSourceChannels, nDestinationChannels, 3});
    const int nThr = thresholdOf(params.nThreshold);
    const double fFactor = factorOf(params.nAmount);
    // s + d × factor rounded is s + (d × factor rounded half up) for a whole s; the table holds the second
    // term for every difference.
    int aStep[511];
    // For amount 50 and d = -3, the product is -4.5 and floor(-4.0) stores -4, so s = 100 becomes
    // 96, just as 95.5 rounds to 96. Differences within the threshold store 0 and leave the pixel
    // unchanged.
    for (int d = -255; d <= 255; ++d)
        aStep[d + 255] = std::abs(d) > nThr ? int(std::floor(d * fFactor + 0.5)) : 0;
    for (int y = 0; y < rcSource.height; ++y)
    {
        const uchar* pSource = source.ptr<uchar>(rcSource.y + y) + size_t(rcSource.x) * nSourceChannels;
        const uchar* pBlurred = blurred.ptr<uchar>(y);
        uchar* pOut = destination.ptr<uchar>(rcDestination.y + y) + size_t(rcDestination.x) * nDestinationChannels;
        for (int x = 0; x < rcSource.width; ++x)
        {
            for (int c = 0; c < n; ++c)
            {
                const int s = pSource[c];
                // Two bytes differ by -255 to 255, so the index stays within 0 to 510. The sum can
                // leave the byte range, which is why it is bounded before the cast.
                const int v = s + aStep[s - pBlurred[c] + 255];
                pOut[c] = uchar(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            pSource += nSourceChannels;
            pBlurred += nBlurredChannels;
            pOut += nDestinationChannels;
        }
    }
}

QLM::RESULTS CSharpFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    // While the panel previews, the destination is left untouched: makePreview and prepare produce
    // what is shown.
    if (isPreviewMode())
        return QLM::REZ_OK;
    if (!pSource || !pDestination)
    {
        ASSERT(pSource && pDestination);
        return REZ_FILTER_BAD_ARGUMENT;
    }
    const SParams params = m_oParams.copy();
    return g_guardedFilterCall(Q_FUNC_INFO, [&] {
        const cv::Mat source = pSource->toMat();
        cv::Mat destination = pDestination->toMat();
        const cv::Rect rcSource = g_toCvRect(rect, source.size());
        const cv::Rect rcDestination = g_toCvRect(rect, destination.size());
        unSharpMask(source, rcSource, destination, rcDestination, params);
        return QLM::REZ_OK;
    });
}

void CSharpFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    if (rect.isNull())
        return;
    SPreviewImages images;
    if (!g_previewImages(pSource, pDestination, &images))
        return;
    const SParams params = m_oParams.copy();
    // The processor's tiles, each read with its margin, on the shared pool: the same pixels as one call
    // over the whole part, in about one tile's time.
    std::vector<cv::Rect> vecTiles;
    // The last tile of a row or column is cut to the image: a width of 1200 gives tiles of 500,
    // 500 and 200. Tiles do not overlap, so the threads write to the shared destination without a
    // lock.
    for (int y = 0; y < images.src.rows; y += c_nViewTile)
        for (int x = 0; x < images.src.cols; x += c_nViewTile)
            vecTiles.push_back(cv::Rect(x, y, c_nViewTile, c_nViewTile) & cv::Rect(0, 0, images.src.cols, images.src.rows));
    g_runInParallel(int(vecTiles.size()),
                    [&](int nTile)
                    {
                        const cv::Rect& tile = vecTiles[size_t(nTile)];
                        g_guardedFilterCall(Q_FUNC_INFO, [&] {
                            unSharpMask(images.src, tile, images.dst, tile, params);
                            return QLM::REZ_OK;
                        });
                    });
}

int CSharpFilter::prepare(CFIBitmap* pPicture)
{
    // Only the panel's crop is prepared here; filter needs nothing from this call.
    if (!isPreviewMode())
        return 0;
    if (!pPicture || pPicture->isEmpty())
    {
        ASSERT(pPicture && !pPicture->isEmpty());
        return 0;
    }
    const SParams params = m_oParams.copy();
    // A reduced picture smaller than the frame's clips the frame instead of reading past it.
    const QRect frame = params.rcPreview.toRect() & QRect(QPoint(0, 0), pPicture->size());
    if (frame.isEmpty())
        return 0;
    // The copy has pixels of its own, so sharpening the crop does not alter the picture.
    QImage crop = pPicture->toQImage(false).copy(frame);
    const QLM::RESULTS eResult = g_guardedFilterCall(Q_FUNC_INFO, [&] {
        const cv::Mat source = pPicture->toMat();
        cv::Mat target = CFIBitmap::qImageToMat(&crop);
        // The source is the whole picture rather than the crop, so that the blur can read real
        // pixels beyond the frame.
        unSharpMask(source, cv::Rect(frame.x(), frame.y(), frame.width(), frame.height()), target,
                    cv::Rect(0, 0, frame.width(), frame.height()), params);
        return QLM::REZ_OK;
    });
    // After a failure the previous crop stays and the label is not asked to refresh.
    if (eResult != QLM::REZ_OK)
        return 0;
    {
        // The lock ends before the signal is sent. setGUISettings takes the same non-recursive
        // mutex, so a directly connected receiver that calls it would otherwise deadlock.
        QMutexLocker locker(&m_oPreviewMutex);
        m_imgPreview = crop;
    }
    emit signal_WantSetupControll(QLatin1String(g_szDisplay));
    return 0;
}

QImage CSharpFilter::crop() const
{
    QMutexLocker locker(&m_oPreviewMutex);
    return m_imgPreview;
}

// Moves the frame back inside the image without resizing it: 150 wide with its left at 300 in a
// 400 wide image, it ends at left 250. The frame must be no larger than the image, because the
// right and bottom steps run last and would push a larger one to a negative position. setupGUI
// ensures this by limiting its sides.
void CSharpFilter::clampFrame(QRectF& frame, const QSize& szImage)
{
    if (frame.left() < 0)
        frame.moveLeft(0);
    if (frame.top() < 0)
        frame.moveTop(0);
    if (frame.right() > szImage.width())
        frame.moveRight(szImage.width());
    if (frame.bottom() > szImage.height())
        frame.moveBottom(szImage.height());
}

bool CSharpFilter::setupGUI()
{
    QList<TIfaceContainer<CImageItem>> lstImages = images();
    QSize szImage(-1, -1);
    if (lstImages.isEmpty() || lstImages.first().isEmpty())
        ASSERT(0);
    else
        szImage = lstImages.first()->size();
    // The frame's side follows the label's width, so one picture pixel corresponds to one label
    // pixel; 150 stands in when there is no label or its width is zero.
    m_nPreviewSide = m_pDisplay && m_pDisplay->width() != 0 ? m_pDisplay->width() : 150;
    m_oParams.update(
        [&](SParams& p)
        {
            if (!lstImages.isEmpty())
                p.szImage = szImage;
            // A picture narrower or lower than the label limits that side alone: 100 × 400 with a
            // side of 150 gives a frame of 100 × 150.
            p.rcPreview.setWidth(std::min(p.szImage.width(), m_nPreviewSide));
            p.rcPreview.setHeight(std::min(p.szImage.height(), m_nPreviewSide));
            if (!p.szImage.isEmpty())
                p.rcPreview.moveCenter(QPointF(p.szImage.width() / 2, p.szImage.height() / 2));
            clampFrame(p.rcPreview, p.szImage);
        });
    // The loader has queued one report of each slider's form value by now; they arrive before this marker.
    m_bTakeSliders = false;
    // Until this queued call runs, changeParam refuses every value, so the filter keeps its own
    // settings instead of the form's. Having this as its context, the call is dropped by Qt if the
    // filter is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { m_bTakeSliders = true; }, Qt::QueuedConnection);
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    return true;
}

void CSharpFilter::setGUISettings(QObject* pControl)
{
    if (!pControl || pControl->objectName() != QLatin1String(g_szDisplay))
        return;
    QMutexLocker locker(&m_oPreviewMutex);
    CGUIControls::setupLabel(pControl, m_imgPreview);
}

// Picks the field by the control's name and returns true only when the value is stored. Zero is
// accepted for the threshold alone; an unknown name or a value over 100 changes nothing.
bool CSharpFilter::changeParam(QString strName, QVariant value)
{
    const int v = value.toInt();
    int SParams::*pMember = nullptr;
    int nMinimum = 1;
    if (strName == QLatin1String(g_szAmount))
        pMember = &SParams::nAmount;
    else if (strName == QLatin1String(g_szRadius))
        pMember = &SParams::nRadius;
    else if (strName == QLatin1String(g_szThreshold))
    {
        pMember = &SParams::nThreshold;
        nMinimum = 0;
    }
    if (!pMember || v < nMinimum || v > 100 || !m_bTakeSliders)
        return false;
    m_oParams.update([&](SParams& p) { p.*pMember = v; });
    return true;
}

void CSharpFilter::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    if (pPanel)
    {
        m_pWidget = pPanel;
        m_pDisplay = pPanel->findChild<QLabel*>(QLatin1String(g_szDisplay));
        return;
    }
    // The pointer clears itself when the panel is deleted, so a null call that comes after that
    // has nothing left to disconnect.
    if (!m_pWidget)
        return;
    for (QObject* pChild : m_pWidget->findChildren<QObject*>())
        g_disconnect(this, nullptr, pChild, nullptr);
}

void CSharpFilter::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    g_dispatchViewEvent(
        id, payload, [this](QPainter* p) { onPaint(p); }, [this](QGraphicsSceneMouseEvent* e) { onMousePress(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseRelease(e); }, [this](QGraphicsSceneMouseEvent* e) { onMouseMove(e); });
}

void CSharpFilter::onPaint(QPainter* pPainter)
{
    const SParams params = m_oParams.copy();
    if (pPainter && !params.szImage.isEmpty())
        drawPreviewFrame(pPainter, params.rcPreview);
}

void CSharpFilter::onMousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent || m_bDrag)
        return;
    // Only a press inside the frame starts a drag. A press outside leaves the flag down, and the
    // release then treats it as a click.
    if (m_oParams.copy().rcPreview.contains(pEvent->scenePos()))
    {
        m_bDrag = true;
        m_ptPress = pEvent->scenePos();
    }
}

void CSharpFilter::onMouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    if (!m_bDrag)
    {
        updateCursor(pEvent);
        return;
    }
    const QPointF position = pEvent->scenePos();
    m_oParams.update(
        [&](SParams& p)
        {
            // The shift is counted from the last position, not from the first press, since
            // m_ptPress advances with each move. Movement past the edge is therefore not saved up:
            // with left at 5, a move of -20 stops at 0, and a following +10 gives 10 at once.
            QRectF frame = p.rcPreview.translated(position - m_ptPress);
            clampFrame(frame, p.szImage);
            p.rcPreview = frame;
        });
    m_ptPress = position;
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CSharpFilter::onMouseRelease(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    // No drag means a click outside the frame, which centres it there. Clamping may shift it: a
    // frame 150 wide centred on x = 20 would start at -55 and is moved to 0.
    if (!m_bDrag)
    {
        const QPointF position = pEvent->scenePos();
        m_oParams.update(
            [&](SParams& p)
            {
                QRectF frame = p.rcPreview;
                frame.moveCenter(position);
                clampFrame(frame, p.szImage);
                p.rcPreview = frame;
            });
        updateCursor(pEvent);
    }
    m_bDrag = false;
    // Sent after a click and after a drag alike, but not during the moves, which report only
    // RC_UPDATE_RECT.
    emit signal_RemoteCommand(QLM::RC_PARAMS_CHANGED, QVariant());
}

void CSharpFilter::updateCursor(QGraphicsSceneMouseEvent* pEvent)
{
    // An event may carry no widget, and then there is nothing to set a cursor on.
    QWidget* pWidget = pEvent ? pEvent->widget() : nullptr;
    if (!pWidget)
        return;
    const bool bInside = m_oParams.copy().rcPreview.contains(pEvent->scenePos());
    pWidget->setCursor(
        CSettings::getInstance().cursor(bInside ? CSettings::SETTING_CURSOR_119 : CSettings::SETTING_CURSOR_114));
}
