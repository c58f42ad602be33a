#include "FrameCommands.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QString>

#include <future>

#include "Browser/Frame/CBrowserFrame.h"
#include "Browser/Settings/CPropertiesFrame.h"
#include "Browser/Settings/CRenameWindow.h"
#include "Browser/Settings/CSettingsFrame.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CMainWindow.h"
#include "CTrayIcon.h"
#include "CmdRequests.h"
#include "Editor/Frame/CFrame.h"
#include "Gui/CWelcomeWindow.h"
#include "Items/CMetaFolder.h"
#include "Monitoring/CMonitoring.h"
#include "Print/CFrame.h"
#include "Provider/CContentProvider.h"
#include "SlideShow/CFrame.h"
#include "Viewer/Frame/CFrame.h"
#include "tools/CLogger.h"
#include "tools/TIfaceContainer.h"
#include "tools/TPointerToIface.h"

namespace
{
SFrameCommandHooks& hooks()
{
    static SFrameCommandHooks s_hooks;
    return s_hooks;
}

int runDialog(QDialog& dialog)
{
    // As exec() would make it, also for a runner that does not call it.
    if (dialog.windowModality() == Qt::NonModal)
        dialog.setWindowModality(Qt::ApplicationModal);
    if (hooks().fnRunDialog)
        return hooks().fnRunDialog(dialog);
    return dialog.exec();
}

CCmdManager& commands()
{
    return CCmdManager::getInstance();
}

bool activate(QLM::FRAMEID eId, bool bShow)
{
    CFrameManager* pFrames = commands().frameManager();
    return pFrames && pFrames->activate(eId, bShow);
}

// The open frame of that number as a T (0: the current frame).
template <class T> T* frame(QLM::FRAMEID eId)
{
    CFrameManager* pFrames = commands().frameManager();
    return pFrames ? pFrames->frame<T>(eId) : nullptr;
}

CBrowserFrame* browser()
{
    return frame<CBrowserFrame>(QLM::FRAME_BROWSER);
}

// The folder that holds the path; for a folder path its parent; "/" for what lies directly under it.
QString containingFolder(const QString& strPath)
{
    return QFileInfo(strPath).dir().absolutePath();
}

// 1: the browser; a picture selected in its folder, or (no data) the folder shown last.
int switchToBrowser(bool, void* pData)
{
    LOG(2, "QLM::CMD_SWITCH_TO_FRAME_BROWSER");
    activate(QLM::FRAME_BROWSER, true);
    CBrowserFrame* pBrowser = browser();
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    const auto* pImage = static_cast<const ImageItemContainer*>(pData);
    if (!pImage)
        pBrowser->restorePreviousState();
    else if (!pImage->isEmpty())
        pBrowser->selectImage(*pImage);
    return 0;
}

// 2: back to the browser on a viewer request's meta folder and current picture.
int switchToBrowserMetaFolder(bool, void* pData)
{
    LOG(2, "QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER");
    const auto* pRequest = static_cast<const VIEWER::OPEN_DATA*>(pData);
    if (!pRequest)
    {
        ASSERT(pRequest);
        return 0;
    }
    activate(QLM::FRAME_BROWSER, true);
    CBrowserFrame* pBrowser = browser();
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    const int nIndex = pRequest->nCurrent;
    const bool bInList = nIndex >= 0 && nIndex < pRequest->lstImages.size();
    if (!bInList)
    {
        ASSERT(bInList);
        return 0;
    }
    pBrowser->selectImageMeta(pRequest->flMetaBack, pRequest->lstImages.at(nIndex));
    return 0;
}

// 3: the browser on the catalogue folder that holds the path; the browser's answer.
int switchToBrowserByFolderName(bool, void* pData)
{
    LOG(2, "QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME");
    const auto* pPath = static_cast<const QString*>(pData);
    if (!pPath)
    {
        ASSERT(pPath);
        return 0;
    }
    const QList<FolderItemContainer> lstChain =
        CContentProvider::getInstance().chainToFolderByPath(containingFolder(*pPath));
    if (lstChain.isEmpty())
    {
        ASSERT(!lstChain.isEmpty());
        return 0;
    }
    activate(QLM::FRAME_BROWSER, true);
    CBrowserFrame* pBrowser = browser();
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    return pBrowser->selectFolder(lstChain.last(), false) ? 1 : 0;
}

// 4, 6, 7: the request keeps only the pictures whose files exist and a current index among them (the
// caller's record is rewritten); fnBefore sees it before the frame is made; then the frame of that number
// opens on it.
template <class TFrame, class FLoad, class FBefore>
int openRequest(const char* szName, QLM::FRAMEID eFrame, void* pData, FLoad fnLoad, FBefore fnBefore)
{
    LOG(2, "%s", szName);
    auto* pRequest = static_cast<VIEWER::OPEN_DATA*>(pData);
    if (!pRequest)
    {
        ASSERT(pRequest);
        return 0;
    }
    pRequest->lstImages = commands()._filterExistingImages(pRequest->lstImages);
    if (pRequest->lstImages.isEmpty())
        return 0;
    pRequest->nCurrent = qBound(0, pRequest->nCurrent, int(pRequest->lstImages.size()) - 1);
    fnBefore(pRequest);
    activate(eFrame, true);
    TFrame* pFrame = frame<TFrame>(QLM::FRAME_INVALID);
    if (!pFrame)
    {
        ASSERT(pFrame);
        return 0;
    }
    return fnLoad(pFrame, pRequest);
}

template <class TFrame, class FLoad> int openRequest(const char* szName, QLM::FRAMEID eFrame, void* pData, FLoad fnLoad)
{
    return openRequest<TFrame>(szName, eFrame, pData, fnLoad, [](const VIEWER::OPEN_DATA*) {});
}

int switchToViewer(bool, void* pData)
{
    return openRequest<VIEWER::CFrame>("QLM::CMD_SWITCH_TO_FRAME_VIEWER", QLM::FRAME_VIEWER, pData,
                                       [](VIEWER::CFrame* pViewer, const VIEWER::OPEN_DATA* pRequest)
                                       { return pViewer->loadImages(pRequest) ? 1 : 0; });
}

int switchToEditor(bool, void* pData)
{
    // The shown picture's decode starts before the window is built; an editor already open fits the
    // picture to its own view at once.
    std::future<ImageItemContainer> ahead;
    return openRequest<EDITOR::CFrame>(
        "QLM::CMD_SWITCH_TO_FRAME_EDITOR", QLM::FRAME_EDITOR, pData,
        [&ahead](EDITOR::CFrame* pEditor, const VIEWER::OPEN_DATA* pRequest)
        {
            pEditor->adoptDecodeAhead(std::move(ahead));
            pEditor->loadImages(pRequest);
            return 0;
        },
        [&ahead](const VIEWER::OPEN_DATA* pRequest)
        {
            if (!frame<EDITOR::CFrame>(QLM::FRAME_EDITOR))
                ahead = EDITOR::CFrame::decodeAhead(pRequest->lstImages.at(pRequest->nCurrent));
        });
}

int switchToSlideShow(bool, void* pData)
{
    return openRequest<SLIDESHOW::CFrame>("QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW", QLM::FRAME_SLIDESHOW, pData,
                                          [](SLIDESHOW::CFrame* pShow, const VIEWER::OPEN_DATA* pRequest)
                                          {
                                              pShow->loadImages(pRequest);
                                              return 0;
                                          });
}

// 5: the viewer on a catalogued picture file within its folder (a path given at start-up or by a second
// start); 0 when the path names no picture, so that the caller can try the folder instead.
int switchToViewerByFileName(bool, void* pData)
{
    const auto* pPath = static_cast<const QString*>(pData);
    if (!pPath)
    {
        ASSERT(pPath);
        return 0;
    }
    CContentProvider& provider = CContentProvider::getInstance();
    const QList<ImageItemContainer> lstImages = provider.imageItemsByPath(*pPath, 0);
    if (lstImages.isEmpty())
        return 0;
    const QList<FolderItemContainer> lstChain = provider.chainToFolderByPath(containingFolder(*pPath));
    if (lstChain.isEmpty())
    {
        ASSERT(!lstChain.isEmpty());
        return 0;
    }
    VIEWER::OPEN_DATA request;
    request.lstImages = lstImages;
    request.nCurrent = 0;
    SMetaFolderData data;
    data.lstFolders << lstChain.last();
    request.flMetaBack = MetaFolderContainer(new CMetaFolder(data), false);

    // The exact name first: "a.jpg" and "A.jpg" may share a folder here. A name equal but for case is
    // taken only when none is exact (the last such wins).
    const QString strWanted = QDir::cleanPath(QFileInfo(*pPath).absoluteFilePath());
    int nExact = -1;
    int nFolded = -1;
    for (int i = 0; i < lstImages.size(); ++i)
    {
        const QString strName = QDir::cleanPath(lstImages[i].getIface()->name(true));
        if (strName == strWanted)
            nExact = i;
        else if (strName.compare(strWanted, Qt::CaseInsensitive) == 0)
            nFolded = i;
    }
    if (nExact >= 0)
        request.nCurrent = nExact;
    else if (nFolded >= 0)
        request.nCurrent = nFolded;
    request.bSkipWndRestore = true;
    const bool bViewerWasOpen = frame<VIEWER::CFrame>(QLM::FRAME_VIEWER) != nullptr;
    const int nShown = commands().runCommand(QLM::CMD_SWITCH_TO_FRAME_VIEWER, true, &request, false);
    // A viewer opened for this picture that could not show it would stay behind as an empty window, in
    // front of the folder the caller shows instead, and keep the program running after its last real window
    // closed: it goes again. A viewer that was already open keeps what it shows.
    if (nShown == 0 && !bViewerWasOpen)
        if (VIEWER::CFrame* pViewer = frame<VIEWER::CFrame>(QLM::FRAME_VIEWER))
            pViewer->close();
    return nShown;
}

// 9: the welcome window over the browser; 2 starts an import, 3 the search of the disks.
int showWelcome(bool, void*)
{
    activate(QLM::FRAME_BROWSER, true);
    CBrowserFrame* pBrowser = frame<CBrowserFrame>(QLM::FRAME_INVALID);
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    int nResult = 0;
    {
        CWelcomeWindow welcome(pBrowser);
        nResult = runDialog(welcome);
    }
    if (nResult == 2)
        pBrowser->slot_runImport();
    else if (nResult == 3)
    {
        if (hooks().fnScannerHint)
            hooks().fnScannerHint();
        else
            CTrayIcon::getInstance().showScannerHint();
        if (hooks().fnToggleScanner)
            hooks().fnToggleScanner();
        else
            CMonitoring::getInstance().toggleScanner();
    }
    return 0;
}

// 11: the print frame with the pictures; shown even when there are none.
int showPrint(bool, void* pData)
{
    TIME_CALC(QStringLiteral("command QLM::CMD_SHOW_PRINT"));
    activate(QLM::FRAME_PRINTER, true);
    const auto* pImages = static_cast<const QList<ImageItemContainer>*>(pData);
    const bool bPictures = pImages && !pImages->isEmpty();
    if (!bPictures)
    {
        ASSERT(bPictures);
        return 0;
    }
    PRINT::CFrame* pPrint = frame<PRINT::CFrame>(QLM::FRAME_PRINTER);
    if (!pPrint)
    {
        ASSERT(pPrint);
        return 0;
    }
    pPrint->loadImages(*pImages);
    return 0;
}

// 13: the settings dialog over the current frame.
int showSettings(bool bChecked, void*)
{
    QWidget* pParent = frame<QWidget>(QLM::FRAME_INVALID);
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    CSettingsFrame dialog(pParent, bChecked);
    runDialog(dialog);
    return 0;
}

// 16: the text of the browser's tag filter, when there is a browser.
int tagFilterText(bool, void* pData)
{
    auto* pText = static_cast<QString*>(pData);
    CBrowserFrame* pBrowser = browser();
    if (pBrowser && pText)
        *pText = pBrowser->tagFilterText();
    return 0;
}

// 18: the browser's history drops steps whose folders went.
int validateHistory(bool, void*)
{
    if (CBrowserFrame* pBrowser = browser())
        pBrowser->forceHistoryValidate();
    return 0;
}

// 19: the folders shown in the browser's list are read again; the browser is not made current.
int refreshList(bool, void*)
{
    activate(QLM::FRAME_BROWSER, false);
    CBrowserFrame* pBrowser = browser();
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    pBrowser->refreshLoadedFolders();
    return 0;
}

// 26: the properties dialog of the pictures over the current frame.
int showProperties(bool, void* pData)
{
    auto* pImages = static_cast<QList<ImageItemContainer>*>(pData);
    if (!pImages || pImages->isEmpty())
        return 0;
    QWidget* pParent = frame<QWidget>(QLM::FRAME_INVALID);
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    CPropertiesFrame dialog(pImages, pParent);
    runDialog(dialog);
    return 0;
}

// 29: the current frame's keyboard actions on or off, while a text field has the focus.
int enableActions(bool bChecked, void*)
{
    CMainWindow* pFrame = frame<CMainWindow>(QLM::FRAME_INVALID);
    if (!pFrame)
    {
        ASSERT(pFrame);
        return 0;
    }
    pFrame->enableActions(bChecked);
    return 0;
}

// 33: the rename dialog of a folder over the browser.
int renameFolder(bool, void* pData)
{
    const auto* pFolder = static_cast<const FolderItemContainer*>(pData);
    if (!pFolder)
    {
        ASSERT(pFolder);
        return 0;
    }
    activate(QLM::FRAME_BROWSER, false);
    CBrowserFrame* pBrowser = browser();
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    CRenameWindow dialog(*pFolder, pBrowser);
    runDialog(dialog);
    return 0;
}

// 38: whether at most one frame is open.
int isLastFrame(bool, void* pData)
{
    auto* pbLast = static_cast<bool*>(pData);
    if (!pbLast)
    {
        ASSERT(pbLast);
        return 0;
    }
    CFrameManager* pFrames = commands().frameManager();
    *pbLast = !pFrames || pFrames->count() < 2;
    return 0;
}

// 2002: the tag in the browser; the posted name is freed on every path.
int selectKeyword(bool, void* pData)
{
    auto* pName = static_cast<QString*>(pData);
    if (!pName)
    {
        ASSERT(pName);
        return 0;
    }
    const TIfaceContainer<IAbstract> owner(new TPointerToIface<QString>(pName, false), false);
    CBrowserFrame* pBrowser = browser();
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    pBrowser->selectKeyword(*pName);
    return 0;
}

// 2003: a folder in the browser, and pictures in it once they are loaded.
int selectFolder(bool, void* pData)
{
    const auto* pRequest = static_cast<const SSelectFolderData*>(pData);
    const bool bFolder = pRequest && !pRequest->folder.isEmpty();
    if (!bFolder)
    {
        ASSERT(bFolder);
        return 0;
    }
    activate(QLM::FRAME_BROWSER, false);
    CBrowserFrame* pBrowser = browser();
    if (!pBrowser)
    {
        ASSERT(pBrowser);
        return 0;
    }
    pBrowser->selectFolder(pRequest->folder, pRequest->bStartEditor);
    if (!pRequest->setImages.isEmpty())
        pBrowser->autoselectImages(pRequest->setImages);
    return 0;
}
} // namespace

void g_setFrameCommandHooks(SFrameCommandHooks hooksNew)
{
    hooks() = std::move(hooksNew);
}

void g_installFrameCommands()
{
    CCmdManager& manager = commands();
    manager.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_BROWSER, switchToBrowser);
    manager.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, switchToBrowserMetaFolder);
    manager.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME, switchToBrowserByFolderName);
    manager.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_VIEWER, switchToViewer);
    manager.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, switchToViewerByFileName);
    manager.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_EDITOR, switchToEditor);
    manager.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW, switchToSlideShow);
    manager.setCommandHandler(QLM::CMD_SHOW_WELCOME, showWelcome);
    manager.setCommandHandler(QLM::CMD_SHOW_PRINT, showPrint);
    manager.setCommandHandler(QLM::CMD_SHOW_SETTINGS, showSettings);
    manager.setCommandHandler(QLM::CMD_GET_TAG_FILTER_TEXT, tagFilterText);
    manager.setCommandHandler(QLM::CMD_VALIDATE_HISTORY, validateHistory);
    manager.setCommandHandler(QLM::CMD_REFRESH_LIST, refreshList);
    manager.setCommandHandler(QLM::CMD_SHOW_PROPERTIES, showProperties);
    manager.setCommandHandler(QLM::CMD_ENABLE_ACTIONS, enableActions);
    manager.setCommandHandler(QLM::CMD_RENAME_FOLDER, renameFolder);
    manager.setCommandHandler(QLM::CMD_IS_LAST_FRAME, isLastFrame);
    manager.setCommandHandler(QLM::CMD_SELECT_KEYWORD, selectKeyword);
    manager.setCommandHandler(QLM::CMD_SELECT_FOLDER, selectFolder);
}
