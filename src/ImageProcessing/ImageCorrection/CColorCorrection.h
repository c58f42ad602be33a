#pragma once

// The editor's colour-tone tool (command 1004, "Цветовой тон"): the user shifts the colour temperature and
// the tint, changes the saturation, picks a point of the picture that should be neutral, or takes one of
// three presets shown as small previews of the picture (black and white, sepia, automatic balance).
// Temperature and tint become balance shifts through the black-body model; the correction engine, run
// saturation first, does the pixel work. Its panel is ":/FiltersUI/color_tone.ui".
//
// Threads: changeParam, setGUISettings, setupGUI and slot_RemoteEvent run on the GUI thread; prepare,
// filter and makePreview on a task-runner worker. One recursive lock guards temperature, tint, the flags,
// the icons and the engine; the signals that a worker's prepare sends reach the panel queued. Widgets are
// touched on the GUI thread only: the icons stay QImages until setGUISettings makes them pixmaps.

#include <QCursor>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "Filters/CQAbstractImageFilter.h"
#include "ImageCorrection/BlackBody.h"
#include "ImageCorrection/CImageCorrection.h"

class CColorCorrection : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    enum PRESET_ICON
    {
        ICON_DESATURATED = 0,
        ICON_SEPIA = 1,
        ICON_AUTO_BALANCE = 2,
        ICON_COUNT = 3
    };
    static constexpr int c_nIconSize = 64;

    CColorCorrection(QLM::CMD_IDS id, QObject* pParent);
    ~CColorCorrection() override;

    // ---- The filter interface ----
    bool hasGUI() override { return true; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    bool hasChanges() override { return true; }
    QString name() override;
    // The engine's prepared correction of rect from pSource into pDestination.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // The same over the frame's section; a destination of another size or format becomes a copy first.
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    // Makes the preset icons when the panel asked for them, runs a pending automatic balance, then turns
    // temperature and tint into balance shifts and prepares the engine on the picture.
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    // Takes the picture size from the first picture and asks the next prepare for the preset icons.
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // ---- The tool's own steps ----
    // Temperature, tint and saturation at once; false (and nothing sent) when all three are as they are.
    bool setPreset(double fTemperature, double fTint, double fSaturation);
    // Temperature and tint that make the colour (0 .. 1 each) neutral.
    void setFromWhite(const SRgbColour& colour);
    // Temperature and tint into the engine's balance shifts.
    void updateBalance();
    // The pick of a neutral point at a mouse release on the view.
    void pickWhite(QGraphicsSceneMouseEvent* pEvent);
    // The cursor on the panel (and its picker button while picking) and on the view, or, without a view,
    // on the view at its next mouse move.
    void setViewCursor(const QCursor& cursor, QWidget* pView = nullptr);
    void updateViewCursor(QWidget* pView);
    // The picture's mean colour, red, green and blue on 0 .. 255.
    SRgbColour measureMeanColour(const QImage& image);
    void autoBalance(const QImage& image);
    void makePresetIcons(const QImage& image);

    // ---- State, for the panel and tests ----
    double temperature() const;
    double tint() const;
    double saturation() const;
    // The engine's balance shift of red (0), green (1) or blue (2).
    double balanceShift(int nChannel) const;
    bool isPicking() const;
    bool isAutoBalancePending() const;
    bool isMakingIcons() const;
    bool isViewCursorPending() const;
    QImage presetIcon(PRESET_ICON eIcon) const;
    SRgbColour meanColour() const;
    QSize pictureSize() const;

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    // A mouse release while picking picks; a mouse move sets a pending view cursor.
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private:
    void applyTemperature(double fTemperature, double fTint);
    void promote(const char* pControl);
    QCursor normalCursor() const;
    QCursor pickerCursor() const;

    mutable QRecursiveMutex m_oLock;
    SRgbColour m_oMeanColour;
    CImageCorrection m_oEngine{true};
    QSize m_oPictureSize{-1, -1};
    std::unique_ptr<QFile> m_pUiFile;
    double m_fTint = 0;
    double m_fTemperature = 0;
    bool m_bPicking = false;
    QImage m_aIcons[ICON_COUNT];
    bool m_bMakingIcons = false;
    bool m_bAutoBalancePending = false;
    // The panel belongs to the frame, which may delete it.
    QPointer<QWidget> m_pPanel;
    bool m_bViewCursorPending = false;
};
