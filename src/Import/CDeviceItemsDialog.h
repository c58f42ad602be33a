#pragma once

// A device's own dialog in a device import. For a camera: its pictures in a grid of previews with check
// boxes, answering the ticked items in the order they were ticked. For a scanner: the device's scan modes
// and resolutions, answering the one item that stands for a scan with those settings.
//
// Threads: the dialog owns its handle of the device. The grid's previews load on one worker that alone
// uses that handle once the items are listed; the dialog stops the worker (a preview still loading is
// dropped) and closes the handle before it answers. The import worker opens its own handle later.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

#include "WiaDevices.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CDeviceItemsDialog : public QDialog
{
    Q_OBJECT

public:
    // The size of a preview in the grid.
    static constexpr int c_nPreviewWidth = 113;
    static constexpr int c_nPreviewHeight = 120;

    // Takes the dialog's own handle of the device and lists its items (a camera) or its choices (a scanner).
    CDeviceItemsDialog(std::unique_ptr<IWiaDevice> pDevice, QWidget* pParent);
    ~CDeviceItemsDialog() override;

    // The answer once the dialog has closed: the ticked items in tick order, or the one scan item; empty
    // after "Отмена". The items belong to no open device (their handle is closed): find them again by name.
    const QList<CWiaItem>& answer() const { return m_lstAnswer; }
    bool isScanner() const { return m_bScanner; }

    // The parts, for the import and its tests.
    QListWidget* grid() const { return m_pGrid; }
    QComboBox* modeBox() const { return m_pMode; }
    QComboBox* resolutionBox() const { return m_pResolution; }
    QPushButton* acceptButton() const { return m_pAccept; }
    QPushButton* selectAllButton() const { return m_pSelectAll; }
    QPushButton* clearButton() const { return m_pClear; }
    QLabel* counter() const { return m_pCounter; }
    // Whether the preview of the item at the grid's row has come (else the placeholder shows).
    bool hasPreview(int nRow) const;
    // Whether the preview loader has ended (all loaded, or the device went); for tests.
    bool isLoaderIdle() const;

    // The text of a SANE scan mode.
    static QString modeText(const QString& strMode);

    void done(int nResult) override;

signals:
    // A preview came, or the loader ended (nRow -1). Queued from the loader.
    void signal_previewLoaded(int nRow);

private:
    struct SLoader;

    void buildCameraForm();
    void buildScannerForm();
    void onItemChanged(QListWidgetItem* pItem);
    void updateCounter();
    void requestVisible();
    void stopLoader();
    void takePreview(int nRow, const QImage& image);

    std::unique_ptr<IWiaDevice> m_pDevice;
    bool m_bScanner = false;
    QList<CWiaItem> m_lstItems;
    QList<int> m_lstTickOrder;
    QList<bool> m_lstHasPreview;
    QList<CWiaItem> m_lstAnswer;
    std::unique_ptr<SLoader> m_pLoader;

    QListWidget* m_pGrid = nullptr;
    QComboBox* m_pMode = nullptr;
    QComboBox* m_pResolution = nullptr;
    QLabel* m_pCounter = nullptr;
    QPushButton* m_pAccept = nullptr;
    QPushButton* m_pSelectAll = nullptr;
    QPushButton* m_pClear = nullptr;
};
