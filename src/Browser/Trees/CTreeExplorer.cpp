/*
 * A folder tree, its row delegate and a guard for the name editor work together here. The view
 * asks the content provider for the desktop root, gives it to the model set up by the base class
 * and leaves measuring, painting and editing of rows to the delegate. The delegate reads names,
 * counts and levels through model roles, and ties a validator to each line edit it creates. The
 * validator follows the text changes of that editor and puts the last accepted name back when a
 * forbidden character arrives. Menu commands end in slots of the base view.
 */
#include "Trees/CTreeExplorer.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QToolTip>

#include "CGUIControls.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace TREE
{
// ---- CTreeExplorer ----

CTreeExplorer::CTreeExplorer(QWidget* pParent) : CTreeAbstractView_Gui(pParent)
{
    m_clrHovered = QColor(202, 224, 249);
    m_clrSelected = QColor(188, 217, 245);
    m_clrCurrent = QColor(202, 224, 249);
    FolderItemContainer folderRoot = CContentProvider::getInstance().rootFolders(COvideraDB::FT_DESKTOP);
    ASSERT(!folderRoot.isEmpty());
    VERIFY(initialize(folderRoot, true, CModel_Folder::DND_DROP));
    // The view and the delegate each get their own copy of this font. Rows are measured and drawn
    // with the delegate's copy, so calling setFont() on the view alone would not change their
    // text.
    const QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_102, QString()).value<QFont>();
    setFont(font);
    // A view does not own its delegate; this one is freed with the view because its constructor
    // makes the view its parent.
    setItemDelegate(new CTreeDelegate_Explorer(font, this));
}

int CTreeExplorer::folderType()
{
    return COvideraDB::FT_DESKTOP;
}

void CTreeExplorer::contextMenuEvent(QContextMenuEvent* pEvent)
{
    QMenu menu(this);
    menu.setTitle(tr("Проводник"));
    VERIFY(g_connect(menu.addAction(tr("Создать папку")), SIGNAL(triggered()), this, SLOT(slot_createFolder())));
    const FoldersList lstSelected = selectedFolders();
    if (!lstSelected.isEmpty())
    {
        menu.addSeparator();
        // Neither the desktop root, nor a pseudo-folder, nor a whole volume is renamed or deleted.
        bool bAnyDeletable = false;
        for (FolderItemContainer folder : lstSelected)
            bAnyDeletable = bAnyDeletable || folder.getIface()->canDelete();
        FolderItemContainer first = lstSelected.first();
        // Renaming needs exactly one deletable folder, deleting at least one: with a volume and an
        // ordinary folder selected together, only the delete command appears.
        if (lstSelected.size() == 1 && first.getIface()->canDelete())
            VERIFY(
                g_connect(menu.addAction(tr("Переименовать папку")), SIGNAL(triggered()), this, SLOT(slot_rename())));
        if (bAnyDeletable)
            VERIFY(
                g_connect(menu.addAction(tr("Удалить папку")), SIGNAL(triggered()), this, SLOT(slot_deleteFolders())));
    }
    menu.exec(pEvent->globalPos());
}

void CTreeExplorer::slot_createFolder()
{
    slot_addNewItem();
}

// ---- CFSFolderNameValidator ----

CFSFolderNameValidator::CFSFolderNameValidator(QLineEdit* pParent) : QObject(pParent)
{
    // textChanged, unlike textEdited, is also emitted for setText(). The slot relies on this to
    // see both the editor's first fill and its own restored text.
    VERIFY(g_connect(pParent, SIGNAL(textChanged(QString)), this, SLOT(slot_newName(QString))));
}

// The spaces only separate the characters for reading and are not forbidden themselves. The list
// must stay in step with the expression in slot_newName(), which does the real check.
QString CFSFolderNameValidator::forbiddenText()
{
    return QStringLiteral(" \\ / : * ? \" < > |");
}

void CFSFolderNameValidator::slot_newName(const QString& strText)
{
    // sender() is null when the slot is called directly, so it has an effect only through the
    // signal of a line edit.
    auto* pEdit = qobject_cast<QLineEdit*>(sender());
    if (!pEdit)
        return;
    // The first change is the editor filling itself with the folder's name.
    if (m_bFirstChange)
    {
        // Taken without a check: this is the text an early rejected keystroke falls back to.
        m_strLastValid = strText;
        m_bFirstChange = false;
        return;
    }
    // The four backslashes of the literal reach the expression as two, which match one backslash.
    static const QRegularExpression s_forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    if (!strText.contains(s_forbidden))
    {
        QToolTip::hideText();
        m_strLastValid = strText;
        return;
    }
    // Read before setText(), which moves the cursor to the end. The position counts in the
    // rejected text: after "*" is typed behind "abc" it is 4, beyond the restored text, and the
    // cursor stays at the end.
    const int nCursor = pEdit->cursorPosition();
    // Emits textChanged again, which passes above with the valid text.
    pEdit->setText(m_strLastValid);
    pEdit->setCursorPosition(nCursor);
    // pos() is relative to the parent, so the parent does the mapping to the screen; an editor
    // without one maps its own corner.
    const QPoint anchor =
        pEdit->parentWidget() ? pEdit->parentWidget()->mapToGlobal(pEdit->pos()) : pEdit->mapToGlobal(QPoint(0, 0));
    // Must come after setText(): the nested call accepts the restored text and hides the tool tip.
    QToolTip::showText(anchor, tr("Имя не должно содержать следующих знаков:") + QLatin1Char('\n') + forbiddenText(),
                       pEdit->window());
}
} // namespace TREE

// ---- CTreeDelegate_Explorer ----

CTreeDelegate_Explorer::CTreeDelegate_Explorer(QFont font, TREE::CTreeExplorer* pView)
    : QStyledItemDelegate(pView), m_font(font), m_pView(pView)
{
}

namespace
{
// Bound on the width cache. On reaching it the whole table is dropped and fills again as rows are
// measured.
constexpr qsizetype c_nTextWidthsKept = 20000;
} // namespace

QSize CTreeDelegate_Explorer::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const
{
    if (!m_pView)
    {
        ASSERT(m_pView);
        return QSize(0, 0);
    }
    QString strText = index.data(TREE_MODEL_NAME_ROLE).toString();
    const int nCount = index.data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt();
    // The two letters stand for the gap between the name and the count.
    if (nCount != 0)
        strText += QStringLiteral("WW(%1)").arg(nCount);
    // The key is the complete text with its count, so a renamed folder or a new count is measured
    // afresh and old entries never need correcting. This holds because the delegate's font does
    // not change.
    auto it = m_hashTextWidths.constFind(strText);
    if (it == m_hashTextWidths.constEnd())
    {
        // Clearing invalidates the iterator, which is harmless only because the insertion below
        // assigns it anew.
        if (m_hashTextWidths.size() >= c_nTextWidthsKept)
            m_hashTextWidths.clear();
        it = m_hashTextWidths.insert(strText, QFontMetrics(m_font).boundingRect(strText).width());
    }
    // With a viewport of 300, an indentation of 20 and level 2, 260 pixels are available: a text
    // of 100 wants 115 and gets 260, a text of 280 gets 295.
    const int nWanted = it.value() + 15;
    const int nAvailable =
        m_pView->viewport()->width() - m_pView->indentation() * index.data(TREE_MODEL_LEVEL_ROLE).toInt();
    return QSize(qMax(nWanted, nAvailable), 17);
}

void CTreeDelegate_Explorer::paint(QPainter* pPainter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Fills the copy with the icon and other data of the index; the option passed in is const and
    // lacks them.
    initStyleOption(&opt, index);
    if (!qobject_cast<const TREE::CModel_Folder*>(index.model()) || !m_pView)
    {
        ASSERT(0);
        return;
    }
    QRect rect = opt.rect.adjusted(0, 0, -6, 0);
    const bool bSelected = m_pView->selectionModel() && m_pView->selectionModel()->isSelected(index);
    if (!opt.icon.isNull())
    {
        const QIcon::Mode eMode = !(opt.state & QStyle::State_Enabled)   ? QIcon::Disabled
                                  : (opt.state & QStyle::State_Selected) ? QIcon::Selected
                                                                         : QIcon::Normal;
        const QIcon::State eState = (opt.state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        const int nSide = rect.height();
        opt.icon.paint(pPainter, QRect(rect.topLeft(), QSize(nSide, nSide)), opt.decorationAlignment, eMode, eState);
        rect.setLeft(rect.left() + nSide + 4);
    }
    const QColor clrName = bSelected ? QColor(0, 84, 143) : QColor(0, 0, 0);
    const QColor clrCount = bSelected ? QColor(89, 173, 228) : QColor(144, 144, 144);
    const QString strName = index.data(TREE_MODEL_NAME_ROLE).toString();
    // A nameless row keeps its icon but shows no count either.
    if (strName.isEmpty())
        return;
    const int nCount = index.data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt();
    QPixmap pixCount;
    // Rendered before the name because its width limits the name's. With a count of 0 the pixmap
    // stays null, its width is 0 and the name gets all the room.
    if (nCount != 0)
        pixCount = g_getTextPixmap(0, QStringLiteral(" (%1)").arg(nCount), m_font, Qt::ElideNone, clrCount,
                                   Qt::transparent, 3, Qt::AlignCenter);
    // For a row 200 wide and 17 high with an icon, the text starts at 24 and is 164 wide; a count
    // of 30 leaves the name at most 134.
    const QRect text = rect.adjusted(3, 0, -6, 0);
    // The name gives way to the count: a long name is cut, the count never.
    const QPixmap pixName = g_getTextPixmap(qMax(0, text.width() - pixCount.width()), strName, m_font, Qt::ElideRight,
                                            clrName, Qt::transparent, 3, Qt::AlignCenter);
    pPainter->drawPixmap(text.topLeft(), pixName);
    if (!pixCount.isNull())
        pPainter->drawPixmap(QPoint(text.left() + pixName.width(), text.top()), pixCount);
}

QWidget* CTreeDelegate_Explorer::createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QWidget* pEditor = QStyledItemDelegate::createEditor(pParent, option, index);
    if (!pEditor)
        return nullptr;
    pEditor->setStyleSheet(
        QStringLiteral("QLineEdit{border: 1px solid lightGray; background-color: white; font: 13px Arial;}"));
    // Attached before the view loads the name into the editor, so that the first change the
    // validator sees is that fill and not a keystroke.
    if (auto* pLine = qobject_cast<QLineEdit*>(pEditor))
        new TREE::CFSFolderNameValidator(pLine);
    return pEditor;
}
