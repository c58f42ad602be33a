/*
 * Takes one import from a camera or scanner through its stages: list the devices, settle on one,
 * open it, let its dialog pick items, and pass them as one record to the progress window. A stage
 * that yields nothing ends the run there, so the later ones can count on a listed device and a
 * non-empty list of items. The record carries the device's description, while the opened handle
 * goes to the items dialog alone. An installed replacement takes the call before any device is
 * listed.
 */
#include "DeviceImport.h"

#include <QDir>

#include <memory>

#include "CCmdManager.h"
#include "CDeviceChooser.h"
#include "CDeviceItemsDialog.h"
#include "CImportProcessWindow.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace
{
// Starts empty, and an empty function means that the plain import below runs.
FDeviceImporter& importer()
{
    static FDeviceImporter s_fnImporter;
    return s_fnImporter;
}

void showNoDevice(QWidget* pParent)
{
    CCmdManager::showInformation(pParent, QStringLiteral("Информация"),
                                 QStringLiteral("Не обнаружено ни одного устройства"));
}

// The import record of the chosen items, keyed by their position in the answer.
_SImportProcessData deviceRecord(const SWiaDevice& device, const QList<CWiaItem>& lstItems)
{
    _SImportProcessData record;
    record.createAlbum = false;
    record.device = device;
    record.transferMode = 0;
    QString strBase = CSettings::getInstance().value(CSettings::SETTING_PICTURES_FOLDER, QString()).toString();
    // Cuts trailing slashes but keeps the last character, so a root folder survives; one slash is
    // then added where it is missing. "/data/pics//" becomes "/data/pics/", and "/" stays "/".
    while (strBase.size() > 1 && strBase.endsWith(QLatin1Char('/')))
        strBase.chop(1);
    if (!strBase.endsWith(QLatin1Char('/')))
        strBase += QLatin1Char('/');
    record.targetFolder = strBase + CDeviceChooser::kindText(device.type);
    quint64 nKey = 0;
    for (const CWiaItem& item : lstItems)
    {
        SImportItemInfo info;
        info.strPath = wiaItemFullName(&item);
        quint64 nTime = 0;
        wiaItemFileName(&item, &info.strName, &nTime);
        // The item gives a single time, so all three fields share it.
        info.nCreated = info.nModified = info.nTaken = qint64(nTime);
        record.files.insert(nKey++, info);
    }
    return record;
}
} // namespace

void importFromWiaDevice(QWidget* pParent, int nMode, const QString& strDeviceId)
{
    if (importer())
    {
        importer()(pParent, nMode, strDeviceId);
        return;
    }
    // The process's one manager: the devices registered with it are the ones the worker opens again.
    CWiaDeviceManager& manager = CWiaDeviceManager::instance();
    const QList<SWiaDevice> lstDevices = enumWiaDevices(&manager, nMode);
    // This return also guards lstDevices.first() below, which needs a non-empty list.
    if (lstDevices.isEmpty())
    {
        showNoDevice(pParent);
        return;
    }

    QString strId = strDeviceId;
    if (nMode == 4 || nMode == 7 || nMode == 8)
    {
        // Kind 8 asks for the first device's type: a video device listed first hides the cameras.
        const int nType = nMode == 4 ? 0 : nMode == 7 ? int(platform::imaging::DT_SCANNER) : lstDevices.first().type;
        // The caller's id does not count in the choosing modes: only what the chooser writes here
        // is looked up afterwards.
        strId.clear();
        switch (CDeviceChooser::choose(pParent, lstDevices, nType, &strId))
        {
        case CDeviceChooser::CR_CHOSEN:
            break;
        case CDeviceChooser::CR_NONE_AVAILABLE:
            showNoDevice(pParent);
            return;
        case CDeviceChooser::CR_CANCELLED:
        default:
            return;
        }
    }
    const auto itDevice = std::find_if(lstDevices.cbegin(), lstDevices.cend(),
                                       [&strId](const SWiaDevice& device) { return device.id == strId; });
    // In mode 1 the id comes from the caller and may name a device that is not in the list; the
    // import then ends without a message. The iterator may be dereferenced only after this test.
    if (strId.isEmpty() || itDevice == lstDevices.cend())
        return;
    const SWiaDevice device = *itDevice;

    WIA_RESULT eResult = platform::imaging::DR_OK;
    std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&manager, device.id, &eResult);
    if (!pDevice)
    {
        // A camera held by another program (the desktop's volume monitor often takes one) would otherwise
        // end the import without a word.
        if (eResult == platform::imaging::DR_BUSY)
            CCmdManager::showInformation(pParent, QStringLiteral("Информация"),
                                         QStringLiteral("Устройство занято другой программой. Закройте ее и "
                                                        "попробуйте снова."));
        LOG(1, "importFromWiaDevice: %s cannot be opened (%d)", qUtf8Printable(device.id), int(eResult));
        return;
    }
    // Filled only when the dialog is accepted, so a dismissed dialog ends the import at the empty
    // test. The inner block destroys the dialog before the progress window is made.
    QList<CWiaItem> lstItems;
    {
        // The dialog closes its handle before it answers: the worker opens its own.
        CDeviceItemsDialog dialog(std::move(pDevice), pParent);
        // Must be set before exec(), which would otherwise make the dialog modal for the whole
        // application instead of its parent window.
        dialog.setWindowModality(Qt::WindowModal);
        if (dialog.exec() == QDialog::Accepted)
            lstItems = dialog.answer();
    }
    if (lstItems.isEmpty())
        return;
    std::unique_ptr<CImportProcessWindow> pWindow =
        CImportProcessWindow::create(false, deviceRecord(device, lstItems), pParent);
    if (!pWindow)
        return;
    pWindow->setWindowModality(Qt::WindowModal);
    pWindow->exec();
}

void g_setDeviceImporter(FDeviceImporter fnImporter)
{
    importer() = std::move(fnImporter);
}
