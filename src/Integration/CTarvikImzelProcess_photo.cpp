// The photo upload: per picture a session check, photo-start with its description, the pieces, the
// checksum and the finish; then the album's links.

#include "CTarvikImzelProcess.h"

#include <QWidget>

#include "CTarvikAuthProgress.h"
#include "CTarvikImzelProgress.h"

void CTarvikImzelProcess::handlePhotoReply(REQUEST eKind, const QByteArray& body)
{
    Q_UNUSED(body);
    if (m_eRequest == eKind)
        m_eRequest = REQ_NONE;
}

void CTarvikImzelProcess::startCurrentPhoto() {}

void CTarvikImzelProcess::resumeUpload() {}

void CTarvikImzelProcess::startPhotoUpload() {}
