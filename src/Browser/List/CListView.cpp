/*
 * Closes the popup list on keys, outside clicks and focus loss, and computes where it opens. A key
 * press passes event() first, then the base class hands it to keyPressEvent(), so one key can ask
 * for the close twice. The closing paths meet in g_hidePopup(), whose hide reaches setVisible(),
 * and that override switches the frame's actions back on. g_fitPopupRect() only calculates; the
 * caller applies the rectangle.
 */
#include "CListView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>

#include "CCmdManager.h"
#include "tools/CLogger.h"

Qt::ItemFlags CStringListModel::flags(const QModelIndex& index) const
{
    return QStringListModel::flags(index) & ~Qt::ItemIsEditable;
}

CListView::CListView(QWidget* pParent) : QListView(pParent) {}

CListView::~CListView()
{
    // The base destructor hides the window without reaching setVisible here: the frame's keys would stay
    // off for good.
    if (isVisible())
        hide();
}

bool CListView::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::MouseButtonPress:
    {
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        // The position is relative to the list, so a press outside rect() landed elsewhere on the
        // screen. Returning true keeps it from the base class.
        if (!rect().contains(pMouse->position().toPoint()))
        {
            g_hidePopup(this);
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
    {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        switch (pKey->key())
        {
        case Qt::Key_Tab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        {
            // The list acts on the key (activation) before it goes.
            const bool bResult = QListView::event(pEvent);
            g_hidePopup(this);
            return bResult;
        }
        case Qt::Key_Escape:
        case Qt::Key_Backtab:
            g_hidePopup(this);
            break;
        case Qt::Key_F4:
            if (pKey->modifiers() & Qt::AltModifier)
                g_hidePopup(this);
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QListView::event(pEvent);
}

// show() and hide() both end here, and the command runs on each call, even one that changes
// nothing. Showing passes false, hiding passes true.
void CListView::setVisible(bool bVisible)
{
    QListView::setVisible(bVisible);
    LOG(3, "CListView::setVisible(%d)", int(bVisible));
    CCmdManager::getInstance().runCommand(QLM::CMD_ENABLE_ACTIONS, !bVisible, nullptr, false);
}

void CListView::keyPressEvent(QKeyEvent* pEvent)
{
    QListView::keyPressEvent(pEvent);
    if (pEvent->key() == Qt::Key_Escape)
        g_hidePopup(this);
    if (hasFocus())
        pEvent->accept();
}

void CListView::focusOutEvent(QFocusEvent* pEvent)
{
    QListView::focusOutEvent(pEvent);
    g_hidePopup(this);
}

void g_hidePopup(QWidget* pWidget)
{
    if (!pWidget)
        return;
    QWidget* pTarget = pWidget->parentWidget() ? pWidget->parentWidget() : pWidget;
    // Escape, the focus loss that follows a hide and the panel may all ask: command 29 runs once.
    if (!pTarget->isHidden())
        pTarget->hide();
}

QRect g_fitPopupRect(QWidget* pContainer, CListView* pPopup, QRect rect)
{
    if (!pContainer || !pPopup)
        return rect;
    QScreen* pScreen = pContainer->screen();
    if (!pScreen)
        return rect;
    const QRect screen = pScreen->availableGeometry();

    const int nRows = pPopup->model() ? pPopup->model()->rowCount() : 0;
    // With 12 rows of 18 pixels the height is 7 * 18 + 4 = 130; with no rows the product is 0 and
    // 4 remains.
    int h = pPopup->sizeHintForRow(0) * qMin(7, nRows) + 4;
    const QScrollBar* pHorizontal = pPopup->horizontalScrollBar();
    if (pHorizontal && pHorizontal->isVisible())
        h += pHorizontal->sizeHint().height();

    // The anchor's height is taken off together with h when the list opens above. On a screen from
    // 0 to 1040, an anchor at 1000 with rh 50 and h 130 passes the bottom at 1050, and 820 is
    // still on the screen, so the list goes to 822 unless its minimum height exceeds 130.
    const int rh = rect.height();
    const int w = rect.width() + pPopup->verticalScrollBar()->sizeHint().width();
    QPoint pos = rect.topLeft();

    if (pos.x() + w > screen.x() + screen.width())
        pos.setX(screen.x() + screen.width() - w);
    // Checked last, so that a list wider than the screen starts at the left edge instead of
    // running off it.
    if (pos.x() < screen.x())
        pos.setX(screen.x());

    // Above the anchor only when it fits there on the screen.
    if (pos.y() + rh > screen.y() + screen.height() && pos.y() - h - rh >= screen.y())
        pos.setY(pos.y() - qMax(h, pPopup->minimumHeight()) - rh + 2);

    return QRect(pos, QSize(w, h));
}
