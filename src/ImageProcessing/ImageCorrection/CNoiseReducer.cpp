/*
 * Measures the noise of a picture and removes it with CNoiseEstimator, for tiles, for the visible
 * view and for a small panel sample. prepare comes first: it builds m_pProfile once and writes the
 * two strengths into it on each run, and makePreview and filter do nothing until that profile
 * exists. Mouse events move m_rcPreview, the frame that picks the sample. m_oValuesLock is not
 * recursive, so it is released before signals are emitted or a getter that locks it is called.
 */
#include "ImageCorrection/CNoiseReducer.h"
#include "tools/ParallelRun.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "CGUIControls.h"
#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
const char* const g_szLuminance = "sl_Brightness";
const char* const g_szColor = "sl_Color";
const char* const g_szDisplay = "l_Display";
// The processor's tile side, used for the view preview too.
constexpr int c_nViewTile = 500;

} // namespace

CNoiseReducer::CNoiseReducer(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

CNoiseReducer::~CNoiseReducer()
{
    {
        // Waits for a running prepare, preview or tile, since they use the profile under this
        // mutex.
        QMutexLocker locker(&m_mutex);
        freeProfile(&m_pProfile);
    }
    qDebug() << "denoiser deleted";
}

QString CNoiseReducer::name()
{
    return tr("Подавление шума");
}

QIODevice* CNoiseReducer::uiFile()
{
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/nr.ui"));
    }
    return m_pUiFile.get();
}

// Moves the frame back inside the picture without resizing it; the caller holds m_oValuesLock. In
// a picture 1000 wide, a frame 150 wide at 900 would end at 1050 and is moved to 850. A frame
// larger than the picture would not fit: the right and bottom steps come last and would push its
// left or top edge below 0.
void CNoiseReducer::clampFrame(QRectF& frame) const
{
    if (frame.left() < 0)
        frame.moveLeft(0);
    if (frame.top() < 0)
        frame.moveTop(0);
    if (frame.right() > m_szImage.width())
        frame.moveRight(m_szImage.width());
    if (frame.bottom() > m_szImage.height())
        frame.moveBottom(m_szImage.height());
}

bool CNoiseReducer::setupGUI()
{
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    {
        QMutexLocker locker(&m_oValuesLock);
        if (lstImages.isEmpty() || lstImages.first().isEmpty())
            ASSERT(0);
        else
        {
            TIfaceContainer<CImageItem> first = lstImages.first();
            m_szImage = first->size();
        }
        m_bFrameMoved.store(false);
        // The frame takes the label's width as its side in picture pixels, or 150 if there is no
        // label or it has no width yet. The limits below keep it within the picture's size, as
        // clampFrame needs.
        m_nFrameSize = m_pDisplay && m_pDisplay->width() != 0 ? m_pDisplay->width() : 150;
        m_rcPreview.setWidth(std::min(m_szImage.width(), m_nFrameSize));
        m_rcPreview.setHeight(std::min(m_szImage.height(), m_nFrameSize));
        if (m_szImage.isValid())
            m_rcPreview.moveCenter(QPointF(m_szImage.width() / 2, m_szImage.height() / 2));
        clampFrame(m_rcPreview);
    }
    // Sent after the block because setGUISettings reads the strengths through getters that lock
    // m_oValuesLock again; with a direct connection that would deadlock inside it.
    emit signal_WantSetupControll(QLatin1String(g_szLuminance));
    emit signal_WantSetupControll(QLatin1String(g_szColor));
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    return true;
}

void CNoiseReducer::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (strName == QLatin1String(g_szDisplay))
        CGUIControls::setupLabel(pControl, panelSample());
    else if (strName == QLatin1String(g_szLuminance))
        CGUIControls::setupSlider(pControl, qRound(luminance() * 100));
    else if (strName == QLatin1String(g_szColor))
        CGUIControls::setupSlider(pControl, qRound(color() * 100));
}

bool CNoiseReducer::changeParam(QString strName, QVariant value)
{
    QMutexLocker locker(&m_oValuesLock);
    const bool bLuminance = strName == QLatin1String(g_szLuminance);
    if (!bLuminance && strName != QLatin1String(g_szColor))
        return false;
    double& fStrength = bLuminance ? m_dLuminance : m_dColor;
    const int v = value.toInt();
    // Compared in whole slider steps, so the echo of setGUISettings changes nothing. Rounding
    // matters here: a stored 0.29 times 100 gives slightly less than 29, which truncation would
    // turn into 28.
    if (v == qRound(fStrength * 100))
        return false;
    fStrength = v / 100.0;
    return true;
}

// The denoiser calls this through the pointer it is given, and true asks it to stop. Tiles of
// makePreview may report at the same time, so only the atomic flag and the signal are used.
bool CNoiseReducer::reportProgress(double dProgress)
{
    emit signal_Progress(dProgress);
    return m_bStop.load();
}

void CNoiseReducer::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    if (pPanel)
    {
        m_pWidget = pPanel;
        m_pDisplay = pPanel->findChild<QLabel*>(QLatin1String(g_szDisplay));
        m_pSliderB = pPanel->findChild<QSlider*>(QLatin1String(g_szLuminance));
        m_pSpinB = pPanel->findChild<QSpinBox*>(QStringLiteral("sp_Brightness"));
        m_pSliderC = pPanel->findChild<QSlider*>(QLatin1String(g_szColor));
        m_pSpinC = pPanel->findChild<QSpinBox*>(QStringLiteral("sp_Color"));
        return;
    }
    if (!m_pWidget)
        return;
    for (QObject* pChild : m_pWidget->findChildren<QObject*>())
        VERIFY(g_disconnect(this, nullptr, pChild, nullptr));
}

void CNoiseReducer::updateCursor(QGraphicsSceneMouseEvent* pEvent)
{
    QWidget* pWidget = pEvent ? pEvent->widget() : nullptr;
    if (!pWidget)
        return;
    const bool bInside = previewFrame().contains(pEvent->scenePos());
    pWidget->setCursor(
        CSettings::getInstance().cursor(bInside ? CSettings::SETTING_CURSOR_119 : CSettings::SETTING_CURSOR_114));
}

void CNoiseReducer::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    switch (id)
    {
    case QLM::RE_PAINT:
    {
        QPainter* pPainter = g_eventPointer<QPainter>(payload);
        QRectF frame;
        bool bShown = false;
        {
            // The frame is copied so that painting runs without the lock. Nothing is drawn until
            // setupGUI has stored a picture size.
            QMutexLocker locker(&m_oValuesLock);
            bShown = !m_szImage.isEmpty();
            frame = m_rcPreview;
        }
        if (bShown)
            drawPreviewFrame(pPainter, frame);
        break;
    }
    case QLM::RE_MOUSE_PRESS:
    {
        QGraphicsSceneMouseEvent* pEvent = g_eventPointer<QGraphicsSceneMouseEvent>(payload);
        if (!pEvent)
            break;
        QMutexLocker locker(&m_oValuesLock);
        if (!m_bDragging && m_rcPreview.contains(pEvent->scenePos()))
        {
            m_bDragging = true;
            m_ptPress = pEvent->scenePos();
        }
        break;
    }
    case QLM::RE_MOUSE_MOVE:
    {
        QGraphicsSceneMouseEvent* pEvent = g_eventPointer<QGraphicsSceneMouseEvent>(payload);
        if (!pEvent)
            break;
        bool bMoved = false;
        {
            QMutexLocker locker(&m_oValuesLock);
            if (m_bDragging)
            {
                // Moves by the step since the last event, not since the press: going from 100 to
                // 110 gives 10, then on to 115 gives 5. Without the update of m_ptPress below,
                // earlier steps would be added again.
                m_rcPreview.translate(pEvent->scenePos() - m_ptPress);
                clampFrame(m_rcPreview);
                m_ptPress = pEvent->scenePos();
                bMoved = true;
            }
        }
        if (bMoved)
            emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
        else
            updateCursor(pEvent);
        break;
    }
    case QLM::RE_MOUSE_RELEASE:
    {
        QGraphicsSceneMouseEvent* pEvent = g_eventPointer<QGraphicsSceneMouseEvent>(payload);
        if (!pEvent)
            break;
        bool bWasDragging = false;
        {
            QMutexLocker locker(&m_oValuesLock);
            bWasDragging = m_bDragging;
            // No drag is active when the press was outside the frame; the frame is then centred on
            // the pointer, as far as clampFrame allows.
            if (!m_bDragging)
            {
                m_rcPreview.moveCenter(pEvent->scenePos());
                clampFrame(m_rcPreview);
            }
            m_bDragging = false;
        }
        if (!bWasDragging)
            updateCursor(pEvent);
        // Set before the signal, so that a makePreview that follows from it already sees the flag
        // and can reuse its cached view.
        m_bFrameMoved.store(true);
        emit signal_RemoteCommand(QLM::RC_PARAMS_CHANGED, QVariant());
        break;
    }
    default:
        break;
    }
}

int CNoiseReducer::prepare(CFIBitmap* pPicture)
{
    QMutexLocker locker(&m_mutex);
    if (!pPicture || pPicture->isEmpty())
    {
        ASSERT(pPicture && !pPicture->isEmpty());
        return 0;
    }
    double fLuminance = 0, fColor = 0;
    QRectF frame;
    {
        QMutexLocker values(&m_oValuesLock);
        fLuminance = m_dLuminance;
        fColor = m_dColor;
        frame = m_rcPreview;
    }
    const cv::Mat picture = pPicture->toMat();
    // Measured only while there is no profile, so later calls keep the first result. If the region
    // search fails or the estimate throws before a profile is set, the next prepare tries again.
    if (!m_pProfile)
    {
        std::vector<int> xs, ys, sides;
        int nCount = 0;
        const int nRet = findAnalysisRegion(picture, &xs, &ys, &sides, &nCount);
        ASSERT(nRet == 0);
        if (nRet == 0)
        {
            try
            {
                // Only the found region is cropped and converted, not the whole picture, so the
                // estimator is given position 0, 0 of the crop. The clip is needed because cv::Mat
                // throws on a region outside the picture.
                const cv::Rect square =
                    cv::Rect(xs[0], ys[0], sides[0], sides[0]) & cv::Rect(0, 0, picture.cols, picture.rows);
                cv::Mat bgr, ycrcb;
                if (picture.channels() == 4)
                    cv::cvtColor(picture(square), bgr, cv::COLOR_BGRA2BGR);
                else
                    bgr = picture(square).clone();
                cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
                CNoiseEstimator estimator;
                estimator.estimate(ycrcb, {0}, {0}, {square.width}, 1, &m_pProfile);
            }
            catch (const cv::Exception& e)
            {
                LOG(1, "CNoiseReducer::prepare: %s", e.what());
            }
        }
    }
    // After the YCrCb conversion channel 0 is luminance and the other two are colour. With the
    // sliders at 70 and 40, each level of channel 0 gets 0.7 and those of channels 1 and 2 get
    // 0.4, without measuring again.
    if (m_pProfile)
        for (int c = 0; c < 3; ++c)
            for (SNoiseLevel& level : m_pProfile[c].levels)
                level.blend = c == 0 ? fLuminance : fColor;
    // finish leaves the flag set, so it has to be cleared before new work, or the denoiser would
    // be told to stop at its first progress step.
    m_bStop.store(false);
    if (isPreviewMode())
    {
        // A reduced bitmap smaller than the picture clips the frame instead of reading past it.
        const QRect whole = frame.toRect() & QRect(QPoint(0, 0), pPicture->size());
        QImage sample = whole.isEmpty() ? QImage() : pPicture->toQImage(false).copy(whole);
        if (m_pProfile && !sample.isNull())
        {
            QElapsedTimer timer;
            timer.start();
            CNoiseEstimator estimator;
            // Only sample is kept afterwards, so target has to refer to its pixels. The picture is
            // read at whole but the result is written from 0, 0, since sample holds just that
            // part.
            cv::Mat target = CFIBitmap::qImageToMat(&sample);
            estimator.denoiseRect(picture, whole, target, QRect(QPoint(0, 0), whole.size()), c_nMargin, m_pProfile,
                                  this);
            qDebug() << "Preview done " << fLuminance << " in " << timer.elapsed() << " msec";
        }
        {
            QMutexLocker values(&m_oValuesLock);
            m_imgPreview = sample;
        }
        emit signal_WantSetupControll(QLatin1String(g_szDisplay));
    }
    ASSERT(m_pProfile);
    return 0;
}

void CNoiseReducer::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    QMutexLocker locker(&m_mutex);
    if (!m_pProfile || !pSource || !pDestination || pSource->isNull())
        return;
    if (g_bLogging)
        qDebug() << "CNoiseReducer::makePreview";
    const auto fuzzyEqual = [](const QRectF& a, const QRectF& b)
    {
        return qFuzzyCompare(a.x() + 1, b.x() + 1) && qFuzzyCompare(a.y() + 1, b.y() + 1) &&
               qFuzzyCompare(a.width() + 1, b.width() + 1) && qFuzzyCompare(a.height() + 1, b.height() + 1);
    };
    // The cached view is reused only after a frame release has set m_bFrameMoved, and only while
    // the visible rect and the target size are unchanged. The + 1 in fuzzyEqual lets coordinates
    // of 0 compare properly.
    if (fuzzyEqual(rect, m_rcLastView) && m_bFrameMoved.load() && !m_imgCachedView.isNull() &&
        m_imgCachedView.size() == pDestination->size())
    {
        m_bFrameMoved.store(false);
        *pDestination = m_imgCachedView.copy();
        return;
    }
    m_bFrameMoved.store(false);
    m_rcLastView = rect;
    SPreviewImages images;
    if (!g_previewImages(pSource, pDestination, &images))
        return;
    // One call per tile of the processor's size on the shared pool, each with its own scratch: the view
    // is ready in about one tile's time instead of all of them in a row, and equals one whole call.
    std::vector<QRect> vecTiles;
    // A view of 1200 by 700 gives columns at 0, 500 and 1000 and rows at 0 and 500: six tiles, the
    // last one cut to 200 by 200. The tiles do not overlap, so each call has its own part of the
    // destination.
    for (int y = 0; y < images.source.height(); y += c_nViewTile)
        for (int x = 0; x < images.source.width(); x += c_nViewTile)
            vecTiles.push_back(QRect(x, y, c_nViewTile, c_nViewTile) & images.source.rect());
    g_runInParallel(int(vecTiles.size()),
                    [&](int nTile)
                    {
                        const QRect& tile = vecTiles[size_t(nTile)];
                        CNoiseEstimator estimator;
                        estimator.denoiseRect(images.src, tile, images.dst, tile, c_nMargin, m_pProfile, this);
                    });
    m_imgCachedView = pDestination->copy();
    m_nComputed.fetch_add(1);
}

QLM::RESULTS CNoiseReducer::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    if (isPreviewMode())
        return QLM::REZ_OK;
    // Held for the whole rectangle, so calls on the same filter object run one after another.
    QMutexLocker locker(&m_mutex);
    if (!m_pProfile || !pSource || !pDestination)
        return QLM::REZ_OK;
    emit signal_Progress(0);
    QElapsedTimer timer;
    timer.start();
    const cv::Mat src = pSource->toMat();
    cv::Mat dst = pDestination->toMat();
    qDebug() << " convertion time " << timer.elapsed();
    timer.restart();
    CNoiseEstimator estimator;
    estimator.denoiseRect(src, rect, dst, rect, c_nMargin, m_pProfile, this);
    qDebug() << "Denoised Rect " << rect << " in " << timer.elapsed() << " msec";
    emit signal_Progress(1);
    return QLM::REZ_OK;
}

QRectF CNoiseReducer::previewFrame() const
{
    QMutexLocker locker(&m_oValuesLock);
    return m_rcPreview;
}

double CNoiseReducer::luminance() const
{
    QMutexLocker locker(&m_oValuesLock);
    return m_dLuminance;
}

double CNoiseReducer::color() const
{
    QMutexLocker locker(&m_oValuesLock);
    return m_dColor;
}

// Takes the mutex that a denoise holds, so the call can block until that work ends.
bool CNoiseReducer::hasProfile()
{
    QMutexLocker locker(&m_mutex);
    return m_pProfile != nullptr;
}

// The pointer leads into the filter's own profile, so it must not be used after the filter is
// deleted.
const SNoiseLevel* CNoiseReducer::profileLevel(int nChannel, int nLevel) const
{
    if (!m_pProfile || nChannel < 0 || nChannel > 2 || nLevel < 0 || nLevel > 2)
        return nullptr;
    return &m_pProfile[nChannel].levels[nLevel];
}

QImage CNoiseReducer::panelSample() const
{
    QMutexLocker locker(&m_oValuesLock);
    return m_imgPreview;
}
