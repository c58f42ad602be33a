#pragma once

// The pane splitter of the editor's left column that holds the filter groups ("Ретушь", "Визуальные
// эффекты", "Коррекция цвета"). It paints its handles and its stub in the editor's blue-greys: an ordinary
// handle a white upper row over rgb(217, 228, 233), the handle in front of the stub plain rgb(236, 241, 248),
// the top colour of the stub, so the stub joins the last group without a line. GUI thread only.

#include "CPaneSplitter.h"

class CFiltersSplitterPane : public PANESPLITTER::CFrame
{
    // No meta-object of its own: it shares the pane splitter's signals and slots.

public:
    explicit CFiltersSplitterPane(QWidget* pParent = nullptr);

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
};
