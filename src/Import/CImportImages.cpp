#include "CImportImages.h"

#include "CCmdManager.h"
#include "QLM.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CImportImages::CImportImages(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_IMPORT));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Импорт фотографий"));
    // The signal comes from the import list's updater thread.
    VERIFY(g_connect(&CCmdManager::getInstance(), SIGNAL(signal_UpdateImport()), this, SLOT(slot_UpdateImport()),
                     Qt::QueuedConnection));
}

bool CImportImages::init(QStringList& lstSources)
{
    return true;
}

void CImportImages::checkSourceExists() {}

void CImportImages::slot_UpdateImport()
{
    ++m_nUpdates;
}
