#include "CBrowserFormWidgets.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QPainter>

#include "tools/CLogger.h"

namespace
{
const char* const c_szHandleNumber = "__SPLITTERPANE_CFrame_Handle";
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
    if (!pEvent || pEvent->type() != QEvent::Paint)
        return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
    if (isStub(pWatched))
    {
        if (auto* pw = qobject_cast<QWidget*>(pWatched))
        {
            PANESPLITTER::g_drawStub(pw);
            return true;
        }
        ASSERT(0);
        return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
    }
    const QVariant valHandle = pWatched ? pWatched->property(c_szHandleNumber) : QVariant();
    if (valHandle.isValid())
    {
        auto* pw = qobject_cast<QWidget*>(pWatched);
        if (!pw)
        {
            ASSERT(0);
            return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
        }
        const int n = valHandle.toInt();
        QPainter painter(pw);
        painter.setPen(Qt::white);
        painter.fillRect(pw->rect(), handleColor(n));
        if (n != 4)
            painter.drawLine(0, 0, pw->width(), 0);
        return true;
    }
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
