/*
 * Gives a graphics scene an editable text box with a framed white ground and a hover fade, and a
 * variant that offers completions for the word at the cursor. A typed key goes to the editor
 * first; the word then found becomes the completer's prefix and the list is placed by the cursor's
 * rectangle. A chosen entry comes back through insertCompletion. Losing the focus ends the edit:
 * Enter sets m_bAccepted beforehand, otherwise one undo step is taken back, and then the completer
 * is dropped and editingFinished is emitted. A separate helper breaks long text into lines.
 */
#include "CGraphicsTextItem.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>

#include "CCmdManager.h"
#include "Gui/CAnimationTimer.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
constexpr double c_dHoverStep = 0.1;
// Ten steps of 0.1 do not add up to exactly 1 in doubles: an end is reached within this distance.
constexpr double c_dEndTolerance = 0.0001;

void enableFrameActions(bool bEnable)
{
    CCmdManager::getInstance().runCommand(QLM::CMD_ENABLE_ACTIONS, bEnable, nullptr, false);
}
} // namespace

// Counts the characters since the last break in n. Once 100 have passed, the next space is turned
// into a line break; a word that runs on without a space is cut by force a little later. Line
// breaks already in the text restart the count.
QString g_breakLongWords(const QString& strText)
{
    QString strOut;
    // Forced cuts lie more than 100 characters apart, so one extra character per hundred is room
    // enough: 1000 characters reserve 1011.
    strOut.reserve(strText.size() + strText.size() / 100 + 1);
    int n = 0;
    for (const QChar ch : strText)
    {
        if (ch == QLatin1Char(' '))
        {
            ++n;
            if (n > 100)
            {
                // The break takes the place of the space, so the text does not grow here.
                n = 0;
                strOut += QLatin1Char('\n');
            }
            else
                strOut += ch;
        }
        else if (ch == QLatin1Char('\n'))
        {
            strOut += ch;
            n = 0;
        }
        else
        {
            strOut += ch;
            // The break follows the character just written. In one unbroken word the first piece
            // has 112 characters and later ones 111, because the increment below already counts 1
            // after the reset.
            if (n > 110)
            {
                n = 0;
                strOut += QLatin1Char('\n');
            }
            ++n;
        }
    }
    return strOut;
}

// ---- CGraphicsTextItem ----

CGraphicsTextItem::CGraphicsTextItem(QGraphicsItem* pParent) : CGraphicsEdit(pParent)
{
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setCursor(Qt::IBeamCursor);
}

// The item may be destroyed in the middle of a fade, while it still follows the timer.
CGraphicsTextItem::~CGraphicsTextItem()
{
    CAnimationTimer::follow(this, SLOT(slot_Animation()), false, m_bTickConnected);
}

// The item's own context menu takes the focus away without ending the edit, so the flag counts as
// editing too.
bool CGraphicsTextItem::isEditing() const
{
    return hasFocus() || m_bInContextMenu;
}

// The cursor's place in document coordinates: the origin of its text block plus the line's offset
// within the block. The result is an empty rectangle if the position belongs to no block.
QRectF CGraphicsTextItem::cursorRect() const
{
    const QTextCursor cursor = textCursor();
    const int p = cursor.position();
    QTextDocument* pDocument = document();
    const QTextBlock block = pDocument->findBlock(p);
    if (!block.isValid())
        return QRectF();
    const QPointF ptBlock = pDocument->documentLayout()->blockBoundingRect(block).topLeft();
    // The layout counts from the start of the block: position 25 in a block that begins at 20 is 5
    // here.
    const int q = p - block.position();
    QRectF rc;
    const QTextLayout* pLayout = block.layout();
    // Without a laid-out line at this position the block's corner and a nominal height of 10 are
    // used.
    const QTextLine line = pLayout ? pLayout->lineForTextPosition(q) : QTextLine();
    if (line.isValid())
        rc = QRectF(ptBlock.x() + line.cursorToX(q), ptBlock.y() + line.y(), 0, line.height());
    else
        rc = QRectF(ptBlock.x(), ptBlock.y(), 0, 10);
    // The editor draws a cursor one pixel wide.
    const QFontMetricsF metrics(font());
    // The width also covers the character after the cursor.
    rc.setWidth(1 + metrics.horizontalAdvance(pDocument->characterAt(p)));
    return rc;
}

void CGraphicsTextItem::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    // The ground is painted before the base class draws the text, or it would cover it. The
    // restore keeps the white brush and black pen from reaching the base class.
    pPainter->save();
    pPainter->setBrush(Qt::white);
    pPainter->drawRect(boundingRect());
    pPainter->setPen(Qt::black);
    pPainter->drawRect(boundingRect());
    pPainter->restore();
    CGraphicsEdit::paint(pPainter, pOption, pWidget);
}

// Stores just the direction; slot_Animation reads it at each tick. A change in mid-fade therefore
// turns round from the progress reached, without a jump.
void CGraphicsTextItem::_setHovered(bool bHovered)
{
    m_bHovered = bHovered;
    // Connected once whatever the progress: a leave before the first tick, or a return at the edge of a
    // fade, would otherwise connect the tick twice and run the fade at double speed.
    CAnimationTimer::follow(this, SLOT(slot_Animation()), true, m_bTickConnected);
}

void CGraphicsTextItem::hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent)
{
    _setHovered(true);
    CGraphicsEdit::hoverEnterEvent(pEvent);
    update();
}

void CGraphicsTextItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    _setHovered(false);
    CGraphicsEdit::hoverLeaveEvent(pEvent);
    update();
}

// One tick of the fade. At either end the progress is set to the exact value and the timer is
// left, so an idle item costs no ticks.
void CGraphicsTextItem::slot_Animation()
{
    m_dHoverProgress += m_bHovered ? c_dHoverStep : -c_dHoverStep;
    // Ten steps give 0.9999999999999999, which passes 0.9999 and becomes 1; a test for 1 itself
    // would need another tick. The lower end also catches a leave before the first tick, where 0 -
    // 0.1 is set back to 0.
    if (m_dHoverProgress > 1 - c_dEndTolerance)
    {
        m_dHoverProgress = 1;
        CAnimationTimer::follow(this, SLOT(slot_Animation()), false, m_bTickConnected);
    }
    else if (m_dHoverProgress < c_dEndTolerance)
    {
        m_dHoverProgress = 0;
        CAnimationTimer::follow(this, SLOT(slot_Animation()), false, m_bTickConnected);
    }
    update();
}

void CGraphicsTextItem::focusInEvent(QFocusEvent* pEvent)
{
    // The frame's keyboard shortcuts would take the user's keys while they type.
    enableFrameActions(false);
    CGraphicsEdit::focusInEvent(pEvent);
    emit signal_gotFocus(true);
}

void CGraphicsTextItem::focusOutEvent(QFocusEvent* pEvent)
{
    enableFrameActions(true);
    CGraphicsEdit::focusOutEvent(pEvent);
    emit signal_gotFocus(false);
}

// ---- CCompleterTextEdit ----

CCompleterTextEdit::CCompleterTextEdit(QGraphicsItem* pParent) : CGraphicsTextItem(pParent) {}

CCompleterTextEdit::~CCompleterTextEdit()
{
    setCompleter(nullptr);
}

// Takes ownership of the completer, and null just releases the present one. It must be a new
// object each time, since the one already set is scheduled for deletion here. The caller also has
// to give it a widget, without which _placePopup shows no list.
void CCompleterTextEdit::setCompleter(QCompleter* pCompleter)
{
    // A new completer starts a new edit, which counts as not accepted until Enter is pressed.
    m_bAccepted = false;
    if (m_pCompleter)
    {
        if (m_pCompleter->popup())
            m_pCompleter->popup()->hide();
        m_pCompleter->setWidget(nullptr);
        // The old completer lives on until its deferred deletion, and a late choice from its list
        // must not reach this item.
        QObject::disconnect(m_pCompleter, nullptr, this, nullptr);
        QObject::disconnect(this, nullptr, m_pCompleter, nullptr);
        // A deferred deletion is carried out by the event loop of the object's own thread, so the
        // object is handed to the application's thread first.
        m_pCompleter->moveToThread(QCoreApplication::instance()->thread());
        // Its popup may be delivering the event that brought us here.
        m_pCompleter->deleteLater();
        m_pCompleter = nullptr;
    }
    m_pCompleter = pCompleter;
    if (!m_pCompleter)
        return;
    m_pCompleter->setCompletionMode(QCompleter::PopupCompletion);
    m_pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    VERIFY(g_connect(m_pCompleter, SIGNAL(activated(QString)), this, SLOT(insertCompletion(QString))));
}

// Works on a copy of the text cursor, so the visible cursor and selection stay as they are. The
// result is empty where there is no word.
QString CCompleterTextEdit::textUnderCursor() const
{
    QTextCursor cursor = textCursor();
    const int nPosition = cursor.position();
    cursor.select(QTextCursor::WordUnderCursor);
    // Right after a comma the word before it is meant. The text engine counts a comma as no word at all
    // at the end of the text, and as a word of its own elsewhere.
    const bool bAfterComma = nPosition > 0 && document()->characterAt(nPosition - 1) == QLatin1Char(',');
    if (cursor.selectedText() == QLatin1String(",") || (bAfterComma && cursor.selectedText().isEmpty()))
    {
        // With "red," and the cursor at 4, position 3 lies at the end of "red", which is then
        // selected.
        cursor.clearSelection();
        cursor.setPosition(nPosition - 1);
        cursor.select(QTextCursor::WordUnderCursor);
        if (cursor.selectedText() == QLatin1String(","))
        {
            // Position nPosition - 1 lies between the word and its comma, and the comma may be
            // chosen again. Going one word back from there reaches the word before it.
            cursor.clearSelection();
            cursor.setPosition(nPosition - 1);
            cursor.movePosition(QTextCursor::PreviousWord);
            cursor.select(QTextCursor::WordUnderCursor);
        }
    }
    const QString strWord = cursor.selectedText();
    LOG(3, "CCompleterTextEdit::textUnderCursor() %s", qPrintable(strWord));
    return strWord;
}

// Adds just the missing end of the chosen entry, so the letters already typed keep their case:
// prefix "WA" and entry "water" insert "ter" and give "WAter". Nothing is inserted if the entry is
// no longer than the prefix.
void CCompleterTextEdit::insertCompletion(const QString& strCompletion)
{
    if (!m_pCompleter)
        return;
    const int nExtra = strCompletion.length() - m_pCompleter->completionPrefix().length();
    QTextCursor cursor = textCursor();
    // From the very end of a word, EndOfWord could run past a separator that follows. One step
    // left puts the cursor back at the word it has to complete.
    cursor.movePosition(QTextCursor::Left);
    cursor.movePosition(QTextCursor::EndOfWord);
    if (nExtra > 0)
        cursor.insertText(strCompletion.right(nExtra));
    setTextCursor(cursor);
    // The completion list took the focus.
    if (scene())
        scene()->setFocusItem(this, Qt::OtherFocusReason);
}

// Enter and Escape end the edit; other keys go to the editor and then update the list. The editor
// must come first, because the prefix is read from the text including the new letter. Ctrl+E asks
// for the list and, with a completer set, is not passed to the editor.
void CCompleterTextEdit::keyPressEvent(QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    const bool bPopupShown = m_pCompleter && m_pCompleter->popup() && m_pCompleter->popup()->isVisible();
    if (bPopupShown)
    {
        switch (nKey)
        {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The completer handles these on its list.
            pEvent->ignore();
            return;
        default:
            break;
        }
    }
    if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter)
    {
        LOG(3, "Got enter");
        // Must be set before clearFocus, which runs focusOutEvent at once; the flag decides there
        // whether the text is kept.
        m_bAccepted = true;
        clearFocus();
        pEvent->accept();
        return;
    }
    if (nKey == Qt::Key_Escape)
    {
        // m_bAccepted stays unset, so focusOutEvent treats the edit as cancelled.
        clearFocus();
        pEvent->accept();
        return;
    }

    const bool bShortcut = (pEvent->modifiers() & Qt::ControlModifier) && nKey == Qt::Key_E;
    if (!m_pCompleter || !bShortcut)
        CGraphicsEdit::keyPressEvent(pEvent);

    // Shift pressed alone, or with an arrow key, carries no text and leaves the list as it is.
    const bool bCtrlOrShift = pEvent->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (!m_pCompleter || (bCtrlOrShift && pEvent->text().isEmpty()))
        return;

    // True for a modifier such as Alt held without Ctrl or Shift; the key then closes the list.
    const bool bHasModifier = pEvent->modifiers() != Qt::NoModifier && !bCtrlOrShift;
    const QString strPrefix = textUnderCursor();
    static const QString s_strWordEnd = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?,./;'[]\\-= ");
    // Ctrl+E skips these tests, so it can open the list even after a comma or with no word begun.
    if (!bShortcut)
    {
        const QString strText = pEvent->text();
        if (bHasModifier || strText.isEmpty() || strPrefix.isEmpty() || s_strWordEnd.contains(strText.right(1)))
        {
            m_pCompleter->popup()->hide();
            return;
        }
    }

    QAbstractItemView* pPopup = m_pCompleter->popup();
    // Setting the prefix filters the list anew and selects its first row. An unchanged prefix is
    // left alone, which keeps the row the user has moved to.
    if (strPrefix != m_pCompleter->completionPrefix())
    {
        m_pCompleter->setCompletionPrefix(strPrefix);
        pPopup->setCurrentIndex(m_pCompleter->completionModel()->index(0, 0));
    }
    if (m_pCompleter->completionCount() == 0)
    {
        pPopup->hide();
        return;
    }
    _placePopup();
}

// Moves the cursor's rectangle from the item to the view and lets the completer open its list
// there. A cursor at (30, 12), a view rectangle at (200, 100) and a control offset of 5 give (230,
// 107).
void CCompleterTextEdit::_placePopup()
{
    if (!m_pCompleter->widget())
    {
        // A list without a widget has no place on the screen.
        ASSERT(m_pCompleter->widget());
        return;
    }
    QRect rc = cursorRect().toRect();
    // The parent is a plain graphics item by type; the cast succeeds if it is a QObject as well.
    // Without a valid "viewRect" property the last known rectangle stays in use.
    if (auto* pPanel = dynamic_cast<QObject*>(parentItem()))
    {
        const QVariant viewRect = pPanel->property("viewRect");
        if (viewRect.isValid())
            m_viewRect = viewRect.toRectF();
    }
    rc.translate(m_viewRect.topLeft().toPoint());
    QAbstractItemView* pPopup = m_pCompleter->popup();
    // The list takes its width from this rectangle, so it is made wide enough for the entries and
    // the scroll bar.
    rc.setWidth(pPopup->sizeHintForColumn(0) + pPopup->verticalScrollBar()->sizeHint().width());
    rc.translate(0, -int(controlOffset().y()));
    m_pCompleter->complete(rc);
}

void CCompleterTextEdit::focusInEvent(QFocusEvent* pEvent)
{
    LOG(3, "CCompleterTextEdit::focusInEvent");
    CGraphicsTextItem::focusInEvent(pEvent);
}

// Ends the edit. The order matters: the text is settled first, then the base class reports the
// lost focus, then the completer goes, and the result is announced last.
void CCompleterTextEdit::focusOutEvent(QFocusEvent* pEvent)
{
    // The item's own context menu took the focus: the editing goes on.
    if (m_bInContextMenu)
        return;
    LOG(3, "CCompleterTextEdit::focusOutEvent");
    if (pEvent->reason() == Qt::PopupFocusReason && m_pCompleter && m_pCompleter->popup() &&
        m_pCompleter->popup()->isVisible())
    {
        // The completion list took the focus.
        ASSERT(pEvent->reason() != Qt::PopupFocusReason);
        LOG(3, "out of focus ignored");
        CGraphicsTextItem::focusOutEvent(pEvent);
        return;
    }
    LOG(3, "CCompleterTextEdit::focusOutEvent false");
    if (!m_bAccepted)
        document()->undo();
    CGraphicsTextItem::focusOutEvent(pEvent);
    // Copied first, because setCompleter clears the flag.
    const bool bAccepted = m_bAccepted;
    setCompleter(nullptr);

    QGraphicsScene* pScene = scene();
    ASSERT(pScene && !pScene->views().isEmpty());
    if (pScene && !pScene->views().isEmpty())
    {
        LOG(3, "CCompleterTextEdit::focusOutEvent set focus to view");
        // An input method left composing would carry its text into the next editor.
        if (QInputMethod* pInputMethod = QGuiApplication::inputMethod())
            pInputMethod->reset();
    }
    // True if the edit was ended with Enter. By now the completer has been released and the
    // frame's actions are enabled again.
    emit editingFinished(bAccepted);
}
