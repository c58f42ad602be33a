#include "CBrowserFormWidgets.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QPainter>

#include "tools/CLogger.h"

namespace
{
const char* const c_szHintClose = "pushButton_close_top_hint_panel";
} // namespace

CTreeSplitterPane::CTreeSplitterPane(QWidget* pParent) : PANESPLITTER::CFrame(pParent) {}

QColor CTreeSplitterPane::handleColor(int nHandle)
{
    // Each handle reads as the top edge of the pane below it: the light end of that pane's header gradient,
    // and above the stub the stub's own top colour.
    switch (nHandle)
    {
    case 1:
        return QColor(255, 249, 190);
    case 2:
        return QColor(225, 255, 215);
    case 3:
        return QColor(213, 242, 255);
    case 4:
        return QColor(236, 241, 248);
    default:
        return QColor(255, 255, 255);
    }
}

bool CTreeSplitterPane::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The handle in front of the stub (number 4) joins it without a line.
    if (PANESPLITTER::g_paintHandleOrStub(*this, pWatched, pEvent, &CTreeSplitterPane::handleColor, 4))
        return true;
    return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
}

CTopHintPanel::CTopHintPanel(QWidget* pParent) : QWidget(pParent) {}

void CTopHintPanel::setHintNeeded(bool bNeeded)
{
    m_bHintNeeded = bNeeded;
    slot_tryShow();
}

void CTopHintPanel::slot_tryShow()
{
    QAbstractButton* pClose = nullptr;
    for (QAbstractButton* pButton : findChildren<QAbstractButton*>())
        if (pButton->objectName() == QLatin1String(c_szHintClose))
        {
            pClose = pButton;
            break;
        }
    if (!pClose)
    {
        ASSERT(0);
        hide();
        return;
    }
    setVisible(pClose->isChecked() && m_bHintNeeded);
}

void CTopHintPanel::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 204));
}
