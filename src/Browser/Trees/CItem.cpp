/*
 * Keeps a tree of rows in step with the catalogue's folders. A call of populate() or a folder's
 * change signal leads to _slot_updated(), which asks the folder for its children, sorts them into
 * direct rows and groups, and lets _upgradeChilds() turn the difference into single removals,
 * moves and insertions between the model's begin and end calls. Each item stores its own row
 * number, so an edit of a child list renumbers the rows it shifted. Folder items register with the
 * model when built and unregister when destroyed, so the model has to outlive them.
 */
#include "Trees/CItem.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>

#include "Provider/CContentProvider.h"
#include "Trees/CModel.h"
#include "Trees/FoldersList.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

namespace TREE
{
namespace
{
// One counter for all trees of the process. It is incremented before use, so the first item gets
// serial 1 and 0 names no item.
std::atomic<quint64> s_nLastSerial{0};

// Puts rows gathered from a hash, which has no order of its own, into top-to-bottom order.
bool lessThanByRow(const CItem* pLeft, const CItem* pRight)
{
    return pLeft->row() < pRight->row();
}
} // namespace

// ---- CItem ----

CItem::CItem(const QString& strUniqId, CItem* pParent, bool bNoInsert)
    : m_strUniqID(strUniqId), m_pParent(pParent), m_nSerial(++s_nLastSerial)
{
    // With bNoInsert the item knows its parent but keeps row -1 until _insertChild() takes it in.
    // _upgradeChilds() depends on this to build the item first and announce the row to the model
    // afterwards.
    if (m_pParent && !bNoInsert)
    {
        m_pParent->_insertChild(this, -1);
        ASSERT(m_iRow == m_pParent->childsCount() - 1);
    }
}

CItem::~CItem()
{
    // The list leaves the item before its children go, so that each child finds no list to leave and the
    // subtree is deleted without renumbering.
    QList<CItem*>* plistChildren = m_plistChildrens;
    m_plistChildrens = nullptr;
    if (plistChildren)
    {
        qDeleteAll(*plistChildren);
        delete plistChildren;
    }
    // Row -1 means the item sits in no list and has nothing to leave. Otherwise the second
    // argument of -1 limits the removal to this one row, and the siblings after it move up by one.
    if (m_pParent && m_iRow >= 0)
        m_pParent->_removeChilds(m_iRow, -1);
}

// A row outside the list, or an item without a list, gives null. For a row inside it the child's
// stored number must equal its position, the invariant that the list edits below restore.
CItem* CItem::childAt(int nRow) const
{
    if (!m_plistChildrens || nRow < 0 || nRow >= m_plistChildrens->size())
    {
        ASSERT(m_plistChildrens && nRow >= 0 && nRow < m_plistChildrens->size());
        return nullptr;
    }
    CItem* pChild = m_plistChildrens->at(nRow);
    ASSERT(pChild->row() == nRow);
    return pChild;
}

// Creating the list, even an empty one, is what makes isPopulated() true.
void CItem::_createChildList()
{
    if (!m_plistChildrens)
        m_plistChildrens = new QList<CItem*>();
}

// Rows before nFrom keep their numbers. The list must exist already.
void CItem::_renumber(int nFrom)
{
    for (int i = qMax(0, nFrom); i < m_plistChildrens->size(); ++i)
        m_plistChildrens->at(i)->setRow(i);
}

// A negative idTo appends, as does one equal to the size; a larger one is refused. With three
// children and idTo 1 the new item becomes row 1 and the old rows 1 and 2 become 2 and 3. The
// item's parent pointer is not touched, so the item must have been built with this parent.
void CItem::_insertChild(CItem* pItem, int idTo)
{
    if (!pItem)
    {
        ASSERT(pItem);
        return;
    }
    _createChildList();
    if (idTo > m_plistChildrens->size())
    {
        ASSERT(idTo <= m_plistChildrens->size());
        return;
    }
    if (idTo < 0)
        idTo = int(m_plistChildrens->size());
    m_plistChildrens->insert(idTo, pItem);
    _renumber(idTo);
}

// Takes the rows nFrom to nTo, both included, out of the list without deleting the items; a
// negative nTo means nFrom alone.
void CItem::_removeChilds(int nFrom, int nTo)
{
    if (!m_plistChildrens)
        return;
    if (nTo < 0)
        nTo = nFrom;
    const int nCount = int(m_plistChildrens->size());
    if (nFrom < 0 || nFrom >= nCount || nTo >= nCount || nTo < nFrom)
    {
        ASSERT(nFrom >= 0 && nFrom < nCount && nTo < nCount && nTo >= nFrom);
        return;
    }
    // Goes backwards so that a removal does not shift the rows still to be taken. For rows 1 to 2
    // of four, row 2 goes, then row 1, and the old row 3 is renumbered to 1.
    for (int i = nTo; i >= nFrom; --i)
    {
        m_plistChildrens->at(i)->setRow(-1);
        m_plistChildrens->removeAt(i);
    }
    _renumber(nFrom);
}

// nTo is the row the child has after the move, which differs from the way Qt's model counts;
// _beginMoveRow() converts it.
void CItem::_moveChild(int nFrom, int nTo)
{
    if (nFrom == nTo)
        return;
    const int nCount = childsCount();
    if (nFrom < 0 || nFrom >= nCount || nTo < 0 || nTo >= nCount)
    {
        ASSERT(nFrom >= 0 && nFrom < nCount && nTo >= 0 && nTo < nCount);
        return;
    }
    m_plistChildrens->move(nFrom, nTo);
    // Only the rows between the two ends shift: a move from 3 to 1 renumbers rows 1 to 3 and
    // leaves 0 and 4 alone.
    const int nLast = qMax(nFrom, nTo);
    for (int i = qMin(nFrom, nTo); i <= nLast; ++i)
        m_plistChildrens->at(i)->setRow(i);
}

// ---- CItem_Folder ----

CItem_Folder::CItem_Folder(const QString& strUniqId, FolderItemContainer folder, CItem_Folder* pParent,
                           CModel_Folder* pModel, bool bNoInsert)
    : CItem(strUniqId, pParent, bNoInsert), m_folder(folder)
{
    if (!m_folder.isEmpty())
    {
        // Automatic: the folder's loads end on workers, whose signal then reaches the item queued.
        VERIFY(g_connect(m_folder.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_updated())));
    }
    if (!pModel)
    {
        ASSERT(pModel);
        return;
    }
    // Has to come before the row is announced, because the model turns an index back into an item
    // only through this registry.
    m_pModelFolder = pModel;
    m_pModelFolder->registerItem(this, true);
}

// Runs before the base destructor deletes the children, so the item leaves the registry ahead of
// its subtree, while its id and serial can still be read.
CItem_Folder::~CItem_Folder()
{
    if (m_pModelFolder)
        VERIFY(m_pModelFolder->registerItem(this, false));
    else
        ASSERT(m_pModelFolder);
    m_folder = nullptr;
}

QIcon CItem_Folder::icon()
{
    if (m_folder.isEmpty())
    {
        ASSERT(!m_folder.isEmpty());
        return QIcon();
    }
    return m_folder.getIface()->icon();
}

QString CItem_Folder::name()
{
    if (m_folder.isEmpty())
    {
        ASSERT(!m_folder.isEmpty());
        return QString();
    }
    return m_folder.getIface()->displayName(false, false);
}

int CItem_Folder::imagesCount()
{
    if (m_folder.isEmpty())
    {
        ASSERT(!m_folder.isEmpty());
        return 0;
    }
    return m_folder.getIface()->imagesCount();
}

bool CItem_Folder::isEditable()
{
    if (m_folder.isEmpty())
        return false;
    // Asked on every paint; for a disk folder the answer reads the mount table.
    if (m_nEditable < 0)
        m_nEditable = m_folder.getIface()->rowCanDelete() ? 1 : 0;
    return m_nEditable == 1;
}

// An item without a folder matches nothing, not even an empty folder passed in.
bool CItem_Folder::isFolder(const FolderItemContainer& folder) const
{
    return !m_folder.isEmpty() && m_folder == folder;
}

bool CItem_Folder::hasFolder() const
{
    return !m_folder.isEmpty();
}

void CItem_Folder::renameFolder(const QString& strName)
{
    if (m_folder.isEmpty())
    {
        ASSERT(!m_folder.isEmpty());
        return;
    }
    m_folder.getIface()->rename(strName);
}

int CItem_Folder::folderType() const
{
    if (m_folder.isEmpty())
    {
        ASSERT(!m_folder.isEmpty());
        return 0;
    }
    return m_folder.getIface()->type();
}

// The reference points into the item and lives no longer than it does. Callers check hasFolder()
// first.
FolderItemContainer& CItem_Folder::folder()
{
    ASSERT(!m_folder.isEmpty());
    return m_folder;
}

// The first call also fills in the levels of the ancestors. The stored number stays right because
// an item keeps its parent for life; moves only change its row.
int CItem_Folder::level()
{
    if (m_iLevel < 0)
    {
        auto* pParent = qobject_cast<CItem_Folder*>(parentItem());
        m_iLevel = pParent ? pParent->level() + 1 : 0;
    }
    return m_iLevel;
}

bool CItem_Folder::hasChilds()
{
    // The root and the group rows skip the questions to the folder and fall through to the last
    // line.
    if (parentItem() && hasFolder())
    {
        const int nType = m_folder.getIface()->type();
        // Albums and tags show no expander of their own; one whose sub-folders were loaded (the way to a
        // restored sub-album) shows them.
        if (nType == COvideraDB::FT_EVENTS || nType == COvideraDB::FT_KEYWORDS)
            return childsCount() > 0;
        if (nType == COvideraDB::FT_DESKTOP)
        {
            if (isPopulated())
                return childsCount() > 0;
            // Asked on every paint: the answer stays until the folder's next change signal.
            if (m_nHasSubfolders < 0)
                m_nHasSubfolders = m_folder.getIface()->rowHasSubfolders() ? 1 : 0;
            return m_nHasSubfolders == 1;
        }
    }
    // A row not loaded yet is assumed to have children; once it is loaded the real count decides,
    // and an empty one loses its expander.
    return !isPopulated() || childsCount() > 0;
}

bool CItem_Folder::populate(bool bSync)
{
    if (isPopulated() || m_folder.isEmpty())
        return false;
    // The list comes before the question to the folder: a later change signal then finds the item
    // populated and fills in its rows, where otherwise it would only refresh the row itself.
    _createChildList();
    const FoldersList lstChildren = m_folder.getIface()->childFolders(!bSync);
    if (lstChildren.isEmpty())
    {
        // Asked asynchronously, an empty answer only queued the folder's load: the rows come with its
        // change signal.
        if (!bSync)
            m_bWaitPopulate = true;
        return true;
    }
    _slot_updated();
    return true;
}

// populate() does nothing for an item loaded earlier, so the second call is what brings such an
// item's rows in line.
void CItem_Folder::forceUpdate()
{
    populate(true);
    _slot_updated();
}

// The returned text is both the unique id of the group row and the name it shows.
QString CItem_Folder::virtualParentUniqId(const FolderItemContainer& folder, int nSortType)
{
    if (folder.isEmpty())
    {
        ASSERT(!folder.isEmpty());
        return QString();
    }
    CFolderItem* pFolder = folder.getIface();
    const int nType = pFolder->type();
    if (nType != COvideraDB::FT_EVENTS && nType != COvideraDB::FT_PELTO_FILES)
        return QString();
    const FolderItemContainer parent = pFolder->parent();
    if (parent.isEmpty() || !parent.getIface()->parent().isEmpty())
        return QString();

    // Only folders exactly one level below a parentless folder get this far; deeper ones stay
    // directly under their parent.
    if (nSortType == QLM::SORT_BY_PLACE)
    {
        const QString strPlace = pFolder->folderMetadataText();
        return strPlace.isEmpty() ? tr("Место не указано") : strPlace;
    }
    // The first character decides: "rome" goes under "R", "7 hills" under "0-9", and "_old" or an
    // empty name under the special characters.
    if (nSortType == QLM::SORT_BY_NAME)
    {
        const QString strName = pFolder->displayName(false, false);
        const QChar ch = strName.isEmpty() ? QChar() : strName.at(0).toUpper();
        if (ch.isDigit())
            return QStringLiteral("0-9");
        if (ch.isLetter())
            return QString(ch);
        return tr("Специальные символы");
    }
    // Any other sort type groups by month, taking the creation date for albums and the
    // modification date for file-hosting folders.
    const int nField = nType == COvideraDB::FT_EVENTS ? QLM::MF_CREATED : QLM::MF_MODIFIED;
    const qint64 nFileTime = qint64(pFolder->metadata(nField).toULongLong());
    const QDate date = g_fileTimeToDateTime(nFileTime).date();
    // The nominative month name: Qt's own long month names are English or genitive.
    return g_monthNameCapitalized(date.month()) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

// However many signals arrive during one run, a single further run is posted.
void CItem_Folder::_postUpdate()
{
    if (m_bUpdatePosted)
        return;
    m_bUpdatePosted = true;
    // Dropped with the item when it is deleted first.
    QMetaObject::invokeMethod(
        this,
        [this]
        {
            // Cleared before the run, so that a signal arriving during it can post another.
            m_bUpdatePosted = false;
            _slot_updated();
        },
        Qt::QueuedConnection);
}

// Reached by the folder's signal and called directly by populate() and forceUpdate(). It builds
// the wanted order of this item's own rows in lstOwn and the members of each group in hashGroups,
// then applies both levels.
void CItem_Folder::_slot_updated()
{
    // A folder signal sent synchronously while this item fetches its children (a listing that brings the
    // catalogue in line with the disk) must not edit the child list under the run: it runs again later.
    if (m_bUpdating)
    {
        _postUpdate();
        return;
    }
    ASSERT(thread() == QThread::currentThread());
    // Clears the flag on every way out, the early returns included; a flag left set would turn
    // each later run into a posted one.
    struct SRunGuard
    {
        bool& bFlag;
        explicit SRunGuard(bool& b) : bFlag(b) { bFlag = true; }
        ~SRunGuard() { bFlag = false; }
    } guard(m_bUpdating);

    m_nHasSubfolders = -1;
    m_nEditable = -1;
    if (m_folder.isEmpty())
    {
        ASSERT(!m_folder.isEmpty());
        return;
    }
    if (!m_pModelFolder)
    {
        ASSERT(m_pModelFolder);
        return;
    }
    if (!isPopulated())
    {
        // The row's own text, icon or count may have changed; nothing below it is loaded.
        m_pModelFolder->onItemUpdated(this);
        return;
    }

    // The argument has the opposite sense of bSync: false asks for the children now.
    const FoldersList lstFolders = m_folder.getIface()->childFolders(false);
    const int nSortType = m_pModelFolder->sortType();
    // Members are collected per key: one group row per key, placed where its first member comes, whatever
    // order the catalogue gives the members in.
    QList<sChildData> lstOwn;
    QHash<QString, QList<sChildData>> hashGroups;
    // For children A with key "Rome", B without a key and C with key "Rome", lstOwn becomes the
    // group row "Rome" followed by B, and the group holds A and C.
    for (const FolderItemContainer& child : lstFolders)
    {
        if (child.isEmpty())
        {
            ASSERT(!child.isEmpty());
            continue;
        }
        const QString strKey = virtualParentUniqId(child, nSortType);
        if (strKey.isEmpty())
        {
            lstOwn.append({child, g_folderUniqId(child)});
            continue;
        }
        auto it = hashGroups.find(strKey);
        if (it == hashGroups.end())
        {
            lstOwn.append({FolderItemContainer(), strKey});
            it = hashGroups.insert(strKey, {});
        }
        it->append({child, g_folderUniqId(child)});
    }

    // Deletions and moves everywhere first, so that a folder leaving one group is gone before another
    // group makes its new row.
    for (const bool bAdd : {false, true})
    {
        // This item's own rows come before the groups in both passes: the first drops unwanted
        // groups together with their members, the second creates the new group rows that the loop
        // below then fills.
        _upgradeChilds(lstOwn, bAdd);
        if (hashGroups.isEmpty())
            continue;
        for (int i = 0; i < childsCount(); ++i)
        {
            auto* pChild = qobject_cast<CItem_Folder*>(childAt(i));
            if (!pChild)
            {
                ASSERT(pChild);
                continue;
            }
            // A group is recognised by its key and by having no folder, so a folder row whose id
            // happens to equal a key is left alone.
            const auto it = hashGroups.constFind(pChild->uniqID());
            if (it != hashGroups.constEnd() && !pChild->hasFolder())
                pChild->_upgradeChilds(*it, bAdd);
        }
    }

    // The waiting flag is cleared only after this call, because onItemUpdated() emits
    // signal_itemPopulated just while it is set.
    m_pModelFolder->onItemUpdated(this);
    m_bWaitPopulate = false;
}

// Makes the rows match lstChilds in content and order; with bAdd false nothing is inserted. For
// rows A B C and wanted C D A, the first pass deletes B and moves C up, giving C A, and the second
// inserts D at row 1.
void CItem_Folder::_upgradeChilds(const QList<sChildData>& lstChilds, bool bAdd)
{
    if (!m_pModelFolder)
    {
        ASSERT(m_pModelFolder);
        return;
    }
    // Stays valid throughout, since edits among the children do not change this item's own row.
    // For the root it is the invalid index, as Qt expects.
    const QModelIndex index = m_pModelFolder->indexOfItem(this);

    QHash<QString, CItem_Folder*> mapCache;
    mapCache.reserve(childsCount());
    for (int i = 0; i < childsCount(); ++i)
    {
        auto* pChild = qobject_cast<CItem_Folder*>(childAt(i));
        if (!pChild)
        {
            ASSERT(pChild);
            continue;
        }
        ASSERT(!mapCache.contains(pChild->uniqID()));
        mapCache.insert(pChild->uniqID(), pChild);
    }

    if (!bAdd)
    {
        QSet<QString> setWanted;
        setWanted.reserve(lstChilds.size());
        for (const sChildData& data : lstChilds)
            setWanted.insert(data.strID);
        QList<CItem_Folder*> lstGone;
        for (auto it = mapCache.cbegin(); it != mapCache.cend(); ++it)
        {
            if (!setWanted.contains(it.key()))
                lstGone.append(it.value());
        }
        std::sort(lstGone.begin(), lstGone.end(), lessThanByRow);
        for (CItem_Folder* pChild : std::as_const(lstGone))
        {
            // Read afresh for each child, because every deletion renumbers the rows after it: of
            // the rows 1 and 3, the second goes as row 2.
            const int nRow = pChild->row();
            // Copied because the item is gone by the time its cache entry is removed.
            const QString strId = pChild->uniqID();
            m_pModelFolder->_beginRemoveRows(index, nRow, nRow);
            // The destructor takes the row out of this item's list, so it must run between the
            // begin and end calls.
            delete pChild;
            m_pModelFolder->_endRemoveRows();
            VERIFY(mapCache.remove(strId) == 1);
        }
    }

    // The rows before nTarget are final. A wanted child that has no row yet does not advance it in
    // the pass without insertions.
    int nTarget = 0;
    for (const sChildData& data : lstChilds)
    {
        const auto it = mapCache.find(data.strID);
        if (it != mapCache.end())
        {
            CItem_Folder* pChild = it.value();
            const int nRow = pChild->row();
            if (nRow != nTarget)
            {
                // One move, so that views keep the row's selection and expansion.
                m_pModelFolder->_beginMoveRow(index, nRow, nTarget);
                _moveChild(nRow, nTarget);
                m_pModelFolder->_endMoveRow();
            }
            ASSERT(pChild->row() == nTarget);
            mapCache.erase(it);
            ++nTarget;
            continue;
        }
        if (!bAdd)
            continue;
        // An empty folder marks a group row. Both kinds are built with bNoInsert, so that the list
        // changes only after _beginInsertRows().
        CItem_Folder* pNew = data.folder.isEmpty()
                                 ? new CItem_VirtualFolder(data.strID, this, m_pModelFolder, true)
                                 : new CItem_Folder(data.strID, data.folder, this, m_pModelFolder, true);
        m_pModelFolder->_beginInsertRows(index, nTarget, nTarget);
        _insertChild(pNew, nTarget);
        m_pModelFolder->_endInsertRows();
        ++nTarget;
    }
    // Each row found was taken out of the cache and the unwanted ones went in the first pass, so
    // nothing may be left.
    ASSERT(mapCache.isEmpty());
}

// ---- CItem_VirtualFolder ----

CItem_VirtualFolder::CItem_VirtualFolder(const QString& strName, CItem_Folder* pParent, CModel_Folder* pModel,
                                         bool bNoInsert)
    : CItem_Folder(strName, FolderItemContainer(), pParent, pModel, bNoInsert), m_strName(strName)
{
}
} // namespace TREE
