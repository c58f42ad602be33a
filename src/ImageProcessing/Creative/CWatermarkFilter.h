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

#include "Filters/CQAbstractImageFilter.h"
#include "Image/CFIBitmap.h"

class QGraphicsSceneMouseEvent;
class QPainter;

class CWatermarkFilter : public CQAbstractImageFilter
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
    void setQWidget(QWidget* pPanel) override;

    // ---- State, for tests ----
    QString file() const { return m_strFile; }
    QImage watermark() const { return m_oWatermark; }
    QPoint pos() const { return m_oPos; }
    QSize imageSize() const;
    int transparency() const { return m_nTransparency; }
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
    void _update();
    void _publish();
    void onPaint(QPainter* pPainter);
    void onMousePress(QGraphicsSceneMouseEvent* pEvent);
    void onMouseRelease(QGraphicsSceneMouseEvent* pEvent);
    void onMouseMove(QGraphicsSceneMouseEvent* pEvent);

    std::unique_ptr<QFile> m_pUIFile;
    QString m_strFile;
    QPointer<QWidget> m_pPanel;
    QPoint m_oPos;
    QPoint m_oDragOffset;
    QPoint m_oMousePos;
    // Decided: (0, 0) is a pixel like any other; whether a mouse position is known at all is its own flag.
    bool m_bMouseKnown = false;
    TIfaceContainer<CFIBitmap> m_pWatermark;
    int m_nTransparency = 50;
    QImage m_oWatermark;
    int m_eMouseMode = MM_IDLE;
    QRect m_oHoverCell;

    mutable QMutex m_oLock;
    QSize m_oImageSize;
    bool m_bSized = false;
    SStamp m_oStamp;
};
