#pragma once

// The album tree of the browser window: the user's albums gathered under group rows (by month, first
// letter or place, following the sort order). An album row shows its icon, its name and, in a smaller grey
// line, its place or date and its number of pictures; a group row its label and its number of albums in
// violet. A hint covers the tree while there are no albums. Albums are created, deleted and edited from
// its menu; F2 opens an album's properties, never an inline editor. GUI thread.

#include <QFont>
#include <QStyledItemDelegate>

#include "QLM.h"
#include "Trees/CTreeAbstractView_Gui.h"

class QScrollArea;

namespace TREE
{
class CTreeEvents : public CTreeAbstractView_Gui
{
    Q_OBJECT

public:
    explicit CTreeEvents(QWidget* pParent = nullptr);

    // Date (0), name (1) or place (5); other orders are refused.
    void setSortType(QLM::SORTING_TYPE eSort);
    QLM::SORTING_TYPE sortType() const { return m_eSortType; }
    int folderType() override;
    // The hint shown instead of an empty tree.
    QScrollArea* stub() const { return m_pStub; }

public slots:
    void slot_itemUpdate(const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void drawBranches(QPainter* pPainter, const QRect& rect, const QModelIndex& index) const override;

private slots:
    void slot_eventProperties();
    void slot_createAlbum();

private:
    void _tryShowStub();
    void openProperties(quint64 nAlbumId);

    QFont m_font;
    QScrollArea* m_pStub = nullptr;
    QLM::SORTING_TYPE m_eSortType = QLM::SORT_BY_DATE;
};
} // namespace TREE

class CTreeDelegate_Events : public QStyledItemDelegate
{
public:
    CTreeDelegate_Events(QFont font, TREE::CTreeEvents* pView);

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The two parts of an album row's second line: its place (its date when sorted by place), then the
    // picture count, after ", " when there is a first part.
    QString detailText(const QModelIndex& index) const;
    QString countText(const QModelIndex& index) const;

private:
    QFont m_font;
    TREE::CTreeEvents* m_pView;
};

// "1 альбом", "3 альбома", "5 альбомов": a group row's count.
QString g_albumCountText(int n);
QString g_albumCountEnding(int n);
