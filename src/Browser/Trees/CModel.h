#pragma once

// The Qt item model behind every navigation tree of the browser window; the tree view creates one per tree
// and is its parent. A thin, defensive facade over a tree of TREE::CItem objects (CItem.h), which rebuild
// their own children from the catalogue, partly in the background. The model
// - registers every item under its unique id and hands out indexes it can verify later, so that an index
//   the view kept across an asynchronous rebuild never reaches a deleted item;
// - answers the display text (name and picture count), the icon and the custom roles below;
// - passes a rename, the tag filter text and the grouping sort type on to the catalogue side;
// - takes pictures dropped from the thumbnail list and hands them to the content provider;
// - keeps the pending restore requests (paths of unique ids) with which the view re-expands, re-selects
//   and edits rows that load lazily, and produces and resolves those paths.
//
// Unique ids: a folder row's is its catalogue id in decimal (g_folderUniqId), a virtual root's
// "__v_Root_<root folder id>", a group row's its key text. A sequence is the list of unique ids from the
// model's root item down to one row, root first.
//
// GUI thread only; no locks.

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QMimeData>
#include <QSet>
#include <QString>
#include <QStringList>

#include "Items/CFolderItem.h"
#include "Trees/FoldersList.h"

// Data roles of the tree models, counted from Qt::UserRole.
enum TREE_MODEL_ROLE
{
    TREE_MODEL_FILTER_ROLE = Qt::UserRole + 1, // 33: the filter text, on the invalid index only
    TREE_MODEL_SORTING_ROLE,                   // 34: set only: the grouping sort type
    TREE_MODEL_NAME_ROLE,                      // 35
    TREE_MODEL_IMAGES_COUNT_ROLE,              // 36
    TREE_MODEL_HAS_FOLDER_ROLE,                // 37
    TREE_MODEL_CHILDS_COUNT_ROLE,              // 38: the children loaded so far
    TREE_MODEL_EVENT_DATE_ROLE,                // 39: "5 мая 2009"
    TREE_MODEL_EVENT_PLACE_ROLE,               // 40
    TREE_MODEL_LEVEL_ROLE,                     // 41: the depth, 0 for the root item
    TREE_MODEL_RESERVED_ROLE,                  // 42: not answered
    TREE_MODEL_FULL_PATH_ROLE,                 // 43
    TREE_MODEL_FOLDER_ID_ROLE,                 // 44
    TREE_MODEL_UNIQ_ID_ROLE,                   // 45
};

namespace TREE
{
class CItem;
class CItem_Folder;

class CModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CModel(QObject* pParent = nullptr);
    ~CModel() override;

    // Sets the root item once; refused for a null item or when a root is set.
    bool init(CItem* pRoot);
    CItem* root() const { return m_pRoot; }

    // Items register themselves at construction and unregister at destruction. A second item under an
    // id replaces the first in the registry; unregistering removes the id only while it names this item.
    bool registerItem(CItem* pItem, bool bRegister);

    // The live item an index names, checked by its serial and row; the invalid index gives the root item;
    // null for a stale or foreign index.
    CItem* _item(const QModelIndex& index) const;
    QString uniqID(const QModelIndex& index) const;
    // The index of the registered item with the id; invalid for an unknown id and for the root item.
    QModelIndex index(const QString& strUniqId) const;
    // The index of one of this model's items; invalid for the root item and for null.
    QModelIndex indexOfItem(const CItem* pItem) const;
    // Where the live item that an index named lives now (the index kept across row moves); the invalid
    // index stays the root's; invalid too when the item has gone or the index is another model's.
    QModelIndex follow(const QModelIndex& index) const;

    QModelIndex index(int nRow, int nColumn, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    // Deletes the item tree while the derived model still stands (the items unregister on the way).
    void deleteRoot();

private:
    CItem* m_pRoot = nullptr;
    // Every live item by its serial, the internal id of its indexes.
    QHash<quint64, CItem*> m_hashIndexIds;
    // The registry: unique id to live item.
    QHash<QString, CItem*> m_mapItems;
};

class CModel_Folder : public CModel
{
    Q_OBJECT

public:
    // How a tree takes part in drag and drop; applied by the view, the model does not depend on it.
    enum DND_TYPE
    {
        DND_NONE = 0,
        DND_DRAG = 1,
        DND_DROP = 2,
        DND_DRAGDROP = 3,
    };
    // Which pending restore request restore_takeItems answers.
    enum TAKEFOR
    {
        TAKE_EXPAND = 0,
        TAKE_SELECT = 1,
        TAKE_EDIT = 2,
    };

    explicit CModel_Folder(QObject* pParent = nullptr);
    ~CModel_Folder() override;

    // rootFolderType is the COvideraDB::DB_FOLDER_TYPES of the folder the tree is built over.
    bool init(CItem* pRoot, int nRootFolderType);
    int sortType() const { return m_iSortType; }
    int rootFolderType() const { return m_iRootFolderType; }

    // Called by an item at the end of each re-synchronisation.
    void onItemUpdated(CItem_Folder* pItem);
    void forceItemUpdate(const QModelIndex& index);
    bool populate(const QModelIndex& index);
    bool isWaiting(const QModelIndex& index);
    // The folders of the rows in list order; rows without a folder are left out.
    FoldersList indexList2folderList(const QList<QModelIndex>& lstIndexes);

    // ---- Restore requests ----
    // Records a request to expand the path to a folder row and select the row; false, recording nothing,
    // for a target gone from the catalogue (from the disk, in the disk tree).
    bool restore_setupFolders(const QStringList& lstSequence, bool bFlag);
    QStringList restore_generateSequence(const QModelIndex& index);
    // Also for a folder whose row is not loaded: built from the catalogue parents and the group keys.
    QStringList restore_generateSequence(const FolderItemContainer& folder);
    // The children of the row that the request names. The expand and select sets stay until restore_clear;
    // only the edit mark is consumed.
    QList<QModelIndex> restore_takeItems(const QModelIndex& parent, TAKEFOR eWhat);
    QModelIndex restore_Sequence2Index(const QStringList& lstSequence);
    void restore_clear();
    void setCurrent(const QString& strUniqId) { m_strEditId = strUniqId; }
    bool takeRestoreFlag();

    // ---- QAbstractItemModel ----
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int nRole = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& lstIndexes) const override;
    bool dropMimeData(const QMimeData* pData, Qt::DropAction eAction, int nRow, int nColumn,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Row notifications, for the items around every row they insert, move or delete.
    virtual void _beginInsertRows(const QModelIndex& parent, int nFirst, int nLast);
    virtual void _beginRemoveRows(const QModelIndex& parent, int nFirst, int nLast);
    virtual void _endInsertRows();
    virtual void _endRemoveRows();
    // One row moved within its parent to the position nTo (counted after the move).
    virtual void _beginMoveRow(const QModelIndex& parent, int nFrom, int nTo);
    virtual void _endMoveRow();

    static constexpr const char* c_szDragFormat = "application/vnd.text.list";
    static constexpr const char* c_szImagesFormat = "image/indexes";

signals:
    void signal_itemPopulated(const QModelIndex& index);
    void signal_itemUpdated(const QModelIndex& index);

private:
    CItem_Folder* _folderItem(const QModelIndex& index) const;
    // The tree's kind: the root item's folder type, 0 for a virtual root.
    int treeType() const;

    QString m_strFilter;
    int m_iSortType = 0;
    bool m_bRestoreFlag = false;
    QSet<QString> m_setExpandIds;
    QSet<QString> m_setSelectIds;
    QString m_strEditId;
    int m_iRootFolderType = 9;
};
} // namespace TREE
