/*
 * Provides an editable text item for a graphics scene on top of Qt's private text engine. Item
 * events go through sendControlEvent to the engine with the scroll offset added; the engine
 * answers by signals, and the _q_ slots then resize, repaint or scroll the item. Item y is
 * therefore engine y minus the offset. The height can be capped, and the text then scrolls inside
 * the item. A separate CDocumentLimiter, attached to the document, cuts text over a maximum length
 * in two steps, one for each of two document signals.
 */
#include "CGraphicsEdit.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>

// Qt's own text engine behind its graphics text item, and the viewport of its document layout: private
// headers, reached by this unit alone.
#include <QtGui/private/qtextdocumentlayout_p.h>
#include <QtWidgets/private/qwidgettextcontrol_p.h>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

// State behind the item, with a pointer back to it. The engine is a QObject child of the item, so
// it is not deleted with this object.
class CGraphicsEditPrivate
{
public:
    explicit CGraphicsEditPrivate(CGraphicsEdit* pItem) : m_pItem(pItem) {}

    // The engine, made on first need with the item as its parent.
    QWidgetTextControl* textControl() const;
    // Only the vertical part is ever set: with the text scrolled by 30, a click at item y 5
    // reaches the engine as y 35.
    QPointF controlOffset() const { return QPointF(0, m_fScrollOffset); }
    void sendControlEvent(QEvent* pEvent) const
    {
        if (m_pControl)
            m_pControl->processEvent(pEvent, controlOffset());
    }
    // Inside the bounding rectangle but outside the root frame's margins.
    bool mouseOnEdge(QGraphicsSceneMouseEvent* pEvent) const;

    mutable QWidgetTextControl* m_pControl = nullptr;
    // In item coordinates. A change must be announced by prepareGeometryChange first, or the
    // scene's index goes stale.
    QRectF m_boundingRect;
    // True while a mouse press belongs to QGraphicsItem for moving or selecting; set on press,
    // cleared on release or when the press is not accepted.
    bool m_bUseDefaultHandling = false;
    bool m_bTabChangesFocus = false;
    CGraphicsEdit* m_pItem;
    // How far the text is shifted up inside the item; changed only by _q_ensureVisible.
    qreal m_fScrollOffset = 0;
};

// Returns the one engine and makes it on the first call. It starts with no interaction, the same
// answer that textInteractionFlags gives before an engine exists.
QWidgetTextControl* CGraphicsEditPrivate::textControl() const
{
    if (m_pControl)
        return m_pControl;
    CGraphicsEdit* q = m_pItem;
    m_pControl = new QWidgetTextControl(q);
    m_pControl->setTextInteractionFlags(Qt::NoTextInteraction);
    VERIFY(g_connect(m_pControl, SIGNAL(updateRequest(QRectF)), q, SLOT(_q_update(QRectF))));
    VERIFY(g_connect(m_pControl, SIGNAL(documentSizeChanged(QSizeF)), q, SLOT(_q_updateBoundingRect(QSizeF))));
    VERIFY(g_connect(m_pControl, SIGNAL(visibilityRequest(QRectF)), q, SLOT(_q_ensureVisible(QRectF))));
    VERIFY(g_connect(m_pControl, SIGNAL(linkActivated(QString)), q, SIGNAL(linkActivated(QString))));
    VERIFY(g_connect(m_pControl, SIGNAL(linkHovered(QString)), q, SIGNAL(linkHovered(QString))));
    VERIFY(g_connect(m_pControl, SIGNAL(cursorPositionChanged()), q, SLOT(_q_cursorPositionChanged())));

    if (!q->m_bFixedSize)
    {
        // The engine's present size is fetched by hand once, since only later changes arrive by
        // signal. A page height of -1 means an unpaged document that grows with its text; a paged
        // one gives the item its page size.
        const QSizeF pageSize = m_pControl->document()->pageSize();
        if (pageSize.height() == -1)
            q->_q_updateBoundingRect(m_pControl->size());
        else
        {
            q->prepareGeometryChange();
            const_cast<CGraphicsEditPrivate*>(this)->m_boundingRect.setSize(pageSize);
            q->update();
        }
    }
    return m_pControl;
}

// Cuts the document area out of the bounding rectangle and tests the ring that is left. With a
// 100x20 rectangle at 0,0 and margins of 4, the point 2,10 is on the edge and 50,10 is not.
bool CGraphicsEditPrivate::mouseOnEdge(QGraphicsSceneMouseEvent* pEvent) const
{
    QPainterPath path;
    path.addRect(m_boundingRect);
    const QTextFrameFormat format = textControl()->document()->rootFrame()->frameFormat();
    QPainterPath documentPath;
    documentPath.addRect(m_boundingRect.adjusted(format.leftMargin(), format.topMargin(), -format.rightMargin(),
                                                 -format.bottomMargin()));
    return path.subtracted(documentPath).contains(pEvent->pos());
}

CGraphicsEdit::CGraphicsEdit(QGraphicsItem* pParent, QGraphicsScene* pScene)
    : QGraphicsItem(pParent), m_pD(new CGraphicsEditPrivate(this))
{
    construct(QString(), pScene);
}

CGraphicsEdit::CGraphicsEdit(const QString& strText, QGraphicsItem* pParent, QGraphicsScene* pScene)
    : QGraphicsItem(pParent), m_pD(new CGraphicsEditPrivate(this))
{
    construct(strText, pScene);
}

void CGraphicsEdit::construct(const QString& strText, QGraphicsScene* pScene)
{
    // A child item gets its scene from its parent, so pScene is used only for a top-level item.
    // The scene may ask for the item's geometry here, before an engine exists.
    if (pScene && !parentItem())
        pScene->addItem(this);
    if (!strText.isEmpty())
        setPlainText(strText);
    setAcceptDrops(true);
    setAcceptHoverEvents(true);
    // Makes the engine if setting the text did not, so after construction it is there.
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setCursor(Qt::IBeamCursor);
}

CGraphicsEdit::~CGraphicsEdit()
{
    delete m_pD;
}

// The getters answer with a default while there is no engine and do not make one; document() is
// the exception.
QString CGraphicsEdit::toHtml() const
{
    return m_pD->m_pControl ? m_pD->m_pControl->toHtml() : QString();
}

void CGraphicsEdit::setHtml(const QString& strText)
{
    m_pD->textControl()->setHtml(strText);
}

QString CGraphicsEdit::toPlainText() const
{
    return m_pD->m_pControl ? m_pD->m_pControl->toPlainText() : QString();
}

void CGraphicsEdit::setPlainText(const QString& strText)
{
    m_pD->textControl()->setPlainText(strText);
}

QFont CGraphicsEdit::font() const
{
    return m_pD->m_pControl ? m_pD->m_pControl->document()->defaultFont() : QFont();
}

void CGraphicsEdit::setFont(const QFont& font)
{
    // Text with a font of its own keeps it. A changed text size comes back through
    // _q_updateBoundingRect.
    m_pD->textControl()->document()->setDefaultFont(font);
}

void CGraphicsEdit::setDefaultTextColor(const QColor& color)
{
    QWidgetTextControl* pControl = m_pD->textControl();
    QPalette palette = pControl->palette();
    const QColor old = palette.color(QPalette::Text);
    palette.setColor(QPalette::Text, color);
    pControl->setPalette(palette);
    if (old != color)
        update();
}

QColor CGraphicsEdit::defaultTextColor() const
{
    return m_pD->m_pControl ? m_pD->m_pControl->palette().color(QPalette::Text) : QColor();
}

void CGraphicsEdit::setTextWidth(qreal fWidth)
{
    m_pD->textControl()->setTextWidth(fWidth);
}

qreal CGraphicsEdit::textWidth() const
{
    return m_pD->m_pControl ? m_pD->m_pControl->textWidth() : -1;
}

void CGraphicsEdit::adjustSize()
{
    if (m_pD->m_pControl)
        m_pD->m_pControl->adjustSize();
}

void CGraphicsEdit::setDocument(QTextDocument* pDocument)
{
    // A limiter from setMaxLength stays with the old document, so the limit has to be set again
    // after this.
    m_pD->textControl()->setDocument(pDocument);
    _q_updateBoundingRect(m_pD->m_pControl->size());
}

QTextDocument* CGraphicsEdit::document() const
{
    return m_pD->textControl()->document();
}

void CGraphicsEdit::setTextInteractionFlags(Qt::TextInteractionFlags flags)
{
    // Without the focusable flag the item cannot receive keys, so item flags and engine flags are
    // changed together here.
    if (flags == Qt::NoTextInteraction)
        setFlags(this->flags() & ~(QGraphicsItem::ItemIsFocusable | QGraphicsItem::ItemAcceptsInputMethod));
    else
        setFlags(this->flags() | QGraphicsItem::ItemIsFocusable | QGraphicsItem::ItemAcceptsInputMethod);
    m_pD->textControl()->setTextInteractionFlags(flags);
}

Qt::TextInteractionFlags CGraphicsEdit::textInteractionFlags() const
{
    return m_pD->m_pControl ? m_pD->m_pControl->textInteractionFlags() : Qt::NoTextInteraction;
}

void CGraphicsEdit::setTabChangesFocus(bool b)
{
    m_pD->m_bTabChangesFocus = b;
}

bool CGraphicsEdit::tabChangesFocus() const
{
    return m_pD->m_bTabChangesFocus;
}

void CGraphicsEdit::setOpenExternalLinks(bool bOpen)
{
    m_pD->textControl()->setOpenExternalLinks(bOpen);
}

bool CGraphicsEdit::openExternalLinks() const
{
    return m_pD->m_pControl && m_pD->m_pControl->openExternalLinks();
}

void CGraphicsEdit::setTextCursor(const QTextCursor& cursor)
{
    m_pD->textControl()->setTextCursor(cursor);
}

QTextCursor CGraphicsEdit::textCursor() const
{
    return m_pD->m_pControl ? m_pD->m_pControl->textCursor() : QTextCursor();
}

void CGraphicsEdit::setMaximumHeight(int nPixels)
{
    // Takes effect at the next size change of the document, as nothing is measured here. Zero or
    // less means no cap.
    m_nMaximumHeight = nPixels;
}

QPointF CGraphicsEdit::controlOffset() const
{
    return m_pD->controlOffset();
}

void CGraphicsEdit::setMaxLength(int n)
{
    // Each call adds a limiter that lives as long as the document; earlier ones stay in force, so
    // the smallest limit counts.
    if (n > 0)
        new CDocumentLimiter(document(), n);
}

void CGraphicsEdit::setFixedBoundingRect(const QRectF& rect)
{
    prepareGeometryChange();
    m_pD->m_boundingRect = rect;
    m_bFixedSize = true;
    update();
}

int CGraphicsEdit::cursorTop() const
{
    return m_pD->m_pControl ? int(m_pD->m_pControl->cursorRect().top()) : 0;
}

QRectF CGraphicsEdit::boundingRect() const
{
    return m_pD->m_boundingRect;
}

QPainterPath CGraphicsEdit::shape() const
{
    QPainterPath path;
    if (m_pD->m_pControl)
        path.addRect(m_pD->m_boundingRect);
    return path;
}

bool CGraphicsEdit::contains(const QPointF& point) const
{
    return m_pD->m_boundingRect.contains(point);
}

void CGraphicsEdit::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget*)
{
    QWidgetTextControl* pControl = m_pD->m_pControl;
    if (!pControl)
        return;
    pPainter->save();
    QRectF exposed = pOption->exposedRect;
    // Painter and exposed area move in opposite directions: with an offset of 30 the painter goes
    // up by 30, and the exposed strip 0 to 20 asks the engine for 30 to 50.
    pPainter->translate(-m_pD->controlOffset());
    exposed.translate(m_pD->controlOffset());
    // A text laid out without wrapping widens its root frame to the viewport.
    auto* pLayout = qobject_cast<QTextDocumentLayout*>(pControl->document()->documentLayout());
    if (pLayout)
        pLayout->setViewport(m_pD->m_boundingRect);
    pControl->drawContents(pPainter, exposed);
    if (pLayout)
        pLayout->setViewport(QRectF());
    pPainter->restore();
    // No selection or focus frame: the in-place editors draw their own surroundings.
}

bool CGraphicsEdit::isObscuredBy(const QGraphicsItem* pItem) const
{
    return QGraphicsItem::isObscuredBy(pItem);
}

QPainterPath CGraphicsEdit::opaqueArea() const
{
    return QGraphicsItem::opaqueArea();
}

bool CGraphicsEdit::sceneEvent(QEvent* pEvent)
{
    const QEvent::Type type = pEvent->type();
    // Tab and Backtab go straight to the engine and count as handled; with m_bTabChangesFocus set
    // they take the usual item route instead.
    if (!m_pD->m_bTabChangesFocus && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
    {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Tab || nKey == Qt::Key_Backtab)
        {
            m_pD->sendControlEvent(pEvent);
            return true;
        }
    }
    return QGraphicsItem::sceneEvent(pEvent);
}

void CGraphicsEdit::mousePressEvent(QGraphicsSceneMouseEvent* pEvent)
{
    QWidgetTextControl* pControl = m_pD->textControl();
    if ((flags() & (ItemIsSelectable | ItemIsMovable)) && (pEvent->buttons() & Qt::LeftButton) &&
        m_pD->mouseOnEdge(pEvent))
        m_pD->m_bUseDefaultHandling = true; // a left press on the margin moves or selects the item
    else if (pEvent->buttons() == pEvent->button() && pControl->textInteractionFlags() == Qt::NoTextInteraction)
        m_pD->m_bUseDefaultHandling = true; // the first button on an item without text interaction
    if (m_pD->m_bUseDefaultHandling)
    {
        QGraphicsItem::mousePressEvent(pEvent);
        // An item that does not accept the press gets no release for it, so the flag must fall
        // here, or later events would stay with QGraphicsItem.
        if (!pEvent->isAccepted())
            m_pD->m_bUseDefaultHandling = false;
        return;
    }
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent)
{
    if (m_pD->m_bUseDefaultHandling)
    {
        QGraphicsItem::mouseMoveEvent(pEvent);
        return;
    }
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::mouseReleaseEvent(QGraphicsSceneMouseEvent* pEvent)
{
    if (m_pD->m_bUseDefaultHandling)
    {
        QGraphicsItem::mouseReleaseEvent(pEvent);
        // While the left button is held, releasing another one leaves an interactive item's drag
        // running.
        if (m_pD->textControl()->textInteractionFlags() == Qt::NoTextInteraction && !pEvent->buttons())
            m_pD->m_bUseDefaultHandling = false; // the last button released on a non-interactive item
        else if ((pEvent->buttons() & Qt::LeftButton) == 0)
            m_pD->m_bUseDefaultHandling = false; // the left button released on an interactive one
        return;
    }
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // QGraphicsItem turns a double click into a press, so without focus it comes back through
    // mousePressEvent and acts as a single click.
    if (m_pD->m_bUseDefaultHandling || !hasFocus())
    {
        QGraphicsItem::mouseDoubleClickEvent(pEvent);
        return;
    }
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::contextMenuEvent(QGraphicsSceneContextMenuEvent* pEvent)
{
    // Stays set until the next focusInEvent; focusOutEvent leaves it alone.
    m_bInContextMenu = true;
    m_pD->sendControlEvent(pEvent);
    setFocus(Qt::OtherFocusReason);
}

void CGraphicsEdit::keyPressEvent(QKeyEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::keyReleaseEvent(QKeyEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::focusInEvent(QFocusEvent* pEvent)
{
    m_bInContextMenu = false;
    m_pD->sendControlEvent(pEvent);
    update();
}

void CGraphicsEdit::focusOutEvent(QFocusEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
    update();
}

void CGraphicsEdit::dragEnterEvent(QGraphicsSceneDragDropEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::dragLeaveEvent(QGraphicsSceneDragDropEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::dragMoveEvent(QGraphicsSceneDragDropEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::dropEvent(QGraphicsSceneDragDropEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::inputMethodEvent(QInputMethodEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    m_pD->sendControlEvent(pEvent);
}

void CGraphicsEdit::wheelEvent(QGraphicsSceneWheelEvent* pEvent)
{
    // The wheel moves the text cursor a line; the event stays accepted, so the view does not scroll.
    const Qt::Key key = pEvent->delta() > 0 ? Qt::Key_Up : Qt::Key_Down;
    // One key stroke for each event, whatever the size of delta; a delta of 0 counts as down. The
    // keys go to the engine directly, and the cursor's move then scrolls the text through
    // _q_cursorPositionChanged.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    m_pD->sendControlEvent(&press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
    m_pD->sendControlEvent(&release);
    pEvent->accept();
}

QVariant CGraphicsEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    QVariant value;
    if (query == Qt::ImHints)
        value = int(inputMethodHints());
    else if (m_pD->m_pControl)
        value = m_pD->m_pControl->inputMethodQuery(query, QVariant());
    if (!m_pD->m_pControl)
        return value;
    // Positions come in engine coordinates and leave in item coordinates: with an offset of 30 a
    // cursor rectangle at y 45 is reported at 15. Other values pass unchanged.
    const QPointF offset = m_pD->controlOffset();
    switch (value.userType())
    {
    case QMetaType::QRectF:
        return value.toRectF().translated(-offset);
    case QMetaType::QPointF:
        return value.toPointF() - offset;
    case QMetaType::QRect:
        return value.toRect().translated(-offset.toPoint());
    case QMetaType::QPoint:
        return value.toPoint() - offset.toPoint();
    default:
        return value;
    }
}

bool CGraphicsEdit::supportsExtension(Extension) const
{
    return false;
}

void CGraphicsEdit::setExtension(Extension, const QVariant&) {}

QVariant CGraphicsEdit::extension(const QVariant&) const
{
    return QVariant();
}

// Follows the document's size unless the rectangle is fixed or the document is paged. With a cap
// of 100 a text 160 high gives 100, and further growth in height ends at the size test without a
// signal.
void CGraphicsEdit::_q_updateBoundingRect(const QSizeF& size)
{
    if (!m_pD->m_pControl || m_bFixedSize)
        return;
    QSizeF newSize = size;
    if (m_nMaximumHeight > 0 && newSize.height() > m_nMaximumHeight)
        newSize.setHeight(m_nMaximumHeight);
    if (newSize == m_pD->m_boundingRect.size() || m_pD->m_pControl->document()->pageSize().height() != -1)
        return;
    prepareGeometryChange();
    m_pD->m_boundingRect.setSize(newSize);
    emit geometryChanged(m_pD->m_boundingRect);
    update();
}

void CGraphicsEdit::_q_update(QRectF rect)
{
    // An invalid rectangle from the engine stands for the whole item. A part scrolled out of sight
    // does not meet the bounding rectangle and causes no repaint.
    if (rect.isValid())
        rect.translate(-m_pD->controlOffset());
    else
        rect = m_pD->m_boundingRect;
    if (rect.intersects(m_pD->m_boundingRect))
        update(rect);
}

void CGraphicsEdit::_q_ensureVisible(QRectF rect)
{
    if (!hasFocus())
        return;
    if (m_nMaximumHeight <= 0)
    {
        rect.translate(-m_pD->controlOffset());
        ensureVisible(rect, 0, 0);
        return;
    }
    // The text scrolls inside the item; the views never do. Horizontal overflow is not handled.
    QRectF visible = m_pD->m_boundingRect.translated(m_pD->controlOffset());
    if (visible.contains(rect))
        return;
    if (rect.top() < visible.top())
        m_pD->m_fScrollOffset = rect.top();
    else if (rect.bottom() > visible.bottom())
    {
        // Scrolls just far enough: with 0 to 100 visible and a cursor from 120 to 135, the visible
        // part becomes 35 to 135 and the offset 35.
        visible.moveBottom(rect.bottom());
        m_pD->m_fScrollOffset = visible.top();
    }
    else
        return;
    update();
}

void CGraphicsEdit::_q_cursorPositionChanged()
{
    if (m_pD->m_pControl)
        _q_ensureVisible(m_pD->m_pControl->cursorRect());
}

// Lives and dies with the document as its child. contentsChange tells where text came in;
// contentsChanged follows it and is where the text is replaced.
CDocumentLimiter::CDocumentLimiter(QTextDocument* pDocument, int nMaxLength)
    : QObject(pDocument), m_nMaxLength(nMaxLength), m_pDocument(pDocument)
{
    VERIFY(g_connect(pDocument, SIGNAL(contentsChange(int, int, int)), this, SLOT(slot_TextChanged(int, int, int))));
    VERIFY(g_connect(pDocument, SIGNAL(contentsChanged()), this, SLOT(slot_TextChanged())));
}

void CDocumentLimiter::slot_TextChanged(int nPosition, int, int nCharsAdded)
{
    if (m_nMaxLength <= 0 || !m_pDocument)
        return;
    // characterCount includes the closing paragraph separator, so a limit of 10 leaves room for
    // nine characters.
    const int nCount = m_pDocument->characterCount();
    if (nCount > m_nMaxLength)
    {
        // The excess leaves from the end of what the change inserted.
        m_nCutLength = nCount - m_nMaxLength;
        // With limit 10 and five characters pasted at 3 into "abcdefgh", the count is 14, so 4
        // must go, from position 3 + 5 - 4 = 4. One pasted character stays.
        m_nCutPosition = nPosition + nCharsAdded - m_nCutLength;
    }
    else
        m_nCutLength = 0;
}

void CDocumentLimiter::slot_TextChanged()
{
    if (m_nCutLength <= 0 || !m_pDocument)
        return;
    const int nLength = m_nCutLength;
    // The text goes back in as plain text below, which drops character formats and the undo
    // history.
    QString strText = m_pDocument->toPlainText();
    // A text already over the limit when the limiter came would put the cut before the text's start: the
    // excess always leaves from inside the text.
    const int nPosition = std::clamp(m_nCutPosition, 0, std::max(int(strText.length()) - nLength, 0));
    m_nCutLength = 0;
    strText.remove(nPosition, nLength);
    // Both document signals fire again inside; the text is within the limit then, so they change nothing.
    m_pDocument->setPlainText(strText);
    // Holds for a document whose parent is the engine; with another parent the cursor is not
    // placed here. It goes right behind what remained of the insertion, to 4 in the example above.
    if (auto* pControl = qobject_cast<QWidgetTextControl*>(m_pDocument->parent()))
    {
        QTextCursor cursor = pControl->textCursor();
        cursor.setPosition(nPosition);
        pControl->setTextCursor(cursor);
    }
}
