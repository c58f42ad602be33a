/*
 * Gives a tree its row bands and the hint shown when it has no rows. The band colour comes from
 * the selection model and from the hover and keyboard state kept by the base view; it is filled
 * first, and QTreeView then draws the row over it. The hint is laid out on the tree itself and
 * handed back to the caller, which decides when it is visible.
 */
#include "Trees/CTreeAbstractView_Gui.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "tools/CLogger.h"

namespace TREE
{
CTreeAbstractView_Gui::CTreeAbstractView_Gui(QWidget* pParent) : CTreeAbstractView(pParent) {}

QScrollArea* CTreeAbstractView_Gui::_makeHint(QLabel* pLabel, const QColor& clrText, const QMargins& marginsLabel,
                                              int nTopStrip)
{
    // Events of the label pass through the tree's eventFilter first, so a derived tree can answer
    // a right click on the hint with its own menu.
    pLabel->installEventFilter(this);
    pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pLabel->setWordWrap(true);
    QFont fontLabel = pLabel->font();
    fontLabel.setFamily(QStringLiteral("Arial"));
    fontLabel.setPixelSize(11);
    pLabel->setFont(fontLabel);
    QPalette palette = pLabel->palette();
    palette.setBrush(QPalette::WindowText, QBrush(clrText));
    pLabel->setPalette(palette);
    auto* pHolder = new QWidget();
    auto* pHolderLayout = new QVBoxLayout(pHolder);
    pHolderLayout->setContentsMargins(marginsLabel);
    pHolderLayout->addWidget(pLabel);
    auto* pHint = new QScrollArea();
    pHint->setFrameShape(QFrame::NoFrame);
    pHint->setWidgetResizable(true);
    pHint->setWidget(pHolder);
    ASSERT(!layout());
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, nTopStrip, 0, 0);
    pLayout->addWidget(pHint);
    return pHint;
}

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
    // A default-constructed QColor is invalid, so a row in none of the three states gets no band.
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
