/*
 * Keeps the texts around the image list in step with what the list shows, and turns button clicks,
 * drops and the import dialog into commands. After a load or a selection change the slots read the
 * list view and write the labels through fill(). The actions gather images, paths or an id into a
 * local object and pass its address to CCmdManager::runCommand; when there is nothing to act on,
 * no command is sent. _initStatusTexts() has to run before the first slot_listItemsLoaded(),
 * because it creates the timer which that slot stops and starts.
 */
#include "CBrowserFrame.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <set>
#include <stack>

#include "CCmdManager.h"
#include "CGuiTools.h"
#include "CmdRequests.h"
#include "Frame/CBrowserFormWidgets.h"
#include "Items/SelectionText.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Settings/CSettings.h"
#include "platform/ShellNamespace.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"
#include "ui_CBrowserFrame.h"

// What the browser says about what it shows (title, status, selection and hint lines), the import and
// the tool buttons under the list.

namespace
{
const char* const c_szHasSelection = "thumbListHasSelectedItems";
// The list's own thumbnails carry their catalogue ids beside their files: they are no import.
const char* const c_szImageIndexes = "image/indexes";
const char* const c_szUriList = "text/uri-list";
// A drop brings at most this many folders and pictures into one import.
constexpr int c_nMaxDropped = 32;
// Pause between two looks at a folder whose scan is still running, about four looks a second.
constexpr int c_nHintRecheckMs = 250;

// One chooser for the whole process, shared by all browser frames. It is returned by reference so
// that setFolderChooser() can replace it in place; while it is empty, slot_runImport() falls back
// to the Qt folder dialog.
CBrowserFrame::FFolderChooser& folderChooser()
{
    static CBrowserFrame::FFolderChooser s_fnChooser;
    return s_fnChooser;
}

// Every label text is its form's template filled: the template with its "%1" survives every change.
void fill(QLabel* pLabel, const QString& strText)
{
    pLabel->setText(g_labelOriginText(pLabel).arg(strText));
}

CCmdManager& bus()
{
    return CCmdManager::getInstance();
}
} // namespace

// Passing an empty function brings the Qt dialog back.
void CBrowserFrame::setFolderChooser(FFolderChooser fnChooser)
{
    folderChooser() = std::move(fnChooser);
}

void CBrowserFrame::_initStatusTexts()
{
    // Folder, album and tag names come from the disk and from users: a name that looks like markup (an
    // "<img src=...>" would even load a file) is shown as it is written.
    for (QLabel* pLabel : {m_pui->label_selectedCol_1, m_pui->label_selectedCol_2, m_pui->label_selectedCol_3})
        pLabel->setTextFormat(Qt::PlainText);
    // The selection line holds an escaped file name: always read as markup, so that "&amp;" shows as "&"
    // whether or not the name also holds a "<".
    m_pui->label_selectedItems->setTextFormat(Qt::RichText);
    g_labelOriginText(m_pui->label_ctx_help_list_top_panel);

    m_pHintRecheck = new QTimer(this);
    // Single shot: _slot_recheckHint() starts the timer again itself while it still has to wait,
    // so the checks end as soon as one of them returns without doing so.
    m_pHintRecheck->setSingleShot(true);
    m_pHintRecheck->setInterval(c_nHintRecheckMs);
    VERIFY(g_connect(m_pHintRecheck, SIGNAL(timeout()), this, SLOT(_slot_recheckHint())));
}

// Writes the number of hidden images into the hint above the list and asks for the hint to be
// shown. With 33 of 40 images shown, nHidden is 7. The callers make sure that the number is above
// zero.
void CBrowserFrame::_showHiddenHint(int nHidden)
{
    fill(m_pui->label_ctx_help_list_top_panel, QStringLiteral("%1 %2").arg(nHidden).arg(g_pluralForm(
                                                   nHidden, tr("изображений"), tr("изображение"), tr("изображения"))));
    m_pui->frame_ctxhlp_listfltr_top_panel->setHintNeeded(true);
}

// Timer slot for a load that was reported as incomplete. It gives up without restarting when the
// list has no scene, has moved on to another scene or has no meta folder, because the stored count
// would then describe something else. Otherwise it shows the count kept from the load once the
// folder is complete, or waits another interval.
void CBrowserFrame::_slot_recheckHint()
{
    LIST::CListScene* pScene = m_pui->graphicsView_ListImges_main->listScene();
    if (!pScene || pScene != m_pHintScene || pScene->metaFolder().isEmpty())
        return;
    if (pScene->metaFolder()->isComplete())
        _showHiddenHint(m_nHintHidden);
    else
        m_pHintRecheck->start();
}

// Called with the result of a load: nShown images pass the filter out of nTotal. It decides on the
// hint about hidden images first, then rebuilds the title and the status line from the folders
// that the list holds now.
void CBrowserFrame::slot_listItemsLoaded(int nShown, int nTotal, bool bComplete)
{
    // A check still pending from the previous load must not fire later and put its old count over
    // this result.
    m_pHintRecheck->stop();
    // The hint needs at least one visible image: 30 of 40 gives a hint of 10, while 0 of 40 and 40
    // of 40 give none and start no re-check either.
    if (nTotal > nShown && nShown > 0 && bComplete)
        _showHiddenHint(nTotal - nShown);
    else
    {
        m_pui->frame_ctxhlp_listfltr_top_panel->setHintNeeded(false);
        // A disk folder's load counts as complete only once its folder scan has passed, and the list
        // reports no more when that pass changes nothing: the frame looks again itself.
        if (nTotal > nShown && nShown > 0)
        {
            m_pHintScene = m_pui->graphicsView_ListImges_main->listScene();
            m_nHintHidden = nTotal - nShown;
            m_pHintRecheck->start();
        }
    }

    QString strTitle, strPrefix, strNames, strCount;
    const QList<FolderItemContainer> lstFolders = m_pui->graphicsView_ListImges_main->loadedFolders();
    // A list without folders holds search results, so the title is fixed and strNames stays empty,
    // which hides the names label further down.
    if (lstFolders.isEmpty())
    {
        strTitle = tr("Найденные изображения");
        strPrefix = tr("Найдено");
        _switchPanes(COvideraDB::DB_FOLDER_TYPES(9));
    }
    else
    {
        QStringList lstNames;
        // An empty handle still adds an empty name, so the names stay in line with the folder
        // count that picks singular or plural.
        for (const FolderItemContainer& folder : lstFolders)
            lstNames << (folder.isEmpty() ? QString() : folder.getIface()->displayName(false, false));
        const int nFolders = int(lstFolders.size());
        const FolderItemContainer& first = lstFolders.first();
        // The first folder's type chooses the wording for the whole list. An empty handle counts
        // as type 0, which ends in the default branch and leaves the prefix empty.
        const int nType = first.isEmpty() ? 0 : first.getIface()->type();
        // Favourites are a keyword folder with a fixed id and get their own wording when shown
        // alone. Together with other tags they fall under the ordinary tag wording.
        if (nFolders == 1 && nType == COvideraDB::FT_KEYWORDS && first.getIface()->id() == COvideraDB::FT_FAVORITES)
            strPrefix = tr("Помечено как");
        else
        {
            switch (nType)
            {
            case COvideraDB::FT_DESKTOP:
                strPrefix = g_pluralForm(nFolders, tr("В папках"), tr("В папке"), tr("В папках"));
                break;
            case COvideraDB::FT_EVENTS:
                strPrefix = g_pluralForm(nFolders, tr("В альбомах"), tr("В альбоме"), tr("В альбомах"));
                break;
            case COvideraDB::FT_CALENDAR:
                strPrefix = g_pluralForm(nFolders, tr("На датах"), tr("На дату"), tr("На датах"));
                break;
            case COvideraDB::FT_KEYWORDS:
                strPrefix = g_pluralForm(nFolders, tr("С метками"), tr("С меткой"), tr("С метками"));
                break;
            default:
                ASSERT(0);
                break;
            }
        }
        // The title joins the bare names, the status line quotes each one: two folders A and B
        // give A + B above and "A" + "B" below. The separator closes one quote and opens the next,
        // so only the outer two are added by hand.
        strTitle = lstNames.join(QStringLiteral(" + "));
        strNames = QLatin1Char('"') + lstNames.join(QStringLiteral("\" + \"")) + QLatin1Char('"');
    }
    // Without a prefix there is no sentence for the count to finish, so the count label is left
    // empty as well.
    if (!strPrefix.isEmpty())
        strCount =
            QStringLiteral("%1 %2").arg(nShown).arg(g_pluralForm(nShown, tr("имзелов"), tr("имзела"), tr("имзел")));
    // A single folder with an empty name would leave the title empty; a space takes its place.
    if (strTitle.isEmpty())
        strTitle = QStringLiteral(" ");

    fill(m_pui->label_colortoolpanel_opened_folder_names, strTitle);
    m_pui->label_selectedCol_2->setVisible(!strNames.isEmpty());
    fill(m_pui->label_selectedCol_1, strPrefix);
    fill(m_pui->label_selectedCol_2, strNames);
    fill(m_pui->label_selectedCol_3, strCount);
}

void CBrowserFrame::slot_listSelectionChanged()
{
    const QList<ImageItemContainer> lstSelected = m_pui->graphicsView_ListImges_main->selectedImages();
    // The deselect action and the tool buttons are bound to this flag.
    CSettings::getInstance().setValueEnabled(CSettings::SETTING_WND_BROWSER, QString::fromLatin1(c_szHasSelection),
                                             !lstSelected.isEmpty());
    QString strText, strSize;
    g_describeSelection(lstSelected, strText, strSize);
    // Written for an empty selection too, so the description of the previous one does not stay on
    // screen.
    fill(m_pui->label_selectedItems, strText);
    fill(m_pui->label_selectedItems_size, strSize);
}

// "Select all" follows the result: it is enabled when the list reports that it could select a
// first item, and disabled otherwise.
void CBrowserFrame::slot_SelectFirstItem()
{
    m_pui->action_selectAll->setEnabled(m_pui->graphicsView_ListImges_main->selectFirstItem());
}

// Asks for a folder, settles a conflict with the excluded folders and starts the import.
// Cancelling either the folder dialog or the question leaves the settings and the excluded list as
// they were.
void CBrowserFrame::slot_runImport()
{
    CSettings& store = CSettings::getInstance();
    // The dialog opens in the folder of the last import, else in the pictures folder, else at the
    // root.
    QString strStart = store.value(CSettings::SETTING_LAST_SCAN_FOLDER, QString()).toString();
    if (strStart.isEmpty())
        strStart = platform::shell::picturesPath(true);
    if (strStart.isEmpty())
        strStart = QStringLiteral("/");

    const QString strCaption = tr("Выберите папку для сканирования");
    const QString strAnswer =
        folderChooser() ? folderChooser()(this, strCaption, strStart)
                        : QFileDialog::getExistingDirectory(
                              this, strCaption, strStart, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty answer means that the dialog was cancelled.
    if (strAnswer.isEmpty())
        return;
    // The excluded folders are compared as whole strings, so the path is normalised first:
    // "/photos/" and "/photos/./" both become "/photos".
    const QString strFolder = QDir::cleanPath(strAnswer);

    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    std::stack<QString> stkExcluded;
    db.excludedFolders(stkExcluded);
    std::set<QString> setExcluded;
    // A stack can be read only by emptying it. The set allows the lookup and the removal below,
    // and folds duplicates into one entry.
    for (; !stkExcluded.empty(); stkExcluded.pop())
        setExcluded.insert(stkExcluded.top());
    if (setExcluded.count(strFolder) != 0)
    {
        const QMessageBox::StandardButton eAnswer = CCmdManager::askQuestion(
            this, tr("Импорт"),
            tr("Выбранная папка находится в списке директорий, для которых запрещено сканирование. Продолжение "
               "импорта из выбранной папки приведет к ее удалению из этого списка. Продолжить?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
        if (eAnswer != QMessageBox::Ok)
            return;
        // setExcludedFolders() takes a complete list, so all remaining folders are put back on a
        // new stack and only the chosen one is left out.
        setExcluded.erase(strFolder);
        std::stack<QString> stkRest;
        for (const QString& strPath : setExcluded)
            stkRest.push(strPath);
        db.setExcludedFolders(stkRest);
    }
    // Stored after the question, so a refused folder does not become the next starting point.
    store.setValue(CSettings::SETTING_LAST_SCAN_FOLDER, QString(), strFolder);

    // The request lives on this stack frame and is handed over by address: a pointer to it must
    // not be kept after runCommand() returns.
    SImportRequest request;
    request.nKind = 0;
    request.lstPaths << strFolder;
    bus().runCommand(QLM::CMD_SHOW_IMPORT, true, &request, false);
}

// Picks the importable paths out of dragged data, in the order of the drag. dragEnterEvent() needs
// only a yes or no and stops at the first hit, while dropEvent() collects them all; sharing the
// filter keeps the two answers alike. Null data, data without a URI list and the list's own
// thumbnails give an empty result.
QStringList CBrowserFrame::_droppedPaths(const QMimeData* pData, bool bFirstOnly)
{
    QStringList lstPaths;
    if (!pData || !pData->hasFormat(QString::fromLatin1(c_szUriList)) ||
        pData->hasFormat(QString::fromLatin1(c_szImageIndexes)))
        return lstPaths;
    const QList<QUrl> lstUrls = pData->urls();
    // The limit counts the addresses looked at, not those accepted: of 40 dropped addresses the
    // first 32 are examined, and if 5 of these are web links at most 27 paths come out.
    const int nLooked = std::min(int(lstUrls.size()), c_nMaxDropped);
    for (int i = 0; i < nLooked; ++i)
    {
        // Only files of this machine: a web or a network-share address is nothing to scan.
        const QUrl& url = lstUrls.at(i);
        if (!url.isLocalFile())
            continue;
        const QString strLocal = url.toLocalFile();
        if (strLocal.isEmpty())
            continue;
        const QString strPath = QDir::cleanPath(strLocal);
        const QFileInfo info(strPath);
        // Folders pass as they are, files only when the catalogue knows them as images. A path
        // that no longer exists is neither and is skipped.
        if (!info.isDir() && !(info.isFile() && COvideraDB::isImageFile(strPath)))
            continue;
        lstPaths << strPath;
        if (bFirstOnly)
            break;
    }
    return lstPaths;
}

void CBrowserFrame::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (!_droppedPaths(pEvent->mimeData(), true).isEmpty())
        pEvent->acceptProposedAction();
    else
        pEvent->ignore();
}

void CBrowserFrame::dropEvent(QDropEvent* pEvent)
{
    SImportRequest request;
    request.nKind = 0;
    // The paths are read again from the event; nothing is remembered from the drag's entry.
    request.lstPaths = _droppedPaths(pEvent->mimeData(), false);
    if (request.lstPaths.isEmpty())
        return;
    pEvent->acceptProposedAction();
    bus().runCommand(QLM::CMD_SHOW_IMPORT, true, &request, false);
}

// For commands that open a viewer. The list view decides which images go into the data, unlike
// _runWithSelection(), which sends exactly the selected ones.
void CBrowserFrame::_runWithViewerData(QLM::CMD_IDS eCmd)
{
    VIEWER::OPEN_DATA data;
    m_pui->graphicsView_ListImges_main->imagesForViewer(&data);
    if (!data.lstImages.isEmpty())
        bus().runCommand(eCmd, true, &data, false);
}

// The receiver gets a pointer to a QList of ImageItemContainer, so commands sent this way have to
// expect that type.
void CBrowserFrame::_runWithSelection(QLM::CMD_IDS eCmd)
{
    QList<ImageItemContainer> lstImages = selectedImages();
    if (!lstImages.isEmpty())
        bus().runCommand(eCmd, true, &lstImages, false);
}

// Both export buttons share one command and differ only in nKind: 0 for bImzel, 1 otherwise.
void CBrowserFrame::_exportSelection(bool bImzel)
{
    SServicesRequest request;
    request.lstImages = selectedImages();
    request.nKind = bImzel ? 0 : 1;
    if (!request.lstImages.isEmpty())
        bus().runCommand(QLM::CMD_TARVIK_SERVICES, true, &request, false);
}

// The names of these click slots follow the on_object_signal pattern that Qt uses to connect slots
// by name, so a slot and its button have to be renamed together.
void CBrowserFrame::on_toolButton_mainFrame_slideshow_clicked()
{
    _runWithViewerData(QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW);
}

void CBrowserFrame::on_toolButton_mainFrame_edit_clicked()
{
    _runWithViewerData(QLM::CMD_SWITCH_TO_FRAME_EDITOR);
}

void CBrowserFrame::on_toolButton_mainFrame_print_clicked()
{
    _runWithSelection(QLM::CMD_SHOW_PRINT);
}

void CBrowserFrame::on_toolButton_mainFrame_imzel_clicked()
{
    _exportSelection(true);
}

void CBrowserFrame::on_toolButton_mainFrame_pelto_clicked()
{
    _exportSelection(false);
}

// This button and the two rotate buttons go through the general slots below, so other triggers of
// those slots behave the same.
void CBrowserFrame::on_toolButton_mainFrame_kolvant_clicked()
{
    slot_kolvant();
}

void CBrowserFrame::on_toolButton_mainFrame_rotate_left_clicked()
{
    slot_rotateCCW();
}

void CBrowserFrame::on_toolButton_mainFrame_rotate_right_clicked()
{
    slot_rotateCW();
}

void CBrowserFrame::slot_kolvant()
{
    _runWithSelection(QLM::CMD_APPLY_KOLVANT);
}

void CBrowserFrame::slot_rotateCW()
{
    _runWithSelection(QLM::CMD_ROTATE_90);
}

// A quarter turn to the left is sent as 270 degrees, the counterpart of the 90 degrees that
// slot_rotateCW() sends.
void CBrowserFrame::slot_rotateCCW()
{
    _runWithSelection(QLM::CMD_ROTATE_270);
}

// Opens the album editor for the first loaded folder. The handle is tested before its id is read,
// since a list entry may be empty.
void CBrowserFrame::on_pushButton_More_clicked()
{
    const QList<FolderItemContainer> lstFolders = loadedFolders();
    if (lstFolders.isEmpty() || lstFolders.first().isEmpty())
        return;
    // Passed by address, so the variable must keep the exact width that the receiver reads, 64
    // bits unsigned.
    quint64 nAlbum = lstFolders.first().getIface()->id();
    bus().runCommand(QLM::CMD_EDIT_ALBUM, true, &nAlbum, false);
}
