#include "CFiltersSplitterPane.h"

#include <QColor>

namespace
{
// The stub is pane 3, after the three groups: its handle carries 3.
const int c_nStubHandle = 3;

QColor handleColor(int nHandle)
{
    return nHandle == c_nStubHandle ? QColor(236, 241, 248) : QColor(217, 228, 233);
}
} // namespace

CFiltersSplitterPane::CFiltersSplitterPane(QWidget* pParent) : PANESPLITTER::CFrame(pParent) {}

bool CFiltersSplitterPane::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (PANESPLITTER::g_paintHandleOrStub(*this, pWatched, pEvent, &handleColor, c_nStubHandle))
        return true;
    return PANESPLITTER::CFrame::eventFilter(pWatched, pEvent);
}
