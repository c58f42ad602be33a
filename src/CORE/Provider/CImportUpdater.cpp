#include "Provider/CImportUpdater.h"

#include "Provider/CContentProvider.h"
#include "tools/CMetadataFile.h"

CImportUpdater::CImportUpdater(QObject* pParent) : QThread(pParent) {}

CImportUpdater::~CImportUpdater()
{
    wait();
}

void CImportUpdater::run()
{
    // Exiv2's XMP parser must be set up before a second thread can reach it.
    g_initMetadataLibrary();
    CContentProvider::getInstance().updateImportList();
}
