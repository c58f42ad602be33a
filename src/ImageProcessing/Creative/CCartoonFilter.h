#pragma once

// Sketch (command 1013, "Скетч"): a pencil sketch made once per picture and setting in prepare, on a copy
// of at most 1600 pixels on its longer side: the grey through the tonal engine's contrast curve,
// colour-dodged with a Gaussian-blurred negative of itself. filter and makePreview only draw the matching
// part of the sketch, scaled. Panel: strength ("sl_Transparent") and contrast ("paramBrightness").
//
// Threads: the panel sets the strength and the contrast on the GUI thread under a small lock; prepare
// copies them (and the engine's values into an engine of its own) at entry, builds the sketch on the
// worker and swaps it in under the lock, and filter and makePreview draw from a copy taken under it. The
// small grey the sketch starts from is kept by the worker's lock for the next build of the same picture.

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QSize>

#include <memory>

#include <opencv2/core.hpp>

#include "Filters/CQAbstractImageFilter.h"
#include "ImageCorrection/CImageCorrection.h"

class CCartoonFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    CCartoonFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CCartoonFilter() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }

    // The sketch's size for a picture's: at most 1600 on the longer side, each side at least 1.
    static QSize sketchSize(const QSize& picture);
    // The blur's sigma and aperture for a strength.
    static double sigmaOf(int nStrength);
    static int kernelOf(int nStrength);
    // The colour dodge of a grey over its blurred negative: 255 when base + blend reaches 255, else
    // base x 255 / (255 - blend). Computed here rather than by Qt's dodge, which leaves a black flat
    // black (0 over 255) where the sketch wants white.
    static int dodge(int nBase, int nBlend);

    // ---- For tests ----
    QImage sketch() const;
    double scaleX() const;
    double scaleY() const;
    int strength() const;
    int contrast() const;
    double engineContrast() const { return m_oCorrection.param(CImageCorrection::PARAM_CONTRAST); }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    struct SSketch
    {
        QImage image;
        int nStrength = -1;
        int nContrast = -1;
        // Decided: the picture too is part of the key, so a run over several pictures gives each its own.
        int nItem = -2;
        QSize szPicture;
        double dScaleX = 1.0;
        double dScaleY = 1.0;
    };

    // The picture's grey at the sketch's size before the tone curve, with the picture it came from.
    struct SGrey
    {
        cv::Mat grey;
        int nItem = -2;
        QSize szPicture;
    };

    // The panel's engine: set on the GUI thread under m_oLock.
    CImageCorrection m_oCorrection{false};
    // The worker's engine, prepared from a copy of the panel's values.
    CImageCorrection m_oWorkerCorrection{false};
    QMutex m_oWorkerLock;
    // Under m_oWorkerLock.
    SGrey m_oGrey;
    mutable QMutex m_oLock;
    SSketch m_oSketch;
    std::unique_ptr<QFile> m_pUiFile;
    int m_iTransparent = 50;
    int m_iStrength = 50;
    int m_iContrast = 80;
};
