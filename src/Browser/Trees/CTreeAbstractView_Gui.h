#pragma once

// The common row look of the browser's three trees: a band across the whole widget behind the selected
// row, the row under the mouse or a drag, and the current row while the keyboard is in use (selected beats
// hovered beats current). Each tree only sets its own three colours. GUI thread.

#include <QColor>

#include "Trees/CTreeAbstractView.h"

namespace TREE
{
class CTreeAbstractView_Gui : public CTreeAbstractView
{
    Q_OBJECT

public:
    explicit CTreeAbstractView_Gui(QWidget* pParent = nullptr);

protected:
    void drawRow(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QColor m_clrHovered{246, 249, 251};
    QColor m_clrSelected{231, 247, 255};
    QColor m_clrCurrent{246, 249, 251};
};
} // namespace TREE
