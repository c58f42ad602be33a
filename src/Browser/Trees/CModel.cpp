/*
 * Shows the item tree to Qt's views. An index carries its item's serial instead of an address, and
 * the registry that the items fill through registerItem() turns the serial back into the item, so
 * an index of a deleted item finds nothing. The items change the structure themselves and bracket
 * each edit with the begin and end forwarders, while onItemUpdated() reports changes of a row's
 * content. Restore requests are kept as ids, to be matched against the rows of one parent at a
 * time as they become available.
 */
#include "Trees/CModel.h"

#include <QDataStream>
#include <QFileInfo>

#include "Provider/CContentProvider.h"
#include "Trees/CItem.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

namespace TREE
{
// ---- CModel ----

CModel::CModel(QObject* pParent) : QAbstractItemModel(pParent)
{
    // Registered before any FoldersList travels in a QVariant or a queued connection.
    qRegisterMetaType<FoldersList>("FoldersList");
}

CModel::~CModel()
{
    // Does nothing when the subclass destructor has deleted the root already.
    deleteRoot();
}

void CModel::deleteRoot()
{
    CItem* pRoot = m_pRoot;
    if (!pRoot)
        return;
    // The items' destructors call registerItem(), so this has to run while the registry still
    // exists.
    delete pRoot;
    m_pRoot = nullptr;
}

// Takes ownership of the root, which deleteRoot() later deletes. A second root is refused while
// one is set.
bool CModel::init(CItem* pRoot)
{
    if (!pRoot || m_pRoot)
    {
        ASSERT(pRoot && !m_pRoot);
        return false;
    }
    beginResetModel();
    m_pRoot = pRoot;
    endResetModel();
    return true;
}

// Keeps two lookups, by unique id for restoring and by serial for indexes. When unregistering, the
// result says whether the serial was known, which the item's destructor verifies.
bool CModel::registerItem(CItem* pItem, bool bRegister)
{
    if (!pItem)
    {
        ASSERT(pItem);
        return false;
    }
    const QString strId = pItem->uniqID();
    ASSERT(!strId.isEmpty());
    if (bRegister)
    {
        ASSERT(!m_mapItems.contains(strId));
        m_mapItems.insert(strId, pItem);
        m_hashIndexIds.insert(pItem->serial(), pItem);
        return true;
    }
    // A serial belongs to one item only, so it can go without the check that the id needs below.
    const bool bRemoved = m_hashIndexIds.remove(pItem->serial()) > 0;
    // A later item under the same id replaced this one in the registry: it keeps the id.
    const auto it = m_mapItems.find(strId);
    if (it != m_mapItems.end() && it.value() == pItem)
        m_mapItems.erase(it);
    return bRemoved;
}

// The one way from an index to an item. The invalid index stands for the root, as Qt has it, so
// callers that mean a real row must test isValid() first; an index of another model or of a
// deleted item gives null.
CItem* CModel::_item(const QModelIndex& index) const
{
    if (!m_pRoot)
    {
        ASSERT(m_pRoot);
        return nullptr;
    }
    if (!index.isValid())
        return m_pRoot;
    if (index.model() != this)
        return nullptr;
    ASSERT(index.column() == 0);
    CItem* pItem = m_hashIndexIds.value(quint64(index.internalId()), nullptr);
    // An index kept across a rebuild names its item only while the item lives at the same row.
    if (!pItem || pItem->row() != index.row())
        return nullptr;
    return pItem;
}

QString CModel::uniqID(const QModelIndex& index) const
{
    const CItem* pItem = _item(index);
    if (!pItem)
    {
        ASSERT(pItem);
        return QString();
    }
    return pItem->uniqID();
}

// The root and an item in no list have no row and get the invalid index. An item that this model's
// registry does not hold is refused as well.
QModelIndex CModel::indexOfItem(const CItem* pItem) const
{
    if (!pItem || pItem == m_pRoot || pItem->row() < 0)
        return QModelIndex();
    if (m_hashIndexIds.value(pItem->serial(), nullptr) != pItem)
    {
        ASSERT(m_hashIndexIds.value(pItem->serial(), nullptr) == pItem);
        return QModelIndex();
    }
    return createIndex(pItem->row(), 0, quintptr(pItem->serial()));
}

// Finds the present row of the item an older index was made for. If the item moved from row 4 to
// row 2, the index of row 4 yields that of row 2, whereas _item() would reject it; a deleted item
// yields the invalid index.
QModelIndex CModel::follow(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return QModelIndex();
    return indexOfItem(m_hashIndexIds.value(quint64(index.internalId()), nullptr));
}

// Finds only rows that exist as items by now. The root and an unknown id both give the invalid
// index.
QModelIndex CModel::index(const QString& strUniqId) const
{
    if (!m_pRoot)
    {
        ASSERT(m_pRoot);
        return QModelIndex();
    }
    const CItem* pItem = m_mapItems.value(strUniqId, nullptr);
    if (!pItem || pItem == m_pRoot)
        return QModelIndex();
    return indexOfItem(pItem);
}

QModelIndex CModel::index(int nRow, int nColumn, const QModelIndex& parent) const
{
    if (!m_pRoot || nColumn != 0)
    {
        ASSERT(m_pRoot && nColumn == 0);
        return QModelIndex();
    }
    const CItem* pParent = _item(parent);
    if (!pParent)
    {
        ASSERT(pParent);
        return QModelIndex();
    }
    // Tested here because childAt() asserts on a row out of range, while for this method such a
    // row simply has no index.
    if (nRow < 0 || nRow >= pParent->childsCount())
        return QModelIndex();
    const CItem* pChild = pParent->childAt(nRow);
    if (!pChild)
    {
        ASSERT(pChild);
        return QModelIndex();
    }
    return createIndex(nRow, 0, quintptr(pChild->serial()));
}

QModelIndex CModel::parent(const QModelIndex& child) const
{
    if (!m_pRoot)
    {
        ASSERT(m_pRoot);
        return QModelIndex();
    }
    if (!child.isValid())
        return QModelIndex();
    const CItem* pItem = _item(child);
    if (!pItem)
        return QModelIndex();
    const CItem* pParent = pItem->parentItem();
    // Top-level rows report no parent, since the root itself is represented by the invalid index.
    if (!pParent || pParent == m_pRoot)
        return QModelIndex();
    return createIndex(pParent->row(), 0, quintptr(pParent->serial()));
}

// Counts the children loaded so far and triggers no loading.
int CModel::rowCount(const QModelIndex& parent) const
{
    if (!m_pRoot)
    {
        ASSERT(m_pRoot);
        return 0;
    }
    const CItem* pItem = _item(parent);
    if (!pItem)
    {
        ASSERT(pItem);
        return 0;
    }
    return pItem->childsCount();
}

int CModel::columnCount(const QModelIndex& /*parent*/) const
{
    return 1;
}

// ---- CModel_Folder ----

CModel_Folder::CModel_Folder(QObject* pParent) : CModel(pParent) {}

// The items hold this model as a CModel_Folder, so they have to go here: once the base destructor
// runs, that part of the object no longer exists.
CModel_Folder::~CModel_Folder()
{
    // The items unregister with this model while they go.
    deleteRoot();
}

bool CModel_Folder::init(CItem* pRoot, int nRootFolderType)
{
    if (!pRoot || root())
    {
        ASSERT(pRoot && !root());
        return false;
    }
    // Set ahead of the reset, whose signals can make views query the model at once.
    // restore_setupFolders() chooses its existence check by it.
    m_iRootFolderType = nRootFolderType;
    return CModel::init(pRoot);
}

CItem_Folder* CModel_Folder::_folderItem(const QModelIndex& index) const
{
    return qobject_cast<CItem_Folder*>(_item(index));
}

// Taken from the root's own folder, so a tree under the virtual root has type 0.
int CModel_Folder::treeType() const
{
    auto* pRoot = qobject_cast<CItem_Folder*>(root());
    return pRoot && pRoot->hasFolder() ? pRoot->folderType() : 0;
}

// Called by an item after a change signal, whether or not its children were synchronised. For the
// root the index is invalid: dataChanged is left out, but the model's own signals are still sent.
void CModel_Folder::onItemUpdated(CItem_Folder* pItem)
{
    if (!pItem)
    {
        ASSERT(pItem);
        return;
    }
    // An empty root has no row to report as changed, so the views are told to start over.
    if (pItem == root() && pItem->childsCount() == 0)
    {
        beginResetModel();
        endResetModel();
    }
    const QModelIndex index = indexOfItem(pItem);
    if (index.isValid())
        emit dataChanged(index, index);
    // The item clears its waiting flag right after this call, so the signal marks the end of an
    // asynchronous load and not every later update.
    if (pItem->isWaiting())
        emit signal_itemPopulated(index);
    emit signal_itemUpdated(index);
}

void CModel_Folder::forceItemUpdate(const QModelIndex& index)
{
    CItem_Folder* pItem = _folderItem(index);
    if (!pItem)
    {
        ASSERT(pItem);
        return;
    }
    // A group row has no folder to ask; its members are synchronised by the item above it.
    if (!pItem->hasFolder())
        return;
    pItem->forceUpdate();
}

// Loads in the background. Children the folder had at hand are inserted before this returns;
// otherwise isWaiting() turns true and signal_itemPopulated follows. False means that no load was
// started.
bool CModel_Folder::populate(const QModelIndex& index)
{
    CItem_Folder* pItem = _folderItem(index);
    return pItem ? pItem->populate(false) : false;
}

bool CModel_Folder::isWaiting(const QModelIndex& index)
{
    const CItem_Folder* pItem = _folderItem(index);
    return pItem && pItem->isWaiting();
}

// Keeps the order of the indexes and leaves out group rows, which stand for no folder.
FoldersList CModel_Folder::indexList2folderList(const QList<QModelIndex>& lstIndexes)
{
    FoldersList lstFolders;
    for (const QModelIndex& index : lstIndexes)
    {
        CItem_Folder* pItem = _folderItem(index);
        if (!pItem)
        {
            ASSERT(pItem);
            continue;
        }
        if (pItem->hasFolder())
            lstFolders.append(pItem->folder());
    }
    return lstFolders;
}

// ---- Restore requests ----

bool CModel_Folder::restore_setupFolders(const QStringList& lstSequence, bool bFlag)
{
    // The sequence holds unique ids from the root down to the target. Nothing is recorded until
    // the target has passed the checks below.
    if (lstSequence.isEmpty())
    {
        ASSERT(!lstSequence.isEmpty());
        return false;
    }
    // The last id must read as a non-zero number, the folder's id in the catalogue. The key of a
    // group row, such as "0-9", does not convert, so a group cannot be a target.
    bool bNumber = false;
    const quint64 nTarget = lstSequence.last().toULongLong(&bNumber);
    if (!bNumber || nTarget == 0)
        return false;
    IProviderCatalog& catalog = CContentProvider::getInstance().catalog();
    // In a tree of disk folders the path has to exist on the disk; in the other trees the
    // catalogue's own record is enough.
    if (m_iRootFolderType == COvideraDB::FT_DESKTOP)
    {
        const QString strPath = catalog.fullPath(nTarget, COvideraDB::DBI_FOLDER);
        // "::{...}" names a pseudo-folder; QFileInfo would read a leading ':' as a resource path.
        if (!strPath.startsWith(QLatin1Char(':')) && (strPath.isEmpty() || !QFileInfo::exists(strPath)))
            return false;
    }
    else if (!catalog.folderExists(nTarget))
        return false;

    // A request that joins the selection leaves the one still waiting to replace it replacing: both are
    // served together, and the older selection must go.
    m_bRestoreFlag = m_bRestoreFlag || bFlag;
    // The last id is to be selected and those before it expanded: "1", "5", "9" selects 9 and
    // expands 1 and 5. The sets grow with each request until restore_clear().
    m_setSelectIds.insert(lstSequence.last());
    for (int i = 0; i + 1 < lstSequence.size(); ++i)
    {
        if (lstSequence.at(i).isEmpty())
        {
            ASSERT(!lstSequence.at(i).isEmpty());
            continue;
        }
        m_setExpandIds.insert(lstSequence.at(i));
    }
    return true;
}

// Lists the ids from the root down to the row. Group rows are included, being real parents in the
// item tree. restore_Sequence2Index() is the way back.
QStringList CModel_Folder::restore_generateSequence(const QModelIndex& index)
{
    const CItem* pItem = _item(index);
    if (!pItem)
    {
        ASSERT(pItem);
        return {};
    }
    QStringList lstSequence;
    for (; pItem; pItem = pItem->parentItem())
        lstSequence.prepend(pItem->uniqID());
    return lstSequence;
}

QStringList CModel_Folder::restore_generateSequence(const FolderItemContainer& folder)
{
    if (folder.isEmpty() || !root())
    {
        ASSERT(!folder.isEmpty() && root());
        return {};
    }
    // A row already in the tree gives its path directly; only a folder without one needs the walk
    // below.
    const QModelIndex row = index(g_folderUniqId(folder));
    if (row.isValid())
        return restore_generateSequence(row);

    // Rebuilds from the catalogue the path the row will have. For a top-level album the loop
    // prepends the album's id, then its group key under the present sort type, then the id of the
    // folder above.
    QStringList lstSequence;
    for (FolderItemContainer current = folder; !current.isEmpty(); current = current.getIface()->parent())
    {
        lstSequence.prepend(g_folderUniqId(current));
        const QString strKey = CItem_Folder::virtualParentUniqId(current, m_iSortType);
        if (!strKey.isEmpty())
            lstSequence.prepend(strKey);
    }
    // A virtual root is no catalogue folder, so the loop cannot meet it. Its id is added here
    // because a sequence has to begin with the root.
    auto* pRoot = qobject_cast<CItem_Folder*>(root());
    if (pRoot && !pRoot->hasFolder())
        lstSequence.prepend(pRoot->uniqID());
    return lstSequence;
}

// Returns those direct children of the parent that a pending request names; deeper levels need a
// call of their own.
QList<QModelIndex> CModel_Folder::restore_takeItems(const QModelIndex& parent, TAKEFOR eWhat)
{
    const CItem* pParent = _item(parent);
    if (!pParent)
    {
        ASSERT(pParent);
        return {};
    }
    // Works on a copy: requests to expand and to select stay recorded until restore_clear(), so
    // rows that appear later can still match. Only the edit request is used up once found.
    QSet<QString> setIds;
    switch (eWhat)
    {
    case TAKE_EXPAND:
        setIds = m_setExpandIds;
        break;
    case TAKE_SELECT:
        setIds = m_setSelectIds;
        break;
    case TAKE_EDIT:
        if (!m_strEditId.isEmpty())
            setIds.insert(m_strEditId);
        break;
    default:
        ASSERT(eWhat == TAKE_EXPAND || eWhat == TAKE_SELECT || eWhat == TAKE_EDIT);
        return {};
    }
    QList<QModelIndex> lstFound;
    for (int i = 0; i < pParent->childsCount() && !setIds.isEmpty(); ++i)
    {
        const CItem* pChild = pParent->childAt(i);
        // remove() tells whether the id was wanted and strikes it off in one step, which lets the
        // loop end as soon as nothing is left to find.
        if (!pChild || !setIds.remove(pChild->uniqID()))
            continue;
        lstFound.append(index(i, 0, parent));
        if (eWhat == TAKE_EDIT)
            m_strEditId.clear();
    }
    return lstFound;
}

// Walks down one level per id, beginning with the root, whose id must come first. Every level on
// the way has to be loaded, because nothing is fetched here.
QModelIndex CModel_Folder::restore_Sequence2Index(const QStringList& lstSequence)
{
    const CItem* pCurrent = root();
    if (!pCurrent || lstSequence.isEmpty() || pCurrent->uniqID() != lstSequence.first())
    {
        ASSERT(pCurrent && !lstSequence.isEmpty() && pCurrent->uniqID() == lstSequence.first());
        return QModelIndex();
    }
    // The invalid index stands for the root. A sequence of the root's id alone therefore returns
    // it too.
    QModelIndex current;
    for (int i = 1; i < lstSequence.size(); ++i)
    {
        const CItem* pFound = nullptr;
        for (int nRow = 0; nRow < pCurrent->childsCount(); ++nRow)
        {
            const CItem* pChild = pCurrent->childAt(nRow);
            if (pChild && pChild->uniqID() == lstSequence.at(i))
            {
                pFound = pChild;
                break;
            }
        }
        if (!pFound)
        {
            // The level is not loaded yet, or the row is gone.
            ASSERT(pFound);
            return QModelIndex();
        }
        current = index(pFound->row(), 0, current);
        pCurrent = pFound;
    }
    return current;
}

// Drops the waiting requests together with the flag, so the next request decides anew whether it
// replaces the selection.
void CModel_Folder::restore_clear()
{
    m_setExpandIds.clear();
    m_setSelectIds.clear();
    m_strEditId.clear();
    m_bRestoreFlag = false;
}

// Reading resets the flag, so that one request takes effect once.
bool CModel_Folder::takeRestoreFlag()
{
    const bool bFlag = m_bRestoreFlag;
    m_bRestoreFlag = false;
    return bFlag;
}

// ---- QAbstractItemModel ----

bool CModel_Folder::hasChildren(const QModelIndex& parent) const
{
    // Can be true while rowCount() is still 0: the item answers without loading its children.
    CItem_Folder* pItem = _folderItem(parent);
    return pItem ? pItem->hasChilds() : false;
}

QVariant CModel_Folder::data(const QModelIndex& index, int nRole) const
{
    // The filter belongs to the whole tree, so it is asked for with the invalid index, just as
    // setData() takes it.
    if (nRole == TREE_MODEL_FILTER_ROLE)
        return index.isValid() ? QVariant() : QVariant(m_strFilter);
    // The invalid index names no row here: the empty area below the rows has no text and no id.
    CItem_Folder* pItem = index.isValid() ? _folderItem(index) : nullptr;
    switch (nRole)
    {
    case Qt::DisplayRole:
    {
        if (!pItem)
            return QVariant();
        // The count is shown only above zero: "Rome" with 12 images reads "Rome (12)", and with
        // none just "Rome".
        const int nCount = pItem->imagesCount();
        const QString strName = pItem->name();
        return nCount > 0 ? strName + QStringLiteral(" (%1)").arg(nCount) : strName;
    }
    case Qt::DecorationRole:
        return pItem ? QVariant(pItem->icon()) : QVariant();
    // Without the count, so that an editor opened on the row does not make it part of the new
    // name.
    case Qt::EditRole:
    case TREE_MODEL_NAME_ROLE:
        return pItem ? QVariant(pItem->name()) : QVariant();
    case TREE_MODEL_IMAGES_COUNT_ROLE:
        return pItem ? QVariant(pItem->imagesCount()) : QVariant();
    // This role and the child count answer false and 0 where there is no row, not an empty
    // variant.
    case TREE_MODEL_HAS_FOLDER_ROLE:
        return pItem && pItem->hasFolder();
    case TREE_MODEL_CHILDS_COUNT_ROLE:
        return pItem ? pItem->childsCount() : 0;
    case TREE_MODEL_EVENT_DATE_ROLE:
    {
        if (!pItem || !pItem->hasFolder())
            return QString();
        bool bNumber = false;
        const quint64 nFileTime = pItem->folder().getIface()->metadata(QLM::MF_CREATED).toULongLong(&bNumber);
        // An album without a stored date has none to show (not the first day of the file-time count).
        if (!bNumber)
            return QString();
        return g_dateToString(g_fileTimeToDateTime(qint64(nFileTime)));
    }
    case TREE_MODEL_EVENT_PLACE_ROLE:
        if (!pItem || !pItem->hasFolder())
            return QString();
        return pItem->folder().getIface()->folderMetadataText();
    case TREE_MODEL_LEVEL_ROLE:
        return pItem ? pItem->level() : 0;
    case TREE_MODEL_FULL_PATH_ROLE:
        if (!pItem)
            return QVariant();
        if (!pItem->hasFolder())
            return QString();
        return pItem->folder().getIface()->displayName(true, false);
    case TREE_MODEL_FOLDER_ID_ROLE:
        if (!pItem || !pItem->hasFolder())
            return QVariant();
        return QVariant::fromValue<quint64>(pItem->folder().getIface()->id());
    case TREE_MODEL_UNIQ_ID_ROLE:
        return pItem ? QVariant(pItem->uniqID()) : QVariant();
    default:
        return QVariant();
    }
}

bool CModel_Folder::setData(const QModelIndex& index, const QVariant& value, int nRole)
{
    if (nRole == Qt::EditRole)
    {
        CItem_Folder* pItem = index.isValid() ? _folderItem(index) : nullptr;
        // Neither a group row nor the empty area has a folder to rename.
        if (!pItem || !pItem->hasFolder())
            return false;
        ASSERT(value.metaType().id() == QMetaType::QString);
        // The row changes when its folder announces the new name.
        pItem->renameFolder(value.toString());
        return true;
    }
    // The remaining roles are settings of the whole tree and are accepted with the invalid index
    // only.
    if (index.isValid())
        return false;
    if (nRole == TREE_MODEL_FILTER_ROLE)
    {
        m_strFilter = value.toString();
        auto* pRoot = qobject_cast<CItem_Folder*>(root());
        if (!pRoot || !pRoot->hasFolder())
        {
            ASSERT(pRoot && pRoot->hasFolder());
            return false;
        }
        // The root's folder receives the filter; no row is changed here.
        pRoot->folder().getIface()->setFilter(m_strFilter);
        return true;
    }
    if (nRole == TREE_MODEL_SORTING_ROLE)
    {
        // Regrouping waits for the next re-synchronisation.
        m_iSortType = value.toInt();
        return true;
    }
    return false;
}

// Names the format that dropMimeData() accepts. Rows dragged out of the tree are written by
// mimeData() under c_szDragFormat.
QStringList CModel_Folder::mimeTypes() const
{
    return {QLatin1String(c_szImagesFormat)};
}

QMimeData* CModel_Folder::mimeData(const QModelIndexList& lstIndexes) const
{
    QByteArray baData;
    QDataStream stream(&baData, QIODevice::WriteOnly);
    // Pins the byte layout of the stream whatever Qt the program runs with; a reader has to set
    // the same version.
    stream.setVersion(QDataStream::Qt_4_5);
    for (const QModelIndex& index : lstIndexes)
    {
        // Writes the displayed text, image count included, one string per valid row.
        if (index.isValid())
            stream << data(index, Qt::DisplayRole).toString();
    }
    // The caller becomes the owner of the returned object.
    auto* pMime = new QMimeData();
    pMime->setData(QLatin1String(c_szDragFormat), baData);
    return pMime;
}

bool CModel_Folder::dropMimeData(const QMimeData* pData, Qt::DropAction /*eAction*/, int nRow, int nColumn,
                                 const QModelIndex& parent)
{
    if (!pData || !pData->hasFormat(QLatin1String(c_szImagesFormat)))
        return false;
    // Between two rows the drop lands on the row after the gap; past the last row on the invisible root,
    // which is no album, tag or folder of the user's: nothing is linked to it.
    const QModelIndex target = (nRow == -1 && nColumn == -1) ? parent : index(nRow, 0, parent);
    if (!target.isValid())
        return false;
    // A group row takes no drop, since there is no folder to link the images to.
    CItem_Folder* pItem = _folderItem(target);
    if (!pItem || !pItem->hasFolder())
        return false;
    // The payload's first field, not Qt's drop action, decides between adding and moving.
    const QString strText = QString::fromLatin1(pData->data(QLatin1String(c_szImagesFormat)));
    CContentProvider::getInstance().dropImages(pItem->folder(), strText);
    return true;
}

Qt::DropActions CModel_Folder::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::ItemFlags CModel_Folder::flags(const QModelIndex& index) const
{
    Qt::ItemFlags eFlags = QAbstractItemModel::flags(index);
    if (!root())
    {
        ASSERT(root());
        return Qt::NoItemFlags;
    }
    CItem_Folder* pItem = _folderItem(index);
    if (!pItem)
    {
        ASSERT(pItem);
        return eFlags;
    }
    const int nTreeType = treeType();
    const bool bFolder = pItem->hasFolder();
    // Albums are renamed in their dialog, never in place.
    if (bFolder && nTreeType != COvideraDB::FT_EVENTS && pItem->isEditable())
        eFlags |= Qt::ItemIsEditable;
    // In these trees a row without a folder is a mere group heading: it can be expanded but not
    // selected.
    if (!bFolder && (nTreeType == COvideraDB::FT_EVENTS || nTreeType == COvideraDB::FT_PELTO_FILES))
        eFlags &= ~Qt::ItemIsSelectable;
    // The root is reached through the invalid index and gets neither flag, so the empty area
    // accepts no drop.
    if (index.isValid() && bFolder)
        eFlags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return eFlags;
}

// This and the forwarders below open the protected row notifications of QAbstractItemModel to the
// items. Each begin call must come before the child list changes and its end call after, without
// another change in between.
void CModel_Folder::_beginInsertRows(const QModelIndex& parent, int nFirst, int nLast)
{
    beginInsertRows(parent, nFirst, nLast);
}

void CModel_Folder::_beginRemoveRows(const QModelIndex& parent, int nFirst, int nLast)
{
    beginRemoveRows(parent, nFirst, nLast);
}

void CModel_Folder::_endInsertRows()
{
    endInsertRows();
}

void CModel_Folder::_endRemoveRows()
{
    endRemoveRows();
}

void CModel_Folder::_beginMoveRow(const QModelIndex& parent, int nFrom, int nTo)
{
    // Qt counts the destination before the move: a row moving down goes before the row after its target.
    const int nDestination = nTo > nFrom ? nTo + 1 : nTo;
    // Moving row 1 to row 3 passes 4, moving row 3 to row 1 passes 1. Qt refuses a move onto the
    // same row, so callers must leave that case out, as _upgradeChilds() does.
    VERIFY(beginMoveRows(parent, nFrom, nFrom, parent, nDestination));
}

void CModel_Folder::_endMoveRow()
{
    endMoveRows();
}
} // namespace TREE
