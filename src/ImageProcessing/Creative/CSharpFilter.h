#pragma once

// Sharpening (command 1016, "Резкость"): an unsharp mask with strength, radius and threshold, applied tile
// by tile (each tile read r more on the left and top and r + 1 more on the right and bottom). While the
// panel ":/FiltersUI/sharp.ui" is open a square of the picture is marked on the editor's view with an
// inverting frame; a click centres it on the clicked point, a drag moves it, and the panel's "l_Display"
// shows that square sharpened at full resolution while the view shows the visible part sharpened.
//
// Threads: the panel, the mouse and the paint events on the GUI thread; prepare, makePreview and filter on
// a task-runner worker, which copies the values and the frame under the parameter lock at their entry. The
// sharpened crop crosses from the worker to the label under its own mutex.

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariant>

#include <memory>

#include <opencv2/core.hpp>

#include "Creative/CreativeFilter.h"
#include "Filters/CQAbstractImageFilter.h"

class QGraphicsSceneMouseEvent;
class QLabel;
class QPainter;
class QWidget;

class CSharpFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // What the worker reads, copied at the entry of each call.
    struct SParams
    {
        int nAmount = 50;    // 1 … 100
        int nRadius = 50;    // 1 … 100
        int nThreshold = 0;  // 0 … 100
        QRectF rcPreview{0, 0, 0, 0};
        QSize szImage{-1, -1};
    };

    CSharpFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CSharpFilter() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    // The unsharp mask of rect; nothing in preview mode. No progress.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // The whole visible part sharpened; nothing for the null rectangle.
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    // In preview mode the sharpened crop under the frame, for "l_Display".
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // The unsharp mask of region rcSource of source into region rcDestination of destination (8-bit, 3 or
    // 4 channels; channel 3 never written). Regions of different sizes: nothing written.
    static void unSharpMask(const cv::Mat& source, const cv::Rect& rcSource, cv::Mat& destination,
                            const cv::Rect& rcDestination, const SParams& params);
    // The output of one value s over its blurred b.
    static int sharpened(int s, int b, int nAmount, int nThreshold);

    // ---- State, for tests ----
    SParams params() const { return m_oParams.copy(); }
    QImage crop() const;
    int previewSide() const { return m_nPreviewSide; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private:
    void onPaint(QPainter* pPainter);
    void onMousePress(QGraphicsSceneMouseEvent* pEvent);
    void onMouseMove(QGraphicsSceneMouseEvent* pEvent);
    void onMouseRelease(QGraphicsSceneMouseEvent* pEvent);
    void updateCursor(QGraphicsSceneMouseEvent* pEvent);
    static void clampFrame(QRectF& frame, const QSize& szImage);

    std::unique_ptr<QFile> m_pUiFile;
    TGuardedParams<SParams> m_oParams;
    QPointer<QLabel> m_pDisplay;
    int m_nPreviewSide = 0;
    QPointer<QWidget> m_pWidget;
    bool m_bDrag = false;
    QPointF m_ptPress;
    // The slider reports the loader queued before the panel's set-up are its form values, not the user's.
    bool m_bTakeSliders = true;
    QImage m_imgPreview;
    mutable QMutex m_oPreviewMutex;
};
