#include "CPictureCommands.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>

#include <stack>

#include "Browser/Frame/CBrowserFrame.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CMainWindow.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "Gui/CAddTagsWindow.h"
#include "Gui/CDeleteProcessWindow.h"
#include "Image/CFIBitmap.h"
#include "Provider/CContentProvider.h"
#include "Browser/Trees/CTreeNavigator.h"
#include "Viewer/Frame/CFrame.h"
#include "platform/DesktopLaunch.h"
#include "platform/OpenWithDialog.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

namespace
{
using ImageList = QList<ImageItemContainer>;
using FolderList = QList<FolderItemContainer>;

CPictureCommands::FDialogRunner g_fnDialogRunner;
std::function<bool()> g_fnShiftHeld;
std::function<bool(const QString&, int)> g_fnWallpaper;

CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

template <class T> T* frame(QLM::FRAMEID eId)
{
    CFrameManager* pFrames = bus().frameManager();
    return pFrames ? pFrames->frame<T>(eId) : nullptr;
}

// The parent of the command's boxes and dialogs.
QWidget* currentFrame()
{
    return frame<QWidget>(QLM::FRAME_INVALID);
}

int runDialog(QDialog& dialog)
{
    return g_fnDialogRunner ? g_fnDialogRunner(dialog) : dialog.exec();
}

// The picture list of a command, null when there is none or it is empty.
const ImageList* imagesOf(void* pData)
{
    const auto* pList = static_cast<const ImageList*>(pData);
    return pList && !pList->isEmpty() ? pList : nullptr;
}

// The first picture's full path; empty for an empty handle.
QString firstPath(const ImageList& lstImages)
{
    const ImageItemContainer& first = lstImages.first();
    return first.isEmpty() ? QString() : first.getIface()->name(true);
}

// One test of a favourite mark everywhere: "0", like an empty text, is no mark.
bool isMarked(const QString& strRating)
{
    return !strRating.isEmpty() && strRating != QLatin1String("0");
}

QString wallpaperFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Tarvik/wallpaper"));
}
} // namespace

void CPictureCommands::setDialogRunner(FDialogRunner fnRunner)
{
    g_fnDialogRunner = std::move(fnRunner);
}

void CPictureCommands::setShiftTest(std::function<bool()> fnShiftHeld)
{
    g_fnShiftHeld = std::move(fnShiftHeld);
}

void CPictureCommands::setWallpaperSetter(std::function<bool(const QString&, int)> fnSetter)
{
    g_fnWallpaper = std::move(fnSetter);
}

void CPictureCommands::install()
{
    CCmdManager& manager = bus();
    manager.setCommandHandler(QLM::CMD_TOGGLE_FAVOURITE, [](bool, void* p) { return toggleFavourite(p); });
    manager.setCommandHandler(QLM::CMD_ADD_TAGS, [](bool, void* p) { return addTags(p); });
    manager.setCommandHandler(QLM::CMD_UNDO_ALL, [](bool, void* p) { return undoAll(p); });
    manager.setCommandHandler(QLM::CMD_OPEN_DEFAULT, [](bool, void* p) { return openDefault(p); });
    manager.setCommandHandler(QLM::CMD_OPEN_WITH, [](bool, void* p) { return openWith(p); });
    manager.setCommandHandler(QLM::CMD_SHOW_IN_EXPLORER, [](bool, void* p) { return showInFileManager(p); });
    manager.setCommandHandler(QLM::CMD_CREATE_ALBUM, [](bool, void* p) { return createAlbum(p); });
    manager.setCommandHandler(QLM::CMD_EDIT_ALBUM, [](bool, void* p) { return editAlbum(p); });
    manager.setCommandHandler(QLM::CMD_SET_WALLPAPER, [](bool, void* p) { return setWallpaper(p); });
    manager.setCommandHandler(QLM::CMD_DELETE_IMAGES, [](bool b, void* p) { return deleteImages(b, p); });
    for (const QLM::CMD_IDS eCmd : {QLM::CMD_ROTATE_90, QLM::CMD_ROTATE_270, QLM::CMD_APPLY_KOLVANT})
        manager.setCommandHandler(eCmd, [eCmd](bool, void* p) { return filterMany(eCmd, p); });
    manager.setCommandHandler(QLM::CMD_DELETE_FOLDERS, [](bool, void* p) { return deleteFolders(p); });
}

// 20: a selection with one picture not yet a favourite becomes all favourites, an all-favourite one loses
// its marks; bChecked is not read.
int CPictureCommands::toggleFavourite(void* pData)
{
    if (!pData)
    {
        ASSERT(pData);
        return 0;
    }
    const ImageList lstImages = bus()._filterExistingImages(*static_cast<const ImageList*>(pData));
    if (lstImages.isEmpty())
        return 0;
    bool bMark = false;
    for (const ImageItemContainer& image : lstImages)
    {
        if (!image.isEmpty() && !isMarked(image.getIface()->metadata(QLM::MF_RATING)))
        {
            bMark = true;
            break;
        }
    }
    for (const ImageItemContainer& image : lstImages)
    {
        if (image.isEmpty())
            continue;
        CImageItem* pImage = image.getIface();
        pImage->setMetadata(QLM::MF_RATING, bMark ? QStringLiteral("1") : QString(), bMark ? 1 : 0);
        pImage->invalidate();
    }
    provider().notifyFolder(COvideraDB::FT_KEYWORDS);
    provider().notifyFolder(COvideraDB::FT_FAVORITES);
    return 0;
}

// 21: the tags typed in the dialog are added to every picture; none is taken away.
int CPictureCommands::addTags(void* pData)
{
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    const ImageList* pImages = imagesOf(pData);
    if (!pImages)
        return 0;
    CAddTagsWindow dialog(pParent);
    if (runDialog(dialog) != 2)
        return 0;
    const QStringList lstTags = dialog.tags();
    if (lstTags.isEmpty())
        return 0;
    // The catalogue at once, the files by the keyword writer (with its progress window for many).
    QList<quint64> lstIds;
    for (const ImageItemContainer& image : *pImages)
    {
        if (!image.isEmpty())
            lstIds << image->id();
    }
    provider().addKeywords(lstIds, lstTags);
    return 0;
}

// 22: every picture goes back to its kept unedited copy, after one question, and only when one was edited.
int CPictureCommands::undoAll(void* pData)
{
    const ImageList* pImages = imagesOf(pData);
    if (!pImages)
        return 0;
    bool bModified = false;
    for (const ImageItemContainer& image : *pImages)
    {
        if (!image.isEmpty() && image.getIface()->isModified())
        {
            bModified = true;
            break;
        }
    }
    if (!bModified)
        return 0;
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    if (CCmdManager::askQuestion(pParent, QStringLiteral("Внимание!"),
                                 QStringLiteral("Вы уверены в том, что хотите отменить все изменения?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return 0;
    for (const ImageItemContainer& image : *pImages)
    {
        if (!image.isEmpty())
            image.getIface()->undoAll();
    }
    return 0;
}

// 23: the desktop's handler of the type opens the first picture.
int CPictureCommands::openDefault(void* pData)
{
    const ImageList* pImages = imagesOf(pData);
    if (pImages)
        platform::openWithDefaultHandler(firstPath(*pImages));
    return 0;
}

// 24: the first picture in a program the user picks among those that handle its type.
int CPictureCommands::openWith(void* pData)
{
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    const ImageList* pImages = imagesOf(pData);
    if (pImages)
        COpenWithDialog::openWith(pParent, firstPath(*pImages));
    return 0;
}

// 25: the file manager shows the first picture selected in its folder.
int CPictureCommands::showInFileManager(void* pData)
{
    const ImageList* pImages = imagesOf(pData);
    if (pImages)
        platform::showInFileManager(firstPath(*pImages));
    return 0;
}

// 27: a new album of the pictures, which may be none, through the album dialog.
int CPictureCommands::createAlbum(void* pData)
{
    const auto* pImages = static_cast<const ImageList*>(pData);
    if (!pImages)
        return 0;
    QList<quint64> lstIds;
    for (const ImageItemContainer& image : *pImages)
    {
        if (!image.isEmpty())
            lstIds << image.getIface()->id();
    }
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    provider().createAlbum(lstIds, pParent);
    return 0;
}

// 28: the album's name, place, date and tags from the album dialog; the browser then shows the album.
int CPictureCommands::editAlbum(void* pData)
{
    if (!pData)
    {
        ASSERT(pData);
        return 0;
    }
    const quint64 nAlbumId = *static_cast<const quint64*>(pData);
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    const std::unique_ptr<IImportSettingsWindow> pDialog = provider().albumEditDialog(nAlbumId, pParent);
    if (!pDialog)
    {
        ASSERT(pDialog);
        return 0;
    }
    if (pDialog->exec() != IImportSettingsWindow::c_nAccepted)
        return 0;
    IProviderCatalog& catalog = provider().catalog();
    const QString strName = pDialog->albumName();
    if (!strName.isEmpty())
        catalog.setName(nAlbumId, COvideraDB::DBI_FOLDER, strName);
    catalog.setEventPlace(nAlbumId, pDialog->place());
    const qint64 nDate = pDialog->date();
    // The event date: a FILETIME as decimal text, the number itself as the sort value.
    catalog.setMetadataW(nAlbumId, COvideraDB::DBI_FOLDER, QLM::MF_CREATED, QString::number(nDate), quint64(nDate));
    provider().notifyFolder(nAlbumId);
    provider().notifyFolder(COvideraDB::FT_EVENTS);

    const QStringList lstTags = pDialog->tags();
    if (!lstTags.isEmpty())
    {
        std::stack<quint64> stackFolders;
        stackFolders.push(nAlbumId);
        std::stack<quint64> stackImages;
        catalog.images(stackFolders, stackImages, QLM::SORT_BY_NAME, nullptr, nullptr, false);
        QList<quint64> lstIds;
        for (; !stackImages.empty(); stackImages.pop())
            lstIds << stackImages.top();
        provider().addKeywords(lstIds, lstTags);
    }

    SSelectFolderData select;
    select.folder = provider().folderItem(nAlbumId, provider().rootFolders(COvideraDB::FT_EVENTS));
    bus().runCommand(QLM::CMD_SELECT_FOLDER, true, &select, false);
    return 0;
}

// 31: the one picture of the list, saved as a JPEG of our own, becomes the centred desktop background.
int CPictureCommands::setWallpaper(void* pData)
{
    const auto* pImages = static_cast<const ImageList*>(pData);
    if (!pImages || pImages->size() != 1 || pImages->first().isEmpty())
        return 0;
    const QString strFolder = wallpaperFolder();
    QDir().mkpath(strFolder);
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap, false);
    if (bitmap->loadImage(pImages->first().getIface()->name(true), QSize(), true) != QLM::REZ_OK)
        return 0;
    const QString strTarget = strFolder + QStringLiteral("/wallpaper.jpg");
    QFile::remove(strTarget);
    if (bitmap->saveImage(strTarget, FIF_JPEG) != QLM::REZ_OK)
        return 0;
    if (g_fnWallpaper)
        g_fnWallpaper(strTarget, 1);
    else
        g_setWallpaper(strTarget, 1);
    return 0;
}

// 32: after the confirmation, the pictures leave the albums or tags shown, or the disk. From the viewer
// without a browser only the disk is possible: the viewer does not know which album or tag it showed.
int CPictureCommands::deleteImages(bool bChecked, void* pData)
{
    CBrowserFrame* pBrowser = frame<CBrowserFrame>(QLM::FRAME_BROWSER);
    VIEWER::CFrame* pViewer = frame<VIEWER::CFrame>(QLM::FRAME_VIEWER);
    QString strName;
    int nFolderCount = 1;
    int nKind = -1; // no kind known: the disk wording
    if (pBrowser)
    {
        FolderList lstFolders = pBrowser->loadedFolders();
        if (lstFolders.isEmpty())
            lstFolders << provider().rootFolders(COvideraDB::FT_DESKTOP);
        for (const FolderItemContainer& folder : lstFolders)
        {
            // Deleting from favourites takes the marks away and nothing else.
            if (!folder.isEmpty() && folder.getIface()->id() == COvideraDB::FT_FAVORITES)
                return bus().runCommand(QLM::CMD_TOGGLE_FAVOURITE, false, pData, false);
        }
        if (bChecked && !lstFolders.first().isEmpty())
        {
            nKind = lstFolders.first()->type();
            nFolderCount = int(lstFolders.size());
            strName = lstFolders.first()->displayName(false, false);
        }
    }
    if (!bChecked)
    {
        if (!pViewer)
            return 0;
        nKind = pViewer->folderType();
        strName = pViewer->folderNames();
        if (nKind == COvideraDB::FT_FAVORITES)
            return bus().runCommand(QLM::CMD_TOGGLE_FAVOURITE, false, pData, false);
    }
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    const ImageList* pImages = imagesOf(pData);
    if (!pImages)
        return 0;
    // Delete moves the files to the trash, Shift+Delete removes them for good.
    const bool bRecycle =
        !(g_fnShiftHeld ? g_fnShiftHeld() : QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    if (CCmdManager::askDeleteConfirmation(pParent, nKind, int(pImages->size()), nFolderCount, &strName) !=
        QMessageBox::Yes)
        return 0;

    ImageList lstImages = *pImages;
    auto run = [&](FolderList& lstFolders)
    {
        if (lstImages.size() >= c_nWindowedImages)
        {
            CDeleteProcessWindow window(lstFolders, lstImages, bRecycle, CDeleteProcess::DELETE_IMAGES, pParent);
            runDialog(window);
        }
        else
        {
            CDeleteProcess process(lstFolders, lstImages, bRecycle, CDeleteProcess::DELETE_IMAGES);
            process.execute();
        }
    };
    if (pBrowser)
    {
        pBrowser->selectNeighbourItem();
        FolderList lstFolders = pBrowser->loadedFolders();
        const bool bNoFolders = lstFolders.isEmpty();
        if (bNoFolders)
            lstFolders << provider().rootFolders(COvideraDB::FT_DESKTOP);
        run(lstFolders);
        bus().runCommand(QLM::CMD_VALIDATE_HISTORY, true, nullptr, false);
        const int nFirstKind = lstFolders.first().isEmpty() ? 0 : lstFolders.first()->type();
        if (nFirstKind == COvideraDB::FT_CALENDAR || nFirstKind == COvideraDB::FT_DESKTOP)
        {
            CTreeNavigator* pCalendar = pBrowser->tree(COvideraDB::FT_CALENDAR);
            if (pCalendar)
                pCalendar->refresh();
        }
        if (bNoFolders)
            pBrowser->updateListMetaFolder();
        return 0;
    }
    if (!pViewer)
        return 0;
    if (nKind == COvideraDB::FT_EVENTS || nKind == COvideraDB::FT_KEYWORDS)
    {
        ASSERT(!"an album or tag removal from the viewer without the browser's folders");
        return 0;
    }
    FolderList lstDisk{provider().rootFolders(COvideraDB::FT_DESKTOP)};
    run(lstDisk);
    return 0;
}

// 34, 35, 36: the lossless turn by 90 or 270 degrees or the automatic fix on the current frame's selected
// pictures; a list of several is confirmed first.
int CPictureCommands::filterMany(int nCmd, void* pData)
{
    const ImageList* pImages = imagesOf(pData);
    if (!pImages)
        return 0;
    QWidget* pParent = currentFrame();
    auto* pFrame = qobject_cast<CMainWindow*>(pParent);
    if (!pFrame)
    {
        ASSERT(pFrame);
        return 0;
    }
    if (pImages->size() > 1)
    {
        const QString strText =
            nCmd == QLM::CMD_APPLY_KOLVANT
                ? QStringLiteral("Вы уверены, что хотите применить фильтр \"колвант\" к нескольким изображениям?")
                : QStringLiteral("Вы уверены, что хотите применить поворот к нескольким изображениям?");
        if (CCmdManager::askQuestion(pParent, QStringLiteral("Внимание!"), strText, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::NoButton) != QMessageBox::Yes)
            return 0;
    }
    const QLM::CMD_IDS eFilter = nCmd == QLM::CMD_ROTATE_90    ? QLM::CMD_IDS(1029)
                                 : nCmd == QLM::CMD_ROTATE_270 ? QLM::CMD_IDS(1030)
                                                               : QLM::CMD_IDS(1001);
    bus().runCommand(eFilter, true, pFrame, false);
    return 0;
}

// 37: the folders leave the catalogue with their descendants; the pictures stay, their files untouched.
int CPictureCommands::deleteFolders(void* pData)
{
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    auto* pFolders = static_cast<FolderList*>(pData);
    if (!pFolders || pFolders->isEmpty())
        return 0;
    std::stack<quint64> stackFolders;
    for (const FolderItemContainer& folder : *pFolders)
    {
        if (!folder.isEmpty())
            stackFolders.push(folder.getIface()->id());
    }
    std::stack<quint64> stackImages;
    if (!stackFolders.empty())
        provider().catalog().images(stackFolders, stackImages, QLM::SORT_BY_NAME, nullptr, nullptr, true);
    FolderList lstFolders = *pFolders;
    ImageList lstNoImages;
    if (int(stackImages.size()) >= c_nWindowedFolderImages)
    {
        CDeleteProcessWindow window(lstFolders, lstNoImages, false, CDeleteProcess::DELETE_FOLDERS, pParent);
        runDialog(window);
    }
    else
    {
        CDeleteProcess process(lstFolders, lstNoImages, false, CDeleteProcess::DELETE_FOLDERS);
        process.execute();
    }
    return 0;
}
