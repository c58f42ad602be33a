#pragma once

// The perspective correction of the editor (command 1010, "Перспектива"): handles on the picture's four
// corners in the editor's view; dragging one shows the picture warped onto the dragged quadrilateral (the
// projective map of the picture's rectangle onto it), with guides over the largest upright rectangle
// inside it; applying warps the picture and cuts it to that rectangle, so the size changes. Its panel is
// ":/FiltersUI/persp.ui".
//
// Threads: the view's events, the painting, the handle timer and the panel calls run on the GUI thread;
// filter runs on a worker and reads the corners and the crop unlocked, relying on the processor locking
// the views while it applies and on deactivate coming first.

#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "Filters/CQAbstractImageFilter.h"

class QGraphicsSceneMouseEvent;
class QPainter;

class CPerspectiveImage : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    static constexpr int c_nNone = 4;
    static constexpr int c_nPhases = 5;

    CPerspectiveImage(QLM::CMD_IDS id, QObject* pParent);
    ~CPerspectiveImage() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return true; }
    QString name() override;
    // The source warped onto the quadrilateral and cut to the crop; 1 for an empty crop, or for a picture of
    // another size than the one the corners were set on.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap* pPicture) override { return QLM::REZ_OK; }
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void deactivate() override;
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // The largest upright rectangle grown pixel by pixel inside the quadrilateral (top-left, top-right,
    // bottom-right, bottom-left).
    static QRect cropRect(const QPolygonF& corners);
    // The source mapped from the picture's rectangle onto the quadrilateral (bilinear, on all of OpenCV's
    // threads) into a new destination of the crop's size, with the source's metadata and full size.
    static void warp(CFIBitmap& source, CFIBitmap& destination, const QPolygonF& origin, const QPolygonF& corners,
                     const QRect& crop);

    // ---- State, for tests ----
    QPolygonF corners() const { return m_polyCorners; }
    QRect crop() const { return m_rectCrop; }
    int activeCorner() const { return m_nActiveCorner; }
    int hoverCorner() const { return m_nHoverCorner; }
    int animCorner() const { return m_nAnimCorner; }
    int animPhase() const { return m_nAnimPhase; }
    bool isAnimating() const { return m_pTimer->isActive(); }
    QPixmap handlePixmap(bool bHover) const { return bHover ? m_pixHandleHover : m_pixHandle; }
    double viewScale() const { return m_dScale; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private slots:
    void slot_Timer();

private:
    void onMousePress(QGraphicsSceneMouseEvent* pEvent);
    void onMouseMove(QGraphicsSceneMouseEvent* pEvent);
    void onMouseRelease(QGraphicsSceneMouseEvent* pEvent);
    void onHover(QGraphicsSceneMouseEvent* pEvent);
    void onPaint(QPainter* pPainter);
    QRectF hitSquare(int nCorner) const;
    bool acceptsPoint(const QPointF& c) const;

    QPolygonF m_polyOthers;
    int m_nActiveCorner = c_nNone;
    QPointer<QWidget> m_pPanel;
    QPixmap m_pixHandle;
    QPixmap m_pixHandleHover;
    int m_nHoverCorner = c_nNone;
    int m_nAnimCorner = c_nNone;
    std::unique_ptr<QTimer> m_pTimer;
    int m_nAnimPhase = 0;
    int m_nAnimDir = 1;
    QPolygonF m_polyCorners = QPolygonF(4);
    QPolygonF m_polyOrigin = QPolygonF(4);
    QSize m_sizeImage;
    QRect m_rectCrop;
    std::unique_ptr<QFile> m_pUiFile;
    double m_dScale = 1.0;
    bool m_bDeactivated = false;
};
