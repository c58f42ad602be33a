#pragma once

// The slide show's picker of the interval between slides. CWidgetBoxPopup is the invisible control under
// the panel's buttons: it keeps the chosen index, steps it and announces each choice in milliseconds.
// CSpinBoxPopup is its list of ten values, a frameless window that rolls open upward like a blind, lights
// the value under the mouse and rolls shut on a click or when it loses the focus. GUI thread only.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class CTimeLine;
class QEvent;
class QFocusEvent;
class QHideEvent;
class QMouseEvent;
class QPaintEvent;

class CSpinBoxPopup : public QWidget
{
    Q_OBJECT

public:
    // Item i lies at the top 12·i, 11 pixels high; the open list is 12 pixels per item.
    static constexpr int c_nItemHeight = 11;
    static constexpr int c_nItemPitch = 12;

    explicit CSpinBoxPopup(QWidget* pParent);

    int itemCount() const { return m_vecItems.size(); }
    QString itemText(int nIndex) const;
    // The hover highlight's step of the item; 0 when dark.
    int itemLevel(int nIndex) const;
    int hoveredIndex() const { return m_nHovered; }
    // The item under the point of the list, -1 for none.
    int itemAt(const QPoint& pt) const;
    QRect itemRect(int nIndex) const;
    bool isHoverTimerActive() const { return m_timer.isActive(); }

    // Whether the roll runs, and whether the list is closed or closing (its roll runs or last ran backward).
    bool isRolling() const;
    bool isClosedOrClosing() const;

signals:
    void signal_clicked(int nIndex);

public slots:
    void slot_inShow();
    void slot_outShow();

private slots:
    void slot_Timer();
    void slot_InOutAnimation(qreal dValue);
    void slot_AnimFinished();

protected:
    bool event(QEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    struct SItem
    {
        QString strText;
        int nLevel = 0;
        int nStep = 0;
    };

    void _setHovered(int nIndex);

    QTimer m_timer;
    int m_nHovered = -1;
    CTimeLine* m_pTimeLine = nullptr;
    QVector<SItem> m_vecItems;
    QPoint m_ptAnchor;
};

class CWidgetBoxPopup : public QWidget
{
    Q_OBJECT

public:
    explicit CWidgetBoxPopup(QWidget* pParent = nullptr);
    ~CWidgetBoxPopup() override;

    CSpinBoxPopup* popup() const { return m_pPopup; }
    int currentIndex() const { return m_nCurrent; }
    // The milliseconds an item stands for: -1 for the infinity sign.
    static int itemValue(const QString& strText);

signals:
    void signal_changedValue(int nMilliseconds);

public slots:
    void slot_setCurrentIndex(int nIndex);
    // The next shorter interval.
    void slot_minus();
    // The next longer interval.
    void slot_plus();
    void slot_in_out();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    QPointer<CSpinBoxPopup> m_pPopup;
    int m_nCurrent = -1;
};
