#pragma once

// The browser window (frame 1): navigation trees, the thumbnail list, search and menus, built on the
// form "CBrowserFrameClass". Every choice of a navigator, the search line, the history or a command ends
// in one road: the list loads it, the other navigators let go of their selection, the background pages
// follow the kind and the history records a step. GUI thread.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

#include "CMainWindow.h"
#include "DB/COvideraDB.h"
#include "FrameInterfaces.h"
#include "Frame/SearchData.h"
#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "Items/CMetaFolder.h"

class CTreeNavigator;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QPushButton;
class QTimer;
namespace LIST
{
class CListScene;
}

namespace Ui
{
class CBrowserFrameClass;
}
namespace HISTORY
{
class CManager;
class CStep;
} // namespace HISTORY

class CBrowserFrame : public CMainWindow, public ISignInView
{
    Q_OBJECT
    Q_INTERFACES(ISignInView)

public:
    explicit CBrowserFrame(QWidget* pParent = nullptr);
    // Remembers the last folder shown and the layout before the form goes.
    ~CBrowserFrame() override;

    // Reopens the folder shown last, else the default picture folder.
    virtual void restorePreviousState();
    // Shows the picture's folder and selects the picture.
    virtual void selectImage(ImageItemContainer pImage);
    // Shows the meta folder (a search result or a set of folders) and selects the picture in it.
    virtual void selectImageMeta(const MetaFolderContainer& pMetaFolder, ImageItemContainer pImage);
    // Selects that one folder in its navigator (an empty handle: the default picture folder); the list
    // follows on the navigator's announcement.
    virtual bool selectFolder(FolderItemContainer pFolder, bool bStartEditor);
    // Selects the folders, all of the first one's kind, in that kind's navigator.
    virtual bool selectFolders(const QList<FolderItemContainer>& lstFolders, bool bStartEditor);
    virtual void selectKeyword(const QString& strName);
    // Shows a catalogue search; a non-empty one is a history step. Always true.
    virtual bool selectSearchRequest(const tSearchData& mapSearch);
    // Selects these pictures in the list as soon as they are loaded.
    virtual void autoselectImages(const QSet<quint64>& setImageIds);
    // The history drops the steps whose folders no longer exist.
    virtual void forceHistoryValidate();
    // Invalidates every folder shown in the list.
    virtual void refreshLoadedFolders();
    // The folders shown in the list, empty without a list.
    virtual QList<FolderItemContainer> loadedFolders();
    virtual void selectNeighbourItem();
    virtual void updateListMetaFolder();
    // The navigator of that kind (1 to 4), null for any other.
    virtual CTreeNavigator* tree(COvideraDB::DB_FOLDER_TYPES eKind);
    // The text of the tag tree's filter line.
    virtual QString tagFilterText();
    void showLogin(bool bLoggedIn) override;
    bool isLoginShown() const { return m_bLoginShown; }

    bool isUndoSupported() override;
    QList<TIfaceContainer<CImageItem>> selectedImages() override;

    // The form, for the frame's own helpers and the tests.
    Ui::CBrowserFrameClass* ui() const { return m_pui; }
    HISTORY::CManager* history() const { return m_pHistoryMgr; }
    // Shows both background stacks' page of the kind (9: a search result).
    void _switchPanes(COvideraDB::DB_FOLDER_TYPES eKind);

protected:
    void showEvent(QShowEvent* pEvent) override;

public slots:
    // Asks for a folder and imports it (command 8).
    virtual void slot_runImport();

public:
    // The import's folder dialog (folders only, links not resolved): the chosen folder, empty when
    // cancelled. Tests answer in its place; an empty function brings the dialog back.
    using FFolderChooser =
        std::function<QString(QWidget* pParent, const QString& strCaption, const QString& strStartFolder)>;
    static void setFolderChooser(FFolderChooser fnChooser);

private slots:
    void slot_putFolders2List(QVariant folders);
    void slot_setupSearchingRequest(QVariant searchData);
    void slot_historySwitched(QVariant step);
    void slot_listCategoriesSwitched();
    void slot_filterFavorChanged();
    void slot_sortingTypeChanged();
    void slot_filterTypeChanged();
    void slot_sortTreeChanged();

    // Status texts, the import and the tool buttons (CBrowserFrameStatus.cpp).
    void slot_listSelectionChanged();
    void slot_listItemsLoaded(int nCount, int nTotal, bool bComplete);
    void on_toolButton_mainFrame_slideshow_clicked();
    void on_toolButton_mainFrame_print_clicked();
    void on_toolButton_mainFrame_edit_clicked();
    void on_toolButton_mainFrame_imzel_clicked();
    void on_toolButton_mainFrame_pelto_clicked();
    void on_toolButton_mainFrame_kolvant_clicked();
    void on_toolButton_mainFrame_rotate_left_clicked();
    void on_toolButton_mainFrame_rotate_right_clicked();
    void on_pushButton_More_clicked();
    void slot_SelectFirstItem();
    // Commands 36, 34 and 35 on the selected pictures, when there are any.
    void slot_kolvant();
    void slot_rotateCW();
    void slot_rotateCCW();
    void _slot_recheckHint();

    // Menus and actions (CBrowserFrameActions.cpp).
    void slot_tarvikInOut();
    void slot_albumDateChanged(const QDate& date);
    void slot_albumPlaceChanged();
    void slot_cut();
    void slot_copy();
    void slot_paste();
    void slot_about();
    void slot_addPhotosScanner();
    void slot_addPhotosWebCamera();
    void slot_scanFolder();
    void slot_scanner();
    void slot_selectAll();
    void slot_deselectAll();
    void slot_delete();
    void slot_settings();
    void slot_update();
    void slot_site();
    void slot_help();
    void slot_tvImzel();
    void slot_tvPelto();
    void slot_tvArchive();
    void slot_tvMy();
    void slot_viewer();
    void slot_editor();
    void slot_cancelAll();
    void slot_favour(bool bChecked);
    void slot_addTags();
    void slot_open();
    void slot_openWith();
    void slot_explorer();
    void slot_wallpaper();
    void slot_properties();
    void slot_newAlbum();
    void slot_addImagesToAlbum();

public slots:
    // Each menu recomputes its entries as it opens.
    void slot_menuFile();
    void slot_menuImage();
    void slot_menuEdit();
    void slot_menuTarvik();
    void slot_menuAlbum();
    void slot_enableMenuImage(bool bEnable);
    void slot_enableMenuTarvik(bool bEnable);
    void slot_enableMenuEdit(bool bEnable);

public:
    // Command 29: the picture, service and clipboard entries, the list's own menu and keys, and Ctrl+A.
    void enableActions(bool bEnable) override;
    // The address of the signed-in user's page on the photo service; empty without an account name.
    static QUrl userPageUrl(const QString& strAccount);
    // The photo service's product page.
    static QUrl productPageUrl();

    // What the File menu's scan entry asks of the folder watcher and the tray; tests answer in their
    // place. An empty function brings back the program's own.
    struct SScanHooks
    {
        std::function<bool()> fnIsScanIdle;
        std::function<void()> fnStartScan; // every scan root
        std::function<void()> fnStopScan;
        std::function<void()> fnShowScannerHint;
    };
    static void setScanHooks(SScanHooks hooks);

private:
    void _initTreesSortButtons();
    void _initListOptionsButton(QPushButton* pButton);
    void _showAlbumPanel(bool bShow);
    void _registerStep(HISTORY::CStep* pStep);
    void _firstPlacement();

    // Status texts, the import and the tool buttons (CBrowserFrameStatus.cpp).
    // Once, before any status text: label formats and the hint's template.
    void _initStatusTexts();
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    // The dropped folders and pictures worth importing, in URL order; with bFirstOnly it stops at the first.
    static QStringList _droppedPaths(const QMimeData* pData, bool bFirstOnly);
    // Command 12 with the selected pictures: kind 0 the photo service, 1 the file-hosting service.
    void _exportSelection(bool bImzel);
    // The command with the list's viewer data (the selection, else the whole list), when it holds pictures.
    void _runWithViewerData(QLM::CMD_IDS eCmd);
    // The command with the selected pictures, when there are any.
    void _runWithSelection(QLM::CMD_IDS eCmd);
    void _showHiddenHint(int nHidden);
    // Menus and actions (CBrowserFrameActions.cpp).
    // Once, from the constructor: the actions' slots, shortcuts, menus and the deselect binding.
    void _connectSystemMenu();
    void _copyToClipboard(const QString& strMode);
    // Command 2003 showing the album.
    void _showAlbum(quint64 nAlbumId);
    // The album of the panel while it shows and is still the one folder shown; 0 otherwise.
    quint64 _panelAlbum();

    Ui::CBrowserFrameClass* m_pui = nullptr;
    QAction* m_actionSelectAll = nullptr;
    // The album whose date and place the panel was filled with.
    quint64 m_nPanelAlbum = 0;
    HISTORY::CManager* m_pHistoryMgr = nullptr;
    bool m_bIgnoreDateChange = false;
    bool m_bPlaceOnShow = false;
    bool m_bLoginShown = false;
    // A filtered load reported before the folder scan ended: the hint waits for that scene to complete.
    QTimer* m_pHintRecheck = nullptr;
    QPointer<LIST::CListScene> m_pHintScene;
    int m_nHintHidden = 0;
};
