// The list's context menus: the picture menu over the selected thumbnails and the folder menu over empty
// space, built fresh for every event; their entries run commands on the selection, emit the view's
// signals for the frame or act on the selection and the shown folder.

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "List/CImageThumbMetaViewer.h"
#include "List/CImageViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace LIST
{
namespace
{
// Album names in the submenu are cut in the middle to this width.
constexpr int c_nAlbumNameWidth = 200;

QIcon icon(CSettings::IMAGE_ID eId)
{
    return QIcon(CSettings::getInstance().pixmap(eId));
}

// An empty rating and the text "0" both mean not a favourite; any other text, "5" for instance,
// counts as one. Taking a single container by value lets _createContextMenu pass the function
// straight to std::all_of.
bool isFavourite(ImageItemContainer picture)
{
    // getIface() is reached only past this test, so an empty container simply counts as not a
    // favourite.
    if (picture.isEmpty())
        return false;
    const QString strRating = picture.getIface()->metadata(QLM::MF_RATING);
    return !strRating.isEmpty() && strRating != QLatin1String("0");
}

// An entry of the menu connected to a slot (or a signal) of the receiver.
QAction* addEntry(QMenu* pMenu, const QString& strText, const char* szShortcut, const QIcon& oIcon,
                  const QObject* pReceiver, const char* szMethod,
                  Qt::ConnectionType eType = Qt::AutoConnection)
{
    // The action becomes a child of the menu, so the entry and its shortcut go when the menu is
    // deleted.
    QAction* pAction = pMenu->addAction(oIcon, strText);
    // A null szShortcut gives an empty key sequence, which leaves the entry without a shortcut.
    pAction->setShortcut(szShortcut ? QKeySequence(QString::fromLatin1(szShortcut)) : QKeySequence());
    // The connection is made by name, so szMethod has to come from SLOT() or SIGNAL(), and the
    // target can take no arguments because triggered() is named without its checked flag. An entry
    // that needs the flag must be connected by hand, as the favourite one is.
    VERIFY(g_connect(pAction, SIGNAL(triggered()), pReceiver, szMethod, eType));
    return pAction;
}
} // namespace

// Blocks until the menu closes, which is why the callers can delete the menu or let it leave scope
// right afterwards. Both ignore the returned action, since the entries work through their
// connections.
QAction* CListGraphicsView::_execMenu(QMenu* pMenu, const QPoint& ptGlobal)
{
    return pMenu->exec(ptGlobal);
}

// Tests only that the format is present, not what the data holds. A missing clipboard or missing
// data counts as nothing to paste.
bool CListGraphicsView::_clipboardHasIndexes()
{
    const QClipboard* pClipboard = QGuiApplication::clipboard();
    const QMimeData* pMime = pClipboard ? pClipboard->mimeData() : nullptr;
    return pMime && pMime->hasFormat(QStringLiteral("image/indexes"));
}

// The order of the steps matters: the meta panels are closed, the choice between folder and
// picture menu is made, the selection is brought in line with the thumbnail under the pointer, and
// only then is the picture menu built, because _createContextMenu reads the selection for its
// texts and enabled states.
void CListGraphicsView::contextMenuEvent(QContextMenuEvent* pEvent)
{
    const QLM::THUMBNAIL_MODE eMode = m_pstcData->eThumbnailMode;
    if (eMode != QLM::THUMB_BROWSER && eMode != QLM::THUMB_UNDEFINED && eMode != QLM::THUMB_EXPORT)
        return;
    if (!m_bActionsEnabled)
    {
        // With the actions disabled the event goes the usual way of a graphics view, on to the
        // items of the scene.
        QGraphicsView::contextMenuEvent(pEvent);
        return;
    }
    CListScene* pScene = listScene();
    if (!pScene)
        return;

    const bool bMouse = pEvent->reason() == QContextMenuEvent::Mouse;
    const QPointF ptScene = mapToScene(pEvent->pos());
    // A mouse event looks at what lies under the pointer, topmost item first; a keyboard event has
    // no meaningful pointer position and takes the selected items instead.
    const QList<QGraphicsItem*> lstCandidates = bMouse ? pScene->items(ptScene) : pScene->selectedItems();
    // The panels get a pass of their own because the search below stops at the first thumbnail and
    // would not reach a panel behind it.
    for (QGraphicsItem* pItem : lstCandidates)
    {
        if (CImageThumbMetaViewer* pPanel = dynamic_cast<CImageThumbMetaViewer*>(pItem))
            pPanel->disappear(false);
    }
    bool bHit = false;
    for (QGraphicsItem* pItem : lstCandidates)
    {
        if (CImageViewer* pThumb = dynamic_cast<CImageViewer*>(pItem))
        {
            // The first thumbnail found decides, and only its picture area counts: a right click
            // on its meta lines leaves bHit false and leads to the folder menu. The area is in
            // item coordinates, so the scene point is mapped first.
            bHit = pThumb->imageAreaRect().contains(pThumb->mapFromScene(ptScene).toPoint());
            break;
        }
    }

    // bHit matters for the mouse only. From the keyboard one selected item is enough for the
    // picture menu, and an empty selection opens the folder menu.
    if ((bMouse && !bHit) || (!bMouse && lstCandidates.isEmpty()))
    {
        _showFolderMenu(pEvent->globalPos());
        viewport()->update();
        return;
    }

    // A selection of two or more stays as it is, and the menu acts on the whole of it. With none
    // or one selected, the thumbnail under the pointer becomes the selection: with A selected and
    // a right click on B, A is dropped and B taken.
    if (pScene->selectedItems().count() < 2)
    {
        if (CImageViewer* pThumb = _thumbnailAt(ptScene))
        {
            // _changeSelection silences the scene during the callback and announces once if it
            // returns true. A right click on the one thumbnail already selected returns false, so
            // nothing is announced.
            _changeSelection(
                [&]
                {
                    bool bChanged = false;
                    for (QGraphicsItem* pItem : pScene->selectedItems())
                    {
                        if (pItem != pThumb)
                        {
                            pItem->setSelected(false);
                            bChanged = true;
                        }
                    }
                    if (!pThumb->isSelected())
                    {
                        pThumb->setSelected(true);
                        bChanged = true;
                    }
                    return bChanged;
                });
            // Both indexes move even if the selection did not change, so that a later Shift click
            // or arrow key continues from this thumbnail.
            m_nAnchorIdx = pThumb->idx();
            m_nCurrentIdx = m_nAnchorIdx;
        }
        else if (pScene->selectedItems().isEmpty())
            return;
    }
    // Checked again because setSelected() has no effect on an item that is not selectable, and the
    // menu needs something to act on.
    if (pScene->selectedItems().isEmpty())
        return;

    QMenu* pMenu = _createContextMenu();
    if (!pMenu)
    {
        ASSERT(pMenu);
        return;
    }
    QPoint ptGlobal = pEvent->globalPos();
    if (!bMouse)
    {
        // From the keyboard the menu opens at the first selected thumbnail of the list.
        for (CItem_Category* pGroup : pScene->categories())
        {
            const QList<CItem*>& lstChilds = *pGroup->childs();
            auto it = std::find_if(lstChilds.cbegin(), lstChilds.cend(), [](CItem* p) { return p && p->isSelected(); });
            if (it != lstChilds.cend())
            {
                // The item's origin is converted from scene to viewport to screen coordinates. If
                // no group holds a selected item, the position from the event stays in use.
                ptGlobal = viewport()->mapToGlobal(mapFromScene((*it)->scenePos()));
                break;
            }
        }
    }
    _execMenu(pMenu, ptGlobal);
    // The view is the menu's parent, so without this delete a menu would pile up for each event
    // until the view itself is destroyed.
    delete pMenu;
    viewport()->update();
}

// Returns a heap menu that the caller has to delete, or null when there is no list scene. Texts,
// ticks and enabled states are fixed here from the current selection and folders; nothing updates
// them while the menu is open. Export mode leaves out the viewing, editing, upload, print,
// clipboard and delete entries.
QMenu* CListGraphicsView::_createContextMenu()
{
    CListScene* pScene = listScene();
    if (!pScene)
    {
        ASSERT(pScene);
        return nullptr;
    }
    const bool bExport = m_pstcData->eThumbnailMode == QLM::THUMB_EXPORT;
    const QList<QGraphicsItem*> lstSelectedItems = pScene->selectedItems();
    const int nSelected = int(lstSelectedItems.count());
    const QList<ImageItemContainer> lstSelection = selectedImages();
    const QList<FolderItemContainer>& lstFolders = m_pstcData->stcMetaFolderData.lstFolders;
    // With several folders shown, the type of the first one speaks for them all in the paste and
    // delete entries below. 0 is used when there is no folder or the first is empty.
    const int nFirstType = !lstFolders.isEmpty() && !lstFolders.first().isEmpty() ? lstFolders.first()->type() : 0;

    QMenu* pMenu = new QMenu(this);
    if (!bExport)
    {
        // Queued, so the slot runs from the event loop once the triggering click has been handled,
        // not from inside the menu's signal.
        addEntry(pMenu, QStringLiteral("Просмотр..."), "Enter", QIcon(), this, SLOT(slot_openViewer()),
                 Qt::QueuedConnection);
        addEntry(pMenu, QStringLiteral("Слайд-шоу..."), nullptr, QIcon(), this, SLOT(slot_runSlideShow()),
                 Qt::QueuedConnection);
        pMenu->addSeparator();
        addEntry(pMenu, QStringLiteral("Сделать колвант"), "Ctrl+M", icon(CSettings::IMG_CTX_MENU_KOLVANT), this,
                 SLOT(slot_Kolvant()));
        QAction* pUndo = addEntry(pMenu, QStringLiteral("Отменить все изменения"), "Ctrl+H",
                                  icon(CSettings::IMG_CTX_MENU_UNDO), this, SLOT(slot_Cancel()));
        // One modified picture in the selection is enough to enable the entry; empty containers
        // are passed over.
        pUndo->setEnabled(std::any_of(lstSelection.cbegin(), lstSelection.cend(),
                                      [](ImageItemContainer p) { return !p.isEmpty() && p.getIface()->isModified(); }));
        addEntry(pMenu, QStringLiteral("Редактировать..."), "Ctrl+E", icon(CSettings::IMG_CTX_MENU_EDIT), this,
                 SLOT(slot_Edit()));
        pMenu->addSeparator();
        addEntry(pMenu, QStringLiteral("Повернуть против часовой   "), "Ctrl+R", icon(CSettings::IMG_CTX_MENU_CCV),
                 this, SLOT(slot_Rotate90()));
        addEntry(pMenu, QStringLiteral("Повернуть по часовой"), "Ctrl+Shift+R", icon(CSettings::IMG_CTX_MENU_CV), this,
                 SLOT(slot_Rotate270()));
        pMenu->addSeparator();
    }

    // The favourite entry: ticked when the one picture, or every picture, is a favourite already.
    QAction* pFavour = pMenu->addAction(QStringLiteral("Любимая имзелка"));
    pFavour->setCheckable(true);
    pFavour->setChecked(false);
    pFavour->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    bool bFavour = false;
    // A single thumbnail is asked directly through its item, which also settles the singular
    // wording; any other case goes through the list of selected images.
    if (nSelected == 1 && dynamic_cast<CImageViewer*>(lstSelectedItems.first()))
    {
        bFavour = isFavourite(dynamic_cast<CImageViewer*>(lstSelectedItems.first())->image());
        pFavour->setText(bFavour ? QStringLiteral("Разлюбить") : QStringLiteral("Сделать любимой"));
    }
    else
    {
        // all_of is true for an empty list, hence the separate test. With ratings "5" and "0" the
        // result is false, so the entry offers to mark both.
        bFavour = !lstSelection.isEmpty() && std::all_of(lstSelection.cbegin(), lstSelection.cend(), isFavourite);
        pFavour->setText(bFavour ? QStringLiteral("Разлюбить") : QStringLiteral("Сделать любимыми"));
    }
    pFavour->setChecked(bFavour);
    pFavour->setIcon(icon(bFavour ? CSettings::IMG_THUMB_FAVOR_CHECKED : CSettings::IMG_CTX_MENU_HEART));
    // A checkable action flips before it emits triggered(bool), so the slot receives the wanted
    // state: an unticked entry sends true and marks, a ticked one sends false and unmarks. Setting
    // the tick above does not emit this signal.
    VERIFY(g_connect(pFavour, SIGNAL(triggered(bool)), this, SLOT(slot_Favour(bool)), Qt::QueuedConnection));

    QMenu* pAlbums = pMenu->addMenu(icon(CSettings::IMG_CTX_MENU_ALBUM), QStringLiteral("Добавить в альбом"));
    // Menus do not show tool tips by default, and here they carry the album names that were cut.
    pAlbums->setToolTipsVisible(true);
    addEntry(pAlbums, QStringLiteral("Создать новый альбом..."), nullptr, icon(CSettings::IMG_CTX_MENU_ALBUM_ADD), this,
             SLOT(slot_newAlbum()));
    pAlbums->addSeparator();
    QList<quint64> lstAlbumIds;
    // The call fills the ids as a second list parallel to the names; the loop below stops at the
    // shorter of the two.
    const QStringList lstAlbumNames = CContentProvider::getInstance().albumNamesAndIds(lstAlbumIds);
    const QFontMetrics metrics(pAlbums->font());
    for (int i = 0; i < lstAlbumNames.count() && i < lstAlbumIds.count(); ++i)
    {
        QAction* pAlbum = addEntry(pAlbums, metrics.elidedText(lstAlbumNames[i], Qt::ElideMiddle, c_nAlbumNameWidth),
                                   nullptr, QIcon(), this, SLOT(slot_addImagesToAlbum()));
        pAlbum->setToolTip(lstAlbumNames[i]);
        // The id travels in the action's data, where slot_addImagesToAlbum reads it back. The
        // visible text would not do for that, as it may be shortened.
        pAlbum->setData(QVariant::fromValue<quint64>(lstAlbumIds[i]));
    }
    addEntry(pMenu, QStringLiteral("Добавить метки..."), nullptr, icon(CSettings::IMG_CTX_MENU_ADD_TAG), this,
             SLOT(slot_AddTags()));
    pMenu->addSeparator();

    if (!bExport)
    {
        QMenu* pUpload = pMenu->addMenu(icon(CSettings::IMG_CTX_MENU_UPLOAD), QStringLiteral("Загрузить"));
        // The target is a signal of the view, so a click only passes the request on to whoever is
        // connected to it.
        addEntry(pUpload, QStringLiteral("Загрузить на Тарвик.Имзел..."), "Ctrl+B", icon(CSettings::IMG_CTX_MENU_IMZEL),
                 this, SIGNAL(signal_tvImzel()));
        addEntry(pUpload, QStringLiteral("Загрузить на Пелто...   "), "Ctrl+N", icon(CSettings::IMG_CTX_MENU_PELTO),
                 this, SIGNAL(signal_tvPelto()));
        addEntry(pMenu, QStringLiteral("Распечатать..."), "Ctrl+P", QIcon(), this, SLOT(slot_runPrinter()));
        pMenu->addSeparator();
        addEntry(pMenu, QStringLiteral("Вырезать"), nullptr, QIcon(), this, SLOT(slot_cut()));
        addEntry(pMenu, QStringLiteral("Копировать"), nullptr, QIcon(), this, SLOT(slot_copy()));
        // Pasting is offered for these three folder types only. The folder menu is wider and
        // excludes just the calendar.
        if (!lstFolders.isEmpty() &&
            (nFirstType == COvideraDB::FT_DESKTOP || nFirstType == COvideraDB::FT_EVENTS ||
             nFirstType == COvideraDB::FT_KEYWORDS) &&
            _clipboardHasIndexes())
            addEntry(pMenu, QStringLiteral("Вставить"), nullptr, QIcon(), this, SLOT(slot_paste()));
        pMenu->addSeparator();
    }

    addEntry(pMenu, QStringLiteral("Открыть программой по умолчанию"), nullptr, QIcon(), this, SLOT(slot_Open()));
    addEntry(pMenu, QStringLiteral("Открыть с помощью..."), nullptr, QIcon(), this, SLOT(slot_OpenWith()));
    addEntry(pMenu, QStringLiteral("Показать в проводнике"), "Ctrl+Enter", icon(CSettings::IMG_CTX_MENU_EXPLORER), this,
             SLOT(slot_Explorer()));
    QAction* pWallpaper = addEntry(pMenu, QStringLiteral("Поставить картинку на рабочий стол"), nullptr, QIcon(), this,
                                   SLOT(slot_Wallpaper()));
    pWallpaper->setEnabled(nSelected == 1);
    if (!bExport)
    {
        // For albums and tags the wording follows the number of folders shown, otherwise the
        // number of pictures selected: three pictures in one album still give "Удалить из
        // альбома". Only the text differs; the same slot runs in each case.
        QString strDelete = nSelected == 1 ? QStringLiteral("Удалить файл") : QStringLiteral("Удалить файлы");
        const bool bOneFolder = lstFolders.count() == 1;
        if (nFirstType == COvideraDB::FT_EVENTS)
            strDelete = bOneFolder ? QStringLiteral("Удалить из альбома") : QStringLiteral("Удалить из альбомов");
        else if (nFirstType == COvideraDB::FT_KEYWORDS)
            strDelete = bOneFolder ? QStringLiteral("Удалить метку") : QStringLiteral("Удалить метки");
        addEntry(pMenu, strDelete, "Delete", QIcon(), this, SLOT(slot_Delete()));
    }
    pMenu->addSeparator();
    addEntry(pMenu, QStringLiteral("Свойства..."), "Ctrl+I", QIcon(), this, SLOT(slot_Properties()));
    return pMenu;
}

// Opens nothing when no folder is shown. Entries are added only for exactly one non-empty folder,
// because the slots for renaming and deleting accept no more than one. The menu can live on the
// stack since _execMenu returns after it has closed.
void CListGraphicsView::_showFolderMenu(const QPoint& ptGlobal)
{
    const QList<FolderItemContainer>& lstFolders = m_pstcData->stcMetaFolderData.lstFolders;
    if (lstFolders.isEmpty())
        return;
    QMenu oMenu(this);
    if (lstFolders.count() == 1 && !lstFolders.first().isEmpty())
    {
        const int nType = lstFolders.first()->type();
        const quint64 nId = lstFolders.first()->id();
        if (nType != COvideraDB::FT_CALENDAR && _clipboardHasIndexes())
        {
            addEntry(&oMenu, QStringLiteral("Вставить"), nullptr, QIcon(), this, SLOT(slot_paste()));
            oMenu.addSeparator();
        }
        addEntry(&oMenu, QStringLiteral("Выделить все"), nullptr, QIcon(), this, SLOT(slot_selectAll()));
        addEntry(&oMenu, QStringLiteral("Снять выделение"), nullptr, QIcon(), this, SLOT(slot_deselectAll()));
        // The favourites are told apart by folder id, the calendar by type, so both values are
        // needed here.
        if (nType != COvideraDB::FT_CALENDAR && nId != COvideraDB::FT_FAVORITES)
        {
            // Only the folders that can be renamed and deleted from here get the two entries: the import,
            // services and archive folders have no words for them and nothing to ask.
            const char* szRename = nullptr;
            const char* szDelete = nullptr;
            switch (nType)
            {
            case COvideraDB::FT_DESKTOP:
                szRename = "Переименовать папку";
                szDelete = "Удалить папку";
                break;
            case COvideraDB::FT_EVENTS:
                szRename = "Свойства альбома";
                szDelete = "Удалить альбом";
                break;
            case COvideraDB::FT_KEYWORDS:
                szRename = "Переименовать метку";
                szDelete = "Удалить метку";
                break;
            default:
                break;
            }
            // The two texts are set together in the switch, so testing one of them covers both.
            if (szRename)
            {
                oMenu.addSeparator();
                addEntry(&oMenu, QString::fromUtf8(szRename), nullptr, QIcon(), this, SLOT(slot_EditFolder()));
                addEntry(&oMenu, QString::fromUtf8(szDelete), nullptr, QIcon(), this, SLOT(slot_DeleteFolder()));
            }
        }
        CListScene* pScene = listScene();
        // The entry shares slot_DeleteFolder, which recognises the favourites by id and unmarks
        // the pictures before it gets to any deletion.
        if (nId == COvideraDB::FT_FAVORITES && pScene && !pScene->selectedItems().isEmpty())
            addEntry(&oMenu, QStringLiteral("Разлюбить выделенные изображения"), nullptr, QIcon(), this,
                     SLOT(slot_DeleteFolder()));
    }
    _execMenu(&oMenu, ptGlobal);
}

// ---- Entries ----

void CListGraphicsView::_runOnSelection(QLM::CMD_IDS eCmd, bool bChecked, bool bNeedSelection)
{
    // The command receives the address of this local list, which is valid only until the method
    // returns, so the pointer must not be kept for later. Without bNeedSelection the command runs
    // even if the list is empty.
    QList<ImageItemContainer> lstSelection = selectedImages();
    if (bNeedSelection && lstSelection.isEmpty())
        return;
    CCmdManager::getInstance().runCommand(eCmd, bChecked, &lstSelection, false);
}

void CListGraphicsView::slot_Kolvant()
{
    _runOnSelection(QLM::CMD_APPLY_KOLVANT, true, true);
}

void CListGraphicsView::slot_Cancel()
{
    _runOnSelection(QLM::CMD_UNDO_ALL);
}

// The counter-clockwise entry.
void CListGraphicsView::slot_Rotate90()
{
    // The command counts its angle clockwise: a quarter turn to the left is 360 - 90 = 270. The
    // slot's own name counts the other way round.
    _runOnSelection(QLM::CMD_ROTATE_270, true, true);
}

// The clockwise entry.
void CListGraphicsView::slot_Rotate270()
{
    // A quarter turn clockwise, so 90 here although the slot is named for 270.
    _runOnSelection(QLM::CMD_ROTATE_90, true, true);
}

// bChecked is the state after the click, so it says what the pictures should become, not what they
// were.
void CListGraphicsView::slot_Favour(bool bChecked)
{
    _runOnSelection(QLM::CMD_TOGGLE_FAVOURITE, bChecked);
}

void CListGraphicsView::slot_AddTags()
{
    _runOnSelection(QLM::CMD_ADD_TAGS);
}

void CListGraphicsView::slot_Open()
{
    _runOnSelection(QLM::CMD_OPEN_DEFAULT);
}

void CListGraphicsView::slot_OpenWith()
{
    _runOnSelection(QLM::CMD_OPEN_WITH);
}

void CListGraphicsView::slot_Explorer()
{
    _runOnSelection(QLM::CMD_SHOW_IN_EXPLORER);
}

void CListGraphicsView::slot_Wallpaper()
{
    _runOnSelection(QLM::CMD_SET_WALLPAPER);
}

void CListGraphicsView::slot_Delete()
{
    _runOnSelection(QLM::CMD_DELETE_IMAGES);
}

void CListGraphicsView::slot_Properties()
{
    _runOnSelection(QLM::CMD_SHOW_PROPERTIES);
}

void CListGraphicsView::slot_newAlbum()
{
    _runOnSelection(QLM::CMD_CREATE_ALBUM);
}

// Works only when triggered by an album entry, since the album id comes from the sending action; a
// plain call has no sender and returns at once.
void CListGraphicsView::slot_addImagesToAlbum()
{
    QAction* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
        return;
    bool bOk = false;
    const quint64 nAlbumId = pAction->data().toULongLong(&bOk);
    // Data that does not convert to a number and an id of 0 are both refused.
    if (!bOk || nAlbumId == 0)
        return;
    CListScene* pScene = listScene();
    if (!pScene)
        return;
    QList<quint64> lstIds;
    // The groups are walked instead of asking the scene for its selection, because selectedItems()
    // promises no order, while this gives the ids in list order.
    for (CItem_Category* pGroup : pScene->categories())
    {
        for (CItem* pItem : *pGroup->childs())
        {
            CImageViewer* pThumb = dynamic_cast<CImageViewer*>(pItem);
            if (pThumb && pThumb->isSelected())
                lstIds << pThumb->imageId();
        }
    }
    CContentProvider& provider = CContentProvider::getInstance();
    provider.addToAlbum(nAlbumId, lstIds);
    // The browser then shows the album.
    SSelectFolderData request;
    // The album is looked up by id below the album roots, and only after the pictures have been
    // added.
    request.folder = provider.folderItem(nAlbumId, provider.rootFolders(COvideraDB::FT_EVENTS));
    request.bStartEditor = false;
    CCmdManager::getInstance().runCommand(QLM::CMD_SELECT_FOLDER, true, &request, false);
}

void CListGraphicsView::slot_EditFolder()
{
    QList<FolderItemContainer> lstFolders = m_pstcData->stcMetaFolderData.lstFolders;
    if (lstFolders.count() != 1 || lstFolders.first().isEmpty())
    {
        ASSERT(lstFolders.count() == 1);
        return;
    }
    FolderItemContainer folder = lstFolders.first();
    switch (folder->type())
    {
    case COvideraDB::FT_CALENDAR:
        ASSERT(0);
        return;
    case COvideraDB::FT_DESKTOP:
    case COvideraDB::FT_KEYWORDS:
        // The argument type depends on the command: renaming takes a pointer to the folder
        // container, editing an album a pointer to its bare id. Both point to locals that end with
        // this call.
        CCmdManager::getInstance().runCommand(QLM::CMD_RENAME_FOLDER, true, &folder, false);
        return;
    case COvideraDB::FT_EVENTS:
    {
        quint64 nId = folder->id();
        CCmdManager::getInstance().runCommand(QLM::CMD_EDIT_ALBUM, true, &nId, false);
        return;
    }
    default:
        return;
    }
}

void CListGraphicsView::slot_DeleteFolder()
{
    // The list is copied, so the folder deleted at the end is the one the question was about, even
    // if the shown folders change while the box is open.
    const QList<FolderItemContainer> lstFolders = m_pstcData->stcMetaFolderData.lstFolders;
    if (lstFolders.count() != 1 || lstFolders.first().isEmpty() ||
        lstFolders.first()->type() == COvideraDB::FT_CALENDAR)
    {
        ASSERT(lstFolders.count() == 1 && !lstFolders.first().isEmpty() &&
               lstFolders.first()->type() != COvideraDB::FT_CALENDAR);
        return;
    }
    FolderItemContainer folder = lstFolders.first();
    // Tested before the switch on the type, so the favourites folder itself never reaches the
    // question or the removal.
    if (folder->id() == COvideraDB::FT_FAVORITES)
    {
        // On the favourites the entry unmarks the selected pictures.
        _runOnSelection(QLM::CMD_TOGGLE_FAVOURITE, false);
        return;
    }
    QString strQuestion;
    switch (folder->type())
    {
    case COvideraDB::FT_DESKTOP:
        strQuestion = QStringLiteral("Вы действительно хотите удалить выбранную папку?");
        break;
    case COvideraDB::FT_EVENTS:
        strQuestion = QStringLiteral("Вы действительно хотите удалить выбранный альбом?");
        break;
    case COvideraDB::FT_KEYWORDS:
        strQuestion = QStringLiteral("Вы действительно хотите удалить выбранную метку?");
        break;
    default:
        // No question to ask: such folders are not deleted from the list.
        return;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Удаление"), strQuestion,
                    QMessageBox::Yes | QMessageBox::No, this);
    // Any answer other than Yes leaves the folder alone.
    if (CCmdManager::runBox(box) != QMessageBox::Yes)
        return;
    // A folder is removed through its parent, not by itself.
    FolderItemContainer parent = folder->parent();
    // A root has no parent and is never removed.
    if (!parent.isEmpty())
        parent->removeChild(folder);
}

void CListGraphicsView::slot_AutoColor() {}

void CListGraphicsView::slot_AutoContrast() {}
} // namespace LIST
