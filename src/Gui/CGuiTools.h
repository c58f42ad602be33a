#pragma once

// Small tools of the kit for fades, window shapes, focus and captions: a picture painted with an animated
// opacity, a filter that fades a panel in and out as it is shown and hidden, a filter that shapes a widget
// by its own painted content, a focus jump for a button that disappears, the fading end of a label that is
// too narrow, the first placement of a window and the first text of labels and windows. GUI thread only.

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class CTimerContainer;
class QLabel;

namespace GUITOOLS
{
// A child widget that paints a picture with an opacity between the minimum and 1, run by a 250 ms line.
class CAnimFade : public QWidget
{
    Q_OBJECT

public:
    CAnimFade(QWidget* pParent, bool bRaise);

    void setPixmap(const QPixmap& pixmap) { m_pixmap = pixmap; }
    const QPixmap& pixmap() const { return m_pixmap; }
    // Only 0 to 1.
    void setMinimumOpacity(double dOpacity);
    double minimumOpacity() const { return m_dMinOpacity; }
    void setDuration(int nMs, bool bForward);
    // Forwards fades in (towards 1), backwards out; always from the start of its direction.
    void run(bool bForward);
    void stop(bool bSilent);
    void setDeleteOnFinish(bool bDelete) { m_bDeleteOnFinish = bDelete; }
    // Holds the painted opacity at a value (0 to 1) over the animation; -1 lets the animation show again.
    void setFixedOpacity(double dOpacity) { m_dFixedOpacity = dOpacity; }
    double fixedOpacity() const { return m_dFixedOpacity; }
    // The painted opacity at the present value.
    double opacity() const;
    CTimerContainer* timer() const { return m_timer; }

signals:
    void signal_finished();
    void signal_do();

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void _slot_stateChanged();
    void _slot_finished();

private:
    QPixmap m_pixmap;
    double m_dMinOpacity = 0;
    double m_dFixedOpacity = -1;
    CTimerContainer* m_timer = nullptr;
    bool m_bDeleteOnFinish = false;
    bool m_bRaise = false;
};

// Fades a panel in when it is shown and out when it is hidden: a snapshot of the panel is painted in its
// place while the panel itself waits out of sight. Panels floating above the window get filters of their own.
class CShowFadeEffectFilter : public QObject
{
    Q_OBJECT

public:
    explicit CShowFadeEffectFilter(QWidget* pw);
    ~CShowFadeEffectFilter() override;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

    CAnimFade* fadeWidget() const { return m_pAnimFrame; }

signals:
    void signal_runAnimation(bool);

private slots:
    void _slot_animFinished();
    void _slot_animDo();

private:
    CShowFadeEffectFilter(QWidget* pw, bool bRaise);
    void _init(QWidget* pw);
    bool _start(bool bShow);
    QPixmap _grab();

    bool m_bShown = false;
    bool m_bRaise = false;
    bool m_bBusy = false;
    int m_nState = -1;
    QWidget* m_pw = nullptr;
    // The fade is a child of the panel's parent, which may delete it before this filter goes.
    QPointer<CAnimFade> m_pAnimFrame;
};

// Shapes a widget by what it paints: the colour its four corners agree on is cut away. Every resize clears
// the mask at once; only the last of a burst of queued requests renders the widget and sets a new one.
class CMaskMounter : public QObject
{
    Q_OBJECT

public:
    explicit CMaskMounter(QWidget* pw);
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    // How many times the mask was built (renders and heuristic masks).
    int mountCount() const { return m_nMounts; }

signals:
    void signal_targetResized();

private slots:
    void _slot_remountMask();
    void _slot_remountMaskForce();

private:
    void _clearMasks();

    QWidget* m_pw = nullptr;
    QList<QPointer<QWidget>> m_lstMasked;
    int m_nPedningCounter = 0;
    int m_nMounts = 0;
};

// Hands the focus to another widget when the watched one is hidden while it has it.
class CFocusJumper : public QObject
{
    Q_OBJECT

public:
    CFocusJumper(QWidget* pw, QWidget* pwTo);
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

signals:
    void _signal_jump();

private slots:
    void _slot_destroyedTo();
    void _slot_jump();

private:
    QWidget* m_pw = nullptr;
    QWidget* m_pwTo = nullptr;
    QObject* m_pobjTo = nullptr;
};

// Fades the last 30 pixels of a label's text out while the text does not fit.
class CLabelFaderHelper : public QObject
{
public:
    explicit CLabelFaderHelper(QObject* pLabel);
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    QLabel* m_pLabel = nullptr;
};
} // namespace GUITOOLS

// Where a top-level window first opens: within the primary screen's free area less 30 pixels each side,
// centred. A null widget gets (50, 50) 800 x 600.
QRect g_optimalGeometry(QWidget* pw);
// The same within a given free area.
QRect g_optimalGeometry(QWidget* pw, const QRect& rcAvailable);

// The label's text, or the window's title, as it was the first time one of these was asked.
QString g_labelOriginText(QLabel* pLabel);
QString g_windowOriginTitle(QWidget* pw);
