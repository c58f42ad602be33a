#pragma once

// The transitions of the slide show. The scene shows exactly one effect at a time: the graphics item that
// passes from one picture to the next. It owns both picture items (the previous one came out of the effect
// it replaces through takeNextViewer), fits them into the visible scene area, and paints the final picture;
// the transitions that derive from it draw their running states. GUI thread only.

#include <QGraphicsItem>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include "CAnimationTimer.h"
#include "D3D9/CD3D9Picture.h"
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
    // The picture the next transition will bring, decoded: the renderer makes and uploads it now, while
    // this transition runs, instead of on the next one's first frame. False when it could not.
    bool prepareFollowing(const TIfaceContainer<CFIBitmap>& bitmap);

protected:
    virtual void _onResume() {}
    // Gives the renderer both pictures (the flag is the zoom-and-fade's). Handed on by an effect whose
    // next picture the renderer holds at the centre, the previous picture is that one as it is: the same
    // pixels are neither copied nor uploaded again.
    virtual void _loadTextures(bool bBoth);
    virtual void renderRunningState() = 0;
    virtual void renderFinalState() = 0;
    // A transition in the painted mode ended.
    virtual void _onFinished() {}
    // The bitmap of the item's picture at the surface's size: synchronous, else asked for again without
    // waiting (possibly nothing).
    TIfaceContainer<CFIBitmap> _bitmapOf(CImageViewer* pViewer, const QSize& size);
    // One addPicture of the bitmap at the position; an empty bitmap gives nothing and shifts nothing.
    bool _addPicture(const TIfaceContainer<CFIBitmap>& bitmap, const SD3D9CoordXY& pos = SD3D9CoordXY{0, 0});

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
    // The renderer's next picture is m_NextImage at the centre (loaded by this effect's own _loadTextures).
    bool m_bNextLoadedAtCentre = false;
    // The renderer came with the last effect's next picture, which is m_PrevImage, at the centre.
    bool m_bPrevLoadedAtCentre = false;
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

// The zoom-and-fade: the next picture fades in over the first 30 % of its steps while it slowly zooms and
// drifts from or towards a random corner. It lasts twice the scene's interval (at least 5000 ms), so it is
// usually replaced in mid-motion, and the next one carries on from where it stopped.
class CZoomFade : public CAcceleratedEffect
{
    Q_OBJECT

public:
    CZoomFade(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, int nInterval,
              QGraphicsItem* parent = nullptr);

    void initFromLastEffect(CEffect* pLast, int nDuration, QWidget* pWidget) override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // The signed zoom amount and the zoom of a draw d (0..59).
    static void zoomOfDraw(int d, double* pdZoomDelta, double* pdZoom);

    double startZoom() const { return m_dStartZoom; }
    QPointF start() const { return m_ptStart; }
    QPointF offset() const { return m_ptOffset; }
    QPointF distance() const { return m_ptDistance; }
    double zoom() const { return m_dZoom; }
    double zoomDelta() const { return m_dZoomDelta; }

protected:
    void _onResume() override;
    void _loadTextures(bool bBoth) override;
    void renderRunningState() override;
    void renderFinalState() override;
    void _onFinished() override;

private:
    // The next picture's zoom and offset for the progress.
    void _updateMotion();

    double m_dStartZoom = 1;
    QPointF m_ptStart;
    QPointF m_ptOffset;
    QPointF m_ptDistance;
    double m_dZoom = 1.0;
    double m_dZoomDelta = 0;
};

// The alpha mask: the next picture is uncovered through one of three mask sequences, mirrored one of four
// ways, while the previous picture fades to black.
class CAlphaMask : public CAcceleratedEffect
{
    Q_OBJECT

public:
    CAlphaMask(CImageViewer* pImgViewerPrev, CImageViewer* pImgViewerNext, int nMirror, int nSequence,
               QGraphicsItem* parent = nullptr);

    void initFromLastEffect(CEffect* pLast, int nDuration, QWidget* pWidget) override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

    // The mask frame of the progress, mirrored; null after the sequence's last frame or for a sequence
    // outside 0..2.
    QImage maskFrame(double p) const;
    // The frame index of the progress and the sequence's frame count (0 for an unknown sequence).
    int frameIndex(double p) const;
    int frameCount() const;
    int mirror() const { return m_nMirror; }
    int sequence() const { return m_nSequence; }

protected:
    void renderRunningState() override;
    void renderFinalState() override;

private:
    int m_nMirror;
    int m_nSequence;
};

// The picture id of an item, 0 for none.
quint64 g_viewerImageId(CImageViewer* pViewer);
} // namespace SLIDESHOW
