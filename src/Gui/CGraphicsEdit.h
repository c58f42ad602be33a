#pragma once

// The editable text item of graphics scenes, under the thumbnail list's in-place editors (name,
// description and tags). It behaves as Qt's graphics text item over the same text engine, with these
// changes: it is an editor from construction; an optional maximum height inside which the text scrolls to
// keep the cursor in view; geometryChanged whenever the document changes its size; the wheel moves the
// text cursor instead of scrolling the view; no selection or focus frame; m_bInContextMenu tells a
// subclass that a focus loss comes from the item's own context menu; an optional length limit.
// GUI thread only.

#include <QGraphicsItem>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextCursor>

class CGraphicsEditPrivate;
class QTextDocument;

class CGraphicsEdit : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum
    {
        Type = 8 // the graphics text item's own
    };

    explicit CGraphicsEdit(QGraphicsItem* pParent = nullptr, QGraphicsScene* pScene = nullptr);
    explicit CGraphicsEdit(const QString& strText, QGraphicsItem* pParent = nullptr, QGraphicsScene* pScene = nullptr);
    ~CGraphicsEdit() override;

    QString toHtml() const;
    void setHtml(const QString& strText);
    QString toPlainText() const;
    void setPlainText(const QString& strText);
    QFont font() const;
    void setFont(const QFont& font);
    void setDefaultTextColor(const QColor& color);
    QColor defaultTextColor() const;
    void setTextWidth(qreal fWidth);
    qreal textWidth() const;
    void adjustSize();
    void setDocument(QTextDocument* pDocument);
    QTextDocument* document() const;
    void setTextInteractionFlags(Qt::TextInteractionFlags flags);
    Qt::TextInteractionFlags textInteractionFlags() const;
    void setTabChangesFocus(bool b);
    bool tabChangesFocus() const;
    void setOpenExternalLinks(bool bOpen);
    bool openExternalLinks() const;
    void setTextCursor(const QTextCursor& cursor);
    QTextCursor textCursor() const;

    // The height past which the text scrolls inside the item (0: none). It takes effect at the document's
    // next size change.
    void setMaximumHeight(int nPixels);
    int maximumHeight() const { return m_nMaximumHeight; }
    // (0, vertical scroll offset): item coordinates plus this are document coordinates.
    QPointF controlOffset() const;
    // Attaches one more length limiter of n characters (the final paragraph separator counted) to the
    // document; nothing for n of 0 or less.
    void setMaxLength(int n);
    // Fixes the bounding rectangle: document size changes no longer resize the item.
    void setFixedBoundingRect(const QRectF& rect);
    // The top of the text cursor's rectangle in document coordinates.
    int cursorTop() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;
    bool isObscuredBy(const QGraphicsItem* pItem) const override;
    QPainterPath opaqueArea() const override;
    int type() const override { return Type; }

signals:
    void linkActivated(const QString& strLink);
    void linkHovered(const QString& strLink);
    void geometryChanged(const QRectF& rect);

protected:
    bool sceneEvent(QEvent* pEvent) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* pEvent) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* pEvent) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* pEvent) override;
    void dropEvent(QGraphicsSceneDragDropEvent* pEvent) override;
    void inputMethodEvent(QInputMethodEvent* pEvent) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void wheelEvent(QGraphicsSceneWheelEvent* pEvent) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool supportsExtension(Extension extension) const override;
    void setExtension(Extension extension, const QVariant& variant) override;
    QVariant extension(const QVariant& variant) const override;

    // True from the item's own context menu until the next focus-in: the focus-out in between is the
    // menu's.
    bool m_bInContextMenu = false;

private slots:
    void _q_updateBoundingRect(const QSizeF& size);
    void _q_update(QRectF rect);
    void _q_ensureVisible(QRectF rect);
    void _q_cursorPositionChanged();

private:
    friend class CGraphicsEditPrivate;
    void construct(const QString& strText, QGraphicsScene* pScene);

    int m_nMaximumHeight = 0;
    bool m_bFixedSize = false;
    CGraphicsEditPrivate* m_pD;
};

// Keeps a document within a number of characters (QTextDocument::characterCount, so the final paragraph
// separator counts): what a change adds beyond it is cut from the end of the inserted text. A cut rewrites
// the document as plain text. Lives as the document's child.
class CDocumentLimiter : public QObject
{
    Q_OBJECT

public:
    CDocumentLimiter(QTextDocument* pDocument, int nMaxLength);

private slots:
    void slot_TextChanged(int nPosition, int nCharsRemoved, int nCharsAdded);
    void slot_TextChanged();

private:
    int m_nMaxLength;
    QTextDocument* m_pDocument;
    int m_nCutPosition = 0;
    int m_nCutLength = 0;
};
