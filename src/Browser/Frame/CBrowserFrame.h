#pragma once

// The browser window (frame 1): navigation trees, the thumbnail list, search and menus. The commands of
// the bus reach it through the operations below; until the window is built they answer neutrally (nothing
// shown, nothing selected). GUI thread.

#include <QList>
#include <QSet>
#include <QString>

#include "CMainWindow.h"
#include "DB/COvideraDB.h"
#include "FrameInterfaces.h"
#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "Items/CMetaFolder.h"

class CTreeNavigator;

class CBrowserFrame : public CMainWindow, public ISignInView
{
    Q_OBJECT
    Q_INTERFACES(ISignInView)

public:
    explicit CBrowserFrame(QWidget* pParent = nullptr);

    // Reopens the folder shown last.
    virtual void restorePreviousState();
    // Shows the picture's folder and selects the picture.
    virtual void selectImage(ImageItemContainer pImage);
    // Shows the meta folder (a search result or a set of folders) and selects the picture in it.
    virtual void selectImageMeta(const MetaFolderContainer& pMetaFolder, ImageItemContainer pImage);
    // Selects that one folder in its navigator (an empty handle clears the selection); true when shown.
    virtual bool selectFolder(FolderItemContainer pFolder, bool bStartEditor);
    virtual void selectKeyword(const QString& strName);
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
    // The navigator of that kind, null when there is none.
    virtual CTreeNavigator* tree(COvideraDB::DB_FOLDER_TYPES eKind);
    // The text of the tag tree's filter line.
    virtual QString tagFilterText();
    void showLogin(bool bLoggedIn) override;
    bool isLoginShown() const { return m_bLoginShown; }

public slots:
    // Starts an import (command 8).
    virtual void slot_runImport();

private:
    bool m_bLoginShown = false;
};
