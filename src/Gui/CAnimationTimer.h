#pragma once

// The one clock of every animation in the program, and the two building blocks on it. The clock ticks
// every 30 ms for the life of the process; an animated object connects to it only while it moves and
// takes its position from the tick count, so a late tick never slows an animation down. GUI thread only.

#include <QObject>
#include <QTimer>

#include "tools/TSingleton.h"

class CAnimationTimer : public QTimer, public TSingleton<CAnimationTimer>
{
    Q_OBJECT
    friend class TSingleton<CAnimationTimer>;

public:
    static constexpr int c_nInterval = 30;
    // Stops the clock; the shutdown leaves it to the application's end.
    void destroy() override;
    // Connects szSlot of pReceiver to the clock's tick (bConnect) or disconnects it, once: rbConnected
    // keeps whether it is connected, and a call that would change nothing does nothing.
    static void follow(QObject* pReceiver, const char* szSlot, bool bConnect, bool& rbConnected);

private:
    CAnimationTimer();
};

// A one-shot progress from 0 to 1 (or back) over a duration, eased by one of ten curves; pausable and
// reversible in mid-run.
class CTimeLine : public QObject
{
    Q_OBJECT

public:
    // A duration of 0 or less is a mistake and becomes 30 ms.
    explicit CTimeLine(int nDurationMs, QObject* pParent = nullptr);
    ~CTimeLine() override;

    void setCurveType(int nCurve) { m_nCurveType = nCurve; }
    int curveType() const { return m_nCurveType; }
    int duration() const { return m_nDuration; }
    // A later length: what is not positive becomes 1 ms (the constructor's own rule stands for it).
    void setDuration(int nDurationMs) { m_nDuration = nDurationMs < 1 ? 1 : nDurationMs; }

    void start();
    void stop();
    void pause();
    void resume();
    // A running line turns round where it stands.
    void setForward(bool bForward);

    bool isRunning() const { return m_bConnected; }
    bool isForward() const { return m_bForward; }
    bool isPaused() const { return !m_bConnected && m_nElapsedBeforePause != 0; }
    qreal currentValue() const { return _calcValue(m_dProgress); }
    // The raw position of the last tick.
    qreal currentPosition() const { return m_dProgress; }
    int tickInterval() const;

    // The eased value of a position on a curve (curves outside 0-9 are linear, after an assertion).
    static qreal easedValue(int nCurve, qreal x);

signals:
    void signal_valueChanged(qreal);
    void signal_finished();

private slots:
    void _slot_timeout();

private:
    qreal _calcValue(qreal x) const { return easedValue(m_nCurveType, x); }
    void _cn(bool bConnect);

    double m_dProgress = 0;
    int m_nElapsedBeforePause = 0;
    quint32 m_nStartTime = 0;
    int m_nDuration = 0;
    bool m_bConnected = false;
    bool m_bForward = true;
    int m_nCurveType = 0;
};

// Animates a value between 0 and 1 in either direction, with a duration per direction. Each run gets a
// fresh time line, thrown away when it ends; a run that turns a running one round keeps its line.
class CTimerContainer : public QObject
{
    Q_OBJECT

public:
    explicit CTimerContainer(QObject* pParent = nullptr);

    void setDuration(int nMs, bool bForward);
    void setCurveType(int nCurve) { m_nCurveType = nCurve; }
    void setSkipWhenHidden(bool bSkip) { m_bSkipWhenHidden = bSkip; }

    void run(bool bForward, bool bRestart = false);
    // Ends the run at the end of its direction: silently (the line goes), or passing the end value on
    // (the line keeps running).
    void stop(bool bSilent);
    void pause();
    void resume();
    void setProgress(double dValue);

    double value() const { return m_dValue; }
    // 0 idle, 1 running forward, 2 running backward.
    int state() const;
    bool isActive() const { return state() != 0; }
    CTimeLine* timeLine() const { return m_pTimer; }

signals:
    void signal_valueChanged(qreal);
    void signal_finished();

private slots:
    void _slot_do(qreal dValue);
    void _slot_finished();

private:
    void _killTimer();

    double m_dValue = 0;
    int m_nForwardDuration = 300;
    int m_nBackwardDuration = 300;
    bool m_bSkipWhenHidden = false;
    int m_nCurveType = 0;
    CTimeLine* m_pTimer = nullptr;
};
