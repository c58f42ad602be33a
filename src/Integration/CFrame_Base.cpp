/*
 * Runs one export window for two services, with the mode picking the settings group, the left-hand
 * page and the client's operation. loadImages() fills the view and starts the sign-in; the view
 * then answers through slot_ItemsLoaded() and the client through slot_Auth(), which fills the
 * album box. Selection and name changes meet in updateLoadButton(), and the upload slot matches
 * selected thumbnails to m_mapItems by image id. A finished upload, a failed sign-in and the
 * cancel button all end in close(), which also destroys the frame.
 */
#include "CFrame_Base.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include "Browser/Frame/CSubmenus.h"
#include "Browser/List/CImageViewer.h"
#include "Browser/List/CListGraphicsView.h"
#include "Browser/Trees/CTreeExplorer.h"
#include "CCmdManager.h"
#include "CGUIControls.h"
#include "CGuiTools.h"
#include "CRollPane.h"
#include "Items/SelectionText.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_CIntegrationFrame.h"

namespace
{
const char* const c_szShowCategories = "all_show_categiries";
const char* const c_szSortType = "all_sort_type";
const char* const c_szFilterType = "all_filter_type";
const char* const c_szHasSelection = "thumbListHasSelectedItems";
// Must equal the edit's object name in the form, because eventFilter() recognises the field by it.
const char* const c_szArchiveEdit = "lineEdit_archiveName";

// The thumbnail-view keys live in the photo-hosting group for both frames.
constexpr CSettings::SETTING_ID c_eViewGroup = CSettings::SETTING_WND_IMZEL_EXPORT;

// A local static is built on first use, so a factory can be set from another file's static
// initialisation without depending on its order.
INTEGRATION::CFrame_Base::FClientFactory& clientFactory()
{
    static INTEGRATION::CFrame_Base::FClientFactory s_fnFactory;
    return s_fnFactory;
}

CSettings& settings()
{
    return CSettings::getInstance();
}
} // namespace

namespace INTEGRATION
{
// Affects only frames constructed afterwards, as the constructor asks the factory once and keeps
// the client it gets.
void CFrame_Base::setClientFactory(FClientFactory fnFactory)
{
    clientFactory() = std::move(fnFactory);
}

// The order matters: the form first, then the settings notifications and the client, then the
// first run of the view slots, and the saved window state last.
CFrame_Base::CFrame_Base(MODE eMode, QWidget* pParent) : CMainWindow(pParent), m_eMode(eMode)
{
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pui = new Ui::CIntegrationFrameClass;
    // The generated setupUi() also connects the on_<object>_<signal> slots by name, so renaming a
    // widget in the form silently cuts its slot off.
    m_pui->setupUi(this);
    // The mode is an offset here and a page index below: MODE_PELTO (1) gives the group after
    // SETTING_WND_IMZEL_EXPORT and page 1. New modes need matching settings ids and pages.
    const auto eGroup = CSettings::SETTING_ID(CSettings::SETTING_WND_IMZEL_EXPORT + int(eMode));
    m_pui->stackedWidget_leftPane->setCurrentIndex(int(eMode));
    LIST::CListGraphicsView* pList = m_pui->graphicsView;
    pList->setThumbsMode(QLM::FRAME_IMZEL, QLM::THUMB_EXPORT);
    // The label's origin text is the template for arg(). Later updates start from it again, since
    // a filled text has no placeholder left.
    m_pui->label_selectedItems->setText(g_labelOriginText(m_pui->label_selectedItems).arg(QString()));

    ROLLPANE::g_connectRollChain(m_pui->stackedWidget_roll, m_pui->stackedWidget_roll_stub, m_pui->frame_top_stub_panel,
                                 m_pui->pushButton_leftPane_rollHide, m_pui->pushButton_leftPane_rollShow);

    // Both shortcuts are added to the window's own actions, which is how enableActions() reaches
    // them.
    QAction* pEscape = new QAction(this);
    pEscape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(pEscape);
    VERIFY(g_connect(pEscape, SIGNAL(triggered()), this, SLOT(slot_escape())));
    m_actionEnter = new QAction(this);
    m_actionEnter->setShortcut(QKeySequence(Qt::Key_Return));
    addAction(m_actionEnter);
    // Return calls the upload slot directly, past the button's enabled state, so the slot has to
    // check name and selection itself.
    VERIFY(g_connect(m_actionEnter, SIGNAL(triggered()), this, SLOT(on_toolButton_load_clicked())));

    QPushButton* pOptions = m_pui->pushButton_listImages_showOptions;
    QMenu* pMenu = new QMenu(pOptions);
    pOptions->setMenu(pMenu);
    const struct
    {
        const char* szKey;
        const char* szText;
    } aEntries[] = {{c_szShowCategories, "Разделители"},
                    {"export_show_names", "Название"},
                    {"export_show_dates", "Дата"},
                    {"export_show_tags", "Метки"},
                    {"export_show_descr", "Описание"}};
    // Of these keys only the first has a notification attached below; the frame itself does not
    // listen to the other four.
    for (const auto& entry : aEntries)
    {
        auto* pAction = new CSettingAction(c_eViewGroup, QString::fromLatin1(entry.szKey), pMenu, QString(), false);
        pAction->setText(tr(entry.szText));
        pMenu->addAction(pAction);
    }
    QMenu* pSort = new CSortSubmenu(c_eViewGroup, pMenu);
    pSort->setTitle(tr("Сортировать"));
    pMenu->addMenu(pSort);

    // The three slots take no value and read the store themselves, so they serve both for a change
    // notification and for the direct calls further down.
    CSettings& store = settings();
    store.attachNotify(c_eViewGroup, QString::fromLatin1(c_szSortType), this, SLOT(slot_sortingTypeChanged()), nullptr,
                       false);
    store.attachNotify(c_eViewGroup, QString::fromLatin1(c_szFilterType), this, SLOT(slot_filterTypeChanged()), nullptr,
                       false);
    store.attachNotify(c_eViewGroup, QString::fromLatin1(c_szShowCategories), this,
                       SLOT(slot_listCategoriesSwitched()), nullptr, false);

    const int nOperation =
        eMode == MODE_IMZEL ? int(CTarvikImzelProcess::OP_IMZEL_UPLOAD) : int(CTarvikImzelProcess::OP_PELTO_UPLOAD);
    // The client gets no parent: the frame owns it, also when a factory made it, and deletes it in
    // the destructor.
    m_proc = clientFactory() ? clientFactory()(nOperation) : new CTarvikImzelProcess(nOperation);
    m_proc->setModalProgress();

    // Connected before loadImages() can start the sign-in, so that no answer from the client is
    // missed.
    VERIFY(g_connect(m_proc, SIGNAL(signal_Auth(bool)), this, SLOT(slot_Auth(bool))));
    VERIFY(g_connect(m_proc, SIGNAL(signal_Done(bool)), this, SLOT(slot_Done(bool))));
    VERIFY(g_connect(m_proc, SIGNAL(signal_CreateAlbum(quint64)), this, SLOT(slot_CreateAlbum(quint64))));
    VERIFY(g_connect(m_pui->lineEdit_archiveName, SIGNAL(textChanged(const QString&)), this,
                     SLOT(slot_archiveChanged())));
    VERIFY(g_connect(pList, SIGNAL(signal_selectionChanged()), this, SLOT(slot_listSelectionChanged())));
    VERIFY(g_connect(pList, SIGNAL(signal_itemsAddadedToScene()), this, SLOT(slot_ItemsLoaded())));

    if (eMode == MODE_PELTO)
    {
        m_pui->label_top_icon->setProperty("layoutOption_hiOffset", QStringLiteral("9,0"));
        m_pui->label_top_icon->setPixmap(QPixmap(QStringLiteral(":/integration/iconTop_pelto.png")));
        // The name field exists to be overwritten in this mode, so the filter selects its whole
        // text on focus.
        m_pui->lineEdit_archiveName->installEventFilter(this);
        new TREE::CFSFolderNameValidator(m_pui->lineEdit_archiveName);
    }

    // Brings the view in line with the stored settings once.
    slot_listCategoriesSwitched();
    slot_sortingTypeChanged();
    slot_filterTypeChanged();

    g_gui_tuneChilds(this, eGroup);
    {
        CGuiStateRestore restore(this, eGroup);
    }
    const auto eSeen = CSettings::SETTING_ID(CSettings::SETTING_SEEN_42 + int(eMode));
    // While this mode's flag is false, the optimal geometry replaces the restored one. The flag is
    // set at once, so later frames of the mode keep the user's own geometry.
    if (!store.value(eSeen, QString()).toBool())
    {
        store.setValue(eSeen, QString(), true);
        setGeometry(g_optimalGeometry(this));
        showNormal();
    }

    const QString strTitle = eMode == MODE_IMZEL ? tr("Загрузка на Тарвик.Имзел") : tr("Загрузка на Пелто");
    setWindowTitle(strTitle);
    m_pui->label_colortoolpanel_opened_folder_names->setText(strTitle);
}

// Deleting m_pui frees only the struct of pointers. The widgets are children of the window and
// live until the base destructor runs, so the state can still be saved from them at the end.
CFrame_Base::~CFrame_Base()
{
    delete m_pui;
    m_pui = nullptr;
    delete m_proc;
    m_proc = nullptr;
    CGuiStateSave save(this, CSettings::SETTING_ID(CSettings::SETTING_WND_IMZEL_EXPORT + int(m_eMode)));
}

// Adds to m_mapItems without clearing it, so a second call extends the set. The view gets the list
// as passed, repeats included.
bool CFrame_Base::loadImages(QList<ImageItemContainer> lstImages)
{
    // Ids 5, 7, 5 leave two entries, with the last 5 winning. Empty containers all share key 0, so
    // at most one of them is kept.
    for (const ImageItemContainer& item : std::as_const(lstImages))
        m_mapItems.insert(item.isEmpty() ? 0 : item.getIface()->id(), item);
    m_pui->graphicsView->loadImages(lstImages);
    m_proc->authBegin(this, QString());
    return true;
}

// Watches without consuming: the base filter returns false, so the edit still handles its focus
// event.
bool CFrame_Base::eventFilter(QObject* pObject, QEvent* pEvent)
{
    const bool bResult = QObject::eventFilter(pObject, pEvent);
    if (pEvent->type() == QEvent::FocusIn)
    {
        auto* pEdit = qobject_cast<QLineEdit*>(pObject);
        if (pEdit && pEdit->objectName() == QLatin1String(c_szArchiveEdit))
        {
            // After the focus has arrived, which places the cursor and so would undo a selection made now.
            QTimer::singleShot(0, pEdit, &QLineEdit::selectAll);
            // The edit is the timer's context object, so the call is dropped if the edit is
            // destroyed first.
            QTimer::singleShot(0, pEdit, [pEdit] { pEdit->update(); });
        }
        else
            ASSERT(0);
    }
    return bResult;
}

// With false, Escape and Return go dead as well, so neither can close the frame or start an
// upload.
void CFrame_Base::enableActions(bool bEnable)
{
    for (QAction* pAction : actions())
        pAction->setEnabled(bEnable);
    m_pui->graphicsView->setActionsEnabled(bEnable);
    slot_listSelectionChanged();
    m_actionEnter->setEnabled(bEnable);
}

// Sent for every close, whether after an upload, a cancel or a failed sign-in, so a listener
// cannot read success from it.
void CFrame_Base::closeEvent(QCloseEvent* pEvent)
{
    emit signal_Exported();
    pEvent->accept();
}

// Works in two stages: with three pictures selected, the first press clears the selection and the
// next one closes the frame.
void CFrame_Base::slot_escape()
{
    QGraphicsScene* pScene = m_pui->graphicsView->scene();
    if (!pScene)
    {
        ASSERT(0);
        return;
    }
    if (!pScene->selectedItems().isEmpty())
        m_pui->toolButton_unselect->click();
    else
        close();
}

// Refreshes all that depends on the selection: the stored flag, both labels and the upload button.
// The flag goes to the mode's own group, not to the shared view group.
void CFrame_Base::slot_listSelectionChanged()
{
    const QList<ImageItemContainer> lstSelected = m_pui->graphicsView->selectedImages();
    settings().setValueEnabled(CSettings::SETTING_ID(CSettings::SETTING_WND_IMZEL_EXPORT + int(m_eMode)),
                               QString::fromLatin1(c_szHasSelection), !lstSelected.isEmpty());
    QString strText;
    // Stays empty when nothing is selected, which blanks the size label.
    QString strSize;
    if (lstSelected.isEmpty())
        strText = tr("Выберите фотографии для загрузки");
    else
        g_describeSelection(lstSelected, strText, strSize);
    m_pui->label_selectedItems->setText(g_labelOriginText(m_pui->label_selectedItems).arg(strText));
    m_pui->label_selectedItems_size->setText(g_labelOriginText(m_pui->label_selectedItems_size).arg(strSize));
    updateLoadButton(!lstSelected.isEmpty());
}

// The caller passes the selection state, while the name is read here. A name of three blanks trims
// to nothing and keeps the button off.
void CFrame_Base::updateLoadButton(bool bHasSelection)
{
    m_pui->toolButton_load->setEnabled(!m_pui->lineEdit_archiveName->text().trimmed().isEmpty() && bHasSelection);
}

void CFrame_Base::slot_listCategoriesSwitched()
{
    m_pui->graphicsView->setShowCategories(settings().value(c_eViewGroup, QString::fromLatin1(c_szShowCategories)).toBool());
}

// The setting is a list of exactly two values, the sort type and a flag. Any other length leaves
// the view's present sorting as it is.
void CFrame_Base::slot_sortingTypeChanged()
{
    const QVariantList lst = settings().value(c_eViewGroup, QString::fromLatin1(c_szSortType)).toList();
    if (lst.size() != 2)
    {
        ASSERT(0);
        return;
    }
    m_pui->graphicsView->setSortType(lst.at(0).toInt(), lst.at(1).toBool());
}

void CFrame_Base::slot_filterTypeChanged()
{
    m_pui->graphicsView->setFilter(settings().value(c_eViewGroup, QString::fromLatin1(c_szFilterType)).toInt());
}

void CFrame_Base::on_pushButton_cancel_clicked()
{
    close();
}

void CFrame_Base::on_pushButton_select_all_clicked()
{
    m_pui->graphicsView->slot_selectAll();
}

// Only clears the selection, item by item; no upload starts here.
void CFrame_Base::on_pushButton_upload_without_selected_clicked()
{
    if (QGraphicsScene* pScene = m_pui->graphicsView->scene())
    {
        // selectedItems() returns its own list, so deselecting inside the loop does not disturb
        // the iteration.
        for (QGraphicsItem* pItem : pScene->selectedItems())
            pItem->setSelected(false);
    }
}

void CFrame_Base::on_comboBox_Albums_currentIndexChanged(int nRow)
{
    albumRowChosen(nRow);
}

// Rows follow m_listSortedAlbums, and the row after the last album is the creation entry: with
// three albums, rows 0 to 2 are albums and row 3 creates one. m_nAlbumIndex takes album rows only,
// so it can serve as the row to return to.
void CFrame_Base::albumRowChosen(int nRow)
{
    if (nRow == m_listSortedAlbums.size() && m_proc)
    {
        if (!m_proc->createAlbumBegin(this))
        {
            QComboBox* pBox = m_pui->comboBox_Albums;
            // Back to the row chosen before, which this rule must not see as a new choice.
            const QSignalBlocker block(pBox);
            pBox->setCurrentIndex(m_nAlbumIndex);
        }
        return;
    }
    m_nAlbumIndex = nRow;
}

// Reached from the button and from Return. It hands the target to the client first, then the
// pictures; the frame stays open until slot_Done().
void CFrame_Base::on_toolButton_load_clicked()
{
    if (!m_proc)
        return;
    if (m_eMode == MODE_IMZEL)
    {
        const int nRow = m_pui->comboBox_Albums->currentIndex();
        for (const SImzelAlbum& album : std::as_const(m_listSortedAlbums))
        {
            if (album.index == nRow)
            {
                m_proc->setAlbumId(quint64(album.id));
                // Remembered so that the next fill of the box, called with id 0, selects this
                // album again.
                settings().setImzelAlbumId(album.id);
                break;
            }
        }
    }
    else
    {
        // Blanks alone are no name: the button refuses them, and so does Return.
        const QString strName = m_pui->lineEdit_archiveName->text().trimmed();
        if (strName.isEmpty())
        {
            QMessageBox box(QMessageBox::Information, tr("Пелто"), tr("Не задано имя архива"), QMessageBox::Ok, this);
            CCmdManager::runBox(box);
            return;
        }
        m_proc->setArchiveName(strName);
    }
    QList<ImageItemContainer> lstToSend;
    if (QGraphicsScene* pScene = m_pui->graphicsView->scene())
    {
        // The selection is read from the scene, so the pictures go out in the scene's item order,
        // not in id order. Items that are no thumbnails, and ids not in the map, are passed over.
        for (QGraphicsItem* pItem : pScene->items())
        {
            auto* pThumb = dynamic_cast<CImageViewer*>(pItem);
            if (!pThumb || !pThumb->isSelected())
                continue;
            const auto it = m_mapItems.constFind(pThumb->imageId());
            if (it != m_mapItems.cend())
                lstToSend << it.value();
        }
    }
    // With nothing selected the client is not called and the frame simply stays open.
    if (!lstToSend.isEmpty())
        m_proc->upload(this, lstToSend);
}

void CFrame_Base::on_toolButton_selectall_clicked()
{
    m_pui->graphicsView->slot_selectAll();
}

void CFrame_Base::on_toolButton_unselect_clicked()
{
    if (QGraphicsScene* pScene = m_pui->graphicsView->scene())
        pScene->clearSelection();
}

// A refused sign-in closes the frame. Otherwise id 0 asks for the box to be filled with the
// remembered album selected.
void CFrame_Base::slot_Auth(bool bOk)
{
    if (!bOk)
    {
        close();
        return;
    }
    slot_CreateAlbum(0);
    if (m_eMode == MODE_PELTO)
        m_pui->lineEdit_archiveName->setText(QString());
}

// Closes whatever the result was; the flag is not looked at.
void CFrame_Base::slot_Done(bool)
{
    close();
}

// Fills the album box, both after sign-in (id 0, meaning the remembered album) and after a
// creation (the new album's id). It does nothing in file-hosting mode, which has no albums.
void CFrame_Base::slot_CreateAlbum(quint64 nAlbumId)
{
    if (nAlbumId == 0)
        nAlbumId = quint64(settings().imzelAlbumId(QString()));
    if (m_eMode == MODE_PELTO || !m_proc)
        return;
    QComboBox* pBox = m_pui->comboBox_Albums;
    m_listSortedAlbums = m_proc->albums();
    // Row 0 stands when the id matches no album. With no albums at all, row 0 is the creation
    // entry, so the deferred call below starts a creation.
    int nSelect = 0;
    {
        // Filled quietly: a row made current on the way would open the creation dialog mid-fill.
        const QSignalBlocker block(pBox);
        pBox->clear();
        // Ignores letter case, and being stable keeps albums with equal titles in the client's
        // order.
        std::stable_sort(m_listSortedAlbums.begin(), m_listSortedAlbums.end(),
                         [](const SImzelAlbum& a, const SImzelAlbum& b) { return a.title.toLower() < b.title.toLower(); });
        for (int i = 0; i < m_listSortedAlbums.size(); ++i)
        {
            SImzelAlbum& album = m_listSortedAlbums[i];
            // Ties the album to its row for the upload slot. Titles "b" (id 7) and "A" (id 9)
            // become rows 1 and 0, so id 7 selects row 1, and row 2 is the creation entry.
            album.index = i;
            pBox->addItem(album.title);
            if (nAlbumId != 0 && quint64(album.id) == nAlbumId)
                nSelect = i;
        }
        pBox->addItem(tr("Создать альбом..."));
        pBox->setCurrentIndex(nSelect);
    }
    // The row's rule once for the row selected, after this fill has ended (a created album refills).
    QTimer::singleShot(0, this, [this, nSelect] {
        // If the row has changed since the fill, that change has already had its own handling and
        // this one is dropped.
        if (m_pui->comboBox_Albums->currentIndex() == nSelect)
            albumRowChosen(nSelect);
    });
}

void CFrame_Base::slot_archiveChanged()
{
    updateLoadButton(!m_pui->graphicsView->selectedImages().isEmpty());
}

// Starts with everything selected. In file-hosting mode the client gets the items before it is
// asked for a default name.
void CFrame_Base::slot_ItemsLoaded()
{
    m_pui->graphicsView->slot_selectAll();
    if (m_eMode != MODE_PELTO)
        return;
    m_proc->setItems(m_mapItems.values());
    m_pui->lineEdit_archiveName->setText(m_proc->defaultArchiveName());
    // Shows a long name from its beginning, as setText() leaves the cursor at the end.
    m_pui->lineEdit_archiveName->setCursorPosition(0);
}
} // namespace INTEGRATION
