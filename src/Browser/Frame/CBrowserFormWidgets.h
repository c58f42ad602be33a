#pragma once

// Two widgets that the browser form places. CTreeSplitterPane: the pane splitter of the navigation column,
// which paints its handles in the top colour of the pane below each one and paints its stub. CTopHintPanel:
// the pale strip above the thumbnail list that explains hidden pictures; it shows only while the list's
// filter hides some and the user has not closed it with its close button, whose checked state lives in the
// hints settings. GUI thread only.

#include <QWidget>

#include "CPaneSplitter.h"

class QPaintEvent;

class CTreeSplitterPane : public PANESPLITTER::CFrame
{
    // No meta-object of its own: it shares the pane splitter's signals and slots.

public:
    explicit CTreeSplitterPane(QWidget* pParent = nullptr);

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

    // The fill of the handle that carries this number (the count of panes before it).
    static QColor handleColor(int nHandle);
};

class CTopHintPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CTopHintPanel(QWidget* pParent = nullptr);

    // Whether the list hides pictures the hint should explain; shows or hides the panel at once.
    void setHintNeeded(bool bNeeded);
    bool isHintNeeded() const { return m_bHintNeeded; }

public slots:
    void slot_tryShow();

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool m_bHintNeeded = false;
};
