#pragma once

// The import frame (frame 5): the pictures of a card, drive or folder, found by the scan dialog and listed
// from the content provider's import list, all selected but those already catalogued; the user picks the
// pictures, an album (new or existing) with its place, date and tags, the target folder and copy, move or
// index, and starts the import behind the progress window. It tells the command manager how it ended:
// signal_Imported() after a completed import (or a scan that left nothing to show), signal_ImportClose()
// when it closes. The import list's updater asks it to refresh through the manager's signal_UpdateImport
// (queued). GUI thread.

#include <QDate>
#include <QMap>
#include <QStringList>

#include "CMainWindow.h"
#include "Provider/SImportItemInfo.h"
#include "platform/FileStat.h"

class QAction;
class CImportProcessWindow;
class CScanDeviceWindow;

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

    // Empties the list, fills the album lists and opens the scan dialog over the sources. Always true.
    virtual bool init(QStringList& lstSources);
    // When source 0 is gone (or lies on another device than at init): cancels the scan or the import, or
    // closes the frame.
    virtual void checkSourceExists();
    int updateCount() const { return m_nUpdates; }

    QStringList sources() const { return m_lstSources; }
    CScanDeviceWindow* scanWindow() const { return m_winScan; }
    CImportProcessWindow* processWindow() const { return m_winProcess; }
    // The window's copy of the import list.
    const QMap<quint64, SImportItemInfo>& importItems() const { return m_mapImportItems; }

    // Command 29 switches the Return action with the other frames' actions.
    void enableActions(bool bEnable) override;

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

    void slot_escape();
    void slot_ItemsLoaded();
    void slot_listSelectionChanged();
    void slot_Scanned();
    void slot_AlbumEdited();
    void slot_DateEdited();
    void slot_listCategoriesSwitched();
    void slot_sortingTypeChanged();
    void slot_filterTypeChanged();
    void slot_CreateAlbumChanged();
    void slot_useFolderClicked();
    void slot_AlbumIndexChanged(int nIndex);
    void slot_Album2IndexChanged(int nIndex);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

    Ui::MainWindow* m_pui = nullptr;

private:
    void setAlbumMode(bool bCreate);
    void _applyDriveRules();
    bool _sourceExists() const;
    bool _loadImages();
    void _proposeAlbum();
    void _updateFolderOut();
    void _updateLoadButton();
    // The albums' place and date into the create panel's fields, both disabled.
    void _showAlbumFields(quint64 nAlbumId);
    void _setProposedDate(const QDate& date);
    qint64 _totalSize(bool bSelectedOnly);

    QStringList m_lstSources;
    // Source 0's device at init: a card's mount point may stay behind as an empty folder.
    platform::SFileIdentity m_oSourceIdentity;
    bool m_bSourceIdentified = false;
    QAction* m_actionEnter = nullptr;
    QMap<quint64, SImportItemInfo> m_mapImportItems;
    bool m_bAlbumEdited = false;
    bool m_bDateEdited = false;
    bool m_bFolderOutChosen = false;
    // The date field is set by the window itself: its change is no edit of the user's.
    bool m_bSettingDate = false;
    bool m_bItemsConnected = false;
    CScanDeviceWindow* m_winScan = nullptr;
    CImportProcessWindow* m_winProcess = nullptr;
    int m_nUpdates = 0;
};

// The earliest and latest shooting dates of the dated entries (today for both when none is dated) and the
// camera model: the one model met, "Разные" for several, empty for none. Any pointer may be null.
void g_importDateRange(const QMap<quint64, SImportItemInfo>& mapItems, QDate* pFirst, QDate* pLast,
                       QString* pModel);
// The date range's text, made unique among the albums with " (2)", " (3)", ...; the earliest date into pFirst.
QString g_importAlbumName(const QMap<quint64, SImportItemInfo>& mapItems, QDate* pFirst);
// The target folder's name from the name template (setting 10) for the entries and the album name.
QString g_importFolderName(const QMap<quint64, SImportItemInfo>& mapItems, const QString& strAlbumName);
