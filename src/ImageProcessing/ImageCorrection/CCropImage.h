#pragma once

// The crop and straightening of the editor (command 1009, "Кадрирование"): an upright frame over the picture
// in the editor's view, optionally kept at an aspect ratio, and a straightening turn of the picture under it
// of up to 45 degrees either way. Applying cuts a new picture of exactly the frame's size out of the turned
// picture. Its panel is ":/FiltersUI/crop.ui".
//
// Three systems of coordinates: the picture's (also the view's scene), the frame's (the picture's turned by
// the angle about the picture's centre; the frame is an upright integer rectangle there) and the view's.
//
// Threads: the panel, the view's events and both timers run on the GUI thread; filter runs where the
// processor applies, after the panel was released, and only reads the frame and the angle.

#include <QFile>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QTransform>
#include <QVariant>

#include "Filters/CQAbstractImageFilter.h"

class QComboBox;
class QDoubleSpinBox;
class QGraphicsSceneMouseEvent;
class QPainter;
class QSlider;
class QWidget;

class CCropImage : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // Aspect ids: 0 the frame's own proportion (Ctrl in free mode), 1 "1x1" ... 6 "7x10", 7 free.
    static constexpr int c_nFree = 7;
    static constexpr int c_nPhases = 5;

    CCropImage(QLM::CMD_IDS id, QObject* pParent);
    ~CCropImage() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return true; }
    QString name() override;
    // The turned picture's pixels under the frame, in a new picture of the frame's size; a picture of another
    // size than the one the frame was set on is skipped (1).
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap*) override { return QLM::REZ_OK; }
    void finish(CFIBitmap*) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // The source turned by dAngle about the centre, cut to the frame (normalised, at least 1 x 1) into a new
    // 32-bit destination with the source's metadata and full size; unreached pixels stay 0 (nearest sampling).
    static void cut(CFIBitmap& source, CFIBitmap& destination, const QRect& frame, double dAngle,
                    const QPointF& centre);

    // The frame set to the whole picture, landscape or portrait by its shape, free aspect.
    void init();
    // Imposes the aspect ratio on the frame: the height from the width (true) or the width from the height;
    // the dragged side absorbs the change.
    void applyRatio(bool bHeightFromWidth);

    // ---- State, for tests ----
    QRect frame() const { return m_rcFrame; }
    QRect startFrame() const { return m_rcStart; }
    double angle() const { return m_dAngle; }
    int aspect() const { return m_nAspect; }
    double ratio() const { return m_dRatio; }
    bool isPortrait() const { return m_bPortrait != 0; }
    bool needsRefit() const { return m_bRefit; }
    bool isAnglePending() const { return m_bAnglePending; }
    QPointF centre() const { return m_ptCenter; }
    QTransform toImage() const { return m_trToImage; }
    QTransform toFrame() const { return m_trToFrame; }
    QTransform viewFrame() const { return m_trViewFrame; }
    // Half the side of a handle's hit square in frame pixels: 10 view pixels.
    int hitRadius() const;
    int dragMode() const { return m_nDragMode; }
    int hoverZone() const { return m_nHoverZone; }
    int highlightZone() const { return m_nHighlightZone; }
    int phase() const { return m_nPhase; }
    bool isAnimating() const { return m_pTimer->isActive(); }
    QPoint grab() const { return m_ptGrab; }
    void setFrameForTest(const QRect& frame, int nDragMode = 0)
    {
        m_rcFrame = m_rcStart = frame;
        m_nDragMode = nDragMode;
    }
    void setRatioForTest(int nAspect, double dRatio)
    {
        m_nAspect = nAspect;
        m_dRatio = dRatio;
    }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);
    void signal_ChangeAngle(double);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private slots:
    void slot_AspectChanged(int nIndex);
    void slot_SliderHorizont(int) {}
    void slot_SpinHorizont(double dValue);
    void slot_ChangeAngle(double dAngle);
    void slot_Timer();
    void slot_applyAngle();

private:
    void _setAspect(int nAspect);
    void _fitFrame(bool bKeepStart);
    void _setFrame(const QRect& frame, double dAngle);
    void _rotateView(double dAngle);
    QPointF _handlePoint(int nZone) const;
    void _paint(QPainter* pPainter);
    void _mousePress(QGraphicsSceneMouseEvent* pEvent);
    void _mouseRelease(QGraphicsSceneMouseEvent* pEvent);
    void _mouseMove(QGraphicsSceneMouseEvent* pEvent);
    void _hover(QGraphicsSceneMouseEvent* pEvent);
    // Moves the frame point into the picture's upright bounds.
    void _clampToImage(QPoint& point) const;
    // The pointer's scene pixel lies in the zone's hit square (side 2 hitRadius, turned into the picture).
    bool _hitsHandle(int nZone, const QPoint& scene) const;
    // The first zone of the order whose hit square holds the scene pixel, else 0.
    int _handleAt(const QPoint& scene, const int (&aOrder)[8]) const;
    bool _insideFrame(const QPoint& scene) const;
    // OK is enabled exactly when applying changes the picture: a turn, or a frame other than the picture.
    void _updateOK();
    bool _hasImage() const { return m_szImage.isValid() && !m_szImage.isEmpty(); }
    // The frame's corners in picture coordinates.
    QPolygon _pictureCorners() const;

    QFile* m_pUIFile = nullptr;
    QSize m_szImage;
    QTransform m_trView;
    QTransform m_trToImage;
    QTransform m_trViewFrame;
    QTransform m_trToFrame;
    double m_dAngle = 0;
    bool m_bRefit = true;
    QRect m_rcFrame;
    QRect m_rcStart;
    QPoint m_ptGrab;
    QPixmap m_pmHandle;
    QPixmap m_pmHandleHover;
    int m_nAspect = c_nFree;
    double m_dRatio = 0;
    int m_bPortrait = 0;
    int m_nDragMode = 0;
    int m_nHoverZone = 0;
    int m_nHighlightZone = 0;
    QPoint m_ptLastScreen;
    QPointF m_ptCenter;
    bool m_bApplied = false;
    QWidget* m_pWidget = nullptr;
    QDoubleSpinBox* m_pSpinHorizont = nullptr;
    QSlider* m_pSliderHorizont = nullptr;
    QComboBox* m_pRatioList = nullptr;
    QTimer* m_pTimer = nullptr;
    int m_nPhase = 0;
    int m_nPhaseStep = 1;
    double m_dPendingAngle = 0;
    bool m_bAnglePending = false;
};
