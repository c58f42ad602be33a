#pragma once

// The tool button of every frame's tool bars and panels. It paints its own icon (and a label picture or
// its text under it) and animates it: growing on hover, shrinking while pressed, cross-fading to the
// disabled icon, and flipping while Ctrl is held where it filters another object's keys. It is set up by
// dynamic properties of the forms, read once at the first paint:
//   "animHoverGrow" (double), "animClickReduce" (double), "animOrigin" (int: 0 centre, 1 left, 2 top,
//   3 right, 4 bottom), "alternateHover" (picture path), "alternateHoverFade", "iconFlipV",
//   "animHoverGrowAuto" (bool), "animHoverTextColor", "textColor" (colour), "labelImg" (picture path),
//   "iconOffset" ("x,y") and "rightBuddy" (object name of a sibling taken into the button).
// Only values of exactly these types count. Hover is polled on the shared clock while the button is
// hovered, never taken from leave events.

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QToolButton>

class CTimeLine;
class CToolButton;

// The factor by which a source must be scaled to fit a target: mode 0 the smaller of the width and height
// ratios, 1 the width ratio, 2 the height ratio. 0 when either size is empty; another mode asserts and
// gives 1.
double g_calcZoom(const QSizeF& target, const QSizeF& source, int nMode);
double g_calcZoom(const QSize& target, const QSizeF& source, int nMode);

namespace TOOLBUTTON
{
enum ANIMATION
{
    ANIM_NONE = 0,
    ANIM_HOVER = 1,
    ANIM_UNHOVER = 2,
    ANIM_CLICK = 3,
    ANIM_DISABLE = 4,
    ANIM_ENABLE = 5,
    ANIM_CTRL_PRESSED = 6,
    ANIM_CTRL_RELEASED = 7,
};

// One animation of a button on a linear time line of its own.
class CAnimation : public QObject
{
    Q_OBJECT

public:
    CAnimation(CToolButton* pButton, int nDurationMs);

    virtual ANIMATION kind() const = 0;
    void start();
    // Stops the line and finishes at once.
    void stop();
    CTimeLine* timeLine() const { return m_pTimer; }

protected slots:
    virtual void _slot_doAnimation(qreal x) = 0;
    virtual void _slot_finishAnimation();

protected:
    CToolButton* m_pButton = nullptr;
    CTimeLine* m_pTimer = nullptr;
};

class CHoverAnimationBase : public CAnimation
{
    Q_OBJECT

public:
    CHoverAnimationBase(CToolButton* pButton, int nDurationMs, double dStart, bool bHover);
    ANIMATION kind() const override { return m_bHover ? ANIM_HOVER : ANIM_UNHOVER; }

protected:
    double m_dStart = 0;
    bool m_bHover = true;
};

class CHoverAnimation : public CHoverAnimationBase
{
    Q_OBJECT

public:
    CHoverAnimation(CToolButton* pButton, double dStart);

protected slots:
    void _slot_doAnimation(qreal x) override;
};

class CUnhoverAnimation : public CHoverAnimationBase
{
    Q_OBJECT

public:
    CUnhoverAnimation(CToolButton* pButton, double dStart);

protected slots:
    void _slot_doAnimation(qreal x) override;
};

// Shrinks the icon in the first half and grows it back in the second; holds at the middle while a mouse
// button is held over the button.
class CClickAnimation : public CAnimation
{
    Q_OBJECT

public:
    explicit CClickAnimation(CToolButton* pButton);
    ~CClickAnimation() override;
    ANIMATION kind() const override { return ANIM_CLICK; }
    bool isHolding() const { return m_bMouseCheckConnected; }

protected slots:
    void _slot_doAnimation(qreal x) override;

private slots:
    void _slot_checkMouseButtons();

private:
    void _cnMouseCheck(bool bConnect);
    bool m_bMouseCheckConnected = false;
};

class CEnableAnimation : public CAnimation
{
    Q_OBJECT

public:
    CEnableAnimation(CToolButton* pButton, bool bEnable);
    ANIMATION kind() const override { return m_bEnable ? ANIM_ENABLE : ANIM_DISABLE; }

protected slots:
    void _slot_doAnimation(qreal x) override;
    void _slot_finishAnimation() override;

private:
    bool m_bEnable = true;
};

class CCtrlAnimation : public CAnimation
{
    Q_OBJECT

public:
    CCtrlAnimation(CToolButton* pButton, double dStart, bool bOn);
    ANIMATION kind() const override { return m_bOn ? ANIM_CTRL_PRESSED : ANIM_CTRL_RELEASED; }

protected slots:
    void _slot_doAnimation(qreal x) override;

private:
    double m_dStart = 0;
    bool m_bOn = true;
};
} // namespace TOOLBUTTON

class CToolButton : public QToolButton
{
    Q_OBJECT
    friend class TOOLBUTTON::CAnimation;
    friend class TOOLBUTTON::CHoverAnimation;
    friend class TOOLBUTTON::CUnhoverAnimation;
    friend class TOOLBUTTON::CClickAnimation;
    friend class TOOLBUTTON::CEnableAnimation;
    friend class TOOLBUTTON::CCtrlAnimation;

public:
    enum PIXTYPE
    {
        PIX_ICON = 0,
        PIX_DISABLED = 1,
        PIX_ALTERNATE = 2,
        PIX_LABEL = 3,
    };

    explicit CToolButton(QWidget* parent = nullptr);
    ~CToolButton() override;

    // The animated state, for those who draw beside the button and for tests.
    double hoverProgress() const { return m_dHoverProgress; }
    double clickProgress() const { return m_dClickProgress; }
    double enableProgress() const { return m_dEnableProgress; }
    double ctrlProgress() const { return m_dCtrlProgress; }
    bool isHoverConnected() const { return m_bHoverConnected; }
    TOOLBUTTON::ANIMATION runningAnimation() const;
    TOOLBUTTON::ANIMATION runningCtrlAnimation() const;
    TOOLBUTTON::CAnimation* animation() const { return m_pAnimation; }
    // Where the last paint put the icon.
    QRectF lastIconRect() const { return m_rcLastIcon; }
    int ownWidth() const { return m_nOwnWidth; }
    QPoint iconOffset() const { return m_ptIconOffset; }
    double hoverGrow() const { return m_dHoverGrow; }
    double clickReduce() const { return m_dClickReduce; }

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void _slot_checkHover();
    void _slot_pressed();
    void _cn(bool bConnect);
    void _cn() { _cn(true); }

private:
    void _trySuckSettings();
    QPixmap _pix(PIXTYPE type);
    void _runAnimation(TOOLBUTTON::ANIMATION kind);
    void _onUnhover();
    void onFinishedAnimation(TOOLBUTTON::CAnimation* pAnimation);
    void _setHoverProgress(double d);
    void _setClickProgress(double d);
    void _setCtrlProgress(double d);
    void _setEnableProgress(double d);
    bool _isPointerOver() const;

    int m_nOwnWidth = -1;
    int m_nOrigin = 0;
    bool m_bSettingsRead = false;
    bool m_bAlternateFade = false;
    bool m_bFlip = false;
    double m_dHoverGrow = -1;
    double m_dClickReduce = -1;
    double m_dClickProgress = 0;
    double m_dHoverProgress = 0;
    double m_dEnableProgress = 1;
    double m_dCtrlProgress = -1;
    bool m_bHoverConnected = false;
    QPoint m_ptIconOffset;
    QPixmap m_pixLabel;
    QPixmap m_pixAlternate;
    QPixmap m_pixDisabled;
    QPixmap m_pixIcon;
    QColor m_colorHoverText;
    QColor m_colorText;
    TOOLBUTTON::CAnimation* m_pCtrlAnimation = nullptr;
    TOOLBUTTON::CAnimation* m_pAnimation = nullptr;
    QRectF m_rcLastIcon;
};
