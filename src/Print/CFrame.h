#pragma once

// The print frame (frame 4): the chosen pictures laid out on sheets, the printer prepared in the background
// behind locked controls, the printer and its paper shown, the printer dialog, the selection, the way to the
// editor, and the print job started from the sheets read back in printer dots. GUI thread.

#include <QList>
#include <QPageSize>
#include <QPointer>

#include <functional>

#include "CMainWindow.h"
#include "Items/CImageItem.h"
#include "Print/CPrinter.h"

class CProgressDialog;
class QPrintDialog;

namespace Ui
{
class printerMainFrame;
}

namespace PRINT
{
class CFrame : public CMainWindow
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);
    ~CFrame() override;

    // Hands the pictures to the page preview and writes how many were chosen; always true.
    virtual bool loadImages(QList<ImageItemContainer> lstImages);
    // Each picture of the sheets once, by id, in scene order; only the selected ones with bSelectedOnly.
    virtual QList<ImageItemContainer> getItems(bool bSelectedOnly);

    static QString _paperSize2String(QPageSize::PageSizeId eSize);

    // Tests: runs the printer dialog instead of exec() (and lets it run under a plain QApplication).
    static void setPrintDialogRunner(std::function<void(QPrintDialog*)> fnRunner);
    // Tests: the frame's printer and form.
    PrinterContainer printerHandle() const { return m_printer; }
    Ui::printerMainFrame* form() const { return m_pui; }
    CProgressDialog* preparationDialog() const { return m_pProgressDialog; }
    bool isLocked() const { return _isLocked(); }

public slots:
    void slot_escape();

protected:
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void slot_printerPrepared();
    void slot_printerPreparetionCheck();
    void slot_printerPreparationCanceled();
    void slot_selectionChanged();
    void slot_printTaskCompleted(bool bCanceled);
    void slot_printTaskFailed();
    void on_toolButton_doPrint_clicked();
    void on_pushButton_printerSetup_clicked();
    void on_toolButton_selectAll_clicked();
    void on_toolButton_unselect_clicked();
    void on_toolButton_edit_clicked();

private:
    void _selectAll(bool bSelect);
    void _lock(bool bLock);
    bool _isLocked() const;
    void _updatePrinterInfo();
    void _restoreGuiState();
    void _saveGuiState();
    void _firstOpening();
    // Closes the preparation dialog (deleted later) and forgets it.
    void _closePreparationDialog();

    Ui::printerMainFrame* m_pui = nullptr;
    CProgressDialog* m_pProgressDialog = nullptr;
    PrinterContainer m_printer;
    // A failed job closes nothing: its completion that follows only unlocks.
    bool m_bJobFailed = false;
    bool m_bPlaceOnShow = false;
    // The preparation while it runs: a frame closed meanwhile stops it and waits for it, so that no thread
    // outlives the frame that started it.
    QPointer<CPrinterPreporator> m_pPreparation;
};
} // namespace PRINT
