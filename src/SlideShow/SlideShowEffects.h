#pragma once

// The transitions of the slide show. The scene shows exactly one effect at a time: the graphics item that
// passes from one picture to the next. It owns both picture items (the previous one came out of the effect
// it replaces through takeNextViewer), fits them into the visible scene area, and paints the final picture;
// the transitions that derive from it draw their running states. GUI thread only.

#include <QGraphicsItem>
#include <QObject>
#include <QRectF>

#include "CAnimationTimer.h"
#include "Image/CFIBitmap.h"
#include "tools/TIfaceContainer.h"

class CImageViewer;
class QTimer;

namespace SLIDESHOW
{
class CEffect : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    // bFixedLength: 3000 ms capped at half of setting 46's seconds, else setting 47's length under the same
    // cap; a positive nDuration overrides both. Both items are owned from here on.
    CEffect(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, bool bFixedLength, int nDuration,
            QGraphicsItem* parent = nullptr);
    ~CEffect() override;

    // Called by the scene after setRect, before the effect is added and before pLast goes: a new effect may
    // take resources over from the one it replaces. nDuration is the scene's interval between pictures.
    virtual void initFromLastEffect(CEffect* pLast, int nDuration, QWidget* pWidget);
    // The visible scene area: the item moves to its corner and both pictures are fitted into it.
    virtual void setRect(QRectF rect);
    virtual bool isAccelerated() { return false; }
    virtual void setPause(bool bPause);
    virtual void renderCurrentScene();

    QRectF boundingRect() const override;
    // The final state: the next picture alone.
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // Hands the next item over to the caller, who owns it from then on; the effect forgets it.
    CImageViewer* takeNextViewer();

    // ---- State, for the scene, the frame and the tests ----
    double progress() const { return m_dProgress; }
    int step() const { return m_nStep; }
    QRectF rect() const { return m_rect; }
    const CTimeLine& timeLine() const { return m_timer; }
    CImageViewer* prevViewer() const { return m_pImgViewerPrev; }
    CImageViewer* nextViewer() const { return m_pImgViewerNext; }
    QTimer* stepTimer() const { return m_pTimer; }
    // Both items show the same catalogue picture (a missing item counts as picture 0).
    bool samePictures() const;

protected slots:
    void _slot_timout(qreal x);
    void slot_ImageChanged();

protected:
    void _placeViewer(CImageViewer* pViewer);

    double m_dProgress = 0;
    CTimeLine m_timer;
    QRectF m_rect;
    CImageViewer* m_pImgViewerPrev = nullptr;
    CImageViewer* m_pImgViewerNext = nullptr;
    int m_nStep = 0;
    QTimer* m_pTimer = nullptr;
};

class CD3D9SlideShow;

// An effect that runs in one of two ways. Given the accelerated surface it draws through the show's one
// renderer, taken over from the effect it replaces together with that effect's last picture, one frame per
// tick of the shared clock; without it, or when the renderer cannot start, it steps on a 20 ms timer of its
// own and is painted with QPainter in the graphics view. Pausing jumps an accelerated transition to its end.
class CAcceleratedEffect : public CEffect
{
    Q_OBJECT

public:
    CAcceleratedEffect(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, bool bFixedLength, int nDuration,
                       QGraphicsItem* parent = nullptr);
    ~CAcceleratedEffect() override;

    void initFromLastEffect(CEffect* pLast, int nDuration, QWidget* pWidget) override;
    bool isAccelerated() override { return m_pRenderer != nullptr; }
    void setPause(bool bPause) override;
    void renderCurrentScene() override;

    // ---- State, for the scene, the frame and the tests ----
    CD3D9SlideShow* renderer() const { return m_pRenderer; }
    int steps() const { return m_nSteps; }
    bool isPaused() const { return m_bPaused; }
    const TIfaceContainer<CFIBitmap>& prevImage() const { return m_PrevImage; }
    const TIfaceContainer<CFIBitmap>& nextImage() const { return m_NextImage; }
    bool followsClock() const { return m_bClockConnected; }

protected:
    virtual void _onResume() {}
    // Gives the renderer both pictures (the flag is the zoom-and-fade's).
    virtual void _loadTextures(bool bBoth);
    virtual void renderRunningState() = 0;
    virtual void renderFinalState() = 0;
    // A transition in the painted mode ended.
    virtual void _onFinished() {}
    // The bitmap of the item's picture at the surface's size: synchronous, else asked for again without
    // waiting (possibly nothing).
    TIfaceContainer<CFIBitmap> _bitmapOf(CImageViewer* pViewer, const QSize& size);
    // One addPicture of the bitmap at (0, 0); an empty bitmap gives nothing and shifts nothing.
    bool _addPicture(const TIfaceContainer<CFIBitmap>& bitmap);

protected slots:
    void slot_timeout();

protected:
    int m_nSteps = 0;
    CD3D9SlideShow* m_pRenderer = nullptr;
    TIfaceContainer<CFIBitmap> m_PrevImage;
    TIfaceContainer<CFIBitmap> m_NextImage;
    QWidget* m_pWidget = nullptr;
    bool m_bPaused = false;
    bool m_bClockConnected = false;
};

// The plain fade: the previous picture fades out while the next fades in, over the fixed length.
class CFade : public CAcceleratedEffect
{
    Q_OBJECT

public:
    CFade(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, QGraphicsItem* parent = nullptr);

    void initFromLastEffect(CEffect* pLast, int nDuration, QWidget* pWidget) override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

protected:
    void renderRunningState() override;
    void renderFinalState() override;
};

// The picture id of an item, 0 for none.
quint64 g_viewerImageId(CImageViewer* pViewer);
} // namespace SLIDESHOW
