#pragma once

// Watermark (command 1019, "ватермарк"): stamps a chosen picture file onto the picture. While the panel is
// open the filter paints on the editor's view a 3 x 3 grid, the watermark at its place with the slider's
// opacity and a light highlight on the hovered cell; a click centres the watermark in a cell, a drag moves
// it freely. Applied to the whole picture at once.
//
// Threads: the panel and the view's events run on the GUI thread, which publishes the stamp (picture,
// place, opacity) under a small lock; filter draws from a copy taken under it. prepare takes the picture
// size on the worker, under the same lock.

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

#include "Creative/WatermarkShared.h"
#include "Image/CFIBitmap.h"

class QGraphicsSceneMouseEvent;
class QPainter;

class CWatermarkFilter : public CWatermarkBase
{
    Q_OBJECT

public:
    enum EMouseMode
    {
        MM_IDLE = 0,
        MM_PRESSED = 1,
        MM_DRAGGING = 2
    };

    CWatermarkFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CWatermarkFilter() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return false; }
    QString name() override;
    // REZ_OK and nothing drawn without a watermark; 1 for a missing bitmap or one without pixels.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // Takes the picture size from the first bitmap only, then asks for a repaint.
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }

    // ---- State, for tests ----
    QPoint pos() const { return m_oPos; }
    int mouseMode() const { return m_eMouseMode; }
    QRect hoverCell() const { return m_oHoverCell; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private:
    struct SStamp
    {
        QImage image;
        QPoint pos;
        int nOpacity = 50;
    };

    QRect _cellAt() const;
    void _update() override;
    void _publish();
    void onPaint(QPainter* pPainter);
    void onMousePress(QGraphicsSceneMouseEvent* pEvent);
    void onMouseRelease(QGraphicsSceneMouseEvent* pEvent);
    void onMouseMove(QGraphicsSceneMouseEvent* pEvent);

    std::unique_ptr<QFile> m_pUIFile;
    QPoint m_oPos;
    QPoint m_oDragOffset;
    QPoint m_oMousePos;
    // Decided: (0, 0) is a pixel like any other; whether a mouse position is known at all is its own flag.
    bool m_bMouseKnown = false;
    int m_eMouseMode = MM_IDLE;
    QRect m_oHoverCell;

    bool m_bSized = false;
    SStamp m_oStamp;
};
