// The photo-hosting exchanges: albums, tags, album creation, the photo upload and its links.

#include "CTarvikImzelProcess.h"

#include <QWidget>

#include "CTarvikAuthProgress.h"
#include "CTarvikImzelProgress.h"

void CTarvikImzelProcess::handleImzelReply(REQUEST eKind, const QByteArray& body)
{
    Q_UNUSED(body);
    if (m_eRequest == eKind)
        m_eRequest = REQ_NONE;
}

void CTarvikImzelProcess::getAlbumsBegin()
{
    // The album and tag reading comes with the photo-hosting commands; until then the sign-in ends here.
    closeAuthProgress();
    storeSession();
    m_eRequest = REQ_NONE;
    emit signal_Auth(true);
}

void CTarvikImzelProcess::resendCreateAlbum() {}

void CTarvikImzelProcess::startCurrentPhoto() {}

void CTarvikImzelProcess::resumeUpload() {}

void CTarvikImzelProcess::startPhotoUpload() {}
