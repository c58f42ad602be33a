#include "SlideShowEffects.h"

#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "CToolButton.h"
#include "D3D9/CD3D9SlideShow.h"
#include "List/CImageViewer.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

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
    const int nMax = settings.value(CSettings::SETTING_EFFECT_46, QString()).toInt() * 1000 / 2;
    int nLen = bFixedLength ? 3000 : settings.value(CSettings::SETTING_EFFECT_47, QString()).toInt();
    if (nLen > nMax)
        nLen = nMax;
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
    pPainter->translate(m_pImgViewerNext->pos());
    m_pImgViewerNext->paint(pPainter, pOption, pWidget);
    pPainter->translate(-m_pImgViewerNext->pos());
}

CImageViewer* CEffect::takeNextViewer()
{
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
        m_dProgress = 1;
        return;
    }
    auto* pAccLast = dynamic_cast<CAcceleratedEffect*>(pLast);
    if (pWidget)
    {
        if (pAccLast && pAccLast->m_pRenderer)
            m_pRenderer = pAccLast->m_pRenderer;
        m_pWidget = pWidget;
        const QSize size = pWidget->size();
        if (!m_pRenderer)
        {
            m_pRenderer = new CD3D9SlideShow();
            m_pRenderer->setClearColor(0);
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
                _loadTextures(true);
            }
        }
        else
        {
            m_PrevImage = pAccLast->m_NextImage;
            if (!m_pImgViewerNext->image().isEmpty())
                m_NextImage = m_pImgViewerNext->image()->image(size, false);
            if (m_NextImage.isEmpty() && g_bLogging)
                qDebug() << "CAcceleratedEffect::initFromLastEffect m_NextImage is empty!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
                            "!!!!!!";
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
        m_nSteps = nDuration * 25 / 1000;
        CAnimationTimer::follow(this, SLOT(slot_timeout()), true, m_bClockConnected);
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
    m_dProgress = 1;
    _onFinished();
    if (m_pTimer)
        m_pTimer->stop();
}

void CAcceleratedEffect::setPause(bool bPause)
{
    if (bPause == m_bPaused)
        return;
    m_bPaused = bPause;
    if (g_bLogging)
        qDebug() << "CAcceleratedEffect::setPause(" << bPause << ") this = " << static_cast<void*>(this);
    if (!m_pRenderer)
        return;
    if (bPause)
    {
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
    if (m_nStep > m_nSteps)
        renderFinalState();
    else
        renderRunningState();
}

bool CAcceleratedEffect::_addPicture(const TIfaceContainer<CFIBitmap>& bitmap)
{
    if (!m_pRenderer)
        return false;
    if (bitmap.isEmpty() || bitmap->bpp() != 32)
        return m_pRenderer->addPicture(nullptr, SD3D9SizeF{0, 0}, SD3D9CoordXY{0, 0});
    return m_pRenderer->addPicture(reinterpret_cast<const quint32*>(bitmap->bits()),
                                   SD3D9SizeF{float(bitmap->width()), float(bitmap->height())}, SD3D9CoordXY{0, 0});
}

void CAcceleratedEffect::_loadTextures(bool)
{
    if (!m_pWidget || !m_pRenderer)
        return;
    _addPicture(m_PrevImage);
    _addPicture(m_NextImage);
}

// ---- CFade ----

CFade::CFade(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, QGraphicsItem* parent)
    : CAcceleratedEffect(pImgViewerPrev, pImgViewerNext, true, 0, parent)
{
}

void CFade::initFromLastEffect(CEffect* pLast, int, QWidget* pWidget)
{
    CAcceleratedEffect::initFromLastEffect(pLast, m_timer.duration(), pWidget);
}

void CFade::renderRunningState()
{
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
} // namespace SLIDESHOW
