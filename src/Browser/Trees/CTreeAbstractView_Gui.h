#pragma once

// The common row look of the browser's three trees: a band across the whole widget behind the selected
// row, the row under the mouse or a drag, and the current row while the keyboard is in use (selected beats
// hovered beats current). Each tree only sets its own three colours. GUI thread.

#include <QColor>
#include <QMargins>

#include "Trees/CTreeAbstractView.h"

class QLabel;
class QScrollArea;

namespace TREE
{
class CTreeAbstractView_Gui : public CTreeAbstractView
{
    Q_OBJECT

public:
    explicit CTreeAbstractView_Gui(QWidget* pParent = nullptr);

protected:
    void drawRow(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The hint that covers an empty tree: the label (its text set by the caller), word-wrapped in 11 px
    // Arial of the given colour and watched by the tree's event filter, in a frameless scroll area that fills
    // the tree below a free strip of nTopStrip pixels. The tree must have no layout yet.
    QScrollArea* _makeHint(QLabel* pLabel, const QColor& clrText, const QMargins& marginsLabel, int nTopStrip);

    QColor m_clrHovered{246, 249, 251};
    QColor m_clrSelected{231, 247, 255};
    QColor m_clrCurrent{246, 249, 251};
};
} // namespace TREE
