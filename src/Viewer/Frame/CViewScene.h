#pragma once

// The picture area of the viewer and of the editor: a graphics view over a scene of its own that holds one
// item, the picture. The view fits the picture to the window by the user's fit settings, zooms on a smooth
// scale from the factor at which the whole picture fits into 10 x 10 pixels up to 16 times (animated steps
// anchored at a point, 100 %), pans by dragging, draws a soft shadow around the picture, links the
// navigator overview, and for the editor turns the view, shows a filter's processed version of the
// visible part over the picture and forwards paint, mouse, key and transform events to the filter.
//
// Two presentations of a picture: fitted without transform (the scene rectangle is the picture's size
// times the fit factor, identity transform; the viewer with its fit-to-screen setting) and zoomed (the
// scene rectangle is the catalogue's pixel size and the transform scales, in the editor also turns, it).
// Every zoom works in the zoomed presentation; the first one converts a fitted picture without a visible
// change. Helpers below say which presentation they assume.
//
// GUI thread, except that a filter's worker asks for the preview through a blocking queued call to
// slot_getPreviewImage; the view's m_mutex guards the scene against the view's destruction meanwhile.

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMutex>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include "Items/CImageItem.h"
#include "QLM.h"

class CImageViewer;
class QTimer;

namespace VIEWER
{
class CScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit CScene(QObject* parent);
    ~CScene() override;

    // Replaces the item by one for img (none for an empty handle); true when an item was made. With an
    // OpenGL frame the item's released pictures go to its texture cleanup.
    bool setupImage(ImageItemContainer& img, QObject* pGLFrame);
    // The zoomed presentation: the scene rectangle becomes the picture's pixel size (again with bForce).
    void zoom(bool bForce);
    bool zoomed() const { return m_bZoomed; }
    // The catalogue's pixel size of the picture; (-1, -1) without an item.
    QSize imageSize() const;
    ImageItemContainer currentImage() const;
    CImageViewer* currentViewer() const { return m_pCurrentViewer; }

signals:
    void signal_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

public slots:
    void slot_rectChanged(QRectF rect);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool m_bZoomed = false;
    CImageViewer* m_pCurrentViewer = nullptr;
};

class CMainView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr double MAXZOOM = 16.0;

    explicit CMainView(QWidget* parent = nullptr);
    ~CMainView() override;

    bool setupImage(ImageItemContainer& img, QObject* pGLFrame);
    // The navigator overview; pobj (the viewer) makes it auto-hide with the viewer's bars, none (the
    // editor) gives it a close button.
    void enableNavigator(QObject* pobj);
    void setEditorMode();
    void setZoomEnabled(bool bEnabled);
    void setDragDisabled(bool bDisabled);
    void setShadowEnabled(bool bEnabled) { m_bDrawShadow = bEnabled; }
    void setFitMargin(int nMargin) { m_nFitMargin = nMargin; }
    void setAngle(double fAngle, const QPointF& ptCenter);
    // One zoom step, anchored at the scene point under the pointer or at the view centre.
    void wheelZoom(bool bIn, bool bAtCursor);
    // The transform of the zoomed presentation; a negative factor resets it (and the angle).
    void scale(double fZoom, bool bAnimationStep);
    // The visible part of the scene rendered for a filter, never finer than the picture's own pixels.
    QImage getPreviewImage(QRectF* pRect);
    void lockPreview(bool bLock);

    // The zoom scale of a picture size: factor(r) = fMin + (16 - fMin)(1 - cos(r pi / 2)) and its inverse,
    // fMin fitting the picture into 10 x 10 (at most 1).
    static double minZoom(const QSize& szImage);
    static double zoomOfRatio(double r, const QSize& szImage);
    static double ratioOfZoom(double f, const QSize& szImage);

    // ---- State, for the frames and the tests ----
    CScene* viewScene() const { return m_pScene; }
    double zoomFactor() const { return m_fZoom; }
    double targetRatio() const { return m_fTargetRatio; }
    bool isAnimating() const { return m_pTimer != nullptr; }
    bool isFitted() const { return m_bFitted; }
    bool isZoomEnabled() const { return m_bZoomEnabled; }
    bool isEditorMode() const { return m_bEditorMode; }
    bool isDragDisabled() const { return m_bNoDrag; }
    bool isShadowEnabled() const { return m_bDrawShadow; }
    int fitMargin() const { return m_nFitMargin; }
    double angle() const { return m_fAngle; }
    bool isPreviewShown() const { return m_bPreviewShown; }
    bool isPreviewLocked() const { return m_bPreviewLocked; }
    QImage previewImage() const { return m_imgPreview; }
    QRectF previewRect() const { return m_rcPreview; }
    // The fit factor by the settings, in the zoomed presentation.
    double fittedZoom() const { return _fittedZoom(); }
    // The visible scene rectangle, either presentation.
    QRectF visibleSceneRect() const { return _visibleSceneRect(); }
    QSize previewSize() const { return _previewSize(); }
    // Whether the last capture for a filter was copied straight from the picture instead of rendered.
    bool isCaptureCopied() const { return m_bCaptureCopied; }
    // The last request of a fitted picture: the picture's pixel size and the size it was asked for at;
    // both invalid before the first.
    QSize lastFittedPictureSize() const { return m_szFittedPicture; }
    QSize lastFittedRequest() const { return m_szFittedRequest; }
    // A fitted request waiting for the events at hand is made now (a frame whose window is shown and sized
    // has the decode start before the rest of its work on the picture).
    void requestFittedImageNow();

signals:
    void signal_zoomEnabled(bool bEnabled);
    void signal_imageReset(ImageItemContainer img);
    void signal_viewChanged(QRectF rect);
    void signal_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);
    void signal_itemUpdated();
    void signal_itemReseted();
    void signal_QueuedSceneUpdate(QRectF rect);
    void _signal_viewChanged();

public slots:
    void slot_zoomReal();
    void slot_zoomFitFull();
    void slot_zoomFit();
    void slot_zoomOut();
    void slot_zoomIn();
    void slot_zoom(int nValue);
    void setPreviewImage(QImage img, QRectF rect);
    void slot_getPreviewImage(QImage* pImage, QRectF* pRect);
    // The scene rectangle repainted in this view only, as the scene's own update repaints it here (a null
    // rectangle: the whole view). The preview and a filter's marks are this view's own drawing: the other
    // views of the scene (the navigator) would draw the same picture again.
    void repaintSceneRect(QRectF rect);

protected slots:
    void slot_navigatorFrameMoved(QRectF rect);

private slots:
    void _slot_itemUpdated();
    void _slot_doAnimationZoom();
    void _slot_emitViewChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Zoomed presentation: the fit factor by the settings (or the whole picture after the fit-whole command).
    double _fittedZoom() const;
    int _fitMode() const;
    void _zoomFit(bool bImmediate);
    // Fitted presentation: the scene rectangle becomes the fitted picture, identity transform.
    void _fitNotZoomedScene();
    // The zoomed factor, converting a fitted picture first.
    double _currentZoom();
    double _zoomToRatio(double f, const QSize& szImage) const;
    double _ratio(double f) const;
    // Either presentation to the zoomed one at the same magnification on screen.
    void _zoomRefresh();
    // Zoomed presentation: the ratio r, animated unless bImmediate or turned; anchor (-1, -1) the view centre,
    // (-2, -2) none.
    void _zoom(double r, const QPointF& ptAnchor, bool bImmediate);
    // The anchor stays at pptViewport when given (the animation's, fixed at its start), else where it is.
    void _zoomReal(double r, const QPointF& ptScene, bool bAnimationStep, const QPointF* pptViewport = nullptr);
    void _zoomIn(bool bIn, const QPointF& ptAnchor);
    QRectF _visibleSceneRect() const;
    QRectF _widenedVisibleRect() const;
    void _updateDragMode();
    QSize _previewSize() const;
    void _paintShadow();
    // The viewport's own background over the region, as Qt fills it before a paint of a widget that is not
    // marked as painting every pixel itself.
    void _fillViewportBackground(const QRegion& region);
    // Has the picture item ask for the picture at the size it is fitted to.
    void _requestFittedImage();
    // The capture of m_rcPreview into image (its size) copied from the item's own picture, when rendering
    // the scene would give exactly those pixels: the item alone draws, one to one on whole pixels, the
    // rectangle lies on whole pixels inside the picture and every pixel of it is opaque (a translucent one
    // would come out of the render's premultiplied round trip a little changed). False, image's pixels
    // undefined, when any of that does not hold.
    bool _copyCapture(QImage& image);
    // The preview and its opaque reading (see opaqueView) together.
    void _setPreview(const QImage& img);
    static bool _setting(const char* pszKey);

    int m_nFitMargin = 0;
    bool m_bFitted = true;
    bool m_bFitFull = false;
    bool m_bZoomEnabled = true;
    bool m_bDrawShadow = true;
    bool m_bEditorMode = false;
    CScene* m_pScene = nullptr;
    QTimer* m_pTimer = nullptr;
    double m_fAngle = 0.0;
    QPointF m_ptRotCenter = QPointF(0, 0);
    double m_fZoom = 1.0;
    double m_fTargetRatio = -1.0;
    QPointF m_ptZoomAnchor = QPointF(0, 0);
    // Where the anchor stood in the viewport when the animation took it.
    QPointF m_ptZoomAnchorViewport = QPointF(0, 0);
    bool m_bNoDrag = false;
    QMutex m_mutex;
    QImage m_imgPreview;
    // m_imgPreview's pixels as RGB32 when all are opaque, else null: the paint copies them instead of
    // blending, and leaves out the scene they cover.
    QImage m_imgPreviewOpaque;
    // The last capture for a filter, its pixels reused by the next one of the same size when no one else
    // holds them.
    QImage m_imgCapture;
    bool m_bCaptureCopied = false;
    bool m_bPreviewLocked = false;
    QRectF m_rcPreview = QRectF(0, 0, 0, 0);
    QRectF m_rcPreviewTarget;
    bool m_bPreviewShown = false;
    bool m_bFittedRequestPending = false;
    QSize m_szFittedPicture;
    QSize m_szFittedRequest;
};
} // namespace VIEWER
