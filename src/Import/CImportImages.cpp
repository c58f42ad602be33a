/*
 * Runs an import from its sources to the finished transfer. init() resets the window and opens the
 * scan dialog, slot_Scanned() takes over the items found and loads the thumbnails, and
 * slot_UpdateImport() refreshes the items as the updater learns their details. m_mapImportItems
 * holds those items for the proposals of album name, date and target folder, and
 * on_toolButton_load_clicked() narrows it to the selection for the process window. The updater is
 * stopped before the folder is changed, the import starts or the window is destroyed. Free
 * functions at the end derive the names from dates and camera models.
 */
#include "CImportImages.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <set>
#include <stack>

#include "Browser/CGraphicsTextItem.h"
#include "Browser/Frame/CSubmenus.h"
#include "Browser/List/CImageViewer.h"
#include "Browser/List/CListGraphicsView.h"
#include "CCmdManager.h"
#include "CGUIControls.h"
#include "CGuiTools.h"
#include "CImportProcessWindow.h"
#include "CMarkersLineEdit.h"
#include "CPaneSplitter.h"
#include "CScanDeviceWindow.h"
#include "DB/COvideraDB.h"
#include "ImportArguments.h"
#include "Items/SelectionText.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "platform/MountTable.h"
#include "platform/VolumeWatcher.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "tools/WinUtils.h"
#include "ui_CImportImages.h"

namespace
{
const char* const c_szShowCategories = "all_show_categiries";
const char* const c_szSortType = "all_sort_type";
const char* const c_szFilterType = "all_filter_type";
const char* const c_szHasSelection = "thumbListHasSelectedItems";

CSettings& settings()
{
    return CSettings::getInstance();
}

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

// The provider exchanges the import list as a hash, while the window works on a map ordered by id;
// this and toMap() convert between the two.
QHash<quint64, SImportItemInfo> toHash(const QMap<quint64, SImportItemInfo>& map)
{
    QHash<quint64, SImportItemInfo> hash;
    hash.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        hash.insert(it.key(), it.value());
    return hash;
}

// The ordered map makes later walks over the items go by ascending id, whatever order the hash
// yields.
QMap<quint64, SImportItemInfo> toMap(const QHash<quint64, SImportItemInfo>& hash)
{
    QMap<quint64, SImportItemInfo> map;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The thumbnails of the list's scene.
QList<CImageViewer*> thumbnails(LIST::CListGraphicsView* pList)
{
    QList<CImageViewer*> lstThumbs;
    if (QGraphicsScene* pScene = pList->scene())
    {
        for (QGraphicsItem* pItem : pScene->items())
        {
            // The cast passes over scene items that are not thumbnails.
            if (auto* pThumb = dynamic_cast<CImageViewer*>(pItem))
                lstThumbs << pThumb;
        }
    }
    return lstThumbs;
}

// The mount the clean path lies on; false when the table holds none.
bool sourceMount(const QString& strPath, platform::SMount& rMount)
{
    return platform::containingMount(platform::mountTable(), strPath, rMount);
}

// The identity of what the path leads to, links followed; false when it leads nowhere.
bool sourceIdentity(const QString& strPath, platform::SFileIdentity& rIdentity)
{
    const QString strTarget = QFileInfo(strPath).canonicalFilePath();
    return !strTarget.isEmpty() && platform::fileIdentity(strTarget, rIdentity);
}

// Formats other than 1 and 2 leave the text unchanged, so an unknown index in a stored template
// still yields the value.
QString textMarkerValue(const QString& strText, int nFormat)
{
    switch (nFormat)
    {
    case 1:
        return strText.toUpper();
    case 2:
        return strText.toLower();
    default:
        return strText;
    }
}
} // namespace

CImportImages::CImportImages(QWidget* pParent) : CMainWindow(pParent), m_pui(new Ui::MainWindow)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_IMPORT));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The form first: the kit's tuning and the state restore read the properties it sets.
    m_pui->setupUi(this);
    // Also runs slot_AlbumIndexChanged(0), which makes a first proposal from the still empty item
    // map. That needs the form to exist, so it cannot move above setupUi().
    setAlbumMode(true);
    LIST::CListGraphicsView* pList = m_pui->graphicsView_list_images;
    pList->setThumbsMode(QLM::FRAME_IMPORT, QLM::THUMB_IMPORT);

    // The roll chain: hiding rolls the pane away, then the stub strip in, with the header stub; showing
    // runs it back.
    ROLLPANE::CFrame* pRoll = m_pui->stackedWidget_roll;
    ROLLPANE::CFrame* pStub = m_pui->stackedWidget_roll_stub;
    QFrame* pTopStub = m_pui->frame_top_stub_panel;
    VERIFY(g_connect(m_pui->pushButton_leftPane_rollHide, SIGNAL(clicked()), pRoll, SLOT(slot_rollHide())));
    // Queued, so it runs after the direct links of the same signal, although those are connected
    // later: the strip is already shown when its roll begins.
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pStub, SLOT(slot_rollHide()), Qt::QueuedConnection));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pStub, SLOT(show())));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pTopStub, SLOT(show()), Qt::QueuedConnection));
    VERIFY(g_connect(pRoll, SIGNAL(signal_hide_end()), pRoll, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_hide_end()), pStub, SLOT(hide())));
    VERIFY(g_connect(m_pui->pushButton_leftPane_rollShow, SIGNAL(clicked()), pStub, SLOT(show())));
    VERIFY(g_connect(m_pui->pushButton_leftPane_rollShow, SIGNAL(clicked()), pStub, SLOT(slot_rollShow()),
                     Qt::QueuedConnection));
    // The way back uses the same order: at the end of the strip's roll the strip hides and the
    // pane shows at once, and the pane's own roll starts afterwards from the event loop.
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pStub, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pTopStub, SLOT(hide())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pRoll, SLOT(show())));
    VERIFY(g_connect(pStub, SIGNAL(signal_show_end()), pRoll, SLOT(slot_rollShow()), Qt::QueuedConnection));

    QAction* pEscape = new QAction(this);
    pEscape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(pEscape);
    VERIFY(g_connect(pEscape, SIGNAL(triggered()), this, SLOT(slot_escape())));
    m_actionEnter = new QAction(this);
    m_actionEnter->setShortcut(QKeySequence(Qt::Key_Return));
    addAction(m_actionEnter);
    VERIFY(g_connect(m_actionEnter, SIGNAL(triggered()), this, SLOT(on_toolButton_load_clicked())));

    QPushButton* pOptions = m_pui->pushButton_listImages_showOptions;
    QMenu* pMenu = new QMenu(pOptions);
    pOptions->setMenu(pMenu);
    const struct
    {
        const char* szKey;
        const char* szText;
    } aEntries[] = {{c_szShowCategories, "Разделители"},
                    {"import_show_names", "Название"},
                    {"import_show_dates", "Дата"}};
    for (const auto& entry : aEntries)
    {
        auto* pAction =
            new CSettingAction(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(entry.szKey), pMenu, QString(), false);
        pAction->setText(tr(entry.szText));
        pMenu->addAction(pAction);
    }
    QMenu* pSort = new CSortSubmenu(CSettings::SETTING_WND_IMPORT, pMenu);
    pSort->setTitle(tr("Сортировать"));
    pMenu->addMenu(pSort);

    CSettings& store = settings();
    // The list takes its sorting, filter and dividers from the settings; each of these slots reads
    // the stored value again when it is told of a change.
    store.attachNotify(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(c_szSortType), this,
                       SLOT(slot_sortingTypeChanged()), nullptr, false);
    store.attachNotify(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(c_szFilterType), this,
                       SLOT(slot_filterTypeChanged()), nullptr, false);
    store.attachNotify(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(c_szShowCategories), this,
                       SLOT(slot_listCategoriesSwitched()), nullptr, false);

    m_pui->le_Tags->setTagsCompleteList(provider().keywordNames());
    auto* pPlaces = new QCompleter(provider().placeNames(), m_pui->le_Place);
    pPlaces->setCaseSensitivity(Qt::CaseInsensitive);
    m_pui->le_Place->setCompleter(pPlaces);

    // textEdited reports typing and not setEditText(), so a proposed name does not count as edited
    // by the user.
    if (QLineEdit* pAlbumEdit = m_pui->cb_AlbumName->lineEdit())
        VERIFY(g_connect(pAlbumEdit, SIGNAL(textEdited(const QString&)), this, SLOT(slot_AlbumEdited())));
    else
        ASSERT(0);
    // activated comes from a user's choice and not from setCurrentIndex(), so the two album lists
    // can set each other's index without their slots calling back and forth.
    VERIFY(g_connect(m_pui->cb_AlbumName, SIGNAL(activated(int)), this, SLOT(slot_AlbumIndexChanged(int)),
                     Qt::QueuedConnection));
    VERIFY(g_connect(m_pui->cb_AlbumName_2, SIGNAL(activated(int)), this, SLOT(slot_Album2IndexChanged(int)),
                     Qt::QueuedConnection));
    VERIFY(g_connect(pList, SIGNAL(signal_selectionChanged()), this, SLOT(slot_listSelectionChanged())));
    VERIFY(g_connect(m_pui->ch_CreateAlbum, SIGNAL(stateChanged(int)), this, SLOT(slot_CreateAlbumChanged())));
    VERIFY(g_connect(m_pui->checkBox_use_foldername, SIGNAL(stateChanged(int)), this, SLOT(slot_useFolderClicked()),
                     Qt::QueuedConnection));
    // The signal comes from the import list's updater thread.
    VERIFY(g_connect(&CCmdManager::getInstance(), SIGNAL(signal_UpdateImport()), this, SLOT(slot_UpdateImport()),
                     Qt::QueuedConnection));
    // A date the user set is kept over the updater's proposals.
    VERIFY(g_connect(m_pui->dateEdit, SIGNAL(dateChanged(QDate)), this, SLOT(slot_DateEdited())));

    // Run once by hand, so that the list starts from the stored settings and the labels and the
    // load button from the empty selection.
    slot_listSelectionChanged();
    slot_listCategoriesSwitched();
    slot_sortingTypeChanged();
    slot_filterTypeChanged();

    g_gui_tuneChilds(this, CSettings::SETTING_WND_IMPORT);
    {
        CGuiStateRestore restore(this, CSettings::SETTING_WND_IMPORT);
    }
    // The first opening only: the flag is stored at once, and this layout replaces the restored
    // one. It comes after the restore for that reason; later openings keep what was saved.
    if (!store.value(CSettings::SETTING_SEEN_IMPORT, QString()).toBool())
    {
        store.setValue(CSettings::SETTING_SEEN_IMPORT, QString(), true);
        setGeometry(g_optimalGeometry(this));
        m_pui->horizontalSlider_thumbSize->setValue(m_pui->horizontalSlider_thumbSize->minimum());
        // Collapsed, the options leave room for the hint and its help link in the window's height.
        m_pui->splitter->expand(0, false, false);
    }
}

CImportImages::~CImportImages()
{
    // The updater stops first, because the list it works on is emptied below. The window's state
    // is saved next, while the widgets it is read from still exist.
    provider().stopImportUpdater();
    {
        CGuiStateSave save(this, CSettings::SETTING_WND_IMPORT);
    }
    m_pui->graphicsView_list_images->clear();
    delete m_pui;
    m_pui = nullptr;
    m_mapImportItems.clear();
    provider().setImportList({});
}

void CImportImages::enableActions(bool bEnable)
{
    if (m_actionEnter)
        m_actionEnter->setEnabled(bEnable);
}

// Can be called again for another source in the same window. The answer is true in every case; how
// the scan went is learned later in slot_Scanned().
bool CImportImages::init(QStringList& lstSources)
{
    // Cleaned because _proposeAlbum() compares a source with mount roots as text: "/media/card/"
    // becomes "/media/card" and can then match.
    m_lstSources.clear();
    for (const QString& strSource : lstSources)
        m_lstSources << QDir::cleanPath(strSource);
    // Remembered so that _sourceExists() can notice when the same path later leads to another
    // device.
    m_bSourceIdentified = !m_lstSources.isEmpty() && sourceIdentity(m_lstSources.first(), m_oSourceIdentity);

    // A new source starts over: without these resets an earlier typed name, date or chosen target
    // would go on blocking the proposals.
    m_bAlbumEdited = false;
    m_bDateEdited = false;
    m_bFolderOutChosen = false;
    m_mapImportItems.clear();
    provider().setImportList({});
    provider().notifyFolder(COvideraDB::FT_IMPORT);

    _applyDriveRules();

    // The folder's name; a file's folder's; the path itself for the root.
    QString strName;
    const QString strSource = m_lstSources.value(0);
    if (!strSource.isEmpty())
    {
        const QFileInfo info(strSource);
        const QString strFolder = info.isDir() ? strSource : QDir::cleanPath(info.absolutePath());
        // "/photos/trip" and the file "/photos/trip/a.jpg" both give "trip". For "/" the last
        // section is empty, and the path itself is used.
        strName = strFolder.section(QLatin1Char('/'), -1);
        if (strName.isEmpty())
            strName = strFolder;
    }

    QList<quint64> lstIds;
    const QStringList lstNames = provider().albumNamesAndIds(lstIds);
    // Both lists are filled alike, with the new album at index 0 under id 0, so one index means
    // the same album in either. slot_AlbumIndexChanged() and slot_Album2IndexChanged() pass
    // indexes across on that ground.
    for (QComboBox* pCombo : {m_pui->cb_AlbumName, m_pui->cb_AlbumName_2})
    {
        pCombo->clear();
        pCombo->addItem(tr("Создать новый альбом"), QVariant::fromValue<quint64>(0));
        for (int i = 0; i < lstNames.size() && i < lstIds.size(); ++i)
            pCombo->addItem(lstNames.at(i), QVariant::fromValue<quint64>(lstIds.at(i)));
    }
    m_pui->cb_AlbumName->setCurrentIndex(0);
    // Plain text: the button shows no markup, and the folder-name proposal reads the text back.
    m_pui->pushButton_folder_name->setText(strName);

    if (m_winScan)
    {
        // A scan of the previous source still open: its end is no longer this window's.
        g_disconnect(m_winScan, SIGNAL(signal_Scanned()), this, SLOT(slot_Scanned()));
        m_winScan->close();
        m_winScan->deleteLater();
        m_winScan = nullptr;
    }
    m_winScan = CScanDeviceWindow::create(m_lstSources, false, this);
    m_winScan->setWindowModality(Qt::WindowModal);
    m_winScan->setModal(true);
    // Queued: the dialog is closed and deleted by its owner, never inside its own signal.
    VERIFY(g_connect(m_winScan, SIGNAL(signal_Scanned()), this, SLOT(slot_Scanned()), Qt::QueuedConnection));
    m_winScan->show();
    return true;
}

// Decides which transfer modes are offered, from the mounts the sources lie on. One source in
// memory, on a network or on an optical medium is enough to withdraw moving, and one on a fixed
// disk is enough to offer indexing. With a fixed disk and a network share together, Move is hidden
// while Index is shown and checked.
void CImportImages::_applyDriveRules()
{
    bool bMoveAllowed = true;
    bool bFixed = false;
    for (const QString& strPath : std::as_const(m_lstSources))
    {
        platform::SMount mount;
        if (!sourceMount(QDir::cleanPath(QFileInfo(strPath).absoluteFilePath()), mount))
            continue;
        // The RAM disk.
        if (mount.strFsType == QLatin1String("tmpfs") || mount.strFsType == QLatin1String("ramfs"))
        {
            bMoveAllowed = false;
            continue;
        }
        // A source whose mount is not found, or that classify() turns down, has no say in either
        // rule.
        platform::SVolumeChange::KIND eKind = platform::SVolumeChange::VC_FIXED;
        if (!platform::CVolumeWatcher::classify(mount.strRoot, mount.strFsType, mount.strSource, false, eKind))
            continue;
        if (eKind == platform::SVolumeChange::VC_NETWORK || eKind == platform::SVolumeChange::VC_OPTICAL)
            bMoveAllowed = false;
        else if (eKind == platform::SVolumeChange::VC_FIXED)
            bFixed = true;
    }
    // Every source starts from all three: a button hidden for the previous source must not stay checked.
    m_pui->rb_Move->show();
    m_pui->rb_Index->show();
    m_pui->rb_Copy->setChecked(true);
    if (!bMoveAllowed)
        m_pui->rb_Move->hide();
    // On a fixed disk indexing becomes the preset; otherwise the Copy set above stays checked.
    if (bFixed)
        m_pui->rb_Index->setChecked(true);
    else
        m_pui->rb_Index->hide();
}

bool CImportImages::_sourceExists() const
{
    // Without sources there is nothing to lose, which counts as existing.
    if (m_lstSources.isEmpty())
        return true;
    platform::SFileIdentity identity;
    if (!sourceIdentity(m_lstSources.first(), identity))
        return false;
    // Only the device number of the first source is compared. A folder made anew on the same disk
    // passes, while a mount point left behind by a removed card leads to the disk below it and
    // fails. If init() got no identity, it is enough that the path leads somewhere.
    return !m_bSourceIdentified || identity.nDevice == m_oSourceIdentity.nDevice;
}

void CImportImages::checkSourceExists()
{
    if (m_lstSources.isEmpty() || _sourceExists())
        return;
    // The step in progress is cancelled rather than the window closed under it: the scan if one is
    // open, else the running import. With neither open the window closes.
    if (m_winScan)
        m_winScan->on_pb_Cancel_clicked();
    else if (m_winProcess)
        m_winProcess->on_pb_Cancel_clicked();
    else
        close();
}

void CImportImages::slot_Scanned()
{
    CScanDeviceWindow* pScan = m_winScan;
    if (!pScan)
        return;
    // Read before the dialog is closed and released below, like the items. An interrupted scan
    // does not end the window by itself: it goes on with the items the dialog holds.
    bool bClose = pScan->scanResult() && !pScan->isInterrupted();
    m_mapImportItems = pScan->items();
    pScan->close();
    pScan->deleteLater();
    m_winScan = nullptr;
    // A source that has gone ends the window whatever the scan found.
    if (!m_lstSources.isEmpty() && !_sourceExists())
        bClose = true;
    if (bClose)
    {
        // The same signal as after a completed import; here the window ends without showing a
        // list.
        emit signal_Imported();
        return;
    }
    _proposeAlbum();
    // This slot runs again for each new source, so the flag keeps the connection from being made a
    // second time.
    if (!m_bItemsConnected)
        m_bItemsConnected = VERIFY(g_connect(m_pui->graphicsView_list_images, SIGNAL(signal_itemsAddadedToScene()),
                                             this, SLOT(slot_ItemsLoaded())));
    _loadImages();
    // Shows the beginning of a name too long for the field.
    if (QLineEdit* pEdit = m_pui->cb_AlbumName->lineEdit())
        pEdit->setCursorPosition(0);
    show();
}

bool CImportImages::_loadImages()
{
    // The list does not get the items directly: they are handed to the provider first, and the
    // view then loads the import folder the provider answers with. In the other order it would
    // load the previous list.
    provider().setImportList(toHash(m_mapImportItems));
    const FolderItemContainer root = provider().rootFolders(COvideraDB::FT_IMPORT);
    if (root.isEmpty())
    {
        ASSERT(0);
        return false;
    }
    m_pui->graphicsView_list_images->loadFolders({root}, true);
    return true;
}

void CImportImages::slot_ItemsLoaded()
{
    LIST::CListGraphicsView* pList = m_pui->graphicsView_list_images;
    QGraphicsScene* pScene = pList->scene();
    if (!pScene)
        return;
    // Everything starts selected, and the loop below takes out the pictures the catalogue already
    // has, so a plain press of the load button imports just the new ones.
    pList->slot_selectAll();
    bool bChanged = false;
    {
        // One selection change for the whole pass: the counters sum every thumbnail.
        const QSignalBlocker blocker(pScene);
        for (CImageViewer* pThumb : thumbnails(pList))
        {
            const auto it = m_mapImportItems.constFind(pThumb->imageId());
            if (it != m_mapImportItems.constEnd() && it.value().nInCatalog != 0 && pThumb->isSelected())
            {
                pThumb->setSelected(false);
                bChanged = true;
            }
        }
    }
    // The blocker held back the scene's own signals, so one is sent for the whole pass, and only
    // if a thumbnail changed.
    if (bChanged)
        emit pScene->selectionChanged();
}

void CImportImages::slot_listSelectionChanged()
{
    LIST::CListGraphicsView* pList = m_pui->graphicsView_list_images;
    const QList<ImageItemContainer> lstSelected = pList->selectedImages();
    // It is the key's enabled state, not a value, that tells whether something is selected.
    settings().setValueEnabled(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(c_szHasSelection),
                               !lstSelected.isEmpty());
    _updateLoadButton();
    QString strText;
    QString strSize;
    if (lstSelected.isEmpty())
        strText = tr("Выберите фотографии, которые хотите загрузить в программу");
    else
        g_describeSelection(lstSelected, strText, strSize);
    // Filled from the label's origin text each time: once arg() has put a value in, the shown text
    // has no place left for the next one.
    m_pui->label_selectedItems->setText(g_labelOriginText(m_pui->label_selectedItems).arg(strText));
    m_pui->label_selectedItems_size->setText(g_labelOriginText(m_pui->label_selectedItems_size).arg(strSize));
    // Counts all thumbnails, selected or not, so this figure is the total beside the size of the
    // selection.
    m_pui->label_selectedCol_1->setText(
        g_labelOriginText(m_pui->label_selectedCol_1).arg(g_sizeToString(_totalSize(false))));
}

qint64 CImportImages::_totalSize(bool bSelectedOnly)
{
    qint64 nTotal = 0;
    for (CImageViewer* pThumb : thumbnails(m_pui->graphicsView_list_images))
    {
        if (bSelectedOnly && !pThumb->isSelected())
            continue;
        ImageItemContainer image = pThumb->image();
        // An empty container is skipped because its interface is asked for the size.
        if (!image.isEmpty())
            nTotal += image.getIface()->fileSize();
    }
    return nTotal;
}

void CImportImages::slot_listCategoriesSwitched()
{
    m_pui->graphicsView_list_images->setShowCategories(
        settings().value(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(c_szShowCategories)).toBool());
}

void CImportImages::slot_sortingTypeChanged()
{
    const QVariantList lst = settings().value(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(c_szSortType)).toList();
    // The stored value is a pair, the sort type and a flag. Anything of another length leaves the
    // list's sorting as it is.
    if (lst.size() != 2)
    {
        ASSERT(0);
        return;
    }
    m_pui->graphicsView_list_images->setSortType(lst.at(0).toInt(), lst.at(1).toBool());
}

void CImportImages::slot_filterTypeChanged()
{
    m_pui->graphicsView_list_images->setFilter(
        settings().value(CSettings::SETTING_WND_IMPORT, QString::fromLatin1(c_szFilterType)).toInt());
}

void CImportImages::slot_UpdateImport()
{
    ++m_nUpdates;
    // Kept to tell which pictures turned out to be catalogued in this report. One with nInCatalog
    // 0 before and nonzero now is deselected; one nonzero in both maps stays as the user left it.
    const QMap<quint64, SImportItemInfo> mapOld = m_mapImportItems;
    m_mapImportItems = toMap(provider().importList(false));
    _proposeAlbum();

    // The scan reads no details, so the pictures already catalogued become known only now: those that
    // became known in this report leave the selection (a choice the user made earlier is kept).
    LIST::CListGraphicsView* pList = m_pui->graphicsView_list_images;
    QGraphicsScene* pScene = pList->scene();
    if (!pScene)
        return;
    bool bChanged = false;
    {
        const QSignalBlocker blocker(pScene);
        for (CImageViewer* pThumb : thumbnails(pList))
        {
            const quint64 nId = pThumb->imageId();
            const auto it = m_mapImportItems.constFind(nId);
            if (it == m_mapImportItems.constEnd() || it.value().nInCatalog == 0 || !pThumb->isSelected())
                continue;
            const auto itOld = mapOld.constFind(nId);
            if (itOld != mapOld.constEnd() && itOld.value().nInCatalog != 0)
                continue;
            pThumb->setSelected(false);
            bChanged = true;
        }
    }
    // As in slot_ItemsLoaded(), one signal stands for the whole pass, so the labels and the load
    // button are brought up to date once.
    if (bChanged)
        emit pScene->selectionChanged();
}

void CImportImages::_proposeAlbum()
{
    // Stays invalid when the folder name is used, and the date field then keeps its value.
    QDate date;
    if (m_pui->checkBox_use_foldername->isChecked())
    {
        QString strName = m_pui->pushButton_folder_name->text();
        // A source that is a mount root of its own is named by its volume.
        const QString strSource = m_lstSources.value(0);
        platform::SMount mount;
        // For the source "/media/card" that is itself a mount root the volume's name is preferred;
        // "/media/card/DCIM" keeps "DCIM". An empty volume name also falls back to the folder.
        if (!strSource.isEmpty() && sourceMount(strSource, mount) && mount.strRoot == strSource)
        {
            const QString strVolume = g_shellDisplayName(strSource);
            if (!strVolume.isEmpty())
                strName = strVolume;
        }
        m_pui->cb_AlbumName->setEditText(strName);
    }
    else
    {
        // Worked out even when the user has already typed a name, because the call also yields the
        // date for the date field.
        const QString strProposal = g_importAlbumName(m_mapImportItems, &date);
        if (!m_bAlbumEdited)
        {
            m_pui->cb_AlbumName->setEditText(strProposal);
            if (QLineEdit* pEdit = m_pui->cb_AlbumName->lineEdit())
                pEdit->setCursorPosition(0);
            // Lets eventFilter() select the proposal when the field gets the focus, so that typing
            // replaces it. Qt keeps a filter installed twice on one object only once, so repeated
            // proposals do not add up.
            m_pui->cb_AlbumName->installEventFilter(this);
        }
    }
    // After the name has been set, since the target folder may be built from it.
    _updateFolderOut();
    if (date.isValid() && !m_bDateEdited)
        _setProposedDate(date);
}

void CImportImages::_setProposedDate(const QDate& date)
{
    // dateChanged also fires for setDate(), and the slot runs inside that call. The flag is up
    // just for that time, so slot_DateEdited() does not take a proposal for the user's own date.
    m_bSettingDate = true;
    m_pui->dateEdit->setDate(date);
    m_bSettingDate = false;
}

void CImportImages::slot_DateEdited()
{
    if (!m_bSettingDate)
        m_bDateEdited = true;
}

void CImportImages::_updateFolderOut()
{
    // A folder picked by hand stays until init() clears the flag.
    if (m_bFolderOutChosen)
        return;
    QString strBase = settings().value(CSettings::SETTING_PICTURES_FOLDER, QString()).toString();
    // A lone "/" is kept, and the join below adds no second slash to it: "/" with "Rome" gives
    // "/Rome", and "/pictures//" gives "/pictures/Rome".
    while (strBase.size() > 1 && strBase.endsWith(QLatin1Char('/')))
        strBase.chop(1);
    // One folder: a "/" in the album name would put it below a parent that does not exist.
    QString strName = g_importFolderName(m_mapImportItems, m_pui->cb_AlbumName->currentText());
    strName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString strFolder =
        strBase.endsWith(QLatin1Char('/')) ? strBase + strName : strBase + QLatin1Char('/') + strName;
    m_pui->la_FolderOut->setText(strFolder);
    m_pui->la_FolderOut->setToolTip(strFolder);
}

void CImportImages::_updateLoadButton()
{
    // A selection is the first condition. While the panel for a new album is up and its box is
    // ticked, the name must also hold more than spaces.
    bool bEnable = !m_pui->graphicsView_list_images->selectedImages().isEmpty();
    // isHidden() tells the panel's own state even before the window is on the screen, which
    // matters for the calls made from the constructor; isVisible() would be false then.
    if (bEnable && !m_pui->widget_alb_crt->isHidden() && m_pui->ch_CreateAlbum->isChecked() &&
        m_pui->cb_AlbumName->currentText().trimmed().isEmpty())
        bEnable = false;
    m_pui->toolButton_load->setEnabled(bEnable);
}

void CImportImages::setAlbumMode(bool bCreate)
{
    m_pui->widget_alb_crt->setVisible(bCreate);
    m_pui->widget_alb_place->setVisible(!bCreate);
    // setCurrentIndex() does not emit activated, so the slot that restores the fields of a new
    // album is called by hand.
    if (bCreate)
    {
        m_pui->cb_AlbumName->setCurrentIndex(0);
        slot_AlbumIndexChanged(0);
    }
}

void CImportImages::_showAlbumFields(quint64 nAlbumId)
{
    COvideraDB& db = COvideraDB::getInstance();
    m_pui->le_Place->setText(db.eventPlace(nAlbumId));
    // Goes through _setProposedDate(), so showing the album's date does not count as an edit.
    // Place and date are then locked, as they belong to an existing album.
    _setProposedDate(g_fileTime2Date(quint64(db.eventDate(nAlbumId))));
    m_pui->le_Place->setEnabled(false);
    m_pui->dateEdit->setEnabled(false);
}

void CImportImages::slot_AlbumIndexChanged(int nIndex)
{
    // Choosing from the list starts over: what was typed before no longer holds back a proposal.
    m_bAlbumEdited = false;
    m_bDateEdited = false;
    if (nIndex <= 0)
    {
        m_pui->checkBox_use_foldername->setEnabled(true);
        m_pui->le_Place->setEnabled(true);
        m_pui->dateEdit->setEnabled(true);
        m_pui->le_Place->clear();
        _proposeAlbum();
    }
    else
    {
        // An existing album was picked: the window changes to the panel for adding and shows the
        // same index there. This does not come back here, since setAlbumMode() calls this slot
        // only when it is given true.
        setAlbumMode(false);
        m_pui->cb_AlbumName_2->setCurrentIndex(nIndex);
        _showAlbumFields(m_pui->cb_AlbumName->itemData(nIndex).value<quint64>());
    }
    _updateLoadButton();
}

void CImportImages::slot_Album2IndexChanged(int nIndex)
{
    // The first entry means a new album and leads back to the other panel, which also unlocks the
    // place and the date.
    if (nIndex <= 0)
    {
        on_pushButton_alb_mode_crt_clicked();
        return;
    }
    m_bDateEdited = false;
    // The record names the album of the first list.
    m_pui->cb_AlbumName->setCurrentIndex(nIndex);
    _showAlbumFields(m_pui->cb_AlbumName_2->itemData(nIndex).value<quint64>());
    _updateLoadButton();
}

void CImportImages::slot_AlbumEdited()
{
    // From now on _proposeAlbum() leaves a typed name alone when it works from dates, while the
    // target folder goes on following each keystroke.
    m_bAlbumEdited = true;
    _updateFolderOut();
    _updateLoadButton();
}

void CImportImages::slot_CreateAlbumChanged()
{
    _updateLoadButton();
}

void CImportImages::slot_useFolderClicked()
{
    _proposeAlbum();
}

bool CImportImages::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Watches the album combo box, where _proposeAlbum() installed it. The event goes on to the
    // base class in every case, so the focus change itself is not held up.
    if (pEvent->type() == QEvent::FocusIn)
    {
        auto* pCombo = qobject_cast<QComboBox*>(pWatched);
        if (!pCombo)
            ASSERT(0);
        else if (QLineEdit* pEdit = pCombo->lineEdit())
        {
            // After the focus change has run its course, which places the cursor.
            QTimer::singleShot(0, pEdit, &QLineEdit::selectAll);
            QTimer::singleShot(0, pEdit, qOverload<>(&QWidget::update));
        }
    }
    return CMainWindow::eventFilter(pWatched, pEvent);
}

void CImportImages::closeEvent(QCloseEvent* pEvent)
{
    // Sent before the base class handles the close; once that is accepted, WA_DeleteOnClose has
    // the window deleted.
    emit signal_ImportClose();
    CMainWindow::closeEvent(pEvent);
}

void CImportImages::slot_escape()
{
    QGraphicsScene* pScene = m_pui->graphicsView_list_images->scene();
    if (!pScene)
    {
        ASSERT(pScene);
        return;
    }
    // Escape works in two steps: the first press clears the selection, and a press with nothing
    // selected closes the window.
    if (!pScene->selectedItems().isEmpty())
        m_pui->toolButton_unselect->click();
    else
        close();
}

void CImportImages::on_toolButton_selectall_clicked()
{
    m_pui->graphicsView_list_images->slot_selectAll();
}

void CImportImages::on_toolButton_unselect_clicked()
{
    if (m_pui->graphicsView_list_images->scene())
        m_pui->graphicsView_list_images->slot_deselectAll();
}

void CImportImages::on_pushButton_alb_mode_crt_clicked()
{
    setAlbumMode(true);
}

void CImportImages::on_pushButton_selectFolder_clicked()
{
    if (m_lstSources.isEmpty())
        return;
    const QString strChosen = g_chooseImportFolder(this, tr("Выберите папку для импорта"), m_lstSources.first());
    if (strChosen.isEmpty())
        return;
    // Stopped before init() empties the list it works on. A cancelled folder dialog returns above
    // and leaves it running.
    provider().stopImportUpdater();
    const QString strFolder = QDir::cleanPath(strChosen);

    COvideraDB& db = COvideraDB::getInstance();
    std::stack<QString> stkExcluded;
    db.excludedFolders(stkExcluded);
    std::set<QString> setExcluded;
    for (; !stkExcluded.empty(); stkExcluded.pop())
        setExcluded.insert(stkExcluded.top());
    // The cleaned path is looked up exactly as it is, so an excluded parent or subfolder of the
    // chosen folder raises no question.
    if (setExcluded.count(strFolder) != 0)
    {
        const QMessageBox::StandardButton eAnswer = CCmdManager::askQuestion(
            this, tr("Импорт"),
            tr("Выбранная папка находится в списке директорий, для которых запрещено сканирование. Продолжение "
               "импорта из выбранной папки приведет к ее удалению из этого списка. Продолжить?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
        if (eAnswer != QMessageBox::Ok)
            return;
        // The exclusion list is written back as a whole without the chosen folder. The set yields
        // the paths sorted, so their earlier order is not kept.
        setExcluded.erase(strFolder);
        std::stack<QString> stkRest;
        for (const QString& strPath : setExcluded)
            stkRest.push(strPath);
        db.setExcludedFolders(stkRest);
    }
    QStringList lstSources{strFolder};
    // Starts over in the same window, with a new scan dialog and all proposals made afresh.
    init(lstSources);
}

void CImportImages::on_pb_FolderOut_clicked()
{
    // A folder picked earlier is the starting point for the next choice; a merely proposed one may
    // not exist yet, so the pictures folder is used instead.
    const QString strStart = m_bFolderOutChosen
                                 ? m_pui->la_FolderOut->text()
                                 : settings().value(CSettings::SETTING_PICTURES_FOLDER, QString()).toString();
    const QString strChosen = g_chooseImportFolder(this, tr("Выберите место для импортирования"), strStart);
    if (strChosen.isEmpty())
        return;
    const QString strFolder = QDir::cleanPath(strChosen);
    m_pui->la_FolderOut->setText(strFolder);
    m_pui->la_FolderOut->setToolTip(g_breakLongWords(strFolder));
    // From here on _updateFolderOut() no longer changes the target when the album name or the
    // items change.
    m_bFolderOutChosen = true;
}

void CImportImages::on_toolButton_load_clicked()
{
    // The Enter shortcut calls this slot directly, past the button, so the button's enabled state
    // is asked for here. A set m_winProcess means that an import is already running.
    if (m_winProcess || !m_pui->toolButton_load->isEnabled())
        return;
    // Stopped first, so that the list does not change while the request is made from it.
    provider().stopImportUpdater();
    m_mapImportItems = toMap(provider().importList(true));
    for (CImageViewer* pThumb : thumbnails(m_pui->graphicsView_list_images))
    {
        // The map was taken afresh from the provider just above, so a picture dropped here can
        // take part again in a later try after a cancelled import.
        if (!pThumb->isSelected())
            m_mapImportItems.remove(pThumb->imageId());
    }

    _SImportProcessData request;
    // While the add panel shows, its own check box decides whether the pictures go into the album.
    request.createAlbum = m_pui->widget_alb_place->isHidden() ? m_pui->ch_CreateAlbum->isChecked()
                                                             : m_pui->ch_CreateAlbum_4->isChecked();
    request.files = m_mapImportItems;
    // Read from the first list even when the other panel shows: slot_Album2IndexChanged() keeps
    // its index in step. Trimmed like in _updateLoadButton(), so the name tested there is the one
    // used.
    request.albumName = m_pui->cb_AlbumName->currentText().trimmed();
    request.place = m_pui->le_Place->text();
    // Must come before tags(), so that text still being typed in the field is taken in.
    m_pui->le_Tags->commitText();
    request.tags = m_pui->le_Tags->tags();
    // Indexed pictures stay where they are, so the source itself is the target; copying and moving
    // use the folder shown in the window.
    request.targetFolder = m_pui->rb_Index->isChecked() ? m_lstSources.value(0) : m_pui->la_FolderOut->text();
    request.date = g_dateTimeToFileTime(QDateTime(m_pui->dateEdit->date(), QTime(0, 0)));
    // 0 copies, 1 moves, and 2 indexes in place.
    request.transferMode = m_pui->rb_Copy->isChecked() ? 0 : m_pui->rb_Move->isChecked() ? 1 : 2;

    std::unique_ptr<CImportProcessWindow> pWindow = CImportProcessWindow::create(false, request, this);
    if (!pWindow)
        return;
    m_winProcess = pWindow.release();
    m_winProcess->setWindowModality(Qt::WindowModal);
    m_winProcess->setModal(true);
    // Blocks in an event loop of its own. m_winProcess is set meanwhile, which lets
    // checkSourceExists() cancel the import and turns away a second start.
    m_winProcess->exec();
    const bool bCancelled = m_winProcess->isCancelled();
    CImportProcessWindow* pDone = m_winProcess;
    // Cleared before the dialog is released, so no later call reaches it through the member;
    // whether it was cancelled has been read by then.
    m_winProcess = nullptr;
    pDone->moveToThread(QCoreApplication::instance()->thread());
    pDone->deleteLater();
    // After a cancelled import the window stays open with its selection for another try.
    if (!bCancelled)
        emit signal_Imported();
}

void g_importDateRange(const QMap<quint64, SImportItemInfo>& mapItems, QDate* pFirst, QDate* pLast, QString* pModel)
{
    qint64 nEarliest = 0;
    qint64 nLatest = 0;
    QString strModel;
    bool bDated = false;
    for (auto it = mapItems.cbegin(); it != mapItems.cend(); ++it)
    {
        const SImportItemInfo& info = it.value();
        // A time of 0 means the item has no date. It is passed over as a whole, so its camera
        // model does not count either.
        if (info.nTaken == 0)
            continue;
        if (!bDated)
        {
            bDated = true;
            // The first dated item sets both ends; starting from the zeros above would pin the
            // earliest date at 0.
            nEarliest = nLatest = info.nTaken;
            strModel = info.strModel;
            continue;
        }
        nEarliest = qMin(nEarliest, info.nTaken);
        nLatest = qMax(nLatest, info.nTaken);
        // An item without a model does not disturb the others: A, none, A gives A. A followed by B
        // gives the word for mixed models, and that stays, because a later A differs from the word
        // too.
        if (info.strModel.isEmpty())
            continue;
        if (strModel.isEmpty())
            strModel = info.strModel;
        else if (strModel != info.strModel)
            strModel = QCoreApplication::translate("CImportImages", "Разные");
    }
    const QDate today = QDate::currentDate();
    // Each output may be null when the caller has no use for it. Without a dated item both dates
    // are today and the model is empty.
    if (pFirst)
        *pFirst = bDated ? g_fileTime2Date(quint64(nEarliest)) : today;
    if (pLast)
        *pLast = bDated ? g_fileTime2Date(quint64(nLatest)) : today;
    if (pModel)
        *pModel = strModel;
}

QString g_importAlbumName(const QMap<quint64, SImportItemInfo>& mapItems, QDate* pFirst)
{
    QDate first;
    QDate last;
    g_importDateRange(mapItems, &first, &last, nullptr);
    if (pFirst)
        *pFirst = first;
    const QString strBase = g_dateRangeToString(first, last);
    QString strName = strBase;
    COvideraDB& db = COvideraDB::getInstance();
    // findEvent() answering 0 means that the name is free. With the plain name and the one ending
    // in " (2)" both taken, the loop stops at " (3)".
    for (int n = 2; db.findEvent(strName) != 0; ++n)
        strName = strBase + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")");
    return strName;
}

QString g_importFolderName(const QMap<quint64, SImportItemInfo>& mapItems, const QString& strAlbumName)
{
    QDate first;
    QDate last;
    QString strModel;
    g_importDateRange(mapItems, &first, &last, &strModel);
    const _SMarkerTemplate t =
        g_markerTemplateFromVariant(CSettings::getInstance().value(CSettings::SETTING_IMPORT_NAME_TEMPLATE, QString()));
    QString strResult;
    int nPrevious = 0;
    for (const _SMarkerTemplate::SMarker& marker : t.markers)
    {
        // Holds the position between the previous marker and the end of the text, so mid() gets no
        // negative length, which it would take as all the rest. In a text of 5 characters the
        // positions 3 and 9 become 3 and 5, and 3 and 1 become 3 and 3.
        const int nPos = qBound(nPrevious, marker.pos, int(t.text.size()));
        strResult += t.text.mid(nPrevious, nPos - nPrevious);
        QString strValue;
        // Type 0 stands for today, 1 for the album name, 2 for the camera model, 3 and 4 for the
        // first and last picture dates; idx picks the format. Any other type adds nothing.
        switch (marker.type)
        {
        case 0:
            strValue = g_dateMarkerText(QDate::currentDate(), marker.idx);
            break;
        case 1:
            strValue = textMarkerValue(strAlbumName, marker.idx);
            break;
        case 2:
            strValue = textMarkerValue(strModel, marker.idx);
            break;
        case 3:
            strValue = g_dateMarkerText(first, marker.idx);
            break;
        case 4:
            strValue = g_dateMarkerText(last, marker.idx);
            break;
        default:
            break;
        }
        // Keeps a value from running into what precedes it: the text "Trip" with the album "Rome"
        // after it gives "Trip Rome", and "Trip " gives the same. An empty value, such as an
        // unknown model, brings no extra space.
        if (!strValue.isEmpty() && !strResult.isEmpty() && !strResult.endsWith(QLatin1Char(' ')))
            strResult += QLatin1Char(' ');
        strResult += strValue;
        nPrevious = nPos;
    }
    // The text behind the last marker; in a template without markers this is the whole name.
    strResult += t.text.mid(nPrevious);
    return strResult;
}
