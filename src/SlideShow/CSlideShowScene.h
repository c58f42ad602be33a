#pragma once

// The picture stage of the slide show: a graphics view filling the frame whose scene holds exactly one
// transition at a time and, each time the frame moves to another picture, builds the next transition from
// the picture the last one ended on, of the kind the settings (or the random mode) choose; the surface laid
// over the view that shows the accelerated transitions; and the pause symbol that fades in at the centre,
// stays a second and fades out. GUI thread.

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QObject>
#include <QTimer>

#include "Items/CImageItem.h"
#include "platform/SlideShowGLDevice.h"

class CImageViewer;

namespace GUITOOLS
{
class CAnimFade;
}

namespace SLIDESHOW
{
class CEffect;

class CScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // The kinds the random mode may force.
    enum EFFECT_KIND
    {
        EK_NONE = 0,
        EK_ALPHA_MASK = 1,
        EK_ZOOM_FADE = 2,
        EK_FADE = 3,
    };

    explicit CScene(QObject* pParent = nullptr);
    ~CScene() override;

    // The first call passes the same picture twice (the scene has no effect yet), every later one an empty
    // imgPrev; both empty drop the effect and answer false.
    bool setNextImage(TIfaceContainer<CImageItem>& imgNext, TIfaceContainer<CImageItem>& imgPrev, QWidget* pSurface);
    void setRect(const QRectF& rect);
    bool isAccelerated() const;
    void setInterval(int nMs) { m_nInterval = nMs; }
    int interval() const { return m_nInterval; }
    CEffect* effect() const { return m_pEffect; }
    int forcedEffect() const { return m_eForcedEffect; }
    void clearForcedEffect() { m_eForcedEffect = EK_NONE; }
    // With the random mode on, draws one kind kept until the next draw.
    void pickRandomEffect();

protected:
    // The next effect from the outgoing to the incoming item, which it owns from then on.
    virtual CEffect* _createEffect(CImageViewer* pOutgoing, CImageViewer* pIncoming);

private:
    CEffect* m_pEffect = nullptr;
    int m_nInterval = 3000;
    int m_eForcedEffect = EK_NONE;
};

class CView : public QGraphicsView
{
public:
    explicit CView(QWidget* pParent = nullptr);

    virtual bool setNextImage(TIfaceContainer<CImageItem>& imgNext, TIfaceContainer<CImageItem>& imgPrev,
                              QWidget* pSurface);
    void setInterval(int nMs);
    bool isAccelerated() const;
    CScene* slideScene() const { return m_pScene; }

protected:
    bool viewportEvent(QEvent* pEvent) override;

private:
    CScene* m_pScene;
};
} // namespace SLIDESHOW

// The surface laid over the view while an accelerated transition runs. Its first paint after construction
// draws nothing; afterwards a paint shows the renderer's frame, or without one the view's current picture.
class CAccWidget : public platform::CSlideShowSurface
{
public:
    CAccWidget(SLIDESHOW::CView* pView, QWidget* pParent = nullptr);

    void setSkipNextPaint(bool bSkip) { m_bSkipNextPaint = bSkip; }
    bool skipsNextPaint() const { return m_bSkipNextPaint; }
    // Whether the last paint drew the renderer's frame (else the view's picture or nothing).
    bool lastPaintShowedFrame() const { return m_bLastFrame; }

protected:
    void paintGL() override;

private:
    SLIDESHOW::CView* m_pView;
    bool m_bSkipNextPaint = true;
    bool m_bLastFrame = false;
};

namespace SLIDESHOW
{
// The pause symbol: fades in at the centre of the frame, holds a second, fades out.
class CPauseFrame : public QObject
{
    Q_OBJECT

public:
    explicit CPauseFrame(QWidget* pParent);

    void show();
    // While fading in or holding: fades out at once.
    void forceHide();
    // 0 idle, 1 fading in, 2 holding, 3 fading out.
    int state() const { return m_nState; }
    GUITOOLS::CAnimFade* fadeWidget() const { return m_pFrame; }
    const QTimer& holdTimer() const { return m_timer; }
    // Another picture for the symbols made from now on; empty restores ":/slideshow/buttonPause.png".
    static void setPicturePath(const QString& strPath);

signals:
    void signal_runAnimation(bool bBegin);

private slots:
    void _slot_finished();

private:
    int m_nState = 0;
    QWidget* m_pParent;
    GUITOOLS::CAnimFade* m_pFrame = nullptr;
    QTimer m_timer;
};
} // namespace SLIDESHOW
