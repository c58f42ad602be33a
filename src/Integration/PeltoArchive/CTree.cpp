/*
 * Shows archives in a tree and lets the user copy an archive's link with a click on its row.
 * CTree::paintEvent brackets the base class's painting with the delegate's beginViewportPaint and
 * endViewportPaint; in between, the delegate's paint draws the rows and moves an invisible button
 * over each copy icon. Buttons are found by the row's unique id and pass from rows that left the
 * view to rows that enter it. A click returns to the tree, which finds the row from the button's
 * position. Collapsing or removing rows deletes their buttons without waiting for a paint.
 */
#include "CTree.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>

#include "CAnimatedButtons.h"
#include "CGUIControls.h"
#include "CGuiTools.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Trees/CModel.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
const QColor c_clrHighlight(232, 237, 245);

// A settings font with its key, made once per row painted.
struct STextFont
{
    QFont font;
    QString strKey;
};

STextFont settingsFont(CSettings::SETTING_ID eId)
{
    STextFont textFont;
    textFont.font = CSettings::getInstance().value(eId, QString()).value<QFont>();
    // QFont::key spells out the font's attributes, so a font changed in the settings leads to new
    // cache keys and the old pictures are no longer found.
    textFont.strKey = textFont.font.key();
    return textFont;
}

// The rows' text pictures go through the application's picture cache: the count lines repeat from row to
// row, and a row scrolled back into view finds its name already made.
QPixmap textPixmap(int nMaxWidth, const QString& strText, const STextFont& font, Qt::TextElideMode eMode,
                   const QColor& colour)
{
    // Holds each input that varies between calls; a new one must join the key, or rows would get
    // each other's pictures. Black text elided right in 200 pixels gives
    // "archiveTree|200|1|ff000000|", then the font key and the text. The text stands last, so a
    // bar inside a name cannot shift the other parts.
    const QString strKey = QLatin1String("archiveTree|") + QString::number(nMaxWidth) + QLatin1Char('|') +
                           QString::number(int(eMode)) + QLatin1Char('|') + QString::number(colour.rgba(), 16) +
                           QLatin1Char('|') + font.strKey + QLatin1Char('|') + strText;
    QPixmap pix;
    if (QPixmapCache::find(strKey, &pix))
        return pix;
    pix = g_getTextPixmap(nMaxWidth, strText, font.font, eMode, colour, Qt::transparent, 3, Qt::AlignCenter);
    // The cache may drop a picture at any time to stay within its limit; the next request then
    // simply draws it again.
    QPixmapCache::insert(strKey, pix);
    return pix;
}

// The copy icon, loaded on the first paint that needs it and kept for the run.
const QPixmap& copyIcon()
{
    // A function's static is built on the first call, when the application object exists; a
    // QPixmap at namespace level would be built before it, which Qt does not allow.
    static const QPixmap s_icon(QStringLiteral(":/general/copyurl.png"));
    return s_icon;
}
} // namespace

namespace INTEGRATION::PELTO_ARCHIVE
{
// ---- CTree ----

CTree::CTree(QWidget* pParent) : TREE::CTreeAbstractView(pParent)
{
    // Inside a constructor the virtual folderType() resolves to CTree's own version, so a class
    // derived from this one could not change the root here.
    FolderItemContainer root = CContentProvider::getInstance().rootFolders(folderType());
    ASSERT(!root.isEmpty());
    VERIFY(initialize(root, false, TREE::CModel_Folder::DND_NONE));
    header()->setSectionResizeMode(QHeaderView::Stretch);
    header()->setStretchLastSection(true);
    auto* pDelegate = new CTreeDelegate_Pelto(m_font, this);
    setItemDelegate(pDelegate);
    // Archive rows start at the same left edge as their grouping rows, and the indentation that
    // sizeHint subtracts comes to 0.
    setIndentation(0);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    VERIFY(g_connect(this, SIGNAL(collapsed(const QModelIndex&)), pDelegate, SLOT(slot_collapsed(const QModelIndex&))));
    // The signal comes before the rows go, while their ids can still be read to find the buttons;
    // after the removal the ids would be lost. The connection belongs to the present model, so it
    // has to be made after initialize.
    VERIFY(g_connect(QTreeView::model(), SIGNAL(rowsAboutToBeRemoved(const QModelIndex&, int, int)), pDelegate,
                     SLOT(slot_rowsRemoved(const QModelIndex&, int, int))));
}

CTree::~CTree() = default;

int CTree::folderType()
{
    return COvideraDB::FT_PELTO_FILES;
}

void CTree::slot_FilterChanged(QString strText)
{
    QAbstractItemModel* pModel = QTreeView::model();
    if (!pModel)
    {
        ASSERT(pModel);
        return;
    }
    // The invalid index addresses the model as a whole: the filter is stored under a role of its
    // own, and slot_itemUpdate reads it back the same way.
    VERIFY(pModel->setData(QModelIndex(), strText, TREE_MODEL_FILTER_ROLE));
}

// After the base class's work, opens the direct children of index, one level per call; an invalid
// index means the top-level rows. While a filter text is set, this step leaves the rows' expansion
// alone.
void CTree::slot_itemUpdate(const QModelIndex& index)
{
    TREE::CTreeAbstractView::slot_itemUpdate(index);
    QAbstractItemModel* pModel = QTreeView::model();
    if (!pModel)
    {
        ASSERT(pModel);
        return;
    }
    if (!pModel->data(QModelIndex(), TREE_MODEL_FILTER_ROLE).toString().isEmpty())
        return;
    for (int i = 0; i < pModel->rowCount(index); ++i)
    {
        const QModelIndex child = pModel->index(i, 0, index);
        if (!isExpanded(child))
            expand(child);
    }
}

// Works only when a button's signal calls it, since the button comes from sender(). The button is
// a child of the viewport, so its position is already in the coordinates that indexAt expects; its
// top-left corner lies 7 pixels below the row's top and so falls inside the row.
void CTree::slot_copyLinkPressed()
{
    auto* pButton = qobject_cast<QAbstractButton*>(sender());
    if (!pButton)
    {
        ASSERT(pButton);
        return;
    }
    // The row under the button, whatever row is selected.
    const QModelIndex index = indexAt(pButton->pos());
    if (!index.isValid())
    {
        ASSERT(index.isValid());
        return;
    }
    const QString strLink = index.data(TREE_MODEL_FULL_PATH_ROLE).toString();
    // A row without a path leaves the clipboard as it was.
    if (strLink.isEmpty())
        return;
    QClipboard* pClipboard = QGuiApplication::clipboard();
    if (!pClipboard)
    {
        ASSERT(pClipboard);
        return;
    }
    pClipboard->setText(strLink, QClipboard::Clipboard);
}

void CTree::paintEvent(QPaintEvent* pEvent)
{
    // With a delegate of another class the cast gives null and the tree paints without any button
    // handling.
    auto* pDelegate = qobject_cast<CTreeDelegate_Pelto*>(itemDelegate());
    if (pDelegate)
        pDelegate->beginViewportPaint(viewport()->rect(), pEvent->region());
    TREE::CTreeAbstractView::paintEvent(pEvent);
    if (pDelegate)
        pDelegate->endViewportPaint();
}

// Puts the backdrop of an archive row under what the delegate draws. Selection wins over hover,
// and hover over the current row, which is marked only with keyboard focus; grouping rows get no
// backdrop.
void CTree::drawRow(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(TREE_MODEL_HAS_FOLDER_ROLE).toBool())
    {
        QColor colour;
        if (selectionModel() && selectionModel()->isSelected(index))
            colour = Qt::white;
        else if (isHovered(index))
            colour = c_clrHighlight;
        else if (index == currentIndex() && m_bKeyboardFocus)
            colour = c_clrHighlight;
        // A default-constructed QColor is invalid, which here means that none of the cases
        // applied.
        if (colour.isValid())
        {
            const QRect rcRow = visualRect(index);
            // Spans the viewport from x 0 rather than the item's own rectangle, so the backdrop
            // does not depend on the column's width or offset.
            const QRect rc(0, rcRow.top(), viewport()->width(), rcRow.height());
            pPainter->drawPixmap(rc.topLeft(), g_treeSelectorPixmap(rc, 35, colour));
        }
    }
    // The picture is the selection's look: the style's own highlight would cover it.
    QStyleOptionViewItem opt = option;
    opt.palette.setBrush(QPalette::Highlight, Qt::transparent);
    QTreeView::drawRow(pPainter, opt, index);
}

// Left empty because the delegate paints its own arrow; the style's branch marks would appear
// beside it.
void CTree::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

// ---- CTreeDelegate_Pelto ----

CTreeDelegate_Pelto::CTreeDelegate_Pelto(QFont font, QWidget* pParent)
    : QStyledItemDelegate(pParent), m_font(font), m_parent(pParent)
{
    // Read now rather than in the first paint, whose frame already makes the first rows' buttons and texts.
    copyIcon();
    // A page's worth of copy buttons is made with the tree, hidden beside its viewport, so that the first
    // paint only places them (making a widget costs more than drawing its row); the viewport itself still
    // carries only the buttons of the rows shown.
    for (int i = 0; i < c_nReadyButtons; ++i)
        if (CFadeButton* pButton = newButton())
        {
            pButton->setParent(pParent);
            pButton->hide();
            m_readyButtons << pButton;
        }
}

// Takes from the prepared stock while it lasts, then makes new buttons. Nothing returns to the
// stock: a button that loses its row becomes a spare or is deleted. setParent also hides a widget,
// so the caller has to show the button after placing it.
CFadeButton* CTreeDelegate_Pelto::takeReadyButton() const
{
    auto* pTree = qobject_cast<QTreeView*>(m_parent);
    if (m_readyButtons.isEmpty() || !pTree)
        return newButton();
    CFadeButton* pButton = m_readyButtons.takeLast();
    pButton->setParent(pTree->viewport());
    return pButton;
}

CFadeButton* CTreeDelegate_Pelto::newButton() const
{
    auto* pTree = qobject_cast<QTreeView*>(m_parent);
    if (!pTree)
        return nullptr;
    // An invisible area that takes the clicks over the icon painted here.
    QPixmap clear(copyIcon().size());
    // A QPixmap made from a size has undefined content until it is filled.
    clear.fill(Qt::transparent);
    auto* pButton = new CFadeButton(pTree->viewport());
    pButton->hide();
    pButton->setPixmap(clear);
    pButton->setCursor(Qt::PointingHandCursor);
    pButton->setPressOffset(QPoint(1, 1));
    // The picture is transparent: its widget stays hidden, costing no paint on every scroll, and the button
    // itself takes the clicks.
    if (pButton->fade())
        pButton->fade()->hide();
    pButton->setToolTip(tr("Скопировать ссылку на архив в буфер обмена"));
    VERIFY(g_connect(pButton, SIGNAL(clicked()), pTree, SLOT(slot_copyLinkPressed())));
    return pButton;
}

// The buttons are the viewport's; the hash only finds them.
CTreeDelegate_Pelto::~CTreeDelegate_Pelto() = default;

// Picks the Russian ending from the last two digits first, then from the last one. 21 gives "я"
// and 23 gives "и", but 11 and 112 fall in the range 10 to 20 and give "й" although their last
// digits are 1 and 2.
QString CTreeDelegate_Pelto::pictureCountText(int nCount)
{
    const int nHundred = nCount % 100;
    const int nTen = nCount % 10;
    const char* szEnd = "й";
    if (nHundred >= 10 && nHundred <= 20)
        szEnd = "й";
    else if (nTen == 1)
        szEnd = "я";
    else if (nTen >= 2 && nTen <= 4)
        szEnd = "и";
    return QString::number(nCount) + tr(" фотографи") + QString::fromUtf8(szEnd);
}

QString CTreeDelegate_Pelto::childCountText(int nCount)
{
    // The format supplies one of the two spaces, and each word brings the other at its start.
    return QStringLiteral("%1 %2").arg(nCount).arg(
        g_pluralForm(nCount, tr(" событий"), tr(" событие"), tr(" события")));
}

QSize CTreeDelegate_Pelto::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The model must be the folder model itself; a proxy put between it and the view would end
    // here with an invalid size.
    if (!qobject_cast<const TREE::CModel_Folder*>(index.model()))
    {
        ASSERT(0);
        return QSize();
    }
    const int nHeight = index.data(TREE_MODEL_HAS_FOLDER_ROLE).toBool() ? 34 : 26;
    auto* pTree = qobject_cast<QTreeView*>(m_parent);
    if (!pTree)
    {
        ASSERT(pTree);
        return QSize(0, 0);
    }
    const int nLevel = index.data(TREE_MODEL_LEVEL_ROLE).toInt();
    const int nText = QFontMetrics(m_font).boundingRect(index.data(Qt::DisplayRole).toString()).width() + 19;
    // At least as wide as the viewport, and wider for a long name: in a viewport of 300 pixels a
    // text of 250 gives 300, while one of 290 gives 309.
    return QSize(qMax(pTree->viewport()->width() - pTree->indentation() * nLevel, nText), nHeight);
}

// Draws one row and, for an archive, also assigns and places its copy button; that is why the
// button containers are mutable in a const method. It relies on beginViewportPaint having sorted
// out the buttons of rows that left the view.
void CTreeDelegate_Pelto::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    pPainter->save();
    auto* pTree = qobject_cast<QTreeView*>(m_parent);
    const QRect rcRow = option.rect;
    const QRect rcText = rcRow.adjusted(13, 0, -16, 0);
    const QString strName = index.data(TREE_MODEL_NAME_ROLE).toString();
    if (index.data(TREE_MODEL_HAS_FOLDER_ROLE).toBool())
    {
        const bool bSelected = pTree && pTree->selectionModel() && pTree->selectionModel()->isSelected(index);
        const STextFont font = settingsFont(CSettings::SETTING_FONT_98);
        if (!strName.isEmpty())
        {
            const QPixmap pix = textPixmap(rcText.width(), strName, font, Qt::ElideRight,
                                           bSelected ? QColor(0, 84, 143) : QColor(Qt::black));
            pPainter->drawPixmap(rcText.left() + 2, rcText.top() + 4, pix);
        }
        const int nCount = index.data(TREE_MODEL_IMAGES_COUNT_ROLE).toInt();
        if (nCount != 0)
        {
            const QPixmap pix = textPixmap(0, pictureCountText(nCount), font, Qt::ElideNone,
                                           bSelected ? QColor(89, 173, 228) : QColor(0, 0, 0, 100));
            // Anchored by its bottom edge, 31 pixels below the row's top, whatever the font's
            // height: a picture 14 pixels high starts at 17.
            pPainter->drawPixmap(rcText.left() + 2, rcText.top() + 31 - pix.height(), pix);
        }
        const QString strKey = index.data(TREE_MODEL_UNIQ_ID_ROLE).toString();
        const QPixmap& icon = copyIcon();
        // The row's own button comes first, then a spare from a row that left the view, then the
        // stock or a new one. Whichever is taken is entered under the row's id, so the next paint
        // finds it at the first step.
        CFadeButton* pButton = m_buttons.value(strKey);
        if (!pButton && !m_spareButtons.isEmpty())
        {
            // The button of a row that left the view: the same invisible area, placed below.
            pButton = m_spareButtons.takeLast();
            m_buttons.insert(strKey, pButton);
        }
        if (!pButton)
        {
            pButton = takeReadyButton();
            if (pButton)
                m_buttons.insert(strKey, pButton);
        }
        if (pButton)
        {
            // Records that this paint drew the row, which keeps endViewportPaint from deleting the
            // button.
            m_placedButtons.insert(pButton);
            QRect rc(QPoint(0, 0), pButton->size());
            rc.moveTop(rcRow.top() + 7);
            // QRect::right() is the last pixel inside: in a row 300 wide starting at 0 it is 299,
            // so the button ends at 292, and one 16 pixels wide starts at 277.
            rc.moveRight(rcRow.right() - 7);
            pButton->move(rc.topLeft());
            if (pButton->isHidden())
                pButton->show();
            pPainter->drawPixmap(rc.topLeft(), icon);
        }
    }
    else
    {
        const bool bExpanded = pTree && pTree->isExpanded(index);
        const QPixmap arrow = CSettings::getInstance().pixmap(
            bExpanded ? CSettings::IMG_TREE_ICN_COLLAPSE_OPENED : CSettings::IMG_TREE_ICN_COLLAPSE_CLOSED);
        if (arrow.isNull())
            ASSERT(0);
        else
        {
            // The arrow is centred in the same 13 pixels that rcText leaves free on the left.
            const QRect rcArrow(rcRow.topLeft(), QSize(13, rcRow.height()));
            QRect rc(QPoint(0, 0), arrow.size());
            rc.moveCenter(rcArrow.center());
            pPainter->drawPixmap(rc.topLeft() + QPoint(2, 1), arrow);
        }
        int nNameWidth = 0;
        if (!strName.isEmpty())
        {
            const QPixmap pix = textPixmap(rcText.width(), strName, settingsFont(CSettings::SETTING_FONT_103),
                                           Qt::ElideRight, QColor(102, 102, 102));
            nNameWidth = pix.width();
            pPainter->drawPixmap(rcText.left(), rcText.top() + (rcText.height() - pix.height()) / 2, pix);
        }
        const int nChildren = index.data(TREE_MODEL_CHILDS_COUNT_ROLE).toInt();
        // The count gets what the name leaves over, plus 13 pixels: in a row 300 wide rcText has
        // 271, so a name of 100 leaves 184 before the count is elided.
        const QPixmap pix = textPixmap(rcText.width() - nNameWidth + 13, childCountText(nChildren),
                                       settingsFont(CSettings::SETTING_FONT_98), Qt::ElideRight, QColor(102, 102, 102));
        int nOffset = (rcText.height() - pix.height()) / 2;
        // Reached when the text picture is taller than the row: 30 pixels in a row of 26 would
        // give -2, and the text is drawn from the top instead.
        if (nOffset < 0)
        {
            ASSERT(0);
            nOffset = 0;
        }
        pPainter->drawPixmap(rcRow.width() - pix.width() - 7, rcText.top() + nOffset + 1, pix);
    }
    pPainter->restore();
}

void CTreeDelegate_Pelto::beginViewportPaint(const QRect& rcShown, const QRegion& rgnPainted)
{
    // Clears whatever an earlier paint left unfinished; after a completed one the spares and the
    // region are empty and nothing is deleted.
    endViewportPaint();
    m_rgnPainted = rgnPainted;
    for (auto it = m_buttons.begin(); it != m_buttons.end();)
    {
        CFadeButton* pButton = it.value();
        // One visible pixel is enough to keep a button. With a button 16 pixels high, a top of -20
        // puts it wholly outside and frees it, while a top of -5 leaves it with its row.
        if (pButton && pButton->geometry().intersects(rcShown))
        {
            ++it;
            continue;
        }
        // A button held down keeps its press for the row it was pressed on: it goes, never serves another.
        if (pButton && !pButton->isDown())
            m_spareButtons << pButton;
        else
            delete pButton;
        // A spare must leave the hash here, since it may be deleted or entered under another id;
        // erase returns the next valid position for the loop.
        it = m_buttons.erase(it);
    }
}

void CTreeDelegate_Pelto::endViewportPaint()
{
    qDeleteAll(m_spareButtons);
    m_spareButtons.clear();
    // An empty region means that no paint is under way, so there is nothing to judge the buttons
    // by.
    if (!m_rgnPainted.isEmpty())
    {
        for (auto it = m_buttons.begin(); it != m_buttons.end();)
        {
            CFadeButton* pButton = it.value();
            // A paint may cover just one row, for instance after a hover, and then the other rows
            // are not drawn and their buttons not marked as placed. The region test keeps those; a
            // button inside the region that no row claimed is left over from a row that moved, and
            // goes.
            if (pButton && (m_placedButtons.contains(pButton) || !m_rgnPainted.intersects(pButton->geometry())))
            {
                ++it;
                continue;
            }
            delete pButton;
            it = m_buttons.erase(it);
        }
    }
    // An old pointer kept here could equal that of a later button allocated at the same address
    // and wrongly protect it.
    m_placedButtons.clear();
    m_rgnPainted = QRegion();
}

void CTreeDelegate_Pelto::slot_collapsed(const QModelIndex& index)
{
    // Collapsed rows stay in the model, so their ids are still readable; once expanded again, they
    // get buttons from the next paint.
    _clearButtons(index, 0, -1);
}

void CTreeDelegate_Pelto::slot_rowsRemoved(const QModelIndex& parent, int nFirst, int nLast)
{
    if (g_bLogging)
        qDebug() << "slot_rowsRemoved " << parent.data(Qt::DisplayRole).toString() << nFirst << nLast;
    // Under any parent, the top level too: the rows going lose their own buttons and their children's, so
    // that no button stays behind over another row.
    _clearButtons(parent, nFirst, nLast);
}

void CTreeDelegate_Pelto::_clearButtons(const QModelIndex& parent, int nFirst, int nLast)
{
    auto* pTree = qobject_cast<QTreeView*>(m_parent);
    QAbstractItemModel* pModel = pTree ? pTree->model() : nullptr;
    if (!pModel)
    {
        ASSERT(pModel);
        return;
    }
    // Five rows give 4 as the last one. A parent without rows gives -1 and would fail the check
    // below, hence the rowCount test before the recursive call.
    if (nLast < 0)
        nLast = pModel->rowCount(parent) - 1;
    if (nLast < nFirst)
    {
        ASSERT(nLast >= nFirst);
        return;
    }
    for (int i = nFirst; i <= nLast; ++i)
    {
        const QModelIndex index = pModel->index(i, 0, parent);
        if (!index.isValid())
        {
            ASSERT(index.isValid());
            continue;
        }
        if (pModel->rowCount(index) > 0)
            _clearButtons(index, 0, -1);
        const QString strKey = index.data(TREE_MODEL_UNIQ_ID_ROLE).toString();
        if (strKey.isEmpty())
        {
            ASSERT(!strKey.isEmpty());
            continue;
        }
        // take removes the entry before the button is deleted, so the hash keeps no dangling
        // pointer. For a row that has no button it returns null, and deleting null does nothing.
        delete m_buttons.take(strKey);
    }
}
} // namespace INTEGRATION::PELTO_ARCHIVE
