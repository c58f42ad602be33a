#include "Trees/CTreeAbstractView_Gui.h"

#include <QItemSelectionModel>
#include <QPainter>

namespace TREE
{
CTreeAbstractView_Gui::CTreeAbstractView_Gui(QWidget* pParent) : CTreeAbstractView(pParent) {}

void CTreeAbstractView_Gui::drawRow(QPainter* pPainter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QColor colour;
    if (selectionModel() && selectionModel()->isSelected(index))
        colour = m_clrSelected;
    else if (isHovered(index))
        colour = m_clrHovered;
    else if (index == currentIndex() && m_bKeyboardFocus)
        colour = m_clrCurrent;
    if (colour.isValid())
    {
        // Across the whole widget, whatever the row's indentation.
        const QRect rect = visualRect(index);
        pPainter->fillRect(QRect(0, rect.top(), width(), rect.height()), colour);
    }
    // The band is the selection's look: the style's own highlight behind the branches would cover it.
    QStyleOptionViewItem opt = option;
    opt.palette.setBrush(QPalette::Highlight, Qt::transparent);
    QTreeView::drawRow(pPainter, opt, index);
}
} // namespace TREE
