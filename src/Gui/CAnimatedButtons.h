#pragma once

// Push buttons of the kit that draw themselves from pictures and animate on the shared clock:
// - CFadeButton: a picture that brightens on hover, moves by its press offset while pressed and dims while
//   disabled; set up by the form properties "fadeBtImg", "fadeBtImgFlipH", "fadeBtImgRotate",
//   "fadeBtIdle" and "fadeBtDisable" (read at the first paint) or from code;
// - CFavorButton: the checkable favourite star, cross-fading on hover and popping the checked star in;
// - CMakeKolvantButton: the large button of the welcome windows, from a stretched background ("pixBg",
//   "pixBgH": path,left,right) and a caption picture ("pixTxt"), squeezed while clicked;
// - CAnimationButton: a zooming picture button with a caption.

#include <QPair>
#include <QPixmap>
#include <QPushButton>

#include "CAnimationTimer.h"
#include "Settings/CSettings.h"

class QTimer;

namespace GUITOOLS
{
class CAnimFade;
}

// Rises from 0 to 1.1 at 0.6, falls to 0.95 at 0.8 and settles at 1 at 1.
double g_overshootCurve(double x);

class CFadeButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CFadeButton(QWidget* parent = nullptr);

    // A null picture asserts and changes nothing.
    void setPixmap(const QPixmap& pixmap);
    // How far the picture moves while pressed; the button grows to keep it inside.
    void setPressOffset(const QPoint& ptOffset);

    GUITOOLS::CAnimFade* fade() const { return m_pFade; }
    QPoint restingPlace() const;
    double idleOpacity() const { return m_dIdleOpacity; }
    double disabledOpacity() const { return m_dDisabledOpacity; }
    // The opacities at rest and while disabled; a value set here stands unless the form's "fadeBtIdle" or
    // "fadeBtDisable" says otherwise. A disabled opacity of 0 hides the picture of a disabled button.
    void setIdleOpacity(double dOpacity);
    void setDisabledOpacity(double dOpacity);

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void _trySuckSettings();
    void _applyOpacity();

    QPoint m_ptPressOffset;
    GUITOOLS::CAnimFade* m_pFade = nullptr;
    bool m_bSettingsRead = false;
    double m_dDisabledOpacity = 0.3;
    double m_dIdleOpacity = 0.7;
};

class CFavorButton : public QPushButton
{
    Q_OBJECT

public:
    enum ANIMATION_TYPE
    {
        ANIMATION_NONE = 0,
        ANIMATION_HOVER = 1,
        ANIMATION_TOGGLE = 2,
    };

    explicit CFavorButton(QWidget* parent = nullptr);

    ANIMATION_TYPE animationType() const { return m_animation; }
    double progress() const { return m_dProgress; }
    bool isHoveredNow() const { return m_bHovered; }

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void slot_Animation();
    void slot_toggled(bool bChecked);

private:
    void runAnimation(ANIMATION_TYPE type);
    void _cn(bool bConnect);
    QPixmap _picture(int nIndex) const;

    QList<CSettings::IMAGE_ID> m_pictures;
    ANIMATION_TYPE m_animation = ANIMATION_NONE;
    double m_dProgress = 0;
    double m_dStep = 0;
    bool m_bHovered = false;
    bool m_bChecked = false;
    bool m_bConnected = false;
};

class CMakeKolvantButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CMakeKolvantButton(QWidget* parent = nullptr);
    ~CMakeKolvantButton() override;

    double hoverValue() const { return m_timer.value(); }
    double clickValue() const { return m_timerClck.value(); }
    bool isHoverConnected() const { return m_bHoverConnected; }
    bool isHolding() const { return m_pUnpressTimer != nullptr; }
    const QPixmap& background() const { return m_pixBg; }
    QPair<int, int> gaps() const { return m_gaps; }

signals:
    void signal_clickAnimated();
    void _signal_clickAnimated();

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void _slot_checkHover();
    void _slot_doAnimation(qreal);
    void _slot_checkMouseButtons();
    void _slot_clicked();

private:
    QPixmap _loadPixmap(const char* szName, QPair<int, int>* pGaps);
    void _hover(bool bOn);
    void _cnHover(bool bConnect);
    bool _isPointerOver() const;
    static void _drawSlices(QPainter& painter, const QRect& rc, const QPixmap& pix, QPair<int, int> gaps,
                            double dOpacity);

    CTimerContainer m_timer;
    CTimerContainer m_timerClck;
    QTimer* m_pUnpressTimer = nullptr;
    bool m_bPeakReported = true;
    QPixmap m_pixTxt;
    QPixmap m_pixBgH;
    QPair<int, int> m_gapsH{0, 0};
    QPixmap m_pixBg;
    QPair<int, int> m_gaps{0, 0};
    bool m_bHoverConnected = false;
};

class CAnimationButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CAnimationButton(QWidget* parent = nullptr);

    void setPicture(const QPixmap& pixmap);
    void setCaption(const QString& strCaption);
    void setCaptionFont(const QFont& font);
    int step() const { return m_nStep; }
    int state() const { return m_nState; }
    bool isTimerActive() const;

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void slot_Timer();

private:
    void _recomputeSize();

    QTimer* m_timer = nullptr;
    QPixmap m_pixmap;
    QString m_strCaption;
    QFont m_font;
    QRect m_rcCaption;
    int m_nAscent = 0;
    int m_nState = 0;
    int m_nStep = 0;
    int m_nDirection = 1;
    double m_dZoom = 1.1;
    double m_dZoomStep = (1.1 - 1) / 6;
    int m_nAnchor = 2;
};
