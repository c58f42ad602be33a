#pragma once

// The pane splitter of the print frame's left pane: the three settings sections and the stub that stands
// in for them while they are collapsed. It paints the stub itself and, in the stub's top colour, the handle
// in front of item 3 (the stub), so that the stub reads as one piece with the last section. GUI thread.

#include "CPaneSplitter.h"

class CSettingsSlitterPane : public PANESPLITTER::CFrame
{
    Q_OBJECT

public:
    explicit CSettingsSlitterPane(QWidget* pParent = nullptr);
    ~CSettingsSlitterPane() override;

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
};
