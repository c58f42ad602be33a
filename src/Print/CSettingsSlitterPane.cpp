/*
 * Takes over painting for two kinds of watched child: a stub is drawn by g_drawStub(), and the
 * handle whose index property is 3 is filled with one flat colour. Returning true ends the event
 * there, so the widget's own paint code does not run; events of other types and other widgets go
 * on to the base filter.
 */
#include "CSettingsSlitterPane.h"

#include <QEvent>
#include <QPainter>

#include "tools/CLogger.h"

CSettingsSlitterPane::CSettingsSlitterPane(QWidget* pParent) : PANESPLITTER::CFrame(pParent) {}

CSettingsSlitterPane::~CSettingsSlitterPane() = default;

bool CSettingsSlitterPane::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (!pEvent || pEvent->type() != QEvent::Paint)
        return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
    if (isStub(pWatched))
    {
        if (auto* pStub = qobject_cast<QWidget*>(pWatched))
        {
            PANESPLITTER::g_drawStub(pStub);
            return true;
        }
        ASSERT(0);
        return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
    }
    // A widget without this property is not taken for a handle, and its paint stays with the base.
    const QVariant vHandle = pWatched ? pWatched->property("__SPLITTERPANE_CFrame_Handle") : QVariant();
    if (!vHandle.isValid())
        return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
    auto* pHandle = qobject_cast<QWidget*>(pWatched);
    if (!pHandle)
    {
        ASSERT(0);
        return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
    }
    // Item 3 is the stub the frame appends after the three sections: the handle before it.
    if (vHandle.toInt() == 3)
    {
        QPainter painter(pHandle);
        painter.fillRect(pHandle->rect(), QColor(236, 241, 248));
        return true;
    }
    return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
}
