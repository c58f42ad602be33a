#pragma once

// The tag tree of the browser window: the catalogue's tags as a flat list, one row per tag with its name
// and its number of pictures in brackets; the favourites folder, listed first, has a heart of its own and
// can be neither renamed nor deleted. The window's filter line narrows the list on every keystroke to the
// tags whose names hold the typed text, letters of any case alike (the catalogue compares), and the rows
// mark that text in bold orange. The selection held when the typing began comes back after every change
// of the text. Down in the filter line steps into the list, Up on the first row steps back. A hint covers
// the tree while there are no tags or the filter finds none. GUI thread.

#include <QFont>
#include <QStyledItemDelegate>

#include "QLM.h"
#include "Trees/CTreeAbstractView_Gui.h"
#include "Trees/FoldersList.h"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace TREE
{
class CTreeTags : public CTreeAbstractView_Gui
{
    Q_OBJECT

public:
    // The window's filter line "lineEdit_treeTag_filter" is looked up here: it must exist before the tree.
    explicit CTreeTags(QWidget* pParent = nullptr);

    // Name (1) or picture count (4); other orders are refused.
    void setSortType(QLM::SORTING_TYPE eSort);
    QLM::SORTING_TYPE sortType() const { return m_eSortType; }
    int folderType() override;

    // The hint shown instead of an empty list, and its label.
    QScrollArea* stub() const { return m_pStub; }
    QLabel* stubLabel() const { return m_pStubLabel; }
    // The filter line found at construction; null when the window has none.
    QLineEdit* tagSearcher() const { return m_pTagSearcher; }

public slots:
    void slot_filterChanged(QString str);
    void slot_itemUpdate(const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void drawBranches(QPainter* pPainter, const QRect& rect, const QModelIndex& index) const override;

private:
    void _tryShowStub();

    QFont m_font;
    QScrollArea* m_pStub = nullptr;
    QLabel* m_pStubLabel = nullptr;
    QLineEdit* m_pTagSearcher = nullptr;
    QLM::SORTING_TYPE m_eSortType = QLM::SORT_BY_NAME;
    FoldersList m_listSelectionBeforeFilter;
};
} // namespace TREE

class CTreeDelegate_Tags : public QStyledItemDelegate
{
public:
    CTreeDelegate_Tags(QFont font, TREE::CTreeTags* pView);

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QFont m_font;
    TREE::CTreeTags* m_pView;
};
