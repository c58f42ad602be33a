/*
 * Connects the browser window's menu actions to slots and carries them out, mostly by passing the
 * command manager a command with a small request object or the list of selected pictures.
 * _connectSystemMenu makes the connections and shortcuts; from then on the aboutToShow slots set
 * the state and wording of entries just before a menu opens, from the selection, the loaded
 * folders, the clipboard and the session. Cut, copy and paste share a clipboard format that
 * carries picture ids beside ordinary file URLs. Album edits are written to the catalog first,
 * then announced through the provider, and then the album is selected again. Background scanning
 * goes through replaceable hooks shared by all frames.
 */
#include "CBrowserFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include "CCmdManager.h"
#include "CTrayIcon.h"
#include "CmdRequests.h"
#include "Frame/CAboutDialog.h"
#include "Frame/CMenu.h"
#include "Settings/ServiceEndpoints.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "Settings/CControlBinder.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "platform/DesktopLaunch.h"
#include "platform/UpdateLibrary.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "ui_CBrowserFrame.h"

// The menus and their actions: shortcuts, the clipboard, the album panel's edits, sign-in and the
// help, update and About entries.

namespace
{
// The clipboard format for pictures by id. _copyToClipboard writes it, slot_paste and
// slot_menuEdit look for it before they consider plain URLs.
const char* const c_szImageIndexes = "image/indexes";
const char* const c_szHasSelection = "thumbListHasSelectedItems";
// When this setting is true, the sign-out question offers to forget the account; accepting that
// offer sets it back to false.
const char* const c_szRemember = "tv_setting_remember";
const char* const c_szLogin = "tv_setting_login";
// A paste of files brings at most this many into one import.
constexpr int c_nMaxPasted = 32;
// Album names in the submenu are cut in the middle to this width.
constexpr int c_nAlbumNameWidth = 200;
// The album date key of the folder metadata: a file time written as a decimal number.
constexpr QLM::METADATA_FIELDS c_eAlbumDate = QLM::MF_CREATED;
constexpr int c_nUpdateTimeoutMs = 60000;

CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

CSettings& settings()
{
    return CSettings::getInstance();
}

// Enter in the search panel of the menu strip belongs to the panel: the Image menu's list-only entries
// count the strip as a place of their menu and would otherwise take it for the list's.
class CPanelEnterKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    // An unaccepted ShortcutOverride climbs from the focused widget to its parents, so one filter
    // on the strip also sees keys typed in its child widgets. Modifiers are not looked at:
    // Ctrl+Enter is kept from the list's shortcuts as well.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::ShortcutOverride)
        {
            const auto* pKey = static_cast<QKeyEvent*>(pEvent);
            // Qt has two codes for this key: Key_Return on the main block and Key_Enter on the
            // number pad.
            if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter)
            {
                // Accepting the override tells Qt to skip shortcut matching and to deliver the key
                // as an ordinary press to the focused widget. Returning true alone would swallow
                // the event without making that claim.
                pEvent->accept();
                return true;
            }
        }
        return QObject::eventFilter(pWatched, pEvent);
    }
};

// A function-local static is built on first use and shared by every frame. The reference lets
// setScanHooks replace the contents in place.
CBrowserFrame::SScanHooks& scanHooks()
{
    static CBrowserFrame::SScanHooks s_hooks;
    return s_hooks;
}

// The command with the selected pictures, also when there are none.
void runOnSelection(CBrowserFrame* pFrame, QLM::CMD_IDS eCmd)
{
    // The command receives the address of this local list, which ends with the function, so a
    // handler must not keep the pointer.
    QList<ImageItemContainer> lstSelected = pFrame->selectedImages();
    bus().runCommand(eCmd, true, &lstSelected, false);
}

// The rating is text: empty or "0" means not a favourite, and anything else, such as "3", means
// favourite. An empty container also counts as not a favourite.
bool isFavourite(const ImageItemContainer& picture)
{
    if (picture.isEmpty())
        return false;
    const QString strRating = picture.getIface()->metadata(QLM::MF_RATING);
    return !strRating.isEmpty() && strRating != QLatin1String("0");
}

// Only disk folders, albums and tags take pasted pictures.
bool takesPaste(const QList<FolderItemContainer>& lstFolders)
{
    if (lstFolders.isEmpty() || lstFolders.first().isEmpty())
        return false;
    // The first folder decides for the whole list, because slot_paste hands only that one to the
    // provider.
    const int nType = lstFolders.first().getIface()->type();
    return nType == COvideraDB::FT_DESKTOP || nType == COvideraDB::FT_EVENTS || nType == COvideraDB::FT_KEYWORDS;
}

// Through the services' host table, so that the host setting may carry a port; a value that gives no
// address gives an invalid URL, which opens nothing.
QUrl servicePage(const QString& strPath)
{
    return ServiceEndpoints::address(ServiceEndpoints::Host::Imzel, strPath);
}
} // namespace

// Replaces the whole set at once. A hook left empty in the new set makes the slots fall back to
// the real monitor or tray icon for that step alone.
void CBrowserFrame::setScanHooks(SScanHooks hooks)
{
    scanHooks() = std::move(hooks);
}

// The form's widgets must exist before this runs. Signals and slots are matched by their text at
// run time, so a renamed slot still compiles and shows up only as a failed connection here.
void CBrowserFrame::_connectSystemMenu()
{
    Ui::CBrowserFrameClass* ui = m_pui;
    LIST::CListGraphicsView* pList = ui->graphicsView_ListImges_main;

    // The deselect entry follows the list's selection flag, which the status slots switch.
    CControlBinder* pBinder = new CControlBinder;
    pBinder->setObjectName(QStringLiteral("sel"));
    pBinder->bind(ui->action_deselectAll);
    pBinder->bind(new CSettingAction(CSettings::SETTING_WND_BROWSER, QString::fromLatin1(c_szHasSelection),
                                     ui->action_deselectAll, QString(), false));
    // Starts disabled; from then on the bound selection flag drives it.
    ui->action_deselectAll->setEnabled(false);

    VERIFY(g_connect(ui->action_addPhotos, SIGNAL(triggered()), this, SLOT(slot_runImport())));
    VERIFY(g_connect(ui->action_addPhotosScanner, SIGNAL(triggered()), this, SLOT(slot_addPhotosScanner())));
    VERIFY(g_connect(ui->action_addPhotosWebCamera, SIGNAL(triggered()), this, SLOT(slot_addPhotosWebCamera())));
    VERIFY(g_connect(ui->action_scanner, SIGNAL(triggered()), this, SLOT(slot_scanner())));
    VERIFY(g_connect(ui->action_scanFolder, SIGNAL(triggered()), this, SLOT(slot_scanFolder())));
    VERIFY(g_connect(ui->action_selectAll, SIGNAL(triggered()), this, SLOT(slot_selectAll())));
    VERIFY(g_connect(ui->action_deselectAll, SIGNAL(triggered()), this, SLOT(slot_deselectAll())));
    VERIFY(g_connect(ui->action_cut_2, SIGNAL(triggered()), this, SLOT(slot_cut())));
    VERIFY(g_connect(ui->action_copy_2, SIGNAL(triggered()), this, SLOT(slot_copy())));
    VERIFY(g_connect(ui->action_paste_2, SIGNAL(triggered()), this, SLOT(slot_paste())));
    // Slideshow and print reuse the slots of the main frame's tool buttons, so a change there also
    // changes the menu entries.
    VERIFY(
        g_connect(ui->action_slideshow, SIGNAL(triggered()), this, SLOT(on_toolButton_mainFrame_slideshow_clicked())));
    VERIFY(g_connect(ui->action_printer, SIGNAL(triggered()), this, SLOT(on_toolButton_mainFrame_print_clicked())));

    // Ctrl+A sits on an action of its own that belongs to the window, while the menu's
    // action_selectAll gets no key here. Giving both the same sequence would make it ambiguous,
    // and Qt would then trigger neither.
    m_actionSelectAll = new QAction(this);
    m_actionSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    addAction(m_actionSelectAll);
    VERIFY(g_connect(m_actionSelectAll, SIGNAL(triggered()), this, SLOT(slot_selectAll())));

    // The first sequence of a list is the one a menu shows.
    const struct
    {
        QAction* pAction;
        QList<QKeySequence> lstKeys;
    } shortcuts[] = {
        {ui->action_cut_2, {QKeySequence(Qt::CTRL | Qt::Key_X)}},
        {ui->action_copy_2, {QKeySequence(Qt::CTRL | Qt::Key_C)}},
        {ui->action_paste_2, {QKeySequence(Qt::CTRL | Qt::Key_V)}},
        {ui->action_tvImzel, {QKeySequence(Qt::CTRL | Qt::Key_B)}},
        {ui->action_tvPelto, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {ui->action_delete, {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {ui->action_help, {QKeySequence(Qt::Key_F1)}},
        {ui->action_editor, {QKeySequence(Qt::CTRL | Qt::Key_E)}},
        {ui->action_cancelAll, {QKeySequence(Qt::CTRL | Qt::Key_H)}},
        {ui->action_rotateCW, {QKeySequence(Qt::CTRL | Qt::Key_R)}},
        {ui->action_rotateCCW, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}},
        {ui->action_kolvant, {QKeySequence(Qt::CTRL | Qt::Key_M)}},
        {ui->action_properties, {QKeySequence(Qt::CTRL | Qt::Key_I)}},
        {ui->action_favour, {QKeySequence(Qt::CTRL | Qt::Key_D)}},
        {ui->action_printer, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
    };
    // setShortcuts replaces any sequences the action had before. Delete and Shift+Delete are two
    // keys of one action, so both end in slot_delete.
    for (const auto& entry : shortcuts)
        entry.pAction->setShortcuts(entry.lstKeys);
    // Enter belongs to the list alone: in the search line or a tree it keeps its own meaning. The
    // actions stay in the Image menu.
    const struct
    {
        QAction* pAction;
        QList<QKeySequence> lstKeys;
    } listShortcuts[] = {
        {ui->action_viewer, {QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)}},
        {ui->action_explorer, {QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)}},
    };
    for (const auto& entry : listShortcuts)
    {
        // From here the list owns the action and deletes it; adding an action to a widget does not
        // by itself pass ownership.
        entry.pAction->setParent(pList);
        pList->addAction(entry.pAction);
        entry.pAction->setShortcuts(entry.lstKeys);
        // With this context a shortcut fires only while a widget the action was added to, or one
        // of its children, has the focus. That is why the action must be added to the list above:
        // without it, Enter would do nothing there.
        entry.pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // The strip is the filter's parent, so the filter lives exactly as long as the widget it
    // watches.
    ui->menuBar->installEventFilter(new CPanelEnterKeeper(ui->menuBar));

    VERIFY(g_connect(ui->action_delete, SIGNAL(triggered()), this, SLOT(slot_delete())));
    VERIFY(g_connect(ui->action_settings, SIGNAL(triggered()), this, SLOT(slot_settings())));
    VERIFY(g_connect(ui->action_about, SIGNAL(triggered()), this, SLOT(slot_about())));
    VERIFY(g_connect(ui->action_site, SIGNAL(triggered()), this, SLOT(slot_site())));
    VERIFY(g_connect(ui->action_update, SIGNAL(triggered()), this, SLOT(slot_update())));
    VERIFY(g_connect(ui->action_help, SIGNAL(triggered()), this, SLOT(slot_help())));
    VERIFY(g_connect(ui->action_tvImzel, SIGNAL(triggered()), this, SLOT(slot_tvImzel())));
    VERIFY(g_connect(ui->action_tvPelto, SIGNAL(triggered()), this, SLOT(slot_tvPelto())));
    // After the menu that triggered them has closed.
    VERIFY(g_connect(ui->action_tvArchive, SIGNAL(triggered()), this, SLOT(slot_tvArchive()), Qt::QueuedConnection));
    VERIFY(g_connect(ui->action_tvMy, SIGNAL(triggered()), this, SLOT(slot_tvMy()), Qt::QueuedConnection));
    VERIFY(g_connect(ui->action_viewer, SIGNAL(triggered()), this, SLOT(slot_viewer())));
    VERIFY(g_connect(ui->action_editor, SIGNAL(triggered()), this, SLOT(slot_editor())));
    VERIFY(g_connect(ui->action_cancelAll, SIGNAL(triggered()), this, SLOT(slot_cancelAll())));
    VERIFY(g_connect(ui->action_rotateCW, SIGNAL(triggered()), this, SLOT(slot_rotateCW())));
    VERIFY(g_connect(ui->action_rotateCCW, SIGNAL(triggered()), this, SLOT(slot_rotateCCW())));
    VERIFY(g_connect(ui->action_kolvant, SIGNAL(triggered()), this, SLOT(slot_kolvant())));
    // This signal carries the check mark as it is after the click, which tells slot_favour whether
    // to set or clear.
    VERIFY(g_connect(ui->action_favour, SIGNAL(triggered(bool)), this, SLOT(slot_favour(bool))));
    VERIFY(g_connect(ui->action_addTags, SIGNAL(triggered()), this, SLOT(slot_addTags())));
    VERIFY(g_connect(ui->action_open, SIGNAL(triggered()), this, SLOT(slot_open())));
    VERIFY(g_connect(ui->action_openWith, SIGNAL(triggered()), this, SLOT(slot_openWith())));
    VERIFY(g_connect(ui->action_explorer, SIGNAL(triggered()), this, SLOT(slot_explorer())));
    VERIFY(g_connect(ui->action_properties, SIGNAL(triggered()), this, SLOT(slot_properties())));
    VERIFY(g_connect(ui->action_wallpaper, SIGNAL(triggered()), this, SLOT(slot_wallpaper())));

    VERIFY(g_connect(ui->menu_album, SIGNAL(aboutToShow()), this, SLOT(slot_menuAlbum())));
    VERIFY(g_connect(ui->menu_Image, SIGNAL(aboutToShow()), this, SLOT(slot_menuImage())));
    VERIFY(g_connect(ui->menu_Tarvik, SIGNAL(aboutToShow()), this, SLOT(slot_menuTarvik())));
    VERIFY(g_connect(ui->menu_File, SIGNAL(aboutToShow()), this, SLOT(slot_menuFile())));
}

// ---- The menus as they open ----

void CBrowserFrame::slot_menuFile()
{
    // The same choice between hook and monitor as in slot_scanner, so the wording matches what a
    // click will do.
    const bool bIdle = scanHooks().fnIsScanIdle ? scanHooks().fnIsScanIdle()
                                                : TWindowsSingleton<CMonitoring>::getInstance().isScanIdle();
    m_pui->action_scanner->setText(bIdle ? tr("Запустить фоновое сканирование")
                                         : tr("Остановить фоновое сканирование"));
}

// Works from coarse to fine: the edit entries first, then one switch for all image entries, then
// the single entries that depend on what is selected.
void CBrowserFrame::slot_menuImage()
{
    slot_menuEdit();
    const QList<ImageItemContainer> lstSelected = selectedImages();
    if (lstSelected.isEmpty())
    {
        // Without a selection the captions and the check mark keep their last values; the entries
        // are only greyed out. The edit entries are already up to date at this point.
        slot_enableMenuImage(false);
        return;
    }
    // Must come before the finer checks below, since it enables everything, including entries they
    // turn off again.
    slot_enableMenuImage(true);

    const int nSelected = int(lstSelected.size());
    QString strDelete = nSelected == 1 ? tr("Удалить файл") : tr("Удалить файлы");
    const QList<FolderItemContainer> lstFolders = loadedFolders();
    if (!lstFolders.isEmpty() && !lstFolders.first().isEmpty())
    {
        const bool bOneFolder = lstFolders.size() == 1;
        // Only the caption changes here; slot_delete sends the same command in every case. The
        // kind comes from the first folder and the plural from the number of folders, not
        // pictures: five pictures in one album give "Удалить из альбома".
        switch (lstFolders.first().getIface()->type())
        {
        case COvideraDB::FT_EVENTS:
            strDelete = bOneFolder ? tr("Удалить из альбома") : tr("Удалить из альбомов");
            break;
        case COvideraDB::FT_KEYWORDS:
            strDelete = bOneFolder ? tr("Удалить метку") : tr("Удалить метки");
            break;
        default:
            break;
        }
    }
    m_pui->action_delete->setText(strDelete);

    // Each look compares two files by their digests: the first modified picture is enough.
    bool bModified = false;
    for (const ImageItemContainer& picture : lstSelected)
    {
        if (!picture.isEmpty() && picture.getIface()->isModified())
        {
            bModified = true;
            break;
        }
    }
    m_pui->action_cancelAll->setEnabled(bModified);

    QAction* pFavour = m_pui->action_favour;
    pFavour->setEnabled(true);
    // The mark is set only if every picture is a favourite. With ratings "5" and "0" it stays off,
    // the text offers to make them favourites, and the click then sends true for the whole
    // selection.
    bool bChecked = true;
    for (const ImageItemContainer& picture : lstSelected)
    {
        if (!isFavourite(picture))
        {
            bChecked = false;
            break;
        }
    }
    // setChecked does not emit triggered, so opening the menu never runs slot_favour.
    pFavour->setChecked(bChecked);
    if (nSelected == 1)
    {
        m_pui->action_wallpaper->setEnabled(true);
        m_pui->action_properties->setEnabled(true);
        pFavour->setText(bChecked ? tr("Разлюбить") : tr("Сделать любимой"));
    }
    else
    {
        // Wallpaper needs exactly one picture. Properties is not touched in this branch and stays
        // enabled from the general switch above.
        m_pui->action_wallpaper->setEnabled(false);
        pFavour->setText(bChecked ? tr("Разлюбить") : tr("Сделать любимыми"));
    }
    pFavour->setIcon(
        QIcon(settings().pixmap(bChecked ? CSettings::IMG_THUMB_FAVOR_CHECKED : CSettings::IMG_CTX_MENU_HEART)));
}

void CBrowserFrame::slot_menuEdit()
{
    m_pui->action_selectAll->setEnabled(true);
    const QClipboard* pClipboard = QGuiApplication::clipboard();
    const QMimeData* pData = pClipboard ? pClipboard->mimeData(QClipboard::Clipboard) : nullptr;
    bool bPaste = false;
    if (pData)
    {
        // The id format is tested first because our own copies carry URLs too. Pictures copied
        // here can be pasted only where takesPaste agrees, while files from another program need
        // only URLs. slot_paste makes the same choice, and the two must stay in step.
        if (!pData->hasFormat(QString::fromLatin1(c_szImageIndexes)))
            bPaste = pData->hasUrls();
        else
            bPaste = takesPaste(loadedFolders());
    }
    m_pui->action_paste_2->setEnabled(bPaste);
    const bool bSelected = !selectedImages().isEmpty();
    m_pui->action_cut_2->setEnabled(bSelected);
    m_pui->action_copy_2->setEnabled(bSelected);
}

void CBrowserFrame::slot_menuTarvik()
{
    // This entry depends on the session and not on the selection, because its page is built from
    // the session's user name.
    m_pui->action_tvMy->setEnabled(settings().hasImzelSession());
    slot_enableMenuTarvik(!selectedImages().isEmpty());
}

void CBrowserFrame::slot_menuAlbum()
{
    QMenu* pMenu = m_pui->menu_album;
    // The submenu is rebuilt at each opening. clear() deletes the actions the menu owns, and their
    // connections go with them, so nothing piles up.
    pMenu->clear();
    QAction* pNew =
        pMenu->addAction(QIcon(settings().pixmap(CSettings::IMG_CTX_MENU_ALBUM_ADD)), tr("Создать новый альбом..."));
    VERIFY(g_connect(pNew, SIGNAL(triggered()), this, SLOT(slot_newAlbum())));
    pMenu->addSeparator();

    QList<quint64> lstIds;
    // The names are returned and the ids come through the argument, matched by position. The loop
    // stops at the shorter of the two lists.
    const QStringList lstNames = CContentProvider::getInstance().albumNamesAndIds(lstIds);
    const QFontMetrics metrics(pMenu->font());
    for (int i = 0; i < lstNames.size() && i < lstIds.size(); ++i)
    {
        QAction* pAlbum = pMenu->addAction(metrics.elidedText(lstNames.at(i), Qt::ElideMiddle, c_nAlbumNameWidth));
        pAlbum->setToolTip(lstNames.at(i));
        // The id travels in the action's data, and slot_addImagesToAlbum reads it back from the
        // sender. The caption would not do as a key, as it may be shortened.
        pAlbum->setData(QVariant::fromValue<quint64>(lstIds.at(i)));
        VERIFY(g_connect(pAlbum, SIGNAL(triggered()), this, SLOT(slot_addImagesToAlbum())));
    }
}

void CBrowserFrame::slot_enableMenuImage(bool bEnable)
{
    for (QAction* pAction : {m_pui->action_slideshow, m_pui->action_printer, m_pui->action_viewer, m_pui->action_editor,
                             m_pui->action_cancelAll, m_pui->action_rotateCW, m_pui->action_rotateCCW,
                             m_pui->action_kolvant, m_pui->action_favour, m_pui->action_addTags, m_pui->action_open,
                             m_pui->action_openWith, m_pui->action_explorer, m_pui->action_properties})
        pAction->setEnabled(bEnable);
    // A disabled submenu cannot be opened, so slot_menuAlbum does not run while nothing is
    // selected.
    m_pui->menu_album->setEnabled(bEnable);
    m_pui->action_wallpaper->setEnabled(bEnable);
    m_pui->action_delete->setEnabled(bEnable);
}

void CBrowserFrame::slot_enableMenuTarvik(bool bEnable)
{
    m_pui->action_tvImzel->setEnabled(bEnable);
    m_pui->action_tvPelto->setEnabled(bEnable);
    // Stays enabled even when bEnable is false: slot_tvArchive sends a request that needs no
    // pictures.
    m_pui->action_tvArchive->setEnabled(true);
}

// Switches both sets of edit actions alike, whereas slot_menuEdit works out the state of the "_2"
// set only.
void CBrowserFrame::slot_enableMenuEdit(bool bEnable)
{
    for (QAction* pAction : {m_pui->action_cut, m_pui->action_copy, m_pui->action_paste, m_pui->action_cut_2,
                             m_pui->action_copy_2, m_pui->action_paste_2})
        pAction->setEnabled(bEnable);
}

// A coarse switch for the whole window: true enables the entries without looking at the selection
// or the clipboard, and the next opening of a menu corrects them. Without a form it does nothing.
void CBrowserFrame::enableActions(bool bEnable)
{
    if (!m_pui)
        return;
    slot_enableMenuImage(bEnable);
    slot_enableMenuTarvik(bEnable);
    slot_enableMenuEdit(bEnable);
    m_pui->graphicsView_ListImges_main->setActionsEnabled(bEnable);
    // _connectSystemMenu creates this action, so it may not exist yet when the switch is used.
    if (m_actionSelectAll)
        m_actionSelectAll->setEnabled(bEnable);
}

// ---- The clipboard ----

void CBrowserFrame::slot_cut()
{
    // Nothing is removed at this point. Cut differs from copy only in the word placed at the front
    // of the clipboard text.
    _copyToClipboard(QStringLiteral("cut"));
}

void CBrowserFrame::slot_copy()
{
    _copyToClipboard(QStringLiteral("copy"));
}

// Puts the selection on the clipboard in two forms: file URLs for other programs, and a text of
// mode, source folder id and picture ids for slot_paste. Copying pictures 12 and 15 from folder 7
// gives "copy,7,12,15". An empty selection leaves the clipboard as it was.
void CBrowserFrame::_copyToClipboard(const QString& strMode)
{
    const QList<ImageItemContainer> lstSelected = selectedImages();
    if (lstSelected.isEmpty())
        return;
    const QList<FolderItemContainer> lstFolders = loadedFolders();
    // A search result has no folder of its own: 1 stands for it.
    const quint64 nSource =
        !lstFolders.isEmpty() && !lstFolders.first().isEmpty() ? lstFolders.first().getIface()->id() : 1;
    QString strText = strMode + QLatin1Char(',') + QString::number(nSource) + QLatin1Char(',');
    QList<QUrl> lstUrls;
    bool bFirst = true;
    for (const ImageItemContainer& picture : lstSelected)
    {
        if (picture.isEmpty())
            continue;
        lstUrls << QUrl::fromLocalFile(picture.getIface()->name(true));
        // The text already ends with a comma after the source id, so the first picture must not
        // add another: that would give "copy,7,,12". The flag is cleared only by a picture that is
        // really written, since empty ones are skipped before it.
        if (!bFirst)
            strText += QLatin1Char(',');
        bFirst = false;
        strText += QString::number(picture.getIface()->id());
    }
    auto* pData = new QMimeData;
    pData->setUrls(lstUrls);
    // Latin-1 loses nothing here, as the text holds only the mode word, digits and commas.
    pData->setData(QString::fromLatin1(c_szImageIndexes), strText.toLatin1());
    // The clipboard takes ownership of the data in setMimeData; only when there is no clipboard
    // does it have to be deleted here.
    if (QClipboard* pClipboard = QGuiApplication::clipboard())
        pClipboard->setMimeData(pData, QClipboard::Clipboard);
    else
        delete pData;
}

void CBrowserFrame::slot_paste()
{
    const QClipboard* pClipboard = QGuiApplication::clipboard();
    const QMimeData* pData = pClipboard ? pClipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!pData)
        return;
    const QString strIndexes = QString::fromLatin1(c_szImageIndexes);
    if (!pData->hasFormat(strIndexes))
    {
        if (!pData->hasUrls())
            return;
        SImportRequest request;
        request.nKind = 0;
        const QList<QUrl> lstUrls = pData->urls();
        // The limit counts URLs looked at, not files accepted: of 40 URLs the last 8 are ignored,
        // and a web address among the first 32 still uses up a place.
        for (int i = 0; i < lstUrls.size() && i < c_nMaxPasted; ++i)
        {
            // Only files of this machine: another program's web address is nothing to import.
            const QString strPath = lstUrls.at(i).toLocalFile();
            if (!strPath.isEmpty())
                request.lstPaths << strPath;
        }
        // If no local file was found, the import is not opened at all.
        if (!request.lstPaths.isEmpty())
            bus().runCommand(QLM::CMD_SHOW_IMPORT, true, &request, false);
        return;
    }
    const QList<FolderItemContainer> lstFolders = loadedFolders();
    // Asked again at the moment of pasting, because Ctrl+V can arrive without the Edit state
    // having been refreshed, and the loaded folder may have changed.
    if (!takesPaste(lstFolders))
        return;
    // Text from any program: the provider takes only fields that are plain ids of catalogued pictures.
    CContentProvider::getInstance().dropImages(lstFolders.first(), QString::fromLatin1(pData->data(strIndexes)));
}

// ---- Albums ----

void CBrowserFrame::slot_newAlbum()
{
    // An empty selection is passed on too, so the command still runs with no pictures selected.
    QList<ImageItemContainer> lstSelected = selectedImages();
    bus().runCommand(QLM::CMD_CREATE_ALBUM, true, &lstSelected, false);
}

void CBrowserFrame::slot_addImagesToAlbum()
{
    // sender() is set only while a signal is calling the slot. A direct call gives null and ends
    // here.
    const QAction* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
        return;
    bool bOk = false;
    const quint64 nAlbum = pAction->data().toULongLong(&bOk);
    // Missing or non-numeric data clears bOk. An id of 0 is refused as well, as it does not name
    // an album.
    if (!bOk || nAlbum == 0)
        return;
    const QList<ImageItemContainer> lstSelected = selectedImages();
    if (lstSelected.isEmpty())
        return;
    QList<quint64> lstIds;
    for (const ImageItemContainer& picture : lstSelected)
        if (!picture.isEmpty())
            lstIds << picture.getIface()->id();
    CContentProvider::getInstance().addToAlbum(nAlbum, lstIds);
    // The list moves on to the album that received the pictures. All earlier returns leave the
    // current view alone.
    _showAlbum(nAlbum);
}

// Selects an album by id. The folder item is looked up again among the provider's album roots, so
// callers need only the id and do not depend on an item loaded before their edit.
void CBrowserFrame::_showAlbum(quint64 nAlbumId)
{
    CContentProvider& provider = CContentProvider::getInstance();
    SSelectFolderData request;
    request.folder = provider.folderItem(nAlbumId, provider.rootFolders(COvideraDB::FT_EVENTS));
    request.bStartEditor = false;
    bus().runCommand(QLM::CMD_SELECT_FOLDER, true, &request, false);
}

// Returns the album that the panel's fields may write to, or 0 for none; both edit slots drop the
// edit on 0. If the panel was filled for album 5 and the list now shows album 8, the result is 0.
quint64 CBrowserFrame::_panelAlbum()
{
    // The panel's fields may report after the list went on to something else (a focus-out after a
    // command switched the list): they belong to the album they were filled with, and to no other.
    if (m_nPanelAlbum == 0 || m_pui->frame_toolPane_Collection_specific->isHidden())
        return 0;
    const QList<FolderItemContainer> lstFolders = loadedFolders();
    // With several folders loaded there is no single album to edit, so exactly one is required.
    if (lstFolders.size() != 1 || lstFolders.first().isEmpty())
        return 0;
    const CFolderItem* pFolder = lstFolders.first().getIface();
    if (pFolder->type() != COvideraDB::FT_EVENTS || pFolder->id() != m_nPanelAlbum)
        return 0;
    return m_nPanelAlbum;
}

void CBrowserFrame::slot_albumDateChanged(const QDate& date)
{
    // A one-shot flag that swallows a single report, for a date set by code and not by the user.
    // It must be raised only when a dateChanged signal will really follow, or it would swallow the
    // user's next edit.
    if (m_bIgnoreDateChange)
    {
        m_bIgnoreDateChange = false;
        return;
    }
    const quint64 nAlbum = _panelAlbum();
    // The editor's minimum stands for "no date" and is never stored.
    if (nAlbum == 0 || !date.isValid() || date <= m_pui->dateEdit_when->minimumDate())
        return;
    // Read back as calendar fields without a zone conversion: midnight is written as UTC fields, so the
    // day stays the chosen one in every time zone.
    const qint64 nFileTime = g_dateTimeToFileTime(QDateTime(date, QTime(0, 0), Qt::UTC));
    CContentProvider& provider = CContentProvider::getInstance();
    // The same moment is stored twice, as decimal text and as a number; a change to one must be
    // made to the other.
    provider.catalog().setMetadataW(nAlbum, COvideraDB::DBI_FOLDER, c_eAlbumDate, QString::number(nFileTime),
                                    quint64(nFileTime));
    // Notification comes after the write, so that whoever reacts to it can read the new date. The
    // album is announced first, then FT_EVENTS.
    provider.notifyFolder(nAlbum);
    provider.notifyFolder(COvideraDB::FT_EVENTS);
    _showAlbum(nAlbum);
}

void CBrowserFrame::slot_albumPlaceChanged()
{
    QLineEdit* pPlace = m_pui->lineEdit_place;
    const quint64 nAlbum = _panelAlbum();
    // Return or a focus-out without an edit leaves the stored place alone.
    if (nAlbum == 0 || !pPlace->isModified())
        return;
    // Cleared before the album is shown again: Return and the later loss of focus can both report
    // the same edit, and the second report then stops at the check above.
    pPlace->setModified(false);
    CContentProvider& provider = CContentProvider::getInstance();
    // The text goes in as typed, so an emptied field stores an empty place.
    provider.catalog().setEventPlace(nAlbum, pPlace->text());
    provider.notifyFolder(nAlbum);
    provider.notifyFolder(COvideraDB::FT_EVENTS);
    _showAlbum(nAlbum);
}

// ---- File menu ----

void CBrowserFrame::slot_addPhotosScanner()
{
    SImportRequest request;
    // The number picks the import source: 7 here, 8 for the web camera, and 0 where slot_paste
    // supplies the files. No paths are filled in for this one.
    request.nKind = 7;
    bus().runCommand(QLM::CMD_SHOW_IMPORT, true, &request, false);
}

void CBrowserFrame::slot_addPhotosWebCamera()
{
    SImportRequest request;
    request.nKind = 8;
    bus().runCommand(QLM::CMD_SHOW_IMPORT, true, &request, false);
}

void CBrowserFrame::slot_scanFolder()
{
    bus().runCommand(QLM::CMD_SCAN_FOLDER, true, nullptr, false);
}

// One entry works as a switch: it stops a running scan, or shows the hint and starts one. Each
// hook is tested on its own, so a partly filled set mixes with the real monitor.
void CBrowserFrame::slot_scanner()
{
    const SScanHooks& hooks = scanHooks();
    CMonitoring& monitor = TWindowsSingleton<CMonitoring>::getInstance();
    const bool bIdle = hooks.fnIsScanIdle ? hooks.fnIsScanIdle() : monitor.isScanIdle();
    if (!bIdle)
    {
        if (hooks.fnStopScan)
            hooks.fnStopScan();
        else
            monitor.stopScan();
        // Stopping ends here, so the hint appears only when a scan is about to start.
        return;
    }
    if (hooks.fnShowScannerHint)
        hooks.fnShowScannerHint();
    else
        CTrayIcon::getInstance().showScannerHint();
    if (hooks.fnStartScan)
        hooks.fnStartScan();
    else
        monitor.startScan();
}

// ---- Image menu ----

void CBrowserFrame::slot_selectAll()
{
    m_pui->graphicsView_ListImges_main->slot_selectAll();
}

void CBrowserFrame::slot_deselectAll()
{
    // The view may have no scene, and then there is nothing to deselect.
    if (LIST::CListScene* pScene = m_pui->graphicsView_ListImges_main->listScene())
        pScene->clearSelection();
}

void CBrowserFrame::slot_viewer()
{
    m_pui->graphicsView_ListImges_main->slot_openViewer();
}

void CBrowserFrame::slot_editor()
{
    m_pui->graphicsView_ListImges_main->slot_Edit();
}

void CBrowserFrame::slot_properties()
{
    m_pui->graphicsView_ListImges_main->slot_Properties();
}

void CBrowserFrame::slot_favour(bool bChecked)
{
    QList<ImageItemContainer> lstSelected = selectedImages();
    // The check mark travels as the command's flag, where other commands here pass a plain true.
    // An empty selection is dropped before the command is sent.
    if (!lstSelected.isEmpty())
        bus().runCommand(QLM::CMD_TOGGLE_FAVOURITE, bChecked, &lstSelected, false);
}

// The commands below deal with an empty selection themselves.
void CBrowserFrame::slot_delete()
{
    runOnSelection(this, QLM::CMD_DELETE_IMAGES);
}

void CBrowserFrame::slot_cancelAll()
{
    runOnSelection(this, QLM::CMD_UNDO_ALL);
}

void CBrowserFrame::slot_addTags()
{
    runOnSelection(this, QLM::CMD_ADD_TAGS);
}

void CBrowserFrame::slot_open()
{
    runOnSelection(this, QLM::CMD_OPEN_DEFAULT);
}

void CBrowserFrame::slot_openWith()
{
    runOnSelection(this, QLM::CMD_OPEN_WITH);
}

void CBrowserFrame::slot_explorer()
{
    runOnSelection(this, QLM::CMD_SHOW_IN_EXPLORER);
}

void CBrowserFrame::slot_wallpaper()
{
    runOnSelection(this, QLM::CMD_SET_WALLPAPER);
}

// ---- The services ----

void CBrowserFrame::slot_tvImzel()
{
    // The flag tells the two export entries apart: true for this one, false for slot_tvPelto.
    _exportSelection(true);
}

void CBrowserFrame::slot_tvPelto()
{
    _exportSelection(false);
}

void CBrowserFrame::slot_tvArchive()
{
    SServicesRequest request;
    // The kind selects what the shared services command does: 2 here, 5 for signing in from
    // slot_tarvikInOut.
    request.nKind = 2;
    bus().runCommand(QLM::CMD_TARVIK_SERVICES, true, &request, false);
}

// Builds the address of an account's page, or returns an empty or invalid URL when there is none.
// An account named "a/b" gives the path "/users/a%2Fb", one segment and not two.
QUrl CBrowserFrame::userPageUrl(const QString& strAccount)
{
    // "." and ".." would lead to another page of the site, also when percent-encoded.
    if (strAccount.isEmpty() || strAccount == QLatin1String(".") || strAccount == QLatin1String(".."))
        return QUrl();
    // The name is one path segment whatever it holds: "/", "?", "#" or ".." stay inside it.
    QUrl url = servicePage(QString());
    if (!url.isValid())
        return url;
    // The name is already percent-encoded, so the path is set in strict mode. The default mode
    // takes the text as decoded and would encode the percent sign again, turning "%2F" into
    // "%252F". The encoded form is pure ASCII, so the Latin-1 step loses nothing, even for
    // Cyrillic names.
    url.setPath(QStringLiteral("/users/") + QString::fromLatin1(QUrl::toPercentEncoding(strAccount)), QUrl::StrictMode);
    return url;
}

QUrl CBrowserFrame::productPageUrl()
{
    return servicePage(QStringLiteral("/program"));
}

void CBrowserFrame::slot_tvMy()
{
    const QUrl url = userPageUrl(settings().imzelSessionUser());
    // An empty user name gives an empty URL, so without a user no browser is opened.
    if (!url.isEmpty())
        platform::openInBrowser(url);
}

// One entry for both directions: without a session it asks the services command to sign in, with
// one it asks for confirmation and signs out.
void CBrowserFrame::slot_tarvikInOut()
{
    CSettings& store = settings();
    if (!store.hasImzelSession())
    {
        SServicesRequest request;
        request.nKind = 5;
        bus().runCommand(QLM::CMD_TARVIK_SERVICES, true, &request, false);
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("Завершение сеанса"),
                    tr("Вы действительно хотите завершить сеанс работы с персональными сервисами Dovidar?"),
                    QMessageBox::Cancel | QMessageBox::Ok, this);
    QCheckBox* pForget = nullptr;
    // The box is offered only if the account was remembered; otherwise pForget stays null and
    // nothing is forgotten.
    if (store.value(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szRemember)).toBool())
    {
        pForget = new QCheckBox(tr("Забыть логин и пароль данного пользователя"));
        // The message box takes ownership of the check box, so pForget may be read only while the
        // message box exists.
        box.setCheckBox(pForget);
    }
    // Any answer but OK, including closing the window, leaves the session and the stored account
    // untouched.
    if (CCmdManager::runBox(box) != QMessageBox::Ok)
        return;
    m_pui->menuBar->setLoginState(QString(), tr("Войти в Тарвик"));
    m_bLoginShown = false;
    const bool bForget = pForget && pForget->isChecked();
    store.clearImzelSession();
    // Ending the session and forgetting the account are separate steps. Without the tick, the
    // saved login and password stay for the next sign-in.
    if (bForget)
    {
        store.setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szRemember), false);
        store.setValue(CSettings::SETTING_ACCOUNT, QString::fromLatin1(c_szLogin), QString());
        // Also out of the desktop's secret store, not only the reference to it.
        store.keepAccountPassword(QString());
    }
}

void CBrowserFrame::showLogin(bool bLoggedIn)
{
    // Passing false changes nothing: the signed-out look is set in slot_tarvikInOut, where the
    // session is ended.
    if (!bLoggedIn)
        return;
    m_bLoginShown = true;
    // A login is the user's text: shown as written, never read as markup.
    m_pui->menuBar->setLoginState(g_firstLetterHighlighted(settings().imzelSessionLogin().toHtmlEscaped()),
                                  tr("Выйти"));
}

// ---- Service and Help menus ----

void CBrowserFrame::slot_settings()
{
    bus().runCommand(QLM::CMD_SHOW_SETTINGS, true, nullptr, false);
}

void CBrowserFrame::slot_update()
{
    bool bAvailable = false;
    platform::update::DLLIsUpgradeAvailable("Kolvant", c_nUpdateTimeoutMs, &bAvailable);
    // The message appears only if no upgrade was reported. When one is reported, this slot does
    // nothing further.
    if (!bAvailable)
        CCmdManager::showInformation(this, tr("Обновления"),
                                     tr("У вас установлена самая свежая версия программы Тарвик.Имзел."));
}

void CBrowserFrame::slot_site()
{
    platform::openInBrowser(productPageUrl());
}

void CBrowserFrame::slot_help()
{
    CCmdManager::runHelp(QStringLiteral("help.chm"));
}

void CBrowserFrame::slot_about()
{
    // The dialog is given the title the window has at this moment, so it follows any change of
    // that title.
    CAboutDialog::run(windowTitle());
}
