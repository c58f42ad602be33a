// The file-hosting exchanges: the storage address, the archive upload and the file list.

#include "CTarvikImzelProcess.h"

#include <QWidget>

#include "CTarvikAuthProgress.h"
#include "CTarvikImzelProgress.h"

#include "DB/COvideraDB.h"

void CTarvikImzelProcess::handlePeltoReply(REQUEST eKind, const QByteArray& body)
{
    Q_UNUSED(body);
    if (m_eRequest == eKind)
        m_eRequest = REQ_NONE;
}

void CTarvikImzelProcess::listFilesBegin()
{
    storeSession();
    m_eRequest = REQ_NONE;
    emit signal_Auth(true);
}

void CTarvikImzelProcess::sendArchive() {}

void CTarvikImzelProcess::requestStorageAddress() {}

void CTarvikImzelProcess::emptyFileList()
{
    emit signal_Auth(true);
}

void CTarvikImzelProcess::startArchiveUpload() {}

void CTarvikImzelProcess::slot_ArchiveProgress(int nPercent)
{
    Q_UNUSED(nPercent);
}

void CTarvikImzelProcess::slot_ArchiveFinished() {}

bool CTarvikImzelProcess::archiveHasFiles()
{
    // Folder 7 is the catalogue's mirror of the file-hosting service: its children are the archives kept there.
    return COvideraDB::getInstance().hasChildren(7);
}
