#pragma once

// Makes a scroll area glide to each new position instead of jumping. The user handles "false" scroll
// bars laid over the area's own ("native") ones; every change of a false bar starts a 30 ms glide that
// covers a share of the remaining distance per tick (the inertia), and a native change made by someone
// else is undone and glided instead. Keys and the wheel reach the false bars through eventFilter, which
// the owner installs on the area and its viewport. GUI thread only.

#include <QObject>

class QAbstractScrollArea;
class QEvent;
class QScrollBar;
class QTimer;

class CScrollInertor : public QObject
{
    Q_OBJECT

public:
    // Missing false bars are made over the native ones. With bDelayFirstSync the ranges follow the native
    // bars from their first change on, the first page step being the viewport's size.
    CScrollInertor(QAbstractScrollArea* pParent, QScrollBar* pHorizontal, QScrollBar* pVertical,
                   bool bDelayFirstSync);

    void setInertia(float fInertia) { m_fInertia = fInertia; }
    float inertia() const { return m_fInertia; }
    QScrollBar* horizontalFalseBar() const { return m_pHorizontalScrollBar; }
    QScrollBar* verticalFalseBar() const { return m_pVerticalScrollBar; }
    bool isGliding(Qt::Orientation eOrientation) const;

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

public slots:
    // Takes both native bars' ranges and steps now.
    void update();
    void on_horizontalFalseScrollBarValueChanged(int nValue);
    void on_verticalFalseScrollBarValueChanged(int nValue);
    void on_horizontalNativeScrollBarValueChanged(int nValue);
    void on_verticalNativeScrollBarValueChanged(int nValue);
    void on_horizontalNativeScrollBarRangeChanged(int nMin, int nMax);
    void on_verticalNativeScrollBarRangeChanged(int nMin, int nMax);
    void on_hTimerUpdate();
    void on_vTimerUpdate();

private:
    void connectSignals();
    void _syncRange(bool bVertical);
    void _startGlide(bool bVertical);
    void _glideTick(bool bVertical);
    void _nativeChanged(bool bVertical, int nValue);
    void _setNative(bool bVertical, int nValue);

    QAbstractScrollArea* m_pParentArea = nullptr;
    QScrollBar* m_pHorizontalScrollBar = nullptr;
    QScrollBar* m_pVerticalScrollBar = nullptr;
    QTimer* m_pHTimer = nullptr;
    QTimer* m_pVTimer = nullptr;
    float m_fInertia = 3.0f;
    bool m_bVerticalSynced = false;
    bool m_bHorizontalSynced = false;
    bool m_bVerticalGuard = false;
    bool m_bHorizontalGuard = false;
};
