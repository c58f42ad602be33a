/*
 * Keeps the choice of print size as typed list rows: ROLE_TYPE tells what a row is, ROLE_SIZE
 * holds its millimetres. init builds the rows the other methods expect. A changed selection, made
 * by the user or by code, runs slot_selectionChanged, which opens or closes the inline editor and
 * announces the size. The last row is the editor row and the one before it the whole sheet; the
 * code finds both by counting back from the end, so new rows go in above them. The delegate passes
 * painting back to the list, which keeps the delete buttons and the editor over their rows.
 */
#include "CImageSizes_ListView.h"

#include <QDataStream>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHoverEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>

#include "CAnimatedButtons.h"
#include "CCmdManager.h"
#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_CImageSizes_ListView_UserDefiner.h"

namespace PRINT
{
namespace
{
// A saved list never holds more than the fixed rows, the user's sizes and the selection: a count beyond
// this is garbage, and the sizes are read one by one anyway, never pre-allocated.
constexpr quint32 c_nMaxSavedSizes = 10000;
// What the editor can make (1 to 120 cm) and the two special rows' sizes bound a saved size.
bool isSavedSize(const QSize& size)
{
    // Heights of -1 and -2 have to pass: a selected whole sheet is saved as 0 x -1, and the editor
    // row is created with 0 x -2.
    return size.width() >= 0 && size.width() <= 1200 && size.height() >= -2 && size.height() <= 1200;
}

// An empty variant gives null, which is how a row without an editor or a button looks to the
// callers.
QWidget* widgetOf(const QVariant& value)
{
    return value.value<QWidget*>();
}
} // namespace

// ---- CImageSizes_Delegate ----

CImageSizes_Delegate::CImageSizes_Delegate(CImageSizes_ListView* pList) : QStyledItemDelegate(pList), m_pList(pList)
{
    ASSERT(pList); // parent
}

// Painting also moves child widgets: item_paint puts the row's delete button or the open editor in
// place.
void CImageSizes_Delegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_pList)
        m_pList->item_paint(pPainter, option, index);
}

QSize CImageSizes_Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return m_pList ? m_pList->item_sizeHint(option, index) : QSize();
}

// Reached through openPersistentEditor in slot_selectionChanged.
QWidget* CImageSizes_Delegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    return m_pList ? m_pList->item_createEditor(pParent, option, index) : nullptr;
}

// ---- CImageSizes_ListView ----

CImageSizes_ListView::CImageSizes_ListView(QWidget* pParent)
    : QListWidget(pParent), m_font(QStringLiteral("Arial"), 8, QFont::Normal)
{
    // Asks Qt for the hover events from which event() tracks the row under the mouse.
    setAttribute(Qt::WA_Hover);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // slot_selectionChanged and writeSettings count on at most one selected row.
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// The stream holds a count, then a width and a height for each size. An empty stream gives an
// empty list, which init takes as nothing saved.
QList<QSize> CImageSizes_ListView::readSizes(QDataStream& stream)
{
    QList<QSize> lst;
    quint32 nCount = 0;
    stream >> nCount;
    if (stream.status() != QDataStream::Ok)
        return lst;
    nCount = std::min(nCount, c_nMaxSavedSizes);
    for (quint32 i = 0; i < nCount; ++i)
    {
        qint32 w = 0, h = 0;
        stream >> w >> h;
        const QSize size(w, h);
        if (stream.status() != QDataStream::Ok || !isSavedSize(size))
            break;
        lst.append(size);
    }
    return lst;
}

QListWidgetItem* CImageSizes_ListView::_addRow(const QString& strText, TYPE eType, const QSize& size)
{
    // Given the list as parent, the item is appended at once, so the order of the calls in init is
    // the order of the rows.
    auto* pItem = new QListWidgetItem(strText, this);
    pItem->setData(ROLE_TYPE, int(eType));
    pItem->setData(ROLE_SIZE, size);
    return pItem;
}

// The first saved size is the last choice, the rest are the user's rows. The fixed sizes, the
// whole sheet and the editor row must exist before the user's sizes are added, because
// _addUserDefined inserts above the last two rows and refuses a list shorter than that.
void CImageSizes_ListView::init(QDataStream& stream)
{
    QList<QSize> lst = readSizes(stream);
    QSize current = lst.isEmpty() ? QSize(90, 130) : lst.takeFirst();
    // A saved whole sheet, 0 x -1, also ends here, so the list then starts with 90 x 130 selected.
    if (current.width() < 1 || current.height() < 1)
        current = QSize(90, 130);
    // Kept even if no row has this size, as after saving with an unsaved size in the editor row:
    // nothing is selected then, but the editor would open with it.
    m_size = current;

    // Millimetres; the label divides by 10, so 90 x 130 reads as 9 x 13.
    const struct
    {
        int w, h;
    } aFixed[] = {{50, 80}, {90, 130}, {100, 150}, {130, 180}, {200, 250}, {200, 300}, {300, 400}};
    for (const auto& fixed : aFixed)
    {
        QListWidgetItem* pItem =
            _addRow(tr("%1 х %2 см").arg(fixed.w / 10).arg(fixed.h / 10), TYPE_SIZE, QSize(fixed.w, fixed.h));
        // Silent, because the selection signal is connected only further down; the
        // slot_selectionChanged call at the end announces this row.
        if (QSize(fixed.w, fixed.h) == current)
            pItem->setSelected(true);
    }
    _addRow(tr("На весь лист"), TYPE_WHOLE_SHEET, QSize(0, -1));
    _addRow(tr("Указать свой размер ..."), TYPE_USER_DEFINER, QSize(0, -2));

    setItemDelegate(new CImageSizes_Delegate(this));
    VERIFY(g_connect(this, SIGNAL(itemSelectionChanged()), this, SLOT(slot_selectionChanged())));
    // The signal is connected by now, so a user size equal to the last choice is announced while
    // it is being added. A saved size that already has a row adds nothing.
    for (const QSize& size : std::as_const(lst))
        _addUserDefined(size, size == current);
    slot_selectionChanged();
}

// Saves the selected row's size first, then the user's sizes. With 100 x 150 selected and one user
// size of 70 x 70 the stream gets 2, 100, 150, 70, 70. A selected user size is written twice,
// since init takes the first entry as the choice and makes rows only from the rest.
void CImageSizes_ListView::writeSettings(QDataStream& stream)
{
    QList<QSize> lst;
    const QList<QListWidgetItem*> lstSelected = selectedItems();
    if (lstSelected.size() == 1)
        lst.append(lstSelected.first()->data(ROLE_SIZE).toSize());
    else
        ASSERT(lstSelected.size() == 1);
    for (int i = 0; i < count(); ++i)
    {
        QListWidgetItem* pItem = item(i);
        if (!pItem)
        {
            ASSERT(pItem);
            continue;
        }
        if (pItem->data(ROLE_TYPE).toInt() == TYPE_USER_SIZE)
            lst.append(pItem->data(ROLE_SIZE).toSize());
    }
    // Written by hand so that the layout is the same whatever version the stream was given.
    stream << quint32(lst.size());
    for (const QSize& size : std::as_const(lst))
        stream << qint32(size.width()) << qint32(size.height());
}

// Compares width with width and height with height, without turning the size round. With a limit
// of 200 x 287, 200 x 250 fits and 200 x 300 does not; a size equal to the limit fits.
bool CImageSizes_ListView::_tooLarge(const QSize& size) const
{
    return size.width() > m_sizeLimit.width() || size.height() > m_sizeLimit.height();
}

// Adds a row with its delete button just above the whole sheet. Row and button are tied both ways:
// the row finds its button through ROLE_DELETE_BUTTON when painted, the button finds its row
// through m_deleteButtons when clicked.
int CImageSizes_ListView::_addUserDefined(QSize size, bool bSelect)
{
    if (size.isEmpty())
    {
        ASSERT(!size.isEmpty());
        return -1;
    }
    for (int i = 0; i < count(); ++i)
    {
        QListWidgetItem* pItem = item(i);
        // The editor row is passed over because during saving it holds the very size being added
        // and would count as a duplicate.
        if (pItem && pItem->data(ROLE_TYPE).toInt() != TYPE_USER_DEFINER && pItem->data(ROLE_SIZE).toSize() == size)
            return 1;
    }
    if (count() < 2)
    {
        ASSERT(count() >= 2);
        return -1;
    }
    auto* pItem = new QListWidgetItem(tr("%1 х %2 см").arg(size.width() / 10).arg(size.height() / 10));
    pItem->setData(ROLE_TYPE, int(TYPE_USER_SIZE));
    pItem->setData(ROLE_SIZE, size);
    // With the nine rows from init the first user size becomes row 7, the whole sheet row 8 and
    // the editor row 9.
    insertItem(count() - 2, pItem);
    // Must come before the row may be greyed out below: Qt does not report a disabled row as
    // selected, so slot_selectionChanged would find nothing to announce.
    if (bSelect)
        pItem->setSelected(true);

    // A child widget of the viewport, not part of the item: deleting the item leaves it behind, so
    // slot_deleteUserSize removes it separately.
    auto* pButton = new CFadeButton(viewport());
    pButton->setIdleOpacity(0.5);
    pButton->setPixmap(CSettings::getInstance().pixmap(CSettings::IMG_BUTTON_DELETE));
    _placeDeleteButton(pButton, visualItemRect(pItem));
    pItem->setData(ROLE_DELETE_BUTTON, QVariant::fromValue<QWidget*>(pButton));
    pButton->show();
    VERIFY(g_connect(pButton, SIGNAL(clicked()), this, SLOT(slot_deleteUserSize())));
    m_deleteButtons.insert(pButton, pItem);

    // Before the printer's area is known (-1 x -1) every user size starts greyed out.
    if (_tooLarge(size))
        pItem->setFlags(pItem->flags() & ~Qt::ItemIsEnabled);
    return 0;
}

QWidget* CImageSizes_ListView::editor() const
{
    QListWidgetItem* pLast = count() > 0 ? item(count() - 1) : nullptr;
    return pLast ? widgetOf(pLast->data(ROLE_EDITOR)) : nullptr;
}

// Closes the editor the selection has left, then either opens it for the editor row or announces
// the size of the new row. An empty selection changes nothing.
void CImageSizes_ListView::slot_selectionChanged()
{
    const QList<QListWidgetItem*> lst = selectedItems();
    ASSERT(lst.count() <= 1);
    if (lst.isEmpty())
        return;
    QListWidgetItem* pItemTo = lst.first();
    if (!pItemTo)
    {
        ASSERT(pItemTo);
        return;
    }
    if (m_pEditedItem)
    {
        ASSERT(m_pEditedItem->data(ROLE_TYPE) == TYPE_USER_DEFINER);
        QListWidgetItem* pEdited = m_pEditedItem;
        // The member and ROLE_EDITOR are cleared before the editor closes, so neither editor() nor
        // a repaint reaches a widget on its way out.
        m_pEditedItem = nullptr;
        pEdited->setData(ROLE_EDITOR, QVariant());
        closePersistentEditor(pEdited);
    }
    if (pItemTo->data(ROLE_TYPE).toInt() == TYPE_USER_DEFINER)
    {
        m_pEditedItem = pItemTo;
        // Set before the editor opens, because item_createEditor fills the spin boxes from this
        // role.
        pItemTo->setData(ROLE_SIZE, m_size);
        openPersistentEditor(pItemTo);
    }
    scrollToItem(pItemTo);
    // Choosing the editor row announces nothing; a size typed there has to be saved as a row
    // first.
    if (!m_pEditedItem)
        _setCurrentSize(pItemTo->data(ROLE_SIZE).toSize());
}

void CImageSizes_ListView::_setCurrentSize(const QSize& size)
{
    // The whole sheet is announced but never kept: the editor starts again from the last real size.
    if (!size.isEmpty())
        m_size = size;
    emit signal_sizeChanged(size);
}

// Builds the form in a temporary holder and keeps only its frame, which becomes the row's editor
// under pParent.
QWidget* CImageSizes_ListView::item_createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index)
{
    QListWidgetItem* pItem = itemFromIndex(index);
    if (!pItem || pItem->data(ROLE_TYPE).toInt() != TYPE_USER_DEFINER)
    {
        ASSERT(pItem && pItem->data(ROLE_TYPE).toInt() == TYPE_USER_DEFINER);
        return nullptr;
    }
    QWidget holder;
    Ui::CImageSizes_ListView_UserDefiner ui;
    ui.setupUi(&holder);
    QFrame* pEditor = ui.frame_imageSizes_userSizeDefiner;
    // The range first: a size above 99 cm must show what it is, and what is shown is what is saved.
    const QSize size = pItem->data(ROLE_SIZE).toSize();
    ui.spinBox_width->setRange(1, 120);
    ui.spinBox_height->setRange(1, 120);
    // Whole centimetres only: 125 mm shows as 12 and is stored back as 120, and a size under 10 mm
    // is raised to 1 cm by the range.
    ui.spinBox_width->setValue(size.width() / 10);
    ui.spinBox_height->setValue(size.height() / 10);
    pItem->setData(ROLE_SIZE, QSize(ui.spinBox_width->value() * 10, ui.spinBox_height->value() * 10));
    // Takes the frame out of the holder, which destroys the children it still has when this method
    // returns.
    pEditor->setParent(pParent);
    _placeEditor(pEditor, option.rect);
    pItem->setData(ROLE_EDITOR, QVariant::fromValue<QWidget*>(pEditor));
    // Connected after the values are set, so that filling in the boxes does not run the change
    // slots.
    VERIFY(g_connect(ui.spinBox_width, SIGNAL(valueChanged(int)), this, SLOT(slot_userWidthChanged(int))));
    VERIFY(g_connect(ui.spinBox_height, SIGNAL(valueChanged(int)), this, SLOT(slot_userHeightChanged(int))));
    VERIFY(g_connect(ui.pushButton_save, SIGNAL(clicked()), this, SLOT(slot_saveUserDefined())));
    return pEditor;
}

// Changes only the editor row's ROLE_SIZE: m_size stays as it is and nothing is announced until
// the size is saved.
void CImageSizes_ListView::slot_userWidthChanged(int nCm)
{
    QListWidgetItem* pLast = count() > 0 ? item(count() - 1) : nullptr;
    if (!pLast || pLast->data(ROLE_TYPE).toInt() != TYPE_USER_DEFINER)
    {
        ASSERT(pLast && pLast->data(ROLE_TYPE).toInt() == TYPE_USER_DEFINER);
        return;
    }
    QSize size = pLast->data(ROLE_SIZE).toSize();
    size.setWidth(nCm * 10);
    pLast->setData(ROLE_SIZE, size);
}

void CImageSizes_ListView::slot_userHeightChanged(int nCm)
{
    QListWidgetItem* pLast = count() > 0 ? item(count() - 1) : nullptr;
    if (!pLast || pLast->data(ROLE_TYPE).toInt() != TYPE_USER_DEFINER)
    {
        ASSERT(pLast && pLast->data(ROLE_TYPE).toInt() == TYPE_USER_DEFINER);
        return;
    }
    QSize size = pLast->data(ROLE_SIZE).toSize();
    size.setHeight(nCm * 10);
    pLast->setData(ROLE_SIZE, size);
}

// Adds the edited size as a row and moves the selection off the editor row, which closes the
// editor through slot_selectionChanged. A size beyond the limit is added only after the user
// agrees.
void CImageSizes_ListView::slot_saveUserDefined()
{
    QListWidgetItem* pLast = count() > 0 ? item(count() - 1) : nullptr;
    if (!pLast || pLast->data(ROLE_TYPE).toInt() != TYPE_USER_DEFINER)
    {
        ASSERT(pLast && pLast->data(ROLE_TYPE).toInt() == TYPE_USER_DEFINER);
        return;
    }
    const QSize s = pLast->data(ROLE_SIZE).toSize();
    const bool bTooLarge = _tooLarge(s);
    if (bTooLarge)
    {
        QMessageBox box(QMessageBox::Warning, tr("Внимание"),
                        tr("Максимальный размер отпечатков для заданного размера бумаги в настройках принтера %1 на "
                           "%2 см. Для сохранения указанного размера отпечатков и выбора подходящего размера их "
                           "списка нажмите «Сохранить», для возвращения к редактированию, нажмите «Отмена».")
                            .arg(m_sizeLimit.width() / 10)
                            .arg(m_sizeLimit.height() / 10),
                        QMessageBox::Save | QMessageBox::Cancel, window());
        box.setDefaultButton(static_cast<QPushButton*>(nullptr));
        if (CCmdManager::runBox(box) != QMessageBox::Save)
            return;
    }
    // Only a negative result is a failure; 1 means the size already has a row, which the search
    // below finds.
    if (_addUserDefined(s, false) < 0)
    {
        ASSERT(0);
        return;
    }
    QListWidgetItem* pSelect = nullptr;
    // The row of a size beyond the limit is greyed out, so the whole sheet, second from the end,
    // is selected in its place.
    if (bTooLarge)
        pSelect = count() >= 2 ? item(count() - 2) : nullptr;
    else
    {
        for (int i = 0; i < count() && !pSelect; ++i)
        {
            QListWidgetItem* pItem = item(i);
            // pLast still holds the same size, and selecting it again would leave the editor open.
            if (pItem && pItem != pLast && pItem->data(ROLE_SIZE).toSize() == s)
                pSelect = pItem;
        }
    }
    if (!pSelect)
    {
        ASSERT(pSelect);
        return;
    }
    pSelect->setSelected(true);
}

// The button that sent the signal tells which row goes. The selection moves away while the row is
// still in the list, then the row, its button and its item go.
void CImageSizes_ListView::slot_deleteUserSize()
{
    auto* pbt = qobject_cast<QWidget*>(sender());
    QListWidgetItem* pit = m_deleteButtons.value(pbt);
    if (!pit || pit->data(ROLE_TYPE).toInt() != TYPE_USER_SIZE)
    {
        ASSERT(pit && pit->data(ROLE_TYPE).toInt() == TYPE_USER_SIZE);
        return;
    }
    if (CCmdManager::askQuestion(this, tr("Удаление"), tr("Вы действительно хотите удалить выбранный размер ?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // Out of the map before the item dies, because the loop at the end asks for the rectangle of
    // each mapped item.
    m_deleteButtons.remove(pbt);
    const int idRow = row(pit);
    if (pit->isSelected())
    {
        // The selection goes to the row above; a greyed-out row cannot hold it, so the nearest one above
        // that fits does, else the whole sheet.
        QListWidgetItem* pAbove = nullptr;
        // If row 9 goes and row 8 is greyed out, row 7 is tried next, and so on up through the
        // fixed sizes.
        for (int i = idRow - 1; i >= 0 && !pAbove; --i)
        {
            if (item(i) && (item(i)->flags() & Qt::ItemIsEnabled))
                pAbove = item(i);
        }
        if (!pAbove && count() >= 2)
            pAbove = item(count() - 2);
        if (pAbove)
            pAbove->setSelected(true);
    }
    // takeItem only detaches the row and hands the item over, so it is deleted by hand below.
    VERIFY(takeItem(idRow) == pit);
    pbt->hide();
    // This slot runs inside the button's own clicked signal, so the button may only be destroyed
    // later; hiding it makes it vanish at once.
    pbt->deleteLater();
    delete pit;
    QListWidgetItem* pitSelf = count() > 0 ? item(count() - 1) : nullptr;
    if (!pitSelf || pitSelf->data(ROLE_TYPE) != TYPE_USER_DEFINER)
    {
        ASSERT(pitSelf && pitSelf->data(ROLE_TYPE) == TYPE_USER_DEFINER);
        return;
    }
    pitSelf->setText(tr("Указать свой размер ..."));
    // The rows below moved up: their buttons follow at once, not at the next paint.
    for (auto it = m_deleteButtons.cbegin(); it != m_deleteButtons.cend(); ++it)
        _placeDeleteButton(it.key(), visualItemRect(it.value()));
}

// Greys out or frees the rows for a new limit and keeps the selection if its row still fits.
// Otherwise the whole sheet is selected, which announces 0 x -1. The message appears only if a
// selected size had to be given up.
void CImageSizes_ListView::setSizeLimit(const QSize& limit)
{
    m_sizeLimit = limit;
    bool bDeselected = false;
    bool bSelectedLeft = false;
    for (int i = 0; i < count(); ++i)
    {
        QListWidgetItem* pItem = item(i);
        if (!pItem)
        {
            ASSERT(pItem);
            continue;
        }
        const int nType = pItem->data(ROLE_TYPE).toInt();
        // The editor row does not count as a selection that stays: if it is selected, the whole
        // sheet takes over and the editor closes.
        if (nType == TYPE_USER_DEFINER)
            continue;
        const QSize size = pItem->data(ROLE_SIZE).toSize();
        if (nType != TYPE_WHOLE_SHEET && _tooLarge(size))
        {
            // Asked before the flag goes, since a disabled row no longer reports itself as
            // selected.
            if (pItem->isSelected())
            {
                pItem->setSelected(false);
                bDeselected = true;
            }
            pItem->setFlags(pItem->flags() & ~Qt::ItemIsEnabled);
        }
        else
        {
            // Enabled first, then asked: a user size selected before it was greyed out reports
            // itself as selected again only with the flag back.
            pItem->setFlags(pItem->flags() | Qt::ItemIsEnabled);
            bSelectedLeft = bSelectedLeft || pItem->isSelected();
        }
    }
    if (bSelectedLeft)
        return;
    QListWidgetItem* pWhole = count() >= 2 ? item(count() - 2) : nullptr;
    if (!pWhole)
    {
        ASSERT(pWhole);
        return;
    }
    pWhole->setSelected(true);
    if (bDeselected)
    {
        QMessageBox box(QMessageBox::Information, tr("Внимание"),
                        tr("Выбранные настройки бумаги для принтера не позволяют распечатать выбранный размер "
                           "фотографий, поэтому текущий размер фотографий был изменен."),
                        QMessageBox::NoButton, window());
        CCmdManager::runBox(box);
    }
}

bool CImageSizes_ListView::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::HoverMove)
    {
        auto* pHover = dynamic_cast<QHoverEvent*>(pEvent);
        if (!pHover)
        {
            ASSERT(pHover);
            return false;
        }
        // The event's position is relative to the list, while indexAt wants viewport coordinates.
        // The persistent index stays with its row when rows are added or removed above it.
        const QPersistentModelIndex index(indexAt(viewport()->mapFrom(this, pHover->position().toPoint())));
        if (index != m_hoverIndex)
        {
            m_hoverIndex = index;
            viewport()->update();
        }
    }
    else if (pEvent->type() == QEvent::HoverLeave)
    {
        m_hoverIndex = QPersistentModelIndex();
        viewport()->update();
    }
    return QListWidget::event(pEvent);
}

// The width leaves 10 px on each side of the text, and a user size gets 29 px more for its delete
// button.
QSize CImageSizes_ListView::item_sizeHint(const QStyleOptionViewItem&, const QModelIndex& index)
{
    const QFontMetrics metrics(m_font);
    QSize size(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 20, 20);
    switch (index.data(ROLE_TYPE).toInt())
    {
    case TYPE_USER_DEFINER:
        size.setHeight(67);
        break;
    case TYPE_USER_SIZE:
        size.rwidth() += 29;
        break;
    default:
        break;
    }
    return size;
}

void CImageSizes_ListView::item_paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const int nType = index.data(ROLE_TYPE).toInt();
    const bool bSelected = option.state & QStyle::State_Selected;
    // Enabled is missing for a greyed-out row and also while the whole list is disabled.
    const bool bDisabled = !(option.state & QStyle::State_Enabled);
    const bool bHovered = m_hoverIndex.isValid() && QModelIndex(m_hoverIndex) == index;
    QListWidgetItem* pItem = itemFromIndex(index);
    if (nType == TYPE_USER_DEFINER && bSelected)
    {
        // The editor stands in for the row's painting, so it is only brought back to the row's
        // current place.
        if (pItem)
            _placeEditor(widgetOf(pItem->data(ROLE_EDITOR)), option.rect);
        return;
    }
    QRect r = option.rect;
    // The editor row keeps its full height when closed; its label and highlight take only the top
    // 20 px.
    if (nType == TYPE_USER_DEFINER)
        r.setHeight(20);
    pPainter->save();
    pPainter->setRenderHint(QPainter::Antialiasing);
    pPainter->setRenderHint(QPainter::TextAntialiasing);
    if (!bDisabled)
    {
        if (bSelected)
            pPainter->fillRect(r, QColor(153, 153, 153));
        else if (bHovered)
            pPainter->fillRect(r, QColor(224, 224, 224));
    }
    const QString strText = index.data(Qt::DisplayRole).toString();
    if (!strText.isEmpty())
    {
        QColor colour = (nType == TYPE_USER_SIZE && !bSelected) ? QColor(144, 126, 92) : QColor(Qt::black);
        if (bDisabled)
            colour = Qt::lightGray;
        const QPixmap text = g_getTextPixmap(r.width() - 20, strText, m_font, Qt::ElideRight, colour, Qt::transparent,
                                             3, Qt::AlignCenter);
        if (!text.isNull())
        {
            const QSize szText = text.deviceIndependentSize().toSize();
            pPainter->drawPixmap(10, r.top() + (r.height() - szText.height()) / 2, text);
        }
    }
    pPainter->restore();
    if (nType == TYPE_USER_SIZE && pItem)
        _placeDeleteButton(widgetOf(pItem->data(ROLE_DELETE_BUTTON)), r);
}

void CImageSizes_ListView::_placeDeleteButton(QWidget* pButton, const QRect& rc) const
{
    if (!pButton)
    {
        ASSERT(pButton);
        return;
    }
    // Leaves 10 px free on the right and centres the button: in a row 200 px wide and 20 high,
    // starting at 0, it covers x 181 to 189 and starts at y 5.
    pButton->setGeometry(rc.right() - 10 - 8, rc.top() + (rc.height() - 9) / 2, 9, 9);
}

void CImageSizes_ListView::_placeEditor(QWidget* pEditor, const QRect& rc)
{
    // A row without an open editor comes here with null.
    if (!pEditor)
        return;
    // The editor's fixed height of 67 px wins over the 40 asked for.
    pEditor->setGeometry(0, rc.top(), rc.width(), 40);
}
} // namespace PRINT
