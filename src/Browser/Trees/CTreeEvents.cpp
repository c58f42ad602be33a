/*
 * Shows albums under heading rows that group them by date, name or place. The tree handles
 * sorting, keys, the context menu and the hint for an empty list, and sends the creating and
 * editing of albums out as commands through CCmdManager. Painting is left to the delegate, which
 * tells headings from albums by TREE_MODEL_HAS_FOLDER_ROLE and asks the tree for sort type,
 * selection and expansion. A new order goes to the model first and then to the provider, whose
 * refresh brings the rows back.
 */
#include "Trees/CTreeEvents.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CCmdManager.h"
#include "CGUIControls.h"
#include "DB/COvideraDB.h"
#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
QFont settingsFont(CSettings::SETTING_ID eId)
{
    // Read at each call, so paint follows a changed font at the next repaint, while the tree's
    // m_font is taken once in the constructor.
    return CSettings::getInstance().value(eId, QString()).value<QFont>();
}

QPixmap textPixmap(int nMaxWidth, const QString& strText, const QFont& font, const QColor& colour)
{
    return g_getTextPixmap(nMaxWidth, strText, font, Qt::ElideRight, colour, Qt::transparent, 3, Qt::AlignCenter);
}
} // namespace

namespace TREE
{
CTreeEvents::CTreeEvents(QWidget* pParent) : CTreeAbstractView_Gui(pParent)
{
    m_clrHovered = QColor(221, 208, 234);
    m_clrSelected = QColor(202, 184, 222);
    m_clrCurrent = QColor(221, 208, 234);
    FolderItemContainer folderRoot = CContentProvider::getInstance().rootFolders(COvideraDB::FT_EVENTS);
    ASSERT(!folderRoot.isEmpty());
    VERIFY(initialize(folderRoot, false, CModel_Folder::DND_DROP));
    m_font = settingsFont(CSettings::SETTING_FONT_102);
    setFont(m_font);
    // The delegate takes the font by value, so m_font has to be loaded before this line, and a
    // later setFont on the tree does not reach the delegate's row measuring.
    setItemDelegate(new CTreeDelegate_Events(m_font, this));
    // Headings and albums start at the same left edge; the delegate draws the open or closed mark
    // itself, and drawBranches is left empty for the same reason.
    setIndentation(0);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    header()->setStretchLastSection(true);

    auto* pLabel = new QLabel();
    pLabel->setText(tr("Если объединить фотографии по общему событию, их будет гораздо проще найти. Для этого нужно "
                       "выбрать несколько фотографий в ленте и нажать на пункт «Добавить в альбом» в контекстном "
                       "меню."));
    // The last colour number is the alpha: 153 of 255 makes the text 60 per cent opaque.
    m_pStub = _makeHint(pLabel, QColor(56, 17, 96, 153), QMargins(10, 7, 10, 10), 0);
}

int CTreeEvents::folderType()
{
    return COvideraDB::FT_EVENTS;
}

// Accepts date, name or place only; another value asserts and leaves the order as it was. Choosing
// the current order again returns at once, which spares a reload of the rows.
void CTreeEvents::setSortType(QLM::SORTING_TYPE eSort)
{
    if (eSort == m_eSortType)
        return;
    if (eSort != QLM::SORT_BY_DATE && eSort != QLM::SORT_BY_NAME && eSort != QLM::SORT_BY_PLACE)
    {
        ASSERT(0);
        return;
    }
    CModel_Folder* pModel = model();
    if (!pModel)
        return;
    // The invalid index addresses the model as a whole, not a row. Model and member take the new
    // order before the provider is told, so both already hold it when the refreshed rows arrive.
    VERIFY(pModel->setData(QModelIndex(), QVariant((int)eSort), TREE_MODEL_SORTING_ROLE));
    m_eSortType = eSort;
    // The provider keeps the order and refreshes the album root: the rows come back regrouped.
    CContentProvider::getInstance().setRootSelection(int(eSort), COvideraDB::FT_EVENTS);
}

void CTreeEvents::slot_itemUpdate(const QModelIndex& index)
{
    CTreeAbstractView_Gui::slot_itemUpdate(index);
    _tryShowStub();
}

void CTreeEvents::_tryShowStub()
{
    CModel_Folder* pModel = model();
    if (!pModel || !m_pStub)
        return;
    const bool bRows = pModel->rowCount(QModelIndex()) > 0;
    // Rows present and hint hidden, or no rows and hint shown, is the settled state, in which
    // setVisible is not called. That matters because paintEvent comes through here each time.
    // isHidden tells the hint's own state, whereas isVisible would also be false while the tree
    // itself is hidden.
    if (bRows != m_pStub->isHidden())
        m_pStub->setVisible(!bRows);
}

bool CTreeEvents::eventFilter(QObject* /*pObject*/, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::ContextMenu)
        return false;
    auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
    // The original position is relative to the watched label, so the copy takes the global point
    // mapped into the tree's coordinates. Returning true afterwards keeps the label from handling
    // the same event.
    QContextMenuEvent event(pMenuEvent->reason(), mapFromGlobal(pMenuEvent->globalPos()), pMenuEvent->globalPos(),
                            pMenuEvent->modifiers());
    contextMenuEvent(&event);
    return true;
}

void CTreeEvents::keyPressEvent(QKeyEvent* pEvent)
{
    // F2 is swallowed whatever the selection, so the base class never starts its in-place rename
    // here. With none or several albums selected the key does nothing.
    if (pEvent && pEvent->key() == Qt::Key_F2)
    {
        // Albums are renamed in their dialog.
        pEvent->accept();
        const FoldersList lstSelected = selectedFolders();
        if (lstSelected.size() == 1)
            openProperties(lstSelected.first()->id());
        return;
    }
    CTreeAbstractView_Gui::keyPressEvent(pEvent);
}

void CTreeEvents::paintEvent(QPaintEvent* pEvent)
{
    // Checked here as well as in slot_itemUpdate, so the hint also follows a row count that
    // changed without an item update.
    _tryShowStub();
    CTreeAbstractView_Gui::paintEvent(pEvent);
}

void CTreeEvents::contextMenuEvent(QContextMenuEvent* pEvent)
{
    QMenu menu(this);
    menu.setTitle(tr("Альбомы"));
    VERIFY(g_connect(menu.addAction(tr("Создать альбом")), SIGNAL(triggered()), this, SLOT(slot_createAlbum())));
    const FoldersList lstSelected = selectedFolders();
    if (!lstSelected.isEmpty())
    {
        menu.addSeparator();
        menu.addAction(tr("Удалить альбом"), QKeySequence(), this, SLOT(slot_deleteFolders()));
    }
    // Deleting works on several albums, but the properties dialog takes one id, so this entry
    // needs exactly one selected row.
    if (lstSelected.size() == 1)
    {
        menu.addSeparator();
        QAction* pProperties = menu.addAction(tr("Свойства альбома"));
        // The id travels with the action, so the dialog opens for the album that was selected when
        // the menu was built, without reading the selection again.
        pProperties->setData(QVariant::fromValue<quint64>(lstSelected.first()->id()));
        VERIFY(g_connect(pProperties, SIGNAL(triggered()), this, SLOT(slot_eventProperties())));
    }
    menu.exec(pEvent->globalPos());
}

void CTreeEvents::drawBranches(QPainter* /*pPainter*/, const QRect& /*rect*/, const QModelIndex& /*index*/) const {}

void CTreeEvents::slot_eventProperties()
{
    // The album id is found through the sender, so this slot works only when triggered by an
    // action; a direct call has no sender and returns. An id that does not convert, or is 0, opens
    // nothing.
    auto* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
        return;
    bool bOk = false;
    const quint64 nId = pAction->data().toULongLong(&bOk);
    if (bOk && nId != 0)
        openProperties(nId);
}

void CTreeEvents::openProperties(quint64 nAlbumId)
{
    // The command receives the id by address, and this local lives only until runCommand returns.
    quint64 nId = nAlbumId;
    CCmdManager::getInstance().runCommand(QLM::CMD_EDIT_ALBUM, true, &nId, false);
}

void CTreeEvents::slot_createAlbum()
{
    // An empty list is passed, so the command starts with no pictures for the new album.
    QList<ImageItemContainer> lstNoPictures;
    CCmdManager::getInstance().runCommand(QLM::CMD_CREATE_ALBUM, true, &lstNoPictures, false);
}
} // namespace TREE

// ---- CTreeDelegate_Events ----

CTreeDelegate_Events::CTreeDelegate_Events(QFont font, TREE::CTreeEvents* pView)
    : QStyledItemDelegate(pView), m_font(font), m_pView(pView)
{
}

QSize CTreeDelegate_Events::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const
{
    if (!qobject_cast<const TREE::CModel_Folder*>(index.model()))
    {
        ASSERT(0);
        return QSize();
    }
    // An album needs 32 px for two lines of text, which paint places 2 and 18 px below the row's
    // top; a heading has one line and takes 23.
    const int nHeight = index.data(TREE_MODEL_HAS_FOLDER_ROLE).toBool() ? 32 : 23;
    if (!m_pView)
    {
        ASSERT(m_pView);
        return QSize(0, 0);
    }
    // The 32 px added are the margins paint leaves around the text, 25 on the left and 7 on the
    // right. The larger width wins: in a viewport 300 wide, a 120 px text wants 152 and the row
    // gets 300, while a 290 px text wants 322 and gets it. With the tree's indentation of 0 the
    // level takes nothing off.
    const int nWanted = QFontMetrics(m_font).boundingRect(index.data(Qt::DisplayRole).toString()).width() + 32;
    const int nAvailable =
        m_pView->viewport()->width() - m_pView->indentation() * index.data(TREE_MODEL_LEVEL_ROLE).toInt();
    return QSize(qMax(nWanted, nAvailable), nHeight);
}

QString CTreeDelegate_Events::detailText(const QModelIndex& index) const
{
    if (!m_pView)
        return QString();
    // Sorted by place the groups say the place: the row says its date instead.
    return index
        .data(m_pView->sortType() == QLM::SORT_BY_PLACE ? TREE_MODEL_EVENT_DATE_ROLE : TREE_MODEL_EVENT_PLACE_ROLE)
        .toString();
}

QString CTreeDelegate_Events::countText(const QModelIndex& index) const
{
    const int nCount = index.data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt();
    // The comma belongs to the count because paint draws it straight after the detail: a place and
    // 5 pictures read as "place, 5 фотографий", and without a place the line starts with the
    // number.
    return (detailText(index).isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(nCount) +
           QLatin1Char(' ') +
           g_pluralForm(nCount, QObject::tr("фотографий"), QObject::tr("фотография"), QObject::tr("фотографии"));
}

void CTreeDelegate_Events::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_pView || !qobject_cast<const TREE::CModel_Folder*>(index.model()))
    {
        ASSERT(0);
        return;
    }
    CSettings& settings = CSettings::getInstance();
    const QRect rect = option.rect;
    // For a row 200 px wide starting at x 0 the text area runs from x 25 to 192, leaving the left
    // 25 px for the icon.
    const QRect text = rect.adjusted(25, 0, -7, 0);
    const bool bSelected = m_pView->selectionModel() && m_pView->selectionModel()->isSelected(index);

    if (index.data(TREE_MODEL_HAS_FOLDER_ROLE).toBool())
    {
        // An album's icon shows whether it is selected; a heading's icon further down shows
        // whether it is expanded.
        const QPixmap icn = settings.pixmap(bSelected ? CSettings::IMG_TREE_COL_OPEN : CSettings::IMG_TREE_COL_CLOSED);
        if (icn.isNull())
            ASSERT(!icn.isNull());
        else
            pPainter->drawPixmap(rect.left() + (25 - icn.width()) / 2 + 2, rect.top() + 3, icn);

        const QString strName = index.data(TREE_MODEL_NAME_ROLE).toString();
        if (!strName.isEmpty())
            pPainter->drawPixmap(
                text.left(), text.top() + 2,
                textPixmap(text.width(), strName, settingsFont(CSettings::SETTING_FONT_100), Qt::black));

        const QString strDetail = detailText(index);
        const QString strCount = countText(index);
        const QFont fontSmall = settingsFont(CSettings::SETTING_FONT_94);
        const QColor clrGrey(144, 144, 144);
        // The count is rendered first because its width decides what is left for the detail: with
        // 168 px of text area and a 60 px count, the detail is given 108. A long place is thus
        // shortened before the count suffers.
        const QPixmap pixCount = textPixmap(0, strCount, fontSmall, clrGrey);
        QPixmap pixDetail;
        if (!strDetail.isEmpty())
            pixDetail = textPixmap(qMax(0, text.width() - pixCount.width()), strDetail, fontSmall, clrGrey);
        if (!pixDetail.isNull())
            pPainter->drawPixmap(text.left(), text.top() + 18, pixDetail);
        // Without a detail pixDetail stays null and its width is 0, so the count moves to the left
        // edge of the text.
        pPainter->drawPixmap(text.left() + pixDetail.width(), text.top() + 18, pixCount);
        return;
    }

    const QPixmap icn = settings.pixmap(m_pView->isExpanded(index) ? CSettings::IMG_TREE_ICN_COLLAPSE_OPENED
                                                                   : CSettings::IMG_TREE_ICN_COLLAPSE_CLOSED);
    if (icn.isNull())
        ASSERT(!icn.isNull());
    else
        pPainter->drawPixmap(rect.left() + 6, rect.top() + 5, icn);
    const QColor clrViolet(120, 79, 154);
    const QPixmap pixCount = textPixmap(0, g_albumCountText(index.data(TREE_MODEL_CHILDS_COUNT_ROLE).toInt()),
                                        settingsFont(CSettings::SETTING_FONT_94), clrViolet);
    QRect count = text.adjusted(0, 0, -4, 0);
    // The count is aligned to the right, so its left edge is worked out from the width of the
    // finished pixmap. Its right edge lies 4 px inside the text area.
    count.setLeft(count.right() - pixCount.width());
    pPainter->drawPixmap(count.left(), text.top() + 8, pixCount);
    QString strLabel = index.data(TREE_MODEL_NAME_ROLE).toString();
    if (strLabel.isEmpty())
        strLabel = QObject::tr("Место не указано");
    pPainter->drawPixmap(text.left(), text.top() + 4,
                         textPixmap(qMax(0, text.width() - count.width()), strLabel,
                                    settingsFont(CSettings::SETTING_FONT_102), clrViolet));
}

void CTreeDelegate_Events::updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(pEditor, option, index);
    if (!pEditor)
    {
        ASSERT(pEditor);
        return;
    }
    QRect geometry = pEditor->geometry();
    // setLeft keeps the right edge, so the editor grows by 18 px instead of moving: from x 40 and
    // width 100 it becomes x 22 and width 118.
    geometry.setLeft(geometry.left() - 18);
    pEditor->setGeometry(geometry);
}

// ---- Group counts ----

QString g_albumCountEnding(int n)
{
    // The plural of "альбом": one, few, many; 11 to 14 (and 111, 112, ...) take the form of many.
    return g_pluralForm(n, QStringLiteral("ов"), QString(), QStringLiteral("а"));
}

QString g_albumCountText(int n)
{
    // The stem is fixed and only the ending varies: 1 gives "1 альбом", 2 gives "2 альбома", 5
    // gives "5 альбомов".
    return QString::number(n) + QStringLiteral(" альбом") + g_albumCountEnding(n);
}
