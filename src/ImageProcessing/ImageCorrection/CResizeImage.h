#pragma once

// The resize of the editor (command 1005, "Размер"): a new width and height in percent, in "см" (pixels per
// unit at the panel's resolution, 72 by default, taken directly) or in pixels, keeping the proportions
// when asked, with the side edited last driving the other. There is no preview: the processor applies the
// new size on OK, and OK is enabled exactly while the pixel size differs from the picture's. Any side is at
// most 30,000 pixels and the whole at most 100,000,000 pixels. Its panel is ":/FiltersUI/resize.ui".
//
// Threads: everything but filter runs on the GUI thread; filter runs on a task-runner worker after the
// panel is gone and only reads the values, which nothing changes then.

#include <QDoubleSpinBox>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "Filters/CQAbstractImageFilter.h"

class CResizeImage : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    enum UNITS
    {
        UNITS_PERCENT = 0,
        UNITS_PHYSICAL = 1,
        UNITS_PIXELS = 2
    };
    static constexpr int c_nMaxSide = 30000;
    static constexpr double c_fMaxArea = 100000000.0;
    static constexpr QLM::RESULTS c_eBadArgument = 9;
    // The result's pixels could not be had; the picture is as it was.
    static constexpr QLM::RESULTS c_eNoMemory = 8;

    CResizeImage(QLM::CMD_IDS id, QObject* pParent);
    ~CResizeImage() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return true; }
    QString name() override;
    // pDestination becomes pSource scaled to the pixel size of the values.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap* pPicture) override { return 0; }
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    // Takes the picture's size from the catalogue (150 x 100 without one) and computes the pixel size.
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    // Never asks for a preview.
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // ---- State, for tests ----
    int units() const { return m_nUnits; }
    double widthValue() const { return m_fWidth; }
    double heightValue() const { return m_fHeight; }
    double resolution() const { return m_fResolution; }
    QSize sourceSize() const { return QSize(m_nSourceWidth, m_nSourceHeight); }
    // The pixel size the values stand for, as filter makes it.
    QSize pixelSize() const;

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}
    void slot_widthChanged(double fValue);
    void slot_heightChanged(double fValue);

private:
    int toPixels(double fValue, int nSourcePixels) const;
    void fromPixels(int nWidth, int nHeight);
    void applyUnits(int nUnits);
    void updateWidthEditor();
    void updateHeightEditor();
    void setEditorRanges();
    void setupSizeEditor(QObject* pEditor, double fValue);
    double epsilon() const;
    // The edit of one side (0 width, 1 height).
    void sideChanged(int nSide, double fValue);

    std::unique_ptr<QFile> m_pUiFile;
    int m_nUnits = UNITS_PERCENT;
    double m_fWidth = 100;
    double m_fHeight = 100;
    int m_nSourceWidth = 0;
    int m_nSourceHeight = 0;
    double m_fAspect = 1;
    int m_nKeepProportions = Qt::Checked;
    int m_nDriving = 0;
    double m_fResolution = 72.0;
    QPointer<QDoubleSpinBox> m_pWidthEditor;
    QPointer<QDoubleSpinBox> m_pHeghtEditor;
    QPointer<QWidget> m_pWidget;
    bool m_bIgnoreHeight = false;
    bool m_bIgnoreWidth = false;
    // The pixel size of the last applyUnits.
    int m_nPixelWidth = 0;
    int m_nPixelHeight = 0;
};
