/*
 * Runs five commands of the command bus, each in a free function that takes a flag and an untyped
 * pointer. A handler checks its preconditions, then opens a window or starts a scan or a service
 * process; import windows and uploads report back later through signals to the command manager's
 * slots. The manager also keeps the import and upload flags by which a second run is refused. An
 * arriving drive or device becomes a new request that goes back through the bus to the import
 * command.
 */
#include "ImportCommands.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSslSocket>

#include <memory>
#include <set>
#include <stack>

#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CImportImages.h"
#include "CImportProcessWindow.h"
#include "CScanDeviceWindow.h"
#include "CTarvikImzelLauncher.h"
#include "CTarvikImzelProcess.h"
#include "CTrayIcon.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "DeviceImport.h"
#include "Monitoring/CMonitoring.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
// Storage row 7: what a drive's arrival does (0 import from its root, 1 ask for a folder on it, 2 nothing).
const qint64 c_nDriveArrivalRow = 7;

SImportCommandHooks& hooks()
{
    static SImportCommandHooks s_hooks;
    return s_hooks;
}

CCmdManager& manager()
{
    return CCmdManager::getInstance();
}

// Null without a frame manager or a current frame. The upload, the drop import and the folder
// choices stop on null; showImport goes on, because start-up can run it before a frame is shown.
QWidget* currentFrame()
{
    CFrameManager* pFrames = manager().frameManager();
    return pFrames ? pFrames->frame<QWidget>() : nullptr;
}

QString chooseFolder(QWidget* pParent, const QString& strTitle, const QString& strStart)
{
    if (hooks().fnChooseFolder)
        return hooks().fnChooseFolder(pParent, strTitle, strStart);
    return QFileDialog::getExistingDirectory(pParent, strTitle, strStart,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

void startScan(const QString& strPath)
{
    if (hooks().fnStartScan)
        hooks().fnStartScan(strPath);
    else
        CMonitoring::getInstance().startScan(strPath);
}

int askBox(QMessageBox::Icon eIcon, QWidget* pParent, const QString& strTitle, const QString& strText,
           QMessageBox::StandardButtons buttons)
{
    QMessageBox box(eIcon, strTitle, strText, buttons, pParent);
    return CCmdManager::runBox(box);
}

// 8: pData is a SImportRequest. 1 means an import is on screen (start-up reads it).
int showImport(bool, void* pData)
{
    QWidget* pParent = currentFrame();
    // The refusal needs a frame to stand over: with none current, the request goes on whatever the
    // flag says.
    if (manager().isImportActive() && pParent)
    {
        askBox(QMessageBox::Information, pParent, QStringLiteral("Информация"),
               QStringLiteral("Процесс импорта активен, пожалуйста, дождитесь его завершения и попробуйте снова."),
               QMessageBox::Ok);
        return 0;
    }
    LOG(1, "CMD_SHOW_IMPORT %p", static_cast<void*>(pParent));
    auto* pRequest = static_cast<SImportRequest*>(pData);
    if (!pRequest)
    {
        ASSERT(pRequest);
        return 0;
    }
    switch (pRequest->nKind)
    {
    case 0:
    {
        manager().setImportActive(true);
        CFrameManager* pFrames = manager().frameManager();
        CImportImages* pImport = nullptr;
        if (pFrames && pFrames->activate(QLM::FRAME_IMPORT, true))
            pImport = pFrames->frame<CImportImages>(QLM::FRAME_IMPORT);
        if (!pImport)
        {
            ASSERT(pImport);
            // Left set, the flag would refuse every later import of the run.
            manager().setImportActive(false);
            return 0;
        }
        // The frame may be the same object at the next import, and unique connections keep its
        // signals from reaching the slots twice. They are made before init(), so that a signal
        // sent during it is not lost.
        QObject::connect(pImport, SIGNAL(signal_Imported()), &manager(), SLOT(slot_Imported()), Qt::UniqueConnection);
        QObject::connect(pImport, SIGNAL(signal_ImportClose()), &manager(), SLOT(slot_ImportClose()),
                         Qt::UniqueConnection);
        pImport->init(pRequest->lstPaths);
        return 1;
    }
    case 1:
    {
        manager().setImportActive(true);
        CScanDeviceWindow* pScan = CScanDeviceWindow::create(pRequest->lstPaths, pParent != nullptr, nullptr);
        QObject::connect(pScan, SIGNAL(signal_Scanned()), &manager(), SLOT(slot_Scanned()));
        // Not modal, so show() returns at once and the command answers 1 while the window is still
        // open.
        pScan->setModal(false);
        pScan->show();
        return 1;
    }
    // Both kinds pass 1 and the first list entry on; value(0) gives an empty string for an empty
    // list instead of reading out of range. The answer is 0, so start-up would go on to the
    // browser.
    case 2:
    case 3:
        importFromWiaDevice(pParent, 1, pRequest->lstPaths.value(0));
        return 0;
    case 4:
    case 7:
    case 8:
        importFromWiaDevice(pParent, pRequest->nKind, QString());
        return 0;
    default:
        return 0;
    }
}

// 10: a volume (kind 0) or an imaging device (2, 3) came (bChecked) or went.
int deviceChanged(bool bChecked, void* pData)
{
    // A departure does not read pData, so it may be null here; an open import frame is only told
    // to check its source.
    if (!bChecked)
    {
        CFrameManager* pFrames = manager().frameManager();
        if (CImportImages* pImport = pFrames ? pFrames->frame<CImportImages>(QLM::FRAME_IMPORT) : nullptr)
            pImport->checkSourceExists();
        return 0;
    }
    auto* pIncoming = static_cast<SImportRequest*>(pData);
    if (!pIncoming)
    {
        ASSERT(pIncoming);
        return 0;
    }
    // Read at each arrival, so a changed setting counts from the next one. The value 2 silences
    // devices as well as drives, while 1 makes a difference for drives only.
    const int nAction = COvideraDB::getInstance().readStorageInt(c_nDriveArrivalRow, 0);
    if (nAction == 2)
        return 0;
    // A new request: the caller's stays as it was.
    SImportRequest request;
    // The kind is kept, and it picks the branch in showImport. A drive at /media/card with action
    // 0 goes on as kind 0 with that one path and opens the import frame; a device of kind 3 goes
    // on with its id to importFromWiaDevice.
    request.nKind = pIncoming->nKind;
    if (pIncoming->nKind == 2 || pIncoming->nKind == 3)
        request.lstPaths << pIncoming->lstPaths.value(0);
    else if (pIncoming->nKind == 0)
    {
        // A drive is its mount root here: the root itself stands for the drive letter.
        const QString strRoot = pIncoming->lstPaths.value(0);
        if (nAction == 1)
        {
            QWidget* pParent = currentFrame();
            if (!pParent)
            {
                ASSERT(pParent);
                return 0;
            }
            const QString strChosen =
                chooseFolder(pParent, QStringLiteral("Выберите папку для импорта фотографий"), strRoot);
            if (strChosen.isEmpty())
                return 0;
            request.lstPaths << QDir::cleanPath(strChosen);
        }
        else
            request.lstPaths << strRoot;
    }
    else
        ASSERT(0);
    manager().runCommand(QLM::CMD_SHOW_IMPORT, true, &request, false);
    return 0;
}

// The question of command 12 for n pictures.
QString uploadQuestion(int n)
{
    // "Выбрана" only for exactly one picture: 21 pictures are "Выбрано 21 фотография".
    return (n == 1 ? QStringLiteral("Выбрана") : QStringLiteral("Выбрано")) +
           QStringLiteral(" %1 %2, продолжить?")
               .arg(n)
               .arg(g_pluralForm(n, QStringLiteral("фотографий"), QStringLiteral("фотография"),
                                 QStringLiteral("фотографии")));
}

// 12: pData is a SServicesRequest.
int tarvikServices(bool, void* pData)
{
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    LOG(1, "CMD_TARVIK_SERVICES: %p", static_cast<void*>(pParent));
    if (!QSslSocket::supportsSsl())
    {
        askBox(QMessageBox::Information, pParent, QStringLiteral("Имзел"),
               QStringLiteral("Ваша система не поддерживает OpenSSL."), QMessageBox::Ok);
        return 0;
    }
    if (manager().isUploadActive())
    {
        askBox(QMessageBox::Information, pParent, QStringLiteral("Информация"),
               QStringLiteral("Пожалуйста, завершите другой процесс загрузки и попробуйте снова."), QMessageBox::Ok);
        return 0;
    }
    auto* pRequest = static_cast<SServicesRequest*>(pData);
    if (!pRequest)
    {
        ASSERT(pRequest);
        return 0;
    }
    // 0 is cancelled, 1 automatic, 2 by hand. Kinds other than 0 and 1 have no remembered setting,
    // so they keep the 1 and start without a question.
    int nChoice = 1;
    CSettings::SETTING_ID eRemembered = CSettings::SETTING_NONE;
    if (pRequest->nKind == 0)
        eRemembered = CSettings::SETTING_IMZEL_UPLOAD_MODE;
    else if (pRequest->nKind == 1)
        eRemembered = CSettings::SETTING_PELTO_UPLOAD_MODE;
    if (eRemembered != CSettings::SETTING_NONE)
    {
        CSettings& settings = CSettings::getInstance();
        // Any value but 0 (ask) and 2 (by hand) counts as automatic.
        const int nRemembered = settings.value(eRemembered, QString()).toInt();
        if (nRemembered == 2)
            nChoice = 2;
        else if (nRemembered == 0)
        {
            const bool bImzel = pRequest->nKind == 0;
            const QString strTitle = bImzel ? QStringLiteral("Загрузка фотографий на Тарвик.Имзел")
                                            : QStringLiteral("Загрузка фотографий на Пелто");
            std::unique_ptr<CTarvikImzelLauncher> pLauncher =
                CTarvikImzelLauncher::create(settings.pixmap(CSettings::IMAGE_ID(bImzel ? 90 : 89)),
                                             uploadQuestion(pRequest->lstImages.size()), strTitle, pParent);
            nChoice = pLauncher->exec();
            // A cancel is not stored, since a stored 0 means "ask". If the user answers 2 with the
            // box checked, 2 is saved, and the next upload of this kind goes by hand without the
            // dialog.
            if (nChoice != 0 && pLauncher->isRememberChecked())
                settings.setValue(eRemembered, QString(), nChoice);
        }
    }
    if (nChoice == 0)
        return 0;
    // Set only after the last early return: a cancelled question must leave the flag alone, or the
    // check above would refuse the next upload.
    manager().setUploadActive(true);
    CTarvikImzelProcess* pProcess = hooks().fnCreateProcess ? hooks().fnCreateProcess(pRequest->nKind)
                                                            : new CTarvikImzelProcess(pRequest->nKind, nullptr);
    // The signals are connected, and the mode and pictures set, before authBegin(), so that an
    // answer given during that call finds everything in place.
    QObject::connect(pProcess, SIGNAL(signal_Auth(bool)), &manager(), SLOT(slot_TarvikImzelAuth(bool)));
    QObject::connect(pProcess, SIGNAL(signal_Done(bool)), &manager(), SLOT(slot_TarvikImzelDone(bool)));
    if (nChoice == 2)
        pProcess->setModalProgress();
    pProcess->setItems(pRequest->lstImages);
    pProcess->authBegin(pParent, pRequest->nKind == 5 ? QStringLiteral("force") : QString());
    return 0;
}

// 15: bChecked asks the user for the folder; otherwise every scan root is searched again.
int scanFolder(bool bChecked, void*)
{
    if (!bChecked)
    {
        startScan(QString());
        return 0;
    }
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    const QString strChosen =
        chooseFolder(pParent, QStringLiteral("Выберите папку для сканирования"), QStringLiteral("/"));
    if (strChosen.isEmpty())
        return 0;
    const QString strFolder = QDir::cleanPath(strChosen);
    COvideraDB& db = COvideraDB::getInstance();
    std::stack<QString> stkExcluded;
    db.excludedFolders(stkExcluded);
    std::set<QString> setRest;
    bool bExcluded = false;
    for (; !stkExcluded.empty(); stkExcluded.pop())
    {
        // Both sides are cleaned first, so a stored "/photos/" matches a chosen "/photos". Whole
        // paths are compared: an excluded "/photos/2020" stays on the list when "/photos" is
        // chosen. The set keeps the other entries in their stored spelling and drops duplicates.
        if (QDir::cleanPath(stkExcluded.top()) == strFolder)
            bExcluded = true;
        else
            setRest.insert(stkExcluded.top());
    }
    if (bExcluded)
    {
        const int nAnswer =
            askBox(QMessageBox::Question, pParent, QStringLiteral("Сканирование"),
                   QStringLiteral("Выбранная папка находится в списке директорий, для которых запрещено "
                                  "сканирование. Продолжение импорта из выбранной папки приведет к ее удалению из "
                                  "этого списка. Продолжить?"),
                   QMessageBox::Ok | QMessageBox::Cancel);
        if (nAnswer != QMessageBox::Ok)
            return 0;
        // The rest goes back in sorted order.
        std::stack<QString> stkRest;
        // The set runs in ascending order, so the greatest path ends on top: with /a and /c left,
        // /a is pushed first and /c lies above it.
        for (const QString& strPath : setRest)
            stkRest.push(strPath);
        db.setExcludedFolders(stkRest);
    }
    const int nAnswer = askBox(
        QMessageBox::Information, pParent, QStringLiteral("Внимание"),
        QStringLiteral("Папка сейчас будет просканирована, в это время Вы можете спокойно работать с программой"),
        QMessageBox::Ok | QMessageBox::Cancel);
    if (nAnswer != QMessageBox::Ok)
        return 0;
    if (hooks().fnShowScannerHint)
        hooks().fnShowScannerHint();
    else
        CTrayIcon::getInstance().showScannerHint();
    startScan(strFolder);
    return 0;
}

// 17: pData is the SImportProcessRequest that a drop onto a disk folder sends.
int showImportProcess(bool, void* pData)
{
    QWidget* pParent = currentFrame();
    if (!pParent)
    {
        ASSERT(pParent);
        return 0;
    }
    auto* pRequest = static_cast<SImportProcessRequest*>(pData);
    if (!pRequest)
    {
        ASSERT(pRequest);
        return 0;
    }
    // exec() holds the command until the window closes; the pointer then deletes the window.
    std::unique_ptr<CImportProcessWindow> pWindow =
        CImportProcessWindow::create(pRequest->nFolderId, pRequest->strDragText, pParent);
    pWindow->exec();
    return 0;
}
} // namespace

// The whole record is replaced, so a hook left empty in the new one falls back to the program's
// own even if an earlier call had set it.
void g_setImportCommandHooks(SImportCommandHooks newHooks)
{
    hooks() = std::move(newHooks);
}

// The request handlers cast pData without being able to check its type, so a sender must pass the
// struct that belongs to the command number. A null request, where one is needed, trips an ASSERT
// and gives 0.
void g_installImportCommands()
{
    CCmdManager& cmd = manager();
    cmd.setCommandHandler(QLM::CMD_SHOW_IMPORT, &showImport);
    cmd.setCommandHandler(QLM::CMD_DEVICE_CHANGED, &deviceChanged);
    cmd.setCommandHandler(QLM::CMD_TARVIK_SERVICES, &tarvikServices);
    cmd.setCommandHandler(QLM::CMD_SCAN_FOLDER, &scanFolder);
    cmd.setCommandHandler(QLM::CMD_SHOW_IMPORT_PROCESS, &showImportProcess);
}
