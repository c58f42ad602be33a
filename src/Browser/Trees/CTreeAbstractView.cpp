/*
 * Shows one folder tree over a CModel_Folder and turns mouse, key and drag input into selection,
 * expansion, inline renaming, creation and deletion of folders. Rows load lazily, so a request for
 * a deep row is recorded in the model and served one level at a time: expanding a row queues
 * slot_expanded, which loads its children, and slot_popuplated re-enters that path when they
 * arrive. Code that acts later keeps unique ids, id paths or re-checked indexes, because rows can
 * move or vanish in between. Selection changes are gathered by a timer before they are announced.
 * initialize() must succeed before the other operations are used.
 */
#include "Trees/CTreeAbstractView.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDragMoveEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <cmath>

#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Trees/CItem.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace TREE
{
namespace
{
// Milliseconds. The selection and drag timers are restarted by each new event, so these are spans
// of quiet: five selection changes 50 ms apart give one announcement, 200 ms after the last. The
// editor and scroll delays are one-shot waits that let the layout settle first.
constexpr int c_nSelectionDelay = 200;
constexpr int c_nEditorDelay = 100;
constexpr int c_nScrollDelay = 500;
constexpr int c_nDragExpandDelay = 500;

CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

// An invalid index has no flags, so the empty area below the rows counts as not selectable, just
// like a group row. The mouse handling relies on this.
bool isSelectable(const QModelIndex& index)
{
    return index.flags() & Qt::ItemIsSelectable;
}

bool hasCtrlOrShift()
{
    return QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
}
} // namespace

CTreeAbstractView::CTreeAbstractView(QWidget* pParent) : QTreeView(pParent)
{
    // Queued, so that loading children, which may insert rows or collapse the row again, starts
    // only after the view has finished its own expand(). The price is that the index may be out of
    // date on arrival, which slot_expanded checks.
    VERIFY(
        g_connect(this, SIGNAL(expanded(QModelIndex)), this, SLOT(slot_expanded(QModelIndex)), Qt::QueuedConnection));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    header()->hide();
    // The tree opens editors and expands rows under a drag itself; Qt's own triggers would open a second
    // road to both (a one-argument edit() passes every trigger and still opens).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoExpandDelay(-1);
    // Without this attribute the viewport gets no HoverMove events, and m_strHoveredId would
    // change only during drags.
    viewport()->setAttribute(Qt::WA_Hover);
}

CTreeAbstractView::~CTreeAbstractView()
{
    // The editor, a child of the viewport, outlives this part of the tree: it must not call back here.
    if (m_pEditor)
        VERIFY(g_disconnect(m_pEditor, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_editorDestroyed(QObject*))));
    m_pEditor = nullptr;
    // Destroyed in the middle of a rename: closeEditor will not come any more, so the window's
    // actions, switched off in edit(), are switched on here.
    if (m_bEditing)
    {
        m_bEditing = false;
        bus().runCommand(QLM::CMD_ENABLE_ACTIONS, true, nullptr, false);
    }
}

// Builds the model and its root item, once per view; a second call or an empty root is refused.
// With bVirtualRoot the invisible root is a virtual item and the given folder appears as the
// single top-level row. Without it the folder itself is the invisible root and its children form
// the top level.
bool CTreeAbstractView::initialize(FolderItemContainer& root, bool bVirtualRoot, CModel_Folder::DND_TYPE eDndType)
{
    if (root.isEmpty())
    {
        ASSERT(0);
        return false;
    }
    if (m_pModel)
    {
        ASSERT(!m_pModel);
        return false;
    }
    m_pModel = new CModel_Folder(this);
    CItem_Folder* pRootItem = nullptr;
    if (bVirtualRoot)
    {
        pRootItem =
            new CItem_VirtualFolder(QStringLiteral("__v_Root_%1").arg(root.getIface()->id(), 0, 10, QLatin1Char(' ')),
                                    nullptr, m_pModel, false);
        new CItem_Folder(g_folderUniqId(root), root, pRootItem, m_pModel, false);
    }
    else
        pRootItem = new CItem_Folder(g_folderUniqId(root), root, nullptr, m_pModel, false);
    // The model gets its root before setModel(), so the view's first queries already find a root
    // item.
    m_pModel->init(pRootItem, root.getIface()->type());
    setModel(m_pModel);

    // Both signals are queued, so the slots run outside the model's own row changes. Each slot
    // must therefore check the index it receives before using it.
    VERIFY(g_connect(m_pModel, SIGNAL(signal_itemPopulated(QModelIndex)), this, SLOT(slot_popuplated(QModelIndex)),
                     Qt::QueuedConnection));
    VERIFY(g_connect(m_pModel, SIGNAL(signal_itemUpdated(QModelIndex)), this, SLOT(slot_itemUpdate(QModelIndex)),
                     Qt::QueuedConnection));
    // A second way into slot_expanded, for the cases where Qt emits no expanded(): a row that is
    // already expanded, and the root, whose invalid index cannot be expanded.
    VERIFY(g_connect(this, SIGNAL(signal_falshExpanded(QModelIndex)), this, SLOT(slot_expanded(QModelIndex)),
                     Qt::QueuedConnection));

    if (bVirtualRoot)
        expand(m_pModel->index(0, 0, QModelIndex()));
    // The top level loads, and its pending requests are served, once control is back in the event loop.
    emit signal_falshExpanded(QModelIndex());

    m_eDndType = eDndType;
    switch (m_eDndType)
    {
    case CModel_Folder::DND_DRAG:
        setDragEnabled(true);
        break;
    case CModel_Folder::DND_DROP:
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        break;
    case CModel_Folder::DND_DRAGDROP:
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        break;
    default:
        break;
    }
    return true;
}

CModel_Folder* CTreeAbstractView::model() const
{
    ASSERT(m_pModel);
    return m_pModel;
}

// ---- Navigator operations ----

bool CTreeAbstractView::selectFolder(const FolderItemContainer& folder, bool bReplace, bool bEdit, bool bReload)
{
    // Selects the row at once when every row above it is expanded; otherwise it records the
    // request and starts opening the path. True can thus mean that the selection is still to come.
    // With bEdit the inline editor opens on the row too. bReload allows one forced update of the
    // parent when the row is not there yet.
    if (folder.isEmpty() || !m_pModel)
    {
        ASSERT(0);
        return false;
    }
    // A folder added to the selection keeps the requests still waiting for the folders added before it:
    // several folders chosen one after another while their rows load must all end up selected.
    if (bReplace)
        m_pModel->restore_clear();
    const QStringList seq = m_pModel->restore_generateSequence(folder);
    // A path of one id is the root item itself, which has no index and cannot be selected.
    if (seq.size() < 2)
    {
        ASSERT(0);
        return false;
    }
    if (g_bLogging)
        qDebug() << "CTreeAbstractView::selectFolder() seq:" << seq;

    // Walks down from the root. For the path {"1", "7", "42"}, "1" is the root and gives the
    // invalid index, which serves as parent of the top level. If row "7" is expanded the walk goes
    // on to select "42"; if it is collapsed, the whole path is recorded and "7" is expanded,
    // leaving the rest to slot_expanded.
    QModelIndex parent;
    for (int i = 0; i < seq.size(); ++i)
    {
        const QString& strId = seq.at(i);
        QModelIndex row = m_pModel->index(strId);
        if (i == seq.size() - 1)
        {
            if (!row.isValid())
            {
                // The parent is expanded but has no such row, as with a folder just created. The
                // forced update must insert it before the second lookup, so this branch cannot
                // wait for a background load.
                if (!bReload)
                    return false;
                m_pModel->forceItemUpdate(parent);
                row = m_pModel->index(strId);
                if (!row.isValid())
                {
                    ASSERT(0);
                    return false;
                }
            }
            selectionModel()->select(row, bReplace ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
            if (bEdit)
            {
                // The row is remembered by id, since its index may change before the timer fires.
                // There is one slot for this, so a later request replaces an earlier one.
                m_strEditRequestId = strId;
                QTimer::singleShot(c_nEditorDelay, this, SLOT(slot_runInlineEditor()));
            }
            scrollTo(row, QAbstractItemView::EnsureVisible);
            return true;
        }
        parent = row;
        if (i == 0 || isExpanded(row))
            continue;
        m_pModel->restore_setupFolders(seq, bReplace);
        if (bEdit)
            m_pModel->setCurrent(seq.last());
        // A row whose children are still loading is left alone: slot_popuplated expands it when
        // they arrive, and the recorded path is served then.
        if (!m_pModel->isWaiting(row))
        {
            m_pModel->forceItemUpdate(row);
            expand(row);
        }
        return true;
    }
    ASSERT(0);
    return false;
}

void CTreeAbstractView::clearSelection()
{
    // Emptied first: when the selection timer fires the empty selection equals the remembered one.
    m_listSelectedFolders.clear();
    QAbstractItemView::clearSelection();
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    // Otherwise a row still waiting to load would select itself later and undo the clearing.
    m_pModel->restore_clear();
}

bool CTreeAbstractView::isVisible()
{
    return QWidget::isVisible();
}

FoldersList CTreeAbstractView::selectedFolders()
{
    if (!m_pModel)
    {
        ASSERT(0);
        return {};
    }
    return m_pModel->indexList2folderList(selectedIndexes());
}

bool CTreeAbstractView::isHovered(const QModelIndex& index) const
{
    if (!m_pModel)
        return false;
    // Compared by unique id, so the highlight stays with its folder when rows are inserted or
    // moved. The empty id means that no row is hovered, hence the first test: a row answering an
    // empty id must not match it.
    return !m_strHoveredId.isEmpty() && m_pModel->data(index, TREE_MODEL_UNIQ_ID_ROLE).toString() == m_strHoveredId;
}

bool CTreeAbstractView::isEditing(const QModelIndex& index) const
{
    if (!m_pModel)
        return false;
    return !m_strEditingId.isEmpty() && m_pModel->data(index, TREE_MODEL_UNIQ_ID_ROLE).toString() == m_strEditingId;
}

QString CTreeAbstractView::uniqIdAt(const QPoint& pos) const
{
    if (!m_pModel)
    {
        ASSERT(0);
        return QString();
    }
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? m_pModel->data(index, TREE_MODEL_UNIQ_ID_ROLE).toString() : QString();
}

// ---- Announcing the selection ----

void CTreeAbstractView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The timer is created on the first change and restarted on each further one. Dragging a
    // selection over many rows therefore reloads nothing until it has rested for the delay.
    if (!m_pTimerSelector)
    {
        m_pTimerSelector = new QTimer(this);
        m_pTimerSelector->setObjectName(QStringLiteral("__CTreeAbstractView_selector"));
        m_pTimerSelector->setInterval(c_nSelectionDelay);
        m_pTimerSelector->setSingleShot(true);
        VERIFY(g_connect(m_pTimerSelector, SIGNAL(timeout()), this, SLOT(_slot_selectionChanged())));
    }
    m_pTimerSelector->start();
    QTreeView::selectionChanged(selected, deselected);
}

void CTreeAbstractView::_slot_selectionChanged()
{
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    const FoldersList lstFolders = m_pModel->indexList2folderList(selectedIndexes());
    // A selection that changed and came back within the delay, or that clearSelection() emptied,
    // equals the remembered list and is not announced.
    if (lstFolders == m_listSelectedFolders)
        return;
    m_listSelectedFolders = lstFolders;
    emit signal_foldersSelected(QVariant::fromValue(m_listSelectedFolders));
}

// ---- Pending requests ----

void CTreeAbstractView::slot_expanded(const QModelIndex& queued)
{
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    // Queued: the row may have moved or gone with a re-synchronisation since. A moved row is followed, or
    // a sibling inserted before it while its children loaded would end the request there.
    const QModelIndex index = m_pModel->follow(queued);
    if (queued.isValid() && !index.isValid())
        return;
    // Loading has only begun. The row is collapsed without animation, and once its children are
    // there slot_popuplated expands it, which leads back here with the children loaded.
    if (m_pModel->populate(index) && m_pModel->isWaiting(index))
    {
        // Shown collapsed rather than empty until its children are there (slot_popuplated).
        const bool bAnimated = isAnimated();
        setAnimated(false);
        collapse(index);
        setAnimated(bAnimated);
        return;
    }
    // Children are still on their way from an earlier request. Taking the restore requests now
    // would find no rows, and the edit mark is consumed when taken.
    if (m_pModel->isWaiting(index))
        return;

    // Carries a recorded path one level further. Each row is brought up to date, then expanded,
    // which queues this slot for that row; the path thus goes down one level per pass until the
    // row to select is reached. An already expanded row would emit nothing on expand(), so the
    // extra signal stands in for it.
    const QList<QModelIndex> lstExpand = m_pModel->restore_takeItems(index, CModel_Folder::TAKE_EXPAND);
    for (const QModelIndex& row : lstExpand)
    {
        m_pModel->forceItemUpdate(row);
        if (isExpanded(row))
        {
            if (g_bLogging)
                qDebug() << "\tuse signal_falshExpanded" << m_pModel->data(row, Qt::DisplayRole).toString()
                         << m_pModel->uniqID(row);
            emit signal_falshExpanded(row);
        }
        else
        {
            if (g_bLogging)
                qDebug() << "\tinvoke auto expand" << m_pModel->data(row, Qt::DisplayRole).toString()
                         << m_pModel->uniqID(row);
            expand(row);
        }
    }

    bool bServed = false;
    const QList<QModelIndex> lstSelect = m_pModel->restore_takeItems(index, CModel_Folder::TAKE_SELECT);
    for (const QModelIndex& row : lstSelect)
    {
        // Only the first row served clears the selection: kept for the others, the clearing would leave
        // the last row of the pass alone selected.
        QItemSelectionModel::SelectionFlags eFlags = QItemSelectionModel::Select;
        if (m_pModel->takeRestoreFlag())
            eFlags |= QItemSelectionModel::Clear;
        if (g_bLogging)
            qDebug() << "\tinvoke auto select" << m_pModel->data(row, Qt::DisplayRole).toString()
                     << m_pModel->uniqID(row);
        selectionModel()->select(row, eFlags);
        scrollTo(row, QAbstractItemView::EnsureVisible);
        bServed = true;
    }

    const QList<QModelIndex> lstEdit = m_pModel->restore_takeItems(index, CModel_Folder::TAKE_EDIT);
    for (const QModelIndex& row : lstEdit)
    {
        if (g_bLogging)
            qDebug() << "\tinvoke auto edit" << m_pModel->data(row, Qt::DisplayRole).toString()
                     << m_pModel->uniqID(row);
        scrollTo(row, QAbstractItemView::EnsureVisible);
        m_strEditRequestId = m_pModel->uniqID(row);
        QTimer::singleShot(c_nEditorDelay, this, SLOT(slot_runInlineEditor()));
        bServed = true;
    }

    // Nothing was selected or edited, as after a plain expansion by the user, so the new children
    // are scrolled into view later. The path is kept instead of the index, which could be stale by
    // then. When several rows expand in quick succession, the last path wins.
    if (!bServed)
    {
        m_listScrollSequence = m_pModel->restore_generateSequence(index);
        QTimer::singleShot(c_nScrollDelay, this, SLOT(slot_adoptScrollPosition()));
    }
}

void CTreeAbstractView::slot_popuplated(const QModelIndex& queued)
{
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    const QModelIndex index = m_pModel->follow(queued);
    if (queued.isValid() && !index.isValid())
        return;
    // Rows that slot_expanded collapsed while loading are expanded here, which also gets their
    // pending requests served. The root cannot be expanded, so it goes through the extra signal. A
    // row that turned out to have no children is collapsed.
    const bool bExpanded = isExpanded(index);
    if (m_pModel->hasChildren(index))
    {
        if (!index.isValid())
            emit signal_falshExpanded(index);
        else if (!bExpanded)
            expand(index);
    }
    else if (bExpanded)
        collapse(index);
    if (index.isValid())
        update(index);
}

void CTreeAbstractView::slot_itemUpdate(const QModelIndex& index)
{
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    // A stale index is dropped, not followed as in slot_expanded: only a collapse and a repaint
    // hang on it.
    if (index.isValid() && !m_pModel->_item(index))
        return;
    // A row that lost its last child must not stay expanded. Children arriving later then need a
    // new expand(), whose signal starts slot_expanded.
    if (isExpanded(index) && !m_pModel->hasChildren(index))
        collapse(index);
    if (index.isValid())
        update(index);
}

// ---- Mouse, hover, focus and keys ----

bool CTreeAbstractView::viewportEvent(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::MouseButtonPress:
    {
        auto* pMouse = dynamic_cast<QMouseEvent*>(pEvent);
        if (!pMouse)
        {
            ASSERT(0);
            return true;
        }
        const QModelIndex index = indexAt(pMouse->position().toPoint());
        // Remembers, before the base class handles the press, whether an already selected row was
        // expanded: 1 yes, 0 no, -1 no candidate for renaming. A press on a selected collapsed row
        // stores 0; if it is still collapsed on release, 0 equals 0 and the editor opens. The
        // first click on an unselected row leaves -1, which matches neither state, so it only
        // selects.
        if ((pMouse->buttons() & Qt::LeftButton) && !hasCtrlOrShift() && index.isValid() && selectionModel() &&
            selectionModel()->isSelected(index))
            m_nPressExpanded = isExpanded(index) ? 1 : 0;
        // The user's own click overrides requests still waiting for rows to load; left in place,
        // they would change the selection after it.
        if (m_pModel)
            m_pModel->restore_clear();
        else
            ASSERT(0);
        if (!isSelectable(index))
        {
            // Group rows and the empty area below the rows never change the selection.
            m_strPressedId =
                index.isValid() && m_pModel ? m_pModel->data(index, TREE_MODEL_UNIQ_ID_ROLE).toString() : QString();
            // The base class does not see this press, so it cannot clear the selection.
            // m_strPressedId lets the release recognise a click that began on the same row.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
    {
        auto* pMouse = dynamic_cast<QMouseEvent*>(pEvent);
        if (!pMouse)
        {
            ASSERT(0);
            return true;
        }
        const QModelIndex index = indexAt(pMouse->position().toPoint());
        // A second, slow click on a selected row renames it; a click that expanded or collapsed it does not.
        if (pMouse->buttons() == Qt::NoButton && index.isValid() && (isExpanded(index) ? 1 : 0) == m_nPressExpanded &&
            !hasCtrlOrShift())
            QAbstractItemView::edit(index);
        m_nPressExpanded = -1;
        const QString strPressed = m_strPressedId;
        m_strPressedId.clear();
        const QString strId =
            index.isValid() && m_pModel ? m_pModel->data(index, TREE_MODEL_UNIQ_ID_ROLE).toString() : QString();
        // For a row that cannot be selected, press and release on the same row make a click and
        // toggle its expansion. Pressing one group row and releasing on another does nothing here.
        // In the empty area both ids are empty, and the event is simply swallowed.
        if (strPressed == strId && !isSelectable(index))
        {
            if (index.isValid())
                setExpanded(index, !isExpanded(index));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
    {
        auto* pMouse = dynamic_cast<QMouseEvent*>(pEvent);
        if (!pMouse)
        {
            ASSERT(0);
            return true;
        }
        // Never reaches the base class: no editor, no activation.
        pMouse->accept();
        const QModelIndex index = indexAt(pMouse->position().toPoint());
        if (index.isValid())
            setExpanded(index, !isExpanded(index));
        m_nPressExpanded = -1;
        return true;
    }
    case QEvent::MouseMove:
        // A press followed by movement is the start of a drag, not a slow second click, so it must
        // not end in a rename.
        m_nPressExpanded = -1;
        break;
    case QEvent::HoverMove:
    {
        auto* pHover = dynamic_cast<QHoverEvent*>(pEvent);
        if (!pHover || !m_pModel)
        {
            ASSERT(0);
            break;
        }
        // Fires for every pixel moved, so the viewport is repainted only when the pointer reaches
        // another row or leaves the rows.
        const QString strId = uniqIdAt(pHover->position().toPoint());
        if (strId != m_strHoveredId)
        {
            m_strHoveredId = strId;
            viewport()->update();
        }
        break;
    }
    case QEvent::Leave:
        m_strHoveredId.clear();
        viewport()->update();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        viewport()->update();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // As with a mouse press, keyboard input cancels the pending requests, so rows that load
        // later do not move the selection under the user.
        if (m_pModel)
            m_pModel->restore_clear();
        break;
    case QEvent::DragEnter:
        if (g_bLogging)
            qDebug() << "case QEvent::DragEnter:" << pEvent;
        // A timer left over from an earlier drag must go first, or its pointer would be
        // overwritten and the old timer would still fire.
        dropDragExpander();
        m_pTimerDragExpander = new QTimer(this);
        m_pTimerDragExpander->setSingleShot(true);
        m_pTimerDragExpander->setInterval(c_nDragExpandDelay);
        VERIFY(g_connect(m_pTimerDragExpander, SIGNAL(timeout()), this, SLOT(_slot_dragTryExpand())));
        break;
    case QEvent::DragMove:
    {
        if (!m_pTimerDragExpander)
            ASSERT(0);
        else
            m_pTimerDragExpander->start();
        auto* pDrag = dynamic_cast<QDragMoveEvent*>(pEvent);
        if (!pDrag)
        {
            ASSERT(0);
            break;
        }
        // The highlight follows the drag here as HoverMove does for the plain pointer, marking the
        // row under it.
        const QString strId = uniqIdAt(pDrag->position().toPoint());
        if (strId != m_strHoveredId)
        {
            m_strHoveredId = strId;
            viewport()->update();
        }
        break;
    }
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (g_bLogging)
            qDebug() << "case QEvent::DragLeave: case QEvent::Drop:" << pEvent;
        dropDragExpander();
        m_strHoveredId.clear();
        break;
    default:
        break;
    }
    return QTreeView::viewportEvent(pEvent);
}

bool CTreeAbstractView::event(QEvent* pEvent)
{
    const QEvent::Type eType = pEvent->type();
    if (eType == QEvent::FocusIn)
    {
        const Qt::FocusReason eReason = static_cast<QFocusEvent*>(pEvent)->reason();
        if (eReason == Qt::TabFocusReason || eReason == Qt::BacktabFocusReason)
            m_bKeyboardFocus = true;
    }
    else if (eType == QEvent::FocusOut)
        m_bKeyboardFocus = false;
    // The open editor takes and gives the focus: the tree must not commit or close it on the way.
    if (m_bEditing && (eType == QEvent::FocusIn || eType == QEvent::FocusOut))
        return false;
    return QTreeView::event(pEvent);
}

// Replaces the key handling of the base class and does not call it, so Qt's type-to-search and its
// selecting arrow keys are absent. Keys that set no bHandled are ignored and travel on to the
// parent widget. While the editor is open, keys reaching the tree are swallowed.
void CTreeAbstractView::keyPressEvent(QKeyEvent* pEvent)
{
    m_bKeyboardFocus = true;
    if (!pEvent)
    {
        ASSERT(0);
        return;
    }
    if (m_bEditing)
        return;

    const QModelIndex current = currentIndex();
    bool bHandled = false;
    switch (pEvent->key())
    {
    case Qt::Key_Up:
    case Qt::Key_Down:
    {
        // The current row moves, the selection (and with it the thumbnail list) stays.
        const QModelIndex next = pEvent->key() == Qt::Key_Up ? indexAbove(current) : indexBelow(current);
        if (next.isValid())
        {
            selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
            m_strHoveredId.clear();
            bHandled = true;
        }
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Minus:
        if (current.isValid())
            collapse(current);
        break;
    case Qt::Key_Right:
    case Qt::Key_Plus:
        if (current.isValid())
            expand(current);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid())
        {
            if (isSelectable(current))
            {
                // Without Ctrl the clearing comes before the toggling, so the current row always
                // ends up as the only selected one, even if it was selected before. With Ctrl it
                // is added to or taken out of the existing selection.
                QItemSelectionModel::SelectionFlags eFlags = QItemSelectionModel::Toggle;
                if (!(pEvent->modifiers() & Qt::ControlModifier))
                    eFlags |= QItemSelectionModel::Clear;
                selectionModel()->select(current, eFlags);
            }
            else
                setExpanded(current, !isExpanded(current));
            bHandled = true;
        }
        break;
    case Qt::Key_Delete:
        if (current.isValid())
        {
            // Acts on the selected rows, not on the current one; after Up or Down the two can
            // differ.
            slot_deleteFolders();
            bHandled = true;
        }
        break;
    case Qt::Key_F2:
        if (current.isValid())
        {
            QAbstractItemView::edit(current);
            bHandled = true;
        }
        break;
    default:
        break;
    }
    if (bHandled)
    {
        pEvent->accept();
        viewport()->update();
    }
    else
        pEvent->ignore();
}

QRect CTreeAbstractView::visualRect(const QModelIndex& index) const
{
    return QTreeView::visualRect(index);
}

// ---- Editing ----

bool CTreeAbstractView::edit(const QModelIndex& index, EditTrigger eTrigger, QEvent* pEvent)
{
    if (!(index.flags() & Qt::ItemIsEditable))
        return false;
    // The one-argument edit() passes every trigger, so it comes through here too. m_bEditing must
    // be set before the base class opens the editor: the focus moves to it during that call, and
    // event() holds back the tree's FocusOut only while the flag is set.
    if (eTrigger & (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed))
    {
        m_bEditing = true;
        bus().runCommand(QLM::CMD_ENABLE_ACTIONS, false, nullptr, false);
    }
    if (!m_pModel)
    {
        ASSERT(0);
        return false;
    }
    if (!QTreeView::edit(index, eTrigger, pEvent))
        return false;
    m_strEditingId = m_pModel->uniqID(index);
    QWidget* pEditor = indexWidget(index);
    // Calling edit() for a row whose editor is already open succeeds and returns the same widget,
    // which must not be connected twice. When another editor takes over, the old one is
    // disconnected, so that its destruction does not end the new editing.
    if (pEditor && pEditor != m_pEditor)
    {
        if (m_pEditor)
            VERIFY(g_disconnect(m_pEditor, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_editorDestroyed(QObject*))));
        m_pEditor = pEditor;
        VERIFY(g_connect(pEditor, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_editorDestroyed(QObject*))));
    }
    viewport()->update();
    return true;
}

void CTreeAbstractView::closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint eHint)
{
    // A regular close: the disconnect keeps _slot_editorDestroyed for editors that vanish without
    // coming through here.
    if (pEditor && pEditor == m_pEditor)
    {
        VERIFY(g_disconnect(m_pEditor, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_editorDestroyed(QObject*))));
        m_pEditor = nullptr;
    }
    bus().runCommand(QLM::CMD_ENABLE_ACTIONS, true, nullptr, false);
    // m_bEditing is cleared only after this call, because the base class may hand the focus back
    // to the tree in it, and event() must still hold that FocusIn back.
    QTreeView::closeEditor(pEditor, eHint);
    m_strEditingId.clear();
    m_bEditing = false;
    viewport()->update();
}

// Compares the address only: when destroyed() is emitted, the editor's own class part is already
// gone, so the pointer must not be used as an editor.
void CTreeAbstractView::_slot_editorDestroyed(QObject* pEditor)
{
    // An editor that went without closeEditor (its row removed by a re-synchronisation, a reset of the
    // model) would leave the window without its actions.
    if (pEditor != m_pEditor)
        return;
    m_pEditor = nullptr;
    finishEditing();
}

void CTreeAbstractView::finishEditing()
{
    m_strEditingId.clear();
    if (!m_bEditing)
        return;
    m_bEditing = false;
    bus().runCommand(QLM::CMD_ENABLE_ACTIONS, true, nullptr, false);
    viewport()->update();
}

void CTreeAbstractView::slot_rename()
{
    const QModelIndexList lstSelected = selectedIndexes();
    // Renaming needs exactly one selected row; with none or several the command does nothing.
    if (lstSelected.size() != 1)
        return;
    QAbstractItemView::edit(lstSelected.first());
}

void CTreeAbstractView::slot_runInlineEditor()
{
    if (m_strEditRequestId.isEmpty() || !m_pModel)
    {
        ASSERT(0);
        return;
    }
    const QModelIndex index = m_pModel->index(m_strEditRequestId);
    // The id is consumed before the editor opens. If the row has gone during the delay, the
    // request ends here quietly.
    m_strEditRequestId.clear();
    if (!index.isValid())
        return;
    QAbstractItemView::edit(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

// ---- Creating and deleting ----

void CTreeAbstractView::slot_addNewItem()
{
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    // The new folder goes under the first selected folder, or under the root folder of this tree's
    // type when nothing is selected. Selected rows without a folder do not count.
    const FoldersList lstSelected = m_pModel->indexList2folderList(selectedIndexes());
    FolderItemContainer parent =
        lstSelected.isEmpty() ? CContentProvider::getInstance().rootFolders(folderType()) : lstSelected.first();
    if (parent.isEmpty())
    {
        ASSERT(0);
        return;
    }
    // The catalogue names the child and has the browser select it with its editor open.
    parent.getIface()->createChild(this);
}

void CTreeAbstractView::slot_deleteFolders()
{
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    const QModelIndexList lstRows = selectedIndexes();
    QSet<QString> setSelectedIds;
    for (const QModelIndex& row : lstRows)
        setSelectedIds.insert(m_pModel->uniqID(row));
    FoldersList lstDeletable;
    for (const QModelIndex& row : lstRows)
    {
        // A folder whose ancestor goes too goes with it; deleting it afterwards would reach it through a
        // removed parent.
        bool bAncestorSelected = false;
        // Climbs towards the root until a selected ancestor is found. With "Trips" and its child
        // "Rome" both selected, "Rome" is skipped here and disappears together with "Trips".
        for (QModelIndex up = row.parent(); up.isValid() && !bAncestorSelected; up = up.parent())
            bAncestorSelected = setSelectedIds.contains(m_pModel->uniqID(up));
        if (bAncestorSelected)
            continue;
        const FoldersList lstFolder = m_pModel->indexList2folderList({row});
        for (FolderItemContainer folder : lstFolder)
        {
            if (folder.getIface()->canDelete())
                lstDeletable.append(folder);
        }
    }
    if (lstDeletable.isEmpty())
        return;
    // The question runs a nested event loop in which rows re-synchronise: the parent is found again by id.
    const QString strParentId = lstRows.isEmpty() || !lstRows.first().parent().isValid()
                                    ? QString()
                                    : m_pModel->uniqID(lstRows.first().parent());

    // Counts what will really be deleted: of three selected folders, two of which refuse deletion,
    // one is left and the question uses the singular.
    const bool bMany = lstDeletable.size() > 1;
    QString strText;
    switch (folderType())
    {
    case COvideraDB::FT_DESKTOP:
        strText = bMany ? tr("Вы действительно хотите удалить выбранные папки?")
                        : tr("Вы действительно хотите удалить выбранную папку?");
        break;
    case COvideraDB::FT_EVENTS:
        strText = bMany ? tr("Вы действительно хотите удалить выбранные альбомы?")
                        : tr("Вы действительно хотите удалить выбранный альбом?");
        break;
    case COvideraDB::FT_KEYWORDS:
        strText = bMany ? tr("Вы действительно хотите удалить выбранные метки?")
                        : tr("Вы действительно хотите удалить выбранную метку?");
        break;
    default:
        break;
    }
    QMessageBox box(QMessageBox::Question, tr("Удаление"), strText, QMessageBox::Yes | QMessageBox::No, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (CCmdManager::runBox(box) != QMessageBox::Yes)
        return;

    // The selection moves to the parent of the first selected row before anything is removed, so
    // it does not rest on rows about to go. Both changes happen without a return to the event
    // loop, so the selection timer sees only their result. If the parent has gone, the selection
    // stays empty.
    selectionModel()->clearSelection();
    if (!lstRows.isEmpty() && !strParentId.isEmpty())
    {
        const QModelIndex parent = m_pModel->index(strParentId);
        if (parent.isValid())
            selectionModel()->select(parent, QItemSelectionModel::ClearAndSelect);
    }
    if (folderType() == COvideraDB::FT_KEYWORDS)
    {
        // Tags go to the command as one list instead of folder by folder. The pointer is to a
        // local list, valid only until this function returns.
        FoldersList lstTags = lstDeletable;
        bus().runCommand(QLM::CMD_DELETE_FOLDERS, false, &lstTags, false);
        return;
    }
    for (const FolderItemContainer& folder : std::as_const(lstDeletable))
    {
        // The parent is asked for just before each removal, so the answer reflects the removals
        // already made. A folder without a parent is passed over.
        FolderItemContainer parent = folder.getIface()->parent();
        if (!parent.isEmpty())
            parent.getIface()->removeChild(folder);
    }
}

// ---- Drag-hover expansion and scroll adoption ----

void CTreeAbstractView::dropDragExpander()
{
    // Does nothing without a timer, so it can be called at any stage of a drag. The timer is
    // deleted at once, not by deleteLater(), so this must not be called from the timer's own slot.
    if (!m_pTimerDragExpander)
        return;
    VERIFY(g_disconnect(m_pTimerDragExpander, nullptr, this, SLOT(_slot_dragTryExpand())));
    delete m_pTimerDragExpander;
    m_pTimerDragExpander = nullptr;
}

void CTreeAbstractView::_slot_dragTryExpand()
{
    if (g_bLogging)
        qDebug() << "_slot_dragTryExpand";
    if (sender() != m_pTimerDragExpander)
    {
        ASSERT(0);
        return;
    }
    // indexAt() takes viewport coordinates.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    // Reached when no DragMove has restarted the timer for the whole delay, that is, when the drag
    // rested. The row is looked up at the cursor's present position, so no row has to be
    // remembered from the last move.
    if (index.isValid())
        expand(index);
}

void CTreeAbstractView::slot_adoptScrollPosition()
{
    if (m_listScrollSequence.isEmpty())
        return;
    if (!m_pModel)
    {
        ASSERT(0);
        return;
    }
    const QModelIndex index = m_pModel->restore_Sequence2Index(m_listScrollSequence);
    if (!index.isValid())
        return;
    const QRect view = viewport()->rect();
    // Grows from the row to the bottom of its last direct child, so that the row and the children
    // just opened are brought into view together.
    QRect block = visualRect(index);
    const int nChildren = m_pModel->rowCount(index);
    for (int i = 0; i < nChildren; ++i)
        block.setBottom(visualRect(m_pModel->index(i, 0, index)).bottom());
    if (view.intersected(block) == block)
        return;
    // Applied after the visibility test, so it does not cause scrolling by itself; it only limits
    // dx so that 20 pixels stay visible to the left of the row.
    block.setLeft(block.left() - 20);
    // Goes far enough to show the block's end plus 5, but not so far that its top leaves the view.
    // With a view from 0 to 299, a block from 250 to 400 gives min(250, 106) = 106. A tall block
    // from 100 to 900 gives min(100, 606) = 100, which puts the row at the top. A block starting
    // above the view gives 0.
    const int dy = qMax(0, qMin(qMax(block.top() - view.top(), 0), block.bottom() - view.bottom() + 5));
    const int dx = qMax(0, qMin(qMax(block.left() - view.left(), 0), block.right() - view.right() + 5));
    if (dy > 0 && verticalScrollBar())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
    if (dx > 0 && horizontalScrollBar())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
}

// ---- Saved state ----

QList<QVariant> CTreeAbstractView::restore_generateSequences()
{
    if (!m_pModel)
    {
        ASSERT(0);
        return {};
    }
    QList<QVariant> lstSequences;
    const QModelIndexList lstSelected = selectedIndexes();
    for (const QModelIndex& index : lstSelected)
    {
        const QStringList lstSequence = m_pModel->restore_generateSequence(index);
        if (lstSequence.isEmpty())
        {
            ASSERT(0);
            continue;
        }
        lstSequences.append(QVariant(lstSequence));
    }
    return lstSequences;
}

QVariant CTreeAbstractView::saveState()
{
    // The state is a list with one id path per selected row, root first. Expanded rows that lead
    // to no selected row are not part of it.
    return QVariant(restore_generateSequences());
}

bool CTreeAbstractView::restoreState(const QVariant& state)
{
    // Rejects a value that saveState() did not produce, such as the invalid QVariant of a first
    // start.
    if (state.typeId() != QMetaType::QVariantList)
        return false;
    QList<QVariant> lstSequences = state.toList();
    // Only records the paths; slot_expanded serves them level by level, for instance in the pass
    // that initialize() queues for the top level. True means that at least one path was accepted,
    // not that a row is selected yet.
    return restore_setupSequences(lstSequences);
}

bool CTreeAbstractView::restore_setupSequences(QList<QVariant>& lstSequences)
{
    if (!m_pModel)
    {
        ASSERT(0);
        return false;
    }
    bool bAny = false;
    for (const QVariant& entry : std::as_const(lstSequences))
    {
        const QStringList lstSequence = entry.toStringList();
        if (lstSequence.isEmpty())
        {
            ASSERT(0);
            continue;
        }
        // Joins the selection: the restore flag stays off.
        if (m_pModel->restore_setupFolders(lstSequence, false))
            bAny = true;
    }
    return bAny;
}
} // namespace TREE

// ---- Selection band pictures ----

QPixmap g_treeSelectorPixmap(const QRect& rect, int nBandHeight, const QColor& color)
{
    // The band height belongs to the key: a second height for the same size and colour is another picture.
    const QString strKey = QStringLiteral("Tree_BG_Selector_%1_%2_%3_%4")
                               .arg(rect.width())
                               .arg(rect.height())
                               .arg(nBandHeight)
                               .arg(color.rgb());
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;

    pixmap = QPixmap(rect.size());
    pixmap.fill(Qt::transparent);
    // Moved to the origin, so the position of the rectangle has no effect on the picture and needs
    // no place in the key.
    QRect band = rect.translated(-rect.topLeft());
    // Centres the band by cutting the same amount above and below. A height of 24 with a band of
    // 20 gives d = 2 and rows 2 to 21, exactly 20. An odd difference is rounded: 25 and 20 give d
    // = 3 and a band of 19.
    const int d = qRound((rect.height() - nBandHeight) / 2.0);
    band.setTop(band.top() + d);
    band.setBottom(band.bottom() - d);
    const int h = band.height();
    // Outlines two triangles that meet at the middle of the right edge; subtracting them leaves
    // the band with an arrow tip 6 pixels deep. For a band from row 2 to 21 the tip lies at 2 + 10
    // = 12. The + 1 is needed because QRect::right() and bottom() name the last pixel, while the
    // polygon made from the rectangle reaches one further.
    QPolygon notch;
    notch << QPoint(band.right() - 5, band.top()) << QPoint(band.right() + 1, band.top())
          << QPoint(band.right() + 1, band.bottom() + 1) << QPoint(band.right() - 5, band.bottom() + 1)
          << QPoint(band.right() + 1, band.top() + int(std::ceil(h / 2.0)));
    QPainterPath pathBand;
    pathBand.setFillRule(Qt::OddEvenFill);
    pathBand.addPolygon(QPolygonF(QPolygon(band)));
    QPainterPath pathNotch;
    pathNotch.addPolygon(QPolygonF(notch));
    pathNotch.closeSubpath();
    pathBand = pathBand.subtracted(pathNotch);
    pathBand.setFillRule(Qt::OddEvenFill);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(color));
    painter.drawPath(pathBand);
    // The painter must release the pixmap before the cache takes its copy, which shares the same
    // pixel data.
    painter.end();
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}
