#pragma once

// The browser window (frame 1): navigation trees, the thumbnail list, search and menus, built on the
// form "CBrowserFrameClass". Every choice of a navigator, the search line, the history or a command ends
// in one road: the list loads it, the other navigators let go of their selection, the background pages
// follow the kind and the history records a step. GUI thread.

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include "CMainWindow.h"
#include "DB/COvideraDB.h"
#include "FrameInterfaces.h"
#include "Frame/SearchData.h"
#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "Items/CMetaFolder.h"

class CTreeNavigator;
class QPushButton;

namespace Ui
{
class CBrowserFrameClass;
}
namespace HISTORY
{
class CManager;
class CStep;
}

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
    // Starts an import (command 8).
    virtual void slot_runImport();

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

    // Menus and actions (CBrowserFrameActions.cpp).
    void slot_tarvikInOut();
    void slot_albumDateChanged(const QDate& date);
    void slot_albumPlaceChanged();
    void slot_cut();
    void slot_copy();
    void slot_paste();
    void slot_about();

private:
    void _initTreesSortButtons();
    void _initListOptionsButton(QPushButton* pButton);
    void _showAlbumPanel(bool bShow);
    void _registerStep(HISTORY::CStep* pStep);
    void _firstPlacement();

    // Status texts, the import and the tool buttons (CBrowserFrameStatus.cpp).

    // Menus and actions (CBrowserFrameActions.cpp).


    Ui::CBrowserFrameClass* m_pui = nullptr;
    HISTORY::CManager* m_pHistoryMgr = nullptr;
    bool m_bIgnoreDateChange = false;
    bool m_bPlaceOnShow = false;
    bool m_bLoginShown = false;
};
