/*
 * Carries a slide show from one picture to the next, either by sending frames to a renderer or by
 * painting the two picture items with QPainter. initFromLastEffect takes over what the replaced
 * effect can hand on, loads the textures and starts the ticks; each tick of slot_timeout turns
 * m_nStep into m_dProgress, from which the derived effects work out opacity, motion or a mask
 * frame. Steps up to m_nSteps are the running state, later ones the final state. The renderer has
 * one owner at a time: the new effect clears the pointer in the old one, whose destructor would
 * otherwise delete it.
 */
#include "SlideShowEffects.h"

#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "CToolButton.h"
#include "D3D9/CD3D9SlideShow.h"
#include "List/CImageViewer.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/CRuntimeRandom.h"

namespace SLIDESHOW
{
quint64 g_viewerImageId(CImageViewer* pViewer)
{
    return pViewer ? pViewer->imageId() : 0;
}

// ---- CEffect ----

CEffect::CEffect(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, bool bFixedLength, int nDuration,
                 QGraphicsItem* parent)
    : QObject(nullptr), QGraphicsItem(parent), m_timer(1000), m_pImgViewerPrev(pImgViewerPrev),
      m_pImgViewerNext(pImgViewerNext)
{
    ASSERT(pImgViewerNext);
    if (m_pImgViewerNext && !m_pImgViewerNext->image().isEmpty())
        VERIFY(connect(m_pImgViewerNext->image().getIface(), SIGNAL(signal_ItemUpdated()), this,
                       SLOT(slot_ImageChanged())));
    if (g_bLogging)
        qDebug() << "Create slide show effect prev image id=" << g_viewerImageId(m_pImgViewerPrev)
                 << " next image id=" << g_viewerImageId(m_pImgViewerNext);

    CSettings& settings = CSettings::getInstance();
    // The cap is half of the setting's seconds, in milliseconds: 4 gives 2000, so the fixed 3000
    // ms becomes 2000 ms, while 10 gives 5000 and leaves it alone.
    const int nMax = settings.value(CSettings::SETTING_EFFECT_46, QString()).toInt() * 1000 / 2;
    int nLen = bFixedLength ? 3000 : settings.value(CSettings::SETTING_EFFECT_47, QString()).toInt();
    if (nLen > nMax)
        nLen = nMax;
    // Applied after the cap, so an explicit duration may be longer than it.
    if (nDuration > 0)
        nLen = nDuration;
    m_timer.setDuration(nLen);
    VERIFY(connect(&m_timer, &CTimeLine::signal_valueChanged, this, &CEffect::_slot_timout));

    // Without a next item there is nothing to pass to: the effect counts as finished and never touches it.
    if (!m_pImgViewerNext || samePictures())
        m_dProgress = 1;
    else
        m_timer.start();
}

CEffect::~CEffect()
{
    // An item handed out by takeNextViewer is null by now and so survives the effect.
    if (m_pImgViewerPrev)
    {
        delete m_pImgViewerPrev;
        m_pImgViewerPrev = nullptr;
    }
    if (m_pImgViewerNext)
    {
        delete m_pImgViewerNext;
        m_pImgViewerNext = nullptr;
    }
}

bool CEffect::samePictures() const
{
    return g_viewerImageId(m_pImgViewerPrev) == g_viewerImageId(m_pImgViewerNext);
}

void CEffect::initFromLastEffect(CEffect*, int, QWidget*) {}

void CEffect::setPause(bool) {}

void CEffect::renderCurrentScene() {}

void CEffect::setRect(QRectF rect)
{
    // Qt needs this call before the bounding rectangle changes, and boundingRect is computed from
    // m_rect; without it the scene's index would keep the old area.
    prepareGeometryChange();
    m_rect = rect;
    setPos(m_rect.topLeft());
    if (m_pImgViewerPrev)
        _placeViewer(m_pImgViewerPrev);
    if (m_pImgViewerNext)
        _placeViewer(m_pImgViewerNext);
}

void CEffect::_placeViewer(CImageViewer* pViewer)
{
    // Fitted inside and centred: small pictures are enlarged to fill the view.
    const QSize s = pViewer->image().isEmpty() ? QSize() : pViewer->originalImageSize();
    const double z = g_calcZoom(m_rect.size(), QSizeF(s), 0);
    QRectF rc(0, 0, s.width() * z, s.height() * z);
    rc.moveCenter(m_rect.center());
    pViewer->setCellRect(rc, 0);
}

QRectF CEffect::boundingRect() const
{
    return QRectF(0, 0, m_rect.width(), m_rect.height());
}

void CEffect::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    if (!m_pImgViewerNext)
        return;
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The item is painted by a direct call, not by the scene, so its position has to be added here
    // and taken off again afterwards.
    pPainter->translate(m_pImgViewerNext->pos());
    m_pImgViewerNext->paint(pPainter, pOption, pWidget);
    pPainter->translate(-m_pImgViewerNext->pos());
}

CImageViewer* CEffect::takeNextViewer()
{
    // Has to be called before the effect is deleted, since the destructor deletes the item it
    // still holds. The other methods check for null because the effect may live on without it.
    CImageViewer* pViewer = m_pImgViewerNext;
    m_pImgViewerNext = nullptr;
    return pViewer;
}

void CEffect::_slot_timout(qreal x)
{
    m_dProgress = x;
    ++m_nStep;
    update();
}

void CEffect::slot_ImageChanged()
{
    if (g_bLogging)
        qDebug() << "CEffect::slot_ImageChanged() ";
    // While the time line runs, its own ticks repaint the item, and an accelerated effect shows
    // its frames through the renderer; only a resting painted effect needs the update.
    if (!m_timer.isRunning() && !isAccelerated())
        update();
}

// ---- CAcceleratedEffect ----

CAcceleratedEffect::CAcceleratedEffect(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, bool bFixedLength,
                                       int nDuration, QGraphicsItem* parent)
    : CEffect(pImgViewerPrev, pImgViewerNext, bFixedLength, nDuration, parent)
{
}

CAcceleratedEffect::~CAcceleratedEffect()
{
    // Null when another effect has taken the renderer over, so only the last owner deletes it.
    if (m_pRenderer)
    {
        delete m_pRenderer;
        m_pRenderer = nullptr;
    }
    m_PrevImage = nullptr;
    m_NextImage = nullptr;
}

TIfaceContainer<CFIBitmap> CAcceleratedEffect::_bitmapOf(CImageViewer* pViewer, const QSize& size)
{
    if (!pViewer || pViewer->image().isEmpty())
        return TIfaceContainer<CFIBitmap>();
    TIfaceContainer<CFIBitmap> bitmap = pViewer->image()->image(size, false);
    if (bitmap.isEmpty())
        bitmap = pViewer->image()->image(size, true);
    return bitmap;
}

void CAcceleratedEffect::initFromLastEffect(CEffect* pLast, int nDuration, QWidget* pWidget)
{
    if (g_bLogging)
        qDebug() << "CAcceleratedEffect::initFromLastEffect this = " << static_cast<void*>(this);
    // From here on the effect steps by itself.
    m_timer.stop();
    // Without a next item the effect counts as finished and never touches it.
    if (!m_pImgViewerNext || samePictures())
    {
        // Returning here leaves the renderer with pLast: this effect does not become accelerated,
        // and the renderer goes when pLast is deleted.
        m_dProgress = 1;
        return;
    }
    auto* pAccLast = dynamic_cast<CAcceleratedEffect*>(pLast);
    if (pWidget)
    {
        // For a moment both effects point to the same renderer; the old pointer is cleared below,
        // once the bitmaps and the flag have been read from pLast.
        if (pAccLast && pAccLast->m_pRenderer)
            m_pRenderer = pAccLast->m_pRenderer;
        m_pWidget = pWidget;
        const QSize size = pWidget->size();
        if (!m_pRenderer)
        {
            m_pRenderer = new CD3D9SlideShow();
            m_pRenderer->setClearColor(0);
            // A renderer that cannot start is dropped again, and the null pointer sends the effect
            // to the timer and QPainter path at the end of this method.
            if (!m_pRenderer->initialize(pWidget, unsigned(pWidget->width()), unsigned(pWidget->height())))
            {
                delete m_pRenderer;
                m_pRenderer = nullptr;
            }
            else
            {
                QFile shader(QStringLiteral(":/slideshow/ps.shader"));
                if (shader.open(QIODevice::ReadOnly))
                    m_pRenderer->setPixelShader(shader.readAll());
                m_PrevImage = _bitmapOf(m_pImgViewerPrev, size);
                m_NextImage = _bitmapOf(m_pImgViewerNext, size);
                // A new renderer holds no pictures yet, so both have to be loaded. The call is
                // virtual: the zoom places them by its own offsets.
                _loadTextures(true);
            }
        }
        else
        {
            // pAccLast is not null here: a fresh effect has no renderer of its own, so it can only
            // have come from pAccLast. This relies on the method being called once per effect.
            m_PrevImage = pAccLast->m_NextImage;
            m_bPrevLoadedAtCentre = pAccLast->m_bNextLoadedAtCentre;
            if (!m_pImgViewerNext->image().isEmpty())
                m_NextImage = m_pImgViewerNext->image()->image(size, false);
            if (m_NextImage.isEmpty() && g_bLogging)
                qDebug() << "CAcceleratedEffect::initFromLastEffect m_NextImage is empty!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
                            "!!!!!!";
            // A picture fitted to the surface reaches it in at least one direction. On 1920 x 1080
            // a bitmap of 1440 x 1080 passes, because its height is not smaller, while 800 x 600
            // is smaller both ways and is asked for again with the other flag.
            if (m_NextImage.isEmpty() || (m_NextImage->width() < size.width() && m_NextImage->height() < size.height()))
            {
                ASSERT(0);
                if (!m_pImgViewerNext->image().isEmpty())
                    m_NextImage = m_pImgViewerNext->image()->image(size, true);
            }
            _loadTextures(false);
        }
    }
    if (m_pRenderer)
    {
        // The renderer lives on in this effect: deleting the replaced one must leave it alone.
        if (pAccLast && pAccLast->m_pRenderer)
            pAccLast->m_pRenderer = nullptr;
        m_dProgress = 0;
        m_nStep = 0;
        // 25 steps for each second of duration: 3000 ms gives 75. The division drops the rest, so
        // less than 40 ms gives 0 steps, and slot_timeout then goes straight to the end.
        m_nSteps = nDuration * 25 / 1000;
        CAnimationTimer::follow(this, SLOT(slot_timeout()), true, m_bClockConnected);
        // Draws the first frame at once instead of waiting for a tick. It leaves m_nStep at 1,
        // while the progress is put back to 0 until the next tick computes it anew.
        slot_timeout();
        m_dProgress = 0;
        if (g_bLogging)
            qDebug() << "CAcceleratedEffect::initFromLastEffect " << nDuration;
        return;
    }
    m_dProgress = 0;
    m_nSteps = nDuration * 25 / 1000;
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(20);
    VERIFY(connect(m_pTimer, SIGNAL(timeout()), this, SLOT(slot_timeout())));
    m_pTimer->start();
}

void CAcceleratedEffect::slot_timeout()
{
    ++m_nStep;
    if (m_nSteps > 0)
    {
        // The final state is drawn again on every later tick: the progress stays at its end.
        m_dProgress = std::min(1.0, double(m_nStep) / m_nSteps);
    }
    else
    {
        ASSERT(0);
        m_dProgress = 1;
    }
    // The step equal to m_nSteps still counts as running, with the progress at 1; the final state
    // begins one tick later. renderCurrentScene splits the two at the same place.
    if (m_nStep <= m_nSteps)
    {
        if (m_pRenderer)
            renderRunningState();
        else
            update();
        return;
    }
    if (m_pRenderer)
    {
        renderFinalState();
        return;
    }
    // Only the painted mode gets here. It stops its timer at the end, whereas an accelerated
    // effect stays on the clock and goes on drawing its final state.
    m_dProgress = 1;
    _onFinished();
    if (m_pTimer)
        m_pTimer->stop();
}

void CAcceleratedEffect::setPause(bool bPause)
{
    // Repeated calls with the same value end here, so _onResume runs once for each real change
    // from paused to running.
    if (bPause == m_bPaused)
        return;
    m_bPaused = bPause;
    if (g_bLogging)
        qDebug() << "CAcceleratedEffect::setPause(" << bPause << ") this = " << static_cast<void*>(this);
    if (!m_pRenderer)
        return;
    if (bPause)
    {
        // The ticks are not stopped: the step is put on the last running one, so the next tick
        // goes over to the final state. Until then renderCurrentScene draws the running state at
        // progress 1.
        m_nStep = m_nSteps;
        m_dProgress = 1;
        m_pRenderer->setMask(nullptr, SD3D9SizeF{0, 0});
    }
    else
    {
        _onResume();
    }
}

void CAcceleratedEffect::renderCurrentScene()
{
    if (g_bLogging)
        qDebug() << "CAcceleratedEffect::renderCurrentScene this = " << static_cast<void*>(this);
    if (!m_pRenderer)
    {
        ASSERT(0);
        return;
    }
    // Redraws the present state without advancing the step, so it may be called between ticks
    // without shortening the transition.
    if (m_nStep > m_nSteps)
        renderFinalState();
    else
        renderRunningState();
}

bool CAcceleratedEffect::_addPicture(const TIfaceContainer<CFIBitmap>& bitmap, const SD3D9CoordXY& pos)
{
    if (!m_pRenderer)
        return false;
    // The pixels are read as 32-bit values, so a bitmap of another depth is treated like a missing
    // one: null pixels make addPicture answer false before it shifts anything.
    if (bitmap.isEmpty() || bitmap->bpp() != 32)
        return m_pRenderer->addPicture(nullptr, SD3D9SizeF{0, 0}, pos);
    return m_pRenderer->addPicture(reinterpret_cast<const quint32*>(bitmap->bits()),
                                   SD3D9SizeF{float(bitmap->width()), float(bitmap->height())}, pos);
}

bool CAcceleratedEffect::prepareFollowing(const TIfaceContainer<CFIBitmap>& bitmap)
{
    if (!m_pRenderer || bitmap.isEmpty() || bitmap->bpp() != 32 || !bitmap->bits())
        return false;
    // The container goes along to keep the pixels in place until the picture is used or dropped.
    // The work pays off only if the next effect adds the same bitmap, as the renderer matches by
    // pixel address and size.
    return m_pRenderer->preparePicture(reinterpret_cast<const quint32*>(bitmap->bits()),
                                       SD3D9SizeF{float(bitmap->width()), float(bitmap->height())},
                                       std::make_shared<TIfaceContainer<CFIBitmap>>(bitmap));
}

void CAcceleratedEffect::_loadTextures(bool bBoth)
{
    if (!m_pWidget || !m_pRenderer)
        return;
    // Adding the next picture alone shifts the held one into the previous place.
    if (bBoth || !m_bPrevLoadedAtCentre)
        _addPicture(m_PrevImage);
    // A failed load leaves the flag false, so the effect that takes over loads its previous
    // picture itself instead of relying on what the renderer holds.
    m_bNextLoadedAtCentre = _addPicture(m_NextImage);
}

// ---- CFade ----

CFade::CFade(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, QGraphicsItem* parent)
    : CAcceleratedEffect(pImgViewerPrev, pImgViewerNext, true, 0, parent)
{
}

void CFade::initFromLastEffect(CEffect* pLast, int, QWidget* pWidget)
{
    // The scene's interval is ignored: the length is the one the base constructor worked out.
    // Stopping the time line ends its ticks, but its duration is still read here.
    CAcceleratedEffect::initFromLastEffect(pLast, m_timer.duration(), pWidget);
}

void CFade::renderRunningState()
{
    // The two opacities add up to about 255, with fractions cut off: at progress 0.25 the previous
    // picture gets 191 and the next one 63.
    const double p = m_dProgress;
    m_pRenderer->render(SD3D9PictureState{0, 0, 1.0f, (unsigned char)(int)(255 * (1 - p))},
                        SD3D9PictureState{0, 0, 1.0f, (unsigned char)(int)(255 * p)});
}

void CFade::renderFinalState()
{
    m_pRenderer->render(SD3D9PictureState{0, 0, 1.0f, 0}, SD3D9PictureState{0, 0, 1.0f, 255});
}

void CFade::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    const double p = m_dProgress;
    // With a renderer, or at the end, the base class paints the next picture alone and opaque; the
    // blending below belongs to the painted mode.
    if (p > 0.999 || m_pRenderer)
    {
        CEffect::paint(pPainter, pOption, pWidget);
        return;
    }
    pPainter->setOpacity(1 - p);
    if (m_pImgViewerPrev && 1 - p > 0.01)
    {
        pPainter->translate(m_pImgViewerPrev->pos());
        m_pImgViewerPrev->paint(pPainter, pOption, pWidget);
        pPainter->translate(-m_pImgViewerPrev->pos());
    }
    pPainter->setOpacity(p);
    if (m_pImgViewerNext && p > 0.01)
    {
        pPainter->translate(m_pImgViewerNext->pos());
        m_pImgViewerNext->paint(pPainter, pOption, pWidget);
        pPainter->translate(-m_pImgViewerNext->pos());
    }
}

// ---- CZoomFade ----

CZoomFade::CZoomFade(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, int, QGraphicsItem* parent)
    : CAcceleratedEffect(pImgViewerPrev, pImgViewerNext, true, 0, parent)
{
    // The base constructor may have started the fixed-length time line. The zoom has its own
    // length and steps through slot_timeout, so those ticks are not wanted.
    if (m_pImgViewerNext)
        m_timer.stop();
}

void CZoomFade::zoomOfDraw(int d, double* pdZoomDelta, double* pdZoom)
{
    // Draw 0 gives t = 1, a delta of 0.3 and a zoom of 1.3; draw 30 gives 0 and 1; draw 59 gives
    // about -0.293 and 1.293. Apart from the middle draw the size of the delta is above 0.1, so
    // the motion stays visible. A positive delta shrinks towards 1, a negative one grows from 1.
    const int k = 30 - d;
    const double t = k / 30.0;
    // The sign of 0 is 0: the middle draw is a plain fade instead of a division by zero.
    const double dSign = t > 0 ? 1.0 : (t < 0 ? -1.0 : 0.0);
    *pdZoomDelta = 0.1 * dSign + 0.2 * t;
    *pdZoom = std::fabs(*pdZoomDelta) + 1;
}

void CZoomFade::initFromLastEffect(CEffect* pLast, int nDuration, QWidget* pWidget)
{
    if (!m_pImgViewerNext || samePictures())
    {
        m_ptStart = QPointF(0, 0);
        m_dStartZoom = 1;
        m_dZoomDelta = 0;
        m_dZoom = 1;
        m_ptOffset = QPointF(0, 0);
        m_dProgress = 1;
        return;
    }
    if (auto* pZoomLast = dynamic_cast<CZoomFade*>(pLast))
    {
        // The previous picture stays exactly as the replaced effect last showed it.
        m_ptStart = pZoomLast->m_ptOffset;
        m_dStartZoom = pZoomLast->m_dZoom;
        // In painted mode the replaced effect has a timer of its own; it is stopped so that the
        // old effect does not step on.
        if (pZoomLast->m_pTimer)
            pZoomLast->m_pTimer->stop();
    }
    else
    {
        m_ptStart = QPointF(0, 0);
        m_dStartZoom = 1;
    }
    // An interval of 2000 ms would give 4000 and is raised to 5000 ms, or 125 steps; 4000 ms gives
    // 8000 ms, or 200 steps.
    int nLength = nDuration * 2;
    if (nLength < 5000)
        nLength = 5000;

    zoomOfDraw(g_crtRand() % 60, &m_dZoomDelta, &m_dZoom);
    const bool b1 = g_crtRand() % 2 != 0;
    const bool b2 = g_crtRand() % 2 != 0;
    QRectF B = m_pImgViewerNext->boundingRect();
    // R is the picture at its largest zoom. Below, one corner of it is laid on the same corner of
    // the slightly shifted B, and R's top left corner is then the offset that goes with that zoom.
    QRectF R(0, 0, B.width() * m_dZoom, B.height() * m_dZoom);
    // A growing picture starts at zoom 1. This has to come after R was built, which needs the
    // largest zoom.
    if (m_dZoomDelta < 0)
        m_dZoom = 1;
    const int dx = g_crtRand() % 50 - 25;
    const int dy = g_crtRand() % 50 - 25;
    if (!b1 && !b2)
    {
        R.translate(dx, dy);
    }
    else if (b1 && !b2)
    {
        // With B at the origin and 1000 x 800, a zoom of 1.3, dx = 10 and dy = 5, the right edge
        // of B moves to 990 and its top to 5. R is 1300 wide, so its left edge lands at -310 and
        // the distance is (-310, 5).
        B.translate(-dx, dy);
        R.moveTopRight(B.topRight());
    }
    else if (!b1 && b2)
    {
        B.translate(dx, -dy);
        R.moveBottomLeft(B.bottomLeft());
    }
    else
    {
        B.translate(-dx, -dy);
        R.moveBottomRight(B.bottomRight());
    }
    m_ptDistance = R.topLeft();
    if (g_bLogging)
        qDebug() << "CZoomFade::initFromLastEffect m_ptDistance " << m_ptDistance;
    m_ptOffset = QPointF(0, 0);
    // Comes last because the base call loads the textures and draws the first frame, which already
    // use the start values, the distance and the zoom delta set above.
    CAcceleratedEffect::initFromLastEffect(pLast, nLength, pWidget);
}

void CZoomFade::_updateMotion()
{
    const double p = m_dProgress;
    double u = 1 - p;
    double v = 1 - p;
    // Growing runs the motion forwards, shrinking backwards. At progress 0.25 a delta of 0.3 gives
    // zoom 1.225 and 0.75 of the distance; a delta of -0.2 gives zoom 1.05 and 0.25 of the
    // distance. Zoom and offset have to move together, or the chosen corner would drift away.
    if (m_dZoomDelta < 0)
    {
        u = p;
        v = -p;
    }
    m_dZoom = m_dZoomDelta * v + 1;
    m_ptOffset = m_ptDistance * u;
}

void CZoomFade::_loadTextures(bool bBoth)
{
    if (!m_pWidget || !m_pRenderer)
        return;
    // Offsets are kept in pixels, while the renderer is given them as fractions of the surface: 96
    // pixels on a width of 1920 become 0.05.
    const double W = m_pWidget->width();
    const double H = m_pWidget->height();
    if (bBoth)
        _addPicture(m_PrevImage, SD3D9CoordXY{float(m_ptStart.x() / W), float(m_ptStart.y() / H)});
    // The result is not stored in m_bNextLoadedAtCentre as the base version does, so a following
    // effect that uses the base version loads this picture again at the centre.
    _addPicture(m_NextImage, SD3D9CoordXY{float(m_ptOffset.x() / W), float(m_ptOffset.y() / H)});
}

void CZoomFade::renderRunningState()
{
    const double W = m_pWidget->width();
    const double H = m_pWidget->height();
    _updateMotion();
    // The fade takes the first 30 % of the steps: of 125 steps, T is 37.5. At step 15 the previous
    // picture has opacity 0.6 and the next 0.4; from step 38 on only the next one shows.
    const double T = m_nSteps * 0.3;
    double a = 0;
    double b = 1;
    if (m_nStep < T)
    {
        a = (T - m_nStep) / T;
        b = 1 - a;
    }
    m_pRenderer->render(SD3D9PictureState{float(m_ptStart.x() / W), float(m_ptStart.y() / H), float(m_dStartZoom),
                                          (unsigned char)(int)(255 * a)},
                        SD3D9PictureState{float(m_ptOffset.x() / W), float(m_ptOffset.y() / H), float(m_dZoom),
                                          (unsigned char)(int)(255 * b)});
}

void CZoomFade::renderFinalState()
{
    const double W = m_pWidget->width();
    const double H = m_pWidget->height();
    // Uses the offset and zoom as they were last set, without _updateMotion, so the values that
    // _onResume resets stay in effect here.
    m_pRenderer->render(SD3D9PictureState{float(m_ptStart.x() / W), float(m_ptStart.y() / H), float(m_dStartZoom), 0},
                        SD3D9PictureState{float(m_ptOffset.x() / W), float(m_ptOffset.y() / H), float(m_dZoom), 255});
}

void CZoomFade::_onResume()
{
    m_ptOffset = QPointF(0, 0);
    m_dZoom = 1;
}

void CZoomFade::_onFinished()
{
    // In painted mode paint still applies the offset and zoom after the end; these values make it
    // show the next picture in its plain place and size.
    m_ptOffset = QPointF(0, 0);
    m_dZoom = 1;
}

void CZoomFade::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    const double p = m_dProgress;
    if (p > 0.999 || m_pRenderer)
    {
        if (!m_pImgViewerNext)
            return;
        pPainter->translate(m_pImgViewerNext->pos());
        if (!m_pRenderer)
        {
            pPainter->translate(m_ptOffset);
            pPainter->scale(m_dZoom, m_dZoom);
        }
        m_pImgViewerNext->paint(pPainter, pOption, pWidget);
        return;
    }
    double o = 1;
    // The painted fade lasts five steps, whatever the length: at step 2 the previous picture has
    // opacity 0.6 and the next 0.4.
    if (m_nStep < 5)
    {
        o = (5.0 - m_nStep) / 5.0;
        pPainter->setOpacity(o);
        if (m_pImgViewerPrev)
        {
            // The saved state keeps the previous picture's shift and scale from reaching the next
            // picture, which is drawn with its own.
            pPainter->save();
            pPainter->translate(m_pImgViewerPrev->pos());
            pPainter->translate(m_ptStart);
            pPainter->scale(m_dStartZoom, m_dStartZoom);
            m_pImgViewerPrev->paint(pPainter, pOption, pWidget);
            pPainter->restore();
        }
        pPainter->setOpacity(1 - o);
    }
    // No renderRunningState call happens in painted mode, so the motion is brought up to date
    // while painting.
    _updateMotion();
    if (!m_pImgViewerNext)
        return;
    pPainter->translate(m_pImgViewerNext->pos());
    pPainter->translate(m_ptOffset);
    pPainter->scale(m_dZoom, m_dZoom);
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_pImgViewerNext->paint(pPainter, pOption, pWidget);
}

// ---- CAlphaMask ----

CAlphaMask::CAlphaMask(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, int nMirror, int nSequence,
                       QGraphicsItem* parent)
    : CAcceleratedEffect(pImgViewerPrev, pImgViewerNext, true, 0, parent), m_nMirror(nMirror), m_nSequence(nSequence)
{
}

void CAlphaMask::initFromLastEffect(CEffect* pLast, int, QWidget* pWidget)
{
    CAcceleratedEffect::initFromLastEffect(pLast, m_timer.duration(), pWidget);
    // Without a renderer the base class has already set up its own timer, or the effect is
    // finished; a second timer would be wrong in both cases.
    if (!m_pRenderer)
        return;
    if (auto* pMaskLast = dynamic_cast<CAlphaMask*>(pLast))
    {
        // The replaced mask has lost its renderer by now, and further ticks would send it down the
        // painted path. It steps on two sources, so both its timer and its place on the clock are
        // dealt with.
        if (pMaskLast->m_pTimer)
            pMaskLast->m_pTimer->stop();
        CAnimationTimer::follow(pMaskLast, SLOT(slot_timeout()), false, pMaskLast->m_bClockConnected);
    }
    m_dProgress = 0;
    // Besides the shared clock: an accelerated mask steps on both.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(10);
    VERIFY(connect(m_pTimer, SIGNAL(timeout()), this, SLOT(slot_timeout())));
    m_pTimer->start();
}

int CAlphaMask::frameCount() const
{
    switch (m_nSequence)
    {
    case 0:
    case 1:
        return 40;
    case 2:
        return 44;
    default:
        return 0;
    }
}

int CAlphaMask::frameIndex(double p) const
{
    // With 40 frames, progress 0.5 gives frame 20. Progress 1 gives 40, one past the last, and
    // maskFrame answers that with a null image.
    return static_cast<int>(frameCount() * p);
}

QImage CAlphaMask::maskFrame(double p) const
{
    const int N = frameCount();
    if (N == 0)
    {
        ASSERT(0);
        return QImage();
    }
    const int i = frameIndex(p);
    if (i >= N || i < 0)
        return QImage();
    const QImage* pFrame = CSettings::getInstance().transitionMask(m_nSequence, i);
    if (!pFrame || pFrame->isNull())
        return QImage();
    // Value 1 flips left to right, 2 top to bottom, 3 both ways; other values leave the frame as
    // it is.
    return pFrame->mirrored(m_nMirror == 1 || m_nMirror == 3, m_nMirror == 2 || m_nMirror == 3);
}

void CAlphaMask::renderRunningState()
{
    const double p = m_dProgress;
    const QImage frame = maskFrame(p).convertToFormat(QImage::Format_ARGB32);
    const double a = p < 0.3 ? (0.3 - p) / 0.3 : 0;
    // setMask receives only a pointer and a size, no line length, so the rows have to follow each
    // other without padding. A null frame, as at progress 1, clears the mask instead.
    if (!frame.isNull() && frame.bytesPerLine() == frame.width() * 4)
        m_pRenderer->setMask(reinterpret_cast<const quint32*>(frame.constBits()),
                             SD3D9SizeF{float(frame.width()), float(frame.height())});
    else
        m_pRenderer->setMask(nullptr, SD3D9SizeF{0, 0});
    // The previous picture is gone after 30 % of the progress: at 0.15 the factor is 0.5 and the
    // opacity 127.
    m_pRenderer->renderMask((unsigned char)(int)(255 * a));
}

void CAlphaMask::renderFinalState()
{
    m_pRenderer->render(SD3D9PictureState{0, 0, 1.0f, 0}, SD3D9PictureState{0, 0, 1.0f, 255});
}

void CAlphaMask::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    const double p = m_dProgress;
    if (p > 0.999 || m_pRenderer)
    {
        // The item outlives this effect when it is taken as the next transition's previous
        // picture, so the mask must not stay on it.
        if (m_pImgViewerNext)
            m_pImgViewerNext->setAlphaMask(QImage());
        CEffect::paint(pPainter, pOption, pWidget);
        return;
    }
    const double a = p < 0.3 ? (0.3 - p) / 0.3 : 0;
    if (m_pImgViewerPrev && a > 0.01)
    {
        pPainter->setOpacity(a);
        pPainter->translate(m_pImgViewerPrev->pos());
        m_pImgViewerPrev->paint(pPainter, pOption, pWidget);
        pPainter->translate(-m_pImgViewerPrev->pos());
        pPainter->setOpacity(1);
    }
    if (m_pImgViewerNext)
    {
        m_pImgViewerNext->setAlphaMask(maskFrame(p));
        pPainter->translate(m_pImgViewerNext->pos());
        m_pImgViewerNext->paint(pPainter, pOption, pWidget);
        pPainter->translate(-m_pImgViewerNext->pos());
    }
}
} // namespace SLIDESHOW
