/*
 * A flat list of tags is shown here, narrowed by a filter line that lives elsewhere in the same
 * window. The filter text is stored in the model under the root index; the delegate reads it back
 * there to mark matches, and the hint reads it to choose its wording. Changing the filter reloads
 * the rows, so the selection from before filtering is kept aside and added again after later
 * changes. The hint is judged anew after item updates and before each paint. Down in the filter
 * line and Up on the top row pass the keyboard focus between line and tree.
 */
#include "Trees/CTreeTags.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CGUIControls.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace
{
// This folder type also serves as the id of the favourites row; the menu and the delegate
// recognise the row by comparing folder ids with it.
constexpr quint64 c_nFavorites = COvideraDB::FT_FAVORITES;
constexpr int c_nRowHeight = 18;
const QColor c_clrMatch(255, 140, 3);

// A free function has no tr() of its own, so it borrows the one of CTreeTags and the text is
// looked up in that class's translation context.
QString hintText()
{
    return TREE::CTreeTags::tr("Вы можете отметить фотографии, присвоив им различные метки. После этого вы сможете "
                               "легко найти все фотографии с определенной меткой, кликнув по ней в списке Метки в "
                               "главном окне программы.");
}

QString nothingFoundText()
{
    return TREE::CTreeTags::tr("Ничего не найдено");
}

QPixmap textPixmap(int nMaxWidth, const QString& strText, const QFont& font, Qt::TextElideMode eMode,
                   const QColor& colour)
{
    return g_getTextPixmap(nMaxWidth, strText, font, eMode, colour, Qt::transparent, 3, Qt::AlignCenter);
}

// Draws one part of a marked name from the running rectangle on, then moves the rectangle past it.
void drawRunningText(QPainter* pPainter, QRect& rcRun, const QString& strText, int nRight)
{
    const int nFlags = Qt::AlignLeft | Qt::AlignVCenter;
    // Measured with the painter's current font, so a part drawn in bold is also measured in bold.
    rcRun = pPainter->fontMetrics().boundingRect(rcRun, nFlags, strText);
    pPainter->drawText(rcRun, nFlags, strText);
    // QRect::right() is the last pixel inside. A part at 10 that is 30 wide ends at 39 and the
    // next starts at 41, one pixel apart. The right edge is then set again because measuring
    // shrank the rectangle to the text.
    rcRun.setLeft(rcRun.right() + 2);
    rcRun.setRight(nRight);
}
} // namespace

namespace TREE
{
CTreeTags::CTreeTags(QWidget* pParent) : CTreeAbstractView_Gui(pParent)
{
    m_clrHovered = QColor(244, 228, 190);
    m_clrSelected = QColor(241, 217, 170);
    m_clrCurrent = QColor(244, 228, 190);

    FolderItemContainer folderRoot = CContentProvider::getInstance().rootFolders(COvideraDB::FT_KEYWORDS);
    ASSERT(!folderRoot.isEmpty());
    VERIFY(initialize(folderRoot, false, CModel_Folder::DND_DROP));

    // The form makes the filter line before the tree, so it is there to be found.
    m_pTagSearcher = window()->findChild<QLineEdit*>(QStringLiteral("lineEdit_treeTag_filter"));
    // The search starts at window(), so the parent must already sit in the window that holds the
    // line. Without the line only the exchange of focus is lost: the pointer is tested wherever it
    // is used.
    ASSERT(m_pTagSearcher);
    if (m_pTagSearcher)
        m_pTagSearcher->installEventFilter(this);

    m_font = CSettings::getInstance().value(CSettings::SETTING_FONT_102, QString()).value<QFont>();
    setFont(m_font);
    setItemDelegate(new CTreeDelegate_Tags(m_font, this));
    // The column follows the width of the viewport; a wider size hint from a long name does not
    // stretch it.
    header()->setSectionResizeMode(QHeaderView::Stretch);
    header()->setStretchLastSection(true);
    setIndentation(0);

    m_pStubLabel = new QLabel();
    m_pStubLabel->setText(hintText());
    // The hint leaves the top strip of the tree free.
    m_pStub = _makeHint(m_pStubLabel, QColor(102, 74, 26, 153), QMargins(10, 0, 10, 10), 18);
}

int CTreeTags::folderType()
{
    return COvideraDB::FT_KEYWORDS;
}

void CTreeTags::setSortType(QLM::SORTING_TYPE eSort)
{
    // Choosing the current order again costs no reload.
    if (eSort == m_eSortType)
        return;
    // Refused before the member is written, so a wrong order leaves both the stored order and the
    // list as they were.
    if (eSort != QLM::SORT_BY_NAME && eSort != QLM::SORT_BY_COUNT)
    {
        ASSERT(0);
        return;
    }
    m_eSortType = eSort;
    // Tags are not grouped: the model's sorting role stays as it is, the provider orders the list and
    // refreshes the tag root, which reloads its rows.
    CContentProvider::getInstance().setRootSelection(int(eSort), COvideraDB::FT_KEYWORDS);
}

void CTreeTags::slot_filterChanged(QString str)
{
    CModel_Folder* pModel = model();
    if (!pModel)
        return;
    // Read before setData() replaces it, since the old text tells which step this is. From "" to
    // "a" the selection is saved and nothing is added back; from "a" to "ab" the saved tags still
    // listed are selected again; from "ab" to "" they are selected once more and the saved list is
    // dropped.
    const QString strPrevious = pModel->data(QModelIndex(), TREE_MODEL_FILTER_ROLE).toString();
    if (strPrevious.isEmpty())
        m_listSelectionBeforeFilter = selectedFolders();
    // The root reloads its children at once: the rows are in line with the filter when setData returns.
    VERIFY(pModel->setData(QModelIndex(), QVariant(str), TREE_MODEL_FILTER_ROLE));
    if (!strPrevious.isEmpty() && strPrevious != str)
    {
        // Added to the selection; a tag the filter hides is simply not found.
        for (const FolderItemContainer& folder : std::as_const(m_listSelectionBeforeFilter))
            selectFolder(folder, false, false, false);
    }
    // Only after the loop above: emptying the filter brings the hidden tags back, and that is when
    // the saved list is needed in full.
    if (str.isEmpty())
        m_listSelectionBeforeFilter.clear();
    QItemSelectionModel* pSelection = selectionModel();
    if (!pSelection)
    {
        ASSERT(pSelection);
        return;
    }
    // The rows may have moved with the filter. EnsureVisible scrolls no further than needed, so a
    // row already in sight stays where it is.
    const QModelIndexList lstSelected = pSelection->selectedIndexes();
    if (!lstSelected.isEmpty())
        scrollTo(lstSelected.first(), QAbstractItemView::EnsureVisible);
}

void CTreeTags::slot_itemUpdate(const QModelIndex& index)
{
    // The base goes first, so that the hint is judged by the rows as they stand after the update.
    CTreeAbstractView_Gui::slot_itemUpdate(index);
    _tryShowStub();
}

void CTreeTags::_tryShowStub()
{
    CModel_Folder* pModel = model();
    if (!pModel || !m_pStub || !m_pStubLabel)
        return;
    // One row without a filter shows the hint, one row with a filter is a match and hides it, and
    // no rows with a filter show the "nothing found" text.
    const bool bFilter = !pModel->data(QModelIndex(), TREE_MODEL_FILTER_ROLE).toString().isEmpty();
    const int nRows = pModel->rowCount(QModelIndex());
    // Without a filter the favourites row is always listed: alone it means there are no tags.
    const bool bContent = nRows > 1 || (nRows == 1 && bFilter);
    // Equality means that the hint is up over content or missing over none, so it is flipped.
    // isHidden() reports the hint's own flag; isVisible() would also be false while a parent is
    // hidden. The visibility is touched only on a difference because this runs in every paint and
    // a change asks for another.
    if (bContent == !m_pStub->isHidden())
        m_pStub->setVisible(!bContent);
    const QString strWanted = bFilter ? nothingFoundText() : hintText();
    // The shown text itself records the current mode, so alignment and text are set only when the
    // mode changes and painting does not trigger itself again.
    if (m_pStubLabel->text() != strWanted)
    {
        m_pStubLabel->setAlignment(bFilter ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
        m_pStubLabel->setText(strWanted);
    }
}

bool CTreeTags::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (!pEvent)
        return false;
    if (m_pTagSearcher && pObject == m_pTagSearcher)
    {
        if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Down)
        {
            // By Tab: the base view then counts the keyboard as in use and bands the current row.
            setFocus(Qt::TabFocusReason);
            CModel_Folder* pModel = model();
            if (!pModel)
                return false;
            // NoUpdate moves the current row without touching the selection, so stepping into the
            // list does not drop the chosen tags.
            selectionModel()->setCurrentIndex(pModel->index(0, 0, QModelIndex()), QItemSelectionModel::NoUpdate);
        }
        // The line handles the key as well.
        return false;
    }
    if (m_pStubLabel && pObject == m_pStubLabel)
    {
        if (pEvent->type() == QEvent::KeyPress)
        {
            ASSERT(0);
            return false;
        }
        // Returning false leaves all other events to the label.
        if (pEvent->type() != QEvent::ContextMenu)
            return false;
        auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
        // The label's event holds a position in label coordinates, so a new one is made with the
        // position mapped into the tree. The tree's own menu code then serves both, and returning
        // true keeps the label from handling the request as well.
        QContextMenuEvent event(pMenuEvent->reason(), mapFromGlobal(pMenuEvent->globalPos()), pMenuEvent->globalPos(),
                                pMenuEvent->modifiers());
        contextMenuEvent(&event);
        return true;
    }
    return CTreeAbstractView_Gui::eventFilter(pObject, pEvent);
}

void CTreeTags::keyPressEvent(QKeyEvent* pEvent)
{
    // The base goes first because its verdict is needed: a key it leaves unaccepted did not move
    // the current row.
    CTreeAbstractView_Gui::keyPressEvent(pEvent);
    // Up with no row above the current one goes back to the filter line.
    if (m_pTagSearcher && pEvent && !pEvent->isAccepted() && pEvent->key() == Qt::Key_Up)
        m_pTagSearcher->setFocus(Qt::TabFocusReason);
}

void CTreeTags::paintEvent(QPaintEvent* pEvent)
{
    // Checked here too, so that a change of rows or filter that leads to a repaint is noticed even
    // without slot_itemUpdate().
    _tryShowStub();
    CTreeAbstractView_Gui::paintEvent(pEvent);
}

void CTreeTags::contextMenuEvent(QContextMenuEvent* pEvent)
{
    const FoldersList lstSelected = selectedFolders();
    bool bFavorites = false;
    for (const FolderItemContainer& folder : lstSelected)
        bFavorites = bFavorites || folder->id() == c_nFavorites;
    // No menu for an empty selection or the favourites alone. One tag offers both commands, three
    // tags offer only deletion.
    if (lstSelected.isEmpty() || (lstSelected.size() == 1 && bFavorites))
        return;
    QMenu menu(this);
    menu.setTitle(tr("Метки"));
    menu.addSeparator();
    if (lstSelected.size() == 1 && !bFavorites)
        menu.addAction(tr("Переименовать метку"), QKeySequence(), this, SLOT(slot_rename()));
    if (!bFavorites)
        menu.addAction(tr("Удалить метку"), QKeySequence(), this, SLOT(slot_deleteFolders()));
    // Favourites among several tags leave only the separator: no menu.
    if (!menu.isEmpty())
        menu.exec(pEvent->globalPos());
}

// Draws nothing: tags have no levels, and with the indentation of 0 set in the constructor a row
// has no branch area.
void CTreeTags::drawBranches(QPainter* /*pPainter*/, const QRect& /*rect*/, const QModelIndex& /*index*/) const {}
} // namespace TREE

// ---- CTreeDelegate_Tags ----

CTreeDelegate_Tags::CTreeDelegate_Tags(QFont font, TREE::CTreeTags* pView)
    : QStyledItemDelegate(pView), m_font(font), m_pView(pView)
{
}

QSize CTreeDelegate_Tags::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const
{
    if (!m_pView)
    {
        ASSERT(m_pView);
        return QSize(0, 0);
    }
    // The 16 pixels are the side margins of paint(), 6 and 2 on each side. A text of 150 wants 166
    // and still gets 200 in a viewport of that width.
    const int nWanted = QFontMetrics(m_font).boundingRect(index.data(Qt::DisplayRole).toString()).width() + 16;
    return QSize(qMax(m_pView->viewport()->width(), nWanted), c_nRowHeight);
}

void CTreeDelegate_Tags::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row under edit is left unpainted, so its old name does not show around the editor.
    if (!pPainter || !pPainter->isActive() || (m_pView && m_pView->isEditing(index)))
        return;
    // The roles read below belong to this model class; an index from another model, such as a
    // proxy, is refused.
    if (!qobject_cast<const TREE::CModel_Folder*>(index.model()))
    {
        ASSERT(0);
        return;
    }
    // The side margins of the row; the text keeps 2 more pixels on every side, which centres the 13-pixel
    // font in the 18-pixel row.
    const QRect rcRow = option.rect.adjusted(6, 0, -6, 0);
    const QRect rcText = rcRow.adjusted(2, 2, -2, -2);
    const bool bSelected = m_pView && m_pView->selectionModel() && m_pView->selectionModel()->isSelected(index);
    const bool bFavorites = index.data(TREE_MODEL_FOLDER_ID_ROLE).toULongLong() == c_nFavorites;

    QColor clrName = bSelected ? QColor(0, 84, 143) : QColor(0, 0, 0);
    QColor clrCount = bSelected ? QColor(89, 173, 228) : QColor(144, 144, 144);
    // Set after the selection colours and over them: the favourites row keeps its reds when
    // selected, and only its heart picture changes.
    if (bFavorites)
    {
        clrName = QColor(123, 0, 0);
        clrCount = QColor(231, 156, 146);
    }
    const QString strName = index.data(TREE_MODEL_NAME_ROLE).toString();
    if (strName.isEmpty())
        return;
    // A tag without pictures shows " (0)", whereas the folder tree leaves a zero count out.
    const QString strCount = QStringLiteral(" (%1)").arg(index.data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt());
    const QPixmap pixCount = textPixmap(0, strCount, m_font, Qt::ElideNone, clrCount);
    // The invalid index stands for the root, so every row reads the one filter of the whole tree.
    const QString strFilter = index.model()->data(QModelIndex(), TREE_MODEL_FILTER_ROLE).toString();

    // All early returns lie above this call, which keeps it paired with the restore() at the end;
    // the view's later drawing gets its pen and font back.
    pPainter->save();
    pPainter->setPen(clrName);
    pPainter->setFont(m_font);
    if (strFilter.isEmpty())
    {
        // A row 200 wide leaves 184 for the text; with a count of 30 the name is cut at 154.
        const QPixmap pixName = textPixmap(rcText.width() - pixCount.width(), strName, m_font, Qt::ElideRight, clrName);
        if (bFavorites)
        {
            const QPixmap pixHeart = CSettings::getInstance().pixmap(bSelected ? CSettings::IMG_THUMB_FAVOR_CHECKED
                                                                               : CSettings::IMG_THUMB_FAVOR_UN_CHECKED);
            // The picture reaches into the text margins, 4 pixels to the left and 2 up to the top
            // of the row. If it is 18 wide it ends 14 pixels right of the text edge, and the name
            // starts at 12, over its last 2 columns.
            pPainter->drawPixmap(rcText.left() - 4, rcText.top() - 2, pixHeart);
            pPainter->drawPixmap(rcText.left() + pixHeart.width() - 6, rcText.top(), pixName);
            pPainter->drawPixmap(rcText.left() + pixHeart.width() + pixName.width() - 6, rcText.top(), pixCount);
        }
        else
        {
            pPainter->drawPixmap(rcText.topLeft(), pixName);
            pPainter->drawPixmap(rcText.left() + pixName.width(), rcText.top(), pixCount);
        }
    }
    else
    {
        // The name split at every match, in the name's own letters; a marked name is never cut.
        const QStringList lstParts = strName.split(strFilter, Qt::KeepEmptyParts, Qt::CaseInsensitive);
        const int nFilterLength = int(strFilter.length());
        QRect rcRun = rcText;
        // Position in the original name, from which the matches are copied because split() drops
        // them. "Sea seal" with filter "sea" gives "", " " and "l": "Sea" is taken at 0, the space
        // moves the position to 4, "sea" is taken there and "l" ends at 8.
        int nPos = 0;
        for (int i = 0; i < lstParts.size(); ++i)
        {
            // A match lies before every part except the first. A name that starts with the filter
            // has an empty first part, so this holds there too.
            if (i > 0)
            {
                pPainter->save();
                QFont fontBold = pPainter->font();
                fontBold.setBold(true);
                pPainter->setFont(fontBold);
                pPainter->setPen(c_clrMatch);
                // The limit is the edge of the whole row, not of the text rectangle, so a long
                // marked name may run into the right margin.
                drawRunningText(pPainter, rcRun, strName.mid(nPos, nFilterLength), option.rect.right());
                nPos += nFilterLength;
                pPainter->restore();
            }
            drawRunningText(pPainter, rcRun, lstParts.at(i), option.rect.right());
            nPos += int(lstParts.at(i).length());
        }
        // The running rectangle now starts just behind the last part, so the count follows the
        // name however wide the bold matches made it.
        pPainter->drawPixmap(rcRun.left(), rcText.top(), pixCount);
    }
    pPainter->restore();
}

QWidget* CTreeDelegate_Tags::createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    // Tag names take any character.
    QWidget* pEditor = QStyledItemDelegate::createEditor(pParent, option, index);
    if (pEditor)
        pEditor->setStyleSheet(
            QStringLiteral("QLineEdit{border: 1px solid lightGray; background-color: white; font: 13px Arial;}"));
    return pEditor;
}

void CTreeDelegate_Tags::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (!editor)
    {
        ASSERT(editor);
        return;
    }
    QRect geometry = editor->geometry();
    // The same 6 and 2 pixels as the left margins in paint(), which starts the editor where the
    // painted name starts. setLeft() keeps the right edge, so the editor becomes 8 pixels
    // narrower.
    geometry.setLeft(geometry.left() + 8);
    editor->setGeometry(geometry);
}
