#include "CViewScene.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionGraphicsItem>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "CGuiTools.h"
#include "CNavigatorView.h"
#include "CToolButton.h"
#include "Filters/CAbstractImageFilter.h"
#include "List/CImageViewer.h"
#include "PointerState.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace VIEWER
{
namespace
{
const double HALF_PI = 1.5707963267948966;
const double ZOOM_STEP = 0.02;
const int ANIMATION_INTERVAL = 30;
const QPointF NO_ANCHOR(-1, -1);

// Both normalised, then left + 1, top + 1, width and height compared fuzzily (the + 1 keeps a 0 edge
// comparable).
bool fuzzyEqualRects(QRectF a, QRectF b)
{
    a = a.normalized();
    b = b.normalized();
    return qFuzzyCompare(a.left() + 1, b.left() + 1) && qFuzzyCompare(a.top() + 1, b.top() + 1) &&
           qFuzzyCompare(a.width() + 1, b.width() + 1) && qFuzzyCompare(a.height() + 1, b.height() + 1);
}

// No pixel of a row of 32-bit pixels with alpha is translucent. Read in runs of a fixed length, which the
// compiler turns into vector code: the capture and the preview of every slider move are read so.
bool allOpaque(const QRgb* pLine, int nWidth)
{
    constexpr int nRun = 16;
    QRgb nAll = 0xFF000000u;
    int x = 0;
    for (; x + nRun <= nWidth; x += nRun)
    {
        QRgb nRunAll = 0xFFFFFFFFu;
        for (int k = 0; k < nRun; ++k)
            nRunAll &= pLine[x + k];
        nAll &= nRunAll;
    }
    for (; x < nWidth; ++x)
        nAll &= pLine[x];
    return (nAll & 0xFF000000u) == 0xFF000000u;
}

bool allOpaque(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        if (!allOpaque(reinterpret_cast<const QRgb*>(img.constScanLine(y)), img.width()))
            return false;
    return true;
}

// The same pixels read as an opaque picture when none of them is translucent (a filter's preview of a
// camera picture always is): drawn so they are copied, not blended. The header shares the pixels of
// img, which must outlive it unchanged. Null when some pixel is translucent.
QImage opaqueView(const QImage& img)
{
    if (img.isNull() || !img.hasAlphaChannel())
        return img;
    if ((img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_ARGB32_Premultiplied) ||
        !allOpaque(img))
        return QImage();
    return QImage(img.constBits(), img.width(), img.height(), img.bytesPerLine(), QImage::Format_RGB32);
}

// r with each edge that lies on a whole pixel (but for rounding) put exactly there: a preview of the
// picture's own pixels is then copied to its place, not resampled.
QRectF onWholePixels(const QRectF& r)
{
    const auto snap = [](double v)
    {
        const double n = std::round(v);
        return std::abs(v - n) < 1e-6 ? n : v;
    };
    return QRectF(QPointF(snap(r.left()), snap(r.top())), QPointF(snap(r.right()), snap(r.bottom())));
}

// The viewport's pixels r covers whole.
QRect wholePixels(const QRectF& r)
{
    return QRect(QPoint(int(std::ceil(r.left())), int(std::ceil(r.top()))),
                 QPoint(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1));
}

// The eight shadow pieces: top, bottom, left, right, top left, top right, bottom left, bottom right; loaded
// once for the process's life.
const QList<QPixmap>& shadowPieces()
{
    static const QList<QPixmap> s_lst = []
    {
        QList<QPixmap> lst;
        for (int n = CSettings::IMG_VIEWER_SHADOW_TOP; n <= CSettings::IMG_VIEWER_SHADOW_BOTTOM_RIGHT; ++n)
            lst << CSettings::getInstance().pixmap(CSettings::IMAGE_ID(n));
        return lst;
    }();
    return s_lst;
}
} // namespace

// ---- CScene ----------------------------------------------------------------------------------------------

CScene::CScene(QObject* parent) : QGraphicsScene(parent)
{
    g_registerFilterMetaTypes();
    VERIFY(g_connect(this, SIGNAL(sceneRectChanged(const QRectF&)), this, SLOT(slot_rectChanged(QRectF))));
}

CScene::~CScene()
{
    delete m_pCurrentViewer;
    m_pCurrentViewer = nullptr;
}

bool CScene::setupImage(ImageItemContainer& img, QObject* pGLFrame)
{
    if (m_pCurrentViewer)
    {
        CImageViewer* pOld = m_pCurrentViewer;
        m_pCurrentViewer = nullptr;
        removeItem(pOld);
        // An OpenGL frame drops its texture of the picture on this.
        pOld->slot_ClearInternalImage();
        delete pOld;
    }
    bool bResult = false;
    if (!img.isEmpty())
    {
        m_pCurrentViewer = new CImageViewer(img, nullptr, QLM::THUMB_VIEWER, nullptr);
        m_pCurrentViewer->setCellRect(sceneRect(), 0);
        addItem(m_pCurrentViewer);
        if (pGLFrame)
            VERIFY(g_connect(m_pCurrentViewer, SIGNAL(signal_InternalImageCleared(QImage)), pGLFrame,
                             SLOT(slot_RemoveGLTexture(QImage))));
        bResult = true;
    }
    else
        // Without a picture the scene has no extent: a null rectangle follows the (absent) items.
        setSceneRect(QRectF());
    m_bZoomed = false;
    return bResult;
}

void CScene::zoom(bool bForce)
{
    if (m_bZoomed && !bForce)
        return;
    const QSize sz = imageSize();
    if (sz == QSize(-1, -1) || sz.isEmpty())
    {
        ASSERT(0);
        return;
    }
    setSceneRect(0, 0, sz.width(), sz.height());
    m_bZoomed = true;
}

QSize CScene::imageSize() const
{
    return m_pCurrentViewer ? m_pCurrentViewer->originalImageSize() : QSize(-1, -1);
}

ImageItemContainer CScene::currentImage() const
{
    return m_pCurrentViewer ? m_pCurrentViewer->image() : ImageItemContainer();
}

void CScene::slot_rectChanged(QRectF rect)
{
    if (!m_pCurrentViewer)
        return;
    if (g_logLevel > 0)
    {
        const QSize szImg = imageSize();
        const QRectF rcScene = rect;
        if (szImg.height() > 0 && rcScene.height() > 0)
            ASSERT(qRound(szImg.width() / (qreal)szImg.height() * 1000) ==
                   qRound(rcScene.width() / (qreal)rcScene.height() * 1000));
    }
    m_pCurrentViewer->setCellRect(rect, 0);
}

void CScene::keyPressEvent(QKeyEvent* event)
{
    QGraphicsScene::keyPressEvent(event);
    emit signal_RemoteEvent(QLM::RE_KEY_PRESS, QVariant::fromValue(event));
}

void CScene::keyReleaseEvent(QKeyEvent* event)
{
    QGraphicsScene::keyReleaseEvent(event);
    emit signal_RemoteEvent(QLM::RE_KEY_RELEASE, QVariant::fromValue(event));
}

// The item gets no mouse events: the filter decides, and an event it leaves unaccepted lets the view drag.
void CScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    emit signal_RemoteEvent(QLM::RE_MOUSE_PRESS, QVariant::fromValue(event));
}

void CScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    emit signal_RemoteEvent(QLM::RE_MOUSE_MOVE, QVariant::fromValue(event));
}

void CScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    emit signal_RemoteEvent(QLM::RE_MOUSE_RELEASE, QVariant::fromValue(event));
}

// ---- CMainView: construction and the picture -------------------------------------------------------------

CMainView::CMainView(QWidget* parent) : QGraphicsView(parent)
{
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    m_pScene = new CScene(this);
    setScene(m_pScene);
    VERIFY(g_connect(this, SIGNAL(_signal_viewChanged()), this, SLOT(_slot_emitViewChanged()), Qt::QueuedConnection));
    // The preview is this view's own drawing: its area is repainted here, not in every view of the scene
    // (the navigator would paint the whole picture again, unchanged).
    VERIFY(g_connect(this, SIGNAL(signal_QueuedSceneUpdate(QRectF)), this, SLOT(repaintSceneRect(QRectF)),
                     Qt::QueuedConnection));
}

CMainView::~CMainView()
{
    QMutexLocker lock(&m_mutex);
    m_pScene = nullptr;
}

bool CMainView::setupImage(ImageItemContainer& img, QObject* pGLFrame)
{
    if (g_logLevel > 0)
        ASSERT(!img.isEmpty());
    emit signal_imageReset(img);
    const ImageItemContainer old = m_pScene->currentImage();
    if (old.getIface() != img.getIface())
    {
        if (!old.isEmpty())
            VERIFY(g_disconnect(old.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_itemUpdated())));
        if (!img.isEmpty())
            VERIFY(g_connect(img.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_itemUpdated()),
                             Qt::QueuedConnection));
        if (m_pTimer)
        {
            m_pTimer->stop();
            m_pTimer->deleteLater();
            m_pTimer = nullptr;
        }
        // A pending target belongs to the old picture: the next step starts from the new one's zoom.
        m_fTargetRatio = -1.0;
        emit signal_itemReseted();
    }
    m_bFitFull = false;
    const bool bResult = m_pScene->setupImage(img, pGLFrame);
    scale(-1.0, false);
    if (bResult)
    {
        if (m_bEditorMode || !_setting("subprop_fit_full"))
        {
            m_pScene->zoom(false);
            _zoomFit(true);
        }
        else
            _fitNotZoomedScene();
    }
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_bPreviewShown = false;
    _setPreview(QImage());
    // A shown view starts the decode now, at the size the fitted picture takes on the screen, not at the
    // first paint; a hidden one has no size of its own yet, and its first paint asks.
    if (bResult && isVisible())
        _requestFittedImage();
    return bResult;
}

void CMainView::enableNavigator(QObject* pobj)
{
    CNavigatorView* pNavigator = new CNavigatorView(pobj != nullptr, m_pScene, this, Qt::AlignBottom | Qt::AlignRight);
    if (pobj)
        VERIFY(g_connect(pobj, SIGNAL(signal_showAutohidedBars(bool)), pNavigator,
                         SLOT(slot_otherPanelsVisibility(bool))));
    VERIFY(g_connect(pNavigator, SIGNAL(signal_frameMoved(const QRectF&)), this,
                     SLOT(slot_navigatorFrameMoved(const QRectF&))));
    VERIFY(g_connect(this, SIGNAL(signal_viewChanged(const QRectF&)), pNavigator,
                     SLOT(slot_viewRectChanged(const QRectF&))));
    VERIFY(g_connect(this, SIGNAL(signal_itemReseted()), pNavigator, SLOT(slot_imageReseted())));
    // A navigator made after the first picture takes the picture's scale at once.
    if (!m_pScene->sceneRect().isEmpty())
        pNavigator->slot_sceneRectChanged(m_pScene->sceneRect());
    new GUITOOLS::CShowFadeEffectFilter(pNavigator);
}

void CMainView::setEditorMode()
{
    m_bEditorMode = true;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void CMainView::setZoomEnabled(bool bEnabled)
{
    if (m_bZoomEnabled == bEnabled)
        return;
    m_bZoomEnabled = bEnabled;
    emit signal_zoomEnabled(bEnabled);
}

void CMainView::setDragDisabled(bool bDisabled)
{
    if (m_bNoDrag == bDisabled)
        return;
    m_bNoDrag = bDisabled;
    _updateDragMode();
}

void CMainView::setAngle(double fAngle, const QPointF& ptCenter)
{
    m_fAngle = fAngle;
    m_ptRotCenter = ptCenter;
    if (m_bFitted)
        _zoomFit(true);
    else
        scale(m_fZoom, false);
}

bool CMainView::_setting(const char* pszKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_WND_VIEWER, QLatin1String(pszKey)).toBool();
}

// ---- The zoom scale --------------------------------------------------------------------------------------

double CMainView::minZoom(const QSize& szImage)
{
    return std::min(1.0, g_calcZoom(QSize(10, 10), QSizeF(szImage), 0));
}

double CMainView::zoomOfRatio(double r, const QSize& szImage)
{
    const double fMin = minZoom(szImage);
    return fMin + (MAXZOOM - fMin) * (1.0 - std::cos(r * HALF_PI));
}

double CMainView::ratioOfZoom(double f, const QSize& szImage)
{
    const double fMin = minZoom(szImage);
    const double x = std::clamp((f - fMin) / (MAXZOOM - fMin), 0.0, 1.0);
    return std::acos(1.0 - x) / HALF_PI;
}

double CMainView::_zoomToRatio(double f, const QSize&) const
{
    // fMin always comes from the picture, whatever size a caller has in mind.
    const QSize sz = m_pScene ? m_pScene->imageSize() : QSize();
    if (!sz.isValid() || sz.isEmpty())
    {
        ASSERT(0);
        return 0.0;
    }
    return ratioOfZoom(f, sz);
}

double CMainView::_ratio(double f) const
{
    return _zoomToRatio(f, QSize());
}

// ---- Fitting ---------------------------------------------------------------------------------------------

int CMainView::_fitMode() const
{
    if (m_bEditorMode || m_bFitFull)
        return 0;
    if (_setting("subprop_fit_width"))
        return 1;
    if (_setting("subprop_fit_height"))
        return 2;
    return 0;
}

double CMainView::_fittedZoom() const
{
    LOG(1, "_fittedZoom1");
    if (!m_bEditorMode && !m_bFitFull && _setting("subprop_fit_100"))
        return 1.0;
    QTransform T;
    if (!qFuzzyIsNull(m_fAngle))
    {
        T.translate(m_ptRotCenter.x(), m_ptRotCenter.y());
        T.rotate(m_fAngle, Qt::ZAxis);
        T.translate(-m_ptRotCenter.x(), -m_ptRotCenter.y());
    }
    QSize A = viewport()->size();
    if (m_nFitMargin != 0)
        A -= QSize(m_nFitMargin, m_nFitMargin);
    const QSize szImage = m_pScene ? m_pScene->imageSize() : QSize();
    const QRectF rcTurned = T.mapRect(QRectF(0, 0, szImage.width(), szImage.height()));
    double f = std::min(MAXZOOM, g_calcZoom(A, rcTurned.size(), _fitMode()));
    if (!_setting("subprop_zoom_small") && !m_bFitFull)
        f = std::min(f, 1.0);
    return f;
}

void CMainView::_zoomFit(bool bImmediate)
{
    m_bFitted = true;
    _zoom(_ratio(_fittedZoom()), NO_ANCHOR, bImmediate);
}

void CMainView::_fitNotZoomedScene()
{
    if (!m_pScene || m_pScene->zoomed())
    {
        ASSERT(0);
        return;
    }
    const bool bZoomSmall = _setting("subprop_zoom_small");
    const QSize S = m_pScene->imageSize();
    if (!S.isValid() || S.isEmpty())
    {
        ASSERT(0);
        return;
    }
    double f = std::min(MAXZOOM, g_calcZoom(viewport()->size(), QSizeF(S), _fitMode()));
    if (!bZoomSmall)
        f = std::min(f, 1.0);
    m_pScene->setSceneRect(0, 0, S.width() * f, S.height() * f);
    centerOn(m_pScene->sceneRect().center());
    emit _signal_viewChanged();
    m_bFitted = true;
}

// ---- Zooming ---------------------------------------------------------------------------------------------

double CMainView::_currentZoom()
{
    if (m_pScene && !m_pScene->zoomed())
        _zoomRefresh();
    if (g_logLevel > 0)
        ASSERT(m_pScene && m_pScene->zoomed());
    return m_fZoom;
}

void CMainView::_zoomRefresh()
{
    if (!m_pScene)
    {
        ASSERT(0);
        return;
    }
    const QSize szImage = m_pScene->imageSize();
    if (!szImage.isValid() || szImage.isEmpty())
    {
        ASSERT(0);
        return;
    }
    const QRectF rcOld = m_pScene->sceneRect();
    // The picture point at the exact centre, in the old rectangle's coordinates; it stays at the centre.
    const QPointF ptViewCentre(viewport()->width() / 2.0, viewport()->height() / 2.0);
    const QPointF ptOldCentre = viewportTransform().inverted().map(ptViewCentre);
    m_pScene->zoom(true);
    const QRectF rcNew = m_pScene->sceneRect();
    // From the square of the larger side: the factor is then the old presentation's whatever the fit mode.
    const double dSide = std::max(rcOld.width(), rcOld.height());
    const double f = g_calcZoom(QSizeF(dSide, dSide), QSizeF(rcNew.size()), 0) * m_fZoom;
    QPointF c = ptOldCentre;
    // A rectangle of another size: the same picture point is placed at the centre again (whole-pixel scrolls
    // only once). The same size leaves everything where it is.
    if (rcOld.size() != rcNew.size() && rcOld.width() > 0 && rcOld.height() > 0)
    {
        c = QPointF(ptOldCentre.x() * rcNew.width() / rcOld.width(), ptOldCentre.y() * rcNew.height() / rcOld.height());
        centerOn(c);
    }
    _zoomReal(_ratio(f), c, false);
}

void CMainView::_zoom(double r, const QPointF& ptAnchor, bool bImmediate)
{
    r = std::clamp(r, 0.0, 1.0);
    // The current factor first: a fitted picture is converted, and the centre is then a zoomed scene point.
    const double cur = _ratio(_currentZoom());
    const QPointF V = mapToScene(viewport()->rect().center());
    const QPointF anchor = ptAnchor == NO_ANCHOR ? V : ptAnchor;
    const bool bTurned = !qFuzzyIsNull(m_fAngle);
    if (qFuzzyCompare(r + 1, cur + 1) && anchor == V && !bTurned)
        return;
    if (!bImmediate && !bTurned)
    {
        if (!m_pTimer)
        {
            m_pTimer = new QTimer(this);
            VERIFY(g_connect(m_pTimer, SIGNAL(timeout()), this, SLOT(_slot_doAnimationZoom())));
            setRenderHint(QPainter::SmoothPixmapTransform, false);
            m_pTimer->setInterval(ANIMATION_INTERVAL);
            m_pTimer->start();
        }
        if (anchor != m_ptZoomAnchor || m_fTargetRatio < 0)
            m_ptZoomAnchorViewport = viewportTransform().map(anchor);
        m_ptZoomAnchor = anchor;
        m_fTargetRatio = r;
        setPreviewImage(QImage(), QRectF());
        return;
    }
    _zoomReal(r, anchor, false);
}

void CMainView::_slot_doAnimationZoom()
{
    auto dropTimer = [this]
    {
        if (!m_pTimer)
            return;
        // The timer is delivering this very timeout: it goes on a later pass (it lives on the GUI thread).
        m_pTimer->stop();
        m_pTimer->deleteLater();
        m_pTimer = nullptr;
    };
    if (m_fTargetRatio < 0)
    {
        dropTimer();
        return;
    }
    const double target = std::clamp(m_fTargetRatio, 0.0, 1.0);
    m_fTargetRatio = target;
    const double cur = _ratio(_currentZoom());
    const double step = (target - cur) / 3;
    if (std::fabs(step) < 0.0001)
    {
        dropTimer();
        setRenderHint(QPainter::SmoothPixmapTransform, true);
        _zoomReal(target, m_ptZoomAnchor, false, &m_ptZoomAnchorViewport);
        m_fTargetRatio = -1.0;
        m_bPreviewShown = !m_imgPreview.isNull();
        return;
    }
    _zoomReal(cur + step, m_ptZoomAnchor, true, &m_ptZoomAnchorViewport);
    emit _signal_viewChanged();
}

void CMainView::_zoomReal(double r, const QPointF& ptScene, bool bAnimationStep, const QPointF* pptViewport)
{
    if (g_logLevel > 0)
    {
        const QPointF ptSceneCenter = ptScene;
        ASSERT(ptSceneCenter != QPointF(-1, -1));
    }
    if (r < 0.001)
        r = 0;
    r = std::clamp(r, 0.0, 1.0);
    const QSize szImage = m_pScene ? m_pScene->imageSize() : QSize();
    if (!szImage.isValid() || szImage.isEmpty())
    {
        ASSERT(0);
        return;
    }
    const double fMin = minZoom(szImage);
    const double fZoom = zoomOfRatio(r, szImage);
    if (g_logLevel > 0)
        ASSERT(fZoom >= fMin && fZoom <= MAXZOOM);
    // An animation keeps the anchor at its first place: measured anew at each tick, the whole-pixel scrolls
    // would let it drift by up to a pixel per tick.
    const QPointF b = pptViewport ? *pptViewport : viewportTransform().map(ptScene);
    m_pScene->zoom(false);
    scale(fZoom, bAnimationStep);
    if (ptScene.x() < 0 || ptScene.y() < 0)
        return;
    const QPointF d = viewportTransform().map(ptScene) - b;
    QScrollBar* pV = verticalScrollBar();
    QScrollBar* pH = horizontalScrollBar();
    if (!pV || !pH)
    {
        ASSERT(0);
        return;
    }
    pV->setValue(pV->value() + qRound(d.y()));
    pH->setValue(pH->value() + qRound(d.x()));
}

void CMainView::scale(double fZoom, bool bAnimationStep)
{
    if (fZoom < 0)
    {
        resetTransform();
        m_fZoom = 1.0;
        m_fAngle = 0.0;
    }
    else
    {
        // 100 % comes back from the cosine scale a rounding error away from 1: exactly 1 keeps the
        // transform a translation, whose paints and captures copy pixels instead of filtering every one.
        if (std::fabs(fZoom - 1.0) < 1e-9)
            fZoom = 1.0;
        m_fZoom = fZoom;
        LOG(1, "CMainView::scale() m_fAngle = %f", m_fAngle);
        QTransform T;
        if (!qFuzzyIsNull(m_fAngle))
        {
            T.translate(m_ptRotCenter.x(), m_ptRotCenter.y());
            T.rotate(m_fAngle);
            T.translate(-m_ptRotCenter.x(), -m_ptRotCenter.y());
        }
        T.scale(fZoom, fZoom);
        setTransform(T);
    }
    emit signal_RemoteEvent(QLM::RE_TRANSFORM_CHANGED, QVariant::fromValue(transform()));
    if (!bAnimationStep)
        emit _signal_viewChanged();
}

void CMainView::_zoomIn(bool bIn, const QPointF& ptAnchor)
{
    m_bFitted = false;
    if (!m_bZoomEnabled)
    {
        ASSERT(0);
        return;
    }
    // Steps during an animation add up on its target, not on the momentary ratio.
    const double base = m_fTargetRatio > 0 ? m_fTargetRatio : _ratio(_currentZoom());
    _zoom(bIn ? base + ZOOM_STEP : base - ZOOM_STEP, ptAnchor, false);
}

void CMainView::slot_zoomIn()
{
    _zoomIn(true, NO_ANCHOR);
}

void CMainView::slot_zoomOut()
{
    _zoomIn(false, NO_ANCHOR);
}

void CMainView::slot_zoomFit()
{
    m_bFitFull = false;
    _zoomFit(false);
}

void CMainView::slot_zoomFitFull()
{
    m_bFitFull = true;
    _zoomFit(false);
}

void CMainView::slot_zoomReal()
{
    if (!m_bZoomEnabled)
    {
        ASSERT(0);
        return;
    }
    m_bFitted = false;
    _zoom(_ratio(1.0), NO_ANCHOR, false);
}

void CMainView::slot_zoom(int nValue)
{
    if (!m_bZoomEnabled)
    {
        ASSERT(0);
        return;
    }
    const QAbstractSlider* pSlider = qobject_cast<const QAbstractSlider*>(sender());
    if (!pSlider)
    {
        ASSERT(0);
        return;
    }
    m_bFitted = false;
    const int nRange = pSlider->maximum() - pSlider->minimum();
    const double r = nRange > 0 ? std::clamp(double(nValue - pSlider->minimum()) / nRange, 0.0, 1.0) : 0.0;
    _zoom(r, NO_ANCHOR, false);
}

void CMainView::wheelZoom(bool bIn, bool bAtCursor)
{
    QPointF anchor = NO_ANCHOR;
    if (bAtCursor)
    {
        // Through the landed pointer layer: the window system's position now, which tests put in place.
        const QPoint ptViewport = viewport()->mapFromGlobal(g_pointerState().ptGlobal);
        // In the zoomed presentation, where the steps work.
        _currentZoom();
        anchor = mapToScene(ptViewport);
    }
    _zoomIn(bIn, anchor);
}

void CMainView::slot_navigatorFrameMoved(QRectF rect)
{
    LOG(1, "slot_navigatorFrameMoved() %f %f %f %f", rect.x(), rect.y(), rect.width(), rect.height());
    if (rect.isEmpty())
        return;
    m_bFitted = false;
    const double f = g_calcZoom(QSizeF(size()), rect.size(), 0);
    _zoom(_ratio(f), QPointF(-2, -2), true);
    centerOn(rect.center());
}

// ---- The picture changed, the viewport, the visible part --------------------------------------------------

void CMainView::_slot_itemUpdated()
{
    LOG(1, "VIWER::CMainView::_slot_itemUpdated");
    if (!m_pScene)
    {
        ASSERT(0);
        return;
    }
    if (!m_pScene->zoomed())
        _fitNotZoomedScene();
    else if (m_bFitted)
    {
        m_pScene->zoom(true);
        _zoomFit(true);
    }
    else
        _zoomRefresh();
    if (!m_bPreviewLocked)
        setPreviewImage(QImage(), QRectF());
    emit signal_itemUpdated();
}

bool CMainView::viewportEvent(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::Resize:
    case QEvent::Show:
        if (m_pScene && !m_pScene->imageSize().isEmpty() && m_pScene->imageSize().isValid())
        {
            if (m_pScene->zoomed())
            {
                if (m_bFitted)
                    _zoomFit(true);
            }
            else
                _fitNotZoomedScene();
            if (m_bFitted)
                _requestFittedImage();
        }
        emit _signal_viewChanged();
        return QGraphicsView::viewportEvent(event);
    case QEvent::Wheel:
        // The frame decides between zooming and another picture.
        event->ignore();
        return true;
    default:
        return QGraphicsView::viewportEvent(event);
    }
}

void CMainView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    emit _signal_viewChanged();
}

void CMainView::_requestFittedImage()
{
    // Once the events at hand are through: a window that is shown and then sized at once (or sized in
    // steps) asks only for its last size.
    if (std::exchange(m_bFittedRequestPending, true))
        return;
    QMetaObject::invokeMethod(this, [this] { requestFittedImageNow(); }, Qt::QueuedConnection);
}

void CMainView::requestFittedImageNow()
{
    if (!std::exchange(m_bFittedRequestPending, false))
        return;
    CImageViewer* pViewer = m_bFitted && m_pScene ? m_pScene->currentViewer() : nullptr;
    if (!pViewer)
        return;
    const QSize asked = pViewer->requestShownImage(
        QStyleOptionGraphicsItem::levelOfDetailFromTransform(viewportTransform()) * viewport()->devicePixelRatioF());
    if (asked.isValid())
    {
        m_szFittedPicture = pViewer->originalImageSize();
        m_szFittedRequest = asked;
    }
}

QRectF CMainView::_visibleSceneRect() const
{
    return mapToScene(viewport()->rect()).boundingRect() & sceneRect();
}

QRectF CMainView::_widenedVisibleRect() const
{
    return mapToScene(viewport()->rect().adjusted(0, 0, 1, 1)).boundingRect() & sceneRect();
}

void CMainView::_slot_emitViewChanged()
{
    if (sceneRect().isEmpty())
        return;
    const QRectF V = _widenedVisibleRect();
    _updateDragMode();
    emit signal_viewChanged(V);
}

void CMainView::_updateDragMode()
{
    if (sceneRect().isEmpty())
        return;
    const bool bPart = _widenedVisibleRect() != sceneRect();
    setDragMode(bPart && !m_bNoDrag ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
}

void CMainView::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
}

void CMainView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bEditorMode && m_pScene && m_pScene->zoomed() && (event->buttons() & Qt::LeftButton) &&
        (renderHints() & QPainter::SmoothPixmapTransform))
    {
        LOG(1, "CMainView::mouseMoveEvent Turn off smoothing");
        setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    QGraphicsView::mouseMoveEvent(event);
}

void CMainView::mouseReleaseEvent(QMouseEvent* event)
{
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    QGraphicsView::mouseReleaseEvent(event);
}

// ---- Painting and the preview -----------------------------------------------------------------------------

void CMainView::paintEvent(QPaintEvent* event)
{
    // With an opaque background brush this paint covers every pixel it is given (the preview, or the brush
    // under the scene), and the viewport is marked so: Qt then leaves out its own fill of the viewport
    // before each paint, a whole viewport at every slider move. A brush made translucent since the last
    // paint finds that fill left out once, and it is made here as Qt makes it.
    QWidget* pViewport = viewport();
    const bool bCovers = backgroundBrush().isOpaque();
    if (pViewport->testAttribute(Qt::WA_OpaquePaintEvent) && !bCovers)
        _fillViewportBackground(event->region());
    const bool bPreview = m_bPreviewShown && !m_imgPreview.isNull() && m_imgPreview.size() == _previewSize() &&
                          fuzzyEqualRects(_visibleSceneRect(), m_rcPreview);
    // An opaque preview over all that is to be painted hides the scene: drawing it underneath would only
    // double the paint of every slider move.
    const bool bHidden =
        bPreview && !m_imgPreviewOpaque.isNull() && (event->region() - QRegion(wholePixels(m_rcPreviewTarget))).isEmpty();
    if (!bHidden)
        QGraphicsView::paintEvent(event);
    if (bPreview)
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QImage& shown = m_imgPreviewOpaque.isNull() ? m_imgPreview : m_imgPreviewOpaque;
        // A region of several rectangles (the navigator over the view left out of it) makes the raster
        // engine blend a clipped picture span by span instead of copying its rows: a preview that lies on
        // whole pixels at its own size is drawn once into each rectangle, the same pixels.
        const QRectF& T = m_rcPreviewTarget;
        const bool bUnscaled =
            T.size() == QSizeF(shown.size()) && T.left() == std::floor(T.left()) && T.top() == std::floor(T.top());
        if (bUnscaled && event->region().rectCount() > 1)
            for (const QRect& r : event->region())
            {
                painter.setClipRect(r);
                painter.drawImage(T, shown);
            }
        else
            painter.drawImage(T, shown);
    }
    {
        QPainter painter(viewport());
        painter.setRenderHints(renderHints());
        painter.setWorldTransform(viewportTransform());
        emit signal_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
        painter.end();
    }
    _paintShadow();
    if (pViewport->testAttribute(Qt::WA_OpaquePaintEvent) != bCovers)
        pViewport->setAttribute(Qt::WA_OpaquePaintEvent, bCovers);
}

void CMainView::_fillViewportBackground(const QRegion& region)
{
    QWidget* pViewport = viewport();
    QPainter painter(pViewport);
    if (pViewport->autoFillBackground())
    {
        const QBrush brush = pViewport->palette().brush(pViewport->backgroundRole());
        if (brush.style() == Qt::TexturePattern)
        {
            const QRect rect = region.boundingRect();
            painter.setClipRegion(region);
            painter.drawTiledPixmap(rect, brush.texture(), rect.topLeft());
        }
        else if (brush.gradient() && (brush.gradient()->coordinateMode() == QGradient::ObjectBoundingMode ||
                                      brush.gradient()->coordinateMode() == QGradient::ObjectMode))
        {
            painter.save();
            painter.setClipRegion(region);
            painter.fillRect(0, 0, pViewport->width(), pViewport->height(), brush);
            painter.restore();
        }
        else
            for (const QRect& rect : region)
                painter.fillRect(rect, brush);
    }
    if (pViewport->testAttribute(Qt::WA_StyledBackground))
    {
        painter.setClipRegion(region);
        QStyleOption option;
        option.initFrom(pViewport);
        pViewport->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, pViewport);
    }
}

void CMainView::_paintShadow()
{
    if (m_bEditorMode && !m_bDrawShadow)
        return;
    if (!m_pScene || transform().type() > QTransform::TxScale)
        return;
    ImageItemContainer img = m_pScene->currentImage();
    if (img.isEmpty() || img->cachedImage().isEmpty())
        return;
    const QList<QPixmap>& p = shadowPieces();
    const QPixmap& top = p.at(0);
    const QPixmap& bottom = p.at(1);
    const QPixmap& left = p.at(2);
    const QPixmap& right = p.at(3);
    const QPixmap& tl = p.at(4);
    const QPixmap& tr = p.at(5);
    const QPixmap& bl = p.at(6);
    const QPixmap& br = p.at(7);
    const QRectF rcScene = sceneRect();
    const QPointF ptTL = viewportTransform().map(rcScene.topLeft());
    const QPointF ptBR = viewportTransform().map(rcScene.bottomRight());
    const QRectF R(ptTL, ptBR);
    if (R.width() < tl.width() + tr.width() + 1 || R.height() < tl.height() + bl.height() + 1)
        return;
    QPainter painter(viewport());
    painter.setOpacity(0.5);
    painter.translate(int(R.left()) - left.width(), int(R.top()) - top.height());
    const int W = int(R.width()) + left.width() + right.width();
    const int H = int(R.height()) + top.height() + bottom.height();
    painter.drawPixmap(0, 0, tl);
    painter.drawPixmap(W - tr.width(), 0, tr);
    painter.drawPixmap(0, H - bl.height(), bl);
    painter.drawPixmap(W - br.width(), H - br.height(), br);
    painter.drawPixmap(QRect(0, tl.height(), left.width(), H - tl.height() - bl.height()), left);
    painter.drawPixmap(QRect(W - right.width(), tr.height(), right.width(), H - tr.height() - br.height()), right);
    painter.drawPixmap(QRect(tl.width(), 0, W - tl.width() - tr.width(), top.height()), top);
    painter.drawPixmap(QRect(bl.width(), H - bottom.height(), W - bl.width() - br.width(), bottom.height()), bottom);
}

QSize CMainView::_previewSize() const
{
    const QRectF V = _visibleSceneRect();
    const QRect P = mapFromScene(V).boundingRect();
    if (P.width() <= V.width() && P.height() <= V.height())
        return P.size();
    return QSize(qRound(V.width()), qRound(V.height()));
}

QImage CMainView::getPreviewImage(QRectF* pRect)
{
    QMutexLocker lock(&m_mutex);
    if (!m_pScene)
        return QImage();
    m_bPreviewShown = true;
    const QRectF V = _visibleSceneRect();
    if (V != m_rcPreview)
    {
        _setPreview(QImage());
        m_rcPreview = V;
    }
    if (pRect)
        *pRect = m_rcPreview;
    const QSize sz = _previewSize();
    // At the view's own resolution the preview goes back where it was rendered from. At the picture's (100 %
    // or closer) it covers exactly the place of its rectangle: the bounded integer rectangle holds the
    // corners' pixels too, a pixel larger, and every pixel of the preview would be resampled a little off
    // its place.
    const QRect rcBounded = mapFromScene(m_rcPreview).boundingRect();
    m_rcPreviewTarget =
        sz == rcBounded.size() ? QRectF(rcBounded) : onWholePixels(viewportTransform().mapRect(m_rcPreview));
    if (sz.isEmpty())
        return QImage();
    // The last capture's pixels again once nobody holds them any more: a new picture of a viewport's size
    // at every slider move costs more in fresh pages than its rendering. Rendered premultiplied, the
    // raster engine's own format (into straight alpha every drawn row is converted twice), then handed
    // over as the filters take it: opaque pixels read the same either way.
    QImage image;
    if (m_imgCapture.size() == sz && m_imgCapture.isDetached())
        image = std::exchange(m_imgCapture, QImage());
    else
        image = QImage(sz, QImage::Format_ARGB32_Premultiplied);
    m_bCaptureCopied = _copyCapture(image);
    if (!m_bCaptureCopied)
    {
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        m_pScene->render(&painter, QRectF(image.rect()), m_rcPreview, Qt::IgnoreAspectRatio);
        painter.end();
        if (allOpaque(image))
            image.reinterpretAsFormat(QImage::Format_ARGB32);
        else
            image.convertTo(QImage::Format_ARGB32);
    }
    m_imgCapture = image;
    return image;
}

bool CMainView::_copyCapture(QImage& image)
{
    // Only the picture's item draws: no brush of the scene, no other item, the item itself plain and placed
    // on whole pixels.
    if (m_pScene->backgroundBrush().style() != Qt::NoBrush || m_pScene->foregroundBrush().style() != Qt::NoBrush)
        return false;
    CImageViewer* pItem = m_pScene->currentViewer();
    if (!pItem || m_pScene->items().size() != 1 || !pItem->isVisible() || pItem->effectiveOpacity() != 1.0 ||
        pItem->graphicsEffect() || !pItem->childItems().isEmpty())
        return false;
    const QTransform toScene = pItem->sceneTransform();
    if (toScene.type() > QTransform::TxTranslate)
        return false;
    const QPointF ptOrigin = toScene.map(pItem->boundingRect().topLeft());
    const QImage picture = pItem->unscaledViewerImage();
    if (picture.isNull() || picture.depth() != 32 ||
        (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied &&
         picture.format() != QImage::Format_RGB32))
        return false;
    // The render maps the visible rectangle onto the capture by whole pixels only, and inside the picture.
    const QRectF& V = m_rcPreview;
    const QPointF ptAt = V.topLeft() - ptOrigin;
    if (QSizeF(image.size()) != V.size() || ptAt.x() != std::floor(ptAt.x()) || ptAt.y() != std::floor(ptAt.y()) ||
        !QRectF(QPointF(0, 0), QSizeF(picture.size())).contains(QRectF(ptAt, V.size())))
        return false;
    const int x0 = int(ptAt.x());
    const int y0 = int(ptAt.y());
    const int nWidth = image.width();
    image.reinterpretAsFormat(QImage::Format_ARGB32);
    // Each row is copied first and then read in the cache: read first, it would come from memory twice as
    // slowly as the copy streams it.
    for (int y = 0; y < image.height(); ++y)
    {
        QRgb* pTo = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::memcpy(pTo, reinterpret_cast<const QRgb*>(picture.constScanLine(y0 + y)) + x0,
                    size_t(nWidth) * sizeof(QRgb));
        if (!allOpaque(pTo, nWidth))
            return false;
    }
    return true;
}

void CMainView::slot_getPreviewImage(QImage* pImage, QRectF* pRect)
{
    if (pImage)
        *pImage = getPreviewImage(pRect);
}

void CMainView::setPreviewImage(QImage img, QRectF rect)
{
    if (m_bPreviewLocked)
        return;
    LOG(1, "CMainView::setPreviewImage");
    if (m_pTimer && m_fTargetRatio >= 0 && m_pScene && m_pScene->zoomed() &&
        !qFuzzyCompare(m_fTargetRatio + 1, _ratio(m_fZoom) + 1))
    {
        if (img.isNull())
            _setPreview(QImage());
        m_bPreviewShown = false;
        LOG(1, "Disable preview due zoom animation");
        return;
    }
    m_bPreviewShown = !img.isNull();
    if (m_bPreviewShown && rect != m_rcPreview)
    {
        // Made for an older visible area.
        if (rect.isNull())
            _setPreview(img);
        return;
    }
    _setPreview(img);
    emit signal_QueuedSceneUpdate(m_rcPreview);
}

void CMainView::repaintSceneRect(QRectF rect)
{
    if (rect.isNull())
    {
        viewport()->update();
        return;
    }
    if (rect.isEmpty())
        return;
    // Where the scene's own update reaches this view: the rectangle on the viewport, two pixels wider for
    // antialiased edges.
    viewport()->update(viewportTransform().mapRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void CMainView::_setPreview(const QImage& img)
{
    m_imgPreview = img;
    m_imgPreviewOpaque = opaqueView(std::as_const(m_imgPreview));
}

void CMainView::lockPreview(bool bLock)
{
    LOG(1, "CMainView::lockPreview  %d", int(bLock));
    if (bLock)
    {
        QRectF rect;
        const QImage img = getPreviewImage(&rect);
        setPreviewImage(img, rect);
        m_bPreviewLocked = true;
    }
    else
    {
        m_bPreviewLocked = false;
        setPreviewImage(QImage(), QRectF());
    }
}
} // namespace VIEWER
