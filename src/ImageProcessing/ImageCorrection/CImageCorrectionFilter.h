#pragma once

// The light and colour correction behind the filter interface, in two forms.
//
// CImageCorrectionFilter (commands 1000 and 1003, "Световая коррекция") has a panel of sliders in
// hundredths of the engine's values: ":/FiltersUI/autofix.ui" with contrast and the colour shifts, or
// ":/FiltersUI/color_correction.ui", the editor's default panel, with its own reset button. The automatic
// analysis runs at the next prepare after the user asks for it and moves the sliders to what it found.
// CAutoImageCorrection (command 1001, "Колвант") is the one-click fix: every picture is analysed and
// corrected with what its own analysis found.
//
// Threads: changeParam, setupGUI, setGUISettings and setQWidget run on the GUI thread and edit the values
// of m_oEngine under m_oMutex (recursive: changeParam calls itself to keep the shadows switch in step).
// prepare, makePreview and filter run on a task-runner worker: they copy the values under m_oMutex into
// m_oPrepared and build and use its tables under m_oWorkMutex, which the GUI thread never takes, so a
// slider moved while a tile is filtered neither waits for the tile nor changes it half way.

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRecursiveMutex>
#include <QSlider>
#include <QSpinBox>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "Filters/CQAbstractImageFilter.h"
#include "ImageCorrection/CImageCorrection.h"

class CImageCorrectionFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // strForm: the resource path of the panel form.
    CImageCorrectionFilter(QLM::CMD_IDS id, const QString& strForm, QObject* pParent);
    ~CImageCorrectionFilter() override;

    // ---- The filter interface ----
    bool hasGUI() override { return true; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    // The values would change the picture, or an analysis or a reset is still to be shown.
    bool hasChanges() override;
    QString name() override;
    // The tables of the last prepare over rect of pSource into pDestination.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // Prepares the current values on the preview source and corrects it whole.
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    // Runs a requested analysis on the picture; outside preview mode builds the tables from it.
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    // Keeps the shadows switch in step with the sliders and sets the OK button; never asks for a preview.
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // The OK button and, in the editor's panel, the reset button beside it.
    void setOKEnabled(bool bEnabled) override;

    // Brightness, saturation, highlights or shadows differ from 0, or the automatic levels are on.
    bool hasEffect() const;

    // ---- State, for tests ----
    double param(int nIndex) const;
    bool flag(int nIndex) const;
    bool isAutoAdjustRequested() const;
    bool isChanged() const;
    // The engine whose tables filter uses; read it only while no worker runs.
    const CImageCorrection& preparedEngine() const { return m_oPrepared; }

    // The control names of the reset, in the order the panel is refreshed.
    static const QStringList& resetControls();

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    // Every value to 0 and both switches off; the panel is asked to show it.
    bool resetAll();
    void syncShadowsSwitch();
    void setDeepShadowsEnabled(bool bEnabled);
    void promoteResetControls();
    // m_oPrepared takes the panel's values; under m_oWorkMutex.
    void takeValues();

    std::unique_ptr<QFile> m_pUiFile;
    CImageCorrection m_oEngine{false};
    bool m_bAutoAdjust = false;
    QString m_strForm;
    // The panel belongs to the frame, which may delete it.
    QPointer<QWidget> m_pPanel;
    QPointer<QSpinBox> m_pDeepShadowsSpin;
    QPointer<QSlider> m_pDeepShadowsSlider;
    QPointer<QPushButton> m_pReject;
    bool m_bChanged = false;
    mutable QRecursiveMutex m_oMutex;

    QMutex m_oWorkMutex;
    CImageCorrection m_oPrepared{false};
};

class CAutoImageCorrection : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    CAutoImageCorrection(QLM::CMD_IDS id, QObject* pParent);
    ~CAutoImageCorrection() override;

    bool hasGUI() override { return false; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // Analyses the picture and builds the tables of what the analysis found.
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }

    // The engine as the last prepare left it; read it only while no worker runs.
    const CImageCorrection& engine() const { return m_oEngine; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    CImageCorrection m_oEngine{false};
};
