#pragma once

// The noise reduction of the editor (command 1008, "Подавление шума"): luminance and colour noise at two
// strengths set by two sliders, over the denoiser. The noise is measured once per filter object, on the
// first picture prepare gets. The panel shows a denoised sample under a white frame that the user drags
// or re-centres on the editor's view; the view shows the denoised visible part; applying denoises the
// picture tile by tile. Its panel is ":/FiltersUI/nr.ui".
//
// Threads: the panel, the parameters and the view events are handled on the GUI thread; prepare,
// makePreview and filter run on a task-runner worker under m_mutex, which a denoise holds for seconds and
// the GUI thread therefore never takes. The strengths and the frame travel to the worker under
// m_oValuesLock, held only to copy them; the stop flag is atomic.

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSlider>
#include <QSpinBox>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <memory>

#include "Filters/CQAbstractImageFilter.h"
#include "ImageCorrection/Denoiser.h"
#include "ImageCorrection/ViewOverlays.h"

class QGraphicsSceneMouseEvent;
class QPainter;

class CNoiseReducer : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // The denoiser reads this far around every rectangle.
    static constexpr int c_nMargin = 32;

    CNoiseReducer(QLM::CMD_IDS id, QObject* pParent);
    ~CNoiseReducer() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    // The tile rect of pSource denoised into pDestination; nothing in preview mode or without a profile.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // The visible part denoised, or the last result again after a move of the frame alone.
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    // Measures the noise once, sets the strengths into the profile, and in preview mode makes the panel's
    // sample.
    int prepare(CFIBitmap* pPicture) override;
    // The denoiser stops at its next progress step.
    void finish(CFIBitmap* pResult) override { m_bStop.store(true); }
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool reportProgress(double dProgress) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // ---- State, for tests ----
    QRectF previewFrame() const;
    double luminance() const;
    double color() const;
    bool hasProfile();
    // The profile's level record (channel 0-2, level 0-2); read it only while no worker runs.
    const SNoiseLevel* profileLevel(int nChannel, int nLevel) const;
    QImage panelSample() const;
    bool isFrameMoved() const { return m_bFrameMoved.load(); }
    int previewsComputed() const { return m_nComputed.load(); }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);
    void signal_ChangeB(double);
    void signal_ChangeC(double);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private slots:
    // Declared with the filter's meta-object; nothing connects them.
    void slot_SliderB(int) {}
    void slot_SpinB(double) {}
    void slot_ChangeB(double) {}
    void slot_SliderC(int) {}
    void slot_SpinC(double) {}
    void slot_ChangeC(double) {}

private:
    void clampFrame(QRectF& frame) const;
    void updateCursor(QGraphicsSceneMouseEvent* pEvent);

    QPointer<QSlider> m_pSliderB;
    QPointer<QSpinBox> m_pSpinB;
    QPointer<QSlider> m_pSliderC;
    QPointer<QSpinBox> m_pSpinC;
    QPointer<QWidget> m_pWidget;
    bool m_bDragging = false;
    QRectF m_rcPreview{0, 0, 150, 150};
    QSize m_szImage{-1, -1};
    QPointF m_ptPress;
    double m_dLuminance = 0.7;
    double m_dColor = 0.7;
    QImage m_imgPreview;
    QImage m_imgCachedView;
    std::unique_ptr<QFile> m_pUiFile;
    SNoiseProfile* m_pProfile = nullptr;
    QMutex m_mutex;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bFrameMoved{false};
    QRectF m_rcLastView;
    QPointer<QLabel> m_pDisplay;
    int m_nFrameSize = 150;
    // Guards the strengths, the frame and the panel sample between the GUI thread and the worker.
    mutable QMutex m_oValuesLock;
    std::atomic<int> m_nComputed{0};
};
