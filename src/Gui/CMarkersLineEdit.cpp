/*
 * Edits a line of text in which some runs of characters are markers, each covered by a child
 * button with its own menu. A marker owns the range its name takes up in the text, and the list of
 * markers is kept in text order. User edits arrive through slot_TextChanged, which compares the
 * new text with the last remembered one, moves the ranges and removes markers the edit touched.
 * Code that calls setText itself has to adjust the ranges first and call remember() afterwards,
 * since setText sends no textEdited. The buttons are moved over their characters in paintEvent,
 * when m_bLayoutDirty is set. Templates hold the same content with the names taken out of the
 * text.
 */
#include "CMarkersLineEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>

#include "CTagsLineEdit.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

namespace
{
// Shared by CMarkerLabel, which starts the drag, and the edit, which accepts only drags that carry
// this format.
const char* const g_szMarkerFormat = "text/kolvant-marker";
const QChar g_arrow(0x25BC);

const char* const g_szMenuStyle =
    "QMenu {background-color: rgb(207,229,250);\ttext-align:center; border:none; padding-top:2px;}"
    "QMenu::item {position:center; padding-left:15px;\tpadding-right:15px; padding-top:1px; padding-bottom:1px;}"
    "QMenu::item:checked {border:0px solid red; background: rgb(164, 181, 198); }"
    "QMenu::indicator:non-exclusive:unchecked {image: none;}"
    "QMenu::indicator:non-exclusive:unchecked:selected {image: none;}"
    "QMenu::indicator:non-exclusive:checked {image: none;}"
    "QMenu::indicator:non-exclusive:checked:selected {image: none;}";

// Date formats for types 0, 3 and 4, letter case for 1, 2 and 5. Unknown types still get three
// entries, blank ones, because initMenu reads exactly three.
QStringList menuTexts(int nType)
{
    switch (nType)
    {
    case 0:
    case 3:
    case 4:
        return {QStringLiteral("ГГГГ месяц ДД"), QStringLiteral("ГГГГ.ММ.ДД"), QStringLiteral("ГГ.ММ.ДД")};
    case 1:
    case 2:
    case 5:
        return {QStringLiteral("Как есть"), QStringLiteral("Большие буквы"), QStringLiteral("Маленькие буквы")};
    default:
        return {QString(), QString(), QString()};
    }
}

void trace(const char* pText)
{
    if (g_bLogging)
        qDebug() << pText;
}
} // namespace

// The result is what really stands in the line edit, spaces included: a label of 4 characters
// gives a marker 10 characters long. Lengths and ranges are counted on this full name, not on the
// label.
QString g_markerName(const QString& strLabel)
{
    return QStringLiteral("   ") + strLabel + QLatin1Char(' ') + g_arrow + QLatin1Char(' ');
}

// The first string is the text without names, then comes one string per marker in the order idx,
// type, pos, name. Type 1 with idx 2 at position 3 becomes "2,1,3,name"; the struct itself has
// type before idx, so the reader swaps them back.
QVariant g_markerTemplateToVariant(const _SMarkerTemplate& t)
{
    QStringList list{t.text};
    for (const _SMarkerTemplate::SMarker& m : t.markers)
        list << QStringLiteral("%1,%2,%3,%4").arg(m.idx).arg(m.type).arg(m.pos).arg(m.name);
    return list;
}

_SMarkerTemplate g_markerTemplateFromVariant(const QVariant& v)
{
    _SMarkerTemplate t;
    // Only a null or boolean value gives the default template: one marker, a dash, another marker.
    // A value that converts to an empty list gives an empty template instead.
    if (v.isNull() || v.metaType().id() == QMetaType::Bool)
    {
        t.text = QStringLiteral("-");
        t.markers << _SMarkerTemplate::SMarker{1, 0, 0, g_markerName(QStringLiteral("Название альбома"))}
                  << _SMarkerTemplate::SMarker{0, 0, 1, g_markerName(QStringLiteral("Дата загрузки"))};
        return t;
    }
    const QStringList list = v.toStringList();
    if (list.isEmpty())
        return t;
    t.text = list.first();
    for (qsizetype i = 1; i < list.size(); ++i)
    {
        // Names that hold a comma do not survive this form; import and upload read it as it is.
        const QStringList parts = list[i].split(QLatin1Char(','), Qt::KeepEmptyParts);
        // A malformed entry is dropped alone; the others are still read. A field that is not a
        // number reads as 0.
        if (parts.size() != 4)
            continue;
        t.markers << _SMarkerTemplate::SMarker{parts[1].toInt(), parts[0].toInt(), parts[2].toInt(), parts[3]};
    }
    return t;
}

QPixmap g_makeMarkerPixmap(const QString& strText, const QFont& font, const QRect& geometry)
{
    const QColor textColour(0, 0, 0);
    const QColor fill(153, 204, 255);
    // The key has to name whatever makes two pictures differ. A new input to the drawing that is
    // left out of it would bring back a stale picture.
    const QString strKey = QStringList{QStringLiteral("marker"),           font.family(),
                                       QString::number(font.pointSizeF()), QString::number(geometry.width()),
                                       QString::number(geometry.height()), textColour.name(QColor::HexArgb),
                                       fill.name(QColor::HexArgb),         strText}
                               .join('_');
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
        return pixmap;
    const QFontMetrics metrics(font);
    QSize size = geometry.size();
    // An empty rectangle means the caller has no size yet, so the text is measured. If that is
    // empty too, a null pixmap is returned and nothing is cached.
    if (size.isEmpty())
        size = metrics.boundingRect(strText).size();
    if (size.isEmpty())
        return QPixmap();
    pixmap = QPixmap(size);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is put into the cache.
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.setBrush(fill);
        painter.setPen(fill);
        // Leaves 3 pixels free on the left and 2 on the right, so neighbouring markers do not
        // merge: at width 100 the fill runs from 3 to 98.
        painter.drawRoundedRect(QRectF(3, 0, size.width() - 5, size.height()), 4.0, 4.0, Qt::AbsoluteSize);
        painter.setPen(textColour);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, strText);
        // The last arrow is taken because the label itself might contain one; g_markerName puts
        // its own at the end. The drawn glyph is painted over with the fill, then the picture is
        // centred in the glyph's place.
        const qsizetype nArrow = strText.lastIndexOf(g_arrow);
        if (nArrow >= 0)
        {
            // The ▼ stands for the drop-down arrow picture.
            const int x = metrics.horizontalAdvance(strText.left(nArrow));
            const int w = metrics.horizontalAdvance(g_arrow);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRect(QRect(x, 0, w, size.height()));
            const QPixmap arrow = CSettings::getInstance().pixmap(CSettings::IMG_COMBO_BOX_DOWN_ARROW);
            if (!arrow.isNull())
                painter.drawPixmap(x + (w - arrow.width()) / 2, (size.height() - arrow.height()) / 2, arrow);
        }
    }
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

// ---------------------------------------------------------------------------------------------------------

CMarker::CMarker(QWidget* pParent) : QPushButton(pParent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

CMarker::~CMarker()
{
    // The actions are created without a parent, so the marker has to delete them itself.
    qDeleteAll(m_arrActions);
}

void CMarker::setMarkerName(const QString& strName)
{
    ASSERT(!strName.isEmpty());
    if (strName.isEmpty())
        return;
    m_strName = strName;
    // The width is measured with the current font, so the font must be set before the name.
    setFixedSize(fontMetrics().boundingRect(m_strName).width(), 18);
}

// The range is half-open: start is the first character's index, end the index after the last one.
void CMarker::setRange(int a, int b)
{
    m_iStart = qMin(a, b);
    m_iEnd = qMax(a, b);
}

// Rebuilds the menu and puts the index back to 0, so an index must be set after the type, as
// makeMarker does.
void CMarker::setType(int nType)
{
    m_iType = nType;
    initMenu();
}

void CMarker::initMenu()
{
    for (QAction* pAction : m_arrActions)
        m_menu.removeAction(pAction);
    qDeleteAll(m_arrActions);
    m_arrActions.clear();
    const QStringList texts = menuTexts(m_iType);
    for (int i = 0; i < 3; ++i)
    {
        auto* pAction = new QAction(texts[i], nullptr);
        pAction->setCheckable(true);
        pAction->setData(i);
        m_menu.addAction(pAction);
        VERIFY(g_connect(pAction, SIGNAL(triggered()), this, SLOT(slot_MarkerTriggered())));
        m_arrActions << pAction;
    }
    m_arrActions[0]->setChecked(true);
    m_iIdx = 0;
    m_menu.setCursor(Qt::PointingHandCursor);
    VERIFY(g_connect(&m_menu, SIGNAL(aboutToShow()), this, SLOT(slot_MenuShow()), Qt::UniqueConnection));
    m_menu.setStyleSheet(QString::fromLatin1(g_szMenuStyle));
}

void CMarker::slot_Action1() {}

void CMarker::slot_MarkerTriggered()
{
    auto* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
        return;
    const int i = pAction->data().toInt();
    if (i < 0 || i >= 3)
        return;
    // setChecked does not emit triggered(), so clearing and setting the marks does not call this
    // slot again.
    for (QAction* p : m_arrActions)
        p->setChecked(false);
    pAction->setChecked(true);
    m_iIdx = i;
    emit signal_IdxChanged();
}

// Takes the tick marks from m_iIdx at each opening, so an index that was not chosen through the
// menu is shown correctly too.
void CMarker::slot_MenuShow()
{
    for (int i = 0; i < m_arrActions.size(); ++i)
        m_arrActions[i]->setChecked(i == m_iIdx);
}

// Four pixels on each side. For a width of 100 these are 1 to 4 and 96 to 99; pixel 0 does not
// count.
bool CMarker::inEdgeZone(int x) const
{
    return (x >= 1 && x <= 4) || (x >= width() - 4 && x <= width() - 1);
}

bool CMarker::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::HoverEnter || pEvent->type() == QEvent::HoverMove)
    {
        const int x = int(static_cast<QHoverEvent*>(pEvent)->position().x());
        setCursor(inEdgeZone(x) ? Qt::IBeamCursor : Qt::PointingHandCursor);
    }
    return QPushButton::event(pEvent);
}

void CMarker::mousePressEvent(QMouseEvent* pEvent)
{
    const int x = int(pEvent->position().x());
    QWidget* pEdit = parentWidget();
    if (inEdgeZone(x) && pEdit)
    {
        // Near its edge a press puts the text cursor beside the chip.
        pEdit->setFocus(Qt::MouseFocusReason);
        const QPointF global = pEvent->globalPosition();
        // The press is rebuilt in the edit's coordinates so that QLineEdit places its cursor under
        // the mouse. The position may fall inside the marker's characters; slot_CursorPosChanged
        // then moves it to the nearer edge.
        QMouseEvent press(QEvent::MouseButtonPress, pEdit->mapFromGlobal(global), global, pEvent->button(),
                          pEvent->buttons(), pEvent->modifiers());
        QApplication::sendEvent(pEdit, &press);
        return;
    }
    // The base class is not called, so the button does not go down and this press leads to no
    // clicked().
    m_menu.popup(mapToGlobal(QPoint(0, height())));
}

void CMarker::mouseReleaseEvent(QMouseEvent* pEvent)
{
    QPushButton::mouseReleaseEvent(pEvent);
}

void CMarker::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    mousePressEvent(pEvent);
}

void CMarker::mouseMoveEvent(QMouseEvent* pEvent)
{
    QPushButton::mouseMoveEvent(pEvent);
    update();
}

void CMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints only the marker picture, without a button frame, over the name's characters in the
    // edit below.
    painter.drawPixmap(0, 0, g_makeMarkerPixmap(m_strName, font(), geometry()));
}

// ---------------------------------------------------------------------------------------------------------

CMarkersLineEdit::CMarkersLineEdit(QWidget* pParent) : QLineEdit(pParent), m_pMenu(new QMenu(this))
{
    setAcceptDrops(true);
    // A cursor move can scroll the text sideways, so it marks the button positions as out of date;
    // the second slot keeps the cursor out of markers. textEdited reports user edits only, which
    // is why setText calls in this class never reach slot_TextChanged by that signal.
    VERIFY(g_connect(this, SIGNAL(cursorPositionChanged(int, int)), this, SLOT(slot_PositionEditChanded(int, int))));
    VERIFY(g_connect(this, SIGNAL(cursorPositionChanged(int, int)), this, SLOT(slot_CursorPosChanged(int, int))));
    VERIFY(g_connect(this, SIGNAL(textEdited(QString)), this, SLOT(slot_TextChanged(QString))));
    VERIFY(g_connect(this, SIGNAL(selectionChanged()), this, SLOT(slot_SelectionChanged())));

    const auto add = [this](const QString& strText, const QString& strKeys, const char* pSlot)
    {
        QAction* pAction = m_pMenu->addAction(strText);
        pAction->setShortcut(QKeySequence(strKeys));
        VERIFY(g_connect(pAction, SIGNAL(triggered()), this, pSlot));
        return pAction;
    };
    m_pUndo = add(tr("Отменить"), "Ctrl+Z", SLOT(slot_Undo()));
    m_pRedo = add(tr("Повторить"), "Ctrl+Y", SLOT(slot_Redo()));
    m_pMenu->addSeparator();
    m_pCut = add(tr("Вырезать"), "Ctrl+X", SLOT(slot_Cut()));
    m_pCopy = add(tr("Копировать"), "Ctrl+C", SLOT(slot_Copy()));
    m_pPaste = add(tr("Вставить"), "Ctrl+V", SLOT(slot_Paste()));
    m_pMenu->addSeparator();
    m_pSelectAll = add(tr("Выделить все "), "Ctrl+A", SLOT(slot_SelectAll()));
    VERIFY(g_connect(m_pMenu, SIGNAL(aboutToShow()), this, SLOT(slot_MenuShow())));
}

// Stores the state the next edit is compared with. If it is skipped after a setText, the next
// keystroke is measured against old text and the markers move by a wrong amount.
void CMarkersLineEdit::remember()
{
    m_iLastCursor = cursorPosition();
    m_strLastText = text();
}

// Removes the buttons only; their names stay in the text until the caller replaces it. Deletion
// waits for the event loop, so each button is hidden and detached at once.
void CMarkersLineEdit::clearMarkers()
{
    for (CMarker* pMarker : m_arrMarkers)
    {
        pMarker->hide();
        pMarker->setParent(nullptr);
        pMarker->deleteLater();
    }
    m_arrMarkers.clear();
}

// Font before name, since the name fixes the width, and type before index, since the type resets
// the index. The caller still has to put the marker into the list at its place in text order, show
// it, and see to the text and m_bLayoutDirty.
CMarker* CMarkersLineEdit::makeMarker(const QString& strName, int nStart, int nType, int nIdx)
{
    auto* pMarker = new CMarker(this);
    pMarker->setFont(font());
    pMarker->setMarkerName(strName);
    pMarker->setRange(nStart, nStart + int(strName.length()));
    pMarker->setType(nType);
    pMarker->setIdx(nIdx);
    VERIFY(g_connect(pMarker, SIGNAL(signal_IdxChanged()), this, SLOT(slot_MarkerIdxChanged())));
    return pMarker;
}

void CMarkersLineEdit::setMarkerTemplate(const _SMarkerTemplate& t)
{
    clearMarkers();
    m_bLayoutDirty = true;
    int nShift = 0;
    int nLastPos = 0;
    QString strText;
    for (const _SMarkerTemplate::SMarker& e : t.markers)
    {
        if (e.name.isEmpty())
            continue;
        // Entries out of order or past the text stand where the text allows.
        const int nPos = std::clamp(e.pos, nLastPos, int(t.text.length()));
        // Template positions count the text without names, so the lengths of the names already
        // placed are added. With text "-" and names of 10 and 8 characters at positions 0 and 1,
        // the ranges become 0..10 and 11..19, and the dash stands at 10.
        CMarker* pMarker = makeMarker(e.name, nPos + nShift, e.type, e.idx);
        strText += t.text.mid(nLastPos, nPos - nLastPos);
        strText += e.name;
        nShift += int(e.name.length());
        nLastPos = nPos;
        m_arrMarkers.append(pMarker);
        pMarker->show();
    }
    strText += t.text.mid(nLastPos);
    // The new markers are already in the list here, because setText moves the cursor and
    // slot_CursorPosChanged then reads their ranges.
    setText(strText);
    // If the text ends with a marker, this position lies inside it and slot_CursorPosChanged moves
    // the cursor on to the marker's end.
    setCursorPosition(int(strText.length()) - 1);
    remember();
    update();
}

// The reverse of setMarkerTemplate. Ranges 0..10 and 11..19 give positions 0 and 11 - 10 = 1, with
// "-" as the text. It relies on the list being in text order.
_SMarkerTemplate CMarkersLineEdit::markerTemplate() const
{
    _SMarkerTemplate t;
    const QString strText = text();
    int nRemoved = 0;
    int nLastEnd = 0;
    for (const CMarker* pMarker : m_arrMarkers)
    {
        t.markers << _SMarkerTemplate::SMarker{pMarker->type(), pMarker->idx(), pMarker->start() - nRemoved,
                                               pMarker->markerName()};
        nRemoved += pMarker->end() - pMarker->start();
        t.text += strText.mid(nLastEnd, pMarker->start() - nLastEnd);
        nLastEnd = pMarker->end();
    }
    t.text += strText.mid(nLastEnd);
    return t;
}

bool CMarkersLineEdit::addMarker(const QString& strName)
{
    if (strName.isEmpty())
        return false;
    // Whole names are compared, with their spaces and arrow. A name already present is refused and
    // no signal is sent.
    for (const CMarker* pMarker : m_arrMarkers)
        if (pMarker->markerName() == strName)
            return false;
    const int nStart = m_arrMarkers.isEmpty() ? 0 : m_arrMarkers.last()->end() + 1;
    CMarker* pMarker = makeMarker(strName, nStart, 0, 0);
    m_arrMarkers.append(pMarker);
    m_bLayoutDirty = true;
    pMarker->show();
    setCursorPosition(nStart);
    emit signal_MarkersChanged(markers());
    return true;
}

void CMarkersLineEdit::removeMarker(int nIndex)
{
    ASSERT(nIndex >= 0 && nIndex < m_arrMarkers.size());
    if (nIndex < 0 || nIndex >= m_arrMarkers.size())
        return;
    CMarker* pMarker = m_arrMarkers.takeAt(nIndex);
    const int nStart = pMarker->start();
    const int nLength = int(pMarker->markerName().length());
    pMarker->hide();
    pMarker->setParent(nullptr);
    pMarker->deleteLater();
    // Later markers move left before the text changes, since the cursor slot uses the ranges while
    // setText runs. Removing 0..10 turns 11..19 into 1..9.
    for (int i = nIndex; i < m_arrMarkers.size(); ++i)
        m_arrMarkers[i]->setRange(m_arrMarkers[i]->start() - nLength, m_arrMarkers[i]->end() - nLength);
    m_bLayoutDirty = true;
    QString strText = text();
    strText.remove(nStart, nLength);
    // setText also clears the undo history and puts the cursor at the end, so the cursor is set
    // again below.
    setText(strText);
    setCursorPosition(nStart);
    remember();
}

QStringList CMarkersLineEdit::markers() const
{
    QStringList list;
    for (const CMarker* pMarker : m_arrMarkers)
        list << pMarker->markerName();
    return list;
}

void CMarkersLineEdit::setMarkersCompleteList(const QStringList& list)
{
    setCompleter(new QCompleter(list, this));
    // QLineEdit connects its completer to itself so that a choice replaces the whole text. That
    // link is cut and the class's own slot takes its place, which keeps the markers.
    VERIFY(g_disconnect(completer(), nullptr, this, nullptr));
    VERIFY(g_connect(completer(), SIGNAL(activated(QString)), this, SLOT(slot_CompleterActivated(QString))));
}

void CMarkersLineEdit::slot_CompleterActivated(const QString& strName)
{
    if (m_arrMarkers.isEmpty())
        setText(strName + QLatin1Char(' '));
    else
        setText(text().left(m_arrMarkers.last()->end() + 1) + strName);
    remember();
    trace("slot_CompleterActivated");
}

void CMarkersLineEdit::slot_PositionEditChanded(int, int)
{
    m_bLayoutDirty = true;
}

void CMarkersLineEdit::slot_MarkerClicked()
{
    if (auto* pMarker = qobject_cast<CMarker*>(sender()))
        setCursorPosition(pMarker->start());
}

void CMarkersLineEdit::slot_MarkerEdited() {}

void CMarkersLineEdit::slot_MarkerChanged(QString) {}

void CMarkersLineEdit::slot_SelectionChanged() {}

void CMarkersLineEdit::slot_MarkerIdxChanged()
{
    emit signal_MarkersIdxChanged();
}

void CMarkersLineEdit::slot_TextChanged(const QString& strNewText)
{
    // The change measured against the last handled text: old [nFrom, nOldEnd) became new [nFrom, nNewEnd).
    // The common start is bounded by the cursor before and after, so that text equal to a marker's spaces
    // does not hide where the edit was.
    const QString& strOld = m_strLastText;
    // strOld refers to m_strLastText itself, so that member must not be assigned before the
    // comparison is finished.
    const int nOldLength = int(strOld.length());
    const int nNewLength = int(strNewText.length());
    // Marker names begin with spaces, which makes this bound matter. With a marker at 2..12, a
    // space typed at 2 gives a limit of 2 and the marker moves to 3..13. Without the limit the
    // common start would run on to 5, inside the marker, and the marker would be removed.
    const int nLimit = std::min({nOldLength, nNewLength, m_iLastCursor, cursorPosition()});
    int nFrom = 0;
    while (nFrom < nLimit && strOld[nFrom] == strNewText[nFrom])
        ++nFrom;
    int nSuffix = 0;
    // The common end stops where the common start begins, so in repeated characters the two never
    // overlap.
    while (nSuffix < std::min(nOldLength, nNewLength) - nFrom &&
           strOld[nOldLength - 1 - nSuffix] == strNewText[nNewLength - 1 - nSuffix])
        ++nSuffix;
    const int nOldEnd = nOldLength - nSuffix;
    const int nNewEnd = nNewLength - nSuffix;
    // Typing one character at 1 before a marker at 2..12 gives nFrom = nOldEnd = 1, nNewEnd = 2
    // and d = 1, so the marker moves to 3..13. An insertion exactly at a marker's start moves it
    // as well.
    const int d = nNewLength - nOldLength;

    // Markers after the change move with it.
    for (CMarker* pMarker : m_arrMarkers)
        if (pMarker->start() >= nOldEnd && (nOldEnd > nFrom || pMarker->start() >= nFrom))
            pMarker->setRange(pMarker->start() + d, pMarker->end() + d);

    // A marker whose characters the change touched goes whole, its remaining characters too.
    QString strText = strNewText;
    int nCursor = cursorPosition();
    bool bRewrite = false;
    // Runs from the last marker to the first, so removing one does not disturb the indexes or
    // ranges still to be looked at.
    for (int i = int(m_arrMarkers.size()) - 1; i >= 0; --i)
    {
        CMarker* pMarker = m_arrMarkers[i];
        const int s = pMarker->start(), e = pMarker->end();
        // A deletion or replacement touches a marker when the two overlap. A pure insertion
        // touches it only strictly inside; at either edge the marker stays.
        const bool bTouched = nOldEnd > nFrom ? (s < nOldEnd && e > nFrom) : (s < nFrom && nFrom < e);
        if (!bTouched)
            continue;
        // Its characters after the change, then before it, in the new text.
        const int nAfter = std::max(e - std::max(nOldEnd, s), 0);
        const int nAfterStart = nNewEnd + std::max(s - nOldEnd, 0);
        const int nBefore = std::max(std::min(e, nFrom) - s, 0);
        // The rear part goes first, so that the index of the front part stays valid. Deleting
        // character 5 of a marker at 2..12 leaves 6 characters from 5 on and 3 from 2 on; both are
        // removed here. Text typed inside a marker is not part of either piece and survives.
        strText.remove(nAfterStart, nAfter);
        // The cursor moves back by the removed characters that lay before it, but no further than
        // where the removal began.
        if (nCursor > nAfterStart)
            nCursor -= std::min(nCursor - nAfterStart, nAfter);
        strText.remove(s, nBefore);
        if (nCursor > s)
            nCursor -= std::min(nCursor - s, nBefore);
        const int nGone = nAfter + nBefore;
        // These markers have already moved by d, so only the characters removed here are
        // subtracted.
        for (int j = i + 1; j < m_arrMarkers.size(); ++j)
            m_arrMarkers[j]->setRange(m_arrMarkers[j]->start() - nGone, m_arrMarkers[j]->end() - nGone);
        m_arrMarkers.removeAt(i);
        pMarker->hide();
        pMarker->setParent(nullptr);
        pMarker->deleteLater();
        bRewrite = true;
    }
    m_bLayoutDirty = true;
    // The text is rewritten only when a marker went, because setText clears the undo history,
    // which ordinary typing should keep.
    if (bRewrite)
    {
        setText(strText);
        setCursorPosition(nCursor);
    }
    m_strLastText = text();
    m_iLastCursor = cursorPosition();
}

void CMarkersLineEdit::slot_CursorPosChanged(int, int nNew)
{
    m_iLastCursor = nNew;
    for (const CMarker* pMarker : m_arrMarkers)
    {
        if (pMarker->start() <= nNew && nNew <= pMarker->end())
        {
            // Never inside a marker: to its nearer edge, a tie to its start.
            if (nNew != pMarker->start() && nNew != pMarker->end())
            {
                // For a marker at 2..12, cursor 7 is 5 from both edges and goes to 2, while 8 goes
                // to 12. The correction calls this slot again with an edge position, which needs
                // no further move.
                const bool bToEnd = pMarker->end() - nNew < nNew - pMarker->start();
                if (hasSelectedText())
                {
                    // Keep the selection's anchor, move only its moving end.
                    const int nAnchor = selectionStart() == nNew ? selectionEnd() : selectionStart();
                    const int nTarget = bToEnd ? pMarker->end() : pMarker->start();
                    // The length may be negative: anchor 15 and target 12 give -3, which leaves
                    // the moving end on the left.
                    setSelection(nAnchor, nTarget - nAnchor);
                }
                else
                    setCursorPosition(bToEnd ? pMarker->end() : pMarker->start());
            }
            return;
        }
    }
}

// Gives the place where a dropped marker may go without splitting another. For 2..12 the middle is
// 7: positions 3 to 6 give 2, and 7 to 11 give 12. Unlike the cursor rule, the exact middle goes
// to the end.
int CMarkersLineEdit::dropPosition(int nPos) const
{
    for (const CMarker* pMarker : m_arrMarkers)
    {
        const int nMiddle = pMarker->start() + (pMarker->end() - pMarker->start()) / 2;
        if (pMarker->start() < nPos && nPos < nMiddle)
            return pMarker->start();
    }
    for (const CMarker* pMarker : m_arrMarkers)
    {
        const int nMiddle = pMarker->start() + (pMarker->end() - pMarker->start()) / 2;
        if (nMiddle <= nPos && nPos < pMarker->end())
            return pMarker->end();
    }
    return nPos;
}

// Selects the plain text around the cursor up to the nearest marker on each side. With markers at
// 0..10 and 11..19 and the cursor at 10, only character 10 is selected. If markers touch the
// cursor on both sides, the selection is left as it was.
void CMarkersLineEdit::selectLiteralRun()
{
    const int nPos = cursorPosition();
    const int nLength = int(text().length());
    const auto endsAt = [this](int p)
    {
        return std::any_of(m_arrMarkers.begin(), m_arrMarkers.end(),
                           [p](const CMarker* m) { return m->start() < p && p <= m->end(); });
    };
    const auto startsAt = [this](int p)
    {
        return std::any_of(m_arrMarkers.begin(), m_arrMarkers.end(),
                           [p](const CMarker* m) { return m->start() <= p && p < m->end(); });
    };
    int nLeft = nPos;
    while (nLeft > 0 && !endsAt(nLeft))
        --nLeft;
    int nRight = nPos;
    while (nRight < nLength && !startsAt(nRight))
        ++nRight;
    if (nLeft != nRight)
        setSelection(nLeft, nRight - nLeft);
}

void CMarkersLineEdit::dropMarkersIn(int nFrom, int nTo)
{
    // Widens a selection to whole markers, so that an edit of it takes markers whole.
    int nLeft = nFrom, nRight = nTo;
    for (const CMarker* pMarker : m_arrMarkers)
        if (pMarker->start() < nRight && pMarker->end() > nLeft)
        {
            // Removes nothing itself. A selection 5..14 over a marker at 2..12 becomes 2..14. One
            // pass is enough because markers do not overlap.
            nLeft = std::min(nLeft, pMarker->start());
            nRight = std::max(nRight, pMarker->end());
        }
    if (nLeft != nFrom || nRight != nTo)
    {
        // The cursor's side tells which way the selection was made; the widened one keeps that
        // direction.
        const bool bForward = cursorPosition() == nTo;
        if (bForward)
            setSelection(nLeft, nRight - nLeft);
        else
            setSelection(nRight, nLeft - nRight);
    }
    // The edit that follows is compared from this cursor position.
    m_iLastCursor = cursorPosition();
}

void CMarkersLineEdit::mousePressEvent(QMouseEvent* pEvent)
{
    QLineEdit::mousePressEvent(pEvent);
}

void CMarkersLineEdit::mouseDoubleClickEvent(QMouseEvent*)
{
    selectLiteralRun();
}

void CMarkersLineEdit::keyPressEvent(QKeyEvent* pEvent)
{
    const int nPos = cursorPosition();
    const int nLength = int(text().length());
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    switch (pEvent->key())
    {
    case Qt::Key_Left:
        // A marker is crossed in one step, as if it were a single character; Right does the same
        // in the other direction.
        if (!(modifiers & Qt::ShiftModifier))
            for (const CMarker* pMarker : m_arrMarkers)
                if (pMarker->start() < nPos && nPos <= pMarker->end())
                {
                    setCursorPosition(pMarker->start());
                    return;
                }
        break;
    case Qt::Key_Right:
        if (!(modifiers & Qt::ShiftModifier))
            for (const CMarker* pMarker : m_arrMarkers)
                if (pMarker->start() <= nPos && nPos < pMarker->end())
                {
                    setCursorPosition(pMarker->end());
                    return;
                }
        break;
    case Qt::Key_Home:
        if (modifiers & Qt::ShiftModifier)
        {
            int p = nPos;
            // Stops at the end of the nearest marker on the left, or at the start of the text. The
            // event ends here even when there is nothing to select, so the base class cannot
            // select across markers.
            while (p > 0 && !std::any_of(m_arrMarkers.begin(), m_arrMarkers.end(),
                                         [p](const CMarker* m) { return m->start() < p && p <= m->end(); }))
                --p;
            if (p != nPos)
                setSelection(nPos, p - nPos);
            return;
        }
        break;
    case Qt::Key_End:
        if (modifiers & Qt::ShiftModifier)
        {
            int p = nPos;
            while (p < nLength && !std::any_of(m_arrMarkers.begin(), m_arrMarkers.end(),
                                               [p](const CMarker* m) { return m->start() <= p && p < m->end(); }))
                ++p;
            if (p != nPos)
                setSelection(nPos, p - nPos);
            return;
        }
        break;
    case Qt::Key_A:
        if (modifiers & Qt::ControlModifier)
        {
            selectLiteralRun();
            return;
        }
        break;
    case Qt::Key_Backspace:
        if (!hasSelectedText())
        {
            // With the cursor right behind a marker the whole marker goes at once. A selection is
            // left to the general path below, which widens it first.
            for (int i = 0; i < m_arrMarkers.size(); ++i)
                if (m_arrMarkers[i]->start() < nPos && nPos <= m_arrMarkers[i]->end())
                {
                    removeMarker(i);
                    return;
                }
        }
        break;
    case Qt::Key_Delete:
        if (!hasSelectedText())
        {
            for (int i = 0; i < m_arrMarkers.size(); ++i)
                if (m_arrMarkers[i]->start() <= nPos && nPos < m_arrMarkers[i]->end())
                {
                    removeMarker(i);
                    return;
                }
        }
        break;
    default:
        break;
    }
    // Done before the base class acts on the key, so that typing over or deleting a selection
    // takes markers whole.
    if (hasSelectedText())
        dropMarkersIn(selectionStart(), selectionEnd());
    QLineEdit::keyPressEvent(pEvent);
}

void CMarkersLineEdit::focusInEvent(QFocusEvent* pEvent)
{
    m_bCompleterShown = false;
    QLineEdit::focusInEvent(pEvent);
    if (completer())
    {
        // QLineEdit connects the completer again each time it gets the focus, so the replacement
        // has to be repeated, and only after the base call.
        VERIFY(g_disconnect(completer(), nullptr, this, nullptr));
        VERIFY(g_connect(completer(), SIGNAL(activated(QString)), this, SLOT(slot_CompleterActivated(QString))));
    }
}

void CMarkersLineEdit::focusOutEvent(QFocusEvent* pEvent)
{
    QLineEdit::focusOutEvent(pEvent);
}

void CMarkersLineEdit::paintEvent(QPaintEvent* pEvent)
{
    QLineEdit::paintEvent(pEvent);
    if (!m_bLayoutDirty)
        return;
    QList<int> starts;
    for (const CMarker* pMarker : m_arrMarkers)
        starts << pMarker->start();
    // Character positions are worked out from where the cursor is drawn now, so horizontal
    // scrolling is taken into account. The result holds one x per start, in the same order as the
    // markers.
    const QList<int> lefts = g_lineEditCharacterLefts(this, cursorRect().left(), starts);
    for (int i = 0; i < m_arrMarkers.size(); ++i)
        m_arrMarkers[i]->move(lefts[i], (height() - m_arrMarkers[i]->height()) / 2);
    // Asks for one more paint after the buttons have moved. The flag is cleared below, so that
    // paint returns early; otherwise the widget would repaint without end.
    update();
    m_bLayoutDirty = false;
}

void CMarkersLineEdit::contextMenuEvent(QContextMenuEvent* pEvent)
{
    // Replaces QLineEdit's standard menu, so that the menu's edit commands go through the slots
    // that keep the markers in step.
    m_pMenu->popup(pEvent->globalPos());
}

void CMarkersLineEdit::slot_MenuShow()
{
    m_pCut->setEnabled(hasSelectedText());
    m_pCopy->setEnabled(hasSelectedText());
    m_pUndo->setEnabled(isUndoAvailable());
    m_pRedo->setEnabled(isRedoAvailable());
    m_pPaste->setEnabled(true);
    m_pSelectAll->setEnabled(true);
}

void CMarkersLineEdit::slot_Undo()
{
    if (!isUndoAvailable())
        return;
    // The line edit's history knows nothing of markers: an undo that touches one takes it whole.
    undo();
    slot_TextChanged(text());
}

void CMarkersLineEdit::slot_Redo()
{
    if (!isRedoAvailable())
        return;
    redo();
    slot_TextChanged(text());
}

void CMarkersLineEdit::slot_Cut()
{
    if (!hasSelectedText())
        return;
    // The selection is widened before the cut, so the clipboard and the text both deal in whole
    // markers.
    dropMarkersIn(selectionStart(), selectionEnd());
    cut();
    slot_TextChanged(text());
}

void CMarkersLineEdit::slot_Copy()
{
    if (hasSelectedText())
        copy();
}

void CMarkersLineEdit::slot_Paste()
{
    if (hasSelectedText())
        dropMarkersIn(selectionStart(), selectionEnd());
    // Pasted characters are plain text, even when they were copied from a marker; no button is
    // made for them.
    paste();
    slot_TextChanged(text());
}

void CMarkersLineEdit::slot_SelectAll()
{
    selectLiteralRun();
}

void CMarkersLineEdit::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (pEvent->mimeData()->hasFormat(g_szMarkerFormat))
        pEvent->acceptProposedAction();
}

void CMarkersLineEdit::dragMoveEvent(QDragMoveEvent* pEvent)
{
    if (pEvent->mimeData()->hasFormat(g_szMarkerFormat))
    {
        // Lets the edit act as focused during the drag without taking the real focus away from
        // another widget.
        QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(this, &focus);
        // The text cursor shows where the marker would land, using the same rule as dropEvent.
        setCursorPosition(dropPosition(cursorPositionAt(pEvent->position().toPoint())));
        QLineEdit::dragMoveEvent(pEvent);
        pEvent->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(pEvent);
}

void CMarkersLineEdit::dropEvent(QDropEvent* pEvent)
{
    if (!pEvent->mimeData()->hasFormat(g_szMarkerFormat))
        return;
    QByteArray bytes = pEvent->mimeData()->data(g_szMarkerFormat);
    // Anything from a zero byte on is ignored, so a terminated string reads like a plain one.
    const qsizetype nZero = bytes.indexOf('\0');
    if (nZero >= 0)
        bytes.truncate(nZero);
    const QStringList parts = QString::fromUtf8(bytes).split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Only the six marker kinds the import and the upload know how to fill in.
    bool bNumber = false;
    // The data is "label,type": "Name,3" gives type 3. A label with a comma of its own makes three
    // parts and the drop is refused.
    const int nType = parts.size() == 2 ? parts[1].toInt(&bNumber) : -1;
    if (!bNumber || nType < 0 || nType > 5)
        return;
    const QString strName = g_markerName(parts[0]);
    QString strText = text();
    // setText would cut a text that is too long and leave the last range pointing past its end, so
    // the drop is refused before anything changes.
    if (maxLength() < strText.length() + strName.length())
        return;
    setCursorPosition(dropPosition(cursorPositionAt(pEvent->position().toPoint())));
    const int nAt = cursorPosition();
    CMarker* pMarker = makeMarker(strName, nAt, nType, 0);
    qsizetype nInsert = 0;
    // Counts the markers before the drop point, which is the new one's index in text order, and
    // moves the others right. Dropping 10 characters at 11 with markers at 0..10 and 11..19 puts
    // the new one at 11..21, index 1, and the second old one at 21..29.
    for (CMarker* p : m_arrMarkers)
    {
        if (p->start() < nAt)
            ++nInsert;
        else
            p->setRange(p->start() + int(strName.length()), p->end() + int(strName.length()));
    }
    m_arrMarkers.insert(nInsert, pMarker);
    m_bLayoutDirty = true;
    pMarker->show();
    strText.insert(nAt, strName);
    // The list is already complete here, because the cursor moves set off by setText are checked
    // against it.
    setText(strText);
    setCursorPosition(nAt + int(strName.length()));
    remember();
    pEvent->acceptProposedAction();
    emit signal_MarkersChanged(markers());
}

// ---------------------------------------------------------------------------------------------------------

CMarkerLabel::CMarkerLabel(QWidget* pParent) : QLabel(pParent)
{
    setCursor(Qt::PointingHandCursor);
}

void CMarkerLabel::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    auto* pData = new QMimeData;
    // The label's bare text is sent; the edit adds the spaces and arrow on the drop. The
    // markerType property must hold a number from 0 to 5, or the edit refuses the drop.
    pData->setData(g_szMarkerFormat, text().toUtf8() + ',' + g_wideToAnsi(property("markerType").toString()));
    auto* pDrag = new QDrag(this);
    // The drag object takes ownership of the data.
    pDrag->setMimeData(pData);
    pDrag->exec(Qt::CopyAction);
}
