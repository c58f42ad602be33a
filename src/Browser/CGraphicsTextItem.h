#pragma once

// The editable text items on thumbnails. CGraphicsTextItem is the common base of the name and
// description fields and of the tag entry: the kit's editor with an I-beam, a hover fade that the fields
// use for their frame, the frame's keyboard actions switched off (command 29) while it has the focus, and
// a plain white editing box. CCompleterTextEdit is the tag panel's inline entry: comma-separated tags with
// a completion list under the cursor, ended by Enter (accepted), Escape or a focus loss (cancelled), each
// editing reported once by editingFinished. GUI thread only.

#include <QRectF>
#include <QString>

#include "Gui/CGraphicsEdit.h"

class QCompleter;

// Line breaks for the tool tips of long texts: a space met more than 100 characters after the last break
// becomes a line feed; a run of more than 110 characters without one is broken after its 111th.
QString g_breakLongWords(const QString& strText);

class CGraphicsTextItem : public CGraphicsEdit
{
    Q_OBJECT

public:
    explicit CGraphicsTextItem(QGraphicsItem* pParent = nullptr);
    ~CGraphicsTextItem() override;

    // The user is typing: the item has the focus or its context menu is open.
    bool isEditing() const;
    // The text cursor's rectangle in document coordinates: its line's height, as wide as the cursor plus
    // the character under it; null for a position outside the document.
    QRectF cursorRect() const;

    bool isHovered() const { return m_bHovered; }
    double hoverProgress() const { return m_dHoverProgress; }

    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

signals:
    void signal_gotFocus(bool bIn);

public slots:
    // One tick of the hover fade.
    void slot_Animation();

protected:
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent) override;

private:
    void _setHovered(bool bHovered);

    bool m_bHovered = false;
    double m_dHoverProgress = 0;
    bool m_bTickConnected = false;
};

class CCompleterTextEdit : public CGraphicsTextItem
{
    Q_OBJECT

public:
    explicit CCompleterTextEdit(QGraphicsItem* pParent = nullptr);
    ~CCompleterTextEdit() override;

    // Takes the completer over (null drops the current one). A replaced completer is detached, cut off
    // from this entry and deleted later. The caller gives it its widget (the view) and popup font first.
    void setCompleter(QCompleter* pCompleter);
    QCompleter* completer() const { return m_pCompleter; }
    // The owning panel's rectangle in view coordinates: the completion list is placed from it. A parent
    // item that is a QObject with a "viewRect" property (the tag panel) overrides it at each placing.
    void setViewRect(const QRectF& rect) { m_viewRect = rect; }
    QRectF viewRect() const { return m_viewRect; }
    // The word being typed; right after a comma, the word before it.
    QString textUnderCursor() const;

signals:
    // Once per editing, at the focus loss that ends it: true after Enter or Return.
    void editingFinished(bool bAccepted);

protected:
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private slots:
    void insertCompletion(const QString& strCompletion);

private:
    void _placePopup();

    QCompleter* m_pCompleter = nullptr;
    QRectF m_viewRect;
    bool m_bAccepted = false;
};
