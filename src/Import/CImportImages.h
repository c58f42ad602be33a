#pragma once

// The import frame (frame 5): pictures come in from drives, cameras and folders. It tells the command
// manager how it ended: signal_Imported() after an import, signal_ImportClose() when it closed without one.
// The import list's updater asks it to refresh through the manager's signal_UpdateImport (queued). GUI
// thread.

#include <QStringList>

#include "CMainWindow.h"

namespace Ui
{
class MainWindow;
}

class CImportImages : public CMainWindow
{
    Q_OBJECT

public:
    explicit CImportImages(QWidget* pParent = nullptr);
    ~CImportImages() override;

    // Checks the sources and opens the scan window over them.
    virtual bool init(QStringList& lstSources);
    // When the source no longer exists: cancels the scan or the import, or closes the frame.
    virtual void checkSourceExists();
    int updateCount() const { return m_nUpdates; }

signals:
    void signal_Imported();
    void signal_ImportClose();

public slots:
    virtual void slot_UpdateImport();

    // Bound by name to the form's buttons' clicked().
    void on_toolButton_selectall_clicked();
    void on_toolButton_unselect_clicked();
    void on_toolButton_load_clicked();
    void on_pushButton_alb_mode_crt_clicked();
    void on_pushButton_selectFolder_clicked();
    void on_pb_FolderOut_clicked();

protected:
    Ui::MainWindow* m_pui = nullptr;

private:
    int m_nUpdates = 0;
};
