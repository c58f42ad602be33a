/*
 * Turns each change of picture into a transition item on a black scene and shows it through a
 * view. CView hands the pictures to CScene, which reuses the viewer the current effect ended on,
 * pairs it with a viewer for the incoming picture and builds the next effect from both. The old
 * effect is deleted only after the new one has been initialised from it. CAccWidget paints either
 * the renderer's frame or the view's own content, and CPauseFrame drives its symbol through a
 * small state machine fed by a fade and a timer.
 */
#include "CSlideShowScene.h"

#include <QDebug>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QTime>

#include "CGuiTools.h"
#include "List/CImageViewer.h"
#include "Settings/CSettings.h"
#include "SlideShowEffects.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"
#include "tools/CRuntimeRandom.h"

namespace SLIDESHOW
{
namespace
{
bool effectSetting(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_WND_SLIDESHOW, QString::fromLatin1(szKey)).toBool();
}

// The draws of the show come from the process-wide generator, seeded once as the C runtime's was.
void seedOnce()
{
    // msec() lies in 0..999, so there are at most 1000 different seeds. The test keeps a running
    // sequence from being started again.
    if (!g_crtRandSeeded())
        g_crtSrand(unsigned(QTime::currentTime().msec()));
}
} // namespace

// ---- CScene ----

CScene::CScene(QObject* pParent) : QGraphicsScene(pParent)
{
    setBackgroundBrush(QBrush(Qt::black, Qt::SolidPattern));
    pickRandomEffect();
}

CScene::~CScene()
{
    // The effect is one of the items; it goes first, with its items and the renderer it holds.
    if (m_pEffect)
    {
        // removeItem gives ownership back to the caller, so this delete is the only one and the
        // base destructor no longer finds the effect among its items.
        removeItem(m_pEffect);
        delete m_pEffect;
        m_pEffect = nullptr;
    }
}

void CScene::pickRandomEffect()
{
    // Cleared first, so a draw made with the random mode off leaves no forced kind behind.
    m_eForcedEffect = EK_NONE;
    if (effectSetting("subprop_slideshow_random"))
    {
        seedOnce();
        // The remainder 0..2 plus 1 matches EK_ALPHA_MASK to EK_FADE: a draw of 7 gives 7 % 3 + 1
        // = 2, EK_ZOOM_FADE.
        m_eForcedEffect = g_crtRand() % 3 + 1;
    }
}

// The first test that matches wins, and a setting counts as much as the forced kind: with the mask
// setting on, a forced EK_FADE still gives a CAlphaMask.
CEffect* CScene::_createEffect(CImageViewer* pOutgoing, CImageViewer* pIncoming)
{
    seedOnce();
    if (effectSetting("subprop_slideshow_mask") || m_eForcedEffect == EK_ALPHA_MASK)
    {
        // One draw covers all 4 x 3 pairs evenly: r = 7 gives 7 % 4 = 3 and 7 / 4 = 1.
        const int r = g_crtRand() % 12;
        return new CAlphaMask(pOutgoing, pIncoming, r % 4, r / 4, nullptr);
    }
    if (effectSetting("subprop_slideshow_fade") || m_eForcedEffect == EK_ZOOM_FADE)
        return new CZoomFade(pOutgoing, pIncoming, m_nInterval, nullptr);
    if (effectSetting("subprop_slideshow_one_fade") || m_eForcedEffect == EK_FADE)
        return new CFade(pOutgoing, pIncoming, nullptr);
    // No kind chosen: the plain fade rather than no transition at all.
    static bool s_bLogged = false;
    if (!s_bLogged)
    {
        s_bLogged = true;
        LOG(1, "CScene::_createEffect: no transition kind is chosen; the fade is used");
    }
    return new CFade(pOutgoing, pIncoming, nullptr);
}

bool CScene::setNextImage(TIfaceContainer<CImageItem>& imgNext, TIfaceContainer<CImageItem>& imgPrev, QWidget* pSurface)
{
    if (imgNext.isEmpty() && imgPrev.isEmpty())
    {
        if (m_pEffect)
        {
            removeItem(m_pEffect);
            delete m_pEffect;
            m_pEffect = nullptr;
        }
        return false;
    }
    ASSERT((imgPrev.isEmpty() && m_pEffect) || (!imgPrev.isEmpty() && !m_pEffect));
    ASSERT((imgNext.isEmpty() && imgPrev.isEmpty()) || !imgNext.isEmpty());

    CImageViewer* pOutgoing = nullptr;
    if (imgPrev.isEmpty())
    {
        if (!m_pEffect)
        {
            ASSERT(0);
            return false;
        }
        // The viewer has to leave the old effect here, because that effect is deleted below while
        // the viewer goes on into the new one.
        pOutgoing = m_pEffect->takeNextViewer();
    }
    else
    {
        ASSERT(!m_pEffect);
        // Against the protocol the scene may still hold an effect: it is replaced like any other.
        pOutgoing = new CImageViewer(imgPrev, nullptr, QLM::THUMB_SLIDESHOW);
    }
    if (!pOutgoing)
    {
        ASSERT(0);
        return false;
    }

    CEffect* pOld = m_pEffect;
    CEffect* pNew = nullptr;
    if (imgNext.isEmpty())
    {
        // Without a next picture no effect takes the viewer over, so it is deleted here.
        delete pOutgoing;
    }
    else
    {
        if (g_bLogging)
            qDebug() << "CScene::setNextImage new effect creation";
        // Decoded at the stage's size before it shows; the handle keeps it in the cache until the effect is in.
        TIfaceContainer<CFIBitmap> bitmap = imgNext->image(sceneRect().toAlignedRect().size(), false, false);
        auto* pIncoming = new CImageViewer(imgNext, nullptr, QLM::THUMB_SLIDESHOW);
        pNew = _createEffect(pOutgoing, pIncoming);
        pNew->setRect(sceneRect());
        pNew->initFromLastEffect(pOld, m_nInterval, pSurface);
        m_pEffect = pNew;
        addItem(pNew);
        bitmap = nullptr;
    }
    if (pOld)
    {
        removeItem(pOld);
        if (g_bLogging)
            qDebug() << "CScene::setNextImage old effect deleted " << static_cast<void*>(pOld);
        delete pOld;
    }
    // The branch that built an effect has already stored it; without one the member would still
    // point at the deleted pOld.
    if (!pNew)
        m_pEffect = nullptr;
    return true;
}

// The scene rectangle is also the decode size and the effect rectangle of the next setNextImage,
// so it is kept even while there is no effect.
void CScene::setRect(const QRectF& rect)
{
    setSceneRect(rect);
    if (m_pEffect)
        m_pEffect->setRect(rect);
}

bool CScene::isAccelerated() const
{
    return m_pEffect && m_pEffect->isAccelerated();
}

// ---- CView ----

CView::CView(QWidget* pParent) : QGraphicsView(pParent)
{
    setFrameShape(QFrame::NoFrame);
    // setScene does not take ownership; the scene is deleted as a child of the view.
    m_pScene = new CScene(this);
    setScene(m_pScene);
    setInterval(3000);
}

bool CView::setNextImage(TIfaceContainer<CImageItem>& imgNext, TIfaceContainer<CImageItem>& imgPrev, QWidget* pSurface)
{
    return m_pScene->setNextImage(imgNext, imgPrev, pSurface);
}

void CView::setInterval(int nMs)
{
    m_pScene->setInterval(nMs);
}

bool CView::isAccelerated() const
{
    return m_pScene->isAccelerated();
}

bool CView::viewportEvent(QEvent* pEvent)
{
    const bool bResult = QGraphicsView::viewportEvent(pEvent);
    if (pEvent->type() == QEvent::Resize || pEvent->type() == QEvent::Show)
        m_pScene->setRect(QRectF(0, 0, viewport()->width(), viewport()->height()));
    return bResult;
}

// ---- CPauseFrame ----

namespace
{
QString& picturePath()
{
    static QString s_str;
    return s_str;
}
} // namespace

void CPauseFrame::setPicturePath(const QString& strPath)
{
    picturePath() = strPath;
}

CPauseFrame::CPauseFrame(QWidget* pParent) : QObject(pParent), m_pParent(pParent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    m_pFrame = new GUITOOLS::CAnimFade(pParent, true);
    m_pFrame->setFocusPolicy(Qt::NoFocus);
    g_initResources();
    const QPixmap pix(picturePath().isEmpty() ? QStringLiteral(":/slideshow/buttonPause.png") : picturePath());
    ASSERT(!pix.isNull());
    m_pFrame->setPixmap(pix);
    if (!pix.isNull())
        m_pFrame->resize(pix.size());
    m_pFrame->hide();
    // The end of a fade and the end of the hold arrive in the same slot, where m_nState tells
    // which step is over.
    VERIFY(connect(m_pFrame, SIGNAL(signal_finished()), this, SLOT(_slot_finished())));
    VERIFY(connect(&m_timer, SIGNAL(timeout()), this, SLOT(_slot_finished())));
}

// Ignored unless idle, so a call during the fade-out does not bring the symbol back. The centre is
// computed on each run because the parent may have changed size.
void CPauseFrame::show()
{
    if (m_nState > 0)
        return;
    m_nState = 1;
    emit signal_runAnimation(true);
    QRect rc = m_pFrame->geometry();
    rc.moveCenter(m_pParent ? m_pParent->rect().center() : QPoint());
    m_pFrame->move(rc.topLeft());
    m_pFrame->run(true);
    m_pFrame->show();
}

void CPauseFrame::_slot_finished()
{
    switch (m_nState)
    {
    case 1:
        m_nState = 2;
        m_timer.start();
        break;
    case 2:
        // Set before the fade starts, so that its finished signal is handled as step 3.
        m_nState = 3;
        m_pFrame->run(false);
        break;
    case 3:
        m_pFrame->hide();
        m_nState = 0;
        emit signal_runAnimation(false);
        break;
    default:
        ASSERT(0);
        break;
    }
}

// Acts as if the hold had just run out, from either state. The timer is stopped first, since a
// late timeout would arrive in state 3 and hide the symbol in the middle of its fade.
void CPauseFrame::forceHide()
{
    if (m_nState != 1 && m_nState != 2)
        return;
    if (!m_pFrame)
    {
        ASSERT(0);
        return;
    }
    m_nState = 2;
    m_timer.stop();
    _slot_finished();
}
} // namespace SLIDESHOW

// ---- CAccWidget ----

CAccWidget::CAccWidget(SLIDESHOW::CView* pView, QWidget* pParent) : platform::CSlideShowSurface(pParent), m_pView(pView)
{
    // No more frames than the shared clock ticks (a little less than its interval, so that a frame of a tick
    // that came a little early is not held back).
    setMinFrameInterval(CAnimationTimer::getInstance().interval() * 5 / 6);
}

void CAccWidget::paintGL()
{
    m_bLastFrame = false;
    if (m_bSkipNextPaint)
    {
        m_bSkipNextPaint = false;
        return;
    }
    if (hasFrame())
    {
        m_bLastFrame = true;
        platform::CSlideShowSurface::paintGL();
        return;
    }
    if (!m_pView)
    {
        ASSERT(0);
        return;
    }
    // The picture is fitted with its aspect ratio kept, so the clear is what makes the uncovered
    // margins black.
    QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
    QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    QPainter painter(this);
    m_pView->render(&painter, QRectF(rect()), QRect(), Qt::KeepAspectRatio);
}
