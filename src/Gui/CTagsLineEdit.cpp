/*
 * Edits a list of tags as chips laid over the text of a line edit. The text holds each name with
 * two spaces on both sides and one space between chips; each CTagObject covers its range of that
 * text, and what follows the last chip is pending text. Typing, the completer, drops and the loss
 * of focus turn names into chips through addTag, which leaves the text to its callers, so chips
 * and text must be changed together. A dirty flag tells paintEvent to move the chips. A double
 * click lays a CTagObjectEdit over a chip, and slot_TagChanged takes its result.
 */
#include "CTagsLineEdit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTextLayout>

#include "CCmdManager.h"
#include "QLM.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

namespace
{
const char* const g_szTagFormat = "text/kolvant-tag";

// These four spaces are the + 4 in addTag; the two have to change together.
QString padded(const QString& strName)
{
    return QStringLiteral("  ") + strName + QStringLiteral("  ");
}

// Keys that never move the cursor out of the chips first.
bool isControlKey(int nKey)
{
    return nKey == Qt::Key_Left || nKey == Qt::Key_Right || nKey == Qt::Key_Return || nKey == Qt::Key_Escape ||
           nKey == Qt::Key_Delete || nKey == Qt::Key_Backspace;
}

void runEnableActions(bool bEnable)
{
    CCmdManager::getInstance().runCommand(QLM::CMD_ENABLE_ACTIONS, bEnable, nullptr, false);
}

void trace(const QString& strText)
{
    if (g_bLogging)
        qDebug().noquote() << strText;
}
} // namespace

QPixmap g_makeTagPixmap(const QString& strText, const QFont& font, const QRect& geometry, const QColor& textColour,
                        const QColor& fill)
{
    // The key holds the size but not the position, so a chip that only moves keeps its pixmap.
    const QString strKey = QStringList{font.family(),
                                       QString::number(font.pointSizeF()),
                                       QString::number(geometry.width()),
                                       QString::number(geometry.height()),
                                       textColour.name(QColor::HexArgb),
                                       fill.name(QColor::HexArgb),
                                       strText}
                               .join('_');
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;
    QSize size = geometry.size();
    // An empty geometry falls back to the size of the text; if that is empty too, the result is a
    // null pixmap.
    if (size.isEmpty())
        size = QFontMetrics(font).boundingRect(strText).size();
    if (size.isEmpty())
        return QPixmap();
    pixmap = QPixmap(size);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is cached and returned.
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.setBrush(fill);
        painter.setPen(fill);
        const QRectF shape(1, 0, size.width() - 1, size.height());
        painter.drawRoundedRect(shape, 4.0, 4.0, Qt::AbsoluteSize);
        painter.setPen(textColour);
        painter.setFont(font);
        painter.drawText(shape, Qt::AlignCenter, strText);
    }
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

// QLineEdit tells only where its cursor is, so the text is laid out a second time to measure how
// far each position lies from the cursor, and the cursor's place turns that into a widget x,
// scrolling included. With the cursor rectangle at 95, the cursor at 80 in the layout and a
// position at 30, the result is 95 + 5 + 30 - 80 = 50.
QList<int> g_lineEditCharacterLefts(const QLineEdit* pEdit, int nCursorRectLeft, const QList<int>& positions)
{
    // The text as the line edit draws it.
    QString strDisplay = pEdit->text();
    // Replaced one for one, so that positions in the text stay valid in the layout.
    for (QChar& c : strDisplay)
    {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t') || u == 0x2028 || u == 0x2029 || u == 0xFFFC)
            c = QLatin1Char(' ');
    }
    QTextLayout layout(strDisplay, pEdit->font());
    QTextOption option = layout.textOption();
    option.setTextDirection(pEdit->layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<int> lefts;
    if (!line.isValid())
    {
        // Still one entry for each position, since layoutTags indexes the list without a check.
        for (qsizetype i = 0; i < positions.size(); ++i)
            lefts << nCursorRectLeft + 5;
        return lefts;
    }
    // The cursor rectangle starts 5 pixels left of the cursor: this is the cursor character's screen x.
    const int cx = qRound(line.cursorToX(pEdit->cursorPosition()));
    for (int nPosition : positions)
        lefts << nCursorRectLeft + 5 + qRound(line.cursorToX(nPosition)) - cx;
    return lefts;
}

// ---------------------------------------------------------------------------------------------------------

CTagObject::CTagObject(QWidget* pParent) : QWidget(pParent)
{
    setAttribute(Qt::WA_Hover);
}

void CTagObject::setTagName(const QString& strName)
{
    ASSERT(!strName.isEmpty());
    if (strName.isEmpty())
        return;
    m_strName = strName;
    // Measured with the current font, so addTag sets the font before the name.
    setFixedSize(fontMetrics().boundingRect(m_strName).size());
}

// The end is one past the chip's last character, where the separating space goes. The arguments
// may come in either order.
void CTagObject::setRange(int a, int b)
{
    m_iStart = qMin(a, b);
    m_iEnd = qMax(a, b);
}

void CTagObject::mousePressEvent(QMouseEvent* pEvent)
{
    // An accepted press does not reach the line edit below, which would set its cursor, and it
    // brings the release to this chip.
    pEvent->accept();
}

void CTagObject::mouseReleaseEvent(QMouseEvent*)
{
    emit signal_Clicked();
}

void CTagObject::mouseDoubleClickEvent(QMouseEvent*)
{
    emit signal_doubleClicked();
}

void CTagObject::mouseMoveEvent(QMouseEvent* pEvent)
{
    pEvent->ignore();
    update();
}

void CTagObject::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, g_makeTagPixmap(m_strName, font(), geometry(), QColor(0, 0, 0), QColor(153, 204, 255)));
}

// ---------------------------------------------------------------------------------------------------------

CTagObjectEdit::CTagObjectEdit(int nIndex, QWidget* pParent) : QLineEdit(pParent), m_iIndex(nIndex) {}

void CTagObjectEdit::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key())
    {
    // A comma ends a tag in the outer edit, so it is not let into a name here either.
    case Qt::Key_Comma:
        pEvent->accept();
        return;
    case Qt::Key_Escape:
        // Escape and Return finish through focusOutEvent without a real event: the result is
        // reported, and the null pointer is kept from the base class.
        m_bRevert = true;
        focusOutEvent(nullptr);
        return;
    case Qt::Key_Return:
        m_bRevert = false;
        focusOutEvent(nullptr);
        return;
    default:
        QLineEdit::keyPressEvent(pEvent);
    }
}

void CTagObjectEdit::focusInEvent(QFocusEvent* pEvent)
{
    runEnableActions(false);
    QLineEdit::focusInEvent(pEvent);
}

void CTagObjectEdit::focusOutEvent(QFocusEvent* pEvent)
{
    trace("CTagObjectEdit::focusOutEvent");
    // setText in slot_TagEdited cleared the undo history, so undoing all of it brings back the
    // name the editor opened with.
    if (m_bRevert)
        while (isUndoAvailable())
            undo();
    emit signal_TagChanged(text());
    runEnableActions(true);
    if (pEvent)
        QLineEdit::focusOutEvent(pEvent);
}

// ---------------------------------------------------------------------------------------------------------

CTagsLineEdit::CTagsLineEdit(QWidget* pParent) : QLineEdit(pParent)
{
    setAcceptDrops(true);
    VERIFY(g_connect(this, SIGNAL(cursorPositionChanged(int, int)), this, SLOT(slot_PositionEditChanded(int, int))));
}

// Adds the chip only; the caller writes the padded name into the text. An empty name or one
// already in the list, compared with case, gives false, and then the callers leave the text as it
// is.
bool CTagsLineEdit::addTag(const QString& strName)
{
    if (strName.isEmpty())
        return false;
    for (const CTagObject* pTag : m_arrTags)
        if (pTag->tagName().simplified() == strName)
            return false;
    // One space separates chips: with "cat" at 0 to 7, "dog" gets 8 to 15, three letters and four
    // spaces of padding.
    int nStart = 0;
    if (!m_arrTags.isEmpty())
    {
        const int nLastEnd = m_arrTags.last()->end();
        nStart = nLastEnd == 0 ? 0 : nLastEnd + 1;
    }
    auto* pTag = new CTagObject(this);
    pTag->setFont(font());
    pTag->setTagName(padded(strName));
    pTag->setRange(nStart, nStart + int(strName.length()) + 4);
    VERIFY(g_connect(pTag, SIGNAL(signal_doubleClicked()), this, SLOT(slot_TagEdited())));
    VERIFY(g_connect(pTag, SIGNAL(signal_Clicked()), this, SLOT(slot_TagClicked())));
    m_arrTags.append(pTag);
    m_bLayoutDirty = true;
    pTag->show();
    setCursorPosition(nStart);
    // Sent before the caller has written the text, so a receiver should go by the list it carries
    // and not by text().
    emit signal_TagsChanged(tags());
    return true;
}

void CTagsLineEdit::removeTag(int nIndex)
{
    ASSERT(nIndex >= 0 && nIndex < m_arrTags.size());
    if (nIndex < 0 || nIndex >= m_arrTags.size())
        return;
    CTagObject* pTag = m_arrTags.takeAt(nIndex);
    const int nStart = pTag->start();
    const int nLength = pTag->end() - pTag->start();
    pTag->hide();
    pTag->setParent(nullptr);
    pTag->deleteLater();
    // The later chips move left by the removed chip and its separator: without "cat" at 0 to 7,
    // "dog" goes from 8 to 15 back to 0 to 7.
    for (int i = nIndex; i < m_arrTags.size(); ++i)
        m_arrTags[i]->setRange(m_arrTags[i]->start() - (nLength + 1), m_arrTags[i]->end() - (nLength + 1));
    m_bLayoutDirty = true;
    QString strText = text();
    // After the last chip the separator may be missing; remove() then stops at the end of the
    // text.
    strText.remove(nStart, nLength + 1);
    setText(strText);
    // The cursor goes to the chip that moved up. When the last one was removed it stays at the
    // end, where setText put it.
    if (nIndex < m_arrTags.size())
        setCursorPosition(m_arrTags[nIndex]->start());
    emit signal_TagsChanged(tags());
}

QStringList CTagsLineEdit::tags() const
{
    QStringList list;
    for (const CTagObject* pTag : m_arrTags)
        list << pTag->tagName().simplified();
    return list;
}

// Touches neither the text nor the listeners; setTags writes the new text afterwards.
void CTagsLineEdit::clearTags()
{
    for (CTagObject* pTag : m_arrTags)
    {
        pTag->hide();
        pTag->setParent(nullptr);
        pTag->deleteLater();
    }
    m_arrTags.clear();
}

void CTagsLineEdit::setTags(const QStringList& tags, bool bForce, int)
{
    // Unless forced, an edit that has the focus keeps its chips and text, so a refresh from
    // outside does not wipe out what is being typed; only the cursor moves.
    if (!hasFocus() || bForce)
    {
        clearTags();
        QString strText;
        // Only names that addTag accepts go into the text, which keeps the ranges in step with it.
        // Each accepted name sends signal_TagsChanged with the list as far as it has been built.
        for (const QString& strName : tags)
            if (addTag(strName))
                strText += padded(strName) + QLatin1Char(' ');
        setText(strText);
        m_bLayoutDirty = true;
        update();
    }
    setCursorPosition(0);
}

void CTagsLineEdit::commitText()
{
    commitPending();
}

void CTagsLineEdit::commitPending()
{
    const int nLastEnd = m_arrTags.isEmpty() ? 0 : m_arrTags.last()->end();
    const QString strTrimmed = text().trimmed();
    // Trimming takes the first chip's two leading spaces; putting them back keeps the chips' positions.
    const QString c = strTrimmed.isEmpty() ? QString() : padded(strTrimmed);
    // With "cat" at 0 to 7 and "do" typed after the separator, c.mid(7) is " do  " and the name is
    // "do". With nothing pending the name is empty and addTag refuses it.
    const QString strName = c.mid(nLastEnd).simplified();
    // A refused duplicate stays in the edit as pending text.
    if (!addTag(strName))
        return;
    // The new chip gets no separator after it; defaultKey adds one when typing goes on.
    const QString strText = nLastEnd == 0 ? padded(strName) : c.left(nLastEnd) + QLatin1Char(' ') + padded(strName);
    setText(strText);
    setCursorPosition(int(strText.length()));
}

// Takes the comma's path through keyPressEvent, which commits even while the completer's list is
// open.
void CTagsLineEdit::sendCommaKey()
{
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, QString());
    keyPressEvent(&comma);
}

// Writes the text anew from the chips and puts the pending text behind them. Used when a chip was
// added or renamed while something was still being typed.
void CTagsLineEdit::rewriteText(const QString& strPending)
{
    QStringList parts;
    for (const CTagObject* pTag : m_arrTags)
        parts << pTag->tagName();
    QString strText = parts.join(QLatin1Char(' '));
    if (!strPending.isEmpty())
        strText += QLatin1Char(' ') + strPending;
    m_bLayoutDirty = true;
    setText(strText);
    setCursorPosition(int(strText.length()));
}

void CTagsLineEdit::keyPressEvent(QKeyEvent* pEvent)
{
    trace(QStringLiteral("key press %1").arg(pEvent->key()));
    const int nPos = cursorPosition();
    switch (pEvent->key())
    {
    case Qt::Key_Delete:
        // Delete takes the whole chip when the cursor is inside it or just before its separator:
        // for a chip at 8 to 15 these are positions 7 to 14.
        for (int i = 0; i < m_arrTags.size(); ++i)
            if (m_arrTags[i]->start() - 1 <= nPos && nPos < m_arrTags[i]->end())
            {
                removeTag(i);
                pEvent->accept();
                return;
            }
        break;
    case Qt::Key_Backspace:
        // The mirror of Delete: a chip at 0 to 7 goes for positions 1 to 8, so at the start of the
        // next chip the one before it is removed.
        for (int i = 0; i < m_arrTags.size(); ++i)
            if (m_arrTags[i]->start() < nPos && nPos <= m_arrTags[i]->end() + 1)
            {
                removeTag(i);
                pEvent->accept();
                return;
            }
        break;
    case Qt::Key_Left:
        // Left and Right cross a chip in one step: from 7 to 0 and from 0 to 7. On the edge they
        // are heading for, the default handling moves them by one character.
        for (const CTagObject* pTag : m_arrTags)
            if (pTag->start() < nPos && nPos <= pTag->end())
            {
                setCursorPosition(pTag->start());
                pEvent->accept();
                return;
            }
        break;
    case Qt::Key_Right:
        for (const CTagObject* pTag : m_arrTags)
            if (pTag->start() <= nPos && nPos < pTag->end())
            {
                setCursorPosition(pTag->end());
                pEvent->accept();
                return;
            }
        break;
    case Qt::Key_Comma:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        trace("Key_Comma");
        // With the completer's list open, Return and Enter belong to the list; a comma commits all
        // the same.
        if (pEvent->key() != Qt::Key_Comma && completer() && completer()->popup() && completer()->popup()->isVisible())
        {
            QLineEdit::keyPressEvent(pEvent); // the completer takes it
            return;
        }
        commitPending();
        pEvent->accept();
        return;
    default:
        break;
    }
    defaultKey(pEvent);
}

void CTagsLineEdit::defaultKey(QKeyEvent* pEvent)
{
    const int nPos = cursorPosition();
    // Keys that carry no text, such as Shift or Home, leave the cursor where it is.
    if (!m_arrTags.isEmpty() && nPos <= m_arrTags.last()->end() && !isControlKey(pEvent->key()) &&
        !pEvent->text().isEmpty())
    {
        // Out of the chips first. A separating space is put after the last chip when it has none, so that
        // what is typed is always pending text after the separator.
        const QString strText = text();
        if (strText.length() <= m_arrTags.last()->end())
            setText(strText + QLatin1Char(' '));
        setCursorPosition(int(text().length()));
    }
    QLineEdit::keyPressEvent(pEvent);
    // Without chips the whole text is the prefix, and the line edit's own completion is enough.
    if (m_arrTags.isEmpty() || !completer())
        return;
    // The line edit would match against the chips' text as well, so the prefix is set again from
    // the pending text alone.
    const QString strPrefix = text().mid(m_arrTags.last()->end() + 1).simplified();
    if (strPrefix.isEmpty())
        return;
    completer()->setCompletionPrefix(strPrefix);
    if (completer()->completionCount() > 0 && completer()->popup())
    {
        completer()->complete(QRect());
        // Keeps focusOutEvent from making a chip of a half-typed word once the list has been
        // opened; focusInEvent clears it.
        m_bCompleterShown = true;
    }
}

void CTagsLineEdit::setTagsCompleteList(const QStringList& words)
{
    auto* pCompleter = new QCompleter(words, this);
    pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    QFont popupFont(QStringLiteral("Arial"));
    popupFont.setPointSize(8);
    if (g_isClearTypeEnabled())
        popupFont.setStyleStrategy(QFont::PreferAntialias);
    pCompleter->popup()->setFont(popupFont);
    setCompleter(pCompleter);
    routeCompleter();
}

void CTagsLineEdit::routeCompleter()
{
    // The line edit ties the completer to setText and to its highlight handler: picking or highlighting
    // an entry must not write the text, only the comma path does.
    QCompleter* pCompleter = completer();
    if (!pCompleter)
        return;
    // This drops the class's own connection too, so that a second call does not deliver a pick
    // twice.
    VERIFY(g_disconnect(pCompleter, nullptr, this, nullptr));
    VERIFY(g_connect(pCompleter, SIGNAL(activated(QString)), this, SLOT(slot_CompleterActivated(QString))));
}

void CTagsLineEdit::slot_CompleterActivated(const QString& strName)
{
    // The pick replaces all pending text: with a chip at 0 to 7 the first 8 characters stay,
    // separator included. The comma then turns it into a chip.
    if (m_arrTags.isEmpty())
        setText(strName + QLatin1Char(' '));
    else
        setText(text().left(m_arrTags.last()->end() + 1) + strName);
    trace("slot_CompleterActivated");
    sendCommaKey();
}

void CTagsLineEdit::focusInEvent(QFocusEvent* pEvent)
{
    runEnableActions(false);
    m_bCompleterShown = false;
    QLineEdit::focusInEvent(pEvent);
    // QLineEdit ties the completer to itself again when it gets the focus, so this has to follow
    // the base call.
    routeCompleter();
}

void CTagsLineEdit::focusOutEvent(QFocusEvent* pEvent)
{
    // Leaving the edit makes a chip of the pending text, but only with a completer set whose list
    // defaultKey has not opened since the focus came.
    runEnableActions(true);
    trace("focusOutEvent");
    // The window giving up activation (another program, or the window closing and going away) is not the
    // user leaving the edit: no chip is made while the window may be torn down.
    if (completer() && !(completer()->popup() && completer()->popup()->isVisible()) && !m_bCompleterShown &&
        pEvent->reason() != Qt::ActiveWindowFocusReason)
        sendCommaKey();
    QLineEdit::focusOutEvent(pEvent);
}

void CTagsLineEdit::paintEvent(QPaintEvent* pEvent)
{
    QLineEdit::paintEvent(pEvent);
    if (!m_bLayoutDirty)
        return;
    // Runs after the base paint, since QLineEdit settles its scroll offset while painting and
    // cursorRect() depends on it. The update() is served later, when the flag is already clear, so
    // the painting does not repeat without end.
    layoutTags();
    update();
    m_bLayoutDirty = false;
}

void CTagsLineEdit::layoutTags()
{
    QList<int> starts;
    for (const CTagObject* pTag : m_arrTags)
        starts << pTag->start();
    const QList<int> lefts = g_lineEditCharacterLefts(this, cursorRect().left(), starts);
    for (int i = 0; i < m_arrTags.size(); ++i)
        m_arrTags[i]->move(lefts[i], (height() - m_arrTags[i]->height()) / 2);
}

void CTagsLineEdit::slot_PositionEditChanded(int nOld, int nNew)
{
    trace(QStringLiteral("pos old %1 new %2").arg(nOld).arg(nNew));
    m_bLayoutDirty = true; // a cursor move can scroll the text
}

void CTagsLineEdit::slot_TagClicked()
{
    if (auto* pTag = qobject_cast<CTagObject*>(sender()))
        setCursorPosition(pTag->start());
    trace("Tag clicked");
}

void CTagsLineEdit::slot_TagEdited()
{
    trace("Tag edit");
    auto* pTag = qobject_cast<CTagObject*>(sender());
    if (!pTag)
        return;
    const int nIndex = int(m_arrTags.indexOf(pTag));
    ASSERT(nIndex >= 0);
    // The editor remembers the chip's index, by which slot_TagChanged finds it again.
    auto* pEditor = new CTagObjectEdit(nIndex, this);
    VERIFY(g_connect(pEditor, SIGNAL(signal_TagChanged(QString)), this, SLOT(slot_TagChanged(QString))));
    pEditor->setGeometry(pTag->geometry().adjusted(-2, -1, 2, 1));
    pEditor->setText(pTag->tagName().trimmed());
    // Only hidden: the chip keeps its place in the list and its range while the editor lies over
    // it.
    pTag->hide();
    pEditor->show();
    pEditor->setFocus(Qt::OtherFocusReason);
}

void CTagsLineEdit::slot_TagChanged(QString)
{
    trace("slot_TagChanged");
    auto* pEditor = qobject_cast<CTagObjectEdit*>(sender());
    ASSERT(pEditor);
    if (!pEditor)
        return;
    // Cut first: hiding the editor takes its focus, whose loss would report once more.
    VERIFY(g_disconnect(pEditor, nullptr, this, nullptr));
    const int nIndex = pEditor->index();
    const QString strName = pEditor->text().simplified();
    // A name edited down to nothing removes its chip.
    if (strName.isEmpty())
    {
        removeTag(nIndex);
        trace(QStringLiteral("remove tag %1").arg(nIndex));
    }
    else
    {
        // A name of another length shifts every later chip, so the whole list is set again, forced
        // because this edit may have the focus. If the new name equals another chip's, addTag
        // refuses the second and one chip remains.
        QStringList list = tags();
        ASSERT(nIndex >= 0 && nIndex < list.size());
        if (nIndex >= 0 && nIndex < list.size())
        {
            list[nIndex] = strName;
            pEditor->hide();
            // The rebuild writes the chips only; text still being typed stays after them.
            const int nLastEnd = m_arrTags.isEmpty() ? 0 : m_arrTags.last()->end();
            const QString strPending = text().mid(nLastEnd).trimmed();
            setTags(list, true, nIndex);
            if (!strPending.isEmpty())
                rewriteText(strPending);
        }
        else if (nIndex >= 0 && nIndex < m_arrTags.size())
            m_arrTags[nIndex]->show();
    }
    pEditor->hide();
    pEditor->setParent(nullptr);
    // Not deleted at once: the signal comes from the editor's focusOutEvent, which still goes on
    // after this slot.
    pEditor->deleteLater();
}

void CTagsLineEdit::slot_AddTagFromOut(QString strName)
{
    // Text being typed becomes a chip of its own before the new one; what could not be added is
    // kept as pending text.
    sendCommaKey();
    const int nLastEnd = m_arrTags.isEmpty() ? 0 : m_arrTags.last()->end();
    // Read before addTag, after which the last chip's end would already count the new chip.
    const QString strPending = text().mid(nLastEnd).trimmed();
    if (addTag(strName))
        rewriteText(strPending);
}

void CTagsLineEdit::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (pEvent->mimeData()->hasFormat(g_szTagFormat))
        pEvent->acceptProposedAction();
}

void CTagsLineEdit::dropEvent(QDropEvent* pEvent)
{
    if (!pEvent->mimeData()->hasFormat(g_szTagFormat))
        return;
    QByteArray bytes = pEvent->mimeData()->data(g_szTagFormat);
    // The name is read as UTF-8: a byte order mark is cut off, and so is everything from the first
    // zero byte on.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const qsizetype nZero = bytes.indexOf('\0');
    if (nZero >= 0)
        bytes.truncate(nZero);
    const int nLastEnd = m_arrTags.isEmpty() ? 0 : m_arrTags.last()->end();
    // Unlike slot_AddTagFromOut, a drop does not commit the pending text but moves it behind the
    // new chip.
    const QString strPending = text().mid(nLastEnd).trimmed();
    if (addTag(QString::fromUtf8(bytes)))
        rewriteText(strPending);
}

// ---------------------------------------------------------------------------------------------------------

CTagLabel::CTagLabel(QWidget* pParent) : QLabel(pParent) {}

void CTagLabel::mousePressEvent(QMouseEvent* pEvent)
{
    // Other buttons are swallowed without a signal, as QLabel's own handler is not called.
    if (pEvent->button() == Qt::LeftButton)
        emit signal_Clicked(text());
}
