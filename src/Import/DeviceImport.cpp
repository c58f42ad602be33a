#include "DeviceImport.h"

#include "CCmdManager.h"

namespace
{
FDeviceImporter& importer()
{
    static FDeviceImporter s_fnImporter;
    return s_fnImporter;
}
} // namespace

void importFromWiaDevice(QWidget* pParent, int nMode, const QString& strDeviceId)
{
    if (importer())
    {
        importer()(pParent, nMode, strDeviceId);
        return;
    }
    CCmdManager::showInformation(pParent, QStringLiteral("Информация"),
                                 QStringLiteral("Не обнаружено ни одного устройства"));
}

void g_setDeviceImporter(FDeviceImporter fnImporter)
{
    importer() = std::move(fnImporter);
}
