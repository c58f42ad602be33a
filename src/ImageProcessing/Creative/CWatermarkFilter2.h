#pragma once

// Watermark with positions (command 1020, "Водяной знак"): multiplies a watermark onto any set of nine
// places (corners, edge middles, centre) chosen with a 3 x 3 grid of toggle buttons (a click keeps one
// place, CTRL adds or removes one), at the strength (100 - slider) / 100; each placed watermark can be
// dragged on the view. The file and the places are remembered in setting 32. Applied to whole pictures.
//
// Threads: the panel and the view's events run on the GUI thread, which publishes the stamp (picture, each
// used cell's offset from its centred place, strength) under a small lock; filter draws from a copy.

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "Creative/MultiplyBlend.h"
#include "Creative/WatermarkShared.h"
#include "Image/CFIBitmap.h"

class QGraphicsSceneMouseEvent;
class QPainter;

class CWatermarkFilter2 : public CWatermarkBase
{
    Q_OBJECT

public:
    static constexpr int c_nNoCell = 9;

    CWatermarkFilter2(QLM::CMD_IDS id, QObject* pParent);
    ~CWatermarkFilter2() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return false; }
    QString name() override;
    // Each used cell's watermark multiplied at its place, the places worked out for this picture's size.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap* pPicture) override;
    // Stores the used cells unless cancelled.
    void finish(CFIBitmap* pResult) override;
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    void deactivate() override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }

    // The nine buttons' names by cell.
    static QString buttonName(int nCell);

    // ---- State, for tests ----
    std::optional<QPoint> point(int nCell) const;
    QList<int> usedCells() const;
    bool isDragging() const { return m_nDragIndex != c_nNoCell; }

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
        // The watermark faded by the strength, as MULTIPLY blends it.
        QImage faded;
        // Decided: per used cell the offset from its centred place, so each picture of a run gets its
        // watermarks in its own cells.
        std::array<std::optional<QPoint>, 9> aOffsets;
        int nTransparency = 50;
    };

    QRect _cellRect(int nCell) const;
    int _hitTest(const QPoint& point) const;
    void _place(int nCell);
    void _selectOnlyCell(int nCell);
    void _updateOK();
    void _update() override;
    void _publish();
    // The watermark faded by the strength, made again only when either changed.
    const QImage& _faded();
    void onPaint(QPainter* pPainter);
    void onMousePress(QGraphicsSceneMouseEvent* pEvent);
    void onMouseMove(QGraphicsSceneMouseEvent* pEvent);
    void onMouseRelease(QGraphicsSceneMouseEvent* pEvent);

    std::unique_ptr<QFile> m_pUIFile;
    QPoint m_oDragOffset;
    int m_eMouseMode = 0;
    int m_nDragIndex = c_nNoCell;
    std::array<std::optional<QPoint>, 9> m_vPositions;
    bool m_bDeactivated = false;
    QImage m_oFaded;
    qint64 m_nFadedKey = 0;
    int m_nFadedTransparency = -1;
    // The faded watermark at the view's scale, kept between repaints.
    MULTIPLY::CScaledStamp m_oShown;

    SStamp m_oStamp;
};
