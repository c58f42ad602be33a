#pragma once

// The program's settings dialog, run modally over the current frame by the settings command (13). Its five
// pages edit values kept in three places: the settings store, the catalogue's shared rows that the folder
// monitor reads too (2 update period, 5 monitor autostart, 6 background scan, 7 device action, 8 small
// pictures, and the folder lists of rows 3 and 4) and the desktop's files (file associations, the autostart
// entry). Everything is read when the dialog is built; the sections the user changed are tracked by the
// sender of each change and only those are written, on Apply or OK. GUI thread.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "Gui/CMarkersLineEdit.h"

namespace Ui
{
class CSettingsFrameClass;
}

class CSettingsFrame : public QDialog
{
    Q_OBJECT

public:
    // bFirstPage true opens the first page ("Общие"), false the scanning page.
    CSettingsFrame(QWidget* parent, bool bFirstPage);
    ~CSettingsFrame() override;

    // The folder dialogs of the import folder and the two lists (folders only, links not resolved): the
    // chosen folder, empty when cancelled. Tests answer in its place; an empty function brings the dialog back.
    using FFolderChooser =
        std::function<QString(QWidget* pParent, const QString& strCaption, const QString& strStartFolder)>;
    static void setFolderChooser(FFolderChooser fnChooser);

    // The longest folder path the catalogue's folder lists can hold.
    static constexpr int c_nMaxFolderPath = 259;

public slots:
    // Closing by the close button or Escape (r 0) with changes not applied asks whether to keep them.
    void done(int r) override;

private slots:
    void on_pb_Apply_clicked();
    void on_pb_Ok_clicked();
    void on_pb_Cancel_clicked();
    void on_pb_Browse_clicked();
    void on_pb_TvUpdate_clicked();
    void on_pb_AddDir_clicked();
    void on_pb_RemoveDir_clicked();
    void on_pb_AddNotDir_clicked();
    void on_pb_RemoveNotDir_clicked();
    void on_pb_ChooseAll_clicked();
    void on_pb_UnChooseAll_clicked();
    void on_pushButton_drop_all_settings_clicked();
    void on_pushButton_drop_hint_settings_clicked();
    void slot_ApplyOn();

private:
    // Writes the sections whose flags are set, in their fixed order; clears no flag.
    void _applyChanges();
    void _clearFlags();
    void _loadFolderLists();
    // The folder the user picked for a list, cleaned; empty when cancelled, too long or already listed.
    QString _chooseListFolder(const QString& strCaption, class QListWidget* pList);

    std::unique_ptr<Ui::CSettingsFrameClass> ui;
    _SMarkerTemplate m_folderTemplate;
    _SMarkerTemplate m_archiveTemplate;
    bool m_bChanged = false;
    bool m_bUpdateChanged = false;
    bool m_bProxyChanged = false;
    bool m_bImportFolderChanged = false;
    bool m_bFolderSchemeChanged = false;
    bool m_bDeviceActionChanged = false;
    bool m_bImzelAlbumChanged = false;
    bool m_bImzelModeChanged = false;
    bool m_bArchiveNameChanged = false;
    bool m_bPeltoModeChanged = false;
    bool m_bScanFoldersChanged = false;
    bool m_bExcludedFoldersChanged = false;
    bool m_bRunMonitorChanged = false;
    bool m_bRunScannerChanged = false;
    bool m_bSmallImagesChanged = false;
    bool m_bAssociationsChanged = false;
    bool m_bSplashChanged = false;
};
