/*
 * Gives undo tests an opened catalogue, an initialised settings store and picture items that carry
 * only an id, a path and a file name.
 */
#include "support/UndoFixtures.h"

#include <QDir>

#include <atomic>

#include "DB/COvideraDB.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace tz::test
{
namespace
{
class CFilePicture : public CImageItem
{
public:
    CFilePicture(quint64 nId, const QString& strPath) : CImageItem(nId)
    {
        m_strFullPath = strPath;
        m_strName = QFileInfo(strPath).fileName();
    }
};
} // namespace

bool prepareUndoServices()
{
    // The static keeps the first outcome, so a failure is not retried by later calls.
    static const bool s_bReady = []
    {
        COvideraDB::SOptions options;
        options.bMonitor = true;
        COvideraDB::setProcessOptions(options);
        if (!COvideraDB::getInstance().isOpened())
            return false;
        CSettings& settings = CSettings::getInstance();
        if (!settings.isInitialised())
            settings.init(static_cast<unsigned long>(CTimeCalc::tickCount()));
        return !settings.value(CSettings::SETTING_TEMP_FOLDER, QString()).toString().isEmpty();
    }();
    return s_bReady;
}

TIfaceContainer<CImageItem> filePicture(const QString& strPath)
{
    // Ids count up from 90000 (then 90001), atomically, so concurrent calls never share one.
    static std::atomic<quint64> s_nNextId{90000};
    return TIfaceContainer<CImageItem>(new CFilePicture(s_nNextId++, strPath), false);
}
} // namespace tz::test
