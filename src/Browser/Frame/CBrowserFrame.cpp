/*
 * Ties the folder navigators, the thumbnail list, the album panel, the step history and the stored
 * settings of one window together. Folders asked for in code go through selectFolders to the
 * navigator of their kind; slot_putFolders2List then receives folders, cleans them, loads the
 * list, fills the panel and records a step. Searches skip the navigators: selectSearchRequest
 * loads the list directly and clears the trees. List options travel through the settings store,
 * whose notifications call slots that read the value again and pass it to the list. The
 * constructor builds the form before everything that uses m_pui, and the destructor saves folder
 * and layout before it deletes the form structure.
 */
#include "CBrowserFrame.h"

#include <QAction>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>

#include <QSet>

#include "CGUIControls.h"
#include "CGuiTools.h"
#include "Frame/CHistoryMgr.h"
#include "Frame/CMenu.h"
#include "Frame/CSubmenus.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "Trees/CCalendar.h"
#include "Trees/CTreeEvents.h"
#include "Trees/CTreeExplorer.h"
#include "Trees/CTreeTags.h"
#include "Trees/FoldersList.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "ui_CBrowserFrame.h"

namespace
{
// Holds a list of two values, the folder kind and the state its navigator returned from
// saveState(). The destructor writes it and restorePreviousState() reads it, so both must keep the
// same shape.
const char* const c_szLastFolder = "__CBrowserFrame_last_opened_folder_restore_data";
const char* const c_szAlbumSort = "tree_alb_sorttype";
const char* const c_szTagSort = "tree_tag_sorttype";
const char* const c_szShowCategories = "all_show_categiries";
// Stored as a list of exactly two values, a sort type number and a flag; slot_sortingTypeChanged()
// refuses any other size.
const char* const c_szSortType = "all_sort_type";
const char* const c_szFilterType = "all_filter_type";
const char* const c_szFilterFavour = "all_filter_only_favor";
// This name and the next are properties set on the sort menu actions, not settings keys. They let
// one slot serve both the album and the tag menu.
const char* const c_szSortIsAlbum = "__sort_tr_type_alb";
const char* const c_szSortValue = "__sort_tr_sort_type";

// The album date key of the folder metadata: a file time written as a decimal number.
constexpr int c_nAlbumDateKey = 26;

CSettings& settings()
{
    return CSettings::getInstance();
}
} // namespace

CBrowserFrame::CBrowserFrame(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
    m_bIgnoreDateChange = false;
    setAcceptDrops(true);
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // Owned through a plain pointer and deleted in the destructor. The widgets it points to belong
    // to the window, not to this structure.
    m_pui = new Ui::CBrowserFrameClass;
    m_pui->setupUi(this);
    LIST::CListGraphicsView* pList = m_pui->graphicsView_ListImges_main;
    pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);

    VERIFY(g_connect(pList, SIGNAL(signal_tvImzel()), this, SLOT(on_toolButton_mainFrame_imzel_clicked())));
    VERIFY(g_connect(pList, SIGNAL(signal_tvPelto()), this, SLOT(on_toolButton_mainFrame_pelto_clicked())));
    VERIFY(g_connect(pList, SIGNAL(signal_itemsLoaded(int, int, bool)), this,
                     SLOT(slot_listItemsLoaded(int, int, bool))));
    VERIFY(g_connect(pList, SIGNAL(signal_selectionChanged()), this, SLOT(slot_listSelectionChanged())));
    VERIFY(g_connect(pList, SIGNAL(signal_itemsAddadedToScene()), this, SLOT(slot_SelectFirstItem())));
    // Queued, as are the connections down to the printer one: the slot runs from the event loop
    // once the list's own handler has returned, so a command that changes the list or opens a
    // window does not run inside that handler.
    VERIFY(g_connect(pList, SIGNAL(signal_cut()), this, SLOT(slot_cut()), Qt::QueuedConnection));
    VERIFY(g_connect(pList, SIGNAL(signal_copy()), this, SLOT(slot_copy()), Qt::QueuedConnection));
    VERIFY(g_connect(pList, SIGNAL(signal_paste()), this, SLOT(slot_paste()), Qt::QueuedConnection));
    VERIFY(g_connect(pList, SIGNAL(signal_runSlideShow()), this, SLOT(on_toolButton_mainFrame_slideshow_clicked()),
                     Qt::QueuedConnection));
    VERIFY(g_connect(pList, SIGNAL(signal_runPrinter()), this, SLOT(on_toolButton_mainFrame_print_clicked()),
                     Qt::QueuedConnection));
    VERIFY(g_connect(m_pui->menuBar, SIGNAL(signal_doSearching(QVariant)), this,
                     SLOT(slot_setupSearchingRequest(QVariant))));

    // The forward button comes first.
    m_pHistoryMgr = new HISTORY::CManager(m_pui->pushButton_goto_next, m_pui->pushButton_goto_prev, this);
    VERIFY(g_connect(m_pHistoryMgr, SIGNAL(signal_switchTo(QVariant)), this, SLOT(slot_historySwitched(QVariant))));

    // Sorts the trees by the stored types before anything listens to the list settings.
    _initTreesSortButtons();
    _initListOptionsButton(m_pui->pushButton_listImages_showOptions);

    _initStatusTexts();
    // The first call caches each label's form text with its placeholder, for the later status texts.
    for (QLabel* pLabel : {m_pui->label_colortoolpanel_opened_folder_names, m_pui->label_selectedItems,
                           m_pui->label_selectedItems_size, m_pui->label_selectedCol_1, m_pui->label_selectedCol_2,
                           m_pui->label_selectedCol_3})
        pLabel->setText(g_labelOriginText(pLabel).arg(QString()));

    setTabOrder(m_pui->pushButton_listImages_showOptions, m_pui->menuBar);
    m_pui->frame_ctxhlp_listfltr_top_panel->hide();
    m_pui->splitter_left_v->enableStub();

    // Called by hand because each settings slot reads its own value from the store: this brings
    // the list to the stored state, while the subscriptions further down deal with later changes.
    slot_listCategoriesSwitched();
    slot_listSelectionChanged();
    slot_sortingTypeChanged();
    slot_filterFavorChanged();
    slot_filterTypeChanged();

    g_gui_tuneChilds(this, CSettings::SETTING_WND_BROWSER);
    _connectSystemMenu();
    // Starts on the disk folder page; slot_putFolders2List() switches to the page of the kind once
    // folders arrive.
    _switchPanes(COvideraDB::FT_DESKTOP);

    // Subscribed only after the first application, so that it does not run twice.
    CSettings& store = settings();
    store.attachNotify(CSettings::SETTING_WND_BROWSER, c_szSortType, this, SLOT(slot_sortingTypeChanged()), nullptr,
                       false);
    store.attachNotify(CSettings::SETTING_WND_BROWSER, c_szFilterType, this, SLOT(slot_filterTypeChanged()), nullptr,
                       false);
    store.attachNotify(CSettings::SETTING_WND_BROWSER, c_szFilterFavour, this, SLOT(slot_filterFavorChanged()),
                       nullptr, false);
    store.attachNotify(CSettings::SETTING_WND_BROWSER, c_szShowCategories, this,
                       SLOT(slot_listCategoriesSwitched()), nullptr, false);

    // These two editors belong to the album panel. slot_putFolders2List() blocks their signals
    // while it fills them, so loading an album does not look like an edit of it.
    VERIFY(g_connect(m_pui->dateEdit_when, SIGNAL(dateChanged(QDate)), this, SLOT(slot_albumDateChanged(QDate))));
    VERIFY(g_connect(m_pui->lineEdit_place, SIGNAL(editingFinished()), this, SLOT(slot_albumPlaceChanged())));
    VERIFY(g_connect(m_pui->menuBar, SIGNAL(signal_tarvikInOut()), this, SLOT(slot_tarvikInOut())));

    // A leading "!" makes the window style draw the entry as the highlighted import entry.
    QAction* pImport = m_pui->menuBar->addAction(tr("!Добавить фотографии"), this, SLOT(slot_runImport()));
    pImport->setShortcut(QKeySequence(tr("Ctrl+O")));

    new GUITOOLS::CMaskMounter(m_pui->stackedWidget_toolpane_bottom);
    // Placed at its first showing: the frame manager decides when the window appears, and the splitters
    // only hold their real sizes once laid out. Decided before the saved layout comes back, since bringing
    // back a window's state shows the window.
    m_bPlaceOnShow = !store.value(CSettings::SETTING_SEEN_BROWSER, QString()).toBool();
    {
        // The braces end the helper's life at once, so the layout is dealt with before the
        // viewport asks for the focus.
        CGuiStateRestore restore(this, CSettings::SETTING_WND_BROWSER);
    }

    if (QWidget* pViewport = pList->viewport())
        pViewport->setFocus();
    else
        ASSERT(0);
}

// Saving must come before the deletions: tree() answers null once m_pui is cleared, and
// saveState() needs a living navigator. The child widgets still exist here because the base class
// destroys them after this body.
CBrowserFrame::~CBrowserFrame()
{
    // Reached by name: a frame whose widgets already went (the frame manager ending last) has nothing to keep.
    auto* pList = findChild<LIST::CListGraphicsView*>(QStringLiteral("graphicsView_ListImges_main"));
    // An empty answer writes nothing, so the folder stored by an earlier window stays the one to
    // reopen.
    const QList<FolderItemContainer> lstShown = pList ? pList->loadedFolders() : QList<FolderItemContainer>();
    if (!lstShown.isEmpty() && !lstShown.first().isEmpty())
    {
        // The first folder decides whose state is kept: with an album shown, the pair is FT_EVENTS
        // and the state of treeView_Events.
        const int nKind = lstShown.first()->type();
        if (CTreeNavigator* pTree = tree(COvideraDB::DB_FOLDER_TYPES(nKind)))
            settings().setValue(CSettings::SETTING_WND_BROWSER, c_szLastFolder,
                                QVariantList{nKind, pTree->saveState()});
        else
            ASSERT(0);
    }
    // The layout is kept whatever the list shows: a window closed over a search result comes back as left.
    if (pList)
        CGuiStateSave save(this, CSettings::SETTING_WND_BROWSER);
    // The history manager was given two buttons of the form, so it goes first, while they still
    // exist, rather than later as a child of the window.
    delete m_pHistoryMgr;
    m_pHistoryMgr = nullptr;
    delete m_pui;
    m_pui = nullptr;
}

// Places the window once. The flag is cleared before the call because changing geometry and window
// state may bring further show events, which must not start the placement again.
void CBrowserFrame::showEvent(QShowEvent* pEvent)
{
    CMainWindow::showEvent(pEvent);
    if (!m_bPlaceOnShow)
        return;
    m_bPlaceOnShow = false;
    _firstPlacement();
}

void CBrowserFrame::_firstPlacement()
{
    // The constructor of the next browser window reads this mark and then leaves m_bPlaceOnShow
    // false, so that window relies on the saved layout alone.
    settings().setValue(CSettings::SETTING_SEEN_BROWSER, QString(), true);
    // Set before the maximized state is added, so this is the size the window falls back to when
    // the user restores it down.
    setGeometry(g_optimalGeometry(this));
    setWindowState(windowState() | Qt::WindowMaximized);

    QList<int> lstMain = m_pui->splitter_main_h->sizes();
    if (lstMain.size() == 2)
    {
        g_shiftListValues(lstMain, 240, 0, 1);
        m_pui->splitter_main_h->setSizes(lstMain);
    }
    else
        ASSERT(0);

    // Albums, tags, dates, disk folders and the stub.
    QList<int> lstPanes = m_pui->splitter_left_v->sizes();
    // The indexes below stand for panes by position: 0 albums, 1 tags, 3 disk folders. They hold
    // only for a column of five, so any other count leaves the sizes alone.
    if (lstPanes.size() == 5)
    {
        g_shiftListValues(lstPanes, 200, 0, 3);
        g_shiftListValues(lstPanes, 200, 1, 3);
        m_pui->splitter_left_v->setSizes(lstPanes);
    }
    else
        ASSERT(0);
}

// Builds both sort menus and applies the stored order by triggering the matching action, so
// start-up and a user's click take the same path through slot_sortTreeChanged(). A stored number
// that matches no entry triggers nothing, and the caption and tree order stay as they were.
void CBrowserFrame::_initTreesSortButtons()
{
    struct SEntry
    {
        const char* szText;
        QLM::SORTING_TYPE eType;
    };
    auto build = [this](QPushButton* pButton, const char* szKey, bool bAlbums, std::initializer_list<SEntry> entries)
    {
        QMenu* pMenu = new QMenu(pButton);
        pButton->setMenu(pMenu);
        pMenu->setFont(pButton->font());
        pMenu->setMinimumWidth(pButton->width());
        const int nStored = settings().value(CSettings::SETTING_WND_BROWSER, QString::fromLatin1(szKey)).toInt();
        for (const SEntry& entry : entries)
        {
            QAction* pAction = new QAction(pMenu);
            pAction->setText(tr(entry.szText));
            pAction->setProperty(c_szSortIsAlbum, bAlbums);
            pAction->setProperty(c_szSortValue, int(entry.eType));
            // Must be connected before the trigger below, or the stored order would never reach
            // the tree.
            VERIFY(g_connect(pAction, SIGNAL(triggered()), this, SLOT(slot_sortTreeChanged())));
            pMenu->addAction(pAction);
            // The triggered slot sets the button caption, sorts the tree and writes the same
            // number back to the settings. With SORT_BY_PLACE stored for albums, only the second
            // album entry fires.
            if (nStored == int(entry.eType))
                pAction->trigger();
        }
    };
    build(m_pui->pushButton_sortAlbums, c_szAlbumSort, true,
          {{"по датам", QLM::SORT_BY_DATE}, {"по местам", QLM::SORT_BY_PLACE}, {"по алфавиту", QLM::SORT_BY_NAME}});
    build(m_pui->pushButton_sortTags, c_szTagSort, false,
          {{"по названию", QLM::SORT_BY_NAME}, {"по количеству", QLM::SORT_BY_COUNT}});
}

// The actions are bound to settings, not to the list. The separators entry, for one, uses the key
// to which the constructor subscribes slot_listCategoriesSwitched(), so a change of that setting
// reaches the list with no direct link between menu and list.
void CBrowserFrame::_initListOptionsButton(QPushButton* pButton)
{
    QMenu* pMenu = new QMenu(pButton);
    pButton->setMenu(pMenu);
    struct SEntry
    {
        const char* szText;
        CSettings::SETTING_ID eId;
        const char* szKey;
    };
    const SEntry entries[] = {{"Разделители", CSettings::SETTING_WND_BROWSER, c_szShowCategories},
                              {"Название", CSettings::SETTING_THUMB_SHOW_NAMES, ""},
                              {"Любимые", CSettings::SETTING_ID(61), ""},
                              {"Дата", CSettings::SETTING_ID(62), ""},
                              {"Описание", CSettings::SETTING_ID(63), ""},
                              {"Метки", CSettings::SETTING_THUMB_SHOW_TAGS, ""}};
    for (const SEntry& entry : entries)
    {
        CSettingAction* pAction =
            new CSettingAction(entry.eId, QString::fromLatin1(entry.szKey), pMenu, QString(), false);
        pAction->setText(tr(entry.szText));
        pMenu->addAction(pAction);
    }
    QMenu* pSort = new CSortSubmenu(CSettings::SETTING_WND_BROWSER, pMenu);
    pSort->setTitle(tr("Сортировать"));
    pMenu->addMenu(pSort);
    QMenu* pFilter = new CFilterSubmenu(CSettings::SETTING_WND_BROWSER, true, pMenu);
    pFilter->setTitle(tr("Фильтры"));
    pMenu->addMenu(pFilter);
}

// Works only as the slot of a menu action: sender() is null on a plain call, which then ends at
// the first check. Choosing the place entry of the album menu puts its text on
// pushButton_sortAlbums, sorts treeView_Events by SORT_BY_PLACE and stores that number under the
// album key.
void CBrowserFrame::slot_sortTreeChanged()
{
    QAction* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
    {
        ASSERT(0);
        return;
    }
    const QVariant type = pAction->property(c_szSortValue);
    // An absent property gives an invalid variant, whereas toInt() alone would turn it into 0 and
    // hide the difference from a real type 0.
    if (!type.isValid())
    {
        ASSERT(0);
        return;
    }
    const int nType = type.toInt();
    if (pAction->property(c_szSortIsAlbum).toBool())
    {
        m_pui->pushButton_sortAlbums->setText(pAction->text());
        m_pui->treeView_Events->setSortType(QLM::SORTING_TYPE(nType));
        settings().setValue(CSettings::SETTING_WND_BROWSER, c_szAlbumSort, nType);
    }
    else
    {
        m_pui->pushButton_sortTags->setText(pAction->text());
        m_pui->treeView_Tags->setSortType(QLM::SORTING_TYPE(nType));
        settings().setValue(CSettings::SETTING_WND_BROWSER, c_szTagSort, nType);
    }
}

void CBrowserFrame::slot_listCategoriesSwitched()
{
    m_pui->graphicsView_ListImges_main->setShowCategories(
        settings().value(CSettings::SETTING_WND_BROWSER, c_szShowCategories).toBool());
}

void CBrowserFrame::slot_sortingTypeChanged()
{
    const QVariantList lst = settings().value(CSettings::SETTING_WND_BROWSER, c_szSortType).toList();
    // A value of another shape leaves the list with the sorting it already has.
    if (lst.size() != 2)
    {
        ASSERT(0);
        return;
    }
    m_pui->graphicsView_ListImges_main->setSortType(lst.at(0).toInt(), lst.at(1).toBool());
}

void CBrowserFrame::slot_filterTypeChanged()
{
    m_pui->graphicsView_ListImges_main->setFilter(
        settings().value(CSettings::SETTING_WND_BROWSER, c_szFilterType).toInt());
}

void CBrowserFrame::slot_filterFavorChanged()
{
    m_pui->graphicsView_ListImges_main->setFilterOnlyFavour(
        settings().value(CSettings::SETTING_WND_BROWSER, c_szFilterFavour).toBool());
}

// Answers null both for a kind outside the four and when the form is gone, so a caller that tests
// the result has covered both. The loops from FT_DESKTOP to FT_KEYWORDS rely on the four kinds
// being consecutive numbers.
CTreeNavigator* CBrowserFrame::tree(COvideraDB::DB_FOLDER_TYPES eKind)
{
    if (!m_pui)
        return nullptr;
    switch (eKind)
    {
    case COvideraDB::FT_DESKTOP:
        return m_pui->treeView_Explorer;
    case COvideraDB::FT_EVENTS:
        return m_pui->treeView_Events;
    case COvideraDB::FT_CALENDAR:
        return m_pui->graphicsView_treeCalendar;
    case COvideraDB::FT_KEYWORDS:
        return m_pui->treeView_Tags;
    default:
        ASSERT(0);
        return nullptr;
    }
}

// The pages are not in the order of the kinds, hence the explicit table: FT_CALENDAR, for example,
// gives page 2 in both stacks. The two stacks must keep the same page order, since one index
// drives both. An unknown kind ends on page 0 after the assertion.
void CBrowserFrame::_switchPanes(COvideraDB::DB_FOLDER_TYPES eKind)
{
    int nPage = 0;
    switch (int(eKind))
    {
    case COvideraDB::FT_DESKTOP:
        nPage = 3;
        break;
    case COvideraDB::FT_EVENTS:
        nPage = 0;
        break;
    case COvideraDB::FT_CALENDAR:
        nPage = 2;
        break;
    case COvideraDB::FT_KEYWORDS:
        nPage = 1;
        break;
    case 9: // a search result
        nPage = 4;
        break;
    default:
        ASSERT(0);
        break;
    }
    m_pui->stackedWidget_topPane_Backgrounds->setCurrentIndex(nPage);
    m_pui->stackedWidget_bottomPane_Backgrounds->setCurrentIndex(nPage);
}

void CBrowserFrame::_registerStep(HISTORY::CStep* pStep)
{
    // The handle takes over the step's first reference.
    m_pHistoryMgr->registerCurrent(HistoryStepContainer(pStep, false));
}

void CBrowserFrame::_showAlbumPanel(bool bShow)
{
    m_pui->frame_toolPane_Collection_specific->setVisible(bShow);
}

// Takes a variant that holds exactly a FoldersList and drops empty handles, repeated ids and
// foreign kinds before anything is shown. Only then do the panel, the list, the background pages
// and the other trees change, and the history step is recorded last with the cleaned list.
void CBrowserFrame::slot_putFolders2List(QVariant folders)
{
    if (folders.userType() != qMetaTypeId<FoldersList>())
    {
        ASSERT(0);
        return;
    }
    const FoldersList lstGiven = folders.value<FoldersList>();
    FoldersList lstFolders;
    QSet<quint64> setSeen;
    for (const FolderItemContainer& folder : lstGiven)
    {
        if (folder.isEmpty())
        {
            ASSERT(0);
            continue;
        }
        // The first occurrence wins and the order is kept: ids 5, 7, 5 become 5, 7.
        if (setSeen.contains(folder->id()))
        {
            ASSERT(0);
            continue;
        }
        setSeen.insert(folder->id());
        lstFolders << folder;
    }
    // With nothing left, the list, the panel and the history all stay as they are.
    if (lstFolders.isEmpty())
        return;

    // A list mixing kinds shows the first folder's kind only.
    const int nKind = lstFolders.first()->type();
    // Runs from the end so that a removal does not shift entries still to be checked, and stops
    // before index 0, which defines the kind. For album, tag, album the entry at 1 goes and both
    // albums stay.
    for (int i = lstFolders.size() - 1; i > 0; --i)
    {
        if (lstFolders.at(i)->type() != nKind)
        {
            ASSERT(0);
            lstFolders.removeAt(i);
        }
    }

    // Date and place can be edited for one album at a time, so a set of albums hides the panel
    // although the fields are still filled from the first.
    _showAlbumPanel(lstFolders.size() == 1 && nKind == COvideraDB::FT_EVENTS);
    m_pui->graphicsView_ListImges_main->loadFolders(lstFolders, false);
    if (nKind == COvideraDB::FT_EVENTS)
    {
        FolderItemContainer album = lstFolders.first();
        // 0 marks a set of several albums. Other kinds do not touch this value, so a nonzero id
        // alone does not prove that the album is still on screen.
        m_nPanelAlbum = lstFolders.size() == 1 ? album->id() : 0;
        {
            const QSignalBlocker blockPlace(m_pui->lineEdit_place);
            m_pui->lineEdit_place->setText(album->folderMetadataText());
            m_pui->lineEdit_place->setCursorPosition(0);
        }
        // Filled as the frame's own change: no signal reaches the album-date slot, so the flag that slot
        // would clear is never left set and the user's next edit is always taken. The date is the file
        // time's calendar fields as written, without a zone conversion.
        QDateEdit* pDate = m_pui->dateEdit_when;
        bool bNumber = false;
        // Text that is not a number, as well as zero or a negative number, leads to an invalid
        // date and so to the "no date" display below.
        const qint64 nFileTime = album->metadata(c_nAlbumDateKey).toLongLong(&bNumber);
        const QDate date = bNumber && nFileTime > 0 ? g_fileTimeToDateTime(nFileTime).toUTC().date() : QDate();
        // Lives to the end of the album block, so it covers setDate() in both branches.
        const QSignalBlocker blockDate(pDate);
        // The minimum itself is excluded because the editor shows its special text for that date:
        // a real date equal to it would read as "no date". The maximum is an ordinary date and is
        // allowed.
        if (date.isValid() && date > pDate->minimumDate() && date <= pDate->maximumDate())
            pDate->setDate(date);
        else
        {
            // "No date" is the editor's minimum shown as its special text; it is never written back.
            pDate->setSpecialValueText(tr("нет даты"));
            pDate->setDate(pDate->minimumDate());
        }
        m_bIgnoreDateChange = false;
    }
    _switchPanes(COvideraDB::DB_FOLDER_TYPES(nKind));
    for (int nOther = COvideraDB::FT_DESKTOP; nOther <= COvideraDB::FT_KEYWORDS; ++nOther)
    {
        CTreeNavigator* pTree = tree(COvideraDB::DB_FOLDER_TYPES(nOther));
        // The navigator of the shown kind keeps its selection, since that is what the list now
        // displays.
        if (pTree && pTree->folderType() != nKind)
            pTree->clearSelection();
    }
    _registerStep(new HISTORY::CStep(lstFolders));
}

void CBrowserFrame::slot_setupSearchingRequest(QVariant searchData)
{
    if (searchData.userType() != qMetaTypeId<tSearchData>())
    {
        ASSERT(0);
        return;
    }
    selectSearchRequest(searchData.value<tSearchData>());
}

// An empty request still reaches the list but leaves no history step. All navigators are cleared
// because a search result belongs to none of them.
bool CBrowserFrame::selectSearchRequest(const tSearchData& mapSearch)
{
    // A search replayed by slot_historySwitched() passes here too, so the manager is also handed
    // the search it has just switched to.
    if (!mapSearch.isEmpty())
        _registerStep(new HISTORY::CStep(mapSearch));
    for (int nKind = COvideraDB::FT_DESKTOP; nKind <= COvideraDB::FT_KEYWORDS; ++nKind)
    {
        if (CTreeNavigator* pTree = tree(COvideraDB::DB_FOLDER_TYPES(nKind)))
            pTree->clearSelection();
        else
            ASSERT(0);
    }
    _showAlbumPanel(false);
    m_pui->graphicsView_ListImges_main->loadSearchingRequest(mapSearch);
    return true;
}

// A step holds either folders or a search, and an empty folder list is what marks a search. An
// empty or invalid step falls through to the default picture folder.
void CBrowserFrame::slot_historySwitched(QVariant step)
{
    if (step.userType() != qMetaTypeId<HistoryStepContainer>())
    {
        ASSERT(0);
        return;
    }
    const HistoryStepContainer pStep = step.value<HistoryStepContainer>();
    if (!pStep.isEmpty() && pStep->isValid())
    {
        if (pStep->m_listFolders.isEmpty())
            selectSearchRequest(pStep->m_mapSearchData);
        else
            selectFolders(pStep->m_listFolders, false);
        return;
    }
    selectFolder(FolderItemContainer(), false);
}

bool CBrowserFrame::selectFolder(FolderItemContainer pFolder, bool bStartEditor)
{
    if (pFolder.isEmpty())
        return selectFolders({}, false);
    return selectFolders({pFolder}, bStartEditor);
}

// Hands the folders to the navigator of the first one's kind and does not load the list itself.
// True means the navigator was found and asked; what its selectFolder() achieved is not checked.
// An empty list stands for the default folder.
bool CBrowserFrame::selectFolders(const QList<FolderItemContainer>& lstFolders, bool bStartEditor)
{
    if (!m_pui)
        return false;
    FolderItemContainer deciding;
    if (lstFolders.isEmpty())
    {
        CContentProvider& provider = CContentProvider::getInstance();
        const QList<FolderItemContainer> lstChain = provider.chainToFolder(provider.defaultFolderId());
        if (lstChain.isEmpty())
        {
            ASSERT(0);
            return false;
        }
        // The chain ends with the wanted folder itself; the entries before it are the way down to
        // it.
        deciding = lstChain.last();
    }
    else
        deciding = lstFolders.first();
    if (deciding.isEmpty())
    {
        ASSERT(0);
        return false;
    }
    const int nKind = deciding->type();
    CTreeNavigator* pTree = tree(COvideraDB::DB_FOLDER_TYPES(nKind));
    if (!pTree)
    {
        ASSERT(0);
        return false;
    }
    // A navigator in a collapsed pane is opened first by clicking the pane's expand button.
    if (!pTree->isVisible())
    {
        QAbstractButton* pExpand = nullptr;
        switch (nKind)
        {
        case COvideraDB::FT_DESKTOP:
            pExpand = m_pui->pushButton_Expl_exp;
            break;
        case COvideraDB::FT_EVENTS:
            pExpand = m_pui->pushButton_Events_exp;
            break;
        case COvideraDB::FT_CALENDAR:
            pExpand = m_pui->pushButton_Dates_exp;
            break;
        default:
            // tree() has already refused everything but the four kinds, so only tags arrive here.
            pExpand = m_pui->pushButton_Tags_exp;
            break;
        }
        // In Qt a widget also counts as not visible while its window is hidden. The button is then
        // not visible either and nothing is clicked, so a pane that is already open is not toggled
        // before the window first shows.
        if (pExpand->isVisible())
            pExpand->click();
    }
    // Starts from an empty selection, so the loop below builds up a set of just the given folders.
    pTree->clearSelection();
    if (lstFolders.isEmpty())
    {
        pTree->selectFolder(deciding, true, false, true);
        return true;
    }
    for (const FolderItemContainer& folder : lstFolders)
    {
        // Folders of another kind are passed over: with a tag first, an album later in the list is
        // not selected anywhere.
        if (!folder.isEmpty() && folder->type() == nKind)
            pTree->selectFolder(folder, false, bStartEditor, true);
        else
            ASSERT(0);
    }
    return true;
}

// Reads the pair the destructor stored. A missing value, a wrong shape, an unknown kind or a
// navigator that cannot restore its state all end in the default picture folder.
void CBrowserFrame::restorePreviousState()
{
    bool bRestored = false;
    const QVariant stored = settings().value(CSettings::SETTING_WND_BROWSER, c_szLastFolder);
    // canConvert() alone would also accept other list types, such as a string list; the exact type
    // check keeps those out.
    if (stored.canConvert<QVariantList>() && stored.userType() == QMetaType::QVariantList)
    {
        const QVariantList lst = stored.toList();
        if (lst.size() == 2)
        {
            const int nKind = lst.at(0).toInt();
            // Checked before tree() is asked, so an odd stored number gives a warning in the log
            // and not an assertion.
            if (nKind >= COvideraDB::FT_DESKTOP && nKind <= COvideraDB::FT_KEYWORDS)
            {
                CTreeNavigator* pTree = tree(COvideraDB::DB_FOLDER_TYPES(nKind));
                bRestored = pTree && pTree->restoreState(lst.at(1));
            }
            else
                qWarning() << "CBrowserFrame: the stored last folder names no navigator:" << nKind;
        }
        else
            ASSERT(0);
    }
    if (!bRestored)
        selectFolder(FolderItemContainer(), false);
}

void CBrowserFrame::selectImage(ImageItemContainer pImage)
{
    if (pImage.isEmpty())
    {
        ASSERT(0);
        return;
    }
    // The folder is found from the picture's path: for C:/Photos/Trip/a.jpg the provider is asked
    // for C:/Photos/Trip. A path it has no chain for ends the call quietly.
    const QString strPath = pImage->name(true);
    const QList<FolderItemContainer> lstChain =
        CContentProvider::getInstance().chainToFolderByPath(QFileInfo(strPath).path());
    if (lstChain.isEmpty())
        return;
    FolderItemContainer folder = lstChain.last();
    if (folder.isEmpty())
    {
        ASSERT(0);
        return;
    }
    CTreeNavigator* pTree = tree(COvideraDB::DB_FOLDER_TYPES(folder->type()));
    // This also covers a missing form, for which tree() answers null, so m_pui can be used below
    // without a test of its own.
    if (!pTree)
    {
        ASSERT(0);
        return;
    }
    pTree->selectFolder(folder, true, false, true);
    m_pui->graphicsView_ListImges_main->setImagesForAutoselect({qint64(pImage->id())});
    if (g_bLogging)
        qDebug() << "CBrowserFrame::selectImage() " << folder->displayName(true, false) << strPath;
    _registerStep(new HISTORY::CStep(QList<FolderItemContainer>{folder}));
}

// Takes one of three roads: a set of folders is selected in the navigators, a search is run again,
// and a meta folder with neither falls back to the picture's own folder.
void CBrowserFrame::selectImageMeta(const MetaFolderContainer& pMetaFolder, ImageItemContainer pImage)
{
    if (pMetaFolder.isEmpty() || pImage.isEmpty() || !m_pui)
    {
        ASSERT(0);
        return;
    }
    const SMetaFolderData& data = pMetaFolder->data();
    if (data.lstFolders.isEmpty())
    {
        if (data.mapSearchData.isEmpty())
        {
            selectImage(pImage);
            return;
        }
        // Given to the list before the search starts, so the wanted id is already in place when
        // results arrive.
        m_pui->graphicsView_ListImges_main->setImagesForAutoselect({qint64(pImage->id())});
        selectSearchRequest(data.mapSearchData);
        return;
    }
    CContentProvider& provider = CContentProvider::getInstance();
    // Remembers which navigators this call has already started. For albums A and B and tag T, A
    // and T go through selectFolders(), which clears their trees, while B is added beside A;
    // clearing again for B would lose A.
    QSet<CTreeNavigator*> setCleared;
    for (const FolderItemContainer& folder : data.lstFolders)
    {
        if (folder.isEmpty())
        {
            ASSERT(0);
            continue;
        }
        // A folder may have vanished since the meta folder was made, so this is an ordinary case
        // and raises no assertion.
        if (!provider.folderExists(folder))
            continue;
        CTreeNavigator* pTree = tree(COvideraDB::DB_FOLDER_TYPES(folder->type()));
        if (!pTree)
        {
            ASSERT(0);
            continue;
        }
        if (!setCleared.contains(pTree))
        {
            // The first surviving folder of a kind goes the whole way (its pane expanded when collapsed).
            selectFolders({folder}, false);
            setCleared.insert(pTree);
            continue;
        }
        pTree->selectFolder(folder, false, false, true);
    }
    m_pui->graphicsView_ListImges_main->setImagesForAutoselect({qint64(pImage->id())});
    _registerStep(new HISTORY::CStep(data.lstFolders));
}

void CBrowserFrame::selectKeyword(const QString& strName)
{
    FolderItemContainer tag = CContentProvider::getInstance().keyword(QString(strName));
    if (tag.isEmpty() || !m_pui)
    {
        ASSERT(0);
        return;
    }
    // Emptied before the selection, so that a filter typed earlier does not keep the tag out of
    // the tree.
    m_pui->lineEdit_treeTag_filter->clear();
    selectFolder(tag, false);
}

void CBrowserFrame::autoselectImages(const QSet<quint64>& setImageIds)
{
    if (m_pui)
        m_pui->graphicsView_ListImges_main->autoselectImages(setImageIds);
}

void CBrowserFrame::forceHistoryValidate()
{
    if (m_pHistoryMgr)
        m_pHistoryMgr->forceValidate();
    else
        ASSERT(0);
}

// Reloads the same folders straight into the list. As it does not pass through
// slot_putFolders2List(), it adds no history step and leaves the album panel and the tree
// selections alone.
void CBrowserFrame::refreshLoadedFolders()
{
    if (!m_pui)
        return;
    m_pui->graphicsView_ListImges_main->loadFolders(m_pui->graphicsView_ListImges_main->loadedFolders(), true);
}

QList<FolderItemContainer> CBrowserFrame::loadedFolders()
{
    return m_pui ? m_pui->graphicsView_ListImges_main->loadedFolders() : QList<FolderItemContainer>();
}

void CBrowserFrame::selectNeighbourItem()
{
    if (m_pui)
        m_pui->graphicsView_ListImges_main->selectNeighbourItem();
}

void CBrowserFrame::updateListMetaFolder()
{
    if (m_pui)
        m_pui->graphicsView_ListImges_main->updateMetaFolder();
}

QString CBrowserFrame::tagFilterText()
{
    return m_pui ? m_pui->lineEdit_treeTag_filter->text() : QString();
}

bool CBrowserFrame::isUndoSupported()
{
    // Pictures changed from the browser record no undo step.
    return false;
}

QList<TIfaceContainer<CImageItem>> CBrowserFrame::selectedImages()
{
    if (!m_pui)
        return {};
    // The cast gives null when the view has no scene or one of another class, and the answer is
    // then an empty list.
    if (LIST::CListScene* pScene = qobject_cast<LIST::CListScene*>(m_pui->graphicsView_ListImges_main->scene()))
        return pScene->selectedImages();
    return {};
}
