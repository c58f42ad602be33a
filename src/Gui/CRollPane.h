#pragma once

// The side or top panel that the user rolls away to a strip and back: a stacked widget whose page 0 is
// the content and page 1 the strip. A roll drives the panel's width (or height) step by step on the shared
// clock while an animation page shows a blurred snapshot of the content sliding out and cross-fades marked
// widgets into their counterparts. Its rolled state is saved with the window. GUI thread only.

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QStackedWidget>
#include <QVariant>

#include "CAnimationTimer.h"

class QLabel;

class QAbstractButton;

namespace GUITOOLS
{
class CEventFilter;
}

namespace ROLLPANE
{
enum DIRECT
{
    DR_VERTICAL = 0,
    DR_HORIZONTAL = 1
};

class CFrame : public QStackedWidget
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);

    QVariant saveState() const;
    bool restoreState(const QVariant& v);
    DIRECT direction() const { return m_eDirection; }
    bool isRolling() const { return m_timer.isActive(); }
    QSize sizeWhenVisible() const { return m_szWhenVisible; }

signals:
    void signal_hide_begin();
    void signal_hide_end();
    void signal_show_begin();
    void signal_show_end();

public slots:
    void slot_rollHide();
    void slot_rollShow();
    void slot_roll(bool bHide);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void _slot_doRoll(qreal dValue);
    void _slot_finish();

private:
    void _trySuckSettings();
    void _roll(bool bHide, bool bImmediate);
    void _offPopups(bool bOff);
    int _intProperty(const char* szName, int nDefault) const;

    CTimerContainer m_timer;
    QSize m_szWhenVisible = QSize(-1, -1);
    QSize m_szHidden = QSize(-1, -1);
    DIRECT m_eDirection = DR_VERTICAL;
    bool m_bSettingsRead = false;
    bool m_bHide = false;
};

// The page shown during a roll.
class CAnimPane : public QWidget
{
    Q_OBJECT

public:
    CAnimPane(CFrame* pFrame, bool bHide, DIRECT eDirection, QSize szDiff);
    ~CAnimPane() override;

    qreal value() const { return m_dValue; }
    const QList<QLabel*>& labels() const { return m_listLabels; }

public slots:
    void slot_doAnimation(qreal dValue);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QPixmap m_pix;
    QSize m_szDiff;
    qreal m_dValue = 0;
    bool m_bHide = false;
    DIRECT m_eDirection = DR_VERTICAL;
    QList<QLabel*> m_listLabels;
    GUITOOLS::CEventFilter* m_pFilter = nullptr;
};

// The roll chain of a frame's settings pane: the hide button rolls the pane away, then the stub strip in
// with the header's stub piece; the show button runs it back.
void g_connectRollChain(CFrame* pRoll, CFrame* pStub, QWidget* pTopStub, QAbstractButton* pHide, QAbstractButton* pShow);
} // namespace ROLLPANE
