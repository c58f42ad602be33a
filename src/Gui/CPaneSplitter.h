#pragma once

// The vertical splitter of stacked panes that expand and collapse one at a time with an animation. Each
// pane is a QStackedWidget whose page 0 is the expanded pane (a header above the body) and page 1 the header
// alone; a change shows an animation page in their place for 400 ms. Heights move by the splitter's own
// redistribution, which keeps every pane's limits, brings panes back to the heights they had, and uses an
// optional filler at the bottom (the stub) for space nobody can take. Handles are dragged through the same
// redistribution. GUI thread only.

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSplitter>
#include <QVariant>

class CTimeLine;
class QStackedWidget;

namespace PANESPLITTER
{
class CFrame : public QSplitter
{
    Q_OBJECT
    friend struct SFrameAccess;

public:
    enum PANESTATE
    {
        PS_EXPANDED = 0,
        PS_COLLAPSED = 1,
        PS_EXPANDING = 2,
        PS_COLLAPSING = 3
    };

    explicit CFrame(QWidget* pParent = nullptr);
    ~CFrame() override;

    // Adds a pane (it should be a child of the splitter already); panes that reach the splitter another way
    // (QSplitter's own insertion, as forms do) are taken in the same way at the latest when it is shown.
    void addWidget(QWidget* pPane);
    // The filler at the bottom; once, after the last pane.
    void enableStub();
    bool isStub(QObject* pObject) const { return pObject && pObject == m_pStub; }
    QWidget* stub() const { return m_pStub; }

    PANESTATE state(int nPane) const;
    bool expand(int nPane, bool bExpand, bool bAnimate);
    bool isAnimating() const { return m_pTimer != nullptr; }

    QVariant savePaneStates() const;
    bool restorePaneStates(const QVariant& v);

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

public slots:
    void slot_expand(bool bExpand);

protected:
    QSplitterHandle* createHandle() override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void _slot_touchPane();
    void _slot_doAnimation(qreal dValue);
    void _slot_finishAnimation();

private:
    void _adoptPanes() const;
    void _adopt(QWidget* pPane, int nNumber);
    int _doExpand(int nPane, bool bExpand, bool bAnimate);
    int _switchState(int nPane, PANESTATE eState);
    void _revertState(int nPane);
    bool _calcSizes(QList<int>& listSizes, int nTarget, int nNewSize, bool bDrag);
    int _calcPotency(int nPane, bool bGrow, int nSize) const;
    int _calcIdealPotency(int nPane) const;
    QStackedWidget* _pane(int nPane) const;

    CTimeLine* m_pTimer = nullptr;
    QList<int> m_listTarget;
    QList<int> m_listStart;
    int m_nDelta = 0;
    QList<int> m_listLastDrag;
    QPoint m_ptLast;
    bool m_bHandlesChecked = false;
    bool m_bHandlesOn = true;
    QWidget* m_pStub = nullptr;
    QList<QPointer<QWidget>> m_listAdopted;
};

// Paints the stub: a light vertical gradient with the program's logo centred, at least 10 pixels down.
void g_drawStub(QWidget* w);

// For the splitters that colour their own handles: paints a paint event of the splitter's stub (by
// g_drawStub) or of a handle, filled with fnColor(n) for the handle in front of pane n and with a white top
// row unless n is nPlain. Answers true when it painted. Any other event or object, and a stub or handle that
// is no widget (logged), is left to the caller, which hands it to CFrame::eventFilter.
bool g_paintHandleOrStub(const CFrame& splitter, QObject* pWatched, QEvent* pEvent, QColor (*fnColor)(int),
                         int nPlain);
} // namespace PANESPLITTER
