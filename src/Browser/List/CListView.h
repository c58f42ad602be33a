#pragma once

// The popup list of the tags that a thumbnail's tag panel could not place: a frameless top-level list
// over a read-only model, opened under the panel's "+N" button and closed by a click outside, Escape,
// Tab, Enter or a focus loss. While it shows, the frame's keyboard actions are off (command 29), so that
// typed keys reach the list. Made once per panel and reused. GUI thread only.

#include <QListView>
#include <QRect>
#include <QStringListModel>

// The hidden tags of one opening; rows cannot be edited in place.
class CStringListModel : public QStringListModel
{
    Q_OBJECT

public:
    using QStringListModel::QStringListModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

class CListView : public QListView
{
    Q_OBJECT

public:
    explicit CListView(QWidget* pParent);
    ~CListView() override;

    bool event(QEvent* pEvent) override;
    void setVisible(bool bVisible) override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
};

// Hides the widget's parent widget when it has one, else the widget itself.
void g_hidePopup(QWidget* pWidget);

// The rectangle the popup takes for the anchor rectangle, both in global coordinates: the anchor's width
// plus the vertical scroll bar, at most seven rows high, shifted left to stay on the container's screen
// and opened above the anchor when it would pass the screen's bottom. The anchor unchanged without
// container or popup.
QRect g_fitPopupRect(QWidget* pContainer, CListView* pPopup, QRect rect);
