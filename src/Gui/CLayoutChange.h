#pragma once

// Lets a widget of a Designer form take part in its layout while being drawn elsewhere: shifted and
// widened beyond its cell over its neighbours, or floating above the whole window next to a place holder
// that keeps its cell. The form tuning starts it for every widget whose "layoutChange" is true; the options
// come from the widget's "layoutOption_" properties. GUI thread only.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QWidgetItem>

class CLayoutWidgetItem : public QObject, public QWidgetItem
{
    Q_OBJECT

public:
    struct sData
    {
        QWidget* pwTarget = nullptr;
        QPoint ptHiOffset;
        QPoint ptLowOffset;
        // Four insets (left, top, -right, -bottom through setRect), applied with adjusted().
        QRect rcHiMargins;
        QRect rcLowMargins;
        // (-1, -1) keeps the size, (0, 0) takes the size hint.
        QSize szHiResize = QSize(-1, -1);
        QSize szLowResize = QSize(-1, -1);
        bool bPopup = false;
        bool bAutoHideDisable = false;
        QList<QWidget*> lstFilterWidgets;
    };

    // Puts an item of the widget's options in place of its layout entry. False (nothing changed) when the
    // options are missing or malformed; true otherwise, also when the parent has no layout.
    static bool applyMargins(QWidget* pw);

    explicit CLayoutWidgetItem(const sData& data);

    void setGeometry(const QRect& rc) override;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

    const sData& options() const { return m_stc; }

private:
    void _placeReal(const QRect rc);

    sData m_stc;
    bool m_bFirstPaint = true;
    bool m_bInFilter = false;
    // The rectangle the layout last gave: re-placements start from it, so low options never add up.
    QRect m_rcLastGiven;
};

// The place holder of a floating widget: it keeps the widget's cell and paints nothing.
class CLayoutStub : public QWidget
{
    Q_OBJECT

public:
    CLayoutStub(QWidget* pParent, QWidget* pwReal);
    QWidget* realWidget() const { return m_pwReal; }

private:
    QWidget* m_pwReal = nullptr;
};
