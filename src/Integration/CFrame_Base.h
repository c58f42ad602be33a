#pragma once

// The export frame: the user looks over the pictures handed to it, chooses which to send, sets the upload
// options and sends them with a service client of its own, to an album of the photo-hosting service
// (mode 0) or as one named ZIP archive to the file-hosting service (mode 1). It signals signal_Exported()
// whenever it closes, and ends with its close. GUI thread.

#include <QList>
#include <QMap>

#include <functional>

#include "CMainWindow.h"
#include "FrameInterfaces.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Items/CImageItem.h"

class QAction;

namespace Ui
{
class CIntegrationFrameClass;
}

namespace INTEGRATION
{
class CFrame_Base : public CMainWindow, public IExportFrame
{
    Q_OBJECT
    Q_INTERFACES(IExportFrame)

public:
    enum MODE
    {
        MODE_IMZEL = 0, // photo-hosting export
        MODE_PELTO = 1, // file-hosting export
    };

    // Makes the frame's client for an operation code; tests replace it (null restores the plain client).
    using FClientFactory = std::function<CTarvikImzelProcess*(int nOperation)>;
    static void setClientFactory(FClientFactory fnFactory);

    CFrame_Base(MODE eMode, QWidget* pParent = nullptr);
    ~CFrame_Base() override;

    MODE mode() const { return m_eMode; }
    // Takes the pictures to export (an equal id replaces the earlier one), shows them and starts the
    // client's sign-in. Always true.
    bool loadImages(QList<ImageItemContainer> lstImages) override;
    // The pictures taken so far, in id order.
    QList<ImageItemContainer> images() const { return m_mapItems.values(); }
    CTarvikImzelProcess* client() const { return m_proc; }

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void enableActions(bool bEnable) override;

signals:
    void signal_Exported();

public slots:
    void slot_escape();

protected slots:
    void slot_listSelectionChanged();
    void slot_listCategoriesSwitched();
    void slot_sortingTypeChanged();
    void slot_filterTypeChanged();
    void on_pushButton_cancel_clicked();
    void on_pushButton_select_all_clicked();
    void on_pushButton_upload_without_selected_clicked();
    void on_comboBox_Albums_currentIndexChanged(int nRow);
    void on_toolButton_load_clicked();
    void on_toolButton_selectall_clicked();
    void on_toolButton_unselect_clicked();
    void slot_Auth(bool bOk);
    void slot_Done(bool bOk);
    void slot_CreateAlbum(quint64 nAlbumId);
    void slot_archiveChanged();
    void slot_ItemsLoaded();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // The upload button: a name (blanks removed) and a selection.
    void updateLoadButton(bool bHasSelection);
    // The album box's row change as the user makes it; the fill applies it once for the row it selects.
    void albumRowChosen(int nRow);

    Ui::CIntegrationFrameClass* m_pui = nullptr;
    CTarvikImzelProcess* m_proc = nullptr;
    QMap<quint64, ImageItemContainer> m_mapItems;
    QList<SImzelAlbum> m_listSortedAlbums;
    MODE m_eMode;
    int m_nAlbumIndex = 0;
    QAction* m_actionEnter = nullptr;
};
} // namespace INTEGRATION
