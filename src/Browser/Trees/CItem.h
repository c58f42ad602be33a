#pragma once

// The rows of a navigation tree. The model (CModel_Folder) only registers them and forwards their row
// notifications; the items own the tree's structure and keep it in step with the catalogue:
// - CItem is a plain node: a unique id, a parent and the ordered list of children it owns and numbers;
// - CItem_Folder is a node over one catalogue folder: it loads its children lazily (in the background on
//   the task runner), follows its folder's signal_ItemUpdated() and re-synchronises its children one
//   changed row at a time, grouping the top-level albums and file-hosting folders under group rows;
// - CItem_VirtualFolder is a node without a folder: the invisible virtual root and every group row.
//
// GUI thread only: catalogue folders load their children on workers, and their change signal reaches the
// items queued.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include "Items/CFolderItem.h"

namespace TREE
{
class CModel_Folder;

class CItem : public QObject
{
    Q_OBJECT

public:
    // Unless the parent is null or bNoInsert is set, the item appends itself to the parent's children.
    CItem(const QString& strUniqId, CItem* pParent, bool bNoInsert);
    // Deletes the subtree, then leaves the parent's list.
    ~CItem() override;

    QString uniqID() const { return m_strUniqID; }
    int row() const { return m_iRow; }
    CItem* parentItem() const { return m_pParent; }
    bool isRoot() const { return m_pParent == nullptr; }
    // An item with a child list, even an empty one, counts as populated.
    bool isPopulated() const { return m_plistChildrens != nullptr; }
    int childsCount() const { return m_plistChildrens ? int(m_plistChildrens->size()) : 0; }
    CItem* childAt(int nRow) const;
    // Never reused within the process: the model's indexes carry it, so an index of a deleted item never
    // names a new item that happens to live at the same address.
    quint64 serial() const { return m_nSerial; }

protected:
    void _insertChild(CItem* pItem, int idTo);
    void _removeChilds(int nFrom, int nTo);
    void _moveChild(int nFrom, int nTo);
    void _createChildList();
    void setRow(int nRow) { m_iRow = nRow; }

private:
    void _renumber(int nFrom);

    QString m_strUniqID;
    QList<CItem*>* m_plistChildrens = nullptr;
    CItem* m_pParent;
    int m_iRow = -1;
    quint64 m_nSerial;
};

// One wanted child in a re-synchronisation: the folder (empty for a group row) and the unique id its item
// has or will have.
struct sChildData
{
    FolderItemContainer folder;
    QString strID;
};

class CItem_Folder : public CItem
{
    Q_OBJECT

public:
    CItem_Folder(const QString& strUniqId, FolderItemContainer folder, CItem_Folder* pParent, CModel_Folder* pModel,
                 bool bNoInsert);
    ~CItem_Folder() override;

    virtual QIcon icon();
    virtual QString name();
    virtual int imagesCount();
    virtual bool isEditable();
    virtual bool isFolder(const FolderItemContainer& folder) const;
    virtual bool hasFolder() const;
    virtual void renameFolder(const QString& strName);
    virtual int folderType() const;

    FolderItemContainer& folder();
    // The number of ancestors, computed once.
    int level();
    // Whether the row shows an expander, without loading its children.
    bool hasChilds();
    // Starts loading the children: true when the load started now, false when they were loaded already
    // or there is no folder. An asynchronous start whose folder had nothing cached leaves the item waiting.
    bool populate(bool bSync);
    // Loads the children now when needed and re-synchronises them with the catalogue.
    void forceUpdate();
    bool isWaiting() const { return m_bWaitPopulate; }

    // The group row a folder is shown under in a tree grouped by the sort type; empty for a folder shown
    // directly under its parent.
    static QString virtualParentUniqId(const FolderItemContainer& folder, int nSortType);

private slots:
    void _slot_updated();

private:
    void _upgradeChilds(const QList<sChildData>& lstChilds, bool bAdd);
    // A run asked for while one is under way on this item runs again from the event loop.
    void _postUpdate();

    CModel_Folder* m_pModelFolder = nullptr;
    FolderItemContainer m_folder;
    bool m_bWaitPopulate = false;
    int m_iLevel = -1;
    bool m_bUpdating = false;
    bool m_bUpdatePosted = false;
    // The folder's answers that every paint asks for, kept until its next change signal; -1 unknown.
    int m_nHasSubfolders = -1;
    int m_nEditable = -1;
};

class CItem_VirtualFolder : public CItem_Folder
{
public:
    CItem_VirtualFolder(const QString& strName, CItem_Folder* pParent, CModel_Folder* pModel, bool bNoInsert);

    QIcon icon() override { return QIcon(); }
    QString name() override { return m_strName; }
    int imagesCount() override { return 0; }
    bool isEditable() override { return false; }
    bool isFolder(const FolderItemContainer& /*folder*/) const override { return false; }
    bool hasFolder() const override { return false; }
    void renameFolder(const QString& /*strName*/) override {}
    int folderType() const override { return 0; }

private:
    QString m_strName;
};
} // namespace TREE
