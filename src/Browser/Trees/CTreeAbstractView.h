#pragma once

// The tree widget every folder tree of the browser derives from (the disk folders, the albums, the tags
// and the file-hosting archive). It builds its model over one root folder and drives it:
// - it announces the selected folders 200 ms after the selection last changed, and only when they
//   differ from the last announcement;
// - it selects a folder whose row is not loaded yet by leaving the path with the model and expanding
//   the ancestors one after another as their children arrive (the same road restores a saved state);
// - it has its own mouse, hover, focus and key rules: Up and Down move the current row only, so that
//   browsing with the keyboard does not reload the thumbnail list;
// - it renames a folder in place with the active frame's actions off, creates a child folder, deletes
//   the selected folders after a question, expands a row a drag rests on and scrolls a freshly expanded
//   branch into view.
// GUI thread only. The model's children arrive from the task runner through queued signals, so the
// slots that continue pending requests always run from the event loop.

#include <QItemSelection>
#include <QPixmap>
#include <QStringList>
#include <QTreeView>
#include <QVariant>

#include "Items/CFolderItem.h"
#include "Trees/CModel.h"
#include "Trees/CTreeNavigator.h"
#include "Trees/FoldersList.h"

class QTimer;

namespace TREE
{
class CTreeAbstractView : public QTreeView, public CTreeNavigator
{
    Q_OBJECT

public:
    explicit CTreeAbstractView(QWidget* pParent = nullptr);
    ~CTreeAbstractView() override;

    // The one-argument edit() stays reachable; it passes every trigger to the override below.
    using QAbstractItemView::edit;

    // Builds the model and its root rows; each derived constructor calls it once. With bVirtualRoot the
    // root folder shows as the one top-level row, expanded; without it its children are the top level.
    bool initialize(FolderItemContainer& root, bool bVirtualRoot, CModel_Folder::DND_TYPE eDndType);
    // Null (and logged) before initialize.
    CModel_Folder* model() const;

    // ---- CTreeNavigator ----
    bool selectFolder(const FolderItemContainer& folder, bool bReplace, bool bEdit, bool bReload) override;
    void clearSelection() override;
    bool restoreState(const QVariant& state) override;
    QVariant saveState() override;
    bool isVisible() override;

    // The folders of the selected rows, in the order of selectedIndexes().
    FoldersList selectedFolders();
    // The row is under the pointer or under a drag.
    bool isHovered(const QModelIndex& index) const;
    // The row's inline editor is open.
    bool isEditing(const QModelIndex& index) const;
    QRect visualRect(const QModelIndex& index) const override;

signals:
    void signal_foldersSelected(QVariant folders);
    // Queued to slot_expanded: the pending requests of a row are served without expanding it again.
    void signal_falshExpanded(const QModelIndex& index);

public slots:
    // Refreshes one row after the model changed it; the trees that extend it call this first.
    virtual void slot_itemUpdate(const QModelIndex& index);
    // Opens the editor on the one selected row.
    void slot_rename();
    // Creates a child of the first selected folder, or of the tree's root folder.
    void slot_addNewItem();
    // Asks, then deletes the selected folders that may be deleted.
    void slot_deleteFolders();

protected:
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool viewportEvent(QEvent* pEvent) override;
    bool edit(const QModelIndex& index, EditTrigger eTrigger, QEvent* pEvent) override;

    QList<QVariant> restore_generateSequences();
    bool restore_setupSequences(QList<QVariant>& lstSequences);

protected slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint eHint) override;
    void _slot_selectionChanged();
    void slot_expanded(const QModelIndex& index);
    void slot_popuplated(const QModelIndex& index);
    void slot_runInlineEditor();
    void _slot_dragTryExpand();
    void slot_adoptScrollPosition();

private slots:
    void _slot_editorDestroyed(QObject* pEditor);

protected:
    // The keyboard is in use in the tree: the common row look bands the current row only then.
    bool m_bKeyboardFocus = false;

private:
    QString uniqIdAt(const QPoint& pos) const;
    void dropDragExpander();
    // The end of an inline editing, by closeEditor or by the editor's going: actions on, once.
    void finishEditing();

    QTimer* m_pTimerDragExpander = nullptr;
    CModel_Folder* m_pModel = nullptr;
    FoldersList m_listSelectedFolders;
    CModel_Folder::DND_TYPE m_eDndType = CModel_Folder::DND_NONE;
    bool m_bEditing = false;
    int m_nPressExpanded = -1;
    QStringList m_listScrollSequence;
    QString m_strEditingId;
    QString m_strHoveredId;
    QString m_strEditRequestId;
    QString m_strPressedId;
    QTimer* m_pTimerSelector = nullptr;
    // The open inline editor, whose going ends the editing when closeEditor did not; only compared,
    // never used once it has gone.
    QWidget* m_pEditor = nullptr;
};
} // namespace TREE

// The picture of a selection band over the rectangle's size, nBandHeight high in the middle, with an
// arrow-shaped right end; kept in Qt's pixmap cache by size, band height and colour.
QPixmap g_treeSelectorPixmap(const QRect& rect, int nBandHeight, const QColor& color);
