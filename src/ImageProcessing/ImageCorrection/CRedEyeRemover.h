#pragma once

// The red-eye removal of the editor (command 1011, "Устранение красных глаз"). The user marks a rectangle
// on the editor's view; each marked rectangle is corrected at once into a patch, a corrected copy of that
// piece of the picture: automatically by the red-eye detector when the mouse is released, or by hand with
// "Исправить", which greys the ellipse inscribed in the rectangle to each pixel's darkest channel. The
// patches are painted over the view while the filter is active, taken back one at a time and painted into
// the picture when the user applies the filter. They are kept within one picture's worth of pixels: beyond
// that the oldest fold into one patch at the front. Its panel is ":/FiltersUI/redeye.ui".
//
// Threads: the view's events, the painting, the handle timer and the panel calls run on the GUI thread;
// prepare, makePreview (and so the correction) and filter run on a task-runner worker. m_mutex guards the
// patches, the budget, the prepared picture, the correction rectangle and the mode; the correction holds it
// only while it copies its inputs and while it stores its patch.

#include <QFile>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRecursiveMutex>
#include <QSize>
#include <QTimer>
#include <QTransform>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "Filters/CQAbstractImageFilter.h"
#include "Image/CFIBitmap.h"

class QGraphicsSceneMouseEvent;
class QPainter;

class CRedEyeRemover : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // What a drag does; 5 to 8 are also the handle codes.
    enum EMoveType
    {
        MOVE_NONE = 0,
        MOVE_TOPLEFT = 5,
        MOVE_TOPRIGHT = 6,
        MOVE_BOTTOMLEFT = 7,
        MOVE_BOTTOMRIGHT = 8,
        MOVE_ALL = 9
    };
    static constexpr int c_nPhases = 5;
    // The fill of a folded patch where no patch fell: alpha 0, so it shows what lies under it.
    static constexpr QRgb c_nFoldFill = 19;

    CRedEyeRemover(QLM::CMD_IDS id, QObject* pParent);
    ~CRedEyeRemover() override;

    void setOKEnabled(bool bEnabled) override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return false; }
    bool hasChanges() override;
    QString name() override;
    // The source with every patch painted in; 1 (nothing written) for a picture of another size than the
    // one the patches were made on.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // Runs the correction of the pending rectangle; the preview images stay as they are (the patches are
    // painted over the view by the filter itself).
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // Draws every patch at its place, oldest first; nothing (logged) when the two lists differ in length.
    void paintImages(QPainter* pPainter);
    // Stores a patch of rect within the pixel budget.
    void addToUndo(QImage& patch, QRect rect);
    // Makes one patch from the pending correction rectangle.
    void correct();
    // The point of a handle code (5 to 8) for the selection, (0, 0) for any other code.
    QPointF handlePos(int nHandle) const;
    void clampToImage(QPointF& point) const;

    // ---- State, for tests ----
    QRect selection() const { return m_rectSelection; }
    QRect correctionRect();
    int moveType() const { return m_eMoveType; }
    bool isNewSelection() const { return m_bNewSelection; }
    bool isManual();
    QList<QImage> patches();
    QList<QRect> patchRects();
    qint64 undoWeight();
    qint64 undoBudget();
    int hoverHandle() const { return m_nHoverHandle; }
    int animHandle() const { return m_nAnimHandle; }
    int animPhase() const { return m_nAnimPhase; }
    bool isAnimating() const { return m_pTimer->isActive(); }
    QTransform viewTransform() const { return m_transform; }
    // Test seams: the lists as a fault would leave them, the selection as a drag would.
    void setPatchesForTest(const QList<QImage>& lstPatches, const QList<QRect>& lstRects);
    void setSelectionForTest(const QRect& rect) { m_rectSelection = rect; }
    // The picture's size and its budget as setupGUI takes them from the catalogue.
    void setPictureSizeForTest(const QSize& size);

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
    void updateSelection(QRect rect);
    // The corner hit squares' half side: 10 view pixels in picture pixels, at least 1.
    int hitHalfSide() const;
    // The corner (5 to 8) whose hit square holds the point, else 0.
    int cornerAt(const QPoint& point) const;
    bool hasPatches();
    // The last patch taken back; answers whether one was.
    bool undo();

    EMoveType m_eMoveType = MOVE_NONE;
    QPointF m_ptLast;
    QSize m_sizeImage;
    QRect m_rectSelection;
    QRect m_rectCorrect;
    bool m_bNewSelection = false;
    std::unique_ptr<QFile> m_pUiFile;
    QPointer<QWidget> m_pPanel;
    bool m_bManual = false;
    std::unique_ptr<QTimer> m_pTimer;
    int m_nAnimPhase = 0;
    int m_nAnimDir = 1;
    int m_nHoverHandle = 0;
    int m_nAnimHandle = 0;
    QPixmap m_pixHandle;
    QPixmap m_pixHandleHover;
    QList<QImage> m_listPatches;
    QList<QRect> m_listPatchRects;
    QImage m_imgSource;
    // Keeps the pixels m_imgSource lies over alive, whatever the processor does with its copy.
    TIfaceContainer<CFIBitmap> m_pSourceBitmap;
    // 64-bit: a picture's width times its height passes the int range above about 46,341 x 46,341.
    qint64 m_nCurUndoWeight = 0;
    qint64 m_nMaxUndoWeight = 0;
    QRecursiveMutex m_mutex;
    QTransform m_transform;
    QPointer<QWidget> m_pButtonOK2;
};
